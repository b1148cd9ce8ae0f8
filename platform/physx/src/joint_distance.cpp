// Distance joint: the anchors keep between the minimum and maximum distance; with the spring
// on, leaving that range is pulled back by a spring and damper instead of a hard stop.
#include <cmath>

#include "platform/physx/src/rope_constraint.h"

namespace zn::px {

namespace {

// Keeps two anchors within a distance range in one of two ways, chosen by the spring flag in
// build. Without the spring, DistanceRows gives the solver one hard row whenever the range is
// left. With it, both hard limits stay off and preStep applies spring and damper forces itself,
// reusing the geometry of the same constraint, so build has to run before preStep.
class DistanceRows : public RowConstraint {
public:
    DistanceRows(btRigidBody& a, btRigidBody& b, const btVector3& pa, const btVector3& pb)
        : RowConstraint(a, b),
          pivotA(pa),
          pivotB(pb)
    {
    }
    btVector3 pivotA, pivotB;
    btScalar minDist = 0, maxDist = 0;
    bool useMin = false, useMax = false;

    // Gives the arms from each centre of mass to its anchor in world axes, the unit direction u
    // from anchor A to anchor B, and their distance.
    void geometry(btVector3& ra, btVector3& rb, btVector3& u, btScalar& dist) const
    {
        ra = getRigidBodyA().getWorldTransform().getBasis() * pivotA;
        rb = getRigidBodyB().getWorldTransform().getBasis() * pivotB;
        btVector3 d = (getRigidBodyB().getCenterOfMassPosition() + rb) -
                      (getRigidBodyA().getCenterOfMassPosition() + ra);
        dist = d.length();
        // Coinciding anchors have no direction, so x stands in and the division by zero is
        // avoided.
        u = dist > SIMD_EPSILON ? d / dist : btVector3(1, 0, 0);
    }

protected:
    void makeRows(std::vector<ConstraintRow>& rows) override
    {
        btVector3 ra, rb, u;
        btScalar dist;
        geometry(ra, rb, u, dist);
        ConstraintRow row;
        // These four vectors make the row's speed equal to the rate of change of dist: u times the
        // velocity of anchor B minus that of anchor A, turning included.
        row.linA = -u;
        row.angA = -ra.cross(u);
        row.linB = u;
        row.angB = rb.cross(u);
        // Inside the range, or exactly on a limit, no row is added. Past the maximum the bounds
        // admit only a pull together; below the minimum only a push apart.
        if (useMax && dist > maxDist) {
            row.error = dist - maxDist;
            row.low = -SIMD_INFINITY;
            row.high = 0;
            rows.push_back(row);
        } else if (useMin && dist < minDist) {
            row.error = dist - minDist;
            row.low = 0;
            row.high = SIMD_INFINITY;
            rows.push_back(row);
        }
    }
};

class DistanceJoint : public JointImpl<NxDistanceJoint> {
public:
    NxDistanceJointDesc desc;

    NxDistanceJoint* isDistanceJoint() override { return this; }
    DistanceRows* rows() const { return static_cast<DistanceRows*>(constraint.get()); }
    void build() override
    {
        auto c = std::make_unique<DistanceRows>(body(0), body(1), bodyFrame(0).getOrigin(),
                                                bodyFrame(1).getOrigin());
        // A soft joint still needs the DistanceRows object, because preStep reads its geometry,
        // but with both limits off it adds no rows.
        bool soft = (desc.flags & NX_DJF_SPRING_ENABLED) != 0;
        c->useMax = !soft && (desc.flags & NX_DJF_MAX_DISTANCE_ENABLED);
        c->useMin = !soft && (desc.flags & NX_DJF_MIN_DISTANCE_ENABLED);
        c->maxDist = desc.maxDistance;
        c->minDist = desc.minDistance;
        constraint = std::move(c);
    }
    void preStep(btScalar) override
    {
        if (!(desc.flags & NX_DJF_SPRING_ENABLED)) return;
        btVector3 ra, rb, u;
        btScalar dist;
        rows()->geometry(ra, rb, u, dist);
        // Signed like the row error: positive beyond the maximum, negative below the minimum.
        // Within the range the method returns, so the damper does not act there either.
        btScalar over = 0;
        if ((desc.flags & NX_DJF_MAX_DISTANCE_ENABLED) && dist > desc.maxDistance)
            over = dist - desc.maxDistance;
        else if ((desc.flags & NX_DJF_MIN_DISTANCE_ENABLED) && dist < desc.minDistance)
            over = dist - desc.minDistance;
        else
            return;
        btRigidBody& a = body(0);
        btRigidBody& b = body(1);
        btScalar speed = (b.getVelocityInLocalPoint(rb) - a.getVelocityInLocalPoint(ra)).dot(u);
        // With a maximum of 2, a distance of 2.5, a spring of 100 and no relative speed, f is 50
        // along u: A is drawn towards B and B gets the opposite force.
        btVector3 f = u * (desc.spring.spring * over + desc.spring.damper * speed);
        // A missing actor means the fixed world body, which takes no force.
        if (actors[0]) a.applyForce(f, ra), a.activate(true);
        if (actors[1]) b.applyForce(-f, rb), b.activate(true);
    }
    void saveToDesc(NxDistanceJointDesc& d) override
    {
        // Shared fields are overwritten after the full copy, so this order matters.
        d = desc;
        saveCommon(d);
    }
};

}  // namespace

JointCore* MakeDistanceJoint(const NxJointDesc& d)
{
    if (d.type != NX_JOINT_DISTANCE) return nullptr;
    auto* j = new DistanceJoint();
    j->self = j;
    j->desc = static_cast<const NxDistanceJointDesc&>(d);
    return j;
}

}  // namespace zn::px
