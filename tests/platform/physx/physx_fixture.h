// A scene made for each test, with helpers to add simple actors and step at the game's pace.
#pragma once

#include <gtest/gtest.h>

#include <vector>

#include "platform/physx/physx.h"

namespace zn::test {

// One contact report boiled down to plain values, because tests read it after the callback and its
// stream are gone. The actor pointers serve for comparison only, as a test may release an actor
// while its record is still held.
struct ContactRecord {
    NxActor* a;
    NxActor* b;
    NxU32 events;
    int points = 0;
    // Holds the sum while the stream is walked and becomes the mean at the end; it stays zero when
    // the stream has no points.
    NxVec3 mean{};  // of the stream's points
};

struct TriggerRecord {
    NxShape* trigger;
    NxShape* other;
    NxU32 status;
};

// Keeps reports in arrival order, so tests can look at the first one or count them. One object
// serves as both the contact and the trigger callback of the scene.
class RecordingReports : public NxUserContactReport, public NxUserTriggerReport {
public:
    std::vector<ContactRecord> contacts;
    std::vector<TriggerRecord> triggers;
    NxScene* scene = nullptr;
    // Drops to false for good once a contact report finds the scene not writable. It also stays
    // true when no contact was reported, so a test must check the count as well.
    bool writableInside = true;
    void onContactNotify(NxContactPair& pair, NxU32 events) override
    {
        ContactRecord r{pair.actors[0], pair.actors[1], events};
        NxContactStreamIterator it(pair.stream);
        while (it.goNextPair()) {
            // Skips the patches and points of an invalid pair; the outer loop then moves on to the
            // next pair.
            if (it.getShapeFlags() & NX_SF_PAIR_INVALID) continue;
            while (it.goNextPatch())
                while (it.goNextPoint()) {
                    r.mean += it.getPoint();
                    ++r.points;
                }
        }
        if (r.points) r.mean /= static_cast<NxReal>(r.points);
        contacts.push_back(r);
        if (scene) writableInside = writableInside && scene->isWritable();
    }
    void onTrigger(NxShape& t, NxShape& o, NxTriggerFlag status) override
    {
        triggers.push_back({&t, &o, status});
    }
    // Tests a bit, since one contact report may carry several events at once, while triggerCount
    // compares the whole status.
    int count(NxU32 bit) const
    {
        int n = 0;
        for (auto& c : contacts) n += (c.events & bit) ? 1 : 0;
        return n;
    }
    int triggerCount(NxU32 status) const
    {
        int n = 0;
        for (auto& t : triggers) n += t.status == status ? 1 : 0;
        return n;
    }
};

class PhysxTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        sdk = NxCreatePhysicsSDK(NX_PHYSICS_SDK_VERSION);
        ASSERT_NE(sdk, nullptr);
        // The tables are global: start every test from the defaults.
        for (NxU16 a = 0; a < 32; ++a)
            for (NxU16 b = 0; b < 32; ++b) {
                // The double loop visits each pair in both orders, so no entry set by an earlier
                // test survives.
                sdk->setGroupCollisionFlag(a, b, true);
                sdk->setActorGroupPairFlags(a, b, 0);
            }
        NxSceneDesc desc;
        desc.gravity = NxVec3(0, -9.8f, 0);
        desc.userContactReport = &reports;
        desc.userTriggerReport = &reports;
        scene = sdk->createScene(desc);
        ASSERT_NE(scene, nullptr);
        // Can only be set now: the descriptor needed the address of reports before the scene
        // existed.
        reports.scene = scene;
    }
    void TearDown() override
    {
        // TearDown also runs after a failed assertion in SetUp, when the scene may still be null.
        if (scene) sdk->releaseScene(*scene);
        sdk->release();
    }

    // 17 ms a step, as the game's main loop runs.
    void Step(int steps = 1)
    {
        for (int i = 0; i < steps; ++i) {
            // A little longer than the 1/60 s sub-step, so each call runs at least one. The 0.33
            // ms left over adds up to one extra sub-step in about 50 calls.
            scene->simulate(0.017f);
            scene->flushStream();
            scene->fetchResults(NX_RIGID_BODY_FINISHED, false);
        }
    }

    // Takes half extents. The group goes to both the shape, for the collision table, and the
    // actor, for the pair flags table.
    NxActor* Box(const NxVec3& pos, const NxVec3& half, bool dynamic, NxU16 group = 0,
                 NxU32 bodyFlags = NX_BF_VISUALIZATION)
    {
        NxBoxShapeDesc shape;
        shape.dimensions = half;
        shape.group = group;
        return Make(pos, &shape, dynamic, group, bodyFlags);
    }
    NxActor* Sphere(const NxVec3& pos, float radius, bool dynamic, NxU16 group = 0,
                    NxU32 shapeFlags = NX_SF_VISUALIZATION)
    {
        NxSphereShapeDesc shape;
        shape.radius = radius;
        shape.group = group;
        shape.shapeFlags = shapeFlags;
        return Make(pos, &shape, dynamic, group, NX_BF_VISUALIZATION);
    }
    NxActor* Make(const NxVec3& pos, NxShapeDesc* shape, bool dynamic, NxU16 group, NxU32 bodyFlags)
    {
        NxActorDesc desc;
        NxBodyDesc body;
        body.flags = bodyFlags;
        desc.shapes.pushBack(shape);
        desc.globalPose.t = pos;
        desc.group = group;
        if (dynamic) {
            desc.body = &body;
            // With density 1 the mass equals the volume. A static actor gets neither body nor
            // density.
            desc.density = 1;
        }
        return scene->createActor(desc);
    }

    NxPhysicsSDK* sdk = nullptr;
    NxScene* scene = nullptr;
    RecordingReports reports;
};

}  // namespace zn::test
