// The scene: the Bullet world, its actors in creation order, joints, effectors, materials
// and the two queries. Stepping and reports are in scene_step.cpp.
#include <algorithm>
#include <cassert>
#include <cmath>

#include "platform/physx/src/internal.h"

namespace zn::px {

namespace {

// Empties manifolds of shape pairs the group tables no longer let collide, just before the
// solver would use them.
class World : public btDiscreteDynamicsWorld {
public:
    // The scene is still under construction when it makes its world, so the reference is only
    // stored here, not used.
    World(SceneImpl& s, btDispatcher* d, btBroadphaseInterface* b, btConstraintSolver* c,
          btCollisionConfiguration* cfg)
        : btDiscreteDynamicsWorld(d, b, c, cfg),
          scene_(s)
    {
    }
    // Bullet gets here after collision detection has filled the manifolds and before it moves the
    // bodies, so a manifold emptied now has no effect on this sub-step's motion.
    void solveConstraints(btContactSolverInfo& info) override
    {
        scene_.sanitizeManifolds();
        btDiscreteDynamicsWorld::solveConstraints(info);
    }

private:
    SceneImpl& scene_;
};

// The user index tells what the user pointer holds: a ShapeCore for a trigger object, an ActorImpl
// otherwise. It must be tested before the cast. The checks then go from whole actors to single
// shapes.
bool ObjectsMayCollide(const btCollisionObject* o0, const btCollisionObject* o1)
{
    bool t0 = o0->getUserIndex() == kTriggerObject;
    bool t1 = o1->getUserIndex() == kTriggerObject;
    if (t0 && t1) return false;
    ActorImpl* a0 = t0 ? static_cast<ShapeCore*>(o0->getUserPointer())->actor
                       : static_cast<ActorImpl*>(o0->getUserPointer());
    ActorImpl* a1 = t1 ? static_cast<ShapeCore*>(o1->getUserPointer())->actor
                       : static_cast<ActorImpl*>(o1->getUserPointer());
    if (a0 == a1) return false;
    SceneImpl& scene = a0->scene;
    if (!scene.actorsMayTouch(a0, a1)) return false;
    // Single shapes are checked here; shapes inside compounds by the child callbacks.
    ShapeCore* s0 = t0 ? static_cast<ShapeCore*>(o0->getUserPointer())
                       : (a0->compound ? nullptr : a0->childShape(-1));
    ShapeCore* s1 = t1 ? static_cast<ShapeCore*>(o1->getUserPointer())
                       : (a1->compound ? nullptr : a1->childShape(-1));
    // A body that is neither trigger nor compound must have its one shape by now; without it there
    // is nothing to test. A null shape of a compound is fine and falls through to the final true.
    if ((!t0 && !a0->compound && !s0) || (!t1 && !a1->compound && !s1)) return false;
    if (s0 && s1) return scene.shapesCollide(s0, s1);
    return true;
}

// Returning early skips contact generation for the pair but leaves it in the broadphase, so a
// change of the group tables takes effect at the next sub-step. Points found earlier may also
// remain in its manifold, which is why World empties such manifolds before solving.
void NearCallback(btBroadphasePair& pair, btCollisionDispatcher& dispatcher,
                  const btDispatcherInfo& info)
{
    auto* o0 = static_cast<btCollisionObject*>(pair.m_pProxy0->m_clientObject);
    auto* o1 = static_cast<btCollisionObject*>(pair.m_pProxy1->m_clientObject);
    if (!ObjectsMayCollide(o0, o1)) return;
    btCollisionDispatcher::defaultNearCallback(pair, dispatcher, info);
}

}  // namespace

SceneImpl::SceneImpl(SdkImpl& s, const NxSceneDesc& d) : sdk(s), desc(d)
{
    ++Live().scenes;
    // The first scene makes the collision configuration and later ones share it. It belongs to the
    // SDK object, so that must outlive its scenes.
    if (!sdk.collisionConfig)
        sdk.collisionConfig = std::make_unique<btDefaultCollisionConfiguration>();
    dispatcher = std::make_unique<btCollisionDispatcher>(sdk.collisionConfig.get());
    dispatcher->setNearCallback(NearCallback);
    broadphase = std::make_unique<btDbvtBroadphase>();
    solver = std::make_unique<btSequentialImpulseConstraintSolver>();
    // The world keeps plain pointers to the dispatcher, broadphase and solver, so these are built
    // first and must live as long as it does.
    world = std::make_unique<World>(*this, dispatcher.get(), broadphase.get(), solver.get(),
                                    sdk.collisionConfig.get());
    world->getSolverInfo().m_numIterations = 10;
    gravity = ToBt(d.gravity);
    world->setGravity(gravity);
    setTiming(d.maxTimestep, d.maxIter, d.timeStepMethod);
    // Index 0 is the default material every unknown index falls back to.
    auto def = std::make_unique<MaterialImpl>();
    def->index = 0;
    def->desc.dynamicFriction = 0.5f;
    def->desc.staticFriction = 0.5f;
    materials.push_back(std::move(def));
    actorCapacity = 64;
    actorBuffers.push_back(std::make_unique<NxActor*[]>(actorCapacity));
    actorArray = actorBuffers.back().get();
}

// Constraints leave the world before their joints are destroyed, and before the bodies they refer
// to go. Actors likewise leave the world before they are deleted, so Bullet is never left holding
// a dead pointer.
SceneImpl::~SceneImpl()
{
    --Live().scenes;
    for (auto& j : joints) world->removeConstraint(j->constraint.get());
    joints.clear();
    effectors.clear();
    for (auto& a : actorStore) a->removeFromWorld();
    actorStore.clear();
}

NxPhysicsSDK& SceneImpl::getPhysicsSDK() { return sdk; }

void SceneImpl::setTiming(NxReal maxTimestep, NxU32 iter, NxTimeStepMethod)
{
    // An unusable value leaves the previous setting in place. This keeps subStep above zero, which
    // simulate relies on when it divides by it, and maxIter at one or more.
    if (std::isfinite(maxTimestep) && maxTimestep > 0) subStep = maxTimestep;
    if (iter >= 1) maxIter = iter;
}

void SceneImpl::setGravity(const NxVec3& g)
{
    if (!g.isFinite()) return;
    gravity = ToBt(g);
    // Bullet gives the new gravity to awake bodies only; a sleeping one would keep the old
    // gravity even after it wakes. Bodies with gravity switched off keep none.
    world->setGravity(gravity);
    for (auto& a : actorStore) {
        if (!a->isSimulatedDynamic() || (a->bodyFlags & NX_BF_DISABLE_GRAVITY)) continue;
        a->body->setGravity(gravity);
        // A sleeping body is not moved by Bullet, so without waking it would hang where it rested
        // until something else disturbed it.
        a->body->activate(true);
    }
}

// A shape may go on naming a released material: its slot is then empty and the shape reads the
// default. The reference stays good while materials are added, since the vector holds pointers,
// but not past the release of that material.
const MaterialImpl& SceneImpl::materialAt(NxMaterialIndex i) const
{
    if (i < materials.size() && materials[i]) return *materials[i];
    return *materials[0];
}

bool SceneImpl::actorsMayTouch(const ActorImpl* a, const ActorImpl* b) const
{
    if (a == b) return false;
    // The flags are joined, so one actor with collision disabled is enough to rule out the pair.
    if ((a->actorFlags | b->actorFlags) & NX_AF_DISABLE_COLLISION) return false;
    return !(sdk.pairFlagsOf(a->group, b->group) & NX_IGNORE_PAIR);
}

bool SceneImpl::shapesCollide(const ShapeCore* a, const ShapeCore* b) const
{
    if (a->actor == b->actor) return false;
    if (a->isTrigger() && b->isTrigger()) return false;
    // The table is read as first group, then second, and callers pass bodies in whatever order
    // Bullet has them. Both entries of a group pair must agree for the answer not to depend on
    // that order.
    return sdk.collide[a->group][b->group];
}

// The index is the child number that Bullet reports with a contact or ray hit. A trigger object
// stands for one shape, so it ignores the index; an object of neither kind gives null.
ShapeCore* SceneImpl::shapeOf(const btCollisionObject* o, int index) const
{
    if (o->getUserIndex() == kTriggerObject) return static_cast<ShapeCore*>(o->getUserPointer());
    if (o->getUserIndex() != kActorObject) return nullptr;
    return static_cast<ActorImpl*>(o->getUserPointer())->childShape(index);
}

void SceneImpl::appendActor(ActorImpl* a)
{
    if (actorCount == actorCapacity) {
        // A fresh buffer: the old one stays readable for a walk in progress.
        NxU32 cap = actorCapacity * 2;
        auto grown = std::make_unique<NxActor*[]>(cap);
        std::copy(actorArray, actorArray + actorCount, grown.get());
        // Capacity doubles, 64 to 128 and so on. Older buffers are kept until the next simulate,
        // which drops all but the newest.
        actorBuffers.push_back(std::move(grown));
        actorArray = actorBuffers.back().get();
        actorCapacity = cap;
    }
    actorArray[actorCount++] = a;
}

void SceneImpl::removeActorFromArray(ActorImpl* a)
{
    NxActor** end = actorArray + actorCount;
    NxActor** it = std::find(actorArray, end, static_cast<NxActor*>(a));
    if (it == end) return;
    // Closing the gap by shifting, rather than moving the last actor into it, keeps the array in
    // creation order.
    std::copy(it + 1, end, it);
    --actorCount;
}

NxActor* SceneImpl::createActor(const NxActorDesc& d)
{
    assert(!locked && "actors are made between steps (defer through the command queue)");
    // The assert stops debug builds; where asserts are compiled out, the call is refused with null
    // instead. The other create and release methods follow the same pattern.
    if (locked || !d.isValid()) return nullptr;
    for (const NxShapeDesc* s : d.shapes) {
        if (s->type == NX_SHAPE_CONVEX &&
            static_cast<const ConvexMeshImpl*>(static_cast<const NxConvexShapeDesc*>(s)->meshData)
                ->points.empty())
            return nullptr;
    }
    // The unique_ptr owns the half-built actor, so each early return below destroys it before it
    // has entered the world. A serial used up that way leaves a gap, which does not matter because
    // serials only give the order of creation.
    auto actor = std::make_unique<ActorImpl>(*this, nextSerial++);
    ActorImpl* a = actor.get();
    a->userData = d.userData;
    if (d.name) a->name = d.name;
    a->group = d.group;
    a->actorFlags = d.flags;
    a->dynamic = d.body != nullptr;
    for (const NxShapeDesc* sd : d.shapes) {
        auto shape = MakeShape(*sd, *a);
        if (!shape) return nullptr;
        // Both lists are filled in step: shapes owns the objects, shapePtrs holds their public
        // interfaces in the same order.
        a->shapePtrs.push_back(shape->self);
        a->shapes.push_back(std::move(shape));
    }
    btRigidBody::btRigidBodyConstructionInfo info(0, nullptr, nullptr);
    a->body = std::make_unique<btRigidBody>(info);
    // Pointer and index must be set before addToWorld, because the near callback and the queries
    // read them to get from a Bullet object back to its actor.
    a->body->setUserPointer(a);
    a->body->setUserIndex(kActorObject);
    a->rebuildCollision();
    btTransform pose = ToBt(d.globalPose);

    if (a->dynamic) {
        const NxBodyDesc& b = *d.body;
        a->bodyFlags = b.flags;
        bool made = false;
        // A given mass wins over density. With an inertia as well, both are taken as they are;
        // with mass alone, the shapes supply the inertia. Mass 0 and density 2 leads to
        // updateMassFromShapes(2, 0).
        if (b.mass > 0) {
            if (b.massSpaceInertia.x > 0 || b.massSpaceInertia.y > 0 || b.massSpaceInertia.z > 0) {
                a->mass = b.mass;
                a->inertia = ToBt(b.massSpaceInertia);
                a->massLocal = ToBt(b.massLocalPose);
                // The body's own frame lies at the actor pose times massLocal, as stepOnce also
                // places it, so the collision shape has to be built again once massLocal changes.
                a->rebuildCollision();
                made = true;
            } else {
                made = a->updateMassFromShapes(0, b.mass);
            }
        } else if (d.density > 0) {
            made = a->updateMassFromShapes(d.density, 0);
        }
        if (!made) {
            // Only a simulated body without a mass is refused. One whose mass is given but whose
            // shapes yield no inertia goes on to the fallback: mass 5 then gets an inertia of 5
            // about each axis.
            if (!(b.flags & NX_BF_KINEMATIC) && !(b.mass > 0)) return nullptr;
            // A kinematic body needs no mass of its own; give it one for when it turns dynamic.
            if (!a->updateMassFromShapes(0, b.mass > 0 ? b.mass : 1.0f)) {
                a->mass = b.mass > 0 ? b.mass : 1.0f;
                a->inertia = btVector3(a->mass, a->mass, a->mass);
            }
        }
        a->linearDampingCoef = b.linearDamping;
        a->angularDampingCoef = b.angularDamping;
        a->maxAngularVelocity = b.maxAngularVelocity;
        a->body->setDamping(0, 0);
        a->setLinearDamping(b.linearDamping);
        a->setAngularDamping(b.angularDamping);
        // Bullet takes both thresholds in one call, so a negative, meaning unset, value is filled
        // with Bullet's default: 0.2 and -1 become 0.2 and 1.0. With both unset the call is
        // skipped.
        if (b.sleepLinearVelocity >= 0 || b.sleepAngularVelocity >= 0)
            a->body->setSleepingThresholds(
                b.sleepLinearVelocity >= 0 ? b.sleepLinearVelocity : 0.8f,
                b.sleepAngularVelocity >= 0 ? b.sleepAngularVelocity : 1.0f);
    }
    a->setPoseInternal(pose);
    if (a->dynamic) a->applyBodyFlags();
    // The flag is already in actorFlags; raising it again runs the setter now that there is a body
    // to act on.
    if (a->actorFlags & NX_AF_DISABLE_RESPONSE) a->raiseActorFlag(NX_AF_DISABLE_RESPONSE);
    a->addToWorld();
    if (a->dynamic) {
        a->setLinearVelocity(d.body->linearVelocity);
        a->setAngularVelocity(d.body->angularVelocity);
        // Sleep comes after the velocities, so that setting them cannot undo it.
        if (d.body->wakeUpCounter <= 0 && a->isSimulatedDynamic()) a->putToSleep();
    }
    a->syncTriggers();
    // actorStore owns the actor, while the array from appendActor only lists it for callers and
    // queries. The plain pointer stays valid because the move changes the owner, not the object.
    actorStore.push_back(std::move(actor));
    appendActor(a);
    return a;
}

void SceneImpl::releaseActor(NxActor& actorRef)
{
    assert(!locked && "actors are released between steps (defer through the command queue)");
    if (locked) return;
    ActorImpl* a = impl(actorRef);
    auto it = std::find_if(actorStore.begin(), actorStore.end(),
                           [a](const std::unique_ptr<ActorImpl>& p) { return p.get() == a; });
    if (it == actorStore.end()) return;
    // The loop runs backwards because each release erases an entry, which shifts only those
    // already visited. Joints and effectors go first since they hold pointers to this actor.
    for (size_t i = joints.size(); i-- > 0;)
        if (joints[i]->actors[0] == a || joints[i]->actors[1] == a)
            releaseJointCore(joints[i].get());
    for (size_t i = effectors.size(); i-- > 0;)
        if (effectors[i]->bodies[0] == a || effectors[i]->bodies[1] == a)
            effectors.erase(effectors.begin() + static_cast<long>(i));
    // Undelivered contact and trigger events name the actor and its shapes, so they are purged
    // while those still exist. The erase at the end is what destroys the actor.
    dropActorFromReports(a);
    a->removeFromWorld();
    removeActorFromArray(a);
    actorStore.erase(it);
}

NxU32 SceneImpl::getNbStaticShapes() const
{
    NxU32 n = 0;
    for (auto& a : actorStore)
        if (!a->dynamic) n += a->getNbShapes();
    return n;
}

// Kinematic actors count as dynamic: the flag says that the actor was made with a body, not that
// forces move it.
NxU32 SceneImpl::getNbDynamicShapes() const
{
    NxU32 n = 0;
    for (auto& a : actorStore)
        if (a->dynamic) n += a->getNbShapes();
    return n;
}

NxJoint* SceneImpl::createJoint(const NxJointDesc& d)
{
    assert(!locked && "joints are made between steps");
    if (locked || !d.isValid()) return nullptr;
    for (NxActor* a : d.actor) {
        if (!a) continue;
        // Only addresses are compared, so the actor is not touched before it is known to belong
        // here. A null actor passes this check.
        if (std::none_of(actorStore.begin(), actorStore.end(),
                         [a](const std::unique_ptr<ActorImpl>& p) { return p.get() == a; }))
            return nullptr;  // an actor of another scene, or released
    }
    JointCore* j = nullptr;
    switch (d.type) {
    case NX_JOINT_PRISMATIC:
        j = MakePrismaticJoint(d);
        break;
    case NX_JOINT_REVOLUTE:
        j = MakeRevoluteJoint(d);
        break;
    case NX_JOINT_CYLINDRICAL:
        j = MakeCylindricalJoint(d);
        break;
    case NX_JOINT_SPHERICAL:
        j = MakeSphericalJoint(d);
        break;
    case NX_JOINT_POINT_ON_LINE:
        j = MakePointOnLineJoint(d);
        break;
    case NX_JOINT_POINT_IN_PLANE:
        j = MakePointInPlaneJoint(d);
        break;
    case NX_JOINT_DISTANCE:
        j = MakeDistanceJoint(d);
        break;
    case NX_JOINT_PULLEY:
        j = MakePulleyJoint(d);
        break;
    case NX_JOINT_FIXED:
        j = MakeFixedJoint(d);
        break;
    case NX_JOINT_D6:
        j = MakeD6Joint(d);
        break;
    default:
        return nullptr;
    }
    if (!j) return nullptr;
    j->scene = this;
    j->common(d);
    j->rebuild();
    // Until this point the joint is a plain pointer; from here the scene owns it. The caller gets
    // the public interface, not the JointCore.
    joints.emplace_back(j);
    for (ActorImpl* a : j->actors)
        if (a && a->isSimulatedDynamic()) a->body->activate(true);
    return j->self;
}

void SceneImpl::releaseJointCore(JointCore* j)
{
    for (size_t i = 0; i < joints.size(); ++i) {
        if (joints[i].get() != j) continue;
        world->removeConstraint(j->constraint.get());
        // A joint that broke in the last simulate may still wait for fetchResults, which would
        // otherwise report a destroyed joint.
        brokenJoints.erase(std::remove(brokenJoints.begin(), brokenJoints.end(), j),
                           brokenJoints.end());
        joints.erase(joints.begin() + static_cast<long>(i));
        // Entries after the erased one move down, so a walk in progress moves with them. With the
        // iterator at 3, releasing joint 1 makes it 2 and no joint is skipped; releasing joint 3
        // or later leaves it.
        if (i < jointIterator) --jointIterator;
        return;
    }
}

void SceneImpl::releaseJoint(NxJoint& joint)
{
    assert(!locked && "joints are released between steps");
    if (locked) return;
    for (auto& j : joints)
        if (j->self == &joint) {
            releaseJointCore(j.get());
            return;
        }
}

NxSpringAndDamperEffector* SceneImpl::createSpringAndDamperEffector(
    const NxSpringAndDamperEffectorDesc& d)
{
    assert(!locked && "effectors are made between steps");
    if (locked || !d.isValid()) return nullptr;
    auto e = std::make_unique<EffectorImpl>();
    e->scene = this;
    if (d.name) e->name = d.name;
    e->userData = d.userData;
    e->setBodies(d.body1, d.pos1, d.body2, d.pos2);
    e->setLinearSpring(d.springDistCompressSaturate, d.springDistRelaxed,
                       d.springDistStretchSaturate, d.springMaxCompressForce,
                       d.springMaxStretchForce);
    e->setLinearDamper(d.damperVelCompressSaturate, d.damperVelStretchSaturate,
                       d.damperMaxCompressForce, d.damperMaxStretchForce);
    effectors.push_back(std::move(e));
    // The address stays valid when the vector grows, because only the owning pointers move.
    return effectors.back().get();
}

void SceneImpl::releaseEffector(NxEffector& e)
{
    assert(!locked && "effectors are released between steps");
    if (locked) return;
    for (size_t i = 0; i < effectors.size(); ++i)
        if (effectors[i].get() == &e) {
            effectors.erase(effectors.begin() + static_cast<long>(i));
            return;
        }
}

NxMaterial* SceneImpl::createMaterial(const NxMaterialDesc& d)
{
    assert(!locked && "materials are made between steps");
    // An index is the slot number and slots are not reused, so released materials still count
    // towards the limit. The highest index handed out is 0xfffe.
    if (locked || !d.isValid() || materials.size() >= 0xffff) return nullptr;
    auto m = std::make_unique<MaterialImpl>();
    m->index = static_cast<NxMaterialIndex>(materials.size());
    m->desc = d;
    materials.push_back(std::move(m));
    return materials.back().get();
}

void SceneImpl::releaseMaterial(NxMaterial& m)
{
    assert(!locked && "materials are released between steps");
    if (locked) return;
    NxMaterialIndex i = m.getMaterialIndex();
    // The default material cannot be released, since materialAt needs slot 0 filled. Comparing the
    // address turns away a material of another scene that happens to have the same index.
    if (i == 0 || i >= materials.size() || materials[i].get() != &m) return;
    materials[i].reset();  // indices of later materials stay as they are
}

NxU32 SceneImpl::getNbMaterials() const
{
    NxU32 n = 0;
    // Emptied slots are skipped and the default counts: three created and one released gives 3.
    for (auto& m : materials) n += m ? 1 : 0;
    return n;
}

namespace {

bool TypeWanted(NxShapesType type, const ActorImpl* a)
{
    if (type == NX_ALL_SHAPES) return true;
    return a->dynamic ? (type & NX_DYNAMIC_SHAPES) != 0 : (type & NX_STATIC_SHAPES) != 0;
}

// Finds the nearest shape that passes the filters. The scene, type and groups have no defaults and
// must be set before the ray test.
struct RayCallback : btCollisionWorld::RayResultCallback {
    const SceneImpl* scene;
    NxShapesType type;
    NxU32 groups;
    ShapeCore* best = nullptr;
    btVector3 normal;

    // This replaces Bullet's own group and mask test, so trigger objects can be hit too. Only the
    // actor is judged here, because which shape of a compound is struck is not known until there
    // is a hit.
    bool needsCollision(btBroadphaseProxy* proxy) const override
    {
        auto* o = static_cast<btCollisionObject*>(proxy->m_clientObject);
        ActorImpl* a = o->getUserIndex() == kTriggerObject
                           ? static_cast<ShapeCore*>(o->getUserPointer())->actor
                           : static_cast<ActorImpl*>(o->getUserPointer());
        return TypeWanted(type, a);
    }
    btScalar addSingleResult(btCollisionWorld::LocalRayResult& r, bool normalInWorld) override
    {
        int index = r.m_localShapeInfo ? r.m_localShapeInfo->m_triangleIndex : -1;
        ShapeCore* s = scene->shapeOf(r.m_collisionObject, index);
        // Returning the unchanged fraction rejects the hit without shortening the ray, so a wanted
        // shape behind this one is still found. Groups must be below 32 for the shift.
        if (!s || !(groups & (1u << s->group))) return m_closestHitFraction;
        if (r.m_hitFraction >= m_closestHitFraction) return m_closestHitFraction;
        // A nearer hit shortens the ray for the rest of the test. At equal distance the first
        // shape found stays.
        m_closestHitFraction = r.m_hitFraction;
        m_collisionObject = r.m_collisionObject;
        best = s;
        normal = normalInWorld
                     ? r.m_hitNormalLocal
                     : r.m_collisionObject->getWorldTransform().getBasis() * r.m_hitNormalLocal;
        return r.m_hitFraction;
    }
};

}  // namespace

NxShape* SceneImpl::raycastClosestShape(const NxRay& ray, NxShapesType type, NxRaycastHit& hit,
                                        NxU32 groups, NxReal maxDist)
{
    NxVec3 dir = ray.dir;
    // normalize returns the former length, so 0 means there was no direction to follow. On any
    // null return the hit is left as the caller passed it.
    if (!ray.orig.isFinite() || !dir.isFinite() || dir.normalize() == 0) return nullptr;
    // Far enough for any level, near enough for float precision.
    NxReal length = std::min<NxReal>(std::isnan(maxDist) ? 0 : maxDist, 1.0e5f);
    // The comparison is written so that zero and negative lengths fail, as does a NaN distance,
    // turned into 0 above. An infinite distance has become 1.0e5 and passes.
    if (!(length > 0)) return nullptr;
    btVector3 from = ToBt(ray.orig), to = ToBt(ray.orig + dir * length);
    RayCallback cb;
    cb.scene = this;
    cb.type = type;
    cb.groups = groups;
    world->rayTest(from, to, cb);
    if (!cb.best) return nullptr;
    hit.shape = cb.best->self;
    // The fraction is relative to the capped length: 0.2 of a 50-unit ray is a distance of 10.
    hit.distance = static_cast<NxReal>(cb.m_closestHitFraction) * length;
    hit.worldImpact = ray.orig + dir * hit.distance;
    // A near-zero normal is passed on as it is, since normalizing it would divide by almost
    // nothing.
    hit.worldNormal = ToNx(cb.normal.fuzzyZero() ? cb.normal : cb.normal.normalized());
    hit.materialIndex = cb.best->material;
    hit.faceID = 0;
    return hit.shape;
}

// Tests the sphere against each shape's world bounding box, not its exact surface, so a shape can
// be reported when only a corner of its box is reached. Results come in creation order of the
// actors.
NxU32 SceneImpl::overlapSphereShapes(const NxSphere& sphere, NxShapesType type, NxU32 nbShapes,
                                     NxShape** out, NxUserEntityReport<NxShape*>* callback,
                                     NxU32 activeGroups)
{
    if (!sphere.center.isFinite() || !std::isfinite(sphere.radius) || sphere.radius < 0) return 0;
    std::vector<NxShape*> found;
    NxReal r2 = sphere.radius * sphere.radius;
    for (NxU32 i = 0; i < actorCount; ++i) {
        auto* a = static_cast<ActorImpl*>(actorArray[i]);
        if (!TypeWanted(type, a)) continue;
        for (auto& s : a->shapes) {
            if (!(activeGroups & (1u << s->group))) continue;
            NxBounds3 b;
            s->worldBounds(b);
            NxReal d2 = 0;
            for (int k = 0; k < 3; ++k) {
                NxReal c = sphere.center[k];
                // Per axis this is the distance from the centre to the box, and 0 inside its span:
                // for a span of 0 to 2, a centre at 5 gives 3. The squares add up to the squared
                // distance to the nearest point, and exact touching counts.
                NxReal e = c < b.min[k] ? b.min[k] - c : (c > b.max[k] ? c - b.max[k] : 0);
                d2 += e * e;
            }
            if (d2 <= r2) found.push_back(s->self);
        }
    }
    // At most nbShapes entries are written, but the return value is the full count, so a larger
    // result tells the caller the array was too short.
    if (out)
        for (NxU32 i = 0; i < nbShapes && i < found.size(); ++i) out[i] = found[i];
    // The callback gets the whole list in one call, after the walk over the actors has ended, and
    // is not called when nothing was found.
    if (callback && !found.empty())
        callback->onEvent(static_cast<NxU32>(found.size()), found.data());
    return static_cast<NxU32>(found.size());
}

}  // namespace zn::px
