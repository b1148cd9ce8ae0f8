// The process entry: single instance, start-up, intro, loading, the main loop and shutdown.
#pragma once

#include "platform/win32/windows.h"

// Returns the quit message's exit code, or 0 on every early exit. The command line and the
// previous instance are not read.
int WinMain(void* instance, void* previous, LPSTR commandLine, int showCommand);

// The parts of WinMain in their order, for the tests that run the game's life piece by piece.
// StartUp: the score library, single instance, folders, window, devices, HUD texts, the intro's
// forms and music; false on an early exit (a running game raised, no folder, no window or device).
bool StartUp(void* instance, int showCommand);
// After the intro: forms, sounds, level list, mouse, materials and meshes, then the menu music.
void RunLoadingSequence();
// After the main loop: every subsystem released, the settings written, the exit launches, the
// score library ended. The static managers end after it, at exit.
void ShutDown();
