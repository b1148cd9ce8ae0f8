// Finding a game already running for this user, and asking it to come to the front.
//
// A process with a window of class C holds "<runtime>/C.lock" (flock) and listens on the UNIX
// socket "<runtime>/C.sock"; <runtime> is the user's private runtime folder. FindWindowA in
// another process connects to that socket and gets a remote handle; ShowWindow and the
// foreground and focus calls on it send one request byte, which the owner answers after it has
// checked that the peer runs as the same user. The owner serves requests while it takes messages.
//
// The lock is taken by the look itself: a FindWindowA that finds no game takes the class's lock
// for this process (the game looks right before it makes its window), and one that finds the
// lock taken but no socket yet waits for that game's window instead of starting a second game.
// So of two games started at the same moment exactly one runs.
#include "platform/win32/src/internal.h"
#include "platform/win32/testing.h"

#include <cerrno>
#include <fcntl.h>
#include <map>
#include <poll.h>
#include <sys/file.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <unistd.h>

namespace zn::win32 {
namespace {

constexpr char kRaise = 'R';
constexpr char kAnswer = 'K';

struct Owned {
    HWND hwnd;
    std::string className;
    int lockFd;
    int listenFd;
    std::string socketPath;
};
std::vector<Owned> g_owned;
// Locks taken by a FindWindowA that found no game, kept for this process's window of the class.
std::map<std::string, int> g_reserved;  // lock path -> lock
// How long a start waits for the window of a game that holds the lock but shows none yet.
constexpr int kWaitForStartingGameMs = 15000;
std::map<uintptr_t, std::string> g_remote;  // remote handle -> socket path
std::map<uintptr_t, bool> g_remoteSlow;  // it let a request go unanswered once
uintptr_t g_nextRemote = 0x7F000000;
int g_served = 0;

// A class name as a safe file name part.
std::string SafeName(const std::string& className)
{
    std::string out;
    for (char c : className) {
        bool ok = (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') ||
                  c == '_' || c == '-';
        out.push_back(ok ? c : '_');
        if (out.size() >= 40) break;
    }
    return out;
}

bool SocketAddress(const std::string& path, sockaddr_un* addr)
{
    if (path.size() >= sizeof(addr->sun_path)) return false;
    memset(addr, 0, sizeof *addr);
    addr->sun_family = AF_UNIX;
    memcpy(addr->sun_path, path.c_str(), path.size());
    return true;
}

bool PathsFor(const std::string& className, std::string* lock, std::string* sock)
{
    std::string folder = RuntimeFolder();
    if (folder.empty()) return false;
    std::string base = folder + "/qrn-window-" + SafeName(className);
    *lock = base + ".lock";
    *sock = base + ".sock";
    return true;
}

// The class's lock file, opened and locked; -1 when another process holds it (or it cannot be
// opened).
int TakeLock(const std::string& lockPath)
{
    const int fd = open(lockPath.c_str(), O_RDWR | O_CREAT | O_CLOEXEC | O_NOFOLLOW, 0600);
    if (fd < 0) return -1;
    if (flock(fd, LOCK_EX | LOCK_NB) != 0) {
        close(fd);
        return -1;
    }
    return fd;
}

bool PeerIsUs(int fd)
{
    ucred cred{};
    socklen_t len = sizeof cred;
    return getsockopt(fd, SOL_SOCKET, SO_PEERCRED, &cred, &len) == 0 && cred.uid == getuid();
}

void Serve(Owned& owned)
{
    for (;;) {
        int fd = accept4(owned.listenFd, nullptr, nullptr, SOCK_CLOEXEC);
        if (fd < 0) return;
        pollfd p{fd, POLLIN, 0};
        char request = 0;
        if (PeerIsUs(fd) && poll(&p, 1, 200) == 1 && read(fd, &request, 1) == 1 &&
            request == kRaise) {
            ++g_served;
            RaiseWindow(owned.hwnd);
            // The asker may be gone already: no SIGPIPE for that.
            ssize_t ignored = send(fd, &kAnswer, 1, MSG_NOSIGNAL);
            (void)ignored;
        }
        close(fd);
    }
}

}  // namespace

void OnClassWindowCreated(HWND hwnd, const std::string& className)
{
    for (const auto& o : g_owned)
        if (o.className == SafeName(className))
            return;  // this process already answers for the class
    std::string lockPath, sockPath;
    if (!PathsFor(className, &lockPath, &sockPath)) return;
    int lockFd = -1;
    if (auto reserved = g_reserved.find(lockPath); reserved != g_reserved.end()) {
        lockFd = reserved->second;
        g_reserved.erase(reserved);
    } else {
        lockFd = TakeLock(lockPath);
        if (lockFd < 0) return;  // another process of this user owns the class
    }
    sockaddr_un addr;
    int fd = socket(AF_UNIX, SOCK_STREAM | SOCK_NONBLOCK | SOCK_CLOEXEC, 0);
    if (fd < 0 || !SocketAddress(sockPath, &addr)) {
        if (fd >= 0) close(fd);
        close(lockFd);
        return;
    }
    unlink(sockPath.c_str());  // a stale socket of a game that died; the lock says it is ours now
    if (bind(fd, (sockaddr*)&addr, sizeof addr) != 0 || listen(fd, 4) != 0) {
        close(fd);
        close(lockFd);
        return;
    }
    g_owned.push_back({hwnd, SafeName(className), lockFd, fd, sockPath});
}

void OnClassWindowDestroyed(HWND hwnd)
{
    for (auto it = g_owned.begin(); it != g_owned.end(); ++it) {
        if (it->hwnd != hwnd) continue;
        close(it->listenFd);
        unlink(it->socketPath.c_str());
        close(it->lockFd);  // releases the lock
        g_owned.erase(it);
        return;
    }
}

void PollSingleInstance()
{
    for (size_t i = 0; i < g_owned.size(); ++i) Serve(g_owned[i]);
}

bool IsRemoteWindow(HWND hwnd) { return g_remote.count(reinterpret_cast<uintptr_t>(hwnd)) != 0; }

namespace {

bool SocketIsLive(const sockaddr_un& addr)
{
    int fd = socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
    if (fd < 0) return false;
    const bool live = connect(fd, (const sockaddr*)&addr, sizeof addr) == 0 && PeerIsUs(fd);
    close(fd);  // the owner sees an empty request and drops it
    return live;
}

}  // namespace

HWND FindRemoteWindow(const std::string& className)
{
    std::string lockPath, sockPath;
    if (!PathsFor(className, &lockPath, &sockPath)) return nullptr;
    sockaddr_un addr;
    if (!SocketAddress(sockPath, &addr)) return nullptr;
    const std::string name = SafeName(className);
    for (int waited = 0;; waited += 10) {
        if (SocketIsLive(addr)) break;
        // This process holds the lock already: its own window is still to come.
        if (g_reserved.count(lockPath)) return nullptr;
        for (const auto& o : g_owned)
            if (o.className == name) return nullptr;
        const int lockFd = TakeLock(lockPath);
        if (lockFd >= 0) {
            g_reserved[lockPath] = lockFd;
            return nullptr;
        }
        // Another game holds the lock and is still starting. One that never shows its window
        // still counts as running: two games must not share the user's files.
        if (waited >= kWaitForStartingGameMs) break;
        usleep(10000);
    }
    for (auto& [h, path] : g_remote)
        if (path == sockPath) return reinterpret_cast<HWND>(h);
    g_nextRemote += 0x10;
    g_remote[g_nextRemote] = sockPath;
    return reinterpret_cast<HWND>(g_nextRemote);
}

bool AskRemoteToRaise(HWND hwnd)
{
    auto it = g_remote.find(reinterpret_cast<uintptr_t>(hwnd));
    if (it == g_remote.end()) return false;
    sockaddr_un addr;
    if (!SocketAddress(it->second, &addr)) return false;
    int fd = socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
    if (fd < 0) return false;
    bool ok = false;
    if (connect(fd, (sockaddr*)&addr, sizeof addr) == 0 && PeerIsUs(fd) &&
        send(fd, &kRaise, 1, MSG_NOSIGNAL) == 1) {
        // The running game answers once it next takes its messages. A game busy loading may not
        // for a while: after one request it left unanswered, the rest are sent without waiting.
        bool& slow = g_remoteSlow[it->first];
        pollfd p{fd, POLLIN, 0};
        char answer = 0;
        ok = poll(&p, 1, slow ? 0 : 2000) == 1 && read(fd, &answer, 1) == 1 && answer == kAnswer;
        if (!ok) slow = true;
        ok = true;  // the request was delivered; the game serves it when it can
    }
    close(fd);
    return ok;
}

int RaiseRequestsServed() { return g_served; }

}  // namespace zn::win32
