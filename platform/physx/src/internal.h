// The stand-in's own classes behind the SDK interfaces. Bullet stays in here.
//
// Mapping onto Bullet:
// - every actor is one btRigidBody (mass 0 for static ones) whose collision shape is its one
//   solid shape, or a compound of its solid shapes when it has several or they sit off the
//   body's origin (the body's origin is the centre of mass);
// - a trigger shape is a collision object of its own with no contact response that follows its
//   actor before every sub-step, so overlaps are found by the narrow phase like contacts;
// - shape groups are filtered per shape pair, also inside compounds, on every dispatch, and
//   manifolds of pairs that may no longer collide are emptied before the solver runs, so a
//   change to the group table takes effect at the next sub-step for pairs already touching;
// - simulate() runs the fixed sub-steps itself (one Bullet step each), moving kinematic
//   targets, spreading smooth impulses and applying effectors before each, collecting touching
//   pairs and trigger overlaps after each; fetchResults() delivers the collected reports.
#pragma once

#include <atomic>

#include <btBulletDynamicsCommon.h>

#include <cmath>
#include <memory>
#include <string>
#include <unordered_map>
#include <vector>

#include "platform/physx/physx.h"

namespace zn::px {

class SdkImpl;
class SceneImpl;

// What is alive now (platform/physx/testing.h): SDKs, scenes and actors.
struct LiveCounts {
    std::atomic<long> sdks{0}, scenes{0}, actors{0};
};
LiveCounts& Live();
class ActorImpl;
class JointCore;

inline btVector3 ToBt(const NxVec3& v) { return btVector3(v.x, v.y, v.z); }
inline NxVec3 ToNx(const btVector3& v)
{
    return NxVec3(static_cast<NxReal>(v.x()), static_cast<NxReal>(v.y()),
                  static_cast<NxReal>(v.z()));
}
btMatrix3x3 ToBt(const NxMat33& m);
NxMat33 ToNx(const btMatrix3x3& m);
btTransform ToBt(const NxMat34& m);
NxMat34 ToNx(const btTransform& t);
// Rotation made orthonormal (text files give non-unit quaternions and scaled matrices).
btMatrix3x3 Orthonormal(const NxMat33& m);

// Kinds of Bullet collision objects, kept in the object's user index.
enum ObjectKind { kActorObject = 1, kTriggerObject = 2 };

// Broad-phase bits: triggers never pair with triggers, statics never with statics.
enum BroadphaseBits : int { kBpDynamic = 1, kBpTrigger = 2, kBpStatic = 4 };

class ConvexMeshImpl : public NxConvexMesh {
public:
    std::vector<btVector3> points;
    NxU32 refs = 0;
    NxU32 getReferenceCount() override { return refs; }
    NxU32 getNbVertices() const override { return static_cast<NxU32>(points.size()); }
    NxVec3 getVertex(NxU32 i) const override
    {
        return i < points.size() ? ToNx(points[i]) : NxVec3();
    }
};

// State every shape kind shares; the Bullet shape's user pointer points here.
class ShapeCore {
public:
    virtual ~ShapeCore();
    NxShape* self = nullptr;
    ActorImpl* actor = nullptr;
    NxShapeType kind = NX_SHAPE_SPHERE;
    NxMat34 localPose;  // in the actor frame
    NxU32 flags = NX_SF_VISUALIZATION;
    NxCollisionGroup group = 0;
    NxMaterialIndex material = 0;
    NxReal skinWidth = -1;
    std::string name;
    std::unique_ptr<btCollisionShape> shape;
    // Trigger shapes only: the object that follows the actor.
    std::unique_ptr<btCollisionObject> trigger;
    int childIndex = -1;  // in the actor's compound, -1 when the shape is the body's own
    ConvexMeshImpl* mesh = nullptr;

    bool isTrigger() const { return (flags & NX_TRIGGER_ENABLE) != 0; }
    btTransform bodyLocal() const;  // pose relative to the body (centre of mass) frame
    void worldBounds(NxBounds3& b) const;
    NxReal volume() const;
    // Diagonal inertia of the shape about its own centre for the given mass.
    btVector3 localInertia(NxReal mass) const;
    void saveCommon(NxShapeDesc& d) const;
};

// Common NxShape operations over ShapeCore, for each shape interface.
template <class Iface> class ShapeImpl : public Iface, public ShapeCore {
public:
    NxActor& getActor() const override;
    NxShapeType getType() const override { return kind; }
    void setGroup(NxCollisionGroup g) override
    {
        if (g < 32) group = g;
    }
    NxCollisionGroup getGroup() const override { return group; }
    void setFlag(NxShapeFlag f, bool v) override;
    bool getFlag(NxShapeFlag f) const override { return (flags & f) == static_cast<NxU32>(f); }
    NxU32 getFlags() const override { return flags; }
    void setMaterial(NxMaterialIndex i) override;
    NxMaterialIndex getMaterial() const override { return material; }
    void setLocalPose(const NxMat34& p) override;
    NxMat34 getLocalPose() const override { return localPose; }
    void setLocalPosition(const NxVec3& p) override
    {
        NxMat34 m = localPose;
        m.t = p;
        setLocalPose(m);
    }
    NxVec3 getLocalPosition() const override { return localPose.t; }
    NxMat34 getGlobalPose() const override;
    NxVec3 getGlobalPosition() const override { return getGlobalPose().t; }
    void getWorldBounds(NxBounds3& b) const override { worldBounds(b); }
    void setSkinWidth(NxReal w) override { skinWidth = w; }
    NxReal getSkinWidth() const override { return skinWidth; }
    void setName(const char* n) override { name = n ? n : ""; }
    const char* getName() const override { return name.empty() ? nullptr : name.c_str(); }
    void saveToDesc(NxShapeDesc& d) const override { saveCommon(d); }
    using Iface::saveToDesc;  // the kind's own, which each shape class below defines
};

class PlaneShapeImpl : public ShapeImpl<NxPlaneShape> {
public:
    NxVec3 normal{0, 1, 0};
    NxReal d = 0;
    NxPlaneShape* isPlane() override { return this; }
    void setPlane(const NxVec3& n, NxReal dist) override;
    void getPlane(NxVec3& n, NxReal& dist) const override
    {
        n = normal;
        dist = d;
    }
    void saveToDesc(NxPlaneShapeDesc& desc) const override;
    using ShapeImpl<NxPlaneShape>::saveToDesc;
};

class SphereShapeImpl : public ShapeImpl<NxSphereShape> {
public:
    NxSphereShape* isSphere() override { return this; }
    void setRadius(NxReal r) override;
    NxReal getRadius() const override;
    void saveToDesc(NxSphereShapeDesc& desc) const override;
    using ShapeImpl<NxSphereShape>::saveToDesc;
};

class BoxShapeImpl : public ShapeImpl<NxBoxShape> {
public:
    NxVec3 dims;
    NxBoxShape* isBox() override { return this; }
    void setDimensions(const NxVec3& d) override;
    NxVec3 getDimensions() const override { return dims; }
    void saveToDesc(NxBoxShapeDesc& desc) const override;
    using ShapeImpl<NxBoxShape>::saveToDesc;
};

class CapsuleShapeImpl : public ShapeImpl<NxCapsuleShape> {
public:
    NxReal radius = 0, height = 0;
    NxU32 capsuleFlags = 0;
    NxCapsuleShape* isCapsule() override { return this; }
    void setDimensions(NxReal r, NxReal h) override;
    void setRadius(NxReal r) override { setDimensions(r, height); }
    NxReal getRadius() const override { return radius; }
    void setHeight(NxReal h) override { setDimensions(radius, h); }
    NxReal getHeight() const override { return height; }
    void saveToDesc(NxCapsuleShapeDesc& desc) const override;
    using ShapeImpl<NxCapsuleShape>::saveToDesc;
};

class ConvexShapeImpl : public ShapeImpl<NxConvexShape> {
public:
    NxU32 meshFlags = 0;
    NxConvexShape* isConvexMesh() override { return this; }
    NxConvexMesh& getConvexMesh() override { return *mesh; }
    void saveToDesc(NxConvexShapeDesc& desc) const override;
    using ShapeImpl<NxConvexShape>::saveToDesc;
};

class MaterialImpl : public NxMaterial {
public:
    NxMaterialIndex index = 0;
    NxMaterialDesc desc;
    NxMaterialIndex getMaterialIndex() override { return index; }
    void loadFromDesc(const NxMaterialDesc& d) override { desc = d; }
    void saveToDesc(NxMaterialDesc& d) const override { d = desc; }
    void setDynamicFriction(NxReal f) override { desc.dynamicFriction = f; }
    NxReal getDynamicFriction() const override { return desc.dynamicFriction; }
    void setStaticFriction(NxReal f) override { desc.staticFriction = f; }
    NxReal getStaticFriction() const override { return desc.staticFriction; }
    void setRestitution(NxReal r) override { desc.restitution = r; }
    NxReal getRestitution() const override { return desc.restitution; }
    void setFrictionCombineMode(NxCombineMode m) override { desc.frictionCombineMode = m; }
    NxCombineMode getFrictionCombineMode() const override { return desc.frictionCombineMode; }
    void setRestitutionCombineMode(NxCombineMode m) override { desc.restitutionCombineMode = m; }
    NxCombineMode getRestitutionCombineMode() const override { return desc.restitutionCombineMode; }
};

struct PendingForce {
    btVector3 force;  // world force (already a force: impulses are divided over the steps)
    btVector3 relPos;  // from the centre of mass, world axes
    bool atPoint = false;
    bool smooth = false;  // spread over the sub-steps of the next simulate that has any
    bool torque = false;
};

class ActorImpl : public NxActor {
public:
    ActorImpl(SceneImpl& scene, NxU32 serial);
    ~ActorImpl() override;

    SceneImpl& scene;
    NxU32 serial;  // creation order, for stable report order
    std::string name;
    NxActorGroup group = 0;
    NxU32 actorFlags = 0;
    bool dynamic = false;  // has a body
    NxU32 bodyFlags = 0;
    btScalar mass = 0;  // dynamic mass, kept while kinematic
    btVector3 inertia{0, 0, 0};
    btTransform massLocal = btTransform::getIdentity();  // centre-of-mass frame in the actor frame
    NxReal linearDampingCoef = 0, angularDampingCoef = 0.05f;
    NxReal maxAngularVelocity = -1;
    std::vector<std::unique_ptr<ShapeCore>> shapes;
    std::vector<NxShape*> shapePtrs;
    std::unique_ptr<btRigidBody> body;
    std::unique_ptr<btCompoundShape> compound;
    std::unique_ptr<btCompoundShape> emptyShape;  // when every shape is a trigger
    bool inWorld = false;
    // Kinematic move target for the next simulate.
    bool hasTarget = false;
    btTransform moveStart, moveTarget;
    std::vector<PendingForce> forces;

    btTransform actorPose() const { return body->getWorldTransform() * massLocal.inverse(); }
    bool isKinematic() const { return dynamic && (bodyFlags & NX_BF_KINEMATIC); }
    bool isSimulatedDynamic() const { return dynamic && !(bodyFlags & NX_BF_KINEMATIC); }
    // Rebuilds the body's collision shape after shapes changed (trigger flag, pose, size).
    void rebuildCollision();
    void addToWorld();
    void removeFromWorld();
    void applyBodyFlags();
    void applyMassProps();
    void syncTriggers();
    ShapeCore* childShape(int index) const;
    void setPoseInternal(const btTransform& actorWorld);
    // Joint frames are kept in the actor frame but given to Bullet in the body frame: remake
    // this actor's joints after its centre of mass moved.
    void refreshJoints();
    btVector3 maskLinear(const btVector3& v) const;
    btVector3 maskAngular(const btVector3& w) const;

    // NxActor
    NxScene& getScene() const override;
    void setName(const char* n) override { name = n ? n : ""; }
    const char* getName() const override { return name.c_str(); }
    void setGlobalPose(const NxMat34& pose) override;
    void setGlobalPosition(const NxVec3& pos) override;
    void setGlobalOrientation(const NxMat33& rot) override;
    void setGlobalOrientationQuat(const NxQuat& q) override { setGlobalOrientation(NxMat33(q)); }
    NxMat34 getGlobalPose() const override { return ToNx(actorPose()); }
    NxVec3 getGlobalPosition() const override { return ToNx(actorPose().getOrigin()); }
    NxMat33 getGlobalOrientation() const override { return ToNx(actorPose().getBasis()); }
    NxQuat getGlobalOrientationQuat() const override;
    void moveGlobalPose(const NxMat34& pose) override;
    void moveGlobalPosition(const NxVec3& pos) override;
    void moveGlobalOrientation(const NxMat33& rot) override;
    void moveGlobalOrientationQuat(const NxQuat& q) override { moveGlobalOrientation(NxMat33(q)); }
    NxU32 getNbShapes() const override { return static_cast<NxU32>(shapePtrs.size()); }
    NxShape* const* getShapes() const override { return shapePtrs.data(); }
    void setGroup(NxActorGroup g) override { group = g; }
    NxActorGroup getGroup() const override { return group; }
    void raiseActorFlag(NxActorFlag f) override;
    void clearActorFlag(NxActorFlag f) override;
    bool readActorFlag(NxActorFlag f) const override { return (actorFlags & f) != 0; }
    bool isDynamic() const override { return dynamic; }
    void setCMassOffsetLocalPose(const NxMat34& pose) override;
    void setCMassOffsetLocalPosition(const NxVec3& pos) override;
    void setCMassOffsetLocalOrientation(const NxMat33& rot) override;
    void setCMassOffsetGlobalPosition(const NxVec3& pos) override;
    NxMat34 getCMassLocalPose() const override { return ToNx(massLocal); }
    NxVec3 getCMassLocalPosition() const override { return ToNx(massLocal.getOrigin()); }
    NxMat34 getCMassGlobalPose() const override { return ToNx(body->getWorldTransform()); }
    NxVec3 getCMassGlobalPosition() const override
    {
        return ToNx(body->getWorldTransform().getOrigin());
    }
    void setMass(NxReal m) override;
    NxReal getMass() const override { return dynamic ? static_cast<NxReal>(mass) : 0; }
    void setMassSpaceInertiaTensor(const NxVec3& i) override;
    NxVec3 getMassSpaceInertiaTensor() const override { return dynamic ? ToNx(inertia) : NxVec3(); }
    bool updateMassFromShapes(NxReal density, NxReal totalMass) override;
    void setLinearDamping(NxReal d) override;
    NxReal getLinearDamping() const override { return linearDampingCoef; }
    void setAngularDamping(NxReal d) override;
    NxReal getAngularDamping() const override { return angularDampingCoef; }
    void setLinearVelocity(const NxVec3& v) override;
    NxVec3 getLinearVelocity() const override;
    void setAngularVelocity(const NxVec3& w) override;
    NxVec3 getAngularVelocity() const override;
    void setMaxAngularVelocity(NxReal w) override { maxAngularVelocity = w; }
    NxReal getMaxAngularVelocity() const override { return maxAngularVelocity; }
    NxVec3 getPointVelocity(const NxVec3& p) const override;
    void setLinearMomentum(const NxVec3& p) override;
    NxVec3 getLinearMomentum() const override { return getLinearVelocity() * getMass(); }
    void addForce(const NxVec3& f, NxForceMode mode) override;
    void addForceAtPos(const NxVec3& f, const NxVec3& pos, NxForceMode mode) override;
    void addForceAtLocalPos(const NxVec3& f, const NxVec3& localPos, NxForceMode mode) override;
    void addLocalForce(const NxVec3& f, NxForceMode mode) override;
    void addTorque(const NxVec3& t, NxForceMode mode) override;
    void addLocalTorque(const NxVec3& t, NxForceMode mode) override;
    void raiseBodyFlag(NxBodyFlag f) override;
    void clearBodyFlag(NxBodyFlag f) override;
    bool readBodyFlag(NxBodyFlag f) const override
    {
        return dynamic && (bodyFlags & f) == static_cast<NxU32>(f);
    }
    void wakeUp(NxReal counter) override;
    void putToSleep() override;
    bool isSleeping() const override;
    void saveToDesc(NxActorDesc& desc) const override;
    bool saveBodyToDesc(NxBodyDesc& desc) const override;

    void forceImpl(const btVector3& f, const btVector3* worldPos, NxForceMode mode, bool torque);
};

// Joint state every kind shares.
class JointCore {
public:
    virtual ~JointCore();
    SceneImpl* scene = nullptr;
    NxJoint* self = nullptr;
    NxJointType kind = NX_JOINT_FIXED;
    ActorImpl* actors[2] = {nullptr, nullptr};
    NxVec3 localAnchor[2], localAxis[2], localNormal[2];
    NxReal maxForce = NX_MAX_REAL, maxTorque = NX_MAX_REAL;
    NxU32 jointFlags = NX_JF_VISUALIZATION;
    std::string name;
    std::unique_ptr<btTypedConstraint> constraint;
    bool broken = false;
    bool breakReported = false;

    // Joint frame of actor i relative to its body (axis = x, normal = y).
    btTransform bodyFrame(int i) const;
    btRigidBody& body(int i) const;
    void common(const NxJointDesc& d);
    void saveCommon(NxJointDesc& d) const;
    void applyBreakable(btScalar subStep);
    // (Re)makes the Bullet constraint and puts it in the world.
    void rebuild();
    // Builds the Bullet constraint from the stored frames.
    virtual void build() = 0;
    // Called before each sub-step (motors with free spin, soft springs of our own).
    virtual void preStep(btScalar /*h*/) {}
};

template <class Iface> class JointImpl : public Iface, public JointCore {
public:
    NxJointType getType() const override { return kind; }
    void getActors(NxActor** a1, NxActor** a2) override
    {
        if (a1) *a1 = actors[0];
        if (a2) *a2 = actors[1];
    }
    NxScene& getScene() const override;
    void setBreakable(NxReal f, NxReal t) override;
    void getBreakable(NxReal& f, NxReal& t) override
    {
        f = maxForce;
        t = maxTorque;
    }
    NxJointState getState() override { return broken ? NX_JS_BROKEN : NX_JS_SIMULATING; }
    void setGlobalAnchor(const NxVec3& a) override;
    void setGlobalAxis(const NxVec3& a) override;
    NxVec3 getGlobalAnchor() const override;
    NxVec3 getGlobalAxis() const override;
    void setName(const char* n) override { name = n ? n : ""; }
    const char* getName() const override { return name.empty() ? nullptr : name.c_str(); }
};

// One factory per joint kind (joint_<kind>.cpp); null when the descriptor is not of the kind.
JointCore* MakePrismaticJoint(const NxJointDesc& d);
JointCore* MakeRevoluteJoint(const NxJointDesc& d);
JointCore* MakeCylindricalJoint(const NxJointDesc& d);
JointCore* MakeSphericalJoint(const NxJointDesc& d);
JointCore* MakePointOnLineJoint(const NxJointDesc& d);
JointCore* MakePointInPlaneJoint(const NxJointDesc& d);
JointCore* MakeDistanceJoint(const NxJointDesc& d);
JointCore* MakePulleyJoint(const NxJointDesc& d);
JointCore* MakeFixedJoint(const NxJointDesc& d);
JointCore* MakeD6Joint(const NxJointDesc& d);

// A 6-degree constraint between the two joint frames with each axis locked, limited or free.
struct AxisSetup {
    enum Mode { kLocked, kLimited, kFree } mode = kLocked;
    btScalar low = 0, high = 0;
};
// Solver passes a joint's constraint takes each step, above the scene's ten: enough to hold a
// 2 m pendulum within 2 % of its length at the bottom of its swing.
constexpr int kJointSolverIterations = 30;
constexpr int kPointJointSolverIterations = 50;
std::unique_ptr<btGeneric6DofSpring2Constraint> MakeSixDof(JointCore& j, const AxisSetup lin[3],
                                                           const AxisSetup ang[3]);

class EffectorImpl : public NxSpringAndDamperEffector {
public:
    SceneImpl* scene = nullptr;
    ActorImpl* bodies[2] = {nullptr, nullptr};
    btVector3 localPoint[2];  // in each actor's frame (world when no body)
    NxReal springCompressSat = 0, springRelaxed = 0, springStretchSat = 0;
    NxReal springMaxCompress = 0, springMaxStretch = 0;
    NxReal damperCompressSat = 0, damperStretchSat = 0;
    NxReal damperMaxCompress = 0, damperMaxStretch = 0;
    std::string name;

    NxSpringAndDamperEffector* isSpringAndDamperEffector() override { return this; }
    void setName(const char* n) override { name = n ? n : ""; }
    const char* getName() const override { return name.empty() ? nullptr : name.c_str(); }
    void setBodies(NxActor* b1, const NxVec3& g1, NxActor* b2, const NxVec3& g2) override;
    void setLinearSpring(NxReal cs, NxReal r, NxReal ss, NxReal mc, NxReal ms) override;
    void getLinearSpring(NxReal& cs, NxReal& r, NxReal& ss, NxReal& mc, NxReal& ms) override;
    void setLinearDamper(NxReal cs, NxReal ss, NxReal mc, NxReal ms) override;
    void getLinearDamper(NxReal& cs, NxReal& ss, NxReal& mc, NxReal& ms) override;
    void apply();
};

// One shape pair's contact points of the last sub-step, for the contact stream.
struct ContactShapePair {
    NxShape* shapes[2];
    NxVec3 normal;
    std::vector<NxVec3> points;
    std::vector<NxReal> separations;
};
struct ContactStreamData {
    std::vector<ContactShapePair> pairs;
};

struct PairKey {
    const void* a;
    const void* b;
    bool operator==(const PairKey& o) const { return a == o.a && b == o.b; }
};
struct PairKeyHash {
    size_t operator()(const PairKey& k) const
    {
        return std::hash<const void*>()(k.a) * 31u ^ std::hash<const void*>()(k.b);
    }
};

class SceneImpl : public NxScene {
public:
    SceneImpl(SdkImpl& sdk, const NxSceneDesc& desc);
    ~SceneImpl() override;

    SdkImpl& sdk;
    NxSceneDesc desc;
    std::unique_ptr<btCollisionDispatcher> dispatcher;
    std::unique_ptr<btBroadphaseInterface> broadphase;
    std::unique_ptr<btSequentialImpulseConstraintSolver> solver;
    std::unique_ptr<btDiscreteDynamicsWorld> world;
    btVector3 gravity;
    NxReal accumulator = 0;
    NxReal subStep = 1.0f / 60.0f;
    NxU32 maxIter = 8;
    bool locked = false;  // stepping or delivering reports
    NxU32 nextSerial = 0;

    // Actors in creation order, in a buffer that is replaced (not reallocated in place) when it
    // grows; replaced buffers live until the next simulate so a walk in progress stays valid.
    std::vector<std::unique_ptr<ActorImpl>> actorStore;
    NxActor** actorArray = nullptr;
    NxU32 actorCount = 0, actorCapacity = 0;
    std::vector<std::unique_ptr<NxActor*[]>> actorBuffers;  // the live one is last

    std::vector<std::unique_ptr<JointCore>> joints;
    size_t jointIterator = 0;
    std::vector<std::unique_ptr<EffectorImpl>> effectors;
    std::vector<std::unique_ptr<MaterialImpl>> materials;  // by index; null when released

    // Contact tracking.
    struct TouchInfo {
        ActorImpl* actors[2];
        ContactStreamData stream;
    };
    struct ContactEvent {
        ActorImpl* actors[2];
        NxU32 events;
        ContactStreamData stream;
    };
    struct TriggerEvent {
        ShapeCore* trigger;
        ShapeCore* other;
        NxU32 status;
    };
    std::unordered_map<PairKey, TouchInfo, PairKeyHash> touching;  // actor pairs
    std::unordered_map<PairKey, bool, PairKeyHash> overlapping;  // trigger, other shape
    std::unordered_map<PairKey, bool, PairKeyHash> overlapAtStart;  // for stay
    std::vector<ContactEvent> contactEvents;
    std::unordered_map<PairKey, size_t, PairKeyHash> contactEventIndex;
    std::vector<TriggerEvent> triggerEvents;
    std::vector<JointCore*> brokenJoints;
    bool resultsPending = false;

    ActorImpl* impl(NxActor& a) { return static_cast<ActorImpl*>(&a); }
    bool shapesCollide(const ShapeCore* a, const ShapeCore* b) const;
    bool actorsMayTouch(const ActorImpl* a, const ActorImpl* b) const;
    void stepOnce(btScalar h, int index, int count);
    void collectContacts();
    void dropActorFromReports(ActorImpl* a);
    void dropShapeFromReports(ShapeCore* s);
    void deliverReports();
    void sanitizeManifolds();
    ShapeCore* shapeOf(const btCollisionObject* o, int index) const;
    const MaterialImpl& materialAt(NxMaterialIndex i) const;

    // NxScene
    NxPhysicsSDK& getPhysicsSDK() override;
    void saveToDesc(NxSceneDesc& d) const override { d = desc; }
    void simulate(NxReal dt) override;
    bool checkResults(NxSimulationStatus, bool) override { return true; }
    bool fetchResults(NxSimulationStatus status, bool block, NxU32* errorState) override;
    void flushStream() override {}
    void setTiming(NxReal maxTimestep, NxU32 maxIter, NxTimeStepMethod method) override;
    bool isWritable() override { return !locked; }
    void setGravity(const NxVec3& g) override;
    void getGravity(NxVec3& g) override { g = ToNx(gravity); }
    NxActor* createActor(const NxActorDesc& desc) override;
    void releaseActor(NxActor& actor) override;
    NxU32 getNbActors() const override { return actorCount; }
    NxActor** getActors() override { return actorArray; }
    NxU32 getNbStaticShapes() const override;
    NxU32 getNbDynamicShapes() const override;
    NxJoint* createJoint(const NxJointDesc& desc) override;
    void releaseJoint(NxJoint& joint) override;
    NxU32 getNbJoints() override { return static_cast<NxU32>(joints.size()); }
    void resetJointIterator() override { jointIterator = 0; }
    NxJoint* getNextJoint() override
    {
        return jointIterator < joints.size() ? joints[jointIterator++]->self : nullptr;
    }
    NxEffector* createEffector(const NxSpringAndDamperEffectorDesc& d) override
    {
        return createSpringAndDamperEffector(d);
    }
    NxSpringAndDamperEffector* createSpringAndDamperEffector(
        const NxSpringAndDamperEffectorDesc& d) override;
    void releaseEffector(NxEffector& e) override;
    NxU32 getNbEffectors() override { return static_cast<NxU32>(effectors.size()); }
    NxMaterial* createMaterial(const NxMaterialDesc& d) override;
    void releaseMaterial(NxMaterial& m) override;
    NxU32 getNbMaterials() const override;
    NxMaterialIndex getHighestMaterialIndex() const override
    {
        return static_cast<NxMaterialIndex>(materials.size() - 1);
    }
    NxMaterial* getMaterialFromIndex(NxMaterialIndex i) override
    {
        return i < materials.size() ? materials[i].get() : nullptr;
    }
    void setUserContactReport(NxUserContactReport* r) override { desc.userContactReport = r; }
    NxUserContactReport* getUserContactReport() const override { return desc.userContactReport; }
    void setUserTriggerReport(NxUserTriggerReport* r) override { desc.userTriggerReport = r; }
    NxUserTriggerReport* getUserTriggerReport() const override { return desc.userTriggerReport; }
    void setUserNotify(NxUserNotify* n) override { desc.userNotify = n; }
    NxUserNotify* getUserNotify() const override { return desc.userNotify; }
    NxShape* raycastClosestShape(const NxRay& ray, NxShapesType type, NxRaycastHit& hit,
                                 NxU32 groups, NxReal maxDist) override;
    NxU32 overlapSphereShapes(const NxSphere& sphere, NxShapesType type, NxU32 nbShapes,
                              NxShape** shapes, NxUserEntityReport<NxShape*>* callback,
                              NxU32 activeGroups) override;

private:
    void appendActor(ActorImpl* a);
    void removeActorFromArray(ActorImpl* a);
    void releaseJointCore(JointCore* j);
};

class SdkImpl : public NxPhysicsSDK {
public:
    SdkImpl();
    ~SdkImpl() override;

    bool collide[32][32];
    std::unordered_map<NxU32, NxU32> pairFlags;  // key: low group << 16 | high group
    std::unordered_map<int, NxReal> params;
    // Shared by every scene: its pools of contact manifolds and collision algorithms take
    // megabytes to set up, and each level load makes a new scene. Declared before the scenes,
    // so it outlives them.
    std::unique_ptr<btDefaultCollisionConfiguration> collisionConfig;
    std::vector<std::unique_ptr<SceneImpl>> scenes;
    std::vector<std::unique_ptr<ConvexMeshImpl>> convexMeshes;

    NxU32 pairFlagsOf(NxActorGroup a, NxActorGroup b) const;

    void release() override;
    bool setParameter(NxParameter p, NxReal v) override
    {
        params[p] = v;
        return true;
    }
    NxReal getParameter(NxParameter p) const override
    {
        auto it = params.find(p);
        return it == params.end() ? 0 : it->second;
    }
    NxScene* createScene(const NxSceneDesc& desc) override;
    void releaseScene(NxScene& scene) override;
    NxU32 getNbScenes() override { return static_cast<NxU32>(scenes.size()); }
    NxScene* getScene(NxU32 i) override { return i < scenes.size() ? scenes[i].get() : nullptr; }
    void setGroupCollisionFlag(NxCollisionGroup a, NxCollisionGroup b, bool on) override;
    bool getGroupCollisionFlag(NxCollisionGroup a, NxCollisionGroup b) const override;
    void setActorGroupPairFlags(NxActorGroup a, NxActorGroup b, NxU32 flags) override;
    NxU32 getActorGroupPairFlags(NxActorGroup a, NxActorGroup b) const override
    {
        return pairFlagsOf(a, b);
    }
    NxConvexMesh* createConvexMesh(const NxStream& stream) override;
    void releaseConvexMesh(NxConvexMesh& mesh) override;
    NxU32 getNbConvexMeshes() override { return static_cast<NxU32>(convexMeshes.size()); }
    NxTriangleMesh* createTriangleMesh(const NxStream&) override { return nullptr; }
    void releaseTriangleMesh(NxTriangleMesh&) override {}
    NxU32 getNbTriangleMeshes() override { return 0; }
};

SdkImpl* TheSdk();

// Cooked convex stream: magic, point count, points.
constexpr NxU32 kConvexMagic = 0x5643584eu;  // "NXCV"

// Makes the shape of a valid descriptor for the actor (not yet in its collision shape).
std::unique_ptr<ShapeCore> MakeShape(const NxShapeDesc& desc, ActorImpl& actor);

// ---------------------------------------------------------------------------------------------
// Template bodies

template <class Iface> NxActor& ShapeImpl<Iface>::getActor() const { return *actor; }

template <class Iface> void ShapeImpl<Iface>::setFlag(NxShapeFlag f, bool v)
{
    bool wasTrigger = isTrigger();
    if (v)
        flags |= f;
    else
        flags &= ~static_cast<NxU32>(f);
    if (wasTrigger != isTrigger()) actor->rebuildCollision();
}

template <class Iface> void ShapeImpl<Iface>::setMaterial(NxMaterialIndex i)
{
    material = i;
    actor->applyMassProps();  // refreshes friction and restitution of the body
}

template <class Iface> void ShapeImpl<Iface>::setLocalPose(const NxMat34& p)
{
    if (!p.isFinite()) return;
    localPose = NxMat34(ToNx(Orthonormal(p.M)), p.t);
    actor->rebuildCollision();
}

template <class Iface> NxMat34 ShapeImpl<Iface>::getGlobalPose() const
{
    return ToNx(actor->actorPose() * ToBt(localPose));
}

template <class Iface> NxScene& JointImpl<Iface>::getScene() const { return *scene; }

template <class Iface> void JointImpl<Iface>::setBreakable(NxReal f, NxReal t)
{
    maxForce = f;
    maxTorque = t;
    applyBreakable(scene->subStep);
}

template <class Iface> void JointImpl<Iface>::setGlobalAnchor(const NxVec3& a)
{
    for (int i = 0; i < 2; ++i) {
        if (actors[i])
            actors[i]->getGlobalPose().multiplyByInverseRT(a, localAnchor[i]);
        else
            localAnchor[i] = a;
    }
    rebuild();
}

template <class Iface> void JointImpl<Iface>::setGlobalAxis(const NxVec3& a)
{
    NxVec3 axis = a;
    if (axis.normalize() == 0) return;
    NxVec3 other = std::fabs(axis.x) < 0.9f ? NxVec3(1, 0, 0) : NxVec3(0, 1, 0);
    NxVec3 normal = axis.cross(other).cross(axis);
    normal.normalize();
    for (int i = 0; i < 2; ++i) {
        NxMat33 rt = actors[i] ? actors[i]->getGlobalOrientation().getTransposed() : NxMat33();
        localAxis[i] = rt * axis;
        localNormal[i] = rt * normal;
    }
    rebuild();
}

template <class Iface> NxVec3 JointImpl<Iface>::getGlobalAnchor() const
{
    return actors[0] ? actors[0]->getGlobalPose() * localAnchor[0] : localAnchor[0];
}

template <class Iface> NxVec3 JointImpl<Iface>::getGlobalAxis() const
{
    return actors[0] ? actors[0]->getGlobalOrientation() * localAxis[0] : localAxis[0];
}

}  // namespace zn::px
