// The sample game's object files in a world on the game's device, loaded through the game's scene
// loader as the level writer loads them: what each scene element does (files, moves and turns,
// a model for all, fixed joints along a chain, a spring with a damper, joints by their names,
// planes, capsules, hulls, frames drawn alone, shapes left out, turned shapes, triggers); each
// bullet type against a row of bricks; a joint of every kind in the railway level with its
// motor turning; the render states of the see-through brick on the device; and every place the
// texture search looks, each brick of the search row showing the texture of its place.
#include "tests/game/render/frame_fixture.h"

#include <cmath>
#include <map>
#include <set>

#include "engine/effects/particle_manager.h"
#include "engine/effects/track_manager.h"
#include "game/objects/ball.h"
#include "game/objects/brick.h"
#include "game/objects/bullet.h"
#include "game/objects/command_kinds.h"
#include "game/render/render_frame.h"
#include "game/state/xml_cache.h"
#include "game/world/scene_xml.h"

namespace {

class SampleFeatures : public zn::test::FrameTest {
protected:
    SampleFeatures() : FrameTest(320, 240) {}

    void SetUp() override
    {
        FrameTest::SetUp();
        if (!std::filesystem::exists(zn::test::SampleGameDir() / "Data/Levels/level09.lvl"))
            GTEST_SKIP() << "the sample game is not built";
        std::filesystem::current_path(zn::test::SampleGameDir());
        m_OldFolder = g_GameFolder;
        g_GameFolder = zn::test::SampleGameDir().u16string();
        PointParticlesAtTheGameFolder();
        g_XMLCache.Clear();
        g_MaterialManager.Clear();
        g_SkinMeshManager.Clear();
        g_MaterialManager.Load("Data/Materials/materials.xml");
        RegisterCommandKinds();
        g_Now = 100000;
    }
    void TearDown() override
    {
        ClearLevel();
        g_TrackManager.Clear();
        g_XMLCache.Clear();
        for (znParticleInstanceDX* effect : g_ParticleManager.Instances()) effect->Stop();
        for (int i = 0; i < 20 && !g_ParticleManager.Instances().empty(); ++i)
            g_ParticleManager.UpdateAndRender(5000);
        if (!m_OldFolder.empty()) {
            g_GameFolder = m_OldFolder;
            PointParticlesAtTheGameFolder();
        }
        FrameTest::TearDown();
    }
    // As the graphics set-up points it, from the game folder now set.
    static void PointParticlesAtTheGameFolder()
    {
        znFolder& particles = g_ParticleManager.GetFolder();
        particles.SetRoot(g_GameFolder);
        particles.ChangeDirA("Data/Particles");
        particles.SetRootToCurrent();
    }
    // The actors a sample object file makes at the position, loaded into the game's list of
    // loaded objects as the level writer and the game's spawns load them: the moves, turns and
    // joints of a file act on that list.
    static std::vector<NxActor*> Spawn(const char* file, const NxVec3& at = NxVec3(0, 0, 0))
    {
        g_LoadedObjects.clear();
        LoadSceneXml(file, at, NxMat33(), g_LoadedObjects);
        return g_LoadedObjects;
    }
    static CGrObject* Of(NxActor* actor)
    {
        return actor ? CGrObject::FromUserData(actor->userData) : nullptr;
    }
    static std::vector<NxJoint*> Joints()
    {
        std::vector<NxJoint*> joints;
        g_Scene->resetJointIterator();
        while (NxJoint* joint = g_Scene->getNextJoint()) joints.push_back(joint);
        return joints;
    }
    // One pass of play: the frame (the objects' clocks and the effects run in it), physics,
    // objects, the commands; the blasts asked for on the way.
    void Pass(std::vector<float>* blasts = nullptr)
    {
        g_Now += 17;
        g_Step = 17;
        RenderFrame(17);
        StepPhysics(0.017f);
        UpdateObjects(17);
        for (int row = 0; blasts && row < 2; ++row)
            for (int slot = 0; slot < g_CommandQueue.Count(row); ++slot)
                if (g_CommandQueue.Slot(row, slot)->kind == CK_BLAST)
                    blasts->push_back(g_CommandQueue.Slot(row, slot)->valueA);
        g_CommandQueue.Process();
    }
    static bool Alive(int id)
    {
        NxActor* actor = FindActorByObjectId(id);
        const auto* brick = actor ? static_cast<CBrick*>(Of(actor)) : nullptr;
        return brick && brick->m_Energy >= 1;
    }

    std::u16string m_OldFolder;
};

}  // namespace

TEST_F(SampleFeatures, TheChainIsFourFilesMovedTurnedGivenOneModelAndJoinedInARow)
{
    const size_t jointsBefore = g_Scene->getNbJoints();
    const std::vector<NxActor*> chain = Spawn("Data/Objects/Bricks/chain.xml", NxVec3(0, 0, 16));
    ASSERT_EQ(chain.size(), 4u);
    float sum = 0;
    for (size_t i = 0; i < chain.size(); ++i) {
        CGrObject* link = Of(chain[i]);
        ASSERT_NE(link, nullptr);
        EXPECT_EQ(link->m_Type, OT_BRICK);
        // "mesh" gives every object of the walk the metal model.
        ASSERT_NE(link->m_Mesh, nullptr);
        EXPECT_EQ(link->m_Mesh, g_SkinMeshManager.Get("metal.x", device()));
        // Turned about the upright only.
        const NxMat33 turn = chain[i]->getGlobalOrientation();
        const NxVec3 up = turn * NxVec3(0, 1, 0), ahead = turn * NxVec3(1, 0, 0);
        EXPECT_NEAR(up.y, 1.0f, 1e-4f);
        EXPECT_GT(std::abs(ahead.z), 0.05f) << i;
        sum += chain[i]->getGlobalPosition().x;
        if (i > 0) {
            EXPECT_NEAR(chain[i]->getGlobalPosition().distance(chain[i - 1]->getGlobalPosition()),
                        3.0f, 0.05f);
        }
    }
    EXPECT_NEAR(sum / 4, 0.0f, 0.5f);  // the row is centred where it was spawned
    // One breakable fixed joint from each link to the next.
    const std::vector<NxJoint*> joints = Joints();
    ASSERT_EQ(joints.size(), jointsBefore + 3);
    std::set<std::pair<NxActor*, NxActor*>> pairs;
    for (NxJoint* joint : joints) {
        EXPECT_EQ(joint->getType(), NX_JOINT_FIXED);
        NxActor *a = nullptr, *b = nullptr;
        joint->getActors(&a, &b);
        pairs.insert({a, b});
        float force = 0, torque = 0;
        joint->getBreakable(force, torque);
        EXPECT_FLOAT_EQ(force, 30.0f);
        EXPECT_FLOAT_EQ(torque, 30.0f);
    }
    for (size_t i = 0; i + 1 < chain.size(); ++i)
        EXPECT_TRUE(pairs.count({chain[i], chain[i + 1]}) || pairs.count({chain[i + 1], chain[i]}))
            << i;
}

TEST_F(SampleFeatures, TheSpringPairFollowsAKnockAndSettlesBack)
{
    const size_t effectors = g_Scene->getNbEffectors();
    const std::vector<NxActor*> pair = Spawn("Data/Objects/Bricks/springs.xml", NxVec3(0, 0, 10));
    ASSERT_EQ(pair.size(), 2u);
    EXPECT_EQ(g_Scene->getNbEffectors(), effectors + 1);
    Spawn("Data/Objects/Board/board.xml");
    const float rest = pair[0]->getGlobalPosition().distance(pair[1]->getGlobalPosition());
    const NxVec3 start = pair[1]->getGlobalPosition();
    pair[0]->setLinearVelocity(NxVec3(-8, 0, 0));  // knocked away from its partner
    float farthest = 0;
    for (int i = 0; i < 30; ++i) {
        Pass();
        farthest = std::max(farthest, pair[1]->getGlobalPosition().distance(start));
    }
    EXPECT_GT(farthest, 0.2f);  // the other one is pulled after it
    for (int i = 0; i < 300; ++i) Pass();
    EXPECT_NEAR(pair[0]->getGlobalPosition().distance(pair[1]->getGlobalPosition()), rest, 0.3f);
}

TEST_F(SampleFeatures, ShapesFramesAndTriggersComeAsTheFilesSay)
{
    // A box with a "pmap" beside it: the pmap makes nothing; the long brick draws one frame.
    NxActor* longBrick = Spawn("Data/Objects/Bricks/brick_long.xml").at(0);
    EXPECT_EQ(longBrick->getNbShapes(), 1u);
    EXPECT_NE(longBrick->getShapes()[0]->isBox(), nullptr);
    ASSERT_NE(Of(longBrick)->m_FrameNode, nullptr);
    EXPECT_EQ(Of(longBrick)->m_FrameNode->m_Name, "Brick3");

    // A plane far below, kept static by its trigger box.
    NxActor* floor = Spawn("Data/Objects/Board/underfloor.xml").at(0);
    EXPECT_FALSE(floor->isDynamic());
    ASSERT_EQ(floor->getNbShapes(), 2u);
    NxPlaneShape* plane = floor->getShapes()[0]->isPlane();
    ASSERT_NE(plane, nullptr);
    NxVec3 normal;
    float d = 0;
    plane->getPlane(normal, d);
    EXPECT_NEAR(normal.y, 1.0f, 1e-5f);
    EXPECT_FLOAT_EQ(d, -40.0f);
    EXPECT_TRUE(floor->getShapes()[1]->getFlag(NX_TRIGGER_ENABLE));

    // The rocket's capsule is turned to lie along its flight.
    NxActor* rocket = Spawn("Data/Objects/Bullets/rocket.xml", NxVec3(0, 3, -10)).at(0);
    ASSERT_NE(rocket->getShapes()[0]->isCapsule(), nullptr);
    const NxVec3 axis = rocket->getShapes()[0]->getGlobalPose().M * NxVec3(0, 1, 0);
    EXPECT_NEAR(std::abs(axis.z), 1.0f, 1e-3f);

    // A hull from the physics mesh folder, and a standing capsule.
    NxActor* rock = Spawn("Data/Objects/Bricks/brick_rock.xml", NxVec3(-8, 0, 0)).at(0);
    NxConvexShape* hull = rock->getShapes()[0]->isConvexMesh();
    ASSERT_NE(hull, nullptr);
    EXPECT_GT(hull->getConvexMesh().getNbVertices(), 4u);
    NxActor* capsule = Spawn("Data/Objects/Bricks/brick_capsule.xml", NxVec3(8, 0, 0)).at(0);
    ASSERT_NE(capsule->getShapes()[0]->isCapsule(), nullptr);
    EXPECT_FLOAT_EQ(capsule->getShapes()[0]->isCapsule()->getRadius(), 0.5f);
}

TEST_F(SampleFeatures, EveryJointFileMakesTheJointItNames)
{
    const struct {
        const char* file;
        NxJointType type;
    } files[] = {{"prismatic", NX_JOINT_PRISMATIC},
                 {"revolute", NX_JOINT_REVOLUTE},
                 {"cylindrical", NX_JOINT_CYLINDRICAL},
                 {"spherical", NX_JOINT_SPHERICAL},
                 {"point_on_line", NX_JOINT_POINT_ON_LINE},
                 {"point_in_plane", NX_JOINT_POINT_IN_PLANE},
                 {"distance", NX_JOINT_DISTANCE},
                 {"pulley", NX_JOINT_PULLEY},
                 {"fixed", NX_JOINT_FIXED}};
    float x = -16;
    for (const auto& f : files) {
        if (std::string(f.file) == "pulley")
            Spawn("Data/Objects/Bricks/Joints/pulley_partner.xml", NxVec3(x, 1, 20));
        const size_t before = g_Scene->getNbJoints();
        Spawn(("Data/Objects/Bricks/Joints/" + std::string(f.file) + ".xml").c_str(),
              NxVec3(x, 1, 17));
        const std::vector<NxJoint*> joints = Joints();
        ASSERT_EQ(joints.size(), before + 1) << f.file;
        EXPECT_EQ(joints.back()->getType(), f.type) << f.file;
        x += 4;
    }
}

TEST_F(SampleFeatures, TheRailwayHoldsAJointOfEveryKindAndItsPaddleTurns)
{
    g_TrackManager.Clear();
    ASSERT_EQ(LoadLevel("level09.lvl"), 0);
    std::map<int, NxJoint*> kinds;
    for (NxJoint* joint : Joints()) kinds[joint->getType()] = joint;
    for (int type = NX_JOINT_PRISMATIC; type <= NX_JOINT_FIXED; ++type)
        EXPECT_EQ(kinds.count(type), 1u) << type;
    // Its tracks are of both curve kinds.
    EXPECT_EQ(g_TrackManager.tracks.at(u"rails/shuttle")->type, ZN_TRACK_HERMITE);
    EXPECT_EQ(g_TrackManager.tracks.at(u"rails/loop")->type, ZN_TRACK_CATMULL_ROM);
    ASSERT_TRUE(kinds.count(NX_JOINT_REVOLUTE));
    NxActor *post = nullptr, *paddle = nullptr;
    kinds[NX_JOINT_REVOLUTE]->getActors(&post, &paddle);
    NxActor* turning = paddle && paddle->isDynamic() ? paddle : post;
    ASSERT_NE(turning, nullptr);
    const NxVec3 before = turning->getGlobalOrientation() * NxVec3(1, 0, 0);
    for (int i = 0; i < 30; ++i) Pass();
    const NxVec3 after = turning->getGlobalOrientation() * NxVec3(1, 0, 0);
    EXPECT_LT(before.dot(after), 0.99f);  // the motor has turned the paddle
}

TEST_F(SampleFeatures, EachBulletTypeMeetsARowOfBricksAsItsTypeSays)
{
    struct Case {
        const char* file;
        NxVec3 at;
        int type;
        size_t shapes;
        float blast;  // radius asked for at the hit, 0 none
        bool firstDies, secondDies, bulletStays;
        int effect;  // particle type started at the hit, -1 none
    } cases[] = {
        {"Data/Objects/Bullets/bullets.xml", NxVec3(0, 0.5f, 0), 1, 1, 0, true, false, false, -1},
        {"Data/Objects/Bullets/lazer.xml", NxVec3(0, 0.5f, 0), 2, 2, 0, true, true, true, -1},
        {"Data/Objects/Interactive/thunderbolt.xml", NxVec3(0, 12, 6), 3, 1, 12, true, false, false,
         int(znParticleType::Lightning)},
        {"Data/Objects/Bullets/kernel.xml", NxVec3(0, 0.5f, 3), 4, 1, 10, true, false, false,
         int(znParticleType::Firework)},
        {"Data/Objects/Bullets/rocket.xml", NxVec3(0, 0.5f, 0), 4, 1, 10, true, false, false,
         int(znParticleType::Firework)},
        {"Data/Objects/Interactive/Yadro.xml", NxVec3(0, -0.1f, 0), 4, 1, 10, true, false, false,
         int(znParticleType::Firework)},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.file);
        ClearLevel();
        g_CommandQueue.ClearAll();
        Spawn("Data/Objects/Board/board.xml");
        const int first =
            Of(Spawn("Data/Objects/Bricks/brick_plain.xml", NxVec3(0, 0, 6)).at(0))->m_Id;
        const int second =
            Of(Spawn("Data/Objects/Bricks/brick_plain.xml", NxVec3(0, 0, 12)).at(0))->m_Id;
        std::vector<NxActor*> shot = Spawn(c.file, c.at);
        ASSERT_EQ(shot.size(), 1u);
        auto* bullet = static_cast<CBullet*>(Of(shot[0]));
        ASSERT_EQ(bullet->m_Type, OT_BULLET);
        EXPECT_EQ(bullet->m_BulletType, c.type);
        ASSERT_EQ(shot[0]->getNbShapes(), c.shapes);
        // A bullet of two shapes kills through its second, a trigger.
        if (c.shapes == 2) {
            EXPECT_TRUE(shot[0]->getShapes()[1]->getFlag(NX_TRIGGER_ENABLE));
        }
        const int id = bullet->m_Id;
        std::vector<float> blasts;
        std::set<int> effects;
        bool passedFirst = false;
        for (int i = 0; i < 40; ++i) {
            Pass(&blasts);
            for (znParticleInstanceDX* effect : g_ParticleManager.Instances())
                effects.insert(int(effect->Type()));
            if (!Alive(first) && FindActorByObjectId(id)) passedFirst = true;
        }
        EXPECT_EQ(!Alive(first), c.firstDies);
        if (!c.blast) {
            EXPECT_EQ(!Alive(second), c.secondDies);
        }
        if (c.bulletStays) {
            EXPECT_TRUE(passedFirst);  // it went on through the first brick
        } else {
            EXPECT_EQ(FindActorByObjectId(id), nullptr);
        }
        if (c.blast > 0) {
            ASSERT_FALSE(blasts.empty());
            EXPECT_FLOAT_EQ(blasts.front(), c.blast);
        } else {
            EXPECT_TRUE(blasts.empty());
        }
        if (c.effect >= 0) {
            EXPECT_TRUE(effects.count(c.effect)) << c.effect;
        }
    }
}

// The trigger shape of a powerful ball kills each brick it enters, so the ball goes on through
// a row of stones that would take three hits each.
TEST_F(SampleFeatures, APowerfulBallGoesThroughTheBricksItKills)
{
    Spawn("Data/Objects/Board/board.xml");
    // A ball needs a bat in play, or it is lost; this one stands still on the bottom line.
    Spawn("Data/Objects/Bats/bat.xml", NxVec3(0, 0, -20)).at(0)->raiseBodyFlag(NX_BF_KINEMATIC);
    const int first = Of(Spawn("Data/Objects/Bricks/brick_stone.xml", NxVec3(0, 0, 6)).at(0))->m_Id;
    const int second =
        Of(Spawn("Data/Objects/Bricks/brick_stone.xml", NxVec3(0, 0, 10)).at(0))->m_Id;
    std::vector<NxActor*> made = Spawn("Data/Objects/Balls/ball.xml", NxVec3(0, 0.65f, 0));
    ASSERT_EQ(made.size(), 1u);
    auto* ball = static_cast<CBall*>(Of(made[0]));
    ASSERT_EQ(ball->m_Type, OT_BALL);
    ball->SetPowerful(true, 20000);
    made[0]->setLinearVelocity(NxVec3(0, 0, 15));
    const int id = ball->m_Id;
    for (int i = 0; i < 60; ++i) Pass();
    EXPECT_FALSE(Alive(first));
    EXPECT_FALSE(Alive(second));
    NxActor* after = FindActorByObjectId(id);
    ASSERT_NE(after, nullptr);
    EXPECT_GT(after->getGlobalPosition().z, 11.0f);  // through both
}

TEST_F(SampleFeatures, TheSeeThroughBrickSetsItsBlendOnTheDeviceAndPutsItBack)
{
    CMaterial* glass = g_MaterialManager.Find("brick_alpha");
    ASSERT_NE(glass, nullptr);
    IDirect3DDevice8* d = device();
    d->SetRenderState(D3DRS_ALPHABLENDENABLE, FALSE);
    d->SetRenderState(D3DRS_SRCBLEND, D3DBLEND_ONE);
    d->SetRenderState(D3DRS_DESTBLEND, D3DBLEND_ZERO);
    glass->Apply(d, 0);
    DWORD blend = 0, source = 0, target = 0;
    d->GetRenderState(D3DRS_ALPHABLENDENABLE, &blend);
    d->GetRenderState(D3DRS_SRCBLEND, &source);
    d->GetRenderState(D3DRS_DESTBLEND, &target);
    EXPECT_EQ(blend, DWORD(TRUE));
    EXPECT_EQ(source, DWORD(D3DBLEND_SRCALPHA));
    EXPECT_EQ(target, DWORD(D3DBLEND_INVSRCALPHA));
    // Its second material form: half the diffuse alpha, and a power for the highlight.
    EXPECT_FLOAT_EQ(glass->m_D3DMaterial.Diffuse.a, 0.5f);
    EXPECT_FLOAT_EQ(glass->m_D3DMaterial.Power, 25.0f);
    glass->Restore(d);
    d->GetRenderState(D3DRS_ALPHABLENDENABLE, &blend);
    EXPECT_EQ(blend, DWORD(FALSE));
}

TEST_F(SampleFeatures, EveryBrickOfTheSearchRowShowsTheTextureOfItsPlace)
{
    // The mean colour of each place's picture (the tool draws each in two colours).
    struct Place {
        const char* material;
        int r, g, b;
    } places[] = {
        {"search_path", 170, 45, 45},  // a path from the game folder
        {"search_fsdata", 45, 110, 40},  // "fsdata/"
        {"search_archive", 45, 160, 170},  // in the archive, not the loose copy beside it
        {"search_archive_png", 210, 165, 40},  // the archive, the name and ".png"
        {"search_archive_jpg", 55, 62, 80},  // ".jpg"
        {"search_archive_dds", 140, 65, 25},  // ".dds"
        {"search_png", 195, 195, 185},  // the texture folder, ".png"
        {"search_dds", 0, 0, 0},  // ".dds", compressed
        {"search_jpg", 135, 90, 48},  // ".jpg"
        {"search_bmp", 120, 95, 120},  // ".bmp"
    };
    for (const Place& p : places) {
        SCOPED_TRACE(p.material);
        CMaterial* material = g_MaterialManager.Find(p.material);
        ASSERT_NE(material, nullptr);
        ASSERT_FALSE(material->m_Textures.empty());
        IDirect3DTexture8* texture = material->m_Textures[0];
        ASSERT_NE(texture, nullptr);
        D3DSURFACE_DESC desc;
        ASSERT_EQ(texture->GetLevelDesc(0, &desc), S_OK);
        // The compressed file is handed to the device as it is: its blocks are not pixels.
        if (std::string(p.material) == "search_dds") {
            EXPECT_EQ(desc.Format, D3DFMT_DXT1);
            continue;
        }
        D3DLOCKED_RECT locked;
        ASSERT_EQ(texture->LockRect(0, &locked, nullptr, D3DLOCK_READONLY), S_OK);
        double sum[3] = {0, 0, 0};
        for (UINT y = 0; y < desc.Height; ++y) {
            const auto* row = static_cast<const uint8_t*>(locked.pBits) + y * UINT(locked.Pitch);
            for (UINT x = 0; x < desc.Width; ++x)
                for (int k = 0; k < 3; ++k) sum[k] += row[x * 4 + UINT(2 - k)];
        }
        texture->UnlockRect(0);
        const double n = double(desc.Width) * desc.Height;
        EXPECT_NEAR(sum[0] / n, p.r, 30);
        EXPECT_NEAR(sum[1] / n, p.g, 30);
        EXPECT_NEAR(sum[2] / n, p.b, 30);
    }
    // The row stands in the materials level, each brick with its own search material.
    ASSERT_EQ(LoadLevel("level02.lvl"), 0);
    std::set<std::string> shown;
    for (NxU32 i = 0; i < g_Scene->getNbActors(); ++i)
        if (CGrObject* o = Of(g_Scene->getActors()[i]))
            if (o->m_Material && o->m_Material->m_Name.rfind("search_", 0) == 0)
                shown.insert(o->m_Material->m_Name);
    EXPECT_EQ(shown.size(), std::size(places));
}
