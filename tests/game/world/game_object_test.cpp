/*
 * Tests CGrObject and the functions around it, first on objects without a real actor (ids, flags,
 * light slots, the saved record), then through a fixture on actors of a real physics scene. Much
 * of the state is global: the last id, the light slots, the score and the command queue. Tests
 * therefore set that state first or compare with a value read beforehand. Where an object on the
 * stack is tied to an actor, the test sets userData back to null before the object goes out of
 * scope.
 */
#include "game/world/game_object.h"
#include "game/presentation/materials.h"
#include "scores/score.h"

#include "engine/effects/particle_manager.h"
#include "game/world/command_queue.h"
#include "game/world/physics_world.h"
#include "tests/support/test_support.h"

#include <gtest/gtest.h>

#include <string>

using zn::test::TempDir;

namespace {

// Gives an object any type number without needing the class that normally goes with it.
struct TypedObject : CGrObject {
    explicit TypedObject(int type) { m_Type = type; }
};

// Puts the lowest byte first whatever the machine's own order: 17 becomes the bytes 17, 0, 0, 0.
// The unsigned copy keeps the shifts well defined for negative input, so -1 gives four bytes of
// 255.
std::string Le32(int32_t v)
{
    const uint32_t u = uint32_t(v);
    return std::string{char(u), char(u >> 8), char(u >> 16), char(u >> 24)};
}

// The length goes first and no closing zero is written, so "Body" takes 4 + 4 = 8 bytes.
std::string Str(const std::string& s) { return Le32(int32_t(s.size())) + s; }

// Closes the file when the scope ends, which also flushes what was written. After a failed open f
// is null and the destructor does nothing.
struct OpenFile {
    explicit OpenFile(const std::filesystem::path& p, const char* mode = "rb")
        : f(std::fopen(p.c_str(), mode))
    {
    }
    ~OpenFile()
    {
        if (f) std::fclose(f);
    }
    FILE* f;
};

}  // namespace

TEST(GameObject, UserDataIsAGameObjectOnlyWithTheTag)
{
    CGrObject object;
    EXPECT_EQ(CGrObject::FromUserData(&object), &object);
    EXPECT_EQ(CGrObject::FromUserData(nullptr), nullptr);
    // Anything else whose first word differs, however it is laid out.
    struct Foreign {
        const void* word = "not a tag";
        // Makes the struct at least as large as a real object, so the test concerns the first word
        // alone and not the size.
        char rest[sizeof(CGrObject)] = {};
    } foreign;
    EXPECT_EQ(CGrObject::FromUserData(&foreign), nullptr);
}

TEST(GameObject, SmallUserDataIsNotReadPastItsEnd)
{
    // A debris record or a test's marker can be a single word: under the address sanitizer a
    // read past it stops the test.
    auto* word = new int(7);
    EXPECT_EQ(CGrObject::FromUserData(word), nullptr);
    delete word;
    // An object that is gone is not one any more, even at the same address.
    auto* object = new CGrObject;
    void* address = object;
    delete object;
    EXPECT_EQ(CGrObject::FromUserData(address), nullptr);
}

// The counter once stepped a signed int past its largest value (undefined; UBSan aborts).
TEST(GameObject, IdsStartAgainAtOneAfterTheLargest)
{
    // One below the largest id, so a takes INT32_MAX itself, b has to wrap, and c shows that
    // counting goes on normally from there.
    g_LastObjectId = INT32_MAX - 1;
    CGrObject a, b, c;
    EXPECT_EQ(a.m_Id, INT32_MAX);
    EXPECT_EQ(b.m_Id, 1);
    EXPECT_EQ(c.m_Id, 2);
    g_LastObjectId = -5;  // never stored so, but still a valid id next
    // A plain increment would give -4; ids at or below zero are skipped and counting starts at 1.
    CGrObject d;
    EXPECT_EQ(d.m_Id, 1);
}

TEST(GameObject, FreshObjectsTakeTheNextIdAndStartValues)
{
    g_LastObjectId = 41;
    CGrObject a;
    CGrObject b;
    EXPECT_EQ(a.m_Id, 42);
    EXPECT_EQ(b.GetId(nullptr), 43);
    EXPECT_EQ(g_LastObjectId, 43);
    EXPECT_EQ(a.m_Flags, 0u);
    EXPECT_EQ(a.m_Scale, 1.0f);
    EXPECT_EQ(a.m_TextureFrame, -1);
    // Only the range is checked: any start value from 0 to 9999 passes.
    EXPECT_LT(a.m_AnimClock, 10000u);
    EXPECT_EQ(a.AsBrick(), nullptr);
}

TEST(GameObject, TypeNames)
{
    // Type numbers without a name of their own, such as 0 and 10, share "None" with type 7, so the
    // name cannot be used to tell types apart.
    const std::pair<int, const char*> cases[] = {
        {1, "Board"},         {2, "Bat"},  {3, "Ball"},  {4, "Brick"}, {5, "Prize"},
        {6, "Shadow Caster"}, {7, "None"}, {8, "Light"}, {10, "None"}, {0, "None"},
    };
    for (const auto& [type, name] : cases) EXPECT_STREQ(TypedObject(type).TypeName(), name) << type;
}

TEST(GameObject, LightSlotsInUseAreNeverHandedOutAgain)
{
    // Three calls give neighbouring slots only if no gap was left among them, so the test hands
    // back every slot it takes.
    const int first = AcquireObjectLightIndex();
    const int second = AcquireObjectLightIndex();
    const int third = AcquireObjectLightIndex();
    EXPECT_EQ(second, first + 1);
    EXPECT_EQ(third, first + 2);
    const int count = g_ObjectLightCount;
    // With slots 1, 2 and 3 held, freeing 1 leaves a count of 2. Choosing count + 1 would then
    // hand out 3, which is still in use; the search has to find 1.
    ReleaseObjectLightIndex(first);
    EXPECT_EQ(g_ObjectLightCount, count - 1);
    // The freed slot comes back, not the count + 1 that a live light still holds.
    EXPECT_EQ(AcquireObjectLightIndex(), first);
    ReleaseObjectLightIndex(second);
    ReleaseObjectLightIndex(second);  // twice frees once
    EXPECT_EQ(g_ObjectLightCount, count - 1);
    ReleaseObjectLightIndex(first);
    ReleaseObjectLightIndex(third);
    // Releasing index 0 must change nothing: the three real slots alone account for the count - 3
    // below.
    ReleaseObjectLightIndex(0);
    EXPECT_EQ(g_ObjectLightCount, count - 3);
}

TEST(GameObject, AMaterialsScoreCountsOnceWhateverTheDeaths)
{
    CMaterial material;
    material.m_BrickScore = 25;
    CGrObject object;
    object.m_Material = &material;
    // The score is global and may already hold points from elsewhere, so the test measures the
    // gain.
    const int before = ScoreGetScore();
    object.CountScoreOnce();
    object.CountScoreOnce();
    EXPECT_EQ(ScoreGetScore(), before + 25);
    object.m_Material = nullptr;
}

TEST(GameObject, FlagOperationsRunOnce)
{
    CGrObject object;
    object.m_Flags = OF_CARRIED;
    // No actor is attached here, so this call and the ones below must also work without one.
    object.Die();
    object.Die();
    // The mask leaves out other bits that Die may set; these two must be on after the first call
    // and still on after the second.
    EXPECT_EQ(object.m_Flags & (OF_SCORE_COUNTED | OF_JOINTS_BROKEN),
              uint32_t(OF_SCORE_COUNTED | OF_JOINTS_BROKEN));
    object.ShatterOnce();
    EXPECT_TRUE(object.m_Flags & OF_SHATTERED);
    object.Reset();
    EXPECT_FALSE(object.m_Flags & OF_CARRIED);
    // A null mesh or frame must leave its flag clear, because the flag says that there is one.
    object.SetMesh(nullptr);
    object.SetFrameNode(nullptr);
    EXPECT_FALSE(object.m_Flags & (OF_HAS_MODEL | OF_HAS_FRAME));
    object.SetFrozen(true);
    EXPECT_TRUE(object.m_Flags & OF_FROZEN);
    object.SetFrozen(false);
    EXPECT_FALSE(object.m_Flags & OF_FROZEN);
}

TEST(GameObject, ExtraActorsAreCopiedLastFirst)
{
    CGrObject object;
    // Made-up addresses are enough because the copy moves pointers and never follows them.
    auto* a = reinterpret_cast<NxActor*>(0x10);
    auto* b = reinterpret_cast<NxActor*>(0x20);
    object.m_ExtraActors = {a, b};
    // Three old entries go in and two come out, which shows that the copy replaces the vector's
    // contents and does not append to them.
    std::vector<NxActor*> out = {a, a, a};
    object.CopyChildrenReversed(out);
    EXPECT_EQ(out, (std::vector<NxActor*>{b, a}));
    object.m_ExtraActors.clear();  // not real actors: the destructor must not touch them
}

TEST(GameObject, LoadReadsTheCommonRecordAndRefusesDamagedOnes)
{
    TempDir dir;
    const std::string light(104, '\x01');
    const uint32_t all = OF_HAS_MATERIAL | OF_HAS_MODEL | OF_HAS_FRAME | OF_HAS_LIGHT | OF_DYING;
    // The record is the id, the flags, then one part for each flag that announces one, in this
    // order: material name, model name, frame name, 104 bytes of light. OF_DYING is stored in the
    // flags alone and adds no bytes.
    const std::string good =
        Le32(17) + Le32(int32_t(all)) + Str("brick_red") + Str("brick.x") + Str("Body") + light;
    {
        OpenFile file(dir.Write("ok.bin", good + "class data"));
        CGrObject object;
        ASSERT_EQ(object.Load(file.f), S_OK);
        EXPECT_EQ(object.m_Id, 17);
        // No material manager knows "brick_red": the object goes without a material.
        EXPECT_EQ(object.m_Flags, all & ~OF_HAS_MATERIAL);
        EXPECT_EQ(object.m_Material, nullptr);
        // Here that is 8 bytes of id and flags, 13 + 11 + 8 for the three strings and 104 for the
        // light: 144 in all.
        EXPECT_EQ(std::ftell(file.f), long(good.size()));  // class data follows untouched
    }
    struct Case {
        const char* name;
        std::string bytes;
    };
    // Each case breaks off or misleads at a different part of the record. The cut string announces
    // 8 bytes and brings 3; the cut light has 50 of its 104.
    const Case bad[] = {
        {"no flags", Le32(17)},
        {"string longer than its buffer",
         Le32(17) + Le32(OF_HAS_MATERIAL) + Str(std::string(260, 'a'))},
        {"negative length", Le32(17) + Le32(OF_HAS_MODEL) + Le32(-1)},
        {"string cut short", Le32(17) + Le32(OF_HAS_FRAME) + Le32(8) + "abc"},
        {"light cut short", Le32(17) + Le32(OF_HAS_LIGHT) + std::string(50, '\0')},
    };
    for (const Case& c : bad) {
        SCOPED_TRACE(c.name);
        OpenFile file(dir.Write("bad.bin", c.bytes));
        CGrObject object;
        // The constructor has already given out an id. A failed Load must leave it in place,
        // although 17 was read from the file before the damage was met.
        const int32_t id = object.m_Id;
        EXPECT_EQ(object.Load(file.f), E_FAIL);
        EXPECT_EQ(object.m_Id, id);  // nothing half read
        EXPECT_EQ(object.m_Flags, 0u);
    }
    CGrObject object;
    EXPECT_EQ(object.Load(nullptr), E_FAIL);
}

TEST(GameObject, SaveWritesARecordThatLoadReadsBack)
{
    TempDir dir;
    TypedObject saved(4);
    saved.m_Flags = OF_HAS_LIGHT | OF_DYING | OF_HAS_MODEL;
    {
        // The inner block closes the file before it is opened again below; otherwise the bytes
        // could still sit in the write buffer.
        OpenFile file(dir / "obj.bin", "wb");
        ASSERT_EQ(saved.Save(file.f), S_OK);
    }
    OpenFile file(dir / "obj.bin");
    int32_t type = 0;
    // Save puts the type in front of the record but Load begins at the id. A reader has to take
    // these four bytes first, or Load would use the type as the id.
    ASSERT_EQ(std::fread(&type, 4, 1, file.f), 1u);
    EXPECT_EQ(type, 4);
    CGrObject loaded;
    ASSERT_EQ(loaded.Load(file.f), S_OK);
    EXPECT_EQ(loaded.m_Id, saved.m_Id);
    EXPECT_EQ(loaded.m_Flags, saved.m_Flags);
    // Being at the end shows that Load consumed exactly what Save wrote, so records can follow one
    // another in a file.
    EXPECT_EQ(std::fgetc(file.f), EOF);
}

namespace {

// Objects on actors of a real scene.
class GameObjectOnActorTest : public testing::Test {
protected:
    void SetUp() override
    {
        // The queue outlives a scene, so commands left by an earlier test could name actors that
        // no longer exist.
        g_CommandQueue.ClearAll();
        ASSERT_EQ(CreatePhysics(), 0);
        CreateScene(0, -9.8f, 0);
        ASSERT_NE(g_Scene, nullptr);
    }
    void TearDown() override
    {
        // Pending commands hold bare actor pointers, so they go before the physics that owns those
        // actors.
        g_CommandQueue.ClearAll();
        ReleasePhysics();
    }
    // Makes a moving sphere of radius 0.5 whose mass comes from the density. The descriptor only
    // points at the shape and body, so both must live until createActor returns. The caller gets
    // null if the scene refuses it.
    static NxActor* Ball(const NxVec3& position)
    {
        NxSphereShapeDesc shape;
        shape.radius = 0.5f;
        NxBodyDesc body;
        NxActorDesc desc;
        desc.shapes.pushBack(&shape);
        desc.body = &body;
        desc.density = 1;
        desc.globalPose.t = position;
        return g_Scene->createActor(desc);
    }
};

// Replaces the base Update, so a walk only records its steps and cannot queue a removal.
struct CountingObject : CGrObject {
    void Update(int stepMs, float) override { updates.push_back(stepMs); }
    std::vector<int> updates;
};

}  // namespace

TEST_F(GameObjectOnActorTest, AttachPointsTheActorHereAndNamesIt)
{
    NxActor* actor = Ball(NxVec3(0, 1, 0));
    ASSERT_NE(actor, nullptr);
    g_LastObjectId = 16;
    TypedObject wall(10);
    wall.AttachActor(actor);
    EXPECT_EQ(actor->userData, &wall);
    EXPECT_EQ(CGrObject::FromUserData(actor->userData), &wall);
    // The name is the type name and the id: type 10 has no name of its own, and the id after 16 is
    // 17.
    EXPECT_STREQ(actor->getName(), "None 17");
    EXPECT_FLOAT_EQ(wall.GetPosition().y, 1.0f);
    actor->userData = nullptr;
}

TEST_F(GameObjectOnActorTest, DeletingAnObjectClearsEveryActorThatCarriesIt)
{
    NxActor* main = Ball(NxVec3(0, 1, 0));
    NxActor* particle = Ball(NxVec3(2, 1, 0));
    NxActor* other = Ball(NxVec3(4, 1, 0));
    auto* cloth = new CGrObject;
    cloth->AttachActor(main);
    // The main actor is listed here as well as being attached, so the destructor meets it twice
    // and must cope with that.
    cloth->m_ExtraActors = {main, particle};
    particle->userData = cloth;
    CGrObject neighbour;
    neighbour.AttachActor(other);
    delete cloth;
    EXPECT_EQ(main->userData, nullptr);
    EXPECT_EQ(particle->userData, nullptr);
    EXPECT_EQ(other->userData, &neighbour);  // only actors that carried it
    UpdateObjects(17);  // the walk meets no freed object
    other->userData = nullptr;
}

TEST_F(GameObjectOnActorTest, WalkerUpdatesEveryCarryingActorLastFirst)
{
    NxActor* a = Ball(NxVec3(0, 1, 0));
    NxActor* b = Ball(NxVec3(2, 1, 0));
    CountingObject object;
    object.AttachActor(a);
    b->userData = &object;  // a second carrier, as a cloth's particle
    EXPECT_EQ(UpdateObjects(34), 0);
    // The walk goes by actors and not by objects: two carriers mean two updates in one pass, each
    // with the full step of 34.
    EXPECT_EQ(object.updates, (std::vector<int>{34, 34}));
    a->userData = b->userData = nullptr;
}

TEST_F(GameObjectOnActorTest, UnfreezingRestoresRotationLockAndKeepsCarriedObjectsKinematic)
{
    struct Case {
        const char* name;
        bool rotationFrozen, carried, noGravity;
    };
    const Case cases[] = {
        {"plain", false, false, false},
        {"rotation frozen before", true, false, false},
        {"carried by a track", false, true, false},
        {"gravity off wanted", false, false, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        NxActor* actor = Ball(NxVec3(0, 1, 0));
        // Raised before the object is attached and frozen, so unfreezing has to bring back an
        // earlier state and not simply clear the flag.
        if (c.rotationFrozen) actor->raiseBodyFlag(NX_BF_FROZEN_ROT);
        CGrObject object;
        object.AttachActor(actor);
        if (c.carried) object.m_Flags |= OF_CARRIED;
        if (c.noGravity) object.m_Flags |= OF_NO_GRAVITY;
        object.SetFrozen(true);
        EXPECT_TRUE(actor->readBodyFlag(NX_BF_KINEMATIC));
        EXPECT_TRUE(actor->readBodyFlag(NX_BF_DISABLE_GRAVITY));
        object.SetFrozen(false);
        EXPECT_FALSE(object.m_Flags & OF_FROZEN);
        // Each flag returns to what its own case asks for. A carried object stays kinematic yet
        // gets its gravity back, and a no-gravity object moves freely again with gravity still
        // off.
        EXPECT_EQ(actor->readBodyFlag(NX_BF_FROZEN_ROT), c.rotationFrozen);
        EXPECT_EQ(actor->readBodyFlag(NX_BF_KINEMATIC), c.carried);
        EXPECT_EQ(actor->readBodyFlag(NX_BF_DISABLE_GRAVITY), c.noGravity);
        actor->userData = nullptr;
    }
}

TEST_F(GameObjectOnActorTest, FallenAndShrunkObjectsAreQueuedForRemovalOnce)
{
    struct Case {
        const char* name;
        float y;
        float scale;
        bool shrinking;
        bool removed;
    };
    // Both limits are strict. A step of 1.7 shrinks the scale by 0.051, so 0.051 ends at about 0
    // and stays, while 0.05 ends at -0.001 and is removed.
    const Case cases[] = {
        {"at y = -10 stays", -10.0f, 1.0f, false, false},
        {"below -10 goes", -10.5f, 1.0f, false, true},
        {"scale reaching 0 stays this step", 0.0f, 0.051f, true, false},
        {"scale below 0 goes", 0.0f, 0.05f, true, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // The count below is for the whole queue, so a removal left by the previous case would be
        // counted again.
        g_CommandQueue.ClearAll();
        NxActor* actor = Ball(NxVec3(0, c.y, 0));
        CGrObject object;
        object.AttachActor(actor);
        object.m_Scale = c.scale;
        if (c.shrinking) object.m_Flags |= OF_SHRINKING;
        object.Update(17, 1.7f);  // the scale falls by 1.7 x 0.03
        EXPECT_EQ(g_CommandQueue.PendingCount(), c.removed ? 1 : 0);
        if (c.shrinking) {
            EXPECT_NEAR(object.m_Scale, c.scale - 0.051f, 1e-6f);
        }
        if (c.removed) {
            object.Update(17, 1.7f);  // one release per actor, however often it is asked
            EXPECT_EQ(g_CommandQueue.PendingCount(), 1);
        }
        actor->userData = nullptr;
    }
}

TEST_F(GameObjectOnActorTest, WorldMatrixIsThePoseInRowVectorForm)
{
    NxActor* actor = Ball(NxVec3(0, 0, 0));
    NxMat33 rotation;
    // The quarter turn takes (1, 0, 0) to (0, 1, 0) and the shift by (1, 2, 3) then gives (1, 3,
    // 3). A matrix with its rotation transposed would give y = 2 - 1 = 1, which the check for 3
    // below catches.
    rotation.rotZ(1.5707963f);  // x axis onto y
    actor->setGlobalPose(NxMat34(rotation, NxVec3(1, 2, 3)));
    CGrObject object;
    object.AttachActor(actor);
    object.UpdateWorldMatrix();
    // A point transformed as a row vector lands where the pose puts it.
    const D3DXMATRIX& w = object.m_World;
    const float p[3] = {1, 0, 0};
    float out[3];
    for (int c = 0; c < 3; ++c)
        out[c] = p[0] * w.m[0][c] + p[1] * w.m[1][c] + p[2] * w.m[2][c] + w.m[3][c];
    // The physics library multiplies with the vector on the right, so this is an independent
    // answer to compare with the row-vector sum above.
    const NxVec3 expected = NxMat34(rotation, NxVec3(1, 2, 3)) * NxVec3(1, 0, 0);
    EXPECT_NEAR(out[0], expected.x, 1e-5f);
    EXPECT_NEAR(out[1], expected.y, 1e-5f);
    EXPECT_NEAR(out[2], expected.z, 1e-5f);
    EXPECT_NEAR(out[1], 3.0f, 1e-5f);
    // In row-vector form the shift sits in the last row, and the last column must stay 0, 0, 0, 1.
    EXPECT_EQ(w.m[0][3], 0.0f);
    EXPECT_EQ(w.m[3][3], 1.0f);
    actor->userData = nullptr;
}

TEST_F(GameObjectOnActorTest, DepartingObjectsLeaveTheirEffectsToPlayOut)
{
    TempDir particles;
    particles.Write("waterbubbles.xml", R"(<particles><particle type="waterbubble"/></particles>)");
    particles.Write("glow.xml", R"(<particles><particle type="smoke"/></particles>)");
    // Effects are looked up by name under this root, so "glow" below finds glow.xml.
    const std::string root = particles.path().string() + "/";
    g_ParticleManager.GetFolder().SetRoot(std::u16string(root.begin(), root.end()));

    // An object sinking into a mirror board bubbles where it went down, and keeps the effect.
    CMaterial sinking;
    sinking.m_ExploseType = 3;
    const int32_t mirrors = 16;
    // The registry keeps a pointer to this local number, so it has to be set back to null before
    // the test ends.
    g_ObjectRegistry.shadowType = &mirrors;
    NxActor* actor = Ball(NxVec3(3, 2, -4));
    auto* object = new CGrObject;
    object->AttachActor(actor);
    object->m_Material = &sinking;
    object->Die();
    g_ObjectRegistry.shadowType = nullptr;
    znParticleInstanceDX* bubbles = object->m_Particle.Get();
    ASSERT_NE(bubbles, nullptr);
    // The place comes from the actor's x and z, but the height is 0.1 and not the actor's own 2.
    EXPECT_EQ(bubbles->m_Position, D3DXVECTOR3(3, 0.1f, -4));
    EXPECT_EQ(bubbles->RefCount(), 2);  // the manager's list and the object's own

    // An effect following the actor stops following it when the actor goes.
    znParticleInstanceDX* glow = AttachEffect("glow", actor);
    ASSERT_NE(glow, nullptr);
    EXPECT_EQ(glow->m_User, actor);
    // The test never deletes the object itself; after this call its pointer must not be used. The
    // bubbles can still be read because the manager's list holds the other reference.
    ReleaseActor(actor);
    EXPECT_TRUE(bubbles->IsStopping());
    EXPECT_EQ(bubbles->RefCount(), 1);  // the object gave its reference back
    EXPECT_TRUE(glow->IsStopping());
    EXPECT_EQ(glow->m_Callback, nullptr);
    EXPECT_EQ(glow->m_User, nullptr);
}
