/*
 * Runs short messages from entrance to removal. The list owns its messages; each Update passes
 * every one to the function its effect selects, which moves the message and its letters through
 * numbered states and returns false when the list should delete it. Draw hands the fonts the
 * matching glyph hook with the message as user data, so the hook reads the letter scales and
 * heights the last Update left. Fonts are only borrowed: they are bound by name and size, and
 * dropped and bound again when the device changes. The font manager must be set before Add.
 */
#include "engine/ui/text_messages.h"

#include "engine/ui/font_manager.h"

#include <algorithm>

namespace {

using UpdateFunction = bool (*)(znTextMessageList*, float, znTextMessage*);
// Both tables are indexed by effect, so a new effect needs an entry in each and a wider range in
// EffectOf. The fade has no hook because it changes only the message's colours.
const UpdateFunction kUpdates[] = {UpdateMessageFade, UpdateMessagePop, UpdateMessageBounce};
const znGlyphCallback kScreenHooks[] = {nullptr, ScaleGlyphPop, ScaleGlyphBounce};

int Alpha(D3DCOLOR c) { return int(c >> 24); }
D3DCOLOR WithAlpha(D3DCOLOR c, float alpha)
{
    // The clamp keeps an alpha outside 0 to 255 from spilling over when it is shifted into the top
    // byte.
    const int a = std::clamp(int(alpha), 0, 255);
    return (c & 0x00FFFFFFu) | (D3DCOLOR(a) << 24);
}

int EffectOf(const znTextMessage* m)
{
    // An unknown effect number runs as a fade, which keeps the table lookups in range.
    return m->m_Effect >= 0 && m->m_Effect < 3 ? m->m_Effect : 0;
}

// The letter effects hold all their letters for the message's life, then start leaving.
bool Hold(znTextMessage* m, float ms)
{
    // The timer starts at the full life and must drop below zero: with 1000 ms and 16 ms steps the
    // 63rd call ends the hold. The letters start leaving on the update after that.
    m->m_Timer -= ms;
    if (m->m_Timer < 0) {
        m->m_Timer = 0;
        m->m_State = 2;
    }
    return true;
}

}  // namespace

// ---- messages ------------------------------------------------------------------------------

void znTextMessage::BindFont(znFontManager* manager, bool centre)
{
    m_Font = manager ? manager->GetFontA(m_FontName.c_str(), m_PixelSize, 0) : nullptr;
    // Centring works from the anchor, not from the current position, so binding again does not
    // make the text drift. An anchor of 400 and a width of 101 give an x of 350. Mode 2 keeps its
    // position as it is.
    if (m_DrawMode != 2 && m_Font && centre) {
        int w = 0, h = 0;
        m_Font->MeasureText(m_Text.c_str(), m_LineSpacing, &w, &h);
        m_X = m_AnchorX - float(w >> 1);
        m_Y = m_AnchorY - float(h >> 1);
    }
}

void znTextMessage::StartFadeOut()
{
    if (m_Effect == Fade) {
        // A message already fading out is left alone; a second call would otherwise restart its
        // last stage.
        if (m_State >= 3) return;
        // Read before the base colour is replaced below. With a life of 4000, a base alpha of 200
        // and a current alpha of 100, the life becomes 2000 and the fade takes 500 ms, still 0.2
        // alpha per ms.
        const int before = Alpha(m_BaseColour);
        m_State = 3;
        m_BaseColour = m_Colour;
        m_BaseShadowColour = m_ShadowColour;
        // Fading out goes on from the current alpha at the same pace; nothing left to fade when
        // the base was already clear.
        m_Life = before > 0 ? m_Life * float(Alpha(m_Colour)) / float(before) : 0.0f;
        m_Timer = m_Life / 4;
    } else if (m_State < 2) {
        // Cuts short the entrance or the hold. Letters that have not grown yet are counted as gone
        // when the leaving pass reaches them.
        m_State = 2;
        m_Timer = 0;
    }
}

bool UpdateMessageFade(znTextMessageList*, float ms, znTextMessage* m)
{
    // The life splits into a quarter fading in, a half at full colour and a quarter fading out:
    // 4000 ms gives 1000, 2000 and 1000.
    const float q = m->m_Life / 4;
    switch (m->m_State) {
    case 0:
        m->m_Timer = q;
        m->m_State = 1;
        m->m_Colour = WithAlpha(m->m_BaseColour, 0);
        m->m_ShadowColour = WithAlpha(m->m_BaseShadowColour, 0);
        for (znLetter& l : m->m_Letters) l.scaleX = l.scaleY = 1;
        return true;
    case 1:
        m->m_Timer -= ms;
        // The test on q sends a message with no life past the division below.
        if (m->m_Timer < 0 || q <= 0) {
            m->m_State = 2;
            m->m_Timer = 2 * q;
            m->m_Colour = m->m_BaseColour;
            m->m_ShadowColour = m->m_BaseShadowColour;
        } else {
            // The share of the fade-in already done: with q at 1000 and 750 ms left it is 0.25, so
            // a base alpha of 200 shows as 50.
            const float f = (q - m->m_Timer) / q;
            m->m_Colour = WithAlpha(m->m_BaseColour, f * float(Alpha(m->m_BaseColour)));
            m->m_ShadowColour =
                WithAlpha(m->m_BaseShadowColour, f * float(Alpha(m->m_BaseShadowColour)));
        }
        return true;
    case 2:
        m->m_Timer -= ms;
        if (m->m_Timer < 0) {
            m->m_State = 3;
            m->m_Timer = q;
        }
        return true;
    case 3:
        m->m_Timer -= ms;
        if (m->m_Timer < 0 || q <= 0) {
            m->m_State = 4;
            m->m_Timer = 0;
            return false;
        } else {
            // Runs from 1 down to 0 and scales the base colours, which is why StartFadeOut first
            // makes the current colours the base.
            const float f = 1 - (q - m->m_Timer) / q;
            m->m_Colour = WithAlpha(m->m_BaseColour, f * float(Alpha(m->m_BaseColour)));
            m->m_ShadowColour =
                WithAlpha(m->m_BaseShadowColour, f * float(Alpha(m->m_BaseShadowColour)));
        }
        return true;
    default:
        return false;
    }
}

// A letter waits on the one before it as that letter stood when the pass began, so each letter
// starts at the earliest in the update after its predecessor got far enough.
bool UpdateMessagePop(znTextMessageList*, float ms, znTextMessage* m)
{
    // Scale gained per ms. A speed of 30 gives 0.003, so a letter grows to 1.5 in about 500 ms and
    // settles back to 1 in about 56 ms at three times the rate.
    const float r = m->m_Speed * 0.0001f;
    auto& letters = m->m_Letters;
    if (m->m_State == 0) {
        float before = 0;
        bool allRest = true;
        for (size_t i = 0; i < letters.size(); ++i) {
            znLetter& l = letters[i];
            const float start = l.scaleY;
            if (l.state == 0) {
                l.state = 1;
                l.scaleY = 0;
                l.scaleX = 1;
            }
            if (l.state == 1) {
                // Waits until the letter before was above 0.3. Later letters depend on this one in
                // turn, so the pass can stop here, but it must clear allRest itself because the
                // break skips the check below.
                if (i > 0 && before <= 0.3f) {
                    allRest = false;
                    break;
                }
                l.scaleY += r * ms;
                if (l.scaleY > 1.5f) {
                    l.scaleY = 1.5f;
                    l.state = 2;
                }
                l.scaleX = l.scaleY;
            } else if (l.state == 2) {
                l.scaleY -= 3 * r * ms;
                if (l.scaleY < 1.0f) {
                    l.scaleY = 1.0f;
                    l.state = 3;
                }
                l.scaleX = l.scaleY;
            }
            if (l.state != 3) allRest = false;
            before = start;
        }
        // An empty text has no letter to clear the flag, so it goes straight to the hold and still
        // lasts its full life.
        if (allRest) {
            m->m_State = 1;
            m->m_Timer = m->m_Life;
        }
        return true;
    }
    if (m->m_State == 1) return Hold(m, ms);
    if (m->m_State == 2) {
        // Leaving mirrors the entrance: a letter swells to 1.5 at the fast rate, then shrinks to
        // nothing at the slow one.
        bool allGone = true, previousLeaving = false;
        float before = 0;
        for (size_t i = 0; i < letters.size(); ++i) {
            znLetter& l = letters[i];
            const float start = l.scaleY;
            const bool wasLeaving = l.state >= 4;
            if (l.state < 4 && l.scaleY > 0) {
                // The letter before must have turned to leaving and have begun the pass below 1.4.
                // One already gone stands at 0 and so lets the next go too.
                if (i > 0 && !(previousLeaving && before < 1.4f)) {
                    allGone = false;
                    break;
                }
                l.scaleY += 3 * r * ms;
                if (l.scaleY > 1.5f) {
                    l.scaleY = 1.5f;
                    l.state = 4;
                }
            } else if (l.state == 4) {
                l.scaleY -= r * ms;
                if (l.scaleY < 0) {
                    l.scaleY = 0;
                    l.state = 5;
                }
            }
            // Also catches letters that never grew. Neither branch above touches them, and without
            // this the message would never finish.
            if (l.scaleY <= 0) l.state = 5;
            l.scaleX = l.scaleY;
            if (l.state != 5) allGone = false;
            previousLeaving = wasLeaving || l.state >= 4;
            before = start;
        }
        if (allGone) {
            m->m_State = 3;
            return false;
        }
        return true;
    }
    return false;
}

bool UpdateMessageBounce(znTextMessageList*, float ms, znTextMessage* m)
{
    if (!m->m_Font) return true;  // waits, unchanged, until it has a font again
    const float r = m->m_Speed * 0.0001f;
    // Height of the first bounce in px, half the font size: 20 for a 40 px font.
    const float e = float(m->m_PixelSize) * 0.5f;
    auto& letters = m->m_Letters;
    if (m->m_State == 0) {
        bool allRest = true;
        float before = 0;
        for (size_t i = 0; i < letters.size(); ++i) {
            znLetter& l = letters[i];
            const float start = l.scaleY;
            if (l.state == 0) {
                l.state = 1;
                l.scaleY = 0;
                l.scaleX = 0.5f;
                l.height = 0;
            }
            if (l.state == 1) {
                if (i > 0 && before <= 0.2f) {
                    allRest = false;
                    break;
                }
                l.scaleY += r * ms;
                // Width starts at 0.5 and grows at half the rate, so both scales reach 1 together:
                // at a height scale of 0.6 the width scale is 0.8.
                l.scaleX += r * ms / 2;
                if (l.scaleY > 1) {
                    l.scaleY = l.scaleX = 1;
                    l.state = 2;
                    l.height = 0;
                    l.direction = 1;
                    l.amplitude = e;
                }
            } else if (l.state == 2) {
                // Each peak cuts the next to 0.7 of it. After the seventh the amplitude is about
                // 0.08 of e, under the 0.1 limit, and the next update sets the letter down to
                // rest.
                if (l.amplitude > 0.1f * e) {
                    const float move = 10 * r * ms;
                    if (l.direction > 0) {
                        l.height += move;
                        if (l.height > l.amplitude) {
                            l.height = l.amplitude;
                            l.direction = -1;
                            l.amplitude *= 0.7f;
                        }
                    } else {
                        l.height -= move;
                        if (l.height < 0) {
                            l.height = 0;
                            l.direction = 1;
                        }
                    }
                } else {
                    l.state = 3;
                    l.height = 0;
                    l.direction = 1;
                    l.amplitude = 0;
                }
            }
            if (l.state != 3) allRest = false;
            before = start;
        }
        if (allRest) {
            m->m_State = 1;
            m->m_Timer = m->m_Life;
        }
        return true;
    }
    if (m->m_State == 1) return Hold(m, ms);
    if (m->m_State == 2) {
        bool allGone = true;
        float beforeAmplitude = 0, beforeScale = 0;
        for (size_t i = 0; i < letters.size(); ++i) {
            znLetter& l = letters[i];
            const float startAmplitude = l.amplitude, startScale = l.scaleY;
            // Undoes the growth, width again at half the rate, back to the 0.5 it started from.
            if (l.state == 4) {
                l.scaleY -= r * ms;
                l.scaleX -= r * ms / 2;
                if (l.scaleY < 0) {
                    l.scaleY = 0;
                    l.scaleX = 0.5f;
                    l.state = 5;
                }
            } else if (l.scaleY > 0) {
                // A letter caught while still growing skips the farewell hop and begins to shrink
                // on the next update.
                if (l.scaleY < 1) {
                    l.state = 4;
                } else if (i == 0 || beforeAmplitude > 0.3f * e || beforeScale < 1) {
                    const float move = 10 * r * ms;
                    l.amplitude += move;
                    // One last hop: up to e, down to the baseline, and only then does the letter
                    // shrink.
                    l.height += move * (l.direction != 0 ? l.direction : 1);
                    if (l.height > e) {
                        l.height = e;
                        l.direction = -1;
                    }
                    if (l.height <= 0) {
                        l.height = 0;
                        l.state = 4;
                    }
                } else {
                    allGone = false;
                    break;
                }
            }
            if (l.scaleY <= 0) l.state = 5;
            if (l.state != 5) allGone = false;
            beforeAmplitude = startAmplitude;
            beforeScale = startScale;
        }
        if (allGone) {
            m->m_State = 3;
            return false;
        }
        return true;
    }
    return false;
}

namespace {

// The user pointer is the message Draw passed along; a counter beyond its letters gives null
// instead of reading past the vector.
znLetter* LetterOf(int counter, void* user)
{
    auto* m = static_cast<znTextMessage*>(user);
    return m && counter >= 0 && size_t(counter) < m->m_Letters.size()
               ? &m->m_Letters[size_t(counter)]
               : nullptr;
}

}  // namespace

bool ScaleGlyphPop(int counter, D3DCOLOR*, float* pen, float* width, float* height, float* right,
                   float* down, void* user)
{
    znLetter* l = LetterOf(counter, user);
    if (!l || l->state == 0) return false;
    // Moves the pen from the glyph's corner to its centre, and after scaling back by half the new
    // size, so the letter grows about its middle. A 20 by 30 glyph at scale 0.5 moves its corner
    // by 5 and 7.5 px.
    for (int k = 0; k < 2; ++k) pen[k] += right[k] * *width / 2 + down[k] * *height / 2;
    *width *= l->scaleX;
    *height *= l->scaleY;
    for (int k = 0; k < 2; ++k) pen[k] -= right[k] * *width / 2 + down[k] * *height / 2;
    return true;
}

bool ScaleGlyphBounce(int counter, D3DCOLOR*, float* pen, float* width, float* height, float* right,
                      float* down, void* user)
{
    znLetter* l = LetterOf(counter, user);
    if (!l || l->state == 0) return false;
    // Uses the full height, unlike the pop, so the middle of the bottom edge stays put and the
    // letter grows upwards from its line.
    for (int k = 0; k < 2; ++k) pen[k] += right[k] * *width / 2 + down[k] * *height;
    *width *= l->scaleX;
    *height *= l->scaleY;
    for (int k = 0; k < 2; ++k) pen[k] -= right[k] * *width / 2 + down[k] * *height;
    // Screen y runs downwards, so subtracting lifts the letter.
    pen[1] -= l->height;
    return true;
}

// ---- the list ------------------------------------------------------------------------------

znTextMessageList::znTextMessageList() { D3DXMatrixIdentity(&m_World); }

znTextMessageList::~znTextMessageList() { Clear(); }

// Returns null without a font manager. The list keeps ownership, and the pointer dies with the
// message, so a caller holding one should let go of it through FadeOut.
znTextMessage* znTextMessageList::Add(const char* fontName, int pixelSize, const WCHAR* text,
                                      uint32_t lifeMs, float speed, int effect, float x, float y,
                                      float z, float lineSpacing, D3DCOLOR colour,
                                      D3DCOLOR shadowColour, float shadowX, float shadowY)
{
    if (!m_FontManager) return nullptr;
    auto* m = new znTextMessage();
    m->m_FontName = fontName ? fontName : "";
    m->m_PixelSize = pixelSize;
    // A speed of zero or less would keep the letter effects from ever advancing.
    m->m_Speed = speed > 0 ? speed : 1.0f;
    if (text) m->m_Text = text;
    m->m_Effect = effect;
    m->m_DrawMode = (shadowX != 0 || shadowY != 0) ? 1 : 0;
    m->m_X = m->m_AnchorX = x;
    m->m_Y = m->m_AnchorY = y;
    m->m_Z = z;
    m->m_LineSpacing = lineSpacing;
    m->m_Colour = colour;
    m->m_ShadowColour = shadowColour;
    m->m_ShadowX = shadowX;
    m->m_ShadowY = shadowY;
    // The letters must match the text in number, since the updates and hooks work on this vector
    // and not on the text.
    m->m_Letters.assign(m->m_Text.size(), znLetter{});
    // Must follow the name, size, text, spacing, draw mode and anchor, all of which the binding
    // reads.
    m->BindFont(m_FontManager, true);
    m->m_Life = float(lifeMs);
    m->m_BaseColour = colour;
    m->m_BaseShadowColour = shadowColour;
    m_Messages.push_back(m);
    return m;
}

void znTextMessageList::Update(uint32_t ms)
{
    for (auto it = m_Messages.begin(); it != m_Messages.end();) {
        znTextMessage* m = *it;
        // Erasing returns the next position, so the loop goes on without touching the removed
        // entry.
        if (!kUpdates[EffectOf(m)](this, float(ms), m)) {
            delete m;
            it = m_Messages.erase(it);
        } else {
            ++it;
        }
    }
}

bool znTextMessageList::Draw()
{
    if (m_Messages.empty() || !m_Device) return false;
    D3DXMATRIX view, inverse, savedWorld;
    m_Device->GetTransform(D3DTS_VIEW, &view);
    // Serves the 3D draw mode below; a view matrix without an inverse falls back to identity.
    if (!D3DXMatrixInverse(&inverse, nullptr, &view)) D3DXMatrixIdentity(&inverse);
    m_Device->GetTransform(D3DTS_WORLD, &savedWorld);
    m_Device->SetTransform(D3DTS_WORLD, &m_World);
    // Only the world matrix and depth writing are set back at the end. Lighting, blending and the
    // stage 0 settings stay as they are set here.
    m_Device->SetRenderState(D3DRS_LIGHTING, TRUE);
    m_Device->SetRenderState(D3DRS_ALPHABLENDENABLE, TRUE);
    m_Device->SetRenderState(D3DRS_SRCBLEND, D3DBLEND_SRCALPHA);
    m_Device->SetRenderState(D3DRS_DESTBLEND, D3DBLEND_INVSRCALPHA);
    m_Device->SetRenderState(D3DRS_ZWRITEENABLE, FALSE);
    m_Device->SetTextureStageState(0, D3DTSS_COLOROP, D3DTOP_MODULATE);
    m_Device->SetTextureStageState(0, D3DTSS_COLORARG1, D3DTA_TEXTURE);
    m_Device->SetTextureStageState(0, D3DTSS_COLORARG2, D3DTA_DIFFUSE);
    m_Device->SetTextureStageState(0, D3DTSS_ALPHAOP, D3DTOP_MODULATE);
    m_Device->SetTextureStageState(0, D3DTSS_ALPHAARG1, D3DTA_TEXTURE);
    m_Device->SetTextureStageState(0, D3DTSS_ALPHAARG2, D3DTA_DIFFUSE);
    for (znTextMessage* m : m_Messages) {
        // A message without a font is not drawn, though fades and pops go on ageing in Update.
        if (!m->m_Font) continue;
        const znGlyphCallback hook = kScreenHooks[EffectOf(m)];
        switch (m->m_DrawMode) {
        case 0:
            m->m_Font->DrawText(m->m_Text.c_str(), m->m_X, m->m_Y, m->m_Z, m->m_LineSpacing,
                                m->m_Colour, 0, nullptr, hook, m, nullptr);
            break;
        case 1:
            m->m_Font->DrawTextShadowed(m->m_Text.c_str(), m->m_X, m->m_Y, m->m_Z, m->m_LineSpacing,
                                        m->m_Colour, m->m_ShadowColour, m->m_ShadowX, m->m_ShadowY,
                                        0, nullptr, hook, m, nullptr);
            break;
        default:
            // No hook is passed here, so letter scales and bounces do not show in this mode.
            m->m_Font->DrawText3D(m->m_Text.c_str(), m->m_X, m->m_Y, m->m_Z, m->m_LineSpacing,
                                  m->m_Colour, &inverse, ZN_TEXT_DOUBLE_SIDED, nullptr, nullptr,
                                  nullptr);
            break;
        }
    }
    // The glyph hooks run during the flush and read the messages, so it must come while these are
    // alive and before the world matrix is restored.
    if (m_FontManager) m_FontManager->Flush();
    m_Device->SetTransform(D3DTS_WORLD, &savedWorld);
    m_Device->SetRenderState(D3DRS_ZWRITEENABLE, TRUE);
    return false;
}

void znTextMessageList::FadeOutAll()
{
    for (znTextMessage* m : m_Messages) m->StartFadeOut();
}

void znTextMessageList::FadeOut(znTextMessage*& message)
{
    // The caller's pointer may outlive its message: act only on one that is still listed.
    if (message && std::find(m_Messages.begin(), m_Messages.end(), message) != m_Messages.end())
        message->StartFadeOut();
    // Cleared whether or not it was found; the message itself stays listed until it has finished
    // leaving.
    message = nullptr;
}

// Drops the borrowed pointers without freeing anything; the messages keep their font names and
// sizes for a later binding.
void znTextMessageList::ResetFonts()
{
    for (znTextMessage* m : m_Messages) m->m_Font = nullptr;
}

void znTextMessageList::SetDevice(IDirect3DDevice8* device)
{
    // Comes before the null check, so losing the device also leaves no message holding a font.
    ResetFonts();
    m_Device = device;
    if (!device) return;
    for (znTextMessage* m : m_Messages) m->BindFont(m_FontManager, true);
}

// Removes everything at once with no leaving effect; pointers handed out by Add are invalid
// afterwards.
void znTextMessageList::Clear()
{
    for (znTextMessage* m : m_Messages) delete m;
    m_Messages.clear();
}
