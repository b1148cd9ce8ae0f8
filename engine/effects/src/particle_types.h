// What the thirteen effect types share: their update and fill functions, the update frame (spawn
// on the first update, then one pass over the live list copying the survivors to the other
// list), the fade-in / main / fade-out / respawn life cycle of the continuous types, colour and
// alpha arithmetic that stays inside 0..255 whatever the numbers of a file, and the vertex shapes.
//
// Notation of the comments: P is the effect's refreshed position; random(a, b) the engine's
// uniform float; R, U, F the camera's right, up and forward vectors (rows of the inverse view).
#pragma once

#include <cmath>

#include "engine/core/random.h"
#include "engine/core/vector_math.h"
#include "engine/effects/particle_instance.h"

namespace zn::particles {

constexpr float kPi = 3.1415927f;
constexpr uint32_t kDescBit0 = 1;
constexpr uint32_t kDescBit1 = 2;
constexpr D3DCOLOR kWhite = 0xFFFFFFFF;
constexpr D3DCOLOR kClearWhite = 0x00FFFFFF;

// ---- per-type functions

int UpdateLeafFall(znParticleInstanceDX* instance, float ms);
int UpdateSmoke(znParticleInstanceDX* instance, float ms);
int UpdateTornado(znParticleInstanceDX* instance, float ms);
int UpdateOreol(znParticleInstanceDX* instance, float ms);
int UpdateWaterBubble(znParticleInstanceDX* instance, float ms);
int UpdateTrail(znParticleInstanceDX* instance, float ms);
int UpdateFirework(znParticleInstanceDX* instance, float ms);
int UpdateLaser(znParticleInstanceDX* instance, float ms);
int UpdateFlash(znParticleInstanceDX* instance, float ms);
int UpdateLightning(znParticleInstanceDX* instance, float ms);
int UpdateRain(znParticleInstanceDX* instance, float ms);
int UpdateLeafBlow(znParticleInstanceDX* instance, float ms);
int UpdateSnowfall(znParticleInstanceDX* instance, float ms);

bool FillBillboards(znParticleInstanceDX* instance, znParticleVertex** write, int* count, int bound,
                    const D3DXMATRIX& inverseView);
bool FillLeafFall(znParticleInstanceDX* instance, znParticleVertex** write, int* count, int bound,
                  const D3DXMATRIX& inverseView);
bool FillOreol(znParticleInstanceDX* instance, znParticleVertex** write, int* count, int bound,
               const D3DXMATRIX& inverseView);
bool FillWaterBubble(znParticleInstanceDX* instance, znParticleVertex** write, int* count,
                     int bound, const D3DXMATRIX& inverseView);
bool FillLaser(znParticleInstanceDX* instance, znParticleVertex** write, int* count, int bound,
               const D3DXMATRIX& inverseView);
bool FillFlash(znParticleInstanceDX* instance, znParticleVertex** write, int* count, int bound,
               const D3DXMATRIX& inverseView);
bool FillLightning(znParticleInstanceDX* instance, znParticleVertex** write, int* count, int bound,
                   const D3DXMATRIX& inverseView);
bool FillRain(znParticleInstanceDX* instance, znParticleVertex** write, int* count, int bound,
              const D3DXMATRIX& inverseView);
bool FillLeafBlow(znParticleInstanceDX* instance, znParticleVertex** write, int* count, int bound,
                  const D3DXMATRIX& inverseView);
bool FillSnowfall(znParticleInstanceDX* instance, znParticleVertex** write, int* count, int bound,
                  const D3DXMATRIX& inverseView);

// ---- numbers

// trunc(fraction x 255) kept to 0..255; NaN gives 0. Alphas come from file numbers (a fade of 0,
// a timer beyond its fade) and must never spill out of their byte.
int AlphaOf(float fraction);
// num / den, or whenNoTime when den (a fade time) is not above 0.
inline float Ratio(float num, float den, float whenNoTime)
{
    return den > 0 ? num / den : whenNoTime;
}
inline D3DCOLOR WithAlpha(D3DCOLOR colour, int alpha)
{
    return (colour & 0x00FFFFFF) | (D3DCOLOR(alpha) << 24);
}
// Channel-wise from + k (to - from) on red, green and blue as fractions of 255, converted back as
// 255 at 1 or more, 0 at 0 or less (NaN too), else the nearest whole number; alpha 0.
D3DCOLOR BlendColour(D3DCOLOR from, D3DCOLOR to, float k);

// ---- vectors

inline float Dot(const D3DXVECTOR3& a, const D3DXVECTOR3& b)
{
    return a.x * b.x + a.y * b.y + a.z * b.z;
}
inline float Length(const D3DXVECTOR3& v) { return std::sqrt(Dot(v, v)); }
// v turned about the axis by the angle (radians), through a quaternion.
void RotateAbout(D3DXVECTOR3& v, const D3DXVECTOR3& axis, float angle);
// z first, then y, then x, each uniform between the box's min and max on that axis.
D3DXVECTOR3 RandomBoxPoint(const znBox& box);
// The far crossing of the box from a point inside along the direction, or 0 when the ray finds
// no crossing or an infinite one (a zero direction): the particle then fades where it is.
float DistanceToLeave(const znBox& box, const D3DXVECTOR3& from, const D3DXVECTOR3& direction);
// The beam axis F x d, or (0, 1, 0) when that is about zero.
D3DXVECTOR3 SideAxis(const D3DXVECTOR3& forward, const D3DXVECTOR3& direction);

struct CameraAxes {
    D3DXVECTOR3 right, up, forward;
};
inline CameraAxes AxesOf(const D3DXMATRIX& inverseView)
{
    return {D3DXVECTOR3(inverseView._11, inverseView._12, inverseView._13),
            D3DXVECTOR3(inverseView._21, inverseView._22, inverseView._23),
            D3DXVECTOR3(inverseView._31, inverseView._32, inverseView._33)};
}

// ---- vertices

constexpr float kTriangleCentroid = 0.33333334f;

inline bool HasRoom(const znParticleInstanceDX* instance, const int* count, int bound)
{
    return int64_t(bound) - *count >= 3 * int64_t(instance->LiveCount());
}
// Advances the count by what was written since start and says whether it is within the bound.
inline bool Finish(znParticleVertex* start, znParticleVertex** write, int* count, int bound)
{
    *count += int(*write - start);
    return *count <= bound;
}
inline void Put(znParticleVertex*& w, const D3DXVECTOR3& p, D3DCOLOR colour, float u, float v)
{
    *w++ = {p.x, p.y, p.z, colour, u, v};
}
// The particle's triangle: centroid m, height s along b, width s x aspect along a; uv (0, 1),
// (1, 0), (1, 1) in vertex order.
void PutTriangle(znParticleVertex*& w, const D3DXVECTOR3& m, float s, float aspect,
                 const D3DXVECTOR3& a, const D3DXVECTOR3& b, D3DCOLOR colour,
                 float k = kTriangleCentroid);
// Two triangles over the corners c00 (u0, v0), c10 (u1, v0), c11 (u1, v1), c01 (u0, v1), each
// corner with its colour.
void PutQuad(znParticleVertex*& w, const D3DXVECTOR3& c00, const D3DXVECTOR3& c10,
             const D3DXVECTOR3& c11, const D3DXVECTOR3& c01, D3DCOLOR colour0, D3DCOLOR colour1,
             float u0, float u1, float v0, float v1);

// ---- the update frame

// Spawns every record, last first, when the list is empty (and the effect is not stopping, unless
// spawnWhileStopping); else advances every live particle, last entry first, keeping those that
// advance says survive. Returns the vertices needed.
template <class Spawn, class Advance>
int RunFrame(znParticleInstanceDX* instance, bool spawnWhileStopping, Spawn spawn, Advance advance)
{
    const bool stopping = instance->IsStopping();
    const int live = instance->LiveCount();
    if (live == 0) {
        if (spawnWhileStopping || !stopping) {
            for (int i = int(instance->m_Particles.size()) - 1; i >= 0; --i) {
                znParticle& p = instance->m_Particles[size_t(i)];
                spawn(p);
                instance->Append(&p);
            }
        }
        return 3 * instance->LiveCount();
    }
    znParticle** current = instance->CurrentList();
    znParticle** other = instance->OtherList();
    int kept = 0;
    for (int i = live - 1; i >= 0; --i) {
        znParticle* p = current[i];
        if (advance(*p)) other[kept++] = p;
    }
    instance->SwapLists(kept);
    // Played out: the effect is taken off at the next render pass and must not start again.
    if (kept == 0 && (spawnWhileStopping || stopping)) instance->m_Finished = true;
    return 3 * kept;
}

// One step of the continuous types' life cycle after the particle has moved: 1 fade in, 2 main
// phase until endTest(p, &timer) says it is over, 3 fade out, 4 respawned (or dropped while
// stopping). False once dropped.
template <class EndTest, class Respawn>
bool LifeStep(znParticle& p, float ms, float fade, bool stopping, EndTest endTest, Respawn respawn)
{
    switch (p.state) {
    case 1:
        p.timer -= ms;
        p.colour = WithAlpha(kWhite, AlphaOf(Ratio(fade - p.timer, fade, 1)));
        if (p.timer < 0) {
            p.timer = 0;
            p.colour = kWhite;
            p.state = 2;
        }
        break;
    case 2: {
        float timer = 0;
        if (endTest(p, &timer)) {
            p.state = 3;
            p.timer = timer;
        }
        break;
    }
    case 3:
        p.timer -= ms;
        p.colour = WithAlpha(kClearWhite, AlphaOf(Ratio(p.timer, fade, 0)));
        if (p.timer < 0) {
            p.timer = 0;
            p.colour = kClearWhite;
            p.state = 4;
        }
        break;
    case 4:
        if (stopping) {
            p.state = 0;
        } else {
            respawn(p);
            p.state = 1;
        }
        break;
    default:
        p.state = 0;
        break;
    }
    return p.state != 0;
}

}  // namespace zn::particles
