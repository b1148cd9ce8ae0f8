// The metal block.
#include "game/objects/metall.h"

#include "game/presentation/materials.h"
#include "game/world/object_types.h"

// Reacts to touches in OnContact: a bullet is removed, a ball is left alone, and both ring the hit
// sound if there is a material; other objects are ignored.
CMetall::CMetall()
{
    m_Type = OT_METALL;
    m_AnimClock = 0;
}

CMetall::~CMetall() = default;

void CMetall::OnContact(NxActor* other, uint32_t)
{
    CGrObject* object = other ? CGrObject::FromUserData(other->userData) : nullptr;
    if (!object) return;
    if (object->m_Type == OT_BULLET) {
        object->Remove();
    } else if (object->m_Type != OT_BALL) {
        return;
    }
    if (m_Material) PlaySoundAt(m_Material->m_HitSound);
}
