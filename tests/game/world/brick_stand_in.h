// Object records need a class to read them. Until the game has its brick class, the base object
// stands in for it, reading and writing the common object record. Makes a scene when there is
// none; false when no probe actor could be made there.
#pragma once

#include "game/world/game_object.h"
#include "game/world/object_factory.h"
#include "game/world/physics_world.h"

inline bool EnsureBrickClass()
{
    if (!g_Scene) CreateScene(0, -9.8f, 0);
    if (!g_Scene) return false;
    NxBoxShapeDesc box;
    box.dimensions.set(1, 1, 1);
    NxBodyDesc body;
    NxActorDesc desc;
    desc.shapes.pushBack(&box);
    desc.body = &body;
    desc.density = 1;
    NxActor* probe = g_Scene->createActor(desc);
    if (!probe) return false;
    if (!CreateObject("brick", probe))
        RegisterObjectClass(OT_BRICK, [](NxActor*) -> CGrObject* {
            auto* object = new CGrObject();
            object->m_Type = OT_BRICK;
            return object;
        });
    ReleaseActor(probe);
    return true;
}
