// A question Windows never needs asked: whether there is a desktop to show the game on. SDL falls
// back to its headless driver when it finds no display, and the game would run unseen.
#pragma once

#include <string>

namespace zn::win32 {

// The video driver SDL uses ("x11", "wayland", "offscreen"...), empty when none starts.
std::string VideoDriverName();
// True when windows would be seen: SDL found a display, or a driver was asked for by
// SDL_VIDEODRIVER (the tests ask for "offscreen").
bool HasDisplayOrAskedDriver();

}  // namespace zn::win32
