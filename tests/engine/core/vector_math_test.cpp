/*
 * Checks the vector, matrix, quaternion, ray-box, outline and random helpers against results
 * worked out by hand. Where a function's choice of axis, row or sign matters to callers, the exact
 * numbers are pinned; elsewhere only properties such as length and right angles are tested. Many
 * cases feed in degenerate input: zero vectors, opposite directions, rays on a face, useless
 * segment lengths. The random tests share one generator, so an exact value is expected only
 * straight after seeding or where the range holds a single value.
 */
#include "engine/core/vector_math.h"

#include <climits>
#include <cmath>

#include <gtest/gtest.h>

#include "engine/core/parsing.h"
#include "engine/core/random.h"

namespace {

constexpr float kPi = 3.14159265f;

// The tolerance is absolute and applies to each component; a NaN component fails as well.
void ExpectVec(const D3DXVECTOR3& v, float x, float y, float z, float eps = 1e-5f)
{
    EXPECT_NEAR(v.x, x, eps);
    EXPECT_NEAR(v.y, y, eps);
    EXPECT_NEAR(v.z, z, eps);
}

float Length(const D3DXVECTOR3& v) { return std::sqrt(v.x * v.x + v.y * v.y + v.z * v.z); }
float Dot(const D3DXVECTOR3& a, const D3DXVECTOR3& b) { return a.x * b.x + a.y * b.y + a.z * b.z; }

TEST(PerpendicularUnit, PicksTheAxisAfterTheLargestSquare)
{
    // The helper axis e follows the largest component in the cycle x, y, z, x, and the result is v
    // x e at unit length. A zero vector has no direction and comes back as zero.
    struct Case {
        D3DXVECTOR3 v;
        D3DXVECTOR3 expected;
    } cases[] = {
        {{0, 0, 0}, {0, 0, 0}},
        {{0, 0, 5}, {0, 1, 0}},  // z largest: e = x, v x e = (0, 5, 0)
        {{3, 0, 0}, {0, 0, 1}},  // x largest: e = y
        {{0, -4, 0}, {-1, 0, 0}},  // y largest by square: e = z
        {{2, -2, 0}, {0, 0, 1}},  // tie of x and y keeps x: e = y
        {{2, 0, 2}, {-std::sqrt(0.5f), 0, std::sqrt(0.5f)}},  // z equal, not larger: x stays
    };
    for (const Case& c : cases) {
        D3DXVECTOR3 u = GetPerpendicularUnit(c.v);
        ExpectVec(u, c.expected.x, c.expected.y, c.expected.z);
    }
}

TEST(PerpendicularBasis, PicksTheHelperAxisBySignedValue)
{
    // (0, 0, 5): x against y keeps x, z wins: e = x; w = v x e = (0, 5, 0) -> (0, 1, 0).
    D3DXVECTOR3 u, w;
    GetPerpendicularBasis(D3DXVECTOR3(0, 0, 5), u, w);
    ExpectVec(w, 0, 1, 0);
    ExpectVec(u, 1, 0, 0);  // w x v = (5, 0, 0) normalised
    // (-3, 1, 0): y is larger by value: e = z; w = v x z = (1, 3, 0) / sqrt(10).
    GetPerpendicularBasis(D3DXVECTOR3(-3, 1, 0), u, w);
    // Choosing by square, as GetPerpendicularUnit does, would take x, so e = y and w = (0, 0, -1).
    // This input tells the two rules apart.
    ExpectVec(w, 1 / std::sqrt(10.0f), 3 / std::sqrt(10.0f), 0);
}

TEST(PerpendicularBasis, StraightDownStillGivesAUnitBasis)
{
    // Picked by signed value the helper axis would be y itself, which gave zero vectors.
    for (D3DXVECTOR3 v : {D3DXVECTOR3(0, -1, 0), D3DXVECTOR3(0, -7, 0), D3DXVECTOR3(-2, 0, 0),
                          D3DXVECTOR3(0, 0, -3)}) {
        D3DXVECTOR3 u, w;
        GetPerpendicularBasis(v, u, w);
        // Only lengths and right angles are checked, so these inputs do not pin which helper axis
        // is used.
        EXPECT_NEAR(Length(u), 1, 1e-5f);
        EXPECT_NEAR(Length(w), 1, 1e-5f);
        EXPECT_NEAR(Dot(u, v), 0, 1e-5f);
        EXPECT_NEAR(Dot(w, v), 0, 1e-5f);
        EXPECT_NEAR(Dot(u, w), 0, 1e-5f);
    }
}

TEST(VectorHelpers, RotateAroundAxisIsRightHanded)
{
    D3DXVECTOR3 v(1, 0, 0);
    // The function takes the cosine, which is the same for a turn and its opposite; the last
    // argument chooses between them.
    float k = std::cos(kPi / 3);
    RotateAroundAxis(v, k, D3DXVECTOR3(0, 0, 1), false);
    ExpectVec(v, k, std::sin(kPi / 3), 0);
    v = D3DXVECTOR3(1, 0, 0);
    RotateAroundAxis(v, k, D3DXVECTOR3(0, 0, 1), true);
    ExpectVec(v, k, -std::sin(kPi / 3), 0);
    // A cosine a hair above 1 from rounding leaves the vector as it was, never NaN.
    v = D3DXVECTOR3(0, 2, 0);
    // The sine of such a cosine would need the root of 1 - k * k, here about -2.4e-7.
    RotateAroundAxis(v, 1.0000001f, D3DXVECTOR3(1, 0, 0), false);
    ExpectVec(v, 0, 2, 0);
}

TEST(VectorHelpers, NormalizeAndNearZero)
{
    D3DXVECTOR3 v(3, 0, 4);
    // The return value is the length before scaling; a zero vector returns 0 and stays zero
    // instead of being divided.
    EXPECT_FLOAT_EQ(NormalizeInPlace(v), 5);
    ExpectVec(v, 0.6f, 0, 0.8f);
    D3DXVECTOR3 zero(0, 0, 0);
    EXPECT_EQ(NormalizeInPlace(zero), 0);
    EXPECT_EQ(GetNormalized(zero), zero);
    // The bound is inclusive, so exact zero passes even with a tolerance of 0.
    EXPECT_TRUE(IsNearZero(zero, 0));
    EXPECT_FALSE(IsNearZero(D3DXVECTOR3(0, 1e-7f, 0), 0));
    EXPECT_TRUE(IsNearZero(D3DXVECTOR3(0, -1e-7f, 0), 1e-6f));
    ExpectVec(GetBoxCentre({{-1, 0, 2}, {3, 4, 2}}), 1, 2, 2);
}

TEST(MatrixFromAxes, PlacesRowsByCode)
{
    // Row numbers say where a, b and their cross product land. The product's order changes with
    // the code so that row 0 x row 1 = row 2 holds for these five: code 3 has rows a, b x a, b,
    // and a x (b x a) = b.
    const D3DXVECTOR3 a(1, 0, 0), b(0, 1, 0);
    struct Case {
        int code;
        int firstRow, secondRow, thirdRow;
        D3DXVECTOR3 third;
    } cases[] = {
        {1, 0, 1, 2, {0, 0, 1}},  // a x b
        {2, 1, 0, 2, {0, 0, -1}},  // b x a
        {3, 0, 2, 1, {0, 0, -1}},  // b x a into row 1
        {4, 2, 1, 0, {0, 0, -1}},  // b x a into row 0
        {5, 1, 2, 0, {0, 0, 1}},  // a x b into row 0
    };
    for (const Case& c : cases) {
        // The 9s make a row that was not written fail the comparison.
        D3DXVECTOR3 rows[3] = {{9, 9, 9}, {9, 9, 9}, {9, 9, 9}};
        MatrixFromAxes(a, b, rows, c.code);
        EXPECT_EQ(rows[c.firstRow], a) << c.code;
        EXPECT_EQ(rows[c.secondRow], b) << c.code;
        ExpectVec(rows[c.thirdRow], c.third.x, c.third.y, c.third.z);
    }
    D3DXVECTOR3 rows[3] = {{9, 9, 9}, {9, 9, 9}, {9, 9, 9}};
    // A negative code turns a round: row 0 is -a, and row 2 is what (-a) x b gives.
    MatrixFromAxes(a, b, rows, -1);
    EXPECT_EQ(rows[0], -a);
    ExpectVec(rows[2], 0, 0, -1);
    D3DXVECTOR3 untouched[3] = {{9, 9, 9}, {9, 9, 9}, {9, 9, 9}};
    // Codes out of range must write nothing. Cut to a signed byte, 255 would pass for -1 and -255
    // for 1, and INT_MIN has no positive counterpart to negate into.
    for (int code : {255, 0, 6, -6, -255, INT_MIN, INT_MAX}) {
        MatrixFromAxes(a, b, untouched, code);
        for (const D3DXVECTOR3& row : untouched) EXPECT_EQ(row, D3DXVECTOR3(9, 9, 9)) << code;
    }
}

TEST(BuildFrameFromDirection, WritesThreeRowsOnly)
{
    znMatrix m;
    m._14 = 7;
    m._41 = 5;
    BuildFrameFromDirection(D3DXVECTOR3(0, 0, 2), &m);
    ExpectVec(m.GetRow(0), 1, 0, 0);
    // Row 1 keeps length 2, so the result is a pure rotation only for a unit v. Rows 0 and 2 are
    // the u and w of GetPerpendicularBasis.
    ExpectVec(m.GetRow(1), 0, 0, 2);  // v as given
    ExpectVec(m.GetRow(2), 0, 1, 0);
    EXPECT_EQ(m._14, 7);
    EXPECT_EQ(m._41, 5);
    BuildFrameFromDirection(D3DXVECTOR3(0, 0, 2), nullptr);
}

TEST(IntersectRayBox, SlabTest)
{
    znBox box{{-1, -1, -1}, {1, 1, 1}};
    float tn = 0, tf = 0;
    // Near and far are the ray parameters where it enters and leaves: from x = -5 the faces at -1
    // and 1 lie 4 and 6 steps away.
    EXPECT_TRUE(IntersectRayBox(box, {-5, 0, 0}, {1, 0, 0}, &tn, &tf));
    EXPECT_FLOAT_EQ(tn, 4);
    EXPECT_FLOAT_EQ(tf, 6);
    EXPECT_FALSE(IntersectRayBox(box, {-5, 2, 0}, {1, 0, 0}, &tn, &tf));  // parallel, outside
    // Distances count in lengths of the direction, not in world units: 1 unit along a direction of
    // length 2 is 0.5.
    EXPECT_TRUE(IntersectRayBox(box, {0, 0, 0}, {0, 0, -2}, &tn, &tf));  // inside: near < 0
    EXPECT_FLOAT_EQ(tn, -0.5f);
    EXPECT_FLOAT_EQ(tf, 0.5f);
    EXPECT_TRUE(IntersectRayBox(box, {0, 5, 0}, {0, -1, 0}, nullptr, nullptr));
}

TEST(IntersectRayBox, RayStartingOnAFaceGivesNumbers)
{
    // A drop falling straight down from a point on the box's side faces: 0 * infinity before.
    znBox box{{-1, -1, -1}, {1, 1, 1}};
    float tn = NAN, tf = NAN;
    ASSERT_TRUE(IntersectRayBox(box, {-1, 5, 1}, {0, -1, 0}, &tn, &tf));
    EXPECT_FLOAT_EQ(tn, 4);
    EXPECT_FLOAT_EQ(tf, 6);
    // On an axis the ray does not move along, the faces themselves count as inside, but 0.001
    // beyond is a miss.
    EXPECT_FALSE(IntersectRayBox(box, {-1.001f, 5, 0}, {0, -1, 0}, &tn, &tf));
}

TEST(Matrix, IdentityTranslationDiagonalAndRows)
{
    znMatrix m;
    EXPECT_TRUE(D3DXMatrixIsIdentity(&m));
    m.SetTranslation(D3DXVECTOR3(1, 2, 3));
    ExpectVec(m.GetTranslation(), 1, 2, 3);
    EXPECT_EQ(m._44, 1);
    // The translation sits in _41 to _43, yet row 3 reads as zero, so it must be fetched with
    // GetTranslation.
    ExpectVec(m.GetRow(3), 0, 0, 0);  // only rows 0 to 2
    // This replaces the whole matrix, which is why the translation set above is gone at _41.
    m.SetDiagonal(2, 3, 4, 5);
    EXPECT_EQ(m._11, 2);
    EXPECT_EQ(m._44, 5);
    EXPECT_EQ(m._41, 0);
}

TEST(Matrix, InvertMatrixInvertsARigidTransform)
{
    D3DXMATRIX rotation, translation, view;
    D3DXMatrixRotationYawPitchRoll(&rotation, 0.3f, -0.7f, 1.1f);
    D3DXMatrixTranslation(&translation, 4, -2, 9);
    view = rotation * translation;
    // The inversion works in place, so view is kept for the product.
    D3DXMATRIX inverse = view;
    InvertMatrix(inverse);
    D3DXMATRIX product = view * inverse;
    for (int i = 0; i < 4; ++i)
        for (int j = 0; j < 4; ++j) EXPECT_NEAR(product.m[i][j], i == j ? 1 : 0, 1e-5f);
    // Without dividing: a scaling by 2 gives the adjugate, 8 times the inverse.
    D3DXMATRIX scale;
    D3DXMatrixScaling(&scale, 2, 2, 2);
    InvertMatrix(scale);
    // The adjugate holds 2 * 2 * 1 = 4 and 2 * 2 * 2 = 8, where the true inverse has 0.5 and 1.
    // The result is an inverse only when the determinant is 1, as for rotation with translation.
    EXPECT_FLOAT_EQ(scale._11, 4);
    EXPECT_FLOAT_EQ(scale._44, 8);
}

TEST(Quaternion, AxisAngleRotationKeepsLength)
{
    znQuaternion q;
    EXPECT_EQ(q.w, 1);
    q.SetFromAxisAngle(0, 0, 1, kPi / 2);
    D3DXVECTOR3 v(1, 0, 0);
    q.Rotate(v);
    ExpectVec(v, 0, 1, 0);
    // This axis is not of unit length; the rotated vector must still keep its length, sqrt(9 + 16
    // + 144) = 13.
    q.SetFromAxisAngle(1, 2, -0.5f, 1.3f);
    D3DXVECTOR3 w(3, -4, 12);
    q.Rotate(w);
    EXPECT_NEAR(Length(w), 13, 1e-4f);
    D3DXVECTOR3 zero(0, 0, 0);
    q.Rotate(zero);
    EXPECT_EQ(zero, D3DXVECTOR3(0, 0, 0));
    // A zero axis counts as length 1.
    q.SetFromAxisAngle(0, 0, 0, 1.0f);
    // The half angle alone would give w = cos(0.5), about 0.878, with no vector part; at unit
    // length that is w = 1, no rotation.
    EXPECT_NEAR(q.w, 1, 1e-6f);
}

TEST(Quaternion, SetFromTwoVectors)
{
    // Components are listed w first. Opposite vectors have a zero cross product and so no axis of
    // their own; the two half-turn cases pin which perpendicular axis is taken.
    struct Case {
        D3DXVECTOR3 a, b;
        znQuaternion expected;
    } cases[] = {
        {{1, 0, 0}, {1, 0, 0}, {1, 0, 0, 0}},
        {{1, 0, 0}, {-1, 0, 0}, {0, 0, 1, 0}},  // half turn about y
        {{0, 0, 1}, {0, 0, -1}, {0, -1, 0, 0}},  // half turn about -x
        {{1, 0, 0}, {0, 1, 0}, {std::sqrt(0.5f), 0, 0, std::sqrt(0.5f)}},
    };
    for (const Case& c : cases) {
        znQuaternion q;
        q.SetFromTwoVectors(c.a, c.b);
        EXPECT_NEAR(q.w, c.expected.w, 1e-6f);
        EXPECT_NEAR(q.x, c.expected.x, 1e-6f);
        EXPECT_NEAR(q.y, c.expected.y, 1e-6f);
        EXPECT_NEAR(q.z, c.expected.z, 1e-6f);
        // q and -q rotate alike, so the components above fix the sign, while this checks that a
        // really lands on b.
        D3DXVECTOR3 v = c.a;
        q.Rotate(v);
        ExpectVec(v, c.b.x, c.b.y, c.b.z, 1e-5f);
    }
}

TEST(Quaternion, NormaliseAndInverse)
{
    znQuaternion q(0, 0, 0, 0);
    EXPECT_EQ(q.Normalise(), 1);
    q = znQuaternion(2, 0, 0, 0);
    // The return value is the factor applied, 1 / 2, not the length as with NormalizeInPlace; a
    // zero quaternion gives 1.
    EXPECT_FLOAT_EQ(q.Normalise(), 0.5f);
    EXPECT_FLOAT_EQ(q.w, 1);
    znQuaternion r(0, 0, 3, 4), inverse;
    inverse.Inverse(r);
    // r has length 5, and the result is its conjugate at unit length: -3 / 5 and -4 / 5.
    EXPECT_FLOAT_EQ(inverse.y, -0.6f);
    EXPECT_FLOAT_EQ(inverse.z, -0.8f);
}

TEST(Outlines, PointCounts)
{
    // The list starts with three points to show that old contents are replaced, not added to.
    std::vector<D3DXVECTOR3> points(3);
    const D3DXVECTOR3 up(0, 1, 0), origin(0, 0, 0);
    OutlineCircle(1, origin, points, 3, up);  // n = round(2.59) = 3
    // A circle of n segments gives n + 2 points, here 3 + 2.
    EXPECT_EQ(points.size(), 5u);
    EXPECT_EQ(points.front(), points.back());
    OutlineCircle(1, origin, points, 7, up);  // n = 1
    EXPECT_TRUE(points.empty());
    // n = round(2 pi + 0.5) = 7
    OutlineCapsule(1, origin, D3DXVECTOR3(5, 0, 0), points, 1, up);
    EXPECT_EQ(points.size(), 2u * 7 + 4);
    OutlineCapsule(1, origin, origin, points, 1, up);
    // With both ends at one place there is no axis to build caps around, and two points remain.
    EXPECT_EQ(points.size(), 2u);
    OutlineCylinder(1, origin, D3DXVECTOR3(0, 0, 4), points, 1, up);
    EXPECT_EQ(points.size(), 7u + 7);
    EXPECT_EQ(OutlineSegmentCount(1, 1), 7);
}

TEST(Outlines, CirclePointsLieOnTheCircle)
{
    std::vector<D3DXVECTOR3> points;
    const D3DXVECTOR3 centre(2, 3, 4), normal(0, 0, 1);
    OutlineCircle(2, centre, points, 0.5f, normal);
    // An empty list would let the loop below pass without checking a single point.
    ASSERT_GT(points.size(), 3u);
    for (const D3DXVECTOR3& p : points) {
        EXPECT_NEAR(Length(p - centre), 2, 1e-4f);
        EXPECT_NEAR(p.z, 4, 1e-4f);
    }
}

TEST(Outlines, BadSegmentLengthsGiveNoEndlessCount)
{
    std::vector<D3DXVECTOR3> points;
    const D3DXVECTOR3 up(0, 1, 0), origin(0, 0, 0);
    // A length of 1e-30 asks for about 6.3e30 segments. Turning a float that large, or NaN, into
    // an int is undefined in C++, so the limit has to act before the conversion.
    for (float length : {0.0f, -1.0f, NAN, 1e-30f}) {
        int n = OutlineSegmentCount(1, length);
        EXPECT_GE(n, 0);
        EXPECT_LE(n, kMaxOutlineSegments);
        OutlineCircle(1, origin, points, length, up);
        EXPECT_LE(points.size(), size_t(kMaxOutlineSegments) + 2);
        OutlineCapsule(1, origin, D3DXVECTOR3(1, 0, 0), points, length, up);
        EXPECT_LE(points.size(), size_t(kMaxOutlineSegments) * 2 + 4);
    }
    OutlineCircle(1, origin, points, 0, up);
    EXPECT_TRUE(points.empty());
}

TEST(Outlines, Box)
{
    std::vector<D3DXVECTOR3> points;
    // One zero extent is enough to give no outline.
    OutlineBox(D3DXVECTOR3(0, 1, 1), points);
    EXPECT_TRUE(points.empty());
    OutlineBox(D3DXVECTOR3(2, 4, 6), points);
    ASSERT_EQ(points.size(), 16u);
    // The argument is the full size of a box centred on the origin, so corners lie at half of it:
    // 1, 2 and 3.
    ExpectVec(points[0], -1, -2, -3);
    ExpectVec(points[7], 1, 2, 3);
    ExpectVec(points[15], -1, -2, 3);
}

TEST(Random, SequenceAndRanges)
{
    zn::srand(1);
    // These are the well-known first values of the Windows C runtime's rand for seed 1.
    EXPECT_EQ(zn::rand(), 41);
    EXPECT_EQ(zn::rand(), 18467);
    EXPECT_EQ(zn::rand(), 6334);
    zn::srand(7);
    for (int i = 0; i < 2000; ++i) {
        // RandomInt can return both ends, but RandomFloat stays below its upper one: at most -2 +
        // 5 * 32767 / 32768, about 2.9998.
        int r = RandomInt(0, 1);
        EXPECT_TRUE(r == 0 || r == 1);
        float f = RandomFloat(-2, 3);
        EXPECT_GE(f, -2);
        EXPECT_LT(f, 3);
        EXPECT_EQ(RandomFloat(2, 2), 2);
    }
    // The values follow one expression: a + (b - a) * rand() / 32768.
    zn::srand(1);
    EXPECT_FLOAT_EQ(RandomFloat(0, 32768), 41);
    // Seeding again brings back 41 as the next draw.
    zn::srand(1);
    EXPECT_EQ(RandomInt(0, 2), 0);  // 41 / 16384 rounds to 0
    // Ranges at the 32-bit limits (parsed numbers saturate there) stay whole numbers.
    EXPECT_EQ(RandomInt(INT_MAX, INT_MAX), INT_MAX);
    EXPECT_EQ(RandomInt(INT_MIN, INT_MIN), INT_MIN);
    int ranged = 0;
    // The second number saturates to INT_MAX, so both ends are equal and the result is certain.
    EXPECT_EQ(ParseInts("rnd(2147483647 9999999999)", &ranged, 1, nullptr), 1);
    EXPECT_EQ(ranged, INT_MAX);
}

}  // namespace
