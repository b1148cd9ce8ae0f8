#include "app/subsystems.h"

#include <string>

#include "engine/core/texture_manager.h"
#include "engine/core/trace.h"
#include "engine/effects/debris.h"
#include "engine/effects/particle_manager.h"
#include "engine/effects/track_editor.h"
#include "engine/ui/font_manager.h"
#include "engine/ui/form_manager.h"
#include "engine/ui/text_messages.h"
#include "game/presentation/nx_mesh_cache.h"
#include "game/presentation/texture_manager.h"
#include "game/presentation/direct3d.h"
#include "game/state/game_state.h"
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

int ValidVideoMode(int mode, int modeCount) { return mode >= 0 && mode < modeCount ? mode : -1; }

HRESULT CreateAll()
{
    // A missing or broken file leaves the start values.
    ReadSettings(g_SettingsFileName);
    g_pDirect3D = new CDirect3D;
    if (FAILED(g_pDirect3D->Create(HasGameFlags(GF_STENCIL)))) return E_FAIL;
    g_pDirect3D->EnumModes(0);
    // A stored index from another screen is no index into this one's list.
    g_VideoMode = ValidVideoMode(g_VideoMode, g_pDirect3D->GetModeCount());
    if (g_VideoMode == -1) g_VideoMode = g_pDirect3D->FindMode(1024, 768, 32);
    const bool fullScreen = HasGameFlags(GF_FULLSCREEN);
    // One retry in mode 0; g_VideoMode keeps the choice.
    if (FAILED(g_pDirect3D->CreateDevice(g_Hwnd, fullScreen, g_VideoMode)) &&
        FAILED(g_pDirect3D->CreateDevice(g_Hwnd, fullScreen, 0)))
        return E_FAIL;
    if (FAILED(CreateSharedBuffers())) {
        Trace("Error creating graphics.\n");
        return E_FAIL;
    }
    if (FAILED(CreatePhysics())) {
        Trace("Error creating physics.\n");
        return E_FAIL;
    }
    Trace("All created OK.\n");
    return S_OK;
}

HRESULT ReleaseGraphics()
{
    if (IDirect3DDevice8* device = g_pDirect3D ? g_pDirect3D->GetDevice() : nullptr)
        for (DWORD stage = 0; stage < 3; ++stage) device->SetTexture(stage, nullptr);
    g_FormManager.ReleaseAll(true);
    g_FontManager.ReleaseDevice();
    g_TrackEditor.ReleaseDevice();
    g_ParticleManager.ReleaseDeviceObjects();
    g_TextMessageList.ResetFonts();
    g_TextureManager.ReleaseTextures(true);  // managed ones too
    g_GameTextureManager.ReleaseAll(false);  // the default pool
    ReleaseSharedBuffers();
    return S_OK;
}

HRESULT DestroyAll()
{
    ClearLevel();
    g_DebrisManager.ReleaseAll();
    // The convex meshes go with the SDK.
    g_TriangleMeshManager.ReleaseAll(g_PhysicsSDK);
    ReleasePhysics();
    ReleaseGraphics();
    // The managed textures too (the menus' images among them): released with the device gone,
    // at exit, they would reach into it.
    g_GameTextureManager.ReleaseAll(true);
    if (g_pDirect3D) {
        g_pDirect3D->Release();  // the device, then the Direct3D object
        delete g_pDirect3D;
        g_pDirect3D = nullptr;
    }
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
