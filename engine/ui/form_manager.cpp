// The manager's registry of forms and cursors, the visible list and the hiding set, the
// per-frame update and form pass, window messages, the cursor, the intro slides, the icon bars,
// the device hand-over with its letterbox mapping, and the font helpers elements lay themselves
// out with. Form and intro files are read in form_files.cpp.
//
// Event callbacks run inside Update and the input handlers and may show, hide and load forms.
// So the visible list is walked by index over the count it had when the walk began: showing a
// form only appends to it, and hiding one only adds it to the hiding set; forms leave the list
// in DrawForms, outside every walk.
#include "engine/ui/form_manager.h"

#include <tinyxml.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <unordered_set>

#include "engine/core/char_set.h"
#include "engine/core/language_manager.h"
#include "engine/core/parsing.h"
#include "engine/core/text.h"
#include "engine/ui/font_manager.h"
#include "engine/ui/form.h"
#include "engine/ui/form_bar.h"
#include "engine/ui/form_kinds.h"

namespace {

// Bars get "name1", "name2"... across every manager while their name is taken.
int g_BarKeyCounter = 0;

}  // namespace

// The localisation manager is kept as a plain pointer and is not deleted in the destructor, so it
// stays the caller's. ReadFontAttributes works without one.
znFormDXManager::znFormDXManager(znLanguageManager* localisation) : m_Localisation(localisation)
{
    m_Flags.Resize(FDXM_COUNT, false);
}

// Clear(false) deletes the forms, the copied element and the idle cursors while the device pointer
// is still set, so ReleaseAll can still release the sprite batch and the active cursor's
// resources.
znFormDXManager::~znFormDXManager()
{
    Clear(false);
    // Clear keeps the active cursor for the forms to come; at exit none come.
    m_Cursors.clear();
    delete m_ActiveCursor;
    m_ActiveCursor = nullptr;
}

// Deletes what the manager owns except the active cursor, so the pointer stays on screen while the
// next set of forms loads. With forgetDevice the device pointer goes too, and drawing stops until
// SetDevice.
void znFormDXManager::Clear(bool forgetDevice)
{
    // The slides are dropped without Discard: it would write saved times back into forms that are
    // deleted a few lines below.
    m_Slides.clear();
    m_Flags.Set(FDXM_INTRO, false);
    // Both containers hold bare pointers to forms owned by m_Forms, so they are emptied before the
    // forms go.
    m_Visible.clear();
    m_Hiding.clear();
    // A form may stand under two keys: each goes once.
    std::unordered_set<znFormDXElement*> forms;
    for (auto& [key, form] : m_Forms)
        if (form && forms.insert(form).second) delete form;
    m_Forms.clear();
    delete m_CopiedElement;
    m_CopiedElement = nullptr;
    std::string activeKey;
    // A cursor asked by a path without an entry name stands under two keys: each goes once.
    std::unordered_set<znFormDXElement*> cursors;
    for (auto& [key, cursor] : m_Cursors) {
        if (cursor == m_ActiveCursor) {
            // The active cursor is put back under the first of its keys met here. If it had a
            // second key, that one is dropped.
            if (activeKey.empty()) activeKey = key;
            continue;
        }
        if (cursor && cursors.insert(cursor).second) delete cursor;
    }
    m_Cursors.clear();
    if (m_ActiveCursor) m_Cursors[activeKey] = m_ActiveCursor;
    // By now the maps hold at most the active cursor, so this releases its resources and the
    // sprite batch.
    ReleaseAll(forgetDevice);
}

// Frees device resources but keeps the objects, which SetDevice lays out again later. Without a
// device it does nothing, so a second call after the device was forgotten is harmless. One set
// covers forms and cursors, so an object under two keys is released once.
void znFormDXManager::ReleaseAll(bool forgetDevice)
{
    if (!m_Device) return;
    std::unordered_set<znFormDXElement*> done;
    for (auto& [key, form] : m_Forms)
        if (form && done.insert(form).second) form->ReleaseResources();
    for (auto& [key, cursor] : m_Cursors)
        if (cursor && done.insert(cursor).second) cursor->ReleaseResources();
    m_SpriteBatch.Release(forgetDevice);
    if (forgetDevice) m_Device = nullptr;
}

// Drops everything tied to the old device, then derives the letterbox, the mapping and the grid
// from the new viewport. A null device stops after the release and leaves the earlier rectangles
// and scales as they were.
void znFormDXManager::SetDevice(IDirect3DDevice8* device)
{
    ReleaseAll(true);
    m_Device = device;
    if (!device) return;
    D3DVIEWPORT8 viewport{};
    device->GetViewport(&viewport);
    // Copied whole so that the depth range stays the device's; the branches below change just one
    // axis of position and size.
    m_Viewport = viewport;
    const int w = int(viewport.Width), h = int(viewport.Height);
    m_ScreenRect = {0, w, 0, h};
    m_LetterboxRect = m_ScreenRect;
    if (m_Aspect > 0 && w > 0 && h > 0) {
        // The screen's proportions relative to 4:3: 1600x1200 gives 1, 1920x1080 gives about
        // 1.333. Comparing m_Aspect with it decides whether the bars stand at the sides or at the
        // top and bottom.
        const float r = (float(w) / float(h)) / (4.0f / 3.0f);
        if (m_Aspect > r || (m_Aspect == r && m_Aspect > 1)) {
            // Bars left and right: at 1920x1080 with m_Aspect 1.5 the width is 1920 / 1.5 = 1280
            // and left is (1920 - 1280) / 2 = 320, so the picture spans 320 to 1600.
            const int width = int(std::lround(float(w) / m_Aspect));
            const int left = (w - width) / 2;
            m_LetterboxRect = {left, left + width, 0, h};
            m_Viewport.X = DWORD(left);
            m_Viewport.Width = DWORD(width);
        } else {
            // Bars above and below: at 1600x1200 with m_Aspect 0.75 the height is 0.75 * 1200 =
            // 900 and top is 150, so the picture spans 150 to 1050.
            const int height = int(std::lround(m_Aspect * float(h)));
            const int top = (h - height) / 2;
            m_LetterboxRect = {0, w, top, top + height};
            m_Viewport.Y = DWORD(top);
            m_Viewport.Height = DWORD(height);
        }
    }
    const float sw = ScreenWidth(), sh = ScreenHeight();
    // Factors from full-screen coordinates to the letterbox, used by MapRect and MakeFontPair.
    // With a ScreenWidth() of 1920 and a 1280 wide letterbox, m_ScaleX is about 0.667. A zero
    // screen size gives 1, which avoids the division.
    m_ScaleX = sw > 0 ? float(m_LetterboxRect.x1 - m_LetterboxRect.x0) / sw : 1;
    m_ScaleY = sh > 0 ? float(m_LetterboxRect.y1 - m_LetterboxRect.y0) / sh : 1;
    m_OffsetX = float(m_LetterboxRect.x0 - m_ScreenRect.x0);
    m_OffsetY = float(m_LetterboxRect.y0 - m_ScreenRect.y0);
    m_SpriteBatch.Create(device, kFormDXVertexFvf, sizeof(znFormDXVertex), 2000);
    // Layout comes after the scales and offsets are set, because elements ask for mapped
    // rectangles and font sizes while laying themselves out.
    std::unordered_set<znFormDXElement*> done;
    for (auto& [key, form] : m_Forms)
        if (form && done.insert(form).second) form->Layout();
    for (auto& [key, cursor] : m_Cursors)
        if (cursor && done.insert(cursor).second) cursor->Layout();
    BuildEditorGrid();
}

// Stores a small cross for each grid point as two lines of two vertices, the pair order that the
// line list in DrawForms expects. Both loops include the far edge: 4 columns and 3 rows give 5 * 4
// = 20 crosses, or 80 vertices. The spacing comes from the screen size, so SetDevice rebuilds it.
void znFormDXManager::BuildEditorGrid()
{
    m_EditorGrid.clear();
    const float w = GridCellWidth(), h = GridCellHeight();
    // An arm is a twentieth of the shorter cell side, so the crosses keep equal arms in cells that
    // are not square.
    const float arm = 0.05f * std::min(w, h);
    for (int i = 0; i <= m_GridColumns; ++i)
        for (int j = 0; j <= m_GridRows; ++j) {
            const float x = float(i) * w, y = float(j) * h;
            m_EditorGrid.push_back({x - arm, y, 0.0001f});
            m_EditorGrid.push_back({x + arm, y, 0.0001f});
            m_EditorGrid.push_back({x, y - arm, 0.0001f});
            m_EditorGrid.push_back({x, y + arm, 0.0001f});
        }
}

// The position in the table is the returned kind, so the tags must stand in the order of the FDXK_
// constants: "cursor" gives 8. Case is ignored; a null or unknown tag gives -1.
int znFormDXManager::TagToKind(const char* tag)
{
    static const char* const kTags[FDXK_COUNT] = {"form",   "label",       "button",     "checkbox",
                                                  "slider", "list",        "progress",   "textedit",
                                                  "cursor", "textblock",   "clock",      "counter",
                                                  "merge",  "pdapassword", "addelement", "logo"};
    if (!tag) return -1;
    for (int k = 0; k < FDXK_COUNT; ++k)
        if (EqualsNoCase(tag, kTags[k])) return k;
    return -1;
}

// Mapping needs one of the two flags and an aspect. With m_Aspect at 0 SetDevice makes no
// letterbox, and rectangles pass through unchanged.
bool znFormDXManager::MapsRects() const
{
    return (m_Flags.Test(FDXM_INTRO) || m_Flags.Test(FDXM_SCALED)) && m_Aspect != 0;
}

void znFormDXManager::MapRect(const znRect& in, znRect& out) const
{
    if (!MapsRects()) {
        out = in;
        return;
    }
    // Built in a local so that in and out may be the same rectangle. The size is scaled apart from
    // the position: with scale 2/3 and offset 320, x from 960 to 1920 starts at 960 * 2/3 + 320 =
    // 960 and ends at 960 + 640 = 1600.
    znRect r;
    r.x0 = in.x0 * m_ScaleX + m_OffsetX;
    r.y0 = in.y0 * m_ScaleY + m_OffsetY;
    r.x1 = r.x0 + (in.x1 - in.x0) * m_ScaleX;
    r.y1 = r.y0 + (in.y1 - in.y0) * m_ScaleY;
    out = r;
}

// Without columns the cell is 0 wide rather than the result of a division by zero; the grid then
// collapses to one column of points at x 0.
float znFormDXManager::GridCellWidth() const
{
    return m_GridColumns > 0 ? ScreenWidth() / float(m_GridColumns) : 0;
}

float znFormDXManager::GridCellHeight() const
{
    return m_GridRows > 0 ? ScreenHeight() / float(m_GridRows) : 0;
}

// Fills two entries: pair[0] is the font at the asked size, pair[1] the one for mapped text,
// scaled by the letterbox height. At m_ScaleY 0.75 a size of 24 becomes 18 in pair[1]. Without an
// aspect both are the same font; without a font manager both are null, so callers must check.
void znFormDXManager::MakeFontPair(const znFontDesc& desc, int pixelSize, znFontDX** pair,
                                   int style)
{
    pair[0] = pair[1] = nullptr;
    if (!m_FontManager) return;
    pair[0] = m_FontManager->GetFont(desc.name.c_str(), pixelSize, uint8_t(style));
    if (m_Aspect > 0)
        pair[1] = m_FontManager->GetFont(
            desc.name.c_str(), int(std::lround(float(pixelSize) * m_ScaleY)), uint8_t(style));
    else
        pair[1] = pair[0];
}

// Common states for the form pass and the cursor: alpha blending, texture multiplied by vertex
// colour, and no depth test, so what is drawn later covers what was drawn before. They go through
// the saver, whose lifetime bounds the pass.
void znFormDXManager::SetPassStates(znRenderStateSaver& saver) const
{
    saver.SetRenderState(D3DRS_ZENABLE, D3DZB_FALSE);
    saver.SetRenderState(D3DRS_ALPHABLENDENABLE, TRUE);
    saver.SetRenderState(D3DRS_SRCBLEND, D3DBLEND_SRCALPHA);
    saver.SetRenderState(D3DRS_DESTBLEND, D3DBLEND_INVSRCALPHA);
    saver.SetTextureStageState(0, D3DTSS_COLOROP, D3DTOP_MODULATE);
    saver.SetTextureStageState(0, D3DTSS_COLORARG1, D3DTA_TEXTURE);
    saver.SetTextureStageState(0, D3DTSS_COLORARG2, D3DTA_DIFFUSE);
    saver.SetTextureStageState(0, D3DTSS_ALPHAOP, D3DTOP_MODULATE);
    saver.SetTextureStageState(0, D3DTSS_ALPHAARG1, D3DTA_TEXTURE);
    saver.SetTextureStageState(0, D3DTSS_ALPHAARG2, D3DTA_DIFFUSE);
    // The filter array is ordered min, mip, mag.
    saver.SetTextureStageState(0, D3DTSS_MINFILTER, m_SpriteFilters[0]);
    saver.SetTextureStageState(0, D3DTSS_MIPFILTER, m_SpriteFilters[1]);
    saver.SetTextureStageState(0, D3DTSS_MAGFILTER, m_SpriteFilters[2]);
    saver.SetRenderState(D3DRS_CULLMODE, D3DCULL_CCW);
}

// Changes just the attributes present in the element and leaves the others as they came in, so a
// caller can pass a description that already holds inherited values. Each value read also sets its
// bit in desc.given.
void znFormDXManager::ReadFontAttributes(const TiXmlElement* xml, znFontDesc& desc, int encoding)
{
    // A missing name or a size below 1 counts as an unset description, and name, size and line
    // spacing then all get defaults. A usable one is left untouched.
    if (desc.name.empty() || desc.size < 1) {
        desc.name = u"Tahoma.ttf";
        desc.size = 10;
        desc.lineSpacing = 1.0f;
    }
    if (!xml) return;
    const char* v = nullptr;
    if ((v = xml->Attribute("font_name"))) {
        std::u16string name;
        if (m_Localisation)
            name = m_Localisation->GetText(v, encoding);
        else
            ToWide(v, name, CodePageOf(encoding));
        // A name that converts to nothing keeps the earlier font instead of blanking it.
        if (!name.empty()) {
            desc.name = name;
            desc.given.Set(znFontDesc::kName, true);
        }
    }
    // Bold and italic can be switched on here but not off: a false value leaves the bit as it came
    // in.
    if ((v = xml->Attribute("font_bold")) && ParseBoolTrue(v))
        desc.given.Set(znFontDesc::kBold, true);
    if ((v = xml->Attribute("font_italic")) && ParseBoolTrue(v))
        desc.given.Set(znFontDesc::kItalic, true);
    if ((v = xml->Attribute("font_size"))) {
        ParseInts(v, &desc.size, 1, nullptr);
        desc.given.Set(znFontDesc::kSize, true);
    }
    if ((v = xml->Attribute("font_shadow"))) {
        ParseFloats(v, desc.shadowOffset, 2, nullptr);
        desc.given.Set(znFontDesc::kShadowOffset, true);
    }
    if ((v = xml->Attribute("font_color"))) {
        desc.textColor = ParseColor(v);
        desc.given.Set(znFontDesc::kTextColor, true);
    }
    if ((v = xml->Attribute("font_color_selected"))) {
        desc.selectedColor = ParseColor(v);
        desc.given.Set(znFontDesc::kSelectedColor, true);
    }
    if ((v = xml->Attribute("font_scale"))) {
        ParseFloats(v, desc.scale, 2, nullptr);
        desc.given.Set(znFontDesc::kScaleX, true);
        desc.given.Set(znFontDesc::kScaleY, true);
    }
    if ((v = xml->Attribute("font_line_spacing"))) {
        ParseFloats(v, &desc.lineSpacing, 1, nullptr);
        desc.given.Set(znFontDesc::kLineSpacing, true);
    }
    if ((v = xml->Attribute("font_flags"))) {
        // Each word sets one or two bits; -1 marks an unused second place.
        static const struct {
            const char* word;
            int bits[2];
        } kWords[] = {{"centered", {znFontDesc::kCentredX, znFontDesc::kCentredY}},
                      {"centered_x", {znFontDesc::kCentredX, -1}},
                      {"centered_y", {znFontDesc::kCentredY, -1}},
                      {"bold", {znFontDesc::kBold, -1}},
                      {"italic", {znFontDesc::kItalic, -1}},
                      {"underline", {znFontDesc::kUnderline, -1}},
                      {"strikeout", {znFontDesc::kStrikeout, -1}}};
        const char* p = v;
        // Words are split at spaces, tabs and bars, so "bold|centered_x" sets kBold and kCentredX.
        // The comparison is case-sensitive. Unknown words, and the empty one left after a trailing
        // separator, match nothing.
        while (*p) {
            while (*p == ' ' || *p == '\t' || *p == '|') ++p;
            const char* start = p;
            while (*p && *p != ' ' && *p != '\t' && *p != '|') ++p;
            const std::string word(start, p);
            for (const auto& w : kWords)
                if (word == w.word)
                    for (int bit : w.bits)
                        if (bit >= 0) desc.given.Set(bit, true);
        }
    }
    // Done last, once the bold and italic attributes and the words of font_flags have set their
    // bits.
    desc.style = desc.StyleBits();
}

// ---- Registry

znFormDX* znFormDXManager::FindForm(const std::string& key) const
{
    auto it = m_Forms.find(key);
    return it == m_Forms.end() ? nullptr : it->second;
}

// Returns false when the key is taken. The form is then not stored, and the caller still holds it.
bool znFormDXManager::Register(const std::string& key, znFormDX* form)
{
    // A key that holds a form already keeps it: overwriting would orphan that form.
    return m_Forms.emplace(key, form).second;
}

// Returns the registered form or loads it on first use, with the path lower-cased so that spelling
// does not load it twice. The registry owns the result and Clear deletes it. Loading does not show
// the form, and a failed load leaves no entry, so the next call tries again.
znFormDX* znFormDXManager::GetForm(const char* path)
{
    if (!path || !*path) return nullptr;
    const std::string key = ToLowerCopy(path);
    if (znFormDX* form = FindForm(key)) return form;
    // LoadForm may change this string to a fuller key. The form is then registered under both, so
    // either finds the same object.
    std::string extended = key;
    znFormDXElement* loaded = LoadForm(extended, kLoadForm);
    znFormDX* form = loaded ? loaded->AsForm() : nullptr;
    // The loader can return an element that is not a form; it has no place in this registry and is
    // deleted.
    if (!form) {
        delete loaded;
        return nullptr;
    }
    Register(key, form);
    if (extended != key) Register(extended, form);
    form->Layout();
    // Texts of the new form may have brought characters the font atlases lack.
    if (g_CharSet.TestAndClearChanged(true) && m_FontManager && m_FontManager->GetDevice())
        m_FontManager->SetDevice(m_FontManager->GetDevice());
    // Sent after registration and layout, so a handler that asks for the same path gets this form
    // and not a second load.
    if (m_Callback) m_Callback(form, form, FDXE_FORM_LOADED, m_CallbackUser);
    return form;
}

// ---- Showing and hiding

void znFormDXManager::AttachForm(znFormDX* form, bool attach, bool restack)
{
    if (!form) return;
    form->LoadOnDemand(attach);
    auto it = std::find(m_Visible.begin(), m_Visible.end(), form);
    if (attach && it == m_Visible.end())
        m_Visible.push_back(form);
    else if (!attach && it != m_Visible.end())
        m_Visible.erase(it);
    if (restack) AssignFormDepths();
}

// Hands out depths from 1, the far end, in list order. Each form reports the smallest depth it
// used and the next one starts there: if the first goes down to 0.98, the second begins at 0.98,
// in front of it.
void znFormDXManager::AssignFormDepths()
{
    float z = 1.0f;
    for (znFormDX* form : m_Visible) {
        float smallest = z;
        form->AssignDepth(z, &smallest);
        z = smallest;
    }
}

// Showing takes effect in the list at once. Hiding just queues the form, which keeps being updated
// and drawn while it fades, until DrawForms detaches it. The result says a form was given, not
// that its state changed.
bool znFormDXManager::ShowForm(znFormDX* form, bool show)
{
    if (!form) return false;
    form->Show(show);
    if (show)
        AttachForm(form, true, true);
    else
        m_Hiding.insert(form);
    return true;
}

// Hiding by name also goes through GetForm, so it loads a form that was not there yet.
bool znFormDXManager::ShowFormByName(const char* path, bool show)
{
    znFormDX* form = GetForm(path);
    if (!form) return false;
    return ShowForm(form, show);
}

void znFormDXManager::HideAll()
{
    for (size_t i = m_Visible.size(); i-- > 0;)
        if (i < m_Visible.size()) ShowForm(m_Visible[i], false);
}

// ---- Per frame

void znFormDXManager::Update(uint32_t ms)
{
    if (ms == 0) return;  // a paused game freezes the forms, the intro too
    // A form that a callback shows during this walk is appended past count and gets its first
    // update in the next frame.
    const size_t count = m_Visible.size();
    for (size_t i = 0; i < count && i < m_Visible.size(); ++i)
        m_Visible[i]->Update(ms, m_Callback, m_CallbackUser);
    if (m_ActiveCursor) m_ActiveCursor->Update(ms, m_Callback, m_CallbackUser);
    if (m_Slides.empty()) return;
    // Only the front slide runs. When it ends it is discarded in this update and the next one
    // starts in the following update, with FDXM_INTRO held on between them as long as slides
    // remain.
    if (!m_Slides.front().Step(*this)) {
        m_Slides.front().Discard();
        m_Slides.pop_front();
    }
    m_Flags.Set(FDXM_INTRO, !m_Slides.empty());
}

bool znFormDXManager::DrawForms()
{
    bool detached = false;
    // Detaches the queued forms that have finished fading. A form shown again meanwhile stays both
    // visible and queued, and goes once it is neither shown nor fading. This runs before the
    // device check, so the list is tidied even when nothing can be drawn.
    for (auto it = m_Hiding.begin(); it != m_Hiding.end();) {
        znFormDX* form = *it;
        if (form->IsShown() || form->IsFading()) {
            ++it;
            continue;
        }
        AttachForm(form, false, false);
        it = m_Hiding.erase(it);
        detached = true;
    }
    // One restack for all removals, which is why AttachForm was told not to do it each time.
    if (detached) AssignFormDepths();
    if (!m_Device || m_Visible.empty()) return false;

    D3DVIEWPORT8 saved{};
    // During an intro the viewport is narrowed to the letterbox and put back at the end, since the
    // cursor is drawn afterwards on the whole screen.
    const bool letterbox = m_Flags.Test(FDXM_INTRO) && m_Aspect > 0;
    if (letterbox) {
        m_Device->GetViewport(&saved);
        m_Device->SetViewport(&m_Viewport);
    }
    {
        znRenderStateSaver saver(m_Device);
        SetPassStates(saver);
        if (m_SpriteBatch.Begin(false)) {
            for (size_t i = 0; i < m_Visible.size(); ++i) m_Visible[i]->Draw();
            if (m_Flags.Test(FDXM_EDITOR) && !m_EditorGrid.empty()) {
                const int n = int(m_EditorGrid.size());
                // One vertex and one index for each stored point. A null result means the batch
                // gave no room, and the grid is left out for this frame.
                if (void* at = m_SpriteBatch.Allocate(n, n, D3DPT_LINELIST, nullptr,
                                                      &znFormDXElement::SetLineStates, nullptr)) {
                    auto* v = static_cast<znFormDXVertex*>(at);
                    for (const D3DXVECTOR3& p : m_EditorGrid)
                        *v++ = {p.x, p.y, p.z, 1.0f, m_GridColour, 0, 0};
                }
            }
            m_SpriteBatch.Flush(false);
        }
        // Text takes a second walk after the sprite batch is flushed, and the font manager then
        // flushes its own queue while the viewport and states of this pass still hold.
        for (size_t i = 0; i < m_Visible.size(); ++i) m_Visible[i]->DrawText();
        if (m_FontManager) m_FontManager->Flush();
        m_Device->SetRenderState(D3DRS_ZENABLE, D3DZB_TRUE);
        if (letterbox) m_Device->SetViewport(&saved);
    }
    return true;
}

// Opens a batch of its own, apart from DrawForms, so the pointer appears even when no form is
// visible. False means nothing was drawn.
bool znFormDXManager::DrawCursor()
{
    if (!m_ActiveCursor || !m_Device) return false;
    znRenderStateSaver saver(m_Device);
    SetPassStates(saver);
    if (!m_SpriteBatch.Begin(false)) return false;
    m_ActiveCursor->Draw();
    m_SpriteBatch.Flush(false);
    return true;
}

// ---- The cursor

znFormDXCursor* znFormDXManager::SetCursor(const char* name)
{
    if (!name || !*name) return nullptr;
    znFormDXCursor* cursor = nullptr;
    auto it = m_Cursors.find(name);
    if (it != m_Cursors.end()) {
        cursor = it->second;
    } else {
        std::string extended = name;
        znFormDXElement* loaded = LoadForm(extended, kLoadCursor);
        cursor = dynamic_cast<znFormDXCursor*>(loaded);
        if (!cursor) {
            delete loaded;
            return nullptr;
        }
        m_Cursors.emplace(name, cursor);
        if (extended != name) m_Cursors.emplace(extended, cursor);
        cursor->Layout();
    }
    if (!m_Flags.Test(FDXM_KEEP_SYSTEM_CURSOR)) ShowCursor(FALSE);
    m_ActiveCursor = cursor;
    // Replays the last known mouse position so the new sprite starts under the pointer instead of
    // waiting for a move. The null callback keeps this from raising events.
    znFormDXElement* hover = nullptr;
    cursor->OnMouseMove(m_MouseX, m_MouseY, nullptr, nullptr, &hover);
    return cursor;
}

// The cursor stays in m_Cursors, still owned there, so SetCursor can take it up again without
// loading. A Clear in between deletes it like other idle cursors.
void znFormDXManager::ClearCursor() { m_ActiveCursor = nullptr; }

// ---- Window messages

LRESULT znFormDXManager::HandleMessage(znFormDXManager* manager, HWND, UINT message, WPARAM wParam,
                                       LPARAM lParam)
{
    if (!manager) return 0;
    // These are a position just for mouse messages; for keys lParam carries other data and goes on
    // whole.
    const int x = LOWORD(lParam), y = HIWORD(lParam);
    switch (message) {
    case WM_KEYDOWN:
    case WM_KEYUP:
        manager->OnKey(UINT(wParam), lParam, message == WM_KEYDOWN);
        break;
    case WM_MOUSEMOVE:
        manager->OnMouseMove(x, y);
        break;
    case WM_LBUTTONDOWN:
    case WM_LBUTTONUP:
        manager->OnMouseButton(FDX_BUTTON_LEFT, message == WM_LBUTTONDOWN, x, y);
        break;
    case WM_MBUTTONDOWN:
    case WM_MBUTTONUP:
        manager->OnMouseButton(FDX_BUTTON_MIDDLE, message == WM_MBUTTONDOWN, x, y);
        break;
    case WM_RBUTTONDOWN:
    case WM_RBUTTONUP:
        manager->OnMouseButton(FDX_BUTTON_RIGHT, message == WM_RBUTTONDOWN, x, y);
        break;
    case WM_LBUTTONDBLCLK:
        manager->OnDoubleClick(FDX_BUTTON_LEFT, x, y);
        break;
    case WM_MBUTTONDBLCLK:
        manager->OnDoubleClick(FDX_BUTTON_MIDDLE, x, y);
        break;
    case WM_RBUTTONDBLCLK:
        manager->OnDoubleClick(FDX_BUTTON_RIGHT, x, y);
        break;
    default:
        break;
    }
    return 0;
}

// The position is stored first because SetCursor and the editor's copy and paste use it later.
// Forms are walked from front to back and all get the move, sharing one hover pointer; the active
// cursor comes last and receives what they left in it.
bool znFormDXManager::OnMouseMove(int x, int y)
{
    m_MouseX = x;
    m_MouseY = y;
    znFormDXElement* hover = nullptr;
    bool handled = false;
    const bool editorDrag = m_Flags.Test(FDXM_EDITOR) && m_Flags.Test(FDXM_MOUSE_HELD);
    for (size_t i = m_Visible.size(); i-- > 0;) {
        if (i >= m_Visible.size()) continue;
        handled |= m_Visible[i]->OnMouseMove(x, y, m_Callback, m_CallbackUser, &hover);
        // The size is tested again because the callback in the call before may have changed the
        // list.
        if (editorDrag && i < m_Visible.size()) m_Visible[i]->EditorDrag(x, y, false);
    }
    if (m_ActiveCursor) m_ActiveCursor->OnMouseMove(x, y, m_Callback, m_CallbackUser, &hover);
    return handled;
}

// In play every visible form gets the button, even after one has handled it, so a release also
// reaches the form that saw the press. In the editor the first form to accept it ends the walk.
bool znFormDXManager::OnMouseButton(int button, bool pressed, int x, int y)
{
    m_Flags.Set(FDXM_MOUSE_HELD, pressed);
    bool handled = false;
    if (m_Flags.Test(FDXM_EDITOR)) {
        for (size_t i = m_Visible.size(); i-- > 0;) {
            if (i >= m_Visible.size()) continue;
            if (m_Visible[i]->OnMouseButton(button, pressed, x, y, m_Callback, m_CallbackUser))
                break;
        }
        // A press opens a drag in all forms with the last argument true; OnMouseMove continues it
        // with false while FDXM_MOUSE_HELD is set.
        if (pressed)
            for (size_t i = 0; i < m_Visible.size(); ++i) m_Visible[i]->EditorDrag(x, y, true);
        return !m_Visible.empty();
    }
    for (size_t i = m_Visible.size(); i-- > 0;) {
        if (i >= m_Visible.size()) continue;
        handled |= m_Visible[i]->OnMouseButton(button, pressed, x, y, m_Callback, m_CallbackUser);
    }
    return handled;
}

bool znFormDXManager::OnDoubleClick(int button, int x, int y)
{
    if (m_Flags.Test(FDXM_EDITOR)) return EditorPaste(x, y);
    bool handled = false;
    for (size_t i = m_Visible.size(); i-- > 0;) {
        if (i >= m_Visible.size()) continue;
        handled |= m_Visible[i]->OnDoubleClick(button, x, y, m_Callback, m_CallbackUser);
    }
    return handled;
}

// While the editor is on it takes the keys and the forms get none.
bool znFormDXManager::OnKey(UINT key, LPARAM lParam, bool down)
{
    if (m_Flags.Test(FDXM_EDITOR)) return EditorKey(key, down);
    bool handled = false;
    for (size_t i = m_Visible.size(); i-- > 0;) {
        if (i >= m_Visible.size()) continue;
        handled |= m_Visible[i]->OnKey(key, lParam, down, m_Callback, m_CallbackUser);
    }
    return handled;
}

// ---- Editor (nothing in the game turns it on)

bool znFormDXManager::EditorKey(UINT key, bool down)
{
    // Follows the VK_CONTROL messages handled below, so 'C' and 'V' work only after Ctrl was seen
    // going down.
    const bool ctrl = m_Flags.Test(FDXM_CTRL);
    switch (key) {
    case VK_TAB:
        if (!down) return false;
        for (size_t i = 0; i < m_Visible.size(); ++i) m_Visible[i]->EditorAlign();
        return true;
    case VK_SHIFT:
        m_Flags.Set(FDXM_SHIFT, down);
        return true;
    case VK_CONTROL:
        m_Flags.Set(FDXM_CTRL, down);
        return true;
    case VK_DELETE:
        if (!down) return false;
        for (size_t i = 0; i < m_Visible.size(); ++i) m_Visible[i]->EditorDeleteSelected();
        return true;
    case 'C':
        if (!down || !ctrl) return false;
        // Keeps a clone, so the copy outlives its original. Forms cannot be copied; with nothing
        // suitable under the mouse the earlier copy stays.
        if (znFormDXElement* e = ElementAt(m_MouseX, m_MouseY); e && e->m_Kind != FDXK_FORM) {
            delete m_CopiedElement;
            m_CopiedElement = e->Clone();
        }
        return true;
    case 'V':
        if (!down || !ctrl) return false;
        EditorPaste(m_MouseX, m_MouseY);
        return true;
    default:
        return false;
    }
}

znFormDXElement* znFormDXManager::ElementAt(int x, int y)
{
    for (size_t i = m_Visible.size(); i-- > 0;)
        if (znFormDXElement* e = m_Visible[i]->TopmostAt(x, y)) return e;
    return nullptr;
}

// Pastes into the nearest form or label at the point, climbing parents from the element hit: over
// a button inside a label the label gets the copy. It returns true whenever something was copied
// before, even if no target was found.
bool znFormDXManager::EditorPaste(int x, int y)
{
    if (!m_CopiedElement) return false;
    for (znFormDXElement* e = ElementAt(x, y); e; e = e->m_Parent) {
        if (e->m_Kind != FDXK_FORM && e->m_Kind != FDXK_LABEL) continue;
        // Cloned again, so the same copy can be pasted many times while the tree owns each pasted
        // element.
        znFormDXElement* copy = m_CopiedElement->Clone();
        e->AddChild(copy);
        // Layout gives the copy its size on screen, CentreOn moves that rectangle to the mouse,
        // and StoreRelativePos writes the result back into the relative position. Without the last
        // step the next Layout would undo the move.
        copy->Layout();
        copy->m_ScreenRect.CentreOn(float(x), float(y));
        copy->StoreRelativePos();
        copy->m_Flags.Set(FDXF_DIRTY, true);
        break;
    }
    return true;
}

// ---- Intro slides

bool znIntroSlide::Step(znFormDXManager& manager)
{
    if (!form) return false;
    if (!bits.Test(kStarted)) {
        // Saved once, before the slide's own times overwrite them; kStarted keeps a later call
        // from saving the slide's times instead. Update discards one slide before the next starts,
        // so two slides sharing a form each save its real times.
        savedShowTime = form->m_ShowTime;
        savedFadeTime = form->m_FadeTime;
        form->m_ShowTime = showTime;
        form->m_FadeTime = fadeTime;
        form->m_Flags.Set(FDXF_NO_FADING, fadeTime == 0);
        form->SetCloseOnClick(bits.Test(kCloseOnClick));
        bits.Set(kStarted, true);
        form->Show(true);
        manager.AttachForm(form, true, true);
        form->MoveBy(0, 0);
    }
    return form->IsShown() || form->IsFading();
}

// Gives the form back the times Step replaced, so it behaves as before outside the intro. A slide
// that never started saved nothing and must not write its fields into the form.
void znIntroSlide::Discard()
{
    if (!form || !bits.Test(kStarted)) return;
    form->m_ShowTime = savedShowTime;
    form->m_FadeTime = savedFadeTime;
    form->m_Flags.Set(FDXF_NO_FADING, savedFadeTime == 0);
    form->SetCloseOnClick(false);
}

void znFormDXManager::DiscardSlides()
{
    for (znIntroSlide& slide : m_Slides) slide.Discard();
    m_Slides.clear();
}

// Replaces a running intro. Its shown forms are hidden through the hiding set, its slides give
// back their times, and then the new list is read. The first new slide starts in the next Update;
// an intro that yields no slides leaves the flag off and returns false.
bool znFormDXManager::PlayIntro(const char* name)
{
    if (m_Flags.Test(FDXM_INTRO))
        for (znIntroSlide& slide : m_Slides)
            if (slide.form && slide.form->IsShown()) {
                m_Hiding.insert(slide.form);
                slide.form->Show(false);
            }
    m_Flags.Set(FDXM_INTRO, false);
    DiscardSlides();
    ReadIntro(name);
    m_Flags.Set(FDXM_INTRO, !m_Slides.empty());
    return !m_Slides.empty();
}

// ---- Icon bars

znFormDXBar* znFormDXManager::FindBar(const char* name)
{
    if (!name || !*name) return nullptr;
    const std::string key = ToLowerCopy(name);
    // A plain form that happens to stand under the name is no bar.
    if (znFormDX* form = FindForm("formbar\\" + key))
        if (znFormDXBar* bar = form->AsBar()) return bar;
    if (znFormDX* form = FindForm(key)) return form->AsBar();
    return nullptr;
}

// Gives the bar a free key and passes it to the registry, which then owns it. The bar's m_Name
// becomes that key, possibly with a number added, so callers should read the name afterwards.
void znFormDXManager::RegisterBar(znFormDXBar* bar)
{
    if (!bar) return;
    const std::string first = ToLowerCopy(bar->m_Name.empty() ? "Form\\Form" : bar->m_Name);
    std::string key = first;
    while (FindForm(key)) {
        char suffix[16];
        std::snprintf(suffix, sizeof suffix, "%i", ++g_BarKeyCounter);
        // The number is added to the first key, not to the last try: "formbar\icons" is followed
        // by "formbar\icons1" and then "formbar\icons2", not "formbar\icons12". The counter is
        // shared and not reset, so numbers may have gaps.
        key = first + suffix;
    }
    bar->m_Name = key;
    Register(key, bar);
}

// A name that already has a bar returns that bar as it is, and the position, sizes and direction
// passed here are ignored. A new bar is registered and laid out but not put on the visible list;
// ShowForm does that.
znFormDXBar* znFormDXManager::CreateBar(float x, float y, float itemWidth, float itemHeight,
                                        float gap, int direction, const char* name)
{
    std::string barName = name ? name : "";
    if (!barName.empty()) {
        if (znFormDXBar* bar = FindBar(barName.c_str())) return bar;
    } else {
        char generated[24];
        // Unnamed bars count up per manager: "bar1", "bar2". If such a name is already taken,
        // RegisterBar adds a number to it.
        std::snprintf(generated, sizeof generated, "bar%i", ++m_UnnamedBars);
        barName = generated;
    }
    auto* bar = new znFormDXBar(this, x, y, itemWidth, itemHeight, gap, direction);
    bar->m_Name = "formbar\\" + barName;
    RegisterBar(bar);
    bar->Layout();
    return bar;
}
