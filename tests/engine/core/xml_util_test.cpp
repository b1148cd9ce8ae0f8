#include "engine/core/xml_util.h"

#include "tests/engine/core/xml_tree_depth.h"
#include "tests/support/test_support.h"

#include <gtest/gtest.h>

#include <sys/stat.h>
#include <unistd.h>

#include <chrono>
#include <fcntl.h>
#include <filesystem>
#include <future>
#include <string>

namespace {

std::string Repeat(const std::string& piece, int times)
{
    std::string text;
    text.reserve(piece.size() * size_t(times));
    for (int i = 0; i < times; ++i) text += piece;
    return text;
}

}  // namespace

// Each of these nests 60 000 elements deep to TinyXML, which would run the stack down; some hide
// the nesting from a scan that does not read the text exactly as TinyXML does.
TEST(XmlLoad, DeepNestingIsRefusedHoweverItIsWritten)
{
    const int n = 60000;
    struct Case {
        const char* name;
        std::string text;
    };
    const Case cases[] = {
        {"plain", Repeat("<a>", n)},
        {"closed properly", Repeat("<a>", n) + Repeat("</a>", n)},
        {"empty-tag mark inside a quoted value", Repeat("<a b=\"/>\">", n)},
        {"tag end inside a quoted value", Repeat("<a b='x>y' c=\"</a>\">", n)},
        // TinyXML reads "&#x...x1;" as one entity when only hex digits lie before its ";".
        {"end tag inside an entity", Repeat("<a>&#x</a>x1;", n)},
        // In UTF-8 a lead byte takes the next bytes with it, "</a" included.
        {"end tag inside a UTF-8 sequence", "<?xml version=\"1.0\"?>" + Repeat("<a>\xF0</a>", n)},
        {"after a declaration and a comment",
         "<?xml version=\"1.0\"?><!-- <x> -->" + Repeat("<a>", n)},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        TiXmlDocument document;
        EXPECT_FALSE(ParseXmlText(document, c.text.c_str()));
        EXPECT_TRUE(document.Error());
        EXPECT_EQ(document.FirstChild(), nullptr);
    }
}

TEST(XmlLoad, DocumentsWithinTheBoundParseAsTinyXmlReadsThem)
{
    const std::string deepest = Repeat("<a>", kMaxXmlDepth) + Repeat("</a>", kMaxXmlDepth);
    const std::string tooDeep = Repeat("<a>", kMaxXmlDepth + 1) + Repeat("</a>", kMaxXmlDepth + 1);
    TiXmlDocument document;
    ASSERT_TRUE(ParseXmlText(document, deepest.c_str()));
    EXPECT_EQ(zn::test::XmlTreeDepth(&document), kMaxXmlDepth);
    TiXmlDocument refused;
    EXPECT_FALSE(ParseXmlText(refused, tooDeep.c_str()));

    // Markup that only looks like nesting: comments, CDATA, quoted values, empty tags, siblings.
    const std::string wide = "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<!-- " +
                             Repeat("<c>", 1000) + " -->\n<root a=\"<b>\" b='>'><![CDATA[" +
                             Repeat("<d>", 1000) + "]]>" + Repeat("<e x=\"1\"/>", 5000) +
                             "<f>caf\xC3\xA9 &amp; &#x41;</f></root>";
    TiXmlDocument parsed, reference;
    ASSERT_TRUE(ParseXmlText(parsed, wide.c_str()));
    reference.Parse(wide.c_str());
    ASSERT_FALSE(reference.Error());
    TiXmlPrinter ours, theirs;
    parsed.Accept(&ours);
    reference.Accept(&theirs);
    EXPECT_EQ(ours.Str(), theirs.Str());
    EXPECT_EQ(zn::test::XmlTreeDepth(&parsed), 2);
}

// TinyXML steps over a whole UTF-8 sequence even where the text ends inside it.
TEST(XmlLoad, TextEndingInsideAUtf8SequenceIsRefused)
{
    TiXmlDocument document;
    EXPECT_FALSE(ParseXmlText(document, "<?xml version=\"1.0\"?><a>x\xF0\x90"));
    EXPECT_FALSE(ParseXmlText(document, "<?xml version=\"1.0\"?><a b=\"\xE2\x82"));
    // Legacy text has no such sequences.
    EXPECT_TRUE(ParseXmlText(document, "<?xml version=\"1.0\" encoding=\"windows-1252\"?>"
                                       "<a>caf\xE9</a>"));
}

TEST(XmlLoad, OnlyAPlainFileOfSensibleSizeIsRead)
{
    zn::test::TempDir dir;
    const auto file = dir.Write("good.xml", "<a>\r\n<b>x\ry</b></a>");
    TiXmlDocument document, reference;
    ASSERT_TRUE(LoadXmlFile(document, file.u16string().c_str()));
    ASSERT_TRUE(reference.LoadFile(file.c_str()));
    TiXmlPrinter ours, theirs;
    document.Accept(&ours);
    reference.Accept(&theirs);
    EXPECT_EQ(ours.Str(), theirs.Str());
    ASSERT_TRUE(LoadXmlFile(document, file.c_str()));

    // A folder in the file's place once made TinyXML ask for a buffer of the largest offset.
    std::filesystem::create_directory(dir / "folder.xml");
    EXPECT_FALSE(LoadXmlFile(document, (dir / "folder.xml").c_str()));
    EXPECT_TRUE(document.Error());

    const auto big = dir.Write("big.xml", "<a/>" + std::string(size_t(kMaxXmlFileBytes), ' '));
    EXPECT_FALSE(LoadXmlFile(document, big.c_str()));
    EXPECT_FALSE(LoadXmlFile(document, dir.Write("empty.xml", "").c_str()));
    EXPECT_FALSE(LoadXmlFile(document, (dir / "missing.xml").c_str()));
    EXPECT_FALSE(LoadXmlFile(document, static_cast<const char*>(nullptr)));

    const auto deep = dir.Write("deep.xml", Repeat("<a>", 40000));
    EXPECT_FALSE(LoadXmlFile(document, deep.c_str()));
}

// The open of a named pipe waits for a writer unless it is made not to.
TEST(XmlLoad, ANamedPipeInTheFilesPlaceDoesNotBlock)
{
    zn::test::TempDir dir;
    const auto pipe = dir / "pipe.xml";
    ASSERT_EQ(mkfifo(pipe.c_str(), 0600), 0);
    auto load = std::async(std::launch::async, [&] {
        TiXmlDocument document;
        return LoadXmlFile(document, pipe.c_str());
    });
    if (load.wait_for(std::chrono::seconds(10)) != std::future_status::ready) {
        // Let the blocked open go so the test can end.
        const int writer = open(pipe.c_str(), O_WRONLY);
        if (writer >= 0) close(writer);
        FAIL() << "the open of a named pipe blocked";
    }
    EXPECT_FALSE(load.get());
}
