// Process-wide state of the game: the flag word, the game state, the frame clock, the folders,
// and the values kept in the settings file. Everything here is read and written on the main
// thread only; the process entry (app/) sets most of it, game code reads it.
#pragma once

#include <cstdint>
#include <string>

#include "platform/win32/windows.h"

// g_GameFlags. The low 16 bits are options and go into the settings file as "flags"; the high
// bits are run-time states and are never saved.
enum GameFlags : uint32_t {
    GF_ACTIVE = 0x1,  // window active: the loops run instead of waiting for messages
    GF_FULLSCREEN = 0x2,  // device made full screen
    GF_STENCIL = 0x4,  // device made with a stencil buffer
    GF_OBJECTS = 0x10,  // objects are drawn and woken
    GF_SHADOW = 0x20,  // shadow pass
    GF_MIRROR = 0x40,  // mirror pass
    GF_AUTO_QUALITY = 0x80,  // the automatic quality reduction may act
    GF_STILL_BACKGROUND = 0x1000,
    GF_CAMERA_CENTRING = 0x2000,
    GF_TRANSITION = 0x400000,  // a level transition waits for g_TransitionDeadline
    GF_MAIN_PASS = 0x1000000,  // drawing the real scene, not its mirror image
    GF_BUSY = 0x2000000,  // loading a level or changing the video mode
    GF_SCORE_SCREEN = 0x4000000,
    GF_ONLINE_PENDING = 0x8000000,
    GF_PAUSED = 0x20000000,
    GF_WALL = 0x40000000,  // the safety wall exists
};

constexpr uint32_t kSavedGameFlagsMask = 0xFFFF;
// Full screen, stencil, objects, shadow, mirror and automatic quality; window not yet active.
constexpr uint32_t kStartGameFlags = 0xF6;

enum GameState : int {
    GS_PLAYING = 1,  // a game is running
    GS_MENUS = 2,  // menus, intro, loading
};

// The fixed simulation step: a pass runs a multiple of this many milliseconds.
constexpr uint32_t kStepMs = 17;

extern uint32_t g_GameFlags;
extern int g_GameState;

inline bool HasGameFlags(uint32_t bits) { return (g_GameFlags & bits) == bits; }
inline void SetGameFlags(uint32_t bits) { g_GameFlags |= bits; }
inline void ClearGameFlags(uint32_t bits) { g_GameFlags &= ~bits; }
inline void SetGameFlags(uint32_t bits, bool on) { on ? SetGameFlags(bits) : ClearGameFlags(bits); }
inline bool IsPlaying() { return g_GameState == GS_PLAYING; }
inline bool IsPaused() { return HasGameFlags(GF_PAUSED); }
inline bool IsBusy() { return HasGameFlags(GF_BUSY); }

extern HWND g_Hwnd;  // the main window

// Folders, as full paths without a closing separator (never cut at 260 characters).
extern std::u16string g_GameFolder;  // the current folder at start-up: root of all game data
extern std::u16string g_UserFolder;  // the application-data folder + "\Pelloravine3"

// The frame clock (milliseconds of the multimedia timer, unsigned, differences wrap).
extern uint32_t g_Now;  // the timer at the latest frame-timer sample
extern uint32_t g_LastTime;  // the sample before it
extern int g_Step;  // the step the current pass runs, a multiple of 17
extern uint32_t g_StepRemainder;  // milliseconds accumulated and not yet stepped
extern uint32_t g_TransitionDeadline;  // the pending level transition runs once g_Now is past it

// The frame timer: g_Now = now, returns now - g_LastTime (unsigned), g_LastTime = now.
uint32_t SampleFrameTimer(uint32_t now);
// The same on timeGetTime. Callers that only want to forget the time that passed (activation,
// a new game) call it and drop the result.
uint32_t GetFrameDelta();

// True once `now` is strictly later than `deadline`, across the timer's wrap-around.
inline bool IsClockPast(uint32_t now, uint32_t deadline) { return int32_t(now - deadline) > 0; }

// Values kept in the settings file.
extern uint32_t g_TotalGT;  // total milliseconds of play
extern uint32_t g_TotalFC;  // total steps of play
extern std::string g_CurrentObject;  // carried through the file only
extern std::string g_CurrentMaterial;  // carried through the file only
extern int g_TempNumber;  // carried through the file only
extern int g_MaxLN;  // index of the highest level reached
extern int g_LevelPT;  // ms played up to each newly reached level
extern int g_VideoMode;  // index into the adapter's mode list; -1 = not chosen
extern int g_LastGS;  // score to resume with; 0 = no resume data
extern int g_LastGLe;  // level to resume at
extern int g_LastGLi;  // lives to resume with

// HUD texts, looked up at start-up in the score library's text table. Until then each holds its
// key. Wide texts in the order of the keys "Scores", "Level", "Pause", "PressAnyKey",
// "PressEscape"; "Scores" and "Level" are formats for one integer.
enum HudText {
    HUD_SCORES,
    HUD_LEVEL,
    HUD_PAUSE,
    HUD_PRESS_ANY_KEY,
    HUD_PRESS_ESCAPE,
    HUD_TEXT_COUNT
};
extern std::u16string g_HudTexts[HUD_TEXT_COUNT];
extern std::string g_HudFontName;  // key "FontName"
