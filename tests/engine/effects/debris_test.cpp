// Physics debris on real scenes: fragments that fly apart and shrink away, blasts that push what
// they touch, and the contact report in front of the scene's own.
#include <gtest/gtest.h>

#include <cmath>
#include <vector>

#include "engine/core/random.h"
#include "engine/effects/debris.h"

namespace {

// Physics takes seconds and the debris manager milliseconds, so one step of 0.017 goes with one
// Update(17). Changing one without the other makes blasts grow out of time with the bodies they
// touch.
constexpr float kStep = 0.017f;

// The report a scene was made with: it writes down every pair handed on to it.
class LoggingReport : public NxUserContactReport {
public:
    // Appends and never clears, so a test that wants the pairs of a single step has to empty the
    // vector before stepping.
    void onContactNotify(NxContactPair& pair, NxU32 events) override
    {
        pairs.push_back({pair.actors[0], pair.actors[1], events});
    }
    struct Pair {
        NxActor* a;
        NxActor* b;
        NxU32 events;
    };
    std::vector<Pair> pairs;
};

// One push as the blast hands it out. It is kept rather than applied on the spot, so that the test
// can add the force after the step has finished.
struct Hit {
    NxActor* other;
    NxVec3 point, force;
};

// The user pointer has to be a std::vector<Hit>. Tests that pass nullptr for it never step the
// scene while such a blast is alive, so this is not reached there.
void RecordHit(NxActor* other, const NxVec3& point, const NxVec3& force, void* user)
{
    static_cast<std::vector<Hit>*>(user)->push_back({other, point, force});
}

class Debris : public testing::Test {
protected:
    void SetUp() override
    {
        m_Sdk = NxCreatePhysicsSDK(NX_PHYSICS_SDK_VERSION);
        ASSERT_NE(m_Sdk, nullptr);
        // Every group starts out colliding and reporting nothing, so flags seen later come from
        // the manager or the test. This has to run before Init, or it would turn the fragments'
        // collisions back on.
        for (NxU16 a = 0; a < 32; ++a)
            for (NxU16 b = 0; b < 32; ++b) {
                m_Sdk->setGroupCollisionFlag(a, b, true);
                m_Sdk->setActorGroupPairFlags(a, b, 0);
            }
        NxSceneDesc desc;
        // Without gravity a body moves only when something pushes it, which lets the blast test
        // ask for a velocity of exactly zero.
        desc.gravity = NxVec3(0, 0, 0);
        // The scene gets its own report first, so that the manager has one to remember, to hand
        // pairs on to and to put back at the end.
        desc.userContactReport = &m_GameReport;
        m_Scene = m_Sdk->createScene(desc);
        ASSERT_NE(m_Scene, nullptr);
        static const int contacts[] = {2, 12};
        static const int others[] = {2, 12, 3, 6, 1, 5, 9, 8};
        // Init is given only the SDK, yet it has to find the scene and take over its report, so
        // the scene must exist by now. Blast spheres get actor group 4 and fragments group 13.
        // Each list is followed by its length, 2 and 8, which must change with the array.
        m_Debris.Init(m_Sdk, 4, contacts, 2, 13, others, 8);
        // A fixed seed makes the random lifetimes and directions the same on each run.
        zn::srand(7);
    }
    void TearDown() override
    {
        // The debris goes first: its actors live in the scene and its report is installed there,
        // so neither may outlast the scene. A test may have called ReleaseAll already, and a
        // second call has to do no harm.
        m_Debris.ReleaseAll();
        m_Sdk->releaseScene(*m_Scene);
        m_Sdk->release();
    }

    // Makes a moving sphere. The group is set twice because collision flags go by the shape's
    // group and contact reports by the actor's group; leaving one out would switch off only half
    // of the behaviour.
    NxActor* Body(const NxVec3& at, int group, float radius = 1)
    {
        NxBodyDesc body;
        NxSphereShapeDesc sphere;
        sphere.radius = radius;
        sphere.group = NxCollisionGroup(group);
        NxActorDesc desc;
        desc.shapes.pushBack(&sphere);
        desc.body = &body;
        desc.density = 1;
        desc.group = NxActorGroup(group);
        desc.globalPose.t = at;
        return m_Scene->createActor(desc);
    }

    // fetchResults is told to wait, so when this returns the step is over and its contact reports
    // have been delivered.
    void Step()
    {
        m_Scene->simulate(kStep);
        m_Scene->flushStream();
        m_Scene->fetchResults(NX_RIGID_BODY_FINISHED, true);
    }

    // For actors whose first shape is a sphere, as with fragments, blasts and Body; isSphere gives
    // null for other shapes.
    static float Radius(NxActor* actor) { return actor->getShapes()[0]->isSphere()->getRadius(); }

    NxPhysicsSDK* m_Sdk = nullptr;
    NxScene* m_Scene = nullptr;
    LoggingReport m_GameReport;
    znDebrisManager m_Debris;
};

}  // namespace

TEST_F(Debris, FragmentsFlySidewaysShrinkAndGo)
{
    EXPECT_EQ(m_Scene->getUserContactReport(), &m_Debris.report);
    EXPECT_EQ(m_Debris.report.previous, &m_GameReport);
    EXPECT_FALSE(m_Sdk->getGroupCollisionFlag(13, 13));
    // Group 2 is in the list of others passed to Init, so fragments pass through it. Group 7 is in
    // neither list and keeps colliding.
    EXPECT_FALSE(m_Sdk->getGroupCollisionFlag(2, 13));
    EXPECT_TRUE(m_Sdk->getGroupCollisionFlag(7, 13));  // they still fall on the board

    const znBox box{D3DXVECTOR3(-2, 0, -2), D3DXVECTOR3(2, 2, 2)};
    // Six fragments of size 1 with a life of up to 1000 ms, a speed of at most 10 on each axis,
    // and 42 as the caller's own value.
    m_Debris.SpawnFragments(box, 6, 1, 1000, nullptr, 10, 42);
    ASSERT_EQ(m_Debris.fragments.size(), 6u);
    for (const znDebrisFragment& f : m_Debris.fragments) {
        // Each life is drawn between half and the whole of the time asked for, while lifeTotal
        // keeps the full 1000 as the base for fading.
        EXPECT_GE(f.lifeLeft, 500);
        EXPECT_LE(f.lifeLeft, 1000);
        EXPECT_EQ(f.lifeTotal, 1000);
        // The fade is worked out in Update, so a new fragment still has 0 here.
        EXPECT_EQ(f.fade, 0);
        EXPECT_EQ(f.user, 42);
        EXPECT_EQ(f.actor->getGroup(), 13);
        const NxVec3 v = f.actor->getLinearVelocity();
        EXPECT_EQ(v.y, 0);  // never up or down
        EXPECT_LE(std::fabs(v.x), 10);
        EXPECT_LE(std::fabs(v.z), 10);
        // The velocity vector doubles as the spin.
        EXPECT_EQ(f.actor->getAngularVelocity(), v);
    }
    // The lives are copied before Update counts them down, in list order, so that index i below
    // meets the same fragment.
    std::vector<int32_t> left;
    for (const znDebrisFragment& f : m_Debris.fragments) left.push_back(f.lifeLeft);
    m_Debris.Update(250);
    size_t i = 0;
    for (const znDebrisFragment& f : m_Debris.fragments) {
        // With 800 ms left, for example, 250 ms later the fade is 550 / 1000 = 0.55. The size is
        // 1, so the sphere's radius is 0.55 as well.
        EXPECT_NEAR(f.fade, float(left[i] - 250) / 1000, 1e-6);
        EXPECT_NEAR(Radius(f.actor), f.fade, 1e-5);
        ++i;
    }
    // With the first update this makes 1250 ms, longer than the longest life of 1000, so each
    // fragment must be gone along with its actor.
    for (int t = 0; t < 4; ++t) m_Debris.Update(250);
    EXPECT_TRUE(m_Debris.fragments.empty());
    EXPECT_EQ(m_Scene->getNbActors(), 0u);
}

TEST_F(Debris, AFragmentAtTheMiddleOfItsBoxFliesOffAnyWaySideways)
{
    // The box has no extent, so a fragment's place is also the centre and gives no outward
    // direction to fly in.
    const znBox point{D3DXVECTOR3(1, 5, 1), D3DXVECTOR3(1, 5, 1)};
    m_Debris.SpawnFragments(point, 20, 0.5f, 1000, nullptr, 0, 0);  // speed 0 counts as 10
    float spread = 0;
    for (const znDebrisFragment& f : m_Debris.fragments) {
        const NxVec3 v = f.actor->getLinearVelocity();
        EXPECT_EQ(v.y, 0);
        EXPECT_LE(std::fabs(v.x), 10);
        EXPECT_LE(std::fabs(v.z), 10);
        spread += std::fabs(v.x) + std::fabs(v.z);
    }
    // More than 20 over 20 fragments is more than 1 each on average, so they cannot have been left
    // standing.
    EXPECT_GT(spread, 20);
    // A count of 0 adds nothing and leaves the fragments already flying alone.
    m_Debris.SpawnFragments(point, 0, 1, 1000, nullptr, 10, 0);
    EXPECT_EQ(m_Debris.fragments.size(), 20u);
}

TEST_F(Debris, AnActorShattersIntoFragmentsByTheVolumeOfItsShapes)
{
    NxBodyDesc body;
    NxBoxShapeDesc small, large;
    // Box dimensions are half lengths: 0.5 each way gives 1 x 1 x 1, and 1.5 along z gives 1 x 1 x
    // 3.
    small.dimensions = NxVec3(0.5f, 0.5f, 0.5f);  // volume 1
    large.dimensions = NxVec3(0.5f, 0.5f, 1.5f);  // volume 3
    // Ten units apart along x, so x > 5 tells which shape a fragment came from.
    large.localPose.t = NxVec3(10, 0, 0);
    NxActorDesc desc;
    desc.shapes.pushBack(&small);
    desc.shapes.pushBack(&large);
    desc.body = &body;
    desc.density = 1;
    NxActor* actor = m_Scene->createActor(desc);
    ASSERT_NE(actor, nullptr);

    // Two fragments for two shapes is refused outright; the count has to exceed the number of
    // shapes.
    m_Debris.SpawnFromActor(actor, 2, 1, 1000, nullptr, 10, 0);  // not more than the shapes
    EXPECT_TRUE(m_Debris.fragments.empty());
    // The volumes 1 and 3 share three fragments: 3 * 1/4 = 0.75 and 3 * 3/4 = 2.25, which have to
    // be rounded without losing or adding one.
    m_Debris.SpawnFromActor(actor, 3, 1, 1000, nullptr, 10, 0);  // 0.75 gives 1, 2.25 gives 2
    ASSERT_EQ(m_Debris.fragments.size(), 3u);
    int inLarge = 0;
    for (const znDebrisFragment& f : m_Debris.fragments)
        inLarge += f.actor->getGlobalPosition().x > 5;
    EXPECT_EQ(inLarge, 2);
    EXPECT_EQ(m_Debris.fragments.front().actor->getGlobalPosition().x > 5, true);  // last first
}

TEST_F(Debris, ShapesWithoutAVolumeToShareShareEvenly)
{
    // Boxes whose volume is beyond what a float holds: no sharing by volume is possible, as with
    // shapes of no volume at all (which the physics' collision margins never let a box be).
    NxBoxShapeDesc a, b;
    // Each side is 2e13 long, so the volume is 8e39, past the float limit of about 3.4e38.
    a.dimensions = b.dimensions = NxVec3(1e13f, 1e13f, 1e13f);
    NxActorDesc desc;
    desc.shapes.pushBack(&a);
    desc.shapes.pushBack(&b);
    NxActor* actor = m_Scene->createActor(desc);
    ASSERT_NE(actor, nullptr);
    NxBounds3 bounds;
    actor->getShapes()[0]->getWorldBounds(bounds);
    const NxVec3 size = bounds.max - bounds.min;
    // Proves the setup really overflows; otherwise the count below would only test ordinary
    // sharing by volume.
    EXPECT_FALSE(std::isfinite(size.x * size.y * size.z));
    m_Debris.SpawnFromActor(actor, 6, 1, 1000, nullptr, 10, 0);
    EXPECT_EQ(m_Debris.fragments.size(), 6u);
}

TEST_F(Debris, ABlastPushesWhatItTouchesOutwardAndEnds)
{
    // With a radius of 1 the bricks' near sides lie 3 to 4 units from the centre, well inside the
    // blast's final 10. The one at 40 is out of reach.
    const NxVec3 at[] = {NxVec3(4, 0, 0), NxVec3(-4, 0, 1), NxVec3(0, 0, -5)};
    std::vector<NxActor*> bricks;
    for (const NxVec3& p : at) bricks.push_back(Body(p, 2));
    NxActor* far = Body(NxVec3(40, 0, 0), 2);
    std::vector<Hit> hits;
    // The sphere grows to a radius of 10 at 30 units a second with a starting strength of 5, and
    // reports each touch to RecordHit.
    m_Debris.SpawnBlast(D3DXVECTOR3(0, 0, 0), 10, 5, 30, RecordHit, &hits);
    ASSERT_EQ(m_Debris.blasts.size(), 1u);
    NxActor* sphere = m_Debris.blasts.front().actor;
    EXPECT_EQ(sphere->getGroup(), 4);
    EXPECT_EQ(sphere->getShapes()[0]->getGroup(), 0);
    EXPECT_TRUE(sphere->readBodyFlag(NX_BF_DISABLE_GRAVITY));
    // The sphere overlaps bodies without the solver pushing them apart, so the bricks move only by
    // the forces the callback hands out.
    EXPECT_TRUE(sphere->readActorFlag(NX_AF_DISABLE_RESPONSE));
    EXPECT_EQ(m_Sdk->getActorGroupPairFlags(2, 4), NxU32(NX_NOTIFY_ON_START_TOUCH));

    for (int i = 0; i < 30; ++i) {
        Step();
        // The game queues each push and applies it after the step, as the command queue does.
        for (const Hit& h : hits) h.other->addForceAtPos(h.force, h.point, NX_SMOOTH_IMPULSE);
        // Emptied after use, or each push would be applied again on the following frames.
        hits.clear();
        m_Debris.Update(17);
        // Six updates of 17 ms have run, 102 ms in all: the radius is 30 * 0.102 = 3.06 and the
        // strength (10 - 3.06) / 10 * 5 = 3.47.
        if (i == 5) {
            const znDebrisBlast& blast = m_Debris.blasts.front();
            EXPECT_NEAR(blast.radius, 30 * 0.102f, 1e-4);
            EXPECT_NEAR(blast.strength, (10 - blast.radius) / 10 * 5, 1e-5);
            EXPECT_NEAR(Radius(blast.actor), blast.radius, 1e-5);
        }
    }
    // About a third of a second and it is gone, with its sphere.
    EXPECT_TRUE(m_Debris.blasts.empty());
    // Three bricks and the far one are left; a fifth actor would be a leaked blast sphere.
    EXPECT_EQ(m_Scene->getNbActors(), 4u);
    for (size_t i = 0; i < bricks.size(); ++i) {
        const NxVec3 v = bricks[i]->getLinearVelocity();
        // The blast is at the origin, so a brick's starting place is also its outward direction,
        // and a positive product means it moves away.
        EXPECT_GT(v.dot(at[i]), 0.1f) << "brick " << i;
    }
    EXPECT_EQ(far->getLinearVelocity(), NxVec3(0, 0, 0));
    (void)sphere;
}

TEST_F(Debris, ATouchReachesTheBlastOnceAtItsMeanPointAndThenTheGamesReport)
{
    // The near side is at x = 1.5. The blast grows 0.51 per update, so it gets there at about the
    // third, well within the eight frames allowed.
    NxActor* brick = Body(NxVec3(2.5f, 0, 0), 2);
    std::vector<Hit> hits;
    m_Debris.SpawnBlast(D3DXVECTOR3(0, 0, 0), 10, 5, 30, RecordHit, &hits);
    NxActor* sphere = m_Debris.blasts.front().actor;
    int touches = 0;
    for (int i = 0; i < 8 && touches == 0; ++i) {
        m_Debris.Update(17);
        // Both records are emptied before each step, so what is counted below belongs to the step
        // of the first touch alone.
        m_GameReport.pairs.clear();
        hits.clear();
        Step();
        for (const auto& p : m_GameReport.pairs)
            if ((p.a == sphere && p.b == brick) || (p.a == brick && p.b == sphere)) ++touches;
        if (touches) {
            // However many contact points the pair has, the blast's callback runs once for it.
            ASSERT_EQ(hits.size(), 1u);
            EXPECT_EQ(hits[0].other, brick);
            // Pushed away from the centre along +x.
            EXPECT_GT(hits[0].force.x, 0);
        }
    }
    EXPECT_EQ(touches, 1);
}

TEST_F(Debris, WithoutRegisteredActorsTheReportOnlyHandsPairsOn)
{
    // No blast is made here, so the test itself switches on reports between bodies of group 2.
    m_Sdk->setActorGroupPairFlags(2, 2, NX_NOTIFY_ON_START_TOUCH);
    NxActor* a = Body(NxVec3(0, 0, 0), 2);
    // The centres are 1.5 apart and the radii add up to 2, so the two touch from the first step.
    NxActor* b = Body(NxVec3(1.5f, 0, 0), 2);
    std::vector<Hit> hits;
    m_Debris.report.SetCallback(
        [](NxActor*, NxActor*, const NxVec3&, void* user) { ++*static_cast<int*>(user); }, &hits);
    Step();
    ASSERT_EQ(m_GameReport.pairs.size(), 1u);
    EXPECT_TRUE((m_GameReport.pairs[0].a == a && m_GameReport.pairs[0].b == b) ||
                (m_GameReport.pairs[0].a == b && m_GameReport.pairs[0].b == a));
    m_Debris.report.SetCallback(znDebrisManager::BlastContactThunk, &m_Debris);
}

TEST_F(Debris, ABlastThePhysicsRefusesIsNoBlast)
{
    m_Debris.SpawnBlast(D3DXVECTOR3(0, 0, 0), 10, 0, 30, RecordHit, nullptr);  // no strength
    m_Debris.SpawnBlast(D3DXVECTOR3(0, 0, 0), 0, 5, 30, RecordHit, nullptr);  // no size
    // A refused blast must leave no entry behind, since later updates work on each entry's actor.
    EXPECT_TRUE(m_Debris.blasts.empty());
    m_Debris.SpawnFragments({D3DXVECTOR3(0, 0, 0), D3DXVECTOR3(1, 1, 1)}, 3, 0, 1000, nullptr, 10,
                            0);
    EXPECT_TRUE(m_Debris.fragments.empty());
    EXPECT_EQ(m_Scene->getNbActors(), 0u);
}

TEST_F(Debris, FragmentsAreHandedOutWithTheirPoseAndGoWhenRefused)
{
    m_Debris.SpawnFragments({D3DXVECTOR3(3, 4, 5), D3DXVECTOR3(3, 4, 5)}, 2, 1, 1000, nullptr, 10,
                            0);
    NxActor* first = m_Debris.fragments.front().actor;
    NxMat33 turn;
    turn.rotZ(0.5f);
    first->setGlobalPose(NxMat34(turn, NxVec3(3, 4, 5)));
    int calls = 0;
    m_Debris.ForEach(
        [](znDebrisFragment* f, void* user) {
            ++*static_cast<int*>(user);
            // Both fragments stand at x = 3, so this returns false each time. Being called twice
            // shows that dropping one during the walk does not skip the next.
            return f->actor->getGlobalPosition().x < 0;  // refuse both
        },
        &calls);
    EXPECT_EQ(calls, 2);
    EXPECT_TRUE(m_Debris.fragments.empty());
    EXPECT_EQ(m_Scene->getNbActors(), 0u);

    m_Debris.SpawnFragments({D3DXVECTOR3(3, 4, 5), D3DXVECTOR3(3, 4, 5)}, 1, 1, 1000, nullptr, 10,
                            0);
    znDebrisFragment& f = m_Debris.fragments.front();
    // A turn of 0.5 about z puts about 0.479 off the diagonal with opposite signs, so a matrix
    // copied without swapping rows and columns would fail below.
    f.actor->setGlobalPose(NxMat34(turn, NxVec3(3, 4, 5)));
    // Returning true keeps the fragment, so the reference f is still good after the walk, with its
    // world matrix filled in.
    m_Debris.ForEach([](znDebrisFragment*, void*) { return true; }, nullptr);
    // The renderer's rows are the pose's axes (the SDK's columns), the translation in row 3.
    for (int r = 0; r < 3; ++r)
        for (int c = 0; c < 3; ++c) EXPECT_NEAR(f.world.m[r][c], turn.m[c][r], 1e-6);
    EXPECT_EQ(f.world.m[3][0], 3);
    EXPECT_EQ(f.world.m[3][2], 5);
    EXPECT_EQ(f.world.m[3][3], 1);

    // The game releases a debris actor itself (a level being cleared): the debris forgets it.
    NxActor* actor = f.actor;
    // The manager must forget the actor before the scene releases it, or it would hold a dangling
    // pointer. The entry goes too, which is why the pointer was copied out of f first.
    m_Debris.ForgetActor(actor);
    m_Scene->releaseActor(*actor);
    EXPECT_TRUE(m_Debris.fragments.empty());
    m_Debris.Update(17);
}

TEST_F(Debris, ReleasingAllGivesTheSceneItsOwnReportBack)
{
    m_Debris.SpawnFragments({D3DXVECTOR3(0, 0, 0), D3DXVECTOR3(1, 1, 1)}, 3, 1, 1000, nullptr, 10,
                            0);
    m_Debris.SpawnBlast(D3DXVECTOR3(0, 0, 0), 10, 5, 30, RecordHit, nullptr);
    m_Debris.ReleaseAll();
    EXPECT_EQ(m_Scene->getNbActors(), 0u);
    EXPECT_EQ(m_Scene->getUserContactReport(), &m_GameReport);
    // With the scene pointer cleared, the spawns below have nowhere to make actors and must return
    // quietly.
    EXPECT_EQ(m_Debris.scene, nullptr);
    EXPECT_TRUE(m_Debris.report.actors.empty());
    // Without a scene nothing is made.
    m_Debris.SpawnBlast(D3DXVECTOR3(0, 0, 0), 10, 5, 30, RecordHit, nullptr);
    m_Debris.SpawnFragments({D3DXVECTOR3(0, 0, 0), D3DXVECTOR3(1, 1, 1)}, 3, 1, 1000, nullptr, 10,
                            0);
    EXPECT_EQ(m_Scene->getNbActors(), 0u);
}
