// The whole game as its process runs it (WinMain in a copy of the sample game, full screen at
// 1024 x 768 on the offscreen driver, a fresh per-user folder), driven by the e2e driver: the
// intro clicked away at once, the time from the start to the main menu taken, then the busiest
// of the twelve sample levels (by objects in play at its start) played by a bat that follows the
// ball for 3 000 passes, each timed from one present to the next, so that a pass holds all its
// work: physics, objects, rules, bat, debris, tracks, the frame with its passes and particles,
// forms, texts, the command queue and the present.
//
// The baseline is the step itself: the game runs on the virtual clock, so it never waits for
// time to pass and each pass takes as long as its work does; a pass that takes longer than the
// 17 ms step would drop a step on a real clock. The frame's rendering against plain GL drawing
// the same pixels is bench/frame's figure. Beside the pass times the main thread's own
// processor time a pass is given, which tells the game's share of a pass from the time it waits
// for the software rasteriser's threads; and the machine's load, which those threads share.
//
//   game: <median> % of the step (goal 50)   the median pass; the 99th percentile under 100 %,
//                                             the start-up under 1 s
//
//   game [GAME_FOLDER]
#include <time.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "game/objects/rules.h"
#include "game/state/game_state.h"
#include "game/world/game_object.h"
#include "game/world/physics_world.h"
#include "tests/e2e/game_driver.h"
#include "tests/e2e/play_helpers.h"
#include "tests/support/test_support.h"

namespace fs = std::filesystem;
using namespace std::chrono_literals;
using namespace zn::test;

namespace {

constexpr int kLevels = 12;
constexpr int kPasses = 3000;
constexpr double kStepMs = 17;
constexpr double kGoalMedianPercent = 50;

using Clock = std::chrono::steady_clock;

double Ms(Clock::duration d) { return std::chrono::duration<double, std::milli>(d).count(); }

// Objects in play with an actor of their own.
int ObjectCount()
{
    int count = 0;
    for (NxU32 i = 0; g_Scene && i < g_Scene->getNbActors(); ++i) {
        NxActor* actor = g_Scene->getActors()[i];
        const CGrObject* object = CGrObject::FromUserData(actor->userData);
        count += object && object->m_Actor == actor;
    }
    return count;
}

bool LevelIn(int level)
{
    return IsPlaying() && g_Level == level + 1 && !HasGameFlags(GF_BUSY) &&
           !HasGameFlags(GF_TRANSITION);
}

// The one-minute load average.
std::string LoadAverage()
{
    std::string load;
    std::ifstream("/proc/loadavg") >> load;
    return load;
}

double ThreadCpuMs()
{
    timespec t{};
    clock_gettime(CLOCK_THREAD_CPUTIME_ID, &t);
    return double(t.tv_sec) * 1000 + double(t.tv_nsec) / 1e6;
}

double Percentile(std::vector<double> values, double p)
{
    if (values.empty()) return 0;
    std::sort(values.begin(), values.end());
    return values[std::min(values.size() - 1, size_t(p / 100.0 * double(values.size())))];
}

// What the game's process measures; it lives in the child, which writes the report.
struct Run {
    Clock::time_point started;
    double startupMs = -1;
    std::vector<int> objects = std::vector<int>(kLevels, -1);
    int busiest = -1;
    bool measuring = false, lastInPlay = false;
    Clock::time_point lastPresent;
    std::vector<double> passes;
    // The main thread's own processor time in each timed pass: the game's code and the GL
    // driver's work on that thread, without the rasteriser's threads or any wait for them.
    double lastCpuMs = 0;
    std::vector<double> cpu;
    int restarts = 0;

    void OnPresent()
    {
        const Clock::time_point now = Clock::now();
        const double cpuMs = ThreadCpuMs();
        if (startupMs < 0 && Shown("mainmenu")) startupMs = Ms(now - started);
        const bool inPlay = measuring && LevelIn(busiest) && !IsPaused();
        if (inPlay && lastInPlay && int(passes.size()) < kPasses) {
            passes.push_back(Ms(now - lastPresent));
            cpu.push_back(cpuMs - lastCpuMs);
        }
        lastPresent = now;
        lastCpuMs = cpuMs;
        lastInPlay = inPlay;
    }

    std::string Report() const
    {
        std::string out;
        char line[256];
        std::snprintf(line, sizeof line, "machine load %s over %u processors\n",
                      LoadAverage().c_str(), std::thread::hardware_concurrency());
        out += line;
        for (int i = 0; i < kLevels; ++i) {
            std::snprintf(line, sizeof line, "  %s: %d objects%s\n",
                          g_LevelList.size() > size_t(i) ? g_LevelList[size_t(i)].fileName.c_str()
                                                         : "?",
                          objects[size_t(i)], i == busiest ? ", the busiest" : "");
            out += line;
        }
        double total = 0, worst = 0;
        for (double ms : passes) {
            total += ms;
            worst = std::max(worst, ms);
        }
        const double median = Percentile(passes, 50), p99 = Percentile(passes, 99);
        const double mean = passes.empty() ? 0 : total / double(passes.size());
        std::snprintf(line, sizeof line,
                      "start-up to the main menu, the intro clicked away: %.0f ms (goal < 1000)\n",
                      startupMs);
        out += line;
        std::snprintf(line, sizeof line,
                      "%zu passes timed (%d restarts of the level): mean %.2f ms, worst %.2f ms\n",
                      passes.size(), restarts, mean, worst);
        out += line;
        std::snprintf(line, sizeof line,
                      "the main thread's processor time a pass: median %.2f ms, 99th percentile "
                      "%.2f ms\n",
                      Percentile(cpu, 50), Percentile(cpu, 99));
        out += line;
        std::snprintf(line, sizeof line,
                      "99th percentile pass: %.2f ms, %.1f %% of the step (goal < 100)\n", p99,
                      100 * p99 / kStepMs);
        out += line;
        std::snprintf(line, sizeof line, "median pass: %.2f ms, %.1f %% of the %.0f ms step\n",
                      median, 100 * median / kStepMs, kStepMs);
        out += line;
        std::snprintf(line, sizeof line, "game: %.1f %% of the step (goal %.0f)\n",
                      100 * median / kStepMs, kGoalMedianPercent);
        out += line;
        return out;
    }
};

}  // namespace

int main(int argc, char** argv)
{
    const fs::path source = fs::absolute(argc > 1 ? fs::path(argv[1]) : SampleGameDir());
    if (!fs::exists(source / "Data")) {
        std::fprintf(stderr, "game: no game folder %s\n", source.string().c_str());
        return 1;
    }
    TempDir scratch;
    const fs::path game = scratch / "game";
    fs::copy(source, game, fs::copy_options::recursive);
    fs::create_directories(scratch / "data");
    fs::create_directories(scratch / "run");
    fs::permissions(scratch / "run", fs::perms::owner_all);
    // No score service to wait for at the exit.
    std::ofstream(game / "info.xml")
        << "<root><ScoreSettings UseOnlineScore=\"0\" UseCheats=\"1\"/></root>\n";

    auto run = std::make_shared<Run>();
    const fs::path report = scratch / "report.txt";
    GameDriver d(scratch / "journal.txt", scratch / "screens");
    d.WatchPresents([run] { run->OnPresent(); });
    d.Until("intro", [] {
        return g_FormManager.m_Flags.Test(FDXM_INTRO) && g_FormManager.VisibleFormCount() > 0;
    });
    d.Then("click the intro away", [] {
        GameDriver::PushMouse(512, 384);
        GameDriver::PushButton(true, 512, 384);
    });
    d.Frames(1);
    d.Then("release", [] { GameDriver::PushButton(false, 512, 384); });
    d.Until(
        "main menu", [] { return Shown("mainmenu"); }, 3000);
    d.Frames(10);

    // Each level at its start, for the busiest.
    for (int level = 0; level < kLevels; ++level) {
        d.Then("start " + std::to_string(level + 1), [level] { StartGame(level, 50, 0); });
        d.Until(
            "level " + std::to_string(level + 1), [level] { return LevelIn(level); }, 900);
        d.Frames(5);
        d.Then("count", [run, level] { run->objects[size_t(level)] = ObjectCount(); });
    }
    d.Then("the busiest", [run] {
        run->busiest =
            int(std::max_element(run->objects.begin(), run->objects.end()) - run->objects.begin());
        StartGame(run->busiest, 50, 0);
    });
    d.Until(
        "served", [run] { return LevelIn(run->busiest) && ServedBallWaits(); }, 3000);
    d.Then("measure", [run] { run->measuring = true; });
    d.Until(
        "passes",
        [run] {
            if (!IsPlaying() || (g_Level != run->busiest + 1 && !HasGameFlags(GF_BUSY) &&
                                 !HasGameFlags(GF_TRANSITION))) {
                // Cleared or lost: the same level again.
                ++run->restarts;
                StartGame(run->busiest, 50, 0);
                return false;
            }
            FollowTheBall();
            return int(run->passes.size()) >= kPasses;
        },
        kPasses * 4);
    d.Then("report", [run, report] {
        std::ofstream(report) << run->Report();
        PostQuitMessage(0);
    });
    d.Until(
        "exit", [] { return false; }, 600);

    const int code = d.Run(game,
                           {"SDL_VIDEODRIVER=offscreen", "SDL_AUDIODRIVER=dummy",
                            "XDG_DATA_HOME=" + (scratch / "data").string(),
                            "XDG_RUNTIME_DIR=" + (scratch / "run").string()},
                           900s, [run] { run->started = Clock::now(); });
    const std::string text = ReadFile(report);
    if (code != 0 || text.empty()) {
        std::fprintf(stderr, "game: the run failed (exit %d)\n%s\n", code,
                     ReadFile(scratch / "journal.txt").c_str());
        return 1;
    }
    std::printf("%s", text.c_str());
    return 0;
}
