// The manager's device hand-over, the letterbox mapping and the font helpers its elements lay
// themselves out with.
#include "engine/ui/form_manager.h"

#include <tinyxml.h>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <unordered_set>

#include "engine/core/language_manager.h"
#include "engine/core/parsing.h"
#include "engine/core/text.h"
#include "engine/ui/font_manager.h"
#include "engine/ui/form.h"

znFormDXManager::znFormDXManager(znLanguageManager* localisation) : m_Localisation(localisation)
{
    m_Flags.Resize(FDXM_COUNT, false);
}

znFormDXManager::~znFormDXManager() { Clear(false); }

void znFormDXManager::Clear(bool forgetDevice)
{
    m_Slides.clear();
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
    std::unordered_set<znFormDXElement*> cursors;
    for (auto& [key, cursor] : m_Cursors) {
        if (cursor == m_ActiveCursor) {
            if (activeKey.empty()) activeKey = key;
            continue;
        }
        if (cursor && cursors.insert(cursor).second) delete cursor;
    }
    m_Cursors.clear();
    if (m_ActiveCursor) m_Cursors[activeKey] = m_ActiveCursor;
    ReleaseAll(forgetDevice);
}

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

void znFormDXManager::SetDevice(IDirect3DDevice8* device)
{
    ReleaseAll(true);
    m_Device = device;
    if (!device) return;
    D3DVIEWPORT8 viewport{};
    device->GetViewport(&viewport);
    m_Viewport = viewport;
    const int w = int(viewport.Width), h = int(viewport.Height);
    m_ScreenRect = {0, w, 0, h};
    m_LetterboxRect = m_ScreenRect;
    if (m_Aspect > 0 && w > 0 && h > 0) {
        const float r = (float(w) / float(h)) / (4.0f / 3.0f);
        if (m_Aspect > r || (m_Aspect == r && m_Aspect > 1)) {
            const int width = int(std::lround(float(w) / m_Aspect));
            const int left = (w - width) / 2;
            m_LetterboxRect = {left, left + width, 0, h};
            m_Viewport.X = DWORD(left);
            m_Viewport.Width = DWORD(width);
        } else {
            const int height = int(std::lround(m_Aspect * float(h)));
            const int top = (h - height) / 2;
            m_LetterboxRect = {0, w, top, top + height};
            m_Viewport.Y = DWORD(top);
            m_Viewport.Height = DWORD(height);
        }
    }
    const float sw = ScreenWidth(), sh = ScreenHeight();
    m_ScaleX = sw > 0 ? float(m_LetterboxRect.x1 - m_LetterboxRect.x0) / sw : 1;
    m_ScaleY = sh > 0 ? float(m_LetterboxRect.y1 - m_LetterboxRect.y0) / sh : 1;
    m_OffsetX = float(m_LetterboxRect.x0 - m_ScreenRect.x0);
    m_OffsetY = float(m_LetterboxRect.y0 - m_ScreenRect.y0);
    m_SpriteBatch.Create(device, kFormDXVertexFvf, sizeof(znFormDXVertex), 2000);
    std::unordered_set<znFormDXElement*> done;
    for (auto& [key, form] : m_Forms)
        if (form && done.insert(form).second) form->Layout();
    for (auto& [key, cursor] : m_Cursors)
        if (cursor && done.insert(cursor).second) cursor->Layout();
    BuildEditorGrid();
}

void znFormDXManager::BuildEditorGrid()
{
    m_EditorGrid.clear();
    const float w = GridCellWidth(), h = GridCellHeight();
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
    znRect r;
    r.x0 = in.x0 * m_ScaleX + m_OffsetX;
    r.y0 = in.y0 * m_ScaleY + m_OffsetY;
    r.x1 = r.x0 + (in.x1 - in.x0) * m_ScaleX;
    r.y1 = r.y0 + (in.y1 - in.y0) * m_ScaleY;
    out = r;
}

float znFormDXManager::GridCellWidth() const
{
    return m_GridColumns > 0 ? ScreenWidth() / float(m_GridColumns) : 0;
}

float znFormDXManager::GridCellHeight() const
{
    return m_GridRows > 0 ? ScreenHeight() / float(m_GridRows) : 0;
}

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
    saver.SetTextureStageState(0, D3DTSS_MINFILTER, m_SpriteFilters[0]);
    saver.SetTextureStageState(0, D3DTSS_MIPFILTER, m_SpriteFilters[1]);
    saver.SetTextureStageState(0, D3DTSS_MAGFILTER, m_SpriteFilters[2]);
    saver.SetRenderState(D3DRS_CULLMODE, D3DCULL_CCW);
}

void znFormDXManager::ReadFontAttributes(const TiXmlElement* xml, znFontDesc& desc, int encoding)
{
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
            ToWide(v, name, CP_UTF8);
        if (!name.empty()) {
            desc.name = name;
            desc.given.Set(znFontDesc::kName, true);
        }
    }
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
    desc.style = desc.StyleBits();
}
