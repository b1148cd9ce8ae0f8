// Floating text messages: short texts centred on a screen point that appear, stay and leave with
// an effect (a fade, letters popping in, letters bouncing in), animated letter by letter through
// the text drawing's glyph hook.
#pragma once

#include <list>
#include <string>
#include <vector>

#include "engine/ui/font.h"

class znFontManager;
class znTextMessageList;

struct znLetter {
    float height = 0;  // above the baseline (bounce)
    float direction = 0;  // +1 up, -1 down
    float amplitude = 0;
    float scaleX = 0, scaleY = 0;
    int state =
        0;  // 0 not started, 1 growing, 2 shrinking back or bouncing, 3 resting, 4 leaving, 5 gone
};

class znTextMessage {
public:
    enum Effect { Fade = 0, Pop = 1, Bounce = 2 };

    void BindFont(znFontManager* manager, bool centre);
    void StartFadeOut();

    std::string m_FontName;
    int m_PixelSize = 0;
    znFontDX* m_Font = nullptr;
    float m_Timer = 0;
    float m_Speed = 1;
    std::u16string m_Text;
    int m_Effect = Fade;
    int m_DrawMode = 0;  // 0 plain, 1 shadowed, 2 3D
    float m_X = 0, m_Y = 0, m_Z = 0;
    float m_AnchorX = 0, m_AnchorY = 0;
    D3DCOLOR m_Colour = 0, m_ShadowColour = 0;
    float m_ShadowX = 0, m_ShadowY = 0;
    int m_State = 0;
    float m_LineSpacing = 1;
    std::vector<znLetter> m_Letters;
    float m_Life = 0;  // ms
    D3DCOLOR m_BaseColour = 0, m_BaseShadowColour = 0;
};

// Each returns false once the message is dead.
bool UpdateMessageFade(znTextMessageList* list, float ms, znTextMessage* message);
bool UpdateMessagePop(znTextMessageList* list, float ms, znTextMessage* message);
bool UpdateMessageBounce(znTextMessageList* list, float ms, znTextMessage* message);
bool ScaleGlyphPop(int counter, D3DCOLOR* colour, float* pen, float* width, float* height,
                   float* right, float* down, void* user);
bool ScaleGlyphBounce(int counter, D3DCOLOR* colour, float* pen, float* width, float* height,
                      float* right, float* down, void* user);

class znTextMessageList {
public:
    znTextMessageList();
    ~znTextMessageList();
    znTextMessageList(const znTextMessageList&) = delete;
    znTextMessageList& operator=(const znTextMessageList&) = delete;

    znTextMessage* Add(const char* fontName, int pixelSize, const WCHAR* text, uint32_t lifeMs,
                       float speed, int effect, float x, float y, float z, float lineSpacing,
                       D3DCOLOR colour, D3DCOLOR shadowColour, float shadowX, float shadowY);
    void Update(uint32_t ms);
    bool Draw();
    void FadeOutAll();
    void FadeOut(znTextMessage*& message);
    void ResetFonts();
    void SetDevice(IDirect3DDevice8* device);
    void Clear();

    const std::list<znTextMessage*>& Messages() const { return m_Messages; }

    IDirect3DDevice8* m_Device = nullptr;
    znFontManager* m_FontManager = nullptr;
    D3DXMATRIX m_World;

private:
    std::list<znTextMessage*> m_Messages;
};

extern znTextMessageList g_TextMessageList;
