// The bat on a real scene: its travel and tilt, parking and serving, the weapons' cadence with
// their HUD icons, the bonuses, and its death.
#include "tests/game/objects/play_fixture.h"

#include <map>
#include <set>
#include <string>

#include "game/objects/app_hooks.h"
#include "game/objects/ball.h"
#include "game/objects/bat.h"
#include "game/presentation/skin_mesh.h"

namespace {

// A HUD bar that keeps its icons by name and forgets them when they leave, as the form bar
// deletes its items; a use of a forgotten icon is recorded.
struct FakeBar {
    std::map<znFormDXElement*, std::string> items;  // icon -> "name text"
    std::vector<std::string> misuses;
    int next = 1;
};
FakeBar g_Bar;

znFormDXElement* AddIcon(const char*, const char* name, int)
{
    auto* icon = reinterpret_cast<znFormDXElement*>(uintptr_t(g_Bar.next++) * 16);
    g_Bar.items[icon] = std::string(name) + " ";
    return icon;
}
bool HasIcon(znFormDXElement* icon) { return g_Bar.items.count(icon) != 0; }
bool RemoveIcon(znFormDXElement* icon)
{
    if (!HasIcon(icon)) g_Bar.misuses.push_back("remove");
    return g_Bar.items.erase(icon) != 0;
}
void SetIconText(znFormDXElement* icon, const char* text)
{
    if (!HasIcon(icon)) {
        g_Bar.misuses.push_back(std::string("text ") + text);
        return;
    }
    std::string& item = g_Bar.items[icon];
    item = item.substr(0, item.find(' ') + 1) + text;
}
void ClearIcons() { g_Bar.items.clear(); }

class BatTest : public PlayTest {
protected:
    void SetUp() override
    {
        PlayTest::SetUp();
        g_Bar = FakeBar{};
        g_AppHooks.addBarIcon = AddIcon;
        g_AppHooks.hasBarIcon = HasIcon;
        g_AppHooks.removeBarIcon = RemoveIcon;
        g_AppHooks.setBarIconText = SetIconText;
        g_AppHooks.clearBarIcons = ClearIcons;
        Write("Data/Objects/Bullets/bullets.xml", R"(<Object type="none" name="shot">
  <Shapes disableGravity="1"><sphere radius="0.2"/></Shapes>
</Object>)");
        NxActor* actor = Spawn("Data/Objects/Bats/bat.xml", NxVec3(0, 0, 0));
        bat = CurrentBat();
        ASSERT_TRUE(bat && bat->m_Actor == actor);
        // A model without frames or keys: the drawing runs its clocks and draws nothing.
        bat->m_Mesh = &model;
    }
    void TearDown() override
    {
        PlayTest::TearDown();
        g_AppHooks = CAppHooks{};
        EXPECT_TRUE(g_Bar.misuses.empty()) << g_Bar.misuses.front();
    }
    int Shots() const
    {
        int n = 0;
        for (NxU32 i = 0; i < g_Scene->getNbActors(); ++i)
            n += g_Scene->getActors()[i]->getGlobalPosition().y == 1.0f;
        return n;
    }
    void Frame(int ms = 17) { bat->Draw(ms, float(ms) * 0.01f); }

    CSkinMesh model;  // outlives the bat, which ClearLevel deletes
    CBat* bat = nullptr;
};

}  // namespace

TEST_F(BatTest, FireParksARidingBatAndTheRulesServeItABallOnTheMagnet)
{
    EXPECT_EQ(bat->m_State, BS_INITIAL);
    bat->Move(5);  // only a playing bat moves
    EXPECT_EQ(bat->m_Actor->getGlobalPosition().x, 0.0f);
    bat->Fire();
    EXPECT_EQ(bat->m_State, BS_PARKED);
    Steps(1);
    EXPECT_NEAR(bat->m_Actor->getGlobalPosition().distance(NxVec3(0, 0, -20)), 0, 1e-4f);
    EXPECT_TRUE(bat->m_Actor->readBodyFlag(NX_BF_KINEMATIC));

    UpdateGameRules();  // no ball: the parked bat serves one
    EXPECT_EQ(bat->m_State, BS_PLAYING);
    ASSERT_EQ(g_ObjectRegistry.liveBallCount, 1);
    CBall* ball = nullptr;
    for (NxU32 i = 0; i < g_Scene->getNbActors(); ++i)
        if (CBall* b = BallOf(g_Scene->getActors()[i])) ball = b;
    ASSERT_TRUE(ball);
    EXPECT_TRUE(ball->m_Flags & BF_MAGNETIZED);
    EXPECT_NEAR(ball->m_Actor->getGlobalPosition().distance(NxVec3(-0.5f, 0.65f, -17.5f)), 0,
                1e-4f);
    bat->Fire();  // launches it
    EXPECT_FALSE(ball->m_Flags & BF_MAGNETIZED);
}

TEST_F(BatTest, TravelStopsAtTheBoardsEdgesAndTheTiltFollowsTheMotion)
{
    bat->Fire();
    bat->SetState(BS_PLAYING);
    const struct {
        float scale;
        float dx;
        float x;
        int tilt;
    } cases[] = {
        {1.0f, 10, 10, 1000},      {1.0f, 10, 16.9f, 2000},      {1.0f, -100, -16.9f, -4800},
        {1.4f, 100, 15.66f, 4800}, {1.4f, -100, -15.66f, -4800},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.dx);
        bat->m_Scale = c.scale;
        if (c.tilt == 1000) bat->m_Tilt = 0;
        bat->Move(c.dx);
        EXPECT_NEAR(bat->m_Actor->getGlobalPosition().x, c.x, 1e-4f);
        EXPECT_EQ(bat->m_Tilt, c.tilt);
    }
    // The tilt goes back by 4 a millisecond as the bat is drawn.
    bat->m_Tilt = 100;
    Frame(17);
    EXPECT_EQ(bat->m_Tilt, 32);
    Frame(17);
    EXPECT_EQ(bat->m_Tilt, 0);
}

TEST_F(BatTest, TheGunShootsEvery250MsTwelveTimesThenItsIconGoes)
{
    bat->Fire();
    bat->SetState(BS_PLAYING);
    bat->SetWeapon(BW_GUN);
    ASSERT_EQ(g_Bar.items.size(), 1u);
    EXPECT_EQ(g_Bar.items.begin()->second, "Gun 12");
    int shots = 0;
    for (int frame = 0; frame < 300; ++frame) {
        Frame(17);
        bat->Fire();  // the button held
        const int now = Shots();
        if (now != shots) {
            shots = now;
            if (shots > 1) {
                // 15 frames of 17 ms are the first past 250 ms.
                EXPECT_EQ(frame % 15, 0) << shots;
            }
            if (shots < 12) {
                ASSERT_EQ(g_Bar.items.size(), 1u);
                EXPECT_EQ(g_Bar.items.begin()->second, "Gun " + std::to_string(12 - shots));
            }
        }
    }
    EXPECT_EQ(shots, 12);
    EXPECT_TRUE(g_Bar.items.empty());
    EXPECT_EQ(bat->m_Shots, 0);
    // The barrels went away once the last firing segment was over.
    EXPECT_EQ(bat->m_WeaponAnimation, 0u);
}

TEST_F(BatTest, AWeaponIconTheBarDroppedIsNeverTouchedAgain)
{
    bat->Fire();
    bat->SetState(BS_PLAYING);
    bat->SetWeapon(BW_CANNON);
    bat->SetMagnet(true);
    bat->SetRubber(true, 30000);
    EXPECT_EQ(g_Bar.items.size(), 3u);
    ClearIcons();  // a new level or a lost life empties the bar
    for (int frame = 0; frame < 600; ++frame) {
        Frame(17);
        bat->Update(17, 1.7f);
        bat->Fire();
    }
    bat->SetWeapon(BW_LAZER);  // removes the old icon: it is gone already
    EXPECT_EQ(g_Bar.items.size(), 1u);
    ReleaseObjectActor(bat);
    EXPECT_TRUE(g_Bar.items.empty());
}

TEST_F(BatTest, MagnetAndRubberLastOnTheBatsClockAndTheSizeChangesSlowly)
{
    bat->Fire();
    bat->SetState(BS_PLAYING);
    bat->SetMagnet(true);
    EXPECT_TRUE(bat->IsMagnetic());
    EXPECT_EQ(bat->m_MagnetEnd, bat->m_AnimClock + 30000);
    bat->m_AnimClock += 30000;
    bat->Update(17, 1.7f);
    EXPECT_TRUE(bat->IsMagnetic());
    bat->m_AnimClock += 1;
    bat->Update(17, 1.7f);
    EXPECT_FALSE(bat->IsMagnetic());

    bat->SetRubber(true, 1000);
    CGrObject* ball = Make("ball", NxVec3(0, 0.65f, -17), nullptr, NxVec3(0.5f, 0.5f, 0.5f));
    bat->OnContact(ball->m_Actor, NX_NOTIFY_ON_START_TOUCH);
    EXPECT_TRUE(ball->m_Flags & BF_RUBBER);
    bat->m_AnimClock += 1001;
    bat->Update(17, 1.7f);
    EXPECT_FALSE(bat->IsRubber());
    EXPECT_FALSE(ball->m_Flags & BF_RUBBER);

    bat->ChangeSize(0.2f);
    bat->ChangeSize(0.2f);  // from the scale of now
    EXPECT_NEAR(bat->m_ScaleTarget, 1.2f, 1e-6f);
    for (int i = 0; i < 10; ++i) bat->Update(17, 1.7f);
    EXPECT_NEAR(bat->m_Scale, 1.17f, 1e-5f);
    EXPECT_NEAR(bat->m_Actor->getShapes()[0]->isSphere()->getRadius(), 1.17f * 3.1f, 1e-4f);
    bat->ChangeSize(5);
    EXPECT_EQ(bat->m_ScaleTarget, 1.4f);
    bat->ChangeSize(-5);
    EXPECT_EQ(bat->m_ScaleTarget, 0.8f);
}

TEST_F(BatTest, ALaserBeamEndsOnTheFirstBoardOrMetalInFrontOr40On)
{
    const NxVec3 start(0, 1, -16);
    EXPECT_FLOAT_EQ(LaserBeamEnd(start), start.z + 40);
    Make("brick", NxVec3(0, 1, 0), nullptr, NxVec3(1, 1, 1), false);  // bricks do not stop it
    EXPECT_FLOAT_EQ(LaserBeamEnd(start), start.z + 40);
    Make("metall", NxVec3(0, 1, 10), nullptr, NxVec3(1, 1, 1), false);
    EXPECT_NEAR(LaserBeamEnd(start), 9.0f, 1e-3f);
}

TEST_F(BatTest, ADeadBatGoesAfter1500MsOfItsClockAlsoWhilePaused)
{
    bat->Fire();
    bat->SetState(BS_PLAYING);
    NxActor* actor = bat->m_Actor;
    bat->SetState(BS_DEAD);
    EXPECT_EQ(bat->m_Parts.size(), 9u);
    EXPECT_EQ(bat->m_Actor->getGroup(), CG_OUT_OF_PLAY);
    SetGameFlags(GF_PAUSED | GF_MAIN_PASS);
    int frames = 0;
    while (Alive(actor) && frames < 200) {
        Frame(17);
        Pass();
        ++frames;
    }
    EXPECT_EQ(frames, 89);  // the first frame past 1500 ms
    EXPECT_EQ(CurrentBat(), nullptr);
}

TEST_F(BatTest, ADeadBatGoesOnceWithoutAModelAtOnce)
{
    bat->Fire();
    bat->SetState(BS_PLAYING);
    bat->m_Mesh = nullptr;
    NxActor* actor = bat->m_Actor;
    bat->SetState(BS_DEAD);
    EXPECT_EQ(g_CommandQueue.PendingCount(), 1);
    bat->SetState(BS_DEAD);  // a second death is dropped: one removal
    EXPECT_EQ(g_CommandQueue.PendingCount(), 1);
    Pass();
    EXPECT_FALSE(Alive(actor));
    EXPECT_EQ(CurrentBat(), nullptr);
}

TEST_F(BatTest, ANewBatTakesThePlaceOfTheOldOne)
{
    NxActor* old = bat->m_Actor;
    NxActor* actor = Spawn("Data/Objects/Bats/bat.xml", NxVec3(5, 0, 0));
    EXPECT_FALSE(Alive(old));
    ASSERT_TRUE(CurrentBat());
    EXPECT_EQ(CurrentBat()->m_Actor, actor);
}
