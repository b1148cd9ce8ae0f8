// Any bytes as the per-user settings file: reading must neither crash nor take in what the game
// cannot run with, and once read, the settings write out and read back to the same file.
#include <cstdint>
#include <cstdlib>
#include <string>

#include "game/state/game_state.h"
#include "game/world/settings.h"
#include "tests/fuzz/fuzz_support.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    static const bool ready = [] {
        g_UserFolder = zn::fuzz::ScratchDirWide();
        return true;
    }();
    (void)ready;
    const std::string path = zn::fuzz::WriteScratch(g_SettingsFileName, data, size);
    if (ReadSettings(g_SettingsFileName) != S_OK) return 0;
    if (!HasGameFlags(GF_ACTIVE) || HasGameFlags(GF_BUSY) || uint32_t(g_MaxLN) > 100 ||
        uint32_t(g_LastGLe) > uint32_t(g_MaxLN))
        __builtin_trap();
    WriteSettings(g_SettingsFileName);
    const std::string once = zn::fuzz::ReadScratch(path);
    if (ReadSettings(g_SettingsFileName) != S_OK) __builtin_trap();
    WriteSettings(g_SettingsFileName);
    if (zn::fuzz::ReadScratch(path) != once) __builtin_trap();
    return 0;
}
