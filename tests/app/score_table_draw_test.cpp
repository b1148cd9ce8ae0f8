// The texts drawn straight onto the frame: the HUD's score and level, and the high-score table
// over its form, seven rows a page from the page's first row, the rank ending at 45 % of the
// width, the name from 46 %, the score ending at 78 %, rows alternating dark and light grey.
#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

#include "app/main_window.h"
#include "app/hud.h"
#include "app/score_screen.h"
#include "game/objects/rules.h"
#include "engine/ui/font_manager.h"
#include "game/presentation/direct3d.h"
#include "game/state/game_state.h"
#include "platform/d3d8/testing.h"
#include "scores/score_table.h"
#include "tests/app/game_window.h"

namespace {

// One band of rows with ink: its top and bottom, the brightest channel and where ink lies.
struct Band {
    int y0, y1;
    int brightest = 0;
    int x0 = 1 << 30, x1 = -1;
};

class ScoreTableDrawTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        zn::test::OpenGameWindowAndDevice();
        if (HasFatalFailure()) return;
        g_FontManager.m_FontsFolder.SetRoot(u"/usr/share/fonts/truetype/dejavu");
        g_FontManager.SetDevice(g_pDirect3D->GetDevice());
        g_HudFontName = "DejaVuSans.ttf";
        g_ScoreTable.Truncate(0);
    }
    void TearDown() override
    {
        g_ScoreTable.Truncate(0);
        g_ScorePage = 0;
        g_FontManager.ReleaseDevice();
        g_pDirect3D->Release();
        delete g_pDirect3D;
        g_pDirect3D = nullptr;
        DestroyWindow(g_Hwnd);
        g_Hwnd = nullptr;
    }

    std::vector<Band> Draw()
    {
        IDirect3DDevice8* device = g_pDirect3D->GetDevice();
        device->Clear(0, nullptr, D3DCLEAR_TARGET, 0xFF000000, 1.0f, 0);
        device->BeginScene();
        DrawScoreTable();
        g_FontManager.Flush();
        device->EndScene();
        UINT w = 0, h = 0;
        const auto pixels = zn::d3d8::testing::ReadBackBuffer(device, &w, &h);
        m_Width = int(w);
        std::vector<Band> bands;
        for (int y = 0; y < int(h); ++y) {
            bool ink = false;
            for (int x = 0; x < int(w); ++x) {
                const D3DCOLOR p = pixels[size_t(y) * w + size_t(x)];
                const int c = int(std::max({(p >> 16) & 0xFF, (p >> 8) & 0xFF, p & 0xFF}));
                if (c == 0) continue;
                if (!ink && (bands.empty() || bands.back().y1 < y - 1)) bands.push_back({y, y});
                ink = true;
                Band& b = bands.back();
                b.y1 = y;
                b.brightest = std::max(b.brightest, c);
                b.x0 = std::min(b.x0, x);
                b.x1 = std::max(b.x1, x);
            }
        }
        return bands;
    }
    void Fill(int count)
    {
        for (int i = 0; i < count; ++i) {
            g_ScoreTable.Add(1000 * (count - i));
            g_ScoreTable.SetValue("name", ("Player" + std::to_string(i + 1)).c_str());
        }
    }

    int m_Width = 0;
};

}  // namespace

TEST_F(ScoreTableDrawTest, APageDrawsItsRowsInAlternatingGreys)
{
    Fill(10);
    g_ScorePage = 0;
    auto bands = Draw();
    ASSERT_EQ(bands.size(), 7u);
    for (size_t i = 0; i < bands.size(); ++i) {
        EXPECT_EQ(bands[i].brightest, i % 2 ? 0x62 : 0x22) << i;
        // From the rank ending at 45 % to the score ending at 78 % of the width.
        EXPECT_LE(bands[i].x1, int(0.78f * float(m_Width)) + 1);
        EXPECT_LT(bands[i].x0, int(0.45f * float(m_Width)));
    }
    EXPECT_GE(bands[0].y1, int(0.48f * float(g_pDirect3D->GetParams().BackBufferHeight)));

    // The third page: ranks 8 to 10, starting dark again.
    g_ScorePage = 7;
    bands = Draw();
    ASSERT_EQ(bands.size(), 3u);
    EXPECT_EQ(bands[0].brightest, 0x22);
    EXPECT_EQ(bands[1].brightest, 0x62);
}

TEST_F(ScoreTableDrawTest, ARowOfScoreZeroDoesNotEndThePage)
{
    ASSERT_EQ(g_ScoreTable.LoadFromText("<ScoreTable><Rec score=\"300\" name=\"A\"/>"
                                        "<Rec name=\"NoScore\"/><Rec score=\"-5\"/></ScoreTable>"),
              S_OK);
    EXPECT_EQ(Draw().size(), 3u);
    g_ScoreTable.Truncate(0);
    EXPECT_TRUE(Draw().empty());
}

// The score from 1 % of the width, the level ending at 99 %, both at 95 % of the height, white.
TEST_F(ScoreTableDrawTest, TheHudTextsStandInTheBottomCorners)
{
    g_HudTexts[HUD_SCORES] = u"Score: %d";
    g_HudTexts[HUD_LEVEL] = u"Level %d";
    g_Level = 12;
    g_GameState = GS_PLAYING;
    IDirect3DDevice8* device = g_pDirect3D->GetDevice();
    device->Clear(0, nullptr, D3DCLEAR_TARGET, 0xFF000000, 1.0f, 0);
    device->BeginScene();
    EXPECT_EQ(DrawHudTexts(), S_OK);
    g_FontManager.Flush();
    device->EndScene();
    g_GameState = GS_MENUS;
    UINT w = 0, h = 0;
    const auto pixels = zn::d3d8::testing::ReadBackBuffer(device, &w, &h);
    int x0 = int(w), x1 = -1, y0 = int(h), brightest = 0;
    for (UINT y = 0; y < h; ++y)
        for (UINT x = 0; x < w; ++x) {
            const int c = int(pixels[y * w + x] & 0xFF);
            if (c == 0) continue;
            x0 = std::min(x0, int(x));
            x1 = std::max(x1, int(x));
            y0 = std::min(y0, int(y));
            brightest = std::max(brightest, c);
        }
    EXPECT_GE(x0, int(0.01f * float(w)));
    EXPECT_LT(x0, int(0.01f * float(w)) + 4);
    EXPECT_LE(x1, int(0.99f * float(w)));
    EXPECT_GT(x1, int(0.99f * float(w)) - 4);
    EXPECT_GE(y0, int(0.95f * float(h)) - 1);
    EXPECT_EQ(brightest, 0xFF);
}
