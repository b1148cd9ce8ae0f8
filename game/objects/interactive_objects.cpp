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

// Ties nine object types to the makers of their classes, so that the factory can build each one
// from its type number alone. All of them use the same MakeObject template, and the two ends of a
// teleport are separate types with separate classes.
void RegisterInteractiveObjects()
{
    RegisterObjectClass(OT_BULLET, MakeObject<CBullet>);
    RegisterObjectClass(OT_CANNON, MakeObject<CCannon>);
    RegisterObjectClass(OT_DYNAMITE, MakeObject<CDynamite>);
    RegisterObjectClass(OT_EXPLOSE, MakeObject<CExplose>);
    RegisterObjectClass(OT_METALL, MakeObject<CMetall>);
    RegisterObjectClass(OT_SPRING, MakeObject<CSpring>);
    RegisterObjectClass(OT_VOLCANO, MakeObject<CVolcano>);
    RegisterObjectClass(OT_TELEPORTSRC, MakeObject<CTeleportIn>);
    RegisterObjectClass(OT_TELEPORTDEST, MakeObject<CTeleportOut>);
}
