#include "platform/win32/testing.h"
#include "platform/win32/windows.h"
#include "tests/support/test_support.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>
#include <filesystem>
#include <spawn.h>
#include <sys/wait.h>

extern char** environ;

namespace {

LRESULT CALLBACK Proc(HWND hwnd, UINT message, WPARAM wParam, LPARAM lParam)
{
    return DefWindowProcA(hwnd, message, wParam, lParam);
}

// Run by the test below in a second process, as a second start of the game would be.
TEST(SingleInstance, SecondProcessRole)
{
    if (!getenv("ZN_WIN32_SECOND_INSTANCE"))
        GTEST_SKIP()
            << "only run as the second process of SingleInstance.SecondStartRaisesTheFirst";
    HWND running = FindWindowA("QRNTest", nullptr);
    ASSERT_NE(running, nullptr);
    EXPECT_TRUE(ShowWindow(running, SW_SHOWMAXIMIZED));
    EXPECT_TRUE(SetForegroundWindow(running));
    SetActiveWindow(running);
    SetFocus(running);
}

// Run twice at once by the test below, as two starts of the game at the same moment: look for a
// running game, raise it and end (exit 10), or else load for a while, make the window and serve
// requests (exit 20 plus the requests served).
TEST(SingleInstance, SimultaneousStartRole)
{
    const char* startAt = getenv("ZN_WIN32_SIMULTANEOUS_START");
    if (!startAt) GTEST_SKIP() << "only run by SingleInstance.OfTwoSimultaneousStartsOneRuns";
    const long long start = std::atoll(startAt);
    while (std::chrono::duration_cast<std::chrono::milliseconds>(
               std::chrono::system_clock::now().time_since_epoch())
               .count() < start) {}
    HWND running = FindWindowA("QRNRace", nullptr);
    if (running) {
        ShowWindow(running, SW_SHOWMAXIMIZED);
        std::_Exit(10);
    }
    Sleep(300);  // the game reads its files before it makes the window
    WNDCLASSEXA wc{};
    wc.cbSize = sizeof wc;
    wc.lpfnWndProc = Proc;
    wc.lpszClassName = "QRNRace";
    RegisterClassExA(&wc);
    HWND hwnd = CreateWindowExA(0, "QRNRace", "Game", WS_OVERLAPPEDWINDOW, 0, 0, 200, 100, nullptr,
                                nullptr, nullptr, nullptr);
    const int before = zn::win32::RaiseRequestsServed();
    for (int i = 0; i < 300 && zn::win32::RaiseRequestsServed() == before; ++i) {
        MSG msg;
        while (PeekMessageA(&msg, nullptr, 0, 0, PM_REMOVE)) DispatchMessageA(&msg);
        Sleep(10);
    }
    const int served = zn::win32::RaiseRequestsServed() - before;
    DestroyWindow(hwnd);
    std::_Exit(20 + std::min(served, 9));
}

// The lock was once taken only when the window was made, after the look for a running game: two
// games started together both found none and both ran.
TEST(SingleInstance, OfTwoSimultaneousStartsOneRuns)
{
    zn::test::TempDir runtime;
    std::filesystem::permissions(runtime.path(), std::filesystem::perms::owner_all);
    const std::string start =
        std::to_string(std::chrono::duration_cast<std::chrono::milliseconds>(
                           std::chrono::system_clock::now().time_since_epoch())
                           .count() +
                       300);
    std::vector<std::string> env = {"XDG_RUNTIME_DIR=" + runtime.path().string(),
                                    "ZN_WIN32_SIMULTANEOUS_START=" + start};
    for (char** e = environ; *e; ++e) {
        if (std::strncmp(*e, "XDG_RUNTIME_DIR=", 16) != 0) env.emplace_back(*e);
    }
    std::vector<char*> envp;
    for (auto& e : env) envp.push_back(e.data());
    envp.push_back(nullptr);
    std::string self = std::filesystem::read_symlink("/proc/self/exe").string();
    std::string filter = "--gtest_filter=SingleInstance.SimultaneousStartRole";
    char* argv[] = {self.data(), filter.data(), nullptr};
    pid_t children[2] = {-1, -1};
    for (pid_t& child : children)
        ASSERT_EQ(posix_spawn(&child, self.c_str(), nullptr, nullptr, argv, envp.data()), 0);
    std::vector<int> codes;
    for (pid_t child : children) {
        int status = 0;
        waitpid(child, &status, 0);
        ASSERT_TRUE(WIFEXITED(status));
        codes.push_back(WEXITSTATUS(status));
    }
    std::sort(codes.begin(), codes.end());
    // One raised the other and ended; the other ran and served that request.
    EXPECT_EQ(codes, (std::vector<int>{10, 21}));
}

TEST(SingleInstance, SecondStartRaisesTheFirst)
{
    zn::test::TempDir runtime;
    std::filesystem::permissions(runtime.path(), std::filesystem::perms::owner_all);
    const char* old = getenv("XDG_RUNTIME_DIR");
    std::string saved = old ? old : "";
    setenv("XDG_RUNTIME_DIR", runtime.path().c_str(), 1);

    WNDCLASSEXA wc{};
    wc.cbSize = sizeof wc;
    wc.lpfnWndProc = Proc;
    wc.lpszClassName = "QRNTest";
    RegisterClassExA(&wc);
    EXPECT_EQ(FindWindowA("QRNTest", nullptr), nullptr);  // nothing runs yet
    HWND hwnd = CreateWindowExA(0, "QRNTest", "Game", WS_OVERLAPPEDWINDOW, 0, 0, 200, 100, nullptr,
                                nullptr, nullptr, nullptr);
    ASSERT_NE(hwnd, nullptr);
    ShowWindow(hwnd, SW_SHOWNORMAL);
    EXPECT_EQ(FindWindowA("QRNTest", nullptr), hwnd);  // this process's own window comes first

    setenv("ZN_WIN32_SECOND_INSTANCE", "1", 1);
    std::string self = std::filesystem::read_symlink("/proc/self/exe").string();
    std::string filter = "--gtest_filter=SingleInstance.SecondProcessRole";
    char* argv[] = {self.data(), filter.data(), nullptr};
    pid_t child = -1;
    ASSERT_EQ(posix_spawn(&child, self.c_str(), nullptr, nullptr, argv, environ), 0);
    unsetenv("ZN_WIN32_SECOND_INSTANCE");

    int before = zn::win32::RaiseRequestsServed();
    int status = 0;
    // The running game answers while it takes its messages.
    for (int i = 0; i < 2000 && waitpid(child, &status, WNOHANG) == 0; ++i) {
        MSG msg;
        while (PeekMessageA(&msg, nullptr, 0, 0, PM_REMOVE)) DispatchMessageA(&msg);
        Sleep(5);
    }
    ASSERT_TRUE(WIFEXITED(status));
    EXPECT_EQ(WEXITSTATUS(status), 0);
    EXPECT_EQ(zn::win32::RaiseRequestsServed() - before, 4);

    DestroyWindow(hwnd);
    EXPECT_EQ(FindWindowA("QRNTest", nullptr), nullptr);  // gone with its window
    EXPECT_FALSE(std::filesystem::exists(runtime.path() / "qrn-window-QRNTest.sock"));
    if (old)
        setenv("XDG_RUNTIME_DIR", saved.c_str(), 1);
    else
        unsetenv("XDG_RUNTIME_DIR");
}

}  // namespace
