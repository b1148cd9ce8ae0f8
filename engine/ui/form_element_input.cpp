// Input, animation and events: the pointer and the keys as the form manager hands them down from
// the window messages, the per-update tweens, texture scroll and frame animation, and the one
// callback every event goes to.
//
// Children are walked by index: an event handler may change values, texts and the forms shown
// while a loop over the children is running.
#include "engine/ui/form_element.h"

#include <algorithm>
#include <cmath>

#include "engine/core/text.h"
#include "engine/ui/font.h"
#include "engine/ui/form.h"
#include "engine/ui/form_manager.h"
#include "platform/win32/wide_format.h"

namespace {

// The two kinds that grow under the pointer. TakeHover and OnMouseMove both rely on this test, so
// a kind added here gets the growth and the move to the front together.
bool IsButtonOrCheckbox(const znFormDXElement* e)
{
    return e->m_Kind == FDXK_BUTTON || e->m_Kind == FDXK_CHECKBOX;
}

}  // namespace

// The accepted set is letters, digits, the space and the punctuation found in paths. OnKeyTextEdit
// deals with Enter and Backspace itself, since neither passes this test.
bool znFormDXElement::IsTextEditCharacter(WCHAR c)
{
    return IsCharAlphaNumericW(c) || c == u'\\' || c == u'/' || c == u':' || c == u'-' ||
           c == u'_' || c == u'.' || c == u' ';
}

// With no callback this returns before recording anything, so the visual state, m_LastValue and
// m_LastKey change only when there is someone to tell.
void znFormDXElement::FireEvent(int event, znFormDXEventCallback callback, void* user, int value)
{
    if (!callback) return;
    // A button's visual state is the low two bits of the event code, so renumbering the FDXE
    // constants would change which state each event selects.
    if (m_Kind == FDXK_BUTTON) m_VisualState = event & 3;
    // The callback's arguments carry no value, so the mouse button, and below it the key, is
    // stored on the element before the call for the handler to read there.
    if (event == FDXE_PRESS || event == FDXE_CLICK || event == FDXE_DOUBLE_CLICK)
        m_LastValue = value;
    if (event == FDXE_KEY) m_LastKey = value;
    callback(RootForm(), this, event, user);
}

// Two negative coordinates mean "no position" and count as a hit on any element. One negative
// coordinate is still an ordinary point: (-1, -1) is always inside, while (-1, 5) goes to HitTest.
bool znFormDXElement::ContainsOrAny(int x, int y) const
{
    if (x < 0 && y < 0) return true;
    return HitTest(float(x), float(y));
}

// m_Grown makes the growth happen once however often hover is taken. The rectangle itself is
// altered, so ClearHover has to undo it with the same m_MouseOverOffset; changing the offset in
// between would leave the element at the wrong size.
void znFormDXElement::TakeHover()
{
    m_Flags.Set(FDXF_HOVER, true);
    if (IsButtonOrCheckbox(this) && !m_Grown && m_MouseOverOffset != 0) {
        m_ScreenRect.Grow(m_MouseOverOffset);
        m_Grown = true;
    }
}

void znFormDXElement::ClearHover()
{
    m_Flags.Set(FDXF_HOVER, false);
    // The test is on m_Grown and not on the kind or the offset, so a call on an element that never
    // grew leaves its rectangle alone.
    if (m_Grown) {
        m_ScreenRect.Grow(-m_MouseOverOffset);
        m_Grown = false;
    }
}

// ---- Pointer moves

bool znFormDXElement::OnMouseMove(int x, int y, znFormDXEventCallback callback, void* user,
                                  znFormDXElement** hover)
{
    if (!m_Manager) return false;
    // In the editor only a held element swallows the move. For the others EditorMouseMove returns
    // false and the normal hover handling below still runs.
    if (m_Manager->m_Flags.Test(FDXM_EDITOR) && EditorMouseMove(x, y)) return true;
    if (m_Flags.Test(FDXF_INVISIBLE) || m_Flags.Test(FDXF_DISABLED)) return false;
    // A held element takes the move before its children see it. The anchor is reset after each
    // step, so each message adds only its own difference: with the anchor at 100 and the pointer
    // at 104, the element moves by 4 and the anchor becomes 104.
    if (m_Flags.Test(FDXF_HELD)) {
        if (m_Kind == FDXK_FORM || m_Kind == FDXK_LABEL) {
            MoveBy(x - m_DragAnchor[0], y - m_DragAnchor[1]);
            m_DragAnchor[0] = x;
            m_DragAnchor[1] = y;
            FireEvent(FDXE_DRAG, callback, user, 0);
        } else if (m_Kind == FDXK_SLIDER) {
            if (SliderSetFromPoint(x, y)) FireEvent(FDXE_SLIDER_DRAG, callback, user, 0);
        }
        return true;
    }
    // One slot is shared by the whole tree during a move and holds the element that has the hover.
    // The outermost caller may pass null, in which case the local slot serves for this call and
    // everything below it.
    znFormDXElement* slot = nullptr;
    znFormDXElement** shared = hover ? hover : &slot;
    znFormDXElement* written = nullptr;
    for (size_t i = m_Children.size(); i-- > 0;) {
        if (i >= m_Children.size()) continue;
        znFormDXElement* child = m_Children[i];
        const bool handled = child->OnMouseMove(x, y, callback, user, shared);
        // The slider runs opposite to the list, so its value is mirrored: with a maximum of 10, a
        // slider at 10 puts the list at 0, and a slider at 0 puts it at 10.
        if (handled && child->m_Kind == FDXK_SLIDER && m_Kind == FDXK_LIST &&
            m_Flags.Test(FDXF_LIST_SLIDER)) {
            m_FloatValue = child->ParamMax() - child->m_FloatValue;
            ScrollList();
        }
        // The child has already walked its own children, which fill the slot first. The innermost
        // element therefore wins, and among siblings the one nearest the end of m_Children.
        if (child->m_Flags.Test(FDXF_HOVER) && !*shared) {
            *shared = child;
            written = child;
        }
    }
    // Left until the loop is over because BringToFront swaps entries of m_Children, which would
    // make the index walk skip one child or visit another twice. An element that shrinks under the
    // pointer, with a negative offset, keeps its place.
    if (written && IsButtonOrCheckbox(written) && written->m_MouseOverOffset > 0)
        written->BringToFront();

    // Decided after the children, so that an element gives up its hover, with a leave event, when
    // something inside it or above it has taken the slot.
    const bool inside = ContainsOrAny(x, y);
    if (inside && m_Flags.Test(FDXF_HOVER)) {
        if (*shared) {
            ClearHover();
            FireEvent(FDXE_MOUSE_LEAVE, callback, user, 0);
        }
    } else if (inside) {
        if (!*shared) {
            TakeHover();
            FireEvent(FDXE_MOUSE_ENTER, callback, user, 0);
        }
    } else if (m_Flags.Test(FDXF_HOVER)) {
        ClearHover();
        FireEvent(FDXE_MOUSE_LEAVE, callback, user, 0);
    }
    // A plain move is never consumed. The remaining siblings must see it too, or one the pointer
    // has just left would keep its hover.
    return false;
}

// ---- Mouse buttons

bool znFormDXElement::OnMouseButton(int button, bool pressed, int x, int y,
                                    znFormDXEventCallback callback, void* user)
{
    if (!m_Manager) return false;
    // The editor replaces the normal handling completely, so here even disabled, hidden or fading
    // elements can be picked.
    if (m_Manager->m_Flags.Test(FDXM_EDITOR)) return EditorMouseButton(button, pressed, x, y);
    if (m_Flags.Test(FDXF_INVISIBLE) || m_Flags.Test(FDXF_DISABLED) || m_Flags.Test(FDXF_FADING))
        return false;
    switch (m_Kind) {
    case FDXK_FORM:
    case FDXK_LABEL:
        return MouseButtonFormOrLabel(button, pressed, x, y, callback, user);
    // FDXF_PRESSED lets one press fire a single FDXE_PRESS however often it is repeated. The click
    // needs only that flag, so a release outside the button still ends the press, but then returns
    // false and goes on to other elements.
    case FDXK_BUTTON: {
        const bool inside = ContainsOrAny(x, y);
        if (inside && pressed) {
            if (!m_Flags.Test(FDXF_PRESSED)) {
                m_Flags.Set(FDXF_PRESSED, true);
                FireEvent(FDXE_PRESS, callback, user, button);
            }
        } else if (m_Flags.Test(FDXF_PRESSED)) {
            m_Flags.Set(FDXF_PRESSED, false);
            FireEvent(FDXE_CLICK, callback, user, button);
        }
        return inside;
    }
    case FDXK_CHECKBOX:
        // A checkbox acts on the release alone and lets the press pass on. Its FDXF_PRESSED is the
        // checked state, which lasts between clicks, unlike that of a button.
        if (pressed || !ContainsOrAny(x, y)) return false;
        m_Flags.Set(FDXF_PRESSED, !m_Flags.Test(FDXF_PRESSED));
        FireEvent(FDXE_CLICK, callback, user, button);
        return true;
    case FDXK_SLIDER:
        return MouseButtonSlider(button, pressed, x, y, callback, user);
    case FDXK_LIST:
        return MouseButtonList(button, pressed, x, y, callback, user);
    case FDXK_TEXTEDIT:
        if (ContainsOrAny(x, y)) {
            FireEvent(pressed ? FDXE_PRESS : FDXE_CLICK, callback, user, button);
            // The form that really owns it keeps the focus; a nested plain "form" has none.
            if (znFormDX* form = OwnerForm()) form->SetFocus(this);
        }
        return false;  // the press goes on to other elements
    default:
        return false;
    }
}

bool znFormDXElement::MouseButtonFormOrLabel(int button, bool pressed, int x, int y,
                                             znFormDXEventCallback callback, void* user)
{
    const bool inside = ContainsOrAny(x, y);
    const bool draggable = m_Flags.Test(FDXF_DRAG_ENABLE);
    // The hold is dropped before the children are asked, because a child that takes the release
    // returns early and the drag would otherwise go on. A press that reaches the form itself sets
    // it again below.
    if (inside && draggable) m_Flags.Set(FDXF_HELD, false);
    // The last child is the topmost, so the walk goes backwards and stops at the first one that
    // takes the button.
    for (size_t i = m_Children.size(); i-- > 0;) {
        if (i >= m_Children.size()) continue;
        if (m_Children[i]->OnMouseButton(button, pressed, x, y, callback, user)) return true;
    }
    if (!inside) return false;
    if (draggable) {
        m_Flags.Set(FDXF_HELD, pressed);
        m_DragAnchor[0] = x;
        m_DragAnchor[1] = y;
    }
    FireEvent(pressed ? FDXE_PRESS : FDXE_CLICK, callback, user, button);
    return true;
}

bool znFormDXElement::MouseButtonSlider(int button, bool pressed, int x, int y,
                                        znFormDXEventCallback callback, void* user)
{
    if (ContainsOrAny(x, y)) {
        m_Flags.Set(FDXF_HELD, pressed);
        FireEvent(pressed ? FDXE_PRESS : FDXE_CLICK, callback, user, button);
        return true;
    }
    m_Flags.Set(FDXF_HELD, false);
    const float lo = ParamMin(), hi = ParamMax(), step = ParamStep();
    for (size_t i = 0; i < m_Children.size(); ++i) {
        znFormDXElement* child = m_Children[i];
        // A press on the label child jumps straight to the value under the pointer. Releases over
        // it are ignored.
        if (child->m_Kind == FDXK_LABEL) {
            if (pressed && child->ContainsOrAny(x, y)) {
                SliderSetFromPoint(x, y);
                FireEvent(FDXE_PRESS, callback, user, button);
                return true;
            }
            continue;
        }
        if (child->m_Kind != FDXK_BUTTON ||
            !child->OnMouseButton(button, pressed, x, y, callback, user))
            continue;
        if (i >= m_Children.size() || m_Children[i] != child) return true;  // the handler moved it
        bool stepped = false;
        // The slack of 0.005 absorbs rounding from repeated float steps. With a maximum of 1 and a
        // step of 0.1, a sum that lands slightly above 1 is still accepted and then set to exactly
        // 1. A step that would go further past the end is refused, not shortened: 0.95 stays 0.95.
        if (pressed && child->IsNamed("+") && m_FloatValue + step <= hi + 0.005f) {
            m_FloatValue += step;
            if (hi - m_FloatValue < 0.005f) m_FloatValue = hi;
            stepped = true;
        } else if (pressed && child->IsNamed("-") && m_FloatValue - step >= lo - 0.005f) {
            m_FloatValue -= step;
            if (m_FloatValue - lo < 0.005f) m_FloatValue = lo;
            stepped = true;
        }
        if (stepped) {
            // The label text is brought up to date before the event, so the handler sees the new
            // value and the new text together.
            UpdateValueText();
            FireEvent(FDXE_PRESS, callback, user, button);
            return true;
        }
        // The form hands the release back to this slider, so the button hears it anywhere.
        if (pressed)
            if (znFormDX* form = OwnerForm()) form->SetPressedElement(this);
    }
    return false;
}

// The rectangle is relative to the centre of the list. Half the gap goes above the row and half
// below, so that spaced rows leave no dead strip between them. With a screen height of 600 and a
// second parameter of 0.01 the gap is 6, and a row at 20 with height 16 covers 17 to 39.
void znFormDXElement::RowRect(const znTextRow& row, znRect& out) const
{
    const float gap = m_Params.size() > 1 ? ScreenHeight() * m_Params[1] : 0;
    const znRect r = MappedRect();
    out = {-r.Width() / 2, r.Width() / 2, row.y - gap / 2, row.y + row.height + gap / 2};
}

bool znFormDXElement::MouseButtonList(int button, bool pressed, int x, int y,
                                      znFormDXEventCallback callback, void* user)
{
    const int count = int(m_Items.size());
    for (size_t i = 0; i < m_Children.size(); ++i) {
        znFormDXElement* child = m_Children[i];
        if (!child->OnMouseButton(button, pressed, x, y, callback, user)) continue;
        // The child's handler may have rearranged the children, so the child is not touched again
        // unless it is still in its place.
        if (i >= m_Children.size() || m_Children[i] != child) return true;
        if (child->m_Kind == FDXK_SLIDER) {
            const long top = std::lround(child->m_FloatValue);
            // The list scrolls only when the rounded slider value is an index within the items, so
            // an empty list never scrolls from here.
            if (pressed && count > 0 && top >= 0 && top < count) {
                m_FloatValue = child->ParamMax() - child->m_FloatValue;
                ScrollList();
            }
            return true;
        }
        if (child->m_Kind != FDXK_BUTTON) continue;
        const bool next = child->IsNamed("+"), previous = child->IsNamed("-");
        if (!pressed || m_IntValue < 0 || !(next || previous)) return true;
        int selection = m_IntValue + (next ? 1 : -1);
        // With five items, "+" at item 4 gives 5 and wraps to 0, and "-" at item 0 gives -1 and
        // wraps to 4. Without FDXF_CYCLED the selection stays at the end, but the press still
        // counts as taken.
        if (selection >= count || selection < 0) {
            if (!m_Flags.Test(FDXF_CYCLED)) return true;
            selection = selection < 0 ? count - 1 : 0;
        }
        m_IntValue = selection;
        UpdateValueText();
        FireEvent(FDXE_PRESS, callback, user, button);
        return true;
    }
    if (!pressed || m_IntValue < 0 || !ContainsOrAny(x, y)) return false;
    // A list without a slider shows one item at a time, so a press anywhere on it acts like its
    // "+" button.
    if (!m_Flags.Test(FDXF_LIST_SLIDER)) {
        int selection = m_IntValue + 1;
        if (selection >= count) {
            if (!m_Flags.Test(FDXF_CYCLED)) return true;
            selection = 0;
        }
        m_IntValue = selection;
        UpdateValueText();
        FireEvent(FDXE_PRESS, callback, user, button);
        return true;
    }
    // The point in the list's own frame, where the rows lie along its basis.
    const znRect r = MappedRect();
    const float dx = float(x) - r.CentreX(), dy = float(y) - r.CentreY();
    // Turns the offset from the centre back by the list's rotation. With a basis of (0, 1), a
    // quarter turn, a point 10 pixels below the centre becomes lx 10 and ly 0, that is, 10 along
    // the row.
    const float lx = dx * m_Basis[0] + dy * m_Basis[1], ly = -dx * m_Basis[1] + dy * m_Basis[0];
    bool hit = false;
    for (size_t k = 0; k < m_TextRows.size(); ++k) {
        znTextRow& row = m_TextRows[k];
        // The loop goes on after a hit so that the mark is cleared on the remaining rows. A press
        // that meets no row clears every mark but keeps m_IntValue.
        row.selected = 0;
        if (hit) continue;
        znRect rr;
        RowRect(row, rr);
        if (lx >= rr.x0 && lx <= rr.x1 && ly >= rr.y0 && ly <= rr.y1) {
            row.selected = 1;
            // The rows are only the visible part of the items, and m_FloatValue is the index of
            // the first one shown: scrolled to 3, a press on row 2 selects item 5.
            m_IntValue = int(std::lround(m_FloatValue)) + int(k);
            hit = true;
        }
    }
    if (hit) FireEvent(FDXE_PRESS, callback, user, button);
    return hit;
}

bool znFormDXElement::OnDoubleClick(int button, int x, int y, znFormDXEventCallback callback,
                                    void* user)
{
    if (m_Flags.Test(FDXF_INVISIBLE) || m_Flags.Test(FDXF_DISABLED) || m_Flags.Test(FDXF_FADING))
        return false;
    for (size_t i = m_Children.size(); i-- > 0;) {
        if (i >= m_Children.size()) continue;
        if (m_Children[i]->OnDoubleClick(button, x, y, callback, user)) return true;
    }
    if (!ContainsOrAny(x, y)) return false;
    // Without a callback the double click still counts as taken, so it does not fall through to an
    // element underneath.
    if (!callback) return true;
    FireEvent(FDXE_DOUBLE_CLICK, callback, user, button);
    return true;
}

// ---- Keys

bool znFormDXElement::OnKey(UINT key, LPARAM lParam, bool down, znFormDXEventCallback callback,
                            void* user)
{
    if (!down) return false;
    // Only a focused text edit that is visible, enabled and not fading consumes keys. Every other
    // element just passes the key down to its children until one takes it.
    if (m_Kind == FDXK_TEXTEDIT && m_Flags.Test(FDXF_FOCUS) && !m_Flags.Test(FDXF_INVISIBLE) &&
        !m_Flags.Test(FDXF_DISABLED) && !m_Flags.Test(FDXF_FADING))
        return OnKeyTextEdit(key, lParam, callback, user);
    for (size_t i = 0; i < m_Children.size(); ++i)
        if (m_Children[i]->OnKey(key, lParam, down, callback, user)) return true;
    return false;
}

bool znFormDXElement::OnKeyTextEdit(UINT key, LPARAM lParam, znFormDXEventCallback callback,
                                    void* user)
{
    const WCHAR c = KeyToChar(key, UINT(lParam >> 8));
    // Enter is reported but leaves the text unchanged; the handler decides what it means.
    if (c == 13) {
        FireEvent(FDXE_KEY, callback, user, int(key));
        return true;
    }
    if (!IsTextEditCharacter(c)) {
        // A key that gives no accepted character is handed back so that other elements can try it.
        // Backspace is always taken, and fires its event even when the text is already empty.
        if (key != VK_BACK) return false;
        if (!m_Text.empty()) m_Text.pop_back();
        m_SourceText = m_Text;
        m_Flags.Set(FDXF_DIRTY, true);
        FireEvent(FDXE_KEY, callback, user, VK_BACK);
        return true;
    }
    m_Flags.Set(FDXF_DIRTY, true);
    if (znFontDX* font = GetFont()) {
        int w = 0, h = 0;
        // The text is measured as it stands, with a bar after it and without the new character. In
        // a box 200 wide with an offset of 5 on each side, typing goes on while that width is
        // below 190. With no font there is no limit.
        font->MeasureText((m_Text + u"|").c_str(), m_FontDesc.lineSpacing, &w, &h);
        if (!(MappedRect().Width() > 2 * m_TextOffset + float(w))) return false;
    }
    m_Text.push_back(c);
    m_SourceText = m_Text;
    FireEvent(FDXE_KEY, callback, user, int(key));
    return true;
}

// ---- Values shown as text

bool znFormDXElement::SliderSetFromPoint(int x, int y)
{
    if (!m_Manager) return false;
    const float W = ScreenWidth(), H = ScreenHeight();
    const float lo = ParamMin(), hi = ParamMax(), step = ParamStep();
    float a, b, t;
    // The longer side decides the direction. Vertical sliders are measured from the bottom of the
    // screen, because window y grows downwards while the value grows upwards. Half of
    // m_SecondarySize is taken off in both cases.
    if (m_Size[1] < m_Size[0]) {
        a = W * m_Pos[0];
        b = W * (m_Pos[0] + m_Size[0]);
        t = float(x) - W * m_SecondarySize[0] / 2;
    } else {
        a = H * m_Pos[1];
        b = H * (m_Pos[1] + m_Size[1]);
        t = (H - float(y)) - H * m_SecondarySize[1] / 2;
    }
    // A point off the track leaves the value as it was, and a zero step or an empty track never
    // reaches the divisions below. The text is refreshed and true returned either way.
    if (step != 0 && a <= t && t <= b && a < b) {
        const float steps = (hi - lo) / step;
        const float pixels = steps != 0 ? (b - a) / steps : 0;
        if (pixels != 0 && std::isfinite(pixels)) {
            // For a range of 0 to 10 with step 1 on a track from 100 to 300, one step is 20
            // pixels. A point at 150 gives 2.5 and rounds down to 2; one at 250 gives 7.5 and
            // rounds up to 8. This way both ends of the range can be reached.
            const float k = (t - a) / pixels;
            // Rounded towards the end of the track the pointer is nearer to.
            m_FloatValue = lo + step * (b - t < t - a ? std::ceil(k) : std::floor(k));
        }
    }
    UpdateValueText();
    return true;
}

// A slider keeps the format in its own m_Text and shows the result in its label child, so the
// format survives. A list shows the result in m_Text itself and so needs m_TextMask to hold the
// format.
void znFormDXElement::UpdateValueText()
{
    using zn::win32::FormatArg;
    if (m_Kind == FDXK_SLIDER) {
        if (m_Text.empty()) return;
        znFormDXElement* label = FirstChildOfKind(FDXK_LABEL);
        if (!label) return;
        // The text comes from the form file: only a number conversion takes the value.
        const FormatArg value = FormatArg::Double(m_FloatValue);
        label->m_Text = zn::win32::FormatChecked(m_Text.c_str(), &value, 1);
        label->m_Flags.Set(FDXF_DIRTY, true);
    } else if (m_Kind == FDXK_LIST) {
        // With no valid selection the text last shown is kept.
        if (m_IntValue < 0 || size_t(m_IntValue) >= m_Items.size()) return;
        const FormatArg item = FormatArg::Wide(m_Items[size_t(m_IntValue)].c_str());
        m_Text =
            zn::win32::FormatChecked(m_TextMask.empty() ? u"%s" : m_TextMask.c_str(), &item, 1);
        m_SourceText = m_Text;
        m_Flags.Set(FDXF_DIRTY, true);
    }
}

// ---- State

void znFormDXElement::ResetInputState()
{
    // State is dropped silently, with no leave or click events. A checkbox keeps its FDXF_PRESSED,
    // since that is its checked state and not a press in progress.
    if (m_Kind == FDXK_FORM || m_Kind == FDXK_LABEL || m_Kind == FDXK_SLIDER)
        m_Flags.Set(FDXF_HELD, false);
    if (m_Kind == FDXK_BUTTON) {
        m_Flags.Set(FDXF_PRESSED, false);
        if (m_Flags.Test(FDXF_HOVER)) ClearHover();
    }
    for (znFormDXElement* child : m_Children) child->ResetInputState();
}

void znFormDXElement::BringToFront()
{
    znFormDXElement* parent = m_Parent;
    if (!parent || parent->m_Children.empty() || parent->m_Children.back() == this) return;
    auto& siblings = parent->m_Children;
    auto it = std::find(siblings.begin(), siblings.end(), this);
    if (it == siblings.end()) return;
    // A swap, not a shift: the element that was last takes over this one's old place, and the
    // siblings in between keep their order.
    std::iter_swap(it, siblings.end() - 1);
    float smallest = parent->m_Depth;
    // Depths follow the order of the children, so they are handed out again once that order has
    // changed.
    parent->AssignDepth(parent->m_Depth + 0.03f, &smallest);
}

// ---- Update

bool znFormDXElement::RunTask(uint32_t ms, znTweenTask& task)
{
    // Speed is in units per second: 200 over 16 ms gives a step of 3.2. A zero step counts as
    // finished, so a task with speed 0 leaves the list at once.
    const float d = task.speed * 0.001f * float(ms);
    if (d == 0) return true;
    if (task.kind == znTweenTask::kMoveToPoint) {
        // For this kind value and target are the x and y of the destination, not a progress and
        // its end, and the speed counts per millisecond.
        const float vx = task.value - m_ScreenRect.CentreX(),
                    vy = task.target - m_ScreenRect.CentreY();
        const float distance = std::sqrt(vx * vx + vy * vy);
        // Within a pixel it has arrived; a zero vector has no direction to move along.
        if (!(distance >= 1)) return true;
        // Capped at the remaining distance so the element cannot overshoot and swing back. From
        // (0, 0) to (30, 40) the distance is 50; a speed of 0.5 over 16 ms moves it 8, that is by
        // (4.8, 6.4).
        const float length = std::min(std::fabs(task.speed) * float(ms), distance);
        m_ScreenRect.Offset(vx / distance * length, vy / distance * length);
        return false;
    }
    const float previous = task.value;
    task.value += d;
    const bool reached = task.speed >= 0 ? task.value >= task.target : task.value <= task.target;
    if (reached) task.value = task.target;
    // The last step is cut to what was left, so that all the steps add up to exactly the planned
    // distance. At 95 of 100 with a step of 16, the rectangle moves only 5. Since it is moved by
    // differences, any other move made meanwhile is kept.
    const float moved = reached ? task.target - previous : d;
    switch (task.kind) {
    case znTweenTask::kAlpha:
        SetAlpha(task.value);
        break;
    case znTweenTask::kMoveX:
        m_ScreenRect.Offset(moved, 0);
        break;
    case znTweenTask::kMoveY:
        m_ScreenRect.Offset(0, moved);
        break;
    default:
        break;
    }
    return reached;
}

void znFormDXElement::UpdateAnimation(uint32_t ms, znFormDXEventCallback callback, void* user)
{
    const float s = m_AniSpeed;
    if (s == 0 || m_Flags.Test(FDXF_ANI_DISABLED)) return;
    // The clock runs from 1 down to 0, or from -1 up to 0 when playing backwards, so the speed is
    // in frames per second. At most one frame passes per call, and time beyond it is dropped when
    // the clock is reset.
    m_AniClock -= float(ms) * 0.001f * s;
    if (!(s > 0 ? m_AniClock < 0 : m_AniClock > 0)) return;
    m_AniClock = s > 0 ? 1.0f : -1.0f;
    const int direction = s > 0 ? 1 : -1;
    int frame = m_CurrentFrame + direction;
    switch (m_AniType) {
    case FDXANI_ONE_WAY:
        if (frame > m_LastFrame || frame < m_FirstFrame) return;  // stays on its end frame
        m_CurrentFrame = frame;
        m_ImageParams[2] = frame;
        FireEvent(FDXE_ANIMATION_STEP, callback, user, 0);
        return;
    case FDXANI_PING_PONG:
        // The end frame is held for one extra step as the direction turns: frames 0 to 3 play as 0
        // 1 2 3 3 2 1 0 0 1. Only the return to the first frame counts as a full cycle.
        if (frame > m_LastFrame || frame < m_FirstFrame) {
            const bool back = frame < m_FirstFrame;
            frame = back ? m_FirstFrame : m_LastFrame;
            m_AniSpeed = -m_AniSpeed;
            // The clock must carry the same sign as the speed. Left at 1 with a negative speed, it
            // would already be past 0 and the next frame would come at the very next update.
            m_AniClock = -m_AniClock;
            m_CurrentFrame = frame;
            m_ImageParams[2] = frame;
            if (back) FireEvent(FDXE_ANIMATION_CYCLE, callback, user, 0);
            return;
        }
        m_CurrentFrame = frame;
        m_ImageParams[2] = frame;
        return;
    default: {
        bool wrapped = false;
        if (frame > m_LastFrame) {
            frame = m_FirstFrame;
            wrapped = true;
        } else if (frame < m_FirstFrame) {
            frame = m_LastFrame;
            wrapped = true;
        }
        m_CurrentFrame = frame;
        m_ImageParams[2] = frame;
        if (wrapped) FireEvent(FDXE_ANIMATION_CYCLE, callback, user, 0);
        return;
    }
    }
}

void znFormDXElement::Update(uint32_t ms, znFormDXEventCallback callback, void* user)
{
    if (!m_Tasks.empty()) {
        for (auto it = m_Tasks.begin(); it != m_Tasks.end();)
            it = RunTask(ms, *it) ? m_Tasks.erase(it) : std::next(it);
        // Fired after the loop, so a handler that adds new tasks does not disturb the iteration.
        // An element with no tasks at the start of the update fires nothing.
        if (m_Tasks.empty()) FireEvent(FDXE_TASKS_DONE, callback, user, 0);
    }
    if (m_Flags.Test(FDXF_SCROLL)) {
        for (int i = 0; i < 2; ++i) {
            // A translation of 100 moves the texture by 0.001 per millisecond, so it covers a full
            // unit in one second and then starts again from 0.
            m_Scroll[i] += m_ImageTranslation[i] * float(ms) * 0.00001f;
            if (m_Scroll[i] > 1) m_Scroll[i] = 0;
        }
    }
    UpdateAnimation(ms, callback, user);
    for (size_t i = 0; i < m_Children.size(); ++i) m_Children[i]->Update(ms, callback, user);
}

// ---- Editor

bool znFormDXElement::CanDragSelf() const
{
    // Decides whether Shift turns an element in EditorMouseMove. Sliders, elements with children,
    // and the direct parts of a slider or list are moved instead of turned.
    if (m_Kind == FDXK_SLIDER || !m_Children.empty()) return false;
    return !(m_Parent && (m_Parent->m_Kind == FDXK_SLIDER || m_Parent->m_Kind == FDXK_LIST));
}

// An element below a held or selected one leaves the moving to that ancestor. Adding its own move
// would count the same pointer motion twice.
bool znFormDXElement::IsInEditorDrag() const
{
    for (const znFormDXElement* e = m_Parent; e; e = e->m_Parent)
        if (e->m_Flags.Test(FDXF_HELD) || e->m_Flags.Test(FDXF_EDITOR_SELECTED)) return true;
    return false;
}

bool znFormDXElement::EditorMouseButton(int button, bool pressed, int x, int y)
{
    if (!pressed) m_Flags.Set(FDXF_HELD, false);
    const bool slider = m_Kind == FDXK_SLIDER;
    auto self = [&]() {
        if (!ContainsOrAny(x, y)) return false;
        if (pressed && m_Manager->m_Flags.Test(FDXM_CTRL))
            m_Flags.Set(FDXF_EDITOR_SELECTED, !m_Flags.Test(FDXF_EDITOR_SELECTED));
        m_Flags.Set(FDXF_HELD, pressed);
        m_DragAnchor[0] = x;
        m_DragAnchor[1] = y;
        if (pressed && m_Manager->m_Flags.Test(FDXM_SHIFT)) {
            const znRect r = MappedRect();
            float ux = float(x) - r.CentreX(), uy = float(y) - r.CentreY();
            const float length = std::sqrt(ux * ux + uy * uy);
            if (length > 0) {
                ux /= length;
                uy /= length;
            }
            // The sine of the angle from the element's first axis to the pointer, kept from the
            // moment of the grab for EditorMouseMove to subtract.
            m_GrabSine = m_Basis[0] * uy - m_Basis[1] * ux;
            m_Flags.Set(FDXF_EDITOR_ROTATE, m_Basis[0] * ux + m_Basis[1] * uy < 0);
        }
        return true;
    };
    // A slider is picked as a whole before its parts are tried. For every other kind the children
    // come first and the element itself last.
    if (slider && self()) return true;
    for (size_t i = m_Children.size(); i-- > 0;) {
        if (i >= m_Children.size()) continue;
        // The null callback keeps editor clicks from firing any events in the form.
        if (m_Children[i]->OnMouseButton(button, pressed, x, y, nullptr, nullptr)) return true;
    }
    return !slider && self();
}

bool znFormDXElement::EditorMouseMove(int x, int y)
{
    if (!m_Flags.Test(FDXF_HELD)) return false;
    if (IsInEditorDrag()) return true;
    if (!m_Manager->m_Flags.Test(FDXM_SHIFT) || !CanDragSelf()) {
        MoveBy(x - m_DragAnchor[0], y - m_DragAnchor[1]);
        m_DragAnchor[0] = x;
        m_DragAnchor[1] = y;
        return true;
    }
    const znRect r = MappedRect();
    float ux = float(x) - r.CentreX(), uy = float(y) - r.CentreY();
    const float length = std::sqrt(ux * ux + uy * uy);
    // With the pointer exactly on the centre there is no direction to turn to, so the basis stays
    // as it is.
    if (!(length > 0)) return true;
    ux /= length;
    uy /= length;
    if (m_Flags.Test(FDXF_EDITOR_ROTATE)) {
        ux = -ux;
        uy = -uy;
    }
    // Turned back by the angle between the basis and the pointer at the grab.
    const float s = std::clamp(m_GrabSine, -1.0f, 1.0f), c = std::sqrt(1 - s * s);
    // With a basis of (1, 0) grabbed in the direction (0.6, 0.8), the sine is 0.8 and the cosine
    // 0.6. The same pointer position then gives 0.36 + 0.64 = 1 and -0.48 + 0.48 = 0, the basis it
    // started from.
    const float bx = ux * c + uy * s, by = -ux * s + uy * c;
    m_Basis[0] = bx;
    m_Basis[1] = by;
    // The second axis is always the first one turned by a right angle. Hit tests in the list
    // depend on the two staying perpendicular and of unit length.
    m_Basis[2] = -by;
    m_Basis[3] = bx;
    m_Flags.Set(FDXF_ROTATED, true);
    m_Flags.Set(FDXF_DIRTY, true);
    return true;
}

// Carries the other selected elements along with the one being held. The held one is skipped
// because EditorMouseMove already moves it, and the walk goes no deeper than a selected element. A
// call with start set only records the anchor, so the first real move has a point to measure from.
void znFormDXElement::EditorDrag(int x, int y, bool start)
{
    if (IsInEditorDrag()) return;
    const bool selected = m_Flags.Test(FDXF_EDITOR_SELECTED), held = m_Flags.Test(FDXF_HELD);
    if (selected && !held) {
        if (!start) MoveBy(x - m_DragAnchor[0], y - m_DragAnchor[1]);
        m_DragAnchor[0] = x;
        m_DragAnchor[1] = y;
    } else if (!selected && !held) {
        for (size_t i = 0; i < m_Children.size(); ++i) m_Children[i]->EditorDrag(x, y, start);
    }
}

void znFormDXElement::EditorAlign()
{
    if (m_Flags.Test(FDXF_EDITOR_SELECTED) && !m_Flags.Test(FDXF_HELD) && m_Manager) {
        if (m_Manager->m_Flags.Test(FDXM_SHIFT)) {
            // The basis snaps to the nearest axis.
            const float c = m_Basis[0], s = m_Basis[1];
            float bx = 0, by = 0;
            // A basis of (0.8, 0.6) becomes (1, 0), and (-0.3, 0.95) becomes (0, 1). When both
            // parts are equal in size the second axis wins.
            if (std::fabs(c) > std::fabs(s))
                bx = c < 0 ? -1.0f : 1.0f;
            else
                by = s < 0 ? -1.0f : 1.0f;
            m_Basis[0] = bx;
            m_Basis[1] = by;
            m_Basis[2] = -by;
            m_Basis[3] = bx;
            m_Flags.Set(FDXF_DIRTY, true);
        } else {
            const float w = m_Manager->GridCellWidth(), h = m_Manager->GridCellHeight();
            if (w > 0 && h > 0) {
                const float cx = m_ScreenRect.CentreX(), cy = m_ScreenRect.CentreY();
                // It is the centre that lands on the grid, not a corner. With cells 20 wide, a
                // centre at 47 rounds to 2 cells, or 40, and the element moves by -7.
                const float gx = std::round(cx / w) * w, gy = std::round(cy / h) * h;
                MoveBy(int(std::lround(gx - cx)), int(std::lround(gy - cy)));
            }
        }
    }
    for (size_t i = 0; i < m_Children.size(); ++i) m_Children[i]->EditorAlign();
}

void znFormDXElement::EditorDeleteSelected()
{
    for (size_t i = 0; i < m_Children.size();) {
        znFormDXElement* child = m_Children[i];
        bool goes = child->m_Flags.Test(FDXF_EDITOR_SELECTED);
        // A list or slider goes as a whole once all its parts are selected, as nothing would be
        // left of it. The test for children is needed because all_of is true for an empty range
        // and would delete every list or slider without parts.
        if (!goes && (child->m_Kind == FDXK_LIST || child->m_Kind == FDXK_SLIDER) &&
            !child->m_Children.empty())
            goes = std::all_of(
                child->m_Children.begin(), child->m_Children.end(),
                [](const znFormDXElement* e) { return e->m_Flags.Test(FDXF_EDITOR_SELECTED); });
        if (goes) {
            // Told while the child is still alive and in the list, so that references to it can be
            // dropped before the delete. The parent owns its children, so this frees the child.
            OnChildGone(child);
            m_Children.erase(m_Children.begin() + long(i));
            delete child;
            // The index stays put, because the erase has moved the next child into this place.
            continue;
        }
        child->EditorDeleteSelected();
        ++i;
    }
}

// Follows the same back-to-front order as the clicks, but only looks and changes nothing. A hidden
// element hides everything under it, while disabled ones can still be found.
znFormDXElement* znFormDXElement::TopmostAt(int x, int y)
{
    if (m_Flags.Test(FDXF_INVISIBLE)) return nullptr;
    for (size_t i = m_Children.size(); i-- > 0;)
        if (znFormDXElement* e = m_Children[i]->TopmostAt(x, y)) return e;
    return ContainsOrAny(x, y) ? this : nullptr;
}
