// Builds a level file from a level blueprint (see game/world/level_file_writer.h):
//
//   levelwriter BLUEPRINT OUTPUT [DATA_FOLDER [MODEL_FOLDER]]
//
// The scene files the blueprint spawns are read from DATA_FOLDER (the sample game's source
// folder at build time; the current folder when it is left out), through the game's own scene
// loader and object factory, and written with the game's own writers. Models are generated into
// the built game rather than kept with the sources, so MODEL_FOLDER, when given, stands in for
// DATA_FOLDER's "Data/SkinMeshes": objects then keep their model names in the level. The
// physics meshes generated next to it ("../NxMeshes") are used the same way.
#include <cstdio>
#include <filesystem>
#include <string>
#include <unistd.h>

#include "game/objects/object_classes.h"
#include "game/world/level_file_writer.h"
#include "game/world/physics_world.h"

int main(int argc, char** argv)
{
    if (argc < 3) {
        std::fprintf(stderr, "usage: %s BLUEPRINT OUTPUT [DATA_FOLDER]\n", argv[0]);
        return 2;
    }
    std::error_code ec;
    const std::filesystem::path blueprint = std::filesystem::absolute(argv[1], ec);
    const std::filesystem::path output = std::filesystem::absolute(argv[2], ec);
    // A folder that shows DATA_FOLDER's data with the models of MODEL_FOLDER, made of links.
    std::filesystem::path view;
    if (argc > 4) {
        view = std::filesystem::temp_directory_path() /
               ("qrn-levelwriter-" + std::to_string(getpid()));
        std::filesystem::create_directories(view / "Data", ec);
        const std::filesystem::path data = std::filesystem::absolute(argv[3], ec) / "Data";
        for (const auto& entry : std::filesystem::directory_iterator(data, ec))
            if (entry.path().filename() != "SkinMeshes")
                std::filesystem::create_directory_symlink(
                    entry.path(), view / "Data" / entry.path().filename(), ec);
        const std::filesystem::path models = std::filesystem::absolute(argv[4], ec);
        std::filesystem::create_directory_symlink(models, view / "Data" / "SkinMeshes", ec);
        // The physics meshes are generated beside the models, for the convex shapes to cook.
        const std::filesystem::path meshes = models.parent_path() / "NxMeshes";
        if (std::filesystem::exists(meshes) && !std::filesystem::exists(view / "Data" / "NxMeshes"))
            std::filesystem::create_directory_symlink(meshes, view / "Data" / "NxMeshes", ec);
        std::filesystem::current_path(view, ec);
    } else if (argc > 3) {
        std::filesystem::current_path(argv[3], ec);
    }
    struct RemoveView {
        std::filesystem::path path;
        ~RemoveView()
        {
            std::error_code ignored;
            if (!path.empty()) std::filesystem::remove_all(path, ignored);
        }
    } removeView{view};
    if (ec) {
        std::fprintf(stderr, "levelwriter: %s\n", ec.message().c_str());
        return 1;
    }
    // Objects are made by their classes, so each writes its own record.
    RegisterGameObjects();
    if (FAILED(CreatePhysics())) {
        std::fprintf(stderr, "levelwriter: no physics\n");
        return 1;
    }
    LevelBlueprint level;
    if (FAILED(BuildLevelFromBlueprint(blueprint.string().c_str(), level))) {
        std::fprintf(stderr, "levelwriter: %s does not build\n", blueprint.string().c_str());
        return 1;
    }
    std::filesystem::create_directories(output.parent_path(), ec);
    const std::string temporary = output.string() + ".part";
    FILE* file = std::fopen(temporary.c_str(), "wb");
    if (!file) {
        std::fprintf(stderr, "levelwriter: cannot write %s\n", temporary.c_str());
        return 1;
    }
    const bool ok = SUCCEEDED(WriteLevelFile(file, level)) && std::fclose(file) == 0;
    if (!ok || std::rename(temporary.c_str(), output.string().c_str()) != 0) {
        std::remove(temporary.c_str());
        std::fprintf(stderr, "levelwriter: writing %s failed\n", output.string().c_str());
        return 1;
    }
    return 0;
}
