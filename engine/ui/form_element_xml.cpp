// The element's attributes in a form file: those every kind has, in the order they are read, and
// a label's own.
#include "engine/ui/form_element.h"

#include <strings.h>
#include <tinyxml.h>

#include <cstdio>

#include "engine/core/language_manager.h"
#include "engine/core/parsing.h"
#include "engine/core/text.h"
#include "engine/ui/form_manager.h"

namespace {

// Sets the flag for a true word and clears it for a false word; any other text leaves it.
void TriState(const TiXmlElement* xml, const char* name, znBitSet& flags, int bit)
{
    const char* v = xml->Attribute(name);
    // An absent attribute leaves the flag as it was, like an unknown word.
    if (!v) return;
    if (ParseBoolTrue(v))
        flags.Set(bit, true);
    else if (ParseBoolFalse(v))
        flags.Set(bit, false);
}

// Only a true word makes it true; absent, the default.
void Strict(const TiXmlElement* xml, const char* name, znBitSet& flags, int bit, bool fallback)
{
    const char* v = xml->Attribute(name);
    // A word that is not true clears the flag even when the default is true: cycled="maybe" turns
    // it off, while no attribute leaves it on.
    flags.Set(bit, v ? ParseBoolTrue(v) : fallback);
}

// An absent attribute leaves the present values in place. The target must have room for n floats.
void Floats(const TiXmlElement* xml, const char* name, float* out, int n)
{
    if (const char* v = xml->Attribute(name)) ParseFloats(v, out, n, nullptr);
}

}  // namespace

// Returns whether the attribute is there, so an empty one still replaces the old text. With a
// language manager the attribute's value is handed to it for lookup; otherwise it is converted
// from the system code page or UTF-8, according to the file's encoding.
bool znFormDXElement::ReadText(const TiXmlElement* xml, const char* attribute, int encoding,
                               znLanguageManager* localisation, std::u16string& out)
{
    const char* v = xml->Attribute(attribute);
    if (!v) return false;
    if (localisation) {
        out = localisation->GetText(v, encoding);
        return true;
    }
    ToWide(v, out, encoding == ZN_ENCODING_ANSI ? CP_ACP : CP_UTF8);
    return true;
}

// The index of the word is stored as the alignment, so the table must keep the order of the FDXA_
// values that LayoutText switches on. Case is ignored, and an unknown word changes nothing.
void znFormDXElement::ParseTextAlign(const char* word)
{
    if (!word) return;
    static const char* const kWords[] = {"center",      "above",     "under",
                                         "left",        "right",     "center_right",
                                         "center_left", "multiline", "center_multiline",
                                         "left_top"};
    for (int i = 0; i < 10; ++i)
        if (strcasecmp(word, kWords[i]) == 0) {
            m_TextAlign = i;
            return;
        }
}

// Runs before the children are read, and m_Kind must already be set because it decides how
// "params" is taken. Most absent attributes keep their present value, but "cycled", "tiled",
// "use_mask" and "user_data" are set on every call. Returns the count from "img_params", which
// ReadElement passes on to FinishLoad.
int znFormDXElement::ReadCommonAttributes(const TiXmlElement* xml, int encoding,
                                          znLanguageManager* localisation)
{
    if (!xml) return 0;
    const char* v = nullptr;
    Floats(xml, "pos", m_Pos, 2);
    Floats(xml, "size", m_Size, 2);
    Floats(xml, "size_pos", m_SecondarySize, 2);
    if ((v = xml->Attribute("color"))) {
        m_Color = ParseColor(v);
        // Records that the colour came from the file, which its value alone cannot tell.
        m_Flags.Set(FDXF_COLOR_GIVEN, true);
    }
    if ((v = xml->Attribute("shadow_color"))) m_ShadowColor = ParseColor(v);
    Floats(xml, "shadow_offset", m_ShadowOffset, 2);
    if (m_Manager) m_Manager->ReadFontAttributes(xml, m_FontDesc, encoding);
    if ((v = xml->Attribute("img_name"))) m_ImageName = v;
    if ((v = xml->Attribute("img_tile"))) ParseInts(v, m_ImageTiles, 2, nullptr);
    int imageParams = 0;
    if ((v = xml->Attribute("img_params"))) imageParams = ParseInts(v, m_ImageParams, 6, nullptr);
    m_ImageParamsGiven = imageParams;
    if ((v = xml->Attribute("img_unload"))) m_Flags.Set(FDXF_IMG_UNLOAD, ParseBoolTrue(v));
    std::u16string text;
    if (ReadText(xml, "text", encoding, localisation, text)) m_Text = text;
    if (ReadText(xml, "text_mask", encoding, localisation, text)) m_TextMask = text;
    ParseTextAlign(xml->Attribute("text_align"));
    Floats(xml, "text_offset", &m_TextOffset, 1);
    if ((v = xml->Attribute("params"))) {
        // Other kinds get a count of 0 here and keep their m_Params untouched.
        const int count = m_Kind == FDXK_SLIDER ? 3 : m_Kind == FDXK_PROGRESS ? 4 : 0;
        if (count) {
            // Zeroed first, so numbers missing from the attribute read as 0.
            m_Params.assign(size_t(count), 0.0f);
            ParseFloats(v, m_Params.data(), count, nullptr);
        }
    }
    Strict(xml, "cycled", m_Flags, FDXF_CYCLED, true);
    Strict(xml, "tiled", m_Flags, FDXF_TILED, false);
    Strict(xml, "use_mask", m_Flags, FDXF_USE_MASK, false);
    v = xml->Attribute("user_data");
    m_UserData.SetString(v ? v : "");
    Floats(xml, "img_translation", m_ImageTranslation, 2);
    if ((v = xml->Attribute("img_tex_coords"))) {
        float uv[4];
        ParseFloats(v, uv, 4, nullptr);
        // The file gives left, top, right, bottom, while m_TexCoords holds both u values and then
        // both v values: "0 0 0.5 1" is stored as 0, 0.5, 0, 1.
        m_TexCoords[0] = uv[0];
        m_TexCoords[2] = uv[1];
        m_TexCoords[1] = uv[2];
        m_TexCoords[3] = uv[3];
    }
    TriState(xml, "drag_enable", m_Flags, FDXF_DRAG_ENABLE);
    static const char* const kSounds[5] = {"sound_mouse_down", "sound_mouse_up", "sound_mouse_in",
                                           "sound_mouse_out", "sound_background"};
    // The position in kSounds is the index in m_Sounds, so the order of the names must not change.
    for (int i = 0; i < 5; ++i)
        if ((v = xml->Attribute(kSounds[i]))) m_Sounds[i] = v;
    if ((v = xml->Attribute("rotate"))) {
        float degrees = 0;
        ParseFloats(v, &degrees, 1, nullptr);
        // SetRotation refuses an element with children, so this has to happen before they are
        // added. Even rotate="0" makes "pos" mean the centre.
        SetRotation(degrees);
    }
    Floats(xml, "mouse_over_offset", &m_MouseOverOffset, 1);
    Floats(xml, "press_offset", m_PressOffset, 2);
    // Goes through the setter instead of writing a flag directly; an unknown word calls neither
    // branch.
    if ((v = xml->Attribute("disabled"))) {
        if (ParseBoolTrue(v))
            SetDisabled(true);
        else if (ParseBoolFalse(v))
            SetDisabled(false);
    }
    if ((v = xml->Attribute("invisible"))) {
        if (ParseBoolTrue(v))
            SetInvisible(true);
        else if (ParseBoolFalse(v))
            SetInvisible(false);
    }
    Floats(xml, "fade_time_msec", &m_FadeTime, 1);
    Floats(xml, "show_time_msec", &m_ShowTime, 1);
    TriState(xml, "no_fading", m_Flags, FDXF_NO_FADING);
    if ((v = xml->Attribute("ani_params"))) {
        int a[4];
        ParseInts(v, a, 4, nullptr);
        m_AniColumns = a[0];
        m_AniRows = a[1];
        m_FirstFrame = a[2];
        m_LastFrame = a[3];
        // The animation starts at the first frame of the range, not at frame 0.
        m_CurrentFrame = m_FirstFrame;
    }
    Floats(xml, "ani_speed", &m_AniSpeed, 1);
    if ((v = xml->Attribute("ani_type"))) {
        if (strcasecmp(v, "cycled") == 0)
            m_AniType = FDXANI_CYCLED;
        else if (strcasecmp(v, "one_way") == 0)
            m_AniType = FDXANI_ONE_WAY;
        else if (strcasecmp(v, "ping_pong") == 0)
            m_AniType = FDXANI_PING_PONG;
    }
    TriState(xml, "ani_disabled", m_Flags, FDXF_ANI_DISABLED);
    TriState(xml, "mirror_x", m_Flags, FDXF_MIRROR_X);
    TriState(xml, "mirror_y", m_Flags, FDXF_MIRROR_Y);
    // Both margins are screen fractions: LayoutText multiplies them by the screen's width and
    // height.
    Floats(xml, "offset_x", &m_MarginX, 1);
    Floats(xml, "offset_y", &m_MarginY, 1);
    return imageParams;
}

// Handles labels alone and returns for other kinds. Counter and merge bring their own version,
// which does not call this one.
void znFormDXElement::ReadXML(const TiXmlElement* xml, int encoding,
                              znLanguageManager* localisation)
{
    if (!xml || m_Kind != FDXK_LABEL) return;
    if (const char* v = xml->Attribute("int_value")) ParseInts(v, &m_IntValue, 1, nullptr);
    if (const char* v = xml->Attribute("float_value")) ParseFloats(v, &m_FloatValue, 1, nullptr);
    std::u16string text;
    if (ReadText(xml, "string_value", encoding, localisation, text)) m_StringValue = text;
    Strict(xml, "show_value", m_Flags, FDXF_SHOW_VALUE, false);
}

// Values equal to 0 and empty strings are left out, and ReadXML keeps its present value for a
// missing attribute, so the two agree for an element that starts with zeros.
void znFormDXElement::WriteXML(TiXmlElement* xml) const
{
    if (!xml || m_Kind != FDXK_LABEL) return;
    char buffer[64];
    if (m_IntValue != 0) {
        std::snprintf(buffer, sizeof buffer, "%i", m_IntValue);
        xml->SetAttribute("int_value", buffer);
    }
    if (m_FloatValue != 0) {
        // Two decimals are kept, so 1.239 is written as 1.24. The largest float needs 43
        // characters, which fits the buffer.
        std::snprintf(buffer, sizeof buffer, "%.2f", double(m_FloatValue));
        xml->SetAttribute("float_value", buffer);
    }
    std::string utf8;
    // Written as UTF-8; if the conversion fails the attribute is left out.
    if (!m_StringValue.empty() && ToNarrow(m_StringValue, utf8, CP_UTF8))
        xml->SetAttribute("string_value", utf8.c_str());
}
