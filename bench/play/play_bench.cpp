// The busiest of the first sample levels stepped for 10 000 passes of 17 ms, as the main loop
// runs a pass while playing (drawing aside): the physics step, the object updates, the rules,
// the bat from a scripted mouse path, debris and tracks, and the command queue. Three balls
// stay in play: one lost is served again between passes, and a level cleared is loaded again. Each pass times its physics step
// alone and the rest of the pass, so the baseline is the bare step of this very scene, in this
// run. The contact reports run inside the step and count with it.
//
//   play: <ratio> x (goal 1.5)   whole pass over its physics step; the pass itself under 2 ms
//
//   play [GAME_FOLDER]
#include <chrono>
#include <cmath>
#include <cstdio>
#include <filesystem>
#include <string>
#include <vector>

#include "engine/core/random.h"
#include "engine/effects/debris.h"
#include "engine/effects/track_manager.h"
#include "game/objects/ball.h"
#include "game/objects/bat.h"
#include "game/objects/object_classes.h"
#include "game/objects/rules.h"
#include "game/presentation/camera.h"
#include "game/presentation/materials.h"
#include "game/state/game_state.h"
#include "game/world/command_queue.h"
#include "game/world/game_object.h"
#include "game/world/level_file.h"
#include "game/world/object_factory.h"
#include "game/world/physics_world.h"
#include "game/world/scene_xml.h"

namespace {

constexpr int kPasses = 10000;
constexpr int kPassMs = 17;  // the step of every pass
constexpr int kBalls = 3;
const char* const kLevels[] = {"level01.lvl", "level02.lvl", "level03.lvl"};

using Clock = std::chrono::steady_clock;

double Ms(Clock::duration d) { return std::chrono::duration<double, std::milli>(d).count(); }

int Actors() { return g_Scene ? int(g_Scene->getNbActors()) : 0; }

// A ball on the bat's line, launched up the board at its own speed.
void ServeBall(int n)
{
    std::vector<NxActor*> made;
    LoadSceneXml("Data/Objects/Balls/ball.xml", NxVec3(float(n % 5) * 4.0f - 8.0f, 0.65f, -14.0f),
                 NxMat33(), made);
    if (!made.empty()) made.front()->setLinearVelocity(NxVec3(float(n % 3) * 4.0f - 4.0f, 0, 14));
}

}  // namespace

int main(int argc, char** argv)
{
    const std::filesystem::path game = argc > 1 ? argv[1] : ZN_SAMPLE_GAME_DIR;
    std::error_code ec;
    std::filesystem::current_path(game, ec);
    if (ec) {
        std::fprintf(stderr, "play: no game folder %s\n", game.string().c_str());
        return 1;
    }
    g_GameFolder = game.u16string();
    g_UserFolder = std::filesystem::temp_directory_path().u16string();
    g_GameFlags = kStartGameFlags | GF_ACTIVE;
    g_GameState = GS_PLAYING;
    zn::srand(7);
    if (FAILED(CreatePhysics())) return 1;
    SetupCollisionGroups();
    RegisterGameObjects();
    g_TrackManager.itemCallback = OnTrackItemMove;
    g_MaterialManager.Load("Data/Materials/materials.xml");
    LoadLevelList("Data/Levels/levels.xml");

    // The busiest level by actor count.
    const char* busiest = nullptr;
    int most = 0;
    for (const char* level : kLevels) {
        if (FAILED(LoadLevel(level))) continue;
        if (Actors() > most) {
            most = Actors();
            busiest = level;
        }
    }
    if (!busiest || FAILED(LoadLevel(busiest))) {
        std::fprintf(stderr, "play: no sample level loads\n");
        return 1;
    }
    const int bricksAtStart = g_ObjectRegistry.brickCount;

    // A bat in play at the bat line.
    std::vector<NxActor*> made;
    LoadSceneXml("Data/Objects/Bats/bat.xml", NxVec3(0, 0, -20), NxMat33(), made);
    CBat* bat = CurrentBat();
    if (!bat) {
        std::fprintf(stderr, "play: no bat\n");
        return 1;
    }
    bat->SetState(BS_PARKED);
    bat->m_State = BS_PLAYING;

    g_Now = 1000000;
    double physics = 0, rest = 0, worst = 0;
    int served = 0, reloads = 0;
    for (int pass = 0; pass < kPasses; ++pass) {
        // Three balls in play, a bat and the level's bricks: what was lost comes back between the
        // timed parts.
        if (g_ObjectRegistry.brickCount == 0) {
            LoadLevel(busiest);
            ++reloads;
        }
        while (g_ObjectRegistry.liveBallCount < kBalls) ServeBall(served++);
        if (!CurrentBat()) {
            LoadSceneXml("Data/Objects/Bats/bat.xml", NxVec3(0, 0, -20), NxMat33(), made);
            if ((bat = CurrentBat())) {
                bat->SetState(BS_PARKED);
                bat->m_State = BS_PLAYING;
            }
        }
        // The mouse sweeps the bat from side to side and back every four seconds.
        CMouseState mouse{};
        const float t = float(pass) * float(kPassMs) * 0.001f;
        mouse.dx = int(std::lround(std::cos(t * 1.5708f) * 25.0f));
        g_Now += kPassMs;
        g_Step = kPassMs;

        const Clock::time_point a = Clock::now();
        StepPhysics(float(kPassMs) * 0.001f);
        const Clock::time_point b = Clock::now();
        UpdateObjects(kPassMs);
        UpdateGameRules();
        UpdateBat(mouse);
        g_DebrisManager.Update(uint32_t(kPassMs));
        g_TrackManager.Update(uint32_t(kPassMs));
        g_CommandQueue.Process();
        // A level cleared is not left: the pass goes on with what is there.
        ClearGameFlags(GF_TRANSITION);
        const Clock::time_point c = Clock::now();
        physics += Ms(b - a);
        rest += Ms(c - b);
        worst = std::max(worst, Ms(c - a));
    }

    const double pass = (physics + rest) / kPasses;
    std::printf("level %s: %d actors, %d bricks, cleared %d times, %d balls served\n", busiest,
                most, bricksAtStart, reloads, served);
    std::printf("physics step: %.3f ms a pass\n", physics / kPasses);
    std::printf("objects, rules, bat, debris, tracks, queue: %.3f ms a pass\n", rest / kPasses);
    std::printf("whole pass: %.3f ms (goal under 2 ms, %.1f %% of the 17 ms step), worst %.3f ms\n",
                pass, 100.0 * pass / kPassMs, worst);
    std::printf("play: %.2f x (goal 1.5)\n", physics > 0 ? (physics + rest) / physics : 0.0);
    ClearLevel();
    ReleasePhysics();
    return 0;
}
