// The game's diagnostic trace: printf-style text handed to OutputDebugStringA, which discards
// it unless a test has installed a sink. Texts longer than 1023 bytes are cut.
#pragma once

#if defined(__GNUC__)
#define ZN_PRINTF_FORMAT(f, a) __attribute__((format(printf, f, a)))
#else
#define ZN_PRINTF_FORMAT(f, a)
#endif

void Trace(const char* format, ...) ZN_PRINTF_FORMAT(1, 2);
