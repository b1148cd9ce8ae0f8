// znTimer: the engine's millisecond stopwatch with a countdown, on the multimedia clock
// timeGetTime. Paused after construction; Resume continues where it stood. The clock wraps
// after about 49.7 days: every comparison is made on unsigned differences, so a stopwatch or
// countdown that spans the wrap reads the same as any other.
#pragma once

#include <cstdint>
#include <map>
#include <utility>

#include "engine/core/bitset.h"

class znTimer {
public:
    znTimer();

    // Stands at 0, paused, no countdown.
    void Reset();
    // Only when paused: the start moves on by the paused time.
    void Resume();
    // Reset, Resume, and a deadline ms from now.
    void StartCountdown(uint32_t ms);
    bool IsCountingDown() const;
    bool IsPaused() const;
    // True when no countdown runs (progress untouched), when its length is 0 (progress 1), or
    // when its deadline has come (the countdown ends and the stopwatch stops at 0; progress
    // untouched). False while it runs, with progress from 0 towards 1.
    bool IsCountdownDone(float* progress);
    // Milliseconds since the start (up to the pause while paused).
    uint32_t GetElapsed() const;

    void GetClockDigits(int digits[6], uint32_t* mask) const;
    void GetLapClockDigits(int digits[6], uint32_t lapId, uint32_t* mask) const;
    // Tens of hours, hours, tens of minutes, minutes, tens of seconds, seconds; mask bit 0x20
    // down to 1 for each digit that is not zero. Nothing but cleared digits for 0 ms.
    static void SplitClock(uint32_t ms, int digits[6], uint32_t* mask);

private:
    enum { kPaused = 2, kCounting = 3 };
    uint32_t CurrentTime() const;

    uint32_t m_Start = 0;
    uint32_t m_PausedAt = 0;
    uint32_t m_CountdownEnd = 0;
    uint32_t m_CountdownLength = 0;
    uint32_t m_LastResume = 0;
    znBitSet m_State;
    std::map<uint32_t, std::pair<uint32_t, uint32_t>> m_Laps;
};
