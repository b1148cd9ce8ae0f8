// The sample game's own data in play: every object type of its levels and object files acting,
// every prize kind of the galleries taken by the bat, every ball mode and bat weapon, and every
// particle effect type running from what starts it in the game. The world runs headless: real
// physics, the objects' updates and clocks, the rules' commands; no device, so models do not
// load and effects are advanced here instead of by the frame.
#include <algorithm>
#include <functional>

#include "engine/core/random.h"
#include "engine/effects/particle_manager.h"
#include "engine/ui/font_manager.h"
#include "engine/ui/text_messages.h"
#include "game/objects/app_hooks.h"
#include "game/objects/background.h"
#include "game/objects/ball.h"
#include "game/objects/bat.h"
#include "game/objects/brick.h"
#include "game/objects/bullet.h"
#include "game/objects/cloth.h"
#include "game/objects/command_kinds.h"
#include "game/objects/dynamite.h"
#include "game/objects/light.h"
#include "game/objects/prize.h"
#include "game/objects/rules.h"
#include "game/objects/shadow_caster.h"
#include "game/objects/spring.h"
#include "platform/win32/testing.h"
#include "scores/score.h"
#include "tests/game/objects/sample_fixture.h"

namespace {

constexpr int kStep = 17;

// The HUD bar as the objects and rules see it: the images of the icons they add.
std::vector<std::string> g_Icons;
znFormDXElement* RecordIcon(const char* image, const char*, int)
{
    g_Icons.emplace_back(image ? image : "");
    return nullptr;
}

class SampleCoverage : public zn::test::SampleGameTest {
protected:
    void SetUp() override
    {
        SampleGameTest::SetUp();
        RegisterCommandKinds();
        const std::u16string particles = zn::test::WideAscii((m_Game / "Data/Particles").string());
        g_ParticleManager.GetFolder().SetRoot(particles);
        m_OldFonts = g_TextMessageList.m_FontManager;
        g_TextMessageList.m_FontManager = &g_FontManager;
        g_TextMessageList.Clear();
        g_PrizeMessage = nullptr;
        g_Now = timeGetTime();
        g_GameState = GS_PLAYING;
        g_GameFlags = GF_ACTIVE | GF_OBJECTS;
        ResetGameRules();
        ScoreResetCounters(3, 0);
        g_Step = kStep;
        zn::srand(23);
        m_OldHooks = g_AppHooks;
        g_AppHooks.addBarIcon = RecordIcon;
        g_Icons.clear();
    }
    void TearDown() override
    {
        g_TextMessageList.Clear();
        g_TextMessageList.m_FontManager = m_OldFonts;
        g_PrizeMessage = nullptr;
        g_GameState = GS_MENUS;
        g_AppHooks = m_OldHooks;
        SampleGameTest::TearDown();
    }

    // A level of the sample game as the game loads it, with the list's prize table.
    void Level(const char* file)
    {
        g_CommandQueue.ClearAll();
        // Effects the level's objects start as they load count as the level's.
        m_Effects = g_ParticleManager.Instances().size();
        ASSERT_EQ(LoadLevel(file), 0) << file;
        LoadLevelList("Data/Levels/levels.xml");
    }

    static std::vector<CGrObject*> All(int type)
    {
        std::vector<CGrObject*> found;
        NxActor** actors = g_Scene->getActors();
        for (NxU32 i = 0; i < g_Scene->getNbActors(); ++i) {
            CGrObject* object = CGrObject::FromUserData(actors[i]->userData);
            if (object && object->m_Actor == actors[i] && object->m_Type == type)
                found.push_back(object);
        }
        return found;
    }
    static CGrObject* First(int type)
    {
        std::vector<CGrObject*> found = All(type);
        return found.empty() ? nullptr : found.front();
    }
    static CGrObject* Prize(const std::string& kind)
    {
        for (CGrObject* prize : All(OT_PRIZE))
            if (prize->m_Material && prize->m_Material->m_Name == kind) return prize;
        return nullptr;
    }
    static std::vector<CBall*> Balls()
    {
        std::vector<CBall*> balls;
        for (CGrObject* o : All(OT_BALL)) balls.push_back(static_cast<CBall*>(o));
        return balls;
    }

    // The game's bat, on the bottom line and held there as the mouse would hold it, in play:
    // it serves its ball onto its magnet.
    CBat* SpawnBat(float x = 0.0f)
    {
        std::vector<NxActor*> made;
        LoadSceneXml("Data/Objects/Bats/bat.xml", NxVec3(x, 0, -20), NxMat33(), made);
        CBat* bat = CurrentBat();
        if (!bat) return nullptr;
        bat->m_Actor->raiseBodyFlag(NX_BF_KINEMATIC);
        bat->SetState(BS_PLAYING);
        return bat;
    }
    // The game's ball at a place, rolling along the velocity.
    CBall* SpawnBall(const NxVec3& at, const NxVec3& velocity = NxVec3(0, 0, 0))
    {
        std::vector<NxActor*> made;
        LoadSceneXml("Data/Objects/Balls/ball.xml", NxVec3(at.x, 0.65f, at.z), NxMat33(), made);
        if (made.empty()) return nullptr;
        made.front()->setLinearVelocity(velocity);
        return BallOf(made.front());
    }
    // A ball sent at the object from a few units in front of it.
    CBall* RollAt(const CGrObject* target, float from = 4.0f)
    {
        const NxVec3 at = target->m_Actor->getGlobalPosition();
        return SpawnBall(NxVec3(at.x, 0, at.z - from), NxVec3(0, 0, 20));
    }

    // One pass of the world as the game runs it while playing: physics, the objects, their
    // clocks as drawn, the command queue, the running effects.
    void Pass()
    {
        m_Clock.Advance(kStep);
        g_Now = timeGetTime();
        StepPhysics(0.017f);
        UpdateObjects(kStep);
        NxActor** actors = g_Scene->getActors();
        std::vector<CGrObject*> drawn;
        for (NxU32 i = 0; i < g_Scene->getNbActors(); ++i) {
            CGrObject* object = CGrObject::FromUserData(actors[i]->userData);
            if (object && object->m_Actor == actors[i]) drawn.push_back(object);
        }
        for (CGrObject* object : drawn) object->Draw(kStep, kStep * 0.01f);
        g_CommandQueue.Process();
        for (znParticleInstanceDX* effect : g_ParticleManager.Instances())
            effect->Advance(float(kStep));
    }
    // Passes until the condition holds (at most the count); whether it did.
    bool PlayUntil(const std::function<bool()>& done, int passes = 240)
    {
        for (int i = 0; i < passes; ++i) {
            if (done()) return true;
            Pass();
        }
        return done();
    }

    // The effects of that name started since the level was loaded.
    std::vector<znParticleInstanceDX*> Effects(const char* name) const
    {
        std::vector<znParticleInstanceDX*> found;
        const znParticleDesc* desc = g_ParticleManager.GetDesc(name);
        const auto& all = g_ParticleManager.Instances();
        for (size_t i = m_Effects; i < all.size(); ++i)
            if (all[i]->m_Desc == desc) found.push_back(all[i]);
        return found;
    }
    // The named effect, of that type in the sample's particle files, is running: one started
    // since the level was loaded is not stopping and its next update has something to draw.
    bool Runs(const char* name, znParticleType type) const
    {
        const znParticleDesc* desc = g_ParticleManager.GetDesc(name);
        EXPECT_TRUE(desc && desc->m_Type == type) << name;
        for (znParticleInstanceDX* effect : Effects(name))
            if (!effect->IsStopping() && effect->Advance(float(kStep)) > 0) return true;
        return false;
    }
    // One of the five bursts of a fire rocket.
    bool BurstRuns() const
    {
        for (const char* colour : {"red", "yellow", "blue", "green", "magenta"})
            if (Runs(("fireworks/" + std::string(colour)).c_str(), znParticleType::Firework))
                return true;
        return false;
    }

    // The prize placed on the bat, as it arrives there in play, and taken. Physics alone when
    // asked, so nothing draws a random number between the seed and the prize's own draws.
    bool TakePrize(CGrObject* prize, bool physicsOnly = false)
    {
        CBat* bat = CurrentBat();
        if (!prize || !bat) return false;
        const int id = prize->m_Id;
        prize->m_Actor->setGlobalPosition(bat->m_Actor->getGlobalPosition() + NxVec3(0, 4.5f, 0));
        prize->m_Actor->setLinearVelocity(NxVec3(0, 0, 0));
        for (int i = 0; i < 60 && !RemovalPending(prize->m_Actor); ++i) {
            if (physicsOnly)
                StepPhysics(0.017f);
            else
                Pass();
            if (!FindActorByObjectId(id)) return true;
        }
        if (!RemovalPending(prize->m_Actor)) return false;
        Pass();
        return true;
    }

    zn::win32::VirtualClock m_Clock{300000};
    // The icon was added to the HUD bar, and the sample game has its image.
    bool IconShown(const char* image) const
    {
        return std::count(g_Icons.begin(), g_Icons.end(), image) > 0 &&
               std::filesystem::exists(m_Game / "Data/Textures" / image);
    }

    znFontManager* m_OldFonts = nullptr;
    CAppHooks m_OldHooks;
    size_t m_Effects = 0;
};

}  // namespace

// Where each type code comes from in the sample game: the level that stores it, or the object
// file the game spawns it from.
TEST_F(SampleCoverage, EveryObjectTypeStandsInALevelOrComesFromItsObjectFile)
{
    struct Row {
        int type;
        const char* level;  // stored in this level ...
        const char* file;  // ... or spawned by the game from this file
    } rows[] = {
        {OT_EXPLOSE, nullptr, "Data/Objects/Interactive/explose.xml"},
        {OT_BOARD, "level01.lvl", nullptr},
        {OT_BAT, "level09.lvl", "Data/Objects/Bats/bat.xml"},
        {OT_BALL, nullptr, "Data/Objects/Balls/ball.xml"},
        {OT_BRICK, "level01.lvl", nullptr},
        {OT_PRIZE, "level10.lvl", "Data/Objects/Prizes/endlevel.xml"},
        {OT_SHADOWCASTER, "level01.lvl", nullptr},
        {OT_BACKGROUND, "level01.lvl", nullptr},
        {OT_LIGHT, "level01.lvl", nullptr},
        {OT_BULLET, nullptr, "Data/Objects/Bullets/bullets.xml"},
        {OT_BULLET, nullptr, "Data/Objects/Bullets/kernel.xml"},
        {OT_BULLET, nullptr, "Data/Objects/Bullets/rocket.xml"},
        {OT_BULLET, nullptr, "Data/Objects/Bullets/lazer.xml"},
        {OT_BULLET, nullptr, "Data/Objects/Interactive/Yadro.xml"},
        {OT_BULLET, nullptr, "Data/Objects/Interactive/meteor.xml"},
        {OT_BULLET, nullptr, "Data/Objects/Interactive/thunderbolt.xml"},
        {OT_WALL, nullptr, "Data/Objects/Bats/wall.xml"},
        {OT_CANNON, "level04.lvl", nullptr},
        {OT_FIREWORK, "level06.lvl", nullptr},
        {OT_SPRING, "level04.lvl", nullptr},
        {OT_VOLCANO, "level04.lvl", nullptr},
        {OT_TELEPORTSRC, "level04.lvl", nullptr},
        {OT_TELEPORTDEST, "level04.lvl", nullptr},
        {OT_GENERATORGOOD, "level05.lvl", nullptr},
        {OT_GENERATORBAD, "level05.lvl", nullptr},
        {OT_TREE, "level06.lvl", nullptr},
        {OT_CLOTH, "level08.lvl", nullptr},
        {OT_FIREROCKET, nullptr, "Data/Objects/Interactive/fire-rocket.xml"},
        {OT_VIBRO, "level06.lvl", nullptr},
        {OT_FLICKER, "level07.lvl", nullptr},
        {OT_METALL, "level04.lvl", nullptr},
        {OT_DYNAMITE, "level04.lvl", nullptr},
        {OT_TRAIN, "level09.lvl", nullptr},
    };
    std::set<int> shown;
    for (const Row& row : rows) {
        SCOPED_TRACE(row.level ? row.level : row.file);
        if (row.level) {
            Level(row.level);
            EXPECT_GE(Types()[row.type], 1) << row.type;
        }
        if (row.file) {
            if (!row.level) Level("level01.lvl");
            const int before = Types()[row.type];
            std::vector<NxActor*> made;
            LoadSceneXml(row.file, NxVec3(0, 5, 0), NxMat33(), made);
            ASSERT_FALSE(made.empty());
            CGrObject* object = CGrObject::FromUserData(made.front()->userData);
            ASSERT_NE(object, nullptr);
            EXPECT_EQ(object->m_Type, row.type);
            // One bat at a time: the new one takes the level's place.
            EXPECT_EQ(Types()[row.type], row.type == OT_BAT ? 1 : before + 1);
            if (row.type == OT_EXPLOSE) {
                // The explosion's sphere grows from its file's radius.
                Pass();
                EXPECT_GT(made.front()->getShapes()[0]->isSphere()->getRadius(), 0.25f);
            }
        }
        shown.insert(row.type);
    }
    EXPECT_EQ(shown.size(), 27u);  // codes 0 to 26
}

// The shadow casters of the sample levels flatten the scene onto the board along their light:
// from its direction (the directional caster) or from its place (the point caster).
TEST_F(SampleCoverage, TheShadowCastersFlattenOntoTheBoardFromTheirLight)
{
    for (const char* level : {"level01.lvl", "level02.lvl"}) {
        SCOPED_TRACE(level);
        Level(level);
        ASSERT_NE(g_ShadowCaster, nullptr);
        Pass();
        ASSERT_EQ(g_ObjectRegistry.shadowMatrix, &g_ShadowCaster->m_ShadowMatrix);
        const NxVec3 light = g_ShadowCaster->m_Actor->getGlobalPosition();
        NxVec3 along = light;
        along.normalize();
        const auto shadow = [](const D3DXVECTOR3& p) {
            D3DXVECTOR3 out;
            D3DXVec3TransformCoord(&out, &p, g_ObjectRegistry.shadowMatrix);
            return out;
        };
        // A point on the line toward the light falls where the line meets the board.
        const NxVec3 foot(3, 0, 7);
        const NxVec3 up = g_ShadowCaster->m_ShadowType == ST_POINT ? foot + (light - foot) * 0.25f
                                                                   : foot + along * 6.0f;
        const D3DXVECTOR3 flat = shadow(D3DXVECTOR3(up.x, up.y, up.z));
        EXPECT_NEAR(flat.x, foot.x, 1e-3f);
        EXPECT_NEAR(flat.y, 0.0f, 1e-3f);
        EXPECT_NEAR(flat.z, foot.z, 1e-3f);
    }
}

// The gadgets: a ball sent at each one of them is changed, moved or answered as the game means.
TEST_F(SampleCoverage, TheGadgetsActOnTheBallThatMeetsThem)
{
    Level("level04.lvl");
    ASSERT_NE(SpawnBat(), nullptr);

    // The cannon fires its shot, which blasts what it meets in a burst of cannon balls.
    CGrObject* cannon = First(OT_CANNON);
    ASSERT_NE(cannon, nullptr);
    const size_t bullets = All(OT_BULLET).size();
    RollAt(cannon);
    EXPECT_TRUE(PlayUntil([&] { return All(OT_BULLET).size() > bullets; }, 60));
    CBullet* shot = static_cast<CBullet*>(All(OT_BULLET).back());
    EXPECT_EQ(shot->m_BulletType, BLT_CANNONBALL);
    ASSERT_NE(shot->m_Material, nullptr);
    EXPECT_EQ(shot->m_Material->m_Name, "bullet_kernel");  // Yadro.xml's
    EXPECT_TRUE(PlayUntil([&] { return Runs("exploseyadro", znParticleType::Firework); }, 180));

    // The spring makes the ball drunken, the volcano explosive.
    CBall* drunk = RollAt(First(OT_SPRING));
    ASSERT_NE(drunk, nullptr);
    EXPECT_TRUE(PlayUntil([&] { return (drunk->m_Flags & BF_DRUNKEN) != 0; }, 60));
    EXPECT_EQ(static_cast<CSpring*>(First(OT_SPRING))->m_Uses, 8);
    CBall* hot = RollAt(First(OT_VOLCANO));
    ASSERT_NE(hot, nullptr);
    EXPECT_TRUE(PlayUntil([&] { return (hot->m_Flags & BF_EXPLOSIVE) != 0; }, 60));

    // The teleport sends a ball from its entrance to where its exit stands.
    const NxVec3 exit = First(OT_TELEPORTDEST)->m_Actor->getGlobalPosition();
    CBall* traveller = RollAt(First(OT_TELEPORTSRC));
    ASSERT_NE(traveller, nullptr);
    const int travellerId = traveller->m_Id;
    EXPECT_TRUE(PlayUntil(
        [&] {
            NxActor* actor = FindActorByObjectId(travellerId);
            if (!actor) return false;
            const NxVec3 p = actor->getGlobalPosition();
            return std::abs(p.x - exit.x) < 3 && std::abs(p.z - exit.z) < 3;
        },
        60));

    // The metal block sends the ball back and stays.
    CGrObject* metal = First(OT_METALL);
    const int metalId = metal->m_Id;
    CBall* bounced = RollAt(metal, 3.0f);
    ASSERT_NE(bounced, nullptr);
    const int bouncedId = bounced->m_Id;
    EXPECT_TRUE(PlayUntil(
        [&] {
            NxActor* actor = FindActorByObjectId(bouncedId);
            return actor && actor->getLinearVelocity().z < 0;
        },
        60));
    EXPECT_NE(FindActorByObjectId(metalId), nullptr);

    // A dynamite stick goes up with its neighbour in the flash of its explosion.
    std::vector<CGrObject*> sticks = All(OT_DYNAMITE);
    ASSERT_EQ(sticks.size(), 2u);
    const int stickIds[] = {sticks[0]->m_Id, sticks[1]->m_Id};
    RollAt(sticks[0], 2.5f);
    EXPECT_TRUE(PlayUntil(
        [&] { return !FindActorByObjectId(stickIds[0]) && !FindActorByObjectId(stickIds[1]); },
        120));
    EXPECT_TRUE(Runs("explosions/dynamite", znParticleType::Flash));
}

// The garden and the washing line: a tree shakes its leaves down, a firework sends up a rocket
// that bursts, the vibro bricks bob, the flicker's light comes and goes, the wind moves its
// sheet.
TEST_F(SampleCoverage, TheGardenAndTheWashingLineMove)
{
    Level("level06.lvl");
    ASSERT_NE(SpawnBat(), nullptr);
    EXPECT_TRUE(Runs("smoke", znParticleType::Smoke));  // the flicker's own effects
    EXPECT_TRUE(Runs("tornado", znParticleType::Tornado));

    RollAt(First(OT_TREE));
    EXPECT_TRUE(PlayUntil([&] { return Runs("LeafFall", znParticleType::LeafFall); }, 60));

    RollAt(First(OT_FIREWORK));
    EXPECT_TRUE(PlayUntil([&] { return !All(OT_FIREROCKET).empty(); }, 60));
    CGrObject* rocket = First(OT_FIREROCKET);
    ASSERT_NE(rocket, nullptr);
    const int rocketId = rocket->m_Id;
    const float launchY = rocket->m_Actor->getGlobalPosition().y;
    EXPECT_TRUE(Runs("trail", znParticleType::Trail));
    Pass();
    EXPECT_GT(FindActorByObjectId(rocketId)->getGlobalPosition().y, launchY);  // it climbs
    EXPECT_TRUE(PlayUntil([&] { return !FindActorByObjectId(rocketId); }, 150));  // 2001 ms
    EXPECT_TRUE(BurstRuns());

    CGrObject* vibro = First(OT_VIBRO);
    CGrObject* flicker = First(OT_FLICKER);
    ASSERT_TRUE(vibro && flicker && flicker->m_Light);
    std::set<float> heights, light;
    for (int i = 0; i < 30; ++i) {
        Pass();
        heights.insert(vibro->m_Actor->getGlobalPosition().y);
        light.insert(static_cast<CFlicker*>(flicker)->m_Intensity);
    }
    EXPECT_GT(heights.size(), 10u);
    EXPECT_GT(*heights.rbegin() - *heights.begin(), 0.1f);
    EXPECT_GT(light.size(), 10u);

    Level("level08.lvl");
    std::vector<CGrObject*> cloths = All(OT_CLOTH);
    ASSERT_EQ(cloths.size(), 2u);
    // The background turns slowly behind it all.
    const NxMat33 facing = First(OT_BACKGROUND)->m_Actor->getGlobalOrientation();
    Pass();
    EXPECT_GT(
        First(OT_BACKGROUND)->m_Actor->getGlobalOrientation().getRow(0).distance(facing.getRow(0)),
        0.0f);
    const auto meanZ = [](CGrObject* cloth) {
        float z = 0;
        for (NxActor* particle : static_cast<CCloth*>(cloth)->m_ExtraActors)
            z += particle->getGlobalPosition().z;
        return z / float(static_cast<CCloth*>(cloth)->m_ExtraActors.size());
    };
    const float start[] = {meanZ(cloths[0]), meanZ(cloths[1])};
    for (int i = 0; i < 120; ++i) Pass();
    ASSERT_TRUE(cloths[0]->m_Flags & CLF_WIND);
    // The wind blows along +z: its sheet billows that way, well beyond the still one's sway.
    const float moved[] = {meanZ(cloths[0]) - start[0], std::abs(meanZ(cloths[1]) - start[1])};
    EXPECT_GT(moved[0], 2 * moved[1] + 0.2f) << moved[0] << " " << moved[1];
}

// Every prize kind of the three galleries, taken by the bat: its effect on the bat, the balls,
// the rules or the world.
TEST_F(SampleCoverage, EveryPrizeOfTheGalleriesTakenGivesItsEffect)
{
    struct Row {
        const char* level;
        const char* kind;
        std::function<bool(CBat&, CBall&)> check;
        const char* icon = nullptr;  // on the HUD bar
    };
    const auto ballFlag = [](uint32_t flag) {
        return [flag](CBat&, CBall&) {
            for (CBall* b : SampleCoverage::Balls())
                if (!(b->m_Flags & flag)) return false;
            return true;
        };
    };
    const auto weapon = [](int kind) {
        return [kind](CBat& bat, CBall&) { return bat.m_Weapon == kind; };
    };
    const Row rows[] = {
        {"level10.lvl", "incbat", [](CBat& bat, CBall&) { return bat.m_ScaleTarget > 1.1f; }},
        {"level10.lvl", "slowdown", [](CBat&, CBall& ball) { return ball.m_Speed == 18.5f; }},
        {"level10.lvl", "tripple", [](CBat&, CBall&) { return Balls().size() == 3; }},
        {"level10.lvl", "powerfull", ballFlag(BF_POWERFUL), "icons/powerful.png"},
        {"level10.lvl", "life", [](CBat&, CBall&) { return ScoreGetLives() == 4; }},
        {"level10.lvl", "magnit", [](CBat& bat, CBall&) { return bat.IsMagnetic(); },
         "icons/magnit.png"},
        {"level10.lvl", "gun", weapon(BW_GUN), "icons/gun.png"},
        {"level10.lvl", "cannon", weapon(BW_CANNON), "icons/cannon.png"},
        {"level10.lvl", "bazuka", weapon(BW_BAZUKA), "icons/bazuka.png"},
        {"level10.lvl", "lazer", weapon(BW_LAZER), "icons/lazer.png"},
        {"level11.lvl", "bigball", ballFlag(BF_BIG), "icons/big.png"},
        {"level11.lvl", "explosiveball", ballFlag(BF_EXPLOSIVE)},
        {"level11.lvl", "wall", [](CBat&, CBall&) { return All(OT_WALL).size() == 1; },
         "icons/wall.png"},
        {"level11.lvl", "pingpong", [](CBat& bat, CBall&) { return bat.IsRubber(); },
         "icons/rubber.png"},
        {"level11.lvl", "meteor",
         [](CBat&, CBall&) {
             int meteors = 0;
             for (CGrObject* b : All(OT_BULLET))
                 meteors += b->m_Material && b->m_Material->m_Name == "meteor";
             return meteors == 4;
         }},
        {"level11.lvl", "quake",
         [](CBat&, CBall&) { return First(OT_BOARD)->m_Actor->getGlobalPosition().y > 0; }},
        {"level11.lvl", "flash",
         [](CBat&, CBall&) {
             int bolts = 0;
             for (CGrObject* b : All(OT_BULLET))
                 bolts += static_cast<CBullet*>(b)->m_BulletType == BLT_LIGHTNING;
             return bolts == 3;
         }},
        {"level11.lvl", "wind",
         [](CBat&, CBall&) {
             NxVec3 g;
             g_Scene->getGravity(g);
             return g.x != 0;
         }},
        // Text, sound and score only: the bat and the ball as they were.
        {"level11.lvl", "bonus",
         [](CBat& bat, CBall& ball) {
             return ScoreGetScore() > 0 && bat.m_Weapon == BW_NONE && bat.m_ScaleTarget == 1.0f &&
                    ball.m_Speed == 20.0f && ScoreGetLives() == 3;
         }},
        {"level12.lvl", "decbat", [](CBat& bat, CBall&) { return bat.m_ScaleTarget < 0.9f; }},
        {"level12.lvl", "speedup", [](CBat&, CBall& ball) { return ball.m_Speed == 21.75f; }},
        {"level12.lvl", "scull", [](CBat& bat, CBall&) { return bat.m_State == BS_DEAD; }},
        {"level12.lvl", "commonball",
         [](CBat&, CBall& ball) { return !(ball.m_Flags & (BF_POWERFUL | BF_DRUNKEN)); }},
        {"level12.lvl", "smallball", ballFlag(BF_SMALL), "icons/weak.png"},
        {"level12.lvl", "drunken", ballFlag(BF_DRUNKEN), "icons/drunken.png"},
        {"level12.lvl", "night", [](CBat&, CBall&) { return (g_Light->m_Flags & LF_NIGHT) != 0; },
         "icons/night.png"},
    };
    std::set<std::string> taken;
    for (const Row& row : rows) {
        SCOPED_TRACE(row.kind);
        Level(row.level);
        ScoreResetCounters(3, 0);
        CBat* bat = SpawnBat();
        ASSERT_NE(bat, nullptr);
        // The served ball, a little faster than the least, and under a mode for "commonball"
        // to end.
        ASSERT_EQ(Balls().size(), 1u);
        CBall* ball = Balls().front();
        ball->m_Speed = 20.0f;
        if (std::string(row.kind) == "commonball") {
            ball->SetPowerful(true, 40000);
            ball->SetDrunken(true, 40000);
        }
        CGrObject* prize = Prize(row.kind);
        ASSERT_NE(prize, nullptr);
        ASSERT_TRUE(TakePrize(prize));
        EXPECT_TRUE(PlayUntil([&] { return row.check(*CurrentBat(), *ball); }, 30)) << row.kind;
        EXPECT_GT(ScoreGetScore(), 0);  // every kind scores, good or bad
        if (row.icon) {
            EXPECT_TRUE(IconShown(row.icon)) << row.icon;
        }
        taken.insert(row.kind);
    }
    EXPECT_EQ(taken.size(), 26u);  // with "random" and "endlevel" below
}

// The random prize of the bad gallery draws one of its effects: each draw that sets a ball mode
// or a weapon, by a seed that makes it.
TEST_F(SampleCoverage, TheRandomPrizeGivesBallModesAndWeapons)
{
    struct Row {
        int choice;
        std::function<bool(CBat&, CBall&)> check;
    } rows[] = {
        {0, [](CBat& bat, CBall&) { return bat.m_ScaleTarget > 1.1f; }},
        {2, [](CBat&, CBall& ball) { return (ball.m_Flags & BF_POWERFUL) != 0; }},
        {3, [](CBat&, CBall& ball) { return (ball.m_Flags & BF_BIG) != 0; }},
        {4, [](CBat&, CBall& ball) { return (ball.m_Flags & BF_EXPLOSIVE) != 0; }},
        {5, [](CBat&, CBall&) { return Balls().size() == 3; }},
        {8, [](CBat& bat, CBall&) { return bat.m_Weapon == BW_GUN; }},
        {9, [](CBat& bat, CBall&) { return bat.m_Weapon == BW_CANNON; }},
        {10, [](CBat& bat, CBall&) { return bat.m_Weapon == BW_BAZUKA; }},
        {11, [](CBat& bat, CBall&) { return bat.m_Weapon == BW_LAZER; }},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.choice);
        // The prize draws the text's entrance first, then its effect.
        unsigned seed = 1;
        for (; seed < 1000; ++seed) {
            zn::srand(seed);
            zn::rand();
            if (zn::rand() % 12 == row.choice) break;
        }
        ASSERT_LT(seed, 1000u);
        Level("level12.lvl");
        ASSERT_NE(SpawnBat(), nullptr);
        ASSERT_EQ(Balls().size(), 1u);
        CBall* ball = Balls().front();
        zn::srand(seed);
        ASSERT_TRUE(TakePrize(Prize("random"), true));
        EXPECT_TRUE(PlayUntil([&] { return row.check(*CurrentBat(), *ball); }, 30));
    }
}

// Few bricks left: the rules send the end-level prize, whose taking ends the level, and strike
// thunderbolts, whose bolts light up where they land.
TEST_F(SampleCoverage, FewBricksLeftBringTheEndLevelPrizeAndThunderbolts)
{
    const auto leaveBricks = [this](size_t n) {
        Level("level12.lvl");
        ASSERT_NE(SpawnBat(), nullptr);
        std::vector<CGrObject*> bricks = All(OT_BRICK);
        ASSERT_GT(bricks.size(), n);
        for (size_t i = n; i < bricks.size(); ++i) ReleaseObjectActor(bricks[i]);
        g_CommandQueue.Process();
    };
    leaveBricks(3);
    // The rules' clocks alone, with the thunder held off: a bolt could take the last bricks
    // before the prize's ten seconds are up.
    g_ThunderTime = g_Now + 100000;
    for (int i = 0; i < 700 && !Prize("endlevel"); ++i) {
        m_Clock.Advance(kStep);
        g_Now = timeGetTime();
        UpdateGameRules();
        g_CommandQueue.Process();
    }
    ASSERT_NE(Prize("endlevel"), nullptr);
    ASSERT_TRUE(TakePrize(Prize("endlevel")));
    EXPECT_TRUE(HasGameFlags(GF_TRANSITION));

    // The level again, six bricks left, as if the transition had brought it.
    ClearGameFlags(GF_TRANSITION);
    leaveBricks(6);
    g_ThunderTime = g_Now - 1;
    UpdateGameRules();
    EXPECT_FALSE(All(OT_BULLET).empty());
    EXPECT_TRUE(PlayUntil([&] { return Runs("lightning", znParticleType::Lightning); }, 120));
}

// The ball modes that no prize sets: the rubber ball loses its band when the bat's rubber ends,
// and a ball held on the magnet goes at the fire button and at the magnet's end.
TEST_F(SampleCoverage, RubberEndsWithTheBatsBonusAndTheMagnetLetsGo)
{
    Level("level11.lvl");
    CBat* bat = SpawnBat();
    ASSERT_NE(bat, nullptr);
    ASSERT_EQ(Balls().size(), 1u);
    CBall* ball = Balls().front();
    EXPECT_TRUE(ball->m_Flags & BF_MAGNETIZED);  // served
    bat->Fire();
    Pass();
    EXPECT_FALSE(ball->m_Flags & BF_MAGNETIZED);
    EXPECT_GT(ball->m_Actor->getLinearVelocity().z, 0);
    ReleaseObjectActor(ball);

    ASSERT_TRUE(TakePrize(Prize("pingpong")));
    ASSERT_TRUE(bat->IsRubber());
    ball = SpawnBall(NxVec3(0, 0, -14), NxVec3(0, 0, -20));
    ASSERT_NE(ball, nullptr);
    EXPECT_TRUE(PlayUntil([&] { return (ball->m_Flags & BF_RUBBER) != 0; }, 60));
    EXPECT_TRUE(Runs("rubber", znParticleType::Laser));  // the band to the bat
    bat->Draw(30000, 300.0f);  // the bonus runs out on the bat's clock
    Pass();
    EXPECT_FALSE(bat->IsRubber());
    EXPECT_FALSE(ball->m_Flags & BF_RUBBER);

    Level("level10.lvl");
    bat = SpawnBat();
    ASSERT_NE(bat, nullptr);
    ReleaseObjectActor(Balls().front());
    ASSERT_TRUE(TakePrize(Prize("magnit")));
    ball = SpawnBall(NxVec3(0, 0, -14), NxVec3(0, 0, -20));
    ASSERT_NE(ball, nullptr);
    EXPECT_TRUE(PlayUntil([&] { return (ball->m_Flags & BF_MAGNETIZED) != 0; }, 60));
    bat->Draw(30000, 300.0f);
    Pass();
    EXPECT_FALSE(bat->IsMagnetic());
    EXPECT_FALSE(ball->m_Flags & BF_MAGNETIZED);
}

// The wall the prize puts up behind the bat sends back the ball the bat missed, and goes.
TEST_F(SampleCoverage, TheSafetyWallSendsBackTheBallTheBatMissed)
{
    Level("level11.lvl");
    ASSERT_NE(SpawnBat(-12), nullptr);
    ASSERT_TRUE(TakePrize(Prize("wall")));
    ASSERT_EQ(All(OT_WALL).size(), 1u);
    const int wall = All(OT_WALL).front()->m_Id;
    CBall* ball = SpawnBall(NxVec3(8, 0, -16), NxVec3(0, 0, -20));
    ASSERT_NE(ball, nullptr);
    const int id = ball->m_Id;
    EXPECT_TRUE(PlayUntil([&] { return !FindActorByObjectId(wall); }, 60));
    NxActor* back = FindActorByObjectId(id);
    ASSERT_NE(back, nullptr);
    Pass();
    EXPECT_GT(back->getLinearVelocity().z, 0);
    EXPECT_FALSE(BallOf(back)->IsDying());
}

// Each weapon of the first gallery fires the bullet of its file, with that bullet's effect.
TEST_F(SampleCoverage, EachWeaponFiresItsBulletFile)
{
    struct Row {
        const char* prize;
        const char* material;  // the bullet file's
        int bulletType;
        int shapes;
        const char* effectName;
        znParticleType effect;
    } rows[] = {
        {"gun", "bullet_gun", BLT_PLAIN, 1, "trail", znParticleType::Trail},
        {"cannon", "bullet_kernel", BLT_CANNONBALL, 1, "exploseyadro", znParticleType::Firework},
        {"bazuka", "bullet_rocket", BLT_CANNONBALL, 1, "smoke", znParticleType::Smoke},
        {"lazer", "bullet_lazer", BLT_PIERCING, 2, "laser", znParticleType::Laser},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.prize);
        Level("level10.lvl");
        CBat* bat = SpawnBat(-16);  // clear of the galleries' other prizes
        ASSERT_NE(bat, nullptr);
        ASSERT_TRUE(TakePrize(Prize(row.prize)));
        ASSERT_NE(bat->m_Weapon, BW_NONE);
        const size_t before = All(OT_BULLET).size();
        bat->Fire();
        std::vector<CGrObject*> bullets = All(OT_BULLET);
        ASSERT_EQ(bullets.size(), before + 1);
        CBullet* bullet = static_cast<CBullet*>(bullets.back());
        ASSERT_NE(bullet->m_Material, nullptr);
        EXPECT_EQ(bullet->m_Material->m_Name, row.material);
        EXPECT_EQ(bullet->m_BulletType, row.bulletType);
        EXPECT_EQ(int(bullet->m_Actor->getNbShapes()), row.shapes);
        // The kernel's burst comes where it lands; the others' effects fly with them.
        EXPECT_TRUE(PlayUntil([&] { return Runs(row.effectName, row.effect); }, 120));
    }
}

// Every particle effect type runs from what starts it in the sample game (the ones the tests
// above do not start already).
TEST_F(SampleCoverage, EveryEffectTypeRunsFromItsSource)
{
    // The weather level's flickers carry the box effects over the whole field.
    Level("level07.lvl");
    EXPECT_TRUE(Runs("rain", znParticleType::Rain));
    EXPECT_TRUE(Runs("leafblow", znParticleType::LeafBlow));
    EXPECT_TRUE(Runs("snowfall", znParticleType::Snowfall));

    // A prize from the good fountain carries its halo and its shadow on the board.
    Level("level05.lvl");
    ASSERT_NE(SpawnBat(), nullptr);
    RollAt(First(OT_GENERATORGOOD));
    EXPECT_TRUE(PlayUntil([&] { return First(OT_PRIZE) != nullptr; }, 120));
    ASSERT_NE(First(OT_PRIZE), nullptr);
    const std::string halo = static_cast<CPrize*>(First(OT_PRIZE))->m_HaloName;
    EXPECT_EQ(halo.rfind("halo_", 0), 0u) << halo;
    EXPECT_TRUE(Runs((halo + "/oreol").c_str(), znParticleType::Oreol));
    EXPECT_TRUE(Runs((halo + "/oreolshadow").c_str(), znParticleType::Oreol));

    // A brick of the mirror lake that a ball breaks sinks and leaves bubbles on the water.
    Level("level03.lvl");
    ASSERT_NE(SpawnBat(), nullptr);
    CGrObject* sinking = nullptr;
    for (CGrObject* brick : All(OT_BRICK))
        if (brick->m_Material && brick->m_Material->m_ExploseType == 3) sinking = brick;
    ASSERT_NE(sinking, nullptr);
    RollAt(sinking, 3.0f);
    EXPECT_TRUE(PlayUntil([&] { return Runs("waterbubbles", znParticleType::WaterBubble); }, 120));

    // The served ball made explosive bursts on the first brick it meets once it is let go.
    Level("level11.lvl");
    CBat* bat = SpawnBat();
    ASSERT_NE(bat, nullptr);
    ASSERT_TRUE(TakePrize(Prize("explosiveball")));
    ASSERT_TRUE(Balls().front()->m_Flags & BF_EXPLOSIVE);
    bat->Fire();
    EXPECT_TRUE(PlayUntil([&] { return Runs("exploseball", znParticleType::Flash); }, 240));

    // Meteors strike with a flash of their own.
    Level("level11.lvl");
    ASSERT_NE(SpawnBat(), nullptr);
    ASSERT_TRUE(TakePrize(Prize("meteor")));
    EXPECT_TRUE(PlayUntil([&] { return Runs("explosemeteor", znParticleType::Flash); }, 240));
}
