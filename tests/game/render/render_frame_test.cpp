// Whole frames of a small fixed world, read back from the device: where the camera puts the
// board and a brick, the mirror image inside the board's stencil, shadows from the caster,
// the light's night, and the intro frame.
#include "tests/game/render/frame_fixture.h"

#include "game/objects/board.h"
#include "game/objects/light.h"
#include "game/render/render_frame.h"

using zn::test::FrameBrick;
using zn::test::FrameTest;

namespace {

// Frames at the main loop's step; the result of the last.
HRESULT Frames(int count)
{
    HRESULT hr = S_OK;
    for (int i = 0; i < count; ++i) hr = RenderFrame(17);
    return hr;
}

TEST_F(FrameTest, TheBoardAndABrickAreWhereTheCameraPutsThem)
{
    AddBoard();
    AddBrick(NxVec3(4, 1, 2));
    AddCaster(NxVec3(0, 40, 0), ST_DIRECTIONAL);
    ASSERT_EQ(Frames(1), S_OK);
    const D3DCOLOR brick = At({4, 2, 2});  // its top
    EXPECT_GT(Red(brick), 2 * Green(brick)) << std::hex << brick;
    const D3DCOLOR floor = At({-17, 0, 12});  // the floor beyond the stencil area
    EXPECT_GT(Blue(floor), Red(floor) + 60) << std::hex << floor;
    const D3DCOLOR wall = At({-10, 2, 14.5f});
    EXPECT_NEAR(Red(wall), Blue(wall), 12) << std::hex << wall;
    EXPECT_GT(Red(wall), 60);
    // Around the board the frame keeps its clear colour.
    EXPECT_EQ(zn::d3d8::testing::ReadPixel(device(), 1, 1), 0xFF7F7F7Fu);
    // The frame made the scene light from "lightMaterial", in slot 0.
    ASSERT_NE(g_Light, nullptr);
    D3DLIGHT8 light;
    BOOL on = FALSE;
    device()->GetLight(0, &light);
    device()->GetLightEnable(0, &on);
    EXPECT_TRUE(on);
    EXPECT_FLOAT_EQ(light.Diffuse.g, 1.0f);
    EXPECT_FLOAT_EQ(light.Ambient.g, 0.35f);
}

TEST_F(FrameTest, TheMirrorImageShowsBelowTheSurfaceOnlyInsideTheStencil)
{
    AddBoard();
    AddCaster(NxVec3(0, 40, 0), ST_MIRRORS);
    AddBrick(NxVec3(-4, 3, 0));  // over the stencil area
    AddBrick(NxVec3(16, 3, 0));  // over the floor beyond it
    // The first frame sets the board plane that the reflections of the next ones clip with.
    ASSERT_EQ(Frames(2), S_OK);
    const D3DCOLOR inside = At({-4, -3, -1});
    const D3DCOLOR outside = At({16, -3, -1});
    EXPECT_GT(Red(inside), Blue(inside)) << std::hex << inside;
    EXPECT_LT(Red(outside), Blue(outside)) << std::hex << outside;
    // No shadows with a mirror caster: the floor beside the outer brick is as bright as the
    // floor far from it.
    EXPECT_NEAR(Sum(At({13, 0, -4})), Sum(At({-17, 0, -12})), 12);

    // Without a stencil buffer every reflection shows.
    ClearGameFlags(GF_STENCIL);
    ASSERT_EQ(Frames(1), S_OK);
    const D3DCOLOR unmasked = At({16, -3, -1});
    EXPECT_GT(Red(unmasked), Blue(unmasked)) << std::hex << unmasked;

    // Without the mirror option, or with no objects drawn, there is no image.
    SetGameFlags(GF_STENCIL);
    ClearGameFlags(GF_MIRROR);
    ASSERT_EQ(Frames(1), S_OK);
    const D3DCOLOR off = At({-4, -3, -1});
    EXPECT_LT(Red(off), Blue(off)) << std::hex << off;
    SetGameFlags(GF_MIRROR);
    ClearGameFlags(GF_OBJECTS);
    ASSERT_EQ(Frames(1), S_OK);
    const D3DCOLOR none = At({-4, -3, -1});
    EXPECT_LT(Red(none), Blue(none)) << std::hex << none;
}

TEST_F(FrameTest, TheDirectionalShadowFallsOnTheBoardAndFollowsTheBrick)
{
    AddBoard();
    // Low in the east: the shadow of a brick 2 high falls 2 to 6 units west of it.
    AddCaster(NxVec3(40, 20, 0), ST_DIRECTIONAL);
    FrameBrick* brick = AddBrick(NxVec3(0, 2, 0));
    ClearGameFlags(GF_SHADOW);
    ASSERT_EQ(Frames(1), S_OK);
    const int lit = Sum(At({-4, 0, 0}));
    SetGameFlags(GF_SHADOW);
    ASSERT_EQ(Frames(1), S_OK);
    const int shaded = Sum(At({-4, 0, 0}));
    // The pixel keeps 59 % of its brightness under the shadow.
    EXPECT_NEAR(double(shaded) / lit, 0.5915, 0.05) << lit << " " << shaded;

    brick->m_Actor->setGlobalPosition(NxVec3(8, 2, 0));
    ASSERT_EQ(Frames(1), S_OK);
    EXPECT_NEAR(Sum(At({-4, 0, 0})), lit, 6);
    EXPECT_NEAR(double(Sum(At({4, 0, 0}))) / lit, 0.5915, 0.05);
    // Shadows stay inside the stencil area: the floor beyond it takes none.
    brick->m_Actor->setGlobalPosition(NxVec3(-13, 2, 12));
    ASSERT_EQ(Frames(1), S_OK);
    const int beyond = Sum(At({-17, 0, 12}));
    brick->m_Actor->setGlobalPosition(NxVec3(0, 2, 0));
    ASSERT_EQ(Frames(1), S_OK);
    EXPECT_NEAR(Sum(At({-17, 0, 12})), beyond, 6);

    // Shadows draw even while objects do not.
    ClearGameFlags(GF_OBJECTS);
    ASSERT_EQ(Frames(1), S_OK);
    EXPECT_NEAR(double(Sum(At({-4, 0, 0}))) / lit, 0.5915, 0.05);
}

TEST_F(FrameTest, NightDarkensTheFrameAndItComesBack)
{
    AddBoard();
    AddCaster(NxVec3(0, 40, 0), ST_DIRECTIONAL);
    ASSERT_EQ(Frames(1), S_OK);
    const D3DCOLOR day = At({-17, 0, 12});
    g_Light->StartNight(200);
    ASSERT_EQ(Frames(59), S_OK);  // full grey
    const D3DCOLOR night = At({-17, 0, 12});
    EXPECT_LT(Blue(night), Blue(day) - 40) << std::hex << day << " " << night;
    D3DLIGHT8 light;
    device()->GetLight(0, &light);
    EXPECT_FLOAT_EQ(light.Diffuse.r, 0.3f);
    ASSERT_EQ(Frames(1 + 59), S_OK);  // past the night's end, then brightening
    EXPECT_FALSE(g_Light->m_Flags & LF_NIGHT);
    EXPECT_EQ(At({-17, 0, 12}), day);

    // A fade-out goes all the way to black.
    g_Light->StartFadeOut(1000);
    ASSERT_EQ(Frames(85), S_OK);
    device()->GetLight(0, &light);
    EXPECT_FLOAT_EQ(light.Diffuse.b, 0.0f);
    EXPECT_FLOAT_EQ(light.Ambient.r, 0.0f);
}

TEST_F(FrameTest, NothingIsDrawnWhileBusyOrWithoutADevice)
{
    AddBoard();
    ASSERT_EQ(Frames(1), S_OK);
    IDirect3DDevice8* d = device();
    d->Clear(0, nullptr, D3DCLEAR_TARGET, 0xFF123456, 1.0f, 0);
    SetGameFlags(GF_BUSY);
    EXPECT_EQ(RenderFrame(17), E_FAIL);
    EXPECT_EQ(zn::d3d8::testing::ReadPixel(d, 80, 60), 0xFF123456u);
    ClearGameFlags(GF_BUSY);
    CDirect3D* holder = g_pDirect3D;
    g_pDirect3D = nullptr;
    EXPECT_EQ(RenderFrame(17), E_FAIL);
    EXPECT_EQ(ClearTarget(), nullptr);
    EXPECT_EQ(RenderIntroFrame(17), E_FAIL);
    g_pDirect3D = holder;
}

TEST_F(FrameTest, TheIntroFrameDrawsItsBlackBackgroundAndEndsWithoutSlides)
{
    AddBoard();
    AddBrick(NxVec3(0, 1, 0));
    zn::test::TraceCapture trace;
    // No slide is queued: the frame is drawn once and the intro loop is told to stop.
    EXPECT_EQ(RenderIntroFrame(17), E_FAIL);
    EXPECT_TRUE(trace.lines().empty());
    UINT w = 0, h = 0;
    const auto pixels = zn::d3d8::testing::ReadBackBuffer(device(), &w, &h);
    for (D3DCOLOR p : pixels) ASSERT_EQ(p, 0xFF000000u);
    // The stencil is cleared with the target.
    const auto stencil = zn::d3d8::testing::ReadStencil(device());
    for (unsigned char s : stencil) ASSERT_EQ(s, 0);
    EXPECT_EQ(ClearTarget(), device());
}

}  // namespace
