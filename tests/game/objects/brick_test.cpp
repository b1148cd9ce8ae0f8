// The brick family on a real scene: hits by ball mode and bullet type, the death countdown, the
// score and prize once, object lights, the level record of a flicker, and the relatives.
#include "tests/game/objects/play_fixture.h"

#include <tinyxml.h>

#include <cstdio>
#include <memory>

#include "game/objects/ball.h"
#include "game/objects/bat.h"
#include "game/objects/brick.h"
#include "game/objects/bullet.h"
#include "game/presentation/skin_mesh.h"
#include "game/world/level_file_io.h"

namespace {

class BrickTest : public PlayTest {
protected:
    CBrick* NewBrick(const char* material, const char* type = "brick",
                     const NxVec3& at = NxVec3(0, 0.5f, 10))
    {
        CGrObject* o = Make(type, at, material);
        return o ? o->AsBrick() : nullptr;
    }
    // A ball object with the given mode bits, not in play (only its flag word is read).
    CGrObject* Ball(uint32_t modes)
    {
        CGrObject* ball = Make("ball", NxVec3(0, 0.65f, -5), nullptr, NxVec3(0.5f, 0.5f, 0.5f));
        ball->m_Flags |= modes;
        return ball;
    }
    static void Hit(CBrick* brick, CGrObject* by)
    {
        brick->OnContact(by->m_Actor, NX_NOTIFY_ON_START_TOUCH);
    }
    static std::unique_ptr<TiXmlElement> Extra(const char* attributes)
    {
        TiXmlDocument doc;
        doc.Parse((std::string("<Extra ") + attributes + "/>").c_str());
        return std::unique_ptr<TiXmlElement>(doc.RootElement()->Clone()->ToElement());
    }
};

}  // namespace

TEST_F(BrickTest, HitsTakeEnergyByTheBallsModeAndTheBulletsType)
{
    struct Case {
        const char* what;
        uint32_t ballModes;  // or -1 for a bullet
        int bulletType;
        int hits;
        int energyLeft;  // of 3
    };
    const Case cases[] = {
        {"common ball", 0, 0, 1, 2},
        {"common ball twice", 0, 0, 2, 1},
        {"small ball once", BF_SMALL, 0, 1, 3},
        {"small ball twice", BF_SMALL, 0, 2, 2},
        {"small ball three times", BF_SMALL, 0, 3, 2},
        {"powerful ball", BF_POWERFUL, 0, 1, 0},
        {"explosive ball", BF_EXPLOSIVE, 0, 1, 0},
        {"big ball", BF_BIG, 0, 1, 0},
        {"drunken ball", BF_DRUNKEN, 0, 1, 2},
        {"gun bullet", uint32_t(-1), 1, 1, 2},
        {"laser bullet", uint32_t(-1), 2, 1, 0},
        {"thunderbolt", uint32_t(-1), 3, 1, 0},
        {"cannon ball", uint32_t(-1), 4, 1, 0},
        {"odd bullet", uint32_t(-1), 7, 1, 3},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        CBrick* brick = NewBrick("stone");
        ASSERT_EQ(brick->m_Energy, 3);
        CGrObject* by;
        if (c.ballModes == uint32_t(-1)) {
            by = Make("bullet", NxVec3(0, 1, 0), nullptr, NxVec3(0.2f, 0.2f, 0.2f));
            static_cast<CBullet*>(by)->m_BulletType = c.bulletType;
        } else {
            by = Ball(c.ballModes);
        }
        for (int i = 0; i < c.hits; ++i) Hit(brick, by);
        EXPECT_EQ(brick->m_Energy, c.energyLeft);
        // Touches that are not a start, and other bricks, take nothing.
        brick->OnContact(by->m_Actor, NX_NOTIFY_ON_END_TOUCH);
        Hit(brick, NewBrick("stone", "tree", NxVec3(8, 0.5f, 10)));
        EXPECT_EQ(brick->m_Energy, c.energyLeft);
    }
}

TEST_F(BrickTest, EnergyFramesThenTheCountdownStartedOnceByTheHitThatEndsTheEnergy)
{
    CBrick* brick = NewBrick("stone");
    CGrObject* ball = Ball(0);
    EXPECT_EQ(brick->m_TextureFrame, 2);
    Hit(brick, ball);
    EXPECT_EQ(brick->m_TextureFrame, 1);
    Hit(brick, ball);
    EXPECT_EQ(brick->m_TextureFrame, 0);
    Hit(brick, ball);
    EXPECT_EQ(brick->m_Energy, 0);
    EXPECT_EQ(brick->m_DeathCountdown, 250);
    brick->Update(100, 10.0f);
    EXPECT_EQ(brick->m_DeathCountdown, 150);
    Hit(brick, ball);  // a later hit does not put the death off
    EXPECT_EQ(brick->m_DeathCountdown, 150);

    const int score = ScoreGetScore();
    NxActor* actor = brick->m_Actor;
    brick->Update(150, 15.0f);
    EXPECT_EQ(brick->m_DeathCountdown, 0);  // not below 0 yet
    brick->Update(17, 1.7f);
    EXPECT_EQ(ScoreGetScore(), score + 30);
    EXPECT_EQ(brick->m_DeathCountdown, 100000);
    EXPECT_TRUE(brick->m_Flags & BRF_PRIZE_DONE);
    brick->Die();  // the score counts once
    EXPECT_EQ(ScoreGetScore(), score + 30);
    Pass();
    EXPECT_FALSE(Alive(actor));
}

TEST_F(BrickTest, APowerfulHitOrAKillEndsABrickInTheNextUpdate)
{
    for (bool kill : {false, true}) {
        SCOPED_TRACE(kill);
        CBrick* brick = NewBrick("stone");
        if (kill)
            brick->Kill();
        else
            Hit(brick, Ball(BF_POWERFUL));
        EXPECT_EQ(brick->m_DeathCountdown, 0);
        const int score = ScoreGetScore();
        brick->Update(17, 1.7f);
        EXPECT_EQ(ScoreGetScore(), score + 30);
    }
    // Without a material the first counted hit ends it after a zero countdown.
    CBrick* bare = NewBrick(nullptr);
    Hit(bare, Ball(0));
    bare->Update(17, 1.7f);
    EXPECT_EQ(bare->m_DeathCountdown, 100000);
}

TEST_F(BrickTest, ExtrasSetTheBitsVelocityAndANoPrizeBrickStillScores)
{
    CBrick* brick = NewBrick("plain");
    brick->ReadXml(
        Extra(R"(standUp="1" disablePrize="1" disableGravity="1" velocity="1 2 3")").get());
    EXPECT_TRUE(brick->m_Flags & BRF_STAND_UP);
    EXPECT_TRUE(brick->m_Flags & BRF_PRIZE_DONE);
    EXPECT_TRUE(brick->m_Actor->readBodyFlag(NX_BF_DISABLE_GRAVITY));
    EXPECT_EQ(brick->m_Actor->getLinearVelocity(), NxVec3(1, 2, 3));
    brick->ReadXml(Extra(R"(standUp="0")").get());
    EXPECT_FALSE(brick->m_Flags & BRF_STAND_UP);

    LoadLevelList("missing.xml");  // no table: nothing would drop anyway
    const int score = ScoreGetScore();
    brick->Kill();
    brick->Update(17, 1.7f);
    EXPECT_EQ(ScoreGetScore(), score + 10);
}

TEST_F(BrickTest, LitBricksTakeFreeSlotsUpToSevenAndGiveThemBack)
{
    std::vector<CBrick*> lit;
    for (int i = 0; i < 8; ++i) {
        CBrick* brick = NewBrick("plain", "brick", NxVec3(float(i * 3), 0.5f, 10));
        brick->ReadXml(Extra(R"(light="1" Diffuse="1 0.5 0 1" Range="6")").get());
        lit.push_back(brick);
    }
    for (int i = 0; i < 7; ++i) {
        EXPECT_TRUE(lit[size_t(i)]->m_Flags & OF_HAS_LIGHT);
        EXPECT_EQ(lit[size_t(i)]->m_LightIndex, i + 1);
    }
    EXPECT_FALSE(lit[7]->m_Flags & OF_HAS_LIGHT);  // the eighth gets none
    EXPECT_EQ(lit[0]->m_Light->Type, D3DLIGHT_POINT);
    EXPECT_EQ(lit[0]->m_Light->Diffuse.g, 0.5f);
    EXPECT_EQ(lit[0]->m_Light->Attenuation0, 0.3f);

    // Slot 2 is freed; the next lit brick takes it, and no two lights share one.
    ReleaseObjectActor(lit[1]);
    CBrick* next = NewBrick("plain", "brick", NxVec3(0, 0.5f, 20));
    next->ReadXml(Extra(R"(light="1")").get());
    EXPECT_EQ(next->m_LightIndex, 2);
}

TEST_F(BrickTest, AFlickerRecordReadsNoMoreNamesThanTheFileHolds)
{
    CGrObject* flicker = Make("flicker", NxVec3(0, 0.5f, 10), "plain");
    ASSERT_TRUE(flicker);
    EXPECT_EQ(static_cast<CBrick*>(flicker)->m_Energy, 1);  // the base's material only
    static_cast<CBrick*>(flicker)->AddParticles("smoke");
    static_cast<CBrick*>(flicker)->AddParticles("tornado");
    FILE* file = std::tmpfile();
    ASSERT_EQ(flicker->Save(file), S_OK);
    const long end = std::ftell(file);

    struct Case {
        const char* what;
        int32_t count;  // written over the stored count; 0 keeps it
        bool ok;
        size_t names;
    } cases[] = {
        {"as stored", 0, true, 2},
        {"negative", -5, true, 0},
        {"huge", 0x7FFFFFFF, false, 2},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        if (c.count != 0) {
            std::fseek(file, end - long(4 + 4 + 5 + 4 + 7), SEEK_SET);
            levelio::WriteI32(file, c.count);
        }
        std::rewind(file);
        int32_t type = 0;
        levelio::ReadI32(file, type);
        EXPECT_EQ(type, OT_FLICKER);
        CGrObject* copy = Make("flicker", NxVec3(5, 0.5f, 10));
        EXPECT_EQ(SUCCEEDED(copy->Load(file)), c.ok);
        EXPECT_EQ(static_cast<CBrick*>(copy)->m_ParticleNames.size(), c.names);
        std::clearerr(file);
    }
    std::fclose(file);
}

TEST_F(BrickTest, TheRelatives)
{
    // A train stops the tracks instead of taking damage.
    CBrick* train = NewBrick("plain", "train");
    Hit(train, Ball(BF_POWERFUL));
    EXPECT_EQ(train->m_Energy, 1);

    // A tree takes its hit and shakes for 500 ms.
    CBrick* tree = NewBrick("stone", "tree", NxVec3(6, 0.5f, 10));
    Hit(tree, Ball(0));
    EXPECT_EQ(tree->m_Energy, 2);
    EXPECT_EQ(g_CommandQueue.Slot(g_CommandQueue.CurrentRow(), 0)->kind, CK_JITTER);

    // A vibro bobs on its own, kinematic, and keeps its energy of 1.
    CBrick* vibro = NewBrick("stone", "vibro", NxVec3(-6, 0.5f, 10));
    EXPECT_EQ(vibro->m_Energy, 1);
    EXPECT_TRUE(vibro->m_Actor->readBodyFlag(NX_BF_KINEMATIC));
    vibro->SetFrozen(true);
    vibro->SetFrozen(false);
    EXPECT_TRUE(vibro->m_Actor->readBodyFlag(NX_BF_KINEMATIC));
    float low = 1, high = -1;
    for (int i = 0; i < 200; ++i) {
        vibro->Update(17, 1.7f);
        const float y = vibro->m_Actor->getGlobalPosition().y;
        low = std::min(low, y);
        high = std::max(high, y);
    }
    EXPECT_NEAR(low, -0.25f, 0.01f);
    EXPECT_NEAR(high, 0.25f, 0.01f);

    // A firework launches on a touch and plays its model's animation once (1200 quarter ms, so
    // 300 ms of its clock); then the rocket comes one above it and it shrinks away.
    Write("Data/Objects/Interactive/fire-rocket.xml", R"(<Object type="firerocket" name="rocket">
  <Shapes><sphere radius="0.2"/></Shapes><material name="plain"/>
</Object>)");
    CBrick* firework = NewBrick("plain", "firework", NxVec3(10, 0.5f, 10));
    CSkinMesh model;
    model.m_AnimationRoot.m_LastTime = 1200;
    firework->m_Mesh = &model;
    CGrObject* toucher = Ball(0);
    const NxU32 before = g_Scene->getNbActors();
    for (int i = 0; i < 30; ++i) firework->Draw(17, 0.17f);
    EXPECT_EQ(firework->m_AnimClock, 0u);  // stands still until touched
    firework->OnContact(toucher->m_Actor, NX_NOTIFY_ON_END_TOUCH);
    EXPECT_TRUE(firework->m_Flags & BRF_LAUNCHING);
    int draws = 0;
    while (g_Scene->getNbActors() == before && draws < 100) {
        firework->Draw(17, 0.17f);
        ++draws;
    }
    EXPECT_EQ(draws, 18);
    firework->m_Mesh = nullptr;
    ASSERT_EQ(g_Scene->getNbActors(), before + 1);
    NxActor* rocketActor = g_Scene->getActors()[before];
    EXPECT_EQ(rocketActor->getGlobalPosition(), NxVec3(10, 1.5f, 10));
    EXPECT_EQ(rocketActor->getLinearVelocity(), NxVec3(0, 15, 0));
    EXPECT_TRUE(firework->m_Flags & OF_SHRINKING);
    EXPECT_EQ(firework->m_Actor->getGroup(), CG_OUT_OF_PLAY);

    // The rocket bursts once its clock reaches 2001 ms, whatever hits it.
    CBrick* rocket = ObjectOf(rocketActor)->AsBrick();
    Hit(rocket, Ball(BF_POWERFUL));
    rocket->Update(2000, 200.0f);
    Pass();
    EXPECT_TRUE(Alive(rocketActor));
    rocket->Update(1, 0.1f);
    Pass();
    EXPECT_FALSE(Alive(rocketActor));
}

TEST_F(BrickTest, TheOneShotTextureAnimationRunsOnceAHit)
{
    // Two frames, as loaded textures would give (nothing is drawn here).
    g_MaterialManager.Find("glass")->m_Textures.assign(2, nullptr);
    CBrick* glass = NewBrick("glass");
    Hit(glass, Ball(0));
    ASSERT_TRUE(glass->m_Flags & BRF_TEXTURE_ANIMATION);
    const struct {
        int step;
        int frame;
        bool running;
    } steps[] = {{59, 0, true}, {1, 1, true}, {60, 2, true}, {60, 0, false}};
    for (const auto& s : steps) {
        glass->Update(s.step, 0.1f * float(s.step));
        EXPECT_EQ(glass->m_TextureFrame, s.frame);
        EXPECT_EQ((glass->m_Flags & BRF_TEXTURE_ANIMATION) != 0, s.running);
    }
}
