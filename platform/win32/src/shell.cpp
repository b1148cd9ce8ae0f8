// Program launches: the shell's ".url" opening and CreateProcessW, both without a shell.
//
// The game opens "play.url" and starts "fscommand\hoplet.exe" from its folder at exit. Both come
// from whatever folder the game was started in, so neither is trusted: a ".url" file only ever
// yields an http or https address handed to xdg-open as one argument, and a program is started
// only when it and its folder belong to this user (or root) and nobody else may write them.
#include "platform/win32/paths.h"
#include "platform/win32/src/internal.h"
#include "platform/win32/testing.h"

#include <cerrno>
#include <chrono>
#include <csignal>
#include <cstdio>
#include <sstream>
#include <mutex>
#include <spawn.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <thread>
#include <unistd.h>

// Starts programs as child processes and follows how they end. ShellExecuteW and CreateProcessW
// each check their file and then go through Spawn, which calls the installed hook or posix_spawn.
// A child started for a shortcut is collected by a detached thread, while CreateProcessW wraps the
// pid in a ProcessObject, whose handles serve waiting and GetExitCodeProcess. Spawn's result ties
// this together: a positive pid is a real child, 0 a launch taken by the hook, and -1 a failure.
extern char** environ;

namespace zn::win32 {
namespace {

std::mutex g_hookMutex;
// While set, it receives each launch that reaches Spawn, in place of posix_spawn.
SpawnHook g_hook;

// Follows one child. waitpid delivers an exit status once, so Poll stores it under m_mutex and
// later calls answer from the stored value. A pid of 0, from a hooked launch, starts out as exited
// with code 0; given to waitpid, it would mean any child of the process group.
class ProcessObject : public KernelObject {
public:
    explicit ProcessObject(pid_t pid) : m_pid(pid), m_exited(pid <= 0) {}
    // The child is checked before the deadline, so a wait of 0 ms still notices one that has
    // already ended.
    DWORD Wait(DWORD milliseconds) override
    {
        auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(milliseconds);
        for (;;) {
            // Blocks in waitpid only for INFINITE. If a signal interrupts that, Poll returns false
            // and the loop tries again.
            if (Poll(milliseconds == INFINITE)) return WAIT_OBJECT_0;
            if (milliseconds != INFINITE && std::chrono::steady_clock::now() >= deadline)
                return WAIT_TIMEOUT;
            std::this_thread::sleep_for(std::chrono::milliseconds(2));
        }
    }
    // STILL_ACTIVE is 259 and the stored codes end at 255, so a finished child cannot look like a
    // running one.
    DWORD ExitCode() { return Poll(false) ? m_code : (DWORD)STILL_ACTIVE; }

private:
    bool Poll(bool block)
    {
        std::lock_guard lock(m_mutex);
        if (m_exited) return true;
        int status = 0;
        pid_t r = waitpid(m_pid, &status, block ? 0 : WNOHANG);
        if (r == m_pid) {
            m_exited = true;
            // A normal exit keeps its status, and death by a signal becomes 128 plus the signal
            // number: exit(3) gives 3, SIGKILL (9) gives 137.
            m_code =
                WIFEXITED(status) ? (DWORD)WEXITSTATUS(status) : (DWORD)(128 + WTERMSIG(status));
        } else if (r < 0 && errno != EINTR) {
            m_exited = true;  // not our child any more; nothing to wait for
        }
        return m_exited;
    }
    std::mutex m_mutex;
    pid_t m_pid;
    bool m_exited;
    // Stays 0 when waitpid fails for good, since there is no status to report then.
    DWORD m_code = 0;
};

// Line ends are stripped at the back only, which removes the '\r' that std::getline leaves from a
// CRLF file.
std::string Trim(std::string s)
{
    while (!s.empty() &&
           (s.back() == '\r' || s.back() == '\n' || s.back() == ' ' || s.back() == '\t'))
        s.pop_back();
    size_t i = 0;
    while (i < s.size() && (s[i] == ' ' || s[i] == '\t')) ++i;
    return s.substr(i);
}

bool StartsWithNoCase(const std::string& s, const char* prefix)
{
    size_t n = strlen(prefix);
    return s.size() >= n && _strnicmp(s.c_str(), prefix, n) == 0;
}

// http:// or https://, a host, and nothing but visible ASCII.
bool IsWebAddress(const std::string& url)
{
    size_t start;
    if (StartsWithNoCase(url, "http://"))
        start = 7;
    else if (StartsWithNoCase(url, "https://"))
        start = 8;
    else
        return false;
    if (url.size() <= start || url[start] == '/' || url.size() > 2048) return false;
    for (unsigned char c : url)
        if (c <= 0x20 || c >= 0x7F) return false;
    return true;
}

// The "URL=" line of an Internet shortcut, or "" when there is none.
std::string ShortcutAddress(const std::string& path)
{
    FILE* file = OpenPlainFile(path, "rb");
    if (!file) return {};
    // At most 65536 bytes are read, so an address further on is not found. The string is then cut
    // to the bytes that arrived.
    std::string text(65536, '\0');
    text.resize(std::fread(text.data(), 1, text.size(), file));
    std::fclose(file);
    std::istringstream in(text);
    std::string line;
    while (std::getline(in, line)) {
        line = Trim(line);
        // The first match wins, whatever section of the file it stands in.
        if (StartsWithNoCase(line, "URL=")) return Trim(line.substr(4));
    }
    return {};
}

// Mode 0755 passes, while 0775 fails because the group may write.
bool OwnedAndNotShared(const struct stat& st)
{
    return (st.st_uid == getuid() || st.st_uid == 0) && !(st.st_mode & (S_IWGRP | S_IWOTH));
}

// Splits a Windows command line into words: spaces separate, double quotes group.
std::vector<std::string> SplitCommandLine(const std::u16string& line)
{
    std::vector<std::string> words;
    std::u16string word;
    // A quote sets any, so an empty pair of quotes still yields a word: x "" "a b" gives x, an
    // empty word and a b. Backslashes are ordinary characters, and a quote left open runs to the
    // end of the line.
    bool quoted = false, any = false;
    for (char16_t c : line) {
        if (c == u'"') {
            quoted = !quoted;
            any = true;
        } else if ((c == u' ' || c == u'\t') && !quoted) {
            if (any || !word.empty()) words.push_back(Utf16ToUtf8(word));
            word.clear();
            any = false;
        } else {
            word.push_back(c);
        }
    }
    if (any || !word.empty()) words.push_back(Utf16ToUtf8(word));
    return words;
}

}  // namespace

void SetSpawnHook(SpawnHook hook)
{
    std::lock_guard lock(g_hookMutex);
    g_hook = std::move(hook);
}

// argv needs at least one entry, since the first names the program; searchPath decides whether
// PATH is searched for it.
int Spawn(const std::vector<std::string>& argv, const std::string& cwd, bool searchPath)
{
    {
        std::lock_guard lock(g_hookMutex);
        // The hook runs with g_hookMutex held, so it must not call Spawn or SetSpawnHook itself.
        if (g_hook) return g_hook(argv, cwd) ? 0 : -1;
    }
    std::vector<char*> args;
    // These pointers refer to the caller's strings, which outlive the spawn call.
    for (const auto& a : argv) args.push_back(const_cast<char*>(a.c_str()));
    args.push_back(nullptr);

    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    // Leaves the child standard input, output and error, but none of the game's other open
    // descriptors.
    posix_spawn_file_actions_addclosefrom_np(&actions, 3);
    // Changes the folder in the child alone; the game's own working folder stays as it is.
    if (!cwd.empty()) posix_spawn_file_actions_addchdir_np(&actions, cwd.c_str());
    posix_spawnattr_t attr;
    posix_spawnattr_init(&attr);
    // The child starts with default signal handling and nothing blocked, whatever SDL set here.
    sigset_t none, defaults;
    sigemptyset(&none);
    sigemptyset(&defaults);
    for (int s : {SIGINT, SIGTERM, SIGPIPE, SIGCHLD, SIGHUP}) sigaddset(&defaults, s);
    posix_spawnattr_setsigmask(&attr, &none);
    posix_spawnattr_setsigdefault(&attr, &defaults);
    // Without these flags the mask and the default set above would be ignored.
    posix_spawnattr_setflags(&attr, POSIX_SPAWN_SETSIGMASK | POSIX_SPAWN_SETSIGDEF);
    pid_t pid = -1;
    int rc = searchPath ? posix_spawnp(&pid, args[0], &actions, &attr, args.data(), environ)
                        : posix_spawn(&pid, args[0], &actions, &attr, args.data(), environ);
    posix_spawnattr_destroy(&attr);
    posix_spawn_file_actions_destroy(&actions);
    // posix_spawn returns its error code instead of setting errno, so it is copied there for the
    // caller.
    if (rc != 0) {
        errno = rc;
        return -1;
    }
    return pid;
}

}  // namespace zn::win32

using namespace zn::win32;

// Arguments, folder and show mode are ignored, and a null operation means "open". As on Windows, a
// result above 32 means success, here 42.
HINSTANCE ShellExecuteW(HWND, LPCWSTR operation, LPCWSTR file, LPCWSTR, LPCWSTR, INT)
{
    auto result = [](intptr_t code) { return reinterpret_cast<HINSTANCE>(code); };
    if (operation && _wcsicmp(operation, u"open") != 0) {
        OutputDebugStringA("ShellExecuteW: only \"open\" is offered\n");
        return result(SE_ERR_NOASSOC);
    }
    std::u16string name = file ? file : u"";
    // The length test must come first: with fewer than four characters the subtraction would wrap
    // around.
    if (name.size() < 4 || _wcsicmp(name.c_str() + name.size() - 4, u".url") != 0) {
        OutputDebugStringA("ShellExecuteW: refused, not an Internet shortcut\n");
        return result(SE_ERR_NOASSOC);
    }
    std::string path = ResolvePath(name.c_str());
    struct stat st;
    // Requiring a regular file turns away a folder or a named pipe, whose opening could block.
    if (stat(path.c_str(), &st) != 0 || !S_ISREG(st.st_mode)) return result(SE_ERR_FNF);
    std::string url = ShortcutAddress(path);
    // An accepted address begins with its scheme, so xdg-open cannot take it for an option.
    if (!IsWebAddress(url)) {
        OutputDebugStringA("ShellExecuteW: refused, the shortcut holds no http or https address\n");
        return result(SE_ERR_ACCESSDENIED);
    }
    int pid = Spawn({"xdg-open", url}, "", true);
    if (pid < 0) return result(SE_ERR_NOASSOC);
    // A hooked launch returns 0 and leaves no child to collect.
    if (pid > 0)
        std::thread([pid] { waitpid(pid, nullptr, 0); }).detach();  // no zombie left behind
    return result(42);
}

BOOL CreateProcessW(LPCWSTR applicationName, LPWSTR commandLine, LPSECURITY_ATTRIBUTES,
                    LPSECURITY_ATTRIBUTES, BOOL, DWORD, LPVOID, LPCWSTR currentDirectory,
                    LPSTARTUPINFOW, LPPROCESS_INFORMATION info)
{
    // No search of PATH and no program picked out of a command line: the caller names the file.
    if (!applicationName || !*applicationName) {
        SetLastError(ERROR_INVALID_PARAMETER);
        return FALSE;
    }
    std::string program = ResolvePath(applicationName);
    struct stat st;
    // lstat does not follow a symbolic link, so a link fails the regular-file test below even if
    // its target would pass.
    if (lstat(program.c_str(), &st) != 0) {
        SetLastError(ERROR_FILE_NOT_FOUND);
        return FALSE;
    }
    size_t slash = program.find_last_of('/');
    // For a program directly under the root the slash is at index 0, and the plain cut would give
    // an empty folder name.
    std::string folder = slash == 0 ? "/" : program.substr(0, slash);
    struct stat folderStat;
    // The folder matters as much as the file, since whoever may write to it could replace the
    // program.
    if (!S_ISREG(st.st_mode) || !(st.st_mode & S_IXUSR) || !OwnedAndNotShared(st) ||
        stat(folder.c_str(), &folderStat) != 0 || !OwnedAndNotShared(folderStat)) {
        OutputDebugStringA("CreateProcessW: refused, not an executable file of this user's own\n");
        SetLastError(ERROR_ACCESS_DENIED);
        return FALSE;
    }
    std::string cwd;
    if (currentDirectory && *currentDirectory) {
        cwd = ResolvePath(currentDirectory);
        struct stat cwdStat;
        if (stat(cwd.c_str(), &cwdStat) != 0 || !S_ISDIR(cwdStat.st_mode)) {
            SetLastError(ERROR_PATH_NOT_FOUND);
            return FALSE;
        }
    }
    std::vector<std::string> argv;
    if (commandLine) argv = SplitCommandLine(commandLine);
    // The first word of the command line gives way to the resolved path, so it cannot select
    // another program: with "hoplet.exe -x" only -x is kept from the line.
    if (argv.empty())
        argv.push_back(program);
    else
        argv[0] = program;
    int pid = Spawn(argv, cwd, false);
    if (pid < 0) {
        SetLastError(ERROR_ACCESS_DENIED);
        return FALSE;
    }
    auto process = std::make_shared<ProcessObject>(pid);
    if (info) {
        // Both handles share one object, so waiting on the thread handle waits for the process as
        // well.
        info->hProcess = AddHandle(process);
        info->hThread = AddHandle(process);
        info->dwProcessId = (DWORD)pid;
        info->dwThreadId = (DWORD)pid;
    }
    return TRUE;
}

// Succeeds for a child that is still running too, with STILL_ACTIVE as the code.
BOOL GetExitCodeProcess(HANDLE process, LPDWORD exitCode)
{
    auto object = FindHandleOf<ProcessObject>(process);
    if (!object || !exitCode) {
        SetLastError(ERROR_INVALID_HANDLE);
        return FALSE;
    }
    *exitCode = object->ExitCode();
    return TRUE;
}
