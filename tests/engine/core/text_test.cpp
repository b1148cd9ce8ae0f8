/*
 * Covers the text helpers: conversion between narrow and wide strings, lower-casing, guessing a
 * file's encoding, the set of characters in use, and turning a key press into a character.
 * Encoding 1 stands for UTF-8 and 2 for the ANSI code page, both in what detection returns and in
 * what znCharSet takes. Failed conversions return false and leave an empty output. The expected
 * bytes assume that the ANSI code page is 1252.
 */
#include "engine/core/text.h"

#include <cstdio>
#include <string>

#include <gtest/gtest.h>
#include <tinyxml.h>

#include "engine/core/char_set.h"
#include "tests/support/test_support.h"

namespace {

TEST(Conversions, StrictAsTheWindowsOnes)
{
    // The old content shows that a failed call clears the output instead of leaving it alone.
    std::u16string wide = u"junk";
    EXPECT_FALSE(ToWide("", wide, CP_UTF8));
    EXPECT_TRUE(wide.empty());
    EXPECT_FALSE(ToWide(static_cast<const char*>(nullptr), wide, CP_ACP));
    EXPECT_TRUE(ToWide("caf\xc3\xa9", wide, CP_UTF8));
    EXPECT_EQ(wide, u"caf\u00e9");
    EXPECT_FALSE(ToWide("caf\xe9", wide, CP_UTF8));  // a 1252 byte is no UTF-8
    EXPECT_TRUE(wide.empty());
    EXPECT_TRUE(ToWide("caf\xe9 \x80", wide, CP_ACP));
    EXPECT_EQ(wide, u"caf\u00e9 \u20ac");

    std::string narrow = "junk";
    EXPECT_FALSE(ToNarrow(u"", narrow, CP_ACP));
    EXPECT_TRUE(narrow.empty());
    EXPECT_TRUE(ToNarrow(u"\u20ac\u4e2d", narrow, CP_ACP));
    EXPECT_EQ(narrow, "\x80?");  // what 1252 cannot hold takes the default character
    WCHAR unit = 0;
    EXPECT_TRUE(CharToWide(0xE9, unit, CP_ACP));
    EXPECT_EQ(unit, u'\u00e9');
}

TEST(Conversions, LowerCasingIsAsciiOnly)
{
    std::u16string out;
    // Only A to Z change. Lower-casing by full Unicode rules would turn U+00C4 into U+00E4 and so
    // yield a different key.
    ToLowerKey(u"DPNG\u00c4", out);
    EXPECT_EQ(out, u"dpng\u00c4");
    std::string narrow = "Brick.PNG\xc4";
    ToLowerInPlace(narrow);
    EXPECT_EQ(narrow, "brick.png\xc4");
    EXPECT_TRUE(EqualsNoCase("Language", "LANGUAGE"));
    EXPECT_FALSE(EqualsNoCase("Language", "Languages"));
}

TEST(EncodingDetection, BomOrTheWordsInTheFirstKilobyte)
{
    zn::test::TempDir dir;
    // A byte order mark wins over a declaration that names another encoding. Otherwise utf-8 or
    // utf8 counts wherever it stands, in any case and even outside the declaration. With neither,
    // the answer is 2. The length 13 is spelled out because a plain literal would end at its zero
    // byte.
    struct Case {
        std::string bytes;
        int encoding;
    } cases[] = {
        {"\xEF\xBB\xBF<?xml encoding=\"windows-1252\"?>", 1},
        {"<?xml version=\"1.0\" encoding=\"UtF-8\"?><a/>", 1},
        {"<a>utf8</a>", 1},
        {"<?xml version=\"1.0\"?><a>caf\xe9</a>", 2},
        {"ab", 2},
        {std::string("<a>\0utf-8</a>", 13), 2},  // a zero byte ends the text
        {std::string(1100, ' ') + "utf-8", 2},  // beyond the first 1023 bytes
    };
    for (size_t i = 0; i < sizeof cases / sizeof cases[0]; ++i) {
        auto path = dir.Write("f" + std::to_string(i) + ".xml", cases[i].bytes);
        EXPECT_EQ(DetectFileEncoding(path.c_str()), cases[i].encoding) << i;
        FILE* file = std::fopen(path.c_str(), "rb");
        ASSERT_NE(file, nullptr);
        // Detection has to start at the beginning of the file wherever the position stands. From
        // byte 1 the mark in the first row would be cut and missed.
        std::fseek(file, 1, SEEK_SET);
        EXPECT_EQ(DetectTextEncoding(file), cases[i].encoding) << i;
        EXPECT_EQ(std::ftell(file), 1);  // the position is put back
        std::fclose(file);
    }
    EXPECT_EQ(DetectTextEncoding(nullptr), 2);
    EXPECT_EQ(DetectFileEncoding((dir.path() / "missing.xml").c_str()), 2);
}

TEST(CharSet, StartsWithTheAnsiCharacters)
{
    znCharSet set;
    // Bytes 32 to 255 make 256 - 32 = 224 units.
    EXPECT_EQ(set.Size(), 224);  // every byte 32..255 of code page 1252 gives one unit
    // A zero unit is looked up as a space, which is the first entry.
    EXPECT_EQ(set.Find(0, false), set.Find(u' ', false));
    EXPECT_EQ(set.Find(u' ', false), 0);
    EXPECT_FALSE(set.TestAndClearChanged(false));
    bool missing = false;
    EXPECT_EQ(set.Find(u'\u4e2d', false, &missing), -1);
    EXPECT_TRUE(missing);
    // U+4E2D is higher than anything in code page 1252, so its place in the order is the end.
    EXPECT_EQ(set.Find(u'\u4e2d', true, &missing), set.Size());  // after every unit so far
    // Units rise strictly, so the set is sorted and has no duplicates. Byte order would not do:
    // byte 80 is U+20AC, while byte A0 is only U+00A0.
    for (int i = 1; i < set.Size(); ++i) EXPECT_LT(set.Units()[i - 1], set.Units()[i]);
}

TEST(CharSet, AddTextMarksTheSetChanged)
{
    znCharSet set;
    std::u16string out;
    EXPECT_TRUE(set.AddText("ab", 1, out));
    EXPECT_FALSE(set.TestAndClearChanged(false));  // both known already
    EXPECT_TRUE(set.AddText("\xe4\xb8\xad", 1, out));  // U+4E2D as UTF-8
    EXPECT_EQ(out, u"\u4e2d");
    EXPECT_EQ(set.Size(), 225);
    // With false the flag is only read. With true it is read and then cleared, so the call after
    // that reports no change.
    EXPECT_TRUE(set.TestAndClearChanged(false));
    EXPECT_TRUE(set.TestAndClearChanged(true));
    EXPECT_FALSE(set.TestAndClearChanged(true));
    // The sequence lacks its third byte. The failed conversion adds nothing to the set.
    EXPECT_FALSE(set.AddText("\xe4\xb8", 1, out));  // cut short
    EXPECT_TRUE(out.empty());
    EXPECT_EQ(set.Size(), 225);
    EXPECT_FALSE(set.AddText("", 1, out));

    TiXmlElement element("string");
    element.SetAttribute("value", "\xf0\x9f\x98\x80");  // outside the basic plane: a surrogate pair
    EXPECT_TRUE(set.AddXmlAttribute(&element, 1, "value", out));
    EXPECT_EQ(out.size(), 2u);
    // Each half of the surrogate pair is a unit of its own, so 225 becomes 227.
    EXPECT_EQ(set.Size(), 227);
    EXPECT_FALSE(set.AddXmlAttribute(&element, 1, "text", out));
    EXPECT_FALSE(set.AddXmlAttribute(nullptr, 1, "value", out));
}

}  // namespace

namespace {

TEST(KeyToChar, FollowsTheKeyboardState)
{
    // The state belongs to the whole thread, so it is saved here and put back at the end for later
    // tests.
    BYTE saved[256];
    ASSERT_TRUE(GetKeyboardState(saved));
    BYTE state[256] = {};
    ASSERT_TRUE(SetKeyboardState(state));
    struct Case {
        UINT key;
        bool shift, control;
        WCHAR expected;
    } cases[] = {
        {'A', false, false, u'a'},     {'A', true, false, u'A'},   {'7', false, false, u'7'},
        {VK_RETURN, false, false, 13}, {VK_BACK, false, false, 8}, {'C', false, true, 3},
        {VK_LEFT, false, false, 0},
    };
    for (const Case& c : cases) {
        // The high bit marks a key as down. Both modifiers are written for every row, so none
        // carries over from the row before.
        state[VK_SHIFT] = c.shift ? 0x80 : 0;
        state[VK_CONTROL] = c.control ? 0x80 : 0;
        ASSERT_TRUE(SetKeyboardState(state));
        // Control with C gives 3, the control code for the third letter. An arrow key makes no
        // character and gives 0.
        EXPECT_EQ(KeyToChar(c.key, 0), c.expected) << c.key;
    }
    SetKeyboardState(saved);
}

}  // namespace
