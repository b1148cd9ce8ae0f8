// The small element kinds drawn on a 200 x 150 screen: counter and clock glyphs where their
// digits put them, the digit entry's typing, the logo's own size, the merge's frames.
#include "tests/engine/ui/form_fixture.h"

#include <gtest/gtest.h>

#include "engine/ui/form_kinds.h"

namespace {

using zn::test::FormScene;

// The colour of frame k of the digit sheet (0 to 15), as the back buffer reads it.
uint32_t FrameRgb(int k) { return uint32_t((40 + 12 * k) << 16 | (250 - 12 * k) << 8 | 100); }

class FormKinds : public ::testing::Test {
protected:
    void SetUp() override
    {
        if (!scene.Ready()) GTEST_SKIP() << "no device or no DejaVu font";
        std::vector<uint32_t> frames;
        for (int k = 0; k < 16; ++k) {
            const uint32_t rgb = FrameRgb(k);
            frames.push_back(0xFF000000u | (rgb & 0xFF) << 16 | (rgb & 0xFF00) | rgb >> 16);
        }
        scene.Sheet("digits.png", 4, 4, 8, frames);
        form = scene.Form("kinds");
    }
    // An element of a kind, made as the reader makes it, on the digit sheet.
    template <class T> T* Make(int kind, float x, float y, float w, float h)
    {
        auto* e = static_cast<T*>(scene.manager.MakeElement(kind));
        e->m_Name = "e";
        e->m_Pos[0] = x;
        e->m_Pos[1] = y;
        e->m_Size[0] = w;
        e->m_Size[1] = h;
        e->m_Color = 0xFFFFFFFF;
        scene.SetImage(e, "digits.png", {4, 4});
        form->AddChild(e);
        FormScene::Finish(e);
        return e;
    }
    void Draw()
    {
        form->Layout();
        scene.Frame(form);
    }

    FormScene scene;
    znFormDX* form = nullptr;
};

TEST_F(FormKinds, ACounterGrowsItsDigitsLeftFromTheRightHalf)
{
    // Rect x 120 to 160: the units digit fills 140 to 160, each further digit 20 px left.
    auto* counter = Make<znFormDXCounter>(FDXK_COUNTER, 0.6f, 0.5f, 0.2f, 0.2f);
    counter->m_IntValue = 1203;
    Draw();
    EXPECT_EQ(scene.Pixel(150, 60), FrameRgb(3));
    EXPECT_EQ(scene.Pixel(130, 60), FrameRgb(0));
    EXPECT_EQ(scene.Pixel(110, 60), FrameRgb(2));
    EXPECT_EQ(scene.Pixel(90, 60), FrameRgb(1));
    EXPECT_EQ(scene.Pixel(70, 60), 0u);
    counter->m_IntValue = 0;
    Draw();
    EXPECT_EQ(scene.Pixel(150, 60), FrameRgb(0));
    EXPECT_EQ(scene.Pixel(130, 60), 0u);
    // No glyph stands for a sign: the digits of the size.
    counter->m_IntValue = -45;
    Draw();
    EXPECT_EQ(scene.Pixel(150, 60), FrameRgb(5));
    EXPECT_EQ(scene.Pixel(130, 60), FrameRgb(4));
}

TEST_F(FormKinds, AClockShowsOnlyTheSecondsUntilThereAreMinutes)
{
    // 140 px: glyphs 20 px wide, the separators 10; centres 10 30 (45) 60 80 (95) 110 130.
    auto* clock = Make<znFormDXClock>(FDXK_CLOCK, 0, 0.5f, 0.7f, 0.2f);
    Draw();
    EXPECT_EQ(scene.Pixel(110, 60), FrameRgb(0));
    EXPECT_EQ(scene.Pixel(130, 60), FrameRgb(0));
    for (int x : {10, 30, 45, 60, 80, 95}) EXPECT_EQ(scene.Pixel(x, 60), 0u) << x;

    const int digits[6] = {0, 1, 2, 3, 4, 5};
    std::copy(digits, digits + 6, clock->m_Digits);
    Draw();
    const std::pair<int, int> glyphs[] = {{10, 0}, {30, 1},  {45, 10}, {60, 2},
                                          {80, 3}, {95, 10}, {110, 4}, {130, 5}};
    for (auto [x, frame] : glyphs) EXPECT_EQ(scene.Pixel(x, 60), FrameRgb(frame)) << x;
    // A separator is half a glyph wide.
    EXPECT_EQ(scene.Pixel(41, 60), FrameRgb(10));
    EXPECT_EQ(scene.Pixel(38, 60), FrameRgb(1));
}

TEST_F(FormKinds, TheDigitEntryFillsFromTheLeftAroundItsSeparators)
{
    auto* entry = Make<znFormDXPDAPassword>(FDXK_PDAPASSWORD, 0, 0.5f, 0.8f, 0.2f);
    std::vector<int> keys;
    scene.manager.m_Callback = [](znFormDXElement*, znFormDXElement* e, int code, void* user) {
        if (code == FDXE_KEY) static_cast<std::vector<int>*>(user)->push_back(e->m_LastKey);
    };
    scene.manager.m_CallbackUser = &keys;
    auto type = [&](UINT key) {
        return entry->OnKey(key, 0, true, scene.manager.m_Callback, &keys);
    };
    EXPECT_TRUE(type('1'));
    EXPECT_TRUE(type('2'));
    EXPECT_TRUE(type('3'));
    EXPECT_EQ(entry->m_Cells[7], 1);
    EXPECT_EQ(entry->m_Cells[6], 2);
    EXPECT_EQ(entry->m_Cells[5], 12);
    EXPECT_EQ(entry->m_Cells[4], 3);
    EXPECT_EQ(entry->m_Cursor, 3);
    EXPECT_TRUE(type(VK_BACK));
    EXPECT_EQ(entry->m_Cells[4], 0);
    EXPECT_EQ(entry->m_Cursor, 4);
    EXPECT_FALSE(type('A'));  // a letter is no digit
    EXPECT_FALSE(type(VK_LEFT));
    EXPECT_FALSE(entry->OnKey('4', 0, false, nullptr, nullptr));
    EXPECT_EQ(keys, (std::vector<int>{0, 0, 0, 0}));
    // Cell 7 is the leftmost, a separator between the pairs of cells.
    Draw();
    EXPECT_EQ(scene.Pixel(10, 60), FrameRgb(1));
    EXPECT_EQ(scene.Pixel(30, 60), FrameRgb(2));
    EXPECT_EQ(scene.Pixel(50, 60), FrameRgb(10));
}

TEST_F(FormKinds, ALogoWithoutSizeShowsItsTextureCentredAtItsOwnSize)
{
    scene.Sheet("logo.png", 1, 1, 32, {0xFFFFFFFF});
    auto* logo = static_cast<znFormDXLogo*>(scene.manager.MakeElement(FDXK_LOGO));
    logo->m_ImageName = "logo.png";
    logo->m_Pos[0] = 0.1f;  // not where a logo without size goes
    form->AddChild(logo);
    FormScene::Finish(logo);
    form->Layout();
    ASSERT_NE(logo->m_Texture, nullptr);
    D3DSURFACE_DESC desc{};
    logo->m_Texture->GetLevelDesc(0, &desc);
    EXPECT_FLOAT_EQ(logo->m_ScreenRect.Width(), float(desc.Width));
    EXPECT_FLOAT_EQ(logo->m_ScreenRect.Height(), float(desc.Height));
    EXPECT_FLOAT_EQ(logo->m_ScreenRect.CentreX(), 100);
    EXPECT_FLOAT_EQ(logo->m_ScreenRect.CentreY(), 75);
    // Given a size, it is centred on its pos.
    logo->m_Size[0] = 0.2f;
    logo->m_Size[1] = 0.2f;
    logo->m_Pos[1] = 0.5f;
    form->Layout();
    EXPECT_FLOAT_EQ(logo->m_ScreenRect.CentreX(), 20);
    EXPECT_FLOAT_EQ(logo->m_ScreenRect.CentreY(), 75);
    EXPECT_FLOAT_EQ(logo->m_ScreenRect.Width(), 40);
    logo->StoreRelativePos();
    EXPECT_FLOAT_EQ(logo->m_Pos[0], 0.1f);
    EXPECT_FLOAT_EQ(logo->m_Pos[1], 0.5f);
}

TEST_F(FormKinds, AMergePicksAnotherFrameEachCrossFade)
{
    auto* merge = Make<znFormDXMerge>(FDXK_MERGE, 0, 0, 1, 1);
    merge->m_AniColumns = merge->m_AniRows = 4;
    merge->m_FirstFrame = 2;
    merge->m_LastFrame = 4;  // frames 2 to 5
    for (int cycle = 0; cycle < 50; ++cycle) {
        const int before = merge->m_NewFrame;
        merge->Update(1000, nullptr, nullptr);
        EXPECT_NE(merge->m_NewFrame, before);
        EXPECT_GE(merge->m_NewFrame, 2);
        EXPECT_LE(merge->m_NewFrame, 5);
        EXPECT_EQ(merge->m_OldFrame, before);
    }
    // Half way, the old frame (drawn first, half faded over black) shows through the new.
    merge->m_OldFrame = 0;
    merge->m_NewFrame = 15;
    merge->m_Progress = 0.5f;
    Draw();
    const uint32_t p = scene.Pixel(100, 75);
    EXPECT_NEAR(int(p >> 16), (40 + 12 * 15) / 2 + 40 / 4, 3);
    // With fewer than two frames to pick from there is no other frame to wait for.
    for (int range : {0, 1}) {
        merge->m_LastFrame = range;
        merge->Update(1000, nullptr, nullptr);
        EXPECT_EQ(merge->m_NewFrame, 2);
    }
}

}  // namespace
