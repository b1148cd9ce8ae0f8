/*
 * Computes the frames, rotations, box hits and outline points declared in the header, on plain
 * float vectors. The perpendicular helpers feed the matrix frame and the circle outline, and they
 * depend on the axis pickers to find a helper axis that is not parallel to the input. The outlines
 * turn a radius and segment length into a count, build one quaternion step from it, and apply that
 * step repeatedly to a start direction. No state outlives a call, and zero-length input mostly
 * yields zero vectors or an early return instead of a division by zero.
 */
#include "engine/core/vector_math.h"

#include <algorithm>
#include <cmath>

namespace {
constexpr float kTwoPi = 6.28318530718f;

const D3DXVECTOR3 kAxes[3] = {D3DXVECTOR3(1, 0, 0), D3DXVECTOR3(0, 1, 0), D3DXVECTOR3(0, 0, 1)};

float Component(const D3DXVECTOR3& v, int i) { return i == 0 ? v.x : i == 1 ? v.y : v.z; }

float Dot(const D3DXVECTOR3& a, const D3DXVECTOR3& b) { return a.x * b.x + a.y * b.y + a.z * b.z; }

// The axis after the one with the largest square (x against y: y only when strictly larger;
// that against z: z only when strictly larger).
int AxisAfterLargestSquare(const D3DXVECTOR3& v)
{
    // Squares ignore the sign: for (0, -3, 2) y wins with 9 against 4, so the result is 2, the z
    // axis.
    int best = v.y * v.y > v.x * v.x ? 1 : 0;
    float bestSq = Component(v, best) * Component(v, best);
    if (v.z * v.z > bestSq) best = 2;
    return (best + 1) % 3;
}

// The same by signed value.
int AxisAfterLargestValue(const D3DXVECTOR3& v)
{
    // The sign counts here: for (0, -3, 2) z is the largest value, so the result wraps round to 0,
    // the x axis.
    int best = v.y > v.x ? 1 : 0;
    if (v.z > Component(v, best)) best = 2;
    return (best + 1) % 3;
}
}  // namespace

D3DXVECTOR3 CrossProduct(const D3DXVECTOR3& a, const D3DXVECTOR3& b)
{
    return D3DXVECTOR3(a.y * b.z - a.z * b.y, a.z * b.x - a.x * b.z, a.x * b.y - a.y * b.x);
}

float NormalizeInPlace(D3DXVECTOR3& v)
{
    float len = std::sqrt(Dot(v, v));
    if (len > 0.0f) v /= len;
    return len;
}

D3DXVECTOR3 GetNormalized(const D3DXVECTOR3& v)
{
    float len = std::sqrt(Dot(v, v));
    return len > 0.0f ? v / len : D3DXVECTOR3(0, 0, 0);
}

bool IsNearZero(const D3DXVECTOR3& v, float eps)
{
    return std::fabs(v.x) <= eps && std::fabs(v.y) <= eps && std::fabs(v.z) <= eps;
}

D3DXVECTOR3 SubtractVectors(const D3DXVECTOR3& a, const D3DXVECTOR3& b) { return a - b; }

D3DXVECTOR3 ScaleVector(float s, const D3DXVECTOR3& v) { return v * s; }

D3DXVECTOR3 GetBoxCentre(const znBox& box) { return (box.minimum + box.maximum) * 0.5f; }

void RotateAroundAxis(D3DXVECTOR3& v, float cosine, const D3DXVECTOR3& axis, bool negate)
{
    // A cosine a hair above 1 from rounding must not turn the sine into NaN.
    float sine = std::sqrt(std::max(0.0f, 1.0f - cosine * cosine));
    if (negate) sine = -sine;
    // Rodrigues' formula: the part of v along the axis is kept and the part across it turns. With
    // cosine 0 about +z, (1, 0, 0) becomes (0, 1, 0). The axis must have unit length, or the
    // result is scaled as well as turned.
    D3DXVECTOR3 r =
        v * cosine + axis * ((1.0f - cosine) * Dot(axis, v)) + CrossProduct(axis, v) * sine;
    v = r;
}

D3DXVECTOR3 GetPerpendicularUnit(const D3DXVECTOR3& v)
{
    if (v.x == 0.0f && v.y == 0.0f && v.z == 0.0f) return D3DXVECTOR3(0, 0, 0);
    return GetNormalized(CrossProduct(v, kAxes[AxisAfterLargestSquare(v)]));
}

void GetPerpendicularBasis(const D3DXVECTOR3& v, D3DXVECTOR3& u, D3DXVECTOR3& w)
{
    w = GetNormalized(CrossProduct(v, kAxes[AxisAfterLargestValue(v)]));
    // A vector along one negative axis alone is parallel to the helper axis picked by value
    // (straight down picks y); the axis of the largest square is never parallel to it.
    if (w.x == 0.0f && w.y == 0.0f && w.z == 0.0f) w = GetPerpendicularUnit(v);
    u = GetNormalized(CrossProduct(w, v));
}

void BuildFrameFromDirection(const D3DXVECTOR3& v, D3DXMATRIX* matrix)
{
    if (!matrix) return;
    D3DXVECTOR3 u, w;
    GetPerpendicularBasis(v, u, w);
    // v goes in unscaled while u and w are unit vectors, so the rows form an orthonormal frame
    // only for a unit v. For v = (0, 1, 0) the helper axis is z, which gives w = (1, 0, 0) and u =
    // (0, 0, 1).
    const D3DXVECTOR3 rows[3] = {u, v, w};
    for (int i = 0; i < 3; ++i) {
        matrix->m[i][0] = rows[i].x;
        matrix->m[i][1] = rows[i].y;
        matrix->m[i][2] = rows[i].z;
    }
}

void MatrixFromAxes(const D3DXVECTOR3& first, const D3DXVECTOR3& second, D3DXVECTOR3 rows[3],
                    int code)
{
    static const int kRows[6][2] = {{-1, -1}, {0, 1}, {1, 0}, {0, 2}, {2, 1}, {1, 2}};
    // 255 and unknown codes leave the rows (checked before negating: -INT_MIN has no value).
    if (code < -5 || code > 5) return;
    int k = code < 0 ? -code : code;
    // Code 0 stops here, so the -1 entries that open the table are never used as row numbers.
    if (k < 1) return;
    D3DXVECTOR3 a = code < 0 ? -first : first;
    int f = kRows[k][0], s = kRows[k][1];
    rows[f] = a;
    rows[s] = second;
    // When the second row follows the first cyclically, first x second gives the remaining row;
    // otherwise the operands swap. Code 3 fills rows 0 and 2, so row 1 is second x first, as z x x
    // = y. Only this third row is normalised, so the inputs must already be unit and perpendicular
    // for a rotation.
    if (s == (f + 1) % 3)
        rows[(s + 1) % 3] = GetNormalized(CrossProduct(a, second));
    else
        rows[(f + 1) % 3] = GetNormalized(CrossProduct(second, a));
}

bool IntersectRayBox(const znBox& box, const D3DXVECTOR3& origin, const D3DXVECTOR3& direction,
                     float* nearOut, float* farOut)
{
    // Starts with the whole line and narrows it slab by slab. If the direction is zero and the
    // origin lies inside the box, these infinities are what the caller receives.
    float tNear = -INFINITY, tFar = INFINITY;
    for (int axis = 0; axis < 3; ++axis) {
        float o = Component(origin, axis), d = Component(direction, axis);
        float lo = Component(box.minimum, axis), hi = Component(box.maximum, axis);
        if (d == 0.0f) {
            // Parallel to this slab: 1/d is infinite, and a ray starting on a face would give
            // 0 * infinity. It is inside the slab for every t, or never.
            if (o < lo || o > hi) return false;
            continue;
        }
        float inv = 1.0f / d;
        // A negative direction enters through the high face, so the faces swap to keep t0 <= t1.
        // For a slab 0..1, o = 5 and d = -1, t0 is 4 and t1 is 5.
        float t0 = ((inv < 0.0f ? hi : lo) - o) * inv;
        float t1 = ((inv < 0.0f ? lo : hi) - o) * inv;
        // The interval is empty once one slab is left before another is entered. Touching at a
        // single t still counts as a hit. Nothing compares t with 0, so a box wholly behind the
        // origin gives a hit with both values negative.
        if (tNear > t1 || t0 > tFar) return false;
        tNear = std::max(tNear, t0);
        tFar = std::min(tFar, t1);
    }
    if (nearOut) *nearOut = tNear;
    if (farOut) *farOut = tFar;
    return true;
}

// ---- znMatrix ------------------------------------------------------------------------------

znMatrix::znMatrix() { D3DXMatrixIdentity(this); }

void znMatrix::SetTranslation(const D3DXVECTOR3& v)
{
    // Translation sits in the fourth row, as D3DX's row vectors need; the other elements stay as
    // they are.
    _41 = v.x;
    _42 = v.y;
    _43 = v.z;
}

void znMatrix::SetDiagonal(float a, float b, float c, float d)
{
    *this = D3DXMATRIX(a, 0, 0, 0, 0, b, 0, 0, 0, 0, c, 0, 0, 0, 0, d);
}

D3DXVECTOR3 znMatrix::GetTranslation() const { return D3DXVECTOR3(_41, _42, _43); }

D3DXVECTOR3 znMatrix::GetRow(int i) const
{
    if (i < 0 || i > 2) return D3DXVECTOR3(0, 0, 0);
    return D3DXVECTOR3(m[i][0], m[i][1], m[i][2]);
}

void InvertMatrix(D3DXMATRIX& matrix)
{
    // The minors must read the old values while the loop below overwrites the matrix, so they work
    // on a copy.
    const D3DXMATRIX a = matrix;
    auto minor = [&a](int row, int col) {
        float s[3][3];
        for (int i = 0, si = 0; i < 4; ++i) {
            if (i == row) continue;
            for (int j = 0, sj = 0; j < 4; ++j) {
                if (j == col) continue;
                s[si][sj++] = a.m[i][j];
            }
            // si advances only past kept rows, just as sj does for columns, so the nine remaining
            // elements pack into the 3x3 array.
            ++si;
        }
        return s[0][0] * (s[1][1] * s[2][2] - s[1][2] * s[2][1]) -
               s[0][1] * (s[1][0] * s[2][2] - s[1][2] * s[2][0]) +
               s[0][2] * (s[1][0] * s[2][1] - s[1][1] * s[2][0]);
    };
    // Writing to [j][i] transposes the cofactors into the adjugate. The determinant must be 1: a
    // diagonal of 2, 2, 2, 1 would become 4, 4, 4, 8, which is the inverse times 8.
    for (int i = 0; i < 4; ++i)
        for (int j = 0; j < 4; ++j) matrix.m[j][i] = ((i + j) % 2 ? -1.0f : 1.0f) * minor(i, j);
}

// ---- znQuaternion --------------------------------------------------------------------------

znQuaternion operator*(const znQuaternion& a, const znQuaternion& b)
{
    // Order matters: since Rotate computes q * v * inverse(q), the product a * b applies b's
    // rotation first and then a's.
    return znQuaternion(a.w * b.w - a.x * b.x - a.y * b.y - a.z * b.z,
                        a.w * b.x + a.x * b.w + a.y * b.z - a.z * b.y,
                        a.w * b.y - a.x * b.z + a.y * b.w + a.z * b.x,
                        a.w * b.z + a.x * b.y - a.y * b.x + a.z * b.w);
}

float znQuaternion::Normalise()
{
    float n = w * w + x * x + y * y + z * z;
    float factor = n > 0.0f ? 1.0f / std::sqrt(n) : 1.0f;
    w *= factor;
    x *= factor;
    y *= factor;
    z *= factor;
    return factor;
}

void znQuaternion::SetFromAxisAngle(float ax, float ay, float az, float angle)
{
    float len = std::sqrt(ax * ax + ay * ay + az * az);
    // With a zero axis the vector part stays 0, and Normalise then brings w to 1 or -1, both of
    // which mean no rotation.
    if (len == 0.0f) len = 1.0f;
    float s = std::sin(angle * 0.5f) / len;
    x = ax * s;
    y = ay * s;
    z = az * s;
    w = std::cos(angle * 0.5f);
    Normalise();
}

void znQuaternion::SetFromTwoVectors(const D3DXVECTOR3& a, const D3DXVECTOR3& b)
{
    float t = Dot(a, b);
    // For nearly equal directions the cross product is too short to give a reliable axis, so the
    // identity is used.
    if (t > 0.999999f) {
        *this = znQuaternion();
        return;
    }
    if (t < -0.999999f) {
        // Opposite vectors need a half turn, w = 0, about any axis perpendicular to a. (-a.y, a.x,
        // 0) is one, but it vanishes when a lies along z, where (-a.z, 0, a.x) takes over.
        D3DXVECTOR3 axis(-a.y, a.x, 0.0f);
        if (std::sqrt(a.y * a.y + a.x * a.x) < 1e-6f) axis = D3DXVECTOR3(-a.z, 0.0f, a.x);
        axis = GetNormalized(axis);
        *this = znQuaternion(0.0f, axis.x, axis.y, axis.z);
        return;
    }
    D3DXVECTOR3 axis = GetNormalized(CrossProduct(a, b));
    // Half-angle identities on t = cos(angle) avoid any trigonometric call. For t = 0, a right
    // angle, both s and w are the square root of 0.5, about 0.707.
    float s = std::sqrt((1.0f - t) * 0.5f);
    *this = znQuaternion(std::sqrt((1.0f + t) * 0.5f), axis.x * s, axis.y * s, axis.z * s);
}

void znQuaternion::Inverse(const znQuaternion& q)
{
    znQuaternion n = q;
    n.Normalise();
    *this = znQuaternion(n.w, -n.x, -n.y, -n.z);
}

void znQuaternion::MultiplyVector(const znQuaternion& q, const D3DXVECTOR3& v)
{
    *this = q * znQuaternion(0.0f, v.x, v.y, v.z);
    Normalise();
}

void znQuaternion::Rotate(D3DXVECTOR3& v) const
{
    // MultiplyVector normalises its product, which would lose v's length, so the length is taken
    // out here and multiplied back at the end. As Inverse normalises too, this quaternion need not
    // have unit length.
    float len = NormalizeInPlace(v);
    if (len == 0.0f) return;
    znQuaternion p, inverse;
    p.MultiplyVector(*this, v);
    inverse.Inverse(*this);
    znQuaternion r = p * inverse;
    v = D3DXVECTOR3(r.x, r.y, r.z);
    NormalizeInPlace(v);
    v *= len;
}

// ---- Outlines ------------------------------------------------------------------------------

int OutlineSegmentCount(float radius, float segmentLength)
{
    // Written as a negation so that a NaN length is turned away too.
    if (!(segmentLength > 0.0f)) return 0;
    // Adding 0.5 before rounding in effect rounds up, so segments do not exceed the requested
    // length: radius 1 and length 1 give 6.28 + 0.5, hence 7.
    float n = std::nearbyint(kTwoPi * radius / segmentLength + 0.5f);
    if (!std::isfinite(n) || n < 0.0f) return 0;
    // The cap is applied while n is still a float, because converting a float beyond int's range
    // is undefined.
    return n > kMaxOutlineSegments ? kMaxOutlineSegments : static_cast<int>(n);
}

namespace {
znQuaternion StepRotation(const D3DXVECTOR3& normal, int n)
{
    znQuaternion q;
    q.SetFromAxisAngle(normal.x, normal.y, normal.z, kTwoPi / static_cast<float>(n));
    return q;
}

// centre + r R^k(start) for k = 0..n.
void AppendCircle(std::vector<D3DXVECTOR3>& points, const D3DXVECTOR3& centre, float radius,
                  D3DXVECTOR3 start, const znQuaternion& step, int n)
{
    // Adds n + 1 points, the last being the start after a full turn, with rounding error. Callers
    // then append the exact start point to close the outline.
    for (int k = 0; k <= n; ++k) {
        points.push_back(centre + start * radius);
        step.Rotate(start);
    }
}

// The unit part of the unit direction d that is perpendicular to the normal.
D3DXVECTOR3 AcrossNormal(const D3DXVECTOR3& d, const D3DXVECTOR3& normal)
{
    // Removing the component along the normal leaves a direction in the circle's plane, so turning
    // it about the normal stays in that plane.
    return GetNormalized(d - normal * Dot(normal, d));
}

bool IsExactlyZero(const D3DXVECTOR3& v) { return v.x == 0.0f && v.y == 0.0f && v.z == 0.0f; }
}  // namespace

void OutlineCircle(float radius, const D3DXVECTOR3& centre, std::vector<D3DXVECTOR3>& points,
                   float segmentLength, const D3DXVECTOR3& normal)
{
    points.clear();
    int n = OutlineSegmentCount(radius, segmentLength);
    if (n < 3) return;
    D3DXVECTOR3 u, w;
    GetPerpendicularBasis(normal, u, w);
    AppendCircle(points, centre, radius, u, StepRotation(normal, n), n);
    points.push_back(centre + u * radius);
}

void OutlineCapsule(float radius, const D3DXVECTOR3& a, const D3DXVECTOR3& b,
                    std::vector<D3DXVECTOR3>& points, float segmentLength,
                    const D3DXVECTOR3& normal)
{
    points.clear();
    D3DXVECTOR3 d = b - a;
    int n = OutlineSegmentCount(radius, segmentLength);
    if (IsExactlyZero(d) || n < 4) {
        points.push_back(a);
        points.push_back(b);
        return;
    }
    D3DXVECTOR3 t = AcrossNormal(GetNormalized(d), normal);
    znQuaternion step = StepRotation(normal, n);
    AppendCircle(points, a, radius, t, step, n);
    points.push_back(a + t * radius);
    // Starting at -t makes the joining line run between the facing sides of the circles. With a at
    // x = 0, b at x = 10 and radius 2, it goes from 2 to 8.
    AppendCircle(points, b, radius, -t, step, n);
    points.push_back(b - t * radius);
}

void OutlineCylinder(float radius, const D3DXVECTOR3& a, const D3DXVECTOR3& v,
                     std::vector<D3DXVECTOR3>& points, float segmentLength,
                     const D3DXVECTOR3& normal)
{
    points.clear();
    int n = OutlineSegmentCount(radius, segmentLength);
    if (IsExactlyZero(v) || n < 4) {
        points.push_back(a);
        points.push_back(a + v);
        return;
    }
    D3DXVECTOR3 unit = GetNormalized(v);
    D3DXVECTOR3 t = AcrossNormal(unit, normal);
    D3DXVECTOR3 side = CrossProduct(normal, v);
    D3DXVECTOR3 p = IsNearZero(side, 1e-6f) ? t : GetNormalized(side);
    AppendCircle(points, a, radius, t, StepRotation(normal, n), n);
    points.push_back(a + t * radius);
    // The arrowhead's base lies 1.5 radii before the end of v and its tip 1.5 radii beyond. For v
    // = (10, 0, 0), normal +z and radius 2, the base is at x = 7, its corners 1 to either side,
    // and the tip at x = 13.
    D3DXVECTOR3 head = a + v - unit * (1.5f * radius);
    points.push_back(head);
    points.push_back(head + p * (0.5f * radius));
    points.push_back(a + v + t * (1.5f * radius));
    points.push_back(head - p * (0.5f * radius));
    points.push_back(head);
}

void OutlineBox(const D3DXVECTOR3& size, std::vector<D3DXVECTOR3>& points)
{
    // Returns before the clear, so the list keeps its earlier points, unlike the other outlines,
    // which clear first.
    if (!(size.x > 0.0f)) return;
    // Three edges meet at each corner, so one unbroken line cannot trace all 12 edges without
    // repeats. The 15 segments here cover each edge and go over three of them twice.
    static const signed char kCorners[16][3] = {{-1, -1, -1}, {-1, 1, -1}, {-1, 1, 1}, {-1, -1, 1},
                                                {-1, -1, -1}, {1, -1, -1}, {1, 1, -1}, {1, 1, 1},
                                                {1, -1, 1},   {1, -1, -1}, {1, 1, -1}, {-1, 1, -1},
                                                {-1, 1, 1},   {1, 1, 1},   {1, -1, 1}, {-1, -1, 1}};
    D3DXVECTOR3 half = size * 0.5f;
    points.clear();
    for (const auto& c : kCorners) points.emplace_back(c[0] * half.x, c[1] * half.y, c[2] * half.z);
}
