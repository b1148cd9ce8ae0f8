// Stepping, reports, body flags and kinematic moves on real scenes.
#include <cmath>

#include "tests/platform/physx/physx_fixture.h"

namespace zn::test {
namespace {

// A ball dropped on a box, then lifted away once it rests.
struct TouchCase {
    const char* name;
    NxU32 pairFlags;
    bool collide;
    bool switchOffWhileTouching;
    // Expected number of reports that carry each event, over the whole test.
    int starts, ends;
};

class TouchTest : public PhysxTest, public ::testing::WithParamInterface<TouchCase> {};

TEST_P(TouchTest, StartAndEndOfTouchFollowTheGroupTables)
{
    const TouchCase& c = GetParam();
    // The ball is in group 1 and the box in group 2, so this one table entry decides what is
    // reported.
    sdk->setActorGroupPairFlags(1, 2, c.pairFlags);
    sdk->setGroupCollisionFlag(1, 2, c.collide);
    NxActor* box = Box(NxVec3(0, 0, 0), NxVec3(2, 0.5f, 2), false, 2);
    NxActor* ball = Sphere(NxVec3(0, 2, 0), 0.5f, true, 1);
    ASSERT_TRUE(box && ball);
    // About 1.5 s; the ball has 1 m to fall, which takes about 0.45 s, and the rest of the time
    // lets it settle.
    Step(90);  // lands and settles
    if (c.switchOffWhileTouching) sdk->setGroupCollisionFlag(1, 2, false);
    if (c.collide && !c.switchOffWhileTouching) {
        // Box top at 0.5 plus radius 0.5 gives a resting centre of 1.0.
        EXPECT_NEAR(ball->getGlobalPosition().y, 1.0f, 0.05f);
    }
    // Placed far above with no speed and no gravity, the ball cannot come back and add a second
    // start of touch.
    ball->setGlobalPosition(NxVec3(0, 10, 0));
    ball->setLinearVelocity(NxVec3(0, 0, 0));
    ball->raiseBodyFlag(NX_BF_DISABLE_GRAVITY);
    Step(5);
    EXPECT_EQ(reports.count(NX_NOTIFY_ON_START_TOUCH), c.starts) << c.name;
    EXPECT_EQ(reports.count(NX_NOTIFY_ON_END_TOUCH), c.ends) << c.name;
    for (auto& r : reports.contacts) {
        EXPECT_EQ(r.a, box);  // made first, reported first
        EXPECT_EQ(r.b, ball);
    }
}

// Of the pair flags, 2 asks for the start of touch and 4 for the end, so 6 asks for both. In the
// last case the start was already reported when the groups were switched off, and the parting that
// follows gives no end.
INSTANTIATE_TEST_SUITE_P(
    Cases, TouchTest,
    ::testing::Values(TouchCase{"start and end", 6, true, false, 1, 1},
                      TouchCase{"start only", 2, true, false, 1, 0},
                      TouchCase{"end only", 4, true, false, 0, 1},
                      TouchCase{"no flags", 0, true, false, 0, 0},
                      TouchCase{"groups do not collide", 6, false, false, 0, 0},
                      TouchCase{"switched off while touching", 6, true, true, 1, 0}),
    [](const auto& info) {
        // Test names may hold only letters, digits and underscores, so "start only" becomes
        // "start_only". The cast matters because isalnum is undefined for negative char values.
        std::string s = info.param.name;
        for (char& ch : s) ch = std::isalnum(static_cast<unsigned char>(ch)) ? ch : '_';
        return s;
    });

TEST_F(PhysxTest, GroupSwitchedOffWhileRestingLetsTheBallFallThrough)
{
    // The box is in group 7 and the ball starts in group 1, a pair that collides by default, so
    // the ball first comes to rest.
    Box(NxVec3(0, 0, 0), NxVec3(2, 0.5f, 2), false, 7);
    NxActor* ball = Sphere(NxVec3(0, 2, 0), 0.5f, true, 1);
    Step(90);
    ASSERT_NEAR(ball->getGlobalPosition().y, 1.0f, 0.05f);
    // A dying object goes to the out-of-play group and must drop at once.
    ball->getShapes()[0]->setGroup(5);
    sdk->setGroupCollisionFlag(5, 0, false);
    // This is the entry that counts here, as the box is in group 7. The contact already exists, so
    // the change has to reach a resting ball and not just new pairs.
    sdk->setGroupCollisionFlag(5, 7, false);
    // 0.51 s of free fall covers about 1.27 m, which takes the ball from 1.0 to about -0.27. A
    // drop that started late would fail the check below.
    Step(30);
    EXPECT_LT(ball->getGlobalPosition().y, 0.0f);
}

TEST_F(PhysxTest, ReportsArriveInsideFetchResultsWithTheSceneLocked)
{
    sdk->setActorGroupPairFlags(0, 0, NX_NOTIFY_ON_START_TOUCH);
    Box(NxVec3(0, 0, 0), NxVec3(2, 0.5f, 2), false);
    // Centre at 1.0 puts the ball exactly on the box top, so the touch starts in the first
    // sub-steps.
    Sphere(NxVec3(0, 1.0f, 0), 0.5f, true);
    // Two simulates without a fetch show that events are held back until fetchResults and are not
    // delivered from inside simulate.
    scene->simulate(0.017f);
    scene->simulate(0.017f);
    EXPECT_TRUE(reports.contacts.empty());
    scene->fetchResults(NX_RIGID_BODY_FINISHED, false);
    EXPECT_EQ(reports.count(NX_NOTIFY_ON_START_TOUCH), 1);  // one a pair, however many steps
    // The scene is locked during the callback and open again after fetchResults, so a report
    // handler must put off changes to the scene.
    EXPECT_FALSE(reports.writableInside);
    EXPECT_TRUE(scene->isWritable());
}

TEST_F(PhysxTest, TriggerReportsEnterStayAndLeaveOnce)
{
    NxBoxShapeDesc zone;
    zone.dimensions = NxVec3(1, 1, 1);
    // Added with |= so that the default shape flags stay set.
    zone.shapeFlags |= NX_TRIGGER_ENABLE;
    NxActor* trigger = Make(NxVec3(0, 0, 0), &zone, false, 0, 0);
    NxActor* ball = Sphere(NxVec3(0, 3, 0), 0.25f, true);
    ASSERT_TRUE(trigger && ball);
    // The zone spans y from -1 to 1 and the ball has radius 0.25, so it enters near 1.25 and
    // leaves near -1.25. Two seconds of falling take it far below.
    Step(120);
    EXPECT_LT(ball->getGlobalPosition().y, -2.0f);  // no response from a trigger
    EXPECT_EQ(reports.triggerCount(NX_TRIGGER_ON_ENTER), 1);
    EXPECT_EQ(reports.triggerCount(NX_TRIGGER_ON_LEAVE), 1);
    EXPECT_GE(reports.triggerCount(NX_TRIGGER_ON_STAY), 1);
    ASSERT_FALSE(reports.triggers.empty());
    // Guards the roles in the report: the trigger shape comes first and the visitor second, and
    // the enter event of this pair is the first record.
    EXPECT_EQ(reports.triggers.front().trigger, trigger->getShapes()[0]);
    EXPECT_EQ(reports.triggers.front().other, ball->getShapes()[0]);
}

TEST_F(PhysxTest, TriggerSwitchedOnAtRunTimeAndGroupsFilterIt)
{
    NxActor* ball = Sphere(NxVec3(0, 0, 0), 0.5f, true, 8);
    ball->raiseBodyFlag(NX_BF_DISABLE_GRAVITY);
    // Kinematic bodies are created as dynamic ones with a flag, so they have a body but hold their
    // place against gravity and the ball.
    NxActor* brick = Box(NxVec3(3, 0, 0), NxVec3(0.5f, 0.5f, 0.5f), true, 2, NX_BF_KINEMATIC);
    NxActor* wall = Box(NxVec3(-3, 0, 0), NxVec3(0.5f, 0.5f, 0.5f), true, 3, NX_BF_KINEMATIC);
    // The collision table also filters triggers: with 8 and 3 switched off, the wall gives no
    // enter event.
    sdk->setGroupCollisionFlag(8, 3, false);
    ball->getShapes()[0]->setFlag(NX_TRIGGER_ENABLE, true);
    ball->setLinearVelocity(NxVec3(10, 0, 0));
    // 10 m/s for 0.51 s carries the ball about 5.1 m, right through the brick, which spans 2.5 to
    // 3.5.
    Step(30);
    // Back to the middle for a pass the other way, through the wall at -3. This pass must add no
    // enter event.
    ball->setGlobalPosition(NxVec3(0, 0, 0));
    ball->setLinearVelocity(NxVec3(-10, 0, 0));
    Step(30);
    // An assertion and not an expectation, because the next line reads the front of the list.
    ASSERT_EQ(reports.triggerCount(NX_TRIGGER_ON_ENTER), 1);
    EXPECT_EQ(&reports.triggers.front().other->getActor(), brick);
    (void)wall;
    // Solid again: the ball stops at the brick instead of passing.
    ball->getShapes()[0]->setFlag(NX_TRIGGER_ENABLE, false);
    ball->setGlobalPosition(NxVec3(0, 0, 0));
    ball->setLinearVelocity(NxVec3(5, 0, 0));
    // Unhindered, the ball would reach about 5.1. The brick's face at 2.5 less the radius stops
    // its centre near 2.0.
    Step(60);
    EXPECT_LT(ball->getGlobalPosition().x, 2.5f);
}

TEST_F(PhysxTest, KinematicBatPushesTheBall)
{
    Box(NxVec3(0, -0.5f, 0), NxVec3(10, 0.5f, 10), false);
    NxCapsuleShapeDesc capsule;
    capsule.radius = 0.3f;
    capsule.height = 2;
    // A capsule stands along its local y axis; a quarter turn about z lays it along x. Its tip is
    // then 1.3 from the centre, half the height plus the radius, so it starts at -0.7, clear of
    // the ball's edge at -0.3.
    capsule.localPose.M.rotZ(1.5707963f);
    NxActor* bat = Make(NxVec3(-2, 0.3f, 0), &capsule, true, 6, NX_BF_KINEMATIC);
    NxActor* ball = Sphere(NxVec3(0, 0.3f, 0), 0.3f, true, 1);
    ASSERT_TRUE(bat && ball);
    Step(10);
    for (int i = 1; i <= 40; ++i) {
        // A move gives the kinematic body a velocity that contacts can pass on, unlike
        // setGlobalPosition, which only places it. Each target is worked out from the start, so
        // rounding does not build up: step 40 gives -2 + 4 = 2.
        bat->moveGlobalPosition(NxVec3(-2 + i * 0.1f, 0.3f, 0));
        Step();
    }
    EXPECT_NEAR(bat->getGlobalPosition().x, 2.0f, 1e-4f);
    EXPECT_GT(ball->getGlobalPosition().x, 1.0f);
    EXPECT_TRUE(bat->readBodyFlag(NX_BF_KINEMATIC));
}

TEST_F(PhysxTest, FrozenBodyStaysAndStillCollides)
{
    // Dynamic but frozen, so it acts as a floor with its top at 0.5 and the ball rests at 1.0.
    NxActor* frozen = Box(NxVec3(0, 0, 0), NxVec3(1, 0.5f, 1), true, 0, NX_BF_FROZEN);
    NxActor* ball = Sphere(NxVec3(0, 2, 0), 0.5f, true);
    Step(90);
    EXPECT_NEAR(frozen->getGlobalPosition().y, 0.0f, 1e-5f);
    EXPECT_NEAR(ball->getGlobalPosition().y, 1.0f, 0.05f);
    // The body must start falling without any other call. In 0.51 s it drops about 1.27 m, well
    // past the limit below.
    frozen->clearBodyFlag(NX_BF_FROZEN);
    Step(30);
    EXPECT_LT(frozen->getGlobalPosition().y, -0.5f);
}

// Each row gives one flag set and says whether a spinning box then falls and whether it turns.
TEST_F(PhysxTest, BodyFlagsTable)
{
    struct Case {
        NxU32 flags;
        bool fallsY;
        bool turns;
    } cases[] = {{0, true, true},
                 {NX_BF_DISABLE_GRAVITY, false, true},
                 {NX_BF_FROZEN_POS_Y, false, true},
                 {NX_BF_FROZEN_ROT, true, false},
                 {NX_BF_FROZEN, false, false},
                 {NX_BF_KINEMATIC, false, false}};
    std::vector<NxActor*> actors;
    for (size_t i = 0; i < std::size(cases); ++i) {
        // 5 m between boxes 1 m wide keeps the rows from touching each other.
        actors.push_back(Box(NxVec3(i * 5.0f, 0, 0), NxVec3(0.5f, 0.5f, 0.5f), true, 0));
        // Raises one bit at a time, since a mask such as NX_BF_FROZEN is made of several flags.
        for (NxU32 bit = 1; bit <= 128; bit <<= 1)
            if (cases[i].flags & bit) actors.back()->raiseBodyFlag(static_cast<NxBodyFlag>(bit));
        // Set after the flags, so a frozen or kinematic body has to withstand a spin given to it
        // later.
        actors.back()->setAngularVelocity(NxVec3(0, 3, 0));
    }
    Step(30);
    for (size_t i = 0; i < std::size(cases); ++i) {
        EXPECT_EQ(actors[i]->getGlobalPosition().y < -0.1f, cases[i].fallsY) << i;
        // 3 rad/s for 0.51 s is about 1.5 rad about y, which brings the (0, 0) entry down from 1
        // to near 0. The threshold ignores rounding in bodies that should not turn.
        bool turned = !actors[i]->getGlobalOrientation().isIdentity() &&
                      std::fabs(actors[i]->getGlobalOrientation()(0, 0) - 1) > 1e-3f;
        EXPECT_EQ(turned, cases[i].turns) << i;
    }
}

TEST_F(PhysxTest, ClearingKinematicMakesTheBodyDynamicWithItsMass)
{
    NxActor* a = Box(NxVec3(0, 0, 0), NxVec3(0.5f, 0.5f, 0.5f), true);
    NxReal mass = a->getMass();
    EXPECT_NEAR(mass, 1.0f, 1e-4f);  // density 1 x volume 1
    a->raiseBodyFlag(NX_BF_KINEMATIC);
    Step(10);
    EXPECT_NEAR(a->getGlobalPosition().y, 0.0f, 1e-6f);
    a->clearBodyFlag(NX_BF_KINEMATIC);
    // The mass worked out at creation must outlive the kinematic phase, or the body would come
    // back with a wrong one.
    EXPECT_NEAR(a->getMass(), mass, 1e-6f);
    // 0.17 s of free fall is about 0.14 m, just enough for the limit below.
    Step(10);
    EXPECT_LT(a->getGlobalPosition().y, -0.1f);
}

// The game turns gravity during play: bodies asleep at that moment follow it too once awake,
// bodies with gravity switched off still float.
TEST_F(PhysxTest, GravityChangeReachesSleepingBodies)
{
    Box(NxVec3(0, 0, 0), NxVec3(5, 0.5f, 5), false);
    NxActor* resting = Box(NxVec3(0, 1, 0), NxVec3(0.5f, 0.5f, 0.5f), true);
    NxActor* floating = Sphere(NxVec3(3, 3, 0), 0.2f, true);
    floating->raiseBodyFlag(NX_BF_DISABLE_GRAVITY);
    // About 5 s, long enough for the box to fall asleep on the floor. The next assertion checks
    // that it did, as the test would otherwise prove nothing about sleeping bodies.
    Step(300);
    ASSERT_TRUE(resting->isSleeping());
    scene->setGravity(NxVec3(0, 9.8f, 0));
    // The new gravity alone is not relied on to wake the box. Once awake it rises about 1.27 m in
    // 0.51 s, from 1.0 to about 2.27.
    resting->wakeUp(0.4f);
    Step(30);
    EXPECT_GT(resting->getGlobalPosition().y, 1.5f);
    EXPECT_NEAR(floating->getGlobalPosition().y, 3.0f, 1e-4f);
}

TEST_F(PhysxTest, FlagsOnAStaticActorAreHarmless)
{
    NxActor* wall = Box(NxVec3(0, 0, 0), NxVec3(1, 1, 1), false);
    // A static actor has no body, so the flag, velocity and force calls must pass without effect:
    // the flag reads false and the mass reads 0.
    wall->raiseBodyFlag(NX_BF_KINEMATIC);
    wall->raiseBodyFlag(NX_BF_FROZEN);
    wall->setLinearVelocity(NxVec3(5, 0, 0));
    wall->addForce(NxVec3(100, 0, 0));
    EXPECT_FALSE(wall->readBodyFlag(NX_BF_KINEMATIC));
    EXPECT_EQ(wall->getMass(), 0.0f);
    Step(5);
    // Exact comparison holds because nothing may have moved the actor, not even by rounding.
    EXPECT_EQ(wall->getGlobalPosition(), NxVec3(0, 0, 0));
}

TEST_F(PhysxTest, ForceModesChangeVelocityAsTheyShould)
{
    scene->setGravity(NxVec3(0, 0, 0));
    NxActor* a = Sphere(NxVec3(0, 0, 0), 0.5f, true);
    NxReal m = a->getMass();
    // Smooth impulse: all of it within the next simulate, whatever its sub-steps.
    a->addForce(NxVec3(m * 3, 0, 0), NX_SMOOTH_IMPULSE);
    // Two sub-steps. The impulse 3m divided by the mass m gives 3 m/s in total; applied again in
    // each sub-step it would give 6.
    scene->simulate(2.0f / 60.0f);
    scene->fetchResults(NX_RIGID_BODY_FINISHED, false);
    EXPECT_NEAR(a->getLinearVelocity().x, 3.0f, 1e-3f);
    // Force: acts over the whole simulate.
    a->setLinearVelocity(NxVec3(0, 0, 0));
    a->addForce(NxVec3(m * 6, 0, 0), NX_FORCE);
    // Acceleration 6 over 3/60 s gives 0.3 m/s. A force that acted in the first sub-step only
    // would give 0.1.
    scene->simulate(3.0f / 60.0f);
    scene->fetchResults(NX_RIGID_BODY_FINISHED, false);
    EXPECT_NEAR(a->getLinearVelocity().x, 0.3f, 1e-3f);
}

TEST_F(PhysxTest, SimulateKeepsTheRemainderAndCapsSubSteps)
{
    scene->setGravity(NxVec3(0, -10, 0));
    NxActor* a = Sphere(NxVec3(0, 0, 0), 0.5f, true);
    // 10 ms is less than 1/60 s, so the time is only stored and the velocity stays exactly zero.
    scene->simulate(0.010f);  // no sub-step yet
    EXPECT_EQ(a->getLinearVelocity().y, 0.0f);
    // The stored 10 ms plus these 10 ms make 20 ms: one sub-step runs and about 3.3 ms are carried
    // over.
    scene->simulate(0.010f);  // one sub-step of 1/60 s
    EXPECT_NEAR(a->getLinearVelocity().y, -10.0f / 60.0f, 1e-4f);
    // One second would need 60 sub-steps, but eight run. With the earlier one that makes nine, so
    // the speed is 9 x 10/60 = 90/60.
    scene->simulate(1.0f);  // at most eight
    EXPECT_NEAR(a->getLinearVelocity().y, -90.0f / 60.0f, 1e-3f);
}

TEST_F(PhysxTest, SphereRadiusChangeMovesTheBounds)
{
    NxActor* a = Sphere(NxVec3(1, 2, 3), 0.5f, false);
    NxSphereShape* s = a->getShapes()[0]->isSphere();
    ASSERT_NE(s, nullptr);
    // No step follows, so the bounds must be up to date right after the call.
    s->setRadius(2);
    NxBounds3 b;
    s->getWorldBounds(b);
    // Centre x 1 less radius 2 is -1, and centre y 2 plus 2 is 4. The tolerance leaves room for a
    // small margin around the shape.
    EXPECT_NEAR(b.min.x, -1.0f, 0.05f);
    EXPECT_NEAR(b.max.y, 4.0f, 0.05f);
    EXPECT_EQ(s->getRadius(), 2.0f);
}

}  // namespace
}  // namespace zn::test

namespace zn::test {
namespace {

TEST_F(PhysxTest, ReleasedActorIsNeverReportedAgain)
{
    sdk->setActorGroupPairFlags(0, 0, NX_NOTIFY_ON_START_TOUCH | NX_NOTIFY_ON_END_TOUCH);
    NxActor* floor = Box(NxVec3(0, 0, 0), NxVec3(2, 0.5f, 2), false);
    NxActor* ball = Sphere(NxVec3(0, 1.0f, 0), 0.5f, true);
    // 1.2 m apart with radius 0.5 each, the balls do not touch one another. The two starts of
    // touch expected below are each ball with the floor.
    NxActor* other = Sphere(NxVec3(1.2f, 1.0f, 0), 0.5f, true);
    Step(10);
    ASSERT_EQ(reports.count(NX_NOTIFY_ON_START_TOUCH), 2);
    // Drops the records of the first touches, so that the final loop sees only what came after the
    // releases.
    reports.contacts.clear();
    // Released while touching: no end of touch for it, now or later.
    scene->releaseActor(*ball);
    Step(5);
    // Released between simulate and fetchResults: its collected events are dropped.
    other->setGlobalPosition(NxVec3(1.2f, 5, 0));
    // This simulate sees the ball lifted off the floor and so collects an end of touch. The
    // release must then remove it before fetchResults delivers.
    scene->simulate(0.017f);
    scene->releaseActor(*other);
    scene->fetchResults(NX_RIGID_BODY_FINISHED, false);
    for (auto& c : reports.contacts) {
        // The pointers are only compared, as both actors are gone. Looking at the second place is
        // enough because the floor was made first.
        EXPECT_NE(c.b, ball);
        EXPECT_NE(c.b, other);
    }
    EXPECT_EQ(scene->getNbActors(), 1u);
    EXPECT_EQ(scene->getActors()[0], floor);
}

// Each row puts a trigger beside another shape and counts enter events. Overlap alone is not
// enough: two static shapes give none, and neither do two triggers.
TEST_F(PhysxTest, TriggersByActorKind)
{
    enum Kind { kStatic, kDynamic, kKinematic };
    struct Case {
        Kind trigger, other;
        bool otherIsTrigger;
        int enters;
    } cases[] = {
        {kStatic, kDynamic, false, 1},  // a teleport entrance and a ball
        {kDynamic, kKinematic, false, 1},  // a bullet and the board
        {kKinematic, kDynamic, false, 1},  // a carried object and a ball
        {kStatic, kStatic, false, 0},     {kDynamic, kDynamic, true, 0},  // trigger against trigger
    };
    for (const Case& c : cases) {
        // Also drops what the release of the previous pair may have left behind.
        reports.triggers.clear();
        auto make = [&](Kind k, const NxVec3& pos, bool trigger) {
            NxSphereShapeDesc s;
            s.radius = 0.5f;
            if (trigger) s.shapeFlags |= NX_TRIGGER_ENABLE;
            NxActor* a = Make(pos, &s, k != kStatic, 0, k == kKinematic ? NX_BF_KINEMATIC : 0);
            // Without gravity the pair stays where it was put, so the overlap lasts through all
            // steps.
            if (a && k == kDynamic) a->raiseBodyFlag(NX_BF_DISABLE_GRAVITY);
            return a;
        };
        NxActor* t = make(c.trigger, NxVec3(0, 0, 0), true);
        // 0.6 between centres is less than the two radii together, 1.0, so the spheres overlap
        // from the start.
        NxActor* o = make(c.other, NxVec3(0.6f, 0, 0), c.otherIsTrigger);
        ASSERT_TRUE(t && o);
        Step(3);
        EXPECT_EQ(reports.triggerCount(NX_TRIGGER_ON_ENTER), c.enters) << c.trigger << c.other;
        // Both actors must go before the next case, which uses the same places and would otherwise
        // meet them.
        scene->releaseActor(*t);
        scene->releaseActor(*o);
    }
}

}  // namespace
}  // namespace zn::test

namespace zn::test {
namespace {

TEST_F(PhysxTest, DisabledResponseStillReportsButPushesNothing)
{
    scene->setGravity(NxVec3(0, 0, 0));
    // Asks for reports between the group of the blast, 4, and that of the brick, 2.
    sdk->setActorGroupPairFlags(4, 2, NX_NOTIFY_ON_START_TOUCH);
    NxActor* brick = Box(NxVec3(0, 0, 0), NxVec3(0.5f, 0.5f, 0.5f), true, 2);
    // The blast reaches in to 0.4 while the brick's face is at 0.5, so they overlap by 0.1. A
    // normal response would push them apart.
    NxActor* blast = Sphere(NxVec3(0.9f, 0, 0), 0.5f, true, 4);
    blast->raiseActorFlag(NX_AF_DISABLE_RESPONSE);
    Step(10);
    EXPECT_EQ(reports.count(NX_NOTIFY_ON_START_TOUCH), 1);
    EXPECT_NEAR(brick->getGlobalPosition().x, 0.0f, 1e-5f);
    EXPECT_NEAR(blast->getGlobalPosition().x, 0.9f, 1e-5f);
    // The stream carries the points of the touch, between the two.
    ASSERT_FALSE(reports.contacts.empty());
    EXPECT_GT(reports.contacts[0].points, 0);
    // The points should lie in the overlap from 0.4 to 0.5, so their mean is near its middle,
    // 0.45.
    EXPECT_NEAR(reports.contacts[0].mean.x, 0.45f, 0.06f);
}

}  // namespace
}  // namespace zn::test
