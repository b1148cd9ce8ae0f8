/*
 * Passes debug text to one replaceable sink, narrowing wide text first, and keeps a last-error
 * value for each thread.
 */
#include "platform/win32/paths.h"
#include "platform/win32/testing.h"
#include "platform/win32/windows.h"

#include <mutex>

namespace {
std::mutex g_sinkMutex;
std::function<void(const char*)> g_sink;
thread_local DWORD t_lastError = 0;
}  // namespace

void OutputDebugStringA(LPCSTR text)
{
    // Held while the sink runs, so a sink must not print debug text or replace itself.
    std::lock_guard lock(g_sinkMutex);
    if (g_sink && text) g_sink(text);
}

void OutputDebugStringW(LPCWSTR text)
{
    if (text) OutputDebugStringA(zn::win32::Utf16ToAnsi(text).c_str());
}

DWORD GetLastError() { return t_lastError; }
void SetLastError(DWORD error) { t_lastError = error; }

namespace zn::win32 {
void SetDebugOutputSink(std::function<void(const char*)> sink)
{
    std::lock_guard lock(g_sinkMutex);
    g_sink = std::move(sink);
}
}  // namespace zn::win32
