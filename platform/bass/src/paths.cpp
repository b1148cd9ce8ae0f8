/*
 * Resolves a game's file name the Win32 way, then opens it for binary reading.
 */
#include "platform/bass/src/paths.h"

#include "platform/win32/paths.h"

namespace zn::bass {

FILE* OpenGameFile(const char* path)
{
    return zn::win32::OpenPlainFile(zn::win32::ResolvePathA(path), "rb");
}

}  // namespace zn::bass
