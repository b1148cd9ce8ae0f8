/*
 * Runs a form's fades, timed hiding and input routing on top of the element tree. Without a fade
 * time Show switches the form at once; with one it only sets up the signed fade position, and
 * later Update calls move it, spread the alpha and change the shown bit at the end. Releases and
 * keys go to the borrowed pressed or focused element before the base class sees them.
 */
#include "engine/ui/form.h"

#include <cmath>

#include "engine/ui/form_manager.h"

znFormDX::znFormDX(znFormDXManager* manager) : znFormDXElement(FDXK_FORM, manager)
{
    m_FormFlags.Resize(2, false);
}

znFormDX::~znFormDX()
{
    m_FocusedElement = nullptr;
    m_PressedElement = nullptr;
}

// Both borrowed pointers are dropped before the base class hears of the loss; a stale focus
// pointer would be written through by the next SetFocus.
void znFormDX::OnChildGone(znFormDXElement* child)
{
    if (child == m_FocusedElement) m_FocusedElement = nullptr;
    if (child == m_PressedElement) m_PressedElement = nullptr;
    znFormDXElement::OnChildGone(child);
}

void znFormDX::SetFocus(znFormDXElement* element)
{
    if (m_FocusedElement) m_FocusedElement->m_Flags.Set(FDXF_FOCUS, false);
    m_FocusedElement = element;
    if (element) element->m_Flags.Set(FDXF_FOCUS, true);
}

void znFormDX::Show(bool show)
{
    if (!(m_FadeTime > 0)) {
        m_FormFlags.Set(kShown, show);
        if (!show) ResetInputState();
        return;
    }
    const bool fading = m_Flags.Test(FDXF_FADING);
    if (show) {
        if (fading && m_FadePosition < 0) {
            m_FadePosition = -m_FadePosition;  // back in from the alpha it had reached
        } else if (!fading) {
            SetAlpha(0);
            m_FadePosition = 0;
            m_Flags.Set(FDXF_FADING, true);
        }
        return;
    }
    if (fading && m_FadePosition > 0) {
        // Flipping the sign keeps the alpha: 300 ms into a fade of 1000, the form turns back at
        // alpha 0.3 and needs 300 ms to vanish.
        m_FadePosition = -m_FadePosition;
    } else if (fading && m_FadePosition == 0) {
        // Asked to fade in and out again before a single update: nothing of it was seen, so it
        // is over at once instead of fading in and staying.
        m_Flags.Set(FDXF_FADING, false);
        m_FormFlags.Set(kShown, false);
        ResetInputState();
    } else if (!fading) {
        m_FadePosition = -m_FadeTime;
        m_Flags.Set(FDXF_FADING, true);
    }
}

void znFormDX::Update(uint32_t ms, znFormDXEventCallback callback, void* user)
{
    if (m_Flags.Test(FDXF_FADING)) {
        const bool out = m_FadePosition < 0;
        const float goal = out ? 0 : m_FadeTime;
        m_FadePosition += float(ms);
        // A fade time taken away during the fade ends it.
        if (m_FadePosition >= goal || !(m_FadeTime > 0)) {
            m_FadePosition = goal;
            m_Flags.Set(FDXF_FADING, false);
            m_FormFlags.Set(kShown, !out);
            ResetInputState();
        }
        SetAlpha(m_FadeTime > 0 ? std::fabs(m_FadePosition) / m_FadeTime : (out ? 0.0f : 1.0f));
    } else if (m_ShowTime > 0 && m_Manager && IsShown()) {
        // A countdown of 0 means not started, so the first update only loads it. With a show time
        // of 1000 and steps of 400 it goes 1000, 600, 200, -200, and the fourth update hides the
        // form. Clearing m_ShowTime makes this happen once.
        if (m_ShowCountdown == 0) {
            m_ShowCountdown = m_ShowTime;
        } else {
            m_ShowCountdown -= float(ms);
            if (m_ShowCountdown <= 0) {
                m_ShowCountdown = 0;
                m_ShowTime = 0;
                m_Manager->ShowForm(this, false);
            }
        }
    }
    znFormDXElement::Update(ms, callback, user);
}

bool znFormDX::OnMouseButton(int button, bool pressed, int x, int y, znFormDXEventCallback callback,
                             void* user)
{
    // The press hides the form and ends there, while the release fires the click and still goes on
    // to the held element and the base class.
    if (ClosesOnClick() && ContainsOrAny(x, y)) {
        FireEvent(pressed ? FDXE_PRESS : FDXE_CLICK, callback, user, 0);
        if (pressed) {
            if (m_Manager) m_Manager->ShowForm(this, false);
            return true;
        }
    }
    if (!pressed && m_PressedElement) {
        // Forgotten first: the release may reach this form again through the callback.
        znFormDXElement* held = m_PressedElement;
        m_PressedElement = nullptr;
        held->OnMouseButton(button, false, -1, -1, callback, user);
    }
    return znFormDXElement::OnMouseButton(button, pressed, x, y, callback, user);
}

bool znFormDX::OnKey(UINT key, LPARAM lParam, bool down, znFormDXEventCallback callback, void* user)
{
    if (m_FocusedElement && m_FocusedElement->OnKey(key, lParam, down, callback, user)) return true;
    return znFormDXElement::OnKey(key, lParam, down, callback, user);
}
