/*
 * Gives the factory the makers of nine play types, then installs the brick-killing callback and
 * the command handlers. These must be in place before play posts commands or a brick is passed
 * through.
 */
#include "game/objects/play_objects.h"

#include "game/objects/ball.h"
#include "game/objects/bat.h"
#include "game/objects/brick.h"
#include "game/objects/command_kinds.h"
#include "game/world/object_factory.h"
#include "game/world/object_types.h"
#include "game/world/physics_world.h"

void RegisterPlayObjects()
{
    RegisterObjectClass(OT_BALL, MakeObject<CBall>);
    // The bat alone comes from its own maker function instead of the MakeObject template.
    RegisterObjectClass(OT_BAT, CreateBat);
    RegisterObjectClass(OT_BRICK, MakeObject<CBrick>);
    RegisterObjectClass(OT_FIREROCKET, MakeObject<CFireRocket>);
    RegisterObjectClass(OT_FIREWORK, MakeObject<CFirework>);
    RegisterObjectClass(OT_FLICKER, MakeObject<CFlicker>);
    RegisterObjectClass(OT_TRAIN, MakeObject<CTrain>);
    RegisterObjectClass(OT_TREE, MakeObject<CTree>);
    RegisterObjectClass(OT_VIBRO, MakeObject<CVibro>);
    // What passes through a brick kills it in the trigger report: a powerful ball, a bullet.
    SetBrickKiller([](CBrick* brick) { brick->Kill(); });
    RegisterCommandKinds();
}
