// The sample game played headless as a person plays it, for what its screens and its exit show:
// the logo's lit twin under the pointer and its link, the extras' pages reached and left by
// their buttons, a quick game with the HUD's texts and bars in the sample's words, the pause
// texts, Escape back to the menu, and the main menu's exit with the launches a game folder can
// ask for at the end ("play.url" and the launcher in "fscommand").
//
// Program launches are taken by the Win32 layer's spawn hook and written to a file instead of
// run, so no browser opens; the screens are written as PNGs into the build folder's
// "e2e-screens".
#include <gtest/gtest.h>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <memory>
#include <string>
#include <vector>

#include "app/hud.h"
#include "engine/ui/form_bar.h"
#include "engine/ui/text_messages.h"
#include "game/objects/rules.h"
#include "platform/win32/testing.h"
#include "scores/score.h"
#include "tests/e2e/game_driver.h"
#include "tests/e2e/play_helpers.h"
#include "tests/support/test_support.h"

namespace fs = std::filesystem;
using namespace std::chrono_literals;
using namespace zn::test;

namespace {

fs::path ScreensDir() { return fs::path(ZN_BINARY_DIR) / "e2e-screens"; }

std::string Narrow(const std::u16string& text) { return std::string(text.begin(), text.end()); }

class SampleFeaturesPlay : public SampleGameRun {
protected:
    void SetUp() override
    {
        SampleGameRun::SetUp();
        // No score service here: the online buttons hide.
        std::ofstream(m_Game / "info.xml")
            << "<root><ScoreSettings UseOnlineScore=\"0\" UseCheats=\"1\"/></root>\n";
        // What a deployment may add to the game folder: both run once the game has ended.
        std::ofstream(m_Game / "play.url")
            << "[InternetShortcut]\r\nURL=https://example.org/play\r\n";
        const fs::path launcher = m_Game / "fscommand" / "hoplet.exe";
        fs::create_directories(launcher.parent_path());
        std::ofstream(launcher) << "#!/bin/sh\n";
        fs::permissions(launcher, fs::perms::owner_all);
    }
};

bool Invisible(const char* form, const char* path)
{
    znFormDXElement* screen = GameDriver::Screen(form);
    znFormDXElement* e = screen ? screen->FindElement(path) : nullptr;
    return !e || e->m_Flags.Test(FDXF_INVISIBLE);
}

}  // namespace

TEST_F(SampleFeaturesPlay, TheLogoThePagesTheHudAndTheExitLaunches)
{
    const fs::path journal = m_Dir / "journal.txt";
    const fs::path launched = m_Dir / "launched.txt";
    {
        GameDriver d(journal, ScreensDir());
        d.Until(
            "main menu", [] { return Shown("mainmenu"); }, 3000);
        d.Frames(30);

        // The pointer over the logo lights it; a click on the lit one opens the game's site.
        d.Then("over the logo", [] {
            znFormDXElement* logo = GameDriver::Screen("mainmenu")->FindElement("Tessaquin");
            GameDriver::PushMouse(int(logo->m_ScreenRect.CentreX()),
                                  int(logo->m_ScreenRect.CentreY()));
        });
        d.Until(
            "lit logo", [] { return !Invisible("mainmenu", "TessaquinNA"); }, 60);
        d.Capture("sample_lit_logo");
        d.Click("the lit logo",
                [] { return GameDriver::Screen("mainmenu")->FindElement("TessaquinNA"); });
        d.Then("away from the logo", [] { GameDriver::PushMouse(20, 20); });
        d.Until(
            "logo again", [] { return Invisible("mainmenu", "TessaquinNA"); }, 60);

        // The extras and their pages, each left by its own button.
        Navigate(d, "mainmenu", "extras", 20);
        d.Capture("sample_extras");
        for (const char* page : {"attributes", "credits", "debug"}) {
            Navigate(d, "extras", page, 20);
            d.Capture(std::string("sample_") + page);
            Navigate(d, page, "extras", 20);
        }
        Navigate(d, "extras", "mainmenu", 20);

        // A quick game: the HUD speaks the sample's language.
        QuickStartUntilServed(d);
        d.Frames(60);
        d.Then("hud", [&d] {
            d.Note("score text " + Narrow(g_HudTexts[HUD_SCORES]));
            d.Note("level text " + Narrow(g_HudTexts[HUD_LEVEL]));
            d.Note("font " + g_HudFontName);
            int hearts = 0;
            for (const znFormDXBar::Item& item : g_LivesBar->m_Items)
                hearts += item.state != znFormDXBar::kLeaving;
            d.Note("hearts " + std::to_string(hearts) + " lives " +
                   std::to_string(ScoreGetLives()));
            d.Note("lives bar " + (g_LivesBar ? g_LivesBar->m_Name : "none"));
        });
        d.Capture("sample_hud");

        // Paused: the three texts of the language file over the board.
        d.Type(SDL_SCANCODE_P);
        d.Until(
            "paused", [] { return IsPaused(); }, 30);
        d.Frames(20);
        d.Then("pause texts", [&d] {
            for (znTextMessage* m : g_TextMessageList.Messages())
                d.Note("says " + Narrow(m->m_Text));
        });
        d.Capture("sample_paused");
        // Escape on a paused game leaves it for the main menu.
        d.Type(SDL_SCANCODE_ESCAPE);
        d.Until(
            "menu after the game", [] { return Shown("mainmenu") && !IsPlaying(); }, 120);
        d.Frames(30);
        d.Click("exit", [] { return GameDriver::Named(GameDriver::Screen("mainmenu"), "Exit"); });
        d.Until(
            "never", [] { return false; }, 300);

        const int code = d.Run(m_Game, Env(), 200s, [launched] {
            zn::win32::SetSpawnHook(
                [launched](const std::vector<std::string>& argv, const std::string& cwd) {
                    std::ofstream out(launched, std::ios::app);
                    for (const std::string& a : argv) out << a << " ";
                    fs::path folder(cwd);
                    if (folder.filename().empty()) folder = folder.parent_path();
                    out << "in " << (cwd.empty() ? "." : folder.filename().string()) << "\n";
                    return true;
                });
        });
        const std::string log = ReadFile(journal);
        EXPECT_EQ(code, 0) << log;
        for (const char* line :
             {"ok lit logo", "ok logo again", "ok attributes", "ok credits", "ok debug",
              "score text Score: %d", "level text Level %d", "font DejaVuSans-Bold.ttf",
              "hearts 3 lives 3", "lives bar formbar\\livesbar", "says PAUSE",
              "says Press any key to continue", "says Press Esc to leave the game",
              "ok menu after the game"})
            EXPECT_NE(log.find(line), std::string::npos) << line << "\n" << log;
    }
    // The site once, at the click; at the end the page of "play.url", then the launcher in its
    // own folder.
    const std::string launches = ReadFile(launched);
    const size_t site = launches.find("https://example.org/ ");
    const size_t play = launches.find("https://example.org/play ");
    const size_t launcher = launches.find("hoplet.exe in fscommand");
    EXPECT_NE(site, std::string::npos) << launches;
    EXPECT_NE(play, std::string::npos) << launches;
    EXPECT_NE(launcher, std::string::npos) << launches;
    EXPECT_LT(site, play);
    EXPECT_LT(play, launcher);
}
