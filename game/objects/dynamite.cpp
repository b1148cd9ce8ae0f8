// Dynamite and the explosion sphere.
#include "game/objects/dynamite.h"

#include <cmath>
#include <tinyxml.h>

#include "engine/core/xml_util.h"
#include "game/presentation/camera.h"
#include "game/presentation/materials.h"
#include "game/world/command_queue.h"
#include "game/world/level_file_io.h"
#include "game/world/object_types.h"
#include "game/world/physics_world.h"

namespace {

constexpr float kUnusedValue = 10.0f;  // carried by the blast command, read by nothing
constexpr int kWithMetal = 1;  // the blast reaches metal blocks (group 12) too
constexpr float kGrowth = 0.05f;  // per (step x 0.1)

}  // namespace

CDynamite::CDynamite()
{
    m_Type = OT_DYNAMITE;
    m_AnimClock = 0;
}

CDynamite::~CDynamite() = default;

void CDynamite::Blast()
{
    if (!m_Actor) return;
    const NxVec3 centre = m_Actor->getCMassGlobalPosition();
    // The dynamite lies inside its own sphere, so the command runs its Die as well.
    g_CommandQueue.PostKind22(centre, m_Radius, kUnusedValue, kWithMetal, 0);
    StartEffectAt(m_ExploseParticle.c_str(), centre);
}

void CDynamite::OnContact(NxActor* other, uint32_t)
{
    CGrObject* object = other ? CGrObject::FromUserData(other->userData) : nullptr;
    if (!object || (object->m_Type != OT_BALL && object->m_Type != OT_BULLET)) return;
    Blast();
    if (m_Material) PlaySoundAt(m_Material->m_DeadSound);
    g_Camera.Shake();
}

void CDynamite::Die()
{
    Blast();
    CGrObject::Die();
}

HRESULT CDynamite::Save(FILE* file)
{
    if (FAILED(CGrObject::Save(file))) return E_FAIL;
    WriteString(m_ExploseParticle.c_str(), file);
    levelio::WriteF32(file, m_Radius);
    return std::ferror(file) ? E_FAIL : S_OK;
}

HRESULT CDynamite::Load(FILE* file)
{
    if (FAILED(CGrObject::Load(file))) return E_FAIL;
    char name[kLevelStringBuffer] = {};
    if (FAILED(ReadString(file, name))) return E_FAIL;
    float radius = kDefaultRadius;
    if (!levelio::ReadF32(file, radius)) return E_FAIL;
    m_ExploseParticle = name;
    // A damaged record must not hand the overlap query a radius it cannot use.
    if (std::isfinite(radius)) m_Radius = radius;
    return S_OK;
}

void CDynamite::ReadXml(TiXmlElement* extra)
{
    if (!extra) return;
    m_Radius = XmlFloatAttribute(extra, "radius", m_Radius);
    if (const char* effect = extra->Attribute("explose")) m_ExploseParticle = effect;
}

CExplose::CExplose() { m_Type = OT_EXPLOSE; }

CExplose::~CExplose() = default;

void CExplose::Update(int, float scaledStep)
{
    if (!m_Actor) return;
    NxShape* const* shapes = m_Actor->getShapes();
    for (NxU32 i = m_Actor->getNbShapes(); i-- > 0;) {
        NxSphereShape* sphere = shapes[i]->isSphere();
        if (!sphere) continue;
        const float r = sphere->getRadius();
        m_Radius = r;
        if (r < kMaxRadius) sphere->setRadius(r + scaledStep * kGrowth);
    }
}

void CExplose::Draw(int, float) {}
