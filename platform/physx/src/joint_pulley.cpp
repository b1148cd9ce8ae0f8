// Pulley joint: two ropes over fixed world points; |anchor0 - pulley0| + ratio x
// |anchor1 - pulley1| stays at most the rope length (exactly, when rigid). The motor is kept
// in the descriptor but does not drive the rope.
#include <cmath>

#include "platform/physx/src/rope_constraint.h"

namespace zn::px {

namespace {

// Models the rope as a single solver row that joins both bodies. PulleyJoint owns the descriptor
// and copies its values into a new PulleyRows on each build; makeRows then measures the rope from
// the current body poses. A change to the descriptor therefore reaches the row only through a
// rebuild.
class PulleyRows : public RowConstraint {
public:
    PulleyRows(btRigidBody& a, btRigidBody& b) : RowConstraint(a, b) {}
    btVector3 pivotA, pivotB, pulleyA, pulleyB;
    btScalar length = 0, ratio = 1;
    bool rigid = false;

protected:
    void makeRows(std::vector<ConstraintRow>& rows) override
    {
        btVector3 ra = getRigidBodyA().getWorldTransform().getBasis() * pivotA;
        btVector3 rb = getRigidBodyB().getWorldTransform().getBasis() * pivotB;
        btVector3 da = getRigidBodyA().getCenterOfMassPosition() + ra - pulleyA;
        btVector3 db = getRigidBodyB().getCenterOfMassPosition() + rb - pulleyB;
        btScalar la = da.length(), lb = db.length();
        // An anchor lying on its pulley point gives no direction, so straight down is used instead
        // of dividing by zero.
        btVector3 ua = la > SIMD_EPSILON ? da / la : btVector3(0, -1, 0);
        btVector3 ub = lb > SIMD_EPSILON ? db / lb : btVector3(0, -1, 0);
        // Positive when the rope is overstretched: lengths 4 and 3.5 with ratio 2 and a rope of 10
        // give 4 + 7 - 10 = 1.
        btScalar c = la + ratio * lb - length;
        if (!rigid && c <= 0) return;  // a slack rope holds nothing
        ConstraintRow row;
        row.linA = ua;
        row.angA = ra.cross(ua);
        // The second side counts ratio times in the length, so its linear and angular parts are
        // both scaled to match the rate of c.
        row.linB = ub * ratio;
        row.angB = rb.cross(ub) * ratio;
        row.error = c;
        row.low = -SIMD_INFINITY;
        // A rope can only pull, which the zero upper bound keeps; a rigid one may also push.
        row.high = rigid ? SIMD_INFINITY : 0;
        rows.push_back(row);
    }
};

class PulleyJoint : public JointImpl<NxPulleyJoint> {
public:
    NxPulleyJointDesc desc;

    NxPulleyJoint* isPulleyJoint() override { return this; }
    void build() override
    {
        auto c = std::make_unique<PulleyRows>(body(0), body(1));
        c->pivotA = bodyFrame(0).getOrigin();
        c->pivotB = bodyFrame(1).getOrigin();
        c->pulleyA = ToBt(desc.pulley[0]);
        c->pulleyB = ToBt(desc.pulley[1]);
        c->length = desc.distance;
        c->ratio = desc.ratio;
        c->rigid = (desc.flags & NX_PJF_IS_RIGID) != 0;
        c->setStiffness(desc.stiffness);
        constraint = std::move(c);
    }
    void setMotor(const NxMotorDesc& m) override { desc.motor = m; }
    void getMotor(NxMotorDesc& m) override { m = desc.motor; }
    void setFlags(NxU32 f) override
    {
        // The rigid flag is copied into the row at build time, so the constraint has to be made
        // anew.
        desc.flags = f;
        rebuild();
    }
    NxU32 getFlags() override { return desc.flags; }
    void saveToDesc(NxPulleyJointDesc& d) override
    {
        d = desc;
        saveCommon(d);
    }
};

}  // namespace

JointCore* MakePulleyJoint(const NxJointDesc& d)
{
    if (d.type != NX_JOINT_PULLEY) return nullptr;
    auto* j = new PulleyJoint();
    j->self = j;
    j->desc = static_cast<const NxPulleyJointDesc&>(d);
    return j;
}

}  // namespace zn::px
