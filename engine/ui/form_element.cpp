// The element's data model: defaults, the tree, values by kind, paths, copies and the clean-up
// after reading.
#include "engine/ui/form_element.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <string>
#include <unordered_set>

#include "engine/core/hit_mask.h"
#include "engine/core/text.h"
#include "engine/core/texture_manager.h"
#include "engine/ui/form.h"
#include "engine/ui/form_manager.h"

namespace {

// Keeps the state shared by the widget kinds: starting values, the owning tree, name paths, and
// the translation between a variant and whichever field a kind stores its value in. Both
// constructors run Reset before anything else, because copying and destruction read the raw
// pointers it clears. A value set by path walks down the tree to one SetValue, which chooses by
// kind; a list then also drives its slider child, and the two stay in step through the scroll
// position. Text changes only store the string and raise the dirty flag, leaving layout to the
// next text draw. FinishLoad runs once the attributes are in and repairs them, so later code can
// rely on its defaults.
bool IsSeparator(char c) { return c == '/' || c == '\\'; }

// The first name of a path and what follows its separator; rest is null without a separator.
void SplitPath(const char* path, std::string& first, const char** rest)
{
    // "a/b/c" gives first "a" and rest "b/c", while "a/" gives a rest that points at an empty
    // string, which callers tell apart from null. rest points into path, so it lasts only as long
    // as the caller's string.
    const char* p = path;
    while (*p && !IsSeparator(*p)) ++p;
    first.assign(path, p);
    *rest = *p ? p + 1 : nullptr;
}

bool NamesEqual(const std::string& a, const std::string& b)
{
    return EqualsNoCase(a.c_str(), b.c_str());
}

}  // namespace

// ---- znFontDesc

int32_t znFontDesc::StyleBits() const
{
    // Bold and underline together give 1 + 64 = 65. Only the given bits are read, so a style word
    // written directly into the field has no effect here.
    int32_t s = 0;
    if (given.Test(kBold)) s |= 1;
    if (given.Test(kItalic)) s |= 2;
    if (given.Test(kCentredX)) s |= 8;
    if (given.Test(kCentredY)) s |= 16;
    if (given.Test(kUnderline)) s |= 64;
    if (given.Test(kStrikeout)) s |= 128;
    return s;
}

// Apart from kScaleY, an inherited field's given bit stays clear, so a second call with a changed
// parent picks up the new values.
void znFontDesc::InheritFrom(const znFontDesc& parent)
{
    if (!given.Test(kName)) name = parent.name;
    if (!given.Test(kSize)) size = parent.size;
    if (!given.Test(kShadowOffset)) {
        shadowOffset[0] = parent.shadowOffset[0];
        shadowOffset[1] = parent.shadowOffset[1];
    }
    if (!given.Test(kTextColor)) textColor = parent.textColor;
    if (!given.Test(kTextShadowColor)) textShadowColor = parent.textShadowColor;
    if (!given.Test(kSelectedColor)) selectedColor = parent.selectedColor;
    if (!given.Test(kScaleX)) {
        scale[0] = parent.scale[0];
        scale[1] = parent.scale[1];
        given.Set(kScaleY, parent.given.Test(kScaleY));
    }
    if (!given.Test(kLineSpacing)) lineSpacing = parent.lineSpacing;
    style = StyleBits();
}

// ---- Construction

znFormDXElement::znFormDXElement(int32_t kind, znFormDXManager* manager)
    : m_Kind(kind),
      m_Manager(manager)
{
    Reset();
}

znFormDXElement::znFormDXElement(const znFormDXElement& other)
    : m_Kind(other.m_Kind),
      m_Manager(other.m_Manager)
{
    // CopyFrom gives back the texture and mask already held, so both pointers must be null before
    // it runs.
    Reset();
    // Inside a constructor this is the base version even for a derived object; a derived class has
    // to copy its own fields itself.
    CopyFrom(other);
}

// Pointers are overwritten without a release and the child list is emptied without deleting, so
// this suits only an element that holds no texture, mask or children. Kind and manager are left
// alone.
void znFormDXElement::Reset()
{
    m_TextAlign = FDXA_CENTER;
    m_TextOffset = 0;
    m_TextX = m_TextY = 0;
    m_Text.clear();
    m_SourceText.clear();
    m_TextMask.clear();
    m_ScreenRect = znRect{};
    m_Font = m_ScaledFont = nullptr;
    m_Name.clear();
    m_ImageName.clear();
    m_Color = 0xFFF0F0F0;
    m_ShadowColor = 0xFF000000;
    m_FontDesc = znFontDesc{};
    m_Pos[0] = m_Pos[1] = 0;
    m_Size[0] = m_Size[1] = 0;
    m_SecondarySize[0] = m_SecondarySize[1] = 0;
    m_MouseOverOffset = 0;
    m_PressOffset[0] = m_PressOffset[1] = 2;
    m_Children.clear();
    m_ImageTiles[0] = m_ImageTiles[1] = 1;
    // A sheet of one cell, with frame 0 in each of the four state slots.
    const int32_t params[6] = {1, 1, 0, 0, 0, 0};
    std::copy(params, params + 6, m_ImageParams);
    m_ImageParamsGiven = 0;
    m_ShadowOffset[0] = m_ShadowOffset[1] = 0;
    m_Basis[0] = 1;
    m_Basis[1] = 0;
    m_Basis[2] = 0;
    m_Basis[3] = 1;
    m_Texture = nullptr;
    m_Mask = nullptr;
    m_Params.clear();
    m_Flags.Resize(FDXF_COUNT, false);
    m_Value = znVariant{};
    m_UserData = znVariant{};
    m_StringValue.clear();
    m_FloatValue = 0;
    m_IntValue = 0;
    m_Items.clear();
    m_VisibleRows = 0;
    m_ImageTranslation[0] = m_ImageTranslation[1] = 0;
    m_Scroll[0] = m_Scroll[1] = 0;
    m_TexCoords[0] = 0;
    m_TexCoords[1] = 1;
    m_TexCoords[2] = 0;
    m_TexCoords[3] = 1;
    m_DragAnchor[0] = m_DragAnchor[1] = 0;
    for (std::string& s : m_Sounds) s.clear();
    m_Parent = nullptr;
    // An event code & 3 lies between 0 and 3, so 4 stands apart from anything an event leaves
    // here.
    m_VisualState = 4;
    m_LastValue = 0;
    m_LastKey = 0;
    m_Depth = 1.0f;
    m_GrabSine = 0;
    m_FadeTime = m_FadePosition = 0;
    m_ShowTime = m_ShowCountdown = 0;
    m_AlphaMultiplier = 1.0f;
    m_TextRows.clear();
    m_TextRows.reserve(20);
    m_AniColumns = m_AniRows = 1;
    m_FirstFrame = m_LastFrame = 0;
    m_CurrentFrame = 0;
    m_AniSpeed = 0;
    m_AniClock = 0;
    m_AniType = FDXANI_CYCLED;
    m_Tasks.clear();
    m_StateSlot = 0;
    m_MarginX = m_MarginY = 0;
    m_Grown = false;
}

// The element does not take itself out of its parent's child list; whoever deletes it directly
// must do that, or the parent would delete it a second time.
znFormDXElement::~znFormDXElement()
{
    // The derived part is already gone at this point, so the base version is named outright. A
    // derived class releases its own resources in its own destructor.
    znFormDXElement::ReleaseResources();
    // Taken out first, so nothing reached through the parent while a child goes finds it.
    std::vector<znFormDXElement*> children;
    children.swap(m_Children);
    for (znFormDXElement* child : children) {
        // Sent before the delete, while the child can still be examined, and straight to the
        // parent, as overrides in this object no longer apply. Grandchildren report through this
        // element, whose base OnChildGone passes them on.
        if (m_Parent) m_Parent->OnChildGone(child);
        delete child;
    }
}

// The result is a plain znFormDXElement without a parent, owned by the caller. Virtual dispatch of
// CopyFrom goes by the new object's class, so a derived class that needs its own fields copied
// must override this too.
znFormDXElement* znFormDXElement::Clone() const
{
    auto* copy = new znFormDXElement(m_Kind, m_Manager);
    copy->CopyFrom(*this);
    return copy;
}

void znFormDXElement::CopyFrom(const znFormDXElement& other)
{
    // Copying onto itself would append clones to the very child list being walked.
    if (&other == this) return;
    m_Kind = other.m_Kind;
    m_Manager = other.m_Manager;
    m_TextAlign = other.m_TextAlign;
    m_TextOffset = other.m_TextOffset;
    m_TextX = other.m_TextX;
    m_TextY = other.m_TextY;
    m_Text = other.m_Text;
    m_SourceText = other.m_SourceText;
    m_TextMask = other.m_TextMask;
    m_ScreenRect = other.m_ScreenRect;
    m_Font = other.m_Font;
    m_ScaledFont = other.m_ScaledFont;
    m_Name = other.m_Name;
    m_ImageName = other.m_ImageName;
    m_Color = other.m_Color;
    m_ShadowColor = other.m_ShadowColor;
    m_FontDesc = other.m_FontDesc;
    std::copy(other.m_Pos, other.m_Pos + 2, m_Pos);
    std::copy(other.m_Size, other.m_Size + 2, m_Size);
    std::copy(other.m_SecondarySize, other.m_SecondarySize + 2, m_SecondarySize);
    m_MouseOverOffset = other.m_MouseOverOffset;
    std::copy(other.m_PressOffset, other.m_PressOffset + 2, m_PressOffset);
    std::copy(other.m_ImageTiles, other.m_ImageTiles + 2, m_ImageTiles);
    std::copy(other.m_ImageParams, other.m_ImageParams + 6, m_ImageParams);
    m_ImageParamsGiven = other.m_ImageParamsGiven;
    std::copy(other.m_ShadowOffset, other.m_ShadowOffset + 2, m_ShadowOffset);
    std::copy(other.m_Basis, other.m_Basis + 4, m_Basis);

    // Our own references, taken before the old ones go (the two may be the same).
    if (other.m_Texture) other.m_Texture->AddRef();
    GiveBackTexture();
    m_Texture = other.m_Texture;
    if (other.m_Mask) other.m_Mask->AddRef();
    if (m_Mask) m_Mask->Release();
    m_Mask = other.m_Mask;

    m_Params = other.m_Params;
    m_Flags = other.m_Flags;
    m_Value = other.m_Value;
    m_UserData = other.m_UserData;
    m_StringValue = other.m_StringValue;
    m_FloatValue = other.m_FloatValue;
    m_IntValue = other.m_IntValue;
    m_Items = other.m_Items;
    m_VisibleRows = other.m_VisibleRows;
    std::copy(other.m_ImageTranslation, other.m_ImageTranslation + 2, m_ImageTranslation);
    std::copy(other.m_Scroll, other.m_Scroll + 2, m_Scroll);
    std::copy(other.m_TexCoords, other.m_TexCoords + 4, m_TexCoords);
    std::copy(other.m_DragAnchor, other.m_DragAnchor + 2, m_DragAnchor);
    for (int i = 0; i < 5; ++i) m_Sounds[i] = other.m_Sounds[i];
    m_VisualState = other.m_VisualState;
    m_LastValue = other.m_LastValue;
    m_LastKey = other.m_LastKey;
    m_Depth = other.m_Depth;
    m_GrabSine = other.m_GrabSine;
    m_FadeTime = other.m_FadeTime;
    m_FadePosition = other.m_FadePosition;
    m_ShowTime = other.m_ShowTime;
    m_ShowCountdown = other.m_ShowCountdown;
    m_AlphaMultiplier = other.m_AlphaMultiplier;
    m_AniColumns = other.m_AniColumns;
    m_AniRows = other.m_AniRows;
    m_FirstFrame = other.m_FirstFrame;
    m_LastFrame = other.m_LastFrame;
    m_CurrentFrame = other.m_CurrentFrame;
    m_AniSpeed = other.m_AniSpeed;
    m_AniClock = other.m_AniClock;
    m_AniType = other.m_AniType;
    m_MarginX = other.m_MarginX;
    m_MarginY = other.m_MarginY;
    m_Grown = other.m_Grown;
    m_Parent = nullptr;
    // Clones are appended after any children already here. They bypass AddChild, so they keep
    // their names unchanged, and since Clone leaves the parent null it is set by hand.
    for (const znFormDXElement* child : other.m_Children) {
        znFormDXElement* copy = child->Clone();
        copy->m_Parent = this;
        m_Children.push_back(copy);
    }
}

// Safe to repeat in effect: the pointer is cleared on either route, so a second call finds nothing
// to release. Without a manager or its cache the reference goes straight back to the texture.
void znFormDXElement::GiveBackTexture()
{
    if (!m_Texture) return;
    if (m_Manager && m_Manager->m_TextureCache)
        m_Manager->m_TextureCache->ReleaseTexture(&m_Texture);
    else
        m_Texture->Release();
    m_Texture = nullptr;
}

void znFormDXElement::OnChildGone(znFormDXElement* child)
{
    if (m_Parent) m_Parent->OnChildGone(child);
}

// ---- Tree

void znFormDXElement::AddChild(znFormDXElement* child)
{
    // The child is not detached from an earlier parent. It must be taken out of that list first,
    // or both parents would own and delete it.
    if (!child) return;
    // The names of the siblings once, so a parent of many same-named children is not walked
    // again for every suffix tried.
    std::unordered_set<std::string> taken;
    // Names are lowered because path lookup ignores case, so "OK" and "ok" would collide. The
    // child itself is skipped so that its own name does not count against it.
    for (const znFormDXElement* sibling : m_Children)
        if (sibling != child) taken.insert(ToLowerCopy(sibling->m_Name));
    // Each try starts from the original name, so suffixes replace one another: with "ok" and
    // "ok_1" present, a new "ok" becomes "ok_2", not "ok_1_2". A second unnamed child becomes
    // "_1".
    const std::string original = child->m_Name;
    for (int counter = 0; taken.count(ToLowerCopy(child->m_Name)) != 0;) {
        char suffix[16];
        std::snprintf(suffix, sizeof suffix, "_%i", ++counter);
        child->m_Name = original + suffix;
    }
    m_Children.push_back(child);
    child->m_Parent = this;
}

znFormDXElement* znFormDXElement::ChildAt(size_t index) const
{
    return index < m_Children.size() ? m_Children[index] : nullptr;
}

znFormDXElement* znFormDXElement::FindElement(const char* path) const
{
    if (!path) return nullptr;
    std::string first;
    const char* rest = nullptr;
    SplitPath(path, first, &rest);
    for (znFormDXElement* child : m_Children) {
        if (!NamesEqual(child->m_Name, first)) continue;
        if (!rest) return child;
        if (!*rest) continue;  // a path ending with its separator names no element
        // The first child of that name decides the outcome: when its subtree lacks the rest, the
        // result is null and later siblings are not tried.
        return child->FindElement(rest);
    }
    return nullptr;
}

znVariant& znFormDXElement::GetValueByPath(const char* path)
{
    // The reference is to the element's own holder, so the next GetValue on it overwrites the
    // contents and deleting the element ends it. Copy the variant to keep it.
    if (znFormDXElement* e = FindElement(path)) return e->GetValue();
    // Shared, so a caller that wrote into it must not leave that for the next one.
    static znVariant empty;
    empty = znVariant{};
    return empty;
}

bool znFormDXElement::SetValueByPath(const char* path, const znVariant& value)
{
    if (!path) return false;
    std::string first;
    const char* rest = nullptr;
    SplitPath(path, first, &rest);
    for (znFormDXElement* child : m_Children) {
        if (!NamesEqual(child->m_Name, first)) continue;
        // The answer is SetValue's own, so false does not prove that the path was missing: labels
        // and counters store a value and still return false.
        if (!rest) return child->SetValue(value);
        if (!*rest) continue;
        // A match whose subtree lacks the rest lets the later children of that name try.
        if (child->FindElement(rest)) return child->SetValueByPath(rest, value);
    }
    return false;
}

void znFormDXElement::SetText(const std::u16string& text)
{
    m_Text = text;
    // Wrapping puts line breaks into m_Text, so the unwrapped text is kept beside it for a later
    // layout to start from.
    m_SourceText = text;
    m_Flags.Set(FDXF_DIRTY, true);
}

void znFormDXElement::SetText(const WCHAR* text) { SetText(std::u16string(text ? text : u"")); }

// Only this element's flag changes; the children keep theirs. The hover is cleared so that the
// mouse-over growth of the rect is undone as well.
void znFormDXElement::SetInvisible(bool invisible)
{
    m_Flags.Set(FDXF_INVISIBLE, invisible);
    if (invisible) ClearHover();
}

// The state is written over the whole subtree, so enabling a parent also enables descendants that
// had been disabled on their own.
void znFormDXElement::SetDisabled(bool disabled)
{
    m_Flags.Set(FDXF_DISABLED, disabled);
    if (disabled) ClearHover();
    for (znFormDXElement* child : m_Children) child->SetDisabled(disabled);
}

bool znFormDXElement::IsNamed(const char* name) const
{
    // An unnamed element matches nothing, not even an empty name.
    if (!name || m_Name.empty()) return false;
    return EqualsNoCase(m_Name.c_str(), name);
}

void znFormDXElement::SetDepth(float depth) { m_Depth = depth < 0 ? 0 : std::min(depth, 1.0f); }

// With z = 1 the element gets 0.97, its first child 0.97 - 0.005 - 0.03 = 0.935 and the second
// 0.93. The caller must start smallest at a large value, since it is only ever lowered here; null
// skips the tracking.
void znFormDXElement::AssignDepth(float z, float* smallest)
{
    m_Depth = z - 0.03f;
    if (smallest && m_Depth < *smallest) *smallest = m_Depth;
    float running = m_Depth;
    for (znFormDXElement* child : m_Children) {
        running -= 0.005f;
        child->AssignDepth(running, smallest);
    }
}

void znFormDXElement::SetAlpha(float alpha)
{
    // An element marked as not fading keeps its multiplier, but its children still receive the new
    // one unless they carry the flag themselves.
    if (!m_Flags.Test(FDXF_NO_FADING)) m_AlphaMultiplier = alpha;
    for (znFormDXElement* child : m_Children) child->SetAlpha(alpha);
}

znFormDXElement* znFormDXElement::RootForm()
{
    for (znFormDXElement* e = this; e; e = e->m_Parent)
        if (e->m_Kind == FDXK_FORM) return e;
    return nullptr;
}

znFormDX* znFormDXElement::OwnerForm()
{
    for (znFormDXElement* e = this; e; e = e->m_Parent)
        if (znFormDX* form = e->AsForm()) return form;
    return nullptr;
}

namespace {

D3DCOLOR ScaleAlpha(D3DCOLOR c, float multiplier)
{
    // Half of alpha 128 gives 64, with fractions cut off. The clamp keeps a multiplier below 0 or
    // above 1 from wrapping the byte, and the colour bits pass through untouched.
    float a = float(c >> 24) * multiplier;
    const uint32_t alpha = a <= 0 ? 0 : a >= 255 ? 255 : uint32_t(a);
    return (c & 0x00FFFFFFu) | (alpha << 24);
}

}  // namespace

D3DCOLOR znFormDXElement::ColorWithAlpha(int slot) const
{
    // The stored colour is not changed, so a fade can run back to the full alpha without having
    // saved it.
    return ScaleAlpha(slot == 0 ? m_Color : m_ShadowColor, m_AlphaMultiplier);
}

D3DCOLOR znFormDXElement::FontColorWithAlpha(int slot) const
{
    const D3DCOLOR c = slot == 0   ? m_FontDesc.textColor
                       : slot == 1 ? m_FontDesc.textShadowColor
                                   : m_FontDesc.selectedColor;
    return ScaleAlpha(c, m_AlphaMultiplier);
}

float znFormDXElement::ParamMin() const
{
    // Taking the smaller of the two lets a range be given in either order. Without two params both
    // ends are 0.
    if (m_Params.size() < 2) return 0;
    return std::min(m_Params[0], m_Params[1]);
}

float znFormDXElement::ParamMax() const
{
    if (m_Params.size() < 2) return 0;
    return std::max(m_Params[0], m_Params[1]);
}

float znFormDXElement::ParamStep() const { return m_Params.size() < 3 ? 0 : m_Params[2]; }

float znFormDXElement::ScreenWidth() const { return m_Manager ? m_Manager->ScreenWidth() : 0; }

float znFormDXElement::ScreenHeight() const { return m_Manager ? m_Manager->ScreenHeight() : 0; }

znFormDXElement* znFormDXElement::FirstChildOfKind(int32_t kind) const
{
    // Looks at direct children only, in list order.
    for (znFormDXElement* child : m_Children)
        if (child->m_Kind == kind) return child;
    return nullptr;
}

// ---- Values

znVariant& znFormDXElement::GetValue()
{
    switch (m_Kind) {
    case FDXK_LABEL:
        // A non-zero int takes precedence over the string, and the float is not reported for a
        // label.
        if (m_IntValue != 0)
            m_Value.SetInt(m_IntValue);
        else
            m_Value.SetWString(m_StringValue);
        break;
    case FDXK_BUTTON:
    case FDXK_CHECKBOX:
        m_Value.SetBool(m_Flags.Test(FDXF_PRESSED));
        break;
    case FDXK_SLIDER:
    case FDXK_PROGRESS:
        m_Value.SetFloat(m_FloatValue);
        break;
    case FDXK_LIST:
        // The test keeps -1, the value for no selection, away from the row lookup.
        if (m_IntValue >= 0 && size_t(m_IntValue) < m_Items.size())
            m_Value.SetWString(m_Items[size_t(m_IntValue)]);
        break;
    case FDXK_TEXTEDIT:
        m_Value.SetWString(m_Text);
        break;
    case FDXK_COUNTER:
        m_Value.SetInt(m_IntValue);
        break;
    default:
        m_Value = znVariant{};
        break;
    }
    return m_Value;
}

void znFormDXElement::SetSliderChildValue(float value)
{
    if (znFormDXElement* slider = FirstChildOfKind(FDXK_SLIDER)) slider->SetValue(znVariant(value));
}

// The index is not checked here; it must be a row of m_Items, as SetValue makes sure before
// calling.
void znFormDXElement::SetListSelection(int index)
{
    m_IntValue = index;
    if (!m_Flags.Test(FDXF_LIST_SLIDER)) {
        UpdateValueText();
        return;
    }
    // The selected row is the last one shown when it lies below the first page.
    m_FloatValue = float(std::max(0, index - m_VisibleRows + 1));
    if (znFormDXElement* slider = FirstChildOfKind(FDXK_SLIDER)) {
        // The slider counts the opposite way from the scroll position: with a top of 6, scroll 0
        // puts it at 6 and scroll 3 at 3.
        const float top = slider->m_Params.size() > 1 ? slider->m_Params[1] : 0;
        slider->SetValue(znVariant(top - m_FloatValue));
    }
    ScrollList();
}

// The result tells whether the kind reports the value as taken, not whether anything was stored.
// An empty variant is refused for every kind.
bool znFormDXElement::SetValue(const znVariant& value)
{
    const int32_t type = value.GetType();
    if (type == znVariant::kNone) return false;
    const bool text = type == znVariant::kString || type == znVariant::kWString;
    switch (m_Kind) {
    case FDXK_LABEL:
        // Each type goes to its own field and leaves the others as they were; only a string also
        // becomes the text.
        if (type == znVariant::kInt) {
            m_IntValue = value.GetInt();
        } else if (type == znVariant::kFloat) {
            m_FloatValue = value.GetFloat();
        } else if (text) {
            m_StringValue = value.WString();
            SetText(value.WString());
        }
        return false;
    case FDXK_CHECKBOX:
        m_Flags.Set(FDXF_PRESSED, value.GetBool());
        return true;
    case FDXK_SLIDER:
    case FDXK_PROGRESS: {
        const float v = value.GetFloat();
        const float lo = ParamMin(), hi = ParamMax(), step = ParamStep();
        // Written as a negated test so that a NaN, which fails both comparisons, is refused too.
        if (!(v >= lo && v <= hi)) return false;
        // Values round up to a multiple of the step counted from 0, not from the minimum: with
        // step 0.3, 0.4 becomes 0.6. In a range of 0 to 1, 0.95 would become 1.2, hence the clamp.
        // A step of 0 means no rounding.
        float rounded = step != 0 ? std::ceil(v / step) * step : v;
        // Rounding up to the step must not leave the range just checked.
        m_FloatValue = std::clamp(rounded, lo, hi);
        UpdateValueText();
        return true;
    }
    case FDXK_LIST: {
        if (type == znVariant::kInt) {
            const int i = value.GetInt();
            // An index outside the list is refused before anything changes.
            if (i < 0 || size_t(i) >= m_Items.size()) return false;
            SetListSelection(i);
            return true;
        }
        if (!text) return false;
        const std::u16string& t = value.WString();
        SetText(t);
        // An empty string clears the text but leaves the rows and the selection alone.
        if (t.empty()) return true;
        // Searched from the end, so the last of several equal rows is selected. The decrement
        // inside the test keeps the unsigned index from running below 0, also for an empty list.
        for (size_t k = m_Items.size(); k-- > 0;) {
            if (m_Items[k] == t) {
                SetListSelection(int(k));
                return true;
            }
        }
        // An unknown text becomes a new last row and is selected.
        m_Items.push_back(t);
        m_IntValue = int(m_Items.size()) - 1;
        if (!m_Flags.Test(FDXF_LIST_SLIDER)) {
            UpdateValueText();
            return true;
        }
        if (znFormDXElement* slider = FirstChildOfKind(FDXK_SLIDER)) {
            // The number of first-row positions beyond 0: 10 rows with 4 visible give a range of 0
            // to 6. The range must be replaced before the value is set, because the slider refuses
            // values outside its current one.
            const float top = float(std::max(0, int(m_Items.size()) - m_VisibleRows));
            slider->m_Params = {0, top, 1};
            slider->SetValue(znVariant(top));
        }
        ScrollList();
        return true;
    }
    case FDXK_TEXTEDIT:
        SetText(value.WString());
        return true;
    case FDXK_COUNTER:
        if (type == znVariant::kInt || type == znVariant::kFloat) m_IntValue = value.GetInt();
        return false;
    default:
        return false;
    }
}

// ---- Clean-up after reading

namespace {

// A frame that is negative or beyond the sheet takes the fallback.
bool FrameFits(int32_t frame, int32_t count) { return frame >= 0 && frame < count; }

// Needs at least three values: start, end, step. {5, 5, 2} becomes {5, 7, 2}, {0, 50, 0} gets the
// step 0.5, and an empty range without a step takes the two fallbacks.
void FixRange(std::vector<float>& p, float emptyRange, float emptyStep)
{
    if (p[0] == p[1] && p[2] != 0) {
        p[1] = p[0] + p[2];
    } else if (p[0] != p[1] && p[2] == 0) {
        p[2] = std::fabs(p[1] - p[0]) / 100.0f;
    } else if (p[0] == p[1] && p[2] == 0) {
        p[1] = p[0] + emptyRange;
        p[2] = emptyStep;
    }
    // Done last because the sign counts above: {5, 5, -2} first gets the end 3, then the step 2.
    // ParamMin and ParamMax cope with the reversed ends.
    p[2] = std::fabs(p[2]);
}

}  // namespace

void znFormDXElement::FinishLoad(int n)
{
    int32_t* ip = m_ImageParams;
    // Tile, column and row counts of at least 1 leave at least one frame to fall back on.
    for (int32_t& t : m_ImageTiles) t = std::max(t, 1);
    ip[0] = std::max(ip[0], 1);
    ip[1] = std::max(ip[1], 1);
    const int32_t frames = ip[0] * ip[1];
    // Each missing or unfitting frame falls back on a slot settled before it, so the order
    // matters. A button given 4, 1, 0, 1 ends with the frames 0, 1, 1, 1.
    if (n < 3 || !FrameFits(ip[2], frames)) ip[2] = 0;
    if (n < 4 || !FrameFits(ip[3], frames)) ip[3] = ip[2];
    if (m_Kind == FDXK_BUTTON) {
        if (n < 5 || !FrameFits(ip[4], frames)) ip[4] = ip[3];
        if (n < 6 || !FrameFits(ip[5], frames)) ip[5] = ip[4];
    } else if (m_Kind == FDXK_CHECKBOX) {
        // A check box without its third frame repeats the first pair, so 4, 1, 0, 1 gives the
        // frames 0, 1, 0, 1. With the third given but not the fourth, the third serves for both.
        if (n <= 4 || !FrameFits(ip[4], frames)) {
            ip[4] = ip[2];
            ip[5] = ip[3];
        } else if (n < 6 || !FrameFits(ip[5], frames)) {
            ip[5] = ip[4];
        }
    }

    // The default thumb is a tenth of the longer side and the full shorter one: 0.02 by 0.4 gives
    // 0.02 by 0.04. The sides are compared as fractions, not pixels, and equal ones leave it at
    // zero.
    if (m_SecondarySize[0] == 0 && m_SecondarySize[1] == 0) {
        if (m_Size[0] < m_Size[1]) {
            m_SecondarySize[0] = m_Size[0];
            m_SecondarySize[1] = m_Size[1] / 10;
        } else if (m_Size[0] > m_Size[1]) {
            m_SecondarySize[0] = m_Size[0] / 10;
            m_SecondarySize[1] = m_Size[1];
        }
    }

    float* tc = m_TexCoords;
    tc[0] = std::max(tc[0], 0.0f);
    tc[2] = std::max(tc[2], 0.0f);
    tc[1] = std::min(tc[1], 1.0f);
    tc[3] = std::min(tc[3], 1.0f);
    // The far edge is raised to the near one when they are reversed, so 0.75 to 0.25 collapses to
    // 0.75 to 0.75 and no span is negative.
    tc[1] = std::max(tc[1], tc[0]);
    tc[3] = std::max(tc[3], tc[2]);

    if (m_Kind == FDXK_SLIDER) {
        // Fewer than three params are discarded as a whole, not filled up one by one; extra ones
        // are cut off.
        if (m_Params.size() >= 3) {
            m_Params.resize(3);
            FixRange(m_Params, 1, 0.01f);
        } else {
            m_Params = {0, 1, 0.01f};
        }
        // Checked after the range is repaired, since FixRange may have moved the end.
        if (m_FloatValue < m_Params[0] || m_FloatValue > m_Params[1]) m_FloatValue = m_Params[0];
        m_Flags.Set(FDXF_NO_TEXT, true);
        UpdateValueText();
    } else if (m_Kind == FDXK_LIST) {
        m_IntValue = -1;
        if (m_TextMask.empty()) m_TextMask = u"%s";
        // A slider child already present switches the flag on. The params below depend on the flag
        // rather than the child, so a list that had it set beforehand gets them too.
        if (FirstChildOfKind(FDXK_SLIDER)) {
            m_Flags.Set(FDXF_LIST_SLIDER, true);
            m_Text.clear();
        }
        if (m_Flags.Test(FDXF_LIST_SLIDER)) m_Params = {0.01f, 0.01f};
    } else if (m_Kind == FDXK_PROGRESS) {
        if (m_Params.size() >= 4) {
            m_Params.resize(4);
            FixRange(m_Params, 100, 1);
            // The gap is a fraction, so 1 or more is replaced by 0.05.
            if (m_Params[3] >= 1) m_Params[3] = 0.05f;
        } else {
            m_Params = {0, 100, 1, 0};
        }
    }

    // These three flags follow from the offsets alone and override whatever was set before. The
    // press offset starts at 2, so its flag is on unless both values are set to 0.
    m_Flags.Set(FDXF_SHADOW, m_ShadowOffset[0] != 0 || m_ShadowOffset[1] != 0);
    m_Flags.Set(FDXF_SCROLL, m_ImageTranslation[0] != 0 || m_ImageTranslation[1] != 0);
    m_Flags.Set(FDXF_PRESS_OFFSET, m_PressOffset[0] != 0 || m_PressOffset[1] != 0);

    // An alpha byte of 0 means that no sprite is wanted. The flag takes over that meaning and the
    // colours become opaque: 0x00FF0000 is kept as 0xFFFF0000.
    if (m_Color < 0x01000000u) {
        m_Flags.Set(FDXF_NO_SPRITE, true);
        m_Color |= 0xFF000000u;
        m_ShadowColor |= 0xFF000000u;
    }

    // An animated element takes its sheet from the animation settings instead of the image params.
    // This comes after the frame checks, which would otherwise work on the replaced sheet size.
    if (m_AniSpeed != 0) {
        ip[0] = std::max(m_AniColumns, 1);
        ip[1] = std::max(m_AniRows, 1);
        ip[2] = m_CurrentFrame;
    }

    // "\n" in a file's text breaks the line; "\\" is no escape and starts none.
    for (size_t i = 0; i + 1 < m_Text.size();) {
        if (m_Text[i] != u'\\') {
            ++i;
            continue;
        }
        if (m_Text[i + 1] == u'n') {
            // Two characters are replaced by two, a space and the break, so the length and the
            // later positions stay put.
            m_Text[i] = u' ';
            m_Text[i + 1] = u'\n';
        }
        // The pair is skipped as a whole, so in two backslashes followed by an n the second one
        // does not start a break. Both backslashes stay in the text.
        i += 2;
    }
    // Taken after the conversion, so a later wrap starts from real line breaks; it also carries
    // over the clearing done for a list with a slider.
    m_SourceText = m_Text;
}
