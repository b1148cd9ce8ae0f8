// For fuzz targets whose parser reads a file by name: a scratch folder of the process (in memory
// under /dev/shm where it exists, as a target writes a file on every run), removed at exit.
#pragma once

#include <unistd.h>

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string>

namespace zn::fuzz {

inline const std::filesystem::path& ScratchDir()
{
    static const std::filesystem::path dir = [] {
        std::error_code ec;
        std::filesystem::path base = "/dev/shm";
        if (!std::filesystem::is_directory(base, ec)) base = std::filesystem::temp_directory_path();
        std::filesystem::path made = base / ("qrn-fuzz-" + std::to_string(getpid()));
        std::filesystem::create_directories(made);
        return made;
    }();
    static const bool removeAtExit = [] {
        std::atexit([] {
            std::error_code ec;
            std::filesystem::remove_all(dir, ec);
        });
        return true;
    }();
    (void)removeAtExit;
    return dir;
}

// Writes the bytes to name (folders made as needed) under the scratch folder; its full path.
inline std::string WriteScratch(const std::string& name, const uint8_t* data, size_t size)
{
    const std::filesystem::path path = ScratchDir() / name;
    std::filesystem::create_directories(path.parent_path());
    FILE* file = std::fopen(path.c_str(), "wb");
    if (!file) std::abort();
    if (size) std::fwrite(data, 1, size, file);
    std::fclose(file);
    return path.string();
}

inline std::string ReadScratch(const std::string& path)
{
    std::string bytes;
    if (FILE* file = std::fopen(path.c_str(), "rb")) {
        char buffer[4096];
        size_t n;
        while ((n = std::fread(buffer, 1, sizeof buffer, file)) > 0) bytes.append(buffer, n);
        std::fclose(file);
    }
    return bytes;
}

// The scratch folder as the game's wide paths take it (the folder name is ASCII).
inline std::u16string ScratchDirWide()
{
    const std::string narrow = ScratchDir().string();
    return std::u16string(narrow.begin(), narrow.end());
}

}  // namespace zn::fuzz
