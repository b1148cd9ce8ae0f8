/*
 * Chooses display modes, owns the Direct3D 8 device and supplies the dynamic buffers that drawing
 * code fills. The Direct3D object must exist before the modes are listed, and the list must be
 * filled before a device is created, because a mode is passed around as an index into it. Shared
 * buffers and the managers' device objects depend on the device. A reset therefore releases them,
 * resets the device, and then builds the buffers, states and manager links again in that order.
 */
#include "game/presentation/direct3d.h"

#include <algorithm>
#include <cstdio>
#include <vector>

#include "engine/core/texture_manager.h"
#include "engine/effects/particle_manager.h"
#include "engine/effects/track_editor.h"
#include "engine/ui/font_manager.h"
#include "engine/ui/form_manager.h"
#include "engine/ui/text_messages.h"
#include "game/presentation/sound_manager.h"
#include "game/presentation/texture_manager.h"
#include "game/state/game_state.h"
#include "platform/d3d8/d3dx8.h"

CDirect3D* g_pDirect3D = nullptr;
CDynamicVertexBuffer* g_pDynamicVB = nullptr;
CDynamicVertexBuffer* g_pDynamicVB32 = nullptr;
CDynamicIndexBuffer* g_pDynamicIB = nullptr;

namespace {

// Bounds of the raw mode list while enumerating; adapters beyond them lose their last modes.
constexpr size_t kMaxRawModes = 1024;
// A format that finds no room here gets no usable entry later, so its modes are left out.
constexpr size_t kMaxFormats = 16;

}  // namespace

// Colour depth as FindMode compares it: D3DFMT_X8R8G8B8 (22) gives 32 and D3DFMT_R5G6B5 (23) gives
// 16. Formats outside the ranges give 0.
int CDirect3D::FormatBits(D3DFORMAT format)
{
    const DWORD f = format;
    if (f == 21 || f == 22 || (f >= 31 && f <= 35)) return 32;
    if ((f >= 23 && f <= 26) || f == 29 || f == 30) return 16;
    return 0;
}

namespace {

bool IsListedFormat(D3DFORMAT f)
{
    return f == D3DFMT_X8R8G8B8 || f == D3DFMT_R5G6B5 || f == D3DFMT_X1R5G5B5 ||
           f == D3DFMT_A1R5G5B5;
}

}  // namespace

CDirect3D::CDirect3D() = default;

// The device is released before the interface that created it; after Release both pointers are
// null and nothing happens here.
CDirect3D::~CDirect3D()
{
    if (m_pDevice) m_pDevice->Release();
    if (m_pD3D) m_pD3D->Release();
}

HRESULT CDirect3D::Create(bool stencil)
{
    // The fewest stencil bits a depth format may have. EnumModes reads this through
    // ChooseDepthStencilFormat, so it must be set before the modes are listed.
    m_StencilBits = stencil ? 4 : 0;
    m_pD3D = Direct3DCreate8(D3D_SDK_VERSION);
    if (!m_pD3D) {
        OutputDebugStringA("Can't create Direct3D.\n");
        return E_FAIL;
    }
    OutputDebugStringA("Direct3D created OK.\n");
    return S_OK;
}

// Takes over the caller's reference without adding one: the destructor or Release gives it up
// later. An existing device is not touched.
void CDirect3D::UseDirect3D(IDirect3D8* d3d, bool stencil)
{
    if (m_pD3D) m_pD3D->Release();
    m_pD3D = d3d;
    m_StencilBits = stencil ? 4 : 0;
}

// Returns the first format in table order that meets the wanted bits and that the adapter accepts;
// on failure *out is not written. With 16 depth bits and no stencil, D16 is tried first. With 16
// and 4 stencil bits, only D24S8 and then D24X4S4 remain.
bool CDirect3D::ChooseDepthStencilFormat(UINT adapter, D3DDEVTYPE type, D3DFORMAT display,
                                         D3DFORMAT* out)
{
    if (!m_pD3D || !out) return false;
    const int d = m_DepthBits, s = m_StencilBits;
    const struct {
        D3DFORMAT format;
        bool wanted;
    } candidates[] = {{D3DFMT_D16, d <= 16 && s == 0},     {D3DFMT_D15S1, d <= 15 && s <= 1},
                      {D3DFMT_D24X8, d <= 24 && s == 0},   {D3DFMT_D24S8, d <= 24 && s <= 8},
                      {D3DFMT_D24X4S4, d <= 24 && s <= 4}, {D3DFMT_D32, d <= 32 && s == 0}};
    for (const auto& c : candidates) {
        if (!c.wanted) continue;
        // The first check asks whether the surface can exist in this display mode, the second
        // whether it works together with a render target of the display's format. Both must pass.
        if (SUCCEEDED(m_pD3D->CheckDeviceFormat(adapter, type, display, D3DUSAGE_DEPTHSTENCIL,
                                                D3DRTYPE_SURFACE, c.format)) &&
            SUCCEEDED(m_pD3D->CheckDepthStencilMatch(adapter, type, display, display, c.format))) {
            *out = c.format;
            return true;
        }
    }
    return false;
}

HRESULT CDirect3D::EnumModes(UINT adapter)
{
    // Cleared before anything can fail, so an old list never outlives a failed call. S_OK does not
    // promise that a mode was found.
    m_ModeCount = 0;
    if (!m_pD3D) {
        OutputDebugStringA("Direct3D not created.\n");
        return E_FAIL;
    }
    std::vector<D3DDISPLAYMODE> raw;
    std::vector<D3DFORMAT> formats;
    const UINT count = m_pD3D->GetAdapterModeCount(adapter);
    for (UINT i = 0; i < count && raw.size() < kMaxRawModes; ++i) {
        D3DDISPLAYMODE mode;
        if (FAILED(m_pD3D->EnumAdapterModes(adapter, i, &mode))) continue;
        if (mode.Width < 800 || mode.Height < 600) continue;
        const bool seen = std::any_of(raw.begin(), raw.end(), [&](const D3DDISPLAYMODE& m) {
            return m.Width == mode.Width && m.Height == mode.Height && m.Format == mode.Format;
        });
        if (seen) continue;  // another refresh rate of a mode already taken
        raw.push_back(mode);
        if (std::find(formats.begin(), formats.end(), mode.Format) == formats.end() &&
            formats.size() < kMaxFormats)
            formats.push_back(mode.Format);
    }
    // Higher format numbers come first, then smaller sizes. The 16-bit formats kept here have
    // higher numbers than D3DFMT_X8R8G8B8, so they lead the list; index 0 is the smallest mode of
    // the first usable format, and when the list is full the modes at the end are lost.
    std::stable_sort(raw.begin(), raw.end(), [](const D3DDISPLAYMODE& a, const D3DDISPLAYMODE& b) {
        if (a.Format != b.Format) return a.Format > b.Format;
        if (a.Width != b.Width) return a.Width < b.Width;
        return a.Height < b.Height;
    });
    struct Usable {
        D3DFORMAT format;
        DWORD behaviour;
        D3DFORMAT depth;
    };
    std::vector<Usable> usable;
    for (D3DFORMAT format : formats) {
        D3DCAPS8 caps{};
        m_pD3D->GetDeviceCaps(adapter, D3DDEVTYPE_HAL, &caps);
        // FALSE asks for full-screen use, with the same format for the display and the back
        // buffer.
        if (FAILED(m_pD3D->CheckDeviceType(adapter, D3DDEVTYPE_HAL, format, format, FALSE)))
            continue;
        const DWORD behaviour = (caps.DevCaps & D3DDEVCAPS_HWTRANSFORMANDLIGHT)
                                    ? D3DCREATE_HARDWARE_VERTEXPROCESSING
                                    : D3DCREATE_SOFTWARE_VERTEXPROCESSING;
        // Stays unknown when no automatic depth buffer is wanted; otherwise a format without a
        // matching depth format is dropped with all its modes.
        D3DFORMAT depth = D3DFMT_UNKNOWN;
        if (m_AutoDepthStencil &&
            !ChooseDepthStencilFormat(adapter, D3DDEVTYPE_HAL, format, &depth))
            continue;
        usable.push_back({format, behaviour, depth});
    }
    for (const D3DDISPLAYMODE& mode : raw) {
        if (m_ModeCount >= kMaxModes) break;
        auto it = std::find_if(usable.begin(), usable.end(),
                               [&](const Usable& u) { return u.format == mode.Format; });
        if (it == usable.end() || !IsListedFormat(mode.Format) || mode.Width < m_MinWidth ||
            mode.Height < m_MinHeight)
            continue;
        // Each mode carries the vertex processing and depth format found for its colour format, so
        // creating a device needs no new queries for them.
        m_Modes[m_ModeCount++] = {mode.Width, mode.Height, mode.Format, it->behaviour, it->depth};
        char line[64];
        std::snprintf(line, sizeof line, "Found W:%d H:%d display mode.\n", (int)mode.Width,
                      (int)mode.Height);
        OutputDebugStringA(line);
    }
    return S_OK;
}

// Returns 0 both for a match at index 0 and for no match, so callers cannot tell them apart. With
// an empty list, the 0 is refused by CreateDevice and BuildParams.
int CDirect3D::FindMode(UINT width, UINT height, int bits) const
{
    for (int i = 0; i < m_ModeCount; ++i)
        if (m_Modes[i].Width == width && m_Modes[i].Height == height &&
            FormatBits(m_Modes[i].Format) == bits)
            return i;
    return 0;
}

// An index outside the list returns false and leaves *p as it was.
bool CDirect3D::BuildParams(int mode, bool fullScreen, D3DPRESENT_PARAMETERS* p)
{
    if (mode < 0 || mode >= m_ModeCount) return false;
    const CDisplayMode& m = m_Modes[mode];
    *p = D3DPRESENT_PARAMETERS{};
    p->BackBufferCount = 1;
    p->MultiSampleType = D3DMULTISAMPLE_NONE;
    p->SwapEffect = D3DSWAPEFFECT_FLIP;
    p->hDeviceWindow = m_Window;
    p->EnableAutoDepthStencil = m_AutoDepthStencil;
    p->AutoDepthStencilFormat = m.DepthStencilFormat;
    if (fullScreen) {
        p->Windowed = FALSE;
        p->BackBufferWidth = m.Width;
        p->BackBufferHeight = m.Height;
        p->BackBufferFormat = m.Format;
    } else {
        // In a window the back buffer follows the client area and the desktop's format; the mode's
        // own size and colour format are not used. A size of 0 lets Direct3D take the client area
        // itself.
        p->Windowed = TRUE;
        RECT client{};
        GetClientRect(m_Window, &client);
        p->BackBufferWidth = (UINT)std::max<LONG>(client.right - client.left, 0);
        p->BackBufferHeight = (UINT)std::max<LONG>(client.bottom - client.top, 0);
        D3DDISPLAYMODE desktop{};
        m_pD3D->GetAdapterDisplayMode(0, &desktop);
        p->BackBufferFormat = desktop.Format;
    }
    return true;
}

HRESULT CDirect3D::CreateDevice(HWND window, bool fullScreen, int mode)
{
    if (!m_pD3D) {
        OutputDebugStringA("Direct3D not created.\n");
        return E_FAIL;
    }
    // A stored mode index from another screen or an edited setting is not used.
    if (mode < 0 || mode >= m_ModeCount) {
        OutputDebugStringA("D3DDevice not created.\n");
        return E_FAIL;
    }
    m_Window = window;
    const CDisplayMode& m = m_Modes[mode];
    if (fullScreen) {
        SetWindowLongA(window, GWL_STYLE,
                       GetWindowLongA(window, GWL_STYLE) | WS_POPUP | WS_VISIBLE);
        SetWindowLongA(window, GWL_EXSTYLE,
                       GetWindowLongA(window, GWL_EXSTYLE) | WS_EX_TOPMOST | WS_EX_APPWINDOW);
        SetWindowPos(window, HWND_TOPMOST, 0, 0, (int)m.Width, (int)m.Height, SWP_SHOWWINDOW);
    } else {
        SetWindowLongA(window, GWL_STYLE, (LONG)0x10C20000);  // visible, caption, minimise box
    }
    UpdateWindow(window);
    D3DPRESENT_PARAMETERS params;
    // The index was checked above, so this cannot fail.
    BuildParams(mode, fullScreen, &params);
    // The old device goes before the new one is made, so a failed creation leaves no device at
    // all.
    if (m_pDevice) {
        m_pDevice->Release();
        m_pDevice = nullptr;
    }
    if (FAILED(m_pD3D->CreateDevice(0, D3DDEVTYPE_HAL, window, m.Behavior, &params, &m_pDevice))) {
        m_pDevice = nullptr;
        OutputDebugStringA("D3DDevice not created.\n");
        return E_FAIL;
    }
    // Recorded only after success; Reset relies on these values for whatever it is told to keep.
    m_Params = params;
    m_CurrentMode = mode;
    return S_OK;
}

// The device must hold no default-pool resources when this is called; ResetDevice releases them
// first. kKeep for both arguments repeats the last parameters, while kKeep for one takes the mode
// from g_VideoMode or the window state from m_Params.
HRESULT CDirect3D::Reset(int mode, int fullScreen)
{
    if (!m_pDevice) return E_FAIL;
    if (mode == kKeep && fullScreen == kKeep) {
        // A copy is passed because Reset can write to the structure, and a failed call must not
        // alter the stored one.
        D3DPRESENT_PARAMETERS params = m_Params;
        HRESULT hr = m_pDevice->Reset(&params);
        if (SUCCEEDED(hr)) m_Params = params;
        return hr;
    }
    const int index = mode == kKeep ? g_VideoMode : mode;
    const bool full = fullScreen == kKeep ? !m_Params.Windowed : fullScreen != 0;
    D3DPRESENT_PARAMETERS params;
    if (!BuildParams(index, full, &params)) return E_FAIL;
    // Stored before the attempt, so that if it fails, a later call with kKeep twice tries these
    // new parameters again. m_CurrentMode changes only on success.
    m_Params = params;
    HRESULT hr = m_pDevice->Reset(&params);
    if (SUCCEEDED(hr)) {
        m_Params = params;
        m_CurrentMode = index;
    }
    return hr;
}

void CDirect3D::Release()
{
    if (m_pDevice) {
        m_pDevice->Release();
        m_pDevice = nullptr;
    }
    if (m_pD3D) {
        m_pD3D->Release();
        m_pD3D = nullptr;
    }
    OutputDebugStringA("Direct3D destroyed OK.\n");
}

// ---- append-locked buffers

CDynamicVertexBuffer::CDynamicVertexBuffer(IDirect3DDevice8* device, UINT capacity, UINT stride,
                                           DWORD fvf)
    : m_Capacity(capacity),
      m_Stride(stride)
{
    // A missing device or a failed creation leaves a null buffer, and Lock then returns null. The
    // default pool means the buffer cannot survive a device reset.
    if (!device ||
        FAILED(device->CreateVertexBuffer(capacity * stride, D3DUSAGE_WRITEONLY | D3DUSAGE_DYNAMIC,
                                          fvf, D3DPOOL_DEFAULT, &m_pBuffer)))
        m_pBuffer = nullptr;
}

CDynamicVertexBuffer::~CDynamicVertexBuffer()
{
    Unlock();
    if (m_pBuffer) m_pBuffer->Release();
}

// Reserves room for count vertices and returns where to write them; *first receives the index of
// the first one, for the draw call. On any failure it returns null with *first at 0. One lock can
// be open at a time, so Unlock must come before the next Lock.
void* CDynamicVertexBuffer::Lock(int count, UINT* first)
{
    if (first) *first = 0;
    if (count > (int)m_Capacity) {
        char line[32];
        std::snprintf(line, sizeof line, "%d %d\n", count, (int)m_Capacity);
        OutputDebugStringA(line);
        return nullptr;
    }
    // A negative count would move the write position backwards over data not yet drawn.
    if (count <= 0 || !m_pBuffer || m_Locked) return nullptr;
    // No-overwrite promises that data already handed to the card stays untouched, so the lock need
    // not wait for it.
    DWORD flags = D3DLOCK_NOOVERWRITE | D3DLOCK_NOSYSLOCK;
    UINT position = m_WritePosition;
    // When the rest does not fit, writing starts again at 0 with discard, which supplies fresh
    // memory while the card finishes with the old. With a capacity of 70000 and a position of
    // 69990, 20 vertices would end at 70010, so they go to 0 and the next block starts at 20.
    if (m_Restart || position + (UINT)count > m_Capacity) {
        position = 0;
        flags = D3DLOCK_DISCARD | D3DLOCK_NOSYSLOCK;
    }
    BYTE* data = nullptr;
    if (FAILED(m_pBuffer->Lock(position * m_Stride, (UINT)count * m_Stride, &data, flags)) || !data)
        return nullptr;
    // The position moves only once the lock has succeeded, so a failed one uses up no room.
    m_Restart = false;
    m_WritePosition = position + (UINT)count;
    m_Locked = true;
    if (first) *first = position;
    return data;
}

void CDynamicVertexBuffer::Unlock()
{
    // Makes a call without an open lock harmless, which the destructor relies on.
    if (!m_Locked) return;
    m_pBuffer->Unlock();
    m_Locked = false;
}

// Indices are 16-bit, hence two bytes for each in the size here and in the offsets in Lock.
CDynamicIndexBuffer::CDynamicIndexBuffer(IDirect3DDevice8* device, UINT capacity)
    : m_Capacity(capacity)
{
    if (!device ||
        FAILED(device->CreateIndexBuffer(capacity * 2, D3DUSAGE_WRITEONLY | D3DUSAGE_DYNAMIC,
                                         D3DFMT_INDEX16, D3DPOOL_DEFAULT, &m_pBuffer)))
        m_pBuffer = nullptr;
}

CDynamicIndexBuffer::~CDynamicIndexBuffer()
{
    Unlock();
    if (m_pBuffer) m_pBuffer->Release();
}

// The same append and wrap-around scheme as the vertex buffer, counted in indices. A request
// larger than the buffer returns null without a debug message.
WORD* CDynamicIndexBuffer::Lock(int count, UINT* first)
{
    if (first) *first = 0;
    if (count > (int)m_Capacity || count <= 0 || !m_pBuffer || m_Locked) return nullptr;
    DWORD flags = D3DLOCK_NOOVERWRITE | D3DLOCK_NOSYSLOCK;
    UINT position = m_WritePosition;
    if (m_Restart || position + (UINT)count > m_Capacity) {
        position = 0;
        flags = D3DLOCK_DISCARD | D3DLOCK_NOSYSLOCK;
    }
    BYTE* data = nullptr;
    if (FAILED(m_pBuffer->Lock(position * 2, (UINT)count * 2, &data, flags)) || !data)
        return nullptr;
    m_Restart = false;
    m_WritePosition = position + (UINT)count;
    m_Locked = true;
    if (first) *first = position;
    return reinterpret_cast<WORD*>(data);
}

void CDynamicIndexBuffer::Unlock()
{
    if (!m_Locked) return;
    m_pBuffer->Unlock();
    m_Locked = false;
}

// ---- device-wide operations

HRESULT CreateSharedBuffers()
{
    IDirect3DDevice8* device = g_pDirect3D ? g_pDirect3D->GetDevice() : nullptr;
    // Old buffers go first, so repeated calls do not leak. Without a device the new objects still
    // exist but have no storage, and their Lock returns null.
    ReleaseSharedBuffers();
    // The stride must match the vertex format: 12 bytes of position, 4 of colour and 8 of texture
    // coordinates make 24. The next buffer has a 12-byte normal in place of the colour, which
    // makes 32.
    g_pDynamicVB =
        new CDynamicVertexBuffer(device, 70000, 24, D3DFVF_XYZ | D3DFVF_DIFFUSE | D3DFVF_TEX1);
    g_pDynamicVB32 =
        new CDynamicVertexBuffer(device, 20000, 32, D3DFVF_XYZ | D3DFVF_NORMAL | D3DFVF_TEX1);
    g_pDynamicIB = new CDynamicIndexBuffer(device, 20000);
    return S_OK;
}

void ReleaseSharedBuffers()
{
    delete g_pDynamicVB;
    delete g_pDynamicVB32;
    delete g_pDynamicIB;
    // Nulled so that a second release, or a release before any creation, deletes nothing.
    g_pDynamicVB = nullptr;
    g_pDynamicVB32 = nullptr;
    g_pDynamicIB = nullptr;
}

namespace {

// Projection, lighting and light 0, as at start-up and after every reset.
void SetDeviceStates(IDirect3DDevice8* device, bool cameraToo)
{
    const D3DPRESENT_PARAMETERS& p = g_pDirect3D->GetParams();
    // A back buffer of 800 by 600 gives 1.333; a height of 0 gives 1 instead of a division by
    // zero.
    const float aspect =
        p.BackBufferHeight ? (float)p.BackBufferWidth / (float)p.BackBufferHeight : 1.f;
    D3DXMATRIX projection;
    // The vertical field of view is 0.5818 radians, about 33.3 degrees; anything nearer than 1 or
    // farther than 1000 is clipped.
    D3DXMatrixPerspectiveFovLH(&projection, 2 * 0.29088822f, aspect, 1.0f, 1000.0f);
    device->SetTransform(D3DTS_PROJECTION, &projection);
    // Only the first set-up places a starting camera; after a reset the view has to come from the
    // next camera update.
    if (cameraToo) {
        D3DXMATRIX world, view;
        D3DXMatrixIdentity(&world);
        device->SetTransform(D3DTS_WORLD, &world);
        const D3DXVECTOR3 eye(0, 40, -50), at(0, 0, 0), up(0, 1, 0);
        D3DXMatrixLookAtLH(&view, &eye, &at, &up);
        device->SetTransform(D3DTS_VIEW, &view);
    }
    device->SetRenderState(D3DRS_LIGHTING, TRUE);
    // Lit colours come from the current material, even for vertices that carry a colour of their
    // own.
    device->SetRenderState(D3DRS_DIFFUSEMATERIALSOURCE, D3DMCS_MATERIAL);
    device->SetRenderState(D3DRS_SPECULARMATERIALSOURCE, D3DMCS_MATERIAL);
    device->LightEnable(0, TRUE);
}

}  // namespace

// Returns 0 with or without a device, so the result says nothing about success. The folder and
// manager links made here are not repeated by ResetDevice, which only passes the device on again.
int SetupGraphics()
{
    IDirect3DDevice8* device = g_pDirect3D ? g_pDirect3D->GetDevice() : nullptr;
    if (!device) return 0;
    SetDeviceStates(device, true);
    g_GameTextureManager.SetDevice(device);
    g_TextureManager.SetDevice(device);
    g_FontManager.SetDevice(device);
    g_FormManager.m_FontManager = &g_FontManager;
    // The game's form-event callback is the screens' to register; its user value is the manager.
    g_FormManager.m_CallbackUser = &g_FormManager;
    g_FormManager.SetDevice(device);
    g_ParticleManager.SetDevice(device);
    znFolder& particles = g_ParticleManager.GetFolder();
    // The root is first the game folder, so the relative path starts there, and then becomes the
    // particle folder itself.
    particles.SetRoot(g_GameFolder);
    particles.ChangeDirA("Data/Particles");
    particles.SetRootToCurrent();
    g_TextMessageList.m_FontManager = &g_FontManager;
    g_TextMessageList.SetDevice(device);
    g_TrackEditor.SetDevice(device);
    return 0;
}

HRESULT ResetDevice(int mode, int fullScreen)
{
    if (!g_pDirect3D) return S_OK;
    IDirect3DDevice8* device = g_pDirect3D->GetDevice();
    g_SoundManager.Resume();
    // A bound texture is still referenced by the device, so the stages are emptied before the
    // managers release theirs.
    if (device)
        for (DWORD stage = 0; stage < 3; ++stage) device->SetTexture(stage, nullptr);
    // From here to ReleaseSharedBuffers, device objects are given up: Direct3D 8 refuses a reset
    // while any default-pool resource is alive.
    g_FormManager.ReleaseAll(true);
    g_FontManager.ReleaseDevice();
    g_TrackEditor.ReleaseDevice();
    g_ParticleManager.ReleaseDeviceObjects();
    g_TextMessageList.ResetFonts();
    g_TextureManager.ReleaseTextures(true);
    g_GameTextureManager.ReleaseDevice();
    if (device) {
        device->SetVertexShader(0);
        device->SetPixelShader(0);
    }
    ReleaseSharedBuffers();
    g_pDirect3D->Reset(mode, fullScreen);  // a failed reset is retried at the next device check
    // Runs after a failed reset too; buffers that cannot be created then return null from Lock
    // until a later reset builds them again.
    CreateSharedBuffers();
    if (!device) return S_OK;
    // A reset returns transforms, render states and lights to their defaults, so they are set
    // again before the managers receive the device. The pointer itself stays valid, because a
    // reset keeps the same device object.
    SetDeviceStates(device, false);
    g_GameTextureManager.SetDevice(device);
    g_TextureManager.SetDevice(device);
    g_FontManager.SetDevice(device);
    g_FormManager.SetDevice(device);
    g_ParticleManager.SetDevice(device);
    g_TextMessageList.SetDevice(device);
    g_TrackEditor.SetDevice(device);
    return S_OK;
}
