// The form manager with files of its own forms folder: keys and paths, the reading of element
// trees, showing and hiding with fades, the visible list, messages routed to every visible form,
// callbacks that change the forms while the manager walks them, the intro slides, cursors and
// icon-bar registration.
#include "tests/engine/ui/form_fixture.h"

#include <gtest/gtest.h>

#include <cmath>
#include <string>

#include "engine/ui/form_bar.h"
#include "engine/ui/form_kinds.h"
#include "engine/ui/text_block.h"

namespace {

using zn::test::FormScene;

class FormManager : public ::testing::Test {
protected:
    void SetUp() override
    {
        if (!scene.Ready()) GTEST_SKIP() << "no device or no DejaVu font";
        scene.Sheet("white.png", 1, 1, 8, {0xFFFFFFFF});
        scene.Sheet("red.png", 1, 1, 8, {0xFF0000FF});
    }
    // n updates of ms each.
    void Run(int n, uint32_t ms)
    {
        for (int i = 0; i < n; ++i) scene.manager.Update(ms);
    }
    bool Listed(znFormDX* form) const
    {
        const auto& v = scene.manager.m_Visible;
        return std::find(v.begin(), v.end(), form) != v.end();
    }

    FormScene scene;
};

TEST_F(FormManager, FormFilesRegisterUnderThePathAndTheEntryName)
{
    scene.Forms("Menu.xml", R"(<forms>
        <form name="Main"><label name="a"/></form>
        <cursor name="Main"/>
        <form><label name="nameless"/></form>
        <form name="Other"/>
      </forms>)");
    scene.Forms("bad.xml", "<notforms><form name='x'/></notforms>");
    znFormDXManager& m = scene.manager;

    // A file path alone takes the first form entry, known by both names.
    znFormDX* main = m.GetForm("MENU");
    ASSERT_NE(main, nullptr);
    EXPECT_EQ(main->m_Name, "menu\\main");
    EXPECT_EQ(m.FindForm("menu"), main);
    EXPECT_EQ(m.FindForm("menu\\main"), main);
    EXPECT_EQ(m.GetForm("Menu\\Main"), main);
    // Another spelling of the path is another key, so another form object.
    znFormDX* slashed = m.GetForm("menu/main");
    ASSERT_NE(slashed, nullptr);
    EXPECT_NE(slashed, main);
    EXPECT_EQ(slashed->m_Name, "menu/main");
    EXPECT_EQ(m.GetForm("menu/other")->m_Name, "menu/other");
    // A path ending in its separator takes the first entry under that key alone.
    znFormDX* first = m.GetForm("menu/");
    ASSERT_NE(first, nullptr);
    EXPECT_EQ(first->m_Name, "menu/");
    EXPECT_NE(first->FindElement("a"), nullptr);

    for (const char* path : {"", "missing", "bad", "menu/nowhere", "menu\\nameless"})
        EXPECT_EQ(m.GetForm(path), nullptr) << path;
    EXPECT_EQ(m.m_Forms.size(), 5u);
    // Every load told the game.
    EXPECT_EQ(scene.Of(FDXE_FORM_LOADED).size(), 4u);
    EXPECT_EQ(scene.Of(FDXE_FORM_LOADED)[0].root, main);
    EXPECT_EQ(scene.Of(FDXE_FORM_LOADED)[0].element, main);
}

TEST_F(FormManager, ASecondKeyNeverTakesTheFormAnotherKeyHolds)
{
    scene.Forms("menu.xml", R"(<forms><form name="Main"/></forms>)");
    znFormDXManager& m = scene.manager;
    znFormDX* byName = m.GetForm("menu\\main");
    ASSERT_NE(byName, nullptr);
    znFormDX* byFile = m.GetForm("menu");
    ASSERT_NE(byFile, nullptr);
    EXPECT_NE(byFile, byName);
    // The form loaded first keeps its key; the other stays under its own, and Clear deletes
    // both (a leak under the sanitizers otherwise).
    EXPECT_EQ(m.FindForm("menu\\main"), byName);
    EXPECT_EQ(m.FindForm("menu"), byFile);
}

TEST_F(FormManager, ElementTreesReadWithTheirKindsDepthsAndTexts)
{
    // "Caf\xe9" in the ANSI code page: the file names no encoding.
    scene.Forms("tree.xml", std::string(R"(<forms><form name="Tree" font_name="Caf)") + "\xe9" +
                                R"(.ttf">
        <slider name="Volume" params="0 10 1"><label name="Value"/></slider>
        <Form name="Inner"><Label name="Deep"/></Form>
        <label><button name="Lost"/></label>
        <gadget name="Odd"><button name="AlsoLost"/></gadget>
        <label name="Same"/><label name="same"/>
        <textblock name="Block" text="x"/> <clock name="Clock"/> <counter name="Counter" value="12"/>
        <merge name="Merge" merge_speed="2"/> <pdapassword name="Code"/> <logo name="Logo"/>
        <cursor name="Pointer" hit_point="0.25 0.5"/>
      </form></forms>)");
    scene.Forms("utf.xml", R"(<?xml version="1.0" encoding="utf-8"?>
      <forms><form name="U"><label name="L" text="caf&#233;"/></form></forms>)");
    znFormDXManager& m = scene.manager;
    znFormDX* form = m.GetForm("tree");
    ASSERT_NE(form, nullptr);
    EXPECT_EQ(form->m_FontDesc.name, u"Caf\u00e9.ttf");

    // A slider sits 0.06 below its parent's reading depth, every other kind 0.03.
    EXPECT_NEAR(form->FindElement("volume")->m_Depth, 0.91f, 1e-5);
    EXPECT_NEAR(form->FindElement("volume/value")->m_Depth, 0.91f, 1e-5);
    znFormDXElement* inner = form->FindElement("inner");
    ASSERT_NE(inner, nullptr);
    EXPECT_EQ(inner->m_Kind, FDXK_FORM);
    EXPECT_EQ(inner->AsForm(), nullptr);
    EXPECT_NE(form->FindElement("inner/deep"), nullptr);
    EXPECT_EQ(form->FindElement("lost"), nullptr);
    EXPECT_EQ(form->FindElement("odd"), nullptr);
    EXPECT_EQ(form->FindElement("odd/alsolost"), nullptr);
    EXPECT_NE(form->FindElement("same_1"), nullptr);

    EXPECT_NE(dynamic_cast<znFormDXTextBlock*>(form->FindElement("block")), nullptr);
    EXPECT_NE(dynamic_cast<znFormDXClock*>(form->FindElement("clock")), nullptr);
    EXPECT_EQ(form->FindElement("counter")->m_IntValue, 12);
    auto* merge = dynamic_cast<znFormDXMerge*>(form->FindElement("merge"));
    ASSERT_NE(merge, nullptr);
    EXPECT_EQ(merge->m_MergeSpeed, 2.0f);
    EXPECT_TRUE(merge->m_Flags.Test(FDXF_DISABLED));
    EXPECT_NE(dynamic_cast<znFormDXPDAPassword*>(form->FindElement("code")), nullptr);
    EXPECT_NE(dynamic_cast<znFormDXLogo*>(form->FindElement("logo")), nullptr);
    auto* pointer = dynamic_cast<znFormDXCursor*>(form->FindElement("pointer"));
    ASSERT_NE(pointer, nullptr);
    EXPECT_EQ(pointer->m_HotSpot[0], 0.25f);
    EXPECT_EQ(pointer->m_HotSpot[1], 0.5f);

    // A character reference of a UTF-8 file is one character.
    znFormDX* utf = m.GetForm("utf");
    ASSERT_NE(utf, nullptr);
    EXPECT_EQ(utf->FindElement("l")->m_Text, u"caf\u00e9");
}

TEST_F(FormManager, FadesRunBothWaysAndTheShowTimeHidesOnce)
{
    scene.Forms("fade.xml", R"(<forms><form name="F" fade_time_msec="500">
        <label name="L" img_name="white.png" pos="0 0" size="1 1"/></form>
        <form name="Timed" show_time_msec="3000"/></forms>)");
    znFormDXManager& m = scene.manager;
    znFormDX* form = m.GetForm("fade");
    ASSERT_NE(form, nullptr);
    znFormDXElement* label = form->FindElement("l");

    m.ShowForm(form, true);
    EXPECT_TRUE(form->IsFading());
    EXPECT_EQ(label->m_AlphaMultiplier, 0.0f);
    Run(1, 200);
    EXPECT_NEAR(label->m_AlphaMultiplier, 0.4f, 1e-5);
    // Hidden half way in, it fades back out from where it stood.
    m.ShowForm(form, false);
    Run(1, 100);
    EXPECT_NEAR(label->m_AlphaMultiplier, 0.2f, 1e-5);
    EXPECT_TRUE(Listed(form));
    Run(1, 100);
    EXPECT_EQ(label->m_AlphaMultiplier, 0.0f);
    EXPECT_FALSE(form->IsFading());
    EXPECT_FALSE(form->IsShown());
    scene.DrawFrame();
    EXPECT_FALSE(Listed(form));

    // Shown and hidden again before any update: over at once, not shown for good.
    m.ShowForm(form, true);
    m.ShowForm(form, false);
    Run(3, 200);
    EXPECT_FALSE(form->IsShown());
    scene.DrawFrame();
    EXPECT_FALSE(Listed(form));

    // A fade time taken away half way (an intro slide given back) ends the fade there.
    m.ShowForm(form, true);
    Run(1, 100);
    form->m_FadeTime = 0;
    Run(1, 17);
    EXPECT_FALSE(form->IsFading());
    EXPECT_TRUE(form->IsShown());
    EXPECT_EQ(label->m_AlphaMultiplier, 1.0f);
    form->m_FadeTime = 500;
    m.ShowForm(form, false);
    Run(30, 17);

    // The show time counts from the first update it is shown in, and only once.
    znFormDX* timed = m.GetForm("fade/timed");
    m.ShowForm(timed, true);
    EXPECT_TRUE(timed->IsShown());
    Run(1, 17);
    Run(1, 2999);
    EXPECT_TRUE(timed->IsShown());
    Run(1, 1);
    EXPECT_FALSE(timed->IsShown());
    m.ShowForm(timed, true);
    Run(10, 1000);
    EXPECT_TRUE(timed->IsShown());
}

TEST_F(FormManager, VisibleFormsStackDrawAndFreezeInPause)
{
    scene.Forms("two.xml", R"(<forms>
        <form name="Back"><label name="Red" img_name="red.png" pos="0 0" size="1 1" color="0xFFFFFFFF"/></form>
        <form name="Front"><label name="White" img_name="white.png" pos="0.25 0.25"
                                  size="0.5 0.5" color="0xFFFFFFFF"/></form></forms>)");
    znFormDXManager& m = scene.manager;
    EXPECT_FALSE(m.DrawForms());  // nothing visible
    znFormDX* back = m.GetForm("two");
    znFormDX* front = m.GetForm("two/front");
    m.ShowForm(back, true);
    m.ShowForm(front, true);
    // Each form starts below the smallest depth of the one before.
    EXPECT_NEAR(back->m_Depth, 0.97f, 1e-5);
    EXPECT_LT(front->m_Depth, back->FindElement("red")->m_Depth);
    scene.DrawFrame();
    EXPECT_EQ(scene.Pixel(10, 10), 0xFF0000);
    EXPECT_EQ(scene.Pixel(100, 75), 0xFFFFFF);

    // Update(0) changes nothing.
    front->m_FadeTime = 400;
    m.ShowForm(front, false);
    m.Update(0);
    EXPECT_TRUE(front->IsFading());
    EXPECT_EQ(front->m_FadePosition, -400.0f);
    m.HideAll();
    Run(1, 400);
    scene.DrawFrame();
    EXPECT_TRUE(m.m_Visible.empty());
    EXPECT_TRUE(m.m_Hiding.empty());
}

TEST_F(FormManager, APressAndAKeyReachEveryVisibleForm)
{
    scene.Forms("stack.xml", R"(<forms>
        <form name="Lower"><button name="Under" pos="0 0" size="1 1"/>
                           <textedit name="Edit" pos="0 0" size="0.1 0.1"/></form>
        <form name="Upper"><button name="Over" pos="0 0" size="1 1"/></form></forms>)");
    znFormDXManager& m = scene.manager;
    znFormDX* lower = m.GetForm("stack");
    znFormDX* upper = m.GetForm("stack/upper");
    m.ShowForm(lower, true);
    m.ShowForm(upper, true);
    scene.RouteToManager();
    scene.Button(true, 100, 60);
    const auto presses = scene.Of(FDXE_PRESS);
    ASSERT_EQ(presses.size(), 2u);
    EXPECT_EQ(presses[0].element->m_Name, "over");  // the top form first
    EXPECT_EQ(presses[1].element->m_Name, "under");
    EXPECT_TRUE(m.m_Flags.Test(FDXM_MOUSE_HELD));
    scene.Button(false, 100, 60);

    // A key is handled when any form took it.
    EXPECT_FALSE(m.OnKey('A', 0, true));
    lower->SetFocus(lower->FindElement("edit"));
    EXPECT_TRUE(m.OnKey('A', 0, true));
}

// Clicks of "go" hide every form, show "next" (loading it, which reports a load from inside the
// click) and show a third form too.
struct Reentry {
    static void Handle(znFormDXElement* root, znFormDXElement* e, int code, void* user)
    {
        auto* self = static_cast<Reentry*>(user);
        self->codes.push_back(code);
        if (code != FDXE_CLICK || !e->IsNamed("go")) return;
        self->manager->HideAll();
        self->manager->ShowFormByName("next", true);
        self->manager->ShowFormByName("next/third", true);
        self->root = root;
    }
    znFormDXManager* manager;
    std::vector<int> codes;
    znFormDXElement* root = nullptr;
};

TEST_F(FormManager, TheCallbackMayHideShowAndLoadFormsInsideTheWalk)
{
    scene.Forms("start.xml", R"(<forms>
        <form name="Start"><button name="Go" pos="0 0" size="1 1"/></form>
        <form name="Cover"><button name="Go" pos="0 0" size="1 1"/></form></forms>)");
    scene.Forms("next.xml", R"(<forms><form name="Next"><button name="Stay" pos="0 0" size="1 1"/>
        </form><form name="Third"/></forms>)");
    znFormDXManager& m = scene.manager;
    Reentry reentry{&m, {}};
    m.m_Callback = &Reentry::Handle;
    m.m_CallbackUser = &reentry;
    znFormDX* start = m.GetForm("start");
    znFormDX* cover = m.GetForm("start/cover");
    m.ShowForm(start, true);
    m.ShowForm(cover, true);
    scene.RouteToManager();
    reentry.codes.clear();
    scene.Click(100, 60);
    // The top form's button is clicked first; hiding the forms let go of the button below.
    EXPECT_EQ(reentry.root, cover);
    EXPECT_EQ(std::count(reentry.codes.begin(), reentry.codes.end(), FDXE_CLICK), 1);
    EXPECT_EQ(std::count(reentry.codes.begin(), reentry.codes.end(), FDXE_FORM_LOADED), 2);
    scene.DrawFrame();
    ASSERT_EQ(m.m_Visible.size(), 2u);
    EXPECT_EQ(m.m_Visible[0], m.FindForm("next"));
    EXPECT_EQ(m.m_Visible[1], m.FindForm("next/third"));
}

TEST_F(FormManager, IntroSlidesPlayInTurnAndGiveTheirFormsBack)
{
    scene.Forms("slides.xml", R"(<forms>
        <form name="One" show_time_msec="5" fade_time_msec="7">
          <label name="Pic" img_name="white.png" pos="0 0" size="1 1"/></form>
        <form name="Two" size="1 1"/>
        <form name="Broken"><label name="Pic" img_name="missing.png"/></form></forms>)");
    scene.Forms("intro.xml", R"(<intro>
        <slide src="slides/one" show_time_msec="300"/>
        <slide src="slides/two" show_time_msec="0" fade_time_msec="-100"/>
        <slide src="slides/two"/>
        <slide show_time_msec="100"/>
        <slide src="slides/none" show_time_msec="100"/>
        <slide src="slides/broken" show_time_msec="100"/>
        <other src="slides/one" show_time_msec="100"/>
      </intro>)");
    scene.Forms("still.xml", R"(<intro><slide src="slides/two"/></intro>)");
    znFormDXManager& m = scene.manager;
    EXPECT_FALSE(m.PlayIntro("still"));
    EXPECT_FALSE(m.PlayIntro("nowhere"));
    EXPECT_FALSE(m.m_Flags.Test(FDXM_INTRO));

    ASSERT_TRUE(m.PlayIntro("intro"));
    EXPECT_EQ(m.m_Slides.size(), 2u);
    EXPECT_TRUE(m.m_Flags.Test(FDXM_INTRO));
    znFormDX* one = m.FindForm("slides/one");
    znFormDX* two = m.FindForm("slides/two");
    m.Update(0);
    EXPECT_FALSE(one->IsShown());  // Update(0) does not even start the intro

    // The first slide shows for its own time, without a fade, then hides itself.
    Run(1, 17);
    EXPECT_TRUE(one->IsShown());
    EXPECT_EQ(one->m_ShowTime, 300.0f);
    EXPECT_TRUE(one->m_Flags.Test(FDXF_NO_FADING));
    Run(17, 17);
    EXPECT_TRUE(one->IsShown());
    Run(2, 17);
    EXPECT_FALSE(one->IsShown());
    Run(1, 17);
    EXPECT_EQ(one->m_ShowTime, 5.0f);  // its file's times again
    EXPECT_EQ(one->m_FadeTime, 7.0f);
    EXPECT_FALSE(one->m_Flags.Test(FDXF_NO_FADING));
    scene.DrawFrame();

    // The second has a fade and no show time: without a click it would never end.
    Run(1, 17);
    Run(60, 17);
    EXPECT_TRUE(two->IsShown());
    EXPECT_TRUE(m.m_Flags.Test(FDXM_INTRO));
    scene.RouteToManager();
    scene.Click(100, 60);
    Run(10, 17);
    EXPECT_FALSE(two->IsShown());
    EXPECT_FALSE(m.m_Flags.Test(FDXM_INTRO));
    EXPECT_FALSE(two->ClosesOnClick());
    EXPECT_EQ(two->m_FadeTime, 0.0f);
}

TEST_F(FormManager, AClickEndsAMouseExitSlideAndAStartedIntroCanBeReplaced)
{
    scene.Forms("slides.xml", R"(<forms><form name="One" size="1 1"/><form name="Two"/></forms>)");
    scene.Forms("intro.xml", R"(<intro>
        <slide src="slides/one" show_time_msec="100000" mouse_exit="yes"/></intro>)");
    scene.Forms("other.xml", R"(<intro><slide src="slides/two" show_time_msec="50"/></intro>)");
    znFormDXManager& m = scene.manager;
    ASSERT_TRUE(m.PlayIntro("intro"));
    Run(2, 17);
    znFormDX* one = m.FindForm("slides/one");
    EXPECT_TRUE(one->IsShown());
    ASSERT_TRUE(m.PlayIntro("other"));  // the running slide is hidden and given back
    EXPECT_FALSE(one->IsShown());
    EXPECT_FALSE(one->ClosesOnClick());
    EXPECT_EQ(one->m_ShowTime, 0.0f);
    EXPECT_EQ(m.m_Slides.size(), 1u);

    ASSERT_TRUE(m.PlayIntro("intro"));
    Run(1, 17);
    scene.RouteToManager();
    scene.Click(100, 60);
    Run(1, 17);
    EXPECT_FALSE(m.m_Flags.Test(FDXM_INTRO));

    // Clearing the forms ends an intro too: its loop would otherwise wait for slides gone.
    ASSERT_TRUE(m.PlayIntro("intro"));
    m.Clear(false);
    EXPECT_FALSE(m.m_Flags.Test(FDXM_INTRO));
}

TEST_F(FormManager, AFormOfMoreElementsThanAnyGameHasStopsGrowing)
{
    // Thousands of siblings of one name: each is named apart without walking the others again
    // for every suffix tried, and reading stops at a bound no game form comes near.
    std::string xml = "<forms><form name='Big'>";
    for (int i = 0; i < 3000; ++i) xml += "<label name='a'/>";
    xml += "</form></forms>";
    scene.Forms("big.xml", xml);
    znFormDX* form = scene.manager.GetForm("big");
    ASSERT_NE(form, nullptr);
    EXPECT_EQ(form->m_Children.size(), 1023u);
    EXPECT_EQ(form->m_Children[0]->m_Name, "a");
    EXPECT_EQ(form->m_Children[1]->m_Name, "a_1");
    EXPECT_EQ(form->m_Children.back()->m_Name, "a_1022");
}

TEST_F(FormManager, CursorsKeepTheirNameAndFollowThePointer)
{
    scene.Sheet("arrow.png", 1, 1, 8, {0xFF00FF00});
    scene.Forms("Cursors.xml", R"(<forms>
        <form name="Default"/>
        <cursor name="Default" img_name="arrow.png" size="0.1 0.1" hit_point="0 0"
                color="0xFFFFFFFF"/>
        <cursor name="Other" img_name="arrow.png" size="0.1 0.1" hit_point="0.5 0.5"/></forms>)");
    znFormDXManager& m = scene.manager;
    m.m_Flags.Set(FDXM_KEEP_SYSTEM_CURSOR, true);
    EXPECT_EQ(m.SetCursor("Cursors\\Missing"), nullptr);
    znFormDXCursor* cursor = m.SetCursor("Cursors\\Default");
    ASSERT_NE(cursor, nullptr);
    EXPECT_EQ(cursor->m_Name, "Cursors\\Default");
    EXPECT_EQ(m.m_ActiveCursor, cursor);
    EXPECT_EQ(m.SetCursor("Cursors\\Missing"), nullptr);
    EXPECT_EQ(m.m_ActiveCursor, cursor);

    // The hot spot at the top-left corner puts that corner under the pointer (20 x 15 px).
    m.OnMouseMove(50, 40);
    EXPECT_FLOAT_EQ(cursor->m_ScreenRect.x0, 50);
    EXPECT_FLOAT_EQ(cursor->m_ScreenRect.y0, 40);
    scene.DrawFrame();
    EXPECT_EQ(scene.Pixel(52, 42), 0x00FF00);
    EXPECT_EQ(scene.Pixel(48, 42), 0x000000);
    EXPECT_EQ(scene.Pixel(68, 53), 0x00FF00);

    // A file path alone names its first cursor under two keys; Clear deletes it once.
    znFormDXCursor* first = m.SetCursor("Cursors");
    ASSERT_NE(first, nullptr);
    EXPECT_EQ(first->m_Name, "Cursors\\default");
    EXPECT_EQ(m.m_Cursors.count("Cursors"), 1u);
    EXPECT_EQ(m.m_Cursors.count("Cursors\\default"), 1u);
    m.SetCursor("Cursors\\Default");
    m.Clear(false);
    EXPECT_EQ(m.m_ActiveCursor, cursor);  // the active cursor stays for the forms to come
    m.ClearCursor();
    EXPECT_FALSE(m.DrawCursor());
}

TEST_F(FormManager, BarsAreNamedRegisteredAndFoundOnlyAsBars)
{
    znFormDXManager& m = scene.manager;
    znFormDXBar* a = m.CreateBar(0, 1, 0.1f, 0.1f, 0.01f, 0, nullptr);
    znFormDXBar* b = m.CreateBar(0, 1, 0.1f, 0.1f, 0.01f, 0, "");
    EXPECT_EQ(a->m_Name, "formbar\\bar1");
    EXPECT_EQ(b->m_Name, "formbar\\bar2");
    znFormDXBar* lives = m.CreateBar(0, 1, 0.1f, 0.1f, 0.01f, 0, "LivesBar");
    EXPECT_EQ(lives->m_Name, "formbar\\livesbar");
    EXPECT_EQ(m.CreateBar(0, 0, 0, 0, 0, 0, "livesbar"), lives);
    EXPECT_EQ(m.FindBar("LIVESBAR"), lives);

    // A plain form that stands under a bar's name is not taken for a bar.
    scene.Forms("bar.xml", R"(<forms><form name="Plain"/></forms>)");
    ASSERT_NE(m.GetForm("bar"), nullptr);
    EXPECT_EQ(m.FindBar("bar"), nullptr);
    znFormDXBar* made = m.CreateBar(0, 1, 0.1f, 0.1f, 0.01f, 0, "bar");
    ASSERT_NE(made, nullptr);
    EXPECT_EQ(made->AsBar(), made);
    // A taken key gets the next number of the counter all bars share.
    auto* twin = new znFormDXBar(&m, 0, 1, 0.1f, 0.1f, 0, 0);
    twin->m_Name = "formbar\\bar";
    m.RegisterBar(twin);
    EXPECT_NE(twin->m_Name, "formbar\\bar");
    EXPECT_EQ(twin->m_Name.rfind("formbar\\bar", 0), 0u);
    EXPECT_EQ(m.FindForm(twin->m_Name), twin);
}

}  // namespace
