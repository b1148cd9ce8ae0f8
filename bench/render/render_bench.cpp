// One frame of the game's typical load, drawn through the Direct3D stand-in and then through the
// same GL calls made by hand, alternating in one run: 2000 textured, lit triangles in 200 draw
// calls and 500 pre-transformed quads through the engine's vertex batch, at 1024 x 768.
// The figure is the stand-in's time per frame over plain GL's.
#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <vector>

#include "engine/core/d3d_utils.h"
#include "platform/d3d8/d3d8.h"
#include "platform/d3d8/d3dx8.h"
#include "platform/win32/windows.h"

// Has to stand before the GL headers: glext.h declares its function prototypes only when this is
// defined.
#define GL_GLEXT_PROTOTYPES 1
#include <GL/gl.h>
#include <GL/glext.h>

namespace {

// kDraws * kPerDraw gives the 2000 triangles. kFrames should stay a multiple of main's block of 20
// and kQuads a multiple of 50, since the loops and the averages divide by them evenly.
constexpr int kWidth = 1024, kHeight = 768, kFrames = 600, kDraws = 200, kPerDraw = 10,
              kQuads = 500;

// The field order is fixed by kLitFvf: position, normal, then one texture coordinate pair, 32
// bytes with no padding. A change here needs the same change in the FVF and in FramePlain's array
// pointers.
struct LitVertex {
    float x, y, z, nx, ny, nz, u, v;
};
// Laid out as kScreenFvf demands: position with rhw, colour, texture coordinates, 28 bytes. The
// position is already in pixels, so no transform or lighting applies to it.
struct ScreenVertex {
    float x, y, z, rhw;
    DWORD color;
    float u, v;
};
constexpr DWORD kLitFvf = D3DFVF_XYZ | D3DFVF_NORMAL | D3DFVF_TEX1;
constexpr DWORD kScreenFvf = D3DFVF_XYZRHW | D3DFVF_DIFFUSE | D3DFVF_TEX1;

struct Scene {
    std::vector<LitVertex> triangles;  // kDraws * kPerDraw * 3
    std::vector<D3DXMATRIX> worlds;  // one per draw
    D3DXMATRIX view, projection;
    std::vector<ScreenVertex> quads;  // kQuads * 6
};

// Builds the same scene on every run, as the seed is fixed, and both ways of drawing read this one
// copy.
Scene MakeScene()
{
    Scene s;
    unsigned seed = 12345;
    // A linear congruential generator: the unsigned product wraps at 2^32, and dividing by 2^32
    // brings the result into 0 to 1.
    auto rnd = [&] { return (seed = seed * 1103515245u + 12345u) / 4294967296.f; };
    for (int d = 0; d < kDraws; ++d) {
        for (int t = 0; t < kPerDraw; ++t) {
            // Each triangle starts within 2 units of its draw's origin and lies flat at z = 0, its
            // normal pointing back at the viewer, who looks along +z.
            const float cx = rnd() * 4 - 2, cy = rnd() * 4 - 2;
            const LitVertex a{cx, cy, 0, 0, 0, -1, 0, 0},
                b{cx + 0.3f, cy + 0.5f, 0, 0, 0, -1, 1, 0}, c{cx + 0.6f, cy, 0, 0, 0, -1, 1, 1};
            s.triangles.insert(s.triangles.end(), {a, b, c});
        }
        D3DXMATRIX world;
        // Lays the draws out in 20 columns and 10 rows, 20 units ahead of the eye: draw 45 is
        // column 5, row 2, and lands at (-5, -3, 20).
        D3DXMatrixTranslation(&world, (d % 20) - 10.f, (d / 20) - 5.f, 20.f);
        s.worlds.push_back(world);
    }
    D3DXMatrixIdentity(&s.view);
    D3DXMatrixPerspectiveFovLH(&s.projection, 0.5817764f, (float)kWidth / kHeight, 1.f, 1000.f);
    for (int q = 0; q < kQuads; ++q) {
        // A grid of 25 by 20 cells with gaps of 8 pixels. The last quad, 499, starts at (960, 684)
        // and ends at (992, 712), so all of them fit on the 1024 x 768 screen without overlapping.
        const float x = (q % 25) * 40.f, y = (q / 25) * 36.f, w = 32, h = 28;
        // Multiplying by a large odd constant scatters the colours, and the top byte keeps them
        // opaque: q = 1 gives 0xFF3779B1. The unsigned constant makes the product wrap instead of
        // overflowing as an int.
        const DWORD c = 0xFF000000 | (q * 2654435761u & 0xFFFFFF);
        const ScreenVertex v[6] = {{x, y, 0.5f, 1, c, 0, 0},         {x + w, y, 0.5f, 1, c, 1, 0},
                                   {x, y + h, 0.5f, 1, c, 0, 1},     {x + w, y, 0.5f, 1, c, 1, 0},
                                   {x + w, y + h, 0.5f, 1, c, 1, 1}, {x, y + h, 0.5f, 1, c, 0, 1}};
        s.quads.insert(s.quads.end(), v, v + 6);
    }
    return s;
}

// ---- through the stand-in

struct StandIn {
    // Holds plain pointers and has no destructor, so main releases the batch, the textures and the
    // buffer itself, before the device.
    explicit StandIn(IDirect3DDevice8* d) : device(d) {}
    IDirect3DDevice8* device;
    IDirect3DVertexBuffer8* buffer = nullptr;
    IDirect3DTexture8* textures[2] = {};
    znVertexBatch batch;
};

void SetUpStandIn(StandIn& si, const Scene& s)
{
    IDirect3DDevice8* d = si.device;
    d->CreateVertexBuffer((UINT)(s.triangles.size() * sizeof(LitVertex)), D3DUSAGE_WRITEONLY,
                          kLitFvf, D3DPOOL_MANAGED, &si.buffer);
    BYTE* p = nullptr;
    // Offset and size 0 lock the whole buffer.
    si.buffer->Lock(0, 0, &p, 0);
    std::memcpy(p, s.triangles.data(), s.triangles.size() * sizeof(LitVertex));
    si.buffer->Unlock();
    for (int i = 0; i < 2; ++i) {
        d->CreateTexture(64, 64, 1, 0, D3DFMT_A8R8G8B8, D3DPOOL_MANAGED, &si.textures[i]);
        D3DLOCKED_RECT locked;
        si.textures[i]->LockRect(0, &locked, nullptr, 0);
        // A checkerboard of 8 x 8 texel cells. A row adds 8 to t / 8, which leaves its parity
        // alone, so that term follows the column and t / 512 the row; i swaps the two colours. In
        // texture 0, t = 8 is white and t = 520, one cell further down, is grey.
        for (int t = 0; t < 64 * 64; ++t)
            static_cast<DWORD*>(locked.pBits)[t] =
                ((t / 8 + t / 512 + i) & 1) ? 0xFFFFFFFF : 0xFF808080;
        si.textures[i]->UnlockRect(0);
    }
    si.batch.Create(d, kScreenFvf, sizeof(ScreenVertex), 2000);
}

// Sets its whole state anew each frame, as FramePlain does, so the cost of the state calls is part
// of both times.
void FrameStandIn(StandIn& si, const Scene& s)
{
    IDirect3DDevice8* d = si.device;
    d->Clear(0, nullptr, D3DCLEAR_TARGET | D3DCLEAR_ZBUFFER, 0xFF7F7F7F, 1.f, 0);
    d->BeginScene();
    d->SetTransform(D3DTS_VIEW, &s.view);
    d->SetTransform(D3DTS_PROJECTION, &s.projection);
    D3DLIGHT8 light{};
    light.Type = D3DLIGHT_DIRECTIONAL;
    light.Diffuse = {1, 1, 1, 1};
    light.Direction = {0.2f, -0.3f, 1};
    d->SetLight(0, &light);
    d->LightEnable(0, TRUE);
    D3DMATERIAL8 material{};
    material.Diffuse = material.Ambient = {0.8f, 0.7f, 0.6f, 1};
    d->SetMaterial(&material);
    d->SetRenderState(D3DRS_LIGHTING, TRUE);
    d->SetRenderState(D3DRS_ZENABLE, TRUE);
    d->SetRenderState(D3DRS_CULLMODE, D3DCULL_NONE);
    d->SetTextureStageState(0, D3DTSS_MINFILTER, D3DTEXF_LINEAR);
    d->SetTextureStageState(0, D3DTSS_MAGFILTER, D3DTEXF_LINEAR);
    d->SetVertexShader(kLitFvf);
    d->SetStreamSource(0, si.buffer, sizeof(LitVertex));
    for (int i = 0; i < kDraws; ++i) {
        d->SetTransform(D3DTS_WORLD, &s.worlds[i]);
        // The texture changes every 10 draws, giving 20 runs; FramePlain binds in the same
        // pattern.
        d->SetTexture(0, si.textures[(i / 10) & 1]);
        // The start is counted in vertices but the length in primitives: draw 3 starts at vertex
        // 90 and draws 10 triangles. glDrawArrays takes 30 vertices for the same draw.
        d->DrawPrimitive(D3DPT_TRIANGLELIST, (UINT)(i * kPerDraw * 3), kPerDraw);
    }
    // The 2D pass, as the form manager draws its sprites.
    znRenderStateSaver saver(d);
    saver.SetRenderState(D3DRS_ZENABLE, D3DZB_FALSE);
    saver.SetRenderState(D3DRS_LIGHTING, FALSE);
    saver.SetRenderState(D3DRS_ALPHABLENDENABLE, TRUE);
    saver.SetRenderState(D3DRS_SRCBLEND, D3DBLEND_SRCALPHA);
    saver.SetRenderState(D3DRS_DESTBLEND, D3DBLEND_INVSRCALPHA);
    saver.SetTextureStageState(0, D3DTSS_COLOROP, D3DTOP_MODULATE);
    saver.SetTextureStageState(0, D3DTSS_ALPHAOP, D3DTOP_MODULATE);
    si.batch.Begin(false);
    for (int q = 0; q < kQuads; ++q) {
        void* at = si.batch.AllocateDraw(6, D3DPT_TRIANGLELIST, si.textures[(q / 50) & 1], nullptr,
                                         nullptr);
        // When the batch gives no room, the quad is left out and the frame goes on.
        if (at) std::memcpy(at, &s.quads[q * 6], 6 * sizeof(ScreenVertex));
    }
    // The queued quads need the 2D state set above, so the flush comes before the restore.
    si.batch.Flush(false);
    saver.Restore();
    d->EndScene();
}

// ---- the same by hand

struct Plain {
    GLuint textures[2] = {};
};

void SetUpPlain(Plain& pl)
{
    glGenTextures(2, pl.textures);
    std::vector<DWORD> pixels(64 * 64);
    for (int i = 0; i < 2; ++i) {
        for (int t = 0; t < 64 * 64; ++t)
            pixels[t] = ((t / 8 + t / 512 + i) & 1) ? 0xFFFFFFFF : 0xFF808080;
        glBindTexture(GL_TEXTURE_2D, pl.textures[i]);
        glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, GL_LINEAR);
        glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAG_FILTER, GL_LINEAR);
        // Only level 0 is uploaded, so the level range ends there and the texture is complete
        // without mipmaps.
        glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAX_LEVEL, 0);
        // An ARGB DWORD lies in little-endian memory as B, G, R, A, which is what GL_BGRA with
        // unsigned bytes reads.
        glTexImage2D(GL_TEXTURE_2D, 0, GL_RGBA8, 64, 64, 0, GL_BGRA, GL_UNSIGNED_BYTE,
                     pixels.data());
    }
}

void FramePlain(Plain& pl, const Scene& s)
{
    // The viewport, scissor and write masks are set first because the device's frames may have
    // left others, and the clear obeys the scissor and the masks.
    glViewport(0, 0, kWidth, kHeight);
    glScissor(0, 0, kWidth, kHeight);
    glColorMask(GL_TRUE, GL_TRUE, GL_TRUE, GL_TRUE);
    glDepthMask(GL_TRUE);
    glClearColor(0.5f, 0.5f, 0.5f, 1.f);
    glClearDepth(1.0);
    glClear(GL_COLOR_BUFFER_BIT | GL_DEPTH_BUFFER_BIT);
    // Turns Direct3D's depth range of 0 to w into GL's -w to w: with row vectors this gives z' =
    // 2z - w, so the near plane goes to -w and the far plane to w.
    static const float kDepth[16] = {1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 2, 0, 0, 0, -1, 1};
    D3DXMATRIX projection = s.projection * *reinterpret_cast<const D3DXMATRIX*>(kDepth);
    glMatrixMode(GL_PROJECTION);
    // Loaded without a transpose: Direct3D's row-major matrices for row vectors have the same
    // memory layout as GL's column-major ones for column vectors.
    glLoadMatrixf(&projection._11);
    glMatrixMode(GL_MODELVIEW);
    glLoadMatrixf(&s.view._11);
    const float to[4] = {-0.2f, 0.3f, -1, 0}, white[4] = {1, 1, 1, 1},
                mat[4] = {0.8f, 0.7f, 0.6f, 1};
    glEnable(GL_LIGHTING);
    glEnable(GL_LIGHT0);
    // GL transforms the position by the modelview matrix of the moment, so the view has to be
    // loaded before this call and the world matrices after it.
    glLightfv(GL_LIGHT0, GL_POSITION, to);
    glLightfv(GL_LIGHT0, GL_DIFFUSE, white);
    glMaterialfv(GL_FRONT_AND_BACK, GL_DIFFUSE, mat);
    glMaterialfv(GL_FRONT_AND_BACK, GL_AMBIENT, mat);
    glEnable(GL_DEPTH_TEST);
    // The triangles all lie at one depth, so with GL_LEQUAL a later one covers an earlier one;
    // GL's default GL_LESS would keep the first.
    glDepthFunc(GL_LEQUAL);
    glDisable(GL_CULL_FACE);
    glDisable(GL_BLEND);
    glActiveTexture(GL_TEXTURE0);
    glEnable(GL_TEXTURE_2D);
    glTexEnvi(GL_TEXTURE_ENV, GL_TEXTURE_ENV_MODE, GL_MODULATE);
    glEnableClientState(GL_VERTEX_ARRAY);
    glEnableClientState(GL_NORMAL_ARRAY);
    glEnableClientState(GL_TEXTURE_COORD_ARRAY);
    glDisableClientState(GL_COLOR_ARRAY);
    const LitVertex* v = s.triangles.data();
    glVertexPointer(3, GL_FLOAT, sizeof(LitVertex), &v->x);
    glNormalPointer(GL_FLOAT, sizeof(LitVertex), &v->nx);
    glTexCoordPointer(2, GL_FLOAT, sizeof(LitVertex), &v->u);
    for (int i = 0; i < kDraws; ++i) {
        // With row vectors the world matrix comes first, then the view.
        D3DXMATRIX worldView = s.worlds[i] * s.view;
        glLoadMatrixf(&worldView._11);
        glBindTexture(GL_TEXTURE_2D, pl.textures[(i / 10) & 1]);
        glDrawArrays(GL_TRIANGLES, i * kPerDraw * 3, kPerDraw * 3);
    }
    // 2D pass: pixels from the top-left, blended, one draw per texture run.
    glDisable(GL_LIGHTING);
    glDisable(GL_DEPTH_TEST);
    glEnable(GL_BLEND);
    glBlendFunc(GL_SRC_ALPHA, GL_ONE_MINUS_SRC_ALPHA);
    glMatrixMode(GL_PROJECTION);
    glLoadIdentity();
    // Top and bottom are swapped to put the origin at the top left. The half-pixel shift sends x =
    // 0 to window position 0.5, GL's centre of the first pixel, where Direct3D 8 has whole numbers
    // at the centres. Near 0 and far -1 map z = 0.5 to the middle of the depth range.
    glOrtho(-0.5, kWidth - 0.5, kHeight - 0.5, -0.5, 0, -1);
    glMatrixMode(GL_MODELVIEW);
    glLoadIdentity();
    glDisableClientState(GL_NORMAL_ARRAY);
    glEnableClientState(GL_COLOR_ARRAY);
    const ScreenVertex* q = s.quads.data();
    glVertexPointer(3, GL_FLOAT, sizeof(ScreenVertex), &q->x);
    glColorPointer(GL_BGRA, GL_UNSIGNED_BYTE, sizeof(ScreenVertex), &q->color);
    glTexCoordPointer(2, GL_FLOAT, sizeof(ScreenVertex), &q->u);
    // Ten runs of 50 quads, 300 vertices each, with the same texture order as the quads queued in
    // FrameStandIn.
    for (int run = 0; run < kQuads / 50; ++run) {
        glBindTexture(GL_TEXTURE_2D, pl.textures[run & 1]);
        glDrawArrays(GL_TRIANGLES, run * 300, 300);
    }
    glDisable(GL_BLEND);
}

// Counts from an arbitrary start, so only the difference of two readings means anything.
double Seconds()
{
    return std::chrono::duration<double>(std::chrono::steady_clock::now().time_since_epoch())
        .count();
}

}  // namespace

int main()
{
    WNDCLASSEXA wc{};
    wc.cbSize = sizeof wc;
    wc.lpfnWndProc = DefWindowProcA;
    wc.lpszClassName = "ZnRenderBench";
    RegisterClassExA(&wc);
    // A popup window has no frame or caption, so its client area is the full back-buffer size.
    HWND hwnd = CreateWindowExA(0, "ZnRenderBench", "render", WS_POPUP, 0, 0, kWidth, kHeight,
                                nullptr, nullptr, nullptr, nullptr);
    ShowWindow(hwnd, SW_SHOW);
    IDirect3D8* d3d = Direct3DCreate8(D3D_SDK_VERSION);
    D3DPRESENT_PARAMETERS pp{};
    pp.Windowed = TRUE;
    pp.BackBufferWidth = kWidth;
    pp.BackBufferHeight = kHeight;
    pp.BackBufferFormat = D3DFMT_X8R8G8B8;
    pp.BackBufferCount = 1;
    pp.SwapEffect = D3DSWAPEFFECT_FLIP;
    pp.hDeviceWindow = hwnd;
    pp.EnableAutoDepthStencil = TRUE;
    pp.AutoDepthStencilFormat = D3DFMT_D24S8;
    IDirect3DDevice8* device = nullptr;
    if (!d3d || FAILED(d3d->CreateDevice(0, D3DDEVTYPE_HAL, hwnd,
                                         D3DCREATE_HARDWARE_VERTEXPROCESSING, &pp, &device))) {
        std::fprintf(stderr, "no device\n");
        return 1;
    }
    const Scene scene = MakeScene();
    StandIn standIn(device);
    SetUpStandIn(standIn, scene);
    Plain plain;
    // Needs a current GL context, so it comes after the device has been created.
    SetUpPlain(plain);

    // Frames alternate in blocks, so both see the same machine load; each block ends with the
    // frame finished and presented.
    double standInTime = 0, plainTime = 0;
    const int block = 20;
    for (int f = 0; f < kFrames; f += block) {
        double t0 = Seconds();
        for (int i = 0; i < block; ++i) {
            FrameStandIn(standIn, scene);
            // Waits until GL has finished drawing, so the work is counted in the block that issued
            // it.
            glFinish();
            device->Present(nullptr, nullptr, nullptr, nullptr);
        }
        double t1 = Seconds();
        for (int i = 0; i < block; ++i) {
            FramePlain(plain, scene);
            glFinish();
            device->Present(nullptr, nullptr, nullptr, nullptr);
        }
        // The plain frames changed GL state behind the device's back: make it apply all again.
        D3DPRESENT_PARAMETERS again = pp;
        // Reset takes a writable parameter block, so it gets a copy and pp stays as it was filled
        // in.
        device->Reset(&again);
        double t2 = Seconds();
        standInTime += t1 - t0;
        plainTime += t2 - t1;
    }
    const double msStandIn = standInTime * 1000 / kFrames, msPlain = plainTime * 1000 / kFrames;
    std::printf("stand-in: %.2f ms/frame (%.1f fps)\n", msStandIn, 1000 / msStandIn);
    std::printf("plain GL: %.2f ms/frame (%.1f fps)\n", msPlain, 1000 / msPlain);
    std::printf("render: %.2f x plain GL (goal <= 1.2)\n", msStandIn / msPlain);

    standIn.batch.Release(true);
    for (IDirect3DTexture8* t : standIn.textures) t->Release();
    standIn.buffer->Release();
    // Deleted while the device still lives, as the call needs its GL context.
    glDeleteTextures(2, plain.textures);
    device->Release();
    d3d->Release();
    DestroyWindow(hwnd);
    return 0;
}
