/*
 * Keeps the level's single backdrop, which turns about the vertical axis and is drawn in the main
 * pass only. Angle and translation are kept on the object and copied to its physics actor when
 * there is one. CreateBackGround registers the object, and its destructor takes it out of the
 * registry again.
 */
#include "game/objects/background.h"

#include <cmath>

#include "engine/core/xml_util.h"
#include "game/objects/scene_singletons.h"
#include "game/presentation/direct3d.h"
#include "game/state/game_state.h"
#include "game/state/named_constants.h"
#include "game/world/object_types.h"

namespace {

IDirect3DDevice8* Device() { return g_pDirect3D ? g_pDirect3D->GetDevice() : nullptr; }

void SetStageFilters(IDirect3DDevice8* device, DWORD minFilter, DWORD magFilter)
{
    device->SetTextureStageState(0, D3DTSS_MINFILTER, minFilter);
    device->SetTextureStageState(0, D3DTSS_MAGFILTER, magFilter);
    device->SetTextureStageState(0, D3DTSS_MIPFILTER, D3DTEXF_NONE);
}

}  // namespace

CBackGround::CBackGround() { m_Type = OT_BACKGROUND; }

CBackGround::~CBackGround()
{
    // Checked so that a background which is not the registered one leaves the entry alone.
    if (g_ObjectRegistry.background == this) g_ObjectRegistry.background = nullptr;
}

void CBackGround::Update(int, float)
{
    if (HasGameFlags(GF_STILL_BACKGROUND)) return;
    // Radians per call, whatever the step length: a speed of 0.01 makes one radian in 100 updates.
    m_Angle -= m_Speed;
    if (!m_Actor) return;
    const float c = std::cos(m_Angle), s = std::sin(m_Angle);
    m_Actor->setGlobalOrientation(
        NxMat33(NxVec3(c, 0.0f, s), NxVec3(0.0f, 1.0f, 0.0f), NxVec3(-s, 0.0f, c)));
}

void CBackGround::Draw(int stepMs, float scaledStep)
{
    if (!HasGameFlags(GF_MAIN_PASS)) return;
    IDirect3DDevice8* device = Device();
    if (device) SetStageFilters(device, D3DTEXF_POINT, D3DTEXF_LINEAR);
    // Drawn as if shrinking, so the base scales it about its centre of mass.
    m_Flags |= OF_SHRINKING;
    m_Scale = 0.75f;
    CGrObject::Draw(stepMs, scaledStep);
    if (device) SetStageFilters(device, D3DTEXF_POINT, D3DTEXF_POINT);
}

// Overridden as empty so that the backdrop casts no shadow.
void CBackGround::DrawShadow() {}

void CBackGround::ReadXml(TiXmlElement* extra)
{
    if (!extra) return;
    m_Speed = XmlFloatAttribute(extra, "speed", m_Speed);
    float t[3] = {m_Translation.x, m_Translation.y, m_Translation.z};
    if (SUCCEEDED(ParseVec3(extra->Attribute("translation"), t))) {
        const NxVec3 translation(t[0], t[1], t[2]);
        // A translation that does not parse or is not finite leaves the old one in place.
        if (!translation.isFinite()) return;
        m_Translation = translation;
        if (m_Actor) m_Actor->setGlobalPosition(m_Translation);
    }
}

void CBackGround::SetFrozen(bool frozen)
{
    if (m_Actor) {
        // Unfreezing puts the actor back at the stored translation. The angle is kept, so the next
        // turning update goes on from it.
        if (!frozen) m_Actor->setGlobalPosition(m_Translation);
        m_Actor->setGlobalOrientation(NxMat33());
    }
    if (frozen)
        m_Flags |= OF_FROZEN;
    else
        m_Flags &= ~OF_FROZEN;
}

CGrObject* CreateBackGround(NxActor*)
{
    ReleaseSingleton(g_ObjectRegistry.background);
    auto* background = new CBackGround;
    g_ObjectRegistry.background = background;
    return background;
}
