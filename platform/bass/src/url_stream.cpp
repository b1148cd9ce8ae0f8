// Internet-radio streams: libcurl on a connection thread of the stream's own, ICY metadata
// split out of the audio, MP3 (mpg123) or Ogg Vorbis (libvorbis, fed page by page) decoded
// into a bounded buffer the mixer drains. The first audio bytes tell the two apart ("OggS"
// starts every Ogg page), the reply's content type when the station says "ogg".
//
// Everything from the server is untrusted: only http and https are followed (redirects too),
// connecting and stalls time out, "icy-metaint" must be a sane number, a metadata block is at
// most 255 x 16 bytes by its format, and the decoded buffer never grows past a few seconds: the
// oldest sound is dropped instead, as a live station moves on whether we listen or not.
#include "platform/bass/src/engine.h"
#include "platform/bass/testing.h"

#include <curl/curl.h>
#include <mpg123.h>
#include <ogg/ogg.h>
#include <vorbis/codec.h>

#include <algorithm>
#include <cctype>
#include <atomic>
#include <chrono>
#include <cstring>
#include <memory>
#include <vector>

namespace zn::bass {

mpg123_handle* NewMp3FeedHandle();

namespace {

// Ogg Vorbis pushed in as it arrives. A station starts a new logical stream (new headers) at
// each song: the decoder starts over with it.
class VorbisFeed {
public:
    VorbisFeed() { ogg_sync_init(&m_sync); }
    ~VorbisFeed()
    {
        Reset();
        ogg_sync_clear(&m_sync);
    }
    VorbisFeed(const VorbisFeed&) = delete;
    VorbisFeed& operator=(const VorbisFeed&) = delete;

    // Calls out(interleaved floats, frames, rate, channels) for each decoded run; false once
    // the stream cannot be decoded.
    template <class Out> bool Feed(const unsigned char* data, size_t len, Out&& out)
    {
        if (m_failed) return false;
        char* buffer = ogg_sync_buffer(&m_sync, long(len));
        if (!buffer) return Fail();
        std::memcpy(buffer, data, len);
        ogg_sync_wrote(&m_sync, long(len));
        ogg_page page;
        while (ogg_sync_pageout(&m_sync, &page) == 1) {
            if (m_streamOpen && ogg_page_bos(&page) && ogg_page_serialno(&page) != m_serial)
                Reset();
            if (!m_streamOpen) {
                if (!ogg_page_bos(&page)) continue;  // joined mid-song: wait for the next one
                m_serial = ogg_page_serialno(&page);
                ogg_stream_init(&m_stream, m_serial);
                vorbis_info_init(&m_info);
                vorbis_comment_init(&m_comment);
                m_streamOpen = true;
            }
            if (ogg_stream_pagein(&m_stream, &page) != 0) continue;
            // A packet that never ends would grow the stream's buffer without bound.
            if (m_stream.body_fill > kMaxPacketBytes) return Fail();
            ogg_packet packet;
            while (ogg_stream_packetout(&m_stream, &packet) == 1) {
                if (!Packet(packet, out)) return Fail();
            }
        }
        return true;
    }

private:
    static constexpr long kMaxPacketBytes = 1 << 20;

    template <class Out> bool Packet(ogg_packet& packet, Out&& out)
    {
        if (m_headers < 3) {
            if (vorbis_synthesis_headerin(&m_info, &m_comment, &packet) != 0) return false;
            if (++m_headers < 3) return true;
            if (m_info.channels < 1 || m_info.rate < 1000 ||
                vorbis_synthesis_init(&m_dsp, &m_info) != 0)
                return false;
            vorbis_block_init(&m_dsp, &m_block);
            m_decoding = true;
            return true;
        }
        if (vorbis_synthesis(&m_block, &packet) == 0) vorbis_synthesis_blockin(&m_dsp, &m_block);
        float** pcm = nullptr;
        int frames;
        const int channels = std::min(m_info.channels, 2);
        while ((frames = vorbis_synthesis_pcmout(&m_dsp, &pcm)) > 0) {
            m_interleaved.resize(size_t(frames) * size_t(channels));
            for (int f = 0; f < frames; ++f)
                for (int c = 0; c < channels; ++c)
                    m_interleaved[size_t(f) * size_t(channels) + size_t(c)] = pcm[c][f];
            out(m_interleaved.data(), size_t(frames), int(m_info.rate), channels);
            vorbis_synthesis_read(&m_dsp, frames);
        }
        return true;
    }

    bool Fail()
    {
        m_failed = true;
        return false;
    }

    void Reset()
    {
        if (m_decoding) {
            vorbis_block_clear(&m_block);
            vorbis_dsp_clear(&m_dsp);
            m_decoding = false;
        }
        if (m_streamOpen) {
            ogg_stream_clear(&m_stream);
            vorbis_comment_clear(&m_comment);
            vorbis_info_clear(&m_info);
            m_streamOpen = false;
        }
        m_headers = 0;
    }

    ogg_sync_state m_sync{};
    ogg_stream_state m_stream{};
    vorbis_info m_info{};
    vorbis_comment m_comment{};
    vorbis_dsp_state m_dsp{};
    vorbis_block m_block{};
    int m_serial = 0;
    int m_headers = 0;
    bool m_streamOpen = false;
    bool m_decoding = false;
    bool m_failed = false;
    std::vector<float> m_interleaved;
};

}  // namespace

struct LiveStream {
    std::mutex m;
    std::condition_variable cv;
    std::deque<float> pcm;
    size_t capacityFloats = 0;
    bool formatKnown = false;
    bool finished = false;
    int rate = 0;
    int chans = 0;
    std::atomic<bool> abort{false};
    std::vector<std::string> headers;
    std::string meta;
    bool hasMeta = false;
    DWORD handle = 0;

    std::string url;
    DOWNLOADPROC* proc = nullptr;
    void* user = nullptr;
    bool status = false;
    std::thread thread;

    // Connection-thread state.
    mpg123_handle* decoder = nullptr;
    std::unique_ptr<VorbisFeed> vorbis;
    enum { Undecided, Mp3, Vorbis } codec = Undecided;
    bool oggContent = false;  // the reply's content type names Ogg
    std::string firstBytes;  // audio held until its first four bytes are known
    long metaInterval = 0;
    long untilMeta = 0;
    enum { Audio, MetaLength, Meta } parse = Audio;
    size_t metaLeft = 0;
    std::string metaBlock;
    // Old-style stations answer "ICY 200 OK", which curl hands over as body: their header
    // lines are read from the front of it.
    bool httpHeaders = false;
    enum { Unknown, Collecting, Done } rawHeaders = Unknown;
    std::string rawText;
};

namespace {

// Streams still connecting inside BASS_StreamCreateURL, so that BASS_Free can call them off.
struct Opening {
    std::mutex m;
    std::vector<LiveStream*> streams;
};
Opening& Pending()
{
    static Opening* opening = new Opening;
    return *opening;
}

constexpr long kMaxMetaInterval = 1 << 20;
constexpr int kBufferSeconds = 4;
constexpr auto kOpenTimeout = std::chrono::seconds(20);

void Announce(LiveStream& s, const std::string& meta)
{
    {
        std::lock_guard lock(s.m);
        if (s.hasMeta && s.meta == meta) return;
        s.meta = meta;
        s.hasMeta = true;
        if (s.handle == 0) return;
    }
    Engine& e = GetEngine();
    std::lock_guard lock(e.lock);
    auto found = e.channels.find(s.handle);
    if (found != e.channels.end()) FireSyncs(*found->second, BASS_SYNC_META);
}

// The first decoded sound fixes the stream's layout; called under the stream's lock.
void TakeFormat(LiveStream& s, int rate, int chans)
{
    s.rate = rate;
    s.chans = std::min(chans, 2);
    s.capacityFloats = size_t(s.rate) * size_t(s.chans) * kBufferSeconds;
    s.formatKnown = true;
    s.cv.notify_all();
}

// Radio is live: while nobody drains the buffer (output paused) the oldest sound goes, so the
// connection keeps pace with the station instead of stalling into a time-out. Called under the
// stream's lock, with whole frames of the stream's layout.
void PushPcm(LiveStream& s, const float* data, size_t floats)
{
    const size_t frame = size_t(s.chans);
    if (s.pcm.size() + floats > s.capacityFloats) {
        size_t drop = std::min(s.pcm.size(), s.pcm.size() + floats - s.capacityFloats);
        drop = (drop + frame - 1) / frame * frame;
        s.pcm.erase(s.pcm.begin(), s.pcm.begin() + long(std::min(drop, s.pcm.size())));
    }
    s.pcm.insert(s.pcm.end(), data, data + floats);
}

void DecodeMp3(LiveStream& s, const unsigned char* data, size_t len)
{
    if (!s.decoder) return;
    mpg123_feed(s.decoder, data, len);
    float out[4096];
    for (;;) {
        size_t bytes = 0;
        const int r =
            mpg123_read(s.decoder, reinterpret_cast<unsigned char*>(out), sizeof out, &bytes);
        if (r == MPG123_NEW_FORMAT) {
            long rate = 0;
            int chans = 0, enc = 0;
            mpg123_getformat(s.decoder, &rate, &chans, &enc);
            std::lock_guard lock(s.m);
            if (!s.formatKnown && rate >= 1000 && chans >= 1) {
                TakeFormat(s, int(rate), chans);
                // Later frames come out in this layout too, so the buffer never mixes two.
                mpg123_format_none(s.decoder);
                mpg123_format(s.decoder, rate, s.chans == 1 ? MPG123_MONO : MPG123_STEREO,
                              MPG123_ENC_FLOAT_32);
            }
            continue;
        }
        if (bytes > 0) {
            std::lock_guard lock(s.m);
            if (s.formatKnown) PushPcm(s, out, bytes / sizeof(float));
        }
        if (r != MPG123_OK) break;
    }
}

void DecodeVorbis(LiveStream& s, const unsigned char* data, size_t len)
{
    if (!s.vorbis) s.vorbis = std::make_unique<VorbisFeed>();
    s.vorbis->Feed(data, len, [&](const float* pcm, size_t frames, int rate, int chans) {
        std::lock_guard lock(s.m);
        if (!s.formatKnown) TakeFormat(s, rate, chans);
        // A song of another layout is not mixed into the buffer's.
        if (rate == s.rate && chans == s.chans) PushPcm(s, pcm, frames * size_t(chans));
    });
}

void DecodeAudio(LiveStream& s, const unsigned char* data, size_t len)
{
    if (s.codec == LiveStream::Undecided) {
        const size_t take = std::min(len, 4 - s.firstBytes.size());
        s.firstBytes.append(reinterpret_cast<const char*>(data), take);
        data += take;
        len -= take;
        if (s.firstBytes.size() < 4) return;
        s.codec = s.oggContent || s.firstBytes == "OggS" ? LiveStream::Vorbis : LiveStream::Mp3;
        std::string held;
        held.swap(s.firstBytes);
        DecodeAudio(s, reinterpret_cast<const unsigned char*>(held.data()), held.size());
    }
    if (len == 0) return;
    if (s.codec == LiveStream::Vorbis)
        DecodeVorbis(s, data, len);
    else
        DecodeMp3(s, data, len);
}

void TakeMeta(LiveStream& s)
{
    std::string text = s.metaBlock;
    text.erase(std::find(text.begin(), text.end(), '\0'), text.end());
    if (!text.empty()) Announce(s, text);
}

bool HeaderLine(LiveStream& s, std::string line);

constexpr size_t kMaxRawHeaders = 16384;

// Audio and metadata after the headers.
void Body(LiveStream& s, const unsigned char* p, size_t left)
{
    while (left > 0) {
        if (s.metaInterval == 0) {
            DecodeAudio(s, p, left);
            break;
        }
        if (s.parse == LiveStream::Audio) {
            const size_t n = std::min<size_t>(left, size_t(s.untilMeta));
            DecodeAudio(s, p, n);
            p += n;
            left -= n;
            s.untilMeta -= long(n);
            if (s.untilMeta == 0) s.parse = LiveStream::MetaLength;
        } else if (s.parse == LiveStream::MetaLength) {
            s.metaLeft = size_t(*p) * 16;
            ++p;
            --left;
            s.metaBlock.clear();
            s.parse = s.metaLeft ? LiveStream::Meta : LiveStream::Audio;
            s.untilMeta = s.metaInterval;
        } else {
            const size_t n = std::min(left, s.metaLeft);
            s.metaBlock.append(reinterpret_cast<const char*>(p), n);
            p += n;
            left -= n;
            s.metaLeft -= n;
            if (s.metaLeft == 0) {
                TakeMeta(s);
                s.parse = LiveStream::Audio;
            }
        }
        if (s.abort) return;
    }
}

// Collects the header lines of an "ICY 200 OK" answer; false when they are not acceptable.
bool RawHeaders(LiveStream& s, const char* data, size_t len, size_t& used)
{
    const size_t before = s.rawText.size();
    s.rawText.append(data, std::min(len, kMaxRawHeaders));
    if (s.rawHeaders == LiveStream::Unknown) {
        if (s.rawText.size() < 4) {
            used = len;
            return true;
        }
        s.rawHeaders =
            s.rawText.compare(0, 4, "ICY ") == 0 ? LiveStream::Collecting : LiveStream::Done;
        if (s.rawHeaders == LiveStream::Done) {
            // No headers at all: what came before is sound (the caller plays it), and so is this.
            s.rawText.resize(before);
            used = 0;
            return true;
        }
    }
    size_t end = s.rawText.find("\r\n\r\n");
    size_t gap = 4;
    if (end == std::string::npos) {
        end = s.rawText.find("\n\n");
        gap = 2;
    }
    if (end == std::string::npos) {
        used = len;
        return s.rawText.size() < kMaxRawHeaders;
    }
    used = end + gap - before;
    size_t start = 0;
    while (start < end) {
        size_t stop = s.rawText.find('\n', start);
        if (stop == std::string::npos || stop > end) stop = end;
        if (!HeaderLine(s, s.rawText.substr(start, stop - start))) return false;
        start = stop + 1;
    }
    // Only a station that says it will play is taken.
    if (s.rawText.compare(0, 8, "ICY 200 ") != 0 && s.rawText.compare(0, 9, "ICY 200\r\n") != 0)
        return false;
    s.rawHeaders = LiveStream::Done;
    s.rawText.clear();
    return true;
}

size_t OnBody(char* data, size_t size, size_t count, void* user)
{
    auto& s = *static_cast<LiveStream*>(user);
    const size_t len = size * count;
    if (s.abort) return 0;
    if (s.proc) s.proc(data, DWORD(len), s.user);
    const char* p = data;
    size_t left = len;
    if (!s.httpHeaders && s.rawHeaders != LiveStream::Done) {
        size_t used = 0;
        if (!RawHeaders(s, p, left, used)) return 0;
        if (s.rawHeaders == LiveStream::Done && used == 0) {
            // A bare answer without headers: the bytes held back while deciding are sound.
            std::string held;
            held.swap(s.rawText);
            Body(s, reinterpret_cast<const unsigned char*>(held.data()), held.size());
        }
        p += used;
        left -= used;
    }
    Body(s, reinterpret_cast<const unsigned char*>(p), left);
    return s.abort ? 0 : len;
}

bool HasPrefixNoCase(const std::string& line, const char* prefix)
{
    const size_t n = std::strlen(prefix);
    if (line.size() < n) return false;
    for (size_t i = 0; i < n; ++i)
        if (std::tolower(static_cast<unsigned char>(line[i])) != prefix[i]) return false;
    return true;
}

bool HeaderLine(LiveStream& s, std::string line)
{
    while (!line.empty() && (line.back() == '\r' || line.back() == '\n')) line.pop_back();
    if (line.empty()) return true;
    if (HasPrefixNoCase(line, "http/") || HasPrefixNoCase(line, "icy ")) {
        // A new response (after a redirect): its headers replace the last one's.
        std::lock_guard lock(s.m);
        s.headers.clear();
        s.metaInterval = 0;
        s.oggContent = false;
    }
    if (HasPrefixNoCase(line, "content-type:")) {
        std::string type = line.substr(13);
        for (char& c : type) c = char(std::tolower(static_cast<unsigned char>(c)));
        s.oggContent = type.find("ogg") != std::string::npos;
    }
    if (HasPrefixNoCase(line, "icy-metaint:")) {
        char* end = nullptr;
        const long v = std::strtol(line.c_str() + 12, &end, 10);
        if (v <= 0 || v > kMaxMetaInterval)
            return false;  // we could not tell audio from metadata: refuse the stream
        s.metaInterval = v;
        s.untilMeta = v;
        s.parse = LiveStream::Audio;
    }
    {
        std::lock_guard lock(s.m);
        if (s.headers.size() < 256) s.headers.push_back(line);
    }
    if (s.status && s.proc) s.proc(line.c_str(), 0, s.user);
    return true;
}

size_t OnHeader(char* data, size_t size, size_t count, void* user)
{
    auto& s = *static_cast<LiveStream*>(user);
    const size_t len = size * count;
    s.httpHeaders = true;
    return HeaderLine(s, std::string(data, len)) ? len : 0;
}

int OnProgress(void* user, curl_off_t, curl_off_t, curl_off_t, curl_off_t)
{
    return static_cast<LiveStream*>(user)->abort ? 1 : 0;
}

void Connect(LiveStream* sp)
{
    LiveStream& s = *sp;
    CURL* curl = curl_easy_init();
    if (curl) {
        curl_slist* request = curl_slist_append(nullptr, "Icy-MetaData: 1");
        curl_easy_setopt(curl, CURLOPT_URL, s.url.c_str());
        curl_easy_setopt(curl, CURLOPT_PROTOCOLS_STR, "http,https");
        curl_easy_setopt(curl, CURLOPT_REDIR_PROTOCOLS_STR, "http,https");
        curl_easy_setopt(curl, CURLOPT_FOLLOWLOCATION, 1L);
        curl_easy_setopt(curl, CURLOPT_MAXREDIRS, 5L);
        curl_easy_setopt(curl, CURLOPT_CONNECTTIMEOUT, 10L);
        curl_easy_setopt(curl, CURLOPT_LOW_SPEED_LIMIT, 1L);
        curl_easy_setopt(curl, CURLOPT_LOW_SPEED_TIME, 15L);
        curl_easy_setopt(curl, CURLOPT_FAILONERROR, 1L);
        curl_easy_setopt(curl, CURLOPT_NOSIGNAL, 1L);
        curl_easy_setopt(curl, CURLOPT_HTTPHEADER, request);
        curl_easy_setopt(curl, CURLOPT_HTTP09_ALLOWED, 1L);  // "ICY 200 OK" looks like it
        curl_easy_setopt(curl, CURLOPT_HEADERFUNCTION, OnHeader);
        curl_easy_setopt(curl, CURLOPT_HEADERDATA, sp);
        curl_easy_setopt(curl, CURLOPT_WRITEFUNCTION, OnBody);
        curl_easy_setopt(curl, CURLOPT_WRITEDATA, sp);
        curl_easy_setopt(curl, CURLOPT_NOPROGRESS, 0L);
        curl_easy_setopt(curl, CURLOPT_XFERINFOFUNCTION, OnProgress);
        curl_easy_setopt(curl, CURLOPT_XFERINFODATA, sp);
        curl_easy_perform(curl);
        curl_easy_cleanup(curl);
        curl_slist_free_all(request);
    }
    if (s.proc && !s.abort) s.proc(nullptr, 0, s.user);
    std::lock_guard lock(s.m);
    s.finished = true;
    s.cv.notify_all();
}

class LiveDecoder : public Decoder {
public:
    explicit LiveDecoder(std::shared_ptr<LiveStream> s) : m_s(std::move(s))
    {
        rate = m_s->rate;
        channels = m_s->chans;
    }
    size_t Read(float* out, size_t frames) override
    {
        std::lock_guard lock(m_s->m);
        const size_t have = m_s->pcm.size() / size_t(channels);
        const size_t n = std::min(frames, have) * size_t(channels);
        std::copy(m_s->pcm.begin(), m_s->pcm.begin() + long(n), out);
        m_s->pcm.erase(m_s->pcm.begin(), m_s->pcm.begin() + long(n));
        m_s->cv.notify_all();
        return n / size_t(channels);
    }
    bool SeekFrame(uint64_t) override { return false; }
    bool Ended() const override
    {
        std::lock_guard lock(m_s->m);
        return m_s->finished && m_s->pcm.empty();
    }
    bool Live() const override { return true; }

private:
    std::shared_ptr<LiveStream> m_s;
};

}  // namespace

std::unique_ptr<Decoder> OpenUrlDecoder(const char* url, DWORD flags, DOWNLOADPROC* proc,
                                        void* user, std::shared_ptr<LiveStream>& live)
{
    if (!url || (std::strncmp(url, "http://", 7) != 0 && std::strncmp(url, "https://", 8) != 0))
        return nullptr;
    static std::once_flag once;
    std::call_once(once, [] { curl_global_init(CURL_GLOBAL_DEFAULT); });
    auto s = std::make_shared<LiveStream>();
    s->url = url;
    s->proc = proc;
    s->user = user;
    s->status = (flags & BASS_STREAM_STATUS) != 0;
    s->decoder = NewMp3FeedHandle();
    if (!s->decoder) return nullptr;
    {
        std::lock_guard lock(Pending().m);
        Pending().streams.push_back(s.get());
    }
    {
        // BASS_Free clears this before it calls off the connections: one of the two sees us.
        Engine& e = GetEngine();
        std::lock_guard lock(e.lock);
        if (!e.initialised) s->abort = true;
    }
    s->thread = std::thread(Connect, s.get());
    bool ready;
    {
        std::unique_lock lock(s->m);
        s->cv.wait_for(lock, kOpenTimeout,
                       [&] { return s->formatKnown || s->finished || s->abort; });
        ready = s->formatKnown && !s->abort;
    }
    {
        std::lock_guard lock(Pending().m);
        auto& list = Pending().streams;
        list.erase(std::remove(list.begin(), list.end(), s.get()), list.end());
    }
    if (!ready) {
        StopLive(*s);
        return nullptr;
    }
    live = s;
    return std::make_unique<LiveDecoder>(s);
}

void AbortOpeningUrls()
{
    std::lock_guard lock(Pending().m);
    for (LiveStream* s : Pending().streams) {
        s->abort = true;
        std::lock_guard inner(s->m);
        s->cv.notify_all();
    }
}

void AttachLiveChannel(LiveStream& s, DWORD handle)
{
    // Metadata that came before this has no sync to fire yet; it is in the tags.
    std::lock_guard lock(s.m);
    s.handle = handle;
}

void StopLive(LiveStream& s)
{
    s.abort = true;
    {
        std::lock_guard lock(s.m);
        s.cv.notify_all();
    }
    if (s.thread.joinable()) s.thread.join();
    if (s.decoder) {
        mpg123_delete(s.decoder);
        s.decoder = nullptr;
    }
}

std::string LiveHeaderTags(LiveStream& s)
{
    std::lock_guard lock(s.m);
    std::string text;
    for (const std::string& line : s.headers) {
        text += line;
        text.push_back('\0');
    }
    text.push_back('\0');
    return text;
}

bool LiveMetaTag(LiveStream& s, std::string& out)
{
    std::lock_guard lock(s.m);
    if (!s.hasMeta) return false;
    out = s.meta;
    return true;
}

}  // namespace zn::bass

namespace zn::bass::testing {

long FeedRadioAnswer(const uint8_t* data, size_t size, bool httpHeaders, size_t piece,
                     std::string* tags, std::string* meta)
{
    LiveStream s;
    s.decoder = NewMp3FeedHandle();
    if (!s.decoder) return -1;
    bool refused = false;
    size_t at = 0;
    if (httpHeaders) {
        while (at < size && !refused) {
            size_t end = at;
            while (end < size && data[end] != '\n') ++end;
            if (end < size) ++end;
            std::string line(reinterpret_cast<const char*>(data) + at, end - at);
            at = end;
            refused = OnHeader(line.data(), 1, line.size(), &s) != line.size();
            if (line == "\r\n" || line == "\n") break;
        }
    }
    piece = std::max<size_t>(piece, 1);
    while (at < size && !refused) {
        // A copy of each piece, as its own buffer, so that reading past it is caught.
        std::vector<char> chunk(data + at, data + at + std::min(piece, size - at));
        refused = OnBody(chunk.data(), 1, chunk.size(), &s) != chunk.size();
        at += chunk.size();
    }
    if (tags) *tags = LiveHeaderTags(s);
    if (meta) *meta = s.hasMeta ? s.meta : std::string();
    const long kept = refused ? -1 : long(s.pcm.size());
    StopLive(s);
    return kept;
}

}  // namespace zn::bass::testing
