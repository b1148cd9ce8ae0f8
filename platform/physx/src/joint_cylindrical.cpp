// Cylindrical joint: slides along and turns about the axis.
#include "platform/physx/src/internal.h"

namespace zn::px {

namespace {

// Builds a six-axis constraint whose index 0, the slide along x and the turn about x, is free in
// both triples while the other four axes are locked, and keeps no settings beyond the shared ones
// that saveCommon writes back.
class CylindricalJoint : public JointImpl<NxCylindricalJoint> {
public:
    NxCylindricalJoint* isCylindricalJoint() override { return this; }
    void build() override
    {
        using M = AxisSetup;
        const AxisSetup lin[3] = {{M::kFree}, {M::kLocked}, {M::kLocked}};
        const AxisSetup ang[3] = {{M::kFree}, {M::kLocked}, {M::kLocked}};
        constraint = MakeSixDof(*this, lin, ang);
    }
    void saveToDesc(NxCylindricalJointDesc& d) override { saveCommon(d); }
};

}  // namespace

JointCore* MakeCylindricalJoint(const NxJointDesc& d)
{
    if (d.type != NX_JOINT_CYLINDRICAL) return nullptr;
    auto* j = new CylindricalJoint();
    j->self = j;
    return j;
}

}  // namespace zn::px
