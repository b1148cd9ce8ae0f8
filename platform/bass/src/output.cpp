// Where mixed blocks go: an SDL audio device for the sound output (device 1), or, for the
// no-sound device 0, a thread of ours that mixes in real time into nothing, so that channels
// advance and streams end (and fire their end syncs) as they would on a sound card.
//
// In manual mode (tests) neither pulls: the device plays silence and mixing happens only when
// a test asks for frames.
#include "platform/bass/src/engine.h"
#include "platform/bass/testing.h"

#include <SDL.h>

#include <atomic>
#include <chrono>
#include <cstring>

namespace zn::bass {
namespace {

struct OutputState {
    SDL_AudioDeviceID device = 0;
    std::thread pacer;
    std::atomic<bool> pacerStop{false};
};

// Never destroyed, like the engine: the library may be freed from a static destructor.
OutputState& O()
{
    static OutputState* state = new OutputState;
    return *state;
}

void SdlCallback(void*, Uint8* stream, int len)
{
    Engine& e = GetEngine();
    const size_t frames = size_t(len) / (2 * sizeof(int16_t));
    std::lock_guard lock(e.lock);
    if (e.manual || !e.outputRunning) {
        std::memset(stream, 0, size_t(len));
        return;
    }
    MixLocked(e, reinterpret_cast<int16_t*>(stream), frames);
}

void Pace()
{
    using clock = std::chrono::steady_clock;
    std::vector<int16_t> scratch;
    auto last = clock::now();
    double owed = 0;
    while (!O().pacerStop.load()) {
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
        const auto now = clock::now();
        owed += std::chrono::duration<double>(now - last).count() * kOutputRate;
        last = now;
        const size_t frames = size_t(owed);
        owed -= double(frames);
        if (frames == 0) continue;
        scratch.resize(frames * 2);
        Engine& e = GetEngine();
        std::lock_guard lock(e.lock);
        if (!e.manual && e.outputRunning) MixLocked(e, scratch.data(), frames);
    }
}

}  // namespace

bool OpenOutput(int device)
{
    if (device == 0) {
        O().pacerStop = false;
        O().pacer = std::thread(Pace);
        return true;
    }
    if (SDL_InitSubSystem(SDL_INIT_AUDIO) != 0) return false;
    SDL_AudioSpec want{}, have{};
    want.freq = kOutputRate;
    want.format = AUDIO_S16SYS;
    want.channels = 2;
    want.samples = 1024;
    want.callback = SdlCallback;
    O().device = SDL_OpenAudioDevice(nullptr, 0, &want, &have, 0);
    if (O().device == 0) {
        SDL_QuitSubSystem(SDL_INIT_AUDIO);
        return false;
    }
    SDL_PauseAudioDevice(O().device, 0);
    return true;
}

void CloseOutput()
{
    if (O().device) {
        SDL_CloseAudioDevice(O().device);
        O().device = 0;
        SDL_QuitSubSystem(SDL_INIT_AUDIO);
    }
    if (O().pacer.joinable()) {
        O().pacerStop = true;
        O().pacer.join();
    }
}

}  // namespace zn::bass

namespace zn::bass::testing {

void SetManualOutput(bool manual)
{
    Engine& e = GetEngine();
    std::lock_guard lock(e.lock);
    e.manual = manual;
}

void MixFrames(int16_t* stereo, size_t frames)
{
    Engine& e = GetEngine();
    std::lock_guard lock(e.lock);
    if (!e.outputRunning) {
        std::memset(stereo, 0, frames * 2 * sizeof(int16_t));
        return;
    }
    MixLocked(e, stereo, frames);
}

void WaitForSyncs() { WaitForQueuedSyncs(); }

size_t LiveChannels()
{
    Engine& e = GetEngine();
    std::lock_guard lock(e.lock);
    return e.channels.size();
}

size_t LiveSamples()
{
    Engine& e = GetEngine();
    std::lock_guard lock(e.lock);
    return e.samples.size();
}

}  // namespace zn::bass::testing
