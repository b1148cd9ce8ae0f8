// What every joint kind shares: the two frames, breaking, and the six-axis constraint most
// kinds are made of (axis along x of the joint frame, normal along y).
#include <cmath>

#include "platform/physx/src/internal.h"

namespace zn::px {

JointCore::~JointCore() = default;

btRigidBody& JointCore::body(int i) const
{
    return actors[i] ? *actors[i]->body : btTypedConstraint::getFixedBody();
}

btTransform JointCore::bodyFrame(int i) const
{
    btVector3 axis = ToBt(localAxis[i]);
    if (axis.fuzzyZero()) axis = btVector3(0, 0, 1);
    axis.normalize();
    btVector3 normal = ToBt(localNormal[i]);
    normal -= axis * axis.dot(normal);
    if (normal.length2() < SIMD_EPSILON) {
        btVector3 other = std::fabs(axis.x()) < 0.9f ? btVector3(1, 0, 0) : btVector3(0, 1, 0);
        normal = axis.cross(other).cross(axis);
    }
    normal.normalize();
    btVector3 binormal = axis.cross(normal);
    btMatrix3x3 basis(axis.x(), normal.x(), binormal.x(), axis.y(), normal.y(), binormal.y(),
                      axis.z(), normal.z(), binormal.z());
    btTransform frame(basis, ToBt(localAnchor[i]));
    return actors[i] ? actors[i]->massLocal.inverse() * frame : frame;
}

void JointCore::common(const NxJointDesc& d)
{
    kind = d.type;
    for (int i = 0; i < 2; ++i) {
        actors[i] = static_cast<ActorImpl*>(d.actor[i]);
        localAnchor[i] = d.localAnchor[i];
        localAxis[i] = d.localAxis[i];
        localNormal[i] = d.localNormal[i];
    }
    maxForce = d.maxForce;
    maxTorque = d.maxTorque;
    jointFlags = d.jointFlags;
    if (d.name) name = d.name;
    self->userData = d.userData;
}

void JointCore::saveCommon(NxJointDesc& d) const
{
    for (int i = 0; i < 2; ++i) {
        d.actor[i] = actors[i];
        d.localAnchor[i] = localAnchor[i];
        d.localAxis[i] = localAxis[i];
        d.localNormal[i] = localNormal[i];
    }
    d.maxForce = maxForce;
    d.maxTorque = maxTorque;
    d.jointFlags = jointFlags;
    d.userData = self->userData;
    d.name = nullptr;
}

void JointCore::applyBreakable(btScalar subStep)
{
    if (!constraint) return;
    // Bullet breaks on the impulse of one sub-step.
    double limit = std::min<double>(maxForce, maxTorque);
    constraint->setBreakingImpulseThreshold(limit >= 1e30 ? SIMD_INFINITY
                                                          : static_cast<btScalar>(limit * subStep));
}

void JointCore::rebuild()
{
    if (constraint) scene->world->removeConstraint(constraint.get());
    build();
    if (!constraint) return;
    scene->world->addConstraint(constraint.get(), !(jointFlags & NX_JF_COLLISION_ENABLED));
    applyBreakable(scene->subStep);
    if (broken) constraint->setEnabled(false);
}

std::unique_ptr<btGeneric6DofSpring2Constraint> MakeSixDof(JointCore& j, const AxisSetup lin[3],
                                                           const AxisSetup ang[3])
{
    auto c = std::make_unique<btGeneric6DofSpring2Constraint>(j.body(0), j.body(1), j.bodyFrame(0),
                                                              j.bodyFrame(1), RO_XYZ);
    for (int i = 0; i < 6; ++i) {
        const AxisSetup& a = i < 3 ? lin[i] : ang[i - 3];
        switch (a.mode) {
        case AxisSetup::kLocked:
            c->setLimit(i, 0, 0);
            break;
        case AxisSetup::kLimited:
            c->setLimit(i, a.low, a.high);
            break;
        case AxisSetup::kFree:
            c->setLimit(i, 1, -1);
            break;
        }
        // Held axes correct most of their error each sub-step, so a joint does not sag.
        c->setParam(BT_CONSTRAINT_STOP_ERP, 0.8f, i);
    }
    // A body swinging on a long arm couples the rows through its turn; the scene's ten passes
    // leave a 2 m pendulum 2.7 % long at the bottom of its swing, thirty keep it within 2 %.
    c->setOverrideNumSolverIterations(kJointSolverIterations);
    return c;
}

}  // namespace zn::px
