// A small mutating fuzz driver for targets written against the libFuzzer entry point, so that
// they build with g++ and run for a bounded time under the sanitizers.
//
//   target CORPUS_DIR SECONDS
//
// Every seed runs once as it is, then mutated copies run until the time is up. The generator is
// seeded with a fixed value, so a failure found by one run is found again by the next; the input
// being run when a sanitizer stops the process is written to fuzz-crash.bin for replay.

#include <chrono>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <random>
#include <string>
#include <vector>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size);
extern "C" void __sanitizer_set_death_callback(void (*callback)(void)) __attribute__((weak));

namespace {

std::vector<uint8_t> g_current;

void SaveCurrent()
{
    std::ofstream("fuzz-crash.bin", std::ios::binary)
        .write(reinterpret_cast<const char*>(g_current.data()), std::streamsize(g_current.size()));
}

void Mutate(std::vector<uint8_t>& d, std::mt19937& rng)
{
    static const uint8_t kInteresting[] = {0x00, 0x01, 0x7F, 0x80, 0xFF, 0xFE, 0x10, 0x40};
    auto pick = [&](size_t n) {
        return n ? std::uniform_int_distribution<size_t>(0, n - 1)(rng) : 0;
    };
    const int edits = 1 + int(pick(8));
    for (int e = 0; e < edits; ++e) {
        switch (pick(7)) {
        case 0:
            if (!d.empty()) d[pick(d.size())] ^= uint8_t(1u << pick(8));
            break;
        case 1:
            if (!d.empty()) d[pick(d.size())] = kInteresting[pick(sizeof kInteresting)];
            break;
        case 2:
            if (d.size() >= 4) {  // a random 32-bit word: counts and lengths
                size_t at = pick(d.size() - 3);
                uint32_t v = pick(2) ? uint32_t(rng()) : uint32_t(pick(4)) * 0x7FFFFFFFu;
                for (int i = 0; i < 4; ++i) d[at + i] = uint8_t(v >> (8 * i));
            }
            break;
        case 3:
            d.insert(d.begin() + std::ptrdiff_t(pick(d.size() + 1)), uint8_t(rng()));
            break;
        case 4:
            if (!d.empty()) {
                size_t at = pick(d.size()), len = 1 + pick(std::min<size_t>(d.size() - at, 64));
                d.erase(d.begin() + std::ptrdiff_t(at), d.begin() + std::ptrdiff_t(at + len));
            }
            break;
        case 5:
            if (!d.empty()) d.resize(pick(d.size()));
            break;
        case 6:
            if (!d.empty() && d.size() < (1u << 20)) {
                size_t at = pick(d.size()), len = 1 + pick(std::min<size_t>(d.size() - at, 64));
                std::vector<uint8_t> chunk(d.begin() + std::ptrdiff_t(at),
                                           d.begin() + std::ptrdiff_t(at + len));
                d.insert(d.begin() + std::ptrdiff_t(pick(d.size() + 1)), chunk.begin(),
                         chunk.end());
            }
            break;
        }
    }
}

}  // namespace

int main(int argc, char** argv)
{
    if (argc < 3) {
        std::fprintf(stderr, "usage: %s CORPUS_DIR SECONDS\n", argv[0]);
        return 2;
    }
    if (__sanitizer_set_death_callback) __sanitizer_set_death_callback(SaveCurrent);

    std::vector<std::vector<uint8_t>> seeds;
    std::error_code ec;
    for (const auto& entry : std::filesystem::recursive_directory_iterator(argv[1], ec)) {
        if (!entry.is_regular_file()) continue;
        std::ifstream in(entry.path(), std::ios::binary);
        seeds.emplace_back(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
    }
    if (seeds.empty()) {
        std::fprintf(stderr, "no seed files in %s\n", argv[1]);
        return 2;
    }

    for (const auto& seed : seeds) {
        g_current = seed;
        LLVMFuzzerTestOneInput(g_current.data(), g_current.size());
    }

    std::mt19937 rng(0x51726e);
    const auto stop = std::chrono::steady_clock::now() + std::chrono::seconds(std::atoi(argv[2]));
    unsigned long runs = 0;
    while (std::chrono::steady_clock::now() < stop) {
        g_current = seeds[rng() % seeds.size()];
        Mutate(g_current, rng);
        LLVMFuzzerTestOneInput(g_current.data(), g_current.size());
        ++runs;
    }
    std::printf("%lu mutated inputs from %zu seeds\n", runs, seeds.size());
    return 0;
}
