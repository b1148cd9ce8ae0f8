// A board of bricks with three balls and a kinematic bat, stepped at the game's 17 ms through
// the physics stand-in and, beside it, the same scene built directly on Bullet. Prints ms per
// step for both, their ratio, and how the cost grows with the number of bricks.
#include <btBulletDynamicsCommon.h>

#include <chrono>
#include <cmath>
#include <cstdio>
#include <memory>
#include <vector>

#include "platform/physx/physx.h"

namespace {

constexpr float kStep = 0.017f;
// Half extents, as both engines take them: a brick measures 0.9 x 0.5 x 0.4.
constexpr float kBrickHalf[3] = {0.45f, 0.25f, 0.2f};

struct Layout {
    std::vector<btVector3> bricks;
};

// Rows of bricks on the board, 20 a row.
Layout MakeLayout(int count)
{
    Layout l;
    for (int i = 0; i < count; ++i) {
        // Brick 45 falls in row 2, column 5, at x -4.5 and z 3. The height of 0.25 is half a
        // brick, so each one rests on the board's top at y 0. The steps of 1.0 and 0.5 leave a gap
        // of 0.1 both ways.
        int row = i / 20, col = i % 20;
        l.bricks.emplace_back(-9.5f + col * 1.0f, 0.25f, 2.0f + row * 0.5f);
    }
    return l;
}

// Depends on the step number alone, so both scenes move the bat along the same path: 6 units to
// either side, one full swing in about 314 steps.
float BatX(int step) { return 6.0f * std::sin(step * 0.02f); }

class Counter : public NxUserContactReport {
public:
    int pairs = 0;
    void onContactNotify(NxContactPair&, NxU32) override { ++pairs; }
};

// The scene through the stand-in.
double RunStandIn(int bricks, int steps)
{
    NxPhysicsSDK* sdk = NxCreatePhysicsSDK(NX_PHYSICS_SDK_VERSION);
    for (NxU16 g : {1, 2, 6, 7}) sdk->setGroupCollisionFlag(5, g, false);
    // Balls are group 1, bricks 2, the bat 6 and the board 7. Contacts are reported only for group
    // pairs flagged here.
    sdk->setActorGroupPairFlags(1, 2, NX_NOTIFY_ON_START_TOUCH);
    sdk->setActorGroupPairFlags(2, 2, NX_NOTIFY_ON_START_TOUCH);
    sdk->setActorGroupPairFlags(1, 6, NX_NOTIFY_ON_START_TOUCH);
    sdk->setActorGroupPairFlags(1, 7, NX_NOTIFY_ON_END_TOUCH);
    Counter counter;
    NxSceneDesc sd;
    sd.gravity = NxVec3(0, -9.8f, 0);
    sd.userContactReport = &counter;
    NxScene* scene = sdk->createScene(sd);
    NxMaterialDesc bouncy;
    bouncy.restitution = 1.0f;
    bouncy.dynamicFriction = 0.0f;
    // Bullet multiplies both; so does the ball here, so the two scenes behave alike.
    bouncy.frictionCombineMode = NX_CM_MULTIPLY;
    bouncy.restitutionCombineMode = NX_CM_MULTIPLY;
    NxMaterialIndex ballMaterial = scene->createMaterial(bouncy)->getMaterialIndex();

    // An actor described without a body is static, so the walls leave it out; bricks and the board
    // get one, with their mass taken from density 1.
    auto makeBox = [&](const NxVec3& pos, const NxVec3& half, bool dynamic, NxU16 group,
                       NxU32 flags) {
        NxBoxShapeDesc box;
        box.dimensions = half;
        box.group = group;
        NxBodyDesc body;
        body.flags |= flags;
        NxActorDesc a;
        a.shapes.pushBack(&box);
        a.globalPose.t = pos;
        a.group = group;
        if (dynamic) {
            a.body = &body;
            a.density = 1;
        }
        return scene->createActor(a);
    };
    makeBox(NxVec3(0, -0.5f, 5), NxVec3(11, 0.5f, 10), true, 7, NX_BF_KINEMATIC);  // the board
    // With the two walls after it, this closes the field: the inner faces stand at x -10.5 and
    // 10.5 and at z -4.5 and 14.5.
    for (float x : {-11.0f, 11.0f}) makeBox(NxVec3(x, 1, 5), NxVec3(0.5f, 1, 10), false, 10, 0);
    makeBox(NxVec3(0, 1, 15), NxVec3(11, 1, 0.5f), false, 10, 0);
    makeBox(NxVec3(0, 1, -5), NxVec3(11, 1, 0.5f), false, 10, 0);
    Layout layout = MakeLayout(bricks);
    for (const btVector3& p : layout.bricks)
        makeBox(NxVec3(p.x(), p.y(), p.z()), NxVec3(kBrickHalf[0], kBrickHalf[1], kBrickHalf[2]),
                true, 2, 0);
    for (int i = 0; i < 3; ++i) {
        NxSphereShapeDesc s;
        s.radius = 0.3f;
        s.group = 1;
        s.materialIndex = ballMaterial;
        NxBodyDesc body;
        // Keeps the balls at their starting height, as the linear factor (1, 0, 1) does in the
        // Bullet scene.
        body.flags |= NX_BF_FROZEN_POS_Y;
        NxActorDesc a;
        a.shapes.pushBack(&s);
        a.body = &body;
        a.density = 1;
        a.group = 1;
        a.globalPose.t = NxVec3(-3.0f + i * 3.0f, 0.3f, 0);
        NxActor* ball = scene->createActor(a);
        ball->setLinearVelocity(NxVec3(2.0f + i, 0, 8.0f));
    }
    NxCapsuleShapeDesc cap;
    cap.radius = 0.3f;
    cap.height = 2.0f;
    cap.group = 6;
    // The SDK's capsule stands along y; a quarter turn about z lays it along x, the way
    // btCapsuleShapeX is built. Its height of 2 is measured between the cap centres, so the bat is
    // 2.6 long.
    cap.localPose.M.rotZ(1.5707963f);
    NxBodyDesc batBody;
    batBody.flags |= NX_BF_KINEMATIC;
    NxActorDesc batDesc;
    batDesc.shapes.pushBack(&cap);
    batDesc.body = &batBody;
    batDesc.density = 1;
    batDesc.group = 6;
    batDesc.globalPose.t = NxVec3(0, 0.3f, -3.5f);
    NxActor* bat = scene->createActor(batDesc);

    auto start = std::chrono::steady_clock::now();
    for (int i = 0; i < steps; ++i) {
        // The target is given before simulate so that this very step carries the bat there.
        bat->moveGlobalPosition(NxVec3(BatX(i), 0.3f, -3.5f));
        scene->simulate(kStep);
        scene->flushStream();
        scene->fetchResults(NX_RIGID_BODY_FINISHED, false);
    }
    // Read before the scene is released, so neither building nor tearing down counts.
    double ms =
        std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - start).count();
    sdk->releaseScene(*scene);
    sdk->release();
    return ms / steps;
}

// The same scene on Bullet alone.
double RunBullet(int bricks, int steps)
{
    // The world keeps pointers to these four objects, so they are declared before it and destroyed
    // after it.
    btDefaultCollisionConfiguration config;
    btCollisionDispatcher dispatcher(&config);
    btDbvtBroadphase broadphase;
    btSequentialImpulseConstraintSolver solver;
    btDiscreteDynamicsWorld world(&dispatcher, &broadphase, &solver, &config);
    world.setGravity(btVector3(0, -9.8f, 0));
    world.getSolverInfo().m_numIterations = 10;
    // Declared before the bodies, so that the bodies go first while the shapes they point to still
    // exist.
    std::vector<std::unique_ptr<btCollisionShape>> shapes;
    std::vector<std::unique_ptr<btRigidBody>> bodies;
    // Takes ownership of the shape and the new body. Mass 0 makes the body immovable by forces and
    // leaves its inertia at zero.
    auto add = [&](btCollisionShape* shape, const btVector3& pos, btScalar mass, bool kinematic) {
        shapes.emplace_back(shape);
        btVector3 inertia(0, 0, 0);
        if (mass > 0) shape->calculateLocalInertia(mass, inertia);
        btRigidBody::btRigidBodyConstructionInfo info(mass, nullptr, shape, inertia);
        info.m_startWorldTransform.setOrigin(pos);
        auto* body = new btRigidBody(info);
        if (kinematic) {
            // Set before addRigidBody, which reads the flags to choose the collision filter.
            // Deactivation is switched off so the bat does not fall asleep between moves.
            body->setCollisionFlags(body->getCollisionFlags() |
                                    btCollisionObject::CF_KINEMATIC_OBJECT);
            body->setActivationState(DISABLE_DEACTIVATION);
        }
        bodies.emplace_back(body);
        world.addRigidBody(body);
        return body;
    };
    add(new btBoxShape(btVector3(11, 0.5f, 10)), btVector3(0, -0.5f, 5), 0, true);
    for (float x : {-11.0f, 11.0f})
        add(new btBoxShape(btVector3(0.5f, 1, 10)), btVector3(x, 1, 5), 0, false);
    add(new btBoxShape(btVector3(11, 1, 0.5f)), btVector3(0, 1, 15), 0, false);
    add(new btBoxShape(btVector3(11, 1, 0.5f)), btVector3(0, 1, -5), 0, false);
    Layout layout = MakeLayout(bricks);
    btScalar brickMass = 8 * kBrickHalf[0] * kBrickHalf[1] * kBrickHalf[2];
    for (const btVector3& p : layout.bricks)
        add(new btBoxShape(btVector3(kBrickHalf[0], kBrickHalf[1], kBrickHalf[2])), p, brickMass,
            false);
    for (int i = 0; i < 3; ++i) {
        // The mass is the volume of a sphere of radius 0.3 at density 1: 0.027 is 0.3 cubed,
        // giving about 0.113.
        btRigidBody* ball = add(new btSphereShape(0.3f), btVector3(-3.0f + i * 3.0f, 0.3f, 0),
                                4.0f / 3.0f * SIMD_PI * 0.027f, false);
        ball->setLinearFactor(btVector3(1, 0, 1));
        ball->setRestitution(1);
        ball->setFriction(0);
        ball->setLinearVelocity(btVector3(2.0f + i, 0, 8.0f));
    }
    auto* capsule = new btCapsuleShapeX(0.3f, 2.0f);
    btRigidBody* bat = add(capsule, btVector3(0, 0.3f, -3.5f), 0, true);

    auto start = std::chrono::steady_clock::now();
    for (int i = 0; i < steps; ++i) {
        btTransform t = bat->getWorldTransform();
        t.setOrigin(btVector3(BatX(i), 0.3f, -3.5f));
        bat->setWorldTransform(t);
        // Bullet advances in fixed steps of 1/60 s and carries the rest over. As 17 ms is slightly
        // longer, 50 calls make 51 inner steps; up to 8 are allowed in one call.
        world.stepSimulation(kStep, 8, 1.0f / 60.0f);
    }
    double ms =
        std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - start).count();
    // Bodies leave the world before they are deleted, as it would otherwise hold pointers to freed
    // ones.
    for (auto& b : bodies) world.removeRigidBody(b.get());
    return ms / steps;
}

}  // namespace

int main(int argc, char** argv)
{
    int steps = argc > 1 ? std::atoi(argv[1]) : 10000;
    // With at least 10 steps, the third used for the side sizes is at least 3, so ms / steps never
    // divides by zero.
    if (steps < 10) steps = 10;
    std::printf("%-8s %14s %14s %8s\n", "bricks", "stand-in ms", "Bullet ms", "ratio");
    double ratio200 = 0, standIn200 = 0;
    for (int bricks : {50, 200, 800}) {
        // Only the 200-brick board gets the full number of steps, because the closing lines are
        // drawn from it; with 10000 asked, the others run 3333.
        int n = bricks == 200 ? steps : steps / 3;
        // Warm the caches once, then measure both in turn.
        RunStandIn(bricks, 50);
        RunBullet(bricks, 50);
        double ours = RunStandIn(bricks, n);
        double raw = RunBullet(bricks, n);
        std::printf("%-8d %14.4f %14.4f %8.2f\n", bricks, ours, raw, ours / raw);
        if (bricks == 200) {
            ratio200 = ours / raw;
            standIn200 = ours;
        }
    }
    std::printf("200 bricks: %.4f ms per 17 ms step through the stand-in (goal < 1 ms)\n",
                standIn200);
    std::printf("physics: %.2f x raw Bullet (goal <= 1.3)\n", ratio200);
    return 0;
}
