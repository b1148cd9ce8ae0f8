// Revolute joint: turns about the axis only, with optional limits, motor and spring.
#include <cmath>

#include "platform/physx/src/internal.h"

namespace zn::px {

namespace {

// Leaves only the turn about x free on a six-axis constraint and adds limits, motor and spring to
// that axis. Limits are fixed when build makes the constraint, so changing them or the flags
// rebuilds it; motor and spring go through configure, which works on the existing constraint. The
// factory only stores settings, so build must run before anything that calls six(). preStep
// switches a free-spin motor on and off according to getVelocity.
class RevoluteJoint : public JointImpl<NxRevoluteJoint> {
public:
    NxJointLimitPairDesc limits;
    NxMotorDesc motor;
    NxSpringDesc spring;
    NxReal projectionDistance = 1, projectionAngle = 0.0872f;
    NxJointProjectionMode projectionMode = NX_JPM_NONE;
    NxU32 flags = 0;

    NxRevoluteJoint* isRevoluteJoint() override { return this; }
    btGeneric6DofSpring2Constraint* six() const
    {
        // The cast holds because build makes the constraint with MakeSixDof and nothing else.
        return static_cast<btGeneric6DofSpring2Constraint*>(constraint.get());
    }

    void build() override
    {
        using M = AxisSetup;
        AxisSetup lin[3] = {{M::kLocked}, {M::kLocked}, {M::kLocked}};
        AxisSetup ang[3] = {{M::kFree}, {M::kLocked}, {M::kLocked}};
        if (flags & NX_RJF_LIMIT_ENABLED)
            ang[0] = {M::kLimited, limits.low.value, limits.high.value};
        constraint = MakeSixDof(*this, lin, ang);
        // A new constraint knows nothing of the stored motor and spring, so they are applied after
        // every build.
        configure();
    }

    // Axis 3 is the first angular axis, the turn about x, as the six axes count the linear ones
    // first.
    void configure()
    {
        btGeneric6DofSpring2Constraint* c = six();
        // A motor without force counts as off even when its flag is set.
        bool motorOn = (flags & NX_RJF_MOTOR_ENABLED) && motor.maxForce > 0;
        c->enableMotor(3, motorOn);
        if (motorOn) {
            // Target speeds are capped at 1e6 with the sign kept, so -5e7 becomes -1e6.
            c->setTargetVelocity(3, std::fabs(motor.velTarget) > 1e6f
                                        ? std::copysign(1e6f, motor.velTarget)
                                        : motor.velTarget);
            c->setMaxMotorForce(3, motor.maxForce);
        }
        bool springOn = (flags & NX_RJF_SPRING_ENABLED) != 0;
        c->enableSpring(3, springOn);
        if (springOn) {
            c->setStiffness(3, spring.spring);
            c->setDamping(3, spring.damper);
            c->setEquilibriumPoint(3, spring.targetValue);
        }
    }

    void preStep(btScalar) override
    {
        // A free-spinning motor only drives: it lets go once the joint turns as fast as wanted.
        if (!(flags & NX_RJF_MOTOR_ENABLED) || !motor.freeSpin || !(motor.maxForce > 0)) return;
        NxReal v = getVelocity();
        // The comparison follows the sign of the target: for -3, a speed of -4 turns the motor off
        // and -2 turns it on again.
        bool fastEnough = motor.velTarget >= 0 ? v >= motor.velTarget : v <= motor.velTarget;
        six()->enableMotor(3, !fastEnough);
    }

    NxReal getAngle() override
    {
        // The angle is cached in the constraint, so it is recomputed from the current body poses
        // first.
        six()->calculateTransforms();
        return static_cast<NxReal>(six()->getAngle(0));
    }
    // The rate of getAngle: the turn of actor 0 against actor 1 about the axis, the sense in
    // which the motor drives and the limits count. The free-spin test above relies on it.
    NxReal getVelocity() override
    {
        // Column 0 is the joint's x axis in world space.
        btVector3 axis = six()->getCalculatedTransformA().getBasis().getColumn(0);
        btVector3 w = body(0).getAngularVelocity() - body(1).getAngularVelocity();
        return static_cast<NxReal>(w.dot(axis));
    }
    void setLimits(const NxJointLimitPairDesc& l) override
    {
        limits = l;
        // Only build reads the limits, and only with the limit flag set.
        rebuild();
    }
    void getLimits(NxJointLimitPairDesc& l) override { l = limits; }
    void setMotor(const NxMotorDesc& m) override
    {
        motor = m;
        configure();
        // Sleeping bodies are not simulated and would not follow the new motor; a null actor is
        // the world.
        if (actors[0]) actors[0]->wakeUp(0.4f);
        if (actors[1]) actors[1]->wakeUp(0.4f);
    }
    void getMotor(NxMotorDesc& m) override { m = motor; }
    void setSpring(const NxSpringDesc& s) override
    {
        spring = s;
        configure();
    }
    void getSpring(NxSpringDesc& s) override { s = spring; }
    void setFlags(NxU32 f) override
    {
        flags = f;
        rebuild();
    }
    NxU32 getFlags() override { return flags; }
    void saveToDesc(NxRevoluteJointDesc& d) override
    {
        saveCommon(d);
        d.limit = limits;
        d.motor = motor;
        d.spring = spring;
        d.projectionDistance = projectionDistance;
        d.projectionAngle = projectionAngle;
        d.projectionMode = projectionMode;
        d.flags = flags;
    }
};

}  // namespace

JointCore* MakeRevoluteJoint(const NxJointDesc& desc)
{
    if (desc.type != NX_JOINT_REVOLUTE) return nullptr;
    auto& d = static_cast<const NxRevoluteJointDesc&>(desc);
    auto* j = new RevoluteJoint();
    j->self = j;
    j->limits = d.limit;
    j->motor = d.motor;
    j->spring = d.spring;
    j->projectionDistance = d.projectionDistance;
    j->projectionAngle = d.projectionAngle;
    j->projectionMode = d.projectionMode;
    j->flags = d.flags;
    return j;
}

}  // namespace zn::px
