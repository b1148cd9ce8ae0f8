// Hooks for tests into the Win32 stand-in. Game code never includes this.
#pragma once

#include <functional>

namespace zn::win32 {

// Receives every OutputDebugStringA text; an empty function discards again.
void SetDebugOutputSink(std::function<void(const char*)> sink);

}  // namespace zn::win32
