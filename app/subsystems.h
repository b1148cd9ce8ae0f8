// Creation and destruction of the device-bound and physics subsystems, and the exit launches.
#pragma once

#include "platform/win32/windows.h"

// Reads the settings, creates the Direct3D holder and device, the shared dynamic buffers and
// the PhysX SDK. 0 or E_FAIL.
HRESULT CreateAll();
// The shutdown sequence, then the exit launches (at most once per process). 0.
HRESULT DestroyAll();
// Releases every device-bound resource of all subsystems. 0.
HRESULT ReleaseGraphics();

// A stored mode index outside the adapter's list counts as not chosen (-1).
int ValidVideoMode(int mode, int modeCount);

// "play.url" of the game folder opened with the shell, then "fscommand\hoplet.exe" started in
// its own folder, each when present; only the first call of the process launches anything.
void RunExitLaunches();
