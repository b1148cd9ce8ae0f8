// Any bytes as an archive: listing, finding and reading every listed name must neither crash nor
// hang, and every entry handed out must lie inside the file.
#include <cstdint>
#include <cstdio>
#include <string>
#include <vector>

#include <unistd.h>

#include "engine/core/zip_file.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    static const std::string path = "/tmp/qrn-zip-fuzz-" + std::to_string(getpid()) + ".dat";
    FILE* file = std::fopen(path.c_str(), "wb");
    if (!file) return 0;
    std::fwrite(data, 1, size, file);
    std::fclose(file);

    CZIPFile zip;
    std::vector<std::string> names;
    zip.ForEachEntry(path.c_str(), [&](const std::string& name) { names.push_back(name); });
    for (const std::string& name : names) {
        std::vector<BYTE> bytes;
        if (SUCCEEDED(zip.Read(name.c_str(), bytes))) {
            if (zip.GetDataOffset() + bytes.size() > size) __builtin_trap();
        }
    }
    zip.Close();
    return 0;
}
