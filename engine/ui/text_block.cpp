/*
 * Draws a form element's text with inline markup styles and one of three motions: a line running
 * across, the same line once, or letters appearing in turn. After reading, OnLoaded turns the
 * source text into visible text, a list of styles and, for each letter, the index of its style and
 * its place in the run. Update advances the styles and the running copies. DrawText lays the text
 * out again if the dirty flag is set, then hands the font a hook that finds each glyph's letter
 * and, through it, the style. The per-letter arrays must therefore follow the same letter order
 * that layout and drawing use.
 */
#include "engine/ui/text_block.h"

#include <strings.h>
#include <tinyxml.h>

#include <algorithm>
#include <cctype>
#include <cmath>
#include <cstdio>

#include "engine/core/parsing.h"
#include "engine/core/random.h"
#include "engine/ui/font.h"
#include "engine/ui/form_manager.h"

namespace {

// Indexed by the m_TextAnimation modes when reading and writing, so the order must follow the
// enumerators from kRunningLine to kAppearLetters.
const char* const kAnimationNames[4] = {"", "running_line", "running_line_once", "appear_letters"};
// A running copy waits this many text widths behind the other.
constexpr float kCopySpacing = 1.5f;
// A running line fades in and out over this share of its rect at either end.
constexpr float kEdgeShare = 0.2f;

bool IsBlank(char16_t c) { return c == u' ' || c == u'\t' || c == u'\r' || c == u'\n'; }

// Multiplies the alpha and keeps the RGB bits. The product is clamped to 0..255 before the
// conversion and loses its fraction: alpha 255 at factor 0.5 gives 127.
D3DCOLOR ScaleAlpha(D3DCOLOR c, float factor)
{
    const float a = float(c >> 24) * factor;
    const uint32_t alpha = a <= 0 ? 0u : a >= 255 ? 255u : uint32_t(a);
    return (c & 0x00FFFFFFu) | (alpha << 24);
}

// v moved by lag in its direction, reflected at -amplitude and +amplitude as often as it takes:
// a triangle wave of period four amplitudes, in closed form so a long lag costs no more.
float Reflected(float v, float lag, int state, float amplitude)
{
    // Catches a zero or negative amplitude, which would otherwise make the period of the fmod
    // below zero or negative.
    if (!(amplitude > 0)) return 0;
    // Shifted by the amplitude, the range starts at 0. With v 0.5, lag 1, state 1 and amplitude 1,
    // x is 2.5 in a period of 4; past the half period it folds to 1.5, and the result is 0.5,
    // which is 1.5 reflected at 1.
    const float x = v + (state == 1 ? lag : -lag) + amplitude;
    const float period = 4 * amplitude;
    float m = std::fmod(x, period);
    if (m < 0) m += period;
    if (m > 2 * amplitude) m = period - m;
    return m - amplitude;
}

}  // namespace

znFormDXTextBlock::znFormDXTextBlock(znFormDXManager* manager)
    : znFormDXElement(FDXK_TEXTBLOCK, manager)
{
}

znFormDXTextBlock::~znFormDXTextBlock() = default;

znFormDXElement* znFormDXTextBlock::Clone() const
{
    auto* copy = new znFormDXTextBlock(m_Manager);
    copy->CopyFrom(*this);
    return copy;
}

// Accepts any element: one that is not a text block gives just its base part. The offsets and
// distances of the running copies are not taken over here; LayoutBlockText computes them.
void znFormDXTextBlock::CopyFrom(const znFormDXElement& other)
{
    znFormDXElement::CopyFrom(other);
    const auto* block = dynamic_cast<const znFormDXTextBlock*>(&other);
    if (!block) return;
    m_TextAnimation = block->m_TextAnimation;
    m_TextSpeed = block->m_TextSpeed;
    m_Styles = block->m_Styles;
    m_StyleOfLetter = block->m_StyleOfLetter;
    m_RunPosition = block->m_RunPosition;
}

// ---- Reading

void znFormDXTextBlock::ReadXML(const TiXmlElement* xml, int encoding,
                                znLanguageManager* localisation)
{
    znFormDXElement::ReadXML(xml, encoding, localisation);
    if (!xml) return;
    if (const char* v = xml->Attribute("text_ani_type")) {
        // An unknown name matches nothing and leaves the mode as it was.
        for (int mode = kRunningLine; mode <= kAppearLetters; ++mode)
            if (strcasecmp(v, kAnimationNames[mode]) == 0) m_TextAnimation = mode;
        // Set after the base has read its attributes, so it overrides an alignment chosen there.
        // The appearing letters get their styles from the laid-out rows.
        if (m_TextAnimation == kAppearLetters) m_TextAlign = FDXA_CENTER_MULTILINE;
    }
    if (const char* v = xml->Attribute("text_ani_speed")) ParseFloats(v, &m_TextSpeed, 1, nullptr);
}

void znFormDXTextBlock::WriteXML(TiXmlElement* xml) const
{
    znFormDXElement::WriteXML(xml);
    if (!xml) return;
    if (m_TextAnimation >= kRunningLine && m_TextAnimation <= kAppearLetters)
        xml->SetAttribute("text_ani_type", kAnimationNames[m_TextAnimation]);
    if (m_TextSpeed != 0) {
        // Room for any finite float under %f: the largest has 39 digits before the point, plus
        // sign, point, six decimals and the terminator.
        char buffer[64];
        std::snprintf(buffer, sizeof buffer, "%f", double(m_TextSpeed));
        xml->SetAttribute("text_ani_speed", buffer);
    }
}

void znFormDXTextBlock::FinishLoad(int imageParamsRead)
{
    // Without a colour of its own the block is text only: its sprite is not seen.
    if (!m_Flags.Test(FDXF_COLOR_GIVEN)) {
        m_Color &= 0x00FFFFFFu;
        m_ShadowColor &= 0x00FFFFFFu;
    }
    znFormDXElement::FinishLoad(imageParamsRead);
}

void znFormDXTextBlock::OnLoaded()
{
    // m_TextMask keeps the source with its markup, while m_Text is replaced by the stripped text.
    // Parsing starts from the mask, so a second call finds the tags still there.
    if (m_TextMask.empty()) {
        m_TextMask = m_Text;
        m_Text.clear();
    }
    const size_t n = m_TextMask.size();
    m_StyleOfLetter.clear();
    m_RunPosition.clear();
    m_Styles.clear();
    m_StyleOfLetter.reserve(n);
    m_RunPosition.reserve(n);
    m_Styles.reserve(n);
    // Appearing text skips the markup parser, so brackets in it remain ordinary letters.
    if (m_TextAnimation == kAppearLetters)
        SetAppearText(m_TextMask);
    else
        ParseMarkup();
}

// Changes one property of a style and leaves the others as inherited. An unknown key, an unknown
// animation name or an empty half has no effect. The pairs of a tag write separate fields, so
// their order does not matter.
void znFormDXTextBlock::ApplyMarkupPair(znTextStyle& style, const std::string& key,
                                        const std::string& value)
{
    if (key.empty() || value.empty()) return;
    if (strcasecmp(key.c_str(), "color") == 0) {
        style.colour = ParseColor(value.c_str());
    } else if (strcasecmp(key.c_str(), "ani_type") == 0) {
        if (strcasecmp(value.c_str(), "jump") == 0)
            style.animation = znTextStyle::kJump;
        else if (strcasecmp(value.c_str(), "blink") == 0)
            style.animation = znTextStyle::kBlink;
        else if (strcasecmp(value.c_str(), "appear") == 0)
            style.animation = znTextStyle::kAppear;
    } else if (strcasecmp(key.c_str(), "params") == 0) {
        // The meaning depends on the animation. Jump takes amplitude, speed per second and lag per
        // letter; blink takes its speed from the first number. Slots that ParseFloats does not
        // fill stay 0.
        float p[3] = {0, 0, 0};
        ParseFloats(value.c_str(), p, 3, nullptr);
        style.p1 = p[0];
        style.p2 = p[1];
        style.p3 = p[2];
    }
}

// Splits the mask into visible letters and styles, where style 0 is the plain one. In
// "[color=x]ab[/]cd" the letters a and b get style 1 with run positions 0 and 1, then c and d get
// style 0, again with positions 0 and 1. Line breaks count as letters here, which LetterOf relies
// on.
void znFormDXTextBlock::ParseMarkup()
{
    m_Styles.clear();
    znTextStyle plain;
    plain.colour = m_FontDesc.textColor;
    m_Styles.push_back(plain);
    m_StyleOfLetter.clear();
    m_RunPosition.clear();
    std::vector<int32_t> stack;
    int32_t current = 0;
    std::u16string visible;
    bool inTag = false, inValue = false;
    std::string key, value;
    for (const char16_t c : m_TextMask) {
        if (!inTag) {
            if (c == u'[') {
                // A new style starts as a copy of the current one, so nested tags inherit what
                // they don't set. A closing tag also passes through here and makes a temporary
                // style, which the slash removes again.
                m_Styles.push_back(m_Styles[size_t(current)]);
                stack.push_back(current);
                current = int32_t(m_Styles.size()) - 1;
                inTag = true;
                inValue = false;
                key.clear();
                value.clear();
                continue;
            }
            const bool sameRun = !m_StyleOfLetter.empty() && m_StyleOfLetter.back() == current;
            m_RunPosition.push_back(sameRun ? m_RunPosition.back() + 1 : 0);
            m_StyleOfLetter.push_back(current);
            visible.push_back(c);
            continue;
        }
        if (c == u']') {
            // The last pair needs no semicolon. After a closing tag the key is empty and the call
            // does nothing.
            ApplyMarkupPair(m_Styles[size_t(current)], key, value);
            inTag = false;
        } else if (c == u'=') {
            inValue = true;
        } else if (c == u';') {
            ApplyMarkupPair(m_Styles[size_t(current)], key, value);
            key.clear();
            value.clear();
            inValue = false;
        } else if (c == u'/' || c == u'\\') {
            // A closing tag: back to the style before the one it opened.
            key.clear();
            value.clear();
            inValue = false;
            // The stack holds the temporary style's parent on top and, below it, the style to
            // return to. With fewer than two entries no tag is open, and the text goes back to
            // plain.
            if (stack.size() < 2) {
                current = 0;
            } else {
                stack.pop_back();
                m_Styles.pop_back();
                current = stack.back();
                stack.pop_back();
            }
        } else if (IsBlank(c) && !inValue) {
            continue;
        } else {
            // Keys and values are ASCII words and numbers; other units cannot be one.
            const char narrow = c < 0x80 ? char(c) : '?';
            (inValue ? value : key)
                .push_back(char(std::tolower(static_cast<unsigned char>(narrow))));
        }
    }
    m_Text = visible;
    m_SourceText = visible;
    m_Flags.Set(FDXF_DIRTY, true);
}

void znFormDXTextBlock::SetAppearText(const std::u16string& text)
{
    // Ignored in the other modes and for empty text, which leaves the current text in place.
    if (m_TextAnimation != kAppearLetters || text.empty()) return;
    m_Text = text;
    m_SourceText = text;
    m_Flags.Set(FDXF_DIRTY, true);
    // Laid out at once instead of at the next draw, because this creates the per-letter styles
    // that Update advances.
    LayoutBlockText();
}

// ---- Animation

void znFormDXTextBlock::Update(uint32_t ms, znFormDXEventCallback callback, void* user)
{
    // Speeds are per second, so the motion does not depend on the frame rate.
    const float s = float(ms) * 0.001f;
    const float appearStep = m_TextSpeed * s;
    for (size_t i = 0; i < m_Styles.size(); ++i) {
        znTextStyle& st = m_Styles[i];
        if (st.animation == znTextStyle::kJump) {
            if (st.state == 0) {
                // A random start keeps separate jumping styles from moving in step. The sign picks
                // the first direction, and movement begins with the next call.
                st.v = RandomFloat(-st.p1, st.p1);
                st.state = st.v > 0 ? 1 : 2;
                continue;
            }
            // With amplitude 4 and v at 2 the step is halved. The floor of 0.333 keeps the speed
            // from reaching zero at v = 4, where the letter would otherwise stall.
            float step = s;
            // Slower near the turning points; without an amplitude there is nothing to ease.
            if (st.p3 == 0 && st.p1 > 0) step = s * std::max(0.333f, 1 - std::fabs(st.v) / st.p1);
            if (st.state == 1) {
                st.v += step * st.p2;
                if (st.v > st.p1) {
                    st.v = st.p1;
                    st.state = 2;
                }
            } else {
                st.v -= step * st.p2;
                if (st.v < -st.p1) {
                    st.v = -st.p1;
                    st.state = 1;
                }
            }
        } else if (st.animation == znTextStyle::kBlink) {
            if (st.state == 0) {
                st.v = RandomFloat(0, 1);
                st.state = st.v > 0.5f ? 1 : 2;
                continue;
            }
            if (st.state == 1) {
                // v is the alpha factor: at p1 = 2 it goes from 1 to 0 in half a second.
                st.v += st.p1 * s;
                if (st.v > 1) {
                    st.v = 1;
                    st.state = 2;
                }
            } else {
                st.v -= st.p1 * s;
                if (st.v < 0) {
                    st.v = 0;
                    st.state = 1;
                }
            }
        } else if (st.animation == znTextStyle::kAppear && st.state != 2) {
            st.state = 1;
            st.v += appearStep;
            // The break also holds back the styles further down the list until this one is full.
            if (st.v <= 1) break;  // one letter after another
            st.v = 1;
            st.state = 2;
            // Fires once, when the last style in the list is full; state 2 keeps it out of this
            // branch from then on.
            if (i + 1 == m_Styles.size()) FireEvent(FDXE_ANIMATION_STEP, callback, user, 0);
        }
    }

    const float travel = m_TextSpeed * s;
    // The first two basis values are the direction of the text line. Copies move against it, so a
    // rotated element runs along its own axis.
    const float axis[2] = {m_Basis[0], m_Basis[1]};
    auto moveBack = [&](int copy) {
        m_CopyOffset[copy][0] -= travel * axis[0];
        m_CopyOffset[copy][1] -= travel * axis[1];
    };
    if (m_TextAnimation == kRunningLine) {
        const float width = MappedRect().Width();
        for (int copy = 0; copy < 2; ++copy) {
            moveBack(copy);
            m_CopyDistance[copy] -= travel;
            if (m_CopyDistance[copy] < 0) {
                const int other = 1 - copy;
                // The finished copy queues up behind the other one, so the two take turns without
                // a new layout.
                m_CopyOffset[copy][0] =
                    m_CopyOffset[other][0] + kCopySpacing * m_TextWidth * axis[0];
                m_CopyOffset[copy][1] =
                    m_CopyOffset[other][1] + kCopySpacing * m_TextWidth * axis[1];
                m_CopyDistance[copy] = width + kCopySpacing * m_TextWidth;
            }
        }
    } else if (m_TextAnimation == kRunningLineOnce && m_CopyDistance[0] > 0) {
        // A distance of 0 or less marks the run as finished, which stops the motion and keeps the
        // event from firing again.
        m_CopyDistance[0] -= travel;
        if (m_CopyDistance[0] <= 0)
            FireEvent(FDXE_ANIMATION_STEP, callback, user, 0);
        else
            moveBack(0);
    }
    znFormDXElement::Update(ms, callback, user);
}

// ---- Layout and drawing

void znFormDXTextBlock::Layout()
{
    znFormDXElement::Layout();
    // Defers the text layout to the next DrawText, since the text depends on the rect just
    // computed.
    m_Flags.Set(FDXF_DIRTY, true);
}

bool znFormDXTextBlock::DrawsRows() const
{
    return (m_TextAnimation == kStill || m_TextAnimation == kAppearLetters) && !m_TextRows.empty();
}

void znFormDXTextBlock::LayoutBlockText()
{
    m_Flags.Set(FDXF_DIRTY, false);
    znFormDXElement::LayoutText(true);
    m_LetterOfGlyph.clear();
    // Breaks get no slot: "ab\ncd" gives 0, 1, 3, 4, so glyph 2 is letter 3.
    for (size_t i = 0; i < m_Text.size(); ++i)
        if (m_Text[i] != u'\n') m_LetterOfGlyph.push_back(int32_t(i));

    if (m_TextAnimation == kRunningLine || m_TextAnimation == kRunningLineOnce) {
        znFontDX* font = GetFont();
        if (!font) return;
        int w = 0, h = 0;
        font->MeasureText(m_Text.c_str(), m_FontDesc.lineSpacing, &w, &h);
        m_TextWidth = float(w);
        const znRect r = MappedRect();
        // The text's place from the centre in the element's own axes; its start moves to the
        // right edge.
        const float dx = m_TextX - r.CentreX(), dy = m_TextY - r.CentreY();
        const float along = dx * m_Basis[0] + dy * m_Basis[1];
        // In a rect 200 wide, a text starting 80 left of the centre has along = -80 and shift =
        // 180, which puts its start at +100, the right edge.
        const float shift = r.Width() / 2 - along;
        m_CopyOffset[0][0] = shift * m_Basis[0];
        m_CopyOffset[0][1] = shift * m_Basis[1];
        m_CopyOffset[1][0] = m_CopyOffset[0][0] + kCopySpacing * m_TextWidth * m_Basis[0];
        m_CopyOffset[1][1] = m_CopyOffset[0][1] + kCopySpacing * m_TextWidth * m_Basis[1];
        // The way from the right edge until the text's end has left on the other side: with width
        // 200 and text width 100 this is 300, and 450 for the second copy starting 150 further
        // back.
        m_CopyDistance[0] = r.Width() + m_TextWidth;
        m_CopyDistance[1] = r.Width() + (1 + kCopySpacing) * m_TextWidth;
    } else if (m_TextAnimation == kAppearLetters) {
        // One style per letter, in row order, so style and letter index are equal and Update
        // reveals the rows from first to last. Rebuilding them starts the appearance over.
        m_Styles.clear();
        m_StyleOfLetter.clear();
        m_RunPosition.clear();
        znTextStyle appear;
        appear.colour = m_FontDesc.textColor;
        appear.animation = znTextStyle::kAppear;
        for (const znTextRow& row : m_TextRows)
            for (size_t k = 0; k < row.text.size(); ++k) {
                m_StyleOfLetter.push_back(int32_t(m_Styles.size()));
                m_RunPosition.push_back(1);
                m_Styles.push_back(appear);
            }
    }
}

void znFormDXTextBlock::DrawText()
{
    // Returning here also skips the text of the children.
    if (!m_Manager || !m_Manager->m_Device || m_Flags.Test(FDXF_INVISIBLE)) return;
    if (m_Flags.Test(FDXF_DIRTY)) LayoutBlockText();
    if (m_TextAnimation == kRunningLine || m_TextAnimation == kRunningLineOnce) {
        znFontDX* font = GetFont();
        if (font && !m_Text.empty()) {
            const D3DCOLOR colour = FontColorWithAlpha(0), shadow = FontColorWithAlpha(1);
            const float* so = m_FontDesc.shadowOffset;
            const float depth = m_Depth - 0.02f;
            // Both copies are drawn in the once mode too; there Update leaves the second where
            // layout put it, 1.5 text widths past the right edge.
            for (const auto& offset : m_CopyOffset) {
                const float x = m_TextX + offset[0], y = m_TextY + offset[1];
                if (so[0] != 0 || so[1] != 0)
                    font->DrawTextShadowed(m_Text.c_str(), x, y, depth, m_FontDesc.lineSpacing,
                                           colour, shadow, so[0], so[1], 0, m_Basis, &GlyphCallback,
                                           this, nullptr);
                else
                    font->DrawText(m_Text.c_str(), x, y, depth, m_FontDesc.lineSpacing, colour, 0,
                                   m_Basis, &GlyphCallback, this, nullptr);
            }
        }
    } else if (!m_Text.empty() && GetFont()) {
        // Rows are drawn one call each: the hook counts the rows to find its letters.
        m_ShownRows = -1;
        DrawTextRows(nullptr, &GlyphCallback, this);
    }
    for (size_t i = 0; i < m_Children.size(); ++i) m_Children[i]->DrawText();
}

// Turns the font's glyph counter into an index of the per-letter arrays, or -1. For rows it
// depends on the call order: a counter of 0 means a new row, so m_ShownRows must be reset before
// each drawing and 0 must come once per row with text.
int znFormDXTextBlock::LetterOf(int counter)
{
    if (counter < 0) return -1;
    if (!DrawsRows())
        return size_t(counter) < m_LetterOfGlyph.size() ? m_LetterOfGlyph[size_t(counter)] : -1;
    const int rows = int(m_TextRows.size());
    // An empty row calls no hook: the first glyph seen belongs to the next row with text.
    if (counter == 0) do {
            ++m_ShownRows;
        } while (m_ShownRows < rows && m_TextRows[size_t(m_ShownRows)].text.empty());
    if (m_ShownRows < 0 || m_ShownRows >= rows) return -1;
    // Appear styles go letter by letter through the rows; the markup's follow the visible text,
    // in which each row ended with one break character.
    const int breakCharacters = m_TextAnimation == kAppearLetters ? 0 : 1;
    // With rows "ab", "" and "cd", the d has counter 1. Markup text adds 2 + 1 and 0 + 1 for the
    // rows above, giving 5, its index in "ab\n\ncd"; appearing text adds 2, giving 3.
    int letter = counter;
    for (int r = 0; r < m_ShownRows; ++r)
        letter += int(m_TextRows[size_t(r)].text.size()) + breakCharacters;
    return letter;
}

bool znFormDXTextBlock::GlyphCallback(int counter, D3DCOLOR* colour, float* pen, float*, float*,
                                      float*, float* down, void* user)
{
    auto* block = static_cast<znFormDXTextBlock*>(user);
    if (!block) return false;
    const int letter = block->LetterOf(counter);
    // A letter the styles do not reach (a text set without markup) takes the plain style.
    int index = 0;
    if (letter >= 0 && size_t(letter) < block->m_StyleOfLetter.size())
        index = block->m_StyleOfLetter[size_t(letter)];
    if (index < 0 || size_t(index) >= block->m_Styles.size()) index = 0;
    // Without styles the glyph keeps the colour it came with.
    if (block->m_Styles.empty()) return true;
    const znTextStyle& style = block->m_Styles[size_t(index)];
    D3DCOLOR c = style.colour;

    const int mode = block->m_TextAnimation;
    if (mode == kRunningLine || mode == kRunningLineOnce) {
        // Measured at the pen position before a jump moves it.
        const float e = block->EdgeFadeFactor(pen[0], pen[1], kEdgeShare);
        if (!(e > 0)) return false;
        c = ScaleAlpha(c, e);
    }
    if (style.animation == znTextStyle::kJump) {
        const int run = letter >= 0 && size_t(letter) < block->m_RunPosition.size()
                            ? block->m_RunPosition[size_t(letter)]
                            : 0;
        // Each letter lags p3 behind its neighbour in the run, which makes a wave. With v 1
        // rising, p3 2, amplitude 4 and run position 3, the lag is 6 and 7 reflects at 4 to an
        // offset of 1.
        const float offset = Reflected(style.v, style.p3 * float(run), style.state, style.p1);
        // Moves along the glyph's down vector, so the jump follows a rotated element.
        pen[0] += offset * down[0];
        pen[1] += offset * down[1];
    } else if (style.animation == znTextStyle::kBlink) {
        // Factors multiply up: alpha 255 at an edge factor of 0.5 is 127, and a blink value of 0.5
        // makes it 63 before the element's own multiplier.
        c = ScaleAlpha(c, style.v);
    } else if (style.animation == znTextStyle::kAppear) {
        if (style.state == 0) return false;
        c = ScaleAlpha(c, style.v);
    }
    *colour = ScaleAlpha(c, block->m_AlphaMultiplier);
    return true;
}
