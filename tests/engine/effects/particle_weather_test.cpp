// The region types on the virtual clock: rain, snow and blown leaves in their box, bubbles on
// their plane.
#include <gtest/gtest.h>

#include <cmath>

#include "tests/engine/effects/particle_test_support.h"

namespace {

using zn::test::FillAll;
using zn::test::Live;
using zn::test::MakeDesc;
using zn::test::MakeEffect;

// Both bounds are inclusive, and slack widens the box on every side. A negative slack narrows it
// instead, which the leaf test uses so that a point lying exactly on a face counts as outside.
bool InBox(const znBox& box, const D3DXVECTOR3& p, float slack = 1e-4f)
{
    return p.x >= box.minimum.x - slack && p.x <= box.maximum.x + slack &&
           p.y >= box.minimum.y - slack && p.y <= box.maximum.y + slack &&
           p.z >= box.minimum.z - slack && p.z <= box.maximum.z + slack;
}

TEST(RainTest, DropsFallThroughTheBoxAndRespawnInIt)
{
    zn::srand(4);
    const D3DXVECTOR3 at(0, 10, 0);
    auto rain = MakeEffect(MakeDesc(R"(<particle type="rain" num="200" dimension="20 20 20"
                                                 speed="40" fade_time_msec="100"/>)"),
                           &at);
    // Three vertices per drop: 200 drops give 600. The same count on every later step shows that
    // drops which finish are started again without leaving a gap.
    EXPECT_EQ(rain->Advance(17), 600);
    // The box is centred on the spawn point: 20 high around y = 10 puts its floor at y = 0, so the
    // distance a drop has left equals its plain height.
    const znBox& box = rain->m_Box;
    float lowest = 100, highest = -100;
    for (znParticle* drop : Live(rain.Get())) {
        EXPECT_TRUE(InBox(box, drop->position));
        EXPECT_FLOAT_EQ(drop->aspect, 0.03f);
        // The distance left is to the floor of the box, straight down.
        EXPECT_NEAR(drop->work[0], drop->position.y, 1e-3);
        // Each drop has its own speed, from 80 percent of the attribute up to all of it: 0.8 * 40
        // = 32.
        EXPECT_GE(drop->work[1], 32);
        EXPECT_LE(drop->work[1], 40);
    }
    // 300 steps of 17 ms make 5.1 s, and even the slowest drop crosses 20 units in 20 / 32 = 0.625
    // s, so there is time for several falls each.
    for (int frame = 0; frame < 300; ++frame) {
        EXPECT_EQ(rain->Advance(17), 600);
        // A 100 ms fade takes 6 steps, so fading in and out needs 12. The bound allows 14: 40 *
        // 0.017 * 14 = 9.52 units below the floor.
        for (znParticle* drop : Live(rain.Get())) {
            // A drop counts its way down only in its main phase: falling on through its fade
            // in and fade out takes it at most that far below the floor.
            EXPECT_GE(drop->position.y, -40 * 0.017f * 14);
            lowest = std::min(lowest, drop->position.y);
            highest = std::max(highest, drop->position.y);
        }
    }
    EXPECT_LT(lowest, 1);
    EXPECT_GT(highest, 19);
}

TEST(RainTest, AStoppingRainLetsEveryDropFinish)
{
    auto rain = MakeEffect(MakeDesc(R"(<particle type="rain" num="50" speed="100"/>)"));
    rain->Advance(17);
    rain->Advance(17);
    rain->Stop();
    // Counts only the steps that still gave vertices. The cap of 1000 makes a rain that never ends
    // fail the upper bound instead of hanging the test.
    int frames = 0;
    while (rain->Advance(17) > 0 && frames < 1000) ++frames;
    EXPECT_GT(frames, 10);
    EXPECT_LT(frames, 200);
}

TEST(RainTest, WithoutADirectionDropsFadeWhereTheySpawn)
{
    for (const char* type : {"rain", "snowfall"}) {
        auto still = MakeEffect(MakeDesc(std::string("<particle type=\"") + type +
                                         "\" num=\"20\" direction=\"0 0 0\"/>"));
        // A zero direction has no length to divide by, so the distance to the floor must not come
        // out infinite or NaN. The check covers the particles' whole storage, not just the live
        // list.
        still->Advance(17);
        for (const znParticle& p : still->m_Particles)
            EXPECT_TRUE(std::isfinite(p.work[0])) << type;
        // Runs for 3.4 s before the stop, so that it does not only meet drops that have just
        // spawned.
        for (int frame = 0; frame < 200; ++frame) still->Advance(17);
        still->Stop();
        int frames = 0;
        while (still->Advance(17) > 0 && frames < 1000) ++frames;
        EXPECT_LT(frames, 1000) << type;
    }
}

TEST(SnowfallTest, SevenInTenFlakesSwayAndNeverLoseTheirState)
{
    zn::srand(8);
    auto snow = MakeEffect(MakeDesc(R"(<particle type="snowfall" num="10" speed="2"
                                                 dimension="30 30 30"/>)"));
    snow->Advance(17);
    int swaying = 0;
    for (const znParticle& flake : snow->m_Particles) swaying += flake.sway != 0;
    // The counts are exact, 6 here and 69 for the default number, so a change in how swaying
    // flakes are picked shows up even if the share stays near seven tenths.
    EXPECT_EQ(swaying, 6);
    auto hundred = MakeEffect(MakeDesc(R"(<particle type="snowfall"/>)"));
    hundred->Advance(17);
    swaying = 0;
    for (const znParticle& flake : hundred->m_Particles) swaying += flake.sway != 0;
    EXPECT_EQ(swaying, 69);

    for (int frame = 0; frame < 400; ++frame) {
        snow->Advance(17);
        for (znParticle* flake : Live(snow.Get())) {
            EXPECT_LE(std::fabs(flake->work[2]), 0.31f);
            EXPECT_GE(flake->state, 1);
            EXPECT_LE(flake->state, 4);
        }
    }
    // All ten flakes are still drawn after 400 steps, at three vertices each.
    EXPECT_EQ(FillAll(snow.Get()).size(), 30u);
}

TEST(WaterBubbleTest, ShadowBubblesLieOnThePlaneThroughTheShadowPoint)
{
    // The height of 40 must vanish: bubbles keep x = 3 and z = -2 as their centre but drop to y =
    // 0.5. The radius attribute of 6 lets them spread only 3 from that centre.
    const D3DXVECTOR3 at(3, 40, -2);
    // A plane normal written twice as long as it is must make no difference.
    auto bubbles = MakeEffect(MakeDesc(R"(<particle type="waterbubble" num="40" radius="6"
                                                    shadow_plane="0 2 0"
                                                    shadow_position="0 0.5 0"/>)"),
                              &at);
    EXPECT_EQ(bubbles->Advance(17), 120);
    for (int frame = 0; frame < 200; ++frame) {
        bubbles->Advance(17);
        for (znParticle* b : Live(bubbles.Get())) {
            EXPECT_NEAR(b->position.y, 0.5f, 1e-4);
            EXPECT_LE(std::hypot(b->position.x - 3, b->position.z + 2), 3 + 1e-4);
        }
    }
    // The corners are on the plane too, so the triangles lie flat on it instead of turning to the
    // camera.
    for (const znParticleVertex& v : FillAll(bubbles.Get())) EXPECT_NEAR(v.y, 0.5f, 1e-4);
}

TEST(WaterBubbleTest, BubblesGrowFromAQuarterToTheirSizeThenFade)
{
    auto bubbles = MakeEffect(MakeDesc(R"(<particle type="waterbubble" num="30" size="4"
                                                    speed="8"/>)"));
    bubbles->Advance(17);
    for (znParticle* b : Live(bubbles.Get())) {
        // With size 4 a bubble starts at a quarter, 1, and may be up to 2 after this first step.
        // Its alpha is still zero, so it appears gradually.
        EXPECT_GE(b->size, 1);
        EXPECT_LE(b->size, 2);
        EXPECT_EQ(b->colour, 0x00FFFFFFu);
    }
    int fading = 0;
    for (int frame = 0; frame < 100; ++frame) {
        bubbles->Advance(17);
        // Bubbles keep growing past their nominal size of 4 while they fade out in state 3.
        for (znParticle* b : Live(bubbles.Get())) fading += b->state == 3 && b->size > 4;
    }
    EXPECT_GT(fading, 0);
}

TEST(LeafBlowTest, LeavesLeavingTheBoxFadeOut)
{
    zn::srand(6);
    // The box is only 2 units a side against a radius of 3, so that leaves do get out of it during
    // the run.
    auto blow = MakeEffect(MakeDesc(R"(<particle type="leafblow" num="40" radius="3"
                                                radius_offset="5" dimension="2 2 2" speed="2"
                                                fade_time_msec="200"/>)"));
    blow->Advance(17);
    for (const znParticle& leaf : blow->m_Particles) {
        EXPECT_TRUE(InBox(blow->m_Box, leaf.anchor));
        EXPECT_GE(leaf.work[1], 1.5f);
        EXPECT_LE(leaf.work[1], 3);
        // The second radius lies above the first by at most radius_offset - radius = 5 - 3 = 2; a
        // leaf with 1.5 gets between 1.5 and 3.5.
        EXPECT_GE(leaf.work[2], leaf.work[1]);
        EXPECT_LE(leaf.work[2], leaf.work[1] + 2);
    }
    int left = 0;
    for (int frame = 0; frame < 200; ++frame) {
        // States are noted by index in the particle storage, so that each leaf can be compared
        // with itself after the step.
        std::vector<int> before;
        for (const znParticle& leaf : blow->m_Particles) before.push_back(leaf.state);
        blow->Advance(17);
        for (size_t i = 0; i < before.size(); ++i) {
            const znParticle& leaf = blow->m_Particles[i];
            // Only leaves that entered the step in their main phase, state 2, are judged; being
            // outside says nothing about one that is fading.
            if (before[i] != 2) continue;
            // Out of the box (or on its edge) ends the main phase at once.
            const bool inside = InBox(blow->m_Box, leaf.position, -1e-4f);
            EXPECT_EQ(leaf.state, inside ? 2 : 3);
            left += !inside;
        }
    }
    // Without at least one leaf leaving, the loop above would have checked only the staying case.
    EXPECT_GT(left, 0);
    EXPECT_EQ(FillAll(blow.Get()).size(), 120u);
}

}  // namespace
