// What the game checks before it starts, so that a start that could only run invisibly or
// without its data says why instead: Linux's counterpart of the Windows game always having a
// desktop and being started from its own folder.
#pragma once

#include <cstdio>

// 0 when the game can start; otherwise a line on err saying what is missing and 1:
// - no display: SDL found none and fell back to its headless driver, which nobody asked for
//   (SDL_VIDEODRIVER unset); asking for one ("offscreen", as the tests do) runs headless;
// - no game data: the current folder, where the game reads everything, has no "Data" folder
//   or no "languages_utf8.xml".
int CheckStartConditions(FILE* err);
