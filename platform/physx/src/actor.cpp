// Actors: one Bullet rigid body each, its solid shapes as the body's collision shape and its
// trigger shapes as objects of their own. The body's origin is the centre of mass; the actor's
// frame is found through massLocal.
#include <cmath>

#include "platform/physx/src/internal.h"

namespace zn::px {

namespace {

// The SDK's damping is a rate per second; Bullet's is the fraction lost per second.
btScalar BulletDamping(NxReal rate)
{
    // Bullet scales velocity by (1 - d)^dt each step, so d = 1 - e^-rate makes the decay e^(-rate
    // * dt). A rate of 1 gives about 0.632 and a rate of 0.05 about 0.049. The negated test also
    // sends NaN to 0.
    if (!(rate > 0)) return 0;
    return static_cast<btScalar>(1.0 - std::exp(-static_cast<double>(rate)));
}

bool IsIdentity(const btTransform& t)
{
    // The origin may be off by Bullet's small tolerance, but the basis must match exactly. A near
    // miss only means that the shape is wrapped in a compound.
    return t.getOrigin().fuzzyZero() && t.getBasis() == btMatrix3x3::getIdentity();
}

}  // namespace

ActorImpl::ActorImpl(SceneImpl& s, NxU32 n) : scene(s), serial(n) { ++Live().actors; }

ActorImpl::~ActorImpl()
{
    // The world holds raw pointers to the body and the trigger objects, so they must leave it
    // before the members that own them are destroyed.
    removeFromWorld();
    --Live().actors;
}

NxScene& ActorImpl::getScene() const { return scene; }

// Turns the child index of a Bullet contact or query back into the shape it belongs to, using the
// indices rebuildCollision handed out.
ShapeCore* ActorImpl::childShape(int index) const
{
    // Without a compound the body has at most one solid, so the index is ignored. An actor with
    // only triggers gives null.
    if (!compound) {
        for (auto& s : shapes)
            if (!s->isTrigger()) return s.get();
        return nullptr;
    }
    for (auto& s : shapes)
        if (s->childIndex == index && !s->isTrigger()) return s.get();
    return nullptr;
}

// Rebuilds the body's collision shape and the trigger objects from the shape list. It has to run
// after anything that changes which shapes are solid or where they lie relative to the centre of
// mass.
void ActorImpl::rebuildCollision()
{
    // Out of the world first: trigger objects about to go must not be left in it.
    bool wasInWorld = inWorld;
    if (wasInWorld) removeFromWorld();
    std::vector<ShapeCore*> solids;
    for (auto& s : shapes) {
        // Only children of a compound get an index below; a lone solid and the triggers stay at
        // -1.
        s->childIndex = -1;
        if (!s->isTrigger()) {
            s->trigger.reset();
            solids.push_back(s.get());
        }
    }

    for (auto& s : shapes) {
        if (!s->isTrigger()) continue;
        if (!s->trigger) s->trigger = std::make_unique<btCollisionObject>();
        btCollisionObject* t = s->trigger.get();
        // The trigger object borrows the shape owned by the ShapeCore, so that shape has to
        // outlive its use here.
        t->setCollisionShape(s->shape.get());
        t->setCollisionFlags(btCollisionObject::CF_NO_CONTACT_RESPONSE |
                             btCollisionObject::CF_KINEMATIC_OBJECT);
        t->setUserPointer(s.get());
        t->setUserIndex(kTriggerObject);
        // Bullet skips a pair when both objects are inactive. Keeping the trigger active lets it
        // still overlap a sleeping body.
        t->setActivationState(DISABLE_DEACTIVATION);
    }

    btCollisionShape* bodyShape = nullptr;
    std::unique_ptr<btCompoundShape> next;
    // A single solid that coincides with the body's frame is used directly, which saves the
    // compound. Shift the centre of mass away from it and the next rebuild takes the compound
    // path.
    if (solids.size() == 1 && IsIdentity(solids[0]->bodyLocal())) {
        bodyShape = solids[0]->shape.get();
    } else if (solids.empty()) {
        // A rigid body needs some shape even with no solids. The empty compound is created once
        // and then kept for reuse.
        if (!emptyShape) emptyShape = std::make_unique<btCompoundShape>(false, 0);
        bodyShape = emptyShape.get();
    } else {
        next = std::make_unique<btCompoundShape>(true, static_cast<int>(solids.size()));
        for (ShapeCore* s : solids) {
            s->childIndex = next->getNumChildShapes();
            next->addChildShape(s->bodyLocal(), s->shape.get());
        }
        bodyShape = next.get();
    }
    // The body must point at the new shape before the next line frees the old compound, or it
    // would briefly hold a dangling pointer.
    body->setCollisionShape(bodyShape);
    compound = std::move(next);
    if (wasInWorld) addToWorld();
    // Newly created trigger objects have no pose yet. Syncing after the return to the world also
    // refreshes their broad-phase boxes.
    syncTriggers();
}

void ActorImpl::addToWorld()
{
    if (inWorld) return;
    // Bullet accepts a pair only if each side's mask contains the other's group. A held actor's
    // body therefore meets moving bodies and triggers, but not other held bodies. Triggers leave
    // kBpTrigger out of their mask, so two triggers never pair; a trigger on a held actor sees
    // moving bodies alone.
    bool moving = isSimulatedDynamic();
    int group = moving ? kBpDynamic : kBpStatic;
    int mask = moving ? (kBpDynamic | kBpStatic | kBpTrigger) : (kBpDynamic | kBpTrigger);
    scene.world->addRigidBody(body.get(), group, mask);
    int triggerMask = moving ? (kBpDynamic | kBpStatic) : kBpDynamic;
    for (auto& s : shapes)
        if (s->trigger) scene.world->addCollisionObject(s->trigger.get(), kBpTrigger, triggerMask);
    inWorld = true;
}

void ActorImpl::removeFromWorld()
{
    if (!inWorld) return;
    for (auto& s : shapes)
        if (s->trigger) scene.world->removeCollisionObject(s->trigger.get());
    scene.world->removeRigidBody(body.get());
    inWorld = false;
}

void ActorImpl::syncTriggers()
{
    bool any = false;
    for (auto& s : shapes) any = any || s->trigger;
    if (!any) return;
    // Shape poses are relative to the actor's frame, not the centre of mass, so the body's own
    // transform would be wrong here.
    btTransform pose = actorPose();
    for (auto& s : shapes) {
        if (!s->trigger) continue;
        s->trigger->setWorldTransform(pose * ToBt(s->localPose));
        s->trigger->setInterpolationWorldTransform(s->trigger->getWorldTransform());
        // Outside the world the object has no broad-phase proxy to update.
        if (inWorld) scene.world->updateSingleAabb(s->trigger.get());
    }
}

btVector3 ActorImpl::maskLinear(const btVector3& v) const
{
    // Zeroes the frozen world axes: with Y frozen, (3, 4, 5) becomes (3, 0, 5). Given (1, 1, 1),
    // it yields the factor Bullet expects.
    return btVector3((bodyFlags & NX_BF_FROZEN_POS_X) ? 0 : v.x(),
                     (bodyFlags & NX_BF_FROZEN_POS_Y) ? 0 : v.y(),
                     (bodyFlags & NX_BF_FROZEN_POS_Z) ? 0 : v.z());
}

btVector3 ActorImpl::maskAngular(const btVector3& w) const
{
    return btVector3((bodyFlags & NX_BF_FROZEN_ROT_X) ? 0 : w.x(),
                     (bodyFlags & NX_BF_FROZEN_ROT_Y) ? 0 : w.y(),
                     (bodyFlags & NX_BF_FROZEN_ROT_Z) ? 0 : w.z());
}

// Pushes the stored mass and inertia into Bullet. The fields keep their real values while the
// actor is kinematic, so clearing that flag restores them.
void ActorImpl::applyMassProps()
{
    if (!dynamic) return;
    if (isKinematic()) {
        // Zero mass makes Bullet flag the body as static, so the static bit has to be cleared
        // after this call, not before.
        body->setMassProps(0, btVector3(0, 0, 0));
        body->setCollisionFlags(
            (body->getCollisionFlags() | btCollisionObject::CF_KINEMATIC_OBJECT) &
            ~btCollisionObject::CF_STATIC_OBJECT);
    } else {
        body->setCollisionFlags(body->getCollisionFlags() &
                                ~btCollisionObject::CF_KINEMATIC_OBJECT);
        body->setMassProps(mass, inertia);
    }
    // The world-space inverse inertia is cached in the body and must be recomputed from the new
    // values and the current rotation.
    body->updateInertiaTensor();
}

void ActorImpl::applyBodyFlags()
{
    if (!dynamic) return;
    // Callers have already changed bodyFlags, so the previous state is read from Bullet's own
    // flags before applyMassProps overwrites them.
    bool wasMoving =
        inWorld && !(body->getCollisionFlags() & (btCollisionObject::CF_KINEMATIC_OBJECT |
                                                  btCollisionObject::CF_STATIC_OBJECT));
    applyMassProps();
    if (isKinematic()) {
        body->setLinearVelocity(btVector3(0, 0, 0));
        body->setAngularVelocity(btVector3(0, 0, 0));
        // A kinematic body must stay active to keep being processed. The forced call is also
        // needed on the way back, because the plain setter refuses to leave DISABLE_DEACTIVATION.
        body->forceActivationState(DISABLE_DEACTIVATION);
    } else if (body->getActivationState() == DISABLE_DEACTIVATION) {
        body->forceActivationState(ACTIVE_TAG);
        body->activate(true);
    }
    if (bodyFlags & NX_BF_DISABLE_GRAVITY) {
        // Without this flag, addRigidBody would give the body the world's gravity again each time
        // it is re-added.
        body->setFlags(body->getFlags() | BT_DISABLE_WORLD_GRAVITY);
        body->setGravity(btVector3(0, 0, 0));
    } else {
        body->setFlags(body->getFlags() & ~BT_DISABLE_WORLD_GRAVITY);
        body->setGravity(scene.gravity);
    }
    body->setLinearFactor(maskLinear(btVector3(1, 1, 1)));
    body->setAngularFactor(maskAngular(btVector3(1, 1, 1)));
    // The factors filter only later impulses, so velocity already present on a newly frozen axis
    // is removed here.
    body->setLinearVelocity(maskLinear(body->getLinearVelocity()));
    body->setAngularVelocity(maskAngular(body->getAngularVelocity()));
    // Broad-phase groups differ for moving and held bodies.
    if (inWorld && wasMoving != isSimulatedDynamic()) {
        removeFromWorld();
        addToWorld();
    }
}

void ActorImpl::setPoseInternal(const btTransform& actorWorld)
{
    // With the actor at (10, 0, 0), unrotated, and a mass offset of (0, 1, 0), the body goes to
    // (10, 1, 0).
    btTransform b = actorWorld * massLocal;
    // For a kinematic body, setCenterOfMassTransform copies the current world transform into the
    // interpolation one. Writing the new pose first keeps the jump from looking like motion.
    body->setWorldTransform(b);
    body->setInterpolationWorldTransform(b);
    body->setCenterOfMassTransform(b);
    // A teleport cancels any kinematic move still pending.
    if (isKinematic()) hasTarget = false;
    if (inWorld) scene.world->updateSingleAabb(body.get());
    syncTriggers();
    if (isSimulatedDynamic()) body->activate(true);
}

void ActorImpl::setGlobalPose(const NxMat34& pose)
{
    if (!pose.isFinite()) return;
    setPoseInternal(ToBt(pose));
}

void ActorImpl::setGlobalPosition(const NxVec3& pos)
{
    if (!pos.isFinite()) return;
    // Starts from the current pose so that the rotation is kept; setGlobalOrientation keeps the
    // position in the same way.
    btTransform t = actorPose();
    t.setOrigin(ToBt(pos));
    setPoseInternal(t);
}

void ActorImpl::setGlobalOrientation(const NxMat33& rot)
{
    if (!rot.isFinite()) return;
    btTransform t = actorPose();
    t.setBasis(Orthonormal(rot));
    setPoseInternal(t);
}

NxQuat ActorImpl::getGlobalOrientationQuat() const
{
    btQuaternion q = actorPose().getRotation();
    return NxQuat(static_cast<NxReal>(q.x()), static_cast<NxReal>(q.y()),
                  static_cast<NxReal>(q.z()), static_cast<NxReal>(q.w()));
}

// Records a target for a kinematic actor instead of moving it at once. Any other actor is simply
// teleported.
void ActorImpl::moveGlobalPose(const NxMat34& pose)
{
    if (!pose.isFinite()) return;
    if (!isKinematic()) {
        setGlobalPose(pose);
        return;
    }
    // Repeated calls while a target is pending replace the end point but keep the first start.
    if (!hasTarget) moveStart = actorPose();
    moveTarget = ToBt(pose);
    hasTarget = true;
}

void ActorImpl::moveGlobalPosition(const NxVec3& pos)
{
    // Builds on the pending target, so a position move followed by an orientation move combines
    // both rather than the second undoing the first. Non-finite input is turned away in
    // moveGlobalPose.
    btTransform t = hasTarget ? moveTarget : actorPose();
    t.setOrigin(ToBt(pos));
    moveGlobalPose(ToNx(t));
}

void ActorImpl::moveGlobalOrientation(const NxMat33& rot)
{
    btTransform t = hasTarget ? moveTarget : actorPose();
    t.setBasis(Orthonormal(rot));
    moveGlobalPose(ToNx(t));
}

void ActorImpl::raiseActorFlag(NxActorFlag f)
{
    // All flags are stored, but only NX_AF_DISABLE_RESPONSE is mirrored into Bullet here.
    actorFlags |= f;
    if (f & NX_AF_DISABLE_RESPONSE)
        body->setCollisionFlags(body->getCollisionFlags() |
                                btCollisionObject::CF_NO_CONTACT_RESPONSE);
}

void ActorImpl::clearActorFlag(NxActorFlag f)
{
    actorFlags &= ~static_cast<NxU32>(f);
    if (f & NX_AF_DISABLE_RESPONSE)
        body->setCollisionFlags(body->getCollisionFlags() &
                                ~btCollisionObject::CF_NO_CONTACT_RESPONSE);
}

void ActorImpl::setCMassOffsetLocalPose(const NxMat34& pose)
{
    if (!dynamic || !pose.isFinite()) return;
    // The actor's pose is derived through massLocal, so it must be read before the change. Setting
    // it again afterwards moves the body's origin and leaves the actor where it was.
    btTransform actorWorld = actorPose();
    massLocal = ToBt(pose);
    rebuildCollision();
    setPoseInternal(actorWorld);
    refreshJoints();
}

void ActorImpl::refreshJoints()
{
    // Called once the mass frame has changed, since the body's frame has then moved relative to
    // the actor. A joint with this actor at both ends is rebuilt once.
    for (auto& j : scene.joints)
        if (j->actors[0] == this || j->actors[1] == this) j->rebuild();
}

void ActorImpl::setCMassOffsetLocalPosition(const NxVec3& pos)
{
    NxMat34 m = ToNx(massLocal);
    m.t = pos;
    setCMassOffsetLocalPose(m);
}

void ActorImpl::setCMassOffsetLocalOrientation(const NxMat33& rot)
{
    NxMat34 m = ToNx(massLocal);
    m.M = rot;
    setCMassOffsetLocalPose(m);
}

void ActorImpl::setCMassOffsetGlobalPosition(const NxVec3& pos)
{
    NxVec3 local;
    // Brings the world point into the actor's frame, where the offset is stored.
    getGlobalPose().multiplyByInverseRT(pos, local);
    setCMassOffsetLocalPosition(local);
}

void ActorImpl::setMass(NxReal m)
{
    // Written as a negation so that NaN is rejected along with zero and negative masses.
    if (!dynamic || !(m > 0) || !std::isfinite(m)) return;
    mass = m;
    applyMassProps();
}

void ActorImpl::setMassSpaceInertiaTensor(const NxVec3& i)
{
    // Zero is allowed: Bullet gives such an axis zero inverse inertia, so torque cannot turn it.
    if (!dynamic || !i.isFinite() || i.x < 0 || i.y < 0 || i.z < 0) return;
    inertia = ToBt(i);
    applyMassProps();
}

// Derives mass, centre of mass and principal inertia from the shapes. Each failure returns before
// a member is written, leaving the actor unchanged.
bool ActorImpl::updateMassFromShapes(NxReal density, NxReal totalMass)
{
    if (!dynamic) return false;
    std::vector<ShapeCore*> parts;
    // Planes have no finite volume and are left out. Triggers count only when there is no solid to
    // weigh.
    for (auto& s : shapes)
        if (!s->isTrigger() && s->kind != NX_SHAPE_PLANE) parts.push_back(s.get());
    if (parts.empty())
        for (auto& s : shapes)
            if (s->kind != NX_SHAPE_PLANE) parts.push_back(s.get());
    double volume = 0;
    btVector3 centre(0, 0, 0);
    for (ShapeCore* s : parts) {
        double v = s->volume();
        volume += v;
        // Volume-weighted mean of the shapes' local origins: volumes 1 at x = 0 and 3 at x = 4
        // give 12 / 4 = 3.
        centre += ToBt(s->localPose.t) * static_cast<btScalar>(v);
    }
    if (!(volume > 0)) return false;
    centre /= static_cast<btScalar>(volume);
    // A positive density wins over totalMass. In the example above, density 2 gives a mass of 8,
    // split by volume below into 2 and 6.
    double m = density > 0 ? density * volume : totalMass;
    if (!(m > 0) || !std::isfinite(m)) return false;

    btMatrix3x3 tensor(0, 0, 0, 0, 0, 0, 0, 0, 0);
    for (ShapeCore* s : parts) {
        btScalar mi = static_cast<btScalar>(m * s->volume() / volume);
        btVector3 d = s->localInertia(mi);
        btMatrix3x3 r = ToBt(s->localPose).getBasis();
        btMatrix3x3 diag(d.x(), 0, 0, 0, d.y(), 0, 0, 0, d.z());
        // Turns the shape's diagonal inertia from its own axes to the actor's.
        btMatrix3x3 rotated = r * diag * r.transpose();
        btVector3 o = ToBt(s->localPose.t) - centre;
        btScalar o2 = o.length2();
        // Parallel-axis term for moving to the common centre. The example's mass of 2 lies at
        // offset (-3, 0, 0), so the shift is diag(0, 9, 9) and adds 18 about Y and Z.
        btMatrix3x3 shift(o2 - o.x() * o.x(), -o.x() * o.y(), -o.x() * o.z(), -o.y() * o.x(),
                          o2 - o.y() * o.y(), -o.y() * o.z(), -o.z() * o.x(), -o.z() * o.y(),
                          o2 - o.z() * o.z());
        for (int r2 = 0; r2 < 3; ++r2)
            for (int c = 0; c < 3; ++c) tensor[r2][c] += rotated[r2][c] + mi * shift[r2][c];
    }
    btMatrix3x3 rot = btMatrix3x3::getIdentity();
    btMatrix3x3 diagonal = tensor;
    // Bullet stores only a diagonal inertia. This finds the principal axes as rot and leaves their
    // moments on the diagonal; rot then becomes the rotation of the mass frame.
    diagonal.diagonalize(rot, btScalar(1e-6), 20);
    btTransform actorWorld = actorPose();
    mass = static_cast<btScalar>(m);
    // Rounding in the diagonalisation can leave a tiny negative moment, which is clamped to zero.
    inertia =
        btVector3(std::max<btScalar>(diagonal[0][0], 0), std::max<btScalar>(diagonal[1][1], 0),
                  std::max<btScalar>(diagonal[2][2], 0));
    massLocal = btTransform(rot, centre);
    rebuildCollision();
    setPoseInternal(actorWorld);
    applyMassProps();
    refreshJoints();
    return true;
}

void ActorImpl::setLinearDamping(NxReal d)
{
    if (!dynamic || !std::isfinite(d) || d < 0) return;
    // The SDK's rate is kept for saveBodyToDesc. Bullet sets both dampings in one call, so the
    // other one is passed again unchanged.
    linearDampingCoef = d;
    body->setDamping(BulletDamping(linearDampingCoef), BulletDamping(angularDampingCoef));
}

void ActorImpl::setAngularDamping(NxReal d)
{
    if (!dynamic || !std::isfinite(d) || d < 0) return;
    angularDampingCoef = d;
    body->setDamping(BulletDamping(linearDampingCoef), BulletDamping(angularDampingCoef));
}

void ActorImpl::setLinearVelocity(const NxVec3& v)
{
    if (!isSimulatedDynamic() || !v.isFinite()) return;
    body->setLinearVelocity(maskLinear(ToBt(v)));
    // Setting a zero velocity does not wake a sleeping body.
    if (!v.isZero()) body->activate(true);
}

NxVec3 ActorImpl::getLinearVelocity() const
{
    return dynamic ? ToNx(body->getLinearVelocity()) : NxVec3();
}

void ActorImpl::setAngularVelocity(const NxVec3& w)
{
    if (!isSimulatedDynamic() || !w.isFinite()) return;
    body->setAngularVelocity(maskAngular(ToBt(w)));
    if (!w.isZero()) body->activate(true);
}

NxVec3 ActorImpl::getAngularVelocity() const
{
    return dynamic ? ToNx(body->getAngularVelocity()) : NxVec3();
}

NxVec3 ActorImpl::getPointVelocity(const NxVec3& p) const
{
    if (!dynamic) return NxVec3();
    // Adds w x r for the arm from the centre of mass: spin (0, 0, 2) at arm (1, 0, 0) adds (0, 2,
    // 0).
    return ToNx(body->getVelocityInLocalPoint(ToBt(p) - body->getCenterOfMassPosition()));
}

void ActorImpl::setLinearMomentum(const NxVec3& p)
{
    if (mass > 0) setLinearVelocity(p / static_cast<NxReal>(mass));
}

// Common end of the force and torque calls. Impulses and velocity changes act at once; the other
// modes are queued in forces, with the arm fixed as it is at the time of the call.
void ActorImpl::forceImpl(const btVector3& f, const btVector3* worldPos, NxForceMode mode,
                          bool torque)
{
    // A negligible force is dropped before it can wake the body.
    if (!isSimulatedDynamic() || f.fuzzyZero()) return;
    btVector3 rel = worldPos ? *worldPos - body->getCenterOfMassPosition() : btVector3(0, 0, 0);
    btVector3 force = f;
    // Bullet divides by the mass later, so multiplying here cancels it: a velocity change of 3 on
    // mass 4 becomes an impulse of 12, which again gives 3.
    if (mode == NX_VELOCITY_CHANGE || mode == NX_SMOOTH_VELOCITY_CHANGE || mode == NX_ACCELERATION)
        force *= mass;  // these modes ignore the mass
    body->activate(true);
    switch (mode) {
    case NX_IMPULSE:
    case NX_VELOCITY_CHANGE:
        if (torque)
            body->applyTorqueImpulse(force);
        else
            body->applyImpulse(force, rel);
        return;
    case NX_SMOOTH_IMPULSE:
    // The fourth field is true for a queued impulse and false for a force, as in the default case.
    case NX_SMOOTH_VELOCITY_CHANGE:
        forces.push_back({force, rel, worldPos != nullptr, true, torque});
        return;
    default:
        forces.push_back({force, rel, worldPos != nullptr, false, torque});
        return;
    }
}

void ActorImpl::addForce(const NxVec3& f, NxForceMode mode)
{
    if (f.isFinite()) forceImpl(ToBt(f), nullptr, mode, false);
}

void ActorImpl::addForceAtPos(const NxVec3& f, const NxVec3& pos, NxForceMode mode)
{
    if (!f.isFinite() || !pos.isFinite()) return;
    btVector3 p = ToBt(pos);
    forceImpl(ToBt(f), &p, mode, false);
}

void ActorImpl::addForceAtLocalPos(const NxVec3& f, const NxVec3& localPos, NxForceMode mode)
{
    // The local point is in the actor's frame; forceImpl then measures the arm from the centre of
    // mass.
    addForceAtPos(f, getGlobalPose() * localPos, mode);
}

void ActorImpl::addLocalForce(const NxVec3& f, NxForceMode mode)
{
    addForce(getGlobalOrientation() * f, mode);
}

void ActorImpl::addTorque(const NxVec3& t, NxForceMode mode)
{
    if (t.isFinite()) forceImpl(ToBt(t), nullptr, mode, true);
}

void ActorImpl::addLocalTorque(const NxVec3& t, NxForceMode mode)
{
    addTorque(getGlobalOrientation() * t, mode);
}

void ActorImpl::raiseBodyFlag(NxBodyFlag f)
{
    if (!dynamic) return;
    bool wasKinematic = isKinematic();
    bodyFlags |= f;
    // On becoming kinematic the actor starts with no target, so an old one cannot pull it away.
    if (!wasKinematic && isKinematic()) hasTarget = false;
    applyBodyFlags();
}

void ActorImpl::clearBodyFlag(NxBodyFlag f)
{
    if (!dynamic) return;
    bodyFlags &= ~static_cast<NxU32>(f);
    applyBodyFlags();
}

void ActorImpl::wakeUp(NxReal counter)
{
    if (!isSimulatedDynamic()) return;
    // Such a large counter is taken as a request never to sleep. Smaller values only wake the
    // body; their size makes no difference.
    if (counter >= 1e6f) {
        body->forceActivationState(DISABLE_DEACTIVATION);
    } else {
        // activate alone cannot leave DISABLE_DEACTIVATION, so an earlier never-sleep request is
        // lifted by force first.
        if (body->getActivationState() == DISABLE_DEACTIVATION)
            body->forceActivationState(ACTIVE_TAG);
        body->activate(true);
    }
}

void ActorImpl::putToSleep()
{
    if (!isSimulatedDynamic()) return;
    // Velocities are cleared so that the body does not resume its old motion when it wakes.
    body->setLinearVelocity(btVector3(0, 0, 0));
    body->setAngularVelocity(btVector3(0, 0, 0));
    body->forceActivationState(ISLAND_SLEEPING);
}

bool ActorImpl::isSleeping() const
{
    // A body that merely wants to deactivate still counts as awake, and static or kinematic actors
    // never report sleep.
    return isSimulatedDynamic() && body->getActivationState() == ISLAND_SLEEPING;
}

void ActorImpl::saveToDesc(NxActorDesc& d) const
{
    d.globalPose = getGlobalPose();
    // Pointers and shapes are left empty, so the descriptor refers to nothing owned by the actor.
    // Body data comes separately from saveBodyToDesc.
    d.body = nullptr;
    d.density = 0;
    d.flags = actorFlags;
    d.group = group;
    d.userData = nullptr;
    d.name = nullptr;
    d.shapes.clear();
}

bool ActorImpl::saveBodyToDesc(NxBodyDesc& d) const
{
    if (!dynamic) return false;
    // Defaults go in first, so fields not assigned below do not keep the caller's old values.
    d.setToDefault();
    d.massLocalPose = ToNx(massLocal);
    // Inertia and mass come from the stored fields, because Bullet holds zero for both while the
    // actor is kinematic.
    d.massSpaceInertia = ToNx(inertia);
    d.mass = static_cast<NxReal>(mass);
    d.linearVelocity = getLinearVelocity();
    d.angularVelocity = getAngularVelocity();
    d.linearDamping = linearDampingCoef;
    d.angularDamping = angularDampingCoef;
    d.maxAngularVelocity = maxAngularVelocity;
    d.flags = bodyFlags;
    return true;
}

}  // namespace zn::px
