// The main of a fuzz target in the g++ builds, where libFuzzer does not exist: every file under
// the folders (or the files) named on the command line goes through LLVMFuzzerTestOneInput once,
// as libFuzzer does with files it is given. The seeds hold the inputs past runs found faults
// with, so this keeps them fixed under build-asan's sanitizers; the fuzzing itself is done by
// the clang build (scripts/fuzz).
//
//   target SEED_DIR_OR_FILE...

#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size);

int main(int argc, char** argv)
{
    if (argc < 2) {
        std::fprintf(stderr, "usage: %s SEED_DIR_OR_FILE...\n", argv[0]);
        return 2;
    }
    std::vector<std::filesystem::path> files;
    for (int i = 1; i < argc; ++i) {
        std::error_code ec;
        if (std::filesystem::is_regular_file(argv[i], ec)) {
            files.emplace_back(argv[i]);
            continue;
        }
        for (const auto& entry : std::filesystem::recursive_directory_iterator(argv[i], ec))
            if (entry.is_regular_file()) files.push_back(entry.path());
        if (ec) {
            std::fprintf(stderr, "cannot read %s: %s\n", argv[i], ec.message().c_str());
            return 2;
        }
    }
    if (files.empty()) {
        std::fprintf(stderr, "no seed files given\n");
        return 2;
    }
    std::sort(files.begin(), files.end());  // the same order on every machine
    for (const auto& path : files) {
        std::ifstream in(path, std::ios::binary);
        // Exactly the file's size, so that reading one byte past it is caught.
        const std::vector<uint8_t> bytes{std::istreambuf_iterator<char>(in),
                                         std::istreambuf_iterator<char>()};
        static const uint8_t kNothing = 0;  // libFuzzer never hands out a null pointer either
        std::fprintf(stderr, "%s\n", path.c_str());
        LLVMFuzzerTestOneInput(bytes.empty() ? &kNothing : bytes.data(), bytes.size());
    }
    std::printf("%zu seeds replayed\n", files.size());
    return 0;
}
