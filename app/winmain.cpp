// WinMain runs the whole life of the process on the main thread:
//   start-up (score library, single instance, folders, window, devices, HUD texts, seed),
//   the intro slide show in a loop of its own, the loading screen, the main loop, and after
//   WM_QUIT the shutdown in order. A quit during the intro ends the process at once: nothing
//   has changed yet, so nothing is written or launched. Only the textures the intro's forms
//   hold go first: left to the caches' destructors at exit, they would be released into a
//   graphics driver that is already gone.
#include "app/winmain.h"

#include "game/objects/object_classes.h"
#include "game/objects/rules.h"

#include <algorithm>
#include <string>
#include <vector>

#include "app/main_loop.h"
#include "app/hud.h"
#include "app/main_window.h"
#include "app/options_screens.h"
#include "app/score_screen.h"
#include "app/screens.h"
#include "app/subsystems.h"
#include "engine/core/char_set.h"
#include "engine/core/language_manager.h"
#include "engine/core/random.h"
#include "engine/core/texture_manager.h"
#include "engine/effects/track_manager.h"
#include "engine/ui/font_manager.h"
#include "engine/ui/form_manager.h"
#include "platform/gdi/wingdi.h"
#include "game/presentation/camera.h"
#include "game/presentation/skin_mesh.h"
#include "game/presentation/texture_manager.h"
#include "game/presentation/direct3d.h"
#include "game/presentation/sound_manager.h"
#include "game/render/render_frame.h"
#include "game/world/game_object.h"
#include "game/world/physics_world.h"
#include "game/state/game_state.h"
#include "game/presentation/materials.h"
#include "game/world/object_factory.h"
#include "scores/score.h"
#include "scores/score_key.h"
#include "scores/score_table.h"

namespace {

const char kVersionText[] = "ver 3.31";
const char16_t kUserFolderName[] = u"\\Pelloravine3";

// The game running already for this user is raised instead of starting a second one.
bool RaiseRunningGame()
{
    HWND running = FindWindowA(g_WindowClassName, nullptr);
    if (!running) return false;
    ShowWindow(running, SW_SHOWMAXIMIZED);
    SetForegroundWindow(running);
    SetActiveWindow(running);
    SetFocus(running);
    return true;
}

// The whole current folder, however long; false when it cannot be read.
bool ReadGameFolder()
{
    const DWORD needed = GetCurrentDirectoryW(0, nullptr);
    if (needed == 0) return false;
    std::vector<WCHAR> buffer(needed + 1);
    const DWORD length = GetCurrentDirectoryW(DWORD(buffer.size()), buffer.data());
    if (length == 0 || length >= buffer.size()) return false;
    g_GameFolder.assign(buffer.data(), length);
    return true;
}

bool MakeUserFolder()
{
    WCHAR appData[MAX_PATH] = {};
    if (FAILED(SHGetFolderPathW(nullptr, CSIDL_APPDATA | CSIDL_FLAG_CREATE, nullptr, 0, appData)))
        return false;
    g_UserFolder = std::u16string(appData) + kUserFolderName;
    // An existing folder is fine.
    _wmkdir(g_UserFolder.c_str());
    return true;
}

void LoadHudTexts()
{
    static const char* const keys[HUD_TEXT_COUNT] = {"Scores", "Level", "Pause", "PressAnyKey",
                                                     "PressEscape"};
    for (int i = 0; i < HUD_TEXT_COUNT; ++i) g_HudTexts[i] = ScoreGetTextW(keys[i]);
    g_HudFontName = ScoreGetText("FontName");
}

// Fonts "Data/Fonts" with the glyph cache moved to the user folder, the tracks and forms rooted
// at the game folder with linear filtering for forms, and the engine textures "Data/Textures".
void SetUpDataFolders()
{
    znFolder& fonts = g_FontManager.m_FontsFolder;
    fonts.SetRoot(g_GameFolder);
    fonts.ChangeDirA("Data/Fonts");
    fonts.SetRootToCurrent();
    g_FontManager.m_CacheFolder.SetRoot(fonts.GetRootPath());
    const DWORD userFolder = GetFileAttributesW(g_UserFolder.c_str());
    if (userFolder != INVALID_FILE_ATTRIBUTES && (userFolder & FILE_ATTRIBUTE_DIRECTORY))
        g_FontManager.m_CacheFolder.SetRoot(g_UserFolder);
    g_TrackManager.folder.SetRoot(g_GameFolder);
    g_FormManager.m_FormsFolder.SetRoot(g_GameFolder);
    g_FormManager.m_TextureCache = &g_TextureManager;
    for (DWORD& filter : g_FormManager.m_SpriteFilters) filter = D3DTEXF_LINEAR;
    znFolder& textures = g_TextureManager.GetTextureFolder();
    textures.SetRoot(g_GameFolder);
    textures.ChangeDirA("Data/Textures");
    textures.SetRootToCurrent();
    // Engine textures end up in the game texture cache too.
    g_TextureManager.SetLoadCallback(LoadEngineTexture, nullptr);
    g_TextureManager.SetReleaseCallback(ReleaseTextureCallback, nullptr);
}

// The forms' 4:3 letterbox comes from the shape of the screen: the desktop's in full screen, the
// back buffer's in a window. It takes effect at the form manager's next device hand-over.
void SetFormsAspect()
{
    float ratio = 0;
    if (HasGameFlags(GF_FULLSCREEN)) {
        HWND desktop = GetDesktopWindow();
        HDC dc = GetDC(desktop);
        const int w = GetDeviceCaps(dc, HORZRES), h = GetDeviceCaps(dc, VERTRES);
        ReleaseDC(desktop, dc);
        if (w == 0 || h == 0) return;
        ratio = float(w) / float(h);
    } else {
        if (!g_pDirect3D) return;
        const D3DPRESENT_PARAMETERS& p = g_pDirect3D->GetParams();
        if (p.BackBufferHeight == 0) return;
        ratio = float(p.BackBufferWidth) / float(p.BackBufferHeight);
    }
    g_FormManager.m_Aspect = ratio / 1.3333333f;
}

// The screen goes black at once: cleared, presented, and cleared again for the next frame.
void ClearToBlack()
{
    IDirect3DDevice8* device = g_pDirect3D ? g_pDirect3D->GetDevice() : nullptr;
    if (!device) return;
    DWORD targets = D3DCLEAR_TARGET | D3DCLEAR_ZBUFFER;
    if (HasGameFlags(GF_STENCIL)) targets |= D3DCLEAR_STENCIL;
    device->Clear(0, nullptr, targets, 0xFF000000, 1.0f, 0);
    device->Present(nullptr, nullptr, nullptr, nullptr);
    device->Clear(0, nullptr, targets, 0xFF000000, 1.0f, 0);
}

// The intro's own loop. False when WM_QUIT came, with its code in exitCode.
bool RunIntroLoop(int& exitCode)
{
    MSG msg;
    for (;;) {
        if (PeekMessageA(&msg, nullptr, 0, 0, PM_REMOVE)) {
            if (msg.message == WM_QUIT) {
                exitCode = int(msg.wParam);
                return false;
            }
            TranslateMessage(&msg);
            DispatchMessageA(&msg);
            continue;
        }
        if (!HasGameFlags(GF_ACTIVE)) {
            WaitMessage();
            continue;
        }
        const uint32_t ms = GetFrameDelta();
        // The sound system's end-of-stream news reaches the music here too, so the intro
        // music follows its pack while the slides run.
        g_SoundManager.Update();
        // Failure: no slide is left (or drawing failed), and the intro is over.
        if (FAILED(RenderIntroFrame(int(ms)))) return true;
    }
}

}  // namespace

void RunLoadingSequence()
{
    ShowLoadingProgress(0, "LoadForms");
    // The pointer becomes the forms' own cursor.
    if (IDirect3DDevice8* device = g_pDirect3D ? g_pDirect3D->GetDevice() : nullptr)
        device->ShowCursor(FALSE);
    g_FormManager.m_Flags.Set(FDXM_KEEP_SYSTEM_CURSOR, false);
    g_FormManager.SetCursor("Cursors\\Default");
    BuildOptionsForm();
    SetupCollisionGroups();
    ShowLoadingProgress(0.25f, "LoadSounds");
    g_SoundManager.LoadXml("Data/xml/sounds.xml");
    ShowLoadingProgress(0.45f, "LoadMaterials");
    LoadLevelList("Data/Levels/levels.xml");
    // The mouse for the main window, shared with the system (not exclusive).
    if (SUCCEEDED(g_Input.Create())) g_Input.CreateMouse(g_Hwnd, false);
    g_ObjectRegistry.liveBallCount = 0;
    g_MaterialManager.Load("Data/Materials/materials.xml");
    // The loading time must not count as a step.
    GetFrameDelta();
    ShowLoadingProgress(0.65f, "LoadMeshes");
    g_SkinMeshManager.PreloadAll(g_pDirect3D ? g_pDirect3D->GetDevice() : nullptr);
    ShowLoadingProgress(0.9f, "LoadDone");
    g_SoundManager.PlayMusic("Menu");
    ShowLoadingProgress(1.0f, "LoadDone");
    ShowScreen("MainMenu");
}

bool StartUp(void* instance, int showCommand)
{
    ScoreLibMain(0, &g_CharSet, nullptr);
    if (RaiseRunningGame()) return false;
    if (!ReadGameFolder()) return false;
    if (!MakeUserFolder()) return false;
    // No language is selected afterwards: the one the file lists last stays current.
    g_LanguageManager.Folder().SetRoot(g_GameFolder);
    g_LanguageManager.Load("languages_utf8.xml");
    HINSTANCE module = HINSTANCE(instance);
    RegisterMainWindowClass(module);
    g_GameFlags = kStartGameFlags;
    ScoreSetVersion(kVersionText);
    ScoreSetKey(ScoreGetConfiguredKey());
    // A missing or unreadable file leaves the table empty.
    ReloadLocalScores();
    SetUpDataFolders();
    if (!CreateMainWindow(module, showCommand)) return false;
    if (FAILED(CreateAll())) return false;
    RegisterGameObjects();
    LoadHudTexts();
    zn::srand(timeGetTime());
    SetupGraphics();
    // The menus' commands and the HUD, handed to the forms and to the game below.
    g_FormManager.m_Callback = OnFormEvent;
    g_FormManager.m_CallbackUser = &g_FormManager;
    InstallAppHooks();
    // The graphics set-up's last hand-over: the track manager's item callback lives in the world,
    // above the presentation that makes the set-up.
    g_TrackManager.itemCallback = OnTrackItemMove;
    g_TrackManager.callbackUser = nullptr;
    ClearToBlack();
    znFolder& forms = g_FormManager.m_FormsFolder;
    forms.SetRoot(g_GameFolder);
    forms.ChangeDirA("Data/Menu");
    forms.SetRootToCurrent();
    SetFormsAspect();
    g_FormManager.PlayIntro("intro");
    g_SoundManager.Init(g_Hwnd);
    g_SoundManager.LoadXml("Data/xml/musics.xml");
    g_SoundManager.PlayMusic("Intro");
    if (IDirect3DDevice8* device = g_pDirect3D ? g_pDirect3D->GetDevice() : nullptr) {
        device->SetTextureStageState(0, D3DTSS_MINFILTER, D3DTEXF_LINEAR);
        device->SetTextureStageState(0, D3DTSS_MAGFILTER, D3DTEXF_LINEAR);
        device->SetTextureStageState(0, D3DTSS_MIPFILTER, D3DTEXF_LINEAR);
    }
    return true;
}

void ShutDown()
{
    DestroyAll();
    ScoreLibMain(1, &g_CharSet, nullptr);
}

int WinMain(void* instance, void*, LPSTR, int showCommand)
{
    if (!StartUp(instance, showCommand)) return 0;
    int exitCode = 0;
    if (!RunIntroLoop(exitCode)) {
        ReleaseGraphics();
        g_GameTextureManager.ReleaseAll(true);
        return exitCode;
    }
    g_SoundManager.StopMusic();
    RunLoadingSequence();
    exitCode = RunMainLoop();
    ShutDown();
    return exitCode;
}
