// The game's whole life in a process of its own, in a copy of the built sample game, piece by
// piece as WinMain runs it: start-up, loading, a level played for some passes, shutdown, and the
// exit, where the static managers end. What the stand-ins still hold after the last of them is
// written out by an object made before every manager (so ended after them all): nothing of ours
// may be left alive, no device, texture, vertex or index buffer, GL texture, physics SDK, scene
// or actor, sound channel or sample, GDI font, bitmap or DC.
#include <gtest/gtest.h>

#include <spawn.h>
#include <sys/wait.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <string>
#include <vector>

#include "app/main_loop.h"
#include "app/winmain.h"
#include "game/presentation/sound_manager.h"
#include "game/state/game_state.h"
#include "game/world/level_file.h"
#include "platform/bass/testing.h"
#include "platform/d3d8/testing.h"
#include "platform/gdi/testing.h"
#include "platform/physx/testing.h"
#include "tests/support/test_support.h"

namespace fs = std::filesystem;

namespace {

struct Alive {
    zn::d3d8::testing::LiveObjects graphics;
    zn::px::testing::LiveObjects physics;
    size_t channels, samples, fonts, bitmaps, dcs;

    static Alive Now()
    {
        return {zn::d3d8::testing::Live(),         zn::px::testing::Live(),
                zn::bass::testing::LiveChannels(), zn::bass::testing::LiveSamples(),
                zn::gdi::testing::LiveFonts(),     zn::gdi::testing::LiveBitmaps(),
                zn::gdi::testing::LiveDcs()};
    }
};

// One line of counts, in the order of Alive.
std::string Line(const Alive& a)
{
    char text[256];
    std::snprintf(text, sizeof text, "%ld %ld %ld %ld %ld %ld %ld %ld %ld %zu %zu %zu %zu %zu",
                  a.graphics.direct3d, a.graphics.devices, a.graphics.textures,
                  a.graphics.vertexBuffers, a.graphics.indexBuffers, a.graphics.glTextures,
                  a.physics.sdks, a.physics.scenes, a.physics.actors, a.channels, a.samples,
                  a.fonts, a.bitmaps, a.dcs);
    return text;
}

const char kReportVariable[] = "ZN_LIFETIME_REPORT";

// Made before the game's managers and so ended after them: the counts at the very end.
struct ExitReport {
    ~ExitReport()
    {
        const char* path = std::getenv(kReportVariable);
        if (!path) return;
        if (FILE* file = std::fopen(path, "w")) {
            std::fprintf(file, "%s\n", Line(Alive::Now()).c_str());
            std::fclose(file);
        }
    }
};
__attribute__((init_priority(101))) ExitReport g_ExitReport;

}  // namespace

extern char** environ;

TEST(Lifetime, LifeOfTheGameRole)
{
    if (!std::getenv(kReportVariable))
        GTEST_SKIP() << "only run by Lifetime.NothingOfOursOutlivesTheProcessExit";
    ASSERT_TRUE(StartUp(nullptr, SW_SHOWNORMAL));
    g_SoundManager.StopMusic();  // the intro's slides are not waited for
    RunLoadingSequence();
    ASSERT_EQ(LoadLevel("level01.lvl"), S_OK);
    g_GameState = GS_PLAYING;
    for (int pass = 0; pass < 30; ++pass) RunPass(17);
    g_GameState = GS_MENUS;
    g_SoundManager.PlaySound("brick_hit", 0, false);
    // The game holds something of each kind, so the counts at the end mean something.
    const Alive during = Alive::Now();
    EXPECT_GT(during.graphics.devices, 0);
    EXPECT_GT(during.graphics.textures, 0);
    EXPECT_GT(during.graphics.vertexBuffers, 0);
    EXPECT_GT(during.graphics.glTextures, 0);
    EXPECT_GT(during.physics.actors, 0);
    EXPECT_GT(during.channels, 0u);
    ShutDown();
}

TEST(Lifetime, NothingOfOursOutlivesTheProcessExit)
{
    zn::test::TempDir dir;
    fs::copy(zn::test::SampleGameDir(), dir / "game", fs::copy_options::recursive);
    fs::create_directories(dir / "data");
    fs::create_directories(dir / "run");
    fs::permissions(dir / "run", fs::perms::owner_all);
    const fs::path report = dir / "report.txt";
    std::vector<std::string> env = {"XDG_DATA_HOME=" + (dir / "data").string(),
                                    "XDG_RUNTIME_DIR=" + (dir / "run").string(),
                                    std::string(kReportVariable) + "=" + report.string()};
    for (char** e = environ; *e; ++e)
        if (std::strncmp(*e, "XDG_", 4) != 0) env.emplace_back(*e);
    std::vector<char*> envp;
    for (std::string& e : env) envp.push_back(e.data());
    envp.push_back(nullptr);
    std::string self = fs::read_symlink("/proc/self/exe").string();
    std::string filter = "--gtest_filter=Lifetime.LifeOfTheGameRole";
    char* argv[] = {self.data(), filter.data(), nullptr};
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_addchdir_np(&actions, (dir / "game").c_str());
    pid_t child = -1;
    ASSERT_EQ(posix_spawn(&child, self.c_str(), &actions, nullptr, argv, envp.data()), 0);
    posix_spawn_file_actions_destroy(&actions);
    int status = 0;
    waitpid(child, &status, 0);
    ASSERT_TRUE(WIFEXITED(status));
    EXPECT_EQ(WEXITSTATUS(status), 0) << "the game's life failed in its process";
    // direct3d devices textures vertex-buffers index-buffers gl-textures sdks scenes actors
    // channels samples fonts bitmaps dcs
    EXPECT_EQ(zn::test::ReadFile(report), "0 0 0 0 0 0 0 0 0 0 0 0 0 0\n");
}
