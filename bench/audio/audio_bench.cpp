// bench/audio: how much faster than real time the mixer runs with 32 looping channels that
// slide their volume, pan and pitch, over 60 s of output. Beside it, the baseline: SDL's own
// mixing of the same 32 sounds at one pitch, with no pan and no slides (the least a mixer does).
#include "platform/bass/bass.h"
#include "platform/bass/testing.h"
#include "tools/sounds/writers.h"

#include <SDL.h>

#include <cmath>
#include <cstdio>
#include <ctime>
#include <vector>

namespace {

// Both measurements synthesise their sine sources first, then time only the loop that fills
// 1024-frame stereo blocks until 60 s of output exist. Each returns output seconds per CPU second,
// so 0.3 s of CPU time gives 200. The mixer side pulls its blocks by hand instead of waiting for a
// sound device. The baseline is only printed; the exit code depends on the mixer's figure alone.
constexpr int kRate = 44100;
constexpr int kChannels = 32;
constexpr double kSeconds = 60.0;
constexpr size_t kBlock = 1024;

// CPU time of the whole process, summed over its threads, so waiting and other programs' load
// don't count as they would with a wall clock.
double CpuSeconds()
{
    timespec t{};
    clock_gettime(CLOCK_PROCESS_CPUTIME_ID, &t);
    return double(t.tv_sec) + double(t.tv_nsec) * 1e-9;
}

// Interleaved samples of one looped second. Each frequency is a whole number of hertz (110 for i =
// 0, 1257 for i = 31, one more on the right channel), so the last frame runs into the first
// without a jump.
std::vector<float> Tone(int i, int chans)
{
    const size_t frames = kRate;  // one second, looped
    std::vector<float> out(frames * size_t(chans));
    for (size_t f = 0; f < frames; ++f)
        for (int c = 0; c < chans; ++c)
            out[f * size_t(chans) + size_t(c)] =
                0.05f * float(std::sin(2 * M_PI * (110.0 + 37.0 * i + c) * double(f) / kRate));
    return out;
}

double MixerFactor()
{
    // Set before BASS_Init, so that output comes from the MixFrames calls below.
    zn::bass::testing::SetManualOutput(true);
    // The 0 returned here falls below the goal, so main then exits with 1.
    if (!BASS_Init(0, kRate, 0, nullptr, nullptr)) return 0;
    std::vector<DWORD> channels;
    for (int i = 0; i < kChannels; ++i) {
        const int chans = 1 + i % 2;
        const std::string wav = zn::sounds::WavBytes(Tone(i, chans), chans, i % 3 ? kRate : 22050);
        const HSAMPLE sample =
            BASS_SampleLoad(TRUE, wav.data(), 0, DWORD(wav.size()), 1, BASS_SAMPLE_LOOP);
        const HCHANNEL ch = BASS_SampleGetChannel(sample, FALSE);
        // Gives every channel its own playback rate, from 30000 to 51700, whatever rate its WAV
        // header names.
        BASS_ChannelSetAttributes(ch, 30000 + 700 * i, 80, (i * 13) % 200 - 100);
        BASS_ChannelPlay(ch, FALSE);
        channels.push_back(ch);
    }
    std::vector<int16_t> out(kBlock * 2);
    const size_t total = size_t(kSeconds * kRate);
    const size_t slideEvery = 2 * kRate;
    const double start = CpuSeconds();
    for (size_t done = 0, nextSlide = 0; done < total; done += kBlock) {
        if (done >= nextSlide) {
            // New slides on every channel every two seconds of output.
            const int phase = int(done / slideEvery);
            // A slide lasts 2000 ms, as long as the gap between rounds, so channels keep sliding
            // throughout. The phase shifts the targets: channel 0 heads for pitch 28000 first,
            // then 31000.
            for (int i = 0; i < kChannels; ++i)
                BASS_ChannelSlideAttributes(channels[size_t(i)], 28000 + ((i + phase) % 7) * 3000,
                                            20 + ((i + phase) % 5) * 20,
                                            ((i * 37 + phase * 11) % 200) - 100, 2000);
            nextSlide += slideEvery;
        }
        zn::bass::testing::MixFrames(out.data(), kBlock);
    }
    const double cpu = CpuSeconds() - start;
    bool allPlaying = true;
    // Asked before BASS_Free, which ends the channels. A stopped one would make the mixing cheaper
    // than the figure claims.
    for (DWORD ch : channels) allPlaying &= BASS_ChannelIsActive(ch) == BASS_ACTIVE_PLAYING;
    BASS_Free();
    if (!allPlaying) std::fprintf(stderr, "audio: a looping channel stopped\n");
    return kSeconds / cpu;
}

double BaselineFactor()
{
    std::vector<std::vector<int16_t>> sources;
    for (int i = 0; i < kChannels; ++i) {
        auto pcm = zn::sounds::ToPcm16(Tone(i, 1));
        std::vector<int16_t> stereo(pcm.size() * 2);
        for (size_t f = 0; f < pcm.size(); ++f) stereo[f * 2] = stereo[f * 2 + 1] = pcm[f];
        sources.push_back(std::move(stereo));
    }
    std::vector<int16_t> out(kBlock * 2);
    const size_t total = size_t(kSeconds * kRate);
    const size_t length = sources[0].size() / 2;
    const double start = CpuSeconds();
    size_t pos = 0;
    for (size_t done = 0; done < total; done += kBlock) {
        // SDL adds into the buffer, so each block has to start from silence.
        std::fill(out.begin(), out.end(), 0);
        for (const auto& s : sources) {
            size_t at = pos, left = kBlock;
            Uint8* dst = reinterpret_cast<Uint8*>(out.data());
            while (left > 0) {
                // Splits a block at the loop's end: from frame 44032 it mixes 68 frames, then 956
                // from frame 0. A stereo 16-bit frame takes 4 bytes.
                const size_t n = std::min(left, length - at);
                SDL_MixAudioFormat(dst, reinterpret_cast<const Uint8*>(s.data() + at * 2),
                                   AUDIO_S16SYS, Uint32(n * 4), SDL_MIX_MAXVOLUME * 8 / 10);
                dst += n * 4;
                left -= n;
                at = (at + n) % length;
            }
        }
        pos = (pos + kBlock) % length;
    }
    return kSeconds / (CpuSeconds() - start);
}

}  // namespace

int main()
{
    const double baseline = BaselineFactor();
    const double mixer = MixerFactor();
    std::printf(
        "baseline (SDL_MixAudioFormat, 32 sounds, no pitch, pan or slides): %.0f x real time\n",
        baseline);
    std::printf("mixer (32 looping channels, pitch, pan, volume and slides): %.0f x real time\n",
                mixer);
    std::printf("audio: %.0f x real time (goal 200)\n", mixer);
    return mixer >= 200 ? 0 : 1;
}
