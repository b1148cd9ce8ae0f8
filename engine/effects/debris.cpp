// Debris fragments and blasts in the current scene, and the contact report that lets a blast
// sphere act on what it touches.
//
// The random draws keep their order (fragment positions z, y, x; four quaternion numbers; the
// blast's wobble x, y, z), so a level replays the same debris from the same seed.
#include "engine/effects/debris.h"

#include <cmath>

#include "engine/core/random.h"

namespace {

NxVec3 ToNx(const D3DXVECTOR3& v) { return NxVec3(v.x, v.y, v.z); }

// The actor's first shape as a sphere, or null.
NxSphereShape* FirstSphere(NxActor* actor)
{
    if (!actor || actor->getNbShapes() == 0) return nullptr;
    NxShape* shape = actor->getShapes()[0];
    return shape && shape->getType() == NX_SHAPE_SPHERE ? shape->isSphere() : nullptr;
}

// One dynamic actor of one sphere shape with the SDK's default body values.
NxActor* MakeSphereActor(NxScene& scene, const NxMat34& pose, float density, int actorGroup,
                         int shapeGroup, float radius)
{
    // The actor description holds pointers to the body and the shape, so both must live until
    // createActor returns.
    NxBodyDesc body;
    NxSphereShapeDesc sphere;
    sphere.radius = radius;
    sphere.group = NxCollisionGroup(shapeGroup);
    NxActorDesc desc;
    desc.shapes.pushBack(&sphere);
    desc.body = &body;
    desc.density = density;
    desc.globalPose = pose;
    desc.group = NxActorGroup(actorGroup);
    return scene.createActor(desc);
}

}  // namespace

// ---- The contact report ----------------------------------------------------------------------

znPhysicsActorContactReport::znPhysicsActorContactReport()
{
    flags.Resize(1, false);
    // Averaging is the default: one callback for each touching pair.
    flags.Set(0, true);
    contactGroups.reserve(32);
}

void znPhysicsActorContactReport::Attach(NxPhysicsSDK* physics)
{
    // The old scene gets its report back before the new one is asked for its own, so attaching
    // again to the same scene picks up the game's report. The old SDK must still be alive here.
    if (sdk && sdk->getNbScenes() > 0) sdk->getScene(0)->setUserContactReport(previous);
    // Both sets hold pointers to actors of the scene being left. The callback, contact groups and
    // pair flags survive, and RegisterActor goes on using them.
    actors.clear();
    removals.clear();
    sdk = physics;
    previous = nullptr;
    if (sdk && sdk->getNbScenes() > 0) {
        NxScene* scene = sdk->getScene(0);
        previous = scene->getUserContactReport();
        // Attached twice to one scene it must not hand pairs on to itself.
        if (previous == this) previous = nullptr;
        scene->setUserContactReport(this);
    }
}

void znPhysicsActorContactReport::SetCallback(znActorContactCallback cb, void* user)
{
    callback = cb;
    callbackUser = user;
}

void znPhysicsActorContactReport::SetGroupPairFlags(const int* groups, int count, int pairs)
{
    // Without an SDK the groups are not even stored, so Attach has to come first, as Init
    // arranges.
    if (!groups || !sdk) return;
    // A count of 0 or less is taken as 1, so a non-null groups pointer must lead to at least one
    // number.
    if (count <= 0) count = 1;
    contactGroups.clear();
    for (int i = count; i-- > 0;) contactGroups.push_back(groups[i]);
    pairFlags = pairs;
    // This covers actors already registered; those that come later get the same settings in
    // RegisterActor.
    for (int g : contactGroups)
        for (NxActor* actor : actors) {
            sdk->setActorGroupPairFlags(NxActorGroup(g), actor->getGroup(), NxU32(pairFlags));
            sdk->setGroupCollisionFlag(NxCollisionGroup(g), NxCollisionGroup(actor->getGroup()),
                                       true);
        }
}

void znPhysicsActorContactReport::RegisterActor(NxActor* actor, bool disableResponse)
{
    if (!actor) return;
    if (disableResponse) actor->raiseActorFlag(NX_AF_DISABLE_RESPONSE);
    actors.insert(actor);
    if (sdk)
        for (int g : contactGroups) {
            sdk->setActorGroupPairFlags(NxActorGroup(g), actor->getGroup(), NxU32(pairFlags));
            sdk->setGroupCollisionFlag(NxCollisionGroup(g), NxCollisionGroup(actor->getGroup()),
                                       true);
        }
    // Cancels a pending removal. A new actor can be given the address of a released one, and the
    // next notification would otherwise drop it.
    removals.erase(actor);
}

void znPhysicsActorContactReport::QueueRemove(NxActor* actor)
{
    // Only queued: the actor still counts as registered until onContactNotify next runs.
    if (actor) removals.insert(actor);
}

void znPhysicsActorContactReport::onContactNotify(NxContactPair& pair, NxU32 events)
{
    // Pending removals are applied before the lookup, so a pair is not matched against the address
    // of an actor already given up.
    for (NxActor* gone : removals) actors.erase(gone);
    removals.clear();

    NxActor* own = nullptr;
    NxActor* other = nullptr;
    if (!actors.empty()) {
        // When both actors are registered, the first one is taken as the own actor and the pair is
        // handled once.
        if (actors.count(pair.actors[0])) {
            own = pair.actors[0];
            other = pair.actors[1];
        } else if (actors.count(pair.actors[1])) {
            own = pair.actors[1];
            other = pair.actors[0];
        }
    }
    if (own) {
        const bool averaged = flags.Test(0);
        NxVec3 sum(0, 0, 0);
        int points = 0;
        NxContactStreamIterator it(pair.stream);
        while (it.goNextPair()) {
            if (it.getShapeFlags() & NX_SF_PAIR_INVALID) continue;
            while (it.goNextPatch())
                while (it.goNextPoint()) {
                    const NxVec3& p = it.getPoint();
                    sum += p;
                    ++points;
                    if (!averaged && callback) callback(own, other, p, callbackUser);
                }
        }
        // Two points at (0,0,0) and (2,0,0) are reported as (1,0,0). A pair without valid points
        // makes no callback, which also keeps the division from zero.
        if (points > 0 && averaged && callback)
            callback(own, other, sum * (1.0f / float(points)), callbackUser);
    }
    if (previous) previous->onContactNotify(pair, events);
}

// ---- The manager -----------------------------------------------------------------------------

znDebrisManager::znDebrisManager()
{
    flags.Resize(1, false);
    // The pointer stays good because the report is a member of the manager and the manager cannot
    // be copied.
    report.SetCallback(BlastContactThunk, this);
}

znDebrisManager::~znDebrisManager()
{
    // The scene is gone by now: the actors went with it.
    fragments.clear();
    blasts.clear();
}

void znDebrisManager::Init(NxPhysicsSDK* physics, int blastGroupIn, const int* contactGroups,
                           int contactCount, int fragmentGroupIn, const int* otherGroups,
                           int otherCount)
{
    sdk = physics;
    if (sdk) {
        const auto f = NxCollisionGroup(fragmentGroupIn);
        sdk->setGroupCollisionFlag(f, f, false);
        // Null otherGroups skips the loop whatever the count says.
        for (int i = otherCount; otherGroups && i-- > 0;)
            sdk->setGroupCollisionFlag(NxCollisionGroup(otherGroups[i]), f, false);
        fragmentGroup = fragmentGroupIn;
        // Without a scene the collision settings above stay in force, but the report is not
        // attached and blastGroup keeps its old value.
        if (sdk->getNbScenes() == 0) return;
        scene = sdk->getScene(0);
    }
    // Must precede SetGroupPairFlags, which does nothing until the report has an SDK.
    report.Attach(sdk);
    blastGroup = blastGroupIn;
    report.SetGroupPairFlags(contactGroups, contactCount, NX_NOTIFY_ON_START_TOUCH);
}

void znDebrisManager::ReleaseAll()
{
    if (!sdk || !scene) return;
    // The dereference relies on the spawn methods recording only actors that were really created.
    for (znDebrisFragment& f : fragments) scene->releaseActor(*f.actor);
    for (znDebrisBlast& b : blasts) scene->releaseActor(*b.actor);
    fragments.clear();
    blasts.clear();
    // From here Update, ForEach and the spawn methods return at once until Init supplies a scene
    // again. Attaching to null then empties the report's sets, so the released blasts need no
    // QueueRemove.
    scene = nullptr;
    report.Attach(nullptr);
}

void znDebrisManager::ForgetActor(NxActor* actor)
{
    if (!actor) return;
    fragments.remove_if([actor](const znDebrisFragment& f) { return f.actor == actor; });
    for (auto it = blasts.begin(); it != blasts.end();) {
        if (it->actor == actor) {
            // Only blasts are registered with the report, so fragments above need no such step.
            report.QueueRemove(actor);
            it = blasts.erase(it);
        } else {
            ++it;
        }
    }
}

void znDebrisManager::Update(uint32_t ms)
{
    // While paused, fragments do not age and blasts neither grow nor expire.
    if (!sdk || !scene || flags.Test(0)) return;
    for (auto it = fragments.begin(); it != fragments.end();) {
        znDebrisFragment& f = *it;
        // A fragment that starts with no life left skips the division, whose divisor could be 0 as
        // well, and is released below.
        if (f.lifeLeft != 0) {
            // Worked out in 64 bits because ms is unsigned and may exceed an int32_t. With 100 ms
            // left, a step of 250 gives -150, held at 0.
            f.lifeLeft = int32_t(std::max<int64_t>(0, int64_t(f.lifeLeft) - int64_t(ms)));
            // Measured against the full lifetime, not the life drawn for this fragment, so it can
            // start well below 1: a lifetime of 2000 with 1500 drawn gives 0.7 after a 100 ms
            // step.
            f.fade = 1.0f - float(f.lifeTotal - f.lifeLeft) / float(f.lifeTotal);
        } else {
            f.fade = 0;
        }
        if (f.lifeLeft == 0) {
            scene->releaseActor(*f.actor);
            it = fragments.erase(it);
            continue;
        }
        // Scaled from the original radius, so the shrinking does not compound from step to step.
        if (NxSphereShape* sphere = FirstSphere(f.actor); sphere && f.fade != 0)
            sphere->setRadius(f.baseRadius * f.fade);
        ++it;
    }

    const float seconds = float(ms) * 0.001f;
    for (auto it = blasts.begin(); it != blasts.end();) {
        znDebrisBlast& b = *it;
        // The record's radius starts at 0, whatever size the actor was created with. At a growth
        // of 50 per second, a 16 ms step adds 0.8.
        b.radius += b.growth * seconds;
        if (b.maxRadius < b.radius) {
            // The report must be told as well, or it would keep the address of a released actor.
            // The actor goes before the record, since its user data points there.
            report.QueueRemove(b.actor);
            scene->releaseActor(*b.actor);
            it = blasts.erase(it);
            continue;
        }
        // Falls in a straight line as the sphere grows: with a maximum radius of 10 and a base
        // strength of 100, a radius of 2.5 leaves 75.
        b.strength = (b.maxRadius - b.radius) / b.maxRadius * b.baseStrength;
        if (NxSphereShape* sphere = FirstSphere(b.actor)) sphere->setRadius(b.radius);
        // Separate statements fix the order of the draws; inside one argument list the compiler
        // could choose it.
        const float x = RandomFloat(0, 1);
        const float y = RandomFloat(0, 1);
        const float z = RandomFloat(0, 1);
        // The offset is added to the stored centre, not to the last position, so the sphere
        // wobbles without drifting and forces are still measured from the true centre.
        b.actor->setGlobalPosition(ToNx(b.centre) + NxVec3(x, y, z));
        // Renewed at every step so the body does not fall asleep while the blast lives.
        b.actor->wakeUp(0.4f);
        ++it;
    }
}

// The callback must not remove the current fragment itself, for instance through ForgetActor: the
// loop still holds its iterator. Returning false is the way to drop it, and the pointer is dead
// after that.
void znDebrisManager::ForEach(znDebrisFragmentCallback callback, void* user)
{
    if (!callback || fragments.empty() || !sdk || !scene) return;
    for (auto it = fragments.begin(); it != fragments.end();) {
        znDebrisFragment& f = *it;
        // The renderer's rows are the pose's axes: the columns of the SDK's rotation.
        const NxMat34 pose = f.actor->getGlobalPose();
        for (int r = 0; r < 3; ++r) {
            for (int c = 0; c < 3; ++c) f.world.m[r][c] = pose.M.m[c][r];
            f.world.m[r][3] = 0;
        }
        // The position goes in the fourth row, matching the rotation's layout with axes as rows.
        f.world.m[3][0] = pose.t.x;
        f.world.m[3][1] = pose.t.y;
        f.world.m[3][2] = pose.t.z;
        f.world.m[3][3] = 1;
        if (!callback(&f, user)) {
            scene->releaseActor(*f.actor);
            it = fragments.erase(it);
            continue;
        }
        ++it;
    }
}

void znDebrisManager::SpawnFragments(const znBox& box, int count, float radius, int lifetimeMs,
                                     CSkinMesh* mesh, float speed, int user)
{
    if (count <= 0 || !sdk || !scene) return;
    // Speed also sets the density below, as speed / 10, so this default gives a density of 1.
    if (speed <= 0) speed = 10;
    const D3DXVECTOR3 middle = GetBoxCentre(box);
    for (int i = 0; i < count; ++i) {
        D3DXVECTOR3 p;
        p.z = RandomFloat(box.minimum.z, box.maximum.z);
        p.y = RandomFloat(box.minimum.y, box.maximum.y);
        p.x = RandomFloat(box.minimum.x, box.maximum.x);

        float q[4];
        for (float& v : q) v = float(zn::rand()) / 32768.0f;
        const float length = std::sqrt(q[0] * q[0] + q[1] * q[1] + q[2] * q[2] + q[3] * q[3]);
        // Four zero draws have no length to divide by and are passed on as they are.
        if (length != 0)
            for (float& v : q) v /= length;
        const NxMat34 pose(NxMat33(NxQuat(q[0], q[1], q[2], q[3])), ToNx(p));
        NxActor* actor =
            MakeSphereActor(*scene, pose, speed / 10, fragmentGroup, fragmentGroup, radius);

        // Fragments fly out sideways, away from the middle of the box.
        D3DXVECTOR3 d = p - middle;
        // Height is used only in the normalising; the velocity has no vertical part. An offset of
        // (3,4,0) has length 5 and keeps 0.6 of the drawn speed along x, while (3,-4,0) becomes
        // (3,0,0) and keeps all of it.
        if (d.y < 0) d.y = 0;
        NxVec3 v;
        // No usable direction remains at the middle, or straight below it now that a negative
        // height is cleared, so a random sideways one is drawn.
        if (IsNearZero(d, 0.0001f)) {
            const float vx = RandomFloat(-speed, speed);
            const float vz = RandomFloat(-speed, speed);
            v = NxVec3(vx, 0, vz);
        } else {
            NormalizeInPlace(d);
            // x and z are scaled by separate draws, so the path may turn away from the straight
            // line outward.
            const float sx = RandomFloat(0, speed);
            const float sz = RandomFloat(0, speed);
            v = NxVec3(sx * d.x, 0, sz * d.z);
        }
        // Drawn before the actor is checked, so a refused sphere uses up the same random numbers
        // as an accepted one. A lifetime of 3000 asks for a value between 1500 and 3000.
        const int32_t life = RandomInt(lifetimeMs / 2, lifetimeMs);
        // A sphere the physics refuses (a radius that is not above 0) makes no fragment.
        if (!actor) continue;
        actor->setLinearVelocity(v);
        // The same vector serves as the spin, so faster fragments also turn faster.
        actor->setAngularVelocity(v);
        znDebrisFragment fragment;
        fragment.actor = actor;
        fragment.lifeLeft = life;
        fragment.lifeTotal = lifetimeMs;
        fragment.baseRadius = radius;
        fragment.mesh = mesh;
        fragment.user = user;
        fragments.push_back(fragment);
    }
}

void znDebrisManager::SpawnFromActor(NxActor* actor, int count, float radius, int lifetimeMs,
                                     CSkinMesh* mesh, float speed, int user)
{
    if (!actor) return;
    const int shapes = int(actor->getNbShapes());
    if (shapes == 0 || shapes >= count) return;
    std::vector<znBox> boxes(static_cast<size_t>(shapes));
    std::vector<float> volumes(static_cast<size_t>(shapes));
    float total = 0;
    for (int i = shapes; i-- > 0;) {
        NxBounds3 b;
        // These are boxes along the world axes, so a tilted shape counts with the volume of its
        // enclosing box, and fragments may start outside the shape itself.
        actor->getShapes()[i]->getWorldBounds(b);
        boxes[size_t(i)] = {D3DXVECTOR3(b.min.x, b.min.y, b.min.z),
                            D3DXVECTOR3(b.max.x, b.max.y, b.max.z)};
        volumes[size_t(i)] = std::fabs(b.max.x - b.min.x) * std::fabs(b.max.y - b.min.y) *
                             std::fabs(b.max.z - b.min.z);
        total += volumes[size_t(i)];
    }
    for (int i = shapes; i-- > 0;) {
        // Only flat shapes (no volume at all): an even share each instead of 0 / 0.
        const float share = total > 0 && std::isfinite(total)
                                ? volumes[size_t(i)] * float(count) / total
                                : float(count) / float(shapes);
        // At least one fragment for each shape, so the sum can exceed count: volumes of 98, 1 and
        // 1 with a count of 10 give shares of 9.8, 0.1 and 0.1, hence 10, 1 and 1.
        const int n = std::max(1, int(std::nearbyint(share)));
        SpawnFragments(boxes[size_t(i)], n, radius, lifetimeMs, mesh, speed, user);
    }
}

void znDebrisManager::SpawnBlast(const D3DXVECTOR3& centre, float maxRadius, float strengthIn,
                                 float growth, znBlastCallback callback, void* user)
{
    if (!scene) return;
    // The sphere starts at a hundredth of its final radius because the physics needs a size above
    // 0; Update sets the radius from then on.
    NxActor* actor = MakeSphereActor(*scene, NxMat34(NxMat33(), ToNx(centre)), strengthIn / 10,
                                     blastGroup, 0, maxRadius * 0.01f);
    // The physics refuses a sphere without strength (no density) or without size: no blast.
    if (!actor) return;
    actor->setGroup(NxActorGroup(blastGroup));
    znDebrisBlast blast;
    blast.centre = centre;
    blast.maxRadius = maxRadius;
    blast.baseStrength = strengthIn;
    blast.growth = growth;
    blast.actor = actor;
    blast.callback = callback;
    blast.user = user;
    blasts.push_back(blast);
    // Must point at the copy in the list, not at the local record. List elements do not move when
    // others are added or erased, so the pointer holds until this blast is erased.
    actor->userData = &blasts.back();
    actor->raiseBodyFlag(NX_BF_DISABLE_GRAVITY);
    // Comes after the user data is set, because BlastContactThunk finds the blast through it.
    report.RegisterActor(actor, true);
}

void znDebrisManager::BlastContactThunk(NxActor* own, NxActor* other, const NxVec3& point,
                                        void* user)
{
    auto* manager = static_cast<znDebrisManager*>(user);
    // The cast holds because SpawnBlast is what registers actors here. Registering an actor with
    // other user data on this report would break it.
    auto* blast = own ? static_cast<znDebrisBlast*>(own->userData) : nullptr;
    if (manager && blast) manager->OnBlastContact(*blast, other, point);
}

void znDebrisManager::OnBlastContact(znDebrisBlast& blast, NxActor* other, const NxVec3& point)
{
    if (!blast.callback) return;
    // Points from the centre outward. With the centre at the origin, a contact at (0,3,4) and a
    // strength of 50, the length is 5 and the force is (0,30,40).
    NxVec3 direction = point - ToNx(blast.centre);
    // Where point and centre coincide the direction stays zero, and so does the force.
    const float length = direction.magnitude();
    if (length > 0) direction = direction * (1.0f / length);
    // Distance does not enter the force directly; it weakens only because Update lowers the
    // strength as the radius grows.
    blast.callback(other, point, direction * blast.strength, blast.user);
}
