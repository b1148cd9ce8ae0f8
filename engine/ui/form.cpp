#include "engine/ui/form.h"

znFormDX::znFormDX(znFormDXManager* manager) : znFormDXElement(FDXK_FORM, manager)
{
    m_FormFlags.Resize(2, false);
}

znFormDX::~znFormDX()
{
    m_FocusedElement = nullptr;
    m_PressedElement = nullptr;
}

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
