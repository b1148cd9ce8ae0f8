/*
 * Checks font lookup, measuring, wrapping and drawing against a real Direct3D 8 device, mostly by
 * reading pixels back. The fixture hands the device to the manager before a test and takes it back
 * afterwards. A drawing test passes a lambda to Frame, which clears to black, runs it and flushes
 * the manager's queued text inside the scene; Ink then gives the bounds of what was lit. Expected
 * places come from glyph metrics, so tests compare with a pixel of tolerance. Without the DejaVu
 * files the fixture's tests are skipped.
 */
#include "engine/core/char_set.h"
#include "engine/ui/font.h"
#include "engine/ui/font_manager.h"
#include "tests/platform/d3d8/d3d_fixture.h"
#include "tests/support/test_support.h"

#include <gtest/gtest.h>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <chrono>
#include <filesystem>
#include <future>

namespace {

const char16_t kDejaVuFolder[] = u"/usr/share/fonts/truetype/dejavu/";

// Bounds are inclusive. They start inside out, so the first lit pixel sets all four, and x1 stays
// -1 when nothing was lit because a real column is at least 0.
struct Box {
    int x0 = 1 << 30, y0 = 1 << 30, x1 = -1, y1 = -1;
    bool empty() const { return x1 < 0; }
};

// Where pixels differ from black, and how many.
Box Ink(IDirect3DDevice8* device, int* count = nullptr, D3DCOLOR only = 0)
{
    UINT w = 0, h = 0;
    const auto pixels = zn::d3d8::testing::ReadBackBuffer(device, &w, &h);
    Box box;
    int n = 0;
    for (UINT y = 0; y < h; ++y)
        for (UINT x = 0; x < w; ++x) {
            // Dropping the alpha makes the 0xFF000000 clear compare as 0. For the same reason
            // `only` must be given without alpha; 0 there means any colour. Antialiased edge
            // pixels are blends and do not match an exact colour.
            const D3DCOLOR p = pixels[y * w + x] & 0xFFFFFF;
            if (p == 0 || (only && p != only)) continue;
            ++n;
            box.x0 = std::min(box.x0, int(x));
            box.y0 = std::min(box.y0, int(y));
            box.x1 = std::max(box.x1, int(x));
            box.y1 = std::max(box.y1, int(y));
        }
    if (count) *count = n;
    return box;
}

// The manager keeps using the char set and the device, so it is declared last: it is built after
// them and destroyed before them.
class Fonts : public ::testing::Test {
protected:
    // The window is 600 high because sizes are scaled by height / 600, so a requested size is also
    // the pixel size here.
    Fonts() : window(320, 600), manager(&charSet) { manager.m_FontsFolder.SetRoot(kDejaVuFolder); }
    void SetUp() override
    {
        ASSERT_NE(window.device, nullptr);
        if (!std::filesystem::exists("/usr/share/fonts/truetype/dejavu/DejaVuSans.ttf"))
            GTEST_SKIP();
        manager.SetDevice(window.device);
    }
    // googletest runs this even when SetUp failed or skipped, so ReleaseDevice also has to cope
    // with a manager that never got a device.
    void TearDown() override { manager.ReleaseDevice(); }
    void Frame(const std::function<void()>& draw)
    {
        window.device->Clear(0, nullptr, D3DCLEAR_TARGET, 0xFF000000, 1.0f, 0);
        window.device->BeginScene();
        draw();
        // Text drawn through the manager's fonts is only queued until this call, so it must come
        // after draw() and before EndScene.
        manager.Flush();
        window.device->EndScene();
    }

    zn::test::D3DWindow window;
    znCharSet charSet;
    znFontManager manager;
};

TEST(FontSizes, ScaleToTheViewportAndPickTheAtlasClass)
{
    // 18 * 768 / 600 = 23.04, which gives 23.
    EXPECT_EQ(ScaleFontSize(18, 768), 23);
    EXPECT_EQ(ScaleFontSize(18, 600), 18);
    zn::test::D3DWindow window(64, 600);
    ASSERT_NE(window.device, nullptr);
    D3DVIEWPORT8 vp{0, 0, 64, 600, 0, 1};
    window.device->SetViewport(&vp);
    znCharSet set;
    // The sizes come in pairs around each limit: up to 12 takes a 256 atlas, up to 24 takes 512,
    // up to 48 takes 1024, and 49 takes 2048.
    const struct {
        int size, side;
    } cases[] = {{12, 256}, {13, 512}, {24, 512}, {25, 1024}, {48, 1024}, {49, 2048}};
    for (const auto& c : cases) {
        znFontDX font(window.device, u"Tahoma", c.size, &set, 0, 0);
        EXPECT_EQ(font.m_ScaledPixelSize, c.size);
        EXPECT_EQ(font.m_AtlasSide, c.side) << c.size;
        EXPECT_FLOAT_EQ(font.m_AtlasScale, 1.0f);
    }
}

TEST_F(Fonts, SameNameSizeAndStyleIsOneFont)
{
    znFontDX* a = manager.GetFont(u"DejaVuSans.ttf", 10, 0);
    ASSERT_NE(a, nullptr);
    EXPECT_EQ(manager.GetFont(u"DejaVuSans.ttf", 10, 0), a);
    EXPECT_NE(manager.GetFont(u"DejaVuSans.ttf", 10, 1), a);
    EXPECT_NE(manager.GetFont(u"DejaVuSans.ttf", 11, 0), a);
    // A size of 0, an empty name and an unknown family each give null rather than a substitute
    // font.
    EXPECT_EQ(manager.GetFont(u"DejaVuSans.ttf", 0, 0), nullptr);
    EXPECT_EQ(manager.GetFont(u"", 10, 0), nullptr);
    EXPECT_EQ(manager.GetFont(u"No Such Family At All", 10, 0), nullptr);
    EXPECT_TRUE(a->m_FreeTypeMode);
}

TEST_F(Fonts, AFaceOpensFromItsFolderAndTheCurrentFolderComesBackHoweverDeep)
{
    zn::test::TempDir dir;
    std::filesystem::path deep = dir.path();
    // Ten levels of 120 characters make a path of over 1200, well past the 260 of Windows'
    // MAX_PATH, so a current folder kept in a buffer of that size could not be restored.
    for (char c : std::string("abcdefghij")) deep /= std::string(120, c);
    std::filesystem::create_directories(deep);
    const std::filesystem::path saved = std::filesystem::current_path();
    std::filesystem::current_path(deep);
    znFontDX* font = manager.GetFont(u"DejaVuSans.ttf", 12, 0);
    const std::filesystem::path after = std::filesystem::current_path();
    // Put back before the assertions, since a failing ASSERT returns at once and would leave later
    // tests running in the temporary folder.
    std::filesystem::current_path(saved);
    ASSERT_NE(font, nullptr);
    EXPECT_TRUE(font->m_FreeTypeMode);
    EXPECT_EQ(after, deep);
}

// FreeType opens a face's file itself: a named pipe in its place once blocked that open forever.
TEST_F(Fonts, ANamedPipeInAFontFilesPlaceIsNoFace)
{
    zn::test::TempDir dir;
    const auto pipe = dir / "Pipe.ttf";
    ASSERT_EQ(mkfifo(pipe.c_str(), 0600), 0);
    const std::string root = dir.path().string();
    manager.m_FontsFolder.SetRoot(std::u16string(root.begin(), root.end()).c_str());
    // The call runs on its own thread so that a blocked open shows up as a timeout instead of
    // hanging the whole test program.
    auto made = std::async(std::launch::async, [&] { return manager.GetFont(u"Pipe.ttf", 12, 0); });
    if (made.wait_for(std::chrono::seconds(10)) != std::future_status::ready) {
        // A reader blocked on a pipe goes on once a writer opens it. This is needed because the
        // future from std::async waits for its thread when destroyed, so the return inside FAIL
        // would hang too.
        const int writer = open(pipe.c_str(), O_WRONLY);  // let the blocked open go
        if (writer >= 0) close(writer);
        FAIL() << "the open of a named pipe blocked";
    }
    znFontDX* font = made.get();
    // Null and a font drawn by the other path are both accepted; what must not happen is FreeType
    // taking the pipe as a face.
    if (font) {
        EXPECT_FALSE(font->m_FreeTypeMode);
    }
}

TEST_F(Fonts, TextLandsWhereThePenArithmeticSays)
{
    znFontDX* font = manager.GetFont(u"DejaVuSans.ttf", 24, 0);
    ASSERT_NE(font, nullptr);
    const znGlyph* h = font->GlyphOf(u'H');
    Frame([&] {
        font->DrawText(u"H", 40, 100, 0.5f, 1.0f, 0xFFFFFFFF, 0, nullptr, nullptr, nullptr,
                       nullptr);
    });
    const Box ink = Ink(window.device);
    ASSERT_FALSE(ink.empty());
    // The bitmap's corner is the pen plus the bitmap left and the offset below the line's top.
    const int left = 40 + h->bitmapLeft, top = 100 + h->verticalOffset;
    EXPECT_NEAR(ink.x0, left, 1);
    EXPECT_NEAR(ink.y0, top, 1);
    // The last lit column is left + width - 1 because Box bounds are inclusive; the same holds for
    // rows.
    EXPECT_NEAR(ink.x1, left + h->bitmapWidth - 1, 1);
    EXPECT_NEAR(ink.y1, top + h->bitmapRows - 1, 1);

    // Centring moves back by half the measured width and down by half the height.
    int w = 0, hh = 0;
    ASSERT_TRUE(font->MeasureText(u"H", 1.0f, &w, &hh));
    Frame([&] {
        font->DrawText(u"H", 40, 100, 0.5f, 1.0f, 0xFFFFFFFF, ZN_TEXT_CENTER_X | ZN_TEXT_CENTER_Y,
                       nullptr, nullptr, nullptr, nullptr);
    });
    const Box centred = Ink(window.device);
    EXPECT_NEAR(centred.x0, left - (w >> 1), 1);
    EXPECT_NEAR(centred.y0, top + (hh >> 1), 1);
}

TEST_F(Fonts, MeasureWrapAndKerning)
{
    znFontDX* font = manager.GetFont(u"DejaVuSans.ttf", 20, 0);
    ASSERT_NE(font, nullptr);
    int w1 = 0, h1 = 0, w2 = 0, h2 = 0;
    EXPECT_FALSE(font->MeasureText(u"", 1.0f, &w1, &h1));
    ASSERT_TRUE(font->MeasureText(u"wide line", 1.0f, &w1, &h1));
    ASSERT_TRUE(font->MeasureText(u"wide line\nab", 1.5f, &w2, &h2));
    // The 1.5 stretches the line height, not the glyphs: the width stays that of the longer line
    // while the height is two lines of 1.5 line heights.
    EXPECT_EQ(w2, w1);
    EXPECT_EQ(h2, int(font->m_LineHeight * 1.5f * 2));

    int aaa = 0, h = 0;
    font->MeasureText(u"aaa bbb", 1.0f, &aaa, &h);
    std::u16string text = u"aaa bbb ccc";
    std::vector<int> ends;
    float size[2];
    // The limit is two pixels more than "aaa bbb" needs, so the third word has to move down.
    font->WrapText(text, float(aaa + 2), 1.0f, 0.0f, size, &ends);
    EXPECT_EQ(text, u"aaa bbb\nccc");
    // The blank at index 7 is replaced by the line feed, so the text stays 11 long. Each entry is
    // where a line ends: 7 is the feed, 11 the end of the text.
    EXPECT_EQ(ends, (std::vector<int>{7, 11}));
    EXPECT_EQ(size[0], float(aaa));

    std::u16string empty;
    // A null size is allowed, and the ends left over from the previous call are cleared even
    // though there is no line.
    font->WrapText(empty, 100, 1, 0, nullptr, &ends);
    EXPECT_TRUE(ends.empty());

    // Without kerning data in the face, the comparison of "AV" with its two letters could not
    // hold.
    ASSERT_TRUE(font->m_FreeType.HasKerning());
    {
        int av = 0, a = 0, v = 0;
        font->MeasureText(u"AV", 1.0f, &av, &h);
        font->MeasureText(u"A", 1.0f, &a, &h);
        font->MeasureText(u"V", 1.0f, &v, &h);
        EXPECT_LT(av, a + v);  // the pair closes up
    }
}

TEST_F(Fonts, ShadowAndSeveralFontsInOneFlush)
{
    znFontDX* big = manager.GetFont(u"DejaVuSans.ttf", 30, 0);
    znFontDX* small = manager.GetFont(u"DejaVuSerif.ttf", 14, 0);
    ASSERT_NE(big, nullptr);
    ASSERT_NE(small, nullptr);
    Frame([&] {
        big->DrawTextShadowed(u"I", 50, 50, 0.5f, 1.0f, 0xFF00FF00, 0xFFFF0000, 6, 0, 0, nullptr,
                              nullptr, nullptr, nullptr);
    });
    int green = 0, red = 0;
    const Box text = Ink(window.device, &green, 0x00FF00);
    const Box shadow = Ink(window.device, &red, 0xFF0000);
    ASSERT_GT(green, 0);
    ASSERT_GT(red, 0);
    EXPECT_GT(shadow.x1, text.x1);  // the shadow peeks out to the right

    Frame([&] {
        big->DrawText(u"M", 10, 10, 0.5f, 1.0f, 0xFFFFFFFF, 0, nullptr, nullptr, nullptr, nullptr);
        small->DrawText(u"M", 10, 300, 0.5f, 1.0f, 0xFFFFFFFF, 0, nullptr, nullptr, nullptr,
                        nullptr);
        // Nothing is drawn before the flush.
        int before = 0;
        // This runs inside the lambda, so Frame has cleared the buffer but not yet flushed.
        Ink(window.device, &before);
        EXPECT_EQ(before, 0);
    });
    const Box both = Ink(window.device);
    // The two letters stand far apart, so one box shows both: its top comes from the large M at
    // 10, its bottom from the small one at 300.
    EXPECT_LT(both.y0, 60);
    EXPECT_GT(both.y1, 300);
}

// Glyph callback whose false result keeps the character from being drawn. `user` is cast
// unchecked, so the caller must pass a pointer to an int.
bool HideAll(int, D3DCOLOR*, float*, float*, float*, float*, float*, void* user)
{
    ++*static_cast<int*>(user);
    return false;
}

TEST_F(Fonts, HiddenGlyphsStillAdvance)
{
    znFontDX* font = manager.GetFont(u"DejaVuSans.ttf", 20, 0);
    ASSERT_NE(font, nullptr);
    int calls = 0;
    Frame([&] {
        font->DrawText(u"a b\nc", 10, 10, 0.5f, 1, 0xFFFFFFFF, 0, nullptr, HideAll, &calls,
                       nullptr);
    });
    int ink = 0;
    Ink(window.device, &ink);
    EXPECT_EQ(ink, 0);
    EXPECT_EQ(calls, 4);  // every character but the line feed, the space included
}

TEST_F(Fonts, TheGdiPathDrawsAFaceFreeTypeIsNotGiven)
{
    znFontDX font(window.device, u"Tahoma", 24, &charSet, 0, 0);
    // Built directly instead of through GetFont, so the test has to call Build itself before using
    // glyphs or the line height.
    ASSERT_TRUE(font.Build(window.device));
    EXPECT_EQ(font.m_FreeTypeMode, 0);
    ASSERT_NE(font.m_GdiAtlas, nullptr);
    EXPECT_GT(font.m_LineHeight, 20.0f);
    const znGlyph* w = font.GlyphOf(u'W');
    EXPECT_GT(w->right, w->left);
    Frame([&] {
        // This font has no manager: it draws at once through its own buffer.
        ASSERT_TRUE(font.m_Buffer2D != nullptr);
        znRenderStateSaver saver(window.device);
        // No manager flush sets up blending for this font, so the test does it; the glyph shapes
        // are carried in alpha.
        saver.SetRenderState(D3DRS_ALPHABLENDENABLE, TRUE);
        saver.SetRenderState(D3DRS_SRCBLEND, D3DBLEND_SRCALPHA);
        saver.SetRenderState(D3DRS_DESTBLEND, D3DBLEND_INVSRCALPHA);
        saver.SetRenderState(D3DRS_ZENABLE, FALSE);
        font.DrawText(u"WW", 20, 20, 0.5f, 1, 0xFFFFFFFF, 0, nullptr, nullptr, nullptr, nullptr);
    });
    const Box ink = Ink(window.device);
    ASSERT_FALSE(ink.empty());
    EXPECT_GE(ink.x0, 19);
    EXPECT_GE(ink.y0, 19);
    EXPECT_LE(ink.y1, 20 + int(font.m_LineHeight) + 1);
}

TEST_F(Fonts, FamilyNamesComeFromTheNameTable)
{
    std::u16string family;
    ASSERT_TRUE(znSystemFontIndex::ReadTrueTypeFamilyName(
        u"/usr/share/fonts/truetype/dejavu/DejaVuSans.ttf", family));
    EXPECT_EQ(family, u"DejaVu Sans");
    // A readable file that is not a font must be refused, not just a missing one.
    EXPECT_FALSE(znSystemFontIndex::ReadTrueTypeFamilyName(u"/etc/hostname", family));
    // The manager accepts the family name from the name table as well as a file name.
    EXPECT_NE(manager.GetFont(u"DejaVu Sans", 12, 0), nullptr);
}

}  // namespace
