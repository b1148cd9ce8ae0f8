// The types whose life is that of the whole effect: a shower of swinging leaves, the breathing
// halo around or under an object, a flash, a firework's stars with their sparks, a laser beam and
// a lightning bolt. Leaves, flash, firework, a travelling laser and the bolt end by themselves;
// the halo and a standing beam run until they are stopped.
#include <algorithm>
#include <cmath>

#include "engine/effects/src/particle_types.h"

namespace zn::particles {

// ---- leaf fall

int UpdateLeafFall(znParticleInstanceDX* instance, float ms)
{
    // A step of no length moves no leaf and starts none; the leaves already live are still
    // counted, at three vertices each.
    if (ms == 0) return 3 * instance->LiveCount();
    const znParticleDesc& desc = *instance->m_Desc;
    const D3DXVECTOR3 p = instance->UpdatePosition(true);
    const D3DXVECTOR3 down(0, -1, 0);
    const float height = desc.m_Params[0];
    const float swing = desc.m_Params[1] * kPi / 180.0f;
    const float radius = desc.m_Params[2];
    const D3DXVECTOR3& box = desc.m_Vectors[0];
    // Slightly more than the swing, so the pendulum step below neither divides by zero for a swing
    // of 0 nor dies out at the turning point.
    const float q = swing + 0.1f;
    const D3DXVECTOR3 fall = down * (desc.m_Speed * ms / 1000.0f);
    const float turn = desc.m_Params[3] * ms / 1000.0f;
    return RunFrame(
        instance, true,
        [&](znParticle& leaf) {
            const float dz = RandomFloat(-box.z / 2, box.z / 2);
            const float dy = RandomFloat(0, box.y);
            const float dx = RandomFloat(-box.x / 2, box.x / 2);
            // The position is the pivot, set one radius above the random point, so a leaf hanging
            // straight down begins inside the box.
            leaf.position = p + D3DXVECTOR3(dx, dy, dz) - down * radius;
            // A horizontal swing axis of its own.
            while (leaf.anchor.x == 0 && leaf.anchor.z == 0 && leaf.anchor.y == 0) {
                const float z = RandomFloat(-1, 1);
                const float x = RandomFloat(-1, 1);
                leaf.anchor = D3DXVECTOR3(x, 0, z);
            }
            // The loop above ends only with a non-zero axis, so there is a length to normalise by.
            NormalizeInPlace(leaf.anchor);
            leaf.work[0] = RandomFloat(-swing, swing);
            leaf.direction = down;
            if (leaf.work[0] != 0) {
                // The cosine loses the sign of the angle, so the side to turn to is passed
                // separately.
                RotateAroundAxis(leaf.direction, std::cos(leaf.work[0]), leaf.anchor,
                                 leaf.work[0] < 0);
                NormalizeInPlace(leaf.direction);
            }
            // State 1 means the angle is falling, 0 that it is rising. A leaf starting on the
            // negative side therefore first swings further out.
            leaf.state = leaf.work[0] < 0 ? 1 : 0;
            leaf.size = desc.m_Size;
            leaf.colour = kWhite;
        },
        [&](znParticle& leaf) {
            leaf.position += fall;
            // A pendulum: fastest mid-swing, turning back at the angle.
            const float w = leaf.work[0];
            // With a swing of 0.5, q is 0.6: the factor is 1.005 at the middle and about 0.17 at
            // the limit.
            const float step = ((q - std::fabs(w)) / q + 0.005f) * turn;
            if (leaf.state == 1) {
                leaf.work[0] = w - step;
                // The test looks at the angle before this step, so a leaf may pass the limit for
                // one frame. It is then put 0.005 inside the limit, or the next frame's test would
                // turn it round again.
                if (std::fabs(w) > swing) {
                    leaf.work[0] = 0.005f - swing;
                    leaf.state = 0;
                }
            } else {
                leaf.work[0] = w + step;
                if (std::fabs(w) > swing) {
                    leaf.work[0] = swing - 0.005f;
                    leaf.state = 1;
                }
            }
            // Rebuilt from straight down at each step, so rounding errors do not add up over a
            // long fall.
            leaf.direction = down;
            if (leaf.work[0] != 0) RotateAbout(leaf.direction, leaf.anchor, leaf.work[0]);
            // A leaf lives until its tip, not its pivot, is the full height below the effect's
            // current position.
            return Dot(leaf.position + leaf.direction * radius - p, down) < height;
        });
}

bool FillLeafFall(znParticleInstanceDX* instance, znParticleVertex** write, int* count, int bound,
                  const D3DXMATRIX&)
{
    if (!HasRoom(instance, count, bound)) return false;
    const float radius = instance->m_Desc->m_Params[2];
    znParticleVertex* start = *write;
    znParticle** live = instance->CurrentList();
    for (int i = instance->LiveCount() - 1; i >= 0; --i) {
        const znParticle& leaf = *live[i];
        // The leaf hangs from its pivot.
        const D3DXVECTOR3 tip = leaf.position + leaf.direction * radius;
        // Both vectors are perpendicular to the line from pivot to tip. The leaf lies flat across
        // that line and tilts with the swing, and is not turned to the camera.
        const D3DXVECTOR3 n1 = GetNormalized(CrossProduct(leaf.direction, leaf.anchor));
        const D3DXVECTOR3 n2 = GetNormalized(CrossProduct(leaf.direction, n1));
        Put(*write, tip + n1 * leaf.size, leaf.colour, 0, 1);
        Put(*write, tip - n2 * (leaf.size * leaf.aspect), leaf.colour, 1, 0);
        Put(*write, tip, leaf.colour, 1, 1);
    }
    return Finish(start, write, count, bound);
}

// ---- oreol: the whole halo lives in record 0; its state word holds two bits.

namespace {

// Separate bits, because the ring and the angle reverse at different times; each is set and
// cleared without touching the other.
constexpr int32_t kRingGrowing = 1;
constexpr int32_t kTurningBack = 2;

void TurnHalo(znParticle& h, float f, bool inverse, bool positive)
{
    // The angle runs from -pi to pi for inverse, from 0 to pi for a positive speed and from -pi to
    // 0 otherwise. Going past an end sets the angle to that end and flips the bit.
    const float low = inverse || !positive ? -kPi : 0.0f;
    const float high = inverse || positive ? kPi : 0.0f;
    float& theta = h.work[1];
    if (inverse || positive) {
        if (h.state & kTurningBack) {
            theta -= f;
            if (theta < low) {
                theta = low;
                h.state &= ~kTurningBack;
            }
        } else {
            theta += f;
            if (theta > high) {
                theta = high;
                h.state |= kTurningBack;
            }
        }
    } else {
        // A negative turning speed swings between -pi and 0.
        if (h.state & kTurningBack) {
            // The step is zero or negative in this branch, so adding it lowers the angle. As with
            // a positive step above, a set bit means falling and a clear one rising.
            theta += f;
            if (theta < low) {
                theta = low;
                h.state &= ~kTurningBack;
            }
        } else {
            theta -= f;
            if (theta > high) {
                theta = high;
                h.state |= kTurningBack;
            }
        }
    }
}

}  // namespace

int UpdateOreol(znParticleInstanceDX* instance, float ms)
{
    const znParticleDesc& desc = *instance->m_Desc;
    znParticle& h = instance->m_Particles[0];
    const float speed = desc.m_Params[0];
    const float ring = desc.m_Params[2];
    const float fade = desc.m_Params[4];
    // The first call only sets up the record and returns, so nothing has moved when the halo is
    // first drawn. The live count is 2 for the two triangles of its square, although there is one
    // record.
    if (instance->LiveCount() == 0) {
        instance->SetLiveCount(2);
        h.work[1] = 0;
        h.state = 0;
        h.colour = kWhite;
        // A breathing halo starts at a random width, so that several do not pulse together. One
        // without speed stands at its full offset.
        h.work[0] = speed > 0 ? RandomFloat(0, ring) : ring;
        h.timer = fade;
        return 6;
    }
    if (instance->IsStopping()) {
        // The timer was filled at the start and runs only while stopping, so the fade begins at
        // full alpha whenever the stop comes.
        h.timer -= ms;
        if (h.timer < 0) {
            instance->SetLiveCount(0);
            instance->m_Finished = true;
            return 0;
        }
        h.colour = WithAlpha(kWhite, AlphaOf(Ratio(h.timer, fade, 0)));
    }
    // The ring breathes between 0 and its offset, fastest in the middle. Without an offset it
    // has nowhere to breathe (and half of nothing would divide by zero).
    if (speed > 0 && ring > 0) {
        const float half = ring / 2;
        // With an offset of 4, half is 2: the factor is 1.5 at the middle and 0.5 at either end,
        // so the ring slows down but never stalls there.
        const float step = (1.5f - std::fabs(half - h.work[0]) / half) * ms / 1000.0f * speed;
        if (h.state & kRingGrowing) {
            h.work[0] += step;
            if (h.work[0] > ring) {
                h.work[0] = ring;
                h.state &= ~kRingGrowing;
            }
        } else {
            h.work[0] -= step;
            if (h.work[0] < 0) {
                h.work[0] = 0;
                h.state |= kRingGrowing;
            }
        }
    }
    const float turnSpeed = desc.m_Params[1];
    TurnHalo(h, turnSpeed * ms / 1000.0f, desc.m_Flags & kDescBit0, turnSpeed > 0);
    return 6;
}

bool FillOreol(znParticleInstanceDX* instance, znParticleVertex** write, int* count, int bound,
               const D3DXMATRIX& inverseView)
{
    if (!HasRoom(instance, count, bound)) return false;
    const znParticleDesc& desc = *instance->m_Desc;
    const znParticle& h = instance->m_Particles[0];
    // The update does not ask for the owner's position, so it is asked for here, before the box is
    // read. The box's centre then becomes the instance's position.
    instance->UpdatePosition(true);
    const znBox& box = instance->m_Box;
    const D3DXVECTOR3 centre = GetBoxCentre(box);
    instance->m_Position = centre;
    D3DXVECTOR3 corners[8];
    // The low three bits of i choose the maximum or minimum on x, y and z: 5 is maximum x, minimum
    // y, maximum z. The corners are relative to the centre, so their projections are distances
    // from it.
    for (int i = 0; i < 8; ++i)
        corners[i] = D3DXVECTOR3(i & 1 ? box.maximum.x : box.minimum.x,
                                 i & 2 ? box.maximum.y : box.minimum.y,
                                 i & 4 ? box.maximum.z : box.minimum.z) -
                     centre;
    const CameraAxes axes = AxesOf(inverseView);
    D3DXVECTOR3 a, b, normal;
    float lift;
    if (desc.m_Flags & kDescBit1) {
        // On the shadow plane.
        normal = desc.m_Vectors[0];
        a = GetPerpendicularUnit(normal);
        b = CrossProduct(normal, a);
        // The distance from the centre to the plane along its normal; m_Vectors[1] is a point on
        // that plane.
        lift = Dot(normal, desc.m_Vectors[1] - centre);
    } else {
        // Facing the camera at the back of the object.
        normal = axes.forward;
        a = axes.right;
        b = axes.up;
        // The largest projection of the corners puts the square at the far end of the box along
        // the camera's forward axis, so it does not cut through the box.
        lift = Dot(corners[0], normal);
        for (const D3DXVECTOR3& c : corners) lift = std::max(lift, Dot(c, normal));
    }
    float radius = desc.m_Params[3];
    // Without a radius in the description, the furthest corner as seen in the square's own plane
    // decides. A face of 2 by 2 seen straight on gives about 1.41.
    if (!(radius > 0)) {
        radius = 0;
        for (const D3DXVECTOR3& c : corners)
            radius = std::max(radius, std::hypot(Dot(c, a), Dot(c, b)));
    }
    const float theta = h.work[1];
    if (theta != 0) {
        const bool back = h.state & kTurningBack;
        // Both axes turn by the same angle about the normal, so the square keeps its shape. The
        // side to turn to comes from the turning bit, since the cosine has no sign.
        RotateAroundAxis(a, std::cos(theta), normal, back);
        RotateAroundAxis(b, std::cos(theta), normal, back);
    }
    // Half the side of the square: the ring's breathing is added to the radius, so the halo grows
    // and shrinks as a whole.
    const float q = radius + h.work[0];
    const D3DXVECTOR3 g = centre + normal * lift;
    const D3DXVECTOR3 bq = b * q, aq = a * q;
    znParticleVertex* start = *write;
    Put(*write, g + bq - aq, h.colour, 1, 0);
    Put(*write, g - bq - aq, h.colour, 0, 0);
    Put(*write, g - bq + aq, h.colour, 0, 1);
    Put(*write, g - bq + aq, h.colour, 0, 1);
    Put(*write, g + bq + aq, h.colour, 1, 1);
    Put(*write, g + bq - aq, h.colour, 1, 0);
    return Finish(start, write, count, bound);
}

// ---- flash

int UpdateFlash(znParticleInstanceDX* instance, float ms)
{
    const znParticleDesc& desc = *instance->m_Desc;
    znParticle& h = instance->m_Particles[0];
    const float fade = desc.m_Params[2];
    h.position = instance->m_Position;
    if (instance->LiveCount() == 0) {
        instance->SetLiveCount(2);
        // State 1 grows, state 2 fades. The flash starts with size 0 and still reports its six
        // vertices, because FillFlash writes them at any size.
        h.state = 1;
        h.size = 0;
        h.colour = kWhite;
        return 6;
    }
    // A stop during growth fades the flash from the size it has reached. The fade branch below
    // already runs in this same update.
    if (instance->IsStopping() && h.state == 1) {
        h.timer = fade;
        h.state = 2;
    }
    if (h.state == 1) {
        h.size += ms * desc.m_Speed / 1000.0f;
        // The size is cut to its limit here, and the fade starts counting in the next update.
        if (h.size > desc.m_Size) {
            h.size = desc.m_Size;
            h.timer = fade;
            h.state = 2;
        }
    } else {
        h.timer -= ms;
        if (!(h.timer > 0)) {
            instance->SetLiveCount(0);
            instance->m_Finished = true;
            return 0;
        }
        h.colour = WithAlpha(kWhite, AlphaOf(Ratio(h.timer, fade, 0)));
    }
    return 6;
}

bool FillFlash(znParticleInstanceDX* instance, znParticleVertex** write, int* count, int bound,
               const D3DXMATRIX& inverseView)
{
    if (!HasRoom(instance, count, bound)) return false;
    const znParticle& h = instance->m_Particles[0];
    const D3DXVECTOR3& d = instance->m_Desc->m_Vectors[0];
    D3DXVECTOR3 a, b;
    // A zero direction in the description makes the flash face the camera; any other lays it
    // across that direction.
    if (d.x == 0 && d.y == 0 && d.z == 0) {
        const CameraAxes axes = AxesOf(inverseView);
        a = axes.right;
        b = axes.up;
    } else {
        a = GetPerpendicularUnit(d);
        b = CrossProduct(d, a);
    }
    const float s = h.size, w = s * h.aspect;
    // The corner from which the quad is spanned, half a side back on both axes, so the flash stays
    // centred while it grows.
    const D3DXVECTOR3 o = h.position - b * (s / 2) - a * (w / 2);
    znParticleVertex* start = *write;
    Put(*write, o, h.colour, 0, 0);
    Put(*write, o + a * w + b * s, h.colour, 1, 1);
    Put(*write, o + a * w, h.colour, 0, 1);
    Put(*write, o, h.colour, 0, 0);
    Put(*write, o + b * s, h.colour, 0, 1);
    Put(*write, o + a * w + b * s, h.colour, 1, 1);
    return Finish(start, write, count, bound);
}

// ---- firework: groups of eleven records, the star last, its ten sparks before it.

namespace {

// State 0 is kept for a record whose life is over. Sparks look at their star's state to tell
// whether they may start again.
constexpr int32_t kSpark = -1;
constexpr int32_t kFlying = 1;
constexpr int32_t kBurst = 2;

// The sparks' colours drift from the star's towards the second colour when it is the larger
// word, else back towards the first.
D3DCOLOR SparkColour(const znParticleDesc& desc, D3DCOLOR from, float k)
{
    // The colours are compared as whole unsigned words, so the highest byte that differs decides,
    // alpha before red.
    return desc.m_Colour2 >= desc.m_Colour1 ? BlendColour(from, desc.m_Colour2, k)
                                            : BlendColour(from, desc.m_Colour1, 1 - k);
}

// The spark's colour moved from `from` by how far its timer has run, and its size from the star's.
void LightSpark(const znParticleDesc& desc, znParticle& spark, D3DCOLOR from, float starSize,
                float half)
{
    // The timer must be set before this call, as colour, alpha and size all follow from it.
    const float k = Ratio(half - spark.timer, half, 1);
    spark.colour = WithAlpha(SparkColour(desc, from, k), AlphaOf(1 - k));
    spark.size = (1 - k) * starSize;
}

}  // namespace

int UpdateFirework(znParticleInstanceDX* instance, float ms)
{
    const znParticleDesc& desc = *instance->m_Desc;
    const D3DXVECTOR3 p = instance->m_Position;
    const float radius = desc.m_Params[1];
    const float fade = desc.m_Params[2];
    const float half = fade / 2;
    const D3DXVECTOR3& gravity = desc.m_Vectors[0];
    std::vector<znParticle>& records = instance->m_Particles;
    if (instance->LiveCount() == 0) {
        // Counts down without taking the unsigned index below zero. Records beyond the last whole
        // group are not used.
        for (size_t group = records.size() / kFireworkRecordsPerStar; group-- > 0;) {
            znParticle* first = &records[group * kFireworkRecordsPerStar];
            znParticle& star = first[kFireworkRecordsPerStar - 1];
            const float z = RandomFloat(-1, 1);
            // Only upward or level directions are drawn, so the stars leave in the upper half of a
            // sphere.
            const float y = RandomFloat(0, 1);
            const float x = RandomFloat(-1, 1);
            star.direction = GetNormalized(D3DXVECTOR3(x, y, z));
            star.position = p;
            // The distance still to fly, between 90 and 100 percent of the radius, so that the
            // stars do not all burst at the same distance.
            star.work[0] = radius - RandomFloat(0, radius * 0.1f);
            // Not counted down in flight: it fixes the star's colour and size until the burst and
            // limits the timers of its restarting sparks.
            star.timer = RandomFloat(0, fade);
            const float k = Ratio(fade - star.timer, fade, 1);
            star.colour = WithAlpha(BlendColour(desc.m_Colour1, desc.m_Colour2, k), AlphaOf(1 - k));
            star.size = (1 - k) * desc.m_Size;
            // The size at the start is kept here, because the burst recomputes size from it in
            // each update.
            star.work[2] = star.size;
            star.state = kFlying;
            instance->Append(&star);
            for (int i = kFireworkRecordsPerStar - 2; i >= 0; --i) {
                znParticle& spark = first[i];
                // The star must be complete before it is copied; the lines below then replace what
                // differs for a spark.
                spark = star;
                // Points into the record vector, which must therefore not be resized while the
                // effect runs.
                spark.leader = &star;
                spark.timer = RandomFloat(0, half);
                spark.state = kSpark;
                LightSpark(desc, spark, star.colour, desc.m_Size, half);
                instance->Append(&spark);
            }
        }
        return 3 * instance->LiveCount();
    }
    // The distance a star covers in this step at full speed.
    const float o = ms / 1000.0f * desc.m_Speed;
    return RunFrame(
        instance, true, [](znParticle&) {},
        [&](znParticle& r) {
            switch (r.state) {
            case kFlying: {
                // The star slows as it nears its burst.
                float k = o, pull = 0;
                // Full speed until 40 percent of the radius is left, then slower while gravity
                // grows. With a radius of 10 and 3 left, pull is about 0.69 and the step about
                // 0.41 of o. Pull stays below 1, so a moving star always gets to its burst. The
                // added 0.1 keeps the divisor above zero for a radius of 0.
                if (!(r.work[0] > radius * 0.4f)) {
                    pull = (radius - r.work[0]) / (radius + 0.1f);
                    k = o * (1.1f - pull);
                }
                r.position += r.direction * k + gravity * (0.5f * o * pull);
                r.work[0] -= k;
                if (r.work[0] < 0) {
                    r.state = kBurst;
                    // From here on the record's values mean other things: the timer counts,
                    // work[1] holds the share of full speed at the burst, and work[0] the pull in
                    // place of the distance.
                    r.timer = RandomFloat(0, fade);
                    // A step of no distance would divide zero by zero.
                    r.work[1] = o != 0 ? k / o : 0.0f;
                    r.work[0] = pull;
                    r.work[2] *= 1.1f;
                }
                return true;
            }
            case kBurst: {
                r.timer -= ms;
                if (r.timer < 0) {
                    r.state = 0;
                    return false;
                }
                const float k = Ratio(fade - r.timer, fade, 1);
                r.colour =
                    WithAlpha(BlendColour(desc.m_Colour1, desc.m_Colour2, k), AlphaOf(1 - k));
                r.size = r.work[2] * (1 - k);
                // After the burst the star drifts on at a tenth of its last speed and falls with
                // the pull it had then.
                r.position +=
                    r.direction * (o * r.work[1] * 0.1f) + gravity * (0.5f * o * r.work[0]);
                return true;
            }
            case kSpark: {
                // The star's record stays in the vector after the star has left the live list, so
                // its state can still be read here.
                const znParticle& star = *r.leader;
                r.timer -= ms;
                if (r.timer < 0) {
                    // A spark whose star is gone finishes its own timer first and only then ends,
                    // so the last sparks outlive the star.
                    if (star.state == 0) {
                        r.state = 0;
                        return false;
                    }
                    // A spark does not move by itself. It stays where it was dropped and jumps to
                    // the star when it restarts, which draws the tail.
                    r.position = star.position;
                    r.timer = RandomFloat(0, star.timer);
                    LightSpark(desc, r, star.colour, star.size, half);
                    return true;
                }
                // A running spark blends on from its own present colour, a restarted one from the
                // star's.
                LightSpark(desc, r, r.colour, star.size, half);
                return true;
            }
            default:
                r.state = 0;
                return false;
            }
        });
}

// ---- laser: record 0 the start and its glow, record 1 the beam's head, record 2 the impact glow.

int UpdateLaser(znParticleInstanceDX* instance, float ms)
{
    const znParticleDesc& desc = *instance->m_Desc;
    znParticle* r = instance->m_Particles.data();
    const D3DXVECTOR3 start = instance->UpdatePosition(true);
    const float fade = desc.m_Params[2];
    r[0].position = start;
    const D3DXVECTOR3 toTarget = instance->m_Target - start;
    r[0].direction = GetNormalized(toTarget);
    // Direction and length are taken anew in each update, so both the start and the target may
    // move while the beam runs.
    r[0].work[1] = Length(toTarget);
    const float length = r[0].work[1];
    const bool travels = desc.m_Speed > 0;
    // A standing beam spans the whole distance at all times, with its head on the target.
    if (!travels) {
        r[0].work[0] = length;
        r[1].position = instance->m_Target;
    }
    if (instance->LiveCount() == 0) {
        r[0].size = desc.m_Size * 2;
        r[1].size = desc.m_Size;
        r[2].size = desc.m_Size;
        if (travels) {
            r[1].position = start;
            // A travelling beam skips the fade-in: it begins in state 2, fully lit and with no
            // length.
            r[0].state = 2;
            r[0].timer = fade / 4;
            r[0].colour = WithAlpha(desc.m_Colour1, 255);
            r[1].colour = WithAlpha(desc.m_Colour2, 255);
            r[0].work[0] = 0;
        } else {
            r[0].state = 1;
            r[0].timer = fade;
            r[0].colour = WithAlpha(desc.m_Colour1, 0);
            r[1].colour = WithAlpha(desc.m_Colour2, 0);
        }
        // Six triangles: two for the glow at the start, two for the beam and two for the glow at
        // its head.
        instance->SetLiveCount(6);
        return 18;
    }
    int32_t& state = r[0].state;
    float& timer = r[0].timer;
    // States 4 and 0 are left out, or each further update after the stop would restart the fade.
    if (instance->IsStopping() && state != 4 && state != 0) {
        timer = travels ? 1000.0f : fade;
        state = 4;
    }
    const float fadeIn = travels ? fade / 4 : fade;
    // State 1 fades in, 2 is lit or travelling, 3 fades after arrival, 4 fades after a stop, and 0
    // ends the effect.
    switch (state) {
    case 1:
        timer -= ms;
        if (timer < 0) {
            timer = travels ? fade / 2 : 0.0f;
            state = 2;
            r[0].colour = WithAlpha(desc.m_Colour1, 255);
            r[1].colour = WithAlpha(desc.m_Colour2, 255);
        } else {
            const int alpha = AlphaOf(Ratio(fadeIn - timer, fadeIn, 1));
            r[0].colour = WithAlpha(desc.m_Colour1, alpha);
            r[1].colour = WithAlpha(desc.m_Colour2, alpha);
        }
        break;
    case 2:
        if (!travels) break;  // a standing beam stays lit
        r[0].work[0] += ms / 1000.0f * desc.m_Speed;
        // The length is cut to the distance before the head is placed, so the beam does not shoot
        // past its target.
        if (length < r[0].work[0]) {
            r[0].work[0] = length;
            timer = fade / 4;
            state = 3;
        }
        // The head reaches the target too, so the impact glows where the beam ends.
        r[1].position = start + r[0].direction * r[0].work[0];
        break;
    case 3:
    case 4: {
        timer -= ms;
        // The ended beam still reports its vertices for this frame; the next update enters state 0
        // and finishes the instance.
        if (timer < 0) {
            timer = 0;
            state = 0;
            break;
        }
        // Must match what the timer was set to when the fade began: 1000 after a stop and a
        // quarter of the fade after arrival for a travelling beam, the whole fade for a standing
        // one. Otherwise alpha would jump.
        const float z = travels ? (state == 4 ? 1000.0f : fade / 4) : fade;
        const float e = Ratio(z - timer, z, 1);
        const int alpha = AlphaOf(1 - e);
        r[0].colour = WithAlpha(desc.m_Colour1, alpha);
        r[1].colour = WithAlpha(desc.m_Colour2, alpha);
        // The impact glow swells from its own size to six times that: halfway through the fade it
        // is 3.5 times as large.
        r[2].size = desc.m_Size + e * desc.m_Size * 5;
        break;
    }
    case 0:
        instance->SetLiveCount(0);
        instance->m_Finished = true;
        return 0;
    default:
        break;
    }
    return 18;
}

bool FillLaser(znParticleInstanceDX* instance, znParticleVertex** write, int* count, int bound,
               const D3DXMATRIX& inverseView)
{
    if (!HasRoom(instance, count, bound)) return false;
    const znParticle* r = instance->m_Particles.data();
    const CameraAxes axes = AxesOf(inverseView);
    // The texture holds three strips side by side: the start glow, the beam and the impact glow.
    const float third = 0.3333f;
    znParticleVertex* start = *write;
    auto square = [&](const D3DXVECTOR3& centre, float side, D3DCOLOR colour, float u0, float u1) {
        const D3DXVECTOR3 a = axes.right * (side / 2), b = axes.up * (side / 2);
        PutQuad(*write, centre - a - b, centre + a - b, centre + a + b, centre - a + b, colour,
                colour, u0, u1, 0, 1);
    };
    square(r[0].position, r[0].size, r[0].colour, 0, third);
    const D3DXVECTOR3 across = SideAxis(axes.forward, r[0].direction) * (r[1].size / 2);
    const D3DXVECTOR3 end = r[0].position + r[0].direction * r[0].work[0];
    // The start's colour belongs to one end and the head's to the other, so the beam shades along
    // its length.
    PutQuad(*write, r[0].position - across, end - across, end + across, r[0].position + across,
            r[0].colour, r[1].colour, third, 2 * third, 0, 1);
    // Place and colour come from the beam's head in record 1; record 2 supplies only the size.
    square(r[1].position, r[2].size, r[1].colour, 2 * third, 3 * third);
    return Finish(start, write, count, bound);
}

// ---- lightning: the nodes lie on the straight path, each with a sideways shift.

int UpdateLightning(znParticleInstanceDX* instance, float ms)
{
    const znParticleDesc& desc = *instance->m_Desc;
    const int nodes = int(instance->m_Particles.size());
    // Ends before record 0 is touched, which would not exist without nodes.
    if (desc.m_Size == 0 || nodes == 0) {
        instance->m_Finished = true;
        return 0;
    }
    znParticle* n = instance->m_Particles.data();
    znParticle& h = n[0];
    const float fade = desc.m_Params[2];
    if (instance->LiveCount() == 0) {
        // Start and target are read only in this first call, so the bolt does not follow anything
        // that moves later.
        h.position = instance->m_Position;
        h.state = 1;
        // work[0] holds the full length of the current phase and the timer what is left of it. The
        // phases take a quarter, a half and a quarter of the fade: 250, 500 and 250 for a fade of
        // 1000.
        h.work[0] = fade / 4;
        h.timer = h.work[0];
        const D3DXVECTOR3 toTarget = instance->m_Target - h.position;
        h.direction = GetNormalized(toTarget);
        h.size = desc.m_Size;
        // A bolt of one node has no segments: only its two end glows, at the start.
        if (nodes >= 2) {
            const float spacing = Length(toTarget) / float(nodes - 1);
            const float shift = spacing * desc.m_Params[3];
            for (int i = 1; i < nodes; ++i) {
                // Five nodes over a distance of 100 have a spacing of 25. Each lies 12.5 to 25
                // beyond the one before, so none can pass the target.
                n[i].position = n[i - 1].position + h.direction * RandomFloat(spacing / 2, spacing);
                n[i].timer = fade / 4;
                // Only stored here. FillLightning applies the shift, since it needs the camera to
                // know which way is sideways.
                n[i].work[1] = RandomFloat(-shift, shift);
            }
            // Replaces the random place of the last node, so that the bolt ends on the target.
            n[nodes - 1].position = instance->m_Target;
            n[nodes - 1].work[1] = 0;
        }
        // Two triangles for each segment and for each of the two end glows: five nodes make four
        // segments, so 12 triangles and 36 vertices.
        instance->SetLiveCount(2 * nodes + 2);
        return 3 * instance->LiveCount();
    }
    // A request to stop is not looked at; the bolt runs through its three phases in any case.
    h.timer -= ms;
    switch (h.state) {
    case 1:
        if (h.timer > 0) {
            h.colour = WithAlpha(desc.m_Colour1, AlphaOf(Ratio(h.work[0] - h.timer, h.work[0], 1)));
        } else {
            h.work[0] = fade / 2;
            h.timer = h.work[0];
            h.state = 2;
        }
        break;
    case 2:
        if (h.timer < 0) {
            h.work[0] = fade / 4;
            h.timer = h.work[0];
            h.state = 3;
        }
        break;
    default:
        if (!(h.timer > 0)) {
            instance->SetLiveCount(0);
            instance->m_Finished = true;
            return 0;
        }
        h.size += desc.m_Size * 0.01f;
        h.colour = WithAlpha(desc.m_Colour1, AlphaOf(1 - Ratio(h.work[0] - h.timer, h.work[0], 1)));
        break;
    }
    return 3 * instance->LiveCount();
}

bool FillLightning(znParticleInstanceDX* instance, znParticleVertex** write, int* count, int bound,
                   const D3DXMATRIX& inverseView)
{
    if (!HasRoom(instance, count, bound)) return false;
    const znParticleDesc& desc = *instance->m_Desc;
    const znParticle* n = instance->m_Particles.data();
    const int nodes = int(instance->m_Particles.size());
    const znParticle& h = n[0];
    const float shake = desc.m_Params[4];
    const CameraAxes axes = AxesOf(inverseView);
    // Fresh jitter every frame.
    const float width = h.size * RandomFloat(1 - shake, 1 + shake);
    const D3DXVECTOR3 side = SideAxis(axes.forward, h.direction);
    znParticleVertex* start = *write;
    D3DXVECTOR3 previous = n[0].position;
    for (int i = 1; i < nodes; ++i) {
        D3DXVECTOR3 at = n[i].position;
        // The last node is not shifted and keeps to the target. The others wander about their
        // stored shift.
        if (i < nodes - 1) at += side * (n[i].work[1] * RandomFloat(1 - shake, 1 + shake));
        const D3DXVECTOR3 d = GetNormalized(at - previous);
        // Normalised because SideAxis gives shorter vectors the closer a segment points along the
        // view; the bolt would grow thin there.
        const D3DXVECTOR3 across = GetNormalized(SideAxis(axes.forward, d)) * (width / 2);
        // Each segment is drawn a quarter of the width longer at both ends, so that neighbours
        // overlap and no gap opens at a bend.
        const D3DXVECTOR3 from = previous - d * (width / 4), to = at + d * (width / 4);
        PutQuad(*write, from - across, to - across, to + across, from + across, h.colour, h.colour,
                0.333f, 0.666f, 0, 1);
        // The shifted place is carried over, so the next segment starts where this one ended.
        previous = at;
    }
    auto glow = [&](const D3DXVECTOR3& centre, float u0, float u1) {
        const D3DXVECTOR3 a = axes.right * (width / 2), b = axes.up * (width / 2);
        PutQuad(*write, centre - a - b, centre + a - b, centre + a + b, centre - a + b, h.colour,
                h.colour, u0, u1, 0, 1);
    };
    // The glows use the nodes' own positions, as neither end is shifted. With one node both fall
    // on the same spot.
    glow(n[nodes - 1].position, 0.666f, 0.9999f);
    glow(n[0].position, 0, 0.3333f);
    return Finish(start, write, count, bound);
}

}  // namespace zn::particles
