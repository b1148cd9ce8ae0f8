/*
 * Starts SDL video briefly to learn its driver, and from that judges whether windows would be
 * seen.
 */
#include "platform/win32/display.h"

#include "platform/win32/sdl_bridge.h"

#include <cstdlib>

namespace zn::win32 {

std::string VideoDriverName()
{
    if (!InitSdlVideo()) return std::string();
    const char* name = SDL_GetCurrentVideoDriver();
    // Copied before QuitSdlVideo, because the string belongs to SDL.
    std::string driver = name ? name : "";
    QuitSdlVideo();
    return driver;
}

bool HasDisplayOrAskedDriver()
{
    const char* asked = std::getenv("SDL_VIDEODRIVER");
    if (asked && *asked) return true;
    const std::string driver = VideoDriverName();
    return !driver.empty() && driver != "offscreen" && driver != "dummy";
}

}  // namespace zn::win32
