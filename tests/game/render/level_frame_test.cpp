// A frame of the first sample level as the game shows it after a new game: the level loaded by
// the rules, the bat ridden in on its track and a ball served, drawn by RenderFrame and read
// back. The frame is also written to the build folder as level01_frame.png to look at.
#include "tests/game/render/frame_fixture.h"

#include <cstdio>

#include "engine/effects/debris.h"
#include "engine/effects/track_manager.h"
#include "game/objects/bat.h"
#include "game/objects/rules.h"
#include "game/presentation/camera.h"
#include "game/render/render_frame.h"
#include "game/state/xml_cache.h"
#include "platform/win32/testing.h"
#include "scores/score.h"

namespace {

class LevelFrameTest : public zn::test::FrameTest {
protected:
    LevelFrameTest() : FrameTest(640, 480) {}

    void SetUp() override
    {
        FrameTest::SetUp();
        m_Saved = std::filesystem::current_path();
        // The sample game as the level writer made it; settings go to a scratch folder.
        std::filesystem::current_path(zn::test::SampleGameDir());
        g_GameFolder = zn::test::SampleGameDir().u16string();
        g_UserFolder = m_User.path().u16string();
        g_XMLCache.Clear();
        g_MaterialManager.Clear();
        g_SkinMeshManager.Clear();
        g_MaterialManager.Load("Data/Materials/materials.xml");
        g_Now = 100000;
        ResetGameRules();
        LoadLevelList("Data/Levels/levels.xml");
        // As start-up does: tracks move what they carry through the game's callback.
        g_TrackManager.itemCallback = OnTrackItemMove;
    }
    void TearDown() override
    {
        ClearLevel();
        g_TrackManager.itemCallback = nullptr;
        g_GameState = GS_MENUS;
        ClearGameFlags(GF_TRANSITION);
        g_XMLCache.Clear();
        std::filesystem::current_path(m_Saved);
        FrameTest::TearDown();
    }
    // One pass of the main loop while a game is played, with nothing moved by the mouse.
    void Pass()
    {
        const int step = 17;
        m_Clock.Advance(step);
        g_Now += step;
        g_Step = step;
        RenderFrame(step);
        const CMouseState still{};
        StepPhysics(0.017f);
        UpdateObjects(step);
        UpdateGameRules();
        UpdateBat(still);
        g_DebrisManager.Update(step);
        g_TrackManager.Update(step);
        g_CommandQueue.Process();
        if (HasGameFlags(GF_TRANSITION) && IsClockPast(g_Now, g_TransitionDeadline)) {
            NextLevel();
            ClearGameFlags(GF_TRANSITION | GF_BUSY);
        }
    }
    static CGrObject* First(int type)
    {
        for (NxU32 i = 0; g_Scene && i < g_Scene->getNbActors(); ++i) {
            NxActor* actor = g_Scene->getActors()[i];
            CGrObject* object = CGrObject::FromUserData(actor->userData);
            if (object && object->m_Actor == actor && object->m_Type == type) return object;
        }
        return nullptr;
    }
    static D3DXVECTOR3 Centre(const CGrObject& object)
    {
        const NxVec3 c = object.m_Actor->getCMassGlobalPosition();
        return {c.x, c.y, c.z};
    }

    zn::win32::VirtualClock m_Clock{100000};
    zn::test::TempDir m_User;
    std::filesystem::path m_Saved;
};

TEST_F(LevelFrameTest, TheFirstLevelAfterANewGameShowsBoardBricksBatAndBall)
{
    StartGame(0, 3, 0);
    // The bat rides in on its track and serves: a few seconds of play at most.
    for (int pass = 0; pass < 600 && !(g_ObjectRegistry.bat && First(OT_BALL)); ++pass) Pass();
    for (int pass = 0; pass < 30; ++pass) Pass();

    ASSERT_EQ(g_Level, 1);
    ASSERT_NE(g_ObjectRegistry.board, nullptr);
    ASSERT_NE(g_ObjectRegistry.bat, nullptr);
    CGrObject* brick = First(OT_BRICK);
    CGrObject* ball = First(OT_BALL);
    ASSERT_NE(brick, nullptr);
    ASSERT_NE(ball, nullptr);

    ASSERT_EQ(RenderFrame(17), S_OK);
    SavePng(std::filesystem::path(ZN_BINARY_DIR) / "level01_frame.png");
    const D3DXVECTOR3 where[] = {Centre(*brick), Centre(*g_ObjectRegistry.bat), Centre(*ball)};
    D3DCOLOR drawn[3];
    for (int i = 0; i < 3; ++i) drawn[i] = At(where[i]);
    // Where the camera puts them, each shows over what lies behind it: the same frame
    // without the objects shows something else there.
    ClearGameFlags(GF_OBJECTS);
    ASSERT_EQ(RenderFrame(0), S_OK);
    const char* names[] = {"brick", "bat", "ball"};
    for (int i = 0; i < 3; ++i) {
        const D3DCOLOR behind = At(where[i]);
        EXPECT_GT(std::abs(Sum(drawn[i]) - Sum(behind)) + std::abs(Red(drawn[i]) - Red(behind)) +
                      std::abs(Blue(drawn[i]) - Blue(behind)),
                  30)
            << names[i] << std::hex << " " << drawn[i] << " over " << behind;
    }
    // The board is drawn by the frame itself, objects or not: its floor in front of the bricks
    // is not the clear colour.
    EXPECT_NE(At({0, 0, 0}), 0xFF7F7F7Fu);
    EXPECT_NE(At({-15, 0, -10}), 0xFF7F7F7Fu);
    SetGameFlags(GF_OBJECTS);
}

// The same after a new game at the second level, whose shadows fall from a point light: once
// the ball is in play its shadow is drawn too, and the bricks drawn after it must keep all of
// themselves above the board.
TEST_F(LevelFrameTest, APointShadowLevelKeepsItsBricksOnceTheBallIsInPlay)
{
    StartGame(1, 3, 0);
    for (int pass = 0; pass < 600 && !(g_ObjectRegistry.bat && First(OT_BALL)); ++pass) Pass();
    for (int pass = 0; pass < 30; ++pass) Pass();
    ASSERT_EQ(g_Level, 2);
    ASSERT_NE(g_ShadowCaster, nullptr);
    EXPECT_EQ(g_ShadowCaster->m_ShadowType, ST_POINT);
    ASSERT_NE(First(OT_BALL), nullptr);
    std::vector<D3DXVECTOR3> tops;
    for (NxU32 i = 0; i < g_Scene->getNbActors(); ++i) {
        NxActor* actor = g_Scene->getActors()[i];
        CGrObject* o = CGrObject::FromUserData(actor->userData);
        if (!o || o->m_Actor != actor || o->m_Type != OT_BRICK) continue;
        const NxVec3 p = actor->getGlobalPosition();
        if (std::abs(p.y) < 0.1f) tops.push_back({p.x, 0.9f, p.z});  // just under its top
    }
    ASSERT_GT(tops.size(), 5u);
    ASSERT_EQ(RenderFrame(17), S_OK);
    std::vector<D3DCOLOR> drawn;
    for (const D3DXVECTOR3& t : tops) drawn.push_back(At(t));
    ClearGameFlags(GF_OBJECTS);
    ASSERT_EQ(RenderFrame(0), S_OK);
    int shown = 0;
    for (size_t i = 0; i < tops.size(); ++i) shown += drawn[i] != At(tops[i]);
    EXPECT_EQ(shown, int(tops.size()));
    SetGameFlags(GF_OBJECTS);
}

}  // namespace
