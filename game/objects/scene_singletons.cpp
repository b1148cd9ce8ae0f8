#include "game/objects/scene_singletons.h"

#include "game/world/game_object.h"
#include "game/world/physics_world.h"

void ReleaseSingleton(CGrObject* previous)
{
    if (!previous) return;
    if (previous->m_Actor && previous->m_Actor->userData == previous) {
        ReleaseObjectActor(previous);
        return;
    }
    // No actor, or an actor that no longer leads to the object: releasing it would not delete
    // the object, so the object goes first, then the actor on its own.
    NxActor* actor = previous->m_Actor;
    delete previous;
    if (actor) ReleaseActor(actor);
}
