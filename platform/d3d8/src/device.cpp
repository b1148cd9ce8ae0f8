// Device life: creation on the window's GL context, the lost and not-reset states, Reset,
// Present, Clear and resource creation.
#include <algorithm>
#include <cstring>
#include <cstdio>
#include <functional>

#include "platform/d3d8/src/device.h"
#include "platform/win32/sdl_bridge.h"

namespace zn::d3d8 {

// Gives a Direct3D 8 device its life on one GL context, from construction through losses and
// resets to teardown. The constructor and Reset both run ApplyWindow, which fills missing
// parameters from the window, and then SetDefaults. Loss has two parts: Lost() looks at the window
// now, while m_lost remembers a past loss until Reset succeeds. Clear changes GL state behind the
// state cache, so it marks groups dirty for the next draw to restore. Created resources sit in
// m_resources, which lets the destructor detach them while the context still exists. The hook is a
// function-local static, empty until someone assigns it.
std::function<void(IDirect3DDevice8*)>& PresentHook()
{
    static std::function<void(IDirect3DDevice8*)> hook;
    return hook;
}

namespace {

// Clear refuses a stencil clear for a depth format not listed here, since there are no stencil
// bits to write.
bool HasStencil(D3DFORMAT f)
{
    return f == D3DFMT_D24S8 || f == D3DFMT_D24X4S4 || f == D3DFMT_D15S1;
}

}  // namespace

Device::Device(Direct3D* d3d, HWND window, SDL_Window* sdlWindow, SDL_GLContext context,
               const D3DPRESENT_PARAMETERS& params, DWORD behaviour)
    : m_d3d(d3d),
      m_window(window),
      m_sdlWindow(sdlWindow),
      m_context(context),
      m_params(params),
      m_behaviour(behaviour)
{
    ++Live().devices;
    // The context must be current before the glGet and glEnable calls below, and before
    // ApplyWindow sets the swap interval, which acts on the current context.
    MakeCurrent();
    ApplyWindow();
    // The preset 1 survives a failed query. The upper clamp keeps unit numbers within m_tss and
    // m_textures, which have D3DMAXTEXTURESTAGES_ entries.
    GLint units = 1;
    glGetIntegerv(GL_MAX_TEXTURE_UNITS, &units);
    m_units = std::clamp<int>(units, 1, D3DMAXTEXTURESTAGES_);
    // Rows are tightly packed. With GL's default alignment of 4, a row of three 16-bit texels (6
    // bytes) would be read as 8 bytes and skew the image.
    glPixelStorei(GL_UNPACK_ALIGNMENT, 1);
    glPixelStorei(GL_PACK_ALIGNMENT, 1);
    glFrontFace(GL_CW);  // Direct3D's front faces wind clockwise on screen
    // The specular colour is kept apart and added after texturing, so a dark texture does not dim
    // highlights.
    glLightModeli(GL_LIGHT_MODEL_COLOR_CONTROL, GL_SEPARATE_SPECULAR_COLOR);
    glLightModeli(GL_LIGHT_MODEL_TWO_SIDE, GL_FALSE);
    glHint(GL_PERSPECTIVE_CORRECTION_HINT, GL_NICEST);
    // Flat shading takes the colour of a triangle's first vertex in Direct3D (of the second in a
    // fan, which GL's first-vertex convention gives too); GL's default is the last vertex.
    const char* extensions = reinterpret_cast<const char*>(glGetString(GL_EXTENSIONS));
    if (extensions && (std::strstr(extensions, "GL_EXT_provoking_vertex") ||
                       std::strstr(extensions, "GL_ARB_provoking_vertex"))) {
        using ProvokingVertex = void(APIENTRY*)(GLenum);
        // The lookup can still give null, in which case GL's last-vertex rule stays in force.
        if (auto provoke =
                reinterpret_cast<ProvokingVertex>(SDL_GL_GetProcAddress("glProvokingVertexEXT")))
            provoke(GL_FIRST_VERTEX_CONVENTION_EXT);
    }
    // glClear ignores the viewport but obeys the scissor box, so the test stays on and Clear and
    // ApplyViewport just move the box.
    glEnable(GL_SCISSOR_TEST);
    SetDefaults();
}

Device::~Device()
{
    // All GL deletions below need this context current, so they come before it is released and
    // deleted.
    MakeCurrent();
    // Resources still held by the game outlive the device: they keep answering, without GL.
    std::vector<ResourceBase*> left(m_resources.begin(), m_resources.end());
    for (ResourceBase* r : left) r->Detach();
    m_resources.clear();
    if (m_white) glDeleteTextures(1, &m_white);
    // Slots are still null when fewer than kFramesInFlight frames were presented.
    for (GLsync& frame : m_framesInFlight)
        if (frame) glDeleteSync(frame);
    ReleaseLightingProgram();
    SDL_GL_MakeCurrent(m_sdlWindow, nullptr);
    SDL_GL_DeleteContext(m_context);
    --Live().devices;
    m_d3d->DeviceGone(this);
}

ULONG Device::Release()
{
    // The count is copied out first because m_refs is gone once the object deletes itself.
    ULONG left = --m_refs;
    if (left == 0) delete this;
    return left;
}

void Device::MakeCurrent()
{
    // Draw comes through here for every draw call, so the costly switch is skipped when the
    // context is already current.
    if (SDL_GL_GetCurrentContext() != m_context) SDL_GL_MakeCurrent(m_sdlWindow, m_context);
}

// Works on m_params in place: zero sizes, an unknown format and a zero buffer count are replaced
// by what is really used.
void Device::ApplyWindow()
{
    if (m_params.Windowed) {
        SDL_SetWindowFullscreen(m_sdlWindow, 0);
        int w = 0, h = 0;
        SDL_GL_GetDrawableSize(m_sdlWindow, &w, &h);
        // A size given by the caller is kept even if the window differs. The floor of 1 prevents
        // an empty back buffer.
        if (m_params.BackBufferWidth == 0) m_params.BackBufferWidth = (UINT)std::max(w, 1);
        if (m_params.BackBufferHeight == 0) m_params.BackBufferHeight = (UINT)std::max(h, 1);
        if (m_params.BackBufferFormat == D3DFMT_UNKNOWN)
            m_params.BackBufferFormat = D3DFMT_X8R8G8B8;
        // A windowed device does not wait for the display; the fences in Present limit how far it
        // runs ahead.
        SDL_GL_SetSwapInterval(0);
    } else {
        // Starting from the desktop mode keeps its refresh rate and pixel format, and just the
        // size is replaced.
        SDL_DisplayMode mode{};
        SDL_GetDesktopDisplayMode(0, &mode);
        mode.w = (int)m_params.BackBufferWidth;
        mode.h = (int)m_params.BackBufferHeight;
        // The mode is set before entering fullscreen because SDL applies the window's stored mode
        // on that switch.
        SDL_SetWindowDisplayMode(m_sdlWindow, &mode);
        SDL_SetWindowSize(m_sdlWindow, mode.w, mode.h);
        SDL_SetWindowFullscreen(m_sdlWindow, SDL_WINDOW_FULLSCREEN);
        SDL_GL_SetSwapInterval(
            m_params.FullScreen_PresentationInterval == D3DPRESENT_INTERVAL_IMMEDIATE ? 0 : 1);
    }
    if (m_params.BackBufferCount == 0) m_params.BackBufferCount = 1;
}

// A minimised window loses the device in both modes, but losing focus does so in fullscreen alone.
bool Device::Lost() const
{
    if (m_lostOnRequest || zn::win32::IsMinimised(m_window)) return true;
    return !m_params.Windowed && !zn::win32::HasFocus(m_window);
}

HRESULT Device::TestCooperativeLevel()
{
    // After minimising, this returns DEVICELOST; once restored it returns DEVICENOTRESET, because
    // m_lost is still set, until Reset clears it.
    if (Lost()) {
        m_lost = true;
        return D3DERR_DEVICELOST;
    }
    return m_lost ? D3DERR_DEVICENOTRESET : D3D_OK;
}

HRESULT Device::GetDirect3D(IDirect3D8** d3d)
{
    if (!d3d) return D3DERR_INVALIDCALL;
    // The caller receives its own reference and must release it.
    m_d3d->AddRef();
    *d3d = m_d3d;
    return D3D_OK;
}

HRESULT Device::GetDeviceCaps(D3DCAPS8* caps)
{
    if (!caps) return D3DERR_INVALIDCALL;
    FillCaps(caps);
    GLint size = 0;
    MakeCurrent();
    glGetIntegerv(GL_MAX_TEXTURE_SIZE, &size);
    // The cap matches the limit in CreateTexture: a GL limit of 16384 is reported as 4096. If the
    // query leaves 0, the values from FillCaps stand.
    if (size > 0) caps->MaxTextureWidth = caps->MaxTextureHeight = (DWORD)std::min(size, 4096);
    return D3D_OK;
}

HRESULT Device::GetDisplayMode(D3DDISPLAYMODE* mode)
{
    if (!mode) return D3DERR_INVALIDCALL;
    if (m_params.Windowed) return m_d3d->GetAdapterDisplayMode(0, mode);
    *mode = {m_params.BackBufferWidth, m_params.BackBufferHeight, 60, m_params.BackBufferFormat};
    return D3D_OK;
}

HRESULT Device::Reset(D3DPRESENT_PARAMETERS* params)
{
    if (!params) return D3DERR_INVALIDCALL;
    // The checks come before any change, so a failed Reset leaves the old parameters and the lost
    // state as they were.
    if (Lost()) return D3DERR_DEVICELOST;
    if (!params->Windowed && (params->BackBufferWidth == 0 || params->BackBufferHeight == 0))
        return D3DERR_INVALIDCALL;
    size_t defaultPool = 0;
    // The comparison adds 1 or 0. Living default-pool resources are logged and do not make Reset
    // fail.
    for (ResourceBase* r : m_resources) defaultPool += r->pool() == D3DPOOL_DEFAULT;
    if (defaultPool) {
        char line[96];
        std::snprintf(line, sizeof line, "Reset with %zu default-pool resources alive\n",
                      defaultPool);
        OutputDebugStringA(line);
    }
    MakeCurrent();
    m_params = *params;
    if (m_params.hDeviceWindow == nullptr) m_params.hDeviceWindow = m_window;
    // Runs before the copy back to the caller, which therefore sees the resolved size, format and
    // buffer count.
    ApplyWindow();
    *params = m_params;
    SetDefaults();
    m_lost = false;
    return D3D_OK;
}

HRESULT Device::Present(const RECT*, const RECT*, HWND, const void*)
{
    if (Lost()) {
        m_lost = true;
        return D3DERR_DEVICELOST;
    }
    MakeCurrent();
    // The hook runs before the swap, while the back buffer still holds the finished frame; its
    // content is undefined afterwards.
    if (PresentHook()) PresentHook()(this);
    SDL_GL_SwapWindow(m_sdlWindow);
    // Direct3D lets the game run at most a few frames ahead of the screen: Present waits for the
    // frame that many before. Without a display to wait for, a loop that draws as fast as it can
    // (the intro's) would otherwise queue frames without end in a software rasteriser.
    GLsync& oldest = m_framesInFlight[m_nextFrame];
    // The slot is null during the first three Presents. The fourth finds the first one's fence and
    // waits for it, for at most one second (10^9 ns), so a stalled driver cannot hang the game
    // here.
    if (oldest) {
        glClientWaitSync(oldest, GL_SYNC_FLUSH_COMMANDS_BIT, GLuint64(1000) * 1000 * 1000);
        glDeleteSync(oldest);
    }
    // The reference still names the same slot, so the new fence replaces the one just deleted.
    oldest = glFenceSync(GL_SYNC_GPU_COMMANDS_COMPLETE, 0);
    m_nextFrame = (m_nextFrame + 1) % kFramesInFlight;
    return D3D_OK;
}

HRESULT Device::BeginScene()
{
    // Scenes do not nest: a second BeginScene fails and leaves the first one open.
    if (m_inScene) return D3DERR_INVALIDCALL;
    m_inScene = true;
    MakeCurrent();
    return D3D_OK;
}

HRESULT Device::EndScene()
{
    if (!m_inScene) return D3DERR_INVALIDCALL;
    m_inScene = false;
    return D3D_OK;
}

HRESULT Device::Clear(DWORD count, const D3DRECT* rects, DWORD flags, D3DCOLOR color, float z,
                      DWORD stencil)
{
    // Asking for a buffer the device lacks fails the whole call before anything is cleared.
    if ((flags & D3DCLEAR_ZBUFFER) && !m_params.EnableAutoDepthStencil) return D3DERR_INVALIDCALL;
    if ((flags & D3DCLEAR_STENCIL) &&
        !(m_params.EnableAutoDepthStencil && HasStencil(m_params.AutoDepthStencilFormat)))
        return D3DERR_INVALIDCALL;
    MakeCurrent();
    GLbitfield mask = 0;
    if (flags & D3DCLEAR_TARGET) {
        // glClear obeys the write masks, so a mask left by the game's render states would
        // otherwise block the clear. The same holds for depth and stencil below.
        glColorMask(GL_TRUE, GL_TRUE, GL_TRUE, GL_TRUE);
        glClearColor(((color >> 16) & 0xff) / 255.f, ((color >> 8) & 0xff) / 255.f,
                     (color & 0xff) / 255.f, ((color >> 24) & 0xff) / 255.f);
        mask |= GL_COLOR_BUFFER_BIT;
    }
    if (flags & D3DCLEAR_ZBUFFER) {
        glDepthMask(GL_TRUE);
        glClearDepth(std::clamp(z, 0.f, 1.f));
        mask |= GL_DEPTH_BUFFER_BIT;
    }
    if (flags & D3DCLEAR_STENCIL) {
        glStencilMask(0xff);
        glClearStencil((GLint)(stencil & 0xff));
        mask |= GL_STENCIL_BUFFER_BIT;
    }
    // No mask or scissor has been touched at this point, so nothing needs marking dirty.
    if (!mask) return D3D_OK;
    // Clear touches only the viewport (and the given rectangles inside it).
    const int bbh = (int)m_params.BackBufferHeight;
    auto clearRect = [&](LONG x1, LONG y1, LONG x2, LONG y2) {
        x1 = std::max<LONG>(x1, (LONG)m_viewport.X);
        y1 = std::max<LONG>(y1, (LONG)m_viewport.Y);
        x2 = std::min<LONG>(x2, (LONG)(m_viewport.X + m_viewport.Width));
        y2 = std::min<LONG>(y2, (LONG)(m_viewport.Y + m_viewport.Height));
        // An empty intersection must stop here, because glScissor rejects a negative size and the
        // clear would then use the previous box.
        if (x2 <= x1 || y2 <= y1) return;
        // GL counts rows from the bottom: with a height of 480, rows 10 to 110 become y 370 with
        // height 100.
        glScissor(x1, bbh - y2, x2 - x1, y2 - y1);
        glClear(mask);
    };
    if (count == 0 || !rects) {
        clearRect(0, 0, (LONG)m_params.BackBufferWidth, (LONG)m_params.BackBufferHeight);
    } else {
        for (DWORD i = 0; i < count; ++i)
            clearRect(rects[i].x1, rects[i].y1, rects[i].x2, rects[i].y2);
    }
    // kRaster brings back the game's write masks and kViewport its scissor box before the next
    // draw.
    m_dirty |= kRaster | kViewport;
    return D3D_OK;
}

HRESULT Device::CreateTexture(UINT width, UINT height, UINT levels, DWORD usage, D3DFORMAT format,
                              D3DPOOL pool, IDirect3DTexture8** texture)
{
    if (!texture) return D3DERR_INVALIDCALL;
    *texture = nullptr;
    // The output was nulled first, so a refused call never leaves a stale pointer with the caller.
    if (width == 0 || height == 0 || width > 4096 || height > 4096 || !IsTextureFormat(format) ||
        (pool != D3DPOOL_DEFAULT && pool != D3DPOOL_MANAGED && pool != D3DPOOL_SYSTEMMEM))
        return D3DERR_INVALIDCALL;
    // A 2x2 DXT texture passes because neither side exceeds 4, while 8x2 is refused.
    if (IsCompressed(format) && ((width & 3) || (height & 3)) && (width > 4 || height > 4)) {
        // DXT levels are whole blocks; sizes below a block are allowed for the small mips.
        if ((width & 3) || (height & 3)) return D3DERR_INVALIDCALL;
    }
    *texture = new Texture(this, width, height, levels, usage, format, pool);
    return D3D_OK;
}

HRESULT Device::CreateVertexBuffer(UINT length, DWORD usage, DWORD fvf, D3DPOOL pool,
                                   IDirect3DVertexBuffer8** buffer)
{
    if (!buffer) return D3DERR_INVALIDCALL;
    *buffer = nullptr;
    if (length == 0 || length > (256u << 20)) return D3DERR_INVALIDCALL;
    // A buffer with a declared vertex format must hold at least one whole vertex; an fvf of 0
    // skips the check.
    if (fvf && DecodeFvf(fvf).stride > length) return D3DERR_INVALIDCALL;
    *buffer = new VertexBuffer(this, length, usage, fvf, pool);
    return D3D_OK;
}

HRESULT Device::CreateIndexBuffer(UINT length, DWORD usage, D3DFORMAT format, D3DPOOL pool,
                                  IDirect3DIndexBuffer8** buffer)
{
    if (!buffer) return D3DERR_INVALIDCALL;
    *buffer = nullptr;
    if (length == 0 || length > (256u << 20) ||
        (format != D3DFMT_INDEX16 && format != D3DFMT_INDEX32))
        return D3DERR_INVALIDCALL;
    *buffer = new IndexBuffer(this, length, usage, format, pool);
    return D3D_OK;
}

void Device::Register(ResourceBase* resource) { m_resources.insert(resource); }

void Device::Unregister(ResourceBase* resource)
{
    // The device holds plain pointers to bound resources, so they are dropped before the resource
    // leaves the registry.
    Unbind(resource);
    m_resources.erase(resource);
}

void Device::Unbind(ResourceBase* resource)
{
    for (auto& t : m_textures) {
        // A texture has two base classes, so the cast yields the address of its ResourceBase part,
        // which is what gets registered.
        if (t && static_cast<ResourceBase*>(t) == resource) {
            t = nullptr;
            m_dirty |= kTextures;
        }
    }
    // Without this, a new texture allocated at the same address would be taken for the one already
    // bound.
    for (int s = 0; s < D3DMAXTEXTURESTAGES_; ++s)
        if (m_boundTextures[s] && static_cast<ResourceBase*>(m_boundTextures[s]) == resource)
            m_boundKnown[s] = false;
    if (m_stream && static_cast<ResourceBase*>(m_stream) == resource) m_stream = nullptr;
    if (m_indices && static_cast<ResourceBase*>(m_indices) == resource) m_indices = nullptr;
}

GLuint Device::whiteTexture()
{
    // Built on first use, with the context already current. Creation binds it to the active unit,
    // which suits BindTextures, the caller that wants it there.
    if (!m_white) {
        const uint8_t white[4] = {255, 255, 255, 255};
        glGenTextures(1, &m_white);
        glBindTexture(GL_TEXTURE_2D, m_white);
        // GL's default minifying filter expects mipmaps; with this single level the texture would
        // be incomplete and not sampled.
        glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, GL_NEAREST);
        glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAG_FILTER, GL_NEAREST);
        glTexImage2D(GL_TEXTURE_2D, 0, GL_RGBA8, 1, 1, 0, GL_RGBA, GL_UNSIGNED_BYTE, white);
    }
    return m_white;
}

}  // namespace zn::d3d8
