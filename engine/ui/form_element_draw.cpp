// Drawing: sprites as pre-transformed triangle strips into the manager's one vertex batch, text
// queued in the font manager, and the editor's outlines.
//
// Strips and culling: the form pass culls counter-clockwise triangles, as Direct3D does with
// pre-transformed vertices too, so every tile is wound clockwise on screen. A strip runs through
// all tiles of a sprite, row by row from the top, the rows alternating in direction; the two
// triangles joining one tile to the next lie on an edge line the two tiles share, so they cover
// no pixel even where an inset leaves a gap between the tiles.
#include "engine/ui/form_element.h"

#include <algorithm>
#include <cmath>
#include <vector>

#include "engine/core/vector_math.h"
#include "engine/ui/font.h"
#include "engine/ui/form_manager.h"
#include "platform/win32/wide_format.h"

namespace {

// Tiles and progress steps beyond these come only from a damaged file; they would ask the batch
// for a buffer of any size.
constexpr int kMaxTilesPerSide = 64;
// A bar at this limit asks for 4 * 1024 = 4096 vertices. The value has to stay within the 64 * 64
// = 4096 tiles EmitSheetQuad accepts on a side, otherwise that method would write fewer tiles than
// DrawProgress reserved and counted for drawing.
constexpr int kMaxSteps = 1024;

// One corner before rotation: x and y run from the rect's top left corner along its own axes, and
// u and v do not yet include scrolling. The put lambda in EmitSheetQuad applies both.
struct Corner {
    float x, y, u, v;
};

}  // namespace

// Gives the vertex count of the whole strip, four for each tile, so 3 by 2 tiles give 24. Callers
// reserve this many and then have EmitQuad write them, so the clamps here must match those at the
// calls; a count of zero or less is taken as one tile.
int znFormDXElement::QuadCount() const
{
    const int tx = std::clamp(m_ImageTiles[0], 1, kMaxTilesPerSide);
    const int ty = std::clamp(m_ImageTiles[1], 1, kMaxTilesPerSide);
    return 4 * tx * ty;
}

// Fills in the element's own sheet layout: m_ImageParams holds columns, rows, then four frame
// numbers, one for each slot. The slot is clamped to 0..3 so that it cannot index past those four.
int znFormDXElement::EmitQuad(znFormDXVertex* out, const znRect& rect, float depth, int tilesX,
                              int tilesY, int slot, int colourSlot, float insetX, float insetY,
                              bool repeat) const
{
    return EmitSheetQuad(out, rect, depth, tilesX, tilesY, m_ImageParams[0], m_ImageParams[1],
                         m_ImageParams[2 + std::clamp(slot, 0, 3)], ColorWithAlpha(colourSlot),
                         insetX, insetY, repeat);
}

// Writes 4 * tx * ty vertices to out and returns that number; the caller must have reserved them.
// A side may have up to 4096 tiles here, more than a sprite's 64, because a progress bar passes
// its step count as a tile count.
int znFormDXElement::EmitSheetQuad(znFormDXVertex* out, const znRect& rect, float depth, int tilesX,
                                   int tilesY, int columns, int rows, int frame, D3DCOLOR colour,
                                   float insetX, float insetY, bool repeat) const
{
    const int tx = std::clamp(tilesX, 1, kMaxTilesPerSide * kMaxTilesPerSide);
    const int ty = std::clamp(tilesY, 1, kMaxTilesPerSide * kMaxTilesPerSide);
    columns = std::max(columns, 1);
    rows = std::max(rows, 1);
    // Needs columns and rows raised to at least 1 first, or the upper bound could fall below zero
    // and the division by rows below could be by zero.
    frame = std::clamp(frame, 0, columns * rows - 1);

    const float rw = rect.Width(), rh = rect.Height();
    const float tw = rw / float(tx), th = rh / float(ty);
    const float right[2] = {m_Basis[0], m_Basis[1]}, down[2] = {m_Basis[2], m_Basis[3]};
    // The rect turns about its centre, so the strip's origin is found by going back half the width
    // and half the height along the basis. With an unrotated unit basis, a 100 by 50 rect centred
    // on (200, 100) gives (150, 75).
    const float ox = rect.CentreX() - rw / 2 * right[0] - rh / 2 * down[0];
    const float oy = rect.CentreY() - rw / 2 * right[1] - rh / 2 * down[1];
    const float shiftX = tw != 0 ? -0.5f / tw : 0, shiftY = th != 0 ? -0.5f / th : 0;

    const float cellW = (m_TexCoords[1] - m_TexCoords[0]) / float(columns);
    const float cellH = (m_TexCoords[3] - m_TexCoords[2]) / float(rows);
    // Frames are numbered down each column before moving to the next. On a sheet of 4 columns and
    // 2 rows, frame 3 is column 3 / 2 = 1, row 3 % 2 = 1. m_TexCoords is ordered left, right, top,
    // bottom.
    const float cellU = m_TexCoords[0] + float(frame / rows) * cellW;
    const float cellV = m_TexCoords[2] + float(frame % rows) * cellH;
    // A slice is one tile's share of the cell. Scroll is counted in slices even when repeat is
    // set, so with four tiles across, a scroll of 1 moves the texture by a quarter of the cell.
    const float sliceW = cellW / float(tx), sliceH = cellH / float(ty);
    const float scrollU = m_Scroll[0] * sliceW, scrollV = m_Scroll[1] * sliceH;
    const bool mirrorX = m_Flags.Test(FDXF_MIRROR_X), mirrorY = m_Flags.Test(FDXF_MIRROR_Y);

    auto put = [&](znFormDXVertex*& o, const Corner& c) {
        *o++ = {ox + c.x * right[0] + c.y * down[0] + shiftX,
                oy + c.x * right[1] + c.y * down[1] + shiftY,
                depth,
                1.0f,
                colour,
                c.u + scrollU,
                c.v + scrollV};
    };
    // A single row with a horizontal inset alternates the edge each tile starts with, so the
    // joins run along the row's top and bottom lines.
    const bool alongRow = ty == 1 && insetX != 0;
    znFormDXVertex* o = out;
    // Each tile adds four vertices, an even number, so each starts at an even place in the strip
    // and keeps its winding. Adding or dropping a single vertex would flip the tiles after it, and
    // they would be culled.
    for (int r = 0; r < ty; ++r) {
        const bool leftToRight = alongRow || r % 2 == 0;
        for (int k = 0; k < tx; ++k) {
            // Odd rows run right to left, so a row begins on the same side edge where the one
            // above ended.
            const int c = leftToRight ? k : tx - 1 - k;
            // An inset is the share of the tile left empty, half of it on each side: 0.2 on a tile
            // 10 pixels wide moves both edges in by 1 and leaves 8.
            const float xl = float(c) * tw + insetX * tw / 2,
                        xr = float(c + 1) * tw - insetX * tw / 2;
            const float yt = float(r) * th + insetY * th / 2,
                        yb = float(r + 1) * th - insetY * th / 2;
            float ul, ur, vt, vb;
            // With repeat each tile shows the whole cell, squeezed into whatever the inset leaves.
            // Without it the tiles share one picture, and the inset trims the texture by the same
            // proportion, so the picture keeps its scale and the gaps merely hide parts of it.
            if (repeat) {
                ul = cellU;
                ur = cellU + cellW;
                vt = cellV;
                vb = cellV + cellH;
            } else {
                ul = cellU + float(c) * sliceW + insetX * sliceW / 2;
                ur = cellU + float(c + 1) * sliceW - insetX * sliceW / 2;
                vt = cellV + float(r) * sliceH + insetY * sliceH / 2;
                vb = cellV + float(r + 1) * sliceH - insetY * sliceH / 2;
            }
            // Mirroring swaps texture coordinates and leaves the positions alone. Swapping
            // positions instead would reverse the winding and get the tile culled.
            if (mirrorX) std::swap(ul, ur);
            if (mirrorY) std::swap(vt, vb);
            const Corner tl{xl, yt, ul, vt}, tr{xr, yt, ur, vt}, bl{xl, yb, ul, vb},
                br{xr, yb, ur, vb};
            if (alongRow) {
                // An even tile starts on the top line and ends on the bottom one, and an odd tile
                // does the reverse, both clockwise. Each join therefore stays on a single
                // horizontal line and covers nothing in the gap beside it.
                if (k % 2 == 0) {
                    put(o, tl), put(o, tr), put(o, bl), put(o, br);
                } else {
                    put(o, br), put(o, bl), put(o, tr), put(o, tl);
                }
            } else if (leftToRight) {
                // Starts on the left edge and ends on the right one, where the next tile starts. A
                // vertical inset only shortens the join along that line.
                put(o, bl), put(o, tl), put(o, br), put(o, tr);
            } else {
                // Leading corners first, top before bottom: a clockwise tile going left.
                put(o, tr), put(o, br), put(o, tl), put(o, bl);
            }
        }
    }
    return int(o - out);
}

// ---- Render-state callbacks. Each puts back what was in force before its entry, so a rotated
// or scrolling sprite leaves the pass's filters and addressing to the sprites after it.

void znFormDXElement::SetSpriteStates(IDirect3DDevice8* device, int before, void* user)
{
    // The saved states are shared by all elements, so each before call must be followed by its
    // after call before another entry uses this callback. The flags are read again in the second
    // call, so they must not change in between, or the restore would not match what was saved.
    static DWORD address[2], filters[3];
    const auto* e = static_cast<const znFormDXElement*>(user);
    if (!e) return;
    const bool scroll = e->m_Flags.Test(FDXF_SCROLL), rotated = e->m_Flags.Test(FDXF_ROTATED);
    const D3DTEXTURESTAGESTATETYPE filterStates[3] = {D3DTSS_MINFILTER, D3DTSS_MAGFILTER,
                                                      D3DTSS_MIPFILTER};
    if (before) {
        if (scroll) {
            device->GetTextureStageState(0, D3DTSS_ADDRESSU, &address[0]);
            device->GetTextureStageState(0, D3DTSS_ADDRESSV, &address[1]);
            // Scrolling pushes the coordinates past the texture's edge, and wrapping brings them
            // round to the other side.
            device->SetTextureStageState(0, D3DTSS_ADDRESSU, D3DTADDRESS_WRAP);
            device->SetTextureStageState(0, D3DTSS_ADDRESSV, D3DTADDRESS_WRAP);
        }
        if (rotated)
            for (int i = 0; i < 3; ++i) {
                device->GetTextureStageState(0, filterStates[i], &filters[i]);
                device->SetTextureStageState(0, filterStates[i], D3DTEXF_LINEAR);
            }
        return;
    }
    if (scroll) {
        device->SetTextureStageState(0, D3DTSS_ADDRESSU, address[0]);
        device->SetTextureStageState(0, D3DTSS_ADDRESSV, address[1]);
    }
    if (rotated)
        for (int i = 0; i < 3; ++i) device->SetTextureStageState(0, filterStates[i], filters[i]);
}

// Takes the colour from the second texture argument, which by Direct3D's default is the vertex
// colour in stage 0. The alpha operation is left alone, so a shadow can keep the outline of its
// sprite's texture while showing one flat colour.
void znFormDXElement::SetShadowSpriteStates(IDirect3DDevice8* device, int before, void*)
{
    static DWORD colourOp = D3DTOP_MODULATE;
    if (before) {
        device->GetTextureStageState(0, D3DTSS_COLOROP, &colourOp);
        device->SetTextureStageState(0, D3DTSS_COLOROP, D3DTOP_SELECTARG2);
    } else {
        device->SetTextureStageState(0, D3DTSS_COLOROP, colourOp);
    }
}

// Lines have no texture, so colour and alpha both come from the second argument, and lighting is
// off while they are drawn. The user pointer is not used, which is why the line entries pass null.
void znFormDXElement::SetLineStates(IDirect3DDevice8* device, int before, void*)
{
    static DWORD lighting = TRUE, colourOp = D3DTOP_MODULATE, alphaOp = D3DTOP_MODULATE;
    if (before) {
        device->GetRenderState(D3DRS_LIGHTING, &lighting);
        device->GetTextureStageState(0, D3DTSS_COLOROP, &colourOp);
        device->GetTextureStageState(0, D3DTSS_ALPHAOP, &alphaOp);
        device->SetRenderState(D3DRS_LIGHTING, FALSE);
        device->SetTextureStageState(0, D3DTSS_COLOROP, D3DTOP_SELECTARG2);
        device->SetTextureStageState(0, D3DTSS_ALPHAOP, D3DTOP_SELECTARG2);
    } else {
        device->SetRenderState(D3DRS_LIGHTING, lighting);
        device->SetTextureStageState(0, D3DTSS_COLOROP, colourOp);
        device->SetTextureStageState(0, D3DTSS_ALPHAOP, alphaOp);
    }
}

// ---- Sprites

int znFormDXElement::SpriteSlot() const
{
    const bool disabled = m_Flags.Test(FDXF_DISABLED), pressed = m_Flags.Test(FDXF_PRESSED);
    switch (m_Kind) {
    case FDXK_BUTTON:
        return disabled ? 3 : pressed ? 2 : m_Flags.Test(FDXF_HOVER) ? 1 : 0;
    case FDXK_CHECKBOX:
        return pressed ? (disabled ? 3 : 1) : (disabled ? 2 : 0);
    case FDXK_FORM:
    case FDXK_LABEL:
    case FDXK_TEXTEDIT:
    case FDXK_SLIDER:
    case FDXK_PROGRESS:
        return disabled ? 1 : 0;
    default:
        return 0;
    }
}

void znFormDXElement::DrawSprite(const znRect& rect)
{
    znVertexBatch& batch = m_Manager->m_SpriteBatch;
    const int slot = SpriteSlot();
    // Records the slot drawn, for other code that needs to know the current state.
    m_StateSlot = slot;
    const int n = QuadCount();
    const int tx = std::clamp(m_ImageTiles[0], 1, kMaxTilesPerSide);
    const int ty = std::clamp(m_ImageTiles[1], 1, kMaxTilesPerSide);
    znRect r = rect;
    const bool shifted = m_Kind == FDXK_BUTTON && m_Flags.Test(FDXF_PRESSED) &&
                         !m_Flags.Test(FDXF_DISABLED) && m_Flags.Test(FDXF_PRESS_OFFSET);
    if (shifted) r.Offset(m_PressOffset[0], m_PressOffset[1]);
    if (m_Flags.Test(FDXF_SHADOW)) {
        znRect s = r;
        // The shadow stays where it is while the button goes down.
        if (shifted)
            s.Offset(m_ShadowOffset[0] - m_PressOffset[0], m_ShadowOffset[1] - m_PressOffset[1]);
        else
            s.Offset(m_ShadowOffset[0], m_ShadowOffset[1]);
        // The shadow goes into the batch before the sprite and 0.01 deeper, and uses colour slot
        // 1. If either allocation gives null, only that part is left out.
        if (void* at = batch.Allocate(n, n, D3DPT_TRIANGLESTRIP, m_Texture,
                                      &znFormDXElement::SetShadowSpriteStates, this))
            EmitQuad(static_cast<znFormDXVertex*>(at), s, m_Depth + 0.01f, tx, ty, slot, 1, 0, 0,
                     true);
    }
    if (void* at = batch.Allocate(n, n, D3DPT_TRIANGLESTRIP, m_Texture,
                                  &znFormDXElement::SetSpriteStates, this))
        EmitQuad(static_cast<znFormDXVertex*>(at), r, m_Depth, tx, ty, slot, 0, 0, 0, true);
}

// Draws a bar of n equal steps with the first k filled. For a range of 0 to 100, a step of 10 and
// a value of 37, n is 10 and k is 3.7 rounded, so 4. Nothing is drawn when no step is filled.
void znFormDXElement::DrawProgress(const znRect& rect)
{
    znVertexBatch& batch = m_Manager->m_SpriteBatch;
    const int slot = m_Flags.Test(FDXF_DISABLED) ? 1 : 0;
    m_StateSlot = slot;
    const float lo = ParamMin(), hi = ParamMax(), step = ParamStep();
    // Written as a negated comparison so that a NaN step is turned away along with zero and
    // negative ones, before the divisions below.
    if (!(step > 0)) return;
    const int n = int(std::min<long>(std::lround((hi - lo) / step), kMaxSteps));
    if (n < 1) return;
    const int k = int(std::clamp<long>(std::lround((m_FloatValue - lo) / step), 0, n));
    if (k < 1) return;
    const bool tiled = m_Flags.Test(FDXF_TILED);
    const float gap = m_Params.size() > 3 ? m_Params[3] : 0;
    const D3DCOLOR colour = ColorWithAlpha(0);
    const int frame = m_ImageParams[2 + slot];
    // A wide bar with gaps gets one batch entry for each filled step. A bar that is square or
    // taller than wide counts as vertical and takes the single strip below.
    if (m_Size[0] > m_Size[1] && gap != 0) {
        const float cell = rect.Width() / float(n);
        for (int i = 0; i < k; ++i) {
            const znRect r{rect.x0 + float(i) * cell, rect.x0 + float(i + 1) * cell, rect.y0,
                           rect.y1};
            void* at = batch.Allocate(4, 4, D3DPT_TRIANGLESTRIP, m_Texture,
                                      &znFormDXElement::SetSpriteStates, this);
            if (!at) continue;
            // A tiled bar shows the element's frame in full on each step. Otherwise the whole
            // texture range is split into n columns and step i shows column i, so the steps
            // together make up one picture. Repeat is set in both cases, so the gap narrows the
            // quad without trimming its texture.
            if (tiled)
                EmitSheetQuad(static_cast<znFormDXVertex*>(at), r, m_Depth, 1, 1, m_ImageParams[0],
                              m_ImageParams[1], frame, colour, gap, 0, true);
            else
                EmitSheetQuad(static_cast<znFormDXVertex*>(at), r, m_Depth, 1, 1, n, 1, i, colour,
                              gap, 0, true);
        }
        return;
    }
    const bool horizontal = m_Size[0] > m_Size[1];
    // The whole strip is written; the first k steps of it are drawn.
    void* at = batch.Allocate(4 * n, 4 * k, D3DPT_TRIANGLESTRIP, m_Texture,
                              &znFormDXElement::SetSpriteStates, this);
    // All n tiles are laid out over the full rect, so a growing value uncovers more of the picture
    // and does not stretch it. With n = 10 and k = 4, 40 vertices are written and 16 drawn, which
    // ends exactly on a tile. A vertical bar fills from its top.
    if (!at) return;
    if (horizontal)
        EmitQuad(static_cast<znFormDXVertex*>(at), rect, m_Depth, n, 1, slot, 0, 0, 0, tiled);
    else
        EmitQuad(static_cast<znFormDXVertex*>(at), rect, m_Depth, 1, n, slot, 0, 0, gap, tiled);
}

void znFormDXElement::DrawListHighlight(const znRect& rect)
{
    if (!m_Flags.Test(FDXF_LIST_SLIDER) || m_IntValue < 0) return;
    // m_FloatValue, rounded, is the index of the first row shown, so an entry 12 in a list
    // scrolled to 10 is text row 2. A selection scrolled out of view falls outside m_TextRows and
    // gets no highlight.
    const int row = m_IntValue - int(std::lround(m_FloatValue));
    if (row < 0 || size_t(row) >= m_TextRows.size()) return;
    const znTextRow& r = m_TextRows[size_t(row)];
    const float W = ScreenWidth(), H = ScreenHeight();
    // Both parameters are fractions of the screen size, and a missing one counts as zero. Half the
    // margin comes off each side, and half the gap is added above and below the row.
    const float margin = m_Params.size() > 0 ? W * m_Params[0] : 0;
    const float gap = m_Params.size() > 1 ? H * m_Params[1] : 0;
    const float half = rect.Width() / 2 - margin / 2;
    const float top = r.y - gap / 2, bottom = r.y + r.height + gap / 2;
    void* at = m_Manager->m_SpriteBatch.Allocate(4, 4, D3DPT_TRIANGLESTRIP, nullptr,
                                                 &znFormDXElement::SetShadowSpriteStates, this);
    if (!at) return;
    const D3DCOLOR colour = FontColorWithAlpha(2);
    const float cx = rect.CentreX(), cy = rect.CentreY();
    // Takes offsets from the rect's centre, the same origin the text rows use, so the bar turns
    // with the element. Its depth lies between the sprite and the text, which is 0.02 in front of
    // the sprite.
    auto corner = [&](float lx, float ly) {
        return znFormDXVertex{cx + lx * m_Basis[0] + ly * m_Basis[2] - 0.5f,
                              cy + lx * m_Basis[1] + ly * m_Basis[3] - 0.5f,
                              m_Depth - 0.01f,
                              1.0f,
                              colour,
                              0,
                              0};
    };
    auto* v = static_cast<znFormDXVertex*>(at);
    // Bottom before top on the left, then on the right: the same clockwise order as a tile going
    // right.
    v[0] = corner(-half, bottom);
    v[1] = corner(-half, top);
    v[2] = corner(half, bottom);
    v[3] = corner(half, top);
}

void znFormDXElement::Draw()
{
    if (!m_Manager) return;
    const bool editor = m_Manager->m_Flags.Test(FDXM_EDITOR);
    // Returning here hides the children too. The editor still draws invisible elements, so they
    // can be seen and picked out by their outlines.
    if (m_Flags.Test(FDXF_INVISIBLE) && !editor) return;
    m_StateSlot = 0;
    PlaceSliderThumb();
    // Read after PlaceSliderThumb, so that it takes in whatever that call moves.
    const znRect r = MappedRect();
    if (!m_Flags.Test(FDXF_NO_SPRITE)) {
        if (m_Kind == FDXK_PROGRESS)
            DrawProgress(r);
        else if (m_Kind != FDXK_SLIDER)
            DrawSprite(r);
        if (m_Kind == FDXK_LIST) DrawListHighlight(r);
    }
    // FDXF_NO_SPRITE leaves out only this element's own picture; its children and its editor
    // outline are still drawn.
    for (size_t i = 0; i < m_Children.size(); ++i) m_Children[i]->Draw();
    if (m_Kind == FDXK_SLIDER && !m_Flags.Test(FDXF_NO_SPRITE)) {
        // After the children, so the thumb lies over its track.
        const int slot = m_Flags.Test(FDXF_DISABLED) ? 1 : 0;
        m_StateSlot = slot;
        const int n = QuadCount();
        if (void* at = m_Manager->m_SpriteBatch.Allocate(n, n, D3DPT_TRIANGLESTRIP, m_Texture,
                                                         &znFormDXElement::SetSpriteStates, this))
            EmitQuad(static_cast<znFormDXVertex*>(at), r, m_Depth - 0.06f,
                     std::clamp(m_ImageTiles[0], 1, kMaxTilesPerSide),
                     std::clamp(m_ImageTiles[1], 1, kMaxTilesPerSide), slot, 0, 0, 0, true);
    }
    DrawEditorOverlay(r);
}

// ---- Text

void znFormDXElement::DrawText()
{
    if (!m_Manager || !m_Manager->m_Device || m_Flags.Test(FDXF_INVISIBLE)) return;
    // An empty text edit still goes through, since it may have a caret or a value to show.
    if ((!m_Text.empty() || m_Kind == FDXK_TEXTEDIT) && GetFont() && !m_Flags.Test(FDXF_NO_TEXT)) {
        float offset[2] = {0, 0};
        if (m_Kind == FDXK_BUTTON && m_Flags.Test(FDXF_PRESSED) &&
            m_Flags.Test(FDXF_PRESS_OFFSET)) {
            offset[0] = m_PressOffset[0];
            offset[1] = m_PressOffset[1];
        }
        DrawTextRows(offset, nullptr, nullptr);
    }
    for (size_t i = 0; i < m_Children.size(); ++i) m_Children[i]->DrawText();
}

void znFormDXElement::DrawTextRows(const float* offset, znGlyphCallback hook, void* hookUser)
{
    if (m_Flags.Test(FDXF_DIRTY)) {
        // Cleared before the layout, so a mark set while it runs would not be lost. The layout has
        // to come before the rows are read below.
        m_Flags.Set(FDXF_DIRTY, false);
        LayoutText(true);
    }
    znFontDX* font = GetFont();
    if (!font) return;
    const float ox = offset ? offset[0] : 0, oy = offset ? offset[1] : 0;
    std::u16string value;
    if (m_Flags.Test(FDXF_SHOW_VALUE)) {
        using zn::win32::FormatArg;
        // The first non-zero number wins, the integer before the float, and the string is used
        // when both are zero. An integer of 5 adds " [5]" and a float of 0.5 adds " [0.50]".
        if (m_IntValue != 0) {
            const FormatArg a = FormatArg::Int(m_IntValue);
            value = zn::win32::FormatChecked(u" [%i]", &a, 1);
        } else if (m_FloatValue != 0) {
            const FormatArg a = FormatArg::Double(m_FloatValue);
            value = zn::win32::FormatChecked(u" [%.2f]", &a, 1);
        } else {
            value = m_StringValue;
        }
    }
    // A focused text edit shows where typing goes.
    const std::u16string caret = m_Kind == FDXK_TEXTEDIT && m_Flags.Test(FDXF_FOCUS) ? u"|" : u"";
    const D3DCOLOR colour = FontColorWithAlpha(0), shadow = FontColorWithAlpha(1);
    const bool shadowed = m_FontDesc.shadowOffset[0] != 0 || m_FontDesc.shadowOffset[1] != 0;
    const float depth = m_Depth - 0.02f;
    auto draw = [&](const std::u16string& text, float x, float y) {
        if (shadowed)
            font->DrawTextShadowed(text.c_str(), x, y, depth, m_FontDesc.lineSpacing, colour,
                                   shadow, m_FontDesc.shadowOffset[0], m_FontDesc.shadowOffset[1],
                                   m_FontDesc.style, m_Basis, hook, hookUser, nullptr);
        else
            font->DrawText(text.c_str(), x, y, depth, m_FontDesc.lineSpacing, colour,
                           m_FontDesc.style, m_Basis, hook, hookUser, nullptr);
    };
    if (!m_TextRows.empty()) {
        const znRect r = MappedRect();
        const float cx = r.CentreX(), cy = r.CentreY();
        for (size_t i = 0; i < m_TextRows.size(); ++i) {
            const znTextRow& row = m_TextRows[i];
            const float lx = row.x + ox, ly = row.y + oy;
            // Value and caret are added to the last row only, so they follow the end of the text.
            // The layout did not measure them.
            const bool last = i + 1 == m_TextRows.size();
            // Rows are placed from the rect's centre and turned by the basis. For a quarter turn
            // with the right axis at (0, 1), a row at (10, 0) lands 10 below the centre. The font
            // also gets the basis, since only the starting point is turned here.
            draw(last ? row.text + value + caret : row.text, cx + lx * m_Basis[0] + ly * m_Basis[2],
                 cy + lx * m_Basis[1] + ly * m_Basis[3]);
        }
        return;
    }
    // Without laid-out rows the text goes directly to m_TextX and m_TextY, with neither the centre
    // nor the basis applied to them.
    draw(m_Text + value + caret, m_TextX + ox, m_TextY + oy);
}

// ---- Editor drawing

void znFormDXElement::DrawOutline(D3DCOLOR colour) const
{
    if (!m_Manager) return;
    znVertexBatch& batch = m_Manager->m_SpriteBatch;
    const znRect r = MappedRect();
    // Half a pixel is added on each side so the outline runs just outside the sprite's edge.
    const float hw = r.Width() / 2 + 0.5f, hh = r.Height() / 2 + 0.5f;
    const float cx = r.CentreX(), cy = r.CentreY();
    auto at = [&](float lx, float ly) {
        return znFormDXVertex{cx + lx * m_Basis[0] + ly * m_Basis[2],
                              cy + lx * m_Basis[1] + ly * m_Basis[3],
                              0.0001f,
                              1.0f,
                              colour,
                              0,
                              0};
    };
    if (void* p = batch.Allocate(5, 5, D3DPT_LINESTRIP, nullptr, &SetLineStates, nullptr)) {
        auto* v = static_cast<znFormDXVertex*>(p);
        v[0] = at(-hw, -hh);
        v[1] = at(hw, -hh);
        v[2] = at(hw, hh);
        v[3] = at(-hw, hh);
        // A line strip does not close itself, so the first corner is repeated as the fifth vertex.
        v[4] = v[0];
    }
    // The two axes of the basis, twice their unit length.
    if (void* p = batch.Allocate(4, 4, D3DPT_LINELIST, nullptr, &SetLineStates, nullptr)) {
        auto* v = static_cast<znFormDXVertex*>(p);
        v[0] = at(0, 0);
        v[1] = at(2, 0);
        v[2] = at(0, 0);
        v[3] = at(0, 2);
    }
}

void znFormDXElement::DrawEditorOverlay(const znRect& rect) const
{
    if (!m_Manager || !m_Manager->m_Flags.Test(FDXM_EDITOR)) return;
    const bool marked = m_Flags.Test(FDXF_EDITOR_SELECTED) || m_Flags.Test(FDXF_HELD);
    DrawOutline(marked ? 0xFFFFFF00 : 0xFF00FF00);
    // The line to the drag anchor shows only while shift is down and a held element may itself be
    // dragged.
    if (!(m_Manager->m_Flags.Test(FDXM_SHIFT) && m_Flags.Test(FDXF_HELD) && CanDragSelf())) return;
    std::vector<D3DXVECTOR3> points;
    const D3DXVECTOR3 a{rect.CentreX(), rect.CentreY(), 0};
    const D3DXVECTOR3 b{float(m_DragAnchor[0]), float(m_DragAnchor[1]), 0};
    const D3DXVECTOR3 normal{0, 0, 1};
    OutlineCapsule(5, a, b, points, 0.5f, normal);
    // A line strip needs at least two points. They are already in screen coordinates, so they go
    // into the batch without the basis.
    if (points.size() < 2) return;
    if (void* p =
            m_Manager->m_SpriteBatch.Allocate(int(points.size()), int(points.size()),
                                              D3DPT_LINESTRIP, nullptr, &SetLineStates, nullptr)) {
        auto* v = static_cast<znFormDXVertex*>(p);
        for (const D3DXVECTOR3& q : points) *v++ = {q.x, q.y, 0.0001f, 1.0f, 0xFFFFFF00, 0, 0};
    }
}
