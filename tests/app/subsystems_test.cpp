#include "app/subsystems.h"

#include "game/world/game_state.h"
#include "platform/win32/testing.h"
#include "tests/support/test_support.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

TEST(ExitLaunches, OpenPlayUrlThenStartTheLauncherInItsFolderOncePerProcess)
{
    zn::test::TempDir game;
    game.Write("play.url", "[InternetShortcut]\r\nURL=https://example.org/play\r\n");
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
    RunExitLaunches();
    zn::win32::SetSpawnHook({});

    ASSERT_EQ(launched.size(), 2u);
    EXPECT_EQ(launched[0], (std::vector<std::string>{"xdg-open", "https://example.org/play"}));
    ASSERT_FALSE(launched[1].empty());
    EXPECT_EQ(std::filesystem::path(launched[1][0]).filename(), "hoplet.exe");
    EXPECT_EQ(std::filesystem::canonical(folders[1]), std::filesystem::canonical(game / "fscommand"));
}
