#include "game/world/level_file.h"
#include "game/world/level_file_images.h"
#include "game/world/level_file_tracks.h"

#include <gtest/gtest.h>

#include <cstring>
#include <memory>
#include <string>
#include <vector>

namespace {

struct FileCloser {
    void operator()(FILE* f) const { std::fclose(f); }
};
using File = std::unique_ptr<FILE, FileCloser>;

File MemoryFile(const std::string& bytes)
{
    FILE* f = std::tmpfile();
    std::fwrite(bytes.data(), 1, bytes.size(), f);
    std::rewind(f);
    return File(f);
}

std::string I32(int32_t v)
{
    std::string s(4, '\0');
    for (int i = 0; i < 4; ++i)
        s[size_t(i)] = char(uint32_t(v) >> (8 * i));
    return s;
}

}  // namespace

TEST(LevelStrings, ReadsUpToTheFirstNulAndRefusesBadLengths)
{
    const struct {
        std::string bytes;
        HRESULT result;
        std::string text;
    } cases[] = {
        {I32(0), 0, ""},
        {I32(3) + "abc", 0, "abc"},
        {I32(5) + std::string("ab\0cd", 5), 0, "ab"},
        {I32(259) + std::string(259, 'x'), 0, std::string(259, 'x')},
        {I32(260) + std::string(260, 'x'), E_FAIL, ""},
        {I32(-1) + "abcd", E_FAIL, ""},
        {I32(10) + "abc", E_FAIL, ""},  // past the end of the file
        {std::string("\x01\x00", 2), E_FAIL, ""},  // no whole length
    };
    for (const auto& c : cases) {
        File f = MemoryFile(c.bytes + "tail");
        char text[kLevelStringBuffer] = "junk";
        EXPECT_EQ(ReadString(f.get(), text), c.result) << c.text;
        EXPECT_EQ(std::string(text), c.text);
        // A refused string leaves nothing to read after it: the record cannot be found.
        EXPECT_EQ(levelio::Good(f.get()), c.result == 0);
    }
}

TEST(LevelStrings, WriteCutsAt259BytesAndReadsBack)
{
    File f(std::tmpfile());
    WriteString("hello", f.get());
    WriteString(std::string(300, 'y').c_str(), f.get());
    WriteString(nullptr, f.get());
    std::rewind(f.get());
    char text[kLevelStringBuffer];
    ASSERT_EQ(ReadString(f.get(), text), 0);
    EXPECT_STREQ(text, "hello");
    ASSERT_EQ(ReadString(f.get(), text), 0);
    EXPECT_EQ(std::string(text), std::string(259, 'y'));
    ASSERT_EQ(ReadString(f.get(), text), 0);
    EXPECT_STREQ(text, "");
}

TEST(LevelImages, SizesMatchTheStoredLayout)
{
    const size_t shapes[] = {104, 92, 100, 100, 96, 96, 0, 0};
    for (int t = 0; t < 8; ++t)
        EXPECT_EQ(levelimage::ShapeImageSize(t), shapes[t]) << t;
    const size_t joints[] = {104, 168, 104, 200, 104, 104, 128, 156, 104, 0, 0};
    for (int t = 0; t < 11; ++t)
        EXPECT_EQ(levelimage::JointImageSize(t), joints[t]) << t;
    EXPECT_EQ(levelimage::ShapeImageSize(-1), 0u);
}

TEST(LevelTrackSections, ReadThroughAndRefuseWhatTheFileCannotHold)
{
    auto head = [](const std::string& name, uint32_t points) {
        return I32(int32_t(name.size())) + name + I32(1) + I32(8) + std::string(2, '\0') +
               I32(int32_t(points));
    };
    auto track = [&](const std::string& name, uint32_t points) {
        return head(name, points) + std::string(points * 48, '\0');
    };
    const std::string goodTracks = I32(3) + track("track/track", 3) + I32(0) + track("rail", 0);
    const std::string targets = I32(1) + I32(11) + "track/track" + I32(1) + I32(2) + I32(0) +
                                I32(0) + I32(0) + std::string(80, '\0');
    {
        File f = MemoryFile(goodTracks + targets);
        std::vector<std::string> names;
        ASSERT_TRUE(ReadTracksSection(f.get(), &names));
        EXPECT_EQ(names, (std::vector<std::string>{"track/track", "rail"}));
        EXPECT_TRUE(ReadTargetsSection(f.get(), names));
        EXPECT_EQ(std::fgetc(f.get()), EOF);
    }
    const std::string bad[] = {
        "",                                              // no count at all
        I32(1) + track("t", 100).substr(0, 40),          // points past the end
        I32(1) + I32(0x7FFFFFFF) + "abc",                // name longer than the file
        I32(1) + I32(1) + "t" + I32(0) + I32(-5),        // negative bit count
        I32(1) + head("t", 0x7FFFFFFF) + std::string(96, '\0'),  // huge point count
    };
    for (const std::string& bytes : bad) {
        File f = MemoryFile(bytes);
        std::vector<std::string> names;
        EXPECT_FALSE(ReadTracksSection(f.get(), &names));
    }
    // Targets naming a track the tracks section did not define fail the section.
    File f = MemoryFile(targets);
    EXPECT_FALSE(ReadTargetsSection(f.get(), {"rail"}));
}
