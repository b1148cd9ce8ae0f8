// Vector, rotation and bounds helpers of the SDK's math types.
#include <cmath>

#include "platform/physx/physx.h"

namespace {
// Implements the SDK's vector, quaternion, matrix, transform and box arithmetic. Matrices are held
// as m[row][column] and multiply column vectors, so in a product the right-hand factor acts first.
// Quaternions and matrices convert into each other through fromQuat and toQuat, and both of these
// normalise. The angle-axis calls take and give degrees, which this factor converts, while rotX,
// rotY and rotZ take radians.
constexpr NxReal kDegToRad = 3.14159265358979323846f / 180.0f;
}

NxReal NxVec3::magnitude() const { return std::sqrt(magnitudeSquared()); }

// Returns the length from before scaling. A zero vector stays as it is and returns 0, which
// fromAngleAxis uses to detect a missing axis.
NxReal NxVec3::normalize()
{
    NxReal m = magnitude();
    if (m > 0) {
        x /= m;
        y /= m;
        z /= m;
    }
    return m;
}

bool NxVec3::isFinite() const { return std::isfinite(x) && std::isfinite(y) && std::isfinite(z); }

// The axis may have any length, and a zero axis gives the identity. A quaternion holds the half
// angle: 90 degrees about z gives z = w = 0.7071.
void NxQuat::fromAngleAxis(NxReal angleDegrees, const NxVec3& axis)
{
    NxVec3 a = axis;
    if (a.normalize() == 0) {
        id();
        return;
    }
    NxReal half = angleDegrees * kDegToRad * 0.5f;
    NxReal s = std::sin(half);
    x = a.x * s;
    y = a.y * s;
    z = a.z * s;
    w = std::cos(half);
}

void NxQuat::getAngleAxis(NxReal& angleDegrees, NxVec3& axis) const
{
    NxReal s = std::sqrt(x * x + y * y + z * z);
    // Too small a vector part has no usable direction, so a zero angle about x is reported.
    if (s < 1e-9f) {
        angleDegrees = 0;
        axis.set(1, 0, 0);
        return;
    }
    axis.set(x / s, y / s, z / s);
    // s is not negative, so the angle lies between 0 and 360 degrees. Only the ratio of s to w
    // counts, so the quaternion need not be of unit length.
    angleDegrees = 2.0f * std::atan2(s, w) / kDegToRad;
}

NxReal NxQuat::magnitude() const { return std::sqrt(x * x + y * y + z * z + w * w); }

// Unlike the vector version, a zero quaternion is changed: it becomes the identity, and 0 is still
// returned.
NxReal NxQuat::normalize()
{
    NxReal m = magnitude();
    if (m > 0) {
        x /= m;
        y /= m;
        z /= m;
        w /= m;
    } else {
        id();
    }
    return m;
}

// Order matters: the result turns by q first and then by this quaternion.
NxQuat NxQuat::operator*(const NxQuat& q) const
{
    return NxQuat(w * q.x + x * q.w + y * q.z - z * q.y, w * q.y + y * q.w + z * q.x - x * q.z,
                  w * q.z + z * q.w + x * q.y - y * q.x, w * q.w - x * q.x - y * q.y - z * q.z);
}

NxVec3 NxQuat::rot(const NxVec3& v) const { return NxMat33(*this) * v; }
// The transpose of a rotation matrix is its inverse, so no real inversion is needed.
NxVec3 NxQuat::invRot(const NxVec3& v) const { return NxMat33(*this).getTransposed() * v; }

void NxMat33::id()
{
    zero();
    m[0][0] = m[1][1] = m[2][2] = 1;
}

void NxMat33::zero()
{
    for (auto& r : m)
        for (auto& c : r) c = 0;
}

bool NxMat33::isIdentity() const
{
    // The comparison is exact, so a matrix off by a rounding error is not the identity.
    for (int r = 0; r < 3; ++r)
        for (int c = 0; c < 3; ++c)
            if (m[r][c] != (r == c ? 1.0f : 0.0f)) return false;
    return true;
}

bool NxMat33::isFinite() const
{
    for (auto& r : m)
        for (auto c : r)
            if (!std::isfinite(c)) return false;
    return true;
}

// The array must hold nine values; v[1] goes to row 0, column 1, whereas setColumnMajor puts it in
// row 1, column 0.
void NxMat33::setRowMajor(const NxReal* v)
{
    for (int r = 0; r < 3; ++r)
        for (int c = 0; c < 3; ++c) m[r][c] = v[r * 3 + c];
}
void NxMat33::getRowMajor(NxReal* v) const
{
    for (int r = 0; r < 3; ++r)
        for (int c = 0; c < 3; ++c) v[r * 3 + c] = m[r][c];
}
void NxMat33::setColumnMajor(const NxReal* v)
{
    for (int r = 0; r < 3; ++r)
        for (int c = 0; c < 3; ++c) m[r][c] = v[c * 3 + r];
}
void NxMat33::getColumnMajor(NxReal* v) const
{
    for (int r = 0; r < 3; ++r)
        for (int c = 0; c < 3; ++c) v[c * 3 + r] = m[r][c];
}

void NxMat33::fromQuat(const NxQuat& qIn)
{
    // Works on a normalised copy, as the formulas below hold for unit length only; the argument is
    // untouched and a zero quaternion yields the identity.
    NxQuat q = qIn;
    q.normalize();
    NxReal xx = q.x * q.x, yy = q.y * q.y, zz = q.z * q.z;
    NxReal xy = q.x * q.y, xz = q.x * q.z, yz = q.y * q.z;
    NxReal wx = q.w * q.x, wy = q.w * q.y, wz = q.w * q.z;
    m[0][0] = 1 - 2 * (yy + zz);
    m[0][1] = 2 * (xy - wz);
    m[0][2] = 2 * (xz + wy);
    m[1][0] = 2 * (xy + wz);
    m[1][1] = 1 - 2 * (xx + zz);
    m[1][2] = 2 * (yz - wx);
    m[2][0] = 2 * (xz - wy);
    m[2][1] = 2 * (yz + wx);
    m[2][2] = 1 - 2 * (xx + yy);
}

void NxMat33::toQuat(NxQuat& q) const
{
    // Each branch divides by four times a component that is large enough. A half turn about x has
    // the diagonal 1, -1, -1 and trace -1; the first formula would divide by zero, but the second
    // branch gets s = 4, x = 1 and w = 0.
    NxReal tr = m[0][0] + m[1][1] + m[2][2];
    if (tr > 0) {
        NxReal s = std::sqrt(tr + 1.0f) * 2;
        q.w = 0.25f * s;
        q.x = (m[2][1] - m[1][2]) / s;
        q.y = (m[0][2] - m[2][0]) / s;
        q.z = (m[1][0] - m[0][1]) / s;
    } else if (m[0][0] > m[1][1] && m[0][0] > m[2][2]) {
        NxReal s = std::sqrt(1.0f + m[0][0] - m[1][1] - m[2][2]) * 2;
        q.w = (m[2][1] - m[1][2]) / s;
        q.x = 0.25f * s;
        q.y = (m[0][1] + m[1][0]) / s;
        q.z = (m[0][2] + m[2][0]) / s;
    } else if (m[1][1] > m[2][2]) {
        NxReal s = std::sqrt(1.0f + m[1][1] - m[0][0] - m[2][2]) * 2;
        q.w = (m[0][2] - m[2][0]) / s;
        q.x = (m[0][1] + m[1][0]) / s;
        q.y = 0.25f * s;
        q.z = (m[1][2] + m[2][1]) / s;
    } else {
        NxReal s = std::sqrt(1.0f + m[2][2] - m[0][0] - m[1][1]) * 2;
        q.w = (m[1][0] - m[0][1]) / s;
        q.x = (m[0][2] + m[2][0]) / s;
        q.y = (m[1][2] + m[2][1]) / s;
        q.z = 0.25f * s;
    }
    // Evens out a matrix that is slightly off a pure rotation.
    q.normalize();
}

// Overwrites the whole matrix; a positive angle turns y towards z.
void NxMat33::rotX(NxReal a)
{
    id();
    NxReal c = std::cos(a), s = std::sin(a);
    m[1][1] = c;
    m[1][2] = -s;
    m[2][1] = s;
    m[2][2] = c;
}
// The signs sit the other way round than in rotX and rotZ because a positive angle turns z towards
// x.
void NxMat33::rotY(NxReal a)
{
    id();
    NxReal c = std::cos(a), s = std::sin(a);
    m[0][0] = c;
    m[0][2] = s;
    m[2][0] = -s;
    m[2][2] = c;
}
void NxMat33::rotZ(NxReal a)
{
    id();
    NxReal c = std::cos(a), s = std::sin(a);
    m[0][0] = c;
    m[0][1] = -s;
    m[1][0] = s;
    m[1][1] = c;
}

NxMat33 NxMat33::getTransposed() const
{
    NxMat33 t;
    for (int r = 0; r < 3; ++r)
        for (int c = 0; c < 3; ++c) t.m[r][c] = m[c][r];
    return t;
}

NxReal NxMat33::determinant() const
{
    return m[0][0] * (m[1][1] * m[2][2] - m[1][2] * m[2][1]) -
           m[0][1] * (m[1][0] * m[2][2] - m[1][2] * m[2][0]) +
           m[0][2] * (m[1][0] * m[2][1] - m[1][1] * m[2][0]);
}

bool NxMat33::getInverse(NxMat33& d) const
{
    NxReal det = determinant();
    // Only an exact zero or a non-finite determinant is refused, and d then keeps its old value.
    if (det == 0 || !std::isfinite(det)) return false;
    NxReal inv = 1.0f / det;
    // Results are gathered in a local matrix, so d may be this same matrix.
    NxMat33 r;
    r.m[0][0] = (m[1][1] * m[2][2] - m[1][2] * m[2][1]) * inv;
    r.m[0][1] = (m[0][2] * m[2][1] - m[0][1] * m[2][2]) * inv;
    r.m[0][2] = (m[0][1] * m[1][2] - m[0][2] * m[1][1]) * inv;
    r.m[1][0] = (m[1][2] * m[2][0] - m[1][0] * m[2][2]) * inv;
    r.m[1][1] = (m[0][0] * m[2][2] - m[0][2] * m[2][0]) * inv;
    r.m[1][2] = (m[0][2] * m[1][0] - m[0][0] * m[1][2]) * inv;
    r.m[2][0] = (m[1][0] * m[2][1] - m[1][1] * m[2][0]) * inv;
    r.m[2][1] = (m[0][1] * m[2][0] - m[0][0] * m[2][1]) * inv;
    r.m[2][2] = (m[0][0] * m[1][1] - m[0][1] * m[1][0]) * inv;
    d = r;
    return true;
}

void NxMat33::multiplyByTranspose(const NxVec3& s, NxVec3& d) const { d = getTransposed() * s; }

NxVec3 NxMat33::operator*(const NxVec3& v) const
{
    return NxVec3(m[0][0] * v.x + m[0][1] * v.y + m[0][2] * v.z,
                  m[1][0] * v.x + m[1][1] * v.y + m[1][2] * v.z,
                  m[2][0] * v.x + m[2][1] * v.y + m[2][2] * v.z);
}

NxMat33 NxMat33::operator*(const NxMat33& b) const
{
    NxMat33 r;
    for (int i = 0; i < 3; ++i)
        for (int j = 0; j < 3; ++j)
            r.m[i][j] = m[i][0] * b.m[0][j] + m[i][1] * b.m[1][j] + m[i][2] * b.m[2][j];
    return r;
}

void NxMat34::multiplyByInverseRT(const NxVec3& s, NxVec3& d) const
{
    // Undoes M * p + t by removing the translation first. The transpose stands for the inverse, so
    // M must be a pure rotation.
    d = M.getTransposed() * (s - t);
}

bool NxMat34::getInverseRT(NxMat34& d) const
{
    NxMat33 rt = M.getTransposed();
    // Solving p' = M * p + t for p gives the translation -(Mt * t), Mt being the transpose. For 90
    // degrees about z and t = (1, 0, 0) that is (0, 1, 0).
    d = NxMat34(rt, -(rt * t));
    return true;
}

// Also handles scale and shear, at the cost of a full inversion; a singular M returns false and
// leaves d unchanged.
bool NxMat34::getInverse(NxMat34& d) const
{
    NxMat33 inv;
    if (!M.getInverse(inv)) return false;
    d = NxMat34(inv, -(inv * t));
    return true;
}

void NxMat34::getColumnMajor44(NxReal* v) const
{
    for (int c = 0; c < 3; ++c) {
        for (int r = 0; r < 3; ++r) v[c * 4 + r] = M.m[r][c];
        v[c * 4 + 3] = 0;
    }
    // In column order the translation fills elements 12 to 14, and the bottom row is 0, 0, 0, 1.
    v[12] = t.x;
    v[13] = t.y;
    v[14] = t.z;
    v[15] = 1;
}

void NxMat34::setColumnMajor44(const NxReal* v)
{
    // Elements 3, 7, 11 and 15 are ignored, so the input has to be an affine matrix.
    for (int c = 0; c < 3; ++c)
        for (int r = 0; r < 3; ++r) M.m[r][c] = v[c * 4 + r];
    t.set(v[12], v[13], v[14]);
}

void NxMat34::getRowMajor44(NxReal* v) const
{
    for (int r = 0; r < 3; ++r) {
        for (int c = 0; c < 3; ++c) v[r * 4 + c] = M.m[r][c];
        // In row order the translation sits at elements 3, 7 and 11.
        v[r * 4 + 3] = t[r];
    }
    v[12] = v[13] = v[14] = 0;
    v[15] = 1;
}

void NxMat34::setRowMajor44(const NxReal* v)
{
    for (int r = 0; r < 3; ++r) {
        for (int c = 0; c < 3; ++c) M.m[r][c] = v[r * 4 + c];
        t[r] = v[r * 4 + 3];
    }
}

void NxBounds3::include(const NxVec3& p)
{
    for (int i = 0; i < 3; ++i) {
        // Two separate tests, not an else: in an inverted box, with min above max, the first point
        // may have to set both sides.
        if (p[i] < min[i]) min[i] = p[i];
        if (p[i] > max[i]) max[i] = p[i];
    }
}

void NxBounds3::combine(const NxBounds3& b)
{
    // The corners of an empty box are no real points and would stretch this one.
    if (b.isEmpty()) return;
    include(b.min);
    include(b.max);
}

// Boxes are apart once one axis separates them; touching faces count as intersecting.
bool NxBounds3::intersects(const NxBounds3& b) const
{
    for (int i = 0; i < 3; ++i)
        if (b.min[i] > max[i] || min[i] > b.max[i]) return false;
    return true;
}

// Points on the border are inside.
bool NxBounds3::contain(const NxVec3& p) const
{
    for (int i = 0; i < 3; ++i)
        if (p[i] < min[i] || p[i] > max[i]) return false;
    return true;
}
