/*
 * Turns the position of a physics actor into a matrix that flattens geometry onto the board. The
 * constructor puts pointers to the matrix and the shadow type into g_ObjectRegistry, so readers
 * there see each change without a further call. Draw recomputes the matrix, and Load or ReadXml
 * sets the type.
 */
#include "game/objects/shadow_caster.h"

#include <strings.h>

#include "engine/core/xml_util.h"
#include "game/objects/scene_singletons.h"
#include "game/world/level_file_io.h"
#include "game/world/object_types.h"

namespace {

// The board plane y = 0 (normalised by the shadow matrix).
const D3DXPLANE kBoardPlane(0.0f, 0.1f, 0.0f, 0.0f);

}  // namespace

// Keeps the object's flag and the kinematic state of its body in step; a kinematic body ignores
// gravity and forces. Without an actor neither changes.
void FreezeKinematic(CGrObject& object, bool frozen)
{
    if (!object.m_Actor) return;
    if (frozen) {
        object.m_Flags |= OF_FROZEN;
        object.m_Actor->raiseBodyFlag(NX_BF_KINEMATIC);
    } else {
        object.m_Flags &= ~OF_FROZEN;
        object.m_Actor->clearBodyFlag(NX_BF_KINEMATIC);
    }
}

CShadowCaster::CShadowCaster()
{
    m_Type = OT_SHADOWCASTER;
    D3DXMatrixIdentity(&m_ShadowMatrix);
    g_ObjectRegistry.shadowType = &m_ShadowType;
    g_ObjectRegistry.shadowMatrix = &m_ShadowMatrix;
}

CShadowCaster::~CShadowCaster()
{
    // The registry is cleared only while it still points here, so a caster that has since taken
    // over keeps its entries.
    if (g_ObjectRegistry.shadowMatrix == &m_ShadowMatrix) {
        g_ObjectRegistry.shadowType = nullptr;
        g_ObjectRegistry.shadowMatrix = nullptr;
    }
    if (g_ShadowCaster == this) g_ShadowCaster = nullptr;
}

void CShadowCaster::Draw(int, float)
{
    if (!m_Actor) return;
    const NxVec3 p = m_Actor->getGlobalPosition();
    // With w at 0 the vector is a direction, with 1 a point. A directional light at (3, 4, 0)
    // becomes (0.6, 0.8, 0).
    D3DXVECTOR4 light(p.x, p.y, p.z, 0.0f);
    if (m_ShadowType == ST_DIRECTIONAL) {
        NxVec3 n = p;
        n.normalize();
        light = D3DXVECTOR4(n.x, n.y, n.z, 0.0f);
    } else if (m_ShadowType == ST_POINT) {
        light.w = 1.0f;
    }
    D3DXMatrixShadow(&m_ShadowMatrix, &light, &kBoardPlane);
}

HRESULT CShadowCaster::Save(FILE* file)
{
    if (FAILED(CGrObject::Save(file))) return E_FAIL;
    levelio::WriteI32(file, m_ShadowType);
    return std::ferror(file) ? E_FAIL : S_OK;
}

HRESULT CShadowCaster::Load(FILE* file)
{
    if (FAILED(CGrObject::Load(file))) return E_FAIL;
    int32_t type;
    if (!levelio::ReadI32(file, type)) return E_FAIL;
    // Any number is safe: 16 asks for reflections, everything else for shadows.
    m_ShadowType = type;
    return S_OK;
}

// Names match in any letter case; an unknown or absent one leaves the type unchanged.
void CShadowCaster::ReadXml(TiXmlElement* extra)
{
    if (!extra) return;
    const char* type = extra->Attribute("shadowType");
    if (!type) return;
    if (strcasecmp(type, "dxdirectional") == 0)
        m_ShadowType = ST_DIRECTIONAL;
    else if (strcasecmp(type, "dxpoint") == 0)
        m_ShadowType = ST_POINT;
    else if (strcasecmp(type, "mirrors") == 0)
        m_ShadowType = ST_MIRRORS;
}

void CShadowCaster::SetFrozen(bool frozen) { FreezeKinematic(*this, frozen); }

CGrObject* CreateShadowCaster(NxActor*)
{
    ReleaseSingleton(g_ShadowCaster);
    auto* caster = new CShadowCaster;
    g_ShadowCaster = caster;
    return caster;
}
