// The track manager's level-file sections and its per-step update.
#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <limits>
#include <memory>
#include <string>
#include <vector>

#include "engine/effects/track_manager.h"
#include "tests/engine/effects/track_fixtures.h"

using zn::test::V;

namespace {

// Builds the bytes of the tracks and targets sections from small field helpers, puts them in a
// temporary file and has the manager read them back. Targets name the tracks they ride, so the
// tests run LoadTracks before LoadTargets, either on one file whose position carries over or on
// separate ones. The tests then look straight into the manager's map of tracks, their points and
// their targets. Object ids go through a recording resolver that hands out made-up actor
// addresses, so no physics scene is needed. The last test drives the loaded tracks through Update
// and counts the items reported.
struct FileCloser {
    void operator()(FILE* f) const { std::fclose(f); }
};
using File = std::unique_ptr<FILE, FileCloser>;

// The loaders take a FILE*, so the bytes go through an unnamed temporary file, which the system
// deletes when the returned owner closes it. Empty input gives a valid file whose first read
// fails.
File MemoryFile(const std::string& bytes)
{
    FILE* f = std::tmpfile();
    std::fwrite(bytes.data(), 1, bytes.size(), f);
    // Without the rewind the loader would start at the end of what was just written.
    std::rewind(f);
    return File(f);
}

// Lowest byte first: 0x0102 becomes 02 01 00 00.
std::string U32(uint32_t v)
{
    std::string s(4, '\0');
    for (int i = 0; i < 4; ++i) s[size_t(i)] = char(v >> (8 * i));
    return s;
}

// Copies the bit pattern instead of converting the value, so NaN and infinity reach the loader
// unchanged.
std::string F32(float f)
{
    uint32_t u;
    std::memcpy(&u, &f, 4);
    return U32(u);
}

std::string Vec(float x, float y, float z) { return F32(x) + F32(y) + F32(z); }

// A length prefix and the characters, with no terminator: "t" takes five bytes.
std::string Name(const std::string& name) { return U32(uint32_t(name.size())) + name; }

// A point: position, tangent, direction, up.
std::string Point(float x, float z)
{
    // Twelve floats, 48 bytes; the cut-short cases count on this size.
    return Vec(x, 0, z) + Vec(1, 0, 0) + Vec(1, 0, 0) + Vec(0, 1, 0);
}

// A track record: name, type, 4 flag bits in one byte, the points.
std::string TrackRecord(const std::string& name, uint32_t type, uint8_t flags,
                        const std::vector<std::string>& points)
{
    std::string r = Name(name) + U32(type) + U32(4) + std::string(1, char(flags)) +
                    U32(uint32_t(points.size()));
    for (const std::string& p : points) r += p;
    return r;
}

// Nine floats and the id, 40 bytes. Position x is the only coordinate the tests vary.
std::string Item(float x, uint32_t id)
{
    return Vec(x, 0, 0) + Vec(1, 0, 0) + Vec(0, 1, 0) + U32(id);
}

// A target: item count, mode, speed, 5 flag bits, the items.
std::string TargetRecord(uint32_t mode, float speed, uint8_t flags,
                         const std::vector<std::string>& items)
{
    // The header is 17 bytes: four 4-byte fields and one byte for the five flags. The item count
    // comes first, apart from the items themselves.
    std::string r =
        U32(uint32_t(items.size())) + U32(mode) + F32(speed) + U32(5) + std::string(1, char(flags));
    for (const std::string& i : items) r += i;
    return r;
}

// Distinct ids give distinct addresses, and id 0 gives null. They are for comparing; no actor
// lives there.
NxActor* Actor(int id) { return reinterpret_cast<NxActor*>(uintptr_t(id) * 16); }

struct Resolver {
    std::vector<int> asked;
    // Static so that it fits the loader's plain function pointer; the context carries the object.
    // It records ids before answering, so ids without an object show up in the list too.
    static NxActor* Resolve(int id, void* context)
    {
        static_cast<Resolver*>(context)->asked.push_back(id);
        return id == 0 ? nullptr : Actor(id);
    }
};

// Three records are counted but two tracks result: the middle one is just a name length of 0,
// which is passed over without type, flags or points.
const std::string kTracks =
    U32(3) + TrackRecord("rails/line", 1, 0x01, {Point(0, 0), Point(50, 0), Point(100, 0)}) +
    U32(0) + TrackRecord("Rails/Loop", 0, 0x00, {Point(0, 0), Point(10, 0), Point(10, 10)});
// The single entry puts two targets on one track: a shuttle with one item and a train of two, the
// second of which has an id that resolves to null.
const std::string kTargets = U32(1) + Name("rails/line") + U32(2) +
                             TargetRecord(2, 0.5f, 0x08, {Item(10, 7)}) +
                             TargetRecord(0, 0.07f, 0x18, {Item(30, 8), Item(20, 0)});

class TrackSections : public testing::Test {
protected:
    // Runs even when a failed ASSERT leaves a test early, so the tracks are let go in that case
    // too.
    void TearDown() override { m_Manager.Clear(); }
    znTrackManager m_Manager;
    Resolver m_Resolver;
};

}  // namespace

TEST_F(TrackSections, ReadTracksUnderTheirExactNamesAndTheTargetsOnThem)
{
    File f = MemoryFile(kTracks + kTargets);
    ASSERT_TRUE(m_Manager.LoadTracks(f.get()));
    ASSERT_TRUE(m_Manager.LoadTargets(f.get(), Resolver::Resolve, &m_Resolver));
    // Both sections must be consumed to the exact byte, since whatever follows in a level file is
    // read from this position.
    EXPECT_EQ(std::fgetc(f.get()), EOF);

    ASSERT_EQ(m_Manager.tracks.size(), 2u);
    znTrack* line = m_Manager.tracks.at(u"rails/line");
    znTrack* loop = m_Manager.tracks.at(u"Rails/Loop");  // not lower-cased
    EXPECT_EQ(line->name, u"rails/line");
    EXPECT_TRUE(line->IsOpen());
    EXPECT_FALSE(loop->IsOpen());
    EXPECT_EQ(loop->type, ZN_TRACK_HERMITE);
    ASSERT_EQ(line->points.size(), 3u);
    EXPECT_EQ(line->points[1].pos, V(50, 0, 0));
    EXPECT_EQ(line->samples.size(), 2u);  // rebuilt
    // The request is lower-cased to "rails/loop", which does not match the stored key, and false
    // keeps GetTrack from making a new track.
    EXPECT_EQ(m_Manager.GetTrack(u"Rails/Loop", false), nullptr);

    ASSERT_EQ(line->targets.size(), 2u);
    const znTrackTarget* shuttle = line->targets[0].target;
    EXPECT_EQ(shuttle->mode, ZN_TARGET_SHUTTLE);
    EXPECT_FLOAT_EQ(shuttle->speed, 0.5f);
    EXPECT_TRUE(shuttle->flags.Test(ZN_TARGET_TURN_BACKWARDS));
    EXPECT_FALSE(shuttle->flags.Test(ZN_TARGET_CLOSE_GAPS));  // the stored bits replace them
    const znTrackTarget* train = line->targets[1].target;
    ASSERT_EQ(train->items.size(), 2u);
    EXPECT_EQ(train->items.front().actor, Actor(8));
    EXPECT_EQ(train->items.back().actor, nullptr);  // an id no object has
    EXPECT_EQ(m_Resolver.asked, (std::vector<int>{7, 8, 0}));
    EXPECT_EQ(line->RefCount(), 0);  // entered without a reference of the map's own
}

TEST_F(TrackSections, DamagedSectionsFailAndKeepOnlyWhatWasRead)
{
    // Each point is 48 bytes, so cutting 20 off the end leaves 28 of the third and two whole
    // points.
    const std::string line3 = TrackRecord("t", 1, 1, {Point(0, 0), Point(10, 0), Point(20, 0)});
    const float nan = std::numeric_limits<float>::quiet_NaN();
    std::string nanPoint = Point(10, 0);
    // The first four bytes of a point are its x position.
    nanPoint.replace(0, 4, F32(nan));
    const struct {
        const char* what;
        std::string bytes;
        // A count of 0 differs from -1: the track was already entered under its name when the
        // flags failed to read.
        int points;  // of track "t" afterwards; -1 when there is none
    } cases[] = {
        {"no count", "", -1},
        {"a name longer than the file", U32(1) + U32(0x7FFFFFFF) + "abc", -1},
        {"a negative bit count", U32(1) + Name("t") + U32(1) + U32(0xFFFFFFFB), 0},
        {"cut inside the third point", U32(1) + line3.substr(0, line3.size() - 20), 2},
        {"a point count far past the end",
         U32(1) + Name("t") + U32(1) + U32(0) + U32(0x7FFFFFFF) + Point(0, 0) + Point(9, 0), 2},
        {"a point that is not finite",
         U32(1) + TrackRecord("t", 1, 1, {Point(0, 0), Point(5, 0), nanPoint, Point(20, 0)}), 2},
    };
    for (const auto& c : cases) {
        // All cases use the name "t", so a track left from the previous case would hide a wrong
        // result.
        m_Manager.Clear();
        File f = MemoryFile(c.bytes);
        EXPECT_FALSE(m_Manager.LoadTracks(f.get())) << c.what;
        auto t = m_Manager.tracks.find(u"t");
        EXPECT_EQ(t == m_Manager.tracks.end() ? -1 : int(t->second->points.size()), c.points)
            << c.what;
        // The whole points that were read make a track of their own.
        if (c.points >= 2) {
            EXPECT_FALSE(t->second->samples.empty()) << c.what;
        }
    }
}

TEST_F(TrackSections, TargetsOnlyOnKnownTracksAndNothingTheFileCannotHold)
{
    const std::string track = U32(1) + TrackRecord("t", 1, 1, {Point(0, 0), Point(10, 0)});
    // Targets already begun stay after a failure. With a 17-byte header and 40-byte items, 30
    // bytes end inside the first item and leave no target, while 90 bytes hold one whole item and
    // leave the target. An empty name fails here, unlike in the tracks section.
    const struct {
        const char* what;
        std::string bytes;
        size_t targets;  // made on "t" before the failure
    } cases[] = {
        {"a track the tracks section did not define",
         U32(1) + Name("other") + U32(1) + TargetRecord(0, 1, 0, {}), 0},
        {"a track without a name", U32(1) + U32(0) + U32(1), 0},
        {"more targets than the file holds", U32(1) + Name("t") + U32(0x10000000), 0},
        {"more items than the file holds",
         U32(1) + Name("t") + U32(2) + TargetRecord(0, 1, 0, {}) + U32(0x7FFFFFFF) + U32(0) +
             std::string(16, '\0'),
         1},
        {"a speed that is not finite",
         U32(1) + Name("t") + U32(1) + TargetRecord(0, INFINITY, 0, {}), 1},
        {"an item cut short",
         U32(1) + Name("t") + U32(1) + TargetRecord(0, 1, 0, {Item(1, 1)}).substr(0, 30), 0},
        {"the second item cut short",
         U32(1) + Name("t") + U32(1) +
             TargetRecord(0, 1, 0, {Item(1, 1), Item(2, 2)}).substr(0, 90),
         1},
        {"the same object twice at one place",
         U32(1) + Name("t") + U32(1) + TargetRecord(0, 1, 0, {Item(1, 5), Item(1, 5)}), 1},
    };
    for (const auto& c : cases) {
        m_Manager.Clear();
        File tracks = MemoryFile(track);
        ASSERT_TRUE(m_Manager.LoadTracks(tracks.get()));
        File f = MemoryFile(c.bytes);
        EXPECT_FALSE(m_Manager.LoadTargets(f.get(), Resolver::Resolve, &m_Resolver)) << c.what;
        EXPECT_EQ(m_Manager.tracks.at(u"t")->targets.size(), c.targets) << c.what;
    }
    // A section with no entries would need no resolver, yet a null one is still refused.
    File f = MemoryFile(U32(0));
    EXPECT_FALSE(m_Manager.LoadTargets(f.get(), nullptr, nullptr));  // no resolver
    EXPECT_FALSE(m_Manager.LoadTracks(nullptr));
}

TEST_F(TrackSections, ARunningKnownTrackTakesTheNewPointsAndKeepsItsRatios)
{
    // A known track is cleared first, which a running track refuses: it keeps its points'
    // ratios (the file stores none) and takes the new positions over them.
    znTrack* known = m_Manager.GetTrack(u"t", true);
    known->points.emplace_back(V(0, 0, 0), V(0, 0, 0));
    // A value other than the default 1, to tell a kept ratio from a fresh one.
    known->points[0].speed_ratio = 0.25f;
    known->flags.Set(ZN_TRACK_RUNNING, true);
    File f = MemoryFile(U32(1) + TrackRecord("t", 1, 1, {Point(5, 0), Point(10, 0)}));
    ASSERT_TRUE(m_Manager.LoadTracks(f.get()));
    ASSERT_EQ(m_Manager.tracks.at(u"t"), known);
    ASSERT_EQ(known->points.size(), 2u);
    EXPECT_EQ(known->points[0].pos, V(5, 0, 0));
    EXPECT_FLOAT_EQ(known->points[0].speed_ratio, 0.25f);
    // The second point is new, so it starts with the default ratio.
    EXPECT_FLOAT_EQ(known->points[1].speed_ratio, 1);
    // The one reference dates from GetTrack; loading over the track adds none.
    EXPECT_EQ(known->RefCount(), 1);
}

TEST_F(TrackSections, TheManagerMovesTracksOnlyWhileEnabled)
{
    File f = MemoryFile(kTracks + kTargets);
    ASSERT_TRUE(m_Manager.LoadTracks(f.get()));
    ASSERT_TRUE(m_Manager.LoadTargets(f.get(), Resolver::Resolve, &m_Resolver));
    int moved = 0;
    // Returning true accepts the move. False would put the item back and stop its train, so fewer
    // calls would be counted.
    m_Manager.itemCallback = [](znTrackTargetItem*, void* user) {
        ++*static_cast<int*>(user);
        return true;
    };
    m_Manager.callbackUser = &moved;
    // Running alone is not enough: the manager must also be enabled before Update moves anything.
    m_Manager.SetRunning(true);
    m_Manager.Update(17);
    EXPECT_EQ(moved, 0);  // not enabled
    m_Manager.SetEnabled(true);
    m_Manager.Update(0);
    EXPECT_EQ(moved, 0);  // no step
    m_Manager.Update(17);
    // The car whose actor is null is reported like the others.
    EXPECT_EQ(moved, 3);  // the shuttle and the train's two cars
    // The manager stays enabled here, so it is the stopped tracks that keep the count at 3.
    m_Manager.SetRunning(false);
    m_Manager.Update(17);
    EXPECT_EQ(moved, 3);
    for (auto& [key, track] : m_Manager.tracks) EXPECT_FALSE(track->IsRunning());

    // Taking an actor off the tracks takes it out of its train.
    m_Manager.RemoveObject(Actor(8));
    // The car without an actor remains, so the target is not emptied and keeps its index.
    EXPECT_EQ(m_Manager.tracks.at(u"rails/line")->targets[1].target->items.size(), 1u);
}
