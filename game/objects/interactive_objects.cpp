// The makers of the interactive objects.
#include "game/objects/interactive_objects.h"

#include "game/objects/bullet.h"
#include "game/objects/cannon.h"
#include "game/objects/dynamite.h"
#include "game/objects/metall.h"
#include "game/objects/spring.h"
#include "game/objects/teleport.h"
#include "game/world/object_factory.h"
#include "game/world/object_types.h"

namespace {

template <class T> CGrObject* Make(NxActor*) { return new T(); }

}  // namespace

void RegisterInteractiveObjects()
{
    RegisterObjectClass(OT_BULLET, Make<CBullet>);
    RegisterObjectClass(OT_CANNON, Make<CCannon>);
    RegisterObjectClass(OT_DYNAMITE, Make<CDynamite>);
    RegisterObjectClass(OT_EXPLOSE, Make<CExplose>);
    RegisterObjectClass(OT_METALL, Make<CMetall>);
    RegisterObjectClass(OT_SPRING, Make<CSpring>);
    RegisterObjectClass(OT_VOLCANO, Make<CVolcano>);
    RegisterObjectClass(OT_TELEPORTSRC, Make<CTeleportIn>);
    RegisterObjectClass(OT_TELEPORTDEST, Make<CTeleportOut>);
}
