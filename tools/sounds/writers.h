// Writers for the sound data we make ourselves: WAV, OGG and MP3 bytes, a four-channel tracker
// module, and stored ZIP archives. The sound tool builds the sample game's sounds with them; the
// audio tests build their fixtures with them.
#pragma once

#include <array>
#include <cstdint>
#include <string>
#include <utility>
#include <vector>

namespace zn::sounds {

// Interleaved float frames in -1..1 to 16-bit PCM (clipped).
std::vector<int16_t> ToPcm16(const std::vector<float>& frames);
std::string WavBytes(const std::vector<int16_t>& pcm, int channels, int rate);
std::string WavBytes(const std::vector<float>& frames, int channels, int rate);
// Ogg Vorbis (quality 0..1) and MPEG layer III, through libsndfile; empty on failure.
std::string OggBytes(const std::vector<float>& frames, int channels, int rate,
                     double quality = 0.3);
std::string Mp3Bytes(const std::vector<float>& frames, int channels, int rate);

// A four-channel module: 31 sample slots, patterns of 64 rows.
struct ModSample {
    std::string name;
    std::vector<int8_t> data;
    int volume = 64;  // 0..64
    size_t loopStart = 0, loopLength = 0;  // bytes, even; no loop when loopLength < 4
};
struct ModNote {
    int sample = 0;  // 1..31, 0 none
    int period = 0;  // 0 none; see ModPeriod
    int effect = 0, param = 0;
};
using ModPattern = std::array<std::array<ModNote, 4>, 64>;
struct ModSong {
    std::string name;
    std::vector<ModSample> samples;
    std::vector<ModPattern> patterns;
    std::vector<int> order;
};
// The period of note n semitones above C of the lowest octave (0..35).
int ModPeriod(int note);
std::string ModBytes(const ModSong& song);

// A ZIP file of stored (uncompressed) entries, in the order given.
std::string StoredZip(const std::vector<std::pair<std::string, std::string>>& entries);

bool WriteFile(const std::string& path, const std::string& bytes);

}  // namespace zn::sounds
