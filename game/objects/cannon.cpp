// The cannon.
#include "game/objects/cannon.h"

#include "game/presentation/skin_mesh.h"
#include "game/world/command_queue.h"
#include "game/world/object_types.h"

namespace {

const char kShotFile[] = "Data/Objects/Interactive/Yadro.xml";

}  // namespace

CCannon::CCannon()
{
    m_Type = OT_CANNON;
    m_AnimClock = 0;
}

CCannon::~CCannon() = default;

void CCannon::DrawFiringOnce(CGrObject& object, int stepMs, float scaledStep, uint32_t firingBit)
{
    if (!(object.m_Flags & firingBit)) {
        // A step of 0 draws the model without running its animation.
        object.CGrObject::Draw(0, scaledStep);
        return;
    }
    object.CGrObject::Draw(stepMs, scaledStep);
    // The model's animation runs at four times the clock: a length of 2000 ends at clock 501,
    // since 4 x 500 only equals it.
    if (object.m_AnimClock * 4u > ModelAnimationLength(object.m_Mesh)) {
        object.m_AnimClock = 0;
        object.m_Flags &= ~firingBit;
    }
}

void CCannon::Draw(int stepMs, float scaledStep)
{
    DrawFiringOnce(*this, stepMs, scaledStep, kFiring);
}

void CCannon::OnContact(NxActor* other, uint32_t)
{
    CGrObject* object = other ? CGrObject::FromUserData(other->userData) : nullptr;
    // While the bit is set further hits are ignored. Draw alone clears it, so a cannon must be
    // drawn to be able to fire again.
    if (!object || !m_Actor || (m_Flags & kFiring)) return;
    if (object->m_Type != OT_BALL && object->m_Type != OT_BULLET) return;
    g_CommandQueue.PostKind30(kShotFile, m_Actor->getGlobalPose(), 0);
    PlaySoundAt("brick_cannon_shoot");
    m_Flags |= kFiring;
}
