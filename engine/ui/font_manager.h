// The one source of fonts: fonts by name, pixel size and style, one of each, all given the device;
// and the two queues where every text drawn during a frame waits until the next Flush draws it
// from one vertex batch.
#pragma once

#include <list>
#include <map>
#include <string>
#include <unordered_map>
#include <vector>

#include "engine/core/bitset.h"
#include "engine/core/d3d_utils.h"
#include "engine/core/folder.h"
#include "engine/ui/font.h"

class znCharSet;

struct znDeferredText {
    std::u16string text;
    float x = 0, y = 0, z = 0;
    D3DCOLOR colour = 0, shadowColour = 0;
    float shadowX = 0, shadowY = 0;
    float lineSpacing = 1;
    float transform[4] = {1, 0, 0, 1};
    int kind = 0;  // 0 screen, 1 3D
    znFontDX* font = nullptr;
    znGlyphCallback hook = nullptr;
    znGlyphCallback hook3D = nullptr;
    void* user = nullptr;
    int flags = 0;
    // Kept apart from the draw flags, whose underline bit has the same value as the shadow mark.
    bool shadowed = false;
};

// Family name to font file of the Windows Fonts folder, read from the files' name tables.
class znSystemFontIndex {
public:
    znSystemFontIndex();
    ~znSystemFontIndex();
    const std::u16string& Find(const std::u16string& family);
    // The family of a TrueType file (the first non-empty name record 1 in a narrow encoding).
    static bool ReadTrueTypeFamilyName(const std::u16string& file, std::u16string& family);

private:
    void Fill();
    znFolder m_Folder;
    std::map<std::u16string, std::u16string> m_Files;
    bool m_Filled = false;
};

class znFontManager {
public:
    explicit znFontManager(znCharSet* charSet);
    ~znFontManager();
    znFontManager(const znFontManager&) = delete;
    znFontManager& operator=(const znFontManager&) = delete;

    znFontDX* GetFont(const WCHAR* name, int pixelSize, uint8_t style);
    znFontDX* GetFontA(const char* name, int pixelSize, uint8_t style);
    void SetDevice(IDirect3DDevice8* device);
    void ReleaseDevice();
    void SetDeferred(bool on);
    void QueueText2D(const znDeferredText& text);
    void QueueText3D(const znDeferredText& text);
    void Flush();

    bool GlyphCacheOn() const { return m_Flags.Test(3); }
    const WCHAR* GlyphCacheFolder() const;
    IDirect3DDevice8* GetDevice() const { return m_Device; }

    znFolder m_FontsFolder;
    znFolder m_CacheFolder;

private:
    IDirect3DDevice8* m_Device = nullptr;
    std::unordered_multimap<std::u16string, znFontDX*> m_Fonts;
    std::list<znDeferredText> m_ScreenQueue, m_WorldQueue;
    znVertexBatch m_ScreenBatch, m_WorldBatch;
    znBitSet m_Flags;  // 0 screen text queued, 1 3D text queued, 2 deferred, 3 glyph-cache files
    znSystemFontIndex m_SystemFonts;
    int m_FreeTypeMode = 1;
    znCharSet* m_CharSet;
};

extern znFontManager g_FontManager;
