#include "engine/core/random.h"

#include <climits>
#include <cmath>
#include <cstdint>

namespace zn {
namespace {
// A linear congruential generator giving the upper 15 bits of a 32-bit state, the classic
// sequence of desktop C runtimes: seed 1 starts 41, 18467, 6334...
uint32_t g_state = 1;
}  // namespace

int rand()
{
    g_state = g_state * 214013u + 2531011u;
    return static_cast<int>((g_state >> 16) & 0x7FFFu);
}

void srand(unsigned seed) { g_state = seed; }

}  // namespace zn

float RandomFloat(float a, float b)
{
    return a + (b - a) * static_cast<float>(zn::rand()) / 32768.0f;
}

int RandomInt(int a, int b)
{
    float fa = static_cast<float>(a), fb = static_cast<float>(b);
    float value = fa + (fb - fa) * static_cast<float>(zn::rand()) / 32768.0f;
    // Near the 32-bit limits the float rounds past them (INT_MAX becomes 2^31): stay inside.
    double rounded = std::nearbyint(static_cast<double>(value));
    if (rounded >= 2147483647.0) return INT_MAX;
    if (rounded <= -2147483648.0) return INT_MIN;
    return static_cast<int>(rounded);
}
