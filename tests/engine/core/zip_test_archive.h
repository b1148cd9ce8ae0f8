// Builds ZIP archives byte by byte, so tests can make the damaged ones too.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace zn::test {

struct ZipEntry {
    std::string name;
    std::string data;
    uint16_t method = 0;  // 0 stored, 8 deflated
    uint16_t flags = 0;  // bit 3: sizes follow the data
    int64_t size = -1;  // the size written in the header; -1: the data's length
    std::string extra{};
};

inline void PutLe(std::string& out, uint32_t value, int bytes)
{
    for (int i = 0; i < bytes; ++i) out += static_cast<char>((value >> (8 * i)) & 0xFF);
}

// Local records followed by a central directory of the same names (as zip tools write it).
inline std::string MakeZip(const std::vector<ZipEntry>& entries, bool centralDirectory = true)
{
    std::string out, directory;
    for (const ZipEntry& e : entries) {
        uint32_t offset = static_cast<uint32_t>(out.size());
        uint32_t size =
            e.size < 0 ? static_cast<uint32_t>(e.data.size()) : static_cast<uint32_t>(e.size);
        PutLe(out, 0x04034B50, 4);
        PutLe(out, 10, 2);
        PutLe(out, e.flags, 2);
        PutLe(out, e.method, 2);
        PutLe(out, 0, 4);  // time, date
        PutLe(out, 0, 4);  // CRC, not checked
        PutLe(out, size, 4);
        PutLe(out, size, 4);
        PutLe(out, static_cast<uint32_t>(e.name.size()), 2);
        PutLe(out, static_cast<uint32_t>(e.extra.size()), 2);
        out += e.name + e.extra + e.data;
        PutLe(directory, 0x02014B50, 4);
        directory += std::string(24, '\0');
        PutLe(directory, static_cast<uint32_t>(e.name.size()), 2);
        directory += std::string(12, '\0');
        PutLe(directory, offset, 4);
        directory += e.name;
    }
    if (centralDirectory) {
        out += directory;
        PutLe(out, 0x06054B50, 4);
        out += std::string(18, '\0');
    }
    return out;
}

}  // namespace zn::test
