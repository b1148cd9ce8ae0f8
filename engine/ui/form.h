// The form: the root of every element tree the manager shows. It keeps the keyboard focus and the
// element that holds a press (a slider's "+" or "-" child), which always hears the release.
//
// The form's fades, timed auto-hide, close on click and its own input order (the focused element
// first, the pressed element on every release) come with the form manager: Show and the form's
// overrides of Update, OnMouseButton and OnKey are added there.
#pragma once

#include "engine/ui/form_element.h"

class znFormDX : public znFormDXElement {
public:
    // Bits of m_FormFlags.
    enum : int { kShown = 0, kCloseOnClick = 1 };

    explicit znFormDX(znFormDXManager* manager);
    ~znFormDX() override;

    void OnChildGone(znFormDXElement* child) override;
    znFormDX* AsForm() override { return this; }

    // The focused element loses FDXF_FOCUS, the new one (if any) gains it.
    void SetFocus(znFormDXElement* element);
    void SetPressedElement(znFormDXElement* element) { m_PressedElement = element; }
    znFormDXElement* GetFocusedElement() const { return m_FocusedElement; }
    znFormDXElement* GetPressedElement() const { return m_PressedElement; }

    znBitSet m_FormFlags;  // 2 bits
    znFormDXElement* m_FocusedElement = nullptr;  // borrowed
    znFormDXElement* m_PressedElement = nullptr;  // borrowed
};
