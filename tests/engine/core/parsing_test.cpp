/*
 * Feeds attribute texts to the parsers for number lists, colours and switches, then checks that a
 * znVariant keeps its number and text forms in agreement. A list parser fills an array, returns
 * how many values it read and sets the rest to 0. Random values come from one seeded generator, so
 * those tests seed it, draw the expected number, seed it again with the same value and then parse.
 * Any extra draw in between would shift the results.
 */
#include "engine/core/parsing.h"

#include <cfloat>
#include <climits>
#include <string>

#include <gtest/gtest.h>

#include "engine/core/random.h"
#include "engine/core/variant.h"

namespace {

TEST(ParseFloats, ListsAndSeparators)
{
    // The array starts with 9s, so a 0 found later in an unused place must have been written by
    // the parser.
    float v[4] = {9, 9, 9, 9};
    EXPECT_EQ(ParseFloats("1 2 3", v, 2, nullptr), 2);
    EXPECT_EQ(v[0], 1);
    EXPECT_EQ(v[1], 2);
    EXPECT_EQ(ParseFloats("1 2 3", v, 4, nullptr), 3);
    EXPECT_EQ(v[3], 0);
    // Brackets separate values just as spaces do, and runs of them produce no empty values. A
    // comma is part of its token and merely ends the number there.
    EXPECT_EQ(ParseFloats("(0.5, 1)", v, 2, nullptr), 2);  // "0.5," reads 0.5
    EXPECT_FLOAT_EQ(v[0], 0.5f);
    EXPECT_EQ(v[1], 1);
    EXPECT_EQ(ParseFloats("  -2.5e1((3))x", v, 4, nullptr), 3);  // "x" is a token reading 0
    EXPECT_EQ(v[0], -25);
    EXPECT_EQ(v[1], 3);
    EXPECT_EQ(v[2], 0);
    EXPECT_EQ(ParseFloats("", v, 2, nullptr), 0);
    EXPECT_EQ(ParseFloats(nullptr, v, 2, nullptr), 0);
}

TEST(ParseFloats, DecimalOnlyWhateverTheRuntime)
{
    // The standard strtod would accept hex, inf and nan. Here "0x10" stops at the x and reads 0,
    // and a value too large for a float becomes FLT_MAX with its sign, never infinity.
    struct Case {
        const char* text;
        float value;
    } cases[] = {
        {"0x10", 0},       {"inf", 0},          {"nan", 0},   {"+.5", 0.5f}, {"7e", 7},
        {"1e40", FLT_MAX}, {"-1e40", -FLT_MAX}, {"1e-60", 0}, {"3.", 3},     {"-", 0},
    };
    for (const Case& c : cases) {
        // Starting from -1 shows that a result of 0 was really stored.
        float v = -1;
        EXPECT_EQ(ParseFloats(c.text, &v, 1, nullptr), 1) << c.text;
        EXPECT_EQ(v, c.value) << c.text;
    }
    // Beyond even a double's range, in either notation: the size decides, not the spelling.
    const std::string zeros(400, '0');
    // Digits and exponent have to be weighed together. "0.", 400 zeros and "1e800" is 1e-401 times
    // 1e800, or 1e399, which is too large and gives FLT_MAX. A 1 with 400 zeros and "e-900" is
    // 1e-500, which gives 0.
    const struct {
        std::string text;
        float value;
    } far[] = {
        {"0." + zeros + "1", 0},
        {"-0." + zeros + "5", 0},
        {"1" + zeros, FLT_MAX},
        {"-1" + zeros, -FLT_MAX},
        {"0." + zeros + "1e800", FLT_MAX},
        {"1" + zeros + "e-900", 0},
        {"1e-400", 0},
        {"1e400", FLT_MAX},
    };
    for (const auto& c : far) {
        float v = -1;
        EXPECT_EQ(ParseFloats(c.text.c_str(), &v, 1, nullptr), 1) << c.text;
        EXPECT_EQ(v, c.value) << c.text;
    }
}

TEST(ParseInts, SaturateAtThirtyTwoBits)
{
    int v[3];
    // Both large values lie beyond 32 bits and stop at the nearest limit instead of wrapping
    // round. The fraction of 12.7 is cut off, not rounded.
    EXPECT_EQ(ParseInts("3000000000 -3000000000 12.7", v, 3, nullptr), 3);
    EXPECT_EQ(v[0], INT_MAX);
    EXPECT_EQ(v[1], INT_MIN);
    EXPECT_EQ(v[2], 12);
}

TEST(ParseInts, RandomFromTheRangeTable)
{
    // The table lists all lows first and then all highs, so for two values the second one pairs
    // ranges[1] with ranges[3], 10 to 20.
    const int ranges[] = {1, 10, 5, 20};  // lows 1 and 10, highs 5 and 20
    int v[2];
    zn::srand(3);
    int expected = RandomInt(1, 5);
    zn::srand(3);
    EXPECT_EQ(ParseInts("rnd 7", v, 2, ranges), 2);
    EXPECT_EQ(v[0], expected);
    EXPECT_EQ(v[1], 7);
    zn::srand(3);
    expected = RandomInt(10, 20);
    zn::srand(3);
    // The range follows the position in the list, not the number of rnd words before it. The plain
    // 7 draws nothing, so the single draw after seeding matches.
    EXPECT_EQ(ParseInts("7 RND", v, 2, ranges), 2);  // at the very end, with a table
    EXPECT_EQ(v[1], expected);
}

TEST(ParseFloats, InlineRandomRanges)
{
    float v[3];
    zn::srand(11);
    float expected = RandomFloat(2, 4);
    zn::srand(11);
    EXPECT_EQ(ParseFloats("rnd(2 4) 9", v, 2, nullptr), 2);
    EXPECT_EQ(v[0], expected);
    EXPECT_EQ(v[1], 9);
    EXPECT_EQ(ParseFloats("rnd(2 4)", v, 3, nullptr), 1);  // the text ends after the range
    // With neither a table nor a range of its own, rnd still counts as a value.
    EXPECT_EQ(ParseFloats("1 rnd", v, 3, nullptr), 2);  // rnd at the end reads 0
    EXPECT_EQ(v[1], 0);
    EXPECT_EQ(ParseFloats("rnd(5)", v, 1, nullptr), 1);  // one value only: 0
    EXPECT_EQ(v[0], 0);
}

TEST(ParseFloats, NestedRangesDrawInnerFirst)
{
    zn::srand(5);
    // The result of the inner range is the low end of the outer one, so these two draws must stay
    // in this order.
    float inner = RandomFloat(1, 2);
    float outer = RandomFloat(inner, 10);
    zn::srand(5);
    float v[2];
    EXPECT_EQ(ParseFloats("rnd(rnd(1 2) 10) 4", v, 2, nullptr), 2);
    EXPECT_EQ(v[0], outer);
    EXPECT_EQ(v[1], 4);
}

TEST(ParseFloats, DeepNestingIsCutOff)
{
    std::string text;
    // The depth is limited, so text like this can't use up the stack. It still counts as one
    // value, which reads 0.
    for (int i = 0; i < 100000; ++i) text += "rnd(";
    text += "1 2";
    float v[2] = {5, 5};
    EXPECT_EQ(ParseFloats((text + " 3").c_str(), v, 1, nullptr), 1);
    EXPECT_EQ(v[0], 0);
    // Values after a range at the limit are still read in place.
    std::string limit;
    // The <= opens one range more than the limit, and only kMaxRandomNesting of them are closed
    // again. The 8 must still arrive as the second value, so skipping the range that is too deep
    // may not lose the place in the text.
    for (int i = 0; i <= kMaxRandomNesting; ++i) limit += "rnd(";
    limit += "1 2";
    for (int i = 0; i < kMaxRandomNesting; ++i) limit += " 3)";
    limit += " 8";
    EXPECT_EQ(ParseFloats(limit.c_str(), v, 2, nullptr), 2);
    EXPECT_EQ(v[1], 8);
}

TEST(ParseFloats, CursorFormsAndWideText)
{
    // The list forms move the cursor past what they read, so the second call goes on at 3.
    const char* cursor = "1 2 3 4";
    float v[2];
    EXPECT_EQ(ParseFloatList(&cursor, v, 2, nullptr), 2);
    EXPECT_EQ(ParseFloatList(&cursor, v, 2, nullptr), 2);
    EXPECT_EQ(v[0], 3);
    EXPECT_EQ(v[1], 4);
    int w[3];
    EXPECT_EQ(ParseIntsW(u"(4 -5) 6x", w, 3, nullptr), 3);
    EXPECT_EQ(w[1], -5);
    EXPECT_EQ(w[2], 6);
    EXPECT_EQ(ParseFloatsW(u"0.25", v, 1, nullptr), 1);
    EXPECT_EQ(v[0], 0.25f);
}

TEST(ParseColor, HexAndFourNumbers)
{
    // Four numbers are alpha, red, green and blue: 255 16 32 48 gives FF, 10, 20, 30. Three
    // numbers give 0, not a partly filled colour. The hex form has to begin at the first
    // character, so a leading space gives 0 too.
    struct Case {
        const char* text;
        uint32_t colour;
    } cases[] = {
        {"0xFF102030", 0xFF102030u},
        {"0Xff102030", 0xFF102030u},
        {"255 16 32 48", 0xFF102030u},
        {"255 16 32", 0},
        {" 0xFF102030", 0},
        {"1x23456789", 1},
        {"0 300 0 0", 0x012C0000u},  // 300 spills into the alpha byte
        {"(128 rnd(0 1) 0 0)", 0x80000000u},
    };
    for (const Case& c : cases) EXPECT_EQ(ParseColor(c.text), c.colour) << c.text;
    EXPECT_EQ(ParseColor(nullptr), 0u);
    EXPECT_EQ(ParseColorW(u"0x80FFFFFF"), 0x80FFFFFFu);
}

TEST(ParseBool, TwoSeparateWordLists)
{
    // The two functions are not opposites. A word on neither list, such as "maybe" or "on " with
    // its space, is false in both, which lets a caller tell an unknown word from a plain no.
    struct Case {
        const char* text;
        bool isTrue, isFalse;
    } cases[] = {{"ON", true, false},   {"yes", true, false},   {"1", true, false},
                 {"True", true, false}, {"off", false, true},   {"NO", false, true},
                 {"0", false, true},    {"false", false, true}, {"maybe", false, false},
                 {"", false, false},    {"on ", false, false}};
    for (const Case& c : cases) {
        EXPECT_EQ(ParseBoolTrue(c.text), c.isTrue) << c.text;
        EXPECT_EQ(ParseBoolFalse(c.text), c.isFalse) << c.text;
    }
    EXPECT_FALSE(ParseBoolTrue(nullptr));
    EXPECT_FALSE(ParseBoolFalse(nullptr));
}

TEST(Variant, KeepsEveryFormInStep)
{
    znVariant v("12.7");
    EXPECT_EQ(v.m_Type, znVariant::kString);
    EXPECT_EQ(v.m_Int, 12);
    EXPECT_FLOAT_EQ(v.GetFloat(), 12.7f);
    EXPECT_TRUE(v.GetBool());
    EXPECT_EQ(v.WString(), u"12.7");
    v.SetCString("true");
    EXPECT_EQ(v.m_Int, 0);
    // The switch value follows the number read from the text, not the word list, so "true" set as
    // a string is false.
    EXPECT_FALSE(v.GetBool());
    v.SetCString("0x10");
    EXPECT_EQ(v.m_Int, 0);
    v.SetCString(nullptr);
    EXPECT_EQ(v.m_Type, znVariant::kString);
    EXPECT_STREQ(v.GetString(), "");

    // A float rounds to the nearest whole number, and a half goes to the even one: 2.5 gives 2 and
    // 3.5 gives 4. Text is cut instead, as 12.7 gave 12 above. The text form has five decimals; a
    // null here skips that check.
    struct FloatCase {
        float x;
        int whole;
        const char* text;
    } floats[] = {{2.5f, 2, "2.50000"},
                  {3.5f, 4, "3.50000"},
                  {-0.25f, 0, "-0.25000"},
                  {1e10f, INT_MAX, nullptr}};
    for (const FloatCase& c : floats) {
        v.SetFloat(c.x);
        EXPECT_EQ(v.m_Int, c.whole) << c.x;
        if (c.text) {
            EXPECT_STREQ(v.GetString(), c.text);
        }
    }

    v.SetBool(true);
    EXPECT_EQ(v.m_Int, 1);
    EXPECT_EQ(v.GetFloat(), 1.0f);
    EXPECT_STREQ(v.GetString(), "true");
    EXPECT_EQ(v.WString(), u"true");
    v.SetInt(-42);
    EXPECT_STREQ(v.GetString(), "-42");
    EXPECT_TRUE(v.GetBool());

    v.SetWString(u"caf\u00e9 7");
    EXPECT_EQ(v.m_Type, znVariant::kWString);
    EXPECT_EQ(v.m_Int, 0);
    // Each form is derived from the wide text that was set. The leading letters make the number 0,
    // although a 7 follows.
    EXPECT_EQ(v.String(), "caf\xe9 7");  // the ANSI code page
    znVariant copy = v;
    EXPECT_EQ(copy.WString(), v.WString());
    EXPECT_EQ(copy.m_Type, znVariant::kWString);
}

}  // namespace
