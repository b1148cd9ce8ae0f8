/*
 * Plays sounds and music through the sound manager from files written to a scratch game folder and
 * measures what comes out. The mixer is run by hand: Mix advances the sound and returns the block
 * it produced, whose pitch, peak and loudness are then checked. Stream ends and radio connections
 * arrive from other threads and take effect only when Update is called, which Pass does after
 * mixing and waiting for the callbacks. The tests move g_Now themselves to open or close the
 * re-trigger gate, and seed the random generator to predict which variant is drawn. The last test
 * runs the sample game's own lists.
 */
#include "game/presentation/sound_manager.h"

#include "engine/core/random.h"
#include "game/state/game_state.h"
#include "tests/platform/bass/audio_fixture.h"
#include "platform/bass/testing.h"
#include "tests/platform/bass/icy_server.h"

#include <gmock/gmock.h>

#include <poll.h>

#include <algorithm>
#include <cctype>
#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <memory>
#include <regex>
#include <set>
#include <thread>

using namespace zn::test::audio;
using zn::sounds::WavBytes;

namespace {

// Widens byte by byte, which is right for plain ASCII paths only.
std::u16string Wide(const std::string& text) { return std::u16string(text.begin(), text.end()); }

class SoundManagerTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        // The driver and the manual output are chosen before Init, so that the manager starts up
        // on them.
        UseDummyAudioDriver();
        zn::bass::testing::SetManualOutput(true);
        m_oldFolder = g_GameFolder;
        m_oldCwd = std::filesystem::current_path();
        g_GameFolder = Wide(game.path().string());
        g_Now = 0;
        manager = std::make_unique<CSoundManager>();
        ASSERT_EQ(manager->Init(nullptr), S_OK);
        // Relative names must lead from the game folder, not from wherever we happen to be.
        std::filesystem::current_path(elsewhere.path());
    }
    void TearDown() override
    {
        // The manager goes first, while the game folder and the manual output it was started with
        // are still in place.
        manager.reset();
        // Leaves the "elsewhere" folder before its destructor removes it.
        std::filesystem::current_path(m_oldCwd);
        g_GameFolder = m_oldFolder;
        zn::bass::testing::SetManualOutput(false);
    }
    // Hands over the path that Write returns, because the current folder is not the game folder.
    HRESULT Load(const std::string& name, const std::string& xml)
    {
        return manager->LoadXml(game.Write("Data/xml/" + name, xml).string().c_str());
    }
    void Tone(const std::string& path, double hz, double seconds = 2.0)
    {
        game.Write(path, WavBytes(Sine(hz, seconds), 1, kRate));
    }
    // Lets the library's callbacks arrive and hands them over, as one pass of the game would.
    void Pass(double seconds = 0.02)
    {
        // Mixing comes first because a stream reaches its end only by being mixed, and the wait
        // comes before Update so that the end is already posted when Update looks.
        Mix(seconds);
        zn::bass::testing::WaitForSyncs();
        manager->Update();
    }
    // Passes until the condition holds, at most 500 times. The 5 ms of real sleep give a radio
    // thread time to work, which mixing alone would not, and add up to a limit of at least 2.5 s.
    // The condition is asked once more at the end, so running out of time returns false.
    template <class Done> bool PassUntil(Done done)
    {
        for (int i = 0; i < 500 && !done(); ++i) {
            std::this_thread::sleep_for(std::chrono::milliseconds(5));
            Pass();
        }
        return done();
    }

    zn::test::TempDir game, elsewhere;
    std::unique_ptr<CSoundManager> manager;

private:
    std::u16string m_oldFolder;
    std::filesystem::path m_oldCwd;
};

// The rate at which the channel plays its sample, not the pitch heard: a sample at its normal
// speed gives its own sample rate.
DWORD Frequency(HCHANNEL channel)
{
    DWORD freq = 0;
    BASS_ChannelGetAttributes(channel, &freq, nullptr, nullptr);
    return freq;
}

}  // namespace

TEST_F(SoundManagerTest, NamedSoundsPlayWithPanAndLoopByTheirLowerCaseName)
{
    Tone("Data/Sounds/ping.wav", 441, 0.2);
    // The elements are written here as ROOT, sound and SAMPLE and elsewhere as root, Sound and
    // Sample, so their case must not matter.
    ASSERT_EQ(
        Load("sounds.xml",
             R"(<ROOT><sound name="Ping"><SAMPLE filename="ping.wav" delay="0"/></sound></ROOT>)"),
        S_OK);
    // The list stores "Ping" as "ping", but the name asked for is not lowered, so callers have to
    // pass lower case.
    EXPECT_EQ(manager->PlaySound("Ping", -101, false), 0u);  // looked up as given
    EXPECT_EQ(manager->PlaySoundStr("", -101, false), 0u);
    EXPECT_EQ(manager->PlaySound("missing", -101, false), 0u);

    // A pan of 100 is fully right, which leaves the left side at exactly zero.
    HCHANNEL right = manager->PlaySound("ping", 100, false);
    ASSERT_NE(right, 0u);
    Block b = Mix(0.1);
    EXPECT_NEAR(b.Peak(1), 0.5, 0.01);
    EXPECT_EQ(b.Peak(0), 0.0);
    // With the 0.1 s before, this makes 0.3 s, past the end of the 0.2 s tone.
    Mix(0.2);
    EXPECT_EQ(BASS_ChannelIsActive(right), DWORD(BASS_ACTIVE_STOPPED));

    // The left side is heard at full level here, so the pan of 100 given to the earlier playback
    // does not stick to the sound.
    HCHANNEL looped = manager->PlaySoundStr("ping", -101, true);
    Mix(1.0);
    EXPECT_EQ(BASS_ChannelIsActive(looped), DWORD(BASS_ACTIVE_PLAYING));
    EXPECT_NEAR(Mix(0.1).Peak(0), 0.5, 0.01);
}

TEST_F(SoundManagerTest, APitchRangeComesFromSinglePrecisionFactorsOfTheSampleRate)
{
    Tone("Data/Sounds/hit.wav", 441, 0.1);
    Load("sounds.xml", R"(<root><Sound name="hit">
        <Sample filename="hit.wav" delay="0" count="1" freqStart="0.9" freqEnd="1.1" volume="40"/></Sound></root>)");
    // One variant: the first draw picks it, the second sets the pitch: 39689 + r % 8821.
    zn::srand(7);
    // Throws away the draw that picks the variant, so that r below is the one that sets the pitch.
    zn::rand();
    const int r = zn::rand();
    // Seeded again, so that PlaySound makes the same two draws as above.
    zn::srand(7);
    HCHANNEL channel = manager->PlaySound("hit", -101, false);
    // In single precision 0.9 times 44100 falls just under 39690 and is cut to 39689, while 1.1
    // gives 48510. The difference is 8821, so the remainder runs from 0 to 8820 and the highest
    // rate is 48509.
    EXPECT_EQ(Frequency(channel), DWORD(39689 + r % 8821));
    DWORD volume = 0;
    BASS_ChannelGetAttributes(channel, nullptr, &volume, nullptr);
    EXPECT_EQ(volume, 40u);

    // A delay of 0 lets the sound repeat although g_Now stands still. Of 3000 draws over 8821
    // values about 17 fall within 50 of either end, enough to see both ends reached.
    DWORD low = 100000, high = 0;
    for (int i = 0; i < 3000; ++i) {
        const DWORD f = Frequency(manager->PlaySound("hit", -101, false));
        low = std::min(low, f);
        high = std::max(high, f);
    }
    EXPECT_GE(low, 39689u);
    EXPECT_LE(high, 48509u);
    EXPECT_LT(low, 39689u + 50);
    EXPECT_GT(high, 48509u - 50);
}

TEST_F(SoundManagerTest, AVariantPlayedAgainWithinItsDelayStaysSilentEvenWhenAnotherIsFree)
{
    Tone("Data/Sounds/a.wav", 441, 0.1);
    Tone("Data/Sounds/b.wav", 882, 0.1);
    Load(
        "sounds.xml",
        R"(<root><Sound name="two"><Sample filename="a.wav"/><Sample filename="b.wav"/></Sound></root>)");
    bool sawSame = false, sawOther = false;
    // Tries seeds until one has drawn the same variant twice and another has drawn two different
    // ones.
    for (unsigned seed = 1; seed < 40 && !(sawSame && sawOther); ++seed) {
        zn::srand(seed);
        // Without a pitch range a play makes a single draw, so the two draws belong to the two
        // plays.
        const int first = zn::rand() % 2, second = zn::rand() % 2;
        zn::srand(seed);
        // Steps of 1000 put the plays of the previous seed far outside the delay.
        g_Now = 1000 * seed;
        ASSERT_NE(manager->PlaySound("two", -101, false), 0u);
        g_Now += 50;
        const bool played = manager->PlaySound("two", -101, false) != 0;
        // The variant is drawn first and the gate asked afterwards. A closed gate gives silence,
        // not a second choice.
        EXPECT_EQ(played, first != second) << seed;
        (first == second ? sawSame : sawOther) = true;
    }
    EXPECT_TRUE(sawSame && sawOther);
    // The last two plays now lie 150 and 100 back, so whichever variant is drawn has waited at
    // least 100.
    g_Now += 100;  // the gate opens again once the delay has passed
    EXPECT_NE(manager->PlaySound("two", -101, false), 0u);
}

TEST_F(SoundManagerTest, SamplesComeFromTheArchiveFirstThenTheFolderUnderTheGameFolder)
{
    // The loose copy is an octave above the one in the archive, so hearing 441 Hz tells which was
    // read.
    Tone("Data/Sounds/both.wav", 882);
    Tone("Data/Sounds/loose.wav", 441);
    game.Write("sounds.dat",
               zn::sounds::StoredZip(
                   {{"empty.wav", ""}, {"both.wav", WavBytes(Sine(441, 2.0), 1, kRate)}}));
    Load("sounds.xml", R"(<root><SoundPack name="sounds.dat"/>
        <Sound name="both"><Sample filename="both.wav"/></Sound>
        <Sound name="loose"><Sample filename="loose.wav"/></Sound>
        <Sound name="empty"><Sample filename="empty.wav"/></Sound></root>)");
    for (const char* name : {"both", "loose"}) {
        HCHANNEL channel = manager->PlaySound(name, -101, false);
        ASSERT_NE(channel, 0u) << name;
        EXPECT_NEAR(Mix(0.5).Frequency(), 441, 5) << name;
        BASS_ChannelStop(channel);
    }
    EXPECT_EQ(manager->PlaySound("empty", -101, false), 0u);  // an empty entry is no sound
}

TEST_F(SoundManagerTest, APackOfThreeStreamsStartsWithEntryTwoAndFollowsEachEnd)
{
    Tone("Data/Musics/s0.wav", 300, 0.2);
    Tone("Data/Musics/s2.wav", 900, 0.2);
    game.Write("musics.dat",
               zn::sounds::StoredZip({{"s1.ogg", zn::sounds::OggBytes(Sine(600, 0.2), 1, kRate)}}));
    ASSERT_EQ(Load("musics.xml", R"(<root><Music name="Seq">
        <Stream filename="s0.wav"/><Stream filename="s1.ogg"/><Stream filename="s2.wav"/></Music></root>)"),
              S_OK);
    ASSERT_NE(manager->PlayMusic("Seq"), 0u);
    // The entries run 2, 0, 1 and then 2 again: after the last one the pack wraps round to the
    // first.
    for (double hz : {900.0, 300.0, 600.0, 900.0}) {
        const DWORD channel = manager->GetCurrentChannel();
        ASSERT_NE(channel, 0u);
        // Listens to 0.15 s of a 0.2 s stream, so the tone is measured before its end, and the
        // passes below carry it over.
        EXPECT_NEAR(Mix(0.15).Frequency(), hz, 15);
        ASSERT_TRUE(PassUntil([&] { return manager->GetCurrentChannel() != channel; })) << hz;
    }
    EXPECT_EQ(manager->GetCurrentPack(), "Seq");
}

TEST_F(SoundManagerTest, AStreamEndOnItsWayWhenTheMusicIsStoppedStartsNothing)
{
    Tone("Data/Musics/s0.wav", 300, 0.1);
    Tone("Data/Musics/s1.wav", 600, 0.1);
    Load(
        "musics.xml",
        R"(<root><Music name="Seq"><Stream filename="s0.wav"/><Stream filename="s1.wav"/></Music></root>)");
    const DWORD first = manager->PlayMusic("Seq");
    ASSERT_NE(first, 0u);
    // Longer than the 0.1 s stream, so its end is certainly reached.
    Mix(0.3);
    zn::bass::testing::WaitForSyncs();  // the end has been posted, not yet handed over
    manager->StopMusic();
    manager->Update();
    // Stopping keeps the channel as the current one. What must not happen is that Update takes the
    // waiting end and moves on to s1.wav.
    EXPECT_EQ(manager->GetCurrentChannel(), first);
    EXPECT_TRUE(Mix(0.2).Silent());
}

TEST_F(SoundManagerTest, AnUnknownOrEmptyPackKeepsTheMusicThatPlaysUnderControl)
{
    game.Write("Data/Musics/song.mod", TestModule());
    Load("musics.xml", R"(<root><Music name="Song"><Module filename="song.mod" pos="0"/></Music>
        <Music name="Empty"/><Music name="Lost"><Stream filename="nowhere.ogg"/></Music>
        <Music name="Broken"><Module filename="nowhere.mod"/></Music></root>)");
    const DWORD song = manager->PlayMusic("Song");
    ASSERT_NE(song, 0u);
    // "Nope" and "None" are not in the list, "Empty" has no entries and the module of "Broken"
    // does not exist. The new music must be found before the old is let go, or the song would play
    // on with no one holding its channel.
    for (const char* pack : {"Nope", "Empty", "Broken", "None"}) {
        EXPECT_EQ(manager->PlayMusic(pack), 0u) << pack;
        EXPECT_EQ(manager->GetCurrentChannel(), song) << pack;
        EXPECT_EQ(manager->GetCurrentPack(), "Song") << pack;
    }
    EXPECT_GT(Mix(0.3).Rms(0), 0.05);
    // The rules fade it through the channel they are given.
    BASS_ChannelSlideAttributes(manager->GetCurrentChannel(), -1, BASS_SLIDE_TO_SILENCE,
                                BASS_PAN_LEAVE, 100);
    Mix(0.2);
    EXPECT_TRUE(Mix(0.1).Silent());

    // A stream found neither in the archive nor the folder starts nothing.
    EXPECT_EQ(manager->PlayMusic("Lost"), 0u);
    // Unlike the missing module above, a missing stream gives up the current channel.
    EXPECT_EQ(manager->GetCurrentChannel(), 0u);
    // The same handle comes back, so the module stayed loaded, and starting it has to undo the
    // volume that the slide took to silence.
    EXPECT_EQ(manager->PlayMusic("Song"), song);  // the faded module is heard again
    EXPECT_GT(Mix(0.3).Rms(0), 0.05);
    manager->StopMusic();
    EXPECT_TRUE(Mix(0.1).Silent());
}

TEST_F(SoundManagerTest, ListsThatDoNotLoadFailAndTheFirstDefinitionOfANameStays)
{
    EXPECT_EQ(manager->LoadXml((game / "Data/xml/none.xml").string().c_str()), E_FAIL);
    // Well-formed XML with another root element is refused too, not taken as an empty list.
    EXPECT_EQ(Load("other.xml", "<sounds/>"), E_FAIL);
    EXPECT_EQ(Load("bad.xml", "<root><Sound name='x'>"), E_FAIL);
    Tone("Data/Sounds/low.wav", 441);
    Tone("Data/Sounds/high.wav", 882);
    // Both names become "dup" once lowered. The first keeps its 441 Hz sample and the second is
    // dropped.
    Load("sounds.xml", R"(<root><Sound name="Dup"><Sample filename="low.wav"/></Sound>
        <Sound name="dup"><Sample filename="high.wav"/></Sound></root>)");
    ASSERT_NE(manager->PlaySound("dup", -101, false), 0u);
    EXPECT_NEAR(Mix(0.3).Frequency(), 441, 5);
}

TEST(SoundManagerText, StreamTitlesAreCutToTheFieldAndNeverTakeANegativeLength)
{
    const std::string longTitle(400, 'x');
    // Where the closing quote is missing, a semicolon still ends the title and the character
    // before it is taken for the quote, so "ab;" gives "a". A semicolon right after the opening
    // quote would give a length of -1 and comes out empty. With no end at all, or no title, the
    // old text stays.
    struct Case {
        std::string meta;
        std::string title;
    } cases[] = {
        {"StreamTitle='Song';", "Song"},
        {"StreamTitle='Artist - Song';StreamUrl='http://x';", "Artist - Song"},
        {"StreamTitle='A;B';", "A;B"},
        {"StreamTitle=';", ""},
        {"StreamTitle='';", ""},
        {"StreamTitle='ab;", "a"},
        {"StreamTitle='no end", "previous"},
        {"nothing here", "previous"},
        {"StreamTitle='" + longTitle + "';", longTitle.substr(0, 259)},
    };
    for (const Case& c : cases) {
        // Starts with a text of its own, so that a title left alone can be told from one set to
        // nothing.
        char title[CSoundManager::kTextSize] = "previous";
        CSoundManager::ParseStreamTitle(c.meta.c_str(), title);
        EXPECT_EQ(std::string(title), c.title) << c.meta;
    }
}

TEST_F(SoundManagerTest, ARadioConnectsOnItsThreadAndItsTitleReachesTheManager)
{
    const std::string mp3 = zn::sounds::Mp3Bytes(Sine(441, 2.0, kRate, 0.5f, 2), 2, kRate);
    IcyServer server(mp3, {"StreamTitle='First song';", "StreamTitle='Second song';"},
                     IcyHeaders(4000));
    server.Hold();
    Load("musics.xml",
         "<root><Music name='Radio'><Radio url='" + server.Url() + "'/></Music></root>");
    EXPECT_EQ(manager->PlayMusic("Radio"), 0u);  // it connects later
    // The channel appears only once the radio's thread has connected and an Update has taken the
    // result over.
    ASSERT_TRUE(PassUntil([&] { return manager->GetCurrentChannel() != 0; }));
    EXPECT_EQ(manager->GetRadioText(CSoundManager::RADIO_NAME), "Loopback FM");
    EXPECT_EQ(manager->GetRadioText(CSoundManager::RADIO_GENRE), "Test Tones");
    EXPECT_EQ(manager->GetRadioText(CSoundManager::RADIO_BITRATE), "128");
    // The 4000 given to IcyHeaders comes back here as the station's header line.
    EXPECT_EQ(manager->GetRadioText(CSoundManager::RADIO_STATUS), "icy-metaint:4000");
    server.Release();
    // Waiting for the second title shows that titles are followed while the station plays, not
    // just read at the connection.
    EXPECT_TRUE(PassUntil(
        [&] { return manager->GetRadioText(CSoundManager::RADIO_TITLE) == "Second song"; }));
    // The sound before the title is decoded by the time it is announced, but it may have come
    // just after the last pass had mixed, so listen once more.
    EXPECT_GT(Mix(0.1).Rms(0), 0.05);
}

TEST_F(SoundManagerTest, ARadioThatConnectsAfterTheMusicMovedOnIsNotPlayed)
{
    const std::string mp3 = zn::sounds::Mp3Bytes(Sine(441, 1.0, kRate, 0.5f, 2), 2, kRate);
    IcyServer server(mp3, {"StreamTitle='Late';"}, IcyHeaders(4000));
    game.Write("Data/Musics/song.mod", TestModule());
    Load("musics.xml", "<root><Music name='Radio'><Radio url='" + server.Url() +
                           "'/></Music>"
                           "<Music name='Song'><Module filename='song.mod'/></Music></root>");
    manager->PlayMusic("Radio");
    // Starting the song makes the pending radio out of date, though its thread is still at work.
    const DWORD song = manager->PlayMusic("Song");
    ASSERT_NE(song, 0u);
    // Once the radio thread has reported, the song is still the music.
    ASSERT_TRUE(PassUntil([&] { return !server.LastRequest().empty(); }));
    // At least half a second of real time, with an Update in each round, for a late connection to
    // be reported and dropped.
    for (int i = 0; i < 50; ++i) {
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
        Pass();
    }
    EXPECT_EQ(manager->GetCurrentChannel(), song);
    // The station's texts are dropped along with its channel, so nothing shows its name while the
    // song plays.
    EXPECT_EQ(manager->GetRadioText(CSoundManager::RADIO_NAME), "None");

    // Stopping the music calls off a radio still connecting as well.
    manager->PlayMusic("Radio");
    manager->StopMusic();
    for (int i = 0; i < 50; ++i) {
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
        Pass();
    }
    EXPECT_EQ(manager->GetCurrentChannel(), 0u);
}

TEST_F(SoundManagerTest, ShutdownJoinsARadioThreadThatIsStillConnecting)
{
    // A station that takes the connection and never answers.
    const int quiet = socket(AF_INET, SOCK_STREAM, 0);
    sockaddr_in addr{};
    addr.sin_family = AF_INET;
    addr.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    // The port is still zero from the initialiser, so the system picks a free one, which
    // getsockname then reads for the address in the list.
    bind(quiet, reinterpret_cast<sockaddr*>(&addr), sizeof addr);
    socklen_t len = sizeof addr;
    getsockname(quiet, reinterpret_cast<sockaddr*>(&addr), &len);
    listen(quiet, 4);
    const std::string url = "http://127.0.0.1:" + std::to_string(ntohs(addr.sin_port)) + "/";
    Load("musics.xml", "<root><Music name='Radio'><Radio url='" + url + "'/></Music></root>");
    manager->PlayMusic("Radio");
    // The station takes the connection: the radio's thread now waits for an answer that never
    // comes (it would give up only after its 20 s time-out).
    pollfd waiting{quiet, POLLIN, 0};
    // A listening socket becomes readable when a connection waits to be accepted, so this returns
    // as soon as the radio has connected, or after 5 s without one.
    ASSERT_EQ(poll(&waiting, 1, 5000), 1) << "the radio never connected";
    // Accepted and held open: closing it would end the radio's wait by itself and leave the
    // shutdown nothing to interrupt.
    const int accepted = accept(quiet, nullptr, nullptr);
    ASSERT_GE(accepted, 0);
    // Quitting the game ends the wait: the shutdown is prompt, and nothing of the radio is left.
    const auto start = std::chrono::steady_clock::now();
    manager.reset();
    // Three seconds are far below the 20 s time-out, so passing means that the wait was broken
    // off, not sat out.
    EXPECT_LT(std::chrono::steady_clock::now() - start, std::chrono::seconds(3));
    EXPECT_EQ(zn::bass::testing::LiveChannels(), 0u);
    close(accepted);
    close(quiet);
}

namespace {

// Every sound name the sample game's data passes: the materials' sounds and the form sounds (a
// bullet's "shootSound" is only present or not: it names no sound).
std::set<std::string> SoundNamesInData(const std::filesystem::path& sampleGame)
{
    std::set<std::string> names;
    // Group 1 is the attribute and group 2 its value. At least one character is asked for between
    // the quotes, so an attribute left empty adds no name.
    const std::regex attribute(
        R"re((hitSound|deadSound|periodSound|loopSound|dropSound|sound_mouse_down|sound_mouse_in|sound_background)\s*=\s*"([^"]+)")re");
    for (const auto& entry : std::filesystem::recursive_directory_iterator(sampleGame))
        if (entry.is_regular_file() && entry.path().extension() == ".xml") {
            // Kept in a variable because the match iterators point into it for the whole loop. The
            // file is searched as text, so attributes inside XML comments count as well.
            const std::string text = zn::test::ReadFile(entry.path());
            for (std::sregex_iterator it(text.begin(), text.end(), attribute), end; it != end;
                 ++it) {
                std::string name = (*it)[2];
                // Lowered because PlaySound looks a name up as given and the list stores lower
                // case. The cast to unsigned char keeps tolower defined for bytes above 127.
                std::transform(name.begin(), name.end(), name.begin(),
                               [](unsigned char c) { return char(std::tolower(c)); });
                names.insert(name);
            }
        }
    return names;
}

}  // namespace

TEST_F(SoundManagerTest, TheSampleGameHasASoundForEveryNameItPlaysAndMusicForEveryPack)
{
    // Runs the sound builder on the scratch game folder, which writes the lists and files loaded
    // below. A status other than 0 ends the test here.
    ASSERT_EQ(
        std::system(
            (std::string(ZN_MAKE_SOUNDS) + " " + game.path().string() + " >/dev/null").c_str()),
        0);
    ASSERT_EQ(manager->LoadXml((game / "Data/xml/musics.xml").string().c_str()), S_OK);
    ASSERT_EQ(manager->LoadXml((game / "Data/xml/sounds.xml").string().c_str()), S_OK);

    // These are added to the names gathered from the data, and the set drops those that occur in
    // both.
    std::set<std::string> names = {"explosion_ball",     "ballrubbered", "ballmagnited",
                                   "ballhitbat",         "bat_dead",     "teleport",
                                   "brick_cannon_shoot", "test"};
    const std::set<std::string> data = SoundNamesInData(zn::test::SourceDir() / "sample-game");
    names.insert(data.begin(), data.end());
    for (const std::string& name : names) {
        // Moves the clock on so that no gate is closed when samples are shared between names.
        g_Now += 1000;
        EXPECT_NE(manager->PlaySound(name.c_str(), -101, false), 0u) << name;
    }
    const std::string levels =
        zn::test::ReadFile(zn::test::SourceDir() / "sample-game/Data/Levels/levels.xml");
    // The packs that are tried in any case, to which the ones named by the levels are added.
    std::set<std::string> packs = {"Intro", "Menu", "Level1", "Level2", "Level3", "Level4"};
    const std::regex music(R"re(musicName\s*=\s*"([^"]+)")re");
    // "None" is how a level asks for no music. It is no pack, and PlayMusic would return 0 for it.
    for (std::sregex_iterator it(levels.begin(), levels.end(), music), end; it != end; ++it)
        if ((*it)[1] != "None") packs.insert((*it)[1]);
    for (const std::string& pack : packs) {
        // A radio pack could not pass here, as PlayMusic returns 0 while it is still connecting.
        EXPECT_NE(manager->PlayMusic(pack.c_str()), 0u) << pack;
        // A handle alone could belong to a silent file, so half a second is mixed and its loudness
        // checked.
        EXPECT_GT(Mix(0.5).Rms(0), 0.01) << pack;
    }
}
