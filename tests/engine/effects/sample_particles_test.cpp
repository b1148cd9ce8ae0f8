// The sample game's particle files: every effect the game and its data start loads with a
// texture that exists, effects started at a point end by themselves, kept ones run until they
// are stopped; and a frame of smoke, a firework and rain over a level's camera, written into the
// build folder for a person to look at.
#include <gtest/gtest.h>

#include <filesystem>

#include "engine/core/texture_manager.h"
#include "tests/engine/effects/particle_test_support.h"
#include "tests/platform/d3d8/d3d_fixture.h"

namespace {

// Copies each byte into one UTF-16 unit, which is right for ASCII paths. The closing slash lets
// file names be appended directly to the folder root.
std::u16string Wide(const std::filesystem::path& p)
{
    const std::string s = p.string() + "/";
    return std::u16string(s.begin(), s.end());
}

// The sample game's particle folder through a manager of the test's own.
class SampleParticlesTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        manager.GetFolder().SetRoot(Wide(zn::test::SampleGameDir() / "Data/Particles"));
    }
    // Frames of 17 ms until the effect has played out, up to 20 s.
    static int FramesToEnd(znParticleInstanceDX* effect)
    {
        // Every effect gets a target, so the ones that stretch towards a point, such as the laser,
        // can share this helper with the rest.
        effect->SetTarget(D3DXVECTOR3(0, 30, 0));
        for (int frame = 1; frame < 1200; ++frame)
            if (effect->Advance(17) == 0) return frame;
        // Still running after 1199 steps, about 20.4 s. Callers test for a result above 0, so -1
        // fails them.
        return -1;
    }
    // Has no texture cache: these tests step the effects on the CPU and need no device.
    znParticleManagerDX manager{nullptr};
};

TEST_F(SampleParticlesTest, EveryEffectLoadsWithATextureThatExists)
{
    const auto folder = zn::test::SampleGameDir() / "Data/Particles";
    const auto textures = zn::test::SampleGameDir() / "Data/Textures";
    int effects = 0;
    // Indexed by the numeric value of the type, so the size must cover the largest one. A new type
    // needs room here and an effect in the sample files.
    bool types[13] = {};
    for (const auto& entry : std::filesystem::directory_iterator(folder)) {
        TiXmlDocument document;
        // Every entry of the folder is parsed, so it may hold nothing but particle files. A failed
        // load stops the test before the root element is used.
        ASSERT_TRUE(LoadXmlFile(document, entry.path().c_str())) << entry.path();
        const std::string file = entry.path().stem().string();
        for (const TiXmlElement* e = document.RootElement()->FirstChildElement("particle"); e;
             e = e->NextSiblingElement("particle")) {
            // Effects are addressed as file stem, slash, element name, for example fireworks/red,
            // so each particle element must carry a name.
            const std::string name = file + "/" + e->Attribute("name");
            znParticleDesc* desc = manager.GetDesc(name.c_str());
            ASSERT_NE(desc, nullptr) << name;
            EXPECT_TRUE(std::filesystem::exists(textures / desc->m_Texture)) << name;
            types[int(desc->m_Type)] = true;
            ++effects;
        }
    }
    // A lower limit, so adding effects to the sample game does not break the test.
    EXPECT_GE(effects, 25);
    for (bool shown : types) EXPECT_TRUE(shown);  // every type appears somewhere
}

TEST_F(SampleParticlesTest, EffectsStartedAtAPointEndByThemselves)
{
    for (const char* name :
         {"LeafFall", "fireworks/red", "fireworks/yellow", "fireworks/blue", "fireworks/green",
          "fireworks/magenta", "laser", "lightning", "exploseball", "exploseyadro", "explosemeteor",
          "explosions/dynamite"}) {
        // Made directly from the description and not through CreateAt, so the test alone steps the
        // effect and sees each vertex count.
        auto effect = zn::test::MakeEffect(znRefPtr<znParticleDesc>(manager.GetDesc(name)));
        ASSERT_TRUE(effect) << name;
        EXPECT_GT(FramesToEnd(effect.Get()), 0) << name;
    }
}

TEST_F(SampleParticlesTest, KeptEffectsRunUntilStopped)
{
    for (const char* name :
         {"rubber", "waterbubbles", "halo_good/oreol", "halo_bad/oreolshadow", "halo_bonus/oreol",
          "smoke", "tornado", "trail", "rain", "snowfall", "leafblow"}) {
        auto effect = zn::test::MakeEffect(znRefPtr<znParticleDesc>(manager.GetDesc(name)));
        ASSERT_TRUE(effect) << name;
        effect->SetTarget(D3DXVECTOR3(0, 0, 5));
        // 600 steps are 10.2 s, and every one of them must give vertices; a kept effect may not
        // have a single empty frame.
        for (int frame = 0; frame < 600; ++frame) ASSERT_GT(effect->Advance(17), 0) << name;
        effect->Stop();
        // After the stop the effect has another 20 s to run dry. The helper also moves the target,
        // from (0, 0, 5) to (0, 30, 0).
        EXPECT_GT(FramesToEnd(effect.Get()), 0) << name;
    }
}

TEST(SampleParticleFrameTest, SmokeAFireworkAndRainOverALevel)
{
    const int width = 1024, height = 768;
    // Declared before the cache and the manager, so the window and its device are destroyed after
    // both.
    zn::test::D3DWindow w{width, height};
    ASSERT_NE(w.device, nullptr);
    znTextureManager cache;
    cache.GetTextureFolder().SetRoot(Wide(zn::test::SampleGameDir() / "Data/Textures"));
    cache.SetDevice(w.device);
    znParticleManagerDX manager(&cache);
    manager.GetFolder().SetRoot(Wide(zn::test::SampleGameDir() / "Data/Particles"));
    manager.SetDevice(w.device);

    // The level camera and projection.
    D3DXMATRIX identity, view, projection;
    D3DXMatrixIdentity(&identity);
    const D3DXVECTOR3 eye(0, 42.816f, -57.534f), at(0, 4.217f, -3.314f), up(0, 1, 0);
    D3DXMatrixLookAtLH(&view, &eye, &at, &up);
    // The vertical field of view is 2 * 0.29088822 = 0.58 radians, about 33 degrees.
    D3DXMatrixPerspectiveFovLH(&projection, 2 * 0.29088822f, float(width) / height, 1, 1000);
    w.device->SetTransform(D3DTS_WORLD, &identity);
    w.device->SetTransform(D3DTS_VIEW, &view);
    w.device->SetTransform(D3DTS_PROJECTION, &projection);

    // Seeded before any effect is created, so that the random choices start from the same point on
    // each run.
    zn::srand(12);
    const D3DXVECTOR3 chimney(-12, 0, 8);
    ASSERT_NE(manager.CreateAt("smoke", &chimney), nullptr);
    ASSERT_NE(manager.CreateAt("rain", nullptr), nullptr);
    for (int frame = 0; frame < 40; ++frame) {
        // The firework joins late: it gets the 30 steps from 10 to 39, about half a second, and is
        // caught in flight, while smoke and rain have had all 40.
        if (frame == 10) {
            const D3DXVECTOR3 rocket(6, 8, 6);
            ASSERT_NE(manager.CreateAt("fireworks/yellow", &rocket), nullptr);
        }
        w.device->Clear(0, nullptr, D3DCLEAR_TARGET | D3DCLEAR_ZBUFFER, 0xFF7F7F7F, 1, 0);
        w.device->BeginScene();
        manager.UpdateAndRender(17);
        w.device->EndScene();
    }
    const auto png = std::filesystem::path(ZN_BINARY_DIR) / "particles-frame.png";
    // The loop never presents, so the back buffer still holds the last frame drawn.
    const std::vector<D3DCOLOR> pixels = zn::test::SaveBackBuffer(w.device, png.string());
    ASSERT_EQ(pixels.size(), size_t(width * height));
    size_t changed = 0;
    // The mask drops the alpha byte, leaving only colour to compare with the grey of the clear.
    for (D3DCOLOR c : pixels) changed += (c & 0xFFFFFF) != 0x7F7F7F;
    // 1024 * 768 / 200 is 3932 pixels, half a percent of the picture. The limit is loose because
    // the exact coverage does not matter.
    EXPECT_GT(changed, size_t(width * height / 200));  // the effects cover part of the view
    EXPECT_TRUE(std::filesystem::exists(png));
    // The manager draws with textures from the cache, so it lets go of its device objects before
    // the cache is emptied.
    manager.ReleaseDeviceObjects();
    cache.Clear(true);
}

}  // namespace
