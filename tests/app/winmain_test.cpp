/*
 * Runs the real WinMain with a quit already waiting in the queue and checks how little it does: it
 * returns the quit's code, launches nothing and writes no settings, yet has read the local score
 * table. The data, runtime and game folders all lie in one temporary folder.
 */
#include "app/winmain.h"

#include "platform/win32/testing.h"
#include "scores/score.h"
#include "scores/score_key.h"
#include "scores/score_table.h"
#include "tests/support/test_support.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <string>
#include <vector>

#include <unistd.h>

TEST(WinMain, AQuitDuringTheIntroEndsAtOnceWithoutShutdown)
{
    zn::test::TempDir dir;
    const auto launcher = dir.Write("game/fscommand/hoplet.exe", "#!/bin/sh\n");
    std::filesystem::permissions(launcher, std::filesystem::perms::owner_all);
    std::filesystem::create_directories(dir / "data");
    std::filesystem::create_directories(dir / "run");
    std::filesystem::permissions(dir / "run", std::filesystem::perms::owner_all);
    setenv("XDG_DATA_HOME", (dir / "data").c_str(), 1);
    setenv("XDG_RUNTIME_DIR", (dir / "run").c_str(), 1);
    // The local table left by an earlier run is read at start-up.
    std::filesystem::create_directories(dir / "data" / "Pelloravine3");
    {
        // The key is set before the table is saved.
        ScoreSetKey(ScoreGetConfiguredKey());
        CScoreTable earlier;
        earlier.Add(1234);
        earlier.SetValue("name", "Ann");
        ASSERT_EQ(earlier.Save((dir / "data" / "Pelloravine3" / "qrnscores.hst").c_str()), S_OK);
    }
    // The global table is still empty, so the one row found at the end must have been loaded by
    // WinMain.
    ASSERT_EQ(g_ScoreTable.Count(), 0);
    const auto previous = std::filesystem::current_path();
    std::filesystem::current_path(dir / "game");

    int launches = 0;
    zn::win32::SetSpawnHook([&](const std::vector<std::string>&, const std::string&) {
        ++launches;
        return true;
    });
    // Posted before the call, so it is waiting when WinMain first looks at its messages; 5 must
    // come back as the exit code.
    PostQuitMessage(5);
    EXPECT_EQ(WinMain(nullptr, nullptr, nullptr, SW_SHOWNORMAL), 5);
    zn::win32::SetSpawnHook({});
    std::filesystem::current_path(previous);

    EXPECT_TRUE(std::filesystem::is_directory(dir / "data" / "Pelloravine3"));
    EXPECT_FALSE(std::filesystem::exists(dir / "data" / "Pelloravine3" / "qrnsettings.xml"));
    EXPECT_EQ(launches, 0);
    EXPECT_EQ(g_ScoreTable.Count(), 1);
}
