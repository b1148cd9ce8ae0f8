// The widget of the form system. Labels, buttons, check boxes, sliders, lists, progress bars,
// text edits and plain containers are kinds of this one class, told apart by the kind code; the
// form, the icon bar, the small kinds (clock, counter, cursor, logo, merge, digit entry) and the
// text block derive from it. Every element is a node of a tree that owns its children.
//
// Coordinates: the form file gives positions and sizes as fractions of the manager's screen,
// "pos" being the bottom-left corner (the centre when rotated) with y counted upwards from the
// bottom. Layout turns them into a rect in screen pixels from the top-left, which input and
// drawing use from then on. Depth runs from 1 (far) towards 0.
//
// Events go to one callback handed down with every input and update call; the callback runs
// while the element's own handler is still on the stack. It may show or hide forms, set values
// and texts, but it must not delete the element that raised the event (nor its ancestors).
#pragma once

#include <cstdint>
#include <list>
#include <string>
#include <vector>

#include "engine/core/bitset.h"
#include "engine/core/variant.h"
#include "engine/ui/font.h"
#include "platform/d3d8/d3d8.h"

class TiXmlElement;
class znFontDX;
class znFormDX;
class znFormDXBar;
class znFormDXElement;
class znFormDXManager;
class znLanguageManager;
class znTextureDXMask;

// A rectangle in screen pixels, y down.
struct znRect {
    float x0 = 0, x1 = 0, y0 = 0, y1 = 0;

    float Width() const { return x1 - x0; }
    float Height() const { return y1 - y0; }
    float CentreX() const { return (x0 + x1) * 0.5f; }
    float CentreY() const { return (y0 + y1) * 0.5f; }
    bool IsEmpty() const { return !(x1 > x0 && y1 > y0); }
    // Inclusive on every edge; false for an empty rect.
    bool Contains(float x, float y) const
    {
        return !IsEmpty() && x >= x0 && x <= x1 && y >= y0 && y <= y1;
    }
    void Offset(float dx, float dy)
    {
        x0 += dx;
        x1 += dx;
        y0 += dy;
        y1 += dy;
    }
    // By d on each side (a negative d shrinks).
    void Grow(float d)
    {
        x0 -= d;
        x1 += d;
        y0 -= d;
        y1 += d;
    }
    void CentreOn(float x, float y) { Offset(x - CentreX(), y - CentreY()); }
};

// The font settings of an element. The given bits say which fields the form file set; the
// others are taken from the parent. The style word follows from the given style bits.
struct znFontDesc {
    enum Given {
        kName = 0,
        kSize = 1,
        kShadowOffset = 2,
        kTextColor = 3,
        kTextShadowColor = 4,
        kSelectedColor = 5,
        kScaleX = 6,
        kScaleY = 7,
        kBold = 8,
        kItalic = 9,
        kUnderline = 10,
        kStrikeout = 11,
        kLineSpacing = 12,
        kCentredX = 13,
        kCentredY = 14,
        kGivenCount = 15,
    };

    znFontDesc() { given.Resize(kGivenCount, false); }

    // bold 1, italic 2, centred x 8, centred y 16, underline 64, strikeout 128.
    int32_t StyleBits() const;
    // Copies every field whose given bit is clear from the parent; the style bits themselves
    // are not inherited, so the style word is recomputed from this description's own bits.
    void InheritFrom(const znFontDesc& parent);
    bool IsSet() const { return !name.empty() && size > 0; }

    // A name with a "." is a font file, else a family.
    std::u16string name;
    int32_t size = 0;  // px at the 600-pixel reference height
    float lineSpacing = 1.0f;
    float shadowOffset[2] = {0, 0};  // px
    // Read, inherited and copied, never drawn with.
    float scale[2] = {1, 1};
    D3DCOLOR textColor = 0xFF000000;
    D3DCOLOR textShadowColor = 0xFF000000;
    // Only the highlight of a list's selected row uses it.
    D3DCOLOR selectedColor = 0xFF000000;
    znBitSet given;
    int32_t style = 0;
};

// One row of laid-out multi-line text; x and y are offsets from the centre of the rect.
struct znTextRow {
    std::u16string text;
    float x = 0, y = 0;
    float width = 0, height = 0;
    uint8_t selected = 0;
};

// One step-by-step change of an element, run once per update until done. The form system itself
// adds none; whoever owns the element does (AddTask).
struct znTweenTask {
    enum Kind { kAlpha = 1, kMoveX = 2, kMoveY = 3, kMoveToPoint = 4 };
    int32_t kind = 0;
    float speed = 0;  // per second; pixels per millisecond for kMoveToPoint
    float value = 0;  // the point's x for kMoveToPoint
    float target = 0;  // the point's y for kMoveToPoint
};

enum znFormDXKind : int32_t {
    FDXK_FORM = 0,
    FDXK_LABEL = 1,
    FDXK_BUTTON = 2,
    FDXK_CHECKBOX = 3,
    FDXK_SLIDER = 4,
    FDXK_LIST = 5,
    FDXK_PROGRESS = 6,
    FDXK_TEXTEDIT = 7,
    FDXK_CURSOR = 8,
    FDXK_TEXTBLOCK = 9,
    FDXK_CLOCK = 10,
    FDXK_COUNTER = 11,
    FDXK_MERGE = 12,
    FDXK_PDAPASSWORD = 13,
    FDXK_ADDELEMENT = 14,
    FDXK_LOGO = 15,
    FDXK_COUNT = 16,
};

// Bit numbers of the element's flag set. 14, 25 and 30 are not used.
enum znFormDXFlag : int {
    FDXF_PRESSED = 0,  // button held down; checkbox checked
    FDXF_HOVER = 1,
    FDXF_HELD = 2,  // a press on it is held (drag, slider thumb)
    FDXF_NO_TEXT = 3,
    FDXF_DIRTY = 4,  // text layout to rebuild before the next text draw
    FDXF_CYCLED = 5,
    FDXF_SHADOW = 6,
    FDXF_TILED = 7,
    FDXF_FOCUS = 8,
    FDXF_PRESS_OFFSET = 9,
    FDXF_SCROLL = 10,
    FDXF_DRAG_ENABLE = 11,
    FDXF_INVISIBLE = 12,
    FDXF_ROTATED = 13,
    FDXF_DISABLED = 15,
    FDXF_EDITOR_SELECTED = 16,
    FDXF_EDITOR_ROTATE = 17,
    FDXF_NO_SPRITE = 18,
    FDXF_FADING = 19,
    FDXF_NO_FADING = 20,
    FDXF_LIST_SLIDER = 21,
    FDXF_USE_MASK = 22,
    FDXF_ANI_DISABLED = 23,
    FDXF_COLOR_GIVEN = 24,
    FDXF_MIRROR_X = 26,
    FDXF_MIRROR_Y = 27,
    FDXF_HIDE_AFTER_USE = 28,
    FDXF_SHOW_VALUE = 29,
    FDXF_IMG_UNLOAD = 31,
    FDXF_COUNT = 32,
};

// Event codes, with the value each leaves in the element before the callback runs.
enum znFormDXEvent : int {
    FDXE_PRESS = 0,  // last value = mouse button
    FDXE_CLICK = 1,  // last value = mouse button
    FDXE_MOUSE_ENTER = 2,
    FDXE_MOUSE_LEAVE = 3,
    FDXE_SLIDER_DRAG = 4,
    FDXE_KEY = 5,  // last key = virtual-key code
    FDXE_DRAG = 6,
    FDXE_ANIMATION_STEP = 7,
    FDXE_ANIMATION_CYCLE = 8,
    FDXE_FORM_LOADED = 9,
    FDXE_TASKS_DONE = 10,
    FDXE_DOUBLE_CLICK = 12,  // last value = mouse button
};

// Mouse buttons of the input calls.
enum : int { FDX_BUTTON_LEFT = 0, FDX_BUTTON_MIDDLE = 1, FDX_BUTTON_RIGHT = 2 };

// Text alignments ("text_align").
enum : int32_t {
    FDXA_CENTER = 0,
    FDXA_ABOVE = 1,
    FDXA_UNDER = 2,
    FDXA_LEFT = 3,
    FDXA_RIGHT = 4,
    FDXA_CENTER_RIGHT = 5,
    FDXA_CENTER_LEFT = 6,
    FDXA_MULTILINE = 7,
    FDXA_CENTER_MULTILINE = 8,
    FDXA_LEFT_TOP = 9,
};

// Frame animation types ("ani_type").
enum : int32_t { FDXANI_CYCLED = 0, FDXANI_ONE_WAY = 1, FDXANI_PING_PONG = 2 };

// The root form (nearest ancestor or self of kind form, or null), the element, the event code and
// the user value registered with the manager.
typedef void (*znFormDXEventCallback)(znFormDXElement* root, znFormDXElement* element, int event,
                                      void* user);

// A sprite vertex of the form pass: pre-transformed position, colour, one texture pair.
struct znFormDXVertex {
    float x, y, z, rhw;
    D3DCOLOR colour;
    float u, v;
};
static_assert(sizeof(znFormDXVertex) == 28, "FVF 0x144");
constexpr DWORD kFormDXVertexFvf = D3DFVF_XYZRHW | D3DFVF_DIFFUSE | D3DFVF_TEX1;

class znFormDXElement {
public:
    znFormDXElement(int32_t kind, znFormDXManager* manager);
    // Constructor defaults, then CopyFrom.
    znFormDXElement(const znFormDXElement& other);
    znFormDXElement& operator=(const znFormDXElement&) = delete;

    // Releases the device objects, then deletes the children (the parent hears of each going).
    virtual ~znFormDXElement();
    // The clean-up after reading, given how many "img_params" values the file gave.
    virtual void FinishLoad(int imageParamsRead);
    // hover: one slot shared by the whole pass, empty at its start; the element that takes the
    // hover writes itself there. Coordinates in screen pixels; a pair of negative values is a
    // call tied to no point, which every hit test passes.
    virtual bool OnMouseMove(int x, int y, znFormDXEventCallback callback, void* user,
                             znFormDXElement** hover);
    // button: FDX_BUTTON_LEFT, FDX_BUTTON_MIDDLE or FDX_BUTTON_RIGHT.
    virtual bool OnMouseButton(int button, bool pressed, int x, int y,
                               znFormDXEventCallback callback, void* user);
    virtual bool OnDoubleClick(int button, int x, int y, znFormDXEventCallback callback,
                               void* user);
    // key: the virtual-key code; lParam: the key message's.
    virtual bool OnKey(UINT key, LPARAM lParam, bool down, znFormDXEventCallback callback,
                       void* user);
    virtual void Update(uint32_t ms, znFormDXEventCallback callback, void* user);
    virtual void Layout();
    virtual void ReleaseResources();
    virtual void Draw();
    virtual void DrawText();
    // The kind's own attributes (the base reads only those of labels).
    virtual void ReadXML(const TiXmlElement* xml, int encoding, znLanguageManager* localisation);
    virtual void WriteXML(TiXmlElement* xml) const;
    // After the element's children are read.
    virtual void OnLoaded() {}
    // Every setting of the other element, its children cloned; text rows and tasks not copied,
    // the parent forgotten.
    virtual void CopyFrom(const znFormDXElement& other);
    // Passed up the tree, so the form at the root hears of every element going away.
    virtual void OnChildGone(znFormDXElement* child);
    virtual void LoadOnDemand(bool load);
    virtual void StoreRelativePos();
    virtual bool IsReady() const;
    // A new object of the same class copied with CopyFrom. Forms and cursors come back as plain
    // elements of their kind; the text block, clock, counter, merge, digit entry and logo
    // override it to make their own class.
    virtual znFormDXElement* Clone() const;
    // The form behind the element, when it is one (a nested "form" element is not).
    virtual znFormDX* AsForm() { return nullptr; }
    virtual znFormDXBar* AsBar() { return nullptr; }

    // ---- Data model and tree
    void Reset();
    // Appends the child and makes this element its parent, renaming it "name_1", "name_2"...
    // while a sibling has its name. Null is ignored.
    void AddChild(znFormDXElement* child);
    znFormDXElement* ChildAt(size_t index) const;
    // Names separated by "/" or "\", each compared without regard to case.
    znFormDXElement* FindElement(const char* path) const;
    // Fills the value holder by kind and returns it.
    znVariant& GetValue();
    bool SetValue(const znVariant& value);
    // GetValue of the descendant, or a shared empty variant.
    znVariant& GetValueByPath(const char* path);
    bool SetValueByPath(const char* path, const znVariant& value);
    void SetText(const std::u16string& text);
    void SetText(const WCHAR* text);
    void SetInvisible(bool invisible);
    void SetDisabled(bool disabled);
    bool IsNamed(const char* name) const;
    void SetDepth(float depth);
    // Depth z - 0.03 for this element, each child 0.005 nearer than the sibling before it; the
    // smallest depth given in the subtree is kept in smallest.
    void AssignDepth(float z, float* smallest);
    void SetAlpha(float alpha);
    // The nearest ancestor or self of kind form, or null.
    znFormDXElement* RootForm();
    // The nearest ancestor or self that really is a form (a nested plain "form" is not).
    znFormDX* OwnerForm();
    void ParseTextAlign(const char* word);
    // slot 0 colour, 1 shadow colour: the alpha byte scaled by the alpha multiplier.
    D3DCOLOR ColorWithAlpha(int slot) const;
    // slot 0 text, 1 text shadow, 2 selected colour of the font description.
    D3DCOLOR FontColorWithAlpha(int slot) const;
    // The attributes common to every kind, in their order (the font attributes through the
    // manager); returns how many "img_params" values were read.
    int ReadCommonAttributes(const TiXmlElement* xml, int encoding,
                             znLanguageManager* localisation);
    // An attribute text: a language key looked up, or without a localisation manager the text
    // converted from UTF-8 (from the ANSI code page for encoding 2). False when missing.
    static bool ReadText(const TiXmlElement* xml, const char* attribute, int encoding,
                         znLanguageManager* localisation, std::u16string& out);

    float ParamMin() const;  // the smaller of params 0 and 1
    float ParamMax() const;
    float ParamStep() const;  // params 2
    float ScreenWidth() const;
    float ScreenHeight() const;
    bool IsKind(int32_t kind) const { return m_Kind == kind; }

    // ---- Input, animation and events
    // The delivery rule: without a callback nothing is sent and nothing changes.
    void FireEvent(int event, znFormDXEventCallback callback, void* user, int value);
    bool ContainsOrAny(int x, int y) const;
    bool SliderSetFromPoint(int x, int y);
    void UpdateValueText();
    void ResetInputState();
    void BringToFront();
    bool RunTask(uint32_t ms, znTweenTask& task);
    void AddTask(const znTweenTask& task) { m_Tasks.push_back(task); }
    void MoveBy(int dx, int dy);
    // Takes the hover away, undoing the mouse-over growth whatever path clears it.
    void ClearHover();
    // Takes the hover and grows by the mouse-over offset (buttons and checkboxes).
    void TakeHover();
    // What a text edit (and a digit entry) takes: letters, digits and a few punctuation marks.
    static bool IsTextEditCharacter(WCHAR c);

    // Editor (only while the manager's editor mode is on; nothing in the game turns it on).
    bool CanDragSelf() const;
    bool IsInEditorDrag() const;
    void EditorDrag(int x, int y, bool start);
    void EditorAlign();
    void EditorDeleteSelected();
    znFormDXElement* TopmostAt(int x, int y);

    // ---- Layout and drawing
    void SetRotation(float degrees);
    bool HitTest(float x, float y) const;
    znFontDX* GetFont() const;
    void LayoutText(bool force);
    void BuildMultilineRows();
    void ScrollList();
    // offset: 2 floats or null.
    void DrawTextRows(const float* offset, znGlyphCallback hook, void* hookUser);
    void PlaceSliderThumb();
    int QuadCount() const;
    // Writes the sprite of rect: tiles tx x ty, each tile 4 vertices of one strip.
    int EmitQuad(znFormDXVertex* out, const znRect& rect, float depth, int tilesX, int tilesY,
                 int slot, int colourSlot, float insetX, float insetY, bool repeat) const;
    float EdgeFadeFactor(float x, float y, float fraction) const;
    void DrawOutline(D3DCOLOR colour) const;
    void DrawEditorOverlay(const znRect& rect) const;
    // The mapped rect (the letterbox during the intro).
    znRect MappedRect() const;

    // Render-state callbacks of the sprite batch; user is the element.
    static void SetSpriteStates(IDirect3DDevice8* device, int before, void* user);
    static void SetShadowSpriteStates(IDirect3DDevice8* device, int before, void* user);
    static void SetLineStates(IDirect3DDevice8* device, int before, void* user);

    // ---- Members, in the order of the data model
    int32_t m_Kind;
    int32_t m_TextAlign;
    float m_TextOffset;  // px
    float m_TextX, m_TextY;  // px, top-left of the laid-out text
    std::u16string m_Text;  // may hold line breaks from wrapping
    std::u16string m_SourceText;  // as last set, before wrapping
    std::u16string m_TextMask;
    znRect m_ScreenRect;
    znFontDX* m_Font;  // borrowed from the font manager
    znFontDX* m_ScaledFont;
    std::string m_Name;  // lower case
    std::string m_ImageName;
    D3DCOLOR m_Color, m_ShadowColor;
    znFontDesc m_FontDesc;
    float m_Pos[2];  // screen fractions, y from the bottom
    float m_Size[2];
    float m_SecondarySize[2];  // a slider's thumb
    float m_MouseOverOffset;  // px on each side
    float m_PressOffset[2];  // px
    std::vector<znFormDXElement*> m_Children;  // owned; drawing order, input runs backwards
    int32_t m_ImageTiles[2];
    // Sheet columns, rows, then the frame of state slots 0 to 3.
    int32_t m_ImageParams[6];
    int32_t m_ImageParamsGiven;
    float m_ShadowOffset[2];  // px
    // Rows (cos, sin) and (-sin, cos) of the angle.
    float m_Basis[4];
    IDirect3DTexture8* m_Texture;  // one reference held
    znTextureDXMask* m_Mask;  // one reference held
    // Slider (min, max, step), progress (min, max, step, gap), list with a slider (row margin
    // as a fraction of the screen width, row gap as a fraction of its height); empty: none.
    std::vector<float> m_Params;
    znBitSet m_Flags;  // znFormDXFlag
    znVariant m_Value;  // overwritten by each GetValue
    znVariant m_UserData;
    std::u16string m_StringValue;
    // Label value; slider and progress value; a list's scroll position (first row shown).
    float m_FloatValue;
    // Label value; a list's selection (-1 none); a counter's value.
    int32_t m_IntValue;
    std::vector<std::u16string> m_Items;
    int32_t m_VisibleRows;
    float m_ImageTranslation[2];  // 100 = one sheet cell per second
    float m_Scroll[2];  // in a tile's share of the cell
    float m_TexCoords[4];  // u0, u1, v0, v1
    int32_t m_DragAnchor[2];  // px
    // "sound_mouse_down", "_up", "_in", "_out", "sound_background": the game plays them.
    std::string m_Sounds[5];
    znFormDXElement* m_Parent;
    // A button's last event code & 3: the index of the sound the game plays.
    int32_t m_VisualState;
    int32_t m_LastValue;  // mouse button of the last event 0, 1 or 12
    int32_t m_LastKey;  // key of the last event 5
    float m_Depth;
    float m_GrabSine;
    znFormDXManager* m_Manager;
    float m_FadeTime;  // ms
    float m_FadePosition;  // ms, negative while fading out
    float m_ShowTime;  // ms
    float m_ShowCountdown;  // ms
    float m_AlphaMultiplier;
    std::vector<znTextRow> m_TextRows;
    int32_t m_AniColumns, m_AniRows;
    int32_t m_FirstFrame, m_LastFrame;
    int32_t m_CurrentFrame;
    float m_AniSpeed;  // frames per second, negative backwards
    float m_AniClock;  // time left of the frame, as a fraction of a frame
    int32_t m_AniType;
    std::list<znTweenTask> m_Tasks;
    int32_t m_StateSlot;  // of the last Draw; also the frame a mask test uses
    float m_MarginX, m_MarginY;  // screen fractions, text margins on both sides
    // The rect is grown by the mouse-over offset, so taking the hover away shrinks it back
    // exactly once however the hover goes.
    bool m_Grown;

protected:
    // The state slot the sprite shows (by kind, disabled, pressed and hovered).
    int SpriteSlot() const;
    // EmitQuad with the sheet and frame given (a progress bar's cells take n columns by 1 row).
    int EmitSheetQuad(znFormDXVertex* out, const znRect& rect, float depth, int tilesX, int tilesY,
                      int columns, int rows, int frame, D3DCOLOR colour, float insetX, float insetY,
                      bool repeat) const;
    void DrawSprite(const znRect& rect);
    void DrawProgress(const znRect& rect);
    void DrawListHighlight(const znRect& rect);
    bool MouseButtonFormOrLabel(int button, bool pressed, int x, int y,
                                znFormDXEventCallback callback, void* user);
    bool MouseButtonSlider(int button, bool pressed, int x, int y, znFormDXEventCallback callback,
                           void* user);
    bool MouseButtonList(int button, bool pressed, int x, int y, znFormDXEventCallback callback,
                         void* user);
    bool OnKeyTextEdit(UINT key, LPARAM lParam, znFormDXEventCallback callback, void* user);
    bool EditorMouseButton(int button, bool pressed, int x, int y);
    bool EditorMouseMove(int x, int y);
    void UpdateAnimation(uint32_t ms, znFormDXEventCallback callback, void* user);
    void RowRect(const znTextRow& row, znRect& out) const;
    void SetListSelection(int index);
    void SetSliderChildValue(float value);
    znFormDXElement* FirstChildOfKind(int32_t kind) const;
    void MakeFonts();
    // Drops this element's reference, through the texture cache when there is one.
    void GiveBackTexture();
};
