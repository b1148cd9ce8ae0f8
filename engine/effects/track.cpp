// Sampling a track into pieces, the frames and speed gradients of its points, the queries that
// walk places along the samples, and the edits.
//
// Sampling is kept faithful to the step counts the data was made for: the curve parameter is
// summed in floats, collinear runs merge into one piece and repeated positions are dropped, so
// a straight stretch costs one sample however many curve steps fall on it.
#include "engine/effects/track.h"

#include <algorithm>
#include <cmath>

#include "engine/effects/track_editor.h"

namespace {

// Control points are the editable state, and the sample chain is derived from them. The edits
// change the points and then call Rebuild, which samples span by span, ties samples to points, and
// then derives frames and speed gradients, in that order because each stage reads the one before.
// A place is moved by Advance, which hands the new place to Evaluate for an up vector blended
// between the two points that FindSpan returns. The running flag makes the single-point edits and
// Clear refuse, so code that must change a running track lowers it first.
constexpr float kSamePosition = 0.0001f;

float Dot(const D3DXVECTOR3& a, const D3DXVECTOR3& b) { return a.x * b.x + a.y * b.y + a.z * b.z; }

// Compares axis by axis, so it tests a box rather than a sphere; a difference of exactly eps does
// not count as near.
bool Near(const D3DXVECTOR3& a, const D3DXVECTOR3& b, float eps)
{
    return std::fabs(a.x - b.x) < eps && std::fabs(a.y - b.y) < eps && std::fabs(a.z - b.z) < eps;
}

bool IsZero(const D3DXVECTOR3& v) { return v.x == 0.0f && v.y == 0.0f && v.z == 0.0f; }

float LengthSq(const D3DXVECTOR3& v) { return Dot(v, v); }

// The handle vector grown to the smallest length a handle may have.
D3DXVECTOR3 AtLeastHandleLength(D3DXVECTOR3 v, float handleSize)
{
    const float minimum = 20.0f * handleSize;
    // Longer vectors pass through untouched. With handleSize 1 the minimum is 20, so a vector of
    // length 5 is stretched to 20 in the same direction.
    if (LengthSq(v) < minimum * minimum) v = GetNormalized(v) * minimum;
    return v;
}

}  // namespace

// One bit for each znTrackFlag, all off: a new track is closed and not running until its flags are
// set.
znTrack::znTrack() { flags.Resize(4, false); }

znTrack::~znTrack()
{
    // An editor still showing the track must not reach it afterwards.
    if (editor && editor->track == this) editor->track = nullptr;
    // Clear does nothing on a running track, so the flag has to drop first.
    flags.Set(ZN_TRACK_RUNNING, false);
    Clear();
    for (TargetEntry& entry : targets)
        if (entry.target) entry.target->Release();
    targets.clear();  // the lead-ins go with their entries
}

// Throws the samples away and derives them again from the points. With fewer than two points, or
// an unknown type, the track is left without samples and the later stages are skipped.
void znTrack::Rebuild()
{
    samples.clear();
    lastDir = D3DXVECTOR3(0, 0, 0);
    const int32_t n = int32_t(points.size());
    if (n < 2) return;
    if (type != ZN_TRACK_HERMITE && type != ZN_TRACK_CATMULL_ROM) return;  // nothing to sample
    // A factor of 0 or less falls back to 200 steps; larger ones are capped.
    const int32_t steps = divide_factor > 0 ? std::min(divide_factor, kMaxTrackDivideFactor) : 200;
    // Merged runs need far fewer; the reservation only spares the first growth steps.
    samples.reserve(size_t(std::min<int64_t>(int64_t(steps) * n, 1 << 16)));

    // Spans go in point order because BuildSampleTable matches points against the samples in that
    // same order. Four points give three spans when open and four when closed.
    for (int32_t a = 0; a + 1 < n; ++a) SampleSpan(a, a + 1, steps);
    if (!IsOpen()) SampleSpan(n - 1, 0, steps);

    if (IsOpen()) {
        // The last point of an open track starts no span, and SampleSpan, which resets the other
        // points, is not called for it.
        znTrackPoint& last = points.back();
        last.firstSample = -1;
        last.sampleCount = 0;
        last.spanLength = 0;
    }
    BuildSampleTable();
    BuildFrames();
    ComputeSpeedGradients();
    // Sample indices held by targets refer to the old chain, so the targets have to be placed
    // again.
    flags.Set(ZN_TRACK_REPLACE, true);
}

// Feeds positions from A to B into AddSample. The end positions are copied from the points instead
// of evaluated, so rounding in the summed t cannot move them and BuildSampleTable can find each
// point by position.
void znTrack::SampleSpan(int32_t a, int32_t b, int32_t steps)
{
    const int32_t n = int32_t(points.size());
    znTrackPoint& A = points[size_t(a)];
    const znTrackPoint& B = points[size_t(b)];
    A.firstSample = -1;
    A.sampleCount = 0;
    A.spanLength = 0;

    // Catmull-Rom neighbours: the point before A and the one after B.
    D3DXVECTOR3 before, after;
    if (type == ZN_TRACK_CATMULL_ROM) {
        if (!IsOpen()) {
            // Adding n - 1 steps back without a negative operand: with n = 4, a = 0 gives point 3.
            before = points[size_t((a + n - 1) % n)].pos;
            after = points[size_t((b + 1) % n)].pos;
        } else {
            // The first point has no predecessor, so its successor is mirrored through it: A at x
            // = 0 and the next at x = 3 give x = -3.
            before = a > 0 ? points[size_t(a - 1)].pos : A.pos + (A.pos - points[1].pos);
            if (b + 1 < n) {
                after = points[size_t(b + 1)].pos;
            } else if (continuation && continuationPoint >= 0 && !continuation->points.empty()) {
                // A lead-in borrows the point after the joint as its outer neighbour, so its end
                // bends towards where the joined track goes on.
                int32_t next = continuationPoint + 1;
                if (next >= int32_t(continuation->points.size())) next = 0;
                after = continuation->points[size_t(next)].pos;
            } else {
                after = B.pos + (B.pos - points[size_t(n - 2)].pos);
            }
        }
    }

    const float step = 1.0f / float(steps);
    float t = 0;
    for (int32_t i = 0; i < steps; ++i, t += step) {
        const bool last = i == steps - 1;
        D3DXVECTOR3 p;
        if (i == 0)
            p = A.pos;
        else if (last)
            p = B.pos;
        else if (type == ZN_TRACK_HERMITE)
            D3DXVec3Hermite(&p, &A.pos, &A.tng, &B.pos, &B.tng, t);
        else
            D3DXVec3CatmullRom(&p, &before, &A.pos, &B.pos, &after, t);
        AddSample(p, last);
    }
}

// Keeps the chain short: while the direction from the second last sample to p stays within about
// 0.8 degrees of lastDir, the last sample slides to p. lastDir is not updated by a merge, so a
// gentle bend cannot creep past the limit.
void znTrack::AddSample(const D3DXVECTOR3& p, bool last)
{
    // A working direction without two samples behind it (samples cleared mid-span) means none.
    if (samples.size() < 2) lastDir = D3DXVECTOR3(0, 0, 0);
    if (!samples.empty() && Near(p, samples.back().pos, kSamePosition)) {
        // nothing added
    } else if (!IsZero(lastDir)) {
        const D3DXVECTOR3 d = GetNormalized(p - samples[samples.size() - 2].pos);
        if (Dot(lastDir, d) > 0.9999f) {
            // With samples at x = 0 and 1 and p at x = 2, the last sample moves to 2 and the count
            // stays at two.
            samples.back().pos = p;
        } else {
            lastDir = GetNormalized(p - samples.back().pos);
            samples.push_back({p});
        }
    } else {
        if (!samples.empty()) lastDir = GetNormalized(p - samples.back().pos);
        samples.push_back({p});
    }
    // Forgetting the direction at a span's end makes the next distinct position a new sample, so
    // the sample lying on the control point is never slid away. This runs even when p was dropped
    // as a repeat.
    if (last) lastDir = D3DXVECTOR3(0, 0, 0);
}

// Searches from the newest point down. A match keeps its own tangent and up vector, and the
// samples do not change until Rebuild is called.
int32_t znTrack::AddPoint(const D3DXVECTOR3& position, const D3DXVECTOR3& tangent,
                          const D3DXVECTOR3& up)
{
    for (int32_t i = int32_t(points.size()) - 1; i >= 0; --i)
        if (Near(points[size_t(i)].pos, position, kSamePosition)) return i;
    znTrackPoint point(position, tangent);
    point.up = up;
    points.push_back(point);
    return int32_t(points.size()) - 1;
}

// Walks the samples once, with e as the point whose span is being filled and g as the next point
// to meet. A sample lying on g opens g's span; any other is counted to e. Needs the samples in
// point order and one surviving sample at each point.
void znTrack::BuildSampleTable()
{
    const int32_t n = int32_t(points.size());
    if (samples.size() < 2 || n < 2) return;
    int32_t e = -1;
    for (size_t j = 0; j + 1 < samples.size(); ++j) {
        int32_t g = e + 1 == n ? 0 : e + 1;
        znTrackPoint& candidate = points[size_t(g)];
        if (Near(samples[j].pos, candidate.pos, kSamePosition)) {
            candidate.spanLength = 0;
            candidate.sampleCount = 0;
            candidate.firstSample =
                g == 0 ? 0 : points[size_t(g - 1)].firstSample + points[size_t(g - 1)].sampleCount;
            e = g;
        } else {
            // Samples before the first matched point belong to no span.
            if (e == -1) continue;
            g = e;
        }
        znTrackPoint& owner = points[size_t(g)];
        znTrackSample& s = samples[j];
        s.dir = samples[j + 1].pos - s.pos;
        s.length = NormalizeInPlace(s.dir);
        // Taken before the length is added: pieces of 2 and 3 get distances 0 and 2, and the span
        // ends at length 5 with two samples.
        s.distance = owner.spanLength;
        owner.spanLength += s.length;
        owner.sampleCount += 1;
    }
    if (IsOpen()) {
        // The loop stops one short, so the final sample has no length of its own. The end of the
        // track is still reachable as the full length of the piece before it.
        if (samples.back().length == 0) samples.pop_back();
    } else if (Near(samples.back().pos, samples.front().pos, kSamePosition)) {
        // On a closed track the final sample repeats the first, and keeping it would add an empty
        // piece at the seam.
        samples.pop_back();
    }
}

// Turns each point's frame from its old direction to that of its first sample, carrying up along,
// so a chosen roll survives a change of the curve. The old dir is therefore an input and must not
// be reset beforehand.
void znTrack::BuildFrames()
{
    if (points.size() < 2 || samples.empty()) return;
    for (znTrackPoint& point : points) {
        const int32_t s =
            ValidSample(point.firstSample) ? point.firstSample : int32_t(samples.size()) - 1;
        const D3DXVECTOR3& sampleDir = samples[size_t(s)].dir;
        const float h = Dot(sampleDir, point.dir);
        if (h >= 0.999999f) continue;
        // Opposite directions define no single rotation axis, so up is kept as it is.
        if (h < -0.999999f) {
            point.dir = sampleDir;
            continue;
        }
        znQuaternion q;
        q.SetFromTwoVectors(point.dir, sampleDir);
        q.Rotate(point.up);
        point.dir = sampleDir;
        // The double cross product removes the part of up that lies along dir.
        point.up = CrossProduct(CrossProduct(point.dir, point.up), point.dir);
    }
}

// A ratio going from 1 to 3 over a span of length 4 gives the later point a gradient of 0.5. After
// a span of length 0 the old gradient stays, which avoids dividing by zero.
void znTrack::ComputeSpeedGradients()
{
    const size_t n = points.size();
    if (n < 2) return;
    for (size_t i = 0; i < n; ++i) {
        const znTrackPoint& p = points[i == 0 ? n - 1 : i - 1];
        if (p.spanLength != 0)
            points[i].speedGradient = (points[i].speed_ratio - p.speed_ratio) / p.spanLength;
    }
}

void znTrack::FindSpan(int32_t k, int32_t& first, int32_t& next) const
{
    first = next = -1;
    if (!ValidSample(k)) return;
    const int32_t n = int32_t(points.size());
    for (int32_t i = 0; i < n; ++i) {
        const znTrackPoint& p = points[size_t(i)];
        // The range is half open, so a point without a span, with a count of 0 or -1, matches
        // nothing.
        if (p.firstSample <= k && k < p.firstSample + p.sampleCount) {
            if (i == n - 1) {
                if (IsOpen()) return;
                first = i;
                next = 0;
            } else {
                first = i;
                next = i + 1;
            }
            return;
        }
    }
}

void znTrack::NextSample(int32_t& k) const
{
    if (samples.empty()) {
        k = -1;
        return;
    }
    // From -1 this steps onto sample 0.
    ++k;
    if (k >= int32_t(samples.size())) k = IsOpen() ? -1 : 0;
}

void znTrack::PrevSample(int32_t& k) const
{
    if (samples.empty()) {
        k = -1;
        return;
    }
    --k;
    if (k < 0) k = IsOpen() ? -1 : int32_t(samples.size()) - 1;
}

void znTrack::FixUpVector(const D3DXVECTOR3& dir, D3DXVECTOR3& up)
{
    const D3DXVECTOR3 side = CrossProduct(dir, up);
    if (IsNearZero(side, 1e-6f)) {
        // Also straight down: the vector math picks a unit perpendicular there.
        D3DXVECTOR3 u, w;
        GetPerpendicularBasis(dir, u, w);
        up = w;
        return;
    }
    // Crossing side with dir leaves the part of up perpendicular to dir.
    up = GetNormalized(CrossProduct(side, dir));
}

// Works in three steps: the next point's up is carried into the frame of the span's first point,
// A's up is turned towards it by the fraction travelled, and the result is tilted from A's
// direction to the sample's. A place with no span gets an arbitrary perpendicular.
void znTrack::Evaluate(int32_t k, float offset, D3DXVECTOR3& up) const
{
    if (!ValidSample(k)) return;
    const znTrackSample& s = samples[size_t(k)];
    int32_t a, b;
    FindSpan(k, a, b);
    if (a < 0 || b < 0 || a == b) {
        D3DXVECTOR3 u;
        GetPerpendicularBasis(s.dir, u, up);
        return;
    }
    const znTrackPoint& A = points[size_t(a)];
    const znTrackPoint& B = points[size_t(b)];

    // B's up carried into A's frame.
    D3DXVECTOR3 u = B.up;
    const float h1 = Dot(B.dir, A.dir);
    // No unique rotation joins opposite directions; the vector is kept or negated by how the two
    // ups agree.
    if (h1 <= -0.9999f) {
        if (Dot(B.up, A.up) > 0) u = -u;
    } else if (std::fabs(h1) <= 0.9999f) {
        znQuaternion q;
        q.SetFromTwoVectors(B.dir, A.dir);
        q.Rotate(u);
    }

    // The cosine, not the angle, runs from A's up to the carried one along the span.
    const float t = A.spanLength != 0 ? (s.distance + offset) / A.spanLength : 0.0f;
    // With ups at right angles the cosine is 0, so halfway along g is 0.5, a turn of 60 degrees
    // and not 45.
    const float g = 1.0f - t * (1.0f - Dot(A.up, u));
    up = A.up;
    if (g < 0.9999f) {
        // The sign of the triple product tells on which side of A's up the carried one lies, which
        // the cosine alone cannot.
        RotateAroundAxis(up, g, A.dir, Dot(A.dir, CrossProduct(A.up, u)) < 0);
        NormalizeInPlace(up);
    }

    // Onto the sample's own direction.
    const float h2 = Dot(s.dir, A.dir);
    if (h2 <= -0.9999f) {
        if (Dot(B.up, A.up) > 0) up = -up;
    } else if (h2 <= 0.9999f) {
        znQuaternion q;
        q.SetFromTwoVectors(A.dir, s.dir);
        q.Rotate(up);
    }
    FixUpVector(s.dir, up);
}

namespace {

// The sum of every sample length: one lap of a closed track.
float TotalLength(const std::vector<znTrackSample>& samples)
{
    float total = 0;
    for (const znTrackSample& s : samples) total += s.length;
    return total;
}

}  // namespace

// An invalid k is passed back with the distance and up untouched. Otherwise the distance is spent
// piece by piece: with lengths 2, 3 and 4, moving 5 from offset 0.5 on sample 0 uses 1.5, then 3,
// and ends at offset 0.5 on sample 2.
void znTrack::Advance(int32_t k, float offset, int32_t& kOut, float& d, D3DXVECTOR3& up) const
{
    kOut = k;
    if (!ValidSample(k)) return;
    const size_t count = samples.size();
    // Whole laps of a closed track come back to the same sample: they are taken off at once, so a
    // long step costs one lap at most, and a lap that makes no progress (every piece of length 0)
    // ends the walk.
    const float lap = IsOpen() ? 0.0f : TotalLength(samples);
    float result;
    if (d > 0) {
        const float room = samples[size_t(k)].length - offset;
        if (d < room) {
            result = offset + d;
        } else {
            float r = d - room;
            NextSample(kOut);
            if (lap > 0 && r > lap) r = std::fmod(r, lap);
            size_t steps = 0;
            while (r >= 0 && kOut >= 0 && r > samples[size_t(kOut)].length) {
                // More steps than samples means the walk makes no headway, so it stops where it
                // is.
                if (++steps > count) {
                    r = samples[size_t(kOut)].length;
                    break;
                }
                r -= samples[size_t(kOut)].length;
                NextSample(kOut);
            }
            result = r;
        }
    } else {
        float v = offset + d;
        // fmod is applied to the positive amount and negated again, so v keeps pointing backwards.
        if (lap > 0 && -v > lap) v = -std::fmod(-v, lap);
        if (v > 0) {
            result = v;
        } else {
            result = v;
            size_t steps = 0;
            for (;;) {
                PrevSample(kOut);
                if (kOut < 0) break;
                const float length = samples[size_t(kOut)].length;
                if (-v > length && ++steps <= count) {
                    // Each piece crossed pays off part of the negative v: -2.5 over a piece of 2
                    // leaves -0.5, which lands at 2.5 on a previous piece of length 3.
                    v += length;
                    continue;
                }
                result = steps > count ? 0.0f : length + v;
                break;
            }
            // Past the start of an open track the caller gets the unspent distance, still
            // negative.
            if (kOut < 0) result = v;
        }
    }
    d = result;
    if (kOut >= 0) Evaluate(kOut, result, up);
}

float znTrack::DistanceBetween(int32_t a, float offsetA, int32_t b, float offsetB) const
{
    auto along = [this](int32_t k, float o) {
        float s = o;
        // The clamp makes an index of -1 count as the start of the track.
        const int32_t end = std::clamp<int32_t>(k, 0, int32_t(samples.size()));
        for (int32_t i = 0; i < end; ++i) s += samples[size_t(i)].length;
        return s;
    };
    const float d = along(b, offsetB) - along(a, offsetA);
    if (a >= b || IsOpen()) return d;
    // With lengths 2, 3 and 4, going from the start of sample 0 to the start of sample 2 is 5
    // forwards, and 5 - 9 = -4 across the seam.
    return d - TotalLength(samples);
}

// Finds the closest point, then moves on to the following one if the closest lies behind, judged
// along the straight line between the two. For points at x = 0 and 10, position 2 is closest to
// the first but yields the second, while -2 yields the first.
int32_t znTrack::NearestPoint(const D3DXVECTOR3& position) const
{
    const int32_t n = int32_t(points.size());
    if (n == 0) return -1;
    int32_t i = -1;
    float best = 0;
    for (int32_t k = n - 1; k >= 0; --k) {
        const float d = LengthSq(points[size_t(k)].pos - position);
        if (i < 0 || d < best) {
            i = k;
            best = d;
        }
    }
    const int32_t j = i + 1 == n ? 0 : i + 1;
    const D3DXVECTOR3 toPoint = GetNormalized(points[size_t(i)].pos - position);
    return Dot(toPoint, points[size_t(j)].pos - points[size_t(i)].pos) <= 0 ? j : i;
}

bool znTrack::SetPointPosition(int32_t index, const D3DXVECTOR3& position)
{
    if (IsRunning() || !ValidPoint(index)) return false;
    points[size_t(index)].pos = position;
    Rebuild();
    return true;
}

// The handle is a position, not a direction. Its offset from the point is reduced to the part
// perpendicular to dir, so dragging along the track does not tilt the frame.
bool znTrack::SetPointUp(int32_t index, const D3DXVECTOR3& handle)
{
    if (IsRunning() || !ValidPoint(index)) return false;
    znTrackPoint& p = points[size_t(index)];
    const D3DXVECTOR3 v = GetNormalized(handle - p.pos);
    const D3DXVECTOR3 w = GetNormalized(CrossProduct(p.dir, v));
    p.up = GetNormalized(CrossProduct(w, p.dir));
    Rebuild();
    return true;
}

bool znTrack::SetPointTangent(int32_t index, int kind, const D3DXVECTOR3& handle)
{
    if (IsRunning() || !ValidPoint(index)) return false;
    if (type != ZN_TRACK_HERMITE || (kind != 0 && kind != 1)) return false;
    znTrackPoint& p = points[size_t(index)];
    const D3DXVECTOR3 d = AtLeastHandleLength(handle - p.pos, editor ? editor->handleSize : 1.0f);
    // Both handles share one tangent and sit on opposite sides of the point, so the incoming one
    // is negated.
    p.tng = kind == 1 ? d : -d;
    Rebuild();
    return true;
}

bool znTrack::RemovePoint(int32_t index)
{
    if (IsRunning() || !ValidPoint(index)) return false;
    points.erase(points.begin() + index);
    Rebuild();
    return true;
}

void znTrack::Clear()
{
    if (IsRunning()) return;
    samples.clear();
    points.clear();
    lastDir = D3DXVECTOR3(0, 0, 0);
}

// Compares from the last point down; once one differs, or the counts do, it and the points below
// are copied without comparing. An empty source changes nothing.
void znTrack::CopyFrom(const znTrack& source)
{
    if (source.points.empty()) return;
    const bool running = IsRunning();
    flags.Set(ZN_TRACK_RUNNING, false);
    bool changed = false;
    if (points.size() != source.points.size()) {
        points.resize(source.points.size());
        changed = true;
    }
    for (size_t i = points.size(); i-- > 0;) {
        const znTrackPoint& from = source.points[i];
        znTrackPoint& to = points[i];
        // Only position and frame are compared: a new tangent or speed ratio alone is not seen.
        if (!changed && Near(to.pos, from.pos, 1e-6f) && Near(to.up, from.up, 1e-6f) &&
            Near(to.dir, from.dir, 1e-6f))
            continue;
        changed = true;
        to = from;
    }
    if (changed) {
        type = source.type;
        Rebuild();
        // Has to follow Rebuild, since places are indices into the new samples.
        for (TargetEntry& entry : targets) PlaceTarget(entry.target);
        if (editor && editor->IsActive()) editor->RebuildGeometry();
    }
    flags.Set(ZN_TRACK_RUNNING, running);
}
