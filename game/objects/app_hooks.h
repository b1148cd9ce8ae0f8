// What the rules and the objects reach in the application above them: the screen switch and
// the HUD's two icon bars. The application hands its functions over at start-up; a hook that
// is not set does nothing (the level writer, the benchmarks and most tests run without one).
//
// HUD icons are elements the bar owns and deletes when they leave (a countdown, emptying the
// bar on a new level or a lost life). A caller that keeps an icon asks HasBarIcon before every
// use of it, and forgets it once the bar no longer holds it.
#pragma once

class znFormDXElement;

struct CAppHooks {
    void (*showScreen)(const char* name) = nullptr;
    znFormDXElement* (*addBarIcon)(const char* image, const char* itemName,
                                   int countdownMs) = nullptr;
    bool (*removeBarIcon)(znFormDXElement* icon) = nullptr;  // starts its leaving
    bool (*hasBarIcon)(znFormDXElement* icon) = nullptr;
    void (*setBarIconText)(znFormDXElement* icon, const char* text) = nullptr;
    void (*removeBarIconByName)(const char* itemName) = nullptr;
    void (*clearBarIcons)() = nullptr;  // every icon of the HUD bar leaves at once
    void (*addLifeIcons)(int n) = nullptr;
    void (*removeLifeIcon)() = nullptr;
    void (*clearLifeIcons)() = nullptr;  // every heart leaves at once

    void ShowScreen(const char* name) const
    {
        if (showScreen) showScreen(name);
    }
    znFormDXElement* AddBarIcon(const char* image, const char* itemName, int countdownMs) const
    {
        return addBarIcon ? addBarIcon(image, itemName, countdownMs) : nullptr;
    }
    bool HasBarIcon(znFormDXElement* icon) const { return icon && hasBarIcon && hasBarIcon(icon); }
    // Only while the bar holds it; the pointer is cleared either way.
    void RemoveBarIcon(znFormDXElement*& icon) const
    {
        if (HasBarIcon(icon) && removeBarIcon) removeBarIcon(icon);
        icon = nullptr;
    }
    // Only while the bar holds it; false (and the pointer cleared) when it is gone.
    bool SetBarIconText(znFormDXElement*& icon, const char* text) const
    {
        if (!HasBarIcon(icon)) {
            icon = nullptr;
            return false;
        }
        if (setBarIconText) setBarIconText(icon, text);
        return true;
    }
    void RemoveBarIconByName(const char* itemName) const
    {
        if (removeBarIconByName) removeBarIconByName(itemName);
    }
    void ClearBarIcons() const
    {
        if (clearBarIcons) clearBarIcons();
    }
    void AddLifeIcons(int n) const
    {
        if (addLifeIcons) addLifeIcons(n);
    }
    void RemoveLifeIcon() const
    {
        if (removeLifeIcon) removeLifeIcon();
    }
    void ClearLifeIcons() const
    {
        if (clearLifeIcons) clearLifeIcons();
    }
};

extern CAppHooks g_AppHooks;
