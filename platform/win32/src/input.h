// Keyboard and mouse pieces shared by the window and message code (SDL inside).
#pragma once

#include "platform/win32/windows.h"

#include <SDL.h>

namespace zn::win32 {

// An SDL key event as a key message; false for keys with no virtual-key code.
bool KeyMessageOf(const SDL_KeyboardEvent& key, UINT* message, WPARAM* wParam, LPARAM* lParam);
// The thread's key state follows each message as it is taken from the queue.
void NoteMessageTaken(const MSG& msg);
// The text SDL says the latest key press typed (UTF-8); it goes with that press's messages.
void NoteTypedText(const char* utf8);
// Typed text and what was learnt about it end with the SDL session.
void ForgetTypedText();
// Keys held when the focus goes are released, so none sticks: SDL's side at once, the thread's
// key state once the messages queued before the focus loss have been taken.
void ReleaseSdlKeys();
void ReleaseKeyState();
// Caps Lock and Num Lock toggles as SDL sees them now.
void SyncToggleKeys();
// MK_* bits for mouse messages.
WPARAM MouseKeyBits();

}  // namespace zn::win32
