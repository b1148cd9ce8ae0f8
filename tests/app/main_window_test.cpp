/*
 * Sends window messages straight to WndProc, mostly with a null window handle, and checks what
 * they do to the global game flags, game state, track editor and thread message queue. Key
 * handling is tested twice: as the action mask KeyDownActions returns for a key, and as the state
 * left after WM_KEYDOWN. Because that state is global, the fixture resets it around its tests. The
 * title test stands apart and creates a real hidden window.
 */
#include "app/main_window.h"

#include "engine/effects/track.h"
#include "engine/effects/track_editor.h"
#include "game/state/game_state.h"
#include "platform/win32/sdl_bridge.h"
#include "platform/win32/windows.h"
#include "scores/score_text_table.h"
#include "tests/support/test_support.h"

#include <gtest/gtest.h>

namespace {

class WindowProcTest : public testing::Test {
protected:
    void SetUp() override
    {
        // Assigning the whole word, rather than setting one bit, drops whatever pause, busy or
        // transition flag the previous test left.
        g_GameFlags = kStartGameFlags | GF_ACTIVE;
        g_GameState = GS_PLAYING;
    }
    void TearDown() override
    {
        MSG msg;
        // A message left in the queue, such as a posted quit, would otherwise reach the next test
        // that peeks.
        while (PeekMessageA(&msg, nullptr, 0, 0, PM_REMOVE)) {}
        g_GameState = GS_MENUS;
    }
    static LRESULT KeyDown(UINT key, bool repeated = false)
    {
        // Bit 30 of a key message's lParam tells that the key was already down, and the low word
        // is the repeat count: a held key gives 0x40000001, a fresh press 1.
        const LPARAM lParam = 1 | (repeated ? LPARAM(1) << 30 : 0);
        return WndProc(nullptr, WM_KEYDOWN, key, lParam);
    }
};

}  // namespace

TEST_F(WindowProcTest, KeyRulesWhilePlaying)
{
    struct Case {
        const char* name;
        UINT key;
        bool shift, cheats, paused;
        // Expected bit mask; one press can ask for several actions, as Shift+F11 on a paused game
        // does.
        unsigned actions;
    };
    const Case cases[] = {
        {"Escape on a running game pauses", VK_ESCAPE, false, true, false, KEY_PAUSE},
        {"Escape on a paused game leaves", VK_ESCAPE, false, true, true, KEY_LEAVE_TO_MENUS},
        {"P pauses", 'P', false, true, false, KEY_PAUSE},
        {"Space resumes", VK_SPACE, false, true, true, KEY_RESUME},
        {"other key on a running game", 'A', false, true, false, KEY_NOTHING},
        {"other key resumes", 'A', false, true, true, KEY_RESUME},
        {"Shift+F11 with cheats skips", VK_F11, true, true, false, KEY_SKIP_LEVEL},
        {"Shift+F11 skips and resumes", VK_F11, true, true, true, KEY_SKIP_LEVEL | KEY_RESUME},
        {"F11 without Shift", VK_F11, false, true, false, KEY_NOTHING},
        {"F11 without Shift resumes", VK_F11, false, true, true, KEY_RESUME},
        {"Shift+F11 with cheats off", VK_F11, true, false, false, KEY_NOTHING},
        {"Shift+F11 with cheats off resumes", VK_F11, true, false, true, KEY_RESUME},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // The pause state is not an argument of KeyDownActions but is read from the global flags,
        // so each row sets or clears it first.
        SetGameFlags(GF_PAUSED, c.paused);
        EXPECT_EQ(KeyDownActions(c.key, c.shift, c.cheats, false), c.actions);
        // A held key repeats: never a new press.
        EXPECT_EQ(KeyDownActions(c.key, c.shift, c.cheats, true), unsigned(KEY_NOTHING));
    }
    // The last row leaves the game paused, so outside play even a paused flag gives Escape and the
    // cheat key no action.
    g_GameState = GS_MENUS;
    EXPECT_EQ(KeyDownActions(VK_ESCAPE, false, true, false), unsigned(KEY_NOTHING));
    EXPECT_EQ(KeyDownActions(VK_F11, true, true, false), unsigned(KEY_NOTHING));
}

TEST_F(WindowProcTest, EscapeOnAPausedGameReturnsToTheMenusUnpaused)
{
    KeyDown(VK_ESCAPE);  // the first Escape pauses the running game
    EXPECT_TRUE(IsPaused());
    EXPECT_EQ(g_GameState, GS_PLAYING);
    // Set by hand as a pending level change, so that the last check can show that leaving clears
    // it.
    SetGameFlags(GF_TRANSITION);
    // The key that paused the game is still held here; if repeats counted, one long press would
    // pause and then leave at once.
    KeyDown(VK_ESCAPE, /*repeated=*/true);
    EXPECT_EQ(g_GameState, GS_PLAYING);
    EXPECT_TRUE(IsPaused());
    KeyDown(VK_ESCAPE);
    EXPECT_EQ(g_GameState, GS_MENUS);
    EXPECT_FALSE(IsPaused());  // a game started afterwards is not paused
    EXPECT_FALSE(HasGameFlags(GF_TRANSITION));  // no level loads behind the menus
}

TEST_F(WindowProcTest, PPausesAndAnyKeyResumes)
{
    KeyDown('P');
    EXPECT_TRUE(IsPaused());
    KeyDown('A');
    EXPECT_FALSE(IsPaused());
    EXPECT_EQ(g_GameState, GS_PLAYING);
}

TEST_F(WindowProcTest, ActivationFollowsTheWindowAndPausesOnlyARunningGame)
{
    EXPECT_TRUE(DeactivationPausesGame());
    SetGameFlags(GF_PAUSED);
    EXPECT_FALSE(DeactivationPausesGame());
    // With the pause gone, the game state alone must account for the next refusal.
    ClearGameFlags(GF_PAUSED);
    g_GameState = GS_MENUS;
    EXPECT_FALSE(DeactivationPausesGame());

    // In the menus, switching away pauses nothing.
    WndProc(nullptr, WM_ACTIVATE, WA_INACTIVE, 0);
    EXPECT_FALSE(HasGameFlags(GF_ACTIVE));
    EXPECT_FALSE(IsPaused());
    WndProc(nullptr, WM_ACTIVATE, WA_ACTIVE, 0);
    EXPECT_TRUE(HasGameFlags(GF_ACTIVE));
    // Switching away from a running game pauses it, and switching back does not resume it.
    g_GameState = GS_PLAYING;
    WndProc(nullptr, WM_ACTIVATE, WA_INACTIVE, 0);
    EXPECT_TRUE(IsPaused());
    WndProc(nullptr, WM_ACTIVATE, WA_ACTIVE, 0);
    EXPECT_TRUE(IsPaused());
}

TEST_F(WindowProcTest, BusyRefusesEverythingAndDestroyPostsTheQuit)
{
    SetGameFlags(GF_BUSY);
    // LRESULT can be wider than HRESULT, so the result is narrowed before it is compared with
    // E_FAIL.
    EXPECT_EQ(HRESULT(WndProc(nullptr, WM_DESTROY, 0, 0)), E_FAIL);
    EXPECT_EQ(HRESULT(WndProc(nullptr, WM_KEYDOWN, VK_ESCAPE, 1)), E_FAIL);
    MSG msg;
    // The refused WM_DESTROY must not have posted a quit.
    EXPECT_FALSE(PeekMessageA(&msg, nullptr, 0, 0, PM_REMOVE));
    EXPECT_EQ(g_GameState, GS_PLAYING);

    // Starting without GF_ACTIVE shows that WM_DESTROY itself sets it.
    g_GameFlags = kStartGameFlags;  // inactive, not busy
    EXPECT_EQ(WndProc(nullptr, WM_DESTROY, 0, 0), 0);
    EXPECT_TRUE(HasGameFlags(GF_ACTIVE));  // so the loop does not wait before the quit
    ASSERT_TRUE(PeekMessageA(&msg, nullptr, 0, 0, PM_REMOVE));
    EXPECT_EQ(msg.message, UINT(WM_QUIT));
    EXPECT_EQ(msg.wParam, WPARAM(0));
}

// The language file's title is UTF-8; through the narrow call it was shown as Windows-1252.
TEST(MainWindow, TheTitleIsShownAsTheLanguageFileWritesIt)
{
    zn::test::TempDir dir;
    // The bytes C3 BC are one letter, ü, in UTF-8 but two characters, Ã¼, in Windows-1252, so a
    // wrong conversion changes the title.
    const auto file = dir.Write("languages_utf8.xml",
                                "<?xml version=\"1.0\" encoding=\"UTF-8\"?><root><language "
                                "name=\"Deutsch\"><phrase name=\"QRN\" text=\"Z\xC3\xBCnder "
                                "\xE2\x80\x93 Spiel\"/></language></root>");
    // The table must be loaded before the window is created, since the title comes from it.
    ASSERT_EQ(g_ScoreTextTable.Load(file.c_str(), nullptr), S_OK);
    RegisterMainWindowClass(nullptr);
    ASSERT_TRUE(CreateMainWindow(nullptr, SW_HIDE));
    // SDL returns titles as UTF-8, so the bytes must match those in the file.
    EXPECT_STREQ(SDL_GetWindowTitle(zn::win32::SdlWindowOf(g_Hwnd)),
                 "Z\xC3\xBCnder \xE2\x80\x93 Spiel");
    EXPECT_EQ(FindWindowA(g_WindowClassName, nullptr), g_Hwnd);
    DestroyWindow(g_Hwnd);
    g_Hwnd = nullptr;
}

TEST_F(WindowProcTest, AnActiveTrackEditorGetsTheMessages)
{
    znTrack track;
    track.points.emplace_back(D3DXVECTOR3(0, 0, 0), D3DXVECTOR3(0, 0, 0));
    // The editor is given the address of a local track, so it has to be detached before the test
    // returns.
    g_TrackEditor.SetTrack(&track);
    g_GameState = GS_MENUS;
    WndProc(nullptr, WM_LBUTTONDOWN, MK_LBUTTON, MAKELPARAM(10, 10));
    EXPECT_FALSE(g_TrackEditor.flags.Test(ZN_EDITOR_DRAGGING));  // not switched on
    g_TrackEditor.SetActive(true);
    // The same press as before, so only the editor's active state can explain the drag.
    WndProc(nullptr, WM_LBUTTONDOWN, MK_LBUTTON, MAKELPARAM(10, 10));
    EXPECT_TRUE(g_TrackEditor.flags.Test(ZN_EDITOR_DRAGGING));
    WndProc(nullptr, WM_LBUTTONUP, 0, MAKELPARAM(10, 10));
    EXPECT_FALSE(g_TrackEditor.flags.Test(ZN_EDITOR_DRAGGING));
    g_TrackEditor.SetActive(false);
    g_TrackEditor.SetTrack(nullptr);
}
