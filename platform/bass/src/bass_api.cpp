// The audio calls over the engine's table of handles. Every call takes the engine lock for as
// long as it touches the table; nothing that waits for another thread (closing the output,
// joining a URL stream's connection) runs under it.
#include "platform/bass/src/engine.h"

#include <algorithm>
#include <cmath>

namespace zn::bass {
namespace {
// Each thread has its own code, so a failure on one thread cannot overwrite what another is about
// to read.
thread_local int t_error = BASS_OK;
}  // namespace

Engine& GetEngine()
{
    // Never destroyed: the game's own statics free the library from their destructors, in an
    // order C++ does not fix against ours.
    static Engine* engine = new Engine;
    return *engine;
}

void SetError(int code) { t_error = code; }

// Samples, channels and syncs draw from this one counter. Callers hold the engine lock. Zero is
// skipped when the counter wraps after 0xFFFFFFFF, because 0 is what a failing create call
// returns.
DWORD NewHandle(Engine& e)
{
    DWORD h = e.nextHandle++;
    if (e.nextHandle == 0) e.nextHandle = 1;
    return h;
}

}  // namespace zn::bass

using namespace zn::bass;

namespace {

// The second argument sets the return type, which is why callers write HSAMPLE(0) or DWORD(-1)
// rather than a bare number.
template <class T> T Fail(int code, T value)
{
    SetError(code);
    return value;
}

// Success overwrites the code of an earlier failure, so BASS_ErrorGetCode describes the latest
// call that went through Fail or Ok.
template <class T> T Ok(T value)
{
    SetError(BASS_OK);
    return value;
}

// The table owns the channel: the pointer holds only while the caller keeps the engine lock and
// does not erase the entry.
Channel* FindChannel(Engine& e, DWORD handle)
{
    auto found = e.channels.find(handle);
    return found == e.channels.end() ? nullptr : found->second.get();
}

// Null means the source could not be opened. A memory source of length 0 is refused, while for a
// file the zero length is passed on.
std::unique_ptr<ByteSource> OpenSource(BOOL mem, const void* file, QWORD offset, QWORD length)
{
    if (mem) return length ? CopyMemory(file, size_t(length)) : nullptr;
    return OpenFileRegion(static_cast<const char*>(file), offset, length);
}

// Call with the engine lock held, and only once the channel is fully set up, since it can be found
// by its handle from here on.
DWORD AddChannel(Engine& e, std::unique_ptr<Channel> c)
{
    const DWORD handle = NewHandle(e);
    c->handle = handle;
    e.channels[handle] = std::move(c);
    return handle;
}

// For channels that read through a decoder. The window holds sound from the old place, so it is
// reset together with the seek.
void RestartSource(Channel& c)
{
    if (!c.decoder) return;
    c.decoder->SeekFrame(0);
    ResetWindow(c);
}

}  // namespace

// The version goes into the high word: 0x0203 becomes 0x02030000.
DWORD BASS_GetVersion() { return DWORD(BASSVERSION) << 16; }

// Reading does not clear the code, so asking twice gives the same answer.
int BASS_ErrorGetCode() { return t_error; }

BOOL BASS_Init(int device, DWORD, DWORD, HWND, const void*)
{
    Engine& e = GetEngine();
    // Device -1 asks for the default device, which here is the sound output.
    if (device == -1) device = 1;
    {
        std::lock_guard lock(e.lock);
        if (e.initialised) return Fail(BASS_ERROR_ALREADY, FALSE);
    }
    if (device != 0 && device != 1) return Fail(BASS_ERROR_DEVICE, FALSE);
    // Opened without the engine lock. The engine is marked initialised only after this succeeds,
    // so a failed output leaves it uninitialised.
    if (!OpenOutput(device)) return Fail(BASS_ERROR_DRIVER, FALSE);
    StartSyncThread();
    std::lock_guard lock(e.lock);
    e.initialised = true;
    e.device = device;
    e.outputRunning = true;
    return Ok(TRUE);
}

// Empties the tables under the lock, then shuts the threads down without it. Loads still in
// progress on other threads check the initialised flag again before they add anything, so nothing
// enters the tables after they are emptied.
BOOL BASS_Free()
{
    Engine& e = GetEngine();
    std::unordered_map<DWORD, std::unique_ptr<Channel>> channels;
    {
        std::lock_guard lock(e.lock);
        if (!e.initialised) return Fail(BASS_ERROR_INIT, FALSE);
        e.initialised = false;
        e.outputRunning = false;
        // Moved out rather than destroyed here, because stopping a live stream can wait for its
        // connection thread and must not do so under the lock. Playbacks share ownership of their
        // sample data, so clearing the samples does not pull it from under them.
        channels.swap(e.channels);
        e.samples.clear();
    }
    // URL streams still being opened have no entry in the channel table, so the loop below would
    // not reach them.
    AbortOpeningUrls();
    CloseOutput();
    for (auto& [handle, c] : channels)
        if (c->live) StopLive(*c->live);
    channels.clear();
    StopSyncThread();
    return Ok(TRUE);
}

BOOL BASS_Start()
{
    Engine& e = GetEngine();
    std::lock_guard lock(e.lock);
    if (!e.initialised) return Fail(BASS_ERROR_INIT, FALSE);
    e.outputRunning = true;
    return Ok(TRUE);
}

// Stop and pause are the same here: both only halt the output and leave channel states and
// positions alone.
BOOL BASS_Stop() { return BASS_Pause(); }

BOOL BASS_Pause()
{
    Engine& e = GetEngine();
    std::lock_guard lock(e.lock);
    if (!e.initialised) return Fail(BASS_ERROR_INIT, FALSE);
    e.outputRunning = false;
    return Ok(TRUE);
}

// The value is unsigned, so a negative number from a caller arrives as a huge one and is refused,
// leaving the old volume in place.
BOOL BASS_SetConfig(DWORD option, DWORD value)
{
    if (option < BASS_CONFIG_GVOL_SAMPLE || option > BASS_CONFIG_GVOL_MUSIC)
        return Fail(BASS_ERROR_ILLTYPE, FALSE);
    if (value > 100) return Fail(BASS_ERROR_ILLPARAM, FALSE);
    Engine& e = GetEngine();
    std::lock_guard lock(e.lock);
    // The three options are consecutive, 4 to 6, and index the array as 0 to 2: the stream volume,
    // option 5, is entry 1.
    e.globalVolume[option - BASS_CONFIG_GVOL_SAMPLE] = value;
    return Ok(TRUE);
}

DWORD BASS_GetConfig(DWORD option)
{
    // The result is unsigned, so the failure value -1 reads as 0xFFFFFFFF, which no stored volume
    // can equal.
    if (option < BASS_CONFIG_GVOL_SAMPLE || option > BASS_CONFIG_GVOL_MUSIC)
        return Fail(BASS_ERROR_ILLTYPE, DWORD(-1));
    Engine& e = GetEngine();
    std::lock_guard lock(e.lock);
    return Ok(e.globalVolume[option - BASS_CONFIG_GVOL_SAMPLE]);
}

// Decodes the whole file into floats before the sample gets a handle. The slow part runs without
// the lock, so the initialised flag is checked at the start and again before the sample is stored.
HSAMPLE BASS_SampleLoad(BOOL mem, const void* file, QWORD offset, DWORD length, DWORD max,
                        DWORD flags)
{
    {
        Engine& e = GetEngine();
        std::lock_guard lock(e.lock);
        if (!e.initialised) return Fail(BASS_ERROR_INIT, HSAMPLE(0));
    }
    auto source = OpenSource(mem, file, offset, length);
    if (!source) return Fail(BASS_ERROR_FILEOPEN, HSAMPLE(0));
    auto decoder = OpenStreamDecoder(std::move(source));
    if (!decoder) return Fail(BASS_ERROR_FILEFORM, HSAMPLE(0));
    auto sample = std::make_shared<SampleData>();
    sample->chans = decoder->channels;
    sample->rate = decoder->rate;
    // At least 1, so a sample can always have a playback, and BASS_SampleGetChannel finds an entry
    // to take over when the list is full.
    sample->max = std::clamp<DWORD>(max, 1, 65535);
    sample->flags = flags;
    const size_t ch = size_t(sample->chans);
    std::vector<float>& data = sample->data;
    size_t frames = 0;
    // Decoded a piece at a time and appended, so the data grows with what the file really holds
    // rather than by whole pieces (most samples are short).
    std::vector<float> piece(4096 * ch);
    for (;;) {
        // Caps the total at kMaxSampleFrames: the last piece shrinks to what is left, and a chunk
        // of 0 ends the loop with the sound cut there.
        const size_t chunk = std::min<size_t>(4096, kMaxSampleFrames - frames);
        if (chunk == 0) break;
        const size_t got = decoder->Read(piece.data(), chunk);
        data.insert(data.end(), piece.begin(), piece.begin() + long(got * ch));
        frames += got;
        if (got == 0) break;
    }
    // Must come before the guard frame is written, which copies from frames - 1 and would wrap
    // around for an empty sample.
    if (frames == 0) return Fail(BASS_ERROR_FILEFORM, HSAMPLE(0));
    // One guard frame, so interpolation at the last frame reads no further than the data.
    data.resize((frames + 1) * ch);
    // Repeats the last frame. With 3 stereo frames the data grows from 6 to 8 floats, and entries
    // 6 and 7 copy 4 and 5. The frame count stored below leaves the guard out.
    for (size_t c = 0; c < ch; ++c) data[frames * ch + c] = data[(frames - 1) * ch + c];
    data.shrink_to_fit();
    sample->frames = frames;

    Engine& e = GetEngine();
    std::lock_guard lock(e.lock);
    if (!e.initialised) return Fail(BASS_ERROR_INIT, HSAMPLE(0));
    sample->handle = NewHandle(e);
    e.samples[sample->handle] = sample;
    return Ok(sample->handle);
}

// Playbacks end with their sample: their channels are erased first, while the list naming them
// still exists. Their handles are unknown from then on.
BOOL BASS_SampleFree(HSAMPLE handle)
{
    Engine& e = GetEngine();
    std::lock_guard lock(e.lock);
    auto found = e.samples.find(handle);
    if (found == e.samples.end()) return Fail(BASS_ERROR_HANDLE, FALSE);
    for (DWORD ch : found->second->playbacks) e.channels.erase(ch);
    e.samples.erase(found);
    return Ok(TRUE);
}

BOOL BASS_SampleGetInfo(HSAMPLE handle, BASS_SAMPLE* info)
{
    Engine& e = GetEngine();
    std::lock_guard lock(e.lock);
    auto found = e.samples.find(handle);
    if (found == e.samples.end() || !info) return Fail(BASS_ERROR_HANDLE, FALSE);
    const SampleData& s = *found->second;
    info->freq = DWORD(s.rate);
    info->volume = 100;
    info->pan = 0;
    info->flags = s.flags;
    // The size as 16-bit data, although floats are stored: 44100 stereo frames give 176400 bytes.
    // Larger sizes are capped at what 32 bits hold.
    info->length = DWORD(std::min<size_t>(s.frames * size_t(s.chans) * 2, 0xFFFFFFFFu));
    info->max = s.max;
    info->chans = DWORD(s.chans);
    return Ok(TRUE);
}

// Makes a new playback that is not started yet. A handle in the sample's playback list must also
// be in the channel table, as the lookup with at() below throws otherwise; code that removes one
// has to remove the other.
HCHANNEL BASS_SampleGetChannel(HSAMPLE handle, BOOL)
{
    Engine& e = GetEngine();
    std::lock_guard lock(e.lock);
    auto found = e.samples.find(handle);
    if (found == e.samples.end()) return Fail(BASS_ERROR_HANDLE, HCHANNEL(0));
    SampleData& s = *found->second;
    // A full sample refuses the request unless it was loaded with BASS_SAMPLE_OVER_POS.
    if (s.playbacks.size() >= s.max) {
        if ((s.flags & BASS_SAMPLE_OVER_POS) != BASS_SAMPLE_OVER_POS)
            return Fail(BASS_ERROR_NOCHAN, HCHANNEL(0));
        // Take over the playback that has been playing longest (the first of equals).
        auto oldest =
            std::max_element(s.playbacks.begin(), s.playbacks.end(), [&](DWORD a, DWORD b) {
                return e.channels.at(a)->playedFrames < e.channels.at(b)->playedFrames;
            });
        // The channel is erased first because its handle is read through the iterator, which the
        // list erase then invalidates. The old handle is dead for whoever still holds it.
        e.channels.erase(*oldest);
        s.playbacks.erase(oldest);
    }
    auto c = std::make_unique<Channel>();
    c->kind = Kind::Sample;
    // Shared ownership keeps the data alive for as long as the channel exists.
    c->sample = found->second;
    c->chans = s.chans;
    c->freq = s.rate;
    c->loop = (s.flags & BASS_SAMPLE_LOOP) != 0;
    const DWORD ch = AddChannel(e, std::move(c));
    s.playbacks.push_back(ch);
    return Ok(ch);
}

HMUSIC BASS_MusicLoad(BOOL mem, const void* file, QWORD offset, DWORD length, DWORD flags,
                      DWORD freq)
{
    {
        Engine& e = GetEngine();
        std::lock_guard lock(e.lock);
        if (!e.initialised) return Fail(BASS_ERROR_INIT, HMUSIC(0));
    }
    auto source = OpenSource(mem, file, offset, length);
    if (!source) return Fail(BASS_ERROR_FILEOPEN, HMUSIC(0));
    // A rate outside 1000 to 192000, including 0, falls back to the output rate.
    const int rate = (freq >= 1000 && freq <= 192000) ? int(freq) : kOutputRate;
    const bool loop = (flags & BASS_MUSIC_LOOP) != 0;
    // The source is passed by reference and destroyed when this function returns, so the decoder
    // must not read from it later.
    auto decoder = OpenModuleDecoder(*source, rate, (flags & BASS_MUSIC_RAMP) != 0, loop);
    if (!decoder) return Fail(BASS_ERROR_FILEFORM, HMUSIC(0));
    auto c = std::make_unique<Channel>();
    c->kind = Kind::Music;
    c->chans = 2;
    c->freq = rate;
    c->loop = loop;
    c->decoder = std::move(decoder);
    Engine& e = GetEngine();
    std::lock_guard lock(e.lock);
    if (!e.initialised) return Fail(BASS_ERROR_INIT, HMUSIC(0));
    return Ok(AddChannel(e, std::move(c)));
}

// The kind has to match, so a module handle given to BASS_StreamFree fails with BASS_ERROR_HANDLE
// and the module stays.
static BOOL FreeChannelOfKind(DWORD handle, Kind kind)
{
    Engine& e = GetEngine();
    std::unique_ptr<Channel> gone;
    {
        std::lock_guard lock(e.lock);
        auto found = e.channels.find(handle);
        if (found == e.channels.end() || found->second->kind != kind)
            return Fail(BASS_ERROR_HANDLE, FALSE);
        // Taken out of the table under the lock but stopped and destroyed after it, because
        // StopLive can wait for the connection thread.
        gone = std::move(found->second);
        e.channels.erase(found);
    }
    if (gone->live) StopLive(*gone->live);
    return Ok(TRUE);
}

BOOL BASS_MusicFree(HMUSIC handle) { return FreeChannelOfKind(handle, Kind::Music); }

HSTREAM BASS_StreamCreateFile(BOOL mem, const void* file, QWORD offset, QWORD length, DWORD)
{
    {
        Engine& e = GetEngine();
        std::lock_guard lock(e.lock);
        if (!e.initialised) return Fail(BASS_ERROR_INIT, HSTREAM(0));
    }
    auto source = OpenSource(mem, file, offset, length);
    if (!source) return Fail(BASS_ERROR_FILEOPEN, HSTREAM(0));
    auto decoder = OpenStreamDecoder(std::move(source));
    if (!decoder) return Fail(BASS_ERROR_FILEFORM, HSTREAM(0));
    auto c = std::make_unique<Channel>();
    c->kind = Kind::Stream;
    // The format is read before the decoder is moved into the channel on the lines below.
    c->chans = decoder->channels;
    c->freq = decoder->rate;
    c->decoder = std::move(decoder);
    // A header that promises sound the file does not hold is no stream.
    if (!PrimeWindow(*c)) return Fail(BASS_ERROR_FILEFORM, HSTREAM(0));
    Engine& e = GetEngine();
    std::lock_guard lock(e.lock);
    if (!e.initialised) return Fail(BASS_ERROR_INIT, HSTREAM(0));
    return Ok(AddChannel(e, std::move(c)));
}

// Blocks while connecting, so it runs without the lock. OpenUrlDecoder also fills in the live
// stream, which the channel then shares.
HSTREAM BASS_StreamCreateURL(const char* url, DWORD, DWORD flags, DOWNLOADPROC* proc, void* user)
{
    {
        Engine& e = GetEngine();
        std::lock_guard lock(e.lock);
        if (!e.initialised) return Fail(BASS_ERROR_INIT, HSTREAM(0));
    }
    std::shared_ptr<LiveStream> live;
    auto decoder = OpenUrlDecoder(url, flags, proc, user, live);
    if (!decoder) return Fail(BASS_ERROR_FILEOPEN, HSTREAM(0));
    auto c = std::make_unique<Channel>();
    c->kind = Kind::Stream;
    c->chans = decoder->channels;
    c->freq = decoder->rate;
    c->decoder = std::move(decoder);
    c->live = live;
    Engine& e = GetEngine();
    std::unique_lock lock(e.lock);
    // The library may have been freed during the connection. This stream was not in the table
    // then, so BASS_Free could not stop it and it is stopped here, after the lock is released.
    if (!e.initialised) {
        lock.unlock();
        StopLive(*live);
        return Fail(BASS_ERROR_INIT, HSTREAM(0));
    }
    const HSTREAM handle = AddChannel(e, std::move(c));
    lock.unlock();
    // The handle exists only once the channel is in the table, so the connection learns it last.
    // The local shared pointer keeps the live stream valid even if another thread frees the
    // channel in between.
    AttachLiveChannel(*live, handle);
    return Ok(handle);
}

BOOL BASS_StreamFree(HSTREAM handle) { return FreeChannelOfKind(handle, Kind::Stream); }

BOOL BASS_ChannelSetAttributes(DWORD handle, int freq, int volume, int pan)
{
    Engine& e = GetEngine();
    std::lock_guard lock(e.lock);
    Channel* c = FindChannel(e, handle);
    if (!c) return Fail(BASS_ERROR_HANDLE, FALSE);
    // Zero returns to the source's own rate, positive values are clamped to 100..100000, and
    // negative ones leave the frequency alone.
    if (freq == 0)
        c->freq = c->sample ? c->sample->rate : (c->decoder ? c->decoder->rate : kOutputRate);
    else if (freq > 0)
        c->freq = std::clamp(freq, 100, 100000);
    // Volume and pan are stored as fractions: volume 150 is cut to 100 and kept as 1.0, pan -50
    // becomes -0.5. Values below the range leave the attribute as it is.
    if (volume >= 0) c->volume = std::min(volume, 100) / 100.0;
    if (pan >= -100) c->pan = std::min(pan, 100) / 100.0;
    return Ok(TRUE);
}

BOOL BASS_ChannelGetAttributes(DWORD handle, DWORD* freq, DWORD* volume, int* pan)
{
    Engine& e = GetEngine();
    std::lock_guard lock(e.lock);
    Channel* c = FindChannel(e, handle);
    if (!c) return Fail(BASS_ERROR_HANDLE, FALSE);
    if (freq) *freq = DWORD(std::lround(c->freq));
    // Rounded, not truncated: a volume of 29 is stored as 0.29, and times 100 that can come out
    // just below 29, which truncation would report as 28.
    if (volume) *volume = DWORD(std::lround(c->volume * 100));
    if (pan) *pan = int(std::lround(c->pan * 100));
    return Ok(TRUE);
}

BOOL BASS_ChannelSlideAttributes(DWORD handle, int freq, int volume, int pan, DWORD time)
{
    Engine& e = GetEngine();
    std::lock_guard lock(e.lock);
    Channel* c = FindChannel(e, handle);
    if (!c) return Fail(BASS_ERROR_HANDLE, FALSE);
    // Slide lengths count output frames: at 44100 Hz, 500 ms make 22050. The product is formed in
    // 64 bits, as 32 would overflow beyond about 97 seconds.
    const uint64_t frames = uint64_t(time) * kOutputRate / 1000;
    // A slide starts from the attribute's present value, so one begun during another goes on from
    // where that had got to.
    auto start = [&](Slide& s, double from, double to) {
        s.active = true;
        s.from = from;
        s.to = to;
        s.total = frames;
        s.done = 0;
    };
    if (freq > 0) start(c->freqSlide, c->freq, std::clamp(freq, 100, 100000));
    if (volume == BASS_SLIDE_TO_SILENCE) {
        // Saved only when no fade to silence is under way. With a volume of 0.8 already faded to
        // 0.3, a second request must still bring back 0.8, not 0.3.
        if (!c->stopAfterSlide) c->volumeBeforeSlide = c->volume;
        c->stopAfterSlide = true;
        start(c->volumeSlide, c->volume, 0.0);
    } else if (volume >= 0) {
        // A new target calls off the fade to silence; the volume returns to its value from before
        // the fade and slides from there.
        if (c->stopAfterSlide) c->volume = c->volumeBeforeSlide;
        c->stopAfterSlide = false;
        start(c->volumeSlide, c->volume, std::min(volume, 100) / 100.0);
    }
    if (pan >= -100) start(c->panSlide, c->pan, std::min(pan, 100) / 100.0);
    // With no frames to fade over, the end state is set at once: old volume back, channel stopped.
    if (frames == 0 && c->stopAfterSlide) {
        c->volume = c->volumeBeforeSlide;
        c->stopAfterSlide = false;
        c->volumeSlide.active = false;
        c->state = Channel::Stopped;
    }
    return Ok(TRUE);
}

// Only the loop bit is applied, and it replaces the old setting: flags without it turn looping
// off.
DWORD BASS_ChannelSetFlags(DWORD handle, DWORD flags)
{
    Engine& e = GetEngine();
    std::lock_guard lock(e.lock);
    Channel* c = FindChannel(e, handle);
    if (!c) return Fail(BASS_ERROR_HANDLE, DWORD(-1));
    c->loop = (flags & BASS_SAMPLE_LOOP) != 0;
    // The module decoder keeps its own loop setting, so it is told as well. The cast relies on
    // BASS_MusicLoad being the one place that makes channels of this kind.
    if (c->kind == Kind::Music) static_cast<ModuleDecoder*>(c->decoder.get())->SetLooping(c->loop);
    return Ok(flags);
}

BOOL BASS_ChannelPlay(DWORD handle, BOOL restart)
{
    Engine& e = GetEngine();
    std::lock_guard lock(e.lock);
    Channel* c = FindChannel(e, handle);
    if (!c) return Fail(BASS_ERROR_HANDLE, FALSE);
    // A channel that reached its end starts over even without restart; one that was merely stopped
    // goes on from its place.
    if (restart || c->ended) {
        if (c->kind == Kind::Sample)
            c->pos = 0;
        else
            RestartSource(*c);
    }
    c->ended = false;
    // A fade to silence still pending would stop the channel again shortly after this play.
    if (c->stopAfterSlide) CancelSlides(*c);
    // A channel that is already playing keeps its count, so playing it again does not make it look
    // younger when a full sample picks its longest-playing playback.
    if (c->state != Channel::Playing) c->playedFrames = 0;
    c->state = Channel::Playing;
    return Ok(TRUE);
}

BOOL BASS_ChannelStop(DWORD handle)
{
    Engine& e = GetEngine();
    std::lock_guard lock(e.lock);
    Channel* c = FindChannel(e, handle);
    if (!c) return Fail(BASS_ERROR_HANDLE, FALSE);
    CancelSlides(*c);
    if (c->kind == Kind::Sample) {
        // A stopped playback gives its voice back, as a finished one does.
        auto& list = c->sample->playbacks;
        // The list is reached through the channel, so the handle is removed from it before the
        // channel is erased. Later calls with this handle fail with BASS_ERROR_HANDLE.
        list.erase(std::remove(list.begin(), list.end(), handle), list.end());
        e.channels.erase(handle);
        return Ok(TRUE);
    }
    // Streams and modules keep their handle and place, so they can be played again until they are
    // freed.
    c->state = Channel::Stopped;
    return Ok(TRUE);
}

DWORD BASS_ChannelIsActive(DWORD handle)
{
    Engine& e = GetEngine();
    std::lock_guard lock(e.lock);
    Channel* c = FindChannel(e, handle);
    if (!c) return Fail(BASS_ERROR_HANDLE, DWORD(BASS_ACTIVE_STOPPED));
    // The order of the tests matters: a stopped channel reports stopped even while the whole
    // output is paused.
    if (c->state != Channel::Playing) return Ok(DWORD(BASS_ACTIVE_STOPPED));
    if (!e.outputRunning) return Ok(DWORD(BASS_ACTIVE_PAUSED));
    // The upper 32 bits of the position are the whole frame. One more frame must lie ahead in the
    // window: with 100 frames, frame 98 still plays and frame 99 counts as stalled, unless the
    // decoder has ended.
    if (c->live && !c->decoder->Ended() && (c->pos >> 32) + 1 >= c->windowFrames)
        return Ok(DWORD(BASS_ACTIVE_STALLED));
    return Ok(DWORD(BASS_ACTIVE_PLAYING));
}

BOOL BASS_ChannelSetPosition(DWORD handle, QWORD pos)
{
    Engine& e = GetEngine();
    std::lock_guard lock(e.lock);
    Channel* c = FindChannel(e, handle);
    if (!c) return Fail(BASS_ERROR_HANDLE, FALSE);
    // Live streams cannot be positioned.
    if (c->live) return Fail(BASS_ERROR_NOTAVAIL, FALSE);
    c->ended = false;
    if (c->kind == Kind::Music) {
        // The low word is the order and the next the row: 0x00100003 means order 3, row 16.
        static_cast<ModuleDecoder*>(c->decoder.get())
            ->SetOrderRow(int(pos & 0xFFFF), int((pos >> 16) & 0xFFFF));
        ResetWindow(*c);
        return Ok(TRUE);
    }
    // Two bytes per 16-bit value and channel: byte 176400 of a stereo sound is frame 44100. A
    // position inside a frame rounds down to its start.
    const uint64_t frame = pos / (2 * uint64_t(c->chans));
    if (c->kind == Kind::Sample) {
        if (frame >= c->sample->frames) return Fail(BASS_ERROR_POSITION, FALSE);
        // Whole frames go in the upper half; the zero lower half is the fraction between frames.
        c->pos = frame << 32;
        return Ok(TRUE);
    }
    if (!c->decoder->SeekFrame(frame)) return Fail(BASS_ERROR_POSITION, FALSE);
    ResetWindow(*c);
    // Set after the reset, as BASS_ChannelGetPosition adds this to the place inside the window.
    c->windowStart = frame;
    return Ok(TRUE);
}

QWORD BASS_ChannelGetPosition(DWORD handle)
{
    Engine& e = GetEngine();
    std::lock_guard lock(e.lock);
    Channel* c = FindChannel(e, handle);
    if (!c) return Fail(BASS_ERROR_HANDLE, QWORD(-1));
    // A sample's position counts from its first frame, the others' from the start of the window.
    // With the window at frame 1000 and the position at 24.5, a stereo stream is at frame 1024, so
    // byte 4096 is returned.
    const uint64_t frame = (c->kind == Kind::Sample ? 0 : c->windowStart) + (c->pos >> 32);
    return Ok(QWORD(frame * 2 * uint64_t(c->chans)));
}

HSYNC BASS_ChannelSetSync(DWORD handle, DWORD type, QWORD, SYNCPROC* proc, void* user)
{
    Engine& e = GetEngine();
    std::lock_guard lock(e.lock);
    Channel* c = FindChannel(e, handle);
    if (!c) return Fail(BASS_ERROR_HANDLE, HSYNC(0));
    // The one-time flag is masked off only for this check; the entry keeps the full type, flag
    // included.
    const DWORD base = type & ~BASS_SYNC_ONETIME;
    if (!proc || (base != BASS_SYNC_END && base != BASS_SYNC_META))
        return Fail(BASS_ERROR_ILLTYPE, HSYNC(0));
    const HSYNC sync = NewHandle(e);
    c->syncs.push_back({sync, type, proc, user});
    return Ok(sync);
}

BOOL BASS_ChannelRemoveSync(DWORD handle, HSYNC sync)
{
    Engine& e = GetEngine();
    std::lock_guard lock(e.lock);
    Channel* c = FindChannel(e, handle);
    if (!c) return Fail(BASS_ERROR_HANDLE, FALSE);
    auto it = std::find_if(c->syncs.begin(), c->syncs.end(),
                           [sync](const SyncEntry& s) { return s.handle == sync; });
    // An unknown sync gives the same error as an unknown channel, so the code alone does not tell
    // which was wrong.
    if (it == c->syncs.end()) return Fail(BASS_ERROR_HANDLE, FALSE);
    c->syncs.erase(it);
    return Ok(TRUE);
}

const char* BASS_ChannelGetTags(DWORD handle, DWORD tags)
{
    Engine& e = GetEngine();
    std::lock_guard lock(e.lock);
    Channel* c = FindChannel(e, handle);
    if (!c) return Fail(BASS_ERROR_HANDLE, static_cast<const char*>(nullptr));
    if (!c->live || (tags != BASS_TAG_ICY && tags != BASS_TAG_META))
        return Fail(BASS_ERROR_NOTAVAIL, static_cast<const char*>(nullptr));
    // Each channel keeps one string per tag type, so asking for the metadata does not disturb
    // header text returned earlier. The returned pointer refers to this string and is used after
    // the lock is gone.
    std::string& text = c->tagText[tags == BASS_TAG_ICY ? 0 : 1];
    if (tags == BASS_TAG_ICY) {
        text = LiveHeaderTags(*c->live);
    } else if (!LiveMetaTag(*c->live, text)) {
        return Fail(BASS_ERROR_NOTAVAIL, static_cast<const char*>(nullptr));
    }
    return Ok(text.c_str());
}
