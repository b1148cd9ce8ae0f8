/*
 * Ties each stage object type to the function that makes it and installs the hook that resets
 * night lighting on level load.
 */
#include "game/objects/scene_objects.h"

#include "game/objects/background.h"
#include "game/objects/board.h"
#include "game/objects/cloth.h"
#include "game/objects/light.h"
#include "game/objects/shadow_caster.h"
#include "game/objects/wall.h"
#include "game/world/level_file.h"
#include "game/world/object_factory.h"
#include "game/world/object_types.h"

void RegisterSceneObjects()
{
    RegisterObjectClass(OT_BOARD, CreateBoard);
    RegisterObjectClass(OT_BACKGROUND, CreateBackGround);
    RegisterObjectClass(OT_LIGHT, CLight::Create);
    RegisterObjectClass(OT_SHADOWCASTER, CreateShadowCaster);
    RegisterObjectClass(OT_WALL, CreateWall);
    RegisterObjectClass(OT_CLOTH, CreateCloth);
    // Every level starts in full light, also under a light kept from the level before.
    SetLevelLoadHook([] {
        // g_Light is read when the hook runs, not at registration, so it finds the current light
        // or none.
        if (g_Light) g_Light->ResetNight(0);
    });
}
