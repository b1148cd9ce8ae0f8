// The physics world: the one SDK object and the current scene, the step of every main-loop
// pass, the game's contact and trigger reports, and the game's operations around actors
// (joints of every kind, releasing an actor with its object, finding an actor by object id,
// waking all actors, track mode).
//
// Main thread only. The reports run inside fetchResults of StepPhysics; whatever they start
// that would change the scene (releases, forces, teleports, new objects) goes through the
// command queue and happens later in the same pass.
#pragma once

#include <cstdint>

#include "platform/physx/physx.h"
#include "platform/win32/windows.h"

class CBrick;
class CGrObject;
class znParticleInstanceDX;
class znTrackTarget;
struct znTrackTargetItem;

extern NxPhysicsSDK* g_PhysicsSDK;
extern NxScene* g_Scene;  // null before the first scene

class qvTriggerReport : public NxUserTriggerReport {
public:
    void onTrigger(NxShape& triggerShape, NxShape& otherShape, NxTriggerFlag status) override;
};

class qvContactReport : public NxUserContactReport {
public:
    void onContactNotify(NxContactPair& pair, NxU32 events) override;
};

// The instances every scene is made with. The debris system puts its own contact report in
// front of g_ContactReport and passes every pair on to it.
extern qvTriggerReport g_TriggerReport;
extern qvContactReport g_ContactReport;

// Makes g_PhysicsSDK. 0, or E_FAIL with the trace "Error creating Physics SDK.\n".
HRESULT CreatePhysics();
// Releases the scene and the SDK (shutdown).
void ReleasePhysics();

// Empties the level and replaces the current scene by a new one with this gravity.
void CreateScene(float gx, float gy, float gz);
// simulate, flushStream, then fetchResults until the results are in. 0.
int StepPhysics(float seconds);

// type 0..9 in the SDK's joint order; a null actor is the world. anchor and axis are world
// vectors of three floats; spring, when not null, is {spring, damper, target value}. Motor
// and spring act on revolute joints only. Null for another type or when the SDK refuses.
NxJoint* CreateJoint(int type, NxActor* actor0, NxActor* actor1, const float* anchor,
                     const float* axis, int motor, int freeSpin, double motorMaxForce,
                     double motorVelTarget, int collision, const float* spring);
// The type from its name in the named-constant table ("NX_JOINT_PRISMATIC".."NX_JOINT_D6",
// "revolute"); null for a name the table lacks.
NxJoint* CreateJointByName(const char* typeName, NxActor* actor0, NxActor* actor1,
                           const float* anchor, const float* axis, int motor, int freeSpin,
                           double motorMaxForce, double motorVelTarget, int collision,
                           const float* spring);
// The trigger report's kill of a brick of the brick family (a powerful ball or a bullet passing
// through it). The family lives above the physics world and hands its kill in when it
// registers; without one those rows do nothing.
using BrickKiller = void (*)(CBrick* brick);
void SetBrickKiller(BrickKiller kill);

// Queues the release of every joint of the scene that holds the actor.
void ReleaseActorJoints(NxActor* actor);

// Deletes the object the actor carries when this is its main actor (one of its further actors
// is only taken off the object's list), drops everything queued or listed for the actor
// (commands, lock, loaded-object list, name map), then releases the actor with its shapes and
// joints. A null actor does nothing.
void ReleaseActor(NxActor* actor);
// ReleaseActor on the object's main actor; nothing for a null object.
void ReleaseObjectActor(CGrObject* object);

// The first actor, in scene order, whose object answers to the id; null when none.
NxActor* FindActorByObjectId(int id);
// The track resolver: FindActorByObjectId, and the object found gets OF_CARRIED.
NxActor* MarkObjectById(int id, void* context);
// Puts the actor on the target where it stands: its position, with its local x and y axes as the
// item's direction and up; the object it carries becomes carried and solid again.
void AttachActorToTrack(znTrackTarget* target, NxActor* actor);
// The game's track item callback: a carried object gets a pose command with the item's place
// (its local z along the track, y up), and once its target has halted at the end of its track
// the object is reset and leaves the tracks. Always true.
bool OnTrackItemMove(znTrackTargetItem* item, void* user);
// wakeUp(0.4) on every actor, only while GF_OBJECTS is set.
void WakeUpAllActors();
// Shapes become triggers (or solid again) and the object is frozen (or not); the board is
// only ever unfrozen.
void SetActorTriggerMode(NxActor* actor, bool on);

// Particle position callbacks, with the carrying actor as user value. position: the centre of
// mass (three floats); the rubber ball's also the bat's position (three more). bounds: min x,
// y, z then max x, y, z of the union of the shapes' world bounds.
void ActorCentreCallback(float* position, float* bounds, void* actor);
void RubberBallCallback(float* position, float* bounds, void* actor);
// The particle effect of that name at a point of the scene; null when no file provides it.
znParticleInstanceDX* StartEffectAt(const char* name, const NxVec3& at);
// The effect following the actor's centre of mass (ActorCentreCallback, the actor as owner), so
// releasing the actor leaves it to play out.
znParticleInstanceDX* AttachEffect(const char* name, NxActor* actor);
// A blast touched an actor: queue the push at the point as a smooth impulse.
void OnBlastHit(NxActor* other, const NxVec3& point, const NxVec3& force, void* user);
