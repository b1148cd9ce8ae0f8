// The main loop's device check on a real device that is lost, as a minimise or another
// program's mode change would lose it (asked of the stand-in, since the headless driver can do
// neither): passes wait while it is lost, and once it is back the device, the texture caches,
// the fonts and the shared buffers are reset and the text draws again.
#include <gtest/gtest.h>

#include <filesystem>
#include <vector>

#include "app/main_loop.h"
#include "engine/core/texture_manager.h"
#include "engine/ui/font.h"
#include "engine/ui/font_manager.h"
#include "engine/ui/text_messages.h"
#include "game/presentation/direct3d.h"
#include "game/presentation/texture_manager.h"
#include "game/state/game_state.h"
#include "platform/d3d8/testing.h"
#include "platform/win32/testing.h"
#include "tests/game/presentation/game_device.h"
#include "tests/platform/d3d8/d3d_fixture.h"
#include "tests/support/test_support.h"

namespace {

// Pixels of the back buffer that are not black.
int Ink(IDirect3DDevice8* device)
{
    UINT w = 0, h = 0;
    const std::vector<D3DCOLOR> pixels = zn::d3d8::testing::ReadBackBuffer(device, &w, &h);
    int n = 0;
    for (D3DCOLOR p : pixels) n += (p & 0xFFFFFF) != 0;
    return n;
}

// A frame as the game draws its text: cleared, the text, the deferred texts flushed.
int DrawText(IDirect3DDevice8* device, znFontDX* font)
{
    device->Clear(0, nullptr, D3DCLEAR_TARGET, 0xFF000000, 1.0f, 0);
    device->BeginScene();
    font->DrawText(u"Lost", 4, 4, 0.5f, 1.0f, 0xFFFFFFFF, 0, nullptr, nullptr, nullptr, nullptr);
    g_FontManager.Flush();
    device->EndScene();
    return Ink(device);
}

}  // namespace

TEST(DeviceLost, PassesWaitWhileItIsLostAndTheResetBringsTheTextBack)
{
    zn::test::TempDir dir;
    dir.Write("Data/Textures/a.png",
              zn::test::EncodePng(2, 2, std::vector<uint32_t>(4, 0xFFFFFFFF)));
    const std::filesystem::path previous = std::filesystem::current_path();
    std::filesystem::current_path(dir.path());
    zn::test::ShownWindow window(96, 48);
    g_FontManager.m_FontsFolder.SetRoot(u"/usr/share/fonts/truetype/dejavu/");
    g_pDirect3D = new CDirect3D();
    ASSERT_EQ(g_pDirect3D->Create(true), S_OK);
    ASSERT_EQ(g_pDirect3D->EnumModes(0), S_OK);
    ASSERT_EQ(g_pDirect3D->CreateDevice(window.hwnd(), false, g_pDirect3D->FindMode(1024, 768, 32)),
              S_OK);
    ASSERT_EQ(CreateSharedBuffers(), S_OK);
    SetupGraphics();
    IDirect3DDevice8* device = g_pDirect3D->GetDevice();

    IDirect3DTexture8* managed = LoadTexture("a", true, 1, false);
    ASSERT_NE(LoadTexture("a", false, 1, false), nullptr);  // a default-pool one
    znFontDX* font = g_FontManager.GetFont(u"DejaVuSans.ttf", 16, 0);
    ASSERT_NE(font, nullptr);
    const int before = DrawText(device, font);
    ASSERT_GT(before, 0);

    zn::win32::VirtualClock clock(1000);
    zn::d3d8::testing::LoseDevice(device);
    EXPECT_FALSE(CheckDevice());
    EXPECT_EQ(clock.Now(), 1500u);  // a lost device sleeps the pass away
    EXPECT_FALSE(CheckDevice());
    EXPECT_EQ(device->TestCooperativeLevel(), D3DERR_DEVICELOST);

    zn::d3d8::testing::RegainDevice(device);
    EXPECT_TRUE(CheckDevice());  // reset, and the pass goes on
    EXPECT_EQ(device->TestCooperativeLevel(), D3D_OK);
    EXPECT_EQ(g_GameTextureManager.GetCount(false), 0u);  // the default pool went with the reset
    EXPECT_EQ(g_GameTextureManager.Cached("a", true), managed);
    UINT first = 99;
    ASSERT_NE(g_pDynamicVB->Lock(10, &first), nullptr);
    EXPECT_EQ(first, 0u);  // a fresh buffer
    g_pDynamicVB->Unlock();
    EXPECT_EQ(g_FontManager.GetDevice(), device);
    EXPECT_EQ(DrawText(device, font), before);

    zn::test::ReleaseGameDevice();
    std::filesystem::current_path(previous);
}
