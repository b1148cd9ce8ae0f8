// CZIPFile: reader of the game's archives ("Textures.dat", "Models.dat", "sounds.dat",
// "musics.dat"): ZIP files of stored entries, walked record by record from the start (there is
// no index), entries found by name without regard to case. Records are checked against the
// file: an entry that is compressed, streamed, cut short or larger than the file is refused,
// and the walk always moves forward, so a damaged archive ends the walk instead of hanging it.
#pragma once

#include <cstdint>
#include <cstdio>
#include <functional>
#include <string>
#include <vector>

#include "platform/win32/windows.h"

class CZIPFile {
public:
    static constexpr int kMaxNameLength = 255;

    CZIPFile() = default;
    virtual ~CZIPFile();
    CZIPFile(const CZIPFile&) = delete;
    CZIPFile& operator=(const CZIPFile&) = delete;

    HRESULT Open(const char* path);
    // E_FAIL when nothing is open.
    HRESULT Close();
    bool IsOpen() const { return m_File != nullptr; }

    // The first entry of that name; on success the file stands at its data and
    // GetDataOffset/GetEntrySize describe it. E_FAIL when nothing is open, the name is null,
    // or no usable stored entry of that name comes before the walk ends.
    HRESULT Find(const char* name);
    // Find, then the entry's bytes in a new buffer the caller frees with delete[] (a buffer of
    // size 0 for an empty entry). E_FAIL for an empty name, a failed Find or a short read.
    HRESULT Read(const char* name, BYTE** buffer, DWORD* length);
    HRESULT Read(const char* name, std::vector<BYTE>& out);
    // Opens the archive into this object (it stays open until Close) and calls back once with
    // each record's name in file order. E_FAIL for a null path or callback or when the file
    // cannot be opened.
    HRESULT ForEachEntry(const char* path, const std::function<void(const std::string&)>& callback);

    // Where the data of the entry last found starts in the archive file, and its size: a reader
    // of its own (the sound system) can take the entry from the archive at this region.
    uint64_t GetDataOffset() const { return m_DataOffset; }
    uint32_t GetEntrySize() const { return m_EntrySize; }

private:
    struct Record;
    bool ReadRecord(uint64_t position, Record& record);
    // Reads up to n bytes at the position through a window of the file, so that walking many
    // small records costs few system calls. Returns the bytes read.
    size_t ReadAt(uint64_t position, void* out, size_t n);

    FILE* m_File = nullptr;
    std::vector<BYTE> m_Window;
    uint64_t m_WindowStart = 0;
    size_t m_WindowLength = 0;
    uint64_t m_FileSize = 0;
    uint64_t m_DataOffset = 0;
    uint32_t m_EntrySize = 0;
};
