// The small element kinds. Clock, counter and digit entry draw each glyph as one quad of a cell
// of their sheet, turned with the element's basis, a shadow quad first when the element has a
// shadow.
#include "engine/ui/form_kinds.h"

#include <tinyxml.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>

#include "engine/core/parsing.h"
#include "engine/core/random.h"
#include "engine/core/text.h"
#include "engine/core/timer.h"
#include "engine/ui/form_manager.h"

namespace {

// Draws and updates the element kinds that need little beyond the base class. Clock, counter and
// digit entry step along the element's first axis from the centre of the mapped rect and call
// DrawGlyph for each glyph; it finds the cell with SheetCell and fills the vertices with PutQuad
// in the manager's sprite batch. Merge blends two frames of a sheet, while cursor and logo mainly
// replace the base placement. The copying methods call the base first and then add the fields of
// their own kind.
struct Cell {
    // u runs across and v down the texture; PutQuad swaps a pair to mirror the glyph.
    float u0, u1, v0, v1;
};

// The cell of a frame of the element's sheet ("img_params" columns and rows, frames running
// down a column first), inside the element's texture crop.
Cell SheetCell(const znFormDXElement& e, int columns, int rows, int frame)
{
    // At least one column and row, so the divisions below are defined; a frame off the sheet
    // becomes its first or last cell.
    columns = std::max(columns, 1);
    rows = std::max(rows, 1);
    frame = std::clamp(frame, 0, columns * rows - 1);
    const float* tc = e.m_TexCoords;
    const float w = (tc[1] - tc[0]) / float(columns), h = (tc[3] - tc[2]) / float(rows);
    // With 4 columns and 3 rows, frame 10 is column 3, row 1, so u starts at 0.75 and v at a third
    // of the crop.
    const float u = tc[0] + float(frame / rows) * w, v = tc[2] + float(frame % rows) * h;
    return {u, u + w, v, v + h};
}

// One quad of w x h centred on (cx, cy), along the element's basis, wound as the form pass
// draws (clockwise on screen).
void PutQuad(znFormDXVertex* out, const znFormDXElement& e, float cx, float cy, float w, float h,
             Cell c, float depth, D3DCOLOR colour)
{
    if (e.m_Flags.Test(FDXF_MIRROR_X)) std::swap(c.u0, c.u1);
    if (e.m_Flags.Test(FDXF_MIRROR_Y)) std::swap(c.v0, c.v1);
    const float* b = e.m_Basis;
    // A side of zero gets no shift, which avoids dividing by it.
    const float shiftX = w != 0 ? -0.5f / w : 0, shiftY = h != 0 ? -0.5f / h : 0;
    // Turns an offset in the element's own axes into a screen point, with the same basis
    // LayoutText uses for the text.
    auto at = [&](float lx, float ly, float u, float v) {
        return znFormDXVertex{cx + lx * b[0] + ly * b[2] + shiftX,
                              cy + lx * b[1] + ly * b[3] + shiftY,
                              depth,
                              1.0f,
                              colour,
                              u,
                              v};
    };
    // Strip order: lower left, upper left, lower right, upper right, with y running down.
    out[0] = at(-w / 2, h / 2, c.u0, c.v1);
    out[1] = at(-w / 2, -h / 2, c.u0, c.v0);
    out[2] = at(w / 2, h / 2, c.u1, c.v1);
    out[3] = at(w / 2, -h / 2, c.u1, c.v0);
}

// A glyph of the element's sheet, cut by the share `cut` of its width on either side.
void DrawGlyph(znFormDXElement& e, float cx, float cy, float w, float h, int frame, float cut)
{
    // The manager is not checked here; each Draw tests it before its first glyph.
    znVertexBatch& batch = e.m_Manager->m_SpriteBatch;
    Cell c = SheetCell(e, e.m_ImageParams[0], e.m_ImageParams[1], frame);
    if (cut > 0) {
        // Texture and width shrink together, so the glyph is cropped and not squeezed: a cut of
        // 0.25 shows the middle half of the cell at half the width.
        const float cw = c.u1 - c.u0;
        c.u0 += cw * cut;
        c.u1 -= cw * cut;
        w *= 1 - 2 * cut;
    }
    // The shadow lies 0.01 deeper than the glyph. When the batch returns no room the quad is
    // simply skipped.
    if (e.m_Flags.Test(FDXF_SHADOW))
        if (void* at = batch.Allocate(4, 4, D3DPT_TRIANGLESTRIP, e.m_Texture,
                                      &znFormDXElement::SetShadowSpriteStates, &e))
            PutQuad(static_cast<znFormDXVertex*>(at), e, cx + e.m_ShadowOffset[0],
                    cy + e.m_ShadowOffset[1], w, h, c, e.m_Depth + 0.01f, e.ColorWithAlpha(1));
    if (void* at = batch.Allocate(4, 4, D3DPT_TRIANGLESTRIP, e.m_Texture,
                                  &znFormDXElement::SetSpriteStates, &e))
        PutQuad(static_cast<znFormDXVertex*>(at), e, cx, cy, w, h, c, e.m_Depth,
                e.ColorWithAlpha(0));
}

// The point `along` pixels from the rect's centre along the element's first axis.
void AlongBasis(const znFormDXElement& e, const znRect& r, float along, float& x, float& y)
{
    x = r.CentreX() + along * e.m_Basis[0];
    y = r.CentreY() + along * e.m_Basis[1];
}

// Needs a constructor taking the manager and a CopyFrom for T's own fields. The copy is handed to
// the caller and nothing here keeps track of it.
template <class T> T* CloneOf(const T& e)
{
    auto* copy = new T(e.m_Manager);
    copy->CopyFrom(e);
    return copy;
}

}  // namespace

// ---- Clock

znFormDXClock::znFormDXClock(znFormDXManager* manager) : znFormDXElement(FDXK_CLOCK, manager) {}

// The timer is not owned, so it is forgotten and not deleted.
znFormDXClock::~znFormDXClock() { m_Timer = nullptr; }

znFormDXElement* znFormDXClock::Clone() const { return CloneOf(*this); }

// Both clocks then read the same timer. If the source is not a clock, only the base part is
// copied.
void znFormDXClock::CopyFrom(const znFormDXElement& other)
{
    znFormDXElement::CopyFrom(other);
    if (const auto* clock = dynamic_cast<const znFormDXClock*>(&other)) {
        m_Timer = clock->m_Timer;
        std::copy(clock->m_Digits, clock->m_Digits + 6, m_Digits);
        m_ClockBits = clock->m_ClockBits;
        m_LapId = clock->m_LapId;
    }
}

void znFormDXClock::Draw()
{
    if (!m_Manager) return;
    const bool editor = m_Manager->m_Flags.Test(FDXM_EDITOR);
    if (m_Flags.Test(FDXF_INVISIBLE) && !editor) return;
    // One bit for each digit, the leftmost being 0x20. A set bit marks a digit that makes its
    // group worth showing.
    uint32_t mask = 0;
    if (m_Timer) {
        int digits[6];
        if (m_ClockBits & kLap)
            m_Timer->GetLapClockDigits(digits, m_LapId, &mask);
        else
            m_Timer->GetClockDigits(digits, &mask);
        std::copy(digits, digits + 6, m_Digits);
    } else {
        // Without a timer the digits already in m_Digits are shown, and the mask is built from the
        // ones that are not zero.
        for (int i = 0; i < 4; ++i)
            if (m_Digits[i] != 0) mask |= 0x20u >> i;
    }
    mask &= 0x3C;  // the hours and minutes digits
    const bool all = (m_ClockBits & kShowAll) != 0;
    // For digits 0 0 0 5 3 0 the mask is 0x04, so the hours and their separator are hidden and
    // 05:30 is drawn.
    const bool hours = all || (mask & 0x30) != 0;
    const bool minutes = all || (mask & 0x3C) != 0;
    const bool firstSeparator = all || (mask & 0x30) != 0;
    const bool secondSeparator = all || (mask & 0x0C) != 0;

    const znRect r = MappedRect();
    // Six digits and two separators of half a glyph add up to seven widths.
    const float g = r.Width() / 7, h = r.Height();
    // Hours, separator, minutes, separator, seconds; the separators take half a glyph.
    const int frames[8] = {m_Digits[0], m_Digits[1], 10,          m_Digits[2],
                           m_Digits[3], 10,          m_Digits[4], m_Digits[5]};
    const bool shown[8] = {hours,   hours,           firstSeparator, minutes,
                           minutes, secondSeparator, true,           true};
    // Distances between centres in glyph widths: 1 between digits, and 0.5 + 0.25 between a digit
    // and a separator. They add up to 6, so with a glyph of 20 the centres run from -60 to 60.
    const float steps[7] = {1, 0.75f, 0.75f, 1, 0.75f, 0.75f, 1};
    float along = -(r.Width() / 2 - g / 2);
    for (int k = 0; k < 8; ++k) {
        if (shown[k]) {
            float x, y;
            AlongBasis(*this, r, along, x, y);
            m_ImageParams[2] = frames[k];
            DrawGlyph(*this, x, y, g, h, frames[k],
                      frames[k] == 10 && (k == 2 || k == 5) ? 0.25f : 0);
        }
        // Hidden glyphs still take their space, so the seconds stay at the right end.
        if (k < 7) along += steps[k] * g;
    }
    DrawEditorOverlay(r);
}

// ---- Counter

znFormDXCounter::znFormDXCounter(znFormDXManager* manager) : znFormDXElement(FDXK_COUNTER, manager)
{
}

znFormDXCounter::~znFormDXCounter() = default;

znFormDXElement* znFormDXCounter::Clone() const { return CloneOf(*this); }

void znFormDXCounter::CopyFrom(const znFormDXElement& other) { znFormDXElement::CopyFrom(other); }

void znFormDXCounter::ReadXML(const TiXmlElement* xml, int, znLanguageManager*)
{
    if (!xml) return;
    if (const char* v = xml->Attribute("hide_after_use")) {
        if (ParseBoolTrue(v))
            m_Flags.Set(FDXF_HIDE_AFTER_USE, true);
        else if (ParseBoolFalse(v))
            m_Flags.Set(FDXF_HIDE_AFTER_USE, false);
    }
    if (const char* v = xml->Attribute("value")) ParseInts(v, &m_IntValue, 1, nullptr);
}

// The value is written even when it is 0, unlike the label's.
void znFormDXCounter::WriteXML(TiXmlElement* xml) const
{
    if (!xml) return;
    if (m_Flags.Test(FDXF_HIDE_AFTER_USE)) xml->SetAttribute("hide_after_use", "yes");
    char buffer[16];
    std::snprintf(buffer, sizeof buffer, "%i", m_IntValue);
    xml->SetAttribute("value", buffer);
}

// Draws from the last digit leftwards. The rect is two glyphs wide, and further digits go past its
// left edge: in 80 pixels, 123 has its centres at 20, -20 and -60.
void znFormDXCounter::Draw()
{
    if (!m_Manager) return;
    const bool editor = m_Manager->m_Flags.Test(FDXM_EDITOR);
    if (m_Flags.Test(FDXF_INVISIBLE) && !editor) return;
    const znRect r = MappedRect();
    const float w = r.Width() / 2, h = r.Height();
    // A negative value shows its digits without a sign: there is no glyph for one.
    long long value = std::llabs(static_cast<long long>(m_IntValue));
    float along = w / 2;
    // The test comes last so that 0 still shows one digit.
    do {
        float x, y;
        AlongBasis(*this, r, along, x, y);
        DrawGlyph(*this, x, y, w, h, int(value % 10), 0);
        value /= 10;
        along -= w;
    } while (value > 0);
    for (size_t i = 0; i < m_Children.size(); ++i) m_Children[i]->Draw();
    DrawEditorOverlay(r);
}

// ---- Cursor

znFormDXCursor::znFormDXCursor(znFormDXManager* manager) : znFormDXElement(FDXK_CURSOR, manager) {}

znFormDXCursor::~znFormDXCursor() = default;

// The base Layout must come first, as the offset is taken from its rect. It leads from the pointer
// to the rect's centre: a hot spot of (0, 0) on a 32 x 32 cursor gives (16, 16), which puts the
// upper left corner at the pointer.
void znFormDXCursor::Layout()
{
    znFormDXElement::Layout();
    m_PointerOffset[0] = (0.5f - m_HotSpot[0]) * m_ScreenRect.Width();
    m_PointerOffset[1] = (0.5f - m_HotSpot[1]) * m_ScreenRect.Height();
    m_CurrentFrame = 0;
    // Replaces any depth set before; the shadow goes 0.01 deeper, at 0.03.
    m_Depth = 0.02f;
}

// Follows the pointer in m_ScreenRect without touching m_Pos, so a new Layout puts the cursor back
// at its file position until the next move.
bool znFormDXCursor::OnMouseMove(int x, int y, znFormDXEventCallback, void*, znFormDXElement**)
{
    m_ScreenRect.CentreOn(float(x) + m_PointerOffset[0], float(y) + m_PointerOffset[1]);
    return false;
}

void znFormDXCursor::Draw()
{
    if (!m_Manager) return;
    if (m_Flags.Test(FDXF_INVISIBLE) && !m_Manager->m_Flags.Test(FDXM_EDITOR)) return;
    znVertexBatch& batch = m_Manager->m_SpriteBatch;
    m_StateSlot = 0;
    if (m_Flags.Test(FDXF_SHADOW)) {
        // Cursor and shadow use the unmapped rect, the one OnMouseMove places.
        znRect s = m_ScreenRect;
        s.Offset(m_ShadowOffset[0], m_ShadowOffset[1]);
        if (void* at = batch.Allocate(4, 4, D3DPT_TRIANGLESTRIP, m_Texture,
                                      &znFormDXElement::SetShadowSpriteStates, this))
            EmitQuad(static_cast<znFormDXVertex*>(at), s, m_Depth + 0.01f, 1, 1, 0, 1, 0, 0, true);
    }
    if (void* at = batch.Allocate(4, 4, D3DPT_TRIANGLESTRIP, m_Texture,
                                  &znFormDXElement::SetSpriteStates, this))
        EmitQuad(static_cast<znFormDXVertex*>(at), m_ScreenRect, m_Depth, 1, 1, 0, 0, 0, 0, true);
}

// ---- Logo

znFormDXLogo::znFormDXLogo(znFormDXManager* manager) : znFormDXElement(FDXK_LOGO, manager) {}

znFormDXLogo::~znFormDXLogo() = default;

znFormDXElement* znFormDXLogo::Clone() const { return CloneOf(*this); }

// Replaces the base rect with one centred on m_Pos, whether or not the logo is rotated. The base
// must run first because it loads the texture measured here.
void znFormDXLogo::Layout()
{
    znFormDXElement::Layout();
    const float W = ScreenWidth(), H = ScreenHeight();
    float w = W * m_Size[0], h = H * m_Size[1];
    float cx = W * m_Pos[0], cy = H * (1 - m_Pos[1]);
    // With no size given, the texture is shown pixel for pixel in the middle of the screen and
    // m_Pos is ignored: 256 x 128 on 800 x 600 covers 272 to 528 by 236 to 364. Without a texture
    // the base rect stays.
    if (m_Size[0] == 0 && m_Size[1] == 0) {
        D3DSURFACE_DESC desc{};
        if (!m_Texture || FAILED(m_Texture->GetLevelDesc(0, &desc))) return;
        w = float(desc.Width);
        h = float(desc.Height);
        cx = W / 2;
        cy = H / 2;
    }
    m_ScreenRect = {cx - w / 2, cx + w / 2, cy - h / 2, cy + h / 2};
    m_Flags.Set(FDXF_DIRTY, true);
}

// Matches this kind's Layout, where the position is always the centre; the base version would
// store the corner of an upright logo.
void znFormDXLogo::StoreRelativePos()
{
    const float W = ScreenWidth(), H = ScreenHeight();
    if (W <= 0 || H <= 0) return;
    m_Pos[0] = m_ScreenRect.CentreX() / W;
    m_Pos[1] = (H - m_ScreenRect.CentreY()) / H;
}

// ---- Merge

znFormDXMerge::znFormDXMerge(znFormDXManager* manager) : znFormDXElement(FDXK_MERGE, manager)
{
    m_Flags.Set(FDXF_DISABLED, true);  // it takes no input
}

znFormDXMerge::~znFormDXMerge() = default;

znFormDXElement* znFormDXMerge::Clone() const { return CloneOf(*this); }

// The progress is copied as well, so a copy made in the middle of a blend goes on from the same
// point.
void znFormDXMerge::CopyFrom(const znFormDXElement& other)
{
    znFormDXElement::CopyFrom(other);
    if (const auto* merge = dynamic_cast<const znFormDXMerge*>(&other)) {
        m_OldFrame = merge->m_OldFrame;
        m_NewFrame = merge->m_NewFrame;
        m_Progress = merge->m_Progress;
        m_MergeSpeed = merge->m_MergeSpeed;
    }
}

void znFormDXMerge::ReadXML(const TiXmlElement* xml, int, znLanguageManager*)
{
    if (!xml) return;
    if (const char* v = xml->Attribute("merge_speed")) ParseFloats(v, &m_MergeSpeed, 1, nullptr);
}

void znFormDXMerge::WriteXML(TiXmlElement* xml) const
{
    if (!xml) return;
    char buffer[32];
    std::snprintf(buffer, sizeof buffer, "%4.4f", double(m_MergeSpeed));
    xml->SetAttribute("merge_speed", buffer);
}

void znFormDXMerge::Update(uint32_t ms, znFormDXEventCallback callback, void* user)
{
    znFormDXElement::Update(ms, callback, user);
    // The speed is in blends per second: 0.5 takes two seconds.
    m_Progress += m_MergeSpeed * float(ms) * 0.001f;
    if (m_Progress < 1) return;
    // Must come before the choice below, which compares with m_OldFrame to avoid showing the same
    // frame twice running.
    m_OldFrame = m_NewFrame;
    // The fourth "ani_params" value is how many frames to pick from. With fewer than two there
    // is no other frame to wait for.
    const int range = m_LastFrame;
    if (range < 2) {
        m_NewFrame = m_FirstFrame;
    } else {
        do {
            // A first frame of 4 and a range of 3 pick from frames 4 to 6.
            m_NewFrame = m_FirstFrame + zn::rand() % range;
        } while (m_NewFrame == m_OldFrame);
    }
    // Time beyond the end of the blend is dropped, not carried into the next one.
    m_Progress = 0;
}

void znFormDXMerge::Draw()
{
    if (!m_Manager) return;
    const bool editor = m_Manager->m_Flags.Test(FDXM_EDITOR);
    if (m_Flags.Test(FDXF_INVISIBLE) && !editor) return;
    const znRect r = MappedRect();
    znVertexBatch& batch = m_Manager->m_SpriteBatch;
    // Progress goes below 0 with a negative speed; the clamp keeps the alpha within one byte.
    const float p = std::clamp(m_Progress, 0.0f, 1.0f);
    const struct {
        int frame;
        float depth, alpha;
    } layers[2] = {{m_OldFrame, m_Depth + 0.01f, 1 - p}, {m_NewFrame, m_Depth, p}};
    for (const auto& layer : layers) {
        // The element's own colour is overwritten with white on each draw, and only the alpha
        // carries the blend. At a progress of 0.25 the old frame gets 191 and the new one 63.
        m_Color = 0x00FFFFFFu | (uint32_t(255.0f * layer.alpha) << 24);
        if (void* at = batch.Allocate(4, 4, D3DPT_TRIANGLESTRIP, m_Texture,
                                      &znFormDXElement::SetSpriteStates, this))
            EmitSheetQuad(static_cast<znFormDXVertex*>(at), r, layer.depth, 1, 1, m_AniColumns,
                          m_AniRows, layer.frame, ColorWithAlpha(0), 0, 0, true);
    }
    for (size_t i = 0; i < m_Children.size(); ++i) m_Children[i]->Draw();
    DrawEditorOverlay(r);
}

// ---- Digit entry

znFormDXPDAPassword::znFormDXPDAPassword(znFormDXManager* manager)
    : znFormDXElement(FDXK_PDAPASSWORD, manager)
{
}

znFormDXPDAPassword::~znFormDXPDAPassword() = default;

znFormDXElement* znFormDXPDAPassword::Clone() const { return CloneOf(*this); }

void znFormDXPDAPassword::CopyFrom(const znFormDXElement& other)
{
    znFormDXElement::CopyFrom(other);
    if (const auto* entry = dynamic_cast<const znFormDXPDAPassword*>(&other)) {
        std::copy(entry->m_Cells, entry->m_Cells + 8, m_Cells);
        m_Cursor = entry->m_Cursor;
    }
}

namespace {

// Cells are counted from the right end, so 2 and 5 split the eight into three pairs.
bool IsSeparatorCell(int cell) { return cell == 2 || cell == 5; }

}  // namespace

// Digits are typed from left to right while the cell index falls. From cell 7, typing 5 and 3
// fills cells 7 and 6 and leaves the cursor on 4, past the separator; after cell 0 it wraps to 7.
// Key releases, and keys for a hidden, disabled or fading element, go to the base class.
bool znFormDXPDAPassword::OnKey(UINT key, LPARAM lParam, bool down, znFormDXEventCallback callback,
                                void* user)
{
    if (!down || m_Flags.Test(FDXF_INVISIBLE) || m_Flags.Test(FDXF_DISABLED) ||
        m_Flags.Test(FDXF_FADING))
        return znFormDXElement::OnKey(key, lParam, down, callback, user);
    const WCHAR c = KeyToChar(key, UINT(lParam >> 8));
    if (!IsTextEditCharacter(c)) {
        if (key != VK_BACK) return false;
        m_Flags.Set(FDXF_DIRTY, true);
        m_Cursor = (m_Cursor + 1) % 8;  // one to the left
        // One step is enough, since the two separators are never neighbours.
        if (IsSeparatorCell(m_Cursor)) {
            m_Cells[m_Cursor] = 12;
            m_Cursor = (m_Cursor + 1) % 8;
        }
        m_Cells[m_Cursor] = 0;
        // Fired after cell and cursor have changed, so the handler sees the new entry.
        FireEvent(FDXE_KEY, callback, user, 0);
        return true;
    }
    m_Flags.Set(FDXF_DIRTY, true);
    if (c < u'0' || c > u'9') return false;
    m_Cells[m_Cursor] = int32_t(c - u'0');
    // Adding 7 steps back by one without the remainder going negative at cell 0.
    m_Cursor = (m_Cursor + 7) % 8;  // one to the right
    if (IsSeparatorCell(m_Cursor)) {
        m_Cells[m_Cursor] = 12;
        m_Cursor = (m_Cursor + 7) % 8;
    }
    FireEvent(FDXE_KEY, callback, user, 0);
    return true;
}

void znFormDXPDAPassword::Draw()
{
    if (!m_Manager || m_Flags.Test(FDXF_INVISIBLE)) return;
    // OnKey leaves 12 in a separator cell it passes; drawing sets both cells to 10, the separator
    // frame the clock uses too.
    m_Cells[2] = m_Cells[5] = 10;
    const znRect r = MappedRect();
    const float w = r.Width() / 8, h = r.Height();
    for (int k = 0; k < 8; ++k) {
        float x, y;
        // Cell 0 is the rightmost: in 160 pixels the centres run from 70 for cell 0 down to -70
        // for cell 7.
        AlongBasis(*this, r, r.Width() / 2 - w / 2 - float(k) * w, x, y);
        DrawGlyph(*this, x, y, w, h, m_Cells[k], 0);
    }
    for (size_t i = 0; i < m_Children.size(); ++i) m_Children[i]->Draw();
    DrawEditorOverlay(r);
}
