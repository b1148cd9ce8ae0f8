/*
 * Builds whole files in memory, as strings of bytes, and writes such a string to disk. WAV files,
 * tracker modules and zip archives are put together byte by byte with the small Put helpers, while
 * Ogg and MP3 go through libsndfile, whose output is caught by callbacks on a Memory. Byte order
 * is the main trap: WAV and zip are little-endian, the module's words big-endian. A failed
 * encoding gives an empty string, which the caller has to check before writing.
 */
#include "tools/sounds/writers.h"

#include <sndfile.h>
#include <zlib.h>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <fstream>

namespace zn::sounds {
namespace {

// Low byte first: 0x1234 is stored as 34 12. Higher bits are dropped.
void Put16(std::string& out, uint32_t v)
{
    out.push_back(char(v & 0xFF));
    out.push_back(char((v >> 8) & 0xFF));
}
void Put32(std::string& out, uint32_t v)
{
    Put16(out, v & 0xFFFF);
    Put16(out, v >> 16);
}
void PutBig16(std::string& out, uint32_t v)
{
    out.push_back(char((v >> 8) & 0xFF));
    out.push_back(char(v & 0xFF));
}
// Always adds exactly size bytes, cutting long names and filling short ones with zeros, because
// the fields after it sit at fixed offsets. A name that fills the field has no closing zero.
void PutName(std::string& out, const std::string& name, size_t size)
{
    std::string field = name.substr(0, size);
    field.resize(size, '\0');
    out += field;
}

// libsndfile writing into a string.
struct Memory {
    std::string bytes;
    sf_count_t pos = 0;
};
sf_count_t MemLength(void* user) { return sf_count_t(static_cast<Memory*>(user)->bytes.size()); }
// Targets before the start are pinned to 0. One past the end is kept, and the next MemWrite fills
// the gap with zeros.
sf_count_t MemSeek(sf_count_t offset, int whence, void* user)
{
    auto* m = static_cast<Memory*>(user);
    const sf_count_t base = whence == SEEK_SET   ? 0
                            : whence == SEEK_CUR ? m->pos
                                                 : sf_count_t(m->bytes.size());
    m->pos = std::max<sf_count_t>(0, base + offset);
    return m->pos;
}
sf_count_t MemRead(void* out, sf_count_t count, void* user)
{
    auto* m = static_cast<Memory*>(user);
    // Zero when the position is past the end, so such a read returns 0 bytes and moves nothing.
    const sf_count_t left = std::max<sf_count_t>(0, sf_count_t(m->bytes.size()) - m->pos);
    const sf_count_t n = std::min(count, left);
    if (n > 0) std::memcpy(out, m->bytes.data() + m->pos, size_t(n));
    m->pos += n;
    return n;
}
sf_count_t MemWrite(const void* in, sf_count_t count, void* user)
{
    auto* m = static_cast<Memory*>(user);
    // Grows only when the write passes the end; after a seek back the existing bytes are
    // overwritten in place.
    if (size_t(m->pos) + size_t(count) > m->bytes.size())
        m->bytes.resize(size_t(m->pos) + size_t(count));
    std::memcpy(m->bytes.data() + m->pos, in, size_t(count));
    m->pos += count;
    return count;
}
sf_count_t MemTell(void* user) { return static_cast<Memory*>(user)->pos; }

// Quality is sent only when it is 0 or more; a negative value keeps the library's default. The
// result is empty if the format can't be opened or not all frames were taken.
std::string Encode(const std::vector<float>& frames, int channels, int rate, int format,
                   double quality)
{
    // Holds only function pointers; what belongs to one encoding travels in the Memory passed as
    // user data.
    static SF_VIRTUAL_IO io = {MemLength, MemSeek, MemRead, MemWrite, MemTell};
    Memory memory;
    SF_INFO info{};
    info.samplerate = rate;
    info.channels = channels;
    info.format = format;
    SNDFILE* file = sf_open_virtual(&io, SFM_WRITE, &info, &memory);
    if (!file) return {};
    // Has to come before the first frames, as the encoder is set up with it.
    if (quality >= 0) sf_command(file, SFC_SET_VBR_ENCODING_QUALITY, &quality, sizeof quality);
    // Counts frames, not samples: 88200 stereo floats are 44100 frames. An incomplete last frame
    // is dropped.
    const sf_count_t count = sf_count_t(frames.size() / size_t(channels));
    const bool ok = sf_writef_float(file, frames.data(), count) == count;
    // Closing flushes what the encoder still holds into memory, so the bytes are complete only
    // after this.
    sf_close(file);
    return ok ? memory.bytes : std::string();
}

}  // namespace

// Limits before scaling, so loud input is cut flat instead of wrapping round. 1 becomes 32767 and
// -1 becomes -32767.
std::vector<int16_t> ToPcm16(const std::vector<float>& frames)
{
    std::vector<int16_t> pcm(frames.size());
    for (size_t i = 0; i < frames.size(); ++i)
        pcm[i] = int16_t(std::lrint(std::clamp(frames[i], -1.0f, 1.0f) * 32767.0f));
    return pcm;
}

std::string WavBytes(const std::vector<int16_t>& pcm, int channels, int rate)
{
    const uint32_t dataBytes = uint32_t(pcm.size() * 2);
    std::string out = "RIFF";
    // The size of all that follows this field: 4 for "WAVE", 24 for the format chunk, 8 for the
    // data chunk's header, then the samples.
    Put32(out, 36 + dataBytes);
    out += "WAVEfmt ";
    Put32(out, 16);
    Put16(out, 1);
    Put16(out, uint32_t(channels));
    Put32(out, uint32_t(rate));
    // Bytes per second, then bytes per frame: 44100 Hz mono gives 88200 and 2.
    Put32(out, uint32_t(rate * channels * 2));
    Put16(out, uint32_t(channels * 2));
    Put16(out, 16);
    out += "data";
    Put32(out, dataBytes);
    for (int16_t s : pcm) Put16(out, uint16_t(s));
    return out;
}

std::string WavBytes(const std::vector<float>& frames, int channels, int rate)
{
    return WavBytes(ToPcm16(frames), channels, rate);
}

std::string OggBytes(const std::vector<float>& frames, int channels, int rate, double quality)
{
    return Encode(frames, channels, rate, SF_FORMAT_OGG | SF_FORMAT_VORBIS, quality);
}

std::string Mp3Bytes(const std::vector<float>& frames, int channels, int rate)
{
    return Encode(frames, channels, rate, SF_FORMAT_MPEG | SF_FORMAT_MPEG_LAYER_III, -1);
}

// A period is a divider, so smaller is higher and an octave halves it: 856, 428, 214 for notes 0,
// 12, 24. Notes outside 0..35 are pinned, so 36 gives 113 as 35 does.
int ModPeriod(int note)
{
    static const int kPeriods[36] = {856, 808, 762, 720, 678, 640, 604, 570, 538, 508, 480, 453,
                                     428, 404, 381, 360, 339, 320, 302, 285, 269, 254, 240, 226,
                                     214, 202, 190, 180, 170, 160, 151, 143, 135, 127, 120, 113};
    return kPeriods[std::clamp(note, 0, 35)];
}

std::string ModBytes(const ModSong& song)
{
    std::string out;
    PutName(out, song.name, 20);
    // The format has room for exactly 31 sample headers, so unused ones are written blank; the
    // patterns must start at byte 1084.
    for (size_t i = 0; i < 31; ++i) {
        ModSample empty;
        const ModSample& s = i < song.samples.size() ? song.samples[i] : empty;
        PutName(out, s.name, 22);
        // Lengths and loop points count 2-byte words. An odd last byte is left out here and again
        // where the data is written.
        PutBig16(out, uint32_t(s.data.size() / 2));
        out.push_back(0);  // finetune
        out.push_back(char(std::clamp(s.volume, 0, 64)));
        // A start of 0 with a length of one word is the format's way of saying no loop.
        const bool loops = s.loopLength >= 4;
        PutBig16(out, loops ? uint32_t(s.loopStart / 2) : 0);
        PutBig16(out, loops ? uint32_t(s.loopLength / 2) : 1);
    }
    out.push_back(char(song.order.size()));
    out.push_back(127);
    for (size_t i = 0; i < 128; ++i) out.push_back(char(i < song.order.size() ? song.order[i] : 0));
    out += "M.K.";
    for (const ModPattern& pattern : song.patterns)
        for (const auto& row : pattern)
            for (const ModNote& n : row) {
                // Four bytes a cell, with the sample number split round the 12-bit period. Sample
                // 1, period 428 (0x1AC), effect 0xF and param 6 give 01 AC 1F 06.
                out.push_back(char((n.sample & 0xF0) | ((n.period >> 8) & 0x0F)));
                out.push_back(char(n.period & 0xFF));
                out.push_back(char(((n.sample & 0x0F) << 4) | (n.effect & 0x0F)));
                out.push_back(char(n.param & 0xFF));
            }
    for (const ModSample& s : song.samples)
        for (size_t i = 0; i < (s.data.size() & ~size_t(1)); ++i) out.push_back(char(s.data[i]));
    return out;
}

std::string StoredZip(const std::vector<std::pair<std::string, std::string>>& entries)
{
    std::string out, central;
    for (const auto& entry : entries) {
        const std::string& name = entry.first;
        const std::string& data = entry.second;
        const uint32_t crc =
            uint32_t(crc32(0, reinterpret_cast<const Bytef*>(data.data()), uInt(data.size())));
        // Taken before the local header is added, since the central entry must point to its first
        // byte.
        const uint32_t offset = uint32_t(out.size());
        // Writes the fields that both kinds of header share; the central one has a few more.
        auto header = [&](std::string& to, bool isCentral) {
            Put32(to, isCentral ? 0x02014b50 : 0x04034b50);
            if (isCentral) Put16(to, 20);  // made by
            Put16(to, 10);  // needed to extract
            Put16(to, 0);  // flags
            Put16(to, 0);  // stored
            Put16(to, 0);  // time
            // The fixed date keeps the archive identical from run to run.
            Put16(to, 0x21);  // date: 1980-01-01
            Put32(to, crc);
            // Compressed and plain size, equal because the data is stored.
            Put32(to, uint32_t(data.size()));
            Put32(to, uint32_t(data.size()));
            Put16(to, uint32_t(name.size()));
            Put16(to, 0);  // extra
            if (isCentral) {
                Put16(to, 0);  // comment
                Put16(to, 0);  // disk
                Put16(to, 0);  // internal attributes
                Put32(to, 0);  // external attributes
                Put32(to, offset);
            }
            to += name;
        };
        header(out, false);
        out += data;
        header(central, true);
    }
    const uint32_t centralOffset = uint32_t(out.size());
    out += central;
    Put32(out, 0x06054b50);
    Put16(out, 0);
    Put16(out, 0);
    // Entries on this disk and in total, the same for a single-part archive.
    Put16(out, uint32_t(entries.size()));
    Put16(out, uint32_t(entries.size()));
    Put32(out, uint32_t(central.size()));
    Put32(out, centralOffset);
    Put16(out, 0);
    return out;
}

// Replaces an existing file but creates no folders. If the file can't be opened, the write does
// nothing and the result is false. Binary mode keeps newline bytes untouched.
bool WriteFile(const std::string& path, const std::string& bytes)
{
    std::ofstream out(path, std::ios::binary);
    out.write(bytes.data(), std::streamsize(bytes.size()));
    return bool(out);
}

}  // namespace zn::sounds
