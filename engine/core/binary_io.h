// Little-endian 32-bit words in the game's own binary files (bit sets, level records).
#pragma once

#include <cstdint>
#include <cstdio>

inline bool ReadInt32(FILE* file, int32_t& value)
{
    uint8_t b[4];
    if (std::fread(b, 1, 4, file) != 4) return false;
    value =
        int32_t(uint32_t(b[0]) | uint32_t(b[1]) << 8 | uint32_t(b[2]) << 16 | uint32_t(b[3]) << 24);
    return true;
}

inline bool WriteInt32(FILE* file, int32_t value)
{
    const uint32_t v = uint32_t(value);
    const uint8_t b[4] = {uint8_t(v), uint8_t(v >> 8), uint8_t(v >> 16), uint8_t(v >> 24)};
    return std::fwrite(b, 1, 4, file) == 4;
}
