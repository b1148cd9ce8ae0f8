/*
 * Gives tests a view of what a device has drawn and a way to put it into states that are hard to
 * reach otherwise. The read functions cast the interface pointer to Device, call its MakeCurrent
 * before touching GL, and turn GL's bottom-up rows into top-down ones. The remaining functions
 * pass straight through to the device, the process-wide counters or the present hook.
 */
#include "platform/d3d8/testing.h"

#include "platform/d3d8/src/device.h"

namespace zn::d3d8::testing {

namespace {

// An unchecked downcast: the pointer has to come from this implementation of the interface.
Device* Of(IDirect3DDevice8* device) { return static_cast<Device*>(device); }

}  // namespace

void SetPresentHook(std::function<void(IDirect3DDevice8*)> hook)
{
    PresentHook() = std::move(hook);
}

std::vector<D3DCOLOR> ReadBackBuffer(IDirect3DDevice8* device, UINT* width, UINT* height)
{
    Device* d = Of(device);
    d->MakeCurrent();
    const UINT w = d->params().BackBufferWidth, h = d->params().BackBufferHeight;
    std::vector<D3DCOLOR> gl((size_t)w * h), out((size_t)w * h);
    glReadBuffer(GL_BACK);
    // BGRA with the reversed packed type yields whole 0xAARRGGBB words whatever the byte order,
    // which is D3DCOLOR's layout.
    glReadPixels(0, 0, (GLsizei)w, (GLsizei)h, GL_BGRA, GL_UNSIGNED_INT_8_8_8_8_REV, gl.data());
    // GL's row 0 is the bottom one: with h = 480, output row 0 comes from GL row 479.
    for (UINT y = 0; y < h; ++y)
        for (UINT x = 0; x < w; ++x) out[(size_t)y * w + x] = gl[(size_t)(h - 1 - y) * w + x];
    if (width) *width = w;
    if (height) *height = h;
    return out;
}

D3DCOLOR ReadPixel(IDirect3DDevice8* device, UINT x, UINT y)
{
    Device* d = Of(device);
    d->MakeCurrent();
    const UINT h = d->params().BackBufferHeight;
    if (x >= d->params().BackBufferWidth || y >= h) return 0;
    D3DCOLOR c = 0;
    glReadBuffer(GL_BACK);
    glReadPixels((GLint)x, (GLint)(h - 1 - y), 1, 1, GL_BGRA, GL_UNSIGNED_INT_8_8_8_8_REV, &c);
    return c;
}

std::vector<unsigned char> ReadStencil(IDirect3DDevice8* device)
{
    Device* d = Of(device);
    d->MakeCurrent();
    const UINT w = d->params().BackBufferWidth, h = d->params().BackBufferHeight;
    std::vector<unsigned char> gl((size_t)w * h), out((size_t)w * h);
    glReadPixels(0, 0, (GLsizei)w, (GLsizei)h, GL_STENCIL_INDEX, GL_UNSIGNED_BYTE, gl.data());
    for (UINT y = 0; y < h; ++y)
        for (UINT x = 0; x < w; ++x) out[(size_t)y * w + x] = gl[(size_t)(h - 1 - y) * w + x];
    return out;
}

LiveObjects Live()
{
    // Qualified, as the plain name would find this function itself. The counters are loaded one by
    // one, so the result is no single snapshot while other threads create or release objects.
    const LiveCounts& c = zn::d3d8::Live();
    return {c.direct3d.load(),      c.devices.load(),      c.textures.load(),
            c.vertexBuffers.load(), c.indexBuffers.load(), c.glTextures.load()};
}

void LoseDevice(IDirect3DDevice8* device) { Of(device)->LoseOnRequest(true); }
void RegainDevice(IDirect3DDevice8* device) { Of(device)->LoseOnRequest(false); }

size_t LiveResources(IDirect3DDevice8* device) { return Of(device)->liveResources(); }
size_t LiveGlTextures(IDirect3DDevice8* device) { return Of(device)->liveGlTextures(); }

}  // namespace zn::d3d8::testing
