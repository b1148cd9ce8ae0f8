// How often a bullet with "shootSound" plays its period sound, counted in the mixed output: the
// object loader gives the bullet its material only after its "Extra", so the shot sound of
// ReadXml finds no material and the first update plays the period sound once. Pinned here so a
// change to either is a decision.
#include "game/objects/bullet.h"
#include "game/presentation/sound_manager.h"
#include "tests/game/objects/objects_fixture.h"
#include "tests/platform/bass/audio_fixture.h"

using namespace zn::test::audio;

namespace {

std::u16string Wide(const std::string& s) { return std::u16string(s.begin(), s.end()); }

class BulletSound : public zn::test::ObjectsTest {
protected:
    void SetUp() override
    {
        ObjectsTest::SetUp();
        UseDummyAudioDriver();
        zn::bass::testing::SetManualOutput(true);
        m_OldFolder = g_GameFolder;
        g_GameFolder = Wide(m_Files.path().string());
        // The game's one manager, started once for the program (it frees the library at exit).
        static const HRESULT started = g_SoundManager.Init(nullptr);
        ASSERT_EQ(started, S_OK);
        m_Files.Write("Data/Sounds/shot.wav", zn::sounds::WavBytes(Sine(441, 0.1), 1, kRate));
        const std::string list =
            m_Files
                .Write("Data/xml/sounds.xml", R"(<root><Sound name="shot">)"
                                              R"(<Sample filename="shot.wav" delay="0" count="4"/>)"
                                              R"(</Sound></root>)")
                .string();
        ASSERT_EQ(g_SoundManager.LoadXml(list.c_str()), S_OK);
        Materials(R"(<Material name="gun"><Sounds periodSound="shot"/></Material>)");
    }
    void TearDown() override
    {
        zn::bass::testing::SetManualOutput(false);
        g_GameFolder = m_OldFolder;
        ObjectsTest::TearDown();
    }
    std::u16string m_OldFolder;
};

}  // namespace

TEST_F(BulletSound, ShotBulletPlaysItsPeriodSoundOnce)
{
    // One playing and two together, for scale.
    g_SoundManager.PlaySound("shot", 0, false);
    const double one = Mix(0.05).Peak(0);
    Mix(0.2);
    g_SoundManager.PlaySound("shot", 0, false);
    g_SoundManager.PlaySound("shot", 0, false);
    const double two = Mix(0.05).Peak(0);
    Mix(0.2);
    ASSERT_GT(one, 0.1);
    ASSERT_NEAR(two, 2 * one, 0.1 * one);

    auto* bullet = LoadOne<CBullet>(R"(<Object type="bullet"><Shapes><sphere radius="0.2"/></Shapes>
        <material name="gun"/><Extra shootSound="1"/></Object>)");
    ASSERT_NE(bullet, nullptr);
    bullet->Update(17, 1.7f);
    bullet->Update(17, 1.7f);
    EXPECT_NEAR(Mix(0.05).Peak(0), one, 0.1 * one);
}
