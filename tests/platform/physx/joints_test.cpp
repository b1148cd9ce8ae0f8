// Each joint kind holds its bodies as its kind says, under gravity, against the world or a
// second body.
#include <cmath>
#include <functional>
#include <limits>

#include "tests/platform/physx/physx_fixture.h"

namespace zn::test {
namespace {

struct JointCase {
    const char* name;
    std::function<NxJointDesc*()> make;
    // Checks the body after two seconds; anchor at the origin, body started at (1, 0, 0).
    std::function<void(NxActor*)> check;
};

NxRevoluteJointDesc g_revolute;
NxPrismaticJointDesc g_prismatic;
NxCylindricalJointDesc g_cylindrical;
NxSphericalJointDesc g_spherical;
NxPointOnLineJointDesc g_pointOnLine;
NxPointInPlaneJointDesc g_pointInPlane;
NxDistanceJointDesc g_distance;
NxFixedJointDesc g_fixed;
NxD6JointDesc g_d6;

class JointTest : public PhysxTest, public ::testing::WithParamInterface<JointCase> {};

TEST_P(JointTest, HoldsTheBodyAsItsKindSays)
{
    const JointCase& c = GetParam();
    NxActor* body = Sphere(NxVec3(1, 0, 0), 0.2f, true);
    ASSERT_NE(body, nullptr);
    NxJointDesc* desc = c.make();
    desc->setToDefault();
    desc->actor[0] = nullptr;  // the world
    desc->actor[1] = body;
    // Per-kind fields set after the reset.
    if (desc == &g_distance) {
        g_distance.maxDistance = 1.5f;
        g_distance.flags = NX_DJF_MAX_DISTANCE_ENABLED;
    }
    if (desc == &g_d6) {
        g_d6.xMotion = g_d6.yMotion = g_d6.zMotion = NX_D6JOINT_MOTION_LOCKED;
    }
    desc->setGlobalAnchor(NxVec3(0, 0, 0));
    desc->setGlobalAxis(c.name == std::string("point in plane") ? NxVec3(0, 1, 0)
                                                                : NxVec3(0, 0, 1));
    // These two constrain the body's own centre.
    if (desc == &g_pointInPlane || desc == &g_distance) desc->localAnchor[1] = NxVec3(0, 0, 0);
    if (c.name == std::string("prismatic") || c.name == std::string("cylindrical") ||
        c.name == std::string("point on line"))
        desc->setGlobalAxis(NxVec3(0, 1, 0));
    NxJoint* joint = scene->createJoint(*desc);
    ASSERT_NE(joint, nullptr) << c.name;
    EXPECT_EQ(joint->getType(), desc->getType());
    Step(120);
    c.check(body);
}

const float kTol = 0.05f;

INSTANTIATE_TEST_SUITE_P(
    Kinds, JointTest,
    ::testing::Values(
        JointCase{"revolute", [] { return &g_revolute; },
                  [](NxActor* b) {
                      NxVec3 p = b->getGlobalPosition();
                      EXPECT_NEAR(p.magnitude(), 1.0f, kTol);  // swings on its radius
                      EXPECT_NEAR(p.z, 0.0f, kTol);  // in the plane of the axis
                      EXPECT_LT(p.y, -0.2f);
                  }},
        JointCase{"prismatic", [] { return &g_prismatic; },
                  [](NxActor* b) {
                      NxVec3 p = b->getGlobalPosition();
                      EXPECT_NEAR(p.x, 1.0f, kTol);
                      EXPECT_NEAR(p.z, 0.0f, kTol);
                      EXPECT_LT(p.y, -5.0f);  // slides down the axis
                      EXPECT_NEAR(b->getGlobalOrientation()(0, 0), 1.0f, 1e-3f);
                  }},
        JointCase{"cylindrical", [] { return &g_cylindrical; },
                  [](NxActor* b) {
                      NxVec3 p = b->getGlobalPosition();
                      EXPECT_NEAR(p.x, 1.0f, kTol);
                      EXPECT_LT(p.y, -5.0f);
                  }},
        JointCase{"spherical", [] { return &g_spherical; },
                  [](NxActor* b) {
                      EXPECT_NEAR(b->getGlobalPosition().magnitude(), 1.0f, kTol);
                      EXPECT_LT(b->getGlobalPosition().y, -0.2f);
                  }},
        JointCase{"point on line", [] { return &g_pointOnLine; },
                  [](NxActor* b) {
                      NxVec3 p = b->getGlobalPosition();
                      EXPECT_NEAR(p.x, 1.0f, kTol);
                      EXPECT_NEAR(p.z, 0.0f, kTol);
                      EXPECT_LT(p.y, -5.0f);
                  }},
        JointCase{"point in plane", [] { return &g_pointInPlane; },
                  [](NxActor* b) { EXPECT_NEAR(b->getGlobalPosition().y, 0.0f, kTol); }},
        JointCase{"distance", [] { return &g_distance; },
                  [](NxActor* b) {
                      NxVec3 p = b->getGlobalPosition();
                      EXPECT_NEAR(p.magnitude(), 1.5f, kTol);  // falls until the rope is taut
                  }},
        JointCase{"fixed", [] { return &g_fixed; },
                  [](NxActor* b) {
                      EXPECT_NEAR(b->getGlobalPosition().distance(NxVec3(1, 0, 0)), 0.0f, kTol);
                  }},
        JointCase{"d6 locked", [] { return &g_d6; },
                  [](NxActor* b) { EXPECT_NEAR(b->getGlobalPosition().magnitude(), 1.0f, kTol); }}),
    [](const auto& info) {
        std::string s = info.param.name;
        for (char& ch : s) ch = std::isalnum(static_cast<unsigned char>(ch)) ? ch : '_';
        return s;
    });

TEST_F(PhysxTest, PulleyBalancesTwoBodiesOnItsRope)
{
    NxActor* heavy = Sphere(NxVec3(-1, 0, 0), 0.2f, true);
    NxActor* light = Sphere(NxVec3(1, 0, 0), 0.2f, true);
    light->setMass(heavy->getMass() * 0.25f);
    NxPulleyJointDesc d;
    d.actor[0] = heavy;
    d.actor[1] = light;
    d.localAnchor[0] = d.localAnchor[1] = NxVec3(0, 0, 0);
    d.pulley[0] = NxVec3(-1, 2, 0);
    d.pulley[1] = NxVec3(1, 2, 0);
    d.distance = 4;
    d.flags = NX_PJF_IS_RIGID;
    ASSERT_NE(scene->createJoint(d), nullptr);
    Step(60);
    NxReal rope = heavy->getGlobalPosition().distance(d.pulley[0]) +
                  light->getGlobalPosition().distance(d.pulley[1]);
    EXPECT_NEAR(rope, 4.0f, 0.05f);
    EXPECT_LT(heavy->getGlobalPosition().y, -0.5f);  // the heavy side goes down
    EXPECT_GT(light->getGlobalPosition().y, 0.5f);  // and lifts the light one
}

TEST_F(PhysxTest, RevoluteMotorTurnsTheWheel)
{
    scene->setGravity(NxVec3(0, 0, 0));
    NxActor* wheel = Box(NxVec3(0, 0, 0), NxVec3(1, 0.1f, 0.1f), true);
    NxRevoluteJointDesc d;
    d.actor[1] = wheel;
    d.setGlobalAnchor(NxVec3(0, 0, 0));
    d.setGlobalAxis(NxVec3(0, 0, 1));
    d.flags = NX_RJF_MOTOR_ENABLED;
    d.motor = NxMotorDesc(2.0f, 100.0f, 0);
    NxJoint* j = scene->createJoint(d);
    ASSERT_NE(j, nullptr);
    Step(60);
    EXPECT_NEAR(std::fabs(wheel->getAngularVelocity().z), 2.0f, 0.1f);
    EXPECT_NEAR(wheel->getGlobalPosition().magnitude(), 0.0f, 0.01f);
}

// getVelocity once had the opposite sign to the motor's drive, so a free-spinning motor took a
// wheel already faster than its target for a slow one and braked it.
TEST_F(PhysxTest, RevoluteAngleAndVelocityFollowTheMotorAndFreeSpinNeverBrakes)
{
    scene->setGravity(NxVec3(0, 0, 0));
    struct Case {
        const char* what;
        bool freeSpin;
        NxReal startSpeed, speedAfter;
    } cases[] = {
        {"from rest", true, 0, 2},
        {"free spin keeps a faster wheel", true, 6, 6},
        {"a plain motor brakes it", false, 6, 2},
    };
    float x = 0;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        NxActor* wheel = Box(NxVec3(x, 0, 0), NxVec3(1, 0.1f, 0.1f), true);
        wheel->setAngularDamping(0);
        NxRevoluteJointDesc d;
        d.actor[1] = wheel;
        d.setGlobalAnchor(NxVec3(x, 0, 0));
        d.setGlobalAxis(NxVec3(0, 0, 1));
        d.flags = NX_RJF_MOTOR_ENABLED;
        d.motor = NxMotorDesc(2.0f, 100.0f, c.freeSpin);
        NxRevoluteJoint* j = scene->createJoint(d)->isRevoluteJoint();
        ASSERT_NE(j, nullptr);
        // The motor turns actor 0 against actor 1: the wheel, as actor 1, turns the other way.
        wheel->setAngularVelocity(NxVec3(0, 0, -c.startSpeed));
        Step(30);
        EXPECT_NEAR(j->getVelocity(), c.speedAfter, 0.1f);
        EXPECT_NEAR(-wheel->getAngularVelocity().z, c.speedAfter, 0.1f);
        // The angle (within one turn either way) grows the way the wheel is driven.
        const NxReal before = j->getAngle();
        Step(1);
        EXPECT_NEAR(std::remainder(j->getAngle() - before, 2 * 3.14159265f), c.speedAfter * 0.017f,
                    0.01f);
        x += 5;
    }
}

// A 2 m pendulum dropped from the horizontal: at the bottom of its swing the spherical joint once
// let it stretch to 2.11 m while the revolute joint held it within 1.5 %.
TEST_F(PhysxTest, PendulumJointsHoldTheirLengthThroughTheSwing)
{
    for (NxJointType type : {NX_JOINT_SPHERICAL, NX_JOINT_REVOLUTE}) {
        SCOPED_TRACE(type == NX_JOINT_SPHERICAL ? "spherical" : "revolute");
        const NxVec3 pivot(type == NX_JOINT_SPHERICAL ? 0.f : 10.f, 0, 0);
        NxActor* bob = Sphere(pivot + NxVec3(2, 0, 0), 0.2f, true);
        NxSphericalJointDesc spherical;
        NxRevoluteJointDesc revolute;
        NxJointDesc& d = type == NX_JOINT_SPHERICAL ? static_cast<NxJointDesc&>(spherical)
                                                    : static_cast<NxJointDesc&>(revolute);
        d.actor[1] = bob;
        d.setGlobalAnchor(pivot);
        d.setGlobalAxis(NxVec3(0, 0, 1));
        ASSERT_NE(scene->createJoint(d), nullptr);
        float worst = 0;
        for (int i = 0; i < 90; ++i) {
            Step(1);
            worst = std::max(worst, std::fabs(bob->getGlobalPosition().distance(pivot) - 2.f));
        }
        EXPECT_LT(worst / 2.f, 0.02f);
    }
}

TEST_F(PhysxTest, BreakableJointBreaksAndStaysListed)
{
    NxActor* body = Sphere(NxVec3(0, -1, 0), 0.2f, true);
    NxFixedJointDesc d;
    d.actor[1] = body;
    d.setGlobalAnchor(NxVec3(0, 0, 0));
    NxJoint* j = scene->createJoint(d);
    ASSERT_NE(j, nullptr);
    j->setBreakable(body->getMass() * 2.0f, body->getMass() * 2.0f);  // below its weight
    Step(30);
    EXPECT_EQ(j->getState(), NX_JS_BROKEN);
    EXPECT_LT(body->getGlobalPosition().y, -1.5f);
    scene->resetJointIterator();
    EXPECT_EQ(scene->getNextJoint(), j);
}

TEST_F(PhysxTest, JointedBodiesDoNotCollideUnlessAsked)
{
    scene->setGravity(NxVec3(0, 0, 0));
    for (NxU32 flags : {0u, static_cast<NxU32>(NX_JF_COLLISION_ENABLED)}) {
        sdk->setActorGroupPairFlags(0, 0, NX_NOTIFY_ON_START_TOUCH);
        reports.contacts.clear();
        NxActor* a = Box(NxVec3(0, 0, 0), NxVec3(0.5f, 0.5f, 0.5f), true);
        NxActor* b = Box(NxVec3(0.9f, 0, 10), NxVec3(0.5f, 0.5f, 0.5f), true);
        b->setGlobalPosition(NxVec3(0.9f, 0, 0));  // overlapping a
        NxSphericalJointDesc d;
        d.actor[0] = a;
        d.actor[1] = b;
        d.jointFlags |= flags;
        d.setGlobalAnchor(NxVec3(0.45f, 0, 0));
        ASSERT_NE(scene->createJoint(d), nullptr);
        Step(3);
        EXPECT_EQ(reports.count(NX_NOTIFY_ON_START_TOUCH), flags ? 1 : 0) << flags;
        scene->releaseActor(*a);
        scene->releaseActor(*b);
        EXPECT_EQ(scene->getNbJoints(), 0u);  // joints go with their actors
    }
}

// Joint records of level files are taken as read: a number that is not finite must refuse the
// joint (the reader skips it) instead of turning the bodies' poses into NaN.
TEST_F(PhysxTest, CreateJointRefusesNonFiniteNumbers)
{
    static const float nan = std::numeric_limits<float>::quiet_NaN();
    static const float inf = std::numeric_limits<float>::infinity();
    static NxRevoluteJointDesc revolute;
    static NxSphericalJointDesc spherical;
    static NxD6JointDesc d6;
    static NxDistanceJointDesc distance;
    static NxPulleyJointDesc pulley;
    struct Case {
        const char* name;
        NxJointDesc* desc;
        void (*edit)();
    };
    const Case cases[] = {
        {"revolute limit", &revolute, [] { revolute.limit.low.value = nan; }},
        {"revolute spring", &revolute, [] { revolute.spring.targetValue = inf; }},
        {"revolute motor", &revolute, [] { revolute.motor.velTarget = nan; }},
        {"revolute projection", &revolute, [] { revolute.projectionAngle = nan; }},
        {"spherical swing limit", &spherical, [] { spherical.swingLimit.value = nan; }},
        {"spherical swing axis", &spherical, [] { spherical.swingAxis.x = nan; }},
        {"spherical joint spring", &spherical, [] { spherical.jointSpring.spring = inf; }},
        {"d6 linear limit", &d6, [] { d6.linearLimit.value = nan; }},
        {"d6 twist limit", &d6, [] { d6.twistLimit.high.hardness = nan; }},
        {"distance spring", &distance, [] { distance.spring.damper = nan; }},
        {"pulley motor", &pulley, [] { pulley.motor.maxForce = nan; }},
    };
    NxActor* body = Sphere(NxVec3(1, 0, 0), 0.2f, true);
    for (const Case& c : cases) {
        c.desc->setToDefault();
        c.desc->actor[1] = body;
        c.desc->setGlobalAnchor(NxVec3(0, 0, 0));
        if (c.desc == &pulley) pulley.distance = 2;
        ASSERT_NE(scene->createJoint(*c.desc), nullptr) << c.name << ": the base case is valid";
        c.edit();
        EXPECT_EQ(scene->createJoint(*c.desc), nullptr) << c.name;
    }
    // The SDK's own default motor speed, the largest float, is fine.
    revolute.setToDefault();
    revolute.actor[1] = body;
    revolute.flags = NX_RJF_MOTOR_ENABLED;
    revolute.motor.maxForce = 1;
    EXPECT_NE(scene->createJoint(revolute), nullptr);
}

// Anchors belong to the actor, not to its centre of mass: moving the centre later (a new
// material, a standing object) must not move what the joint or the effector holds.
TEST_F(PhysxTest, AnchorsStayOnTheActorWhenItsCentreOfMassMoves)
{
    NxActor* hung = Box(NxVec3(0, 5, 0), NxVec3(0.5f, 0.5f, 0.5f), true);
    NxFixedJointDesc d;
    d.actor[1] = hung;
    d.setGlobalAnchor(NxVec3(0, 5, 0));
    ASSERT_NE(scene->createJoint(d), nullptr);
    NxActor* a = Sphere(NxVec3(10, 0, 0), 0.2f, true);
    NxActor* b = Sphere(NxVec3(13, 0, 0), 0.2f, true);
    NxSpringAndDamperEffector* e =
        scene->createSpringAndDamperEffector(NxSpringAndDamperEffectorDesc());
    ASSERT_NE(e, nullptr);
    e->setBodies(a, a->getGlobalPosition(), b, b->getGlobalPosition());
    e->setLinearSpring(2.5f, 3.0f, 3.5f, 5.0f, 5.0f);  // relaxed at the start
    a->raiseBodyFlag(NX_BF_DISABLE_GRAVITY);
    b->raiseBodyFlag(NX_BF_DISABLE_GRAVITY);
    Step(10);
    hung->setCMassOffsetLocalPosition(NxVec3(0, 2, 0));
    a->setCMassOffsetLocalPosition(NxVec3(1, 0, 0));
    Step(60);
    EXPECT_NEAR(hung->getGlobalPosition().y, 5.0f, 0.05f);
    EXPECT_NEAR(hung->getCMassGlobalPosition().y, 7.0f, 0.05f);
    EXPECT_NEAR(a->getGlobalPosition().x, 10.0f, 0.01f);
    EXPECT_NEAR(b->getGlobalPosition().x, 13.0f, 0.01f);
    // The same after the mass is worked out again from the shapes.
    hung->updateMassFromShapes(2.0f, 0);
    Step(60);
    EXPECT_NEAR(hung->getGlobalPosition().y, 5.0f, 0.05f);
}

TEST_F(PhysxTest, SpringAndDamperEffectorPullsTowardsTheRelaxedDistance)
{
    scene->setGravity(NxVec3(0, 0, 0));
    NxActor* a = Sphere(NxVec3(0, 0, 0), 0.2f, true);
    NxActor* b = Sphere(NxVec3(3, 0, 0), 0.2f, true);
    NxSpringAndDamperEffector* e =
        scene->createSpringAndDamperEffector(NxSpringAndDamperEffectorDesc());
    ASSERT_NE(e, nullptr);
    e->setBodies(a, a->getCMassGlobalPosition(), b, b->getCMassGlobalPosition());
    e->setLinearSpring(0.1f, 1.0f, 2.0f, 1.0f, 4.0f);
    e->setLinearDamper(-0.5f, 0.5f, 0.25f, 0.25f);
    // Values from a damaged scene file are ignored, not let loose on the bodies.
    const float nan = std::numeric_limits<float>::quiet_NaN();
    e->setLinearSpring(0.1f, nan, 2.0f, 1.0f, 4.0f);
    e->setLinearDamper(-0.5f, 0.5f, nan, 0.25f);
    e->setBodies(a, NxVec3(nan, 0, 0), b, b->getCMassGlobalPosition());
    Step(240);
    ASSERT_TRUE(a->getGlobalPosition().isFinite());
    NxReal d = a->getGlobalPosition().distance(b->getGlobalPosition());
    EXPECT_LT(d, 2.0f);
    EXPECT_GT(d, 0.5f);
    // Equal and opposite: the centre stays.
    EXPECT_NEAR((a->getGlobalPosition() + b->getGlobalPosition()).x * 0.5f, 1.5f, 0.05f);
}

}  // namespace
}  // namespace zn::test

namespace zn::test {
namespace {

TEST_F(PhysxTest, RevoluteLimitsStopTheSwing)
{
    NxActor* arm = Sphere(NxVec3(1, 0, 0), 0.2f, true);
    NxRevoluteJointDesc d;
    d.actor[1] = arm;
    d.setGlobalAnchor(NxVec3(0, 0, 0));
    d.setGlobalAxis(NxVec3(0, 0, 1));
    d.flags = NX_RJF_LIMIT_ENABLED;
    d.limit.low.value = -0.3f;
    d.limit.high.value = 0.3f;
    NxJoint* j = scene->createJoint(d);
    ASSERT_NE(j, nullptr);
    Step(120);
    // Without the limit it would hang straight down; with it the arm stops 0.3 rad below.
    NxVec3 p = arm->getGlobalPosition();
    EXPECT_NEAR(std::atan2(-p.y, p.x), 0.3f, 0.05f);
    EXPECT_NEAR(std::fabs(j->isRevoluteJoint()->getAngle()), 0.3f, 0.05f);
}

}  // namespace
}  // namespace zn::test
