// The device behind IDirect3DDevice8 and its resources (internal to the layer).
//
// State caching: every render state, stage state, transform, light, material, clip plane and
// viewport is stored as set, in Direct3D's own terms. Setting one only marks a group dirty; the
// draw calls translate the dirty groups to GL just before they draw. Lights and clip planes are
// given to GL in world space under the view matrix, so they are given again whenever the view
// changes. Vertex and index buffers live in CPU memory and are drawn as client arrays, which
// makes DISCARD and NOOVERWRITE locks trivially safe. Textures keep a CPU copy of every level
// (locks read and write it) and upload to GL when next bound after a change.
#pragma once

#include <atomic>

#include <functional>

#include <SDL.h>

#include <cstdint>
#include <unordered_set>
#include <vector>

#include "platform/d3d8/d3d8.h"
#include "platform/d3d8/src/gl.h"

namespace zn::d3d8 {

class Device;
class Direct3D;

// Bytes of one row of a level and bytes of the whole level; DXT formats count 4x4 blocks.
bool IsCompressed(D3DFORMAT format);
UINT BytesPerPixel(D3DFORMAT format);  // 0 for compressed and unknown formats
UINT RowPitch(D3DFORMAT format, UINT width);
UINT LevelRows(D3DFORMAT format, UINT height);
bool IsTextureFormat(D3DFORMAT format);

// Layout of one FVF vertex.
struct VertexLayout {
    UINT stride = 0;
    bool rhw = false;
    int position = -1, normal = -1, diffuse = -1, specular = -1;
    int texCount = 0;
    int texOffset[8] = {};
    int texSize[8] = {};
};
VertexLayout DecodeFvf(DWORD fvf);

// What is alive now in the whole process, whichever device made it (platform/d3d8/testing.h).
struct LiveCounts {
    std::atomic<long> direct3d{0}, devices{0}, textures{0}, vertexBuffers{0}, indexBuffers{0},
        glTextures{0};
};
LiveCounts& Live();

// Shared part of every resource: the reference count and the device registry.
class ResourceBase {
public:
    explicit ResourceBase(Device* device, D3DPOOL pool);
    virtual ~ResourceBase();
    // The device goes away first: drop GL objects now, keep answering calls without drawing.
    virtual void Detach();
    Device* device() const { return m_device; }
    D3DPOOL pool() const { return m_pool; }

protected:
    ULONG AddRefImpl() { return ++m_refs; }
    ULONG ReleaseImpl();

    Device* m_device;
    D3DPOOL m_pool;
    ULONG m_refs = 1;
};

class Texture final : public IDirect3DTexture8, public ResourceBase {
public:
    Texture(Device* device, UINT width, UINT height, UINT levels, DWORD usage, D3DFORMAT format,
            D3DPOOL pool);
    ~Texture() override;

    ULONG AddRef() override { return AddRefImpl(); }
    ULONG Release() override { return ReleaseImpl(); }
    HRESULT GetDevice(IDirect3DDevice8** device) override;
    D3DRESOURCETYPE GetType() override { return D3DRTYPE_TEXTURE; }
    DWORD GetLevelCount() override { return (DWORD)m_levels.size(); }
    HRESULT GetLevelDesc(UINT level, D3DSURFACE_DESC* desc) override;
    HRESULT LockRect(UINT level, D3DLOCKED_RECT* locked, const RECT* rect, DWORD flags) override;
    HRESULT UnlockRect(UINT level) override;

    void Detach() override;
    // Binds the texture to the active unit, uploading changed levels first.
    void Bind();
    // Sampler settings are per texture object in GL: set them only when they change.
    void ApplySampler(DWORD minFilter, DWORD magFilter, DWORD mipFilter, DWORD addressU,
                      DWORD addressV, D3DCOLOR border);

    D3DFORMAT format() const { return m_format; }
    UINT width(UINT level = 0) const { return m_levels[level].width; }
    UINT height(UINT level = 0) const { return m_levels[level].height; }
    std::vector<uint8_t>& bits(UINT level) { return m_levels[level].bits; }
    UINT levels() const { return (UINT)m_levels.size(); }
    bool dirty() const { return m_dirty; }
    static Texture* From(IDirect3DBaseTexture8* texture);

private:
    struct Level {
        UINT width, height;
        std::vector<uint8_t> bits;
        bool locked = false;
    };
    void Upload();

    D3DFORMAT m_format;
    DWORD m_usage;
    std::vector<Level> m_levels;
    GLuint m_gl = 0;
    bool m_dirty = true;
    DWORD m_sampler[6] = {~0u, ~0u, ~0u, ~0u, ~0u, ~0u};
};

class VertexBuffer final : public IDirect3DVertexBuffer8, public ResourceBase {
public:
    VertexBuffer(Device* device, UINT length, DWORD usage, DWORD fvf, D3DPOOL pool);
    ~VertexBuffer() override;
    ULONG AddRef() override { return AddRefImpl(); }
    ULONG Release() override { return ReleaseImpl(); }
    HRESULT GetDevice(IDirect3DDevice8** device) override;
    D3DRESOURCETYPE GetType() override { return D3DRTYPE_VERTEXBUFFER; }
    HRESULT Lock(UINT offset, UINT size, BYTE** data, DWORD flags) override;
    HRESULT Unlock() override;
    HRESULT GetDesc(D3DVERTEXBUFFER_DESC* desc) override;

    const uint8_t* data() const { return m_bytes.data(); }
    UINT size() const { return (UINT)m_bytes.size(); }
    bool locked() const { return m_locked; }

private:
    std::vector<uint8_t> m_bytes;
    DWORD m_usage, m_fvf;
    bool m_locked = false;
};

class IndexBuffer final : public IDirect3DIndexBuffer8, public ResourceBase {
public:
    IndexBuffer(Device* device, UINT length, DWORD usage, D3DFORMAT format, D3DPOOL pool);
    ~IndexBuffer() override;
    ULONG AddRef() override { return AddRefImpl(); }
    ULONG Release() override { return ReleaseImpl(); }
    HRESULT GetDevice(IDirect3DDevice8** device) override;
    D3DRESOURCETYPE GetType() override { return D3DRTYPE_INDEXBUFFER; }
    HRESULT Lock(UINT offset, UINT size, BYTE** data, DWORD flags) override;
    HRESULT Unlock() override;
    HRESULT GetDesc(D3DINDEXBUFFER_DESC* desc) override;

    const uint8_t* data() const { return m_bytes.data(); }
    UINT size() const { return (UINT)m_bytes.size(); }
    D3DFORMAT format() const { return m_format; }
    bool locked() const { return m_locked; }

private:
    std::vector<uint8_t> m_bytes;
    DWORD m_usage;
    D3DFORMAT m_format;
    bool m_locked = false;
};

class Device final : public IDirect3DDevice8 {
public:
    Device(Direct3D* d3d, HWND window, SDL_Window* sdlWindow, SDL_GLContext context,
           const D3DPRESENT_PARAMETERS& params, DWORD behaviour);
    ~Device() override;

    ULONG AddRef() override { return ++m_refs; }
    ULONG Release() override;

    HRESULT TestCooperativeLevel() override;
    HRESULT GetDirect3D(IDirect3D8** d3d) override;
    HRESULT GetDeviceCaps(D3DCAPS8* caps) override;
    HRESULT GetDisplayMode(D3DDISPLAYMODE* mode) override;
    HRESULT Reset(D3DPRESENT_PARAMETERS* params) override;
    HRESULT Present(const RECT*, const RECT*, HWND, const void*) override;
    UINT GetAvailableTextureMem() override { return 256u << 20; }
    BOOL ShowCursor(BOOL show) override
    {
        const BOOL was = m_cursorShown;
        m_cursorShown = show ? TRUE : FALSE;
        return was;
    }

    HRESULT CreateTexture(UINT width, UINT height, UINT levels, DWORD usage, D3DFORMAT format,
                          D3DPOOL pool, IDirect3DTexture8** texture) override;
    HRESULT CreateVertexBuffer(UINT length, DWORD usage, DWORD fvf, D3DPOOL pool,
                               IDirect3DVertexBuffer8** buffer) override;
    HRESULT CreateIndexBuffer(UINT length, DWORD usage, D3DFORMAT format, D3DPOOL pool,
                              IDirect3DIndexBuffer8** buffer) override;

    HRESULT BeginScene() override;
    HRESULT EndScene() override;
    HRESULT Clear(DWORD count, const D3DRECT* rects, DWORD flags, D3DCOLOR color, float z,
                  DWORD stencil) override;

    HRESULT SetTransform(D3DTRANSFORMSTATETYPE state, const D3DMATRIX* matrix) override;
    HRESULT GetTransform(D3DTRANSFORMSTATETYPE state, D3DMATRIX* matrix) override;
    HRESULT MultiplyTransform(D3DTRANSFORMSTATETYPE state, const D3DMATRIX* matrix) override;
    HRESULT SetViewport(const D3DVIEWPORT8* viewport) override;
    HRESULT GetViewport(D3DVIEWPORT8* viewport) override;
    HRESULT SetMaterial(const D3DMATERIAL8* material) override;
    HRESULT GetMaterial(D3DMATERIAL8* material) override;
    HRESULT SetLight(DWORD index, const D3DLIGHT8* light) override;
    HRESULT GetLight(DWORD index, D3DLIGHT8* light) override;
    HRESULT LightEnable(DWORD index, BOOL enable) override;
    HRESULT GetLightEnable(DWORD index, BOOL* enable) override;
    HRESULT SetClipPlane(DWORD index, const float* plane) override;
    HRESULT GetClipPlane(DWORD index, float* plane) override;
    HRESULT SetRenderState(D3DRENDERSTATETYPE state, DWORD value) override;
    HRESULT GetRenderState(D3DRENDERSTATETYPE state, DWORD* value) override;
    HRESULT GetTexture(DWORD stage, IDirect3DBaseTexture8** texture) override;
    HRESULT SetTexture(DWORD stage, IDirect3DBaseTexture8* texture) override;
    HRESULT GetTextureStageState(DWORD stage, D3DTEXTURESTAGESTATETYPE type, DWORD* value) override;
    HRESULT SetTextureStageState(DWORD stage, D3DTEXTURESTAGESTATETYPE type, DWORD value) override;

    HRESULT DrawPrimitive(D3DPRIMITIVETYPE type, UINT startVertex, UINT primitiveCount) override;
    HRESULT DrawIndexedPrimitive(D3DPRIMITIVETYPE type, UINT minIndex, UINT numVertices,
                                 UINT startIndex, UINT primitiveCount) override;
    HRESULT DrawPrimitiveUP(D3DPRIMITIVETYPE type, UINT primitiveCount, const void* vertexData,
                            UINT vertexStride) override;
    HRESULT DrawIndexedPrimitiveUP(D3DPRIMITIVETYPE type, UINT minVertexIndex,
                                   UINT numVertexIndices, UINT primitiveCount,
                                   const void* indexData, D3DFORMAT indexFormat,
                                   const void* vertexData, UINT vertexStride) override;

    HRESULT SetVertexShader(DWORD handle) override;
    HRESULT GetVertexShader(DWORD* handle) override;
    HRESULT SetPixelShader(DWORD handle) override;
    HRESULT GetPixelShader(DWORD* handle) override;
    HRESULT SetStreamSource(UINT stream, IDirect3DVertexBuffer8* buffer, UINT stride) override;
    HRESULT GetStreamSource(UINT stream, IDirect3DVertexBuffer8** buffer, UINT* stride) override;
    HRESULT SetIndices(IDirect3DIndexBuffer8* indices, UINT baseVertexIndex) override;
    HRESULT GetIndices(IDirect3DIndexBuffer8** indices, UINT* baseVertexIndex) override;

    // Resource registry.
    void Register(ResourceBase* resource);
    void Unregister(ResourceBase* resource);
    void Unbind(ResourceBase* resource);
    void MakeCurrent();
    void TouchStages() { m_dirty |= kTextures; }

    const D3DPRESENT_PARAMETERS& params() const { return m_params; }
    SDL_Window* sdlWindow() const { return m_sdlWindow; }
    size_t liveResources() const { return m_resources.size(); }
    size_t liveGlTextures() const { return m_glTextures; }
    void CountGlTexture(int delta)
    {
        m_glTextures += delta;
        Live().glTextures += delta;
    }
    // A loss asked for by a test: lost until regained, then not reset until Reset.
    void LoseOnRequest(bool lost)
    {
        m_lostOnRequest = lost;
        if (lost) m_lost = true;
    }
    GLuint whiteTexture();

private:
    // device_states.cpp
    void SetDefaults();
    // device_draw.cpp
    void ApplyStates(const VertexLayout& layout);
    void ApplyTransforms(bool rhw);
    void LoadWorldView();
    void ApplyLighting(const VertexLayout& layout, bool rhw);
    // device_lighting.cpp: the lit draws' vertex program, with the material colours' sources
    // (0 material, 1 diffuse, 2 specular vertex colour); false when GL could not build it.
    bool UseLightingProgram(int diffuse, int ambient, int specular, int emissive);
    bool NeedsLightingProgram(int diffuse, int ambient, int specular, int emissive) const;
    void ReleaseLightingProgram();
    void ApplyRaster(bool rhw);
    void ApplyStages(const VertexLayout& layout);
    void ApplyViewport(bool rhw);
    void BindTextures();
    void BindArrays(const VertexLayout& layout, const uint8_t* base, UINT stride);
    HRESULT Draw(D3DPRIMITIVETYPE type, const uint8_t* vertices, UINT stride, const void* indices,
                 D3DFORMAT indexFormat, UINT first, UINT count);
    bool Lost() const;
    void ApplyWindow();

    enum Dirty : uint32_t {
        kTransforms = 1 << 0,
        kLights = 1 << 1,
        kMaterial = 1 << 2,
        kRaster = 1 << 3,
        kStages = 1 << 4,
        kViewport = 1 << 5,
        kClip = 1 << 6,
        kWorld = 1 << 7,  // the world matrix alone
        kTextures = 1 << 8,  // stage bindings alone
        kAll = 0xffffffff,
    };

    Direct3D* m_d3d;
    HWND m_window;
    SDL_Window* m_sdlWindow;
    SDL_GLContext m_context;
    D3DPRESENT_PARAMETERS m_params;
    DWORD m_behaviour;
    ULONG m_refs = 1;
    bool m_inScene = false;
    bool m_lost = false;  // set while minimised; cleared by Reset
    bool m_lostOnRequest = false;  // as m_lost, by zn::d3d8::testing::LoseDevice
    // Fences of the frames presented last, at most kFramesInFlight of them.
    static constexpr int kFramesInFlight = 3;
    GLsync m_framesInFlight[kFramesInFlight] = {};
    int m_nextFrame = 0;
    BOOL m_cursorShown = FALSE;

    DWORD m_rs[D3DRS_COUNT_];
    DWORD m_tss[D3DMAXTEXTURESTAGES_][D3DTSS_COUNT_];
    D3DMATRIX m_world, m_view, m_projection, m_textureMatrix[D3DMAXTEXTURESTAGES_];
    D3DVIEWPORT8 m_viewport;
    D3DMATERIAL8 m_material;
    D3DLIGHT8 m_lights[D3DMAXLIGHTS_];
    BOOL m_lightEnabled[D3DMAXLIGHTS_];
    float m_clipPlanes[D3DMAXUSERCLIPPLANES][4];
    Texture* m_textures[D3DMAXTEXTURESTAGES_];
    DWORD m_vertexShader = 0, m_pixelShader = 0;
    VertexBuffer* m_stream = nullptr;
    UINT m_streamStride = 0;
    IndexBuffer* m_indices = nullptr;
    UINT m_baseVertex = 0;

    uint32_t m_dirty = kAll;
    int m_lastRhw = -1;  // the pre-transformed mode of the last draw
    DWORD m_lastFvf = ~0u;  // the layout the lighting and stages were applied for
    int m_units = 1;  // GL texture units there are
    int m_unitsOn = -1;  // leading units enabled by the last stage set-up (-1: unknown)
    Texture* m_boundTextures[D3DMAXTEXTURESTAGES_] = {};
    bool m_boundKnown[D3DMAXTEXTURESTAGES_] = {};  // false: the unit's binding must be set again
    // What the client arrays point at, so draws from the same buffer skip rebinding them.
    struct ArrayKey {
        const uint8_t* base = nullptr;
        UINT stride = 0;
        DWORD fvf = 0;
        int units = 0;
        bool operator==(const ArrayKey&) const = default;
    } m_arrays;
    bool m_arraysValid = false;
    int m_arrayUnits = D3DMAXTEXTURESTAGES_;  // units whose texture arrays may be enabled
    GLuint m_white = 0;
    struct LightingProgram {
        bool tried = false;
        GLuint program = 0;
        GLint type = -1, range = -1, cone = -1, source = -1, normalize = -1, localViewer = -1,
              specular = -1, power = -1;
    } m_lighting;
    size_t m_glTextures = 0;
    std::unordered_set<ResourceBase*> m_resources;
};

// The Direct3D object behind IDirect3D8.
class Direct3D final : public IDirect3D8 {
public:
    Direct3D();
    ~Direct3D() override;
    bool ok() const { return m_sdl; }

    ULONG AddRef() override { return ++m_refs; }
    ULONG Release() override;
    UINT GetAdapterCount() override { return 1; }
    UINT GetAdapterModeCount(UINT adapter) override;
    HRESULT EnumAdapterModes(UINT adapter, UINT mode, D3DDISPLAYMODE* out) override;
    HRESULT GetAdapterDisplayMode(UINT adapter, D3DDISPLAYMODE* out) override;
    HRESULT CheckDeviceType(UINT adapter, D3DDEVTYPE type, D3DFORMAT displayFormat,
                            D3DFORMAT backBufferFormat, BOOL windowed) override;
    HRESULT CheckDeviceFormat(UINT adapter, D3DDEVTYPE type, D3DFORMAT adapterFormat, DWORD usage,
                              D3DRESOURCETYPE resourceType, D3DFORMAT checkFormat) override;
    HRESULT CheckDepthStencilMatch(UINT adapter, D3DDEVTYPE type, D3DFORMAT adapterFormat,
                                   D3DFORMAT renderTargetFormat,
                                   D3DFORMAT depthStencilFormat) override;
    HRESULT GetDeviceCaps(UINT adapter, D3DDEVTYPE type, D3DCAPS8* caps) override;
    HRESULT CreateDevice(UINT adapter, D3DDEVTYPE type, HWND focusWindow, DWORD behaviorFlags,
                         D3DPRESENT_PARAMETERS* params, IDirect3DDevice8** device) override;

    void DeviceGone(Device* device);

private:
    void ListModes();
    ULONG m_refs = 1;
    bool m_sdl = false;
    std::vector<D3DDISPLAYMODE> m_modes;
};

void FillCaps(D3DCAPS8* caps);

// The test hook every Present calls before the swap (testing.h).
std::function<void(IDirect3DDevice8*)>& PresentHook();

}  // namespace zn::d3d8
