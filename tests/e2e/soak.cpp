// The soak: the sample game played for twenty minutes of its own clock by a restless player,
// four laps of the twelve levels (each level's share of the time, then the level-skip cheat),
// the mouse and keys driven by a seeded generator: the bat mostly after the ball and now and
// then thrown about, buttons held and let go, the wheel, the camera, pause and escape, a game
// over or a trip to the menus and back in. Meant for the sanitizer build. It passes when the
// game exits cleanly (no crash, no sanitizer report, no leak at exit), when the resident memory
// at the start of each later lap stays within 10 % of its size at the start of the second, and
// when the settings file and the score file read back through the game's own readers.
//
// A program of its own, with the ctest label "soak", so that the default runs leave it out
// (scripts/test runs ctest -LE soak); scripts/bench soak runs it in the sanitizer build.
//
//   ZN_SOAK_SEED=<n>     replays the run of that seed (printed at the start and on failure)
//   ZN_SOAK_MINUTES=<n>  minutes of the game's clock (20)
//
// Its last line of figures is "soak: <growth> % RSS growth after the first lap (goal 10)".
#include <gtest/gtest.h>
#include <malloc.h>
#include <tinyxml.h>

#include <algorithm>
#include <chrono>
#include <climits>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <map>
#include <memory>
#include <random>
#include <set>
#include <string>
#include <vector>

#include "app/screens.h"
#include "game/objects/rules.h"
#include "game/state/game_state.h"
#include "game/world/settings.h"
#include "platform/win32/testing.h"
#include "scores/score.h"
#include "scores/score_key.h"
#include "scores/score_table.h"
#include "tests/e2e/game_driver.h"
#include "tests/e2e/play_helpers.h"
#include "tests/support/score_service.h"
#include "tests/support/test_support.h"

#if defined(__SANITIZE_ADDRESS__)
// AddressSanitizer holds freed memory back, to catch a late use of it, up to 256 MB by default:
// more than the first lap frees, so the resident set would go on growing into the later laps
// with what the sanitizer holds rather than with what the game does. 32 MB of the latest frees
// fill within the first level or two and still catch a use of what a frame or a level let go.
extern "C" const char* __asan_default_options() { return "quarantine_size_mb=32"; }
#endif

namespace fs = std::filesystem;
using namespace std::chrono_literals;
using namespace zn::test;

namespace {

constexpr int kLevels = 12;
constexpr int kLaps = 4;
constexpr int kSlots = kLevels * kLaps;  // level shares in the whole run
constexpr double kGoalGrowthPercent = 10;

uint32_t EnvNumber(const char* name, uint32_t fallback)
{
    const char* text = std::getenv(name);
    if (!text || !*text) return fallback;
    return uint32_t(std::strtoul(text, nullptr, 10));
}

// The heap's bytes in use in kB (glibc's count; a sanitizer's allocator reports none).
long HeapInUseKb() { return long(mallinfo2().uordblks / 1024); }

// VmRSS of this process in kB, or -1.
long ResidentKb()
{
    std::ifstream status("/proc/self/status");
    std::string line;
    while (std::getline(status, line))
        if (line.rfind("VmRSS:", 0) == 0) return std::atol(line.c_str() + 6);
    return -1;
}

// Keys a restless player hits: the pause and menu keys among letters, digits and the rest.
// Shift+F11 is left to the schedule.
const SDL_Scancode kKeys[] = {
    SDL_SCANCODE_ESCAPE, SDL_SCANCODE_P,     SDL_SCANCODE_SPACE, SDL_SCANCODE_RETURN,
    SDL_SCANCODE_M,      SDL_SCANCODE_A,     SDL_SCANCODE_Z,     SDL_SCANCODE_Q,
    SDL_SCANCODE_1,      SDL_SCANCODE_9,     SDL_SCANCODE_LEFT,  SDL_SCANCODE_RIGHT,
    SDL_SCANCODE_UP,     SDL_SCANCODE_DOWN,  SDL_SCANCODE_TAB,   SDL_SCANCODE_BACKSPACE,
    SDL_SCANCODE_F1,     SDL_SCANCODE_F5,    SDL_SCANCODE_F10,   SDL_SCANCODE_F12,
    SDL_SCANCODE_LSHIFT, SDL_SCANCODE_LCTRL, SDL_SCANCODE_LALT,  SDL_SCANCODE_DELETE};

// Screens looked at on a trip to the menus.
const char* const kMenuScreens[] = {"mainmenu",  "options",     "highscores", "selectstage",
                                    "stagefarm", "stagemeadow", "extras"};

// The random hands: every call is one frame of them.
class Monkey {
public:
    explicit Monkey(uint32_t seed) : m_Rng(seed) {}

    bool Chance(int oneIn) { return Below(oneIn) == 0; }
    int Below(int n) { return int(m_Rng() % uint32_t(n)); }
    int Between(int lo, int hi) { return lo + Below(hi - lo + 1); }

    // In play: the bat after the ball, or thrown about for a while; buttons, wheel and keys.
    void Play()
    {
        // Now and then a player gives up on the level: Escape pauses, a second one leaves. In
        // between nothing else is touched, since any key or button would go on playing.
        if (m_Leaving > 0) {
            if (--m_Leaving == 0) TypeKey(SDL_SCANCODE_ESCAPE);
            return;
        }
        if (Chance(3000)) {
            LetGo();
            TypeKey(SDL_SCANCODE_ESCAPE);
            m_Leaving = Between(5, 60);
            return;
        }
        if (m_Wild > 0) {
            --m_Wild;
            GameDriver::PushRelative(Between(-300, 300), Between(-40, 40));
        } else {
            FollowTheBall();
            if (Chance(240)) m_Wild = Between(10, 90);
        }
        Buttons();
        if (Chance(400)) GameDriver::PushWheel(Between(-3, 3));
        Keys();
    }

    // Over the menus: the mouse wanders and a key is hit now and then.
    void Wander(int width, int height)
    {
        if (Chance(4)) GameDriver::PushMouse(Below(std::max(width, 1)), Below(std::max(height, 1)));
        Keys(60);
    }

    static void TypeKey(SDL_Scancode key)
    {
        GameDriver::PushKey(key, true);
        GameDriver::PushKey(key, false);
    }

    // Whatever is held goes up.
    void LetGo()
    {
        m_Leaving = 0;
        zn::test::LetGo();  // the serving hand's
        if (m_Button) GameDriver::PushButton(false, 0, 0, m_Button);
        m_Button = 0;
        for (const auto& [key, frames] : m_Held) GameDriver::PushKey(key, false);
        m_Held.clear();
    }

private:
    void Buttons()
    {
        if (m_Button) {
            if (--m_ButtonFrames <= 0) {
                GameDriver::PushButton(false, 0, 0, m_Button);
                m_Button = 0;
            }
        } else if (Chance(90)) {
            m_Button = Chance(4) ? SDL_BUTTON_RIGHT : SDL_BUTTON_LEFT;
            m_ButtonFrames = Between(1, 40);
            GameDriver::PushButton(true, 0, 0, m_Button);
        }
    }
    void Keys(int oneIn = 200)
    {
        for (auto it = m_Held.begin(); it != m_Held.end();)
            if (--it->second <= 0) {
                GameDriver::PushKey(it->first, false);
                it = m_Held.erase(it);
            } else {
                ++it;
            }
        if (!Chance(oneIn)) return;
        const SDL_Scancode key = kKeys[Below(int(std::size(kKeys)))];
        if (m_Held.count(key)) return;
        GameDriver::PushKey(key, true);
        m_Held[key] = Between(1, 20);
    }

    std::mt19937 m_Rng;
    int m_Wild = 0;
    int m_Leaving = 0;  // frames to the second Escape
    Uint8 m_Button = 0;
    int m_ButtonFrames = 0;
    std::map<SDL_Scancode, int> m_Held;
};

// The whole soak in one step of the script, once per frame: a schedule of level shares on the
// game's clock and what to do on whatever screen is up.
class SoakPlayer {
public:
    SoakPlayer(GameDriver& d, uint32_t seed, uint32_t minutes)
        : m_Driver(d),
          m_Monkey(seed),
          m_Share(minutes * 60000u / kSlots)
    {
    }

    // True once the game has been told to quit.
    bool Step()
    {
        const uint32_t now = timeGetTime();
        if (!m_Started) {
            m_Started = true;
            m_Start = m_LastSample = now;
            Note("soak share " + std::to_string(m_Share) + " ms rss " +
                 std::to_string(ResidentKb()));
        }
        if (now - m_LastSample >= 10000) {
            m_LastSample = now;
            Note("rss " + std::to_string(ResidentKb()) + " at " + std::to_string(now - m_Start));
        }
        const int slot = int((now - m_Start) / std::max(m_Share, 1u));
        if (slot >= kSlots) return Ending(now);
        if (!IsPlaying()) {
            Menus(now);
            return false;
        }
        m_MenusSince = 0;
        if (HasGameFlags(GF_BUSY) || HasGameFlags(GF_TRANSITION)) return false;
        if (g_Level != m_Level) NewLevel(now);
        if (!m_LapSampled && now - m_LevelSince >= 1000) {
            m_LapSampled = true;
            Note("rss lap " + std::to_string((m_Level - 1) / kLevels) + " " +
                 std::to_string(ResidentKb()) + " heap " + std::to_string(HeapInUseKb()));
        }
        if (IsPaused()) {
            // A pause does not eat the level's share: a key goes on after a few seconds.
            if (!m_PausedSince) {
                m_PausedSince = now;
                Note("paused at " + std::to_string(now - m_Start));
            }
            if (now - m_PausedSince > 4000) {
                m_Monkey.LetGo();
                Monkey::TypeKey(SDL_SCANCODE_P);
                m_PausedSince = 0;
            } else {
                m_Monkey.Play();
            }
            return false;
        }
        m_PausedSince = 0;
        // Behind the schedule: on to the next level.
        if (m_Level - 1 < slot && now - m_LevelSince > 500 && m_Skipped != m_Level &&
            m_LapSampled) {
            m_Skipped = m_Level;
            m_Monkey.LetGo();
            SkipLevel();
            return false;
        }
        m_Monkey.Play();
        return false;
    }

private:
    void NewLevel(uint32_t now)
    {
        m_Level = g_Level;
        m_LevelSince = now;
        // The first level of each lap after the first is where the memory is weighed.
        const int entry = m_Level - 1;
        m_LapSampled = !(entry > 0 && entry % kLevels == 0 && !m_Laps.count(entry));
        m_Laps.insert(entry);
        Note("level " + std::to_string(m_Level) + " at " + std::to_string(now - m_Start));
    }

    // Not in play: a record is entered when asked for, and after a little wandering the game
    // goes on where the schedule is.
    void Menus(uint32_t now)
    {
        if (!m_MenusSince) {
            m_MenusSince = now;
            m_Visits = 0;
            // None before the first game: the schedule starts at once.
            m_VisitsWanted = m_Level ? m_Monkey.Below(4) : 0;
            m_Monkey.LetGo();
            Note("menus at " + std::to_string(now - m_Start) + " level " + std::to_string(g_Level));
        }
        if (EnterRecord()) return;
        m_Monkey.Wander(800, 600);
        // A look at a screen or two before playing on.
        if (now - m_MenusSince >= 1000u * uint32_t(m_Visits + 1) && m_Visits < m_VisitsWanted) {
            const char* screen = kMenuScreens[m_Monkey.Below(int(std::size(kMenuScreens)))];
            Note(std::string("show ") + screen);
            ShowScreen(screen);
            ++m_Visits;
            return;
        }
        if (now - m_MenusSince < 1000u * uint32_t(m_VisitsWanted + 1) + 500) return;
        // Where the schedule stands; levels already played stay played.
        const int slot = int((now - m_Start) / std::max(m_Share, 1u));
        const int entry = std::min(std::max(slot, m_Level - 1), int(g_LevelList.size()) - 1);
        Note("start " + std::to_string(entry + 1));
        m_Monkey.LetGo();
        StartGame(std::max(entry, 0), 3, 0);
        m_MenusSince = 0;
    }

    // The record screen: a few letters, then the button that stores them. True while on it.
    bool EnterRecord()
    {
        znFormDXElement* screen = GameDriver::Screen("entername");
        if (!screen) {
            m_RecordFrames = 0;
            return false;
        }
        ++m_RecordFrames;
        if (m_RecordFrames >= 30 && m_RecordFrames < 40) {
            const SDL_Scancode letter = SDL_Scancode(SDL_SCANCODE_A + m_Monkey.Below(26));
            GameDriver::PushKey(letter, true);
            GameDriver::PushKey(letter, false);
        }
        int x = 0, y = 0;
        if (m_RecordFrames == 45 &&
            GameDriver::Clickable(GameDriver::WithCommand(screen, "ApplyRecord"), &x, &y)) {
            GameDriver::PushMouse(x, y);
            GameDriver::PushButton(true, x, y);
        } else if (m_RecordFrames == 46) {
            GameDriver::PushButton(false, x, y);
            Note("record entered");
        } else if (m_RecordFrames == 45) {
            --m_RecordFrames;  // not ready yet: again next frame
        }
        return true;
    }

    // The time is up. Lives gather over the levels, so the game is left for the menus and a
    // last one started with a single life, whose balls are let go, to end with a record; the
    // game quits once the high scores show (or after a while in any case).
    bool Ending(uint32_t now)
    {
        if (!m_EndSince) {
            m_EndSince = now;
            m_Monkey.LetGo();
            // The end of the last lap counts as the start of a fifth.
            Note("rss lap " + std::to_string(kLaps) + " " + std::to_string(ResidentKb()) +
                 " heap " + std::to_string(HeapInUseKb()));
        }
        if (now - m_EndSince > 180000 || Shown("highscores") || Shown("gameover")) {
            Note("quit at " + std::to_string(now - m_Start));
            PostQuitMessage(0);
            return true;
        }
        if (!IsPlaying()) {
            if (!EnterRecord() && !m_LastGame && now - m_EndSince > 1000) {
                m_LastGame = now;
                Note("last game");
                // One life and the score the game last kept, as if continued from the menu.
                StartGame(std::max(m_Level - 1, 0), 1, std::max(g_LastGS, 100));
            }
            return false;
        }
        if (HasGameFlags(GF_BUSY) || HasGameFlags(GF_TRANSITION)) return false;
        if (!m_LastGame) {
            // Escape pauses, a second one leaves, a few frames apart.
            if (++m_EndFrames % 8 == 0) Monkey::TypeKey(SDL_SCANCODE_ESCAPE);
        } else if (IsPaused()) {
            Monkey::TypeKey(SDL_SCANCODE_P);
        } else if (now - m_LastGame < 8000) {
            FollowTheBall();  // a few points first
        } else {
            AvoidTheBall();
        }
        return false;
    }

    void Note(const std::string& line) { m_Driver.Note(line); }

    GameDriver& m_Driver;
    Monkey m_Monkey;
    uint32_t m_Share;  // ms of each level's share
    bool m_Started = false;
    uint32_t m_Start = 0, m_LastSample = 0, m_LevelSince = 0, m_MenusSince = 0;
    uint32_t m_PausedSince = 0, m_EndSince = 0, m_LastGame = 0;
    int m_Level = 0, m_Skipped = 0, m_RecordFrames = 0, m_Visits = 0, m_VisitsWanted = 0;
    int m_EndFrames = 0;
    bool m_LapSampled = true;
    std::set<int> m_Laps;
};

class SoakTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        fs::copy(SampleGameDir(), m_Game, fs::copy_options::recursive);
        fs::create_directories(m_User);
        fs::create_directories(m_Runtime);
        fs::permissions(m_Runtime, fs::perms::owner_all);
        // A window of its own size: smaller frames draw faster under the sanitizers.
        std::ofstream(m_User / g_SettingsFileName)
            << "<Settings Fullscreen=\"0\" flags=\"246\" />\n";
        std::ofstream(m_Game / "info.xml")
            << "<root><ScoreSettings HomeSite=\"" << m_Service.host()
            << "\" SendScoreUrl=\"/scores/send\" GetScoreUrl=\"/scores/table\" "
               "UseOnlineScore=\"1\" UseCheats=\"1\"/></root>\n";
        // A table from before, which the run must leave readable.
        ScoreSetKey(ScoreGetConfiguredKey());
        g_ScoreTable.Truncate(0);
        g_ScoreTable.Add(17);
        g_ScoreTable.SetValue("name", "Before Soak");
        ASSERT_EQ(g_ScoreTable.Save(ScoresPath().c_str()), S_OK);
        g_ScoreTable.Truncate(0);
    }

    std::string ScoresPath() const { return (m_User / "qrnscores.hst").string(); }

    TempDir m_Dir;
    fs::path m_Game = m_Dir / "game";
    fs::path m_Data = m_Dir / "data";
    fs::path m_User = m_Data / "Pelloravine3";
    fs::path m_Runtime = m_Dir / "run";
    ScoreService m_Service{kScoreDefaultKey};
};

// The journal's numbers after each "rss lap N " line, by lap.
std::map<int, long> LapSamples(const std::string& log)
{
    std::map<int, long> laps;
    for (size_t at = log.find("rss lap "); at != std::string::npos;
         at = log.find("rss lap ", at + 1)) {
        char* end = nullptr;
        const long lap = std::strtol(log.c_str() + at + 8, &end, 10);
        laps[int(lap)] = std::strtol(end, nullptr, 10);
    }
    return laps;
}

}  // namespace

TEST_F(SoakTest, RandomPlayOverEveryLevelKeepsMemoryFlatAndTheFilesReadable)
{
    const uint32_t seed = EnvNumber("ZN_SOAK_SEED", std::random_device{}());
    const uint32_t minutes = std::max(EnvNumber("ZN_SOAK_MINUTES", 20), 1u);
    std::printf("soak: seed %u, %u minutes of game time\n", seed, minutes);
    SCOPED_TRACE("seed " + std::to_string(seed) + ": replay with ZN_SOAK_SEED=" +
                 std::to_string(seed) + " ZN_SOAK_MINUTES=" + std::to_string(minutes));

    const fs::path journal = m_Dir / "journal.txt";
    GameDriver d(journal, fs::path(ZN_BINARY_DIR) / "soak-screens");  // a timeout's frame
    d.Until(
        "main menu", [] { return Shown("mainmenu"); }, 3000);
    d.Then("seed", [&d, seed] { d.Note("seed " + std::to_string(seed)); });
    auto player = std::make_shared<SoakPlayer>(d, seed, minutes);
    d.Until(
        "soak", [player] { return player->Step(); }, INT_MAX);
    d.Until(
        "exit", [] { return false; }, 600);

    const auto began = std::chrono::steady_clock::now();
    // The sanitizer build draws slowly: the run may take many times its game time.
    const int code = d.Run(m_Game,
                           {"SDL_VIDEODRIVER=offscreen", "SDL_AUDIODRIVER=dummy",
                            "XDG_DATA_HOME=" + m_Data.string(),
                            "XDG_RUNTIME_DIR=" + m_Runtime.string(), "no_proxy=127.0.0.1"},
                           std::chrono::seconds(minutes * 60 * 20), [] {
                               // No browser or launcher from a stray click.
                               zn::win32::SetSpawnHook([](const std::vector<std::string>&,
                                                          const std::string&) { return false; });
                           });
    const double realMinutes =
        std::chrono::duration<double>(std::chrono::steady_clock::now() - began).count() / 60;
    const std::string log = ReadFile(journal);
    // Kept for a person to read: the scratch folder goes with the test.
    const fs::path kept = fs::path(ZN_BINARY_DIR) / "soak-journal.txt";
    std::ofstream(kept) << log;
    std::printf("soak: journal in %s\n", kept.string().c_str());
    const std::string tail = log.substr(log.size() > 6000 ? log.size() - 6000 : 0);
    EXPECT_EQ(code, 0) << "the game's exit (sanitizer reports above)\n" << tail;
    EXPECT_NE(log.find("quit at "), std::string::npos) << tail;

    // Memory: the start of each later lap against the start of the second.
    const std::map<int, long> laps = LapSamples(log);
    ASSERT_TRUE(laps.count(1)) << tail;
    ASSERT_GE(laps.size(), 2u) << tail;
    long peak = 0;
    for (const auto& [lap, kb] : laps) {
        std::printf("soak: lap %d starts at %ld kB resident\n", lap + 1, kb);
        if (lap > 1) peak = std::max(peak, kb);
    }
    const double growth = 100.0 * double(peak - laps.at(1)) / double(laps.at(1));
    EXPECT_LE(growth, kGoalGrowthPercent) << log;

    // The per-user files read back through the game's own readers.
    g_UserFolder = m_User.u16string();
    ASSERT_EQ(ReadSettings(g_SettingsFileName), S_OK);
    EXPECT_GT(g_TotalGT, minutes * 60000u / 2) << "ms of play in the settings";
    EXPECT_GE(g_MaxLN, kLevels) << "the highest level reached";
    ScoreSetKey(ScoreGetConfiguredKey());
    ASSERT_EQ(g_ScoreTable.Load(ScoresPath().c_str()), S_OK);
    EXPECT_NE(g_ScoreTable.ToText().find("Before Soak"), std::string::npos);
    // The last game's record beside it.
    EXPECT_NE(log.find("record entered"), std::string::npos) << tail;
    EXPECT_GE(g_ScoreTable.Count(), 2);

    std::printf("soak: %.1f real minutes for %u of game time, exit %d\n", realMinutes, minutes,
                code);
    std::printf("soak: %.1f %% RSS growth after the first lap (goal %.0f)\n", growth,
                kGoalGrowthPercent);
}
