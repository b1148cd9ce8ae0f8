// Window classes and windows over SDL windows.
//
// Each top-level window is one SDL window made with OpenGL, hidden until shown. Windows' own
// frame does not exist here: the client area is the whole SDL window, and a window's size is its
// client size. Activation follows Windows: showing a window activates it at once (WM_ACTIVATEAPP,
// WM_ACTIVATE, WM_SETFOCUS are sent before ShowWindow returns), which is also the only activation
// a window gets under a video driver that reports no focus (offscreen).
#include "platform/win32/paths.h"
#include "platform/win32/sdl_bridge.h"
#include "platform/win32/src/input.h"
#include "platform/win32/src/internal.h"
#include "platform/win32/src/windows_internal.h"

#include <map>
#include <memory>
#include <mutex>

namespace zn::win32 {
namespace {

// A registered class. Windows copy the name, procedure and style when they are made, so they hold
// no pointer into this record.
struct WindowClass {
    std::string name;
    WNDPROC proc;
    UINT style;
    ATOM atom;
};

std::vector<WindowClass> g_classes;
// Owns the windows, keyed by handle value. Handles only grow, so iteration runs from the oldest
// window to the newest.
std::map<uintptr_t, std::unique_ptr<Window>> g_windows;
// Raised by 0x10 before each use, so the first handle is 0x10010 and a handle is not given out
// twice.
uintptr_t g_nextWindow = 0x10000;
ATOM g_nextAtom = 0xC000;
// The display count of ShowCursor: the pointer shows while it is 0 or more.
int g_cursorCount = 0;
HCURSOR g_cursor = nullptr;
// Users of SDL video. Each window holds one reference, and GetDesktopSize takes one for the length
// of its query.
int g_videoRefs = 0;

// Below the range of window handles, which start at 0x10010.
const HWND kDesktop = reinterpret_cast<HWND>((uintptr_t)0x8000);

// Class names compare without regard to case. The pointer leads into g_classes, so registering or
// unregistering a class may invalidate it.
WindowClass* FindClass(const char* name)
{
    for (auto& c : g_classes)
        if (_stricmp(c.name.c_str(), name) == 0) return &c;
    return nullptr;
}

// SDL reads these attributes when it creates an OpenGL window, so they must be set before
// SDL_CreateWindow.
void SetGlAttributes()
{
    SDL_GL_SetAttribute(SDL_GL_DOUBLEBUFFER, 1);
    SDL_GL_SetAttribute(SDL_GL_RED_SIZE, 8);
    SDL_GL_SetAttribute(SDL_GL_GREEN_SIZE, 8);
    SDL_GL_SetAttribute(SDL_GL_BLUE_SIZE, 8);
    SDL_GL_SetAttribute(SDL_GL_DEPTH_SIZE, 24);
    SDL_GL_SetAttribute(SDL_GL_STENCIL_SIZE, 8);
    SDL_GL_SetAttribute(SDL_GL_CONTEXT_MAJOR_VERSION, 2);
    SDL_GL_SetAttribute(SDL_GL_CONTEXT_MINOR_VERSION, 1);
    SDL_GL_SetAttribute(SDL_GL_CONTEXT_PROFILE_MASK, SDL_GL_CONTEXT_PROFILE_COMPATIBILITY);
}

// Carries the style bits over to SDL. A popup is borderless even when caption bits are set. Call
// it after each change to style or exStyle, since SDL does not see those fields.
void ApplyStyle(Window& w)
{
    if (!w.sdl) return;
    bool popup = (w.style & WS_POPUP) != 0;
    SDL_SetWindowBordered(w.sdl, (!popup && (w.style & WS_CAPTION)) ? SDL_TRUE : SDL_FALSE);
    SDL_SetWindowResizable(w.sdl, (w.style & WS_THICKFRAME) ? SDL_TRUE : SDL_FALSE);
    SDL_SetWindowAlwaysOnTop(w.sdl, (w.exStyle & WS_EX_TOPMOST) ? SDL_TRUE : SDL_FALSE);
}

void ApplyCursor()
{
    // Before video starts only the count changes; InitSdlVideo calls this again, so an earlier
    // ShowCursor still takes effect.
    if (SDL_WasInit(SDL_INIT_VIDEO)) SDL_ShowCursor(g_cursorCount >= 0 ? SDL_ENABLE : SDL_DISABLE);
}

Window* ActiveWindow()
{
    // A window being destroyed is skipped even if its active flag is still set, so it is not
    // reported as the foreground window from inside its own last messages.
    for (auto& [id, w] : g_windows)
        if (w->active && !w->destroying) return w.get();
    return nullptr;
}

// Moves the activation to w (or away from every window for null).
void ActivateOnly(Window* w)
{
    // The old window is told it lost the activation before the new one hears that it gained it. If
    // w is already active, no messages are sent.
    Window* current = ActiveWindow();
    if (current == w) return;
    if (current) Activate(*current, false);
    if (w) Activate(*w, true);
}

// Shared by ShowWindow, SetWindowPos and RaiseWindow. The result is whether the window was visible
// before the call, not whether the call worked.
BOOL Show(Window& w, int command)
{
    BOOL wasVisible = w.visible ? TRUE : FALSE;
    HWND handle = w.handle;  // the procedure may destroy the window while it is told
    if (command == SW_HIDE) {
        if (w.visible) {
            Send(w, WM_SHOWWINDOW, FALSE, 0);
            // The reference w is dead if the procedure destroyed the window, so the handle is
            // looked up again before w is touched.
            if (!WindowOf(handle)) return wasVisible;
            SDL_HideWindow(w.sdl);
            w.visible = false;
            if (w.active) Activate(w, false);
        }
        return wasVisible;
    }
    // Read before everShown is set below, so that the first showing can end with a size and
    // position report.
    bool firstShow = !w.everShown;
    if (!w.visible) {
        Send(w, WM_SHOWWINDOW, TRUE, 0);
        if (!WindowOf(handle)) return wasVisible;
        SDL_ShowWindow(w.sdl);
        w.visible = true;
        w.everShown = true;
    }
    // Only the minimised or maximised state is handled here. SW_SHOW and the other commands that
    // fall to the default leave it as it is.
    switch (command) {
    case SW_SHOWMAXIMIZED:
        SDL_MaximizeWindow(w.sdl);
        break;
    case SW_SHOWMINIMIZED:
    case SW_MINIMIZE:
    case SW_SHOWMINNOACTIVE:
        SDL_MinimizeWindow(w.sdl);
        break;
    case SW_RESTORE:
    case SW_SHOWNORMAL:
        if (SDL_GetWindowFlags(w.sdl) & (SDL_WINDOW_MINIMIZED | SDL_WINDOW_MAXIMIZED))
            SDL_RestoreWindow(w.sdl);
        break;
    default:
        break;
    }
    // These four commands show or minimise without taking the activation. SW_SHOWMINIMIZED is not
    // among them, so it does activate the window.
    bool activates = command != SW_SHOWNA && command != SW_SHOWNOACTIVATE &&
                     command != SW_SHOWMINNOACTIVE && command != SW_MINIMIZE;
    if (activates) {
        SDL_RaiseWindow(w.sdl);
        ActivateOnly(&w);
    } else if (command == SW_MINIMIZE && w.active) {
        Activate(w, false);
    }
    // The activation messages above may have destroyed the window, hence the new lookup by handle.
    if (firstShow && WindowOf(handle)) TellSize(w);
    return wasVisible;
}

}  // namespace

// Finds a window by handle, or null. A window being destroyed is still found until DestroyWindow
// erases it, so callers that care test destroying. The pointer may die in any message sent, so
// look the handle up again after a Send before using it.
Window* WindowOf(HWND hwnd)
{
    auto it = g_windows.find(reinterpret_cast<uintptr_t>(hwnd));
    return it == g_windows.end() ? nullptr : it->second.get();
}

Window* WindowOfSdlId(Uint32 id)
{
    for (auto& [h, w] : g_windows)
        if (w->sdl && SDL_GetWindowID(w->sdl) == id) return w.get();
    return nullptr;
}

void EachWindow(void (*f)(Window&, void*), void* user)
{
    // The handles are copied first because f may create or destroy windows, which would upset a
    // loop over the map itself. Each is looked up again, so a window destroyed by an earlier call
    // is passed over.
    std::vector<HWND> handles;
    for (auto& [h, w] : g_windows) handles.push_back(w->handle);
    for (HWND h : handles)
        if (Window* w = WindowOf(h)) f(*w, user);
}

// Calls the procedure directly, without a queue, so its effects, including the destruction of w,
// have happened by the time this returns.
LRESULT Send(Window& w, UINT message, WPARAM wParam, LPARAM lParam)
{
    return w.proc ? w.proc(w.handle, message, wParam, lParam) : 0;
}

void Activate(Window& w, bool active)
{
    if (w.active == active) return;
    // Changed before any message goes out, so a procedure that asks for the same activation again
    // returns at once instead of recursing, and HasFocus already gives the new answer.
    w.active = active;
    HWND h = w.handle;
    if (active) {
        Send(w, WM_ACTIVATEAPP, TRUE, 0);
        // Each message may destroy the window, so the handle is checked before the next one is
        // sent.
        if (WindowOf(h)) Send(w, WM_ACTIVATE, WA_ACTIVE, 0);
        if (WindowOf(h)) Send(w, WM_SETFOCUS, 0, 0);
    } else {
        // Key releases are dealt with before the window hears that it is inactive.
        ReleaseSdlKeys();
        PostKeyRelease();
        Send(w, WM_ACTIVATE, WA_INACTIVE, 0);
        if (WindowOf(h)) Send(w, WM_ACTIVATEAPP, FALSE, 0);
        if (WindowOf(h)) Send(w, WM_KILLFOCUS, 0, 0);
    }
}

// Compares SDL's size and position with those last reported and sends WM_SIZE and WM_MOVE for what
// differs. Repeated calls with nothing changed stay silent, except that a minimised window is sent
// WM_SIZE each time.
void TellSize(Window& w)
{
    if (!w.sdl) return;
    Uint32 flags = SDL_GetWindowFlags(w.sdl);
    int width = 0, height = 0, x = 0, y = 0;
    SDL_GetWindowSize(w.sdl, &width, &height);
    SDL_GetWindowPosition(w.sdl, &x, &y);
    WPARAM kind = (flags & SDL_WINDOW_MINIMIZED)   ? SIZE_MINIMIZED
                  : (flags & SDL_WINDOW_MAXIMIZED) ? SIZE_MAXIMIZED
                                                   : SIZE_RESTORED;
    HWND h = w.handle;
    if (width != w.lastWidth || height != w.lastHeight || kind == SIZE_MINIMIZED) {
        w.lastWidth = width;
        w.lastHeight = height;
        // A minimised window reports a size of 0 by 0, as on Windows, while lastWidth and
        // lastHeight keep what SDL gave.
        Send(w, WM_SIZE, kind,
             MAKELPARAM(kind == SIZE_MINIMIZED ? 0 : width, kind == SIZE_MINIMIZED ? 0 : height));
    }
    // WM_SIZE may have destroyed the window, so the handle is tested before w is read.
    if (WindowOf(h) && (x != w.lastX || y != w.lastY)) {
        w.lastX = x;
        w.lastY = y;
        Send(w, WM_MOVE, 0, MAKELPARAM(x, y));
    }
}

void RaiseWindow(HWND hwnd)
{
    if (Window* w = WindowOf(hwnd)) {
        // Restored first, because SW_SHOW alone leaves a minimised window minimised.
        if (SDL_GetWindowFlags(w->sdl) & SDL_WINDOW_MINIMIZED) SDL_RestoreWindow(w->sdl);
        Show(*w, SW_SHOW);
    }
}

// Takes one reference to SDL video and starts it for the first. Pair each success with a
// QuitSdlVideo; a failure leaves the count unchanged and needs none.
bool InitSdlVideo()
{
    if (g_videoRefs == 0) {
        if (SDL_InitSubSystem(SDL_INIT_VIDEO | SDL_INIT_EVENTS) != 0) {
            OutputDebugStringA("SDL video could not start\n");
            return false;
        }
        SyncToggleKeys();
        // SDL's text says which character each press typed on the desktop's layout; the
        // characters still reach the game through TranslateMessage, as on Windows.
        SDL_StartTextInput();
    }
    ++g_videoRefs;
    ApplyCursor();
    return true;
}

void QuitSdlVideo()
{
    // The test for a positive count makes an extra call harmless to the counter. Only the last
    // reference shuts the subsystems down.
    if (g_videoRefs > 0 && --g_videoRefs == 0) {
        SDL_QuitSubSystem(SDL_INIT_VIDEO | SDL_INIT_EVENTS);
        ForgetTypedText();
    }
}

SDL_Window* SdlWindowOf(HWND hwnd)
{
    Window* w = WindowOf(hwnd);
    return w ? w->sdl : nullptr;
}

HWND HwndOfSdlWindow(SDL_Window* window)
{
    for (auto& [h, w] : g_windows)
        if (w->sdl == window) return w->handle;
    return nullptr;
}

bool IsMinimised(HWND hwnd)
{
    Window* w = WindowOf(hwnd);
    return w && (SDL_GetWindowFlags(w->sdl) & SDL_WINDOW_MINIMIZED);
}

bool HasFocus(HWND hwnd)
{
    Window* w = WindowOf(hwnd);
    return w && w->active;
}

void GetDesktopSize(int* width, int* height)
{
    int w = 0, h = 0;
    // Holds a reference only for the query. If a window already holds one, video keeps running;
    // otherwise it is started and stopped again here.
    bool started = InitSdlVideo();
    SDL_DisplayMode mode;
    if (started && SDL_GetDesktopDisplayMode(0, &mode) == 0) {
        w = mode.w;
        h = mode.h;
    }
    if (started) QuitSdlVideo();
    // With no video or no usable mode the answer is 1024 by 768, so callers never receive a zero
    // size.
    if (w <= 0 || h <= 0) {
        w = 1024;
        h = 768;
    }
    if (width) *width = w;
    if (height) *height = h;
}

}  // namespace zn::win32

using namespace zn::win32;

ATOM RegisterClassExA(const WNDCLASSEXA* wc)
{
    // A name below 0x10000 is an integer atom in Win32, not a string. That test stands before the
    // one that reads the first character, so such a value is not dereferenced.
    if (!wc || wc->cbSize != sizeof(WNDCLASSEXA) || !wc->lpfnWndProc || !wc->lpszClassName ||
        (uintptr_t)wc->lpszClassName < 0x10000 || !*wc->lpszClassName) {
        SetLastError(ERROR_INVALID_PARAMETER);
        return 0;
    }
    if (FindClass(wc->lpszClassName)) {
        SetLastError(ERROR_CLASS_ALREADY_EXISTS);
        return 0;
    }
    // The class stores the same atom that is returned; the counter moves on only afterwards. The
    // first class gets 0xC000 and the next 0xC001.
    g_classes.push_back({wc->lpszClassName, wc->lpfnWndProc, wc->style, g_nextAtom});
    return g_nextAtom++;
}

BOOL UnregisterClassA(LPCSTR className, HINSTANCE)
{
    if (!className) return FALSE;
    // A class stays registered while any window in the table carries its name, including one that
    // is being destroyed.
    for (auto& [h, w] : g_windows)
        if (_stricmp(w->className.c_str(), className) == 0) return FALSE;  // still in use
    for (auto it = g_classes.begin(); it != g_classes.end(); ++it)
        if (_stricmp(it->name.c_str(), className) == 0) {
            g_classes.erase(it);
            return TRUE;
        }
    SetLastError(ERROR_CANNOT_FIND_WND_CLASS);
    return FALSE;
}

HICON LoadIconA(HINSTANCE, LPCSTR) { return reinterpret_cast<HICON>((uintptr_t)0x20); }
HCURSOR LoadCursorA(HINSTANCE, LPCSTR) { return reinterpret_cast<HCURSOR>((uintptr_t)0x30); }
HMODULE GetModuleHandleA(LPCSTR name)
{
    // Only the null name, meaning the program itself, has a module: a fixed non-null token that is
    // not an address to read from.
    return name ? nullptr : reinterpret_cast<HMODULE>((uintptr_t)0x400000);
}

namespace {

// Both forms of the call: the title is kept in the ANSI code page for FindWindowA and
// GetWindowTextA, and shown from its full Unicode text.
HWND CreateWindowFrom(DWORD exStyle, LPCSTR className, const std::string& ansiTitle,
                      const std::string& utf8Title, DWORD style, int x, int y, int width,
                      int height, HWND parent, HMENU menu, HINSTANCE instance, LPVOID param)
{
    WindowClass* cls = className ? FindClass(className) : nullptr;
    if (!cls) {
        SetLastError(ERROR_CANNOT_FIND_WND_CLASS);
        return nullptr;
    }
    if (style & WS_CHILD) {
        SetLastError(ERROR_INVALID_PARAMETER);  // only top-level windows here
        return nullptr;
    }
    // This reference belongs to the window. Failure to make the SDL window gives it back here;
    // after that DestroyWindow does.
    if (!InitSdlVideo()) return nullptr;
    MarkWindowThread();
    // Default or non-positive sizes become 640 by 480 before anything uses them, so WM_CREATE sees
    // the real numbers.
    if (width == CW_USEDEFAULT || width <= 0) width = 640;
    if (height == CW_USEDEFAULT || height <= 0) height = 480;
    int sx = x == CW_USEDEFAULT ? (int)SDL_WINDOWPOS_UNDEFINED : x;
    // The test is on x on purpose: as in Win32, CW_USEDEFAULT in x makes y meaningless.
    int sy = x == CW_USEDEFAULT ? (int)SDL_WINDOWPOS_UNDEFINED : y;
    Uint32 flags = SDL_WINDOW_HIDDEN | SDL_WINDOW_OPENGL;
    SetGlAttributes();
    // The offscreen driver draws into a surface made once, at the window's first size, which
    // no later resize changes: it is made as large as the desktop, the largest mode a device
    // can ask for there, and the window then takes its own size.
    int surfaceW = width, surfaceH = height;
    const char* driver = SDL_GetCurrentVideoDriver();
    if (driver && std::strcmp(driver, "offscreen") == 0) {
        int desktopW = 0, desktopH = 0;
        GetDesktopSize(&desktopW, &desktopH);
        // For a window of 800 by 600 on a desktop of 1024 by 768 the surface is made 1024 by 768,
        // and the window is then set to 800 by 600.
        surfaceW = std::max(width, desktopW);
        surfaceH = std::max(height, desktopH);
    }
    SDL_Window* sdl = SDL_CreateWindow(utf8Title.c_str(), sx, sy, surfaceW, surfaceH, flags);
    if (sdl && (surfaceW != width || surfaceH != height)) SDL_SetWindowSize(sdl, width, height);
    if (!sdl)  // no GL at all: a plain window still carries the messages
        sdl = SDL_CreateWindow(utf8Title.c_str(), sx, sy, width, height, SDL_WINDOW_HIDDEN);
    if (!sdl) {
        OutputDebugStringA("CreateWindowExA: SDL could not make the window\n");
        QuitSdlVideo();
        SetLastError(ERROR_NOT_ENOUGH_MEMORY);
        return nullptr;
    }
    auto w = std::make_unique<Window>();
    g_nextWindow += 0x10;
    w->handle = reinterpret_cast<HWND>(g_nextWindow);
    w->className = cls->name;
    w->proc = cls->proc;
    w->classStyle = cls->style;
    w->title = ansiTitle;
    // WS_VISIBLE is kept out of the stored style because visible holds that state; GetWindowLongA
    // puts the bit back when asked.
    w->style = style & ~(DWORD)WS_VISIBLE;
    w->exStyle = exStyle;
    w->sdl = sdl;
    HWND hwnd = w->handle;
    Window& win = *w;
    // The window must be in the table before the first message, since its procedure may call
    // functions that look the handle up. Moving the pointer does not move the Window, so win stays
    // valid.
    g_windows[g_nextWindow] = std::move(w);
    ApplyStyle(win);

    // The structure lists height before width and y before x. x and y are passed as the caller
    // gave them, so they may still be CW_USEDEFAULT.
    CREATESTRUCTA cs{param,       instance,          menu,      parent, height, width, y, x,
                     (LONG)style, ansiTitle.c_str(), className, exStyle};
    // Creation fails if WM_NCCREATE returns 0, if WM_CREATE returns -1, or if the procedure
    // destroys the window during either. In the last case the cleanup has already run, so
    // DestroyWindow is called only when the handle still resolves.
    if (!Send(win, WM_NCCREATE, 0, (LPARAM)&cs) || !WindowOf(hwnd) ||
        Send(win, WM_CREATE, 0, (LPARAM)&cs) == -1 || !WindowOf(hwnd)) {
        if (WindowOf(hwnd)) DestroyWindow(hwnd);
        return nullptr;
    }
    OnClassWindowCreated(hwnd, win.className);
    // Shown last, after creation has succeeded, so the procedure gets WM_CREATE before any showing
    // or activation message.
    if (style & WS_VISIBLE) ShowWindow(hwnd, SW_SHOW);
    return hwnd;
}

}  // namespace

HWND CreateWindowExA(DWORD exStyle, LPCSTR className, LPCSTR title, DWORD style, int x, int y,
                     int width, int height, HWND parent, HMENU menu, HINSTANCE instance,
                     LPVOID param)
{
    // A null title becomes an empty one. The ANSI text goes through UTF-16 to UTF-8, the encoding
    // SDL expects.
    const std::string ansi = title ? title : "";
    return CreateWindowFrom(exStyle, className, ansi, Utf16ToUtf8(AnsiToUtf16(ansi)), style, x, y,
                            width, height, parent, menu, instance, param);
}

HWND CreateWindowExW(DWORD exStyle, LPCWSTR className, LPCWSTR title, DWORD style, int x, int y,
                     int width, int height, HWND parent, HMENU menu, HINSTANCE instance,
                     LPVOID param)
{
    const std::string narrowClass = className ? Utf16ToAnsi(className) : std::string();
    const std::u16string wide = title ? title : u"";
    // A null class name is passed on as null so that the shared code reports it. The procedure
    // gets the ANSI form of the creation structure here too.
    return CreateWindowFrom(exStyle, className ? narrowClass.c_str() : nullptr, Utf16ToAnsi(wide),
                            Utf16ToUtf8(wide), style, x, y, width, height, parent, menu, instance,
                            param);
}

// Hides and deactivates the window, sends its last messages and then frees it. The handle resolves
// until the erase, so the procedure can still use it during WM_DESTROY and WM_NCDESTROY. The
// destroying flag blocks a nested destruction, which is why w remains valid across these sends.
BOOL DestroyWindow(HWND hwnd)
{
    Window* w = WindowOf(hwnd);
    if (!w || w->destroying) {
        SetLastError(ERROR_INVALID_WINDOW_HANDLE);
        return FALSE;
    }
    w->destroying = true;  // a procedure calling DestroyWindow again now gets FALSE
    if (w->visible) {
        SDL_HideWindow(w->sdl);
        w->visible = false;
    }
    if (w->active) Activate(*w, false);
    Send(*w, WM_DESTROY, 0, 0);
    Send(*w, WM_NCDESTROY, 0, 0);
    OnClassWindowDestroyed(hwnd);
    DropMessagesOf(hwnd);
    // The SDL window goes before the video reference, because giving up the last reference shuts
    // down the subsystem it belongs to.
    SDL_DestroyWindow(w->sdl);
    g_windows.erase(reinterpret_cast<uintptr_t>(hwnd));
    QuitSdlVideo();
    return TRUE;
}

BOOL IsWindow(HWND hwnd)
{
    Window* w = WindowOf(hwnd);
    // A window counts as gone as soon as its destruction starts, although WindowOf still finds it.
    return (w && !w->destroying) || IsRemoteWindow(hwnd) || hwnd == kDesktop;
}

BOOL ShowWindow(HWND hwnd, int command)
{
    // The remote test comes first: for such a handle the command is not used, and the result is
    // that of the request to raise it.
    if (IsRemoteWindow(hwnd)) return AskRemoteToRaise(hwnd) ? TRUE : FALSE;
    Window* w = WindowOf(hwnd);
    if (!w || w->destroying) {
        SetLastError(ERROR_INVALID_WINDOW_HANDLE);
        return FALSE;
    }
    return Show(*w, command);
}

BOOL UpdateWindow(HWND hwnd)
{
    Window* w = WindowOf(hwnd);
    if (!w) return FALSE;
    // WM_PAINT is sent straight to the procedure, so painting is finished when this returns. A
    // hidden window gets no message but the call still succeeds.
    if (w->visible) Send(*w, WM_PAINT, 0, 0);
    return TRUE;
}

BOOL IsWindowVisible(HWND hwnd)
{
    Window* w = WindowOf(hwnd);
    return w && w->visible;
}

BOOL IsIconic(HWND hwnd) { return IsMinimised(hwnd) ? TRUE : FALSE; }

BOOL IsZoomed(HWND hwnd)
{
    Window* w = WindowOf(hwnd);
    return w && (SDL_GetWindowFlags(w->sdl) & SDL_WINDOW_MAXIMIZED);
}

BOOL SetForegroundWindow(HWND hwnd)
{
    if (IsRemoteWindow(hwnd)) return AskRemoteToRaise(hwnd) ? TRUE : FALSE;
    Window* w = WindowOf(hwnd);
    // A hidden window cannot be brought forward; SetActiveWindow and SetFocus make no such test
    // and do not raise the window.
    if (!w || !w->visible) return FALSE;
    SDL_RaiseWindow(w->sdl);
    ActivateOnly(w);
    return TRUE;
}

// One active flag serves as foreground, active and focus window alike, so GetActiveWindow and
// GetFocus give this same answer.
HWND GetForegroundWindow()
{
    Window* w = ActiveWindow();
    return w ? w->handle : nullptr;
}

HWND SetActiveWindow(HWND hwnd)
{
    // Read before the activation moves, since the caller is owed the window that was active until
    // now.
    HWND previous = GetForegroundWindow();
    if (IsRemoteWindow(hwnd)) {
        AskRemoteToRaise(hwnd);
        return previous;
    }
    Window* w = WindowOf(hwnd);
    if (!w) return nullptr;
    ActivateOnly(w);
    return previous;
}

HWND GetActiveWindow() { return GetForegroundWindow(); }

HWND SetFocus(HWND hwnd)
{
    HWND previous = GetForegroundWindow();
    if (IsRemoteWindow(hwnd)) {
        AskRemoteToRaise(hwnd);
        return previous;
    }
    if (Window* w = WindowOf(hwnd)) ActivateOnly(w);
    return previous;
}

HWND GetFocus() { return GetForegroundWindow(); }

HWND FindWindowA(LPCSTR className, LPCSTR windowName)
{
    // The oldest matching window wins. A null class or title matches anything; the class ignores
    // case, while the title must match exactly in the ANSI code page.
    for (auto& [h, w] : g_windows) {
        if (w->destroying) continue;
        if (className && _stricmp(w->className.c_str(), className) != 0) continue;
        if (windowName && w->title != windowName) continue;
        return w->handle;
    }
    // Remote windows are searched by class alone, so a call that also names a title does not reach
    // them.
    if (className && !windowName) return FindRemoteWindow(className);
    return nullptr;
}

HWND GetDesktopWindow() { return kDesktop; }

int GetSystemMetrics(int index)
{
    int w, h;
    GetDesktopSize(&w, &h);
    // Only the two screen sizes are known; any other index gives 0.
    return index == SM_CXSCREEN ? w : index == SM_CYSCREEN ? h : 0;
}

BOOL SetWindowTextA(HWND hwnd, LPCSTR text)
{
    Window* w = WindowOf(hwnd);
    if (!w) return FALSE;
    // The ANSI text is kept for FindWindowA, and SDL gets it as UTF-8.
    w->title = text ? text : "";
    SDL_SetWindowTitle(w->sdl, Utf16ToUtf8(AnsiToUtf16(w->title)).c_str());
    return TRUE;
}

LONG GetWindowLongA(HWND hwnd, int index)
{
    Window* w = WindowOf(hwnd);
    if (!w) {
        SetLastError(ERROR_INVALID_WINDOW_HANDLE);
        return 0;
    }
    switch (index) {
    case GWL_STYLE: {
        // The stored style lacks the visible, minimised and maximised bits. They are added from
        // the live state, so a window the user has just maximised reports WS_MAXIMIZE.
        DWORD s = w->style;
        if (w->visible) s |= WS_VISIBLE;
        Uint32 f = SDL_GetWindowFlags(w->sdl);
        if (f & SDL_WINDOW_MINIMIZED) s |= WS_MINIMIZE;
        if (f & SDL_WINDOW_MAXIMIZED) s |= WS_MAXIMIZE;
        return (LONG)s;
    }
    case GWL_EXSTYLE:
        return (LONG)w->exStyle;
    case GWL_USERDATA:
        return w->userData;
    default:
        SetLastError(ERROR_INVALID_PARAMETER);
        return 0;
    }
}

LONG SetWindowLongA(HWND hwnd, int index, LONG value)
{
    Window* w = WindowOf(hwnd);
    if (!w) {
        SetLastError(ERROR_INVALID_WINDOW_HANDLE);
        return 0;
    }
    // Taken before the change, through the getter, so the old style returned includes the live
    // state bits.
    LONG old = GetWindowLongA(hwnd, index);
    switch (index) {
    case GWL_STYLE:
        // Visibility and minimised / maximised state change through ShowWindow and SetWindowPos.
        w->style = (DWORD)value & ~(DWORD)(WS_VISIBLE | WS_MINIMIZE | WS_MAXIMIZE);
        ApplyStyle(*w);
        break;
    case GWL_EXSTYLE:
        w->exStyle = (DWORD)value;
        ApplyStyle(*w);
        break;
    case GWL_USERDATA:
        w->userData = value;
        break;
    default:
        SetLastError(ERROR_INVALID_PARAMETER);
        return 0;
    }
    return old;
}

BOOL SetWindowPos(HWND hwnd, HWND insertAfter, int x, int y, int width, int height, UINT flags)
{
    Window* w = WindowOf(hwnd);
    if (!w) {
        SetLastError(ERROR_INVALID_WINDOW_HANDLE);
        return FALSE;
    }
    // Only the two topmost markers have an effect. Another insertAfter value leaves the topmost
    // bit as it was, and the window is not placed behind the one named.
    if (!(flags & SWP_NOZORDER)) {
        if (insertAfter == HWND_TOPMOST)
            w->exStyle |= WS_EX_TOPMOST;
        else if (insertAfter == HWND_NOTOPMOST)
            w->exStyle &= ~(DWORD)WS_EX_TOPMOST;
        ApplyStyle(*w);
    }
    if (!(flags & SWP_NOMOVE)) SDL_SetWindowPosition(w->sdl, x, y);
    // A size that is not positive in both directions is ignored, and the window keeps its present
    // one.
    if (!(flags & SWP_NOSIZE) && width > 0 && height > 0) SDL_SetWindowSize(w->sdl, width, height);
    if (flags & SWP_HIDEWINDOW)
        Show(*w, SW_HIDE);
    else if (flags & SWP_SHOWWINDOW)
        Show(*w, (flags & SWP_NOACTIVATE) ? SW_SHOWNA : SW_SHOW);
    // Reports the new size and position before returning, unless showing or hiding destroyed the
    // window. TellSize sends nothing for values already reported.
    if (WindowOf(hwnd)) TellSize(*w);
    return TRUE;
}

BOOL MoveWindow(HWND hwnd, int x, int y, int width, int height, BOOL)
{
    return SetWindowPos(hwnd, nullptr, x, y, width, height, SWP_NOZORDER | SWP_NOACTIVATE);
}

BOOL GetClientRect(HWND hwnd, LPRECT rect)
{
    if (!rect) return FALSE;
    int width = 0, height = 0;
    if (hwnd == kDesktop) {
        GetDesktopSize(&width, &height);
    } else {
        Window* w = WindowOf(hwnd);
        if (!w) {
            SetLastError(ERROR_INVALID_WINDOW_HANDLE);
            return FALSE;
        }
        SDL_GetWindowSize(w->sdl, &width, &height);
    }
    *rect = {0, 0, width, height};
    return TRUE;
}

BOOL GetWindowRect(HWND hwnd, LPRECT rect)
{
    // Starts from the client rectangle at 0,0 and shifts it by the window's position: 640 by 480
    // at 100,50 becomes 100,50 to 740,530. The desktop's origin is 0,0, so its rectangle is
    // unchanged.
    if (!GetClientRect(hwnd, rect)) return FALSE;
    POINT origin{0, 0};
    ClientToScreen(hwnd, &origin);
    rect->left += origin.x;
    rect->right += origin.x;
    rect->top += origin.y;
    rect->bottom += origin.y;
    return TRUE;
}

// With no frame around the client area the rectangle needs no enlarging and is left untouched.
BOOL AdjustWindowRect(LPRECT rect, DWORD, BOOL) { return rect ? TRUE : FALSE; }
BOOL AdjustWindowRectEx(LPRECT rect, DWORD, BOOL, DWORD) { return rect ? TRUE : FALSE; }

BOOL ClientToScreen(HWND hwnd, LPPOINT point)
{
    if (!point) return FALSE;
    // Desktop coordinates already are screen coordinates.
    if (hwnd == kDesktop) return TRUE;
    Window* w = WindowOf(hwnd);
    if (!w) return FALSE;
    int x = 0, y = 0;
    SDL_GetWindowPosition(w->sdl, &x, &y);
    point->x += x;
    point->y += y;
    return TRUE;
}

BOOL ScreenToClient(HWND hwnd, LPPOINT point)
{
    POINT origin{0, 0};
    // Converting 0,0 to the screen yields the window's position, which is then subtracted. For a
    // window at 100,50 the screen point 130,90 becomes 30,40.
    if (!point || !ClientToScreen(hwnd, &origin)) return FALSE;
    point->x -= origin.x;
    point->y -= origin.y;
    return TRUE;
}

BOOL GetCursorPos(LPPOINT point)
{
    if (!point || !SDL_WasInit(SDL_INIT_VIDEO)) return FALSE;
    int x = 0, y = 0;
    if (SDL_Window* focus = SDL_GetMouseFocus()) {
        // Inside one of our windows SDL knows the pointer exactly, even without a desktop.
        int wx = 0, wy = 0;
        // SDL gives this position relative to the focused window, so the window's own position is
        // added to get screen coordinates.
        SDL_GetMouseState(&x, &y);
        SDL_GetWindowPosition(focus, &wx, &wy);
        x += wx;
        y += wy;
    } else {
        SDL_GetGlobalMouseState(&x, &y);
    }
    *point = {x, y};
    return TRUE;
}

BOOL SetCursorPos(int x, int y)
{
    if (!SDL_WasInit(SDL_INIT_VIDEO)) return FALSE;
    for (auto& [h, w] : g_windows) {
        int wx = 0, wy = 0, ww = 0, wh = 0;
        SDL_GetWindowPosition(w->sdl, &wx, &wy);
        SDL_GetWindowSize(w->sdl, &ww, &wh);
        // The right and bottom edges are outside: a window at 100 that is 640 wide covers x from
        // 100 to 739. The warp takes coordinates relative to the window, hence the subtraction.
        if (x >= wx && y >= wy && x < wx + ww && y < wy + wh) {
            SDL_WarpMouseInWindow(w->sdl, x - wx, y - wy);
            return TRUE;
        }
    }
    // Outside the program's windows the pointer is moved on the desktop itself, which SDL may
    // refuse on some platforms.
    return SDL_WarpMouseGlobal(x, y) == 0 ? TRUE : FALSE;
}

int ShowCursor(BOOL show)
{
    // Calls nest: after two hides the count is -2, and it takes two shows to bring it back to 0
    // and the pointer into view.
    g_cursorCount += show ? 1 : -1;
    ApplyCursor();
    return g_cursorCount;
}

HCURSOR SetCursor(HCURSOR cursor)
{
    HCURSOR old = g_cursor;
    g_cursor = cursor;
    return old;
}
