// Whole frames of a small fixed world, read back from the device: where the camera puts the
// board and a brick, the mirror image inside the board's stencil, shadows from the caster,
// the light's night, and the intro frame.
#include "tests/game/render/frame_fixture.h"

#include "game/objects/board.h"
#include "game/objects/light.h"
#include "game/render/render_frame.h"
#include "game/world/scene_xml.h"
#include "engine/ui/form.h"
#include "engine/ui/form_manager.h"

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

TEST_F(FrameTest, APointShadowFallsAwayFromTheLightAndLeavesTheBrickItself)
{
    AddBoard();
    // Above and east of the brick: its shadow falls west, and the brick shows over it.
    AddCaster(NxVec3(10, 20, 0), ST_POINT);
    AddBrick(NxVec3(0, 2, 0));
    ClearGameFlags(GF_SHADOW);
    ASSERT_EQ(Frames(1), S_OK);
    const D3DCOLOR top = At({0, 3, 0});
    // The box 1..3 high: its shadow reaches from under it to 2.9 west.
    const int lit = Sum(At({-2.2f, 0, 0}));
    SetGameFlags(GF_SHADOW);
    ASSERT_EQ(Frames(2), S_OK);
    EXPECT_EQ(At({0, 3, 0}), top) << std::hex << At({0, 3, 0}) << " " << top;
    EXPECT_NEAR(double(Sum(At({-2.2f, 0, 0}))) / lit, 0.5915, 0.05);
    // Nothing east of the brick is shaded.
    EXPECT_NEAR(Sum(At({4, 0, 0})), lit, 6);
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

namespace {

// A sheet hung by its top corners on two posts, in front of the board.
const char kSheet[] = R"(<Scene>
  <Object name="left"><Shapes><box dimensions="0.4 8 0.4" translation="-7 4 0" trigger="1"/>
  </Shapes></Object>
  <Object name="right"><Shapes><box dimensions="0.4 8 0.4" translation="7 4 0" trigger="1"/>
  </Shapes></Object>
  <Object type="cloth" name="sheet"><Shapes><sphere radius="0.5"/></Shapes>
    <material name="cloth"/>
    <Cloth cloth="1" width="8" height="6" fWidth="14" fWidth2="14" fHeight="6"
           translation="0 5 0" lu="left" ru="right" WIND/>
  </Object></Scene>)";

}  // namespace

class ClothFrameTest : public FrameTest {
protected:
    CGrObject* LoadSheet(const std::string& wind)
    {
        std::string xml = kSheet;
        xml.replace(xml.find("WIND"), 4, wind);
        // Each text a file of its own: the XML cache keeps what it read under the path.
        const std::string path =
            m_Game.Write("sheet" + std::to_string(m_Sheets++) + ".xml", xml).string();
        std::vector<NxActor*> actors;
        LoadSceneXml(path.c_str(), NxVec3(0, 0, 2), NxMat33(), actors);
        for (NxActor* actor : actors)
            if (CGrObject* object = CGrObject::FromUserData(actor->userData))
                if (object->m_Type == OT_CLOTH) {
                    object->SetFrozen(false);
                    return object;
                }
        return nullptr;
    }
    int m_Sheets = 0;

    static void Run(int passes)
    {
        for (int i = 0; i < passes; ++i) {
            StepPhysics(0.017f);
            UpdateObjects(17);
            g_CommandQueue.Process();
        }
    }
    static D3DXVECTOR3 Where(const CGrObject& cloth, size_t particle)
    {
        const NxVec3 p = cloth.m_ExtraActors[particle]->getCMassGlobalPosition();
        return {p.x, p.y, p.z};
    }
    // Pixels of the two stripe colours along the column through a world point, between two
    // heights.
    std::pair<int, int> Stripes(const D3DXVECTOR3& top, const D3DXVECTOR3& bottom) const
    {
        const POINT a = Project(top), b = Project(bottom);
        int red = 0, pale = 0;
        for (LONG y = a.y; y <= b.y; ++y) {
            const D3DCOLOR c = zn::d3d8::testing::ReadPixel(device(), UINT(a.x), UINT(y));
            red += Red(c) > 2 * Green(c) && Red(c) > 60;
            pale += Green(c) > 100 && std::abs(Red(c) - Green(c)) < 30;
        }
        return {red, pale};
    }
};

TEST_F(ClothFrameTest, TheClothIsATexturedSheetThatSagsAndBlows)
{
    AddBoard();
    AddCaster(NxVec3(0, 40, 0), ST_DIRECTIONAL);
    CGrObject* sheet = LoadSheet("");
    ASSERT_NE(sheet, nullptr);
    ASSERT_EQ(sheet->m_ExtraActors.size(), 48u);
    ASSERT_EQ(Frames(1), S_OK);
    // Both stripes show down its middle, between its top and bottom rows.
    const auto [red, pale] = Stripes(Where(*sheet, 44), Where(*sheet, 4));
    EXPECT_GT(red, 3);
    EXPECT_GT(pale, 3);

    // Hung by two corners it sags: the middle of its bottom row comes down, and is drawn there.
    const D3DXVECTOR3 hung = Where(*sheet, 4);
    Run(90);
    const D3DXVECTOR3 sagged = Where(*sheet, 4);
    EXPECT_LT(sagged.y, hung.y - 0.3f);
    ASSERT_EQ(Frames(1), S_OK);
    const auto [red2, pale2] = Stripes(Where(*sheet, 44), sagged);
    EXPECT_GT(red2 + pale2, 3);
    ClearLevel();

    // In the wind its bottom swings away from the player.
    CGrObject* blown = LoadSheet(R"(wind="0 0 5")");
    ASSERT_NE(blown, nullptr);
    Run(90);
    const D3DXVECTOR3 swung = Where(*blown, 4);
    EXPECT_GT(swung.z, sagged.z + 0.5f);
    ASSERT_EQ(Frames(1), S_OK);
    const auto [red3, pale3] = Stripes(Where(*blown, 44), swung);
    EXPECT_GT(red3 + pale3, 3);
}

TEST_F(ClothFrameTest, AFullBufferSkipsTheClothForAFrame)
{
    AddBoard();
    CGrObject* sheet = LoadSheet("");
    ASSERT_NE(sheet, nullptr);
    // Someone holds the vertex buffer: the cloth is left out and leaves the indices alone.
    UINT first = 0;
    ASSERT_NE(g_pDynamicVB32->Lock32(10, &first), nullptr);
    EXPECT_EQ(Frames(1), S_OK);
    EXPECT_FALSE(g_pDynamicIB->IsLocked());
    g_pDynamicVB32->Unlock();
    const UINT indices = g_pDynamicIB->GetWritePosition();
    EXPECT_EQ(Frames(1), S_OK);
    EXPECT_NE(g_pDynamicIB->GetWritePosition(), indices);
}

namespace {

std::vector<std::string> g_Overlays;

}  // namespace

TEST_F(FrameTest, TheApplicationsOverlaysDrawInTheirPlaces)
{
    const CFrameHooks saved = g_FrameHooks;
    g_FrameHooks.drawHudTexts = [] { g_Overlays.push_back("hud"); };
    g_FrameHooks.drawScoreTable = [](int step) {
        g_Overlays.push_back("table " + std::to_string(step));
    };
    g_FrameHooks.checkOnlineReply = [] { g_Overlays.push_back("online"); };
    AddBoard();
    g_Overlays.clear();
    ASSERT_EQ(Frames(1), S_OK);
    EXPECT_EQ(g_Overlays, std::vector<std::string>{"hud"});

    // The score overlays come with a visible form on the high-score screen only.
    znFormDX form(&g_FormManager);
    g_FormManager.m_Visible.push_back(&form);
    SetGameFlags(GF_SCORE_SCREEN);
    g_Overlays.clear();
    ASSERT_EQ(Frames(1), S_OK);
    SetGameFlags(GF_ONLINE_PENDING);
    ASSERT_EQ(Frames(1), S_OK);
    ClearGameFlags(GF_SCORE_SCREEN | GF_ONLINE_PENDING);
    ASSERT_EQ(Frames(1), S_OK);
    const std::vector<std::string> expected = {"hud", "table 17", "hud", "online", "hud"};
    EXPECT_EQ(g_Overlays, expected);

    // While intro slides are queued the world and its texts are left out.
    g_FormManager.m_Flags.Set(FDXM_INTRO, true);
    g_Overlays.clear();
    ASSERT_EQ(Frames(1), S_OK);
    EXPECT_TRUE(g_Overlays.empty());
    EXPECT_EQ(zn::d3d8::testing::ReadPixel(device(), 80, 60), 0xFF7F7F7Fu);
    EXPECT_EQ(RenderIntroFrame(17), S_OK);  // slides remain: the intro goes on
    g_FormManager.m_Flags.Set(FDXM_INTRO, false);
    g_FormManager.m_Visible.clear();
    g_FrameHooks = saved;
}
