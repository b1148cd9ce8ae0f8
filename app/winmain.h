// The process entry: single instance, start-up, intro, loading, the main loop and shutdown.
#pragma once

#include "platform/win32/windows.h"

// Returns the quit message's exit code, or 0 on every early exit. The command line and the
// previous instance are not read.
int WinMain(void* instance, void* previous, LPSTR commandLine, int showCommand);
