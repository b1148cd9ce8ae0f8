// Text conversions every subsystem uses: narrow to wide (UTF-16) and back through a Windows code
// page, encoding detection of text files, ASCII-only lower-casing of map keys, and the
// character of a key press. Wide text is UTF-16 (WCHAR is char16_t).
#pragma once

#include <cstdio>
#include <string>

#include "platform/win32/windows.h"

// The encoding of a text file: 1 UTF-8, 2 the ANSI code page.
enum znTextEncoding : int {
    ZN_ENCODING_UTF8 = 1,
    ZN_ENCODING_ANSI = 2,
};

// Empties out first. False for a null or empty text, or one the code page cannot convert
// without invalid sequences; else out holds the whole converted text.
bool ToWide(const char* text, std::u16string& out, UINT codePage);
bool ToWide(const std::string& text, std::u16string& out, UINT codePage);
// Empties out first. False when the conversion yields nothing (empty input); characters the
// code page cannot represent become its default character.
bool ToNarrow(const WCHAR* text, std::string& out, UINT codePage);
bool ToNarrow(const std::u16string& text, std::string& out, UINT codePage);
// True when the single byte converts to exactly one unit.
bool CharToWide(unsigned char byte, WCHAR& out, UINT codePage);
// The code page of an encoding value: UTF-8 for 1, the ANSI code page for anything else.
UINT CodePageOf(int encoding);

// 1 when the file starts with the UTF-8 byte order mark or its first 1023 bytes (up to a zero
// byte) name "utf8" or "utf-8" in any case; else 2 (also for a null or short file). The file
// position is restored.
int DetectTextEncoding(FILE* file);
// DetectTextEncoding of the file at the path; 2 when it cannot be opened.
int DetectFileEncoding(const char* path);

// Only A to Z are mapped; every other character stays.
void ToLowerInPlace(std::string& text);
void ToLowerInPlace(char* text);
void ToLowerInPlaceW(std::u16string& text);
void ToLowerInPlaceW(WCHAR* text);
void ToLowerKey(const std::u16string& text, std::u16string& out);
std::string ToLowerCopy(const std::string& text);
std::u16string ToLowerCopyW(const std::u16string& text);
// Compares without regard to the case of A to Z.
bool EqualsNoCase(const char* a, const char* b);

// The character the key gives with the keyboard's current state and layout (control
// characters included: 8, 9, 13, 27, Ctrl+letter); 0 when it gives none.
WCHAR KeyToChar(UINT virtualKey, UINT scanCode);
