// Pixel tests on the real GL-backed device: what each Direct3D state does to the frame.
#include <gtest/gtest.h>

#include <cmath>
#include <cstring>

#include "platform/d3d8/d3dx8.h"
#include "tests/platform/d3d8/d3d_fixture.h"
#include "tests/support/test_support.h"

namespace {

using zn::test::Channel;
using zn::test::D3DWindow;
using zn::test::DrawScreenQuad;

// Background for tests that must tell untouched pixels from drawn ones; the shapes drawn over it
// use other colours.
constexpr D3DCOLOR kGrey = 0xFF404040;

// Position, then normal: the order the vertex format below prescribes, 24 bytes with no padding.
// There is no colour, so with lighting off these vertices come out white.
struct LitVertex {
    float x, y, z, nx, ny, nz;
};
constexpr DWORD kLitFvf = D3DFVF_XYZ | D3DFVF_NORMAL;

// Camera at the origin looking along +z, 90 degree field of view: at distance d the screen spans
// -d..d in x and y.
void SetCamera(IDirect3DDevice8* device)
{
    // The world transform is left alone, so positions are in camera space until a test sets one.
    // The aspect ratio of 1 suits the square 64 x 64 frame; anything nearer than 0.5 or farther
    // than 100 is cut off.
    D3DXMATRIX view, projection;
    D3DXMatrixIdentity(&view);
    D3DXMatrixPerspectiveFovLH(&projection, D3DX_PI / 2, 1.f, 0.5f, 100.f);
    device->SetTransform(D3DTS_VIEW, &view);
    device->SetTransform(D3DTS_PROJECTION, &projection);
}

// A square facing the camera (normal -z) at distance z, clockwise on screen.
void DrawWall(IDirect3DDevice8* device, float half, float z)
{
    // The clockwise order survives the default culling, which drops counter-clockwise triangles. A
    // half size of 10 at distance 5 reaches twice as far as the screen edge, so the wall fills the
    // frame; 2 at distance 2 fills it exactly.
    const LitVertex v[6] = {{-half, -half, z, 0, 0, -1}, {-half, half, z, 0, 0, -1},
                            {half, half, z, 0, 0, -1},   {-half, -half, z, 0, 0, -1},
                            {half, half, z, 0, 0, -1},   {half, -half, z, 0, 0, -1}};
    device->SetVertexShader(kLitFvf);
    device->DrawPrimitiveUP(D3DPT_TRIANGLELIST, 2, v, sizeof(LitVertex));
}

// SetRenderState takes a DWORD even for states that are floats, and expects the float's bit
// pattern. An ordinary conversion of 10.f would pass the integer 10, which read as a float is
// almost zero.
DWORD FloatBits(float f)
{
    DWORD d;
    std::memcpy(&d, &f, 4);
    return d;
}

// Compares red, green and blue of an ARGB colour and leaves alpha unchecked. The tolerance absorbs
// rounding in lighting and blending; the whole colour is printed in hex on failure.
void ExpectColor(D3DCOLOR got, int r, int g, int b, int tolerance = 2)
{
    EXPECT_NEAR(Channel(got, 16), r, tolerance) << std::hex << got;
    EXPECT_NEAR(Channel(got, 8), g, tolerance) << std::hex << got;
    EXPECT_NEAR(Channel(got, 0), b, tolerance) << std::hex << got;
}

// GoogleTest builds a new fixture for each test, so each starts with its own window and device in
// the default state, and nothing set by one test reaches the next.
class DeviceTest : public ::testing::Test {
protected:
    // A fatal failure in SetUp keeps the test body from running, so the bodies can use the device
    // without a null check.
    void SetUp() override { ASSERT_NE(w.device, nullptr); }
    D3DWindow w;
    IDirect3DDevice8* d() { return w.device; }
};

TEST_F(DeviceTest, ClearFillsTheViewportOrTheGivenRects)
{
    d()->Clear(0, nullptr, D3DCLEAR_TARGET | D3DCLEAR_ZBUFFER | D3DCLEAR_STENCIL, 0xFF102030, 1.f,
               0);
    EXPECT_EQ(w.Pixel(0, 0), 0xFF102030u);
    EXPECT_EQ(w.Pixel(63, 63), 0xFF102030u);

    // Right and bottom are exclusive: this rect covers columns 10 and 11 and rows 20 and 21.
    // Column 12 and row 22 must keep the first colour.
    const D3DRECT rect{10, 20, 12, 22};
    d()->Clear(1, &rect, D3DCLEAR_TARGET, 0xFFFF0000, 1.f, 0);
    EXPECT_EQ(w.Pixel(10, 20), 0xFFFF0000u);
    EXPECT_EQ(w.Pixel(11, 21), 0xFFFF0000u);
    EXPECT_EQ(w.Pixel(12, 21), 0xFF102030u);
    EXPECT_EQ(w.Pixel(11, 22), 0xFF102030u);

    // The viewport covers columns 32 to 63. A clear without rects must stop at its edge, so column
    // 31 keeps the older colour.
    D3DVIEWPORT8 viewport{32, 0, 32, 64, 0.f, 1.f};
    ASSERT_EQ(d()->SetViewport(&viewport), D3D_OK);
    d()->Clear(0, nullptr, D3DCLEAR_TARGET, 0xFF00FF00, 1.f, 0);
    EXPECT_EQ(w.Pixel(31, 5), 0xFF102030u);
    EXPECT_EQ(w.Pixel(32, 5), 0xFF00FF00u);
}

TEST_F(DeviceTest, APresentHookSeesTheFrameBeforeItLeaves)
{
    D3DCOLOR seen = 0;
    int calls = 0;
    // The hook refers to the two locals above, so it has to be removed before they go out of
    // scope. The pixel is read inside it because Present may change what the back buffer holds.
    zn::d3d8::testing::SetPresentHook([&](IDirect3DDevice8* device) {
        ++calls;
        seen = zn::d3d8::testing::ReadPixel(device, 5, 5);
    });
    d()->Clear(0, nullptr, D3DCLEAR_TARGET, 0xFF405060, 1.f, 0);
    d()->Present(nullptr, nullptr, nullptr, nullptr);
    zn::d3d8::testing::SetPresentHook(nullptr);
    // With the hook removed, this second present must leave the count at 1.
    d()->Present(nullptr, nullptr, nullptr, nullptr);
    EXPECT_EQ(calls, 1);
    EXPECT_EQ(seen, 0xFF405060u);
}

TEST(DeviceWithoutStencil, ClearOfMissingBuffersFails)
{
    // D16 has depth but no stencil, so asking to clear stencil is an error and not a silent
    // success.
    D3DWindow w(16, 16, D3DFMT_D16);
    ASSERT_NE(w.device, nullptr);
    EXPECT_EQ(w.device->Clear(0, nullptr, D3DCLEAR_STENCIL, 0, 1.f, 0), D3DERR_INVALIDCALL);
    // An unknown depth format makes the fixture create the device with no depth buffer at all.
    D3DWindow none(16, 16, D3DFMT_UNKNOWN);
    ASSERT_NE(none.device, nullptr);
    EXPECT_EQ(none.device->Clear(0, nullptr, D3DCLEAR_ZBUFFER, 0, 1.f, 0), D3DERR_INVALIDCALL);
    // Starts as a value other than the expected one, so a getter that wrote nothing would fail the
    // check. Without an automatic depth buffer, depth testing has to start switched off.
    DWORD z = 1;
    none.device->GetRenderState(D3DRS_ZENABLE, &z);
    EXPECT_EQ(z, (DWORD)D3DZB_FALSE);
}

// The game's window starts at 800 x 600 and its device takes the whole desktop mode: headless,
// the offscreen surface was made once with the window, and must already hold the mode.
TEST(FullScreenDevice, OnASmallerWindowDrawsItsWholeBackBuffer)
{
    D3DWindow w(160, 120);
    ASSERT_NE(w.d3d, nullptr);
    D3DDISPLAYMODE mode{};
    ASSERT_EQ(w.d3d->EnumAdapterModes(0, 0, &mode), D3D_OK);
    D3DPRESENT_PARAMETERS params{};
    params.Windowed = FALSE;
    params.BackBufferWidth = mode.Width;
    params.BackBufferHeight = mode.Height;
    params.BackBufferFormat = mode.Format;
    params.BackBufferCount = 1;
    params.SwapEffect = D3DSWAPEFFECT_FLIP;
    params.hDeviceWindow = w.hwnd;
    params.EnableAutoDepthStencil = TRUE;
    params.AutoDepthStencilFormat = D3DFMT_D24S8;
    // The windowed device must go before another takes the same window. The pointer is cleared at
    // once so that, if the creation fails, the fixture's destructor does not release the old
    // device a second time.
    w.device->Release();
    w.device = nullptr;
    ASSERT_EQ(w.d3d->CreateDevice(0, D3DDEVTYPE_HAL, w.hwnd, D3DCREATE_HARDWARE_VERTEXPROCESSING,
                                  &params, &w.device),
              D3D_OK);
    ASSERT_EQ(w.device->Clear(0, nullptr, D3DCLEAR_TARGET, 0xFF123456, 1.f, 0), D3D_OK);
    // These corners lie at the far edges of the mode, where a surface still sized 160 x 120 would
    // have no pixels to clear.
    EXPECT_EQ(w.Pixel(mode.Width - 1, 0), 0xFF123456u);
    EXPECT_EQ(w.Pixel(0, mode.Height - 1), 0xFF123456u);
    EXPECT_EQ(w.Pixel(mode.Width - 1, mode.Height - 1), 0xFF123456u);
}

TEST_F(DeviceTest, PreTransformedQuadsLandOnExactPixels)
{
    d()->Clear(0, nullptr, D3DCLEAR_TARGET | D3DCLEAR_ZBUFFER, kGrey, 1.f, 0);
    d()->SetRenderState(D3DRS_LIGHTING, FALSE);
    // The right and bottom edges are exclusive, so 2..6 by 3..7 fills columns 2 to 5 and rows 3 to
    // 6. The table below checks the four corner pixels and one neighbour beyond each side, where
    // an error of half a pixel would show.
    DrawScreenQuad(d(), 2, 3, 6, 7, 0xFFFFFFFF);
    struct Case {
        UINT x, y;
        bool inside;
    } cases[] = {{2, 3, true},  {5, 3, true},  {2, 6, true},  {5, 6, true},
                 {1, 3, false}, {6, 3, false}, {2, 2, false}, {2, 7, false}};
    for (const Case& c : cases)
        EXPECT_EQ(w.Pixel(c.x, c.y), c.inside ? 0xFFFFFFFFu : kGrey) << c.x << "," << c.y;

    // The viewport only clips pre-transformed vertices; it does not move them.
    D3DVIEWPORT8 viewport{0, 0, 32, 64, 0.f, 1.f};
    d()->SetViewport(&viewport);
    // The quad spans columns 30 to 33 and the viewport ends at 31. Column 31 must be red and
    // column 32 untouched.
    DrawScreenQuad(d(), 30, 10, 34, 12, 0xFFFF0000);
    EXPECT_EQ(w.Pixel(31, 10), 0xFFFF0000u);
    EXPECT_EQ(w.Pixel(32, 10), kGrey);
}

TEST_F(DeviceTest, CullModesNameTheScreenWindingToDrop)
{
    d()->SetRenderState(D3DRS_LIGHTING, FALSE);
    // Top left, top right, bottom left: clockwise on a screen whose y grows downward. Swapping the
    // last two below gives the same triangle wound the other way.
    const zn::test::ScreenVertex clockwise[3] = {{0, 0, 0.5f, 1, 0xFFFFFFFF, 0, 0},
                                                 {64, 0, 0.5f, 1, 0xFFFFFFFF, 0, 0},
                                                 {0, 64, 0.5f, 1, 0xFFFFFFFF, 0, 0}};
    const zn::test::ScreenVertex counter[3] = {clockwise[0], clockwise[2], clockwise[1]};
    // The cull mode names the winding that is dropped, so D3DCULL_CCW keeps the clockwise
    // triangle.
    struct Case {
        DWORD cull;
        bool clockwiseDrawn, counterDrawn;
    } cases[] = {{D3DCULL_CCW, true, false}, {D3DCULL_CW, false, true}, {D3DCULL_NONE, true, true}};
    d()->SetVertexShader(zn::test::kScreenFvf);
    for (const Case& c : cases) {
        d()->SetRenderState(D3DRS_CULLMODE, c.cull);
        d()->Clear(0, nullptr, D3DCLEAR_TARGET | D3DCLEAR_ZBUFFER, kGrey, 1.f, 0);
        d()->DrawPrimitiveUP(D3DPT_TRIANGLELIST, 1, clockwise, sizeof(zn::test::ScreenVertex));
        EXPECT_EQ(w.Pixel(8, 8) == 0xFFFFFFFFu, c.clockwiseDrawn) << c.cull;
        // Cleared again because both triangles cover pixel (8, 8): white left by the first would
        // otherwise pass for the second.
        d()->Clear(0, nullptr, D3DCLEAR_TARGET | D3DCLEAR_ZBUFFER, kGrey, 1.f, 0);
        d()->DrawPrimitiveUP(D3DPT_TRIANGLELIST, 1, counter, sizeof(zn::test::ScreenVertex));
        EXPECT_EQ(w.Pixel(8, 8) == 0xFFFFFFFFu, c.counterDrawn) << c.cull;
    }
}

TEST_F(DeviceTest, LitMaterialColour)
{
    d()->Clear(0, nullptr, D3DCLEAR_TARGET | D3DCLEAR_ZBUFFER, 0xFF000000, 1.f, 0);
    SetCamera(d());
    D3DLIGHT8 light{};
    light.Type = D3DLIGHT_DIRECTIONAL;
    light.Diffuse = {1, 1, 1, 1};
    light.Direction = {0, 0, 1};  // travels away from the camera onto the wall's front
    d()->SetLight(0, &light);
    d()->LightEnable(0, TRUE);
    D3DMATERIAL8 material{};
    material.Diffuse = {0.5f, 0.25f, 1.f, 1.f};
    material.Ambient = {1.f, 0.f, 0.f, 1.f};
    d()->SetMaterial(&material);
    // Diffuse is to come from the material; the default source is the vertex colour.
    d()->SetRenderState(D3DRS_DIFFUSEMATERIALSOURCE, D3DMCS_MATERIAL);
    DrawWall(d(), 10, 5);
    // The light meets the wall head on, so N.L is 1 and the material's diffuse shows in full: 0.5
    // x 255 rounds to 128 and 0.25 x 255 to 64. The red material ambient adds nothing while global
    // ambient is still zero.
    ExpectColor(w.Pixel(32, 32), 128, 64, 255);

    // Global ambient adds material ambient x ambient colour.
    d()->SetRenderState(D3DRS_AMBIENT, 0xFF404040);
    material.Diffuse = {0.25f, 0.25f, 0.25f, 1.f};
    d()->SetMaterial(&material);
    // Each wall stands nearer than the one before (5, 4, 3), so it passes the depth test without a
    // clear in between.
    DrawWall(d(), 10, 4);
    // 0.25 x 255 gives 64 of diffuse in each channel. Ambient adds 1 x 64 to red only, since the
    // material's green and blue ambient are zero.
    ExpectColor(w.Pixel(32, 32), 64 + 64, 64, 64, 3);

    // A light shining at the back of the wall leaves only the ambient part.
    light.Direction = {0, 0, -1};
    // The device keeps its own copy of the light, so changing the local struct has no effect until
    // it is set again.
    d()->SetLight(0, &light);
    DrawWall(d(), 10, 3);
    // N.L is negative and counts as zero, so the diffuse part vanishes and only red ambient is
    // left: 1 x 64.
    ExpectColor(w.Pixel(32, 32), 64, 0, 0, 3);
}

namespace {

// A lit point facing the camera (normal -z) seen at the centre of pixel (column, row) of the
// 64 x 64 frame, at depth z: lit colours are worked out per vertex, so a point shows its own.
LitVertex PointAtPixel(int column, int row, float z)
{
    // Undoes the projection of SetCamera, where x / z runs from -1 to 1 over 64 columns. Column 32
    // at depth 5 gives (32.5 / 32 - 1) x 5, about 0.078. Y has the opposite sign because rows
    // count downward.
    return {((column + 0.5f) / 32.f - 1.f) * z, (1.f - (row + 0.5f) / 32.f) * z, z, 0, 0, -1};
}

}  // namespace

// GL was given Phi / 2 as its cut-off and Falloff as its exponent, and Theta was not used: the
// light stayed near full up to the outer cone and then cut off hard.
TEST_F(DeviceTest, SpotLightsFadeBetweenTheInnerAndOuterCone)
{
    SetCamera(d());
    D3DLIGHT8 light{};
    light.Type = D3DLIGHT_SPOT;
    light.Diffuse = {1, 1, 1, 1};
    // With the light at the camera and pointing along its view, a point's angle from the cone's
    // axis is also its angle to the surface normal. One cosine therefore serves for both the cone
    // and N.L.
    light.Position = {0, 0, 0};
    light.Direction = {0, 0, 1};
    light.Range = 100;
    // The other attenuation terms stay zero, so brightness does not depend on distance and the
    // cone is the only fade.
    light.Attenuation0 = 1;
    light.Theta = 20.f * D3DX_PI / 180;  // full inner cone
    light.Phi = 60.f * D3DX_PI / 180;  // full outer cone
    D3DMATERIAL8 material{};
    material.Diffuse = {1, 1, 1, 1};
    d()->SetMaterial(&material);
    // The points are drawn directly and not through DrawWall, so the vertex format has to be set
    // here.
    d()->SetVertexShader(kLitFvf);
    for (float falloff : {1.f, 2.f}) {
        SCOPED_TRACE(falloff);
        light.Falloff = falloff;
        d()->SetLight(0, &light);
        d()->LightEnable(0, TRUE);
        d()->Clear(0, nullptr, D3DCLEAR_TARGET | D3DCLEAR_ZBUFFER, 0xFF000000, 1.f, 0);
        // The inner cone ends near column 37 and the outer one near column 50. So 32 and 36 are
        // fully lit, 40 to 46 lie in the fade and 60 is dark.
        const int columns[] = {32, 36, 40, 42, 44, 46, 60};
        for (int column : columns) {
            const LitVertex v = PointAtPixel(column, 32, 5);
            d()->DrawPrimitiveUP(D3DPT_POINTLIST, 1, &v, sizeof v);
        }
        // Theta and Phi are full cone angles, while the angle of a point is measured from the
        // axis, hence the halves.
        const double inner = std::cos(light.Theta / 2), outer = std::cos(light.Phi / 2);
        for (int column : columns) {
            const LitVertex v = PointAtPixel(column, 32, 5);
            const double cosAngle = v.z / std::sqrt(v.x * v.x + v.y * v.y + v.z * v.z);
            // Between the cones the cosine is rescaled to 0..1 and raised to the falloff. For
            // column 42 the cosine is about 0.950, the edges are 0.985 and 0.866, and the spot
            // factor is about 0.707. The expected grey is then 171 with falloff 1 and 121 with
            // falloff 2.
            const double spot = cosAngle >= inner   ? 1.0
                                : cosAngle <= outer ? 0.0
                                                    : std::pow((cosAngle - outer) / (inner - outer),
                                                               double(falloff));
            const int expected = int(std::lround(255 * cosAngle * spot));  // N.L is cosAngle
            ExpectColor(w.Pixel(UINT(column), 32), expected, expected, expected, 3);
        }
    }
}

// A light's range was never applied: a light 10 away with a range of 5 lit the surface fully.
TEST_F(DeviceTest, PointAndSpotLightsGiveNothingPastTheirRange)
{
    SetCamera(d());
    D3DMATERIAL8 material{};
    material.Diffuse = {1, 1, 1, 1};
    // White ambient lets the light's own ambient show, so the far point can prove that the range
    // cuts that too.
    material.Ambient = {1, 1, 1, 1};
    d()->SetMaterial(&material);
    d()->SetVertexShader(kLitFvf);
    for (D3DLIGHTTYPE type : {D3DLIGHT_POINT, D3DLIGHT_SPOT}) {
        SCOPED_TRACE(type);
        D3DLIGHT8 light{};
        light.Type = type;
        light.Diffuse = {1, 1, 1, 1};
        light.Ambient = {0.25f, 0.25f, 0.25f, 1};
        light.Direction = {0, 0, 1};
        // A 90 degree cone holds both points, which lie less than 30 degrees off the axis. For the
        // spot light, too, only the range can darken one of them.
        light.Theta = light.Phi = D3DX_PI / 2;
        light.Falloff = 1;
        light.Attenuation0 = 1;
        light.Range = 5;
        d()->SetLight(0, &light);
        d()->LightEnable(0, TRUE);
        d()->Clear(0, nullptr, D3DCLEAR_TARGET | D3DCLEAR_ZBUFFER, 0xFF000000, 1.f, 0);
        // The near point is about 4.4 from the light at the origin, inside the range of 5; the far
        // one is more than 10 away.
        const LitVertex nearPoint = PointAtPixel(16, 32, 4), farPoint = PointAtPixel(48, 32, 10);
        d()->DrawPrimitiveUP(D3DPT_POINTLIST, 1, &nearPoint, sizeof nearPoint);
        d()->DrawPrimitiveUP(D3DPT_POINTLIST, 1, &farPoint, sizeof farPoint);
        // The surface normal is -z, so N.L is depth over distance; the tiny y offset is ignored.
        // That gives about 0.9, and with 0.25 of ambient the sum passes 1, so the expected value
        // is clamped to 255.
        const double cosNear = 4 / std::sqrt(nearPoint.x * nearPoint.x + 16);
        const int lit = int(std::lround(255 * (cosNear + 0.25)));
        ExpectColor(w.Pixel(16, 32), std::min(lit, 255), std::min(lit, 255), std::min(lit, 255), 3);
        EXPECT_EQ(w.Pixel(48, 32), 0xFF000000u);  // neither diffuse nor the light's ambient
    }
}

TEST_F(DeviceTest, VertexColoursFollowTheMaterialSources)
{
    // Position, normal, diffuse: the order in which the format given to SetVertexShader below lays
    // them out.
    struct ColouredVertex {
        float x, y, z, nx, ny, nz;
        D3DCOLOR color;
    };
    SetCamera(d());
    D3DLIGHT8 light{};
    light.Type = D3DLIGHT_DIRECTIONAL;
    light.Diffuse = {1, 1, 1, 1};
    light.Direction = {0, 0, 1};
    d()->SetLight(0, &light);
    d()->LightEnable(0, TRUE);
    D3DMATERIAL8 material{};
    material.Diffuse = {0, 0, 1, 1};
    d()->SetMaterial(&material);
    // The vertices are red and the material blue, so the pixel tells which source was used.
    // Without lighting the vertex colour is shown directly.
    struct Case {
        BOOL lighting;
        DWORD source;
        int r, g, b;
    } cases[] = {{FALSE, D3DMCS_COLOR1, 255, 0, 0},
                 {TRUE, D3DMCS_COLOR1, 255, 0, 0},
                 {TRUE, D3DMCS_MATERIAL, 0, 0, 255}};
    for (const Case& c : cases) {
        d()->SetRenderState(D3DRS_LIGHTING, c.lighting);
        d()->SetRenderState(D3DRS_DIFFUSEMATERIALSOURCE, c.source);
        d()->Clear(0, nullptr, D3DCLEAR_TARGET | D3DCLEAR_ZBUFFER, 0xFF000000, 1.f, 0);
        const ColouredVertex v[3] = {{-9, -9, 5, 0, 0, -1, 0xFFFF0000},
                                     {0, 9, 5, 0, 0, -1, 0xFFFF0000},
                                     {9, -9, 5, 0, 0, -1, 0xFFFF0000}};
        d()->SetVertexShader(D3DFVF_XYZ | D3DFVF_NORMAL | D3DFVF_DIFFUSE);
        d()->DrawPrimitiveUP(D3DPT_TRIANGLELIST, 1, v, sizeof(ColouredVertex));
        ExpectColor(w.Pixel(32, 32), c.r, c.g, c.b);
    }
}

TEST_F(DeviceTest, ShadowBlendKeepsTheFrameBehindByTheMaterialAlpha)
{
    d()->Clear(0, nullptr, D3DCLEAR_TARGET | D3DCLEAR_ZBUFFER, 0xFFFFFFFF, 1.f, 0);
    SetCamera(d());
    d()->SetRenderState(D3DRS_ALPHABLENDENABLE, TRUE);
    // This mode sets both factors: the source is weighted by 1 - alpha and the frame behind by
    // alpha, the reverse of ordinary blending.
    d()->SetRenderState(D3DRS_SRCBLEND, D3DBLEND_BOTHINVSRCALPHA);
    d()->SetRenderState(D3DRS_DESTBLEND, D3DBLEND_BOTHINVSRCALPHA);
    d()->SetRenderState(D3DRS_DIFFUSEMATERIALSOURCE, D3DMCS_MATERIAL);
    // The default alpha operation takes the texture's alpha alone, which is opaque when no texture
    // is set. Modulating brings in the alpha of the material.
    d()->SetTextureStageState(0, D3DTSS_ALPHAOP, D3DTOP_MODULATE);
    D3DMATERIAL8 black{};
    // Colour stays zero, so the wall adds no light of its own. The result is 255 x 0.5915, about
    // 151 in each channel.
    black.Diffuse.a = black.Ambient.a = 0.5915f;
    d()->SetMaterial(&black);
    DrawWall(d(), 10, 5);
    ExpectColor(w.Pixel(32, 32), 151, 151, 151);
}

TEST_F(DeviceTest, StencilMaskLimitsALaterDraw)
{
    d()->Clear(0, nullptr, D3DCLEAR_TARGET | D3DCLEAR_ZBUFFER | D3DCLEAR_STENCIL, kGrey, 1.f, 0);
    d()->SetRenderState(D3DRS_LIGHTING, FALSE);
    // Mark the left half with 1, drawing no colour.
    d()->SetRenderState(D3DRS_STENCILENABLE, TRUE);
    // Always passing and replacing writes the reference value 1 wherever the quad covers a pixel,
    // whatever the stencil held before.
    d()->SetRenderState(D3DRS_STENCILFUNC, D3DCMP_ALWAYS);
    d()->SetRenderState(D3DRS_STENCILREF, 1);
    d()->SetRenderState(D3DRS_STENCILPASS, D3DSTENCILOP_REPLACE);
    d()->SetRenderState(D3DRS_COLORWRITEENABLE, 0);
    DrawScreenQuad(d(), 0, 0, 32, 64, 0xFFFFFFFF);
    EXPECT_EQ(w.Pixel(10, 10), kGrey);
    // The mirrored draw shows only where the mask is, and its increments darken once.
    d()->SetRenderState(D3DRS_COLORWRITEENABLE, 0xF);
    // The reference is still 1. The first draw passes on the left half and raises it to 2; the
    // second then finds 2 instead of 1 and draws nothing.
    d()->SetRenderState(D3DRS_STENCILFUNC, D3DCMP_EQUAL);
    d()->SetRenderState(D3DRS_STENCILPASS, D3DSTENCILOP_INCR);
    // The vertices below run counter-clockwise, as a mirrored shape would, and the default culling
    // would drop them.
    d()->SetRenderState(D3DRS_CULLMODE, D3DCULL_CW);
    // Same depth as the mask quad, which the default less-or-equal depth test lets through.
    const zn::test::ScreenVertex ccw[4] = {{0, 0, 0.5f, 1, 0xFFFF0000, 0, 0},
                                           {0, 64, 0.5f, 1, 0xFFFF0000, 0, 0},
                                           {64, 0, 0.5f, 1, 0xFFFF0000, 0, 0},
                                           {64, 64, 0.5f, 1, 0xFFFF0000, 0, 0}};
    d()->SetVertexShader(zn::test::kScreenFvf);
    d()->DrawPrimitiveUP(D3DPT_TRIANGLESTRIP, 2, ccw, sizeof(zn::test::ScreenVertex));
    d()->DrawPrimitiveUP(D3DPT_TRIANGLESTRIP, 2, ccw, sizeof(zn::test::ScreenVertex));
    EXPECT_EQ(w.Pixel(10, 10), 0xFFFF0000u);
    EXPECT_EQ(w.Pixel(40, 10), kGrey);
    const auto stencil = zn::d3d8::testing::ReadStencil(d());
    // The stencil is indexed by row times width plus column. A value of 3 here would mean that the
    // second draw had passed as well; column 40 lies outside the mask and stays 0.
    EXPECT_EQ(stencil[10 * 64 + 10], 2);
    EXPECT_EQ(stencil[10 * 64 + 40], 0);
}

TEST_F(DeviceTest, ClipPlanesAreInWorldSpace)
{
    d()->Clear(0, nullptr, D3DCLEAR_TARGET | D3DCLEAR_ZBUFFER, 0xFF000000, 1.f, 0);
    SetCamera(d());
    d()->SetRenderState(D3DRS_LIGHTING, FALSE);
    // A plane (a, b, c, d) keeps points where ax + by + cz + d is at least zero, here the half
    // with y at or above 0.
    const float keepAbove[4] = {0, 1, 0, 0};
    d()->SetClipPlane(0, keepAbove);
    // This state is a bit mask with one bit for each plane, not an index.
    d()->SetRenderState(D3DRS_CLIPPLANEENABLE, D3DCLIPPLANE0);
    // The shift separates world space from the wall's own: the pixel at row 40 is about y -0.5 in
    // the world but +0.5 on the wall. A plane applied before the world transform would keep it.
    D3DXMATRIX down;
    D3DXMatrixTranslation(&down, 0, -1, 0);
    d()->SetTransform(D3DTS_WORLD, &down);
    DrawWall(d(), 2, 2);  // spans world y -3..1 at distance 2: screen rows 0..47
    EXPECT_EQ(w.Pixel(32, 20), 0xFFFFFFFFu);
    EXPECT_EQ(w.Pixel(32, 40), 0xFF000000u);  // world y -0.5: clipped
    // A plane that was never set clips nothing.
    d()->SetRenderState(D3DRS_CLIPPLANEENABLE, D3DCLIPPLANE1);
    // Drawn over the first wall without a clear: equal depth passes, and the part clipped before
    // must now fill in.
    DrawWall(d(), 2, 2);
    EXPECT_EQ(w.Pixel(32, 40), 0xFFFFFFFFu);
}

TEST_F(DeviceTest, TextureStageOperationsAlphaTestAndFog)
{
    IDirect3DTexture8* t = nullptr;
    ASSERT_EQ(d()->CreateTexture(4, 4, 1, 0, D3DFMT_A8R8G8B8, D3DPOOL_MANAGED, &t), D3D_OK);
    D3DLOCKED_RECT locked;
    // All texels are alike, so neither filtering nor the sampled position affects the results.
    // Writing 16 values in one run relies on rows of four DWORDs having no padding.
    t->LockRect(0, &locked, nullptr, 0);
    for (int i = 0; i < 16; ++i)
        static_cast<DWORD*>(locked.pBits)[i] = 0x80C86432;  // a 128, rgb 200 100 50
    t->UnlockRect(0);
    d()->SetRenderState(D3DRS_LIGHTING, FALSE);
    d()->SetRenderState(D3DRS_TEXTUREFACTOR, 0xFF102030);
    d()->SetTexture(0, t);
    // The quad's diffuse is 100 in each channel. Modulate gives 200 x 100 / 255 = 78, the doubled
    // form 157, and adding 200 + 100 stops at 255. The complement of 200 is 55; a disabled stage
    // passes the diffuse through.
    struct Case {
        DWORD op, arg1, arg2;
        int r, g, b;
    } cases[] = {{D3DTOP_MODULATE, D3DTA_TEXTURE, D3DTA_DIFFUSE, 78, 39, 20},
                 {D3DTOP_SELECTARG1, D3DTA_TEXTURE, D3DTA_DIFFUSE, 200, 100, 50},
                 {D3DTOP_SELECTARG2, D3DTA_TEXTURE, D3DTA_DIFFUSE, 100, 100, 100},
                 {D3DTOP_MODULATE2X, D3DTA_TEXTURE, D3DTA_DIFFUSE, 157, 78, 39},
                 {D3DTOP_ADD, D3DTA_TEXTURE, D3DTA_DIFFUSE, 255, 200, 150},
                 {D3DTOP_SELECTARG1, D3DTA_TEXTURE | D3DTA_COMPLEMENT, D3DTA_DIFFUSE, 55, 155, 205},
                 {D3DTOP_SELECTARG1, D3DTA_TFACTOR, D3DTA_DIFFUSE, 16, 32, 48},
                 {D3DTOP_DISABLE, D3DTA_TEXTURE, D3DTA_DIFFUSE, 100, 100, 100}};
    for (const Case& c : cases) {
        d()->SetTextureStageState(0, D3DTSS_COLOROP, c.op);
        d()->SetTextureStageState(0, D3DTSS_COLORARG1, c.arg1);
        d()->SetTextureStageState(0, D3DTSS_COLORARG2, c.arg2);
        d()->Clear(0, nullptr, D3DCLEAR_TARGET | D3DCLEAR_ZBUFFER, 0xFF000000, 1.f, 0);
        DrawScreenQuad(d(), 0, 0, 64, 64, 0xFF646464);
        ExpectColor(w.Pixel(10, 10), c.r, c.g, c.b);
    }
    // The alpha test drops texels whose alpha (128 here) fails against the reference.
    d()->SetTextureStageState(0, D3DTSS_COLOROP, D3DTOP_SELECTARG1);
    d()->SetTextureStageState(0, D3DTSS_COLORARG1, D3DTA_TEXTURE);
    d()->SetRenderState(D3DRS_ALPHATESTENABLE, TRUE);
    d()->SetRenderState(D3DRS_ALPHAFUNC, D3DCMP_GREATER);
    // Only alpha greater than the reference is drawn: 128 fails against 0x90 (144) and passes
    // against 0x70 (112).
    for (auto [ref, drawn] : {std::pair{0x90u, false}, {0x70u, true}}) {
        d()->SetRenderState(D3DRS_ALPHAREF, ref);
        d()->Clear(0, nullptr, D3DCLEAR_TARGET | D3DCLEAR_ZBUFFER, 0xFF000000, 1.f, 0);
        DrawScreenQuad(d(), 0, 0, 64, 64, 0xFFFFFFFF);
        EXPECT_EQ(w.Pixel(10, 10) != 0xFF000000u, drawn) << ref;
    }
    // The fog part below uses the same device, so the alpha test and the texture are put away
    // first.
    d()->SetRenderState(D3DRS_ALPHATESTENABLE, FALSE);
    d()->SetTexture(0, nullptr);
    t->Release();

    // Linear fog halfway between its start and end: half the fog colour.
    SetCamera(d());
    d()->SetRenderState(D3DRS_FOGENABLE, TRUE);
    d()->SetRenderState(D3DRS_FOGCOLOR, 0xFFFF0000);
    // The fog factor is (end - distance) / (end - start) = (10 - 5) / 10 = 0.5. Half of the white
    // wall and half of red give full red, with green and blue near 128.
    d()->SetRenderState(D3DRS_FOGVERTEXMODE, D3DFOG_LINEAR);
    d()->SetRenderState(D3DRS_FOGSTART, FloatBits(0.f));
    d()->SetRenderState(D3DRS_FOGEND, FloatBits(10.f));
    d()->Clear(0, nullptr, D3DCLEAR_TARGET | D3DCLEAR_ZBUFFER, 0xFF000000, 1.f, 0);
    DrawWall(d(), 10, 5);
    ExpectColor(w.Pixel(32, 32), 255, 128, 128, 4);
}

TEST_F(DeviceTest, AddressModesOutsideTheTexture)
{
    IDirect3DTexture8* t = nullptr;
    ASSERT_EQ(d()->CreateTexture(2, 1, 1, 0, D3DFMT_A8R8G8B8, D3DPOOL_MANAGED, &t), D3D_OK);
    D3DLOCKED_RECT locked;
    t->LockRect(0, &locked, nullptr, 0);
    // One red texel on the left and one green on the right, so the colour tells which half of the
    // texture was sampled.
    static_cast<DWORD*>(locked.pBits)[0] = 0xFFFF0000;
    static_cast<DWORD*>(locked.pBits)[1] = 0xFF00FF00;
    t->UnlockRect(0);
    d()->SetRenderState(D3DRS_LIGHTING, FALSE);
    d()->SetTexture(0, t);
    // u runs 0..2 over the 64 pixels: x 40 samples u 1.25, x 56 samples u 1.75.
    const zn::test::ScreenVertex v[4] = {{0, 0, 0.5f, 1, 0xFFFFFFFF, 0, 0},
                                         {64, 0, 0.5f, 1, 0xFFFFFFFF, 2, 0},
                                         {0, 64, 0.5f, 1, 0xFFFFFFFF, 0, 1},
                                         {64, 64, 0.5f, 1, 0xFFFFFFFF, 2, 1}};
    // Wrapping turns u 1.25 into 0.25 (red) and 1.75 into 0.75 (green). Mirroring folds them to
    // 0.75 and 0.25, the other way round. Clamping holds both at the right edge, which is green.
    struct Case {
        DWORD address;
        D3DCOLOR at40, at56;
    } cases[] = {{D3DTADDRESS_WRAP, 0xFFFF0000, 0xFF00FF00},
                 {D3DTADDRESS_CLAMP, 0xFF00FF00, 0xFF00FF00},
                 {D3DTADDRESS_MIRROR, 0xFF00FF00, 0xFFFF0000}};
    // DrawScreenQuad is no use here, since its texture coordinates stop at 1.
    d()->SetVertexShader(zn::test::kScreenFvf);
    for (const Case& c : cases) {
        d()->SetTextureStageState(0, D3DTSS_ADDRESSU, c.address);
        d()->Clear(0, nullptr, D3DCLEAR_TARGET | D3DCLEAR_ZBUFFER, 0xFF000000, 1.f, 0);
        d()->DrawPrimitiveUP(D3DPT_TRIANGLESTRIP, 2, v, sizeof(zn::test::ScreenVertex));
        EXPECT_EQ(w.Pixel(40, 10), c.at40) << c.address;
        EXPECT_EQ(w.Pixel(56, 10), c.at56) << c.address;
    }
    d()->SetTexture(0, nullptr);
    t->Release();
}

TEST_F(DeviceTest, TexturesFromPngAndDxt1DrawTheirTexels)
{
    using zn::test::Rgba;
    // Stretched over the frame, each texel covers a 32 x 32 quarter, and the checks read the
    // middle of each. The last texel has alpha 0 but still draws white, because blending is off;
    // its check leaves alpha out.
    const std::string png = zn::test::EncodePng(
        2, 2, {Rgba(255, 0, 0), Rgba(0, 255, 0), Rgba(0, 0, 255), Rgba(255, 255, 255, 0)});
    IDirect3DTexture8* texture = nullptr;
    ASSERT_EQ(D3DXCreateTextureFromFileInMemoryEx(d(), png.data(), (UINT)png.size(), D3DX_DEFAULT,
                                                  D3DX_DEFAULT, 1, 0, D3DFMT_UNKNOWN,
                                                  D3DPOOL_MANAGED, D3DX_DEFAULT, D3DX_DEFAULT, 0,
                                                  nullptr, nullptr, &texture),
              D3D_OK);
    d()->Clear(0, nullptr, D3DCLEAR_TARGET | D3DCLEAR_ZBUFFER, kGrey, 1.f, 0);
    d()->SetRenderState(D3DRS_LIGHTING, FALSE);
    d()->SetTexture(0, texture);
    DrawScreenQuad(d(), 0, 0, 64, 64, 0xFFFFFFFF);
    EXPECT_EQ(w.Pixel(16, 16), 0xFFFF0000u);
    EXPECT_EQ(w.Pixel(48, 16), 0xFF00FF00u);
    EXPECT_EQ(w.Pixel(16, 48), 0xFF0000FFu);
    ExpectColor(w.Pixel(48, 48), 255, 255, 255);

    // In a 565 colour the top five bits are red, so 0xF800 is pure red.
    const std::string dds = zn::test::EncodeDxt1Dds(8, 8, 0xF800);
    IDirect3DTexture8* dxt = nullptr;
    ASSERT_EQ(D3DXCreateTextureFromFileInMemoryEx(d(), dds.data(), (UINT)dds.size(), D3DX_DEFAULT,
                                                  D3DX_DEFAULT, 1, 0, D3DFMT_UNKNOWN,
                                                  D3DPOOL_MANAGED, D3DX_DEFAULT, D3DX_DEFAULT, 0,
                                                  nullptr, nullptr, &dxt),
              D3D_OK);
    D3DSURFACE_DESC desc;
    dxt->GetLevelDesc(0, &desc);
    // An unknown format asks for the file's own, so the blocks must stay compressed.
    EXPECT_EQ(desc.Format, D3DFMT_DXT1);
    d()->SetTexture(0, dxt);
    DrawScreenQuad(d(), 0, 0, 64, 64, 0xFF808080);  // modulated by the vertex colour
    ExpectColor(w.Pixel(20, 20), 128, 0, 0);

    // A missing texture samples opaque white: the vertex colour shows unchanged.
    d()->SetTexture(0, nullptr);
    DrawScreenQuad(d(), 0, 0, 64, 64, 0xFF336699);
    EXPECT_EQ(w.Pixel(20, 20), 0xFF336699u);
    // Both textures still exist although neither is bound. The count also shows that drawing
    // without a texture adds nothing to it.
    EXPECT_EQ(zn::d3d8::testing::LiveGlTextures(d()), 2u);
    texture->Release();
    dxt->Release();
    EXPECT_EQ(zn::d3d8::testing::LiveGlTextures(d()), 0u);  // released textures leave nothing in GL
}

TEST_F(DeviceTest, LoadedSizesRoundUpToPowersOfTwoAndKeepAlpha)
{
    // Default sizes round up: 3 x 5 becomes 4 x 8, whose chain is 4x8, 2x4, 1x2, 1x1. Both
    // D3DX_DEFAULT and 0 ask for the whole chain, so 128 x 1 has eight levels, while 1 asks for a
    // single level.
    struct Case {
        int w, h;
        UINT mips, wantW, wantH, wantLevels;
    } cases[] = {{3, 5, D3DX_DEFAULT, 4, 8, 4}, {64, 32, 1, 64, 32, 1}, {100, 1, 0, 128, 1, 8}};
    for (const Case& c : cases) {
        // One colour throughout, so resizing the image cannot change the texel checked later.
        std::vector<uint32_t> pixels((size_t)c.w * c.h, zn::test::Rgba(10, 20, 30, 40));
        const std::string png = zn::test::EncodePng(c.w, c.h, pixels);
        IDirect3DTexture8* t = nullptr;
        D3DXIMAGE_INFO info{};
        ASSERT_EQ(D3DXCreateTextureFromFileInMemoryEx(d(), png.data(), (UINT)png.size(),
                                                      D3DX_DEFAULT, D3DX_DEFAULT, c.mips, 0,
                                                      D3DFMT_UNKNOWN, D3DPOOL_MANAGED, D3DX_DEFAULT,
                                                      D3DX_DEFAULT, 0, &info, nullptr, &t),
                  D3D_OK);
        D3DSURFACE_DESC desc;
        t->GetLevelDesc(0, &desc);
        EXPECT_EQ(desc.Width, c.wantW);
        EXPECT_EQ(desc.Height, c.wantH);
        EXPECT_EQ(desc.Format, D3DFMT_A8R8G8B8);
        EXPECT_EQ(t->GetLevelCount(), c.wantLevels);
        // The info describes the file, so it holds the size before rounding.
        EXPECT_EQ(info.Width, (UINT)c.w);
        EXPECT_EQ(info.ImageFileFormat, D3DXIFF_PNG);
        D3DLOCKED_RECT locked;
        ASSERT_EQ(t->LockRect(0, &locked, nullptr, D3DLOCK_READONLY), D3D_OK);
        const uint8_t* p = static_cast<const uint8_t*>(locked.pBits);
        EXPECT_EQ(p[3], 40);  // alpha is the fourth byte
        // A8R8G8B8 lies in memory as blue, green, red, alpha, so red is the third byte.
        EXPECT_EQ(p[2], 10);
        t->UnlockRect(0);
        t->Release();
    }
}

// GL colours a flat triangle from its last vertex, Direct3D from its first (in a fan, from the
// second, which is the first of the two new ones).
TEST_F(DeviceTest, FlatShadingTakesTheFirstVertexColour)
{
    d()->Clear(0, nullptr, D3DCLEAR_TARGET | D3DCLEAR_ZBUFFER, kGrey, 1.f, 0);
    d()->SetRenderState(D3DRS_LIGHTING, FALSE);
    // No culling, so winding plays no part in which triangles appear.
    d()->SetRenderState(D3DRS_CULLMODE, D3DCULL_NONE);
    d()->SetRenderState(D3DRS_SHADEMODE, D3DSHADE_FLAT);
    d()->SetTexture(0, nullptr);
    d()->SetVertexShader(zn::test::kScreenFvf);
    // Each vertex has its own colour, so a flat triangle shows which vertex supplied it.
    const zn::test::ScreenVertex list[3] = {{0, 0, 0.5f, 1, 0xFFFF0000, 0, 0},
                                            {32, 0, 0.5f, 1, 0xFF00FF00, 0, 0},
                                            {0, 32, 0.5f, 1, 0xFF0000FF, 0, 0}};
    d()->DrawPrimitiveUP(D3DPT_TRIANGLELIST, 1, list, sizeof list[0]);
    EXPECT_EQ(w.Pixel(8, 8), 0xFFFF0000u);
    const zn::test::ScreenVertex fan[4] = {{48, 48, 0.5f, 1, 0xFFFF0000, 0, 0},
                                           {64, 32, 0.5f, 1, 0xFF00FF00, 0, 0},
                                           {64, 64, 0.5f, 1, 0xFF0000FF, 0, 0},
                                           {32, 64, 0.5f, 1, 0xFFFFFFFF, 0, 0}};
    d()->DrawPrimitiveUP(D3DPT_TRIANGLEFAN, 2, fan, sizeof fan[0]);
    EXPECT_EQ(w.Pixel(58, 50), 0xFF00FF00u);  // (v0, v1, v2) takes v1
    EXPECT_EQ(w.Pixel(50, 60), 0xFF0000FFu);  // (v0, v2, v3) takes v2
    d()->SetRenderState(D3DRS_SHADEMODE, D3DSHADE_GOURAUD);
}

// Asking for 100 x 60 once gave 128 x 64: only sizes taken from the file are rounded.
TEST_F(DeviceTest, ExplicitTextureSizesAreMadeAsAsked)
{
    std::vector<uint32_t> pixels(8 * 8, zn::test::Rgba(10, 20, 30));
    const std::string png = zn::test::EncodePng(8, 8, pixels);
    IDirect3DTexture8* t = nullptr;
    // Each level halves both sides, rounding down and stopping at 1: widths 100, 50, 25, 12, 6, 3,
    // 1 make seven levels.
    ASSERT_EQ(D3DXCreateTextureFromFileInMemoryEx(
                  d(), png.data(), (UINT)png.size(), 100, 60, D3DX_DEFAULT, 0, D3DFMT_UNKNOWN,
                  D3DPOOL_MANAGED, D3DX_DEFAULT, D3DX_DEFAULT, 0, nullptr, nullptr, &t),
              D3D_OK);
    D3DSURFACE_DESC desc;
    t->GetLevelDesc(0, &desc);
    EXPECT_EQ(desc.Width, 100u);
    EXPECT_EQ(desc.Height, 60u);
    EXPECT_EQ(t->GetLevelCount(), 7u);  // 100x60 down to 1x1
    t->Release();
    // The plain creation call, which reads no image, must keep the exact size too.
    ASSERT_EQ(D3DXCreateTexture(d(), 800, 600, 1, 0, D3DFMT_A8R8G8B8, D3DPOOL_MANAGED, &t), D3D_OK);
    t->GetLevelDesc(0, &desc);
    EXPECT_EQ(desc.Width, 800u);
    EXPECT_EQ(desc.Height, 600u);
    t->Release();
}

// A DDS of one DXT5 level loaded with the default sizes and levels was decoded and compressed
// again to build its mip chain, and its alpha lost precision; a conversion to another format
// made every level from the first instead of from the file's own.
TEST_F(DeviceTest, StoredLevelsAreKeptAsStoredAndOnlyMissingOnesAreMade)
{
    std::string blocks;
    uint32_t seed = 12345;
    for (int i = 0; i < 16 * 16; ++i) {  // 16 blocks of 16 bytes: any bytes are DXT5 blocks
        // A fixed seed gives the same bytes on every run. Unsigned overflow wraps by definition,
        // and the higher bits are used because the low ones of such a generator repeat quickly.
        seed = seed * 1103515245u + 12345u;
        blocks.push_back((char)(seed >> 16));
    }
    const std::string dxt5 = zn::test::EncodeDxtDds("DXT5", 16, 16, {blocks});
    IDirect3DTexture8* t = nullptr;
    ASSERT_EQ(D3DXCreateTextureFromFileInMemory(d(), dxt5.data(), (UINT)dxt5.size(), &t), D3D_OK);
    // The file holds one level; 8, 4, 2 and 1 have to be made to complete the chain from 16.
    EXPECT_EQ(t->GetLevelCount(), 5u);
    D3DLOCKED_RECT locked;
    ASSERT_EQ(t->LockRect(0, &locked, nullptr, D3DLOCK_READONLY), D3D_OK);
    // Comparing the stored bytes catches a decode and recompress that a comparison of colours
    // might let through.
    EXPECT_EQ(std::string(static_cast<const char*>(locked.pBits), blocks.size()), blocks);
    t->UnlockRect(0);
    t->Release();

    // Red at 8x8, green at 4x4: converted, the second level stays green.
    const std::string mips = zn::test::EncodeDxtDds(
        "DXT1", 8, 8, {zn::test::Dxt1Blocks(8, 8, 0xF800), zn::test::Dxt1Blocks(4, 4, 0x07E0)});
    ASSERT_EQ(D3DXCreateTextureFromFileInMemoryEx(d(), mips.data(), (UINT)mips.size(), D3DX_DEFAULT,
                                                  D3DX_DEFAULT, D3DX_DEFAULT, 0, D3DFMT_A8R8G8B8,
                                                  D3DPOOL_MANAGED, D3DX_DEFAULT, D3DX_DEFAULT, 0,
                                                  nullptr, nullptr, &t),
              D3D_OK);
    ASSERT_EQ(t->GetLevelCount(), 4u);
    // Levels 0 and 1 come from the file. The 2x2 and 1x1 levels are made from the last stored one,
    // so they are green; made from the first they would be red.
    const D3DCOLOR expected[4] = {0xFFFF0000, 0xFF00FF00, 0xFF00FF00, 0xFF00FF00};
    for (UINT level = 0; level < 4; ++level) {
        ASSERT_EQ(t->LockRect(level, &locked, nullptr, D3DLOCK_READONLY), D3D_OK);
        // Every level is one flat colour, so its first texel stands for the whole.
        uint32_t first;
        std::memcpy(&first, locked.pBits, 4);
        EXPECT_EQ(first, expected[level]) << "level " << level;
        t->UnlockRect(level);
    }
    t->Release();
}

TEST_F(DeviceTest, DamagedImagesAreRefused)
{
    std::string dds = zn::test::EncodeDxt1Dds(8, 8, 0xF800);
    std::string huge = dds;
    // The width is stored in bytes 16 to 19, low byte first, after the magic, header size, flags
    // and height.
    huge[16] = 0;
    huge[18] = 0x10;  // width 1 << 20
    std::string zeroWidth = dds;
    zeroWidth[16] = zeroWidth[17] = 0;
    std::string unknownFourCC = dds;
    // Byte 84 is the first letter of the format code, so DXT1 becomes QXT1.
    unknownFourCC[84] = 'Q';
    // A chunk that claims 1.7 GB in a file of a hundred bytes: refused before anything is sized
    // by it (the fuzz run's allocation limit shows it; here it is refused either way).
    std::string longChunk = zn::test::EncodePng(4, 4, std::vector<uint32_t>(16));
    longChunk.replace(longChunk.find("IDAT") - 4, 4, "\x66\x00\x00\x23");
    const std::string cutAfterTheHeader = longChunk.substr(0, longChunk.find("IDAT") + 6);
    // The cuts at 128 and 140 bytes leave a whole DDS header with no data, then with 12 of the 32
    // bytes that four DXT1 blocks need. The others are an empty file, a bare magic, wrong fields,
    // bytes of no format and damaged PNG files.
    const std::string cases[] = {"",
                                 "DDS ",
                                 dds.substr(0, 128),
                                 dds.substr(0, 140),
                                 huge,
                                 zeroWidth,
                                 unknownFourCC,
                                 std::string(300, '\x7f'),
                                 zn::test::EncodePng(4, 4, std::vector<uint32_t>(16)).substr(0, 40),
                                 longChunk,
                                 cutAfterTheHeader};
    for (const std::string& bytes : cases) {
        // An invalid non-null pointer, never followed: the check after the call proves that a
        // failed load sets the result to null.
        IDirect3DTexture8* t = reinterpret_cast<IDirect3DTexture8*>(1);
        EXPECT_TRUE(FAILED(D3DXCreateTextureFromFileInMemoryEx(
            d(), bytes.data(), (UINT)bytes.size(), D3DX_DEFAULT, D3DX_DEFAULT, 1, 0, D3DFMT_UNKNOWN,
            D3DPOOL_MANAGED, D3DX_DEFAULT, D3DX_DEFAULT, 0, nullptr, nullptr, &t)))
            << bytes.size();
        EXPECT_EQ(t, nullptr);
    }
    IDirect3DTexture8* t = nullptr;
    EXPECT_TRUE(FAILED(D3DXCreateTextureFromFileExA(
        d(), "/nonexistent/x.png", D3DX_DEFAULT, D3DX_DEFAULT, 1, 0, D3DFMT_UNKNOWN,
        D3DPOOL_MANAGED, D3DX_DEFAULT, D3DX_DEFAULT, 0, nullptr, nullptr, &t)));
}

TEST_F(DeviceTest, LockRectOfEachFormatWritesWhatIsDrawn)
{
    // Texel bytes are in memory order, low byte first. The pitch is four texels of 4, 2 or 1
    // bytes. A four-bit channel of F widens to FF, and an alpha-only texture samples as black.
    struct Case {
        D3DFORMAT format;
        INT pitch;  // of a 4-pixel row
        std::vector<uint8_t> texel;
        D3DCOLOR drawn;
    } cases[] = {{D3DFMT_A8R8G8B8, 16, {0x30, 0x20, 0x10, 0xFF}, 0xFF102030},
                 {D3DFMT_A4R4G4B4, 8, {0x0F, 0xF0}, 0xFF0000FF},  // A=F R=0 G=0 B=F
                 {D3DFMT_A8, 4, {0xFF}, 0xFF000000}};
    d()->SetRenderState(D3DRS_LIGHTING, FALSE);
    for (const Case& c : cases) {
        IDirect3DTexture8* t = nullptr;
        ASSERT_EQ(d()->CreateTexture(4, 4, 1, 0, c.format, D3DPOOL_MANAGED, &t), D3D_OK);
        D3DLOCKED_RECT locked;
        ASSERT_EQ(t->LockRect(0, &locked, nullptr, 0), D3D_OK);
        EXPECT_EQ(locked.Pitch, c.pitch);
        // Taken before the second lock attempt, which is handed the same struct and might change
        // it.
        uint8_t* bits = static_cast<uint8_t*>(locked.pBits);
        for (int i = 0; i < 16; ++i)
            std::memcpy(bits + i * c.texel.size(), c.texel.data(), c.texel.size());
        EXPECT_EQ(t->LockRect(0, &locked, nullptr, 0), D3DERR_INVALIDCALL);  // already locked
        t->UnlockRect(0);
        d()->Clear(0, nullptr, D3DCLEAR_TARGET | D3DCLEAR_ZBUFFER, kGrey, 1.f, 0);
        d()->SetTexture(0, t);
        DrawScreenQuad(d(), 0, 0, 64, 64, 0xFFFFFFFF);
        EXPECT_EQ(w.Pixel(5, 5), c.drawn) << c.format;
        // Released while still bound; the last release also unbinds it, so the next round starts
        // clear.
        t->Release();
    }
}

TEST_F(DeviceTest, ReferenceCountsAreExact)
{
    IDirect3DTexture8* t = nullptr;
    ASSERT_EQ(d()->CreateTexture(4, 4, 1, 0, D3DFMT_A8R8G8B8, D3DPOOL_MANAGED, &t), D3D_OK);
    // AddRef and Release return the count after the change, and a new texture starts at 1.
    EXPECT_EQ(t->AddRef(), 2u);
    EXPECT_EQ(t->Release(), 1u);
    d()->SetTexture(1, t);  // binding takes no reference
    // Had binding taken a reference, this would give 3.
    EXPECT_EQ(t->AddRef(), 2u);
    t->Release();
    IDirect3DBaseTexture8* bound = nullptr;
    d()->GetTexture(1, &bound);  // reading one does
    EXPECT_EQ(bound, t);
    // GetTexture raised the count to 2, so this release pays back that reference and leaves the
    // creator's own.
    EXPECT_EQ(t->Release(), 1u);
    const size_t before = zn::d3d8::testing::LiveResources(d());
    EXPECT_EQ(t->Release(), 0u);
    EXPECT_EQ(zn::d3d8::testing::LiveResources(d()), before - 1);
    // The variable still holds the old address, so null here shows that the device wrote it. The
    // texture is gone by now and must not be used.
    d()->GetTexture(1, &bound);
    EXPECT_EQ(bound, nullptr);  // the last release unbound it

    IDirect3DVertexBuffer8* vb = nullptr;
    ASSERT_EQ(d()->CreateVertexBuffer(240, D3DUSAGE_WRITEONLY | D3DUSAGE_DYNAMIC, 0x142,
                                      D3DPOOL_DEFAULT, &vb),
              D3D_OK);
    d()->SetStreamSource(0, vb, 24);
    IDirect3DVertexBuffer8* got = nullptr;
    UINT stride = 0;
    d()->GetStreamSource(0, &got, &stride);
    EXPECT_EQ(got, vb);
    EXPECT_EQ(stride, 24u);
    // Creation and GetStreamSource hold one reference each and SetStreamSource none, so two
    // releases bring the count to zero.
    EXPECT_EQ(vb->Release(), 1u);
    EXPECT_EQ(vb->Release(), 0u);
}

TEST_F(DeviceTest, BufferLocksAndDrawsStayInsideTheBuffer)
{
    IDirect3DVertexBuffer8* vb = nullptr;
    ASSERT_EQ(d()->CreateVertexBuffer(28 * 4, D3DUSAGE_WRITEONLY | D3DUSAGE_DYNAMIC,
                                      zn::test::kScreenFvf, D3DPOOL_DEFAULT, &vb),
              D3D_OK);
    BYTE* p = nullptr;
    // The buffer holds four vertices of 28 bytes, 112 in all. This lock starts at 140, past the
    // end; the next starts inside at 56 but would run to 140. The third ends exactly at 112 and is
    // allowed.
    EXPECT_EQ(vb->Lock(28 * 5, 28, &p, 0), D3DERR_INVALIDCALL);
    EXPECT_EQ(vb->Lock(28 * 2, 28 * 3, &p, D3DLOCK_NOOVERWRITE), D3DERR_INVALIDCALL);
    ASSERT_EQ(vb->Lock(28 * 2, 28 * 2, &p, D3DLOCK_NOOVERWRITE), D3D_OK);
    d()->SetVertexShader(zn::test::kScreenFvf);
    d()->SetStreamSource(0, vb, 28);
    EXPECT_EQ(d()->DrawPrimitive(D3DPT_TRIANGLESTRIP, 0, 2), D3DERR_INVALIDCALL);  // locked
    vb->Unlock();
    // Offset and size of zero lock the whole buffer.
    ASSERT_EQ(vb->Lock(0, 0, &p, D3DLOCK_DISCARD), D3D_OK);
    zn::test::ScreenVertex v[4] = {{0, 0, 0.5f, 1, 0xFF00FF00, 0, 0},
                                   {8, 0, 0.5f, 1, 0xFF00FF00, 0, 0},
                                   {0, 8, 0.5f, 1, 0xFF00FF00, 0, 0},
                                   {8, 8, 0.5f, 1, 0xFF00FF00, 0, 0}};
    std::memcpy(p, v, sizeof v);
    vb->Unlock();
    d()->SetRenderState(D3DRS_LIGHTING, FALSE);
    d()->Clear(0, nullptr, D3DCLEAR_TARGET | D3DCLEAR_ZBUFFER, kGrey, 1.f, 0);
    EXPECT_EQ(d()->DrawPrimitive(D3DPT_TRIANGLESTRIP, 0, 2), D3D_OK);
    EXPECT_EQ(w.Pixel(3, 3), 0xFF00FF00u);
    // A strip of two triangles needs four vertices. Starting at 1 it would need a fifth, and two
    // separate triangles below would need six.
    EXPECT_EQ(d()->DrawPrimitive(D3DPT_TRIANGLESTRIP, 1, 2), D3DERR_INVALIDCALL);
    EXPECT_EQ(d()->DrawPrimitive(D3DPT_TRIANGLELIST, 0, 2), D3DERR_INVALIDCALL);

    IDirect3DIndexBuffer8* ib = nullptr;
    // 12 bytes hold six 16-bit indices, enough for two triangles.
    ASSERT_EQ(d()->CreateIndexBuffer(12, D3DUSAGE_WRITEONLY, D3DFMT_INDEX16, D3DPOOL_DEFAULT, &ib),
              D3D_OK);
    ASSERT_EQ(ib->Lock(0, 0, &p, 0), D3D_OK);
    const uint16_t bad[6] = {0, 1, 2, 2, 1, 9};  // 9 is past the four vertices
    std::memcpy(p, bad, sizeof bad);
    ib->Unlock();
    d()->SetIndices(ib, 0);
    EXPECT_EQ(d()->DrawIndexedPrimitive(D3DPT_TRIANGLELIST, 0, 4, 0, 2), D3DERR_INVALIDCALL);
    // One triangle reads only 0, 1 and 2, so the bad index in the second does not matter: the
    // check covers just the indices a draw uses.
    EXPECT_EQ(d()->DrawIndexedPrimitive(D3DPT_TRIANGLELIST, 0, 4, 0, 1), D3D_OK);
    ib->Release();
    vb->Release();
}

TEST_F(DeviceTest, ResetRestoresTheDefaultsAndGettersReturnWhatWasSet)
{
    // Each value set differs from the initial one; otherwise the checks after the reset could not
    // tell a restored state from one left alone. Depth testing starts on here because the
    // fixture's device has a depth buffer.
    struct RenderCase {
        D3DRENDERSTATETYPE state;
        DWORD set, initial;
    } renders[] = {{D3DRS_ZENABLE, D3DZB_FALSE, D3DZB_TRUE},
                   {D3DRS_ZWRITEENABLE, FALSE, TRUE},
                   {D3DRS_ALPHABLENDENABLE, TRUE, FALSE},
                   {D3DRS_SRCBLEND, D3DBLEND_SRCALPHA, D3DBLEND_ONE},
                   {D3DRS_DESTBLEND, D3DBLEND_INVSRCALPHA, D3DBLEND_ZERO},
                   {D3DRS_CULLMODE, D3DCULL_CW, D3DCULL_CCW},
                   {D3DRS_STENCILENABLE, TRUE, FALSE},
                   {D3DRS_STENCILFUNC, D3DCMP_EQUAL, D3DCMP_ALWAYS},
                   {D3DRS_STENCILMASK, 1, 0xFFFFFFFF},
                   {D3DRS_STENCILWRITEMASK, 1, 0xFFFFFFFF},
                   {D3DRS_CLIPPLANEENABLE, 1, 0},
                   {D3DRS_SPECULARENABLE, TRUE, FALSE},
                   {D3DRS_LIGHTING, FALSE, TRUE},
                   {D3DRS_DIFFUSEMATERIALSOURCE, D3DMCS_MATERIAL, D3DMCS_COLOR1},
                   {D3DRS_SPECULARMATERIALSOURCE, D3DMCS_MATERIAL, D3DMCS_COLOR2},
                   {D3DRS_ZFUNC, D3DCMP_ALWAYS, D3DCMP_LESSEQUAL},
                   {D3DRS_FOGEND, 0x42c80000, 0x3f800000},
                   {D3DRS_COLORWRITEENABLE, 1, 0xF}};
    // Stage 0 starts by modulating and later stages start disabled. The default coordinate set of
    // a stage is its own number, hence 2 for stage 2.
    struct StageCase {
        DWORD stage;
        D3DTEXTURESTAGESTATETYPE type;
        DWORD set, initial;
    } stages[] = {{0, D3DTSS_COLOROP, D3DTOP_SELECTARG2, D3DTOP_MODULATE},
                  {0, D3DTSS_ALPHAOP, D3DTOP_MODULATE, D3DTOP_SELECTARG1},
                  {1, D3DTSS_COLOROP, D3DTOP_MODULATE, D3DTOP_DISABLE},
                  {0, D3DTSS_COLORARG1, D3DTA_DIFFUSE, D3DTA_TEXTURE},
                  {0, D3DTSS_COLORARG2, D3DTA_TEXTURE, D3DTA_CURRENT},
                  {0, D3DTSS_MINFILTER, D3DTEXF_LINEAR, D3DTEXF_POINT},
                  {0, D3DTSS_MIPFILTER, D3DTEXF_LINEAR, D3DTEXF_NONE},
                  {0, D3DTSS_ADDRESSU, D3DTADDRESS_CLAMP, D3DTADDRESS_WRAP},
                  {2, D3DTSS_TEXCOORDINDEX, 0, 2}};
    DWORD value = 0;
    for (const auto& c : renders) {
        // The initial value is read before anything is set, so the table is checked on a new
        // device as well as after the reset.
        d()->GetRenderState(c.state, &value);
        EXPECT_EQ(value, c.initial) << c.state;
        d()->SetRenderState(c.state, c.set);
        d()->GetRenderState(c.state, &value);
        EXPECT_EQ(value, c.set) << c.state;
    }
    for (const auto& c : stages) {
        d()->GetTextureStageState(c.stage, c.type, &value);
        EXPECT_EQ(value, c.initial) << c.type;
        d()->SetTextureStageState(c.stage, c.type, c.set);
    }
    D3DXMATRIX m;
    D3DXMatrixTranslation(&m, 1, 2, 3);
    d()->SetTransform(D3DTS_VIEW, &m);
    D3DMATRIX got;
    d()->GetTransform(D3DTS_VIEW, &got);
    // Direct3D matrices hold a translation in the fourth row, so _42 is the y shift of 2.
    EXPECT_EQ(got._42, 2.f);
    d()->LightEnable(3, TRUE);
    const float plane[4] = {1, 2, 3, 4};
    d()->SetClipPlane(1, plane);
    IDirect3DTexture8* t = nullptr;
    d()->CreateTexture(4, 4, 1, 0, D3DFMT_A8R8G8B8, D3DPOOL_MANAGED, &t);
    d()->SetTexture(0, t);

    // Reset takes a pointer it may write through, so it gets a copy and the fixture's own
    // parameters stay as they were.
    D3DPRESENT_PARAMETERS params = w.params;
    ASSERT_EQ(d()->Reset(&params), D3D_OK);
    for (const auto& c : renders) {
        d()->GetRenderState(c.state, &value);
        EXPECT_EQ(value, c.initial) << c.state;
    }
    for (const auto& c : stages) {
        d()->GetTextureStageState(c.stage, c.type, &value);
        EXPECT_EQ(value, c.initial) << c.type;
    }
    d()->GetTransform(D3DTS_VIEW, &got);
    EXPECT_EQ(got._42, 0.f);
    // Together with the zero above, this tells an identity matrix from one merely filled with
    // zeros.
    EXPECT_EQ(got._11, 1.f);
    // Starts as TRUE so that a getter which leaves it untouched fails; the texture pointer below
    // starts non-null for the same reason.
    BOOL enabled = TRUE;
    d()->GetLightEnable(3, &enabled);
    EXPECT_FALSE(enabled);
    float p[4];
    d()->GetClipPlane(1, p);
    EXPECT_EQ(p[3], 0.f);
    IDirect3DBaseTexture8* bound = reinterpret_cast<IDirect3DBaseTexture8*>(1);
    d()->GetTexture(0, &bound);
    EXPECT_EQ(bound, nullptr);
    EXPECT_EQ(t->Release(), 0u);  // a managed texture survives the reset
}

TEST_F(DeviceTest, AdapterModesAndFormatChecks)
{
    const UINT count = w.d3d->GetAdapterModeCount(0);
    ASSERT_GE(count, 2u);
    bool found32 = false, found16 = false;
    D3DDISPLAYMODE desktop, mode;
    w.d3d->GetAdapterDisplayMode(0, &desktop);
    // The desktop's size must be offered in both a 32-bit and a 16-bit format, in whatever order
    // the modes are listed, so the flags gather over the whole loop.
    for (UINT i = 0; i < count; ++i) {
        ASSERT_EQ(w.d3d->EnumAdapterModes(0, i, &mode), D3D_OK);
        if (mode.Width == desktop.Width && mode.Height == desktop.Height) {
            found32 |= mode.Format == D3DFMT_X8R8G8B8;
            found16 |= mode.Format == D3DFMT_R5G6B5;
        }
    }
    EXPECT_TRUE(found32 && found16);
    // Valid indices end at count - 1, so the count itself is the first one refused.
    EXPECT_EQ(w.d3d->EnumAdapterModes(0, count, &mode), D3DERR_INVALIDCALL);
    // A depth format counts as usable only if it is supported as a depth surface and also matches
    // the 32-bit colour format; failing either query rules it out.
    struct Case {
        D3DFORMAT depth;
        bool usable;
    } cases[] = {
        {D3DFMT_D16, true}, {D3DFMT_D24S8, true}, {D3DFMT_D24X4S4, true}, {D3DFMT_D32, false}};
    for (const Case& c : cases) {
        EXPECT_EQ(
            SUCCEEDED(w.d3d->CheckDeviceFormat(0, D3DDEVTYPE_HAL, D3DFMT_X8R8G8B8,
                                               D3DUSAGE_DEPTHSTENCIL, D3DRTYPE_SURFACE, c.depth)) &&
                SUCCEEDED(w.d3d->CheckDepthStencilMatch(0, D3DDEVTYPE_HAL, D3DFMT_X8R8G8B8,
                                                        D3DFMT_X8R8G8B8, c.depth)),
            c.usable)
            << c.depth;
    }
    D3DCAPS8 caps;
    d()->GetDeviceCaps(&caps);
    EXPECT_TRUE(caps.DevCaps & D3DDEVCAPS_HWTRANSFORMANDLIGHT);
    EXPECT_GE(caps.MaxTextureWidth, 2048u);
}

TEST_F(DeviceTest, MinimisingLosesTheDeviceUntilReset)
{
    EXPECT_EQ(d()->TestCooperativeLevel(), D3D_OK);
    ShowWindow(w.hwnd, SW_MINIMIZE);
    // The headless driver cannot minimise: the device is lost as the minimise would lose it.
    const bool minimised = IsIconic(w.hwnd);
    if (!minimised) zn::d3d8::testing::LoseDevice(d());
    EXPECT_EQ(d()->TestCooperativeLevel(), D3DERR_DEVICELOST);
    EXPECT_EQ(d()->Present(nullptr, nullptr, nullptr, nullptr), D3DERR_DEVICELOST);
    D3DPRESENT_PARAMETERS params = w.params;
    // A lost device cannot be reset while its window is still down. It goes from lost to not
    // reset, and only a reset from there makes it usable again.
    EXPECT_EQ(d()->Reset(&params), D3DERR_DEVICELOST);
    ShowWindow(w.hwnd, SW_RESTORE);
    // Undoes LoseDevice, so it runs only when that was called; after a real minimise, restoring
    // the window is enough.
    if (!minimised) zn::d3d8::testing::RegainDevice(d());
    EXPECT_EQ(d()->TestCooperativeLevel(), D3DERR_DEVICENOTRESET);
    EXPECT_EQ(d()->Reset(&params), D3D_OK);
    EXPECT_EQ(d()->TestCooperativeLevel(), D3D_OK);
}

TEST_F(DeviceTest, SavedDdsLoadsBackTheSameLevels)
{
    zn::test::TempDir dir;
    const std::string dds = zn::test::EncodeDxt1Dds(8, 8, 0x07E0);
    std::vector<uint32_t> pixels(16);
    // Red, green and alpha change from pixel to pixel, so a dropped or swapped channel or a
    // shifted row shows up. The largest value, 255, still fits a byte.
    for (int i = 0; i < 16; ++i) pixels[i] = zn::test::Rgba(i * 16, 255 - i * 16, 7, i * 10);
    const std::string png = zn::test::EncodePng(4, 4, pixels);
    // One source stays in compressed blocks and the other is uncompressed with alpha, so saving is
    // tried with both kinds of data. The second round writes over the file of the first.
    for (const std::string* source : {&dds, &png}) {
        IDirect3DTexture8* t = nullptr;
        ASSERT_EQ(D3DXCreateTextureFromFileInMemoryEx(d(), source->data(), (UINT)source->size(),
                                                      D3DX_DEFAULT, D3DX_DEFAULT, D3DX_DEFAULT, 0,
                                                      D3DFMT_UNKNOWN, D3DPOOL_MANAGED, D3DX_DEFAULT,
                                                      D3DX_DEFAULT, 0, nullptr, nullptr, &t),
                  D3D_OK);
        const std::string path = (dir / "saved.dds").string();
        ASSERT_EQ(D3DXSaveTextureToFileA(path.c_str(), D3DXIFF_DDS, t, nullptr), D3D_OK);
        IDirect3DTexture8* back = nullptr;
        ASSERT_EQ(D3DXCreateTextureFromFileExA(d(), path.c_str(), D3DX_DEFAULT, D3DX_DEFAULT,
                                               D3DX_DEFAULT, 0, D3DFMT_UNKNOWN, D3DPOOL_MANAGED,
                                               D3DX_DEFAULT, D3DX_DEFAULT, 0, nullptr, nullptr,
                                               &back),
                  D3D_OK);
        ASSERT_EQ(back->GetLevelCount(), t->GetLevelCount());
        // The 8 x 8 source has four levels and the 4 x 4 one three; each must come back, not just
        // the largest.
        for (DWORD level = 0; level < t->GetLevelCount(); ++level) {
            D3DSURFACE_DESC a, b;
            t->GetLevelDesc(level, &a);
            back->GetLevelDesc(level, &b);
            EXPECT_EQ(a.Format, b.Format);
            EXPECT_EQ(a.Size, b.Size);
            D3DLOCKED_RECT la, lb;
            t->LockRect(level, &la, nullptr, D3DLOCK_READONLY);
            back->LockRect(level, &lb, nullptr, D3DLOCK_READONLY);
            // Stored bytes are compared and not colours, so the DXT1 blocks must return exactly as
            // they were saved.
            EXPECT_EQ(std::memcmp(la.pBits, lb.pBits, a.Size), 0) << level;
            t->UnlockRect(level);
            back->UnlockRect(level);
        }
        back->Release();
        t->Release();
    }
}

}  // namespace
