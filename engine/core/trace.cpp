/*
 * Formats into a fixed stack buffer, which vsnprintf always terminates; a null format outputs
 * nothing.
 */
#include "engine/core/trace.h"

#include <cstdarg>
#include <cstdio>

#include "platform/win32/windows.h"

void Trace(const char* format, ...)
{
    if (!format) return;
    char text[1024];
    va_list args;
    va_start(args, format);
    std::vsnprintf(text, sizeof text, format, args);
    va_end(args);
    OutputDebugStringA(text);
}
