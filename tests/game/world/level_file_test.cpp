/*
 * Checks the level file format from single strings up to whole levels loaded into a physics scene.
 * The first tests write strings, fixed-size descriptor images and track sections to temporary
 * files or buffers and read them back. The two fixtures then build a scene, save it through the
 * game's writers, keep the bytes and clear the scene, so each test loads either those bytes or a
 * cut or patched copy through LoadLevel. Offsets into the bytes are summed from record sizes, so a
 * change of layout has to be followed here. The scene, the track manager, the flags and the object
 * id counter are global, so tests set or clear what they depend on first.
 */
#include "tests/game/world/brick_stand_in.h"
#include "game/world/level_file.h"
#include "game/world/level_file_images.h"
#include "engine/effects/track_manager.h"
#include "game/world/level_file_tracks.h"
#include "game/world/level_file_writer.h"
#include "game/world/object_factory.h"

#include "game/world/game_object.h"
#include "game/state/game_state.h"
#include "game/world/physics_world.h"
#include "game/state/xml_cache.h"
#include "tests/support/test_support.h"

#include <gtest/gtest.h>
#include <tinyxml.h>

#include <filesystem>

#include <cstring>
#include <memory>
#include <string>
#include <vector>

namespace {

// Lets unique_ptr close the file on every way out of a test, including a failed ASSERT, which
// returns early. unique_ptr skips the deleter for a null pointer, so fclose is not handed one.
struct FileCloser {
    void operator()(FILE* f) const { std::fclose(f); }
};
using File = std::unique_ptr<FILE, FileCloser>;

File MemoryFile(const std::string& bytes)
{
    FILE* f = std::tmpfile();
    std::fwrite(bytes.data(), 1, bytes.size(), f);
    // The same stream was just written, and C requires a reposition between writing and reading.
    // It also puts the reader at the first byte.
    std::rewind(f);
    return File(f);
}

// Builds the four bytes of a stored integer, lowest byte first, whatever the byte order of the
// machine. I32(260) gives 04 01 00 00. The shift is done on the unsigned value, so -1 gives four
// FF bytes.
std::string I32(int32_t v)
{
    std::string s(4, '\0');
    for (int i = 0; i < 4; ++i) s[size_t(i)] = char(uint32_t(v) >> (8 * i));
    return s;
}

}  // namespace

TEST(LevelStrings, ReadsUpToTheFirstNulAndRefusesBadLengths)
{
    // The accepted lengths end at 259, which leaves room for the closing NUL, and 260 is the first
    // one refused. In the third row the length covers five bytes but the text ends at the embedded
    // NUL, so "ab" comes back.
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
        // The extra bytes mean an accepted string is not the last thing in the file. They do not
        // rescue the row that claims ten bytes: "abc" and "tail" give only seven.
        File f = MemoryFile(c.bytes + "tail");
        // The buffer starts with text in it so that the refused rows show it being emptied, not
        // merely left alone.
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
    // The stored length has to be that of the cut text, 259 and not 300. Otherwise the next read
    // would start in the wrong place and the empty string after it would not come back.
    WriteString(std::string(300, 'y').c_str(), f.get());
    // A null pointer is written as an empty string with its own length word, so the reader still
    // finds a record there.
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
    // The index is the shape type number: plane 104, sphere 92, box 100, capsule 100. A size of 0
    // marks a type that has no stored image. Other tests add these sizes up to find records inside
    // a level file.
    const size_t shapes[] = {104, 92, 100, 100, 96, 96, 0, 0};
    for (int t = 0; t < 8; ++t) EXPECT_EQ(levelimage::ShapeImageSize(t), shapes[t]) << t;
    // Indexed by joint type in the same way: 168 bytes for a revolute joint (1), 104 for a fixed
    // one (8), and 0 for D6 (9), which is why a D6 record in a level carries no image.
    const size_t joints[] = {104, 168, 104, 200, 104, 104, 128, 156, 104, 0, 0};
    for (int t = 0; t < 11; ++t) EXPECT_EQ(levelimage::JointImageSize(t), joints[t]) << t;
    // A type read from a damaged file can be negative, so the lookup must answer 0 instead of
    // indexing in front of its table.
    EXPECT_EQ(levelimage::ShapeImageSize(-1), 0u);
}

TEST(LevelImages, DefaultsAndFieldsLandAtTheirOffsets)
{
    NxBodyDesc body;
    body.mass = 2.5f;
    body.flags = NX_BF_KINEMATIC | NX_BF_VISUALIZATION;
    // The numbers passed to the accessors below are byte offsets in the stored image. They belong
    // to the file format and do not follow from how the descriptor is laid out in memory on the
    // machine running the test.
    levelio::Image<levelimage::kBodyImage> bodyImage;
    levelimage::WriteBodyImage(body, bodyImage);
    EXPECT_FLOAT_EQ(bodyImage.F32(0), 1.0f);  // mass-frame rotation starts as identity
    EXPECT_FLOAT_EQ(bodyImage.F32(60), 2.5f);  // mass
    EXPECT_FLOAT_EQ(bodyImage.F32(88), 0.4f);  // wake-up counter
    EXPECT_FLOAT_EQ(bodyImage.F32(96), 0.05f);  // angular damping
    // The two flags set above are 128 and 256, which add up to 384.
    EXPECT_EQ(bodyImage.U32(104), 384u);  // body flags
    EXPECT_EQ(bodyImage.U32(116), 4u);  // solver iterations

    NxRevoluteJointDesc revolute;
    revolute.projectionAngle = 0.25f;
    revolute.motor.freeSpin = 1;
    levelio::Image<levelimage::kMaxJointImage> jointImage;
    levelimage::WriteJointImage(revolute, jointImage);
    EXPECT_EQ(jointImage.I32(0), 1);
    // The type word takes bytes 0 to 3 and two actor words take 4 to 11, so the first vector
    // starts at 12. Two normals of 12 bytes each follow, which puts the first axis at 36 and its z
    // at 44.
    EXPECT_FLOAT_EQ(jointImage.F32(12), 1.0f);  // local normal (1, 0, 0)
    EXPECT_FLOAT_EQ(jointImage.F32(44), 1.0f);  // local axis (0, 0, 1)
    EXPECT_FLOAT_EQ(jointImage.F32(84), NX_MAX_REAL);  // max force
    EXPECT_EQ(jointImage.U32(100), 2u);  // visualisation
    EXPECT_FLOAT_EQ(jointImage.F32(112), 1.0f);  // low limit hardness
    EXPECT_FLOAT_EQ(jointImage.F32(128), NX_MAX_REAL);  // motor target velocity
    EXPECT_EQ(jointImage.U32(136), 1u);  // free spin
    EXPECT_FLOAT_EQ(jointImage.F32(152), 1.0f);  // projection distance
    EXPECT_FLOAT_EQ(jointImage.F32(156), 0.25f);

    NxRevoluteJointDesc back;
    // Set to a value the image does not hold, so the 0.25 checked below can only come from the
    // read.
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
    // 8 is the visualisation flag, which a new shape descriptor has switched on by default.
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
    // Written as raw bits because the test needs exact patterns. A float whose exponent bits are
    // all set is a NaN or an infinity, and both must be refused before they reach the physics
    // engine.
    image.PutU32(88, 0x7FC00000u);  // NaN radius
    NxSphereShapeDesc back;
    EXPECT_FALSE(levelimage::ReadShapeImage(image, back));
    image.PutU32(88, 0x7F800000u);  // infinite
    EXPECT_FALSE(levelimage::ReadShapeImage(image, back));
    // The same image with a finite radius is accepted, which shows that the two refusals came from
    // this one float and not from another part of the image.
    image.PutF32(88, 2);
    EXPECT_TRUE(levelimage::ReadShapeImage(image, back));
    EXPECT_FLOAT_EQ(back.radius, 2);
}

TEST(LevelImages, AddressWordsOfTheFileNeverReachTheDescriptors)
{
    levelio::Image<levelimage::kMaxShapeImage> shape;
    levelio::Image<levelimage::kMaxJointImage> joint;
    levelio::Image<levelimage::kActorImage> actor;
    // Filling with 0x41 makes each address word non-zero, so one copied into a descriptor would
    // show as a non-null pointer. Read as a float the same four bytes are about 12.08, which is
    // finite, so the float check does not turn the image away.
    for (auto& b : shape.bytes) b = 0x41;
    for (auto& b : joint.bytes) b = 0x41;
    for (auto& b : actor.bytes) b = 0x41;
    // The type words are put right so that the images agree with the descriptors they are read
    // into. The results of the reads are not tested, only the pointers they leave behind.
    shape.PutI32(0, NX_SHAPE_SPHERE);
    joint.PutI32(0, NX_JOINT_FIXED);
    NxSphereShapeDesc sphere;
    levelimage::ReadShapeImage(shape, sphere);
    EXPECT_EQ(sphere.userData, nullptr);
    EXPECT_EQ(sphere.name, nullptr);
    NxFixedJointDesc fixed;
    levelimage::ReadJointImage(joint, fixed);
    EXPECT_EQ(fixed.actor[0], nullptr);
    EXPECT_EQ(fixed.actor[1], nullptr);
    EXPECT_EQ(fixed.userData, nullptr);
    EXPECT_EQ(fixed.name, nullptr);
    NxActorDesc desc;
    bool hasObject = false;
    levelimage::ReadActorImage(actor, desc, hasObject);
    // The stored user-data word survives only as a yes or no: non-zero means that an object record
    // belongs to the actor. The descriptor's own pointer stays null.
    EXPECT_TRUE(hasObject);
    EXPECT_EQ(desc.body, nullptr);
    EXPECT_EQ(desc.userData, nullptr);
    EXPECT_EQ(desc.name, nullptr);
    EXPECT_EQ(desc.shapes.size(), 0u);
}

TEST(LevelTrackSections, StoredFlagsReachTheTracksAndTargetsTheyDescribe)
{
    LevelTrackPoint a{NxVec3(0, 0, 0), NxVec3(1, 0, 0), NxVec3(1, 0, 0), NxVec3(0, 1, 0)};
    LevelTrackPoint b{NxVec3(10, 0, 0), NxVec3(1, 0, 0), NxVec3(1, 0, 0), NxVec3(0, 1, 0)};
    std::vector<LevelTrack> tracks(2);
    // The first track and the first target spell out their three trailing booleans. The second
    // ones leave them off, so the file holds entries with and without stored flags side by side.
    tracks[0] = {"rails/open", 0, {a, b}, true, true, true};
    tracks[1] = {"rails/kept", 1, {a, b}};
    std::vector<LevelTarget> targets(2);
    targets[0] = {"rails/open", 2, 0.5f, {}, true, false, true};
    targets[1] = {"rails/kept", 0, 0.07f, {}};
    File f(std::tmpfile());
    WriteTrackSections(f.get(), tracks, targets);
    std::rewind(f.get());
    g_TrackManager.Clear();
    // Tracks have to be read first: their section comes first in the file, and a target is
    // attached to its track by name.
    ASSERT_TRUE(g_TrackManager.LoadTracks(f.get()));
    ASSERT_TRUE(g_TrackManager.LoadTargets(
        f.get(), [](int, void*) -> NxActor* { return nullptr; }, nullptr));
    // Reaching the end exactly shows that the readers consumed the stored flags as well as the
    // plain fields. A leftover byte would mean that reader and writer disagree about the layout.
    EXPECT_EQ(std::fgetc(f.get()), EOF);

    znTrack* open = g_TrackManager.tracks.at(u"rails/open");
    EXPECT_TRUE(open->IsOpen());
    EXPECT_TRUE(open->flags.Test(ZN_TRACK_POLYLINE));
    EXPECT_EQ(open->type, ZN_TRACK_HERMITE);
    ASSERT_EQ(open->targets.size(), 1u);
    const znTrackTarget* shuttle = open->targets[0].target;
    EXPECT_EQ(shuttle->mode, ZN_TARGET_SHUTTLE);
    EXPECT_FLOAT_EQ(shuttle->speed, 0.5f);
    EXPECT_FALSE(shuttle->flags.Test(ZN_TARGET_TURN_BACKWARDS));
    EXPECT_TRUE(shuttle->flags.Test(ZN_TARGET_CLOSE_GAPS));
    // Without stored flags a new track is closed and a target keeps its defaults.
    znTrack* kept = g_TrackManager.tracks.at(u"rails/kept");
    EXPECT_FALSE(kept->IsOpen());
    EXPECT_TRUE(kept->targets[0].target->flags.Test(ZN_TARGET_TURN_BACKWARDS));
    g_TrackManager.Clear();
}

TEST(LevelTrackSections, ATrackWithoutANameIsWrittenAsItsLengthWordAlone)
{
    ASSERT_EQ(CreatePhysics(), 0);
    CreateScene(0, -9.8f, 0);
    // WriteLevelFile saves the actors of the current scene along with the blueprint's tracks, so
    // an empty scene is needed for the actor and joint counts of 0 expected below.
    ClearLevel();
    LevelBlueprint level;
    LevelTrackPoint point{NxVec3(1, 2, 3), NxVec3(1, 0, 0), NxVec3(1, 0, 0), NxVec3(0, 1, 0)};
    // This track has two points and no name. If its points were written after the zero length, the
    // reader would take them for the next track's record and "rail" would not be found.
    level.tracks.push_back({"", 1, {point, point}});
    level.tracks.push_back({"rail", 1, {point}});
    LevelTargetItem item{NxVec3(0, 0, 0), NxVec3(1, 0, 0), NxVec3(0, 1, 0), 0};
    level.targets.push_back({"", 1, 0.07f, {item}});
    level.targets.push_back({"rail", 1, 0.07f, {item}});

    File f(std::tmpfile());
    ASSERT_EQ(WriteLevelFile(f.get(), level), 0);
    std::rewind(f.get());
    char header[kLevelHeaderSize];
    float gravity[3];
    int32_t actors, lastId, joints;
    // The fixed part of the file is read by hand up to the joint count, because the track readers
    // continue from wherever the stream stands.
    ASSERT_TRUE(levelio::ReadBytes(f.get(), header, sizeof header));
    for (float& g : gravity) ASSERT_TRUE(levelio::ReadF32(f.get(), g));
    ASSERT_TRUE(levelio::ReadI32(f.get(), actors));
    ASSERT_EQ(actors, 0);
    ASSERT_TRUE(levelio::ReadI32(f.get(), lastId) && levelio::ReadI32(f.get(), joints));
    ASSERT_EQ(joints, 0);

    g_TrackManager.Clear();
    ASSERT_TRUE(g_TrackManager.LoadTracks(f.get()));
    ASSERT_EQ(g_TrackManager.tracks.size(), 1u);
    EXPECT_EQ(g_TrackManager.tracks.begin()->first, u"rail");
    EXPECT_TRUE(g_TrackManager.LoadTargets(
        f.get(), [](int, void*) -> NxActor* { return nullptr; }, nullptr));
    // The unnamed target is held to the same rule as the unnamed track: had its item been written,
    // bytes would be left over here or "rail" would have been misread.
    EXPECT_EQ(std::fgetc(f.get()), EOF);
    g_TrackManager.Clear();
}

// ---------------------------------------------------------------------------------------------
// Whole levels through LoadLevel

namespace {

std::u16string Wide(const std::string& s)
{
    std::u16string w;
    // The step through unsigned char stops sign extension where char is signed: byte E9 becomes
    // 00E9 and not FFE9. Each byte becomes one unit, so this suits plain ASCII paths and does not
    // decode UTF-8.
    for (char c : s) w += char16_t(static_cast<unsigned char>(c));
    return w;
}

// Creates an actor with one shape in the current scene, or returns null if the engine refuses the
// descriptor. The body descriptor is a local whose address is needed only until createActor
// returns.
NxActor* MakeActor(NxShapeDesc& shape, bool dynamic, NxActorGroup group, const NxVec3& at)
{
    NxActorDesc desc;
    NxBodyDesc body;
    body.mass = 2;
    body.linearDamping = 0.25f;
    desc.shapes.pushBack(&shape);
    desc.body = dynamic ? &body : nullptr;
    // With a density of 0 the engine takes the mass from the body instead of working it out from
    // the shape's volume. That is why a loaded mass can be compared with exactly 2.
    desc.density = 0;
    desc.group = group;
    desc.globalPose.t = at;
    return g_Scene->createActor(desc);
}

// A game folder with a level of four actors and no objects, written through the game's own
// writers. `ends` holds the offset after the header, the gravity, the count, every actor record,
// the id counter and the joint count: every record boundary of the file.
class LevelFile : public testing::Test {
protected:
    // Builds the scene, saves it piece by piece while noting the offsets, reads the bytes back
    // into m_Bytes and then clears the scene. The joint records are written by hand, since the
    // scene has no joints of its own.
    void SetUp() override
    {
        ASSERT_EQ(CreatePhysics(), 0);
        g_GameFolder = Wide(m_Dir.path().string());
        std::filesystem::create_directories(m_Dir.path() / "Data" / "Levels");
        CreateScene(0, -9.8f, 0);

        NxBoxShapeDesc box;
        box.dimensions.set(1, 0.5f, 0.5f);
        box.group = 2;
        box.materialIndex = 0;
        NxSphereShapeDesc trigger;
        trigger.radius = 2;
        trigger.shapeFlags |= NX_TRIGGER_ENABLE;
        trigger.group = 3;
        NxCapsuleShapeDesc capsule;
        capsule.radius = 0.5f;
        capsule.height = 2;
        capsule.group = 9;
        capsule.localPose.t.set(0, 1, 0);
        NxPlaneShapeDesc plane;
        plane.normal.set(0, 1, 0);
        plane.d = -1;
        ASSERT_NE(MakeActor(box, true, 2, NxVec3(1, 2, 3)), nullptr);
        ASSERT_NE(MakeActor(trigger, false, 3, NxVec3(-4, 0, 0)), nullptr);
        ASSERT_NE(MakeActor(capsule, true, 1, NxVec3(0, 5, 0)), nullptr);
        ASSERT_NE(MakeActor(plane, false, 0, NxVec3(0, 0, 0)), nullptr);

        FILE* f = std::tmpfile();
        // This gravity differs from the -9.8 the scene was created with, so a test can tell that
        // the loaded value came from the file.
        WriteLevelHeader(f, NxVec3(0, -5, 1));
        // The header call writes the gravity too, so stepping back over its three floats gives the
        // boundary between them: 49 - 12 = 37.
        m_Ends.push_back(std::ftell(f) - 12);
        m_Ends.push_back(std::ftell(f));
        levelio::WriteI32(f, int32_t(g_Scene->getNbActors()));
        m_Ends.push_back(std::ftell(f));
        for (NxU32 i = 0; i < g_Scene->getNbActors(); ++i) {
            WriteActor(f, g_Scene->getActors()[i]);
            m_Ends.push_back(std::ftell(f));
        }
        levelio::WriteI32(f, 41);  // the highest object id in use
        m_Ends.push_back(std::ftell(f));
        levelio::WriteI32(f, 2);
        m_Ends.push_back(std::ftell(f));
        NxFixedJointDesc fixed;
        WriteJoint(f, 0, 0, fixed);  // both ids 0: only the two words
        NxD6JointDesc d6;
        WriteJoint(f, 7, 0, d6);  // no image for this kind
        // Everything before this offset is required for a load to succeed. The two track counts
        // after it may be cut off.
        m_JointsEnd = std::ftell(f);
        levelio::WriteU32(f, 0);  // no tracks
        levelio::WriteU32(f, 0);  // no targets
        std::rewind(f);
        m_Bytes.assign(size_t(levelio::BytesLeft(f)), '\0');
        std::fread(m_Bytes.data(), 1, m_Bytes.size(), f);
        std::fclose(f);
        ClearLevel();
    }

    void WriteLevel(const std::string& bytes) const { m_Dir.Write("Data/Levels/test.lvl", bytes); }

    zn::test::TempDir m_Dir;
    std::string m_Bytes;
    // Nine offsets for the four actors: [0] is the gravity at 37, [1] the actor count at 49, [2]
    // the first actor at 53, [3] to [6] the ends of the actors, [7] the joint count and [8] the
    // first joint record. The id counter is the word four bytes before [7].
    std::vector<long> m_Ends;
    long m_JointsEnd = 0;
};

}  // namespace

TEST_F(LevelFile, LoadsActorsBodiesAndShapesAsWritten)
{
    WriteLevel(m_Bytes);
    // A value other than the stored 41, so the check below proves that the load replaces the
    // counter.
    g_LastObjectId = 3;
    ASSERT_EQ(LoadLevel("test.lvl"), 0);
    EXPECT_FALSE(IsBusy());
    EXPECT_STREQ(g_LevelHeader, "Quillamorn 3 serialize level ver 3.0");
    NxVec3 gravity;
    g_Scene->getGravity(gravity);
    EXPECT_EQ(gravity, NxVec3(0, -5, 1));
    EXPECT_EQ(g_LastObjectId, 41);
    ASSERT_EQ(g_Scene->getNbActors(), 4u);
    NxActor** actors = g_Scene->getActors();

    EXPECT_TRUE(actors[0]->isDynamic());
    EXPECT_FLOAT_EQ(actors[0]->getMass(), 2);
    EXPECT_FLOAT_EQ(actors[0]->getLinearDamping(), 0.25f);
    EXPECT_EQ(actors[0]->getGroup(), 2);
    EXPECT_EQ(actors[0]->getGlobalPosition(), NxVec3(1, 2, 3));
    ASSERT_EQ(actors[0]->getNbShapes(), 1u);
    NxShape* box = actors[0]->getShapes()[0];
    ASSERT_NE(box->isBox(), nullptr);
    EXPECT_EQ(box->isBox()->getDimensions(), NxVec3(1, 0.5f, 0.5f));
    EXPECT_EQ(box->getGroup(), 2);

    EXPECT_FALSE(actors[1]->isDynamic());
    NxShape* trigger = actors[1]->getShapes()[0];
    ASSERT_NE(trigger->isSphere(), nullptr);
    EXPECT_FLOAT_EQ(trigger->isSphere()->getRadius(), 2);
    EXPECT_TRUE(trigger->getFlag(NX_TRIGGER_ENABLE));
    EXPECT_EQ(trigger->getGroup(), 3);

    NxShape* capsule = actors[2]->getShapes()[0];
    ASSERT_NE(capsule->isCapsule(), nullptr);
    EXPECT_FLOAT_EQ(capsule->isCapsule()->getHeight(), 2);
    EXPECT_EQ(capsule->getLocalPosition(), NxVec3(0, 1, 0));
    EXPECT_EQ(capsule->getGroup(), 9);

    ASSERT_NE(actors[3]->getShapes()[0]->isPlane(), nullptr);
    EXPECT_EQ(g_Scene->getNbJoints(), 0u);  // neither joint record makes a joint
}

TEST_F(LevelFile, AFileThatDoesNotOpenChangesNothing)
{
    CreateScene(0, -9.8f, 0);
    NxSphereShapeDesc sphere;
    sphere.radius = 1;
    MakeActor(sphere, false, 0, NxVec3());
    ClearGameFlags(GF_BUSY);
    SetGameFlags(GF_TRANSITION);
    EXPECT_EQ(LoadLevel("missing.lvl"), E_FAIL);
    // A file that cannot be opened leaves the old scene standing, unlike a failure partway through
    // the records, which empties it.
    EXPECT_EQ(g_Scene->getNbActors(), 1u);
    EXPECT_TRUE(HasGameFlags(GF_TRANSITION));
    // The flags are global, so one left set here would carry over into whichever test runs next.
    ClearGameFlags(GF_TRANSITION);
}

TEST_F(LevelFile, ATruncatedFileFailsWithAnEmptySceneAndTheBusyFlagCleared)
{
    // Every cut before the joints end (each record boundary, and a byte inside each record)
    // fails; a level whose track sections are cut still loads, as the track readers allow.
    std::vector<long> cuts = m_Ends;
    // The midpoint of two neighbouring boundaries lies inside the record between them. For the
    // gravity it is (37 + 49) / 2 = 43, in the middle of its second float. With the nine
    // boundaries and the two cuts added below, 19 lengths are tried.
    for (size_t i = 0; i + 1 < m_Ends.size(); ++i) cuts.push_back((m_Ends[i] + m_Ends[i + 1]) / 2);
    cuts.push_back(0);
    cuts.push_back(m_JointsEnd - 4);
    for (long cut : cuts) {
        WriteLevel(m_Bytes.substr(0, size_t(cut)));
        EXPECT_EQ(LoadLevel("test.lvl"), E_FAIL) << "cut at " << cut;
        EXPECT_FALSE(IsBusy());
        EXPECT_EQ(g_Scene->getNbActors(), 0u) << "cut at " << cut;
    }
    WriteLevel(m_Bytes.substr(0, size_t(m_JointsEnd)));
    EXPECT_EQ(LoadLevel("test.lvl"), 0);
    EXPECT_EQ(g_Scene->getNbActors(), 4u);
}

TEST_F(LevelFile, DamagedRecordsFailCleanly)
{
    const long firstActor = m_Ends[2];
    // The box actor's record is a 92-byte actor image, one byte, a 120-byte body image and a
    // 4-byte shape count, so its shape record starts 217 bytes in, at 270. A type word comes first
    // there and the shape image follows at 274.
    const long shapeRecord = firstActor + 92 + 1 + 120 + 4;  // the box actor's shape record
    // Takes the bytes by value and returns the patched copy, so m_Bytes stays intact and each case
    // has exactly one damaged word. The bytes go in lowest first, as the file stores them.
    auto put = [](std::string bytes, long at, uint32_t v) {
        for (int i = 0; i < 4; ++i) bytes[size_t(at + i)] = char(v >> (8 * i));
        return bytes;
    };
    // Each row overwrites one 32-bit word. The shape group is a 16-bit field, so 0x40 there means
    // group 64 and also writes a zero over the material index beside it. The type row puts 1, a
    // sphere, into the image of a record that says box.
    const struct {
        const char* what;
        std::string bytes;
    } cases[] = {
        {"negative actor count", put(m_Bytes, m_Ends[1], 0xFFFFFFFFu)},
        {"actor count past the records", put(m_Bytes, m_Ends[1], 0x7FFFFFFFu)},
        {"non-finite gravity", put(m_Bytes, m_Ends[0], 0x7FC00000u)},
        {"non-finite pose", put(m_Bytes, firstActor + 36, 0x7F800000u)},
        {"actor group above 31", put(m_Bytes, firstActor + 60, 32)},
        {"non-finite mass", put(m_Bytes, firstActor + 93 + 60, 0xFF800000u)},
        {"negative shape count", put(m_Bytes, firstActor + 93 + 120, 0x80000000u)},
        {"huge shape count", put(m_Bytes, firstActor + 93 + 120, 0x10000000u)},
        {"shape type word contradicting its record", put(m_Bytes, shapeRecord + 4, 1)},
        {"shape group above 31", put(m_Bytes, shapeRecord + 4 + 56, 0x00000040u)},
        {"user-data word without an object record", put(m_Bytes, firstActor + 64, 1)},
        {"negative joint count", put(m_Bytes, m_Ends[m_Ends.size() - 2], 0xFFFFFFFEu)},
        // The next object made would have stepped a signed counter past its largest value.
        {"object id counter at its largest",
         put(m_Bytes, m_Ends[m_Ends.size() - 2] - 4, 0x7FFFFFFFu)},
        {"negative object id counter", put(m_Bytes, m_Ends[m_Ends.size() - 2] - 4, 0x80000000u)},
    };
    for (const auto& c : cases) {
        WriteLevel(c.bytes);
        EXPECT_EQ(LoadLevel("test.lvl"), E_FAIL) << c.what;
        EXPECT_FALSE(IsBusy()) << c.what;
        EXPECT_EQ(g_Scene->getNbActors(), 0u) << c.what;
    }
}

// ---------------------------------------------------------------------------------------------
// Levels made from a blueprint, with objects and joints

namespace {

// Scene and material files of these tests, under names no other test uses: the XML cache keeps
// a document for the rest of the run under its path text.
const char* const kTestMaterials = R"(<Materials>
  <Material name="lvl_red" density="4"><NxMaterial restitution="0.8"/></Material>
</Materials>)";

// The material named here sets the flag that the loading test looks for on the first object. It
// also means that the object's record in the file carries a material name.
const char* const kBrick = R"(<Object type="brick" name="brick">
  <Shapes><box dimensions="2 1 1" translation="0 0.5 0"/></Shapes>
  <material name="lvl_red"/>
</Object>)";

// Top and bob become objects joined by a hinge. The post has type None, so its actor carries no
// object and the fixed joint to it has no object id to store. Bob has two shapes, which tests how
// a record with more than one shape is read back.
const char* const kHinge = R"(<Scene>
  <Object type="brick" name="top"><Shapes><box dimensions="1 1 1" translation="0 4 0"/></Shapes></Object>
  <Object type="brick" name="bob"><Shapes><sphere radius="0.5" translation="0 2 0"/><box dimensions="0.2 2 0.2" translation="0 3 0"/></Shapes></Object>
  <Object type="None" name="post"><Shapes><box dimensions="0.2 0.2 0.2" translation="0 6 0" trigger="1"/></Shapes></Object>
  <Joint type="NX_JOINT_REVOLUTE" object1="top" object2="bob" anchor="0 3.5 0" axis="1 0 0"/>
  <Joint type="NX_JOINT_FIXED" object1="post" object2="top" anchor="0 5 0"/>
</Scene>)";

// The mesh cache outlives the physics SDK that other tests release, so each fixture cooks a mesh
// of a name of its own.
std::string RockObject(const std::string& mesh)
{
    // The box comes after the convex shape on purpose. The mesh name is stored behind the convex
    // image, and if it were not consumed exactly the box record would be read from the wrong
    // place.
    return R"(<Object type="None" name="rock"><Shapes><convex data=")" + mesh +
           R"("/><box dimensions="0.5 0.5 0.5"/></Shapes></Object>)";
}

// The spawn order fixes the numbering that the tests use. Three bricks stand at x = -4, -2 and 0
// with ids 1 to 3, then come top with 4 and bob with 5. The post and the rock follow as actors 5
// and 6 of the scene, counted from 0, with no id.
const char* const kBlueprint = R"(<level gravity="0 -9.8 0">
  <spawn file="Data/Objects/lvltest_brick.xml" at="-4 0 10" step="2 0 0" count="3"/>
  <spawn file="Data/Objects/lvltest_hinge.xml" at="5 0 0"/>
  <spawn file="Data/Objects/lvltest_rock.xml" at="0 3 -5"/>
  <track name="track/track" type="1">
    <point pos="-30 0 -20" tangent="1 0 0" direction="1 0 0" up="0 1 0"/>
    <point pos="0 0 -20" tangent="1 0 0" direction="1 0 0" up="0 1 0"/>
  </track>
  <target track="track/track" mode="1" speed="0.07">
    <item object="bob" pos="5 2 0"/>
  </target>
</level>)";

// A tetrahedron as a mesh file: vertex count, the points, triangle count, the indices.
std::string RockMesh()
{
    std::string bytes = I32(4);
    const float points[] = {0, 0, 0, 1, 0, 0, 0, 1, 0, 0, 0, 1};
    for (float f : points) {
        uint32_t u;
        // Copies the bits of the float without converting its value, so 1.0 is stored as 3F800000
        // and not as the integer 1.
        std::memcpy(&u, &f, 4);
        bytes += I32(int32_t(u));
    }
    bytes += I32(4);
    const int32_t triangles[] = {0, 1, 2, 0, 1, 3, 0, 2, 3, 1, 2, 3};
    for (int32_t i : triangles) bytes += I32(i);
    return bytes;
}

class BlueprintLevel : public testing::Test {
protected:
    // Writes the source files into a temporary folder, builds the level from the blueprint, saves
    // it and keeps the bytes. The working directory has to change before the build, because the
    // blueprint and its object files are named by relative paths.
    void SetUp() override
    {
        ASSERT_EQ(CreatePhysics(), 0);
        ASSERT_TRUE(EnsureBrickClass());
        // Relative paths are cache keys: forget documents read from another test's folder.
        g_XMLCache.Clear();
        m_Old = std::filesystem::current_path();
        m_Dir.Write("Data/Materials/materials.xml", kTestMaterials);
        m_Dir.Write("Data/Objects/lvltest_brick.xml", kBrick);
        m_Dir.Write("Data/Objects/lvltest_hinge.xml", kHinge);
        static int rocks = 0;
        // The object asks for the mesh in mixed case while the file below is written in lower
        // case. Where file names are case-sensitive, the mesh is found only if the game lowers the
        // name first.
        const std::string mesh = "LvlTest_Rock" + std::to_string(++rocks) + ".nxm";
        m_Dir.Write("Data/Objects/lvltest_rock.xml", RockObject(mesh));
        m_Dir.Write("Data/NxMeshes/lvltest_rock" + std::to_string(rocks) + ".nxm", RockMesh());
        m_Dir.Write("blueprint.xml", kBlueprint);
        std::filesystem::create_directories(m_Dir.path() / "Data" / "Levels");
        std::filesystem::current_path(m_Dir.path());
        g_GameFolder = Wide(m_Dir.path().string());

        // Starting the counter at 0 gives the first object id 1, which the expected ids below rely
        // on.
        g_LastObjectId = 0;
        ASSERT_EQ(BuildLevelFromBlueprint("blueprint.xml", m_Level), 0);
        FILE* f = std::fopen("Data/Levels/blueprint.lvl", "wb");
        ASSERT_EQ(WriteLevelFile(f, m_Level), 0);
        std::fclose(f);
        // Read only after fclose, which flushes the stream; before that the end of the file could
        // still be sitting in its buffer.
        m_Bytes = zn::test::ReadFile(m_Dir / "Data/Levels/blueprint.lvl");
        ClearLevel();
    }
    // The working directory belongs to the whole process, so later tests would otherwise start in
    // a temporary folder that no longer exists.
    void TearDown() override { std::filesystem::current_path(m_Old); }

    // The tracks section: a count, one track of two points; then the targets section with
    // one target of one item.
    size_t TracksOffset() const
    {
        // Counts back from the end of the file: 127 bytes of tracks and 79 of targets, 206
        // together. The 11 is the length of "track/track", a point is four vectors (48 bytes), and
        // an item is three vectors and an object id (40). A change to the track or target in the
        // blueprint must be matched here.
        return m_Bytes.size() - (4 + 4 + 11 + 4 + 4 + 4 + 2 * 48) - (4 + 4 + 11 + 4 + 16 + 40);
    }

    // Returns the objects in the order of the scene's actors and skips actors that carry none. An
    // object carried by several actors would be listed once for each of them.
    static std::vector<CGrObject*> Objects()
    {
        std::vector<CGrObject*> out;
        for (NxU32 i = 0; i < g_Scene->getNbActors(); ++i)
            if (CGrObject* o = CGrObject::FromUserData(g_Scene->getActors()[i]->userData))
                out.push_back(o);
        return out;
    }

    zn::test::TempDir m_Dir;
    std::filesystem::path m_Old;
    LevelBlueprint m_Level;
    std::string m_Bytes;
};

}  // namespace

TEST_F(BlueprintLevel, LoadsActorsObjectsAndJointsAsBuilt)
{
    // If loading handed out fresh numbers, the ids would start at 101. The stored ids 1 to 5 must
    // come back instead, and the counter with them.
    g_LastObjectId = 100;
    ASSERT_EQ(LoadLevel("blueprint.lvl"), 0);
    EXPECT_FALSE(IsBusy());
    // Three bricks, the two hinge objects, the post and the rock, which carry no object.
    ASSERT_EQ(g_Scene->getNbActors(), 7u);
    const std::vector<CGrObject*> objects = Objects();
    ASSERT_EQ(objects.size(), 5u);
    for (size_t i = 0; i < objects.size(); ++i) {
        EXPECT_EQ(objects[i]->m_Type, 4);
        EXPECT_EQ(objects[i]->m_Id, int32_t(i + 1));  // ids as made, not as counted on load
    }
    EXPECT_EQ(g_LastObjectId, 5);
    EXPECT_EQ(objects[0]->m_Flags & OF_HAS_MATERIAL, OF_HAS_MATERIAL);
    EXPECT_EQ(objects[4]->m_Actor->getNbShapes(), 2u);
    EXPECT_TRUE(objects[0]->m_Actor->isDynamic());
    EXPECT_FALSE(g_Scene->getActors()[5]->isDynamic());  // the trigger post
    // The convex shape finds its mesh again by the name stored after its image.
    NxActor* rock = g_Scene->getActors()[6];
    ASSERT_EQ(rock->getNbShapes(), 2u);
    ASSERT_NE(rock->getShapes()[0]->isConvexMesh(), nullptr);
    EXPECT_EQ(rock->getShapes()[0]->isConvexMesh()->getConvexMesh().getNbVertices(), 4u);

    // The hinge joins its two objects; the fixed joint to the post becomes one to the world.
    ASSERT_EQ(g_Scene->getNbJoints(), 2u);
    // The scene keeps one iterator for its joints, so it has to be reset before the walk. The
    // hinge comes first, as in the object file.
    g_Scene->resetJointIterator();
    NxJoint* hinge = g_Scene->getNextJoint();
    NxJoint* fixed = g_Scene->getNextJoint();
    ASSERT_EQ(hinge->getType(), NX_JOINT_REVOLUTE);
    NxActor *a = nullptr, *b = nullptr;
    hinge->getActors(&a, &b);
    EXPECT_EQ(a, objects[3]->m_Actor);
    EXPECT_EQ(b, objects[4]->m_Actor);
    EXPECT_NEAR(hinge->getGlobalAnchor().y, 3.5f, 1e-4f);
    ASSERT_EQ(fixed->getType(), NX_JOINT_FIXED);
    fixed->getActors(&a, &b);
    // A null actor stands for the world in the physics engine. The post had no id to store, so the
    // loaded joint holds top against the world.
    EXPECT_EQ(a, nullptr);
    EXPECT_EQ(b, objects[3]->m_Actor);

    // Objects made after the level take the numbers after the stored counter.
    CGrObject next;
    EXPECT_EQ(next.m_Id, 6);
}

TEST_F(BlueprintLevel, ObjectRecordsThatCannotBeReadFailTheWholeLevel)
{
    // The first actor's object record: type code, id, flags, material name.
    const size_t record = 37 + 12 + 4 + 92 + 1 + 120 + 4 + 4 + 100;
    auto put = [this](size_t at, uint32_t v) {
        std::string bytes = m_Bytes;
        for (int i = 0; i < 4; ++i) bytes[at + size_t(i)] = char(v >> (8 * i));
        return bytes;
    };
    // The last row counts back from the tracks. The fixed joint's record takes 12 + 104 = 116
    // bytes and the hinge's 12 + 168 = 180, and a further 12 lead to the type word inside the
    // hinge's image. It gets 8, a fixed joint, while the record in front still says 1.
    const struct {
        const char* what;
        std::string bytes;
    } cases[] = {
        {"a type code the factory does not know", put(record, 99)},
        {"a material name longer than 259 bytes", put(record + 12, 300)},
        {"a negative material name length", put(record + 12, 0xFFFFFFF0u)},
        {"a material name past the end of the file", put(record + 12, 0x00FFFFFFu)},
        // The hinge's record: two ids, the type, then the image that repeats the type.
        {"a joint type word contradicting its record", put(TracksOffset() - 116 - 180 + 12, 8)},
    };
    for (const auto& c : cases) {
        m_Dir.Write("Data/Levels/bad.lvl", c.bytes);
        EXPECT_EQ(LoadLevel("bad.lvl"), E_FAIL) << c.what;
        EXPECT_FALSE(IsBusy()) << c.what;
        EXPECT_EQ(g_Scene->getNbActors(), 0u) << c.what;
    }
}

TEST_F(BlueprintLevel, EveryTruncationBeforeTheTracksFails)
{
    const size_t tracks = TracksOffset();
    // Guards the offset arithmetic: the name must start right after the track count and the name
    // length, 8 bytes in. If the layout shifts, the test stops here instead of cutting in the
    // wrong places.
    ASSERT_EQ(m_Bytes.substr(tracks + 8, 11), "track/track");
    // A step of 7 keeps the number of loads down and still moves the cut through each position in
    // a 4-byte word: 0, 7, 14 and 21 leave remainders 0, 3, 2 and 1.
    for (size_t cut = 0; cut < tracks; cut += 7) {
        m_Dir.Write("Data/Levels/cut.lvl", m_Bytes.substr(0, cut));
        ASSERT_EQ(LoadLevel("cut.lvl"), E_FAIL) << "cut at " << cut;
        ASSERT_FALSE(IsBusy());
        ASSERT_EQ(g_Scene->getNbActors(), 0u) << "cut at " << cut;
    }
    // Cut track sections are read as the track manager reads them: the level stays.
    m_Dir.Write("Data/Levels/cut.lvl", m_Bytes.substr(0, tracks + 20));
    // The name ends 19 bytes into the section, so this cut falls one byte into the word after it.
    // The actors and joints were already complete, and the load still succeeds.
    EXPECT_EQ(LoadLevel("cut.lvl"), 0);
    EXPECT_EQ(g_Scene->getNbActors(), 7u);
}

TEST_F(BlueprintLevel, ItsTracksAndTargetsComeInWithTheLevelAndRun)
{
    // The manager keeps its tracks when a level is cleared, so older ones are removed first and
    // the track found below is known to come from this load.
    g_TrackManager.Clear();
    ASSERT_EQ(LoadLevel("blueprint.lvl"), 0);
    ASSERT_EQ(g_TrackManager.tracks.count(u"track/track"), 1u);
    znTrack* track = g_TrackManager.tracks.at(u"track/track");
    EXPECT_TRUE(track->IsRunning());
    ASSERT_EQ(track->points.size(), 2u);
    EXPECT_FALSE(track->samples.empty());
    ASSERT_EQ(track->targets.size(), 1u);
    const znTrackTarget* target = track->targets[0].target;
    EXPECT_EQ(target->mode, ZN_TARGET_ONCE);
    ASSERT_EQ(target->items.size(), 1u);
    // The item found the object the blueprint named (bob) by its id; the object is carried now.
    const int32_t id = m_Level.targets[0].items[0].objectId;
    ASSERT_NE(id, 0);
    NxActor* bob = FindActorByObjectId(id);
    ASSERT_NE(bob, nullptr);
    EXPECT_EQ(target->items.front().actor, bob);
    EXPECT_EQ(CGrObject::FromUserData(bob->userData)->m_Flags & OF_CARRIED, OF_CARRIED);
    // Clearing the level takes the object off its track, and the emptied target goes.
    ClearLevel();
    // The track pointer is still good after ClearLevel, because the manager owns the track and
    // keeps it until its own Clear on the next line.
    EXPECT_TRUE(track->targets.empty());
    g_TrackManager.Clear();
}

TEST_F(BlueprintLevel, DamagedTrackSectionsKeepTheLevelAndOnlyWholePoints)
{
    const size_t tracks = TracksOffset();
    // Cut inside the second point: the track keeps its first point, no targets are read.
    const size_t points = tracks + 4 + 4 + 11 + 4 + 4 + 4;
    // In the third case the reader runs on past the two real points into the 79 bytes of the
    // target section. One more whole point of 48 bytes fits and the remaining 31 do not make
    // another, so three points are kept and nothing is left to read as targets.
    const struct {
        const char* what;
        std::string bytes;
        size_t keptPoints;
    } cases[] = {
        {"cut inside the second point", m_Bytes.substr(0, points + 48 + 20), 1},
        {"cut inside the first point", m_Bytes.substr(0, points + 20), 0},
        {"a point count far past the end",
         m_Bytes.substr(0, points - 4) + I32(0x7FFFFFFF) + m_Bytes.substr(points), 3},
    };
    for (const auto& c : cases) {
        // Without this, the track from the case before would still be in the manager and its
        // points could be mistaken for the new ones.
        g_TrackManager.Clear();
        m_Dir.Write("Data/Levels/cut.lvl", c.bytes);
        ASSERT_EQ(LoadLevel("cut.lvl"), 0) << c.what;
        EXPECT_EQ(g_Scene->getNbActors(), 7u) << c.what;
        znTrack* track = g_TrackManager.tracks.at(u"track/track");
        EXPECT_EQ(track->points.size(), c.keptPoints) << c.what;
        EXPECT_TRUE(track->targets.empty()) << c.what;
    }
    g_TrackManager.Clear();
}

TEST_F(LevelFile, AHeaderWithoutItsNulIsCutAndTheLevelStillLoads)
{
    std::string bytes = m_Bytes;
    // Overwrites the closing NUL along with the text. Loading must not depend on what the header
    // says, and the copy kept in memory must still end in a NUL, so 36 of the 37 letters remain.
    for (size_t i = 0; i < kLevelHeaderSize; ++i) bytes[i] = 'h';
    WriteLevel(bytes);
    ASSERT_EQ(LoadLevel("test.lvl"), 0);
    EXPECT_EQ(std::string(g_LevelHeader), std::string(kLevelHeaderSize - 1, 'h'));
    EXPECT_EQ(g_Scene->getNbActors(), 4u);
}

// ---------------------------------------------------------------------------------------------
// Objects carried by several actors

namespace {

// Stands in for the cloth while the game has no cloth class: an object carried by its main
// actor and further actors, whose own record holds the records of the others.
class TestCluster : public CGrObject {
public:
    // Writes the base record, the number of actors with the main one included, and then the
    // records of the others. The main actor is left out because this object record is itself part
    // of that actor's record.
    HRESULT Save(FILE* file) override
    {
        if (FAILED(CGrObject::Save(file))) return E_FAIL;
        levelio::WriteI32(file, int32_t(m_ExtraActors.size()));
        for (NxActor* actor : m_ExtraActors)
            if (actor != m_Actor) WriteActor(file, actor);
        return 0;
    }
    // Reads in the order Save wrote. m_Actor must already be set, since it becomes the first entry
    // of the list. A count below 1 is refused because the main actor is part of it, and too large
    // a count ends when ReadActor finds no further record.
    HRESULT Load(FILE* file) override
    {
        int32_t count;
        if (FAILED(CGrObject::Load(file)) || !levelio::ReadI32(file, count) || count < 1)
            return E_FAIL;
        m_ExtraActors = {m_Actor};
        for (int32_t i = 1; i < count; ++i) {
            NxActor* actor = ReadActor(file);
            if (!actor) return E_FAIL;
            actor->userData = this;
            m_ExtraActors.push_back(actor);
        }
        return 0;
    }
};

// Registers the test class if the factory cannot make a "cloth" yet. It finds out by trying, which
// needs an actor to hand over, so a small probe is created and released again before the caller
// counts actors.
void EnsureClusterClass()
{
    NxSphereShapeDesc sphere;
    sphere.radius = 0.1f;
    NxActor* probe = MakeActor(sphere, true, 0, NxVec3());
    if (!CreateObject("cloth", probe))
        RegisterObjectClass(OT_CLOTH, [](NxActor*) -> CGrObject* {
            auto* object = new TestCluster();
            object->m_Type = OT_CLOTH;
            return object;
        });
    ReleaseActor(probe);
}

}  // namespace

TEST_F(LevelFile, AnObjectOfFiveActorsCountsFiveAndTheNextRecordFollowsIt)
{
    EnsureClusterClass();
    NxSphereShapeDesc sphere;
    sphere.radius = 0.25f;
    std::vector<NxActor*> particles;
    for (int i = 0; i < 5; ++i)
        particles.push_back(MakeActor(sphere, true, 0, NxVec3(float(i), 3, 0)));
    CGrObject* cluster = CreateObject("cloth", particles[0]);
    ASSERT_NE(cluster, nullptr);
    // The list includes the main actor, as Save expects: its count is then five while it writes
    // four further records.
    cluster->m_ExtraActors = particles;
    for (NxActor* p : particles) p->userData = cluster;
    NxBoxShapeDesc box;
    box.dimensions.set(1, 1, 1);
    MakeActor(box, true, 0, NxVec3(9, 9, 9));

    LevelBlueprint none;
    FILE* f = std::fopen((m_Dir.path() / "Data/Levels/cluster.lvl").string().c_str(), "wb");
    ASSERT_EQ(WriteLevelFile(f, none), 0);
    std::fclose(f);
    // Two top-level records, counted as five for the cluster and one after it.
    const std::string bytes = zn::test::ReadFile(m_Dir / "Data/Levels/cluster.lvl");
    // The count word follows the 37-byte header and the 12 bytes of gravity. It holds the number
    // of actors, five in the cluster and the box, though only two records stand at the top level.
    EXPECT_EQ(bytes.substr(49, 4), I32(6));

    ASSERT_EQ(LoadLevel("cluster.lvl"), 0);
    ASSERT_EQ(g_Scene->getNbActors(), 6u);
    CGrObject* loaded = CGrObject::FromUserData(g_Scene->getActors()[0]->userData);
    ASSERT_NE(loaded, nullptr);
    EXPECT_EQ(loaded->m_ExtraActors.size(), 5u);
    EXPECT_EQ(CGrObject::FromUserData(g_Scene->getActors()[4]->userData), loaded);
    // The actor after the cluster was read as a record of its own.
    const NxVec3 last = g_Scene->getActors()[5]->getGlobalPosition();
    // The loader has to count the cluster's record as five actors before it goes on. If it counted
    // one, it would look for more records after the box and run into the id counter.
    EXPECT_NEAR(last.x, 9, 1e-4f);
    EXPECT_EQ(g_Scene->getActors()[5]->getShapes()[0]->getType(), NX_SHAPE_BOX);
}

TEST_F(LevelFile, ActorRecordsNestedInsideObjectRecordsAreBounded)
{
    // Each cluster's record holds the record of the next cluster's actor: a chain as deep as
    // the file is long, which only a damaged file makes.
    EnsureClusterClass();
    // Writes a level whose clusters form a chain, each holding the main actor of the next, so that
    // saving the first actor saves the rest inside it. It clears the scene first, which lets the
    // test call it twice with different depths.
    auto write = [this](int depth) {
        ClearLevel();
        NxSphereShapeDesc sphere;
        sphere.radius = 0.25f;
        std::vector<CGrObject*> clusters;
        for (int i = 0; i < depth; ++i) {
            NxActor* actor = MakeActor(sphere, true, 0, NxVec3(float(i), 3, 0));
            clusters.push_back(CreateObject("cloth", actor));
            clusters.back()->m_ExtraActors = {actor};
        }
        for (int i = 0; i + 1 < depth; ++i)
            clusters[size_t(i)]->m_ExtraActors.push_back(clusters[size_t(i) + 1]->m_Actor);
        FILE* f = std::fopen((m_Dir.path() / "Data/Levels/nested.lvl").string().c_str(), "wb");
        WriteLevelHeader(f, NxVec3(0, -9.8f, 0));
        // The count covers the first cluster's own two actors; the ones deeper in the chain are
        // not added. For a depth of 3 the file says 2, yet three actors are in the scene after
        // loading.
        levelio::WriteI32(f, 2);  // the first cluster counts its two actors
        WriteActor(f, clusters[0]->m_Actor);
        levelio::WriteI32(f, g_LastObjectId);
        levelio::WriteI32(f, 0);
        levelio::WriteU32(f, 0);
        levelio::WriteU32(f, 0);
        std::fclose(f);
    };
    // Reading a nested record calls the actor reader again from inside an object's Load, so the
    // depth of the file becomes the depth of the call stack. Three levels must load and twelve
    // must be refused, which puts the limit somewhere between them.
    write(3);
    ASSERT_EQ(LoadLevel("nested.lvl"), 0);
    EXPECT_EQ(g_Scene->getNbActors(), 3u);
    write(12);
    EXPECT_EQ(LoadLevel("nested.lvl"), E_FAIL);
    EXPECT_FALSE(IsBusy());
    EXPECT_EQ(g_Scene->getNbActors(), 0u);
}

// A joint to an actor that carries no object is stored against the world where it stood: the
// object it holds stays where it was built. Stored in the post's own frame, the joint pulled
// the railway level's hanging bricks to the middle of the board.
TEST_F(BlueprintLevel, AJointToAnActorWithoutAnObjectHoldsWhereItWasBuilt)
{
    ASSERT_EQ(LoadLevel("blueprint.lvl"), 0);
    g_Scene->resetJointIterator();
    // Steps over the hinge, which comes first; the fixed joint is the second one.
    g_Scene->getNextJoint();
    NxJoint* fixed = g_Scene->getNextJoint();
    ASSERT_NE(fixed, nullptr);
    ASSERT_EQ(fixed->getType(), NX_JOINT_FIXED);
    const NxVec3 anchor = fixed->getGlobalAnchor();
    // The hinge file puts the anchor at (0, 5, 0) and the blueprint spawns it at (5, 0, 0), so in
    // the world it stands at (5, 5, 0).
    EXPECT_NEAR(anchor.x, 5.0f, 1e-4f);
    EXPECT_NEAR(anchor.y, 5.0f, 1e-4f);
    EXPECT_NEAR(anchor.z, 0.0f, 1e-4f);

    NxActor* top = Objects()[3]->m_Actor;
    const NxVec3 built = top->getGlobalPosition();
    // Sixty steps of 0.017 make about one second. A body falling freely at 9.8 would drop some 5
    // units in that time, so staying within 0.05 shows that the joint holds it and does not drag
    // it elsewhere.
    for (int i = 0; i < 60; ++i) StepPhysics(0.017f);
    EXPECT_LT(top->getGlobalPosition().distance(built), 0.05f);
}
