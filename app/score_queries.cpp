/*
 * Builds the query strings for the score table and for a new record. CurrentQueryStats takes a
 * snapshot of the play counters, back buffer size, flags and build details, and both builders put
 * their own fields in front of the shared ones made from it. Text values pass through
 * EncodeQueryValue so that they cannot break up the field list. The small number helpers guard
 * their divisions, as the counters may hold any value.
 */
#include "app/score_queries.h"

#include <climits>
#include <cstdio>

#include "engine/core/text.h"
#include "game/presentation/direct3d.h"
#include "game/state/game_state.h"
#include "scores/score.h"

namespace {

// The counters go out as their 32-bit patterns, the way the service has always read them.
int AsInt(uint32_t v) { return int(int32_t(v)); }

// Formats twice: the first pass only measures, the second writes. The extra character is room for
// the terminating zero and is cut off again. Strings must be passed as c_str(), since the
// arguments go through C varargs.
std::string Format(const char* format, auto... args)
{
    const int n = std::snprintf(nullptr, 0, format, args...);
    if (n <= 0) return std::string();
    std::string text(size_t(n) + 1, '\0');
    std::snprintf(text.data(), text.size(), format, args...);
    text.resize(size_t(n));
    return text;
}

// The fields both queries end with, from "tgt" on.
std::string CommonFields(const ScoreQueryStats& s)
{
    return Format("tgt=%d&tfc=%d&fps=%d&lpt=%d&mln=%d&mlt=%d&vm=%dx%d&opt=%d&build=%s&version=%s"
                  "&hID=%s&e=e",
                  AsInt(s.totalGT), AsInt(s.totalFC), QueryFps(s.totalGT, s.totalFC), s.levelPT,
                  s.maxLN, QueryMlt(s.levelPT, s.maxLN), s.width, s.height, AsInt(s.flags),
                  EncodeQueryValue(s.build).c_str(), EncodeQueryValue(s.version).c_str(),
                  EncodeQueryValue(s.hardwareId).c_str());
}

}  // namespace

ScoreQueryStats CurrentQueryStats()
{
    ScoreQueryStats s;
    s.totalGT = g_TotalGT;
    s.totalFC = g_TotalFC;
    s.levelPT = g_LevelPT;
    s.maxLN = g_MaxLN;
    if (g_pDirect3D) {
        s.width = int(g_pDirect3D->GetParams().BackBufferWidth);
        s.height = int(g_pDirect3D->GetParams().BackBufferHeight);
    }
    s.flags = g_GameFlags;
    s.build = ScoreGetBuild();
    s.version = ScoreGetVersion();
    s.hardwareId = ScoreGetHardwareId();
    return s;
}

std::string EncodeQueryValue(const std::string& value)
{
    static const char kHex[] = "0123456789ABCDEF";
    std::string out;
    out.reserve(value.size());
    for (const char c : value) {
        const auto b = static_cast<unsigned char>(c);
        // Works byte by byte, so a UTF-8 letter becomes several escapes. "a&b" turns into "a%26b",
        // and "%" is escaped too so that it cannot be read as the start of an escape.
        if (b < 0x20 || b > 0x7E || c == '%' || c == '&' || c == '=' || c == '+' || c == '#') {
            out += '%';
            out += kHex[b >> 4];
            out += kHex[b & 0xF];
        } else {
            out += c;
        }
    }
    return out;
}

int QueryFps(uint32_t totalGT, uint32_t totalFC)
{
    if (totalGT == 0) return 0;
    // The time is in milliseconds: 1800 steps in 60000 give 1800 / 60 = 30.
    const float fps = float(totalFC) / (float(totalGT) * 0.001f);
    // Statistics edited in the settings file can give any quotient.
    if (!(fps > 0.0f)) return 0;
    // Converting a float beyond the int range is undefined, so it is capped first.
    if (fps >= float(INT_MAX)) return INT_MAX;
    return int(fps);
}

int QueryMlt(int levelPT, int maxLN)
{
    if (maxLN == 0) return 0;
    // Divides as unsigned, which avoids the overflow of INT_MIN / -1. A negative value counts as
    // its bit pattern: -1 over 2 gives 2147483647.
    return AsInt(uint32_t(levelPT) / uint32_t(maxLN));
}

int BatTextureIndex(const std::string& texture)
{
    static const char* const kSkins[] = {"Metall-Raketka-Red.jpg", "Metall-Raketka-Blue.jpg",
                                         "Metall-Raketka-Yellow.jpg", "Metall-Raketka-Green.jpg"};
    // The position in the list is the result, so the order must stay as it is. Case is ignored,
    // and an unknown texture gives -1.
    for (int i = 0; i < 4; ++i)
        if (EqualsNoCase(texture.c_str(), kSkins[i])) return i;
    return -1;
}

std::string BuildTableQuery(int timeAgo, const ScoreQueryStats& stats)
{
    // The leading part ends in "&" because the common fields start directly with "tgt".
    return Format("timeago=%d&", timeAgo) + CommonFields(stats);
}

std::string BuildRecordQuery(const std::string& name, int score, int level, int bat,
                             const ScoreQueryStats& stats)
{
    return Format("name=%s&score=%d&level=%d&bat=%d&", EncodeQueryValue(name).c_str(), score, level,
                  bat) +
           CommonFields(stats);
}
