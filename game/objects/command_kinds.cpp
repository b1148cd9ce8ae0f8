// The branches of the command queue: one handler per kind that is posted. A handler returns
// true when its command is finished and false to run it again on the next pass.
//
// Commands act on actors that live at least until the end of the pass they were posted in;
// releasing an actor drops everything queued for it (ReleaseActor), so a handler never meets
// a released target.
#include "game/objects/command_kinds.h"

#include <algorithm>
#include <cmath>
#include <vector>

#include "engine/core/random.h"
#include "engine/effects/debris.h"
#include "engine/effects/track_manager.h"
#include "game/objects/ball.h"
#include "game/objects/rules.h"
#include "game/presentation/direct3d.h"
#include "game/presentation/materials.h"
#include "game/presentation/skin_mesh.h"
#include "game/presentation/sound_manager.h"
#include "game/state/game_state.h"
#include "game/world/command_queue.h"
#include "game/world/game_object.h"
#include "game/world/level_file.h"
#include "game/world/object_types.h"
#include "game/world/physics_world.h"
#include "game/world/scene_xml.h"

namespace {

constexpr int kLeavePan = -101;  // the sound keeps its pan
constexpr float kPi = 3.1415927f;
constexpr float kSplitAngle = 2.0943952f;  // 120 degrees
constexpr float kWindStrength = 6.0f;
constexpr float kJitterStep = 0.02f;
constexpr float kQuakeLift = 0.25f;
constexpr float kBlastGrowth = 30.0f;
constexpr float kFragmentSpeed = 10.0f;
constexpr int kMinFragments = 3;
constexpr int kMaxFragments = 20;
constexpr int kFragmentsWithoutMaterial = 10;

const char kBallFile[] = "Data/Objects/Balls/ball.xml";
const char kMeteorFile[] = "Data/Objects/Interactive/meteor.xml";

IDirect3DDevice8* Device() { return g_pDirect3D ? g_pDirect3D->GetDevice() : nullptr; }

using Handler = bool (*)(CCommand& command);

// Kinds 1, 5, 6, 13, 15, 17, 21, 25 and 33: a command without a target is done without effect.
template <Handler run> bool Valid(CCommand& command)
{
    return command.IsValid() ? run(command) : true;
}

bool Force(CCommand& c)
{
    const NxVec3 force = c.vector * c.target->getMass();
    const auto mode = static_cast<NxForceMode>(c.mode);
    if (c.flags.Test(CCommand::kFlagAtPoint))
        c.target->addForceAtPos(force, c.point, mode);
    else
        c.target->addForce(force, mode);
    return c.IsDelayDue();
}

bool ReleaseTarget(CCommand& c)
{
    if (!c.IsDelayDue()) return false;
    // Deletes the object first, drops whatever else is queued for the actor, then releases it.
    ReleaseActor(c.target);
    c.target = nullptr;
    return true;
}

bool LinearVelocity(CCommand& c)
{
    c.target->setLinearVelocity(c.vector);
    return true;
}

bool AngularVelocity(CCommand& c)
{
    c.target->setAngularVelocity(c.vector);
    return true;
}

bool ReleaseJoint(CCommand& c)
{
    NxJoint* joint = c.joint;
    c.joint = nullptr;
    if (!joint || !g_Scene) return true;
    // Only a joint still in the scene: one that went with its actor is not released twice.
    g_Scene->resetJointIterator();
    for (NxU32 i = 0, n = g_Scene->getNbJoints(); i < n; ++i) {
        if (g_Scene->getNextJoint() == joint) {
            g_Scene->releaseJoint(*joint);
            break;
        }
    }
    return true;
}

bool Jitter(CCommand& c)
{
    if (c.IsDelayDue()) return true;
    const float a = float(zn::rand() % 3 - 1) * kJitterStep;
    const float b = float(zn::rand() % 3 - 1) * kJitterStep;
    c.target->setGlobalPosition(c.target->getGlobalPosition() + NxVec3(a, 0.0f, b));
    return false;
}

bool MovePose(CCommand& c)
{
    c.target->moveGlobalPose(c.pose);
    return true;
}

// Kinds 17 and 33: a ball running too flat along one axis gets the least speed along it, then
// its whole speed back.
void KeepAxisSpeed(CCommand& c, int axis, float bound)
{
    NxVec3 v = c.target->getLinearVelocity();
    float& along = axis == 0 ? v.x : v.z;
    if (!(along > -bound && along < bound)) return;
    along = along > 0.0f ? bound : -bound;
    if (v.normalize() != 0.0f) v *= c.vector.x;
    c.target->setLinearVelocity(v);
}

bool KeepZSpeed(CCommand& c)
{
    KeepAxisSpeed(c, 2, 5.0f);
    return true;
}

bool KeepXSpeed(CCommand& c)
{
    KeepAxisSpeed(c, 0, 2.0f);
    return true;
}

bool Shatter(CCommand& c)
{
    NxActor* actor = c.target;
    if (!actor) return true;
    CGrObject* object = CGrObject::FromActor(actor);
    CMaterial* material = object ? object->m_Material : nullptr;
    const int count = ShatterFragmentCount(actor->getMass(), material ? material->m_Density : 0.0f,
                                           material != nullptr, int(actor->getNbShapes()));
    CSkinMesh* model =
        material ? g_SkinMeshManager.Get(material->m_Splinter.c_str(), Device()) : nullptr;
    g_DebrisManager.SpawnFromActor(actor, count, 1.0f, c.numberA, model, kFragmentSpeed, 0);
    if (object) object->Remove();
    return true;
}

bool SpawnDelayed(CCommand& c)
{
    if (!c.IsDelayDue()) return false;
    std::vector<NxActor*> spawned;
    LoadSceneXml(c.file.c_str(), c.vector, NxMat33(), spawned);
    for (NxActor* actor : spawned) {
        const int k = actor->getGlobalPosition().y > 1.0f ? zn::rand() % 50 : zn::rand() % 20;
        // A trigger-only actor is static: it keeps still, whatever it is given.
        if (actor->isDynamic()) actor->setLinearVelocity(NxVec3(0.0f, float(k) * 0.1f, 0.0f));
        if (CGrObject* object = CGrObject::FromActor(actor)) object->m_Flags &= ~OF_HAS_MATERIAL;
    }
    return true;
}

bool Teleport(CCommand& c)
{
    if (!g_Scene) return true;
    NxActor** actors = g_Scene->getActors();
    // Every exit in turn: the last one in scene order is where the ball ends up.
    for (NxU32 i = 0, n = g_Scene->getNbActors(); i < n; ++i) {
        CGrObject* exit = CGrObject::FromActor(actors[i]);
        if (!exit || exit->m_Type != OT_TELEPORTDEST || exit->m_Actor != actors[i]) continue;
        const NxVec3 to = actors[i]->getGlobalPosition();
        const NxVec3 from = c.target->getGlobalPosition();
        c.target->setGlobalPosition(NxVec3(to.x, from.y, to.z));
        g_SoundManager.PlaySound("teleport", kLeavePan, false);
    }
    return true;
}

bool BlastOverlap(CCommand& c)
{
    if (!g_Scene) return true;
    NxU32 groups = 1u << CG_BRICK;
    if (c.numberA == 1) groups |= 1u << CG_METAL;
    const NxSphere sphere(c.vector, c.valueA);
    const NxU32 n =
        g_Scene->overlapSphereShapes(sphere, NX_ALL_SHAPES, 0, nullptr, nullptr, groups);
    if (n == 0) return true;
    std::vector<NxShape*> shapes(n, nullptr);
    const NxU32 found =
        g_Scene->overlapSphereShapes(sphere, NX_ALL_SHAPES, n, shapes.data(), nullptr, groups);
    // Found first and told to die afterwards, last found first: a death posts its removal and
    // never releases an actor at once.
    std::vector<CGrObject*> hit;
    for (NxU32 i = 0; i < found && i < n; ++i)
        if (CGrObject* object = CGrObject::FromActor(&shapes[i]->getActor())) hit.push_back(object);
    for (size_t i = hit.size(); i-- > 0;) hit[i]->Die();
    return true;
}

bool SplitBall(CCommand& c)
{
    CBall* ball = BallOf(c.target);
    if (!ball) return true;
    const NxVec3 p = c.target->getGlobalPosition();
    for (float a : {kSplitAngle, -kSplitAngle}) {
        std::vector<NxActor*> made;
        LoadSceneXml(kBallFile, p, NxMat33(), made);
        if (made.empty()) continue;
        const NxVec3 v = c.target->getLinearVelocity();
        const float ca = std::cos(a), sa = std::sin(a);
        made.front()->setLinearVelocity(NxVec3(v.x * ca + v.z * sa, v.y, -v.x * sa + v.z * ca));
        if (CBall* copy = BallOf(made.front())) {
            copy->CopyStateFrom(*ball);
            copy->ApplyCopiedModes();
        }
    }
    return true;
}

bool ChangeVideoMode(CCommand& c)
{
    SetGameFlags(GF_BUSY);
    // The debris goes first, as for a new scene: its fragments hold models the cache is about
    // to drop. ClearLevel empties the queue too, so nothing pending reaches an actor it releases.
    g_DebrisManager.ReleaseAll();
    ClearLevel();
    g_SkinMeshManager.Clear();
    ResetDevice(c.numberA, c.numberB);
    g_MaterialManager.ReloadTextures();
    ClearGameFlags(GF_BUSY);
    return true;
}

bool Quake(CCommand& c)
{
    if (c.IsDelayDue()) {
        c.target->setGlobalPosition(NxVec3(0.0f, 0.0f, 0.0f));
        return true;
    }
    c.target->setGlobalPosition(NxVec3(0.0f, kQuakeLift, 0.0f));
    return false;
}

bool Blast(CCommand& c)
{
    // A growing sphere whose touches push the bodies it meets (OnBlastHit).
    g_DebrisManager.SpawnBlast(D3DXVECTOR3(c.vector.x, c.vector.y, c.vector.z), c.valueA, c.valueB,
                               kBlastGrowth, OnBlastHit, nullptr);
    return true;
}

// The level's own gravity, kept by the first wind of a gust: a wind that starts while another
// blows takes the gravity that one kept, so neither leaves the sideways pull behind.
bool FindKeptGravity(const CCommand& self, NxVec3& gravity)
{
    for (int row = 0; row < 2; ++row) {
        for (int i = 0; i < g_CommandQueue.Count(row); ++i) {
            const CCommand* other = g_CommandQueue.Slot(row, i);
            if (other == &self || other->kind != CK_WIND || other->numberB == 0) continue;
            gravity = other->point;
            return true;
        }
    }
    return false;
}

bool Wind(CCommand& c)
{
    if (!g_Scene) return true;
    // The record keeps the gravity of before the wind in point, marked by numberB.
    if (c.numberB == 0) {
        if (!FindKeptGravity(c, c.point)) g_Scene->getGravity(c.point);
        c.numberB = 1;
    }
    c.valueA += float(g_Step) * 0.001f;
    if (c.valueA < kPi) {
        NxVec3 gravity;
        g_Scene->getGravity(gravity);
        const float x = std::fabs(kWindStrength * std::sin(c.valueA));
        gravity.x = c.numberA != 0 ? -x : x;
        g_Scene->setGravity(gravity);
        return false;
    }
    g_Scene->setGravity(c.point);
    return true;
}

bool Meteors(CCommand&)
{
    NxVec3 d(-10.0f, -30.0f, 10.0f);
    d *= 1.0f / std::sqrt(1100.0f);
    for (int i = 0; i < 4; ++i) {
        const int x0 = zn::rand() % 40 - 20;
        const int z0 = zn::rand() % 35 - 10;
        const int k = zn::rand() % 30 + 40 + 40 * i;
        std::vector<NxActor*> made;
        LoadSceneXml(kMeteorFile, NxVec3(float(x0), 0.0f, float(z0)) - d * float(k), NxMat33(),
                     made);
    }
    return true;
}

bool Thunderbolts(CCommand&)
{
    StrikeThunderbolt(3);
    return true;
}

bool Spawn(CCommand& c)
{
    std::vector<NxActor*> made;
    LoadSceneXml(c.file.c_str(), c.pose.t, c.pose.M, made);
    return true;
}

bool BallModeCommand(CCommand& c)
{
    SetBallMode(c.numberA, uint32_t(c.numberB));
    return true;
}

bool LeaveTracks(CCommand& c)
{
    if (c.target) g_TrackManager.RemoveObject(c.target);
    return true;
}

}  // namespace

int ShatterFragmentCount(float mass, float density, bool hasMaterial, int shapeCount)
{
    int count = kFragmentsWithoutMaterial;
    if (hasMaterial) {
        // Kept within the bounds before it becomes an integer: a density of 0 gives an
        // infinite or undefined quotient, which no integer holds.
        const float pieces = (mass / density) / 3.0f;
        if (std::isnan(pieces) || pieces <= 0.0f)
            count = kMinFragments;
        else if (pieces >= float(kMaxFragments))
            count = kMaxFragments;
        else
            count = std::max(kMinFragments, int(pieces));
    }
    if (count <= shapeCount) count = shapeCount + 1;
    return count;
}

void RegisterCommandKinds()
{
    CCommandQueue& q = g_CommandQueue;
    q.SetHandler(CK_FORCE, Valid<Force>);
    q.SetHandler(CK_RELEASE_ACTOR, ReleaseTarget);
    q.SetHandler(CK_LINEAR_VELOCITY, Valid<LinearVelocity>);
    q.SetHandler(CK_ANGULAR_VELOCITY, Valid<AngularVelocity>);
    q.SetHandler(CK_RELEASE_JOINT, ReleaseJoint);
    q.SetHandler(CK_JITTER, Valid<Jitter>);
    q.SetHandler(CK_MOVE_POSE, Valid<MovePose>);
    q.SetHandler(CK_KEEP_Z_SPEED, Valid<KeepZSpeed>);
    q.SetHandler(CK_SHATTER, Shatter);
    q.SetHandler(CK_SPAWN_DELAYED, SpawnDelayed);
    q.SetHandler(CK_TELEPORT, Valid<Teleport>);
    q.SetHandler(CK_BLAST_OVERLAP, BlastOverlap);
    q.SetHandler(CK_SPLIT_BALL, SplitBall);
    q.SetHandler(CK_CHANGE_VIDEO_MODE, ChangeVideoMode);
    q.SetHandler(CK_QUAKE, Valid<Quake>);
    q.SetHandler(CK_BLAST, Blast);
    q.SetHandler(CK_WIND, Wind);
    q.SetHandler(CK_METEORS, Meteors);
    q.SetHandler(CK_THUNDERBOLT, Thunderbolts);
    q.SetHandler(CK_SPAWN, Spawn);
    q.SetHandler(CK_BALL_MODE, BallModeCommand);
    q.SetHandler(CK_LEAVE_TRACKS, LeaveTracks);
    q.SetHandler(CK_KEEP_X_SPEED, Valid<KeepXSpeed>);
}
