/*
 * Pins down how znBitSet and znBitMask2D size their storage, which indexes they answer for, and
 * what a failed read leaves behind. A non-empty set or mask takes count / 8 + 1 bytes and is
 * bounds-checked against those bytes, not against its nominal size, so spare bits are usable. The
 * read tests start from hand-built little-endian bytes, and the failing ones use a prefilled
 * object to show whether old contents survive. The round-trip tests close the written file before
 * they check its bytes and load it again.
 */
#include "engine/core/bitset.h"

#include "tests/support/test_support.h"

#include <gtest/gtest.h>

#include <string>

using zn::test::TempDir;

namespace {

// Least significant byte first. Going through uint32_t gives negative counts defined shifts: -8
// becomes F8 FF FF FF. The braces build the string from four chars, so zero bytes are kept.
std::string Le32(int32_t v)
{
    const uint32_t u = uint32_t(v);
    return std::string{char(u), char(u >> 8), char(u >> 16), char(u >> 24)};
}

// Owns the handle for one scope. Tests that write put it in an inner block, because buffered bytes
// are sure to be in the file only after fclose.
struct OpenFile {
    explicit OpenFile(const std::filesystem::path& p, const char* mode = "rb")
        : f(std::fopen(p.c_str(), mode))
    {
    }
    ~OpenFile()
    {
        if (f) std::fclose(f);
    }
    FILE* f;
};

}  // namespace

TEST(BitSet, ValidIndexesCoverWholeStorageBytes)
{
    struct Case {
        int count;
        bool fill;
        int index;
        bool settable;  // the bit sticks after Set(index, true)
        bool initially;
    };
    const Case cases[] = {
        {8, false, 8, true, false},  // 8 bits have 2 bytes of storage
        {8, false, 16, false, false},  // beyond the storage
        {10, true, 15, true, true},  // spare bits are filled too
        {10, true, 16, false, false}, {10, false, -1, false, false},
        {0, true, 0, false, false},  // no storage at all
        {-5, true, 0, false, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << "count " << c.count << " index " << c.index);
        znBitSet set;
        set.Resize(c.count, c.fill);
        EXPECT_EQ(set.Test(c.index), c.initially);
        set.Set(c.index, true);
        // An index outside the storage makes Set a no-op, so Test still answers false instead of
        // touching memory.
        EXPECT_EQ(set.Test(c.index), c.settable);
        set.Set(c.index, false);
        EXPECT_FALSE(set.Test(c.index));
    }
}

TEST(BitSet, ResizeDropsOldBitsAndCopyIsDeep)
{
    znBitSet a;
    a.Resize(20, false);
    a.Set(3, true);
    znBitSet b;
    b = a;
    a.Set(3, false);
    EXPECT_TRUE(b.Test(3));
    EXPECT_EQ(b.Count(), 20);
    // Same count as before, yet bit 3 is gone: Resize refills the storage even when the size does
    // not change.
    b.Resize(20, false);
    EXPECT_FALSE(b.Test(3));

    znBitSet empty;
    b = empty;
    EXPECT_EQ(b.Count(), 0);
    EXPECT_FALSE(b.Test(0));
}

TEST(BitSet, ReadsStoredFormAndRefusesWhatTheFileCannotHold)
{
    TempDir dir;
    struct Case {
        const char* name;
        std::string bytes;
        bool ok;
        int count;  // after the read
    };
    // 12 bits need 12 / 8 + 1 = 2 bytes; 05 sets bits 0 and 2, and 08 sets bit 3 of byte 1, index
    // 11. A failure before the count is complete leaves the old set alone, while a bad count or
    // short storage empties it.
    const Case cases[] = {
        {"twelve bits", Le32(12) + "\x05\x08", true, 12},
        {"count 0 keeps the old bits", Le32(0), true, 4},
        {"short storage", Le32(12) + "\x05", false, 0},
        {"huge count, no bytes", Le32(0x7FFFFFFF) + "\x01\x02", false, 0},
        {"negative count", Le32(-8), false, 0},
        {"short count", std::string("\x01\x00", 2), false, 4},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        OpenFile file(dir.Write("set.bin", c.bytes));
        znBitSet set;
        set.Resize(4, true);
        EXPECT_EQ(set.Read(file.f), c.ok);
        EXPECT_EQ(set.Count(), c.count);
        if (std::string(c.name) == "twelve bits") {
            EXPECT_TRUE(set.Test(0));
            EXPECT_FALSE(set.Test(1));
            EXPECT_TRUE(set.Test(2));
            EXPECT_TRUE(set.Test(11));
        }
        // A count of 4 is left only where the old set survived, so its filled bit 3 must still be
        // there.
        if (c.count == 4) {
            EXPECT_TRUE(set.Test(3));
        }
    }
    znBitSet set;
    EXPECT_FALSE(set.Read(nullptr));
}

TEST(BitSet, WriteThenReadRoundTrips)
{
    TempDir dir;
    znBitSet out;
    out.Resize(33, false);
    out.Set(0, true);
    out.Set(32, true);
    {
        OpenFile file(dir / "set.bin", "wb");
        ASSERT_TRUE(out.Write(file.f));
    }
    // 33 / 8 + 1 = 5 data bytes follow the count; bit 32 is bit 0 of the last one. The explicit
    // length 5 keeps the embedded zeros from ending the string.
    EXPECT_EQ(zn::test::ReadFile(dir / "set.bin"), Le32(33) + std::string("\x01\0\0\0\x01", 5));
    OpenFile file(dir / "set.bin");
    znBitSet in;
    ASSERT_TRUE(in.Read(file.f));
    EXPECT_TRUE(in.Test(0));
    EXPECT_TRUE(in.Test(32));
    EXPECT_FALSE(in.Test(31));
}

TEST(BitMask2D, AddressesPixelsByLinearIndex)
{
    znBitMask2D mask(3, 3, false);
    EXPECT_EQ(mask.Length(), 2);
    mask.Set(2, 2, true);  // index 8: bit 0 of byte 1
    EXPECT_TRUE(mask.Test(2, 2));
    mask.Set(3, 0, true);  // x == width wraps to (0, 1)
    EXPECT_TRUE(mask.Test(0, 1));
    EXPECT_FALSE(mask.Test(-1, 0));
    EXPECT_FALSE(mask.Test(0, 3));  // index 9: still in byte 1, clear
    mask.Set(0, 16, true);  // byte 6: outside, ignored
    EXPECT_FALSE(mask.Test(0, 16));

    znBitMask2D empty;
    // 0 / 8 + 1 still gives length 1, so Length cannot tell an empty mask; HasData does.
    EXPECT_EQ(empty.Length(), 1);
    EXPECT_FALSE(empty.HasData());
    EXPECT_FALSE(empty.Test(0, 0));
}

TEST(BitMask2D, LengthNeverOverflowsAndHugeGridsAreRefused)
{
    znBitMask2D mask;
    EXPECT_FALSE(mask.Resize(65536, 65536, true));  // 2^32 pixels: length would not fit
    EXPECT_FALSE(mask.HasData());
    EXPECT_EQ(mask.Length(), 1);
    EXPECT_TRUE(mask.Resize(4096, 4096, false));
    EXPECT_EQ(mask.Length(), 4096 * 4096 / 8 + 1);
}

TEST(BitMask2D, ReadIgnoresStoredLengthAndChecksTheFile)
{
    TempDir dir;
    // Width, height, then a stored length. The 99 disagrees with 4 * 4 / 8 + 1 = 3, and the size
    // computed from the grid has to win.
    const std::string header = Le32(4) + Le32(4) + Le32(99);
    {
        OpenFile file(dir.Write("mask.bin", header + std::string("\xFF\x00\x01", 3) + "trailing"));
        znBitMask2D mask;
        ASSERT_TRUE(mask.Read(file.f));
        EXPECT_EQ(mask.Length(), 3);
        EXPECT_EQ(std::ftell(file.f), 12 + 3);  // exactly three data bytes
        EXPECT_TRUE(mask.Test(3, 1));
        EXPECT_FALSE(mask.Test(0, 2));
        EXPECT_TRUE(mask.Test(0, 4));  // index 16: bit 0 of byte 2
    }
    struct Case {
        const char* name;
        std::string bytes;
        bool keepsOldMask;
    };
    // Once the three header fields are read, a failure costs the old mask; a header that breaks
    // off leaves it as it was.
    const Case bad[] = {
        {"short data", header + "\xFF", false},
        {"oversized grid", Le32(65536) + Le32(65536) + Le32(1) + "x", false},
        {"empty grid", Le32(0) + Le32(4) + Le32(1), false},
        {"short header", Le32(4), true},
    };
    for (const Case& c : bad) {
        SCOPED_TRACE(c.name);
        OpenFile file(dir.Write("mask.bin", c.bytes));
        znBitMask2D mask(2, 2, true);
        EXPECT_FALSE(mask.Read(file.f));
        EXPECT_EQ(mask.Test(0, 0), c.keepsOldMask);
    }
}

TEST(BitMask2D, WriteThenReadRoundTrips)
{
    TempDir dir;
    znBitMask2D out(5, 3, false);
    // Index 2 * 5 + 4 = 14, in the second of 15 / 8 + 1 = 2 data bytes.
    out.Set(4, 2, true);
    {
        OpenFile file(dir / "mask.bin", "wb");
        ASSERT_TRUE(out.Write(file.f));
    }
    EXPECT_EQ(zn::test::ReadFile(dir / "mask.bin").size(), 12u + 2u);
    OpenFile file(dir / "mask.bin");
    znBitMask2D in;
    ASSERT_TRUE(in.Read(file.f));
    EXPECT_EQ(in.Width(), 5);
    EXPECT_TRUE(in.Test(4, 2));
    EXPECT_FALSE(in.Test(3, 2));
    EXPECT_FALSE(out.Write(nullptr));
}
