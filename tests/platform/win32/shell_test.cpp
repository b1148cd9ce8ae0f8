/*
 * Checks opening internet shortcuts, starting programs, threads with their handles, and the clock.
 * Files are made in a temporary folder, and SpawnRecorder stands in for the real start of a
 * program where only the arguments matter. One test leaves the recorder out and runs a real
 * script, to see its folder and exit code. The clock test replaces the time source for one block
 * and then returns to real time.
 */
#include "platform/win32/testing.h"
#include "platform/win32/windows.h"
#include "tests/support/test_support.h"

#include <gtest/gtest.h>

#include <filesystem>

namespace {

namespace fs = std::filesystem;
using zn::test::TempDir;

// Widens byte by byte without decoding UTF-8, so a path with an accented letter would come out
// wrong.
std::u16string W(const fs::path& p)
{
    std::string s = p.string();
    return std::u16string(s.begin(), s.end());  // test paths are ASCII
}

// While it lives, program starts are noted here and reported as successful without running
// anything. The hook keeps a pointer to this object, so the object must stay in place until its
// destructor removes the hook.
struct SpawnRecorder {
    SpawnRecorder()
    {
        zn::win32::SetSpawnHook(
            [this](const std::vector<std::string>& argv, const std::string& cwd) {
                calls.push_back(argv);
                folders.push_back(cwd);
                return true;
            });
    }
    ~SpawnRecorder() { zn::win32::SetSpawnHook(nullptr); }
    std::vector<std::vector<std::string>> calls;
    std::vector<std::string> folders;
};

TEST(ShellExecute, OpensOnlyWebAddressesOfInternetShortcuts)
{
    TempDir dir;
    struct Case {
        const char* file;
        const char* content;  // null: the file does not exist
        const char16_t* verb;
        intptr_t result;
        const char* opened;  // the one argument given to xdg-open
    };
    // 42 is the success result; the error codes are small numbers. Within a .url file, another
    // scheme, a space, a control character, a missing host or no URL at all is denied. Another
    // extension or a verb other than open gives SE_ERR_NOASSOC, even when the content is a web
    // address. Scheme and extension match in either case, and the address is passed on unchanged.
    const Case cases[] = {
        {"play.url", "[InternetShortcut]\r\nURL=https://example.org/play?x=1\r\n", nullptr, 42,
         "https://example.org/play?x=1"},
        {"Upper.URL", "URL=HTTP://example.org\n", u"open", 42, "HTTP://example.org"},
        {"local.url", "URL=file:///etc/passwd\n", nullptr, SE_ERR_ACCESSDENIED, nullptr},
        {"script.url", "URL=javascript:alert(1)\n", nullptr, SE_ERR_ACCESSDENIED, nullptr},
        {"spaced.url", "URL=http://example.org/a b\n", nullptr, SE_ERR_ACCESSDENIED, nullptr},
        {"control.url", "URL=http://example.org/\x1b[0m\n", nullptr, SE_ERR_ACCESSDENIED, nullptr},
        {"option.url", "URL=--help\n", nullptr, SE_ERR_ACCESSDENIED, nullptr},
        {"nohost.url", "URL=https:///path\n", nullptr, SE_ERR_ACCESSDENIED, nullptr},
        {"empty.url", "[InternetShortcut]\n", nullptr, SE_ERR_ACCESSDENIED, nullptr},
        {"game.exe", "MZ", nullptr, SE_ERR_NOASSOC, nullptr},
        {"notes.txt", "URL=https://example.org\n", nullptr, SE_ERR_NOASSOC, nullptr},
        {"print.url", "URL=https://example.org\n", u"print", SE_ERR_NOASSOC, nullptr},
        {"missing.url", nullptr, nullptr, SE_ERR_FNF, nullptr},
    };
    for (const Case& c : cases) {
        // A new recorder for each case, so the count below covers this case alone.
        SpawnRecorder spawned;
        if (c.content) dir.Write(c.file, c.content);
        std::u16string path = W(dir / c.file);
        HINSTANCE r = ShellExecuteW(nullptr, c.verb, path.c_str(), nullptr, nullptr, SW_SHOWNORMAL);
        EXPECT_EQ(reinterpret_cast<intptr_t>(r), c.result) << c.file;
        if (c.opened) {
            ASSERT_EQ(spawned.calls.size(), 1u) << c.file;
            // The address is a single argument of its own, so no shell splits or expands it.
            EXPECT_EQ(spawned.calls[0], (std::vector<std::string>{"xdg-open", c.opened})) << c.file;
        } else {
            EXPECT_TRUE(spawned.calls.empty()) << c.file;
        }
    }
}

TEST(CreateProcess, StartsAnExecutableInItsWorkingFolder)
{
    TempDir dir;
    fs::path folder = dir / "fscommand";
    // A real script, run without a recorder: it writes its working folder to a relative path, so
    // where.txt also lands in that folder.
    fs::path program = dir.Write("fscommand/hoplet.exe", "#!/bin/sh\npwd > where.txt\nexit 5\n");
    // Sets the modes outright, so the result does not depend on the umask. The group may read and
    // run but not write.
    fs::permissions(folder, fs::perms::owner_all | fs::perms::group_read | fs::perms::group_exec);
    fs::permissions(program, fs::perms::owner_all | fs::perms::group_read | fs::perms::group_exec);
    std::u16string app = W(program);
    // Upper case, backslashes and a trailing separator, as a Windows program would pass it; it has
    // to be matched to the folder fscommand on disk.
    std::u16string cwd = W(dir.path()) + u"\\FSCOMMAND\\";
    STARTUPINFOW si{};
    si.cb = sizeof si;
    PROCESS_INFORMATION pi{};
    ASSERT_TRUE(CreateProcessW(app.c_str(), nullptr, nullptr, nullptr, FALSE, 0, nullptr,
                               cwd.c_str(), &si, &pi));
    // The limit of 10 seconds turns a stuck child into a failure instead of a hang.
    ASSERT_EQ(WaitForSingleObject(pi.hProcess, 10000), (DWORD)WAIT_OBJECT_0);
    DWORD code = 0;
    EXPECT_TRUE(GetExitCodeProcess(pi.hProcess, &code));
    EXPECT_EQ(code, 5u);
    EXPECT_TRUE(CloseHandle(pi.hProcess));
    EXPECT_TRUE(CloseHandle(pi.hThread));
    EXPECT_EQ(zn::test::ReadFile(folder / "where.txt"), fs::canonical(folder).string() + "\n");
}

TEST(CreateProcess, RefusesWhatIsNotASafeExecutable)
{
    TempDir dir;
    fs::path shared = dir.Write("a/shared.exe", "#!/bin/sh\n");
    fs::path plain = dir.Write("b/plain.exe", "#!/bin/sh\n");
    fs::path ok = dir.Write("c/ok.exe", "#!/bin/sh\n");
    // The folders are closed to others, so a refusal below comes from the program file itself.
    for (const char* d : {"a", "b", "c"}) fs::permissions(dir / d, fs::perms::owner_all);
    fs::permissions(shared, fs::perms::owner_all | fs::perms::group_write);
    fs::permissions(plain, fs::perms::owner_read | fs::perms::owner_write);
    fs::permissions(ok, fs::perms::owner_all);
    // The link points to a program that is accepted under its own name further down, so being a
    // link is the only reason to refuse it.
    fs::create_symlink(ok, dir / "c/link.exe");
    struct Case {
        fs::path program;
        DWORD error;
    };
    const Case cases[] = {
        {shared, ERROR_ACCESS_DENIED},
        {plain, ERROR_ACCESS_DENIED},
        {dir / "c/link.exe", ERROR_ACCESS_DENIED},
        {dir / "c", ERROR_ACCESS_DENIED},
        {dir / "c/none.exe", ERROR_FILE_NOT_FOUND},
    };
    SpawnRecorder spawned;
    for (const Case& c : cases) {
        PROCESS_INFORMATION pi{};
        std::u16string app = W(c.program);
        EXPECT_FALSE(CreateProcessW(app.c_str(), nullptr, nullptr, nullptr, FALSE, 0, nullptr,
                                    nullptr, nullptr, &pi))
            << c.program;
        EXPECT_EQ(GetLastError(), c.error) << c.program;
    }
    EXPECT_FALSE(CreateProcessW(nullptr, nullptr, nullptr, nullptr, FALSE, 0, nullptr, nullptr,
                                nullptr, nullptr));
    // Proves that the refusals came before any attempt to start something.
    EXPECT_TRUE(spawned.calls.empty());
    // A command line gives the arguments; the program is always the one named.
    std::u16string app = W(ok);
    // Must be a writable buffer, as CreateProcessW takes a non-const command line. Its first word
    // is dropped in favour of the program's path, and the quotes keep "two words" together.
    std::u16string line = u"whatever \"two words\" 3";
    EXPECT_TRUE(CreateProcessW(app.c_str(), line.data(), nullptr, nullptr, FALSE, 0, nullptr,
                               nullptr, nullptr, nullptr));
    ASSERT_EQ(spawned.calls.size(), 1u);
    EXPECT_EQ(spawned.calls[0], (std::vector<std::string>{ok.string(), "two words", "3"}));
}

TEST(Threads, WaitExitCodeAndClose)
{
    // Static because a lambda with captures would not convert to the plain function pointer
    // CreateThread takes. It keeps its value between runs, hence the reset below.
    static std::atomic<bool> release{false};
    release = false;
    auto body = [](LPVOID param) -> DWORD {
        while (!release) std::this_thread::sleep_for(std::chrono::milliseconds(1));
        return *static_cast<DWORD*>(param);
    };
    DWORD value = 42, id = 0;
    HANDLE h = CreateThread(nullptr, 0, body, &value, 0, &id);
    ASSERT_NE(h, nullptr);
    EXPECT_NE(id, 0u);
    DWORD code = 0;
    EXPECT_TRUE(GetExitCodeThread(h, &code));
    EXPECT_EQ(code, (DWORD)STILL_ACTIVE);
    // The body cannot finish before release is set, so this wait has to time out.
    EXPECT_EQ(WaitForSingleObject(h, 10), (DWORD)WAIT_TIMEOUT);
    release = true;
    EXPECT_EQ(WaitForSingleObject(h, INFINITE), (DWORD)WAIT_OBJECT_0);
    EXPECT_TRUE(GetExitCodeThread(h, &code));
    EXPECT_EQ(code, 42u);
    EXPECT_TRUE(CloseHandle(h));
    // A closed handle is refused with an error result, both here and in the wait below.
    EXPECT_FALSE(CloseHandle(h));
    EXPECT_EQ(WaitForSingleObject(h, 0), (DWORD)WAIT_FAILED);

    volatile LONG counter = 0;
    // Increment and decrement return the new value, the two exchanges the old one: the counter
    // goes 0, 1, 0, 5, 9.
    EXPECT_EQ(InterlockedIncrement(&counter), 1);
    EXPECT_EQ(InterlockedDecrement(&counter), 0);
    EXPECT_EQ(InterlockedCompareExchange(&counter, 5, 0), 0);
    EXPECT_EQ(InterlockedExchange(&counter, 9), 5);
}

TEST(Clock, VirtualClockDrivesTimeAndSleep)
{
    {
        // Starts 16 ms before the 32-bit limit, so advancing by 0x20 passes it and leaves 0x10.
        zn::win32::VirtualClock clock(0xFFFFFFF0u);
        EXPECT_EQ(timeGetTime(), 0xFFFFFFF0u);
        clock.Advance(0x20);
        EXPECT_EQ(timeGetTime(), 0x10u);  // 32-bit milliseconds wrap
        DWORD before = timeGetTime();
        Sleep(500);  // returns at once and moves the clock
        EXPECT_EQ(timeGetTime() - before, 500u);
        EXPECT_EQ(GetTickCount(), timeGetTime());
        LARGE_INTEGER count, frequency;
        QueryPerformanceCounter(&count);
        QueryPerformanceFrequency(&frequency);
        // The performance counter does not wrap with the milliseconds: it still includes the full
        // 2^32 that timeGetTime has dropped.
        EXPECT_EQ((uint64_t)(count.QuadPart / (frequency.QuadPart / 1000)),
                  0x100000000ull + 0x10 + 500);
        clock.Set(17);
        EXPECT_EQ(timeGetTime(), 17u);
    }
    // The virtual clock ended with the block above, so this Sleep really waits.
    DWORD a = timeGetTime();
    Sleep(20);
    EXPECT_GE(timeGetTime() - a, 20u);  // the real clock again
}

}  // namespace
