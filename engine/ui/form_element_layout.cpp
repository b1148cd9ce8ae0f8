// Layout: from the file's screen fractions to a rect in pixels, the fonts, texture and hit mask,
// the placement of the text and its rows, and the geometric tests on the rect.
#include "engine/ui/form_element.h"

#include <algorithm>
#include <cmath>

#include "engine/core/hit_mask.h"
#include "engine/core/texture_manager.h"
#include "engine/ui/font.h"
#include "engine/ui/form_manager.h"

namespace {

// Turns an element's stored screen fractions into pixel state. Layout drops the old resources,
// computes m_ScreenRect, makes the fonts, places the text, takes the texture and mask, and then
// does the same for the children; text needs the fonts, and a child may borrow its parent's.
// m_ScreenRect has y running down while m_Pos counts y up from the bottom, and StoreRelativePos
// and MoveBy convert back after a move. Hit tests and text placement work on MappedRect, with
// GetFont choosing the font that matches it.
constexpr float kPi = 3.1415927f;

// Integer half of a whole-pixel size, the remainder dropped.
float Half(int v) { return float(v / 2); }

}  // namespace

znRect znFormDXElement::MappedRect() const
{
    znRect r = m_ScreenRect;
    if (m_Manager) m_Manager->MapRect(m_ScreenRect, r);
    return r;
}

// Tries the element's own description, then the parent's, then a default. m_Manager is used
// unchecked, so this may run only after Layout has tested it. An own description that yields no
// font goes straight to the default without asking the parent.
void znFormDXElement::MakeFonts()
{
    if (!m_Manager->m_FontManager) return;
    znFontDX* pair[2] = {nullptr, nullptr};
    if (m_FontDesc.IsSet()) {
        m_Manager->MakeFontPair(m_FontDesc, m_FontDesc.size, pair, m_FontDesc.style);
    } else if (m_Parent) {
        if (m_Parent->m_FontDesc.IsSet()) {
            m_FontDesc.InheritFrom(m_Parent->m_FontDesc);
            if (m_FontDesc.IsSet())
                m_Manager->MakeFontPair(m_FontDesc, m_FontDesc.size, pair, m_FontDesc.style);
        }
        // The parent's pointers are already set here, because a parent's Layout makes its fonts
        // before it lays out its children.
        if (!pair[0]) pair[0] = m_Parent->m_Font;
        if (!pair[1]) pair[1] = m_Parent->m_ScaledFont;
    }
    // The description is overwritten along with the fonts, since lineSpacing is read again when
    // text and rows are placed. The style is kept.
    if (!pair[0]) {
        m_FontDesc.name = u"Tahoma.ttf";
        m_FontDesc.size = 10;
        m_FontDesc.lineSpacing = 1.0f;
        m_Manager->MakeFontPair(m_FontDesc, m_FontDesc.size, pair, m_FontDesc.style);
    }
    m_Font = pair[0];
    m_ScaledFont = pair[1];
}

void znFormDXElement::Layout()
{
    // Gives back the references taken by an earlier Layout, which would otherwise leak when the
    // pointers are overwritten below.
    ReleaseResources();
    if (!m_Manager || !m_Manager->m_Device) return;
    const float W = ScreenWidth(), H = ScreenHeight();
    const bool slider = m_Kind == FDXK_SLIDER;
    // A slider's rect is its thumb, sized by m_SecondarySize; m_Size is the track.
    const float w = W * (slider ? m_SecondarySize[0] : m_Size[0]);
    const float h = H * (slider ? m_SecondarySize[1] : m_Size[1]);
    // On a screen 600 high, a y position of 0.25 gives ay = 450, and a height of 0.1 makes the
    // upright rect run from 390 to 450.
    const float ax = W * m_Pos[0], ay = H * (1 - m_Pos[1]);
    // The position is the centre of a rotated element but the lower left corner of an upright one.
    if (m_Flags.Test(FDXF_ROTATED))
        m_ScreenRect = {ax - w / 2, ax + w / 2, ay - h / 2, ay + h / 2};
    else
        m_ScreenRect = {ax, ax + w, ay - h, ay};
    m_Grown = false;

    MakeFonts();
    if (m_Kind == FDXK_LIST && m_Flags.Test(FDXF_LIST_SLIDER) && m_Font) {
        const float gap = m_Params.size() > 1 ? H * m_Params[1] : 0;
        const float row = m_Font->m_LineHeight * m_Font->m_GlyphScaleY * m_FontDesc.lineSpacing;
        // Rounded to the nearest count: 190 pixels with rows of 18 and a gap of 2 give 9.5, so 10
        // rows, and the last may stick out a little.
        m_VisibleRows = row + gap > 0 ? int(std::lround(m_ScreenRect.Height() / (row + gap))) : 0;
    }
    // Forced, so that an empty text gets a position too.
    LayoutText(true);
    // A list's rows depend on its fonts and rect: rebuilt with them.
    if (m_Kind == FDXK_LIST && m_Flags.Test(FDXF_LIST_SLIDER)) ScrollList();

    if (m_Manager->m_TextureCache && !m_ImageName.empty()) {
        m_Texture = m_Manager->m_TextureCache->GetTexture(m_ImageName.c_str());
        // The element holds its own reference, which ReleaseResources returns.
        if (m_Texture) m_Texture->AddRef();
        if (m_Flags.Test(FDXF_USE_MASK)) {
            const znMaskUV uv{m_TexCoords[0], m_TexCoords[1], m_TexCoords[2], m_TexCoords[3]};
            const znMaskGrid grid{m_ImageParams[0], m_ImageParams[1]};
            m_Mask = m_Manager->m_TextureCache->GetMask(m_ImageName.c_str(), &uv, &grid);
            if (m_Mask) m_Mask->AddRef();
        }
    }
    for (size_t i = 0; i < m_Children.size(); ++i) m_Children[i]->Layout();
}

void znFormDXElement::ReleaseResources()
{
    // Fonts are only forgotten, as the element takes no reference on them.
    m_Font = m_ScaledFont = nullptr;
    // Clearing each pointer after its release makes a second call harmless, which Layout relies
    // on: a parent releases the whole subtree, then each child's Layout calls this again.
    if (m_Texture) {
        m_Texture->Release();
        m_Texture = nullptr;
    }
    if (m_Mask) {
        m_Mask->Release();
        m_Mask = nullptr;
    }
    for (znFormDXElement* child : m_Children) child->ReleaseResources();
}

// Only the texture of elements flagged FDXF_IMG_UNLOAD is touched; rect, fonts and mask stay, so
// no new Layout is needed. The walk reaches the children whatever the element's own flag says.
void znFormDXElement::LoadOnDemand(bool load)
{
    if (m_Flags.Test(FDXF_IMG_UNLOAD)) {
        znTextureManager* cache = m_Manager ? m_Manager->m_TextureCache : nullptr;
        if (!load) {
            GiveBackTexture();
        } else if (load && !m_Texture && cache && !m_ImageName.empty()) {
            m_Texture = cache->GetTexture(m_ImageName.c_str());
            if (m_Texture) m_Texture->AddRef();
        }
    }
    for (znFormDXElement* child : m_Children) child->LoadOnDemand(load);
}

// An element without an image name counts as ready. One missing texture anywhere below makes the
// whole tree not ready, and ReadIntro then leaves the slide out.
bool znFormDXElement::IsReady() const
{
    if (!m_ImageName.empty() && !m_Texture) return false;
    for (const znFormDXElement* child : m_Children)
        if (!child->IsReady()) return false;
    return true;
}

znFontDX* znFormDXElement::GetFont() const
{
    return m_Manager && m_Manager->MapsRects() ? m_ScaledFont : m_Font;
}

// Does nothing once there are children. The flag is set even for 0 degrees or a slider, and it
// turns m_Pos into the centre at the next Layout.
void znFormDXElement::SetRotation(float degrees)
{
    if (!m_Children.empty()) return;
    m_Flags.Set(FDXF_ROTATED, true);
    m_Basis[0] = 1;
    m_Basis[1] = 0;
    m_Basis[2] = 0;
    m_Basis[3] = 1;
    const bool inSliderOrList =
        m_Parent && (m_Parent->m_Kind == FDXK_SLIDER || m_Parent->m_Kind == FDXK_LIST);
    if (degrees == 0 || m_Kind == FDXK_SLIDER || inSliderOrList) return;
    const float a = degrees * kPi / 180.0f;
    const float c = std::cos(a), s = std::sin(a);
    // The first pair is the element's x axis on screen and the second its y axis. With y running
    // down, 90 degrees gives (0, 1) and (-1, 0), a clockwise quarter turn.
    m_Basis[0] = c;
    m_Basis[1] = s;
    m_Basis[2] = -s;
    m_Basis[3] = c;
}

// The inverse of the rect computation in Layout, so the two must change together. A screen without
// size leaves the old position instead of dividing by zero.
void znFormDXElement::StoreRelativePos()
{
    const float W = ScreenWidth(), H = ScreenHeight();
    if (W <= 0 || H <= 0) return;
    if (m_Flags.Test(FDXF_ROTATED)) {
        m_Pos[0] = m_ScreenRect.CentreX() / W;
        m_Pos[1] = (H - m_ScreenRect.CentreY()) / H;
    } else {
        m_Pos[0] = m_ScreenRect.x0 / W;
        m_Pos[1] = (H - m_ScreenRect.y1) / H;
    }
}

namespace {

// Where the value lies between min and max; 0 for an empty range (a list's slider whose items
// all fit has the range 0 to 0).
float Fraction(float value, float lo, float hi) { return hi > lo ? (value - lo) / (hi - lo) : 0; }

}  // namespace

void znFormDXElement::MoveBy(int dx, int dy)
{
    m_ScreenRect.Offset(float(dx), float(dy));
    if (m_Kind == FDXK_SLIDER) {
        const float W = ScreenWidth(), H = ScreenHeight();
        if (W > 0 && H > 0) {
            const float f = Fraction(m_FloatValue, ParamMin(), ParamMax());
            // The rect is the thumb but m_Pos is the track, so the thumb's travel is taken off.
            // With W = 1000, a track of 0.5, a fraction of 0.4 and the thumb at 300, the track
            // starts at (300 - 200) / 1000 = 0.1. A track with equal sides counts as vertical.
            if (m_Size[1] < m_Size[0]) {
                m_Pos[0] = (m_ScreenRect.x0 - W * m_Size[0] * f) / W;
                m_Pos[1] = (H - m_ScreenRect.y1) / H;
            } else {
                m_Pos[0] = m_ScreenRect.x0 / W;
                m_Pos[1] = (H - m_ScreenRect.y1 - H * m_Size[1] * f) / H;
            }
        }
    } else {
        StoreRelativePos();
    }
    m_Flags.Set(FDXF_DIRTY, true);
    // Children keep absolute pixel rects, so they need the same shift.
    for (znFormDXElement* child : m_Children) child->MoveBy(dx, dy);
}

// Moves the thumb along the longer side of the track only; the other axis keeps what Layout gave
// it. A vertical slider has its lowest value at the bottom.
void znFormDXElement::PlaceSliderThumb()
{
    if (m_Kind != FDXK_SLIDER) return;
    const float W = ScreenWidth(), H = ScreenHeight();
    const float f = Fraction(m_FloatValue, ParamMin(), ParamMax());
    if (m_Size[1] < m_Size[0]) {
        m_ScreenRect.x0 = (m_Size[0] * f + m_Pos[0]) * W;
        m_ScreenRect.x1 = m_ScreenRect.x0 + W * m_SecondarySize[0];
    } else {
        m_ScreenRect.y1 = (1 - (m_Size[1] * f + m_Pos[1])) * H;
        m_ScreenRect.y0 = m_ScreenRect.y1 - H * m_SecondarySize[1];
    }
}

bool znFormDXElement::HitTest(float x, float y) const
{
    const znRect r = MappedRect();
    if (m_Flags.Test(FDXF_USE_MASK) && m_Mask) {
        const int frames = std::max(1, m_ImageParams[0] * m_ImageParams[1]);
        // Values 2 to 5 of m_ImageParams are the frames of the four state slots. Both clamps keep
        // the index within the array and the frame within the sheet.
        const int frame =
            std::clamp(m_ImageParams[2 + std::clamp(m_StateSlot, 0, 3)], 0, frames - 1);
        return m_Mask->HitTest(x, y, znMaskRect{r.x0, r.x1, r.y0, r.y1}, m_Basis[0], m_Basis[1],
                               frame, m_Flags.Test(FDXF_MIRROR_X), m_Flags.Test(FDXF_MIRROR_Y));
    }
    if (m_Flags.Test(FDXF_ROTATED)) {
        // Projecting onto the basis undoes the rotation. For a 100 x 20 rect turned by 90 degrees,
        // a point 40 below the centre becomes (40, 0) and hits.
        const float dx = x - r.CentreX(), dy = y - r.CentreY();
        return std::fabs(dx * m_Basis[0] + dy * m_Basis[1]) < r.Width() / 2 &&
               std::fabs(-dx * m_Basis[1] + dy * m_Basis[0]) < r.Height() / 2;
    }
    return r.Contains(x, y);
}

// Gives 0 outside the rect, 1 in the middle and a linear ramp near the left and right ends,
// measured along the element's own x axis. With a width of 200 and a fraction of 0.2 the ramp is
// 20 pixels, so 10 pixels from an end gives 0.5.
float znFormDXElement::EdgeFadeFactor(float x, float y, float fraction) const
{
    const znRect r = MappedRect();
    const float e = r.Width() * fraction / 2;
    const float hw = r.Width() / 2, hh = r.Height() / 2;
    float lx = x - r.CentreX(), ly = y - r.CentreY();
    if (m_Flags.Test(FDXF_ROTATED)) {
        const float dx = lx, dy = ly;
        lx = dx * m_Basis[0] + dy * m_Basis[1];
        ly = -dx * m_Basis[1] + dy * m_Basis[0];
        if (std::fabs(lx) > hw || std::fabs(ly) > hh) return 0;
    } else if (x < r.x0 || x > r.x1 || !(y > r.y0 && y < r.y1)) {
        return 0;
    }
    const float inside = hw - std::fabs(lx);
    if (inside > e) return 1;
    // With no ramp, only a point exactly on the end gets here, and it counts as outside.
    return e > 0 ? inside / e : 0;
}

// ---- Text placement

void znFormDXElement::LayoutText(bool force)
{
    znFontDX* font = GetFont();
    if (!font || (m_Text.empty() && !force)) return;
    const float W = ScreenWidth(), H = ScreenHeight();
    znRect r = MappedRect();
    // Margins are fractions of the screen, not of the element. They also shift text placed outside
    // the rect, since those cases start from the same edges.
    r.x0 += m_MarginX * W;
    r.x1 -= m_MarginX * W;
    r.y0 += m_MarginY * H;
    r.y1 -= m_MarginY * H;
    const float spacing = m_FontDesc.lineSpacing;
    int w = 0, h = 0;
    // A lone bar stands in for an empty text to give it a line's height.
    font->MeasureText(m_Text.empty() ? u"|" : m_Text.c_str(), spacing, &w, &h);
    const float cx = r.CentreX(), cy = r.CentreY();
    const float o = m_TextOffset;
    float x = 0, y = 0;
    switch (m_TextAlign) {
    case FDXA_ABOVE:
        x = cx - Half(w);
        y = r.y0 - o - float(h);
        break;
    case FDXA_UNDER:
        x = cx - Half(w);
        y = r.y1 + o;
        break;
    case FDXA_LEFT:
        x = r.x0 - o - float(w);
        y = cy - Half(h);
        break;
    case FDXA_RIGHT:
        x = r.x1 + o;
        y = cy - Half(h);
        break;
    case FDXA_CENTER_RIGHT:
        x = r.x1 - o - float(w);
        y = cy - Half(h);
        break;
    case FDXA_CENTER_LEFT:
        x = r.x0 + o;
        y = cy - Half(h);
        break;
    case FDXA_MULTILINE: {
        // Wrapping starts from the source text when there is one, not from what an earlier pass
        // left in m_Text.
        if (!m_SourceText.empty()) m_Text = m_SourceText;
        float size[2] = {0, 0};
        font->WrapText(m_Text, r.Width(), spacing, o, size, nullptr);
        x = (r.x0 + r.x1 - size[0]) / 2;
        y = (r.y0 + r.y1 - size[1]) / 2;
        break;
    }
    case FDXA_CENTER_MULTILINE:
        // A list scrolled by a slider keeps the rows ScrollList made.
        if (!(m_Kind == FDXK_LIST && m_Flags.Test(FDXF_LIST_SLIDER))) BuildMultilineRows();
        x = cx - Half(w);
        y = cy - Half(h);
        break;
    case FDXA_LEFT_TOP:
        x = r.x0 + o;
        y = r.y0 + o;
        break;
    default:
        x = cx - Half(w);
        y = cy - Half(h);
        break;
    }
    if (m_Flags.Test(FDXF_ROTATED)) {
        // Placed for the unrotated rect, then turned about its centre.
        const float ox = x - r.CentreX(), oy = y - r.CentreY();
        // At 90 degrees a text corner 40 pixels left of the centre ends up 40 above it.
        x = r.CentreX() + ox * m_Basis[0] + oy * m_Basis[2];
        y = r.CentreY() + ox * m_Basis[1] + oy * m_Basis[3];
    }
    m_TextX = x;
    m_TextY = y;
}

// Fills m_TextRows with positions relative to the centre of the rect, as ScrollList does, so
// moving the rect leaves the rows valid.
void znFormDXElement::BuildMultilineRows()
{
    m_TextRows.clear();
    znFontDX* font = GetFont();
    if (!font) return;
    const float W = ScreenWidth();
    const znRect r = MappedRect();
    const float width = r.Width() - 2 * m_MarginX * W;
    const float spacing = m_FontDesc.lineSpacing;
    if (!m_SourceText.empty()) m_Text = m_SourceText;
    float size[2] = {0, 0};
    std::vector<int> ends;
    font->WrapText(m_Text, width, spacing, m_TextOffset, size, &ends);
    const float advance = font->m_LineHeight * font->m_GlyphScaleY * spacing;
    // Half the wrapped height above the centre, which centres the block.
    float y = -size[1] / 2;
    size_t start = 0;
    for (int end : ends) {
        const size_t stop = std::min(size_t(std::max(end, 0)), m_Text.size());
        znTextRow row;
        row.text = m_Text.substr(start, stop > start ? stop - start : 0);
        int w = 0, h = 0;
        font->MeasureText(row.text.c_str(), spacing, &w, &h);
        row.x = -Half(w);
        row.y = y;
        row.width = float(w);
        row.height = advance;
        m_TextRows.push_back(row);
        y += advance;
        // Skips the character at the break: ends of 5 and 11 in "hello world" give "hello" and
        // "world".
        start = stop + 1;
    }
}

// Rebuilds the visible rows from m_Items, with m_FloatValue as the index of the top one. It needs
// m_VisibleRows, so Layout counts the rows first.
void znFormDXElement::ScrollList()
{
    m_TextRows.clear();
    znFontDX* font = GetFont();
    if (!m_Flags.Test(FDXF_LIST_SLIDER) || !font) return;
    const float W = ScreenWidth(), H = ScreenHeight();
    const znRect r = MappedRect();
    const float spacing = m_FontDesc.lineSpacing;
    const float advance = font->m_LineHeight * font->m_GlyphScaleY * spacing;
    const float margin = m_Params.size() > 0 ? W * m_Params[0] : 0;
    const float gap = m_Params.size() > 1 ? H * m_Params[1] : 0;
    const int n = std::max(m_VisibleRows, 0);
    // Centres room for n rows, not for the items present, so a short list starts at the top. Ten
    // rows of 18 with gaps of 2 start at -(180 + 18) / 2 = -99.
    float y = -(advance * float(n) + gap * float(n - 1)) / 2;
    const int count = int(m_Items.size());
    // A scroll position outside the items shows what of them there is.
    const int first = std::clamp(int(std::lround(m_FloatValue)), 0, count);
    for (int i = first; i < count && i < first + n; ++i) {
        znTextRow row;
        row.text = m_Items[size_t(i)];
        int w = 0, h = 0;
        font->MeasureText(row.text.c_str(), spacing, &w, &h);
        row.width = float(w);
        row.height = advance;
        if (m_TextAlign == FDXA_CENTER || m_TextAlign == FDXA_CENTER_MULTILINE)
            row.x = -Half(w);
        else if (m_TextAlign == FDXA_RIGHT)
            row.x = (r.Width() / 2 - margin) - float(w);
        else
            row.x = -(r.Width() / 2 - margin);
        row.y = y;
        // m_IntValue indexes the whole list, so no row is marked while the selection is scrolled
        // out of view.
        row.selected = i == m_IntValue ? 1 : 0;
        m_TextRows.push_back(row);
        y += advance + gap;
    }
}
