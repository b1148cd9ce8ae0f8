// D3DX math in the row-vector convention. Products are computed into locals first so that an
// output may alias an input, as D3DX callers expect.
#include "platform/d3d8/d3dx8math.h"

#include "platform/d3d8/d3d8types.h"

#include <algorithm>
#include <cmath>

// ---- D3DXMATRIX members -------------------------------------------------------------------

D3DXMATRIX::D3DXMATRIX(const float* f)
{
    // Relies on _11 to _44 lying contiguously in row order, so index 4 is _21. The caller must
    // supply at least 16 floats, row by row.
    for (int i = 0; i < 16; ++i) (&_11)[i] = f[i];
}

D3DXMATRIX::D3DXMATRIX(float f11, float f12, float f13, float f14, float f21, float f22, float f23,
                       float f24, float f31, float f32, float f33, float f34, float f41, float f42,
                       float f43, float f44)
{
    _11 = f11;
    _12 = f12;
    _13 = f13;
    _14 = f14;
    _21 = f21;
    _22 = f22;
    _23 = f23;
    _24 = f24;
    _31 = f31;
    _32 = f32;
    _33 = f33;
    _34 = f34;
    _41 = f41;
    _42 = f42;
    _43 = f43;
    _44 = f44;
}

D3DXMATRIX& D3DXMATRIX::operator*=(const D3DXMATRIX& mat)
{
    // Passing this as both output and left operand works because D3DXMatrixMultiply writes its
    // result only after reading both inputs. For the same reason m *= m is valid.
    D3DXMatrixMultiply(this, this, &mat);
    return *this;
}

D3DXMATRIX& D3DXMATRIX::operator+=(const D3DXMATRIX& mat)
{
    for (int i = 0; i < 16; ++i) (&_11)[i] += (&mat._11)[i];
    return *this;
}

D3DXMATRIX& D3DXMATRIX::operator-=(const D3DXMATRIX& mat)
{
    for (int i = 0; i < 16; ++i) (&_11)[i] -= (&mat._11)[i];
    return *this;
}

D3DXMATRIX& D3DXMATRIX::operator*=(float f)
{
    for (int i = 0; i < 16; ++i) (&_11)[i] *= f;
    return *this;
}

// Takes the reciprocal once and scales by it, so the results can differ in the last bit from
// dividing each element. The divisor must be non-zero.
D3DXMATRIX& D3DXMATRIX::operator/=(float f) { return *this *= 1.0f / f; }

D3DXMATRIX D3DXMATRIX::operator-() const { return *this * -1.0f; }

D3DXMATRIX D3DXMATRIX::operator*(const D3DXMATRIX& mat) const
{
    D3DXMATRIX out;
    D3DXMatrixMultiply(&out, this, &mat);
    return out;
}

D3DXMATRIX D3DXMATRIX::operator+(const D3DXMATRIX& mat) const
{
    D3DXMATRIX out(*this);
    return out += mat;
}

D3DXMATRIX D3DXMATRIX::operator-(const D3DXMATRIX& mat) const
{
    D3DXMATRIX out(*this);
    return out -= mat;
}

D3DXMATRIX D3DXMATRIX::operator*(float f) const
{
    D3DXMATRIX out(*this);
    return out *= f;
}

D3DXMATRIX D3DXMATRIX::operator/(float f) const
{
    D3DXMATRIX out(*this);
    return out /= f;
}

// Exact element comparison with no tolerance. Two matrices that reach the same transform by
// different arithmetic may compare unequal, a NaN element makes a matrix unequal even to itself,
// and -0 equals +0.
bool D3DXMATRIX::operator==(const D3DXMATRIX& mat) const
{
    for (int i = 0; i < 16; ++i)
        if ((&_11)[i] != (&mat._11)[i]) return false;
    return true;
}

// ---- D3DXQUATERNION and D3DXCOLOR members --------------------------------------------------

D3DXQUATERNION& D3DXQUATERNION::operator*=(const D3DXQUATERNION& q)
{
    D3DXQuaternionMultiply(this, this, &q);
    return *this;
}

D3DXQUATERNION D3DXQUATERNION::operator*(const D3DXQUATERNION& q) const
{
    D3DXQUATERNION out;
    D3DXQuaternionMultiply(&out, this, &q);
    return out;
}

// Unpacks alpha from the top byte, then red, green and blue, and maps 0..255 to 0..1. For example
// 0x80FF0000 gives a = 128/255, about 0.502, r = 1 and g = b = 0.
D3DXCOLOR::D3DXCOLOR(DWORD argb)
{
    const float k = 1.0f / 255.0f;
    a = static_cast<float>((argb >> 24) & 0xFF) * k;
    r = static_cast<float>((argb >> 16) & 0xFF) * k;
    g = static_cast<float>((argb >> 8) & 0xFF) * k;
    b = static_cast<float>(argb & 0xFF) * k;
}

namespace {
DWORD ToByte(float channel)
{
    // Clamps before scaling, so out-of-range channels saturate instead of spilling into the
    // neighbouring byte once shifted. Adding 0.5 turns the truncating cast into rounding: 0.5
    // becomes 127.5 + 0.5 = 128. A byte unpacked by the DWORD constructor therefore comes back
    // unchanged.
    float c = channel >= 1.0f ? 255.0f : channel <= 0.0f ? 0.0f : channel * 255.0f + 0.5f;
    return static_cast<DWORD>(c);
}
}  // namespace

D3DXCOLOR::operator DWORD() const
{
    return ToByte(a) << 24 | ToByte(r) << 16 | ToByte(g) << 8 | ToByte(b);
}

// ---- 2D vectors ----------------------------------------------------------------------------

float D3DXVec2Length(const D3DXVECTOR2* pV) { return std::sqrt(D3DXVec2LengthSq(pV)); }
float D3DXVec2LengthSq(const D3DXVECTOR2* pV) { return pV->x * pV->x + pV->y * pV->y; }
float D3DXVec2Dot(const D3DXVECTOR2* pV1, const D3DXVECTOR2* pV2)
{
    return pV1->x * pV2->x + pV1->y * pV2->y;
}
// The z component of the 3D cross product. It is positive when pV2 lies counter-clockwise of pV1
// with y up: (1,0) and (0,1) give 1, and swapping them gives -1. Parallel vectors give 0.
float D3DXVec2CCW(const D3DXVECTOR2* pV1, const D3DXVECTOR2* pV2)
{
    return pV1->x * pV2->y - pV1->y * pV2->x;
}

D3DXVECTOR2* D3DXVec2Add(D3DXVECTOR2* pOut, const D3DXVECTOR2* pV1, const D3DXVECTOR2* pV2)
{
    *pOut = *pV1 + *pV2;
    return pOut;
}

D3DXVECTOR2* D3DXVec2Subtract(D3DXVECTOR2* pOut, const D3DXVECTOR2* pV1, const D3DXVECTOR2* pV2)
{
    *pOut = *pV1 - *pV2;
    return pOut;
}

D3DXVECTOR2* D3DXVec2Scale(D3DXVECTOR2* pOut, const D3DXVECTOR2* pV, float s)
{
    *pOut = *pV * s;
    return pOut;
}

D3DXVECTOR2* D3DXVec2Lerp(D3DXVECTOR2* pOut, const D3DXVECTOR2* pV1, const D3DXVECTOR2* pV2,
                          float s)
{
    *pOut = *pV1 + (*pV2 - *pV1) * s;
    return pOut;
}

D3DXVECTOR2* D3DXVec2Normalize(D3DXVECTOR2* pOut, const D3DXVECTOR2* pV)
{
    // A zero vector has no direction, so it yields (0, 0) rather than a division by zero. Callers
    // that need a unit vector must rule that input out themselves.
    float len = D3DXVec2Length(pV);
    *pOut = len > 0.0f ? *pV / len : D3DXVECTOR2(0.0f, 0.0f);
    return pOut;
}

// Treats the input as the point (x, y, 0, 1). That is why the third matrix row never appears and
// the fourth is added unscaled. The projected w must be non-zero.
D3DXVECTOR2* D3DXVec2TransformCoord(D3DXVECTOR2* pOut, const D3DXVECTOR2* pV, const D3DXMATRIX* pM)
{
    const D3DXMATRIX& m = *pM;
    float x = pV->x * m._11 + pV->y * m._21 + m._41;
    float y = pV->x * m._12 + pV->y * m._22 + m._42;
    float w = pV->x * m._14 + pV->y * m._24 + m._44;
    *pOut = D3DXVECTOR2(x / w, y / w);
    return pOut;
}

// ---- 3D vectors ----------------------------------------------------------------------------

float D3DXVec3Length(const D3DXVECTOR3* pV) { return std::sqrt(D3DXVec3LengthSq(pV)); }
float D3DXVec3LengthSq(const D3DXVECTOR3* pV)
{
    return pV->x * pV->x + pV->y * pV->y + pV->z * pV->z;
}
float D3DXVec3Dot(const D3DXVECTOR3* pV1, const D3DXVECTOR3* pV2)
{
    return pV1->x * pV2->x + pV1->y * pV2->y + pV1->z * pV2->z;
}

D3DXVECTOR3* D3DXVec3Cross(D3DXVECTOR3* pOut, const D3DXVECTOR3* pV1, const D3DXVECTOR3* pV2)
{
    // Built in a local because each component needs two components of both inputs, so writing
    // straight into an aliased pOut would corrupt the later ones. Order matters: x cross y gives
    // +z, while y cross x gives -z.
    D3DXVECTOR3 r(pV1->y * pV2->z - pV1->z * pV2->y, pV1->z * pV2->x - pV1->x * pV2->z,
                  pV1->x * pV2->y - pV1->y * pV2->x);
    *pOut = r;
    return pOut;
}

D3DXVECTOR3* D3DXVec3Add(D3DXVECTOR3* pOut, const D3DXVECTOR3* pV1, const D3DXVECTOR3* pV2)
{
    *pOut = *pV1 + *pV2;
    return pOut;
}

D3DXVECTOR3* D3DXVec3Subtract(D3DXVECTOR3* pOut, const D3DXVECTOR3* pV1, const D3DXVECTOR3* pV2)
{
    *pOut = *pV1 - *pV2;
    return pOut;
}

// Works per component, so the result may equal neither input: (1,5,0) and (3,2,0) give (1,2,0).
// Together with D3DXVec3Maximize this grows a bounding box one point at a time.
D3DXVECTOR3* D3DXVec3Minimize(D3DXVECTOR3* pOut, const D3DXVECTOR3* pV1, const D3DXVECTOR3* pV2)
{
    *pOut =
        D3DXVECTOR3(std::min(pV1->x, pV2->x), std::min(pV1->y, pV2->y), std::min(pV1->z, pV2->z));
    return pOut;
}

D3DXVECTOR3* D3DXVec3Maximize(D3DXVECTOR3* pOut, const D3DXVECTOR3* pV1, const D3DXVECTOR3* pV2)
{
    *pOut =
        D3DXVECTOR3(std::max(pV1->x, pV2->x), std::max(pV1->y, pV2->y), std::max(pV1->z, pV2->z));
    return pOut;
}

D3DXVECTOR3* D3DXVec3Scale(D3DXVECTOR3* pOut, const D3DXVECTOR3* pV, float s)
{
    *pOut = *pV * s;
    return pOut;
}

// s is not clamped: 0 gives pV1, 1 gives pV2, and values outside that range extrapolate along the
// same line.
D3DXVECTOR3* D3DXVec3Lerp(D3DXVECTOR3* pOut, const D3DXVECTOR3* pV1, const D3DXVECTOR3* pV2,
                          float s)
{
    *pOut = *pV1 + (*pV2 - *pV1) * s;
    return pOut;
}

// Keeps the zero vector as zero. The look-at, axis rotation and plane builders below inherit this,
// so their degenerate inputs produce zero axes or normals instead of NaN.
D3DXVECTOR3* D3DXVec3Normalize(D3DXVECTOR3* pOut, const D3DXVECTOR3* pV)
{
    float len = D3DXVec3Length(pV);
    *pOut = len > 0.0f ? *pV / len : D3DXVECTOR3(0.0f, 0.0f, 0.0f);
    return pOut;
}

D3DXVECTOR3* D3DXVec3Hermite(D3DXVECTOR3* pOut, const D3DXVECTOR3* pV1, const D3DXVECTOR3* pT1,
                             const D3DXVECTOR3* pV2, const D3DXVECTOR3* pT2, float s)
{
    // Cubic Hermite weights: h1 and h3 blend the end points, h2 and h4 the tangents. At s = 0 only
    // h1 is 1 and at s = 1 only h3 is 1, so the curve passes through both points. At s = 0.5 the
    // weights are 0.5, 0.125, 0.5 and -0.125.
    float s2 = s * s, s3 = s2 * s;
    float h1 = 2.0f * s3 - 3.0f * s2 + 1.0f;
    float h2 = s3 - 2.0f * s2 + s;
    float h3 = -2.0f * s3 + 3.0f * s2;
    float h4 = s3 - s2;
    *pOut = *pV1 * h1 + *pT1 * h2 + *pV2 * h3 + *pT2 * h4;
    return pOut;
}

// The curve runs from pV1 at s = 0 to pV2 at s = 1, while pV0 and pV3 only shape the tangents. At
// s = 0.5 the four weights are -0.0625, 0.5625, 0.5625 and -0.0625, which sum to 1. Consecutive
// segments join smoothly when each one advances by a single point.
D3DXVECTOR3* D3DXVec3CatmullRom(D3DXVECTOR3* pOut, const D3DXVECTOR3* pV0, const D3DXVECTOR3* pV1,
                                const D3DXVECTOR3* pV2, const D3DXVECTOR3* pV3, float s)
{
    float s2 = s * s, s3 = s2 * s;
    const D3DXVECTOR3 &p0 = *pV0, &p1 = *pV1, &p2 = *pV2, &p3 = *pV3;
    *pOut = 0.5f * (2.0f * p1 + (p2 - p0) * s + (2.0f * p0 - 5.0f * p1 + 4.0f * p2 - p3) * s2 +
                    (3.0f * p1 - p0 - 3.0f * p2 + p3) * s3);
    return pOut;
}

D3DXVECTOR4* D3DXVec3Transform(D3DXVECTOR4* pOut, const D3DXVECTOR3* pV, const D3DXMATRIX* pM)
{
    // w = 1 makes the translation row count. The result keeps its w, so the perspective divide is
    // left to the caller.
    D3DXVECTOR4 v(pV->x, pV->y, pV->z, 1.0f);
    return D3DXVec4Transform(pOut, &v, pM);
}

// Transforms as a point and then divides by w, which makes it usable with projection matrices. For
// affine matrices w stays 1 and the divide changes nothing. Points whose transformed w is 0 have
// no finite image and must not be passed.
D3DXVECTOR3* D3DXVec3TransformCoord(D3DXVECTOR3* pOut, const D3DXVECTOR3* pV, const D3DXMATRIX* pM)
{
    D3DXVECTOR4 r;
    D3DXVec3Transform(&r, pV, pM);
    *pOut = D3DXVECTOR3(r.x / r.w, r.y / r.w, r.z / r.w);
    return pOut;
}

// Uses only the upper 3 x 3, so translation has no effect on a direction, and there is no divide
// by w. The result is not renormalised. Under non-uniform scaling, surface normals need the
// inverse transpose of the matrix that moves the points.
D3DXVECTOR3* D3DXVec3TransformNormal(D3DXVECTOR3* pOut, const D3DXVECTOR3* pV, const D3DXMATRIX* pM)
{
    const D3DXMATRIX& m = *pM;
    D3DXVECTOR3 r(pV->x * m._11 + pV->y * m._21 + pV->z * m._31,
                  pV->x * m._12 + pV->y * m._22 + pV->z * m._32,
                  pV->x * m._13 + pV->y * m._23 + pV->z * m._33);
    *pOut = r;
    return pOut;
}

D3DXVECTOR3* D3DXVec3Unproject(D3DXVECTOR3* pOut, const D3DXVECTOR3* pV,
                               const D3DVIEWPORT8* pViewport, const D3DXMATRIX* pProjection,
                               const D3DXMATRIX* pView, const D3DXMATRIX* pWorld)
{
    D3DXMATRIX m, identity;
    D3DXMatrixIdentity(&identity);
    // World, view and projection are concatenated in the order a vertex meets them, and a null
    // matrix counts as identity. The single inverse below then undoes all three at once.
    D3DXMatrixMultiply(&m, pWorld ? pWorld : &identity, pView ? pView : &identity);
    D3DXMatrixMultiply(&m, &m, pProjection ? pProjection : &identity);
    D3DXMATRIX inverse;
    // If the combined matrix cannot be inverted, the output is the zero vector and the return
    // value is still pOut, so callers cannot detect the failure from the pointer.
    if (!D3DXMatrixInverse(&inverse, nullptr, &m)) {
        *pOut = D3DXVECTOR3(0, 0, 0);
        return pOut;
    }
    // Works on a copy because the input is const and pOut may be the same vector.
    D3DXVECTOR3 v = *pV;
    if (pViewport) {
        // Maps window coordinates back to clip space, where x and y run from -1 to 1. With X = 0
        // and Width = 640, x = 320 gives 0 and x = 0 gives -1. An empty viewport dimension counts
        // as 1 to avoid dividing by zero.
        const float width = pViewport->Width ? float(pViewport->Width) : 1.0f;
        const float height = pViewport->Height ? float(pViewport->Height) : 1.0f;
        const float depth = pViewport->MaxZ - pViewport->MinZ;
        v.x = (v.x - float(pViewport->X)) * 2.0f / width - 1.0f;
        // Window y grows downward and clip y grows upward, hence the flip: with Y = 0 and Height =
        // 480, y = 0 gives 1 and y = 480 gives -1.
        v.y = 1.0f - (v.y - float(pViewport->Y)) * 2.0f / height;
        // A viewport with MinZ equal to MaxZ holds no depth information, so z falls back to the
        // near end, 0.
        v.z = depth != 0.0f ? (v.z - pViewport->MinZ) / depth : 0.0f;
    }
    // The divide by w inside this call is essential, since the inverse of a perspective matrix
    // generally yields w other than 1. With no viewport, pV is taken as already in clip space.
    return D3DXVec3TransformCoord(pOut, &v, &inverse);
}

// ---- 4D vectors ----------------------------------------------------------------------------

float D3DXVec4Length(const D3DXVECTOR4* pV) { return std::sqrt(D3DXVec4LengthSq(pV)); }
float D3DXVec4LengthSq(const D3DXVECTOR4* pV) { return D3DXVec4Dot(pV, pV); }
float D3DXVec4Dot(const D3DXVECTOR4* pV1, const D3DXVECTOR4* pV2)
{
    return pV1->x * pV2->x + pV1->y * pV2->y + pV1->z * pV2->z + pV1->w * pV2->w;
}

D3DXVECTOR4* D3DXVec4Add(D3DXVECTOR4* pOut, const D3DXVECTOR4* pV1, const D3DXVECTOR4* pV2)
{
    *pOut = *pV1 + *pV2;
    return pOut;
}

D3DXVECTOR4* D3DXVec4Subtract(D3DXVECTOR4* pOut, const D3DXVECTOR4* pV1, const D3DXVECTOR4* pV2)
{
    *pOut = *pV1 - *pV2;
    return pOut;
}

D3DXVECTOR4* D3DXVec4Scale(D3DXVECTOR4* pOut, const D3DXVECTOR4* pV, float s)
{
    *pOut = *pV * s;
    return pOut;
}

D3DXVECTOR4* D3DXVec4Lerp(D3DXVECTOR4* pOut, const D3DXVECTOR4* pV1, const D3DXVECTOR4* pV2,
                          float s)
{
    *pOut = *pV1 + (*pV2 - *pV1) * s;
    return pOut;
}

D3DXVECTOR4* D3DXVec4Normalize(D3DXVECTOR4* pOut, const D3DXVECTOR4* pV)
{
    float len = D3DXVec4Length(pV);
    *pOut = len > 0.0f ? *pV / len : D3DXVECTOR4(0.0f, 0.0f, 0.0f, 0.0f);
    return pOut;
}

D3DXVECTOR4* D3DXVec4Transform(D3DXVECTOR4* pOut, const D3DXVECTOR4* pV, const D3DXMATRIX* pM)
{
    // Element j of the result is the dot product of the vector with column j, so all four inputs
    // are needed until the last column is done.
    const float v[4] = {pV->x, pV->y, pV->z, pV->w};
    float r[4];
    for (int j = 0; j < 4; ++j)
        r[j] = v[0] * pM->m[0][j] + v[1] * pM->m[1][j] + v[2] * pM->m[2][j] + v[3] * pM->m[3][j];
    *pOut = D3DXVECTOR4(r);
    return pOut;
}

// ---- Matrices ------------------------------------------------------------------------------

D3DXMATRIX* D3DXMatrixIdentity(D3DXMATRIX* pOut)
{
    *pOut = D3DXMATRIX(1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1);
    return pOut;
}

// Exact test with no tolerance: a matrix multiplied by its computed inverse may miss it by
// rounding and return FALSE.
BOOL D3DXMatrixIsIdentity(const D3DXMATRIX* pM)
{
    for (int i = 0; i < 4; ++i)
        for (int j = 0; j < 4; ++j)
            if (pM->m[i][j] != (i == j ? 1.0f : 0.0f)) return FALSE;
    return TRUE;
}

namespace {
// The cofactors of a 4 x 4 matrix, through 2 x 2 sub-determinants of the upper and lower
// halves; det is the determinant.
void Cofactors(const D3DXMATRIX& a, float c[4][4], float* det)
{
    const float(*m)[4] = a.m;
    // s0 to s5 are the 2 x 2 minors of rows 0 and 1, for column pairs 01, 02, 03, 12, 13 and 23 in
    // that order.
    float s0 = m[0][0] * m[1][1] - m[1][0] * m[0][1];
    float s1 = m[0][0] * m[1][2] - m[1][0] * m[0][2];
    float s2 = m[0][0] * m[1][3] - m[1][0] * m[0][3];
    float s3 = m[0][1] * m[1][2] - m[1][1] * m[0][2];
    float s4 = m[0][1] * m[1][3] - m[1][1] * m[0][3];
    float s5 = m[0][2] * m[1][3] - m[1][2] * m[0][3];
    // c0 to c5 are the same minors of rows 2 and 3, numbered by the same column pairs. The
    // determinant pairs each s with the c of the complementary columns, such as s0 (columns 0, 1)
    // with c5 (columns 2, 3), so the indices of each product add up to 5.
    float c5 = m[2][2] * m[3][3] - m[3][2] * m[2][3];
    float c4 = m[2][1] * m[3][3] - m[3][1] * m[2][3];
    float c3 = m[2][1] * m[3][2] - m[3][1] * m[2][2];
    float c2 = m[2][0] * m[3][3] - m[3][0] * m[2][3];
    float c1 = m[2][0] * m[3][2] - m[3][0] * m[2][2];
    float c0 = m[2][0] * m[3][1] - m[3][0] * m[2][1];
    *det = s0 * c5 - s1 * c4 + s2 * c3 + s3 * c2 - s4 * c1 + s5 * c0;
    // c[i][j] is the cofactor of element (i, j).
    c[0][0] = m[1][1] * c5 - m[1][2] * c4 + m[1][3] * c3;
    // The signs alternate like a chessboard, negative where i + j is odd. Cofactors of rows 0 and
    // 1 combine the other upper row with the c minors.
    c[0][1] = -(m[1][0] * c5 - m[1][2] * c2 + m[1][3] * c1);
    c[0][2] = m[1][0] * c4 - m[1][1] * c2 + m[1][3] * c0;
    c[0][3] = -(m[1][0] * c3 - m[1][1] * c1 + m[1][2] * c0);
    c[1][0] = -(m[0][1] * c5 - m[0][2] * c4 + m[0][3] * c3);
    c[1][1] = m[0][0] * c5 - m[0][2] * c2 + m[0][3] * c1;
    c[1][2] = -(m[0][0] * c4 - m[0][1] * c2 + m[0][3] * c0);
    c[1][3] = m[0][0] * c3 - m[0][1] * c1 + m[0][2] * c0;
    // Rows 2 and 3 mirror the scheme: they combine the other lower row with the s minors. Reusing
    // the twelve minors avoids expanding sixteen separate 3 x 3 determinants.
    c[2][0] = m[3][1] * s5 - m[3][2] * s4 + m[3][3] * s3;
    c[2][1] = -(m[3][0] * s5 - m[3][2] * s2 + m[3][3] * s1);
    c[2][2] = m[3][0] * s4 - m[3][1] * s2 + m[3][3] * s0;
    c[2][3] = -(m[3][0] * s3 - m[3][1] * s1 + m[3][2] * s0);
    c[3][0] = -(m[2][1] * s5 - m[2][2] * s4 + m[2][3] * s3);
    c[3][1] = m[2][0] * s5 - m[2][2] * s2 + m[2][3] * s1;
    c[3][2] = -(m[2][0] * s4 - m[2][1] * s2 + m[2][3] * s0);
    c[3][3] = m[2][0] * s3 - m[2][1] * s1 + m[2][2] * s0;
}
}  // namespace

float D3DXMatrixDeterminant(const D3DXMATRIX* pM)
{
    float c[4][4], det;
    Cofactors(*pM, c, &det);
    return det;
}

// The product applies pM1 first and pM2 second when a vector is multiplied from the left. The
// operators above and the look-up of combined transforms in this code depend on that order.
D3DXMATRIX* D3DXMatrixMultiply(D3DXMATRIX* pOut, const D3DXMATRIX* pM1, const D3DXMATRIX* pM2)
{
    D3DXMATRIX r;
    for (int i = 0; i < 4; ++i)
        for (int j = 0; j < 4; ++j)
            r.m[i][j] = pM1->m[i][0] * pM2->m[0][j] + pM1->m[i][1] * pM2->m[1][j] +
                        pM1->m[i][2] * pM2->m[2][j] + pM1->m[i][3] * pM2->m[3][j];
    *pOut = r;
    return pOut;
}

D3DXMATRIX* D3DXMatrixTranspose(D3DXMATRIX* pOut, const D3DXMATRIX* pM)
{
    D3DXMATRIX r;
    for (int i = 0; i < 4; ++i)
        for (int j = 0; j < 4; ++j) r.m[i][j] = pM->m[j][i];
    *pOut = r;
    return pOut;
}

D3DXMATRIX* D3DXMatrixInverse(D3DXMATRIX* pOut, float* pDeterminant, const D3DXMATRIX* pM)
{
    float c[4][4], det;
    Cofactors(*pM, c, &det);
    // Written before the singularity test, so the caller gets the determinant even when the
    // inversion fails.
    if (pDeterminant) *pDeterminant = det;
    // On failure pOut is left untouched and null is returned. Only an exact zero or a non-finite
    // determinant is refused, because small values can be legitimate: a uniform scale of 0.01 has
    // determinant 0.000001 and still inverts.
    if (det == 0.0f || !std::isfinite(det)) return nullptr;
    float inv = 1.0f / det;
    D3DXMATRIX r;
    // The inverse is the transposed cofactor matrix over the determinant, hence c[j][i] and not
    // c[i][j].
    for (int i = 0; i < 4; ++i)
        for (int j = 0; j < 4; ++j) r.m[i][j] = c[j][i] * inv;
    *pOut = r;
    return pOut;
}

D3DXMATRIX* D3DXMatrixScaling(D3DXMATRIX* pOut, float sx, float sy, float sz)
{
    *pOut = D3DXMATRIX(sx, 0, 0, 0, 0, sy, 0, 0, 0, 0, sz, 0, 0, 0, 0, 1);
    return pOut;
}

// The offset sits in the fourth row, where w = 1 of a point picks it up and w = 0 of a direction
// ignores it.
D3DXMATRIX* D3DXMatrixTranslation(D3DXMATRIX* pOut, float x, float y, float z)
{
    *pOut = D3DXMATRIX(1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0, x, y, z, 1);
    return pOut;
}

// The angle is in radians. A positive quarter turn takes +y to +z, because row 2 becomes (0, 0,
// 1).
D3DXMATRIX* D3DXMatrixRotationX(D3DXMATRIX* pOut, float angle)
{
    float c = std::cos(angle), s = std::sin(angle);
    *pOut = D3DXMATRIX(1, 0, 0, 0, 0, c, s, 0, 0, -s, c, 0, 0, 0, 0, 1);
    return pOut;
}

// The signs of s are the reverse of those in the X and Z versions because the cycle runs z to x: a
// quarter turn takes +z to +x and +x to -z.
D3DXMATRIX* D3DXMatrixRotationY(D3DXMATRIX* pOut, float angle)
{
    float c = std::cos(angle), s = std::sin(angle);
    *pOut = D3DXMATRIX(c, 0, -s, 0, 0, 1, 0, 0, s, 0, c, 0, 0, 0, 0, 1);
    return pOut;
}

// A quarter turn takes +x to +y, as row 1 becomes (0, 1, 0).
D3DXMATRIX* D3DXMatrixRotationZ(D3DXMATRIX* pOut, float angle)
{
    float c = std::cos(angle), s = std::sin(angle);
    *pOut = D3DXMATRIX(c, s, 0, 0, -s, c, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1);
    return pOut;
}

D3DXMATRIX* D3DXMatrixRotationAxis(D3DXMATRIX* pOut, const D3DXVECTOR3* pAxis, float angle)
{
    // The axis is normalised here, so any non-zero length works. The matrix is Rodrigues' formula;
    // with axis (0,0,1) it reduces to the one from D3DXMatrixRotationZ.
    D3DXVECTOR3 n;
    D3DXVec3Normalize(&n, pAxis);
    float c = std::cos(angle), s = std::sin(angle), t = 1.0f - c;
    *pOut = D3DXMATRIX(t * n.x * n.x + c, t * n.x * n.y + s * n.z, t * n.x * n.z - s * n.y, 0,
                       t * n.x * n.y - s * n.z, t * n.y * n.y + c, t * n.y * n.z + s * n.x, 0,
                       t * n.x * n.z + s * n.y, t * n.y * n.z - s * n.x, t * n.z * n.z + c, 0, 0, 0,
                       0, 1);
    return pOut;
}

// Expects a unit quaternion and does not normalise it; any other length brings in scaling or skew.
// A quarter turn about z has z = w = 0.7071, so 2(xy + zw) = 1 and 1 - 2(yy + zz) = 0, which
// matches D3DXMatrixRotationZ.
D3DXMATRIX* D3DXMatrixRotationQuaternion(D3DXMATRIX* pOut, const D3DXQUATERNION* pQ)
{
    float x = pQ->x, y = pQ->y, z = pQ->z, w = pQ->w;
    *pOut = D3DXMATRIX(1 - 2 * (y * y + z * z), 2 * (x * y + z * w), 2 * (x * z - y * w), 0,
                       2 * (x * y - z * w), 1 - 2 * (x * x + z * z), 2 * (y * z + x * w), 0,
                       2 * (x * z + y * w), 2 * (y * z - x * w), 1 - 2 * (x * x + y * y), 0, 0, 0,
                       0, 1);
    return pOut;
}

// Parameters come as yaw, pitch, roll but are applied in the opposite order: roll about z, then
// pitch about x, then yaw about y. D3DXQuaternionRotationYawPitchRoll composes the same way, so
// both describe the same rotation.
D3DXMATRIX* D3DXMatrixRotationYawPitchRoll(D3DXMATRIX* pOut, float yaw, float pitch, float roll)
{
    D3DXMATRIX z, x, y;
    D3DXMatrixRotationZ(&z, roll);
    D3DXMatrixRotationX(&x, pitch);
    D3DXMatrixRotationY(&y, yaw);
    *pOut = z * x * y;
    return pOut;
}

namespace {
// The axes go into the columns, so multiplying a point dots it with each axis. This transpose
// serves as the inverse rotation only while the axes are orthonormal. The last row moves the eye
// to the origin.
D3DXMATRIX* ViewFromAxes(D3DXMATRIX* pOut, const D3DXVECTOR3& xa, const D3DXVECTOR3& ya,
                         const D3DXVECTOR3& za, const D3DXVECTOR3& eye)
{
    *pOut =
        D3DXMATRIX(xa.x, ya.x, za.x, 0, xa.y, ya.y, za.y, 0, xa.z, ya.z, za.z, 0,
                   -D3DXVec3Dot(&xa, &eye), -D3DXVec3Dot(&ya, &eye), -D3DXVec3Dot(&za, &eye), 1);
    return pOut;
}
}  // namespace

D3DXMATRIX* D3DXMatrixLookAtLH(D3DXMATRIX* pOut, const D3DXVECTOR3* pEye, const D3DXVECTOR3* pAt,
                               const D3DXVECTOR3* pUp)
{
    // The view direction becomes +z. With the eye at (0,0,-5), target at the origin and up
    // (0,1,0), the axes are the world axes and the target lands at z = 5.
    D3DXVECTOR3 za = *pAt - *pEye, xa, ya;
    D3DXVec3Normalize(&za, &za);
    // The up vector need not be perpendicular to the view direction or of unit length, but it must
    // not be parallel to it: the cross product would then be zero and so would two of the axes.
    D3DXVec3Cross(&xa, pUp, &za);
    D3DXVec3Normalize(&xa, &xa);
    // Needs no normalising, because za and xa are already perpendicular unit vectors.
    D3DXVec3Cross(&ya, &za, &xa);
    return ViewFromAxes(pOut, xa, ya, za, *pEye);
}

D3DXMATRIX* D3DXMatrixLookAtRH(D3DXMATRIX* pOut, const D3DXVECTOR3* pEye, const D3DXVECTOR3* pAt,
                               const D3DXVECTOR3* pUp)
{
    // Here z points from the target back to the eye, so the scene lies along negative z. An eye at
    // (0,0,5) looking at the origin puts the target at z = -5.
    D3DXVECTOR3 za = *pEye - *pAt, xa, ya;
    D3DXVec3Normalize(&za, &za);
    D3DXVec3Cross(&xa, pUp, &za);
    D3DXVec3Normalize(&xa, &xa);
    D3DXVec3Cross(&ya, &za, &xa);
    return ViewFromAxes(pOut, xa, ya, za, *pEye);
}

D3DXMATRIX* D3DXMatrixPerspectiveFovLH(D3DXMATRIX* pOut, float fovy, float aspect, float zn,
                                       float zf)
{
    // fovy is the full vertical angle in radians and aspect is width over height. Depth maps to
    // 0..1 with w equal to view z: for zn = 1 and zf = 101, q = 1.01, so z = 1 gives 0 and z = 101
    // gives 101 / 101 = 1. The planes must differ.
    float ys = 1.0f / std::tan(fovy * 0.5f), xs = ys / aspect, q = zf / (zf - zn);
    *pOut = D3DXMATRIX(xs, 0, 0, 0, 0, ys, 0, 0, 0, 0, q, 1, 0, 0, -zn * q, 0);
    return pOut;
}

D3DXMATRIX* D3DXMatrixPerspectiveFovRH(D3DXMATRIX* pOut, float fovy, float aspect, float zn,
                                       float zf)
{
    // Visible points have negative z, so w is -z and the denominator of q is swapped. Depth still
    // runs from 0 at -zn to 1 at -zf.
    float ys = 1.0f / std::tan(fovy * 0.5f), xs = ys / aspect, q = zf / (zn - zf);
    *pOut = D3DXMATRIX(xs, 0, 0, 0, 0, ys, 0, 0, 0, 0, q, -1, 0, 0, zn * q, 0);
    return pOut;
}

// w and h are the size of the view volume at the near plane: x = w / 2 at z = zn becomes zn / zn =
// 1 after the divide.
D3DXMATRIX* D3DXMatrixPerspectiveLH(D3DXMATRIX* pOut, float w, float h, float zn, float zf)
{
    float q = zf / (zf - zn);
    *pOut = D3DXMATRIX(2 * zn / w, 0, 0, 0, 0, 2 * zn / h, 0, 0, 0, 0, q, 1, 0, 0, -zn * q, 0);
    return pOut;
}

// w stays 1, so depth is linear in z, from 0 at zn to 1 at zf, and size does not change with
// distance.
D3DXMATRIX* D3DXMatrixOrthoLH(D3DXMATRIX* pOut, float w, float h, float zn, float zf)
{
    *pOut =
        D3DXMATRIX(2 / w, 0, 0, 0, 0, 2 / h, 0, 0, 0, 0, 1 / (zf - zn), 0, 0, 0, zn / (zn - zf), 1);
    return pOut;
}

// Bounds may be given reversed to flip an axis. With l = 0, r = 640, b = 480 and t = 0, pixel
// (0,0) maps to (-1, 1) and (640, 480) to (1, -1), which suits y-down screen layouts.
D3DXMATRIX* D3DXMatrixOrthoOffCenterLH(D3DXMATRIX* pOut, float l, float r, float b, float t,
                                       float zn, float zf)
{
    *pOut = D3DXMATRIX(2 / (r - l), 0, 0, 0, 0, 2 / (t - b), 0, 0, 0, 0, 1 / (zf - zn), 0,
                       (l + r) / (l - r), (t + b) / (b - t), zn / (zn - zf), 1);
    return pOut;
}

D3DXMATRIX* D3DXMatrixShadow(D3DXMATRIX* pOut, const D3DXVECTOR4* pLight, const D3DXPLANE* pPlane)
{
    // A point X goes to (P . L) X - (P . X) L: on the plane, on the line from the light.
    D3DXPLANE p;
    D3DXPlaneNormalize(&p, pPlane);
    // With light w = 0, the light is a direction and the output w is the constant d. Otherwise w
    // varies with the point and the divide is required. For light (0,1,0,0) and plane y = 0, d = 1
    // and the point (2,3,4) lands on (2,0,4). The light must not lie in the plane, where d is 0.
    float d = D3DXPlaneDot(&p, pLight);
    const float pv[4] = {p.a, p.b, p.c, p.d};
    const float lv[4] = {pLight->x, pLight->y, pLight->z, pLight->w};
    D3DXMATRIX r;
    for (int i = 0; i < 4; ++i)
        for (int j = 0; j < 4; ++j) r.m[i][j] = (i == j ? d : 0.0f) - pv[i] * lv[j];
    *pOut = r;
    return pOut;
}

D3DXMATRIX* D3DXMatrixReflect(D3DXMATRIX* pOut, const D3DXPLANE* pPlane)
{
    D3DXPLANE p;
    // The formula needs a unit normal, and d must be scaled along with it. For the plane y = 2,
    // that is (0,1,0,-2), a point at y = 5 becomes 5 - 10 + 4 = -1.
    D3DXPlaneNormalize(&p, pPlane);
    const float pv[4] = {p.a, p.b, p.c, p.d};
    D3DXMATRIX r;
    for (int i = 0; i < 4; ++i)
        for (int j = 0; j < 3; ++j) r.m[i][j] = (i == j ? 1.0f : 0.0f) - 2.0f * pv[i] * pv[j];
    // The loop fills three columns only; the last one must stay (0,0,0,1) so that w is preserved.
    r.m[0][3] = r.m[1][3] = r.m[2][3] = 0.0f;
    r.m[3][3] = 1.0f;
    *pOut = r;
    return pOut;
}

// ---- Quaternions ---------------------------------------------------------------------------

D3DXQUATERNION* D3DXQuaternionIdentity(D3DXQUATERNION* pOut)
{
    *pOut = D3DXQUATERNION(0, 0, 0, 1);
    return pOut;
}

BOOL D3DXQuaternionIsIdentity(const D3DXQUATERNION* pQ)
{
    return pQ->x == 0.0f && pQ->y == 0.0f && pQ->z == 0.0f && pQ->w == 1.0f;
}

float D3DXQuaternionLength(const D3DXQUATERNION* pQ)
{
    return std::sqrt(D3DXQuaternionLengthSq(pQ));
}
float D3DXQuaternionLengthSq(const D3DXQUATERNION* pQ) { return D3DXQuaternionDot(pQ, pQ); }
float D3DXQuaternionDot(const D3DXQUATERNION* pQ1, const D3DXQUATERNION* pQ2)
{
    return pQ1->x * pQ2->x + pQ1->y * pQ2->y + pQ1->z * pQ2->z + pQ1->w * pQ2->w;
}

D3DXQUATERNION* D3DXQuaternionConjugate(D3DXQUATERNION* pOut, const D3DXQUATERNION* pQ)
{
    *pOut = D3DXQUATERNION(-pQ->x, -pQ->y, -pQ->z, pQ->w);
    return pOut;
}

// A zero quaternion stays zero and does not become the identity.
D3DXQUATERNION* D3DXQuaternionNormalize(D3DXQUATERNION* pOut, const D3DXQUATERNION* pQ)
{
    float len = D3DXQuaternionLength(pQ);
    *pOut = len > 0.0f ? *pQ / len : D3DXQUATERNION(0, 0, 0, 0);
    return pOut;
}

D3DXQUATERNION* D3DXQuaternionInverse(D3DXQUATERNION* pOut, const D3DXQUATERNION* pQ)
{
    // Divides by the squared length, not the length: (0,0,0,2) gives (0,0,0,0.5), whose product
    // with the original is the identity. For unit input this equals the conjugate, and a zero
    // quaternion yields its own conjugate.
    float n = D3DXQuaternionLengthSq(pQ);
    D3DXQUATERNION c;
    D3DXQuaternionConjugate(&c, pQ);
    *pOut = n > 0.0f ? c / n : c;
    return pOut;
}

// Swapping the operands makes q1 * q2 mean q1 first, then q2, which is the same reading order as
// the matrix product. Code may therefore convert between the two forms without reversing its
// chains.
D3DXQUATERNION* D3DXQuaternionMultiply(D3DXQUATERNION* pOut, const D3DXQUATERNION* pQ1,
                                       const D3DXQUATERNION* pQ2)
{
    // Hamilton product a b with a = q2, b = q1.
    const D3DXQUATERNION a = *pQ2, b = *pQ1;
    *pOut = D3DXQUATERNION(a.w * b.x + a.x * b.w + a.y * b.z - a.z * b.y,
                           a.w * b.y - a.x * b.z + a.y * b.w + a.z * b.x,
                           a.w * b.z + a.x * b.y - a.y * b.x + a.z * b.w,
                           a.w * b.w - a.x * b.x - a.y * b.y - a.z * b.z);
    return pOut;
}

D3DXQUATERNION* D3DXQuaternionRotationAxis(D3DXQUATERNION* pOut, const D3DXVECTOR3* pAxis,
                                           float angle)
{
    D3DXVECTOR3 n;
    D3DXVec3Normalize(&n, pAxis);
    // A quaternion stores half the angle: a quarter turn about z gives z = w = 0.7071. The axis
    // must be non-zero for the result to have unit length.
    float s = std::sin(angle * 0.5f);
    *pOut = D3DXQUATERNION(n.x * s, n.y * s, n.z * s, std::cos(angle * 0.5f));
    return pOut;
}

D3DXQUATERNION* D3DXQuaternionRotationMatrix(D3DXQUATERNION* pOut, const D3DXMATRIX* pM)
{
    const D3DXMATRIX& m = *pM;
    // For a pure rotation the trace equals 4ww - 1. Each branch divides by four times a component
    // that is safely away from zero, which keeps the division stable. The matrix must carry no
    // scale or reflection.
    float trace = m._11 + m._22 + m._33;
    D3DXQUATERNION q;
    if (trace > 0.0f) {
        float s = std::sqrt(trace + 1.0f) * 2.0f;  // 4 w
        q = D3DXQUATERNION((m._23 - m._32) / s, (m._31 - m._13) / s, (m._12 - m._21) / s,
                           0.25f * s);
    } else if (m._11 > m._22 && m._11 > m._33) {
        // Half turns land in these branches because w is 0. For diag(1,-1,-1), s = 4 and the
        // result is (1,0,0,0). Equal diagonal elements fall through to a later branch, which
        // serves equally well.
        float s = std::sqrt(1.0f + m._11 - m._22 - m._33) * 2.0f;  // 4 x
        q = D3DXQUATERNION(0.25f * s, (m._12 + m._21) / s, (m._13 + m._31) / s,
                           (m._23 - m._32) / s);
    } else if (m._22 > m._33) {
        float s = std::sqrt(1.0f + m._22 - m._11 - m._33) * 2.0f;  // 4 y
        q = D3DXQUATERNION((m._12 + m._21) / s, 0.25f * s, (m._23 + m._32) / s,
                           (m._31 - m._13) / s);
    } else {
        float s = std::sqrt(1.0f + m._33 - m._11 - m._22) * 2.0f;  // 4 z
        q = D3DXQUATERNION((m._13 + m._31) / s, (m._23 + m._32) / s, 0.25f * s,
                           (m._12 - m._21) / s);
    }
    *pOut = q;
    return pOut;
}

D3DXQUATERNION* D3DXQuaternionRotationYawPitchRoll(D3DXQUATERNION* pOut, float yaw, float pitch,
                                                   float roll)
{
    D3DXQUATERNION qz, qx, qy;
    D3DXVECTOR3 ax(1, 0, 0), ay(0, 1, 0), az(0, 0, 1);
    D3DXQuaternionRotationAxis(&qz, &az, roll);
    D3DXQuaternionRotationAxis(&qx, &ax, pitch);
    D3DXQuaternionRotationAxis(&qy, &ay, yaw);
    *pOut = qz * qx * qy;
    return pOut;
}

void D3DXQuaternionToAxisAngle(const D3DXQUATERNION* pQ, D3DXVECTOR3* pAxis, float* pAngle)
{
    // The axis is the raw vector part, with length sin(angle / 2) for a unit quaternion, so
    // callers needing a unit axis must normalise it. The identity gives a zero axis and angle 0.
    // Either output may be null.
    if (pAxis) *pAxis = D3DXVECTOR3(pQ->x, pQ->y, pQ->z);
    // Rounding can push w just past 1, where acos returns NaN, hence the clamp. The angle falls in
    // 0 to 2 pi.
    if (pAngle) *pAngle = 2.0f * std::acos(std::clamp(pQ->w, -1.0f, 1.0f));
}

D3DXQUATERNION* D3DXQuaternionSlerp(D3DXQUATERNION* pOut, const D3DXQUATERNION* pQ1,
                                    const D3DXQUATERNION* pQ2, float t)
{
    D3DXQUATERNION b = *pQ2;
    float cosom = D3DXQuaternionDot(pQ1, &b);
    // q and -q are the same rotation, so flipping one operand selects the shorter arc. At t = 1
    // the result may thus be -q2 instead of q2.
    if (cosom < 0.0f) {
        cosom = -cosom;
        b = -b;
    }
    float k0 = 1.0f - t, k1 = t;
    // Nearly equal inputs make sinom approach zero, so they keep the linear weights, which are
    // almost identical at that distance. Otherwise, for cosom = 0 and t = 0.5, both weights are
    // sin(45 degrees) = 0.7071. Unit inputs are assumed.
    if (cosom < 0.9999f) {
        float omega = std::acos(cosom), sinom = std::sin(omega);
        k0 = std::sin(k0 * omega) / sinom;
        k1 = std::sin(k1 * omega) / sinom;
    }
    *pOut = *pQ1 * k0 + b * k1;
    return pOut;
}

// ---- Planes --------------------------------------------------------------------------------

float D3DXPlaneDot(const D3DXPLANE* pP, const D3DXVECTOR4* pV)
{
    return pP->a * pV->x + pP->b * pV->y + pP->c * pV->z + pP->d * pV->w;
}

// Treats the vector as a point with w = 1. The result is the signed distance to the plane,
// positive on the side the normal faces, only if the plane is normalised.
float D3DXPlaneDotCoord(const D3DXPLANE* pP, const D3DXVECTOR3* pV)
{
    return pP->a * pV->x + pP->b * pV->y + pP->c * pV->z + pP->d;
}

// Leaves out d because a direction has no position; zero means the direction runs parallel to the
// plane.
float D3DXPlaneDotNormal(const D3DXPLANE* pP, const D3DXVECTOR3* pV)
{
    return pP->a * pV->x + pP->b * pV->y + pP->c * pV->z;
}

D3DXPLANE* D3DXPlaneNormalize(D3DXPLANE* pOut, const D3DXPLANE* pP)
{
    float len = std::sqrt(pP->a * pP->a + pP->b * pP->b + pP->c * pP->c);
    // Only the normal sets the length, but d is scaled by it too, so the plane stays where it was:
    // (0,2,0,-4) becomes (0,1,0,-2), still y = 2. A zero normal clears all four values.
    float k = len > 0.0f ? 1.0f / len : 0.0f;
    *pOut = D3DXPLANE(pP->a * k, pP->b * k, pP->c * k, pP->d * k);
    return pOut;
}

// Stores the normal as given, so the plane is normalised only if the normal is. Point (0,2,0) with
// normal (0,1,0) gives d = -2.
D3DXPLANE* D3DXPlaneFromPointNormal(D3DXPLANE* pOut, const D3DXVECTOR3* pPoint,
                                    const D3DXVECTOR3* pNormal)
{
    *pOut = D3DXPLANE(pNormal->x, pNormal->y, pNormal->z, -D3DXVec3Dot(pPoint, pNormal));
    return pOut;
}

D3DXPLANE* D3DXPlaneFromPoints(D3DXPLANE* pOut, const D3DXVECTOR3* pV1, const D3DXVECTOR3* pV2,
                               const D3DXVECTOR3* pV3)
{
    // The winding decides which way the normal faces: (0,0,0), (1,0,0), (0,1,0) gives +z, and
    // swapping the last two gives -z. Collinear points leave a zero normal and so an all-zero
    // plane.
    D3DXVECTOR3 e1 = *pV2 - *pV1, e2 = *pV3 - *pV1, n;
    D3DXVec3Cross(&n, &e1, &e2);
    D3DXVec3Normalize(&n, &n);
    return D3DXPlaneFromPointNormal(pOut, pV1, &n);
}

D3DXVECTOR3* D3DXPlaneIntersectLine(D3DXVECTOR3* pOut, const D3DXPLANE* pP, const D3DXVECTOR3* pV1,
                                    const D3DXVECTOR3* pV2)
{
    D3DXVECTOR3 dir = *pV2 - *pV1;
    float denom = D3DXPlaneDotNormal(pP, &dir);
    // A line parallel to the plane, even one lying in it, returns null and leaves pOut unwritten,
    // so callers must check the result.
    if (denom == 0.0f) return nullptr;
    // t is not limited to 0..1, so the hit may lie outside the segment. For the plane y = 2 and a
    // line from the origin to (0,8,0), t = 2 / 8 = 0.25. The plane need not be normalised, since
    // its scale cancels.
    float t = -D3DXPlaneDotCoord(pP, pV1) / denom;
    *pOut = *pV1 + dir * t;
    return pOut;
}

// Multiplies the plane by pM as it stands. To follow points moved by a matrix, pass the inverse
// transpose of that matrix: for a move of 3 along y it turns the plane y = 0 into (0,1,0,-3),
// which is y = 3.
D3DXPLANE* D3DXPlaneTransform(D3DXPLANE* pOut, const D3DXPLANE* pP, const D3DXMATRIX* pM)
{
    D3DXVECTOR4 v(pP->a, pP->b, pP->c, pP->d), r;
    D3DXVec4Transform(&r, &v, pM);
    *pOut = D3DXPLANE(r.x, r.y, r.z, r.w);
    return pOut;
}

// ---- Colours -------------------------------------------------------------------------------

D3DXCOLOR* D3DXColorLerp(D3DXCOLOR* pOut, const D3DXCOLOR* pC1, const D3DXCOLOR* pC2, float s)
{
    *pOut = *pC1 + (*pC2 - *pC1) * s;
    return pOut;
}

// Multiplies channel by channel, alpha included, so white (1,1,1,1) leaves the other colour
// unchanged.
D3DXCOLOR* D3DXColorModulate(D3DXCOLOR* pOut, const D3DXCOLOR* pC1, const D3DXCOLOR* pC2)
{
    *pOut = D3DXCOLOR(pC1->r * pC2->r, pC1->g * pC2->g, pC1->b * pC2->b, pC1->a * pC2->a);
    return pOut;
}

// Does not clamp, so channels may leave 0..1; they are limited only on conversion to DWORD.
D3DXCOLOR* D3DXColorScale(D3DXCOLOR* pOut, const D3DXCOLOR* pC, float s)
{
    *pOut = *pC * s;
    return pOut;
}
