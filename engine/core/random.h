// The game's own random numbers: a 15-bit generator (0 to 32767), seeded once at start-up with
// the millisecond clock. It is ours rather than the C library's so that every platform draws the
// same sequence; it does not take the name rand, so libraries in the process keep theirs.
// Game code that takes "rand() mod n" writes zn::rand() % n. The order in which an operation
// draws its values is part of its behaviour. Main thread only.
#pragma once

namespace zn {

constexpr int kRandMax = 32767;

// The next value, 0 to 32767.
int rand();
// Restarts the sequence; the generator starts as if seeded with 1.
void srand(unsigned seed);

}  // namespace zn

// a + (b - a) * rand() / 32768: from a up to but not including b (b > a).
float RandomFloat(float a, float b);
// The same expression rounded to the nearest integer, ties to even, so b itself can come out.
int RandomInt(int a, int b);
