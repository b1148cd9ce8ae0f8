// Virtual keys, the thread's key state and the characters of the desktop's keyboard layout.
//
// Keys are named by their position (SDL scancodes) and given the virtual-key codes and set-1 scan
// codes of a US keyboard, so the game sees the same codes whatever layout the desktop uses. The
// key state (GetKeyState, GetKeyboardState) changes as each message is taken from the queue, as on
// Windows, so a window procedure reads Shift as it was when its key message was made.
//
// Characters follow the layout, not the position. SDL's text input says what each press typed
// (shifted, AltGr and dead-key compositions included); the text is kept with its key and given
// out by ToUnicodeEx while that key's press is the message being handled. Where no text came
// (input injected as bare key events, before SDL has sent any text), SDL's key map gives the
// layout's character for the key, with the case Shift and Caps Lock ask for; control characters,
// the keypad and keys the layout shares with the US one keep the US table.
#include "platform/win32/src/input.h"
#include "platform/win32/src/internal.h"

#include <array>
#include <deque>
#include <map>

namespace zn::win32 {
namespace {

struct KeyInfo {
    SDL_Scancode sdl;
    BYTE vk;
    BYTE scan;
    bool extended;
};

// clang-format off
constexpr KeyInfo kKeys[] = {
    {SDL_SCANCODE_ESCAPE, VK_ESCAPE, 0x01, false},
    {SDL_SCANCODE_1, '1', 0x02, false}, {SDL_SCANCODE_2, '2', 0x03, false},
    {SDL_SCANCODE_3, '3', 0x04, false}, {SDL_SCANCODE_4, '4', 0x05, false},
    {SDL_SCANCODE_5, '5', 0x06, false}, {SDL_SCANCODE_6, '6', 0x07, false},
    {SDL_SCANCODE_7, '7', 0x08, false}, {SDL_SCANCODE_8, '8', 0x09, false},
    {SDL_SCANCODE_9, '9', 0x0A, false}, {SDL_SCANCODE_0, '0', 0x0B, false},
    {SDL_SCANCODE_MINUS, VK_OEM_MINUS, 0x0C, false}, {SDL_SCANCODE_EQUALS, VK_OEM_PLUS, 0x0D, false},
    {SDL_SCANCODE_BACKSPACE, VK_BACK, 0x0E, false}, {SDL_SCANCODE_TAB, VK_TAB, 0x0F, false},
    {SDL_SCANCODE_Q, 'Q', 0x10, false}, {SDL_SCANCODE_W, 'W', 0x11, false},
    {SDL_SCANCODE_E, 'E', 0x12, false}, {SDL_SCANCODE_R, 'R', 0x13, false},
    {SDL_SCANCODE_T, 'T', 0x14, false}, {SDL_SCANCODE_Y, 'Y', 0x15, false},
    {SDL_SCANCODE_U, 'U', 0x16, false}, {SDL_SCANCODE_I, 'I', 0x17, false},
    {SDL_SCANCODE_O, 'O', 0x18, false}, {SDL_SCANCODE_P, 'P', 0x19, false},
    {SDL_SCANCODE_LEFTBRACKET, VK_OEM_4, 0x1A, false}, {SDL_SCANCODE_RIGHTBRACKET, VK_OEM_6, 0x1B, false},
    {SDL_SCANCODE_RETURN, VK_RETURN, 0x1C, false}, {SDL_SCANCODE_LCTRL, VK_CONTROL, 0x1D, false},
    {SDL_SCANCODE_A, 'A', 0x1E, false}, {SDL_SCANCODE_S, 'S', 0x1F, false},
    {SDL_SCANCODE_D, 'D', 0x20, false}, {SDL_SCANCODE_F, 'F', 0x21, false},
    {SDL_SCANCODE_G, 'G', 0x22, false}, {SDL_SCANCODE_H, 'H', 0x23, false},
    {SDL_SCANCODE_J, 'J', 0x24, false}, {SDL_SCANCODE_K, 'K', 0x25, false},
    {SDL_SCANCODE_L, 'L', 0x26, false}, {SDL_SCANCODE_SEMICOLON, VK_OEM_1, 0x27, false},
    {SDL_SCANCODE_APOSTROPHE, VK_OEM_7, 0x28, false}, {SDL_SCANCODE_GRAVE, VK_OEM_3, 0x29, false},
    {SDL_SCANCODE_LSHIFT, VK_SHIFT, 0x2A, false}, {SDL_SCANCODE_BACKSLASH, VK_OEM_5, 0x2B, false},
    {SDL_SCANCODE_NONUSHASH, VK_OEM_5, 0x2B, false},
    {SDL_SCANCODE_Z, 'Z', 0x2C, false}, {SDL_SCANCODE_X, 'X', 0x2D, false},
    {SDL_SCANCODE_C, 'C', 0x2E, false}, {SDL_SCANCODE_V, 'V', 0x2F, false},
    {SDL_SCANCODE_B, 'B', 0x30, false}, {SDL_SCANCODE_N, 'N', 0x31, false},
    {SDL_SCANCODE_M, 'M', 0x32, false}, {SDL_SCANCODE_COMMA, VK_OEM_COMMA, 0x33, false},
    {SDL_SCANCODE_PERIOD, VK_OEM_PERIOD, 0x34, false}, {SDL_SCANCODE_SLASH, VK_OEM_2, 0x35, false},
    {SDL_SCANCODE_RSHIFT, VK_SHIFT, 0x36, false}, {SDL_SCANCODE_KP_MULTIPLY, VK_MULTIPLY, 0x37, false},
    {SDL_SCANCODE_LALT, VK_MENU, 0x38, false}, {SDL_SCANCODE_SPACE, VK_SPACE, 0x39, false},
    {SDL_SCANCODE_CAPSLOCK, VK_CAPITAL, 0x3A, false},
    {SDL_SCANCODE_F1, VK_F1, 0x3B, false}, {SDL_SCANCODE_F2, VK_F2, 0x3C, false},
    {SDL_SCANCODE_F3, VK_F3, 0x3D, false}, {SDL_SCANCODE_F4, VK_F4, 0x3E, false},
    {SDL_SCANCODE_F5, VK_F5, 0x3F, false}, {SDL_SCANCODE_F6, VK_F6, 0x40, false},
    {SDL_SCANCODE_F7, VK_F7, 0x41, false}, {SDL_SCANCODE_F8, VK_F8, 0x42, false},
    {SDL_SCANCODE_F9, VK_F9, 0x43, false}, {SDL_SCANCODE_F10, VK_F10, 0x44, false},
    {SDL_SCANCODE_NUMLOCKCLEAR, VK_NUMLOCK, 0x45, true}, {SDL_SCANCODE_SCROLLLOCK, VK_SCROLL, 0x46, false},
    {SDL_SCANCODE_KP_7, VK_NUMPAD7, 0x47, false}, {SDL_SCANCODE_KP_8, VK_NUMPAD8, 0x48, false},
    {SDL_SCANCODE_KP_9, VK_NUMPAD9, 0x49, false}, {SDL_SCANCODE_KP_MINUS, VK_SUBTRACT, 0x4A, false},
    {SDL_SCANCODE_KP_4, VK_NUMPAD4, 0x4B, false}, {SDL_SCANCODE_KP_5, VK_NUMPAD5, 0x4C, false},
    {SDL_SCANCODE_KP_6, VK_NUMPAD6, 0x4D, false}, {SDL_SCANCODE_KP_PLUS, VK_ADD, 0x4E, false},
    {SDL_SCANCODE_KP_1, VK_NUMPAD1, 0x4F, false}, {SDL_SCANCODE_KP_2, VK_NUMPAD2, 0x50, false},
    {SDL_SCANCODE_KP_3, VK_NUMPAD3, 0x51, false}, {SDL_SCANCODE_KP_0, VK_NUMPAD0, 0x52, false},
    {SDL_SCANCODE_KP_PERIOD, VK_DECIMAL, 0x53, false},
    {SDL_SCANCODE_NONUSBACKSLASH, VK_OEM_102, 0x56, false},
    {SDL_SCANCODE_F11, VK_F11, 0x57, false}, {SDL_SCANCODE_F12, VK_F12, 0x58, false},
    {SDL_SCANCODE_KP_ENTER, VK_RETURN, 0x1C, true}, {SDL_SCANCODE_RCTRL, VK_CONTROL, 0x1D, true},
    {SDL_SCANCODE_KP_DIVIDE, VK_DIVIDE, 0x35, true}, {SDL_SCANCODE_PRINTSCREEN, VK_SNAPSHOT, 0x37, true},
    {SDL_SCANCODE_RALT, VK_MENU, 0x38, true}, {SDL_SCANCODE_PAUSE, VK_PAUSE, 0x45, false},
    {SDL_SCANCODE_HOME, VK_HOME, 0x47, true}, {SDL_SCANCODE_UP, VK_UP, 0x48, true},
    {SDL_SCANCODE_PAGEUP, VK_PRIOR, 0x49, true}, {SDL_SCANCODE_LEFT, VK_LEFT, 0x4B, true},
    {SDL_SCANCODE_RIGHT, VK_RIGHT, 0x4D, true}, {SDL_SCANCODE_END, VK_END, 0x4F, true},
    {SDL_SCANCODE_DOWN, VK_DOWN, 0x50, true}, {SDL_SCANCODE_PAGEDOWN, VK_NEXT, 0x51, true},
    {SDL_SCANCODE_INSERT, VK_INSERT, 0x52, true}, {SDL_SCANCODE_DELETE, VK_DELETE, 0x53, true},
    {SDL_SCANCODE_LGUI, VK_LWIN, 0x5B, true}, {SDL_SCANCODE_RGUI, VK_RWIN, 0x5C, true},
    {SDL_SCANCODE_APPLICATION, VK_APPS, 0x5D, true},
};
// clang-format on

// Without Num Lock the keypad keys are the navigation keys they are printed with.
BYTE KeypadNavigation(BYTE vk)
{
    switch (vk) {
    case VK_NUMPAD0:
        return VK_INSERT;
    case VK_NUMPAD1:
        return VK_END;
    case VK_NUMPAD2:
        return VK_DOWN;
    case VK_NUMPAD3:
        return VK_NEXT;
    case VK_NUMPAD4:
        return VK_LEFT;
    case VK_NUMPAD5:
        return VK_CLEAR;
    case VK_NUMPAD6:
        return VK_RIGHT;
    case VK_NUMPAD7:
        return VK_HOME;
    case VK_NUMPAD8:
        return VK_UP;
    case VK_NUMPAD9:
        return VK_PRIOR;
    case VK_DECIMAL:
        return VK_DELETE;
    default:
        return vk;
    }
}

const KeyInfo* InfoOf(SDL_Scancode sdl)
{
    for (const auto& k : kKeys)
        if (k.sdl == sdl) return &k;
    return nullptr;
}

std::array<BYTE, 256> g_state{};
bool g_sdlDown[SDL_NUM_SCANCODES] = {};

// A physical key as its messages name it: the scan code, with 0x100 for an extended key.
int KeyId(BYTE scan, bool extended) { return scan | (extended ? 0x100 : 0); }

// Text typed by presses whose messages are still queued, oldest first, per key.
std::map<int, std::deque<char16_t>> g_typedText;
int g_lastPressed = -1;  // the key of the latest key-down event translated
bool g_textSeen = false;  // SDL has sent text: presses without any typed nothing
// The press being handled: the key of the last key-down message taken, and what it typed.
int g_currentKey = -1;
bool g_currentTyped = false;
char16_t g_currentText = 0;

// The left/right key of a generic Shift, Ctrl or Alt message.
BYTE SidedKey(WPARAM vk, LPARAM lParam)
{
    BYTE scan = (BYTE)((lParam >> 16) & 0xFF);
    bool extended = (lParam >> 24) & 1;
    switch (vk) {
    case VK_SHIFT:
        return scan == 0x36 ? VK_RSHIFT : VK_LSHIFT;
    case VK_CONTROL:
        return extended ? VK_RCONTROL : VK_LCONTROL;
    case VK_MENU:
        return extended ? VK_RMENU : VK_LMENU;
    default:
        return 0;
    }
}

void SetDown(BYTE vk, bool down) { g_state[vk] = (BYTE)((g_state[vk] & 0x01) | (down ? 0x80 : 0)); }

void RefreshGeneric()
{
    SetDown(VK_SHIFT, (g_state[VK_LSHIFT] | g_state[VK_RSHIFT]) & 0x80);
    SetDown(VK_CONTROL, (g_state[VK_LCONTROL] | g_state[VK_RCONTROL]) & 0x80);
    SetDown(VK_MENU, (g_state[VK_LMENU] | g_state[VK_RMENU]) & 0x80);
}

bool Down(const BYTE* state, int vk) { return (state[vk] & 0x80) != 0; }

// The US layout's character for a key, or 0.
char16_t UsCharacter(UINT vk, const BYTE* state)
{
    bool shift = Down(state, VK_SHIFT) || Down(state, VK_LSHIFT) || Down(state, VK_RSHIFT);
    bool ctrl = Down(state, VK_CONTROL) || Down(state, VK_LCONTROL) || Down(state, VK_RCONTROL);
    bool alt = Down(state, VK_MENU) || Down(state, VK_LMENU) || Down(state, VK_RMENU);
    bool caps = (state[VK_CAPITAL] & 1) != 0;
    if (ctrl && alt) return 0;  // the US layout has no AltGr characters
    if (vk >= 'A' && vk <= 'Z') {
        if (ctrl) return (char16_t)(vk - 'A' + 1);
        return (char16_t)((shift != caps) ? vk : vk + 32);
    }
    if (ctrl) {
        switch (vk) {
        case VK_OEM_4:
            return shift ? 0 : 0x1B;
        case VK_OEM_5:
            return shift ? 0 : 0x1C;
        case VK_OEM_6:
            return shift ? 0 : 0x1D;
        case '6':
            return shift ? 0x1E : 0;
        case VK_OEM_MINUS:
            return shift ? 0x1F : 0;
        case VK_RETURN:
            return u'\n';
        case VK_BACK:
            return 0x7F;
        case VK_SPACE:
            return u' ';
        case VK_ESCAPE:
            return 0x1B;
        case VK_CANCEL:
            return 0x03;
        default:
            return 0;
        }
    }
    if (vk >= '0' && vk <= '9') return shift ? u")!@#$%^&*("[vk - '0'] : (char16_t)vk;
    if (vk >= VK_NUMPAD0 && vk <= VK_NUMPAD9) return (char16_t)(u'0' + (vk - VK_NUMPAD0));
    switch (vk) {
    case VK_SPACE:
        return u' ';
    case VK_RETURN:
        return u'\r';
    case VK_BACK:
        return u'\b';
    case VK_TAB:
        return u'\t';
    case VK_ESCAPE:
        return 0x1B;
    case VK_CANCEL:
        return 0x03;
    case VK_MULTIPLY:
        return u'*';
    case VK_ADD:
        return u'+';
    case VK_SUBTRACT:
        return u'-';
    case VK_DECIMAL:
        return u'.';
    case VK_DIVIDE:
        return u'/';
    case VK_OEM_1:
        return shift ? u':' : u';';
    case VK_OEM_PLUS:
        return shift ? u'+' : u'=';
    case VK_OEM_COMMA:
        return shift ? u'<' : u',';
    case VK_OEM_MINUS:
        return shift ? u'_' : u'-';
    case VK_OEM_PERIOD:
        return shift ? u'>' : u'.';
    case VK_OEM_2:
        return shift ? u'?' : u'/';
    case VK_OEM_3:
        return shift ? u'~' : u'`';
    case VK_OEM_4:
        return shift ? u'{' : u'[';
    case VK_OEM_5:
        return shift ? u'|' : u'\\';
    case VK_OEM_6:
        return shift ? u'}' : u']';
    case VK_OEM_7:
        return shift ? u'"' : u'\'';
    case VK_OEM_102:
        return shift ? u'|' : u'\\';
    default:
        return 0;
    }
}

// The key of a virtual key and scan code as key messages carry them; the scan code wins.
const KeyInfo* InfoOfKey(UINT vk, UINT scanCode)
{
    const BYTE scan = BYTE(scanCode & 0xFF);
    const bool extended = (scanCode & 0x100) != 0;
    if (scan)
        for (const auto& k : kKeys)
            if (k.scan == scan && k.extended == extended) return &k;
    for (const auto& k : kKeys)
        if (k.vk == vk) return &k;
    return nullptr;
}

bool Printable(SDL_Keycode c)
{
    return c >= 0x20 && c != 0x7F && (c < 0x80 || c >= 0xA0) && c < 0x10000;
}

bool IsLowerLetter(SDL_Keycode c)
{
    return (c >= 'a' && c <= 'z') || (c >= 0xDF && c <= 0xFF && c != 0xF7);
}

char16_t Upper(SDL_Keycode c)
{
    if (c == 0xDF) return 0xDF;  // sharp s has no capital of one character
    if (c == 0xFF) return 0x178;
    return char16_t(c - 0x20);
}

// The layout's character for the key from SDL's key map, which holds each key's unshifted
// character: letters take the case Shift and Caps Lock ask for; a key the layout shares with the
// US one keeps the US table; another key's shifted or AltGr character is not in the map (0).
char16_t MapCharacter(const KeyInfo& key, UINT vk, const BYTE* state)
{
    const SDL_Keycode code = SDL_GetKeyFromScancode(key.sdl);
    static const BYTE kNone[256] = {};
    if (!Printable(code) || char16_t(code) == UsCharacter(vk, kNone)) return UsCharacter(vk, state);
    const bool shift = Down(state, VK_SHIFT) || Down(state, VK_LSHIFT) || Down(state, VK_RSHIFT);
    const bool ctrl =
        Down(state, VK_CONTROL) || Down(state, VK_LCONTROL) || Down(state, VK_RCONTROL);
    const bool alt = Down(state, VK_MENU) || Down(state, VK_LMENU) || Down(state, VK_RMENU);
    const bool caps = (state[VK_CAPITAL] & 1) != 0;
    if (ctrl && alt) return 0;
    if (ctrl) return (code >= 'a' && code <= 'z') ? char16_t(code - 'a' + 1) : 0;
    if (IsLowerLetter(code)) return shift != caps ? Upper(code) : char16_t(code);
    return shift ? 0 : char16_t(code);
}

}  // namespace

void ForgetTypedText()
{
    g_typedText.clear();
    g_lastPressed = g_currentKey = -1;
    g_currentTyped = false;
    g_textSeen = false;
}

bool KeyMessageOf(const SDL_KeyboardEvent& key, UINT* message, WPARAM* wParam, LPARAM* lParam)
{
    const KeyInfo* info = InfoOf(key.keysym.scancode);
    if (!info) return false;
    bool down = key.type == SDL_KEYDOWN;
    bool wasDown = g_sdlDown[key.keysym.scancode] || key.repeat;
    g_sdlDown[key.keysym.scancode] = down;
    BYTE vk = info->vk;
    bool keypad =
        key.keysym.scancode >= SDL_SCANCODE_KP_1 && key.keysym.scancode <= SDL_SCANCODE_KP_PERIOD;
    if (keypad && !(key.keysym.mod & KMOD_NUM)) vk = KeypadNavigation(vk);
    // The modifiers as they were at this event, not as SDL's pumped state says now.
    bool altHeld = (key.keysym.mod & KMOD_ALT) != 0;
    bool alt = altHeld || vk == VK_MENU;
    bool ctrl = (key.keysym.mod & KMOD_CTRL) != 0;
    // Alt combinations and F10 are "system" keys on Windows; Ctrl+Alt is not.
    bool system = (alt && !ctrl) || vk == VK_F10;
    *message = down ? (system ? WM_SYSKEYDOWN : WM_KEYDOWN) : (system ? WM_SYSKEYUP : WM_KEYUP);
    *wParam = vk;
    DWORD bits = 1u | ((DWORD)info->scan << 16);
    if (info->extended) bits |= 1u << 24;
    if (altHeld && (down || vk != VK_MENU)) bits |= 1u << 29;
    if (wasDown || !down) bits |= 1u << 30;
    if (!down) bits |= 1u << 31;
    *lParam = (LPARAM)bits;
    if (down) g_lastPressed = KeyId(info->scan, info->extended);
    return true;
}

void NoteTypedText(const char* utf8)
{
    // The first character of the text (texts of one press hold one in practice); beyond the
    // 16-bit range the game's text cannot hold it anyway.
    const unsigned char* u = reinterpret_cast<const unsigned char*>(utf8);
    if (!u || !u[0] || g_lastPressed < 0) return;
    char32_t c = 0;
    int follow = 0;
    if (u[0] < 0x80) {
        c = u[0];
    } else if ((u[0] & 0xE0) == 0xC0) {
        c = u[0] & 0x1F;
        follow = 1;
    } else if ((u[0] & 0xF0) == 0xE0) {
        c = u[0] & 0x0F;
        follow = 2;
    } else {
        return;
    }
    for (int i = 1; i <= follow; ++i) {
        if ((u[i] & 0xC0) != 0x80) return;
        c = (c << 6) | (u[i] & 0x3F);
    }
    g_textSeen = true;
    std::deque<char16_t>& typed = g_typedText[g_lastPressed];
    if (typed.size() < 64) typed.push_back(char16_t(c));
}

void NoteMessageTaken(const MSG& msg)
{
    switch (msg.message) {
    case WM_KEYDOWN:
    case WM_SYSKEYDOWN:
    case WM_KEYUP:
    case WM_SYSKEYUP: {
        bool down = msg.message == WM_KEYDOWN || msg.message == WM_SYSKEYDOWN;
        BYTE vk = (BYTE)msg.wParam;
        bool repeat = (msg.lParam >> 30) & 1;
        if (!down && g_currentKey == KeyId(BYTE((msg.lParam >> 16) & 0xFF), (msg.lParam >> 24) & 1))
            g_currentTyped = false;  // the press is over
        if (down) {
            g_currentKey = KeyId(BYTE((msg.lParam >> 16) & 0xFF), (msg.lParam >> 24) & 1);
            auto typed = g_typedText.find(g_currentKey);
            g_currentTyped = typed != g_typedText.end() && !typed->second.empty();
            if (g_currentTyped) {
                g_currentText = typed->second.front();
                typed->second.pop_front();
            }
        }
        if (down && !repeat)
            g_state[vk] ^= 0x01;  // every press toggles; Caps Lock and Num Lock read it
        if (BYTE sided = SidedKey(vk, msg.lParam)) {
            if (down && !repeat) g_state[sided] ^= 0x01;
            SetDown(sided, down);
            RefreshGeneric();
        } else {
            SetDown(vk, down);
        }
        break;
    }
    case WM_LBUTTONDOWN:
    case WM_LBUTTONDBLCLK:
        SetDown(VK_LBUTTON, true);
        break;
    case WM_LBUTTONUP:
        SetDown(VK_LBUTTON, false);
        break;
    case WM_RBUTTONDOWN:
    case WM_RBUTTONDBLCLK:
        SetDown(VK_RBUTTON, true);
        break;
    case WM_RBUTTONUP:
        SetDown(VK_RBUTTON, false);
        break;
    case WM_MBUTTONDOWN:
    case WM_MBUTTONDBLCLK:
        SetDown(VK_MBUTTON, true);
        break;
    case WM_MBUTTONUP:
        SetDown(VK_MBUTTON, false);
        break;
    default:
        break;
    }
}

void ReleaseKeyState()
{
    for (auto& b : g_state) b &= 0x01;
}

void ReleaseSdlKeys()
{
    for (auto& d : g_sdlDown) d = false;
}

void SyncToggleKeys()
{
    SDL_Keymod mod = SDL_GetModState();
    g_state[VK_CAPITAL] = (BYTE)((g_state[VK_CAPITAL] & 0x80) | ((mod & KMOD_CAPS) ? 1 : 0));
    g_state[VK_NUMLOCK] = (BYTE)((g_state[VK_NUMLOCK] & 0x80) | ((mod & KMOD_NUM) ? 1 : 0));
}

WPARAM MouseKeyBits()
{
    WPARAM bits = 0;
    Uint32 buttons = SDL_GetMouseState(nullptr, nullptr);
    if (buttons & SDL_BUTTON_LMASK) bits |= MK_LBUTTON;
    if (buttons & SDL_BUTTON_RMASK) bits |= MK_RBUTTON;
    if (buttons & SDL_BUTTON_MMASK) bits |= MK_MBUTTON;
    SDL_Keymod mod = SDL_GetModState();
    if (mod & KMOD_SHIFT) bits |= MK_SHIFT;
    if (mod & KMOD_CTRL) bits |= MK_CONTROL;
    return bits;
}

}  // namespace zn::win32

using namespace zn::win32;

SHORT GetKeyState(int virtualKey)
{
    if (virtualKey < 0 || virtualKey > 255) return 0;
    BYTE b = g_state[(size_t)virtualKey];
    return (SHORT)(((b & 0x80) ? 0xFF80 : 0) | (b & 0x01));
}

SHORT GetAsyncKeyState(int virtualKey)
{
    if (!SDL_WasInit(SDL_INIT_VIDEO)) return 0;
    int count = 0;
    const Uint8* keys = SDL_GetKeyboardState(&count);
    for (const auto& k : kKeys) {
        bool match = k.vk == virtualKey ||
                     (virtualKey == VK_LSHIFT && k.sdl == SDL_SCANCODE_LSHIFT) ||
                     (virtualKey == VK_RSHIFT && k.sdl == SDL_SCANCODE_RSHIFT) ||
                     (virtualKey == VK_LCONTROL && k.sdl == SDL_SCANCODE_LCTRL) ||
                     (virtualKey == VK_RCONTROL && k.sdl == SDL_SCANCODE_RCTRL) ||
                     (virtualKey == VK_LMENU && k.sdl == SDL_SCANCODE_LALT) ||
                     (virtualKey == VK_RMENU && k.sdl == SDL_SCANCODE_RALT);
        if (match && k.sdl < count && keys[k.sdl]) return (SHORT)0x8000;
    }
    Uint32 buttons = SDL_GetMouseState(nullptr, nullptr);
    if ((virtualKey == VK_LBUTTON && (buttons & SDL_BUTTON_LMASK)) ||
        (virtualKey == VK_RBUTTON && (buttons & SDL_BUTTON_RMASK)) ||
        (virtualKey == VK_MBUTTON && (buttons & SDL_BUTTON_MMASK)))
        return (SHORT)0x8000;
    return 0;
}

BOOL GetKeyboardState(LPBYTE state)
{
    if (!state) return FALSE;
    memcpy(state, g_state.data(), 256);
    return TRUE;
}

BOOL SetKeyboardState(LPBYTE state)
{
    if (!state) return FALSE;
    memcpy(g_state.data(), state, 256);
    return TRUE;
}

// The US English layout when SDL's key map gives every character key its US character; else a
// layout of the desktop's own, told apart by its key map (no Windows language id: 0xF in the top
// digit, the language word neutral).
HKL GetKeyboardLayout(DWORD)
{
    static const BYTE kNone[256] = {};
    uint32_t hash = 0;
    bool us = true;
    for (const auto& k : kKeys) {
        const char16_t usCharacter = UsCharacter(k.vk, kNone);
        if (usCharacter < 0x20 ||
            (k.sdl >= SDL_SCANCODE_KP_DIVIDE && k.sdl <= SDL_SCANCODE_KP_PERIOD))
            continue;
        const SDL_Keycode code = SDL_GetKeyFromScancode(k.sdl);
        if (code != SDL_Keycode(usCharacter)) us = false;
        hash = hash * 31u + uint32_t(code);
    }
    if (us) return reinterpret_cast<HKL>((uintptr_t)0x04090409);
    return reinterpret_cast<HKL>((uintptr_t)(0xF0000000u | ((hash & 0x0FFFu) << 16)));
}

int ToUnicodeEx(UINT virtualKey, UINT scanCode, const BYTE* keyState, LPWSTR buffer, int bufferSize,
                UINT, HKL)
{
    if (!keyState || !buffer || bufferSize <= 0 || (scanCode & 0x8000) || virtualKey > 255)
        return 0;
    const KeyInfo* key = InfoOfKey(virtualKey, scanCode);
    const bool ctrl = (keyState[VK_CONTROL] | keyState[VK_LCONTROL] | keyState[VK_RCONTROL]) & 0x80;
    const bool alt = (keyState[VK_MENU] | keyState[VK_LMENU] | keyState[VK_RMENU]) & 0x80;
    char16_t c = key ? MapCharacter(*key, virtualKey, keyState) : UsCharacter(virtualKey, keyState);
    if (key && !(ctrl && !alt) && Printable(SDL_GetKeyFromScancode(key->sdl))) {
        // A character key: what the press typed, when its text came; nothing when SDL sends
        // text but none came for it (a dead key, or an input method still composing).
        if (KeyId(key->scan, key->extended) == g_currentKey && g_currentTyped)
            c = g_currentText;
        else if (g_textSeen)
            c = 0;
    }
    bool ctrlShift2 = virtualKey == '2' && (keyState[VK_CONTROL] & 0x80) &&
                      (keyState[VK_SHIFT] & 0x80) && !(keyState[VK_MENU] & 0x80);
    if (!c && !ctrlShift2) return 0;
    buffer[0] = c;  // Ctrl+@ is the NUL character, one unit long
    if (bufferSize > 1) buffer[1] = 0;
    return 1;
}

int ToUnicode(UINT virtualKey, UINT scanCode, const BYTE* keyState, LPWSTR buffer, int bufferSize,
              UINT flags)
{
    return ToUnicodeEx(virtualKey, scanCode, keyState, buffer, bufferSize, flags,
                       GetKeyboardLayout(0));
}

UINT MapVirtualKeyA(UINT code, UINT mapType)
{
    switch (mapType) {
    case MAPVK_VK_TO_VSC:
        for (const auto& k : kKeys)
            if (k.vk == code && !k.extended) return k.scan;
        for (const auto& k : kKeys)
            if (k.vk == code) return k.scan;
        return 0;
    case MAPVK_VSC_TO_VK:
        for (const auto& k : kKeys)
            if (k.scan == code && !k.extended) return k.vk;
        return 0;
    case MAPVK_VK_TO_CHAR: {
        BYTE none[256] = {};
        char16_t c = UsCharacter(code, none);
        return (code >= 'a' && code <= 'z') ? 0 : (c >= u'a' && c <= u'z') ? (UINT)(c - 32) : c;
    }
    default:
        return 0;
    }
}
