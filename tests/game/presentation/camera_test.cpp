/*
 * Drives a camera through numbered commands and timed updates, then reads a mouse through SDL
 * events. Commands change eye, target, up vector and angles at once, while an update builds the
 * view matrix and lets the shake and the yaw drift run by the milliseconds given. The camera tests
 * pass a null device to the update, so they need no window. The mouse tests push events into SDL's
 * queue and read them back as one state, whose last button byte is 0xFF when the read failed.
 */
#include "game/presentation/camera.h"

#include "game/state/game_state.h"
#include "tests/support/test_support.h"
#include "platform/win32/sdl_bridge.h"

#include <gtest/gtest.h>

#include <SDL.h>

#include <cmath>
#include <cstring>

namespace {

constexpr float kPi = 3.14159265358979f;

// The tolerance absorbs the rounding of rotations and normalising.
void ExpectVec(const D3DXVECTOR3& v, float x, float y, float z)
{
    EXPECT_NEAR(v.x, x, 1e-4f);
    EXPECT_NEAR(v.y, y, 1e-4f);
    EXPECT_NEAR(v.z, z, 1e-4f);
}

// One camera goes through the whole list, so each expectation builds on the commands before it.
// The eye, for example, goes from (1, 2, 3) by (1, 1, 1) to (2, 3, 4), then by (1, 0, 0) to (3, 3,
// 4).
TEST(Camera, DefaultsAndCommands)
{
    CCamera camera;
    ExpectVec(camera.m_Eye, 0, 42.816f, -57.534f);
    ExpectVec(camera.m_Target, 0, 4.217f, -3.314f);
    ExpectVec(camera.m_Up, 0, 1, 1);

    camera.Command(17, {1, 2, 3});
    ExpectVec(camera.m_Eye, 1, 2, 3);
    camera.Command(33, {1, 1, 1});
    ExpectVec(camera.m_Eye, 2, 3, 4);
    camera.Command(18, {0, 0, 0});
    camera.Command(34, {0, 1, 0});
    ExpectVec(camera.m_Target, 0, 1, 0);
    // This op moves eye and target together, so the viewing direction stays the same.
    camera.Command(64, {1, 0, 0});
    ExpectVec(camera.m_Eye, 3, 3, 4);
    ExpectVec(camera.m_Target, 1, 1, 0);
    // The up vector is brought to length 1: (0, 0, 2) becomes (0, 0, 1). Adding (0, 1, -1) to that
    // gives (0, 1, 0).
    camera.Command(20, {0, 0, 2});
    ExpectVec(camera.m_Up, 0, 0, 1);
    camera.Command(36, {0, 1, -1});
    ExpectVec(camera.m_Up, 0, 1, 0);
    camera.Command(999, {5, 5, 5});  // unknown ops do nothing
    ExpectVec(camera.m_Eye, 3, 3, 4);

    // A zero up vector has no direction: the old one stays, and nothing becomes NaN.
    camera.Command(20, {0, 0, 0});
    ExpectVec(camera.m_Up, 0, 1, 0);
    // Here the sum is zero, not the argument: (0, 1, 0) plus (0, -1, 0). The length has to be
    // tested after the addition.
    camera.Command(36, {0, -1, 0});
    ExpectVec(camera.m_Up, 0, 1, 0);
}

TEST(Camera, OrbitsKeepTheDistance)
{
    CCamera camera;
    camera.Command(17, {0, 0, -10});
    camera.Command(18, {0, 0, 0});
    // The eye turns about the target: its offset (0, 0, -10) becomes (-10, 0, 0), still 10 long.
    camera.Command(49, {kPi / 2, 0, 0});  // a quarter turn about y
    ExpectVec(camera.m_Eye, -10, 0, 0);
    ExpectVec(camera.m_Target, 0, 0, 0);
    // Now the target turns about the eye at (-10, 0, 0): its offset (10, 0, 0) becomes (-10, 0,
    // 0), which puts it at -20.
    camera.Command(50, {kPi, 0, 0});  // the target swings to the far side of the eye
    ExpectVec(camera.m_Target, -20, 0, 0);
}

// x sets the yaw, held within a quarter of pi either way. y sets the pitch, whose range is uneven:
// pi/8 upward but pi/16 downward. The third case lies inside both ranges and shows that z is
// ignored.
TEST(Camera, ViewAnglesAreClamped)
{
    struct {
        D3DXVECTOR3 v;
        float yaw, pitch;
    } cases[] = {
        {{1, 1, 0}, kPi / 4, kPi / 8},
        {{-1, -1, 0}, -kPi / 4, -kPi / 16},
        {{0.1f, 0.05f, 0.3f}, 0.1f, 0.05f},
    };
    for (const auto& c : cases) {
        CCamera camera;
        camera.Command(4096, c.v);
        EXPECT_NEAR(camera.m_Yaw, c.yaw, 1e-6f);
        EXPECT_NEAR(camera.m_Pitch, c.pitch, 1e-6f);
    }
}

TEST(Camera, YawDriftsBackToTheCentreOnlyWithTheOption)
{
    const uint32_t saved = g_GameFlags;
    CCamera camera;
    camera.Command(4096, {0.1f, 0, 0});
    g_GameFlags &= ~uint32_t(GF_CAMERA_CENTRING);
    camera.Update(nullptr, 100);
    EXPECT_FLOAT_EQ(camera.m_Yaw, 0.1f);

    g_GameFlags |= GF_CAMERA_CENTRING;
    // The drift is 0.0005 a millisecond, or 0.0085 a frame, so ten frames leave 0.015.
    for (int i = 0; i < 10; ++i) camera.Update(nullptr, 17);
    EXPECT_GT(camera.m_Yaw, 0.0f);  // 170 ms take back 0.085
    // The first of these leaves 0.0065, less than a full step. The second must stop at exactly
    // zero, or the yaw would swing to the other side and tremble there.
    for (int i = 0; i < 2; ++i) camera.Update(nullptr, 17);
    EXPECT_EQ(camera.m_Yaw, 0.0f);  // by 200 ms it is home and stops there
    camera.Update(nullptr, 17);
    EXPECT_EQ(camera.m_Yaw, 0.0f);
    g_GameFlags = saved;
}

TEST(Camera, ShakeLiftsTheTargetAndRestarts)
{
    CCamera camera;
    // The matrix without a shake is built first, so the comparison below differs by the shake
    // alone.
    camera.Update(nullptr, 17);
    const D3DXMATRIX still = camera.m_View;

    camera.Shake();
    EXPECT_FLOAT_EQ(camera.m_ShakePhase, kPi);
    camera.Update(nullptr, 20);
    // The phase falls by 0.075 a millisecond, which is 1.5 in 20 ms.
    EXPECT_NEAR(camera.m_ShakePhase, kPi - 1.5f, 1e-5f);
    EXPECT_NE(std::memcmp(&still, &camera.m_View, sizeof still), 0);
    camera.Shake();  // a second blast 20 ms later starts again at pi
    EXPECT_FLOAT_EQ(camera.m_ShakePhase, kPi);

    // SetDefaults does not stop a running shake.
    camera.SetDefaults();
    EXPECT_FLOAT_EQ(camera.m_ShakePhase, kPi);
    // 68 ms take off 5.1, more than pi, so the shake has run out.
    for (int i = 0; i < 4; ++i) camera.Update(nullptr, 17);
    EXPECT_LE(camera.m_ShakePhase, 0.0f);
}

TEST(Camera, ViewIsALeftHandedLookAt)
{
    CCamera camera;
    camera.Command(17, {0, 0, -10});
    camera.Command(18, {0, 0, 0});
    camera.Command(20, {0, 1, 0});
    camera.Update(nullptr, 17);
    D3DXVECTOR3 origin(0, 0, 0), seen;
    D3DXVec3TransformCoord(&seen, &origin, &camera.m_View);
    // In a left-handed view, forward is +z; a right-handed one would give -10 here.
    ExpectVec(seen, 0, 0, 10);  // the target lies straight ahead, 10 units away
}

// No mouse was created, so the read fails. The movements and the first button are zero as in an
// idle read, and the last byte alone tells the two apart.
TEST(Input, ReadWithoutAMouseReportsNoData)
{
    CInput input;
    const CMouseState state = input.ReadMouse();
    EXPECT_EQ(state.dx, 0);
    EXPECT_EQ(state.dy, 0);
    EXPECT_EQ(state.wheel, 0);
    EXPECT_EQ(state.buttons[0], 0);
    EXPECT_EQ(state.buttons[7], 0xFF);
}

}  // namespace

namespace {

TEST(Input, MouseReadNegatesYAndKeepsButtonBytes)
{
    zn::test::ShownWindow shown;
    HWND window = shown.hwnd();
    ASSERT_NE(window, nullptr);
    {
        // The inner block makes the input and its mouse go before the window they were created on.
        CInput input;
        ASSERT_EQ(input.Create(), S_OK);
        ASSERT_EQ(input.CreateMouse(window, true), S_OK);
        SDL_Event motion{};
        motion.type = SDL_MOUSEMOTION;
        motion.motion.xrel = 7;
        motion.motion.yrel = 4;  // down on the screen
        SDL_PushEvent(&motion);
        SDL_Event press{};
        press.type = SDL_MOUSEBUTTONDOWN;
        press.button.button = SDL_BUTTON_LEFT;
        SDL_PushEvent(&press);
        const CMouseState state = input.ReadMouse();
        EXPECT_EQ(state.dx, 7);
        // SDL counts y downward, the state counts it upward, so 4 becomes -4. A pressed button is
        // 0x80, as in DirectInput.
        EXPECT_EQ(state.dy, -4);
        EXPECT_EQ(state.buttons[0], 0x80);
        EXPECT_EQ(state.buttons[7], 0);
    }
}

TEST(Input, AMouseLostWithTheFocusFailsItsReadsAndComesBackWithIt)
{
    zn::test::ShownWindow shown;
    HWND window = shown.hwnd();
    ASSERT_NE(window, nullptr);
    {
        CInput input;
        ASSERT_EQ(input.Create(), S_OK);
        ASSERT_EQ(input.CreateMouse(window, false), S_OK);
        auto focus = [&](Uint8 event) {
            SDL_Event e{};
            e.type = SDL_WINDOWEVENT;
            e.window.event = event;
            // The event must carry the SDL id of this window, since focus events are told apart by
            // window.
            e.window.windowID = SDL_GetWindowID(zn::win32::SdlWindowOf(window));
            SDL_PushEvent(&e);
        };
        auto move = [](int dx) {
            SDL_Event e{};
            e.type = SDL_MOUSEMOTION;
            e.motion.xrel = dx;
            SDL_PushEvent(&e);
        };
        focus(SDL_WINDOWEVENT_FOCUS_LOST);
        move(5);
        // Reads without the focus fail at once, every time: the taking back does not wait.
        for (int read = 0; read < 3; ++read) {
            const CMouseState lost = input.ReadMouse();
            EXPECT_EQ(lost.buttons[7], 0xFF);
            EXPECT_EQ(lost.dx, 0);
        }
        focus(SDL_WINDOWEVENT_FOCUS_GAINED);
        EXPECT_EQ(input.ReadMouse().buttons[7], 0xFF);  // this read takes the mouse back
        move(3);
        const CMouseState back = input.ReadMouse();
        EXPECT_EQ(back.buttons[7], 0);
        // 3 and not 8: the movement of 5 made without the focus is thrown away, not saved up.
        EXPECT_EQ(back.dx, 3);
    }
}

}  // namespace
