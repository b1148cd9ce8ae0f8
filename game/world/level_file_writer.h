// Writing a whole level file from the current scene, and building that scene from a level
// blueprint: a small XML description of our own that spawns scene files at positions and lists
// the tracks. The game itself writes no whole levels; the level writer tool, the tests and the
// benchmarks make their levels through these, with the game's own actor, shape, string and
// object writers underneath, so what they write is exactly what LoadLevel reads.
//
// Blueprint:
//   <level gravity="0 -9.8 0">
//     <spawn file="Data/Objects/Bricks/brick_plain.xml" at="x y z" step="dx dy dz" count="n"
//            as="name"/>
//     <track name="rails/loop" type="1" open="0" polyline="0">
//       <point pos="x y z" tangent="x y z" direction="x y z" up="x y z"/>
//     </track>
//     <target track="rails/loop" mode="0" speed="0.07" turn_backwards="1" close_gaps="1">
//       <item object="object name" pos="x y z" direction="x y z" up="x y z"/>
//     </target>
//   </level>
// "as" names the first object of a spawn for the items below (of n copies: name1 ... namen).
// Each copy loads as the game's own spawns do, into the emptied list of loaded objects, so a
// file's "MoveObjects", "RotateObjects" and "FixedJointAll" act on what that copy brought.
// A track's "open" or "polyline", and a target's "turn_backwards" or "close_gaps", store the flags
// (a track or target without them keeps its own). An item without "pos" rides from where its
// object stands, its local x axis as direction and y as up; the object is stored kinematic.
// Scene files are read through the XML cache, so paths are relative to the current folder.
#pragma once

#include <cstdint>
#include <cstdio>
#include <string>
#include <vector>

#include "game/world/level_file_tracks.h"
#include "platform/physx/physx.h"
#include "platform/win32/windows.h"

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
