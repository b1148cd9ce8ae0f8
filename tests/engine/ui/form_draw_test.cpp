// Layout and drawing of form elements, read back from the device's back buffer.
#include "tests/engine/ui/form_fixture.h"

#include <gtest/gtest.h>

#include <cmath>
#include <memory>

namespace {

using zn::test::FormScene;
using zn::test::Rgba;

// Colours in the byte order that image pixels are written in. Textures are made from these and
// results compared with the Rgb constants below; mixing them up would swap red and blue.
constexpr uint32_t kRed = Rgba(255, 0, 0), kGreen = Rgba(0, 255, 0), kBlue = Rgba(0, 0, 255),
                   kWhite = Rgba(255, 255, 255);
// The same colours as the back buffer reads them (RGB).
constexpr D3DCOLOR kRedRgb = 0xFF0000, kGreenRgb = 0x00FF00, kBlueRgb = 0x0000FF,
                   kWhiteRgb = 0xFFFFFF;

// Each test gets a 200 x 150 screen and an empty form, adds elements, calls Finish and then Draw.
// A width of 0.1 is 20 px and a height of 0.1 is 15 px. Rects in braces in the comments below are
// {x0, x1, y0, y1} in pixels with y counting down, while element positions count y up from the
// bottom.
class FormDraw : public ::testing::Test {
protected:
    void SetUp() override
    {
        if (!scene.Ready()) GTEST_SKIP() << "no device or no DejaVu font";
        form = scene.Form("test");
    }
    // Lays the form out and draws it.
    void Draw()
    {
        // Layout comes first because rects and text rows are worked out there; changes a test made
        // since the last frame would otherwise be drawn in their old places.
        form->Layout();
        scene.Frame(form);
    }
    FormScene scene{200, 150};
    znFormDX* form = nullptr;
};

TEST(FormLayout, ScreenFractionsBecomeRects)
{
    FormScene big(800, 600);
    if (!big.Ready()) GTEST_SKIP();
    // On 800 x 600, an unturned element has its lower left corner at pos: half the screen gives x
    // 0 to 400, y 300 to 600. Once turned, pos is the centre: the same size at 0, 0 spans x -200
    // to 200 and y 450 to 750. The rect itself stays unturned; the basis holds the cosine and sine
    // of the angle. The slider's thumb is 0.05 * 800 = 40 by 0.1 * 600 = 60 about (200, 300).
    struct Case {
        int32_t kind;
        float pos[2], size[2], secondary[2], rotate;
        znRect rect;
        float basis[2];
    } cases[] = {
        {FDXK_LABEL, {0, 0}, {0.5f, 0.5f}, {0, 0}, 0, {0, 400, 300, 600}, {1, 0}},
        {FDXK_LABEL, {0, 0}, {0.5f, 0.5f}, {0, 0}, 30, {-200, 200, 450, 750}, {0.866f, 0.5f}},
        {FDXK_LABEL, {0.5f, 0.5f}, {0.1f, 0.1f}, {0, 0}, 180, {360, 440, 270, 330}, {-1, 0}},
        {FDXK_LABEL, {0.5f, 0.5f}, {0.1f, 0.1f}, {0, 0}, 90, {360, 440, 270, 330}, {0, 1}},
        // A slider's rect is its thumb; it is never turned.
        {FDXK_SLIDER, {0.25f, 0.5f}, {0.5f, 0.1f}, {0.05f, 0.1f}, 45, {180, 220, 270, 330}, {1, 0}},
    };
    for (const Case& c : cases) {
        znFormDX* root = big.Form("layout");
        znFormDXElement* e = big.Make(c.kind, root, "e", c.pos[0], c.pos[1], c.size[0], c.size[1]);
        e->m_SecondarySize[0] = c.secondary[0];
        e->m_SecondarySize[1] = c.secondary[1];
        // Left out for 0, so that the unturned case goes through layout without SetRotation ever
        // being called.
        if (c.rotate != 0) e->SetRotation(c.rotate);
        FormScene::Finish(root);
        root->Layout();
        EXPECT_NEAR(e->m_ScreenRect.x0, c.rect.x0, 0.01) << c.rotate;
        EXPECT_NEAR(e->m_ScreenRect.x1, c.rect.x1, 0.01) << c.rotate;
        EXPECT_NEAR(e->m_ScreenRect.y0, c.rect.y0, 0.01) << c.rotate;
        EXPECT_NEAR(e->m_ScreenRect.y1, c.rect.y1, 0.01) << c.rotate;
        EXPECT_NEAR(e->m_Basis[0], c.basis[0], 1e-4) << c.rotate;
        EXPECT_NEAR(e->m_Basis[1], c.basis[1], 1e-4) << c.rotate;
        // Storing the place back gives what the file said.
        e->StoreRelativePos();
        // A slider's rect is its thumb, not the track its position describes, so the round trip is
        // checked for the other kinds.
        if (c.kind != FDXK_SLIDER) {
            EXPECT_NEAR(e->m_Pos[0], c.pos[0], 1e-5);
            EXPECT_NEAR(e->m_Pos[1], c.pos[1], 1e-5);
        }
        // Drops this case's form before the next one creates another with the same name; root and
        // e must not be used after it.
        big.manager.Clear(false);
    }
}

TEST_F(FormDraw, ASpriteFillsItsRectAndNothingElse)
{
    znFormDXElement* label = scene.Make(FDXK_LABEL, form, "box", 0.1f, 0.2f, 0.3f, 0.4f);
    label->m_Color = 0xFFFF0000;  // no image: the vertex colour alone
    FormScene::Finish(form);
    Draw();
    // {20, 80, 60, 120}: y counts up from the bottom of the screen in the file.
    struct Case {
        // The rect is half open: column 20 and row 60 are drawn, column 80 and row 120 are not.
        // Testing both sides of each edge catches a shift of a single pixel.
        int x, y;
        bool inside;
    } cases[] = {{20, 60, true},  {79, 60, true},  {20, 119, true}, {79, 119, true},
                 {19, 60, false}, {80, 60, false}, {20, 59, false}, {20, 120, false}};
    for (const Case& c : cases)
        EXPECT_EQ(scene.Pixel(c.x, c.y), c.inside ? kRedRgb : 0u) << c.x << "," << c.y;
}

TEST_F(FormDraw, ButtonStatesPickTheirFramesAndThePressShiftsSpriteAndText)
{
    scene.Sheet("button.png", 4, 1, 4, {kRed, kGreen, kBlue, kWhite});
    znFormDXElement* b = scene.Make(FDXK_BUTTON, form, "b", 0.25f, 0.4f, 0.5f, 0.2f);
    // Four columns and one row, then the frame for each state in the order normal, hover, pressed,
    // disabled.
    scene.SetImage(b, "button.png", {4, 1, 0, 1, 2, 3});
    b->m_Color = 0xFFFFFFFF;
    FormScene::Finish(form);
    // {50, 150, 60, 90}
    struct Case {
        // A pressed button is drawn 2 px further right, so its first column is 52. Disabled wins
        // over hover and pressed, both for the frame and for the shift, which is why the last case
        // is back at 50.
        bool hover, pressed, disabled;
        D3DCOLOR centre;
        int left;  // first column drawn
    } cases[] = {{false, false, false, kRedRgb, 50},
                 {true, false, false, kGreenRgb, 50},
                 {true, true, false, kBlueRgb, 52},
                 {false, false, true, kWhiteRgb, 50},
                 {true, true, true, kWhiteRgb, 50}};
    for (const Case& c : cases) {
        b->m_Flags.Set(FDXF_HOVER, c.hover);
        b->m_Flags.Set(FDXF_PRESSED, c.pressed);
        b->m_Flags.Set(FDXF_DISABLED, c.disabled);
        Draw();
        EXPECT_EQ(scene.Pixel(100, 75), c.centre) << c.hover << c.pressed << c.disabled;
        EXPECT_EQ(scene.Pixel(c.left, 75), c.centre);
        EXPECT_EQ(scene.Pixel(c.left - 1, 75), 0u);
    }

    // The text moves with the pressed sprite.
    b->m_Flags.Set(FDXF_DISABLED, false);
    b->m_Flags.Set(FDXF_HOVER, false);
    b->m_Flags.Set(FDXF_PRESSED, false);
    b->m_Color = 0x00FFFFFF;
    // Finish has already run, so the flag that hides the sprite is set by hand. With the sprite
    // gone, the ink is the text alone and its bounds can be compared.
    b->m_Flags.Set(FDXF_NO_SPRITE, true);
    FormScene::Font(b, 48, 0xFFFFFFFF);
    b->SetText(u"OK");
    Draw();
    const FormScene::Box up = scene.Ink();
    b->m_Flags.Set(FDXF_PRESSED, true);
    Draw();
    const FormScene::Box down = scene.Ink();
    ASSERT_FALSE(up.empty());
    EXPECT_EQ(down.x0, up.x0 + 2);
    EXPECT_EQ(down.y0, up.y0 + 2);
}

TEST_F(FormDraw, CheckboxSlotsAndShadows)
{
    scene.Sheet("check.png", 4, 1, 4, {kRed, kGreen, kBlue, kWhite});
    znFormDXElement* c = scene.Make(FDXK_CHECKBOX, form, "c", 0.25f, 0.4f, 0.25f, 0.2f);
    // The same numbers as for a button, but the slots mean something else: unchecked, checked,
    // disabled unchecked, disabled checked.
    scene.SetImage(c, "check.png", {4, 1, 0, 1, 2, 3});
    c->m_Color = 0xFFFFFFFF;
    c->m_ShadowOffset[0] = 4;
    c->m_ShadowOffset[1] = 3;
    c->m_ShadowColor = 0xFFFFFF00;
    FormScene::Finish(form);
    // The test never sets this flag itself; it has to follow from the shadow fields filled in
    // before Finish.
    ASSERT_TRUE(c->m_Flags.Test(FDXF_SHADOW));
    struct Case {
        bool checked, disabled;
        D3DCOLOR colour;
    } cases[] = {{false, false, kRedRgb},
                 {true, false, kGreenRgb},
                 {false, true, kBlueRgb},
                 {true, true, kWhiteRgb}};
    for (const Case& k : cases) {
        // For a checkbox the pressed flag is its checked state, so it stays set between clicks.
        c->m_Flags.Set(FDXF_PRESSED, k.checked);
        c->m_Flags.Set(FDXF_DISABLED, k.disabled);
        Draw();
        // {50, 100, 60, 90}; the shadow shows in its own colour where the sprite does not cover
        // it, shaped by the texture's alpha.
        EXPECT_EQ(scene.Pixel(75, 75), k.colour);
        // The shadow is the sprite's rect moved by (4, 3), so {54, 104, 63, 93}. The point (102,
        // 91) lies in it but outside the sprite, and column 105 lies beyond both.
        EXPECT_EQ(scene.Pixel(102, 91), 0xFFFF00u);
        EXPECT_EQ(scene.Pixel(105, 75), 0u);
    }
}

TEST_F(FormDraw, AnInvisibleColourHidesOnlyTheOwnSprite)
{
    znFormDXElement* panel = scene.Make(FDXK_LABEL, form, "panel", 0, 0, 1, 1);
    panel->m_Color = 0x00FFFFFF;
    znFormDXElement* child = scene.Make(FDXK_LABEL, panel, "child", 0.5f, 0.5f, 0.1f, 0.1f);
    child->m_Color = 0xFF00FF00;
    panel->SetText(u"T");
    FormScene::Font(panel, 48, 0xFFFF0000);
    FormScene::Finish(form);
    // The transparent colour is turned into opaque white, so hiding the sprite must be remembered
    // apart from the colour; otherwise the whole form would be white at (5, 5).
    EXPECT_EQ(panel->m_Color, 0xFFFFFFFFu);
    Draw();
    EXPECT_EQ(scene.Pixel(5, 5), 0u);  // no white page
    EXPECT_EQ(scene.Pixel(105, 70), kGreenRgb);
    EXPECT_FALSE(scene.Ink(kRedRgb).empty());
}

TEST_F(FormDraw, FadingScalesTheAlphaOfEveryColour)
{
    // A half-transparent colour at 90 %: the alpha is 0x80 x 0.9, never 0x80 AND that.
    znFormDXElement* e = scene.Make(FDXK_LABEL, form, "e", 0, 0, 1, 1);
    e->m_Color = 0x80FF0000;
    FormScene::Finish(form);
    form->Layout();
    form->SetAlpha(0.9f);
    scene.Frame(form);
    const int red = int(scene.Pixel(100, 75) >> 16);
    // 128 * 0.9 is 115, or 0x73, and over black that is also the red read back. Masking 0x80 with
    // the fade's 0xE5 would leave 128, outside the tolerance.
    EXPECT_NEAR(red, 255 * 0x73 / 255, 2);
}

TEST_F(FormDraw, ProgressBarsDrawTheirFilledSteps)
{
    // The parameters are minimum, maximum, step and gap, the gap being a fraction of a step. In
    // the second case a step is 20 px and the gap 10, so the first cell is lit from 5 to 15:
    // column 4 is dark and 10 is lit. In the last a step is 25 px and the gap 10, so the lit parts
    // are rows 55 to 70 and 80 to 95.
    struct Case {
        float size[2];
        std::vector<float> params;
        bool tiled;
        float value;
        std::vector<std::pair<int, int>> lit, dark;
    } cases[] = {
        // 10 steps of 10 px across {0, 100, 100, 150}; 35 rounds to 4 steps.
        {{0.5f, 1.0f / 3}, {0, 100, 10, 0}, false, 35, {{0, 120}, {39, 120}}, {{40, 120}}},
        // Horizontal with a gap: cells 20 px wide, inset by half the gap on each side.
        {{0.5f, 1.0f / 3}, {0, 5, 1, 0.5f}, true, 2, {{10, 120}, {29, 120}}, {{4, 120}, {45, 120}}},
        // Vertical: the top steps first.
        {{0.1f, 2.0f / 3}, {0, 4, 1, 0}, false, 1, {{5, 51}, {5, 74}}, {{5, 76}, {5, 140}}},
        // Vertical with a gap, in one strip: nothing is drawn between the steps.
        {{0.1f, 2.0f / 3},
         {0, 4, 1, 0.4f},
         false,
         2,
         {{5, 60}, {5, 90}},
         {{5, 52}, {5, 75}, {5, 100}}},
    };
    for (const Case& c : cases) {
        znFormDXElement* p = scene.Make(FDXK_PROGRESS, form, "p", 0, 0, c.size[0], c.size[1]);
        p->m_Params = c.params;
        p->m_Color = 0xFFFFFFFF;
        p->m_Flags.Set(FDXF_TILED, c.tiled);
        FormScene::Finish(form);
        // The value is written straight to the field after Finish, so what is drawn depends on it
        // and not on the path through SetValue.
        p->m_FloatValue = c.value;
        Draw();
        for (auto [x, y] : c.lit) EXPECT_EQ(scene.Pixel(x, y), kWhiteRgb) << x << "," << y;
        for (auto [x, y] : c.dark) EXPECT_EQ(scene.Pixel(x, y), 0u) << x << "," << y;
        delete p;
        // The element was just deleted by hand, so the form's list has to be emptied too, or the
        // next layout would follow a freed pointer.
        form->m_Children.clear();
    }
}

TEST_F(FormDraw, TilesRepeatTheCellAndMirroringSwapsIt)
{
    scene.Image("halves.png", 2, 1, {kRed, kGreen});
    znFormDXElement* e = scene.Make(FDXK_LABEL, form, "e", 0, 0, 0.4f, 0.2f);  // {0, 80, 120, 150}
    scene.SetImage(e, "halves.png");
    e->m_Color = 0xFFFFFFFF;
    // Two tiles across 80 px are 40 px each, and each shows the whole image: red from 0, green
    // from 20, red from 40, green from 60.
    e->m_ImageTiles[0] = 2;
    FormScene::Finish(form);
    Draw();
    EXPECT_EQ(scene.Pixel(5, 135), kRedRgb);
    EXPECT_EQ(scene.Pixel(35, 135), kGreenRgb);
    EXPECT_EQ(scene.Pixel(45, 135), kRedRgb);
    EXPECT_EQ(scene.Pixel(75, 135), kGreenRgb);
    // Mirroring swaps the halves within the tiles, so the outermost columns change colour.
    e->m_Flags.Set(FDXF_MIRROR_X, true);
    Draw();
    EXPECT_EQ(scene.Pixel(5, 135), kGreenRgb);
    EXPECT_EQ(scene.Pixel(75, 135), kRedRgb);

    // Two rows of tiles: the rows going left are wound like the others, so none is culled.
    e->m_Flags.Set(FDXF_MIRROR_X, false);
    // The rows are 15 px high, so y 125 lies in the first and y 145 in the second.
    e->m_ImageTiles[1] = 2;
    Draw();
    EXPECT_EQ(scene.Pixel(5, 125), kRedRgb);
    EXPECT_EQ(scene.Pixel(5, 145), kRedRgb);
    EXPECT_EQ(scene.Pixel(75, 145), kGreenRgb);
}

TEST_F(FormDraw, ARotatedSpriteStandsOnItsSide)
{
    // 60 x 20 px turned by 90 degrees about its centre (100, 75).
    znFormDXElement* e = scene.Make(FDXK_LABEL, form, "e", 0.5f, 0.5f, 0.3f, 20.0f / 150);
    e->m_Color = 0xFFFFFFFF;
    e->SetRotation(90);
    FormScene::Finish(form);
    Draw();
    const FormScene::Box ink = scene.Ink();
    EXPECT_NEAR(ink.x1 - ink.x0 + 1, 20, 1);
    EXPECT_NEAR(ink.y1 - ink.y0 + 1, 60, 1);
    EXPECT_NEAR((ink.x0 + ink.x1) / 2.0, 100, 1);
    // Both points tell the turned shape from the unturned one: (100, 50) is only inside once the
    // long side stands upright, and (120, 75) would be inside the flat 60 x 20 rect.
    EXPECT_TRUE(e->HitTest(100, 50));
    EXPECT_FALSE(e->HitTest(120, 75));
}

TEST_F(FormDraw, StatesOfOneSpriteDoNotLeakIntoTheNext)
{
    // Linear filtering for the pass: a rotated sprite sets it again and must leave it so.
    scene.manager.m_SpriteFilters[0] = scene.manager.m_SpriteFilters[1] =
        scene.manager.m_SpriteFilters[2] = D3DTEXF_LINEAR;
    scene.Image("halves.png", 2, 1, {kRed, kGreen});
    // Made first so that it is drawn before the plain sprite; any filter state it leaves behind
    // would show there.
    znFormDXElement* turned = scene.Make(FDXK_LABEL, form, "turned", 0, 0, 0.1f, 0.1f);
    turned->m_Color = 0xFFFFFFFF;
    turned->SetRotation(10);
    znFormDXElement* plain = scene.Make(FDXK_LABEL, form, "plain", 0.5f, 0.5f, 0.4f, 0.1f);
    scene.SetImage(plain, "halves.png");
    plain->m_Color = 0xFFFFFFFF;
    FormScene::Finish(form);
    Draw();
    // {100, 180, 60, 75}: blended in the middle, as linear filtering does.
    const D3DCOLOR middle = scene.Pixel(140, 67);
    // Two texels are stretched over 80 px and column 140 lies on their border, so linear filtering
    // gives about half red and half green. Point filtering would leave one of them at 0.
    EXPECT_GT(middle >> 16, 0x40u);
    EXPECT_GT((middle >> 8) & 0xFF, 0x40u);
}

TEST_F(FormDraw, TextSitsInsideItsBox)
{
    znFormDXElement* e = scene.Make(FDXK_LABEL, form, "e", 0.1f, 0.2f, 0.8f, 0.4f);
    // With the sprite hidden, everything Ink finds is text.
    e->m_Color = 0x00000000;
    FormScene::Font(e, 48, 0xFFFFFFFF);
    e->SetText(u"Hello");
    FormScene::Finish(form);
    Draw();
    // {20, 180, 60, 120}
    const FormScene::Box ink = scene.Ink();
    ASSERT_FALSE(ink.empty());
    EXPECT_GE(ink.x0, 20);
    EXPECT_LE(ink.x1, 180);
    EXPECT_GE(ink.y0, 60);
    EXPECT_LE(ink.y1, 120);
    EXPECT_NEAR((ink.x0 + ink.x1) / 2.0, 100, 3);
    // The vertical tolerance is wider because the line is centred, not its ink: "Hello" has no
    // descenders, so its ink sits off the middle of the line.
    EXPECT_NEAR((ink.y0 + ink.y1) / 2.0, 90, 6);

    // Left and right put the text beside the box, not against its inner edges: left ends before
    // column 20 and right begins after 180. Centre left is the one that starts at the left edge
    // inside the box.
    struct Case {
        int32_t align;
        bool left, right;  // ink left of the box's left edge, right of its right edge
    } cases[] = {
        {FDXA_LEFT, true, false}, {FDXA_RIGHT, false, true}, {FDXA_CENTER_LEFT, false, false}};
    for (const Case& c : cases) {
        e->m_TextAlign = c.align;
        Draw();
        const FormScene::Box b = scene.Ink();
        EXPECT_EQ(b.x1 < 20, c.left) << c.align;
        EXPECT_EQ(b.x0 > 180, c.right) << c.align;
        if (c.align == FDXA_CENTER_LEFT) {
            EXPECT_NEAR(b.x0, 20, 3);
        }
    }

    // A label showing its value: the text, a blank and the value in brackets.
    e->m_TextAlign = FDXA_CENTER_LEFT;
    e->m_Flags.Set(FDXF_SHOW_VALUE, true);
    Draw();
    const FormScene::Box plain = scene.Ink();
    // The flag was already on for the frame before, so the growth comes from the value: "Hello"
    // becomes "Hello (3)". The left alignment makes the growth appear in x1.
    e->m_IntValue = 3;
    Draw();
    EXPECT_GT(scene.Ink().x1, plain.x1 + 10);
}

TEST_F(FormDraw, AFocusedTextEditShowsItsCaret)
{
    znFormDXElement* e = scene.Make(FDXK_TEXTEDIT, form, "e", 0.1f, 0.2f, 0.8f, 0.4f);
    e->m_Color = 0x00000000;
    FormScene::Font(e, 48, 0xFFFFFFFF);
    // A fixed left start means the caret behind the text can be seen as a larger x1; centred text
    // would spread both ways.
    e->m_TextAlign = FDXA_CENTER_LEFT;
    e->SetText(u"ab");
    FormScene::Finish(form);
    Draw();
    const FormScene::Box without = scene.Ink();
    form->SetFocus(e);
    Draw();
    EXPECT_GT(scene.Ink().x1, without.x1);
    // Empty, it still shows the caret.
    e->SetText(u"");
    Draw();
    EXPECT_FALSE(scene.Ink().empty());
}

TEST_F(FormDraw, TheSliderThumbSitsWhereTheValuePutsIt)
{
    // Track {20, 180} at y {60, 75}; thumb 20 px wide.
    znFormDXElement* s = scene.Make(FDXK_SLIDER, form, "s", 0.1f, 0.5f, 0.8f, 0.1f);
    s->m_SecondarySize[0] = 0.1f;
    s->m_SecondarySize[1] = 0.1f;
    s->m_Params = {0, 10, 1};
    s->m_Color = 0xFF00FF00;
    // At 0.9 wide this reaches column 200, so the thumb still has blue beneath it at its last
    // position.
    znFormDXElement* track = scene.Make(FDXK_LABEL, s, "track", 0.1f, 0.5f, 0.9f, 0.1f);
    track->m_Color = 0xFF0000FF;
    FormScene::Finish(form);
    struct Case {
        // The thumb's left edge travels the track's full 160 px: 20 + 5 / 10 * 160 = 100. At the
        // maximum it starts at 180 and covers columns up to 199.
        float value;
        int thumb;  // first column of the thumb
    } cases[] = {{0, 20}, {5, 100}, {10, 180}};
    for (const Case& c : cases) {
        EXPECT_TRUE(s->SetValue(znVariant(c.value)));
        Draw();
        EXPECT_EQ(scene.Pixel(c.thumb, 67), kGreenRgb) << c.value;
        EXPECT_EQ(scene.Pixel(c.thumb + 19, 67), kGreenRgb) << c.value;
        EXPECT_NE(scene.Pixel(c.thumb - 1, 67), kGreenRgb) << c.value;
    }
    // A range of 0 (a list's slider when every item fits) puts the thumb at the track start.
    s->m_Params = {0, 0, 1};
    // With equal ends, a place worked out as value over range would be 0 / 0, so this case needs
    // its own answer.
    s->m_FloatValue = 0;
    Draw();
    EXPECT_EQ(s->m_ScreenRect.x0, 20.0f);
    EXPECT_EQ(scene.Pixel(20, 67), kGreenRgb);
}

TEST_F(FormDraw, AListShowsItsRowsAndTheSelectedOne)
{
    znFormDXElement* list = scene.Make(FDXK_LIST, form, "list", 0.1f, 0.1f, 0.8f, 0.8f);
    list->m_Color = 0xFF000000;
    FormScene::Font(list, 48, 0xFFFFFFFF);
    list->m_FontDesc.selectedColor = 0xFF0000FF;
    znFormDXElement* bar = scene.Make(FDXK_SLIDER, list, "bar", 0.9f, 0.1f, 0.05f, 0.8f);
    bar->m_Color = 0x00000000;
    FormScene::Finish(form);
    // The number of rows that fit is known after layout, and the items and the selection below are
    // counted from it.
    form->Layout();
    ASSERT_GT(list->m_VisibleRows, 2);
    const int rows = list->m_VisibleRows;
    for (int i = 0; i < rows + 6; ++i) {
        // What SetValue does to a list depends on the variant's type: a string adds an item, an
        // integer selects one by index.
        std::string item = "item " + std::to_string(i);
        list->SetValue(znVariant(item.c_str()));
    }
    ASSERT_TRUE(list->SetValue(znVariant(rows + 2)));
    // The list scrolls just far enough to make the selection its last row: rows + 2 - (rows - 1) =
    // 3. With 8 rows, selecting item 10 shows items 3 to 10.
    EXPECT_EQ(list->m_FloatValue, 3.0f);
    ASSERT_EQ(list->m_TextRows.size(), size_t(rows));
    EXPECT_EQ(list->m_TextRows.front().text, u"item 3");
    const std::string lastItem = "item " + std::to_string(rows + 2);
    EXPECT_EQ(list->m_TextRows.back().text, std::u16string(lastItem.begin(), lastItem.end()));
    EXPECT_TRUE(list->m_TextRows.back().selected);
    scene.Frame(form);
    // The highlight lies behind the last row shown, inside the list.
    const FormScene::Box highlight = scene.Ink(kBlueRgb);
    ASSERT_FALSE(highlight.empty());
    const znRect r = list->m_ScreenRect;
    const znTextRow& last = list->m_TextRows.back();
    // A row's y is measured from the centre of the list's rect, so the centre is added to get a
    // screen row.
    EXPECT_NEAR(highlight.y0, r.CentreY() + last.y - 0.5f * 150 * 0.01f, 2);
    EXPECT_GE(highlight.x0, int(r.x0));
    EXPECT_LE(highlight.x1, int(r.x1));
    EXPECT_GT(highlight.y0, int(r.CentreY()));

    // A scroll position past the items shows only what there is.
    list->m_FloatValue = 1000;
    list->ScrollList();
    EXPECT_TRUE(list->m_TextRows.empty());
}

TEST_F(FormDraw, MasksHitOnlyTheOpaqueShapeAsDrawn)
{
    // Left half opaque, right half clear; mirrored, the other way round.
    std::vector<uint32_t> pixels(16 * 16);
    for (int y = 0; y < 16; ++y)
        for (int x = 0; x < 16; ++x) pixels[size_t(y * 16 + x)] = x < 8 ? kWhite : 0;
    scene.Image("shape.png", 16, 16, pixels);
    znFormDXElement* b = scene.Make(FDXK_BUTTON, form, "b", 0.1f, 0.1f, 0.4f, 0.4f);
    scene.SetImage(b, "shape.png");
    // Set before Layout, which is where the mask has to come into being.
    b->m_Flags.Set(FDXF_USE_MASK, true);
    FormScene::Finish(form);
    form->Layout();
    ASSERT_NE(b->m_Mask, nullptr);
    // {20, 100, 75, 135}
    EXPECT_TRUE(b->HitTest(30, 100));
    EXPECT_FALSE(b->HitTest(90, 100));
    // No new layout follows: HitTest applies the mirror flag itself, so the mask need not be
    // rebuilt. The rect's middle is column 60, with 30 and 90 on either side.
    b->m_Flags.Set(FDXF_MIRROR_X, true);
    EXPECT_FALSE(b->HitTest(30, 100));
    EXPECT_TRUE(b->HitTest(90, 100));
}

TEST_F(FormDraw, ImagesComeAndGoWithTheDevice)
{
    scene.Image("one.png", 2, 2, {kRed, kRed, kRed, kRed});
    znFormDXElement* e = scene.Make(FDXK_LABEL, form, "e", 0, 0, 0.5f, 0.5f);
    scene.SetImage(e, "one.png");
    // Marks the image as one that LoadOnDemand may drop and load again while the form itself
    // stays.
    e->m_Flags.Set(FDXF_IMG_UNLOAD, true);
    znFormDXElement* missing = scene.Make(FDXK_LABEL, form, "missing", 0.5f, 0.5f, 0.2f, 0.2f);
    scene.SetImage(missing, "nowhere.png");
    missing->m_Color = 0xFF00FF00;
    FormScene::Finish(form);
    form->Layout();
    EXPECT_NE(e->m_Texture, nullptr);
    EXPECT_FALSE(form->IsReady());  // one image could not be loaded
    scene.Frame(form);
    EXPECT_EQ(scene.Pixel(110, 70), kGreenRgb);  // a missing image draws the colour alone
    form->LoadOnDemand(false);
    EXPECT_EQ(e->m_Texture, nullptr);
    form->LoadOnDemand(true);
    EXPECT_NE(e->m_Texture, nullptr);
    form->ReleaseResources();
    EXPECT_EQ(e->m_Texture, nullptr);
    EXPECT_EQ(e->m_Font, nullptr);
}

}  // namespace

namespace {

TEST_F(FormDraw, DamagedCountsAskForNoHugeBuffer)
{
    // Tiles and steps from a damaged file are bounded before the batch sizes anything.
    znFormDXElement* tiled = scene.Make(FDXK_LABEL, form, "tiled", 0, 0, 0.5f, 0.5f);
    // 2^20 by 2^20 tiles would be 2^40 quads, which does not even fit in 32 bits, so the counts
    // must be bounded before they are multiplied.
    tiled->m_ImageTiles[0] = tiled->m_ImageTiles[1] = 1 << 20;
    znFormDXElement* steps = scene.Make(FDXK_PROGRESS, form, "steps", 0.5f, 0, 0.5f, 0.1f);
    steps->m_Params = {0, 1e9f, 1, 0};
    FormScene::Finish(form);
    steps->m_FloatValue = 1e9f;
    // At most 64 tiles each way, with up to four quads for each, which is 16384.
    EXPECT_LE(tiled->QuadCount(), 4 * 64 * 64);
    Draw();
    EXPECT_LT(scene.manager.m_SpriteBatch.GetCapacity(), 100000u);
}

TEST_F(FormDraw, MultiLineTextWrapsFromItsSourceText)
{
    znFormDXElement* e = scene.Make(FDXK_LABEL, form, "e", 0.1f, 0.1f, 0.4f, 0.8f);
    e->m_Color = 0x00000000;
    FormScene::Font(e, 48, 0xFFFFFFFF);
    e->m_TextAlign = FDXA_MULTILINE;
    // Wrapping writes line feeds into m_Text, so the unwrapped source has to be kept apart;
    // otherwise a later layout would wrap text that is already broken.
    e->SetText(u"one two three four");
    FormScene::Finish(form);
    Draw();
    EXPECT_NE(e->m_Text.find(u'\n'), std::u16string::npos);  // wrapped to the 80 px box
    const FormScene::Box wrapped = scene.Ink();
    // A value set later wraps from itself, not from the file's text.
    e->SetValue(znVariant("short"));
    Draw();
    EXPECT_EQ(e->m_Text, u"short");
    EXPECT_LT(scene.Ink().y1 - scene.Ink().y0, wrapped.y1 - wrapped.y0);

    e->m_TextAlign = FDXA_CENTER_MULTILINE;
    e->SetText(u"one two three four");
    Draw();
    // A fatal check, because the lines below index the second row.
    ASSERT_GE(e->m_TextRows.size(), 2u);
    EXPECT_EQ(e->m_TextRows[1].y - e->m_TextRows[0].y, e->m_TextRows[0].height);
    EXPECT_LT(e->m_TextRows[0].y, 0);  // rows stand about the rect's centre
}

TEST_F(FormDraw, TheIntroLetterboxMapsRectsAndHits)
{
    FormScene wide(1024, 768);
    if (!wide.Ready()) GTEST_SKIP();
    struct Case {
        // The aspect is relative to the screen's own. 16:9 over 4:3 is 1.333, so the width shrinks
        // to 1024 / 1.333 = 768 with 128 px on each side. Below 1 the height shrinks instead: 768
        // * 0.9375 = 720, leaving 24 px above and below.
        float aspect;
        int x0, x1, y0, y1;
    } cases[] = {{(16.0f / 9) / (4.0f / 3), 128, 896, 0, 768}, {0.9375f, 0, 1024, 24, 744}};
    for (const Case& c : cases) {
        wide.manager.m_Aspect = c.aspect;
        // The device is set again after each change of aspect, since this is the step that brings
        // the letterbox up to date.
        wide.manager.SetDevice(wide.window.device);
        const auto& box = wide.manager.m_LetterboxRect;
        EXPECT_EQ(box.x0, c.x0);
        EXPECT_EQ(box.x1, c.x1);
        EXPECT_EQ(box.y0, c.y0);
        EXPECT_EQ(box.y1, c.y1);
    }
    // During the intro an element's rect is drawn and hit in the letterbox.
    wide.manager.m_Aspect = (16.0f / 9) / (4.0f / 3);
    wide.manager.SetDevice(wide.window.device);
    wide.manager.m_Flags.Set(FDXM_INTRO, true);
    znFormDX* root = wide.Form("intro");
    znFormDXElement* e = wide.Make(FDXK_LABEL, root, "e", 0, 0, 0.5f, 0.5f);
    e->m_Color = 0xFFFF0000;
    FormScene::Finish(root);
    root->Layout();
    EXPECT_TRUE(e->HitTest(130, 700));
    // Without the letterbox the rect would begin at column 0 and contain this point. Mapped into
    // 128 to 896, the element covers 128 to 512 and column 100 lies in the bar.
    EXPECT_FALSE(e->HitTest(100, 700));
    wide.Frame(root);
    EXPECT_EQ(wide.Pixel(128, 767), 0xFF0000u);
    EXPECT_EQ(wide.Pixel(127, 767), 0u);
    EXPECT_EQ(wide.Pixel(511, 384), 0xFF0000u);
    EXPECT_EQ(wide.Pixel(513, 384), 0u);
}

TEST_F(FormDraw, EdgeFactorsFadeTheRunningLineAtItsSides)
{
    znFormDXElement* e = scene.Make(FDXK_LABEL, form, "e", 0, 0.5f, 1, 0.2f);  // {0, 200, 45, 75}
    FormScene::Finish(form);
    form->Layout();
    struct Case {
        // The fade covers 0.2 of half the width, which is 20 px at either side: 5 px from an edge
        // gives 5 / 20 = 0.25, and at 20 px it is already 1. Outside the rect, and on its top
        // edge, the factor is 0.
        float x, y, factor;
    } cases[] = {{100, 60, 1}, {5, 60, 0.25f}, {195, 60, 0.25f},
                 {-1, 60, 0},  {100, 45, 0},   {20, 60, 1}};
    for (const Case& c : cases)
        EXPECT_NEAR(e->EdgeFadeFactor(c.x, c.y, 0.2f), c.factor, 1e-4) << c.x << "," << c.y;
}

TEST_F(FormDraw, TheEditorSelectsMovesAlignsAndDeletes)
{
    scene.manager.m_Flags.Set(FDXM_EDITOR, true);
    znFormDXElement* a = scene.Make(FDXK_LABEL, form, "a", 0.1f, 0.1f, 0.2f, 0.2f);
    znFormDXElement* b = scene.Make(FDXK_BUTTON, form, "b", 0.5f, 0.5f, 0.2f, 0.2f);
    b->SetInvisible(true);  // drawn in the editor, but not picked
    FormScene::Finish(form);
    form->Layout();
    // The point lies on b, but b is invisible, so the form itself is the answer when no element
    // can be picked.
    EXPECT_EQ(form->TopmostAt(110, 60), form);
    EXPECT_EQ(form->TopmostAt(25, 110), a);
    // A press holds the element under the pointer; moves drag it.
    EXPECT_TRUE(form->OnMouseButton(0, true, 25, 110, nullptr, nullptr));
    EXPECT_TRUE(a->m_Flags.Test(FDXF_HELD));
    form->OnMouseMove(35, 100, nullptr, nullptr, nullptr);
    // The element moves by how far the pointer went, not to the pointer: 10 px from the press
    // takes x0 from 20 to 30.
    EXPECT_EQ(a->m_ScreenRect.x0, 30.0f);
    form->OnMouseButton(0, false, 35, 100, nullptr, nullptr);
    EXPECT_FALSE(a->m_Flags.Test(FDXF_HELD));
    // Ctrl selects; selected elements follow EditorDrag and snap to the grid.
    scene.manager.m_Flags.Set(FDXM_CTRL, true);
    form->OnMouseButton(0, true, 35, 100, nullptr, nullptr);
    form->OnMouseButton(0, false, 35, 100, nullptr, nullptr);
    EXPECT_TRUE(a->m_Flags.Test(FDXF_EDITOR_SELECTED));
    // The first call, with true, marks where the drag starts; the next moves the selection by the
    // difference, so x0 goes from 30 to 33.
    form->EditorDrag(0, 0, true);
    form->EditorDrag(3, 2, false);
    EXPECT_EQ(a->m_ScreenRect.x0, 33.0f);
    form->EditorAlign();
    const float cw = scene.manager.GridCellWidth(), ch = scene.manager.GridCellHeight();
    // Alignment puts the element's centre, not its corner, on the grid, so the remainder after
    // dividing by the cell size is close to 0.
    EXPECT_NEAR(std::fmod(a->m_ScreenRect.CentreX(), cw), 0, 0.5);
    EXPECT_NEAR(std::fmod(a->m_ScreenRect.CentreY(), ch), 0, 0.5);
    Draw();  // outlines every element
    EXPECT_FALSE(scene.Ink(0xFFFF00).empty());
    EXPECT_FALSE(scene.Ink(0x00FF00).empty());
    form->EditorDeleteSelected();
    // The selected element has left the form, so `a` must not be used from here on; b was never
    // selected and moves up to index 0.
    EXPECT_EQ(form->m_Children.size(), 1u);
    EXPECT_EQ(form->ChildAt(0), b);
    scene.manager.m_Flags.Set(FDXM_EDITOR, false);
}

}  // namespace
