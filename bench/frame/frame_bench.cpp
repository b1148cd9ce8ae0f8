// The whole frame of the busiest sample level at 1024 x 768, every pass on (stencil, objects,
// mirror or shadows as its caster asks, particles, debris, texts), drawn 600 times through the
// game's RenderFrame, and the same frame's GL calls, recorded once, replayed 600 times straight
// on OpenGL in the same run. Frames alternate in blocks so both see the same machine load.
//
// The figure is the game's time per frame over the replay's; the frame time is also set
// against the 17 ms step (on Mesa's software rasteriser it should stay under half of it).
#include <chrono>
#include <cstdio>
#include <filesystem>
#include <map>
#include <set>
#include <string>
#include <vector>

#include "bench/frame/gl_record.h"
#include "engine/core/xml_util.h"
#include "game/objects/object_classes.h"
#include "game/presentation/direct3d.h"
#include "game/presentation/materials.h"
#include "game/presentation/skin_mesh.h"
#include "game/render/render_frame.h"
#include "game/state/game_state.h"
#include "game/world/game_object.h"
#include "game/world/level_file.h"
#include "game/world/object_factory.h"
#include "game/world/physics_world.h"
#include "platform/d3d8/testing.h"
#include "platform/win32/windows.h"

namespace {

constexpr int kWidth = 1024, kHeight = 768, kFrames = 600, kBlock = 20;

double Seconds()
{
    return std::chrono::duration<double>(std::chrono::steady_clock::now().time_since_epoch())
        .count();
}

int MainObjectCount()
{
    int count = 0;
    for (NxU32 i = 0; g_Scene && i < g_Scene->getNbActors(); ++i) {
        NxActor* actor = g_Scene->getActors()[i];
        CGrObject* object = CGrObject::FromUserData(actor->userData);
        count += object && object->m_Actor == actor;
    }
    return count;
}

// The levels of the list with the most objects to draw: of all, and of those whose shadow
// caster asks for the mirror pass.
struct Busiest {
    std::string any, mirror;
};

Busiest BusiestLevels()
{
    Busiest out;
    TiXmlDocument list;
    if (!list.LoadFile("Data/Levels/levels.xml") || !list.RootElement()) return out;
    std::set<std::string> names;
    for (TiXmlElement* e = list.RootElement()->FirstChildElement("level"); e;
         e = e->NextSiblingElement("level"))
        if (const char* name = e->Attribute("fileName")) names.insert(name);
    int most = -1, mostMirrored = -1;
    for (const std::string& name : names) {
        if (FAILED(LoadLevel(name.c_str()))) continue;
        const int count = MainObjectCount();
        const bool mirror = g_ObjectRegistry.shadowType && *g_ObjectRegistry.shadowType == 16;
        std::printf("  %s: %d objects%s\n", name.c_str(), count, mirror ? ", mirrored" : "");
        if (count > most) {
            most = count;
            out.any = name;
        }
        if (mirror && count > mostMirrored) {
            mostMirrored = count;
            out.mirror = name;
        }
    }
    return out;
}

struct Figures {
    double gameMs = 0, plainMs = 0;
};

// The level's frame through the game and through the replay of its recorded GL calls.
bool Measure(IDirect3DDevice8* device, const std::string& level, Figures& out)
{
    if (level.empty() || FAILED(LoadLevel(level.c_str()))) return false;
    for (int i = 0; i < 30; ++i) RenderFrame(int(kStepMs));  // textures up, clip plane set

    zn::bench::StartGlRecording();
    RenderFrame(int(kStepMs));
    const std::unique_ptr<zn::bench::GlRecording> recording = zn::bench::StopGlRecording();
    // The replay must draw what the game drew.
    RenderFrame(int(kStepMs));
    const std::vector<D3DCOLOR> drawn = zn::d3d8::testing::ReadBackBuffer(device, nullptr, nullptr);
    zn::bench::ReplayGl(*recording);
    const std::vector<D3DCOLOR> replayed =
        zn::d3d8::testing::ReadBackBuffer(device, nullptr, nullptr);
    size_t differing = 0;
    for (size_t i = 0; i < drawn.size() && i < replayed.size(); ++i)
        differing += drawn[i] != replayed[i];
    device->Present(nullptr, nullptr, nullptr, nullptr);

    double gameTime = 0, plainTime = 0;
    for (int f = 0; f < kFrames; f += kBlock) {
        const double t0 = Seconds();
        for (int i = 0; i < kBlock; ++i) RenderFrame(int(kStepMs));
        zn::bench::FinishGl();
        const double t1 = Seconds();
        for (int i = 0; i < kBlock; ++i) {
            zn::bench::ReplayGl(*recording);
            device->Present(nullptr, nullptr, nullptr, nullptr);
        }
        zn::bench::FinishGl();
        const double t2 = Seconds();
        gameTime += t1 - t0;
        plainTime += t2 - t1;
    }
    out.gameMs = gameTime * 1000 / kFrames;
    out.plainMs = plainTime * 1000 / kFrames;
    std::printf("level %s: %d objects, %zu GL calls and %d draws a frame, %d texture calls\n",
                level.c_str(), MainObjectCount(), recording->calls.size(), recording->draws,
                recording->textureWork);
    std::printf("  replay against the game's frame: %zu of %zu pixels differ\n", differing,
                drawn.size());
    std::printf("  game frame: %.2f ms (%.1f fps), plain GL: %.2f ms (%.1f fps), %.2f x\n",
                out.gameMs, 1000 / out.gameMs, out.plainMs, 1000 / out.plainMs,
                out.gameMs / out.plainMs);
    return true;
}

}  // namespace

int main(int argc, char** argv)
{
    const std::filesystem::path game = argc > 1 ? argv[1] : ZN_SAMPLE_GAME_DIR;
    std::error_code ec;
    std::filesystem::current_path(game, ec);
    if (ec) {
        std::fprintf(stderr, "frame: no game folder %s\n", game.string().c_str());
        return 1;
    }
    g_GameFolder = std::filesystem::current_path().u16string();

    WNDCLASSEXA wc{};
    wc.cbSize = sizeof wc;
    wc.lpfnWndProc = DefWindowProcA;
    wc.lpszClassName = "ZnFrameBench";
    RegisterClassExA(&wc);
    HWND hwnd = CreateWindowExA(0, "ZnFrameBench", "frame", WS_POPUP, 0, 0, kWidth, kHeight,
                                nullptr, nullptr, nullptr, nullptr);
    ShowWindow(hwnd, SW_SHOW);
    g_pDirect3D = new CDirect3D();
    if (FAILED(g_pDirect3D->Create(true)) || FAILED(g_pDirect3D->EnumModes(0)) ||
        FAILED(g_pDirect3D->CreateDevice(hwnd, false, 0))) {
        std::fprintf(stderr, "frame: no device\n");
        return 1;
    }
    IDirect3DDevice8* device = g_pDirect3D->GetDevice();
    CreateSharedBuffers();
    SetupGraphics();
    g_GameFlags = GF_ACTIVE | GF_STENCIL | GF_OBJECTS | GF_SHADOW | GF_MIRROR | GF_MAIN_PASS;
    g_GameState = GS_PLAYING;
    if (FAILED(CreatePhysics())) {
        std::fprintf(stderr, "frame: no physics\n");
        return 1;
    }
    SetupCollisionGroups();
    RegisterGameObjects();
    g_MaterialManager.Load("Data/Materials/materials.xml");
    g_SkinMeshManager.PreloadAll(device);

    const Busiest busiest = BusiestLevels();
    Figures mirror, main;
    if (!busiest.mirror.empty() && busiest.mirror != busiest.any) {
        std::printf("the busiest level with the mirror pass:\n");
        Measure(device, busiest.mirror, mirror);
    }
    std::printf("the busiest level:\n");
    if (!Measure(device, busiest.any, main)) {
        std::fprintf(stderr, "frame: no sample level loads\n");
        return 1;
    }
    std::printf("frame time: %.2f ms of the %d ms step (goal < %.1f ms)\n", main.gameMs,
                int(kStepMs), kStepMs / 2.0);
    std::printf("frame: %.2f x plain GL (goal <= 1.2)\n", main.gameMs / main.plainMs);

    ClearLevel();
    ReleasePhysics();
    g_SkinMeshManager.Clear();
    ReleaseSharedBuffers();
    g_pDirect3D->Release();
    delete g_pDirect3D;
    g_pDirect3D = nullptr;
    DestroyWindow(hwnd);
    return 0;
}
