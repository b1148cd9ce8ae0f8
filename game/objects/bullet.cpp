// Bullets.
#include "game/objects/bullet.h"

#include <cstdio>
#include <tinyxml.h>

#include "engine/core/xml_util.h"
#include "engine/effects/particle_instance.h"
#include "game/presentation/camera.h"
#include "game/presentation/materials.h"
#include "game/world/command_queue.h"
#include "game/world/object_types.h"
#include "game/world/physics_world.h"

namespace {

constexpr float kRemovedBelowY = -5.0f;
constexpr uint32_t kPeriodSoundPause = 500000;  // ms: in effect the period sound plays once
constexpr uint32_t kNever = 0xFFFFFFFFu;
constexpr float kBlastStrength = 5.0f;
constexpr float kLightningRadius = 12.0f;
constexpr float kCannonballRadius = 10.0f;
constexpr float kMeteorRadius = 15.0f;
constexpr float kEffectReach = 30.0f;  // a bullet's effects reach this far above it

// A bolt from the bullet's position up into the sky.
void StartBolt(const NxVec3& at)
{
    if (znParticleInstanceDX* bolt = StartEffectAt("lightning", at))
        bolt->SetTarget(D3DXVECTOR3(at.x, at.y + kEffectReach, at.z));
}

}  // namespace

CBullet::CBullet()
{
    m_Type = OT_BULLET;
    m_AnimClock = 1;
}

CBullet::~CBullet() = default;

void CBullet::Update(int, float)
{
    // The clock starts at 1 and m_NextPeriodSound at 0, so the first update already passes this
    // test.
    if (m_AnimClock > m_NextPeriodSound) {
        if (m_Material && !m_Material->m_PeriodSound.empty()) {
            PlaySoundAt(m_Material->m_PeriodSound);
            m_NextPeriodSound = m_AnimClock + kPeriodSoundPause;
        } else {
            // No clock value is greater than kNever, so a material or sound that arrives after
            // this update is not played here.
            m_NextPeriodSound = kNever;
        }
    }
    if (m_Actor && m_Actor->getGlobalPosition().y < kRemovedBelowY) Remove();
}

void CBullet::OnContact(NxActor* other, uint32_t)
{
    // Contacts with an actor that carries no game object are ignored: they neither set the bullet
    // off nor remove it.
    if (!other || !CGrObject::FromUserData(other->userData) || !m_Actor) return;
    if (m_Material) PlaySoundAt(m_Material->m_DeadSound);
    const NxVec3 centre = m_Actor->getCMassGlobalPosition();
    switch (m_BulletType) {
    case BLT_LIGHTNING:
        g_CommandQueue.PostKind26(centre, kLightningRadius, kBlastStrength, 0);
        StartBolt(m_Actor->getGlobalPosition());
        Remove();
        break;
    case BLT_PLAIN:
        Remove();
        break;
    case BLT_CANNONBALL:
        g_CommandQueue.PostKind26(centre, kCannonballRadius, kBlastStrength, 0);
        StartEffectAt("exploseyadro", centre);
        Remove();
        break;
    default:  // passes through
        break;
    }
    // The test is by material name and apart from the bullet type, so a meteor adds this blast to
    // whatever its type did above. It runs after Remove(), so it relies on the object outliving
    // that call.
    if (m_Material && m_Material->m_Name == "meteor") {
        g_CommandQueue.PostKind26(centre, kMeteorRadius, kBlastStrength, 0);
        StartEffectAt("explosemeteor", centre);
        g_Camera.Shake();
    }
}

void CBullet::ReadXml(TiXmlElement* extra)
{
    if (!extra) return;
    if (const char* name = extra->Attribute("particles1")) {
        if (znParticleInstanceDX* effect = AttachEffect(name, m_Actor)) {
            const NxVec3 at = m_Actor->getGlobalPosition();
            effect->m_Position = D3DXVECTOR3(at.x, at.y, at.z);
            effect->SetTarget(D3DXVECTOR3(at.x, at.y + kEffectReach, at.z));
        }
    }
    m_BulletType = XmlIntAttribute(extra, "bulletType", m_BulletType);
    // The attribute's presence alone counts; its text is not used, and the sound is the material's
    // period sound.
    if (extra->Attribute("shootSound") && m_Material) PlaySoundAt(m_Material->m_PeriodSound);
    if (XmlIntAttribute(extra, "disableGravity", 0) != 0) {
        // The flag is kept on the object as well, so it is set even while there is no actor to
        // take the body flag.
        m_Flags |= OF_NO_GRAVITY;
        if (m_Actor) m_Actor->raiseBodyFlag(NX_BF_DISABLE_GRAVITY);
    }
    if (const char* text = extra->Attribute("velocity")) {
        NxVec3 v(0.0f, 0.0f, 0.0f);
        // Numbers that cannot be read stay 0: "3 4" gives (3, 4, 0). The vector is in the bullet's
        // own frame until the orientation turns it below.
        std::sscanf(text, "%f %f %f", &v.x, &v.y, &v.z);
        if (m_Actor) m_Actor->setLinearVelocity(m_Actor->getGlobalOrientation() * v);
    }
}
