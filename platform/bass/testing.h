// Hooks for tests into the audio library. Game code never includes this.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>

namespace zn::bass::testing {

// In manual mode the output device plays silence and channels advance only through MixFrames,
// so a test reads exactly the frames the device would have played. Set it before BASS_Init.
void SetManualOutput(bool manual);
// Mixes the next frames (16-bit stereo, interleaved) as the output would; silence while the
// output is paused or stopped.
void MixFrames(int16_t* stereo, size_t frames);
// Returns once every sync queued so far has been called.
void WaitForSyncs();

// Channels (of samples, streams and modules) and samples alive in the library now.
size_t LiveChannels();
size_t LiveSamples();

// What a radio connection makes of a station's answer, without a connection: with httpHeaders
// the bytes up to the first empty line are header lines (as libcurl hands them over, one by
// one), else the answer is taken as a body that may start "ICY 200 OK"; the body is then handed
// over in pieces of the given size. The stream's header tags and last metadata text come back
// in tags and meta; the result is the number of decoded samples kept, or -1 when the answer was
// refused.
long FeedRadioAnswer(const uint8_t* data, size_t size, bool httpHeaders, size_t piece,
                     std::string* tags, std::string* meta);

}  // namespace zn::bass::testing
