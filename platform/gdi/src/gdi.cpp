// GDI objects as plain structures behind the handles. A font is a FreeType face sized as GDI
// sizes it (a negative height is the em size, a positive one the cell height), found by face
// name: first among the files added with AddFontResourceW, then through fontconfig. Text is
// drawn anti-aliased into 32-bit DIB sections, blended between the background and text colours
// as GDI's opaque mode does.

#include "platform/gdi/testing.h"
#include "platform/gdi/wingdi.h"
#include "platform/win32/paths.h"

#include <fontconfig/fontconfig.h>
#include <ft2build.h>
#include FT_FREETYPE_H
#include FT_SYNTHESIS_H

#include <algorithm>
#include <cmath>
#include <cstring>
#include <map>
#include <memory>
#include <atomic>
#include <mutex>
#include <string>
#include <vector>

namespace zn::gdi {
namespace {

enum class Kind { Bitmap, Font };

// What is alive now, for the tests' shutdown checks (platform/gdi/testing.h).
std::atomic<long> g_liveFonts{0}, g_liveBitmaps{0}, g_liveDcs{0};

// What an HFONT or HBITMAP points at. Handles are made from an Object*, not from the derived
// pointer, because SelectObject and DeleteObject cast the untyped handle back to Object* and go by
// kind. The virtual destructor lets DeleteObject free either type.
struct Object {
    explicit Object(Kind k) : kind(k) {}
    virtual ~Object() = default;
    Kind kind;
};

// Unlike Font it does not count itself: each Dc embeds one as its stock bitmap, which must not
// show up in g_liveBitmaps. CreateDIBSection and DeleteObject keep that count.
struct Bitmap : Object {
    Bitmap() : Object(Kind::Bitmap) {}
    int width = 0, height = 0;
    // CreateDIBSection gives out the address of this buffer, so it must not be reallocated while
    // the bitmap lives.
    std::vector<uint32_t> pixels;  // top-down rows
};

// Owns its FreeType face. Counting in the constructor and destructor keeps g_liveFonts right even
// when CreateFontW gives up on a half-built font.
struct Font : Object {
    Font() : Object(Kind::Font) { ++g_liveFonts; }
    ~Font() override
    {
        if (face) FT_Done_Face(face);
        --g_liveFonts;
    }
    FT_Face face = nullptr;
    bool syntheticBold = false, syntheticItalic = false, underline = false, strikeOut = false;
    // Whole pixels, both rounded up; descent is positive below the baseline, and the cell height
    // is their sum.
    int ascent = 0, descent = 0;
};

// The selected bitmap and font are borrowed: deleting the DC leaves them alone, and they still
// need DeleteObject. font is null until one is selected; bitmap starts at stock.
struct Dc {
    Bitmap* bitmap = nullptr;
    Font* font = nullptr;
    COLORREF text = RGB(0, 0, 0), background = RGB(255, 255, 255);
    int bkMode = OPAQUE;
    UINT align = TA_LEFT | TA_TOP;
    int mapMode = MM_TEXT;
    Bitmap stock;  // the 1x1 bitmap a new memory DC holds
    bool screen = false;  // from GetDC: it stands for the display
};

struct Library {
    std::mutex mutex;
    FT_Library ft = nullptr;
    // Families of the files added for this process (lower case) -> path and face count.
    std::map<std::string, std::string> privateFamilies;
    std::map<std::string, int> privateFiles;  // path -> times added

    // Call with the mutex held. A failed start is not remembered, so the next call tries again.
    FT_Library Get()
    {
        if (!ft && FT_Init_FreeType(&ft) != 0) ft = nullptr;
        return ft;
    }
};

Library& Lib()
{
    static Library library;
    return library;
}

std::string Lower(std::string s)
{
    for (char& c : s)
        if (c >= 'A' && c <= 'Z') c = char(c - 'A' + 'a');
    return s;
}

std::string Narrow(LPCWSTR text)
{
    if (!text) return {};
    std::u16string wide;
    while (*text) wide.push_back(*text++);
    return zn::win32::Utf16ToUtf8(wide);
}

// A face file for the name: a private font of that family, else fontconfig's best match.
bool FindFace(const std::string& name, bool bold, bool italic, std::string& file, int& index)
{
    {
        // Bold and italic play no part here; CreateFontW compares the face's own style flags with
        // the request and synthesises what is missing.
        auto& lib = Lib();
        auto it = lib.privateFamilies.find(Lower(name));
        if (it != lib.privateFamilies.end()) {
            file = it->second;
            index = 0;
            return true;
        }
    }
    FcPattern* pattern = FcPatternCreate();
    if (!pattern) return false;
    if (!name.empty())
        FcPatternAddString(pattern, FC_FAMILY, reinterpret_cast<const FcChar8*>(name.c_str()));
    FcPatternAddInteger(pattern, FC_WEIGHT, bold ? FC_WEIGHT_BOLD : FC_WEIGHT_REGULAR);
    FcPatternAddInteger(pattern, FC_SLANT, italic ? FC_SLANT_ITALIC : FC_SLANT_ROMAN);
    FcPatternAddBool(pattern, FC_SCALABLE, FcTrue);
    // Both substitutions have to run before FcFontMatch, which looks for the nearest font: an
    // unknown name normally gets another family, not a failure.
    FcConfigSubstitute(nullptr, pattern, FcMatchPattern);
    FcDefaultSubstitute(pattern);
    FcResult result;
    FcPattern* match = FcFontMatch(nullptr, pattern, &result);
    FcPatternDestroy(pattern);
    if (!match) return false;
    FcChar8* path = nullptr;
    bool ok = FcPatternGetString(match, FC_FILE, 0, &path) == FcResultMatch && path;
    if (ok) {
        // path points into the match, so it is copied before that pattern is destroyed.
        file = reinterpret_cast<const char*>(path);
        if (FcPatternGetInteger(match, FC_INDEX, 0, &index) != FcResultMatch) index = 0;
    }
    FcPatternDestroy(match);
    return ok;
}

Dc* AsDc(HDC dc) { return reinterpret_cast<Dc*>(dc); }

// Mixes each channel linearly, coverage 0 giving bk and 255 giving fg; adding 127 rounds to
// nearest. From 0 to 255 at coverage 128: (32640 + 127) / 255 = 128. The channel order changes
// too, as a COLORREF keeps red in its low byte: RGB(255, 0, 0) is 0x000000FF and comes out as
// 0x00FF0000.
uint32_t Blend(COLORREF bk, COLORREF fg, unsigned coverage)
{
    auto mix = [&](unsigned b, unsigned f) {
        return (b * (255 - coverage) + f * coverage + 127) / 255;
    };
    const unsigned r = mix(GetRValue(bk), GetRValue(fg)), g = mix(GetGValue(bk), GetGValue(fg)),
                   b = mix(GetBValue(bk), GetBValue(fg));
    return (r << 16) | (g << 8) | b;  // DIB words are 0x00RRGGBB
}

// At coverage 0 the blend returns the colour itself, leaving just the change of channel order.
uint32_t Pixel(COLORREF c) { return Blend(c, c, 0); }

// x1 and y1 are exclusive. Rows follow one another at width words each, without padding.
void Fill(Bitmap& bm, int x0, int y0, int x1, int y1, uint32_t value)
{
    x0 = std::max(x0, 0);
    y0 = std::max(y0, 0);
    x1 = std::min(x1, bm.width);
    y1 = std::min(y1, bm.height);
    for (int y = y0; y < y1; ++y)
        std::fill(bm.pixels.begin() + long(y) * bm.width + x0,
                  bm.pixels.begin() + long(y) * bm.width + x1, value);
}

// Leaves its result in the face's one glyph slot, so callers hold the library mutex and read the
// slot before the next load. A character the font lacks gets glyph 0, the missing-glyph shape, and
// still counts as loaded.
bool LoadGlyph(Font& font, char16_t unit, bool render)
{
    FT_UInt glyph = FT_Get_Char_Index(font.face, unit);
    // Embedded bitmaps are refused so that the synthetic bold and slant have an outline to work
    // on.
    if (FT_Load_Glyph(font.face, glyph, FT_LOAD_DEFAULT | FT_LOAD_NO_BITMAP) != 0) return false;
    if (font.syntheticBold) FT_GlyphSlot_Embolden(font.face->glyph);
    if (font.syntheticItalic) FT_GlyphSlot_Oblique(font.face->glyph);
    if (render && FT_Render_Glyph(font.face->glyph, FT_RENDER_MODE_NORMAL) != 0) return false;
    return true;
}

int Advance(Font& font, char16_t unit)
{
    if (!LoadGlyph(font, unit, false)) return 0;
    // Advances are in 64ths of a pixel, and adding 32 rounds them: 672 (10.5 pixels) gives 704 >>
    // 6 = 11.
    return int((font.face->glyph->advance.x + 32) >> 6);
}

}  // namespace
}  // namespace zn::gdi

using namespace zn::gdi;

// The product of two ints fits in 64 bits, so only the quotient can go out of range. That and a
// zero divisor return -1, which can also be a genuine result. MulDiv(-5, 1, 2) computes -((5 + 1)
// / 2) = -3.
int MulDiv(int a, int b, int c)
{
    if (c == 0) return -1;
    int64_t num = int64_t(a) * int64_t(b), den = c;
    if (den < 0) {
        num = -num;
        den = -den;
    }
    // Halves round away from zero.
    const int64_t q = num >= 0 ? (num + den / 2) / den : -((-num + den / 2) / den);
    return q > INT32_MAX || q < INT32_MIN ? -1 : int(q);
}

HDC CreateCompatibleDC(HDC)
{
    auto* dc = new Dc();
    ++g_liveDcs;
    dc->stock.width = dc->stock.height = 1;
    dc->stock.pixels.assign(1, 0);
    dc->bitmap = &dc->stock;
    return reinterpret_cast<HDC>(dc);
}

BOOL DeleteDC(HDC dc)
{
    if (!dc) return FALSE;
    delete AsDc(dc);
    --g_liveDcs;
    return TRUE;
}

// A memory DC marked as the screen: drawing lands in the bitmap it holds, not on the display,
// while GetDeviceCaps answers with the display's size. ReleaseDC accepts only DCs marked this way.
HDC GetDC(HWND)
{
    HDC dc = CreateCompatibleDC(nullptr);
    AsDc(dc)->screen = true;
    return dc;
}

int ReleaseDC(HWND, HDC dc)
{
    if (!dc || !AsDc(dc)->screen) return 0;
    delete AsDc(dc);
    --g_liveDcs;
    return 1;
}

int GetDeviceCaps(HDC dc, int index)
{
    switch (index) {
    case LOGPIXELSX:
    case LOGPIXELSY:
        // The same for every DC, null included: a 12 point font works out at 12 * 96 / 72 = 16
        // pixels.
        return 96;
    case HORZRES:
        return dc && AsDc(dc)->screen ? GetSystemMetrics(SM_CXSCREEN) : 0;
    case VERTRES:
        return dc && AsDc(dc)->screen ? GetSystemMetrics(SM_CYSCREEN) : 0;
    default:
        return 0;
    }
}

int SetMapMode(HDC dc, int mode)
{
    if (!dc) return 0;
    const int old = AsDc(dc)->mapMode;
    AsDc(dc)->mapMode = mode;
    return old;
}

HBITMAP CreateDIBSection(HDC, const BITMAPINFO* info, UINT usage, void** bits, HANDLE, DWORD)
{
    if (bits) *bits = nullptr;
    if (!info || usage != DIB_RGB_COLORS) return nullptr;
    const BITMAPINFOHEADER& h = info->bmiHeader;
    // Widened before negating, since the lowest 32-bit value has no positive counterpart. The area
    // limit below admits exactly 8192 x 8192, which is 2^26 pixels or 256 MiB.
    const int64_t width = h.biWidth, height = h.biHeight < 0 ? -int64_t(h.biHeight) : h.biHeight;
    if (h.biBitCount != 32 || h.biCompression != BI_RGB || width <= 0 || height <= 0 ||
        width * height > (int64_t(1) << 26))
        return nullptr;
    auto* bm = new Bitmap();
    ++g_liveBitmaps;
    bm->width = int(width);
    bm->height = int(height);
    bm->pixels.assign(size_t(width * height), 0);
    if (bits) *bits = bm->pixels.data();
    return reinterpret_cast<HBITMAP>(static_cast<Object*>(bm));
}

// Finds a file, opens it, notes the styles the face lacks and sets the size; the caller owns the
// result until DeleteObject. The lock is declared before the font, so on an early return the
// font's destructor closes the face while the mutex is still held.
HFONT CreateFontW(int height, int, int, int, int weight, DWORD italic, DWORD underline,
                  DWORD strikeOut, DWORD, DWORD, DWORD, DWORD, DWORD, LPCWSTR faceName)
{
    auto& lib = Lib();
    std::lock_guard lock(lib.mutex);
    FT_Library ft = lib.Get();
    if (!ft) return nullptr;
    const bool bold = weight >= 600;
    std::string file;
    int index = 0;
    if (!FindFace(Narrow(faceName), bold, italic != 0, file, index)) return nullptr;
    auto font = std::make_unique<Font>();
    if (FT_New_Face(ft, file.c_str(), index, &font->face) != 0) {
        // The destructor closes any face that is not null, so nothing may be left here after a
        // failed open.
        font->face = nullptr;
        return nullptr;
    }
    FT_Face face = font->face;
    if (!FT_IS_SCALABLE(face)) return nullptr;
    font->syntheticBold = bold && !(face->style_flags & FT_STYLE_FLAG_BOLD);
    font->syntheticItalic = italic && !(face->style_flags & FT_STYLE_FLAG_ITALIC);
    font->underline = underline != 0;
    font->strikeOut = strikeOut != 0;
    // GDI's negative height is the em, a positive one the whole cell (ascent + descent).
    int pixels = height < 0 ? -height : height;
    if (pixels == 0) pixels = 16;
    // FreeType is given the em size, so a cell height is scaled by em over cell in font units.
    // With ascender 1900, descender -500 and 2048 units per em, height 20 gives 20 * 2048 / 2400 =
    // 17.07, so 17. Height 0 keeps the em of 16 set above.
    if (height > 0 && face->ascender - face->descender > 0)
        pixels = std::max(1, int(std::lround(double(pixels) * face->units_per_EM /
                                             double(face->ascender - face->descender))));
    if (FT_Set_Pixel_Sizes(face, 0, FT_UInt(pixels)) != 0) return nullptr;
    // Rounds 64ths of a pixel up: 833 (just over 13 pixels) gives 896 >> 6 = 14.
    font->ascent = int((face->size->metrics.ascender + 63) >> 6);
    font->descent = int((-face->size->metrics.descender + 63) >> 6);
    return reinterpret_cast<HFONT>(static_cast<Object*>(font.release()));
}

// The object's kind decides which slot is replaced. The old object is returned, not freed; the
// stock bitmap is reported as null because it is part of the DC and must not reach DeleteObject.
HGDIOBJ SelectObject(HDC dc, HGDIOBJ object)
{
    if (!dc || !object) return nullptr;
    Dc* d = AsDc(dc);
    auto* o = static_cast<Object*>(object);
    if (o->kind == Kind::Bitmap) {
        Bitmap* old = d->bitmap;
        d->bitmap = static_cast<Bitmap*>(o);
        return old == &d->stock ? nullptr : static_cast<Object*>(old);
    }
    Font* old = d->font;
    d->font = static_cast<Font*>(o);
    return old ? static_cast<Object*>(old) : nullptr;
}

BOOL DeleteObject(HGDIOBJ object)
{
    if (!object) return FALSE;
    // kind has to be read before the delete. Fonts are counted down by their own destructor.
    if (static_cast<Object*>(object)->kind == Kind::Bitmap) --g_liveBitmaps;
    delete static_cast<Object*>(object);
    return TRUE;
}

COLORREF SetTextColor(HDC dc, COLORREF color)
{
    if (!dc) return CLR_INVALID;
    // The swap leaves the old colour in the parameter, ready to be returned; the setters below do
    // the same with their values.
    std::swap(AsDc(dc)->text, color);
    return color;
}

COLORREF SetBkColor(HDC dc, COLORREF color)
{
    if (!dc) return CLR_INVALID;
    std::swap(AsDc(dc)->background, color);
    return color;
}

int SetBkMode(HDC dc, int mode)
{
    if (!dc) return 0;
    std::swap(AsDc(dc)->bkMode, mode);
    return mode;
}

UINT SetTextAlign(HDC dc, UINT align)
{
    if (!dc) return GDI_ERROR;
    std::swap(AsDc(dc)->align, align);
    return align;
}

// An empty string measures 0 wide but a full cell high. The widths are the same rounded advances
// ExtTextOutW uses when it gets no dx, so measured and drawn text agree.
BOOL GetTextExtentPoint32W(HDC dc, LPCWSTR text, int count, SIZE* size)
{
    if (!dc || !size || count < 0 || (count > 0 && !text)) return FALSE;
    Dc* d = AsDc(dc);
    if (!d->font) return FALSE;
    std::lock_guard lock(Lib().mutex);
    int width = 0;
    for (int i = 0; i < count; ++i) width += Advance(*d->font, text[i]);
    size->cx = width;
    size->cy = d->font->ascent + d->font->descent;
    return TRUE;
}

BOOL GetTextMetricsW(HDC dc, TEXTMETRICW* metrics)
{
    if (!dc || !metrics || !AsDc(dc)->font) return FALSE;
    const Font& f = *AsDc(dc)->font;
    *metrics = {};
    metrics->tmAscent = f.ascent;
    metrics->tmDescent = f.descent;
    metrics->tmHeight = f.ascent + f.descent;
    metrics->tmMaxCharWidth = int((f.face->size->metrics.max_advance + 63) >> 6);
    metrics->tmAveCharWidth = metrics->tmMaxCharWidth / 2;
    metrics->tmWeight =
        f.syntheticBold || (f.face->style_flags & FT_STYLE_FLAG_BOLD) ? FW_BOLD : FW_NORMAL;
    return TRUE;
}

// Paints the rectangle, places the string by its total width and the alignment, paints the
// background behind it, blends the glyphs along the pen and adds the underline and strike-out.
// With no characters it stops after the rectangle, for which no font is needed.
BOOL ExtTextOutW(HDC dc, int x, int y, UINT options, const RECT* rect, LPCWSTR text, UINT count,
                 const INT* dx)
{
    if (!dc || (count > 0 && !text)) return FALSE;
    Dc* d = AsDc(dc);
    Bitmap& bm = *d->bitmap;
    if ((options & ETO_OPAQUE) && rect)
        Fill(bm, rect->left, rect->top, rect->right, rect->bottom, Pixel(d->background));
    if (count == 0) return TRUE;
    if (!d->font) return FALSE;
    Font& font = *d->font;
    std::lock_guard lock(Lib().mutex);

    int total = 0;
    std::vector<int> advances(count);
    for (UINT i = 0; i < count; ++i) {
        advances[i] = dx ? dx[i] : Advance(font, text[i]);
        total += advances[i];
    }
    const int height = font.ascent + font.descent;
    // TA_CENTER contains the bit of TA_RIGHT, and TA_BASELINE that of TA_BOTTOM, so the wider
    // masks are compared whole and first. With x = 100 and total = 40, centred text starts at 80
    // and right-aligned text at 60.
    if ((d->align & TA_CENTER) == TA_CENTER)
        x -= total / 2;
    else if (d->align & TA_RIGHT)
        x -= total;
    int top = y;
    if ((d->align & TA_BASELINE) == TA_BASELINE)
        top = y - font.ascent;
    else if (d->align & TA_BOTTOM)
        top = y - height;
    // Not needed when the rectangle was painted above, as that already serves as the background.
    if (d->bkMode == OPAQUE && !((options & ETO_OPAQUE) && rect))
        Fill(bm, x, top, x + total, top + height, Pixel(d->background));

    const int baseline = top + font.ascent;
    int pen = x;
    for (UINT i = 0; i < count; ++i) {
        // A glyph that fails to load draws nothing, but its advance still moves the pen.
        if (LoadGlyph(font, text[i], true)) {
            const FT_Bitmap& g = font.face->glyph->bitmap;
            // bitmap_top counts upwards from the baseline while rows count down: baseline 30 and
            // bitmap_top 12 put the glyph's first row at 18.
            const int gx = pen + font.face->glyph->bitmap_left,
                      gy = baseline - font.face->glyph->bitmap_top;
            for (unsigned row = 0; row < g.rows; ++row) {
                const int py = gy + int(row);
                if (py < 0 || py >= bm.height) continue;
                const unsigned char* src = g.buffer + long(row) * g.pitch;
                for (unsigned col = 0; col < g.width; ++col) {
                    const int px = gx + int(col);
                    if (px < 0 || px >= bm.width || src[col] == 0) continue;
                    uint32_t& dst = bm.pixels[size_t(py) * size_t(bm.width) + size_t(px)];
                    // Blends over the pixel already there, not the background colour, so
                    // transparent text keeps what lies under it and overlapping glyphs add up. The
                    // word is taken apart because Blend expects a COLORREF.
                    const COLORREF under = RGB((dst >> 16) & 0xFF, (dst >> 8) & 0xFF, dst & 0xFF);
                    dst = Blend(under, d->text, src[col]);
                }
            }
        }
        pen += advances[i];
    }
    // At least one pixel, as heights below 14 divide to 0; a height of 28 gives 2.
    const int thickness = std::max(1, height / 14);
    if (font.underline) Fill(bm, x, baseline + 1, pen, baseline + 1 + thickness, Pixel(d->text));
    if (font.strikeOut) {
        const int mid = baseline - font.ascent / 3;
        Fill(bm, x, mid, pen, mid + thickness, Pixel(d->text));
    }
    return TRUE;
}

// Opens the file to check it and learn its names, then closes it; CreateFontW opens the path
// again, so the file has to stay in place. emplace leaves an existing name alone, so the first
// file to claim a name keeps it. Returns the file's number of faces, or 0 on failure.
int AddFontResourceW(LPCWSTR fileName)
{
    if (!fileName || !fileName[0]) return 0;
    std::u16string wide;
    for (LPCWSTR p = fileName; *p; ++p) wide.push_back(*p);
    const std::string path = zn::win32::ResolvePath(wide.c_str());
    auto& lib = Lib();
    std::lock_guard lock(lib.mutex);
    FT_Library ft = lib.Get();
    FT_Face face = nullptr;
    // FreeType's own open would wait forever on a named pipe in the font file's place.
    if (!ft || !zn::win32::IsPlainFile(path) || FT_New_Face(ft, path.c_str(), 0, &face) != 0)
        return 0;
    const int faces = int(face->num_faces);
    if (face->family_name) lib.privateFamilies.emplace(Lower(face->family_name), path);
    // Windows face names of the game's own font files are their file names without extension.
    const size_t slash = path.find_last_of('/'), dot = path.find_last_of('.');
    const size_t from = slash == std::string::npos ? 0 : slash + 1;
    // /fonts/Title.ttf yields title; a file name whose only dot comes first yields no extra name.
    if (dot != std::string::npos && dot > from)
        lib.privateFamilies.emplace(Lower(path.substr(from, dot - from)), path);
    FT_Done_Face(face);
    ++lib.privateFiles[path];
    return faces;
}

BOOL RemoveFontResourceW(LPCWSTR fileName)
{
    if (!fileName) return FALSE;
    std::u16string wide;
    for (LPCWSTR p = fileName; *p; ++p) wide.push_back(*p);
    const std::string path = zn::win32::ResolvePath(wide.c_str());
    auto& lib = Lib();
    std::lock_guard lock(lib.mutex);
    auto it = lib.privateFiles.find(path);
    if (it == lib.privateFiles.end()) return FALSE;
    // Each add needs its own removal, and the names go with the last one. Fonts already created
    // hold their own open face and are not touched.
    if (--it->second == 0) {
        lib.privateFiles.erase(it);
        for (auto f = lib.privateFamilies.begin(); f != lib.privateFamilies.end();)
            f = f->second == path ? lib.privateFamilies.erase(f) : std::next(f);
    }
    return TRUE;
}

namespace zn::gdi::testing {

size_t LiveFonts() { return size_t(g_liveFonts.load()); }
size_t LiveBitmaps() { return size_t(g_liveBitmaps.load()); }
size_t LiveDcs() { return size_t(g_liveDcs.load()); }

}  // namespace zn::gdi::testing
