/*
 * Decides whether the game may start by testing the display, then the current folder, then the
 * data inside it; the first failure is printed to err and returned as 1, so one run reports one
 * problem.
 */
#include "app/start_checks.h"

#include <filesystem>
#include <system_error>

#include "platform/win32/display.h"

int CheckStartConditions(FILE* err)
{
    if (!zn::win32::HasDisplayOrAskedDriver()) {
        std::fprintf(err, "qrn: no display found (DISPLAY and WAYLAND_DISPLAY name none that "
                          "opens); to run without one, set SDL_VIDEODRIVER=offscreen\n");
        return 1;
    }
    // Passing an error_code keeps these calls from throwing, so an unreadable folder also ends in
    // a message.
    std::error_code ec;
    const std::filesystem::path folder = std::filesystem::current_path(ec);
    if (ec) {
        std::fprintf(err, "qrn: the current folder cannot be read: %s\n", ec.message().c_str());
        return 1;
    }
    std::error_code missing;  // set for a name that is not there
    if (!std::filesystem::is_directory(folder / "Data", missing) ||
        !std::filesystem::is_regular_file(folder / "languages_utf8.xml", missing)) {
        std::fprintf(err,
                     "qrn: no game data in %s (the game reads Data/ and languages_utf8.xml from "
                     "the folder it starts in; scripts/play starts it in build/sample-game)\n",
                     folder.c_str());
        return 1;
    }
    return 0;
}
