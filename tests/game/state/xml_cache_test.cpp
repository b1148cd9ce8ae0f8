/*
 * Runs CXMLCache on files written to a temporary directory: a test writes XML, asks for it by path
 * and checks the document or the null that comes back. Together the tests fix one contract: a
 * parsed document is kept until Clear, while a failed parse leaves nothing behind.
 */
#include "game/state/xml_cache.h"

#include "tests/support/test_support.h"

#include <gtest/gtest.h>

using zn::test::TempDir;
using zn::test::TraceCapture;

TEST(XMLCache, ParsesAFileOnceAndKeepsItsDocument)
{
    TempDir dir;
    const std::string path = dir.Write("a.xml", "<root><x v=\"1\"/></root>").string();
    CXMLCache cache;
    TiXmlDocument* first = cache.Get(path.c_str());
    ASSERT_NE(first, nullptr);
    EXPECT_STREQ(first->RootElement()->Value(), "root");

    // A changed file is not read again: the document lives until exit.
    dir.Write("a.xml", "<other/>");
    // The same pointer proves that no second parse took place; a fresh one would find the root
    // "other".
    EXPECT_EQ(cache.Get(path.c_str()), first);
    EXPECT_STREQ(cache.Get(path.c_str())->RootElement()->Value(), "root");
}

TEST(XMLCache, AFileThatFailsIsTracedAndTriedAgainLater)
{
    TempDir dir;
    // The inner tag is never closed, so this file exists but does not parse, while the other path
    // has no file. Both must end in the same null and the same trace.
    const std::string bad = dir.Write("bad.xml", "<root><open></root>").string();
    const std::string missing = (dir / "missing.xml").string();
    CXMLCache cache;
    TraceCapture trace;
    for (const std::string& path : {bad, missing}) {
        EXPECT_EQ(cache.Get(path.c_str()), nullptr);
        EXPECT_EQ(cache.Get(path.c_str()), nullptr);
        EXPECT_TRUE(trace.Contains("No XML " + path + "\n")) << path;
    }
    EXPECT_EQ(trace.lines().size(), 4u);  // every failed Get parses again

    // Since failures are not remembered, a repaired file loads through the same cache under the
    // same path.
    dir.Write("bad.xml", "<root/>");
    EXPECT_NE(cache.Get(bad.c_str()), nullptr);
}

// Scene, object, material and sound files all come through the cache.
TEST(XMLCache, ADeeplyNestedFileIsRefused)
{
    TempDir dir;
    std::string deep;
    // A parser that calls itself for each nested element would go 60000 levels deep here and could
    // run out of stack before it returned null.
    for (int i = 0; i < 60000; ++i) deep += "<Scene>";
    const std::string path = dir.Write("deep.xml", deep).string();
    CXMLCache cache;
    TraceCapture trace;
    EXPECT_EQ(cache.Get(path.c_str()), nullptr);
    EXPECT_TRUE(trace.Contains("No XML " + path + "\n"));
}

TEST(XMLCache, GamePathsTakeEitherSeparatorAndAnyCase)
{
    TempDir dir;
    dir.Write("Data/xml/Sounds.xml", "<root/>");
    CXMLCache cache;
    // Separators and letter case both differ from the path written above, so a plain open would
    // miss the file on a case-sensitive system.
    const std::string windowsStyle = (dir.path().string() + "\\data\\XML\\sounds.xml");
    EXPECT_NE(cache.Get(windowsStyle.c_str()), nullptr);
}

TEST(XMLCache, EmptyPathGivesNullAndClearForgetsDocuments)
{
    TempDir dir;
    const std::string path = dir.Write("a.xml", "<root/>").string();
    CXMLCache cache;
    EXPECT_EQ(cache.Get(""), nullptr);
    EXPECT_EQ(cache.Get(nullptr), nullptr);
    ASSERT_NE(cache.Get(path.c_str()), nullptr);
    // Without this call the last Get would still return the first document, with the root "root".
    cache.Clear();
    dir.Write("a.xml", "<second/>");
    EXPECT_STREQ(cache.Get(path.c_str())->RootElement()->Value(), "second");
}
