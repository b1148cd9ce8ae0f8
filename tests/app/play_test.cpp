// A game played headless through the main loop's pass, on the virtual clock, with the mouse
// moved and clicked by SDL events as the player's hand would: the bat rides in on the entry
// track, serves a ball on its magnet, the ball breaks the bricks of the first level, the last
// brick ends it and the next entry of the list loads; there every ball is let go past the bat,
// each lost ball costs the bat and a life, and the last life ends the game.
#include <SDL.h>
#include <gtest/gtest.h>

#include <tinyxml.h>

#include <cmath>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <regex>
#include <sstream>
#include <string>
#include <vector>

#include "app/main_loop.h"
#include "app/main_window.h"
#include "engine/core/random.h"
#include "engine/effects/track_manager.h"
#include "game/objects/app_hooks.h"
#include "game/objects/ball.h"
#include "game/objects/bat.h"
#include "game/objects/object_classes.h"
#include "game/objects/rules.h"
#include "game/presentation/camera.h"
#include "game/presentation/direct3d.h"
#include "game/presentation/materials.h"
#include "game/presentation/skin_mesh.h"
#include "game/state/game_state.h"
#include "game/state/xml_cache.h"
#include "game/world/command_queue.h"
#include "game/world/game_object.h"
#include "game/world/level_file.h"
#include "game/world/level_file_writer.h"
#include "game/world/object_factory.h"
#include "game/world/physics_world.h"
#include "platform/win32/testing.h"
#include "scores/score.h"
#include "scores/score_table.h"
#include "tests/app/game_window.h"
#include "tests/support/test_support.h"

namespace fs = std::filesystem;

namespace {

std::vector<std::string> g_Screens;

// Eight plain bricks in the ball's way; the level after it has seven stone bricks on the far
// right, away from where a served ball goes, so there the balls are lost.
const char kFirstLevel[] = R"(<level gravity="0 -9.8 0">
  <spawn file="Data/Objects/Board/board.xml"/>
  <spawn file="Data/Objects/Board/light.xml" at="0 40 -10"/>
  <spawn file="Data/Objects/Board/shadow_directional.xml" at="0 45 -10"/>
  <spawn file="Data/Objects/Bricks/brick_plain.xml" at="-6 0 10" step="3 0 0" count="4"/>
  <spawn file="Data/Objects/Bricks/brick_plain.xml" at="-4.5 0 16" step="3 0 0" count="4"/>
  <track name="track/track" type="1" open="1">
    <point pos="-30 0 -20" tangent="1 0 0" direction="1 0 0" up="0 1 0"/>
    <point pos="-15 0 -20" tangent="1 0 0" direction="1 0 0" up="0 1 0"/>
    <point pos="0 0 -20" tangent="1 0 0" direction="1 0 0" up="0 1 0"/>
  </track>
  <target track="track/track" mode="1" speed="0.07"/>
</level>)";

const char kSecondLevel[] = R"(<level gravity="0 -9.8 0">
  <spawn file="Data/Objects/Board/board.xml"/>
  <spawn file="Data/Objects/Board/light.xml" at="0 40 -10"/>
  <spawn file="Data/Objects/Board/shadow_directional.xml" at="0 45 -10"/>
  <spawn file="Data/Objects/Bricks/brick_stone.xml" at="17 0 8" step="0 0 3" count="7"/>
  <track name="track/track" type="1" open="1">
    <point pos="-30 0 -20" tangent="1 0 0" direction="1 0 0" up="0 1 0"/>
    <point pos="0 0 -20" tangent="1 0 0" direction="1 0 0" up="0 1 0"/>
  </track>
  <target track="track/track" mode="1" speed="0.07"/>
</level>)";

class PlayTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        m_Old = fs::current_path();
        MakeGameFolder();
        fs::current_path(m_Dir.path());
        g_GameFolder = g_UserFolder = m_Dir.path().u16string();
        g_XMLCache.Clear();
        g_Screens.clear();
        g_AppHooks = CAppHooks{};
        g_AppHooks.showScreen = [](const char* name) { g_Screens.push_back(name); };
        g_ScoreTable.Truncate(0);
        ResetGameRules();
        zn::srand(12345);

        zn::test::OpenGameWindowAndDevice();
        if (HasFatalFailure()) return;
        CreateSharedBuffers();
        SetupGraphics();
        g_GameFlags = kStartGameFlags | GF_ACTIVE;
        g_GameState = GS_MENUS;
        g_Camera = CCamera();
        ASSERT_EQ(CreatePhysics(), 0);
        SetupCollisionGroups();
        RegisterGameObjects();
        g_TrackManager.itemCallback = OnTrackItemMove;
        ASSERT_TRUE(SUCCEEDED(g_Input.Create()));
        ASSERT_TRUE(SUCCEEDED(g_Input.CreateMouse(g_Hwnd, false)));
        Pump();

        WriteLevel("first.lvl", kFirstLevel);
        WriteLevel("second.lvl", kSecondLevel);
        ClearLevel();
        g_MaterialManager.Load("Data/Materials/materials.xml");
        LoadLevelList("Data/Levels/levels.xml");
        GetFrameDelta();
        g_StepRemainder = 0;
    }
    void TearDown() override
    {
        ClearLevel();
        ReleasePhysics();
        g_CommandQueue.ClearAll();
        g_TrackManager.Clear();
        g_TrackManager.itemCallback = nullptr;
        g_SkinMeshManager.Clear();
        g_MaterialManager.Clear();
        ReleaseSharedBuffers();
        g_pDirect3D->Release();
        delete g_pDirect3D;
        g_pDirect3D = nullptr;
        DestroyWindow(g_Hwnd);
        g_Hwnd = nullptr;
        g_AppHooks = CAppHooks{};
        g_XMLCache.Clear();
        fs::current_path(m_Old);
    }

    // The built sample game's data by links, but a level list of our own and materials whose
    // prizes score nothing, so the score shows the bricks alone.
    void MakeGameFolder()
    {
        const fs::path game = zn::test::SampleGameDir() / "Data";
        fs::create_directories(m_Dir.path() / "Data" / "Levels");
        fs::create_directories(m_Dir.path() / "Data" / "Materials");
        for (const auto& entry : fs::directory_iterator(game)) {
            const std::string name = entry.path().filename().string();
            if (name == "Levels" || name == "Materials") continue;
            fs::create_directory_symlink(entry.path(), m_Dir.path() / "Data" / name);
        }
        std::string materials = zn::test::ReadFile(game / "Materials" / "materials.xml");
        const size_t prizes = materials.find("<Prizes>");
        ASSERT_NE(prizes, std::string::npos);
        materials = materials.substr(0, prizes) +
                    std::regex_replace(materials.substr(prizes), std::regex("brickScore=\"\\d+\""),
                                       "brickScore=\"0\"");
        m_Dir.Write("Data/Materials/materials.xml", materials);
        m_Dir.Write("Data/Levels/levels.xml",
                    "<levels><level fileName=\"first.lvl\"/><level fileName=\"second.lvl\"/>"
                    "</levels>");
    }
    void WriteLevel(const char* name, const char* blueprint)
    {
        m_Dir.Write("blueprint.xml", blueprint);
        LevelBlueprint level;
        ASSERT_EQ(BuildLevelFromBlueprint("blueprint.xml", level), 0);
        FILE* file = std::fopen(("Data/Levels/" + std::string(name)).c_str(), "wb");
        ASSERT_TRUE(file);
        ASSERT_EQ(WriteLevelFile(file, level), 0);
        std::fclose(file);
    }

    static void Pump()
    {
        MSG msg;
        while (PeekMessageA(&msg, nullptr, 0, 0, PM_REMOVE)) {
            TranslateMessage(&msg);
            DispatchMessageA(&msg);
        }
    }
    // The mouse moved sideways by dx counts, the left button pressed or let go.
    static void Mouse(int dx, int button = 0)
    {
        if (dx != 0) {
            SDL_Event motion{};
            motion.type = SDL_MOUSEMOTION;
            motion.motion.xrel = dx;
            SDL_PushEvent(&motion);
        }
        if (button != 0) {
            SDL_Event click{};
            click.type = button > 0 ? SDL_MOUSEBUTTONDOWN : SDL_MOUSEBUTTONUP;
            click.button.button = SDL_BUTTON_LEFT;
            SDL_PushEvent(&click);
        }
    }
    // 17 ms of the virtual clock, then whatever the main loop would run.
    void Tick()
    {
        Pump();
        m_Clock.Advance(17);
        if (AccumulateStep(GetFrameDelta())) RunPass(g_Step);
        m_GameMs += 17;
    }
    static CBall* FirstBall()
    {
        for (NxU32 i = 0; i < g_Scene->getNbActors(); ++i)
            if (CBall* ball = BallOf(g_Scene->getActors()[i]); ball && !ball->IsDying())
                return ball;
        return nullptr;
    }
    // Ticks until the condition holds or the game time runs out; false then.
    template <class F> bool Until(F condition, int ms)
    {
        for (int spent = 0; spent < ms; spent += 17) {
            if (condition()) return true;
            Tick();
        }
        return condition();
    }
    // The bat follows the ball with the mouse, a little to one side that keeps changing, so the
    // bounces go everywhere.
    void Follow()
    {
        CBat* bat = CurrentBat();
        CBall* ball = FirstBall();
        if (!bat || !ball || bat->m_State != BS_PLAYING) return;
        const float side = 2.0f * std::sin(float(m_GameMs) * 0.0007f);
        const float want = ball->GetPosition().x + side - bat->GetPosition().x;
        Mouse(int(std::lround(want / g_BatSensitivity)));
    }
    // A served ball launched: the button pressed for a pass, then let go.
    void Launch()
    {
        Mouse(0, 1);
        Tick();
        Tick();
        Mouse(0, -1);
        Tick();
    }

    zn::win32::VirtualClock m_Clock{5000000};
    zn::test::TempDir m_Dir;
    fs::path m_Old;
    int m_GameMs = 0;
};

}  // namespace

TEST_F(PlayTest, ALevelIsPlayedToItsEndAndTheLastLifeEndsTheGame)
{
    StartGame(0, 1, 0);
    ASSERT_TRUE(Until([] { return g_Level == 1; }, 200));
    EXPECT_EQ(g_ObjectRegistry.brickCount, 8);

    // The bat comes along the entry track from its first point and parks at its end.
    ASSERT_TRUE(Until([] { return CurrentBat() != nullptr; }, 200));
    EXPECT_LT(CurrentBat()->GetPosition().x, -25.0f);
    EXPECT_TRUE(CurrentBat()->m_Flags & OF_CARRIED);
    const int livesInPlay = ScoreGetLives();
    ASSERT_TRUE(Until([] { return FirstBall() != nullptr; }, 3000));
    CBall* served = FirstBall();
    EXPECT_TRUE(served->m_Flags & BF_MAGNETIZED);
    EXPECT_NEAR(CurrentBat()->GetPosition().distance(NxVec3(0, 0, -20)), 0, 0.01f);
    EXPECT_EQ(CurrentBat()->m_State, BS_PLAYING);

    // Launched, it breaks the bricks; each death adds the brick's score once.
    Launch();
    EXPECT_FALSE(served->m_Flags & BF_MAGNETIZED);
    int bricks = g_ObjectRegistry.brickCount;
    int kills = 0;
    bool prize = false;
    const bool cleared = Until(
        [&] {
            Follow();
            for (NxU32 i = 0; i < g_Scene->getNbActors(); ++i) {
                CGrObject* o = CGrObject::FromUserData(g_Scene->getActors()[i]->userData);
                prize |= o && o->m_Type == OT_PRIZE;
            }
            if (g_ObjectRegistry.brickCount < bricks) {
                kills += bricks - g_ObjectRegistry.brickCount;
                bricks = g_ObjectRegistry.brickCount;
                EXPECT_EQ(ScoreGetScore(), 10 * kills);
            }
            return g_Level == 2;
        },
        120000);
    ASSERT_TRUE(cleared) << bricks << " bricks left";
    EXPECT_EQ(kills, 8);
    EXPECT_EQ(ScoreGetScore(), 80);
    EXPECT_TRUE(prize);
    EXPECT_EQ(ScoreGetLives(), livesInPlay + 1);  // the next level gives one
    EXPECT_EQ(g_ObjectRegistry.brickCount, 7);  // the second entry of the list

    // Now every ball goes past the bat: the bat dies with its last ball and a life goes with
    // it, until none is left.
    int lost = 0;
    const bool over = Until(
        [&] {
            if (g_GameState != GS_PLAYING) return true;
            CBat* bat = CurrentBat();
            CBall* ball = FirstBall();
            if (bat && ball && (ball->m_Flags & BF_MAGNETIZED)) {
                const int lives = ScoreGetLives();
                Launch();
                Mouse(3000);  // out of the ball's way
                if (!Until([&] { return CurrentBat() == nullptr || g_GameState != GS_PLAYING; },
                           10000))
                    return false;
                ++lost;
                // The next rules step brings a new bat for a life, or with none left ends the
                // game.
                EXPECT_TRUE(Until(
                    [] { return CurrentBat() != nullptr || g_GameState != GS_PLAYING; }, 1000));
                if (g_GameState == GS_PLAYING) {
                    EXPECT_EQ(ScoreGetLives(), lives - 1);
                }
            }
            return false;
        },
        120000);
    ASSERT_TRUE(over);
    EXPECT_EQ(lost, 2);
    EXPECT_EQ(ScoreGetLives(), 0);
    EXPECT_EQ(g_GameState, GS_MENUS);
    EXPECT_EQ(g_Screens.back(), "entername");  // an empty table always has room
}
