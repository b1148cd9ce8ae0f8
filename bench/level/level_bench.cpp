// Loads and clears a level of 400 actors 100 times through LoadLevel and ClearLevel, beside
// the baseline of making and releasing the same actors straight through the physics SDK, which
// is the part of a load no file format can save.
//
//   level: <ms> ms per load (goal 20)
#include <chrono>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "game/world/level_file.h"
#include "game/world/level_file_writer.h"
#include "game/state/game_state.h"
#include "game/world/game_object.h"
#include "game/world/object_factory.h"
#include "game/world/physics_world.h"

namespace {

// The blueprint's spawn count and the baseline's loop both use these two figures, 20 x 20 = 400,
// so the two measurements handle the same number of actors.
constexpr int kBricksPerRow = 20;
constexpr int kRows = 20;  // 400 actors
constexpr int kLoads = 100;

double Ms(std::chrono::steady_clock::duration d)
{
    return std::chrono::duration<double, std::milli>(d).count();
}

}  // namespace

int main()
{
    namespace fs = std::filesystem;
    // The files below are opened by relative paths such as Data/Objects/brick.xml, so the folders
    // must exist and be the working directory before the first of them is written.
    const fs::path root = fs::temp_directory_path() / "qrn-bench-level";
    fs::create_directories(root / "Data" / "Levels");
    fs::create_directories(root / "Data" / "Objects");
    fs::current_path(root);
    // The stream is a temporary that closes at the end of this statement, so the object file is
    // whole on disk before the level builder needs it.
    std::ofstream("Data/Objects/brick.xml")
        << "<Object type=\"brick\" name=\"b\"><Shapes><box dimensions=\"1.8 0.8 0.8\" "
           "translation=\"0 0.5 0\"/></Shapes></Object>";
    std::ofstream blueprint("blueprint.xml");
    blueprint << "<level>";
    // One spawn element stands for a whole row: row 3 starts at x -19, y 3 and steps 2 to the
    // right 20 times, ending at x 19.
    for (int r = 0; r < kRows; ++r)
        blueprint << "<spawn file=\"Data/Objects/brick.xml\" at=\"-19 " << r
                  << " 0\" step=\"2 0 0\" count=\"" << kBricksPerRow << "\"/>";
    blueprint << "</level>";
    // Closed by hand because the stream lives until main returns, and the blueprint is read back
    // long before that.
    blueprint.close();

    std::u16string folder;
    // Each byte becomes one 16-bit unit. The cast to unsigned char keeps a byte above 127 from
    // being sign-extended: 0xE9 gives 0x00E9, not 0xFFE9.
    for (char c : root.string()) folder += char16_t(static_cast<unsigned char>(c));
    g_GameFolder = folder;
    if (FAILED(CreatePhysics())) return 1;
    // Every brick carries its object record. Until the game has a brick class, the base object
    // stands in for it.
    CreateScene(0, -9.8f, 0);
    {
        // A throwaway actor, made only to ask the factory whether it knows "brick". If it gives no
        // object, a plain CGrObject is registered for the type before the level is loaded.
        NxBoxShapeDesc box;
        box.dimensions.set(1, 1, 1);
        NxBodyDesc body;
        NxActorDesc probe;
        probe.shapes.pushBack(&box);
        probe.body = &body;
        probe.density = 1;
        NxActor* actor = g_Scene->createActor(probe);
        if (actor && !CreateObject("brick", actor))
            RegisterObjectClass(OT_BRICK, [](NxActor*) -> CGrObject* {
                auto* object = new CGrObject();
                object->m_Type = OT_BRICK;
                return object;
            });
        ReleaseActor(actor);
    }
    LevelBlueprint level;
    if (FAILED(BuildLevelFromBlueprint("blueprint.xml", level))) return 1;
    FILE* file = std::fopen("Data/Levels/bench.lvl", "wb");
    WriteLevelFile(file, level);
    std::fclose(file);

    // Baseline: the same boxes straight through the SDK.
    NxBoxShapeDesc box;
    // Box dimensions in the SDK are half extents, so this matches the 1.8 x 0.8 x 0.8 box of the
    // object file.
    box.dimensions.set(0.9f, 0.4f, 0.4f);
    NxBodyDesc body;
    NxActorDesc desc;
    desc.shapes.pushBack(&box);
    desc.body = &body;
    desc.density = 1;
    auto start = std::chrono::steady_clock::now();
    for (int i = 0; i < kLoads; ++i) {
        std::vector<NxActor*> made;
        for (int a = 0; a < kRows * kBricksPerRow; ++a) {
            // Only the position changes between actors: number 45 goes to x 5, y 2. No step is
            // simulated.
            desc.globalPose.t.set(float(a % kBricksPerRow), float(a / kBricksPerRow), 0);
            made.push_back(g_Scene->createActor(desc));
        }
        for (NxActor* a : made)
            if (a) g_Scene->releaseActor(*a);
    }
    const double baseline = Ms(std::chrono::steady_clock::now() - start) / kLoads;

    size_t actors = 0, objects = 0;
    start = std::chrono::steady_clock::now();
    for (int i = 0; i < kLoads; ++i) {
        if (FAILED(LoadLevel("bench.lvl"))) {
            std::fprintf(stderr, "the level does not load\n");
            return 1;
        }
        actors = g_Scene->getNbActors();
        // Set back on every pass, so the printed count is that of the last load and not a sum over
        // all 100.
        objects = 0;
        for (NxU32 a = 0; a < actors; ++a)
            objects += CGrObject::FromUserData(g_Scene->getActors()[a]->userData) != nullptr;
        ClearLevel();
    }
    const double perLoad = Ms(std::chrono::steady_clock::now() - start) / kLoads;

    std::printf("actors per level: %zu, objects: %zu\n", actors, objects);
    std::printf("baseline (SDK only): %.3f ms per load\n", baseline);
    std::printf("level loader: %.3f ms per load (%.2f x the baseline)\n", perLoad,
                baseline > 0 ? perLoad / baseline : 0.0);
    std::printf("level: %.3f ms per load (goal 20)\n", perLoad);
    // The working directory moves out of the bench folder before that folder is deleted, since
    // some systems refuse to remove the current directory.
    fs::current_path(fs::temp_directory_path());
    fs::remove_all(root);
    return 0;
}
