// The element's data model: attributes read from form XML, the clean-up after reading, values by
// kind, paths, names and copies. No device is needed for any of it.
#include "engine/core/language_manager.h"
#include "engine/ui/form.h"
#include "engine/ui/form_element.h"
#include "engine/ui/form_manager.h"

#include <gtest/gtest.h>
#include <tinyxml.h>

#include <memory>
#include <string>

namespace {

// An element of that kind read from one XML element, as the form reader reads it.
std::unique_ptr<znFormDXElement> Read(int32_t kind, const char* xml,
                                      znFormDXManager* manager = nullptr)
{
    TiXmlDocument doc;
    doc.Parse(xml);
    // The three reading steps run in this order because FinishLoad needs the number that
    // ReadCommonAttributes returns and corrects what the reads before it stored. The XML document
    // dies with this function, so the tests see only what the element took from it.
    auto e = std::make_unique<znFormDXElement>(kind, manager);
    const TiXmlElement* root = doc.RootElement();
    if (const char* name = root ? root->Attribute("name") : nullptr) e->m_Name = name;
    const int n = e->ReadCommonAttributes(root, 1, nullptr);
    e->ReadXML(root, 1, nullptr);
    e->FinishLoad(n);
    return e;
}

znFormDXElement* Named(znFormDXElement* parent, int32_t kind, const char* name)
{
    auto* e = new znFormDXElement(kind, nullptr);
    // The name must be in place before AddChild, which compares it with the names of the siblings
    // and may add a suffix to it.
    e->m_Name = name;
    // The parent takes the new element over. Tests keep the returned pointer only to look at the
    // element, and one that deletes it must first erase it from m_Children.
    parent->AddChild(e);
    return e;
}

TEST(FormElementData, DefaultsOfAFreshElement)
{
    znFormDXElement e(FDXK_BUTTON, nullptr);
    EXPECT_EQ(e.m_Color, 0xFFF0F0F0u);
    EXPECT_EQ(e.m_ShadowColor, 0xFF000000u);
    EXPECT_EQ(e.m_PressOffset[0], 2);
    EXPECT_EQ(e.m_ImageTiles[1], 1);
    EXPECT_EQ(e.m_ImageParams[0], 1);
    EXPECT_EQ(e.m_VisualState, 4);
    EXPECT_EQ(e.m_Depth, 1.0f);
    EXPECT_EQ(e.m_AlphaMultiplier, 1.0f);
    EXPECT_EQ(e.m_TexCoords[1], 1.0f);
    EXPECT_EQ(e.m_Flags.Count(), 32);
    // No flag is set yet, although m_PressOffset already holds 2. The cycled and press-offset
    // flags come on during reading, even when their attributes are absent, as the plain label in
    // the next test shows.
    for (int bit = 0; bit < 32; ++bit) EXPECT_FALSE(e.m_Flags.Test(bit)) << bit;
    EXPECT_TRUE(e.m_FontDesc.name.empty());
    EXPECT_EQ(e.m_FontDesc.textColor, 0xFF000000u);
}

TEST(FormElementData, CommonAttributesAreReadInto)
{
    auto e = Read(FDXK_BUTTON, R"(<button name="Ok" pos="0.1 0.2" size="0.3" color="0x80102030"
        shadow_offset="2 3" img_name="Menu/Button.png" img_tile="2 3" img_params="2 2 0 1 2 3"
        text_align="CENTER_RIGHT" text_offset="4" user_data="12 Navigate" cycled="maybe"
        tiled="yes" img_translation="100 0" img_tex_coords="0.1 0.2 0.9 0.8" drag_enable="on"
        sound_mouse_in="hover" rotate="0" mouse_over_offset="3" press_offset="0 0"
        fade_time_msec="500" no_fading="1" ani_params="4 2 1 6" ani_speed="-2"
        ani_type="Ping_Pong" mirror_x="true" offset_x="0.01" offset_y="0.02"/>)");
    EXPECT_EQ(e->m_Pos[0], 0.1f);
    EXPECT_EQ(e->m_Pos[1], 0.2f);
    EXPECT_EQ(e->m_Size[0], 0.3f);
    EXPECT_EQ(e->m_Size[1], 0.0f);  // a number missing from a list reads as 0
    EXPECT_EQ(e->m_Color, 0x80102030u);
    EXPECT_TRUE(e->m_Flags.Test(FDXF_COLOR_GIVEN));
    EXPECT_TRUE(e->m_Flags.Test(FDXF_SHADOW));
    EXPECT_EQ(e->m_ImageName, "Menu/Button.png");  // case kept
    EXPECT_EQ(e->m_ImageTiles[0], 2);
    EXPECT_EQ(e->m_ImageTiles[1], 3);
    EXPECT_EQ(e->m_TextAlign, FDXA_CENTER_RIGHT);
    EXPECT_EQ(e->m_TextOffset, 4);
    EXPECT_EQ(std::string(e->m_UserData.GetString()), "12 Navigate");
    EXPECT_EQ(e->m_UserData.GetInt(), 12);  // the number in it gives the other views
    EXPECT_FALSE(e->m_Flags.Test(FDXF_CYCLED));  // strict: only a true word sets it
    EXPECT_TRUE(e->m_Flags.Test(FDXF_TILED));
    EXPECT_TRUE(e->m_Flags.Test(FDXF_SCROLL));
    EXPECT_FLOAT_EQ(e->m_TexCoords[0], 0.1f);  // read u0 v0 u1 v1, kept u0 u1 v0 v1
    EXPECT_FLOAT_EQ(e->m_TexCoords[1], 0.9f);
    EXPECT_FLOAT_EQ(e->m_TexCoords[2], 0.2f);
    EXPECT_FLOAT_EQ(e->m_TexCoords[3], 0.8f);
    EXPECT_TRUE(e->m_Flags.Test(FDXF_DRAG_ENABLE));
    EXPECT_EQ(e->m_Sounds[2], "hover");
    EXPECT_TRUE(e->m_Flags.Test(FDXF_ROTATED));  // even at 0 degrees, with the identity basis
    EXPECT_EQ(e->m_Basis[0], 1.0f);
    EXPECT_EQ(e->m_MouseOverOffset, 3);
    EXPECT_FALSE(e->m_Flags.Test(FDXF_PRESS_OFFSET));  // "0 0" switches the press shift off
    EXPECT_EQ(e->m_FadeTime, 500);
    EXPECT_TRUE(e->m_Flags.Test(FDXF_NO_FADING));
    // The numbers "4 2 1 6" are columns, rows, first frame and last frame. Frames count from 0, so
    // a sheet of 4 by 2 has frames 0 to 7 and both ends lie in it. The negative ani_speed does not
    // swap them: the element still starts at frame 1 and its last frame is 6.
    EXPECT_EQ(e->m_AniColumns, 4);
    EXPECT_EQ(e->m_LastFrame, 6);
    EXPECT_EQ(e->m_CurrentFrame, 1);
    EXPECT_EQ(e->m_AniType, FDXANI_PING_PONG);
    // With an animation the sheet is the animation's, and slot 0 shows its current frame.
    EXPECT_EQ(e->m_ImageParams[0], 4);
    // img_params asked for a sheet of 2 by 2 with frame 0 in slot 0. The animation turns these
    // three numbers into 4, 2 and 1, so the two attributes cannot describe different sheets.
    EXPECT_EQ(e->m_ImageParams[1], 2);
    EXPECT_EQ(e->m_ImageParams[2], 1);
    EXPECT_TRUE(e->m_Flags.Test(FDXF_MIRROR_X));
    EXPECT_FALSE(e->m_Flags.Test(FDXF_MIRROR_Y));
    EXPECT_FLOAT_EQ(e->m_MarginY, 0.02f);

    // Words that the reader does not know fall back instead of failing: "sideways" gives the
    // cycled animation, "middle" gives centred text, and "perhaps" and "whatever" leave their
    // flags off.
    auto plain = Read(FDXK_LABEL, R"(<label name="x" ani_type="sideways" text_align="middle"
        disabled="perhaps" img_unload="whatever"/>)");
    EXPECT_TRUE(plain->m_Flags.Test(FDXF_CYCLED));  // absent: the default
    EXPECT_FALSE(plain->m_Flags.Test(FDXF_DISABLED));
    EXPECT_FALSE(plain->m_Flags.Test(FDXF_IMG_UNLOAD));
    EXPECT_EQ(plain->m_AniType, FDXANI_CYCLED);
    EXPECT_EQ(plain->m_TextAlign, FDXA_CENTER);
    // The user data is a string even when the attribute is absent, so its type does not tell
    // whether the XML had one.
    EXPECT_EQ(plain->m_UserData.GetType(), znVariant::kString);
    EXPECT_TRUE(plain->m_Flags.Test(FDXF_PRESS_OFFSET));  // the default 2 2
}

TEST(FormElementData, TextsAreLanguageKeysOrUtf8)
{
    znLanguageManager languages(nullptr);
    TiXmlDocument doc;
    // This is an ordinary literal because a raw one would keep the escapes as text. Here they must
    // become the two UTF-8 bytes of one accented letter.
    doc.Parse("<label text=\"Hello\" text_mask=\"caf\xC3\xA9\"/>");
    znFormDXElement e(FDXK_LABEL, nullptr);
    e.ReadCommonAttributes(doc.RootElement(), 1, &languages);
    EXPECT_EQ(e.m_Text, u"Hello");  // an unknown key shows as itself
    // Without a language manager there is no key to look up, and the attribute is decoded straight
    // from UTF-8. The two bytes C3 A9 become the single UTF-16 unit 00E9.
    znFormDXElement raw(FDXK_LABEL, nullptr);
    raw.ReadCommonAttributes(doc.RootElement(), 1, nullptr);
    EXPECT_EQ(raw.m_TextMask, u"caf\u00E9");
}

TEST(FormElementData, FinishLoadFixesTheSheetSlots)
{
    // The params are columns, rows and up to four frames, and a frame must be below columns times
    // rows. A button slot that is missing or outside the sheet takes the slot before it: with "4 1
    // 0 1 9 3" the valid frames are 0 to 3, so the 9 becomes 1. A checkbox given two frames
    // repeats the pair, 0 1 0 1, but given three it fills the last slot from the third.
    struct Case {
        int32_t kind;
        const char* params;
        int32_t slots[4];
    } cases[] = {
        {FDXK_BUTTON, "2 2 3", {3, 3, 3, 3}},
        {FDXK_BUTTON, "4 1 0 1 2 3", {0, 1, 2, 3}},
        {FDXK_BUTTON, "4 1 0 1 9 3", {0, 1, 1, 3}},
        {FDXK_CHECKBOX, "2 1 0 1", {0, 1, 0, 1}},
        {FDXK_CHECKBOX, "4 1 0 1 2", {0, 1, 2, 2}},
        {FDXK_CHECKBOX, "4 1 0 1 2 3", {0, 1, 2, 3}},
        {FDXK_LABEL, "2 1 5 1 7 8", {0, 1, 7, 8}},  // other kinds keep slots 2 and 3
        // A negative frame is as far out of the sheet as one past its end.
        {FDXK_BUTTON, "2 2 -1 -2 -3 -4", {0, 0, 0, 0}},
        {FDXK_BUTTON, "0 -3 2", {0, 0, 0, 0}},
    };
    for (const Case& c : cases) {
        std::string xml = std::string("<e img_params=\"") + c.params + "\"/>";
        auto e = Read(c.kind, xml.c_str());
        // The slots start at index 2, after the columns and rows.
        for (int s = 0; s < 4; ++s)
            EXPECT_EQ(e->m_ImageParams[2 + s], c.slots[s]) << c.params << " slot " << s;
        // Counts below 1 are raised to 1. "0 -3 2" thus becomes a sheet of 1 by 1 whose only frame
        // is 0, which is why its frame 2 also ends as 0.
        EXPECT_GE(e->m_ImageParams[0], 1);
        EXPECT_GE(e->m_ImageParams[1], 1);
    }
}

TEST(FormElementData, FinishLoadFixesRangesSizesAndColours)
{
    // An empty range would leave the slider nowhere to move, so 0 to 0 becomes 0 to 1. A step of 0
    // becomes a hundredth of the range, here 0.01, and 0.1 for the range 0 to 10 in the table
    // below.
    auto slider = Read(FDXK_SLIDER, R"(<slider params="0 0 0" float_value="3" size="0.5 0.1"/>)");
    ASSERT_EQ(slider->m_Params.size(), 3u);
    EXPECT_EQ(slider->m_Params[1], 1.0f);
    EXPECT_FLOAT_EQ(slider->m_Params[2], 0.01f);
    EXPECT_TRUE(slider->m_Flags.Test(FDXF_NO_TEXT));
    EXPECT_FLOAT_EQ(slider->m_SecondarySize[0], 0.05f);  // a tenth along the long side
    EXPECT_FLOAT_EQ(slider->m_SecondarySize[1], 0.1f);

    // In a progress bar the fourth number may be 0 or a fraction such as 0.5, which are kept, but
    // the 2 is replaced by 0.05. An empty range becomes 0 to 100 here, not 0 to 1 as in a slider.
    struct Range {
        int32_t kind;
        const char* params;
        float expected[4];
        size_t count;
    } ranges[] = {
        {FDXK_SLIDER, "2 2 -0.5", {2, 1.5f, 0.5f}, 3},
        {FDXK_SLIDER, "0 10 0", {0, 10, 0.1f}, 3},
        {FDXK_PROGRESS, "0 0 0 0", {0, 100, 1, 0}, 4},
        {FDXK_PROGRESS, "0 10 1 2", {0, 10, 1, 0.05f}, 4},
        {FDXK_PROGRESS, "0 10 1 0.5", {0, 10, 1, 0.5f}, 4},
    };
    for (const Range& r : ranges) {
        auto e = Read(r.kind, (std::string("<e params=\"") + r.params + "\"/>").c_str());
        // The size must be right before the loop indexes the vector, so a mismatch ends the test
        // here. Sliders have three numbers; the fourth entry of their expected array is only
        // filler, and count keeps the loop off it.
        ASSERT_EQ(e->m_Params.size(), r.count) << r.params;
        for (size_t i = 0; i < r.count; ++i)
            EXPECT_FLOAT_EQ(e->m_Params[i], r.expected[i]) << r.params << " " << i;
    }
    auto bare = Read(FDXK_PROGRESS, "<e/>");
    EXPECT_EQ(bare->m_Params, (std::vector<float>{0, 100, 1, 0}));
    auto list = Read(FDXK_LIST, R"(<list params="5 5 5"/>)");
    EXPECT_TRUE(list->m_Params.empty());  // params belong to sliders and progress bars
    // A list starts with no row selected, which is -1 because 0 is the first row. Its default mask
    // "%s" shows the selected row's text unchanged.
    EXPECT_EQ(list->m_IntValue, -1);
    EXPECT_EQ(list->m_TextMask, u"%s");

    // An alpha of 0 does not survive loading: both colours come out with alpha FF and their other
    // bits unchanged, and the element is marked as having no sprite.
    auto hidden = Read(FDXK_LABEL, R"(<label color="0x00FFFFFF" shadow_color="0x00000000"
        img_tex_coords="-1 0.5 2 0.25"/>)");
    EXPECT_TRUE(hidden->m_Flags.Test(FDXF_NO_SPRITE));
    EXPECT_EQ(hidden->m_Color, 0xFFFFFFFFu);
    EXPECT_EQ(hidden->m_ShadowColor, 0xFF000000u);
    // The attribute reads u0 = -1, v0 = 0.5, u1 = 2, v1 = 0.25. The u values are cut to the range
    // 0 to 1, and v1 may not lie before v0, so it is raised to 0.5.
    EXPECT_EQ(hidden->m_TexCoords[0], 0.0f);
    EXPECT_EQ(hidden->m_TexCoords[1], 1.0f);
    EXPECT_EQ(hidden->m_TexCoords[2], 0.5f);
    EXPECT_EQ(hidden->m_TexCoords[3], 0.5f);  // below v0: v0
}

TEST(FormElementData, LineBreakEscapes)
{
    // The two characters backslash and n become a space and a line feed. Backslashes are taken in
    // pairs from the left and a pair stays as it is, so two of them before an n give no break,
    // while three give a kept pair and then a break. A single backslash at the end is kept.
    struct Case {
        const char* text;
        const char16_t* expected;
    } cases[] = {
        {R"(Line1\nLine2)", u"Line1 \nLine2"},
        {R"(Line1\\nLine2)", u"Line1\\\\nLine2"},
        {R"(a\\\nb)", u"a\\\\ \nb"},
        {R"(\n\)", u" \n\\"},
    };
    for (const Case& c : cases) {
        // The attribute is set directly, so the backslashes reach the element exactly as the table
        // has them.
        TiXmlElement xml("label");
        xml.SetAttribute("text", c.text);
        znFormDXElement e(FDXK_LABEL, nullptr);
        e.FinishLoad(e.ReadCommonAttributes(&xml, 1, nullptr));
        EXPECT_EQ(e.m_Text, c.expected) << c.text;
        // The source text is stored after the conversion, so a relayout that starts from it does
        // not bring the escapes back.
        EXPECT_EQ(e.m_SourceText, e.m_Text);
    }
}

TEST(FormElementTree, SiblingNamesAreMadeUnique)
{
    znFormDXElement root(FDXK_FORM, nullptr);
    znFormDXElement* a = Named(&root, FDXK_BUTTON, "ok");
    // Names are compared without regard to case, but each keeps its own spelling when a suffix is
    // added. For the third button, "ok_1" would clash with "OK_1", so it becomes "ok_2".
    znFormDXElement* b = Named(&root, FDXK_BUTTON, "OK");
    znFormDXElement* c = Named(&root, FDXK_BUTTON, "ok");
    EXPECT_EQ(a->m_Name, "ok");
    EXPECT_EQ(b->m_Name, "OK_1");
    EXPECT_EQ(c->m_Name, "ok_2");
    EXPECT_EQ(c->m_Parent, &root);
    EXPECT_EQ(root.ChildAt(2), c);
    EXPECT_EQ(root.ChildAt(3), nullptr);
    // A null child is ignored, so m_Children gets no empty entry that a walk over the tree would
    // have to check for.
    root.AddChild(nullptr);
    EXPECT_EQ(root.m_Children.size(), 3u);
}

TEST(FormElementTree, PathsFindDescendantsByName)
{
    znFormDXElement root(FDXK_FORM, nullptr);
    znFormDXElement* panel = Named(&root, FDXK_LABEL, "panel");
    znFormDXElement* name = Named(panel, FDXK_TEXTEDIT, "name");
    znFormDXElement* other = Named(&root, FDXK_LABEL, "other");
    // Both kinds of slash separate names, and case does not matter.
    EXPECT_EQ(root.FindElement("PANEL/Name"), name);
    EXPECT_EQ(root.FindElement("panel\\name"), name);
    EXPECT_EQ(root.FindElement("Panel"), panel);
    // A trailing slash asks for a child with an empty name, so the result is null and not the
    // panel itself.
    EXPECT_EQ(root.FindElement("Panel/"), nullptr);
    EXPECT_EQ(root.FindElement("panel/missing"), nullptr);
    EXPECT_EQ(root.FindElement("missing"), nullptr);
    EXPECT_EQ(root.FindElement(nullptr), nullptr);
    // A path that leads nowhere gives a variant of type none, so a caller can tell a missing
    // element from an empty text.
    EXPECT_EQ(root.GetValueByPath("nothing/here").GetType(), znVariant::kNone);

    // A first match whose subtree lacks the rest: FindElement stops there, SetValueByPath goes on
    // to the next child of that name.
    other->m_Name = "panel_b";
    znFormDXElement* second = new znFormDXElement(FDXK_LABEL, nullptr);
    second->m_Name = "panel";  // added straight, as a clone is, so the name is kept
    // AddChild would have set the parent. As it is bypassed here, the link must be made by hand.
    second->m_Parent = &root;
    root.m_Children.push_back(second);
    znFormDXElement* edit = Named(second, FDXK_TEXTEDIT, "other");
    EXPECT_EQ(root.FindElement("panel/other"), nullptr);
    EXPECT_TRUE(root.SetValueByPath("panel/other", znVariant("typed")));
    EXPECT_EQ(edit->m_Text, u"typed");
    EXPECT_TRUE(root.SetValueByPath("panel/name", znVariant("x")));
    // Both elements called "panel" are tried and neither has such a child, so the answer is false.
    EXPECT_FALSE(root.SetValueByPath("panel/none", znVariant("x")));
}

TEST(FormElementValues, ByKind)
{
    znFormDXElement label(FDXK_LABEL, nullptr);
    label.m_TextAlign = FDXA_MULTILINE;
    label.SetText(u"from the file");
    EXPECT_FALSE(label.SetValue(znVariant("shown")));  // labels always answer false
    EXPECT_EQ(label.m_Text, u"shown");
    EXPECT_EQ(label.m_SourceText, u"shown");  // so a multi-line relayout keeps the new text
    EXPECT_EQ(label.m_StringValue, u"shown");
    EXPECT_EQ(label.GetValue().GetType(), znVariant::kWString);
    // The number is stored although the answer is false, so for a label the result does not tell
    // whether the value was taken.
    EXPECT_FALSE(label.SetValue(znVariant(7)));
    EXPECT_EQ(label.GetValue().GetInt(), 7);
    EXPECT_FALSE(label.SetValue(znVariant()));

    znFormDXElement check(FDXK_CHECKBOX, nullptr);
    EXPECT_TRUE(check.SetValue(znVariant(true)));
    EXPECT_TRUE(check.GetValue().GetBool());
    // A button refuses the value that a checkbox accepts, and its own value still reads as false.
    znFormDXElement button(FDXK_BUTTON, nullptr);
    EXPECT_FALSE(button.SetValue(znVariant(true)));
    EXPECT_FALSE(button.GetValue().GetBool());

    znFormDXElement edit(FDXK_TEXTEDIT, nullptr);
    EXPECT_TRUE(edit.SetValue(znVariant("Player")));
    EXPECT_EQ(edit.GetValue().WString(), u"Player");
    // Setting the value changes the source text as well as the shown text, and marks the element
    // dirty.
    EXPECT_EQ(edit.m_SourceText, u"Player");
    EXPECT_TRUE(edit.m_Flags.Test(FDXF_DIRTY));

    znFormDXElement counter(FDXK_COUNTER, nullptr);
    // The counter rounds to the nearest whole number, 12.6 to 13, and like a label it answers
    // false although its value has changed.
    EXPECT_FALSE(counter.SetValue(znVariant(12.6f)));
    EXPECT_EQ(counter.GetValue().GetInt(), 13);
    znFormDXElement clock(FDXK_CLOCK, nullptr);
    EXPECT_EQ(clock.GetValue().GetType(), znVariant::kNone);
}

TEST(FormElementValues, SlidersRoundUpToTheStepAndStayInRange)
{
    znFormDXElement slider(FDXK_SLIDER, nullptr);
    slider.m_Params = {0, 5, 1};
    slider.m_Text = u"%.0f units";
    znFormDXElement* label = Named(&slider, FDXK_LABEL, "value");
    label->m_SourceText = u"untouched";
    // With a step of 1, the value 2.2 goes up to 3, not to the nearer 2. The slider's own text is
    // the format, and the result is written to the child label from the rounded value, so it says
    // 3. The label's source text is left alone.
    EXPECT_TRUE(slider.SetValue(znVariant(2.2f)));
    EXPECT_EQ(slider.m_FloatValue, 3.0f);
    EXPECT_EQ(label->m_Text, u"3 units");
    EXPECT_EQ(label->m_SourceText, u"untouched");
    // A value outside 0 to 5 is refused, not cut to the nearest end, so the slider keeps its 3.
    EXPECT_FALSE(slider.SetValue(znVariant(6.0f)));
    EXPECT_EQ(slider.m_FloatValue, 3.0f);
    // The step leaves the range: the value stops at its end.
    slider.m_Params = {0, 4.5f, 1};
    // 4.5 is itself in range, but rounding it up to the step gives 5, which is past the end, so
    // the result is brought back to 4.5.
    EXPECT_TRUE(slider.SetValue(znVariant(4.5f)));
    EXPECT_EQ(slider.m_FloatValue, 4.5f);
    // A data text with a stray "%" or a second directive reads nothing that is not there.
    slider.m_Text = u"Volume %.0f%% of %s %n";
    slider.SetValue(znVariant(2.0f));
    // Only the first directive is filled in and "%%" becomes one percent sign. The later "%s" and
    // "%n" are copied as plain text, since no arguments exist for them.
    EXPECT_EQ(label->m_Text, u"Volume 2% of %s %n");
}

TEST(FormElementValues, ListsSelectAndAppend)
{
    auto list = Read(FDXK_LIST, R"(<list text_mask="Mode %s"/>)");
    list->m_Items = {u"one", u"two"};
    // A text equal to a row selects that row and adds nothing. An unknown text, such as "three"
    // below, is appended as a new row and selected.
    EXPECT_TRUE(list->SetValue(znVariant("one")));
    EXPECT_EQ(list->m_IntValue, 0);
    EXPECT_EQ(list->m_Items.size(), 2u);
    EXPECT_EQ(list->m_Text, u"Mode one");
    EXPECT_TRUE(list->SetValue(znVariant("three")));
    EXPECT_EQ(list->m_IntValue, 2);
    EXPECT_EQ(list->m_Items.back(), u"three");
    EXPECT_EQ(list->GetValue().WString(), u"three");
    // An integer is a row index counted from 0. With three rows the last is 2, so 3 is refused and
    // the selection stays.
    EXPECT_FALSE(list->SetValue(znVariant(3)));
    EXPECT_TRUE(list->SetValue(znVariant(1)));
    EXPECT_EQ(list->m_Text, u"Mode two");
    EXPECT_FALSE(list->SetValue(znVariant(true)));
    EXPECT_TRUE(list->SetValue(znVariant("")));  // an empty text changes only the text
    EXPECT_EQ(list->m_IntValue, 1);

    // With a slider: the selected row stays on the page shown.
    auto scrolled = Read(FDXK_LIST, R"(<list/>)");
    znFormDXElement* slider = Named(scrolled.get(), FDXK_SLIDER, "bar");
    // The slider was added after Read had already finished the list, so FinishLoad must run again
    // for the list to notice it and set FDXF_LIST_SLIDER.
    scrolled->FinishLoad(0);
    slider->FinishLoad(0);
    ASSERT_TRUE(scrolled->m_Flags.Test(FDXF_LIST_SLIDER));
    EXPECT_EQ(scrolled->m_Params, (std::vector<float>{0.01f, 0.01f}));
    // The number of rows on a page is set by hand here, before the rows are added, because the
    // slider's range depends on it.
    scrolled->m_VisibleRows = 4;
    for (const char* item : {"a", "b", "c", "d", "e", "f", "g", "h", "i", "j"})
        EXPECT_TRUE(scrolled->SetValue(znVariant(item)));
    // Ten rows with four visible leave seven possible first rows, 0 to 6, so the slider runs from
    // 0 to 6 in steps of 1.
    EXPECT_EQ(slider->m_Params, (std::vector<float>{0, 6, 1}));
    // The scroll is the first visible row, and the slider runs the other way: its value is 6 minus
    // the scroll. Each case starts from the scroll the one before left, so their order matters.
    // From scroll 0, row 3 is still on the page of rows 0 to 3. Row 4 needs a scroll of 1, and row
    // 9 needs 6.
    struct Case {
        int select;
        float scroll, sliderValue;
    } cases[] = {{0, 0, 6}, {3, 0, 6}, {4, 1, 5}, {9, 6, 0}};
    for (const Case& c : cases) {
        EXPECT_TRUE(scrolled->SetValue(znVariant(c.select)));
        EXPECT_EQ(scrolled->m_FloatValue, c.scroll) << c.select;
        EXPECT_EQ(slider->m_FloatValue, c.sliderValue) << c.select;
    }
}

TEST(FormElementTree, DepthsAlphaAndDisabling)
{
    znFormDXElement root(FDXK_FORM, nullptr);
    znFormDXElement* a = Named(&root, FDXK_BUTTON, "a");
    znFormDXElement* b = Named(&root, FDXK_LABEL, "b");
    znFormDXElement* c = Named(b, FDXK_BUTTON, "c");
    // This starts at the top of the range because AssignDepth lowers it to the smallest depth it
    // hands out in the whole tree.
    float smallest = 1;
    root.AssignDepth(1.0f, &smallest);
    // Each level lies 0.03 nearer than its parent, and each sibling 0.005 nearer than the one
    // before. From the root's 0.97, the first child gets 0.97 - 0.005 - 0.03 = 0.935 and the
    // second 0.93. The child of the second gets 0.93 - 0.005 - 0.03 = 0.895.
    EXPECT_FLOAT_EQ(root.m_Depth, 0.97f);
    EXPECT_FLOAT_EQ(a->m_Depth, 0.935f);
    EXPECT_FLOAT_EQ(b->m_Depth, 0.93f);
    EXPECT_FLOAT_EQ(c->m_Depth, 0.895f);
    EXPECT_FLOAT_EQ(smallest, 0.895f);
    // Depths outside 0 to 1 are cut to the nearer end.
    root.SetDepth(1.5f);
    EXPECT_EQ(root.m_Depth, 1.0f);
    root.SetDepth(-0.5f);
    EXPECT_EQ(root.m_Depth, 0.0f);

    b->m_Flags.Set(FDXF_NO_FADING, true);
    root.SetAlpha(0.5f);
    EXPECT_EQ(a->m_AlphaMultiplier, 0.5f);
    EXPECT_EQ(b->m_AlphaMultiplier, 1.0f);
    EXPECT_EQ(c->m_AlphaMultiplier, 0.5f);  // its own flag decides
    a->m_Color = 0x80FFFFFF;
    // The multiplier scales only the alpha: 0x80 is 128, and half of it is 64, or 0x40. The black
    // colour at index 1 has alpha 255, whose half of 127.5 is cut down to 127, or 0x7F.
    EXPECT_EQ(a->ColorWithAlpha(0), 0x40FFFFFFu);
    EXPECT_EQ(a->ColorWithAlpha(1), 0x7F000000u);

    // The hover flag is set by hand on a grandchild, to show that disabling its parent reaches it
    // and also ends the hover.
    c->m_Flags.Set(FDXF_HOVER, true);
    b->SetDisabled(true);
    EXPECT_TRUE(c->m_Flags.Test(FDXF_DISABLED));
    EXPECT_FALSE(c->m_Flags.Test(FDXF_HOVER));
    a->m_Flags.Set(FDXF_HOVER, true);
    a->SetInvisible(true);
    EXPECT_FALSE(a->m_Flags.Test(FDXF_HOVER));
    EXPECT_FALSE(root.m_Flags.Test(FDXF_INVISIBLE));
    EXPECT_TRUE(c->IsNamed("C"));
    EXPECT_FALSE(c->IsNamed(nullptr));
    // The search climbs through the label to the nearest element of kind form.
    EXPECT_EQ(c->RootForm(), &root);
}

TEST(FormElementTree, ClonesAreDeepAndLinked)
{
    znFormDX form(nullptr);
    form.m_Name = "main";
    znFormDXElement* panel = Named(&form, FDXK_LABEL, "panel");
    Named(panel, FDXK_BUTTON, "ok")->m_UserData.SetString("Navigate");
    panel->m_Params = {1, 2};
    // The caller owns the copy, which has no parent of its own, so it is held in a smart pointer.
    std::unique_ptr<znFormDXElement> copy(form.Clone());
    EXPECT_EQ(copy->AsForm(), nullptr);  // a form clones into a plain element of kind form
    EXPECT_EQ(copy->m_Kind, FDXK_FORM);
    EXPECT_EQ(copy->m_Name, "main");
    EXPECT_EQ(copy->m_Parent, nullptr);
    znFormDXElement* p = copy->FindElement("panel");
    ASSERT_NE(p, nullptr);
    EXPECT_NE(p, panel);
    // The children must point into the copy. A link left to the original tree would dangle once
    // that tree is gone.
    EXPECT_EQ(p->m_Parent, copy.get());
    EXPECT_EQ(p->m_Params, panel->m_Params);
    znFormDXElement* ok = copy->FindElement("panel/ok");
    ASSERT_NE(ok, nullptr);
    EXPECT_EQ(ok->m_Parent, p);
    EXPECT_EQ(std::string(ok->m_UserData.GetString()), "Navigate");
}

TEST(FormElementTree, TheFormForgetsFocusedElementsThatGo)
{
    auto* form = new znFormDX(nullptr);
    znFormDXElement* panel = Named(form, FDXK_LABEL, "panel");
    znFormDXElement* edit = Named(panel, FDXK_TEXTEDIT, "name");
    form->SetFocus(edit);
    EXPECT_TRUE(edit->m_Flags.Test(FDXF_FOCUS));
    // The pressed element is the panel itself and the focused one lies inside it, so both cases
    // are covered by the one call made for the panel.
    form->SetPressedElement(panel);
    // A nested plain "form" element is a root form for the events, but holds no focus.
    znFormDXElement* nested = Named(form, FDXK_FORM, "nested");
    znFormDXElement* inner = Named(nested, FDXK_TEXTEDIT, "inner");
    EXPECT_EQ(inner->RootForm(), nested);
    EXPECT_EQ(inner->OwnerForm(), form);
    // Deleting the panel tells the form about the panel and everything in it.
    form->OnChildGone(panel);
    // The panel is the first child. It must leave the list before it is deleted, or the form would
    // still hold a dangling pointer when it is deleted itself. The form is told before either
    // step, while the panel's subtree can still be walked.
    form->m_Children.erase(form->m_Children.begin());
    delete panel;
    EXPECT_EQ(form->GetFocusedElement(), nullptr);
    EXPECT_EQ(form->GetPressedElement(), nullptr);
    delete form;
}

TEST(FormElementData, FontDescriptionsInheritWhatTheyLack)
{
    znFontDesc parent;
    parent.name = u"Serif.ttf";
    parent.size = 20;
    parent.textColor = 0xFF112233;
    parent.lineSpacing = 1.5f;
    parent.given.Set(znFontDesc::kBold, true);
    parent.given.Set(znFontDesc::kScaleY, true);
    znFontDesc child;
    child.size = 12;
    child.given.Set(znFontDesc::kSize, true);
    child.given.Set(znFontDesc::kItalic, true);
    child.given.Set(znFontDesc::kCentredX, true);
    // What the child's given bits do not mark is taken from the parent. The name and colours come
    // over even though the parent's own bits do not mark them as given, while the child's marked
    // size of 12 stays.
    child.InheritFrom(parent);
    EXPECT_EQ(child.name, u"Serif.ttf");
    EXPECT_EQ(child.size, 12);
    EXPECT_EQ(child.textColor, 0xFF112233u);
    EXPECT_EQ(child.lineSpacing, 1.5f);
    EXPECT_TRUE(child.given.Test(znFontDesc::kScaleY));
    EXPECT_EQ(child.style, 2 | 8);  // the parent's bold is not inherited
    EXPECT_TRUE(child.IsSet());
}

TEST(FormElementData, FontAttributesFillTheDescription)
{
    znFormDXManager manager(nullptr);
    TiXmlDocument doc;
    doc.Parse(R"(<label font_name="Sans.ttf" font_size="18" font_bold="no" font_italic="yes"
        font_shadow="1 2" font_color="0xFF00FF00" font_color_selected="0xFF0000FF"
        font_line_spacing="1.25" font_flags="centered_x|underline bogus strikeout"/>)");
    znFontDesc desc;
    manager.ReadFontAttributes(doc.RootElement(), desc, 1);
    EXPECT_EQ(desc.name, u"Sans.ttf");
    EXPECT_EQ(desc.size, 18);
    // A "no" leaves the bit off, just as a missing attribute would.
    EXPECT_FALSE(desc.given.Test(znFontDesc::kBold));
    EXPECT_EQ(desc.shadowOffset[1], 2.0f);
    EXPECT_EQ(desc.textColor, 0xFF00FF00u);
    EXPECT_EQ(desc.selectedColor, 0xFF0000FFu);
    EXPECT_EQ(desc.lineSpacing, 1.25f);
    // Style names may be separated by a bar or a space, and the unknown word "bogus" is skipped
    // without losing the one after it. The italic from its own attribute is combined with the
    // three from font_flags.
    EXPECT_EQ(desc.style, 2 | 8 | 64 | 128);
    EXPECT_FALSE(desc.given.Test(znFontDesc::kTextShadowColor));
    znFontDesc bare;
    // Without an XML element the description gets a fallback font and size. The name is not marked
    // as given, so inheriting from a parent can still replace it.
    manager.ReadFontAttributes(nullptr, bare, 1);
    EXPECT_EQ(bare.name, u"Tahoma.ttf");
    EXPECT_EQ(bare.size, 10);
    EXPECT_FALSE(bare.given.Test(znFontDesc::kName));
}

TEST(FormElementData, LabelsWriteTheirValues)
{
    auto label = Read(FDXK_LABEL, "<label int_value=\"3\" float_value=\"1.255\" "
                                  "string_value=\"caf\xC3\xA9\" show_value=\"yes\"/>");
    EXPECT_TRUE(label->m_Flags.Test(FDXF_SHOW_VALUE));
    TiXmlElement out("label");
    label->WriteXML(&out);
    EXPECT_STREQ(out.Attribute("int_value"), "3");
    // The float is written with two decimals. The nearest float to 1.255 lies slightly below it,
    // so the result is 1.25 and not 1.26.
    EXPECT_STREQ(out.Attribute("float_value"), "1.25");
    EXPECT_STREQ(out.Attribute("string_value"), "caf\xC3\xA9");
    znFormDXElement empty(FDXK_LABEL, nullptr);
    TiXmlElement none("label");
    empty.WriteXML(&none);
    // A label without values adds no attributes at all, so saving it does not fill the XML with
    // defaults.
    EXPECT_EQ(none.FirstAttribute(), nullptr);
}

}  // namespace
