// The mouse device on SDL. Movement is gathered from the SDL events the Win32 layer pumps on the
// main thread (relative mode while a foreground-exclusive device is acquired) and handed out,
// summed, by the next GetDeviceState, as DirectInput's immediate mode does.

#include "platform/dinput/dinput.h"
#include "platform/win32/sdl_bridge.h"

#include <atomic>
#include <cstring>
#include <mutex>

const GUID IID_IDirectInput8A = {
    0xBF798030, 0x483A, 0x4DA2, {0xAA, 0x99, 0x5D, 0x64, 0xED, 0x36, 0x97, 0x00}};
const GUID GUID_SysMouse = {
    0x6F1D2B60, 0xD5A0, 0x11CF, {0xBF, 0xC7, 0x44, 0x45, 0x53, 0x54, 0x00, 0x00}};
const GUID DIPROP_BUFFERSIZE = {0x00000001, 0, 0, {0, 0, 0, 0, 0, 0, 0, 0}};
// SetDataFormat looks at nothing but dwDataSize, so the null object table is not read there.
const DIDATAFORMAT c_dfDIMouse2 = {24, 16, 2, sizeof(DIMOUSESTATE2), 11, nullptr};

namespace zn::dinput {
namespace {

// Index into rgbButtons, or -1 for a button without a place there. SDL numbers the middle button
// before the right one, so subtracting 1 from its number would swap the two.
int ButtonSlot(uint8_t sdlButton)
{
    switch (sdlButton) {
    case SDL_BUTTON_LEFT:
        return 0;
    case SDL_BUTTON_RIGHT:
        return 1;
    case SDL_BUTTON_MIDDLE:
        return 2;
    case SDL_BUTTON_X1:
        return 3;
    case SDL_BUTTON_X2:
        return 4;
    default:
        return -1;
    }
}

// Moves between three states: not acquired, acquired, and lost after the focus went. OnEvent adds
// up movement while acquired; GetDeviceState hands the sums out and clears them. SetDataFormat has
// to come before Acquire, and a lost device stays lost until Acquire succeeds again.
class Mouse final : public IDirectInputDevice8A {
public:
    Mouse()
    {
        // The observer captures this and stays registered for the object's whole life, so button
        // changes are followed even before Acquire.
        m_observer = zn::win32::AddSdlEventObserver([this](const SDL_Event& e) { OnEvent(e); });
    }
    ~Mouse() override
    {
        // Gives up relative mode if it is still held; the observer then has to go before the
        // members it uses do.
        Unacquire();
        zn::win32::RemoveSdlEventObserver(m_observer);
    }
    ULONG AddRef() override { return ULONG(++m_refs); }
    ULONG Release() override
    {
        // The count is copied because m_refs no longer exists after the delete.
        const ULONG left = ULONG(--m_refs);
        if (left == 0) delete this;
        return left;
    }
    HRESULT SetDataFormat(const DIDATAFORMAT* format) override
    {
        if (!format || format->dwDataSize != sizeof(DIMOUSESTATE2)) return DIERR_INVALIDPARAM;
        m_formatSet = true;
        return DI_OK;
    }
    HRESULT SetCooperativeLevel(HWND window, DWORD flags) override
    {
        // Equality rejects both flags of a pair as well as neither. Exclusive with foreground
        // (0x5) passes; exclusive with background (0x9) passes this test and is refused by the
        // next one.
        const bool exclusive = flags & DISCL_EXCLUSIVE, shared = flags & DISCL_NONEXCLUSIVE;
        const bool fore = flags & DISCL_FOREGROUND, back = flags & DISCL_BACKGROUND;
        if (exclusive == shared || fore == back || !zn::win32::SdlWindowOf(window))
            return DIERR_INVALIDPARAM;
        if (exclusive && back) return DIERR_INVALIDPARAM;
        m_window = window;
        m_exclusive = exclusive;
        m_foreground = fore;
        return DI_OK;
    }
    HRESULT SetProperty(REFGUID property, const DIPROPHEADER* header) override
    {
        if (!header) return DIERR_INVALIDPARAM;
        if (property == DIPROP_BUFFERSIZE) {
            // Only immediate mode is offered: a buffer size of 0.
            const auto* dword = reinterpret_cast<const DIPROPDWORD*>(header);
            return dword->dwData == 0 ? DI_OK : DIERR_INVALIDPARAM;
        }
        return DIERR_INVALIDPARAM;
    }
    HRESULT Acquire() override
    {
        if (!m_formatSet) return DIERR_INVALIDPARAM;
        if (m_foreground && m_window && !zn::win32::HasFocus(m_window))
            return DIERR_OTHERAPPHASPRIO;
        std::lock_guard lock(m_mutex);
        if (m_acquired) return DI_NOEFFECT;
        m_acquired = true;
        m_lost = false;
        // Movement from before the acquisition is dropped. The buttons are kept, so one already
        // held down is reported as pressed.
        m_dx = m_dy = m_dz = 0;
        if (m_exclusive)
            SDL_SetRelativeMouseMode(SDL_TRUE);  // may be refused headless: events still count
        return DI_OK;
    }
    HRESULT Unacquire() override
    {
        std::lock_guard lock(m_mutex);
        if (!m_acquired) return DI_NOEFFECT;
        m_acquired = false;
        if (m_exclusive) SDL_SetRelativeMouseMode(SDL_FALSE);
        return DI_OK;
    }
    HRESULT GetDeviceState(DWORD size, LPVOID data) override
    {
        if (!data || size != sizeof(DIMOUSESTATE2)) return DIERR_INVALIDPARAM;
        // Pumped before the lock is taken: OnEvent locks the same non-recursive mutex and would
        // deadlock if called from here while it is held.
        zn::win32::PumpSdlEvents();
        std::lock_guard lock(m_mutex);
        // Tested first, because losing the focus also clears m_acquired and the caller would
        // otherwise get DIERR_NOTACQUIRED.
        if (m_lost) return DIERR_INPUTLOST;
        if (!m_acquired) return DIERR_NOTACQUIRED;
        DIMOUSESTATE2 state{};
        state.lX = m_dx;
        state.lY = m_dy;
        state.lZ = m_dz;
        std::memcpy(state.rgbButtons, m_buttons, sizeof m_buttons);
        // Reading uses the movement up, while the buttons are a level and stay. Motions of 3 and
        // -1 give lX = 2, and the next read gives 0 if nothing moved since.
        m_dx = m_dy = m_dz = 0;
        std::memcpy(data, &state, sizeof state);
        return DI_OK;
    }

private:
    void OnEvent(const SDL_Event& e)
    {
        std::lock_guard lock(m_mutex);
        switch (e.type) {
        case SDL_MOUSEMOTION:
            if (m_acquired) {
                m_dx += e.motion.xrel;
                m_dy += e.motion.yrel;
            }
            break;
        case SDL_MOUSEWHEEL:
            // SDL counts notches and DirectInput 120 per notch. A wheel.y of -2 gives -240, or 240
            // when the direction is reported as flipped.
            if (m_acquired)
                m_dz += (e.wheel.direction == SDL_MOUSEWHEEL_FLIPPED ? -1 : 1) * e.wheel.y * 120;
            break;
        case SDL_MOUSEBUTTONDOWN:
        case SDL_MOUSEBUTTONUP: {
            const int slot = ButtonSlot(e.button.button);
            if (slot >= 0) m_buttons[slot] = e.type == SDL_MOUSEBUTTONDOWN ? 0x80 : 0;
            break;
        }
        case SDL_WINDOWEVENT:
            if (m_foreground && m_acquired && e.window.event == SDL_WINDOWEVENT_FOCUS_LOST &&
                zn::win32::HwndOfSdlWindow(SDL_GetWindowFromID(e.window.windowID)) == m_window) {
                // A foreground device loses its input with the focus, as on Windows.
                m_acquired = false;
                m_lost = true;
                // The release of a held button may go to another window, so without this it could
                // stay pressed after the next Acquire.
                std::memset(m_buttons, 0, sizeof m_buttons);
                if (m_exclusive) SDL_SetRelativeMouseMode(SDL_FALSE);
            }
            break;
        default:
            break;
        }
    }

    std::atomic<long> m_refs{1};
    // Guards the acquired and lost flags, the movement sums and the buttons, which OnEvent shares
    // with the interface calls.
    std::mutex m_mutex;
    int m_observer = 0;
    HWND m_window = nullptr;
    bool m_exclusive = false;
    bool m_foreground = false;
    bool m_formatSet = false;
    bool m_acquired = false;
    bool m_lost = false;
    LONG m_dx = 0, m_dy = 0, m_dz = 0;
    BYTE m_buttons[8] = {};
};

// Holds SDL's video subsystem for as long as it lives and quits it only if its own start
// succeeded. Devices keep no reference to this object.
class DirectInput final : public IDirectInput8A {
public:
    DirectInput() { m_video = zn::win32::InitSdlVideo(); }
    ~DirectInput() override
    {
        if (m_video) zn::win32::QuitSdlVideo();
    }
    ULONG AddRef() override { return ULONG(++m_refs); }
    ULONG Release() override
    {
        const ULONG left = ULONG(--m_refs);
        if (left == 0) delete this;
        return left;
    }
    HRESULT CreateDevice(REFGUID device, IDirectInputDevice8A** out, void*) override
    {
        if (!out) return DIERR_INVALIDPARAM;
        *out = nullptr;
        if (device != GUID_SysMouse) return DIERR_DEVICENOTREG;
        // A failed video start shows up here, not in DirectInput8Create, which hands out the
        // object regardless.
        if (!m_video) return E_FAIL;
        *out = new Mouse();
        return DI_OK;
    }

private:
    std::atomic<long> m_refs{1};
    bool m_video = false;
};

}  // namespace
}  // namespace zn::dinput

// On success the caller owns the one reference the object starts with. *out is cleared before the
// version and interface checks, so those failures leave null. The cast to the interface comes
// before the conversion to void*, since the caller will read the pointer as IDirectInput8A*.
HRESULT DirectInput8Create(HINSTANCE, DWORD version, REFIID iid, LPVOID* out, void*)
{
    if (!out) return DIERR_INVALIDPARAM;
    *out = nullptr;
    if (version < 0x0800) return DIERR_OLDDIRECTINPUTVERSION;
    if (iid != IID_IDirectInput8A) return DIERR_NOINTERFACE;
    *out = static_cast<IDirectInput8A*>(new zn::dinput::DirectInput());
    return DI_OK;
}
