/*
 * Checks how the main loop turns elapsed time into game steps and what one pass does in each game
 * state. The tests write the game's globals, make a call and read the globals back, so each
 * depends on the state that SetUp lays down. Time comes from a virtual clock where deltas are
 * measured; elsewhere the step goes straight to RunPass or UpdateFrameStats. The second fixture
 * adds a physics scene for passes that move objects. Table-driven tests set the globals again for
 * each row, because the row before has changed them.
 */
#include "app/main_loop.h"

#include "engine/effects/debris.h"
#include "engine/effects/track_manager.h"
#include "game/world/command_queue.h"
#include "game/world/game_object.h"
#include "game/state/game_state.h"
#include "game/world/physics_world.h"
#include "platform/win32/testing.h"
#include "platform/win32/windows.h"

#include <gtest/gtest.h>

#include <vector>

namespace {

class MainLoopTest : public testing::Test {
protected:
    void SetUp() override
    {
        // The quality tests rely on these start flags holding GF_MIRROR, GF_SHADOW and
        // GF_AUTO_QUALITY.
        g_GameFlags = kStartGameFlags | GF_ACTIVE;
        g_GameState = GS_MENUS;
        g_StepRemainder = 0;
        g_Step = 0;
        g_TotalGT = 0;
        g_TotalFC = 0;
    }
};

}  // namespace

TEST_F(MainLoopTest, StepsAreWholeMultiplesOf17WithTheRestKept)
{
    struct Case {
        uint32_t accumulatedMs;
        bool runs;
        int step;
        uint32_t left;
    };
    // A step runs only when more than 17 ms have gathered: 17 stays whole in the remainder, 18
    // gives 17 and leaves 1. For 1000 ms the step is 58 * 17 = 986, with 14 left.
    const Case cases[] = {
        {17, false, 0, 17},
        {18, true, 17, 1},
        {40, true, 34, 6},
        {1000, true, 986, 14},  // no upper bound after a stall
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.accumulatedMs);
        zn::win32::VirtualClock clock(0xFFFFFFF0u);  // the timer wraps inside the interval
        g_StepRemainder = 0;
        g_Step = 0;
        // The result is dropped on purpose: this call sets the starting time, so the next delta is
        // just what the clock advances.
        GetFrameDelta();
        clock.Advance(c.accumulatedMs);
        EXPECT_EQ(AccumulateStep(GetFrameDelta()), c.runs);
        EXPECT_EQ(g_Step, c.step);
        EXPECT_EQ(g_StepRemainder, c.left);
        EXPECT_EQ(g_Now, clock.Now());
    }
}

TEST_F(MainLoopTest, SmallDeltasAccumulateIntoOneStep)
{
    zn::win32::VirtualClock clock(500);
    GetFrameDelta();
    // Seventeen deltas of 1 ms only bring the remainder to 17, which is not yet enough; the
    // eighteenth makes it 18, and 1 is left after the step.
    for (int i = 0; i < 17; ++i) {
        clock.Advance(1);
        ASSERT_FALSE(AccumulateStep(GetFrameDelta()));
    }
    clock.Advance(1);
    EXPECT_TRUE(AccumulateStep(GetFrameDelta()));
    EXPECT_EQ(g_Step, 17);
    EXPECT_EQ(g_StepRemainder, 1u);
}

TEST_F(MainLoopTest, QualityDropsOnceWhenPlayAveragesUnder30StepsASecond)
{
    struct Case {
        const char* name;
        uint32_t totalBefore;  // ms before the last step of 17
        uint32_t stepsBefore;
        bool reduced;
    };
    // Both conditions must hold: over 60000 ms of play and under 30 steps a second. 1800 steps in
    // 61 s are about 29.5 a second; 1901 are about 31.2. The middle row is far slower, yet exactly
    // 60000 ms is too short to judge.
    const Case cases[] = {
        {"61000 ms in 1800 steps", 61000 - 17, 1799, true},
        {"60000 ms exactly", 60000 - 17, 1000, false},
        {"fast enough", 61000 - 17, 1900, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        g_GameState = GS_PLAYING;
        g_GameFlags = kStartGameFlags | GF_ACTIVE;
        g_TotalGT = c.totalBefore;
        g_TotalFC = c.stepsBefore;
        UpdateFrameStats(17);
        EXPECT_EQ(g_TotalGT, c.totalBefore + 17);
        EXPECT_EQ(g_TotalFC, c.stepsBefore + 1);
        // GF_AUTO_QUALITY goes together with the two effects, which is what keeps the drop from
        // happening twice.
        const uint32_t quality = GF_MIRROR | GF_SHADOW | GF_AUTO_QUALITY;
        EXPECT_EQ(g_GameFlags & quality, c.reduced ? 0u : quality);
        EXPECT_TRUE(HasGameFlags(GF_OBJECTS | GF_FULLSCREEN));
    }
}

TEST_F(MainLoopTest, StatisticsStandStillInMenusAndWhilePausedAndWithoutAutoQuality)
{
    g_TotalGT = 61000;
    g_TotalFC = 10;
    UpdateFrameStats(17);  // menus
    g_GameState = GS_PLAYING;
    SetGameFlags(GF_PAUSED);
    UpdateFrameStats(17);
    EXPECT_EQ(g_TotalGT, 61000u);
    EXPECT_EQ(g_TotalFC, 10u);

    // Play is now counted again, and 61017 ms in 11 steps is far below the limit, so only the
    // missing GF_AUTO_QUALITY keeps the effects on.
    ClearGameFlags(GF_PAUSED | GF_AUTO_QUALITY);
    UpdateFrameStats(17);
    EXPECT_EQ(g_TotalFC, 11u);
    EXPECT_TRUE(HasGameFlags(GF_MIRROR | GF_SHADOW));  // the user's own choice stays
}

TEST_F(MainLoopTest, LevelTransitionRunsOnlyOnceItsDeadlineHasPassed)
{
    struct Case {
        uint32_t now;
        uint32_t deadline;
        bool runs;
    };
    // The wrapped rows need the signed difference of the two times: 5 - 0xFFFFFFF0 is 21, so the
    // deadline has passed, and the reverse is -21. Comparing the unsigned values directly would
    // get both wrong.
    const Case cases[] = {
        {1000, 1000, false},  // strictly later only
        {1001, 1000, true},
        {5, 0xFFFFFFF0u, true},  // the clock wrapped past the deadline
        {0xFFFFFFF0u, 5, false},  // the deadline wrapped, the clock has not
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << c.now << " vs " << c.deadline);
        g_GameFlags = kStartGameFlags | GF_ACTIVE | GF_TRANSITION | GF_BUSY;
        g_Now = c.now;
        g_TransitionDeadline = c.deadline;
        RunPass(17);
        EXPECT_EQ(HasGameFlags(GF_TRANSITION), !c.runs);
        EXPECT_EQ(HasGameFlags(GF_BUSY), !c.runs);
    }
}

TEST_F(MainLoopTest, QuitMessageEndsTheLoopWithItsCode)
{
    // Posted before the loop starts, so the loop finds it waiting and returns instead of running
    // on.
    PostQuitMessage(3);
    EXPECT_EQ(RunMainLoop(), 3);
}

namespace {

// Keeps each step it is given, so a test sees the number of updates as well as their length: {34}
// means one update of 34 ms, not two of 17.
struct CountingObject : CGrObject {
    void Update(int stepMs, float) override { updates.push_back(stepMs); }
    std::vector<int> updates;
};

class PassTest : public MainLoopTest {
protected:
    void SetUp() override
    {
        MainLoopTest::SetUp();
        g_CommandQueue.ClearAll();
        ASSERT_EQ(CreatePhysics(), 0);
        CreateScene(0, -9.8f, 0);
        ASSERT_NE(g_Scene, nullptr);
    }
    void TearDown() override
    {
        // The queue is global and outlives the test, so commands left by a failed assertion are
        // dropped before the physics goes.
        g_CommandQueue.ClearAll();
        ReleasePhysics();
    }
    static NxActor* Actor()
    {
        NxSphereShapeDesc shape;
        shape.radius = 0.5f;
        NxBodyDesc body;
        // The descriptor only points to the shape and body above, so they must live until
        // createActor returns. Having a body makes the actor a dynamic one.
        NxActorDesc desc;
        desc.shapes.pushBack(&shape);
        desc.body = &body;
        desc.density = 1;
        desc.globalPose.t = NxVec3(0, 1, 0);
        return g_Scene->createActor(desc);
    }
};

}  // namespace

TEST_F(PassTest, OnlyARunningGameSimulatesButQueuedCommandsAlwaysRun)
{
    struct Case {
        const char* name;
        int state;
        uint32_t flags;
        bool simulates;
        bool counts;  // play statistics
    };
    // Loading is the row where the two results part: GF_BUSY stops the simulation, but the pass
    // still counts towards the play statistics.
    const Case cases[] = {
        {"playing", GS_PLAYING, 0, true, true},
        {"paused", GS_PLAYING, GF_PAUSED, false, false},
        {"menus", GS_MENUS, 0, false, false},
        {"loading a level", GS_PLAYING, GF_BUSY, false, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        CountingObject object;
        object.AttachActor(Actor());
        // Puts one command in the queue for the pass to work off; the pending removal does not
        // cost the object its update in the playing row.
        object.Remove();
        ASSERT_EQ(g_CommandQueue.PendingCount(), 1);
        g_GameState = c.state;
        g_GameFlags = kStartGameFlags | GF_ACTIVE | c.flags;
        g_TotalFC = 0;
        RunPass(34);
        EXPECT_EQ(object.updates, c.simulates ? std::vector<int>{34} : std::vector<int>{});
        EXPECT_EQ(g_TotalFC, c.counts ? 1u : 0u);
        EXPECT_EQ(g_CommandQueue.PendingCount(), 0);  // the queue ran in every state
        // The object ends with this round but the actor is still there, so its userData must not
        // keep pointing to the object.
        object.m_Actor->userData = nullptr;
        g_GameFlags = kStartGameFlags | GF_ACTIVE;
    }
}

TEST_F(PassTest, DebrisAndTracksMoveOnlyWhileAGameRuns)
{
    znTrack* track = g_TrackManager.GetTrack(u"test/pass", true);
    track->points.emplace_back(D3DXVECTOR3(0, 0, 0), D3DXVECTOR3(0, 0, 0));
    track->points.emplace_back(D3DXVECTOR3(100, 0, 0), D3DXVECTOR3(0, 0, 0));
    track->flags.Set(ZN_TRACK_OPEN, true);
    track->Rebuild();
    znTrackTarget* target = track->CreateTarget(ZN_TARGET_ONCE);
    target->speed = 0.01f;
    target->AttachItem(D3DXVECTOR3(0, 0, 0), D3DXVECTOR3(1, 0, 0), D3DXVECTOR3(0, 1, 0), nullptr);
    g_TrackManager.SetRunning(true);
    g_TrackManager.SetEnabled(true);
    const struct {
        const char* name;
        int state;
        uint32_t flags;
        bool moves;
    } cases[] = {{"paused", GS_PLAYING, GF_PAUSED, false},
                 {"menus", GS_MENUS, 0, false},
                 {"playing", GS_PLAYING, 0, true}};
    // The playing row has to come last: it expects the absolute position 0.34, which is 34 ms at
    // speed 0.01 from x = 0, and so needs the item unmoved by the rows before.
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        g_DebrisManager.SpawnFragments({D3DXVECTOR3(0, 5, 0), D3DXVECTOR3(1, 6, 1)}, 1, 0.5f, 1000,
                                       nullptr, 10, 0);
        const int32_t life = g_DebrisManager.fragments.back().lifeLeft;
        const float x = target->items.front().pos.x;
        g_GameState = c.state;
        g_GameFlags = kStartGameFlags | GF_ACTIVE | c.flags;
        RunPass(34);
        EXPECT_EQ(g_DebrisManager.fragments.back().lifeLeft, c.moves ? life - 34 : life);
        EXPECT_NEAR(target->items.front().pos.x, c.moves ? 0.34f : x, 1e-4);
    }
    g_GameFlags = kStartGameFlags | GF_ACTIVE;
    // The track manager is global and TearDown leaves it alone, so the test's track is removed
    // here; track and target must not be used after this.
    g_TrackManager.SetEnabled(false);
    g_TrackManager.Clear();
}
