// The physics world on real scenes: reports routed to the objects, the trigger table, joints,
// releasing actors and the lookups.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "game/world/command_queue.h"
#include "game/world/game_object.h"
#include "game/state/game_state.h"
#include "game/world/object_factory.h"
#include "game/world/physics_world.h"

namespace {

std::vector<std::string> g_Log;

// A plain object of a given type code that writes down what happens to it.
class LoggingObject : public CGrObject {
public:
    explicit LoggingObject(int type, const char* tag) : m_Tag(tag) { m_Type = type; }
    ~LoggingObject() override { g_Log.push_back(m_Tag + " deleted"); }
    void OnContact(NxActor* other, uint32_t events) override
    {
        CGrObject* o = CGrObject::FromUserData(other->userData);
        g_Log.push_back(m_Tag + " touches " + (o ? static_cast<LoggingObject*>(o)->m_Tag : "?") +
                        " " + std::to_string(events));
    }
    void Die() override { g_Log.push_back(m_Tag + " dies"); }
    void Remove() override { g_Log.push_back(m_Tag + " removed"); }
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
        g_CommandQueue.ClearAll();
        ReleasePhysics();
    }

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
                if (c->kind != CK_FREE && (any || c->target == target)) ++n;
            }
        return n;
    }
    static void Steps(int n)
    {
        for (int i = 0; i < n; ++i) StepPhysics(0.017f);
    }
};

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
        g_Log.clear();
        NxActor* zone = Actor(NxVec3(0, 0, 0), false, 1.0f, true);
        NxActor* mover = Actor(NxVec3(0, 3, 0), true, 0.25f);
        Attach(zone, c.triggerType, "T", 0);
        Attach(mover, c.otherType, "O", 0);
        Steps(90);  // falls through: enter, stays, leaves
        std::vector<std::string> expect;
        if (!c.expect.empty()) expect.push_back(c.expect);
        EXPECT_EQ(g_Log, expect) << c.triggerType << " " << c.otherType;
        ReleaseActor(zone);
        ReleaseActor(mover);
    }
}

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
    EXPECT_EQ(CreateJoint(10, a, b, anchor, axis, 0, 0, 0, 0, 0, nullptr), nullptr);
    EXPECT_EQ(CreateJoint(-1, a, b, anchor, axis, 0, 0, 0, 0, 0, nullptr), nullptr);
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
