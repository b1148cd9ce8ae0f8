/*
 * Exercises the timed text messages without the game: a list is stepped by hand with Update in
 * milliseconds, and the state, colour and letter scales are read back from the messages it holds.
 * The fade, pop and bounce tests share a fixture whose font manager has no device. The glyph hooks
 * are then called directly on a hand-built message, and a last test draws through a real device
 * and counts lit pixels.
 */
#include "engine/core/char_set.h"
#include "engine/ui/font_manager.h"
#include "engine/ui/text_messages.h"
#include "tests/platform/d3d8/d3d_fixture.h"

#include <gtest/gtest.h>

namespace {

// D3DCOLOR keeps alpha in its top byte and is unsigned, so the shift alone gives 0 to 255.
int AlphaOf(D3DCOLOR c) { return int(c >> 24); }

class Messages : public ::testing::Test {
protected:
    Messages() : manager(&charSet) { list.m_FontManager = &manager; }
    znTextMessage* Add(const char16_t* text, uint32_t life, int effect, float speed = 1,
                       D3DCOLOR colour = 0xFFFFFFFF)
    {
        return list.Add("DejaVuSans.ttf", 20, text, life, speed, effect, 100, 100, 0.5f, 1, colour,
                        0xFF000000, 0, 0);
    }
    // Compares addresses and never reads through m, so a test may ask about a message that the
    // list has already dropped.
    bool Listed(const znTextMessage* m) const
    {
        for (auto* x : list.Messages())
            if (x == m) return true;
        return false;
    }
    // The order matters: the manager is built with the address of charSet, and the list, declared
    // last, is destroyed before the manager it points to.
    znCharSet charSet;
    znFontManager manager;  // no device: messages have no font, which the fade does not need
    znTextMessageList list;
};

TEST_F(Messages, FadeInHoldAndOutOverQuartersOfTheLife)
{
    znTextMessage* m = Add(u"Bonus", 2000, znTextMessage::Fade);
    ASSERT_NE(m, nullptr);
    list.Update(0);  // only starts the fade-in
    EXPECT_EQ(AlphaOf(m->m_Colour), 0);
    list.Update(300);
    EXPECT_EQ(AlphaOf(m->m_Colour), int(0.6f * 255));
    // 300 + 201 = 501 ms passes the fade-in's quarter of 500 ms, so the hold begins at full alpha.
    list.Update(201);
    EXPECT_EQ(AlphaOf(m->m_Colour), 255);
    // The 1 ms left over from the fade-in is not carried into the hold, otherwise this step would
    // already end it.
    list.Update(1000);
    EXPECT_EQ(m->m_State, 2);  // still holding at exactly 1000 ms
    list.Update(1);
    EXPECT_EQ(m->m_State, 3);
    list.Update(250);
    EXPECT_NEAR(AlphaOf(m->m_Colour), 127, 1);
    list.Update(250);
    EXPECT_TRUE(Listed(m));
    list.Update(1);
    EXPECT_FALSE(Listed(m));
}

TEST_F(Messages, FadeOutContinuesFromTheCurrentAlpha)
{
    znTextMessage* m = Add(u"Pause", 2000, znTextMessage::Fade);
    list.Update(0);
    list.Update(250);
    const int half = AlphaOf(m->m_Colour);
    EXPECT_NEAR(half, 127, 1);
    // FadeOut nulls the pointer it is given, so a copy goes in and m stays usable for Listed.
    znTextMessage* handle = m;
    list.FadeOut(handle);
    EXPECT_EQ(handle, nullptr);
    // Half the alpha left: half a quarter of the life to go.
    list.Update(200);
    EXPECT_TRUE(Listed(m));
    EXPECT_LT(AlphaOf(m->m_Colour), half);
    list.Update(60);
    EXPECT_FALSE(Listed(m));

    // A pointer to a message that is gone is only cleared.
    znTextMessage* stale = m;
    list.FadeOut(stale);
    EXPECT_EQ(stale, nullptr);
}

TEST_F(Messages, ClearAndEmptyLivesEndInsteadOfDividingByZero)
{
    // With alpha 0 there is nothing left to fade, so a fade-out timed by the remaining alpha has a
    // length of zero.
    znTextMessage* clear = Add(u"x", 2000, znTextMessage::Fade, 1, 0x00FFFFFF);
    znTextMessage* instant = Add(u"y", 0, znTextMessage::Fade);
    list.Update(0);
    znTextMessage* handle = clear;
    list.FadeOut(handle);
    for (int i = 0; i < 4; ++i) list.Update(0);
    EXPECT_FALSE(Listed(clear));
    // A life of 0 passes its phases even on updates of 0 ms, except the hold, which needs time.
    EXPECT_TRUE(Listed(instant));
    // The 1 ms ends the hold, and the following 0 ms update is enough for the fade-out of zero
    // length.
    list.Update(1);
    list.Update(0);
    EXPECT_FALSE(Listed(instant));
}

TEST_F(Messages, PopLettersStartOneAfterAnother)
{
    znTextMessage* m = Add(u"ab", 100, znTextMessage::Pop, 100);  // 0.01 scale per ms
    ASSERT_EQ(m->m_Letters.size(), 2u);
    // 20 ms at 0.01 per ms gives the first letter 0.2, still short of the 0.3 at which the next
    // one may start.
    list.Update(20);
    EXPECT_FLOAT_EQ(m->m_Letters[0].scaleY, 0.2f);
    EXPECT_FLOAT_EQ(m->m_Letters[1].scaleY, 0.0f);
    list.Update(20);
    EXPECT_FLOAT_EQ(m->m_Letters[0].scaleY, 0.4f);
    EXPECT_FLOAT_EQ(m->m_Letters[1].scaleY, 0.0f);  // its leader passed 0.3 only in this update
    list.Update(20);
    EXPECT_FLOAT_EQ(m->m_Letters[1].scaleY, 0.2f);
    // The cap on updates turns a message that never leaves its state into a failed check instead
    // of an endless loop.
    for (int i = 0; i < 40 && m->m_State == 0; ++i) list.Update(20);
    EXPECT_EQ(m->m_State, 1);
    EXPECT_FLOAT_EQ(m->m_Letters[0].scaleY, 1.0f);
    const float timer = m->m_Timer;
    list.Update(0);
    EXPECT_EQ(m->m_Timer, timer);  // 0 ms changes no timer
    for (int i = 0; i < 200 && Listed(m); ++i) list.Update(20);
    EXPECT_FALSE(Listed(m));
}

TEST_F(Messages, EmptyPopHoldsAtOnceAndBounceWaitsForAFont)
{
    znTextMessage* empty = Add(u"", 100, znTextMessage::Pop);
    // With no letters to wait for, the first update already moves on to the hold.
    list.Update(10);
    EXPECT_EQ(empty->m_State, 1);
    znTextMessage* bounce = Add(u"abc", 100, znTextMessage::Bounce, 100);
    // 500 ms is five times the life, yet without a font the letters do not start and the message
    // neither advances nor expires.
    for (int i = 0; i < 10; ++i) list.Update(50);
    EXPECT_TRUE(Listed(bounce));
    EXPECT_EQ(bounce->m_State, 0);
    EXPECT_EQ(bounce->m_Letters[0].state, 0);
}

TEST(MessageHooks, PopHidesUnstartedLettersAndScalesAboutTheCentre)
{
    znTextMessage m;
    m.m_Letters.resize(2);
    m.m_Letters[1].state = 1;
    m.m_Letters[1].scaleX = m.m_Letters[1].scaleY = 0.5f;
    float pen[2] = {10, 20}, w = 8, h = 12, right[2] = {1, 0}, down[2] = {0, 1};
    D3DCOLOR c = 0;
    // Letter 0 is still in state 0, so the hook returns false for it.
    EXPECT_FALSE(ScaleGlyphPop(0, &c, pen, &w, &h, right, down, &m));
    EXPECT_FALSE(ScaleGlyphPop(5, &c, pen, &w, &h, right, down, &m));  // past the letters
    ASSERT_TRUE(ScaleGlyphPop(1, &c, pen, &w, &h, right, down, &m));
    EXPECT_FLOAT_EQ(w, 4);
    EXPECT_FLOAT_EQ(h, 6);
    // Half of the lost size goes to either side: 10 + (8 - 4) / 2 = 12 across and 20 + (12 - 6) /
    // 2 = 23 down.
    EXPECT_FLOAT_EQ(pen[0], 12);
    EXPECT_FLOAT_EQ(pen[1], 23);

    m.m_Letters[1].height = 3;
    float pen2[2] = {10, 20}, w2 = 8, h2 = 12;
    ASSERT_TRUE(ScaleGlyphBounce(1, &c, pen2, &w2, &h2, right, down, &m));
    EXPECT_FLOAT_EQ(pen2[0], 12);
    EXPECT_FLOAT_EQ(pen2[1], 20 + 12 - 6 - 3);  // the bottom edge stays, lifted by the height
}

TEST(MessageDrawing, FadingTextShowsOnlyWhileVisible)
{
    zn::test::D3DWindow window(200, 200);
    ASSERT_NE(window.device, nullptr);
    znCharSet charSet;
    znFontManager manager(&charSet);
    manager.m_FontsFolder.SetRoot(u"/usr/share/fonts/truetype/dejavu/");
    manager.SetDevice(window.device);
    znTextMessageList list;
    list.m_FontManager = &manager;
    list.SetDevice(window.device);
    znTextMessage* m = list.Add("DejaVuSans.ttf", 30, u"OK", 1000, 1, znTextMessage::Fade, 100, 100,
                                0.5f, 1, 0xFFFFFFFF, 0xFF000000, 0, 0);
    ASSERT_NE(m->m_Font, nullptr);
    auto inkAfter = [&](uint32_t ms) {
        list.Update(ms);
        window.device->Clear(0, nullptr, D3DCLEAR_TARGET, 0xFF000000, 1, 0);
        window.device->BeginScene();
        list.Draw();
        window.device->EndScene();
        UINT w, h;
        int ink = 0;
        // The mask drops the alpha byte, which the clear sets to 0xFF, so only pixels that are not
        // black count.
        for (D3DCOLOR p : zn::d3d8::testing::ReadBackBuffer(window.device, &w, &h))
            ink += (p & 0xFFFFFF) != 0;
        return ink;
    };
    EXPECT_EQ(inkAfter(0), 0);
    // A quarter of this life is 250 ms, so 300 ms brings the text to full alpha.
    const int shown = inkAfter(300);
    EXPECT_GT(shown, 20);
    // Centred on the anchor.
    EXPECT_LT(m->m_X, 100);
    EXPECT_LT(m->m_Y, 100);
    manager.ReleaseDevice();
}

}  // namespace
