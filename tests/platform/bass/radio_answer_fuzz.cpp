// Any bytes as an internet-radio station's answer: the header lines, the "ICY 200 OK" form and
// the interleaving of sound and metadata must neither crash nor hang nor keep more sound than
// the few seconds the stream buffers. The first byte picks the form and the size of the pieces
// the answer arrives in.
#include "platform/bass/testing.h"

#include <cstddef>
#include <cstdint>
#include <string>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    if (size < 1) return 0;
    const bool httpHeaders = (data[0] & 0x80) != 0;
    const size_t piece = 1 + size_t(data[0] & 0x7F) * 37;
    std::string tags, meta;
    const long kept =
        zn::bass::testing::FeedRadioAnswer(data + 1, size - 1, httpHeaders, piece, &tags, &meta);
    // Four seconds of 48 kHz stereo at most (the stream's own bound).
    if (kept > 4L * 48000 * 2) __builtin_trap();
    if (meta.size() > 255 * 16) __builtin_trap();
    return 0;
}
