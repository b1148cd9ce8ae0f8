// The interactive objects on real scenes: bullets by their types, the cannon's shot and its
// firing animation, dynamite's blast, the growing explosion, the metal block, springs and
// volcanoes running out of goes, and the teleport entrance that stays a trigger.
#include <cmath>
#include <cstdio>
#include <cstring>
#include <filesystem>

#include "game/objects/ball.h"
#include "game/objects/bullet.h"
#include "game/objects/cannon.h"
#include "game/objects/dynamite.h"
#include "game/objects/metall.h"
#include "game/objects/spring.h"
#include "game/objects/teleport.h"
#include "game/presentation/camera.h"
#include "game/presentation/skin_mesh.h"
#include "tests/game/objects/objects_fixture.h"

using zn::test::ObjectsTest;

namespace {

constexpr float kPi = 3.14159265f;

// The material element is left out altogether when no name is given, so the bullet loads without a
// material. The extra text goes in as attributes of the Extra element.
std::string BulletXml(const std::string& extra, const std::string& material = "")
{
    return "<Object type=\"bullet\">" +
           (material.empty() ? std::string() : "<material name=\"" + material + "\"/>") +
           "<Shapes><sphere radius=\"0.2\"/></Shapes><Extra " + extra + "/></Object>";
}

// Turns the local z axis onto world x: (0, 0, 1) becomes (1, 0, 0). The tests use it to tell
// values in an object's own frame from values in the world's.
NxMat33 QuarterTurnAboutY()
{
    NxMat33 m;
    m.setRow(0, NxVec3(0, 0, 1));
    m.setRow(1, NxVec3(0, 1, 0));
    m.setRow(2, NxVec3(-1, 0, 0));
    return m;
}

// A model with no meshes whose animation lasts `length` quarter milliseconds.
struct AnimatedModel {
    // The length goes on a node below the root, whose own length stays unset, so it is found by
    // the search through the children. From AppendChild on the node hangs under the root and is
    // not deleted here.
    explicit AnimatedModel(uint32_t length)
    {
        auto* set = new CAnimationNode;
        set->m_LastTime = length;
        mesh.m_AnimationRoot.AppendChild(set);
    }
    CSkinMesh mesh;
};

}  // namespace

TEST_F(ObjectsTest, BulletFliesAlongItsSpawnPoseWithTheExtrasOfItsFile)
{
    auto* bullet =
        LoadOne<CBullet>(BulletXml(R"(bulletType="4" velocity="0 0 40" disableGravity="1")"),
                         NxVec3(0, 3, 0), QuarterTurnAboutY());
    ASSERT_NE(bullet, nullptr);
    EXPECT_EQ(bullet->m_Type, OT_BULLET);
    EXPECT_EQ(bullet->m_BulletType, BLT_CANNONBALL);
    EXPECT_EQ(bullet->m_AnimClock, 1u);
    EXPECT_TRUE(bullet->m_Flags & OF_NO_GRAVITY);
    EXPECT_TRUE(bullet->m_Actor->readBodyFlag(NX_BF_DISABLE_GRAVITY));
    // The velocity in the file is in the bullet's own frame, so (0, 0, 40) passes through the
    // quarter turn and comes out as 40 along world x.
    const NxVec3 v = bullet->m_Actor->getLinearVelocity();
    EXPECT_NEAR(v.x, 40, 1e-3);
    EXPECT_NEAR(v.z, 0, 1e-3);
    Step(10);
    EXPECT_NEAR(bullet->m_Actor->getGlobalPosition().y, 3, 1e-3);  // no gravity
}

// The type decides whether the bullet goes and whether it blasts: 3 blasts with radius 12, 4 with
// 10, and 2 stays. The meteor material adds a blast of 15 and a camera shake on top, without
// changing whether the bullet is removed.
TEST_F(ObjectsTest, BulletOnTheBoardActsByItsType)
{
    Materials(R"(<Material name="meteor"/><Material name="shot"/>)");
    struct Case {
        int type;
        const char* material;
        bool removed;
        std::vector<float> blasts;  // radii, in posting order
        bool shake;
    } cases[] = {
        {1, "shot", true, {}, false},     {2, "shot", false, {}, false},
        {3, "shot", true, {12}, false},   {4, "shot", true, {10}, false},
        {1, "meteor", true, {15}, true},  // removed and blasts
        {2, "meteor", false, {15}, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.type);
        SCOPED_TRACE(c.material);
        // The queue and the camera are global, so commands or a shake left by the last case would
        // be counted in this one.
        g_CommandQueue.ClearAll();
        g_Camera.m_ShakePhase = 0;
        NxActor* board = Board();
        auto* bullet = LoadOne<CBullet>(
            BulletXml("bulletType=\"" + std::to_string(c.type) + "\" velocity=\"0 -10 0\"",
                      c.material),
            NxVec3(0, 1, 0));
        ASSERT_NE(bullet, nullptr);
        NxActor* actor = bullet->m_Actor;
        // Stops at the first effect, so a case with both a blast and a removal needs them posted
        // in the same step. A type 2 bullet of plain material posts neither and runs all 30 steps,
        // which gives it time to land before it is found still in play.
        for (int i = 0; i < 30 && Pending(CK_BLAST).empty() && !RemovalPending(actor); ++i) Step();
        EXPECT_EQ(RemovalPending(actor), c.removed);
        std::vector<float> radii;
        for (CCommand* blast : Pending(CK_BLAST)) {
            radii.push_back(blast->valueA);
            EXPECT_EQ(blast->valueB, 5.0f);
            // The blast is centred on the bullet; the tolerance covers what the bullet has moved
            // since the contact.
            EXPECT_NEAR(blast->vector.y, actor->getCMassGlobalPosition().y, 0.3f);
        }
        EXPECT_EQ(radii, c.blasts);
        // The phase was set to 0 above and a new shake starts it near pi, so a limit of 3 tells
        // the two apart.
        EXPECT_EQ(g_Camera.m_ShakePhase > 3.0f, c.shake);
        (void)board;
        ClearLevel();
    }
}

TEST_F(ObjectsTest, BulletIsRemovedBelowFiveAndPlaysItsPeriodSoundOnce)
{
    Materials(R"(<Material name="gun"><Sounds periodSound="gun_shot"/></Material>)");
    auto* bullet = LoadOne<CBullet>(BulletXml("shootSound=\"1\"", "gun"), NxVec3(0, 2, 0));
    ASSERT_NE(bullet, nullptr);
    bullet->Update(17, 1.7f);
    // Played at the first update; the next one would be 500 s of the bullet's clock away.
    EXPECT_EQ(bullet->m_NextPeriodSound, 1u + 500000u);
    // Still short of 500001, so the second update must leave the next time as it is.
    bullet->m_AnimClock = 400000;
    bullet->Update(17, 1.7f);
    EXPECT_EQ(bullet->m_NextPeriodSound, 1u + 500000u);
    EXPECT_FALSE(RemovalPending(bullet->m_Actor));

    // The limit is strict: a bullet at exactly -5 stays, one at -5.01 goes.
    bullet->SetPosition(0, -5, 0);
    bullet->Update(17, 1.7f);
    EXPECT_FALSE(RemovalPending(bullet->m_Actor));  // at -5 exactly it stays
    bullet->SetPosition(0, -5.01f, 0);
    bullet->Update(17, 1.7f);
    EXPECT_TRUE(RemovalPending(bullet->m_Actor));

    // Without a period sound the bullet never asks again.
    auto* silent = LoadOne<CBullet>(BulletXml(""), NxVec3(0, 2, 0));
    silent->Update(17, 1.7f);
    // The largest 32-bit value, which the bullet's clock cannot pass.
    EXPECT_EQ(silent->m_NextPeriodSound, 0xFFFFFFFFu);
}

// A hit posts the shot and sets kFiring, which blocks further shots. Drawing, not the physics
// step, moves the animation on and clears the flag at its end, so a cannon that is never drawn
// would not fire a second time.
TEST_F(ObjectsTest, CannonHitByABallFiresOncePerRunOfItsAnimation)
{
    const char* xml =
        R"(<Object type="cannon"><Shapes><box dimensions="2 2 2"/></Shapes></Object>)";
    auto* cannon = LoadOne<CCannon>(xml, NxVec3(5, 1, 10), QuarterTurnAboutY());
    ASSERT_NE(cannon, nullptr);
    AnimatedModel model(400);  // 100 ms of clock
    cannon->SetMesh(&model.mesh);
    NxActor* ball = Sphere(OT_BALL, NxVec3(5, 1, 7), 0.6f, true);
    ball->setLinearVelocity(NxVec3(0, 0, 20));
    for (int i = 0; i < 30 && Pending(CK_SPAWN).empty(); ++i) Step();

    std::vector<CCommand*> shots = Pending(CK_SPAWN);
    // One shot, though the ball may touch the cannon for more than one step.
    ASSERT_EQ(shots.size(), 1u);
    EXPECT_EQ(shots[0]->file, "Data/Objects/Interactive/Yadro.xml");
    EXPECT_NEAR(shots[0]->pose.t.x, 5, 1e-3);
    // Row 0, column 2 is 1 for the quarter turn and would be 0 for a cannon that is not turned.
    EXPECT_NEAR(shots[0]->pose.M(0, 2), 1, 1e-5);  // the cannon's turn goes with the shot
    EXPECT_TRUE(cannon->m_Flags & CCannon::kFiring);

    cannon->OnContact(ball, 2);  // while the animation runs
    EXPECT_EQ(Pending(CK_SPAWN).size(), 1u);
    // The clock counts milliseconds and the animation's length quarter milliseconds: 50 makes 200
    // of 400, so the animation is still running.
    cannon->Draw(50, 0.5f);
    EXPECT_TRUE(cannon->m_Flags & CCannon::kFiring);
    cannon->Draw(51, 0.51f);  // 4 x 101 passes 400
    EXPECT_FALSE(cannon->m_Flags & CCannon::kFiring);
    EXPECT_EQ(cannon->m_AnimClock, 0u);
    cannon->Draw(30, 0.3f);
    EXPECT_EQ(cannon->m_AnimClock, 0u);  // at rest the animation stands still
    cannon->OnContact(ball, 2);
    EXPECT_EQ(Pending(CK_SPAWN).size(), 2u);
    // The model lives on this function's stack and the cannon in the scene outlives it, so the
    // pointer is cleared before the model goes.
    cannon->m_Mesh = nullptr;
}

TEST_F(ObjectsTest, ModelAnimationLengthIsTheRootsElseTheFirstBelow)
{
    EXPECT_EQ(ModelAnimationLength(nullptr), 0u);
    CSkinMesh empty;
    EXPECT_EQ(ModelAnimationLength(&empty), 0u);
    CSkinMesh nested;
    auto* a = new CAnimationNode;
    auto* b = new CAnimationNode;
    auto* c = new CAnimationNode;
    nested.m_AnimationRoot.AppendChild(a);
    a->AppendChild(b);
    nested.m_AnimationRoot.AppendChild(c);
    // The node a has no length of its own, so the search goes down to b and stops at 300. The
    // longer 900 of c is not taken: the first length found wins, not the largest.
    b->m_LastTime = 300;
    c->m_LastTime = 900;
    EXPECT_EQ(ModelAnimationLength(&nested), 300u);  // depth first: a's child before c
    // A length on the root itself comes before anything below it, even when it is the shortest.
    nested.m_AnimationRoot.m_LastTime = 50;
    EXPECT_EQ(ModelAnimationLength(&nested), 50u);
}

// A hit and a death both post the same overlap blast, which takes its radius from the file and its
// centre from the dynamite, not from the point of contact.
TEST_F(ObjectsTest, DynamiteBlastsEverythingAroundItWhenHitOrKilled)
{
    const char* xml = R"(<Object type="dynamite"><Shapes><box dimensions="1 1 1"/></Shapes>
                         <Extra radius="7" explose="boom"/></Object>)";
    auto* dynamite = LoadOne<CDynamite>(xml, NxVec3(0, 0.5f, 5));
    ASSERT_NE(dynamite, nullptr);
    EXPECT_EQ(dynamite->m_Radius, 7.0f);
    EXPECT_EQ(dynamite->m_ExploseParticle, "boom");
    NxActor* ball = Sphere(OT_BALL, NxVec3(0, 0.5f, 2), 0.6f, true);
    ball->setLinearVelocity(NxVec3(0, 0, 20));
    for (int i = 0; i < 30 && Pending(CK_BLAST_OVERLAP).empty(); ++i) Step();

    std::vector<CCommand*> blasts = Pending(CK_BLAST_OVERLAP);
    ASSERT_EQ(blasts.size(), 1u);
    EXPECT_EQ(blasts[0]->valueA, 7.0f);
    EXPECT_EQ(blasts[0]->valueB, 10.0f);
    EXPECT_EQ(blasts[0]->numberA, 1);  // metal blocks too
    EXPECT_NEAR(blasts[0]->vector.z, 5, 0.3f);
    // The blast sets the shake phase to pi at once, when it is posted, since the queue has not
    // been run yet.
    EXPECT_NEAR(g_Camera.m_ShakePhase, kPi, 1e-5);

    // Its death blasts as well, then goes the way of its material (none: removed).
    dynamite->Die();
    // The queue is not run in this test, so the blast from the hit is still waiting and the death
    // adds a second.
    EXPECT_EQ(Pending(CK_BLAST_OVERLAP).size(), 2u);
    EXPECT_TRUE(RemovalPending(dynamite->m_Actor));
}

TEST_F(ObjectsTest, DynamiteKeepsItsEffectAndRadiusInALevelFile)
{
    const char* xml = R"(<Object type="dynamite"><Shapes><box dimensions="1 1 1"/></Shapes>
                         <Extra radius="6.5" explose="bang"/></Object>)";
    auto* dynamite = LoadOne<CDynamite>(xml);
    ASSERT_NE(dynamite, nullptr);
    FILE* file = std::tmpfile();
    ASSERT_EQ(dynamite->Save(file), S_OK);
    // Besides going back to the start, this is required by C between writing to a stream and
    // reading from it.
    std::rewind(file);
    int32_t type = 0;
    // The record opens with the object's type. Load expects the file to stand just after it, so
    // the type has to be read off first.
    ASSERT_EQ(std::fread(&type, 4, 1, file), 1u);
    EXPECT_EQ(type, OT_DYNAMITE);
    CDynamite copy;
    ASSERT_EQ(copy.Load(file), S_OK);
    EXPECT_EQ(copy.m_ExploseParticle, "bang");
    EXPECT_EQ(copy.m_Radius, 6.5f);

    // A record cut short in the radius fails; a radius that is not a number keeps the default.
    std::rewind(file);
    std::fread(&type, 4, 1, file);
    // The bytes from here to the end are the record without its type, which is what Load reads.
    // The damaged files below can therefore be loaded from their start.
    const long start = std::ftell(file);
    std::fseek(file, 0, SEEK_END);
    const long end = std::ftell(file);
    std::vector<char> bytes(size_t(end - start));
    std::fseek(file, start, SEEK_SET);
    ASSERT_EQ(std::fread(bytes.data(), 1, bytes.size(), file), bytes.size());
    std::fclose(file);
    for (bool cut : {true, false}) {
        FILE* damaged = std::tmpfile();
        std::vector<char> b = bytes;
        if (cut) {
            // The radius is the last four bytes of the record. Dropping two leaves half a float,
            // so the read fails after everything before it has been read.
            b.resize(b.size() - 2);
        } else {
            const float nan = std::nanf("");
            // Overwrites the radius alone; the record keeps its full length, so the load succeeds
            // and just the value is refused.
            std::memcpy(b.data() + b.size() - 4, &nan, 4);
        }
        std::fwrite(b.data(), 1, b.size(), damaged);
        std::rewind(damaged);
        CDynamite other;
        EXPECT_EQ(other.Load(damaged), cut ? E_FAIL : S_OK);
        EXPECT_EQ(other.m_Radius, CDynamite::kDefaultRadius);
        std::fclose(damaged);
    }
}

// An update with these arguments adds 0.085 to a sphere not yet above 10. The limit is tested
// before growing, so a sphere can end slightly past it: 9.95 becomes 10.035 and then stays.
TEST_F(ObjectsTest, ExplosionSpheresGrowToRadiusTenAndStay)
{
    auto* explose = LoadOne<CExplose>(
        R"(<Object type="explose"><Shapes><sphere radius="0.2"/><sphere radius="9.95"/></Shapes></Object>)");
    ASSERT_NE(explose, nullptr);
    EXPECT_EQ(explose->m_Type, OT_EXPLOSE);
    NxShape* const* shapes = explose->m_Actor->getShapes();
    explose->Update(17, 1.7f);
    EXPECT_NEAR(shapes[0]->isSphere()->getRadius(), 0.2f + 0.085f, 1e-5);
    EXPECT_NEAR(shapes[1]->isSphere()->getRadius(), 9.95f + 0.085f, 1e-5);
    // m_Radius holds the size from before the growth, 0.2 and not 0.285. It is overwritten for
    // each shape, and the shapes are walked from the last to the first.
    EXPECT_NEAR(explose->m_Radius, 0.2f, 1e-6);  // the last shape walked is the first
    explose->Update(17, 1.7f);
    EXPECT_NEAR(shapes[1]->isSphere()->getRadius(), 10.035f, 1e-5);  // above 10: stays
    EXPECT_FALSE(RemovalPending(explose->m_Actor));
}

TEST_F(ObjectsTest, MetalBlockStopsBulletsAndTakesNoDamage)
{
    auto* block = LoadOne<CMetall>(
        R"(<Object type="metall"><Shapes><box dimensions="4 2 1"/></Shapes></Object>)",
        NxVec3(0, 1, 6));
    ASSERT_NE(block, nullptr);
    EXPECT_EQ(block->m_Actor->getGroup(), CG_METAL);
    // Type 2 survives landing on the board, so its removal here is the metal's doing.
    auto* bullet = LoadOne<CBullet>(BulletXml(R"(bulletType="2" velocity="0 0 30")"
                                              R"( disableGravity="1")"),
                                    NxVec3(0, 1, 3));
    for (int i = 0; i < 30 && !RemovalPending(bullet->m_Actor); ++i) Step();
    EXPECT_TRUE(RemovalPending(bullet->m_Actor));  // even a piercing bullet stops here
    NxActor* ball = Sphere(OT_BALL, NxVec3(0, 1, 3), 0.6f, true);
    // Calls the contact directly, without a collision, to show that touching the metal costs a
    // ball nothing.
    block->OnContact(ball, 2);
    EXPECT_FALSE(RemovalPending(ball));
}

// The two lanes are 8 apart with the same distances and speeds, so the balls hit at about the same
// time without disturbing each other, and the loop waits until both modes are set.
TEST_F(ObjectsTest, SpringMakesTheBallThatHitsItDrunkenAndTheVolcanoExplosive)
{
    const char* ball = R"(<Object type="ball"><Shapes><sphere radius="0.6"/><sphere radius="0.6"/>
                          </Shapes></Object>)";
    auto* spring = LoadOne<CSpring>(
        R"(<Object type="spring"><Shapes><box dimensions="2 2 2"/></Shapes></Object>)",
        NxVec3(0, 1, 6));
    auto* volcano = LoadOne<CVolcano>(
        R"(<Object type="volcano"><Shapes><box dimensions="2 2 2"/></Shapes></Object>)",
        NxVec3(8, 1, 6));
    ASSERT_NE(spring, nullptr);
    ASSERT_NE(volcano, nullptr);
    auto* first = LoadOne<CBall>(ball, NxVec3(0, 1, 2));
    auto* second = LoadOne<CBall>(ball, NxVec3(8, 1, 2));
    ASSERT_NE(first, nullptr);
    ASSERT_NE(second, nullptr);
    for (CBall* b : {first, second}) b->m_Actor->setLinearVelocity(NxVec3(0, 0, 20));
    for (int i = 0; i < 30 && !(first->m_Flags & BF_DRUNKEN && second->m_Flags & BF_EXPLOSIVE); ++i)
        Step();
    EXPECT_TRUE(first->m_Flags & BF_DRUNKEN);
    // The end time is counted on the ball's own clock, not on a global one.
    EXPECT_EQ(first->m_DrunkenEnd, first->m_AnimClock + CSpring::kDrunkenMs);
    EXPECT_TRUE(second->m_Flags & BF_EXPLOSIVE);
    // Eight goes are left after one ball. Counted down by one each time, that is 0 after the
    // ninth, which agrees with the next test, where the tenth ball starts the shrinking.
    EXPECT_EQ(spring->m_Uses, 8);
    EXPECT_EQ(volcano->m_Uses, 8);
}

TEST_F(ObjectsTest, SpringAndVolcanoShrinkAwayAtTheirTenthBall)
{
    auto* spring = LoadOne<CSpring>(
        R"(<Object type="spring"><Shapes><box dimensions="1 1 1"/></Shapes></Object>)");
    auto* volcano = LoadOne<CVolcano>(
        R"(<Object type="volcano"><Shapes><box dimensions="1 1 1"/></Shapes></Object>)",
        NxVec3(5, 0, 0));
    ASSERT_NE(spring, nullptr);
    ASSERT_NE(volcano, nullptr);
    auto* ball = LoadOne<CBall>(
        R"(<Object type="ball"><Shapes><sphere radius="0.6"/></Shapes></Object>)", NxVec3(0, 3, 0));
    ASSERT_NE(ball, nullptr);
    NxActor* brick = Sphere(OT_BRICK, NxVec3(0, 6, 0), 0.6f, false);
    for (CGrObject* object : {static_cast<CGrObject*>(spring), static_cast<CGrObject*>(volcano)}) {
        // If the brick used up a go, the shrinking would start at the ninth ball and the check at
        // i = 10 would fail.
        object->OnContact(brick, 2);  // only balls count
        for (int i = 1; i <= 10; ++i) {
            EXPECT_FALSE(object->m_Flags & OF_SHRINKING) << i;
            // Cleared before each contact, so that the mode found after the loop was given by the
            // tenth contact and is not left over from an earlier one.
            ball->m_Flags &= ~(BF_DRUNKEN | BF_EXPLOSIVE);
            object->OnContact(ball->m_Actor, 2);
        }
        EXPECT_TRUE(object->m_Flags & OF_SHRINKING);
        // The tenth ball is still changed.
        EXPECT_TRUE(ball->m_Flags & (object == spring ? BF_DRUNKEN : BF_EXPLOSIVE));
        object->Die();  // cannot be killed
        EXPECT_FALSE(RemovalPending(object->m_Actor));
    }
}

// The entrance has to let balls in and report them. As a solid shape it would bounce them off and
// no teleport would be posted, so it keeps its trigger flag when the level switches triggers off
// or freezes objects.
TEST_F(ObjectsTest, TeleportEntranceStaysATriggerWhateverTheLevelSwitches)
{
    auto* entrance = LoadOne<CTeleportIn>(
        R"(<Object type="teleportsrc"><Shapes><box dimensions="2 2 2" trigger="1"/></Shapes></Object>)");
    ASSERT_NE(entrance, nullptr);
    NxShape* shape = entrance->m_Actor->getShapes()[0];
    SetActorTriggerMode(entrance->m_Actor, false);
    EXPECT_TRUE(shape->getFlag(NX_TRIGGER_ENABLE));
    entrance->SetFrozen(true);
    EXPECT_TRUE(shape->getFlag(NX_TRIGGER_ENABLE));
    // The freeze itself is still recorded; it is just the trigger that does not follow it.
    EXPECT_TRUE(entrance->m_Flags & OF_FROZEN);
    entrance->Die();
    EXPECT_FALSE(RemovalPending(entrance->m_Actor));
    // A ball passing into it is sent on by the trigger report.
    NxActor* ball = Sphere(OT_BALL, NxVec3(0, 0.5f, -3), 0.6f, true);
    ball->setLinearVelocity(NxVec3(0, 0, 20));
    for (int i = 0; i < 30 && Pending(CK_TELEPORT).empty(); ++i) Step();
    ASSERT_EQ(Pending(CK_TELEPORT).size(), 1u);
    // The command's target is the ball that came in, not the entrance.
    EXPECT_EQ(Pending(CK_TELEPORT)[0]->target, ball);
    auto* exit = LoadOne<CTeleportOut>(
        R"(<Object type="teleportdest"><Shapes><box dimensions="1 1 1"/></Shapes></Object>)");
    ASSERT_NE(exit, nullptr);
    exit->Die();
    EXPECT_FALSE(RemovalPending(exit->m_Actor));
}

// The second stick is 5 from the first, inside the radius of 6, while the far one is 15 away from
// the first and 20 from the second, out of reach of both blasts.
TEST_F(ObjectsTest, DynamiteChainReachesTheSecondStickButNotAFarOne)
{
    const char* xml = R"(<Object type="dynamite"><Shapes><box dimensions="1 1 1"/></Shapes>
                         <Extra radius="6"/></Object>)";
    Board();
    auto* first = LoadOne<CDynamite>(xml, NxVec3(0, 0.5f, 5));
    auto* second = LoadOne<CDynamite>(xml, NxVec3(5, 0.5f, 5));
    auto* far = LoadOne<CDynamite>(xml, NxVec3(-15, 0.5f, 5));
    ASSERT_TRUE(first && second && far);
    // Kept as numbers because the objects may be gone after the passes; looking them up by id
    // touches no released memory.
    const int ids[] = {first->m_Id, second->m_Id, far->m_Id};
    NxActor* ball = Sphere(OT_BALL, NxVec3(0, 0.5f, 2), 0.6f, true);
    ball->setLinearVelocity(NxVec3(0, 0, 20));
    for (int i = 0; i < 30 && Pending(CK_BLAST_OVERLAP).empty(); ++i) Step();
    ASSERT_FALSE(Pending(CK_BLAST_OVERLAP).empty());
    // A blast kills, the death posts the next blast and the removal, and these wait for a later
    // pass. Four passes must be enough to reach the second stick and leave the queue empty.
    for (int pass = 0; pass < 4; ++pass) g_CommandQueue.Process();
    EXPECT_EQ(FindActorByObjectId(ids[0]), nullptr);
    EXPECT_EQ(FindActorByObjectId(ids[1]), nullptr);  // set off by the first
    EXPECT_NE(FindActorByObjectId(ids[2]), nullptr);
    EXPECT_EQ(g_CommandQueue.PendingCount(), 0);  // the chain ends by itself
}

TEST_F(ObjectsTest, CannonShotFliesFromTheCannonsPose)
{
    // The shot's file is named by a relative path, so the working directory has to be the test's
    // own folder while the command runs.
    const std::filesystem::path old = std::filesystem::current_path();
    std::filesystem::current_path(m_Files.path());
    m_Files.Write("Data/Objects/Interactive/Yadro.xml",
                  R"(<Object type="bullet"><Shapes><sphere radius="0.4" translation="0 0 1.5"/>
                     </Shapes><Extra bulletType="4" velocity="0 0 25" disableGravity="1"/></Object>)");
    auto* cannon = LoadOne<CCannon>(
        R"(<Object type="cannon"><Shapes><box dimensions="1 1 1"/></Shapes></Object>)",
        NxVec3(3, 0.5f, 8), QuarterTurnAboutY());
    ASSERT_NE(cannon, nullptr);
    cannon->m_Actor->raiseBodyFlag(NX_BF_KINEMATIC);
    NxActor* ball = Sphere(OT_BALL, NxVec3(0, 0.5f, 8), 0.6f, false);
    cannon->OnContact(ball, 2);
    g_CommandQueue.Process();
    CBullet* shot = nullptr;
    NxActor** actors = g_Scene->getActors();
    // The spawn command returns nothing, so the shot is looked for among the scene's actors; the
    // cast gives null for objects of other classes, such as the cannon.
    for (NxU32 i = 0; i < g_Scene->getNbActors(); ++i)
        if (auto* b = dynamic_cast<CBullet*>(CGrObject::FromUserData(actors[i]->userData)))
            shot = b;
    // Put back before the asserts that follow, since a failed one leaves the test at once.
    std::filesystem::current_path(old);
    ASSERT_NE(shot, nullptr);
    EXPECT_EQ(shot->m_BulletType, BLT_CANNONBALL);
    EXPECT_NEAR(shot->m_Actor->getLinearVelocity().x, 25, 1e-3);  // turned with the cannon
    // The sphere sits 1.5 along the shot's own z, which the quarter turn lays along x: 3 + 1.5 =
    // 4.5. The scene has not been stepped, so the shot has not moved yet.
    EXPECT_NEAR(shot->m_Actor->getCMassGlobalPosition().x, 4.5f, 1e-3);
}
