/*
 * Drives a DirectInput 8 mouse by pushing made-up SDL events and reading the device state back.
 * The fixture creates the window, the input object and the mouse in that order and leaves the
 * device unacquired, so each test calls Acquire itself. One test follows movement, wheel and
 * buttons over successive reads; the other gathers requests that must fail with a particular error
 * code.
 */
#include "platform/dinput/dinput.h"

#include "platform/win32/windows.h"
#include "tests/support/test_support.h"

#include <SDL.h>
#include <gtest/gtest.h>

namespace {

class Mouse : public ::testing::Test {
protected:
    void SetUp() override
    {
        window = shown.hwnd();
        ASSERT_NE(window, nullptr);
        ASSERT_EQ(DirectInput8Create(nullptr, DIRECTINPUT_VERSION, IID_IDirectInput8A,
                                     reinterpret_cast<void**>(&input), nullptr),
                  DI_OK);
        ASSERT_EQ(input->CreateDevice(GUID_SysMouse, &mouse, nullptr), DI_OK);
        ASSERT_EQ(mouse->SetDataFormat(&c_dfDIMouse2), DI_OK);
        ASSERT_EQ(mouse->SetCooperativeLevel(window, DISCL_FOREGROUND | DISCL_EXCLUSIVE), DI_OK);
        // Object 0 with DIPH_DEVICE addresses the device as a whole; the last 0 is the buffer
        // size, meaning no buffered events.
        DIPROPDWORD size{{sizeof(DIPROPDWORD), sizeof(DIPROPHEADER), 0, DIPH_DEVICE}, 0};
        ASSERT_EQ(mouse->SetProperty(DIPROP_BUFFERSIZE, &size.diph), DI_OK);
    }
    // Runs even when an ASSERT in SetUp failed, so either pointer may still be null. The device
    // goes before the object that created it.
    void TearDown() override
    {
        if (mouse) mouse->Release();
        if (input) input->Release();
    }
    static void Push(SDL_Event e) { SDL_PushEvent(&e); }

    zn::test::ShownWindow shown;
    HWND window = nullptr;
    IDirectInput8A* input = nullptr;
    IDirectInputDevice8A* mouse = nullptr;
};

TEST_F(Mouse, ReportsMovementSinceTheLastReadWheelAndButtons)
{
    DIMOUSESTATE2 state{};
    EXPECT_EQ(mouse->GetDeviceState(sizeof state, &state), DIERR_NOTACQUIRED);
    ASSERT_EQ(mouse->Acquire(), DI_OK);

    SDL_Event motion{};
    motion.type = SDL_MOUSEMOTION;
    motion.motion.xrel = 5;
    motion.motion.yrel = -3;
    Push(motion);
    // The same event twice shows that deltas add up: 2 * 5 = 10 and 2 * -3 = -6.
    Push(motion);
    SDL_Event wheel{};
    wheel.type = SDL_MOUSEWHEEL;
    // SDL counts wheel notches, DirectInput counts 120 per notch: -2 becomes -240.
    wheel.wheel.y = -2;
    Push(wheel);
    SDL_Event press{};
    press.type = SDL_MOUSEBUTTONDOWN;
    // SDL numbers the right button 3, while DirectInput keeps it at index 1, with 0x80 for down.
    press.button.button = SDL_BUTTON_RIGHT;
    Push(press);

    ASSERT_EQ(mouse->GetDeviceState(sizeof state, &state), DI_OK);
    EXPECT_EQ(state.lX, 10);
    EXPECT_EQ(state.lY, -6);
    EXPECT_EQ(state.lZ, -240);
    EXPECT_EQ(state.rgbButtons[0], 0);
    EXPECT_EQ(state.rgbButtons[1], 0x80);

    // Movement is handed out once; a held button stays held.
    ASSERT_EQ(mouse->GetDeviceState(sizeof state, &state), DI_OK);
    EXPECT_EQ(state.lX, 0);
    EXPECT_EQ(state.lY, 0);
    EXPECT_EQ(state.lZ, 0);
    EXPECT_EQ(state.rgbButtons[1], 0x80);

    SDL_Event release = press;
    release.type = SDL_MOUSEBUTTONUP;
    Push(release);
    ASSERT_EQ(mouse->GetDeviceState(sizeof state, &state), DI_OK);
    EXPECT_EQ(state.rgbButtons[1], 0);
}

TEST_F(Mouse, RefusesWhatItDoesNotOffer)
{
    IDirectInputDevice8A* keyboard = nullptr;
    const GUID other{0x12345678, 0, 0, {0, 0, 0, 0, 0, 0, 0, 0}};
    EXPECT_EQ(input->CreateDevice(other, &keyboard, nullptr), DIERR_DEVICENOTREG);
    EXPECT_EQ(keyboard, nullptr);
    DIPROPDWORD buffered{{sizeof(DIPROPDWORD), sizeof(DIPROPHEADER), 0, DIPH_DEVICE}, 16};
    EXPECT_EQ(mouse->SetProperty(DIPROP_BUFFERSIZE, &buffered.diph), DIERR_INVALIDPARAM);
    EXPECT_EQ(mouse->SetCooperativeLevel(window, DISCL_EXCLUSIVE | DISCL_BACKGROUND),
              DIERR_INVALIDPARAM);
    DIMOUSESTATE2 state;
    // Acquired first, so the refusal below comes from the size: 16 bytes fit DIMOUSESTATE, but the
    // format set is the 20-byte DIMOUSESTATE2.
    mouse->Acquire();
    EXPECT_EQ(mouse->GetDeviceState(16, &state), DIERR_INVALIDPARAM);
    IDirectInput8A* old = nullptr;
    EXPECT_EQ(DirectInput8Create(nullptr, 0x0700, IID_IDirectInput8A,
                                 reinterpret_cast<void**>(&old), nullptr),
              DIERR_OLDDIRECTINPUTVERSION);
}

}  // namespace
