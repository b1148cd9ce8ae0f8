// Spline tracks: a few control points resampled into a dense chain of straight pieces (the
// samples), with a frame (direction and up vector) at every place, and the targets that carry
// physics actors along them.
//
// A place on a track is a sample index and an offset along that sample: the point
// samples[k].pos + samples[k].dir * offset. Sample index -1 is off the track, past an end of an
// open track. Moving along a track walks a few samples from the last place; nothing is searched.
//
// The track never moves an actor itself: after each item of a target has moved, the caller's
// item callback is told and may veto the move. Tracks and targets are shared through znRef.
// Main thread only.
#pragma once

#include <cstdint>
#include <list>
#include <memory>
#include <string>
#include <vector>

#include "engine/core/bitset.h"
#include "engine/core/ref_ptr.h"
#include "engine/core/vector_math.h"

class NxActor;
class znTrack;
class znTrackTarget;
class znTrackEditor;

// Bits of znTrack::flags.
enum znTrackFlag : int {
    ZN_TRACK_OPEN = 0,  // the last point does not lead back to the first
    ZN_TRACK_RUNNING = 1,  // the track moves its targets and refuses edits
    ZN_TRACK_REPLACE = 2,  // every target is placed anew at the next update
    ZN_TRACK_POLYLINE = 3,  // lead-ins of targets with several items are straight lines
};

// Curve kinds of znTrack::type.
enum znTrackType : int {
    ZN_TRACK_HERMITE = 0,
    ZN_TRACK_CATMULL_ROM = 1,
};

struct znTrackPoint {
    znTrackPoint() = default;
    znTrackPoint(const D3DXVECTOR3& position, const D3DXVECTOR3& tangent)
        : pos(position),
          tng(tangent)
    {
    }

    D3DXVECTOR3 pos{0, 0, 0};
    D3DXVECTOR3 tng{0, 0, 0};  // Hermite curves only
    D3DXVECTOR3 up{0, 1, 0};
    D3DXVECTOR3 dir{1, 0, 0};
    float spanLength = 0;  // length of the span starting here, summed over its samples
    int32_t sampleCount = -1;  // samples of that span
    int32_t firstSample = -1;  // -1 when the point starts no span
    float speed_ratio = 1;  // speed factor of targets on the span starting here
    // (speed_ratio - previous point's speed_ratio) / previous point's spanLength: the slope of
    // the ratio along the span that ends here.
    float speedGradient = 0;
};

struct znTrackSample {
    D3DXVECTOR3 pos{0, 0, 0};  // start of the piece
    D3DXVECTOR3 dir{0, 0, 0};  // unit vector to the next sample
    float length = 0;  // distance to the next sample
    float distance = 0;  // distance from the start of the span to here
};

// One carried actor. The "previous" twins keep the values from before the current update, so
// a vetoed move can be undone.
struct znTrackTargetItem {
    znTrackTargetItem(const D3DXVECTOR3& position, const D3DXVECTOR3& direction,
                      const D3DXVECTOR3& upVector, znTrackTarget* owner, NxActor* carried);

    void SavePrevious();
    void RestorePrevious();

    D3DXVECTOR3 pos, prevPos;
    D3DXVECTOR3 dir, prevDir;  // the direction of the sample the item is on
    D3DXVECTOR3 up, prevUp;
    int32_t sample = -1, prevSample = -1;  // -1 before the first placing
    float offset = 0, prevOffset = 0;
    znTrack* track = nullptr;  // the target's track or its lead-in
    znTrack* prevTrack = nullptr;
    NxActor* actor = nullptr;  // never dereferenced here
    // Signed distance along the track at which the next item follows this one (behind it when
    // negative); set when the target is placed.
    float spacing = 0;
    znTrackTarget* target = nullptr;
};

// Called once for every item processed in an update, after its new place is set. False puts
// the item back and ends the target's motion for this update. The callback must not remove
// items or targets itself (the game posts a command for that instead).
using znTrackItemCallback = bool (*)(znTrackTargetItem* item, void* user);

// Bits of znTrackTarget::flags.
enum znTrackTargetFlag : int {
    ZN_TARGET_NEEDS_PLACING = 0,
    ZN_TARGET_HALTED = 1,  // the items are only reported to the callback
    ZN_TARGET_BACKWARDS = 2,  // a shuttle travelling towards the start
    ZN_TARGET_TURN_BACKWARDS = 3,  // a shuttle faces the way it travels
    ZN_TARGET_CLOSE_GAPS = 4,  // removing an item keeps the train closed
};

// Modes of znTrackTarget::mode.
enum znTrackTargetMode : int {
    ZN_TARGET_LOOP = 0,
    ZN_TARGET_ONCE = 1,
    ZN_TARGET_SHUTTLE = 2,
};

class znTrackTarget : public znRef {
public:
    znTrackTarget();
    ~znTrackTarget() override;

    // Appends an item (a shuttle replaces its one item instead). False when an item with the
    // same actor already lies at that position.
    bool AttachItem(const D3DXVECTOR3& position, const D3DXVECTOR3& direction,
                    const D3DXVECTOR3& up, NxActor* actor);

    float speed = 0.07f;  // distance per millisecond
    int32_t mode = ZN_TARGET_LOOP;
    std::list<znTrackTargetItem> items;  // the first item leads
    znBitSet flags;  // znTrackTargetFlag; bits 3 and 4 set at construction
};

class znTrack : public znRef {
public:
    // A target riding this track, with the lead-in that joins it to the track when its items
    // were found off the track (null until needed).
    struct TargetEntry {
        znTrackTarget* target = nullptr;  // one reference held
        std::unique_ptr<znTrack> leadIn;
    };

    znTrack();
    ~znTrack() override;
    znTrack(const znTrack&) = delete;
    znTrack& operator=(const znTrack&) = delete;

    bool IsOpen() const { return flags.Test(ZN_TRACK_OPEN); }
    bool IsRunning() const { return flags.Test(ZN_TRACK_RUNNING); }

    // Resamples the whole track from its points.
    void Rebuild();
    // Appends a sample, merging it into the last piece while the curve runs straight; last marks
    // the end of a span.
    void AddSample(const D3DXVECTOR3& position, bool last);
    // The index of a point already at the position, or of a new point appended there.
    int32_t AddPoint(const D3DXVECTOR3& position, const D3DXVECTOR3& tangent,
                     const D3DXVECTOR3& up);
    void BuildSampleTable();
    void BuildFrames();
    void ComputeSpeedGradients();

    // The points whose span holds sample k: first and next, both -1 when none.
    void FindSpan(int32_t k, int32_t& first, int32_t& next) const;
    // One sample on or back; -1 past an end of an open track, wrapping on a closed one.
    void NextSample(int32_t& k) const;
    void PrevSample(int32_t& k) const;
    // The up vector at a place; up is left alone for a sample index outside the track.
    void Evaluate(int32_t k, float offset, D3DXVECTOR3& up) const;
    // Moves the place (k, offset) by the signed distance: the new sample goes to kOut, the new
    // offset to distance (or, past an end of an open track, the distance still to go, with kOut
    // -1), and, on the track, its up vector to up.
    void Advance(int32_t k, float offset, int32_t& kOut, float& distance, D3DXVECTOR3& up) const;
    // The distance from place a to place b along the samples; on a closed track with a before
    // b, counted backwards across the seam (negative).
    float DistanceBetween(int32_t a, float offsetA, int32_t b, float offsetB) const;
    // The first control point at or ahead of the position; -1 without points.
    int32_t NearestPoint(const D3DXVECTOR3& position) const;
    // up becomes perpendicular to dir, of unit length.
    static void FixUpVector(const D3DXVECTOR3& dir, D3DXVECTOR3& up);

    // Edits, refused (false) while running and for an index outside the points; on success the
    // track is rebuilt.
    bool SetPointPosition(int32_t index, const D3DXVECTOR3& position);
    bool SetPointUp(int32_t index, const D3DXVECTOR3& handle);
    // Hermite tracks only; kind 1 is the outgoing handle, 0 the incoming one.
    bool SetPointTangent(int32_t index, int kind, const D3DXVECTOR3& handle);
    bool RemovePoint(int32_t index);
    // Every sample and point goes; nothing happens while running.
    void Clear();
    // Takes over the source's points from the last one that differs down to the first.
    void CopyFrom(const znTrack& source);

    // Targets.
    znTrackTarget* CreateTarget(int32_t mode);
    // Places and moves every target; false (nothing moves) while the track is not running.
    bool Update(uint32_t ms, znTrackItemCallback callback, void* user);
    bool PlaceTarget(znTrackTarget* target);
    bool PlaceTargetObjects(znTrackTarget* target);
    void MoveTarget(uint32_t ms, znTrackTarget* target, znTrackItemCallback callback, void* user,
                    bool loop);
    void MoveSingle(uint32_t ms, znTrackTarget* target, znTrackItemCallback callback, void* user);
    // Removes every item carrying the actor; targets emptied by it are released.
    void RemoveObject(NxActor* actor);
    TargetEntry* FindEntry(const znTrackTarget* target);

    // The editor side of picking: a handle of the selected point, a point or its up handle, a
    // piece of the curve (a point is inserted there) or else a new point at the plane hit.
    bool PickHandle(int32_t& selected, int32_t& mode, const D3DXVECTOR3& origin,
                    const D3DXVECTOR3& direction, const D3DXVECTOR3& planeHit);

    int32_t type = ZN_TRACK_CATMULL_ROM;
    std::vector<znTrackPoint> points;
    std::vector<znTrackSample> samples;
    znBitSet flags;  // znTrackFlag
    D3DXVECTOR3 lastDir{0, 0, 0};  // working direction of AddSample
    std::vector<TargetEntry> targets;  // in the order they were made
    znTrack* continuation = nullptr;  // on a lead-in: the track it joins
    int32_t continuationPoint = -1;  // on a lead-in: the point of continuation it joins at
    znTrackEditor* editor = nullptr;
    std::u16string name;  // the key in the track manager
    int32_t divide_factor = 200;  // curve steps per span

private:
    bool ValidSample(int32_t k) const { return k >= 0 && k < int32_t(samples.size()); }
    bool ValidPoint(int32_t i) const { return i >= 0 && i < int32_t(points.size()); }
    float StepDistance(const znTrackTarget& target, uint32_t ms) const;
    void SampleSpan(int32_t a, int32_t b, int32_t steps);
    bool BuildLeadIn(TargetEntry& entry, int32_t joinPoint);
    void MoveLeader(znTrackTargetItem& item, float distance, bool loop, znTrackTarget& target);
    void MoveFollower(znTrackTargetItem& item, const znTrackTargetItem& leader);
    void ParkAtEnd(znTrackTargetItem& item, const znTrack& on) const;
};

// Divide factors above this are cut to it: a curve step count from a file must not turn one
// rebuild into a hang.
constexpr int32_t kMaxTrackDivideFactor = 10000;
