// CGrObject, the base of every game object (board, bat, balls, the brick family, prizes, bullets,
// walls, lights, background, interactive objects), and the registry of the singletons and counts
// that the rules read.
//
// Ownership: an object rides on its main PhysX actor, whose user data points back at it, and the
// actor owns the object: the game's release path deletes the object before it releases its main
// actor. The type tag lets every report and walker tell a game object from any other user data.
#pragma once

#include <cstdint>
#include <cstdio>
#include <list>
#include <string>
#include <array>
#include <vector>

#include "engine/core/ref_ptr.h"
#include "engine/effects/particle_instance.h"
#include "platform/d3d8/d3d8types.h"
#include "platform/d3d8/d3dx8math.h"
#include "platform/physx/physx.h"
#include "platform/win32/windows.h"

class CSkinMesh;
class CFrameNode;
class CMaterial;
class TiXmlElement;

class CBrick;
class CBackGround;
class CBat;
class CBoard;
class CLight;
class CShadowCaster;

// Bits of CGrObject::m_Flags shared by all classes. Classes use the free positions for states of
// their own, and one free bit means different things in different classes: read such a bit only
// inside its class or after testing the type code.
enum ObjectFlags : uint32_t {
    OF_CARRIED = 0x1,  // kinematic by request: a track carries the object
    OF_HAS_MATERIAL = 0x2,
    OF_HAS_MODEL = 0x4,
    OF_HAS_FRAME = 0x8,
    OF_ROTATION_WAS_FROZEN = 0x80,  // remembered while frozen, restored when unfrozen
    OF_NO_GRAVITY = 0x100,  // gravity off wanted (from XML), restored when unfrozen
    OF_HAS_LIGHT = 0x200,  // the light record travels in the level file
    OF_DYING = 0x10000,  // out of play, falls away
    OF_SHRINKING = 0x20000,  // Update shrinks the scale and removes the object at 0
    OF_SHATTERED = 0x80000,
    OF_JOINTS_BROKEN = 0x100000,
    OF_SCORE_COUNTED = 0x400000,
    OF_FROZEN = 0x80000000,
};

class CGrObject {
public:
    CGrObject();
    CGrObject(const CGrObject&) = delete;
    CGrObject& operator=(const CGrObject&) = delete;

    // The virtual operations, in their fixed order.
    virtual ~CGrObject();
    virtual void Update(int stepMs, float scaledStep);  // scaledStep = step x 0.1
    virtual void DrawNamedFrame(int stepMs, float scaledStep, const char* frameName);
    virtual void Draw(int stepMs, float scaledStep);  // scaledStep = step x 0.01, unused here
    virtual void DrawNamedFrameWithMatrix(int stepMs, float scaledStep, const char* frameName,
                                          const D3DXMATRIX& world);
    virtual void DrawStencil();
    virtual void DrawShadow();
    // events: the contact-pair bits of the collision table (2 start of touch, 4 end of touch).
    virtual void OnContact(NxActor* other, uint32_t events);
    // The common object record of the level file (Save writes the type code first, Load starts
    // after it). E_FAIL on a short or damaged record.
    virtual HRESULT Save(FILE* file);
    virtual HRESULT Load(FILE* file);
    virtual void ReadXml(TiXmlElement* extra);
    virtual void Die();
    virtual void Remove();
    virtual void BreakJoints();
    virtual void Reset();
    virtual void SetPosition(float x, float y, float z);
    virtual void MovePosition(float x, float y, float z);
    virtual void Translate(float dx, float dy, float dz);
    virtual void Rotate(const NxMat33& rotation);
    virtual void SetGroup(int group);
    // The id an actor of this object answers to: the id itself, except for objects carried by
    // several actors (a cloth gives each particle actor id + its index).
    virtual int GetId(NxActor* actor);
    virtual CBrick* AsBrick();
    virtual void SpareHook(void* argument);
    virtual void SetMaterial(CMaterial* material);
    virtual void OnMaterialSet();
    virtual void SetFrozen(bool frozen);

    // The argument when it is a live game object, otherwise null. Reads nothing through the
    // pointer unless it is one, so any user data may be passed.
    static CGrObject* FromUserData(void* userData);
    // The object an actor carries (FromUserData of its user data); null for a null actor.
    static CGrObject* FromActor(NxActor* actor)
    {
        return actor ? FromUserData(actor->userData) : nullptr;
    }

    // Makes the actor the main actor, points its user data here and names it. Returns 0.
    int AttachActor(NxActor* actor);
    // "Board", "Bat", "Ball", "Brick", "Prize", "Shadow Caster", "Light", else "None".
    const char* TypeName() const;
    NxVec3 GetPosition() const;
    void SetMesh(CSkinMesh* mesh);
    void SetFrameNode(CFrameNode* frame);
    void CountScoreOnce();
    void ShatterOnce();
    void SetShapesRadius(float radius);
    // Empties `out`, then appends the extra actors, last first.
    void CopyChildrenReversed(std::vector<NxActor*>& out) const;
    void CacheOrientation();
    void UpdateWorldMatrix();
    // The base draw with the model's own materials instead of the object's; the has-material
    // bit is as it was afterwards.
    void DrawWithModelMaterials(int stepMs, float scaledStep);
    // Plays the named sound once, panned by the actor's global x (x 4, truncated, clamped to
    // -100..100; centred without an actor). An empty or unknown name plays nothing.
    void PlaySoundAt(const std::string& name);
    // "<type name> <id>" in a buffer kept for the actor's life.
    void NameActor();
    void ApplyShrinkScaling();
    // Unless the object already has an effect: "waterbubbles" at its centre of mass's x and z at
    // height 0.1, kept as its effect (where a dying object sinks into a mirror board).
    void StartSinkingBubbles();
    // The material and its bit kept; the density and physics material its actors then take
    // (5.0 and 0 without a material).
    struct MaterialPhysics {
        float density;
        NxMaterialIndex index;
    };
    MaterialPhysics KeepMaterial(CMaterial* material);
    // A dead object leaves play as its material's explosion type says: removed, falling out of
    // play (sinking with bubbles when asked), shrinking away or shattered. False, with nothing
    // done, without a material.
    bool LeaveByExploseType(bool bubbles);

    // Fields, in their order. The actor, model, frame and material are not owned.
    const void* m_TypeTag;
    int32_t m_Type = 0;  // ObjectType; each class constructor sets its code
    int32_t m_Id;  // NextObjectId() at construction
    uint32_t m_Flags = 0;
    NxActor* m_Actor = nullptr;
    std::vector<NxActor*> m_ExtraActors;  // further actors that carry this object (cloth)
    CSkinMesh* m_Mesh = nullptr;
    CFrameNode* m_FrameNode = nullptr;  // when set, only this frame's subtree is drawn
    CMaterial* m_Material = nullptr;
    D3DLIGHT8* m_Light = nullptr;  // owned
    int32_t m_LightIndex = 0;  // device light slot, from 1 (slot 0 is the scene light)
    // The effect the object keeps to stop it when it goes. Holding it takes a reference of the
    // object's own, so an effect that plays out by itself is never stopped through a freed
    // pointer.
    znRefPtr<znParticleInstanceDX> m_Particle;
    DWORD m_LoopSound = 0;  // channel of the material's looping sound
    float m_Scale = 1.0f;
    uint32_t m_AnimClock;  // ms, advanced by each draw; animation time is 4 x this
    int32_t m_TextureFrame = -1;  // -1: the material's own timing
    int32_t m_Spare = 0;
    NxMat33 m_Orientation;  // the actor's orientation saved by CacheOrientation
    D3DXMATRIX m_World{};  // the actor's pose, Direct3D row-vector form
};

// The per-step walker: every scene actor, last first, that carries a game object gets its
// Update(step, step x 0.1). An object carried by several actors is updated once per actor.
int UpdateObjects(int stepMs);

extern int32_t g_LastObjectId;
// Steps g_LastObjectId and returns it: always a positive id.
int32_t NextObjectId();
extern int32_t g_ObjectLightCount;  // object lights handed out
// Actor names must live as long as their actors: the buffers are kept until the process ends.
extern std::list<std::array<char, 260>> g_ActorNames;

// Device light slots of object lights. A slot is handed out only while no live light holds it,
// lowest first from 1; g_ObjectLightCount counts the slots in use.
int AcquireObjectLightIndex();
void ReleaseObjectLightIndex(int index);

// Singletons and counts kept by the object classes; the rules read the counts.
struct ObjectRegistry {
    CBackGround* background = nullptr;
    int32_t liveBallCount = 0;  // raised by each ball's constructor, lowered by its destructor
    CBat* bat = nullptr;
    CBoard* board = nullptr;
    int32_t brickCount = 0;  // raised and lowered by every member of the brick family
    // The shadow caster's type and shadow matrix while one exists, for the shadow draw and
    // death of any object; null without a shadow caster.
    const int32_t* shadowType = nullptr;
    const D3DXMATRIX* shadowMatrix = nullptr;
};
extern ObjectRegistry g_ObjectRegistry;
extern CLight* g_Light;
extern CShadowCaster* g_ShadowCaster;
