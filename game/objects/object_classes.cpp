#include "game/objects/object_classes.h"

#include "game/objects/interactive_objects.h"
#include "game/objects/play_objects.h"
#include "game/objects/prize.h"
#include "game/objects/scene_objects.h"

void RegisterGameObjects()
{
    // Each family of classes registers its own makers and command handlers here, one call a
    // family.
    RegisterPrizeObjects();
    RegisterInteractiveObjects();
    RegisterSceneObjects();
    RegisterPlayObjects();
}
