// The main loop: a message pump on the main thread that, while the window is active, runs one
// pass of the game for every whole multiple of 17 ms that has accumulated.
#pragma once

#include <cstdint>

// Adds delta to the milliseconds not yet stepped. While they are 17 or less nothing runs, not
// even rendering, and false is returned. Otherwise the step is their largest multiple of 17
// (g_Step; no upper bound), the rest stays in g_StepRemainder, and true is returned.
bool AccumulateStep(uint32_t deltaMs);

// Play statistics, once per step while a game is played and not paused, and the one-shot
// automatic quality reduction when play has averaged fewer than 30 steps a second.
void UpdateFrameStats(int stepMs);

// Once per pass: false means skip this pass (a lost device).
bool CheckDevice();

// One pass of the game with a step of stepMs, in the game's order.
void RunPass(int stepMs);

// Pumps messages and runs passes until WM_QUIT; returns its exit code.
int RunMainLoop();
