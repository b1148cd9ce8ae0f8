/*
 * Checks how SDL events, signals and direct window calls turn into Win32 messages. A typical test
 * pushes made-up SDL events, runs a message loop, and then reads through Of() what the window
 * procedure stored in the global g_seen. The fixture supplies a shown window and an empty record;
 * tests outside it create and destroy their own window. Destroying a window with this procedure
 * posts WM_QUIT, so the queue has to be drained before the next test starts. The message box test
 * at the end reads the trace instead.
 */
#include "platform/win32/sdl_bridge.h"
#include "platform/win32/windows.h"

#include <gtest/gtest.h>

#include <csignal>
#include <vector>

namespace {

// One call of the window procedure. Shift is sampled during the call, since a read after the loop
// would give only the state left by the last message.
struct Seen {
    UINT message;
    WPARAM wParam;
    LPARAM lParam;
    bool shiftDown;  // GetKeyState(VK_SHIFT) as the procedure saw it
};
// Holds sent messages as well as dispatched ones, in the order the procedure was entered. It
// outlives a test, so it is cleared before the step to be measured.
std::vector<Seen> g_seen;
// Becomes the wParam of WM_QUIT. The tests share it, so one that changes it sets it back to 0.
int g_quitCode = 0;

// Records first and acts afterwards, so a message sent from inside DefWindowProcA, such as the
// WM_DESTROY that follows WM_CLOSE, is stored after the one that caused it.
LRESULT CALLBACK RecordingProc(HWND hwnd, UINT message, WPARAM wParam, LPARAM lParam)
{
    g_seen.push_back({message, wParam, lParam, GetKeyState(VK_SHIFT) < 0});
    if (message == WM_DESTROY) {
        PostQuitMessage(g_quitCode);
        return 0;
    }
    // The default handling is part of what is tested: WM_CLOSE and Alt+F4 destroy the window from
    // in here.
    return DefWindowProcA(hwnd, message, wParam, lParam);
}

// The style counts only at the first registration of a name. A test that needs another style has
// to bring its own class name, as the double-click test does.
void Register(const char* name, UINT style)
{
    WNDCLASSEXA wc{};
    wc.cbSize = sizeof wc;
    wc.style = style;
    wc.lpfnWndProc = RecordingProc;
    wc.hCursor = LoadCursorA(nullptr, IDC_ARROW);
    wc.lpszClassName = name;
    RegisterClassExA(&wc);  // a second test registering it again gets 0, which is fine
}

// Returns copies in order of arrival, so a result stays usable after g_seen is cleared.
std::vector<Seen> Of(UINT message)
{
    std::vector<Seen> out;
    for (const auto& s : g_seen)
        if (s.message == message) out.push_back(s);
    return out;
}

class WindowTest : public ::testing::Test {
protected:
    // Showing the window already produces messages. They are pumped and then dropped, so that a
    // test body counts only what it caused itself.
    void SetUp() override
    {
        Register("MsgTest", CS_HREDRAW | CS_VREDRAW);
        m_hwnd = CreateWindowExA(0, "MsgTest", "Test", WS_OVERLAPPEDWINDOW, 0, 0, 320, 200, nullptr,
                                 nullptr, GetModuleHandleA(nullptr), nullptr);
        // A failed ASSERT in SetUp keeps the test body from running with a null window.
        ASSERT_NE(m_hwnd, nullptr);
        ShowWindow(m_hwnd, SW_SHOWNORMAL);
        Pump();
        g_seen.clear();
    }
    void TearDown() override
    {
        // Tests that close the window themselves arrive here with it already destroyed.
        if (IsWindow(m_hwnd)) DestroyWindow(m_hwnd);
        MSG msg;
        // Takes out the WM_QUIT posted on WM_DESTROY. Left in the queue, it could end the next
        // test's Pump() early.
        while (PeekMessageA(&msg, nullptr, 0, 0, PM_REMOVE)) {}
        g_seen.clear();
    }
    // Takes every message the way the game's loop does; true when WM_QUIT came.
    bool Pump(int* quitCode = nullptr)
    {
        MSG msg;
        while (PeekMessageA(&msg, nullptr, 0, 0, PM_REMOVE)) {
            // WM_QUIT ends the loop without being dispatched. When none came, quitCode keeps the
            // caller's value.
            if (msg.message == WM_QUIT) {
                if (quitCode) *quitCode = (int)msg.wParam;
                return true;
            }
            // Makes WM_CHAR out of a key press; a later turn of this loop delivers it. The
            // character tests depend on this call.
            TranslateMessage(&msg);
            DispatchMessageA(&msg);
        }
        return false;
    }
    Uint32 SdlId() { return SDL_GetWindowID(zn::win32::SdlWindowOf(m_hwnd)); }
    // Only queues the event; the window sees nothing before the loop runs. mod fills in the
    // modifiers SDL would report and does not press the modifier key, so a test that wants Shift
    // held pushes SDL_SCANCODE_LSHIFT first.
    void PushKey(SDL_Scancode code, bool down, Uint16 mod = KMOD_NONE, bool repeat = false)
    {
        SDL_Event e{};
        e.type = down ? SDL_KEYDOWN : SDL_KEYUP;
        e.key.windowID = SdlId();
        e.key.state = down ? SDL_PRESSED : SDL_RELEASED;
        e.key.repeat = repeat;
        e.key.keysym.scancode = code;
        e.key.keysym.mod = mod;
        SDL_PushEvent(&e);
    }
    // The text SDL sends after a press, as the desktop's layout typed it.
    void PushText(const char* utf8)
    {
        SDL_Event e{};
        e.type = SDL_TEXTINPUT;
        e.text.windowID = SdlId();
        // Text too long for SDL's fixed array is cut, and the array still ends in a null.
        std::snprintf(e.text.text, sizeof e.text.text, "%s", utf8);
        SDL_PushEvent(&e);
    }
    HWND m_hwnd = nullptr;
};

// No message loop runs between ShowWindow and the checks, so the activation has to be sent
// straight to the procedure; a posted one would be missing from g_seen.
TEST(WindowActivation, ShowingAWindowActivatesItBeforeShowWindowReturns)
{
    Register("MsgTest", CS_HREDRAW | CS_VREDRAW);
    g_seen.clear();
    HWND hwnd = CreateWindowExA(0, "MsgTest", "Test", WS_OVERLAPPEDWINDOW, 0, 0, 800, 600, nullptr,
                                nullptr, nullptr, nullptr);
    ASSERT_NE(hwnd, nullptr);
    ASSERT_FALSE(g_seen.empty());
    EXPECT_EQ(g_seen[0].message, (UINT)WM_NCCREATE);
    EXPECT_TRUE(Of(WM_ACTIVATE).empty());  // hidden windows are not active

    ShowWindow(hwnd, SW_SHOWNORMAL);
    auto activate = Of(WM_ACTIVATE);
    ASSERT_EQ(activate.size(), 1u);
    EXPECT_EQ(LOWORD(activate[0].wParam), WA_ACTIVE);
    ASSERT_EQ(Of(WM_ACTIVATEAPP).size(), 1u);
    EXPECT_EQ(Of(WM_ACTIVATEAPP)[0].wParam, (WPARAM)TRUE);
    EXPECT_EQ(GetForegroundWindow(), hwnd);

    RECT rc;
    ASSERT_TRUE(GetClientRect(hwnd, &rc));
    // The client area has the full size asked for, although the style includes a caption and
    // borders.
    EXPECT_EQ(rc.right, 800);
    EXPECT_EQ(rc.bottom, 600);

    // Drops the WA_ACTIVE record, so that index 0 below is the deactivation.
    g_seen.clear();
    DestroyWindow(hwnd);
    // Deactivation comes before the destruction, as on Windows.
    ASSERT_GE(g_seen.size(), 2u);
    EXPECT_EQ(Of(WM_ACTIVATE).at(0).wParam, (WPARAM)WA_INACTIVE);
    EXPECT_EQ(g_seen.back().message, (UINT)WM_NCDESTROY);
    EXPECT_FALSE(IsWindow(hwnd));
    MSG msg;
    // There is no fixture here to remove the WM_QUIT, so the test drains the queue itself.
    while (PeekMessageA(&msg, nullptr, 0, 0, PM_REMOVE)) {}
}

// Compares lParam bit for bit. Releasing Right gives 0xC14D0001: repeat count 1, scan code 0x4D,
// bit 24 for an extended key, bit 30 for "was down" and bit 31 for "released". An auto-repeated A,
// 0x401E0001, has bit 30 but not bit 31. F10 arrives as a WM_SYSKEY message even without Alt, and
// then bit 29 stays clear.
TEST_F(WindowTest, KeyEventsBecomeKeyMessagesWithWindowsBits)
{
    struct Case {
        SDL_Scancode code;
        bool down;
        Uint16 mod;
        bool repeat;
        UINT message;
        WPARAM vk;
        DWORD lParam;
    };
    const Case cases[] = {
        {SDL_SCANCODE_A, true, KMOD_NONE, false, WM_KEYDOWN, 'A', 0x001E0001},
        {SDL_SCANCODE_A, true, KMOD_NONE, true, WM_KEYDOWN, 'A', 0x401E0001},  // auto-repeat
        {SDL_SCANCODE_A, false, KMOD_NONE, false, WM_KEYUP, 'A', 0xC01E0001},
        {SDL_SCANCODE_ESCAPE, true, KMOD_NONE, false, WM_KEYDOWN, VK_ESCAPE, 0x00010001},
        {SDL_SCANCODE_ESCAPE, false, KMOD_NONE, false, WM_KEYUP, VK_ESCAPE, 0xC0010001},
        {SDL_SCANCODE_F11, true, KMOD_LSHIFT, false, WM_KEYDOWN, VK_F11, 0x00570001},
        {SDL_SCANCODE_F11, false, KMOD_LSHIFT, false, WM_KEYUP, VK_F11, 0xC0570001},
        {SDL_SCANCODE_RIGHT, true, KMOD_NONE, false, WM_KEYDOWN, VK_RIGHT, 0x014D0001},  // extended
        {SDL_SCANCODE_RIGHT, false, KMOD_NONE, false, WM_KEYUP, VK_RIGHT, 0xC14D0001},
        {SDL_SCANCODE_SPACE, true, KMOD_NONE, false, WM_KEYDOWN, VK_SPACE, 0x00390001},
        {SDL_SCANCODE_SPACE, false, KMOD_NONE, false, WM_KEYUP, VK_SPACE, 0xC0390001},
        {SDL_SCANCODE_F10, true, KMOD_NONE, false, WM_SYSKEYDOWN, VK_F10, 0x00440001},
        {SDL_SCANCODE_F10, false, KMOD_NONE, false, WM_SYSKEYUP, VK_F10, 0xC0440001},
    };
    for (const Case& c : cases) {
        g_seen.clear();
        PushKey(c.code, c.down, c.mod, c.repeat);
        Pump();
        auto keys = Of(c.message);
        ASSERT_EQ(keys.size(), 1u) << "scancode " << c.code;
        EXPECT_EQ(keys[0].wParam, c.vk) << "scancode " << c.code;
        // LPARAM is signed, so a release such as 0xC01E0001 may be sign-extended where it is wider
        // than 32 bits; the cast compares the low 32 bits only.
        EXPECT_EQ((DWORD)keys[0].lParam, c.lParam) << "scancode " << c.code;
    }
}

// All six events are queued before the loop runs, so the key state has to advance message by
// message. Reading the final state instead would show Shift up for the first P as well.
TEST_F(WindowTest, KeyStateAndCharactersFollowShiftAsOfEachMessage)
{
    PushKey(SDL_SCANCODE_LSHIFT, true, KMOD_LSHIFT);
    PushKey(SDL_SCANCODE_P, true, KMOD_LSHIFT);
    PushKey(SDL_SCANCODE_P, false, KMOD_LSHIFT);
    PushKey(SDL_SCANCODE_LSHIFT, false);
    PushKey(SDL_SCANCODE_P, true);
    PushKey(SDL_SCANCODE_1, true, KMOD_LSHIFT);  // SDL says Shift, but the key state says no
    Pump();
    auto downs = Of(WM_KEYDOWN);
    // The presses are Shift, P, P and 1; the releases arrive as WM_KEYUP.
    ASSERT_EQ(downs.size(), 4u);
    EXPECT_EQ(downs[0].wParam, (WPARAM)VK_SHIFT);
    EXPECT_TRUE(downs[1].shiftDown);
    EXPECT_FALSE(downs[2].shiftDown);
    auto chars = Of(WM_CHAR);
    // Shift types nothing, so four presses give three characters. The last is '1' and not '!',
    // because the key state decides and not the event's modifiers.
    ASSERT_EQ(chars.size(), 3u);
    EXPECT_EQ(chars[0].wParam, (WPARAM)u'P');
    EXPECT_EQ(chars[0].lParam, downs[1].lParam);  // WM_CHAR carries its key's lParam
    EXPECT_EQ(chars[1].wParam, (WPARAM)u'p');
    EXPECT_EQ(chars[2].wParam, (WPARAM)u'1');
    EXPECT_FALSE(GetKeyState(VK_SHIFT) < 0);
}

// A German desktop layout as SDL reports it: the key at the US "Y" types "z", Shift+7 types "/",
// and a dead accent types nothing until the next letter brings the composed one. The virtual keys stay those of the key's place; the characters are the layout's, through
// TranslateMessage and through ToUnicodeEx while the press is handled.
TEST_F(WindowTest, CharactersAreTheOnesTheDesktopsLayoutTyped)
{
    // The text event replaces the key's US character: 'z' is expected alone, with no 'y' beside
    // it.
    PushKey(SDL_SCANCODE_Y, true);
    PushText("z");
    PushKey(SDL_SCANCODE_Y, false);
    PushKey(SDL_SCANCODE_LSHIFT, true, KMOD_LSHIFT);
    PushKey(SDL_SCANCODE_7, true, KMOD_LSHIFT);
    PushText("/");
    PushKey(SDL_SCANCODE_7, false, KMOD_LSHIFT);
    PushKey(SDL_SCANCODE_LSHIFT, false);
    // No text follows this press, and the expected list has no '=' for it. Backspace further down
    // has no text either, yet still gives its control character.
    PushKey(SDL_SCANCODE_EQUALS, true);  // the dead acute accent
    PushKey(SDL_SCANCODE_EQUALS, false);
    PushKey(SDL_SCANCODE_E, true);
    // UTF-8 for U+00E9: two bytes go in and one WM_CHAR comes out.
    PushText("\xC3\xA9");
    PushKey(SDL_SCANCODE_E, false);
    PushKey(SDL_SCANCODE_BACKSPACE, true);  // no text for it: the table's control character
    Pump();
    std::vector<char16_t> typed;
    for (const Seen& s : g_seen)
        if (s.message == WM_CHAR) typed.push_back(char16_t(s.wParam));
    EXPECT_EQ(typed, (std::vector<char16_t>{u'z', u'/', u'\u00e9', u'\b'}));
    auto downs = Of(WM_KEYDOWN);
    ASSERT_FALSE(downs.empty());
    EXPECT_EQ(downs[0].wParam, (WPARAM)'Y');
}

// For letters Shift and Caps Lock cancel each other, so Q with both gives 'q', while Caps Lock
// leaves the digit 2 alone. Keys that type nothing, such as F1, Shift and Left, return a count of
// 0.
TEST(KeyboardLayout, ToUnicodeExGivesUsCharacters)
{
    struct Case {
        UINT vk;
        bool shift, caps, ctrl;
        int count;
        char16_t ch;
    };
    const Case cases[] = {
        {'Q', false, false, false, 1, u'q'},      {'Q', true, false, false, 1, u'Q'},
        {'Q', false, true, false, 1, u'Q'},       {'Q', true, true, false, 1, u'q'},
        {'C', false, false, true, 1, 0x03},       {'2', true, false, false, 1, u'@'},
        {'2', false, true, false, 1, u'2'},       {VK_OEM_MINUS, true, false, false, 1, u'_'},
        {VK_OEM_7, true, false, false, 1, u'"'},  {VK_OEM_5, false, false, false, 1, u'\\'},
        {VK_SPACE, false, false, false, 1, u' '}, {VK_RETURN, false, false, false, 1, u'\r'},
        {VK_BACK, false, false, false, 1, u'\b'}, {VK_NUMPAD7, false, false, false, 1, u'7'},
        {VK_F1, false, false, false, 0, 0},       {VK_SHIFT, true, false, false, 0, 0},
        {VK_LEFT, false, false, false, 0, 0},
    };
    for (const Case& c : cases) {
        BYTE state[256] = {};
        // The high bit of a state byte means held and the low bit means toggled on, which is why
        // Caps Lock gets 0x01 and the others 0x80.
        if (c.shift) state[VK_SHIFT] = 0x80;
        if (c.caps) state[VK_CAPITAL] = 0x01;
        if (c.ctrl) state[VK_CONTROL] = 0x80;
        // The filler differs from the expected characters, so a returned count of 1 with nothing
        // written is caught.
        WCHAR buf[2] = {0xAAAA, 0xAAAA};
        int n = ToUnicodeEx(c.vk, 0, state, buf, 1, 0, GetKeyboardLayout(0));
        EXPECT_EQ(n, c.count) << "vk " << c.vk;
        if (n == 1) {
            EXPECT_EQ(buf[0], c.ch) << "vk " << c.vk;
        }
    }
    BYTE state[256] = {};
    WCHAR buf[1];
    // Bit 15 of the scan code marks a release: 0x801E is A's 0x1E with that bit set, and it types
    // nothing.
    EXPECT_EQ(ToUnicodeEx('A', 0x801E, state, buf, 1, 0, GetKeyboardLayout(0)), 0);  // a release
}

TEST_F(WindowTest, MouseMessagesCarryClientCoordinatesInSixteenBits)
{
    SDL_Event e{};
    e.type = SDL_MOUSEMOTION;
    e.motion.windowID = SdlId();
    e.motion.x = 10;
    e.motion.y = 10;
    SDL_PushEvent(&e);
    e.motion.x = -5;  // a captured pointer left of the window
    // Does not fit in 16 bits; the message carries 70000 - 65536 = 4464.
    e.motion.y = 70000;
    SDL_PushEvent(&e);
    SDL_Event b{};
    b.type = SDL_MOUSEBUTTONDOWN;
    b.button.windowID = SdlId();
    b.button.button = SDL_BUTTON_RIGHT;
    b.button.clicks = 2;  // the second press of a double click
    b.button.x = 300;
    b.button.y = 150;
    SDL_PushEvent(&b);
    // The event is reused, so the release has the same button and position as the press.
    b.type = SDL_MOUSEBUTTONUP;
    SDL_PushEvent(&b);
    Pump();

    auto moves = Of(WM_MOUSEMOVE);
    ASSERT_EQ(moves.size(), 1u);  // moves in a row collapse into the last
    // -5 in 16 bits is 0xFFFB. LOWORD leaves it unsigned, while GET_X_LPARAM brings the sign back.
    EXPECT_EQ(LOWORD(moves[0].lParam), 0xFFFB);
    EXPECT_EQ(GET_X_LPARAM(moves[0].lParam), -5);
    EXPECT_EQ(HIWORD(moves[0].lParam), 70000 & 0xFFFF);
    ASSERT_EQ(Of(WM_RBUTTONDOWN).size(), 1u);  // no CS_DBLCLKS: no double-click message
    EXPECT_TRUE(Of(WM_RBUTTONDBLCLK).empty());
    EXPECT_EQ(Of(WM_RBUTTONDOWN)[0].lParam, MAKELPARAM(300, 150));
    EXPECT_EQ(Of(WM_RBUTTONUP).size(), 1u);
}

TEST(WindowDoubleClicks, AClassWithDoubleClicksGetsThem)
{
    Register("MsgTestDbl", CS_DBLCLKS);
    HWND hwnd = CreateWindowExA(0, "MsgTestDbl", "", WS_POPUP, 0, 0, 64, 64, nullptr, nullptr,
                                nullptr, nullptr);
    ASSERT_NE(hwnd, nullptr);
    ShowWindow(hwnd, SW_SHOW);
    g_seen.clear();
    SDL_Event b{};
    b.type = SDL_MOUSEBUTTONDOWN;
    b.button.windowID = SDL_GetWindowID(zn::win32::SdlWindowOf(hwnd));
    b.button.button = SDL_BUTTON_LEFT;
    // One event is enough: the double click is taken from SDL's click count, with no earlier press
    // pushed.
    b.button.clicks = 2;
    SDL_PushEvent(&b);
    MSG msg;
    while (PeekMessageA(&msg, nullptr, 0, 0, PM_REMOVE)) DispatchMessageA(&msg);
    EXPECT_EQ(Of(WM_LBUTTONDBLCLK).size(), 1u);
    // Comes before the drain, so that the loop below also removes the WM_QUIT this posts.
    DestroyWindow(hwnd);
    while (PeekMessageA(&msg, nullptr, 0, 0, PM_REMOVE)) {}
}

// Follows the whole chain: SDL's close event becomes WM_CLOSE, the default procedure destroys the
// window, WM_DESTROY posts the quit with g_quitCode, and Pump() hands out 3.
TEST_F(WindowTest, ClosingTheWindowDestroysItAndQuits)
{
    g_quitCode = 3;
    SDL_Event e{};
    e.type = SDL_WINDOWEVENT;
    e.window.event = SDL_WINDOWEVENT_CLOSE;
    e.window.windowID = SdlId();
    SDL_PushEvent(&e);
    int code = -1;
    EXPECT_TRUE(Pump(&code));
    EXPECT_EQ(code, 3);
    EXPECT_EQ(Of(WM_CLOSE).size(), 1u);
    EXPECT_EQ(Of(WM_DESTROY).size(), 1u);
    EXPECT_FALSE(IsWindow(m_hwnd));
    // The checks above are EXPECTs, so this reset is reached even when one of them fails.
    g_quitCode = 0;
}

// Alt comes from the event's modifiers alone, as no Alt key is pressed. In 0x203E0001 it shows as
// bit 29, next to scan code 0x3E and repeat count 1.
TEST_F(WindowTest, AltF4ClosesThroughTheDefaultProcedure)
{
    PushKey(SDL_SCANCODE_F4, true, KMOD_LALT);
    EXPECT_TRUE(Pump());
    auto sys = Of(WM_SYSKEYDOWN);
    ASSERT_EQ(sys.size(), 1u);
    EXPECT_EQ((DWORD)sys[0].lParam, 0x203E0001u);
    EXPECT_EQ(Of(WM_DESTROY).size(), 1u);
}

TEST_F(WindowTest, TerminationSignalClosesTheWindowNormally)
{
    // The default action of SIGTERM would end the test process, so a handler has to be in place by
    // now.
    raise(SIGTERM);
    bool quit = false;
    // The close need not be queued when raise() returns, so the loop polls up to 200 times, 5 ms
    // apart, about one second in all.
    for (int i = 0; i < 200 && !quit; ++i) {
        quit = Pump();
        if (!quit) SDL_Delay(5);
    }
    EXPECT_TRUE(quit);
    EXPECT_EQ(Of(WM_CLOSE).size(), 1u);
    EXPECT_EQ(Of(WM_DESTROY).size(), 1u);
}

// The quit is posted first and still comes out last, so work already queued is not lost when a
// program decides to quit.
TEST_F(WindowTest, PostedMessagesComeBeforeQuitAndWaitMessageSeesThem)
{
    PostQuitMessage(7);
    PostMessageA(m_hwnd, WM_USER + 1, 11, 22);
    WaitMessage();  // returns at once: something is queued
    MSG msg;
    ASSERT_TRUE(PeekMessageA(&msg, nullptr, 0, 0, PM_REMOVE));
    EXPECT_EQ(msg.message, (UINT)(WM_USER + 1));
    EXPECT_EQ(msg.wParam, (WPARAM)11);
    ASSERT_TRUE(PeekMessageA(&msg, nullptr, 0, 0, PM_REMOVE));
    EXPECT_EQ(msg.message, (UINT)WM_QUIT);
    EXPECT_EQ(msg.wParam, (WPARAM)7);
    // WM_QUIT is delivered once; taking it leaves the queue empty.
    EXPECT_FALSE(PeekMessageA(&msg, nullptr, 0, 0, PM_REMOVE));
}

TEST_F(WindowTest, FocusChangesActivateAndDeactivate)
{
    std::vector<Uint32> observed;
    int observer =
        zn::win32::AddSdlEventObserver([&](const SDL_Event& e) { observed.push_back(e.type); });
    // Shift is pressed and not released, so only the focus loss can clear it.
    PushKey(SDL_SCANCODE_LSHIFT, true, KMOD_LSHIFT);
    SDL_Event e{};
    e.type = SDL_WINDOWEVENT;
    e.window.windowID = SdlId();
    e.window.event = SDL_WINDOWEVENT_FOCUS_LOST;
    SDL_PushEvent(&e);
    Pump();
    EXPECT_FALSE(GetKeyState(VK_SHIFT) < 0);  // no key stays held across a focus loss
    auto activate = Of(WM_ACTIVATE);
    ASSERT_EQ(activate.size(), 1u);
    EXPECT_EQ(LOWORD(activate[0].wParam), WA_INACTIVE);
    EXPECT_EQ(Of(WM_ACTIVATEAPP).at(0).wParam, (WPARAM)FALSE);
    EXPECT_FALSE(zn::win32::HasFocus(m_hwnd));

    g_seen.clear();
    e.window.event = SDL_WINDOWEVENT_FOCUS_GAINED;
    SDL_PushEvent(&e);
    SDL_PushEvent(&e);  // a repeated gain changes nothing
    Pump();
    activate = Of(WM_ACTIVATE);
    ASSERT_EQ(activate.size(), 1u);
    EXPECT_EQ(LOWORD(activate[0].wParam), WA_ACTIVE);
    EXPECT_TRUE(zn::win32::HasFocus(m_hwnd));
    zn::win32::RemoveSdlEventObserver(observer);
    // The observer sees the raw SDL events, so the repeated focus gain is listed although it
    // caused no second WM_ACTIVATE.
    EXPECT_EQ(observed, (std::vector<Uint32>{SDL_KEYDOWN, SDL_WINDOWEVENT, SDL_WINDOWEVENT,
                                             SDL_WINDOWEVENT}));
}

// Goes through the calls of a switch to full screen. No loop runs, so the style, the size and
// WM_SIZE all have to take effect inside the calls.
TEST_F(WindowTest, FullScreenStylesAndPlacement)
{
    SetWindowLongA(m_hwnd, GWL_STYLE, GetWindowLongA(m_hwnd, GWL_STYLE) | WS_POPUP | WS_VISIBLE);
    SetWindowLongA(m_hwnd, GWL_EXSTYLE, WS_EX_TOPMOST | WS_EX_APPWINDOW);
    g_seen.clear();
    ASSERT_TRUE(SetWindowPos(m_hwnd, HWND_TOPMOST, 0, 0, 640, 480, SWP_SHOWWINDOW));
    RECT rc;
    GetClientRect(m_hwnd, &rc);
    EXPECT_EQ(rc.right, 640);
    EXPECT_EQ(rc.bottom, 480);
    auto sizes = Of(WM_SIZE);
    ASSERT_EQ(sizes.size(), 1u);
    // Width is in the low word and height in the high word: 640 by 480 is 0x01E00280.
    EXPECT_EQ(sizes[0].lParam, MAKELPARAM(640, 480));
    EXPECT_TRUE(GetWindowLongA(m_hwnd, GWL_STYLE) & WS_POPUP);
    EXPECT_TRUE(GetWindowLongA(m_hwnd, GWL_STYLE) & WS_VISIBLE);
    SetWindowLongA(m_hwnd, GWL_STYLE, WS_VISIBLE | WS_CAPTION | WS_MINIMIZEBOX);
    // The new style replaces the old one, so WS_POPUP is gone: WS_VISIBLE 0x10000000, WS_CAPTION
    // 0x00C00000 and WS_MINIMIZEBOX 0x00020000 add up to this value.
    EXPECT_EQ((DWORD)GetWindowLongA(m_hwnd, GWL_STYLE), 0x10C20000u);
}

}  // namespace

#include "tests/support/test_support.h"

namespace {

// Nobody can press a button during a test run, so the call answers at once, with OK or Yes to suit
// the buttons asked for. The trace line holds the caption before the text, and the wide version
// writes the same form.
TEST(MessageBoxes, AreTracedAndAnsweredWithoutADialog)
{
    zn::test::TraceCapture trace;
    EXPECT_EQ(MessageBoxA(nullptr, "Error creating graphics.", "QRN", MB_OK | MB_ICONERROR), IDOK);
    EXPECT_EQ(MessageBoxW(nullptr, u"Quit?", u"QRN", MB_YESNO), IDYES);
    EXPECT_TRUE(trace.Contains("MessageBox: QRN: Error creating graphics.\n"));
    EXPECT_TRUE(trace.Contains("MessageBox: QRN: Quit?\n"));
}

}  // namespace
