#include "game/world/level_file_tracks.h"

#include <algorithm>
#include <cstdint>

#include "game/world/level_file_io.h"

namespace {

// A name of n bytes, checked against what the file still holds before anything is allocated.
bool ReadName(FILE* file, uint32_t n, std::string& out)
{
    if (long(n) > levelio::BytesLeft(file)) return false;
    out.assign(n, '\0');
    return levelio::ReadBytes(file, out.data(), n);
}

// A bit set as stored: int32 bit count, then count / 8 + 1 bytes. A count of 0 stores no bytes.
bool SkipBitSet(FILE* file)
{
    int32_t bits;
    if (!levelio::ReadI32(file, bits) || bits < 0) return false;
    if (bits == 0) return true;
    long bytes = long(bits / 8) + 1;
    if (bytes > levelio::BytesLeft(file)) return false;
    return std::fseek(file, bytes, SEEK_CUR) == 0;
}

// count records of size bytes each, checked against the file in 64-bit arithmetic.
bool SkipRecords(FILE* file, uint32_t count, long size)
{
    int64_t bytes = int64_t(count) * size;
    if (bytes > levelio::BytesLeft(file)) return false;
    return std::fseek(file, long(bytes), SEEK_CUR) == 0;
}

}  // namespace

bool ReadTracksSection(FILE* file, std::vector<std::string>* names)
{
    uint32_t tracks;
    if (!file || !levelio::ReadU32(file, tracks)) return false;
    for (uint32_t t = 0; t < tracks; ++t) {
        uint32_t n;
        if (!levelio::ReadU32(file, n)) return false;
        if (n == 0) continue;  // an empty name is only its length word
        std::string name;
        uint32_t type, points;
        if (!ReadName(file, n, name) || !levelio::ReadU32(file, type) || !SkipBitSet(file) ||
            !levelio::ReadU32(file, points) || !SkipRecords(file, points, 48))
            return false;
        if (names && std::find(names->begin(), names->end(), name) == names->end())
            names->push_back(name);
    }
    return true;
}

bool ReadTargetsSection(FILE* file, const std::vector<std::string>& names)
{
    uint32_t tracks;
    if (!file || !levelio::ReadU32(file, tracks)) return false;
    for (uint32_t t = 0; t < tracks; ++t) {
        uint32_t n, targets;
        std::string name;
        if (!levelio::ReadU32(file, n) || n == 0 || !ReadName(file, n, name) ||
            std::find(names.begin(), names.end(), name) == names.end() ||
            !levelio::ReadU32(file, targets))
            return false;
        for (uint32_t g = 0; g < targets; ++g) {
            uint32_t items, mode;
            float speed;
            if (!levelio::ReadU32(file, items) || !levelio::ReadU32(file, mode) ||
                !levelio::ReadF32(file, speed) || !SkipBitSet(file) ||
                !SkipRecords(file, items, 40))
                return false;
        }
    }
    return true;
}
