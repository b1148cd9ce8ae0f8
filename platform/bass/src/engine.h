// The library's state behind the calls: one table of handles, one lock, one mixer.
//
// Threads: the game's calls, the output (SDL's audio thread, or our own pacing thread for the
// no-sound device), one sync thread that runs every SYNCPROC, and one connection thread per URL
// stream. The engine lock guards the tables and every channel; the output holds it while it
// mixes a block. Syncs are queued under it and run later on the sync thread with no lock held,
// so a callback may call back into the library.
#pragma once

#include "platform/bass/bass.h"
#include "platform/bass/src/decoders.h"

#include <condition_variable>
#include <cstdint>
#include <deque>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <unordered_map>
#include <vector>

namespace zn::bass {

constexpr int kOutputRate = 44100;

struct SampleData {
    DWORD handle = 0;
    std::vector<float> data;  // (frames + 1) x chans: one guard frame repeats the last
    size_t frames = 0;
    int chans = 1;
    int rate = kOutputRate;
    DWORD max = 1;
    DWORD flags = 0;
    std::vector<DWORD> playbacks;  // live channels, oldest first
};

enum class Kind { Sample = 0, Stream = 1, Music = 2 };

struct Slide {
    bool active = false;
    double from = 0, to = 0;
    uint64_t total = 0, done = 0;  // output frames
};

struct SyncEntry {
    HSYNC handle;
    DWORD type;
    SYNCPROC* proc;
    void* user;
};

struct LiveStream;

struct Channel {
    DWORD handle = 0;
    Kind kind = Kind::Sample;
    std::shared_ptr<SampleData> sample;
    std::unique_ptr<Decoder> decoder;
    std::shared_ptr<LiveStream> live;
    int chans = 2;

    // Streams and modules decode into a window; the frame at its start is the last of the
    // previous window, so interpolation runs across refills.
    std::vector<float> window;
    size_t windowFrames = 0;
    uint64_t windowStart = 0;  // source frame of window[0]
    bool ended = false;  // played to its end; the next play starts over

    uint64_t pos = 0;  // 32.32 fixed point frames into the sample data or the window
    double freq = kOutputRate;
    double volume = 1.0;  // 0..1
    double pan = 0.0;  // -1..1
    bool loop = false;
    enum State { Stopped, Playing, Paused } state = Stopped;
    uint64_t playedFrames = 0;

    Slide freqSlide, volumeSlide, panSlide;
    bool stopAfterSlide = false;
    double volumeBeforeSlide = 1.0;

    std::vector<SyncEntry> syncs;
    std::string tagText[2];  // what GetTags last handed out: ICY lines, metadata
};

struct Engine {
    std::mutex lock;
    bool initialised = false;
    int device = -1;
    bool outputRunning = false;
    bool manual = false;
    DWORD globalVolume[3] = {100, 100, 100};  // samples, streams, modules
    DWORD nextHandle = 1;
    std::unordered_map<DWORD, std::shared_ptr<SampleData>> samples;
    std::unordered_map<DWORD, std::unique_ptr<Channel>> channels;
    std::vector<float> mix;
    std::vector<DWORD> finished;
};

Engine& GetEngine();
void SetError(int code);
DWORD NewHandle(Engine& e);

// Mixes frames of 16-bit stereo into out; the engine lock is held.
void MixLocked(Engine& e, int16_t* out, size_t frames);
void ResetWindow(Channel& c);
// Decodes the first window of a stream; false when it yields nothing at all.
bool PrimeWindow(Channel& c);
void CancelSlides(Channel& c);

// The sync thread.
void StartSyncThread();
void StopSyncThread();
void QueueSync(const SyncEntry& sync, DWORD channel, DWORD data);
// Queues every sync of the type on the channel, dropping the one-time ones; lock held.
void FireSyncs(Channel& c, DWORD type);
void WaitForQueuedSyncs();

// The output: SDL for device 1, a pacing thread for the no-sound device 0.
bool OpenOutput(int device);
void CloseOutput();

// URL streams.
std::unique_ptr<Decoder> OpenUrlDecoder(const char* url, DWORD flags, DOWNLOADPROC* proc,
                                        void* user, std::shared_ptr<LiveStream>& live);
void AttachLiveChannel(LiveStream& live, DWORD handle);
void StopLive(LiveStream& live);  // aborts the connection and joins its thread; no lock held
void AbortOpeningUrls();  // calls off every BASS_StreamCreateURL still connecting
std::string LiveHeaderTags(LiveStream& live);  // NUL-separated lines, double NUL at the end
bool LiveMetaTag(LiveStream& live, std::string& out);

}  // namespace zn::bass
