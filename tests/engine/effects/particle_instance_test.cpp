// Running effects on the CPU: construction, following an owner, stopping, the fill contract, and
// the camera-facing types (smoke, tornado, trail) stepped frame by frame.
#include <gtest/gtest.h>

#include <cmath>

#include "tests/engine/effects/particle_test_support.h"

namespace {

using zn::test::Alpha;
using zn::test::FillAll;
using zn::test::Live;
using zn::test::MakeDesc;
using zn::test::MakeEffect;

// Stands in for the game object behind an attached effect: the tests move it between steps, and
// calls records how often an effect asked for its position. writesSecond switches the callback
// from three floats to six.
struct Owner {
    D3DXVECTOR3 position{0, 0, 0};
    D3DXVECTOR3 second{0, 0, 0};
    bool writesSecond = false;
    int calls = 0;
};

// The user pointer must be an Owner, since it is cast unchecked. The last three floats are left
// untouched unless writesSecond is set, so a caller that passes six keeps its old second point.
void FollowOwner(float* position, float* box, void* user)
{
    auto* owner = static_cast<Owner*>(user);
    ++owner->calls;
    position[0] = owner->position.x;
    position[1] = owner->position.y;
    position[2] = owner->position.z;
    if (owner->writesSecond) {
        position[3] = owner->second.x;
        position[4] = owner->second.y;
        position[5] = owner->second.z;
    }
    // The box is optional. When asked for, it is a cube of side 2 around the owner, minimum corner
    // first: an owner at (9, 9, 9) gives 8 to 10 on each axis.
    if (box) {
        const float b[6] = {owner->position.x - 1, owner->position.y - 1, owner->position.z - 1,
                            owner->position.x + 1, owner->position.y + 1, owner->position.z + 1};
        std::copy(b, b + 6, box);
    }
}

float Distance(const D3DXVECTOR3& a, const D3DXVECTOR3& b)
{
    const D3DXVECTOR3 d = a - b;
    return std::sqrt(d.x * d.x + d.y * d.y + d.z * d.z);
}

TEST(ParticleInstanceTest, ConstructionFollowsTheType)
{
    EXPECT_EQ(CreateParticleInstance(nullptr, nullptr, nullptr, nullptr), nullptr);
    auto broken = MakeDesc(R"(<particle type="smoke"/>)");
    // The description parses well; only its count is spoiled afterwards, so the refusal must come
    // from the creation itself.
    broken->m_Num = 0;
    EXPECT_EQ(CreateParticleInstance(broken.Get(), nullptr, nullptr, nullptr), nullptr);

    // num counts the stars alone and the sparks come on top, so the particle array is longer than
    // the description's number.
    auto firework = MakeEffect(MakeDesc(R"(<particle type="firework" num="2"/>)"));
    EXPECT_EQ(firework->m_Particles.size(), 22u);  // two stars and twenty sparks
    EXPECT_EQ(firework->m_Desc->RefCount(), 1);  // the effect keeps its description alive

    const D3DXVECTOR3 at(10, 20, 30);
    auto rain = MakeEffect(MakeDesc(R"(<particle type="rain" dimension="4 6 8"/>)"), &at);
    // The dimension is the full extent, centred on the point: 10 - 4 / 2 = 8, 20 - 6 / 2 = 17 and
    // 30 - 8 / 2 = 26 for the minimum.
    EXPECT_EQ(rain->m_Box.minimum, D3DXVECTOR3(8, 17, 26));
    EXPECT_EQ(rain->m_Box.maximum, D3DXVECTOR3(12, 23, 34));
    EXPECT_EQ(rain->m_Position, at);
    EXPECT_EQ(rain->LiveCount(), 0);  // nothing until the first update
}

TEST(ParticleInstanceTest, StoppingKeepsTheCallbackOnlyForLasers)
{
    // Declared before the effects so that it is destroyed after them: they hold its address as a
    // plain user pointer.
    Owner owner;
    auto smoke = MakeEffect(MakeDesc(R"(<particle type="smoke"/>)"), nullptr, FollowOwner, &owner);
    auto laser = MakeEffect(MakeDesc(R"(<particle type="laser"/>)"), nullptr, FollowOwner, &owner);
    smoke->Stop();
    laser->Stop();
    EXPECT_TRUE(smoke->IsStopping());
    EXPECT_EQ(smoke->m_Callback, nullptr);
    EXPECT_NE(laser->m_Callback, nullptr);
    // Unlike a stop, detaching clears the callback and the user pointer for a laser too, so
    // nothing can call into an owner that is gone. The effect goes on stopping.
    laser->Detach();
    EXPECT_EQ(laser->m_Callback, nullptr);
    EXPECT_EQ(laser->m_User, nullptr);
    EXPECT_TRUE(laser->IsStopping());
}

TEST(ParticleInstanceTest, OwnersAreAskedOnlyByTheTypesThatFollow)
{
    Owner owner;
    owner.position = D3DXVECTOR3(1, 2, 3);
    owner.second = D3DXVECTOR3(4, 5, 6);
    owner.writesSecond = true;
    auto laser = MakeEffect(MakeDesc(R"(<particle type="laser"/>)"), nullptr, FollowOwner, &owner);
    EXPECT_EQ(laser->UpdatePosition(true), owner.position);
    EXPECT_EQ(laser->m_Target, owner.second);  // six floats refresh the second point too
    owner.position = D3DXVECTOR3(9, 9, 9);
    // Without a refresh the last stored position comes back and the callback isn't run, although
    // the owner has already moved to (9, 9, 9).
    EXPECT_EQ(laser->UpdatePosition(false), D3DXVECTOR3(1, 2, 3));

    // The halo takes its box from the callback as well. The owner still stands at (9, 9, 9) from
    // the step above.
    auto halo = MakeEffect(MakeDesc(R"(<particle type="oreol"/>)"), nullptr, FollowOwner, &owner);
    halo->UpdatePosition(true);
    EXPECT_EQ(halo->m_Box.minimum, D3DXVECTOR3(8, 8, 8));
    EXPECT_EQ(halo->m_Box.maximum, D3DXVECTOR3(10, 10, 10));

    // Taken after the laser and the halo have asked, so that only the effects in the loop could
    // raise the count.
    const int before = owner.calls;
    for (const char* type : {"firework", "flash", "lightning", "rain", "snowfall"}) {
        auto fixed = MakeEffect(MakeDesc(std::string("<particle type=\"") + type + "\"/>"), nullptr,
                                FollowOwner, &owner);
        fixed->Advance(17);
        fixed->Advance(17);
    }
    EXPECT_EQ(owner.calls, before);
}

TEST(ParticleInstanceTest, FillWritesAllOrNothing)
{
    auto smoke = MakeEffect(MakeDesc(R"(<particle type="smoke" num="4"/>)"));
    // Advance returns the vertices the effect now needs, not its particles: 4 puffs of 3 vertices
    // each.
    EXPECT_EQ(smoke->Advance(17), 12);
    std::vector<znParticleVertex> buffer(20);
    const znParticleVertex marker{7, 7, 7, 0x12345678, 7, 7};
    std::fill(buffer.begin(), buffer.end(), marker);
    // Starts five vertices in, as if another effect had filled the front. The limit given to Fill
    // counts from the start of the buffer, so 5 + 12 = 17 is the smallest that works.
    znParticleVertex* write = buffer.data() + 5;
    int count = 5;
    EXPECT_FALSE(smoke->Fill(&write, &count, 16, zn::test::FrontView()));  // room for 11
    // A refused fill must leave the count, the pointer and the buffer as they were, so the caller
    // can go on from the same place.
    EXPECT_EQ(count, 5);
    EXPECT_EQ(write, buffer.data() + 5);
    EXPECT_EQ(buffer[5].colour, marker.colour);
    EXPECT_TRUE(smoke->Fill(&write, &count, 17, zn::test::FrontView()));  // exactly enough
    EXPECT_EQ(count, 17);
    EXPECT_EQ(write, buffer.data() + 17);
    // The marker just past the last vertex shows that the fill did not run over its share.
    EXPECT_EQ(buffer[17].colour, marker.colour);
}

TEST(ParticleInstanceTest, BillboardsFaceTheCameraAroundTheirParticle)
{
    auto smoke = MakeEffect(MakeDesc(R"(<particle type="smoke" num="1" size="3"/>)"));
    smoke->Advance(17);
    const znParticle& p = *Live(smoke.Get())[0];
    // A camera looking down -x: right is +z, up +y.
    D3DXMATRIX inverseView(0, 0, 1, 0, 0, 1, 0, 0, -1, 0, 0, 0, 0, 0, 0, 1);
    const auto v = FillAll(smoke.Get(), inverseView);
    ASSERT_EQ(v.size(), 3u);
    // The particle is the centroid of its triangle, not the middle of its height: with size 3 the
    // apex lies 2 above it and the base 1 below.
    const float cx = (v[0].x + v[1].x + v[2].x) / 3, cy = (v[0].y + v[1].y + v[2].y) / 3,
                cz = (v[0].z + v[1].z + v[2].z) / 3;
    EXPECT_NEAR(cx, p.position.x, 1e-4);
    EXPECT_NEAR(cy, p.position.y, 1e-4);
    EXPECT_NEAR(cz, p.position.z, 1e-4);
    // The camera looks along x, so a triangle facing it has no depth on that axis.
    for (const znParticleVertex& vertex : v) EXPECT_NEAR(vertex.x, p.position.x, 1e-4);
    EXPECT_NEAR(v[0].y - v[2].y, 3, 1e-4);  // the apex on the up axis
    EXPECT_NEAR(v[2].z - v[1].z, 3, 1e-4);  // the base along the right axis
    EXPECT_EQ(v[0].u, 0);
    EXPECT_EQ(v[0].v, 1);
    EXPECT_EQ(v[1].u, 1);
    EXPECT_EQ(v[1].v, 0);
}

TEST(SmokeTest, PuffsRiseFadeAndRespawnAtTheSource)
{
    // Seeded before the effect exists, so that each run draws the same puffs.
    zn::srand(3);
    const D3DXVECTOR3 at(5, 0, 0);
    auto smoke = MakeEffect(MakeDesc(R"(<particle type="smoke" num="50" speed="10" height="20"
                                                  width="2" angle="0" fade_time_msec="200"/>)"),
                            &at);
    EXPECT_EQ(smoke->Advance(17), 150);
    for (znParticle* p : Live(smoke.Get())) {
        EXPECT_EQ(p->state, 1);
        // Width 2 allows 1 either way on x and on z, so the farthest corner is the square root of
        // 2 from the source at x = 5.
        EXPECT_LE(std::hypot(p->position.x - 5, p->position.z), std::sqrt(2.0f) + 1e-4);
        EXPECT_GE(p->position.y, 0);
        EXPECT_LE(p->position.y, 20);
        EXPECT_LE(Alpha(p->colour), 255u);
    }
    // Kept across the next step, which relies on Advance updating particles in place rather than
    // moving them in memory.
    znParticle* first = Live(smoke.Get())[0];
    const float y = first->position.y;
    smoke->Advance(100);
    EXPECT_NEAR(first->position.y, y + 1, 1e-4);  // 10 units a second for 0.1 s
    int states[5] = {};
    for (int frame = 0; frame < 200; ++frame) {
        EXPECT_EQ(smoke->Advance(17), 150);  // a running smoke keeps every puff
        // The height bound below is 20 + 10 * 451 / 1000 = 24.51: two fades of 200 ms at 10 units
        // a second, plus a frame of 17 ms for each of three late state changes.
        for (znParticle* p : Live(smoke.Get())) {
            ++states[p->state];
            // Up to the height, then on through the fade in and out.
            EXPECT_LE(p->position.y, 20 + 10 * (400 + 3 * 17) / 1000.0f);
        }
    }
    EXPECT_GT(states[1], 0);
    EXPECT_GT(states[2], 0);
    EXPECT_GT(states[3], 0);
}

TEST(SmokeTest, AStoppingSmokePlaysOutAndEnds)
{
    auto smoke = MakeEffect(MakeDesc(R"(<particle type="smoke" num="20" speed="50" height="5"/>)"));
    smoke->Advance(17);
    smoke->Advance(17);
    smoke->Stop();
    // The cap turns a smoke that never ends into a failure instead of a hang, and the lower bound
    // shows that stopping lets puffs play out rather than dropping them at once.
    int frames = 0;
    while (smoke->Advance(17) > 0 && frames < 1000) ++frames;
    EXPECT_LT(frames, 1000);
    EXPECT_GT(frames, 5);
    EXPECT_EQ(smoke->LiveCount(), 0);
    EXPECT_EQ(smoke->Advance(17), 0);  // nothing spawns again
}

TEST(SmokeTest, AStepLongerThanTheFadeRestartsOrEnds)
{
    auto running = MakeEffect(MakeDesc(R"(<particle type="smoke" num="8" speed="0"/>)"));
    running->Advance(17);
    for (int i = 0; i < 100; ++i) running->Advance(17);
    // No fade time is given, so 501 has to exceed the default one. All 8 puffs must still be
    // there, 24 vertices, and back in state 1 within this single step.
    EXPECT_EQ(running->Advance(501), 24);
    for (znParticle* p : Live(running.Get())) EXPECT_EQ(p->state, 1);

    auto stopping = MakeEffect(MakeDesc(R"(<particle type="smoke" num="8"/>)"));
    stopping->Advance(17);
    stopping->Stop();
    // The same long step ends a stopping smoke outright, with no frame left over for a respawn.
    EXPECT_EQ(stopping->Advance(501), 0);
}

TEST(SmokeTest, NoFadeTimeStillGivesWholeAlphas)
{
    // An empty fade reads as 0: fade-in ends at once fully opaque, fade-out at once clear.
    auto smoke = MakeEffect(MakeDesc(R"(<particle type="smoke" num="30" speed="400"
                                                  height="10" fade_time_msec=""/>)"));
    smoke->Advance(17);
    // At 400 units a second a puff climbs 6.8 a frame and passes the height of 10 within two, so
    // fifty frames take it through its states many times.
    for (int frame = 0; frame < 50; ++frame) {
        smoke->Advance(17);
        for (znParticle* p : Live(smoke.Get())) {
            if (p->state == 2) {
                EXPECT_EQ(p->colour, 0xFFFFFFFFu);
            }
            if (p->state == 4) {
                EXPECT_EQ(p->colour, 0x00FFFFFFu);
            }
        }
    }
}

TEST(TornadoTest, ParticlesKeepTheirBaseRadiusAndStayWithinTheColumn)
{
    zn::srand(11);
    auto tornado = MakeEffect(MakeDesc(R"(<particle type="tornado" num="60" height="50"
                                                    radius_small="2" radius_big="6" speed="20"
                                                    speed_angular="3"/>)"));
    tornado->Advance(17);
    // Five spine levels over a height of 50 lie 10 apart, which is the level spacing used in the
    // bound below.
    ASSERT_EQ(tornado->m_Spine.size(), 5u);
    for (int frame = 0; frame < 300; ++frame) {
        // A full copy, because Advance changes the particles in place and the old state and base
        // radius are needed for the comparison.
        std::vector<znParticle> before = tornado->m_Particles;
        tornado->Advance(17);
        for (size_t i = 0; i < tornado->m_Particles.size(); ++i) {
            const znParticle& p = tornado->m_Particles[i];
            // Only a respawn draws a new base radius.
            if (before[i].state != 4) {
                EXPECT_EQ(p.work[1], before[i].work[1]);
            }
            // work[1] is the base radius, drawn from 0 up to but not including radius_small.
            EXPECT_GE(p.work[1], 0);
            EXPECT_LT(p.work[1], 2);
            // Off the axis by at most the slope's radius plus the bend of its level.
            const float slope = (6.0f - 2.0f) / 50.0f, level = 10;
            // work[0] is the height on the column. Levels end at 4, so a particle at 47 is
            // measured from 40, not 50, and may bend by 7 * 0.08 = 0.56.
            const float nearest = std::min(std::round(p.work[0] / level), 4.0f);
            const float bend = std::fabs(p.work[0] - nearest * level) * slope;
            const float off = std::hypot(p.position.x, p.position.z);
            EXPECT_LE(off, p.work[0] * slope + p.work[1] + bend + 1e-3) << frame;
        }
    }
}

TEST(TornadoTest, AColumnWithoutHeightStaysFinite)
{
    // A slope per unit of height has nothing to divide by here, and one infinite or undefined
    // position would spread to the vertices.
    for (const char* height : {"0", "", "-5"}) {
        auto tornado = MakeEffect(MakeDesc(std::string("<particle type=\"tornado\" num=\"20\" "
                                                       "height=\"") +
                                           height + "\"/>"));
        for (int frame = 0; frame < 40; ++frame) {
            tornado->Advance(17);
            for (const znParticle& p : tornado->m_Particles) {
                EXPECT_TRUE(std::isfinite(p.position.x)) << height;
                EXPECT_TRUE(std::isfinite(p.position.y)) << height;
            }
        }
    }
}

TEST(TrailTest, SparksStayWhereTheyWereMadeAsTheOwnerMoves)
{
    Owner owner;
    auto trail = MakeEffect(MakeDesc(R"(<particle type="trail" num="30" radius="1"
                                                  fade_time_msec="300"/>)"),
                            nullptr, FollowOwner, &owner);
    trail->Advance(17);
    for (int frame = 0; frame < 60; ++frame) {
        std::vector<D3DXVECTOR3> before;
        std::vector<float> timers;
        for (const znParticle& p : trail->m_Particles) {
            before.push_back(p.position);
            timers.push_back(p.timer);
        }
        // Moved after the copies are taken: a spark dragged along with its owner would be off by
        // half a unit and fail the exact comparison.
        owner.position.x += 0.5f;
        trail->Advance(17);
        for (size_t i = 0; i < before.size(); ++i) {
            const znParticle& p = trail->m_Particles[i];
            // A spark lives on while its timer is not below zero after the step: 17 leaves 0 and
            // it stays, 16 leaves -1 and it is made anew around the owner's new position.
            if (timers[i] - 17 >= 0) {
                EXPECT_EQ(p.position, before[i]);  // still the spark it was
            } else {
                EXPECT_LE(Distance(p.position, owner.position), 1.0f + 1e-4);  // made anew
            }
            EXPECT_LE(Alpha(p.colour), 255u);
        }
    }
    trail->Stop();
    int frames = 0;
    while (trail->Advance(17) > 0) ++frames;
    // A fresh spark of 300 ms survives 17 steps, with 11 ms left, and is gone on the 18th.
    EXPECT_LE(frames, 300 / 17 + 1);
    EXPECT_EQ(trail->Advance(17), 0);  // a stopped trail that played out stays gone
}

TEST(TrailTest, ColoursRunFromTheFirstToTheSecond)
{
    auto trail = MakeEffect(MakeDesc(R"(<particle type="trail" num="1" size="4"
                                                  colour1="0x00000000" colour2="0x00FF8000"
                                                  fade_time_msec="1000"/>)"));
    trail->Advance(17);
    znParticle& p = trail->m_Particles[0];
    // The step takes 17 off again, leaving 750 of 1000 ms. Alpha is then 0.75 * 255, cut to 191,
    // red 63.75 rounds to 64, green is 128 / 4 = 32, and the size is 4 * 0.75 = 3.
    p.timer = 750 + 17;
    trail->Advance(17);
    // A quarter of the way: a quarter of each channel, three quarters opaque and of the size.
    EXPECT_EQ(p.colour, (D3DCOLOR(191) << 24) | (64u << 16) | (32u << 8));
    EXPECT_FLOAT_EQ(p.size, 3);
}

}  // namespace
