#pragma once

#include "platform/win32/windows.h"

int WinMain(void* instance, void* previous, LPSTR commandLine, int showCommand);
