#include "app/subsystems.h"

#include <string>

#include "engine/core/trace.h"
#include "game/world/game_state.h"
#include "game/world/level_file.h"
#include "game/world/physics_world.h"
#include "game/world/settings.h"

namespace {

bool g_ExitLaunchesDone = false;

bool FileExists(const std::u16string& path)
{
    return GetFileAttributesW(path.c_str()) != INVALID_FILE_ATTRIBUTES;
}

}  // namespace

int ValidVideoMode(int mode, int modeCount)
{
    return mode >= 0 && mode < modeCount ? mode : -1;
}

HRESULT CreateAll()
{
    // A missing or broken file leaves the start values.
    ReadSettings(g_SettingsFileName);
    // The Direct3D holder (with a stencil when GF_STENCIL), the mode list of adapter 0, the mode
    // choice (ValidVideoMode, then CDirect3D::FindMode(1024, 768, 32) for -1) and the device,
    // retried once in mode 0, need CDirect3D; "Error creating graphics.\n" for the shared
    // buffers needs CreateSharedBuffers.
    if (FAILED(CreatePhysics())) {
        Trace("Error creating physics.\n");
        return E_FAIL;
    }
    Trace("All created OK.\n");
    return S_OK;
}

HRESULT ReleaseGraphics()
{
    // Unbinding the textures of stages 0 to 2 needs the device; then, in order, the device
    // resources of the form manager, font manager, track editor, particle manager, floating
    // texts, engine texture cache, game texture cache and the three shared buffers, each
    // through its own manager.
    return S_OK;
}

HRESULT DestroyAll()
{
    ClearLevel();
    // Releasing every debris fragment and blast needs the debris manager; the cached triangle
    // meshes CNxMeshManager::ReleaseAll.
    ReleasePhysics();
    ReleaseGraphics();
    // Releasing the Direct3D holder (device, then Direct3D object) needs CDirect3D.
    WriteSettings(g_SettingsFileName);
    Trace("All destroyed OK.\n");
    RunExitLaunches();
    return S_OK;
}

void RunExitLaunches()
{
    if (g_ExitLaunchesDone) return;
    g_ExitLaunchesDone = true;

    const std::u16string playUrl = g_GameFolder + u"\\play.url";
    if (FileExists(playUrl))
        ShellExecuteW(nullptr, nullptr, playUrl.c_str(), nullptr, nullptr, SW_SHOWNORMAL);

    const std::u16string launcherFolder = g_GameFolder + u"\\fscommand\\";
    const std::u16string launcher = launcherFolder + u"hoplet.exe";
    if (FileExists(launcher)) {
        STARTUPINFOW startup = {};
        startup.cb = sizeof startup;
        PROCESS_INFORMATION process = {};
        if (CreateProcessW(launcher.c_str(), nullptr, nullptr, nullptr, FALSE, 0, nullptr,
                           launcherFolder.c_str(), &startup, &process)) {
            // The launcher runs on alone; its handles are not needed.
            CloseHandle(process.hThread);
            CloseHandle(process.hProcess);
        }
    }
}
