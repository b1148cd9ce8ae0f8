// Path and text helpers for the other platform layers (bass, d3d8, xfile, gdi), so they reach game
// files exactly as the Win32 calls do. Internal to platform/.
#pragma once

#include <cstdio>
#include <string>

namespace zn::win32 {

// A Windows-style path ("Data\Menu\intro.xml", "/home/u/game\Data/x.png", "C:\x") to the POSIX
// path to hand to the system: "\" and "/" both separate, a drive prefix means the root, a relative
// path is taken from the current folder. Each component is used as written when it exists, else
// the first entry of its folder equal without regard to case; from the first component found
// neither way on, the rest is kept as written (so new files can be made there).
std::string ResolvePath(const char16_t* path);
std::string ResolvePathUtf8(const std::string& path);
// A narrow path in the ANSI code page (1252), as the narrow Win32 calls take it.
std::string ResolvePathA(const char* path);

// fopen of an already resolved path that only ever yields a plain file: a folder, named pipe or
// device in the file's place fails with EACCES (EISDIR for a folder), as a folder does for the
// Windows call, and the open itself never waits for a pipe's other end. Every file the game did
// not make itself is opened through this (or through _wfopen, which uses it).
FILE* OpenPlainFile(const std::string& path, const char* mode);
// For libraries that open a path themselves (FreeType): true for a plain file only.
bool IsPlainFile(const std::string& path);

// UTF-16 <-> UTF-8 (invalid units become U+FFFD) and 1252 <-> UTF-16.
std::string Utf16ToUtf8(const std::u16string& text);
std::u16string Utf8ToUtf16(const std::string& text);
std::u16string AnsiToUtf16(const std::string& text);
std::string Utf16ToAnsi(const std::u16string& text);

}  // namespace zn::win32
