// Hooks for tests into the physics stand-in. Game code never includes this.
#pragma once

namespace zn::px::testing {

// What is alive now in the process: SDK objects, scenes and actors (of every scene).
struct LiveObjects {
    long sdks, scenes, actors;
};
LiveObjects Live();

}  // namespace zn::px::testing
