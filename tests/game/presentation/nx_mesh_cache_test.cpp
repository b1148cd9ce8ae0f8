// Convex meshes cooked from the files under "Data/NxMeshes/", and mesh files that lie.
#include <gtest/gtest.h>

#include <cstring>

#include "game/presentation/nx_mesh_cache.h"
#include "platform/win32/windows.h"
#include "tests/support/test_support.h"

namespace {

// The raw four bytes in the machine's own order, little-endian on x86: Int(8) gives 08 00 00 00.
std::string Int(int32_t v) { return std::string(reinterpret_cast<const char*>(&v), 4); }
std::string Floats(std::initializer_list<float> v)
{
    std::string out;
    for (float f : v) out.append(reinterpret_cast<const char*>(&f), 4);
    return out;
}

// A cube's eight corners and no triangles, or with the given triangle records.
std::string CubeFile(int32_t vertexCount = 8, int32_t triangleCount = 0, std::string triangles = "")
{
    // vertexCount is only what the header claims. Eight corners of 12 bytes are written whatever
    // it says, so a plain cube takes 4 + 96 + 4 = 104 bytes.
    std::string out = Int(vertexCount);
    // The three low bits of i pick the signs of x, y and z: i = 5, binary 101, gives 1, -1, 1.
    for (int i = 0; i < 8; ++i)
        out += Floats({i & 1 ? 1.f : -1.f, i & 2 ? 1.f : -1.f, i & 4 ? 1.f : -1.f});
    return out + Int(triangleCount) + triangles;
}

class MeshCacheTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        sdk = NxCreatePhysicsSDK(NX_PHYSICS_SDK_VERSION);
        ASSERT_NE(sdk, nullptr);
        char previous[1024];
        GetCurrentDirectoryA(sizeof previous, previous);
        m_Previous = previous;
        // Mesh files are found relative to the current folder, so the test moves into its scratch
        // folder.
        ASSERT_TRUE(SetCurrentDirectoryA(dir.path().string().c_str()));
    }
    void TearDown() override
    {
        // The meshes belong to the SDK and must go back to it before it is released itself.
        cache.ReleaseAll(sdk);
        sdk->release();
        // Leave the scratch folder before its destructor removes it, as Windows does not delete a
        // current folder.
        SetCurrentDirectoryA(m_Previous.c_str());
    }
    zn::test::TempDir dir;
    NxPhysicsSDK* sdk = nullptr;
    CNxMeshManager cache{true};
    std::string m_Previous;
};

TEST_F(MeshCacheTest, AFileIsCookedOnceAndNamedByItsLowerCaseName)
{
    dir.Write("Data/NxMeshes/rock.bin", CubeFile(8, 1, Int(0) + Int(1) + Int(2)));
    NxConvexMesh* rock = cache.FindOrLoadConvex(sdk, "Rock.BIN");
    ASSERT_NE(rock, nullptr);
    EXPECT_EQ(cache.FindOrLoadConvex(sdk, "rock.bin"), rock);
    EXPECT_EQ(cache.GetCount(), 1u);
    EXPECT_STREQ(cache.GetName(rock), "rock.bin");
    // An address that is no mesh of this cache is looked up and answered with a text, never with
    // null.
    EXPECT_STREQ(cache.GetName(&cache), "NxMesh not found");
    EXPECT_STREQ(cache.GetName(nullptr), "Error in parameters");
    EXPECT_EQ(cache.FindOrLoadConvex(nullptr, "other.bin"), nullptr);
    EXPECT_EQ(cache.FindOrLoadConvex(sdk, "missing.bin"), nullptr);

    CNxMeshManager triangles(false);
    EXPECT_EQ(triangles.FindOrLoadTriangleMesh(sdk, "rock.bin"), nullptr);
    EXPECT_EQ(triangles.GetCount(), 0u);
}

TEST_F(MeshCacheTest, FilesWhoseCountsDoNotMatchTheirBytesAreRefused)
{
    const std::string cube = CubeFile();
    // Each count is checked against the bytes behind it. Nine corners need 108 bytes where 100
    // follow, and two triangles need 24 where 12 follow. The last case is consistent, zero and
    // zero, but makes no mesh.
    const struct {
        const char* name;
        std::string bytes;
    } cases[] = {{"empty", ""},
                 {"short_count", "\x08\x00"},
                 {"negative_vertices", CubeFile(-1)},
                 {"too_many_vertices", CubeFile(9)},
                 {"huge_vertices", CubeFile(0x7fffffff)},
                 {"no_triangle_count", cube.substr(0, cube.size() - 4)},
                 {"negative_triangles", CubeFile(8, -3)},
                 {"missing_triangles", CubeFile(8, 2, Int(0) + Int(1) + Int(2))},
                 {"no_vertices", CubeFile(0).substr(0, 4) + Int(0)}};
    for (const auto& c : cases) {
        dir.Write(std::string("Data/NxMeshes/") + c.name, c.bytes);
        EXPECT_EQ(cache.FindOrLoadConvex(sdk, c.name), nullptr) << c.name;
    }
    EXPECT_EQ(cache.GetCount(), 0u);
    // Nothing was cached for a file without a mesh: once mended it is read and cooked again.
    dir.Write("Data/NxMeshes/no_vertices", cube);
    EXPECT_NE(cache.FindOrLoadConvex(sdk, "no_vertices"), nullptr);
}

TEST(MemoryStream, ReadsStopAtWhatWasWritten)
{
    NxMemoryDualStream stream;
    // Four, four and one bytes make the length of 9 and are read back in the order they were
    // stored.
    stream.storeDword(0x01020304).storeFloat(2.5f).storeByte(7);
    EXPECT_EQ(stream.getLength(), 9u);
    EXPECT_EQ(stream.readDword(), 0x01020304u);
    EXPECT_EQ(stream.readFloat(), 2.5f);
    EXPECT_EQ(stream.readByte(), 7);
    EXPECT_EQ(stream.readDword(), 0u);  // past the end: zeros, and the position stays inside
    char buffer[8];
    // Filled with ones, so that the zero found in the last byte shows that the read wrote the
    // whole buffer.
    std::memset(buffer, 1, sizeof buffer);
    stream.readBuffer(buffer, sizeof buffer);
    EXPECT_EQ(buffer[7], 0);
    EXPECT_LE(stream.getReadPosition(), stream.getLength());
}

}  // namespace
