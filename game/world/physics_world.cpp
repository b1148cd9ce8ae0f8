// The physics world on the SDK stand-in: SDK and scene, the step, the reports, joints and the
// actor operations of the game.
#include "game/world/physics_world.h"

#include "game/presentation/nx_mesh_cache.h"

#include "game/presentation/materials.h"

#include <memory>
#include <vector>

#include "engine/core/trace.h"
#include "engine/core/vector_math.h"
#include "engine/effects/debris.h"
#include "engine/effects/particle_manager.h"
#include "engine/effects/track_manager.h"
#include "game/world/command_queue.h"
#include "game/world/game_object.h"
#include "game/state/game_state.h"
#include "game/world/level_file.h"
#include "game/state/named_constants.h"
#include "game/world/object_types.h"
#include "game/world/scene_xml.h"

// Both pointers are tested for null throughout the code below, so calls made before CreatePhysics
// or CreateScene, or after ReleasePhysics, return without doing anything.
NxPhysicsSDK* g_PhysicsSDK = nullptr;
NxScene* g_Scene = nullptr;
qvTriggerReport g_TriggerReport;
qvContactReport g_ContactReport;

namespace {

// Ball flag: a powerful ball kills bricks through its trigger shapes.
constexpr uint32_t kBallPowerful = 0x8000;

// Null until SetBrickKiller hands one in, so onTrigger tests it before each call.
BrickKiller g_BrickKiller = nullptr;

// Null for a null actor, so callers can pass the result of a failed search straight in and test
// only the object.
CGrObject* ObjectOf(NxActor* actor)
{
    return actor ? CGrObject::FromUserData(actor->userData) : nullptr;
}

// Each joint kind needs its own descriptor class. CreateJoint fills the common part through the
// base class and casts back only for a revolute joint. A type outside the list gives null, which
// CreateJoint passes on as its own failure.
std::unique_ptr<NxJointDesc> NewJointDesc(int type)
{
    switch (type) {
    case NX_JOINT_PRISMATIC:
        return std::make_unique<NxPrismaticJointDesc>();
    case NX_JOINT_REVOLUTE:
        return std::make_unique<NxRevoluteJointDesc>();
    case NX_JOINT_CYLINDRICAL:
        return std::make_unique<NxCylindricalJointDesc>();
    case NX_JOINT_SPHERICAL:
        return std::make_unique<NxSphericalJointDesc>();
    case NX_JOINT_POINT_ON_LINE:
        return std::make_unique<NxPointOnLineJointDesc>();
    case NX_JOINT_POINT_IN_PLANE:
        return std::make_unique<NxPointInPlaneJointDesc>();
    case NX_JOINT_DISTANCE:
        return std::make_unique<NxDistanceJointDesc>();
    case NX_JOINT_PULLEY:
        return std::make_unique<NxPulleyJointDesc>();
    case NX_JOINT_FIXED:
        return std::make_unique<NxFixedJointDesc>();
    case NX_JOINT_D6:
        return std::make_unique<NxD6JointDesc>();
    default:
        return nullptr;
    }
}

// Writes six floats. The box starts empty, so the first combine takes over the first shape's box
// and later ones widen it: x ranges of -1 to 1 and 0 to 3 become -1 to 3.
void WorldBounds(NxActor* actor, float* bounds)
{
    NxBounds3 all;
    NxShape* const* shapes = actor->getShapes();
    for (NxU32 i = 0; i < actor->getNbShapes(); ++i) {
        NxBounds3 b;
        shapes[i]->getWorldBounds(b);
        all.combine(b);
    }
    bounds[0] = all.min.x;
    bounds[1] = all.min.y;
    bounds[2] = all.min.z;
    bounds[3] = all.max.x;
    bounds[4] = all.max.y;
    bounds[5] = all.max.z;
}

}  // namespace

// Must succeed before CreateScene, which does nothing without an SDK. No scene exists yet when
// this returns.
HRESULT CreatePhysics()
{
    g_PhysicsSDK = NxCreatePhysicsSDK(NX_PHYSICS_SDK_VERSION, nullptr, nullptr);
    if (!g_PhysicsSDK) {
        Trace("Error creating Physics SDK.\n");
        return E_FAIL;
    }
    // Parameters belong to the SDK, not to a scene, so setting them once here covers each scene
    // that CreateScene makes later.
    g_PhysicsSDK->setParameter(NxParameter(56), -0.01f);
    for (int p : {9, 39, 37, 29, 27, 13, 14}) g_PhysicsSDK->setParameter(NxParameter(p), 1.0f);
    return 0;
}

// Tears down from the dependent to the owner: debris, level, scene, SDK, then the mesh cache. A
// second call finds the null SDK pointer and returns.
void ReleasePhysics()
{
    if (!g_PhysicsSDK) return;
    // The debris report leaves the scene before the scene goes.
    g_DebrisManager.ReleaseAll();
    if (g_Scene) {
        // The level is emptied while g_Scene is still set, because ReleaseActor does nothing
        // without a scene and the objects would stay undeleted.
        ClearLevel();
        g_PhysicsSDK->releaseScene(*g_Scene);
        g_Scene = nullptr;
        SetPhysicsMaterialScene(nullptr);
    }
    g_PhysicsSDK->release();
    g_PhysicsSDK = nullptr;
    // The convex meshes went with the SDK: a later SDK (tests, tools) must not be handed them.
    g_ConvexMeshManager.ReleaseAll(nullptr);
}

// Repeats the scene part of ReleasePhysics but keeps the SDK and the mesh cache, so convex meshes
// already loaded serve the next level too.
void CreateScene(float gx, float gy, float gz)
{
    if (!g_PhysicsSDK) return;
    g_DebrisManager.ReleaseAll();
    if (g_Scene) {
        ClearLevel();
        g_PhysicsSDK->releaseScene(*g_Scene);
        g_Scene = nullptr;
        SetPhysicsMaterialScene(nullptr);
    }
    NxSceneDesc desc;
    desc.broadPhase = NX_BROADPHASE_COHERENT;
    desc.gravity = NxVec3(gx, gy, gz);
    desc.userNotify = nullptr;
    desc.userTriggerReport = &g_TriggerReport;
    desc.userContactReport = &g_ContactReport;
    // With the fixed method a pass is cut into steps of 1/60 s, at most 8 of them, so one call
    // advances the scene by no more than 8/60, about 0.13 s. A stalled pass of 0.5 s would be 30
    // steps, but only 8 run.
    desc.maxTimestep = 1.0f / 60.0f;
    desc.maxIter = 8;
    desc.timeStepMethod = NX_TIMESTEP_FIXED;
    desc.maxBounds = nullptr;
    desc.limits = nullptr;
    desc.groundPlane = false;
    desc.boundsPlanes = false;
    desc.collisionDetection = true;
    desc.userData = nullptr;
    g_Scene = g_PhysicsSDK->createScene(desc);
    SetPhysicsMaterialScene(g_Scene);

    // Blast spheres report their touches with bricks and metal blocks; fragments fall through
    // everything that plays.
    static const int kBlastContacts[] = {CG_BRICK, CG_METAL};
    static const int kFragmentsPassThrough[] = {
        CG_BRICK, CG_METAL, CG_PRIZE, CG_BAT, CG_BALL, CG_OUT_OF_PLAY, CG_BALL_FIRST_SHAPE,
        CG_BULLET};
    // The 2 and the 8 are the lengths of the two arrays above and must follow them when a group is
    // added. Walls and boards are not in the second list, so it does not let fragments through
    // them.
    g_DebrisManager.Init(g_PhysicsSDK, CG_EXPLOSION, kBlastContacts, 2, CG_DEBRIS,
                         kFragmentsPassThrough, 8);
}

int StepPhysics(float seconds)
{
    if (!g_Scene) return 0;
    g_Scene->simulate(seconds);
    g_Scene->flushStream();
    // fetchResults is called without blocking, so this loop spins until the step is complete. The
    // contact and trigger reports run inside it, and when it ends the scene may be changed again.
    while (!g_Scene->fetchResults(NX_RIGID_BODY_FINISHED, false)) {}
    return 0;
}

// Each side is told about the other side's actor, not its object, so a handler must cope with a
// partner that carries no object.
void qvContactReport::onContactNotify(NxContactPair& pair, NxU32 events)
{
    if (CGrObject* first = ObjectOf(pair.actors[0])) first->OnContact(pair.actors[1], events);
    // Read again: the first handler may have changed what the second actor carries.
    if (CGrObject* second = ObjectOf(pair.actors[1])) second->OnContact(pair.actors[0], events);
}

// The rows below are separate tests, not alternatives, and one touch can match several of them. A
// handler must therefore not delete either object on the spot, since later rows read both again.
void qvTriggerReport::onTrigger(NxShape& triggerShape, NxShape& otherShape, NxTriggerFlag status)
{
    // Only the moment of entering counts. Reacting to the stay events as well would repeat the
    // kill on every step of the overlap.
    if (!(status & NX_TRIGGER_ON_ENTER)) return;
    CGrObject* t = ObjectOf(&triggerShape.getActor());
    CGrObject* o = ObjectOf(&otherShape.getActor());
    if (!t || !o) return;
    CBrick* brick = o->AsBrick();
    if (t->m_Type == OT_BALL && (t->m_Flags & kBallPowerful) && brick && g_BrickKiller)
        g_BrickKiller(brick);
    if (t->m_Type == OT_BALL && o->m_Type == OT_DYNAMITE) o->Die();
    if (t->m_Type == OT_BULLET && brick && g_BrickKiller) g_BrickKiller(brick);
    // In this row and the next it is the bullet that ends, by Remove at a board and by Die at a
    // metal block; the object it met is left alone.
    if (t->m_Type == OT_BULLET && o->m_Type == OT_BOARD) t->Remove();
    if (t->m_Type == OT_BULLET && o->m_Type == OT_METALL) t->Die();
    // The scene must not change while results are being fetched, so the ball's actor only gets a
    // command here.
    if (t->m_Type == OT_TELEPORTSRC && o->m_Type == OT_BALL)
        g_CommandQueue.PostKind21(&otherShape.getActor(), 0);
}

// Replaces the previous handler; null switches the brick rows of onTrigger off again.
void SetBrickKiller(BrickKiller kill) { g_BrickKiller = kill; }

NxJoint* CreateJoint(int type, NxActor* actor0, NxActor* actor1, const float* anchor,
                     const float* axis, int motor, int freeSpin, double motorMaxForce,
                     double motorVelTarget, int collision, const float* spring)
{
    std::unique_ptr<NxJointDesc> desc = NewJointDesc(type);
    if (!desc || !g_Scene) return nullptr;
    // The actors must be set before the anchor and axis: the setGlobal calls convert world vectors
    // into the local frames of the actors the descriptor holds at that moment.
    desc->actor[0] = actor0;
    desc->actor[1] = actor1;
    if (anchor) desc->setGlobalAnchor(NxVec3(anchor));
    if (axis) desc->setGlobalAxis(NxVec3(axis));
    if (type == NX_JOINT_REVOLUTE) {
        // The cast holds because NewJointDesc makes exactly this class for this type.
        auto& revolute = static_cast<NxRevoluteJointDesc&>(*desc);
        if (motor) {
            revolute.flags |= NX_RJF_MOTOR_ENABLED;
            revolute.motor.velTarget = static_cast<NxReal>(motorVelTarget);
            revolute.motor.maxForce = static_cast<NxReal>(motorMaxForce);
            revolute.motor.freeSpin = freeSpin ? 1 : 0;
        }
        if (spring) {
            revolute.flags |= NX_RJF_SPRING_ENABLED;
            revolute.spring = NxSpringDesc(spring[0], spring[1], spring[2]);
        }
    }
    // Jointed actors ignore contacts with each other unless this flag is set.
    if (collision) desc->jointFlags |= NX_JF_COLLISION_ENABLED;
    return g_Scene->createJoint(*desc);
}

NxJoint* CreateJointByName(const char* typeName, NxActor* actor0, NxActor* actor1,
                           const float* anchor, const float* axis, int motor, int freeSpin,
                           double motorMaxForce, double motorVelTarget, int collision,
                           const float* spring)
{
    // A null name becomes -1, which the range test below refuses like any other value outside the
    // joint types.
    int type = typeName ? LookupNamedConstant(typeName) : -1;
    if (type < NX_JOINT_PRISMATIC || type > NX_JOINT_D6) return nullptr;
    return CreateJoint(type, actor0, actor1, anchor, axis, motor, freeSpin, motorMaxForce,
                       motorVelTarget, collision, spring);
}

// The joints still exist when this returns. Only queuing their release keeps the scene's joint
// iterator and the count taken before the loop valid during the walk.
void ReleaseActorJoints(NxActor* actor)
{
    if (!g_Scene || !actor) return;
    g_Scene->resetJointIterator();
    NxU32 count = g_Scene->getNbJoints();
    for (NxU32 i = 0; i < count; ++i) {
        NxJoint* joint = g_Scene->getNextJoint();
        if (!joint) break;
        NxActor* a0 = nullptr;
        NxActor* a1 = nullptr;
        joint->getActors(&a0, &a1);
        // Both ends are compared, since the actor may be on either side and the other end may be
        // null, the world.
        if (a0 == actor || a1 == actor) g_CommandQueue.PostKind8(joint, 0);
    }
}

void ReleaseActor(NxActor* actor)
{
    if (!actor || !g_Scene) return;
    CGrObject* object = ObjectOf(actor);
    if (object && object->m_Actor == actor) {
        // Deleted before the clean-up below, so that a command the destructor might post for this
        // actor is dropped with the rest.
        delete object;
        // Until the actor is released, ObjectOf on it must not lead to the deleted object.
        actor->userData = nullptr;
    } else if (object) {
        // One of several actors (a cloth's particle): the object stays and must forget it, or
        // deleting the object later would write to the released actor.
        std::erase(object->m_ExtraActors, actor);
    }
    // Nothing queued or listed may reach the actor once it is gone: a stale command could act
    // on a new actor made at the same address.
    g_CommandQueue.RemoveCommandsFor(actor);
    // Takes the actor out of g_LoadedObjects and g_ObjectsByName, which hold plain pointers.
    ForgetSceneActor(actor);
    g_TrackManager.RemoveObject(actor);
    // A debris actor released with the rest of a level must not be released again by the debris.
    g_DebrisManager.ForgetActor(actor);
    // Effects following the actor play out where it was.
    g_ParticleManager.DetachOwner(actor);
    // Comes last, because the steps above still use the actor.
    g_Scene->releaseActor(*actor);
}

// When the main actor carries the object, the object is deleted too, so the caller must not use
// its pointer afterwards.
void ReleaseObjectActor(CGrObject* object)
{
    if (object) ReleaseActor(object->m_Actor);
}

// Searches all actors of the scene on each call. The id is asked for with the actor, as one object
// can hold several.
NxActor* FindActorByObjectId(int id)
{
    if (!g_Scene) return nullptr;
    NxActor** actors = g_Scene->getActors();
    for (NxU32 i = 0, n = g_Scene->getNbActors(); i < n; ++i) {
        CGrObject* object = ObjectOf(actors[i]);
        if (object && object->GetId(actors[i]) == id) return actors[i];
    }
    return nullptr;
}

// The flag is what lets OnTrackItemMove drive the object. When no actor is found there is nothing
// to flag and null is returned.
NxActor* MarkObjectById(int id, void*)
{
    NxActor* actor = FindActorByObjectId(id);
    if (CGrObject* object = ObjectOf(actor)) object->m_Flags |= OF_CARRIED;
    return actor;
}

// An actor without an object is still attached, but OnTrackItemMove then leaves it where it is.
void AttachActorToTrack(znTrackTarget* target, NxActor* actor)
{
    if (!target || !actor) return;
    const NxMat34 pose = actor->getGlobalPose();
    // The rotation's rows in the renderer's sense: the actor's axes, the SDK's columns.
    const NxVec3 x = pose.M.getColumn(0), y = pose.M.getColumn(1);
    target->AttachItem(D3DXVECTOR3(pose.t.x, pose.t.y, pose.t.z), D3DXVECTOR3(x.x, x.y, x.z),
                       D3DXVECTOR3(y.x, y.y, y.z), actor);
    if (CGrObject* object = ObjectOf(actor)) {
        object->m_Flags |= OF_CARRIED;
        // Turning trigger mode off also unfreezes the object and, for anything but the board,
        // wakes the scene's actors.
        SetActorTriggerMode(actor, false);
    }
}

bool OnTrackItemMove(znTrackTargetItem* item, void*)
{
    CGrObject* object = item ? ObjectOf(item->actor) : nullptr;
    if (!object || !(object->m_Flags & OF_CARRIED)) return true;
    D3DXVECTOR3 rows[3] = {D3DXVECTOR3(1, 0, 0), D3DXVECTOR3(0, 1, 0), D3DXVECTOR3(0, 0, 1)};
    MatrixFromAxes(item->dir, item->up, rows, 4);
    NxMat33 rotation;
    // The rows become columns, the reverse of the reading in AttachActorToTrack. If rows[2] is (1,
    // 0, 0), the actor's local z points along world x.
    for (int i = 0; i < 3; ++i) rotation.setColumn(i, NxVec3(rows[i].x, rows[i].y, rows[i].z));
    g_CommandQueue.PostKind15(item->actor,
                              NxMat34(rotation, NxVec3(item->pos.x, item->pos.y, item->pos.z)), 0);
    // The last pose has been queued by now, so the object is given its place at the track's end
    // before the command to leave is posted.
    if (item->target && item->target->flags.Test(ZN_TARGET_HALTED)) {
        object->Reset();
        g_CommandQueue.PostKind32(item->actor, 0);
    }
    return true;
}

void WakeUpAllActors()
{
    if (!g_Scene || !HasGameFlags(GF_OBJECTS)) return;
    NxActor** actors = g_Scene->getActors();
    // The 0.4 is the time in seconds an actor stays awake even if nothing moves it. Sleeping
    // bodies would otherwise not notice that something around them has changed.
    for (NxU32 i = 0, n = g_Scene->getNbActors(); i < n; ++i) actors[i]->wakeUp(0.4f);
}

void SetActorTriggerMode(NxActor* actor, bool on)
{
    if (!actor) return;
    CGrObject* object = ObjectOf(actor);
    // The board's shapes are never touched here, whatever the value of on, and the early return
    // also skips the waking below.
    if (object && object->m_Type == OT_BOARD) {
        object->SetFrozen(false);
        return;
    }
    NxShape* const* shapes = actor->getShapes();
    for (NxU32 i = actor->getNbShapes(); i-- > 0;) shapes[i]->setFlag(NX_TRIGGER_ENABLE, on);
    if (object) object->SetFrozen(on);
    if (on) {
        if (object) object->CacheOrientation();
    } else {
        // A body asleep against shapes that have just become solid would not react to them until
        // woken.
        WakeUpAllActors();
    }
}

// Either array may be null when the caller does not want it. For a null actor both are left as
// they were.
void ActorCentreCallback(float* position, float* bounds, void* user)
{
    auto* actor = static_cast<NxActor*>(user);
    if (!actor) return;
    if (position) actor->getCMassGlobalPosition().get(position);
    if (bounds) WorldBounds(actor, bounds);
}

// Position needs room for six floats here, not three. Without a bat in the scene the last three
// keep their old values.
void RubberBallCallback(float* position, float* bounds, void* user)
{
    auto* actor = static_cast<NxActor*>(user);
    if (!actor) return;
    if (position) {
        actor->getCMassGlobalPosition().get(position);
        // The bat is the one object of its type; its actor is found in the scene.
        NxActor** actors = g_Scene ? g_Scene->getActors() : nullptr;
        for (NxU32 i = 0, n = g_Scene ? g_Scene->getNbActors() : 0; i < n; ++i) {
            CGrObject* object = ObjectOf(actors[i]);
            // The comparison with m_Actor skips further actors of the same object. The bat gives
            // its actor's origin, while the ball gives its centre of mass.
            if (object && object->m_Type == OT_BAT && object->m_Actor == actors[i]) {
                actors[i]->getGlobalPosition().get(position + 3);
                break;
            }
        }
    }
    if (bounds) WorldBounds(actor, bounds);
}

znParticleInstanceDX* StartEffectAt(const char* name, const NxVec3& at)
{
    const D3DXVECTOR3 position(at.x, at.y, at.z);
    return g_ParticleManager.CreateAt(name, &position);
}

znParticleInstanceDX* AttachEffect(const char* name, NxActor* actor)
{
    // The callback reads the actor through this plain pointer, which is why ReleaseActor detaches
    // the effects before the actor goes.
    return actor ? g_ParticleManager.CreateAttached(name, ActorCentreCallback, actor) : nullptr;
}

void OnBlastHit(NxActor* other, const NxVec3& point, const NxVec3& force, void*)
{
    // The command takes the force before the point, the reverse of this function's parameters.
    // Both are NxVec3, so a swap would compile unnoticed.
    if (other) g_CommandQueue.PostKind1Ex(other, force, point, NX_SMOOTH_IMPULSE, 0);
}
