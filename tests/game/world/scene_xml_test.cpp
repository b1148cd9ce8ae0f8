#include "game/world/named_constants.h"

#include <gtest/gtest.h>

#include <string>

TEST(NamedConstants, NamesGiveTheirValuesWithoutRegardToCase)
{
    const struct {
        const char* name;
        int value;
    } cases[] = {
        {"0", 0},
        {"30", 30},
        {"true", 1},
        {"FALSE", 0},
        {"D3DBLEND_BOTHINVSRCALPHA", 13},
        {"D3DRS_ZENABLE", 7},
        {"d3drs_alphablendenable", 27},
        {"D3DRS_WRAP7", 135},
        {"D3DRS_NORMALORDER", 173},
        {"D3DTSS_ADDRESSU", 13},
        {"D3DTSS_RESULTARG", 28},
        {"D3DTOP_MODULATE2X", 5},
        {"D3DTOP_LERP", 26},
        {"D3DTADDRESS_MIRRORONCE", 5},
        {"NX_JOINT_PRISMATIC", 0},
        {"NX_JOINT_POINT_IN_PLANE", 5},
        {"NX_JOINT_D6", 9},
        {"revolute", 1},
        {"NX_JF_VISUALIZATION", 2},
        {"CHARSET", 1},
        {"ANSI_CHARSET", 0},
        {"HANGEUL_CHARSET", 129},
        {"RUSSIAN_CHARSET", 204},
        // Not in the table.
        {"NONE", -1},
        {"31", -1},
        {"", -1},
        {"D3DRS_", -1},
    };
    for (const auto& c : cases)
        EXPECT_EQ(LookupNamedConstant(c.name), c.value) << c.name;
    EXPECT_EQ(LookupNamedConstant(nullptr), -1);
}

TEST(NamedConstants, EveryNameIsFoundAtItsOwnRowOrAnEarlierOneOfTheSameValue)
{
    for (int i = 0; i < g_NamedConstantCount; ++i) {
        const NamedConstant& row = g_NamedConstants[i];
        EXPECT_EQ(LookupNamedConstant(row.name), row.value) << row.name;
    }
}

TEST(NumberReaders, Vec3KeepsMissingNumbersAndQuatPutsTheFirstNumberLast)
{
    float v[3] = {7, 8, 9};
    EXPECT_EQ(ParseVec3("1 2", v), 0);
    EXPECT_FLOAT_EQ(v[0], 1);
    EXPECT_FLOAT_EQ(v[1], 2);
    EXPECT_FLOAT_EQ(v[2], 9);
    EXPECT_EQ(ParseVec3(nullptr, v), E_FAIL);

    float q[4] = {0, 0, 0, 0};
    EXPECT_EQ(ParseQuat("0.5 1 2 3", q), 0);  // alpha first -> r, g, b, a
    EXPECT_FLOAT_EQ(q[0], 1);
    EXPECT_FLOAT_EQ(q[1], 2);
    EXPECT_FLOAT_EQ(q[2], 3);
    EXPECT_FLOAT_EQ(q[3], 0.5f);
    EXPECT_EQ(ParseQuat(nullptr, q), E_FAIL);
}
