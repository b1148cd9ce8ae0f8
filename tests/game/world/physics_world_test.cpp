// The physics world on real scenes: reports routed to the objects, the trigger table, joints,
// releasing actors and the lookups.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "engine/effects/debris.h"
#include "engine/effects/track_manager.h"
#include "game/world/command_queue.h"
#include "game/world/game_object.h"
#include "game/world/level_file.h"
#include "game/state/game_state.h"
#include "game/world/object_factory.h"
#include "game/world/physics_world.h"

namespace {

// Shared by the objects of a test and kept in call order, so comparing the whole vector checks
// both what was called and that nothing else was. It outlives the fixture, so SetUp empties it.
std::vector<std::string> g_Log;

// A plain object of a given type code that writes down what happens to it.
class LoggingObject : public CGrObject {
public:
    explicit LoggingObject(int type, const char* tag) : m_Tag(tag) { m_Type = type; }
    ~LoggingObject() override { g_Log.push_back(m_Tag + " deleted"); }
    // The cast relies on the objects of these scenes being LoggingObjects; another CGrObject
    // subclass attached here would make it invalid. An actor without an object is written as "?".
    void OnContact(NxActor* other, uint32_t events) override
    {
        CGrObject* o = CGrObject::FromUserData(other->userData);
        g_Log.push_back(m_Tag + " touches " + (o ? static_cast<LoggingObject*>(o)->m_Tag : "?") +
                        " " + std::to_string(events));
    }
    // Die and Remove log without calling the base class, so object and actor stay until the test
    // releases them.
    void Die() override { g_Log.push_back(m_Tag + " dies"); }
    void Remove() override { g_Log.push_back(m_Tag + " removed"); }
    void Reset() override
    {
        CGrObject::Reset();
        g_Log.push_back(m_Tag + " reset");
    }
    void SetGroup(int group) override { SetActorGroup(m_Actor, group); }
    void SetFrozen(bool frozen) override
    {
        g_Log.push_back(m_Tag + (frozen ? " frozen" : " unfrozen"));
    }
    std::string m_Tag;
};

class PhysicsWorldTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        g_Log.clear();
        g_CommandQueue.ClearAll();
        ASSERT_EQ(CreatePhysics(), 0);
        // Pair flags belong to the SDK and not to a scene. The loop gives the 32 by 32 pairs the
        // same start: collisions on, no contact reports. It has to come before CreateScene, which
        // leaves the CG_DEBRIS pairs switched off; run afterwards it would switch them on again.
        for (NxU16 a = 0; a < 32; ++a)
            for (NxU16 b = 0; b < 32; ++b) {
                g_PhysicsSDK->setGroupCollisionFlag(a, b, true);
                g_PhysicsSDK->setActorGroupPairFlags(a, b, 0);
            }
        CreateScene(0, -9.8f, 0);
        ASSERT_NE(g_Scene, nullptr);
    }
    void TearDown() override
    {
        // Commands hold plain actor pointers, so the queue is emptied while those actors still
        // exist.
        g_CommandQueue.ClearAll();
        ReleasePhysics();
    }

    // Makes a sphere with no object attached, so userData stays null until Attach. The shape and
    // body descriptors are locals that desc points to; they have to live until createActor has
    // read them.
    NxActor* Actor(const NxVec3& pos, bool dynamic, float radius = 0.5f, bool trigger = false)
    {
        NxSphereShapeDesc shape;
        shape.radius = radius;
        if (trigger) shape.shapeFlags |= NX_TRIGGER_ENABLE;
        NxActorDesc desc;
        NxBodyDesc body;
        desc.shapes.pushBack(&shape);
        desc.globalPose.t = pos;
        if (dynamic) {
            desc.body = &body;
            desc.density = 1;
        }
        return g_Scene->createActor(desc);
    }
    // Releasing the actor deletes the object, so the returned pointer must not be used after that,
    // nor deleted by the test. AttachActor comes first because SetGroup works on m_Actor.
    LoggingObject* Attach(NxActor* actor, int type, const char* tag, int group)
    {
        auto* o = new LoggingObject(type, tag);
        o->AttachActor(actor);
        o->SetGroup(group);
        return o;
    }
    // Commands still to act (a cancelled one keeps its slot until the queue runs).
    static int Live(const NxActor* target = nullptr, bool any = true)
    {
        int n = 0;
        for (int r = 0; r < 2; ++r)
            for (int i = 0; i < g_CommandQueue.Count(r); ++i) {
                CCommand* c = g_CommandQueue.Slot(r, i);
                // With any left true the target is ignored: Live() counts the whole queue,
                // Live(ball, false) counts the ball's commands.
                if (c->kind != CK_FREE && (any || c->target == target)) ++n;
            }
        return n;
    }
    // Steps the simulation without running the queue, so commands posted by a report are still
    // there for Live to count.
    static void Steps(int n)
    {
        for (int i = 0; i < n; ++i) StepPhysics(0.017f);
    }
};

// Two spheres of radius 0.5 with centres 1.0 apart just touch, and gravity presses them together.
// Start of touch is reported once, so two steps still give two entries, one per object, both with
// the event value 2.
TEST_F(PhysicsWorldTest, ContactCallsBothObjectsFirstActorFirst)
{
    g_PhysicsSDK->setActorGroupPairFlags(1, 2, NX_NOTIFY_ON_START_TOUCH);
    NxActor* brick = Actor(NxVec3(0, 0, 0), false);
    NxActor* ball = Actor(NxVec3(0, 1.0f, 0), true);
    Attach(brick, 4, "brick", 2);
    Attach(ball, 3, "ball", 1);
    Steps(2);
    ASSERT_EQ(g_Log.size(), 2u);
    EXPECT_EQ(g_Log[0], "brick touches ball 2");
    EXPECT_EQ(g_Log[1], "ball touches brick 2");
}

TEST_F(PhysicsWorldTest, TriggerTableActsOnEnterOnly)
{
    struct Case {
        int triggerType;
        int otherType;
        std::string expect;  // empty: nothing happens
    } cases[] = {
        {9, 1, "T removed"},  // a bullet reaching the board
        {9, 24, "T dies"},  // a bullet in a metal block
        {3, 25, "O dies"},  // a ball into dynamite
        {3, 4, ""},  // an ordinary ball does nothing to a brick
        {9, 7, ""},
    };
    for (const Case& c : cases) {
        // Needed at the top because releasing the pair of the case before has logged two
        // deletions.
        g_Log.clear();
        NxActor* zone = Actor(NxVec3(0, 0, 0), false, 1.0f, true);
        NxActor* mover = Actor(NxVec3(0, 3, 0), true, 0.25f);
        Attach(zone, c.triggerType, "T", 0);
        Attach(mover, c.otherType, "O", 0);
        // 90 steps of 0.017 s are 1.53 s, about 11.5 units of free fall. The mover starts at y 3,
        // enters at 1.25 (radius 1 plus 0.25) and leaves at -1.25, so an action on stay or leave
        // would show up as an extra entry.
        Steps(90);  // falls through: enter, stays, leaves
        std::vector<std::string> expect;
        if (!c.expect.empty()) expect.push_back(c.expect);
        EXPECT_EQ(g_Log, expect) << c.triggerType << " " << c.otherType;
        ReleaseActor(zone);
        ReleaseActor(mover);
    }
}

// The ball starts 1.2 above the centre, inside the 1.25 at which the spheres meet, and ten steps
// drop it about 0.14, so it stays in the trigger throughout. One command after ten steps means the
// stay reports post none.
TEST_F(PhysicsWorldTest, TeleportEntranceQueuesTheTeleportForTheBall)
{
    NxActor* entrance = Actor(NxVec3(0, 0, 0), false, 1.0f, true);
    NxActor* ball = Actor(NxVec3(0, 1.2f, 0), true, 0.25f);
    Attach(entrance, 15, "entrance", 2);
    Attach(ball, 3, "ball", 1);
    Steps(10);
    EXPECT_EQ(Live(), 1);
    EXPECT_EQ(Live(ball, false), 1);
}

TEST_F(PhysicsWorldTest, ReleasedActorLeavesNoTrace)
{
    NxActor* ball = Actor(NxVec3(0, 5, 0), true);
    NxActor* other = Actor(NxVec3(3, 5, 0), true);
    LoggingObject* object = Attach(ball, 3, "ball", 1);
    float anchor[3] = {1.5f, 5, 0};
    float axis[3] = {0, 0, 1};
    ASSERT_NE(CreateJoint(NX_JOINT_FIXED, ball, other, anchor, axis, 0, 0, 0, 0, 0, nullptr),
              nullptr);
    g_CommandQueue.PostKind4(ball, 0);
    g_CommandQueue.PostKind5(other, NxVec3(1, 0, 0), 0);
    // Read before the release, which deletes the object.
    const int id = object->m_Id;
    ReleaseActor(ball);
    EXPECT_EQ(g_Log, std::vector<std::string>{"ball deleted"});
    EXPECT_EQ(Live(), 1);  // only the other actor's command is left
    EXPECT_EQ(Live(other, false), 1);
    EXPECT_EQ(g_Scene->getNbJoints(), 0u);
    EXPECT_EQ(g_Scene->getNbActors(), 1u);
    EXPECT_EQ(FindActorByObjectId(id), nullptr);
    ReleaseActor(nullptr);  // harmless
    ReleaseObjectActor(nullptr);
}

TEST_F(PhysicsWorldTest, ReleasingAnExtraActorKeepsTheObject)
{
    NxActor* main = Actor(NxVec3(0, 5, 0), true);
    NxActor* particle = Actor(NxVec3(2, 5, 0), true);
    LoggingObject* cloth = Attach(main, 20, "cloth", 2);
    // The particle leads to the cloth through userData but is not its m_Actor. That difference
    // decides whether a release takes the object along: it does for main, not for the particle.
    particle->userData = cloth;
    cloth->m_ExtraActors.push_back(particle);
    ReleaseActor(particle);
    EXPECT_TRUE(g_Log.empty());
    // The object forgets the actor: deleting it later must not touch the released one.
    EXPECT_TRUE(cloth->m_ExtraActors.empty());
    ReleaseObjectActor(cloth);
    EXPECT_EQ(g_Log, std::vector<std::string>{"cloth deleted"});
    EXPECT_EQ(g_Scene->getNbActors(), 0u);
}

TEST_F(PhysicsWorldTest, FindAndMarkByObjectId)
{
    NxActor* a = Actor(NxVec3(0, 0, 0), false);
    NxActor* b = Actor(NxVec3(3, 0, 0), false);
    Actor(NxVec3(6, 0, 0), false);  // no object
    Attach(a, 4, "a", 2);
    LoggingObject* ob = Attach(b, 4, "b", 2);
    EXPECT_EQ(FindActorByObjectId(ob->m_Id), b);
    EXPECT_EQ(MarkObjectById(ob->m_Id, nullptr), b);
    EXPECT_TRUE(ob->m_Flags & OF_CARRIED);
    EXPECT_EQ(FindActorByObjectId(-5), nullptr);
    EXPECT_EQ(MarkObjectById(123456, nullptr), nullptr);
}

TEST_F(PhysicsWorldTest, JointsByTypeAndByName)
{
    NxActor* a = Actor(NxVec3(0, 0, 0), true);
    NxActor* b = Actor(NxVec3(2, 0, 0), true);
    float anchor[3] = {1, 0, 0};
    float axis[3] = {0, 1, 0};
    float spring[3] = {10, 1, 0.5f};
    NxJoint* plane =
        CreateJointByName("NX_JOINT_POINT_IN_PLANE", a, b, anchor, axis, 0, 0, 0, 0, 0, nullptr);
    ASSERT_NE(plane, nullptr);
    EXPECT_EQ(plane->getType(), NX_JOINT_POINT_IN_PLANE);
    EXPECT_EQ(CreateJointByName("NX_JOINT_WOBBLY", a, b, anchor, axis, 0, 0, 0, 0, 0, nullptr),
              nullptr);
    // NX_JOINT_D6 is 9, so 10 is the first number past the types, and -1 is what
    // LookupNamedConstant gives for an unknown name. Neither may make a joint.
    EXPECT_EQ(CreateJoint(10, a, b, anchor, axis, 0, 0, 0, 0, 0, nullptr), nullptr);
    EXPECT_EQ(CreateJoint(-1, a, b, anchor, axis, 0, 0, 0, 0, 0, nullptr), nullptr);
    // A null second actor joins a to the world. The motor takes 50 as its greatest force and 3 as
    // its target speed, and the middle number of spring arrives as the damper; saveToDesc reads
    // them back from the SDK.
    NxJoint* hinge =
        CreateJoint(NX_JOINT_REVOLUTE, a, nullptr, anchor, axis, 1, 1, 50.0, 3.0, 1, spring);
    ASSERT_NE(hinge, nullptr);
    NxRevoluteJointDesc saved;
    hinge->isRevoluteJoint()->saveToDesc(saved);
    EXPECT_EQ(saved.flags, NxU32(NX_RJF_MOTOR_ENABLED | NX_RJF_SPRING_ENABLED));
    EXPECT_EQ(saved.motor.velTarget, 3.0f);
    EXPECT_EQ(saved.motor.maxForce, 50.0f);
    EXPECT_EQ(saved.motor.freeSpin, 1u);
    EXPECT_EQ(saved.spring.damper, 1.0f);
    EXPECT_EQ(saved.jointFlags, NxU32(NX_JF_VISUALIZATION | NX_JF_COLLISION_ENABLED));
    EXPECT_EQ(saved.localAnchor[1], NxVec3(1, 0, 0));  // the world's frame is the world
    ReleaseActorJoints(a);
    EXPECT_EQ(Live(), 2);  // one release each, run by the queue later
}

// Type 1 is the exception: asked for trigger mode, the board keeps its solid shape and gets
// SetFrozen(false), while the carried brick gets the flag and SetFrozen(true). The last call
// passes null and has nothing to switch.
TEST_F(PhysicsWorldTest, TriggerModeSwitchesShapesButNeverTheBoards)
{
    NxActor* board = Actor(NxVec3(0, 0, 0), true);
    NxActor* carried = Actor(NxVec3(3, 0, 0), true);
    Attach(board, 1, "board", 7);
    Attach(carried, 4, "carried", 2);
    SetActorTriggerMode(board, true);
    SetActorTriggerMode(carried, true);
    EXPECT_FALSE(board->getShapes()[0]->getFlag(NX_TRIGGER_ENABLE));
    EXPECT_TRUE(carried->getShapes()[0]->getFlag(NX_TRIGGER_ENABLE));
    SetActorTriggerMode(carried, false);
    EXPECT_FALSE(carried->getShapes()[0]->getFlag(NX_TRIGGER_ENABLE));
    EXPECT_EQ(g_Log,
              (std::vector<std::string>{"board unfrozen", "carried frozen", "carried unfrozen"}));
    SetActorTriggerMode(nullptr, true);
}

TEST_F(PhysicsWorldTest, CentreCallbackGivesCentreAndBounds)
{
    NxActor* a = Actor(NxVec3(1, 2, 3), true, 0.5f);
    float pos[3] = {};
    float bounds[6] = {};
    // The first bound is the lowest x, 1 - 0.5 = 0.5, and the sixth is the highest z, 3 + 0.5 =
    // 3.5.
    ActorCentreCallback(pos, bounds, a);
    EXPECT_FLOAT_EQ(pos[1], 2.0f);
    EXPECT_NEAR(bounds[0], 0.5f, 0.02f);
    EXPECT_NEAR(bounds[5], 3.5f, 0.02f);
    ActorCentreCallback(pos, bounds, nullptr);
}

TEST_F(PhysicsWorldTest, WakeUpAllActorsOnlyWithObjectsShown)
{
    NxActor* a = Actor(NxVec3(0, 0, 0), true);
    a->putToSleep();
    // The flags are global. EXPECT checks do not return early, so the value saved here is put back
    // even when one fails.
    uint32_t flags = g_GameFlags;
    ClearGameFlags(GF_OBJECTS);
    WakeUpAllActors();
    EXPECT_TRUE(a->isSleeping());
    SetGameFlags(GF_OBJECTS);
    WakeUpAllActors();
    EXPECT_FALSE(a->isSleeping());
    g_GameFlags = flags;
}

TEST_F(PhysicsWorldTest, NewSceneReplacesTheOldOneWithItsGravity)
{
    Actor(NxVec3(0, 0, 0), true);
    CreateScene(1, 2, 3);
    NxVec3 g;
    g_Scene->getGravity(g);
    EXPECT_EQ(g, NxVec3(1, 2, 3));
    EXPECT_EQ(g_Scene->getNbActors(), 0u);
    EXPECT_EQ(g_PhysicsSDK->getNbScenes(), 1u);
    EXPECT_EQ(StepPhysics(0.017f), 0);
}

}  // namespace

TEST_F(PhysicsWorldTest, EveryNewSceneHasTheDebrisReportInFrontOfTheGames)
{
    EXPECT_EQ(g_Scene->getUserContactReport(), &g_DebrisManager.report);
    EXPECT_EQ(g_DebrisManager.report.previous, &g_ContactReport);
    EXPECT_EQ(g_DebrisManager.scene, g_Scene);
    EXPECT_FALSE(g_PhysicsSDK->getGroupCollisionFlag(CG_DEBRIS, CG_DEBRIS));
    EXPECT_FALSE(g_PhysicsSDK->getGroupCollisionFlag(CG_BALL, CG_DEBRIS));
    g_DebrisManager.SpawnBlast(D3DXVECTOR3(0, 0, 0), 10, 5, 30, OnBlastHit, nullptr);
    CreateScene(0, -9.8f, 0);  // the old scene's debris goes first
    EXPECT_TRUE(g_DebrisManager.blasts.empty());
    EXPECT_EQ(g_Scene->getUserContactReport(), &g_DebrisManager.report);
    // Made a second time, the chain must again be the debris report and then the game's; a debris
    // report that took itself as previous would be caught here.
    EXPECT_EQ(g_DebrisManager.report.previous, &g_ContactReport);
}

TEST_F(PhysicsWorldTest, ATrackCarriesAnActorByPoseCommandsToTheEndAndLetsItGo)
{
    // The pose and off-the-tracks commands as the command kinds do them.
    g_CommandQueue.SetHandler(CK_MOVE_POSE, [](CCommand& c) {
        c.target->moveGlobalPose(c.pose);
        return true;
    });
    g_CommandQueue.SetHandler(CK_LEAVE_TRACKS, [](CCommand& c) {
        g_TrackManager.RemoveObject(c.target);
        return true;
    });
    // An object whose freezing does what every game object's does.
    struct Carried : LoggingObject {
        Carried() : LoggingObject(4, "brick") {}
        void SetFrozen(bool frozen) override
        {
            LoggingObject::SetFrozen(frozen);
            CGrObject::SetFrozen(frozen);
        }
    };
    NxActor* actor = Actor(NxVec3(0, 0, 0), true);
    // Made by hand because Attach would build a plain LoggingObject, whose SetFrozen logs but does
    // not reach the base class.
    auto* object = new Carried;
    object->AttachActor(actor);
    znTrack* track = g_TrackManager.GetTrack(u"test/ride", true);
    for (float x : {0.0f, 10.0f, 20.0f})
        track->points.emplace_back(D3DXVECTOR3(x, 0, 0), D3DXVECTOR3(0, 0, 0));
    track->flags.Set(ZN_TRACK_OPEN, true);
    track->Rebuild();
    znTrackTarget* target = track->CreateTarget(ZN_TARGET_ONCE);
    // Distance per millisecond: an Update(17) moves the target 0.01 * 17 = 0.17 along the track.
    target->speed = 0.01f;
    AttachActorToTrack(target, actor);
    EXPECT_EQ(object->m_Flags & OF_CARRIED, OF_CARRIED);
    // moveGlobalPose needs a kinematic body, and such a body is not pulled by gravity, which the
    // check on y below depends on.
    EXPECT_TRUE(actor->readBodyFlag(NX_BF_KINEMATIC));
    EXPECT_EQ(g_Log, std::vector<std::string>{"brick unfrozen"});
    ASSERT_EQ(target->items.size(), 1u);
    EXPECT_EQ(target->items.front().actor, actor);

    g_TrackManager.itemCallback = OnTrackItemMove;
    g_TrackManager.SetRunning(true);
    g_TrackManager.SetEnabled(true);
    // The main loop's order: step, tracks, then the queue.
    auto pass = [] {
        StepPhysics(0.017f);
        g_TrackManager.Update(17);
        g_CommandQueue.Process();
    };
    // 60 passes cover 60 * 0.17 = 10.2 units. The queue runs last in a pass, so its pose is taken
    // up by the next step; the extra StepPhysics does that before the pose is read.
    for (int i = 0; i < 60; ++i) pass();
    StepPhysics(0.017f);
    const NxMat34 pose = actor->getGlobalPose();
    EXPECT_NEAR(pose.t.x, 10.2f, 0.05f);
    EXPECT_NEAR(pose.t.y, 0, 1e-3f);  // held on the track, not falling
    // Its local z runs along the track, y up.
    EXPECT_NEAR(pose.M.getColumn(2).x, 1, 1e-4f);
    EXPECT_NEAR(pose.M.getColumn(1).y, 1, 1e-4f);

    // 130 passes would cover 22.1 units, past the end at 20, which is reached in pass 118. The
    // passes after that run with the target already gone.
    for (int i = 0; i < 70; ++i) pass();
    EXPECT_NEAR(actor->getGlobalPosition().x, 20, 0.05f);
    // Halted at the end: the object is reset and leaves the tracks, and the track stops.
    EXPECT_EQ(g_Log.back(), "brick reset");
    EXPECT_EQ(object->m_Flags & OF_CARRIED, 0u);
    EXPECT_TRUE(track->targets.empty());
    EXPECT_FALSE(track->IsRunning());
    // The handlers and the track manager are globals, so what the test set is taken back for the
    // tests that follow.
    g_CommandQueue.SetHandler(CK_MOVE_POSE, nullptr);
    g_CommandQueue.SetHandler(CK_LEAVE_TRACKS, nullptr);
    g_TrackManager.SetEnabled(false);
    g_TrackManager.Clear();
}

TEST_F(PhysicsWorldTest, AReleasedActorLeavesItsTracksAndTheDebris)
{
    NxActor* actor = Actor(NxVec3(0, 0, 0), true);
    Attach(actor, 4, "brick", 2);
    znTrack* track = g_TrackManager.GetTrack(u"test/release", true);
    znTrackTarget* target = track->CreateTarget(ZN_TARGET_LOOP);
    AttachActorToTrack(target, actor);
    ReleaseActor(actor);
    EXPECT_TRUE(track->targets.empty());

    // A level cleared with debris still flying: the debris forgets the actors it released.
    g_DebrisManager.SpawnBlast(D3DXVECTOR3(0, 0, 0), 10, 5, 30, OnBlastHit, nullptr);
    g_DebrisManager.SpawnFragments({D3DXVECTOR3(0, 0, 0), D3DXVECTOR3(1, 1, 1)}, 3, 0.5f, 1000,
                                   nullptr, 10, 0);
    ClearLevel();
    EXPECT_EQ(g_Scene->getNbActors(), 0u);
    EXPECT_TRUE(g_DebrisManager.blasts.empty());
    EXPECT_TRUE(g_DebrisManager.fragments.empty());
    g_DebrisManager.Update(17);
    g_DebrisManager.ReleaseAll();
    g_TrackManager.Clear();
}
