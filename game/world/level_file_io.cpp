/*
 * Reads and writes the little-endian numbers and length-prefixed strings of level files. The typed
 * functions all go through ReadBytes or WriteBytes. A short read or a bad string length poisons
 * the stream by moving it to its end, so later reads of data fail too and damage cannot be read
 * past.
 */
#include "game/world/level_file_io.h"

#include "engine/core/binary_io.h"

#include <algorithm>
#include <cstring>

namespace levelio {

long BytesLeft(FILE* file) { return FileBytesLeft(file); }

void Poison(FILE* file)
{
    std::fseek(file, 0, SEEK_END);
    // The seek clears the end-of-file indicator, so this read has to come after it.
    std::fgetc(file);  // at the end: raises the indicator
}

bool ReadBytes(FILE* file, void* out, size_t n)
{
    if (!Good(file)) return false;
    if (n == 0) return true;
    if (std::fread(out, 1, n, file) != n) {
        Poison(file);
        return false;
    }
    return true;
}

bool ReadU32(FILE* file, uint32_t& out)
{
    uint8_t b[4];
    if (!ReadBytes(file, b, 4)) return false;
    // Built by shifts, so the byte order of the host does not matter: the bytes 01 02 00 00 give
    // 513.
    out = uint32_t(b[0]) | uint32_t(b[1]) << 8 | uint32_t(b[2]) << 16 | uint32_t(b[3]) << 24;
    return true;
}

bool ReadI32(FILE* file, int32_t& out)
{
    uint32_t u;
    if (!ReadU32(file, u)) return false;
    out = int32_t(u);
    return true;
}

bool ReadF32(FILE* file, float& out)
{
    uint32_t u;
    if (!ReadU32(file, u)) return false;
    std::memcpy(&out, &u, 4);
    return true;
}

bool ReadU8(FILE* file, uint8_t& out) { return ReadBytes(file, &out, 1); }

void WriteBytes(FILE* file, const void* data, size_t n)
{
    if (n) std::fwrite(data, 1, n, file);
}

void WriteU32(FILE* file, uint32_t v)
{
    uint8_t b[4] = {uint8_t(v), uint8_t(v >> 8), uint8_t(v >> 16), uint8_t(v >> 24)};
    WriteBytes(file, b, 4);
}

void WriteI32(FILE* file, int32_t v) { WriteU32(file, uint32_t(v)); }

void WriteF32(FILE* file, float v)
{
    uint32_t u;
    std::memcpy(&u, &v, 4);
    WriteU32(file, u);
}

void WriteU8(FILE* file, uint8_t v) { WriteBytes(file, &v, 1); }

}  // namespace levelio

HRESULT ReadString(FILE* file, char* out)
{
    out[0] = '\0';
    int32_t n;
    if (!levelio::ReadI32(file, n)) return E_FAIL;
    // A negative length has to be caught before the cast to size_t below. The longest one accepted
    // is kLevelStringBuffer - 1, which leaves room for the NUL, so out must hold
    // kLevelStringBuffer bytes.
    if (n < 0 || n >= kLevelStringBuffer || n > levelio::BytesLeft(file)) {
        levelio::Poison(file);
        return E_FAIL;
    }
    if (!levelio::ReadBytes(file, out, size_t(n))) return E_FAIL;
    out[n] = '\0';  // the text ends at the first NUL among the bytes, or here
    return 0;
}

void WriteString(const char* text, FILE* file)
{
    if (!text) text = "";
    // Longer text is cut to the longest length ReadString accepts; beyond that it would poison the
    // stream.
    size_t n = std::min<size_t>(std::strlen(text), kLevelStringBuffer - 1);
    levelio::WriteI32(file, int32_t(n));
    levelio::WriteBytes(file, text, n);
}
