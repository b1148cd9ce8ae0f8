// The shape kinds: their Bullet shapes, bounds, volumes and run-time changes.
#include <cmath>

#include "platform/physx/src/internal.h"

namespace zn::px {

namespace {
constexpr btScalar kPi = SIMD_PI;
// Bullet keeps a collision margin around convex shapes; small so bounds stay close to PhysX.
constexpr btScalar kMargin = 0.01f;
}  // namespace

btMatrix3x3 ToBt(const NxMat33& m)
{
    return btMatrix3x3(m.m[0][0], m.m[0][1], m.m[0][2], m.m[1][0], m.m[1][1], m.m[1][2], m.m[2][0],
                       m.m[2][1], m.m[2][2]);
}

NxMat33 ToNx(const btMatrix3x3& b)
{
    NxMat33 m;
    for (int r = 0; r < 3; ++r)
        for (int c = 0; c < 3; ++c) m.m[r][c] = static_cast<NxReal>(b[r][c]);
    return m;
}

// The rotation goes through Orthonormal because Bullet expects a rigid transform, while an NxMat34
// may carry scale or drift.
btTransform ToBt(const NxMat34& m) { return btTransform(Orthonormal(m.M), ToBt(m.t)); }

NxMat34 ToNx(const btTransform& t) { return NxMat34(ToNx(t.getBasis()), ToNx(t.getOrigin())); }

// Goes through a unit quaternion, so the result is a pure rotation whatever scale or skew came in.
// Non-finite or singular input, and a quaternion too short to normalise, give the identity.
btMatrix3x3 Orthonormal(const NxMat33& m)
{
    if (!m.isFinite() || m.determinant() == 0) return btMatrix3x3::getIdentity();
    btMatrix3x3 b = ToBt(m);
    btQuaternion q;
    b.getRotation(q);
    if (q.length2() < SIMD_EPSILON) return btMatrix3x3::getIdentity();
    q.normalize();
    return btMatrix3x3(q);
}

ShapeCore::~ShapeCore()
{
    // Gives back the reference MakeShape took, so that releaseConvexMesh can erase the mesh once
    // no shape counts on it.
    if (mesh && mesh->refs) --mesh->refs;
}

// Re-expresses the shape's pose, given in the actor's frame, in the frame of massLocal. With
// massLocal at y = 1 and the shape at y = 3, both unrotated, the result is y = 2.
btTransform ShapeCore::bodyLocal() const { return actor->massLocal.inverse() * ToBt(localPose); }

void ShapeCore::worldBounds(NxBounds3& b) const
{
    b.setEmpty();
    btTransform world = actor->actorPose() * ToBt(localPose);
    btVector3 mn, mx;
    if (kind == NX_SHAPE_PLANE) {
        // Unbounded, as the SDK reports planes.
        b.set(NxVec3(-NX_MAX_REAL), NxVec3(NX_MAX_REAL));
        return;
    }
    // Bullet's box includes the collision margin, so it can be slightly larger than the bare
    // geometry.
    shape->getAabb(world, mn, mx);
    b.set(ToNx(mn), ToNx(mx));
}

NxReal ShapeCore::volume() const
{
    switch (kind) {
    case NX_SHAPE_SPHERE: {
        btScalar r = static_cast<btSphereShape*>(shape.get())->getRadius();
        return static_cast<NxReal>(4.0 / 3.0 * kPi * r * r * r);
    }
    case NX_SHAPE_BOX: {
        NxVec3 d = static_cast<const BoxShapeImpl*>(this)->dims;
        // The dimensions are half sizes, hence the 8: (1, 2, 3) is a box of 2 x 4 x 6 with volume
        // 48.
        return 8 * d.x * d.y * d.z;
    }
    case NX_SHAPE_CAPSULE: {
        auto* c = static_cast<const CapsuleShapeImpl*>(this);
        // A cylinder plus two half spheres: height is only the straight part between the cap
        // centres.
        return static_cast<NxReal>(kPi * c->radius * c->radius * c->height +
                                   4.0 / 3.0 * kPi * c->radius * c->radius * c->radius);
    }
    case NX_SHAPE_CONVEX: {
        btVector3 mn, mx;
        // The identity transform gives the box in the shape's own frame, so the volume does not
        // change as the actor turns.
        shape->getAabb(btTransform::getIdentity(), mn, mx);
        btVector3 e = mx - mn;
        // A hull fills about half of its box on average; exact volumes are not needed here.
        return static_cast<NxReal>(0.5 * e.x() * e.y() * e.z());
    }
    default:
        return 0;
    }
}

// A solid sphere uses 2/5 m r², so mass 10 and radius 0.5 give 1 on each axis. Other kinds ask
// Bullet, and a plane or a missing shape yields zero.
btVector3 ShapeCore::localInertia(NxReal m) const
{
    btVector3 i(0, 0, 0);
    if (kind == NX_SHAPE_SPHERE) {
        btScalar r = static_cast<btSphereShape*>(shape.get())->getRadius();
        btScalar v = 0.4f * m * r * r;
        return btVector3(v, v, v);
    }
    if (shape && kind != NX_SHAPE_PLANE) shape->calculateLocalInertia(m, i);
    return i;
}

// The fields all kinds share; each saveToDesc calls this and then adds its own. userData and name
// are handed back as null, so a caller that needs them must read them elsewhere.
void ShapeCore::saveCommon(NxShapeDesc& d) const
{
    d.type = kind;
    d.localPose = localPose;
    d.shapeFlags = flags;
    d.group = group;
    d.materialIndex = material;
    d.skinWidth = skinWidth;
    d.userData = nullptr;
    d.name = nullptr;
}

// The normal is kept as given, for saveToDesc, while Bullet gets a unit normal with the distance
// scaled to match: normal (0, 2, 0) with distance 4 becomes (0, 1, 0) with 2. Bad input changes
// nothing.
void PlaneShapeImpl::setPlane(const NxVec3& n, NxReal dist)
{
    if (!n.isFinite() || n.isZero() || !std::isfinite(dist)) return;
    normal = n;
    d = dist;
    NxVec3 u = n;
    NxReal len = u.normalize();
    shape = std::make_unique<btStaticPlaneShape>(ToBt(u), dist / len);
    // A new Bullet shape starts without a user pointer, and CoreOfShape needs one. The cast
    // matters because that function reads it back as a ShapeCore*.
    shape->setUserPointer(static_cast<ShapeCore*>(this));
    // The assignment above destroyed the previous Bullet shape, so the actor has to rebuild before
    // anything uses the old pointer.
    actor->rebuildCollision();
}

void PlaneShapeImpl::saveToDesc(NxPlaneShapeDesc& desc) const
{
    saveCommon(desc);
    desc.normal = normal;
    desc.d = d;
}

void SphereShapeImpl::setRadius(NxReal r)
{
    if (!std::isfinite(r) || r <= 0) return;
    // Changes the existing Bullet sphere in place, so its user pointer stays valid and need not be
    // set again.
    static_cast<btSphereShape*>(shape.get())->setUnscaledRadius(r);
    actor->rebuildCollision();
}

NxReal SphereShapeImpl::getRadius() const
{
    // The radius is held only in the Bullet shape, so there is no second copy to keep in step.
    return static_cast<NxReal>(static_cast<btSphereShape*>(shape.get())->getRadius());
}

void SphereShapeImpl::saveToDesc(NxSphereShapeDesc& desc) const
{
    saveCommon(desc);
    desc.radius = getRadius();
}

namespace {
std::unique_ptr<btCollisionShape> MakeBox(const NxVec3& d)
{
    // Flat boxes are allowed, so each half size is raised to at least 0.0001 to give Bullet some
    // thickness.
    btVector3 half(std::max(d.x, 1e-4f), std::max(d.y, 1e-4f), std::max(d.z, 1e-4f));
    auto box = std::make_unique<btBoxShape>(half);
    // The margin may not exceed the smallest half size, or the core box would turn negative. Half
    // sizes (1, 2, 0.005) give a margin of 0.005 and a core of (0.995, 1.995, 0), which together
    // make up the size asked for.
    btScalar m = std::min(kMargin, half.minAxis() == 0 ? half.x() : half[half.minAxis()]);
    box->setMargin(m);
    // btBoxShape shrinks its extents by the margin; give them back.
    box->setImplicitShapeDimensions(half - btVector3(m, m, m));
    return box;
}
}  // namespace

void BoxShapeImpl::setDimensions(const NxVec3& d)
{
    // Zero passes: dims keeps it for volume() and saveToDesc, while MakeBox thickens only the
    // Bullet shape.
    if (!d.isFinite() || d.x < 0 || d.y < 0 || d.z < 0) return;
    dims = d;
    shape = MakeBox(d);
    shape->setUserPointer(static_cast<ShapeCore*>(this));
    actor->rebuildCollision();
}

void BoxShapeImpl::saveToDesc(NxBoxShapeDesc& desc) const
{
    saveCommon(desc);
    desc.dimensions = dims;
}

void CapsuleShapeImpl::setDimensions(NxReal r, NxReal h)
{
    // A height of zero is allowed and leaves a ball. Bullet too counts height between the cap
    // centres, so radius 0.5 and height 1 stand 2 tall.
    if (!std::isfinite(r) || r <= 0 || !std::isfinite(h) || h < 0) return;
    radius = r;
    height = h;
    shape = std::make_unique<btCapsuleShape>(r, h);
    shape->setUserPointer(static_cast<ShapeCore*>(this));
    actor->rebuildCollision();
}

void CapsuleShapeImpl::saveToDesc(NxCapsuleShapeDesc& desc) const
{
    saveCommon(desc);
    desc.radius = radius;
    desc.height = height;
    desc.flags = capsuleFlags;
}

void ConvexShapeImpl::saveToDesc(NxConvexShapeDesc& desc) const
{
    saveCommon(desc);
    desc.meshData = mesh;
    desc.meshFlags = meshFlags;
}

// Builds the Bullet shape for the kind, then fills in the shared fields. The descriptor must
// already be valid: a zero plane normal or a null convex mesh is not caught here. Null comes back
// for kinds without a case, so callers must test for it.
std::unique_ptr<ShapeCore> MakeShape(const NxShapeDesc& desc, ActorImpl& actor)
{
    std::unique_ptr<ShapeCore> core;
    switch (desc.type) {
    case NX_SHAPE_PLANE: {
        auto& d = static_cast<const NxPlaneShapeDesc&>(desc);
        auto s = std::make_unique<PlaneShapeImpl>();
        s->normal = d.normal;
        s->d = d.d;
        NxVec3 u = d.normal;
        NxReal len = u.normalize();
        s->shape = std::make_unique<btStaticPlaneShape>(ToBt(u), d.d / len);
        // Taken while the concrete type is still known. The move below passes on ownership only,
        // so the address stays right.
        s->self = s.get();
        core = std::move(s);
        break;
    }
    case NX_SHAPE_SPHERE: {
        auto& d = static_cast<const NxSphereShapeDesc&>(desc);
        auto s = std::make_unique<SphereShapeImpl>();
        s->shape = std::make_unique<btSphereShape>(d.radius);
        s->self = s.get();
        core = std::move(s);
        break;
    }
    case NX_SHAPE_BOX: {
        auto& d = static_cast<const NxBoxShapeDesc&>(desc);
        auto s = std::make_unique<BoxShapeImpl>();
        s->dims = d.dimensions;
        s->shape = MakeBox(d.dimensions);
        s->self = s.get();
        core = std::move(s);
        break;
    }
    case NX_SHAPE_CAPSULE: {
        auto& d = static_cast<const NxCapsuleShapeDesc&>(desc);
        auto s = std::make_unique<CapsuleShapeImpl>();
        s->radius = d.radius;
        s->height = d.height;
        s->capsuleFlags = d.flags;
        s->shape = std::make_unique<btCapsuleShape>(d.radius, d.height);
        s->self = s.get();
        core = std::move(s);
        break;
    }
    case NX_SHAPE_CONVEX: {
        auto& d = static_cast<const NxConvexShapeDesc&>(desc);
        auto* mesh = static_cast<ConvexMeshImpl*>(d.meshData);
        auto s = std::make_unique<ConvexShapeImpl>();
        auto hull = std::make_unique<btConvexHullShape>();
        // Passing false puts off the bounds update, which recalcLocalAabb then does once instead
        // of after each point.
        for (const btVector3& p : mesh->points) hull->addPoint(p, false);
        hull->recalcLocalAabb();
        hull->setMargin(kMargin);
        s->shape = std::move(hull);
        s->mesh = mesh;
        // Paired with the decrement in ~ShapeCore; while it is held, releaseConvexMesh does not
        // erase the mesh.
        ++mesh->refs;
        s->meshFlags = d.meshFlags;
        s->self = s.get();
        core = std::move(s);
        break;
    }
    default:
        return nullptr;  // triangle meshes are never made
    }
    core->actor = &actor;
    core->kind = desc.type;
    // Stored already cleaned, so every later use of localPose starts from a true rotation.
    core->localPose = NxMat34(ToNx(Orthonormal(desc.localPose.M)), desc.localPose.t);
    core->flags = desc.shapeFlags;
    core->group = desc.group;
    core->material = desc.materialIndex;
    core->skinWidth = desc.skinWidth;
    if (desc.name) core->name = desc.name;
    core->self->userData = desc.userData;
    // Set for every kind at this one place; the setters that replace the Bullet shape must repeat
    // it.
    core->shape->setUserPointer(core.get());
    return core;
}

}  // namespace zn::px
