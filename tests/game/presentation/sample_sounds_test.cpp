// The sample game's sound and music lists, read by the sound manager from the built game folder
// and heard through the mixer: a sound's variants and pitch range, the re-trigger gate and the
// gun's open one, a looping hum, a sample found only in the archive; the menu's module, a module
// started at its second pattern, a sequence of streams each following the last, music found only
// in the archive, and the radio pack played from a station on this machine.
#include "game/presentation/sound_manager.h"

#include "engine/core/random.h"
#include "game/state/game_state.h"
#include "platform/bass/testing.h"
#include "tests/platform/bass/audio_fixture.h"
#include "tests/platform/bass/icy_server.h"

#include <gtest/gtest.h>

#include <chrono>
#include <cmath>
#include <filesystem>
#include <memory>
#include <regex>
#include <set>
#include <thread>

using namespace zn::test::audio;
namespace fs = std::filesystem;

namespace {

class SampleSounds : public ::testing::Test {
protected:
    void SetUp() override
    {
        m_Game = zn::test::SampleGameDir();
        if (!fs::exists(m_Game / "Data/xml/sounds.xml"))
            GTEST_SKIP() << "the sample game is not built";
        UseDummyAudioDriver();
        zn::bass::testing::SetManualOutput(true);
        m_OldFolder = g_GameFolder;
        g_GameFolder = m_Game.u16string();
        g_Now = 1000;
        manager = std::make_unique<CSoundManager>();
        ASSERT_EQ(manager->Init(nullptr), S_OK);
    }
    void TearDown() override
    {
        if (!manager) return;
        manager.reset();
        g_GameFolder = m_OldFolder;
        zn::bass::testing::SetManualOutput(false);
    }
    void LoadLists()
    {
        ASSERT_EQ(manager->LoadXml((m_Game / "Data/xml/sounds.xml").string().c_str()), S_OK);
        ASSERT_EQ(manager->LoadXml((m_Game / "Data/xml/musics.xml").string().c_str()), S_OK);
    }
    // One pass of the game: the mixer runs on, the library's callbacks come in and are handed
    // over.
    void Pass(double seconds)
    {
        Mix(seconds);
        zn::bass::testing::WaitForSyncs();
        manager->Update();
    }
    static DWORD Frequency(HCHANNEL channel)
    {
        DWORD freq = 0;
        BASS_ChannelGetAttributes(channel, &freq, nullptr, nullptr);
        return freq;
    }

    fs::path m_Game;
    std::unique_ptr<CSoundManager> manager;

private:
    std::u16string m_OldFolder;
};

}  // namespace

TEST_F(SampleSounds, ABrickHitPicksEachVariantAtAPitchWithinItsRange)
{
    LoadLists();
    // The three variants are tones of 675, 750 and 830 Hz on average; the pitch moves each
    // by its own factor between 0.9 and 1.1 of the sample's rate.
    const double tones[] = {675, 750, 830};
    std::set<int> heard;
    DWORD low = 1000000, high = 0;
    for (int i = 0; i < 40; ++i) {
        g_Now += 1000;
        HCHANNEL channel = manager->PlaySound("brick_hit", -101, false);
        ASSERT_NE(channel, 0u);
        const DWORD freq = Frequency(channel);
        low = std::min(low, freq);
        high = std::max(high, freq);
        const double tone = Mix(0.12).Frequency() * 44100.0 / double(freq);
        int nearest = 0;
        for (int k = 1; k < 3; ++k)
            if (std::abs(tone - tones[k]) < std::abs(tone - tones[nearest])) nearest = k;
        EXPECT_LT(std::abs(tone - tones[nearest]), 30) << tone;
        heard.insert(nearest);
        BASS_ChannelStop(channel);
    }
    EXPECT_EQ(heard.size(), 3u);
    EXPECT_GE(low, 39690u);
    EXPECT_LE(high, 48510u);
    EXPECT_GT(high - low, 3000u);
}

TEST_F(SampleSounds, TheGateHoldsARepeatWithinItsDelayButNotTheGunsShots)
{
    LoadLists();
    ASSERT_NE(manager->PlaySound("ballhitbat", -101, false), 0u);
    g_Now += 50;
    EXPECT_EQ(manager->PlaySound("ballhitbat", -101, false), 0u);
    g_Now += 60;
    EXPECT_NE(manager->PlaySound("ballhitbat", -101, false), 0u);
    // The gun's shot has no gate and four playbacks: a burst at one instant all sounds.
    for (int shot = 0; shot < 4; ++shot)
        EXPECT_NE(manager->PlaySound("gun_shot", -101, false), 0u) << shot;
}

TEST_F(SampleSounds, TheHumLoopsAndTheBadPrizeComesFromTheArchive)
{
    LoadLists();
    HCHANNEL hum = manager->PlaySound("brick_hum", -101, true);
    ASSERT_NE(hum, 0u);
    Mix(2.5);  // the file lasts a second
    EXPECT_EQ(BASS_ChannelIsActive(hum), DWORD(BASS_ACTIVE_PLAYING));
    EXPECT_GT(Mix(0.2).Rms(0), 0.01);
    BASS_ChannelStop(hum);

    EXPECT_FALSE(fs::exists(m_Game / "Data/Sounds/prize_bad.wav"));
    HCHANNEL prize = manager->PlaySound("prize_bad", -101, false);
    ASSERT_NE(prize, 0u);
    EXPECT_GT(Mix(0.2).Rms(0), 0.01);
}

TEST_F(SampleSounds, ModulesStreamsAndArchiveMusicPlayAsTheirPacksSay)
{
    LoadLists();
    // The menu's tune is a module of the music folder.
    const DWORD menu = manager->PlayMusic("Menu");
    ASSERT_NE(menu, 0u);
    EXPECT_EQ(menu, manager->GetMusic("menu.mod"));
    EXPECT_GT(Mix(0.5).Rms(0), 0.01);
    // A module given a position starts at that order: it sounds as its second pattern does,
    // not as its first (the patterns stand on other chords).
    const DWORD second = manager->PlayMusic("Level2");
    ASSERT_NE(second, 0u);
    const double started = Mix(0.3).Frequency();
    auto from = [&](QWORD order) {
        BASS_ChannelSetPosition(second, order);
        return Mix(0.3).Frequency();
    };
    const double first = from(0), again = from(1);
    EXPECT_NEAR(started, again, 0.02 * again);
    EXPECT_GT(std::abs(started - first), 0.1 * again) << started << " " << first;
    // Music that only the archive holds.
    for (const char* pack : {"Level3", "Level4"}) {
        ASSERT_NE(manager->PlayMusic(pack), 0u) << pack;
        EXPECT_GT(Mix(0.5).Rms(0), 0.01) << pack;
    }
    EXPECT_FALSE(fs::exists(m_Game / "Data/Musics/level3.ogg"));
    EXPECT_FALSE(fs::exists(m_Game / "Data/Musics/level4.mod"));
    EXPECT_EQ(manager->GetCurrentChannel(), manager->GetMusic("level4.mod"));
}

TEST_F(SampleSounds, TheFirstLevelsStreamsFollowOneAnotherFromTheThird)
{
    LoadLists();
    ASSERT_NE(manager->PlayMusic("Level1"), 0u);
    // Each stream plays to its end (8, 8 and 5 s long: the third entry, then the first, then
    // the second), and the next one starts on the pass after.
    std::vector<double> lengths;
    DWORD channel = manager->GetCurrentChannel();
    double started = 0, now = 0;
    while (lengths.size() < 3 && now < 30) {
        Pass(0.1);
        now += 0.1;
        if (manager->GetCurrentChannel() != channel) {
            lengths.push_back(now - started);
            started = now;
            channel = manager->GetCurrentChannel();
        }
    }
    ASSERT_EQ(lengths.size(), 3u);
    EXPECT_NEAR(lengths[0], 8.0, 0.3);
    EXPECT_NEAR(lengths[1], 8.0, 0.3);
    EXPECT_NEAR(lengths[2], 5.0, 0.3);
    EXPECT_GT(Mix(0.5).Rms(0), 0.01);
}

TEST_F(SampleSounds, TheRadioPackPlaysAStation)
{
    const std::string mp3 = zn::sounds::Mp3Bytes(Sine(441, 2.0, kRate, 0.5f, 2), 2, kRate);
    IcyServer station(mp3, {"StreamTitle='Sample station';"}, IcyHeaders(4000));
    // The game's music list with its station moved to the test's port.
    const std::string list = std::regex_replace(zn::test::ReadFile(m_Game / "Data/xml/musics.xml"),
                                                std::regex(R"(url="http://127\.0\.0\.1:\d+/live")"),
                                                "url=\"" + station.Url() + "\"");
    ASSERT_NE(list.find(station.Url()), std::string::npos);
    zn::test::TempDir dir;
    ASSERT_EQ(manager->LoadXml(dir.Write("musics.xml", list).string().c_str()), S_OK);
    EXPECT_EQ(manager->PlayMusic("Radio"), 0u);  // it connects on its own thread
    for (int i = 0; i < 500 && manager->GetCurrentChannel() == 0; ++i) {
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
        Pass(0.02);
    }
    ASSERT_NE(manager->GetCurrentChannel(), 0u);
    EXPECT_EQ(manager->GetRadioText(CSoundManager::RADIO_NAME), "Loopback FM");
    bool heard = false;
    for (int i = 0; i < 100 && !heard; ++i) {
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
        heard = Mix(0.05).Rms(0) > 0.05;
    }
    EXPECT_TRUE(heard);
}
