#include "app/score_screen.h"

#include <algorithm>
#include <cstdio>

#include "engine/core/text.h"
#include "engine/ui/font.h"
#include "engine/ui/font_manager.h"
#include "game/presentation/direct3d.h"
#include "game/state/game_state.h"
#include "scores/score.h"
#include "scores/score_table.h"

const char g_ScoresFileName[] = "qrnscores.hst";
int g_ScorePage = 0;

namespace {

constexpr int kMaxLocalRecords = 100;
constexpr D3DCOLOR kFirstRowColour = 0xFF222222;
constexpr D3DCOLOR kRowColourToggle = 0x404040;

std::string ToUtf8(const std::u16string& text)
{
    std::string narrow;
    ToNarrow(text, narrow, CP_UTF8);
    return narrow;
}

void DrawRight(znFontDX* font, const std::u16string& text, float right, float y, D3DCOLOR colour)
{
    int w = 0, h = 0;
    font->MeasureText(text.c_str(), 1.0f, &w, &h);
    font->DrawText(text.c_str(), right - float(w), y, 0.2f, 1.0f, colour, 0, nullptr, nullptr,
                   nullptr, nullptr);
}

std::u16string Number(const char* format, int value)
{
    char text[32];
    std::snprintf(text, sizeof text, format, value);
    std::u16string wide;
    ToWide(text, wide, CP_ACP);
    return wide;
}

}  // namespace

// Read by its full path rather than by switching the process's current folder around it: the
// sound manager's thread opens music files relative to that folder. The folder's Windows
// separators become "/" for the score library.
std::string LocalScoresPath()
{
    std::string path = ToUtf8(g_UserFolder + u"/") + g_ScoresFileName;
    std::replace(path.begin(), path.end(), '\\', '/');
    return path;
}

bool ReloadLocalScores()
{
    if (SUCCEEDED(g_ScoreTable.Load(LocalScoresPath().c_str()))) return true;
    g_ScoreTable.Truncate(0);
    return false;
}

void StoreLocalRecord(const std::string& name, int score)
{
    ReloadLocalScores();
    g_ScoreTable.Add(score);
    g_ScoreTable.SetValue("name", name.empty() ? "Unnamed" : name.c_str());
    g_ScoreTable.Truncate(kMaxLocalRecords);
    g_ScoreTable.Save(LocalScoresPath().c_str());
    g_ScoreTable.DumpAll();
}

int ScoreRowsOnPage(int count, int page)
{
    if (page < 0 || count <= page) return 0;
    return std::min(kScoreRowsPerPage, count - page);
}

void DrawScoreTable()
{
    // Fetched once per process; without it the table is never drawn.
    static bool fetched = false;
    static znFontDX* font = nullptr;
    if (!fetched) {
        fetched = true;
        font = g_FontManager.GetFontA(g_HudFontName.c_str(), 18, 0);
    }
    if (!font || !g_pDirect3D) return;
    const float width = float(g_pDirect3D->GetParams().BackBufferWidth);
    const float height = float(g_pDirect3D->GetParams().BackBufferHeight);

    // The rows are counted rather than ended at a score of 0: an online row without a score
    // reads as 0 and must not hide the rows after it.
    const int rows = ScoreRowsOnPage(g_ScoreTable.Count(), g_ScorePage);
    if (rows == 0) return;
    int score = g_ScoreTable.First();
    for (int i = 0; i < g_ScorePage; ++i) score = g_ScoreTable.Next();
    float y = 0.48f * height;
    D3DCOLOR colour = kFirstRowColour;
    for (int row = 0; row < rows; ++row) {
        const int rank = g_ScorePage + row + 1;
        DrawRight(font, Number("%d", score), 0.78f * width, y, colour);
        DrawRight(font, Number("%d.", rank), 0.45f * width, y, colour);
        std::u16string name;
        if (const char* text = g_ScoreTable.GetValue("name")) ToWide(text, name, CP_ACP);
        font->DrawText(name.c_str(), 0.46f * width, y, 0.2f, 1.0f, colour, 0, nullptr, nullptr,
                       nullptr, nullptr);
        y += 0.045f * height;
        score = g_ScoreTable.Next();
        colour ^= kRowColourToggle;
    }
}

bool TakeOnlineScoreReply()
{
    const char* reply = ScoreGetTableReply();
    if (!reply) return false;
    g_ScoreTable.LoadFromText(reply);
    ClearGameFlags(GF_ONLINE_PENDING);
    return true;
}
