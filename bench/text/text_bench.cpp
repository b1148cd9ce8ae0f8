// The text pass: 2000 glyphs of three fonts queued and drawn per frame for 600 frames at
// 1024x768, beside a baseline that submits the same number of textured quads straight to the
// device and an empty frame. Prints what each adds to a frame; the goal is the text pass under
// 2 ms a frame.

#include "engine/core/char_set.h"
#include "engine/ui/font_manager.h"
#include "platform/d3d8/d3d8.h"
#include "platform/win32/windows.h"

#include <chrono>
#include <cstdlib>
#include <cstdio>
#include <string>
#include <vector>

namespace {

struct Vertex {
    float x, y, z, rhw;
    D3DCOLOR colour;
    float u, v;
};

double Seconds()
{
    using namespace std::chrono;
    return duration<double>(steady_clock::now().time_since_epoch()).count();
}

}  // namespace

int main(int argc, char** argv)
{
    WNDCLASSEXA wc{};
    wc.cbSize = sizeof wc;
    wc.lpfnWndProc = DefWindowProcA;
    wc.lpszClassName = "TextBench";
    RegisterClassExA(&wc);
    HWND hwnd = CreateWindowExA(0, "TextBench", "text", WS_POPUP, 0, 0, 1024, 768, nullptr, nullptr,
                                nullptr, nullptr);
    ShowWindow(hwnd, SW_SHOW);
    IDirect3D8* d3d = Direct3DCreate8(D3D_SDK_VERSION);
    D3DPRESENT_PARAMETERS params{};
    params.Windowed = TRUE;
    params.BackBufferWidth = 1024;
    params.BackBufferHeight = 768;
    params.BackBufferFormat = D3DFMT_X8R8G8B8;
    params.SwapEffect = D3DSWAPEFFECT_DISCARD;
    params.hDeviceWindow = hwnd;
    IDirect3DDevice8* device = nullptr;
    if (!d3d || FAILED(d3d->CreateDevice(0, D3DDEVTYPE_HAL, hwnd, 0, &params, &device))) {
        std::fprintf(stderr, "no device\n");
        return 1;
    }

    znCharSet charSet;
    znFontManager manager(&charSet);
    manager.m_FontsFolder.SetRoot(u"/usr/share/fonts/truetype/dejavu/");
    manager.SetDevice(device);
    znFontDX* fonts[3] = {manager.GetFont(u"DejaVuSans.ttf", 14, 0),
                          manager.GetFont(u"DejaVuSans-Bold.ttf", 20, 0),
                          manager.GetFont(u"DejaVuSerif.ttf", 11, 0)};
    for (znFontDX* f : fonts)
        if (!f) {
            std::fprintf(stderr, "no font\n");
            return 1;
        }
    // 40 lines of 50 characters: 2000 glyphs.
    std::vector<std::u16string> lines;
    for (int i = 0; i < 40; ++i) {
        std::u16string line;
        for (int k = 0; k < 50; ++k) line += char16_t(u'A' + (i * 7 + k) % 58);
        lines.push_back(line);
    }
    const int frames = argc > 1 ? std::atoi(argv[1]) : 600;

    double start = Seconds();
    for (int f = 0; f < frames; ++f) {
        device->Clear(0, nullptr, D3DCLEAR_TARGET, 0xFF000000, 1, 0);
        device->BeginScene();
        device->EndScene();
        device->Present(nullptr, nullptr, nullptr, nullptr);
    }
    const double empty = (Seconds() - start) * 1000.0 / frames;

    start = Seconds();
    for (int f = 0; f < frames; ++f) {
        device->Clear(0, nullptr, D3DCLEAR_TARGET, 0xFF000000, 1, 0);
        device->BeginScene();
        for (size_t i = 0; i < lines.size(); ++i)
            fonts[i % 3]->DrawText(lines[i].c_str(), 10, float(10 + 18 * i), 0.5f, 1, 0xFFFFFFFF, 0,
                                   nullptr, nullptr, nullptr, nullptr);
        manager.Flush();
        device->EndScene();
        device->Present(nullptr, nullptr, nullptr, nullptr);
    }
    const double text = (Seconds() - start) * 1000.0 / frames;

    // Baseline: the same quads, built once, drawn from memory with one call per line.
    std::vector<std::vector<Vertex>> quads(lines.size());
    for (size_t i = 0; i < lines.size(); ++i)
        for (int k = 0; k < 50; ++k) {
            const float x = 10.0f + 9 * k, y = 10.0f + 18 * float(i);
            const Vertex v[6] = {
                {x, y + 14, 0.5f, 1, 0xFFFFFFFF, 0, 1},     {x, y, 0.5f, 1, 0xFFFFFFFF, 0, 0},
                {x + 8, y + 14, 0.5f, 1, 0xFFFFFFFF, 1, 1}, {x + 8, y, 0.5f, 1, 0xFFFFFFFF, 1, 0},
                {x + 8, y + 14, 0.5f, 1, 0xFFFFFFFF, 1, 1}, {x, y, 0.5f, 1, 0xFFFFFFFF, 0, 0}};
            quads[i].insert(quads[i].end(), v, v + 6);
        }
    // The same blending the text pass draws with, so both pay the same fill.
    device->SetTexture(0, fonts[0]->AtlasTexture());
    device->SetVertexShader(0x144);
    device->SetRenderState(D3DRS_ZENABLE, FALSE);
    device->SetRenderState(D3DRS_ALPHABLENDENABLE, TRUE);
    device->SetRenderState(D3DRS_SRCBLEND, D3DBLEND_SRCALPHA);
    device->SetRenderState(D3DRS_DESTBLEND, D3DBLEND_INVSRCALPHA);
    device->SetTextureStageState(0, D3DTSS_COLOROP, D3DTOP_SELECTARG2);
    device->SetTextureStageState(0, D3DTSS_ALPHAOP, D3DTOP_MODULATE);
    start = Seconds();
    for (int f = 0; f < frames; ++f) {
        device->Clear(0, nullptr, D3DCLEAR_TARGET, 0xFF000000, 1, 0);
        device->BeginScene();
        for (const auto& q : quads)
            device->DrawPrimitiveUP(D3DPT_TRIANGLELIST, UINT(q.size() / 3), q.data(),
                                    sizeof(Vertex));
        device->EndScene();
        device->Present(nullptr, nullptr, nullptr, nullptr);
    }
    const double baseline = (Seconds() - start) * 1000.0 / frames;

    manager.ReleaseDevice();
    device->Release();
    d3d->Release();
    DestroyWindow(hwnd);
    // The pass is what a frame with the text costs beyond a frame without it.
    std::printf("empty frame (clear and present): %.3f ms\n", empty);
    std::printf("baseline, the same quads drawn raw: %.3f ms per frame beyond empty\n",
                baseline - empty);
    std::printf("text pass, queued and flushed: %.3f ms per frame beyond empty\n", text - empty);
    std::printf("text: %.3f ms per frame (goal 2 ms)\n", text - empty);
    return 0;
}
