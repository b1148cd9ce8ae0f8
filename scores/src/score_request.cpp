// The two requests to the score service, each on a worker thread of its own.
//
// A worker gets a job holding everything it touches: a shared reference to its buffer and a
// copy of the settings. The library's globals are never read off the main thread, and a worker
// still running when the library shuts down keeps its buffer alive instead of writing into freed
// memory. The busy flags are the hand-over: the worker clears its flag (release) as its last
// step, and the main thread reads the reply only after it sees the flag clear (acquire).
#include "scores/score.h"
#include "scores/src/score_state.h"

#include "platform/wininet/wininet.h"

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstring>
#include <memory>
#include <thread>
#include <vector>

namespace {

using Buffer = std::vector<char>;

constexpr int kTableCapacity = 131072;
constexpr int kSendCapacity = 512;
constexpr DWORD kReadPiece = 1024;

std::atomic<int> g_tableBusy{0};
std::atomic<int> g_sendBusy{0};

// One byte more than the capacity: the worker's terminator after a failed exchange lands behind
// the whole enciphered query.
std::shared_ptr<Buffer> g_tableBuffer;
std::shared_ptr<Buffer> g_sendBuffer;

struct Job {
    std::shared_ptr<Buffer> buffer;
    int capacity;
    std::string path;
    zn::scores::RequestSettings settings;
    std::atomic<int>* busy;
};

std::shared_ptr<Buffer> MakeBuffer(int capacity)
{
    return std::make_shared<Buffer>(size_t(capacity) + 1, '\0');
}

struct Handles {
    HINTERNET session = nullptr, connection = nullptr, request = nullptr;
    ~Handles()
    {
        for (HINTERNET h : {request, connection, session})
            if (h != nullptr) InternetCloseHandle(h);
    }
};

HRESULT ServerRequest(const zn::scores::RequestSettings& settings, const std::string& path,
                      char* buffer, int* length, int capacity)
{
    using Clock = std::chrono::steady_clock;
    if (buffer == nullptr || length == nullptr || capacity <= 0 || *length < 0 ||
        *length > capacity)
        return E_FAIL;
    if (!path.empty() && !zn::scores::IsValidUrlPath(path)) return E_FAIL;
    if (!zn::scores::IsValidHost(settings.host)) return E_FAIL;
    const auto start = Clock::now();

    Handles h;
    h.session =
        InternetOpenA(settings.agent.c_str(), INTERNET_OPEN_TYPE_PRECONFIG, nullptr, nullptr, 0);
    if (h.session == nullptr) return E_FAIL;
    DWORD connectMs = DWORD(std::max<long>(settings.connectTimeoutMs, 1));
    DWORD receiveMs = DWORD(std::max<long>(settings.totalTimeoutMs, 1));
    InternetSetOptionA(h.session, INTERNET_OPTION_CONNECT_TIMEOUT, &connectMs, sizeof connectMs);
    InternetSetOptionA(h.session, INTERNET_OPTION_RECEIVE_TIMEOUT, &receiveMs, sizeof receiveMs);

    const size_t colon = settings.host.find(':');
    const std::string hostName = settings.host.substr(0, colon);
    INTERNET_PORT port = settings.secure ? INTERNET_DEFAULT_HTTPS_PORT : INTERNET_DEFAULT_HTTP_PORT;
    if (colon != std::string::npos)
        port = INTERNET_PORT(std::stoi(settings.host.substr(colon + 1)));
    h.connection = InternetConnectA(h.session, hostName.c_str(), port, nullptr, nullptr,
                                    INTERNET_SERVICE_HTTP, 0, 0);
    if (h.connection == nullptr) return E_FAIL;

    const bool post = *length > 0;
    DWORD flags = INTERNET_FLAG_KEEP_CONNECTION | (settings.secure ? INTERNET_FLAG_SECURE : 0);
    h.request =
        HttpOpenRequestA(h.connection, post ? "POST" : "GET", path.empty() ? "/" : path.c_str(),
                         nullptr, nullptr, nullptr, flags, 0);
    if (h.request == nullptr) return E_FAIL;
    // Every wait for the service gets what is left of the request's whole time, so neither a
    // dead nor a trickling service holds the worker for longer than that.
    const auto deadline = start + std::chrono::milliseconds(settings.totalTimeoutMs);
    auto shortenWait = [&] {
        const auto left =
            std::chrono::duration_cast<std::chrono::milliseconds>(deadline - Clock::now()).count();
        if (left <= 0) return false;
        DWORD ms = DWORD(left);
        InternetSetOptionA(h.request, INTERNET_OPTION_RECEIVE_TIMEOUT, &ms, sizeof ms);
        return true;
    };
    if (!shortenWait() || !HttpSendRequestA(h.request, nullptr, 0, post ? buffer : nullptr,
                                            post ? DWORD(*length) : 0))
        return E_FAIL;
    // Only a 2xx reply is the service's answer; an error page or a portal's login page is not a
    // score table.
    DWORD status = 0;
    DWORD statusSize = sizeof status;
    if (!HttpQueryInfoA(h.request, HTTP_QUERY_STATUS_CODE | HTTP_QUERY_FLAG_NUMBER, &status,
                        &statusSize, nullptr) ||
        status < 200 || status > 299)
        return E_FAIL;

    // Read aside so that a transfer breaking off half-way leaves the buffer as it was.
    std::vector<char> reply(size_t(capacity) - 1);
    size_t got = 0;
    while (got < reply.size()) {
        DWORD n = 0;
        const DWORD piece = DWORD(std::min<size_t>(kReadPiece, reply.size() - got));
        if (!shortenWait() || !InternetReadFile(h.request, reply.data() + got, piece, &n))
            return E_FAIL;
        if (n == 0) break;
        got += n;
    }
    std::memcpy(buffer, reply.data(), got);
    *length = int(got);
    return S_OK;
}

DWORD RunJob(Job* job)
{
    std::unique_ptr<Job> own(job);
    Buffer& buffer = *job->buffer;
    int n = ScoreEncrypt(job->settings.key.c_str(), buffer.data(), job->capacity);
    ServerRequest(job->settings, job->path, buffer.data(), &n, job->capacity);
    buffer[size_t(n)] = '\0';
    std::atomic<int>* busy = job->busy;
    own.reset();
    busy->store(0, std::memory_order_release);
    return 0;
}

HRESULT StartJob(std::atomic<int>& busy, std::shared_ptr<Buffer>& buffer, int capacity,
                 const char* query, bool table, LPTHREAD_START_ROUTINE proc)
{
    int idle = 0;
    if (!busy.compare_exchange_strong(idle, 1, std::memory_order_acq_rel)) return E_FAIL;
    if (!buffer) buffer = MakeBuffer(capacity);
    std::fill(buffer->begin(), buffer->end(), '\0');
    // The query and its padding must fit the buffer: at most capacity - 1 characters.
    const size_t n = query != nullptr ? strnlen(query, size_t(capacity) - 1) : 0;
    std::memcpy(buffer->data(), query, n);

    auto settings = zn::scores::CurrentRequestSettings();
    auto* job =
        new Job{buffer, capacity, table ? settings.tablePath : settings.sendPath, settings, &busy};
    HANDLE thread = CreateThread(nullptr, 0, proc, job, 0, nullptr);
    if (thread == nullptr) {
        delete job;
        busy.store(0, std::memory_order_release);
        return E_FAIL;
    }
    CloseHandle(thread);  // never joined: the busy flag tells when it is done
    return S_OK;
}

}  // namespace

DWORD ScoreTableThreadProc(LPVOID context) { return RunJob(static_cast<Job*>(context)); }
DWORD ScoreSendThreadProc(LPVOID context) { return RunJob(static_cast<Job*>(context)); }

HRESULT ScoreRequestTable(const char* query)
{
    return StartJob(g_tableBusy, g_tableBuffer, kTableCapacity, query, true, ScoreTableThreadProc);
}

HRESULT ScoreSend(const char* query)
{
    return StartJob(g_sendBusy, g_sendBuffer, kSendCapacity, query, false, ScoreSendThreadProc);
}

const char* ScoreGetTableReply()
{
    if (g_tableBusy.load(std::memory_order_acquire) != 0) return nullptr;
    return g_tableBuffer ? g_tableBuffer->data() : "";
}

HRESULT ScoreServerRequest(const char* path, char* buffer, int* length, int capacity)
{
    return ServerRequest(zn::scores::CurrentRequestSettings(), path != nullptr ? path : "", buffer,
                         length, capacity);
}

namespace zn::scores {

bool WaitForRequests(int milliseconds)
{
    const auto until = std::chrono::steady_clock::now() + std::chrono::milliseconds(milliseconds);
    for (;;) {
        if (g_tableBusy.load(std::memory_order_acquire) == 0 &&
            g_sendBusy.load(std::memory_order_acquire) == 0)
            return true;
        if (std::chrono::steady_clock::now() >= until) return false;
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
}

void AllocateRequestBuffers()
{
    if (!g_tableBuffer) g_tableBuffer = MakeBuffer(kTableCapacity);
    if (!g_sendBuffer) g_sendBuffer = MakeBuffer(kSendCapacity);
}

void ReleaseRequestBuffers()
{
    // A worker still running holds its own reference.
    g_tableBuffer.reset();
    g_sendBuffer.reset();
}

}  // namespace zn::scores
