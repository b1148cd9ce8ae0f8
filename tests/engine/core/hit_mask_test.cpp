// Hit masks built from textures in memory: frames of a grid, widening, the hit test's geometry.
#include <gtest/gtest.h>

#include "engine/core/hit_mask.h"
#include "platform/d3d8/d3dx8.h"
#include "tests/platform/d3d8/d3d_fixture.h"

namespace {

using zn::test::Rgba;

// Holds a Direct3D window and at most one texture for each test. Load fills the texture, and a
// mask is then built from it in the test body.
class HitMaskTest : public ::testing::Test {
protected:
    // A fatal failure in SetUp makes GoogleTest skip the test body, so the tests may use the
    // device without checking it.
    void SetUp() override { ASSERT_NE(w.device, nullptr); }
    void TearDown() override
    {
        // Null when a test never got as far as a texture. TearDown runs before the fixture's
        // members are destroyed, so the texture goes while w still exists.
        if (texture) texture->Release();
    }
    // A 64 x 32 image, transparent but for the given opaque pixels.
    void Load(std::initializer_list<std::pair<int, int>> opaque, int width = 64, int height = 32)
    {
        std::vector<uint32_t> pixels((size_t)width * height, Rgba(255, 255, 255, 0));
        // The alpha is 200 and not 255, a value the threshold test uses as its exact limit.
        for (auto [x, y] : opaque) pixels[(size_t)y * width + x] = Rgba(255, 255, 255, 200);
        const std::string png = zn::test::EncodePng(width, height, pixels);
        // One mip level, in the managed pool, so that the level can be locked and read on the CPU.
        ASSERT_EQ(D3DXCreateTextureFromFileInMemoryEx(w.device, png.data(), (UINT)png.size(),
                                                      D3DX_DEFAULT, D3DX_DEFAULT, 1, 0,
                                                      D3DFMT_UNKNOWN, D3DPOOL_MANAGED, D3DX_DEFAULT,
                                                      D3DX_DEFAULT, 0, nullptr, nullptr, &texture),
                  D3D_OK);
    }
    zn::test::D3DWindow w{16, 16};
    IDirect3DTexture8* texture = nullptr;
};

TEST_F(HitMaskTest, FramesGoDownAColumnFirst)
{
    // A 2 x 1 grid cuts the 64 x 32 image into two frames of 32 x 32. Pixel (37, 6) falls into the
    // second one, at column 37 - 32 = 5.
    Load({{5, 5}, {37, 6}});
    const znMaskGrid grid{2, 1};
    znTextureDXMask mask(texture, "Button.png", nullptr, &grid, 0, true);
    ASSERT_TRUE(mask.HasCells());
    ASSERT_EQ(mask.GetCell(0)->Width(), 32);
    EXPECT_EQ(mask.GetCell(0)->Height(), 32);
    EXPECT_TRUE(mask.GetCell(0)->Test(5, 5));
    EXPECT_TRUE(mask.GetCell(1)->Test(5, 6));  // frame 1 starts at pixel column 32
    EXPECT_FALSE(mask.GetCell(1)->Test(5, 5));

    // One column and two rows give frames of 64 x 16. Row 6 lies above 16, so the same pixel now
    // belongs to frame 0 and keeps its column 37.
    const znMaskGrid column{1, 2};
    znTextureDXMask rows(texture, "Button.png", nullptr, &column, 0, true);
    EXPECT_EQ(rows.GetCell(0)->Width(), 64);
    EXPECT_EQ(rows.GetCell(1)->Height(), 16);
    EXPECT_TRUE(rows.GetCell(0)->Test(37, 6));
}

TEST_F(HitMaskTest, OnePixelWidensToItsNeighboursUnlessExact)
{
    Load({{5, 5}});
    for (bool exact : {false, true}) {
        znTextureDXMask mask(texture, "x.png", nullptr, nullptr, 0, exact);
        ASSERT_TRUE(mask.HasCells());
        int set = 0;
        for (int y = 0; y < 32; ++y)
            for (int x = 0; x < 64; ++x) {
                const bool on = mask.GetCell(0)->Test(x, y);
                set += on;
                if (on && !exact) {
                    // The bounds alone would accept a partly filled block. Together with the count
                    // of 9 below they prove that the full 3 x 3 block around (5, 5) is set and
                    // nothing else.
                    EXPECT_TRUE(x >= 4 && x <= 6 && y >= 4 && y <= 6);
                }
            }
        EXPECT_EQ(set, exact ? 1 : 9);
    }
}

TEST_F(HitMaskTest, ThresholdAndUVRect)
{
    Load({{40, 10}});
    znTextureDXMask high(texture, "x.png", nullptr, nullptr, 200, true);  // alpha 200 is not above
    EXPECT_FALSE(high.GetCell(0)->Test(40, 10));
    // The order is left, right, top, bottom, as fractions of the texture. From 0.5 to 1 covers
    // columns 32 to 63, so pixel 40 becomes column 8 of the mask.
    const znMaskUV right{0.5f, 1.f, 0.f, 1.f};
    znTextureDXMask part(texture, "x.png", &right, nullptr, 0, true);
    ASSERT_TRUE(part.HasCells());
    EXPECT_EQ(part.GetCell(0)->Width(), 32);
    EXPECT_TRUE(part.GetCell(0)->Test(8, 10));
    // In turn: an edge below 0, an edge above 1, left beyond right, and no height. Such a
    // rectangle is not clamped; the mask simply ends up without cells.
    const znMaskUV bad[] = {{-0.5f, 1.f, 0.f, 1.f},
                            {0.f, 1.5f, 0.f, 1.f},
                            {0.6f, 0.4f, 0.f, 1.f},
                            {0.f, 1.f, 0.5f, 0.5f}};
    for (const znMaskUV& uv : bad)
        EXPECT_FALSE(znTextureDXMask(texture, "x", &uv, nullptr, 0, true).HasCells());
}

TEST_F(HitMaskTest, HitTestGeometry)
{
    // Opaque left half of a 64 x 32 texture, one frame.
    std::initializer_list<std::pair<int, int>> none = {};
    Load(none);
    {
        D3DLOCKED_RECT locked;
        ASSERT_EQ(texture->LockRect(0, &locked, nullptr, 0), D3D_OK);
        // The alpha is the last of a pixel's four bytes, hence the + 3. Rows are stepped by the
        // locked pitch, which may be larger than 64 * 4.
        for (int y = 0; y < 32; ++y)
            for (int x = 0; x < 32; ++x)
                static_cast<uint8_t*>(locked.pBits)[y * locked.Pitch + x * 4 + 3] = 255;
        // The level has to be unlocked before the mask is built, because the mask reads the same
        // level.
        texture->UnlockRect(0);
    }
    znTextureDXMask mask(texture, "x.png", nullptr, nullptr, 0, true);
    // Also left, right, top, bottom, here in screen units. One unit matches one texel, so x = 110
    // is column 10, which is opaque, and x = 150 is column 50, which is clear.
    const znMaskRect rect{100, 164, 50, 82};  // 64 x 32 on screen
    // Flipping swaps the two results for 110 and 150. The last row, with -1 in place of 1, acts as
    // a half turn about the centre x = 132: 150 becomes 114, column 14, a hit. Frames 1 and -1
    // don't exist in a one-frame mask and count as a miss.
    struct Case {
        float x, y, c, s;
        int frame;
        bool flipX, hit;
    } cases[] = {{110, 66, 1, 0, 0, false, true},   {150, 66, 1, 0, 0, false, false},
                 {110, 66, 1, 0, 0, true, false},   {150, 66, 1, 0, 0, true, true},
                 {99, 66, 1, 0, 0, false, false},   {110, 66, 1, 0, 1, false, false},
                 {110, 66, 1, 0, -1, false, false}, {150, 66, -1, 0, 0, false, true}};
    for (const Case& c : cases)
        EXPECT_EQ(mask.HitTest(c.x, c.y, rect, c.c, c.s, c.frame, c.flipX, false), c.hit)
            << c.x << "," << c.y << " frame " << c.frame;
    // A rectangle without width can't be hit, even at a height inside it.
    EXPECT_FALSE(mask.HitTest(110, 66, znMaskRect{100, 100, 50, 82}, 1, 0, 0, false, false));
}

TEST_F(HitMaskTest, OnlyThirtyTwoBitLevelsMakeMasks)
{
    // DXT1 packs pixels into 4 x 4 blocks, so there is no alpha byte per pixel to read.
    // D3DFMT_UNKNOWN takes the format from the file, which keeps the texture compressed.
    const std::string dds = zn::test::EncodeDxt1Dds(8, 8, 0xF800);
    ASSERT_EQ(D3DXCreateTextureFromFileInMemoryEx(w.device, dds.data(), (UINT)dds.size(),
                                                  D3DX_DEFAULT, D3DX_DEFAULT, 1, 0, D3DFMT_UNKNOWN,
                                                  D3DPOOL_MANAGED, D3DX_DEFAULT, D3DX_DEFAULT, 0,
                                                  nullptr, nullptr, &texture),
              D3D_OK);
    EXPECT_FALSE(znTextureDXMask(texture, "x.dds", nullptr, nullptr, 0, true).HasCells());
    EXPECT_FALSE(znTextureDXMask(nullptr, "x.dds", nullptr, nullptr, 0, true).HasCells());
}

}  // namespace
