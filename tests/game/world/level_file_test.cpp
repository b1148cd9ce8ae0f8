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

TEST(LevelImages, DefaultsAndFieldsLandAtTheirOffsets)
{
    NxBodyDesc body;
    body.mass = 2.5f;
    body.flags = NX_BF_KINEMATIC | NX_BF_VISUALIZATION;
    levelio::Image<levelimage::kBodyImage> bodyImage;
    levelimage::WriteBodyImage(body, bodyImage);
    EXPECT_FLOAT_EQ(bodyImage.F32(0), 1.0f);     // mass-frame rotation starts as identity
    EXPECT_FLOAT_EQ(bodyImage.F32(60), 2.5f);    // mass
    EXPECT_FLOAT_EQ(bodyImage.F32(88), 0.4f);    // wake-up counter
    EXPECT_FLOAT_EQ(bodyImage.F32(96), 0.05f);   // angular damping
    EXPECT_EQ(bodyImage.U32(104), 384u);         // body flags
    EXPECT_EQ(bodyImage.U32(116), 4u);           // solver iterations

    NxRevoluteJointDesc revolute;
    revolute.projectionAngle = 0.25f;
    revolute.motor.freeSpin = 1;
    levelio::Image<levelimage::kMaxJointImage> jointImage;
    levelimage::WriteJointImage(revolute, jointImage);
    EXPECT_EQ(jointImage.I32(0), 1);
    EXPECT_FLOAT_EQ(jointImage.F32(12), 1.0f);              // local normal (1, 0, 0)
    EXPECT_FLOAT_EQ(jointImage.F32(44), 1.0f);              // local axis (0, 0, 1)
    EXPECT_FLOAT_EQ(jointImage.F32(84), NX_MAX_REAL);       // max force
    EXPECT_EQ(jointImage.U32(100), 2u);                     // visualisation
    EXPECT_FLOAT_EQ(jointImage.F32(112), 1.0f);             // low limit hardness
    EXPECT_FLOAT_EQ(jointImage.F32(128), NX_MAX_REAL);      // motor target velocity
    EXPECT_EQ(jointImage.U32(136), 1u);                     // free spin
    EXPECT_FLOAT_EQ(jointImage.F32(152), 1.0f);             // projection distance
    EXPECT_FLOAT_EQ(jointImage.F32(156), 0.25f);

    NxRevoluteJointDesc back;
    back.projectionAngle = 9;
    ASSERT_TRUE(levelimage::ReadJointImage(jointImage, back));
    EXPECT_FLOAT_EQ(back.projectionAngle, 0.25f);
    EXPECT_EQ(back.motor.freeSpin, 1u);
    EXPECT_EQ(back.actor[0], nullptr);

    NxCapsuleShapeDesc capsule;
    capsule.radius = 0.5f;
    capsule.height = 2;
    capsule.group = 9;
    capsule.materialIndex = 3;
    levelio::Image<levelimage::kMaxShapeImage> shapeImage;
    levelimage::WriteShapeImage(capsule, shapeImage);
    EXPECT_EQ(shapeImage.I32(0), 3);
    EXPECT_EQ(shapeImage.U32(52), 8u);
    EXPECT_EQ(shapeImage.U16(56), 9u);
    EXPECT_EQ(shapeImage.U16(58), 3u);
    EXPECT_FLOAT_EQ(shapeImage.F32(60), -1.0f);
    EXPECT_FLOAT_EQ(shapeImage.F32(88), 0.5f);
    EXPECT_FLOAT_EQ(shapeImage.F32(92), 2.0f);
}

TEST(LevelImages, NonFiniteFloatsAreRefused)
{
    NxSphereShapeDesc sphere;
    sphere.radius = 1;
    levelio::Image<levelimage::kMaxShapeImage> image;
    levelimage::WriteShapeImage(sphere, image);
    image.PutU32(88, 0x7FC00000u);  // NaN radius
    NxSphereShapeDesc back;
    EXPECT_FALSE(levelimage::ReadShapeImage(image, back));
    image.PutU32(88, 0x7F800000u);  // infinite
    EXPECT_FALSE(levelimage::ReadShapeImage(image, back));
    image.PutF32(88, 2);
    EXPECT_TRUE(levelimage::ReadShapeImage(image, back));
    EXPECT_FLOAT_EQ(back.radius, 2);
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
