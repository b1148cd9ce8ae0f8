// The game texture cache: the search order over loose files, "fsdata/", "Textures.dat" and the
// texture folder, the two pools, engine paths, and reference counts through both caches.
#include <gtest/gtest.h>

#include <filesystem>

#include "engine/core/texture_manager.h"
#include "game/presentation/texture_manager.h"
#include "tests/engine/core/zip_test_archive.h"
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

// A one-pixel image whose red channel tells where it came from.
std::string Marked(int mark) { return zn::test::EncodePng(1, 1, {Rgba((uint8_t)mark, 0, 0)}); }

zn::test::ZipEntry Entry(const std::string& name, const std::string& data)
{
    zn::test::ZipEntry e;
    e.name = name;
    e.data = data;
    return e;
}

int MarkOf(IDirect3DTexture8* t)
{
    D3DLOCKED_RECT locked;
    if (!t || FAILED(t->LockRect(0, &locked, nullptr, D3DLOCK_READONLY))) return -1;
    const int red = static_cast<const uint8_t*>(locked.pBits)[2];
    t->UnlockRect(0);
    return red;
}

// Runs in a fresh game folder made the current folder.
class GameTexturesTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        ASSERT_NE(w.device, nullptr);
        char previous[1024];
        GetCurrentDirectoryA(sizeof previous, previous);
        m_Previous = previous;
        ASSERT_TRUE(SetCurrentDirectoryA(dir.path().string().c_str()));
        cache.SetDevice(w.device);
    }
    void TearDown() override
    {
        cache.ReleaseAll(true);
        SetCurrentDirectoryA(m_Previous.c_str());
    }
    void Archive(const std::vector<zn::test::ZipEntry>& entries)
    {
        dir.Write("Textures.dat", zn::test::MakeZip(entries));
    }
    zn::test::D3DWindow w{16, 16};
    zn::test::TempDir dir;
    CTextureManager cache;
    std::string m_Previous;
};

TEST_F(GameTexturesTest, SearchOrderOfTheElevenPlaces)
{
    const char* files[] = {"tex",
                           "fsdata/tex",
                           nullptr,
                           nullptr,
                           nullptr,
                           nullptr,
                           "Data/Textures/tex.png",
                           "Data/Textures/tex.dds",
                           "Data/Textures/tex.jpg",
                           "Data/Textures/tex.bmp",
                           "Data/Textures/tex"};
    const char* entries[] = {nullptr, nullptr, "tex", "tex.png", "tex.jpg", "tex.dds"};
    for (int step = 0; step < 11; ++step)
        if (files[step]) dir.Write(files[step], Marked(step + 1));
    // Take away each winner in turn: the next place in the order answers.
    for (int step = 0; step < 11; ++step) {
        std::vector<zn::test::ZipEntry> archive;
        for (int e = std::max(step, 2); e < 6; ++e)
            archive.push_back(Entry(entries[e], Marked(e + 1)));
        Archive(archive);
        IDirect3DTexture8* t = cache.Load("TEX", true, 1);
        EXPECT_EQ(MarkOf(t), step + 1) << "step " << step + 1;
        cache.ReleaseAll(true);
        if (files[step]) std::filesystem::remove(dir / files[step]);
    }
    Archive({});
    EXPECT_EQ(cache.Load("tex", true, 1), nullptr);
    EXPECT_EQ(cache.GetCount(true), 0u);
}

TEST_F(GameTexturesTest, ANameTooLongForAPlaceSkipsItInsteadOfCuttingItShort)
{
    // "Data/Textures/" + name + ".png" passes 259 characters; cut short, it would be this file.
    const std::string name(244, 'n');
    const std::string cut = std::string("Data/Textures/") + name + ".png";
    dir.Write(cut.substr(0, 259), Marked(9));
    EXPECT_EQ(cache.Load(name.c_str(), true, 1), nullptr);
    dir.Write("Data/Textures/" + name, Marked(4));  // fits without an extension: found last
    EXPECT_EQ(MarkOf(cache.Load(name.c_str(), true, 1)), 4);
}

TEST_F(GameTexturesTest, NamesPoolsAndTheArchiveFirst)
{
    dir.Write("Data/Textures/wood.dds", zn::test::EncodeDxt1Dds(8, 8, 0xF800));
    IDirect3DTexture8* wood = cache.FindOrLoad("Wood", true, 1, false);
    ASSERT_NE(wood, nullptr);
    EXPECT_EQ(cache.Cached("wood", true), wood);
    EXPECT_EQ(cache.FindOrLoad("WOOD", true, 1, false), wood);
    EXPECT_EQ(Refs(wood), 1u);
    EXPECT_EQ(cache.FindOrLoad("wood", true, 1, true), wood);
    EXPECT_EQ(Refs(wood), 2u);
    cache.Release(&wood);
    EXPECT_NE(wood, nullptr);  // the cache's reference is left
    IDirect3DTexture8* other = cache.FindOrLoad("wood", false, 1, false);
    ASSERT_NE(other, nullptr);
    EXPECT_NE(other, wood);  // one per pool

    dir.Write("Data/Textures/bark.png", Marked(7));
    Archive({Entry("bark.png", Marked(3))});
    EXPECT_EQ(MarkOf(cache.FindOrLoad("bark", true, 1, false)), 3);

    // A device reset drops the default-pool textures only.
    cache.ReleaseDevice();
    EXPECT_EQ(cache.GetCount(false), 0u);
    EXPECT_EQ(cache.GetCount(true), 2u);
    EXPECT_EQ(cache.FindOrLoad("wood", true, 1, false), wood);  // cached: no device needed
    EXPECT_EQ(cache.FindOrLoad("bark", false, 1, false), nullptr);  // no device: nothing new
    cache.SetDevice(w.device);
    EXPECT_EQ(cache.FindOrLoad("wood", true, 1, false), wood);
    cache.Release(&wood);
    EXPECT_EQ(wood, nullptr);
    EXPECT_EQ(cache.GetCount(true), 1u);
}

TEST(EngineTextureName, MapsPathsThroughTheTextureFolder)
{
    struct Case {
        const char* path;
        const char* name;
    } cases[] = {{"C:\\Game\\Data\\Textures\\Menu\\Bg.PNG", "menu/bg.png"},
                 {"/home/u/game\\Data\\Textures\\icons\\wall.png", "icons/wall.png"},
                 {"/srv/textures/game/Data/Textures/x.png", "x.png"},
                 {"C:\\Data\\x.png", "x.png"},
                 {"Menu/Bg.png", "Menu/Bg.png"},
                 {"/data/textures/a", "a"},
                 {"C:\\Game\\Data\\Textures\\b", "b"},
                 {"C:\\Data\\Textures\\", "C:\\Data\\Textures\\"}};
    for (const Case& c : cases) EXPECT_EQ(EngineTextureName(c.path), c.name) << c.path;
}

TEST_F(GameTexturesTest, ReferencesThroughBothCaches)
{
    // The global game cache stands behind the engine cache's callbacks.
    g_GameTextureManager.SetDevice(w.device);
    dir.Write("Data/Textures/Menu/bg.png", Marked(5));
    znTextureManager engine;
    engine.GetTextureFolder().SetRoot(u"Data/Textures/");
    engine.SetLoadCallback(LoadEngineTexture, nullptr);
    engine.SetReleaseCallback(ReleaseTextureCallback, nullptr);
    engine.SetMipLevels(1);
    engine.SetDevice(w.device);

    IDirect3DTexture8* t = engine.GetTexture("Menu/Bg.png");
    ASSERT_NE(t, nullptr);
    EXPECT_EQ(MarkOf(t), 5);
    EXPECT_EQ(g_GameTextureManager.Cached("menu/bg.png", true), t);
    EXPECT_EQ(Refs(t), 2u);  // the game cache's and the engine cache's
    // A material asking the game cache for the same texture shares it.
    EXPECT_EQ(LoadTexture("menu/bg.png", true, 1, true), t);
    EXPECT_EQ(Refs(t), 3u);
    // A mask builds from a texture handed straight back: the counts do not move.
    EXPECT_NE(engine.GetMask("Menu/Bg.png", nullptr, nullptr), nullptr);
    EXPECT_EQ(Refs(t), 3u);
    // The engine's forced release gives back its own and the loader's reference.
    engine.ReleaseTextures(true);
    EXPECT_EQ(Refs(t), 1u);
    EXPECT_EQ(g_GameTextureManager.Cached("menu/bg.png", true), t);
    g_GameTextureManager.Release(&t);
    EXPECT_EQ(t, nullptr);
    engine.Clear(true);
    g_GameTextureManager.ReleaseAll(true);
    g_GameTextureManager.ReleaseDevice();
}

}  // namespace
