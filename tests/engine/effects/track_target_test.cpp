// Track targets: placing their items, lead-ins, and the motion of the three modes.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <vector>

#include "engine/effects/track.h"
#include "tests/engine/effects/track_fixtures.h"

using zn::test::MakeSquare;
using zn::test::MakeTrack;
using zn::test::V;

namespace {

// Actors are only compared, never touched: any distinct addresses do.
NxActor* Actor(uintptr_t n) { return reinterpret_cast<NxActor*>(n * 16); }

struct Moves {
    std::vector<D3DXVECTOR3> positions;
    int calls = 0;
    bool veto = false;

    static bool Record(znTrackTargetItem* item, void* user)
    {
        auto* self = static_cast<Moves*>(user);
        ++self->calls;
        self->positions.push_back(item->pos);
        return !self->veto;
    }
};

// A straight open track along x through 0, 50 and 100: two samples of 50.
znRefPtr<znTrack> Line()
{
    auto line = MakeTrack({V(0, 0, 0), V(50, 0, 0), V(100, 0, 0)}, true);
    line->flags.Set(ZN_TRACK_RUNNING, true);
    return line;
}

znTrackTarget* Target(znTrack& track, int mode, float speed,
                      const std::vector<D3DXVECTOR3>& positions)
{
    znTrackTarget* target = track.CreateTarget(mode);
    target->speed = speed;
    uintptr_t n = 1;
    for (const D3DXVECTOR3& p : positions)
        target->AttachItem(p, V(1, 0, 0), V(0, 1, 0), Actor(n++));
    return target;
}

void ExpectAt(const D3DXVECTOR3& p, float x, float y, float z, float eps = 1e-3f)
{
    EXPECT_NEAR(p.x, x, eps);
    EXPECT_NEAR(p.y, y, eps);
    EXPECT_NEAR(p.z, z, eps);
}

void ExpectAt(const znTrackTargetItem& item, float x, float y, float z, float eps = 1e-3f)
{
    ExpectAt(item.pos, x, y, z, eps);
}

}  // namespace

TEST(TrackTargets, OnceAlongAnOpenTrackAtItsSpeedThenHalted)
{
    auto line = Line();
    znTrackTarget* target = Target(*line, ZN_TARGET_ONCE, 0.01f, {V(10, 0, 0)});
    Moves moves;
    ASSERT_TRUE(line->Update(1000, Moves::Record, &moves));
    // Placed where it stands (no lead-in), then 0.01 a millisecond for a second.
    EXPECT_EQ(line->targets[0].leadIn, nullptr);
    const znTrackTargetItem& item = target->items.front();
    ExpectAt(item, 20, 0, 0);
    EXPECT_EQ(item.dir, V(1, 0, 0));
    EXPECT_NEAR(item.up.y, 1, 1e-5);
    EXPECT_FALSE(target->flags.Test(ZN_TARGET_NEEDS_PLACING));

    line->Update(10000, Moves::Record, &moves);
    ExpectAt(item, 100, 0, 0);
    EXPECT_TRUE(target->flags.Test(ZN_TARGET_HALTED));
    // Halted, it is still reported every step and moves no more.
    moves.calls = 0;
    line->Update(1000, Moves::Record, &moves);
    EXPECT_EQ(moves.calls, 1);
    ExpectAt(item, 100, 0, 0);

    // A track that does not run moves nothing.
    line->flags.Set(ZN_TRACK_RUNNING, false);
    EXPECT_FALSE(line->Update(1000, Moves::Record, &moves));
    EXPECT_EQ(moves.calls, 1);
}

TEST(TrackTargets, LoopRoundAClosedTrackForEverOnceStopsAtTheSeam)
{
    auto square = MakeSquare(10);
    square->flags.Set(ZN_TRACK_RUNNING, true);
    znTrackTarget* loop = Target(*square, ZN_TARGET_LOOP, 0.01f, {V(0, 0, 0)});
    znTrackTarget* once = Target(*square, ZN_TARGET_ONCE, 0.01f, {V(10, 0, 5)});
    square->Update(4000, nullptr, nullptr);  // one whole lap: both back where they were
    ExpectAt(loop->items.front(), 0, 0, 0);
    ExpectAt(once->items.front(), 10, 0, 5);
    EXPECT_FALSE(once->flags.Test(ZN_TARGET_HALTED));
    // Once round: past the seam it stops at the first point.
    square->Update(3000, nullptr, nullptr);
    ExpectAt(once->items.front(), 0, 0, 0);
    EXPECT_TRUE(once->flags.Test(ZN_TARGET_HALTED));
    ExpectAt(loop->items.front(), 0, 0, 10);
    for (int i = 0; i < 30; ++i) square->Update(4000, nullptr, nullptr);
    square->Update(500, nullptr, nullptr);
    ExpectAt(loop->items.front(), 0, 0, 5, 1e-2f);
    EXPECT_FALSE(loop->flags.Test(ZN_TARGET_HALTED));

    // A loop on an open track halts at its end.
    auto line = Line();
    znTrackTarget* open = Target(*line, ZN_TARGET_LOOP, 0.1f, {V(10, 0, 0)});
    line->Update(2000, nullptr, nullptr);
    ExpectAt(open->items.front(), 100, 0, 0);
    EXPECT_TRUE(open->flags.Test(ZN_TARGET_HALTED));
}

TEST(TrackTargets, SpeedRatiosRunFromOnePointToTheNext)
{
    // Ratios 1, 3, 3: along the first span the factor grows from 1 to 3.
    auto line = Line();
    line->points[1].speed_ratio = 3;
    line->points[2].speed_ratio = 3;
    line->Rebuild();
    znTrackTarget* target = Target(*line, ZN_TARGET_ONCE, 0.01f, {V(25, 0, 0)});
    line->Update(100, nullptr, nullptr);
    ExpectAt(target->items.front(), 27, 0, 0);  // 100 ms x 0.01 x (1 + 2 x 25 / 50)

    // A ratio below 0 along the way stands still instead of running backwards.
    auto brake = Line();
    brake->points[1].speed_ratio = -1;
    brake->Rebuild();
    znTrackTarget* stuck = Target(*brake, ZN_TARGET_ONCE, 0.01f, {V(40, 0, 0)});
    brake->Update(100, nullptr, nullptr);
    ExpectAt(stuck->items.front(), 40, 0, 0);
}

TEST(TrackTargets, AShuttleTurnsAtBothEndsFacingTheWayItGoes)
{
    auto line = Line();
    znTrackTarget* shuttle = Target(*line, ZN_TARGET_SHUTTLE, 0.01f, {V(90, 0, 0)});
    const znTrackTargetItem& item = shuttle->items.front();
    line->Update(2000, nullptr, nullptr);  // 20 on: 10 past the end, so 10 back from it
    ExpectAt(item, 90, 0, 0);
    EXPECT_TRUE(shuttle->flags.Test(ZN_TARGET_BACKWARDS));
    EXPECT_EQ(item.dir, V(-1, 0, 0));
    line->Update(8000, nullptr, nullptr);
    ExpectAt(item, 10, 0, 0);
    line->Update(2000, nullptr, nullptr);  // past the start: forwards again
    ExpectAt(item, 10, 0, 0);
    EXPECT_FALSE(shuttle->flags.Test(ZN_TARGET_BACKWARDS));
    EXPECT_EQ(item.dir, V(1, 0, 0));

    // Without "turn when backwards" it keeps facing forwards.
    shuttle->flags.Set(ZN_TARGET_TURN_BACKWARDS, false);
    line->Update(10000, nullptr, nullptr);
    EXPECT_TRUE(shuttle->flags.Test(ZN_TARGET_BACKWARDS));
    EXPECT_EQ(item.dir, V(1, 0, 0));

    // A shuttle carries one item: attaching another replaces it.
    EXPECT_TRUE(shuttle->AttachItem(V(50, 0, 0), V(1, 0, 0), V(0, 1, 0), Actor(9)));
    ASSERT_EQ(shuttle->items.size(), 1u);
    EXPECT_EQ(shuttle->items.front().actor, Actor(9));
}

TEST(TrackTargets, ATrainKeepsItsGapsAndClosesThemWhenACarGoes)
{
    auto line = Line();
    znTrackTarget* train =
        Target(*line, ZN_TARGET_ONCE, 0.01f, {V(30, 0, 0), V(20, 0, 0), V(10, 0, 0)});
    line->Update(500, nullptr, nullptr);
    auto car = train->items.begin();
    EXPECT_NEAR(car->spacing, -10, 1e-4);
    ExpectAt(*car++, 35, 0, 0);
    ExpectAt(*car++, 25, 0, 0);
    ExpectAt(*car, 15, 0, 0);

    // The middle car goes: its gap joins the first one, so the last car keeps its place.
    line->RemoveObject(Actor(2));
    ASSERT_EQ(train->items.size(), 2u);
    EXPECT_NEAR(train->items.front().spacing, -20, 1e-4);
    line->Update(500, nullptr, nullptr);
    ExpectAt(train->items.front(), 40, 0, 0);
    ExpectAt(train->items.back(), 20, 0, 0);

    // The same actor twice at one place is refused.
    EXPECT_FALSE(train->AttachItem(train->items.back().pos, V(1, 0, 0), V(0, 1, 0), Actor(3)));

    // The last cars go: the emptied target with them, and the track stops with no target left.
    line->RemoveObject(Actor(1));
    line->RemoveObject(Actor(3));
    EXPECT_TRUE(line->targets.empty());
    EXPECT_FALSE(line->IsRunning());
}

TEST(TrackTargets, AVetoPutsTheItemBackAndStopsTheTrain)
{
    auto line = Line();
    znTrackTarget* train = Target(*line, ZN_TARGET_ONCE, 0.01f, {V(30, 0, 0), V(20, 0, 0)});
    Moves moves;
    moves.veto = true;
    line->Update(500, Moves::Record, &moves);
    EXPECT_EQ(moves.calls, 1);
    ExpectAt(moves.positions[0], 35, 0, 0);  // what the callback was shown
    ExpectAt(train->items.front(), 30, 0, 0);  // and taken back
    ExpectAt(train->items.back(), 20, 0, 0);
}

TEST(TrackTargets, AnItemOffTheTrackRidesALeadInOntoIt)
{
    auto line = MakeTrack({V(10, 0, 0), V(60, 0, 0), V(110, 0, 0)}, true);
    line->flags.Set(ZN_TRACK_RUNNING, true);
    znTrackTarget* target = Target(*line, ZN_TARGET_ONCE, 0.01f, {V(0, 0, -20)});
    ASSERT_TRUE(line->PlaceTarget(target));
    target->flags.Set(ZN_TARGET_NEEDS_PLACING, false);
    line->flags.Set(ZN_TRACK_REPLACE, false);

    const znTrack* leadIn = line->targets[0].leadIn.get();
    ASSERT_NE(leadIn, nullptr);
    EXPECT_EQ(leadIn->continuation, line.Get());
    EXPECT_EQ(leadIn->continuationPoint, 0);
    EXPECT_TRUE(leadIn->IsOpen());
    EXPECT_EQ(leadIn->type, ZN_TRACK_HERMITE);
    ASSERT_EQ(leadIn->points.size(), 2u);
    const znTrackTargetItem& item = target->items.front();
    EXPECT_EQ(item.track, leadIn);
    EXPECT_EQ(item.sample, 0);

    // To the end of the lead-in and 5 more: on the track from its first point.
    const float length = leadIn->points[0].spanLength;
    EXPECT_GT(length, 22);
    target->speed = (length + 5) / 1000;
    line->Update(1000, nullptr, nullptr);
    EXPECT_EQ(item.track, line.Get());
    ExpectAt(item, 15, 0, 0, 1e-2f);
    EXPECT_FALSE(target->flags.Test(ZN_TARGET_HALTED));
}

TEST(TrackTargets, AFollowerChangesOverOncePastTheJoin)
{
    auto line = MakeTrack({V(10, 0, 0), V(60, 0, 0), V(110, 0, 0)}, true);
    line->flags.Set(ZN_TRACK_RUNNING, true);
    znTrackTarget* train = Target(*line, ZN_TARGET_ONCE, 0.01f, {V(0, 0, -20), V(0, 0, -30)});
    ASSERT_TRUE(line->PlaceTarget(train));
    train->flags.Set(ZN_TARGET_NEEDS_PLACING, false);
    line->flags.Set(ZN_TRACK_REPLACE, false);
    const znTrack* leadIn = line->targets[0].leadIn.get();
    ASSERT_EQ(leadIn->points.size(), 3u);
    const float gap = -train->items.front().spacing;
    EXPECT_NEAR(gap, leadIn->points[0].spanLength, 1e-5);

    // Far enough for both to be on the track: the follower the gap behind its leader.
    train->speed = (leadIn->points[0].spanLength + leadIn->points[1].spanLength + 60) / 1000;
    line->Update(1000, nullptr, nullptr);
    const znTrackTargetItem& leader = train->items.front();
    const znTrackTargetItem& follower = train->items.back();
    ASSERT_EQ(leader.track, line.Get());
    ASSERT_EQ(follower.track, line.Get());
    EXPECT_NEAR(leader.pos.x - follower.pos.x, gap, 1e-2);
}

TEST(TrackTargets, ItemsAtOnePlaceShareTheirLeadInPoint)
{
    // Three actors at one spot give one lead-in point: none is put past the points.
    auto line = MakeTrack({V(10, 0, 0), V(60, 0, 0), V(110, 0, 0)}, true);
    znTrackTarget* heap =
        Target(*line, ZN_TARGET_ONCE, 0.01f, {V(0, 0, -20), V(0, 0, -20), V(0, 0, -20)});
    ASSERT_TRUE(line->PlaceTarget(heap));
    const znTrack* leadIn = line->targets[0].leadIn.get();
    ASSERT_EQ(leadIn->points.size(), 2u);
    for (const znTrackTargetItem& item : heap->items) {
        EXPECT_EQ(item.track, leadIn);
        EXPECT_EQ(item.sample, 0);
    }
    EXPECT_EQ(heap->items.front().spacing, 0);
    line->flags.Set(ZN_TRACK_RUNNING, true);
    line->Update(100, nullptr, nullptr);
    EXPECT_GT(heap->items.front().pos.x, 0);
}

TEST(TrackTargets, PolylineLeadInsRunStraightThroughTheItems)
{
    auto line = MakeTrack({V(10, 0, 0), V(60, 0, 0), V(110, 0, 0)}, true);
    line->flags.Set(ZN_TRACK_POLYLINE, true);
    znTrackTarget* train = Target(*line, ZN_TARGET_ONCE, 0.01f, {V(0, 0, -20), V(5, 0, -10)});
    ASSERT_TRUE(line->PlaceTarget(train));
    const znTrack* leadIn = line->targets[0].leadIn.get();
    ASSERT_EQ(leadIn->samples.size(), 2u);
    EXPECT_EQ(leadIn->samples[0].pos, V(0, 0, -20));
    EXPECT_EQ(leadIn->samples[1].pos, V(5, 0, -10));
    const znTrackSample& last = leadIn->samples[1];
    const D3DXVECTOR3 end = last.pos + last.dir * last.length;
    EXPECT_NEAR(end.x, 10, 1e-4);
    EXPECT_NEAR(end.z, 0, 1e-4);
    EXPECT_NEAR(train->items.front().spacing, -std::sqrt(125.0f), 1e-4);
}

TEST(TrackTargets, PlacingNeedsATrackToPlaceOn)
{
    znTrack empty;
    znTrackTarget* target = Target(empty, ZN_TARGET_ONCE, 0.01f, {V(0, 0, -20)});
    // Nothing to ride: the items stay as they were.
    empty.PlaceTarget(target);
    EXPECT_EQ(target->items.front().track, nullptr);
    znTrack other;
    EXPECT_FALSE(other.PlaceTarget(target));  // not one of its targets
    EXPECT_FALSE(other.PlaceTarget(nullptr));
}
