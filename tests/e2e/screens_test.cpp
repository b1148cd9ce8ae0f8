// The game's screens played as a person plays them, headless, with the mouse and keys injected:
// from the intro to the main menu, the options with a volume changed, a quick game with its HUD
// (the score rising, a heart going with a lost ball, pause and resume) played to its end, a name
// entered for the record, and after a restart the record in the local table and the test score
// service's table on the online page. A service that fails in any way leaves the shown table as
// it was and holds the game's exit no longer than its bounded wait.
//
// The screens are written as PNGs into the build folder's "e2e-screens" for a person to look at.
#include <gtest/gtest.h>
#include <tinyxml.h>

#include <chrono>
#include <cmath>
#include <filesystem>
#include <fstream>
#include <memory>
#include <string>
#include <vector>

#include "app/hud.h"
#include "app/screens.h"
#include "engine/ui/form_bar.h"
#include "game/objects/ball.h"
#include "game/objects/bat.h"
#include "game/objects/rules.h"
#include "game/world/game_object.h"
#include "game/world/physics_world.h"
#include "platform/bass/bass.h"
#include "scores/score.h"
#include "scores/score_key.h"
#include "scores/score_table.h"
#include "scores/testing.h"
#include "tests/e2e/game_driver.h"
#include "tests/e2e/play_helpers.h"
#include "tests/support/score_service.h"
#include "tests/support/test_support.h"

namespace fs = std::filesystem;
using namespace std::chrono_literals;
using zn::test::GameDriver;
using namespace zn::test;
using zn::test::ScoreService;

namespace {

fs::path ScreensDir() { return fs::path(ZN_BINARY_DIR) / "e2e-screens"; }

// The journal's time of the first line that holds text, or -1.
long long TimeOf(const std::string& log, const std::string& text)
{
    const size_t at = log.find(text);
    if (at == std::string::npos) return -1;
    const size_t open = log.rfind('[', at);
    return std::stoll(log.substr(open + 1));
}

class ScreensTest : public SampleGameRun {
protected:
    void SetUp() override
    {
        SampleGameRun::SetUp();
        m_Service.AddRecord("Online Ace", 250000);
        m_Service.AddRecord("Net Second", 120000);
        PointAt(m_Service.host());
    }

    void PointAt(const std::string& host)
    {
        std::ofstream(m_Game / "info.xml")
            << "<root><ScoreSettings HomeSite=\"" << host
            << "\" SendScoreUrl=\"/scores/send\" GetScoreUrl=\"/scores/table\" "
               "UseOnlineScore=\"1\" UseCheats=\"1\"/></root>\n";
    }
    // The score service runs here: no proxy stands between.
    std::vector<std::string> Env() const
    {
        std::vector<std::string> env = SampleGameRun::Env();
        env.push_back("no_proxy=127.0.0.1");
        return env;
    }

    // Runs the script and returns the journal it left.
    std::string Play(GameDriver& driver, const fs::path& journal, int* code)
    {
        *code = driver.Run(m_Game, Env(), 200s, [] {
            // A service that never answers is given up after a second and a half.
            zn::scores::testing::SetRequestTimeouts(1000, 1500);
        });
        return zn::test::ReadFile(journal);
    }

    // The main menu's exit, and the run ends.
    static void Exit(GameDriver& d, const char* from)
    {
        if (std::string(from) != "mainmenu") Navigate(d, from, "mainmenu");
        d.Click("exit", [] { return GameDriver::Named(GameDriver::Screen("mainmenu"), "Exit"); });
        d.Until(
            "never", [] { return false; }, 300);
    }

    ScoreService m_Service{kScoreDefaultKey};
};

}  // namespace

TEST_F(ScreensTest, AGameFromTheMenusToTheHighScores)
{
    const fs::path journal = m_Dir / "journal.txt";
    {
        GameDriver d(journal, ScreensDir());
        d.Until("intro", [] {
            return g_FormManager.m_Flags.Test(FDXM_INTRO) && g_FormManager.VisibleFormCount() > 0 &&
                   g_FormManager.m_Visible.back()->m_AlphaMultiplier >= 1.0f;
        });
        d.Capture("intro");
        ToMainMenu(d);
        d.Capture("main_menu");

        // Options: the music volume three steps down with its "-" button.
        Navigate(d, "mainmenu", "options");
        d.Frames(30);
        d.Capture("options");
        auto minus = [] {
            znFormDXElement* options = GameDriver::Screen("options");
            return GameDriver::Named(
                options ? options->FindElement("Opt/CenterSmallPanel/MusicVolume") : nullptr, "-");
        };
        for (int i = 0; i < 3; ++i) d.Click("music volume down", minus);
        d.Then("note the volume", [&d] {
            d.Note("music " + std::to_string(BASS_GetConfig(BASS_CONFIG_GVOL_STREAM)));
        });
        Navigate(d, "options", "mainmenu");

        // A quick game: the bat rides in and serves, and the ball is followed until the score
        // rises.
        QuickStartUntilServed(d);
        d.Frames(60);
        d.Then("hearts", [&d] {
            d.Note("lives " + std::to_string(ScoreGetLives()) + " hearts " +
                   std::to_string(HeartsShown()));
        });
        d.Until(
            "score rises",
            [] {
                FollowTheBall();
                return ScoreGetScore() > 0;
            },
            6000);
        d.Then("score", [&d] { d.Note("score " + std::to_string(ScoreGetScore())); });
        d.Frames(20);
        d.Capture("hud_in_play");

        // Pause and resume.
        d.Type(SDL_SCANCODE_ESCAPE);
        d.Until(
            "paused", [] { return IsPaused(); }, 30);
        d.Frames(10);
        d.Capture("paused");
        d.Type(SDL_SCANCODE_P);
        d.Until(
            "resumed", [] { return !IsPaused(); }, 30);

        // Every ball now goes past the bat until the last life has gone.
        auto lives = std::make_shared<int>(0);
        d.Then("lives before", [lives, &d] {
            *lives = ScoreGetLives();
            d.Note("before " + std::to_string(*lives) + " hearts " + std::to_string(HeartsShown()));
        });
        d.Until(
            "a ball lost",
            [lives] {
                AvoidTheBall();
                return ScoreGetLives() < *lives || !IsPlaying();
            },
            6000);
        d.Frames(40);
        d.Then("hearts after", [&d] {
            d.Note("after " + std::to_string(ScoreGetLives()) + " hearts " +
                   std::to_string(HeartsShown()));
        });
        d.Until(
            "game over",
            [] {
                AvoidTheBall();
                return !IsPlaying();
            },
            20000);

        // The record under a name of our own.
        d.Until(
            "enter name", [] { return Shown("entername"); }, 300);
        d.Then("final score", [&d] {
            d.Note("final " + std::to_string(ScoreGetScore()) + " hearts " +
                   std::to_string(HeartsShown()));
        });
        for (int i = 0; i < 12; ++i) d.Type(SDL_SCANCODE_BACKSPACE);
        for (SDL_Scancode c : {SDL_SCANCODE_E, SDL_SCANCODE_N, SDL_SCANCODE_D}) d.Type(c);
        d.Frames(20);
        d.Capture("enter_name");
        d.Click("store the record", [] {
            return GameDriver::WithCommand(GameDriver::Screen("entername"), "ApplyRecord");
        });
        d.Until("high scores", [] { return Shown("highscores"); });
        d.Frames(30);
        d.Capture("high_scores_local");
        d.Then("local table", [&d] { d.Note("local " + TableRows()); });
        Exit(d, "highscores");

        int code = -1;
        const std::string log = Play(d, journal, &code);
        EXPECT_EQ(code, 0) << log;
        EXPECT_NE(log.find("music 97\n"), std::string::npos) << log;
        // A heart for every life, and one goes with the lost ball.
        const int before = Number(log, "before ");
        EXPECT_GE(before, 3) << log;
        EXPECT_EQ(Number(log, "before " + std::to_string(before) + " hearts "), before) << log;
        EXPECT_NE(log.find("after " + std::to_string(before - 1) + " hearts " +
                           std::to_string(before - 1) + "\n"),
                  std::string::npos)
            << log;
        EXPECT_NE(log.find(" hearts 0\n"), std::string::npos) << log;  // none over the menus
        EXPECT_NE(log.find("local "), std::string::npos) << log;
        EXPECT_NE(log.find(" end;"), std::string::npos) << log;
    }

    // The volume was saved at exit.
    TiXmlDocument settings;
    ASSERT_TRUE(settings.LoadFile(SettingsPath().string()));
    ASSERT_NE(settings.FirstChildElement("Settings"), nullptr);
    EXPECT_STREQ(settings.FirstChildElement("Settings")->Attribute("MusicVolume"), "97");

    // After a restart: the record in the local table, then the service's table online.
    const fs::path second = m_Dir / "second.txt";
    GameDriver d(second, ScreensDir());
    ToMainMenu(d);
    Navigate(d, "mainmenu", "highscores");
    d.Frames(30);
    d.Then("local table", [&d] { d.Note("local " + TableRows()); });
    d.Click("online table",
            [] { return GameDriver::Named(GameDriver::Screen("highscores"), "86400"); });
    d.Until(
        "online reply", [] { return !HasGameFlags(GF_ONLINE_PENDING); }, 600);
    d.Frames(20);
    d.Capture("high_scores_online");
    d.Then("online table", [&d] { d.Note("online " + TableRows()); });
    Exit(d, "highscores");
    int code = -1;
    const std::string log = Play(d, second, &code);
    EXPECT_EQ(code, 0) << log;
    EXPECT_NE(log.find(" end;"), std::string::npos) << log;
    EXPECT_NE(log.find("online 250000 Online Ace;120000 Net Second;"), std::string::npos) << log;
}

TEST_F(ScreensTest, AFailingServiceLeavesTheLocalTableShownAndTheExitUnheld)
{
    // A local table to look at.
    ScoreSetKey(ScoreGetConfiguredKey());
    g_ScoreTable.Truncate(0);
    g_ScoreTable.Add(4242);
    g_ScoreTable.SetValue("name", "Local One");
    ASSERT_EQ(g_ScoreTable.Save((m_Data / "Pelloravine3" / "qrnscores.hst").c_str()), S_OK);
    g_ScoreTable.Truncate(0);

    struct Case {
        const char* what;
        ScoreService::Mode mode;
        bool refused;
    } cases[] = {{"refused", ScoreService::Mode::kAnswer, true},
                 {"5xx", ScoreService::Mode::kServerError, false},
                 {"garbage", ScoreService::Mode::kGarbage, false},
                 {"oversized", ScoreService::Mode::kOversized, false},
                 {"no answer", ScoreService::Mode::kSilent, false}};
    for (const Case& c : cases) {
        m_Service.SetMode(c.mode);
        PointAt(c.refused ? "127.0.0.1:" + std::to_string(zn::test::HttpTestServer::ClosedPort())
                          : m_Service.host());
        const fs::path journal = m_Dir / (std::string(c.what) + ".txt");
        GameDriver d(journal, ScreensDir());
        ToMainMenu(d);
        Navigate(d, "mainmenu", "highscores");
        d.Click("online table",
                [] { return GameDriver::Named(GameDriver::Screen("highscores"), "86400"); });
        if (c.mode == ScoreService::Mode::kSilent) {
            // Left while the request still waits: the exit waits for it only so long.
            d.Then("leave waiting", [] { PostQuitMessage(0); });
            d.Until(
                "never", [] { return false; }, 300);
        } else {
            d.Until(
                "reply", [] { return !HasGameFlags(GF_ONLINE_PENDING); }, 3000);
            d.Then("table", [&d] { d.Note("table " + TableRows()); });
            Exit(d, "highscores");
        }
        int code = -1;
        const std::string log = Play(d, journal, &code);
        EXPECT_EQ(code, 0) << c.what << log;
        if (c.mode == ScoreService::Mode::kSilent) {
            const long long left = TimeOf(log, "ok leave waiting"), ended = TimeOf(log, "] exit");
            ASSERT_GE(left, 0) << log;
            ASSERT_GE(ended, 0) << log;
            EXPECT_LT(ended - left, 5000) << log;
        } else {
            EXPECT_NE(log.find("table 4242 Local One;\n"), std::string::npos) << c.what << log;
        }
    }
}
