// A real Direct3D 8 device on a small window of the Win32 stand-in, for pixel tests, plus image
// files made in memory. Shared by the tests of every library that draws.
#pragma once

#define STB_IMAGE_WRITE_STATIC
#define STB_IMAGE_WRITE_IMPLEMENTATION
#include <stb/stb_image_write.h>
#undef STB_IMAGE_WRITE_IMPLEMENTATION

#include <cstdint>
#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include "platform/d3d8/d3d8.h"
#include "platform/d3d8/testing.h"
#include "platform/win32/windows.h"

namespace zn::test {

class D3DWindow {
public:
    explicit D3DWindow(int width = 64, int height = 64, D3DFORMAT depth = D3DFMT_D24S8)
    {
        static bool registered = false;
        if (!registered) {
            WNDCLASSEXA wc{};
            wc.cbSize = sizeof wc;
            wc.lpfnWndProc = DefWindowProcA;
            wc.lpszClassName = "ZnD3DTest";
            RegisterClassExA(&wc);
            registered = true;
        }
        hwnd = CreateWindowExA(0, "ZnD3DTest", "d3d", WS_POPUP, 0, 0, width, height, nullptr,
                               nullptr, nullptr, nullptr);
        ShowWindow(hwnd, SW_SHOW);
        d3d = Direct3DCreate8(D3D_SDK_VERSION);
        if (!d3d) return;
        params.Windowed = TRUE;
        params.BackBufferWidth = (UINT)width;
        params.BackBufferHeight = (UINT)height;
        params.BackBufferFormat = D3DFMT_X8R8G8B8;
        params.BackBufferCount = 1;
        params.SwapEffect = D3DSWAPEFFECT_FLIP;
        params.hDeviceWindow = hwnd;
        params.EnableAutoDepthStencil = depth != D3DFMT_UNKNOWN;
        params.AutoDepthStencilFormat = depth;
        d3d->CreateDevice(0, D3DDEVTYPE_HAL, hwnd, D3DCREATE_HARDWARE_VERTEXPROCESSING, &params,
                          &device);
    }
    ~D3DWindow()
    {
        if (device) device->Release();
        if (d3d) d3d->Release();
        if (hwnd) DestroyWindow(hwnd);
    }
    D3DWindow(const D3DWindow&) = delete;
    D3DWindow& operator=(const D3DWindow&) = delete;

    D3DCOLOR Pixel(UINT x, UINT y) const { return zn::d3d8::testing::ReadPixel(device, x, y); }

    HWND hwnd = nullptr;
    IDirect3D8* d3d = nullptr;
    IDirect3DDevice8* device = nullptr;
    D3DPRESENT_PARAMETERS params{};
};

// A pre-transformed, coloured, textured vertex (FVF 0x144).
struct ScreenVertex {
    float x, y, z, rhw;
    D3DCOLOR color;
    float u, v;
};
constexpr DWORD kScreenFvf = D3DFVF_XYZRHW | D3DFVF_DIFFUSE | D3DFVF_TEX1;

// A quad covering [x0, x1) x [y0, y1) pixels, as a two-triangle strip wound clockwise.
inline void DrawScreenQuad(IDirect3DDevice8* device, float x0, float y0, float x1, float y1,
                           D3DCOLOR color, float z = 0.5f)
{
    const ScreenVertex v[4] = {{x0, y0, z, 1, color, 0, 0},
                               {x1, y0, z, 1, color, 1, 0},
                               {x0, y1, z, 1, color, 0, 1},
                               {x1, y1, z, 1, color, 1, 1}};
    device->SetVertexShader(kScreenFvf);
    device->DrawPrimitiveUP(D3DPT_TRIANGLESTRIP, 2, v, sizeof(ScreenVertex));
}

// An image file in memory from RGBA pixels (rows from the top).
inline std::string EncodePng(int width, int height, const std::vector<uint32_t>& rgba)
{
    std::string out;
    stbi_write_png_to_func(
        [](void* context, void* data, int size) {
            static_cast<std::string*>(context)->append(static_cast<const char*>(data), size);
        },
        &out, width, height, 4, rgba.data(), width * 4);
    return out;
}

// RGBA as the bytes R, G, B, A in memory (little-endian word 0xAABBGGRR).
constexpr uint32_t Rgba(uint8_t r, uint8_t g, uint8_t b, uint8_t a = 255)
{
    return (uint32_t)r | ((uint32_t)g << 8) | ((uint32_t)b << 16) | ((uint32_t)a << 24);
}

// A DDS file of DXT blocks ("DXT1", "DXT5"...), its levels' bytes as given, largest first.
inline std::string EncodeDxtDds(const char* fourCC, int width, int height,
                                const std::vector<std::string>& levels)
{
    std::string out;
    auto put32 = [&](uint32_t v) {
        for (int i = 0; i < 4; ++i) out.push_back((char)(v >> (8 * i)));
    };
    const bool mips = levels.size() > 1;
    put32(0x20534444);
    put32(124);
    put32(0x1 | 0x2 | 0x4 | 0x1000 | 0x80000 | (mips ? 0x20000 : 0));
    put32((uint32_t)height);
    put32((uint32_t)width);
    put32((uint32_t)levels[0].size());
    put32(0);
    put32((uint32_t)levels.size());
    for (int i = 0; i < 11; ++i) put32(0);
    put32(32);
    put32(0x4);
    uint32_t code = 0;
    std::memcpy(&code, fourCC, 4);
    put32(code);
    for (int i = 0; i < 5; ++i) put32(0);
    put32(0x1000 | (mips ? 0x400008 : 0));
    for (int i = 0; i < 4; ++i) put32(0);
    for (const std::string& level : levels) out += level;
    return out;
}

// The blocks of a DXT1 level whose every block is a single 565 colour.
inline std::string Dxt1Blocks(int width, int height, uint16_t color565)
{
    std::string out;
    for (int b = 0; b < ((width + 3) / 4) * ((height + 3) / 4); ++b) {
        // color0 > color1 would mean four colours; both equal picks color0 for index 0.
        out.push_back((char)(color565 & 0xff));
        out.push_back((char)(color565 >> 8));
        out.push_back((char)(color565 & 0xff));
        out.push_back((char)(color565 >> 8));
        out.append(4, '\0');
    }
    return out;
}

// A DDS file of one DXT1 level whose every block is a single 565 colour.
inline std::string EncodeDxt1Dds(int width, int height, uint16_t color565)
{
    return EncodeDxtDds("DXT1", width, height, {Dxt1Blocks(width, height, color565)});
}

inline int Channel(D3DCOLOR c, int shift) { return (int)((c >> shift) & 0xff); }

// The back buffer as drawn so far, also written as a PNG file for a person to look at (nothing
// is written when the path is empty or cannot be opened).
inline std::vector<D3DCOLOR> SaveBackBuffer(IDirect3DDevice8* device, const std::string& png)
{
    UINT width = 0, height = 0;
    std::vector<D3DCOLOR> pixels = zn::d3d8::testing::ReadBackBuffer(device, &width, &height);
    std::vector<uint32_t> rgba(pixels.size());
    for (size_t i = 0; i < pixels.size(); ++i)
        rgba[i] = Rgba((uint8_t)(pixels[i] >> 16), (uint8_t)(pixels[i] >> 8), (uint8_t)pixels[i]);
    if (png.empty()) return pixels;
    const std::string bytes = EncodePng((int)width, (int)height, rgba);
    if (FILE* file = std::fopen(png.c_str(), "wb")) {
        std::fwrite(bytes.data(), 1, bytes.size(), file);
        std::fclose(file);
    }
    return pixels;
}

}  // namespace zn::test
