// Descriptor refusals, the actor array, queries with group masks, materials and cooking.
#include <cmath>
#include <limits>

#include "tests/platform/physx/physx_fixture.h"

namespace zn::test {
namespace {

TEST_F(PhysxTest, DescriptorsStartFromTheLevelFileDefaults)
{
    // Code that fills in only some fields relies on these values. They are compared exactly
    // because they are stored constants, not results.
    NxBodyDesc b;
    EXPECT_EQ(b.wakeUpCounter, 0.4f);
    EXPECT_EQ(b.angularDamping, 0.05f);
    EXPECT_EQ(b.maxAngularVelocity, -1.0f);
    EXPECT_EQ(b.flags, 256u);
    EXPECT_EQ(b.solverIterationCount, 4u);
    NxSphereShapeDesc s;
    EXPECT_EQ(s.shapeFlags, 8u);
    EXPECT_EQ(s.skinWidth, -1.0f);
    // A fresh sphere descriptor is not usable as it stands: createActor refuses a zero radius, so
    // the caller must set one.
    EXPECT_EQ(s.radius, 0.0f);
    NxPlaneShapeDesc p;
    EXPECT_EQ(p.normal, NxVec3(0, 1, 0));
    NxRevoluteJointDesc r;
    EXPECT_EQ(r.jointFlags, 2u);
    EXPECT_EQ(r.localNormal[1], NxVec3(1, 0, 0));
    EXPECT_EQ(r.localAxis[0], NxVec3(0, 0, 1));
    EXPECT_EQ(r.maxForce, NX_MAX_REAL);
    EXPECT_EQ(r.motor.velTarget, NX_MAX_REAL);
    EXPECT_EQ(r.limit.low.hardness, 1.0f);
    EXPECT_EQ(r.projectionDistance, 1.0f);
    EXPECT_EQ(r.projectionAngle, 0.0872f);
    NxPulleyJointDesc pu;
    EXPECT_EQ(pu.stiffness, 1.0f);
    EXPECT_EQ(pu.ratio, 1.0f);
    NxSphericalJointDesc sp;
    EXPECT_EQ(sp.swingAxis, NxVec3(0, 0, 1));
    NxActorDesc a;
    EXPECT_EQ(a.type, 1);
}

TEST_F(PhysxTest, CreateActorRefusesInvalidDescriptors)
{
    const float nan = std::numeric_limits<float>::quiet_NaN();
    // Each case spoils one thing in a set of valid descriptors. The edits are plain function
    // pointers, so the lambdas cannot capture anything.
    struct Case {
        const char* name;
        void (*edit)(NxActorDesc&, NxBodyDesc&, NxSphereShapeDesc&, NxPlaneShapeDesc&,
                     NxConvexShapeDesc&, NxTriangleMeshShapeDesc&);
    };
    // Static, so that the lambdas without captures can still reach the value.
    static float s_nan;
    s_nan = nan;
    const Case cases[] = {
        {"no shapes", [](NxActorDesc& a, NxBodyDesc&, NxSphereShapeDesc&, NxPlaneShapeDesc&,
                         NxConvexShapeDesc&, NxTriangleMeshShapeDesc&) { a.shapes.clear(); }},
        {"dynamic plane",
         [](NxActorDesc& a, NxBodyDesc&, NxSphereShapeDesc&, NxPlaneShapeDesc& p,
            NxConvexShapeDesc&, NxTriangleMeshShapeDesc&) { a.shapes.pushBack(&p); }},
        {"convex without mesh",
         [](NxActorDesc& a, NxBodyDesc&, NxSphereShapeDesc&, NxPlaneShapeDesc&,
            NxConvexShapeDesc& c, NxTriangleMeshShapeDesc&) { a.shapes.pushBack(&c); }},
        {"triangle mesh",
         [](NxActorDesc& a, NxBodyDesc&, NxSphereShapeDesc&, NxPlaneShapeDesc&, NxConvexShapeDesc&,
            NxTriangleMeshShapeDesc& t) {
             // The body is taken away so that the refusal cannot be put down to a mesh on a moving
             // body.
             a.body = nullptr;
             a.shapes.pushBack(&t);
         }},
        {"nan position",
         [](NxActorDesc& a, NxBodyDesc&, NxSphereShapeDesc&, NxPlaneShapeDesc&, NxConvexShapeDesc&,
            NxTriangleMeshShapeDesc&) { a.globalPose.t.y = s_nan; }},
        {"nan radius", [](NxActorDesc&, NxBodyDesc&, NxSphereShapeDesc& s, NxPlaneShapeDesc&,
                          NxConvexShapeDesc&, NxTriangleMeshShapeDesc&) { s.radius = s_nan; }},
        {"zero radius", [](NxActorDesc&, NxBodyDesc&, NxSphereShapeDesc& s, NxPlaneShapeDesc&,
                           NxConvexShapeDesc&, NxTriangleMeshShapeDesc&) { s.radius = 0; }},
        {"group 32", [](NxActorDesc&, NxBodyDesc&, NxSphereShapeDesc& s, NxPlaneShapeDesc&,
                        NxConvexShapeDesc&, NxTriangleMeshShapeDesc&) { s.group = 32; }},
        {"unknown shape type",
         [](NxActorDesc&, NxBodyDesc&, NxSphereShapeDesc& s, NxPlaneShapeDesc&, NxConvexShapeDesc&,
            NxTriangleMeshShapeDesc&) { s.type = static_cast<NxShapeType>(9); }},
        {"no mass nor density",
         [](NxActorDesc& a, NxBodyDesc&, NxSphereShapeDesc&, NxPlaneShapeDesc&, NxConvexShapeDesc&,
            NxTriangleMeshShapeDesc&) { a.density = 0; }},
        {"negative mass", [](NxActorDesc&, NxBodyDesc& b, NxSphereShapeDesc&, NxPlaneShapeDesc&,
                             NxConvexShapeDesc&, NxTriangleMeshShapeDesc&) { b.mass = -1; }},
    };
    for (const Case& c : cases) {
        NxActorDesc a;
        NxBodyDesc b;
        NxSphereShapeDesc s;
        s.radius = 1;
        NxPlaneShapeDesc p;
        NxConvexShapeDesc cv;
        NxTriangleMeshShapeDesc t;
        // The array holds a pointer to s, so an edit made to s afterwards still reaches
        // createActor.
        a.shapes.pushBack(&s);
        a.body = &b;
        a.density = 1;
        // Proves the untouched set is accepted, so the refusal that follows can only come from the
        // edit. Fresh descriptors in each round keep one edit from leaking into the next.
        ASSERT_NE(scene->createActor(a), nullptr) << "the base case is valid";
        c.edit(a, b, s, p, cv, t);
        EXPECT_EQ(scene->createActor(a), nullptr) << c.name;
    }
    // Each round adds one valid actor and one refusal, so the count equals the number of cases. A
    // refused actor must leave no trace in the scene.
    EXPECT_EQ(scene->getNbActors(), std::size(cases));  // only the valid ones joined
}

TEST_F(PhysxTest, ActorsStayInCreationOrderAndOldArraysStayReadable)
{
    std::vector<NxActor*> made;
    for (int i = 0; i < 5; ++i) made.push_back(Sphere(NxVec3(i * 3.0f, 0, 0), 0.5f, false));
    made[2]->userData = &made;
    EXPECT_EQ(made[2]->userData, &made);  // returned unchanged
    made[1]->setName("Brick 7");
    EXPECT_STREQ(made[1]->getName(), "Brick 7");
    // Pointer and count are taken together, as a game loop would do. The array covers only the
    // actors that existed at this moment.
    NxActor** walk = scene->getActors();
    NxU32 count = scene->getNbActors();
    // Spawning while walking: the array in hand stays valid.
    for (int i = 0; i < 200; ++i) Sphere(NxVec3(0, 10.0f + i, 0), 0.1f, false);
    for (NxU32 i = 0; i < count; ++i) EXPECT_EQ(walk[i], made[i]);
    // Later actors move down one place and the last one is not swapped in, so made[2] follows
    // made[0]. The array is fetched again to see this.
    scene->releaseActor(*made[1]);
    NxActor** now = scene->getActors();
    EXPECT_EQ(now[0], made[0]);
    EXPECT_EQ(now[1], made[2]);
    // 5 + 200 made, 1 released.
    EXPECT_EQ(scene->getNbActors(), 204u);
}

TEST_F(PhysxTest, RaycastAndOverlapRespectTheGroupMask)
{
    NxActor* near = Box(NxVec3(0, 0, 2), NxVec3(0.5f, 0.5f, 0.5f), false, 2);
    NxActor* far = Box(NxVec3(0, 0, 6), NxVec3(0.5f, 0.5f, 0.5f), false, 7);
    NxActor* dyn = Sphere(NxVec3(0, 0, 10), 0.5f, true, 12);
    // Kinematic keeps it in place, yet queries still count it among the dynamic shapes.
    dyn->raiseBodyFlag(NX_BF_KINEMATIC);
    // Each mask bit stands for one shape group. Leaving a group out lets the ray pass through it
    // to the next shape, and a null hit means that nothing may be found.
    struct Case {
        NxU32 mask;
        NxShapesType type;
        NxActor* hit;
        float distance;
    } cases[] = {{0xffffffffu, NX_ALL_SHAPES, near, 1.5f},
                 {1u << 7 | 1u << 12, NX_ALL_SHAPES, far, 5.5f},
                 {1u << 12, NX_ALL_SHAPES, dyn, 9.5f},
                 {1u << 7 | 1u << 12, NX_DYNAMIC_SHAPES, dyn, 9.5f},
                 {1u << 3, NX_ALL_SHAPES, nullptr, 0}};
    for (const Case& c : cases) {
        NxRaycastHit hit;
        NxShape* s = scene->raycastClosestShape(NxRay(NxVec3(0, 0, 0), NxVec3(0, 0, 1)), c.type,
                                                hit, c.mask);
        if (!c.hit) {
            EXPECT_EQ(s, nullptr) << c.mask;
            continue;
        }
        ASSERT_NE(s, nullptr) << c.mask;
        EXPECT_EQ(&s->getActor(), c.hit) << c.mask;
        // The direction has length 1, so the distance is in world units up to the front face: 2 -
        // 0.5 = 1.5 for the near box.
        EXPECT_NEAR(hit.distance, c.distance, 0.02f) << c.mask;
    }
    NxShape* found[4] = {};
    // The sphere spans z from 2 to 6, and the box faces at 2.5 and 5.5 both lie inside. Each
    // further query narrows this by mask or by type.
    EXPECT_EQ(scene->overlapSphereShapes(NxSphere(NxVec3(0, 0, 4), 2.0f), NX_ALL_SHAPES, 4, found,
                                         nullptr, 1u << 2 | 1u << 7),
              2u);
    EXPECT_EQ(scene->overlapSphereShapes(NxSphere(NxVec3(0, 0, 4), 2.0f), NX_ALL_SHAPES, 4, found,
                                         nullptr, 1u << 2),
              1u);
    EXPECT_EQ(&found[0]->getActor(), near);
    // The mask allows all groups here, but the only dynamic shape starts at 9.5, out of reach.
    EXPECT_EQ(scene->overlapSphereShapes(NxSphere(NxVec3(0, 0, 4), 2.0f), NX_DYNAMIC_SHAPES, 4,
                                         found, nullptr, 0xffffffffu),
              0u);
}

TEST_F(PhysxTest, GroupTablesAreGlobalAndSymmetric)
{
    sdk->setGroupCollisionFlag(3, 9, false);
    EXPECT_FALSE(sdk->getGroupCollisionFlag(9, 3));
    EXPECT_TRUE(sdk->getGroupCollisionFlag(3, 3));
    sdk->setActorGroupPairFlags(1, 7, 2);
    // The same pair in the other order writes the same entry, so this replaces the 2 and does not
    // add to it.
    sdk->setActorGroupPairFlags(7, 1, 4);  // the last call wins
    EXPECT_EQ(sdk->getActorGroupPairFlags(1, 7), 4u);
    NxScene* second = sdk->createScene(NxSceneDesc());
    ASSERT_NE(second, nullptr);
    EXPECT_EQ(sdk->getNbScenes(), 2u);
    // The second scene reads the entry set before it existed, which shows that the tables belong
    // to the SDK and not to a scene.
    EXPECT_EQ(second->getPhysicsSDK().getActorGroupPairFlags(7, 1), 4u);
    sdk->releaseScene(*second);
}

TEST_F(PhysxTest, MaterialsAreIndexedInCreationOrder)
{
    NxMaterialDesc d;
    d.restitution = 0.9f;
    NxMaterial* m1 = scene->createMaterial(d);
    NxMaterial* m2 = scene->createMaterial(d);
    ASSERT_TRUE(m1 && m2);
    // Index 0 is the scene's default material, so the first one created gets 1.
    EXPECT_EQ(m1->getMaterialIndex(), 1);
    EXPECT_EQ(m2->getMaterialIndex(), 2);
    d.restitution = 2;  // out of range
    EXPECT_EQ(scene->createMaterial(d), nullptr);
    // A bouncy ball on a bouncy floor comes back up.
    NxActor* floor = Box(NxVec3(0, 0, 0), NxVec3(5, 0.5f, 5), false);
    NxActor* ball = Sphere(NxVec3(0, 3, 0), 0.5f, true);
    floor->getShapes()[0]->setMaterial(1);
    ball->getShapes()[0]->setMaterial(1);
    float lowest = 10, highestAfter = 0;
    for (int i = 0; i < 120; ++i) {
        Step();
        float y = ball->getGlobalPosition().y;
        if (y < lowest) lowest = y;
        // Heights count only once the ball has been close to its resting height of 1.0; otherwise
        // the start at 3 would pass the test without a bounce.
        if (lowest < 1.1f && y > highestAfter) highestAfter = y;
    }
    // The ball falls 2 m. Keeping 0.9 of its speed returns 0.81 of the height, about 1.6 m, so it
    // should rise to roughly 2.6.
    EXPECT_GT(highestAfter, 2.0f);
}

TEST_F(PhysxTest, CookedConvexMeshMakesACollidingShape)
{
    // The eight corners of a cube with half extent 1.
    const float points[] = {-1, -1, -1, 1, -1, -1, -1, 1, -1, 1, 1, -1,
                            -1, -1, 1,  1, -1, 1,  -1, 1, 1,  1, 1, 1};
    NxConvexMeshDesc desc;
    desc.numVertices = 8;
    // Three floats of 4 bytes for each point, with no gap between points.
    desc.pointStrideBytes = 12;
    desc.points = points;
    // Only points are given and no faces, so cooking has to build the hull itself.
    desc.flags = NX_CF_COMPUTE_CONVEX;
    ASSERT_TRUE(NxInitCooking());
    NxMemoryDualStream stream;
    // Cooking writes to the stream and createConvexMesh then reads the same stream from its start,
    // without a rewind in between.
    ASSERT_TRUE(NxCookConvexMesh(desc, stream));
    NxConvexMesh* mesh = sdk->createConvexMesh(stream);
    ASSERT_NE(mesh, nullptr);
    EXPECT_EQ(mesh->getNbVertices(), 8u);
    NxConvexShapeDesc shape;
    shape.meshData = mesh;
    NxActor* hull = Make(NxVec3(0, 0, 0), &shape, false, 0, 0);
    ASSERT_NE(hull, nullptr);
    NxActor* ball = Sphere(NxVec3(0, 3, 0), 0.5f, true);
    Step(90);
    // Cube top at 1 plus radius 0.5.
    EXPECT_NEAR(ball->getGlobalPosition().y, 1.5f, 0.05f);

    NxConvexMeshDesc empty;
    NxMemoryDualStream none;
    // Cooking without points fails, and a stream that holds no mesh gives null in turn.
    EXPECT_FALSE(NxCookConvexMesh(empty, none));
    EXPECT_EQ(sdk->createConvexMesh(none), nullptr);
}

TEST(MemoryStream, GrowsAndReadsBackWithoutRunningPastTheEnd)
{
    NxMemoryDualStream s;
    s.storeByte(7).storeWord(0x1234).storeDword(0xdeadbeef).storeFloat(1.5f).storeDouble(2.25);
    // 1 + 2 + 4 + 4 + 8 bytes, with no padding between values.
    EXPECT_EQ(s.getLength(), 19u);
    EXPECT_EQ(s.getCapacity(), 1u + 4096u);  // the first store allocates length + n + 4096
    EXPECT_EQ(s.readByte(), 7);
    EXPECT_EQ(s.readWord(), 0x1234);
    EXPECT_EQ(s.readDword(), 0xdeadbeefu);
    EXPECT_EQ(s.readFloat(), 1.5f);
    EXPECT_EQ(s.readDouble(), 2.25);
    EXPECT_EQ(s.readDword(), 0u);  // past the end: zeros
    // Writing on (and growing) keeps the read position: the next read takes what was added.
    std::vector<NxU8> more(5000, 9);
    // 19 + 5000 bytes exceed the 4097 allocated, so this store has to grow the buffer and keep
    // what is in it.
    s.storeBuffer(more.data(), static_cast<NxU32>(more.size()));
    EXPECT_EQ(s.readByte(), 9);
    // 19 bytes read before plus this one. The read past the end did not move the position, or the
    // added bytes would have been skipped.
    EXPECT_EQ(s.getReadPosition(), 20u);
    // A cooked stream cut short gives no mesh.
    NxPhysicsSDK* sdk = NxCreatePhysicsSDK(NX_PHYSICS_SDK_VERSION);
    NxMemoryDualStream cut;
    cut.storeDword(0x5643584eu).storeDword(1000).storeFloat(1);
    EXPECT_EQ(sdk->createConvexMesh(cut), nullptr);
    // Made without the fixture, so the test has to release it itself.
    sdk->release();
}

TEST(PhysicsSdk, RefusesAnotherVersion)
{
    // A refused version gives null, so there is nothing to release here.
    EXPECT_EQ(NxCreatePhysicsSDK(0x02010000u), nullptr);
    EXPECT_EQ(NxCreatePhysicsSDK(0x03000000u), nullptr);
}

}  // namespace
}  // namespace zn::test
