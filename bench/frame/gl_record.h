// The GL calls the Direct3D stand-in makes, recorded for one frame and replayed directly on
// OpenGL: the frame benchmark's baseline draws exactly the same pixels with the same state
// changes, without the game's and the stand-in's work in between.
//
// The stand-in's GL entry points are wrapped at link time (--wrap): each call goes through a
// wrapper here that, while recording, keeps a copy of the call with the data it points at,
// then makes the call. Client arrays are captured at the draw that reads them, so a replay
// does not depend on buffers the game fills again later.
#pragma once

#include <functional>
#include <memory>
#include <vector>

namespace zn::bench {

struct GlRecording {
    std::vector<std::function<void()>> calls;
    int draws = 0;
    int textureWork = 0;  // textures made, deleted or uploaded during the frame
};

void StartGlRecording();
std::unique_ptr<GlRecording> StopGlRecording();
void ReplayGl(const GlRecording& recording);
// glFinish, past the wrappers.
void FinishGl();

}  // namespace zn::bench
