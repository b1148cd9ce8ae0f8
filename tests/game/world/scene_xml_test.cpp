/*
 * Checks how scene XML becomes physics actors, joints and objects, and how the names and number
 * lists in it are read. The fixture makes a scene, moves into a temporary folder and empties the
 * global object list and the XML cache; Walk then parses a text and hands its root to
 * LoadSceneNode, and the tests inspect the returned actors, the scene and g_ObjectsByName.
 * Elements such as MoveObjects work on g_LoadedObjects instead, so a test of them has to fill that
 * list first. Tests of included files go through LoadSceneXml with files written to the folder.
 */
#include "tests/game/world/brick_stand_in.h"
#include "game/state/named_constants.h"

#include "game/presentation/skin_mesh.h"
#include "game/world/object_factory.h"
#include "game/world/game_object.h"
#include "game/world/level_file.h"
#include "game/presentation/materials.h"
#include "game/world/physics_world.h"
#include "game/world/scene_xml.h"
#include "game/state/xml_cache.h"
#include "tests/support/test_support.h"

#include <tinyxml.h>

#include <gtest/gtest.h>

#include <filesystem>
#include <memory>
#include <string>
#include <vector>

TEST(NamedConstants, NamesGiveTheirValuesWithoutRegardToCase)
{
    // The table is the whole vocabulary: "30" is found because it is a row, while "31" gives -1
    // since digits are not parsed. A bare prefix such as "D3DRS_" is no match, and null counts as
    // not found.
    const struct {
        const char* name;
        int value;
    } cases[] = {
        {"0", 0},
        {"30", 30},
        {"true", 1},
        {"FALSE", 0},
        {"D3DBLEND_BOTHINVSRCALPHA", 13},
        {"D3DRS_ZENABLE", 7},
        {"d3drs_alphablendenable", 27},
        {"D3DRS_WRAP7", 135},
        {"D3DRS_NORMALORDER", 173},
        {"D3DTSS_ADDRESSU", 13},
        {"D3DTSS_RESULTARG", 28},
        {"D3DTOP_MODULATE2X", 5},
        {"D3DTOP_LERP", 26},
        {"D3DTADDRESS_MIRRORONCE", 5},
        {"NX_JOINT_PRISMATIC", 0},
        {"NX_JOINT_POINT_IN_PLANE", 5},
        {"NX_JOINT_D6", 9},
        {"revolute", 1},
        {"NX_JF_VISUALIZATION", 2},
        {"CHARSET", 1},
        {"ANSI_CHARSET", 0},
        {"HANGEUL_CHARSET", 129},
        {"RUSSIAN_CHARSET", 204},
        // Not in the table.
        {"NONE", -1},
        {"31", -1},
        {"", -1},
        {"D3DRS_", -1},
    };
    for (const auto& c : cases) EXPECT_EQ(LookupNamedConstant(c.name), c.value) << c.name;
    EXPECT_EQ(LookupNamedConstant(nullptr), -1);
}

TEST(NamedConstants, EveryNameIsFoundAtItsOwnRowOrAnEarlierOneOfTheSameValue)
{
    // Values are compared and not row numbers, so a name may stand in the table twice as long as
    // both rows agree. A later row with another value would be hidden by the first and fails here.
    for (int i = 0; i < g_NamedConstantCount; ++i) {
        const NamedConstant& row = g_NamedConstants[i];
        EXPECT_EQ(LookupNamedConstant(row.name), row.value) << row.name;
    }
}

TEST(NumberReaders, Vec3KeepsMissingNumbersAndQuatPutsTheFirstNumberLast)
{
    // Starting from 7, 8, 9 shows which places are written: "1 2" gives 1, 2, 9 and still returns
    // 0. A caller that needs defaults has to put them in the array before the call.
    float v[3] = {7, 8, 9};
    EXPECT_EQ(ParseVec3("1 2", v), 0);
    EXPECT_FLOAT_EQ(v[0], 1);
    EXPECT_FLOAT_EQ(v[1], 2);
    EXPECT_FLOAT_EQ(v[2], 9);
    EXPECT_EQ(ParseVec3(nullptr, v), E_FAIL);

    float q[4] = {0, 0, 0, 0};
    EXPECT_EQ(ParseQuat("0.5 1 2 3", q), 0);  // alpha first -> r, g, b, a
    EXPECT_FLOAT_EQ(q[0], 1);
    EXPECT_FLOAT_EQ(q[1], 2);
    EXPECT_FLOAT_EQ(q[2], 3);
    EXPECT_FLOAT_EQ(q[3], 0.5f);
    EXPECT_EQ(ParseQuat(nullptr, q), E_FAIL);
}

// ---------------------------------------------------------------------------------------------
// The scene walk

namespace {

// Scene files of these tests live in a folder of their own, under names no other test uses:
// the XML cache keeps every document for the rest of the run.
class SceneXml : public testing::Test {
protected:
    void SetUp() override
    {
        ASSERT_EQ(CreatePhysics(), 0);
        CreateScene(0, -9.8f, 0);
        m_Old = std::filesystem::current_path();
        std::filesystem::current_path(m_Dir.path());
        g_LoadedObjects.clear();
        // Relative paths are cache keys: forget documents read from another test's folder.
        g_XMLCache.Clear();
    }
    void TearDown() override
    {
        // The level is cleared but physics stays up; the next SetUp calls CreatePhysics again and
        // expects 0 from it. The old folder comes back before m_Dir is destroyed with the fixture.
        ClearLevel();
        std::filesystem::current_path(m_Old);
    }

    // Parses the text and walks it at the position; the actors made go to the returned list.
    std::vector<NxActor*> Walk(const std::string& xml, const NxVec3& at = NxVec3(0, 0, 0))
    {
        m_Documents.emplace_back(std::make_unique<TiXmlDocument>());
        m_Documents.back()->Parse(xml.c_str());
        // A fresh list for the call, separate from g_LoadedObjects: a test that wants the walk's
        // actors there assigns the result itself.
        std::vector<NxActor*> actors;
        LoadSceneNode(m_Documents.back()->RootElement(), at, NxMat33(), actors);
        return actors;
    }

    static size_t Joints() { return g_Scene->getNbJoints(); }

    zn::test::TempDir m_Dir;
    std::filesystem::path m_Old;
    std::vector<std::unique_ptr<TiXmlDocument>> m_Documents;
};

void ExpectNear(const NxVec3& a, const NxVec3& b)
{
    EXPECT_NEAR(a.x, b.x, 1e-4f);
    EXPECT_NEAR(a.y, b.y, 1e-4f);
    EXPECT_NEAR(a.z, b.z, 1e-4f);
}

}  // namespace

TEST_F(SceneXml, ShapesBecomeOneActorWithTheirPosesSizesAndFlags)
{
    const auto actors = Walk(R"(<Object type="None" name="shapes">
      <Shapes rotfrozen="1" disableGravity="1">
        <box dimensions="2 4 6" translation="1 2 3"/>
        <sphere/>
        <capsule radius="0.5" rotation="0 0 0.7071068 0.7071068"/>
        <pmap/><unknown/>
      </Shapes></Object>)",
                             NxVec3(0, 5, 0));
    ASSERT_EQ(actors.size(), 1u);
    NxActor* a = actors[0];
    EXPECT_TRUE(a->isDynamic());
    ExpectNear(a->getGlobalPosition(), NxVec3(0, 5, 0));
    EXPECT_TRUE(a->readBodyFlag(NX_BF_FROZEN_ROT));
    EXPECT_TRUE(a->readBodyFlag(NX_BF_DISABLE_GRAVITY));
    // Not given in the text, so this is a default, as are the sphere's radius 1 and the capsule's
    // height 1 below.
    EXPECT_FLOAT_EQ(a->getAngularDamping(), 0.5f);
    // Five elements but three shapes: pmap and unknown add none and do not stop the rest.
    ASSERT_EQ(a->getNbShapes(), 3u);
    NxShape* const* s = a->getShapes();
    ASSERT_NE(s[0]->isBox(), nullptr);
    ExpectNear(s[0]->isBox()->getDimensions(), NxVec3(1, 2, 3));  // half the given sizes
    ExpectNear(s[0]->getLocalPosition(), NxVec3(1, 2, 3));
    ASSERT_NE(s[1]->isSphere(), nullptr);
    EXPECT_FLOAT_EQ(s[1]->isSphere()->getRadius(), 1);
    ASSERT_NE(s[2]->isCapsule(), nullptr);
    EXPECT_FLOAT_EQ(s[2]->isCapsule()->getHeight(), 1);
    // A quarter turn about z takes the capsule's y axis onto -x.
    const NxMat34 pose = s[2]->getLocalPose();
    // Here the four numbers are x, y, z, w, not the order ParseQuat expects. A z and w of
    // 0.7071068 are the sine and cosine of 45 degrees, which makes a turn of 90, so M(0,1) is -sin
    // 90 = -1 and M(1,0) is 1.
    EXPECT_NEAR(pose.M(0, 1), -1, 1e-5f);
    EXPECT_NEAR(pose.M(1, 0), 1, 1e-5f);
    EXPECT_EQ(g_ObjectsByName.at("shapes"), a);
}

// One trigger shape is enough to make the whole actor static, though the box beside it is an
// ordinary shape. In the second object pmap yields no shape, so no actor is made, and the material
// element after it must do without one.
TEST_F(SceneXml, ATriggerShapeMakesAStaticActorAndEmptyShapesMakeNothing)
{
    const auto actors = Walk(R"(<Scene>
      <Object type="None" name="t"><Shapes><sphere radius="2" trigger="1"/><box/></Shapes></Object>
      <Object type="None" name="empty"><Shapes><pmap/></Shapes><material name="x"/></Object>
    </Scene>)");
    ASSERT_EQ(actors.size(), 1u);
    EXPECT_FALSE(actors[0]->isDynamic());
    EXPECT_TRUE(actors[0]->getShapes()[0]->getFlag(NX_TRIGGER_ENABLE));
    // A refused actor joins neither the walk's list nor the name map.
    EXPECT_EQ(g_ObjectsByName.count("empty"), 0u);
}

TEST_F(SceneXml, AMaterialAfterTheShapesGivesItsIndexAndDensityToThem)
{
    const std::string materials = (m_Dir / "walk_materials.xml").string();
    m_Dir.Write("walk_materials.xml", R"(<Materials>
      <Material name="walk_heavy" density="8"><NxMaterial restitution="0.3"/></Material>
    </Materials>)");
    ASSERT_EQ(g_MaterialManager.Load(materials.c_str()), 0);
    CMaterial* heavy = g_MaterialManager.Find("walk_heavy");
    ASSERT_NE(heavy, nullptr);

    // The same two boxes without a material, so the volumes cancel and the mass ratio is the
    // density ratio, 8 / 2 = 4. In the second text the material follows the shapes, so an actor
    // already made has to be changed; its name also matches in another case.
    const auto before =
        Walk(R"(<Object type="None" name="b"><Shapes><box/><box/></Shapes></Object>)");
    const auto after = Walk(R"(<Object type="None" name="a">
      <Shapes><box/><box/></Shapes><material name="WALK_HEAVY"/></Object>)");
    ASSERT_EQ(after.size(), 1u);
    NxShape* const* s = after[0]->getShapes();
    EXPECT_EQ(s[0]->getMaterial(), heavy->m_PhysicsIndex);
    EXPECT_EQ(s[1]->getMaterial(), heavy->m_PhysicsIndex);
    // Mass from the shapes at the material's density, not the 2 the actor was made with.
    EXPECT_NEAR(after[0]->getMass() / before[0]->getMass(), 8.0f / 2.0f, 1e-4f);
}

TEST_F(SceneXml, JointsJoinNamedObjectsAtTheWalkPositionAndTheLaterNameWins)
{
    const auto actors = Walk(R"(<Scene>
      <Object type="None" name="a"><Shapes><box/></Shapes></Object>
      <Object type="None" name="b"><Shapes><box/></Shapes></Object>
      <Object type="None" name="b"><Shapes><sphere/></Shapes></Object>
      <Joint type="nx_joint_revolute" object1="a" object2="b" anchor="1 0 0" axis="0 0 1"
             motor="1" maxForce="10" velTarget="2" breakForce="50" breakTorque="60"/>
      <Joint type="NONE" object1="a" object2="b"/>
      <Joint type="NX_JOINT_FIXED" object1="a" object2="nobody"/>
    </Scene>)",
                             NxVec3(0, 5, 0));
    ASSERT_EQ(actors.size(), 3u);
    EXPECT_EQ(g_ObjectsByName.at("b"), actors[2]);
    // Three Joint elements give two joints, as the type NONE makes nothing.
    ASSERT_EQ(Joints(), 2u);
    g_Scene->resetJointIterator();
    NxJoint* hinge = g_Scene->getNextJoint();
    ASSERT_EQ(hinge->getType(), NX_JOINT_REVOLUTE);
    NxActor *first = nullptr, *second = nullptr;
    hinge->getActors(&first, &second);
    EXPECT_EQ(first, actors[0]);
    EXPECT_EQ(second, actors[2]);
    const NxVec3 anchor = hinge->getGlobalAnchor();
    EXPECT_NEAR(anchor.x, 1, 1e-4f);
    // The anchor is given relative to the walk position: 0 + 5 = 5 in y.
    EXPECT_NEAR(anchor.y, 5, 1e-4f);
    NxReal force = 0, torque = 0;
    hinge->getBreakable(force, torque);
    EXPECT_FLOAT_EQ(force, 50);
    EXPECT_FLOAT_EQ(torque, 60);
    EXPECT_EQ(std::string(hinge->getName()).rfind("nx_joint_revolute", 0), 0u);
    NxMotorDesc motor;
    hinge->isRevoluteJoint()->getMotor(motor);
    EXPECT_FLOAT_EQ(motor.maxForce, 10);
    // The fixed joint to a missing object holds "a" to the world.
    NxJoint* fixed = g_Scene->getNextJoint();
    fixed->getActors(&first, &second);
    EXPECT_EQ(first, actors[0]);
    EXPECT_EQ(second, nullptr);
}

TEST_F(SceneXml, LoadedObjectsAreChainedMovedAndTurnedAndEffectorsJoinTwoObjects)
{
    // The second walk starts with an empty list of its own, so its elements reach these three
    // objects through the globals.
    g_LoadedObjects = Walk(R"(<Scene>
      <Object type="None" name="p"><Shapes><box/></Shapes></Object>
      <Object type="None" name="q"><Shapes><box translation="0 0 0"/></Shapes></Object>
      <Object type="None" name="r"><Shapes><box/></Shapes></Object>
    </Scene>)");
    ASSERT_EQ(g_LoadedObjects.size(), 3u);
    const size_t effectors = g_Scene->getNbEffectors();
    Walk(R"(<Scene>
      <FixedJointAll/>
      <MoveObjects x="1" y="0" z="-2"/>
      <RotateObjects y="1.5707963"/>
      <SpringDamperEffector object1="p" object2="r" springMaxCompressForce="5"/>
    </Scene>)");
    // A chain of three needs 3 - 1 = 2 joints, neighbour to neighbour.
    EXPECT_EQ(Joints(), 2u);
    EXPECT_EQ(g_Scene->getNbEffectors(), effectors + 1);
    for (NxActor* a : g_LoadedObjects) {
        // The objects turn in place after the move. A turn about the world's origin would have
        // carried (1, 0, -2) to (-2, 0, -1).
        ExpectNear(a->getGlobalPosition(), NxVec3(1, 0, -2));
        const NxMat33 m = a->getGlobalOrientation();
        EXPECT_NEAR(m(0, 2), 1, 1e-5f);  // identity times the turn about y
        EXPECT_NEAR(m(2, 0), -1, 1e-5f);
    }
}

TEST_F(SceneXml, AFileThatIncludesItselfStops)
{
    m_Dir.Write("walk_loop_a.xml", R"(<Scene>
      <Object type="None" name="loop"><Shapes><box/></Shapes></Object>
      <File name="walk_loop_b.xml"/><File name="walk_loop_a.xml"/>
    </Scene>)");
    m_Dir.Write("walk_loop_b.xml", R"(<Scene><File name="walk_loop_a.xml"/></Scene>)");
    std::vector<NxActor*> actors;
    // The file leads back to itself by two routes, through walk_loop_b.xml and directly. Both are
    // cut, so the box is made once.
    LoadSceneXml("walk_loop_a.xml", NxVec3(0, 0, 0), NxMat33(), actors);
    EXPECT_EQ(actors.size(), 1u);
    // A declaration before the root loads nothing.
    m_Dir.Write("walk_declared.xml",
                R"(<?xml version="1.0"?><Object type="None"><Shapes><box/></Shapes></Object>)");
    // TinyXML keeps a declaration as a node ahead of the root element. The list goes in with its
    // one actor, so a size still 1 means nothing was added.
    LoadSceneXml("walk_declared.xml", NxVec3(0, 0, 0), NxMat33(), actors);
    EXPECT_EQ(actors.size(), 1u);
}

TEST_F(SceneXml, AFileThatIncludesItselfUnderManySpellingsStopsSoon)
{
    // Each spelling is a new path to the chain, so without a bound on the whole load the walk
    // would branch twenty ways at each of its sixteen levels.
    std::string includes, spelling = "walk_many.xml";
    // Each round puts another "./" in front: walk_many.xml, ./walk_many.xml, ././walk_many.xml.
    // The twenty spellings name one file, but a comparison of path texts takes them for different
    // ones.
    for (int i = 0; i < 20; ++i, spelling = "./" + spelling)
        includes += "<File name=\"" + spelling + "\"/>";
    m_Dir.Write("walk_many.xml", "<Scene><Object type=\"None\"><Shapes><box/></Shapes></Object>" +
                                     includes + "</Scene>");
    std::vector<NxActor*> actors;
    LoadSceneXml("walk_many.xml", NxVec3(0, 0, 0), NxMat33(), actors);
    EXPECT_GE(actors.size(), 16u);
    EXPECT_LE(actors.size(), 256u);
    // A later load has the whole bound again.
    std::vector<NxActor*> again;
    LoadSceneXml("walk_many.xml", NxVec3(0, 0, 0), NxMat33(), again);
    EXPECT_EQ(again.size(), actors.size());
}

TEST_F(SceneXml, AClothElementOnAnotherKindOfObjectLeavesItsActorAlone)
{
    const auto actors = Walk(R"(<Object type="brick" name="notcloth">
      <Shapes><box/></Shapes><Cloth cloth="1" width="4" height="4"/></Object>)");
    ASSERT_EQ(actors.size(), 1u);
    ASSERT_EQ(g_Scene->getNbActors(), 1u);
    EXPECT_EQ(g_Scene->getActors()[0], actors[0]);
    // EnsureBrickClass is not called in this test, so the actor may have no object, and then this
    // last check is passed over.
    if (CGrObject* object = CGrObject::FromUserData(actors[0]->userData)) {
        EXPECT_EQ(object->m_Actor, actors[0]);
    }
}

TEST_F(SceneXml, ModelsAndFramesGoToTheObjectsThatAskForThem)
{
    ASSERT_TRUE(EnsureBrickClass());
    // A minimal text model with no geometry, just the frame Body with Lid inside it, in the folder
    // where a bare model name is looked up.
    m_Dir.Write("Data/SkinMeshes/scenetest_box.x",
                "xof 0303txt 0032\n"
                "Frame Body {\n"
                "  FrameTransformMatrix { "
                "1.0,0.0,0.0,0.0,0.0,1.0,0.0,0.0,0.0,0.0,1.0,0.0,0.0,0.0,0.0,1.0;; }\n"
                "  Frame Lid { }\n"
                "}\n");
    // The model element stands before Shapes in the first object and after it in the second, and
    // the spelling of the name differs in case; neither may matter.
    const auto actors = Walk(R"(<Scene>
      <Object type="brick" name="first"><SkinMesh name="SceneTest_Box.x"/><Shapes><box/></Shapes></Object>
      <Object type="brick" name="second"><Shapes><box/></Shapes><mesh name="scenetest_box.x" frameNode="Lid"/></Object>
      <Object type="brick" name="third"><Shapes><box/></Shapes><SkinMesh name="no_such_model.x"/></Object>
    </Scene>)");
    ASSERT_EQ(actors.size(), 3u);
    CGrObject* first = CGrObject::FromUserData(actors[0]->userData);
    CGrObject* second = CGrObject::FromUserData(actors[1]->userData);
    CGrObject* third = CGrObject::FromUserData(actors[2]->userData);
    ASSERT_TRUE(first && second && third);
    ASSERT_NE(first->m_Mesh, nullptr);
    EXPECT_EQ(first->m_Flags & (OF_HAS_MODEL | OF_HAS_FRAME), OF_HAS_MODEL);
    EXPECT_EQ(second->m_Mesh, first->m_Mesh);  // one instance per name
    ASSERT_NE(second->m_FrameNode, nullptr);
    EXPECT_EQ(second->m_FrameNode->m_Name, "Lid");
    EXPECT_EQ(third->m_Mesh, nullptr);

    // A walk-level "mesh" gives its model to every object the walk has loaded.
    std::vector<NxActor*> list = {actors[2]};
    // Built by hand instead of with Walk, whose list starts empty; here the list must already hold
    // the third object, which has no model yet.
    m_Documents.emplace_back(std::make_unique<TiXmlDocument>());
    m_Documents.back()->Parse(R"(<Scene><mesh name="scenetest_box.x"/></Scene>)");
    LoadSceneNode(m_Documents.back()->RootElement(), NxVec3(0, 0, 0), NxMat33(), list);
    EXPECT_EQ(third->m_Mesh, first->m_Mesh);
}
