// Shared by the audio tests: the library started on the dummy driver in manual mode, tones
// written as files, and measurements of the mixed output.
#pragma once

#include "platform/bass/bass.h"
#include "platform/bass/testing.h"
#include "tests/support/test_support.h"
#include "tools/sounds/writers.h"

#include <gtest/gtest.h>

#include <atomic>
#include <cmath>
#include <cstdlib>
#include <string>
#include <vector>

namespace zn::test::audio {

constexpr int kRate = 44100;

// A sine of freq Hz, seconds long, at amplitude, in each of channels.
inline std::vector<float> Sine(double freq, double seconds, int rate = kRate,
                               float amplitude = 0.5f, int channels = 1)
{
    const size_t frames = size_t(seconds * rate);
    std::vector<float> out(frames * size_t(channels));
    for (size_t i = 0; i < frames; ++i)
        for (int c = 0; c < channels; ++c)
            out[i * size_t(channels) + size_t(c)] =
                amplitude * float(std::sin(2 * M_PI * freq * double(i) / rate));
    return out;
}

struct Block {
    std::vector<int16_t> frames;  // interleaved stereo
    size_t count() const { return frames.size() / 2; }
    double Peak(int side) const
    {
        int peak = 0;
        for (size_t i = 0; i < count(); ++i)
            peak = std::max(peak, std::abs(int(frames[i * 2 + size_t(side)])));
        return peak / 32767.0;
    }
    double Rms(int side) const
    {
        double sum = 0;
        for (size_t i = 0; i < count(); ++i)
            sum += double(frames[i * 2 + size_t(side)]) * frames[i * 2 + size_t(side)];
        return count() ? std::sqrt(sum / double(count())) / 32767.0 : 0;
    }
    // Frequency from rising zero crossings of the left side.
    double Frequency() const
    {
        int crossings = 0;
        for (size_t i = 1; i < count(); ++i)
            if (frames[(i - 1) * 2] < 0 && frames[i * 2] >= 0) ++crossings;
        return crossings * double(kRate) / double(count());
    }
    bool Silent() const { return Peak(0) == 0 && Peak(1) == 0; }
};

// Tests run headless: SDL's dummy driver stands in for the sound card unless one is named.
inline void UseDummyAudioDriver() { setenv("SDL_AUDIODRIVER", "dummy", 0); }

inline Block Mix(double seconds)
{
    Block b;
    b.frames.resize(size_t(seconds * kRate) * 2);
    zn::bass::testing::MixFrames(b.frames.data(), b.count());
    return b;
}

class AudioTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        UseDummyAudioDriver();
        zn::bass::testing::SetManualOutput(true);
        ASSERT_TRUE(BASS_Init(1, 44100, 0, nullptr, nullptr)) << BASS_ErrorGetCode();
        for (DWORD option :
             {BASS_CONFIG_GVOL_SAMPLE, BASS_CONFIG_GVOL_STREAM, BASS_CONFIG_GVOL_MUSIC})
            BASS_SetConfig(option, 100);
    }
    void TearDown() override
    {
        BASS_Free();
        zn::bass::testing::SetManualOutput(false);
    }
    std::string WriteWav(const std::string& name, const std::vector<float>& frames,
                         int channels = 1, int rate = kRate)
    {
        return dir.Write(name, zn::sounds::WavBytes(frames, channels, rate)).string();
    }
    TempDir dir;
};

// A module of one looped square-wave instrument playing a note on every row of two patterns.
inline std::string TestModule()
{
    zn::sounds::ModSong song;
    song.name = "test";
    zn::sounds::ModSample square;
    square.name = "square";
    for (int i = 0; i < 64; ++i) square.data.push_back(int8_t(i < 32 ? 90 : -90));
    square.loopStart = 0;
    square.loopLength = 64;
    song.samples.push_back(square);
    for (int p = 0; p < 2; ++p) {
        zn::sounds::ModPattern pattern{};
        for (int row = 0; row < 64; row += 4)
            pattern[size_t(row)][0] = {1, zn::sounds::ModPeriod(12 + p * 7), 0, 0};
        song.patterns.push_back(pattern);
    }
    song.order = {0, 1};
    return zn::sounds::ModBytes(song);
}

// Counts the calls of a SYNCPROC.
inline void CountSync(HSYNC, DWORD, DWORD, void* user) { ++*static_cast<std::atomic<int>*>(user); }

}  // namespace zn::test::audio
