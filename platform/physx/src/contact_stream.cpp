// Walking the contact stream a report hands over: shape pairs, one patch each, its points.
#include "platform/physx/src/internal.h"

using zn::px::ContactStreamData;

namespace {
const ContactStreamData* Data(const void* s) { return static_cast<const ContactStreamData*>(s); }
// Handed out by reference when there is no current pair or point, so it must outlive the call.
const NxVec3 kZero;
}  // namespace

NxContactStreamIterator::NxContactStreamIterator(NxConstContactStream stream) : stream_(stream) {}

NxU32 NxContactStreamIterator::getNumPairs() const
{
    return stream_ ? static_cast<NxU32>(Data(stream_)->pairs.size()) : 0;
}

bool NxContactStreamIterator::goNextPair()
{
    // At pair_ = -1 the sum is 0, so the first call enters pair 0. A null or empty stream counts 0
    // pairs and is refused, which is why the other methods need only test pair_ before they read
    // the stream.
    if (static_cast<NxU32>(pair_ + 1) >= getNumPairs()) return false;
    ++pair_;
    // The new pair's points stay hidden until goNextPatch is called.
    patch_ = -1;
    point_ = -1;
    return true;
}

NxShape* NxContactStreamIterator::getShape(NxU32 index) const
{
    if (pair_ < 0 || index > 1) return nullptr;
    return Data(stream_)->pairs[pair_].shapes[index];
}

NxU16 NxContactStreamIterator::getShapeFlags() const
{
    if (pair_ < 0) return 0;
    const auto& p = Data(stream_)->pairs[pair_];
    return (p.shapes[0] && p.shapes[1]) ? 0 : NX_SF_PAIR_INVALID;
}

NxU32 NxContactStreamIterator::getNumPatches() const { return pair_ < 0 ? 0 : 1; }

NxU32 NxContactStreamIterator::getNumPatchesRemaining() const
{
    // The single patch is remaining until goNextPatch enters it.
    return pair_ < 0 ? 0 : (patch_ < 0 ? 1 : 0);
}

bool NxContactStreamIterator::goNextPatch()
{
    if (pair_ < 0 || patch_ >= 0) return false;
    patch_ = 0;
    point_ = -1;
    return true;
}

const NxVec3& NxContactStreamIterator::getPatchNormal() const
{
    return pair_ < 0 ? kZero : Data(stream_)->pairs[pair_].normal;
}

NxU32 NxContactStreamIterator::getNumPoints() const
{
    // Zero before goNextPatch, which also makes goNextPoint refuse.
    return (pair_ < 0 || patch_ < 0)
               ? 0
               : static_cast<NxU32>(Data(stream_)->pairs[pair_].points.size());
}

NxU32 NxContactStreamIterator::getNumPointsRemaining() const
{
    NxU32 n = getNumPoints();
    // With 4 points, point_ = -1 leaves 4 and point_ = 1 leaves 2.
    return n - std::min<NxU32>(n, static_cast<NxU32>(point_ + 1));
}

bool NxContactStreamIterator::goNextPoint()
{
    if (static_cast<NxU32>(point_ + 1) >= getNumPoints()) return false;
    ++point_;
    return true;
}

const NxVec3& NxContactStreamIterator::getPoint() const
{
    return point_ < 0 ? kZero : Data(stream_)->pairs[pair_].points[point_];
}

NxReal NxContactStreamIterator::getSeparation() const
{
    // Shares point_ with getPoint, so separations needs an entry for each point.
    return point_ < 0 ? 0 : Data(stream_)->pairs[pair_].separations[point_];
}
