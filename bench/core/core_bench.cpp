// Engine-core timings: archive lookups by name (the reader walks the records from the start, so
// a lookup costs time in proportion to the entries before the wanted one) and number-list
// parsing. The baselines are what the same work costs without the format's constraints: a name
// index built once, and the C library's strtof over the same lists.
//
// Last line: the cost of one walked record at 50 000 entries over the cost at 500; a figure
// near 1 means lookups grow linearly with the archive, not faster.
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <random>
#include <string>
#include <unordered_map>
#include <unistd.h>
#include <vector>

#include "engine/core/parsing.h"
#include "engine/core/random.h"
#include "engine/core/zip_file.h"
#include "tests/engine/core/zip_test_archive.h"

namespace {

using Clock = std::chrono::steady_clock;

double Seconds(Clock::time_point since)
{
    return std::chrono::duration<double>(Clock::now() - since).count();
}

std::string EntryName(int i)
{
    return "textures/level" + std::to_string(i % 97) + "/brick_" + std::to_string(i) + ".png";
}

struct ZipResult {
    double perCallUs;
    double perRecordNs;
    double baselineNs;
};

ZipResult MeasureZip(const std::filesystem::path& folder, int entries)
{
    std::vector<zn::test::ZipEntry> list;
    list.reserve(entries);
    for (int i = 0; i < entries; ++i) {
        zn::test::ZipEntry e;
        e.name = EntryName(i);
        e.data = std::string(16 + i % 48, 'x');
        list.push_back(e);
    }
    std::string path = (folder / ("archive" + std::to_string(entries) + ".dat")).string();
    FILE* file = std::fopen(path.c_str(), "wb");
    std::string bytes = zn::test::MakeZip(list);
    std::fwrite(bytes.data(), 1, bytes.size(), file);
    std::fclose(file);

    CZIPFile zip;
    if (FAILED(zip.Open(path.c_str()))) std::exit(1);
    std::mt19937 pick(entries);
    const int lookups = std::max(20, 2000000 / entries);
    std::vector<int> wanted(lookups);
    long long walked = 0;
    for (int& w : wanted) {
        w = static_cast<int>(pick() % entries);
        walked += w + 1;
    }
    auto start = Clock::now();
    for (int w : wanted)
        if (FAILED(zip.Find(EntryName(w).c_str()))) std::exit(1);
    double elapsed = Seconds(start);

    // Baseline: the same lookups in an index of names to offsets made once.
    std::unordered_map<std::string, uint64_t> index;
    for (int i = 0; i < entries; ++i) index[EntryName(i)] = i;
    uint64_t sum = 0;
    const int baselineLookups = 200000;
    start = Clock::now();
    for (int i = 0; i < baselineLookups; ++i)
        sum += index.find(EntryName(wanted[i % lookups]))->second;
    double baseline = Seconds(start);
    if (sum == 42) std::puts("");

    return {elapsed / lookups * 1e6, elapsed / static_cast<double>(walked) * 1e9,
            baseline / baselineLookups * 1e9};
}

void MeasureParsing()
{
    std::vector<std::string> lists;
    zn::srand(7);
    for (int i = 0; i < 1000; ++i) {
        std::string s = "(" + std::to_string(zn::rand() % 100) + "." +
                        std::to_string(zn::rand() % 1000) + " " +
                        std::to_string(-(zn::rand() % 50)) + " " + std::to_string(zn::rand() % 7) +
                        ".25e1 " + std::to_string(zn::rand()) + ")";
        lists.push_back(s);
    }
    float out[4];
    const int rounds = 200;
    auto start = Clock::now();
    double total = 0;
    for (int r = 0; r < rounds; ++r)
        for (const std::string& s : lists) {
            ParseFloats(s.c_str(), out, 4, nullptr);
            total += out[0];
        }
    double ours = Seconds(start) / (rounds * lists.size()) * 1e9;

    start = Clock::now();
    for (int r = 0; r < rounds; ++r)
        for (const std::string& s : lists) {
            const char* p = s.c_str() + 1;
            char* end = nullptr;
            for (int k = 0; k < 4; ++k, p = end) out[k] = std::strtof(p, &end);
            total += out[0];
        }
    double baseline = Seconds(start) / (rounds * lists.size()) * 1e9;
    if (total == 0.5) std::puts("");
    std::printf(
        "ParseFloats, 1000 lists of 4 numbers: %.0f ns per list (strtof baseline %.0f ns)\n", ours,
        baseline);
}

}  // namespace

int main()
{
    std::filesystem::path folder =
        std::filesystem::temp_directory_path() / ("qrn-bench-core-" + std::to_string(getpid()));
    std::filesystem::create_directories(folder);
    double first = 0, last = 0;
    for (int entries : {500, 5000, 50000}) {
        ZipResult r = MeasureZip(folder, entries);
        std::printf("CZIPFile::Find, %6d entries: %10.2f us per call, %6.1f ns per record walked "
                    "(name-index baseline %.0f ns per call)\n",
                    entries, r.perCallUs, r.perRecordNs, r.baselineNs);
        if (entries == 500) first = r.perRecordNs;
        last = r.perRecordNs;
    }
    MeasureParsing();
    std::filesystem::remove_all(folder);
    std::printf("core: %.2f record-cost ratio 50000/500 (goal < 3, no quadratic growth)\n",
                last / first);
    return 0;
}
