// Point-in-plane joint: the second anchor stays in the first actor's plane through its anchor with the axis as normal; rotation is free.
#include "platform/physx/src/internal.h"

namespace zn::px {

namespace {

class PointInPlaneJoint : public JointImpl<NxPointInPlaneJoint> {
public:
    NxPointInPlaneJoint* isPointInPlaneJoint() override { return this; }
    void build() override
    {
        using M = AxisSetup;
        const AxisSetup lin[3] = {{M::kLocked}, {M::kFree}, {M::kFree}};
        const AxisSetup ang[3] = {{M::kFree}, {M::kFree}, {M::kFree}};
        constraint = MakeSixDof(*this, lin, ang);
    }
    void saveToDesc(NxPointInPlaneJointDesc& d) override { saveCommon(d); }
};

}  // namespace

JointCore* MakePointInPlaneJoint(const NxJointDesc& d)
{
    if (d.type != NX_JOINT_POINT_IN_PLANE) return nullptr;
    auto* j = new PointInPlaneJoint();
    j->self = j;
    return j;
}

}  // namespace zn::px
