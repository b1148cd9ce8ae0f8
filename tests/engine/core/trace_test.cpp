/*
 * Checks the text that Trace sends to the debug output: formatted lines arrive as written, long
 * ones are cut to 1023 characters, and a null format adds no line.
 */
#include "engine/core/trace.h"

#include <string>

#include <gtest/gtest.h>

#include "tests/support/test_support.h"

namespace {

TEST(Trace, FormatsIntoTheDebugOutput)
{
    zn::test::TraceCapture capture;
    Trace("No XML %s\n", "Data/xml/sounds.xml");
    Trace("%d %d\n", 3, -4);
    Trace("%s", std::string(3000, 'x').c_str());  // cut, not overrun
    Trace(nullptr);
    ASSERT_EQ(capture.lines().size(), 3u);
    EXPECT_EQ(capture.lines()[0], "No XML Data/xml/sounds.xml\n");
    EXPECT_EQ(capture.lines()[1], "3 -4\n");
    EXPECT_EQ(capture.lines()[2].size(), 1023u);
}

}  // namespace
