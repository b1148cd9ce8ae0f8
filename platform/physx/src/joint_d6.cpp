// D6 joint: each of the six axes locked, limited or free as the descriptor says.
#include "platform/physx/src/internal.h"

namespace zn::px {

namespace {

// Turns a stored descriptor into six axis setups for MakeSixDof; Axis drops the limits of a locked
// axis, and every motion value other than locked or limited counts as free.
AxisSetup Axis(NxD6JointMotion m, btScalar low, btScalar high)
{
    switch (m) {
    case NX_D6JOINT_MOTION_LOCKED:
        return {AxisSetup::kLocked, 0, 0};
    case NX_D6JOINT_MOTION_LIMITED:
        return {AxisSetup::kLimited, low, high};
    default:
        return {AxisSetup::kFree, 0, 0};
    }
}

class D6Joint : public JointImpl<NxD6Joint> {
public:
    NxD6JointDesc desc;

    NxD6Joint* isD6Joint() override { return this; }
    void build() override
    {
        // One linear limit serves all three axes, symmetric about zero: a value of 0.5 lets each
        // limited axis move from -0.5 to 0.5.
        btScalar l = desc.linearLimit.value;
        const AxisSetup lin[3] = {Axis(desc.xMotion, -l, l), Axis(desc.yMotion, -l, l),
                                  Axis(desc.zMotion, -l, l)};
        const AxisSetup ang[3] = {
            Axis(desc.twistMotion, desc.twistLimit.low.value, desc.twistLimit.high.value),
            Axis(desc.swing1Motion, -desc.swing1Limit.value, desc.swing1Limit.value),
            Axis(desc.swing2Motion, -desc.swing2Limit.value, desc.swing2Limit.value)};
        constraint = MakeSixDof(*this, lin, ang);
    }
    void saveToDesc(NxD6JointDesc& d) override
    {
        // The whole copy must come first, since saveCommon then overwrites the shared fields with
        // the joint's current ones.
        d = desc;
        saveCommon(d);
    }
};

}  // namespace

JointCore* MakeD6Joint(const NxJointDesc& d)
{
    if (d.type != NX_JOINT_D6) return nullptr;
    auto* j = new D6Joint();
    j->self = j;
    // The cast relies on the type check above.
    j->desc = static_cast<const NxD6JointDesc&>(d);
    return j;
}

}  // namespace zn::px
