// Decoders behind the audio calls: bytes from a file region or memory in, float frames out.
#pragma once

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <memory>
#include <string>
#include <vector>

namespace zn::bass {

// Bytes of a whole file, a region of one (an archive entry) or a copy of memory.
class ByteSource {
public:
    virtual ~ByteSource() = default;
    virtual size_t Read(void* out, size_t bytes) = 0;
    virtual bool Seek(int64_t offset, int whence) = 0;
    virtual int64_t Tell() const = 0;
    virtual int64_t Size() const = 0;
};

// Opens path (as the game names it) and limits it to [offset, offset + length); length 0 means
// to the end. Null when the file does not open or the region lies outside it.
std::unique_ptr<ByteSource> OpenFileRegion(const char* path, uint64_t offset, uint64_t length);
std::unique_ptr<ByteSource> CopyMemory(const void* data, size_t length);

// Interleaved float frames of one or two channels at the decoder's own rate.
class Decoder {
public:
    virtual ~Decoder() = default;
    // Up to frames frames into out (frames x channels floats); 0 at the end, or, for a live
    // stream, when nothing has arrived yet (Ended() tells them apart).
    virtual size_t Read(float* out, size_t frames) = 0;
    virtual bool SeekFrame(uint64_t frame) = 0;
    virtual bool Ended() const { return true; }
    virtual bool Live() const { return false; }
    int rate = 44100;
    int channels = 2;
};

// A stream decoder for WAV and the other PCM files (libsndfile), OGG (vorbisfile) or MP3
// (mpg123), chosen by the first bytes. Null for anything else or a damaged header.
std::unique_ptr<Decoder> OpenStreamDecoder(std::unique_ptr<ByteSource> source);

// Tracker modules (MOD, XM, S3M, IT) through libopenmpt, rendered in stereo at rate.
class ModuleDecoder : public Decoder {
public:
    virtual void SetOrderRow(int order, int row) = 0;
    virtual void SetLooping(bool loop) = 0;
};
std::unique_ptr<ModuleDecoder> OpenModuleDecoder(ByteSource& source, int rate, bool ramping,
                                                 bool loop);

// Longest sample the library keeps in memory, in frames (about three minutes at 44.1 kHz).
constexpr size_t kMaxSampleFrames = size_t(1) << 23;

}  // namespace zn::bass
