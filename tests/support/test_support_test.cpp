/*
 * Checks that the scratch folder and the trace capture work inside their scope and are gone after
 * it.
 */
#include "tests/support/test_support.h"

#include "platform/win32/windows.h"

#include <gtest/gtest.h>

using namespace zn::test;

TEST(TestSupport, TempDirHoldsWrittenFilesAndIsRemoved)
{
    std::filesystem::path kept;
    {
        TempDir dir;
        kept = dir.path();
        // The explicit length 3 keeps the zero byte and the y, which a plain literal would lose.
        auto file = dir.Write("a/b/c.bin", std::string("x\0y", 3));
        EXPECT_EQ(ReadFile(file), std::string("x\0y", 3));
    }
    EXPECT_FALSE(std::filesystem::exists(kept));
}

TEST(TestSupport, TraceCaptureSeesDebugOutputOnlyWhileAlive)
{
    {
        TraceCapture trace;
        OutputDebugStringA("No XML Data/x.xml\n");
        ASSERT_EQ(trace.lines().size(), 1u);
        EXPECT_TRUE(trace.Contains("No XML Data/x.xml"));
    }
    OutputDebugStringA("discarded\n");  // no sink: must not crash or reach a dead capture
}
