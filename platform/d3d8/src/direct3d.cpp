// The Direct3D object: the adapter's modes come from SDL's display modes of display 0, and every
// size is offered in both X8R8G8B8 and R5G6B5 (GL renders either into the window's own 32-bit
// surface). Under the offscreen driver SDL lists one 0x0 mode; the desktop size stands in then.
// The window's GL surface always has 24 depth and 8 stencil bits, which is what the depth-stencil
// checks answer from.
#include <algorithm>

#include "platform/d3d8/src/device.h"
#include "platform/win32/sdl_bridge.h"

namespace zn::d3d8 {

namespace {

// Answers what the single adapter can do and creates devices on it. The queries work from fixed
// format lists, fixed capability values and the sizes SDL reports, and accept only adapter 0 and
// the HAL device type. CreateDevice checks its arguments, sets up a GL context on the window and
// hands it to a new Device. That device holds a reference on the Direct3D object until DeviceGone
// gives it back, so SDL video stays initialised while a device lives.
bool IsDisplayFormat(D3DFORMAT f)
{
    return f == D3DFMT_X8R8G8B8 || f == D3DFMT_R5G6B5 || f == D3DFMT_X1R5G5B5 ||
           f == D3DFMT_A1R5G5B5 || f == D3DFMT_A8R8G8B8;
}

bool IsDepthFormat(D3DFORMAT f)
{
    // Everything up to 24 depth bits and 8 stencil bits fits the window's depth-stencil surface.
    return f == D3DFMT_D16 || f == D3DFMT_D16_LOCKABLE || f == D3DFMT_D15S1 || f == D3DFMT_D24X8 ||
           f == D3DFMT_D24S8 || f == D3DFMT_D24X4S4;
}

}  // namespace

// Starts from an all-zero structure, so a capability not set below reads as unsupported. Limits
// built from shared constants, such as the stage, light and clip plane counts, match the range
// checks in the device's setters.
void FillCaps(D3DCAPS8* caps)
{
    *caps = D3DCAPS8{};
    caps->DeviceType = D3DDEVTYPE_HAL;
    caps->DevCaps = D3DDEVCAPS_HWTRANSFORMANDLIGHT;
    caps->PresentationIntervals = D3DPRESENT_INTERVAL_ONE | D3DPRESENT_INTERVAL_IMMEDIATE;
    caps->MaxTextureWidth = 4096;
    caps->MaxTextureHeight = 4096;
    caps->MaxTextureRepeat = 8192;
    caps->MaxTextureAspectRatio = 4096;
    caps->MaxAnisotropy = 1;
    caps->MaxVertexW = 1e10f;
    caps->GuardBandLeft = -8192;
    caps->GuardBandTop = -8192;
    caps->GuardBandRight = 8192;
    caps->GuardBandBottom = 8192;
    caps->MaxTextureBlendStages = D3DMAXTEXTURESTAGES_;
    caps->MaxSimultaneousTextures = 4;
    caps->MaxActiveLights = D3DMAXLIGHTS_;
    caps->MaxUserClipPlanes = D3DMAXUSERCLIPPLANES;
    caps->MaxPointSize = 64;
    caps->MaxPrimitiveCount = 0xFFFFF;
    caps->MaxVertexIndex = 0xFFFFFF;
    caps->MaxStreams = 1;
    caps->MaxStreamStride = 255;
    // The same limit of eight that DecodeFvf applies to the coordinate sets it reads.
    caps->FVFCaps = 8;  // texture coordinate sets
}

Direct3D::Direct3D()
{
    ++Live().direct3d;
    // The result is remembered so that the destructor shuts SDL video down only if this object
    // started it.
    m_sdl = zn::win32::InitSdlVideo();
}

Direct3D::~Direct3D()
{
    --Live().direct3d;
    if (m_sdl) zn::win32::QuitSdlVideo();
}

ULONG Direct3D::Release()
{
    // The count is copied to a local because the member no longer exists once the object has
    // deleted itself.
    ULONG left = --m_refs;
    if (left == 0) delete this;
    return left;
}

// Rebuilds the list from scratch: it gathers distinct sizes in SDL's order, then writes them once
// per colour format. Two sizes give four modes, with 0 and 1 in X8R8G8B8 and 2 and 3 in R5G6B5.
// Every mode reports 60 Hz, whatever SDL says.
void Direct3D::ListModes()
{
    m_modes.clear();
    std::vector<std::pair<int, int>> sizes;
    int count = SDL_GetNumDisplayModes(0);
    // A negative count from a failed SDL call skips the loop and leads to the desktop fallback.
    // The size limit bounds the list and with it the linear search below.
    for (int i = 0; i < count && sizes.size() < 512; ++i) {
        SDL_DisplayMode mode;
        if (SDL_GetDisplayMode(0, i, &mode) != 0 || mode.w <= 0 || mode.h <= 0) continue;
        std::pair<int, int> size{mode.w, mode.h};
        // SDL lists a size again for each refresh rate, so 1920x1080 at 60 and at 144 Hz becomes
        // one entry.
        if (std::find(sizes.begin(), sizes.end(), size) == sizes.end()) sizes.push_back(size);
    }
    if (sizes.empty()) {
        int w = 0, h = 0;
        zn::win32::GetDesktopSize(&w, &h);
        sizes.push_back({w, h});
    }
    for (D3DFORMAT format : {D3DFMT_X8R8G8B8, D3DFMT_R5G6B5}) {
        for (auto [w, h] : sizes) m_modes.push_back({(UINT)w, (UINT)h, 60, format});
    }
}

UINT Direct3D::GetAdapterModeCount(UINT adapter)
{
    if (adapter != 0) return 0;
    // Asking for the count refreshes the list, so mode indices from before this call may no longer
    // mean the same mode.
    ListModes();
    return (UINT)m_modes.size();
}

HRESULT Direct3D::EnumAdapterModes(UINT adapter, UINT mode, D3DDISPLAYMODE* out)
{
    if (adapter != 0 || !out) return D3DERR_INVALIDCALL;
    // Lists only when nothing is cached, so indices hold steady while a caller walks from 0 up to
    // the count.
    if (m_modes.empty()) ListModes();
    if (mode >= m_modes.size()) return D3DERR_INVALIDCALL;
    *out = m_modes[mode];
    return D3D_OK;
}

HRESULT Direct3D::GetAdapterDisplayMode(UINT adapter, D3DDISPLAYMODE* out)
{
    if (adapter != 0 || !out) return D3DERR_INVALIDCALL;
    int w = 0, h = 0;
    zn::win32::GetDesktopSize(&w, &h);
    *out = {(UINT)w, (UINT)h, 60, D3DFMT_X8R8G8B8};
    return D3D_OK;
}

// Each format is checked on its own and the two need not match. The windowed flag is ignored.
HRESULT Direct3D::CheckDeviceType(UINT adapter, D3DDEVTYPE type, D3DFORMAT displayFormat,
                                  D3DFORMAT backBufferFormat, BOOL)
{
    if (adapter != 0 || type != D3DDEVTYPE_HAL) return D3DERR_NOTAVAILABLE;
    if (!IsDisplayFormat(displayFormat) || !IsDisplayFormat(backBufferFormat))
        return D3DERR_NOTAVAILABLE;
    return D3D_OK;
}

HRESULT Direct3D::CheckDeviceFormat(UINT adapter, D3DDEVTYPE type, D3DFORMAT adapterFormat,
                                    DWORD usage, D3DRESOURCETYPE resourceType,
                                    D3DFORMAT checkFormat)
{
    if (adapter != 0 || type != D3DDEVTYPE_HAL || !IsDisplayFormat(adapterFormat))
        return D3DERR_NOTAVAILABLE;
    // Depth-stencil use is decided first and completely, so later tests never see it. Only
    // surfaces qualify, not textures.
    if (usage & D3DUSAGE_DEPTHSTENCIL)
        return resourceType == D3DRTYPE_SURFACE && IsDepthFormat(checkFormat) ? D3D_OK
                                                                              : D3DERR_NOTAVAILABLE;
    // Rendering to textures is not offered, whatever the format.
    if (usage & D3DUSAGE_RENDERTARGET) return D3DERR_NOTAVAILABLE;
    // Plain textures and surfaces depend only on the format being one that Texture can store.
    // Other resource types, such as cube and volume textures, fall through to the refusal.
    if (resourceType == D3DRTYPE_TEXTURE || resourceType == D3DRTYPE_SURFACE)
        return IsTextureFormat(checkFormat) ? D3D_OK : D3DERR_NOTAVAILABLE;
    return D3DERR_NOTAVAILABLE;
}

HRESULT Direct3D::CheckDepthStencilMatch(UINT adapter, D3DDEVTYPE type, D3DFORMAT adapterFormat,
                                         D3DFORMAT renderTargetFormat, D3DFORMAT depthStencilFormat)
{
    if (adapter != 0 || type != D3DDEVTYPE_HAL || !IsDisplayFormat(adapterFormat) ||
        !IsDisplayFormat(renderTargetFormat) || !IsDepthFormat(depthStencilFormat))
        return D3DERR_NOTAVAILABLE;
    return D3D_OK;
}

HRESULT Direct3D::GetDeviceCaps(UINT adapter, D3DDEVTYPE type, D3DCAPS8* caps)
{
    if (adapter != 0 || type != D3DDEVTYPE_HAL || !caps) return D3DERR_INVALIDCALL;
    FillCaps(caps);
    return D3D_OK;
}

// Every failure after the first check leaves *device null. On success, the caller's params are
// overwritten with the values held by the device.
HRESULT Direct3D::CreateDevice(UINT adapter, D3DDEVTYPE type, HWND focusWindow, DWORD behaviorFlags,
                               D3DPRESENT_PARAMETERS* params, IDirect3DDevice8** device)
{
    if (!device) return D3DERR_INVALIDCALL;
    *device = nullptr;
    if (adapter != 0 || type != D3DDEVTYPE_HAL || !params || !m_sdl) return D3DERR_INVALIDCALL;
    if (params->BackBufferFormat != D3DFMT_UNKNOWN && !IsDisplayFormat(params->BackBufferFormat))
        return D3DERR_INVALIDCALL;
    // Full screen needs an explicit size. A windowed request with a zero size passes this check.
    if (!params->Windowed && (params->BackBufferWidth == 0 || params->BackBufferHeight == 0))
        return D3DERR_INVALIDCALL;
    // The device window wins over the focus window, which serves only as the fallback.
    HWND window = params->hDeviceWindow ? params->hDeviceWindow : focusWindow;
    SDL_Window* sdlWindow = zn::win32::SdlWindowOf(window);
    if (!sdlWindow) return D3DERR_INVALIDCALL;

    // SDL uses the profile and version attributes when it creates a context, so they have to be
    // set before SDL_GL_CreateContext. The compatibility profile keeps the fixed-function calls
    // available.
    SDL_GL_SetAttribute(SDL_GL_CONTEXT_PROFILE_MASK, SDL_GL_CONTEXT_PROFILE_COMPATIBILITY);
    SDL_GL_SetAttribute(SDL_GL_CONTEXT_MAJOR_VERSION, 2);
    SDL_GL_SetAttribute(SDL_GL_CONTEXT_MINOR_VERSION, 1);
    SDL_GL_SetAttribute(SDL_GL_DOUBLEBUFFER, 1);
    SDL_GL_SetAttribute(SDL_GL_DEPTH_SIZE, 24);
    SDL_GL_SetAttribute(SDL_GL_STENCIL_SIZE, 8);
    SDL_GLContext context = SDL_GL_CreateContext(sdlWindow);
    if (!context) return D3DERR_NOTAVAILABLE;
    Device* made = new Device(this, window, sdlWindow, context, *params, behaviorFlags);
    *params = made->params();
    AddRef();  // a device keeps its Direct3D object alive
    *device = made;
    return D3D_OK;
}

// Balances the AddRef in CreateDevice. If the application has already released its own reference,
// this deletes the object, so the caller must not use it afterwards.
void Direct3D::DeviceGone(Device*) { Release(); }

}  // namespace zn::d3d8

IDirect3D8* Direct3DCreate8(UINT sdkVersion)
{
    if (sdkVersion != D3D_SDK_VERSION) return nullptr;
    auto* d3d = new zn::d3d8::Direct3D();
    // Without SDL video no device could be created, so the object is dropped through Release,
    // which also takes it back out of the live count.
    if (!d3d->ok()) {
        d3d->Release();
        return nullptr;
    }
    return d3d;
}
