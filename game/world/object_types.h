// Type codes of the game objects (level files store them) and the collision groups of actors
// and shapes. Group numbers above 13 are free.
#pragma once

enum ObjectType : int {
    OT_EXPLOSE = 0,  // no factory code: explosions are never read from level files
    OT_BOARD = 1,
    OT_BAT = 2,
    OT_BALL = 3,
    OT_BRICK = 4,
    OT_PRIZE = 5,
    OT_SHADOWCASTER = 6,
    OT_BACKGROUND = 7,
    OT_LIGHT = 8,
    OT_BULLET = 9,
    OT_WALL = 10,
    OT_CANNON = 11,
    OT_FIREWORK = 12,
    OT_SPRING = 13,
    OT_VOLCANO = 14,
    OT_TELEPORTSRC = 15,
    OT_TELEPORTDEST = 16,
    OT_GENERATORGOOD = 17,
    OT_GENERATORBAD = 18,
    OT_TREE = 19,
    OT_CLOTH = 20,
    OT_FIREROCKET = 21,
    OT_VIBRO = 22,
    OT_FLICKER = 23,
    OT_METALL = 24,
    OT_DYNAMITE = 25,
    OT_TRAIN = 26,
};

enum CollisionGroup : int {
    CG_BALL = 1,
    CG_BRICK = 2,  // bricks and interactive objects
    CG_PRIZE = 3,
    CG_EXPLOSION = 4,  // explosions, and the debris system's blast spheres
    CG_OUT_OF_PLAY = 5,  // background, light, shadow caster, dying objects, a bullet's first shape
    CG_BAT = 6,
    CG_BOARD = 7,
    CG_BULLET = 8,
    CG_BALL_FIRST_SHAPE = 9,
    CG_WALL = 10,
    CG_BOARD_FIRST_SHAPE = 11,
    CG_METAL = 12,
    CG_DEBRIS = 13,  // the debris system's fragments
};
