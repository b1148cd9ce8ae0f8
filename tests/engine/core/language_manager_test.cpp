/*
 * Writes XML files into a temporary folder, loads them through a znLanguageManager and looks texts
 * up by key. A file either has a root with language elements that hold string entries, or a texts
 * element with phrase entries, which becomes one language named after the file. A lookup tries the
 * current language, then the neutral one, and at last gives the key itself. Loading also feeds the
 * characters it meets into the znCharSet that the manager points to.
 */
#include "engine/core/language_manager.h"

#include <filesystem>
#include <string>

#include <gtest/gtest.h>
#include <tinyxml.h>

#include "engine/core/char_set.h"
#include "platform/win32/paths.h"
#include "tests/support/test_support.h"

namespace {

// The manager keeps a pointer to charSet, so charSet is declared first and destroyed after it. The
// constructor makes the temporary folder the manager's root, which lets tests load by bare file
// name.
struct Languages {
    zn::test::TempDir dir;
    znCharSet charSet;
    znLanguageManager manager{&charSet};

    Languages() { manager.Folder().SetRoot(zn::win32::Utf8ToUtf16(dir.path().string()).c_str()); }
    bool Load(const std::string& name, const std::string& xml)
    {
        dir.Write(name, xml);
        return manager.Load(name.c_str());
    }
    // Encoding 1 reads the key as UTF-8. The text is returned as a copy, so results of several
    // lookups can be held side by side.
    std::u16string Text(const char* key) { return manager.GetText(key, 1); }
};

// Several entries differ from the plain form: a second attribute beside value, keys that differ
// only in case, a phrase where strings are read, a key given twice and an entry without a key.
// Element names match in any case, so LANGUAGE and String count like their lower-case forms.
const char* kTwoLanguages = R"(<?xml version="1.0" encoding="UTF-8"?>
<root>
  <language name="English">
    <string name="Scores" value="Score: %d" text="ignored"/>
    <string name="scores" value="lower"/>
    <string name="Only" value="English only"/>
    <phrase name="Phrase" text="not in this form"/>
  </language>
  <LANGUAGE name="German">
    <string name="Scores" value="Punkte: %d"/>
    <String name="Umlaut" value="Gr&#252;&#223;e"/>
    <string name="Wide" value="&#337;"/>
    <string name="Twice" value="first"/>
    <string name="Twice" value="second"/>
    <string value="no key"/>
  </LANGUAGE>
</root>
)";

TEST(Languages, FormAKeepsTheLastLanguageCurrent)
{
    Languages l;
    ASSERT_TRUE(l.Load("languages_utf8.xml", kTwoLanguages));
    // Language names are stored in lower case and looked up without regard to case, unlike the
    // keys inside a language.
    EXPECT_EQ(l.manager.GetCurrentLanguage()->GetName(), u"german");
    EXPECT_EQ(l.Text("Scores"), u"Punkte: %d");
    EXPECT_EQ(l.Text("Umlaut"), u"Gr\u00fc\u00dfe");
    EXPECT_EQ(l.Text("Twice"), u"second");  // a later text wins
    EXPECT_TRUE(l.manager.SelectLanguage(u"ENGLISH"));
    EXPECT_EQ(l.Text("Scores"), u"Score: %d");
    EXPECT_EQ(l.Text("scores"), u"lower");  // keys differ by case
    EXPECT_EQ(l.Text("Phrase"), u"Phrase");  // a phrase is not read in this form
    // A failed selection leaves the current language in place.
    EXPECT_FALSE(l.manager.SelectLanguage(u"french"));
    EXPECT_EQ(l.manager.GetCurrentLanguage()->GetName(), u"english");
    // The entry Wide holds &#337;, which is U+0151. Loading alone was enough to add it; no lookup
    // of that key is needed.
    EXPECT_TRUE(l.charSet.TestAndClearChanged(false));  // U+0151 is not an ANSI character
    EXPECT_GE(l.charSet.Find(u'\u0151', false), 0);
}

TEST(Languages, FallsBackToNeutralThenToTheKey)
{
    Languages l;
    ASSERT_TRUE(l.Load("languages_utf8.xml", kTwoLanguages));
    l.manager.GetNeutralLanguage()->SetText("Common", u"from neutral");
    EXPECT_EQ(l.Text("Common"), u"from neutral");
    EXPECT_EQ(l.Text("NoSuchKey"), u"NoSuchKey");
    const std::u16string* stored = nullptr;
    EXPECT_TRUE(l.manager.GetNeutralLanguage()->TryGetText("NoSuchKey", &stored));
    // The first miss stored the key as its own text in the neutral language. Equal addresses show
    // that the second lookup returns that stored string and not a new one.
    EXPECT_EQ(&l.manager.GetText("NoSuchKey", 1), stored);  // found there the second time
    EXPECT_EQ(l.Text(""), u"");
    EXPECT_EQ(l.manager.GetText("\xff", 1), u"");  // a key that does not convert
    // Asked directly, a language has no fallback and gives an empty text instead of the key.
    EXPECT_EQ(l.manager.GetCurrentLanguage()->GetText("Missing"), u"");
}

TEST(Languages, FormBReadsNestedGroupsAndReportsSuccess)
{
    Languages l;
    // Phrases are read at the top level and through nested groups, whether a group has a name or
    // not. The language takes the file name in lower case.
    ASSERT_TRUE(l.Load("Other_Texts.XML", R"(<?xml version="1.0" encoding="utf-8"?>
<texts>
  <phrase name="Top" text="top level"/>
  <group name="a"><group><phrase name="Deep" text="two groups down"/></group></group>
  <string name="Ignored" value="not in this form"/>
  <phrase name="Top" text="replaced"/>
</texts>)"));
    EXPECT_EQ(l.manager.GetCurrentLanguage()->GetName(), u"other_texts.xml");
    EXPECT_EQ(l.Text("Deep"), u"two groups down");
    EXPECT_EQ(l.Text("Top"), u"replaced");
    EXPECT_EQ(l.Text("Ignored"), u"Ignored");
}

TEST(Languages, FailuresLeaveNeutralOnly)
{
    Languages l;
    EXPECT_FALSE(l.manager.Load("missing.xml"));
    EXPECT_FALSE(l.manager.Load(""));
    EXPECT_FALSE(l.Load("broken.xml", "<root><language name=\"x\">"));
    EXPECT_FALSE(l.Load("other.xml", "<strings><string name=\"a\" value=\"b\"/></strings>"));
    // None of the four failures changes the current language. The unclosed file had already named
    // a language x, yet nothing of it is kept.
    EXPECT_EQ(l.manager.GetCurrentLanguage(), l.manager.GetNeutralLanguage());
    EXPECT_EQ(l.manager.FindLanguage(u"x"), nullptr);
    EXPECT_EQ(l.Text("a"), u"a");
}

// A folder in the file's place once threw std::bad_alloc out of TinyXML and ended start-up; a
// file nested past any sense ran the stack down.
TEST(Languages, AFolderOrADeeplyNestedFileInItsPlaceFails)
{
    Languages l;
    std::filesystem::create_directory(l.dir / "languages_utf8.xml");
    EXPECT_FALSE(l.manager.Load("languages_utf8.xml"));
    // Each added group sits inside the one before it, 60000 levels deep. Load has to come back
    // with false instead of following them all down the stack.
    std::string deep = "<root>";
    for (int i = 0; i < 60000; ++i) deep += "<group name=\"g\">";
    EXPECT_FALSE(l.Load("deep.xml", deep));
    EXPECT_EQ(l.manager.GetCurrentLanguage(), l.manager.GetNeutralLanguage());
}

TEST(Languages, AnsiFilesConvertThroughTheCodePage)
{
    Languages l;
    // The literal is split after \xe7 because a hex escape takes in every hex digit that follows,
    // and the a of "ais" is one.
    ASSERT_TRUE(l.Load("ansi.xml", "<root><language name=\"Fran\xe7"
                                   "ais\"><string name=\"Hi\" value=\"\xe9t\xe9\"/>"
                                   "</language></root>"));
    EXPECT_EQ(l.manager.GetCurrentLanguage()->GetName(), u"fran\u00e7ais");
    // Encoding 2 reads the key through the ANSI code page, where byte E9 is U+00E9.
    EXPECT_EQ(l.manager.GetText("Hi", 2), u"\u00e9t\u00e9");
}

TEST(Languages, TheSampleGameFileServesBothReaders)
{
    std::string xml =
        zn::test::ReadFile(zn::test::SourceDir() / "sample-game" / "languages_utf8.xml");
    ASSERT_FALSE(xml.empty());
    Languages l;
    ASSERT_TRUE(l.Load("languages_utf8.xml", xml));
    for (const char* key :
         {"QRN", "Scores", "Level", "Pause", "PressAnyKey", "PressEscape", "FontName"}) {
        // TryGetText asks the current language alone. GetText would hide a missing entry by
        // falling back to the key.
        const std::u16string* text = nullptr;
        EXPECT_TRUE(l.manager.GetCurrentLanguage()->TryGetText(key, &text)) << key;
    }
    // Every entry carries the same text under both attribute names.
    TiXmlDocument document;
    ASSERT_TRUE(document.Parse(xml.c_str()));
    int strings = 0;
    for (TiXmlElement* language = document.RootElement()->FirstChildElement(); language;
         language = language->NextSiblingElement())
        for (TiXmlElement* s = language->FirstChildElement(); s;
             s = s->NextSiblingElement(), ++strings) {
            ASSERT_NE(s->Attribute("value"), nullptr) << s->Attribute("name");
            ASSERT_NE(s->Attribute("text"), nullptr) << s->Attribute("name");
            EXPECT_STREQ(s->Attribute("value"), s->Attribute("text")) << s->Attribute("name");
        }
    // Without this count the loops would also pass on a file in which they found no entries at
    // all.
    EXPECT_GT(strings, 0);
}

}  // namespace
