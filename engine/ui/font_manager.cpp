/*
 * Resolves font requests to one shared font per path, size and style, and draws the text queued
 * during a frame in a single pass. GetFont turns the asked name into a path, through the index of
 * system fonts where needed, and builds a font only when its map holds no match. SetDevice must
 * come first, since without a device GetFont gives null and Flush returns with the queues
 * untouched. Queued entries point at fonts owned by the map, and Flush draws screen text before 3D
 * text, emptying each queue as it goes.
 */
#include "engine/ui/font_manager.h"

#include "engine/core/char_set.h"
#include "engine/core/text.h"

#include <cstdio>
#include <cstring>

namespace {

// Find returns a reference, so the "not found" answer needs a string that outlives the call.
const std::u16string g_NoText;

// TrueType numbers are big-endian: the bytes 00 01 00 00 give 0x00010000, whatever the byte order
// of the machine.
uint32_t Big32(const uint8_t* p)
{
    return uint32_t(p[0]) << 24 | uint32_t(p[1]) << 16 | uint32_t(p[2]) << 8 | p[3];
}
uint16_t Big16(const uint8_t* p) { return uint16_t(p[0] << 8 | p[1]); }

std::u16string FromAnsi(const char* text, int length)
{
    if (!text || length <= 0) return {};
    // The first call only measures. As the length is passed explicitly, no terminator is counted
    // or written, and the string's size is exactly n.
    const int n = MultiByteToWideChar(CP_ACP, 0, text, length, nullptr, 0);
    std::u16string out(size_t(n > 0 ? n : 0), u'\0');
    if (n > 0) MultiByteToWideChar(CP_ACP, 0, text, length, out.data(), n);
    return out;
}

}  // namespace

// ---- system fonts --------------------------------------------------------------------------

znSystemFontIndex::znSystemFontIndex() = default;
znSystemFontIndex::~znSystemFontIndex() = default;

bool znSystemFontIndex::ReadTrueTypeFamilyName(const std::u16string& file, std::u16string& family)
{
    family.clear();
    FILE* f = _wfopen(file.c_str(), u"rb");
    if (!f) return false;
    // A 32-bit offset from the file can turn negative when cast to long, so that is refused before
    // seeking. A short read counts as failure too.
    auto readAt = [&](long offset, uint8_t* out, size_t n) {
        return offset >= 0 && std::fseek(f, offset, SEEK_SET) == 0 && std::fread(out, 1, n, f) == n;
    };
    bool found = false;
    uint8_t head[12];
    if (readAt(0, head, 12) && Big32(head) == 0x00010000) {
        const int tables = Big16(head + 4);
        for (int t = 0; t < tables && !found; ++t) {
            uint8_t record[16];
            // The table records follow a 12-byte header at 16 bytes each, so the record for t = 2
            // starts at 44.
            if (!readAt(12 + 16 * long(t), record, 16)) break;
            char tag[5] = {char(record[0]), char(record[1]), char(record[2]), char(record[3]), 0};
            for (char& c : tag) c = char(c >= 'A' && c <= 'Z' ? c - 'A' + 'a' : c);
            if (std::strcmp(tag, "name") != 0) continue;
            const long table = long(Big32(record + 8));
            uint8_t header[6];
            if (!readAt(table, header, 6)) break;
            const int count = Big16(header + 2);
            // The string area is given relative to the name table, whereas the table's own offset
            // counts from the start of the file.
            const long strings = table + Big16(header + 4);
            for (int r = 0; r < count; ++r) {
                uint8_t name[12];
                if (!readAt(table + 6 + 12 * long(r), name, 12)) break;
                if (Big16(name + 6) != 1) continue;
                const int length = Big16(name + 8);
                const long at = strings + Big16(name + 10);
                std::string bytes(size_t(length), '\0');
                if (length == 0 ||
                    !readAt(at, reinterpret_cast<uint8_t*>(bytes.data()), size_t(length)))
                    continue;
                // Big-endian UTF-16 stores a Latin letter with a zero byte first, "A" being 00 41,
                // and FromAnsi would misread it. The search goes on to the next family record.
                if (bytes[0] == '\0') continue;  // a UTF-16 record
                family = FromAnsi(bytes.data(), length);
                found = !family.empty();
                break;
            }
            break;
        }
    }
    std::fclose(f);
    return found;
}

void znSystemFontIndex::Fill()
{
    // Set before anything can fail, so the folder is scanned at most once, even when it cannot be
    // found.
    m_Filled = true;
    WCHAR* fonts = nullptr;
    if (!GetWindowsSubfolder(&fonts, u"Fonts")) return;
    m_Folder.SetRoot(fonts);
    delete[] fonts;
    const WCHAR* path = nullptr;
    for (bool more = m_Folder.FindFirst(&path, u"*.ttf", true); more;
         more = m_Folder.FindNext(&path, true)) {
        const std::u16string file = path;
        std::u16string family;
        // emplace keeps the first entry, so when several files share a family name, as bold and
        // regular cuts often do, the first one found answers for all of them.
        if (ReadTrueTypeFamilyName(file, family)) m_Files.emplace(ToLowerCopyW(family), file);
    }
    m_Folder.FindClose();
}

const std::u16string& znSystemFontIndex::Find(const std::u16string& family)
{
    if (family.empty()) return g_NoText;
    if (!m_Filled) Fill();
    // Keys are stored in lower case, which makes the lookup ignore case. The map no longer changes
    // after Fill, so the returned reference stays valid as long as the index does.
    auto it = m_Files.find(ToLowerCopyW(family));
    return it == m_Files.end() ? g_NoText : it->second;
}

// ---- the manager ---------------------------------------------------------------------------

znFontManager::znFontManager(znCharSet* charSet) : m_CharSet(charSet)
{
    m_Fonts.reserve(9);
    m_Flags.Resize(4, false);
    m_Flags.Set(2, true);
    m_Flags.Set(3, false);
}

znFontManager::~znFontManager()
{
    // Goes before the references are dropped, because it walks the fonts to free their device
    // objects.
    ReleaseDevice();
    for (auto& entry : m_Fonts) entry.second->Release();
    m_Fonts.clear();
}

const WCHAR* znFontManager::GlyphCacheFolder() const
{
    const WCHAR* cache = m_CacheFolder.GetRootPath();
    return cache && cache[0] ? m_CacheFolder.GetCurrentPath() : m_FontsFolder.GetCurrentPath();
}

// The returned pointer carries no reference for the caller: the one taken here belongs to the map
// and is dropped in the destructor.
znFontDX* znFontManager::GetFont(const WCHAR* name, int pixelSize, uint8_t style)
{
    if (!name || !name[0] || !m_Device || pixelSize <= 0) return nullptr;
    const std::u16string asked = name;
    std::u16string path;
    // A dot anywhere marks a file name: "arial.ttf" is looked for in the fonts folder, while
    // "Arial" is taken as a family name.
    if (asked.find(u'.') != std::u16string::npos) {
        path = std::u16string(m_FontsFolder.GetCurrentPath()) + asked;
    } else if (m_FreeTypeMode) {
        path = m_SystemFonts.Find(asked);
        if (path.empty()) return nullptr;
    } else {
        path = asked;
    }
    // One path can hold several fonts, for example the same file at 12 and at 16 pixels, so size
    // and style are compared within the range.
    auto range = m_Fonts.equal_range(path);
    for (auto it = range.first; it != range.second; ++it)
        if (it->second->m_PixelSize == pixelSize && it->second->m_Style == style) return it->second;

    auto* font = new znFontDX(m_Device, path, pixelSize, m_CharSet, style, m_FreeTypeMode);
    font->AddRef();
    if (m_Flags.Test(2)) font->m_Manager = this;
    // A font that fails to build never enters the map, so the next request for it tries again from
    // the start.
    if (!font->Build(m_Device)) {
        font->Release();
        return nullptr;
    }
    m_Fonts.emplace(path, font);
    return font;
}

znFontDX* znFontManager::GetFontA(const char* name, int pixelSize, uint8_t style)
{
    if (!name) return nullptr;
    const std::u16string wide = FromAnsi(name, int(std::strlen(name)));
    return GetFont(wide.c_str(), pixelSize, style);
}

void znFontManager::SetDevice(IDirect3DDevice8* device)
{
    m_Device = device;
    if (!device) return;
    // Fonts already handed out are rebuilt in place, so pointers to them survive a change of
    // device.
    for (auto& entry : m_Fonts) entry.second->Build(device);
    m_ScreenBatch.Release(true);
    m_WorldBatch.Release(true);
    m_ScreenBatch.Create(device, 0x144, 28, 5000);
    m_WorldBatch.Create(device, 0x152, 36, 5000);
}

// Fonts stay in the map without their device objects, and queued texts stay queued, until
// SetDevice supplies a device again.
void znFontManager::ReleaseDevice()
{
    for (auto& entry : m_Fonts) entry.second->ReleaseDeviceObjects();
    m_ScreenBatch.Release(true);
    m_WorldBatch.Release(true);
    m_Device = nullptr;
}

void znFontManager::SetDeferred(bool on)
{
    if (m_Flags.Test(2) == on) return;
    m_Flags.Set(2, on);
    // Keeps every font in the map in step with flag 2, as GetFont does for new ones. Texts already
    // queued are not dropped and still wait for Flush.
    for (auto& entry : m_Fonts) entry.second->m_Manager = on ? this : nullptr;
}

void znFontManager::QueueText2D(const znDeferredText& text)
{
    // The entry is copied, text and transform included, but font and user are plain pointers and
    // must stay valid until Flush has drawn it.
    m_ScreenQueue.push_back(text);
    m_Flags.Set(0, true);
}

void znFontManager::QueueText3D(const znDeferredText& text)
{
    m_WorldQueue.push_back(text);
    m_Flags.Set(1, true);
}

void znFontManager::Flush()
{
    if (!m_Device || (!m_Flags.Test(0) && !m_Flags.Test(1))) return;
    znRenderStateSaver saver(m_Device);
    saver.SetRenderState(D3DRS_ZENABLE, FALSE);
    saver.SetRenderState(D3DRS_ZWRITEENABLE, FALSE);
    // With ZENABLE off the comparison is not applied, so D3DCMP_NEVER rejects nothing. Turning
    // depth testing on without changing this would hide all the text.
    saver.SetRenderState(D3DRS_ZFUNC, D3DCMP_NEVER);
    saver.SetRenderState(D3DRS_ALPHABLENDENABLE, TRUE);
    saver.SetRenderState(D3DRS_SRCBLEND, D3DBLEND_SRCALPHA);
    saver.SetRenderState(D3DRS_DESTBLEND, D3DBLEND_INVSRCALPHA);
    // The FreeType atlas holds only alpha, so colour comes from the vertices alone; the GDI atlas
    // has its colour multiplied in. In both modes alpha is texel times vertex: 0.5 and 0.5 give
    // 0.25.
    saver.SetTextureStageState(0, D3DTSS_COLOROP,
                               m_FreeTypeMode ? D3DTOP_SELECTARG2 : D3DTOP_MODULATE);
    saver.SetTextureStageState(0, D3DTSS_COLORARG1, D3DTA_TEXTURE);
    saver.SetTextureStageState(0, D3DTSS_COLORARG2, D3DTA_DIFFUSE);
    saver.SetTextureStageState(0, D3DTSS_ALPHAOP, D3DTOP_MODULATE);
    saver.SetTextureStageState(0, D3DTSS_ALPHAARG1, D3DTA_TEXTURE);
    saver.SetTextureStageState(0, D3DTSS_ALPHAARG2, D3DTA_DIFFUSE);
    saver.SetTextureStageState(0, D3DTSS_MINFILTER, D3DTEXF_POINT);
    saver.SetTextureStageState(0, D3DTSS_MAGFILTER, D3DTEXF_POINT);
    saver.SetTextureStageState(0, D3DTSS_MIPFILTER, D3DTEXF_POINT);
    saver.SetRenderState(D3DRS_CULLMODE, D3DCULL_CCW);

    if (m_Flags.Test(0)) {
        // Cleared before drawing, so a text queued by a hook meanwhile sets it again. The loop
        // runs until the list is empty and draws that text as well.
        m_Flags.Set(0, false);
        m_ScreenBatch.Begin(false);
        while (!m_ScreenQueue.empty()) {
            znDeferredText& t = m_ScreenQueue.front();
            if (t.shadowed)
                t.font->DrawTextShadowed(t.text.c_str(), t.x, t.y, t.z, t.lineSpacing, t.colour,
                                         t.shadowColour, t.shadowX, t.shadowY, t.flags, t.transform,
                                         t.hook, t.user, &m_ScreenBatch);
            else
                t.font->DrawText(t.text.c_str(), t.x, t.y, t.z, t.lineSpacing, t.colour, t.flags,
                                 t.transform, t.hook, t.user, &m_ScreenBatch);
            // Popped only after the draw, because t refers to the entry inside the list. Appending
            // to a std::list leaves that reference valid.
            m_ScreenQueue.pop_front();
        }
        m_ScreenBatch.Flush(false);
    }
    if (m_Flags.Test(1)) {
        D3DXMATRIX view, inverse;
        m_Device->GetTransform(D3DTS_VIEW, &view);
        // The inverse view matrix holds the camera's axes in world space and is computed once for
        // the whole queue. A view that cannot be inverted falls back to the identity, so the text
        // is still drawn.
        if (!D3DXMatrixInverse(&inverse, nullptr, &view)) D3DXMatrixIdentity(&inverse);
        m_Flags.Set(1, false);
        m_WorldBatch.Begin(false);
        while (!m_WorldQueue.empty()) {
            znDeferredText& t = m_WorldQueue.front();
            t.font->DrawText3D(t.text.c_str(), t.x, t.y, t.z, t.lineSpacing, t.colour, &inverse,
                               t.flags, t.hook3D, t.user, &m_WorldBatch);
            m_WorldQueue.pop_front();
        }
        m_WorldBatch.Flush(false);
    }
    m_Device->SetTextureStageState(0, D3DTSS_MINFILTER, D3DTEXF_POINT);
    m_Device->SetTextureStageState(0, D3DTSS_MAGFILTER, D3DTEXF_POINT);
    m_Device->SetTextureStageState(0, D3DTSS_MIPFILTER, D3DTEXF_POINT);
}
