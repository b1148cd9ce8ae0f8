/*
 * Turns the numbers the particle types work with into colours, directions, distances and vertices.
 * The colour functions clamp, so a fraction outside 0 to 1 ends at 0 or 255 and cannot spill into
 * a neighbouring channel. The vertex writers emit separate triangles through the caller's write
 * pointer and do not check for room, so callers test that first.
 */
#include <algorithm>
#include <cmath>

#include "engine/effects/src/particle_types.h"

namespace zn::particles {

namespace {

// Rounds to the nearest value where AlphaOf cuts off: 0.5 gives 128 here and 127 there. The limits
// are tested before the conversion, which is undefined for NaN.
int ChannelOf(float x)
{
    if (x >= 1.0f) return 255;
    if (!(x > 0.0f)) return 0;  // also NaN
    return int(std::lround(x * 255.0f));
}

}  // namespace

int AlphaOf(float fraction)
{
    const float a = fraction * 255.0f;
    if (!(a > 0.0f)) return 0;  // also NaN
    if (a >= 255.0f) return 255;
    return int(a);
}

// The result's alpha byte is 0, so callers add their own with WithAlpha.
D3DCOLOR BlendColour(D3DCOLOR from, D3DCOLOR to, float k)
{
    D3DCOLOR out = 0;
    for (int shift = 0; shift <= 16; shift += 8) {
        const float a = float((from >> shift) & 0xFF) / 255.0f;
        const float b = float((to >> shift) & 0xFF) / 255.0f;
        out |= D3DCOLOR(ChannelOf(a + k * (b - a))) << shift;
    }
    return out;
}

void RotateAbout(D3DXVECTOR3& v, const D3DXVECTOR3& axis, float angle)
{
    znQuaternion q;
    q.SetFromAxisAngle(axis.x, axis.y, axis.z, angle);
    q.Rotate(v);
}

D3DXVECTOR3 RandomBoxPoint(const znBox& box)
{
    // Separate statements fix the order of the draws; as constructor arguments their order would
    // be unspecified.
    const float z = RandomFloat(box.minimum.z, box.maximum.z);
    const float y = RandomFloat(box.minimum.y, box.maximum.y);
    const float x = RandomFloat(box.minimum.x, box.maximum.x);
    return D3DXVECTOR3(x, y, z);
}

// Gives 0 when the ray misses the box or the distance is not finite.
float DistanceToLeave(const znBox& box, const D3DXVECTOR3& from, const D3DXVECTOR3& direction)
{
    float nearT = 0, farT = 0;
    if (!IntersectRayBox(box, from, direction, &nearT, &farT)) return 0;
    return std::isfinite(farT) ? std::max(nearT, farT) : 0.0f;
}

// Parallel vectors have no cross product to use, so the world's y axis stands in. The result is
// not normalised.
D3DXVECTOR3 SideAxis(const D3DXVECTOR3& forward, const D3DXVECTOR3& direction)
{
    const D3DXVECTOR3 w = CrossProduct(forward, direction);
    return IsNearZero(w, 0.0001f) ? D3DXVECTOR3(0, 1, 0) : w;
}

void PutTriangle(znParticleVertex*& w, const D3DXVECTOR3& m, float s, float aspect,
                 const D3DXVECTOR3& a, const D3DXVECTOR3& b, D3DCOLOR colour, float k)
{
    const float width = s * aspect;
    // The base is the right-angled corner, and k slides the triangle around m: one third puts its
    // centroid there, one half the middle of its long side.
    const D3DXVECTOR3 base = m + (a * width - b * s) * k;
    Put(w, base + b * s, colour, 0, 1);
    Put(w, base - a * width, colour, 1, 0);
    Put(w, base, colour, 1, 1);
}

// Two triangles share the diagonal from c00 to c11. Each colour belongs to one u edge, so a quad
// can shade along u.
void PutQuad(znParticleVertex*& w, const D3DXVECTOR3& c00, const D3DXVECTOR3& c10,
             const D3DXVECTOR3& c11, const D3DXVECTOR3& c01, D3DCOLOR colour0, D3DCOLOR colour1,
             float u0, float u1, float v0, float v1)
{
    Put(w, c00, colour0, u0, v0);
    Put(w, c01, colour0, u0, v1);
    Put(w, c11, colour1, u1, v1);
    Put(w, c00, colour0, u0, v0);
    Put(w, c11, colour1, u1, v1);
    Put(w, c10, colour1, u1, v0);
}

}  // namespace zn::particles
