/*
 * Runs the score library's requests against a small HTTP server on the loopback address and checks
 * both ends: what the server received and what the caller gets back. The fixture writes an
 * info.xml that names the server, and reading it sets the host and paths in settings shared by the
 * whole process. Table requests and sends run on a worker, so a test starts one, waits for it,
 * then looks at the reply or the recorded requests. PointAt therefore has to come before the
 * request, and the wait before the result is read.
 */
#include "scores/score.h"
#include "scores/score_key.h"
#include "scores/score_table.h"
#include "scores/testing.h"

#include "tests/platform/wininet/http_test_server.h"
#include "tests/scores/des_reference.h"
#include "tests/support/test_support.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <string>

namespace {

using zn::test::HttpReply;
using zn::test::HttpRequest;
using zn::test::HttpTestServer;
using zn::test::Reply;

const char kTable[] =
    "<ScoreTable><Rec score=\"900\" name=\"Net\"/><Rec score=\"10\" name=\"Low\"/></ScoreTable>";

// What the service sees: the body deciphered with the game's key, trailing zeros dropped.
std::string Decipher(const std::string& body)
{
    std::string plain = zn::test::Des3(kScoreDefaultKey, body, false);
    // A body of zeros alone gives npos, and npos + 1 wraps to 0, so the result is then an empty
    // string.
    return plain.substr(0, plain.find_last_not_of('\0') + 1);
}

class ScoreRequestTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        // A proxy set in the environment could otherwise take the loopback requests away from the
        // test server.
        setenv("no_proxy", "127.0.0.1", 1);
        zn::scores::testing::ResetSettings();
        // The second number limits the whole request, in milliseconds; tests that need a quicker
        // end set their own limits later.
        zn::scores::testing::SetRequestTimeouts(2000, 3000);
    }
    void TearDown() override
    {
        // A worker may still be running when the test body ends, so it has to finish before the
        // settings are reset under it.
        EXPECT_TRUE(zn::scores::testing::WaitForRequests(10000));
        zn::scores::testing::ResetSettings();
    }

    void PointAt(const std::string& host)
    {
        auto path =
            dir.Write("info.xml", "<root><ScoreSettings HomeSite=\"" + host +
                                      "\" GetScoreUrl=\"/table.php\" SendScoreUrl=\"/send.php\" "
                                      "Agent=\"qrn test\"/></root>");
        ASSERT_EQ(ScoreReadSettings(path.c_str()), S_OK);
    }

    // The reply once the worker is done.
    std::string TableReply()
    {
        EXPECT_TRUE(zn::scores::testing::WaitForRequests(10000));
        // Null means the request still runs. It is replaced here because a std::string must not be
        // built from a null pointer.
        const char* reply = ScoreGetTableReply();
        return reply != nullptr ? reply : "(busy)";
    }

    zn::test::TempDir dir;
};

TEST_F(ScoreRequestTest, TableRequestPostsTheEncipheredQueryAndTakesTheTable)
{
    HttpTestServer server([](const HttpRequest& r) {
        // A wrong query is answered with 400, so the comparison of the reply below also proves
        // what was sent.
        return Decipher(r.body) == "timeago=0&e=e" ? Reply(200, kTable) : Reply(400, "bad query");
    });
    PointAt(server.host());
    ASSERT_EQ(ScoreRequestTable("timeago=0&e=e"), S_OK);
    ASSERT_EQ(TableReply(), kTable);

    const auto requests = server.requests();
    ASSERT_EQ(requests.size(), 1u);
    EXPECT_EQ(requests[0].method, "POST");
    EXPECT_EQ(requests[0].path, "/table.php");
    // The 13 characters of the query are filled up with zeros to one 128-byte block.
    EXPECT_EQ(requests[0].body.size(), 128u);
    EXPECT_EQ(requests[0].headers.at("user-agent"), "qrn test");
    EXPECT_EQ(requests[0].headers.count("content-type"), 0u);

    CScoreTable table;
    ASSERT_EQ(table.LoadFromText(ScoreGetTableReply()), S_OK);
    EXPECT_EQ(table.First(), 900);
    EXPECT_STREQ(table.GetValue("name"), "Net");
}

TEST_F(ScoreRequestTest, SecondTableRequestWhileOneRunsIsRefused)
{
    HttpTestServer server([](const HttpRequest& r) {
        HttpReply reply = Reply(200, kTable);
        // The hold keeps the first request running while the calls below are made; "again" is
        // answered at once.
        reply.holdMs = Decipher(r.body) == "slow" ? 300 : 0;
        return reply;
    });
    PointAt(server.host());
    ASSERT_EQ(ScoreRequestTable("slow"), S_OK);
    EXPECT_EQ(ScoreRequestTable("again"), E_FAIL);
    EXPECT_EQ(ScoreGetTableReply(), nullptr);
    EXPECT_EQ(TableReply(), kTable);
    // The refused call must not have reached the server.
    EXPECT_EQ(server.requests().size(), 1u);
    ASSERT_EQ(ScoreRequestTable("again"), S_OK);  // free again once it is done
    EXPECT_EQ(TableReply(), kTable);
}

TEST_F(ScoreRequestTest, FailedRequestsLeaveTheEncipheredQueryAndKeepTheShownTable)
{
    const std::string query(130, 'q');  // enciphered into 256 bytes
    struct Case {
        const char* what;
        int status;  // 0: nobody listens
    };
    const Case cases[] = {{"error status", 500},
                          {"not found", 404},
                          {"redirect with no target", 302},
                          {"refused connection", 0}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        HttpTestServer server(
            [&](const HttpRequest&) { return Reply(c.status, "<html><body>oops</body></html>"); });
        // With status 0 the server above still exists, but the settings name a port where nobody
        // listens.
        PointAt(c.status != 0 ? server.host()
                              : "127.0.0.1:" + std::to_string(HttpTestServer::ClosedPort()));
        ASSERT_EQ(ScoreRequestTable(query.c_str()), S_OK);
        const std::string reply = TableReply();
        const std::string enciphered = zn::test::EncipherScoreText(kScoreDefaultKey, query);
        // The reply is read as a C string, so it ends at the first zero byte of the enciphered
        // text, and the expected text is cut there too.
        EXPECT_EQ(reply, enciphered.substr(0, enciphered.find('\0')));

        CScoreTable shown;
        shown.Add(77);
        // The enciphered query left in the buffer is not XML, so loading it fails and the entry 77
        // stays.
        EXPECT_EQ(shown.LoadFromText(ScoreGetTableReply()), E_FAIL);
        EXPECT_EQ(shown.First(), 77);
    }
}

TEST_F(ScoreRequestTest, SilentServiceTimesOut)
{
    zn::scores::testing::SetRequestTimeouts(200, 300);
    HttpTestServer server([](const HttpRequest&) {
        HttpReply reply = Reply(200, kTable);
        // Held far beyond the 300 ms limit but below the 10 seconds that TableReply waits, so
        // without a time limit the table would arrive and the test would fail.
        reply.holdMs = 5000;
        return reply;
    });
    PointAt(server.host());
    ASSERT_EQ(ScoreRequestTable("q"), S_OK);
    EXPECT_NE(TableReply(), kTable);
}

TEST_F(ScoreRequestTest, TricklingReplyEndsAtTheRequestsTimeLimit)
{
    // Headers at once, then a byte of the table every 20 ms: far slower than the 400 ms allowed.
    zn::scores::testing::SetRequestTimeouts(1000, 400);
    HttpTestServer server([](const HttpRequest&) {
        HttpReply reply = Reply(200, kTable);
        // sizeof counts the terminating zero, hence the + 1: the trickle starts at the first byte
        // of the table. Its 82 bytes at 20 ms each would take about 1.6 seconds.
        reply.trickleFrom = reply.raw.size() - sizeof kTable + 1;
        reply.trickleMs = 20;
        return reply;
    });
    PointAt(server.host());
    const std::string query = "q";
    ASSERT_EQ(ScoreRequestTable(query.c_str()), S_OK);
    const std::string enciphered = zn::test::EncipherScoreText(kScoreDefaultKey, query);
    EXPECT_EQ(TableReply(), enciphered.substr(0, enciphered.find('\0')));
}

TEST_F(ScoreRequestTest, SecureServiceNeverFallsBackToPlainHttp)
{
    zn::scores::testing::SetRequestTimeouts(300, 300);
    HttpTestServer server([](const HttpRequest&) { return Reply(200, kTable); });
    PointAt("https://" + server.host());
    char buf[64] = "x";
    int length = 1;
    // This call runs on the calling thread, so its result is there at once; on failure the length
    // keeps its value.
    EXPECT_EQ(ScoreServerRequest("/table.php", buf, &length, sizeof buf), E_FAIL);
    EXPECT_EQ(length, 1);
    EXPECT_TRUE(server.requests().empty());  // it only ever saw a TLS greeting
}

TEST_F(ScoreRequestTest, OversizedReplyIsCutToTheBuffer)
{
    HttpTestServer server([](const HttpRequest&) { return Reply(200, std::string(200000, 'r')); });
    PointAt(server.host());
    ASSERT_EQ(ScoreRequestTable("q"), S_OK);
    // 131071 is 128 KiB less one byte, which leaves room for the terminating zero.
    EXPECT_EQ(TableReply(), std::string(131071, 'r'));
}

TEST_F(ScoreRequestTest, SendCutsTheQueryTo511Characters)
{
    HttpTestServer server([](const HttpRequest&) { return Reply(200, "thanks"); });
    PointAt(server.host());
    const std::string query = "name=Ann&score=5000&" + std::string(600, 'x');
    ASSERT_EQ(ScoreSend(query.c_str()), S_OK);
    EXPECT_EQ(ScoreSend("again"), E_FAIL);
    ASSERT_TRUE(zn::scores::testing::WaitForRequests(10000));
    const auto requests = server.requests();
    ASSERT_EQ(requests.size(), 1u);
    EXPECT_EQ(requests[0].path, "/send.php");
    EXPECT_EQ(requests[0].body.size(), 512u);
    // The text before the x's is 20 characters long, so 491 of the 600 x's survive the cut. The
    // 511 characters and one zero fill the 512 bytes exactly.
    EXPECT_EQ(Decipher(requests[0].body), query.substr(0, 511));
}

TEST_F(ScoreRequestTest, LongSendToADeadServiceStaysInItsBuffer)
{
    // The whole 512-byte enciphered query stays in the buffer and the worker still ends it.
    PointAt("127.0.0.1:" + std::to_string(HttpTestServer::ClosedPort()));
    ASSERT_EQ(ScoreSend(std::string(500, 'n').c_str()), S_OK);
    EXPECT_TRUE(zn::scores::testing::WaitForRequests(10000));
    // Accepted because the failed send has ended; TearDown waits for this one.
    EXPECT_EQ(ScoreSend("next"), S_OK);
}

TEST_F(ScoreRequestTest, ServerRequestOnTheMainThread)
{
    HttpTestServer server([](const HttpRequest& r) { return Reply(200, r.method + " " + r.path); });
    PointAt(server.host());
    char buf[16] = "abc";
    int length = 0;
    // With a length of 0 nothing is posted: the request goes out as GET and "abc" is ignored.
    ASSERT_EQ(ScoreServerRequest("/x", buf, &length, sizeof buf), S_OK);
    EXPECT_EQ(std::string(buf, size_t(length)), "GET /x");

    // Paths that could change the request are refused before anything is sent.
    for (const char* bad : {"x", "/a b", "/a\r\nHost: evil"}) {
        length = 3;
        EXPECT_EQ(ScoreServerRequest(bad, buf, &length, sizeof buf), E_FAIL) << bad;
        EXPECT_EQ(length, 3);
    }
    // Still the one request for "/x".
    EXPECT_EQ(server.requests().size(), 1u);
}

TEST_F(ScoreRequestTest, ShutdownWhileARequestRuns)
{
    HttpTestServer server([](const HttpRequest&) {
        HttpReply reply = Reply(200, kTable);
        // Shorter than the 3000 ms limit from SetUp, so the request is still running when the exit
        // below begins.
        reply.holdMs = 2500;
        return reply;
    });
    // Start-up makes a folder under this path, so it is kept inside the temporary one.
    setenv("XDG_DATA_HOME", dir.path().c_str(), 1);
    ScoreLibMain(0, nullptr, nullptr);
    // Start-up reads an info.xml from the current folder, so the test's own settings are read
    // after it.
    PointAt(server.host());
    ASSERT_EQ(ScoreRequestTable("q"), S_OK);
    // The exit waits a while, then lets go of the buffer; the worker keeps its own and ends
    // without touching freed memory.
    EXPECT_TRUE(ScoreLibMain(1, nullptr, nullptr));
    EXPECT_TRUE(zn::scores::testing::WaitForRequests(10000));
}

}  // namespace
