// The game as a process: started headless in a copy of the built sample game with a fresh
// per-user folder, stopped by SIGTERM, and started a second time while it runs.
#include "tests/support/test_support.h"

#include <gtest/gtest.h>
#include <tinyxml.h>

#include <fcntl.h>
#include <spawn.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <csignal>
#include <filesystem>
#include <fstream>
#include <string>
#include <thread>
#include <vector>

extern char** environ;

namespace fs = std::filesystem;
using namespace std::chrono_literals;

namespace {

class GameProcess {
public:
    // errors: a file for the game's standard error, or empty to share the test's.
    GameProcess(const fs::path& folder, const std::vector<std::string>& env,
                const fs::path& errors = {})
    {
        const std::string exe = std::string(ZN_BINARY_DIR) + "/app/qrn";
        std::vector<std::string> vars = env;
        for (char** e = environ; *e; ++e) {
            const std::string var = *e;
            const std::string name = var.substr(0, var.find('='));
            bool overridden = false;
            for (const std::string& v : env)
                overridden |= v.compare(0, name.size() + 1, name + "=") == 0;
            if (!overridden) vars.push_back(var);
        }
        std::vector<char*> envp;
        for (std::string& v : vars) envp.push_back(v.data());
        envp.push_back(nullptr);
        std::string arg0 = exe;
        char* argv[] = {arg0.data(), nullptr};
        posix_spawn_file_actions_t actions;
        posix_spawn_file_actions_init(&actions);
        posix_spawn_file_actions_addchdir_np(&actions, folder.c_str());
        if (!errors.empty())
            posix_spawn_file_actions_addopen(&actions, 2, errors.c_str(),
                                             O_WRONLY | O_CREAT | O_TRUNC, 0644);
        m_spawned = posix_spawn(&m_pid, exe.c_str(), &actions, nullptr, argv, envp.data()) == 0;
        posix_spawn_file_actions_destroy(&actions);
    }
    ~GameProcess()
    {
        if (m_spawned && !m_finished) {
            kill(m_pid, SIGKILL);
            waitpid(m_pid, nullptr, 0);
        }
    }

    bool spawned() const { return m_spawned; }
    bool Running()
    {
        Poll();
        return m_spawned && !m_finished;
    }
    void Terminate() { kill(m_pid, SIGTERM); }
    // The exit code once the process ended within the time given, else -1.
    int WaitForExit(std::chrono::milliseconds limit)
    {
        const auto until = std::chrono::steady_clock::now() + limit;
        while (Running() && std::chrono::steady_clock::now() < until)
            std::this_thread::sleep_for(20ms);
        if (!m_finished) return -1;
        return WIFEXITED(m_status) ? WEXITSTATUS(m_status) : 128 + WTERMSIG(m_status);
    }

private:
    void Poll()
    {
        if (m_spawned && !m_finished && waitpid(m_pid, &m_status, WNOHANG) == m_pid)
            m_finished = true;
    }

    pid_t m_pid = 0;
    int m_status = 0;
    bool m_spawned = false;
    bool m_finished = false;
};

bool WaitFor(const fs::path& file, std::chrono::milliseconds limit)
{
    const auto until = std::chrono::steady_clock::now() + limit;
    while (!fs::exists(file) && std::chrono::steady_clock::now() < until)
        std::this_thread::sleep_for(20ms);
    return fs::exists(file);
}

class GameProcessTest : public testing::Test {
protected:
    void SetUp() override
    {
        fs::copy(zn::test::SampleGameDir(), m_game, fs::copy_options::recursive);
        // No intro: a quit while it plays ends the game without its shutdown, and these tests
        // are about the shutdown.
        std::ofstream(m_game / "Data" / "Menu" / "intro.xml") << "<intro/>\n";
        fs::create_directories(m_data);
        fs::create_directories(m_runtime);
        fs::permissions(m_runtime, fs::perms::owner_all);
        // The exit launcher records whether the settings were written before it was started,
        // and where it was started.
        const fs::path launcher = m_game / "fscommand" / "hoplet.exe";
        fs::create_directories(launcher.parent_path());
        std::ofstream(launcher) << "#!/bin/sh\n"
                                   "{ test -f '"
                                << (SettingsPath()).string()
                                << "' && echo settings-first;"
                                   " pwd; } > '"
                                << (m_dir / "launched.tmp").string()
                                << "'\n"
                                   "mv '"
                                << (m_dir / "launched.tmp").string() << "' '"
                                << (m_dir / "launched.txt").string() << "'\n";
        fs::permissions(launcher, fs::perms::owner_all);
    }

    std::vector<std::string> Env() const
    {
        return {"SDL_VIDEODRIVER=offscreen", "SDL_AUDIODRIVER=dummy",
                "XDG_DATA_HOME=" + m_data.string(), "XDG_RUNTIME_DIR=" + m_runtime.string()};
    }
    fs::path SettingsPath() const { return m_data / "Pelloravine3" / "qrnsettings.xml"; }

    zn::test::TempDir m_dir;
    fs::path m_game = m_dir / "game";
    fs::path m_data = m_dir / "data";
    fs::path m_runtime = m_dir / "run";
};

}  // namespace

TEST_F(GameProcessTest, AQuitDuringTheIntroEndsTheProcessAtOnce)
{
    // An intro that outlasts the test, drawn frame after frame as fast as the machine goes.
    std::ofstream(m_game / "Data" / "Menu" / "intro.xml")
        << "<intro><slide src=\"personal\\bg\" show_time_msec=\"60000\"/></intro>\n";
    GameProcess game(m_game, Env());
    ASSERT_TRUE(game.spawned());
    std::this_thread::sleep_for(1500ms);
    ASSERT_TRUE(game.Running());
    game.Terminate();
    // Nothing is written or launched, and no frames are left queued to keep the window open.
    EXPECT_EQ(game.WaitForExit(5000ms), 0);
    EXPECT_FALSE(fs::exists(SettingsPath()));
    EXPECT_FALSE(fs::exists(m_dir / "launched.txt"));
}

TEST_F(GameProcessTest, RunsUntilSigtermThenShutsDownInOrderAndWritesTheSettings)
{
    GameProcess game(m_game, Env());
    ASSERT_TRUE(game.spawned());
    std::this_thread::sleep_for(1500ms);
    ASSERT_TRUE(game.Running()) << "the game left its loop on its own";
    EXPECT_TRUE(fs::is_directory(m_data / "Pelloravine3"));
    EXPECT_FALSE(fs::exists(SettingsPath()));  // written only at shutdown

    // A second start while the first runs raises the first and leaves at once.
    {
        GameProcess second(m_game, Env());
        ASSERT_TRUE(second.spawned());
        EXPECT_EQ(second.WaitForExit(5000ms), 0);
    }
    EXPECT_TRUE(game.Running());

    game.Terminate();
    EXPECT_EQ(game.WaitForExit(10000ms), 0);

    TiXmlDocument document;
    ASSERT_TRUE(document.LoadFile(SettingsPath().string())) << SettingsPath();
    const TiXmlElement* settings = document.FirstChildElement("Settings");
    ASSERT_NE(settings, nullptr);
    std::vector<std::string> names;
    for (const TiXmlAttribute* a = settings->FirstAttribute(); a; a = a->Next())
        names.push_back(a->Name());
    const std::vector<std::string> order = {
        "Fullscreen", "MusicVolume", "SoundVolume", "currentObject", "currentMaterial",
        "flags",      "tempNumber",  "maxLN",       "totalGT",       "totalFC",
        "levelPT",    "videoMode",   "lastGS",      "lastGLe",       "lastGLi"};
    EXPECT_EQ(names, order);
    EXPECT_STREQ(settings->Attribute("currentObject"), "None");

    // The exit launcher ran once, after the settings were written, in its own folder.
    ASSERT_TRUE(WaitFor(m_dir / "launched.txt", 5000ms));
    const std::string launched = zn::test::ReadFile(m_dir / "launched.txt");
    EXPECT_EQ(launched.rfind("settings-first\n", 0), 0u) << launched;
    EXPECT_NE(launched.find("/fscommand"), std::string::npos) << launched;
}

// What a new user meets when the game cannot be seen or has no data: a line saying so, and an
// exit code a script can test, instead of a game running unseen or an empty window.
TEST_F(GameProcessTest, WithoutADisplayOrItsDataTheGameSaysWhyAndFails)
{
    const fs::path errors = m_dir / "errors.txt";
    std::vector<std::string> noDisplay = Env();
    noDisplay[0] = "SDL_VIDEODRIVER=";  // nobody asks for the headless driver
    noDisplay.push_back("DISPLAY=");
    noDisplay.push_back("WAYLAND_DISPLAY=");
    {
        GameProcess game(m_game, noDisplay, errors);
        ASSERT_TRUE(game.spawned());
        EXPECT_EQ(game.WaitForExit(10000ms), 1);
    }
    EXPECT_NE(zn::test::ReadFile(errors).find("no display found"), std::string::npos)
        << zn::test::ReadFile(errors);

    const fs::path empty = m_dir / "empty";
    fs::create_directories(empty);
    {
        GameProcess game(empty, Env(), errors);
        ASSERT_TRUE(game.spawned());
        EXPECT_EQ(game.WaitForExit(10000ms), 1);
    }
    const std::string said = zn::test::ReadFile(errors);
    EXPECT_NE(said.find("no game data in " + fs::canonical(empty).string()), std::string::npos)
        << said;
    EXPECT_FALSE(fs::exists(m_data / "Pelloravine3"));  // nothing was made for a game not started
}
