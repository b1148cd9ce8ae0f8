// DirectInput 8's system mouse in immediate mode: relative movement, the wheel in steps of 120
// and one byte per button (0x80 pressed), read once per pass.
#pragma once

#include "platform/win32/guiddef.h"
#include "platform/win32/windows.h"

#define DIRECTINPUT_VERSION 0x0800

#define DI_OK S_OK
#define DI_NOEFFECT S_FALSE
#define DIERR_INPUTLOST ((HRESULT)0x8007001E)
#define DIERR_NOTACQUIRED ((HRESULT)0x8007000C)
#define DIERR_OTHERAPPHASPRIO ((HRESULT)0x80070005)
#define DIERR_INVALIDPARAM ((HRESULT)0x80070057)
#define DIERR_NOINTERFACE E_NOINTERFACE
#define DIERR_DEVICENOTREG ((HRESULT)0x80040154)
#define DIERR_OLDDIRECTINPUTVERSION ((HRESULT)0x8007047E)

#define DISCL_EXCLUSIVE 0x00000001
#define DISCL_NONEXCLUSIVE 0x00000002
#define DISCL_FOREGROUND 0x00000004
#define DISCL_BACKGROUND 0x00000008

#define DIPH_DEVICE 0

extern const GUID IID_IDirectInput8A;
extern const GUID GUID_SysMouse;

struct DIPROPHEADER {
    DWORD dwSize;
    DWORD dwHeaderSize;
    DWORD dwObj;
    DWORD dwHow;
};

struct DIPROPDWORD {
    DIPROPHEADER diph;
    DWORD dwData;
};

extern const GUID DIPROP_BUFFERSIZE;

struct DIDATAFORMAT {
    DWORD dwSize;
    DWORD dwObjSize;
    DWORD dwFlags;
    DWORD dwDataSize;
    DWORD dwNumObjs;
    const void* rgodf;
};
extern const DIDATAFORMAT c_dfDIMouse2;

struct DIMOUSESTATE2 {
    LONG lX;
    LONG lY;  // positive downwards
    LONG lZ;  // the wheel: 120 a notch, positive away from the user
    BYTE rgbButtons[8];
};
static_assert(sizeof(DIMOUSESTATE2) == 20, "the mouse state is read as 20 bytes");

struct IDirectInputDevice8A {
    virtual ULONG AddRef() = 0;
    virtual ULONG Release() = 0;
    virtual HRESULT SetDataFormat(const DIDATAFORMAT* format) = 0;
    virtual HRESULT SetCooperativeLevel(HWND window, DWORD flags) = 0;
    virtual HRESULT SetProperty(REFGUID property, const DIPROPHEADER* header) = 0;
    // Fails with DIERR_OTHERAPPHASPRIO while a foreground device's window has no focus.
    virtual HRESULT Acquire() = 0;
    virtual HRESULT Unacquire() = 0;
    // The movement since the last read and the buttons now; DIERR_INPUTLOST once the window lost
    // the focus (acquire again), DIERR_NOTACQUIRED before Acquire.
    virtual HRESULT GetDeviceState(DWORD size, LPVOID data) = 0;

protected:
    virtual ~IDirectInputDevice8A() = default;
};

struct IDirectInput8A {
    virtual ULONG AddRef() = 0;
    virtual ULONG Release() = 0;
    virtual HRESULT CreateDevice(REFGUID device, IDirectInputDevice8A** out, void* outer) = 0;

protected:
    virtual ~IDirectInput8A() = default;
};

typedef IDirectInput8A IDirectInput8;
typedef IDirectInputDevice8A IDirectInputDevice8;
typedef IDirectInput8A* LPDIRECTINPUT8;
typedef IDirectInputDevice8A* LPDIRECTINPUTDEVICE8;

HRESULT DirectInput8Create(HINSTANCE instance, DWORD version, REFIID iid, LPVOID* out, void* outer);
