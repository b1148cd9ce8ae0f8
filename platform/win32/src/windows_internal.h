// The window table and the message queue, shared by window.cpp and message_queue.cpp.
#pragma once

#include "platform/win32/windows.h"

#include <SDL.h>

#include <string>

namespace zn::win32 {

struct Window {
    HWND handle = nullptr;
    std::string className;
    WNDPROC proc = nullptr;
    UINT classStyle = 0;
    std::string title;
    DWORD style = 0;
    DWORD exStyle = 0;
    LONG userData = 0;
    SDL_Window* sdl = nullptr;
    bool visible = false;
    bool everShown = false;
    bool active = false;  // has the (real or granted) activation and focus
    bool destroying = false;
    int lastWidth = -1, lastHeight = -1;  // as last told in WM_SIZE
    int lastX = INT32_MIN, lastY = INT32_MIN;
};

Window* WindowOf(HWND hwnd);  // null for unknown, remote or destroyed handles
Window* WindowOfSdlId(Uint32 id);
void EachWindow(void (*f)(Window&, void*), void* user);

// Sent (called at once) like SendMessageA.
LRESULT Send(Window& w, UINT message, WPARAM wParam, LPARAM lParam);
void Activate(Window& w, bool active);
void TellSize(Window& w);

// The queue: posted messages and input.
void PostInput(const MSG& msg, bool coalesceMouseMove);
// Queues the release of every key in the thread's key state behind the input already queued.
void PostKeyRelease();
void DropMessagesOf(HWND hwnd);
bool HasMessageFor(HWND hwnd, UINT message);
void TranslateSdlEvent(const SDL_Event& event);
void MarkWindowThread();

}  // namespace zn::win32
