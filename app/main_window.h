// The game's one top-level window, class "QRN", and its window procedure: activation pauses the
// audio (and a running game), destruction ends the message loop, the game keys pause, resume,
// leave to the menus or skip a level, and every message is routed on to the forms or the track
// editor. Runs on the main thread, between passes of the main loop.
#pragma once

#include "platform/win32/windows.h"

extern HINSTANCE g_Instance;

// The class name, also the key of the window title in the score library's text table.
extern const char g_WindowClassName[];

void RegisterMainWindowClass(HINSTANCE instance);
// Creates, shows and updates the window; false when none was made.
bool CreateMainWindow(HINSTANCE instance, int showCommand);
LRESULT CALLBACK WndProc(HWND hwnd, UINT message, WPARAM wParam, LPARAM lParam);

// What a key press asks of the game, from the key, the shift key and cheats setting, and the
// game state. Key repeats ask nothing: holding Escape must not pause and then abandon a game.
enum KeyActions : unsigned {
    KEY_NOTHING = 0,
    KEY_SKIP_LEVEL = 0x1,  // the level-skip key (Shift+F11 with cheats on, while playing)
    KEY_LEAVE_TO_MENUS = 0x2,  // Escape on a paused game
    KEY_PAUSE = 0x4,
    KEY_RESUME = 0x8,
};
unsigned KeyDownActions(UINT key, bool shiftDown, bool cheatsOn, bool repeated);
// Whether losing the focus pauses the game: only a game being played and not yet paused.
bool DeactivationPausesGame();
