#include "game/objects/play_objects.h"

#include "game/objects/ball.h"
#include "game/objects/bat.h"
#include "game/objects/brick.h"
#include "game/objects/command_kinds.h"
#include "game/world/object_factory.h"
#include "game/world/object_types.h"

namespace {

template <class T> CGrObject* Make(NxActor*) { return new T(); }

}  // namespace

void RegisterPlayObjects()
{
    RegisterObjectClass(OT_BALL, Make<CBall>);
    RegisterObjectClass(OT_BAT, CreateBat);
    RegisterObjectClass(OT_BRICK, Make<CBrick>);
    RegisterObjectClass(OT_FIREROCKET, Make<CFireRocket>);
    RegisterObjectClass(OT_FIREWORK, Make<CFirework>);
    RegisterObjectClass(OT_FLICKER, Make<CFlicker>);
    RegisterObjectClass(OT_TRAIN, Make<CTrain>);
    RegisterObjectClass(OT_TREE, Make<CTree>);
    RegisterObjectClass(OT_VIBRO, Make<CVibro>);
    RegisterCommandKinds();
}
