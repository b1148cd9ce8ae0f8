#include "platform/win32/testing.h"
#include "platform/win32/windows.h"

#include <mutex>

namespace {
std::mutex g_sinkMutex;
std::function<void(const char*)> g_sink;
}  // namespace

void OutputDebugStringA(LPCSTR text)
{
    std::lock_guard lock(g_sinkMutex);
    if (g_sink && text)
        g_sink(text);
}

namespace zn::win32 {
void SetDebugOutputSink(std::function<void(const char*)> sink)
{
    std::lock_guard lock(g_sinkMutex);
    g_sink = std::move(sink);
}
}  // namespace zn::win32
