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
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <unistd.h>

#include "engine/effects/track_manager.h"
#include "game/state/game_state.h"
#include "game/world/command_queue.h"
#include "game/world/level_file.h"
#include "game/world/game_object.h"
#include "game/world/object_factory.h"
#include "game/world/physics_world.h"

namespace {

std::string& LevelFolder()
{
    static std::string folder = [] {
        std::filesystem::path root =
            std::filesystem::temp_directory_path() / ("qrn-fuzz-level-" + std::to_string(getpid()));
        static const std::filesystem::path removeAtExit = root;
        std::atexit([] {
            std::error_code ec;
            std::filesystem::remove_all(removeAtExit, ec);
        });
        std::filesystem::create_directories(root / "Data" / "Levels");
        std::u16string wide;
        for (char c : root.string()) wide += char16_t(static_cast<unsigned char>(c));
        g_GameFolder = wide;
        CreatePhysics();
#ifdef ZN_FUZZ_GAME_OBJECTS
        RegisterGameObjects();
#else
        EnsureBrickClass();
#endif
        return (root / "Data" / "Levels").string();
    }();
    return folder;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    if (size > (1u << 16)) return 0;
    const std::string path = LevelFolder() + "/fuzz.lvl";
    FILE* file = std::fopen(path.c_str(), "wb");
    if (!file) std::abort();
    std::fwrite(data, 1, size, file);
    std::fclose(file);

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
    return 0;
}
