// The teleport entrance and exit.
#include "game/objects/teleport.h"

#include "game/world/object_types.h"

CTeleportIn::CTeleportIn()
{
    m_Type = OT_TELEPORTSRC;
    m_AnimClock = 0;
}

CTeleportIn::~CTeleportIn() = default;

void CTeleportIn::Die() {}

void CTeleportIn::SetFrozen(bool frozen)
{
    CGrObject::SetFrozen(frozen);
    // Whatever freeze or trigger mode a level switches it to, the entrance stays a trigger.
    if (m_Actor && m_Actor->getNbShapes() > 0)
        m_Actor->getShapes()[0]->setFlag(NX_TRIGGER_ENABLE, true);
}

CTeleportOut::CTeleportOut()
{
    m_Type = OT_TELEPORTDEST;
    m_AnimClock = 0;
}

CTeleportOut::~CTeleportOut() = default;

void CTeleportOut::Die() {}
