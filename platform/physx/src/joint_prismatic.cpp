// Prismatic joint: slides along the axis, no rotation.
#include "platform/physx/src/internal.h"

namespace zn::px {

namespace {

// Frees only linear index 0, the slide along x of the joint frame, and locks the other five axes
// through MakeSixDof; no travel limit is set, so the slide is unbounded in both directions.
class PrismaticJoint : public JointImpl<NxPrismaticJoint> {
public:
    NxPrismaticJoint* isPrismaticJoint() override { return this; }
    void build() override
    {
        using M = AxisSetup;
        const AxisSetup lin[3] = {{M::kFree}, {M::kLocked}, {M::kLocked}};
        const AxisSetup ang[3] = {{M::kLocked}, {M::kLocked}, {M::kLocked}};
        constraint = MakeSixDof(*this, lin, ang);
    }
    void saveToDesc(NxPrismaticJointDesc& d) override { saveCommon(d); }
};

}  // namespace

JointCore* MakePrismaticJoint(const NxJointDesc& d)
{
    if (d.type != NX_JOINT_PRISMATIC) return nullptr;
    auto* j = new PrismaticJoint();
    j->self = j;
    return j;
}

}  // namespace zn::px
