/*
 * Packs flags eight to a byte, as a list and as a two-dimensional grid, and moves both to and from
 * binary files. In both classes Set and Test turn a position into a byte index and a bit number,
 * and compare the byte index with the storage size rather than the bit with the count. Resize
 * discards the old contents and allocates zeroed or filled storage. The Read methods collect the
 * stored bytes in a temporary vector, and only allocate and fill the object's own storage once the
 * whole record has arrived.
 */
#include "engine/core/bitset.h"

#include "engine/core/binary_io.h"

#include <algorithm>
#include <cstring>
#include <vector>

namespace {

// Reads exactly `count` bytes, growing the buffer only as bytes actually arrive, so a count
// taken from a damaged file never turns into an allocation the file cannot fill.
bool ReadExactly(FILE* file, size_t count, std::vector<uint8_t>& out)
{
    constexpr size_t kChunk = 64 * 1024;
    out.clear();
    while (out.size() < count) {
        // A count of 100000 takes two rounds, of 65536 and 34464 bytes.
        const size_t want = std::min(kChunk, count - out.size());
        const size_t at = out.size();
        out.resize(at + want);
        const size_t got = std::fread(out.data() + at, 1, want, file);
        // On a short file out keeps its padded last chunk, so callers must not use it after false.
        if (got != want) return false;
    }
    return true;
}

}  // namespace

znBitSet::znBitSet() = default;

znBitSet::~znBitSet()
{
    m_Bytes.reset();
    m_Count = 0;
}

znBitSet::znBitSet(const znBitSet& other) { *this = other; }

znBitSet& znBitSet::operator=(const znBitSet& other)
{
    if (this == &other) return *this;
    // StorageBytes works from m_Count, so the count has to be copied before the size is asked for.
    m_Count = other.m_Count;
    const int bytes = StorageBytes();
    if (bytes > 0 && other.m_Bytes) {
        m_Bytes = std::make_unique<uint8_t[]>(size_t(bytes));
        std::memcpy(m_Bytes.get(), other.m_Bytes.get(), size_t(bytes));
    } else {
        m_Bytes.reset();
    }
    return *this;
}

void znBitSet::Set(int index, bool on)
{
    if (!m_Bytes || index < 0 || (index >> 3) >= StorageBytes()) return;
    // Index 13 gives byte 1 and mask 0x20 (bit 5).
    const uint8_t bit = uint8_t(1u << (index & 7));
    if (on)
        m_Bytes[index >> 3] |= bit;
    else
        m_Bytes[index >> 3] &= uint8_t(~bit);
}

bool znBitSet::Test(int index) const
{
    if (!m_Bytes || index < 0 || (index >> 3) >= StorageBytes()) return false;
    return (m_Bytes[index >> 3] >> (index & 7)) & 1;
}

void znBitSet::Resize(int count, bool fill)
{
    m_Bytes.reset();
    m_Count = count;
    const int bytes = StorageBytes();
    if (bytes > 0) {
        m_Bytes = std::make_unique<uint8_t[]>(size_t(bytes));
        std::memset(m_Bytes.get(), fill ? 0xFF : 0x00, size_t(bytes));
    }
}

bool znBitSet::Read(FILE* file)
{
    if (!file) return false;
    int32_t count = 0;
    if (!ReadInt32(file, count)) return false;
    if (count == 0) return true;
    // No stored set carries a negative count: the record is damaged.
    if (count < 0) {
        Resize(0, false);
        return false;
    }
    std::vector<uint8_t> bytes;
    // This length has to equal what StorageBytes gives for the same count, because the memcpy
    // below copies all of it into the storage Resize makes. A count of 10 reads 2 bytes.
    if (!ReadExactly(file, size_t(count >> 3) + 1, bytes)) {
        Resize(0, false);
        return false;
    }
    Resize(count, false);
    std::memcpy(m_Bytes.get(), bytes.data(), bytes.size());
    return true;
}

bool znBitSet::Write(FILE* file) const
{
    if (!file) return false;
    if (!WriteInt32(file, m_Count)) return false;
    const int bytes = StorageBytes();
    if (bytes <= 0) return true;
    if (m_Bytes) return std::fwrite(m_Bytes.get(), 1, size_t(bytes), file) == size_t(bytes);
    const std::vector<uint8_t> zeros(size_t(bytes), 0);
    return std::fwrite(zeros.data(), 1, zeros.size(), file) == zeros.size();
}

znBitMask2D::znBitMask2D() = default;

znBitMask2D::znBitMask2D(int width, int height, bool fill) { Resize(width, height, fill); }

znBitMask2D::~znBitMask2D() { Clear(); }

bool znBitMask2D::Resize(int width, int height, bool fill)
{
    Clear();
    if (width <= 0 || height <= 0) {
        // An empty grid: no data to address, whatever the sizes say.
        m_Width = width;
        m_Height = height;
        return true;
    }
    // Widened before multiplying: 65536 x 65536 would not fit in 32 bits, and the limit check has
    // to see the true product.
    const int64_t pixels = int64_t(width) * height;
    if (pixels > kMaxPixels) return false;
    m_Width = width;
    m_Height = height;
    // The largest accepted grid, 268435456 pixels, gives 33554433 bytes; 10 x 10 pixels give 13.
    m_Length = int32_t((pixels >> 3) + 1);
    m_Data = std::make_unique<uint8_t[]>(size_t(m_Length));
    std::memset(m_Data.get(), fill ? 0xFF : 0x00, size_t(m_Length));
    return true;
}

void znBitMask2D::Clear()
{
    m_Data.reset();
    m_Width = 0;
    m_Height = 0;
    m_Length = 1;
}

void znBitMask2D::Set(int x, int y, bool on)
{
    if (!m_Data) return;
    // With a width of 10, (3, 2) is bit 23: byte 2, mask 0x80. Only the linear index is checked,
    // so (-1, 1) addresses pixel (9, 0).
    const int64_t i = int64_t(x) + int64_t(y) * m_Width;
    if (i < 0 || (i >> 3) >= m_Length) return;
    const uint8_t bit = uint8_t(1u << (i & 7));
    if (on)
        m_Data[i >> 3] |= bit;
    else
        m_Data[i >> 3] &= uint8_t(~bit);
}

bool znBitMask2D::Test(int x, int y) const
{
    if (!m_Data) return false;
    const int64_t i = int64_t(x) + int64_t(y) * m_Width;
    if (i < 0 || (i >> 3) >= m_Length) return false;
    return (m_Data[i >> 3] >> (i & 7)) & 1;
}

bool znBitMask2D::Write(FILE* file) const
{
    if (!file) return false;
    if (!WriteInt32(file, m_Width) || !WriteInt32(file, m_Height) || !WriteInt32(file, m_Length))
        return false;
    if (m_Data) return std::fwrite(m_Data.get(), 1, size_t(m_Length), file) == size_t(m_Length);
    // An empty mask still has length 1, so one zero byte follows its header.
    const std::vector<uint8_t> zeros(size_t(m_Length), 0);
    return std::fwrite(zeros.data(), 1, zeros.size(), file) == zeros.size();
}

bool znBitMask2D::Read(FILE* file)
{
    if (!file) return false;
    int32_t width = 0, height = 0, storedLength = 0;
    if (!ReadInt32(file, width) || !ReadInt32(file, height) || !ReadInt32(file, storedLength))
        return false;
    if (width <= 0 || height <= 0) {
        Clear();
        return false;
    }
    const int64_t pixels = int64_t(width) * height;
    if (pixels > kMaxPixels) {
        Clear();
        return false;
    }
    std::vector<uint8_t> bytes;
    if (!ReadExactly(file, size_t((pixels >> 3) + 1), bytes)) {
        Clear();
        return false;
    }
    // Not refused here, since the size has passed the same checks above; m_Data therefore exists
    // and its length equals bytes.size().
    Resize(width, height, false);
    std::memcpy(m_Data.get(), bytes.data(), bytes.size());
    return true;
}
