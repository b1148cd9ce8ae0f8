// Physics debris: fragments, small sphere actors that fly apart, shrink and vanish; and blasts,
// invisible growing spheres that push what they touch away from their centre.
//
// A blast learns what it touches through znPhysicsActorContactReport, which the debris manager
// puts in the scene in front of the report that was there (the game's): it handles the pairs of
// its registered actors and hands every pair on. The SDK calls it from inside fetchResults on the
// main thread; spawns and updates run on the main thread outside the step. No locks.
#pragma once

#include <cstdint>
#include <list>
#include <set>
#include <vector>

#include "engine/core/bitset.h"
#include "engine/core/vector_math.h"
#include "platform/physx/physx.h"

class CSkinMesh;

// (own actor, other actor, contact point, user): the own actor is the registered one of the pair.
using znActorContactCallback = void (*)(NxActor* own, NxActor* other, const NxVec3& point,
                                        void* user);
// (other actor, contact point, force, user) of a blast.
using znBlastCallback = void (*)(NxActor* other, const NxVec3& point, const NxVec3& force,
                                 void* user);

class znPhysicsActorContactReport : public NxUserContactReport {
public:
    znPhysicsActorContactReport();

    void onContactNotify(NxContactPair& pair, NxU32 events) override;

    // Takes the report out of the scene it is in (giving that scene its previous report back)
    // and, for an SDK with a scene, puts it in front of that scene's report. Both actor sets are
    // emptied.
    void Attach(NxPhysicsSDK* sdk);
    void SetCallback(znActorContactCallback callback, void* user);
    // The groups whose contacts with registered actors are reported, with these pair flags.
    void SetGroupPairFlags(const int* groups, int count, int flags);
    // With disableResponse the actor reports contacts but pushes nothing.
    void RegisterActor(NxActor* actor, bool disableResponse);
    // Taken out of the registered actors at the next notification.
    void QueueRemove(NxActor* actor);
    bool IsRegistered(NxActor* actor) const { return actors.count(actor) != 0; }

    std::set<NxActor*> actors;
    std::set<NxActor*> removals;
    NxPhysicsSDK* sdk = nullptr;
    NxUserContactReport* previous = nullptr;
    znActorContactCallback callback = nullptr;
    void* callbackUser = nullptr;
    znBitSet flags;  // bit 0: one callback per pair at the mean point (else one per point)
    std::vector<int> contactGroups;
    int pairFlags = 1;
};

struct znDebrisFragment {
    NxActor* actor = nullptr;
    int32_t lifeLeft = 0;  // ms
    int32_t lifeTotal = 0;  // ms at creation
    float fade = 0;  // lifeLeft / lifeTotal, 0 until the first update
    float baseRadius = 0;
    znMatrix world;  // the actor's pose in the renderer's form, refreshed by ForEach
    CSkinMesh* mesh = nullptr;  // drawn for the fragment; may be null
    int32_t user = 0;
};

struct znDebrisBlast {
    D3DXVECTOR3 centre{0, 0, 0};
    float radius = 0;
    float maxRadius = 0;
    float strength = 0;
    float baseStrength = 0;
    float growth = 0;  // radius per second
    NxActor* actor = nullptr;  // its user data points at this record
    znBlastCallback callback = nullptr;
    void* user = nullptr;
};

// False releases the fragment.
using znDebrisFragmentCallback = bool (*)(znDebrisFragment* fragment, void* user);

class znDebrisManager {
public:
    znDebrisManager();
    ~znDebrisManager();
    znDebrisManager(const znDebrisManager&) = delete;
    znDebrisManager& operator=(const znDebrisManager&) = delete;

    // Per scene: fragments of group fragmentGroup collide neither with each other nor with the
    // listed groups; blasts (actor group blastGroup) report their touches with contactGroups.
    void Init(NxPhysicsSDK* physics, int blastGroupIn, const int* contactGroups, int contactCount,
              int fragmentGroupIn, const int* otherGroups, int otherCount);
    // Releases every fragment and blast and takes the report out of the scene.
    void ReleaseAll();
    // Ages and shrinks the fragments, grows the blasts: once per simulation step.
    void Update(uint32_t ms);
    void ForEach(znDebrisFragmentCallback callback, void* user);
    void SpawnFragments(const znBox& box, int count, float radius, int lifetimeMs, CSkinMesh* mesh,
                        float speed, int user);
    // Fragments spread over the actor's shapes by their volume (count must exceed the shapes).
    void SpawnFromActor(NxActor* actor, int count, float radius, int lifetimeMs, CSkinMesh* mesh,
                        float speed, int user);
    void SpawnBlast(const D3DXVECTOR3& centre, float maxRadius, float strengthIn, float growth,
                    znBlastCallback callback, void* user);
    // The game is releasing the actor itself (a level being cleared takes every actor of the
    // scene): the debris forgets it without releasing it.
    void ForgetActor(NxActor* actor);

    static void BlastContactThunk(NxActor* own, NxActor* other, const NxVec3& point, void* user);
    void OnBlastContact(znDebrisBlast& blast, NxActor* other, const NxVec3& point);

    NxPhysicsSDK* sdk = nullptr;
    NxScene* scene = nullptr;
    int fragmentGroup = 14;
    int blastGroup = 4;
    std::list<znDebrisFragment> fragments;
    std::list<znDebrisBlast> blasts;  // a list: each actor's user data points into it
    znPhysicsActorContactReport report;
    znBitSet flags;  // bit 0 paused
};

extern znDebrisManager g_DebrisManager;
