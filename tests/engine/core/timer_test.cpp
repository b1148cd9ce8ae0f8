/*
 * Checks the split of milliseconds into clock digits, and a timer that serves as stopwatch or
 * countdown. SplitClock is called without a timer object. The other tests put a VirtualClock in
 * place before they build the timer and then move time by hand, so expected values are exact and
 * nothing sleeps.
 */
#include "engine/core/timer.h"

#include <gtest/gtest.h>

#include "platform/win32/testing.h"

namespace {

TEST(Timer, SplitClock)
{
    // Digits run from tens of hours down to single seconds, and the mask runs from 0x20 for the
    // first to 1 for the last, set where the digit is not 0. 59999 ms drops its odd 999 ms: digits
    // 5 and 9, mask 2 | 1.
    struct Case {
        uint32_t ms;
        int digits[6];
        uint32_t mask;
    } cases[] = {
        {3723000, {0, 1, 0, 2, 0, 3}, 0x10 | 4 | 1},  // 1 h 02 min 03 s
        {59999, {0, 0, 0, 0, 5, 9}, 2 | 1},
        {600000, {0, 0, 1, 0, 0, 0}, 8},  // 10 min
        {36000000u * 12, {12, 0, 0, 0, 0, 0}, 0x20},  // tens of hours can pass 9
    };
    for (const Case& c : cases) {
        int digits[6];
        uint32_t mask = 0xFFFF;
        znTimer::SplitClock(c.ms, digits, &mask);
        for (int i = 0; i < 6; ++i) EXPECT_EQ(digits[i], c.digits[i]) << c.ms << " digit " << i;
        EXPECT_EQ(mask, c.mask) << c.ms;
    }
    int digits[6] = {1, 1, 1, 1, 1, 1};
    uint32_t mask = 0x3F;
    znTimer::SplitClock(0, digits, &mask);
    EXPECT_EQ(digits[5], 0);
    EXPECT_EQ(mask, 0x3Fu);  // untouched for 0 ms
}

TEST(Timer, PausedUntilResumedAndResumeContinues)
{
    zn::win32::VirtualClock clock(1000);
    znTimer timer;
    EXPECT_TRUE(timer.IsPaused());
    clock.Advance(500);
    EXPECT_EQ(timer.GetElapsed(), 0u);
    timer.Resume();
    clock.Advance(2000);
    EXPECT_EQ(timer.GetElapsed(), 2000u);
    timer.Reset();  // stops now, at 0
    clock.Advance(5000);
    EXPECT_EQ(timer.GetElapsed(), 0u);
    timer.Resume();
    clock.Advance(300);
    EXPECT_EQ(timer.GetElapsed(), 300u);
    int digits[6];
    // The array holds no values yet, so the zeros must be written by this call.
    timer.GetLapClockDigits(digits, 7, nullptr);  // no laps are ever recorded
    EXPECT_EQ(digits[0] + digits[5], 0);
}

TEST(Timer, CountdownProgressAndEnd)
{
    zn::win32::VirtualClock clock(40);
    znTimer timer;
    // -1 is no real progress, so it shows whether a call wrote one.
    float progress = -1;
    EXPECT_TRUE(timer.IsCountdownDone(&progress));  // no countdown: done, progress untouched
    EXPECT_EQ(progress, -1);
    timer.StartCountdown(1000);
    EXPECT_TRUE(timer.IsCountingDown());
    clock.Advance(250);
    EXPECT_FALSE(timer.IsCountdownDone(&progress));
    EXPECT_FLOAT_EQ(progress, 0.25f);
    clock.Advance(750);
    progress = -1;
    // The query that finds the time used up also ends the countdown and leaves the timer paused,
    // so the state checks must follow it.
    EXPECT_TRUE(timer.IsCountdownDone(&progress));
    EXPECT_EQ(progress, -1);
    EXPECT_FALSE(timer.IsCountingDown());
    EXPECT_TRUE(timer.IsPaused());
    EXPECT_TRUE(timer.IsCountdownDone(nullptr));
    timer.StartCountdown(0);
    EXPECT_TRUE(timer.IsCountdownDone(&progress));
    EXPECT_EQ(progress, 1);
    EXPECT_TRUE(timer.IsCountingDown());  // a zero countdown stays on
}

TEST(Timer, CountdownAndResumeAcrossTheClockWrap)
{
    zn::win32::VirtualClock clock(0xFFFFFF00u);  // 256 ms before the wrap
    znTimer timer;
    timer.StartCountdown(1000);
    // The deadline wraps round to 744, a smaller number than the start; the clock now reads 244,
    // with 500 ms gone.
    clock.Advance(500);  // now past the wrap, the deadline still ahead
    float progress = 0;
    EXPECT_FALSE(timer.IsCountdownDone(&progress));
    EXPECT_FLOAT_EQ(progress, 0.5f);
    clock.Advance(499);
    EXPECT_FALSE(timer.IsCountdownDone(&progress));
    clock.Advance(1);
    EXPECT_TRUE(timer.IsCountdownDone(&progress));

    // A stopwatch paused before the wrap and resumed after it continues where it stood.
    clock.Set(0xFFFFFFF0u);
    znTimer watch;
    watch.Resume();
    clock.Advance(10);
    watch.Reset();
    watch.Resume();
    clock.Advance(100);  // crosses 0
    EXPECT_EQ(watch.GetElapsed(), 100u);
}

TEST(Timer, PausedAtClockZeroIsStillPaused)
{
    // 0 is a real clock reading here, so a stop time of 0 must not be taken for "running".
    zn::win32::VirtualClock clock(0);
    znTimer timer;  // paused at time 0
    clock.Advance(800);
    EXPECT_EQ(timer.GetElapsed(), 0u);
    timer.Resume();
    clock.Advance(5);
    EXPECT_EQ(timer.GetElapsed(), 5u);
}

}  // namespace
