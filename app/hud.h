// The HUD of a game in play: the score and level texts drawn every frame, the column of hearts
// for the lives ("LivesBar") and the column of timed icons ("Bar") for bonuses, weapons, the
// wall and the ball state. The bars are icon bars of the form system; the game objects and the
// rules reach them through g_AppHooks, which InstallAppHooks fills. Main thread only.
#pragma once

#include <string>

#include "platform/win32/windows.h"

class znFormDXElement;
class znFormDXBar;

// A HUD text from the language file used as the format of one number. Only one integer
// conversion ("%d", "%i" or "%u" with flags and a width) takes the number, and "%%" gives "%";
// any other "%" stands as written, so a translation can never read an argument that is not
// there. At most 260 characters.
std::u16string FormatHudNumber(const std::u16string& format, int value);

// E_FAIL in the menus (nothing drawn); otherwise the score text from 1 % of the back buffer's
// width and the level text ending at 99 %, both at 95 % of its height, and 0.
HRESULT DrawHudTexts();

extern znFormDXBar* g_HudBar;
extern znFormDXBar* g_LivesBar;

// The icon bar: an icon with a countdown of ms (0: until removed), its seconds left shown
// beside it. Null without a bar.
znFormDXElement* AddBarIcon(const char* image, const char* itemName, int countdownMs);
bool RemoveBarIcon(znFormDXElement* icon);
bool HasBarIcon(znFormDXElement* icon);
void RemoveBarIconByName(const char* itemName);
// n hearts more (never more than kMaxLifeIcons in the bar), one heart leaving.
void AddLifeIcons(int n);
void RemoveLifeIcon();
// Every icon of the bar, or every heart, leaves at once.
void ClearBarIcons();
void ClearLifeIcons();

// Lives read from edited settings can be any number; the bar shows at most this many hearts.
constexpr int kMaxLifeIcons = 100;
// How many of n hearts asked for fit beside the ones the bar holds.
int LifeIconsToAdd(int n, int held);

// Hands the screen switch, the HUD and the high-score overlays to the game below.
void InstallAppHooks();
