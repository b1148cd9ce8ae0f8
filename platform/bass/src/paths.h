// Game file names reach the file system as the Win32 calls take them: either separator, any case.
#pragma once

#include <cstdio>

namespace zn::bass {

FILE* OpenGameFile(const char* path);

}  // namespace zn::bass
