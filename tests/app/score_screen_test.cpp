// The local score file behind the high-score screen and the online table from a real score
// service on the loopback: the table shown stays intact whatever the service does wrong.
#include <gtest/gtest.h>

#include <chrono>
#include <cstdlib>
#include <string>
#include <thread>

#include "app/score_queries.h"
#include "app/score_screen.h"
#include "game/state/game_state.h"
#include "scores/score.h"
#include "scores/score_key.h"
#include "scores/score_table.h"
#include "scores/testing.h"
#include "tests/platform/wininet/http_test_server.h"
#include "tests/support/score_service.h"
#include "tests/support/test_support.h"

namespace {

using zn::test::ScoreService;

// Each test gets its own temporary folder, reset settings, an empty shared table and the start
// flags, so nothing carries over through the globals. The online tests start a ScoreService, pass
// its host to PointAt, call FetchOnline and then compare Rows with the expected text.
class ScoreScreenTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        // Keeps loopback requests away from any proxy named in the environment, which would
        // otherwise stand between the client and the test service.
        setenv("no_proxy", "127.0.0.1", 1);
        zn::scores::testing::ResetSettings();
        // Short limits let the silent-service case end within its five seconds.
        zn::scores::testing::SetRequestTimeouts(1000, 1500);
        // The local score file lives in this folder, so a fresh one means no file exists when a
        // test begins.
        g_UserFolder = m_Dir.path().u16string();
        g_ScoreTable.Truncate(0);
        g_GameFlags = kStartGameFlags;
    }
    void TearDown() override
    {
        // Requests still running must end before the settings and the table they use are reset.
        EXPECT_TRUE(zn::scores::testing::WaitForRequests(10000));
        zn::scores::testing::ResetSettings();
        g_ScoreTable.Truncate(0);
    }

    // Writes a settings file with this host and both request paths, then loads it. A failed ASSERT
    // ends only this helper; the calling test goes on.
    void PointAt(const std::string& host)
    {
        const auto path = m_Dir.Write(
            "info.xml",
            "<root><ScoreSettings HomeSite=\"" + host +
                "\" GetScoreUrl=\"/scores/table\" SendScoreUrl=\"/scores/send\"/></root>");
        ASSERT_EQ(ScoreReadSettings(path.string().c_str()), S_OK);
    }
    // The table as it stands, one "score name" line a row.
    static std::string Rows()
    {
        std::string rows;
        int score = g_ScoreTable.First();
        // GetValue reads the row the cursor stands on, so the name is taken before Next moves it.
        // Count ends the loop, since a score of zero is a valid row.
        for (int i = 0; i < g_ScoreTable.Count(); ++i) {
            const char* name = g_ScoreTable.GetValue("name");
            rows += std::to_string(score) + " " + (name ? name : "-") + "\n";
            score = g_ScoreTable.Next();
        }
        return rows;
    }
    // Asks the service for its table and takes the reply as the screen does.
    void FetchOnline()
    {
        SetGameFlags(GF_ONLINE_PENDING);
        ASSERT_EQ(ScoreRequestTable(BuildTableQuery(86400, CurrentQueryStats()).c_str()), S_OK);
        const auto until = std::chrono::steady_clock::now() + std::chrono::seconds(10);
        // Polls every 10 ms for at most 10 s, so a reply that never comes fails the flag check
        // below instead of hanging the run.
        while (!TakeOnlineScoreReply() && std::chrono::steady_clock::now() < until)
            std::this_thread::sleep_for(std::chrono::milliseconds(10));
        EXPECT_FALSE(HasGameFlags(GF_ONLINE_PENDING));
    }

    zn::test::TempDir m_Dir;
};

}  // namespace

TEST_F(ScoreScreenTest, ARecordGoesIntoTheLocalFileAndComesBackFromIt)
{
    StoreLocalRecord("Ann", 3000);
    // An empty name is stored as "Unnamed", and this higher score, though added second, must come
    // back first.
    StoreLocalRecord("", 5000);
    g_ScoreTable.Truncate(0);
    ASSERT_TRUE(ReloadLocalScores());
    EXPECT_EQ(Rows(), "5000 Unnamed\n3000 Ann\n");
}

TEST_F(ScoreScreenTest, TheLocalTableKeepsAHundredRows)
{
    // Scores run from 10 to 1010. One row too many pushes out the lowest, 10, which leaves 20 at
    // the bottom.
    for (int i = 1; i <= 101; ++i) StoreLocalRecord("P" + std::to_string(i), i * 10);
    ASSERT_TRUE(ReloadLocalScores());
    EXPECT_EQ(g_ScoreTable.Count(), 100);
    EXPECT_EQ(g_ScoreTable.LowestScore(), 20);
}

// The online rows shown last never become local ones: not on the local page, not in the file.
TEST_F(ScoreScreenTest, AnUnreadableLocalFileEmptiesTheTableBeforeAnythingIsAdded)
{
    ASSERT_EQ(g_ScoreTable.LoadFromText("<ScoreTable><Rec score=\"900000\" name=\"Net\"/>"
                                        "</ScoreTable>"),
              S_OK);
    EXPECT_FALSE(ReloadLocalScores());  // no file yet
    EXPECT_EQ(g_ScoreTable.Count(), 0);

    g_ScoreTable.LoadFromText("<ScoreTable><Rec score=\"900000\" name=\"Net\"/></ScoreTable>");
    // Now the file exists but cannot be read. Storing must start from an empty table, or the "Net"
    // row in memory would be saved beside "Me".
    m_Dir.Write(g_ScoresFileName, "not an enciphered table");
    StoreLocalRecord("Me", 700);
    g_ScoreTable.Truncate(0);
    ASSERT_TRUE(ReloadLocalScores());
    EXPECT_EQ(Rows(), "700 Me\n");
}

TEST_F(ScoreScreenTest, TheOnlinePageShowsTheServicesTable)
{
    // The service is built with the client's own key, so both ends agree on it.
    ScoreService service(ScoreGetConfiguredKey());
    service.AddRecord("Zed", 120000);
    service.AddRecord("Amy & Bo", 90000);
    PointAt(service.host());
    FetchOnline();
    EXPECT_EQ(Rows(), "120000 Zed\n90000 Amy & Bo\n");
    const auto queries = service.queries();
    ASSERT_EQ(queries.size(), 1u);
    EXPECT_EQ(queries[0].path, "/scores/table");
    EXPECT_EQ(queries[0].fields.at("timeago"), "86400");
    EXPECT_EQ(queries[0].fields.at("version"), ScoreGetVersion());
}

TEST_F(ScoreScreenTest, ARecordSentReachesTheServicesTable)
{
    ScoreService service(ScoreGetConfiguredKey());
    PointAt(service.host());
    ASSERT_EQ(ScoreSend(BuildRecordQuery("Ann Lee", 61000, 3, 0, CurrentQueryStats()).c_str()),
              S_OK);
    // The record has surely arrived only once the request is finished, so this wait comes before
    // the service's table is read.
    ASSERT_TRUE(zn::scores::testing::WaitForRequests(10000));
    EXPECT_EQ(service.TableXml(),
              "<ScoreTable><Rec score=\"61000\" name=\"Ann Lee\"/></ScoreTable>");
}

TEST_F(ScoreScreenTest, AFailingServiceLeavesTheShownTableIntact)
{
    const std::string shown = "<ScoreTable><Rec score=\"700\" name=\"Me\"/></ScoreTable>";
    struct Case {
        const char* what;
        ScoreService::Mode mode;
    } cases[] = {{"5xx", ScoreService::Mode::kServerError},
                 {"garbage", ScoreService::Mode::kGarbage},
                 {"oversized", ScoreService::Mode::kOversized},
                 {"no answer", ScoreService::Mode::kSilent}};
    for (const Case& c : cases) {
        ScoreService service(ScoreGetConfiguredKey());
        // A row that must not appear: if a bad reply were taken as a table, Rows would differ from
        // "700 Me".
        service.AddRecord("Zed", 120000);
        service.SetMode(c.mode);
        PointAt(service.host());
        g_ScoreTable.LoadFromText(shown.c_str());
        const auto start = std::chrono::steady_clock::now();
        FetchOnline();
        // Five seconds is half the polling limit in FetchOnline, so a case that merely runs out of
        // polling fails here.
        EXPECT_LT(std::chrono::steady_clock::now() - start, std::chrono::seconds(5)) << c.what;
        EXPECT_EQ(Rows(), "700 Me\n") << c.what;
    }
    // Refused: nothing listens.
    PointAt("127.0.0.1:" + std::to_string(zn::test::HttpTestServer::ClosedPort()));
    g_ScoreTable.LoadFromText(shown.c_str());
    FetchOnline();
    EXPECT_EQ(Rows(), "700 Me\n");
}
