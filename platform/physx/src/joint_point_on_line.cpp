// Point-on-line joint: the second anchor stays on the first actor's line through its anchor along the axis; rotation is free.
#include "platform/physx/src/internal.h"

namespace zn::px {

namespace {

class PointOnLineJoint : public JointImpl<NxPointOnLineJoint> {
public:
    NxPointOnLineJoint* isPointOnLineJoint() override { return this; }
    void build() override
    {
        using M = AxisSetup;
        const AxisSetup lin[3] = {{M::kFree}, {M::kLocked}, {M::kLocked}};
        const AxisSetup ang[3] = {{M::kFree}, {M::kFree}, {M::kFree}};
        constraint = MakeSixDof(*this, lin, ang);
    }
    void saveToDesc(NxPointOnLineJointDesc& d) override { saveCommon(d); }
};

}  // namespace

JointCore* MakePointOnLineJoint(const NxJointDesc& d)
{
    if (d.type != NX_JOINT_POINT_ON_LINE) return nullptr;
    auto* j = new PointOnLineJoint();
    j->self = j;
    return j;
}

}  // namespace zn::px
