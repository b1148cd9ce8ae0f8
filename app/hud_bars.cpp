// The HUD's two icon bars, made on first use and kept (registered with the form manager) for the
// process; emptied and shown again, never made again.
#include "app/hud.h"

#include "app/options_screens.h"
#include "app/score_screen.h"
#include "app/screens.h"
#include "engine/core/text.h"
#include "engine/ui/form_bar.h"
#include "engine/ui/form_manager.h"
#include "game/objects/app_hooks.h"
#include "game/render/render_frame.h"
#include "game/state/game_state.h"

znFormDXBar* g_HudBar = nullptr;
znFormDXBar* g_LivesBar = nullptr;

namespace {

void ShowBar(znFormDXBar* bar) { g_FormManager.ShowForm(bar, true); }

// Made, or shown again after it hid; null when it cannot be made.
znFormDXBar* HudBar()
{
    // The pointer is set once and then reused. If CreateBar fails it stays null, so the next call
    // tries again, and callers have to allow for a null result.
    if (!g_HudBar) {
        g_HudBar = g_FormManager.CreateBar(0.96f, 0.99f, 0.074f, 0.099f, 0.01f, 2, "Bar");
        if (!g_HudBar) return nullptr;
        // The icons take their countdown texts' font from the bar as they are added.
        znFontDesc& font = g_HudBar->m_FontDesc;
        font.textColor = 0xFF00FF00;
        font.textShadowColor = 0xFF000000;
        font.size = 16;
        ToWide(g_HudFontName, font.name, CP_ACP);
        font.shadowOffset[0] = font.shadowOffset[1] = 2;
        font.given.Set(znFontDesc::kShadowOffset, true);
        g_HudBar->m_BarFlags.Set(FDXB_NO_CLICK, true);
        ShowBar(g_HudBar);
    }
    // A bar that was told to hide would take the new icon out of sight with it, so it is shown
    // again before it is handed out.
    if (g_HudBar->m_BarFlags.Test(FDXB_HIDING)) ShowBar(g_HudBar);
    return g_HudBar;
}

znFormDXBar* LivesBar()
{
    if (!g_LivesBar) {
        g_LivesBar = g_FormManager.CreateBar(0.01f, 0.99f, 0.039f, 0.057f, 0, 0, "LivesBar");
        if (!g_LivesBar) return nullptr;
        g_LivesBar->m_BarFlags.Set(FDXB_NO_CLICK, true);
        ShowBar(g_LivesBar);
    }
    if (g_LivesBar->m_BarFlags.Test(FDXB_HIDING)) ShowBar(g_LivesBar);
    return g_LivesBar;
}

void SetBarIconText(znFormDXElement* icon, const char* text)
{
    std::u16string wide;
    // A null text becomes an empty one, which blanks the text beside the icon.
    ToWide(text ? text : "", wide, CP_ACP);
    icon->SetText(wide);
}

}  // namespace

znFormDXElement* AddBarIcon(const char* image, const char* itemName, int countdownMs)
{
    znFormDXBar* bar = HudBar();
    if (!bar) return nullptr;
    znFormDXElement* item = bar->AddItem(image, itemName, countdownMs);
    // The countdown text stands to the right of the icon.
    if (item) item->m_TextAlign = FDXA_RIGHT;
    return item;
}

// The removing and asking functions test g_HudBar instead of calling HudBar(), so they never make
// a bar or bring a hiding one back. Without a bar the answer is false.
bool RemoveBarIcon(znFormDXElement* icon) { return g_HudBar && g_HudBar->RemoveItemAnimated(icon); }

bool HasBarIcon(znFormDXElement* icon) { return g_HudBar && g_HudBar->HasItem(icon); }

void RemoveBarIconByName(const char* itemName)
{
    if (!g_HudBar || !itemName) return;
    if (znFormDXElement* icon = g_HudBar->FindElement(itemName)) g_HudBar->RemoveItemAnimated(icon);
}

void AddLifeIcons(int n)
{
    znFormDXBar* bar = LivesBar();
    if (!bar) return;
    // The held count is the whole item list, so hearts still on their way out take up room too.
    // With 98 items held, a request for 5 adds 2.
    const int add = LifeIconsToAdd(n, int(bar->m_Items.size()));
    for (int i = 0; i < add; ++i) bar->AddItem("icons/heart.png", "life", 0);
}

void RemoveLifeIcon()
{
    if (!g_LivesBar) return;
    // Takes the first heart not yet leaving. A removed heart stays in the list while it animates,
    // so without the state test two quick losses would both pick the same heart. The return comes
    // straight after the removal, so the loop never steps on through a list that the call may have
    // changed.
    for (const znFormDXBar::Item& item : g_LivesBar->m_Items)
        if (item.state != znFormDXBar::kLeaving) {
            g_LivesBar->RemoveItemAnimated(item.element);
            return;
        }
}

void ClearBarIcons()
{
    if (g_HudBar) g_HudBar->RemoveAllItems(false);
}

void ClearLifeIcons()
{
    if (g_LivesBar) g_LivesBar->RemoveAllItems(false);
}

void InstallAppHooks()
{
    // Each hook is a plain function pointer or a lambda without captures, so nothing here has a
    // lifetime to manage.
    g_AppHooks.showScreen = ShowScreen;
    g_AppHooks.addBarIcon = AddBarIcon;
    g_AppHooks.removeBarIcon = RemoveBarIcon;
    g_AppHooks.hasBarIcon = HasBarIcon;
    g_AppHooks.setBarIconText = SetBarIconText;
    g_AppHooks.removeBarIconByName = RemoveBarIconByName;
    g_AppHooks.clearBarIcons = ClearBarIcons;
    g_AppHooks.addLifeIcons = AddLifeIcons;
    g_AppHooks.removeLifeIcon = RemoveLifeIcon;
    g_AppHooks.clearLifeIcons = ClearLifeIcons;
    // The hook drops the HRESULT: in the menus DrawHudTexts draws nothing and its E_FAIL goes no
    // further.
    g_FrameHooks.drawHudTexts = [] { DrawHudTexts(); };
    g_FrameHooks.drawScoreTable = [](int) { DrawScoreTable(); };
    g_FrameHooks.checkOnlineReply = PollOnlineScores;
}
