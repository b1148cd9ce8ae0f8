// Any bytes as an image file: the DDS reader and the image decoders must neither crash nor
// allocate beyond the side limit, and an image they accept has a size inside it.
#include <cstdint>

#include "platform/d3d8/d3dx8.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    D3DXIMAGE_INFO info{};
    if (SUCCEEDED(D3DXGetImageInfoFromFileInMemory(data, (UINT)size, &info))) {
        if (info.Width == 0 || info.Height == 0 || info.Width > 4096 || info.Height > 4096 ||
            info.MipLevels == 0)
            __builtin_trap();
    }
    return 0;
}
