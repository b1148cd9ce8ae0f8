// What each kind of the deferred command queue does when it runs: forces, velocities, poses,
// releases, shattering, spawning, teleporting, blasts, quakes, wind, meteors, thunderbolts, ball
// modes and the video-mode change. The queue lives in the world below; these handlers are
// plugged into it at start-up.
#pragma once

// Hands the command queue the handler of every kind that is posted.
void RegisterCommandKinds();

// The number of fragments a shattered actor breaks into: (mass / density) / 3 kept within 3..20
// (an infinite quotient is 20, one that is not a number or not above 0 is 3), then at least one
// more than the actor has shapes. Without a material the count is 10.
int ShatterFragmentCount(float mass, float density, bool hasMaterial, int shapeCount);
