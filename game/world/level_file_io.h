// Checked little-endian reading and writing of level-file data over stdio files.
//
// A level file is data from disk and the format carries no lengths, so a reader that meets a
// bad count or string cannot find the next record. Such a reader "poisons" the stream: it moves
// to the end and raises the end-of-file indicator, so every later read of any reader (the
// object classes' own Load code included) comes back short and the level loader, which checks
// the stream after each record, ends the load.
#pragma once

#include <cstdint>
#include <cstdio>
#include <cstring>

#include "platform/win32/windows.h"

// Texts in level files go into buffers of this size; a stored text may hold one byte less.
constexpr int kLevelStringBuffer = 260;

// int32 length, then the bytes, no NUL. Reads into out[kLevelStringBuffer] up to the first NUL
// among the stored bytes. A negative length, one above 259, or one past the end of the file
// poisons the stream, leaves out empty and gives E_FAIL.
HRESULT ReadString(FILE* file, char* out);
// Writes at most 259 bytes of the text (a null text is written as the empty one).
void WriteString(const char* text, FILE* file);

namespace levelio {

// Bytes from the current position to the end of the file (0 when that cannot be told).
long BytesLeft(FILE* file);
// Moves to the end and raises the end-of-file indicator: everything read later is short.
void Poison(FILE* file);
// True while nothing has gone wrong on the stream.
inline bool Good(FILE* file) { return file && !std::feof(file) && !std::ferror(file); }

// Reads exactly n bytes or poisons the stream and gives false.
bool ReadBytes(FILE* file, void* out, size_t n);
bool ReadI32(FILE* file, int32_t& out);
bool ReadU32(FILE* file, uint32_t& out);
bool ReadF32(FILE* file, float& out);
bool ReadU8(FILE* file, uint8_t& out);

void WriteBytes(FILE* file, const void* data, size_t n);
void WriteI32(FILE* file, int32_t v);
void WriteU32(FILE* file, uint32_t v);
void WriteF32(FILE* file, float v);
void WriteU8(FILE* file, uint8_t v);

// A fixed-size memory image of a descriptor, read field by field at little-endian offsets.
template <size_t N> struct Image {
    uint8_t bytes[N] = {};

    uint32_t U32(size_t at) const
    {
        static_assert(N >= 4);
        return uint32_t(bytes[at]) | uint32_t(bytes[at + 1]) << 8 | uint32_t(bytes[at + 2]) << 16 |
               uint32_t(bytes[at + 3]) << 24;
    }
    int32_t I32(size_t at) const { return int32_t(U32(at)); }
    uint16_t U16(size_t at) const { return uint16_t(bytes[at] | bytes[at + 1] << 8); }
    float F32(size_t at) const
    {
        uint32_t u = U32(at);
        float f;
        std::memcpy(&f, &u, 4);
        return f;
    }

    void PutU32(size_t at, uint32_t v)
    {
        for (int i = 0; i < 4; ++i) bytes[at + i] = uint8_t(v >> (8 * i));
    }
    void PutI32(size_t at, int32_t v) { PutU32(at, uint32_t(v)); }
    void PutU16(size_t at, uint16_t v)
    {
        bytes[at] = uint8_t(v);
        bytes[at + 1] = uint8_t(v >> 8);
    }
    void PutF32(size_t at, float f)
    {
        uint32_t u;
        std::memcpy(&u, &f, 4);
        PutU32(at, u);
    }
};

}  // namespace levelio
