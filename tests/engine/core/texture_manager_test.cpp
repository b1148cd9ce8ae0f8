// The engine texture cache with its default loader: lookups, reference counts through the cache,
// device changes, and the mask cache.
#include <gtest/gtest.h>

#include "engine/core/texture_manager.h"
#include "platform/d3d8/d3dx8.h"
#include "tests/platform/d3d8/d3d_fixture.h"
#include "tests/support/test_support.h"

namespace {

using zn::test::Rgba;

ULONG Refs(IDirect3DTexture8* t)
{
    const ULONG n = t->AddRef();
    t->Release();
    return n - 1;
}

std::u16string Wide(const std::string& s) { return std::u16string(s.begin(), s.end()); }

class TextureManagerTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        ASSERT_NE(w.device, nullptr);
        // A 64 x 32 sheet of two frames, each with one opaque pixel at (5, 5).
        std::vector<uint32_t> pixels(64 * 32, Rgba(0, 0, 0, 0));
        pixels[5 * 64 + 5] = pixels[5 * 64 + 37] = Rgba(9, 9, 9, 255);
        dir.Write("Menu/Button.png", zn::test::EncodePng(64, 32, pixels));
        dir.Write("Bg.png", zn::test::EncodePng(4, 4, std::vector<uint32_t>(16, Rgba(1, 2, 3))));
        cache.GetTextureFolder().SetRoot(Wide(dir.path().string() + "/"));
        cache.SetMipLevels(1);
        cache.SetDevice(w.device);
    }
    void TearDown() override { cache.Clear(true); }
    zn::test::D3DWindow w{16, 16};
    zn::test::TempDir dir;
    znTextureManager cache;
};

TEST_F(TextureManagerTest, NamesOfAnyCaseShareOneTexture)
{
    IDirect3DTexture8* t = cache.GetTexture("Bg.png");
    ASSERT_NE(t, nullptr);
    EXPECT_EQ(cache.GetTexture("BG.PNG"), t);
    EXPECT_EQ(cache.GetTexture("menu/button.png") != nullptr, true);  // through a subfolder
    EXPECT_EQ(Refs(t), 2u);  // the loader's and the cache's
    EXPECT_EQ(cache.GetTexture("missing.png"), nullptr);
    EXPECT_EQ(cache.GetTextureCount(), 2u);
}

TEST_F(TextureManagerTest, ReleaseTextureNeverPullsATextureFromOtherUsers)
{
    IDirect3DTexture8* t = cache.GetTexture("Bg.png");
    ASSERT_NE(t, nullptr);
    // A holder with a reference of its own gives back exactly that one.
    t->AddRef();
    IDirect3DTexture8* mine = t;
    cache.ReleaseTexture(&mine);
    EXPECT_EQ(mine, nullptr);
    EXPECT_EQ(Refs(t), 2u);
    // A caller without a reference only loses its pointer: others still draw the texture.
    IDirect3DTexture8* borrowed = t;
    cache.ReleaseTexture(&borrowed);
    EXPECT_EQ(borrowed, nullptr);
    EXPECT_EQ(Refs(t), 2u);
    EXPECT_EQ(cache.GetTexture("bg.png"), t);
    IDirect3DTexture8* stranger = reinterpret_cast<IDirect3DTexture8*>(&cache);
    cache.ReleaseTexture(&stranger);  // not in the cache: untouched
    EXPECT_NE(stranger, nullptr);
}

TEST_F(TextureManagerTest, DeviceResetReleasesAndReloads)
{
    cache.GetFlags().Set(znTextureManager::kManaged, false);  // default pool, as after a reset
    IDirect3DTexture8* t = cache.GetTexture("Bg.png");
    ASSERT_NE(t, nullptr);
    const size_t alive = zn::d3d8::testing::LiveResources(w.device);
    cache.ReleaseTextures(true);
    EXPECT_EQ(zn::d3d8::testing::LiveResources(w.device), alive - 1);
    EXPECT_EQ(cache.GetDevice(), nullptr);
    cache.SetDevice(w.device);
    IDirect3DTexture8* again = cache.GetTexture("Bg.png");
    ASSERT_NE(again, nullptr);
    EXPECT_EQ(Refs(again), 2u);
    EXPECT_EQ(cache.GetTextureCount(), 1u);

    // A texture that can no longer be loaded leaves the cache at the next device change.
    std::filesystem::remove(dir / "Bg.png");
    cache.ReleaseTextures(true);
    cache.SetDevice(w.device);
    EXPECT_EQ(cache.GetTextureCount(), 0u);
}

TEST_F(TextureManagerTest, MasksAreKeyedByNameGridAndRect)
{
    const znMaskGrid two{2, 1}, column{1, 2};
    znTextureDXMask* a = cache.GetMask("Menu/Button.png", nullptr, &two);
    ASSERT_NE(a, nullptr);
    EXPECT_EQ(cache.GetMask("menu/BUTTON.png", nullptr, &two), a);
    znTextureDXMask* b = cache.GetMask("Menu/Button.png", nullptr, &column);
    ASSERT_NE(b, nullptr);
    EXPECT_NE(a, b);
    const znMaskUV left{0.f, 0.5f, 0.f, 1.f};
    znTextureDXMask* c = cache.GetMask("Menu/Button.png", &left, &two);
    ASSERT_NE(c, nullptr);
    EXPECT_NE(c, a);
    EXPECT_EQ(c->GetCell(0)->Width(), 16);
    EXPECT_TRUE(a->GetCell(1)->Test(5, 5));
    EXPECT_TRUE(a->GetCell(1)->Test(4, 4));  // widened: exact masks are off by default
    EXPECT_EQ(a->RefCount(), 1);
    const znMaskUV outside{0.f, 2.f, 0.f, 1.f};
    EXPECT_EQ(cache.GetMask("Menu/Button.png", &outside, nullptr), nullptr);
    EXPECT_EQ(cache.GetMaskCount(), 3u);
    // Building a mask hands its texture straight back: no texture stays loaded for it.
    EXPECT_EQ(cache.GetTextureCount(), 0u);
}

TEST_F(TextureManagerTest, AMaskWhoseTextureIsGoneLeavesTheCacheAtReset)
{
    ASSERT_NE(cache.GetMask("Menu/Button.png", nullptr, nullptr), nullptr);
    std::filesystem::remove(dir / "Menu" / "Button.png");
    cache.ReleaseTextures(true);
    cache.SetDevice(w.device);
    EXPECT_EQ(cache.GetMaskCount(), 0u);
    for (int i = 0; i < 2; ++i)
        EXPECT_EQ(cache.GetMask("Menu/Button.png", nullptr, nullptr), nullptr);
    EXPECT_EQ(cache.GetMaskCount(), 0u);
}

TEST_F(TextureManagerTest, ClearLeavesNoTextureAlive)
{
    const size_t before = zn::d3d8::testing::LiveResources(w.device);
    cache.GetTexture("Bg.png");
    cache.GetTexture("Menu/Button.png");
    cache.GetMask("Menu/Button.png", nullptr, nullptr);
    cache.Clear(true);
    EXPECT_EQ(zn::d3d8::testing::LiveResources(w.device), before);
    EXPECT_EQ(cache.GetTextureCount() + cache.GetMaskCount(), 0u);
}

}  // namespace
