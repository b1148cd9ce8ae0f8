// Writing a whole level file from the current scene, and building that scene from a level
// blueprint: a small XML description of our own that spawns scene files at positions and lists
// the tracks. The game itself writes no whole levels; the level writer tool, the tests and the
// benchmarks make their levels through these, with the game's own actor, shape, string and
// object writers underneath, so what they write is exactly what LoadLevel reads.
//
// Blueprint:
//   <level gravity="0 -9.8 0">
//     <spawn file="Data/Objects/Bricks/brick_plain.xml" at="x y z" step="dx dy dz" count="n"/>
//     <track name="track/track" type="1">
//       <point pos="x y z" tangent="x y z" direction="x y z" up="x y z"/>
//     </track>
//     <target track="track/track" mode="1" speed="0.07">
//       <item object="object name" pos="x y z" direction="x y z" up="x y z"/>
//     </target>
//   </level>
// Scene files are read through the XML cache, so paths are relative to the current folder.
#pragma once

#include <cstdint>
#include <cstdio>
#include <string>
#include <vector>

#include "platform/physx/physx.h"
#include "platform/win32/windows.h"

struct LevelTrackPoint {
    NxVec3 position, tangent, direction, up;
};

struct LevelTrack {
    std::string name;  // the key exactly as the track manager will use it
    uint32_t type = 0;  // 0 Hermite, 1 Catmull-Rom
    std::vector<LevelTrackPoint> points;
};

struct LevelTargetItem {
    NxVec3 position, direction, up;
    int32_t objectId = 0;
};

struct LevelTarget {
    std::string track;
    uint32_t mode = 1;
    float speed = 0.07f;
    std::vector<LevelTargetItem> items;
};

struct LevelBlueprint {
    NxVec3 gravity{0, -9.8f, 0};
    std::vector<LevelTrack> tracks;
    std::vector<LevelTarget> targets;
};

// Makes a fresh scene with the blueprint's gravity, loads the materials and spawns every scene
// file of the blueprint into it. E_FAIL when the blueprint does not parse or a spawn names no
// readable file.
HRESULT BuildLevelFromBlueprint(const char* path, LevelBlueprint& out);

// The current scene as a level file: header, gravity, every actor (an object carried by several
// actors writes the others itself), the object-id counter, every joint whose actors carry
// objects, then the tracks and targets.
HRESULT WriteLevelFile(FILE* file, const LevelBlueprint& level);
