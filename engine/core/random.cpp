#include "engine/core/random.h"

#include <cmath>
#include <cstdint>

namespace zn {
namespace {
// A linear congruential generator giving the upper 15 bits of a 32-bit state, the classic
// sequence of desktop C runtimes: seed 1 starts 41, 18467, 6334...
uint32_t g_state = 1;
}  // namespace

int rand() {
    g_state = g_state * 214013u + 2531011u;
    return static_cast<int>((g_state >> 16) & 0x7FFFu);
}

void srand(unsigned seed) { g_state = seed; }

}  // namespace zn

float RandomFloat(float a, float b) {
    return a + (b - a) * static_cast<float>(zn::rand()) / 32768.0f;
}

int RandomInt(int a, int b) {
    float fa = static_cast<float>(a), fb = static_cast<float>(b);
    float value = fa + (fb - fa) * static_cast<float>(zn::rand()) / 32768.0f;
    return static_cast<int>(std::nearbyint(value));
}
