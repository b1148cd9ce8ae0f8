/*
 * Turns a font and its character set into one texture holding the glyphs, plus each glyph's
 * texture coordinates and the line height. Building first drops the old device objects, then picks
 * a size from the viewport, then tries FreeType if that mode is on; when it fails, the font
 * changes to GDI, which may take its atlas from cache files instead of drawing it. Both ways fill
 * the same glyph list, kept in the FreeType part in the order of the character set, so lookup
 * works alike for either. The device pointer is borrowed, and a failed build leaves no atlas or
 * buffers behind.
 */
#include "engine/ui/font.h"

#include "engine/core/char_set.h"
#include "engine/core/d3d_utils.h"
#include "engine/ui/font_manager.h"
#include "platform/gdi/wingdi.h"

#include <ft2build.h>
#include FT_FREETYPE_H
#include FT_GLYPH_H

#include <algorithm>
#include <cstdio>
#include <cstring>

namespace {

// One FreeType library for the process, made by the first font part and freed by the last.
FT_Library g_FreeType = nullptr;
// Counts the living parts even when the library failed to start, so that the destructor's
// decrement always has a matching increment.
int g_FreeTypeUsers = 0;

// GlyphOf returns this for a code it cannot find, so its callers need no null test. LoadGlyphCache
// recognises it by address and must not write to it.
const znGlyph g_EmptyGlyph{};

// The first call only asks for the length. The text length is passed explicitly, so no terminator
// is counted, and a failed conversion gives an empty string.
std::string ToUtf8(const std::u16string& text)
{
    if (text.empty()) return {};
    const int n = WideCharToMultiByte(CP_UTF8, 0, text.c_str(), int(text.size()), nullptr, 0,
                                      nullptr, nullptr);
    std::string out(size_t(n > 0 ? n : 0), '\0');
    if (n > 0)
        WideCharToMultiByte(CP_UTF8, 0, text.c_str(), int(text.size()), out.data(), n, nullptr,
                            nullptr);
    return out;
}

FT_Face Face(void* face) { return static_cast<FT_Face>(face); }

// Keeps the current folder and puts it back.
class FolderKeeper {
public:
    // The folder is read back whatever its length: one that could not be put back would leave
    // the whole process in the fonts folder.
    FolderKeeper()
    {
        std::u16string buffer(1024, u'\0');
        // When the buffer is too small, the call returns the size needed with the terminator,
        // otherwise the length without it. A folder of 1500 characters first returns 1501; the
        // second call, with 1501 units, returns 1500 and passes the test below.
        DWORD n = GetCurrentDirectoryW(DWORD(buffer.size()), buffer.data());
        if (n >= buffer.size()) {
            buffer.assign(n, u'\0');
            n = GetCurrentDirectoryW(DWORD(buffer.size()), buffer.data());
        }
        if (n > 0 && n < buffer.size()) m_Saved.assign(buffer.data(), n);
    }
    // False when the folder could not be read. Build then refuses to change folders, as it could
    // not come back.
    bool Known() const { return !m_Saved.empty(); }
    ~FolderKeeper()
    {
        if (!m_Saved.empty()) SetCurrentDirectoryW(m_Saved.c_str());
    }

private:
    std::u16string m_Saved;
};

}  // namespace

// Sizes are given for a height of 600: 24 at a height of 768 is 30.72, cut to 30. The product is
// formed in 64 bits so that it cannot overflow.
int ScaleFontSize(int pixelSize, int viewportHeight)
{
    return int(int64_t(pixelSize) * viewportHeight / 600);
}

// ---- the FreeType part ---------------------------------------------------------------------

znFontFT::znFontFT()
{
    m_Flags.Resize(2, false);
    // Only the first part starts the library. If that fails the pointer stays null, and Build
    // returns false for each part until the count has gone back to zero and a new first part tries
    // again.
    if (g_FreeTypeUsers++ == 0 && FT_Init_FreeType(&g_FreeType) != 0) g_FreeType = nullptr;
}

znFontFT::~znFontFT()
{
    // Glyphs and face belong to the library, so they must go before FT_Done_FreeType.
    Release();
    if (--g_FreeTypeUsers == 0 && g_FreeType) {
        FT_Done_FreeType(g_FreeType);
        g_FreeType = nullptr;
    }
}

// Path, character set and sizes survive, which is why Build can call this first and then start
// again. In GDI mode the glyph list lives here as well and is emptied too.
void znFontFT::Release()
{
    for (znGlyph* g : m_Glyphs) {
        if (g->ftGlyph) FT_Done_Glyph(static_cast<FT_Glyph>(g->ftGlyph));
        delete g;
    }
    m_Glyphs.clear();
    if (m_Face) FT_Done_Face(Face(m_Face));
    m_Face = nullptr;
    if (m_Atlas) m_Atlas->Release();
    m_Atlas = nullptr;
    m_Device = nullptr;
}

// A unit's index in the character set is also its index in m_Glyphs, so both builders must add one
// glyph per unit in set order, even for characters they cannot draw. The result is never null.
const znGlyph* znFontFT::GlyphOf(WCHAR code) const
{
    if (!m_CharSet) return &g_EmptyGlyph;
    const int index = m_CharSet->Find(code, false);
    if (index < 0 || index >= int(m_Glyphs.size())) {
        // Glyphs a glyph-cache file added past the set are found by their code.
        for (size_t i = size_t(m_CharSet->Size()); i < m_Glyphs.size(); ++i)
            if (m_Glyphs[i]->code == code) return m_Glyphs[i];
        return &g_EmptyGlyph;
    }
    return m_Glyphs[size_t(index)];
}

// left and right are glyph indexes of the face, not character codes. FreeType answers in 1/64
// pixel, and the shift rounds down: -96, or -1.5 pixels, becomes -2. On failure both results are
// 0.
bool znFontFT::Kerning(uint32_t left, uint32_t right, bool unfitted, int* kx, int* ky) const
{
    *kx = *ky = 0;
    if (!m_Face || !HasKerning()) return false;
    FT_Vector v;
    if (FT_Get_Kerning(Face(m_Face), left, right,
                       unfitted ? FT_KERNING_UNFITTED : FT_KERNING_DEFAULT, &v) != 0)
        return false;
    *kx = int(v.x >> 6);
    *ky = int(v.y >> 6);
    return true;
}

bool znFontFT::Build(IDirect3DDevice8* device)
{
    Release();
    // Must follow Release, which clears the device pointer.
    m_Device = device;
    if (!g_FreeType || !m_CharSet || m_Path.empty()) return false;

    // The face is opened from its own folder, by its file name as it is found there.
    size_t cut = m_Path.find_last_of(u"\\/");
    const std::u16string folder =
        cut == std::u16string::npos ? std::u16string() : m_Path.substr(0, cut + 1);
    const std::u16string file = cut == std::u16string::npos ? m_Path : m_Path.substr(cut + 1);
    // Puts the old folder back on each return below, failed ones included.
    FolderKeeper keeper;
    if (!folder.empty() && (!keeper.Known() || !SetCurrentDirectoryW(folder.c_str()))) return false;
    WIN32_FIND_DATAW found;
    HANDLE find = FindFirstFileW(file.c_str(), &found);
    if (find == INVALID_HANDLE_VALUE) return false;
    FindClose(find);
    // FreeType opens the file itself, and would wait forever on a named pipe in its place.
    if (found.dwFileAttributes & (FILE_ATTRIBUTE_DIRECTORY | FILE_ATTRIBUTE_DEVICE)) return false;
    FT_Face face = nullptr;
    if (FT_New_Face(g_FreeType, ToUtf8(found.cFileName).c_str(), 0, &face) != 0) return false;
    // From here Release can free the face, so the later failure paths may simply return false and
    // leave the clean-up to the caller.
    m_Face = face;

    // Platform 3 with encoding 1 is the Windows Unicode table. It must be selected before
    // FT_Get_Char_Index, which looks codes up in the active table; a font without it is rejected.
    FT_CharMap unicode = nullptr;
    for (int i = 0; i < face->num_charmaps; ++i)
        if (face->charmaps[i]->platform_id == 3 && face->charmaps[i]->encoding_id == 1)
            unicode = face->charmaps[i];
    if (!unicode || FT_Set_Charmap(face, unicode) != 0 || m_CharSet->Size() == 0) {
        FT_Done_Face(face);
        m_Face = nullptr;
        return false;
    }
    m_Flags.Set(1, FT_HAS_KERNING(face));
    // A character the face lacks still gets an entry, with glyph index 0, which keeps the list in
    // step with the character set.
    for (WCHAR unit : m_CharSet->Units()) {
        auto* g = new znGlyph();
        g->code = unit;
        g->glyphIndex = FT_Get_Char_Index(face, unit);
        m_Glyphs.push_back(g);
    }

    // Given a resolution, FreeType reads the size as points in 1/64 units, with 72 points to the
    // inch: 18 at 96 dpi is 24 pixels. The resolution grows with the reference size, so 1024 by
    // 768 gives 122 both ways.
    FT_Size_RequestRec request{};
    request.type = FT_SIZE_REQUEST_TYPE_NOMINAL;
    request.width = request.height = FT_Long(m_PixelSize) * 64;
    request.horiResolution = FT_UInt(96 * m_ReferenceWidth / 800);
    request.vertResolution = FT_UInt(96 * m_ReferenceHeight / 600);
    if (FT_Request_Size(face, &request) != 0) return false;

    int minY = 0, maxY = 0;
    bool anyBox = false;
    m_LargestTop = m_WidestBitmap = m_TallestBitmap = 0;
    for (znGlyph* g : m_Glyphs) {
        // A glyph that fails to load keeps its place in the list without an image, so one bad
        // character does not fail the font.
        if (FT_Load_Glyph(face, g->glyphIndex, 0) != 0) continue;
        FT_Glyph glyph = nullptr;
        if (FT_Get_Glyph(face->glyph, &glyph) != 0) continue;
        FT_BBox box;
        FT_Glyph_Get_CBox(glyph, FT_GLYPH_BBOX_PIXELS, &box);
        g->xMin = int(box.xMin);
        g->yMin = int(box.yMin);
        g->xMax = int(box.xMax);
        g->yMax = int(box.yMax);
        minY = anyBox ? std::min(minY, g->yMin) : g->yMin;
        maxY = anyBox ? std::max(maxY, g->yMax) : g->yMax;
        anyBox = true;
        g->advanceX = int(face->glyph->advance.x >> 6);
        g->advanceY = int(face->glyph->advance.y >> 6);
        // The final argument lets FreeType free the outline and put the bitmap in its place. If
        // rendering fails the outline stays, so ftGlyph may hold either kind and the copy below
        // has to check.
        if (FT_Glyph_To_Bitmap(&glyph, FT_RENDER_MODE_NORMAL, nullptr, 1) == 0) {
            auto* bitmap = reinterpret_cast<FT_BitmapGlyph>(glyph);
            g->bitmapTop = bitmap->top;
            g->bitmapLeft = bitmap->left;
            g->bitmapWidth = int(bitmap->bitmap.width);
            g->bitmapRows = int(bitmap->bitmap.rows);
            m_LargestTop = std::max(m_LargestTop, g->bitmapTop);
            m_WidestBitmap = std::max(m_WidestBitmap, g->bitmapWidth);
            m_TallestBitmap = std::max(m_TallestBitmap, g->bitmapRows);
        }
        g->ftGlyph = glyph;
    }

    // The two extra texels leave a clear border on each side of even the largest bitmap, so
    // filtering at its edge does not pick up a neighbour.
    const int cellW = m_WidestBitmap + 2, cellH = m_TallestBitmap + 2;
    int side = 0, rows = 0, columns = 0;
    ComputeAtlasGrid(cellW, cellH, int(m_Glyphs.size()), &side, &rows, &columns);
    m_AtlasSide = float(side);
    const FT_Size_Metrics& metrics = face->size->metrics;
    // The metrics are in 1/64 pixel: an ascender of 1500 and a descender of -400 give 1900, or 29
    // pixels. A face reporting less than one pixel gets the span of its glyph boxes instead, so a
    // lowest edge of -4 and a highest of 20 give 25.
    m_LineHeight = float((metrics.ascender - metrics.descender) >> 6);
    if (metrics.ascender - metrics.descender < 64) m_LineHeight = float(maxY - minY + 1);

    bool ok = side > 0 && columns > 0 &&
              SUCCEEDED(device->CreateTexture(UINT(side), UINT(side), 1, 0, D3DFMT_A8,
                                              D3DPOOL_MANAGED, &m_Atlas));
    D3DLOCKED_RECT locked{};
    if (ok && SUCCEEDED(m_Atlas->LockRect(0, &locked, nullptr, 0))) {
        auto* bytes = static_cast<uint8_t*>(locked.pBits);
        // Cleared row by row, because the pitch may be larger than the side and the borders
        // between glyphs are not written later.
        for (int y = 0; y < side; ++y) std::memset(bytes + long(y) * locked.Pitch, 0, size_t(side));
        for (size_t i = 0; i < m_Glyphs.size(); ++i) {
            znGlyph* g = m_Glyphs[i];
            // A glyph whose rendering failed is still an outline: nothing to copy.
            if (!g->ftGlyph || static_cast<FT_Glyph>(g->ftGlyph)->format != FT_GLYPH_FORMAT_BITMAP)
                continue;
            const auto* bitmap = reinterpret_cast<FT_BitmapGlyph>(g->ftGlyph);
            // Cells fill row by row, and the 1 skips the border. With 20 columns and cells of 12
            // by 20, glyph 43 falls in column 3, row 2 and starts at 37, 41.
            const int cx = int(i % size_t(columns)) * cellW + 1,
                      cy = int(i / size_t(columns)) * cellH + 1;
            const int pitch =
                bitmap->bitmap.pitch < 0 ? -bitmap->bitmap.pitch : bitmap->bitmap.pitch;
            for (int r = 0; r < g->bitmapRows && cy + r < side; ++r)
                std::memcpy(bytes + long(cy + r) * locked.Pitch + cx,
                            bitmap->bitmap.buffer + long(r) * pitch,
                            size_t(std::min(g->bitmapWidth, side - cx)));
        }
        m_Atlas->UnlockRect(0);
    } else if (m_Atlas) {
        m_Atlas->Release();
        m_Atlas = nullptr;
        ok = false;
    }

    for (size_t i = 0; i < m_Glyphs.size(); ++i) {
        znGlyph* g = m_Glyphs[i];
        if (side > 0 && columns > 0) {
            const float s = float(side);
            const int column = int(i % size_t(columns)), row = int(i / size_t(columns));
            // A glyph without a bitmap, such as a space, takes its advance as width so that it
            // still occupies room in a line.
            const int w = g->bitmapWidth ? g->bitmapWidth : g->advanceX;
            const int h = g->bitmapRows ? g->bitmapRows : g->advanceY;
            // The same cell start as in the copy above, as a fraction of the side: column 3 of
            // 12-wide cells in a 256 atlas starts at 37/256, and a bitmap 8 wide ends at 45/256.
            // The two formulas must change together.
            g->left = float(column * cellW) / s + 1.0f / s;
            g->top = float(row * cellH) / s + 1.0f / s;
            g->right = g->left + float(w) / s;
            g->bottom = g->top + float(h) / s;
        }
        // The distance from the line's highest glyph top down to this one: with a largest top of
        // 20, a glyph with top 14 starts 6 pixels lower.
        g->verticalOffset = m_LargestTop - g->bitmapTop;
        // The pixels are in the atlas by now. Clearing the pointer keeps Release from freeing the
        // image twice.
        if (g->ftGlyph) FT_Done_Glyph(static_cast<FT_Glyph>(g->ftGlyph));
        g->ftGlyph = nullptr;
    }
    // Without an atlas the font could measure but never draw: it goes to the GDI path instead.
    return ok;
}

// ---- the font ------------------------------------------------------------------------------

znFontDX::znFontDX(IDirect3DDevice8* device, const std::u16string& name, int pixelSize,
                   znCharSet* charSet, uint8_t style, int freeTypeMode)
    : m_Device(device),
      m_Name(name),
      m_PixelSize(pixelSize),
      m_Style(style),
      m_CharSet(charSet),
      m_FreeTypeMode(freeTypeMode)
{
    m_FreeType.m_CharSet = charSet;
    if (device && !name.empty() && pixelSize > 0) ChooseAtlasSize();
}

znFontDX::~znFontDX() { ReleaseDeviceObjects(); }

// Buffers and a cached atlas in the default pool have to be released before a Direct3D 8 device
// can be reset. Name, size, style and character set stay, so Build can make everything again.
void znFontDX::ReleaseDeviceObjects()
{
    m_FreeType.Release();
    if (m_GdiAtlas) m_GdiAtlas->Release();
    m_GdiAtlas = nullptr;
    if (m_Buffer2D) m_Buffer2D->Release();
    if (m_Buffer3D) m_Buffer3D->Release();
    m_Buffer2D = m_Buffer3D = nullptr;
    m_Device = nullptr;
}

void znFontDX::ChooseAtlasSize()
{
    if (!m_Device) return;
    D3DVIEWPORT8 viewport{};
    m_Device->GetViewport(&viewport);
    m_ScaledPixelSize = ScaleFontSize(m_PixelSize, int(viewport.Height));
    m_FreeType.m_PixelSize = m_ScaledPixelSize;
    // The limits are exclusive: a scaled size of 48 still gets 1024, and 49 gets 2048.
    const int wanted = m_ScaledPixelSize > 48   ? 2048
                       : m_ScaledPixelSize > 24 ? 1024
                       : m_ScaledPixelSize > 12 ? 512
                                                : 256;
    m_AtlasSide = wanted;
    m_AtlasScale = 1.0f;
    D3DCAPS8 caps{};
    if (SUCCEEDED(m_Device->GetDeviceCaps(&caps)) && caps.MaxTextureWidth > 0 &&
        int(caps.MaxTextureWidth) < wanted) {
        // When the device cannot hold the wanted side, the glyphs are drawn smaller. A wanted 2048
        // on a device limited to 1024 gives a scale of 0.5, which BuildGdiAtlas applies to the
        // font height.
        m_AtlasSide = int(caps.MaxTextureWidth);
        m_AtlasScale = float(m_AtlasSide) / float(wanted);
    }
}

// Turns a difference of texture coordinates into pixels. Dividing by the scale undoes the
// shrinking: 1024 / 0.5 is 2048, so text keeps its size on a device with small textures.
float znFontDX::GlyphFactor() const
{
    return m_FreeTypeMode ? m_FreeType.m_AtlasSide : float(m_AtlasSide) / m_AtlasScale;
}

bool znFontDX::Build(IDirect3DDevice8* device)
{
    ReleaseDeviceObjects();
    m_Device = device;
    if (!device) return false;
    ChooseAtlasSize();
    if (m_FreeTypeMode) {
        m_FreeType.m_Path = m_Name;
        m_FreeType.m_CharSet = m_CharSet;
        if (!m_FreeType.Build(device)) {
            m_FreeType.Release();
            // The change to GDI is lasting: later builds of this font no longer try FreeType.
            m_FreeTypeMode = 0;
        }
    }
    bool ok = true;
    if (!m_Manager) {
        ok = SUCCEEDED(device->CreateVertexBuffer(0x7000, D3DUSAGE_DYNAMIC | D3DUSAGE_WRITEONLY,
                                                  0x144, D3DPOOL_DEFAULT, &m_Buffer2D)) &&
             SUCCEEDED(device->CreateVertexBuffer(0x9000, D3DUSAGE_DYNAMIC | D3DUSAGE_WRITEONLY,
                                                  0x152, D3DPOOL_DEFAULT, &m_Buffer3D));
    } else if (!m_FreeTypeMode && m_Manager->GlyphCacheOn() && m_CharSet &&
               !m_CharSet->TestAndClearChanged(false)) {
        // The result is not needed, because a failed load leaves m_GdiAtlas null and the atlas is
        // then drawn below. A changed character set skips the files, whose glyphs may no longer
        // match it.
        LoadGlyphCache(m_Manager->GlyphCacheFolder());
    }
    if (ok && !m_FreeTypeMode && !m_GdiAtlas) ok = BuildGdiAtlas();
    if (!ok) {
        // A font that could not be made draws nothing until a later build succeeds.
        ReleaseDeviceObjects();
        return false;
    }
    if (m_FreeTypeMode) {
        m_LineHeight = m_FreeType.m_LineHeight;
    } else {
        // In GDI mode a glyph's box is as high as the text line, so the space serves as the
        // measure: a box of 32/512 times a factor of 512 gives 32 pixels.
        const znGlyph* space = GlyphOf(u' ');
        m_LineHeight = (space->bottom - space->top) * GlyphFactor();
    }
    return true;
}

// Draws the character set in white on black into a memory bitmap and copies the brightness into
// the texture as alpha. The glyph list is made anew, so entries from a failed cache load do not
// remain.
bool znFontDX::BuildGdiAtlas()
{
    if (!m_Device || m_AtlasSide <= 0) return false;
    if (FAILED(m_Device->CreateTexture(UINT(m_AtlasSide), UINT(m_AtlasSide), 1, 0, D3DFMT_A4R4G4B4,
                                       D3DPOOL_MANAGED, &m_GdiAtlas)))
        return false;

    std::u16string face = m_Name;
    bool added = false;
    const size_t separator = m_Name.find_last_of(u"\\/");
    // A separator means the name is a font file. GDI selects fonts by face name, so the file name
    // without its extension is used: Fonts\Name.ttf becomes Name. A dot before the last separator
    // belongs to a folder and is ignored.
    if (separator != std::u16string::npos) {
        added = AddFontResourceW(m_Name.c_str()) > 0;
        if (added) {
            const size_t dot = m_Name.find_last_of(u'.');
            if (dot != std::u16string::npos && dot > separator)
                face = m_Name.substr(separator + 1, dot - separator - 1);
            else
                face = m_Name.substr(separator + 1);
        } else {
            face = u"Tahoma";
        }
    }

    const int side = m_AtlasSide;
    HDC dc = CreateCompatibleDC(nullptr);
    BITMAPINFO info{};
    info.bmiHeader.biSize = sizeof(BITMAPINFOHEADER);
    info.bmiHeader.biWidth = side;
    // A negative height stores the top row first, matching the row order of the texture.
    info.bmiHeader.biHeight = -side;
    info.bmiHeader.biPlanes = 1;
    info.bmiHeader.biBitCount = 32;
    info.bmiHeader.biCompression = BI_RGB;
    uint32_t* bits = nullptr;
    HBITMAP bitmap =
        CreateDIBSection(dc, &info, DIB_RGB_COLORS, reinterpret_cast<void**>(&bits), nullptr, 0);
    HFONT font = nullptr;
    bool ok = dc && bitmap;
    if (ok) {
        SetMapMode(dc, MM_TEXT);
        // The size counts as points: 18 at 96 dpi is 24 pixels, or 12 when the atlas scale is 0.5.
        // The minus sign below asks for that character height rather than the height of the whole
        // cell.
        const int height =
            MulDiv(m_ScaledPixelSize, int(float(GetDeviceCaps(dc, LOGPIXELSY)) * m_AtlasScale), 72);
        font = CreateFontW(-height, 0, 0, 0, (m_Style & 1) ? FW_BOLD : FW_NORMAL,
                           (m_Style & 2) != 0, (m_Style & 0x40) != 0, (m_Style & 0x80) != 0,
                           DEFAULT_CHARSET, OUT_DEFAULT_PRECIS, CLIP_DEFAULT_PRECIS,
                           ANTIALIASED_QUALITY, VARIABLE_PITCH, face.c_str());
        ok = font != nullptr && m_CharSet != nullptr;
    }
    if (ok) {
        SelectObject(dc, bitmap);
        SelectObject(dc, font);
        SetTextColor(dc, RGB(255, 255, 255));
        SetBkColor(dc, RGB(0, 0, 0));
        SetTextAlign(dc, TA_LEFT | TA_TOP);
        for (znGlyph* g : m_FreeType.m_Glyphs) delete g;
        m_FreeType.m_Glyphs.clear();
        for (WCHAR unit : m_CharSet->Units()) {
            auto* g = new znGlyph();
            g->code = unit;
            m_FreeType.m_Glyphs.push_back(g);
        }
        const float s = float(side);
        int x = 0, y = 0;
        for (znGlyph* g : m_FreeType.m_Glyphs) {
            SIZE size{};
            if (!GetTextExtentPoint32W(dc, &g->code, 1, &size)) break;
            // Starts a new row when the glyph would pass the right edge: at x 250 a width of 10
            // does not fit in 256. One font draws them all, so size.cy suits every row.
            if (x + size.cx + 1 > side) {
                y += size.cy + 2;
                x = 0;
            }
            // A set too large for the atlas keeps its remaining glyphs empty rather than
            // drawing past the bottom.
            if (y + size.cy > side) break;
            if (!ExtTextOutW(dc, x, y, ETO_OPAQUE, nullptr, &g->code, 1, nullptr)) break;
            g->left = float(x) / s;
            g->top = float(y) / s;
            g->right = float(x + size.cx) / s;
            g->bottom = float(y + size.cy) / s;
            x += size.cx + 2;
        }
        D3DLOCKED_RECT locked{};
        if (SUCCEEDED(m_GdiAtlas->LockRect(0, &locked, nullptr, 0))) {
            for (int row = 0; row < side; ++row) {
                auto* texels = reinterpret_cast<uint16_t*>(static_cast<uint8_t*>(locked.pBits) +
                                                           long(row) * locked.Pitch);
                for (int col = 0; col < side; ++col) {
                    // Text and background are grey, so the lowest byte is enough, and its upper
                    // four bits become the alpha. A byte of 0xC8 gives 0xC and the texel 0xCFFF,
                    // which is white at alpha 12; a value below 16 becomes fully clear.
                    const uint32_t t = (bits[size_t(row) * size_t(side) + size_t(col)] >> 4) & 0x0F;
                    texels[col] = t ? uint16_t((t << 12) | 0x0FFF) : 0;
                }
            }
            m_GdiAtlas->UnlockRect(0);
        }
    }
    if (font) DeleteObject(font);
    if (bitmap) DeleteObject(bitmap);
    if (dc) DeleteDC(dc);
    // Balances the AddFontResourceW above, on failure as well as on success.
    if (added) RemoveFontResourceW(m_Name.c_str());
    if (!ok) {
        m_GdiAtlas->Release();
        m_GdiAtlas = nullptr;
        return false;
    }
    // Saving is a bonus: its result is ignored, and the font works without the files.
    if (m_Manager && m_Manager->GlyphCacheOn()) SaveGlyphCache(m_Manager->GlyphCacheFolder());
    return true;
}

// ---- glyph-cache files (an option that is off in the game) ---------------------------------

std::u16string znFontDX::GlyphCacheBase(const WCHAR* folder) const
{
    if (!folder || m_Name.size() <= 1) return {};
    std::u16string base = folder;
    const bool ends = !base.empty() && (base.back() == u'\\' || base.back() == u'/');
    if (m_Name.size() > 1 && m_Name[1] == u':') {
        size_t cut = m_Name.find_last_of(u'\\');
        if (cut == std::u16string::npos) cut = m_Name.find_last_of(u'/');
        const std::u16string tail =
            cut == std::u16string::npos ? m_Name : m_Name.substr(cut + (ends ? 1 : 0));
        base += tail;
    } else {
        if (!ends) base += u'\\';
        base += m_Name;
    }
    return base;
}

namespace {
// A base of cache\x.ttf with size 32 and .crd gives cache\x.ttf_32.crd. The size is in the name
// because the atlas differs for each size. A result of 512 units or more comes back empty, which
// callers treat as failure.
std::u16string WithSuffix(const std::u16string& base, int size, const char* ext)
{
    std::u16string out = base + u'_';
    for (char c : std::to_string(size)) out += char16_t(c);
    for (const char* p = ext; *p; ++p) out += char16_t(*p);
    return out.size() < 512 ? out : std::u16string();
}
}  // namespace

bool znFontDX::SaveGlyphCache(const WCHAR* folder)
{
    const std::u16string base = GlyphCacheBase(folder);
    if (base.empty() || !m_GdiAtlas) return false;
    const std::u16string crd = WithSuffix(base, m_ScaledPixelSize, ".crd"),
                         dds = WithSuffix(base, m_ScaledPixelSize, ".dds");
    if (crd.empty() || dds.empty()) return false;
    FILE* f = _wfopen(crd.c_str(), u"wb");
    if (!f) return false;
    bool ok = true;
    for (const znGlyph* g : m_FreeType.m_Glyphs) {
        // A record is the code in 2 bytes and four floats, packed by hand so that no structure
        // padding gets into the file. LoadGlyphCache reads the same offsets, so the two must
        // change together.
        uint8_t record[18];
        std::memcpy(record, &g->code, 2);
        std::memcpy(record + 2, &g->left, 4);
        std::memcpy(record + 6, &g->top, 4);
        std::memcpy(record + 10, &g->right, 4);
        std::memcpy(record + 14, &g->bottom, 4);
        ok = ok && std::fwrite(record, 1, sizeof record, f) == sizeof record;
    }
    // Buffered data may fail to reach the disk only at fclose, so its result counts too. The
    // texture is written only once the records are complete.
    ok = std::fclose(f) == 0 && ok;
    return ok && SUCCEEDED(D3DXSaveTextureToFileW(dds.c_str(), D3DXIFF_DDS, m_GdiAtlas, nullptr));
}

bool znFontDX::LoadGlyphCache(const WCHAR* folder)
{
    if (m_GdiAtlas || !m_Device) return false;
    const std::u16string base = GlyphCacheBase(folder);
    if (base.empty()) return false;
    const std::u16string crd = WithSuffix(base, m_ScaledPixelSize, ".crd"),
                         dds = WithSuffix(base, m_ScaledPixelSize, ".dds");
    FILE* f = crd.empty() ? nullptr : _wfopen(crd.c_str(), u"rb");
    if (!f) return false;
    // The set's glyphs must be in the list before any record is read, because GlyphOf finds them
    // by index and extra codes have to come after them.
    if (m_FreeType.m_Glyphs.empty() && m_CharSet)
        for (WCHAR unit : m_CharSet->Units()) {
            auto* g = new znGlyph();
            g->code = unit;
            m_FreeType.m_Glyphs.push_back(g);
        }
    bool ok = true;
    uint8_t record[18];
    for (;;) {
        const size_t n = std::fread(record, 1, sizeof record, f);
        if (n == 0) break;
        // A partial record means a damaged file, and the load fails before a texture is made.
        if (n != sizeof record) {
            ok = false;
            break;
        }
        WCHAR code;
        std::memcpy(&code, record, 2);
        znGlyph* g = const_cast<znGlyph*>(GlyphOf(code));
        // The cast above is sound only because the listed glyphs are not const objects. The shared
        // empty glyph is const, so a new entry takes its place before anything is written.
        if (g == &g_EmptyGlyph) {
            g = new znGlyph();
            g->code = code;
            m_FreeType.m_Glyphs.push_back(g);
        }
        std::memcpy(&g->left, record + 2, 4);
        std::memcpy(&g->top, record + 6, 4);
        std::memcpy(&g->right, record + 10, 4);
        std::memcpy(&g->bottom, record + 14, 4);
    }
    std::fclose(f);
    if (!ok || dds.empty()) return false;
    return SUCCEEDED(D3DXCreateTextureFromFileExW(
               m_Device, dds.c_str(), D3DX_DEFAULT, D3DX_DEFAULT, D3DX_DEFAULT, 0, D3DFMT_UNKNOWN,
               D3DPOOL_DEFAULT, D3DX_DEFAULT, D3DX_DEFAULT, 0, nullptr, nullptr, &m_GdiAtlas)) &&
           m_GdiAtlas;
}
