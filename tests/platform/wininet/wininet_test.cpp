/*
 * Runs the WinInet calls against a local HTTP server and checks both ends: what the caller gets
 * back and what the server received. DoExchange takes one request through session, connection,
 * request, send, status and body, then closes the handles in reverse order and returns an
 * Exchange. Tests about handles, refused names or the status as text make the calls directly
 * instead. Every server is local to its test or loop pass, so recorded requests never mix.
 */
#include "platform/wininet/wininet.h"

#include "tests/platform/wininet/http_test_server.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <string>

namespace {

using zn::test::HttpReply;
using zn::test::HttpRequest;
using zn::test::HttpTestServer;
using zn::test::Reply;

// When sent is false the other fields keep their defaults, as neither the status nor the body is
// asked for.
struct Exchange {
    bool sent = false;
    DWORD status = 0;
    // True only if the last read succeeded with zero bytes, which means the end of the body was
    // reached; body may hold data even when this is false.
    bool readOk = false;
    std::string body;
};

// One request the way the score library makes it, reading the body in pieces of 1024 bytes.
Exchange DoExchange(int port, const char* verb, const char* path, const std::string& body,
                    const char* agent = "test agent", DWORD receiveMs = 3000,
                    const char* headers = nullptr)
{
    Exchange x;
    HINTERNET session = InternetOpenA(agent, INTERNET_OPEN_TYPE_DIRECT, nullptr, nullptr, 0);
    EXPECT_NE(session, nullptr);
    // The time-outs are set on the session before the connection and the request are derived from
    // it.
    DWORD connectMs = 2000;
    EXPECT_TRUE(
        InternetSetOptionA(session, INTERNET_OPTION_CONNECT_TIMEOUT, &connectMs, sizeof connectMs));
    EXPECT_TRUE(
        InternetSetOptionA(session, INTERNET_OPTION_RECEIVE_TIMEOUT, &receiveMs, sizeof receiveMs));
    HINTERNET connection = InternetConnectA(session, "127.0.0.1", INTERNET_PORT(port), nullptr,
                                            nullptr, INTERNET_SERVICE_HTTP, 0, 0);
    EXPECT_NE(connection, nullptr);
    HINTERNET request = HttpOpenRequestA(connection, verb, path, nullptr, nullptr, nullptr,
                                         INTERNET_FLAG_KEEP_CONNECTION, 0);
    EXPECT_NE(request, nullptr);
    // The send takes a non-const pointer, so it gets a private copy; an empty body is passed as
    // null with length 0.
    std::string copy = body;
    // A header length of -1 says that the text is zero-terminated.
    x.sent = HttpSendRequestA(request, headers, headers ? DWORD(-1) : 0,
                              copy.empty() ? nullptr : copy.data(), DWORD(copy.size()));
    if (x.sent) {
        // With the number flag the status is written as a DWORD, so size must state exactly that
        // much room.
        DWORD size = sizeof x.status;
        EXPECT_TRUE(HttpQueryInfoA(request, HTTP_QUERY_STATUS_CODE | HTTP_QUERY_FLAG_NUMBER,
                                   &x.status, &size, nullptr));
        char buf[1024];
        DWORD n = 0;
        // Success with zero bytes means the end, and failure leaves readOk false; either one stops
        // the loop, and pieces read earlier stay in body.
        while ((x.readOk = InternetReadFile(request, buf, sizeof buf, &n)) && n > 0) {
            EXPECT_LE(n, sizeof buf);
            x.body.append(buf, n);
        }
    }
    EXPECT_TRUE(InternetCloseHandle(request));
    EXPECT_TRUE(InternetCloseHandle(connection));
    EXPECT_TRUE(InternetCloseHandle(session));
    return x;
}

TEST(WinInet, PostSendsTheRawBodyWithoutContentTypeAndReadsTheReply)
{
    HttpTestServer server([](const HttpRequest&) { return Reply(200, "<ok/>"); });
    // The length is given because the zero bytes would end the text early: three bytes, seven for
    // " binary" and a final zero make 11.
    const std::string body("\x01\x00\xff binary\x00", 11);
    Exchange x = DoExchange(server.port(), "POST", "/table?x=1", body);
    EXPECT_TRUE(x.sent);
    EXPECT_EQ(x.status, 200u);
    EXPECT_TRUE(x.readOk);
    EXPECT_EQ(x.body, "<ok/>");

    auto requests = server.requests();
    ASSERT_EQ(requests.size(), 1u);
    EXPECT_EQ(requests[0].method, "POST");
    EXPECT_EQ(requests[0].path, "/table?x=1");
    EXPECT_EQ(requests[0].body, body);
    EXPECT_EQ(requests[0].headers["user-agent"], "test agent");
    // count is used because indexing the map would insert the missing name.
    EXPECT_EQ(requests[0].headers.count("content-type"), 0u);
    EXPECT_EQ(requests[0].headers.count("expect"), 0u);
}

TEST(WinInet, StatusAndBodyOfEachReply)
{
    struct Case {
        const char* verb;
        int status;
        std::string body;
    };
    const Case cases[] = {
        {"GET", 200, ""},
        {"GET", 404, "not here"},
        {"POST", 500, "broken"},
        // Far more than the stand-in buffers at once: the transfer pauses and resumes.
        {"GET", 200, std::string(300000, 'z') + "end"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.verb) + " " + std::to_string(c.status));
        // A fresh server per case keeps the recorded count at one. The handler refers to c, which
        // outlives the server within the pass.
        HttpTestServer server([&](const HttpRequest&) { return Reply(c.status, c.body); });
        Exchange x =
            DoExchange(server.port(), c.verb, "/", c.verb == std::string("POST") ? "q" : "");
        // An error status still counts as a completed send; only a transport failure makes it
        // false.
        EXPECT_TRUE(x.sent);
        EXPECT_EQ(x.status, DWORD(c.status));
        EXPECT_TRUE(x.readOk);
        EXPECT_EQ(x.body, c.body);
        ASSERT_EQ(server.requests().size(), 1u);
        EXPECT_EQ(server.requests()[0].method, c.verb);
    }
}

TEST(WinInet, StatusAsText)
{
    HttpTestServer server([](const HttpRequest&) { return Reply(204, ""); });
    HINTERNET s = InternetOpenA("a", INTERNET_OPEN_TYPE_DIRECT, nullptr, nullptr, 0);
    HINTERNET c = InternetConnectA(s, "127.0.0.1", INTERNET_PORT(server.port()), nullptr, nullptr,
                                   INTERNET_SERVICE_HTTP, 0, 0);
    HINTERNET r = HttpOpenRequestA(c, "GET", "/", nullptr, nullptr, nullptr, 0, 0);
    ASSERT_TRUE(HttpSendRequestA(r, nullptr, 0, nullptr, 0));
    char text[8];
    // "204" needs four bytes with its terminator. Offered two, the query fails and reports 4
    // through size.
    DWORD size = 2;
    EXPECT_FALSE(HttpQueryInfoA(r, HTTP_QUERY_STATUS_CODE, text, &size, nullptr));
    EXPECT_EQ(size, 4u);
    // size was overwritten with the needed length, so it must state the buffer's capacity again.
    size = sizeof text;
    ASSERT_TRUE(HttpQueryInfoA(r, HTTP_QUERY_STATUS_CODE, text, &size, nullptr));
    EXPECT_STREQ(text, "204");
    for (HINTERNET h : {r, c, s}) InternetCloseHandle(h);
}

TEST(WinInet, RedirectIsFollowed)
{
    HttpTestServer server([](const HttpRequest& r) {
        return r.path == "/old" ? Reply(302, "", "Location: /new\r\n")
                                : Reply(200, "moved " + r.path);
    });
    Exchange x = DoExchange(server.port(), "GET", "/old", "");
    // The caller sees only the final reply; the 302 is handled inside the send.
    EXPECT_EQ(x.status, 200u);
    EXPECT_EQ(x.body, "moved /new");
}

TEST(WinInet, RefusedConnectionFailsTheSend)
{
    // Nothing listens on this port, so the failure comes from the refused connection, well before
    // any time-out.
    Exchange x = DoExchange(HttpTestServer::ClosedPort(), "POST", "/", "q");
    EXPECT_FALSE(x.sent);
}

TEST(WinInet, SilentServerTimesOut)
{
    HttpTestServer server([](const HttpRequest&) {
        HttpReply r = Reply(200, "late");
        r.holdMs = 10000;
        return r;
    });
    // The receive time-out of 200 ms ends the wait long before the 10 second hold, and the hold
    // itself is cut short when the server is destroyed.
    Exchange x = DoExchange(server.port(), "GET", "/", "", "a", 200);
    EXPECT_FALSE(x.sent);
}

TEST(WinInet, TricklingHeadersCannotHoldTheCallerPastItsTimeOut)
{
    // A byte every 20 ms would take over a second to finish the headers; the wait ends first.
    HttpTestServer server([](const HttpRequest&) {
        HttpReply r = Reply(200, "body");
        r.trickleFrom = 0;
        r.trickleMs = 20;
        return r;
    });
    // The header block is 56 bytes, about 1120 ms at this pace. No single gap comes near 300 ms,
    // so a limit that restarted with every byte would never trigger; it has to cover the whole
    // wait.
    Exchange x = DoExchange(server.port(), "GET", "/", "", "a", 300);
    EXPECT_FALSE(x.sent);
}

TEST(WinInet, ShortBodyFailsTheRead)
{
    // The connection closes 96 bytes before the announced end: the bytes that came are handed
    // out, then the read fails.
    HttpTestServer server([](const HttpRequest&) {
        return HttpReply{"HTTP/1.1 200 OK\r\nContent-Length: 100\r\n\r\nhalf", 0};
    });
    Exchange x = DoExchange(server.port(), "GET", "/", "", "a", 300);
    // The headers arrived complete, so the send succeeds and the shortfall shows only while
    // reading: 4 of 100 bytes.
    EXPECT_TRUE(x.sent);
    EXPECT_FALSE(x.readOk);
    EXPECT_EQ(x.body, "half");
}

TEST(WinInet, TextsThatWouldRewriteTheRequestAreRefused)
{
    HttpTestServer server([](const HttpRequest&) { return Reply(200, ""); });
    // A line break in the agent or in a caller's header never becomes a header of its own.
    Exchange x = DoExchange(server.port(), "GET", "/", "", "agent\r\nX-Injected: 1", 3000,
                            "X-Mine: 2\r\nX-Also: 3\n");
    ASSERT_TRUE(x.sent);
    auto r = server.requests().at(0);
    EXPECT_EQ(r.headers.count("x-injected"), 0u);
    // The line break is dropped and the remaining text joined, so it stays within one header
    // value.
    EXPECT_EQ(r.headers["user-agent"], "agentX-Injected: 1");
    // CRLF between the caller's own headers does separate them, while the lone line feed at the
    // end adds nothing to the value 3.
    EXPECT_EQ(r.headers["x-mine"], "2");
    EXPECT_EQ(r.headers["x-also"], "3");

    HINTERNET s = InternetOpenA("a", INTERNET_OPEN_TYPE_DIRECT, nullptr, nullptr, 0);
    // A slash or an @ would make the host text mean more than a host name, so no connection handle
    // is given.
    EXPECT_EQ(
        InternetConnectA(s, "evil.example/x", 80, nullptr, nullptr, INTERNET_SERVICE_HTTP, 0, 0),
        nullptr);
    EXPECT_EQ(InternetConnectA(s, "user@host", 80, nullptr, nullptr, INTERNET_SERVICE_HTTP, 0, 0),
              nullptr);
    HINTERNET c =
        InternetConnectA(s, "127.0.0.1", 80, nullptr, nullptr, INTERNET_SERVICE_HTTP, 0, 0);
    ASSERT_NE(c, nullptr);
    // A space would end the path early in the request line, a line break would start a header, and
    // 0x7F is a control character.
    for (const char* path : {"/a b", "/a\r\nHost: x", "/\x7f"})
        EXPECT_EQ(HttpOpenRequestA(c, "GET", path, nullptr, nullptr, nullptr, 0, 0), nullptr)
            << path;
    // The verb is held to the same rule: its space would put an extra word into the request line.
    EXPECT_EQ(HttpOpenRequestA(c, "GET /x", "/", nullptr, nullptr, nullptr, 0, 0), nullptr);
    InternetCloseHandle(c);
    InternetCloseHandle(s);
}

TEST(WinInet, ForeignOrClosedHandlesAreRefused)
{
    int dummy = 0;
    DWORD n = 0;
    char buf[4];
    // The address of a local variable is a valid pointer that no open call returned, so it must be
    // turned down without being used as a handle.
    EXPECT_FALSE(InternetCloseHandle(&dummy));
    EXPECT_FALSE(InternetReadFile(&dummy, buf, sizeof buf, &n));
    HINTERNET s = InternetOpenA("a", INTERNET_OPEN_TYPE_DIRECT, nullptr, nullptr, 0);
    // A live handle of the wrong kind is refused too: the session stands where a connection is
    // needed.
    EXPECT_EQ(HttpOpenRequestA(s, "GET", "/", nullptr, nullptr, nullptr, 0, 0),
              nullptr);  // not a connection
    EXPECT_TRUE(InternetCloseHandle(s));
    // The first close retires the handle, so the same value is now as foreign as the pointer
    // above.
    EXPECT_FALSE(InternetCloseHandle(s));
}

}  // namespace
