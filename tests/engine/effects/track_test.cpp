// Spline tracks: track files, sampling, places along the samples and the edits.
#include <gtest/gtest.h>

#include <cmath>
#include <string>
#include <vector>

#include "engine/effects/track.h"
#include "engine/effects/track_manager.h"
#include "tests/engine/effects/track_fixtures.h"
#include "tests/support/test_support.h"

using zn::test::MakeTrack;
using zn::test::V;

namespace {

std::u16string Wide(const std::string& s) { return std::u16string(s.begin(), s.end()); }

class TrackFile : public testing::Test {
protected:
    void SetUp() override
    {
        m_Manager.folder.SetRoot(Wide(m_Dir.path().string()));
        m_Dir.Write("rails.xml", R"(<?xml version="1.0" encoding="UTF-8"?>
<tracks>
  <track type="hermite"><p pos="0 0 0"/><p pos="1 0 0"/></track>
  <track name="Loop" type="HERMITE" open="yes">
    <p pos="0 0 0" tng="1 0 0" speed_ratio="2"/>
    <p pos="1 2"/>
    <p/>
    <anything pos="5 0 0" tng="0 0" speed_ratio="x"/>
  </track>
  <track name="other" type="spline"><p pos="0 0 0"/><p pos="9 0 0"/></track>
  <track name="rails"><p pos="0 0 0"/><p pos="3 0 0"/></track>
  <track name="d1" divide_factor="abc"/>
  <track name="d2" divide_factor="0"/>
  <track name="d3" divide_factor="-5"/>
  <track name="d4"/>
  <track name="d5" divide_factor="50"/>
  <track name="d6" divide_factor="99999999"/>
</tracks>)");
        m_Dir.Write("broken.xml", "<tracks><track name=\"a\">");
        m_Dir.Write("wrongroot.xml", "<track><track name=\"a\"/></track>");
    }
    void TearDown() override { m_Manager.Clear(); }

    zn::test::TempDir m_Dir;
    znTrackManager m_Manager;
};

}  // namespace

TEST_F(TrackFile, PointsCarryWhatTheyLeaveOutFromTheOneBefore)
{
    znRefPtr<znTrack> track(m_Manager.LoadTrack(u"Rails/LOOP"));
    ASSERT_TRUE(track);
    EXPECT_EQ(track->name, u"rails/loop");
    EXPECT_EQ(track->type, ZN_TRACK_HERMITE);  // "HERMITE": the case does not matter
    EXPECT_TRUE(track->IsOpen());
    EXPECT_EQ(track->divide_factor, 200);
    // "1 2" is no position: that child adds no point, but the numbers read stay for the next.
    ASSERT_EQ(track->points.size(), 3u);
    EXPECT_EQ(track->points[1].pos, V(1, 2, 0));
    EXPECT_EQ(track->points[1].tng, V(1, 0, 0));
    EXPECT_FLOAT_EQ(track->points[1].speed_ratio, 2);
    EXPECT_EQ(track->points[2].pos, V(5, 0, 0));
    EXPECT_EQ(track->points[2].tng, V(0, 0, 0));  // two numbers are no tangent: the default
    EXPECT_FLOAT_EQ(track->points[2].speed_ratio, 0);  // a word reads as the number 0
    EXPECT_FALSE(track->samples.empty());

    znRefPtr<znTrack> other(m_Manager.LoadTrack(u"rails/other"));
    ASSERT_TRUE(other);
    EXPECT_EQ(other->type, ZN_TRACK_CATMULL_ROM);  // any other word
    EXPECT_FALSE(other->IsOpen());
}

TEST_F(TrackFile, TheStepCountFallsBackTo200AndIsCapped)
{
    const struct {
        const char16_t* request;
        int32_t steps;
    } cases[] = {{u"rails/d1", 200}, {u"rails/d2", 200}, {u"rails/d3", 200},
                 {u"rails/d4", 200}, {u"rails/d5", 50},  {u"rails/d6", kMaxTrackDivideFactor}};
    for (const auto& c : cases) {
        znRefPtr<znTrack> track(m_Manager.LoadTrack(c.request));
        ASSERT_TRUE(track);
        EXPECT_EQ(track->divide_factor, c.steps);
    }
}

TEST_F(TrackFile, RequestsNameAFileAndATrackInIt)
{
    // Without a separator, or with one at the end, the track has the file's name.
    for (const char16_t* request : {u"rails", u"RAILS/", u"rails\\rails"}) {
        znRefPtr<znTrack> track(m_Manager.LoadTrack(request));
        ASSERT_TRUE(track) << std::string(request, request + 5);
        EXPECT_EQ(track->name, u"rails/rails");
        EXPECT_EQ(track->points.size(), 2u);
    }
    for (const char16_t* request :
         {u"", u"missing/loop", u"rails/nothing", u"broken/a", u"wrongroot/a"})
        EXPECT_EQ(m_Manager.LoadTrack(request), nullptr);
}

// Track files come through the one XML loader, which refuses nesting that would run TinyXML's
// recursion off the stack.
TEST_F(TrackFile, ADeeplyNestedTrackFileIsRefused)
{
    std::string deep = "<tracks><track name=\"a\">";
    for (int i = 0; i < 60000; ++i) deep += "<p>";
    m_Dir.Write("deep.xml", deep);
    EXPECT_EQ(m_Manager.LoadTrack(u"deep/a"), nullptr);
}

TEST_F(TrackFile, TheManagerKeepsOneTrackPerKey)
{
    znTrack* loop = m_Manager.GetTrack(u"RAILS/Loop", false);
    ASSERT_NE(loop, nullptr);
    EXPECT_EQ(loop->RefCount(), 1);
    EXPECT_EQ(m_Manager.GetTrack(u"rails/loop", false), loop);
    // "rails" is stored as rails/rails: asked again by that name it is the same track.
    znTrack* rails = m_Manager.GetTrack(u"rails", false);
    ASSERT_NE(rails, nullptr);
    EXPECT_EQ(m_Manager.GetTrack(u"rails/rails", false), rails);
    EXPECT_EQ(m_Manager.GetTrack(u"rails", false), rails);

    EXPECT_EQ(m_Manager.GetTrack(u"missing/x", false), nullptr);
    znTrack* made = m_Manager.GetTrack(u"Missing/X", true);
    ASSERT_NE(made, nullptr);
    EXPECT_EQ(made->name, u"missing/x");
    EXPECT_TRUE(made->points.empty());
    EXPECT_EQ(m_Manager.GetTrack(nullptr, true), nullptr);
    EXPECT_EQ(m_Manager.GetTrack(u"", true), nullptr);

    // A key stored in other case (as a level file may) is not what a request finds.
    m_Manager.tracks[u"Track/Track"] = new znTrack;
    EXPECT_EQ(m_Manager.GetTrack(u"Track/Track", false), nullptr);
}

TEST(TrackSampling, StraightRunsMergeIntoOnePiecePerSpan)
{
    // Three equally spaced points on a line: one sample per span, the trailing one dropped.
    auto line = MakeTrack({V(0, 0, 0), V(10, 0, 0), V(20, 0, 0)}, true);
    ASSERT_EQ(line->samples.size(), 2u);
    EXPECT_EQ(line->samples[0].pos, V(0, 0, 0));
    EXPECT_EQ(line->samples[1].pos, V(10, 0, 0));
    EXPECT_NEAR(line->samples[1].length, 10, 1e-4);
    EXPECT_EQ(line->points[0].firstSample, 0);
    EXPECT_EQ(line->points[1].firstSample, 1);
    EXPECT_EQ(line->points[1].sampleCount, 1);
    EXPECT_EQ(line->points[2].firstSample, -1);
    EXPECT_EQ(line->points[2].sampleCount, 0);
    EXPECT_TRUE(line->flags.Test(ZN_TRACK_REPLACE));

    // Two points, open: one span through the virtual end points, from the first to the second.
    auto two = MakeTrack({V(0, 0, 0), V(0, 0, 30)}, true);
    ASSERT_FALSE(two->samples.empty());
    const znTrackSample& last = two->samples.back();
    EXPECT_EQ(two->samples.front().pos, V(0, 0, 0));
    EXPECT_NEAR(last.pos.z + last.dir.z * last.length, 30, 1e-3);

    // A closed curve: the sample back at the start is dropped, the one before leads there.
    auto loop = MakeTrack({V(0, 0, 0), V(20, 0, 0), V(20, 0, 20), V(0, 0, 20)}, false);
    ASSERT_GT(loop->samples.size(), 8u);
    const znTrackSample& end = loop->samples.back();
    EXPECT_NE(end.pos, V(0, 0, 0));
    const D3DXVECTOR3 back = end.pos + end.dir * end.length;
    EXPECT_NEAR(back.x, 0, 1e-3);
    EXPECT_NEAR(back.z, 0, 1e-3);
    for (const znTrackPoint& p : loop->points) EXPECT_GT(p.sampleCount, 0);

    EXPECT_TRUE(MakeTrack({V(1, 2, 3)}, true)->samples.empty());
}

TEST(TrackSampling, HermiteSpansFollowTheirTangents)
{
    auto track = MakeTrack({V(0, 0, 0), V(10, 0, 0)}, true, ZN_TRACK_HERMITE);
    track->points[0].tng = V(0, 0, 40);
    track->points[1].tng = V(0, 0, -40);
    track->Rebuild();
    // The curve leaves along +z and comes back: it bulges towards +z between the two points.
    float farthest = 0;
    for (const znTrackSample& s : track->samples) farthest = std::max(farthest, s.pos.z);
    EXPECT_GT(farthest, 5);
    EXPECT_GT(track->samples.front().dir.z, 0.9f);
    // A track of another curve kind samples nothing.
    track->type = 7;
    track->Rebuild();
    EXPECT_TRUE(track->samples.empty());
}

TEST(TrackPlaces, AdvanceWalksTheSamplesAndLeavesOpenEnds)
{
    auto line = MakeTrack({V(0, 0, 0), V(10, 0, 0), V(20, 0, 0)}, true);
    auto square = zn::test::MakeSquare(10);  // four pieces of 10 round a closed track
    const struct {
        znTrack* track;
        int32_t k;
        float offset, d;
        int32_t kOut;
        float dOut;
    } cases[] = {
        {line.Get(), 0, 2, 5, 0, 7},       {line.Get(), 0, 8, 5, 1, 3},
        {line.Get(), 1, 8, 5, -1, 3},      {line.Get(), 1, 3, -5, 0, 8},
        {line.Get(), 0, 2, -5, -1, -3},    {square.Get(), 3, 8, 5, 0, 3},
        {square.Get(), 0, 2, -5, 3, 7},    {square.Get(), 1, 0, 45, 1, 5},
        {square.Get(), 2, 5, -40, 2, 5},   {square.Get(), 0, 0, 4005, 0, 5},
        {square.Get(), 0, 5, -4003, 0, 2}, {square.Get(), 0, 5, -4008, 3, 7},
        {square.Get(), 9, 0, 5, 9, 5},  // no such sample: nothing moves
    };
    for (const auto& c : cases) {
        int32_t k = -2;
        float d = c.d;
        D3DXVECTOR3 up(0, 0, 0);
        c.track->Advance(c.k, c.offset, k, d, up);
        EXPECT_EQ(k, c.kOut) << c.k << " " << c.offset << " by " << c.d;
        EXPECT_NEAR(d, c.dOut, 1e-3) << c.k << " " << c.offset << " by " << c.d;
        const int32_t samples = int32_t(c.track->samples.size());
        if (k >= 0 && c.k < samples) {
            EXPECT_NEAR(D3DXVec3Length(&up), 1, 1e-4);
        }
    }
    // However far a step goes round a closed track, it costs one lap at most and stays on it.
    int32_t k;
    float d = 3.0e38f;
    D3DXVECTOR3 up;
    square->Advance(0, 0, k, d, up);
    EXPECT_TRUE(k >= 0 && k < 4);
    EXPECT_TRUE(d >= 0 && d <= 10);
}

TEST(TrackPlaces, AWalkOverPiecesWithoutLengthEnds)
{
    // Every point at one place: one sample of length 0 on a closed track.
    auto dot = MakeTrack({V(1, 1, 1), V(1, 1, 1), V(1, 1, 1)}, false);
    ASSERT_EQ(dot->samples.size(), 1u);
    for (float d : {5.0f, -5.0f}) {
        int32_t k;
        float moved = d;
        D3DXVECTOR3 up;
        dot->Advance(0, 0, k, moved, up);
        EXPECT_EQ(k, 0);
        EXPECT_EQ(moved, 0);
    }
}

TEST(TrackPlaces, DistancesAcrossTheSeamAreNegative)
{
    auto square = zn::test::MakeSquare(10);
    EXPECT_NEAR(square->DistanceBetween(2, 0, 0, 0), -20, 1e-4);
    EXPECT_NEAR(square->DistanceBetween(0, 0, 2, 0), -20, 1e-4);  // backwards across the seam
    EXPECT_NEAR(square->DistanceBetween(0, 2, 3, 1), -11, 1e-4);
    auto line = MakeTrack({V(0, 0, 0), V(10, 0, 0), V(20, 0, 0)}, true);
    EXPECT_NEAR(line->DistanceBetween(0, 2, 1, 3), 11, 1e-4);
}

TEST(TrackPlaces, TheNearestPointIsTheFirstAtOrAhead)
{
    auto line = MakeTrack({V(0, 0, 0), V(10, 0, 0), V(20, 0, 0)}, true);
    EXPECT_EQ(line->NearestPoint(V(9, 0, 3)), 1);  // before point 1
    EXPECT_EQ(line->NearestPoint(V(11, 0, 3)), 2);  // already past it
    EXPECT_EQ(line->NearestPoint(V(10, 0, 0)), 2);  // on it counts as past
    EXPECT_EQ(line->NearestPoint(V(-5, 0, 0)), 0);
    znTrack empty;
    EXPECT_EQ(empty.NearestPoint(V(0, 0, 0)), -1);
}

TEST(TrackPlaces, UpVectorsStayUnitAlsoOnAStraightDrop)
{
    // The pieces point straight down; every place still has a unit up across the track.
    auto drop = MakeTrack({V(0, 20, 0), V(0, 10, 0), V(0, 0, 0)}, true);
    for (int32_t k = 0; k < int32_t(drop->samples.size()); ++k) {
        D3DXVECTOR3 up(0, 0, 0);
        drop->Evaluate(k, 1, up);
        EXPECT_NEAR(D3DXVec3Length(&up), 1, 1e-4);
        EXPECT_NEAR(D3DXVec3Dot(&up, &drop->samples[size_t(k)].dir), 0, 1e-4);
    }
    // An up along the direction itself, straight down: a fixed unit perpendicular instead of 0.
    D3DXVECTOR3 up(0, 1, 0);
    znTrack::FixUpVector(V(0, -1, 0), up);
    EXPECT_NEAR(D3DXVec3Length(&up), 1, 1e-5);
    EXPECT_NEAR(up.y, 0, 1e-5);
}

TEST(TrackEdits, TangentHandlesHaveALeastLengthAndRunningRefusesEdits)
{
    auto track = MakeTrack({V(0, 0, 0), V(30, 0, 0)}, true, ZN_TRACK_HERMITE);
    ASSERT_TRUE(track->SetPointTangent(0, 1, V(0, 0, 0)));
    EXPECT_EQ(track->points[0].tng, V(0, 0, 0));  // a handle on the point: no tangent
    ASSERT_TRUE(track->SetPointTangent(0, 1, V(3, 0, 4)));
    EXPECT_NEAR(track->points[0].tng.x, 12, 1e-4);  // 5 away, pushed out to 20
    EXPECT_NEAR(track->points[0].tng.z, 16, 1e-4);
    ASSERT_TRUE(track->SetPointTangent(1, 0, V(30, 0, 25)));
    EXPECT_EQ(track->points[1].tng, V(0, 0, -25));  // the incoming handle: the other side
    EXPECT_FALSE(track->SetPointTangent(0, 2, V(1, 0, 0)));
    EXPECT_FALSE(track->SetPointTangent(5, 1, V(1, 0, 0)));

    track->flags.Set(ZN_TRACK_RUNNING, true);
    EXPECT_FALSE(track->SetPointPosition(0, V(1, 1, 1)));
    EXPECT_FALSE(track->SetPointUp(0, V(0, 1, 0)));
    EXPECT_FALSE(track->SetPointTangent(0, 1, V(0, 1, 0)));
    EXPECT_FALSE(track->RemovePoint(0));
    track->Clear();
    EXPECT_EQ(track->points.size(), 2u);
    track->flags.Set(ZN_TRACK_RUNNING, false);
    EXPECT_TRUE(track->RemovePoint(0));
    EXPECT_TRUE(track->samples.empty());
    track->Clear();
    EXPECT_TRUE(track->points.empty());

    auto curve = MakeTrack({V(0, 0, 0), V(30, 0, 0)}, true);
    EXPECT_FALSE(curve->SetPointTangent(0, 1, V(0, 0, 5)));  // Catmull-Rom: no tangents
    // An up handle sets the point's up across its direction, towards the handle.
    ASSERT_TRUE(curve->SetPointUp(0, V(7, 5, 5)));
    EXPECT_NEAR(curve->points[0].up.x, 0, 1e-5);
    EXPECT_NEAR(curve->points[0].up.y, std::sqrt(0.5f), 1e-5);
    EXPECT_NEAR(curve->points[0].up.z, std::sqrt(0.5f), 1e-5);
}

TEST(TrackEdits, CopyingTakesPointsFromTheLastThatDiffersDown)
{
    const std::vector<D3DXVECTOR3> line = {V(0, 0, 0), V(10, 0, 0), V(20, 0, 0), V(30, 0, 0)};
    auto source = MakeTrack(line, true, ZN_TRACK_HERMITE);
    auto track = MakeTrack(line, true);
    // A new tangent or speed ratio alone is not seen.
    source->points[2].tng = V(0, 0, 9);
    source->points[2].speed_ratio = 3;
    track->flags.Set(ZN_TRACK_REPLACE, false);
    track->CopyFrom(*source);
    EXPECT_EQ(track->type, ZN_TRACK_CATMULL_ROM);
    EXPECT_FLOAT_EQ(track->points[2].speed_ratio, 1);
    EXPECT_FALSE(track->flags.Test(ZN_TRACK_REPLACE));

    // A moved point is copied, and so is every point before it, whole; the ones after it stay.
    source->points[0].speed_ratio = 4;
    source->points[1].pos = V(10, 5, 0);
    track->flags.Set(ZN_TRACK_RUNNING, true);
    track->CopyFrom(*source);
    EXPECT_TRUE(track->IsRunning());  // kept across the copy
    EXPECT_EQ(track->type, ZN_TRACK_HERMITE);
    EXPECT_FLOAT_EQ(track->points[0].speed_ratio, 4);
    EXPECT_EQ(track->points[1].pos, V(10, 5, 0));
    EXPECT_FLOAT_EQ(track->points[2].speed_ratio, 1);
    EXPECT_TRUE(track->flags.Test(ZN_TRACK_REPLACE));
}
