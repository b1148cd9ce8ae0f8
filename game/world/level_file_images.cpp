/*
 * Converts physics descriptors to and from the fixed-offset byte images of level files. For each
 * kind of descriptor one template function lists the fields with their offsets, and the Codec
 * passed to it decides whether a field is copied out of the image or into it. The Read functions
 * run that list in reading mode and return whether the floats were finite; the Write functions
 * clear the image and run the same list in writing mode. Shape and joint calls need the
 * descriptor's type set beforehand, because it selects the fields after the common part.
 */
#include "game/world/level_file_images.h"

#include <cmath>

namespace levelimage {

namespace {

// Moves fields between an image and a descriptor in either direction. Reading notes whether
// every float was finite.
template <size_t N> class Codec {
public:
    Codec(levelio::Image<N>& image, bool write) : m_Image(image), m_Write(write) {}

    // Tells something only after reading, as a writing codec leaves it true. One bad float makes
    // it false for the rest of the codec's life.
    bool Finite() const { return m_Finite; }

    void F(size_t at, float& v)
    {
        if (m_Write) {
            m_Image.PutF32(at, v);
        } else {
            v = m_Image.F32(at);
            // The value is stored even when it is NaN or infinite, and the pass carries on to the
            // end, so a descriptor from a failed read must not be used.
            if (!std::isfinite(v)) m_Finite = false;
        }
    }
    void V(size_t at, NxVec3& v)
    {
        F(at, v.x);
        F(at + 4, v.y);
        F(at + 8, v.z);
    }
    void M33(size_t at, NxMat33& m)  // by rows
    {
        // Each row takes 12 bytes and each column 4, so m[1][2] sits at at + 20.
        for (int r = 0; r < 3; ++r)
            for (int c = 0; c < 3; ++c) F(at + size_t(r * 12 + c * 4), m.m[r][c]);
    }
    // Takes 48 bytes, 36 for the matrix and 12 for the translation, which is why the body's
    // inertia follows its pose at 48.
    void M34(size_t at, NxMat34& pose)
    {
        M33(at, pose.M);
        V(at + 36, pose.t);
    }
    void U32(size_t at, NxU32& v)
    {
        if (m_Write)
            m_Image.PutU32(at, v);
        else
            v = m_Image.U32(at);
    }
    void I32(size_t at, NxI32& v)
    {
        if (m_Write)
            m_Image.PutI32(at, v);
        else
            v = m_Image.I32(at);
    }
    void U16(size_t at, NxU16& v)
    {
        if (m_Write)
            m_Image.PutU16(at, v);
        else
            v = m_Image.U16(at);
    }
    template <class E> void Enum32(size_t at, E& v)
    {
        // The enum passes through a 32-bit word so that U32 can serve both directions. When
        // writing, U32 leaves u alone and v gets its own value back.
        NxU32 u = NxU32(v);
        U32(at, u);
        v = E(u);
    }
    void Limit(size_t at, NxJointLimitDesc& l)
    {
        F(at, l.value);
        F(at + 4, l.restitution);
        F(at + 8, l.hardness);
    }
    void Pair(size_t at, NxJointLimitPairDesc& p)
    {
        Limit(at, p.low);
        Limit(at + 12, p.high);
    }
    void Motor(size_t at, NxMotorDesc& m)
    {
        F(at, m.velTarget);
        F(at + 4, m.maxForce);
        U32(at + 8, m.freeSpin);
    }
    void Spring(size_t at, NxSpringDesc& s)
    {
        F(at, s.spring);
        F(at + 4, s.damper);
        F(at + 8, s.targetValue);
    }

private:
    levelio::Image<N>& m_Image;
    bool m_Write;
    bool m_Finite = true;
};

template <size_t N> void ActorFields(Codec<N>& c, NxActorDesc& d, NxU32& userWord)
{
    c.M34(0, d.globalPose);
    // 48: body word, 52: density, 68: name word, 76: shape list, 88: unused; none of them is
    // taken from the file.
    c.U32(56, d.flags);
    c.U16(60, d.group);
    c.U32(64, userWord);
    c.I32(72, d.type);
}

template <size_t N> void BodyFields(Codec<N>& c, NxBodyDesc& d)
{
    c.M34(0, d.massLocalPose);
    c.V(48, d.massSpaceInertia);
    c.F(60, d.mass);
    c.V(64, d.linearVelocity);
    c.V(76, d.angularVelocity);
    c.F(88, d.wakeUpCounter);
    c.F(92, d.linearDamping);
    c.F(96, d.angularDamping);
    c.F(100, d.maxAngularVelocity);
    c.U32(104, d.flags);
    c.F(108, d.sleepLinearVelocity);
    c.F(112, d.sleepAngularVelocity);
    c.U32(116, d.solverIterationCount);
}

template <size_t N> void ShapeFields(Codec<N>& c, NxShapeDesc& d)
{
    // When reading, the file's type word lands in this local and is dropped. The switch below goes
    // by the descriptor's own type, so the casts follow what the caller set and not what the file
    // says.
    NxI32 type = NxI32(d.type);
    c.I32(0, type);  // the caller checks it against the record
    c.M34(4, d.localPose);
    c.U32(52, d.shapeFlags);
    c.U16(56, d.group);
    c.U16(58, d.materialIndex);
    c.F(60, d.skinWidth);
    // 64..87: words of the SDK's own (user data and name among them), never taken from a file.
    switch (d.type) {
    case NX_SHAPE_PLANE: {
        auto& p = static_cast<NxPlaneShapeDesc&>(d);
        // The plane has the largest shape image: the normal fills 88 to 99 and the distance 100 to
        // 103, which makes the 104 bytes of kMaxShapeImage.
        c.V(88, p.normal);
        c.F(100, p.d);
        break;
    }
    case NX_SHAPE_SPHERE:
        c.F(88, static_cast<NxSphereShapeDesc&>(d).radius);
        break;
    case NX_SHAPE_BOX:
        c.V(88, static_cast<NxBoxShapeDesc&>(d).dimensions);
        break;
    case NX_SHAPE_CAPSULE: {
        auto& k = static_cast<NxCapsuleShapeDesc&>(d);
        c.F(88, k.radius);
        c.F(92, k.height);
        c.U32(96, k.flags);
        break;
    }
    case NX_SHAPE_CONVEX:  // 88: the mesh word, replaced from the mesh name after the image
        c.U32(92, static_cast<NxConvexShapeDesc&>(d).meshFlags);
        break;
    case NX_SHAPE_MESH:
        c.U32(92, static_cast<NxTriangleMeshShapeDesc&>(d).meshFlags);
        break;
    }
}

template <size_t N> void JointFields(Codec<N>& c, NxJointDesc& d)
{
    NxI32 type = NxI32(d.type);
    c.I32(0, type);
    // 4: the two actor words, 92: user data and name; never taken from a file.
    c.V(12, d.localNormal[0]);
    c.V(24, d.localNormal[1]);
    c.V(36, d.localAxis[0]);
    c.V(48, d.localAxis[1]);
    c.V(60, d.localAnchor[0]);
    c.V(72, d.localAnchor[1]);
    c.F(84, d.maxForce);
    c.F(88, d.maxTorque);
    c.U32(100, d.jointFlags);
    switch (d.type) {
    case NX_JOINT_REVOLUTE: {
        auto& r = static_cast<NxRevoluteJointDesc&>(d);
        // The fields of a type start where the 104 common bytes end. A limit pair takes 24 bytes
        // and a motor or spring 12, so the motor follows at 128 and the spring at 140; the mode at
        // 164 ends the image at 168, the size JointImageSize gives.
        c.Pair(104, r.limit);
        c.Motor(128, r.motor);
        c.Spring(140, r.spring);
        c.F(152, r.projectionDistance);
        c.F(156, r.projectionAngle);
        c.U32(160, r.flags);
        c.Enum32(164, r.projectionMode);
        break;
    }
    case NX_JOINT_SPHERICAL: {
        auto& s = static_cast<NxSphericalJointDesc&>(d);
        c.V(104, s.swingAxis);
        c.F(116, s.projectionDistance);
        c.Pair(120, s.twistLimit);
        c.Limit(144, s.swingLimit);
        c.Spring(156, s.twistSpring);
        c.Spring(168, s.swingSpring);
        c.Spring(180, s.jointSpring);
        c.U32(192, s.flags);
        c.Enum32(196, s.projectionMode);
        break;
    }
    case NX_JOINT_DISTANCE: {
        auto& k = static_cast<NxDistanceJointDesc&>(d);
        c.F(104, k.maxDistance);
        c.F(108, k.minDistance);
        c.Spring(112, k.spring);
        c.U32(124, k.flags);
        break;
    }
    case NX_JOINT_PULLEY: {
        auto& p = static_cast<NxPulleyJointDesc&>(d);
        c.V(104, p.pulley[0]);
        c.V(116, p.pulley[1]);
        c.F(128, p.distance);
        c.F(132, p.stiffness);
        c.F(136, p.ratio);
        c.U32(140, p.flags);
        c.Motor(144, p.motor);
        break;
    }
    default:
        // Types without fields of their own end here, with just the common bytes that
        // JointImageSize reports for them.
        break;
    }
}

}  // namespace

size_t ShapeImageSize(int type)
{
    switch (type) {
    case NX_SHAPE_PLANE:
        return kPlaneImage;
    case NX_SHAPE_SPHERE:
        return kSphereImage;
    case NX_SHAPE_BOX:
        return kBoxImage;
    case NX_SHAPE_CAPSULE:
        return kCapsuleImage;
    case NX_SHAPE_CONVEX:
    case NX_SHAPE_MESH:
        return kMeshShapeImage;
    default:
        return 0;
    }
}

// The sizes written as numbers are where the last field of that type ends in JointFields, so a
// field added there needs a new size here. The pulley's motor, for example, starts at 144 and
// takes 12 bytes, giving 156. No size may exceed kMaxJointImage, the buffer the image is held in.
size_t JointImageSize(int type)
{
    switch (type) {
    case NX_JOINT_PRISMATIC:
    case NX_JOINT_CYLINDRICAL:
    case NX_JOINT_POINT_ON_LINE:
    case NX_JOINT_POINT_IN_PLANE:
    case NX_JOINT_FIXED:
        return kJointCommonImage;
    case NX_JOINT_REVOLUTE:
        return 168;
    case NX_JOINT_SPHERICAL:
        return 200;
    case NX_JOINT_DISTANCE:
        return 128;
    case NX_JOINT_PULLEY:
        return 156;
    default:
        return 0;
    }
}

bool ReadActorImage(const levelio::Image<kActorImage>& image, NxActorDesc& desc, bool& hasObject)
{
    Codec<kActorImage> c(const_cast<levelio::Image<kActorImage>&>(image), false);
    NxU32 userWord = 0;
    ActorFields(c, desc, userWord);
    hasObject = userWord != 0;
    return c.Finite();
}

void WriteActorImage(const NxActorDesc& desc, bool hasObject, levelio::Image<kActorImage>& image)
{
    image = {};
    NxActorDesc copy = desc;
    // A 1 is enough, since ReadActorImage only compares the word with 0; no pointer goes into the
    // file.
    NxU32 userWord = hasObject ? 1u : 0u;
    Codec<kActorImage> c(image, true);
    ActorFields(c, copy, userWord);
    image.PutU32(76, 0);
}

bool ReadBodyImage(const levelio::Image<kBodyImage>& image, NxBodyDesc& desc)
{
    Codec<kBodyImage> c(const_cast<levelio::Image<kBodyImage>&>(image), false);
    BodyFields(c, desc);
    return c.Finite();
}

void WriteBodyImage(const NxBodyDesc& desc, levelio::Image<kBodyImage>& image)
{
    image = {};
    NxBodyDesc copy = desc;
    Codec<kBodyImage> c(image, true);
    BodyFields(c, copy);
}

bool ReadShapeImage(const levelio::Image<kMaxShapeImage>& image, NxShapeDesc& desc)
{
    Codec<kMaxShapeImage> c(const_cast<levelio::Image<kMaxShapeImage>&>(image), false);
    const NxShapeType type = desc.type;
    ShapeFields(c, desc);
    desc.type = type;
    desc.userData = nullptr;
    desc.name = nullptr;
    return c.Finite();
}

void WriteShapeImage(const NxShapeDesc& desc, levelio::Image<kMaxShapeImage>& image)
{
    // The buffer has the size of the largest shape image. For a box only the first 100 bytes carry
    // fields, and the rest keeps the cleared value.
    image = {};
    Codec<kMaxShapeImage> c(image, true);
    ShapeFields(c, const_cast<NxShapeDesc&>(desc));  // writing only reads the descriptor
}

bool ReadJointImage(const levelio::Image<kMaxJointImage>& image, NxJointDesc& desc)
{
    Codec<kMaxJointImage> c(const_cast<levelio::Image<kMaxJointImage>&>(image), false);
    const NxJointType type = desc.type;
    JointFields(c, desc);
    desc.type = type;
    // JointFields skips the actor words, so the caller has to set both actors after this call; any
    // set before it are lost here.
    desc.actor[0] = desc.actor[1] = nullptr;
    desc.userData = nullptr;
    desc.name = nullptr;
    return c.Finite();
}

void WriteJointImage(const NxJointDesc& desc, levelio::Image<kMaxJointImage>& image)
{
    image = {};
    Codec<kMaxJointImage> c(image, true);
    JointFields(c, const_cast<NxJointDesc&>(desc));
}

}  // namespace levelimage
