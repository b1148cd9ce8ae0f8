// Feeds arbitrary bytes to the level loader as a level file, then lets the tracks it loaded run
// a few steps. Whatever the bytes, the load must end without a crash, a hang or a huge
// allocation, with the busy flag cleared, and a failed load must leave the scene empty. Built
// twice: with the world's stand-in brick, and with every object class of the game
// (ZN_FUZZ_GAME_OBJECTS), whose records carry data of their own.
#include "tests/game/world/brick_stand_in.h"
#ifdef ZN_FUZZ_GAME_OBJECTS
#include "game/objects/object_classes.h"
#endif
#include <cstdint>
#include <cstdlib>

#include "engine/effects/track_manager.h"
#include "game/state/game_state.h"
#include "game/world/command_queue.h"
#include "game/world/level_file.h"
#include "game/world/game_object.h"
#include "game/world/object_factory.h"
#include "game/world/physics_world.h"
#include "tests/fuzz/fuzz_support.h"

namespace {

void SetUp()
{
    static const bool done = [] {
        g_GameFolder = zn::fuzz::ScratchDirWide();
        CreatePhysics();
#ifdef ZN_FUZZ_GAME_OBJECTS
        RegisterGameObjects();
#else
        EnsureBrickClass();
#endif
        return true;
    }();
    (void)done;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    if (size > (1u << 16)) return 0;
    SetUp();
    zn::fuzz::WriteScratch("Data/Levels/fuzz.lvl", data, size);

    const HRESULT hr = LoadLevel("fuzz.lvl");
    if (IsBusy()) std::abort();
    if (FAILED(hr) && g_Scene && g_Scene->getNbActors() != 0) std::abort();
    // Whatever tracks and targets the file held run a few steps: placing, lead-ins and motion.
    g_TrackManager.itemCallback = OnTrackItemMove;
    g_TrackManager.SetEnabled(true);
    for (int i = 0; i < 4; ++i) g_TrackManager.Update(170);
    g_TrackManager.SetEnabled(false);
    ClearLevel();
    // The manager keeps tracks from level to level: inputs must not pile them up.
    g_TrackManager.Clear();
    g_CommandQueue.ClearAll();
    // Each run makes its scene and leaves none behind, so the leak check has nothing to chase.
    g_PhysicsSDK->releaseScene(*g_Scene);
    g_Scene = nullptr;
    return 0;
}
