// The rigid-body SDK the game was written against, offered on Linux under its own names and
// backed by Bullet (platform/physx/src). Only what the game calls is declared here; every
// descriptor starts from the defaults the level files were written over, because the level
// reader fills them field by field.
//
// Threading: everything runs on the calling (main) thread. simulate() steps at once; the
// contact and trigger reports are collected per 1/60 s sub-step and delivered from inside
// fetchResults(), where a handler may change groups, flags, poses, velocities and user data,
// but must not create or release actors, joints, materials or effectors (asserted).
#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

typedef float NxReal;
typedef float NxF32;
typedef double NxF64;
typedef std::uint8_t NxU8;
typedef std::uint16_t NxU16;
typedef std::uint32_t NxU32;
typedef std::int32_t NxI32;
typedef NxU16 NxCollisionGroup;  // shape groups 0..31
typedef NxU16 NxActorGroup;  // actor groups, any u16
typedef NxU16 NxMaterialIndex;

#define NX_PHYSICS_SDK_VERSION 0x02020000u
constexpr NxReal NX_MAX_REAL = 3.4028235e38f;

// ---------------------------------------------------------------------------------------------
// Math

class NxVec3 {
public:
    NxReal x, y, z;
    constexpr NxVec3() : x(0), y(0), z(0) {}
    constexpr explicit NxVec3(NxReal a) : x(a), y(a), z(a) {}
    constexpr NxVec3(NxReal ax, NxReal ay, NxReal az) : x(ax), y(ay), z(az) {}
    explicit NxVec3(const NxReal* v) : x(v[0]), y(v[1]), z(v[2]) {}

    void set(NxReal ax, NxReal ay, NxReal az)
    {
        x = ax;
        y = ay;
        z = az;
    }
    void set(const NxReal* v)
    {
        x = v[0];
        y = v[1];
        z = v[2];
    }
    void get(NxReal* v) const
    {
        v[0] = x;
        v[1] = y;
        v[2] = z;
    }
    void zero() { x = y = z = 0; }
    NxReal& operator[](int i) { return (&x)[i]; }
    NxReal operator[](int i) const { return (&x)[i]; }
    const NxReal* get() const { return &x; }

    NxVec3 operator-() const { return NxVec3(-x, -y, -z); }
    NxVec3 operator+(const NxVec3& v) const { return NxVec3(x + v.x, y + v.y, z + v.z); }
    NxVec3 operator-(const NxVec3& v) const { return NxVec3(x - v.x, y - v.y, z - v.z); }
    NxVec3 operator*(NxReal f) const { return NxVec3(x * f, y * f, z * f); }
    NxVec3 operator/(NxReal f) const { return NxVec3(x / f, y / f, z / f); }
    NxVec3& operator+=(const NxVec3& v)
    {
        x += v.x;
        y += v.y;
        z += v.z;
        return *this;
    }
    NxVec3& operator-=(const NxVec3& v)
    {
        x -= v.x;
        y -= v.y;
        z -= v.z;
        return *this;
    }
    NxVec3& operator*=(NxReal f)
    {
        x *= f;
        y *= f;
        z *= f;
        return *this;
    }
    NxVec3& operator/=(NxReal f)
    {
        x /= f;
        y /= f;
        z /= f;
        return *this;
    }
    bool operator==(const NxVec3& v) const { return x == v.x && y == v.y && z == v.z; }
    bool operator!=(const NxVec3& v) const { return !(*this == v); }

    NxReal dot(const NxVec3& v) const { return x * v.x + y * v.y + z * v.z; }
    NxVec3 cross(const NxVec3& v) const
    {
        return NxVec3(y * v.z - z * v.y, z * v.x - x * v.z, x * v.y - y * v.x);
    }
    NxReal magnitudeSquared() const { return dot(*this); }
    NxReal magnitude() const;
    NxReal distance(const NxVec3& v) const { return (*this - v).magnitude(); }
    NxReal distanceSquared(const NxVec3& v) const { return (*this - v).magnitudeSquared(); }
    // Returns the old length; a zero vector stays zero.
    NxReal normalize();
    bool isZero() const { return x == 0 && y == 0 && z == 0; }
    bool isFinite() const;
};
inline NxVec3 operator*(NxReal f, const NxVec3& v) { return v * f; }

class NxQuat {
public:
    NxReal x, y, z, w;
    constexpr NxQuat() : x(0), y(0), z(0), w(1) {}
    constexpr NxQuat(NxReal ax, NxReal ay, NxReal az, NxReal aw) : x(ax), y(ay), z(az), w(aw) {}
    // Angle in degrees about an axis (normalised here).
    NxQuat(NxReal angleDegrees, const NxVec3& axis) { fromAngleAxis(angleDegrees, axis); }

    void id()
    {
        x = y = z = 0;
        w = 1;
    }
    void setXYZW(NxReal ax, NxReal ay, NxReal az, NxReal aw)
    {
        x = ax;
        y = ay;
        z = az;
        w = aw;
    }
    void setWXYZ(NxReal aw, NxReal ax, NxReal ay, NxReal az)
    {
        x = ax;
        y = ay;
        z = az;
        w = aw;
    }
    void getXYZW(NxReal* v) const
    {
        v[0] = x;
        v[1] = y;
        v[2] = z;
        v[3] = w;
    }
    void getWXYZ(NxReal* v) const
    {
        v[0] = w;
        v[1] = x;
        v[2] = y;
        v[3] = z;
    }
    void fromAngleAxis(NxReal angleDegrees, const NxVec3& axis);
    void getAngleAxis(NxReal& angleDegrees, NxVec3& axis) const;
    NxReal magnitude() const;
    NxReal normalize();
    NxQuat operator*(const NxQuat& q) const;
    NxVec3 rot(const NxVec3& v) const;
    NxVec3 invRot(const NxVec3& v) const;
    NxQuat conjugate() const { return NxQuat(-x, -y, -z, w); }
};

// 3x3 matrix, row-major; vectors are columns (v' = M v).
class NxMat33 {
public:
    NxReal m[3][3];
    NxMat33() { id(); }
    NxMat33(const NxVec3& row0, const NxVec3& row1, const NxVec3& row2)
    {
        setRow(0, row0);
        setRow(1, row1);
        setRow(2, row2);
    }
    explicit NxMat33(const NxQuat& q) { fromQuat(q); }

    void id();
    void zero();
    bool isIdentity() const;
    bool isFinite() const;
    NxReal& operator()(int row, int col) { return m[row][col]; }
    NxReal operator()(int row, int col) const { return m[row][col]; }
    void setRowMajor(const NxReal* v);  // nine floats, by rows
    void getRowMajor(NxReal* v) const;
    void setColumnMajor(const NxReal* v);
    void getColumnMajor(NxReal* v) const;
    NxVec3 getRow(int r) const { return NxVec3(m[r][0], m[r][1], m[r][2]); }
    void setRow(int r, const NxVec3& v)
    {
        m[r][0] = v.x;
        m[r][1] = v.y;
        m[r][2] = v.z;
    }
    NxVec3 getColumn(int c) const { return NxVec3(m[0][c], m[1][c], m[2][c]); }
    void setColumn(int c, const NxVec3& v)
    {
        m[0][c] = v.x;
        m[1][c] = v.y;
        m[2][c] = v.z;
    }
    void fromQuat(const NxQuat& q);
    void toQuat(NxQuat& q) const;
    void rotX(NxReal radians);
    void rotY(NxReal radians);
    void rotZ(NxReal radians);
    NxMat33 getTransposed() const;
    // False (and the matrix left unchanged) when it is singular.
    bool getInverse(NxMat33& dest) const;
    NxReal determinant() const;
    void multiply(const NxVec3& src, NxVec3& dst) const { dst = *this * src; }
    void multiplyByTranspose(const NxVec3& src, NxVec3& dst) const;
    NxVec3 operator*(const NxVec3& v) const;
    NxMat33 operator*(const NxMat33& b) const;
};

// Rigid pose: rotation M then translation t.
class NxMat34 {
public:
    NxMat33 M;
    NxVec3 t;
    NxMat34() = default;
    NxMat34(const NxMat33& rot, const NxVec3& trans) : M(rot), t(trans) {}
    void id()
    {
        M.id();
        t.zero();
    }
    bool isFinite() const { return M.isFinite() && t.isFinite(); }
    void multiply(const NxVec3& src, NxVec3& dst) const { dst = M * src + t; }
    void multiplyByInverseRT(const NxVec3& src, NxVec3& dst) const;  // for a rigid pose
    NxVec3 operator*(const NxVec3& v) const { return M * v + t; }
    NxMat34 operator*(const NxMat34& b) const { return NxMat34(M * b.M, M * b.t + t); }
    // Inverse of a rigid pose (rotation transposed).
    bool getInverseRT(NxMat34& dest) const;
    bool getInverse(NxMat34& dest) const;
    // 16 floats. Column-major 4x4 with vectors as columns equals the row-vector matrix of the
    // renderer (rows 0..2 the rotated axes, row 3 the translation).
    void getColumnMajor44(NxReal* v) const;
    void setColumnMajor44(const NxReal* v);
    void getRowMajor44(NxReal* v) const;
    void setRowMajor44(const NxReal* v);
};

class NxBounds3 {
public:
    NxVec3 min, max;
    NxBounds3() { setEmpty(); }
    void setEmpty()
    {
        min.set(NX_MAX_REAL, NX_MAX_REAL, NX_MAX_REAL);
        max = -min;
    }
    bool isEmpty() const { return min.x > max.x || min.y > max.y || min.z > max.z; }
    void set(const NxVec3& mn, const NxVec3& mx)
    {
        min = mn;
        max = mx;
    }
    void include(const NxVec3& p);
    void combine(const NxBounds3& b);
    bool intersects(const NxBounds3& b) const;
    bool contain(const NxVec3& p) const;
    void getCenter(NxVec3& c) const { c = (min + max) * 0.5f; }
    void getExtents(NxVec3& e) const { e = (max - min) * 0.5f; }
};

class NxRay {
public:
    NxVec3 orig;
    NxVec3 dir;  // normalised by the query
    NxRay() = default;
    NxRay(const NxVec3& o, const NxVec3& d) : orig(o), dir(d) {}
};

class NxSphere {
public:
    NxVec3 center;
    NxReal radius = 0;
    NxSphere() = default;
    NxSphere(const NxVec3& c, NxReal r) : center(c), radius(r) {}
};

// A small growable array with the SDK's spelling, used by descriptors.
template <class T> class NxArray {
public:
    void pushBack(const T& v) { items_.push_back(v); }
    void popBack() { items_.pop_back(); }
    void clear() { items_.clear(); }
    NxU32 size() const { return static_cast<NxU32>(items_.size()); }
    bool isEmpty() const { return items_.empty(); }
    T& operator[](NxU32 i) { return items_[i]; }
    const T& operator[](NxU32 i) const { return items_[i]; }
    T* begin() { return items_.data(); }
    T* end() { return items_.data() + items_.size(); }
    const T* begin() const { return items_.data(); }
    const T* end() const { return items_.data() + items_.size(); }

private:
    std::vector<T> items_;
};

// ---------------------------------------------------------------------------------------------
// Constants. Every enumeration has int underneath, so a value read from a file that is
// none of the named ones is still a value (and is refused where it matters).

enum NxShapeType : int {
    NX_SHAPE_PLANE = 0,
    NX_SHAPE_SPHERE = 1,
    NX_SHAPE_BOX = 2,
    NX_SHAPE_CAPSULE = 3,
    NX_SHAPE_CONVEX = 4,
    NX_SHAPE_MESH = 5,
};

enum NxShapeFlag : int {
    NX_TRIGGER_ON_ENTER = 1,
    NX_TRIGGER_ON_LEAVE = 2,
    NX_TRIGGER_ON_STAY = 4,
    NX_TRIGGER_ENABLE = 7,
    NX_SF_VISUALIZATION = 8,
};

typedef NxU32 NxTriggerFlag;  // NX_TRIGGER_ON_ENTER / _LEAVE / _STAY

enum NxBodyFlag : int {
    NX_BF_DISABLE_GRAVITY = 1,
    NX_BF_FROZEN_POS_X = 2,
    NX_BF_FROZEN_POS_Y = 4,
    NX_BF_FROZEN_POS_Z = 8,
    NX_BF_FROZEN_ROT_X = 16,
    NX_BF_FROZEN_ROT_Y = 32,
    NX_BF_FROZEN_ROT_Z = 64,
    NX_BF_FROZEN_POS = 14,
    NX_BF_FROZEN_ROT = 112,
    NX_BF_FROZEN = 126,
    NX_BF_KINEMATIC = 128,
    NX_BF_VISUALIZATION = 256,
};

enum NxActorFlag : int {
    NX_AF_DISABLE_COLLISION = 1,
    NX_AF_DISABLE_RESPONSE = 2,  // contacts are made and reported, but push nothing
};

// Actor-group pair flags and the events of onContactNotify.
enum NxContactPairFlag : int {
    NX_IGNORE_PAIR = 1,  // the two actor groups do not collide at all
    NX_NOTIFY_ON_START_TOUCH = 2,
    NX_NOTIFY_ON_END_TOUCH = 4,
};

enum NxForceMode : int {
    NX_FORCE = 0,
    NX_IMPULSE = 1,
    NX_VELOCITY_CHANGE = 2,
    NX_SMOOTH_IMPULSE = 3,  // an impulse spread over the sub-steps of the next simulate
    NX_SMOOTH_VELOCITY_CHANGE = 4,
    NX_ACCELERATION = 5,
};

enum NxShapesType : int {
    NX_STATIC_SHAPES = 1,
    NX_DYNAMIC_SHAPES = 2,  // shapes of dynamic and kinematic actors
    NX_ALL_SHAPES = 3,
};

enum NxJointType : int {
    NX_JOINT_PRISMATIC = 0,
    NX_JOINT_REVOLUTE = 1,
    NX_JOINT_CYLINDRICAL = 2,
    NX_JOINT_SPHERICAL = 3,
    NX_JOINT_POINT_ON_LINE = 4,
    NX_JOINT_POINT_IN_PLANE = 5,
    NX_JOINT_DISTANCE = 6,
    NX_JOINT_PULLEY = 7,
    NX_JOINT_FIXED = 8,
    NX_JOINT_D6 = 9,
    NX_JOINT_COUNT = 10,
};

enum NxJointFlag : int {
    NX_JF_COLLISION_ENABLED = 1,  // the two jointed actors still collide with each other
    NX_JF_VISUALIZATION = 2,
};

enum NxJointState : int {
    NX_JS_UNBOUND = 0,
    NX_JS_SIMULATING = 1,
    NX_JS_BROKEN = 2,
};

enum NxJointProjectionMode : int {
    NX_JPM_NONE = 0,
    NX_JPM_POINT_MINDIST = 1,
};

enum NxRevoluteJointFlag : int {
    NX_RJF_LIMIT_ENABLED = 1,
    NX_RJF_MOTOR_ENABLED = 2,
    NX_RJF_SPRING_ENABLED = 4,
};

enum NxSphericalJointFlag : int {
    NX_SJF_TWIST_LIMIT_ENABLED = 1,
    NX_SJF_SWING_LIMIT_ENABLED = 2,
    NX_SJF_TWIST_SPRING_ENABLED = 4,
    NX_SJF_SWING_SPRING_ENABLED = 8,
    NX_SJF_JOINT_SPRING_ENABLED = 16,
};

enum NxDistanceJointFlag : int {
    NX_DJF_MAX_DISTANCE_ENABLED = 1,
    NX_DJF_MIN_DISTANCE_ENABLED = 2,
    NX_DJF_SPRING_ENABLED = 4,
};

enum NxPulleyJointFlag : int {
    NX_PJF_IS_RIGID = 1,
    NX_PJF_MOTOR_ENABLED = 2,
};

enum NxD6JointMotion : int {
    NX_D6JOINT_MOTION_LOCKED = 0,
    NX_D6JOINT_MOTION_LIMITED = 1,
    NX_D6JOINT_MOTION_FREE = 2,
};

enum NxTimeStepMethod : int {
    NX_TIMESTEP_FIXED = 0,
    NX_TIMESTEP_VARIABLE = 1,
};

enum NxBroadPhaseType : int {
    NX_BROADPHASE_QUADRATIC = 0,
    NX_BROADPHASE_FULL = 1,
    NX_BROADPHASE_COHERENT = 2,
};

enum NxSimulationStatus : int {
    NX_RIGID_BODY_FINISHED = 1,
};

enum NxCombineMode : int {
    NX_CM_AVERAGE = 0,
    NX_CM_MIN = 1,
    NX_CM_MULTIPLY = 2,
    NX_CM_MAX = 3,
};

enum NxConvexFlags : int {
    NX_CF_COMPUTE_CONVEX = 4,  // build the hull from the points alone
};

// Shape-pair flags of a contact stream.
enum NxShapePairStreamFlags : int {
    NX_SF_PAIR_INVALID = 2,  // a shape of the pair was released; skip it
};

// SDK parameters are passed by number; the stand-in accepts and stores any of them.
enum NxParameter : int {};

// ---------------------------------------------------------------------------------------------
// Forward declarations

class NxPhysicsSDK;
class NxScene;
class NxActor;
class NxShape;
class NxPlaneShape;
class NxSphereShape;
class NxBoxShape;
class NxCapsuleShape;
class NxConvexShape;
class NxTriangleMeshShape;
class NxMaterial;
class NxJoint;
class NxPrismaticJoint;
class NxRevoluteJoint;
class NxCylindricalJoint;
class NxSphericalJoint;
class NxPointOnLineJoint;
class NxPointInPlaneJoint;
class NxDistanceJoint;
class NxPulleyJoint;
class NxFixedJoint;
class NxD6Joint;
class NxEffector;
class NxSpringAndDamperEffector;
class NxConvexMesh;
class NxTriangleMesh;
class NxStream;
class NxUserContactReport;
class NxUserTriggerReport;
class NxUserNotify;
class NxUserAllocator;
class NxUserOutputStream;

// ---------------------------------------------------------------------------------------------
// Descriptors. Each constructor sets the defaults; setToDefault() puts them back.

class NxBodyDesc {
public:
    NxMat34 massLocalPose;  // identity
    NxVec3 massSpaceInertia;  // 0: computed from the shapes
    NxReal mass;  // 0: computed from the shapes and the actor's density
    NxVec3 linearVelocity;
    NxVec3 angularVelocity;
    NxReal wakeUpCounter;  // 0.4
    NxReal linearDamping;  // 0
    NxReal angularDamping;  // 0.05
    NxReal maxAngularVelocity;  // -1: the SDK's own limit
    NxU32 flags;  // NX_BF_VISUALIZATION
    NxReal sleepLinearVelocity;  // -1: the SDK's own
    NxReal sleepAngularVelocity;  // -1
    NxU32 solverIterationCount;  // 4

    NxBodyDesc() { setToDefault(); }
    void setToDefault();
    bool isValid() const;
};

class NxShapeDesc {
public:
    NxShapeType type;
    NxMat34 localPose;  // identity
    NxU32 shapeFlags;  // NX_SF_VISUALIZATION; trigger bits 1/2/4
    NxCollisionGroup group;  // 0
    NxMaterialIndex materialIndex;  // 0
    NxReal skinWidth;  // -1
    void* userData;
    const char* name;

    virtual ~NxShapeDesc() = default;
    virtual void setToDefault();
    virtual bool isValid() const;
    NxShapeType getType() const { return type; }

protected:
    explicit NxShapeDesc(NxShapeType t) : type(t) { NxShapeDesc::setToDefault(); }
};

class NxPlaneShapeDesc : public NxShapeDesc {
public:
    NxVec3 normal;  // (0, 1, 0); need not be unit length
    NxReal d;  // 0: the plane is normal . p = d
    NxPlaneShapeDesc() : NxShapeDesc(NX_SHAPE_PLANE) { setToDefault(); }
    void setToDefault() override;
    bool isValid() const override;
};

class NxSphereShapeDesc : public NxShapeDesc {
public:
    NxReal radius;  // 0
    NxSphereShapeDesc() : NxShapeDesc(NX_SHAPE_SPHERE) { setToDefault(); }
    void setToDefault() override;
    bool isValid() const override;
};

class NxBoxShapeDesc : public NxShapeDesc {
public:
    NxVec3 dimensions;  // half extents, 0
    NxBoxShapeDesc() : NxShapeDesc(NX_SHAPE_BOX) { setToDefault(); }
    void setToDefault() override;
    bool isValid() const override;
};

class NxCapsuleShapeDesc : public NxShapeDesc {
public:
    NxReal radius;  // 0
    NxReal height;  // 0: distance between the two cap centres, along the local y axis
    NxU32 flags;  // 0
    NxCapsuleShapeDesc() : NxShapeDesc(NX_SHAPE_CAPSULE) { setToDefault(); }
    void setToDefault() override;
    bool isValid() const override;
};

class NxConvexShapeDesc : public NxShapeDesc {
public:
    NxConvexMesh* meshData;  // null
    NxU32 meshFlags;  // 0
    NxConvexShapeDesc() : NxShapeDesc(NX_SHAPE_CONVEX) { setToDefault(); }
    void setToDefault() override;
    bool isValid() const override;
};

class NxTriangleMeshShapeDesc : public NxShapeDesc {
public:
    NxTriangleMesh* meshData;  // null
    NxU32 meshFlags;  // 0
    NxTriangleMeshShapeDesc() : NxShapeDesc(NX_SHAPE_MESH) { setToDefault(); }
    void setToDefault() override;
    bool isValid() const override;
};

class NxActorDesc {
public:
    NxMat34 globalPose;  // identity
    const NxBodyDesc* body;  // null: a static actor
    NxReal density;  // 0: the body's mass is used instead
    NxU32 flags;  // NxActorFlag, 0
    NxActorGroup group;  // 0
    void* userData;
    const char* name;
    NxI32 type;  // descriptor type word, 1; kept as given
    NxArray<NxShapeDesc*> shapes;  // not owned

    NxActorDesc() { setToDefault(); }
    void setToDefault();
    // The reasons createActor refuses a descriptor: no shapes, a plane or mesh shape or a
    // mesh-less convex on a dynamic body, non-finite numbers, a shape group of 32 or above, an
    // unknown shape type, a dynamic actor with neither mass nor positive density.
    bool isValid() const;
};

class NxMaterialDesc {
public:
    NxReal dynamicFriction;  // 0
    NxReal staticFriction;  // 0
    NxReal restitution;  // 0
    NxReal dynamicFrictionV;  // 0
    NxReal staticFrictionV;  // 0
    NxVec3 dirOfAnisotropy;  // (1, 0, 0)
    NxU32 flags;  // 0
    NxCombineMode frictionCombineMode;  // NX_CM_AVERAGE
    NxCombineMode restitutionCombineMode;  // NX_CM_AVERAGE

    NxMaterialDesc() { setToDefault(); }
    void setToDefault();
    bool isValid() const;
};

class NxSceneDesc {
public:
    NxVec3 gravity;  // 0
    NxUserNotify* userNotify;  // null
    NxUserTriggerReport* userTriggerReport;  // null
    NxUserContactReport* userContactReport;  // null
    NxReal maxTimestep;  // 1/60 s
    NxU32 maxIter;  // 8 sub-steps at most per simulate
    NxTimeStepMethod timeStepMethod;  // NX_TIMESTEP_FIXED
    NxBroadPhaseType broadPhase;  // NX_BROADPHASE_COHERENT (not used)
    NxBounds3* maxBounds;  // null (not used)
    void* limits;  // null (not used)
    bool groundPlane;  // false: no implicit ground
    bool boundsPlanes;  // false (not used)
    bool collisionDetection;  // true
    void* userData;

    NxSceneDesc() { setToDefault(); }
    void setToDefault();
    bool isValid() const;
};

// Joint parts.
class NxJointLimitDesc {
public:
    NxReal value = 0;  // angle in radians, or distance
    NxReal restitution = 0;
    NxReal hardness = 1;
    void setToDefault()
    {
        value = 0;
        restitution = 0;
        hardness = 1;
    }
};

class NxJointLimitPairDesc {
public:
    NxJointLimitDesc low;
    NxJointLimitDesc high;
    void setToDefault()
    {
        low.setToDefault();
        high.setToDefault();
    }
};

class NxMotorDesc {
public:
    NxReal velTarget = NX_MAX_REAL;  // radians per second
    NxReal maxForce = 0;
    NxU32 freeSpin = 0;  // non-zero: the motor only speeds up, never brakes
    NxMotorDesc() = default;
    NxMotorDesc(NxReal v, NxReal f, NxU32 spin) : velTarget(v), maxForce(f), freeSpin(spin) {}
    void setToDefault()
    {
        velTarget = NX_MAX_REAL;
        maxForce = 0;
        freeSpin = 0;
    }
};

class NxSpringDesc {
public:
    NxReal spring = 0;
    NxReal damper = 0;
    NxReal targetValue = 0;
    NxSpringDesc() = default;
    NxSpringDesc(NxReal s, NxReal d, NxReal t) : spring(s), damper(d), targetValue(t) {}
    void setToDefault()
    {
        spring = 0;
        damper = 0;
        targetValue = 0;
    }
};

class NxJointDesc {
public:
    NxJointType type;  // fixed by the kind
    NxActor* actor[2];  // null is the world
    NxVec3 localNormal[2];  // (1, 0, 0) each
    NxVec3 localAxis[2];  // (0, 0, 1) each
    NxVec3 localAnchor[2];  // 0
    NxReal maxForce;  // NX_MAX_REAL: unbreakable
    NxReal maxTorque;  // NX_MAX_REAL
    void* userData;
    const char* name;
    NxU32 jointFlags;  // NX_JF_VISUALIZATION

    virtual ~NxJointDesc() = default;
    virtual void setToDefault();
    virtual bool isValid() const;
    NxJointType getType() const { return type; }
    // Local anchors (and axes and normals) from a world point or direction and the actors'
    // poses at this moment.
    void setGlobalAnchor(const NxVec3& anchor);
    void setGlobalAxis(const NxVec3& axis);

protected:
    explicit NxJointDesc(NxJointType t) : type(t) { NxJointDesc::setToDefault(); }
};

void NxJointDesc_SetGlobalAnchor(NxJointDesc& desc, const NxVec3& anchor);
void NxJointDesc_SetGlobalAxis(NxJointDesc& desc, const NxVec3& axis);

class NxPrismaticJointDesc : public NxJointDesc {
public:
    NxPrismaticJointDesc() : NxJointDesc(NX_JOINT_PRISMATIC) {}
};

class NxRevoluteJointDesc : public NxJointDesc {
public:
    NxJointLimitPairDesc limit;
    NxMotorDesc motor;
    NxSpringDesc spring;
    NxReal projectionDistance;  // 1
    NxReal projectionAngle;  // 0.0872 rad
    NxU32 flags;  // NxRevoluteJointFlag, 0
    NxJointProjectionMode projectionMode;  // NX_JPM_NONE

    NxRevoluteJointDesc() : NxJointDesc(NX_JOINT_REVOLUTE) { setToDefault(); }
    void setToDefault() override;
    bool isValid() const override;
};

class NxCylindricalJointDesc : public NxJointDesc {
public:
    NxCylindricalJointDesc() : NxJointDesc(NX_JOINT_CYLINDRICAL) {}
};

class NxSphericalJointDesc : public NxJointDesc {
public:
    NxVec3 swingAxis;  // (0, 0, 1)
    NxReal projectionDistance;  // 1
    NxJointLimitPairDesc twistLimit;
    NxJointLimitDesc swingLimit;
    NxSpringDesc twistSpring;
    NxSpringDesc swingSpring;
    NxSpringDesc jointSpring;
    NxU32 flags;  // NxSphericalJointFlag, 0
    NxJointProjectionMode projectionMode;

    NxSphericalJointDesc() : NxJointDesc(NX_JOINT_SPHERICAL) { setToDefault(); }
    void setToDefault() override;
    bool isValid() const override;
};

class NxPointOnLineJointDesc : public NxJointDesc {
public:
    NxPointOnLineJointDesc() : NxJointDesc(NX_JOINT_POINT_ON_LINE) {}
};

class NxPointInPlaneJointDesc : public NxJointDesc {
public:
    NxPointInPlaneJointDesc() : NxJointDesc(NX_JOINT_POINT_IN_PLANE) {}
};

class NxDistanceJointDesc : public NxJointDesc {
public:
    NxReal maxDistance;  // 0
    NxReal minDistance;  // 0
    NxSpringDesc spring;
    NxU32 flags;  // NxDistanceJointFlag, 0

    NxDistanceJointDesc() : NxJointDesc(NX_JOINT_DISTANCE) { setToDefault(); }
    void setToDefault() override;
    bool isValid() const override;
};

class NxPulleyJointDesc : public NxJointDesc {
public:
    NxVec3 pulley[2];  // world points the ropes run over, 0
    NxReal distance;  // 0: rope length, |a0 - p0| + ratio * |a1 - p1|
    NxReal stiffness;  // 1
    NxReal ratio;  // 1
    NxU32 flags;  // NxPulleyJointFlag, 0
    NxMotorDesc motor;

    NxPulleyJointDesc() : NxJointDesc(NX_JOINT_PULLEY) { setToDefault(); }
    void setToDefault() override;
    bool isValid() const override;
};

class NxFixedJointDesc : public NxJointDesc {
public:
    NxFixedJointDesc() : NxJointDesc(NX_JOINT_FIXED) {}
};

class NxD6JointDesc : public NxJointDesc {
public:
    // Along/about the local axis (x of the joint frame), normal (y) and their cross (z).
    NxD6JointMotion xMotion, yMotion, zMotion;  // free
    NxD6JointMotion swing1Motion, swing2Motion, twistMotion;  // free
    NxJointLimitDesc linearLimit;
    NxJointLimitDesc swing1Limit;
    NxJointLimitDesc swing2Limit;
    NxJointLimitPairDesc twistLimit;
    NxU32 flags;

    NxD6JointDesc() : NxJointDesc(NX_JOINT_D6) { setToDefault(); }
    void setToDefault() override;
    bool isValid() const override;
};

class NxSpringAndDamperEffectorDesc {
public:
    NxActor* body1;  // null is the world
    NxActor* body2;
    NxVec3 pos1;  // world points at creation
    NxVec3 pos2;
    NxReal springDistCompressSaturate;
    NxReal springDistRelaxed;
    NxReal springDistStretchSaturate;
    NxReal springMaxCompressForce;
    NxReal springMaxStretchForce;
    NxReal damperVelCompressSaturate;
    NxReal damperVelStretchSaturate;
    NxReal damperMaxCompressForce;
    NxReal damperMaxStretchForce;
    void* userData;
    const char* name;

    NxSpringAndDamperEffectorDesc() { setToDefault(); }
    void setToDefault();
    bool isValid() const;
};

class NxConvexMeshDesc {
public:
    NxU32 numVertices;
    NxU32 numTriangles;
    NxU32 pointStrideBytes;
    NxU32 triangleStrideBytes;
    const void* points;
    const void* triangles;
    NxU32 flags;  // NX_CF_COMPUTE_CONVEX

    NxConvexMeshDesc() { setToDefault(); }
    void setToDefault();
    bool isValid() const;
};

class NxTriangleMeshDesc {
public:
    NxU32 numVertices;
    NxU32 numTriangles;
    NxU32 pointStrideBytes;
    NxU32 triangleStrideBytes;
    const void* points;
    const void* triangles;
    NxU32 flags;

    NxTriangleMeshDesc() { setToDefault(); }
    void setToDefault();
    bool isValid() const;
};

// ---------------------------------------------------------------------------------------------
// Streams and cooking

// Byte stream the cooker writes and the SDK reads back. Reads past the end give zeros.
class NxStream {
public:
    virtual ~NxStream() = default;
    virtual NxU8 readByte() const = 0;
    virtual NxU16 readWord() const = 0;
    virtual NxU32 readDword() const = 0;
    virtual NxF32 readFloat() const = 0;
    virtual NxF64 readDouble() const = 0;
    virtual void readBuffer(void* buffer, NxU32 size) const = 0;
    virtual NxStream& storeByte(NxU8 b) = 0;
    virtual NxStream& storeWord(NxU16 w) = 0;
    virtual NxStream& storeDword(NxU32 d) = 0;
    virtual NxStream& storeFloat(NxF32 f) = 0;
    virtual NxStream& storeDouble(NxF64 f) = 0;
    virtual NxStream& storeBuffer(const void* buffer, NxU32 size) = 0;
};

// In-memory stream written completely, then read from the start. Growing reallocates to
// length + n + 4096 bytes and moves the read pointer to the start of the new buffer.
class NxMemoryDualStream : public NxStream {
public:
    NxMemoryDualStream() = default;
    ~NxMemoryDualStream() override;
    NxMemoryDualStream(const NxMemoryDualStream&) = delete;
    NxMemoryDualStream& operator=(const NxMemoryDualStream&) = delete;

    NxU8 readByte() const override;
    NxU16 readWord() const override;
    NxU32 readDword() const override;
    NxF32 readFloat() const override;
    NxF64 readDouble() const override;
    void readBuffer(void* buffer, NxU32 size) const override;
    NxStream& storeByte(NxU8 b) override;
    NxStream& storeWord(NxU16 w) override;
    NxStream& storeDword(NxU32 d) override;
    NxStream& storeFloat(NxF32 f) override;
    NxStream& storeDouble(NxF64 f) override;
    NxStream& storeBuffer(const void* buffer, NxU32 size) override;

    NxU32 getLength() const { return length_; }
    NxU32 getCapacity() const { return capacity_; }
    const NxU8* getBuffer() const { return buffer_; }
    NxU32 getReadPosition() const;

private:
    NxU8* buffer_ = nullptr;
    NxU32 length_ = 0;
    NxU32 capacity_ = 0;
    mutable const NxU8* read_ = nullptr;
};

bool NxInitCooking(NxUserAllocator* allocator = nullptr, NxUserOutputStream* output = nullptr);
void NxCloseCooking();
// Writes the hull of the points (flags NX_CF_COMPUTE_CONVEX) to the stream. False for a
// description without points.
bool NxCookConvexMesh(const NxConvexMeshDesc& desc, NxStream& stream);
bool NxCookTriangleMesh(const NxTriangleMeshDesc& desc, NxStream& stream);

// ---------------------------------------------------------------------------------------------
// Reports

class NxUserAllocator {
public:
    virtual ~NxUserAllocator() = default;
};

class NxUserOutputStream {
public:
    virtual ~NxUserOutputStream() = default;
};

// Opaque stream of contact data; read it with NxContactStreamIterator.
typedef const void* NxConstContactStream;

class NxContactPair {
public:
    NxActor* actors[2] = {nullptr, nullptr};
    NxConstContactStream stream = nullptr;
    NxVec3 sumNormalForce;
    NxVec3 sumFrictionForce;
    bool isDeletedActor[2] = {false, false};
};

// Walks a pair's contacts: shape pairs, then the patches of each shape pair, then the points
// of each patch. Points are world positions from the last sub-step of the simulate.
class NxContactStreamIterator {
public:
    explicit NxContactStreamIterator(NxConstContactStream stream);
    NxU32 getNumPairs() const;
    bool goNextPair();
    NxShape* getShape(NxU32 index) const;
    NxU16 getShapeFlags() const;
    NxU32 getNumPatches() const;
    NxU32 getNumPatchesRemaining() const;
    bool goNextPatch();
    const NxVec3& getPatchNormal() const;
    NxU32 getNumPoints() const;
    NxU32 getNumPointsRemaining() const;
    bool goNextPoint();
    const NxVec3& getPoint() const;
    NxReal getSeparation() const;

private:
    const void* stream_;
    int pair_ = -1;
    int patch_ = -1;
    int point_ = -1;
};

class NxUserContactReport {
public:
    virtual ~NxUserContactReport() = default;
    // events: NX_NOTIFY_ON_START_TOUCH / NX_NOTIFY_ON_END_TOUCH, masked by the pair flags of
    // the two actor groups.
    virtual void onContactNotify(NxContactPair& pair, NxU32 events) = 0;
};

class NxUserTriggerReport {
public:
    virtual ~NxUserTriggerReport() = default;
    virtual void onTrigger(NxShape& triggerShape, NxShape& otherShape, NxTriggerFlag status) = 0;
};

class NxUserNotify {
public:
    virtual ~NxUserNotify() = default;
    // Return true to have the broken joint released by the SDK at once.
    virtual bool onJointBreak(NxReal breakingImpulse, NxJoint& brokenJoint) = 0;
};

template <class T> class NxUserEntityReport {
public:
    virtual ~NxUserEntityReport() = default;
    virtual bool onEvent(NxU32 nbEntities, T* entities) = 0;
};

class NxRaycastHit {
public:
    NxShape* shape = nullptr;
    NxVec3 worldImpact;
    NxVec3 worldNormal;
    NxU32 faceID = 0;
    NxReal distance = 0;
    NxReal u = 0, v = 0;
    NxMaterialIndex materialIndex = 0;
    NxU32 flags = 0;
};

// ---------------------------------------------------------------------------------------------
// Objects (made and owned by the SDK)

class NxMaterial {
public:
    virtual ~NxMaterial() = default;
    virtual NxMaterialIndex getMaterialIndex() = 0;
    virtual void loadFromDesc(const NxMaterialDesc& desc) = 0;
    virtual void saveToDesc(NxMaterialDesc& desc) const = 0;
    virtual void setDynamicFriction(NxReal f) = 0;
    virtual NxReal getDynamicFriction() const = 0;
    virtual void setStaticFriction(NxReal f) = 0;
    virtual NxReal getStaticFriction() const = 0;
    virtual void setRestitution(NxReal r) = 0;
    virtual NxReal getRestitution() const = 0;
    virtual void setFrictionCombineMode(NxCombineMode m) = 0;
    virtual NxCombineMode getFrictionCombineMode() const = 0;
    virtual void setRestitutionCombineMode(NxCombineMode m) = 0;
    virtual NxCombineMode getRestitutionCombineMode() const = 0;
    void* userData = nullptr;
};

class NxShape {
public:
    virtual ~NxShape() = default;
    virtual NxActor& getActor() const = 0;
    virtual NxShapeType getType() const = 0;
    virtual void setGroup(NxCollisionGroup group) = 0;  // 0..31; other values are ignored
    virtual NxCollisionGroup getGroup() const = 0;
    // NX_TRIGGER_* bits switch the shape between solid and trigger at once.
    virtual void setFlag(NxShapeFlag flag, bool value) = 0;
    virtual bool getFlag(NxShapeFlag flag) const = 0;
    virtual NxU32 getFlags() const = 0;
    virtual void setMaterial(NxMaterialIndex index) = 0;
    virtual NxMaterialIndex getMaterial() const = 0;
    virtual void setLocalPose(const NxMat34& pose) = 0;
    virtual NxMat34 getLocalPose() const = 0;
    virtual void setLocalPosition(const NxVec3& pos) = 0;
    virtual NxVec3 getLocalPosition() const = 0;
    virtual NxMat34 getGlobalPose() const = 0;
    virtual NxVec3 getGlobalPosition() const = 0;
    virtual void getWorldBounds(NxBounds3& bounds) const = 0;
    virtual void setSkinWidth(NxReal w) = 0;
    virtual NxReal getSkinWidth() const = 0;
    virtual void setName(const char* name) = 0;  // copied
    virtual const char* getName() const = 0;
    // The common fields; the kind's own fields through the kind's saveToDesc.
    virtual void saveToDesc(NxShapeDesc& desc) const = 0;

    virtual NxPlaneShape* isPlane() { return nullptr; }
    virtual NxSphereShape* isSphere() { return nullptr; }
    virtual NxBoxShape* isBox() { return nullptr; }
    virtual NxCapsuleShape* isCapsule() { return nullptr; }
    virtual NxConvexShape* isConvexMesh() { return nullptr; }
    virtual NxTriangleMeshShape* isTriangleMesh() { return nullptr; }

    void* userData = nullptr;
};

class NxPlaneShape : public NxShape {
public:
    virtual void setPlane(const NxVec3& normal, NxReal d) = 0;
    virtual void getPlane(NxVec3& normal, NxReal& d) const = 0;
    virtual void saveToDesc(NxPlaneShapeDesc& desc) const = 0;
    using NxShape::saveToDesc;
};

class NxSphereShape : public NxShape {
public:
    // Takes part from the next sub-step; the broad-phase bounds follow.
    virtual void setRadius(NxReal radius) = 0;
    virtual NxReal getRadius() const = 0;
    virtual void saveToDesc(NxSphereShapeDesc& desc) const = 0;
    using NxShape::saveToDesc;
};

class NxBoxShape : public NxShape {
public:
    virtual void setDimensions(const NxVec3& halfExtents) = 0;
    virtual NxVec3 getDimensions() const = 0;
    virtual void saveToDesc(NxBoxShapeDesc& desc) const = 0;
    using NxShape::saveToDesc;
};

class NxCapsuleShape : public NxShape {
public:
    virtual void setDimensions(NxReal radius, NxReal height) = 0;
    virtual void setRadius(NxReal radius) = 0;
    virtual NxReal getRadius() const = 0;
    virtual void setHeight(NxReal height) = 0;
    virtual NxReal getHeight() const = 0;
    virtual void saveToDesc(NxCapsuleShapeDesc& desc) const = 0;
    using NxShape::saveToDesc;
};

class NxConvexShape : public NxShape {
public:
    virtual NxConvexMesh& getConvexMesh() = 0;
    virtual void saveToDesc(NxConvexShapeDesc& desc) const = 0;
    using NxShape::saveToDesc;
};

class NxTriangleMeshShape : public NxShape {
public:
    virtual NxTriangleMesh& getTriangleMesh() = 0;
    virtual void saveToDesc(NxTriangleMeshShapeDesc& desc) const = 0;
    using NxShape::saveToDesc;
};

class NxActor {
public:
    virtual ~NxActor() = default;
    virtual NxScene& getScene() const = 0;

    // The text is copied.
    virtual void setName(const char* name) = 0;
    virtual const char* getName() const = 0;

    virtual void setGlobalPose(const NxMat34& pose) = 0;  // teleport
    virtual void setGlobalPosition(const NxVec3& pos) = 0;
    virtual void setGlobalOrientation(const NxMat33& rot) = 0;  // orthonormalised here
    virtual void setGlobalOrientationQuat(const NxQuat& q) = 0;
    virtual NxMat34 getGlobalPose() const = 0;
    virtual NxVec3 getGlobalPosition() const = 0;
    virtual NxMat33 getGlobalOrientation() const = 0;
    virtual NxQuat getGlobalOrientationQuat() const = 0;
    // A kinematic actor reaches the target at the end of the next simulate and pushes what is
    // in the way; on other actors a move is a set.
    virtual void moveGlobalPose(const NxMat34& pose) = 0;
    virtual void moveGlobalPosition(const NxVec3& pos) = 0;
    virtual void moveGlobalOrientation(const NxMat33& rot) = 0;
    virtual void moveGlobalOrientationQuat(const NxQuat& q) = 0;

    virtual NxU32 getNbShapes() const = 0;
    virtual NxShape* const* getShapes() const = 0;

    virtual void setGroup(NxActorGroup group) = 0;
    virtual NxActorGroup getGroup() const = 0;
    virtual void raiseActorFlag(NxActorFlag flag) = 0;
    virtual void clearActorFlag(NxActorFlag flag) = 0;
    virtual bool readActorFlag(NxActorFlag flag) const = 0;

    virtual bool isDynamic() const = 0;  // has a body (kinematic ones too)

    // Mass properties; on a static actor these do nothing and read as zero.
    virtual void setCMassOffsetLocalPose(const NxMat34& pose) = 0;
    virtual void setCMassOffsetLocalPosition(const NxVec3& pos) = 0;
    virtual void setCMassOffsetLocalOrientation(const NxMat33& rot) = 0;
    virtual void setCMassOffsetGlobalPosition(const NxVec3& pos) = 0;
    virtual NxMat34 getCMassLocalPose() const = 0;
    virtual NxVec3 getCMassLocalPosition() const = 0;
    virtual NxMat34 getCMassGlobalPose() const = 0;
    virtual NxVec3 getCMassGlobalPosition() const = 0;  // the actor's position when static
    virtual void setMass(NxReal mass) = 0;
    virtual NxReal getMass() const = 0;
    virtual void setMassSpaceInertiaTensor(const NxVec3& inertia) = 0;
    virtual NxVec3 getMassSpaceInertiaTensor() const = 0;
    // Mass and inertia from the shapes: with density > 0 the mass is density x volume, else
    // totalMass is spread by volume. False when neither gives a positive mass.
    virtual bool updateMassFromShapes(NxReal density, NxReal totalMass) = 0;

    virtual void setLinearDamping(NxReal d) = 0;
    virtual NxReal getLinearDamping() const = 0;
    virtual void setAngularDamping(NxReal d) = 0;
    virtual NxReal getAngularDamping() const = 0;
    virtual void setLinearVelocity(const NxVec3& v) = 0;
    virtual NxVec3 getLinearVelocity() const = 0;
    virtual void setAngularVelocity(const NxVec3& w) = 0;
    virtual NxVec3 getAngularVelocity() const = 0;
    virtual void setMaxAngularVelocity(NxReal w) = 0;
    virtual NxReal getMaxAngularVelocity() const = 0;
    virtual NxVec3 getPointVelocity(const NxVec3& worldPoint) const = 0;
    virtual void setLinearMomentum(const NxVec3& p) = 0;
    virtual NxVec3 getLinearMomentum() const = 0;

    // World-space force at the centre of mass or at a world point.
    virtual void addForce(const NxVec3& force, NxForceMode mode = NX_FORCE) = 0;
    virtual void addForceAtPos(const NxVec3& force, const NxVec3& pos,
                               NxForceMode mode = NX_FORCE) = 0;
    virtual void addForceAtLocalPos(const NxVec3& force, const NxVec3& localPos,
                                    NxForceMode mode = NX_FORCE) = 0;
    virtual void addLocalForce(const NxVec3& force, NxForceMode mode = NX_FORCE) = 0;
    virtual void addTorque(const NxVec3& torque, NxForceMode mode = NX_FORCE) = 0;
    virtual void addLocalTorque(const NxVec3& torque, NxForceMode mode = NX_FORCE) = 0;

    // NxBodyFlag bits. Raising NX_BF_KINEMATIC holds the body where it is; clearing it makes it
    // dynamic again with its mass. Harmless on a static actor.
    virtual void raiseBodyFlag(NxBodyFlag flag) = 0;
    virtual void clearBodyFlag(NxBodyFlag flag) = 0;
    virtual bool readBodyFlag(NxBodyFlag flag) const = 0;

    virtual void wakeUp(NxReal wakeCounterValue = 0.4f) = 0;
    virtual void putToSleep() = 0;
    virtual bool isSleeping() const = 0;

    // For writing the actor back out: the descriptor gets pose, density 0, flags, group and
    // the body; shapes are saved one by one through NxShape::saveToDesc.
    virtual void saveToDesc(NxActorDesc& desc) const = 0;
    virtual bool saveBodyToDesc(NxBodyDesc& desc) const = 0;

    void* userData = nullptr;
};

class NxJoint {
public:
    virtual ~NxJoint() = default;
    virtual NxJointType getType() const = 0;
    virtual void getActors(NxActor** actor1, NxActor** actor2) = 0;
    virtual NxScene& getScene() const = 0;
    // The joint breaks when a sub-step needs more than force x sub-step of impulse (or torque
    // x sub-step); a broken joint stops acting and stays in the scene until released.
    virtual void setBreakable(NxReal maxForce, NxReal maxTorque) = 0;
    virtual void getBreakable(NxReal& maxForce, NxReal& maxTorque) = 0;
    virtual NxJointState getState() = 0;
    virtual void setGlobalAnchor(const NxVec3& anchor) = 0;
    virtual void setGlobalAxis(const NxVec3& axis) = 0;
    virtual NxVec3 getGlobalAnchor() const = 0;
    virtual NxVec3 getGlobalAxis() const = 0;
    virtual void setName(const char* name) = 0;  // copied
    virtual const char* getName() const = 0;

    virtual NxPrismaticJoint* isPrismaticJoint() { return nullptr; }
    virtual NxRevoluteJoint* isRevoluteJoint() { return nullptr; }
    virtual NxCylindricalJoint* isCylindricalJoint() { return nullptr; }
    virtual NxSphericalJoint* isSphericalJoint() { return nullptr; }
    virtual NxPointOnLineJoint* isPointOnLineJoint() { return nullptr; }
    virtual NxPointInPlaneJoint* isPointInPlaneJoint() { return nullptr; }
    virtual NxDistanceJoint* isDistanceJoint() { return nullptr; }
    virtual NxPulleyJoint* isPulleyJoint() { return nullptr; }
    virtual NxFixedJoint* isFixedJoint() { return nullptr; }
    virtual NxD6Joint* isD6Joint() { return nullptr; }

    void* userData = nullptr;
};

class NxPrismaticJoint : public NxJoint {
public:
    virtual void saveToDesc(NxPrismaticJointDesc& desc) = 0;
};

class NxRevoluteJoint : public NxJoint {
public:
    virtual NxReal getAngle() = 0;  // radians about the axis
    virtual NxReal getVelocity() = 0;  // radians per second
    virtual void setLimits(const NxJointLimitPairDesc& limits) = 0;
    virtual void getLimits(NxJointLimitPairDesc& limits) = 0;
    virtual void setMotor(const NxMotorDesc& motor) = 0;
    virtual void getMotor(NxMotorDesc& motor) = 0;
    virtual void setSpring(const NxSpringDesc& spring) = 0;
    virtual void getSpring(NxSpringDesc& spring) = 0;
    virtual void setFlags(NxU32 flags) = 0;
    virtual NxU32 getFlags() = 0;
    virtual void saveToDesc(NxRevoluteJointDesc& desc) = 0;
};

class NxCylindricalJoint : public NxJoint {
public:
    virtual void saveToDesc(NxCylindricalJointDesc& desc) = 0;
};

class NxSphericalJoint : public NxJoint {
public:
    virtual void setFlags(NxU32 flags) = 0;
    virtual NxU32 getFlags() = 0;
    virtual void saveToDesc(NxSphericalJointDesc& desc) = 0;
};

class NxPointOnLineJoint : public NxJoint {
public:
    virtual void saveToDesc(NxPointOnLineJointDesc& desc) = 0;
};

class NxPointInPlaneJoint : public NxJoint {
public:
    virtual void saveToDesc(NxPointInPlaneJointDesc& desc) = 0;
};

class NxDistanceJoint : public NxJoint {
public:
    virtual void saveToDesc(NxDistanceJointDesc& desc) = 0;
};

class NxPulleyJoint : public NxJoint {
public:
    virtual void setMotor(const NxMotorDesc& motor) = 0;
    virtual void getMotor(NxMotorDesc& motor) = 0;
    virtual void setFlags(NxU32 flags) = 0;
    virtual NxU32 getFlags() = 0;
    virtual void saveToDesc(NxPulleyJointDesc& desc) = 0;
};

class NxFixedJoint : public NxJoint {
public:
    virtual void saveToDesc(NxFixedJointDesc& desc) = 0;
};

class NxD6Joint : public NxJoint {
public:
    virtual void saveToDesc(NxD6JointDesc& desc) = 0;
};

class NxEffector {
public:
    virtual ~NxEffector() = default;
    virtual NxSpringAndDamperEffector* isSpringAndDamperEffector() { return nullptr; }
    virtual void setName(const char* name) = 0;
    virtual const char* getName() const = 0;
    void* userData = nullptr;
};

// A spring and a damper along the line between a point on each of two bodies, applied every
// sub-step. The spring pushes apart below the relaxed distance and pulls above it, its force
// growing linearly to the maximum at the saturation distance and held there beyond; the
// damper works the same way on the relative speed along the line.
class NxSpringAndDamperEffector : public NxEffector {
public:
    // A null body is the world; the points are world positions now.
    virtual void setBodies(NxActor* body1, const NxVec3& global1, NxActor* body2,
                           const NxVec3& global2) = 0;
    virtual void setLinearSpring(NxReal distCompressSaturate, NxReal distRelaxed,
                                 NxReal distStretchSaturate, NxReal maxCompressForce,
                                 NxReal maxStretchForce) = 0;
    virtual void getLinearSpring(NxReal& distCompressSaturate, NxReal& distRelaxed,
                                 NxReal& distStretchSaturate, NxReal& maxCompressForce,
                                 NxReal& maxStretchForce) = 0;
    virtual void setLinearDamper(NxReal velDampingCompressSaturate,
                                 NxReal velDampingStretchSaturate, NxReal maxCompressForce,
                                 NxReal maxStretchForce) = 0;
    virtual void getLinearDamper(NxReal& velDampingCompressSaturate,
                                 NxReal& velDampingStretchSaturate, NxReal& maxCompressForce,
                                 NxReal& maxStretchForce) = 0;
};

class NxConvexMesh {
public:
    virtual ~NxConvexMesh() = default;
    virtual NxU32 getReferenceCount() = 0;  // shapes that use it
    virtual NxU32 getNbVertices() const = 0;
    virtual NxVec3 getVertex(NxU32 index) const = 0;
};

class NxTriangleMesh {
public:
    virtual ~NxTriangleMesh() = default;
    virtual NxU32 getReferenceCount() = 0;
};

class NxScene {
public:
    virtual ~NxScene() = default;
    virtual NxPhysicsSDK& getPhysicsSDK() = 0;
    virtual void saveToDesc(NxSceneDesc& desc) const = 0;

    // Steps at once in fixed sub-steps of maxTimestep (the remainder kept for the next call),
    // at most maxIter per call; the reports wait for fetchResults.
    virtual void simulate(NxReal elapsedTime) = 0;
    virtual bool checkResults(NxSimulationStatus status, bool block = false) = 0;
    // True once the step is done (always, here); delivers the collected reports first.
    virtual bool fetchResults(NxSimulationStatus status, bool block = false,
                              NxU32* errorState = nullptr) = 0;
    virtual void flushStream() = 0;
    virtual void setTiming(NxReal maxTimestep = 1.0f / 60.0f, NxU32 maxIter = 8,
                           NxTimeStepMethod method = NX_TIMESTEP_FIXED) = 0;
    // False while stepping or delivering reports: no actor, joint, material or effector may
    // be made or released then.
    virtual bool isWritable() = 0;

    virtual void setGravity(const NxVec3& gravity) = 0;
    virtual void getGravity(NxVec3& gravity) = 0;

    // Null for a descriptor that NxActorDesc::isValid refuses.
    virtual NxActor* createActor(const NxActorDesc& desc) = 0;
    // Its shapes, the joints on it and the effectors on it go with it.
    virtual void releaseActor(NxActor& actor) = 0;
    virtual NxU32 getNbActors() const = 0;
    // In creation order. The array stays readable until the next simulate even when actors
    // are made while the game walks it (new ones are appended, not seen by the old array).
    virtual NxActor** getActors() = 0;
    virtual NxU32 getNbStaticShapes() const = 0;
    virtual NxU32 getNbDynamicShapes() const = 0;

    virtual NxJoint* createJoint(const NxJointDesc& desc) = 0;
    virtual void releaseJoint(NxJoint& joint) = 0;
    virtual NxU32 getNbJoints() = 0;
    virtual void resetJointIterator() = 0;
    virtual NxJoint* getNextJoint() = 0;

    virtual NxEffector* createEffector(const NxSpringAndDamperEffectorDesc& desc) = 0;
    virtual NxSpringAndDamperEffector* createSpringAndDamperEffector(
        const NxSpringAndDamperEffectorDesc& desc) = 0;
    virtual void releaseEffector(NxEffector& effector) = 0;
    virtual NxU32 getNbEffectors() = 0;

    // Index 0 is the scene's default material (made with the scene); indices are handed out
    // in creation order. An index without a material acts as material 0.
    virtual NxMaterial* createMaterial(const NxMaterialDesc& desc) = 0;
    virtual void releaseMaterial(NxMaterial& material) = 0;
    virtual NxU32 getNbMaterials() const = 0;
    virtual NxMaterialIndex getHighestMaterialIndex() const = 0;
    virtual NxMaterial* getMaterialFromIndex(NxMaterialIndex index) = 0;

    virtual void setUserContactReport(NxUserContactReport* report) = 0;
    virtual NxUserContactReport* getUserContactReport() const = 0;
    virtual void setUserTriggerReport(NxUserTriggerReport* report) = 0;
    virtual NxUserTriggerReport* getUserTriggerReport() const = 0;
    virtual void setUserNotify(NxUserNotify* notify) = 0;
    virtual NxUserNotify* getUserNotify() const = 0;

    // Closest shape whose collision group is in the groups mask (bit g for group g), or null.
    // Trigger shapes are hit too. hit.distance is along the normalised direction.
    virtual NxShape* raycastClosestShape(const NxRay& worldRay, NxShapesType shapeType,
                                         NxRaycastHit& hit, NxU32 groups = 0xffffffffu,
                                         NxReal maxDist = NX_MAX_REAL) = 0;
    // Every shape of the kind and groups whose bounds volume meets the sphere. Up to nbShapes
    // go to shapes (when not null), all of them to the callback in one call (when not null);
    // returns how many there are.
    virtual NxU32 overlapSphereShapes(const NxSphere& worldSphere, NxShapesType shapeType,
                                      NxU32 nbShapes, NxShape** shapes,
                                      NxUserEntityReport<NxShape*>* callback,
                                      NxU32 activeGroups = 0xffffffffu) = 0;

    void* userData = nullptr;
};

class NxPhysicsSDK {
public:
    virtual ~NxPhysicsSDK() = default;
    virtual void release() = 0;  // releases every scene and mesh too

    virtual bool setParameter(NxParameter param, NxReal value) = 0;
    virtual NxReal getParameter(NxParameter param) const = 0;

    virtual NxScene* createScene(const NxSceneDesc& desc) = 0;
    virtual void releaseScene(NxScene& scene) = 0;
    virtual NxU32 getNbScenes() = 0;
    virtual NxScene* getScene(NxU32 index) = 0;

    // Shape-group collision, 32 x 32, symmetric, on by default; global for all scenes, and a
    // change applies from the next sub-step to pairs already touching too.
    virtual void setGroupCollisionFlag(NxCollisionGroup g1, NxCollisionGroup g2, bool enable) = 0;
    virtual bool getGroupCollisionFlag(NxCollisionGroup g1, NxCollisionGroup g2) const = 0;
    // Actor-group pair flags (NxContactPairFlag), symmetric, 0 by default; global.
    virtual void setActorGroupPairFlags(NxActorGroup g1, NxActorGroup g2, NxU32 flags) = 0;
    virtual NxU32 getActorGroupPairFlags(NxActorGroup g1, NxActorGroup g2) const = 0;

    // From a cooked stream; null when the stream holds no usable hull.
    virtual NxConvexMesh* createConvexMesh(const NxStream& stream) = 0;
    virtual void releaseConvexMesh(NxConvexMesh& mesh) = 0;
    virtual NxU32 getNbConvexMeshes() = 0;
    // Triangle meshes are not simulated by this SDK: always null.
    virtual NxTriangleMesh* createTriangleMesh(const NxStream& stream) = 0;
    virtual void releaseTriangleMesh(NxTriangleMesh& mesh) = 0;
    virtual NxU32 getNbTriangleMeshes() = 0;
};

// Null for another version word than NX_PHYSICS_SDK_VERSION (the major and minor must match).
// One SDK per process; a second call returns the same one until it is released.
NxPhysicsSDK* NxCreatePhysicsSDK(NxU32 sdkVersion, NxUserAllocator* allocator = nullptr,
                                 NxUserOutputStream* outputStream = nullptr);
