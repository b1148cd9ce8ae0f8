// The SDK object: the two global group tables, scenes, convex meshes and cooking.
#include <algorithm>
#include <cmath>
#include <cstring>

#include <BulletCollision/CollisionDispatch/btCompoundCollisionAlgorithm.h>
#include <BulletCollision/CollisionDispatch/btCompoundCompoundCollisionAlgorithm.h>

#include "platform/physx/src/internal.h"

namespace zn::px {

namespace {

// The one SDK object of the process: NxCreatePhysicsSDK fills it on first use and release() clears
// it.
SdkImpl* g_sdk = nullptr;
// Bullet's own combiners, put back when the SDK goes and used for objects that are not ours.
CalculateCombinedCallback g_bulletFriction = nullptr;
CalculateCombinedCallback g_bulletRestitution = nullptr;

// The user pointer must have been stored as a ShapeCore*, not as a derived type, because the cast
// back from void* does not adjust the address.
ShapeCore* CoreOfShape(const btCollisionShape* s)
{
    return s ? static_cast<ShapeCore*>(s->getUserPointer()) : nullptr;
}

// Shape pairs inside compounds are filtered here, on every dispatch.
bool ChildPairAllowed(const btCollisionShape* a, const btCollisionShape* b)
{
    ShapeCore* sa = CoreOfShape(a);
    ShapeCore* sb = CoreOfShape(b);
    // A shape without a ShapeCore has no groups or flags to test, so the pair is let through.
    if (!sa || !sb) return true;
    return sa->actor->scene.shapesCollide(sa, sb);
}

// One material stands for the whole actor: that of its first non-trigger shape, or material 0 when
// it has none. Null means the object is not an actor, which sends the callers back to Bullet's own
// combiner.
const MaterialImpl* MaterialOf(const btCollisionObject* o)
{
    if (o->getUserIndex() != kActorObject) return nullptr;
    auto* a = static_cast<ActorImpl*>(o->getUserPointer());
    for (auto& s : a->shapes)
        if (!s->isTrigger()) return &a->scene.materialAt(s->material);
    return &a->scene.materialAt(0);
}

// With 0.2 and 0.6, the minimum gives 0.2, multiply 0.12, the maximum 0.6, and any other mode the
// average, 0.4.
btScalar Combine(NxCombineMode mode, btScalar a, btScalar b)
{
    switch (mode) {
    case NX_CM_MIN:
        return std::min(a, b);
    case NX_CM_MULTIPLY:
        return a * b;
    case NX_CM_MAX:
        return std::max(a, b);
    default:
        return (a + b) * 0.5f;
    }
}

btScalar CombinedFriction(const btCollisionObject* o0, const btCollisionObject* o1)
{
    const MaterialImpl* a = MaterialOf(o0);
    const MaterialImpl* b = MaterialOf(o1);
    if (!a || !b) return g_bulletFriction ? g_bulletFriction(o0, o1) : 0;
    // When the two materials ask for different modes, the one with the larger enum value wins, so
    // the result does not depend on the order of the objects.
    NxCombineMode mode = std::max(a->desc.frictionCombineMode, b->desc.frictionCombineMode);
    return Combine(mode, a->desc.dynamicFriction, b->desc.dynamicFriction);
}

btScalar CombinedRestitution(const btCollisionObject* o0, const btCollisionObject* o1)
{
    const MaterialImpl* a = MaterialOf(o0);
    const MaterialImpl* b = MaterialOf(o1);
    if (!a || !b) return g_bulletRestitution ? g_bulletRestitution(o0, o1) : 0;
    NxCombineMode mode = std::max(a->desc.restitutionCombineMode, b->desc.restitutionCombineMode);
    return Combine(mode, a->desc.restitution, b->desc.restitution);
}

// Puts the smaller group in the high 16 bits, so both orders give one key: (5, 2) and (2, 5) both
// become 0x20005.
NxU32 PairKeyOf(NxActorGroup a, NxActorGroup b)
{
    if (a > b) std::swap(a, b);
    return static_cast<NxU32>(a) << 16 | b;
}

}  // namespace

SdkImpl* TheSdk() { return g_sdk; }

LiveCounts& Live()
{
    static LiveCounts counts;
    return counts;
}

SdkImpl::SdkImpl()
{
    ++Live().sdks;
    // Every pair of groups collides until setGroupCollisionFlag turns it off.
    for (auto& row : collide)
        for (bool& c : row) c = true;
    gCompoundChildShapePairCallback = ChildPairAllowed;
    gCompoundCompoundChildShapePairCallback = ChildPairAllowed;
    // Saves the callbacks only when ours are not installed yet. Saving our own would make the
    // fallback in CombinedFriction call itself without end.
    if (gCalculateCombinedFrictionCallback != CombinedFriction) {
        g_bulletFriction = gCalculateCombinedFrictionCallback;
        g_bulletRestitution = gCalculateCombinedRestitutionCallback;
    }
    gCalculateCombinedFrictionCallback = CombinedFriction;
    gCalculateCombinedRestitutionCallback = CombinedRestitution;
}

SdkImpl::~SdkImpl()
{
    --Live().sdks;
    // Scenes go before meshes because a dying ShapeCore still lowers the refs count inside its
    // mesh.
    scenes.clear();
    convexMeshes.clear();
    gCompoundChildShapePairCallback = nullptr;
    gCompoundCompoundChildShapePairCallback = nullptr;
    gCalculateCombinedFrictionCallback = g_bulletFriction;
    gCalculateCombinedRestitutionCallback = g_bulletRestitution;
}

void SdkImpl::release()
{
    // Cleared before the delete, so that TheSdk() gives null afterwards and the next
    // NxCreatePhysicsSDK builds a new object.
    if (g_sdk == this) g_sdk = nullptr;
    delete this;
}

NxScene* SdkImpl::createScene(const NxSceneDesc& desc)
{
    if (!desc.isValid()) return nullptr;
    scenes.push_back(std::make_unique<SceneImpl>(*this, desc));
    // The SDK keeps ownership. The pointer stays good while the vector grows, since only the
    // unique_ptr moves, and ends with releaseScene or the SDK.
    return scenes.back().get();
}

void SdkImpl::releaseScene(NxScene& scene)
{
    for (size_t i = 0; i < scenes.size(); ++i) {
        if (scenes[i].get() == &scene) {
            scenes.erase(scenes.begin() + static_cast<long>(i));
            return;
        }
    }
}

void SdkImpl::setGroupCollisionFlag(NxCollisionGroup a, NxCollisionGroup b, bool on)
{
    if (a >= 32 || b >= 32) return;
    // Both halves of the table are written, so a lookup may give the groups in either order.
    collide[a][b] = collide[b][a] = on;
}

bool SdkImpl::getGroupCollisionFlag(NxCollisionGroup a, NxCollisionGroup b) const
{
    // Groups of 32 and above are outside the table and read as not colliding.
    return a < 32 && b < 32 && collide[a][b];
}

void SdkImpl::setActorGroupPairFlags(NxActorGroup a, NxActorGroup b, NxU32 flags)
{
    // Zero is stored as absence, which keeps the map small and lets pairFlagsOf return early when
    // no pair has flags.
    if (flags)
        pairFlags[PairKeyOf(a, b)] = flags;
    else
        pairFlags.erase(PairKeyOf(a, b));
}

NxU32 SdkImpl::pairFlagsOf(NxActorGroup a, NxActorGroup b) const
{
    if (pairFlags.empty()) return 0;
    auto it = pairFlags.find(PairKeyOf(a, b));
    return it == pairFlags.end() ? 0 : it->second;
}

// Reads what NxCookConvexMesh writes: the magic, a point count, then three floats per point. The
// SDK owns the mesh it returns, and bad input gives null with nothing added to the list.
NxConvexMesh* SdkImpl::createConvexMesh(const NxStream& stream)
{
    if (stream.readDword() != kConvexMagic) return nullptr;
    NxU32 count = stream.readDword();
    NxU32 limit = 1u << 16;
    if (auto* mem = dynamic_cast<const NxMemoryDualStream*>(&stream)) {
        // The inner min keeps the subtraction from wrapping when the read position is past the
        // end. A point takes 12 bytes, so 100 bytes left allow at most 8 points, and a false count
        // is refused before memory is reserved for it.
        NxU32 left = mem->getLength() - std::min(mem->getLength(), mem->getReadPosition());
        limit = std::min(limit, left / 12);
    }
    if (count == 0 || count > limit) return nullptr;
    auto mesh = std::make_unique<ConvexMeshImpl>();
    mesh->points.reserve(count);
    for (NxU32 i = 0; i < count; ++i) {
        float v[3];
        stream.readBuffer(v, sizeof v);
        if (!std::isfinite(v[0]) || !std::isfinite(v[1]) || !std::isfinite(v[2])) return nullptr;
        mesh->points.emplace_back(v[0], v[1], v[2]);
    }
    convexMeshes.push_back(std::move(mesh));
    return convexMeshes.back().get();
}

void SdkImpl::releaseConvexMesh(NxConvexMesh& mesh)
{
    for (size_t i = 0; i < convexMeshes.size(); ++i) {
        if (convexMeshes[i].get() == &mesh) {
            // Shapes still using it keep their own hull; the mesh object goes once unused.
            if (convexMeshes[i]->refs == 0)
                convexMeshes.erase(convexMeshes.begin() + static_cast<long>(i));
            return;
        }
    }
}

}  // namespace zn::px

using zn::px::SdkImpl;

NxPhysicsSDK* NxCreatePhysicsSDK(NxU32 version, NxUserAllocator*, NxUserOutputStream*)
{
    // Only the upper 16 bits of the version have to match; the lower ones may differ.
    if ((version & 0xffff0000u) != (NX_PHYSICS_SDK_VERSION & 0xffff0000u)) return nullptr;
    // Later calls return the same object and no calls are counted, so a single release() ends it
    // for every holder.
    if (!zn::px::g_sdk) zn::px::g_sdk = new SdkImpl();
    return zn::px::g_sdk;
}

bool NxInitCooking(NxUserAllocator*, NxUserOutputStream*) { return true; }

void NxCloseCooking() {}

// Writes the stream that createConvexMesh reads. The vertices are stored as they come, without
// building a hull. All checks precede the first write, so a failed call leaves the stream
// untouched.
bool NxCookConvexMesh(const NxConvexMeshDesc& desc, NxStream& stream)
{
    if (!desc.isValid()) return false;
    std::vector<float> pts;
    const auto* base = static_cast<const unsigned char*>(desc.points);
    for (NxU32 i = 0; i < desc.numVertices; ++i) {
        float v[3];
        // Copied bytewise because the caller's stride may leave the floats unaligned. The index is
        // widened first so that the product cannot overflow 32 bits.
        std::memcpy(v, base + static_cast<size_t>(i) * desc.pointStrideBytes, sizeof v);
        if (std::isfinite(v[0]) && std::isfinite(v[1]) && std::isfinite(v[2]))
            pts.insert(pts.end(), v, v + 3);
    }
    if (pts.empty()) return false;
    stream.storeDword(zn::px::kConvexMagic);
    // Counted from the points kept, not from numVertices: 10 vertices with one NaN among them
    // leave 27 floats and a count of 9.
    stream.storeDword(static_cast<NxU32>(pts.size() / 3));
    stream.storeBuffer(pts.data(), static_cast<NxU32>(pts.size() * sizeof(float)));
    return true;
}

bool NxCookTriangleMesh(const NxTriangleMeshDesc& desc, NxStream&)
{
    // Triangle meshes are not simulated by this SDK; cooking one succeeds but makes no mesh.
    return desc.isValid();
}
