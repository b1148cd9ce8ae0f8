// The particle manager on a real device: starting and detaching effects, buffer sizes and the
// choice of pass, removal of finished effects, device changes, and what reaches the back buffer.
#include <gtest/gtest.h>

#include "engine/core/texture_manager.h"
#include "tests/engine/effects/particle_test_support.h"
#include "tests/platform/d3d8/d3d_fixture.h"

namespace {

using Pass = znParticleManagerDX::Pass;
using zn::test::ParticleFolder;

void AtOrigin(float* position, float* box, void*)
{
    position[0] = position[1] = position[2] = 0;
    if (box)
        for (int i = 0; i < 6; ++i) box[i] = i < 3 ? -1.0f : 1.0f;
}

class ParticleManagerTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        ASSERT_NE(w.device, nullptr);
        // Counts chosen so that the vertices of a frame are known: smoke 3 per puff, flash 6.
        f.Write("smoke.xml", R"(<particle type="smoke" num="100"/>
                                <particle name="big" type="smoke" num="1000"/>
                                <particle name="huge" type="smoke" num="5000"/>
                                <particle name="few" type="smoke" num="10"/>)");
        f.Write("flash.xml", R"(<particle type="flash" speed="0"/>)");
        f.Write("shot.xml",
                R"(<particle type="flash" speed="1000" size="1" fade_time_msec="34"/>)");
    }
    void TearDown() override { f.manager.ReleaseDeviceObjects(); }

    znParticleInstanceDX* Smoke(const char* name = "smoke")
    {
        const D3DXVECTOR3 at(0, 0, 20);
        return f.manager.CreateAt(name, &at);
    }

    zn::test::D3DWindow w{32, 32};
    ParticleFolder f;
};

TEST_F(ParticleManagerTest, EffectsStartByNameAndJoinTheList)
{
    EXPECT_EQ(f.manager.CreateAt("missing", nullptr), nullptr);
    EXPECT_EQ(f.manager.CreateAttached("missing", AtOrigin, this), nullptr);
    EXPECT_TRUE(f.manager.Instances().empty());
    znParticleInstanceDX* a = f.manager.CreateAt("smoke", nullptr);
    // No texture cache: the attached start must not need one either.
    znParticleInstanceDX* b = f.manager.CreateAttached("smoke/few", AtOrigin, this);
    ASSERT_NE(a, nullptr);
    ASSERT_NE(b, nullptr);
    EXPECT_EQ(a->m_Position, D3DXVECTOR3(0, 0, 0));
    EXPECT_EQ(a->RefCount(), 1);  // the list's only
    EXPECT_EQ(b->m_User, this);
    EXPECT_EQ(f.manager.Instances(), (std::vector<znParticleInstanceDX*>{a, b}));
    EXPECT_EQ(a->m_Texture, nullptr);
}

TEST_F(ParticleManagerTest, DetachingAnOwnerStopsOnlyItsEffects)
{
    int other = 0;
    znParticleInstanceDX* fixed = Smoke();
    znParticleInstanceDX* mine1 = f.manager.CreateAttached("smoke", AtOrigin, this);
    znParticleInstanceDX* mine2 = f.manager.CreateAttached("smoke/few", AtOrigin, this);
    znParticleInstanceDX* theirs = f.manager.CreateAttached("smoke", AtOrigin, &other);
    f.manager.DetachOwner(nullptr);  // effects started at a point have no owner: none stops
    f.manager.DetachOwner(&f);  // nobody's
    for (znParticleInstanceDX* e : f.manager.Instances()) EXPECT_FALSE(e->IsStopping());
    f.manager.DetachOwner(this);
    EXPECT_TRUE(mine1->IsStopping());
    EXPECT_TRUE(mine2->IsStopping());
    EXPECT_EQ(mine1->m_Callback, nullptr);
    EXPECT_EQ(mine2->m_User, nullptr);
    EXPECT_FALSE(fixed->IsStopping());
    EXPECT_FALSE(theirs->IsStopping());
}

TEST_F(ParticleManagerTest, WithoutADeviceEffectsFreeze)
{
    znParticleManagerDX& m = f.manager;
    znParticleInstanceDX* smoke = Smoke();
    m.Update(17);
    EXPECT_EQ(smoke->LiveCount(), 0);
    EXPECT_EQ(m.GetVertexTotal(), 0);
    EXPECT_FALSE(m.Render());
    m.SetDevice(w.device);
    m.Update(17);
    EXPECT_EQ(smoke->LiveCount(), 100);
    EXPECT_EQ(m.GetVertexTotal(), 300);
    EXPECT_TRUE(m.Render());
}

TEST_F(ParticleManagerTest, BuffersGrowWithTheFrameAndSwitchPassesAboveTheLimit)
{
    znParticleManagerDX& m = f.manager;
    m.SetDevice(w.device);
    Smoke();  // 300 vertices
    m.Update(17);
    EXPECT_EQ(m.GetPass(), Pass::Batched);
    EXPECT_EQ(m.GetCapacity(), 400);
    IDirect3DVertexBuffer8* first = m.GetVertexBuffer();
    ASSERT_NE(first, nullptr);
    for (int i = 0; i < 32; ++i) Smoke();  // 9900 vertices
    m.Update(17);
    EXPECT_EQ(m.GetVertexTotal(), 9900);
    EXPECT_EQ(m.GetCapacity(), 10000);
    IDirect3DVertexBuffer8* second = m.GetVertexBuffer();
    m.Render();
    // A smaller frame keeps the buffer.
    for (int i = 0; i < 3; ++i) m.Instances()[size_t(i)]->Stop();
    m.Update(5000);
    EXPECT_EQ(m.GetVertexTotal(), 9000);
    EXPECT_EQ(m.GetVertexBuffer(), second);
    EXPECT_EQ(m.GetCapacity(), 10000);
    m.Render();

    // 12000 vertices, none above 3000: the per-instance pass on a buffer of the limit.
    for (int i = 0; i < 3; ++i) Smoke("smoke/big");
    m.Update(17);
    EXPECT_EQ(m.GetPass(), Pass::PerInstance);
    EXPECT_EQ(m.GetCapacity(), 10000);
    IDirect3DVertexBuffer8* third = m.GetVertexBuffer();
    EXPECT_TRUE(m.Render());
    m.Update(17);
    EXPECT_EQ(m.GetVertexBuffer(), third);
    EXPECT_TRUE(m.Render());

    // One effect of 15000 vertices: a buffer of its size.
    Smoke("smoke/huge");
    m.Update(17);
    EXPECT_EQ(m.GetCapacity(), 15000);
    EXPECT_EQ(m.GetVertexTotal(), 15000);
    EXPECT_TRUE(m.Render());
}

TEST_F(ParticleManagerTest, FinishedEffectsLeaveInTheRenderPass)
{
    znParticleManagerDX& m = f.manager;
    m.SetDevice(w.device);
    znParticleInstanceDX* shot = m.CreateAt("shot", nullptr);
    znParticleInstanceDX* smoke = Smoke();
    // A game object keeping the shot holds a reference of its own.
    znRefPtr<znParticleInstanceDX> kept(shot);
    for (int frame = 0; frame < 3; ++frame) m.UpdateAndRender(17);
    ASSERT_EQ(m.Instances().size(), 2u);
    m.Update(34);  // the flash has faded
    EXPECT_EQ(shot->LiveCount(), 0);
    EXPECT_EQ(m.Instances().size(), 2u);  // not during the update
    m.Render();
    EXPECT_EQ(m.Instances(), (std::vector<znParticleInstanceDX*>{smoke}));
    // The owner can still stop it safely, and the memory goes with its reference.
    kept->Stop();
    EXPECT_EQ(kept->RefCount(), 1);
    kept.Reset();
}

TEST_F(ParticleManagerTest, ASmokeStoppedWithALongStepIsGoneInTheSameFrame)
{
    znParticleManagerDX& m = f.manager;
    m.SetDevice(w.device);
    znParticleInstanceDX* smoke = Smoke();
    m.UpdateAndRender(17);
    smoke->Stop();
    m.UpdateAndRender(600);
    EXPECT_TRUE(m.Instances().empty());
}

TEST_F(ParticleManagerTest, AFailedLockDrawsNothing)
{
    znParticleManagerDX& m = f.manager;
    m.SetDevice(w.device);
    Smoke();
    m.CreateAt("shot", nullptr);
    for (int frame = 0; frame < 2; ++frame) m.UpdateAndRender(17);
    m.Update(100);  // the shot is over
    BYTE* data = nullptr;
    // Someone else holds the buffer: the frame is drawn without particles.
    ASSERT_EQ(m.GetVertexBuffer()->Lock(0, 0, &data, 0), D3D_OK);
    EXPECT_FALSE(m.Render());
    m.GetVertexBuffer()->Unlock();
    EXPECT_EQ(m.Instances().size(), 1u);  // finished effects still left
    m.Update(17);
    EXPECT_TRUE(m.Render());
}

TEST_F(ParticleManagerTest, AnEffectThatFitsNoBufferIsSkipped)
{
    znParticleManagerDX& m = f.manager;
    m.SetDevice(w.device);
    for (int i = 0; i < 30; ++i) Smoke("smoke/few");
    for (int i = 0; i < 4; ++i) Smoke("smoke/big");
    m.Update(17);
    ASSERT_EQ(m.GetPass(), Pass::PerInstance);
    // An effect that says it needs more than the whole buffer (its fill refuses before it reads
    // a particle).
    znParticleInstanceDX* grown = m.Instances().back();
    grown->SetLiveCount(m.GetCapacity());
    EXPECT_TRUE(m.Render());  // drawn without it, and without retrying for ever
    EXPECT_EQ(m.Instances().size(), 34u);
    grown->SetLiveCount(1000);
}

TEST_F(ParticleManagerTest, ADeviceChangeLooksTexturesUpAgain)
{
    zn::test::TempDir textures;
    textures.Write("puff.png",
                   zn::test::EncodePng(2, 2, std::vector<uint32_t>(4, zn::test::Rgba(9, 9, 9))));
    znTextureManager cache;
    const std::string root = textures.path().string() + "/";
    cache.GetTextureFolder().SetRoot(std::u16string(root.begin(), root.end()));
    ParticleFolder g(&cache);
    g.Write("puff.xml", R"(<particle type="smoke" texture="Puff.png" num="5"/>
                           <particle name="bare" type="smoke" num="5" texture="none.png"/>)");
    cache.SetDevice(w.device);
    g.manager.SetDevice(w.device);
    znParticleInstanceDX* puff = g.manager.CreateAt("puff", nullptr);
    znParticleInstanceDX* bare = g.manager.CreateAttached("puff/bare", AtOrigin, nullptr);
    ASSERT_NE(puff->m_Texture, nullptr);
    EXPECT_EQ(bare->m_Texture, nullptr);  // drawn untextured
    g.manager.Update(17);
    ASSERT_NE(g.manager.GetVertexBuffer(), nullptr);

    g.manager.ReleaseDeviceObjects();
    EXPECT_EQ(puff->m_Texture, nullptr);
    EXPECT_EQ(g.manager.GetVertexBuffer(), nullptr);
    EXPECT_EQ(g.manager.GetCapacity(), 0);
    cache.ReleaseTextures(true);
    cache.SetDevice(w.device);  // the reset hands the device back to the cache first
    g.manager.SetDevice(w.device);
    EXPECT_NE(puff->m_Texture, nullptr);
    g.manager.Update(17);
    EXPECT_NE(g.manager.GetVertexBuffer(), nullptr);
    g.manager.ReleaseDeviceObjects();
    cache.Clear(true);
}

TEST_F(ParticleManagerTest, TheInverseViewIsTheCameraFrame)
{
    znParticleManagerDX& m = f.manager;
    EXPECT_EQ(m.GetInverseView(), znMatrix());
    m.SetDevice(w.device);
    D3DXMATRIX view;
    const D3DXVECTOR3 eye(0, 40, -50), at(0, 0, 0), up(0, 1, 0);
    D3DXMatrixLookAtLH(&view, &eye, &at, &up);
    w.device->SetTransform(D3DTS_VIEW, &view);
    const znMatrix& inverse = m.GetInverseView();
    EXPECT_NEAR(inverse._11, 1, 1e-5);  // right
    EXPECT_NEAR(inverse._41, eye.x, 1e-3);
    EXPECT_NEAR(inverse._42, eye.y, 1e-3);
    EXPECT_NEAR(inverse._43, eye.z, 1e-3);
    EXPECT_NEAR(inverse._33, 50 / std::sqrt(4100.0f), 1e-5);  // forward, towards the origin
}

}  // namespace
