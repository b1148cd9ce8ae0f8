#include "game/objects/object_classes.h"

void RegisterGameObjects()
{
    // Each family of classes registers its own makers and command handlers here, one call a
    // family.
}
