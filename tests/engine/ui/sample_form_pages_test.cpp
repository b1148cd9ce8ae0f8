// The extras' pages of the sample game read by the form manager from the built game folder, and
// what their attributes do on screen: each text alignment places its word where it says, the
// three frame animations run their own ways, a part of a picture and its mirrors, the font
// styles, an element the page's fade does not reach, a tip that goes by itself, a credits
// picture held only while its page is up, and the credits' running line of jumping and blinking
// letters.
#include "tests/engine/ui/form_fixture.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <vector>

#include "engine/core/language_manager.h"
#include "engine/ui/text_block.h"

namespace {

using zn::test::FormScene;
namespace fs = std::filesystem;

class SampleFormPages : public ::testing::Test {
protected:
    SampleFormPages() : scene(800, 600), language(&scene.charSet) {}
    void SetUp() override
    {
        game = zn::test::SampleGameDir();
        if (!fs::exists(game / "Data/Textures/menu/.written"))
            GTEST_SKIP() << "the sample game is not built";
        if (!scene.Ready()) GTEST_SKIP() << "no device or no DejaVu font";
        ASSERT_TRUE(scene.ReadGameFolder(game, language));
        scene.manager.m_TextureCache = &scene.textures;
    }
    void Frames(int n)
    {
        for (int i = 0; i < n; ++i) {
            scene.manager.Update(17);
            if (scene.charSet.TestAndClearChanged(true)) scene.fonts.SetDevice(scene.window.device);
            scene.DrawFrame();
        }
    }
    znFormDXElement* Find(const char* form, const char* path)
    {
        znFormDX* f = scene.manager.GetForm(form);
        return f ? f->FindElement(path) : nullptr;
    }

    fs::path game;
    FormScene scene;
    znLanguageManager language;
};

TEST_F(SampleFormPages, EachAlignmentPlacesItsWordWhereItSays)
{
    znFormDX* page = scene.manager.GetForm("attributes");
    ASSERT_NE(page, nullptr);
    const char* words[] = {"center",      "above",     "under",
                           "left",        "right",     "center_right",
                           "center_left", "multiline", "center_multiline",
                           "left_top"};
    for (int i = 0; i < 10; ++i) {
        znFormDXElement* box = page->FindElement((std::string("Panel/Align/") + words[i]).c_str());
        ASSERT_NE(box, nullptr) << words[i];
        EXPECT_EQ(box->m_TextAlign, i) << words[i];
    }
    scene.manager.ShowForm(page, true);
    Frames(30);
    // Where the text stands against its box, px.
    struct Placed {
        znRect box, text;
        bool Centred(bool acrossX) const
        {
            return acrossX ? std::abs(text.CentreX() - box.CentreX()) <= 1.5f
                           : std::abs(text.CentreY() - box.CentreY()) <= 1.5f;
        }
    };
    auto placed = [&](const char* word) {
        znFormDXElement* e = page->FindElement((std::string("Panel/Align/") + word).c_str());
        int w = 0, h = 0;
        e->GetFont()->MeasureText(e->m_Text.c_str(), e->m_FontDesc.lineSpacing, &w, &h);
        Placed p;
        p.box = e->m_ScreenRect;
        p.text = p.box;
        p.text.x0 = e->m_TextX;
        p.text.y0 = e->m_TextY;
        p.text.x1 = e->m_TextX + float(w);
        p.text.y1 = e->m_TextY + float(h);
        return p;
    };
    const Placed centre = placed("center"), above = placed("above"), under = placed("under"),
                 left = placed("left"), right = placed("right"),
                 centreRight = placed("center_right"), centreLeft = placed("center_left"),
                 leftTop = placed("left_top");
    EXPECT_TRUE(centre.Centred(true) && centre.Centred(false));
    EXPECT_TRUE(above.Centred(true) && above.text.y1 <= above.box.y0);
    EXPECT_TRUE(under.Centred(true) && under.text.y0 >= under.box.y1);
    EXPECT_TRUE(left.Centred(false) && left.text.x1 <= left.box.x0);
    EXPECT_TRUE(right.Centred(false) && right.text.x0 >= right.box.x1);
    EXPECT_TRUE(centreRight.Centred(false));
    EXPECT_NEAR(centreRight.text.x1, centreRight.box.x1, 8);
    EXPECT_TRUE(centreLeft.Centred(false));
    EXPECT_NEAR(centreLeft.text.x0, centreLeft.box.x0, 8);
    EXPECT_NEAR(leftTop.text.x0, leftTop.box.x0, 8);
    EXPECT_NEAR(leftTop.text.y0, leftTop.box.y0, 8);
    // The long text breaks into lines in both multiline boxes, and stays within the box.
    const znFormDXElement* multiline = page->FindElement("Panel/Align/multiline");
    EXPECT_NE(multiline->m_Text.find(u'\n'), std::u16string::npos);
    EXPECT_GE(multiline->m_TextX, multiline->m_ScreenRect.x0);
    EXPECT_GE(page->FindElement("Panel/Align/center_multiline")->m_TextRows.size(), 2u);
    zn::test::SaveBackBuffer(scene.window.device,
                             (fs::path(ZN_BINARY_DIR) / "forms-attributes.png").string());
}

TEST_F(SampleFormPages, TheThreeFrameAnimationsRunTheirOwnWays)
{
    znFormDX* page = scene.manager.GetForm("attributes");
    ASSERT_NE(page, nullptr);
    scene.manager.ShowForm(page, true);
    const char* paths[] = {"Panel/Cycled", "Panel/OneWay", "Panel/PingPong"};
    std::vector<int> frames[3];
    for (int pass = 0; pass < 180; ++pass) {  // three seconds at eight frames a second
        for (int i = 0; i < 3; ++i)
            frames[i].push_back(page->FindElement(paths[i])->m_CurrentFrame);
        Frames(1);
    }
    auto wraps = [](const std::vector<int>& f) {
        for (size_t i = 1; i < f.size(); ++i)
            if (f[i - 1] == 7 && f[i] == 0) return true;
        return false;
    };
    auto goesBack = [](const std::vector<int>& f) {
        for (size_t i = 1; i < f.size(); ++i)
            if (f[i] < f[i - 1] && !(f[i - 1] == 7 && f[i] == 0)) return true;
        return false;
    };
    for (int i = 0; i < 3; ++i) {
        EXPECT_EQ(*std::min_element(frames[i].begin(), frames[i].end()), 0) << paths[i];
        EXPECT_EQ(*std::max_element(frames[i].begin(), frames[i].end()), 7) << paths[i];
    }
    EXPECT_TRUE(wraps(frames[0]));
    EXPECT_FALSE(goesBack(frames[0]));
    EXPECT_FALSE(wraps(frames[1]));
    EXPECT_FALSE(goesBack(frames[1]));
    EXPECT_EQ(frames[1].back(), 7);  // once through, then it stays
    EXPECT_FALSE(wraps(frames[2]));
    EXPECT_TRUE(goesBack(frames[2]));
}

TEST_F(SampleFormPages, PicturesFontsAndFadingTakeTheirAttributes)
{
    znFormDX* page = scene.manager.GetForm("attributes");
    ASSERT_NE(page, nullptr);
    const znFormDXElement* quarter = page->FindElement("Panel/Quarter");
    EXPECT_EQ(std::vector<float>(quarter->m_TexCoords, quarter->m_TexCoords + 4),
              (std::vector<float>{0, 0.5f, 0.5f, 1}));
    EXPECT_FALSE(quarter->m_Flags.Test(FDXF_MIRROR_Y));
    EXPECT_TRUE(page->FindElement("Panel/Upside")->m_Flags.Test(FDXF_MIRROR_Y));
    EXPECT_FALSE(page->FindElement("Panel/Upside")->m_Flags.Test(FDXF_MIRROR_X));
    EXPECT_TRUE(page->FindElement("Panel/Turned")->m_Flags.Test(FDXF_MIRROR_X));
    EXPECT_TRUE(page->FindElement("Panel/Turned")->m_Flags.Test(FDXF_MIRROR_Y));
    // bold 1, italic 2, centred x 8, centred y 16, underline 64, strikeout 128
    EXPECT_EQ(page->FindElement("Panel/Italic")->m_FontDesc.StyleBits(), 2 | 64);
    EXPECT_EQ(page->FindElement("Panel/Struck")->m_FontDesc.StyleBits(), 1 | 128);
    EXPECT_EQ(page->FindElement("Panel/Centred")->m_FontDesc.StyleBits(), 8 | 16);

    // Halfway through the page's fade in, the steady label is already at its full colour.
    scene.manager.ShowForm(page, true);
    Frames(9);
    const znFormDXElement* steady = page->FindElement("Panel/Steady");
    const znFormDXElement* title = page->FindElement("Panel/Title");
    EXPECT_TRUE(steady->m_Flags.Test(FDXF_NO_FADING));
    EXPECT_FLOAT_EQ(steady->m_AlphaMultiplier, 1.0f);
    EXPECT_GT(title->m_AlphaMultiplier, 0.1f);
    EXPECT_LT(title->m_AlphaMultiplier, 0.9f);
}

TEST_F(SampleFormPages, TheTipGoesByItself)
{
    znFormDX* tip = scene.manager.GetForm("attributes\\tip");
    ASSERT_NE(tip, nullptr);
    EXPECT_FLOAT_EQ(tip->m_ShowTime, 2500.0f);
    ASSERT_TRUE(scene.manager.ShowForm(tip, true));
    Frames(60);  // a second: still up
    EXPECT_EQ(scene.manager.VisibleFormCount(), 1u);
    Frames(120);  // past its show time and its fade out
    EXPECT_EQ(scene.manager.VisibleFormCount(), 0u);
}

TEST_F(SampleFormPages, TheCreditsHoldTheirPictureOnlyWhileShownAndRunTheirNames)
{
    znFormDX* credits = scene.manager.GetForm("credits");
    ASSERT_NE(credits, nullptr);
    znFormDXElement* picture = credits->FindElement("Picture");
    ASSERT_TRUE(picture->m_Flags.Test(FDXF_IMG_UNLOAD));
    ASSERT_TRUE(scene.manager.ShowForm(credits, true));
    EXPECT_NE(picture->m_Texture, nullptr);

    auto* names = static_cast<znFormDXTextBlock*>(credits->FindElement("Names"));
    ASSERT_EQ(names->m_Kind, FDXK_TEXTBLOCK);
    EXPECT_EQ(names->m_TextAnimation, znFormDXTextBlock::kRunningLine);
    std::vector<int> kinds;
    for (const znTextStyle& style : names->m_Styles) kinds.push_back(style.animation);
    EXPECT_EQ(kinds,
              (std::vector<int>{znTextStyle::kNone, znTextStyle::kJump, znTextStyle::kBlink}));
    EXPECT_EQ(names->m_Text, u"Made by the QRN team with our own data and free fonts");
    Frames(10);
    const float start = names->m_CopyOffset[0][0];
    const float jump = names->m_Styles[1].v, blink = names->m_Styles[2].v;
    Frames(30);  // half a second at 90 px a second
    EXPECT_NEAR(start - names->m_CopyOffset[0][0], 90 * 0.51f, 3);
    EXPECT_NE(names->m_Styles[1].v, jump);
    EXPECT_NE(names->m_Styles[2].v, blink);
    EXPECT_FALSE(scene.Ink().empty());
    zn::test::SaveBackBuffer(scene.window.device,
                             (fs::path(ZN_BINARY_DIR) / "forms-credits.png").string());

    // Once the page has faded out, the picture is given back; shown again, it comes back.
    scene.manager.ShowForm(credits, false);
    Frames(30);
    EXPECT_EQ(scene.manager.VisibleFormCount(), 0u);
    EXPECT_EQ(picture->m_Texture, nullptr);
    EXPECT_NE(credits->FindElement("Extras")->m_Texture, nullptr);  // an ordinary image stays
    scene.manager.ShowForm(credits, true);
    EXPECT_NE(picture->m_Texture, nullptr);
}

}  // namespace

namespace {

// What the form system reported to the game's handler.
void Hear(znFormDXElement*, znFormDXElement* e, int code, void* user)
{
    static_cast<std::vector<std::pair<std::string, int>>*>(user)->push_back({e->m_Name, code});
}

}  // namespace

// The extras' buttons take their clicks through the panel they stand on, and the small form on
// it follows a drag.
TEST_F(SampleFormPages, TheExtrasButtonsTakeTheirClicksAndTheSmallFormDrags)
{
    std::vector<std::pair<std::string, int>> heard;
    scene.manager.m_Callback = &Hear;
    scene.manager.m_CallbackUser = &heard;
    znFormDX* extras = scene.manager.GetForm("extras");
    ASSERT_NE(extras, nullptr);
    scene.manager.ShowForm(extras, true);
    Frames(30);
    scene.RouteToManager();
    for (const char* path :
         {"Panel/Attributes", "Panel/Credits", "Panel/Debug", "Panel/MainMenu"}) {
        SCOPED_TRACE(path);
        heard.clear();
        znFormDXElement* button = extras->FindElement(path);
        const znRect r = button->m_ScreenRect;
        scene.MouseMove(int(r.CentreX()), int(r.CentreY()));
        Frames(1);
        scene.Click(int(r.CentreX()), int(r.CentreY()));
        Frames(1);
        EXPECT_NE(
            std::find(heard.begin(), heard.end(), std::make_pair(button->m_Name, int(FDXE_CLICK))),
            heard.end());
    }
    znFormDXElement* nested = extras->FindElement("Panel/Nested");
    ASSERT_TRUE(nested->m_Flags.Test(FDXF_DRAG_ENABLE));
    const znRect before = nested->m_ScreenRect;
    const int x = int(before.CentreX()), y = int(before.CentreY());
    scene.MouseMove(x, y);
    Frames(1);
    scene.Button(true, x, y);
    Frames(1);
    for (int step = 1; step <= 4; ++step) {
        scene.MouseMove(x - 10 * step, y + 5 * step);
        Frames(1);
    }
    scene.Button(false, x - 40, y + 20);
    Frames(1);
    EXPECT_NEAR(nested->m_ScreenRect.x0 - before.x0, -40, 1);
    EXPECT_NEAR(nested->m_ScreenRect.y0 - before.y0, 20, 1);
}

// The round button answers only inside its circle (its image's alpha is its hit mask), the
// striped picture scrolls its two tiles and stands turned, and the lives label shows its value
// beside its text.
TEST_F(SampleFormPages, TheExtrasRoundButtonStripesAndValue)
{
    znFormDX* extras = scene.manager.GetForm("extras");
    ASSERT_NE(extras, nullptr);
    scene.manager.ShowForm(extras, true);
    Frames(30);
    znFormDXElement* round = extras->FindElement("Panel/Round");
    ASSERT_TRUE(round->m_Flags.Test(FDXF_USE_MASK));
    ASSERT_NE(round->m_Mask, nullptr);
    const znRect r = round->m_ScreenRect;
    EXPECT_TRUE(round->HitTest(r.CentreX(), r.CentreY()));
    EXPECT_FALSE(round->HitTest(r.x0 + 1, r.y0 + 1));  // the corner, outside the circle
    EXPECT_TRUE(r.Contains(r.x0 + 1, r.y0 + 1));

    znFormDXElement* stripes = extras->FindElement("Panel/Pictures/Stripes");
    ASSERT_NE(stripes, nullptr);
    EXPECT_EQ(stripes->m_ImageTiles[0], 2);
    EXPECT_EQ(stripes->m_ImageTiles[1], 1);
    EXPECT_TRUE(stripes->m_Flags.Test(FDXF_ROTATED));
    EXPECT_NEAR(std::atan2(stripes->m_Basis[1], stripes->m_Basis[0]) * 180 / 3.14159265f, 12, 0.5f);
    const float scroll = stripes->m_Scroll[0];
    Frames(20);
    EXPECT_NE(stripes->m_Scroll[0], scroll);  // the tiles move on

    znFormDXElement* lives = extras->FindElement("Panel/Shown");
    EXPECT_TRUE(lives->m_Flags.Test(FDXF_SHOW_VALUE));
    EXPECT_EQ(lives->GetValue().GetInt(), 3);
}
