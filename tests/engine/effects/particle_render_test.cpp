// What the particle pass leaves on the back buffer: texture and vertex colours by type, alpha
// blending over what was there, the depth test that rain and snow skip, and camera-facing
// triangles that survive the cull mode of their type.
#include <gtest/gtest.h>

#include <cmath>

#include "engine/core/texture_manager.h"
#include "tests/engine/effects/particle_test_support.h"
#include "tests/platform/d3d8/d3d_fixture.h"

namespace {

using zn::test::Channel;
using zn::test::ParticleFolder;

constexpr int kSize = 32;

class ParticleRenderTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        ASSERT_NE(w.device, nullptr);
        // A camera at the origin looking along +z; at z = 10 the view is 20 units across.
        D3DXMATRIX identity, projection;
        D3DXMatrixIdentity(&identity);
        D3DXMatrixPerspectiveFovLH(&projection, 3.1415927f / 2, 1.0f, 1.0f, 100.0f);
        w.device->SetTransform(D3DTS_WORLD, &identity);
        w.device->SetTransform(D3DTS_VIEW, &identity);
        w.device->SetTransform(D3DTS_PROJECTION, &projection);
        const std::string root = textures.path().string() + "/";
        cache.GetTextureFolder().SetRoot(std::u16string(root.begin(), root.end()));
        cache.SetMipLevels(1);
        cache.SetDevice(w.device);
        f.manager.SetDevice(w.device);
    }
    void TearDown() override
    {
        f.manager.ReleaseDeviceObjects();
        cache.Clear(true);
    }
    // A texture of one colour, RGBA bytes.
    void Texture(const char* name, uint32_t rgba)
    {
        textures.Write(name, zn::test::EncodePng(4, 4, std::vector<uint32_t>(16, rgba)));
    }
    void Frame(D3DCOLOR clear, float depth, int frames = 3)
    {
        for (int i = 0; i < frames; ++i) {
            w.device->Clear(0, nullptr, D3DCLEAR_TARGET | D3DCLEAR_ZBUFFER, clear, depth, 0);
            w.device->BeginScene();
            f.manager.UpdateAndRender(17);
            w.device->EndScene();
        }
    }
    // The screen pixel of a point at depth 10.
    D3DCOLOR At(float x, float y) const
    {
        return w.Pixel(UINT(kSize / 2 + x / 10 * kSize / 2), UINT(kSize / 2 - y / 10 * kSize / 2));
    }

    zn::test::D3DWindow w{kSize, kSize};
    zn::test::TempDir textures;
    znTextureManager cache;
    ParticleFolder f{&cache};
};

void ExpectColour(D3DCOLOR actual, int r, int g, int b, int slack = 2)
{
    EXPECT_NEAR(Channel(actual, 16), r, slack) << std::hex << actual;
    EXPECT_NEAR(Channel(actual, 8), g, slack) << std::hex << actual;
    EXPECT_NEAR(Channel(actual, 0), b, slack) << std::hex << actual;
}

TEST_F(ParticleRenderTest, AFlashShowsItsTextureBlendedByItsAlpha)
{
    Texture("half_red.png", zn::test::Rgba(255, 0, 0, 128));
    f.Write("flash.xml", R"(<particle type="flash" texture="half_red.png" size="8" speed="1000"
                                      fade_time_msec="100000"/>)");
    const D3DXVECTOR3 at(0, 0, 10);
    ASSERT_NE(f.manager.CreateAt("flash", &at), nullptr);
    Frame(0xFF0000FF, 1.0f);
    // Half the texture's red over the blue that was there.
    ExpectColour(At(0, 0), 128, 0, 127);
    ExpectColour(At(0, 7), 0, 0, 255);  // beyond the sprite
}

TEST_F(ParticleRenderTest, BeamsTakeTheVertexColourOrModulateIt)
{
    Texture("pale.png", zn::test::Rgba(128, 128, 255));
    f.Write("beams.xml", R"(<particle name="plain" type="laser" speed="0" size="2"
                                      texture="pale.png" colour1="0xFF00FF00"
                                      colour2="0xFF00FF00" fade_time_msec="10"/>
                            <particle name="tinted" type="laser" speed="0" size="2"
                                      texture="pale.png" colour1="0xFF00FF00"
                                      colour2="0xFF00FF00" fade_time_msec="10"
                                      modulate_colour="on"/>)");
    struct Case {
        const char* name;
        int green;
    } cases[] = {{"beams/plain", 255}, {"beams/tinted", 128}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const D3DXVECTOR3 start(-6, 0, 10);
        znParticleInstanceDX* beam = f.manager.CreateAt(c.name, &start);
        ASSERT_NE(beam, nullptr);
        beam->SetTarget(D3DXVECTOR3(6, 0, 10));
        Frame(0xFF000000, 1.0f);
        ExpectColour(At(0, 0), 0, c.green, 0);  // the middle of the beam
        ExpectColour(At(0, 5), 0, 0, 0);
        beam->Stop();
        Frame(0xFF000000, 1.0f, 5);
        EXPECT_TRUE(f.manager.Instances().empty());
    }
}

TEST_F(ParticleRenderTest, SnowIgnoresTheDepthThatHidesSmoke)
{
    f.Write("puff.xml", R"(<particle type="smoke" num="1" size="6" speed="0" width="0.0001"
                                     angle="0" height="0" fade_time_msec="0"/>)");
    f.Write("flake.xml", R"(<particle type="snowfall" num="1" size="6" speed="0"
                                      dimension="0 0 0" fade_time_msec="0"/>)");
    const D3DXVECTOR3 left(-5, 0, 10), right(5, 0, 10);
    ASSERT_NE(f.manager.CreateAt("puff", &left), nullptr);
    ASSERT_NE(f.manager.CreateAt("flake", &right), nullptr);
    // Both face the camera and survive their cull mode; untextured, they draw white.
    Frame(0xFF000000, 1.0f);
    ExpectColour(At(-5, 0), 255, 255, 255);
    ExpectColour(At(5, 0), 255, 255, 255);
    // With everything already nearer, only the snow gets through.
    Frame(0xFF000000, 0.0f);
    ExpectColour(At(-5, 0), 0, 0, 0);
    ExpectColour(At(5, 0), 255, 255, 255);
}

TEST_F(ParticleRenderTest, ThePassLeavesTheStatesTheFrameExpects)
{
    f.Write("puff.xml", R"(<particle type="smoke" num="3"/>)");
    f.manager.CreateAt("puff", nullptr);
    Frame(0xFF000000, 1.0f, 1);
    DWORD cull = 0, z = 0, zWrite = 0, lighting = 0;
    w.device->GetRenderState(D3DRS_CULLMODE, &cull);
    w.device->GetRenderState(D3DRS_ZENABLE, &z);
    w.device->GetRenderState(D3DRS_ZWRITEENABLE, &zWrite);
    w.device->GetRenderState(D3DRS_LIGHTING, &lighting);
    EXPECT_EQ(cull, DWORD(D3DCULL_CCW));
    EXPECT_EQ(z, DWORD(TRUE));
    EXPECT_EQ(zWrite, DWORD(TRUE));
    EXPECT_EQ(lighting, DWORD(TRUE));
}

}  // namespace
