// WinINet's HTTP exchange on libcurl's multi interface, so a request can be sent, its status
// read, and its body pulled piece by piece the way WinINet hands it out.
//
// A request owns one easy handle in a multi handle of its own. HttpSendRequestA drives the
// transfer until the final reply's headers are in; InternetReadFile drives it until some body
// bytes are buffered. The body buffer is bounded: once it holds kMaxBuffered bytes the transfer
// is paused until the reader takes them, so a huge reply never piles up in memory.
#include "platform/wininet/wininet.h"

#include <curl/curl.h>

#include <algorithm>
#include <chrono>
#include <cstring>
#include <mutex>
#include <set>
#include <string>

namespace zn::wininet {
namespace {

using Clock = std::chrono::steady_clock;

constexpr size_t kMaxBuffered = 64 * 1024;
constexpr long kDefaultTimeoutMs = 30000;

enum class Kind { Session, Connection, Request };

struct Handle {
    Kind kind;
    std::string agent;
    bool direct = false;
    long connectTimeoutMs = kDefaultTimeoutMs;
    long receiveTimeoutMs = kDefaultTimeoutMs;
    std::string host;
    INTERNET_PORT port = INTERNET_DEFAULT_HTTP_PORT;

    // Requests only.
    std::string verb;
    std::string path;
    DWORD flags = 0;
    CURL* easy = nullptr;
    CURLM* multi = nullptr;
    curl_slist* headers = nullptr;
    std::string body;
    std::string buffered;
    size_t readOffset = 0;
    bool sent = false;
    bool headersDone = false;
    bool done = false;
    bool paused = false;
    bool connected = false;
    CURLcode result = CURLE_OK;
    Clock::time_point waitStart;  // when the current wait for the peer began

    explicit Handle(Kind k) : kind(k) {}
    ~Handle()
    {
        if (multi != nullptr && easy != nullptr) curl_multi_remove_handle(multi, easy);
        if (easy != nullptr) curl_easy_cleanup(easy);
        if (multi != nullptr) curl_multi_cleanup(multi);
        curl_slist_free_all(headers);
    }
    size_t Available() const { return buffered.size() - readOffset; }
};

// Handles in use. A worker may still be in a request while the process exits, so the registry
// is never destroyed.
std::mutex g_handlesLock;
std::set<Handle*>& g_handles = *new std::set<Handle*>;

Handle* Register(Handle* h)
{
    std::lock_guard<std::mutex> hold(g_handlesLock);
    g_handles.insert(h);
    return h;
}

Handle* Find(HINTERNET handle, Kind kind)
{
    std::lock_guard<std::mutex> hold(g_handlesLock);
    auto* h = static_cast<Handle*>(handle);
    return g_handles.count(h) != 0 && h->kind == kind ? h : nullptr;
}

// A header line of our own must stay one line.
std::string OneLine(const char* text)
{
    std::string out;
    for (const char* p = text; p != nullptr && *p != '\0'; ++p)
        if (static_cast<unsigned char>(*p) >= 0x20 && *p != 0x7F) out += *p;
    return out;
}

size_t OnBody(char* data, size_t size, size_t count, void* user)
{
    auto* h = static_cast<Handle*>(user);
    if (h->Available() >= kMaxBuffered) {
        h->paused = true;
        return CURL_WRITEFUNC_PAUSE;
    }
    if (h->readOffset == h->buffered.size()) {
        h->buffered.clear();
        h->readOffset = 0;
    }
    h->buffered.append(data, size * count);
    h->headersDone = true;
    return size * count;
}

size_t OnHeader(char* data, size_t size, size_t count, void* user)
{
    auto* h = static_cast<Handle*>(user);
    const size_t n = size * count;
    // The blank line ends a reply's headers. A 1xx reply or a redirect that is followed has
    // another reply behind it.
    if (n <= 2 && (n == 0 || data[0] == '\r' || data[0] == '\n')) {
        long status = 0;
        curl_easy_getinfo(h->easy, CURLINFO_RESPONSE_CODE, &status);
        const bool followed =
            (h->flags & INTERNET_FLAG_NO_AUTO_REDIRECT) == 0 && status >= 300 && status < 400;
        if (status >= 200 && !followed) h->headersDone = true;
    }
    return n;
}

// Runs the transfer until ready() holds, the transfer ends or the time-out passes. False on
// time-out. The time-out bounds the whole call, not the gaps between bytes, so a peer that
// trickles a byte now and then cannot hold a caller for longer than it asked.
template <typename Ready> bool Drive(Handle* h, long timeoutMs, Ready ready)
{
    h->waitStart = Clock::now();
    for (;;) {
        int running = 0;
        curl_multi_perform(h->multi, &running);
        if (!h->connected) {
            // Connecting has a limit of its own inside libcurl; the wait for the reply starts
            // once the connection stands.
            curl_off_t connectTime = 0;
            curl_easy_getinfo(h->easy, CURLINFO_CONNECT_TIME_T, &connectTime);
            h->connected = connectTime > 0;
            h->waitStart = Clock::now();
        }
        int left = 0;
        while (CURLMsg* msg = curl_multi_info_read(h->multi, &left)) {
            if (msg->msg == CURLMSG_DONE) {
                h->done = true;
                h->result = msg->data.result;
            }
        }
        if (ready() || h->done) return true;
        const auto waited =
            std::chrono::duration_cast<std::chrono::milliseconds>(Clock::now() - h->waitStart);
        if (waited.count() >= timeoutMs) return false;
        const long wait = std::min<long>(100, timeoutMs - long(waited.count()));
        curl_multi_poll(h->multi, nullptr, 0, int(std::max<long>(wait, 1)), nullptr);
    }
}

void Fail(Handle* h, CURLcode code)
{
    h->done = true;
    h->result = code;
    curl_multi_remove_handle(h->multi, h->easy);
}

}  // namespace
}  // namespace zn::wininet

using namespace zn::wininet;

HINTERNET InternetOpenA(LPCSTR agent, DWORD accessType, LPCSTR, LPCSTR, DWORD)
{
    // libcurl's global set-up is thread-safe in the versions we build with, so the first
    // request may come from a worker thread.
    static std::once_flag once;
    static bool ready = false;
    std::call_once(once, [] { ready = curl_global_init(CURL_GLOBAL_DEFAULT) == CURLE_OK; });
    if (!ready) return nullptr;
    auto* h = new Handle(Kind::Session);
    h->agent = OneLine(agent);
    h->direct = accessType == INTERNET_OPEN_TYPE_DIRECT;
    return Register(h);
}

HINTERNET InternetConnectA(HINTERNET session, LPCSTR serverName, INTERNET_PORT serverPort, LPCSTR,
                           LPCSTR, DWORD service, DWORD, DWORD_PTR)
{
    Handle* s = Find(session, Kind::Session);
    if (s == nullptr || serverName == nullptr || *serverName == '\0' ||
        service != INTERNET_SERVICE_HTTP)
        return nullptr;
    for (const char* p = serverName; *p != '\0'; ++p)
        if (static_cast<unsigned char>(*p) <= 0x20 || *p == '/' || *p == '@' || *p == 0x7F)
            return nullptr;
    auto* h = new Handle(Kind::Connection);
    h->agent = s->agent;
    h->direct = s->direct;
    h->connectTimeoutMs = s->connectTimeoutMs;
    h->receiveTimeoutMs = s->receiveTimeoutMs;
    h->host = serverName;
    h->port = serverPort != 0 ? serverPort : INTERNET_DEFAULT_HTTP_PORT;
    return Register(h);
}

HINTERNET HttpOpenRequestA(HINTERNET connection, LPCSTR verb, LPCSTR objectName, LPCSTR, LPCSTR,
                           LPCSTR*, DWORD flags, DWORD_PTR)
{
    Handle* c = Find(connection, Kind::Connection);
    if (c == nullptr) return nullptr;
    std::string path = objectName != nullptr && *objectName != '\0' ? objectName : "/";
    if (path.front() != '/') path.insert(path.begin(), '/');
    for (unsigned char ch : path)
        if (ch <= 0x20 || ch >= 0x7F)
            return nullptr;  // a space or line break would rewrite the request line
    const std::string method = verb != nullptr && *verb != '\0' ? verb : "GET";
    for (unsigned char ch : method)
        if (!(ch >= 'A' && ch <= 'Z')) return nullptr;

    auto* h = new Handle(Kind::Request);
    h->agent = c->agent;
    h->direct = c->direct;
    h->connectTimeoutMs = c->connectTimeoutMs;
    h->receiveTimeoutMs = c->receiveTimeoutMs;
    h->host = c->host;
    h->port = c->port;
    h->verb = method;
    h->path = path;
    h->flags = flags;
    h->easy = curl_easy_init();
    h->multi = curl_multi_init();
    if (h->easy == nullptr || h->multi == nullptr) {
        delete h;
        return nullptr;
    }
    return Register(h);
}

BOOL HttpSendRequestA(HINTERNET request, LPCSTR headers, DWORD headersLength, LPVOID optional,
                      DWORD optionalLength)
{
    Handle* h = Find(request, Kind::Request);
    if (h == nullptr || h->sent) return FALSE;
    h->sent = true;
    CURL* e = h->easy;

    const bool secure = (h->flags & INTERNET_FLAG_SECURE) != 0;
    const bool literal6 = h->host.find(':') != std::string::npos;
    const std::string url = std::string(secure ? "https://" : "http://") + (literal6 ? "[" : "") +
                            h->host + (literal6 ? "]" : "") + ":" + std::to_string(h->port) +
                            h->path;
    curl_easy_setopt(e, CURLOPT_URL, url.c_str());
    curl_easy_setopt(e, CURLOPT_NOSIGNAL, 1L);
    curl_easy_setopt(e, CURLOPT_USERAGENT, h->agent.c_str());
    if (h->direct) curl_easy_setopt(e, CURLOPT_PROXY, "");
    curl_easy_setopt(e, CURLOPT_HTTP_VERSION, long(CURL_HTTP_VERSION_1_1));
    curl_easy_setopt(e, CURLOPT_CONNECTTIMEOUT_MS, h->connectTimeoutMs);
    if ((h->flags & INTERNET_FLAG_NO_AUTO_REDIRECT) == 0) {
        curl_easy_setopt(e, CURLOPT_FOLLOWLOCATION, 1L);
        curl_easy_setopt(e, CURLOPT_MAXREDIRS, 5L);
        // A secure request is never redirected to plain HTTP.
        curl_easy_setopt(e, CURLOPT_REDIR_PROTOCOLS_STR, secure ? "https" : "http,https");
    }
    curl_easy_setopt(e, CURLOPT_PROTOCOLS_STR, "http,https");

    // libcurl adds a form Content-Type and "Expect: 100-continue" to a POST; WinINet sends
    // neither, and the score service reads the raw body.
    h->headers = curl_slist_append(h->headers, "Content-Type:");
    h->headers = curl_slist_append(h->headers, "Expect:");
    if (headers != nullptr) {
        const size_t n =
            headersLength == DWORD(-1) ? std::strlen(headers) : strnlen(headers, headersLength);
        const std::string all(headers, n);
        size_t start = 0;
        while (start < all.size()) {
            size_t end = all.find_first_of("\r\n", start);
            if (end == std::string::npos) end = all.size();
            const std::string line = OneLine(all.substr(start, end - start).c_str());
            if (!line.empty()) h->headers = curl_slist_append(h->headers, line.c_str());
            start = end + 1;
        }
    }
    curl_easy_setopt(e, CURLOPT_HTTPHEADER, h->headers);

    if (h->verb == "POST") {
        h->body.assign(static_cast<const char*>(optional),
                       optional != nullptr ? optionalLength : 0);
        curl_easy_setopt(e, CURLOPT_POST, 1L);
        curl_easy_setopt(e, CURLOPT_POSTFIELDSIZE, long(h->body.size()));
        curl_easy_setopt(e, CURLOPT_POSTFIELDS, h->body.data());
    } else if (h->verb == "GET") {
        curl_easy_setopt(e, CURLOPT_HTTPGET, 1L);
    } else {
        curl_easy_setopt(e, CURLOPT_CUSTOMREQUEST, h->verb.c_str());
    }
    curl_easy_setopt(e, CURLOPT_WRITEFUNCTION, OnBody);
    curl_easy_setopt(e, CURLOPT_WRITEDATA, h);
    curl_easy_setopt(e, CURLOPT_HEADERFUNCTION, OnHeader);
    curl_easy_setopt(e, CURLOPT_HEADERDATA, h);
    if (curl_multi_add_handle(h->multi, e) != CURLM_OK) return FALSE;

    if (!Drive(h, h->receiveTimeoutMs, [h] { return h->headersDone; })) {
        Fail(h, CURLE_OPERATION_TIMEDOUT);
        return FALSE;
    }
    long status = 0;
    curl_easy_getinfo(e, CURLINFO_RESPONSE_CODE, &status);
    return status != 0 ? TRUE : FALSE;
}

BOOL HttpQueryInfoA(HINTERNET request, DWORD infoLevel, LPVOID buffer, DWORD* bufferLength, DWORD*)
{
    Handle* h = Find(request, Kind::Request);
    if (h == nullptr || !h->sent || buffer == nullptr || bufferLength == nullptr ||
        (infoLevel & ~DWORD(HTTP_QUERY_FLAG_NUMBER)) != HTTP_QUERY_STATUS_CODE)
        return FALSE;
    long status = 0;
    curl_easy_getinfo(h->easy, CURLINFO_RESPONSE_CODE, &status);
    if (status == 0) return FALSE;
    if ((infoLevel & HTTP_QUERY_FLAG_NUMBER) != 0) {
        if (*bufferLength < sizeof(DWORD)) return FALSE;
        const DWORD value = DWORD(status);
        std::memcpy(buffer, &value, sizeof value);
        *bufferLength = sizeof value;
        return TRUE;
    }
    const std::string text = std::to_string(status);
    if (*bufferLength < text.size() + 1) {
        *bufferLength = DWORD(text.size() + 1);
        return FALSE;
    }
    std::memcpy(buffer, text.c_str(), text.size() + 1);
    *bufferLength = DWORD(text.size());
    return TRUE;
}

BOOL InternetReadFile(HINTERNET file, LPVOID buffer, DWORD toRead, DWORD* read)
{
    Handle* h = Find(file, Kind::Request);
    if (read != nullptr) *read = 0;
    if (h == nullptr || !h->sent || read == nullptr || (buffer == nullptr && toRead > 0))
        return FALSE;
    if (toRead == 0) return TRUE;
    if (h->Available() == 0 && !h->done) {
        if (h->paused) {
            h->paused = false;
            curl_easy_pause(h->easy, CURLPAUSE_CONT);
        }
        if (!Drive(h, h->receiveTimeoutMs, [h] { return h->Available() > 0; })) {
            Fail(h, CURLE_OPERATION_TIMEDOUT);
            return FALSE;
        }
    }
    const size_t n = std::min<size_t>(toRead, h->Available());
    if (n > 0) {
        std::memcpy(buffer, h->buffered.data() + h->readOffset, n);
        h->readOffset += n;
        *read = DWORD(n);
        return TRUE;
    }
    return h->result == CURLE_OK ? TRUE : FALSE;
}

BOOL InternetSetOptionA(HINTERNET handle, DWORD option, LPVOID buffer, DWORD bufferLength)
{
    Handle* h = nullptr;
    for (Kind k : {Kind::Session, Kind::Connection, Kind::Request})
        if (h == nullptr) h = Find(handle, k);
    if (h == nullptr || buffer == nullptr || bufferLength < sizeof(DWORD)) return FALSE;
    DWORD value = 0;
    std::memcpy(&value, buffer, sizeof value);
    if (value == 0) return FALSE;
    const long ms = long(std::min<DWORD>(value, 0x7FFFFFFF));
    switch (option) {
    case INTERNET_OPTION_CONNECT_TIMEOUT:
        h->connectTimeoutMs = ms;
        return TRUE;
    case INTERNET_OPTION_RECEIVE_TIMEOUT:
        h->receiveTimeoutMs = ms;
        return TRUE;
    default:
        return FALSE;
    }
}

BOOL InternetCloseHandle(HINTERNET handle)
{
    auto* h = static_cast<Handle*>(handle);
    {
        std::lock_guard<std::mutex> hold(g_handlesLock);
        if (g_handles.erase(h) == 0) return FALSE;
    }
    delete h;
    return TRUE;
}
