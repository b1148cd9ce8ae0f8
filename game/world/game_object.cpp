#include "game/world/game_object.h"

#include "engine/core/binary_io.h"

#include "scores/score.h"

#include <cstdint>
#include <cstring>
#include <string>
#include <unordered_set>

#include "engine/core/random.h"
#include "engine/effects/particle_manager.h"
#include "game/presentation/direct3d.h"
#include "game/presentation/skin_mesh.h"
#include "game/presentation/sound_manager.h"
#include "game/world/command_queue.h"
#include "game/presentation/materials.h"
#include "game/world/object_factory.h"
#include "game/world/physics_world.h"
#include "platform/bass/bass.h"

int32_t g_LastObjectId = 0;
int32_t g_ObjectLightCount = 0;
std::list<std::array<char, 260>> g_ActorNames;
ObjectRegistry g_ObjectRegistry;
CLight* g_Light = nullptr;
CShadowCaster* g_ShadowCaster = nullptr;

namespace {

// The value of every game object's tag word; any address unique to this purpose serves.
const char kTypeTag = 0;

// Every object alive, by address. An actor's user data may point at anything (a debris record,
// a test's marker, a word of memory smaller than an object), so it is recognised by looking it
// up here rather than by reading a tag that may lie past its end. Never destroyed: objects that
// outlive static destruction still take themselves off.
std::unordered_set<const void*>& LiveObjects()
{
    static auto* live = new std::unordered_set<const void*>;
    return *live;
}

// Light slots 1..32 in use, bit i - 1 for slot i. The device serves 8 slots; indexes past them
// are handed out but light nothing there.
uint32_t g_LightSlotsInUse = 0;

constexpr int kLightRecordSize = 104;
static_assert(sizeof(D3DLIGHT8) == kLightRecordSize, "the light record travels in level files");

// The brick family's "standUp" bit: the base reads it when a material is set.
constexpr uint32_t kStandUpFlag = 0x40;
constexpr float kDefaultDensity = 5.0f;
constexpr float kFallenBelowY = -10.0f;
constexpr int kOutOfPlayGroup = 5;
constexpr int32_t kMirrorShadowType = 16;  // the shadow caster draws reflections
constexpr int kShatterLifetimeMs = 1500;
constexpr int kLeavePan = -101;  // plays with the pan as it is
constexpr int32_t kMaxLevelString = 259;  // level-file strings are read into 260 bytes

IDirect3DDevice8* Device() { return g_pDirect3D ? g_pDirect3D->GetDevice() : nullptr; }

// A level-file string: int32 length, then that many bytes. Longer than the 260-byte buffers of
// the game, negative or short: the record is damaged.
bool ReadLevelString(FILE* file, std::string& text)
{
    int32_t length = 0;
    if (!ReadInt32(file, length) || length < 0 || length > kMaxLevelString) return false;
    text.assign(size_t(length), '\0');
    return length == 0 || std::fread(text.data(), 1, size_t(length), file) == size_t(length);
}

bool WriteLevelString(FILE* file, const std::string& text)
{
    const std::string cut = text.substr(0, kMaxLevelString);
    return WriteInt32(file, int32_t(cut.size())) &&
           (cut.empty() || std::fwrite(cut.data(), 1, cut.size(), file) == cut.size());
}

}  // namespace

int AcquireObjectLightIndex()
{
    for (int index = 1; index <= 32; ++index) {
        const uint32_t bit = 1u << (index - 1);
        if (!(g_LightSlotsInUse & bit)) {
            g_LightSlotsInUse |= bit;
            ++g_ObjectLightCount;
            return index;
        }
    }
    // Every slot is taken: the light gets none and lights nothing.
    return 0;
}

void ReleaseObjectLightIndex(int index)
{
    if (index < 1 || index > 32) return;
    const uint32_t bit = 1u << (index - 1);
    if (g_LightSlotsInUse & bit) {
        g_LightSlotsInUse &= ~bit;
        --g_ObjectLightCount;
    }
}

int32_t NextObjectId()
{
    // Past the largest id the counter starts again at 1 (0 names no object in the level files);
    // counted unsigned, so even a counter that holds garbage steps without overflow.
    const uint32_t last = uint32_t(g_LastObjectId);
    g_LastObjectId = last >= uint32_t(INT32_MAX) ? 1 : int32_t(last + 1);
    return g_LastObjectId;
}

CGrObject::CGrObject()
    : m_TypeTag(&kTypeTag),
      m_Id(NextObjectId()),
      m_AnimClock(uint32_t(zn::rand() % 10000))
{
    LiveObjects().insert(this);
}

CGrObject::~CGrObject()
{
    LiveObjects().erase(this);
    if (m_Light) {
        ReleaseObjectLightIndex(m_LightIndex);
        // Slot 0 is the scene light: an object light that got no slot leaves it alone.
        IDirect3DDevice8* device = Device();
        if (device && m_LightIndex > 0) device->LightEnable(DWORD(m_LightIndex), FALSE);
    }
    // The effect plays out where the object was (a laser keeps following its owner's callback,
    // which the release of the actor then takes away); the object's reference goes with it.
    if (m_Particle) m_Particle->Stop();
    m_Particle.Reset();
    if (m_LoopSound) BASS_ChannelStop(m_LoopSound);
    delete m_Light;
    // Actors that outlive the object (a cloth's particles, a main actor released after it)
    // must not lead a report or walker to freed memory.
    if (m_Actor && m_Actor->userData == this) m_Actor->userData = nullptr;
    for (NxActor* actor : m_ExtraActors)
        if (actor && actor->userData == this) actor->userData = nullptr;
}

CGrObject* CGrObject::FromUserData(void* userData)
{
    if (!userData) return nullptr;
    if (!LiveObjects().count(userData)) return nullptr;
    auto* object = static_cast<CGrObject*>(userData);
    return object->m_TypeTag == &kTypeTag ? object : nullptr;
}

const char* CGrObject::TypeName() const
{
    switch (m_Type) {
    case 1:
        return "Board";
    case 2:
        return "Bat";
    case 3:
        return "Ball";
    case 4:
        return "Brick";
    case 5:
        return "Prize";
    case 6:
        return "Shadow Caster";
    case 8:
        return "Light";
    default:
        return "None";
    }
}

void CGrObject::Update(int, float scaledStep)
{
    if (m_Actor && m_Actor->getCMassGlobalPosition().y < kFallenBelowY) Remove();
    if (m_Flags & OF_SHRINKING) {
        m_Scale -= scaledStep * 0.03f;
        if (m_Scale < 0.0f) Remove();
    }
}

void CGrObject::DrawNamedFrame(int, float, const char* frameName)
{
    IDirect3DDevice8* device = Device();
    if (!m_Mesh || !device) return;
    UpdateWorldMatrix();
    if (!(m_Flags & OF_HAS_MATERIAL)) m_Mesh->DrawNamedOnly(device, m_World, frameName);
}

// The world matrix about the centre of mass m: translate by -m, scale, translate back, so the
// object shrinks where it is.
void CGrObject::ApplyShrinkScaling()
{
    const NxVec3 m = m_Actor ? m_Actor->getCMassGlobalPosition() : NxVec3(0.0f, 0.0f, 0.0f);
    m_World._41 -= m.x;
    m_World._42 -= m.y;
    m_World._43 -= m.z;
    static D3DXMATRIX scaling;
    D3DXMatrixScaling(&scaling, m_Scale, m_Scale, m_Scale);
    D3DXMatrixMultiply(&m_World, &m_World, &scaling);
    m_World._41 += m.x;
    m_World._42 += m.y;
    m_World._43 += m.z;
}

void CGrObject::StartSinkingBubbles()
{
    if (m_Particle) return;
    const NxVec3 m = m_Actor ? m_Actor->getCMassGlobalPosition() : NxVec3(0.0f, 0.0f, 0.0f);
    const D3DXVECTOR3 at(m.x, 0.1f, m.z);
    m_Particle = g_ParticleManager.CreateAt("waterbubbles", &at);
}

void CGrObject::Draw(int stepMs, float)
{
    if (!m_Mesh) return;
    m_AnimClock += uint32_t(stepMs);
    m_Mesh->m_AnimationRoot.SetTime(4 * m_AnimClock);
    IDirect3DDevice8* device = Device();
    if (!device) return;
    UpdateWorldMatrix();
    const bool shrinking = (m_Flags & OF_SHRINKING) != 0;
    if (shrinking) {
        ApplyShrinkScaling();
        device->SetRenderState(D3DRS_NORMALIZENORMALS, TRUE);
    }
    if ((m_Flags & OF_HAS_MATERIAL) && m_Material) {
        m_Material->Apply(device, m_TextureFrame);
        if (m_FrameNode) {
            m_FrameNode->UpdateMatrices(m_World);
            m_FrameNode->DrawGeometry(device);
        } else {
            m_Mesh->DrawGeometry(device, m_World);
        }
        m_Material->Restore(device);
    } else if (m_FrameNode) {
        m_FrameNode->UpdateMatrices(m_World);
        m_FrameNode->Draw(device);
    } else {
        m_Mesh->Draw(device, m_World);
    }
    if (shrinking) device->SetRenderState(D3DRS_NORMALIZENORMALS, FALSE);
}

void CGrObject::DrawNamedFrameWithMatrix(int, float, const char* frameName, const D3DXMATRIX& world)
{
    IDirect3DDevice8* device = Device();
    if (!m_Mesh || !device) return;
    m_World = world;
    if (!(m_Flags & OF_HAS_MATERIAL)) m_Mesh->DrawNamed(device, m_World, frameName);
}

void CGrObject::DrawStencil()
{
    IDirect3DDevice8* device = Device();
    if (!device) return;
    device->SetRenderState(D3DRS_STENCILENABLE, TRUE);
    device->SetRenderState(D3DRS_STENCILFUNC, D3DCMP_ALWAYS);
    device->SetRenderState(D3DRS_STENCILREF, 1);
    device->SetRenderState(D3DRS_STENCILMASK, 0xFFFFFFFF);
    device->SetRenderState(D3DRS_STENCILWRITEMASK, 0xFFFFFFFF);
    device->SetRenderState(D3DRS_STENCILFAIL, D3DSTENCILOP_KEEP);
    device->SetRenderState(D3DRS_STENCILZFAIL, D3DSTENCILOP_KEEP);
    device->SetRenderState(D3DRS_STENCILPASS, D3DSTENCILOP_REPLACE);
    device->SetRenderState(D3DRS_ZWRITEENABLE, FALSE);
    device->SetRenderState(D3DRS_ALPHABLENDENABLE, TRUE);
    device->SetTexture(0, nullptr);
    if (m_Mesh) {
        UpdateWorldMatrix();
        const D3DMATERIAL8 none{};
        device->SetMaterial(&none);
        m_Mesh->DrawGeometryNamed(device, m_World, "Stencil");
    }
    device->SetRenderState(D3DRS_ALPHABLENDENABLE, FALSE);
    device->SetRenderState(D3DRS_ZWRITEENABLE, TRUE);
    device->SetRenderState(D3DRS_STENCILENABLE, FALSE);
}

void CGrObject::DrawShadow()
{
    IDirect3DDevice8* device = Device();
    const D3DXMATRIX* flatten = g_ObjectRegistry.shadowMatrix;
    if (!m_Mesh || !device || !flatten) return;
    // The pose the main pass drew, without moving the clock on.
    m_Mesh->m_AnimationRoot.SetTime(4 * m_AnimClock);
    UpdateWorldMatrix();
    if (m_Flags & OF_SHRINKING) ApplyShrinkScaling();
    D3DXMatrixMultiply(&m_World, &m_World, flatten);
    // Bare geometry: the shadow pass has set the shadow's own material.
    if (m_FrameNode) {
        m_FrameNode->UpdateMatrices(m_World);
        m_FrameNode->DrawGeometry(device);
    } else {
        m_Mesh->DrawGeometry(device, m_World);
    }
}

void CGrObject::OnContact(NxActor*, uint32_t) {}

HRESULT CGrObject::Save(FILE* file)
{
    if (!file) return E_FAIL;
    bool ok =
        WriteInt32(file, m_Type) && WriteInt32(file, m_Id) && WriteInt32(file, int32_t(m_Flags));
    if (ok && (m_Flags & OF_HAS_MATERIAL))
        ok = WriteLevelString(file, m_Material ? m_Material->m_Name : std::string());
    // A model or frame that did not load keeps the record's layout with an empty name.
    if (ok && (m_Flags & OF_HAS_MODEL))
        ok = WriteLevelString(file, m_Mesh ? m_Mesh->m_FileName : std::string());
    if (ok && (m_Flags & OF_HAS_FRAME))
        ok = WriteLevelString(file, m_FrameNode ? m_FrameNode->m_Name : std::string());
    if (ok && (m_Flags & OF_HAS_LIGHT)) {
        uint8_t record[kLightRecordSize] = {};
        if (m_Light) std::memcpy(record, m_Light, sizeof record);
        ok = std::fwrite(record, 1, sizeof record, file) == sizeof record;
    }
    return ok ? S_OK : E_FAIL;
}

HRESULT CGrObject::Load(FILE* file)
{
    if (!file) return E_FAIL;
    int32_t id = 0;
    int32_t flags = 0;
    if (!ReadInt32(file, id) || !ReadInt32(file, flags)) return E_FAIL;
    std::string materialName, modelName, frameName;
    if ((flags & OF_HAS_MATERIAL) && !ReadLevelString(file, materialName)) return E_FAIL;
    if ((flags & OF_HAS_MODEL) && !ReadLevelString(file, modelName)) return E_FAIL;
    if ((flags & OF_HAS_FRAME) && !ReadLevelString(file, frameName)) return E_FAIL;
    uint8_t light[kLightRecordSize];
    if ((flags & OF_HAS_LIGHT) && std::fread(light, 1, sizeof light, file) != sizeof light)
        return E_FAIL;

    m_Id = id;
    m_Flags = uint32_t(flags);
    // Through the virtual operation, so a class's own material rules run; an unknown name
    // leaves the object without a material.
    if (m_Flags & OF_HAS_MATERIAL) SetMaterial(g_MaterialManager.Find(materialName.c_str()));
    // A model that does not load leaves the object without one (the flag stays as read); a
    // frame without a model is dropped.
    if (m_Flags & OF_HAS_MODEL) {
        if (CSkinMesh* mesh = g_SkinMeshManager.Get(modelName.c_str(), Device())) {
            m_Mesh = mesh;
            m_Flags |= OF_HAS_MODEL;
        }
    }
    if ((m_Flags & OF_HAS_FRAME) && m_Mesh) m_FrameNode = m_Mesh->m_Root.Find(frameName.c_str());
    if (m_Flags & OF_HAS_LIGHT) {
        if (!m_Light) {
            m_Light = new D3DLIGHT8;
            m_LightIndex = AcquireObjectLightIndex();
        }
        std::memcpy(m_Light, light, sizeof light);
    }
    NameActor();
    return S_OK;
}

void CGrObject::ReadXml(TiXmlElement*) {}

void CGrObject::Die()
{
    BreakJoints();
    CountScoreOnce();
    if (m_Actor && m_Actor->readBodyFlag(NX_BF_KINEMATIC)) {
        m_Actor->clearBodyFlag(NX_BF_KINEMATIC);
        m_Actor->setLinearVelocity(NxVec3(0.0f, -0.1f, 0.0f));
        m_Actor->wakeUp(0.4f);
    }
    // Under a "mirrors" shadow caster a sinking object bubbles.
    const bool mirrors =
        g_ObjectRegistry.shadowType && *g_ObjectRegistry.shadowType == kMirrorShadowType;
    if (!LeaveByExploseType(mirrors)) Remove();
}

bool CGrObject::LeaveByExploseType(bool bubbles)
{
    if (!m_Material) return false;
    switch (m_Material->m_ExploseType) {
    case 0:
        Remove();
        SetGroup(kOutOfPlayGroup);
        break;
    case 3:
        m_Flags |= OF_DYING;
        SetGroup(kOutOfPlayGroup);
        if (bubbles) StartSinkingBubbles();
        break;
    case 4:
        m_Flags |= OF_DYING;
        SetGroup(kOutOfPlayGroup);
        break;
    case 5:
        if (m_Actor) m_Actor->raiseBodyFlag(NX_BF_FROZEN);
        m_Flags |= OF_SHRINKING;
        SetGroup(kOutOfPlayGroup);
        break;
    case 6:
        ShatterOnce();
        SetGroup(kOutOfPlayGroup);
        break;
    default:
        Remove();
        break;
    }
    return true;
}

void CGrObject::Remove()
{
    // Released at the end of the pass, never inside a physics report; one release per actor.
    if (m_Actor) g_CommandQueue.PostKind4(m_Actor, CF_EXCLUSIVE);
}

void CGrObject::BreakJoints()
{
    if (m_Flags & OF_JOINTS_BROKEN) return;
    m_Flags |= OF_JOINTS_BROKEN;
    if (m_Actor) ReleaseActorJoints(m_Actor);
}

void CGrObject::Reset() { m_Flags &= ~OF_CARRIED; }

void CGrObject::SetPosition(float x, float y, float z)
{
    if (m_Actor) m_Actor->setGlobalPosition(NxVec3(x, y, z));
}

void CGrObject::MovePosition(float x, float y, float z)
{
    if (m_Actor) m_Actor->moveGlobalPosition(NxVec3(x, y, z));
}

void CGrObject::Translate(float dx, float dy, float dz)
{
    if (m_Actor) m_Actor->moveGlobalPosition(m_Actor->getGlobalPosition() + NxVec3(dx, dy, dz));
}

void CGrObject::Rotate(const NxMat33&) {}

void CGrObject::SetGroup(int group)
{
    if (m_Actor) SetActorGroup(m_Actor, group);
}

int CGrObject::GetId(NxActor*) { return m_Id; }

CBrick* CGrObject::AsBrick() { return nullptr; }

void CGrObject::SpareHook(void*) {}

CGrObject::MaterialPhysics CGrObject::KeepMaterial(CMaterial* material)
{
    m_Material = material;
    if (!material) {
        m_Flags &= ~OF_HAS_MATERIAL;
        return {kDefaultDensity, 0};
    }
    m_Flags |= OF_HAS_MATERIAL;
    return {material->m_Density, material->m_PhysicsIndex};
}

void CGrObject::SetMaterial(CMaterial* material)
{
    const auto [density, index] = KeepMaterial(material);
    if (!m_Actor) return;
    if (m_Flags & kStandUpFlag) {
        NxVec3 offset = m_Actor->getCMassLocalPosition();
        offset.y = 0.0f;
        m_Actor->setCMassOffsetLocalPosition(offset);
        m_Actor->setAngularDamping(0.8f);
    } else {
        m_Actor->updateMassFromShapes(density, 0.0f);
    }
    NxShape* const* shapes = m_Actor->getShapes();
    for (NxU32 i = 0; i < m_Actor->getNbShapes(); ++i) shapes[i]->setMaterial(index);
    if (material && !material->m_LoopSound.empty())
        m_LoopSound = g_SoundManager.PlaySoundStr(material->m_LoopSound, kLeavePan, true);
}

void CGrObject::OnMaterialSet() {}

void CGrObject::SetFrozen(bool frozen)
{
    if (frozen)
        m_Flags |= OF_FROZEN;
    else
        m_Flags &= ~OF_FROZEN;
    if (!m_Actor) return;
    if (frozen) {
        m_Actor->raiseBodyFlag(NX_BF_DISABLE_GRAVITY);
        if (m_Actor->readBodyFlag(NX_BF_FROZEN_ROT))
            m_Flags |= OF_ROTATION_WAS_FROZEN;
        else
            m_Flags &= ~OF_ROTATION_WAS_FROZEN;
        m_Actor->raiseBodyFlag(NX_BF_FROZEN);
        m_Actor->raiseBodyFlag(NX_BF_KINEMATIC);
        return;
    }
    m_Actor->clearBodyFlag(NX_BF_DISABLE_GRAVITY);
    m_Actor->clearBodyFlag(NX_BF_FROZEN);
    if (!(m_Flags & OF_CARRIED)) m_Actor->clearBodyFlag(NX_BF_KINEMATIC);
    if (m_Flags & OF_ROTATION_WAS_FROZEN) m_Actor->raiseBodyFlag(NX_BF_FROZEN_ROT);
    if (m_Flags & OF_CARRIED) m_Actor->raiseBodyFlag(NX_BF_KINEMATIC);
    if (m_Flags & OF_NO_GRAVITY) m_Actor->raiseBodyFlag(NX_BF_DISABLE_GRAVITY);
}

int CGrObject::AttachActor(NxActor* actor)
{
    m_Actor = actor;
    if (actor) actor->userData = this;
    NameActor();
    return 0;
}

void CGrObject::NameActor()
{
    if (!m_Actor) return;
    std::array<char, 260>& name = g_ActorNames.emplace_back();
    name.fill('\0');
    std::snprintf(name.data(), name.size(), "%s %d", TypeName(), m_Id);
    m_Actor->setName(name.data());
}

NxVec3 CGrObject::GetPosition() const
{
    return m_Actor ? m_Actor->getGlobalPosition() : NxVec3(0.0f, 0.0f, 0.0f);
}

void CGrObject::SetMesh(CSkinMesh* mesh)
{
    if (!mesh) return;
    m_Mesh = mesh;
    m_Flags |= OF_HAS_MODEL;
}

void CGrObject::SetFrameNode(CFrameNode* frame)
{
    if (!frame) return;
    m_FrameNode = frame;
    m_Flags |= OF_HAS_FRAME;
}

void CGrObject::CountScoreOnce()
{
    if (m_Flags & OF_SCORE_COUNTED) return;
    if (m_Material) ScoreAddScore(m_Material->m_BrickScore);
    m_Flags |= OF_SCORE_COUNTED;
}

void CGrObject::ShatterOnce()
{
    if (m_Flags & OF_SHATTERED) return;
    m_Flags |= OF_SHATTERED;
    if (m_Actor) g_CommandQueue.PostKind18(m_Actor, kShatterLifetimeMs, CF_NONE);
}

void CGrObject::SetShapesRadius(float radius)
{
    if (!m_Actor) return;
    NxShape* const* shapes = m_Actor->getShapes();
    for (NxU32 i = m_Actor->getNbShapes(); i-- > 0;)
        if (NxSphereShape* sphere = shapes[i]->isSphere()) sphere->setRadius(radius);
}

void CGrObject::CopyChildrenReversed(std::vector<NxActor*>& out) const
{
    out.assign(m_ExtraActors.rbegin(), m_ExtraActors.rend());
}

void CGrObject::CacheOrientation()
{
    if (m_Actor) m_Orientation = m_Actor->getGlobalOrientation();
}

void CGrObject::DrawWithModelMaterials(int stepMs, float scaledStep)
{
    const uint32_t hadMaterial = m_Flags & OF_HAS_MATERIAL;
    m_Flags &= ~OF_HAS_MATERIAL;
    CGrObject::Draw(stepMs, scaledStep);
    m_Flags |= hadMaterial;
}

void CGrObject::PlaySoundAt(const std::string& name)
{
    int pan = 0;
    if (m_Actor) {
        const float x = m_Actor->getGlobalPosition().x * 4.0f;
        // Clamped before the conversion, so a far-off actor cannot overflow the int.
        pan = x >= 100.0f ? 100 : x > -100.0f ? static_cast<int>(x) : -100;
    }
    g_SoundManager.PlaySoundStr(name, pan, false);
}

void CGrObject::UpdateWorldMatrix()
{
    if (!m_Actor) return;
    const NxMat34 pose = m_Actor->getGlobalPose();
    // Rows 1 to 3 are the columns of the rotation, the fourth row the translation.
    for (int row = 0; row < 3; ++row) {
        for (int col = 0; col < 3; ++col) m_World.m[row][col] = pose.M.m[col][row];
        m_World.m[row][3] = 0.0f;
    }
    m_World.m[3][0] = pose.t.x;
    m_World.m[3][1] = pose.t.y;
    m_World.m[3][2] = pose.t.z;
    m_World.m[3][3] = 1.0f;
}

int UpdateObjects(int stepMs)
{
    if (!g_Scene) return 0;
    // No main-actor test: an object carried by several actors is updated once for each.
    for (NxU32 i = g_Scene->getNbActors(); i-- > 0;) {
        NxActor* actor = g_Scene->getActors()[i];
        if (CGrObject* object = CGrObject::FromUserData(actor ? actor->userData : nullptr))
            object->Update(stepMs, float(stepMs) * 0.1f);
    }
    return 0;
}
