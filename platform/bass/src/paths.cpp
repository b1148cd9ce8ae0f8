#include "platform/bass/src/paths.h"

#include "platform/win32/paths.h"

namespace zn::bass {

FILE* OpenGameFile(const char* path)
{
    return std::fopen(zn::win32::ResolvePathA(path).c_str(), "rb");
}

}  // namespace zn::bass
