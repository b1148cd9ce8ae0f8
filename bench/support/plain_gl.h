// What the 2D benchmarks share: a window with a device at a given size, a clock, and the plain
// GL side they compare against (the pass's blending and projection set by hand, glyph quads laid
// out with the text pass's own pen arithmetic, textures uploaded by hand).
#pragma once

#include <chrono>
#include <cstdint>
#include <cstdio>
#include <string>
#include <vector>

#include "engine/ui/font.h"
#include "platform/d3d8/d3d8.h"
#include "platform/d3d8/testing.h"
#include "platform/win32/windows.h"

#define GL_GLEXT_PROTOTYPES 1
#include <GL/gl.h>
#include <GL/glext.h>

namespace zn::bench {

inline double Seconds()
{
    return std::chrono::duration<double>(std::chrono::steady_clock::now().time_since_epoch())
        .count();
}

// A shown window of the Win32 stand-in with a device on it; device is null when none could be
// made.
struct BenchDevice {
    BenchDevice(const char* name, int width, int height)
    {
        WNDCLASSEXA wc{};
        wc.cbSize = sizeof wc;
        wc.lpfnWndProc = DefWindowProcA;
        wc.lpszClassName = name;
        RegisterClassExA(&wc);
        hwnd = CreateWindowExA(0, name, name, WS_POPUP, 0, 0, width, height, nullptr, nullptr,
                               nullptr, nullptr);
        ShowWindow(hwnd, SW_SHOW);
        d3d = Direct3DCreate8(D3D_SDK_VERSION);
        D3DPRESENT_PARAMETERS pp{};
        pp.Windowed = TRUE;
        pp.BackBufferWidth = UINT(width);
        pp.BackBufferHeight = UINT(height);
        pp.BackBufferFormat = D3DFMT_X8R8G8B8;
        pp.BackBufferCount = 1;
        pp.SwapEffect = D3DSWAPEFFECT_FLIP;
        pp.hDeviceWindow = hwnd;
        pp.EnableAutoDepthStencil = TRUE;
        pp.AutoDepthStencilFormat = D3DFMT_D24S8;
        params = pp;
        if (d3d)
            d3d->CreateDevice(0, D3DDEVTYPE_HAL, hwnd, D3DCREATE_HARDWARE_VERTEXPROCESSING, &pp,
                              &device);
    }
    ~BenchDevice()
    {
        if (device) device->Release();
        if (d3d) d3d->Release();
        DestroyWindow(hwnd);
    }
    // The plain frames changed GL state behind the device's back: make it apply all again.
    void Forget()
    {
        D3DPRESENT_PARAMETERS again = params;
        device->Reset(&again);
    }
    HWND hwnd = nullptr;
    IDirect3D8* d3d = nullptr;
    IDirect3DDevice8* device = nullptr;
    D3DPRESENT_PARAMETERS params{};
};

// Draws a frame each way and returns the share of back-buffer pixels (in %) that differ.
template <class A, class B> double DifferingPixels(BenchDevice& bench, A drawOurs, B drawPlain)
{
    IDirect3DDevice8* device = bench.device;
    drawOurs();
    const std::vector<D3DCOLOR> ours = d3d8::testing::ReadBackBuffer(device, nullptr, nullptr);
    device->Present(nullptr, nullptr, nullptr, nullptr);
    drawPlain();
    const std::vector<D3DCOLOR> plain = d3d8::testing::ReadBackBuffer(device, nullptr, nullptr);
    device->Present(nullptr, nullptr, nullptr, nullptr);
    bench.Forget();
    size_t differing = 0;
    for (size_t i = 0; i < ours.size() && i < plain.size(); ++i)
        differing += (ours[i] & 0xFFFFFF) != (plain[i] & 0xFFFFFF);
    return 100.0 * double(differing) / double(ours.empty() ? 1 : ours.size());
}

struct ScreenVertex {
    float x, y, z, rhw;
    DWORD colour;
    float u, v;
};

// The glyphs of one line as two triangles each, where the text pass puts them (FreeType fonts).
inline void AppendGlyphQuads(const znFontDX& font, const std::u16string& text, float x, float y,
                             DWORD colour, std::vector<ScreenVertex>& out)
{
    const float d = font.GlyphFactor();
    float pen = x;
    const znGlyph* previous = nullptr;
    for (char16_t c : text) {
        const znGlyph& g = *font.GlyphOf(c);
        int kx = 0, ky = 0;
        if (previous && font.m_FreeType.HasKerning())
            font.m_FreeType.Kerning(previous->glyphIndex, g.glyphIndex, true, &kx, &ky);
        const float x0 = pen + float(g.bitmapLeft + kx) - 0.5f;
        const float y0 = y + float(g.verticalOffset + ky) - 0.5f;
        const float w = (g.right - g.left) * font.m_GlyphScaleX * d;
        const float h = (g.bottom - g.top) * font.m_GlyphScaleY * d;
        if (c != u' ') {
            const ScreenVertex bl{x0, y0 + h, 0.5f, 1, colour, g.left, g.bottom},
                tl{x0, y0, 0.5f, 1, colour, g.left, g.top},
                br{x0 + w, y0 + h, 0.5f, 1, colour, g.right, g.bottom},
                tr{x0 + w, y0, 0.5f, 1, colour, g.right, g.top};
            out.insert(out.end(), {bl, tl, br, tr, br, tl});
        }
        pen += float(g.advanceX + kx);
        previous = &g;
    }
}

// A GL texture holding what a device texture holds at level 0: A8 as alpha, 32-bit as BGRA.
inline GLuint UploadTexture(IDirect3DTexture8* texture)
{
    GLuint name = 0;
    glGenTextures(1, &name);
    glBindTexture(GL_TEXTURE_2D, name);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, GL_NEAREST);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAG_FILTER, GL_NEAREST);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAX_LEVEL, 0);
    if (!texture) {
        const uint32_t white = 0xFFFFFFFF;
        glTexImage2D(GL_TEXTURE_2D, 0, GL_RGBA8, 1, 1, 0, GL_BGRA, GL_UNSIGNED_BYTE, &white);
        return name;
    }
    D3DSURFACE_DESC desc{};
    texture->GetLevelDesc(0, &desc);
    D3DLOCKED_RECT locked{};
    if (FAILED(texture->LockRect(0, &locked, nullptr, D3DLOCK_READONLY))) return name;
    const bool alpha = desc.Format == D3DFMT_A8;
    glPixelStorei(GL_UNPACK_ALIGNMENT, 1);
    glPixelStorei(GL_UNPACK_ROW_LENGTH, locked.Pitch / (alpha ? 1 : 4));
    glTexImage2D(GL_TEXTURE_2D, 0, alpha ? GL_ALPHA8 : GL_RGBA8, GLsizei(desc.Width),
                 GLsizei(desc.Height), 0, alpha ? GL_ALPHA : GL_BGRA, GL_UNSIGNED_BYTE,
                 locked.pBits);
    glPixelStorei(GL_UNPACK_ROW_LENGTH, 0);
    glPixelStorei(GL_UNPACK_ALIGNMENT, 4);
    texture->UnlockRect(0);
    return name;
}

// The 2D pass by hand: pixels from the top-left with Direct3D's pixel centres, no depth test,
// source-alpha blending, texture times vertex colour, the arrays of one vertex layout.
inline void BeginPlain2D(int width, int height)
{
    glViewport(0, 0, width, height);
    glScissor(0, 0, width, height);
    glColorMask(GL_TRUE, GL_TRUE, GL_TRUE, GL_TRUE);
    glDisable(GL_LIGHTING);
    glDisable(GL_DEPTH_TEST);
    glDisable(GL_CULL_FACE);
    glDisable(GL_ALPHA_TEST);
    glDisable(GL_FOG);
    glEnable(GL_BLEND);
    glBlendFunc(GL_SRC_ALPHA, GL_ONE_MINUS_SRC_ALPHA);
    glMatrixMode(GL_PROJECTION);
    glLoadIdentity();
    glOrtho(-0.5, width - 0.5, height - 0.5, -0.5, 0, -1);
    glMatrixMode(GL_MODELVIEW);
    glLoadIdentity();
    glActiveTexture(GL_TEXTURE0);
    glEnable(GL_TEXTURE_2D);
    glTexEnvi(GL_TEXTURE_ENV, GL_TEXTURE_ENV_MODE, GL_MODULATE);
    glEnableClientState(GL_VERTEX_ARRAY);
    glEnableClientState(GL_COLOR_ARRAY);
    glEnableClientState(GL_TEXTURE_COORD_ARRAY);
    glDisableClientState(GL_NORMAL_ARRAY);
}

inline void PointAt(const ScreenVertex* v)
{
    glVertexPointer(3, GL_FLOAT, sizeof(ScreenVertex), &v->x);
    glColorPointer(GL_BGRA, GL_UNSIGNED_BYTE, sizeof(ScreenVertex), &v->colour);
    glTexCoordPointer(2, GL_FLOAT, sizeof(ScreenVertex), &v->u);
}

}  // namespace zn::bench
