// The two sections at the end of a level file that belong to the track manager.
//
// Tracks section: u32 count; per track: u32 name length n (0: the record is that word alone),
// n name bytes (ANSI, the key exactly), u32 type, the flags as a stored bit set, u32 point count
// m, m points of 48 bytes (position, tangent, direction, up). Targets section: u32 count; per
// track: u32 name length (not 0), the name (a track already known), u32 target count; per
// target: u32 item count, u32 mode, f32 speed, the flags as a stored bit set, items of 40 bytes
// (position, direction, up, u32 object id). All little-endian.
//
// A level file comes from disk. Nothing is allocated for a count the rest of the file could not
// hold, numbers that are not finite are refused like the rest of the level's records, and a
// track cut short keeps only the points that were read whole.
#include "engine/effects/track_manager.h"

#include <algorithm>
#include <cmath>
#include <vector>

#include "engine/core/binary_io.h"
#include "engine/core/text.h"
#include "engine/core/trace.h"

namespace {

constexpr long kPointBytes = 48;
constexpr long kItemBytes = 40;
// Item count, mode, speed and the bit count of the flags: the least a target takes.
constexpr long kTargetBytes = 16;

bool Refuse(FILE* file, const char* what)
{
    Trace("Level file track sections: %s at byte %ld\n", what, std::ftell(file));
    return false;
}

// A name of n bytes, checked against what the file still holds before it is allocated.
bool ReadName(FILE* file, uint32_t n, std::u16string& key)
{
    if (int64_t(n) > FileBytesLeft(file)) return false;
    std::string name(n, '\0');
    if (std::fread(name.data(), 1, n, file) != n) return false;
    ToWide(name, key, CP_ACP);
    return true;
}

bool ReadVector(FILE* file, D3DXVECTOR3& v)
{
    return ReadFloat32(file, v.x) && ReadFloat32(file, v.y) && ReadFloat32(file, v.z);
}

bool IsFinite(const D3DXVECTOR3& v)
{
    return std::isfinite(v.x) && std::isfinite(v.y) && std::isfinite(v.z);
}

}  // namespace

bool znTrackManager::LoadTracks(FILE* file)
{
    uint32_t count;
    if (!file || !ReadUInt32(file, count)) return false;
    for (uint32_t t = 0; t < count; ++t) {
        uint32_t n;
        if (!ReadUInt32(file, n)) return Refuse(file, "track record cut short");
        if (n == 0) continue;
        std::u16string key;
        if (!ReadName(file, n, key)) return Refuse(file, "track name past the end");

        znTrack* track;
        if (auto found = tracks.find(key); found != tracks.end()) {
            track = found->second;
            track->Clear();  // refused while it runs: the points are read over it below
        } else {
            // Entered without a reference of its own: the first release deletes it.
            track = new znTrack;
            track->name = key;
            tracks[key] = track;
        }

        uint32_t type, points;
        if (!ReadUInt32(file, type) || !track->flags.Read(file) || !ReadUInt32(file, points))
            return Refuse(file, "track record cut short");
        track->type = int32_t(type);
        if (points == 0) continue;

        // Only as many points as the file still holds are read; a record cut short keeps the
        // whole points before the cut, never points that were not in the file.
        const int64_t whole = std::min<int64_t>(points, FileBytesLeft(file) / kPointBytes);
        std::vector<znTrackPoint> read;
        read.reserve(size_t(whole));
        bool finite = true;
        for (int64_t i = 0; i < whole && finite; ++i) {
            znTrackPoint p;
            if (!ReadVector(file, p.pos) || !ReadVector(file, p.tng) || !ReadVector(file, p.dir) ||
                !ReadVector(file, p.up))
                break;
            finite = IsFinite(p.pos) && IsFinite(p.tng) && IsFinite(p.dir) && IsFinite(p.up);
            if (finite) read.push_back(p);
        }
        // Points the track had keep their speed ratios; new ones take the defaults.
        track->points.resize(read.size());
        for (size_t i = 0; i < read.size(); ++i) {
            znTrackPoint& p = track->points[i];
            p.pos = read[i].pos;
            p.tng = read[i].tng;
            p.dir = read[i].dir;
            p.up = read[i].up;
        }
        track->Rebuild();
        if (!finite) return Refuse(file, "track point with a number that is not finite");
        if (read.size() < points) return Refuse(file, "track points past the end");
    }
    return true;
}

bool znTrackManager::LoadTargets(FILE* file, znTrackResolveCallback resolver, void* context)
{
    uint32_t count;
    if (!file || !resolver || !ReadUInt32(file, count)) return false;
    for (uint32_t t = 0; t < count; ++t) {
        uint32_t n, targetCount;
        std::u16string key;
        if (!ReadUInt32(file, n)) return Refuse(file, "targets record cut short");
        if (n == 0) return Refuse(file, "targets of a track without a name");
        if (!ReadName(file, n, key)) return Refuse(file, "track name past the end");
        auto found = tracks.find(key);
        if (found == tracks.end()) return Refuse(file, "targets of a track that is not known");
        znTrack* track = found->second;
        if (!ReadUInt32(file, targetCount)) return Refuse(file, "targets record cut short");
        if (int64_t(targetCount) * kTargetBytes > FileBytesLeft(file))
            return Refuse(file, "more targets than the file holds");

        for (uint32_t g = 0; g < targetCount; ++g) {
            uint32_t items, mode;
            if (!ReadUInt32(file, items) || !ReadUInt32(file, mode))
                return Refuse(file, "target cut short");
            if (int64_t(items) * kItemBytes > FileBytesLeft(file))
                return Refuse(file, "more items than the file holds");
            znTrackTarget* target = track->CreateTarget(int32_t(mode));
            float speed;
            if (!ReadFloat32(file, speed)) return Refuse(file, "target cut short");
            if (!std::isfinite(speed)) return Refuse(file, "target speed that is not finite");
            target->speed = speed;
            // A flag record cut short ends nothing by itself: the next read fails.
            target->flags.Read(file);
            for (uint32_t i = 0; i < items; ++i) {
                D3DXVECTOR3 pos, dir, up;
                uint32_t id;
                if (!ReadVector(file, pos) || !ReadVector(file, dir) || !ReadVector(file, up) ||
                    !ReadUInt32(file, id))
                    return Refuse(file, "target item cut short");
                if (!IsFinite(pos) || !IsFinite(dir) || !IsFinite(up))
                    return Refuse(file, "target item with a number that is not finite");
                NxActor* actor = resolver(int(id), context);
                if (!target->AttachItem(pos, dir, up, actor))
                    return Refuse(file, "the same object twice at one place");
            }
        }
    }
    return true;
}
