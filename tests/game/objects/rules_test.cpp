// The game rules on a real scene: the level list, starting and advancing, the per-step check,
// the prize drop's pacing and exclusions, the ball modes with their icons, pausing and input.
#include "tests/game/objects/play_fixture.h"

#include <algorithm>
#include <cstdio>
#include <set>
#include <string>

#include "engine/core/random.h"
#include "engine/ui/font_manager.h"
#include "engine/ui/text_messages.h"
#include "game/objects/app_hooks.h"
#include "game/objects/ball.h"
#include "game/objects/bat.h"
#include "game/objects/brick.h"
#include "engine/effects/track.h"
#include "engine/effects/track_manager.h"
#include "game/presentation/camera.h"
#include "game/world/level_file_writer.h"
#include "scores/score_table.h"

namespace {

// Runs the game rules against a real physics scene while the application's screen and icon hooks
// write into the globals here. Set-up writes a brick, a level list and two small levels to a
// scratch folder, so starting and advancing go through real level files. The tests then move the
// game clock by hand, call a rule function and compare the scene, the command queue, the counters
// and the recorded hook calls. Random prize drops are made predictable by first searching for a
// seed that gives the wanted number. The base set-up must come first, because building the levels
// needs its physics and registered classes.
std::vector<std::string> g_Screens;
std::vector<std::string> g_Icons;  // "+name" added, "-" removed
// Follows the life icons on the bar, not the life counter itself. Tests compare the two to see
// that both change together.
int g_Lives = 0;

class RulesTest : public PlayTest {
protected:
    void SetUp() override
    {
        // Physics, the scratch folder and the materials must be in place before the files below
        // are written and the levels built from them.
        PlayTest::SetUp();
        g_Screens.clear();
        g_Icons.clear();
        g_Lives = 0;
        g_AppHooks.showScreen = [](const char* name) { g_Screens.push_back(name); };
        g_AppHooks.addBarIcon = [](const char*, const char* name, int) {
            g_Icons.push_back(std::string("+") + name);
            return reinterpret_cast<znFormDXElement*>(uintptr_t(g_Icons.size()) * 16);
        };
        g_AppHooks.hasBarIcon = [](znFormDXElement*) { return true; };
        // Only a handle arrives here, so the record is a bare minus sign without the icon's name.
        g_AppHooks.removeBarIcon = [](znFormDXElement*) {
            g_Icons.push_back("-");
            return true;
        };
        g_AppHooks.addLifeIcons = [](int n) { g_Lives += n; };
        g_AppHooks.removeLifeIcon = [] { --g_Lives; };
        g_AppHooks.clearLifeIcons = [] { g_Lives = 0; };
        Write("Data/Objects/Bricks/brick.xml", R"(<Object type="brick" name="brick">
  <Shapes><box dimensions="2.4 1 1.2" translation="0 0.5 0"/></Shapes><material name="plain"/>
</Object>)");
        // Seven entries, of which the one without a file is skipped. The loaded indices are 0 two,
        // 1 one, 2 two, 3 missing, 4 one and 5 two; the tests below start games by these numbers.
        Write("Data/Levels/levels.xml", R"(<levels>
  <level fileName="two.lvl" levelName="Two" musicName="Level1"/>
  <level levelName="no file"/>
  <level fileName="one.lvl"/>
  <level fileName="two.lvl"/>
  <level fileName="missing.lvl"/>
  <level fileName="one.lvl"/>
  <level fileName="two.lvl"/>
</levels>)");
        // The brick count tells the levels apart later: one brick means one.lvl was loaded, two
        // mean two.lvl. No file is written for missing.lvl, which the failed load needs.
        MakeLevel("one.lvl", 1);
        MakeLevel("two.lvl", 2);
        LoadLevelList("Data/Levels/levels.xml");
        // The score table and the resume values are globals, so each test starts them from
        // nothing.
        g_ScoreTable.Truncate(0);
        g_MaxLN = 0;
        g_LastGS = g_LastGLe = g_LastGLi = 0;
    }
    void TearDown() override
    {
        // The level is cleared while the recording hooks are still in place; only then are they
        // replaced by empty ones.
        PlayTest::TearDown();
        g_AppHooks = CAppHooks{};
        g_ScoreTable.Truncate(0);
    }
    // A level of n bricks in a row, through the level writer.
    void MakeLevel(const char* name, int bricks)
    {
        char blueprint[300];
        std::snprintf(blueprint, sizeof blueprint, R"(<level gravity="0 -9.8 0">
  <spawn file="Data/Objects/Bricks/brick.xml" at="-9 0 20" step="3 0 0" count="%d"/>
</level>)",
                      bricks);
        // Each call writes over the same blueprint file, which is read back at once and not needed
        // afterwards.
        Write("blueprint.xml", blueprint);
        LevelBlueprint level;
        ASSERT_EQ(BuildLevelFromBlueprint("blueprint.xml", level), 0);
        FILE* file = std::fopen(("Data/Levels/" + std::string(name)).c_str(), "wb");
        ASSERT_TRUE(file);
        ASSERT_EQ(WriteLevelFile(file, level), 0);
        std::fclose(file);
        // Leaves an empty scene for the next level built and for the test itself.
        ClearLevel();
    }
    // A seed whose draws give a number strictly inside [lo, hi] for the kind.
    static unsigned SeedFor(uint32_t kind, uint32_t lo, uint32_t hi)
    {
        for (unsigned seed = 1; seed < 1000000; ++seed) {
            zn::srand(seed);
            // Repeats the draws of a prize drop in their order. The first number is always taken
            // and, for a good or bad drop, replaced by a second one: 0 to 1999 for good, 2000 to
            // 2799 for bad.
            uint32_t n = uint32_t(zn::rand() % 3000);
            if (kind == kPrizeGood) n = uint32_t(zn::rand() % 2000);
            if (kind == kPrizeBad) n = 2000u + uint32_t(zn::rand() % 800);
            // Both ends are included, so equal bounds such as 200 and 200 find a seed for exactly
            // that number.
            if (n >= lo && n <= hi) return seed;
        }
        // The search starts at 1, so 0 can stand for no seed found.
        return 0;
    }
    // Drops with the number in [lo, hi]; the file of the spawn it posted, or "".
    static std::string Drop(uint32_t kind, uint32_t lo, uint32_t hi, float y = 2)
    {
        const unsigned seed = SeedFor(kind, lo, hi);
        EXPECT_NE(seed, 0u);
        // The search has moved the generator on, so the seed is set again right before the drop.
        zn::srand(seed);
        // A new command goes behind those already in the current row, so the count before the drop
        // is the slot of the one it posts.
        const int before = g_CommandQueue.Count(g_CommandQueue.CurrentRow());
        if (!DropPrize(kind, 1, y, 3, 0)) return "";
        CCommand* c = g_CommandQueue.Slot(g_CommandQueue.CurrentRow(), before);
        EXPECT_EQ(c->kind, CK_SPAWN_DELAYED);
        // The height is raised to at least 0.5, so a drop asked for at y -3 appears at 0.5.
        EXPECT_EQ(c->vector, NxVec3(1, std::max(y, 0.5f), 3));
        return c->file.substr(c->file.rfind('/') + 1);
    }
    static int BallsInScene()
    {
        int n = 0;
        for (NxU32 i = 0; i < g_Scene->getNbActors(); ++i)
            n += BallOf(g_Scene->getActors()[i]) != 0;
        return n;
    }
};

}  // namespace

// Also shows that the prize table is filled by loading the list, and that it depends on the
// document being readable, not on the levels in it.
TEST_F(RulesTest, TheLevelListSkipsEntriesWithoutAFileAndTheTableHas27Rows)
{
    ASSERT_EQ(g_LevelList.size(), 6u);
    EXPECT_EQ(g_LevelList[0].fileName, "two.lvl");
    EXPECT_EQ(g_LevelList[0].musicName, "Level1");
    // The entry names only its file, so the missing level and music names read as None.
    EXPECT_EQ(g_LevelList[1].levelName, "None");
    EXPECT_EQ(g_LevelList[1].musicName, "None");
    ASSERT_EQ(g_PrizeTable.size(), 27u);
    EXPECT_EQ(g_PrizeTable[2].path, "Data/Objects/Prizes/tripple.xml");
    EXPECT_EQ(g_PrizeTable[26].start, 2800u);
    EXPECT_EQ(g_PrizeTable[26].end, 2870u);

    // Anything before the root element and there is no list: the first node must be it.
    Write("Data/Levels/commented.xml", "<!-- levels --><levels><level fileName=\"a\"/></levels>");
    LoadLevelList("Data/Levels/commented.xml");
    EXPECT_TRUE(g_LevelList.empty());
    EXPECT_EQ(g_PrizeTable.size(), 27u);
    LoadLevelList("Data/Levels/none.xml");  // no document, no table
    EXPECT_TRUE(g_PrizeTable.empty());
}

// Two waits are checked together: one since the last drop of any row, one for the row itself. The
// times in this test add up, so moving one line changes the meaning of those after it.
TEST_F(RulesTest, PrizesDropAtMostEvery3sEachRowEvery5sAndNeverFromTheEdges)
{
    EXPECT_EQ(Drop(0, 1, 99), "incbat.xml");
    g_Now += 2999;
    EXPECT_EQ(Drop(0, 101, 189), "");  // 3000 ms since the last drop have not passed
    g_Now += 1;
    EXPECT_EQ(Drop(0, 1, 99), "");  // that row dropped 3000 ms ago, not 5000
    // Drops at the same clock value as the refusal before it, so a refused drop does not start the
    // general wait again.
    EXPECT_EQ(Drop(0, 101, 189), "slowdown.xml");
    g_Now += 3000;
    EXPECT_EQ(Drop(0, 1, 99), "incbat.xml");  // 6000 ms after its last
    g_Now += 3000;
    EXPECT_EQ(Drop(0, 200, 200), "");  // a row's start or end drops nothing
    EXPECT_EQ(Drop(0, 270, 270), "");
    EXPECT_EQ(Drop(0, 290, 299), "");  // a gap
    EXPECT_EQ(Drop(0, 1, 99, -3), "");  // that row again too soon; the height would be 0.5
    g_Now += 6000;
    EXPECT_EQ(Drop(0, 1, 99, -3), "incbat.xml");

    // Good drops stay below 2000, bad ones from 2000 to 2799; "random" only from any drop.
    std::set<std::string> good, bad;
    for (int i = 0; i < 400; ++i) {
        g_Now += 100000;
        for (CPrizeRange& row : g_PrizeTable) row.lastDrop = 0;
        // Fixed seeds give the same 400 draws on every run, 200 good and 200 bad.
        zn::srand(unsigned(i + 7));
        const int before = g_CommandQueue.Count(g_CommandQueue.CurrentRow());
        const bool isGood = i % 2 == 0;
        if (DropPrize(isGood ? kPrizeGood : kPrizeBad, 0, 0, 0, 0)) {
            const std::string& file =
                g_CommandQueue.Slot(g_CommandQueue.CurrentRow(), before)->file;
            (isGood ? good : bad).insert(file.substr(file.rfind('/') + 1));
        }
    }
    for (const char* name : {"decbat.xml", "speedup.xml", "scull.xml", "commonball.xml",
                             "smallball.xml", "drunken.xml", "night.xml", "random.xml"})
        EXPECT_FALSE(good.count(name)) << name;
    for (const std::string& name : bad)
        EXPECT_TRUE(name == "decbat.xml" || name == "speedup.xml" || name == "scull.xml" ||
                    name == "commonball.xml" || name == "smallball.xml" || name == "drunken.xml" ||
                    name == "night.xml")
            << name;
    // The exclusions above would also hold for empty sets. These counts prove that enough
    // different prizes were drawn for them to mean something.
    EXPECT_GT(good.size(), 10u);
    EXPECT_GT(bad.size(), 5u);
}

// Each prize appears twice, on both sides of its limit: tripple stops at three balls, the wall
// while one stands, the life at six lives.
TEST_F(RulesTest, DropsThatWouldBeWastedAreLeftOut)
{
    struct Case {
        const char* row;
        uint32_t lo, hi;
        int balls, lives;
        bool wall;
        bool drops;
    } cases[] = {
        {"tripple.xml", 201, 269, 2, 3, false, true}, {"tripple.xml", 201, 269, 3, 3, false, false},
        {"wall.xml", 1201, 1249, 1, 3, false, true},  {"wall.xml", 1201, 1249, 1, 3, true, false},
        {"life.xml", 401, 409, 1, 5, false, true},    {"life.xml", 401, 409, 1, 6, false, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.row) + " " + std::to_string(c.balls) + " " +
                     std::to_string(c.lives));
        g_Now += 100000;
        // Clears the waits of the rows, so a refusal can only come from the limit under test.
        for (CPrizeRange& row : g_PrizeTable) row.lastDrop = 0;
        // Set by hand with no ball in the scene, since the rule reads only the count. It is put
        // back after the loop because no object's removal would lower it.
        g_ObjectRegistry.liveBallCount = c.balls;
        ScoreResetCounters(c.lives, 0);
        SetGameFlags(GF_WALL, c.wall);
        EXPECT_EQ(Drop(0, c.lo, c.hi), c.drops ? c.row : "");
    }
    g_ObjectRegistry.liveBallCount = 0;
    ClearGameFlags(GF_WALL);
}

// Starting only sets up the game and asks for a transition; the level itself is loaded by the
// NextLevel call that follows.
TEST_F(RulesTest, StartGameLoadsTheChosenEntryAndTheLastOneLeadsToTheEndScreen)
{
    StartGame(4, 3, 0);
    EXPECT_EQ(g_GameState, GS_PLAYING);
    EXPECT_TRUE(HasGameFlags(GF_TRANSITION));
    // The deadline is the present time, so the first level is due without a wait.
    EXPECT_EQ(g_TransitionDeadline, g_Now);
    EXPECT_EQ(g_Screens, std::vector<std::string>{"None"});
    EXPECT_EQ(g_Lives, 3);
    NextLevel();
    // The level number already points at the next entry: entry 4 has been loaded and 5 comes next.
    EXPECT_EQ(g_Level, 5);
    EXPECT_EQ(g_ObjectRegistry.brickCount, 1);  // entry 4 is "one.lvl"
    EXPECT_EQ(ScoreGetLives(), 4);  // one life more for every level
    EXPECT_EQ(g_Lives, 4);
    EXPECT_EQ(g_MaxLN, 4);
    EXPECT_EQ(g_LastGS, 0);  // a score of 0 stores no resume data

    ScoreAddScore(120);
    NextLevel();
    EXPECT_EQ(g_Level, 6);
    EXPECT_EQ(g_ObjectRegistry.brickCount, 2);
    EXPECT_EQ(g_LastGLe, 5);
    EXPECT_EQ(g_LastGS, 120);

    // Cleared so that the next call can be seen to store nothing: with the level number at 6 and
    // six entries, there is no level to resume.
    g_LastGS = g_LastGLe = 0;
    NextLevel();  // after the last: back to the menus
    EXPECT_EQ(g_GameState, GS_MENUS);
    EXPECT_EQ(g_Screens.back(), "EndGame");
    EXPECT_EQ(g_LastGS, 0);
    EXPECT_EQ(g_Scene->getNbActors(), 0u);
    EXPECT_EQ(g_CommandQueue.PendingCount(), 0);

    // A level file that does not open leaves the scene as it is.
    StartGame(2, 3, 0);
    NextLevel();  // "two.lvl"
    EXPECT_EQ(g_ObjectRegistry.brickCount, 2);
    NextLevel();  // "missing.lvl"
    EXPECT_EQ(g_ObjectRegistry.brickCount, 2);
    // Entry 3 could not be opened, but the level number has still moved past it. The two bricks
    // are those of entry 2.
    EXPECT_EQ(g_Level, 4);
    EXPECT_EQ(ScoreGetLives(), 5);  // the life comes all the same
}

// Two things decide the screen: a table below 100 rows takes even a score of 0, while a full one
// needs a score that beats its rows.
TEST_F(RulesTest, FinishGameClearsTheResumeDataAndAsksForANameWhileTheTableHasRoom)
{
    const struct {
        int rows;
        int score;
        const char* screen;
    } cases[] = {
        {0, 0, "entername"}, {99, 0, "entername"}, {100, 0, "gameover"}, {100, 101, "entername"}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.rows);
        g_ScoreTable.Truncate(0);
        // The rows hold 100, 101 and so on. With 100 rows the lowest is 100, which a score of 101
        // beats and 0 does not.
        for (int i = 0; i < c.rows; ++i) g_ScoreTable.Add(100 + i);
        StartGame(0, 3, c.score);
        // Any value but zero will do, so that the clearing can be seen.
        g_LastGS = g_LastGLe = g_LastGLi = 7;
        // Starting the game has recorded a screen of its own, which must not be compared.
        g_Screens.clear();
        FinishGame("gameover");
        EXPECT_EQ(g_Screens, std::vector<std::string>{c.screen});
        EXPECT_EQ(g_LastGS + g_LastGLe + g_LastGLi, 0);
        EXPECT_EQ(g_GameState, GS_MENUS);
    }
}

TEST_F(RulesTest, ClearedLevelsEndAfterASecondAndFewBricksBringThunderboltsAndTheEndPrize)
{
    // The scratch folder holds only what the tests write, so the rules need this simple object to
    // have a bolt to spawn.
    Write("Data/Objects/Interactive/thunderbolt.xml", R"(<Object type="none" name="bolt">
  <Shapes disableGravity="1"><sphere radius="0.2"/></Shapes>
</Object>)");
    // With a ball in play the check does not turn to replacing the bat, and the brick rules can be
    // watched alone.
    NxActor* ball = Spawn("Data/Objects/Balls/ball.xml", NxVec3(0, 0.65f, 0));
    ASSERT_TRUE(ball);
    UpdateGameRules();
    EXPECT_TRUE(HasGameFlags(GF_TRANSITION));
    EXPECT_EQ(g_TransitionDeadline, g_Now + 1000);
    // The five bricks made next begin a new situation, which the transition just asked for would
    // otherwise overlap.
    ClearGameFlags(GF_TRANSITION);

    std::vector<CGrObject*> bricks;
    for (int i = 0; i < 5; ++i) bricks.push_back(Make("brick", NxVec3(float(i * 3), 0.5f, 10)));
    const NxU32 before = g_Scene->getNbActors();
    UpdateGameRules();
    EXPECT_EQ(g_Scene->getNbActors(), before + 1);  // a bolt at once
    EXPECT_EQ(g_ThunderTime, g_Now + 5000);
    g_Now += 5000;
    UpdateGameRules();
    // Exactly 5000 ms is not yet enough; the bolt comes one millisecond later.
    EXPECT_EQ(g_Scene->getNbActors(), before + 1);
    g_Now += 1;
    UpdateGameRules();
    EXPECT_EQ(g_Scene->getNbActors(), before + 2);

    // Below four bricks the end-level prize comes every 10 s, the first one 10 s on.
    ReleaseObjectActor(bricks[0]);
    // Three of the five bricks are left, which is below four.
    ReleaseObjectActor(bricks[1]);
    g_CommandQueue.ClearAll();
    UpdateGameRules();
    auto endPrizes = [] {
        int n = 0;
        // A command may wait in either row, so both are counted.
        for (int r = 0; r < 2; ++r)
            for (int i = 0; i < g_CommandQueue.Count(r); ++i)
                n += g_CommandQueue.Slot(r, i)->file == "Data/Objects/Prizes/endlevel.xml";
        return n;
    };
    EXPECT_EQ(endPrizes(), 0);
    // The first check below four bricks only started the wait, and one millisecond past 10 s ends
    // it.
    g_Now += 10001;
    UpdateGameRules();
    EXPECT_EQ(endPrizes(), 1);
    g_Now += 5000;
    UpdateGameRules();
    EXPECT_EQ(endPrizes(), 1);
}

// Follows one life from start to finish: a new bat, the serve, the lost ball, the dead bat and the
// end of the game. Each step relies on the state left by the one before.
TEST_F(RulesTest, ALostBallCostsTheBatThenALifeAndTheLastLifeEndsTheGame)
{
    StartGame(0, 1, 0);
    g_AppHooks.clearBarIcons = [] { g_Icons.push_back("clear"); };
    // Until the first level is in, the scene is the menus' one: nothing is judged there.
    UpdateGameRules();
    EXPECT_EQ(ScoreGetLives(), 1);
    EXPECT_FALSE(CurrentBat());
    NextLevel();  // "two.lvl", and one life more
    ClearLevel();
    // Back to one life, since loading the level added another. The icon count is set to match by
    // hand.
    ScoreResetCounters(1, 0);
    g_Lives = 1;
    // Without a brick the check would see a cleared level.
    Make("brick", NxVec3(0, 0.5f, 10), "plain");
    UpdateGameRules();  // no ball, no bat: a life for a new bat at the origin
    EXPECT_EQ(ScoreGetLives(), 0);
    EXPECT_EQ(g_Lives, 0);
    EXPECT_EQ(g_Icons.back(), "clear");  // the bonus icons went with the life
    ASSERT_TRUE(CurrentBat());
    EXPECT_EQ(CurrentBat()->m_State, BS_INITIAL);
    // This test makes no track, so the bat stands at the origin at once.
    EXPECT_EQ(CurrentBat()->m_Actor->getGlobalPosition(), NxVec3(0, 0, 0));
    EXPECT_TRUE(g_LoadedObjects.empty());

    CurrentBat()->Fire();  // parked
    UpdateGameRules();
    EXPECT_EQ(CurrentBat()->m_State, BS_PLAYING);
    EXPECT_EQ(BallsInScene(), 1);
    // The balls are gathered before they are released, because a release changes the scene's actor
    // list that this loop walks through.
    std::vector<CBall*> balls;
    for (NxU32 i = 0; i < g_Scene->getNbActors(); ++i)
        if (CBall* b = BallOf(g_Scene->getActors()[i])) balls.push_back(b);
    for (CBall* b : balls) ReleaseObjectActor(b);
    UpdateGameRules();  // the playing bat loses its last ball: it dies, at once without a model
    EXPECT_EQ(CurrentBat()->m_State, BS_DEAD);
    // The dead bat stays in the scene until the queue has been processed.
    Pass();
    EXPECT_FALSE(CurrentBat());
    UpdateGameRules();  // no life left
    EXPECT_EQ(g_GameState, GS_MENUS);
    // The score table is empty, so even a score of 0 leads to the name screen.
    EXPECT_EQ(g_Screens.back(), "entername");
}

TEST_F(RulesTest, TheNewBatRidesInOnTheTrackParksAtItsEndAndServes)
{
    StartGame(0, 3, 0);
    NextLevel();  // "two.lvl": the game is on
    ClearGameFlags(GF_TRANSITION);
    znTrack* track = g_TrackManager.GetTrack(u"Track/Track", true);
    ASSERT_TRUE(track);
    track->flags.Set(ZN_TRACK_OPEN, true);
    // Three points on a straight line from x -30 to 0 give a track 30 units long.
    for (float x : {-30.0f, -15.0f, 0.0f})
        track->AddPoint(D3DXVECTOR3(x, 0, -20), D3DXVECTOR3(1, 0, 0), D3DXVECTOR3(0, 1, 0));
    track->Rebuild();
    // This callback passes the movement along the track on to the carried object.
    g_TrackManager.itemCallback = OnTrackItemMove;
    UpdateGameRules();
    CBat* bat = CurrentBat();
    ASSERT_TRUE(bat);
    EXPECT_NEAR(bat->m_Actor->getGlobalPosition().distance(NxVec3(-30, 0, -20)), 0, 1e-3f);
    EXPECT_TRUE(bat->m_Flags & OF_CARRIED);
    // A kinematic body is not moved by gravity or contacts, so the track alone decides where the
    // bat is.
    EXPECT_TRUE(bat->m_Actor->readBodyFlag(NX_BF_KINEMATIC));
    int steps = 0;
    // The limit turns a bat that never parks into a failed check and not an endless loop.
    while (bat->m_State != BS_PARKED && steps < 2000) {
        StepPhysics(0.017f);
        g_TrackManager.Update(17);
        Pass();
        ++steps;
    }
    EXPECT_EQ(bat->m_State, BS_PARKED);
    // 30 units at 0.07 take about 429 ms, or a little over 25 passes of 17 ms.
    EXPECT_NEAR(steps, 30.0f / 0.07f / 17.0f, 3);  // 30 units at 0.07 a millisecond
    EXPECT_FALSE(bat->m_Flags & OF_CARRIED);
    UpdateGameRules();
    EXPECT_EQ(bat->m_State, BS_PLAYING);
    EXPECT_EQ(g_ObjectRegistry.liveBallCount, 1);
    // The track manager is global, so the track and the callback would otherwise stay for later
    // tests.
    g_TrackManager.Clear();
    g_TrackManager.itemCallback = nullptr;
}

TEST_F(RulesTest, BallModesReachEveryBallWithTheirIconsOnTheDoubleClock)
{
    CBall* a = BallOf(Spawn("Data/Objects/Balls/ball.xml", NxVec3(-3, 0.65f, 0)));
    CBall* b = BallOf(Spawn("Data/Objects/Balls/ball.xml", NxVec3(3, 0.65f, 0)));
    ASSERT_TRUE(a && b);
    SetBallMode(BM_POWERFUL, 20000);
    // The ball's clock runs at double rate, so a mode of 20000 ms ends 40000 later on it.
    EXPECT_EQ(a->m_PowerfulEnd, a->m_AnimClock + 40000);
    EXPECT_TRUE(b->m_Flags & BF_POWERFUL);
    SetBallMode(BM_SMALL, 100);
    SetBallMode(BM_DRUNKEN, 100);
    SetBallMode(BM_COMMON, 100);
    EXPECT_FALSE(a->m_Flags & (BF_SMALL | BF_DRUNKEN | BF_POWERFUL));
    // Powerful adds the first icon, small takes it away and adds its own, drunken adds a second
    // one beside it, and common removes both.
    EXPECT_EQ(g_Icons,
              (std::vector<std::string>{"+BallState", "-", "+BallState", "+Drunken", "-", "-"}));
    AddBallSpeed(100);
    // Adding 100 stops at the upper limit of 30.
    EXPECT_EQ(a->m_Speed, 30.0f);

    b->Lose();
    SetBallMode(BM_SPLIT, 0);
    EXPECT_EQ(g_CommandQueue.PendingCount(), 1);  // the dying ball splits not
    Pass();
    EXPECT_EQ(g_ObjectRegistry.liveBallCount, 4);
}

TEST_F(RulesTest, PauseShowsThreeTextsAndAClickOrTheMouseButtonResumes)
{
    g_TextMessageList.Clear();
    g_TextMessageList.m_FontManager = &g_FontManager;
    SetPaused(true);
    EXPECT_TRUE(IsPaused());
    EXPECT_EQ(g_TextMessageList.Messages().size(), 3u);
    SetPaused(true);  // already paused: nothing more
    EXPECT_EQ(g_TextMessageList.Messages().size(), 3u);
    const float y[] = {0.4f, 0.5f, 0.58f};
    int i = 0;
    for (const znTextMessage* m : g_TextMessageList.Messages()) {
        EXPECT_EQ(m->m_X, 400.0f);
        // On a height of 600 the texts stand at 240, 300 and 348.
        EXPECT_NEAR(m->m_Y, 600.0f * y[i++], 1e-3f);
        EXPECT_EQ(m->m_Effect, znTextMessage::Bounce);
    }

    CMouseState mouse{};
    mouse.dx = 10;
    mouse.buttons[1] = 0x80;
    const float yaw = g_Camera.m_Yaw;
    UpdateInputCamera(mouse);  // the right button unpauses and turns the view
    EXPECT_FALSE(IsPaused());
    // Ten counts of movement turn the view by 0.05, which is 0.005 for each count.
    EXPECT_NEAR(g_Camera.m_Yaw, yaw + 0.05f, 1e-5f);
    // The camera is global, so its angle is put back for the tests that follow.
    g_Camera.m_Yaw = yaw;
    g_TextMessageList.Clear();
    g_TextMessageList.m_FontManager = nullptr;
}
