// Growable bit arrays (the flags member of most engine and game classes) and fixed 2D bit grids
// (one frame of a texture's alpha hit mask).
#pragma once

#include <cstdint>
#include <cstdio>
#include <memory>

// Bit i lives in bit (i & 7) of byte (i >> 3). The storage is (count >> 3) + 1 bytes, so a set
// resized to 10 bits has 16 usable bits; an index outside the storage reads false and is ignored.
class znBitSet {
public:
    znBitSet();
    ~znBitSet();
    znBitSet(const znBitSet& other);
    znBitSet& operator=(const znBitSet& other);

    void Set(int index, bool on);
    bool Test(int index) const;
    // Drops the old bits; fill sets every storage byte to 0xFF (spare bits included) or 0x00.
    void Resize(int count, bool fill);
    int Count() const { return m_Count; }

    // Stored form: int32 little-endian bit count, then (count >> 3) + 1 bytes. A stored count of
    // 0 has no bytes after it and leaves the set as it was. False on a short or damaged record.
    bool Read(FILE* file);
    // Writes the stored form (no bytes after a count of 0 or below).
    bool Write(FILE* file) const;

private:
    int StorageBytes() const { return m_Count > 0 ? (m_Count >> 3) + 1 : 0; }

    std::unique_ptr<uint8_t[]> m_Bytes;
    int32_t m_Count = 0;
};

// A width x height grid addressed by the linear index x + y * width only: x == width addresses
// pixel (0, y + 1). length is (width * height >> 3) + 1, 1 for an empty mask.
class znBitMask2D {
public:
    // Larger grids are refused (no data): no texture comes near it, and it keeps length in 32 bits.
    static constexpr int64_t kMaxPixels = int64_t(16384) * 16384;

    znBitMask2D();
    znBitMask2D(int width, int height, bool fill);
    ~znBitMask2D();
    znBitMask2D(const znBitMask2D&) = delete;
    znBitMask2D& operator=(const znBitMask2D&) = delete;

    // False when the size is refused; the mask is then empty (no data, 0 x 0, length 1).
    bool Resize(int width, int height, bool fill);
    void Clear();
    void Set(int x, int y, bool on);
    bool Test(int x, int y) const;

    // 12-byte header (width, height, length as int32 little-endian), then length data bytes.
    bool Write(FILE* file) const;
    // The stored length is not used: it is recomputed from width and height.
    bool Read(FILE* file);

    int Width() const { return m_Width; }
    int Height() const { return m_Height; }
    int Length() const { return m_Length; }
    bool HasData() const { return m_Data != nullptr; }

private:
    std::unique_ptr<uint8_t[]> m_Data;
    int32_t m_Width = 0;
    int32_t m_Height = 0;
    int32_t m_Length = 1;
};
