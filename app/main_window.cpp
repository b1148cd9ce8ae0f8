#include "app/main_window.h"

#include "app/screens.h"

#include "engine/core/text.h"
#include "engine/effects/debris.h"
#include "engine/effects/track_editor.h"
#include "engine/ui/form_manager.h"
#include "engine/ui/text_messages.h"
#include "game/objects/rules.h"
#include "game/presentation/sound_manager.h"
#include "game/world/command_queue.h"
#include "game/state/game_state.h"
#include "game/world/level_file.h"
#include "platform/bass/bass.h"
#include "scores/score.h"

HINSTANCE g_Instance = nullptr;
const char g_WindowClassName[] = "QRN";

namespace {

constexpr int kLargeIconResource = 107;
constexpr int kSmallIconResource = 108;
constexpr LPARAM kPreviousKeyStateBit = LPARAM(1) << 30;

void ResumeGame() { SetPaused(false); }

void PauseGame() { SetPaused(true); }

// Escape on a paused game: back to the main menu. Nothing is saved, the resume data stay.
void LeaveToMenus()
{
    g_DebrisManager.ReleaseAll();
    // Fading out every floating text comes with the resume below.
    // Pending commands may point at actors the level clear releases, and a pending level change
    // must not load a level behind the menus.
    g_CommandQueue.ClearAll();
    ClearGameFlags(GF_TRANSITION);
    ClearLevel();
    ResumeGame();
    // In the menus already, so the main menu shows without the hearts of the game left.
    g_GameState = GS_MENUS;
    ShowScreen("MainMenu");
    g_SoundManager.PlayMusic("Menu");
    g_FormManager.SetCursor("Cursors\\Default");
}

void OnActivate(bool active)
{
    SetGameFlags(GF_ACTIVE, active);
    // The time spent inactive never becomes a step.
    GetFrameDelta();
    if (active) {
        BASS_Start();
        return;
    }
    BASS_Pause();
    if (DeactivationPausesGame()) PauseGame();
}

void OnKeyDown(WPARAM wParam, LPARAM lParam)
{
    const unsigned actions =
        KeyDownActions(UINT(wParam & 0xFF), GetKeyState(VK_SHIFT) < 0, ScoreUseCheats() != 0,
                       (lParam & kPreviousKeyStateBit) != 0);
    if (actions & KEY_SKIP_LEVEL) FinishLevelAfter(1000);
    if (actions & KEY_LEAVE_TO_MENUS) LeaveToMenus();
    if (actions & KEY_PAUSE) PauseGame();
    if (actions & KEY_RESUME) ResumeGame();
}

void RouteMessage(HWND window, UINT message, WPARAM wParam, LPARAM lParam)
{
    // With a form visible the message goes to the forms; otherwise, while the track editor is
    // active, to the editor.
    if (g_FormManager.VisibleFormCount() > 0)
        znFormDXManager::HandleMessage(&g_FormManager, window, message, wParam, lParam);
    else if (g_TrackEditor.IsActive())
        znTrackEditor::HandleMessage(&g_TrackEditor, window, message, wParam, lParam);
}

}  // namespace

unsigned KeyDownActions(UINT key, bool shiftDown, bool cheatsOn, bool repeated)
{
    if (repeated || !IsPlaying()) return KEY_NOTHING;
    unsigned actions = KEY_NOTHING;
    if (key == VK_F11 && shiftDown && cheatsOn) actions |= KEY_SKIP_LEVEL;
    const bool paused = IsPaused();
    if (key == VK_ESCAPE)
        actions |= paused ? KEY_LEAVE_TO_MENUS : KEY_PAUSE;
    else if (key == 'P' || key == VK_SPACE)
        actions |= paused ? KEY_RESUME : KEY_PAUSE;
    else if (paused)
        actions |= KEY_RESUME;
    return actions;
}

bool DeactivationPausesGame() { return IsPlaying() && !IsPaused(); }

void RegisterMainWindowClass(HINSTANCE instance)
{
    WNDCLASSEXA wc = {};
    wc.cbSize = sizeof wc;
    wc.style = CS_HREDRAW | CS_VREDRAW;
    wc.lpfnWndProc = WndProc;
    wc.hInstance = instance;
    wc.hIcon = LoadIconA(instance, MAKEINTRESOURCEA(kLargeIconResource));
    wc.hIconSm = LoadIconA(instance, MAKEINTRESOURCEA(kSmallIconResource));
    wc.hCursor = LoadCursorA(nullptr, IDC_ARROW);
    wc.hbrBackground = HBRUSH(uintptr_t(COLOR_WINDOW + 1));
    wc.lpszClassName = g_WindowClassName;
    // A failure shows as a failed window creation.
    RegisterClassExA(&wc);
}

namespace {

// The language file's title text is UTF-8 (an older file in the ANSI code page still reads);
// through the narrow call it would be read as the ANSI code page and shown garbled.
std::u16string WindowTitle()
{
    const char* text = ScoreGetText(g_WindowClassName);
    std::u16string title;
    if (!ToWide(text, title, CP_UTF8)) ToWide(text, title, CP_ACP);
    return title;
}

}  // namespace

bool CreateMainWindow(HINSTANCE instance, int showCommand)
{
    g_Instance = instance;
    std::u16string className;
    ToWide(g_WindowClassName, className, CP_ACP);
    g_Hwnd = CreateWindowExW(0, className.c_str(), WindowTitle().c_str(), WS_OVERLAPPEDWINDOW, 0, 0,
                             800, 600, nullptr, nullptr, instance, nullptr);
    if (!g_Hwnd) return false;
    ShowWindow(g_Hwnd, showCommand);
    UpdateWindow(g_Hwnd);
    return true;
}

LRESULT CALLBACK WndProc(HWND hwnd, UINT message, WPARAM wParam, LPARAM lParam)
{
    // A level is loading or the video mode is changing: refuse everything, even the default.
    if (IsBusy()) return LRESULT(E_FAIL);
    switch (message) {
    case WM_DESTROY:
        // Set so that the main loop does not block in WaitMessage before it sees the quit.
        SetGameFlags(GF_ACTIVE);
        PostQuitMessage(0);
        return 0;
    case WM_ACTIVATE:
        OnActivate(LOWORD(wParam) != WA_INACTIVE);
        break;
    case WM_KEYDOWN:
        OnKeyDown(wParam, lParam);
        break;
    default:
        break;
    }
    RouteMessage(hwnd, message, wParam, lParam);
    return DefWindowProcA(hwnd, message, wParam, lParam);
}
