// The icon bar: a form whose items (label elements with an image) stand in a row or a column from
// one corner of the screen. New items fade (or pop) in one after another, a removed item fades
// out and the items after it glide into its place, an item with a countdown shows it in whole
// seconds and leaves when it runs out. The game's HUD bars are made of these.
//
// The element's pos is the first item's corner, its params the item width, item height and gap
// (screen fractions), its basis the direction's signs (x first, y last, y counted upwards).
// Item rects and centres are screen pixels.
//
// Callers may keep the element of an item after it is gone: HasItem and RemoveItemAnimated only
// compare the pointer they are given, they never read through it.
#pragma once

#include <cstdint>
#include <vector>

#include "engine/ui/form.h"

// Bits of the bar's own flag set.
enum znFormDXBarFlag : int {
    FDXB_HIDING = 0,  // set by a hide, never cleared
    FDXB_NO_CLICK = 1,  // a press removes no item
    FDXB_INSTANT_REMOVE = 2,  // removals do without the fade
    FDXB_POP = 3,  // arriving items pop instead of fading in
    FDXB_COUNT = 4,
};

class znFormDXBar : public znFormDX {
public:
    // Item states.
    enum : int32_t {
        kResting = 0,
        kArriving = 1,
        kHiding = 2,  // fading out while the bar hides
        kLeaving = 3,  // fading out, then removed
        kPopGrowing = 4,
        kPopShrinking = 5,
    };
    // Countdown flags of an item.
    enum : int32_t { kNoCountdown = 0, kCounting = 1, kRunOut = 2 };

    struct Item {
        znFormDXElement* element = nullptr;  // a child of the bar
        int32_t state = kResting;
        float home[2] = {0, 0};  // centre, px
        float centre[2] = {0, 0};
        znRect rest;  // the resting rect, px
        float distance = 0;  // px still to glide
        float time = 0;  // ms left of the state
        float countdown = 0;  // ms
        int32_t countdownFlag = kNoCountdown;
    };

    // x, y: the corner, item size and gap as screen fractions; direction 0 to 7: 0 top-left
    // stacking down, 1 top-left right, 2 top-right down, 3 top-right left, 4 bottom-left up,
    // 5 bottom-left right, 6 bottom-right up, 7 bottom-right left.
    znFormDXBar(znFormDXManager* manager, float x, float y, float itemWidth, float itemHeight,
                float gap, int direction);
    ~znFormDXBar() override;

    bool OnMouseButton(int button, bool pressed, int x, int y, znFormDXEventCallback callback,
                       void* user) override;
    void Update(uint32_t ms, znFormDXEventCallback callback, void* user) override;
    void Layout() override;
    void Show(bool show) override;
    znFormDXBar* AsBar() override { return this; }

    // A new item at the end of the bar; item name empty: "B1", "B2"... Null without an image
    // or a manager.
    znFormDXElement* AddItem(const char* imageName, const char* itemName, int32_t countdownMs);
    bool RemoveItemAnimated(const znFormDXElement* element);
    void RemoveAllItems(bool animated);
    bool HasItem(const znFormDXElement* element) const;
    // Takes the element out of the bar and deletes it (its record goes too).
    void RemoveItem(znFormDXElement* element);

    float ItemWidth() const { return m_Params.size() > 0 ? m_Params[0] : 0; }
    float ItemHeight() const { return m_Params.size() > 1 ? m_Params[1] : 0; }
    float Gap() const { return m_Params.size() > 2 ? m_Params[2] : 0; }
    float SignX() const { return m_Basis[0]; }
    float SignY() const { return m_Basis[3]; }

    int32_t m_Direction;
    int32_t m_Axis;  // 1: items stack along y, 0: along x
    float m_SlideTime = 500;  // ms
    float m_MoveSpeed = 100;  // px per second
    std::vector<Item> m_Items;
    znBitSet m_BarFlags;  // znFormDXBarFlag

private:
    // The three alpha bytes of an item's colours (sprite, text, text shadow).
    static void SetItemAlpha(znFormDXElement* e, uint32_t alpha);
    // Items after the removed one take the home of the one before them and glide there.
    void ShiftItemsAfter(size_t removed);
    void LeaveTime(Item& item) const;
};
