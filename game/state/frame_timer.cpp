/*
 * Feeds the multimedia timer's current reading to SampleFrameTimer and returns its delta.
 */
#include "game/state/game_state.h"

uint32_t GetFrameDelta() { return SampleFrameTimer(timeGetTime()); }
