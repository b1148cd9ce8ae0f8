// The D3DX math layer the engine passes its vectors and matrices to.
#include "platform/d3d8/d3dx8math.h"

#include <cmath>

#include <gtest/gtest.h>

namespace {

constexpr float kPi = 3.14159265f;

void ExpectVec(const D3DXVECTOR3& v, float x, float y, float z, float eps = 1e-5f)
{
    EXPECT_NEAR(v.x, x, eps);
    EXPECT_NEAR(v.y, y, eps);
    EXPECT_NEAR(v.z, z, eps);
}

void ExpectMatrixNear(const D3DXMATRIX& a, const D3DXMATRIX& b, float eps = 1e-5f)
{
    for (int i = 0; i < 4; ++i)
        for (int j = 0; j < 4; ++j) EXPECT_NEAR(a.m[i][j], b.m[i][j], eps) << i << "," << j;
}

// Treats v as a row vector with w = 1 and divides the result by w, so perspective and shadow
// matrices can be checked as plain points.
D3DXVECTOR3 Transform(const D3DXVECTOR3& v, const D3DXMATRIX& m)
{
    D3DXVECTOR3 out;
    D3DXVec3TransformCoord(&out, &v, &m);
    return out;
}

TEST(D3DXMath, RotationsAreLeftHandedRowVector)
{
    D3DXMATRIX m;
    // The D3DX functions return their output pointer, so the result can be dereferenced in the
    // same expression. A positive quarter turn about x takes +y to +z.
    ExpectVec(Transform({0, 1, 0}, *D3DXMatrixRotationX(&m, kPi / 2)), 0, 0, 1);
    ExpectVec(Transform({0, 0, 1}, *D3DXMatrixRotationY(&m, kPi / 2)), 1, 0, 0);
    ExpectVec(Transform({1, 0, 0}, *D3DXMatrixRotationZ(&m, kPi / 2)), 0, 1, 0);
    // Length 2 on purpose: the axis must be normalised inside, or the result would differ from the
    // plain y rotation.
    D3DXVECTOR3 axis(0, 2, 0);
    D3DXMATRIX y;
    D3DXMatrixRotationY(&y, 0.7f);
    ExpectMatrixNear(*D3DXMatrixRotationAxis(&m, &axis, 0.7f), y);
}

TEST(D3DXMath, MultiplyAppliesTheLeftMatrixFirst)
{
    D3DXMATRIX t, r, tr;
    D3DXMatrixTranslation(&t, 1, 0, 0);
    D3DXMatrixRotationZ(&r, kPi / 2);
    D3DXMatrixMultiply(&tr, &t, &r);  // move, then turn
    // The origin moves to (1, 0, 0) and then turns to (0, 1, 0). With the factors swapped, turning
    // leaves the origin in place and only the move shows.
    ExpectVec(Transform({0, 0, 0}, tr), 0, 1, 0);
    ExpectVec(Transform({0, 0, 0}, r * t), 1, 0, 0);
    // The product has to be complete before it is stored, or later elements would be computed from
    // overwritten inputs.
    D3DXMatrixMultiply(&t, &t, &r);  // output aliasing an input
    ExpectMatrixNear(t, tr);
}

TEST(D3DXMath, YawPitchRollIsRollThenPitchThenYaw)
{
    D3DXMATRIX z, x, y, ypr;
    D3DXMatrixRotationZ(&z, 0.3f);
    D3DXMatrixRotationX(&x, -0.4f);
    D3DXMatrixRotationY(&y, 1.2f);
    // Arguments come as yaw (y), pitch (x), roll (z), but are applied in the reverse order. Three
    // different angles, one negative, expose a swapped axis or sign.
    D3DXMatrixRotationYawPitchRoll(&ypr, 1.2f, -0.4f, 0.3f);
    ExpectMatrixNear(ypr, z * x * y);
    D3DXQUATERNION q;
    D3DXQuaternionRotationYawPitchRoll(&q, 1.2f, -0.4f, 0.3f);
    D3DXMATRIX fromQ;
    ExpectMatrixNear(*D3DXMatrixRotationQuaternion(&fromQ, &q), ypr);
}

TEST(D3DXMath, InverseAndDeterminant)
{
    // The last column is 0, 0, 0, 1, so the determinant is that of the upper 3 x 3 block: 2 * (3 *
    // 4 - 0) + 1 * (1 * 1 - 0) = 25.
    D3DXMATRIX a(2, 0, 1, 0, 1, 3, 0, 0, 0, 1, 4, 0, 5, -2, 3, 1), inverse, product;
    float det = 0;
    ASSERT_NE(D3DXMatrixInverse(&inverse, &det, &a), nullptr);
    EXPECT_NEAR(det, D3DXMatrixDeterminant(&a), 1e-4f);
    EXPECT_NEAR(det, 2 * 12 - 0 + 1 * 1, 1e-4f);  // expanded along the first row
    D3DXMatrixMultiply(&product, &a, &inverse);
    D3DXMATRIX identity;
    ExpectMatrixNear(product, *D3DXMatrixIdentity(&identity));
    // Row two is twice row one, so the determinant is 0 and there is no inverse. The null shows
    // that the determinant output is optional.
    D3DXMATRIX singular(1, 2, 3, 4, 2, 4, 6, 8, 0, 0, 1, 0, 0, 0, 0, 1);
    EXPECT_EQ(D3DXMatrixInverse(&inverse, nullptr, &singular), nullptr);
}

TEST(D3DXMath, LookAtAndPerspective)
{
    D3DXVECTOR3 eye(0, 0, -10), at(0, 0, 0), up(0, 1, 0);
    D3DXMATRIX view, projection;
    D3DXMatrixLookAtLH(&view, &eye, &at, &up);
    ExpectVec(Transform(at, view), 0, 0, 10);  // in front of the camera: +z
    ExpectVec(Transform({1, 0, 0}, view), 1, 0, 10);  // right stays right
    // With a 90 degree field of view and aspect 1, x and y are simply divided by z: (5, 5, 5)
    // lands on the corner (1, 1). Depth runs from 0 at the near plane to 1 at the far one and does
    // not depend on x or y.
    D3DXMatrixPerspectiveFovLH(&projection, kPi / 2, 1.0f, 1.0f, 100.0f);
    ExpectVec(Transform({0, 0, 1}, projection), 0, 0, 0);
    ExpectVec(Transform({0, 0, 100}, projection), 0, 0, 1, 1e-4f);
    ExpectVec(Transform({5, 5, 5}, projection), 1, 1, Transform({0, 0, 5}, projection).z);
    D3DXMATRIX ortho;
    // Bottom 600 and top 0 turn y over, so pixel coordinates with the origin at the top left map
    // to clip space.
    D3DXMatrixOrthoOffCenterLH(&ortho, 0, 800, 600, 0, 0, 1);
    ExpectVec(Transform({0, 0, 0}, ortho), -1, 1, 0);
    ExpectVec(Transform({800, 600, 1}, ortho), 1, -1, 1);
}

TEST(D3DXMath, ReflectionAndShadowOnThePlaneYZero)
{
    D3DXPLANE plane;
    D3DXVECTOR3 origin(0, 0, 0), normal(0, 1, 0);
    D3DXPlaneFromPointNormal(&plane, &origin, &normal);
    D3DXMATRIX reflect, shadow;
    D3DXMatrixReflect(&reflect, &plane);
    ExpectVec(Transform({1, 2, 3}, reflect), 1, -2, 3);
    // w = 1 makes the light a position, w = 0 a direction towards the light. From (0, 10, 0)
    // through (1, 5, 0), the ray meets y = 0 at x = 2.
    D3DXVECTOR4 pointLight(0, 10, 0, 1);
    D3DXMatrixShadow(&shadow, &pointLight, &plane);
    ExpectVec(Transform({1, 5, 0}, shadow), 2, 0, 0);  // half way up: twice as far out
    D3DXVECTOR4 sunDown(0, 1, 0, 0);  // light from straight above
    D3DXMatrixShadow(&shadow, &sunDown, &plane);
    ExpectVec(Transform({3, 7, -2}, shadow), 3, 0, -2);
}

TEST(D3DXMath, Planes)
{
    D3DXVECTOR3 a(0, 1, 0), b(0, 1, 1), c(1, 1, 0), p;
    D3DXPLANE plane;
    // The point order decides the normal: (b - a) x (c - a) = (0, 0, 1) x (1, 0, 0) = (0, 1, 0).
    // Swapping b and c would flip the signs of both b and d.
    D3DXPlaneFromPoints(&plane, &a, &b, &c);
    EXPECT_NEAR(plane.b, 1, 1e-6f);
    EXPECT_NEAR(plane.d, -1, 1e-6f);
    D3DXVECTOR3 top(2, 5, 3), bottom(2, -3, 3);
    ASSERT_NE(D3DXPlaneIntersectLine(&p, &plane, &top, &bottom), nullptr);
    ExpectVec(p, 2, 1, 3);
    D3DXVECTOR3 side(4, 5, 3);
    // Both ends have y = 5, so the line runs parallel to the plane and there is no point to
    // return.
    EXPECT_EQ(D3DXPlaneIntersectLine(&p, &plane, &top, &side), nullptr);
    EXPECT_NEAR(D3DXPlaneDotCoord(&plane, &top), 4, 1e-6f);
}

TEST(D3DXMath, QuaternionsMatchMatrices)
{
    D3DXVECTOR3 axis(1, 2, 3);
    D3DXQUATERNION q, r, product, back;
    D3DXQuaternionRotationAxis(&q, &axis, 0.9f);
    D3DXMATRIX fromAxis, fromQ;
    D3DXMatrixRotationAxis(&fromAxis, &axis, 0.9f);
    ExpectMatrixNear(*D3DXMatrixRotationQuaternion(&fromQ, &q), fromAxis);
    D3DXQuaternionRotationMatrix(&back, &fromAxis);
    // q and -q are the same rotation, and the conversion from a matrix may give either, hence the
    // absolute value.
    EXPECT_NEAR(std::fabs(D3DXQuaternionDot(&back, &q)), 1, 1e-5f);
    // Multiply(q, r) turns by q first, as the matrix product does.
    D3DXVECTOR3 zAxis(0, 0, 1);
    D3DXQuaternionRotationAxis(&r, &zAxis, -0.4f);
    D3DXQuaternionMultiply(&product, &q, &r);
    D3DXMATRIX mr, mp;
    D3DXMatrixRotationQuaternion(&mr, &r);
    ExpectMatrixNear(*D3DXMatrixRotationQuaternion(&mp, &product), fromAxis * mr);
}

TEST(D3DXMath, SlerpTakesTheShorterArc)
{
    D3DXVECTOR3 yAxis(0, 1, 0);
    D3DXQUATERNION a, b, half, expected;
    D3DXQuaternionIdentity(&a);
    D3DXQuaternionRotationAxis(&b, &yAxis, kPi / 2);
    D3DXQuaternionSlerp(&half, &a, &b, 0.5f);
    D3DXQuaternionRotationAxis(&expected, &yAxis, kPi / 4);
    EXPECT_NEAR(D3DXQuaternionDot(&half, &expected), 1, 1e-5f);
    D3DXQUATERNION negB = -b;  // the same rotation written the other way round
    D3DXQuaternionSlerp(&half, &a, &negB, 0.5f);
    // a and negB have a negative dot product, so Slerp must flip one to avoid the long way round.
    // No absolute value here: the result also has to keep the sign of a.
    EXPECT_NEAR(D3DXQuaternionDot(&half, &expected), 1, 1e-5f);
}

TEST(D3DXMath, CurvesMeetTheirControlPoints)
{
    D3DXVECTOR3 p0(0, 0, 0), p1(1, 0, 0), p2(2, 1, 0), p3(3, 1, 0), t1(1, 0, 0), t2(0, 3, 0), out;
    ExpectVec(*D3DXVec3Hermite(&out, &p1, &t1, &p2, &t2, 0), 1, 0, 0);
    ExpectVec(*D3DXVec3Hermite(&out, &p1, &t1, &p2, &t2, 1), 2, 1, 0);
    ExpectVec(*D3DXVec3CatmullRom(&out, &p0, &p1, &p2, &p3, 0), 1, 0, 0);
    ExpectVec(*D3DXVec3CatmullRom(&out, &p0, &p1, &p2, &p3, 1), 2, 1, 0);
    // At the middle the weights are -1, 9, 9, -1 over 16: x = (9 + 18 - 3) / 16 = 1.5 and y = (9 -
    // 1) / 16 = 0.5.
    ExpectVec(*D3DXVec3CatmullRom(&out, &p0, &p1, &p2, &p3, 0.5f), 1.5f, 0.5f, 0);
}

TEST(D3DXMath, VectorsAndColours)
{
    D3DXVECTOR3 a(1, 2, 3), b(4, 5, 6), out;
    ExpectVec(*D3DXVec3Cross(&out, &a, &b), -3, 6, -3);
    EXPECT_EQ(D3DXVec3Dot(&a, &b), 32);
    D3DXVECTOR3 zero(0, 0, 0);
    // A zero vector has no direction; the result is zero instead of a division by its length.
    ExpectVec(*D3DXVec3Normalize(&out, &zero), 0, 0, 0);
    D3DXMATRIX t;
    D3DXMatrixTranslation(&t, 5, 5, 5);
    // Normals transform with w = 0, so the translation has no effect.
    ExpectVec(*D3DXVec3TransformNormal(&out, &a, &t), 1, 2, 3);
    D3DXCOLOR c(0x80FF4000u);
    EXPECT_NEAR(c.a, 128 / 255.0f, 1e-6f);
    EXPECT_EQ(c.r, 1.0f);
    EXPECT_EQ(static_cast<DWORD>(c), 0x80FF4000u);
    // Channels are clamped before packing: 2 becomes FF and -1 becomes 00. 0.5 * 255 = 127.5
    // rounds up to 80 hex.
    EXPECT_EQ(static_cast<DWORD>(D3DXCOLOR(2.0f, -1.0f, 0.5f, 1.0f)), 0xFFFF0080u);
}

}  // namespace
