// The game's clock: CLOCK_MONOTONIC, or a virtual clock a test drives.
#include "platform/win32/src/internal.h"
#include "platform/win32/testing.h"

#include <atomic>
#include <cassert>
#include <ctime>
#include <thread>

namespace zn::win32 {
namespace {
std::atomic<bool> g_virtual{false};
// Milliseconds; 64 bits inside so that Advance past 2^32 wraps only where timeGetTime cuts it.
std::atomic<uint64_t> g_virtualMs{0};
// Only the test's own thread moves the clock by sleeping; a worker thread that sleeps while a
// test drives the clock really waits, so it cannot race the test's time forward.
std::thread::id g_clockThread;

uint64_t MonotonicNs()
{
    timespec ts;
    clock_gettime(CLOCK_MONOTONIC, &ts);
    return (uint64_t)ts.tv_sec * 1000000000ull + (uint64_t)ts.tv_nsec;
}
}  // namespace

uint64_t NowMs64() { return g_virtual ? g_virtualMs.load() : MonotonicNs() / 1000000ull; }
uint64_t NowNs() { return g_virtual ? g_virtualMs.load() * 1000000ull : MonotonicNs(); }

VirtualClock::VirtualClock(uint32_t startMs)
{
    assert(!g_virtual && "one virtual clock at a time");
    g_clockThread = std::this_thread::get_id();
    g_virtualMs = startMs;
    g_virtual = true;
}

VirtualClock::~VirtualClock() { g_virtual = false; }
void VirtualClock::Set(uint32_t ms) { g_virtualMs = ms; }
void VirtualClock::Advance(uint32_t ms) { g_virtualMs += ms; }
uint32_t VirtualClock::Now() const { return (uint32_t)g_virtualMs.load(); }

}  // namespace zn::win32

using zn::win32::NowMs64;
using zn::win32::NowNs;

DWORD timeGetTime() { return (DWORD)NowMs64(); }
MMRESULT timeBeginPeriod(UINT) { return TIMERR_NOERROR; }
MMRESULT timeEndPeriod(UINT) { return TIMERR_NOERROR; }
DWORD GetTickCount() { return (DWORD)NowMs64(); }
ULONGLONG GetTickCount64() { return NowMs64(); }

BOOL QueryPerformanceCounter(LARGE_INTEGER* count)
{
    if (!count) return FALSE;
    count->QuadPart = (LONGLONG)NowNs();
    return TRUE;
}

BOOL QueryPerformanceFrequency(LARGE_INTEGER* frequency)
{
    if (!frequency) return FALSE;
    frequency->QuadPart = 1000000000;
    return TRUE;
}

void Sleep(DWORD milliseconds)
{
    if (zn::win32::g_virtual && std::this_thread::get_id() == zn::win32::g_clockThread) {
        zn::win32::g_virtualMs += milliseconds;
        return;
    }
    if (milliseconds == 0)
        std::this_thread::yield();
    else
        std::this_thread::sleep_for(std::chrono::milliseconds(milliseconds));
}
