#include "game/objects/light.h"

#include <algorithm>

#include "game/objects/scene_singletons.h"
#include "game/objects/shadow_caster.h"
#include "game/presentation/direct3d.h"
#include "game/presentation/materials.h"
#include "game/state/game_state.h"
#include "game/world/object_types.h"

namespace {

IDirect3DDevice8* Device() { return g_pDirect3D ? g_pDirect3D->GetDevice() : nullptr; }

// The darkening fraction f moves every colour component toward the target: v + f (target - v).
D3DCOLORVALUE Toward(const D3DCOLORVALUE& c, float f, float target)
{
    return {c.r + f * (target - c.r), c.g + f * (target - c.g), c.b + f * (target - c.b),
            c.a + f * (target - c.a)};
}

D3DLIGHT8 Darkened(const D3DLIGHT8& light, float f, float target)
{
    D3DLIGHT8 out = light;
    out.Diffuse = Toward(light.Diffuse, f, target);
    out.Specular = Toward(light.Specular, f, target);
    out.Ambient = Toward(light.Ambient, f, target);
    return out;
}

D3DVECTOR Normalised(const NxVec3& v)
{
    NxVec3 n = v;
    n.normalize();
    return {n.x, n.y, n.z};
}

constexpr float kFadeRate = 0.007f;  // of f per unit of scaled step
constexpr float kNightRate = 0.01f;
constexpr float kNightGrey = 0.3f;

}  // namespace

CLight::CLight()
{
    m_Type = OT_LIGHT;
    // The light record lives from the start: a level file's copy lands in it, and the light
    // never takes one of the object light slots, since it lights through slot 0.
    m_Light = new D3DLIGHT8{};
}

CLight::~CLight()
{
    if (g_Light == this) g_Light = nullptr;
}

void CLight::Update(int, float) {}

void CLight::Draw(int stepMs, float scaledStep)
{
    m_AnimClock += uint32_t(stepMs);
    D3DLIGHT8 shown = *m_Light;
    if (m_Flags & LF_FADING_OUT) {
        m_Scale = std::min(m_Scale + scaledStep * kFadeRate, 1.0f);
        shown = Darkened(*m_Light, m_Scale, 0.0f);
    } else if (m_Flags & LF_NIGHT) {
        if (m_Flags & LF_DARKENING) {
            m_Scale += scaledStep * kNightRate;
            if (m_Scale > 1.0f) {
                m_Scale = 1.0f;
                m_Flags &= ~LF_DARKENING;
            }
        } else if (m_Flags & LF_BRIGHTENING) {
            m_Scale -= scaledStep * kNightRate;
            if (m_Scale < 0.0f) {
                m_Scale = 0.0f;
                m_Flags &= ~(LF_BRIGHTENING | LF_NIGHT);
            }
        } else if (IsClockPast(m_AnimClock, m_NightEnd)) {
            m_Flags |= LF_BRIGHTENING;
        }
        shown = Darkened(*m_Light, m_Scale, kNightGrey);
    } else {
        // Shines from the actor toward the origin.
        if (m_Actor) m_Light->Direction = Normalised(-m_Actor->getGlobalPosition());
        // In the menus a changed material shows at once.
        if (g_GameState == GS_MENUS && m_Material) {
            m_Light->Diffuse = m_Material->m_D3DMaterial.Diffuse;
            m_Light->Ambient = m_Material->m_D3DMaterial.Ambient;
            m_Light->Specular = m_Material->m_D3DMaterial.Specular;
        }
        shown = *m_Light;
    }
    if (IDirect3DDevice8* device = Device()) {
        device->SetLight(0, &shown);
        device->LightEnable(0, TRUE);
    }
}

void CLight::ReadXml(TiXmlElement*) {}

void CLight::SetMaterial(CMaterial* material)
{
    if (!material) return;
    D3DLIGHT8 light{};
    light.Type = D3DLIGHT_DIRECTIONAL;
    light.Diffuse = material->m_D3DMaterial.Diffuse;
    light.Ambient = material->m_D3DMaterial.Ambient;
    light.Specular = material->m_D3DMaterial.Specular;
    light.Direction =
        Normalised(m_Actor ? m_Actor->getGlobalPosition() : NxVec3(1.0f, -5.0f, 5.0f));
    light.Range = 1000.0f;
    *m_Light = light;
    m_Material = material;
    m_Flags |= OF_HAS_LIGHT | OF_HAS_MATERIAL;
}

void CLight::SetFrozen(bool frozen) { FreezeKinematic(*this, frozen); }

void CLight::StartNight(uint32_t ms)
{
    m_NightEnd = m_AnimClock + ms;
    if (m_Flags & LF_NIGHT) return;
    m_Scale = 0.0f;
    m_Flags |= LF_NIGHT | LF_DARKENING;
    m_Flags &= ~LF_FADING_OUT;
}

void CLight::StartFadeOut(uint32_t ms)
{
    StartNight(ms);
    // Also during a night: the level still ends in black, from the darkness reached so far.
    m_Flags |= LF_FADING_OUT;
}

void CLight::ResetNight(uint32_t ms)
{
    m_NightEnd = m_AnimClock + ms;
    m_Scale = 0.0f;
    m_Flags &= ~(LF_FADING_OUT | LF_NIGHT | LF_DARKENING | LF_BRIGHTENING);
}

CGrObject* CLight::Create(NxActor*)
{
    ReleaseSingleton(g_Light);
    auto* light = new CLight;
    g_Light = light;
    return light;
}
