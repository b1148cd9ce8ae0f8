// The Direct3D object and its one device, the three shared dynamic buffers that the cloth and the
// physics debug drawing fill every frame, and the device-wide set-up and reset.
#pragma once

#include "platform/d3d8/d3d8.h"

struct CDisplayMode {
    UINT Width;
    UINT Height;
    D3DFORMAT Format;
    DWORD Behavior;  // device creation flags for this format
    D3DFORMAT DepthStencilFormat;
};

class CDirect3D {
public:
    static constexpr int kMaxModes = 150;
    // Reset's "not given" for the mode index and the full-screen flag.
    static constexpr int kKeep = -1;

    CDirect3D();
    ~CDirect3D();
    CDirect3D(const CDirect3D&) = delete;
    CDirect3D& operator=(const CDirect3D&) = delete;

    HRESULT Create(bool stencil);
    // Takes over a Direct3D object made elsewhere (one reference), as Create would make it.
    void UseDirect3D(IDirect3D8* d3d, bool stencil);
    HRESULT EnumModes(UINT adapter);
    // The first mode of that size whose format has that many bits (32 or 16); 0 when none.
    int FindMode(UINT width, UINT height, int bits) const;
    // 32 or 16 for the display formats the mode list holds, else 0.
    static int FormatBits(D3DFORMAT format);
    bool ChooseDepthStencilFormat(UINT adapter, D3DDEVTYPE type, D3DFORMAT displayFormat,
                                  D3DFORMAT* out);
    // E_FAIL for a mode index outside the list (a stale setting from another screen).
    HRESULT CreateDevice(HWND window, bool fullScreen, int mode);
    // mode: an index, or kKeep for g_VideoMode when only fullScreen is given; fullScreen: 0 or 1,
    // or kKeep for the current state. Both kKeep: the present parameters as they are.
    HRESULT Reset(int mode = kKeep, int fullScreen = kKeep);
    void Release();

    IDirect3D8* GetD3D() const { return m_pD3D; }
    IDirect3DDevice8* GetDevice() const { return m_pDevice; }
    const D3DPRESENT_PARAMETERS& GetParams() const { return m_Params; }
    int GetModeCount() const { return m_ModeCount; }
    // The mode index the device was last made or reset with; -1 before.
    int GetCurrentMode() const { return m_CurrentMode; }
    const CDisplayMode& GetMode(int index) const { return m_Modes[index]; }

    // Read directly by the options screen.
    CDisplayMode m_Modes[kMaxModes];
    int m_ModeCount = 0;

private:
    bool BuildParams(int mode, bool fullScreen, D3DPRESENT_PARAMETERS* params);

    IDirect3D8* m_pD3D = nullptr;
    IDirect3DDevice8* m_pDevice = nullptr;
    D3DPRESENT_PARAMETERS m_Params{};
    BOOL m_AutoDepthStencil = TRUE;
    int m_DepthBits = 16;
    int m_StencilBits = 0;
    UINT m_MinWidth = 800;
    UINT m_MinHeight = 600;
    HWND m_Window = nullptr;
    int m_CurrentMode = -1;
};

// A write-only dynamic buffer filled by append locks: new data goes after the last vertex handed
// out with a no-overwrite lock, and only a full buffer (or the first use) costs a discard.
class CDynamicVertexBuffer {
public:
    CDynamicVertexBuffer(IDirect3DDevice8* device, UINT capacity, UINT stride, DWORD fvf);
    ~CDynamicVertexBuffer();
    CDynamicVertexBuffer(const CDynamicVertexBuffer&) = delete;
    CDynamicVertexBuffer& operator=(const CDynamicVertexBuffer&) = delete;

    // Room for count vertices, or null; first is the index of the first of them.
    void* Lock(int count, UINT* first);
    // The same for the 32-byte buffer.
    void* Lock32(int count, UINT* first) { return Lock(count, first); }
    void Unlock();

    IDirect3DVertexBuffer8* GetBuffer() const { return m_pBuffer; }
    UINT GetCapacity() const { return m_Capacity; }
    UINT GetStride() const { return m_Stride; }
    UINT GetWritePosition() const { return m_WritePosition; }
    bool IsLocked() const { return m_Locked; }

private:
    IDirect3DVertexBuffer8* m_pBuffer = nullptr;
    UINT m_Capacity;
    UINT m_Stride;
    UINT m_WritePosition = 0;
    bool m_Locked = false;
    bool m_Restart = true;
};

class CDynamicIndexBuffer {
public:
    CDynamicIndexBuffer(IDirect3DDevice8* device, UINT capacity);
    ~CDynamicIndexBuffer();
    CDynamicIndexBuffer(const CDynamicIndexBuffer&) = delete;
    CDynamicIndexBuffer& operator=(const CDynamicIndexBuffer&) = delete;

    WORD* Lock(int count, UINT* first);
    void Unlock();

    IDirect3DIndexBuffer8* GetBuffer() const { return m_pBuffer; }
    UINT GetCapacity() const { return m_Capacity; }
    UINT GetWritePosition() const { return m_WritePosition; }
    bool IsLocked() const { return m_Locked; }

private:
    IDirect3DIndexBuffer8* m_pBuffer = nullptr;
    UINT m_Capacity;
    UINT m_WritePosition = 0;
    bool m_Locked = false;
    bool m_Restart = true;
};

extern CDirect3D* g_pDirect3D;
extern CDynamicVertexBuffer* g_pDynamicVB;  // 70000 vertices of 24 bytes, FVF 0x142
extern CDynamicVertexBuffer* g_pDynamicVB32;  // 20000 vertices of 32 bytes, FVF 0x112
extern CDynamicIndexBuffer* g_pDynamicIB;  // 20000 16-bit indices

// The three shared buffers on the device of g_pDirect3D; always S_OK.
HRESULT CreateSharedBuffers();
void ReleaseSharedBuffers();
// The start-up set-up once the device and the buffers exist; 0.
int SetupGraphics();
// The full reset of the device and of everything in the default pool.
HRESULT ResetDevice(int mode = CDirect3D::kKeep, int fullScreen = CDirect3D::kKeep);
