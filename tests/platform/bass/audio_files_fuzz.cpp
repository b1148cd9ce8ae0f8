// Damaged sound files loaded from memory as a sample, a stream and a module, and mixed a little:
// every decoder and the windowing around it must refuse or play them without a crash.
#include "platform/bass/bass.h"
#include "platform/bass/testing.h"

#include <cstddef>
#include <cstdint>
#include <vector>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    static const bool started = [] {
        zn::bass::testing::SetManualOutput(true);
        return BASS_Init(0, 44100, 0, nullptr, nullptr) != 0;
    }();
    if (!started || size == 0) return 0;
    std::vector<int16_t> out(4096 * 2);
    const HSAMPLE sample = BASS_SampleLoad(TRUE, data, 0, DWORD(size), 2, BASS_SAMPLE_OVER_POS);
    if (sample) {
        const HCHANNEL ch = BASS_SampleGetChannel(sample, FALSE);
        BASS_ChannelSetAttributes(ch, 96000, 100, -30);
        BASS_ChannelSetFlags(ch, BASS_SAMPLE_LOOP);
        BASS_ChannelPlay(ch, FALSE);
    }
    const HSTREAM stream = BASS_StreamCreateFile(TRUE, data, 0, size, 0);
    if (stream) {
        BASS_ChannelSetFlags(stream, BASS_SAMPLE_LOOP);
        BASS_ChannelPlay(stream, FALSE);
    }
    const HMUSIC music = BASS_MusicLoad(TRUE, data, 0, DWORD(size), BASS_MUSIC_RAMP, 0);
    if (music) {
        BASS_ChannelSetPosition(music, 0x00100001);
        BASS_ChannelPlay(music, FALSE);
    }
    zn::bass::testing::MixFrames(out.data(), 4096);
    BASS_SampleFree(sample);
    BASS_StreamFree(stream);
    BASS_MusicFree(music);
    // What one file made goes with it, or later files would mix ever more channels.
    if (zn::bass::testing::LiveChannels() != 0 || zn::bass::testing::LiveSamples() != 0)
        __builtin_trap();
    return 0;
}
