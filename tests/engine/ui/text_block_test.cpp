// Text blocks read from form files: the markup's styles per letter, the style animations, the
// running lines, letters appearing one by one, and the glyph hook drawing them.
#include "tests/engine/ui/form_fixture.h"

#include <gtest/gtest.h>

#include <cmath>

#include "engine/ui/text_block.h"

namespace {

using zn::test::FormScene;

class TextBlock : public ::testing::Test {
protected:
    void SetUp() override
    {
        if (!scene.Ready()) GTEST_SKIP() << "no device or no DejaVu font";
        scene.Sheet("white.png", 1, 1, 8, {0xFFFFFFFF});
        scene.manager.m_Callback = [](znFormDXElement*, znFormDXElement* e, int code, void* user) {
            if (code == FDXE_ANIMATION_STEP && e->m_Kind == FDXK_TEXTBLOCK)
                ++static_cast<TextBlock*>(user)->steps;
        };
        scene.manager.m_CallbackUser = this;
    }
    // A form holding one text block with these attributes, shown.
    znFormDXTextBlock* Block(const std::string& attributes)
    {
        scene.Forms("tb.xml", "<forms><form name='F' font_name='Tahoma.ttf' font_size='40' "
                              "font_color='0xFFFFFFFF'><textblock name='T' pos='0.1 0.3' "
                              "size='0.8 0.4' " +
                                  attributes + "/></form></forms>");
        scene.manager.Clear(false);
        scene.manager.SetDevice(scene.window.device);
        form = scene.manager.GetForm("tb");
        if (!form) return nullptr;
        scene.manager.ShowForm(form, true);
        return dynamic_cast<znFormDXTextBlock*>(form->FindElement("t"));
    }
    void Run(int n, uint32_t ms)
    {
        for (int i = 0; i < n; ++i) scene.manager.Update(ms);
    }
    std::vector<int> Indices(const znFormDXTextBlock* b) const { return b->m_StyleOfLetter; }

    FormScene scene;
    znFormDX* form = nullptr;
    int steps = 0;
};

TEST_F(TextBlock, MarkupGivesEachLetterItsStyle)
{
    znFormDXTextBlock* b = Block("text='a[color=0xFF00FF00]b[/]c'");
    ASSERT_NE(b, nullptr);
    EXPECT_EQ(b->m_Text, u"abc");
    EXPECT_EQ(b->m_SourceText, u"abc");
    EXPECT_EQ(b->m_StyleOfLetter, (std::vector<int>{0, 1, 0}));
    EXPECT_EQ(b->m_RunPosition, (std::vector<int>{0, 0, 0}));
    ASSERT_EQ(b->m_Styles.size(), 2u);
    EXPECT_EQ(b->m_Styles[0].colour, 0xFFFFFFFFu);  // the element's text colour
    EXPECT_EQ(b->m_Styles[1].colour, 0xFF00FF00u);

    // The markup may come as the text mask; tags nest and close back to the outer style.
    b = Block("text_mask='[COLOR=0xFFFF0000;Ani_Type=Jump;params=5 10 0.3]Hi[ color "
              "=0xff0000ff]!![/][/] th[/]ere[ani_type=blink'");
    ASSERT_NE(b, nullptr);
    EXPECT_EQ(b->m_Text, u"Hi!! there");
    EXPECT_EQ(b->m_StyleOfLetter, (std::vector<int>{1, 1, 2, 2, 0, 0, 0, 0, 0, 0}));
    EXPECT_EQ(b->m_RunPosition, (std::vector<int>{0, 1, 0, 1, 0, 1, 2, 3, 4, 5}));
    ASSERT_GE(b->m_Styles.size(), 3u);
    EXPECT_EQ(b->m_Styles[1].animation, znTextStyle::kJump);
    EXPECT_EQ(b->m_Styles[1].p2, 10.0f);
    EXPECT_FLOAT_EQ(b->m_Styles[1].p3, 0.3f);
    EXPECT_EQ(b->m_Styles[2].colour, 0xFF0000FFu);
    EXPECT_EQ(b->m_Styles[2].animation, znTextStyle::kJump);  // taken from the outer style

    // Drawn, the middle letter of the first block is green between white ones.
    b = Block("text='W[color=0xFF00FF00]W[/]W'");
    ASSERT_NE(b, nullptr);
    scene.DrawFrame();
    const auto green = scene.Ink(0x00FF00), white = scene.Ink(0xFFFFFF);
    ASSERT_FALSE(green.empty());
    ASSERT_FALSE(white.empty());
    EXPECT_LT(white.x0, green.x0);
    EXPECT_GT(white.x1, green.x1);
}

TEST_F(TextBlock, LettersOfLaterRowsKeepTheirOwnStyles)
{
    // Two rows; only the second is green. Each row is drawn on its own, its glyphs counted
    // from 0 again.
    znFormDXTextBlock* b =
        Block("text_align='center_multiline' text='WW\\n[color=0xFF00FF00]WW[/]'");
    ASSERT_NE(b, nullptr);
    scene.DrawFrame();
    ASSERT_EQ(b->m_TextRows.size(), 2u);
    const auto green = scene.Ink(0x00FF00), white = scene.Ink(0xFFFFFF);
    ASSERT_FALSE(green.empty());
    ASSERT_FALSE(white.empty());
    EXPECT_LT(white.y1, green.y0);
    // A longer text set later has letters no style reaches: they take the plain one.
    b->SetText(u"WWWWWWWWWWWW");
    scene.DrawFrame();
    const auto narrow = scene.Ink(0x00FF00), wide = scene.Ink(0xFFFFFF);
    ASSERT_FALSE(narrow.empty());
    EXPECT_GT(wide.x1, narrow.x1 + 40);
}

TEST_F(TextBlock, BlinkAndJumpStyles)
{
    znFormDXTextBlock* b = Block("text='[ani_type=blink;params=2]a[/][ani_type=jump;params=5 10 "
                                 "0]b[/][ani_type=jump;params=0 10 1000]c[/]'");
    ASSERT_NE(b, nullptr);
    ASSERT_EQ(b->m_Styles.size(), 4u);
    scene.DrawFrame();
    Run(1, 17);  // every style takes its random start
    znTextStyle& blink = b->m_Styles[1];
    EXPECT_NE(blink.state, 0);
    blink.v = 0;
    blink.state = 1;
    Run(1, 250);
    EXPECT_NEAR(blink.v, 0.5f, 1e-4);
    Run(1, 250);
    EXPECT_NEAR(blink.v, 1.0f, 1e-4);
    Run(1, 250);
    EXPECT_EQ(blink.v, 1.0f);
    EXPECT_EQ(blink.state, 2);
    Run(1, 250);
    EXPECT_NEAR(blink.v, 0.5f, 1e-4);

    // A jump eases near its turning points.
    znTextStyle& jump = b->m_Styles[2];
    jump.v = 0;
    jump.state = 1;
    Run(1, 100);
    EXPECT_NEAR(jump.v, 1.0f, 1e-4);
    jump.v = 4.5f;
    Run(1, 100);
    EXPECT_NEAR(jump.v, 4.5f + 0.333f, 1e-3);
    // A letter lagging behind the wave is reflected at the amplitude: 4 + 3 rising is 3.
    jump.v = 4;
    float pen[2] = {0, 0}, w = 1, h = 1, right[2] = {1, 0}, down[2] = {0, 1};
    D3DCOLOR colour = 0;
    b->m_RunPosition[1] = 10;
    jump.p3 = 0.3f;
    b->m_ShownRows = -1;
    ASSERT_TRUE(znFormDXTextBlock::GlyphCallback(0, &colour, pen, &w, &h, right, down, b));
    ASSERT_TRUE(znFormDXTextBlock::GlyphCallback(1, &colour, pen, &w, &h, right, down, b));
    EXPECT_NEAR(pen[1], 3.0f, 1e-4);
    // Without an amplitude the letter does not move, however long its lag.
    pen[1] = 0;
    Run(3, 17);
    EXPECT_TRUE(std::isfinite(b->m_Styles[3].v));
    ASSERT_TRUE(znFormDXTextBlock::GlyphCallback(2, &colour, pen, &w, &h, right, down, b));
    EXPECT_EQ(pen[1], 0.0f);
}

TEST_F(TextBlock, ARunningLineScrollsOnWithItsCopiesCloseBehind)
{
    znFormDXTextBlock* b = Block("text='Running' text_ani_type='Running_Line' "
                                 "text_ani_speed='100'");
    ASSERT_NE(b, nullptr);
    scene.DrawFrame();
    const float w = b->m_TextWidth;
    ASSERT_GT(w, 0);
    // The text starts at the right edge of the 160 px rect, its copy 1.5 widths behind.
    EXPECT_NEAR(b->m_TextX + b->m_CopyOffset[0][0], 180, 1);
    EXPECT_NEAR(b->m_CopyOffset[1][0] - b->m_CopyOffset[0][0], 1.5f * w, 1e-3);
    const float start = b->m_CopyOffset[0][0];
    Run(1, 1000);
    EXPECT_NEAR(b->m_CopyOffset[0][0], start - 100, 1e-3);
    for (int i = 0; i < 200; ++i) {
        Run(1, 50);
        const float gap = std::fabs(b->m_CopyOffset[1][0] - b->m_CopyOffset[0][0]);
        ASSERT_NEAR(gap, 1.5f * w, 5.0f + 1e-3) << i;
    }
    scene.DrawFrame();
    EXPECT_EQ(steps, 0);
}

TEST_F(TextBlock, ARunningLineOnceReportsItsEndOnce)
{
    znFormDXTextBlock* b = Block("text='Once' text_ani_type='running_line_once' "
                                 "text_ani_speed='100'");
    ASSERT_NE(b, nullptr);
    scene.DrawFrame();
    const float travel = 160 + b->m_TextWidth;
    const int updates = int(std::ceil(travel / 10));  // 10 px each
    Run(updates - 1, 100);
    EXPECT_EQ(steps, 0);
    Run(1, 100);
    EXPECT_EQ(steps, 1);
    Run(50, 100);
    EXPECT_EQ(steps, 1);
}

TEST_F(TextBlock, LettersAppearOneAfterAnotherAndTheLastIsReported)
{
    znFormDXTextBlock* b = Block("text='WWW' text_ani_type='appear_letters' "
                                 "text_ani_speed='2'");
    ASSERT_NE(b, nullptr);
    EXPECT_EQ(b->m_TextAlign, FDXA_CENTER_MULTILINE);
    scene.DrawFrame();
    EXPECT_TRUE(scene.Ink().empty());
    ASSERT_EQ(b->m_Styles.size(), 3u);
    Run(1, 500);
    Run(1, 1);  // the first letter is done, the second starts
    scene.DrawFrame();
    const auto one = scene.Ink();
    ASSERT_FALSE(one.empty());
    EXPECT_EQ(b->m_Styles[0].state, 2);
    EXPECT_EQ(b->m_Styles[2].state, 0);
    Run(1, 500);
    EXPECT_EQ(steps, 0);
    Run(1, 500);
    EXPECT_EQ(steps, 1);
    Run(4, 500);
    EXPECT_EQ(steps, 1);
    scene.DrawFrame();
    const auto all = scene.Ink();
    EXPECT_EQ(all.x0, one.x0);
    EXPECT_GT(all.x1, one.x1 + 20);

    // A new text starts over.
    b->SetAppearText(u"WW");
    EXPECT_EQ(b->m_Styles.size(), 2u);
    EXPECT_EQ(b->m_Styles[0].state, 0);
}

TEST_F(TextBlock, WithoutAColourOfItsOwnTheBlockShowsNoSprite)
{
    znFormDXTextBlock* b = Block("img_name='white.png'");
    ASSERT_NE(b, nullptr);
    EXPECT_TRUE(b->m_Flags.Test(FDXF_NO_SPRITE));
    scene.DrawFrame();
    EXPECT_TRUE(scene.Ink().empty());
    b = Block("img_name='white.png' color='0xFFFFFFFF'");
    ASSERT_NE(b, nullptr);
    EXPECT_FALSE(b->m_Flags.Test(FDXF_NO_SPRITE));
    scene.DrawFrame();
    EXPECT_EQ(scene.Pixel(100, 75), 0xFFFFFFu);
}

}  // namespace
