// Input, animation and events of form elements, driven by window messages from the Win32
// stand-in's queue (mouse and keys pushed as SDL events, as the window receives them).
#include "tests/engine/ui/form_fixture.h"

#include <gtest/gtest.h>

namespace {

using zn::test::FormEvent;
using zn::test::FormScene;

class FormInput : public ::testing::Test {
protected:
    void SetUp() override
    {
        if (!scene.Ready()) GTEST_SKIP() << "no device or no DejaVu font";
        form = scene.Form("input");
        scene.Route(form);
    }
    void Lay()
    {
        FormScene::Finish(form);
        form->Layout();
    }
    void Update(uint32_t ms) { form->Update(ms, scene.manager.m_Callback, &scene); }
    std::vector<int> Codes(znFormDXElement* e) const
    {
        std::vector<int> out;
        for (const FormEvent& ev : scene.events)
            if (ev.element == e) out.push_back(ev.code);
        return out;
    }
    FormScene scene{200, 150};
    znFormDX* form = nullptr;
};

TEST_F(FormInput, HoverAndPressChangeTheFrameAndAClickReportsOnce)
{
    scene.Sheet("button.png", 4, 1, 4,
                {zn::test::Rgba(255, 0, 0), zn::test::Rgba(0, 255, 0), zn::test::Rgba(0, 0, 255),
                 zn::test::Rgba(255, 255, 255)});
    znFormDXElement* b = scene.Make(FDXK_BUTTON, form, "b", 0.25f, 0.4f, 0.5f, 0.2f);
    scene.SetImage(b, "button.png", {4, 1, 0, 1, 2, 3});
    b->m_Color = 0xFFFFFFFF;
    Lay();  // {50, 150, 60, 90}
    scene.Frame(form);
    EXPECT_EQ(scene.Pixel(100, 75), 0xFF0000u);

    scene.MouseMove(100, 75);
    EXPECT_TRUE(b->m_Flags.Test(FDXF_HOVER));
    scene.Frame(form);
    EXPECT_EQ(scene.Pixel(100, 75), 0x00FF00u);

    scene.Button(true, 100, 75);
    scene.Frame(form);
    EXPECT_EQ(scene.Pixel(100, 75), 0x0000FFu);
    EXPECT_EQ(scene.Pixel(51, 75), 0u);  // shifted by the press offset
    EXPECT_EQ(scene.Pixel(52, 75), 0x0000FFu);

    scene.Button(false, 100, 75);
    scene.Frame(form);
    EXPECT_EQ(scene.Pixel(100, 75), 0x00FF00u);

    EXPECT_EQ(Codes(b), (std::vector<int>{FDXE_MOUSE_ENTER, FDXE_PRESS, FDXE_CLICK}));
    const auto clicks = scene.Of(FDXE_CLICK);
    ASSERT_EQ(clicks.size(), 1u);
    EXPECT_EQ(clicks[0].element, b);
    EXPECT_EQ(clicks[0].root, form);
    EXPECT_EQ(clicks[0].lastValue, 0);  // the left button
    EXPECT_EQ(clicks[0].visualState, 1);
    EXPECT_EQ(scene.Of(FDXE_PRESS)[0].visualState, 0);
    EXPECT_EQ(scene.Of(FDXE_MOUSE_ENTER)[0].visualState, 2);

    // The form behind took the press and the release as well.
    ASSERT_TRUE(Codes(form).empty());  // the button handled them: the form sends nothing

    scene.MouseMove(10, 10);
    EXPECT_FALSE(b->m_Flags.Test(FDXF_HOVER));
    EXPECT_EQ(Codes(b).back(), FDXE_MOUSE_LEAVE);
    EXPECT_EQ(b->m_VisualState, 3);
}

TEST_F(FormInput, AButtonPressedAndReleasedElsewhereStillClicks)
{
    znFormDXElement* b = scene.Make(FDXK_BUTTON, form, "b", 0.25f, 0.4f, 0.5f, 0.2f);
    Lay();
    scene.Button(true, 100, 75, SDL_BUTTON_RIGHT);
    scene.MouseMove(190, 140);
    scene.Button(false, 190, 140, SDL_BUTTON_RIGHT);
    EXPECT_EQ(Codes(b), (std::vector<int>{FDXE_PRESS, FDXE_CLICK}));
    EXPECT_EQ(scene.Of(FDXE_CLICK)[0].lastValue, 2);
    // Released outside the window: the coordinates are a word each, never "any point".
    znFormDXElement* c = scene.Make(FDXK_CHECKBOX, form, "c", 0, 0, 1, 1);
    Lay();
    scene.Button(true, 10, 10);
    scene.Button(false, -5, -5);
    EXPECT_FALSE(c->m_Flags.Test(FDXF_PRESSED));
}

TEST_F(FormInput, CheckboxesToggleOnTheReleaseAlone)
{
    znFormDXElement* c = scene.Make(FDXK_CHECKBOX, form, "c", 0.25f, 0.4f, 0.5f, 0.2f);
    Lay();
    scene.Button(true, 100, 75);
    EXPECT_TRUE(scene.Of(FDXE_CLICK).empty());
    scene.Button(false, 100, 75);
    EXPECT_TRUE(c->m_Flags.Test(FDXF_PRESSED));
    ASSERT_EQ(scene.Of(FDXE_CLICK).size(), 1u);
    scene.Button(true, 100, 75, SDL_BUTTON_RIGHT);
    scene.Button(false, 100, 75, SDL_BUTTON_RIGHT);
    EXPECT_FALSE(c->m_Flags.Test(FDXF_PRESSED));
    EXPECT_EQ(scene.Of(FDXE_CLICK).back().lastValue, 2);
    // No double-click messages reach the game's window: two quick clicks are two clicks.
    scene.Click(100, 75);
    scene.Button(true, 100, 75, SDL_BUTTON_LEFT, 2);
    scene.Button(false, 100, 75, SDL_BUTTON_LEFT, 2);
    EXPECT_EQ(scene.Of(FDXE_CLICK).size(), 4u);
    EXPECT_TRUE(scene.Of(FDXE_DOUBLE_CLICK).empty());
    EXPECT_EQ(std::count(scene.seen.begin(), scene.seen.end(), UINT(WM_LBUTTONDBLCLK)), 0);
    EXPECT_TRUE(form->OnDoubleClick(0, 100, 75, scene.manager.m_Callback, &scene));
    EXPECT_EQ(scene.Of(FDXE_DOUBLE_CLICK).size(), 1u);
}

TEST_F(FormInput, WithoutACallbackStateChangesButNothingIsSent)
{
    znFormDXElement* b = scene.Make(FDXK_BUTTON, form, "b", 0.25f, 0.4f, 0.5f, 0.2f);
    Lay();
    scene.manager.m_Callback = nullptr;
    scene.Button(true, 100, 75);
    EXPECT_TRUE(b->m_Flags.Test(FDXF_PRESSED));
    EXPECT_EQ(b->m_VisualState, 4);
    EXPECT_EQ(b->m_LastValue, 0);
    EXPECT_TRUE(scene.events.empty());
}

TEST_F(FormInput, TheFrontButtonTakesTheHoverAndGrowsOnce)
{
    znFormDXElement* grower = scene.Make(FDXK_BUTTON, form, "grower", 0, 0.9f, 0.2f, 0.1f);
    znFormDXElement* back = scene.Make(FDXK_BUTTON, form, "back", 0.1f, 0.1f, 0.5f, 0.5f);
    znFormDXElement* front = scene.Make(FDXK_BUTTON, form, "front", 0.3f, 0.3f, 0.5f, 0.5f);
    grower->m_MouseOverOffset = 4;
    Lay();
    scene.MouseMove(30, 120);  // on the back one alone
    EXPECT_TRUE(back->m_Flags.Test(FDXF_HOVER));
    scene.MouseMove(100, 80);  // on both: the later sibling is in front
    EXPECT_TRUE(front->m_Flags.Test(FDXF_HOVER));
    EXPECT_FALSE(back->m_Flags.Test(FDXF_HOVER));
    EXPECT_EQ(Codes(back).back(), FDXE_MOUSE_LEAVE);
    EXPECT_FALSE(form->m_Flags.Test(FDXF_HOVER));  // the form lost it to its children

    // {0, 40, 0, 15}: taking the hover grows it and brings it to the front.
    const znRect rest = grower->m_ScreenRect;
    scene.MouseMove(20, 5);
    EXPECT_EQ(grower->m_ScreenRect.x0, rest.x0 - 4);
    EXPECT_EQ(form->m_Children.back(), grower);
    EXPECT_LT(grower->m_Depth, front->m_Depth);
    // Hidden while hovered, shown and hovered again: it grows once, not twice.
    grower->SetInvisible(true);
    EXPECT_EQ(grower->m_ScreenRect.x1, rest.x1);
    grower->SetInvisible(false);
    scene.MouseMove(21, 6);
    EXPECT_EQ(grower->m_ScreenRect.x1, rest.x1 + 4);
    grower->SetDisabled(true);
    grower->SetDisabled(false);
    grower->m_Flags.Set(FDXF_HOVER, true);
    grower->ResetInputState();
    EXPECT_EQ(grower->m_ScreenRect.x1, rest.x1);
    scene.MouseMove(100, 140);
    EXPECT_EQ(grower->m_ScreenRect.x1, rest.x1);
}

TEST_F(FormInput, ASliderDragsBetweenItsBounds)
{
    // Track {20, 180}, thumb 20 px wide; steps of 1 from 0 to 10, 16 px each.
    znFormDXElement* s = scene.Make(FDXK_SLIDER, form, "volume", 0.1f, 0.5f, 0.8f, 0.1f);
    s->m_SecondarySize[0] = 0.1f;
    s->m_SecondarySize[1] = 0.1f;
    s->m_Params = {0, 10, 1};
    s->m_Text = u"%.0f";
    znFormDXElement* label = scene.Make(FDXK_LABEL, s, "value", 0.1f, 0.6f, 0.4f, 0.1f);
    znFormDXElement* plus = scene.Make(FDXK_BUTTON, s, "+", 0.8f, 0.8f, 0.1f, 0.1f);
    znFormDXElement* minus = scene.Make(FDXK_BUTTON, s, "-", 0.0f, 0.8f, 0.1f, 0.1f);
    Lay();
    EXPECT_EQ(label->m_Text, u"0");
    scene.Frame(form);  // places the thumb
    scene.Button(true, 30, 67);
    EXPECT_TRUE(s->m_Flags.Test(FDXF_HELD));
    // The thumb's left edge a quarter along the track: 2.5 steps, rounded down.
    scene.MouseMove(20 + 40 + 10, 67);
    EXPECT_EQ(s->m_FloatValue, 2.0f);
    // Three quarters: 7.5 steps, rounded up.
    scene.MouseMove(20 + 120 + 10, 67);
    EXPECT_EQ(s->m_FloatValue, 8.0f);
    EXPECT_EQ(label->m_Text, u"8");
    // Off the track's end it stays where it was.
    scene.MouseMove(199, 67);
    EXPECT_EQ(s->m_FloatValue, 8.0f);
    scene.MouseMove(5, 67);
    EXPECT_EQ(s->m_FloatValue, 8.0f);
    scene.Frame(form);
    scene.Button(false, int(s->m_ScreenRect.CentreX()), 67);
    EXPECT_FALSE(s->m_Flags.Test(FDXF_HELD));
    EXPECT_EQ(scene.Of(FDXE_SLIDER_DRAG).size(), 4u);
    EXPECT_EQ(Codes(s).front(), FDXE_PRESS);
    EXPECT_EQ(Codes(s).back(), FDXE_CLICK);

    // "+" and "-" step, snapping to the ends; at an end the press makes the slider the form's
    // pressed element, which the form hands the release wherever it happens.
    scene.events.clear();
    s->m_FloatValue = 9.996f;
    scene.Button(true, 170, 22);  // "+"
    EXPECT_EQ(s->m_FloatValue, 9.996f);
    EXPECT_EQ(form->GetPressedElement(), s);
    scene.Button(false, 5, 140);
    EXPECT_EQ(form->GetPressedElement(), nullptr);
    s->m_FloatValue = 9.0f;
    scene.Click(170, 22);
    EXPECT_EQ(s->m_FloatValue, 10.0f);
    scene.Click(10, 22);  // "-"
    EXPECT_EQ(s->m_FloatValue, 9.0f);
    EXPECT_EQ(label->m_Text, u"9");
    EXPECT_FALSE(Codes(plus).empty());
    EXPECT_FALSE(Codes(minus).empty());
    EXPECT_EQ(Codes(s), (std::vector<int>{FDXE_CLICK, FDXE_PRESS, FDXE_PRESS}));
    // A press on the value label jumps there.
    scene.Click(20 + 40 + 10, 55);
    EXPECT_EQ(s->m_FloatValue, 2.0f);
}

TEST_F(FormInput, ATextEditTakesTypedCharactersAndRefusesFilteredOnes)
{
    znFormDXElement* panel = scene.Make(FDXK_LABEL, form, "panel", 0, 0, 1, 1);
    znFormDXElement* edit = scene.Make(FDXK_TEXTEDIT, panel, "name", 0.1f, 0.4f, 0.8f, 0.2f);
    FormScene::Font(edit, 48, 0xFFFFFFFF);
    Lay();
    scene.Type(SDL_SCANCODE_A);  // no focus yet
    EXPECT_EQ(edit->m_Text, u"");
    scene.Click(100, 75);
    EXPECT_TRUE(edit->m_Flags.Test(FDXF_FOCUS));
    EXPECT_EQ(form->GetFocusedElement(), edit);
    EXPECT_EQ(Codes(edit), (std::vector<int>{FDXE_PRESS, FDXE_CLICK}));
    scene.events.clear();

    scene.Type(SDL_SCANCODE_A);
    scene.Key(SDL_SCANCODE_LSHIFT, true, KMOD_LSHIFT);
    scene.Type(SDL_SCANCODE_B, KMOD_LSHIFT);
    scene.Type(SDL_SCANCODE_MINUS, KMOD_LSHIFT);  // "_"
    scene.Type(SDL_SCANCODE_7, KMOD_LSHIFT);  // "&" is refused
    scene.Type(SDL_SCANCODE_5, KMOD_LSHIFT);  // "%" too
    scene.Key(SDL_SCANCODE_LSHIFT, false);
    scene.Type(SDL_SCANCODE_1);
    scene.Type(SDL_SCANCODE_PERIOD);
    scene.Type(SDL_SCANCODE_SPACE);
    scene.Type(SDL_SCANCODE_EQUALS);  // "=" is refused
    EXPECT_EQ(edit->m_Text, u"aB_1. ");
    EXPECT_EQ(edit->m_SourceText, edit->m_Text);
    scene.Type(SDL_SCANCODE_BACKSPACE);
    EXPECT_EQ(edit->m_Text, u"aB_1.");
    scene.Type(SDL_SCANCODE_RETURN);
    EXPECT_EQ(edit->m_Text, u"aB_1.");
    const auto keys = scene.Of(FDXE_KEY);
    ASSERT_EQ(keys.size(), 8u);
    EXPECT_EQ(keys[0].lastKey, 'A');
    EXPECT_EQ(keys[6].lastKey, VK_BACK);
    EXPECT_EQ(keys[7].lastKey, VK_RETURN);
    EXPECT_EQ(keys[7].root, form);

    // A full box takes no further character, but Backspace and Enter still.
    for (int i = 0; i < 60; ++i) scene.Type(SDL_SCANCODE_W);
    const std::u16string full = edit->m_Text;
    EXPECT_LT(full.size(), 60u);
    int w = 0, h = 0;
    edit->GetFont()->MeasureText((full + u"|").c_str(), 1, &w, &h);
    EXPECT_GE(float(w), edit->m_ScreenRect.Width());  // why the next one was refused
    scene.events.clear();
    EXPECT_FALSE(edit->OnKey('W', 0x00110001, true, scene.manager.m_Callback, &scene));
    EXPECT_TRUE(edit->OnKey(VK_BACK, 0x000E0001, true, scene.manager.m_Callback, &scene));
    EXPECT_TRUE(edit->OnKey(VK_RETURN, 0x001C0001, true, scene.manager.m_Callback, &scene));
    EXPECT_EQ(scene.Of(FDXE_KEY).size(), 2u);
}

TEST_F(FormInput, ATextEditInANestedFormLeavesThatElementAlone)
{
    // A "form" nested inside a form is a plain element: the real form keeps the focus.
    znFormDXElement* nested = scene.Make(FDXK_FORM, form, "nested", 0, 0, 1, 1);
    znFormDXElement* edit = scene.Make(FDXK_TEXTEDIT, nested, "name", 0.1f, 0.4f, 0.8f, 0.2f);
    Lay();
    scene.Click(100, 75);
    EXPECT_EQ(form->GetFocusedElement(), edit);
    ASSERT_FALSE(scene.Of(FDXE_PRESS).empty());
    EXPECT_EQ(scene.Of(FDXE_PRESS)[0].root, nested);  // the events still name the nearest
    // Without any real form above it, nothing holds the focus and nothing breaks.
    znFormDXElement loose(FDXK_FORM, &scene.manager);
    znFormDXElement* alone = scene.Make(FDXK_TEXTEDIT, &loose, "alone", 0, 0, 1, 1);
    FormScene::Finish(&loose);
    loose.Layout();
    EXPECT_FALSE(alone->OnMouseButton(0, true, 10, 10, nullptr, nullptr));
    EXPECT_FALSE(alone->m_Flags.Test(FDXF_FOCUS));
}

TEST_F(FormInput, ListsStepCycleAndSelectRows)
{
    znFormDXElement* list = scene.Make(FDXK_LIST, form, "modes", 0.1f, 0.6f, 0.8f, 0.2f);
    list->m_Flags.Set(FDXF_CYCLED, false);
    Lay();
    list->m_Items = {u"a", u"b", u"c"};
    scene.Click(100, 45);  // no selection yet: nothing
    EXPECT_EQ(list->m_IntValue, -1);
    list->SetValue(znVariant(0));
    for (int expected : {1, 2, 2}) {
        scene.Click(100, 45);
        EXPECT_EQ(list->m_IntValue, expected);
    }
    EXPECT_EQ(Codes(list), (std::vector<int>{FDXE_PRESS, FDXE_PRESS}));
    EXPECT_EQ(list->m_Text, u"c");
    list->m_Flags.Set(FDXF_CYCLED, true);
    scene.Click(100, 45);
    EXPECT_EQ(list->m_IntValue, 0);

    // With a slider: a press on a row selects it.
    znFormDXElement* rows = scene.Make(FDXK_LIST, form, "rows", 0.1f, 0.0f, 0.6f, 0.5f);
    FormScene::Font(rows, 48, 0xFFFFFFFF);
    scene.Make(FDXK_SLIDER, rows, "bar", 0.7f, 0.0f, 0.05f, 0.5f);
    Lay();
    for (const char* item : {"one", "two", "three", "four", "five", "six", "seven", "eight"})
        rows->SetValue(znVariant(item));
    rows->SetValue(znVariant(0));
    ASSERT_GE(rows->m_TextRows.size(), 2u);
    const znRect r = rows->m_ScreenRect;
    const znTextRow& second = rows->m_TextRows[1];
    scene.Click(int(r.CentreX()), int(r.CentreY() + second.y + second.height / 2));
    EXPECT_EQ(rows->m_IntValue, 1);
    EXPECT_TRUE(rows->m_TextRows[1].selected);
    EXPECT_FALSE(rows->m_TextRows[0].selected);
}

TEST_F(FormInput, DraggableLabelsFollowThePointer)
{
    znFormDXElement* label = scene.Make(FDXK_LABEL, form, "card", 0.1f, 0.1f, 0.2f, 0.2f);
    label->m_Flags.Set(FDXF_DRAG_ENABLE, true);
    znFormDXElement* inside = scene.Make(FDXK_LABEL, label, "inside", 0.15f, 0.15f, 0.05f, 0.05f);
    Lay();  // {20, 60, 105, 135}
    scene.Button(true, 25, 110);
    scene.MouseMove(45, 100);
    scene.Button(false, 45, 100);
    EXPECT_EQ(label->m_ScreenRect.x0, 40.0f);
    EXPECT_EQ(label->m_ScreenRect.y0, 95.0f);
    EXPECT_FLOAT_EQ(label->m_Pos[0], 0.2f);
    EXPECT_FLOAT_EQ(inside->m_ScreenRect.x0, 50.0f);
    EXPECT_EQ(scene.Of(FDXE_DRAG).size(), 1u);
    scene.MouseMove(100, 100);
    EXPECT_EQ(label->m_ScreenRect.x0, 40.0f);  // released: no longer held
}

TEST_F(FormInput, TweensReachTheirTargetAndReportTheEnd)
{
    znFormDXElement* e = scene.Make(FDXK_LABEL, form, "e", 0, 0, 0.1f, 0.1f);
    Lay();  // {0, 20, 135, 150}
    e->AddTask({znTweenTask::kMoveX, 100, 0, 30});  // 100 px a second up to 30 px
    e->AddTask({znTweenTask::kAlpha, -1, 1, 0.5f});
    for (int i = 0; i < 10; ++i) Update(100);
    EXPECT_FLOAT_EQ(e->m_ScreenRect.x0, 30.0f);
    EXPECT_FLOAT_EQ(e->m_AlphaMultiplier, 0.5f);
    EXPECT_TRUE(e->m_Tasks.empty());
    const auto done = scene.Of(FDXE_TASKS_DONE);
    ASSERT_EQ(done.size(), 1u);
    EXPECT_EQ(done[0].element, e);

    // To a point; one already there ends at once without moving (no direction to normalise).
    scene.events.clear();
    e->AddTask({znTweenTask::kMoveToPoint, 0.1f, 140, 142.5f});
    int updates = 0;
    while (!e->m_Tasks.empty() && updates < 1000) {
        Update(17);
        ++updates;
    }
    EXPECT_NEAR(e->m_ScreenRect.CentreX(), 140, 1);
    EXPECT_NEAR(e->m_ScreenRect.CentreY(), 142.5, 1);
    EXPECT_LE(updates, 80);
    e->AddTask(
        {znTweenTask::kMoveToPoint, 0.1f, e->m_ScreenRect.CentreX(), e->m_ScreenRect.CentreY()});
    Update(17);
    EXPECT_TRUE(e->m_Tasks.empty());
    EXPECT_TRUE(std::isfinite(e->m_ScreenRect.x0));
    EXPECT_EQ(scene.Of(FDXE_TASKS_DONE).size(), 2u);
}

TEST_F(FormInput, FrameAnimationsAndTextureScroll)
{
    znFormDXElement* once = scene.Make(FDXK_LABEL, form, "once", 0, 0, 0.1f, 0.1f);
    once->m_AniColumns = 4;
    once->m_LastFrame = 3;
    once->m_AniSpeed = 4;
    once->m_AniType = FDXANI_ONE_WAY;
    znFormDXElement* loop = scene.Make(FDXK_LABEL, form, "loop", 0, 0, 0.1f, 0.1f);
    loop->m_AniColumns = 3;
    loop->m_LastFrame = 2;
    loop->m_AniSpeed = 10;
    znFormDXElement* bounce = scene.Make(FDXK_LABEL, form, "bounce", 0, 0, 0.1f, 0.1f);
    bounce->m_AniColumns = 3;
    bounce->m_LastFrame = 2;
    bounce->m_AniSpeed = 10;
    bounce->m_AniType = FDXANI_PING_PONG;
    znFormDXElement* scroll = scene.Make(FDXK_LABEL, form, "scroll", 0, 0, 0.1f, 0.1f);
    scroll->m_ImageTranslation[0] = 100;
    Lay();
    EXPECT_TRUE(scroll->m_Flags.Test(FDXF_SCROLL));
    for (int i = 0; i < 12; ++i) Update(110);
    EXPECT_EQ(Codes(once), (std::vector<int>(3, FDXE_ANIMATION_STEP)));
    EXPECT_EQ(once->m_CurrentFrame, 3);
    EXPECT_EQ(once->m_ImageParams[2], 3);
    // A frame per update at most: 12 frames, a wrap after every third.
    EXPECT_EQ(Codes(loop), (std::vector<int>(4, FDXE_ANIMATION_CYCLE)));
    // 0 1 2, turn, 1 0, turn (a cycle), 1 2, turn, 1 0, turn (a cycle): back at 0 twice.
    EXPECT_EQ(Codes(bounce), (std::vector<int>(2, FDXE_ANIMATION_CYCLE)));
    // 0.11 a step: past 1 after the tenth, it starts again from 0.
    EXPECT_NEAR(scroll->m_Scroll[0], 0.22f, 1e-4);
    // Disabled animations stand still.
    once->m_Flags.Set(FDXF_ANI_DISABLED, true);
    loop->m_Flags.Set(FDXF_ANI_DISABLED, true);
    const int frame = loop->m_CurrentFrame;
    Update(500);
    EXPECT_EQ(loop->m_CurrentFrame, frame);
}

}  // namespace
