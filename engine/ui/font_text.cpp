// Text through a font's atlas: queued while the font manager defers drawing, else drawn into a
// batch or the font's own buffers; measuring and word wrapping with the same pen arithmetic.

#include "engine/core/d3d_utils.h"
#include "engine/ui/font.h"
#include "engine/ui/font_manager.h"

#include <algorithm>
#include <cmath>
#include <cstring>

namespace {

// Position, rhw, diffuse colour and one texture coordinate pair, in the order Direct3D expects for
// FVF 0x144. Moving a field makes the device read the wrong bytes, and the size check below
// notices only a change of the total.
struct ScreenVertex {
    float x, y, z, rhw;
    D3DCOLOR colour;
    float u, v;
};
static_assert(sizeof(ScreenVertex) == 28, "FVF 0x144");

struct WorldVertex {
    float x, y, z, nx, ny, nz;
    D3DCOLOR colour;
    float u, v;
};
static_assert(sizeof(WorldVertex) == 36, "FVF 0x152");

constexpr DWORD kScreenFvf = 0x144, kWorldFvf = 0x152;

size_t Length(const WCHAR* text)
{
    size_t n = 0;
    if (text)
        while (text[n]) ++n;
    return n;
}

// Takes the right vector from t[0] and t[1] and answers true when it lies off both axes. At 30
// degrees it is (0.87, 0.5), so true. At 90 degrees it is (0, 1), the larger part is over the
// limit and the answer is false, as texels still line up with pixels there. An axis-aligned
// enlargement such as (2, 0) is false too.
bool Rotated(const float* t)
{
    if (!t) return false;
    const float a = std::fabs(t[0]), b = std::fabs(t[1]);
    return std::max(a, b) < 0.99999f && std::min(a, b) > 0.00001f;
}

void SetFilters(IDirect3DDevice8* device, DWORD filter)
{
    device->SetTextureStageState(0, D3DTSS_MINFILTER, filter);
    device->SetTextureStageState(0, D3DTSS_MAGFILTER, filter);
    device->SetTextureStageState(0, D3DTSS_MIPFILTER, filter);
}

// The filter has to be in force when the batch draws, not when the text is written into it, so it
// is switched around the draw: linear for a nonzero before, point otherwise.
void LinearWhileDrawn(IDirect3DDevice8* device, int before, void*)
{
    SetFilters(device, before ? D3DTEXF_LINEAR : D3DTEXF_POINT);
}

D3DCOLOR WithAlpha(D3DCOLOR c, int alpha)
{
    alpha = std::clamp(alpha, 0, 255);
    return (c & 0x00FFFFFFu) | (D3DCOLOR(alpha) << 24);
}

// Vertices go into the batch's reservation, or into the font's own buffer in chunks.
class ScreenSink {
public:
    ScreenSink(IDirect3DDevice8* device, IDirect3DVertexBuffer8* buffer, ScreenVertex* reserved,
               int capacity)
        : m_Device(device),
          m_Buffer(buffer),
          m_Out(reserved),
          m_Capacity(capacity)
    {
    }

    // Takes whole quads: n is 6, or 12 with a shadow. A quad that does not fit the reservation, or
    // that comes while the lock fails, is dropped whole, so the count stays a multiple of six.
    void Put(const ScreenVertex* v, int n)
    {
        if (m_Buffer) {
            if (!m_Out) Lock();
            if (!m_Out) return;
            // The buffer holds 1024 vertices: draw what is there before it overflows.
            if (m_Count + n > 1018) {
                // With n = 6 this is reached at 1014 vertices, since 1014 + 6 is 1020; shadowed
                // text, with n = 12, gets here at 1008. Draw leaves m_Out null, so the buffer must
                // be locked again before the copy.
                Draw();
                Lock();
                if (!m_Out) return;
            }
        } else if (m_Count + n > m_Capacity) {
            return;
        }
        std::memcpy(m_Out + m_Count, v, sizeof(ScreenVertex) * size_t(n));
        m_Count += n;
    }
    void Finish()
    {
        if (m_Buffer && m_Out) Draw();
    }
    int Written() const { return m_Total + m_Count; }

private:
    void Lock()
    {
        BYTE* p = nullptr;
        // Discard hands back fresh memory while the device may still be reading the last chunk, so
        // each refill can start at vertex 0 without waiting.
        m_Out = SUCCEEDED(m_Buffer->Lock(0, 0, &p, D3DLOCK_DISCARD))
                    ? reinterpret_cast<ScreenVertex*>(p)
                    : nullptr;
    }
    void Draw()
    {
        m_Buffer->Unlock();
        if (m_Count >= 3) m_Device->DrawPrimitive(D3DPT_TRIANGLELIST, 0, UINT(m_Count / 3));
        m_Total += m_Count;
        m_Count = 0;
        m_Out = nullptr;
    }

    IDirect3DDevice8* m_Device;
    IDirect3DVertexBuffer8* m_Buffer;
    ScreenVertex* m_Out;
    int m_Capacity;
    int m_Count = 0;
    int m_Total = 0;
};

// Builds a parallelogram from the top-left corner, so right and down may turn, scale or slant the
// glyph. Both triangles run clockwise on screen, which Direct3D's default culling keeps.
void Quad(ScreenVertex out[6], const float pos[2], float w, float h, const float right[2],
          const float down[2], float depth, D3DCOLOR colour, const znGlyph& g)
{
    // Direct3D 8 has pixel centres at whole coordinates and texel centres at halves. The
    // half-pixel shift lines them up; without it point-sampled glyphs can lose or double a row of
    // texels.
    const float x0 = pos[0] - 0.5f, y0 = pos[1] - 0.5f;
    const float tl[2] = {x0, y0};
    const float tr[2] = {x0 + w * right[0], y0 + w * right[1]};
    const float bl[2] = {x0 + h * down[0], y0 + h * down[1]};
    const float br[2] = {tr[0] + h * down[0], tr[1] + h * down[1]};
    auto v = [&](const float p[2], float u, float t) {
        return ScreenVertex{p[0], p[1], depth, 1.0f, colour, u, t};
    };
    out[0] = v(bl, g.left, g.bottom);
    out[1] = v(tl, g.left, g.top);
    out[2] = v(br, g.right, g.bottom);
    out[3] = v(tr, g.right, g.top);
    out[4] = v(br, g.right, g.bottom);
    out[5] = v(tl, g.left, g.top);
}

}  // namespace

bool znFontDX::DrawText(const WCHAR* text, float x, float y, float depth, float lineSpacing,
                        D3DCOLOR colour, int flags, const float* transform, znGlyphCallback hook,
                        void* user, znVertexBatch* batch)
{
    return DrawScreen(text, x, y, depth, lineSpacing, colour, 0xFF000000, 0, 0, flags, transform,
                      hook, user, batch, false);
}

bool znFontDX::DrawTextShadowed(const WCHAR* text, float x, float y, float depth, float lineSpacing,
                                D3DCOLOR colour, D3DCOLOR shadowColour, float shadowX,
                                float shadowY, int flags, const float* transform,
                                znGlyphCallback hook, void* user, znVertexBatch* batch)
{
    return DrawScreen(text, x, y, depth, lineSpacing, colour, shadowColour, shadowX, shadowY, flags,
                      transform, hook, user, batch, true);
}

// Takes one of three routes. With a manager and no batch, the call is queued and returns true
// before anything is drawn. With a batch, the quads go into its reservation. With neither, the
// font's own 2D buffer is drawn at once. False means no device, empty text, no atlas, or no buffer
// or reservation to write to.
bool znFontDX::DrawScreen(const WCHAR* text, float x, float y, float depth, float lineSpacing,
                          D3DCOLOR colour, D3DCOLOR shadowColour, float shadowX, float shadowY,
                          int flags, const float* transform, znGlyphCallback hook, void* user,
                          znVertexBatch* batch, bool shadowed)
{
    const size_t length = Length(text);
    if (!m_Device || length == 0) return false;
    if (m_Manager && !batch) {
        znDeferredText queued;
        // The queue entry holds its own copy of the characters, so the caller's string may go
        // after this call. The user pointer is kept as it is and must stay valid until the text is
        // drawn.
        queued.text.assign(text, length);
        queued.x = x;
        queued.y = y;
        queued.z = depth;
        queued.colour = colour;
        queued.shadowColour = shadowColour;
        queued.shadowX = shadowX;
        queued.shadowY = shadowY;
        queued.lineSpacing = lineSpacing;
        if (transform) std::memcpy(queued.transform, transform, sizeof queued.transform);
        queued.font = this;
        queued.hook = hook;
        queued.user = user;
        queued.flags = flags;
        queued.shadowed = shadowed;
        m_Manager->QueueText2D(queued);
        return true;
    }
    IDirect3DTexture8* atlas = AtlasTexture();
    if (!atlas) return false;  // a font whose build failed draws nothing

    const bool rotated = Rotated(transform);
    const int perGlyph = shadowed ? 12 : 6;
    ScreenVertex* reserved = nullptr;
    if (batch) {
        // Reserves room for every character, spaces and line breaks included, since the number of
        // visible glyphs is known only after the hook has run. "a b" reserves 18 vertices and
        // writes 12; the real count goes to TrimLastEntry at the end.
        const int n = int(length) * perGlyph;
        reserved = static_cast<ScreenVertex*>(batch->Allocate(
            n, n, D3DPT_TRIANGLELIST, atlas, rotated ? LinearWhileDrawn : nullptr, nullptr));
        if (!reserved) return false;
    } else {
        if (!m_Buffer2D) return false;
        m_Device->SetTexture(0, atlas);
        m_Device->SetVertexShader(kScreenFvf);
        m_Device->SetPixelShader(0);
        m_Device->SetStreamSource(0, m_Buffer2D, sizeof(ScreenVertex));
        SetFilters(m_Device, rotated ? D3DTEXF_LINEAR : D3DTEXF_POINT);
    }
    ScreenSink sink(m_Device, batch ? nullptr : m_Buffer2D, reserved, int(length) * perGlyph);

    float right[2] = {1, 0}, down[2] = {0, 1};
    if (transform) {
        right[0] = transform[0];
        right[1] = transform[1];
        down[0] = transform[2];
        down[1] = transform[3];
    }
    float pen[2] = {x, y};
    if (flags & (ZN_TEXT_CENTER_X | ZN_TEXT_CENTER_Y)) {
        int w = 0, h = 0;
        MeasureText(text, lineSpacing, &w, &h);
        if (flags & ZN_TEXT_CENTER_X) {
            // The shift halves in whole pixels, 25 becoming 12, so unrotated text keeps the
            // fraction its x came with and stays sharp under point sampling.
            pen[0] -= float(w >> 1) * right[0];
            pen[1] -= float(w >> 1) * right[1];
        }
        if (flags & ZN_TEXT_CENTER_Y) {
            pen[0] += float(h >> 1) * down[0];
            pen[1] += float(h >> 1) * down[1];
        }
    }
    const float d = GlyphFactor();
    const float lineStep = m_GlyphScaleY * m_LineHeight * lineSpacing;
    float lineAdvance = 0;
    const znGlyph* previous = nullptr;
    int counter = 0;
    for (size_t i = 0; i < length; ++i) {
        const WCHAR c = text[i];
        if (c == u'\n') {
            // Goes back by what this line has advanced, then one step down. Resetting x would do
            // only for unrotated text, as a turned line moves both coordinates.
            pen[0] += -lineAdvance * right[0] + lineStep * down[0];
            pen[1] += -lineAdvance * right[1] + lineStep * down[1];
            lineAdvance = 0;
            previous = nullptr;
            continue;
        }
        const znGlyph& g = *GlyphOf(c);
        // The hook may move pos and resize w, yet the pen goes on from this copy and from the
        // width before the hook, so an animated glyph does not push its neighbours.
        const float saved[2] = {pen[0], pen[1]};
        float pos[2] = {pen[0], pen[1]};
        int kx = 0, ky = 0;
        if (m_FreeTypeMode) {
            pos[0] += float(g.bitmapLeft) * right[0] + float(g.verticalOffset) * down[0];
            pos[1] += float(g.bitmapLeft) * right[1] + float(g.verticalOffset) * down[1];
            if (previous && m_FreeType.HasKerning()) {
                // Kerning moves this glyph and, through the advance, the pen: with an advance of
                // 10 and kx -2, the glyph lands 2 to the left and the next one starts 8 further
                // on. ky moves this glyph alone.
                m_FreeType.Kerning(previous->glyphIndex, g.glyphIndex, true, &kx, &ky);
                pos[0] += float(kx) * right[0] + float(ky) * down[0];
                pos[1] += float(kx) * right[1] + float(ky) * down[1];
            }
        }
        float w = (g.right - g.left) * m_GlyphScaleX * d;
        float h = (g.bottom - g.top) * m_GlyphScaleY * d;
        const float savedW = w;
        D3DCOLOR glyphColour = colour;
        float glyphRight[2] = {right[0], right[1]}, glyphDown[2] = {down[0], down[1]};
        bool visible = true;
        // The number passed counts spaces but not line breaks: in "a b\nc" the hook sees c as 3.
        // Spaces reach the hook too, although they are never drawn.
        if (hook) visible = hook(counter++, &glyphColour, pos, &w, &h, glyphRight, glyphDown, user);
        if (visible && c != u' ') {
            ScreenVertex quad[12];
            int n = 0;
            if (shadowed) {
                D3DCOLOR shade = shadowColour;
                // A hook that fades a glyph fades its shadow in proportion: a colour alpha of 200
                // lowered to 100 takes a shadow alpha of 128 to 64. A starting alpha of 0 gives no
                // ratio, so the shadow then gets its full alpha, or 0 if the glyph is still
                // transparent.
                if (glyphColour != colour) {
                    const int before = int(colour >> 24), after = int(glyphColour >> 24);
                    const int alpha =
                        before == 0
                            ? (after == 0 ? 0 : int(shadowColour >> 24))
                            : int(std::lround(double(after) / before * double(shadowColour >> 24)));
                    shade = WithAlpha(shadowColour, alpha);
                }
                // The offset follows the screen axes and does not turn with the text. The shadow's
                // quad comes first in the list so that the glyph paints over it.
                const float shadowPos[2] = {pos[0] + shadowX, pos[1] + shadowY};
                Quad(quad, shadowPos, w, h, glyphRight, glyphDown, depth, shade, g);
                n = 6;
            }
            Quad(quad + n, pos, w, h, glyphRight, glyphDown, depth, glyphColour, g);
            sink.Put(quad, n + 6);
        }
        w = savedW;
        const float advance = m_FreeTypeMode ? float(g.advanceX + kx) : w;
        pen[0] = saved[0] + advance * right[0];
        pen[1] = saved[1] + advance * right[1];
        lineAdvance += advance;
        previous = &g;
    }
    if (batch) {
        batch->TrimLastEntry(sink.Written());
    } else {
        sink.Finish();
        if (rotated) SetFilters(m_Device, D3DTEXF_POINT);
    }
    return true;
}

// Has the same three routes as DrawScreen, but its quads lie in a plane in the world and grow from
// their bottom-left corner. The vertices are gathered first, so a batch is asked for the exact
// number and needs no trimming.
bool znFontDX::DrawText3D(const WCHAR* text, float x, float y, float z, float lineSpacing,
                          D3DCOLOR colour, const D3DXMATRIX* matrix, int flags,
                          znGlyphCallback hook, void* user, znVertexBatch* batch)
{
    const size_t length = Length(text);
    if (!m_Device || length == 0) return false;
    if (m_Manager && !batch) {
        znDeferredText queued;
        queued.text.assign(text, length);
        queued.x = x;
        queued.y = y;
        queued.z = z;
        queued.colour = colour;
        queued.lineSpacing = lineSpacing;
        queued.kind = 1;
        queued.font = this;
        queued.hook3D = hook;
        queued.user = user;
        queued.flags = flags;
        m_Manager->QueueText3D(queued);
        return true;
    }
    IDirect3DTexture8* atlas = AtlasTexture();
    if (!atlas) return false;
    float right[3] = {1, 0, 0}, up[3] = {0, 1, 0}, normal[3] = {0, 0, -1};
    if (matrix) {
        // The first three rows are the axes, and any scale in them scales the text. The fourth
        // row, the translation, is not read, so the place comes from x, y and z alone.
        for (int k = 0; k < 3; ++k) {
            right[k] = matrix->m[0][k];
            up[k] = matrix->m[1][k];
            normal[k] = matrix->m[2][k];
        }
    }
    znRenderStateSaver saver(m_Device);
    if (flags & ZN_TEXT_DOUBLE_SIDED) saver.SetRenderState(D3DRS_CULLMODE, D3DCULL_NONE);

    std::vector<WorldVertex> vertices;
    vertices.reserve(length * 6);
    float start[3] = {x, y, z};
    if (flags & (ZN_TEXT_CENTER_X | ZN_TEXT_CENTER_Y)) {
        int w = 0, h = 0;
        MeasureText(text, lineSpacing, &w, &h);
        for (int k = 0; k < 3; ++k)
            start[k] -= float(w) * 0.5f * right[k] + float(h) * 0.5f * up[k];
    }
    float pen[3] = {start[0], start[1], start[2]};
    const float d = GlyphFactor();
    const float lineStep = m_GlyphScaleY * m_LineHeight * lineSpacing;
    const znGlyph* previous = nullptr;
    int counter = 0, line = 0;
    for (size_t i = 0; i < length; ++i) {
        const WCHAR c = text[i];
        if (c == u'\n') {
            ++line;
            for (int k = 0; k < 3; ++k) pen[k] = start[k] - float(line) * lineStep * up[k];
            previous = nullptr;
            continue;
        }
        const znGlyph& g = *GlyphOf(c);
        float w = (g.right - g.left) * m_GlyphScaleX * d;
        float h = (g.bottom - g.top) * m_GlyphScaleY * d;
        int kx = 0, ky = 0;
        float pos[3] = {pen[0], pen[1], pen[2]};
        if (m_FreeTypeMode) {
            if (previous && m_FreeType.HasKerning())
                m_FreeType.Kerning(previous->glyphIndex, g.glyphIndex, false, &kx, &ky);
            // The pen runs along the baseline; a bitmap sits its top above it.
            const float lift = float(g.bitmapTop) - h;
            // With bitmapTop 9 and h 12, lift is -3: the quad's bottom hangs 3 units under the
            // baseline, as a letter with a descender needs.
            for (int k = 0; k < 3; ++k)
                pos[k] += float(g.bitmapLeft + kx) * right[k] + (lift + float(ky)) * up[k];
        }
        const float savedW = w;
        D3DCOLOR glyphColour = colour;
        float r[3] = {right[0], right[1], right[2]}, u[3] = {up[0], up[1], up[2]};
        bool visible = true;
        if (hook) visible = hook(counter++, &glyphColour, pos, &w, &h, r, u, user);
        if (visible && c != u' ') {
            auto v = [&](float a, float b, float tu, float tv) {
                return WorldVertex{pos[0] + a * r[0] + b * u[0],
                                   pos[1] + a * r[1] + b * u[1],
                                   pos[2] + a * r[2] + b * u[2],
                                   normal[0],
                                   normal[1],
                                   normal[2],
                                   glyphColour,
                                   tu,
                                   tv};
            };
            vertices.push_back(v(0, 0, g.left, g.bottom));
            vertices.push_back(v(0, h, g.left, g.top));
            vertices.push_back(v(w, 0, g.right, g.bottom));
            vertices.push_back(v(w, h, g.right, g.top));
            vertices.push_back(v(w, 0, g.right, g.bottom));
            vertices.push_back(v(0, h, g.left, g.top));
        }
        w = savedW;
        const float advance = m_FreeTypeMode ? float(g.advanceX + kx) : w;
        for (int k = 0; k < 3; ++k) pen[k] += advance * right[k];
        previous = &g;
    }
    if (batch) {
        const int n = int(vertices.size());
        if (n > 0) {
            void* out = batch->AllocateDraw(n, D3DPT_TRIANGLELIST, atlas, nullptr, nullptr);
            if (!out) return false;
            std::memcpy(out, vertices.data(), sizeof(WorldVertex) * vertices.size());
        }
        return true;
    }
    if (!m_Buffer3D) return false;
    m_Device->SetTexture(0, atlas);
    m_Device->SetVertexShader(kWorldFvf);
    m_Device->SetPixelShader(0);
    m_Device->SetStreamSource(0, m_Buffer3D, sizeof(WorldVertex));
    // 1014 vertices are 169 whole quads, so no quad is cut between chunks: 200 glyphs make 1200
    // vertices, drawn as 1014 and 186. A failed lock drops the rest, but the call still returns
    // true.
    for (size_t at = 0; at < vertices.size(); at += 1014) {
        const size_t n = std::min<size_t>(1014, vertices.size() - at);
        BYTE* p = nullptr;
        if (FAILED(m_Buffer3D->Lock(0, 0, &p, D3DLOCK_DISCARD))) break;
        std::memcpy(p, vertices.data() + at, n * sizeof(WorldVertex));
        m_Buffer3D->Unlock();
        m_Device->DrawPrimitive(D3DPT_TRIANGLELIST, 0, UINT(n / 3));
    }
    return true;
}

// Either output may be null. Both are zeroed before the length check, so null or empty text gives
// 0 by 0 and false. The width is that of the widest line, trailing spaces included. The height
// counts lines, so "a\n" is two lines high.
bool znFontDX::MeasureText(const WCHAR* text, float lineSpacing, int* width, int* height)
{
    int dummyW, dummyH;
    if (!width) width = &dummyW;
    if (!height) height = &dummyH;
    *width = *height = 0;
    const size_t length = Length(text);
    if (length == 0) return false;
    const float d = GlyphFactor();
    int lines = 1;
    if (!m_FreeTypeMode) {
        // Widths can be fractions in this mode, so they are summed as floats and rounded once;
        // rounding each glyph would let the error grow with the line.
        float line = 0, widest = 0;
        for (size_t i = 0; i < length; ++i) {
            if (text[i] == u'\n') {
                widest = std::max(widest, line);
                line = 0;
                ++lines;
                continue;
            }
            const znGlyph& g = *GlyphOf(text[i]);
            line += (g.right - g.left) * m_GlyphScaleX * d;
        }
        widest = std::max(widest, line);
        *width = int(std::lround(widest));
        *height = int(std::lround(float(lines) * lineSpacing * m_GlyphScaleY * m_LineHeight));
        return true;
    }
    int line = 0, widest = 0;
    const znGlyph* previous = nullptr;
    for (size_t i = 0; i < length; ++i) {
        if (text[i] == u'\n') {
            widest = std::max(widest, line);
            line = 0;
            ++lines;
            continue;  // the glyph before still counts for kerning
        }
        const znGlyph& g = *GlyphOf(text[i]);
        line += g.advanceX;
        if (previous && m_FreeType.HasKerning()) {
            int kx, ky;
            m_FreeType.Kerning(previous->glyphIndex, g.glyphIndex, true, &kx, &ky);
            line += kx;
        }
        previous = &g;
    }
    widest = std::max(widest, line);
    *width = int(float(widest) * m_GlyphScaleX);
    *height = int(m_LineHeight * lineSpacing * float(lines) * m_GlyphScaleY);
    return true;
}

// Wraps greedily and in place. A space is replaced by a line break, so the length does not change
// and indices into the text stay valid. Breaks already there are kept and start a new line. Empty
// text clears lineEnds and leaves outSize as it was.
void znFontDX::WrapText(std::u16string& text, float width, float lineSpacing, float margin,
                        float* outSize, std::vector<int>* lineEnds)
{
    if (text.empty()) {
        if (lineEnds) lineEnds->clear();
        return;
    }
    const int limit = int(std::lround(width));
    size_t lineStart = 0, i = 0;
    while (i < text.size()) {
        if (text[i] == u' ') {
            ++i;
            continue;
        }
        if (text[i] == u'\n') {
            lineStart = ++i;
            continue;
        }
        const size_t wordStart = i;
        while (i < text.size() && text[i] != u' ' && text[i] != u'\n') ++i;
        int w = 0, h = 0;
        MeasureText(text.substr(lineStart, i - lineStart).c_str(), lineSpacing, &w, &h);
        // The margin is taken off both sides. At width 50 and margin 5, a line of 40 still fits
        // and one of 41 is too wide.
        if (float(limit) < 2 * margin + float(w)) {
            if (wordStart > lineStart && text[wordStart - 1] == u' ') {
                // Only the space right before the word turns into a break; further spaces stay at
                // the end of the upper line.
                text[wordStart - 1] = u'\n';
                lineStart = wordStart;
            } else if (wordStart == 0) {
                lineStart = i;  // a first word wider than the line stays whole
            }
        }
    }
    if (outSize) {
        int w = 0, h = 0;
        MeasureText(text.c_str(), lineSpacing, &w, &h);
        outSize[0] = float(w);
        outSize[1] = float(h);
    }
    if (lineEnds) {
        lineEnds->clear();
        // Each entry is the index where a line stops: "ab cd" wrapped to "ab\ncd" gives 2 and 5.
        // Text that ends in a break gets no entry for the empty line after it.
        for (size_t k = 0; k < text.size(); ++k)
            if (text[k] == u'\n') lineEnds->push_back(int(k));
        if (text.back() != u'\n') lineEnds->push_back(int(text.size()));
    }
}
