/*
 * Loads small text models through the model cache and judges them by lit pixels and by the local
 * matrices of their frames. The fixture writes the model into a scratch folder, makes that the
 * current folder and hands the cache the device of a 64 by 64 window. Drawing goes through Draw,
 * which paints on black, and LitPixels then counts what was painted in a range of columns.
 * Animation tests set a time on a named set and read the frame's matrix without drawing. The last
 * tests load the sample game's models and clear a cache whose window is already gone.
 */
#include "game/presentation/skin_mesh.h"

#include "tests/platform/d3d8/d3d_fixture.h"
#include "tests/support/test_support.h"

#include <gtest/gtest.h>

#include <cmath>
#include <filesystem>

namespace {

// Two quads side by side in clip space: Body on the left, Hand (a child of Body) on the right.
const char kModel[] =
    "xof 0303txt 0032\n"
    "Frame Body {\n"
    "  Mesh BodyMesh { 4; -0.9;-0.5;0.5;, -0.1;-0.5;0.5;, -0.1;0.5;0.5;, -0.9;0.5;0.5;;\n"
    "    1; 4;0,3,2,1;;\n"
    "    MeshMaterialList { 1; 1; 0;; Material { 1.0;1.0;1.0;1.0;; 0.0; 0.0;0.0;0.0;; "
    "0.0;0.0;0.0;; } } }\n"
    "  Frame Hand {\n"
    "    FrameTransformMatrix { 1,0,0,0, 0,1,0,0, 0,0,1,0, 0,0,0,1;; }\n"
    "    Mesh HandMesh { 4; 0.1;-0.5;0.5;, 0.9;-0.5;0.5;, 0.9;0.5;0.5;, 0.1;0.5;0.5;;\n"
    "      1; 4;0,3,2,1;;\n"
    "      MeshMaterialList { 1; 1; 0;; Material { 1.0;1.0;1.0;1.0;; 0.0; 0.0;0.0;0.0;; "
    "0.0;0.0;0.0;; } } }\n"
    "  }\n"
    "}\n"
    "AnimationSet Slide { Animation { { Hand }\n"
    "  AnimationKey { 2; 3; 0;3;0.0,0.0,0.0;;, 100;3;10.0,0.0,0.0;;, 200;3;20.0,0.0,0.0;;; } } }\n"
    "AnimationSet Turn { Animation { { Hand }\n"
    "  AnimationKey { 0; 2; 0;4;1.0,0.0,0.0,0.0;;, 100;4;0.7071068,0.7071068,0.0,0.0;;; } } }\n"
    "AnimationSet Snap { Animation { { Hand }\n"
    "  AnimationKey { 4; 2; 0;16;1,0,0,0,0,1,0,0,0,0,1,0,1,0,0,1;;, "
    "100;16;1,0,0,0,0,1,0,0,0,0,1,0,2,0,0,1;;; } } }\n"
    "AnimationSet Still { Animation { { Hand }\n"
    "  AnimationKey { 2; 1; 0;3;7.0,0.0,0.0;;; } } }\n";

// Runs in a scratch game folder, as the model cache finds models from the current folder.
class Models : public ::testing::Test {
protected:
    void SetUp() override
    {
        // Taken before the folder changes, since TearDown has to lead back here.
        saved = std::filesystem::current_path();
        dir.Write("Data/SkinMeshes/thing.x", kModel);
        std::filesystem::current_path(dir.path());
        ASSERT_NE(window.device, nullptr);
    }
    void TearDown() override
    {
        cache.Clear();
        // The scratch folder must not be the current one when its destructor removes it.
        std::filesystem::current_path(saved);
    }
    // Counts the pixels that are not black in columns x0 up to but not including x1. The mask
    // drops the top byte, which the clear colour sets to FF and which would make the whole
    // background count as lit. Body spans x from -0.9 to -0.1, which is about columns 3 to 29 of
    // 64, and Hand about 35 to 61, so splitting at 32 separates them.
    int LitPixels(int x0, int x1)
    {
        UINT w, h;
        const auto pixels = zn::d3d8::testing::ReadBackBuffer(window.device, &w, &h);
        int lit = 0;
        for (UINT y = 0; y < h; ++y)
            for (int x = x0; x < x1; ++x) lit += (pixels[y * w + UINT(x)] & 0xFFFFFF) != 0;
        return lit;
    }
    // With identity view, projection and world, the model's coordinates are clip space as they
    // stand. Culling is off so that the winding of the quads does not matter, and lighting is off
    // because no light is set up.
    void Draw(const std::function<void(IDirect3DDevice8*, const D3DXMATRIX&)>& draw)
    {
        IDirect3DDevice8* d = window.device;
        D3DXMATRIX identity;
        D3DXMatrixIdentity(&identity);
        d->SetTransform(D3DTS_VIEW, &identity);
        d->SetTransform(D3DTS_PROJECTION, &identity);
        d->SetRenderState(D3DRS_LIGHTING, FALSE);
        d->SetRenderState(D3DRS_CULLMODE, D3DCULL_NONE);
        // The depth buffer is cleared to 1, so the quads at depth 0.5 pass the test.
        d->Clear(0, nullptr, D3DCLEAR_TARGET | D3DCLEAR_ZBUFFER, 0xFF000000, 1, 0);
        d->BeginScene();
        draw(d, identity);
        d->EndScene();
    }

    zn::test::TempDir dir;
    std::filesystem::path saved;
    // Declared before the cache, so it is destroyed after it and the device outlives the models
    // made on it.
    zn::test::D3DWindow window{64, 64};
    CSkinMeshManager cache;
};

TEST_F(Models, OneInstancePerNameWhateverItsCase)
{
    // The file on disk is thing.x, so the name has to be lowered before the file is opened where
    // file names are case sensitive.
    CSkinMesh* model = cache.Get("Thing.X", window.device);
    ASSERT_NE(model, nullptr);
    EXPECT_EQ(cache.Get("thing.x", window.device), model);
    EXPECT_EQ(model->m_FileName, "thing.x");
    EXPECT_EQ(cache.Get(nullptr, window.device), nullptr);
    EXPECT_EQ(cache.Get("missing.x", window.device), nullptr);
    EXPECT_EQ(std::filesystem::current_path(), dir.path());  // the folder is put back

    CFrameNode* hand = model->m_Root.Find("Hand");
    ASSERT_NE(hand, nullptr);
    // Frame names, unlike file names, are compared with their case.
    EXPECT_EQ(model->m_Root.Find("hand"), nullptr);
    // The material in the model names no texture, and the mesh then carries the name "Default" in
    // its place.
    ASSERT_NE(hand->m_Meshes.m_FirstChild, nullptr);
    EXPECT_EQ(static_cast<CMeshNode*>(hand->m_Meshes.m_FirstChild)->m_TextureNames,
              std::vector<std::string>{"Default"});
}

TEST_F(Models, TheFolderComesBackFromAGameFolderDeeperThanMaxPath)
{
    // Three parts of 100 letters and two slashes make 302 characters, past the 260 of MAX_PATH,
    // while each part stays within what a file system allows for one name.
    const std::string deep =
        std::string(100, 'a') + "/" + std::string(100, 'b') + "/" + std::string(100, 'c');
    dir.Write(deep + "/Data/SkinMeshes/thing.x", kModel);
    const std::filesystem::path game = dir.path() / deep;
    std::filesystem::current_path(game);
    EXPECT_NE(cache.Get("thing.x", window.device), nullptr);
    EXPECT_EQ(std::filesystem::current_path(), game);
}

TEST_F(Models, NamedFramesDrawAloneAndNamesAreExact)
{
    CSkinMesh* model = cache.Get("thing.x", window.device);
    ASSERT_NE(model, nullptr);
    Draw([&](IDirect3DDevice8* d, const D3DXMATRIX& world) { model->Draw(d, world); });
    EXPECT_GT(LitPixels(0, 32), 100);
    EXPECT_GT(LitPixels(32, 64), 100);

    // The call reports E_FAIL and still draws, as the pixel counts below show, so this result does
    // not mean that nothing was painted.
    Draw([&](IDirect3DDevice8* d, const D3DXMATRIX& world) {
        EXPECT_EQ(model->DrawNamed(d, world, "Hand"), E_FAIL);  // the root is unnamed
    });
    EXPECT_EQ(LitPixels(0, 32), 0);
    EXPECT_GT(LitPixels(32, 64), 100);

    // A name in the wrong case matches no frame and the picture stays black.
    Draw([&](IDirect3DDevice8* d, const D3DXMATRIX& world) { model->DrawNamed(d, world, "hand"); });
    EXPECT_EQ(LitPixels(0, 64), 0);

    // Body with only its own meshes leaves its child out.
    Draw([&](IDirect3DDevice8* d, const D3DXMATRIX& world) {
        model->DrawNamedOnly(d, world, "Body");
    });
    EXPECT_GT(LitPixels(0, 32), 100);
    EXPECT_EQ(LitPixels(32, 64), 0);

    // This call takes the children along: Hand lights the right half though only Body was named.
    Draw([&](IDirect3DDevice8* d, const D3DXMATRIX& world) {
        model->DrawGeometryNamed(d, world, "Body");
    });
    EXPECT_GT(LitPixels(32, 64), 100);
}

TEST_F(Models, AnimationKeysMoveTheirFrame)
{
    CSkinMesh* model = cache.Get("thing.x", window.device);
    ASSERT_NE(model, nullptr);
    CFrameNode* hand = model->m_Root.Find("Hand");
    CAnimationNode& sets = model->m_AnimationRoot;

    // 150 lies halfway between the keys at 100 and 200, whose x values are 10 and 20, hence 15.
    // The field _41 is the x translation.
    sets.SetTimeNamed(150, "Slide");
    EXPECT_FLOAT_EQ(hand->m_Local._41, 15.0f);
    sets.SetTimeNamed(250, "Slide");  // 250 mod 200
    EXPECT_FLOAT_EQ(hand->m_Local._41, 5.0f);

    // The key at 100 has w and x of 0.7071, a turn of 90 degrees, so half of it is 45 degrees or
    // 0.785. The angle read from the matrix is negative: the key's turn is applied in the inverse
    // sense.
    for (uint32_t t : {50u, 150u}) {
        sets.SetTimeNamed(t, "Turn");
        // A quarter turn about x at 100: half of it at 50, and at 150 (modulo 100) again.
        EXPECT_NEAR(std::atan2(hand->m_Local._23, hand->m_Local._22), -0.7853982f, 1e-4f) << t;
    }

    // Matrix keys are not blended, the nearer one is taken: 40 is closer to the key at 0 and gives
    // 1, 60 is closer to the key at 100 and gives 2. Blending would give 1.4 and 1.6.
    sets.SetTimeNamed(40, "Snap");
    EXPECT_FLOAT_EQ(hand->m_Local._41, 1.0f);
    sets.SetTimeNamed(60, "Snap");
    EXPECT_FLOAT_EQ(hand->m_Local._41, 2.0f);

    // The only key stands at 0, so the last key's time is zero and cannot serve as a modulus. The
    // key's value holds at whatever time is asked for.
    for (uint32_t t : {0u, 55u, 1000u}) {
        sets.SetTimeNamed(t, "Still");
        EXPECT_FLOAT_EQ(hand->m_Local._41, 7.0f);
    }
    // Hand keeps the 7 that "Still" left, since the frame filter lets nothing through.
    sets.SetTimeNamedForFrame(150, "Slide", "Body");  // no animation of that set moves Body
    EXPECT_FLOAT_EQ(hand->m_Local._41, 7.0f);
    sets.SetTimeNamedForFrame(150, "Slide", "Hand");
    EXPECT_FLOAT_EQ(hand->m_Local._41, 15.0f);
}

TEST_F(Models, DamagedModelsAreRefused)
{
    // After the bad index come a frame that is never closed, an animation with two targets, a key
    // type 3 where the good model uses 0, 2 and 4, and two position key blocks in one animation.
    const char* damaged[] = {
        "xof 0303txt 0032\nFrame A { Mesh { 3; 0;0;0;, 1;0;0;, 0;1;0;; 1; 3;0,1,9;; } "
        "}\n",  // index past the end
        "xof 0303txt 0032\nFrame A {",
        "xof 0303txt 0032\nAnimationSet S { Animation { { A } { B } } }\n",  // two frame references
        "xof 0303txt 0032\nAnimationSet S { Animation { AnimationKey { 3; 1; "
        "0;3;0,0,0;;; } } }\n",
        "xof 0303txt 0032\nAnimationSet S { Animation { AnimationKey { 2; 1; "
        "0;3;0,0,0;;; }"
        " AnimationKey { 2; 1; 0;3;0,0,0;;; } } }\n",
    };
    int n = 0;
    for (const char* text : damaged) {
        // The increment happens here, so the first file is bad0.x while n is already 1 in the test
        // below.
        const std::string name = "bad" + std::to_string(n++) + ".x";
        dir.Write("Data/SkinMeshes/" + name, text);
        CSkinMesh* model = cache.Get(name.c_str(), window.device);
        if (n == 1) {
            // A mesh that fails stays in the tree, empty; the model itself loads.
            ASSERT_NE(model, nullptr);
            ASSERT_NE(model->m_Root.Find("A"), nullptr);
            // A frame can thus hold a mesh node whose m_Mesh is null, which code walking the tree
            // has to expect.
            EXPECT_EQ(
                static_cast<CMeshNode*>(model->m_Root.Find("A")->m_Meshes.m_FirstChild)->m_Mesh,
                nullptr);
        } else {
            EXPECT_EQ(model, nullptr) << name;
        }
    }
}

TEST_F(Models, PreloadListsTheModelFolderWithoutAnArchive)
{
    EXPECT_EQ(cache.PreloadAll(window.device), S_OK);
    EXPECT_NE(cache.Get("thing.x", window.device), nullptr);

    // A folder with neither models nor archive makes preloading fail, where the one above
    // succeeded on loose files alone.
    zn::test::TempDir empty;
    std::filesystem::current_path(empty.path());
    CSkinMeshManager none;
    EXPECT_EQ(none.PreloadAll(window.device), E_FAIL);
    // Back before "empty" is destroyed, so that the folder being removed is not the current one.
    std::filesystem::current_path(dir.path());
}

TEST(SampleModels, EveryModelOfTheSampleGameLoads)
{
    const auto game = zn::test::SampleGameDir();
    // Checked before the current folder changes, because the skip returns at once and would not
    // restore it.
    if (!std::filesystem::exists(game / "Data/SkinMeshes/bat.x"))
        GTEST_SKIP() << "sample game not built";
    const auto saved = std::filesystem::current_path();
    std::filesystem::current_path(game);
    zn::test::D3DWindow window(32, 32);
    {
        // The inner block ends the cache while the window and its device still exist.
        CSkinMeshManager cache;
        ASSERT_EQ(cache.PreloadAll(window.device), S_OK);
        for (const auto& entry : std::filesystem::directory_iterator(game / "Data/SkinMeshes")) {
            if (entry.path().extension() != ".x") continue;
            EXPECT_NE(cache.Get(entry.path().filename().c_str(), window.device), nullptr)
                << entry.path();
        }
        // Prize models live only in the archive.
        EXPECT_FALSE(std::filesystem::exists(game / "Data/SkinMeshes/prize_life.x"));
        EXPECT_NE(cache.Get("prize_life.x", window.device), nullptr);

        CSkinMesh* bat = cache.Get("bat.x", window.device);
        ASSERT_NE(bat, nullptr);
        // Find is exact about case, so the small l of lazer-Korpus beside Lazer-Stvol matters.
        for (const char* frame :
             {"Korpus", "Shesterenka-Small", "Left-Wing", "Right-Wing", "Hand", "Shesterenka-Left",
              "Shesterenka-Right", "Bita", "Magnit", "Small-Hand", "Pulemet-Left", "Pulemet-Right",
              "Pushka", "Bazuka-Korpus", "Bazuka-Stvol", "lazer-Korpus", "Lazer-Stvol"})
            EXPECT_NE(bat->m_Root.Find(frame), nullptr) << frame;
        std::vector<std::string> sets;
        // The sets are siblings under the root. Comparing the whole list also fixes their order
        // and catches an extra one.
        for (CObject* s = bat->m_AnimationRoot.m_FirstChild; s; s = s->m_Next)
            sets.push_back(static_cast<CAnimationNode*>(s)->m_Name);
        EXPECT_EQ(sets, (std::vector<std::string>{"Left", "Right", "Hit", "Common"}));
        CSkinMesh* board = cache.Get("board.x", window.device);
        ASSERT_NE(board, nullptr);
        for (const char* frame : {"Stencil", "Bottom", "Border"})
            EXPECT_NE(board->m_Root.Find(frame), nullptr);
    }
    std::filesystem::current_path(saved);
}

}  // namespace

namespace {

// The cache lives until the process ends, after the device and its window are gone.
TEST(ModelLifetime, ModelsReleasedAfterTheirDeviceAndWindowGoQuietly)
{
    zn::test::TempDir dir;
    dir.Write("Data/SkinMeshes/thing.x", kModel);
    const std::filesystem::path saved = std::filesystem::current_path();
    std::filesystem::current_path(dir.path());
    // Declared outside the block below, so it still holds the model when the window is destroyed
    // at the closing brace.
    CSkinMeshManager cache;
    {
        zn::test::D3DWindow window{64, 64};
        ASSERT_NE(window.device, nullptr);
        ASSERT_NE(cache.Get("thing.x", window.device), nullptr);
    }
    cache.Clear();
    std::filesystem::current_path(saved);
}

}  // namespace
