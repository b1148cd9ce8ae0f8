// The spring and the volcano.
#include "game/objects/spring.h"

#include "game/objects/ball.h"
#include "game/presentation/materials.h"
#include "game/world/object_types.h"

void UseOnce(CGrObject& object, int32_t& uses)
{
    // With 9 uses at the start, nine contacts bring the count to 0 and the tenth to -1, which sets
    // the flag. Later contacts push it further down and set the same flag again.
    if (--uses < 0) object.m_Flags |= OF_SHRINKING;
}

CSpring::CSpring()
{
    m_Type = OT_SPRING;
    m_AnimClock = 0;
}

CSpring::~CSpring() = default;

void CSpring::Draw(int stepMs, float scaledStep) { DrawWithModelMaterials(stepMs, scaledStep); }

void CSpring::OnContact(NxActor* other, uint32_t)
{
    CBall* ball = BallOf(other);
    // Contacts with anything but a ball return here and cost no use.
    if (!ball) return;
    ball->SetDrunken(true, kDrunkenMs);
    UseOnce(*this, m_Uses);
}

void CSpring::Die() {}

CVolcano::CVolcano()
{
    m_Type = OT_VOLCANO;
    m_AnimClock = 0;
}

CVolcano::~CVolcano() = default;

void CVolcano::OnContact(NxActor* other, uint32_t)
{
    CBall* ball = BallOf(other);
    if (!ball) return;
    ball->SetExplosive(true, kExplosiveMs);
    if (m_Material) PlaySoundAt(m_Material->m_HitSound);
    UseOnce(*this, m_Uses);
}

void CVolcano::Die() {}
