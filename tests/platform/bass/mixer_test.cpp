/*
 * Checks the audio library by mixing its output on demand and measuring it. Tests built on the
 * fixture start the library in manual mode, write generated tones or modules to a temporary
 * folder, load and play them, then call Mix, which moves playback on by exactly the time asked
 * for. The returned block gives peak, RMS and frequency to compare with worked-out values. Since
 * time passes only inside Mix, the order and lengths of the Mix calls are part of each test. The
 * last test leaves manual mode out and waits on the real clock.
 */
#include "tests/platform/bass/audio_fixture.h"

#include <sys/resource.h>

#include <chrono>
#include <thread>

using namespace zn::test::audio;

// A plain TEST without the fixture: the version is asked for with no device started.
TEST(AudioVersion, AnswersTwoPointThree) { EXPECT_EQ(BASS_GetVersion() >> 16, 0x0203u); }

TEST_F(AudioTest, SamplePlaysAtItsFrequencyAndVolume)
{
    // The expected pitch is 441 times the playback rate over the file's rate, so a 22050 file
    // played at 44100 gives 882 Hz. The expected peak is 0.5 times volume / 100, so volume 50
    // gives 0.25.
    struct Case {
        int fileRate;
        int freq;  // attribute, -1 leaves the file's rate
        int volume;
        double hz, peak;
    } cases[] = {
        {44100, -1, -1, 441, 0.5},
        {22050, -1, 100, 441, 0.5},  // a slower file plays at its own rate
        {22050, 44100, 100, 882, 0.5},  // frequency is playback rate, so pitch doubles
        {44100, 22050, 50, 220.5, 0.25},
    };
    for (const Case& c : cases) {
        // Two seconds of tone still last one second when played at double rate, longer than the
        // half second mixed below.
        const std::string path = WriteWav("tone.wav", Sine(441, 2.0, c.fileRate), 1, c.fileRate);
        HSAMPLE sample = BASS_SampleLoad(FALSE, path.c_str(), 0, 0, 1, BASS_SAMPLE_OVER_POS);
        ASSERT_NE(sample, 0u);
        BASS_SAMPLE info{};
        ASSERT_TRUE(BASS_SampleGetInfo(sample, &info));
        EXPECT_EQ(info.freq, DWORD(c.fileRate));
        HCHANNEL ch = BASS_SampleGetChannel(sample, FALSE);
        ASSERT_TRUE(BASS_ChannelSetAttributes(ch, c.freq, c.volume, BASS_PAN_LEAVE));
        ASSERT_TRUE(BASS_ChannelPlay(ch, FALSE));
        Block b = Mix(0.5);
        // Half a second is measured, so each counted crossing is worth 2 Hz and the tolerance of 5
        // allows for one or two at the edges.
        EXPECT_NEAR(b.Frequency(), c.hz, 5) << c.fileRate << " " << c.freq;
        EXPECT_NEAR(b.Peak(0), c.peak, 0.01);
        EXPECT_NEAR(b.Peak(1), c.peak, 0.01);
        // Also ends the channel, or this tone would sound on in the next row's mix.
        BASS_SampleFree(sample);
    }
}

TEST_F(AudioTest, PanMovesTheSoundBetweenSides)
{
    const std::string path = WriteWav("tone.wav", Sine(441, 1.0));
    HSAMPLE sample = BASS_SampleLoad(FALSE, path.c_str(), 0, 0, 4, 0);
    // Panning only turns down the side moved away from: pan 50 leaves the right at 0.5 and scales
    // the left by (100 - 50) / 100 to 0.25. In the middle both sides stay at full level.
    struct Case {
        int pan;
        double left, right;
    } cases[] = {
        {-100, 0.5, 0.0}, {100, 0.0, 0.5}, {0, 0.5, 0.5}, {50, 0.25, 0.5}, {-50, 0.5, 0.25}};
    for (const Case& c : cases) {
        HCHANNEL ch = BASS_SampleGetChannel(sample, FALSE);
        BASS_ChannelSetAttributes(ch, -1, -1, c.pan);
        BASS_ChannelPlay(ch, FALSE);
        Block b = Mix(0.1);
        EXPECT_NEAR(b.Peak(0), c.left, 0.01) << c.pan;
        EXPECT_NEAR(b.Peak(1), c.right, 0.01) << c.pan;
        // Without the stop, the tones of earlier rows would add to the next measurement.
        BASS_ChannelStop(ch);
    }
}

TEST_F(AudioTest, AVoiceLimitOfTwoStealsTheOldestPlayback)
{
    // At 0.25 each, the number of voices sounding can be read from the peak of the sum.
    const std::string path = WriteWav("tone.wav", Sine(441, 1.0, kRate, 0.25f));
    HSAMPLE over = BASS_SampleLoad(FALSE, path.c_str(), 0, 0, 2, BASS_SAMPLE_OVER_POS);
    HCHANNEL first = BASS_SampleGetChannel(over, FALSE);
    BASS_ChannelPlay(first, FALSE);
    Mix(0.1);
    HCHANNEL second = BASS_SampleGetChannel(over, FALSE);
    BASS_ChannelPlay(second, FALSE);
    Mix(0.05);
    // Both voices are in use by now. The first has played 0.15 s and the second 0.05 s, so the
    // first is the one to give way.
    HCHANNEL third = BASS_SampleGetChannel(over, FALSE);
    ASSERT_NE(third, 0u);
    BASS_ChannelPlay(third, FALSE);
    EXPECT_FALSE(BASS_ChannelStop(first));  // taken over: the handle is gone
    EXPECT_EQ(BASS_ErrorGetCode(), BASS_ERROR_HANDLE);
    EXPECT_EQ(BASS_ChannelIsActive(second), DWORD(BASS_ACTIVE_PLAYING));
    EXPECT_EQ(BASS_ChannelIsActive(third), DWORD(BASS_ACTIVE_PLAYING));
    // The third voice starts 2205 frames after the second, which is 22.05 periods of 100 frames.
    // The tones are thus 18 degrees apart and their sum peaks at about 0.494, inside the
    // tolerance. A surviving first voice would push it to about 0.74.
    EXPECT_NEAR(Mix(0.05).Peak(0), 0.5, 0.03);  // two voices of 0.25, no more

    // Without the take-over flag a full sample gives no channel.
    HSAMPLE strict = BASS_SampleLoad(FALSE, path.c_str(), 0, 0, 1, 0);
    // Takes the only voice this sample may have, so that the next request finds none.
    BASS_ChannelPlay(BASS_SampleGetChannel(strict, FALSE), FALSE);
    EXPECT_EQ(BASS_SampleGetChannel(strict, FALSE), 0u);
    EXPECT_EQ(BASS_ErrorGetCode(), BASS_ERROR_NOCHAN);
}

TEST_F(AudioTest, ALoopingPlaybackLoopsAndAPlainOneEndsAndFreesItsVoice)
{
    const std::string path = WriteWav("short.wav", Sine(441, 0.1));
    HSAMPLE sample = BASS_SampleLoad(FALSE, path.c_str(), 0, 0, 1, 0);
    HCHANNEL looped = BASS_SampleGetChannel(sample, FALSE);
    EXPECT_EQ(BASS_ChannelSetFlags(looped, BASS_SAMPLE_LOOP), DWORD(BASS_SAMPLE_LOOP));
    BASS_ChannelPlay(looped, FALSE);
    // Four and a half times the length of the sound, so it must have wrapped several times to be
    // still playing.
    Mix(0.45);
    EXPECT_EQ(BASS_ChannelIsActive(looped), DWORD(BASS_ACTIVE_PLAYING));
    EXPECT_NEAR(Mix(0.05).Peak(0), 0.5, 0.01);
    BASS_ChannelStop(looped);

    HCHANNEL once = BASS_SampleGetChannel(sample, FALSE);
    ASSERT_NE(once, 0u);  // the stopped loop gave its voice back
    BASS_ChannelPlay(once, FALSE);
    // Runs past the 0.1 s of the sound, so the next block must be all zeros.
    Mix(0.15);
    EXPECT_TRUE(Mix(0.1).Silent());
    EXPECT_EQ(BASS_ChannelIsActive(once), DWORD(BASS_ACTIVE_STOPPED));
    // The sample allows one voice, so a new channel here means that the finished playback gave its
    // voice back without a stop.
    EXPECT_NE(BASS_SampleGetChannel(sample, FALSE), 0u);

    // A looping stream too short to interpolate over ends instead of spinning the mixer.
    const std::string tiny = WriteWav("tiny.wav", {0.25f});
    HSTREAM stream = BASS_StreamCreateFile(FALSE, tiny.c_str(), 0, 0, 0);
    ASSERT_NE(stream, 0u);
    BASS_ChannelSetFlags(stream, BASS_SAMPLE_LOOP);
    BASS_ChannelPlay(stream, FALSE);
    Mix(0.1);
    EXPECT_EQ(BASS_ChannelIsActive(stream), DWORD(BASS_ACTIVE_STOPPED));
}

TEST_F(AudioTest, ASlideFadesTheMusicToSilenceOverItsTimeThenStopsWithoutEndSync)
{
    const std::string path =
        dir.Write("music.ogg", zn::sounds::OggBytes(Sine(441, 3.0, kRate, 0.5f, 2), 2, kRate))
            .string();
    HSTREAM stream = BASS_StreamCreateFile(FALSE, path.c_str(), 0, 0, 0);
    ASSERT_NE(stream, 0u);
    std::atomic<int> ends{0};
    // Counts end syncs in order to prove that there are none: reaching silence by a slide is not
    // the end of the music.
    BASS_ChannelSetSync(stream, BASS_SYNC_END | BASS_SYNC_ONETIME, 0, CountSync, &ends);
    BASS_ChannelPlay(stream, FALSE);
    Mix(0.1);
    // Frequency and pan are left as they are, and the volume falls to silence over 500 ms, which
    // is the five blocks of 0.1 s measured below.
    ASSERT_TRUE(
        BASS_ChannelSlideAttributes(stream, -1, BASS_SLIDE_TO_SILENCE, BASS_PAN_LEAVE, 500));
    double last = 1.0;
    for (int i = 0; i < 5; ++i) {
        const double rms = Mix(0.1).Rms(0);
        EXPECT_LT(rms, last) << "step " << i;
        // A sine of amplitude 0.5 has an RMS of 0.5 / √2, about 0.354. The volume drops by 0.2 per
        // block, so its mean is 0.9 in the first block (from 1.0 to 0.8) and 0.1 in the last.
        EXPECT_NEAR(rms, 0.354 * (0.9 - 0.2 * i), 0.03) << "step " << i;  // linear in volume
        last = rms;
    }
    EXPECT_TRUE(Mix(0.1).Silent());
    EXPECT_EQ(BASS_ChannelIsActive(stream), DWORD(BASS_ACTIVE_STOPPED));
    // Lets any pending callback run first, since a count of 0 would prove nothing before that.
    zn::bass::testing::WaitForSyncs();
    EXPECT_EQ(ends.load(), 0);

    // The next play of the same music is heard again at its old volume.
    DWORD volume = 0;
    BASS_ChannelGetAttributes(stream, nullptr, &volume, nullptr);
    // The slide took the volume down to silence, but once it has stopped the stream, the attribute
    // must read 100 again.
    EXPECT_EQ(volume, 100u);
    BASS_ChannelPlay(stream, FALSE);
    EXPECT_NEAR(Mix(0.1).Peak(0), 0.5, 0.05);
}

TEST_F(AudioTest, GlobalVolumesScaleEachKindOfChannelOnly)
{
    const std::string wav = WriteWav("tone.wav", Sine(441, 2.0));
    const std::string mod = dir.Write("song.mod", TestModule()).string();
    HCHANNEL sample = BASS_SampleGetChannel(BASS_SampleLoad(FALSE, wav.c_str(), 0, 0, 1, 0), FALSE);
    HSTREAM stream = BASS_StreamCreateFile(FALSE, wav.c_str(), 0, 0, 0);
    HMUSIC music = BASS_MusicLoad(FALSE, mod.c_str(), 0, 0, BASS_MUSIC_RAMP | BASS_MUSIC_LOOP, 0);
    ASSERT_TRUE(sample && stream && music);
    struct Case {
        DWORD option;
        DWORD handle;
    } cases[] = {{BASS_CONFIG_GVOL_SAMPLE, sample},
                 {BASS_CONFIG_GVOL_STREAM, stream},
                 {BASS_CONFIG_GVOL_MUSIC, music}};
    // Each kind is measured at full volume, then at 50 with the other two kinds at 0, then at 0.
    // Only its own setting may change the level.
    for (const Case& c : cases) {
        // Starts from the beginning. One round mixes 0.75 s in all, so the two-second tone cannot
        // run out in the middle of it.
        BASS_ChannelPlay(c.handle, TRUE);
        // This block is thrown away, as is the one after the volume change, so that the transition
        // does not count in the measurement.
        Mix(0.05);
        const double full = Mix(0.3).Rms(0);
        ASSERT_GT(full, 0.01);
        for (const Case& other : cases)
            if (other.option != c.option)
                BASS_SetConfig(other.option, 0);  // the other kinds do not touch this one
        EXPECT_TRUE(BASS_SetConfig(c.option, 50));
        EXPECT_EQ(BASS_GetConfig(c.option), 50u);
        Mix(0.05);
        // Compared as a ratio because the three kinds do not play at the same level. The tolerance
        // is wide because the module's two measurements cover different parts of the tune.
        EXPECT_NEAR(Mix(0.3).Rms(0) / full, 0.5, 0.1) << c.option;
        BASS_SetConfig(c.option, 0);
        EXPECT_TRUE(Mix(0.05).Silent());
        // The next kind takes its full level first, so no volume may stay at 0.
        for (const Case& other : cases) BASS_SetConfig(other.option, 100);
        BASS_ChannelStop(c.handle);
    }
    // A value over 100 is refused, not clamped, and the old one stays.
    EXPECT_FALSE(BASS_SetConfig(BASS_CONFIG_GVOL_SAMPLE, 101));
    EXPECT_EQ(BASS_GetConfig(BASS_CONFIG_GVOL_SAMPLE), 100u);
}

TEST_F(AudioTest, PauseAndStartHaltAndResumeEverythingInPlace)
{
    const std::string path = WriteWav("tone.wav", Sine(441, 1.0));
    HSTREAM stream = BASS_StreamCreateFile(FALSE, path.c_str(), 0, 0, 0);
    BASS_ChannelPlay(stream, FALSE);
    Mix(0.2);
    // Kept as the reference for both halts: the position may not move while output is halted,
    // however much is mixed.
    const QWORD at = BASS_ChannelGetPosition(stream);
    // Both calls must act alike here: silence, an unchanged position and a channel reported as
    // paused. BASS_Start undoes either of them.
    for (auto halt : {BASS_Pause, BASS_Stop}) {
        ASSERT_TRUE(halt());
        EXPECT_TRUE(Mix(0.2).Silent());
        EXPECT_EQ(BASS_ChannelGetPosition(stream), at);
        EXPECT_EQ(BASS_ChannelIsActive(stream), DWORD(BASS_ACTIVE_PAUSED));
        ASSERT_TRUE(BASS_Start());
        EXPECT_EQ(BASS_ChannelIsActive(stream), DWORD(BASS_ACTIVE_PLAYING));
    }
    EXPECT_NEAR(Mix(0.1).Peak(0), 0.5, 0.01);
    EXPECT_GT(BASS_ChannelGetPosition(stream), at);
}

TEST_F(AudioTest, AModuleAndAnOggStreamPlay)
{
    const std::string mod = dir.Write("song.mod", TestModule()).string();
    HMUSIC music = BASS_MusicLoad(FALSE, mod.c_str(), 0, 0, BASS_MUSIC_RAMP | BASS_MUSIC_LOOP, 0);
    ASSERT_NE(music, 0u);
    // The low word of a module position is the order and the high word the row.
    ASSERT_TRUE(BASS_ChannelSetPosition(music, 1));  // order 1, row 0
    BASS_ChannelPlay(music, FALSE);
    EXPECT_GT(Mix(0.5).Rms(0), 0.05);
    // At a module's default 125 BPM and 6 ticks per row, a row lasts 0.12 s and two patterns of 64
    // rows last 15.36 s, so 20 s is beyond the end from any start.
    Mix(20.0);  // past the end of both patterns: a looping module plays on
    EXPECT_EQ(BASS_ChannelIsActive(music), DWORD(BASS_ACTIVE_PLAYING));
    BASS_ChannelStop(music);

    const std::string ogg =
        dir.Write("tone.ogg", zn::sounds::OggBytes(Sine(441, 1.0, 22050), 1, 22050)).string();
    HSTREAM stream = BASS_StreamCreateFile(FALSE, ogg.c_str(), 0, 0, 0);
    ASSERT_NE(stream, 0u);
    DWORD freq = 0;
    BASS_ChannelGetAttributes(stream, &freq, nullptr, nullptr);
    // The stream takes its rate from the file and not from the 44100 Hz of the output.
    EXPECT_EQ(freq, 22050u);
    BASS_ChannelPlay(stream, FALSE);
    Block b = Mix(0.5);
    EXPECT_NEAR(b.Frequency(), 441, 5);
    // The tolerance is wider than for the WAV tones because the encoding does not keep the samples
    // exactly.
    EXPECT_NEAR(b.Peak(0), 0.5, 0.05);
}

TEST_F(AudioTest, TheEndSyncOfAFileStreamFiresOnceAndNotOnStopOrFree)
{
    const std::string path = WriteWav("short.wav", Sine(441, 0.1));
    std::atomic<int> ends{0};
    HSTREAM stream = BASS_StreamCreateFile(FALSE, path.c_str(), 0, 0, 0);
    BASS_ChannelSetSync(stream, BASS_SYNC_END | BASS_SYNC_ONETIME, 0, CountSync, &ends);
    BASS_ChannelPlay(stream, FALSE);
    Mix(0.3);
    zn::bass::testing::WaitForSyncs();
    EXPECT_EQ(ends.load(), 1);
    BASS_ChannelPlay(stream, FALSE);  // starts over; the one-time sync is gone
    Mix(0.3);
    zn::bass::testing::WaitForSyncs();
    EXPECT_EQ(ends.load(), 1);

    std::atomic<int> stopped{0};
    HSTREAM other = BASS_StreamCreateFile(FALSE, path.c_str(), 0, 0, 0);
    BASS_ChannelSetSync(other, BASS_SYNC_END | BASS_SYNC_ONETIME, 0, CountSync, &stopped);
    BASS_ChannelPlay(other, FALSE);
    // Stops halfway through the 0.1 s sound. The 0.2 s mixed afterwards would reach its end, and
    // fire the sync, if the stop had not worked.
    Mix(0.05);
    BASS_ChannelStop(other);
    Mix(0.2);
    BASS_StreamFree(other);
    zn::bass::testing::WaitForSyncs();
    EXPECT_EQ(stopped.load(), 0);
}

TEST_F(AudioTest, SamplesStreamsAndModulesLoadFromAnArchiveRegion)
{
    const std::string wav = zn::sounds::WavBytes(Sine(441, 0.5), 1, kRate);
    const std::string ogg = zn::sounds::OggBytes(Sine(441, 0.5), 1, kRate);
    const std::string mod = TestModule();
    // The entries are stored uncompressed, so each file's bytes stand unchanged inside the archive
    // and a search for them gives the offset to load from.
    const std::string zip = zn::sounds::StoredZip({{"a.wav", wav}, {"b.ogg", ogg}, {"c.mod", mod}});
    const std::string path = dir.Write("sounds.dat", zip).string();
    auto region = [&](const std::string& bytes) { return QWORD(zip.find(bytes)); };
    HSAMPLE sample = BASS_SampleLoad(FALSE, path.c_str(), region(wav), DWORD(wav.size()), 1, 0);
    HSTREAM stream = BASS_StreamCreateFile(FALSE, path.c_str(), region(ogg), ogg.size(), 0);
    HMUSIC music =
        BASS_MusicLoad(FALSE, path.c_str(), region(mod), DWORD(mod.size()), BASS_MUSIC_LOOP, 0);
    ASSERT_TRUE(sample && stream && music);
    BASS_SAMPLE info{};
    BASS_SampleGetInfo(sample, &info);
    // Half a second is 22050 frames of one 16-bit channel at 2 bytes each, 44100 bytes in all.
    EXPECT_EQ(info.length, DWORD(kRate / 2 * 2));  // the region, not the rest of the archive
    for (DWORD ch : {BASS_SampleGetChannel(sample, FALSE), stream, music}) {
        BASS_ChannelPlay(ch, FALSE);
        EXPECT_GT(Mix(0.2).Rms(0), 0.05) << ch;
        BASS_ChannelStop(ch);
    }
    // The same bytes in memory play as well.
    EXPECT_NE(BASS_SampleLoad(TRUE, wav.data(), 0, DWORD(wav.size()), 1, 0), 0u);
}

TEST_F(AudioTest, AFileOfManyChannelsPlaysItsFirstTwoWithoutAHugeReadBuffer)
{
    // 1024 channels (the most a header may claim) of 50 ms: channel 0 at 0.5, 1 at -0.25.
    const int channels = 1024;
    // 2205 frames of 1024 channels make about 2.26 million samples. The channels from the third on
    // hold a constant 3000, so mixing them in would shift the peaks checked below.
    std::vector<int16_t> pcm(size_t(kRate / 20) * channels, 3000);
    for (size_t f = 0; f < pcm.size() / channels; ++f) {
        pcm[f * channels] = 16384;
        pcm[f * channels + 1] = -8192;
    }
    const std::string path =
        dir.Write("wide.wav", zn::sounds::WavBytes(pcm, channels, kRate)).string();
    rusage before{};
    // ru_maxrss is the highest memory use so far, in kB on Linux, so the difference shows how far
    // the load raised it.
    getrusage(RUSAGE_SELF, &before);
    HSAMPLE sample = BASS_SampleLoad(FALSE, path.c_str(), 0, 0, 1, 0);
    rusage after{};
    getrusage(RUSAGE_SELF, &after);
    ASSERT_NE(sample, 0u);
    EXPECT_LT(after.ru_maxrss - before.ru_maxrss,
              100 * 1024);  // kB; one unbounded read takes 256 MB
    BASS_ChannelPlay(BASS_SampleGetChannel(sample, FALSE), FALSE);
    // Stays within the 50 ms that the file holds.
    const Block b = Mix(0.04);
    EXPECT_NEAR(b.Peak(0), 0.5, 0.01);
    EXPECT_NEAR(b.Peak(1), 0.25, 0.01);
}

TEST_F(AudioTest, BadFilesFailWithNoHandle)
{
    const std::string wav = zn::sounds::WavBytes(Sine(441, 0.5), 1, kRate);
    struct Case {
        const char* name;
        std::string bytes;
    } cases[] = {
        {"empty", ""},
        {"garbage", std::string(4096, '\x5a')},
        {"header only", wav.substr(0, 20)},
        {"riff without data", wav.substr(0, 44)},
        {"zeros", std::string(100000, '\0')},
        {"ogg magic", "OggS" + std::string(200, '\x01')},
        {"mp3 sync", "\xFF\xFB\x90\x64" + std::string(300, '\x07')},
    };
    // Every loader gets the same bytes, and each must return 0 rather than a handle to something
    // it cannot play.
    for (const Case& c : cases) {
        const std::string path = dir.Write(c.name, c.bytes).string();
        EXPECT_EQ(BASS_SampleLoad(FALSE, path.c_str(), 0, 0, 1, 0), 0u) << c.name;
        EXPECT_NE(BASS_ErrorGetCode(), BASS_OK);
        EXPECT_EQ(BASS_StreamCreateFile(FALSE, path.c_str(), 0, 0, 0), 0u) << c.name;
        EXPECT_EQ(BASS_MusicLoad(FALSE, path.c_str(), 0, 0, BASS_MUSIC_LOOP, 0), 0u) << c.name;
    }
    const std::string path = dir.Write("tone.wav", wav).string();
    EXPECT_EQ(BASS_SampleLoad(FALSE, (dir / "missing.wav").string().c_str(), 0, 0, 1, 0), 0u);
    EXPECT_EQ(BASS_ErrorGetCode(), BASS_ERROR_FILEOPEN);
    // The region starts 10 bytes before the end and asks for 20, so it overruns by 10. The next
    // check starts one byte beyond the end.
    EXPECT_EQ(BASS_SampleLoad(FALSE, path.c_str(), wav.size() - 10, 20, 1, 0), 0u);  // past the end
    EXPECT_EQ(BASS_StreamCreateFile(FALSE, path.c_str(), wav.size() + 1, 0, 0), 0u);
    EXPECT_EQ(BASS_SampleLoad(FALSE, nullptr, 0, 0, 1, 0), 0u);
    EXPECT_FALSE(BASS_ChannelPlay(12345678, FALSE));
    EXPECT_EQ(BASS_ErrorGetCode(), BASS_ERROR_HANDLE);
}

// Not built on the fixture, which would switch manual output on. Here the library must move
// playback forward by itself, on the device without sound as well.
TEST(AudioDevices, TheNoSoundDeviceAcceptsEveryCallAndPlaysInRealTime)
{
    UseDummyAudioDriver();
    zn::test::TempDir dir;
    const std::string path =
        dir.Write("short.wav", zn::sounds::WavBytes(Sine(441, 0.1), 1, kRate)).string();
    for (int device : {0, 1}) {  // 1 is SDL's dummy driver here
        ASSERT_TRUE(BASS_Init(device, 44100, 0, nullptr, nullptr)) << device;
        // A second start without BASS_Free in between must fail and leave the running device as it
        // was, as the calls after it show.
        EXPECT_FALSE(BASS_Init(device, 44100, 0, nullptr, nullptr));
        EXPECT_EQ(BASS_ErrorGetCode(), BASS_ERROR_ALREADY);
        EXPECT_TRUE(BASS_Start());
        std::atomic<int> ends{0};
        HSTREAM stream = BASS_StreamCreateFile(FALSE, path.c_str(), 0, 0, 0);
        ASSERT_NE(stream, 0u);
        BASS_ChannelSetSync(stream, BASS_SYNC_END | BASS_SYNC_ONETIME, 0, CountSync, &ends);
        BASS_ChannelPlay(stream, FALSE);
        // Waits up to 3 s for a sound of 0.1 s and leaves as soon as the sync has fired, so a slow
        // machine does not fail the test.
        for (int i = 0; i < 300 && ends.load() == 0; ++i)
            std::this_thread::sleep_for(std::chrono::milliseconds(10));
        EXPECT_EQ(ends.load(), 1) << device;
        EXPECT_EQ(BASS_ChannelIsActive(stream), DWORD(BASS_ACTIVE_STOPPED));
        EXPECT_TRUE(BASS_Free());
    }
    // The device number does not exist, so the library stays stopped. Freeing it then fails, and
    // so does a load, with an error of its own.
    EXPECT_FALSE(BASS_Init(7, 44100, 0, nullptr, nullptr));
    EXPECT_FALSE(BASS_Free());
    EXPECT_EQ(BASS_SampleLoad(FALSE, path.c_str(), 0, 0, 1, 0), 0u);
    EXPECT_EQ(BASS_ErrorGetCode(), BASS_ERROR_INIT);
}
