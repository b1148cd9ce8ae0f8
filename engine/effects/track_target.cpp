// Track targets: placing a target's items on its track (through a lead-in curve when they are
// off it) and the per-step motion of the three modes.
//
// A train moves its leader by one walk along the samples and each follower by one more from the
// item in front of it, at the spacing found when the target was placed; a follower whose leader
// has left the lead-in for the main track changes over once it has passed the join itself.
#include "engine/effects/track.h"

#include <algorithm>
#include <cmath>

#include "engine/effects/track_editor.h"

namespace {

float Dot(const D3DXVECTOR3& a, const D3DXVECTOR3& b) { return a.x * b.x + a.y * b.y + a.z * b.z; }

// The comparison is strict and made per axis, so it tests a small box rather than a distance.
bool Near(const D3DXVECTOR3& a, const D3DXVECTOR3& b, float eps)
{
    return std::fabs(a.x - b.x) < eps && std::fabs(a.y - b.y) < eps && std::fabs(a.z - b.z) < eps;
}

// The place (k, offset) of a sample as a position.
D3DXVECTOR3 PlaceOn(const znTrackSample& s, float offset) { return s.pos + s.dir * offset; }

}  // namespace

// Current and previous place start equal, so a restore before the first step leaves position,
// direction and up vector as they were given.
znTrackTargetItem::znTrackTargetItem(const D3DXVECTOR3& position, const D3DXVECTOR3& direction,
                                     const D3DXVECTOR3& upVector, znTrackTarget* owner,
                                     NxActor* carried)
    : pos(position),
      prevPos(position),
      dir(direction),
      prevDir(direction),
      up(upVector),
      prevUp(upVector),
      actor(carried),
      target(owner)
{
}

// The motion methods call this before they move an item, so that RestorePrevious can undo the step
// when the callback refuses it. Spacing is left out because the steps only read it.
void znTrackTargetItem::SavePrevious()
{
    prevPos = pos;
    prevDir = dir;
    prevUp = up;
    prevSample = sample;
    prevOffset = offset;
    prevTrack = track;
}

// The track pointer goes back with the sample index, as an index means nothing without its track:
// an item that has just crossed onto the main track returns to the lead-in.
void znTrackTargetItem::RestorePrevious()
{
    pos = prevPos;
    dir = prevDir;
    up = prevUp;
    sample = prevSample;
    offset = prevOffset;
    track = prevTrack;
}

znTrackTarget::znTrackTarget()
{
    flags.Resize(5, false);
    flags.Set(ZN_TARGET_TURN_BACKWARDS, true);
    flags.Set(ZN_TARGET_CLOSE_GAPS, true);
}

znTrackTarget::~znTrackTarget() = default;

// The item is only stored and the target marked; the next Update of a running track places it. The
// one refusal is a duplicate.
bool znTrackTarget::AttachItem(const D3DXVECTOR3& position, const D3DXVECTOR3& direction,
                               const D3DXVECTOR3& up, NxActor* actor)
{
    // MoveSingle refuses any count but one, so a shuttle's second item overwrites the first
    // instead of joining the list.
    if (mode == ZN_TARGET_SHUTTLE && !items.empty()) {
        znTrackTargetItem& only = items.front();
        only.pos = position;
        only.dir = direction;
        only.up = up;
        only.actor = actor;
        flags.Set(ZN_TARGET_NEEDS_PLACING, true);
        return true;
    }
    // One actor may appear at several positions; only the same actor at the same position is
    // refused. Null actors compare equal too, so two of them cannot share a position.
    for (const znTrackTargetItem& item : items)
        if (item.actor == actor && Near(item.pos, position, 1e-6f)) return false;
    items.emplace_back(position, direction, up, this, actor);
    flags.Set(ZN_TARGET_NEEDS_PLACING, true);
    return true;
}

// The reference added here belongs to the targets list, and RemoveObject gives it back when it
// drops the entry.
znTrackTarget* znTrack::CreateTarget(int32_t mode)
{
    auto* target = new znTrackTarget;
    target->mode = mode;
    target->AddRef();
    targets.push_back({target, nullptr});
    target->flags.Set(ZN_TARGET_NEEDS_PLACING, true);
    return target;
}

znTrack::TargetEntry* znTrack::FindEntry(const znTrackTarget* target)
{
    for (TargetEntry& entry : targets)
        if (entry.target == target) return &entry;
    return nullptr;
}

// Placing and moving happen in the same call, so a new target takes its first step at once. While
// the track is not running, requests to place stay pending.
bool znTrack::Update(uint32_t ms, znTrackItemCallback callback, void* user)
{
    if (!IsRunning()) return false;
    bool placed = false;
    for (size_t i = 0; i < targets.size(); ++i) {
        znTrackTarget* target = targets[i].target;
        // The track's own flag applies to each target, so it is cleared only after the loop;
        // clearing it here would leave later targets unplaced.
        if (target->flags.Test(ZN_TARGET_NEEDS_PLACING) || flags.Test(ZN_TRACK_REPLACE)) {
            PlaceTarget(target);
            // Cleared whatever PlaceTarget returned, so a target that could not be placed waits
            // for a new request instead of being tried on each update.
            target->flags.Set(ZN_TARGET_NEEDS_PLACING, false);
            placed = true;
        }
        switch (target->mode) {
        case ZN_TARGET_LOOP:
            MoveTarget(ms, target, callback, user, true);
            break;
        case ZN_TARGET_ONCE:
            MoveTarget(ms, target, callback, user, false);
            break;
        case ZN_TARGET_SHUTTLE:
            MoveSingle(ms, target, callback, user);
            break;
        default:
            break;  // placed, never moved
        }
    }
    flags.Set(ZN_TRACK_REPLACE, false);
    if (placed && editor && editor->IsActive()) editor->RebuildGeometry();
    return true;
}

// One item off the track makes the whole call fail. Items found before it keep the places set here
// until BuildLeadIn replaces them.
bool znTrack::PlaceTargetObjects(znTrackTarget* target)
{
    if (!target) return false;
    if (samples.empty()) return true;
    znTrackTargetItem* before = nullptr;
    for (znTrackTargetItem& item : target->items) {
        int32_t found = -1;
        float e = 0;
        for (size_t i = 0; i < samples.size(); ++i) {
            const D3DXVECTOR3 v = item.pos - samples[i].pos;
            e = std::sqrt(Dot(v, v));
            // This is the cosine between the sample's direction and the way from its start to the
            // item. The limit of 0.9999 allows about 0.8 degrees, or 0.14 units aside at 10 units
            // along. At the start itself there is no direction to compare, and 1 avoids a division
            // by zero.
            const float f = e == 0 ? 1.0f : Dot(v / e, samples[i].dir);
            if (f > 0.9999f && e < samples[i].length) {
                found = int32_t(i);
                break;
            }
        }
        if (found < 0) return false;
        item.SavePrevious();
        item.sample = found;
        item.offset = e;
        item.track = this;
        Evaluate(found, e, item.up);
        // Spacing is stored on the item in front, so it can be written only once the item behind
        // it has been found.
        if (before) before->spacing = DistanceBetween(before->sample, before->offset, found, e);
        before = &item;
    }
    return true;
}

// Tries the track itself first and builds a lead-in only when an item is off it. Clearing the two
// flags lets a target that had halted or turned start afresh.
bool znTrack::PlaceTarget(znTrackTarget* target)
{
    TargetEntry* entry = target ? FindEntry(target) : nullptr;
    if (!entry) return false;
    target->flags.Set(ZN_TARGET_HALTED, false);
    target->flags.Set(ZN_TARGET_BACKWARDS, false);
    if (PlaceTargetObjects(target)) return true;

    // An empty target has already returned through PlaceTargetObjects, so front() has an item
    // here.
    int32_t e = NearestPoint(target->items.front().pos);
    if (e < 0) return false;
    // No span follows the last point of an open track, so joining there would leave nothing to
    // travel. With five points, a nearest point of 4 becomes 0.
    if (IsOpen() && e == int32_t(points.size()) - 1) e = 0;

    // Items hold plain pointers to the lead-in, so it must live as long as they use it. The
    // unique_ptr keeps its address steady when the targets vector grows.
    if (entry->leadIn) {
        entry->leadIn->Clear();
        entry->leadIn->continuationPoint = -1;
    } else {
        entry->leadIn = std::make_unique<znTrack>();
        entry->leadIn->flags.Set(ZN_TRACK_OPEN, true);
        entry->leadIn->type = ZN_TRACK_HERMITE;
        entry->leadIn->continuation = this;
    }
    entry->leadIn->divide_factor = divide_factor;
    if (target->items.empty() || points.size() < 2) return false;
    return BuildLeadIn(*entry, e);
}

// Lays a point for each item in list order, then the join, and hands the items over to the new
// curve. Several items on a polyline track get straight spans; other cases get a Hermite curve.
bool znTrack::BuildLeadIn(TargetEntry& entry, int32_t e)
{
    znTrack& lead = *entry.leadIn;
    znTrackTarget& target = *entry.target;
    const znTrackPoint join = points[size_t(e)];
    const D3DXVECTOR3 levelUp(0, 1, 0);
    // Items at one position share a point: each keeps the index it was given, so none is put
    // past the points or on the join.
    std::vector<int32_t> at;
    at.reserve(target.items.size());

    if (flags.Test(ZN_TRACK_POLYLINE) && target.items.size() > 1) {
        for (const znTrackTargetItem& item : target.items) {
            const int32_t k = lead.AddPoint(item.pos, item.dir, levelUp);
            lead.points[size_t(k)].dir = item.dir;
            lead.points[size_t(k)].up = item.up;
            lead.AddSample(item.pos, true);
            at.push_back(k);
        }
        const int32_t j = lead.AddPoint(join.pos, join.tng, join.up);
        lead.points[size_t(j)].dir = join.dir;
        lead.points[size_t(j)].speed_ratio = join.speed_ratio;
        lead.AddSample(join.pos, true);
        lead.BuildSampleTable();
        lead.BuildFrames();
        lead.continuationPoint = e;
        lead.flags.Set(ZN_TRACK_REPLACE, true);
    } else {
        // A tangent's length depends on the distance to the next point, so it is set one point
        // late. Points 8 apart and a unit direction give a tangent 4 long.
        auto setTangentBefore = [&lead](int32_t k) {
            znTrackPoint& before = lead.points[size_t(k - 1)];
            const D3DXVECTOR3 gap = lead.points[size_t(k)].pos - before.pos;
            before.tng = before.dir * (std::sqrt(Dot(gap, gap)) * 0.5f);
        };
        for (const znTrackTargetItem& item : target.items) {
            const size_t count = lead.points.size();
            const int32_t k = lead.AddPoint(item.pos, item.dir, levelUp);
            lead.points[size_t(k)].dir = item.dir;
            lead.points[size_t(k)].up = item.up;
            if (lead.points.size() > count && k > 0) setTangentBefore(k);
            at.push_back(k);
        }
        lead.continuationPoint = e;
        const size_t count = lead.points.size();
        const int32_t j = lead.AddPoint(join.pos, join.tng, join.up);
        znTrackPoint& joined = lead.points[size_t(j)];
        joined.dir = join.dir;
        joined.up = join.up;
        joined.speed_ratio = join.speed_ratio;
        // On a Hermite track the join keeps its own tangent, so the curve arrives the way the
        // track goes on. Other types use the half-gap rule, except when the join is point 0 and
        // has no gap before it.
        if (type == ZN_TRACK_HERMITE) {
            joined.tng = join.tng;
        } else if (j == 0) {
            joined.tng = join.dir;
        } else {
            const D3DXVECTOR3 gap = joined.pos - lead.points[size_t(j - 1)].pos;
            joined.tng = join.dir * (std::sqrt(Dot(gap, gap)) * 0.5f);
        }
        if (lead.points.size() > count && j > 0) setTangentBefore(j);
        lead.Rebuild();
    }

    // Each item starts at its point; the gap to the next item is the way between their points.
    size_t index = 0;
    znTrackTargetItem* before = nullptr;
    for (znTrackTargetItem& item : target.items) {
        const int32_t k = at[index++];
        if (before) {
            float gap = 0;
            // index is already one past this item, so at[index - 2] is the point of the item in
            // front. Spans of 3 and 4 between points 0 and 2 give a spacing of -7.
            for (int32_t p = at[index - 2]; p < k && p < int32_t(lead.points.size()); ++p)
                gap += lead.points[size_t(p)].spanLength;
            before->spacing = -gap;
        }
        item.sample = lead.points[size_t(k)].firstSample;
        item.offset = 0;
        item.track = &lead;
        before = &item;
    }
    return true;
}

// Speed is per millisecond: 0.01 over 16 ms is 0.16. With a ratio of 1, a gradient of -0.1 and x
// at 4, the factor is 0.6 and the step 0.096. The front item decides for the whole target, and
// without a track or span the step stays unscaled.
float znTrack::StepDistance(const znTrackTarget& target, uint32_t ms) const
{
    float d = target.speed * float(ms);
    if (target.items.empty() || !target.items.front().track) return d;
    const znTrackTargetItem& first = target.items.front();
    const znTrack& on = *first.track;
    int32_t a, b;
    on.FindSpan(first.sample, a, b);
    if (a < 0 || b < 0) return d;
    // The ratio runs from the span's first point to its second: the gradient stored on the
    // second point is the slope of the span that ends there. A ratio below 0 stands still.
    const float x = on.samples[size_t(first.sample)].distance + first.offset;
    const float factor = on.points[size_t(a)].speed_ratio + on.points[size_t(b)].speedGradient * x;
    return d * std::max(0.0f, factor);
}

// The last sample with its full length as offset names the end as a place, which gives an item a
// usable index again after a walk that returned -1.
void znTrack::ParkAtEnd(znTrackTargetItem& item, const znTrack& on) const
{
    if (!on.points.empty()) {
        item.pos = on.points.back().pos;
        item.up = on.points.back().up;
    }
    if (!on.samples.empty()) {
        item.dir = on.samples.back().dir;
        item.sample = int32_t(on.samples.size()) - 1;
        item.offset = on.samples.back().length;
    }
}

// Advance takes the step in d and leaves there the offset within sample k or, when k is negative,
// the distance it could not use. The branches below rely on both meanings.
void znTrack::MoveLeader(znTrackTargetItem& item, float d, bool loop, znTrackTarget& target)
{
    const znTrack& on = *item.track;
    const int32_t old = item.sample;
    int32_t k;
    D3DXVECTOR3 up = item.up;
    on.Advance(item.sample, item.offset, k, d, up);
    item.sample = k;
    // An index lower than before means the walk crossed the seam of a closed track, for example
    // from sample 98 of 100 to sample 1. A looping target accepts that; a single run ends below.
    if (k >= 0 && (loop || k >= old)) {
        item.offset = d;
        item.pos = PlaceOn(on.samples[size_t(k)], d);
        item.dir = on.samples[size_t(k)].dir;
        item.up = up;
    } else if (k >= 0) {
        // Once round a closed track: it stops where it started the lap.
        const znTrackPoint& end = on.IsOpen() ? on.points.back() : on.points.front();
        item.pos = end.pos;
        item.up = end.up;
        item.dir = on.samples.back().dir;
        item.sample = int32_t(on.samples.size()) - 1;
        item.offset = on.samples.back().length;
        target.flags.Set(ZN_TARGET_HALTED, true);
    } else if (on.continuation && on.continuation->ValidPoint(on.continuationPoint)) {
        // Off the end of the lead-in: on along the track it joins, by what was left over.
        znTrack& next = *on.continuation;
        item.offset = 0;
        item.sample = next.points[size_t(on.continuationPoint)].firstSample;
        item.track = &next;
        int32_t k2;
        // The second walk starts at the join with the remainder: a step of 5 with 2 left on the
        // lead-in ends 3 past the join.
        next.Advance(item.sample, 0, k2, d, up);
        if (k2 >= 0) {
            item.sample = k2;
            item.offset = d;
            item.pos = PlaceOn(next.samples[size_t(k2)], d);
            item.dir = next.samples[size_t(k2)].dir;
            item.up = up;
        } else {
            ParkAtEnd(item, next);
        }
    } else {
        ParkAtEnd(item, on);
        target.flags.Set(ZN_TARGET_HALTED, true);
    }
}

// Reads the leader's new place, so the leader must have moved first in the same step.
void znTrack::MoveFollower(znTrackTargetItem& item, const znTrackTargetItem& leader)
{
    const znTrack& on = *item.track;
    float g = leader.spacing;
    int32_t k;
    D3DXVECTOR3 up = item.up;
    if (item.track == leader.track) {
        item.offset = g;
        if (g >= 0) return;
        on.Advance(leader.sample, leader.offset, k, g, up);
    } else {
        // The leader is on the track this lead-in joins: the follower changes over once its own
        // place lies past the join sample.
        const znTrack* main = on.continuation;
        if (!main || main != leader.track || !on.continuation->ValidPoint(on.continuationPoint))
            return;
        const int32_t join = main->points[size_t(on.continuationPoint)].firstSample;
        int32_t j = leader.sample;
        // g is the follower's place measured from the start of sample j. With a leader offset of 1
        // and a spacing of -4 it is -3; going back over two samples of length 2 brings it to 1, an
        // offset in the second of them.
        g = leader.offset + leader.spacing;
        // Tells whether the walk is between the join and the track's end, where dropping below the
        // join means it was passed. A leader that has rounded the seam starts below the join, so
        // the flag waits for the index to jump up.
        bool wrapped = j >= join;
        // The step limit ends the walk on a closed track when the spacing is longer than the
        // track.
        for (size_t steps = 0; g <= 0 && steps <= main->samples.size(); ++steps) {
            const int32_t was = j;
            main->PrevSample(j);
            if (j < 0) break;
            if (j > was) wrapped = true;  // down through the seam of a closed track
            if (wrapped && j < join) break;
            g += main->samples[size_t(j)].length;
        }
        if (g > 0 && j >= 0) {
            item.offset = g;
            item.sample = j;
            item.track = on.continuation;
            item.dir = main->samples[size_t(j)].dir;
            item.pos = PlaceOn(main->samples[size_t(j)], g);
            main->Evaluate(j, g, item.up);
            return;
        }
        item.offset = g;
        if (on.samples.empty()) return;
        const int32_t last = int32_t(on.samples.size()) - 1;
        // Here g is what remains behind the join, so the lead-in is walked back from its end. A
        // leader 3 past the join with a spacing of -10 leaves the follower 7 before that end.
        on.Advance(last, on.samples.back().length, k, g, up);
    }
    item.sample = k;
    item.offset = g;
    if (k < 0) {
        ParkAtEnd(item, on);
        return;
    }
    item.up = up;
    item.pos = PlaceOn(on.samples[size_t(k)], g);
    item.dir = on.samples[size_t(k)].dir;
}

void znTrack::MoveTarget(uint32_t ms, znTrackTarget* target, znTrackItemCallback callback,
                         void* user, bool loop)
{
    if (!target || ms == 0) return;
    const float d = StepDistance(*target, ms);
    // Halted items are still reported, but the callback's answer no longer matters.
    if (target->flags.Test(ZN_TARGET_HALTED)) {
        if (callback)
            for (znTrackTargetItem& item : target->items) callback(&item, user);
        return;
    }
    const znTrackTargetItem* leader = nullptr;
    for (znTrackTargetItem& item : target->items) {
        if (!item.track) continue;
        item.SavePrevious();
        if (!leader)
            MoveLeader(item, d, loop, *target);
        else
            MoveFollower(item, *leader);
        leader = &item;
        // A refusal ends the step for the train: this item goes back, those in front keep their
        // new places and those behind are not moved.
        if (callback && !callback(&item, user)) {
            item.RestorePrevious();
            return;
        }
    }
}

void znTrack::MoveSingle(uint32_t ms, znTrackTarget* target, znTrackItemCallback callback,
                         void* user)
{
    if (!target || ms == 0 || target->items.size() != 1) return;
    znTrackTargetItem& item = target->items.front();
    if (!item.track) return;
    const bool backwards = target->flags.Test(ZN_TARGET_BACKWARDS);
    float d = StepDistance(*target, ms);
    if (backwards) d = -d;

    item.SavePrevious();
    int32_t g = item.sample;
    int32_t e;
    item.track->Advance(item.sample, item.offset, e, d, item.up);
    item.sample = e;
    const znTrack* on = item.track;
    if (on->continuation) {
        if (e >= 0) {
            item.offset = d;
            item.pos = PlaceOn(on->samples[size_t(e)], d);
            item.dir = on->samples[size_t(e)].dir;
            if (callback && !callback(&item, user)) item.RestorePrevious();
            return;
        }
        znTrack* next = on->continuation;
        if (!next->ValidPoint(on->continuationPoint)) return;
        item.offset = 0;
        // g must follow onto the joined track, because the turn test compares sample indexes and
        // the old one belonged to the lead-in.
        g = item.sample = next->points[size_t(on->continuationPoint)].firstSample;
        item.track = next;
        next->Advance(item.sample, 0, e, d, item.up);
        item.sample = e;
        on = next;
    }

    // On a closed track a turn shows as the index jumping the wrong way across the seam: down when
    // going forwards, up when going backwards. On an open track, -1 means either end was passed.
    const bool turn =
        (!IsOpen() && e < g && !backwards) || (e > g && backwards) || (IsOpen() && e == -1);
    if (!turn) {
        if (e >= 0) {
            item.offset = d;
            item.pos = PlaceOn(on->samples[size_t(e)], d);
            item.dir = on->samples[size_t(e)].dir;
        }
    } else if (!on->samples.empty()) {
        const bool nowBackwards = !backwards;
        target->flags.Set(ZN_TARGET_BACKWARDS, nowBackwards);
        const int32_t last = int32_t(on->samples.size()) - 1;
        const int32_t start = nowBackwards ? last : 0;
        const float startOffset = nowBackwards ? on->samples.back().length : 0.0f;
        // The rest of the step is spent in the new direction from the end reached: an item 3 from
        // the end of an open track with a step of 5 finishes 2 back from it. fabs fixes the sign
        // whatever the first walk left.
        d = nowBackwards ? -std::fabs(d) : std::fabs(d);
        on->Advance(start, startOffset, e, d, item.up);
        if (e >= 0) {
            item.sample = e;
            item.offset = d;
            item.pos = PlaceOn(on->samples[size_t(e)], d);
            item.dir = on->samples[size_t(e)].dir;
        } else if (!nowBackwards && on->IsOpen()) {
            // A step longer than the whole track: it waits at the far end.
            item.pos = on->points.back().pos;
            item.dir = on->samples.back().dir;
            item.sample = last;
            item.offset = on->samples.back().length;
        } else {
            item.pos = on->points.front().pos;
            item.dir = on->samples.front().dir;
            item.sample = 0;
            item.offset = 0;
        }
    }
    // The branches that set a place take dir afresh from a sample, so this reversal does not add
    // up from step to step.
    if (target->flags.Test(ZN_TARGET_BACKWARDS) && target->flags.Test(ZN_TARGET_TURN_BACKWARDS))
        item.dir = -item.dir;
    if (callback && !callback(&item, user)) item.RestorePrevious();
}

void znTrack::RemoveObject(NxActor* actor)
{
    for (size_t i = 0; i < targets.size();) {
        znTrackTarget* target = targets[i].target;
        bool removed = false;
        for (auto it = target->items.begin(); it != target->items.end();) {
            if (it->actor != actor) {
                ++it;
                continue;
            }
            // Folding the spacing keeps the items behind where they are: with -3 from A to B and
            // -4 from B to C, removing B leaves -7 from A to C. With the flag off, C would follow
            // A at -3.
            if (target->flags.Test(ZN_TARGET_CLOSE_GAPS) && it != target->items.begin())
                std::prev(it)->spacing += it->spacing;
            it = target->items.erase(it);
            removed = true;
        }
        // Only a target this removal emptied goes: a level may keep a target without items on
        // purpose (the bat's entry takes its mode and speed).
        if (removed && target->items.empty()) {
            target->Release();
            // Erasing the entry also destroys its lead-in. i stays, since the next entry has moved
            // into this slot.
            targets.erase(targets.begin() + std::ptrdiff_t(i));
            continue;
        }
        ++i;
    }
    // This can stop a running track that has lost its last target, but never starts a stopped one.
    if (IsRunning()) flags.Set(ZN_TRACK_RUNNING, !targets.empty());
}
