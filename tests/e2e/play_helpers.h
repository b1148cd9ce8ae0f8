// What the scripted player of the end-to-end runs sees and does: the balls and the bat in play,
// a hand that keeps the ball in play or lets it go, the screens and the score table, and the
// numbers the runs leave in their journals. Used inside the game's process (GameDriver steps).
#pragma once

#include <cmath>
#include <cstdlib>
#include <string>

#include "app/hud.h"
#include "engine/ui/form_bar.h"
#include "game/objects/ball.h"
#include "game/objects/bat.h"
#include "game/objects/rules.h"
#include "game/world/physics_world.h"
#include "scores/score_table.h"
#include "tests/e2e/game_driver.h"

namespace zn::test {

inline CBall* FirstBall()
{
    if (!g_Scene) return nullptr;
    for (NxU32 i = 0; i < g_Scene->getNbActors(); ++i)
        if (CBall* ball = BallOf(g_Scene->getActors()[i]); ball && !ball->IsDying()) return ball;
    return nullptr;
}

// The bat in play with a ball on its magnet, as after a serve.
inline bool ServedBallWaits()
{
    CBat* bat = CurrentBat();
    CBall* ball = FirstBall();
    return bat && ball && bat->m_State == BS_PLAYING && (ball->m_Flags & BF_MAGNETIZED);
}

// A served ball is launched by a press that one pass sees and a release that a later one sees:
// the button goes down on one step of the script and up on the next.
inline bool& ButtonHeld()
{
    static bool held = false;
    return held;
}
inline void LaunchServedBall()
{
    if (ButtonHeld()) {
        GameDriver::PushButton(false, 0, 0);
        ButtonHeld() = false;
    } else if (ServedBallWaits()) {
        GameDriver::PushButton(true, 0, 0);
        ButtonHeld() = true;
    }
}
// The button up, when the hand left it down: a button held down also ends a pause.
inline void LetGo()
{
    if (!ButtonHeld()) return;
    GameDriver::PushButton(false, 0, 0);
    ButtonHeld() = false;
}

// The bat moved by the mouse toward x, as far as one step of the hand takes it.
inline void BatToward(float x)
{
    CBat* bat = CurrentBat();
    if (!bat || bat->m_State != BS_PLAYING) return;
    GameDriver::PushRelative(int(std::lround((x - bat->GetPosition().x) / g_BatSensitivity)));
}

// Moves the bat under the ball and keeps a served ball going.
inline void FollowTheBall()
{
    if (CBall* ball = FirstBall()) BatToward(ball->GetPosition().x);
    LaunchServedBall();
}

// The bat as far from the ball as it goes, a served ball let go.
inline void AvoidTheBall()
{
    GameDriver::PushRelative(3000);
    LaunchServedBall();
}

// Hearts in the lives bar that are not on their way out.
inline int HeartsShown()
{
    if (!g_LivesBar) return 0;
    int n = 0;
    for (const znFormDXBar::Item& item : g_LivesBar->m_Items)
        n += item.state != znFormDXBar::kLeaving;
    return n;
}

// Shift+F11: the level ends a second later (the sample game keeps "UseCheats" on).
inline void SkipLevel()
{
    GameDriver::PushKey(SDL_SCANCODE_LSHIFT, true);
    GameDriver::PushKey(SDL_SCANCODE_F11, true);
    GameDriver::PushKey(SDL_SCANCODE_F11, false);
    GameDriver::PushKey(SDL_SCANCODE_LSHIFT, false);
}

inline bool Shown(const char* screen) { return GameDriver::Screen(screen) != nullptr; }

// Up to the main menu, through the intro and the loading screen.
inline void ToMainMenu(GameDriver& d)
{
    d.Until(
        "main menu", [] { return Shown("mainmenu"); }, 3000);
    d.Frames(30);
}

// From one screen to another by the button that navigates there, then frames to settle.
inline void Navigate(GameDriver& d, const char* from, const char* to, int settleFrames = 0)
{
    const std::string source = from, target = to;
    d.Click("navigate " + target, [source, target] {
        return GameDriver::WithCommand(GameDriver::Screen(source.c_str()), "Navigate",
                                       target.c_str());
    });
    d.Until(target, [target] { return Shown(target.c_str()); });
    if (settleFrames > 0) d.Frames(settleFrames);
}

// A quick start from the main menu, until the bat has ridden in and serves its ball.
inline void QuickStartUntilServed(GameDriver& d)
{
    d.Click("quick start", [] {
        znFormDXElement* menu = GameDriver::Screen("mainmenu");
        return menu ? menu->FindElement("Panel/QuickStart") : nullptr;
    });
    d.Until("playing", [] { return IsPlaying() && g_Level >= 1; });
    d.Until("ball served", ServedBallWaits, 3000);
}

// The rows of the table as "score name;".
inline std::string TableRows()
{
    std::string rows;
    int score = g_ScoreTable.First();
    for (int i = 0; i < g_ScoreTable.Count(); ++i) {
        const char* name = g_ScoreTable.GetValue("name");
        rows += std::to_string(score) + " " + (name ? name : "") + ";";
        score = g_ScoreTable.Next();
    }
    return rows;
}

// The number after the first occurrence of text in a journal, or -1.
inline int Number(const std::string& log, const std::string& text)
{
    const size_t at = log.find(text);
    return at == std::string::npos ? -1 : std::atoi(log.c_str() + at + text.size());
}

}  // namespace zn::test
