// The parsers of attribute text shared by every XML reader: lists of numbers separated by
// blanks or parentheses, where a token starting with "rnd" is a random value (from a range
// table of n lows then n highs, or from the two values that follow it, e.g. "rnd(0.5 1.5)");
// colours; and the yes/no words. Numbers are read in decimal only and without regard to the
// locale; whole numbers saturate at the 32-bit limits.
#pragma once

#include <cstdint>

#include "platform/win32/windows.h"

// Nested inline ranges ("rnd(rnd(1 2) 3)") deeper than this read 0.
constexpr int kMaxRandomNesting = 16;

// Each sets all n outputs to 0 and returns how many it filled from the first on.
int ParseFloats(const char* text, float* out, int n, const float* ranges);
int ParseFloatsW(const WCHAR* text, float* out, int n, const float* ranges);
int ParseInts(const char* text, int* out, int n, const int* ranges);
int ParseIntsW(const WCHAR* text, int* out, int n, const int* ranges);
// The same from a cursor, left where parsing stopped.
int ParseFloatList(const char** cursor, float* out, int n, const float* ranges);
int ParseFloatListW(const WCHAR** cursor, float* out, int n, const float* ranges);
int ParseIntList(const char** cursor, int* out, int n, const int* ranges);
int ParseIntListW(const WCHAR** cursor, int* out, int n, const int* ranges);

// "0xAARRGGBB" (exactly 10 characters), or the four numbers alpha red green blue joined
// without clamping; 0 for null or fewer than four numbers.
uint32_t ParseColor(const char* text);
uint32_t ParseColorW(const WCHAR* text);

// The whole text is "yes", "true", "1" or "on" (any case).
bool ParseBoolTrue(const char* text);
// The whole text is "no", "false", "0" or "off" (any case).
bool ParseBoolFalse(const char* text);
