// The whole-effect types on the virtual clock: leaves, halo, flash, firework, laser, lightning.
#include <gtest/gtest.h>

#include <cmath>

#include "tests/engine/effects/particle_test_support.h"

namespace {

using zn::test::Alpha;
using zn::test::FillAll;
using zn::test::Live;
using zn::test::MakeDesc;
using zn::test::MakeEffect;

constexpr float kPi = 3.1415927f;

// Frames of 17 ms until the effect reports no vertices; -1 when it is still running after limit.
int FramesToEnd(znParticleInstanceDX* effect, int limit = 5000)
{
    // Advances the effect as it counts, so the effect is used up afterwards. The frame that
    // returns 0 is included in the count.
    for (int frame = 1; frame <= limit; ++frame)
        if (effect->Advance(17) == 0) return frame;
    return -1;
}

// Looks for a NaN or an infinity in the positions, the trace a division by a zero length or size
// would leave.
bool AllFinite(const std::vector<znParticleVertex>& vertices)
{
    for (const znParticleVertex& v : vertices)
        if (!std::isfinite(v.x) || !std::isfinite(v.y) || !std::isfinite(v.z)) return false;
    return true;
}

// Stands in for the effect's owner: it sits at the origin with a box from -1 to 1, minimum corner
// first. The box pointer may be null when only the position is wanted.
void BoxOfTwo(float* position, float* box, void*)
{
    position[0] = position[1] = position[2] = 0;
    if (box) {
        const float b[6] = {-1, -1, -1, 1, 1, 1};
        std::copy(b, b + 6, box);
    }
}

TEST(LeafFallTest, LeavesSwingDownAndTheShowerEnds)
{
    zn::srand(5);
    const D3DXVECTOR3 at(0, 7, 0);
    auto leaves = MakeEffect(MakeDesc(R"(<particle type="leaffall" num="25" speed="10"
                                                   height="14" angle="30"/>)"),
                             &at);
    EXPECT_EQ(leaves->Advance(0), 0);  // a step of 0 does nothing, not even the spawn
    // Advance returns the number of vertices to draw; 25 leaves of one triangle each make 75.
    EXPECT_EQ(leaves->Advance(17), 75);
    // The file gives the angle in degrees and the records hold radians: 30 becomes about 0.524.
    const float swing = 30 * kPi / 180;
    for (znParticle* leaf : Live(leaves.Get())) {
        // The anchor is a level vector of length 1, the direction in which the leaf hangs off its
        // pivot.
        EXPECT_NEAR(leaf->anchor.y, 0, 1e-6);
        EXPECT_NEAR(std::hypot(leaf->anchor.x, leaf->anchor.z), 1, 1e-5);
        EXPECT_LE(std::fabs(leaf->work[0]), swing);
        // The spot is at 7 and pivots sit 1 higher, spread over a box of 10, so they start between
        // 8 and 18.
        EXPECT_GE(leaf->position.y, 7 + 1);  // pivots one radius above the spot
        EXPECT_LE(leaf->position.y, 7 + 10 + 1);
    }
    const int frames = FramesToEnd(leaves.Get());
    // 10 units of box plus 14 of height at 10 a second, in steps of 17 ms.
    EXPECT_GT(frames, 14 * 1000 / 10 / 17 - 2);
    EXPECT_LT(frames, 26 * 1000 / 10 / 17 + 2);
    EXPECT_TRUE(leaves->m_Finished);
    EXPECT_EQ(leaves->Advance(17), 0);  // it never starts again
}

TEST(OreolTest, TheHaloBreathesTurnsAndFadesWhenStopped)
{
    auto halo = MakeEffect(MakeDesc(R"(<particle type="oreol" speed="4" radius_offset="2"
                                                 speed_angular="1" fade_time_msec="340"/>)"),
                           nullptr, BoxOfTwo, nullptr);
    // One quad of two triangles. This first frame only makes the halo; turning starts with the
    // next one.
    EXPECT_EQ(halo->Advance(17), 6);
    znParticle& h = halo->m_Particles[0];
    // 184 frames of 17 ms at 1 radian a second turn it by 3.128, just short of pi.
    for (int frame = 0; frame < 184; ++frame) {  // about 3.13 s
        EXPECT_EQ(halo->Advance(17), 6);
        // The ring's offset moves between 0 and the radius_offset of 2 and must not leave that
        // range.
        EXPECT_GE(h.work[0], 0);
        EXPECT_LE(h.work[0], 2);
    }
    EXPECT_NEAR(h.work[1], 3.128f, 0.01f);
    halo->Advance(17);
    // A full step would reach 3.145, so the angle is held at pi for this frame and only the next
    // one turns back.
    EXPECT_FLOAT_EQ(h.work[1], kPi);
    halo->Advance(17);
    EXPECT_FLOAT_EQ(h.work[1], kPi - 0.017f);  // turned back at pi
    EXPECT_EQ(FillAll(halo.Get()).size(), 6u);

    halo->Stop();
    // 170 of the 340 ms have passed, so half of 255 is left, cut down to 127. The next 171 ms take
    // it 1 ms past the end.
    EXPECT_EQ(halo->Advance(170), 6);
    EXPECT_EQ(Alpha(h.colour), 127u);  // half the fade left
    EXPECT_EQ(halo->Advance(171), 0);
}

TEST(OreolTest, WithTheDefaultFadeAStoppedHaloGoesAtOnce)
{
    auto halo = MakeEffect(MakeDesc(R"(<particle type="oreol"/>)"));
    halo->Advance(17);
    halo->Advance(17);
    halo->Stop();
    EXPECT_EQ(halo->Advance(17), 0);
    EXPECT_TRUE(FillAll(halo.Get()).empty());  // played out: no quad left to draw
}

TEST(OreolTest, AHaloWithoutRingOffsetStaysWhole)
{
    // The empty attribute reads as 0, so the breathing has no range at all. The quad must still
    // come out whole, with no NaN in it.
    auto halo = MakeEffect(MakeDesc(R"(<particle type="oreol" radius_offset="" speed="3"/>)"),
                           nullptr, BoxOfTwo, nullptr);
    for (int frame = 0; frame < 30; ++frame) halo->Advance(17);
    EXPECT_EQ(halo->m_Particles[0].work[0], 0);
    const auto quad = FillAll(halo.Get());
    ASSERT_EQ(quad.size(), 6u);
    EXPECT_TRUE(AllFinite(quad));
}

TEST(OreolTest, WithoutInverseRotationItSwingsBetweenZeroAndPi)
{
    auto halo = MakeEffect(MakeDesc(R"(<particle type="oreol" inverse_rotation="off"
                                                 speed_angular="10"/>)"));
    halo->Advance(17);
    // Both start outside the possible range, so the first frame replaces them.
    float low = 10, high = -10;
    // At 10 radians a second a frame turns 0.17, so one way takes about 19 frames and 200 cover
    // several swings. Hitting 0 and pi exactly shows that the angle is held at the ends, not
    // overshot.
    for (int frame = 0; frame < 200; ++frame) {
        halo->Advance(17);
        low = std::min(low, halo->m_Particles[0].work[1]);
        high = std::max(high, halo->m_Particles[0].work[1]);
    }
    EXPECT_FLOAT_EQ(low, 0);
    EXPECT_FLOAT_EQ(high, kPi);
}

TEST(OreolTest, TheShadowHaloLiesOnItsPlane)
{
    auto halo = MakeEffect(MakeDesc(R"(<particle type="oreol" shadow_plane="0 1 0"
                                                 shadow_position="0 -5 0" radius="3"
                                                 speed="0" radius_offset="1"/>)"),
                           nullptr, BoxOfTwo, nullptr);
    halo->Advance(17);
    // With no turn the quad's sides run along x and z, so each corner has its larger coordinate at
    // 3 + 1 = 4. Any other angle would spoil that check.
    halo->m_Particles[0].work[1] = 0;
    const auto quad = FillAll(halo.Get());
    ASSERT_EQ(quad.size(), 6u);
    for (const znParticleVertex& v : quad) {
        EXPECT_NEAR(v.y, -5, 1e-5);
        EXPECT_NEAR(std::max(std::fabs(v.x), std::fabs(v.z)), 4, 1e-4);  // radius plus ring
    }
}

TEST(FlashTest, AFlashGrowsToItsSizeThenFadesAndEnds)
{
    const D3DXVECTOR3 at(1, 2, 3);
    auto flash = MakeEffect(MakeDesc(R"(<particle type="flash" size="6" speed="60"
                                                  fade_time_msec="170"/>)"),
                            &at);
    EXPECT_EQ(flash->Advance(17), 6);
    znParticle& h = flash->m_Particles[0];
    EXPECT_EQ(h.position, at);
    EXPECT_EQ(flash->Advance(50), 6);
    // 60 units a second for 50 ms gives 3. Another 60 ms would give 6.6, so the size stops at 6
    // and the flash goes over to fading.
    EXPECT_FLOAT_EQ(h.size, 3);
    flash->Advance(60);
    EXPECT_FLOAT_EQ(h.size, 6);
    EXPECT_EQ(h.state, 2);
    flash->Advance(85);
    // 85 of the 170 ms of fading are over, half of the time, while the quad below keeps its full
    // width of 6.
    EXPECT_EQ(Alpha(h.colour), 127u);
    const auto quad = FillAll(flash.Get());
    ASSERT_EQ(quad.size(), 6u);
    EXPECT_NEAR(quad[1].x - quad[0].x, 6, 1e-5);
    EXPECT_NEAR(quad[1].y - quad[0].y, 6, 1e-5);
    EXPECT_EQ(flash->Advance(85), 0);
}

TEST(FlashTest, WithoutSpeedItNeverGrowsAndFadesWhenStopped)
{
    auto flash = MakeEffect(MakeDesc(R"(<particle type="flash" speed="0"/>)"));
    // At speed 0 the size stays 0, so the flash never reaches the point where it would begin to
    // fade; it keeps reporting its quad until stopped.
    for (int frame = 0; frame < 100; ++frame) EXPECT_EQ(flash->Advance(17), 6);
    EXPECT_EQ(flash->m_Particles[0].size, 0);
    flash->Stop();
    // More than 25 frames means a default fade of over 425 ms. A flash that never ended would give
    // -1 and fail here as well.
    EXPECT_GT(FramesToEnd(flash.Get()), 25);
}

TEST(FireworkTest, StarsBurstAndTheEffectEndsWithItsSparks)
{
    zn::srand(9);
    const D3DXVECTOR3 at(0, 5, 0);
    auto firework = MakeEffect(MakeDesc(R"(<particle type="firework" num="4" radius="10"
                                                     speed="40" fade_time_msec="400"/>)"),
                               &at);
    // Each of the 4 stars has 11 records, 10 sparks and the star itself, and each record is a
    // triangle: 3 * 44 = 132.
    EXPECT_EQ(firework->Advance(17), 3 * 44);
    for (size_t group = 0; group < 4; ++group) {
        // The star is the last record of its group, at index 10, and the ten sparks before it
        // point to it as their leader.
        const znParticle& star = firework->m_Particles[group * 11 + 10];
        EXPECT_EQ(star.state, 1);
        EXPECT_GE(star.direction.y, 0);  // launched into the upper half
        for (size_t i = 0; i < 10; ++i) {
            EXPECT_EQ(firework->m_Particles[group * 11 + i].leader, &star);
            EXPECT_EQ(firework->m_Particles[group * 11 + i].state, -1);
        }
    }
    firework->Stop();  // fireworks ignore stopping
    bool burst = false;
    int frames = 0;
    // The limit of 1000 frames turns an effect that never ends into a failed check below, not a
    // test that hangs.
    while (firework->Advance(17) > 0 && frames < 1000) {
        ++frames;
        for (znParticle* r : Live(firework.Get())) {
            burst = burst || r->state == 2;
            // A spark that has a long way to go is opaque, never wrapped round to faint.
            if (r->state == -1 && r->timer > 200) {
                EXPECT_EQ(Alpha(r->colour), 255u);
            }
        }
    }
    EXPECT_TRUE(burst);
    EXPECT_LT(frames, 1000);
    EXPECT_TRUE(firework->m_Finished);
}

TEST(LaserTest, AStandingBeamFadesInStaysAndFadesOutWhenStopped)
{
    auto laser = MakeEffect(MakeDesc(R"(<particle type="laser" speed="0" size="1"
                                                  fade_time_msec="100"/>)"));
    laser->SetTarget(D3DXVECTOR3(0, 0, 10));
    // Three quads: the beam in record 0, the glow at the target in record 1 and the glow at the
    // start in record 2.
    EXPECT_EQ(laser->Advance(17), 18);
    const znParticle* r = laser->m_Particles.data();
    EXPECT_EQ(Alpha(r[0].colour), 0u);
    laser->Advance(50);
    // Half of the 100 ms have passed. The next 60 ms overshoot the fade, and alpha must stop at
    // 255.
    EXPECT_EQ(Alpha(r[0].colour), 127u);
    laser->Advance(60);
    EXPECT_EQ(Alpha(r[0].colour), 255u);
    for (int frame = 0; frame < 100; ++frame) EXPECT_EQ(laser->Advance(17), 18);
    // work[0] is how far the beam has reached; a standing beam covers the whole 10 units.
    EXPECT_FLOAT_EQ(r[0].work[0], 10);
    EXPECT_EQ(r[1].position, D3DXVECTOR3(0, 0, 10));
    laser->Stop();
    laser->Advance(50);
    EXPECT_NEAR(r[2].size, 1 + 0.5f * 5, 1e-5);  // half faded: the glow at 3.5 times
    laser->Advance(49);
    EXPECT_NEAR(r[2].size, 1 + 0.99f * 5, 1e-5);
    // 50, 49 and 2 ms add up to 101, just past the fade of 100, so the next frame has nothing to
    // draw.
    laser->Advance(2);
    EXPECT_EQ(laser->Advance(17), 0);
}

TEST(LaserTest, AShotReachesANearTargetAtOnceAndFades)
{
    auto laser = MakeEffect(MakeDesc(R"(<particle type="laser" speed="1000"
                                                  fade_time_msec="400"/>)"));
    laser->SetTarget(D3DXVECTOR3(3, 4, 0));
    laser->Advance(17);
    const znParticle* r = laser->m_Particles.data();
    EXPECT_EQ(r[0].state, 2);
    // The target (3, 4, 0) is 5 units away, so the reach is held at 5 and the impact does not
    // shoot past it.
    laser->Advance(17);  // 17 units of reach against 5 of length
    EXPECT_EQ(r[0].state, 3);
    EXPECT_FLOAT_EQ(r[0].work[0], 5);
    EXPECT_NEAR(r[1].position.x, 3, 1e-5);  // the impact glows on the target
    EXPECT_NEAR(r[1].position.y, 4, 1e-5);
    const auto v = FillAll(laser.Get());
    ASSERT_EQ(v.size(), 18u);
    // The three quads each take their own third of the texture's width, starting at 0, 0.3333 and
    // 0.6666.
    EXPECT_FLOAT_EQ(v[0].u, 0);
    EXPECT_FLOAT_EQ(v[6].u, 0.3333f);
    EXPECT_FLOAT_EQ(v[12].u, 0.6666f);
    // At most 8 frames, about 136 ms: a shot that has hit is gone long before the 400 ms of the
    // file's fade time.
    EXPECT_LE(FramesToEnd(laser.Get()), 100 / 17 + 3);
}

// A file may give a laser any count: its beam still has the records it is drawn from.
TEST(LaserTest, ALaserOfOneParticleStillDrawsItsBeam)
{
    auto laser = MakeEffect(MakeDesc(R"(<particle type="laser" speed="0" num="1"
                                                  fade_time_msec="100"/>)"));
    ASSERT_TRUE(laser);
    laser->SetTarget(D3DXVECTOR3(0, 0, 10));
    for (int frame = 0; frame < 10; ++frame) EXPECT_EQ(laser->Advance(17), 18);
    // Record 1 would not exist if the count of 1 were taken literally.
    EXPECT_EQ(laser->m_Particles[1].position, D3DXVECTOR3(0, 0, 10));
    EXPECT_EQ(FillAll(laser.Get()).size(), 18u);
}

TEST(LaserTest, AStoppedShotKeepsFollowingItsOwner)
{
    // Static, so the lambda can use it without a capture; a lambda with captures would not convert
    // to the plain function pointer the effect takes.
    static D3DXVECTOR3 where(1, 1, 1);
    auto follow = [](float* position, float*, void*) {
        position[0] = where.x;
        position[1] = where.y;
        position[2] = where.z;
    };
    auto laser =
        MakeEffect(MakeDesc(R"(<particle type="laser" speed="10"/>)"), nullptr, follow, nullptr);
    laser->Advance(17);
    laser->Stop();
    where = D3DXVECTOR3(2, 2, 2);
    // The owner has moved since the stop, and the beam's start must be at the new place even in
    // the stopped state, 4.
    laser->Advance(17);
    EXPECT_EQ(laser->m_Particles[0].position, where);
    EXPECT_EQ(laser->m_Particles[0].state, 4);
}

TEST(LightningTest, TheBoltRunsFromItsStartToItsTarget)
{
    zn::srand(2);
    const D3DXVECTOR3 at(0, 0, 0);
    auto bolt =
        MakeEffect(MakeDesc(R"(<particle type="lightning" num="6" fade_time_msec="400"/>)"), &at);
    bolt->SetTarget(D3DXVECTOR3(0, 30, 0));
    // Six nodes make five segments, and a glow at each end adds two more quads: 7 quads or 14
    // triangles, 42 vertices.
    EXPECT_EQ(bolt->Advance(17), 3 * 14);
    const std::vector<znParticle>& n = bolt->m_Particles;
    // The first and last nodes lie exactly on the start and the target; only the nodes between
    // them may stray, and those must still climb in order.
    EXPECT_EQ(n[0].position, at);
    EXPECT_EQ(n[5].position, D3DXVECTOR3(0, 30, 0));
    for (int i = 1; i < 5; ++i) {
        EXPECT_GT(n[size_t(i)].position.y, n[size_t(i) - 1].position.y);
        EXPECT_LE(std::fabs(n[size_t(i)].work[1]), 6.0f);
    }
    const auto v = FillAll(bolt.Get());
    EXPECT_EQ(v.size(), 42u);
    EXPECT_TRUE(AllFinite(v));
    bolt->Stop();  // lightning ignores stopping
    const int frames = FramesToEnd(bolt.Get());
    // 400 ms are 23 whole frames of 17 ms, so the bolt may last 22 to 26, whether stopped or not.
    EXPECT_GE(frames, 400 / 17 - 1);
    EXPECT_LE(frames, 400 / 17 + 3);
}

TEST(LightningTest, TwoNodesMakeOneSegmentAndOneNodeOnlyItsGlows)
{
    const D3DXVECTOR3 at(1, 0, 0);
    auto two = MakeEffect(MakeDesc(R"(<particle type="lightning" num="2"/>)"), &at);
    two->SetTarget(D3DXVECTOR3(1, 10, 0));
    // One segment and two glows make three quads, 18 vertices. With a single node the segment
    // drops out and 12 are left.
    EXPECT_EQ(two->Advance(17), 18);
    EXPECT_EQ(FillAll(two.Get()).size(), 18u);

    auto one = MakeEffect(MakeDesc(R"(<particle type="lightning" num="1"/>)"), &at);
    one->SetTarget(D3DXVECTOR3(1, 10, 0));
    EXPECT_EQ(one->Advance(17), 12);
    EXPECT_EQ(one->m_Particles[0].position, at);  // the start stays at the start
    const auto v = FillAll(one.Get());
    ASSERT_EQ(v.size(), 12u);
    EXPECT_TRUE(AllFinite(v));
    // The target is at y = 10, so staying within 2.2 of 0 shows that both glows sit at the start
    // and none at the target.
    for (const znParticleVertex& vertex : v) EXPECT_NEAR(vertex.y, 0, 2.2f);

    // A bolt of size 0 has nothing to show, so it reports no vertices from its very first frame.
    auto none = MakeEffect(MakeDesc(R"(<particle type="lightning" size="0"/>)"), &at);
    EXPECT_EQ(none->Advance(17), 0);
}

}  // namespace
