// Hooks for tests into the audio library. Game code never includes this.
#pragma once

#include <cstddef>
#include <cstdint>

namespace zn::bass::testing {

// In manual mode the output device plays silence and channels advance only through MixFrames,
// so a test reads exactly the frames the device would have played. Set it before BASS_Init.
void SetManualOutput(bool manual);
// Mixes the next frames (16-bit stereo, interleaved) as the output would; silence while the
// output is paused or stopped.
void MixFrames(int16_t* stereo, size_t frames);
// Returns once every sync queued so far has been called.
void WaitForSyncs();

}  // namespace zn::bass::testing
