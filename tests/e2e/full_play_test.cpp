// The whole sample game played from start to finish, headless, with the mouse and keys injected
// on the virtual clock: through the intro to the main menu, a quick start, every level of the
// list in turn (the first twelve each played with a bat that keeps the ball in play until the
// score rose and a prize was caught, the rest skipped with the level-skip key), the end of the
// game and a record under a name of our own. After a restart: the record in the local table,
// every stage open, the sound volume turned down, and a game started from a stage screen and
// left mid-way. After a second restart: the volume as it was left, and that game resumed from
// the main menu. The settings file is read after each run as the game wrote it.
//
// The screens and the journals of the runs are written into the build folder's "e2e-screens"
// as full_*.png and full_*.txt.
#include <gtest/gtest.h>
#include <tinyxml.h>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <map>
#include <memory>
#include <sstream>
#include <string>
#include <vector>

#include "app/screens.h"
#include "engine/core/text.h"
#include "engine/ui/form.h"
#include "engine/ui/text_messages.h"
#include "game/objects/prize.h"
#include "game/presentation/materials.h"
#include "game/world/game_object.h"
#include "game/world/object_types.h"
#include "platform/bass/bass.h"
#include "scores/score.h"
#include "tests/e2e/game_driver.h"
#include "tests/e2e/play_helpers.h"
#include "tests/support/test_support.h"

namespace fs = std::filesystem;
using namespace std::chrono_literals;
using namespace zn::test;

namespace {

constexpr int kListed = 64;  // entries of the sample game's level list
constexpr int kPlayed = 12;  // the first entries, each a level file of its own, are played
constexpr int kFiles = 12;  // the list repeats the twelve files in their order
// Virtual milliseconds of the game's own clock after the serve: the script's steps come once
// per presented frame, and how many frames that is depends on the build's speed.
constexpr uint32_t kPlayMs = 3000;  // at least, in every played level
constexpr uint32_t kCatchMs = 8000;  // at most, waiting for a prize from the bricks
constexpr uint32_t kHitMs = 20000;  // at most, waiting for the score to rise
constexpr uint32_t kChaseMs = 14000;  // at most, catching the prizes of a gallery

bool Gallery(int level) { return level >= 10 && level <= 12; }

fs::path ScreensDir() { return fs::path(ZN_BINARY_DIR) / "e2e-screens"; }

std::string Narrow(const std::u16string& text)
{
    std::string out;
    ToNarrow(text, out, CP_UTF8);
    return out;
}

// The deadly one, which a player lets go by.
bool Skull(const CGrObject* prize)
{
    return prize->m_Material && prize->m_Material->m_Name == "scull";
}

// Where the bat goes instead of x, so that a skull coming to the bat line misses it.
float AwayFromTheSkull(float x)
{
    CBat* bat = CurrentBat();
    if (!bat) return x;
    const float clear = bat->HalfWidth() + 1.5f, travel = 20.0f - bat->HalfWidth();
    for (NxU32 i = 0; g_Scene && i < g_Scene->getNbActors(); ++i) {
        NxActor* actor = g_Scene->getActors()[i];
        CGrObject* o = CGrObject::FromUserData(actor->userData);
        if (!o || o->m_Actor != actor || o->m_Type != OT_PRIZE || !Skull(o)) continue;
        const NxVec3 p = actor->getGlobalPosition();
        if (p.z > -8.0f || std::abs(x - p.x) >= clear) continue;
        const float left = p.x - clear, right = p.x + clear;
        if (left < -travel) return right;
        if (right > travel) return left;
        return x < p.x ? left : right;
    }
    return x;
}

// The prize on the board nearest the bat line, the skull left alone, or null.
CGrObject* NearestPrize()
{
    CGrObject* nearest = nullptr;
    float nearestZ = 0.0f;
    for (NxU32 i = 0; g_Scene && i < g_Scene->getNbActors(); ++i) {
        NxActor* actor = g_Scene->getActors()[i];
        CGrObject* o = CGrObject::FromUserData(actor->userData);
        if (!o || o->m_Actor != actor || o->m_Type != OT_PRIZE || Skull(o)) continue;
        const NxVec3 p = actor->getGlobalPosition();
        if (p.y < 2 && (!nearest || p.z < nearestZ)) {
            nearest = o;
            nearestZ = p.z;
        }
    }
    return nearest;
}

// The bricks in play, in the scene's order.
std::vector<CGrObject*> Bricks()
{
    std::vector<CGrObject*> bricks;
    for (NxU32 i = 0; g_Scene && i < g_Scene->getNbActors(); ++i) {
        NxActor* actor = g_Scene->getActors()[i];
        CGrObject* o = CGrObject::FromUserData(actor->userData);
        if (o && o->m_Actor == actor && o->m_Type == OT_BRICK && !(o->m_Flags & OF_DYING))
            bricks.push_back(o);
    }
    return bricks;
}

// Prizes anywhere in the scene, falling or on the board.
int PrizesInPlay()
{
    int n = 0;
    for (NxU32 i = 0; g_Scene && i < g_Scene->getNbActors(); ++i) {
        NxActor* actor = g_Scene->getActors()[i];
        CGrObject* o = CGrObject::FromUserData(actor->userData);
        n += o && o->m_Actor == actor && o->m_Type == OT_PRIZE;
    }
    return n;
}

// The bat under a ball on its way down, standing off to one side so that the ball, which
// leaves the bat along the line from the bat's centre, goes off toward a brick: another one
// after a few returns, since a ball that goes straight up and down may never touch one.
void AimTheBall()
{
    static int aim = 0;
    static bool coming = false;
    CBall* ball = FirstBall();
    CBat* bat = CurrentBat();
    const std::vector<CGrObject*> bricks = Bricks();
    if (!ball || !bat || !ball->m_Actor || bricks.empty()) {
        FollowTheBall();
        return;
    }
    const bool down = ball->m_Actor->getLinearVelocity().z < 0;
    if (coming && !down) ++aim;
    coming = down;
    if (!down) {
        FollowTheBall();
        return;
    }
    const NxVec3 b = ball->GetPosition(), at = bat->GetPosition();
    // Each brick three times in turn: a stone one takes three hits.
    const NxVec3 t = bricks[size_t(aim / 3) % bricks.size()]->m_Actor->getGlobalPosition();
    float off = 0.0f;
    if (t.z > b.z + 1.0f) {
        const float reach = 0.7f * bat->HalfWidth();
        off = std::clamp(std::clamp(b.z - at.z, 0.5f, 2.0f) * (t.x - b.x) / (t.z - b.z), -reach,
                         reach);
    }
    BatToward(b.x - off);
    LaunchServedBall();
}

// What a frame of play shows: the world over most of it (not the grey the frame is cleared
// to), and the HUD's white score and level texts in the bottom corners.
std::string DescribeFrame(const std::vector<D3DCOLOR>& pixels, UINT w, UINT h)
{
    if (w == 0 || h == 0 || pixels.size() < size_t(w) * h) return "no frame";
    size_t grey = 0, scoreText = 0, levelText = 0;
    for (UINT y = 0; y < h; ++y)
        for (UINT x = 0; x < w; ++x) {
            const D3DCOLOR c = pixels[size_t(y) * w + x] & 0xFFFFFF;
            grey += c == 0x7F7F7F;
            const bool white = (c & 0xF0F0F0) == 0xF0F0F0;
            if (white && y > h * 93 / 100) {
                scoreText += x < w * 3 / 10;
                levelText += x > w * 7 / 10;
            }
        }
    std::ostringstream out;
    out << "grey% " << grey * 100 / (size_t(w) * h) << " score text " << (scoreText > 50)
        << " level text " << (levelText > 50);
    return out.str();
}

// The whole list in one step of the script: a small state machine run once per frame.
class ListPlayer {
public:
    explicit ListPlayer(GameDriver& d) : m_Driver(d) {}

    // True once the list is done and the end-of-game screen is up.
    bool Step()
    {
        if (Shown("endgame")) {
            LetGo();
            FinishLevel();
            Note("end of the list at level " + std::to_string(g_Level) + " score " +
                 std::to_string(ScoreGetScore()) + " lives " + std::to_string(ScoreGetLives()) +
                 " caught " + std::to_string(m_CaughtInAll));
            return true;
        }
        if (!IsPlaying() || HasGameFlags(GF_BUSY)) return false;
        if (g_Level != m_Level) StartLevel();
        if (m_Skipped) {
            FollowTheBall();
            return false;
        }
        if (m_Level > kPlayed) {
            Skip();
            return false;
        }
        if (!m_Served) {
            Serve();
            return false;
        }
        WatchPlay();
        const uint32_t ms = timeGetTime() - m_Since;
        CGrObject* prize = NearestPrize();
        bool done = false;
        if (Gallery(m_Level) && !m_Launched) {
            // The ball stays on the bat while the gallery's prizes come down, and goes once
            // they are all gone.
            if (prize) BatToward(AwayFromTheSkull(prize->m_Actor->getGlobalPosition().x));
            if (PrizesInPlay() == 0 || ms >= kChaseMs) {
                m_Launched = true;
                m_Since = timeGetTime();
            }
        } else {
            // A prize is chased while the ball is on its way up the field, or far up it.
            CBall* ball = FirstBall();
            const bool ballAway =
                ball && ball->m_Actor &&
                (ball->m_Actor->getLinearVelocity().z > 0 || ball->GetPosition().z > 8);
            if (prize && ballAway) {
                BatToward(prize->m_Actor->getGlobalPosition().x);
                LaunchServedBall();
            } else {
                AimTheBall();
            }
            const bool scored = ScoreGetScore() > m_ScoreAtServe;
            done = m_Launched ? ms >= kPlayMs
                              : ms >= kHitMs || (ms >= kCatchMs && scored) ||
                                    (ms >= kPlayMs && scored && m_Caught > 0);
        }
        if (done) {
            // What the player sees at the end of the level's play.
            const int level = m_Level;
            m_Driver.LookAt([this, level](const std::vector<D3DCOLOR>& pixels, UINT w, UINT h) {
                Note("seen " + std::to_string(level) + " " + DescribeFrame(pixels, w, h));
                char name[32];
                std::snprintf(name, sizeof name, "full_level%02d.png", level);
                GameDriver::SavePng(ScreensDir() / name, pixels, w, h);
            });
            FinishLevel();
            Skip();
        }
        return false;
    }

private:
    void StartLevel()
    {
        FinishLevel();
        m_Level = g_Level;
        m_Since = timeGetTime();
        m_Served = m_Skipped = m_Finished = m_Launched = false;
        m_NextPress = 5000;
        m_Caught = m_Lost = 0;
        m_Prizes.clear();
        m_BricksAtStart = g_ObjectRegistry.brickCount;
        Note("reached " + std::to_string(m_Level) + " bricks " + std::to_string(m_BricksAtStart));
    }
    void Serve()
    {
        const uint32_t ms = timeGetTime() - m_Since;
        const CBat* bat = CurrentBat();
        if (bat && bat->m_State == BS_PLAYING && FirstBall()) {
            m_Served = true;
            m_Since = timeGetTime();
            m_ScoreAtServe = ScoreGetScore();
            m_LivesAtServe = ScoreGetLives();
            m_HadBall = true;
            Note("served " + std::to_string(m_Level) + " lives " + std::to_string(m_LivesAtServe) +
                 " hearts " + std::to_string(HeartsShown()));
        } else if (ms >= m_NextPress) {
            // A bat that came without its ride serves on the fire button, as a player would
            // press it.
            m_NextPress += 5000;
            Note("pressed to serve " + std::to_string(m_Level));
            GameDriver::PushButton(true, 0, 0);
            m_Release = true;
        } else if (m_Release) {
            GameDriver::PushButton(false, 0, 0);
            m_Release = false;
        }
        if (!m_Served && ms > 20000) {
            Note("no serve " + std::to_string(m_Level));
            Skip();
        }
    }
    // Balls that left play, and prizes the bat caught: a prize that went while it touched
    // the bat, with its text put up as it went.
    void WatchPlay()
    {
        const bool hasBall = g_ObjectRegistry.liveBallCount > 0;
        if (m_HadBall && !hasBall && !HasGameFlags(GF_TRANSITION)) ++m_Lost;
        m_HadBall = hasBall;

        std::map<int, NxVec3> now;
        for (NxU32 i = 0; g_Scene && i < g_Scene->getNbActors(); ++i) {
            NxActor* actor = g_Scene->getActors()[i];
            CGrObject* o = CGrObject::FromUserData(actor->userData);
            if (o && o->m_Actor == actor && o->m_Type == OT_PRIZE)
                now[o->m_Id] = actor->getGlobalPosition();
        }
        CBat* bat = CurrentBat();
        for (const auto& [id, p] : m_Prizes) {
            if (now.count(id) || !bat) continue;
            const NxVec3 at = bat->GetPosition();
            if (std::abs(p.x - at.x) < bat->HalfWidth() + 1.5f && p.z < at.z + 4 &&
                p.z > at.z - 4 && p.y > -1 && p.y < 4) {
                ++m_Caught;
                ++m_CaughtInAll;
                Note("caught in " + std::to_string(m_Level) + ": " + PrizeText());
            }
        }
        m_Prizes = now;
    }
    // The text of the latest prize taken, while it shows.
    static std::string PrizeText()
    {
        for (const znTextMessage* m : g_TextMessageList.Messages())
            if (m == g_PrizeMessage) return Narrow(m->m_Text);
        return "(no text)";
    }
    void FinishLevel()
    {
        if (m_Finished || !m_Served || m_Level < 1 || m_Level > kPlayed) return;
        m_Finished = true;
        Note("played " + std::to_string(m_Level) + " scored " +
             std::to_string(ScoreGetScore() - m_ScoreAtServe) + " broke " +
             std::to_string(m_BricksAtStart - g_ObjectRegistry.brickCount) + " lost " +
             std::to_string(m_Lost) + " caught " + std::to_string(m_Caught) + " lives " +
             std::to_string(m_LivesAtServe) + " to " + std::to_string(ScoreGetLives()));
    }
    void Skip()
    {
        SkipLevel();
        m_Skipped = true;
    }
    void Note(const std::string& line) { m_Driver.Note(line); }

    GameDriver& m_Driver;
    int m_Level = 0;
    uint32_t m_Since = 0;  // the level's start, then its serve
    uint32_t m_NextPress = 0;
    int m_BricksAtStart = 0, m_ScoreAtServe = 0, m_LivesAtServe = 0;
    int m_Caught = 0, m_CaughtInAll = 0, m_Lost = 0;
    std::map<int, NxVec3> m_Prizes;  // where each prize in play was last seen, by id
    bool m_Served = false, m_Skipped = false, m_Finished = false, m_Release = false;
    bool m_HadBall = false;
    bool m_Launched = false;  // in a gallery, the ball left the bat once the prizes were down
};

// The lines of a journal that start with prefix, without it.
std::vector<std::string> Lines(const std::string& log, const std::string& prefix)
{
    std::vector<std::string> lines;
    std::istringstream in(log);
    for (std::string line; std::getline(in, line);) {
        const size_t at = line.find("] ");
        if (at != std::string::npos && line.compare(at + 2, prefix.size(), prefix) == 0)
            lines.push_back(line.substr(at + 2 + prefix.size()));
    }
    return lines;
}

// The number after word in line, or -1.
int Field(const std::string& line, const std::string& word)
{
    return Number(" " + line + " ", " " + word + " ");
}

using Settings = std::map<std::string, std::string>;

class FullPlayTest : public SampleGameRun {
protected:
    void SetUp() override
    {
        SampleGameRun::SetUp();
        // Nothing to reach for the online table.
        std::ofstream(m_Game / "info.xml") << "<root><ScoreSettings UseOnlineScore=\"0\" "
                                              "UseCheats=\"1\"/></root>\n";
    }

    // Runs the script in the game and returns its journal.
    std::string Play(GameDriver& d, const fs::path& journal, int* code)
    {
        *code = d.Run(m_Game, Env(), 900s);
        // Kept beside the screens for a person to read.
        fs::create_directories(ScreensDir());
        fs::copy_file(journal, ScreensDir() / ("full_" + journal.filename().string()),
                      fs::copy_options::overwrite_existing);
        return ReadFile(journal);
    }
    // The settings as the game wrote them at its exit, with the order of the attributes.
    Settings ReadSettings(std::string* order) const
    {
        Settings values;
        TiXmlDocument document;
        if (!document.LoadFile(SettingsPath().string())) return values;
        const TiXmlElement* e = document.FirstChildElement("Settings");
        for (const TiXmlAttribute* a = e ? e->FirstAttribute() : nullptr; a; a = a->Next()) {
            values[a->Name()] = a->Value();
            if (order) *order += std::string(a->Name()) + " ";
        }
        return values;
    }
    static int Int(Settings& s, const char* name) { return std::atoi(s[name].c_str()); }

    static znFormDXElement* Find(const char* screen, const char* path)
    {
        znFormDXElement* form = GameDriver::Screen(screen);
        return form ? form->FindElement(path) : nullptr;
    }
    // The text an element shows, journalled as "<what> reads <text>".
    static void Read(GameDriver& d, const std::string& what, const char* screen, const char* path)
    {
        const std::string s = screen, p = path;
        d.Then("read " + what, [&d, what, s, p] {
            znFormDXElement* e = Find(s.c_str(), p.c_str());
            d.Note(what + " reads " + (e ? Narrow(e->m_Text) : "(none)"));
        });
    }
    static void QuickStartReads(GameDriver& d)
    {
        Read(d, "quick start", "mainmenu", "Panel/QuickStart");
    }
    static void Exit(GameDriver& d)
    {
        d.Click("exit", [] { return GameDriver::Named(GameDriver::Screen("mainmenu"), "Exit"); });
        d.Until(
            "never", [] { return false; }, 300);
    }
    // Escape pauses the game, and Escape again leaves it for the main menu.
    static void LeaveTheGame(GameDriver& d)
    {
        d.Type(SDL_SCANCODE_ESCAPE);
        d.Until(
            "paused", [] { return IsPaused(); }, 30);
        d.Type(SDL_SCANCODE_ESCAPE);
        d.Until(
            "back in the menus", [] { return !IsPlaying() && Shown("mainmenu"); }, 60);
    }
    static void NoteLives(GameDriver& d, const std::string& what)
    {
        d.Then(what, [&d, what] {
            d.Note(what + " level " + std::to_string(g_Level) + " score " +
                   std::to_string(ScoreGetScore()) + " lives " + std::to_string(ScoreGetLives()) +
                   " hearts " + std::to_string(HeartsShown()));
        });
    }
};

}  // namespace

TEST_F(FullPlayTest, TheWholeListToTheRecordThenALeftGameResumedAfterRestarts)
{
    // ---- from the intro to the end of the list and a record
    int finalScore = -1;
    {
        const fs::path journal = m_Dir / "first.txt";
        GameDriver d(journal, ScreensDir());
        ToMainMenu(d);
        QuickStartReads(d);
        d.Click("quick start", [] { return Find("mainmenu", "Panel/QuickStart"); });
        d.Then("clock at the start",
               [&d] { d.Note("start clock " + std::to_string(timeGetTime())); });
        auto player = std::make_shared<ListPlayer>(d);
        d.Until(
            "the whole list", [player] { return player->Step(); }, 60000);
        d.Then("clock at the end", [&d] { d.Note("end clock " + std::to_string(timeGetTime())); });
        d.Frames(30);
        d.Capture("full_end_of_the_list");
        Read(d, "the end", "endgame", "Panel/Title");
        d.Click("finish the game", [] {
            return GameDriver::WithCommand(GameDriver::Screen("endgame"), "FinishGame");
        });
        d.Until(
            "enter name", [] { return Shown("entername"); }, 300);
        Read(d, "the record's score", "entername", "panel/score");
        for (int i = 0; i < 12; ++i) d.Type(SDL_SCANCODE_BACKSPACE);
        for (SDL_Scancode c : {SDL_SCANCODE_A, SDL_SCANCODE_L, SDL_SCANCODE_L}) d.Type(c);
        d.Frames(10);
        d.Capture("full_enter_name");
        d.Click("store the record", [] {
            return GameDriver::WithCommand(GameDriver::Screen("entername"), "ApplyRecord");
        });
        d.Until("high scores", [] { return Shown("highscores"); });
        d.Frames(30);
        d.Then("local table", [&d] { d.Note("local " + TableRows()); });
        Navigate(d, "highscores", "mainmenu");
        Exit(d);

        int code = -1;
        const std::string log = Play(d, journal, &code);
        ASSERT_EQ(code, 0) << log;
        EXPECT_NE(log.find("quick start reads Quick start\n"), std::string::npos) << log;

        // Every entry of the list came in turn, each with the bricks of its file.
        const std::vector<std::string> reached = Lines(log, "reached ");
        ASSERT_EQ(reached.size(), size_t(kListed)) << log;
        for (int level = 1; level <= kListed; ++level) {
            const std::string& line = reached[size_t(level - 1)];
            EXPECT_EQ(std::atoi(line.c_str()), level) << log;
            EXPECT_GT(Field(line, "bricks"), 0) << line;
            EXPECT_EQ(Field(line, "bricks"), Field(reached[size_t((level - 1) % kFiles)], "bricks"))
                << line;
        }
        // Each of the first twelve served its ball with a heart for every life, and the bat
        // kept the ball in play until the score rose; the galleries' prizes were caught.
        const std::vector<std::string> served = Lines(log, "served ");
        const std::vector<std::string> played = Lines(log, "played ");
        const std::vector<std::string> seen = Lines(log, "seen ");
        ASSERT_EQ(served.size(), size_t(kPlayed)) << log;
        ASSERT_EQ(played.size(), size_t(kPlayed)) << log;
        ASSERT_EQ(seen.size(), size_t(kPlayed)) << log;
        int scoring = 0;
        for (int level = 1; level <= kPlayed; ++level) {
            const std::string& s = served[size_t(level - 1)];
            const std::string& p = played[size_t(level - 1)];
            EXPECT_EQ(std::atoi(s.c_str()), level) << log;
            EXPECT_GE(Field(s, "lives"), 1) << s;
            EXPECT_EQ(Field(s, "hearts"), Field(s, "lives")) << s;
            EXPECT_EQ(std::atoi(p.c_str()), level) << log;
            scoring += Field(p, "scored") > 0;
            EXPECT_EQ(Field(p, "lost"), 0) << p;
            // Prizes placed high bounce off the board back up to their height, and most fly
            // over the bat; some come low enough.
            if (Gallery(level)) {
                EXPECT_GE(Field(p, "caught"), 1) << p;
            }
            // The world drawn over the frame, the score and the level in the HUD.
            EXPECT_EQ(seen[size_t(level - 1)],
                      std::to_string(level) + " grey% 0 score text 1 level text 1")
                << log;
        }
        // The score rose in nearly every level in its few seconds: the gadgets and the
        // railway, whose bricks stand behind obstacles or move, may give none so soon.
        EXPECT_GE(scoring, kPlayed - 2) << log;
        EXPECT_EQ(log.find("no serve"), std::string::npos) << log;

        const std::vector<std::string> end = Lines(log, "end of the list at level ");
        ASSERT_EQ(end.size(), 1u) << log;
        finalScore = Field(end[0], "score");
        EXPECT_GT(finalScore, 0) << log;
        EXPECT_GE(Field(end[0], "caught"), 5) << log;
        EXPECT_NE(log.find("the end reads Every level done!\n"), std::string::npos) << log;
        EXPECT_NE(log.find("the record's score reads " + std::to_string(finalScore) + "\n"),
                  std::string::npos)
            << log;
        EXPECT_NE(log.find("local " + std::to_string(finalScore) + " all;"), std::string::npos)
            << log;
    }
    // A finished game leaves no resume data; the progress and the play statistics stay, the
    // attributes in the order the game writes them.
    std::string order;
    Settings first = ReadSettings(&order);
    EXPECT_EQ(order,
              "Fullscreen MusicVolume SoundVolume currentObject currentMaterial flags tempNumber "
              "maxLN totalGT totalFC levelPT videoMode lastGS lastGLe lastGLi ");
    EXPECT_EQ(first["Fullscreen"], "0");
    EXPECT_EQ(first["MusicVolume"], "100");
    EXPECT_EQ(first["SoundVolume"], "100");
    EXPECT_EQ(first["currentObject"], "None");
    EXPECT_EQ(first["currentMaterial"], "None");
    // As it was given with the active and stencil bits, and the full-screen bit off.
    EXPECT_EQ(first["flags"], "245");
    EXPECT_EQ(first["maxLN"], std::to_string(kListed - 1));
    EXPECT_EQ(first["lastGS"], "0");
    EXPECT_EQ(first["lastGLe"], "0");
    EXPECT_EQ(first["lastGLi"], "0");
    // Every played step counted, none shorter than 17 ms, the time up to each new level part
    // of the time played.
    const int totalGT = Int(first, "totalGT"), totalFC = Int(first, "totalFC");
    EXPECT_GT(totalGT, 12 * int(kPlayMs) + 52 * 1000);
    EXPECT_GT(totalFC, 0);
    EXPECT_LE(totalFC * 17, totalGT);
    EXPECT_GT(Int(first, "levelPT"), 12 * int(kPlayMs));
    EXPECT_LE(Int(first, "levelPT"), totalGT);

    // ---- after a restart: the record, every stage open, the sound volume down, and a game
    // from a stage screen left mid-way
    int leftScore = -1, leftLives = -1;
    {
        const fs::path journal = m_Dir / "second.txt";
        GameDriver d(journal, ScreensDir());
        ToMainMenu(d);
        QuickStartReads(d);
        Navigate(d, "mainmenu", "highscores");
        d.Frames(30);
        d.Capture("full_high_scores_after_restart");
        d.Then("local table", [&d] { d.Note("local " + TableRows()); });
        Navigate(d, "highscores", "mainmenu");

        Navigate(d, "mainmenu", "options");
        auto minus = [] {
            znFormDXElement* slider = Find("options", "Opt/CenterSmallPanel/SoundVolume");
            return GameDriver::Named(slider, "-");
        };
        for (int i = 0; i < 4; ++i) d.Click("sound volume down", minus);
        Navigate(d, "options", "mainmenu");

        Navigate(d, "mainmenu", "selectstage");
        d.Then("stages", [&d] {
            std::string open;
            for (const char* stage : {"StageFarm", "StageCowboys", "StageKnights"}) {
                znFormDXElement* e =
                    Find("selectstage", (std::string("Panel/MapSmall/") + stage).c_str());
                open += e && !e->m_Flags.Test(FDXF_DISABLED) ? " open" : " shut";
            }
            d.Note("stages" + open);
        });
        Navigate(d, "selectstage", "stageknights");
        d.Then("the last level", [&d] {
            znFormDXElement* e = Find("stageknights", "Panel/LevelsMap/63");
            d.Note(std::string("level 64 ") +
                   (e && !e->m_Flags.Test(FDXF_DISABLED) ? "open" : "shut"));
        });
        Navigate(d, "stageknights", "selectstage");
        Navigate(d, "selectstage", "stagemeadow");
        d.Click("the second level", [] { return Find("stagemeadow", "Panel/LevelsMap/1"); });
        d.Until("playing the second level", [] { return IsPlaying() && g_Level == 2; });
        d.Until("ball served", ServedBallWaits, 3000);
        d.Until(
            "score rises",
            [] {
                AimTheBall();
                return ScoreGetScore() > 0;
            },
            6000);
        d.Then("skip", [] {
            LetGo();
            SkipLevel();
        });
        // Once its new bat has come (for a life), the lives stand as the game goes on.
        d.Until(
            "the third level",
            [] {
                return IsPlaying() && g_Level == 3 && !HasGameFlags(GF_BUSY) && ServedBallWaits();
            },
            3000);
        NoteLives(d, "left at");
        d.Frames(10);
        d.Capture("full_left_mid_way");
        LeaveTheGame(d);
        QuickStartReads(d);
        Exit(d);

        int code = -1;
        const std::string log = Play(d, journal, &code);
        ASSERT_EQ(code, 0) << log;
        EXPECT_NE(log.find("local " + std::to_string(finalScore) + " all;\n"), std::string::npos)
            << log;
        EXPECT_NE(log.find("stages open open open\n"), std::string::npos) << log;
        EXPECT_NE(log.find("level 64 open\n"), std::string::npos) << log;
        EXPECT_NE(log.find("quick start reads Quick start\n"), std::string::npos) << log;
        EXPECT_NE(log.find("quick start reads Resume game\n"), std::string::npos) << log;
        const std::vector<std::string> left = Lines(log, "left at ");
        ASSERT_EQ(left.size(), 1u) << log;
        EXPECT_EQ(Field(left[0], "level"), 3) << log;
        leftScore = Field(left[0], "score");
        leftLives = Field(left[0], "lives");
        EXPECT_GT(leftScore, 0) << log;
        EXPECT_EQ(Field(left[0], "hearts"), leftLives) << log;
    }
    // The resume data as the third level's start wrote them: its index, the score, and the
    // lives with the one that a level gives, counted before the level's new bat took one. The
    // progress stands, no new level added to its time, and the play time grew.
    Settings second = ReadSettings(nullptr);
    EXPECT_EQ(second["SoundVolume"], "96");
    EXPECT_EQ(second["MusicVolume"], "100");
    EXPECT_EQ(second["lastGS"], std::to_string(leftScore));
    EXPECT_EQ(second["lastGLe"], "2");
    EXPECT_EQ(second["lastGLi"], std::to_string(leftLives + 1));
    EXPECT_EQ(second["maxLN"], std::to_string(kListed - 1));
    EXPECT_EQ(second["levelPT"], first["levelPT"]);
    EXPECT_GT(Int(second, "totalGT"), totalGT);
    EXPECT_GT(Int(second, "totalFC"), totalFC);

    // ---- after another restart: the volume as it was left, and the main menu resumes the game
    {
        const fs::path journal = m_Dir / "third.txt";
        GameDriver d(journal, ScreensDir());
        ToMainMenu(d);
        d.Then("volumes", [&d] {
            d.Note("volumes sound " + std::to_string(BASS_GetConfig(BASS_CONFIG_GVOL_SAMPLE)) +
                   " music " + std::to_string(BASS_GetConfig(BASS_CONFIG_GVOL_STREAM)));
        });
        Navigate(d, "mainmenu", "options");
        Read(d, "the sound slider", "options", "Opt/CenterSmallPanel/SoundVolume/Value");
        Navigate(d, "options", "mainmenu");
        QuickStartReads(d);
        d.Click("resume", [] { return Find("mainmenu", "Panel/QuickStart"); });
        d.Until(
            "playing",
            [] {
                return IsPlaying() && g_Level >= 1 && !HasGameFlags(GF_BUSY) && ServedBallWaits();
            },
            3000);
        d.Frames(30);
        d.Capture("full_resumed");
        NoteLives(d, "resumed at");
        LeaveTheGame(d);
        Exit(d);

        int code = -1;
        const std::string log = Play(d, journal, &code);
        ASSERT_EQ(code, 0) << log;
        EXPECT_NE(log.find("volumes sound 96 music 100\n"), std::string::npos) << log;
        EXPECT_NE(log.find("the sound slider reads 96\n"), std::string::npos) << log;
        EXPECT_NE(log.find("quick start reads Resume game\n"), std::string::npos) << log;
        // The stored lives, the level's own one counted, and one more from the level's start
        // again, less the one its new bat takes.
        EXPECT_NE(log.find("resumed at level 3 score " + std::to_string(leftScore) + " lives " +
                           std::to_string(leftLives + 1) + " hearts " +
                           std::to_string(leftLives + 1) + "\n"),
                  std::string::npos)
            << log;
    }
    // Left mid-way again at the same level: its start wrote the resume data anew.
    Settings third = ReadSettings(nullptr);
    EXPECT_EQ(third["lastGS"], second["lastGS"]);
    EXPECT_EQ(third["lastGLe"], "2");
    EXPECT_EQ(third["lastGLi"], std::to_string(leftLives + 2));
    EXPECT_EQ(third["SoundVolume"], "96");
}
