// The icon bar's items: their arrival one after another, pops, fades, glides into gaps and
// countdowns, run once per update in list order. An item that has faded out is removed inside
// that pass, so the pass walks by index and stays on the same index after a removal.
#include "engine/ui/form_bar.h"

#include <algorithm>
#include <cstdio>

#include "engine/ui/form_manager.h"
#include "platform/win32/wide_format.h"

namespace {

// The share of its fade an item must have done before the next item starts.
constexpr float kStagger = 0.4f;
// A pop grows the item by this share of its size and shrinks it back.
constexpr float kPopGrowth = 0.3f;
// Items named by no one get "B1", "B2"... across every bar.
int g_UnnamedItems = 0;

D3DCOLOR WithAlpha(D3DCOLOR c, uint32_t alpha) { return (c & 0x00FFFFFFu) | (alpha << 24); }

uint32_t AlphaByte(float share)
{
    const float a = 255.0f * share;
    return a <= 0 ? 0u : a >= 255 ? 255u : uint32_t(a);
}

// Scales from the rest rectangle, not from the current one, so growth does not build up over
// updates. A width of 32 at 1.3 becomes 41.6, which is 4.8 more on either side.
void ScaleAbout(znFormDXElement* e, const znRect& rest, float scale)
{
    const float hw = rest.Width() * scale / 2, hh = rest.Height() * scale / 2;
    const float cx = rest.CentreX(), cy = rest.CentreY();
    e->m_ScreenRect = {cx - hw, cx + hw, cy - hh, cy + hh};
}

}  // namespace

// Even directions run vertically and odd ones horizontally; 0 to 3 start at the top, and 2, 3, 6
// and 7 at the right. The basis signs give the way the row grows from that corner, with y pointing
// up: 3 is a row from the top right growing to the left.
znFormDXBar::znFormDXBar(znFormDXManager* manager, float x, float y, float itemWidth,
                         float itemHeight, float gap, int direction)
    : znFormDX(manager),
      m_Direction(std::clamp(direction, 0, 7)),
      m_Axis(m_Direction % 2 == 0 ? 1 : 0)
{
    m_BarFlags.Resize(FDXB_COUNT, false);
    m_Pos[0] = x;
    m_Pos[1] = y;
    m_Size[0] = m_Size[1] = 0.001f;
    m_Params = {itemWidth, itemHeight, gap};
    const bool right = m_Direction == 2 || m_Direction == 3 || m_Direction >= 6;
    const bool top = m_Direction <= 3;
    m_Basis[0] = right ? -1.0f : 1.0f;
    m_Basis[1] = m_Basis[2] = 0;
    m_Basis[3] = top ? -1.0f : 1.0f;
    // From the corner to the first item's bottom-left corner.
    if (top) m_Pos[1] -= itemHeight;
    if (right) m_Pos[0] -= itemWidth;
    m_Flags.Set(FDXF_NO_SPRITE, true);
}

znFormDXBar::~znFormDXBar() { m_Items.clear(); }

void znFormDXBar::SetItemAlpha(znFormDXElement* e, uint32_t alpha)
{
    e->m_Color = WithAlpha(e->m_Color, alpha);
    e->m_FontDesc.textColor = WithAlpha(e->m_FontDesc.textColor, alpha);
    e->m_FontDesc.textShadowColor = WithAlpha(e->m_FontDesc.textShadowColor, alpha);
}

// Returns null without an image name or a manager. The offset is the sum of what stands in front:
// with width 32, gap 4 and two items already there, a horizontal bar gives 4 + 36 + 36 = 76 times
// its sign. The rest rectangle and home centre are read after Layout, which sets the screen
// rectangle they come from.
znFormDXElement* znFormDXBar::AddItem(const char* imageName, const char* itemName,
                                      int32_t countdownMs)
{
    if (!imageName || !*imageName || !m_Manager) return nullptr;
    auto* e = new znFormDXElement(FDXK_LABEL, m_Manager);
    if (itemName && *itemName) {
        e->m_Name = itemName;
    } else {
        char name[24];
        std::snprintf(name, sizeof name, "B%i", ++g_UnnamedItems);
        e->m_Name = name;
    }
    e->m_ImageName = imageName;
    e->m_Size[0] = ItemWidth();
    e->m_Size[1] = ItemHeight();
    e->m_Pos[0] = m_Pos[0];
    e->m_Pos[1] = m_Pos[1];

    const float sign = m_Axis == 0 ? SignX() : SignY();
    float along = sign * Gap();
    for (const Item& item : m_Items) along += sign * (item.element->m_Size[m_Axis] + Gap());

    AddChild(e);
    e->m_FontDesc.InheritFrom(m_FontDesc);
    e->m_Pos[m_Axis] += along;
    e->Layout();

    Item item;
    item.element = e;
    item.rest = e->m_ScreenRect;
    item.home[0] = item.centre[0] = item.rest.CentreX();
    item.home[1] = item.centre[1] = item.rest.CentreY();
    // Zero means no countdown. A negative count runs out at the first update that finds the item
    // at rest.
    item.countdown = float(countdownMs);
    item.countdownFlag = countdownMs != 0 ? kCounting : kNoCountdown;
    if (m_BarFlags.Test(FDXB_POP)) {
        item.state = kPopGrowing;
        item.time = kPopGrowth * m_SlideTime;
    } else {
        e->m_Color = 0x00FFFFFF;
        e->m_ShadowColor = 0x00FFFFFF;
        SetItemAlpha(e, 0);
        item.state = kArriving;
        item.time = m_SlideTime;
    }
    m_Items.push_back(item);
    AssignDepth(m_Depth + 0.03f, nullptr);
    return e;
}

bool znFormDXBar::HasItem(const znFormDXElement* element) const
{
    return element && std::any_of(m_Items.begin(), m_Items.end(),
                                  [element](const Item& i) { return i.element == element; });
}

// Derives the time from the alpha the item has now, so one that is half faded in leaves without a
// jump: alpha 128 with a slide time of 1000 gives about 502 ms.
void znFormDXBar::LeaveTime(Item& item) const
{
    item.time = m_BarFlags.Test(FDXB_INSTANT_REMOVE)
                    ? 0.0f
                    : m_SlideTime * float(item.element->m_Color >> 24) / 255.0f;
}

// Only marks the item; Update deletes it once its time is up. Putting the rest rectangle back
// undoes a pop that was under way.
bool znFormDXBar::RemoveItemAnimated(const znFormDXElement* element)
{
    if (!element) return false;
    for (Item& item : m_Items) {
        if (item.element != element) continue;
        LeaveTime(item);
        item.element->m_ScreenRect = item.rest;
        item.state = kLeaving;
        return true;
    }
    return false;
}

void znFormDXBar::RemoveAllItems(bool animated)
{
    for (Item& item : m_Items) {
        if (animated)
            LeaveTime(item);
        else
            item.time = 0;
        item.element->m_ScreenRect = item.rest;
        item.state = kLeaving;
    }
    // Runs the removal pass at once. All items are leaving with no time left, so none waits for
    // another and they are deleted before this returns.
    if (!animated) Update(0, nullptr, nullptr);
}

// The item's record goes first, then its place among the children. OnChildGone clears focus and
// press while the pointer is still valid, and the delete comes last. An element that is not a
// child is not deleted.
void znFormDXBar::RemoveItem(znFormDXElement* element)
{
    if (!element) return;
    m_Items.erase(std::remove_if(m_Items.begin(), m_Items.end(),
                                 [element](const Item& i) { return i.element == element; }),
                  m_Items.end());
    auto it = std::find(m_Children.begin(), m_Children.end(), element);
    if (it == m_Children.end()) return;
    m_Children.erase(it);
    OnChildGone(element);
    delete element;
}

// Hands each later item the home of the one in front of it. With homes 10, 46 and 82, removing the
// first moves the second to 10 and the third to 46. The distance is measured from the present
// centre, so a second removal during a glide just lengthens it.
void znFormDXBar::ShiftItemsAfter(size_t removed)
{
    if (removed >= m_Items.size()) return;
    float previous[2] = {m_Items[removed].home[0], m_Items[removed].home[1]};
    for (size_t j = removed + 1; j < m_Items.size(); ++j) {
        Item& item = m_Items[j];
        const float old[2] = {item.home[0], item.home[1]};
        item.home[0] = previous[0];
        item.home[1] = previous[1];
        previous[0] = old[0];
        previous[1] = old[1];
        item.distance = m_Axis == 0 ? SignX() * (item.centre[0] - item.home[0])
                                    : -SignY() * (item.centre[1] - item.home[1]);
    }
}

void znFormDXBar::Update(uint32_t ms, znFormDXEventCallback callback, void* user)
{
    const float step = float(ms);
    const float slide = m_SlideTime, pop = kPopGrowth * m_SlideTime;
    const float d = m_MoveSpeed * step / 1000.0f;
    const bool hiding = m_BarFlags.Test(FDXB_HIDING);
    size_t gone = 0;
    for (size_t i = 0; i < m_Items.size();) {
        // Items arrive (and hide) one after another: this one waits while the one before it
        // has done no more than its share of its fade.
        bool waits = false;
        if (i > 0) {
            const Item& before = m_Items[i - 1];
            const bool fading = before.state == kArriving || (before.state == kHiding && hiding);
            // With a slide time of 1000 and 700 left, the item before has done 0.3 of its fade and
            // this one waits; with 500 left it may start. The test for a slide time of 0 comes
            // first to avoid dividing by it.
            waits = fading && (!(slide > 0) || (slide - before.time) / slide <= kStagger);
        }
        Item& item = m_Items[i];
        znFormDXElement* e = item.element;

        switch (item.state) {
        case kPopGrowing:
            item.time -= step;
            if (item.time > 0) {
                ScaleAbout(e, item.rest, 1 + kPopGrowth * (pop - item.time) / pop);
            } else {
                item.state = kPopShrinking;
                item.time = pop;
                ScaleAbout(e, item.rest, 1 + kPopGrowth);
            }
            break;
        case kPopShrinking:
            item.time -= step;
            if (item.time > 0) {
                ScaleAbout(e, item.rest, 1 + kPopGrowth - kPopGrowth * (pop - item.time) / pop);
            } else {
                item.state = kResting;
                item.time = 0;
                e->m_ScreenRect = item.rest;
            }
            break;
        case kResting:
            if (item.countdownFlag == kCounting) {
                item.countdown -= step;
                if (item.countdown < 0) {
                    item.countdown = 0;
                    item.countdownFlag = kRunOut;
                }
            }
            // The item turns to leaving here, so its fade below starts in this same pass.
            if (item.countdownFlag == kRunOut) RemoveItemAnimated(e);
            break;
        default:
            break;
        }
        // Ends the whole pass, not just this item's turn, so the items behind a waiting one stand
        // still too. This item's own pop and countdown have already run above.
        if (waits) break;

        if (item.state == kArriving) {
            item.time -= step;
            if (item.time > 0) {
                SetItemAlpha(e, AlphaByte((slide - item.time) / slide));
            } else {
                e->m_Color = 0xFFFFFFFF;
                SetItemAlpha(e, 0xFF);
                if (m_BarFlags.Test(FDXB_POP)) {
                    item.state = kPopGrowing;
                    item.time = pop;
                } else {
                    item.state = kResting;
                    item.time = 0;
                }
            }
            e->m_ShadowColor = e->m_Color;
        } else if (item.state == kHiding || item.state == kLeaving) {
            item.time -= step;
            if (item.time > 0) {
                SetItemAlpha(e, AlphaByte(item.time / slide));
            } else {
                item.time = 0;
                if (item.state == kHiding && hiding) {
                    SetItemAlpha(e, 0);  // stays, unseen, until the bar shows again
                    ++gone;
                } else {
                    // The shift needs the leaving item's home, so it comes before the removal.
                    // After RemoveItem, e is deleted and item no longer refers to this entry, so
                    // neither may be used again.
                    ShiftItemsAfter(i);
                    RemoveItem(e);
                    continue;  // the next item now stands at i
                }
            }
            e->m_ShadowColor = e->m_Color;
        }

        // The distance is what remains of a glide, and d is this update's share: a speed of 200 at
        // 16 ms moves 3.2. The last step lands exactly on the home centre instead of running past
        // it.
        if (item.distance > 0) {
            item.distance -= d;
            if (item.distance > 0) {
                // The vertical sign differs from the horizontal one because screen rectangles grow
                // downward, while the bar's basis counts up as positive.
                const float dx = m_Axis == 0 ? -SignX() * d : 0;
                const float dy = m_Axis == 0 ? 0 : SignY() * d;
                e->m_ScreenRect.Offset(dx, dy);
                item.rest.Offset(dx, dy);
                item.centre[0] += dx;
                item.centre[1] += dy;
            } else {
                e->m_ScreenRect.CentreOn(item.home[0], item.home[1]);
                item.rest.CentreOn(item.home[0], item.home[1]);
                item.centre[0] = item.home[0];
                item.centre[1] = item.home[1];
            }
            e->m_Flags.Set(FDXF_DIRTY, true);
            e->StoreRelativePos();
        }

        if (item.countdownFlag != kNoCountdown) {
            using zn::win32::FormatArg;
            const FormatArg seconds = FormatArg::Double(item.countdown / 1000.0f);
            e->SetText(item.countdown > 0 ? zn::win32::FormatChecked(u"%.0f", &seconds, 1)
                                          : std::u16string(u"0"));
        }
        ++i;
    }
    // True when no item is left or all have faded out in hiding. The base class's Show is named
    // because the bar's own would set the items hiding again.
    if (m_Items.size() < gone + 1) znFormDX::Show(false);
    znFormDX::Update(ms, callback, user);
}

void znFormDXBar::Show(bool show)
{
    if (show) {
        for (Item& item : m_Items) {
            if (item.state == kLeaving) continue;
            item.time = m_SlideTime;
            item.state = kArriving;
        }
        znFormDX::Show(true);
        return;
    }
    m_BarFlags.Set(FDXB_HIDING, true);
    for (Item& item : m_Items) {
        if (item.state == kLeaving) continue;
        // Turns time left into time done, so an item still arriving fades out from the alpha it
        // has: 300 of 1000 left becomes 700. An item at rest has 0 left and takes the full slide
        // time.
        item.time = m_SlideTime - item.time;
        item.state = kHiding;
    }
    if (m_Items.empty()) znFormDX::Show(false);
}

bool znFormDXBar::OnMouseButton(int button, bool pressed, int x, int y,
                                znFormDXEventCallback callback, void* user)
{
    if (pressed && !m_BarFlags.Test(FDXB_NO_CLICK)) {
        // Goes from the last item to the first, so the newest of overlapping items is taken, and
        // one press removes just one. The element lives on until Update, so the form can still
        // deliver this press to it.
        for (size_t i = m_Items.size(); i-- > 0;) {
            if (!m_Items[i].element->ContainsOrAny(x, y)) continue;
            RemoveItemAnimated(m_Items[i].element);
            break;
        }
    }
    return znFormDX::OnMouseButton(button, pressed, x, y, callback, user);
}

void znFormDXBar::Layout()
{
    for (const Item& item : m_Items) item.element->Layout();
    znFormDX::Layout();
}
