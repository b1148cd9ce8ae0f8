// Descriptor defaults and the validity rules createActor, createJoint and the rest apply.
// A refused descriptor gives null; nothing half made is left in the scene.
#include <cmath>

#include "platform/physx/physx.h"

namespace {

bool Finite(NxReal v) { return std::isfinite(v); }

// The finite test also refuses positive infinity, which the comparison alone would let through.
bool NonNegative(NxReal v) { return std::isfinite(v) && v >= 0; }

// Limits, springs and motors read from level files may hold anything; one non-finite number
// would turn the jointed bodies' poses into NaN.
bool Finite(const NxJointLimitDesc& l)
{
    return Finite(l.value) && Finite(l.restitution) && Finite(l.hardness);
}
// Both ends of the pair go through the single-limit overload above, so its restitution and
// hardness are covered too.
bool Finite(const NxJointLimitPairDesc& l) { return Finite(l.low) && Finite(l.high); }
bool Finite(const NxSpringDesc& s)
{
    return Finite(s.spring) && Finite(s.damper) && Finite(s.targetValue);
}
// An endless target speed or force is a motor at full strength (the SDK's default speed is the
// largest float); only a NaN is refused.
bool Finite(const NxMotorDesc& m) { return !std::isnan(m.velTarget) && !std::isnan(m.maxForce); }

// A normal perpendicular to the axis that both actors agree on.
NxVec3 PerpendicularTo(const NxVec3& axis)
{
    // Expects a unit axis. The helper vector must not be nearly parallel to it, or the cross
    // product would shrink towards zero and could not be normalised well. X serves unless the axis
    // lies close to X, then Y does. For axis (0,1,0) the helper is (1,0,0), the first cross gives
    // (0,0,-1) and the second gives (1,0,0).
    NxVec3 other = std::fabs(axis.x) < 0.9f ? NxVec3(1, 0, 0) : NxVec3(0, 1, 0);
    NxVec3 n = axis.cross(other).cross(axis);
    n.normalize();
    return n;
}

}  // namespace

void NxBodyDesc::setToDefault()
{
    massLocalPose.id();
    massSpaceInertia.zero();
    // A body with this zero mass passes its own isValid, but NxActorDesc::isValid then wants a
    // positive density or the kinematic flag.
    mass = 0;
    linearVelocity.zero();
    angularVelocity.zero();
    wakeUpCounter = 0.4f;
    linearDamping = 0;
    angularDamping = 0.05f;
    // This and the two sleep velocities below default to -1, so isValid asks only that they be
    // finite. Using NonNegative there would refuse every default body.
    maxAngularVelocity = -1;
    flags = NX_BF_VISUALIZATION;
    sleepLinearVelocity = -1;
    sleepAngularVelocity = -1;
    solverIterationCount = 4;
}

bool NxBodyDesc::isValid() const
{
    // Each component of the inertia may be zero, as it is by default, but not negative. Damping
    // and the wake-up counter may be zero too, while the solver needs at least one iteration.
    return massLocalPose.isFinite() && massSpaceInertia.isFinite() && massSpaceInertia.x >= 0 &&
           massSpaceInertia.y >= 0 && massSpaceInertia.z >= 0 && NonNegative(mass) &&
           linearVelocity.isFinite() && angularVelocity.isFinite() && NonNegative(wakeUpCounter) &&
           NonNegative(linearDamping) && NonNegative(angularDamping) &&
           Finite(maxAngularVelocity) && Finite(sleepLinearVelocity) &&
           Finite(sleepAngularVelocity) && solverIterationCount >= 1;
}

void NxShapeDesc::setToDefault()
{
    // The reset leaves type alone. The derived isValid methods compare it with their own shape
    // kind, so it has to be set elsewhere.
    localPose.id();
    shapeFlags = NX_SF_VISUALIZATION;
    group = 0;
    materialIndex = 0;
    skinWidth = -1;
    userData = nullptr;
    name = nullptr;
}

bool NxShapeDesc::isValid() const
{
    // The range test relies on plane being the lowest shape type and mesh the highest. A zero
    // determinant means a pose matrix that cannot be inverted. Groups run from 0 to 31, and
    // skinWidth need only be finite because its default is -1.
    return type >= NX_SHAPE_PLANE && type <= NX_SHAPE_MESH && localPose.isFinite() &&
           localPose.M.determinant() != 0 && group < 32 && Finite(skinWidth);
}

void NxPlaneShapeDesc::setToDefault()
{
    NxShapeDesc::setToDefault();
    normal.set(0, 1, 0);
    d = 0;
}

bool NxPlaneShapeDesc::isValid() const
{
    // The normal need not have unit length; only a zero one, which gives no direction, is refused.
    return NxShapeDesc::isValid() && type == NX_SHAPE_PLANE && normal.isFinite() &&
           !normal.isZero() && Finite(d);
}

void NxSphereShapeDesc::setToDefault()
{
    NxShapeDesc::setToDefault();
    // Zero fails isValid, so a radius must be filled in before the descriptor is used.
    radius = 0;
}

bool NxSphereShapeDesc::isValid() const
{
    return NxShapeDesc::isValid() && type == NX_SHAPE_SPHERE && Finite(radius) && radius > 0;
}

void NxBoxShapeDesc::setToDefault()
{
    NxShapeDesc::setToDefault();
    dimensions.zero();
}

bool NxBoxShapeDesc::isValid() const
{
    // Single dimensions may be zero as long as one is positive: (1,0,1) passes and (0,0,0) does
    // not. The sign tests come first, so a negative side cannot hide behind a larger positive one
    // in the sum.
    return NxShapeDesc::isValid() && type == NX_SHAPE_BOX && dimensions.isFinite() &&
           dimensions.x >= 0 && dimensions.y >= 0 && dimensions.z >= 0 &&
           dimensions.x + dimensions.y + dimensions.z > 0;
}

void NxCapsuleShapeDesc::setToDefault()
{
    NxShapeDesc::setToDefault();
    radius = 0;
    height = 0;
    flags = 0;
}

bool NxCapsuleShapeDesc::isValid() const
{
    // Unlike the radius, the height may be zero.
    return NxShapeDesc::isValid() && type == NX_SHAPE_CAPSULE && Finite(radius) && radius > 0 &&
           NonNegative(height);
}

void NxConvexShapeDesc::setToDefault()
{
    NxShapeDesc::setToDefault();
    meshData = nullptr;
    meshFlags = 0;
}

bool NxConvexShapeDesc::isValid() const
{
    // Only the presence of the mesh is checked here, not its contents.
    return NxShapeDesc::isValid() && type == NX_SHAPE_CONVEX && meshData != nullptr;
}

void NxTriangleMeshShapeDesc::setToDefault()
{
    NxShapeDesc::setToDefault();
    meshData = nullptr;
    meshFlags = 0;
}

bool NxTriangleMeshShapeDesc::isValid() const
{
    return NxShapeDesc::isValid() && type == NX_SHAPE_MESH && meshData != nullptr;
}

void NxActorDesc::setToDefault()
{
    globalPose.id();
    // With no body the actor skips the mass rules and may hold planes and triangle meshes.
    body = nullptr;
    density = 0;
    flags = 0;
    group = 0;
    userData = nullptr;
    name = nullptr;
    type = 1;
    shapes.clear();
}

bool NxActorDesc::isValid() const
{
    // An actor needs at least one shape, so a freshly reset descriptor is refused. Density may be
    // zero here; whether that is enough depends on the body, checked last.
    if (shapes.isEmpty() || !globalPose.isFinite() || globalPose.M.determinant() == 0 ||
        !NonNegative(density))
        return false;
    for (const NxShapeDesc* s : shapes) {
        if (s == nullptr || !s->isValid()) return false;
        // Dynamic bodies cannot carry infinite planes or triangle soups.
        if (body != nullptr && (s->type == NX_SHAPE_PLANE || s->type == NX_SHAPE_MESH))
            return false;
    }
    if (body != nullptr) {
        if (!body->isValid()) return false;
        // A dynamic body must get its mass from somewhere. Mass 0 with density 5 passes, mass 0
        // with density 0 fails, and a kinematic body needs neither.
        if (body->mass <= 0 && density <= 0 && !(body->flags & NX_BF_KINEMATIC)) return false;
    }
    return true;
}

void NxMaterialDesc::setToDefault()
{
    dynamicFriction = 0;
    staticFriction = 0;
    restitution = 0;
    dynamicFrictionV = 0;
    staticFrictionV = 0;
    dirOfAnisotropy.set(1, 0, 0);
    flags = 0;
    frictionCombineMode = NX_CM_AVERAGE;
    restitutionCombineMode = NX_CM_AVERAGE;
}

bool NxMaterialDesc::isValid() const
{
    // Restitution is held to 0 to 1, while friction has no upper bound other than being finite.
    // The combine-mode tests rely on average being the lowest value of the enum and max the
    // highest.
    return NonNegative(dynamicFriction) && NonNegative(staticFriction) &&
           NonNegative(restitution) && restitution <= 1 && NonNegative(dynamicFrictionV) &&
           NonNegative(staticFrictionV) && dirOfAnisotropy.isFinite() &&
           frictionCombineMode >= NX_CM_AVERAGE && frictionCombineMode <= NX_CM_MAX &&
           restitutionCombineMode >= NX_CM_AVERAGE && restitutionCombineMode <= NX_CM_MAX;
}

void NxSceneDesc::setToDefault()
{
    gravity.zero();
    userNotify = nullptr;
    userTriggerReport = nullptr;
    userContactReport = nullptr;
    maxTimestep = 1.0f / 60.0f;
    maxIter = 8;
    timeStepMethod = NX_TIMESTEP_FIXED;
    broadPhase = NX_BROADPHASE_COHERENT;
    maxBounds = nullptr;
    limits = nullptr;
    groundPlane = false;
    boundsPlanes = false;
    collisionDetection = true;
    userData = nullptr;
}

bool NxSceneDesc::isValid() const
{
    // A zero or negative step, or no iterations at all, would leave the simulation unable to
    // advance.
    return gravity.isFinite() && Finite(maxTimestep) && maxTimestep > 0 && maxIter >= 1;
}

void NxJointDesc::setToDefault()
{
    // A null actor stands for the world. Both start null, so isValid refuses the descriptor until
    // at least one is set.
    actor[0] = actor[1] = nullptr;
    for (int i = 0; i < 2; ++i) {
        // The default normal is perpendicular to the default axis, as the pair made by
        // setGlobalAxis is.
        localNormal[i].set(1, 0, 0);
        localAxis[i].set(0, 0, 1);
        localAnchor[i].zero();
    }
    maxForce = NX_MAX_REAL;
    maxTorque = NX_MAX_REAL;
    userData = nullptr;
    name = nullptr;
    jointFlags = NX_JF_VISUALIZATION;
}

bool NxJointDesc::isValid() const
{
    if (type < NX_JOINT_PRISMATIC || type > NX_JOINT_D6) return false;
    if (actor[0] == actor[1]) return false;  // both the world, or an actor with itself
    // At least one side must be able to move. A dynamic actor joined to the world passes; two
    // static actors, or a static one and the world, do not.
    bool dynamic = (actor[0] && actor[0]->isDynamic()) || (actor[1] && actor[1]->isDynamic());
    if (!dynamic) return false;
    for (int i = 0; i < 2; ++i) {
        if (!localNormal[i].isFinite() || !localAxis[i].isFinite() || !localAnchor[i].isFinite() ||
            localAxis[i].isZero() || localNormal[i].isZero())
            return false;
    }
    // Infinity is accepted as a breaking limit, unlike in the Finite checks, but zero is not.
    return !std::isnan(maxForce) && maxForce > 0 && !std::isnan(maxTorque) && maxTorque > 0;
}

// Set both actors before calling this: the world point is converted with the poses they have now,
// and a side still null keeps it in world coordinates. With an unrotated actor at (0,2,0), anchor
// (0,3,0) becomes (0,1,0) on that side and stays (0,3,0) on the world side.
void NxJointDesc::setGlobalAnchor(const NxVec3& anchor)
{
    for (int i = 0; i < 2; ++i) {
        if (actor[i])
            actor[i]->getGlobalPose().multiplyByInverseRT(anchor, localAnchor[i]);
        else
            localAnchor[i] = anchor;
    }
}

// As with setGlobalAnchor, the actors must already be assigned and posed.
void NxJointDesc::setGlobalAxis(const NxVec3& axisIn)
{
    NxVec3 axis = axisIn;
    // A zero axis has no direction, so the call is ignored and the earlier axes and normals
    // remain.
    if (axis.normalize() == 0) return;
    // Worked out once in world space, so both local normals describe the same direction at the
    // current poses. Choosing one per actor could start the joint with a twist between its two
    // frames.
    NxVec3 normal = PerpendicularTo(axis);
    for (int i = 0; i < 2; ++i) {
        if (actor[i]) {
            // The transpose of a rotation is its inverse, so this takes world directions into the
            // actor's frame. For an actor turned 90 degrees about Z, world (1,0,0) becomes local
            // (0,-1,0).
            NxMat33 rt = actor[i]->getGlobalOrientation().getTransposed();
            localAxis[i] = rt * axis;
            localNormal[i] = rt * normal;
        } else {
            localAxis[i] = axis;
            localNormal[i] = normal;
        }
    }
}

void NxJointDesc_SetGlobalAnchor(NxJointDesc& desc, const NxVec3& anchor)
{
    desc.setGlobalAnchor(anchor);
}

void NxJointDesc_SetGlobalAxis(NxJointDesc& desc, const NxVec3& axis) { desc.setGlobalAxis(axis); }

void NxRevoluteJointDesc::setToDefault()
{
    // The base reset covers actors, frames and breaking limits; the derived fields follow.
    NxJointDesc::setToDefault();
    limit.setToDefault();
    motor.setToDefault();
    spring.setToDefault();
    projectionDistance = 1.0f;
    projectionAngle = 0.0872f;
    flags = 0;
    projectionMode = NX_JPM_NONE;
}

bool NxRevoluteJointDesc::isValid() const
{
    return NxJointDesc::isValid() && Finite(limit) && Finite(motor) && Finite(spring) &&
           Finite(projectionDistance) && Finite(projectionAngle);
}

void NxSphericalJointDesc::setToDefault()
{
    NxJointDesc::setToDefault();
    swingAxis.set(0, 0, 1);
    projectionDistance = 1.0f;
    twistLimit.setToDefault();
    swingLimit.setToDefault();
    twistSpring.setToDefault();
    swingSpring.setToDefault();
    jointSpring.setToDefault();
    flags = 0;
    projectionMode = NX_JPM_NONE;
}

bool NxSphericalJointDesc::isValid() const
{
    // Every limit and spring is checked whatever flags says, so unused ones must hold finite
    // numbers as well.
    return NxJointDesc::isValid() && swingAxis.isFinite() && Finite(projectionDistance) &&
           Finite(twistLimit) && Finite(swingLimit) && Finite(twistSpring) && Finite(swingSpring) &&
           Finite(jointSpring);
}

void NxDistanceJointDesc::setToDefault()
{
    NxJointDesc::setToDefault();
    maxDistance = 0;
    minDistance = 0;
    spring.setToDefault();
    flags = 0;
}

bool NxDistanceJointDesc::isValid() const
{
    // Both distances must be sound even when their flags are off.
    if (!NxJointDesc::isValid() || !NonNegative(maxDistance) || !NonNegative(minDistance) ||
        !Finite(spring))
        return false;
    // The order of the distances matters only when both limits are enabled. Minimum 2 with maximum
    // 1 passes if just one flag is set and fails with both. Equal distances are allowed.
    bool both = (flags & NX_DJF_MAX_DISTANCE_ENABLED) && (flags & NX_DJF_MIN_DISTANCE_ENABLED);
    return !both || minDistance <= maxDistance;
}

void NxPulleyJointDesc::setToDefault()
{
    NxJointDesc::setToDefault();
    pulley[0].zero();
    pulley[1].zero();
    distance = 0;
    stiffness = 1;
    ratio = 1;
    flags = 0;
    motor.setToDefault();
}

bool NxPulleyJointDesc::isValid() const
{
    // Stiffness lies between 0 and 1 inclusive. The ratio must be strictly positive, so zero is
    // refused.
    return NxJointDesc::isValid() && pulley[0].isFinite() && pulley[1].isFinite() &&
           NonNegative(distance) && NonNegative(stiffness) && stiffness <= 1 && Finite(ratio) &&
           ratio > 0 && Finite(motor);
}

void NxD6JointDesc::setToDefault()
{
    NxJointDesc::setToDefault();
    // All six degrees of freedom start free, so a caller locks or limits the ones it wants held.
    xMotion = yMotion = zMotion = NX_D6JOINT_MOTION_FREE;
    swing1Motion = swing2Motion = twistMotion = NX_D6JOINT_MOTION_FREE;
    linearLimit.setToDefault();
    swing1Limit.setToDefault();
    swing2Limit.setToDefault();
    twistLimit.setToDefault();
    flags = 0;
}

bool NxD6JointDesc::isValid() const
{
    // The limits are checked even for motions left free.
    return NxJointDesc::isValid() && Finite(linearLimit) && Finite(swing1Limit) &&
           Finite(swing2Limit) && Finite(twistLimit);
}

void NxSpringAndDamperEffectorDesc::setToDefault()
{
    body1 = body2 = nullptr;
    pos1.zero();
    pos2.zero();
    springDistCompressSaturate = 0;
    springDistRelaxed = 0;
    springDistStretchSaturate = 0;
    springMaxCompressForce = 0;
    springMaxStretchForce = 0;
    damperVelCompressSaturate = 0;
    damperVelStretchSaturate = 0;
    damperMaxCompressForce = 0;
    damperMaxStretchForce = 0;
    userData = nullptr;
    name = nullptr;
}

bool NxSpringAndDamperEffectorDesc::isValid() const
{
    // Null bodies are allowed, since EffectorImpl::apply treats one as a fixed world point.
    // Negative numbers pass too: apply negates the compression saturation speed of the damper
    // before using it, so a negative value there is meaningful.
    return pos1.isFinite() && pos2.isFinite() && Finite(springDistCompressSaturate) &&
           Finite(springDistRelaxed) && Finite(springDistStretchSaturate) &&
           Finite(springMaxCompressForce) && Finite(springMaxStretchForce) &&
           Finite(damperVelCompressSaturate) && Finite(damperVelStretchSaturate) &&
           Finite(damperMaxCompressForce) && Finite(damperMaxStretchForce);
}

void NxConvexMeshDesc::setToDefault()
{
    numVertices = 0;
    numTriangles = 0;
    pointStrideBytes = 0;
    triangleStrideBytes = 0;
    points = nullptr;
    triangles = nullptr;
    flags = 0;
}

bool NxConvexMeshDesc::isValid() const
{
    // Twelve bytes hold three 4-byte floats, and a smaller stride would make neighbouring points
    // overlap. Triangles are not required for a convex mesh, so they are not checked.
    return numVertices > 0 && points != nullptr && pointStrideBytes >= 12;
}

void NxTriangleMeshDesc::setToDefault()
{
    numVertices = 0;
    numTriangles = 0;
    pointStrideBytes = 0;
    triangleStrideBytes = 0;
    points = nullptr;
    triangles = nullptr;
    flags = 0;
}

bool NxTriangleMeshDesc::isValid() const
{
    // A mesh with no triangle count may leave the triangle pointer and stride unset. Once a count
    // is given, each triangle needs at least 12 bytes, room for three 32-bit indices.
    return numVertices > 0 && points != nullptr && pointStrideBytes >= 12 &&
           (numTriangles == 0 || (triangles != nullptr && triangleStrideBytes >= 12));
}
