// Little-endian 32-bit words in the game's own binary files (bit sets, level records).
#pragma once

#include <cstdint>
#include <cstdio>
#include <cstring>

inline bool ReadInt32(FILE* file, int32_t& value)
{
    uint8_t b[4];
    if (std::fread(b, 1, 4, file) != 4) return false;
    value =
        int32_t(uint32_t(b[0]) | uint32_t(b[1]) << 8 | uint32_t(b[2]) << 16 | uint32_t(b[3]) << 24);
    return true;
}

inline bool ReadUInt32(FILE* file, uint32_t& value)
{
    int32_t v;
    if (!ReadInt32(file, v)) return false;
    value = uint32_t(v);
    return true;
}

inline bool ReadFloat32(FILE* file, float& value)
{
    uint32_t u;
    if (!ReadUInt32(file, u)) return false;
    std::memcpy(&value, &u, 4);
    return true;
}

inline bool WriteInt32(FILE* file, int32_t value)
{
    const uint32_t v = uint32_t(value);
    const uint8_t b[4] = {uint8_t(v), uint8_t(v >> 8), uint8_t(v >> 16), uint8_t(v >> 24)};
    return std::fwrite(b, 1, 4, file) == 4;
}

// Bytes from the current position to the end of the file (0 when that cannot be told): what a
// count read from the file may at most ask for.
inline long FileBytesLeft(FILE* file)
{
    const long here = std::ftell(file);
    if (here < 0 || std::fseek(file, 0, SEEK_END) != 0) return 0;
    const long end = std::ftell(file);
    std::fseek(file, here, SEEK_SET);
    return end > here ? end - here : 0;
}
