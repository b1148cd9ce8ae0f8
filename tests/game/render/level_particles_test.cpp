// A whole frame of a sample level through RenderFrame with smoke, a firework and rain started
// through the game's particle manager, written into the build folder for a person to look at.
#include <gtest/gtest.h>

#include <filesystem>

#include "engine/core/random.h"
#include "engine/core/texture_manager.h"
#include "engine/effects/particle_manager.h"
#include "game/objects/object_classes.h"
#include "game/presentation/direct3d.h"
#include "game/presentation/materials.h"
#include "game/presentation/skin_mesh.h"
#include "game/presentation/texture_manager.h"
#include "game/render/render_frame.h"
#include "game/state/game_state.h"
#include "game/state/xml_cache.h"
#include "game/world/command_queue.h"
#include "game/world/level_file.h"
#include "game/world/object_factory.h"
#include "game/world/physics_world.h"
#include "platform/d3d8/testing.h"
#include "tests/platform/d3d8/d3d_fixture.h"
#include "tests/support/test_support.h"

namespace {

// The level is drawn once without effects and once after 40 frames with them, and the two images
// are compared pixel by pixel. The test builds the window, device, physics and level itself, so it
// also takes them down itself and puts back the folder, flags and working directory it saved.
TEST(LevelParticlesTest, SmokeAFireworkAndRainOverASampleLevel)
{
    const int width = 1024, height = 768;
    const std::filesystem::path saved = std::filesystem::current_path();
    const std::u16string savedFolder = g_GameFolder;
    const uint32_t savedFlags = g_GameFlags;
    std::filesystem::current_path(zn::test::SampleGameDir());
    // Read after the directory change, so it holds the sample game's folder as an absolute path.
    // The relative "Data/..." paths below depend on the same change.
    g_GameFolder = std::filesystem::current_path().u16string();
    g_XMLCache.Clear();

    WNDCLASSEXA wc{};
    wc.cbSize = sizeof wc;
    wc.lpfnWndProc = DefWindowProcA;
    wc.lpszClassName = "ZnLevelParticles";
    RegisterClassExA(&wc);
    // A popup window has no border or caption, so its client area is the full 1024 by 768 that the
    // pixel count is checked against later.
    HWND hwnd = CreateWindowExA(0, "ZnLevelParticles", "level", WS_POPUP, 0, 0, width, height,
                                nullptr, nullptr, nullptr, nullptr);
    ShowWindow(hwnd, SW_SHOW);
    g_pDirect3D = new CDirect3D();
    ASSERT_EQ(g_pDirect3D->Create(true), S_OK);
    ASSERT_EQ(g_pDirect3D->EnumModes(0), S_OK);
    ASSERT_EQ(g_pDirect3D->CreateDevice(hwnd, false, 0), S_OK);
    IDirect3DDevice8* device = g_pDirect3D->GetDevice();
    CreateSharedBuffers();
    // Engine textures come from the game's cache, as at start-up.
    g_TextureManager.GetTextureFolder().SetRoot(g_GameFolder + u"/Data/Textures");
    g_TextureManager.SetLoadCallback(LoadEngineTexture, nullptr);
    g_TextureManager.SetReleaseCallback(ReleaseTextureCallback, nullptr);
    SetupGraphics();  // the particle folder becomes the game's Data/Particles
    // Assigned whole, not added to what was set, so flags left by an earlier test, such as
    // GF_BUSY, which makes RenderFrame fail, cannot leak in.
    g_GameFlags = GF_ACTIVE | GF_STENCIL | GF_OBJECTS | GF_SHADOW | GF_MIRROR | GF_MAIN_PASS;
    g_GameState = GS_PLAYING;
    ASSERT_EQ(CreatePhysics(), 0);
    SetupCollisionGroups();
    RegisterGameObjects();
    g_MaterialManager.Load("Data/Materials/materials.xml");
    g_SkinMeshManager.PreloadAll(device);
    ASSERT_EQ(LoadLevel("level01.lvl"), 0);

    for (int i = 0; i < 5; ++i) RenderFrame(int(kStepMs));
    // The reference image has to be read before the first CreateAt, or the effects would be in
    // both images and cancel out.
    const std::vector<D3DCOLOR> plain = zn::test::SaveBackBuffer(device, "");

    // A fixed seed restarts the random sequence at the same point on every run.
    zn::srand(21);
    const D3DXVECTOR3 chimney(-12, 1, 10), rocket(8, 10, 12);
    ASSERT_NE(g_ParticleManager.CreateAt("smoke", &chimney), nullptr);
    ASSERT_NE(g_ParticleManager.CreateAt("rain", nullptr), nullptr);
    for (int frame = 0; frame < 40; ++frame) {
        // Started at frame 8, the firework is drawn in frames 8 to 39, 32 in all, before the image
        // is read; smoke and rain get all 40.
        if (frame == 8) {
            ASSERT_NE(g_ParticleManager.CreateAt("fireworks/green", &rocket), nullptr);
        }
        RenderFrame(int(kStepMs));
    }
    const auto png = std::filesystem::path(ZN_BINARY_DIR) / "level-particles-frame.png";
    const std::vector<D3DCOLOR> pixels = zn::test::SaveBackBuffer(device, png.string());
    ASSERT_EQ(pixels.size(), size_t(width * height));
    size_t changed = 0;
    for (size_t i = 0; i < pixels.size() && i < plain.size(); ++i) changed += plain[i] != pixels[i];
    // Integer division gives 786432 / 500 = 1572, so at least 1573 pixels, about 0.2 % of the
    // frame, must differ.
    EXPECT_GT(changed, size_t(width * height / 500));
    EXPECT_TRUE(std::filesystem::exists(png));

    // The effects leave the process's manager as they would in the game: stopped, played out.
    for (znParticleInstanceDX* effect : g_ParticleManager.Instances()) effect->Stop();
    // At most 20 steps of 5000, 100000 in total, so an effect that never ends fails the check
    // below and does not hang the test.
    for (int i = 0; i < 20 && !g_ParticleManager.Instances().empty(); ++i)
        g_ParticleManager.UpdateAndRender(5000);
    EXPECT_TRUE(g_ParticleManager.Instances().empty());

    // Level objects go before the physics that holds their actors, and textures, buffers and
    // particle resources before the device they were made on.
    ClearLevel();
    ReleasePhysics();
    g_CommandQueue.ClearAll();
    g_SkinMeshManager.Clear();
    g_MaterialManager.Clear();
    g_ParticleManager.ReleaseDeviceObjects();
    g_TextureManager.Clear(true);
    g_GameTextureManager.ReleaseAll(true);
    ReleaseSharedBuffers();
    g_pDirect3D->Release();
    delete g_pDirect3D;
    // RenderFrame returns E_FAIL on a null pointer here, so later tests do not reach the deleted
    // object.
    g_pDirect3D = nullptr;
    DestroyWindow(hwnd);
    g_XMLCache.Clear();
    g_GameFlags = savedFlags;
    g_GameFolder = savedFolder;
    std::filesystem::current_path(saved);
}

}  // namespace
