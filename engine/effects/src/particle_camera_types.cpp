// The camera-facing types whose particles live and respawn each on their own: smoke rising from
// its source, a tornado turning up a bent column, and a trail of sparks left behind a moving
// owner. All three draw as billboards.
#include <algorithm>
#include <cmath>

#include "engine/effects/src/particle_types.h"

namespace zn::particles {

// Writes one triangle for each live particle, going from the end of the live list to its front.
// The room check comes before the first write, so a refusal leaves the buffer untouched and the
// same effect can be filled again after a flush.
bool FillBillboards(znParticleInstanceDX* instance, znParticleVertex** write, int* count, int bound,
                    const D3DXMATRIX& inverseView)
{
    if (!HasRoom(instance, count, bound)) return false;
    const CameraAxes axes = AxesOf(inverseView);
    // Kept because the writes below move the pointer on, and Finish is given both ends of what was
    // written.
    znParticleVertex* start = *write;
    znParticle** live = instance->CurrentList();
    for (int i = instance->LiveCount() - 1; i >= 0; --i) {
        const znParticle& p = *live[i];
        PutTriangle(*write, p.position, p.size, p.aspect, axes.right, axes.up, p.colour);
    }
    return Finish(start, write, count, bound);
}

// ---- smoke

namespace {

// What all puffs of one update share, worked out once. It refers to the description and must not
// outlive the call.
struct SmokeFrame {
    const znParticleDesc& desc;
    D3DXVECTOR3 p, d, e1, e2;
    float height, theta, halfWidth, fade;
};

// Puts a puff at a random point of a square across the direction, then moves it up to push along
// its own leaning path. The first fill passes the full height, so the column stands at once; a
// respawn passes a fifth of it, so new puffs begin near the source.
void PlaceSmoke(const SmokeFrame& f, znParticle& p, float push)
{
    const float r1 = RandomFloat(-f.halfWidth, f.halfWidth);
    const float r2 = RandomFloat(-f.halfWidth, f.halfWidth);
    const D3DXVECTOR3 offset = f.e1 * r2 + f.e2 * r1;
    p.position = f.p + offset;
    p.direction = f.d;
    // Each puff leans outward by up to the angle.
    const float lean = RandomFloat(-f.theta, f.theta);
    // The axis is perpendicular to both the offset and the direction, so the puff leans within the
    // plane that holds them both.
    if (lean != 0) RotateAbout(p.direction, GetNormalized(CrossProduct(offset, f.d)), lean);
    p.position += p.direction * RandomFloat(0, push);
    // The source's place at this moment is remembered, so later movement of the owner does not
    // change how high this puff has risen.
    p.anchor = f.p;
    p.size = f.desc.m_Size;
    // A random timer keeps puffs placed in the same frame from fading in step.
    p.timer = RandomFloat(0, f.fade);
    p.colour = WithAlpha(kWhite, AlphaOf(Ratio(f.fade - p.timer, f.fade, 1)));
    p.state = 1;
}

}  // namespace

int UpdateSmoke(znParticleInstanceDX* instance, float ms)
{
    const znParticleDesc& desc = *instance->m_Desc;
    const D3DXVECTOR3 p = instance->UpdatePosition(true);
    SmokeFrame f{desc, p, desc.m_Vectors[0], {}, {}, desc.m_Params[0], 0, 0, desc.m_Params[3]};
    f.theta = desc.m_Params[1] * kPi / 180.0f;
    // A step longer than the fade restarts a running smoke and ends a stopping one.
    if (ms > f.fade) instance->SetLiveCount(0);
    // The two vectors span the plane across the direction. The second is built from the first, so
    // the order matters.
    f.e1 = GetPerpendicularUnit(f.d);
    f.e2 = CrossProduct(f.d, f.e1);
    f.halfWidth = desc.m_Params[2] / 2;
    // With a width of 0 each offset would be zero, and PlaceSmoke would have no axis to lean a
    // puff about.
    if (f.halfWidth == 0) f.halfWidth = 0.1f;
    const bool stopping = instance->IsStopping();
    // The speed is per second and the step in milliseconds: a speed of 50 over 20 ms moves a puff
    // by 1.
    const float travel = desc.m_Speed * ms / 1000.0f;
    return RunFrame(
        instance, false, [&](znParticle& particle) { PlaceSmoke(f, particle, f.height); },
        [&](znParticle& particle) {
            particle.position += particle.direction * travel;
            return LifeStep(
                particle, ms, f.fade, stopping,
                [&](znParticle& q, float* timer) {
                    // Height is measured along the source's direction, not along the leaning path,
                    // so a puff that leans further travels longer before it passes the top.
                    if (Dot(f.d, q.position - q.anchor) <= f.height) return false;
                    *timer = RandomFloat(0, f.fade);
                    return true;
                },
                [&](znParticle& q) { PlaceSmoke(f, q, f.height * 0.2f); });
        });
}

// ---- tornado

namespace {

// The shared values of one update. The slope is the gain in radius per unit of height, and a level
// is a fifth of the height.
struct TornadoFrame {
    const znParticleDesc& desc;
    D3DXVECTOR3 p, d, e1, e2;
    float height, slope, baseLimit, level, fade, radiusBig;
};

// Gives a random unit direction across the column. The size of the range drops out when the vector
// is normalised.
D3DXVECTOR3 RandomAcross(const TornadoFrame& f)
{
    const float a = RandomFloat(-f.radiusBig, f.radiusBig);
    const float b = RandomFloat(-f.radiusBig, f.radiusBig);
    return GetNormalized(f.e1 * a + f.e2 * b);
}

// Rebuilds the position from the height in work[0], the base distance in work[1] and the
// direction, so callers change only those. With a height of 100 a level is 20: a particle at 35
// rounds to level 2 and lies 5 below it, and a slope of 0.2 shifts it by -1 along that level's
// bend.
void PlaceTornado(const TornadoFrame& f, const std::vector<D3DXVECTOR3>& spine, znParticle& p)
{
    // The column has five levels, each bent its own way. A height of 0 in a file must not pick
    // a level outside them.
    float nearest = std::round(p.work[0] / f.level);
    if (!(nearest >= 0)) nearest = 0;  // also NaN
    const int level = int(std::min(nearest, 4.0f));
    const float along = p.work[0] - float(level) * f.level;
    p.position = p.anchor + f.d * p.work[0] + p.direction * (p.work[0] * f.slope + p.work[1]) +
                 spine[size_t(level)] * (along * f.slope);
}

void SpawnTornado(const TornadoFrame& f, const std::vector<D3DXVECTOR3>& spine, znParticle& p)
{
    p.direction = RandomAcross(f);
    p.work[0] = RandomFloat(0, f.height);
    p.work[1] = RandomFloat(0, f.baseLimit);
    p.anchor = f.p;
    // PlaceTornado reads the direction, both work values and the anchor, so they must all be set
    // before it.
    PlaceTornado(f, spine, p);
    p.size = f.desc.m_Size;
    p.timer = RandomFloat(0, f.fade);
    p.colour = WithAlpha(kWhite, AlphaOf(Ratio(f.fade - p.timer, f.fade, 1)));
    p.state = 1;
}

}  // namespace

int UpdateTornado(znParticleInstanceDX* instance, float ms)
{
    const znParticleDesc& desc = *instance->m_Desc;
    const D3DXVECTOR3 p = instance->UpdatePosition(true);
    TornadoFrame f{desc,
                   p,
                   desc.m_Vectors[0],
                   {},
                   {},
                   desc.m_Params[0],
                   0,
                   0,
                   0,
                   desc.m_Params[3],
                   desc.m_Params[2]};
    // The radius at the foot. Growing from 2 to 10 over a height of 40 gives a slope of 0.2.
    const float small = desc.m_Params[1];
    // A column without height has no slope.
    f.slope = f.height > 0 ? (f.radiusBig - small) / f.height : 0.0f;
    f.baseLimit = std::min(small, f.radiusBig);
    // Keeps the particles of a column with a pointed foot from all starting on its axis.
    if (f.baseLimit == 0) f.baseLimit = 0.1f;
    f.level = f.height / 5;
    // Must come before the test of the live count below: an emptied column that is not stopping
    // also gets new bends.
    if (ms > f.fade) instance->SetLiveCount(0);
    f.e1 = GetPerpendicularUnit(f.d);
    f.e2 = CrossProduct(f.d, f.e1);
    std::vector<D3DXVECTOR3>& spine = instance->m_Spine;
    const bool stopping = instance->IsStopping();
    const float spin = desc.m_Params[4] * ms / 1000.0f;
    const float rise = desc.m_Speed * ms / 1000.0f;
    if (instance->LiveCount() == 0 && !stopping) {
        spine.resize(5);
        for (D3DXVECTOR3& bend : spine) bend = RandomAcross(f);
    } else if (spine.size() == 5) {
        // The bends live in the instance because they carry on from frame to frame, at half the
        // particles' turning speed.
        for (D3DXVECTOR3& bend : spine) RotateAbout(bend, f.d, spin / 2);
    }
    // PlaceTornado indexes the bends up to 4, so nothing may be placed without all five.
    if (spine.size() != 5) return 0;  // stopped before it ever ran
    return RunFrame(
        instance, false, [&](znParticle& particle) { SpawnTornado(f, spine, particle); },
        [&](znParticle& particle) {
            // Height and direction change first, then the position follows from them, and the life
            // test sees the new height.
            particle.work[0] += rise;
            RotateAbout(particle.direction, f.d, spin);
            PlaceTornado(f, spine, particle);
            return LifeStep(
                particle, ms, f.fade, stopping,
                [&](znParticle& q, float* timer) {
                    if (!(q.work[0] > f.height)) return false;
                    *timer = RandomFloat(0, f.fade);
                    return true;
                },
                [&](znParticle& q) { SpawnTornado(f, spine, q); });
        });
}

// ---- trail

namespace {

// Colour, alpha and size all follow the timer. With a fade of 1000 and 250 left, k is 0.75: the
// colour is three quarters of the way to the second one, alpha is 63 and the size a quarter.
void TrailColour(const znParticleDesc& desc, float fade, znParticle& p)
{
    const float k = Ratio(fade - p.timer, fade, 1);
    p.colour = WithAlpha(BlendColour(desc.m_Colour1, desc.m_Colour2, k), AlphaOf(1 - k));
    p.size = (1 - k) * desc.m_Size;
}

// Drops a spark near the owner's present position. Nothing moves it afterwards, which is what
// leaves the trail. Colour and size are not set here, so TrailColour has to follow.
void PlaceTrail(const znParticleDesc& desc, const D3DXVECTOR3& at, znParticle& p)
{
    const float first = RandomFloat(-1, 1);
    const float second = RandomFloat(-1, 1);
    // A point of a disc in the world's x-y plane around the owner.
    const D3DXVECTOR3 across = GetNormalized(D3DXVECTOR3(second, first, 0));
    p.work[0] = RandomFloat(0, desc.m_Params[1]);
    p.position = at + across * p.work[0];
    p.timer = RandomFloat(0, desc.m_Params[2]);
    p.state = 1;
}

}  // namespace

int UpdateTrail(znParticleInstanceDX* instance, float ms)
{
    const znParticleDesc& desc = *instance->m_Desc;
    const D3DXVECTOR3 p = instance->UpdatePosition(true);
    const float fade = desc.m_Params[2];
    const bool stopping = instance->IsStopping();
    return RunFrame(
        instance, true,
        [&](znParticle& particle) {
            PlaceTrail(desc, p, particle);
            TrailColour(desc, fade, particle);
        },
        [&](znParticle& particle) {
            particle.timer -= ms;
            if (particle.timer < 0) {
                // A stopping trail replaces no spark, so it is gone once the timers already
                // running are used up.
                if (stopping) {
                    particle.state = 0;
                    return false;
                }
                PlaceTrail(desc, p, particle);
            }
            // Runs after a respawn too, so that the new timer shows at once and not the old
            // spark's last colour.
            TrailColour(desc, fade, particle);
            return true;
        });
}

}  // namespace zn::particles
