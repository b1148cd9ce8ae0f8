// The device holder's mode list against a scripted adapter, and the shared buffers, set-up and
// reset on the real device.
#include <gtest/gtest.h>

#include <cmath>
#include <vector>

#include "engine/core/texture_manager.h"
#include "engine/ui/font_manager.h"
#include "engine/ui/text_messages.h"
#include "game/presentation/direct3d.h"
#include "game/presentation/texture_manager.h"
#include "game/state/game_state.h"
#include "tests/game/presentation/game_device.h"
#include "tests/platform/d3d8/d3d_fixture.h"
#include "tests/support/test_support.h"

namespace {

// An adapter with a given mode list and set of depth-stencil formats.
class FakeAdapter final : public IDirect3D8 {
public:
    // Filled by the test in the order and with the repeats it wants; EnumAdapterModes hands the
    // entries out unchanged.
    std::vector<D3DDISPLAYMODE> modes;
    std::vector<D3DFORMAT> depths{D3DFMT_D16, D3DFMT_D24S8, D3DFMT_D24X4S4};
    std::vector<D3DFORMAT> missingDepthFor;  // display formats without any depth format
    ULONG refs = 1;

    ULONG AddRef() override { return ++refs; }
    // Counts without deleting, because the object belongs to the test. A holder may release it as
    // it would a real interface.
    ULONG Release() override { return --refs; }  // lives on the test's stack
    UINT GetAdapterCount() override { return 1; }
    UINT GetAdapterModeCount(UINT) override { return (UINT)modes.size(); }
    HRESULT EnumAdapterModes(UINT, UINT i, D3DDISPLAYMODE* out) override
    {
        if (i >= modes.size()) return D3DERR_INVALIDCALL;
        *out = modes[i];
        return D3D_OK;
    }
    HRESULT GetAdapterDisplayMode(UINT, D3DDISPLAYMODE* out) override
    {
        *out = {1024, 768, 60, D3DFMT_X8R8G8B8};
        return D3D_OK;
    }
    HRESULT CheckDeviceType(UINT, D3DDEVTYPE, D3DFORMAT, D3DFORMAT, BOOL) override
    {
        return D3D_OK;
    }
    HRESULT CheckDeviceFormat(UINT, D3DDEVTYPE, D3DFORMAT display, DWORD, D3DRESOURCETYPE,
                              D3DFORMAT check) override
    {
        // This list wins over the depth formats below: a display format named here is refused for
        // each format asked about.
        for (D3DFORMAT f : missingDepthFor)
            if (f == display) return D3DERR_NOTAVAILABLE;
        for (D3DFORMAT f : depths)
            if (f == check) return D3D_OK;
        return D3DERR_NOTAVAILABLE;
    }
    HRESULT CheckDepthStencilMatch(UINT, D3DDEVTYPE, D3DFORMAT, D3DFORMAT, D3DFORMAT) override
    {
        return D3D_OK;
    }
    HRESULT GetDeviceCaps(UINT, D3DDEVTYPE, D3DCAPS8* caps) override
    {
        *caps = D3DCAPS8{};
        // Hardware transform and lighting is reported, so the holder picks hardware vertex
        // processing for its modes, which the first test checks.
        caps->DevCaps = D3DDEVCAPS_HWTRANSFORMANDLIGHT;
        return D3D_OK;
    }
    HRESULT CreateDevice(UINT, D3DDEVTYPE, HWND, DWORD, D3DPRESENT_PARAMETERS*,
                         IDirect3DDevice8** device) override
    {
        *device = nullptr;
        // Device creation fails with a code of its own, distinct from the E_FAIL that the holder
        // gives for a bad mode index.
        return D3DERR_NOTAVAILABLE;
    }
};

struct ModeCase {
    UINT w, h;
    D3DFORMAT f;
};

// Nine raw modes shrink to four: in both formats 640x480 is too small and the second 1024x768 is a
// repeat, and the 85 Hz entry repeats a size and format already listed.
TEST(Direct3DModes, SortedByFormatThenSizeWithoutDuplicatesOrSmallModes)
{
    FakeAdapter adapter;
    for (D3DFORMAT f : {D3DFMT_X8R8G8B8, D3DFMT_R5G6B5})
        for (auto [w, h] : {std::pair{640u, 480u}, {1024u, 768u}, {800u, 600u}, {1024u, 768u}})
            adapter.modes.push_back({w, h, 60, f});
    adapter.modes.push_back({1024, 768, 85, D3DFMT_X8R8G8B8});  // another refresh rate
    CDirect3D d3d;
    // Without the stencil wish the plain D16 is chosen for the modes.
    d3d.UseDirect3D(&adapter, false);
    zn::test::TraceCapture trace;
    ASSERT_EQ(d3d.EnumModes(0), S_OK);
    // The 16-bit modes come before the 32-bit ones, and within a format the smaller size comes
    // first. Mode indices follow this order, so FindMode depends on it.
    const ModeCase want[] = {{800, 600, D3DFMT_R5G6B5},
                             {1024, 768, D3DFMT_R5G6B5},
                             {800, 600, D3DFMT_X8R8G8B8},
                             {1024, 768, D3DFMT_X8R8G8B8}};
    ASSERT_EQ(d3d.GetModeCount(), 4);
    for (int i = 0; i < 4; ++i) {
        EXPECT_EQ(d3d.GetMode(i).Width, want[i].w);
        EXPECT_EQ(d3d.GetMode(i).Height, want[i].h);
        EXPECT_EQ(d3d.GetMode(i).Format, want[i].f);
        EXPECT_EQ(d3d.GetMode(i).DepthStencilFormat, D3DFMT_D16);
        EXPECT_EQ(d3d.GetMode(i).Behavior, (DWORD)D3DCREATE_HARDWARE_VERTEXPROCESSING);
    }
    EXPECT_TRUE(trace.Contains("Found W:800 H:600 display mode.\n"));
    // FindMode takes the size and the bits per pixel. A size that is not in the list falls back to
    // index 0 rather than to an error.
    EXPECT_EQ(d3d.FindMode(1024, 768, 32), 3);
    EXPECT_EQ(d3d.FindMode(800, 600, 16), 0);
    EXPECT_EQ(d3d.FindMode(1280, 1024, 32), 0);
    // A mode index beyond the list (a setting from another screen) is not used.
    for (int mode : {-1, 4, 149, 1000})
        EXPECT_EQ(d3d.CreateDevice(nullptr, false, mode), E_FAIL) << mode;
    EXPECT_EQ(d3d.Reset(7, 0), E_FAIL);  // no device
    // The holder lets go of the adapter while that still exists, so its own end does not touch the
    // stack object.
    d3d.UseDirect3D(nullptr, false);
}

// The choice goes by preference, not by the adapter's order: with the stencil wish D24S8 beats
// D24X4S4 and D16 is passed over; without it D16 serves, and D32 when nothing else is there.
TEST(Direct3DModes, DepthStencilChoiceAndFormatsWithoutOne)
{
    struct Case {
        bool stencil;
        std::vector<D3DFORMAT> depths;
        D3DFORMAT chosen;
    } cases[] = {{false, {D3DFMT_D16, D3DFMT_D24S8}, D3DFMT_D16},
                 {true, {D3DFMT_D16, D3DFMT_D24S8, D3DFMT_D24X4S4}, D3DFMT_D24S8},
                 {true, {D3DFMT_D16, D3DFMT_D24X4S4}, D3DFMT_D24X4S4},
                 {false, {D3DFMT_D32}, D3DFMT_D32}};
    for (const Case& c : cases) {
        FakeAdapter adapter;
        adapter.depths = c.depths;
        CDirect3D d3d;
        d3d.UseDirect3D(&adapter, c.stencil);
        D3DFORMAT got = D3DFMT_UNKNOWN;
        EXPECT_TRUE(d3d.ChooseDepthStencilFormat(0, D3DDEVTYPE_HAL, D3DFMT_X8R8G8B8, &got));
        EXPECT_EQ(got, c.chosen);
        d3d.UseDirect3D(nullptr, false);
    }
    // With the stencil wish, a format whose adapter has neither D24S8 nor D24X4S4 is left out.
    FakeAdapter adapter;
    // Two modes alike but for their format, one of them with no depth format at all. A mode that
    // could not get a depth buffer must not be offered.
    adapter.modes = {{1024, 768, 60, D3DFMT_X8R8G8B8}, {1024, 768, 60, D3DFMT_R5G6B5}};
    adapter.missingDepthFor = {D3DFMT_R5G6B5};
    CDirect3D d3d;
    d3d.UseDirect3D(&adapter, true);
    d3d.EnumModes(0);
    ASSERT_EQ(d3d.GetModeCount(), 1);
    EXPECT_EQ(d3d.GetMode(0).Format, D3DFMT_X8R8G8B8);
    EXPECT_EQ(d3d.GetMode(0).DepthStencilFormat, D3DFMT_D24S8);
    d3d.UseDirect3D(nullptr, false);
}

// The game's holder on a real window, as start-up makes it.
class GameDeviceTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        WNDCLASSEXA wc{};
        wc.cbSize = sizeof wc;
        wc.lpfnWndProc = DefWindowProcA;
        wc.lpszClassName = "ZnGameDeviceTest";
        RegisterClassExA(&wc);
        // A popup without borders has a client area equal to its full size, so 64 by 48 is also
        // the size that the windowed back buffer must take.
        hwnd = CreateWindowExA(0, "ZnGameDeviceTest", "game", WS_POPUP, 0, 0, 64, 48, nullptr,
                               nullptr, nullptr, nullptr);
        ShowWindow(hwnd, SW_SHOW);
        g_pDirect3D = new CDirect3D();
        // The steps depend on each other: the interface comes first, then its mode list, then a
        // device for an index of that list, and last the shared buffers, which are made on the
        // device. true asks for a stencil.
        ASSERT_EQ(g_pDirect3D->Create(true), S_OK);
        ASSERT_EQ(g_pDirect3D->EnumModes(0), S_OK);
        ASSERT_GT(g_pDirect3D->GetModeCount(), 0);
        // Stored in the global because a reset without a mode of its own reads it from there.
        g_VideoMode = g_pDirect3D->FindMode(1024, 768, 32);
        ASSERT_EQ(g_pDirect3D->CreateDevice(hwnd, false, g_VideoMode), S_OK);
        ASSERT_EQ(CreateSharedBuffers(), S_OK);
    }
    void TearDown() override
    {
        // The device and its buffers go before the window they present to.
        zn::test::ReleaseGameDevice();
        DestroyWindow(hwnd);
    }
    IDirect3DDevice8* device() { return g_pDirect3D->GetDevice(); }
    HWND hwnd = nullptr;
};

// The chosen mode is 1024x768, yet a windowed device takes its size from the client area and only
// a full-screen one takes the mode's.
TEST_F(GameDeviceTest, WindowedDeviceTakesTheClientAreaWithAStencil)
{
    const D3DPRESENT_PARAMETERS& p = g_pDirect3D->GetParams();
    EXPECT_TRUE(p.Windowed);
    EXPECT_EQ(p.BackBufferWidth, 64u);
    EXPECT_EQ(p.BackBufferHeight, 48u);
    EXPECT_EQ(p.AutoDepthStencilFormat, D3DFMT_D24S8);
    EXPECT_EQ(p.BackBufferCount, 1u);
    // The window was created with WS_POPUP; start-up has replaced that style with the windowed
    // one.
    EXPECT_EQ(GetWindowLongA(hwnd, GWL_STYLE), (LONG)0x10C20000);
    EXPECT_EQ(g_pDirect3D->GetMode(g_VideoMode).Format, D3DFMT_X8R8G8B8);
    // Direct3D refuses to clear a stencil that the depth buffer does not have, so success proves
    // that the stencil is really there.
    EXPECT_EQ(device()->Clear(0, nullptr, D3DCLEAR_STENCIL, 0, 1.f, 0), D3D_OK);
}

TEST_F(GameDeviceTest, ResetSwitchesBetweenFullScreenAndWindow)
{
    const CDisplayMode& mode = g_pDirect3D->GetMode(g_VideoMode);
    // The second argument asks for full screen, and the back buffer then takes size and format
    // from the mode.
    EXPECT_EQ(ResetDevice(g_VideoMode, 1), S_OK);
    EXPECT_FALSE(g_pDirect3D->GetParams().Windowed);
    EXPECT_EQ(g_pDirect3D->GetParams().BackBufferWidth, mode.Width);
    EXPECT_EQ(g_pDirect3D->GetParams().BackBufferFormat, mode.Format);
    EXPECT_EQ(device()->TestCooperativeLevel(), D3D_OK);
    // The shared vertex buffer cannot outlive the reset, so a buffer here means that it was made
    // again.
    EXPECT_NE(g_pDynamicVB->GetBuffer(), nullptr);
    // Only the window state given: the mode comes from the setting.
    EXPECT_EQ(ResetDevice(CDirect3D::kKeep, 0), S_OK);
    EXPECT_TRUE(g_pDirect3D->GetParams().Windowed);
    D3DVIEWPORT8 viewport;
    device()->GetViewport(&viewport);
    // The viewport has to follow the new back buffer; one left over from full screen would reach
    // beyond the 64 by 48 window.
    EXPECT_EQ(viewport.Width, g_pDirect3D->GetParams().BackBufferWidth);
}

// Each shared buffer is filled from front to back. A lock gets the place behind the last one if
// its count still fits, otherwise it starts again at 0; a count larger than the whole buffer is
// refused.
TEST_F(GameDeviceTest, AppendLocksOfTheSharedBuffers)
{
    zn::test::TraceCapture trace;
    // 99 is a marker: a refused lock must write 0 to it as well, not leave it alone.
    UINT first = 99;
    EXPECT_EQ(g_pDynamicVB->Lock(70001, &first), nullptr);
    EXPECT_TRUE(trace.Contains("70001 70000\n"));
    EXPECT_EQ(first, 0u);
    struct Step {
        CDynamicVertexBuffer* buffer;
        int count;
        bool made;
        // The steps run in this order on shared positions. Of 70000 places, two locks of 30000
        // reach 60000; 40000 more would end at 100000, so that lock starts at 0, and the next one
        // would end at 80000 and starts at 0 too. The buffer of 20000 is full after its first
        // lock, so a single vertex goes back to 0.
        UINT first;
    } steps[] = {{g_pDynamicVB, 30000, true, 0},   {g_pDynamicVB, 30000, true, 30000},
                 {g_pDynamicVB, 40000, true, 0},   {g_pDynamicVB, 40000, true, 0},
                 {g_pDynamicVB, -5, false, 0},     {g_pDynamicVB, 0, false, 0},
                 {g_pDynamicVB32, 20000, true, 0}, {g_pDynamicVB32, 1, true, 0},
                 {g_pDynamicVB32, 20001, false, 0}};
    for (const Step& s : steps) {
        first = 99;
        void* p = s.buffer->Lock(s.count, &first);
        EXPECT_EQ(p != nullptr, s.made) << s.count;
        EXPECT_EQ(first, s.first) << s.count;
        if (p) {
            EXPECT_TRUE(s.buffer->IsLocked());
            s.buffer->Unlock();
        }
    }
    EXPECT_EQ(g_pDynamicVB->GetWritePosition(), 40000u);  // refused locks kept the position
    EXPECT_EQ(g_pDynamicIB->Lock(20001, &first), nullptr);
    WORD* indices = g_pDynamicIB->Lock(10, &first);
    ASSERT_NE(indices, nullptr);
    // A second lock is refused until Unlock, since two writers would share one range. It does not
    // move the position either: the next lock starts at 10, behind the ten indices.
    EXPECT_EQ(g_pDynamicIB->Lock(4, &first), nullptr);  // still locked
    g_pDynamicIB->Unlock();
    ASSERT_NE(g_pDynamicIB->Lock(4, &first), nullptr);
    EXPECT_EQ(first, 10u);
    g_pDynamicIB->Unlock();
}

// Follows the device from the first set-up through a reset: the same states and the same device
// for its users on both sides, managed textures kept, default-pool textures gone.
TEST_F(GameDeviceTest, SetupAndResetPutTheSameStatesAndDropTheDefaultPool)
{
    zn::test::TempDir dir;
    // Textures are looked up relative to the current directory, which is moved to this folder for
    // the length of the test.
    dir.Write("Data/Textures/a.png",
              zn::test::EncodePng(2, 2, std::vector<uint32_t>(4, 0xFFFFFFFF)));
    char previous[1024];
    GetCurrentDirectoryA(sizeof previous, previous);
    SetCurrentDirectoryA(dir.path().string().c_str());

    EXPECT_EQ(SetupGraphics(), 0);
    D3DMATRIX m;
    device()->GetTransform(D3DTS_VIEW, &m);
    // In view space the origin lies straight ahead at the eye's distance, the root of 40 * 40 + 50
    // * 50 = 4100, about 64.03.
    EXPECT_NEAR(m._43, std::sqrt(40.f * 40.f + 50.f * 50.f),
                1e-3f);  // eye 64 units from the origin
    device()->GetTransform(D3DTS_PROJECTION, &m);
    // The second diagonal element is the cotangent of half the vertical field of view. The first
    // is the same value times height over width, here 48 / 64, so the picture is not stretched.
    EXPECT_NEAR(m._22, 1.f / std::tan(0.29088822f), 1e-4f);
    EXPECT_NEAR(m._11, m._22 * 48.f / 64.f, 1e-4f);
    // Kept as a function so that the same checks run before and after the reset.
    auto expectStates = [&] {
        DWORD v = 0;
        device()->GetRenderState(D3DRS_LIGHTING, &v);
        EXPECT_EQ(v, (DWORD)TRUE);
        device()->GetRenderState(D3DRS_DIFFUSEMATERIALSOURCE, &v);
        EXPECT_EQ(v, (DWORD)D3DMCS_MATERIAL);
        device()->GetRenderState(D3DRS_SPECULARMATERIALSOURCE, &v);
        EXPECT_EQ(v, (DWORD)D3DMCS_MATERIAL);
        BOOL on = FALSE;
        device()->GetLightEnable(0, &on);
        EXPECT_TRUE(on);
    };
    expectStates();
    // Four users keep their own copy of the device pointer, and each must be handed the current
    // one.
    auto expectUsers = [&] {
        EXPECT_EQ(g_GameTextureManager.GetDevice(), device());
        EXPECT_EQ(g_TextureManager.GetDevice(), device());
        EXPECT_EQ(g_FontManager.GetDevice(), device());
        EXPECT_EQ(g_TextMessageList.m_Device, device());
    };
    expectUsers();

    IDirect3DTexture8* managed = LoadTexture("a", true, 1, false);
    // The same name is loaded into both pools and cached apart. Direct3D cannot reset while
    // default-pool resources exist, so this copy has to be released first.
    IDirect3DTexture8* transient = LoadTexture("a", false, 1, false);
    ASSERT_TRUE(managed && transient);
    UINT first = 0;
    ASSERT_NE(g_pDynamicVB->Lock(10, &first), nullptr);  // left locked across the reset
    // Changed on purpose, so that the states checked after the reset cannot simply be left over.
    device()->SetRenderState(D3DRS_LIGHTING, FALSE);

    EXPECT_EQ(ResetDevice(), S_OK);
    EXPECT_EQ(device()->TestCooperativeLevel(), D3D_OK);
    // A reset returns Direct3D to its defaults, where the material colours come from the vertices
    // and light 0 is off. The states therefore have to be put again, not just kept.
    expectStates();
    expectUsers();
    EXPECT_EQ(g_GameTextureManager.GetCount(false), 0u);
    // The managed texture survives at the same address, so pointers held by its users stay good.
    EXPECT_EQ(g_GameTextureManager.Cached("a", true), managed);
    ASSERT_NE(g_pDynamicVB, nullptr);
    ASSERT_NE(g_pDynamicVB->Lock(10, &first), nullptr);
    // The lock before the reset took ten places, so an old position carried over would give 10
    // here.
    EXPECT_EQ(first, 0u);  // a fresh buffer starts with a discard
    g_pDynamicVB->Unlock();

    // A reset to a mode beyond the list is refused; the device stays usable.
    EXPECT_EQ(g_pDirect3D->Reset(g_pDirect3D->GetModeCount(), 0), E_FAIL);
    EXPECT_EQ(g_pDirect3D->Reset(), D3D_OK);
    // The process leaves the temporary folder before that is removed.
    SetCurrentDirectoryA(previous);
}

}  // namespace
