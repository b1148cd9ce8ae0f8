// The continuous types that fill a region: bubbles growing on a plane, and rain, snow and blown
// leaves living in the effect's box (its position plus and minus half the "dimension", fixed when
// the effect starts).
#include <algorithm>
#include <cmath>

#include "engine/effects/src/particle_types.h"

namespace zn::particles {

// ---- water bubbles

namespace {

// Built anew in each update and shared by the first spawn and by later respawns. e1 and e2 span
// the plane square to the normal, lift is the signed offset from P to that plane, and reach is the
// largest radius a bubble can be placed at.
struct BubbleFrame {
    const znParticleDesc& desc;
    D3DXVECTOR3 p, normal, e1, e2;
    float lift, reach, fade;
};

// The plane normal is whatever the file wrote ("shadow_plane" is kept as written); a unit copy
// puts the bubbles in the plane through the shadow point however long the written one is.
BubbleFrame MakeBubbleFrame(znParticleInstanceDX* instance, const D3DXVECTOR3& p)
{
    const znParticleDesc& desc = *instance->m_Desc;
    BubbleFrame f{desc,
                  p,
                  GetNormalized(desc.m_Vectors[0]),
                  {},
                  {},
                  0,
                  desc.m_Params[1] / 2,
                  desc.m_Params[2]};
    f.e1 = GetPerpendicularUnit(f.normal);
    f.e2 = CrossProduct(f.normal, f.e1);
    // The dot product with a unit normal is the signed distance from P to the shadow plane: with
    // normal (0, 1, 0), P at height 5 and the shadow point at height 2, lift is -3. Without the
    // flag lift stays 0 and the plane runs through P itself.
    if (desc.m_Flags & kDescBit0) f.lift = Dot(f.normal, desc.m_Vectors[1] - p);
    return f;
}

// Also serves as the respawn, so it must reset everything the life cycle changes: size, state,
// colour and timer.
void PlaceBubble(const BubbleFrame& f, znParticle& b)
{
    b.direction = f.normal;
    const float r1 = RandomFloat(-f.reach, f.reach);
    const float r2 = RandomFloat(-f.reach, f.reach);
    const float r3 = RandomFloat(-f.reach, f.reach);
    // r3 and r2 only pick a heading in the plane, as their length is normalized away; r1 is the
    // signed distance along it. Bubbles therefore stay within a disc of radius reach and gather
    // toward its middle, because the distance, not the area, is uniform.
    b.position = f.p + f.normal * f.lift + GetNormalized(f.e1 * r3 + f.e2 * r2) * r1;
    b.size = RandomFloat(f.desc.m_Size * 0.25f, f.desc.m_Size * 0.5f);
    b.state = 1;
    b.colour = kClearWhite;
    // A timer shorter than the fade starts the fade-in part way: with a fade of 1000 and a timer
    // of 250, the next step shows about three quarters alpha. This keeps bubbles placed together
    // from appearing in unison.
    b.timer = RandomFloat(0, f.fade);
}

}  // namespace

// The position must be refreshed before the frame is built, since the frame is measured from it.
// Bubbles already placed are not moved, so when the effect travels they stay behind and only
// respawns appear at the new P.
int UpdateWaterBubble(znParticleInstanceDX* instance, float ms)
{
    const D3DXVECTOR3 p = instance->UpdatePosition(true);
    const BubbleFrame f = MakeBubbleFrame(instance, p);
    const bool stopping = instance->IsStopping();
    const float growth = f.desc.m_Speed * ms / 1000.0f;
    return RunFrame(
        instance, false, [&](znParticle& b) { PlaceBubble(f, b); },
        [&](znParticle& b) {
            // Growth runs in every state, so a bubble is larger than the desc's size while it
            // fades out. With size 2 and speed 1, one placed at 0.5 takes about 1.5 seconds to end
            // its main phase.
            b.size += growth;
            return LifeStep(
                b, ms, f.fade, stopping,
                [&](znParticle& q, float* timer) {
                    if (!(q.size > f.desc.m_Size)) return false;
                    *timer = RandomFloat(0, f.fade);
                    return true;
                },
                [&](znParticle& q) { PlaceBubble(f, q); });
        });
}

// The triangles lie flat in the bubble plane, built from the same normal and perpendicular as the
// update, so the camera matrix is not needed. When room is short it returns before anything is
// written, leaving the write pointer and count as they were.
bool FillWaterBubble(znParticleInstanceDX* instance, znParticleVertex** write, int* count,
                     int bound, const D3DXMATRIX&)
{
    if (!HasRoom(instance, count, bound)) return false;
    const D3DXVECTOR3 normal = GetNormalized(instance->m_Desc->m_Vectors[0]);
    const D3DXVECTOR3 a = GetPerpendicularUnit(normal);
    const D3DXVECTOR3 b = CrossProduct(normal, a);
    znParticleVertex* start = *write;
    znParticle** live = instance->CurrentList();
    for (int i = instance->LiveCount() - 1; i >= 0; --i) {
        const znParticle& bubble = *live[i];
        PutTriangle(*write, bubble.position, bubble.size, bubble.aspect, a, b, bubble.colour,
                    0.333f);
    }
    return Finish(start, write, count, bound);
}

// ---- rain

namespace {

// Direction and position must be set before the last line, which measures the drop's remaining
// path from them. The timer is the full fade, so a drop fades in from nothing.
void SpawnDrop(const znParticleDesc& desc, const znBox& box, znParticle& drop)
{
    drop.direction = desc.m_Vectors[1];
    drop.position = RandomBoxPoint(box);
    drop.size = RandomFloat(desc.m_Size * 0.25f, desc.m_Size);
    // Width is size times aspect: a drop of size 2 is 0.06 wide.
    drop.aspect = 0.03f;
    drop.state = 1;
    drop.colour = kClearWhite;
    drop.timer = desc.m_Params[2];
    drop.work[1] = RandomFloat(desc.m_Speed * 0.8f, desc.m_Speed);
    drop.work[0] = DistanceToLeave(box, drop.position, drop.direction);
}

}  // namespace

// The position is not refreshed here: drops live in the stored box and do not follow a moving
// owner.
int UpdateRain(znParticleInstanceDX* instance, float ms)
{
    const znParticleDesc& desc = *instance->m_Desc;
    const znBox& box = instance->m_Box;
    const float fade = desc.m_Params[2];
    const bool stopping = instance->IsStopping();
    return RunFrame(
        instance, false, [&](znParticle& drop) { SpawnDrop(desc, box, drop); },
        [&](znParticle& drop) {
            // Drops have their own speeds, so the step is worked out for each one and reused below
            // to shorten its remaining path by the amount it moved.
            const float step = drop.work[1] * ms / 1000.0f;
            drop.position += drop.direction * step;
            return LifeStep(
                drop, ms, fade, stopping,
                [&](znParticle& q, float* timer) {
                    // This test runs only in the main phase, so the path covered while fading in
                    // is not deducted. A drop whose distance came back as 0 begins to fade out on
                    // its first main step, provided the step is above 0.
                    q.work[0] -= step;
                    if (!(q.work[0] < 0)) return false;
                    q.work[0] = 0;
                    *timer = fade;
                    return true;
                },
                [&](znParticle& q) { SpawnDrop(desc, box, q); });
        });
}

bool FillRain(znParticleInstanceDX* instance, znParticleVertex** write, int* count, int bound,
              const D3DXMATRIX& inverseView)
{
    if (!HasRoom(instance, count, bound)) return false;
    const CameraAxes axes = AxesOf(inverseView);
    znParticleVertex* start = *write;
    znParticle** live = instance->CurrentList();
    for (int i = instance->LiveCount() - 1; i >= 0; --i) {
        const znParticle& drop = *live[i];
        // A thin streak along the fall, turned toward the camera.
        const D3DXVECTOR3 s = GetNormalized(CrossProduct(axes.right, drop.direction));
        // The two cross products leave the camera's right vector with its part along the fall
        // removed, and negated. With right (1, 0, 0) and fall (0, -1, 0), s is (0, 0, -1) and a is
        // (-1, 0, 0), so the width spreads across the screen and the length follows the fall.
        const D3DXVECTOR3 a = GetNormalized(CrossProduct(s, drop.direction));
        PutTriangle(*write, drop.position, drop.size, drop.aspect, a, drop.direction, drop.colour);
    }
    return Finish(start, write, count, bound);
}

// ---- snowfall: most flakes sway like a pendulum under their falling point.

namespace {

// Sets up the pendulum: work[2] is the swing angle in radians, work[3] the arm length of two to
// three flake sizes, and sway the swing's sense. Swaying flakes also fall more slowly than
// straight ones, at 0.4 to 0.6 of the speed against 0.8 to 1.
void SwayFlake(const znParticleDesc& desc, znParticle& flake)
{
    flake.work[2] = RandomFloat(-0.3f, 0.3f);
    // A sense of -1 makes the angle grow and 1 makes it shrink, so a new flake first swings toward
    // the middle.
    flake.sway = flake.work[2] < 0 ? -1 : 1;
    flake.work[3] = RandomFloat(2, 3) * desc.m_Size;
    flake.work[1] = RandomFloat(desc.m_Speed * 0.4f, desc.m_Speed * 0.6f);
}

// Leaves sway and the work values alone; the respawn relies on this to tell afterwards which kind
// of flake it has.
void PlaceFlake(const znParticleDesc& desc, const znBox& box, znParticle& flake)
{
    flake.direction = desc.m_Vectors[1];
    flake.position = RandomBoxPoint(box);
    flake.size = RandomFloat(desc.m_Size * 0.25f, desc.m_Size);
    flake.state = 1;
    flake.colour = kClearWhite;
    const float fade = desc.m_Params[2];
    flake.timer = RandomFloat(fade * 0.8f, fade);
}

}  // namespace

int UpdateSnowfall(znParticleInstanceDX* instance, float ms)
{
    const znParticleDesc& desc = *instance->m_Desc;
    const znBox& box = instance->m_Box;
    const float fade = desc.m_Params[2];
    const bool stopping = instance->IsStopping();
    // Seven in ten flakes sway (one fewer, as the count runs out on the last of them).
    int swaying = desc.m_Num * 7 / 10;
    return RunFrame(
        instance, false,
        [&](znParticle& flake) {
            PlaceFlake(desc, box, flake);
            // The counter is local to one update and matters only in the one that spawns the list.
            // With 10 flakes it starts at 7, so six sway and the other four fall straight. Later
            // updates go by each flake's sway value.
            if (--swaying > 0) {
                SwayFlake(desc, flake);
            } else {
                flake.work[1] = RandomFloat(desc.m_Speed * 0.8f, desc.m_Speed);
                flake.sway = 0;
                swaying = 0;
            }
            flake.work[0] = DistanceToLeave(box, flake.position, flake.direction) - flake.work[3];
        },
        [&](znParticle& flake) {
            const float step = flake.work[1] * ms / 1000.0f;
            flake.position += flake.direction * step;
            if (flake.sway != 0) {
                const float u = flake.work[2];
                // The swing is tied to the distance fallen and slows toward its ends: the bracket
                // is 1.005 at angle 0 and 0.255 at 0.3. The small 0.005 is added on top of the
                // linear falloff.
                const float w = step * 0.2f * ((0.4f - std::fabs(u)) / 0.4f + 0.005f);
                if (flake.sway < 0) {
                    if (std::fabs(u) > 0.3f) {
                        flake.sway = 1;
                        // The angle is put back just inside the limit as the sense flips. Left
                        // beyond 0.3, it would flip the sense again on the next update.
                        flake.work[2] = 0.295f;
                    } else {
                        flake.work[2] = u + w;
                    }
                } else if (std::fabs(u) > 0.3f) {
                    flake.sway = -1;
                    flake.work[2] = -0.295f;
                } else {
                    flake.work[2] = u - w;
                }
            }
            return LifeStep(
                flake, ms, fade, stopping,
                [&](znParticle& q, float* timer) {
                    q.work[0] -= step;
                    if (!(q.work[0] < 0)) return false;
                    q.work[0] = 0;
                    *timer = RandomFloat(fade * 0.8f, fade);
                    return true;
                },
                [&](znParticle& q) {
                    PlaceFlake(desc, box, q);
                    // A flake keeps its kind for life, since the swing only ever switches sway
                    // between -1 and 1. Zero marks a straight faller, so it must never be used as
                    // a swing sense.
                    if (q.sway != 0)
                        SwayFlake(desc, q);
                    else
                        q.work[1] = RandomFloat(desc.m_Speed * 0.8f, desc.m_Speed);
                    q.work[0] = DistanceToLeave(box, q.position, q.direction);
                });
        });
}

bool FillSnowfall(znParticleInstanceDX* instance, znParticleVertex** write, int* count, int bound,
                  const D3DXMATRIX& inverseView)
{
    if (!HasRoom(instance, count, bound)) return false;
    const CameraAxes axes = AxesOf(inverseView);
    znParticleVertex* start = *write;
    znParticle** live = instance->CurrentList();
    for (int i = instance->LiveCount() - 1; i >= 0; --i) {
        // Not const because anchor serves as scratch space for the turned arm, rewritten at each
        // fill. The falling point itself stays untouched, as the update goes on moving it.
        znParticle& flake = *live[i];
        D3DXVECTOR3 centre = flake.position;
        if (flake.sway != 0) {
            // The flake hangs from its falling point, swinging across the screen.
            flake.anchor = flake.direction;
            // The axis is square to both the camera's right and the fall, so the arm turns within
            // the plane those two span. At angle 0 the flake sits work[3] further along the fall.
            RotateAbout(flake.anchor, GetNormalized(CrossProduct(axes.right, flake.direction)),
                        flake.work[2]);
            centre += flake.anchor * flake.work[3];
        }
        PutTriangle(*write, centre, flake.size, flake.aspect, axes.right, axes.up, flake.colour);
    }
    return Finish(start, write, count, bound);
}

// ---- leaf blow: each leaf loops and tumbles along the direction around a centre in the box.

namespace {

// Traces a looping curve from phi (work[0]), rolling radius a and arm b. With a = 1 and b = 2, phi
// 0 puts the leaf 1 along up from the anchor, and phi pi puts it pi along d and 3 against up. The
// direction points from the leaf to the rolling centre, anchor + d * (a * phi).
void PlaceLeaf(const D3DXVECTOR3& d, const D3DXVECTOR3& up, znParticle& leaf)
{
    const float phi = leaf.work[0], a = leaf.work[1], b = leaf.work[2];
    leaf.position = leaf.anchor + d * (a * phi - b * std::sin(phi)) + up * (b * std::cos(phi) - a);
    leaf.direction = GetNormalized(leaf.anchor + d * (a * phi) - leaf.position);
}

void SpawnLeaf(const znParticleDesc& desc, const znBox& box, znParticle& leaf)
{
    const float radius = desc.m_Params[0];
    const float offset = desc.m_Params[1];
    const float fade = desc.m_Params[2];
    leaf.anchor = RandomBoxPoint(box);
    leaf.work[0] = RandomFloat(0, 3.1415925f);
    leaf.work[1] = RandomFloat(radius * 0.5f, radius);
    // An arm longer than the rolling radius is what makes the path loop back. With radius 2 and
    // offset 3, a leaf whose work[1] is 1.5 gets an arm between 1.5 and 2.5.
    leaf.work[2] = RandomFloat(leaf.work[1], leaf.work[1] + offset - radius);
    // Needs the anchor and the first three work values already set, as position and direction are
    // derived from them.
    PlaceLeaf(desc.m_Vectors[1], desc.m_Vectors[2], leaf);
    leaf.size = RandomFloat(desc.m_Size * 0.25f, desc.m_Size);
    leaf.state = 1;
    leaf.colour = kWhite;
    leaf.timer = RandomFloat(fade * 0.8f, fade);
}

// The comparisons are strict: a point on a face counts as outside, and a box with no thickness on
// one axis holds nothing.
bool InsideBox(const znBox& box, const D3DXVECTOR3& p)
{
    return p.x > box.minimum.x && p.x < box.maximum.x && p.y > box.minimum.y &&
           p.y < box.maximum.y && p.z > box.minimum.z && p.z < box.maximum.z;
}

}  // namespace

int UpdateLeafBlow(znParticleInstanceDX* instance, float ms)
{
    const znParticleDesc& desc = *instance->m_Desc;
    // It follows its owner, but its leaves keep to the box it started with.
    instance->UpdatePosition(true);
    const znBox& box = instance->m_Box;
    const float fade = desc.m_Params[2];
    const bool stopping = instance->IsStopping();
    const float turn = desc.m_Speed * ms / 1000.0f;
    return RunFrame(
        instance, false, [&](znParticle& leaf) { SpawnLeaf(desc, box, leaf); },
        [&](znParticle& leaf) {
            // Only the angle advances, at the desc's speed in radians per second: speed 2 over 50
            // ms adds 0.1. The position is recomputed from the fixed anchor each time, so rounding
            // does not build up in it.
            leaf.work[0] += turn;
            PlaceLeaf(desc.m_Vectors[1], desc.m_Vectors[2], leaf);
            return LifeStep(
                leaf, ms, fade, stopping,
                [&](znParticle& q, float* timer) {
                    // Tested only in the main phase, and one update outside is enough: the
                    // fade-out runs to its end even if the loop carries the leaf back into the
                    // box.
                    if (InsideBox(box, q.position)) return false;
                    *timer = RandomFloat(fade * 0.8f, fade);
                    return true;
                },
                [&](znParticle& q) { SpawnLeaf(desc, box, q); });
        });
}

bool FillLeafBlow(znParticleInstanceDX* instance, znParticleVertex** write, int* count, int bound,
                  const D3DXMATRIX&)
{
    if (!HasRoom(instance, count, bound)) return false;
    znParticleVertex* start = *write;
    znParticle** live = instance->CurrentList();
    for (int i = instance->LiveCount() - 1; i >= 0; --i) {
        const znParticle& leaf = *live[i];
        // Both edges are square to the leaf's direction, so the triangle turns as the leaf circles
        // its rolling centre, whatever the camera does. The anchor enters as a vector from the
        // world origin, which makes the tilt depend on where the leaf started.
        const D3DXVECTOR3 n1 = GetNormalized(CrossProduct(leaf.direction, leaf.anchor));
        const D3DXVECTOR3 n2 = GetNormalized(CrossProduct(leaf.direction, n1));
        Put(*write, leaf.position + n1 * leaf.size, leaf.colour, 0, 1);
        Put(*write, leaf.position - n2 * (leaf.size * leaf.aspect), leaf.colour, 1, 0);
        // The leaf's position is the corner where the two edges meet, not the centroid as in
        // PutTriangle.
        Put(*write, leaf.position, leaf.colour, 1, 1);
    }
    return Finish(start, write, count, bound);
}

}  // namespace zn::particles
