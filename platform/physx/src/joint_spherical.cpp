// Spherical joint: the anchors stay together, rotation is free unless twist or swing limits
// are on (then a cone-twist constraint about the axis).
#include <algorithm>
#include <cmath>

#include "platform/physx/src/internal.h"

namespace zn::px {

namespace {

class SphericalJoint : public JointImpl<NxSphericalJoint> {
public:
    NxSphericalJointDesc desc;

    NxSphericalJoint* isSphericalJoint() override { return this; }
    void build() override
    {
        NxU32 limited = desc.flags & (NX_SJF_TWIST_LIMIT_ENABLED | NX_SJF_SWING_LIMIT_ENABLED);
        if (!limited) {
            auto p = std::make_unique<btPoint2PointConstraint>(
                body(0), body(1), bodyFrame(0).getOrigin(), bodyFrame(1).getOrigin());
            // The point constraint's three rows converge more slowly than the six-axis joint's
            // (a 2 m pendulum stretched 5 % or more with the scene's ten passes).
            p->setOverrideNumSolverIterations(kPointJointSolverIterations);
            constraint = std::move(p);
            return;
        }
        auto c =
            std::make_unique<btConeTwistConstraint>(body(0), body(1), bodyFrame(0), bodyFrame(1));
        btScalar swing = (desc.flags & NX_SJF_SWING_LIMIT_ENABLED)
                             ? std::max<btScalar>(desc.swingLimit.value, 0.001f)
                             : SIMD_PI * 0.99f;
        // Bullet's twist limit is symmetric: the wider side of the pair is kept.
        btScalar twist = (desc.flags & NX_SJF_TWIST_LIMIT_ENABLED)
                             ? std::max<btScalar>(std::max(std::fabs(desc.twistLimit.low.value),
                                                           std::fabs(desc.twistLimit.high.value)),
                                                  0.001f)
                             : SIMD_PI;
        c->setLimit(swing, swing, twist);
        constraint = std::move(c);
    }
    void setFlags(NxU32 f) override
    {
        desc.flags = f;
        rebuild();
    }
    NxU32 getFlags() override { return desc.flags; }
    void saveToDesc(NxSphericalJointDesc& d) override
    {
        d = desc;
        saveCommon(d);
    }
};

}  // namespace

JointCore* MakeSphericalJoint(const NxJointDesc& d)
{
    if (d.type != NX_JOINT_SPHERICAL) return nullptr;
    auto* j = new SphericalJoint();
    j->self = j;
    j->desc = static_cast<const NxSphericalJointDesc&>(d);
    return j;
}

}  // namespace zn::px
