/*
 * Checks the GDI calls for text, fonts and bitmaps by drawing into memory and examining the
 * pixels. The drawing tests select a font into a Canvas, write with ExtTextOutW and then sum or
 * scan the bitmap's pixels. The others check return values: rounding, font file registration,
 * refused bitmaps and the size a screen context reports.
 */
#include "platform/gdi/wingdi.h"

#include "tests/support/test_support.h"

#include <gtest/gtest.h>
#include <sys/stat.h>

#include <filesystem>
#include <string>

namespace {

// A memory context with a 32-bit bitmap selected into it, set up for white text on black, so that
// a pixel's blue byte tells how far a glyph covers it.
struct Canvas {
    Canvas(int w, int h) : width(w), height(h)
    {
        dc = CreateCompatibleDC(nullptr);
        BITMAPINFO info{};
        info.bmiHeader.biSize = sizeof(BITMAPINFOHEADER);
        info.bmiHeader.biWidth = w;
        // A negative height makes the bitmap top-down. Row 0 is then the top one, which the y *
        // width + x indexing relies on.
        info.bmiHeader.biHeight = -h;
        info.bmiHeader.biPlanes = 1;
        info.bmiHeader.biBitCount = 32;
        info.bmiHeader.biCompression = BI_RGB;
        // The pixels behind bits belong to the bitmap and last only until it is deleted.
        bitmap = CreateDIBSection(dc, &info, DIB_RGB_COLORS, reinterpret_cast<void**>(&bits),
                                  nullptr, 0);
        SelectObject(dc, bitmap);
        SetTextColor(dc, RGB(255, 255, 255));
        SetBkColor(dc, RGB(0, 0, 0));
        SetTextAlign(dc, TA_LEFT | TA_TOP);
    }
    ~Canvas()
    {
        DeleteObject(bitmap);
        DeleteDC(dc);
    }
    // Sum of the low byte (blue) over a box: how much ink landed there.
    long Ink(int x0, int y0, int x1, int y1) const
    {
        long sum = 0;
        // The box is clipped to the canvas and leaves out x1 and y1: Ink(0, 0, 200, 19) covers
        // rows 0 to 18.
        for (int y = std::max(0, y0); y < std::min(height, y1); ++y)
            for (int x = std::max(0, x0); x < std::min(width, x1); ++x)
                sum += bits[y * width + x] & 0xFF;
        return sum;
    }
    int width, height;
    HDC dc;
    HBITMAP bitmap;
    uint32_t* bits = nullptr;
};

HFONT Font(const char16_t* face, int height, int weight = FW_NORMAL)
{
    // A negative height asks for the character height instead of the cell height, which also
    // includes internal leading. Antialiasing supplies the partly covered edge pixels the colour
    // test looks for.
    return CreateFontW(-height, 0, 0, 0, weight, FALSE, FALSE, FALSE, DEFAULT_CHARSET,
                       OUT_DEFAULT_PRECIS, CLIP_DEFAULT_PRECIS, ANTIALIASED_QUALITY, VARIABLE_PITCH,
                       face);
}

TEST(Gdi, MulDivRoundsHalvesAwayFromZero)
{
    // 23 * 96 / 72 is 30.67 and gives 31; 5 * 3 / 2 is 7.5 and gives 8, or -8 when one sign is
    // negative. A zero divisor and a result too large for an int, here 2^32, both give -1.
    struct {
        int a, b, c, want;
    } cases[] = {
        {23, 96, 72, 31}, {5, 3, 2, 8}, {-5, 3, 2, -8},         {5, -3, 2, -8},
        {1, 1, 0, -1},    {0, 7, 3, 0}, {0x40000000, 4, 1, -1},
    };
    for (const auto& c : cases)
        EXPECT_EQ(MulDiv(c.a, c.b, c.c), c.want) << c.a << "*" << c.b << "/" << c.c;
}

TEST(Gdi, TextDrawsInsideItsExtentAndNowhereElse)
{
    Canvas canvas(200, 80);
    HFONT font = Font(u"Tahoma", 24);  // a face we do not have: fontconfig finds a sans
    ASSERT_NE(font, nullptr);
    SelectObject(canvas.dc, font);
    SIZE one{}, two{};
    ASSERT_TRUE(GetTextExtentPoint32W(canvas.dc, u"Hi", 2, &one));
    ASSERT_TRUE(GetTextExtentPoint32W(canvas.dc, u"HiHi", 4, &two));
    EXPECT_GT(one.cx, 10);
    // Holds only while the extent is a plain sum of whole-pixel advances, with no adjustment
    // between neighbouring letters.
    EXPECT_EQ(two.cx, 2 * one.cx);
    EXPECT_GE(one.cy, 24);

    ASSERT_TRUE(ExtTextOutW(canvas.dc, 10, 20, ETO_OPAQUE, nullptr, u"Hi", 2, nullptr));
    // 255 * 20 is the ink of twenty fully covered pixels, so a few stray ones do not pass.
    EXPECT_GT(canvas.Ink(10, 20, 10 + one.cx, 20 + one.cy), 255 * 20);
    EXPECT_EQ(canvas.Ink(0, 0, 200, 19), 0);
    // The text ends at 10 + one.cx; starting at 12 leaves two pixels for a glyph edge that
    // overhangs its advance.
    EXPECT_EQ(canvas.Ink(12 + one.cx, 0, 200, 80), 0);
    DeleteObject(font);
}

TEST(Gdi, BoldCarriesMoreInkAndColoursBlend)
{
    Canvas regular(200, 60), bold(200, 60);
    HFONT r = Font(u"DejaVu Sans", 20), b = Font(u"DejaVu Sans", 20, FW_BOLD);
    SelectObject(regular.dc, r);
    SelectObject(bold.dc, b);
    ExtTextOutW(regular.dc, 0, 0, ETO_OPAQUE, nullptr, u"Wide", 4, nullptr);
    ExtTextOutW(bold.dc, 0, 0, ETO_OPAQUE, nullptr, u"Wide", 4, nullptr);
    EXPECT_GT(bold.Ink(0, 0, 200, 60), regular.Ink(0, 0, 200, 60));

    // Red text on blue: no green anywhere, and anti-aliased edges mix the two.
    SetTextColor(regular.dc, RGB(255, 0, 0));
    SetBkColor(regular.dc, RGB(0, 0, 255));
    // The rectangle spans the canvas, so the opaque fill also wipes the white "Wide" drawn
    // earlier, whose green would fail the loop below.
    RECT all{0, 0, 200, 60};
    ExtTextOutW(regular.dc, 0, 0, ETO_OPAQUE, &all, u"o", 1, nullptr);
    bool mixed = false;
    for (int i = 0; i < 200 * 60; ++i) {
        // Pixels hold blue in the low byte, then green, then red, the reverse of a COLORREF.
        // RGB(0, 0, 255) therefore reads back as 0x0000FF.
        const uint32_t p = regular.bits[i];
        EXPECT_EQ((p >> 8) & 0xFF, 0u);
        if (((p >> 16) & 0xFF) > 0 && (p & 0xFF) > 0) mixed = true;
    }
    EXPECT_TRUE(mixed);
    // Index 199 is the right end of the top row, far from the single letter at the left.
    EXPECT_EQ(regular.bits[199], 0x0000FFu);  // background filled by the rect
    DeleteObject(r);
    DeleteObject(b);
}

TEST(Gdi, PrivateFontFilesAreFoundByFamily)
{
    const std::filesystem::path file = "/usr/share/fonts/truetype/dejavu/DejaVuSansMono.ttf";
    if (!std::filesystem::exists(file)) GTEST_SKIP() << "no DejaVu Sans Mono here";
    const std::string narrow = file.string();
    // Widening byte by byte is correct only because this path is plain ASCII.
    const std::u16string wide(narrow.begin(), narrow.end());
    EXPECT_EQ(AddFontResourceW(wide.c_str()), 1);
    Canvas canvas(100, 40);
    // The lower-case name also checks that families match regardless of case.
    HFONT font = Font(u"dejavu sans mono", 16);
    ASSERT_NE(font, nullptr);
    SelectObject(canvas.dc, font);
    SIZE i{}, m{};
    GetTextExtentPoint32W(canvas.dc, u"i", 1, &i);
    GetTextExtentPoint32W(canvas.dc, u"m", 1, &m);
    EXPECT_EQ(i.cx, m.cx);  // monospaced: the private file was taken
    EXPECT_TRUE(RemoveFontResourceW(wide.c_str()));
    // The file was added once, so a second removal finds nothing to remove.
    EXPECT_FALSE(RemoveFontResourceW(wide.c_str()));
    EXPECT_EQ(AddFontResourceW(u"/no/such/font.ttf"), 0);
    DeleteObject(font);
    // A named pipe in a font file's place once blocked FreeType's open.
    zn::test::TempDir dir;
    const std::string pipe = (dir / "pipe.ttf").string();
    // No one opens the writing end, so an ordinary blocking open for reading would hang the test
    // instead of failing it.
    ASSERT_EQ(mkfifo(pipe.c_str(), 0600), 0);
    EXPECT_EQ(AddFontResourceW(std::u16string(pipe.begin(), pipe.end()).c_str()), 0);
}

TEST(Gdi, RefusesWhatItCannotHold)
{
    BITMAPINFO info{};
    info.bmiHeader.biWidth = 16;
    info.bmiHeader.biHeight = 16;
    info.bmiHeader.biBitCount = 16;
    // Starts non-null, so the null seen afterwards proves that the failed call cleared it.
    void* bits = reinterpret_cast<void*>(1);
    EXPECT_EQ(CreateDIBSection(nullptr, &info, DIB_RGB_COLORS, &bits, nullptr, 0), nullptr);
    EXPECT_EQ(bits, nullptr);
    info.bmiHeader.biBitCount = 32;
    // 2^20 by 2^20 pixels of 4 bytes make 2^42 bytes; a size worked out in 32 bits would wrap to
    // 0.
    info.bmiHeader.biWidth = 1 << 20;
    info.bmiHeader.biHeight = 1 << 20;
    EXPECT_EQ(CreateDIBSection(nullptr, &info, DIB_RGB_COLORS, &bits, nullptr, 0), nullptr);
    SIZE size;
    EXPECT_FALSE(GetTextExtentPoint32W(nullptr, u"x", 1, &size));
}

TEST(Gdi, AScreenContextGivesTheDesktopSize)
{
    HDC screen = GetDC(GetDesktopWindow());
    ASSERT_NE(screen, nullptr);
    EXPECT_EQ(GetDeviceCaps(screen, HORZRES), GetSystemMetrics(SM_CXSCREEN));
    EXPECT_EQ(GetDeviceCaps(screen, VERTRES), GetSystemMetrics(SM_CYSCREEN));
    EXPECT_EQ(ReleaseDC(GetDesktopWindow(), screen), 1);
    // A memory context stands for no screen.
    HDC memory = CreateCompatibleDC(nullptr);
    EXPECT_EQ(GetDeviceCaps(memory, HORZRES), 0);
    // ReleaseDC pairs with GetDC. It returns 0 for a created context, which is left for DeleteDC.
    EXPECT_EQ(ReleaseDC(nullptr, memory), 0);
    DeleteDC(memory);
}

}  // namespace
