// The one owner of every form on screen: forms read from form files in the forms folder and kept
// under lower-case keys, the visible list in stacking order, the window messages routed to them,
// their update and drawing once per frame, the active cursor, the icon bars, the intro slide show
// (which maps every form into a 4:3 letterbox) and an editor mode nothing in the game turns on.
//
// Main thread only. Event callbacks run inside the input and update calls that cause them; they
// may show and hide forms while the manager walks its lists.
#pragma once

#include <cstdint>
#include <list>
#include <set>
#include <string>
#include <unordered_map>
#include <vector>

#include "engine/core/bitset.h"
#include "engine/core/d3d_utils.h"
#include "engine/core/folder.h"
#include "engine/ui/form_element.h"
#include "platform/d3d8/d3d8.h"
#include "platform/win32/windows.h"

class TiXmlDocument;
class TiXmlElement;
class znFontManager;
class znFormDX;
class znFormDXBar;
class znFormDXCursor;
class znLanguageManager;
class znTextureManager;

// Bits of the manager's flag set.
enum znFormDXManagerFlag : int {
    FDXM_EDITOR = 0,
    FDXM_CTRL = 1,
    FDXM_SHIFT = 2,
    FDXM_MOUSE_HELD = 3,
    FDXM_KEEP_SYSTEM_CURSOR = 4,
    FDXM_INTRO = 5,
    FDXM_SCALED = 6,
    FDXM_COUNT = 7,
};

// One queued slide of the intro: a form shown for its own show and fade times instead of the
// form file's, which it gives back when it is discarded.
struct znIntroSlide {
    enum : int { kStarted = 0, kCloseOnClick = 1 };
    znIntroSlide() { bits.Resize(2, false); }

    znFormDX* form = nullptr;
    znBitSet bits;
    float showTime = 0;  // ms
    float savedShowTime = 0;
    float fadeTime = 0;  // ms
    float savedFadeTime = 0;

    // On its first step the slide shows its form; then true while the form is shown or fading.
    bool Step(znFormDXManager& manager);
    // Gives a started slide's form its own times back.
    void Discard();
};

class znFormDXManager {
public:
    // Screen and letterbox rects in whole pixels.
    struct IntRect {
        int32_t x0 = 0, x1 = 0, y0 = 0, y1 = 0;
    };
    // Form kinds LoadForm reads.
    enum LoadKind : int { kLoadForm = 0, kLoadCursor = 1 };

    explicit znFormDXManager(znLanguageManager* localisation);
    ~znFormDXManager();
    znFormDXManager(const znFormDXManager&) = delete;
    znFormDXManager& operator=(const znFormDXManager&) = delete;

    // Device hand-over: the letterbox from the aspect, the sprite batch, every form laid out.
    void SetDevice(IDirect3DDevice8* device);
    void ReleaseAll(bool forgetDevice);
    znFormDX* GetForm(const char* path);
    bool ShowForm(znFormDX* form, bool show);
    bool ShowFormByName(const char* path, bool show);
    void HideAll();
    void Update(uint32_t ms);
    bool DrawForms();
    bool DrawCursor();
    // The cursor form of that name (loaded from its file the first time), now the active one.
    znFormDXCursor* SetCursor(const char* name);
    void ClearCursor();
    // Routes the window messages of the forms; always 0.
    static LRESULT HandleMessage(znFormDXManager* manager, HWND window, UINT message, WPARAM wParam,
                                 LPARAM lParam);
    // The slides of the intro file "name.xml" (the name without ".xml") queued; false when none
    // was.
    bool PlayIntro(const char* name);
    znFormDXBar* CreateBar(float x, float y, float itemWidth, float itemHeight, float gap,
                           int direction, const char* name);
    znFormDXBar* FindBar(const char* name);
    // The letterbox mapping of element rects while the intro (or scaling) is on.
    void MapRect(const znRect& in, znRect& out) const;
    float GridCellWidth() const;
    float GridCellHeight() const;
    void Clear(bool forgetDevice);
    size_t VisibleFormCount() const { return m_Visible.size(); }

    // The normal and the letterbox-scaled font of a description: pair[0] and pair[1].
    void MakeFontPair(const znFontDesc& desc, int pixelSize, znFontDX** pair, int style);
    // The render states of the form pass (and of the cursor's): z-buffer off, source-alpha
    // blending, stage 0 texture times vertex colour with the manager's filters, culling of
    // counter-clockwise triangles. The saver puts the old ones back.
    void SetPassStates(znRenderStateSaver& saver) const;
    // The font attributes of a form-file element into its description.
    void ReadFontAttributes(const TiXmlElement* xml, znFontDesc& desc, int encoding);

    // Internal operations of the registry, reading, input and the editor.
    // Reads the form (kLoadForm, a znFormDX) or cursor (kLoadCursor, a znFormDXCursor) the path
    // names from its form file; unregistered. A path naming no form takes the first entry and
    // has ending "\" + its name added.
    znFormDXElement* LoadForm(std::string& path, int kind);
    // One element and its subtree; null (and nothing made) without a "name" or a known tag.
    znFormDXElement* ReadElement(const TiXmlElement* xml, int encoding, float depth,
                                 znFormDXElement* made);
    // A new element of the class a kind has.
    znFormDXElement* MakeElement(int kind);
    // The kind of a form-file tag (any case), or -1.
    static int TagToKind(const char* tag);
    znFormDX* FindForm(const std::string& key) const;
    void RegisterBar(znFormDXBar* bar);
    void AttachForm(znFormDX* form, bool attach, bool restack);
    void AssignFormDepths();
    bool OnMouseMove(int x, int y);
    bool OnMouseButton(int button, bool pressed, int x, int y);
    bool OnDoubleClick(int button, int x, int y);
    bool OnKey(UINT key, LPARAM lParam, bool down);
    znFormDXElement* ElementAt(int x, int y);
    bool EditorPaste(int x, int y);
    void BuildEditorGrid();

    // The screen as laid out: the viewport at the last device hand-over.
    float ScreenWidth() const { return float(m_ScreenRect.x1 - m_ScreenRect.x0); }
    float ScreenHeight() const { return float(m_ScreenRect.y1 - m_ScreenRect.y0); }
    bool MapsRects() const;

    // ---- Members, in the order of the data model
    znTextureManager* m_TextureCache = nullptr;
    znFontManager* m_FontManager = nullptr;
    znVertexBatch m_SpriteBatch;
    znFormDXEventCallback m_Callback = nullptr;
    void* m_CallbackUser = nullptr;
    IDirect3DDevice8* m_Device = nullptr;
    std::unordered_map<std::string, znFormDX*> m_Forms;  // a form may stand under two keys
    // Cursor forms, under the names they were asked by.
    std::unordered_map<std::string, znFormDXCursor*> m_Cursors;
    std::set<znFormDX*> m_Hiding;
    std::vector<znFormDX*> m_Visible;  // bottom first
    std::vector<D3DXVECTOR3> m_EditorGrid;
    znFolder m_FormsFolder;
    IntRect m_ScreenRect, m_LetterboxRect;
    znBitSet m_Flags;  // znFormDXManagerFlag
    int32_t m_GridColumns = 12, m_GridRows = 10;
    D3DCOLOR m_GridColour = 0xFF0F0F0F;
    znFormDXElement* m_CopiedElement = nullptr;
    int32_t m_MouseX = 0, m_MouseY = 0;
    znFormDXCursor* m_ActiveCursor = nullptr;
    std::list<znIntroSlide> m_Slides;
    D3DVIEWPORT8 m_Viewport{};
    float m_Aspect = 0;  // the display's aspect over 4/3; 0 none
    float m_ScaleX = 1, m_ScaleY = 1;
    float m_OffsetX = 0, m_OffsetY = 0;
    znLanguageManager* m_Localisation;
    // Minification, mip and magnification filters of stage 0 while forms draw.
    DWORD m_SpriteFilters[3] = {D3DTEXF_POINT, D3DTEXF_POINT, D3DTEXF_POINT};

private:
    // Registers under a key no form holds yet; false when the key is taken.
    bool Register(const std::string& key, znFormDX* form);
    void DiscardSlides();
    // Reads the intro file into the slide queue.
    void ReadIntro(const char* name);
    // Opens and parses a file of the forms folder; the encoding of its text comes back.
    bool ReadFormsFile(const std::string& fileName, TiXmlDocument& document, int& encoding);
    bool EditorKey(UINT key, bool down);

    int32_t m_UnnamedBars = 0;  // "bar1", "bar2"...
    int32_t m_ElementsLeft = 0;  // of the form being read
};

// The process's form manager, constructed before the entry point runs with g_LanguageManager.
extern znFormDXManager g_FormManager;
