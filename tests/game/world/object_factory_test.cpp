// The factory gives each type its group, shape groups and body flags; the collision and
// reporting tables hold what the game's table says.
#include <gtest/gtest.h>

#include <string>
#include <utility>

#include "game/world/game_object.h"
#include "game/world/object_factory.h"
#include "game/world/physics_world.h"
#include "tests/support/test_support.h"

namespace {

// Stands in for the object classes: SetGroup does what the base's is for.
class PlainObject : public CGrObject {
public:
    // The type comes from the template argument below, so a wrong entry in the registry shows up
    // as a wrong m_Type.
    explicit PlainObject(int type) { m_Type = type; }
    void SetGroup(int group) override { SetActorGroup(m_Actor, group); }
};

// The registry takes a plain function pointer that receives just the actor, so the code has to be
// baked into one function per type.
template <int Code> CGrObject* MakePlain(NxActor*) { return new PlainObject(Code); }

// The fold makes one registration per code. Called with OT_TRAIN + 1 it covers 0 to 26, including
// 0 for explosions.
template <int... Codes> void RegisterAll(std::integer_sequence<int, Codes...>)
{
    (RegisterObjectClass(Codes, &MakePlain<Codes>), ...);
}

class ObjectFactoryTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        // Classes are registered before any object is made, and the collision groups are set after
        // CreatePhysics because they are stored in the SDK it creates.
        RegisterAll(std::make_integer_sequence<int, OT_TRAIN + 1>());
        ASSERT_EQ(CreatePhysics(), 0);
        ASSERT_EQ(SetupCollisionGroups(), 0);
        ASSERT_NE(g_Scene, nullptr);
    }
    void TearDown() override
    {
        ReleasePhysics();
        for (int code = 0; code <= OT_TRAIN; ++code) RegisterObjectClass(code, nullptr);
    }
    // Makes a dynamic actor with up to three spheres in a row at x = 0, 1, 2. Three is the size of
    // the array, so a larger count would run past it.
    NxActor* Actor(int shapes)
    {
        // The actor descriptor stores pointers to these, so they must live until createActor
        // returns.
        NxSphereShapeDesc s[3];
        NxActorDesc desc;
        NxBodyDesc body;
        for (int i = 0; i < shapes; ++i) {
            s[i].radius = 0.5f;
            s[i].localPose.t = NxVec3(float(i), 0, 0);
            desc.shapes.pushBack(&s[i]);
        }
        // Without a body the actor would be static and have no body flags to test; the density
        // lets PhysX work out the mass.
        desc.body = &body;
        desc.density = 1;
        return g_Scene->createActor(desc);
    }
    static NxU32 BodyFlags(NxActor* a)
    {
        NxU32 flags = 0;
        // Rebuilds the mask from single reads, bits 1 to 128. A body with its three rotation axes
        // frozen gives 16 + 32 + 64 = 112.
        for (NxU32 bit = 1; bit <= 128; bit <<= 1)
            if (a->readBodyFlag(static_cast<NxBodyFlag>(bit))) flags |= bit;
        return flags;
    }
};

TEST_F(ObjectFactoryTest, EachTypeGetsItsGroupsAndFlags)
{
    struct Row {
        int code;
        int group;
        int firstShape, secondShape;
        NxU32 flags;
        bool secondTrigger;
    };
    const Row rows[] = {
        {1, 7, 7, 7, 255, false},  // board: kinematic, no gravity, frozen
        {2, 6, 6, 6, 0, false},   {3, 1, 9, 1, 4, false},     {4, 2, 2, 2, 0, false},
        {5, 3, 3, 3, 112, false}, {6, 5, 5, 5, 127, false},   {7, 5, 5, 5, 1, false},
        {8, 5, 5, 5, 127, false}, {9, 8, 5, 8, 0, true},      {10, 10, 10, 10, 127, false},
        {11, 2, 2, 2, 0, false},  {12, 2, 2, 2, 112, false},  {13, 2, 2, 2, 0, false},
        {14, 2, 2, 2, 0, false},  {15, 2, 2, 2, 0, false},    {16, 2, 2, 2, 0, false},
        {17, 2, 2, 2, 0, false},  {18, 2, 2, 2, 0, false},    {19, 2, 2, 2, 0, false},
        {20, 2, 2, 2, 0, false},  {21, 2, 2, 2, 113, false},  {22, 2, 2, 2, 0, false},
        {23, 2, 2, 2, 0, false},  {24, 12, 12, 12, 0, false}, {25, 2, 2, 2, 0, false},
        {26, 2, 2, 2, 0, false},  {0, 4, 4, 4, 0, false},
    };
    for (const Row& r : rows) {
        // Two shapes let the first differ from the second: type 3 puts its first shape in group 9
        // and its second in 1, and type 9 makes just the second a trigger.
        NxActor* actor = Actor(2);
        ASSERT_NE(actor, nullptr);
        // Code 0 is refused by CreateObjectByType, so an explosion has to be made by name.
        CGrObject* o = r.code ? CreateObjectByType(r.code, actor) : CreateObject("explose", actor);
        ASSERT_NE(o, nullptr) << r.code;
        EXPECT_EQ(o->m_Type, r.code);
        // The actor's userData is the way back from a physics callback to the game object.
        EXPECT_EQ(CGrObject::FromUserData(actor->userData), o);
        EXPECT_EQ(actor->getGroup(), r.group) << r.code;
        EXPECT_EQ(actor->getShapes()[0]->getGroup(), r.firstShape) << r.code;
        EXPECT_EQ(actor->getShapes()[1]->getGroup(), r.secondShape) << r.code;
        EXPECT_EQ(BodyFlags(actor), r.flags) << r.code;
        EXPECT_EQ(actor->getShapes()[1]->getFlag(NX_TRIGGER_ENABLE), r.secondTrigger) << r.code;
        EXPECT_FALSE(actor->getShapes()[0]->getFlag(NX_TRIGGER_ENABLE)) << r.code;
        if (r.code == OT_FIREROCKET) {
            EXPECT_EQ(actor->getLinearVelocity(), NxVec3(0, 15, 0));
        }
        ReleaseActor(actor);
    }
}

// The split into a first shape in group 5 and a trigger depends on a count of exactly two. With
// one or three shapes, each keeps the bullet group and stays solid.
TEST_F(ObjectFactoryTest, BulletWithoutExactlyTwoShapesKeepsThemAllSolid)
{
    for (int shapes : {1, 3}) {
        NxActor* actor = Actor(shapes);
        ASSERT_NE(CreateObject("bullet", actor), nullptr);
        for (NxU32 i = 0; i < actor->getNbShapes(); ++i) {
            EXPECT_EQ(actor->getShapes()[i]->getGroup(), CG_BULLET) << shapes;
            EXPECT_FALSE(actor->getShapes()[i]->getFlag(NX_TRIGGER_ENABLE)) << shapes;
        }
        ReleaseActor(actor);
    }
}

TEST_F(ObjectFactoryTest, NamesAndCodes)
{
    // Starts before the calls below so that their trace output is caught.
    zn::test::TraceCapture trace;
    NxActor* actor = Actor(1);
    CGrObject* ball = CreateObject("Ball", actor);
    ASSERT_NE(ball, nullptr);
    EXPECT_EQ(ball->m_Type, OT_BALL);
    ReleaseActor(actor);
    // "brickx" shows that the whole word must match, not just its beginning.
    for (const char* name : {"none", "", "brickx"}) {
        actor = Actor(1);
        EXPECT_EQ(CreateObject(name, actor), nullptr) << name;
        EXPECT_EQ(actor->userData, nullptr);
        ReleaseActor(actor);
    }
    EXPECT_TRUE(trace.Contains("Unknown object type\n"));
    EXPECT_EQ(CreateObject("ball", nullptr), nullptr);
    actor = Actor(1);
    // 27 is one past the last code. The same actor then takes a train, so a refused call leaves it
    // fit for use.
    EXPECT_EQ(CreateObjectByType(27, actor), nullptr);
    EXPECT_EQ(CreateObjectByType(0, actor), nullptr);  // explosions have no code
    CGrObject* train = CreateObjectByType(26, actor);
    ASSERT_NE(train, nullptr);
    EXPECT_EQ(train->m_Type, OT_TRAIN);
    ReleaseActor(actor);
    EXPECT_STREQ(ObjectTypeName(26), "train");
    EXPECT_STREQ(ObjectTypeName(24), "metall");
    // Names do not round-trip for code 0: it is created as "explose" but reported as "none".
    EXPECT_STREQ(ObjectTypeName(0), "none");
    // A kind whose class is not there makes nothing, and the actor stays bare.
    RegisterObjectClass(OT_TREE, nullptr);
    actor = Actor(1);
    EXPECT_EQ(CreateObject("tree", actor), nullptr);
    EXPECT_EQ(actor->userData, nullptr);
}

TEST_F(ObjectFactoryTest, CollisionTableAsTheGameSetsIt)
{
    // '+' on, '-' off, '.' left at the default (collides); rows and columns 0..12.
    const char* table[13] = {
        ".....-.......",  // 0
        "..+---+.-.+-+",  // 1 ball
        ".++---..+--++",  // 2 brick
        ".-----++-----",  // 3 prize
        ".------+--.-+",  // 4 explosion
        "-------------",  // 5 out of play
        ".+.+--..-.---",  // 6 bat
        "...++-..++--+",  // 7 board
        ".-+----+----+",  // 8 bullet
        "..----.+-.+-+",  // 9 ball's first shape
        ".+--.----+...",  // 10 wall
        ".-+-------...",  // 11 board's first shape
        ".++-+--+++...",  // 12 metal block
    };
    for (int a = 0; a < 13; ++a) {
        for (int b = 0; b < 13; ++b) {
            // Guards the index below: a row typed too short would be read past its end.
            ASSERT_EQ(std::string(table[a]).size(), 13u);
            char want = table[a][b];
            bool on = g_PhysicsSDK->getGroupCollisionFlag(NxCollisionGroup(a), NxCollisionGroup(b));
            // '.' and '+' both expect a collision; the two signs just tell the reader which were
            // set on purpose. For ball and bullet, table[1][8] is '-', so the flag must be off.
            EXPECT_EQ(on, want != '-') << a << "-" << b;
            // The flag must be the same in both orders, so a change to one cell of the table needs
            // its mirror cell changed too.
            EXPECT_EQ(
                on, g_PhysicsSDK->getGroupCollisionFlag(NxCollisionGroup(b), NxCollisionGroup(a)));
        }
    }
}

TEST_F(ObjectFactoryTest, ReportingPairs)
{
    const std::pair<int, int> starts[] = {{8, 2}, {8, 7},  {6, 3},  {7, 3},  {1, 2}, {1, 6},
                                          {2, 2}, {10, 9}, {10, 1}, {12, 8}, {12, 1}};
    for (auto [a, b] : starts) {
        // Compares the whole value and not one bit, so an extra notification on a pair fails as
        // well.
        EXPECT_EQ(g_PhysicsSDK->getActorGroupPairFlags(NxActorGroup(a), NxActorGroup(b)),
                  NxU32(NX_NOTIFY_ON_START_TOUCH))
            << a << "-" << b;
    }
    // Board and ball report when they part, not when they meet.
    EXPECT_EQ(g_PhysicsSDK->getActorGroupPairFlags(7, 1), NxU32(NX_NOTIFY_ON_END_TOUCH));
    // A pair nobody asked for reports nothing, though its shapes may still collide.
    EXPECT_EQ(g_PhysicsSDK->getActorGroupPairFlags(1, 3), 0u);
    EXPECT_EQ(g_PhysicsSDK->getActorGroupPairFlags(2, 7), 0u);
}

// PhysX filters collisions by shape group but reports contacts by actor group. Setting one without
// the other would leave an object colliding as one kind and reporting as another.
TEST_F(ObjectFactoryTest, SetActorGroupSetsActorAndEveryShape)
{
    NxActor* actor = Actor(3);
    SetActorGroup(actor, 12);
    EXPECT_EQ(actor->getGroup(), 12);
    for (NxU32 i = 0; i < 3; ++i) EXPECT_EQ(actor->getShapes()[i]->getGroup(), 12);
    // A null actor must be ignored; getting past this call is the check.
    SetActorGroup(nullptr, 3);
}

}  // namespace
