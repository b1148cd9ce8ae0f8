// make_sounds GAME_FOLDER: synthesises the sample game's sound effects and music and writes
// them with their lists: "Data/xml/sounds.xml", "Data/xml/musics.xml", the samples under
// "Data/Sounds/", the music under "Data/Musics/", and the archives "sounds.dat" and
// "musics.dat". Everything comes from the tables below, so a list never names a missing file.
// The output is the same on every run: the noise generator has a fixed seed.
#include "tools/sounds/writers.h"

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <filesystem>
#include <functional>
#include <map>
#include <string>
#include <vector>

namespace fs = std::filesystem;
using namespace zn::sounds;

namespace {

// The one sample rate for every wave here. Frames, the envelopes and the phase steps use it, and
// main writes it into each WAV and Ogg file, so changing it keeps pitch and length.
constexpr int kRate = 44100;
constexpr double kPi = 3.14159265358979323846;

using Wave = std::vector<float>;

// ---- a small synthesiser ----
uint32_t g_noise = 0x12345678u;
// Steps a 32-bit linear congruential generator, where unsigned overflow does the modulo, and
// scales the signed view of the state to -1..1. Burst and the drum in Module draw from the same
// g_noise, so every call moves the stream on: a noisy sound added, removed or lengthened changes
// the noise of all that are made after it.
float Noise()
{
    g_noise = g_noise * 1664525u + 1013904223u;
    return float(int32_t(g_noise)) / 2147483648.0f;
}

// The product is cut down to whole frames: 0.25 s gives 11025.
size_t Frames(double seconds) { return size_t(seconds * kRate); }

// Amplitude envelope: attack then exponential decay to silence at the end.
float Envelope(size_t i, size_t n, double attack, double decay)
{
    // Time in seconds, so the decay is a rate per second: a decay of 6 leaves exp(-3), about 5%,
    // after half a second, whatever the length of the sound.
    const double t = double(i) / kRate;
    // An attack of 0 starts at full level and avoids the division by zero.
    const double a = attack > 0 ? std::min(1.0, t / attack) : 1.0;
    const double d = std::exp(-t * decay);
    // The ramp covers the last 220 frames or so: at i = n - 1 the factor is 1 / 220.5. The
    // subtraction is unsigned, so i must not pass n.
    const double fade = std::min(1.0, double(n - i) / (0.005 * kRate));  // no click at the end
    return float(a * d * fade);
}

// A tone sweeping from f0 to f1, with some harmonics (0 pure sine, 1 bright).
Wave Tone(double seconds, double f0, double f1, double bright, double decay, double amp = 0.6)
{
    Wave w(Frames(seconds));
    // The phase is summed frame by frame because the frequency changes on the way. Computing sin(2
    // * pi * f * t) with a moving f would overshoot the sweep and end near 2 * f1 - f0.
    double phase = 0;
    for (size_t i = 0; i < w.size(); ++i) {
        const double f = f0 + (f1 - f0) * double(i) / double(w.size());
        phase += 2 * kPi * f / kRate;
        const double s = std::sin(phase) + bright * 0.5 * std::sin(2 * phase) +
                         bright * 0.25 * std::sin(3 * phase);
        // The divisor is the sum of the harmonics' weights, so the level stays within amp: bright
        // 0.8 gives 1 + 0.4 + 0.2 = 1.6.
        w[i] = float(amp * s / (1 + bright * 0.75)) * Envelope(i, w.size(), 0.003, decay);
    }
    return w;
}

// Noise through a one-pole low-pass whose cut falls from c0 to c1 (0..1).
Wave Burst(double seconds, double c0, double c1, double decay, double amp = 0.7)
{
    Wave w(Frames(seconds));
    float y = 0;
    for (size_t i = 0; i < w.size(); ++i) {
        // The cut may also rise, as in "splash" from 0.2 to 0.6, which makes the noise brighter as
        // it goes on.
        const float c = float(c0 + (c1 - c0) * double(i) / double(w.size()));
        // Moves y by the share c towards a fresh noise value. With c in 0..1 it can't leave the
        // range of the noise; 1 would pass the noise unfiltered and small values leave a dull
        // rumble.
        y += c * (Noise() - y);
        // The low-pass takes level away and the factor 2 gives some back. The bound is therefore 2
        // * amp, 1.4 by default, and peaks over 1 are cut later by Mixed or, for a burst used
        // alone, by ToPcm16.
        w[i] = float(amp) * y * 2.0f * Envelope(i, w.size(), 0.002, decay);
    }
    return w;
}

// Adds the parts from a common start. The result is as long as the longest part, and shorter ones
// simply stop contributing.
Wave Mixed(std::initializer_list<Wave> parts)
{
    size_t n = 0;
    for (const Wave& p : parts) n = std::max(n, p.size());
    Wave w(n, 0.0f);
    for (const Wave& p : parts)
        for (size_t i = 0; i < p.size(); ++i) w[i] += p[i];
    // Summed parts can pass full scale, so the peaks are cut flat just below it rather than the
    // whole mix being turned down; the other samples keep their level.
    for (float& s : w) s = std::clamp(s, -0.95f, 0.95f);
    return w;
}

// Joins the parts with no gap or cross-fade. That doesn't click for Tone and Burst, since Envelope
// ends each near zero and starts the next from zero.
Wave Then(const Wave& a, const Wave& b)
{
    Wave w = a;
    w.insert(w.end(), b.begin(), b.end());
    return w;
}

// A hum of whole cycles, so that it loops without a click.
Wave Hum(double seconds, double f)
{
    const size_t n = Frames(seconds);
    // Rounds to whole cycles over the real frame count, which bends the pitch slightly: 111 Hz
    // over 0.5 s is 55.5 cycles, becomes 56 and sounds at 112 Hz.
    const double cycles = std::round(f * double(n) / kRate);
    Wave w(n);
    for (size_t i = 0; i < n; ++i) {
        const double p = 2 * kPi * cycles * double(i) / double(n);
        // There is no Envelope here, as its attack and fade would be heard as a dip at each
        // repeat. The third harmonic also completes whole cycles, so frame n would equal frame 0.
        w[i] = float(0.3 * std::sin(p) + 0.1 * std::sin(3 * p));
    }
    return w;
}

// ---- the sound list ----
struct Variant {
    // Path below "Data/Sounds", also written as the "filename" of the Sample.
    std::string file;
    // Runs when main writes the file, not when the list is built, so the order of the list is the
    // order in which the sounds draw noise.
    std::function<Wave()> make;
    std::string extra;  // more "Sample" attributes
};
// One "Sound" element; each variant becomes a "Sample" inside it and a file of its own.
struct Sound {
    std::string name;
    std::vector<Variant> variants;
};

// Names the game plays itself, then the sounds of the materials, bullets, objects and forms.
std::vector<Sound> Sounds()
{
    // A sound with a single variant whose file is named after it: "splash" gives "splash.wav".
    auto one = [](const std::string& name, std::function<Wave()> make,
                  const std::string& extra = "") {
        return Sound{name, {{name + ".wav", std::move(make), extra}}};
    };
    // Appending at the end leaves the noise of the sounds before it unchanged. The drums of the
    // modules still change if the new sound draws noise, because the music is made afterwards.
    return {
        one("explosion_ball",
            [] {
                return Mixed({Burst(0.9, 0.5, 0.02, 4), Tone(0.6, 90, 40, 0.2, 6, 0.5)});
            }),
        one("ballrubbered", [] { return Tone(0.35, 200, 520, 0.3, 6); }),
        one("ballmagnited",
            [] {
                // 331 Hz lies 1 Hz above the pure fifth over 220 Hz, so the overtones near 660 Hz
                // drift against each other.
                return Mixed({Tone(0.3, 220, 220, 0.8, 8, 0.4), Tone(0.3, 331, 331, 0.1, 8, 0.3)});
            }),
        one("ballhitbat", [] { return Tone(0.12, 660, 600, 0.6, 30); }),
        one("bat_dead",
            [] {
                return Mixed({Tone(1.0, 400, 60, 0.7, 3, 0.5), Burst(1.0, 0.3, 0.05, 3, 0.4)});
            }),
        one("teleport", [] { return Tone(0.6, 300, 1400, 0.4, 3); }),
        one("brick_cannon_shoot",
            [] {
                return Mixed({Burst(0.4, 0.4, 0.05, 9), Tone(0.3, 120, 50, 0.2, 10, 0.5)});
            }),
        one("test", [] { return Tone(0.25, 880, 880, 0.2, 8); }),
        one("ball_wall",
            [] {
                return Mixed({Tone(0.06, 1200, 900, 0.3, 60, 0.4), Burst(0.03, 0.8, 0.3, 90, 0.3)});
            }),
        one("bat_hit", [] { return Tone(0.1, 520, 480, 0.5, 35); }),
        Sound{"brick_hit",
              {{"brick_hit1.wav", [] { return Tone(0.15, 700, 650, 0.7, 25); },
                "freqStart=\"0.9\" freqEnd=\"1.1\""},
               {"brick_hit2.wav", [] { return Tone(0.15, 780, 720, 0.7, 25); },
                "freqStart=\"0.9\" freqEnd=\"1.1\""},
               {"brick_hit3.wav", [] { return Tone(0.15, 860, 800, 0.7, 25); },
                "freqStart=\"0.9\" freqEnd=\"1.1\""}}},
        one("brick_dead",
            [] {
                return Mixed({Burst(0.35, 0.6, 0.1, 10), Tone(0.2, 300, 150, 0.5, 15, 0.3)});
            }),
        one("brick_break", [] { return Burst(0.4, 0.7, 0.1, 9); }),
        one("brick_drop", [] { return Tone(0.5, 600, 150, 0.3, 5); }),
        one("brick_tick", [] { return Tone(0.05, 2000, 2000, 0.1, 80, 0.4); }),
        one("brick_hum", [] { return Hum(1.0, 110); }),
        one("stone_hit",
            [] {
                return Mixed({Tone(0.15, 160, 120, 0.4, 25), Burst(0.08, 0.3, 0.1, 40, 0.3)});
            }),
        one("glass_hit", [] { return Tone(0.2, 2400, 2300, 0.2, 18, 0.4); }),
        one("glass_break",
            [] {
                return Mixed({Burst(0.6, 0.95, 0.6, 6, 0.4), Tone(0.3, 3100, 2900, 0.1, 14, 0.2),
                              Tone(0.4, 2600, 2500, 0.1, 10, 0.2)});
            }),
        one("splash", [] { return Burst(0.5, 0.2, 0.6, 6); }),
        one("prize",
            [] {
                // Three rising notes, C, E and G, one after the other: 0.09 + 0.09 + 0.17 s, 0.35
                // s in all.
                return Then(Then(Tone(0.09, 523, 523, 0.3, 10), Tone(0.09, 659, 659, 0.3, 10)),
                            Tone(0.17, 784, 784, 0.3, 8));
            }),
        one("prize_good",
            [] { return Then(Tone(0.1, 659, 659, 0.3, 10), Tone(0.2, 988, 988, 0.3, 8)); }),
        one("metal_hit",
            [] {
                return Mixed(
                    {Tone(0.4, 1250, 1250, 0.9, 8, 0.4), Tone(0.4, 1873, 1873, 0.1, 9, 0.2)});
            }),
        one("volcano_hit",
            [] {
                return Mixed({Burst(0.7, 0.15, 0.02, 4), Tone(0.5, 70, 45, 0.3, 5, 0.4)});
            }),
        one("generator_pop", [] { return Tone(0.15, 300, 900, 0.2, 20); }),
        one("tree_hit",
            [] {
                return Mixed({Tone(0.12, 220, 180, 0.6, 30), Burst(0.06, 0.4, 0.1, 50, 0.3)});
            }),
        one("tree_fall",
            [] {
                return Mixed({Burst(1.2, 0.3, 0.05, 2.5, 0.5), Tone(1.0, 150, 60, 0.5, 3, 0.3)});
            }),
        one("cloth_hit", [] { return Burst(0.12, 0.15, 0.05, 30, 0.5); }),
        one("cloth_tear", [] { return Burst(0.5, 0.9, 0.4, 6, 0.5); }),
        one("dynamite_boom",
            [] {
                return Mixed({Burst(1.3, 0.6, 0.01, 2.5), Tone(0.8, 70, 30, 0.3, 4, 0.5)});
            }),
        one("firework_launch",
            [] {
                // The noise's cut rises together with the pitch of the tone, so the whole sound
                // climbs.
                return Mixed({Burst(0.8, 0.1, 0.6, 3, 0.4), Tone(0.8, 400, 1600, 0.1, 2, 0.2)});
            }),
        one("firework_burst",
            [] {
                return Mixed({Burst(1.0, 0.7, 0.05, 3.5), Tone(0.5, 1500, 1400, 0.2, 6, 0.2)});
            }),
        one("spring_boing", [] { return Tone(0.5, 180, 420, 0.6, 5); }),
        one(
            "gun_shot", [] { return Burst(0.12, 0.9, 0.2, 35); }, "delay=\"0\" count=\"4\""),
        one("cannon_boom",
            [] {
                return Mixed({Burst(0.6, 0.4, 0.03, 6), Tone(0.4, 80, 40, 0.3, 8, 0.5)});
            }),
        one("rocket_whoosh", [] { return Burst(0.7, 0.05, 0.5, 3, 0.5); }),
        one("laser_zap", [] { return Tone(0.3, 2200, 300, 0.8, 8, 0.4); }),
        one("bullet_hit", [] { return Burst(0.1, 0.6, 0.2, 40); }),
        one("thunder", [] { return Burst(1.5, 0.25, 0.02, 2, 0.8); }),
        one("thunder_hit",
            [] {
                return Mixed({Burst(0.8, 0.9, 0.05, 4), Tone(0.5, 60, 40, 0.2, 5, 0.4)});
            }),
        one("meteor_fly", [] { return Burst(1.0, 0.05, 0.3, 2, 0.4); }),
        one("meteor_boom",
            [] {
                return Mixed({Burst(1.0, 0.5, 0.02, 3), Tone(0.6, 60, 30, 0.3, 5, 0.5)});
            }),
        one(
            "ui_click", [] { return Tone(0.05, 1500, 1400, 0.3, 60, 0.4); }, "volume=\"60\""),
        one(
            "ui_hover", [] { return Tone(0.06, 900, 1000, 0.1, 50, 0.3); }, "volume=\"60\""),
        one(
            "ui_tick", [] { return Tone(0.04, 2500, 2500, 0.1, 90, 0.3); }, "volume=\"60\""),
    };
}

// Files that live inside "sounds.dat": prize_bad only there, and an archive copy of one loose
// file, which is the one played.
Wave PrizeBad() { return Then(Tone(0.12, 330, 330, 0.6, 8), Tone(0.25, 220, 200, 0.6, 6)); }

// ---- music ----
double NoteHz(int midi) { return 440.0 * std::pow(2.0, (midi - 69) / 12.0); }

// A stereo tune: a chord pad and a melody over a bass, one bar per chord.
Wave Tune(double seconds, double bpm, const std::vector<std::vector<int>>& chords,
          const std::vector<int>& melody)
{
    const size_t n = Frames(seconds);
    // Interleaved: frame k holds its left sample at 2k and its right one at 2k + 1.
    Wave w(n * 2, 0.0f);
    const double beat = 60.0 / bpm;
    // Adds one note to the mix. Pan runs from -1, left only, to 1, right only; the two gains
    // always sum to 2.
    auto add = [&](double start, double length, double hz, double amp, double pan, double bright) {
        const size_t a = Frames(start), len = Frames(length);
        // A note that would run past the end of the tune is cut there, so nothing is written
        // beyond w.
        for (size_t i = 0; i < len && a + i < n; ++i) {
            const double t = double(i) / kRate;
            // Each note counts time from its own start, so its phase begins at zero and the attack
            // has no jump to hide.
            const double p = 2 * kPi * hz * t;
            // The decay is divided by the length, so short and long notes alike fall to exp(-2.5),
            // about 8%, by their end.
            const double s =
                (std::sin(p) + bright * 0.3 * std::sin(2 * p) + bright * 0.15 * std::sin(3 * p)) *
                amp * Envelope(i, len, 0.01, 2.5 / length);
            w[(a + i) * 2] += float(s * (1 - pan));
            w[(a + i) * 2 + 1] += float(s * (1 + pan));
        }
    };
    // Only whole bars are filled and the rest stays silent: 10 s at 132 bpm has room for 5.5 bars
    // of 1.82 s, so 5 are played and about 0.9 s of silence follows.
    const size_t bars = size_t(seconds / (4 * beat));
    for (size_t bar = 0; bar < bars; ++bar) {
        const auto& chord = chords[bar % chords.size()];
        // The pad holds every note of the chord for the whole bar, slightly to the left; the
        // melody below sits to the right.
        for (int note : chord) add(double(bar) * 4 * beat, 4 * beat, NoteHz(note), 0.07, -0.3, 0.2);
        // The bass plays the chord's first note an octave lower on each beat, and its 0.9 beat
        // leaves a short gap before the next. So the first note of a chord must be its root, and a
        // chord can't be empty.
        for (int b = 0; b < 4; ++b)
            add((double(bar) * 4 + b) * beat, beat * 0.9, NoteHz(chord[0] - 12), 0.16, 0.0, 0.6);
        for (int m = 0; m < 8; ++m) {
            // Eight half-beat steps a bar, carried on from bar to bar: a melody of 16 entries
            // repeats every two bars, independently of the chords. An entry of 0 is a rest.
            const int note = melody[(bar * 8 + size_t(m)) % melody.size()];
            if (note > 0)
                add((double(bar) * 4 + m * 0.5) * beat, beat * 0.45, NoteHz(note), 0.12, 0.3, 0.8);
        }
    }
    for (float& s : w) s = std::clamp(s, -0.95f, 0.95f);
    return w;
}

// Samples one cycle of a shape over x from 0 up to but not including 1, so that the data loops
// without a doubled point. Values are limited to -1..1 and scaled to 100, within the range of
// int8_t.
std::vector<int8_t> Instrument(const std::function<double(double)>& shape, size_t length)
{
    std::vector<int8_t> data(length);
    for (size_t i = 0; i < length; ++i)
        data[i] =
            int8_t(std::lround(std::clamp(shape(double(i) / double(length)), -1.0, 1.0) * 100));
    return data;
}

// A four-channel module: lead, bass, drum and pad over a loop of chords.
std::string Module(const std::string& name, int speed, const std::vector<int>& roots, int transpose)
{
    ModSong song;
    song.name = name;
    // One cycle of a square wave, looped over its full 64 bytes so that it sounds for as long as
    // the note is held.
    ModSample lead{"lead", Instrument([](double x) { return x < 0.5 ? 0.8 : -0.8; }, 64), 40, 0,
                   64};
    ModSample bass{"bass", Instrument([](double x) { return x < 0.5 ? 4 * x - 1 : 3 - 4 * x; }, 64),
                   60, 0, 64};
    // No loop: the hit plays once. The noise falls by exp(-6) over its 3000 bytes, from at most
    // 110 to below one step, so it ends in silence.
    ModSample drum{"drum", {}, 50, 0, 0};
    for (size_t i = 0; i < 3000; ++i)
        drum.data.push_back(int8_t(std::lround(Noise() * 110 * std::exp(-double(i) / 500.0))));
    // Its cycle is 128 bytes against 64 for the lead and bass, so at the same period it sounds an
    // octave lower.
    ModSample pad{"pad", Instrument([](double x) { return std::sin(2 * kPi * x) * 0.9; }, 128), 30,
                  0, 128};
    // The order fixes the numbers used in the rows below, which count from 1: 1 lead, 2 bass, 3
    // drum, 4 pad.
    song.samples = {lead, bass, drum, pad};
    // Semitones above the root, one entry for every fourth row, so the 16 entries fill the 64 rows
    // exactly once. -1 is a rest, while 0 is the root itself, unlike in Tune's melodies.
    static const int kMelody[16] = {0, 4, 7, 12, 7, 4, 2, 4, 0, 4, 7, 9, 7, 4, 2, -1};
    for (size_t p = 0; p < roots.size(); ++p) {
        // Zeroed, so a cell that no line below sets stays empty and the channel's last note goes
        // on.
        ModPattern pattern{};
        const int root = roots[p] + transpose;
        for (int row = 0; row < 64; ++row) {
            auto& r = pattern[size_t(row)];
            if (row % 4 == 0 && kMelody[(row / 4) % 16] >= 0)
                r[0] = {1, ModPeriod(12 + root + kMelody[(row / 4) % 16]), 0, 0};
            if (row % 8 == 0) r[1] = {2, ModPeriod(root), 0, 0};
            // The drum falls on rows 0 and 10 of each 16, at one fixed pitch whatever the chord.
            if (row % 16 == 0 || row % 16 == 10) r[2] = {3, ModPeriod(24), 0, 0};
            // Row 0 of every pattern repeats the speed command, so a song started at a later
            // pattern, as "Level2" is in the music list, still gets its speed. The pad note is a
            // fifth above the root, raised by an octave.
            if (row == 0)
                r[3] = {4, ModPeriod(12 + root + 7), 0xF, speed};  // and the speed of the song
        }
        song.patterns.push_back(pattern);
    }
    // Each pattern is played once, in the order of the roots.
    for (size_t p = 0; p < roots.size(); ++p) song.order.push_back(int(p));
    return ModBytes(song);
}

// Averages the two channels. As Tune's gains for a note sum to 2, a panned note comes out at the
// same level as a centred one.
Wave Mono(const Wave& stereo)
{
    Wave w(stereo.size() / 2);
    for (size_t i = 0; i < w.size(); ++i) w[i] = 0.5f * (stereo[i * 2] + stereo[i * 2 + 1]);
    return w;
}

// Empty bytes count as a failure because the encoders return an empty string when they fail. In
// that case the file is not opened, so an earlier one stays as it was. Missing folders are created
// first.
bool Write(const fs::path& path, const std::string& bytes)
{
    fs::create_directories(path.parent_path());
    if (bytes.empty() || !WriteFile(path.string(), bytes)) {
        std::fprintf(stderr, "make_sounds: cannot write %s\n", path.string().c_str());
        return false;
    }
    return true;
}

}  // namespace

int main(int argc, char** argv)
{
    if (argc != 2) {
        std::fprintf(stderr, "usage: make_sounds GAME_FOLDER\n");
        return 2;
    }
    const fs::path game = argv[1];
    // The results are joined with &=, which always evaluates the right side: one failed file is
    // reported and the others are still written.
    bool ok = true;

    // Sounds.
    std::string list = "<root>\n  <SoundPack name=\"sounds.dat\"/>\n";
    // Filled by the loop below when it reaches "brick_dead.wav", so the archive must be built
    // after the loop and the name must match the one in Sounds().
    std::string archiveCopy;
    for (const Sound& sound : Sounds()) {
        list += "  <Sound name=\"" + sound.name + "\">\n";
        for (const Variant& v : sound.variants) {
            const std::string wav = WavBytes(v.make(), 1, kRate);
            ok &= Write(game / "Data/Sounds" / v.file, wav);
            if (v.file == "brick_dead.wav") archiveCopy = wav;
            // Names and extra attributes go into the XML unescaped, so the table must hold text
            // that is already valid there, with the quotes in extra included.
            list += "    <Sample filename=\"" + v.file + "\"" +
                    (v.extra.empty() ? "" : " " + v.extra) + "/>\n";
        }
        list += "  </Sound>\n";
    }
    // Added by hand because Sounds() doesn't have it: its sample has no loose file, only the
    // archive entry written next.
    list += "  <Sound name=\"prize_bad\">\n    <Sample filename=\"prize_bad.wav\"/>\n  "
            "</Sound>\n</root>\n";
    ok &= Write(game / "Data/xml/sounds.xml", list);
    ok &= Write(game / "sounds.dat", StoredZip({{"prize_bad.wav", WavBytes(PrizeBad(), 1, kRate)},
                                                {"brick_dead.wav", archiveCopy}}));

    // Music.
    const std::vector<std::vector<int>> chordsA = {
        {60, 64, 67}, {57, 60, 64}, {53, 57, 60}, {55, 59, 62}};
    const std::vector<std::vector<int>> chordsB = {
        {62, 65, 69}, {58, 62, 65}, {60, 64, 67}, {57, 60, 64}};
    // MIDI note numbers, where 60 is middle C and 0 is a rest.
    const std::vector<int> melodyA = {72, 0, 76, 79, 77, 76, 74, 0, 69, 72, 76, 0, 74, 72, 71, 0};
    const std::vector<int> melodyB = {74, 77, 81, 0, 79, 77, 76, 74, 72, 0, 74, 76, 77, 0, 76, 0};
    // At 96 bpm a bar lasts 2.5 s, so the 20 s hold 8 bars: the chords go round twice and the
    // melody four times.
    const Wave intro = Tune(20.0, 96, chordsA, melodyA);
    ok &= Write(game / "Data/Musics/intro.ogg", OggBytes(intro, 2, kRate));
    ok &= Write(game / "Data/Musics/menu.mod", Module("menu", 6, {0, 9, 5, 7}, 0));
    ok &= Write(game / "Data/Musics/level1a.ogg",
                OggBytes(Tune(8.0, 120, chordsA, melodyB), 2, kRate));
    // The tune is mixed down to one channel, and the channel count passed on must say so. Of the 5
    // s, two bars fill 4 and the last second is silent.
    ok &= Write(game / "Data/Musics/level1b.wav",
                WavBytes(Mono(Tune(5.0, 120, chordsB, melodyA)), 1, kRate));
    ok &= Write(game / "Data/Musics/level1c.ogg",
                OggBytes(Tune(8.0, 120, chordsB, melodyB), 2, kRate));
    ok &= Write(game / "Data/Musics/level2.mod", Module("level2", 5, {2, 10, 7, 5}, 2));
    // These two exist only inside the archive. The braces are evaluated from left to right, and
    // "level4.mod" takes its drum noise after the modules above.
    ok &= Write(game / "musics.dat",
                StoredZip({{"level3.ogg", OggBytes(Tune(10.0, 132, chordsB, melodyA), 2, kRate)},
                           {"level4.mod", Module("level4", 4, {0, 5, 7, 3}, -3)}}));
    // The file names are repeated here by hand, so renaming a music file above means changing it
    // here too.
    const std::string musics =
        "<root>\n"
        "  <MusicPack name=\"musics.dat\"/>\n"
        "  <Music name=\"Intro\"><Stream filename=\"intro.ogg\"/></Music>\n"
        "  <Music name=\"Menu\"><Module filename=\"menu.mod\" pos=\"0\"/></Music>\n"
        "  <Music name=\"Level1\">\n"
        "    <Stream filename=\"level1a.ogg\"/>\n"
        "    <Stream filename=\"level1b.wav\"/>\n"
        "    <Stream filename=\"level1c.ogg\"/>\n"
        "  </Music>\n"
        "  <!-- pos: low word the order, high word the row: this starts at the second pattern -->\n"
        "  <Music name=\"Level2\"><Module filename=\"level2.mod\" pos=\"1\"/></Music>\n"
        "  <Music name=\"Level3\"><Stream filename=\"level3.ogg\"/></Music>\n"
        "  <Music name=\"Level4\"><Module filename=\"level4.mod\"/></Music>\n"
        "  <!-- A station on this machine; no level plays it unless one is running there. -->\n"
        "  <Music name=\"Radio\"><Radio url=\"http://127.0.0.1:8000/live\"/></Music>\n"
        "</root>\n";
    ok &= Write(game / "Data/xml/musics.xml", musics);
    return ok ? 0 : 1;
}
