// The cloth on a real scene: its grid and links from the "Cloth" element, grids that cannot be
// built, corners hung on named objects, hits, wind, gravity, and its level record.
#include <cmath>
#include <cstdio>
#include <string>

#include "game/objects/ball.h"
#include "game/objects/bullet.h"
#include "game/objects/cloth.h"
#include "game/world/level_file_io.h"
#include "game/world/level_file_writer.h"
#include "tests/game/objects/objects_fixture.h"

namespace {

// Each test builds a cloth from XML on the scene of ObjectsTest and reads back its particles,
// links and queued commands. Some let time pass with Run; others call OnContact or Load directly,
// so just the rule under test acts.
class ClothTest : public zn::test::ObjectsTest {
protected:
    void SetUp() override
    {
        ObjectsTest::SetUp();
        // The tests' expected numbers rest on this material: density 0.02 sets the particle mass,
        // brickEnergy 3 is what the hit tables count down from, and exploseType 4 decides how the
        // cloth dies.
        Materials(R"(<Material name="testcloth" density="0.02">
                       <Extra brickEnergy="3" exploseType="4" exploseDelay="100"/>
                     </Material>)");
    }
    void TearDown() override
    {
        // The level is cleared while the base fixture still stands, so the cloths and posts go
        // before whatever ObjectsTest takes down.
        ClearLevel();
        ObjectsTest::TearDown();
    }
    // A cloth object file with the given "Cloth" attributes, after two posts named left and
    // right at x = -6 and 6 (static, up to y 6).
    static std::string ClothXml(const std::string& attributes, bool posts = false)
    {
        std::string xml = "<Scene>";
        // The posts come ahead of the cloth in the file, and the lu, ru, ld and rd attributes
        // refer to them by these names.
        if (posts)
            xml += R"(<Object type="metall" name="left"><Shapes>
                        <box dimensions="0.4 6 0.4" translation="-6 3 0" trigger="1"/>
                      </Shapes></Object>
                      <Object type="metall" name="right"><Shapes>
                        <box dimensions="0.4 6 0.4" translation="6 3 0" trigger="1"/>
                      </Shapes></Object>)";
        // The attributes go unchecked into the Cloth element, so a test can pass bad values. The
        // sphere of radius 0.5 is the shape the particle mass is computed from.
        xml += R"(<Object type="cloth" name="sheet"><Shapes><sphere radius="0.5"/></Shapes>
                  <material name="testcloth"/><Cloth )" +
               attributes + "/></Object></Scene>";
        return xml;
    }
    // Returns null when no loaded actor carries a cloth, which the tests of unbuildable grids rely
    // on. The type is checked before the cast because the posts come back in the same list.
    CCloth* LoadCloth(const std::string& attributes, const NxVec3& at = NxVec3(0, 0, 0),
                      bool posts = false)
    {
        for (NxActor* actor : Load(ClothXml(attributes, posts), at))
            if (CGrObject* object = CGrObject::FromUserData(actor->userData))
                if (object->m_Type == OT_CLOTH) return static_cast<CCloth*>(object);
        return nullptr;
    }
    // Row 0 is the bottom row and column 0 the end with the smallest x, so in a grid of 8 rows and
    // 10 columns (7, 9) is the top corner at the large-x end.
    static NxVec3 At(const CCloth& cloth, int row, int column)
    {
        return cloth.Particle(row, column)->getCMassGlobalPosition();
    }
    // Passes of the game's own order: physics, objects, commands.
    static void Run(int passes)
    {
        for (int i = 0; i < passes; ++i) {
            // Physics takes seconds and the objects take milliseconds, so both calls advance the
            // same 17 ms. Commands queued by the objects are processed last, so their effect on
            // motion shows in the next pass.
            StepPhysics(0.017f);
            UpdateObjects(17);
            g_CommandQueue.Process();
        }
    }
};

TEST_F(ClothTest, TheDefaultGridNarrowsUpwardAndLinksEveryNeighbour)
{
    const int bricks = g_ObjectRegistry.brickCount;
    const NxU32 effectors = g_Scene->getNbEffectors();
    CCloth* cloth = LoadCloth(R"(cloth="1")", NxVec3(0, 6, 3));
    ASSERT_NE(cloth, nullptr);
    EXPECT_EQ(g_ObjectRegistry.brickCount, bricks + 1);  // a member of the brick family
    // 10 columns by 8 rows.
    ASSERT_EQ(cloth->m_ExtraActors.size(), 80u);
    // 9 * 8 = 72 links along the rows, 10 * 7 = 70 up the columns and 2 * 9 * 7 = 126 diagonals,
    // two to a cell, make 268.
    EXPECT_EQ(g_Scene->getNbEffectors() - effectors, 268u);
    EXPECT_EQ(cloth->m_Actor, cloth->m_ExtraActors[0]);
    // The bottom row is 12 wide (cells of 1.2), the top row 10.25, rows 1.25 apart, around
    // the object's place.
    EXPECT_NEAR(At(*cloth, 0, 1).x - At(*cloth, 0, 0).x, 1.2f, 1e-4f);
    // The spacing is the row's width divided by the number of columns, not of gaps: 10.25 / 10
    // here, and 12 / 10 = 1.2 in the bottom row.
    EXPECT_NEAR(At(*cloth, 7, 1).x - At(*cloth, 7, 0).x, 1.025f, 1e-4f);
    EXPECT_NEAR(At(*cloth, 1, 0).y - At(*cloth, 0, 0).y, 1.25f, 1e-4f);
    EXPECT_NEAR(At(*cloth, 0, 0).x + At(*cloth, 0, 9).x, 0.0f, 1e-4f);
    // Opposite rows lie evenly about the object's y of 6, so their heights add up to 12.
    EXPECT_NEAR(At(*cloth, 0, 0).y + At(*cloth, 7, 0).y, 12.0f, 1e-4f);
    EXPECT_NEAR(At(*cloth, 3, 3).z, 3.0f, 1e-4f);
    // Every particle carries the cloth and answers to its own id.
    for (size_t i = 0; i < cloth->m_ExtraActors.size(); ++i) {
        NxActor* particle = cloth->m_ExtraActors[i];
        ASSERT_EQ(particle->userData, cloth);
        EXPECT_EQ(particle->getGroup(), CG_BRICK);
        // The ids run on from the cloth's own in particle order, so one cloth takes a block of 80
        // and the last id handed out is m_Id + 79.
        EXPECT_EQ(cloth->GetId(particle), cloth->m_Id + int(i));
        EXPECT_EQ(FindActorByObjectId(cloth->m_Id + int(i)), particle);
    }
    EXPECT_EQ(g_LastObjectId, cloth->m_Id + 79);
    // The material's density makes the particles' masses, and its energy the cloth's.
    EXPECT_EQ(cloth->m_Energy, 3);
    // Mass is density times the volume of a sphere of radius 0.5, where 0.125 is the radius cubed:
    // about 0.0105.
    EXPECT_NEAR(cloth->m_Actor->getMass(), 0.02f * 4.0f / 3.0f * 3.14159265f * 0.125f, 1e-5f);
}

TEST_F(ClothTest, AGridThatCannotBeBuiltLeavesNoObject)
{
    const int bricks = g_ObjectRegistry.brickCount;
    const NxU32 actors = g_Scene->getNbActors();
    // In turn: the switch off or absent, a side below two particles, zero and negative sides,
    // grids of 20000 and 18000 particles, and a width that is not a number.
    for (const char* attributes :
         {R"(cloth="0")", R"(width="10")", R"(cloth="1" width="1")", R"(cloth="1" height="1")",
          R"(cloth="1" width="0" height="0")", R"(cloth="1" width="-4")",
          R"(cloth="1" width="200" height="100")", R"(cloth="1" width="2000" height="9")",
          R"(cloth="1" fWidth="nan")"}) {
        SCOPED_TRACE(attributes);
        EXPECT_EQ(LoadCloth(attributes), nullptr);
        EXPECT_EQ(g_ObjectRegistry.brickCount, bricks);  // the level can still be cleared
        EXPECT_EQ(g_Scene->getNbActors(), actors);
    }
}

// The grid is read from the Cloth element alone. The same attributes on Extra still give a cloth
// object, but with its single loaded actor and no extra particles.
TEST_F(ClothTest, ClothOnExtraIsNotAGrid)
{
    const std::string xml = R"(<Object type="cloth" name="sheet"><Shapes><sphere radius="0.5"/>
        </Shapes><Extra cloth="1" width="4" height="4"/></Object>)";
    const NxU32 actors = g_Scene->getNbActors();
    std::vector<NxActor*> made = Load(xml);
    ASSERT_EQ(made.size(), 1u);
    EXPECT_EQ(g_Scene->getNbActors(), actors + 1);
    CCloth* cloth = Object<CCloth>(made[0]);
    ASSERT_NE(cloth, nullptr);
    EXPECT_TRUE(cloth->m_ExtraActors.empty());
}

TEST_F(ClothTest, CornersHangOnNamedObjects)
{
    CCloth* cloth = LoadCloth(R"(cloth="1" width="6" height="4" fWidth="10" fWidth2="10" fHeight="4"
                     translation="0 4 0" lu="left" ru="right" ld="nowhere" rd="right")",
                              NxVec3(0, 0, 0), true);
    ASSERT_NE(cloth, nullptr);
    int joints = 0;
    // The scene keeps one joint iterator, so it has to be reset before getNextJoint can be counted
    // on to start from the first joint.
    g_Scene->resetJointIterator();
    for (NxU32 i = 0; i < g_Scene->getNbJoints(); ++i) {
        NxJoint* joint = g_Scene->getNextJoint();
        NxActor* a[2] = {nullptr, nullptr};
        joint->getActors(&a[0], &a[1]);
        EXPECT_EQ(joint->getType(), NX_JOINT_SPHERICAL);
        // rfind with position 0 can match at the very start only, which makes this a prefix test:
        // any other name gives npos.
        EXPECT_EQ(std::string(joint->getName()).rfind("NX_JOINT_FIXED", 0), 0u);
        EXPECT_EQ(a[0]->userData, cloth);
        ++joints;
    }
    // "ld" names nothing: three corners hang.
    EXPECT_EQ(joints, 3);
    // The bottom-right corner was moved up and out before it was hung.
    EXPECT_NEAR(At(*cloth, 0, 5).x - At(*cloth, 0, 4).x, 10.0f / 6 + 0.15f, 1e-4f);
    // Particles of one row start at equal height, so the whole 0.25 comes from the corner's shift.
    // Sideways the normal gap of 10 / 6 grows by 0.15.
    EXPECT_NEAR(At(*cloth, 0, 5).y - At(*cloth, 0, 4).y, 0.25f, 1e-4f);
}

TEST_F(ClothTest, HungByTheTopItSagsAndTheWindBlowsIt)
{
    const std::string sheet = R"(cloth="1" width="8" height="6" fWidth="11.6" fWidth2="11.6"
                                 fHeight="6" translation="0 4 0" lu="left" ru="right")";
    CCloth* still = LoadCloth(sheet, NxVec3(0, 0, 0), true);
    ASSERT_NE(still, nullptr);
    still->SetFrozen(false);
    // Both places are noted before the first pass, as the sag and the hold of the corner are
    // measured against them. Row 5 is the top row, where lu hangs.
    const NxVec3 middle = At(*still, 0, 4), corner = At(*still, 5, 0);
    Run(120);
    EXPECT_LT(At(*still, 0, 4).y, middle.y - 0.3f);  // sagged
    EXPECT_LT(At(*still, 5, 0).distance(corner), 0.3f);  // still on its post
    EXPECT_NEAR(At(*still, 0, 4).z, 0.0f, 0.05f);
    // The first sheet goes together with its posts, so the names left and right belong to one pair
    // again when the second sheet is loaded.
    ClearLevel();

    // Gusts push random particles away from the player (the wind is an acceleration).
    CCloth* blown = LoadCloth(sheet + R"( wind="0 0 4")", NxVec3(0, 0, 0), true);
    ASSERT_NE(blown, nullptr);
    blown->SetFrozen(false);
    EXPECT_TRUE(blown->m_Flags & CLF_WIND);
    UpdateObjects(17);
    // The cloth is updated once for each of its 8 * 6 = 48 particles, and each update's 17 ms
    // exceeds the 10 ms interval, so each queues one push. The queue has not been processed yet,
    // so all of them can still be counted.
    EXPECT_EQ(Pending(CK_FORCE).size(), blown->m_ExtraActors.size());  // every update, at 10 ms
    Run(60);
    // The pushes land on random particles, so the mean over the sheet is tested rather than the
    // place of any one of them.
    float z = 0;
    for (NxActor* p : blown->m_ExtraActors) z += p->getCMassGlobalPosition().z;
    EXPECT_GT(z / float(blown->m_ExtraActors.size()), 0.2f);  // blown away from the player
    // Touching the board stills the wind for good.
    NxActor* board = Board();
    blown->OnContact(board, NX_NOTIFY_ON_START_TOUCH);
    EXPECT_FALSE(blown->m_Flags & CLF_WIND);
    // The wind is stopped three ways at once: the flag is cleared, the interval becomes very long
    // and the vector is zeroed.
    EXPECT_EQ(blown->m_WindInterval, 100000);
    EXPECT_TRUE(blown->m_Wind.isZero());
}

TEST_F(ClothTest, HitsTakeEnergyByBallModeAndBulletType)
{
    struct Case {
        const char* what;
        int type;
        uint32_t ballFlags;
        int32_t bulletType;
        int hits;
        int energyLeft;  // from 3
    };
    // Two hits by a small ball cost one point between them, and a third costs nothing more. A
    // powerful ball and bullets 2 and 3 take all the energy at once.
    const Case cases[] = {
        {"ball", OT_BALL, 0, 0, 1, 2},
        {"powerful ball", OT_BALL, BF_POWERFUL, 0, 1, 0},
        {"big ball: one point, unlike a brick", OT_BALL, BF_BIG, 0, 1, 2},
        {"explosive ball: one point", OT_BALL, BF_EXPLOSIVE, 0, 1, 2},
        {"small ball, twice", OT_BALL, BF_SMALL, 0, 2, 2},
        {"small ball, three times", OT_BALL, BF_SMALL, 0, 3, 2},
        {"bullet 1", OT_BULLET, 0, 1, 1, 2},
        {"bullet 2", OT_BULLET, 0, 2, 1, 0},
        {"bullet 3", OT_BULLET, 0, 3, 1, 0},
        {"bullet 4: no damage", OT_BULLET, 0, 4, 1, 3},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        CCloth* cloth = LoadCloth(R"(cloth="1" width="3" height="3")");
        ASSERT_NE(cloth, nullptr);
        NxActor* hitter = Sphere(c.type, NxVec3(20, 1, 0), 0.5f, true);
        CGrObject* object = CGrObject::FromUserData(hitter->userData);
        if (c.type == OT_BULLET) {
            // A real bullet on the actor, so its type can be read; the level takes it along.
            hitter->userData = nullptr;
            // The actor's pointer is cleared before the delete, so it does not refer to a freed
            // object until AttachActor gives it the bullet.
            delete object;
            auto* bullet = new CBullet;
            bullet->AttachActor(hitter);
            bullet->m_BulletType = c.bulletType;
        } else {
            object->m_Flags |= c.ballFlags;
        }
        for (int i = 0; i < c.hits; ++i) cloth->OnContact(hitter, NX_NOTIFY_ON_START_TOUCH);
        // The end of a touch takes nothing.
        cloth->OnContact(hitter, NX_NOTIFY_ON_END_TOUCH);
        EXPECT_EQ(cloth->m_Energy, c.energyLeft);
        ClearLevel();
    }
}

TEST_F(ClothTest, ItDiesAsABrickThroughAnyOfItsParticles)
{
    CCloth* cloth = LoadCloth(R"(cloth="1" width="4" height="3")");
    ASSERT_NE(cloth, nullptr);
    // Energy and countdown are set by hand, so the death itself is tested without depending on the
    // damage rules.
    cloth->m_Energy = 0;
    cloth->m_DeathCountdown = 100;
    // The countdown runs once per particle and step: 12 particles, one step is 204 ms.
    UpdateObjects(17);
    EXPECT_TRUE(cloth->m_Flags & OF_DYING);  // explosion type 4: falls out of play
    EXPECT_TRUE(cloth->m_Flags & OF_JOINTS_BROKEN);
    // From 100 the countdown goes 83, 66, 49, 32, 15, -2. Falling below zero ends the cloth and
    // sets 100000, and the other six of the twelve updates each take 17 from that, leaving 99898.
    EXPECT_EQ(cloth->m_DeathCountdown, 100000 - 17 * 6);  // died at the sixth update
    for (NxActor* p : cloth->m_ExtraActors) EXPECT_EQ(p->getGroup(), 5);
    // Removal releases every particle, and the cloth goes with the first.
    cloth->Remove();
    int releases = 0;
    // Only releases aimed at this cloth's particles are counted, as the queue may hold other
    // commands.
    for (CCommand* c : Pending(CK_RELEASE_ACTOR)) releases += c->target->userData == cloth;
    EXPECT_EQ(releases, 12);
    // The count is read between Remove and Process, because the object goes only when the queued
    // releases are carried out. Twelve releases must lower it by one, not twelve.
    const int bricks = g_ObjectRegistry.brickCount;
    g_CommandQueue.Process();
    EXPECT_EQ(g_ObjectRegistry.brickCount, bricks - 1);
}

TEST_F(ClothTest, TheLevelRecordBringsBackGridWindAndCorners)
{
    zn::test::TempDir game;
    std::filesystem::create_directories(game / "Data/Levels");
    const std::u16string savedFolder = g_GameFolder;
    // LoadLevel gets a bare file name, so the game folder has to point at the directory that holds
    // Data/Levels.
    g_GameFolder = game.path().u16string();

    CCloth* cloth = LoadCloth(R"(cloth="1" width="5" height="4" translation="0 4 0" wind="1 0 2"
                     lu="left" ru="right")",
                              NxVec3(0, 0, 5), true);
    ASSERT_NE(cloth, nullptr);
    // The id and the corner's place are copied now because loading replaces the level, after which
    // the old cloth pointer must not be used. The loaded cloth is found again by this id.
    const int id = cloth->m_Id;
    const NxVec3 corner = At(*cloth, 3, 4);
    std::FILE* file = std::fopen((game / "Data/Levels/cloth.lvl").c_str(), "wb");
    ASSERT_NE(file, nullptr);
    ASSERT_EQ(WriteLevelFile(file, LevelBlueprint{}), 0);
    std::fclose(file);

    ASSERT_EQ(LoadLevel("cloth.lvl"), 0);
    g_GameFolder = savedFolder;
    NxActor* first = FindActorByObjectId(id);
    ASSERT_NE(first, nullptr);
    CCloth* loaded = Object<CCloth>(first);
    ASSERT_NE(loaded, nullptr);
    ASSERT_EQ(loaded->m_ExtraActors.size(), 20u);
    EXPECT_EQ(loaded->m_ExtraActors[0], first);
    // 16 links along the rows, 15 up the columns and 24 diagonals make 55. This is the scene's
    // total and not a difference, so links left over from the old cloth would show.
    EXPECT_EQ(g_Scene->getNbEffectors(), 4u * 4 + 5u * 3 + 2u * 4 * 3);
    EXPECT_NEAR(At(*loaded, 3, 4).distance(corner), 0.0f, 1e-4f);
    EXPECT_TRUE(loaded->m_Flags & CLF_WIND);
    EXPECT_EQ(loaded->m_WindInterval, 10);
    EXPECT_EQ(loaded->m_Wind, NxVec3(1, 0, 2));
    for (NxActor* p : loaded->m_ExtraActors) EXPECT_EQ(p->userData, loaded);
    // The corner joints came back from the joint section, on particles 15 and 19.
    int joints = 0;
    g_Scene->resetJointIterator();
    for (NxU32 i = 0; i < g_Scene->getNbJoints(); ++i) {
        NxActor* a[2] = {nullptr, nullptr};
        g_Scene->getNextJoint()->getActors(&a[0], &a[1]);
        // Particles are stored row by row, so the top row of this grid 5 wide and 4 high runs from
        // 3 * 5 = 15 to 19, its two corners.
        EXPECT_TRUE(a[0] == loaded->m_ExtraActors[15] || a[0] == loaded->m_ExtraActors[19]);
        ++joints;
    }
    EXPECT_EQ(joints, 2);
}

// Gives the four bytes of a value, lowest first, so 7 becomes 07 00 00 00. The shifts work on an
// unsigned copy, which keeps them well defined for negative values such as -5.
std::string Le32(int32_t v)
{
    const uint32_t u = uint32_t(v);
    return std::string{char(u), char(u >> 8), char(u >> 16), char(u >> 24)};
}

TEST_F(ClothTest, ADamagedRecordReadsNothingFurther)
{
    // The bit patterns of the floats 10, 12 and 10, ordinary sizes, so a refusal comes from the
    // width and height or from the missing particles.
    const std::string floats = Le32(0x41200000) + Le32(0x41400000) + Le32(0x41200000);
    struct Case {
        const char* what;
        int32_t width, height;
    };
    // 65536 * 65537 is 2^32 + 65536, which a 32-bit product would cut down to 65536. The 2 by 2
    // grid is a valid size, but its record ends after the floats.
    const Case cases[] = {{"one column", 1, 8},
                          {"one row", 10, 1},
                          {"negative", -5, 8},
                          {"past the buffers", 300, 300},
                          {"grown past 32 bits", 65536, 65537},
                          {"particles missing", 2, 2}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        const std::string record = Le32(7) + Le32(0) + Le32(c.width) + Le32(c.height) + floats;
        std::FILE* file = std::tmpfile();
        std::fwrite(record.data(), 1, record.size(), file);
        // A stream must be repositioned between writing and reading, and Load has to start at the
        // first byte.
        std::rewind(file);
        NxSphereShapeDesc sphere;
        NxActorDesc desc;
        NxBodyDesc body;
        desc.shapes.pushBack(&sphere);
        desc.body = &body;
        desc.density = 1;
        CCloth cloth;
        cloth.AttachActor(g_Scene->createActor(desc));
        EXPECT_EQ(cloth.Load(file), E_FAIL);
        // The failure has to show on the file as well as in the result, so that later reads which
        // check the stream stop too.
        EXPECT_FALSE(levelio::Good(file));
        std::fclose(file);
        ClearLevel();
    }
}

}  // namespace

namespace {

TEST_F(ClothTest, TurningTheClothTurnsItsWindAtTheSameStrength)
{
    CCloth* cloth = LoadCloth(R"(cloth="1" width="2" height="2" wind="0 0 4")");
    ASSERT_NE(cloth, nullptr);
    NxMat33 quarter;
    // A quarter turn about y carries (0, 0, 4) to (4, 0, 0).
    quarter.rotY(1.5707963f);
    cloth->Rotate(quarter);
    EXPECT_NEAR(cloth->m_Wind.x, 4.0f, 1e-4f);
    EXPECT_NEAR(cloth->m_Wind.z, 0.0f, 1e-4f);
    // A turn that leaves no wind at all keeps the wind there was.
    NxMat33 flat;
    // The zero matrix turns any wind into a zero vector, which has no direction left to give the
    // old strength to.
    flat.zero();
    cloth->Rotate(flat);
    EXPECT_NEAR(cloth->m_Wind.magnitude(), 4.0f, 1e-4f);
    // Moving the cloth moves every particle by the offset.
    const NxVec3 before = At(*cloth, 1, 1);
    // Particle (1, 1) is the last of the four and not the cloth's m_Actor, so this shows that the
    // move reaches the extra actors.
    cloth->Translate(1, 2, 3);
    EXPECT_NEAR(At(*cloth, 1, 1).distance(before + NxVec3(1, 2, 3)), 0.0f, 1e-4f);
}

}  // namespace
