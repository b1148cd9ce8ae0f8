#include "game/world/game_object.h"

#include <cstring>
#include <string>

int32_t g_LastObjectId = 0;
int32_t g_ObjectLightCount = 0;
std::list<std::array<char, 260>> g_ActorNames;
ObjectRegistry g_ObjectRegistry;
CLight* g_Light = nullptr;
CShadowCaster* g_ShadowCaster = nullptr;

namespace {

// The word every game object carries first; any address unique to this purpose serves.
const char kTypeTag = 0;

// Light slots 1..32 in use, bit i - 1 for slot i. The device serves 8 slots; indexes past them
// are handed out but light nothing there.
uint32_t g_LightSlotsInUse = 0;

constexpr int kLightRecordSize = 104;
constexpr int32_t kMaxLevelString = 259;  // level-file strings are read into 260 bytes

bool ReadInt32(FILE* file, int32_t& value)
{
    uint8_t b[4];
    if (std::fread(b, 1, 4, file) != 4) return false;
    value = int32_t(uint32_t(b[0]) | uint32_t(b[1]) << 8 | uint32_t(b[2]) << 16 | uint32_t(b[3]) << 24);
    return true;
}

bool WriteInt32(FILE* file, int32_t value)
{
    const uint32_t v = uint32_t(value);
    const uint8_t b[4] = {uint8_t(v), uint8_t(v >> 8), uint8_t(v >> 16), uint8_t(v >> 24)};
    return std::fwrite(b, 1, 4, file) == 4;
}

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

CGrObject::CGrObject()
    : m_TypeTag(&kTypeTag),
      m_Id(++g_LastObjectId),
      // A random start 0..9999 comes with the game's own generator in engine/core.
      m_AnimClock(0)
{
}

CGrObject::~CGrObject()
{
    if (m_Light) {
        ReleaseObjectLightIndex(m_LightIndex);
        // Disabling the device light of the slot needs the Direct3D device holder.
    }
    // Stopping the particle effect needs znParticleInstanceDX.
    // Stopping the loop sound needs the sound channel calls.
    // Clearing the user data of the main and extra actors that still point here needs NxActor.
    // Freeing the light record needs D3DLIGHT8.
}

CGrObject* CGrObject::FromUserData(void* userData)
{
    if (!userData) return nullptr;
    CGrObject* object = static_cast<CGrObject*>(userData);
    return object->m_TypeTag == &kTypeTag ? object : nullptr;
}

const char* CGrObject::TypeName() const
{
    switch (m_Type) {
    case 1: return "Board";
    case 2: return "Bat";
    case 3: return "Ball";
    case 4: return "Brick";
    case 5: return "Prize";
    case 6: return "Shadow Caster";
    case 8: return "Light";
    default: return "None";
    }
}

void CGrObject::Update(int, float)
{
    // Removal below y = -10 and the shrinking away need NxActor::getCMassGlobalPosition.
}

void CGrObject::DrawNamedFrame(int, float, const char*)
{
    // Needs CSkinMesh::DrawNamedOnly and the actor's pose.
}

void CGrObject::Draw(int stepMs, float)
{
    if (!m_Mesh) return;
    m_AnimClock += uint32_t(stepMs);
    // The model's animation time, the world matrix and the draw need CSkinMesh and NxActor.
}

void CGrObject::DrawNamedFrameWithMatrix(int, float, const char*, const D3DXMATRIX&)
{
    // Needs CSkinMesh::DrawNamed.
}

void CGrObject::DrawStencil()
{
    // Needs the Direct3D device and CSkinMesh::DrawGeometryNamed.
}

void CGrObject::DrawShadow()
{
    // Needs the shadow caster's matrix and CSkinMesh::DrawGeometry.
}

void CGrObject::OnContact(NxActor*, uint32_t) {}

HRESULT CGrObject::Save(FILE* file)
{
    if (!file) return E_FAIL;
    bool ok = WriteInt32(file, m_Type) && WriteInt32(file, m_Id) && WriteInt32(file, int32_t(m_Flags));
    // The names of the material, model and frame come from CMaterial, CSkinMesh and CFrameNode;
    // without them the record keeps its layout with empty names.
    if (ok && (m_Flags & OF_HAS_MATERIAL)) ok = WriteLevelString(file, std::string());
    if (ok && (m_Flags & OF_HAS_MODEL)) ok = WriteLevelString(file, std::string());
    if (ok && (m_Flags & OF_HAS_FRAME)) ok = WriteLevelString(file, std::string());
    if (ok && (m_Flags & OF_HAS_LIGHT)) {
        uint8_t record[kLightRecordSize] = {};
        // The record's fields come from D3DLIGHT8.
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
    // The material by name needs CMaterialManager::Find; the model CSkinMeshManager::Get; the
    // frame the model's frame tree; the light record D3DLIGHT8 (with AcquireObjectLightIndex);
    // naming the actor again NxActor::setName.
    return S_OK;
}

void CGrObject::ReadXml(TiXmlElement*) {}

void CGrObject::Die()
{
    BreakJoints();
    CountScoreOnce();
    // The kinematic wake-up and the explosion types need NxActor and CMaterial.
}

void CGrObject::Remove()
{
    // Queues the release of the object and its actor: needs CCommandQueue::PostKind4.
}

void CGrObject::BreakJoints()
{
    if (m_Flags & OF_JOINTS_BROKEN) return;
    m_Flags |= OF_JOINTS_BROKEN;
    // Queues the joint releases of the main actor: needs ReleaseActorJoints.
}

void CGrObject::Reset() { m_Flags &= ~OF_CARRIED; }

void CGrObject::SetPosition(float, float, float)
{
    // Needs NxActor::setGlobalPosition.
}

void CGrObject::MovePosition(float, float, float)
{
    // Needs NxActor::moveGlobalPosition.
}

void CGrObject::Translate(float, float, float)
{
    // Needs NxActor::getGlobalPosition and moveGlobalPosition.
}

void CGrObject::Rotate(const NxMat33&) {}

void CGrObject::SetGroup(int)
{
    // Needs SetActorGroup.
}

int CGrObject::GetId(NxActor*) { return m_Id; }

CBrick* CGrObject::AsBrick() { return nullptr; }

void CGrObject::SpareHook(void*) {}

void CGrObject::SetMaterial(CMaterial* material)
{
    m_Material = material;
    if (material)
        m_Flags |= OF_HAS_MATERIAL;
    else
        m_Flags &= ~OF_HAS_MATERIAL;
    // Density, physics material index, mass and loop sound need CMaterial and NxActor.
}

void CGrObject::OnMaterialSet() {}

void CGrObject::SetFrozen(bool frozen)
{
    if (frozen)
        m_Flags |= OF_FROZEN;
    else
        m_Flags &= ~OF_FROZEN;
    // The body flags need NxActor.
}

int CGrObject::AttachActor(NxActor* actor)
{
    m_Actor = actor;
    // Pointing the user data here and naming the actor need NxActor.
    return 0;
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
    // Adding the material's "brickScore" needs CMaterial and ScoreAddScore.
    m_Flags |= OF_SCORE_COUNTED;
}

void CGrObject::ShatterOnce()
{
    if (m_Flags & OF_SHATTERED) return;
    m_Flags |= OF_SHATTERED;
    // Queues the shatter: needs CCommandQueue::PostKind18.
}

void CGrObject::SetShapesRadius(float)
{
    // Needs NxActor's shapes.
}

void CGrObject::CopyChildrenReversed(std::vector<NxActor*>& out) const
{
    out.assign(m_ExtraActors.rbegin(), m_ExtraActors.rend());
}

void CGrObject::CacheOrientation()
{
    // Needs NxActor::getGlobalOrientation.
}

void CGrObject::UpdateWorldMatrix()
{
    // Needs NxActor::getGlobalPose.
}

int UpdateObjects(int)
{
    // Walks the scene's actors: needs the physics world's scene.
    return 0;
}
