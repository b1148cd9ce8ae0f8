// The in-memory stream the cooker writes and the SDK reads back. Reads never run past what
// was written: what is missing reads as zeros.
#include <cstdlib>
#include <cstring>

#include "platform/physx/physx.h"

// Writes append raw bytes to one growing buffer, and a separate cursor reads them back, so the two
// can be interleaved. The typed calls all go through storeBuffer and readBuffer, which copy values
// in the machine's own byte order with no tags or padding; reads must therefore follow the order
// and sizes of the writes. The stream owns the buffer, which comes from malloc and so goes back
// through free.
NxMemoryDualStream::~NxMemoryDualStream() { std::free(buffer_); }

NxU32 NxMemoryDualStream::getReadPosition() const
{
    return read_ ? static_cast<NxU32>(read_ - buffer_) : 0;
}

void NxMemoryDualStream::readBuffer(void* out, NxU32 size) const
{
    if (out == nullptr || size == 0) return;
    if (read_ == nullptr) read_ = buffer_;
    NxU32 pos = getReadPosition();
    // With 6 bytes written and the cursor at 4, a 4-byte read copies 2 bytes, zeroes the other 2
    // and leaves the cursor at 6.
    NxU32 avail = pos < length_ ? length_ - pos : 0;
    NxU32 n = size < avail ? size : avail;
    if (n) std::memcpy(out, read_, n);
    if (n < size) std::memset(static_cast<NxU8*>(out) + n, 0, size - n);
    read_ += n;
}

NxU8 NxMemoryDualStream::readByte() const
{
    NxU8 v;
    readBuffer(&v, sizeof v);
    return v;
}
NxU16 NxMemoryDualStream::readWord() const
{
    NxU16 v;
    readBuffer(&v, sizeof v);
    return v;
}
NxU32 NxMemoryDualStream::readDword() const
{
    NxU32 v;
    readBuffer(&v, sizeof v);
    return v;
}
NxF32 NxMemoryDualStream::readFloat() const
{
    NxF32 v;
    readBuffer(&v, sizeof v);
    return v;
}
NxF64 NxMemoryDualStream::readDouble() const
{
    NxF64 v;
    readBuffer(&v, sizeof v);
    return v;
}

NxStream& NxMemoryDualStream::storeBuffer(const void* data, NxU32 size)
{
    if (size == 0 || data == nullptr) return *this;
    if (static_cast<std::uint64_t>(length_) + size > capacity_) {
        // The spare 4096 bytes keep small writes from reallocating each time: the first 4-byte
        // write to an empty stream asks for 4100. If growing fails, the write is dropped whole and
        // the old contents stay.
        std::uint64_t want = static_cast<std::uint64_t>(length_) + size + 4096;
        if (want > 0xffffffffu) return *this;  // beyond what a u32 length can describe
        NxU8* grown = static_cast<NxU8*>(std::malloc(static_cast<size_t>(want)));
        if (grown == nullptr) return *this;
        if (length_) std::memcpy(grown, buffer_, length_);
        // Reading goes on where it was, in the new buffer.
        NxU32 readAt = getReadPosition();
        std::free(buffer_);
        buffer_ = grown;
        capacity_ = static_cast<NxU32>(want);
        read_ = buffer_ + readAt;
    }
    std::memcpy(buffer_ + length_, data, size);
    length_ += size;
    return *this;
}

NxStream& NxMemoryDualStream::storeByte(NxU8 b) { return storeBuffer(&b, sizeof b); }
NxStream& NxMemoryDualStream::storeWord(NxU16 w) { return storeBuffer(&w, sizeof w); }
NxStream& NxMemoryDualStream::storeDword(NxU32 d) { return storeBuffer(&d, sizeof d); }
NxStream& NxMemoryDualStream::storeFloat(NxF32 f) { return storeBuffer(&f, sizeof f); }
NxStream& NxMemoryDualStream::storeDouble(NxF64 f) { return storeBuffer(&f, sizeof f); }
