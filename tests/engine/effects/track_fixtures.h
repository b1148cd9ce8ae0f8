// Small tracks built in the tests.
#pragma once

#include <vector>

#include "engine/core/ref_ptr.h"
#include "engine/effects/track.h"

namespace zn::test {

inline D3DXVECTOR3 V(float x, float y, float z) { return D3DXVECTOR3(x, y, z); }

// A track through the points, rebuilt.
inline znRefPtr<znTrack> MakeTrack(const std::vector<D3DXVECTOR3>& points, bool open,
                                   int type = ZN_TRACK_CATMULL_ROM)
{
    znRefPtr<znTrack> track(new znTrack);
    track->type = type;
    track->flags.Set(ZN_TRACK_OPEN, open);
    for (const D3DXVECTOR3& p : points) track->points.emplace_back(p, V(0, 0, 0));
    track->Rebuild();
    return track;
}

// A closed square in the x-z plane from the origin: Hermite spans without tangents are straight,
// so it has exactly four samples of the side's length.
inline znRefPtr<znTrack> MakeSquare(float side)
{
    return MakeTrack({V(0, 0, 0), V(side, 0, 0), V(side, 0, side), V(0, 0, side)}, false,
                     ZN_TRACK_HERMITE);
}

}  // namespace zn::test
