// Any bytes as an archive: listing, finding and reading every listed name must neither crash nor
// hang, and every entry handed out must lie inside the file.
#include <cstdint>
#include <string>
#include <vector>

#include "engine/core/zip_file.h"
#include "tests/fuzz/fuzz_support.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    const std::string path = zn::fuzz::WriteScratch("archive.dat", data, size);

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
