#include "platform/win32/testing.h"
#include "platform/win32/windows.h"
#include "tests/support/test_support.h"

#include <gtest/gtest.h>

#include <cstdlib>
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
