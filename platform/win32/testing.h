// Hooks for tests into the Win32 stand-in. Game code never includes this.
#pragma once

#include <cstdint>
#include <functional>
#include <string>
#include <vector>

namespace zn::win32 {

// Receives every OutputDebugStringA text; an empty function discards again.
void SetDebugOutputSink(std::function<void(const char*)> sink);

// While one lives, timeGetTime, GetTickCount and QueryPerformanceCounter read this clock instead of
// CLOCK_MONOTONIC, and Sleep on the thread that made it advances it instead of waiting (other
// threads' Sleep really waits). Only one at a time.
class VirtualClock {
public:
    explicit VirtualClock(uint32_t startMs = 0);
    ~VirtualClock();
    VirtualClock(const VirtualClock&) = delete;
    VirtualClock& operator=(const VirtualClock&) = delete;

    void Set(uint32_t ms);
    void Advance(uint32_t ms);  // wraps at 2^32 like the real clock
    uint32_t Now() const;
};

// Replaces the program launches of ShellExecuteW and CreateProcessW while set: the hook gets the
// argv and working folder (empty: unchanged) that would be spawned and returns whether the launch
// succeeded. An empty function launches for real again.
using SpawnHook = std::function<bool(const std::vector<std::string>& argv, const std::string& cwd)>;
void SetSpawnHook(SpawnHook hook);

// How many raise requests from another process this process has served (single instance).
int RaiseRequestsServed();

}  // namespace zn::win32
