// Every command kind acting on a real scene, through the queue as the game posts it.
#include "tests/game/objects/play_fixture.h"

#include <cmath>

#include "game/objects/ball.h"
#include "game/objects/brick.h"
#include "game/objects/command_kinds.h"
#include "engine/effects/debris.h"

namespace {

using CommandKindsTest = PlayTest;

// getGravity writes through its argument, so this wrapper hands the value back and lets a test
// compare the scene's gravity inside one expression.
NxVec3 Gravity()
{
    NxVec3 g;
    g_Scene->getGravity(g);
    return g;
}

}  // namespace

// An impulse changes velocity by impulse / mass. The command multiplies the posted vector by the
// mass first, so a posted 3 on z comes out as a velocity of 3 whatever the brick weighs.
TEST_F(CommandKindsTest, ForcesAreMassTimesTheVectorAtTheCentreOrAtThePoint)
{
    // With no gravity the one step below adds nothing of its own, so what is measured comes from
    // the two impulses.
    g_Scene->setGravity(NxVec3(0, 0, 0));
    CGrObject* centre = Make("brick", NxVec3(-5, 5, 0));
    CGrObject* point = Make("brick", NxVec3(5, 5, 0));
    ASSERT_TRUE(centre && point);
    ASSERT_GT(centre->m_Actor->getMass(), 1.0f);  // so mass x vector shows
    g_CommandQueue.PostKind1(centre->m_Actor, NxVec3(0, 0, 3), NX_IMPULSE, CF_NONE);
    // The point lies 0.5 above the brick's position, which gives the push along z a lever arm. The
    // brick must turn as well, yet gain the same linear 3 as the one pushed at its centre.
    g_CommandQueue.PostKind1Ex(point->m_Actor, NxVec3(0, 0, 3), NxVec3(5, 5.5f, 0), NX_IMPULSE,
                               CF_NONE);
    Pass();
    Steps(1);
    EXPECT_NEAR(centre->m_Actor->getLinearVelocity().z, 3.0f, 1e-3f);
    EXPECT_NEAR(centre->m_Actor->getAngularVelocity().magnitude(), 0.0f, 1e-4f);
    EXPECT_NEAR(point->m_Actor->getLinearVelocity().z, 3.0f, 1e-3f);
    EXPECT_GT(point->m_Actor->getAngularVelocity().magnitude(), 0.1f);
}

// Removal posts an exclusive command that locks the actor. While that lock stands, a second
// removal and a plain velocity command are both refused at posting, so a single command is left to
// run.
TEST_F(CommandKindsTest, RemovalReleasesTheActorWithItsObjectOnce)
{
    CGrObject* brick = Make("brick", NxVec3(0, 1, 0));
    ASSERT_TRUE(brick);
    // Kept aside now, because the object goes with its actor in the pass and can no longer be
    // asked for it afterwards.
    NxActor* actor = brick->m_Actor;
    const int bricks = g_ObjectRegistry.brickCount;
    brick->Remove();
    brick->Remove();  // exclusive: the second is dropped
    g_CommandQueue.PostKind5(actor, NxVec3(1, 0, 0), CF_NONE);  // locked out
    EXPECT_EQ(g_CommandQueue.PendingCount(), 1);
    Pass();
    EXPECT_FALSE(Alive(actor));
    EXPECT_EQ(g_ObjectRegistry.brickCount, bricks - 1);
    // The lock has to end with its command; one left behind would go on refusing posts for a
    // target that no longer exists.
    EXPECT_FALSE(g_CommandQueue.HasLocks());
}

TEST_F(CommandKindsTest, VelocitiesPosesAndAJointReleasedOnlyWhileItIsThere)
{
    CGrObject* a = Make("brick", NxVec3(0, 5, 0));
    CGrObject* b = Make("brick", NxVec3(3, 5, 0));
    CGrObject* k = Make("brick", NxVec3(0, 5, 8));
    ASSERT_TRUE(a && b && k);
    // The pose given to this kinematic body is checked after a simulation step, unlike the
    // velocities of the two dynamic bricks, which are checked straight after the pass.
    k->m_Actor->raiseBodyFlag(NX_BF_KINEMATIC);
    const float anchor[3] = {1.5f, 5, 0}, axis[3] = {0, 1, 0};
    NxJoint* joint = CreateJoint(NX_JOINT_SPHERICAL, a->m_Actor, b->m_Actor, anchor, axis, 0, 0, 0,
                                 0, 0, nullptr);
    ASSERT_TRUE(joint);
    g_CommandQueue.PostKind5(a->m_Actor, NxVec3(1, 2, 3), CF_NONE);
    g_CommandQueue.PostKind6(b->m_Actor, NxVec3(0, 4, 0), CF_NONE);
    NxMat34 pose;
    pose.M.rotY(0.5f);
    pose.t = NxVec3(2, 6, 9);
    g_CommandQueue.PostKind15(k->m_Actor, pose, CF_NONE);
    g_CommandQueue.PostKind8(joint, CF_NONE);
    g_CommandQueue.PostKind8(joint, CF_NONE);  // gone by the time it runs: nothing
    g_CommandQueue.PostKind5(nullptr, NxVec3(1, 1, 1), CF_NONE);  // no target: done, no effect
    Pass();
    // Read before any step, while the simulation has not yet altered the values, so an exact
    // comparison is possible.
    EXPECT_EQ(a->m_Actor->getLinearVelocity(), NxVec3(1, 2, 3));
    EXPECT_EQ(b->m_Actor->getAngularVelocity(), NxVec3(0, 4, 0));
    EXPECT_EQ(g_Scene->getNbJoints(), 0u);
    Steps(1);
    EXPECT_NEAR(k->m_Actor->getGlobalPosition().distance(NxVec3(2, 6, 9)), 0.0f, 1e-4f);
    // The second joint release and the command without a target must count as finished. If either
    // stayed in the queue waiting for something to act on, this would not be 0.
    EXPECT_EQ(g_CommandQueue.PendingCount(), 0);
}

// Both commands stay queued and act again on each pass until their time is up: 500 ms for the
// jitter, 100 ms for the quake. At 17 ms a pass the quake is over after six passes (102 ms), the
// jitter after thirty (510 ms).
TEST_F(CommandKindsTest, JitterAndQuakeRunEveryPassWhileTheirDelayRuns)
{
    CGrObject* tree = Make("tree", NxVec3(0, 0, 0), nullptr, NxVec3(1, 1, 1), false);
    CGrObject* board = Make("brick", NxVec3(0, 0, 20), nullptr, NxVec3(10, 0.5f, 5));
    ASSERT_TRUE(tree && board);
    board->m_Actor->raiseBodyFlag(NX_BF_KINEMATIC);

    g_CommandQueue.PostKind13(tree->m_Actor, 500, CF_NONE);
    g_CommandQueue.PostKind25(board->m_Actor, 100, CF_NONE);
    int moves = 0;
    NxVec3 last = tree->m_Actor->getGlobalPosition();
    for (int pass = 0; pass < 10; ++pass) {
        Pass(17);
        Steps(1);
        const NxVec3 now = tree->m_Actor->getGlobalPosition();
        moves += now != last;
        // Each jitter is a whole step of 0.02 on x and z, never on y.
        EXPECT_FLOAT_EQ(now.y, 0.0f);
        // The extra 0.0001 leaves room for float rounding; a move of two steps, 0.04, would still
        // fail.
        EXPECT_LE(std::fabs(now.x - last.x), 0.0201f);
        last = now;
        if (pass == 2) {
            // The board was made at z 20, but the quake sets its position outright instead of
            // adding to it. It therefore stands over the origin here, and stays at the origin when
            // the quake ends.
            EXPECT_EQ(board->m_Actor->getGlobalPosition(), NxVec3(0, 0.25f, 0));
        }
    }
    // If a third of the draws leave the tree in place, ten passes move it six or seven times on
    // average. Asking for more than three leaves room for an unlucky run.
    EXPECT_GT(moves, 3);  // three of nine draws keep a spot
    // The quake ended after 100 ms with the board back at the origin; the jitter goes on.
    EXPECT_EQ(board->m_Actor->getGlobalPosition(), NxVec3(0, 0, 0));
    // Ten passes make 170 ms, so the command still pending is the jitter.
    EXPECT_EQ(g_CommandQueue.PendingCount(), 1);
    // Thirty more passes bring the total to 680 ms, well past the jitter's 500.
    for (int pass = 0; pass < 30; ++pass) Pass(17);
    EXPECT_EQ(g_CommandQueue.PendingCount(), 0);
}

// Kind 17 guards the z speed and kind 33 the x speed. A component that is too small is raised with
// its sign kept, then the whole vector is scaled to length 20. For example (3, 0, 0.5) becomes (3,
// 0, 5), of length 5.83, and is scaled by 3.43 to about (10.3, 0, 17.1). A ball that is fast
// enough on the axis is not scaled at all, even when its whole speed is below 20.
TEST_F(CommandKindsTest, KeepSpeedGivesAFlatBallItsLeastSpeedAlongTheAxisThenItsWholeSpeed)
{
    const struct {
        int kind;
        NxVec3 before;
        NxVec3 after;
    } cases[] = {
        {17, {3, 0, 0.5f}, NxVec3(3, 0, 5) * (20.0f / std::sqrt(34.0f))},
        {17, {3, 0, -0.5f}, NxVec3(3, 0, -5) * (20.0f / std::sqrt(34.0f))},
        {17, {3, 0, 0}, NxVec3(3, 0, -5) * (20.0f / std::sqrt(34.0f))},  // exactly 0 goes to -5
        {17, {3, 0, 7}, {3, 0, 7}},  // fast enough: left alone
        {33, {1, 0, 4}, NxVec3(2, 0, 4) * (20.0f / std::sqrt(20.0f))},
        {33, {-2, 0, 4}, {-2, 0, 4}},
    };
    g_Scene->setGravity(NxVec3(0, 0, 0));
    for (const auto& c : cases) {
        SCOPED_TRACE(c.kind);
        // A brick serves as the ball, since the command works on the actor's velocity. The bricks
        // of all cases share one spot, which does no harm as the scene is not stepped between
        // them.
        CGrObject* ball = Make("brick", NxVec3(0, 5, 0));
        ball->m_Actor->setLinearVelocity(c.before);
        if (c.kind == 17)
            g_CommandQueue.PostKind17(ball->m_Actor, NxVec3(20, 20, 20), CF_NONE);
        else
            g_CommandQueue.PostKind33(ball->m_Actor, NxVec3(20, 20, 20), CF_NONE);
        Pass();
        const NxVec3 v = ball->m_Actor->getLinearVelocity();
        EXPECT_NEAR(v.distance(c.after), 0.0f, 1e-4f) << v.x << " " << v.y << " " << v.z;
    }
}

// The rows fit a third of mass / density, held between 3 and 20, then raised to one more than the
// shapes if it is not above them. So 30 / 1 gives 10, 300 / 1 would give 100 and stops at 20, 3 /
// 1 would give 1 and becomes 3, and 10 against twelve shapes becomes 13.
TEST_F(CommandKindsTest, ShatterCountsFragmentsByMassAndDensityAndRemovesTheObject)
{
    const struct {
        float mass, density;
        bool material;
        int shapes;
        int count;
    } cases[] = {
        {30, 1, true, 1, 10},  {300, 1, true, 1, 20},
        {3, 1, true, 1, 3},    {9, 1, true, 4, 5},  // a count of 3 is not above the four shapes
        {30, 0, true, 1, 20},  // the quotient is infinite
        {0, 0, true, 1, 3},  // no number at all
        {30, -1, true, 1, 3},  {1e30f, 1e-30f, true, 1, 20},  // far past what an int holds
        {30, 1, false, 1, 10}, {30, 1, false, 12, 13},
    };
    // Converting an infinite, NaN or far too large float to int is undefined in C++, so the limits
    // must be applied while the value is still a float. The rows with zero or extreme densities
    // depend on that order.
    for (const auto& c : cases)
        EXPECT_EQ(ShatterFragmentCount(c.mass, c.density, c.material, c.shapes), c.count)
            << c.mass << " / " << c.density << ", " << c.shapes << " shapes";

    // A material of density 0: twenty fragments, where the quotient would be no number.
    CGrObject* glass = Make("brick", NxVec3(0, 1, 0), "airy");
    ASSERT_TRUE(glass);
    NxActor* actor = glass->m_Actor;
    // The debris list is global, so the test measures how much it grows rather than its size.
    const size_t before = g_DebrisManager.fragments.size();
    glass->ShatterOnce();
    glass->ShatterOnce();
    EXPECT_EQ(g_CommandQueue.PendingCount(), 1);
    Pass();  // the shatter, which posts the removal
    EXPECT_EQ(g_DebrisManager.fragments.size(), before + 20);
    // A command posted during a pass waits for the next one, so between the two passes the
    // fragments and the whole brick exist together.
    EXPECT_TRUE(Alive(actor));
    Pass();
    EXPECT_FALSE(Alive(actor));
    // The fragments belong to the global manager and outlive the brick they came from, so they are
    // released here by hand.
    g_DebrisManager.ReleaseAll();
}

TEST_F(CommandKindsTest, ABlastPushesTheBricksAroundItAway)
{
    // Without gravity, sideways speed can come from the blast alone, and the brick out of reach
    // can be compared with an exact zero.
    g_Scene->setGravity(NxVec3(0, 0, 0));
    CGrObject* left = Make("brick", NxVec3(-2, 1, 0), "plain");
    CGrObject* right = Make("brick", NxVec3(2, 1, 0), "plain");
    CGrObject* far = Make("brick", NxVec3(30, 1, 0), "plain");
    ASSERT_TRUE(left && right && far);
    g_CommandQueue.PostKind26(NxVec3(0, 1, 0), 10, 5, CF_NONE);
    for (int i = 0; i < 30; ++i) {
        Pass();
        StepPhysics(0.017f);
        // StepPhysics takes seconds and Update takes milliseconds; both move on by the same 17 ms.
        g_DebrisManager.Update(17);
    }
    EXPECT_LT(left->m_Actor->getLinearVelocity().x, -0.1f);
    EXPECT_GT(right->m_Actor->getLinearVelocity().x, 0.1f);
    EXPECT_EQ(far->m_Actor->getLinearVelocity(), NxVec3(0, 0, 0));
    g_DebrisManager.ReleaseAll();
}

TEST_F(CommandKindsTest, DelayedSpawnWaitsThenThrowsItsObjectsUpWithoutTheirMaterial)
{
    Write("Data/Objects/Prizes/bonus.xml", R"(<Object type="brick" name="bonus">
  <Shapes><box dimensions="1 1 1"/></Shapes><material name="plain"/>
</Object>)");
    g_CommandQueue.PostKind20(NxVec3(4, 6, 2), "Data/Objects/Prizes/bonus.xml", 100, CF_NONE);
    g_CommandQueue.PostKind20(NxVec3(0, 0, 0), "Data/Objects/Prizes/missing.xml", 0, CF_NONE);
    // This count is also the index of the next actor: the scene appends new ones, so the spawned
    // object is found at this position further down.
    const NxU32 before = g_Scene->getNbActors();
    Pass(34);
    EXPECT_EQ(g_Scene->getNbActors(), before);
    EXPECT_EQ(g_CommandQueue.PendingCount(), 1);  // the missing file was done at once
    // With the first pass these make 136 ms, past the delay of 100. The first pass alone, at 34
    // ms, had to leave the spawn waiting.
    Pass(34);
    Pass(34);
    Pass(34);
    ASSERT_EQ(g_Scene->getNbActors(), before + 1);
    NxActor* spawned = g_Scene->getActors()[before];
    EXPECT_EQ(spawned->getGlobalPosition(), NxVec3(4, 6, 2));
    // The scene has not been stepped since the spawn, so this is still the exact velocity the
    // command gave.
    const NxVec3 v = spawned->getLinearVelocity();
    EXPECT_EQ(v.x, 0.0f);
    EXPECT_EQ(v.z, 0.0f);
    EXPECT_GE(v.y, 0.0f);
    EXPECT_LT(v.y, 5.0f);  // above y 1: up to 49 tenths
    CGrObject* object = ObjectOf(spawned);
    ASSERT_TRUE(object);
    EXPECT_TRUE(object->m_Material);  // kept, but it draws with the model's own
    EXPECT_FALSE(object->m_Flags & OF_HAS_MATERIAL);
    EXPECT_EQ(g_CommandQueue.PendingCount(), 0);
}

// After one pass the ball is at the exit made last. It takes x and z from that exit but keeps its
// own y of 0.65, although the exits lie at y 0.
TEST_F(CommandKindsTest, TeleportMovesTheBallToEachExitInTurnKeepingItsHeight)
{
    CGrObject* ball = Make("brick", NxVec3(0, 0.65f, 0));
    CGrObject* first = Make("teleportdest", NxVec3(10, 0, 5), nullptr, NxVec3(1, 1, 1), false);
    CGrObject* last = Make("teleportdest", NxVec3(-8, 0, 12), nullptr, NxVec3(1, 1, 1), false);
    ASSERT_TRUE(ball && first && last);
    g_CommandQueue.PostKind21(ball->m_Actor, CF_NONE);
    Pass();
    EXPECT_EQ(ball->m_Actor->getGlobalPosition(), NxVec3(-8, 0.65f, 12));
}

TEST_F(CommandKindsTest, OverlapKillsBricksAndMetalOnlyWithTheSwitch)
{
    CGrObject* nearBrick = Make("brick", NxVec3(2, 0.5f, 0), "plain");
    CGrObject* farBrick = Make("brick", NxVec3(30, 0.5f, 0), "plain");
    CGrObject* metal = Make("metall", NxVec3(-2, 0.5f, 0), "plain");
    ASSERT_TRUE(nearBrick && farBrick && metal);
    NxActor* nearActor = nearBrick->m_Actor;
    NxActor* farActor = farBrick->m_Actor;
    const int score = ScoreGetScore();
    // The near brick and the metal are both 2 away, inside the radius of 5, and the far brick is
    // 30 away. The 0 is the switch that spares metal, so the near brick alone may die.
    g_CommandQueue.PostKind22(NxVec3(0, 0.5f, 0), 5, 10, 0, CF_NONE);
    Pass();  // the deaths, each posting its removal
    Pass();
    EXPECT_FALSE(Alive(nearActor));
    EXPECT_TRUE(Alive(farActor));
    // A rise of exactly 10 shows that a single death was scored.
    EXPECT_EQ(ScoreGetScore(), score + 10);
    EXPECT_NE(metal->m_Actor->getGroup(), CG_OUT_OF_PLAY);
}

// The copies leave at 120 degrees to either side of the first ball. From (20, 0, 0) that gives
// about (-10, 0, -17.3) and (-10, 0, 17.3), so the three balls spread evenly at the same speed.
TEST_F(CommandKindsTest, SplitMakesTwoBallsAt120DegreesCarryingTheModesOfTheFirst)
{
    NxActor* actor = Spawn("Data/Objects/Balls/ball.xml", NxVec3(0, 0.65f, 0));
    CBall* ball = BallOf(actor);
    ASSERT_TRUE(ball);
    ball->SetPowerful(true, 4000);
    ball->AddSpeed(5);
    actor->setLinearVelocity(NxVec3(20, 0, 0));
    g_CommandQueue.PostSplitBall(actor, NxVec3(0, 0, 0), CF_NONE);
    Pass();
    ASSERT_EQ(g_ObjectRegistry.liveBallCount, 3);
    // Filled in scene order, which is the order the copies were made in; the expected velocities
    // below rely on it, the one towards -z coming first.
    std::vector<CBall*> copies;
    for (NxU32 i = 0; i < g_Scene->getNbActors(); ++i)
        if (CBall* b = BallOf(g_Scene->getActors()[i]); b && b != ball) copies.push_back(b);
    ASSERT_EQ(copies.size(), 2u);
    const NxVec3 expected[2] = {NxVec3(20 * std::cos(2.0943952f), 0, -20 * std::sin(2.0943952f)),
                                NxVec3(20 * std::cos(2.0943952f), 0, 20 * std::sin(2.0943952f))};
    for (int i = 0; i < 2; ++i) {
        SCOPED_TRACE(i);
        EXPECT_NEAR(copies[i]->m_Actor->getLinearVelocity().distance(expected[i]), 0, 1e-3f);
        EXPECT_EQ(copies[i]->m_Flags, ball->m_Flags);
        EXPECT_EQ(copies[i]->m_Speed, 20.0f);
        // The copies take over the end time itself, so their powerful mode runs out with the first
        // ball's instead of starting a fresh 4000 ms.
        EXPECT_EQ(copies[i]->m_PowerfulEnd, ball->m_PowerfulEnd);
        // The copied powerful mode is real on the new actor: its second shape passes through.
        EXPECT_TRUE(copies[i]->m_Actor->getShapes()[1]->getFlag(NX_TRIGGER_ENABLE));
    }
}

// The jitter would run for 5000 ms and holds the brick's actor. If it outlived the clearing of the
// level, it would go on to move an actor that has been released.
TEST_F(CommandKindsTest, VideoModeChangeClearsTheLevelAndEveryPendingCommand)
{
    CGrObject* brick = Make("brick", NxVec3(0, 1, 0));
    ASSERT_TRUE(brick);
    g_CommandQueue.PostChangeVideoMode(0, 0, CF_NONE);
    // Posted after: runs first (rows are worked last first), then is dropped with the level.
    g_CommandQueue.PostKind13(brick->m_Actor, 5000, CF_NONE);
    g_CommandQueue.PostKind20(NxVec3(0, 0, 0), "Data/Objects/Balls/ball.xml", 1000, CF_NONE);
    Pass();
    EXPECT_EQ(g_Scene->getNbActors(), 0u);
    EXPECT_EQ(g_ObjectRegistry.brickCount, 0);
    EXPECT_FALSE(IsBusy());
    // Longer than the spawn's delay of 1000 ms, so a spawn that had survived the clearing would
    // show up now.
    Pass(1100);
    EXPECT_EQ(g_Scene->getNbActors(), 0u);  // the delayed spawn was dropped too
    EXPECT_EQ(g_CommandQueue.PendingCount(), 0);
}

// A gust pulls along x, up to 6, and leaves y and z alone. The level's gravity has an unusual y
// and a z of its own, so giving back a fixed default instead would be noticed.
TEST_F(CommandKindsTest, WindBlowsEachWayInTurnAndGivesBackTheLevelsOwnGravity)
{
    const NxVec3 level(0.0f, -5.0f, 1.0f);
    g_Scene->setGravity(level);
    g_CommandQueue.PostKind27(CF_NONE);
    float strongest = 0, side = 0;
    int passes = 0;
    // The limit of 400 passes, 6.8 s, makes a wind that never ends fail the test instead of
    // hanging it.
    while (g_CommandQueue.PendingCount() > 0 && passes < 400) {
        Pass(17);
        ++passes;
        // The pass that ends the wind has already put the level's gravity back, so the checks for
        // a blowing wind no longer apply.
        if (g_CommandQueue.PendingCount() == 0) break;
        const NxVec3 g = Gravity();
        EXPECT_EQ(g.y, level.y);
        EXPECT_EQ(g.z, level.z);
        // The direction is learned from the first sideways pull, not assumed, because it
        // alternates from one wind to the next.
        if (side == 0) side = g.x > 0 ? 1.0f : -1.0f;
        EXPECT_GE(g.x * side, 0.0f);  // one way all the gust long
        strongest = std::max(strongest, std::fabs(g.x));
    }
    EXPECT_NEAR(strongest, 6.0f, 0.01f);
    EXPECT_NEAR(passes, 185, 1);  // pi seconds in steps of 17 ms
    EXPECT_EQ(Gravity(), level);

    // The next wind blows the other way; one starting during it keeps the same gravity to give
    // back, so the level's own comes back when both are over.
    g_CommandQueue.PostKind27(CF_NONE);
    // Sixty passes make about 1 s of a gust of pi seconds, so the second wind is in full flow when
    // the third is posted.
    for (int i = 0; i < 60; ++i) Pass(17);
    EXPECT_LT(Gravity().x * side, 0.0f);
    g_CommandQueue.PostKind27(CF_NONE);
    for (int i = 0; i < 400 && g_CommandQueue.PendingCount() > 0; ++i) Pass(17);
    EXPECT_EQ(Gravity(), level);
}

TEST_F(CommandKindsTest, MeteorsThunderboltsSpawnsAndBallModes)
{
    // Plain actors, no objects: the thunderbolts must find the bricks alone.
    Write("Data/Objects/Interactive/meteor.xml", R"(<Object type="none" name="meteor">
  <Shapes disableGravity="1"><sphere radius="0.8"/></Shapes>
</Object>)");
    Write("Data/Objects/Interactive/thunderbolt.xml", R"(<Object type="none" name="bolt">
  <Shapes disableGravity="1"><sphere radius="0.2"/></Shapes>
</Object>)");
    Write("Data/Objects/Bats/wall.xml", R"(<Object type="brick" name="wall">
  <Shapes disableGravity="1"><box dimensions="40 2 1"/></Shapes>
</Object>)");
    for (int i = 0; i < 5; ++i) Make("brick", NxVec3(float(i * 3), 0.5f, 10), "plain");

    g_CommandQueue.PostKind28(CF_NONE);
    Pass();
    // Four meteors high above the board, coming in along (-10, -30, 10).
    std::vector<NxVec3> meteors;
    for (NxU32 i = 0; i < g_Scene->getNbActors(); ++i) {
        NxVec3 p = g_Scene->getActors()[i]->getGlobalPosition();
        // The nearest meteor starts at least 40 x 30 / 33.17 = 36.2 high and the bricks lie at
        // 0.5, so a limit of 30 picks out the meteors.
        if (p.y > 30) meteors.push_back(p);
    }
    ASSERT_EQ(meteors.size(), 4u);
    // The factor 30 / sqrt(1100), about 0.905, turns a distance along the flight line into height.
    // Meteor 0 starts between 36.2 and 63.3 high and meteor 1 between 72.4 and 99.5: the ranges do
    // not overlap, so they come in one after another.
    for (size_t i = 0; i < 4; ++i) {
        EXPECT_GE(meteors[i].y, (40 + 40 * float(i)) * 30 / std::sqrt(1100.0f) - 1e-3f);
        EXPECT_LT(meteors[i].y, (70 + 40 * float(i)) * 30 / std::sqrt(1100.0f));
    }

    // Three thunderbolts, each over another brick, 30, 50 and 70 above it.
    const NxU32 before = g_Scene->getNbActors();
    g_CommandQueue.PostKind29(CF_NONE);
    Pass();
    ASSERT_EQ(g_Scene->getNbActors(), before + 3);
    for (int i = 0; i < 3; ++i) {
        const NxVec3 p = g_Scene->getActors()[before + i]->getGlobalPosition();
        EXPECT_NEAR(p.y, 30 + 20 * i + 0.5f, 1e-4f);
        // The bricks stand at x 0, 3, 6, 9 and 12 and are taken from the last one back, so the
        // bolts come at 12, 9 and 6.
        EXPECT_NEAR(p.x, float((4 - i) * 3), 1e-4f);
    }

    NxMat34 pose;
    pose.M.rotY(1.0f);
    pose.t = NxVec3(0, 1, -22);
    g_CommandQueue.PostKind30("Data/Objects/Bats/wall.xml", pose, CF_NONE);
    Pass();
    NxActor* wall = g_Scene->getActors()[g_Scene->getNbActors() - 1];
    EXPECT_EQ(wall->getGlobalPosition(), pose.t);
    // For a turn about y, the first row holds both the cosine and the sine of the angle, so
    // comparing this row is enough.
    EXPECT_NEAR(wall->getGlobalOrientation().getRow(0).distance(pose.M.getRow(0)), 0, 1e-5f);

    NxActor* ballActor = Spawn("Data/Objects/Balls/ball.xml", NxVec3(0, 0.65f, 0));
    // No actor is named: the mode reaches a ball that is in play when the command runs. The posted
    // 5000 comes out as an end 10000 past the ball's clock.
    g_CommandQueue.PostKind31(BM_DRUNKEN, 5000, CF_NONE);
    Pass();
    CBall* ball = BallOf(ballActor);
    ASSERT_TRUE(ball);
    EXPECT_TRUE(ball->m_Flags & BF_DRUNKEN);
    EXPECT_EQ(ball->m_DrunkenEnd, ball->m_AnimClock + 10000);
}
