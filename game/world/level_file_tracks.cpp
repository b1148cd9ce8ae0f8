/*
 * Turns track and target descriptions into the two closing sections of a level file, and hands
 * those sections to the track manager when a level is read. On the write side, small helpers lay
 * down vectors, length-prefixed names and flag sets through levelio. Tracks go out first, then the
 * targets gathered under the name of their track, and reading takes the sections in the same
 * order.
 */
#include "game/world/level_file_tracks.h"

#include <algorithm>

#include "engine/core/bitset.h"
#include "engine/effects/track.h"
#include "engine/effects/track_manager.h"
#include "game/world/level_file_io.h"
#include "game/world/physics_world.h"

namespace {

void WriteVec3(FILE* file, const NxVec3& v)
{
    levelio::WriteF32(file, v.x);
    levelio::WriteF32(file, v.y);
    levelio::WriteF32(file, v.z);
}

// The length goes first because no NUL is stored. An empty name therefore leaves nothing but a
// length word of 0.
void WriteName(FILE* file, const std::string& name)
{
    levelio::WriteU32(file, uint32_t(name.size()));
    levelio::WriteBytes(file, name.data(), name.size());
}

// A bit set in its stored form with the bits given; without any, a count of 0 (keep the set).
void WriteFlags(FILE* file, bool store, int count, std::initializer_list<std::pair<int, bool>> bits)
{
    znBitSet set;
    if (store) {
        set.Resize(count, false);
        for (const auto& [bit, on] : bits) set.Set(bit, on);
    }
    set.Write(file);
}

}  // namespace

void ReadTrackSections(FILE* file)
{
    // The targets start where the tracks end, so they are read only when LoadTracks succeeds.
    // SetRunning is called in both cases.
    if (g_TrackManager.LoadTracks(file)) g_TrackManager.LoadTargets(file, MarkObjectById, nullptr);
    g_TrackManager.SetRunning(true);
}

void WriteTrackSections(FILE* file, const std::vector<LevelTrack>& tracks,
                        const std::vector<LevelTarget>& targets)
{
    // Nameless tracks are counted too, since each still writes its length word.
    levelio::WriteU32(file, uint32_t(tracks.size()));
    for (const LevelTrack& track : tracks) {
        WriteName(file, track.name);
        if (track.name.empty()) continue;  // the reader skips the record there
        levelio::WriteU32(file, track.type);
        WriteFlags(file, track.storeFlags, 4,
                   {{ZN_TRACK_OPEN, track.open}, {ZN_TRACK_POLYLINE, track.polyline}});
        levelio::WriteU32(file, uint32_t(track.points.size()));
        for (const LevelTrackPoint& p : track.points) {
            WriteVec3(file, p.position);
            WriteVec3(file, p.tangent);
            WriteVec3(file, p.direction);
            WriteVec3(file, p.up);
        }
    }
    // Targets, grouped by their track in the order the tracks first appear among them.
    std::vector<std::string> order;
    // Targets on b, a, b give the order b, a; the b group then holds two targets and the a group
    // one.
    for (const LevelTarget& t : targets)
        if (!t.track.empty() && std::find(order.begin(), order.end(), t.track) == order.end())
            order.push_back(t.track);
    levelio::WriteU32(file, uint32_t(order.size()));
    for (const std::string& name : order) {
        WriteName(file, name);
        // This count has to equal the number of records the loop below writes, so both compare the
        // track name in the same way.
        const auto count = std::count_if(targets.begin(), targets.end(),
                                         [&name](const LevelTarget& t) { return t.track == name; });
        levelio::WriteU32(file, uint32_t(count));
        for (const LevelTarget& t : targets) {
            if (t.track != name) continue;
            // The item count stands at the head of the record, while the items themselves come
            // only after mode, speed and flags.
            levelio::WriteU32(file, uint32_t(t.items.size()));
            levelio::WriteU32(file, t.mode);
            levelio::WriteF32(file, t.speed);
            WriteFlags(file, t.storeFlags, 5,
                       {{ZN_TARGET_TURN_BACKWARDS, t.turnWhenBackwards},
                        {ZN_TARGET_CLOSE_GAPS, t.closeGaps}});
            for (const LevelTargetItem& item : t.items) {
                WriteVec3(file, item.position);
                WriteVec3(file, item.direction);
                WriteVec3(file, item.up);
                levelio::WriteU32(file, uint32_t(item.objectId));
            }
        }
    }
}
