/*
 * Loads small language files into a CScoreTextTable and checks which elements become texts, what
 * the narrow and wide lookups give for them, and which inputs make loading fail. The fixture
 * writes each XML string to a scratch folder and loads it from disk; the last test reads the
 * sample game's own file instead. Passing a character set to Load is what makes the wide texts
 * available.
 */
#include "scores/score_text_table.h"

#include "engine/core/char_set.h"

#include "tests/support/test_support.h"

#include <gtest/gtest.h>

#include <string>

namespace {

class ScoreTextTableTest : public ::testing::Test {
protected:
    // A wrong result is reported without ending the test, and the table still comes back. Each
    // call writes the same file name, so a second call in one test replaces the first document.
    CScoreTextTable Load(const std::string& xml, znCharSet* charset, HRESULT expected = S_OK)
    {
        CScoreTextTable t;
        const auto path = dir.Write("languages_utf8.xml", xml);
        EXPECT_EQ(t.Load(path.c_str(), charset), expected);
        return t;
    }
    zn::test::TempDir dir;
};

// Tags in mixed case are accepted, while keys that differ only in case, QRN and qrn, stay separate
// entries.
const char kFile[] = R"(<?xml version="1.0" encoding="utf-8"?>
<root>
  <String name="Outside" text="ignored: not inside a language"/>
  <language name="English">
    <string name="QRN" value="Game" text="Game"/>
    <string name="Scores" value="Score: %d" text="Score: %d"/>
    <STRING name="qrn" text="lower-case key"/>
    <string name="NoText" value="only value"/>
    <string name="Empty" text=""/>
    <phrase name="Phrase" text="a phrase"/>
    <group><group><GROUP><String name="Deep" text="three groups down"/></GROUP></group></group>
    <other><string name="Hidden" text="inside an unknown element"/></other>
  </language>
  <Language name="Deutsch">
    <string name="QRN" text="Spiel"/>
    <string name="Only2" text="Caf&#233;"/>
  </Language>
  <language><string name="Nameless" text="a language without a name"/></language>
  <group name="Extra"><phrase name="FromGroup" text="top-level group"/></group>
</root>)";

TEST_F(ScoreTextTableTest, LookupsAcrossLanguages)
{
    znCharSet charset;
    CScoreTextTable t = Load(kFile, &charset);
    struct Case {
        const char* name;
        const char* narrow;
        const char16_t* wide;
    };
    const Case cases[] = {
        {"QRN", "Game", u"Game"},  // the first language wins
        {"qrn", "lower-case key", u"lower-case key"},
        {"Scores", "Score: %d", u"Score: %d"},
        {"Phrase", "a phrase", u"a phrase"},
        {"Deep", "three groups down", u"three groups down"},
        {"Only2", "Caf\xc3\xa9", u"Caf\u00e9"},  // later languages add what the first lacks
        {"FromGroup", "top-level group", u"top-level group"},
        // Not entries: the key comes back narrow, "NONE" wide.
        {"Outside", "Outside", u"NONE"},
        {"Hidden", "Hidden", u"NONE"},
        {"NoText", "NoText", u"NONE"},
        {"Empty", "Empty", u"NONE"},
        {"Nameless", "Nameless", u"NONE"},
        {"Missing", "Missing", u"NONE"},
    };
    for (const Case& c : cases) {
        EXPECT_STREQ(t.GetText(c.name), c.narrow) << c.name;
        EXPECT_EQ(std::u16string(t.GetTextW(c.name)), c.wide) << c.name;
    }
    // Starts as true so that a Find that leaves it untouched fails the check. The character comes
    // from Only2, where &#233; is U+00E9, or the bytes C3 A9 in the narrow text.
    bool missing = true;
    charset.Find(u'\u00e9', false, &missing);
    EXPECT_FALSE(missing);  // the texts' characters joined the glyph set
}

TEST_F(ScoreTextTableTest, WithoutCharacterSetOnlyNarrowTexts)
{
    CScoreTextTable t = Load(kFile, nullptr);
    EXPECT_STREQ(t.GetText("QRN"), "Game");
    // With a character set the same lookup gives back the key "Empty"; here it gives the empty
    // text itself.
    EXPECT_STREQ(t.GetText("Empty"), "");
    EXPECT_EQ(std::u16string(t.GetTextW("QRN")), u"");
}

TEST_F(ScoreTextTableTest, RootsAndFailures)
{
    CScoreTextTable texts = Load("<texts><group name=\"G\"><phrase name=\"P\" "
                                 "text=\"p\"/></group><phrase name=\"Top\" text=\"t\"/></texts>",
                                 nullptr);
    EXPECT_STREQ(texts.GetText("P"), "p");
    // A phrase directly under the root is no entry, so its key comes back instead of "t"; the one
    // inside a group is found.
    EXPECT_STREQ(texts.GetText("Top"), "Top");

    // Well-formed XML, but the root is neither of the names that load above, root and texts.
    Load("<strings><language name=\"E\"/></strings>", nullptr, E_FAIL);
    Load("<root><language", nullptr, E_FAIL);
    CScoreTextTable t;
    EXPECT_EQ(t.Load((dir / "missing.xml").c_str(), nullptr), E_FAIL);
    EXPECT_EQ(t.Load(nullptr, nullptr), E_FAIL);
}

}  // namespace

namespace {

TEST(ScoreSampleGame, LanguageFileGivesEveryTextTheGameAsksFor)
{
    znCharSet charset;
    CScoreTextTable t;
    ASSERT_EQ(
        t.Load((zn::test::SourceDir() / "sample-game" / "languages_utf8.xml").c_str(), &charset),
        S_OK);
    for (const char* key : {"QRN", "Scores", "Level", "Pause", "PressAnyKey", "PressEscape",
                            "FontName", "Player", "ResumeGame", "QuickStart", "Loading",
                            "LoadForms", "LoadSounds", "LoadMaterials", "LoadMeshes", "LoadDone"}) {
        EXPECT_NE(std::u16string(t.GetTextW(key)), u"NONE") << key;
        // Compares addresses, not characters, so a text that happens to read the same as its key
        // still passes.
        EXPECT_NE(static_cast<const void*>(t.GetText(key)), key) << key;  // not the key handed back
    }
}

}  // namespace
