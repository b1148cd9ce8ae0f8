/*
 * Measures time as the difference between the current clock and a start time, and freezes it by
 * reading the stored pause time instead of the clock. Resume shifts the start forward, so paused
 * time never counts. A countdown is a deadline laid over the same stopwatch; it ends when
 * IsCountdownDone is called and finds it due, not by itself.
 */
#include "engine/core/timer.h"

#include "platform/win32/windows.h"

znTimer::znTimer()
{
    m_State.Resize(5, false);
    m_Start = m_PausedAt = timeGetTime();
    m_State.Set(kPaused, true);
}

// Whether the stopwatch is paused comes from the state bit alone: the paused-at time can be a
// real clock reading of 0.
uint32_t znTimer::CurrentTime() const { return IsPaused() ? m_PausedAt : timeGetTime(); }

bool znTimer::IsPaused() const { return m_State.Test(kPaused); }

bool znTimer::IsCountingDown() const { return m_State.Test(kCounting); }

// Equal start and pause times make the elapsed time 0, and it stays there until Resume.
void znTimer::Reset()
{
    uint32_t t = CurrentTime();
    m_Start = m_PausedAt = t;
    m_State.Set(kPaused, true);
    m_State.Set(kCounting, false);
}

// With start 1000, pause 1500 and now 4000, the start moves to 3500 and the elapsed time is still
// 500.
void znTimer::Resume()
{
    if (!IsPaused()) return;
    uint32_t now = timeGetTime();
    // "Start not after the pause", read on the wrapping clock.
    if (static_cast<int32_t>(m_PausedAt - m_Start) >= 0) m_Start += now - m_PausedAt;
    m_LastResume = now;
    m_PausedAt = 0;
    m_State.Set(kPaused, false);
}

void znTimer::StartCountdown(uint32_t ms)
{
    // Reset leaves the timer paused, so Resume cannot return early and m_LastResume is the present
    // time. kCounting is set last because Reset clears it.
    Reset();
    Resume();
    m_CountdownLength = ms;
    m_CountdownEnd = m_LastResume + ms;
    m_State.Set(kCounting, true);
}

bool znTimer::IsCountdownDone(float* progress)
{
    if (!IsCountingDown()) return true;
    if (m_CountdownLength == 0) {
        if (progress) *progress = 1.0f;
        return true;
    }
    uint32_t t = CurrentTime();
    // Time since the countdown began, as an unsigned difference, so that a countdown across
    // the clock's wrap runs its full length.
    uint32_t since = t - (m_CountdownEnd - m_CountdownLength);
    // For a length of 2000 ending at 5000, a time of 3500 gives since = 500 and progress 1 -
    // 1500/2000 = 0.25.
    if (since < m_CountdownLength) {
        if (progress)
            *progress = 1.0f - static_cast<float>(m_CountdownEnd - t) /
                                   static_cast<float>(m_CountdownLength);
        return false;
    }
    Reset();
    return true;
}

uint32_t znTimer::GetElapsed() const { return CurrentTime() - m_Start; }

void znTimer::GetClockDigits(int digits[6], uint32_t* mask) const
{
    SplitClock(GetElapsed(), digits, mask);
}

void znTimer::GetLapClockDigits(int digits[6], uint32_t lapId, uint32_t* mask) const
{
    auto lap = m_Laps.find(lapId);
    // An unknown lap gives six zeros and leaves the mask untouched.
    if (lap == m_Laps.end()) {
        for (int i = 0; i < 6; ++i) digits[i] = 0;
        return;
    }
    SplitClock(lap->second.first - lap->second.second, digits, mask);
}

// 3725000 ms is 1:02:05, so the digits are 0 1 0 2 0 5 and the mask is 0x10 + 0x04 + 0x01 = 0x15.
// From 100 hours on digits[0] exceeds 9.
void znTimer::SplitClock(uint32_t ms, int digits[6], uint32_t* mask)
{
    for (int i = 0; i < 6; ++i) digits[i] = 0;
    if (ms == 0) return;
    uint32_t hours = ms / 3600000u;
    uint32_t totalMinutes = ms / 60000u;
    uint32_t minutes = hours > 0 ? totalMinutes % 60u : totalMinutes;
    uint32_t seconds = totalMinutes > 0 ? (ms / 1000u) % 60u : ms / 1000u;
    digits[0] = static_cast<int>(ms / 36000000u);
    digits[1] = static_cast<int>(hours % 10u);
    digits[2] = static_cast<int>(minutes / 10u);
    digits[3] = static_cast<int>(minutes % 10u);
    digits[4] = static_cast<int>(seconds / 10u);
    digits[5] = static_cast<int>(seconds % 10u);
    if (!mask) return;
    *mask = 0;
    for (int i = 0; i < 6; ++i)
        if (digits[i] != 0) *mask |= 0x20u >> i;
}
