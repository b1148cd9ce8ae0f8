// Fixed joint: holds the two frames together.
#include "platform/physx/src/internal.h"

namespace zn::px {

namespace {

// Welds two bodies by locking all six axes of the shared constraint, so the relative pose is set
// by the two joint frames alone, and the factory answers a descriptor of another type with
// nullptr.
class FixedJoint : public JointImpl<NxFixedJoint> {
public:
    NxFixedJoint* isFixedJoint() override { return this; }
    void build() override
    {
        using M = AxisSetup;
        const AxisSetup lin[3] = {{M::kLocked}, {M::kLocked}, {M::kLocked}};
        const AxisSetup ang[3] = {{M::kLocked}, {M::kLocked}, {M::kLocked}};
        constraint = MakeSixDof(*this, lin, ang);
    }
    void saveToDesc(NxFixedJointDesc& d) override { saveCommon(d); }
};

}  // namespace

JointCore* MakeFixedJoint(const NxJointDesc& d)
{
    if (d.type != NX_JOINT_FIXED) return nullptr;
    auto* j = new FixedJoint();
    j->self = j;
    return j;
}

}  // namespace zn::px
