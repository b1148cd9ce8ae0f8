// One font at one pixel size and style, rendered once into a texture atlas holding a glyph for
// every unit of the global character set, and drawn as textured quads. FreeType fills an 8-bit
// alpha atlas with per-glyph metrics and kerning; GDI, the fallback for faces FreeType does not
// take, fills a 16-bit atlas of fixed cells.
#pragma once

#include <string>
#include <vector>

#include "engine/core/bitset.h"
#include "engine/core/ref_ptr.h"
#include "platform/d3d8/d3dx8.h"

class znCharSet;
class znFontManager;
class znVertexBatch;

struct znGlyph {
    WCHAR code = 0;
    void* ftGlyph = nullptr;  // only while the atlas is built
    float left = 0, top = 0, right = 0, bottom = 0;  // texture rect, 0..1
    int bitmapWidth = 0, bitmapRows = 0;
    int xMin = 0, yMin = 0, xMax = 0, yMax = 0;  // control box, pixels
    int bitmapTop = 0, bitmapLeft = 0;
    int verticalOffset = 0;  // from the line's top to the bitmap's top
    int advanceX = 0, advanceY = 0;
    uint32_t glyphIndex = 0;
};

// The per-glyph hook of the text drawing: may change this glyph's colour, pen, size and axes;
// false hides it. In 3D the vectors have three components and the second axis is "up".
typedef bool (*znGlyphCallback)(int counter, D3DCOLOR* colour, float* pen, float* width,
                                float* height, float* right, float* down, void* user);

// Draw flags of the text calls.
enum : int {
    ZN_TEXT_CENTER_X = 8,
    ZN_TEXT_CENTER_Y = 16,
    ZN_TEXT_DOUBLE_SIDED = 32,
    ZN_TEXT_SHADOWED = 64,
};

class znFontFT {
public:
    znFontFT();
    ~znFontFT();
    znFontFT(const znFontFT&) = delete;
    znFontFT& operator=(const znFontFT&) = delete;

    bool Build(IDirect3DDevice8* device);
    void Release();
    // The glyph of a unit; the shared empty glyph for a unit the set does not hold.
    const znGlyph* GlyphOf(WCHAR code) const;
    bool HasKerning() const { return m_Flags.Test(1); }
    // The kerning between two glyph indices in whole pixels (vector >> 6); false without.
    bool Kerning(uint32_t left, uint32_t right, bool unfitted, int* kx, int* ky) const;

    std::u16string m_Path;
    int m_PixelSize = 0;
    int m_LargestTop = 0;
    float m_AtlasSide = 0;
    std::vector<znGlyph*> m_Glyphs;
    IDirect3DTexture8* m_Atlas = nullptr;  // A8
    IDirect3DDevice8* m_Device = nullptr;
    znBitSet m_Flags;
    void* m_Face = nullptr;  // FT_Face
    int m_WidestBitmap = 0, m_TallestBitmap = 0;
    float m_GlyphScaleX = 1.0f, m_GlyphScaleY = 1.0f;
    int m_ReferenceWidth = 800, m_ReferenceHeight = 600;
    float m_LineHeight = 0;
    znCharSet* m_CharSet = nullptr;
};

class znFontDX : public znRef {
public:
    znFontDX(IDirect3DDevice8* device, const std::u16string& name, int pixelSize,
             znCharSet* charSet, uint8_t style, int freeTypeMode);
    ~znFontDX() override;

    bool Build(IDirect3DDevice8* device);
    void ReleaseDeviceObjects();

    bool DrawText(const WCHAR* text, float x, float y, float depth, float lineSpacing,
                  D3DCOLOR colour, int flags, const float* transform, znGlyphCallback hook,
                  void* user, znVertexBatch* batch);
    bool DrawTextShadowed(const WCHAR* text, float x, float y, float depth, float lineSpacing,
                          D3DCOLOR colour, D3DCOLOR shadowColour, float shadowX, float shadowY,
                          int flags, const float* transform, znGlyphCallback hook, void* user,
                          znVertexBatch* batch);
    bool DrawText3D(const WCHAR* text, float x, float y, float z, float lineSpacing,
                    D3DCOLOR colour, const D3DXMATRIX* matrix, int flags, znGlyphCallback hook,
                    void* user, znVertexBatch* batch);
    // Width and height in whole pixels; (0, 0) and false for empty text.
    bool MeasureText(const WCHAR* text, float lineSpacing, int* width, int* height);
    void WrapText(std::u16string& text, float width, float lineSpacing, float margin,
                  float* outSize, std::vector<int>* lineEnds);

    bool SaveGlyphCache(const WCHAR* folder);
    bool LoadGlyphCache(const WCHAR* folder);

    // The texel size the glyph rects are in: the FreeType atlas side, or for GDI the side of the
    // atlas before a cap.
    float GlyphFactor() const;
    IDirect3DTexture8* AtlasTexture() const
    {
        return m_FreeTypeMode ? m_FreeType.m_Atlas : m_GdiAtlas;
    }
    const znGlyph* GlyphOf(WCHAR code) const { return m_FreeType.GlyphOf(code); }

    IDirect3DDevice8* m_Device = nullptr;
    std::u16string m_Name;
    int m_PixelSize = 0;
    int m_ScaledPixelSize = 0;
    uint8_t m_Style = 0;  // 1 bold, 2 italic, 0x40 underline, 0x80 strikeout
    IDirect3DTexture8* m_GdiAtlas = nullptr;
    IDirect3DVertexBuffer8* m_Buffer2D = nullptr;
    IDirect3DVertexBuffer8* m_Buffer3D = nullptr;
    int m_AtlasSide = 0;
    float m_AtlasScale = 1.0f;
    znCharSet* m_CharSet = nullptr;
    znFontManager* m_Manager = nullptr;
    float m_GlyphScaleX = 1.0f, m_GlyphScaleY = 1.0f;
    float m_LineHeight = 0;
    int m_FreeTypeMode = 1;
    znFontFT m_FreeType;

private:
    bool DrawScreen(const WCHAR* text, float x, float y, float depth, float lineSpacing,
                    D3DCOLOR colour, D3DCOLOR shadowColour, float shadowX, float shadowY, int flags,
                    const float* transform, znGlyphCallback hook, void* user, znVertexBatch* batch,
                    bool shadowed);
    void ChooseAtlasSize();
    bool BuildGdiAtlas();
    std::u16string GlyphCacheBase(const WCHAR* folder) const;
};

// size x viewport height / 600 in integers.
int ScaleFontSize(int pixelSize, int viewportHeight);
