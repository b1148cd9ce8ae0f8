/*
 * Covers what the program does at its two ends: the launches on exit, and the creation of
 * settings, device and physics at the start. The exit test catches launches with a spawn hook, so
 * no program runs. The start test writes a settings file, opens the main window and only then
 * calls CreateAll. Both work through process-wide globals, so each sets the folder it needs first.
 */
#include "app/subsystems.h"

#include "app/main_window.h"

#include "game/presentation/direct3d.h"
#include "game/state/game_state.h"
#include "game/world/physics_world.h"
#include "platform/win32/testing.h"
#include "tests/support/test_support.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <string>
#include <vector>

TEST(ExitLaunches, OpenPlayUrlThenStartTheLauncherInItsFolderOncePerProcess)
{
    zn::test::TempDir game;
    game.Write("play.url", "[InternetShortcut]\r\nURL=https://example.org/play\r\n");
    // A stub with execute permission stands in for the launcher.
    const auto launcher = game.Write("fscommand/hoplet.exe", "#!/bin/sh\n");
    std::filesystem::permissions(launcher, std::filesystem::perms::owner_all);
    const std::string folder = game.path().string();
    g_GameFolder = std::u16string(folder.begin(), folder.end());

    std::vector<std::vector<std::string>> launched;
    std::vector<std::string> folders;
    zn::win32::SetSpawnHook([&](const std::vector<std::string>& argv, const std::string& cwd) {
        launched.push_back(argv);
        folders.push_back(cwd);
        return true;
    });
    RunExitLaunches();
    // The second call must add nothing, so two launches remain in all: the address and the
    // launcher.
    RunExitLaunches();
    zn::win32::SetSpawnHook({});

    ASSERT_EQ(launched.size(), 2u);
    EXPECT_EQ(launched[0], (std::vector<std::string>{"xdg-open", "https://example.org/play"}));
    ASSERT_FALSE(launched[1].empty());
    EXPECT_EQ(std::filesystem::path(launched[1][0]).filename(), "hoplet.exe");
    // Resolves symbolic links on both sides, in case the temporary folder is reached through one.
    EXPECT_EQ(std::filesystem::canonical(folders[1]),
              std::filesystem::canonical(game / "fscommand"));
}

TEST(CreateAll, AStoredModeOutsideTheListCountsAsNotChosen)
{
    // A valid mode satisfies 0 <= mode < count, so 10 of 10 is one past the end, and an empty list
    // has no valid mode.
    const std::pair<int, int> cases[] = {{-1, 10}, {10, 10}, {-5, 10}, {0, 0}};
    for (const auto& [mode, count] : cases) EXPECT_EQ(ValidVideoMode(mode, count), -1) << mode;
    EXPECT_EQ(ValidVideoMode(0, 1), 0);
    EXPECT_EQ(ValidVideoMode(9, 10), 9);

    zn::test::TempDir user;
    const std::string folder = user.path().string();
    g_UserFolder = std::u16string(folder.begin(), folder.end());
    user.Write("qrnsettings.xml", "<Settings Fullscreen=\"0\" flags=\"246\" videoMode=\"149\" />");
    // The window claims the game's single-instance lock: in a runtime folder of its own, so a
    // game or another test running meanwhile is not taken for this one or the other way round.
    std::filesystem::create_directory(user / "run");
    std::filesystem::permissions(user / "run", std::filesystem::perms::owner_all);
    setenv("XDG_RUNTIME_DIR", (user / "run").c_str(), 1);
    RegisterMainWindowClass(nullptr);
    ASSERT_TRUE(CreateMainWindow(nullptr, SW_SHOWNORMAL));
    HWND window = g_Hwnd;
    ASSERT_EQ(CreateAll(), S_OK);
    ASSERT_NE(g_pDirect3D, nullptr);
    ASSERT_NE(g_pDirect3D->GetDevice(), nullptr);
    ASSERT_LT(149, CDirect3D::kMaxModes);
    // Mode 149 counts as not chosen only when the list is that short; on a longer one it is valid
    // and this check doesn't apply.
    if (g_pDirect3D->GetModeCount() <= 149) {
        EXPECT_EQ(g_VideoMode, g_pDirect3D->FindMode(1024, 768, 32));
    }
    // The file's 246 is 0xF6: bit 1 goes off and bit 0 comes on.
    EXPECT_EQ(g_GameFlags, 0xF5u);  // read from the file: a window
    g_pDirect3D->Release();
    delete g_pDirect3D;
    g_pDirect3D = nullptr;
    ReleasePhysics();
    DestroyWindow(window);
    g_Hwnd = nullptr;
    MSG msg;
    // Drains what the window left in the queue, a quit message included, so that no later test
    // receives it.
    while (PeekMessageA(&msg, nullptr, 0, 0, PM_REMOVE)) {}
}
