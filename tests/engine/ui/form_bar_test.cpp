// Icon bars on a 200 x 150 screen: where items stand, how they arrive one after another, glide
// into a gap, count down, pop, hide and come back, and leave at a press.
#include "tests/engine/ui/form_fixture.h"

#include <gtest/gtest.h>

#include "engine/ui/form_bar.h"

namespace {

using zn::test::FormScene;

class FormBar : public ::testing::Test {
protected:
    void SetUp() override
    {
        if (!scene.Ready()) GTEST_SKIP() << "no device or no DejaVu font";
        scene.Sheet("icon.png", 1, 1, 8, {0xFFFFFFFF});
        // Top-left corner, stacking right: items 20 x 15 px with 10 px between them.
        bar = scene.manager.CreateBar(0, 1, 0.1f, 0.1f, 0.05f, 1, "Bar");
        scene.manager.ShowForm(bar, true);
    }
    void Run(int n, uint32_t ms)
    {
        for (int i = 0; i < n; ++i) scene.manager.Update(ms);
    }
    uint32_t Alpha(znFormDXElement* e) const { return e->m_Color >> 24; }

    FormScene scene;
    znFormDXBar* bar = nullptr;
};

TEST_F(FormBar, ItemsStandAlongTheBarFromItsCorner)
{
    znFormDXElement* a = bar->AddItem("icon.png", "a", 0);
    znFormDXElement* b = bar->AddItem("icon.png", "", 0);
    EXPECT_FLOAT_EQ(a->m_ScreenRect.x0, 10);
    EXPECT_FLOAT_EQ(b->m_ScreenRect.x0, 40);
    EXPECT_NEAR(a->m_ScreenRect.y0, 0, 1e-3);
    EXPECT_EQ(b->m_Name.rfind("B", 0), 0u);  // a name of its own when given none
    EXPECT_EQ(bar->AddItem("", "c", 0), nullptr);
    EXPECT_EQ(bar->AddItem(nullptr, "c", 0), nullptr);

    // Bottom-right corner stacking up: the first item ends a gap above the corner.
    znFormDXBar* up = scene.manager.CreateBar(1, 0, 0.1f, 0.1f, 0.05f, 6, "Up");
    znFormDXElement* c = up->AddItem("icon.png", "c", 0);
    znFormDXElement* d = up->AddItem("icon.png", "d", 0);
    EXPECT_FLOAT_EQ(c->m_ScreenRect.x1, 200);
    EXPECT_NEAR(c->m_ScreenRect.y1, 150 - 7.5f, 1e-3);
    EXPECT_NEAR(d->m_ScreenRect.y1, 150 - 7.5f - 15 - 7.5f, 1e-3);
}

TEST_F(FormBar, ItemsArriveOneAfterAnotherAndGlideIntoAGap)
{
    znFormDXElement* items[3];
    for (auto& item : items) item = bar->AddItem("icon.png", nullptr, 0);
    Run(2, 100);
    // The second waits until the first has done more than 40 % of its fade.
    EXPECT_EQ(Alpha(items[0]), 102u);
    EXPECT_EQ(Alpha(items[1]), 0u);
    Run(1, 100);
    EXPECT_EQ(Alpha(items[1]), 51u);
    EXPECT_EQ(Alpha(items[2]), 0u);
    Run(20, 100);
    for (auto* item : items) EXPECT_EQ(Alpha(item), 255u);

    // The middle one fades out; then the last glides 30 px at 100 px a second.
    EXPECT_TRUE(bar->RemoveItemAnimated(items[1]));
    Run(4, 100);
    EXPECT_TRUE(bar->HasItem(items[1]));
    EXPECT_EQ(Alpha(items[1]), 51u);
    Run(1, 100);
    EXPECT_FALSE(bar->HasItem(items[1]));
    EXPECT_FLOAT_EQ(items[2]->m_ScreenRect.CentreX(), 70);
    Run(1, 100);
    EXPECT_FLOAT_EQ(items[2]->m_ScreenRect.CentreX(), 60);
    Run(2, 100);
    EXPECT_FLOAT_EQ(items[2]->m_ScreenRect.CentreX(), 50);
    EXPECT_NEAR(items[2]->m_Pos[0], 40.0f / 200, 1e-6);  // kept as the bar's fractions too
    // A pointer that is no item's is no item.
    EXPECT_FALSE(bar->RemoveItemAnimated(items[1]));
    EXPECT_FALSE(bar->HasItem(items[1]));
}

TEST_F(FormBar, ACountdownShowsWholeSecondsAndThenLeaves)
{
    znFormDXElement* item = bar->AddItem("icon.png", "timer", 4500);
    Run(1, 17);
    EXPECT_EQ(item->m_Text, u"5");  // 4.5 s, halves away from zero
    Run(29, 17);  // arrived
    EXPECT_EQ(Alpha(item), 255u);
    Run(1, 1000);
    EXPECT_EQ(item->m_Text, u"4");
    Run(1, 3499);
    EXPECT_EQ(item->m_Text, u"0");
    EXPECT_TRUE(bar->HasItem(item));
    Run(1, 2);
    EXPECT_EQ(item->m_Text, u"0");
    Run(40, 17);
    EXPECT_FALSE(bar->HasItem(item));
    EXPECT_FALSE(bar->IsShown());  // nothing left to show
}

TEST_F(FormBar, AHiddenBarKeepsItsItemsAndShowsThemAgain)
{
    znFormDXElement* a = bar->AddItem("icon.png", "a", 0);
    znFormDXElement* b = bar->AddItem("icon.png", "b", 0);
    Run(40, 50);
    scene.manager.HideAll();
    EXPECT_TRUE(bar->m_BarFlags.Test(FDXB_HIDING));
    EXPECT_TRUE(bar->IsShown());  // until its items have faded
    Run(40, 50);
    EXPECT_EQ(Alpha(a), 0u);
    EXPECT_EQ(Alpha(b), 0u);
    EXPECT_FALSE(bar->IsShown());
    EXPECT_TRUE(bar->HasItem(a));
    EXPECT_TRUE(bar->HasItem(b));
    scene.DrawFrame();
    EXPECT_TRUE(scene.manager.m_Visible.empty());

    scene.manager.ShowForm(bar, true);
    Run(40, 50);
    EXPECT_EQ(Alpha(a), 255u);
    EXPECT_EQ(Alpha(b), 255u);
    bar->RemoveAllItems(false);
    EXPECT_TRUE(bar->m_Items.empty());
    EXPECT_TRUE(bar->m_Children.empty());
}

TEST_F(FormBar, APressTakesTheItemUnderItUnlessTheBarRefusesClicks)
{
    znFormDXElement* a = bar->AddItem("icon.png", "a", 0);
    znFormDXElement* b = bar->AddItem("icon.png", "b", 0);
    Run(40, 50);
    bar->m_BarFlags.Set(FDXB_NO_CLICK, true);
    scene.RouteToManager();
    scene.Click(15, 7);
    EXPECT_EQ(bar->m_Items[0].state, znFormDXBar::kResting);
    bar->m_BarFlags.Set(FDXB_NO_CLICK, false);
    bar->m_BarFlags.Set(FDXB_INSTANT_REMOVE, true);
    scene.Click(15, 7);
    Run(1, 17);
    EXPECT_FALSE(bar->HasItem(a));
    EXPECT_TRUE(bar->HasItem(b));
}

TEST_F(FormBar, PoppingItemsGrowAThirdAndShrinkBack)
{
    bar->m_BarFlags.Set(FDXB_POP, true);
    znFormDXElement* a = bar->AddItem("icon.png", "a", 0);
    const znRect rest = a->m_ScreenRect;
    Run(1, 75);  // half of the 150 ms a pop grows
    EXPECT_NEAR(a->m_ScreenRect.Width(), rest.Width() * 1.15f, 1e-3);
    EXPECT_FLOAT_EQ(a->m_ScreenRect.CentreX(), rest.CentreX());
    Run(1, 75);
    EXPECT_NEAR(a->m_ScreenRect.Width(), rest.Width() * 1.3f, 1e-3);
    Run(3, 75);
    EXPECT_FLOAT_EQ(a->m_ScreenRect.Width(), rest.Width());
    EXPECT_EQ(bar->m_Items[0].state, znFormDXBar::kResting);
}

}  // namespace
