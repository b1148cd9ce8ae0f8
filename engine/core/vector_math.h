// The engine's small math layer: helpers on D3DX three-float vectors, the matrix znMatrix
// (D3DX layout, identity when made), the rotation quaternion znQuaternion (stored w first), the
// slab test against a box, and outline polylines for editor and debug drawing. None of the
// helpers allocates except the outlines, which fill the caller's list.
#pragma once

#include <vector>

#include "platform/d3d8/d3dx8math.h"

struct znBox {
    D3DXVECTOR3 minimum;
    D3DXVECTOR3 maximum;
};

// a x b.
D3DXVECTOR3 CrossProduct(const D3DXVECTOR3& a, const D3DXVECTOR3& b);
// Normalises v and returns its old length; a zero vector stays as it is.
float NormalizeInPlace(D3DXVECTOR3& v);

// v / |v|; the zero vector when |v| is 0.
D3DXVECTOR3 GetNormalized(const D3DXVECTOR3& v);
// |x|, |y| and |z| all at most eps.
bool IsNearZero(const D3DXVECTOR3& v, float eps);
D3DXVECTOR3 SubtractVectors(const D3DXVECTOR3& a, const D3DXVECTOR3& b);
D3DXVECTOR3 ScaleVector(float s, const D3DXVECTOR3& v);
D3DXVECTOR3 GetBoxCentre(const znBox& box);
// Turns v about the unit axis by the angle whose cosine is cosine; the sine is taken positive
// (right-handed: about +z, x goes towards +y) unless negate is set.
void RotateAroundAxis(D3DXVECTOR3& v, float cosine, const D3DXVECTOR3& axis, bool negate);
// A unit vector perpendicular to v (zero for the zero vector), crossing v with the axis that
// follows v's largest component by square.
D3DXVECTOR3 GetPerpendicularUnit(const D3DXVECTOR3& v);
// u and w perpendicular to v and to each other (w = v x e, u = w x v, both normalised), e being
// the axis that follows v's largest component by signed value.
void GetPerpendicularBasis(const D3DXVECTOR3& v, D3DXVECTOR3& u, D3DXVECTOR3& w);
// Rows 0, 1, 2 of the matrix become u, v (as given) and w of GetPerpendicularBasis(v); the
// fourth column and row 3 stay. Nothing for a null matrix.
void BuildFrameFromDirection(const D3DXVECTOR3& v, D3DXMATRIX* matrix);
// Places the two axis vectors into rows of a rotation by code: 1 (rows 0, 1), 2 (1, 0),
// 3 (0, 2), 4 (2, 1), 5 (1, 2); -k as k with the first vector negated; 255 leaves the rows. The
// third row is their cross product in the order that keeps the frame right-handed.
void MatrixFromAxes(const D3DXVECTOR3& first, const D3DXVECTOR3& second, D3DXVECTOR3 rows[3],
                    int code);

// Slab test of the ray origin + t direction against the box; near and far (either may be null)
// receive the entry and exit t on a hit. A ray starting inside hits with a negative near value.
bool IntersectRayBox(const znBox& box, const D3DXVECTOR3& origin, const D3DXVECTOR3& direction,
                     float* nearOut, float* farOut);

class znMatrix : public D3DXMATRIX {
public:
    znMatrix();  // identity
    znMatrix(const D3DXMATRIX& m) : D3DXMATRIX(m) {}

    void SetTranslation(const D3DXVECTOR3& v);
    // All zero, then the diagonal a, b, c, d.
    void SetDiagonal(float a, float b, float c, float d);
    D3DXVECTOR3 GetTranslation() const;
    // The first three elements of row i (0..2); the zero vector for any other i.
    D3DXVECTOR3 GetRow(int i) const;
};

// Replaces the matrix by its adjugate without dividing by the determinant: the inverse of the
// rigid transforms (rotation plus translation, determinant 1) that the callers pass.
void InvertMatrix(D3DXMATRIX& matrix);

// Unit quaternion w = cos(angle / 2), (x, y, z) = sin(angle / 2) * unit axis. Stored w first,
// unlike D3DXQUATERNION: there is no conversion between the two on purpose.
class znQuaternion {
public:
    float w = 1.0f, x = 0.0f, y = 0.0f, z = 0.0f;

    znQuaternion() = default;
    znQuaternion(float fw, float fx, float fy, float fz) : w(fw), x(fx), y(fy), z(fz) {}

    // Scales to unit length; returns the factor (1 for a zero quaternion).
    float Normalise();
    // A zero axis counts as length 1.
    void SetFromAxisAngle(float ax, float ay, float az, float angle);
    // The shortest-arc rotation taking unit a to unit b.
    void SetFromTwoVectors(const D3DXVECTOR3& a, const D3DXVECTOR3& b);
    // This becomes the inverse (conjugate) of q's normalised copy.
    void Inverse(const znQuaternion& q);
    // This = q * (0, v), then normalised.
    void MultiplyVector(const znQuaternion& q, const D3DXVECTOR3& v);
    // Rotates v in place, keeping its length; a zero v stays zero.
    void Rotate(D3DXVECTOR3& v) const;
};

// Hamilton product a * b.
znQuaternion operator*(const znQuaternion& a, const znQuaternion& b);

// Outline polylines. The segment count for a radius r and a segment length L is
// n = round(2 pi r / L + 0.5) (ties to even); a length that is not above 0 or a count that is
// not finite gives no segments, and the count is capped at kMaxOutlineSegments.
constexpr int kMaxOutlineSegments = 4096;
int OutlineSegmentCount(float radius, float segmentLength);
// n + 2 points closing exactly; empty when n < 3.
void OutlineCircle(float radius, const D3DXVECTOR3& centre, std::vector<D3DXVECTOR3>& points,
                   float segmentLength, const D3DXVECTOR3& normal);
// 2n + 4 points: a circle around a from the side of b - a, one around b from the other side; just a and b when b - a is zero or n < 4.
void OutlineCapsule(float radius, const D3DXVECTOR3& a, const D3DXVECTOR3& b,
                    std::vector<D3DXVECTOR3>& points, float segmentLength,
                    const D3DXVECTOR3& normal);
// An arrow from a along v: n + 7 points; just a and a + v when v is zero or n < 4.
void OutlineCylinder(float radius, const D3DXVECTOR3& a, const D3DXVECTOR3& v,
                     std::vector<D3DXVECTOR3>& points, float segmentLength,
                     const D3DXVECTOR3& normal);
// The 16 points tracing the edges of a box of that size centred at the origin; nothing when
// size.x is not above 0.
void OutlineBox(const D3DXVECTOR3& size, std::vector<D3DXVECTOR3>& points);
