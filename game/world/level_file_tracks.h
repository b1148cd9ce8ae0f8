// The two sections at the end of a level file that belong to the track manager: the spline
// tracks, then the targets that carry objects along them (layout in
// engine/effects/track_manager_level.cpp). Reading hands them to the track manager; writing
// stores tracks and targets described by the level writer's blueprints.
#pragma once

#include <cstdint>
#include <cstdio>
#include <string>
#include <vector>

#include "platform/physx/physx.h"

struct LevelTrackPoint {
    NxVec3 position, tangent, direction, up;
};

struct LevelTrack {
    std::string name;  // the key exactly as the track manager will use it
    uint32_t type = 0;  // 0 Hermite, 1 Catmull-Rom
    std::vector<LevelTrackPoint> points;
    // Stored flags replace the track's own: written only when a blueprint asks for them.
    bool storeFlags = false;
    bool open = false;
    bool polyline = false;  // lead-ins of several items are straight lines through them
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
    // Without stored flags a target keeps the defaults it is made with (both set).
    bool storeFlags = false;
    bool turnWhenBackwards = true;
    bool closeGaps = true;
};

// Reads the tracks section into the track manager and, when that section is whole, the targets
// section, whose items find their objects by id (the objects become carried); then every track
// runs. A damaged section does not fail the level: what was read before it stays.
void ReadTrackSections(FILE* file);

// Both sections. A track without a name is stored as its length word alone, and targets on it
// are left out (an empty name would end the targets section).
void WriteTrackSections(FILE* file, const std::vector<LevelTrack>& tracks,
                        const std::vector<LevelTarget>& targets);
