// The score and level texts of the HUD.
#include "app/hud.h"

#include <cstdio>

#include "engine/core/text.h"
#include "engine/ui/font.h"
#include "engine/ui/font_manager.h"
#include "game/objects/rules.h"
#include "game/presentation/direct3d.h"
#include "game/state/game_state.h"
#include "scores/score.h"

namespace {

constexpr size_t kMaxHudText = 260;
constexpr int kMaxWidth = 260;  // a wider field is cut anyway

bool IsFlag(char16_t c) { return c == u'-' || c == u'+' || c == u' ' || c == u'#' || c == u'0'; }

// The directive at format[i] ("%" already seen at i): its length when it is an integer
// conversion of flags and a width, else 0.
size_t IntegerDirective(const std::u16string& format, size_t i, std::string& directive)
{
    size_t j = i + 1;
    // The directive is rebuilt from checked characters only. It is the one format string snprintf
    // gets, so text from the language file never reaches it directly.
    directive = "%";
    while (j < format.size() && IsFlag(format[j])) directive += char(format[j++]);
    int width = 0;
    while (j < format.size() && format[j] >= u'0' && format[j] <= u'9') {
        width = width * 10 + int(format[j] - u'0');
        // Tested after each digit, so the number cannot overflow however many digits follow, and
        // the printed field fits the caller's buffer. "%300d" goes 3, 30, 300 and is refused at
        // the third digit.
        if (width > kMaxWidth) return 0;
        directive += char(format[j++]);
    }
    if (j >= format.size()) return 0;
    const char16_t c = format[j];
    if (c != u'd' && c != u'i' && c != u'u') return 0;
    directive += char(c);
    // Counts from the "%" through the conversion letter: for "%05d" j ends at i + 3, which gives
    // 4.
    return j + 1 - i;
}

}  // namespace

std::u16string FormatHudNumber(const std::u16string& format, int value)
{
    std::u16string out;
    bool used = false;
    for (size_t i = 0; i < format.size() && out.size() < kMaxHudText;) {
        if (format[i] != u'%') {
            out += format[i++];
            continue;
        }
        if (i + 1 < format.size() && format[i + 1] == u'%') {
            out += u'%';
            i += 2;
            continue;
        }
        std::string directive;
        // Once the number has been placed, later directives count as ordinary text: "%d/%d" with 7
        // gives "7/%d". Only the "%" is copied here, and the following characters come through on
        // the next rounds.
        const size_t length = used ? 0 : IntegerDirective(format, i, directive);
        if (length == 0) {
            out += format[i++];
            continue;
        }
        char number[kMaxWidth + 32];
        // The argument type has to match the conversion, so -1 under "%u" prints as 4294967295.
        if (directive.back() == 'u')
            std::snprintf(number, sizeof number, directive.c_str(), unsigned(value));
        else
            std::snprintf(number, sizeof number, directive.c_str(), value);
        for (const char* p = number; *p; ++p) out += char16_t(static_cast<unsigned char>(*p));
        used = true;
        i += length;
    }
    // The loop tests the length only between pieces, so a wide number can carry the text past the
    // limit.
    if (out.size() > kMaxHudText) out.resize(kMaxHudText);
    return out;
}

HRESULT DrawHudTexts()
{
    if (!IsPlaying()) return E_FAIL;
    // Fetched once per process, also when there is none: the HUD then stays without text.
    static bool fetched = false;
    static znFontDX* font = nullptr;
    if (!fetched) {
        fetched = true;
        font = g_FontManager.GetFontA(g_HudFontName.c_str(), 18, 0);
    }
    // A missing font or device is no error to the caller: S_OK comes back with nothing drawn.
    if (!font || !g_pDirect3D) return S_OK;
    const float width = float(g_pDirect3D->GetParams().BackBufferWidth);
    const float height = float(g_pDirect3D->GetParams().BackBufferHeight);
    const std::u16string score = FormatHudNumber(g_HudTexts[HUD_SCORES], ScoreGetScore());
    font->DrawText(score.c_str(), 0.01f * width, 0.95f * height, 0, 1.0f, 0xFFFFFFFF, 0, nullptr,
                   nullptr, nullptr, nullptr);
    const std::u16string level = FormatHudNumber(g_HudTexts[HUD_LEVEL], g_Level);
    int levelWidth = 0, levelHeight = 0;
    // Measured on every call because the width changes with the number. At 800 pixels a text 100
    // wide starts at 792 - 100 = 692.
    font->MeasureText(level.c_str(), 1.0f, &levelWidth, &levelHeight);
    font->DrawText(level.c_str(), 0.99f * width - float(levelWidth), 0.95f * height, 0, 1.0f,
                   0xFFFFFFFF, 0, nullptr, nullptr, nullptr, nullptr);
    return S_OK;
}

int LifeIconsToAdd(int n, int held)
{
    if (n <= 0 || held >= kMaxLifeIcons) return 0;
    // Compares with the room left instead of adding n to held, which could overflow for a huge n.
    // INT_MAX with 98 held gives 2.
    return n < kMaxLifeIcons - held ? n : kMaxLifeIcons - held;
}
