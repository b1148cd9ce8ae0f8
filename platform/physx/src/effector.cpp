// Spring-and-damper effector, applied before every sub-step.
#include <algorithm>
#include <cmath>

#include "platform/physx/src/internal.h"

namespace zn::px {

namespace {
bool AllFinite(std::initializer_list<NxReal> values)
{
    for (NxReal v : values)
        if (!std::isfinite(v)) return false;
    return true;
}
}  // namespace

// The values come straight from scene files: a call with a number that is not finite is
// ignored, so it cannot turn the bodies' poses into NaN.
void EffectorImpl::setBodies(NxActor* b1, const NxVec3& g1, NxActor* b2, const NxVec3& g2)
{
    if (!g1.isFinite() || !g2.isFinite()) return;
    NxActor* in[2] = {b1, b2};
    const NxVec3* points[2] = {&g1, &g2};
    for (int i = 0; i < 2; ++i) {
        bodies[i] = static_cast<ActorImpl*>(in[i]);
        btVector3 p = ToBt(*points[i]);
        // In the actor frame, so the point stays put when the centre of mass is moved later.
        localPoint[i] = bodies[i] ? bodies[i]->actorPose().inverse() * p : p;
    }
}

void EffectorImpl::setLinearSpring(NxReal cs, NxReal r, NxReal ss, NxReal mc, NxReal ms)
{
    if (!AllFinite({cs, r, ss, mc, ms})) return;
    springCompressSat = cs;
    springRelaxed = r;
    springStretchSat = ss;
    springMaxCompress = mc;
    springMaxStretch = ms;
}

void EffectorImpl::getLinearSpring(NxReal& cs, NxReal& r, NxReal& ss, NxReal& mc, NxReal& ms)
{
    cs = springCompressSat;
    r = springRelaxed;
    ss = springStretchSat;
    mc = springMaxCompress;
    ms = springMaxStretch;
}

void EffectorImpl::setLinearDamper(NxReal cs, NxReal ss, NxReal mc, NxReal ms)
{
    if (!AllFinite({cs, ss, mc, ms})) return;
    damperCompressSat = cs;
    damperStretchSat = ss;
    damperMaxCompress = mc;
    damperMaxStretch = ms;
}

void EffectorImpl::getLinearDamper(NxReal& cs, NxReal& ss, NxReal& mc, NxReal& ms)
{
    cs = damperCompressSat;
    ss = damperStretchSat;
    mc = damperMaxCompress;
    ms = damperMaxStretch;
}

namespace {
// 0 at zero, 1 at the saturation value and beyond.
btScalar Ramp(btScalar amount, btScalar saturation)
{
    if (!(saturation > 0)) return amount > 0 ? 1 : 0;
    return std::clamp(amount / saturation, btScalar(0), btScalar(1));
}
}  // namespace

void EffectorImpl::apply()
{
    btVector3 p[2], v[2];
    for (int i = 0; i < 2; ++i) {
        if (bodies[i]) {
            btRigidBody& b = *bodies[i]->body;
            p[i] = bodies[i]->actorPose() * localPoint[i];
            v[i] = b.getVelocityInLocalPoint(p[i] - b.getCenterOfMassPosition());
        } else {
            p[i] = localPoint[i];
            v[i].setZero();
        }
    }
    btVector3 d = p[1] - p[0];
    btScalar dist = d.length();
    if (dist < SIMD_EPSILON) return;
    btVector3 u = d / dist;
    // Positive pulls the points together.
    btScalar pull = 0;
    if (dist > springRelaxed)
        pull += springMaxStretch * Ramp(dist - springRelaxed, springStretchSat - springRelaxed);
    else if (dist < springRelaxed)
        pull -= springMaxCompress * Ramp(springRelaxed - dist, springRelaxed - springCompressSat);
    btScalar speed = (v[1] - v[0]).dot(u);  // positive while stretching
    if (speed > 0)
        pull += damperMaxStretch * Ramp(speed, damperStretchSat);
    else if (speed < 0)
        pull -= damperMaxCompress * Ramp(-speed, -damperCompressSat);
    if (pull == 0) return;
    for (int i = 0; i < 2; ++i) {
        if (!bodies[i] || !bodies[i]->isSimulatedDynamic()) continue;
        btRigidBody& b = *bodies[i]->body;
        btVector3 f = u * (i == 0 ? pull : -pull);
        b.applyForce(f, p[i] - b.getCenterOfMassPosition());
        b.activate(true);
    }
}

}  // namespace zn::px
