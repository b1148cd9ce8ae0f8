#include "engine/core/zip_file.h"

#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "tests/engine/core/zip_test_archive.h"
#include "tests/support/test_support.h"

namespace {

using zn::test::MakeZip;
using zn::test::ZipEntry;

struct Archive {
    zn::test::TempDir dir;
    std::string path;
    CZIPFile zip;

    explicit Archive(const std::string& bytes)
    {
        path = dir.Write("Textures.dat", bytes).string();
        EXPECT_EQ(zip.Open(path.c_str()), S_OK);
    }
    std::string Entry(const char* name)
    {
        std::vector<BYTE> data;
        if (FAILED(zip.Read(name, data))) return "<fail>";
        return std::string(data.begin(), data.end());
    }
};

std::vector<std::string> Names(CZIPFile& zip, const std::string& path)
{
    std::vector<std::string> names;
    EXPECT_EQ(zip.ForEachEntry(path.c_str(), [&](const std::string& n) { names.push_back(n); }),
              S_OK);
    return names;
}

TEST(ZipFile, FindsStoredEntriesByNameWithoutCase)
{
    Archive a(MakeZip({{"menu/Brick.PNG", "first"},
                       {"x.bin", "", 0, 0, -1, "EXTRA"},
                       {"menu/brick.png", "second"}}));
    EXPECT_EQ(a.Entry("menu/brick.png"), "first");  // the first of two equal names
    EXPECT_EQ(a.Entry("MENU/BRICK.png"), "first");
    EXPECT_EQ(a.Entry("x.bin"), "");  // an empty entry is fine
    EXPECT_EQ(a.Entry("menu/brick"), "<fail>");
    EXPECT_EQ(a.Entry(""), "<fail>");

    ASSERT_EQ(a.zip.Find("x.bin"), S_OK);
    EXPECT_EQ(a.zip.GetEntrySize(), 0u);
    ASSERT_EQ(a.zip.Find("MENU/BRICK.PNG"), S_OK);
    EXPECT_EQ(a.zip.GetDataOffset(), 30u + 14u);  // header and name
    EXPECT_EQ(a.zip.GetEntrySize(), 5u);
    EXPECT_EQ(a.zip.Find(nullptr), E_FAIL);

    BYTE* buffer = nullptr;
    DWORD length = 99;
    ASSERT_EQ(a.zip.Read("x.bin", &buffer, &length), S_OK);
    EXPECT_NE(buffer, nullptr);
    EXPECT_EQ(length, 0u);
    delete[] buffer;
    EXPECT_EQ(a.zip.Close(), S_OK);
    EXPECT_EQ(a.zip.Close(), E_FAIL);
    EXPECT_EQ(a.zip.Find("x.bin"), E_FAIL);
}

TEST(ZipFile, ListingStopsAtTheCentralDirectory)
{
    Archive a(MakeZip({{"a.png", "1"}, {"", "2"}, {"b.png", "3"}}));
    EXPECT_EQ(Names(a.zip, a.path), (std::vector<std::string>{"a.png", "", "b.png"}));
    EXPECT_TRUE(a.zip.IsOpen());  // stays open after the listing
    // An empty name ends the search: nothing after it can be found.
    EXPECT_EQ(a.Entry("a.png"), "1");
    EXPECT_EQ(a.Entry("b.png"), "<fail>");
    CZIPFile closed;
    EXPECT_EQ(closed.ForEachEntry(nullptr, [](const std::string&) {}), E_FAIL);
    EXPECT_EQ(closed.ForEachEntry((a.dir.path() / "none.dat").c_str(), [](const std::string&) {}),
              E_FAIL);
    EXPECT_EQ(closed.Open((a.dir.path() / "none.dat").c_str()), E_FAIL);
}

TEST(ZipFile, RefusesWhatItCannotHandOutAsStored)
{
    Archive a(MakeZip({{"packed.png", "zzzz", 8},
                       {"dup.png", "raw!", 8},
                       {"dup.png", "good"},
                       {"ok.png", "fine"}}));
    EXPECT_EQ(a.Entry("packed.png"), "<fail>");  // compressed bytes are not the file
    EXPECT_EQ(a.Entry("dup.png"), "good");  // a stored copy further on still serves
    EXPECT_EQ(a.Entry("ok.png"), "fine");

    // A streamed entry has no size in its header: it is refused, and the walk cannot go on.
    Archive s(MakeZip({{"first.png", "1"}, {"streamed.png", "data", 0, 8, 0}, {"after.png", "2"}}));
    EXPECT_EQ(s.Entry("first.png"), "1");
    EXPECT_EQ(s.Entry("streamed.png"), "<fail>");
    EXPECT_EQ(s.Entry("after.png"), "<fail>");
}

TEST(ZipFile, TruncatedAndOversizedEntriesFail)
{
    std::string bytes = MakeZip({{"a.png", "aaaa"}, {"b.png", std::string(100, 'b')}}, false);
    Archive cut(bytes.substr(0, bytes.size() - 10));  // b.png lost its last 10 bytes
    EXPECT_EQ(cut.Entry("a.png"), "aaaa");
    EXPECT_EQ(cut.Entry("b.png"), "<fail>");
    EXPECT_EQ(Names(cut.zip, cut.path), (std::vector<std::string>{"a.png", "b.png"}));

    Archive huge(MakeZip({{"big.png", "abc", 0, 0, 0xFFFFFFF0}}));  // claims 4 GB
    EXPECT_EQ(huge.Entry("big.png"), "<fail>");
    BYTE* buffer = nullptr;
    DWORD length = 0;
    EXPECT_EQ(huge.zip.Read("big.png", &buffer, &length), E_FAIL);
    EXPECT_EQ(buffer, nullptr);
}

TEST(ZipFile, DamagedHeadersEndTheWalk)
{
    // A size that, read as signed, would step back onto the record itself.
    Archive back(MakeZip({{"loop.png", "x", 0, 0, 0xFFFFFFC0}, {"later.png", "y"}}));
    EXPECT_EQ(back.Entry("later.png"), "<fail>");
    EXPECT_EQ(Names(back.zip, back.path).size(), 1u);

    // A name longer than the 256-byte buffer is skipped, the records around it still work.
    Archive longName(MakeZip({{std::string(300, 'n'), "long"}, {"short.png", "s"}}));
    EXPECT_EQ(longName.Entry(std::string(300, 'n').c_str()), "<fail>");
    EXPECT_EQ(longName.Entry("short.png"), "s");
    EXPECT_EQ(Names(longName.zip, longName.path), (std::vector<std::string>{"short.png"}));

    // A header cut inside its name.
    std::string bytes = MakeZip({{"abcdef.png", "1"}}, false);
    Archive cut(bytes.substr(0, 33));
    EXPECT_EQ(cut.Entry("abcdef.png"), "<fail>");
    Archive empty("");
    EXPECT_EQ(empty.Entry("a"), "<fail>");
    EXPECT_TRUE(Names(empty.zip, empty.path).empty());
}

}  // namespace
