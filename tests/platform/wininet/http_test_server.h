// A small HTTP/1.1 server on 127.0.0.1 for request tests: it takes one connection at a time,
// reads the request (headers and a Content-Length body), records it and writes back whatever
// the test's handler returns. Also used by the score library's tests.
#pragma once

#include <arpa/inet.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/time.h>
#include <sys/socket.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <cstring>
#include <functional>
#include <map>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

namespace zn::test {

// A request as Serve parsed it. A header name that occurs twice keeps its last value, because
// later lines overwrite the map entry.
struct HttpRequest {
    std::string method;
    // The request target as sent, query included: "/table?x=1" stays whole.
    std::string path;
    std::map<std::string, std::string> headers;  // names lower-cased
    std::string body;
};

// The raw bytes go out unaltered, so a handler can announce a length that its body doesn't have.
// With trickleFrom left at npos nothing is slowed down.
struct HttpReply {
    std::string raw;  // the bytes sent back
    int holdMs = 0;  // wait this long (or until the server stops) before sending
    size_t trickleFrom = std::string::npos;  // from this byte on, one byte every trickleMs
    int trickleMs = 0;
};

// Builds a complete reply whose length matches its body, and announces the close because the
// server handles one request per connection. Each extra header must bring its own CRLF, as the
// blank line follows directly.
inline HttpReply Reply(int status, const std::string& body, const std::string& extraHeaders = "")
{
    return {"HTTP/1.1 " + std::to_string(status) +
                " X\r\nContent-Length: " + std::to_string(body.size()) +
                "\r\nConnection: close\r\n" + extraHeaders + "\r\n" + body,
            0};
}

// The handler runs on the server's thread, so whatever it captures by reference must outlive this
// object. Tests may call requests() meanwhile, as the list is guarded by m_lock.
class HttpTestServer {
public:
    using Handler = std::function<HttpReply(const HttpRequest&)>;

    explicit HttpTestServer(Handler handler) : m_handler(std::move(handler))
    {
        m_listen = socket(AF_INET, SOCK_STREAM, 0);
        sockaddr_in addr{};
        addr.sin_family = AF_INET;
        addr.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        // Port 0 lets the system pick a free one; getsockname below finds out which.
        addr.sin_port = 0;
        bind(m_listen, reinterpret_cast<sockaddr*>(&addr), sizeof addr);
        socklen_t len = sizeof addr;
        getsockname(m_listen, reinterpret_cast<sockaddr*>(&addr), &len);
        m_port = ntohs(addr.sin_port);
        // Listening starts before the constructor returns, so a client may connect at once even if
        // the thread hasn't run yet.
        listen(m_listen, 8);
        m_thread = std::thread([this] { Run(); });
    }

    ~HttpTestServer()
    {
        // The order matters: Run polls m_listen until it sees the flag, so the socket may be
        // closed only after the join.
        m_stop = true;
        m_thread.join();
        close(m_listen);
    }

    int port() const { return m_port; }
    std::string host() const { return "127.0.0.1:" + std::to_string(m_port); }

    std::vector<HttpRequest> requests() const
    {
        // A copy is returned under the lock. Requests are recorded before the reply goes out, so a
        // client that has its answer finds its request here.
        std::lock_guard<std::mutex> hold(m_lock);
        return m_requests;
    }

    // A port on which nothing listens: connecting is refused.
    static int ClosedPort()
    {
        int s = socket(AF_INET, SOCK_STREAM, 0);
        sockaddr_in addr{};
        addr.sin_family = AF_INET;
        addr.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        bind(s, reinterpret_cast<sockaddr*>(&addr), sizeof addr);
        socklen_t len = sizeof addr;
        getsockname(s, reinterpret_cast<sockaddr*>(&addr), &len);
        close(s);
        return ntohs(addr.sin_port);
    }

private:
    void Run()
    {
        while (!m_stop) {
            pollfd p{m_listen, POLLIN, 0};
            // A short poll instead of a blocking accept lets the loop notice m_stop within about
            // 20 ms.
            if (poll(&p, 1, 20) <= 0) continue;
            int c = accept(m_listen, nullptr, nullptr);
            if (c < 0) continue;
            // Bounds a send to a client that has stopped reading, which could otherwise block the
            // destructor's join.
            timeval limit{5, 0};
            setsockopt(c, SOL_SOCKET, SO_SNDTIMEO, &limit, sizeof limit);
            Serve(c);
            close(c);
        }
    }

    // Reads until the predicate is met, the peer closes or the server stops.
    bool ReadMore(int c, std::string& data)
    {
        // One successful receive ends the call, so callers loop on their own condition. The wait
        // of about 5 seconds starts afresh for each piece; a timeout, a close, an error or a stop
        // gives false.
        for (int waited = 0; waited < 5000 && !m_stop; waited += 20) {
            pollfd p{c, POLLIN, 0};
            if (poll(&p, 1, 20) <= 0) continue;
            char buf[4096];
            ssize_t n = recv(c, buf, sizeof buf, 0);
            if (n <= 0) return false;
            data.append(buf, size_t(n));
            return true;
        }
        return false;
    }

    void Serve(int c)
    {
        std::string data;
        size_t end;
        while ((end = data.find("\r\n\r\n")) == std::string::npos)
            if (!ReadMore(c, data)) return;
        HttpRequest request;
        std::string head = data.substr(0, end);
        // Bytes received beyond the blank line already belong to the body and must be kept.
        data.erase(0, end + 4);
        size_t lineEnd = head.find("\r\n");
        std::string first = head.substr(0, lineEnd);
        request.method = first.substr(0, first.find(' '));
        size_t pathStart = first.find(' ') + 1;
        // For "GET /old HTTP/1.1" pathStart is 4 and the next space is at 8, giving the four
        // characters of /old.
        request.path = first.substr(pathStart, first.find(' ', pathStart) - pathStart);
        // lineEnd marks the CRLF before the next header and becomes npos once the last one has
        // been taken.
        while (lineEnd != std::string::npos) {
            size_t start = lineEnd + 2;
            lineEnd = head.find("\r\n", start);
            std::string line = head.substr(start, lineEnd == std::string::npos ? std::string::npos
                                                                               : lineEnd - start);
            size_t colon = line.find(':');
            if (colon == std::string::npos) continue;
            std::string name = line.substr(0, colon);
            // The cast is needed because tolower is undefined for negative char values.
            for (auto& ch : name) ch = char(std::tolower(static_cast<unsigned char>(ch)));
            std::string value = line.substr(colon + 1);
            value.erase(0, value.find_first_not_of(' '));
            request.headers[name] = value;
        }
        size_t length = 0;
        if (request.headers.count("content-length"))
            length = std::stoul(request.headers["content-length"]);
        // Part or all of the body may have come with the headers. If the rest never arrives, the
        // request is neither recorded nor answered.
        while (data.size() < length)
            if (!ReadMore(c, data)) return;
        request.body = data.substr(0, length);
        {
            std::lock_guard<std::mutex> hold(m_lock);
            m_requests.push_back(request);
        }
        // Called with m_lock released, so a slow handler doesn't block requests().
        HttpReply reply = m_handler(request);
        for (int waited = 0; waited < reply.holdMs && !m_stop; waited += 5)
            std::this_thread::sleep_for(std::chrono::milliseconds(5));
        size_t sent = 0;
        while (sent < reply.raw.size() && !m_stop) {
            size_t chunk = reply.raw.size() - sent;
            if (sent >= reply.trickleFrom) {
                chunk = 1;
                std::this_thread::sleep_for(std::chrono::milliseconds(reply.trickleMs));
            } else if (reply.trickleFrom != std::string::npos) {
                // Stops the fast part exactly at trickleFrom: with 40 bytes sent and trickleFrom
                // 100, at most 60 go out.
                chunk = std::min(chunk, reply.trickleFrom - sent);
            }
            // Without MSG_NOSIGNAL, a client that has closed its end could kill the test process
            // with SIGPIPE.
            ssize_t n = send(c, reply.raw.data() + sent, chunk, MSG_NOSIGNAL);
            if (n <= 0) return;  // the client stopped reading
            sent += size_t(n);
        }
    }

    Handler m_handler;
    int m_listen = -1;
    int m_port = 0;
    std::atomic<bool> m_stop{false};
    std::thread m_thread;
    mutable std::mutex m_lock;
    std::vector<HttpRequest> m_requests;
};

}  // namespace zn::test
