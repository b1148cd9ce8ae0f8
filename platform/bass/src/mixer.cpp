// Our own mixing of channels into the 44100 Hz stereo output.
//
// Each playing channel is resampled by linear interpolation with a 32.32 fixed-point position,
// scaled by its volume, pan and the global volume of its kind, and added into a float block,
// which is clipped to 16 bits at the end. Gains move linearly across a block, so slides and
// attribute changes do not click. Slides advance by output frames, which keeps a fade exactly
// as long as asked whatever the block size.
#include "platform/bass/src/engine.h"

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstring>

namespace zn::bass {
namespace {

constexpr size_t kWindowFrames = 2048;

double SlideValue(const Slide& s)
{
    if (s.total == 0 || s.done >= s.total) return s.to;
    return s.from + (s.to - s.from) * double(s.done) / double(s.total);
}

// Advances the slides of a channel by frames; true when a slide to silence has just finished.
bool AdvanceSlides(Channel& c, uint64_t frames)
{
    bool silenced = false;
    auto step = [&](Slide& s, double& value, bool isVolume) {
        if (!s.active) return;
        s.done = std::min(s.total, s.done + frames);
        value = SlideValue(s);
        if (s.done >= s.total) {
            s.active = false;
            if (isVolume && c.stopAfterSlide) silenced = true;
        }
    };
    step(c.freqSlide, c.freq, false);
    step(c.volumeSlide, c.volume, true);
    step(c.panSlide, c.pan, false);
    return silenced;
}

void Gains(const Engine& e, const Channel& c, float& left, float& right)
{
    const double g = c.volume * double(e.globalVolume[int(c.kind)]) / 100.0;
    left = float(g * (c.pan > 0 ? 1.0 - c.pan : 1.0));
    right = float(g * (c.pan < 0 ? 1.0 + c.pan : 1.0));
}

// Adds count frames interpolated from data (at least idx + 1 frames past pos) into out.
template <int Chans>
void Resample(const float* __restrict data, uint64_t& position, uint64_t step,
              float* __restrict out, size_t count, float& gainLeft, float& gainRight, float dgl,
              float dgr)
{
    // Locals, so the compiler keeps them in registers instead of storing them through out.
    uint64_t pos = position;
    float gl = gainLeft, gr = gainRight;
    for (size_t i = 0; i < count; ++i) {
        const size_t idx = size_t(pos >> 32);
        const float frac =
            float(int32_t((pos >> 8) & 0xFFFFFF)) * (1.0f / 16777216.0f);  // 24 bits are plenty
        if constexpr (Chans == 1) {
            const float a = data[idx];
            const float s = a + (data[idx + 1] - a) * frac;
            out[0] += s * gl;
            out[1] += s * gr;
        } else {
            const float a = data[idx * 2], b = data[idx * 2 + 1];
            out[0] += (a + (data[idx * 2 + 2] - a) * frac) * gl;
            out[1] += (b + (data[idx * 2 + 3] - b) * frac) * gr;
        }
        gl += dgl;
        gr += dgr;
        pos += step;
        out += 2;
    }
    position = pos;
    gainLeft = gl;
    gainRight = gr;
}

// Refills a stream's window, keeping its last frame in front. False when nothing new came.
bool Refill(Channel& c)
{
    const size_t ch = size_t(c.chans);
    c.window.resize((kWindowFrames + 1) * ch);
    size_t keep = 0;
    if (c.windowFrames > 0) {
        const size_t last = c.windowFrames - 1;
        std::memmove(c.window.data(), c.window.data() + last * ch, ch * sizeof(float));
        c.pos -= uint64_t(last) << 32;
        c.windowStart += last;
        keep = 1;
    }
    const size_t got = c.decoder->Read(c.window.data() + keep * ch, kWindowFrames - keep);
    c.windowFrames = keep + got;
    return got > 0;
}

enum class Outcome { Done, Ended, Stalled };

// Produces frames of the channel into out; tells whether it ran out of sound.
Outcome Render(Channel& c, float* out, size_t frames, float gl, float gr, float dgl, float dgr)
{
    const double ratio = std::clamp(c.freq, 100.0, 100000.0) / kOutputRate;
    const uint64_t step = std::max<uint64_t>(1, uint64_t(ratio * 4294967296.0));
    size_t left = frames;
    size_t leftAtRestart = SIZE_MAX;  // a looping stream that gives nothing between two starts ends
    while (left > 0) {
        const float* data;
        uint64_t limit;  // frames that may be the left point of an interpolation
        if (c.kind == Kind::Sample) {
            data = c.sample->data.data();
            limit = c.sample->frames;
            if ((c.pos >> 32) >= limit) {
                if (!c.loop || limit == 0) return Outcome::Ended;
                c.pos -= limit << 32;
                continue;
            }
        } else {
            limit = c.windowFrames > 0 ? c.windowFrames - 1 : 0;
            if ((c.pos >> 32) >= limit) {
                if (Refill(c)) continue;
                if (c.decoder->Live() && !c.decoder->Ended()) return Outcome::Stalled;
                if (c.loop && c.kind == Kind::Stream && left != leftAtRestart &&
                    c.decoder->SeekFrame(0)) {
                    // Start over with a fresh window; a file that yields nothing ends.
                    leftAtRestart = left;
                    ResetWindow(c);
                    if (!Refill(c)) return Outcome::Ended;
                    continue;
                }
                return Outcome::Ended;
            }
            data = c.window.data();
        }
        const uint64_t until = (limit << 32) - c.pos;
        const size_t count = size_t(std::min<uint64_t>(left, (until + step - 1) / step));
        if (c.chans == 1)
            Resample<1>(data, c.pos, step, out, count, gl, gr, dgl, dgr);
        else
            Resample<2>(data, c.pos, step, out, count, gl, gr, dgl, dgr);
        out += count * 2;
        left -= count;
    }
    return Outcome::Done;
}

}  // namespace

void ResetWindow(Channel& c)
{
    c.windowFrames = 0;
    c.windowStart = 0;
    c.pos = 0;
}

bool PrimeWindow(Channel& c)
{
    ResetWindow(c);
    return Refill(c);
}

void CancelSlides(Channel& c)
{
    if (c.stopAfterSlide && c.volumeSlide.active) c.volume = c.volumeBeforeSlide;
    c.freqSlide.active = c.volumeSlide.active = c.panSlide.active = false;
    c.stopAfterSlide = false;
}

void MixLocked(Engine& e, int16_t* out, size_t frames)
{
    e.mix.assign(frames * 2, 0.0f);
    e.finished.clear();
    for (auto& [handle, channel] : e.channels) {
        Channel& c = *channel;
        if (c.state != Channel::Playing) continue;
        float gl0, gr0, gl1, gr1;
        Gains(e, c, gl0, gr0);
        const double freqAtStart = c.freq;
        const bool silenced = AdvanceSlides(c, frames);
        Gains(e, c, gl1, gr1);
        const double freqAtEnd = c.freq;
        c.freq = freqAtStart;
        const float inv = 1.0f / float(frames);
        const Outcome outcome =
            Render(c, e.mix.data(), frames, gl0, gr0, (gl1 - gl0) * inv, (gr1 - gr0) * inv);
        c.freq = freqAtEnd;
        c.playedFrames += frames;
        if (silenced) {
            // The fade is over: stop quietly (no end sync) and keep the volume for next time.
            c.state = Channel::Stopped;
            c.volume = c.volumeBeforeSlide;
            c.stopAfterSlide = false;
            if (c.kind == Kind::Sample) e.finished.push_back(handle);
        } else if (outcome == Outcome::Ended) {
            c.state = Channel::Stopped;
            c.ended = true;
            FireSyncs(c, BASS_SYNC_END);
            if (c.kind == Kind::Sample) e.finished.push_back(handle);
        }
    }
    // A sample's playback is gone once it has finished; its voice is free again.
    for (DWORD handle : e.finished) {
        auto found = e.channels.find(handle);
        if (found == e.channels.end()) continue;
        auto& list = found->second->sample->playbacks;
        list.erase(std::remove(list.begin(), list.end(), handle), list.end());
        e.channels.erase(found);
    }
    for (size_t i = 0; i < frames * 2; ++i) {
        const float v = std::clamp(e.mix[i], -1.0f, 1.0f);
        out[i] = int16_t(std::lrint(v * 32767.0f));
    }
}

}  // namespace zn::bass
