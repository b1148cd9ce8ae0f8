// The thread's message queue, fed by SDL's events.
//
// Posted messages are taken before input, and WM_QUIT only when no posted message is left, as on
// Windows. Consecutive mouse moves collapse into the latest one. SDL's quit event (the last window
// closed, or SIGTERM / SIGINT through SDL's own signal handlers) becomes WM_CLOSE for every window,
// so the game leaves through its window procedure and its normal shutdown.
#include "platform/win32/paths.h"
#include "platform/win32/sdl_bridge.h"
#include "platform/win32/src/input.h"
#include "platform/win32/src/internal.h"
#include "platform/win32/src/windows_internal.h"

#include <algorithm>
#include <deque>
#include <map>
#include <mutex>

namespace zn::win32 {
namespace {

// Turns SDL events into Windows messages and hands them out through the usual peek, get, translate
// and dispatch calls. PumpSdlEvents polls SDL, shows each event to the observers and then
// translates it, which fills the input queue or posts a message. Readers are served by Take, which
// looks at the posted queue, then the quit flag, then input. The mutex covers the posted queue
// alone and is not recursive; PostMessageA and HasMessageFor lock it themselves, so neither may be
// called while it is held. Sent messages bypass the queues.
std::mutex g_postedMutex;  // PostMessageA may come from any thread
std::deque<MSG> g_posted;
std::deque<MSG> g_input;  // main thread only
bool g_quit = false;
int g_quitCode = 0;
DWORD g_lastMessageTime = 0;
// Never destroyed: layers whose objects outlive main (the mouse of a static holder) still
// unregister from it during static destruction.
std::map<int, std::function<void(const SDL_Event&)>>& g_observers =
    *new std::map<int, std::function<void(const SDL_Event&)>>();
int g_nextObserver = 1;
// Set by MarkWindowThread and PeekMessageA for the calling thread; PostMessageA checks the window
// handle only where it is true.
thread_local bool t_windowThread = false;

// A null hwnd accepts messages of every window, and a range of 0 to 0 accepts every message
// number. Otherwise both ends of the range are included.
bool Matches(const MSG& m, HWND hwnd, UINT lo, UINT hi)
{
    if (hwnd && m.hwnd != hwnd) return false;
    if (lo == 0 && hi == 0) return true;
    return m.message >= lo && m.message <= hi;
}

MSG Make(HWND hwnd, UINT message, WPARAM wParam, LPARAM lParam)
{
    MSG m{};
    m.hwnd = hwnd;
    m.message = message;
    m.wParam = wParam;
    m.lParam = lParam;
    m.time = timeGetTime();
    GetCursorPos(&m.pt);
    return m;
}

// Each coordinate is cut to 16 bits so that a negative one cannot spill into the other half: x =
// -5 becomes 0xFFFB, which a reader must sign-extend to get -5 back.
LPARAM ClientPoint(int x, int y) { return MAKELPARAM(x & 0xFFFF, y & 0xFFFF); }

void MouseButton(const SDL_MouseButtonEvent& b)
{
    Window* w = WindowOfSdlId(b.windowID);
    if (!w) return;
    UINT base;
    switch (b.button) {
    case SDL_BUTTON_LEFT:
        base = WM_LBUTTONDOWN;
        break;
    case SDL_BUTTON_RIGHT:
        base = WM_RBUTTONDOWN;
        break;
    case SDL_BUTTON_MIDDLE:
        base = WM_MBUTTONDOWN;
        break;
    default:
        return;
    }
    UINT message = base;
    // Relies on the Windows numbering, where a button's down, up and double-click messages follow
    // one another: 0x0201, 0x0202 and 0x0203 for the left one. SDL counts rapid clicks upwards, so
    // presses 1 to 4 give down, double, down, double.
    if (b.type == SDL_MOUSEBUTTONUP)
        message = base + 1;
    else if ((w->classStyle & CS_DBLCLKS) && b.clicks >= 2 && b.clicks % 2 == 0)
        message = base + 2;  // a double click, only for classes that ask for one
    PostInput(Make(w->handle, message, MouseKeyBits(), ClientPoint(b.x, b.y)), false);
}

void WindowEvent(const SDL_WindowEvent& e)
{
    Window* w = WindowOfSdlId(e.windowID);
    if (!w || w->destroying) return;
    switch (e.event) {
    case SDL_WINDOWEVENT_FOCUS_GAINED:
        if (!w->active) {
            // The other windows lose activation before this one gains it, so that two are not
            // active together.
            EachWindow(
                [](Window& other, void* self) {
                    if (&other != self && other.active) Activate(other, false);
                },
                w);
            if (WindowOf(w->handle)) Activate(*w, true);
        }
        break;
    case SDL_WINDOWEVENT_FOCUS_LOST:
        Activate(*w, false);
        break;
    case SDL_WINDOWEVENT_SIZE_CHANGED:
    case SDL_WINDOWEVENT_MINIMIZED:
    case SDL_WINDOWEVENT_MAXIMIZED:
    case SDL_WINDOWEVENT_RESTORED:
    case SDL_WINDOWEVENT_MOVED:
        TellSize(*w);
        break;
    case SDL_WINDOWEVENT_CLOSE:
        // One pending WM_CLOSE is enough; repeated close requests would otherwise pile up before
        // the first is handled.
        if (!HasMessageFor(w->handle, WM_CLOSE)) PostMessageA(w->handle, WM_CLOSE, 0, 0);
        break;
    default:
        break;
    }
}

}  // namespace

// Only the last queued entry may be replaced, which keeps moves in order with clicks and keys:
// moves to (10,10) and (12,11) leave just the second, while move, button down, move stays three
// messages.
void PostInput(const MSG& msg, bool coalesceMouseMove)
{
    if (coalesceMouseMove && !g_input.empty() && g_input.back().message == WM_MOUSEMOVE &&
        g_input.back().hwnd == msg.hwnd) {
        g_input.back() = msg;
        return;
    }
    g_input.push_back(msg);
}

// Never a message of Windows; never handed out.
constexpr UINT kReleaseKeys = 0xFFFFFFFFu;

// Queues a marker instead of releasing the keys at once, so that input already waiting is read
// before the release takes effect. TakeFrom acts on it when a removing read finds it at the front.
void PostKeyRelease()
{
    MSG m{};
    m.message = kReleaseKeys;
    g_input.push_back(m);
}

void DropMessagesOf(HWND hwnd)
{
    // The marker has a null hwnd, so without the second test a call with a null hwnd would discard
    // pending key releases.
    std::erase_if(g_input,
                  [&](const MSG& m) { return m.hwnd == hwnd && m.message != kReleaseKeys; });
    std::lock_guard lock(g_postedMutex);
    std::erase_if(g_posted, [&](const MSG& m) { return m.hwnd == hwnd; });
}

// Looks at posted messages alone; waiting input and the quit flag are not seen.
bool HasMessageFor(HWND hwnd, UINT message)
{
    std::lock_guard lock(g_postedMutex);
    for (const MSG& m : g_posted)
        if (m.hwnd == hwnd && m.message == message) return true;
    return false;
}

void TranslateSdlEvent(const SDL_Event& event)
{
    switch (event.type) {
    case SDL_KEYDOWN:
    case SDL_KEYUP: {
        Window* w = WindowOfSdlId(event.key.windowID);
        if (!w) {
            // Keys go to the active window, as on Windows; offscreen events may name none.
            EachWindow(
                [](Window& candidate, void* out) {
                    if (candidate.active) *static_cast<Window**>(out) = &candidate;
                },
                &w);
        }
        UINT message;
        WPARAM wParam;
        LPARAM lParam;
        if (w && KeyMessageOf(event.key, &message, &wParam, &lParam))
            PostInput(Make(w->handle, message, wParam, lParam), false);
        break;
    }
    case SDL_TEXTINPUT:
        // Typed text queues no message here; WM_CHAR is built by TranslateMessage from the key
        // message.
        NoteTypedText(event.text.text);
        break;
    case SDL_MOUSEMOTION:
        if (Window* w = WindowOfSdlId(event.motion.windowID))
            PostInput(Make(w->handle, WM_MOUSEMOVE, MouseKeyBits(),
                           ClientPoint(event.motion.x, event.motion.y)),
                      true);
        break;
    case SDL_MOUSEBUTTONDOWN:
    case SDL_MOUSEBUTTONUP:
        MouseButton(event.button);
        break;
    case SDL_MOUSEWHEEL:
        if (Window* w = WindowOfSdlId(event.wheel.windowID)) {
            // One notch is WHEEL_DELTA, 120, and the signed result goes into the high word of
            // wParam: y = -1 gives -120, masked to 0xFF88. A flipped wheel reports the opposite
            // sign, so that is turned back first.
            int delta = event.wheel.y * WHEEL_DELTA;
            if (event.wheel.direction == SDL_MOUSEWHEEL_FLIPPED) delta = -delta;
            POINT p{0, 0};
            GetCursorPos(&p);  // the wheel message carries screen coordinates
            PostInput(Make(w->handle, WM_MOUSEWHEEL, MAKEWPARAM(MouseKeyBits(), delta & 0xFFFF),
                           ClientPoint(p.x, p.y)),
                      false);
        }
        break;
    case SDL_WINDOWEVENT:
        WindowEvent(event.window);
        break;
    case SDL_QUIT: {
        bool any = false;
        // A window already being destroyed counts as present but gets no WM_CLOSE. With no window
        // at all nobody could receive one, so the quit flag is set directly.
        EachWindow(
            [](Window& w, void* anyWindow) {
                *static_cast<bool*>(anyWindow) = true;
                if (!w.destroying && !HasMessageFor(w.handle, WM_CLOSE))
                    PostMessageA(w.handle, WM_CLOSE, 0, 0);
            },
            &any);
        if (!any) PostQuitMessage(0);
        break;
    }
    default:
        break;
    }
}

void MarkWindowThread() { t_windowThread = true; }

void PumpSdlEvents()
{
    // Comes before the SDL check, so it is polled even while SDL's event subsystem is not running.
    PollSingleInstance();
    if (!SDL_WasInit(SDL_INIT_EVENTS)) return;
    SDL_Event event;
    while (SDL_PollEvent(&event)) {
        // An observer may remove itself (or another) while it is called.
        std::vector<int> ids;
        // Walking copied ids stays valid when the map changes, and the fresh lookup skips an
        // observer that an earlier one removed. One added during a callback first sees the next
        // event.
        for (auto& [id, observer] : g_observers) ids.push_back(id);
        for (int id : ids) {
            auto it = g_observers.find(id);
            if (it != g_observers.end()) it->second(event);
        }
        TranslateSdlEvent(event);
    }
}

// Ids count up from 1 and are not reused, so a late removal cannot hit a newer observer. The map
// is ordered by id, so observers run in the order they were added.
int AddSdlEventObserver(std::function<void(const SDL_Event&)> observer)
{
    int id = g_nextObserver++;
    g_observers[id] = std::move(observer);
    return id;
}

void RemoveSdlEventObserver(int id) { g_observers.erase(id); }

}  // namespace zn::win32

using namespace zn::win32;

namespace {
// Finds the oldest matching message. Without remove the queue stays as it is and key releases
// remain pending. With a marker and then a key down queued, a removing call releases the keys
// first and then returns the key down. A marker further back is stepped over until everything
// before it is gone.
bool TakeFrom(std::deque<MSG>& queue, LPMSG msg, HWND hwnd, UINT lo, UINT hi, bool remove)
{
    // Key releases ahead of everything else take effect as they come to the front.
    while (remove && !queue.empty() && queue.front().message == kReleaseKeys) {
        ReleaseKeyState();
        queue.pop_front();
    }
    for (auto it = queue.begin(); it != queue.end(); ++it) {
        if (it->message != kReleaseKeys && Matches(*it, hwnd, lo, hi)) {
            *msg = *it;
            if (remove) queue.erase(it);
            return true;
        }
    }
    return false;
}

bool Take(LPMSG msg, HWND hwnd, UINT lo, UINT hi, bool remove)
{
    {
        std::lock_guard lock(g_postedMutex);
        if (TakeFrom(g_posted, msg, hwnd, lo, hi, remove)) return true;
    }
    // WM_QUIT passes every filter, as on Windows.
    if (g_quit) {
        *msg = Make(nullptr, WM_QUIT, (WPARAM)g_quitCode, 0);
        // Clearing the flag delivers WM_QUIT once; a peek that does not remove leaves it set.
        if (remove) g_quit = false;
        return true;
    }
    if (TakeFrom(g_input, msg, hwnd, lo, hi, remove)) {
        // Only input that really leaves the queue is noted; peeked and posted messages are not.
        if (remove) NoteMessageTaken(*msg);
        return true;
    }
    return false;
}

// A lone key-release marker does not count, because it would end WaitMessage for something no
// caller can receive.
bool AnyMessage()
{
    std::lock_guard lock(g_postedMutex);
    return !g_posted.empty() || g_quit ||
           std::any_of(g_input.begin(), g_input.end(),
                       [](const MSG& m) { return m.message != kReleaseKeys; });
}
}  // namespace

BOOL PeekMessageA(LPMSG msg, HWND hwnd, UINT filterMin, UINT filterMax, UINT remove)
{
    if (!msg) return FALSE;
    // Whoever peeks is taken for the window thread, which turns on the handle check in
    // PostMessageA.
    t_windowThread = true;
    PumpSdlEvents();
    if (!Take(msg, hwnd, filterMin, filterMax, (remove & PM_REMOVE) != 0)) return FALSE;
    // GetMessageTime reports this value. A peek without removal updates it too, and an empty
    // result leaves it unchanged.
    g_lastMessageTime = msg->time;
    return TRUE;
}

BOOL WaitMessage()
{
    PumpSdlEvents();
    while (!AnyMessage()) {
        // Wakes for SDL events at once, and every 50 ms for messages posted by other threads
        // and for a second instance asking to raise the window.
        if (SDL_WasInit(SDL_INIT_EVENTS))
            SDL_WaitEventTimeout(nullptr, 50);
        else
            SDL_Delay(50);
        // The wait was given no event to fill, so SDL keeps the event queued and it is collected
        // here.
        PumpSdlEvents();
    }
    return TRUE;
}

// Blocks until a message matches. Yields 0 for WM_QUIT, which ends the usual message loop, and -1
// when msg is null.
BOOL GetMessageA(LPMSG msg, HWND hwnd, UINT filterMin, UINT filterMax)
{
    if (!msg) return -1;
    while (!PeekMessageA(msg, hwnd, filterMin, filterMax, PM_REMOVE)) WaitMessage();
    return msg->message == WM_QUIT ? FALSE : TRUE;
}

BOOL TranslateMessage(const MSG* msg)
{
    if (!msg || (msg->message != WM_KEYDOWN && msg->message != WM_SYSKEYDOWN)) return FALSE;
    BYTE state[256];
    GetKeyboardState(state);
    WCHAR ch[2];
    // Bits 16 to 23 of lParam hold the scan code: 0x001E0001 gives 0x1E.
    UINT scan = (UINT)((msg->lParam >> 16) & 0xFF);
    // Exactly one character is needed; a key that gives none, a dead key or a longer sequence
    // posts nothing.
    if (ToUnicodeEx((UINT)msg->wParam, scan, state, ch, 2, 0, GetKeyboardLayout(0)) != 1)
        return FALSE;
    UINT message = msg->message == WM_KEYDOWN ? WM_CHAR : WM_SYSCHAR;
    MSG m = *msg;
    m.message = message;
    m.wParam = ch[0];
    std::lock_guard lock(g_postedMutex);
    // Posted messages go before input, so the character is read ahead of the next key: queued key
    // downs for A and B come out as A, its character, B, its character.
    g_posted.push_back(m);
    return TRUE;
}

// Messages with a null hwnd, and those whose window is gone or being destroyed, end here with 0.
LRESULT DispatchMessageA(const MSG* msg)
{
    if (!msg || !msg->hwnd) return 0;
    Window* w = WindowOf(msg->hwnd);
    if (!w || w->destroying) return 0;
    return Send(*w, msg->message, msg->wParam, msg->lParam);
}

// Kept as a flag, so two calls before WM_QUIT is taken produce a single WM_QUIT with the later
// exit code.
void PostQuitMessage(int exitCode)
{
    g_quit = true;
    g_quitCode = exitCode;
}

BOOL PostMessageA(HWND hwnd, UINT message, WPARAM wParam, LPARAM lParam)
{
    // The window table belongs to the window thread; a post from elsewhere is checked when it
    // is dispatched instead (a message for a window that is gone is dropped there).
    if (hwnd && t_windowThread && !IsWindow(hwnd)) {
        SetLastError(ERROR_INVALID_WINDOW_HANDLE);
        return FALSE;
    }
    MSG m{};
    m.hwnd = hwnd;
    m.message = message;
    m.wParam = wParam;
    m.lParam = lParam;
    m.time = timeGetTime();
    std::lock_guard lock(g_postedMutex);
    g_posted.push_back(m);
    return TRUE;
}

// The thread id is ignored, and the message joins the one posted queue with a null hwnd.
// DispatchMessageA drops such messages, so the message loop has to handle them itself.
BOOL PostThreadMessageA(DWORD, UINT message, WPARAM wParam, LPARAM lParam)
{
    return PostMessageA(nullptr, message, wParam, lParam);
}

// Goes to Send at once, ahead of anything queued. A result of 0 may also mean that the window was
// not found, in which case the last error is set.
LRESULT SendMessageA(HWND hwnd, UINT message, WPARAM wParam, LPARAM lParam)
{
    Window* w = WindowOf(hwnd);
    if (!w) {
        SetLastError(ERROR_INVALID_WINDOW_HANDLE);
        return 0;
    }
    return Send(*w, message, wParam, lParam);
}

// Closing runs in steps, each sent back to the window so that its procedure can step in: Alt+F4
// becomes SC_CLOSE, that becomes WM_CLOSE, and that destroys the window.
LRESULT DefWindowProcA(HWND hwnd, UINT message, WPARAM wParam, LPARAM lParam)
{
    switch (message) {
    case WM_NCCREATE:
        // Windows gives up creating a window whose WM_NCCREATE answer is zero.
        return TRUE;
    case WM_CLOSE:
        DestroyWindow(hwnd);
        return 0;
    case WM_SYSKEYDOWN:
        // Bit 29 of lParam tells that Alt was held.
        if (wParam == VK_F4 && ((lParam >> 29) & 1)) SendMessageA(hwnd, WM_SYSCOMMAND, SC_CLOSE, 0);
        return 0;
    case WM_SYSCOMMAND:
        // Windows uses the low four bits of the command itself, so 0xF063 still counts as
        // SC_CLOSE, 0xF060.
        if ((wParam & 0xFFF0) == SC_CLOSE) SendMessageA(hwnd, WM_CLOSE, 0, 0);
        return 0;
    default:
        return 0;
    }
}

DWORD GetMessageTime() { return g_lastMessageTime; }

namespace {
// Shows no dialog and waits for nobody: the text goes to the debug output and stderr, and the
// answer is fixed. The low four bits of type are the button set, so MB_YESNO with a question icon,
// 0x24, reduces to 4 and yields IDYES.
int Box(const std::u16string& text, const std::u16string& caption, UINT type)
{
    std::u16string line = u"MessageBox: " + caption + u": " + text + u"\n";
    OutputDebugStringA(Utf16ToAnsi(line).c_str());
    fputs(Utf16ToUtf8(line).c_str(), stderr);
    UINT buttons = type & 0xF;
    return (buttons == MB_YESNO || buttons == MB_YESNOCANCEL) ? IDYES : IDOK;
}
}  // namespace

int MessageBoxA(HWND, LPCSTR text, LPCSTR caption, UINT type)
{
    return Box(AnsiToUtf16(text ? text : ""), AnsiToUtf16(caption ? caption : ""), type);
}

int MessageBoxW(HWND, LPCWSTR text, LPCWSTR caption, UINT type)
{
    // A std::u16string must not be built from a null pointer, so null becomes an empty text first.
    return Box(text ? text : u"", caption ? caption : u"", type);
}
