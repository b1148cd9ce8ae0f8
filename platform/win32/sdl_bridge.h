// What the other platform layers (d3d8, dinput, gdi) need of the windows behind an HWND.
// Internal to platform/: engine, game, scores and app never include this header.
#pragma once

#include "platform/win32/windows.h"

#include <SDL.h>

#include <functional>

namespace zn::win32 {

// SDL's video and event subsystems, counted: every successful InitSdlVideo is paired with one
// QuitSdlVideo. The window layer holds its own count while a window exists.
bool InitSdlVideo();
void QuitSdlVideo();

// The SDL window of a window of this process; null for null, remote or destroyed handles.
// Every window is made with SDL_WINDOW_OPENGL after these GL attributes: double buffer, RGB 8-8-8,
// depth 24, stencil 8, a 2.1 compatibility context. A layer that wants others sets them again
// before it makes its context; the pixel format of an X11 window is fixed at creation.
SDL_Window* SdlWindowOf(HWND hwnd);
HWND HwndOfSdlWindow(SDL_Window* window);

// Minimised, and whether it has the (real or granted) keyboard focus.
bool IsMinimised(HWND hwnd);
bool HasFocus(HWND hwnd);

// Called on the main thread for every SDL event as the message queue takes it (inside
// PeekMessageA, GetMessageA and WaitMessage), before it becomes a message. Returns an id.
int AddSdlEventObserver(std::function<void(const SDL_Event&)> observer);
void RemoveSdlEventObserver(int id);

// Takes SDL's pending events into the message queue now (what PeekMessageA does first).
void PumpSdlEvents();

// The desktop's size: SDL's desktop mode of display 0, or 1024 x 768 when SDL knows none.
void GetDesktopSize(int* width, int* height);

}  // namespace zn::win32
