/*
 * Finds entries in a ZIP archive by walking its local file records from offset 0, and copies out
 * the bytes of those that are stored uncompressed. Open comes first; both Read methods go through
 * Find, which leaves the file position at the entry's data for the fread that follows. Headers and
 * names are read through a buffered window that moves the same file position, so what Find sets up
 * lasts only until the window is next refilled.
 */
#include "engine/core/zip_file.h"

#include <cstring>
#include <sys/types.h>

#include "engine/core/text.h"

namespace {
constexpr uint32_t kLocalHeaderSignature = 0x04034B50;
constexpr size_t kHeaderSize = 30;
constexpr uint16_t kMethodStored = 0;
constexpr uint16_t kFlagDataDescriptor = 0x0008;  // sizes follow the data: unknown here
constexpr size_t kWindowSize = 64 * 1024;

// Built from single bytes, so neither alignment nor the host's byte order matters: the bytes 50 4B
// give 0x4B50.
uint16_t Le16(const unsigned char* p) { return static_cast<uint16_t>(p[0] | p[1] << 8); }
uint32_t Le32(const unsigned char* p)
{
    // The casts come before the shifts because a plain byte promotes to a signed int, where a top
    // byte of 128 or more shifted by 24 would reach the sign bit.
    return static_cast<uint32_t>(p[0]) | static_cast<uint32_t>(p[1]) << 8 |
           static_cast<uint32_t>(p[2]) << 16 | static_cast<uint32_t>(p[3]) << 24;
}

bool NamesEqual(const char* a, size_t length, const char* b)
{
    // The archive's name is measured by its header, not by a terminator. Equal lengths are settled
    // first, so the loop stays inside both names; only A to Z are folded.
    if (std::strlen(b) != length) return false;
    for (size_t i = 0; i < length; ++i) {
        char x = a[i], y = b[i];
        if (x >= 'A' && x <= 'Z') x = static_cast<char>(x - 'A' + 'a');
        if (y >= 'A' && y <= 'Z') y = static_cast<char>(y - 'A' + 'a');
        if (x != y) return false;
    }
    return true;
}
}  // namespace

// One local file record as read from the archive.
struct CZIPFile::Record {
    uint16_t flags = 0;
    uint16_t method = 0;
    uint32_t size = 0;  // compressed size: the data's length in the file
    uint16_t nameLength = 0;
    size_t nameRead = 0;  // bytes of the name actually read (0 for a name too long)
    char name[kMaxNameLength + 1] = {};
    uint64_t dataOffset = 0;
    // The data lies wholly inside the file, so the next record starts right after it.
    bool dataInFile = false;

    bool NameTooLong() const { return nameLength > kMaxNameLength; }
    bool Streamed() const { return (flags & kFlagDataDescriptor) != 0; }
    // Only stored entries whose bytes are all in the file are handed out.
    bool Usable() const { return method == kMethodStored && !Streamed() && dataInFile; }
    // Whether the walk can go on past this record.
    bool CanContinue() const { return dataInFile && !Streamed(); }
    // A record at 0 with a 5-byte name, no extra field and 100 data bytes has its data at 35 and
    // its successor at 135.
    uint64_t Next() const { return dataOffset + size; }
};

CZIPFile::~CZIPFile()
{
    if (m_File) std::fclose(m_File);
}

HRESULT CZIPFile::Open(const char* path)
{
    if (m_File) Close();
    std::u16string wide;
    if (!ToWide(path, wide, CP_ACP)) return E_FAIL;
    m_File = _wfopen(wide.c_str(), u"rb");
    if (!m_File) return E_FAIL;
    // If the size cannot be found it stays 0. Open still succeeds, but ReadRecord then refuses the
    // first header and the walk finds nothing.
    m_FileSize = 0;
    if (fseeko(m_File, 0, SEEK_END) == 0) {
        off_t end = ftello(m_File);
        if (end > 0) m_FileSize = static_cast<uint64_t>(end);
    }
    fseeko(m_File, 0, SEEK_SET);
    // An empty window forces the next read to refill, so bytes of a previously opened file are not
    // served for this one.
    m_WindowLength = 0;
    m_DataOffset = 0;
    m_EntrySize = 0;
    return S_OK;
}

HRESULT CZIPFile::Close()
{
    if (!m_File) return E_FAIL;
    std::fclose(m_File);
    m_File = nullptr;
    m_FileSize = 0;
    m_WindowLength = 0;
    return S_OK;
}

size_t CZIPFile::ReadAt(uint64_t position, void* out, size_t n)
{
    // A request must fit the window whole. With a full window from 0, a 30-byte header at 65520
    // would end at 65550, past 65536, so the window is reloaded from 65520.
    if (position < m_WindowStart || position + n > m_WindowStart + m_WindowLength) {
        m_Window.resize(kWindowSize);
        m_WindowStart = position;
        // Zeroed before the seek, so that a failed seek leaves an empty window rather than old
        // bytes under the new start.
        m_WindowLength = 0;
        if (fseeko(m_File, static_cast<off_t>(position), SEEK_SET) != 0) return 0;
        m_WindowLength = std::fread(m_Window.data(), 1, kWindowSize, m_File);
    }
    // Near the end of the file the window may hold less than was asked for; the count is cut to
    // that, and callers compare it with what they wanted.
    size_t available =
        position - m_WindowStart < m_WindowLength ? m_WindowLength - (position - m_WindowStart) : 0;
    size_t count = n < available ? n : available;
    if (count > 0) std::memcpy(out, m_Window.data() + (position - m_WindowStart), count);
    return count;
}

bool CZIPFile::ReadRecord(uint64_t position, Record& record)
{
    if (position + kHeaderSize > m_FileSize) return false;
    unsigned char header[kHeaderSize];
    if (ReadAt(position, header, kHeaderSize) != kHeaderSize) return false;
    if (Le32(header) != kLocalHeaderSignature) return false;  // the central directory begins
    // The walks reuse one Record, so the old name must go. The zeroed array also keeps a name of
    // up to 255 bytes terminated.
    record = Record();
    record.flags = Le16(header + 6);
    record.method = Le16(header + 8);
    record.size = Le32(header + 18);
    record.nameLength = Le16(header + 26);
    uint16_t extraLength = Le16(header + 28);
    if (!record.NameTooLong())
        record.nameRead = ReadAt(position + kHeaderSize, record.name, record.nameLength);
    record.dataOffset = position + kHeaderSize + record.nameLength + extraLength;
    // The first test keeps the subtraction from wrapping below zero. In a 200-byte file with data
    // at 150, a size of 60 fails because only 50 bytes remain.
    record.dataInFile =
        record.dataOffset <= m_FileSize && record.size <= m_FileSize - record.dataOffset;
    return true;
}

HRESULT CZIPFile::Find(const char* name)
{
    if (!m_File || !name) return E_FAIL;
    Record record;
    // Each record's successor lies at least a header further on, so the walk always ends.
    for (uint64_t position = 0; ReadRecord(position, record); position = record.Next()) {
        if (!record.NameTooLong()) {
            // An empty or cut-off name ends the search here, while ForEachEntry reports an empty
            // one and goes on.
            if (record.nameRead == 0 || record.nameRead < record.nameLength) break;
            // A match that is not usable does not settle the search: after a compressed entry, a
            // later stored one of the same name can still be found.
            if (NamesEqual(record.name, record.nameLength, name) && record.Usable()) {
                m_DataOffset = record.dataOffset;
                m_EntrySize = record.size;
                // Filling the window left the file position elsewhere, so it must be set for the
                // caller's fread.
                if (fseeko(m_File, static_cast<off_t>(record.dataOffset), SEEK_SET) != 0)
                    return E_FAIL;
                return S_OK;
            }
        }
        if (!record.CanContinue()) break;
    }
    return E_FAIL;
}

HRESULT CZIPFile::Read(const char* name, std::vector<BYTE>& out)
{
    // Cleared before the checks, so every failure leaves the vector empty.
    out.clear();
    if (!m_File || !name || !*name || FAILED(Find(name))) return E_FAIL;
    out.resize(m_EntrySize);
    if (m_EntrySize > 0 && std::fread(out.data(), 1, m_EntrySize, m_File) != m_EntrySize) {
        out.clear();
        return E_FAIL;
    }
    return S_OK;
}

HRESULT CZIPFile::Read(const char* name, BYTE** buffer, DWORD* length)
{
    if (!buffer || !length) return E_FAIL;
    // The caller's buffer and length are written only after a full read; a failure leaves both
    // untouched.
    if (!m_File || !name || !*name || FAILED(Find(name))) return E_FAIL;
    BYTE* data = new BYTE[m_EntrySize > 0 ? m_EntrySize : 1];
    if (m_EntrySize > 0 && std::fread(data, 1, m_EntrySize, m_File) != m_EntrySize) {
        delete[] data;
        return E_FAIL;
    }
    *buffer = data;
    *length = m_EntrySize;
    return S_OK;
}

HRESULT CZIPFile::ForEachEntry(const char* path,
                               const std::function<void(const std::string&)>& callback)
{
    if (!path || !callback || FAILED(Open(path))) return E_FAIL;
    Record record;
    // Each step works from its own offset, so the callback may call Find or Read on this object
    // without disturbing the walk.
    for (uint64_t position = 0; ReadRecord(position, record); position = record.Next()) {
        // An empty name is reported as such; a name longer than the buffer is not reported.
        if (!record.NameTooLong()) callback(std::string(record.name, record.nameRead));
        // Ending early at a record that cannot be passed still counts as success; its name has
        // already been reported.
        if (!record.CanContinue()) break;
    }
    return S_OK;
}
