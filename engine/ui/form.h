// The form: the root of every element tree the manager shows. It fades in and out over its fade
// time, can hide itself after its show time or at a click, gives the keyboard to its focused
// element first, and hands every release to the element that holds a press (a slider's "+" or
// "-" child), so that element hears it wherever the pointer went.
//
// The fade position runs in ms: from 0 up to the fade time while fading in, from minus the fade
// time up to 0 while fading out; the subtree's alpha is |position| / fade time.
#pragma once

#include "engine/ui/form_element.h"

class znFormDX : public znFormDXElement {
public:
    // Bits of m_FormFlags.
    enum : int { kShown = 0, kCloseOnClick = 1 };

    explicit znFormDX(znFormDXManager* manager);
    ~znFormDX() override;

    bool OnMouseButton(int button, bool pressed, int x, int y, znFormDXEventCallback callback,
                       void* user) override;
    bool OnKey(UINT key, LPARAM lParam, bool down, znFormDXEventCallback callback,
               void* user) override;
    void Update(uint32_t ms, znFormDXEventCallback callback, void* user) override;
    void OnChildGone(znFormDXElement* child) override;
    znFormDX* AsForm() override { return this; }
    // Shows or hides, with a fade when the fade time is above 0; the shown bit follows at the
    // end of the fade.
    virtual void Show(bool show);

    bool IsShown() const { return m_FormFlags.Test(kShown); }
    bool IsFading() const { return m_Flags.Test(FDXF_FADING); }
    void SetCloseOnClick(bool on) { m_FormFlags.Set(kCloseOnClick, on); }
    bool ClosesOnClick() const { return m_FormFlags.Test(kCloseOnClick); }

    // The focused element loses FDXF_FOCUS, the new one (if any) gains it.
    void SetFocus(znFormDXElement* element);
    void SetPressedElement(znFormDXElement* element) { m_PressedElement = element; }
    znFormDXElement* GetFocusedElement() const { return m_FocusedElement; }
    znFormDXElement* GetPressedElement() const { return m_PressedElement; }

    znBitSet m_FormFlags;  // 2 bits
    znFormDXElement* m_FocusedElement = nullptr;  // borrowed
    znFormDXElement* m_PressedElement = nullptr;  // borrowed
};
