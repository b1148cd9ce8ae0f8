// File regions and the decoders: libsndfile for WAV and its kin, vorbisfile for OGG, mpg123 for
// MP3, libopenmpt for tracker modules. Every decoder reads through a ByteSource so that an entry
// of an archive plays like a file of its own.
#include "platform/bass/src/decoders.h"

#include "platform/bass/src/paths.h"

#include <libopenmpt/libopenmpt.h>
#include <mpg123.h>
#include <sndfile.h>
#include <vorbis/vorbisfile.h>

#include <algorithm>
#include <cstring>
#include <mutex>

namespace zn::bass {
namespace {

// Owns the open FILE and presents part of it as if it were a whole file: positions and sizes seen
// by callers count from m_base. m_pos is the true position, because each Read seeks the FILE again
// before touching it.
class FileRegion : public ByteSource {
public:
    FileRegion(FILE* file, int64_t base, int64_t length)
        : m_file(file),
          m_base(base),
          m_length(length)
    {
    }
    ~FileRegion() override { std::fclose(m_file); }
    // The request is clipped to what remains of the region, so a decoder cannot run on into the
    // next archive entry: with length 100 and m_pos 90, asking for 16 bytes gives 10. A failed
    // seek also returns 0, which looks the same as the end.
    size_t Read(void* out, size_t bytes) override
    {
        const int64_t left = m_length - m_pos;
        if (left <= 0) return 0;
        bytes = size_t(std::min<int64_t>(int64_t(bytes), left));
        if (fseeko(m_file, m_base + m_pos, SEEK_SET) != 0) return 0;
        const size_t got = std::fread(out, 1, bytes, m_file);
        m_pos += int64_t(got);
        return got;
    }
    // Only m_pos moves here; the FILE is touched at the next Read. A target equal to the length is
    // accepted and then reads 0 bytes, while a refused target leaves the position as it was. Any
    // whence other than SEEK_SET and SEEK_CUR counts from the end.
    bool Seek(int64_t offset, int whence) override
    {
        int64_t target = whence == SEEK_SET   ? offset
                         : whence == SEEK_CUR ? m_pos + offset
                                              : m_length + offset;
        if (target < 0 || target > m_length) return false;
        m_pos = target;
        return true;
    }
    int64_t Tell() const override { return m_pos; }
    int64_t Size() const override { return m_length; }

private:
    FILE* m_file;
    int64_t m_base;
    int64_t m_length;
    int64_t m_pos = 0;
};

// Follows the same rules as FileRegion, over bytes it owns. Seek and Read both keep m_pos at or
// below the size, which Read relies on: its unsigned subtraction would wrap otherwise.
class MemorySource : public ByteSource {
public:
    explicit MemorySource(std::vector<unsigned char> bytes) : m_bytes(std::move(bytes)) {}
    size_t Read(void* out, size_t bytes) override
    {
        const size_t left = m_bytes.size() - m_pos;
        bytes = std::min(bytes, left);
        // An empty vector may hand out a null data pointer, so memcpy is left out when there is
        // nothing to copy.
        if (bytes) std::memcpy(out, m_bytes.data() + m_pos, bytes);
        m_pos += bytes;
        return bytes;
    }
    bool Seek(int64_t offset, int whence) override
    {
        const int64_t size = int64_t(m_bytes.size());
        int64_t target = whence == SEEK_SET   ? offset
                         : whence == SEEK_CUR ? int64_t(m_pos) + offset
                                              : size + offset;
        if (target < 0 || target > size) return false;
        m_pos = size_t(target);
        return true;
    }
    int64_t Tell() const override { return int64_t(m_pos); }
    int64_t Size() const override { return int64_t(m_bytes.size()); }

private:
    std::vector<unsigned char> m_bytes;
    size_t m_pos = 0;
};

// Decoders give at most two channels; the first two of a wider file are kept.
void KeepTwoChannels(const float* in, int inChannels, float* out, size_t frames)
{
    // Needs inChannels of at least 2, since sample 1 of each frame is read. With 6 channels, frame
    // 1 takes in[6] and in[7] and puts them in out[2] and out[3].
    for (size_t f = 0; f < frames; ++f) {
        out[f * 2] = in[f * size_t(inChannels)];
        out[f * 2 + 1] = in[f * size_t(inChannels) + 1];
    }
}

// ---- libsndfile ----
sf_count_t SfLength(void* user) { return static_cast<ByteSource*>(user)->Size(); }
// libsndfile wants the new absolute position back, not a zero for success, hence the Tell after
// the Seek.
sf_count_t SfSeek(sf_count_t offset, int whence, void* user)
{
    auto* s = static_cast<ByteSource*>(user);
    if (!s->Seek(offset, whence)) return -1;
    return s->Tell();
}
sf_count_t SfRead(void* out, sf_count_t count, void* user)
{
    return sf_count_t(static_cast<ByteSource*>(user)->Read(out, size_t(count)));
}
// Fills the write slot of the callback table; files are opened with SFM_READ only.
sf_count_t SfWrite(const void*, sf_count_t, void*) { return 0; }
sf_count_t SfTell(void* user) { return static_cast<ByteSource*>(user)->Tell(); }

// m_file holds a raw pointer to the source as its user data, so the source has to outlive it. The
// destructor body closes m_file before the members, m_source among them, are destroyed.
class SndFileDecoder : public Decoder {
public:
    static std::unique_ptr<Decoder> Open(std::unique_ptr<ByteSource> source)
    {
        auto d = std::unique_ptr<SndFileDecoder>(new SndFileDecoder(std::move(source)));
        static SF_VIRTUAL_IO io = {SfLength, SfSeek, SfRead, SfWrite, SfTell};
        SF_INFO info{};
        d->m_file = sf_open_virtual(&io, SFM_READ, &info, d->m_source.get());
        // Leaving here after a successful open leaks nothing: d goes out of scope and its
        // destructor closes the file.
        if (!d->m_file || info.channels < 1 || info.samplerate < 1000 || info.samplerate > 384000)
            return nullptr;
        d->m_fileChannels = info.channels;
        d->rate = info.samplerate;
        d->channels = std::min(info.channels, 2);
        return d;
    }
    ~SndFileDecoder() override
    {
        if (m_file) sf_close(m_file);
    }
    size_t Read(float* out, size_t frames) override
    {
        // With one or two channels the file's frames already have the output layout and are
        // decoded straight into out. libsndfile's count is signed, so it is raised to 0 before the
        // cast to size_t.
        if (m_fileChannels <= 2)
            return size_t(std::max<sf_count_t>(0, sf_readf_float(m_file, out, sf_count_t(frames))));
        // A header may claim up to 1024 channels: read them a few frames at a time, so that a
        // tiny damaged file cannot make us hold hundreds of megabytes for one read.
        constexpr size_t kWideFrames = 1024;
        // At 1024 channels this is 1024 x 1024 floats, or 4 MB. The buffer is a member, so later
        // reads reuse its storage.
        m_wide.resize(kWideFrames * size_t(m_fileChannels));
        size_t done = 0;
        while (done < frames) {
            const size_t want = std::min(frames - done, kWideFrames);
            const sf_count_t got =
                std::max<sf_count_t>(0, sf_readf_float(m_file, m_wide.data(), sf_count_t(want)));
            KeepTwoChannels(m_wide.data(), m_fileChannels, out + done * 2, size_t(got));
            done += size_t(got);
            // A short count means the data ran out, so the frames gathered so far are returned.
            if (size_t(got) < want) break;
        }
        return done;
    }
    bool SeekFrame(uint64_t frame) override
    {
        return sf_seek(m_file, sf_count_t(frame), SEEK_SET) >= 0;
    }

private:
    explicit SndFileDecoder(std::unique_ptr<ByteSource> source) : m_source(std::move(source)) {}
    std::unique_ptr<ByteSource> m_source;
    SNDFILE* m_file = nullptr;
    int m_fileChannels = 0;
    std::vector<float> m_wide;
};

// ---- vorbisfile ----
size_t OvRead(void* out, size_t size, size_t count, void* user)
{
    // Guards the division below. The callback follows fread and returns whole items, not bytes.
    if (size == 0) return 0;
    return static_cast<ByteSource*>(user)->Read(out, size * count) / size;
}
int OvSeek(void* user, ogg_int64_t offset, int whence)
{
    return static_cast<ByteSource*>(user)->Seek(offset, whence) ? 0 : -1;
}
long OvTell(void* user) { return long(static_cast<ByteSource*>(user)->Tell()); }

class VorbisDecoder : public Decoder {
public:
    static std::unique_ptr<Decoder> Open(std::unique_ptr<ByteSource> source)
    {
        auto d = std::unique_ptr<VorbisDecoder>(new VorbisDecoder(std::move(source)));
        // The close callback is null because m_source owns the bytes; ov_clear then leaves the
        // source alone.
        ov_callbacks callbacks = {OvRead, OvSeek, nullptr, OvTell};
        if (ov_open_callbacks(d->m_source.get(), &d->m_file, nullptr, 0, callbacks) != 0)
            return nullptr;
        // Set as soon as the open succeeds and before the format checks, so that a rejected file
        // still gets its ov_clear, while a file that failed to open does not.
        d->m_open = true;
        vorbis_info* info = ov_info(&d->m_file, -1);
        if (!info || info->channels < 1 || info->rate < 1000 || info->rate > 384000) return nullptr;
        d->rate = int(info->rate);
        d->channels = std::min(info->channels, 2);
        return d;
    }
    ~VorbisDecoder() override
    {
        if (m_open) ov_clear(&m_file);
    }
    // vorbisfile returns one array per channel and often fewer frames than asked, so this loops
    // and interleaves until out is full or the stream ends. Errors other than a gap end the read
    // like the end of the data.
    size_t Read(float* out, size_t frames) override
    {
        size_t done = 0;
        while (done < frames) {
            float** pcm = nullptr;
            int section = 0;
            const long got =
                ov_read_float(&m_file, &pcm, int(std::min<size_t>(frames - done, 4096)), &section);
            if (got == OV_HOLE) continue;  // a gap in the data: carry on after it
            if (got <= 0) break;
            // An OGG file may chain sections with different channel counts, but the output keeps
            // the count chosen in Open. A mono section inside a stereo stream gives min(1, 0) = 0
            // for the second channel, so its one channel goes to both sides; channels beyond the
            // output's are dropped.
            vorbis_info* info = ov_info(&m_file, section);
            const int chans = info ? info->channels : channels;
            for (long f = 0; f < got; ++f)
                for (int c = 0; c < channels; ++c)
                    out[(done + size_t(f)) * size_t(channels) + size_t(c)] =
                        pcm[std::min(c, chans - 1)][f];
            done += size_t(got);
        }
        return done;
    }
    bool SeekFrame(uint64_t frame) override
    {
        return ov_pcm_seek(&m_file, ogg_int64_t(frame)) == 0;
    }

private:
    explicit VorbisDecoder(std::unique_ptr<ByteSource> source) : m_source(std::move(source)) {}
    std::unique_ptr<ByteSource> m_source;
    OggVorbis_File m_file{};
    bool m_open = false;
};

// ---- mpg123 ----
bool Mpg123Ready()
{
    static std::once_flag once;
    static bool ok = false;
    // Callers arriving together wait here until ok is set. The result is kept, so a failed start
    // is not tried again.
    std::call_once(once, [] { ok = mpg123_init() == MPG123_OK; });
    return ok;
}
mpg123_ssize_t MpgRead(void* user, void* out, size_t bytes)
{
    return mpg123_ssize_t(static_cast<ByteSource*>(user)->Read(out, bytes));
}
off_t MpgSeek(void* user, off_t offset, int whence)
{
    auto* s = static_cast<ByteSource*>(user);
    if (!s->Seek(offset, whence)) return -1;
    return off_t(s->Tell());
}

class MpgDecoder : public Decoder {
public:
    static std::unique_ptr<Decoder> Open(std::unique_ptr<ByteSource> source)
    {
        if (!Mpg123Ready()) return nullptr;
        auto d = std::unique_ptr<MpgDecoder>(new MpgDecoder(std::move(source)));
        d->m_handle = NewFloatHandle();
        if (!d->m_handle) return nullptr;
        // The reader callbacks have to be in place before the handle is opened, since opening
        // hands them the source as their user pointer.
        if (mpg123_replace_reader_handle(d->m_handle, MpgRead, MpgSeek, nullptr) != MPG123_OK ||
            mpg123_open_handle(d->m_handle, d->m_source.get()) != MPG123_OK)
            return nullptr;
        long r = 0;
        int chans = 0, enc = 0;
        // Asking for the format makes mpg123 parse up to the first audio frame, so data without
        // one is turned down here and not at the first Read.
        if (mpg123_getformat(d->m_handle, &r, &chans, &enc) != MPG123_OK || r < 1000 || chans < 1)
            return nullptr;
        d->rate = int(r);
        d->channels = std::min(chans, 2);
        return d;
    }
    // A decoder handle that gives 32-bit float frames at the file's own rate, quietly.
    static mpg123_handle* NewFloatHandle()
    {
        // Checked here as well as in Open, because NewMp3FeedHandle comes straight to this
        // function.
        if (!Mpg123Ready()) return nullptr;
        mpg123_handle* h = mpg123_new(nullptr, nullptr);
        if (!h) return nullptr;
        mpg123_param(h, MPG123_ADD_FLAGS, MPG123_QUIET, 0);
        // Clears mpg123's default formats so that 32-bit float is the only encoding left to
        // choose. Read passes its float buffer as raw bytes and depends on this. Mono and stereo
        // are both allowed, so the file's own channel count is kept.
        mpg123_format_none(h);
        const long* rates = nullptr;
        size_t count = 0;
        mpg123_rates(&rates, &count);
        for (size_t i = 0; i < count; ++i)
            mpg123_format(h, rates[i], MPG123_MONO | MPG123_STEREO, MPG123_ENC_FLOAT_32);
        return h;
    }
    ~MpgDecoder() override
    {
        if (m_handle) {
            mpg123_close(m_handle);
            mpg123_delete(m_handle);
        }
    }
    size_t Read(float* out, size_t frames) override
    {
        size_t done = 0;
        while (done < frames) {
            size_t bytes = 0;
            const int r = mpg123_read(
                m_handle, reinterpret_cast<unsigned char*>(out + done * size_t(channels)),
                (frames - done) * size_t(channels) * sizeof(float), &bytes);
            // Counted before the status is looked at, because a call may deliver bytes along with
            // a status other than MPG123_OK. In stereo a frame is 8 bytes, so 4096 bytes add 512
            // frames.
            done += bytes / (sizeof(float) * size_t(channels));
            if (r == MPG123_NEW_FORMAT) continue;  // the rate is kept from the first frame
            if (r != MPG123_OK || bytes == 0) break;
        }
        return done;
    }
    bool SeekFrame(uint64_t frame) override
    {
        return mpg123_seek(m_handle, off_t(frame), SEEK_SET) >= 0;
    }

private:
    explicit MpgDecoder(std::unique_ptr<ByteSource> source) : m_source(std::move(source)) {}
    std::unique_ptr<ByteSource> m_source;
    mpg123_handle* m_handle = nullptr;
};

// For example, FF FB 90 00 passes: FB has the sync bits, version bits 18 and layer bits 02, and 90
// has neither a bit rate nibble of F nor the reserved sample rate 0C. An AAC header starting FF F1
// fails, because its layer bits are 0.
bool LooksLikeMp3(const unsigned char* head, size_t n)
{
    if (n >= 3 && std::memcmp(head, "ID3", 3) == 0) return true;
    // An MPEG audio frame header: 11 sync bits, a known version and layer, a usable bit rate.
    return n >= 4 && head[0] == 0xFF && (head[1] & 0xE0) == 0xE0 && (head[1] & 0x18) != 0x08 &&
           (head[1] & 0x06) != 0 && (head[2] & 0xF0) != 0xF0 && (head[2] & 0x0C) != 0x0C;
}

// ---- libopenmpt ----
class OpenMptDecoder : public ModuleDecoder {
public:
    ~OpenMptDecoder() override
    {
        if (m_module) openmpt_module_destroy(m_module);
    }
    size_t Read(float* out, size_t frames) override
    {
        // The call writes two floats per frame whatever the module holds, which is why
        // OpenModuleDecoder sets channels to 2. rate is passed on each call and must be set before
        // the first.
        return openmpt_module_read_interleaved_float_stereo(m_module, rate, frames, out);
    }
    bool SeekFrame(uint64_t frame) override
    {
        // libopenmpt is positioned in seconds: frame 88200 at a rate of 44100 becomes 2.0. The
        // position it returns is not compared with the request, so the result is true for any
        // frame.
        openmpt_module_set_position_seconds(m_module, double(frame) / rate);
        return true;
    }
    void SetOrderRow(int order, int row) override
    {
        openmpt_module_set_position_order_row(m_module, order, row);
    }
    void SetLooping(bool loop) override
    {
        // A repeat count of -1 repeats without end; 0 plays the module once.
        openmpt_module_set_repeat_count(m_module, loop ? -1 : 0);
    }
    // Owned by the decoder once OpenModuleDecoder has stored it here.
    openmpt_module* m_module = nullptr;
};

}  // namespace

std::unique_ptr<ByteSource> OpenFileRegion(const char* path, uint64_t offset, uint64_t length)
{
    if (!path || !*path) return nullptr;
    FILE* file = OpenGameFile(path);
    if (!file) return nullptr;
    if (fseeko(file, 0, SEEK_END) != 0) {
        std::fclose(file);
        return nullptr;
    }
    const int64_t size = ftello(file);
    // The length is compared with what remains after offset, because offset + length could wrap.
    // With a size of 1000 and an offset of 900, a length of 200 is refused and a length of 0 gives
    // 100 bytes. An offset equal to the size with length 0 gives an empty region.
    if (size < 0 || offset > uint64_t(size) || (length != 0 && length > uint64_t(size) - offset)) {
        std::fclose(file);
        return nullptr;
    }
    const int64_t regionLength = length ? int64_t(length) : size - int64_t(offset);
    // From here the FileRegion closes the file; each failure above had to close it itself.
    return std::make_unique<FileRegion>(file, int64_t(offset), regionLength);
}

// The source keeps its own copy, so the caller's buffer is not needed after the return. A zero
// length with a non-null pointer gives an empty source, not null.
std::unique_ptr<ByteSource> CopyMemory(const void* data, size_t length)
{
    if (!data) return nullptr;
    const auto* bytes = static_cast<const unsigned char*>(data);
    return std::make_unique<MemorySource>(std::vector<unsigned char>(bytes, bytes + length));
}

// Takes ownership of the source, which is destroyed with the failed decoder when null comes back.
// The format is picked once: a file that starts like OGG or MP3 but does not open as such is not
// offered to libsndfile.
std::unique_ptr<Decoder> OpenStreamDecoder(std::unique_ptr<ByteSource> source)
{
    if (!source) return nullptr;
    unsigned char head[16] = {};
    const size_t n = source->Read(head, sizeof head);
    // The probe consumed the first bytes, so the source is rewound for the chosen library to see
    // its header. Fewer than 4 bytes cannot hold a signature.
    if (!source->Seek(0, SEEK_SET) || n < 4) return nullptr;
    if (std::memcmp(head, "OggS", 4) == 0) {
        return VorbisDecoder::Open(std::move(source));
    }
    if (LooksLikeMp3(head, n)) return MpgDecoder::Open(std::move(source));
    return SndFileDecoder::Open(std::move(source));
}

// Only borrows the source: the whole module is read into memory and parsed from there, so the
// source is not needed once this returns.
std::unique_ptr<ModuleDecoder> OpenModuleDecoder(ByteSource& source, int rate, bool ramping,
                                                 bool loop)
{
    const int64_t size = source.Size();
    // Modules are small; anything past 64 MB is not one we want to hold.
    if (size <= 0 || size > (int64_t(64) << 20) || !source.Seek(0, SEEK_SET)) return nullptr;
    std::vector<unsigned char> bytes(static_cast<size_t>(size));
    if (source.Read(bytes.data(), bytes.size()) != bytes.size()) return nullptr;
    int error = 0;
    // libopenmpt builds its own module from the bytes, so the local vector may go at the end of
    // the function.
    openmpt_module* module = openmpt_module_create_from_memory2(
        bytes.data(), bytes.size(), openmpt_log_func_silent, nullptr, openmpt_error_func_ignore,
        nullptr, &error, nullptr, nullptr);
    if (!module) return nullptr;
    auto d = std::make_unique<OpenMptDecoder>();
    d->m_module = module;
    d->rate = rate;
    d->channels = 2;
    // -1 selects libopenmpt's default ramping and 0 turns it off, so volume changes then take
    // effect at once.
    openmpt_module_set_render_param(module, OPENMPT_MODULE_RENDER_VOLUMERAMPING_STRENGTH,
                                    ramping ? -1 : 0);
    d->SetLooping(loop);
    return d;
}

// The URL stream's decoder feeds mpg123 by hand; it shares the float set-up above.
mpg123_handle* NewMp3FeedHandle()
{
    mpg123_handle* h = MpgDecoder::NewFloatHandle();
    // Feed mode has to be opened before any data is pushed in. On success the caller owns the
    // handle and must delete it; on failure it is deleted here.
    if (h && mpg123_open_feed(h) != MPG123_OK) {
        mpg123_delete(h);
        return nullptr;
    }
    return h;
}

}  // namespace zn::bass
