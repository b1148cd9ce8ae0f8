/*
 * Gives the process-wide variables their start values and holds the one function here that changes
 * any of them, the frame-clock sampler.
 */
#include "game/state/game_state.h"

uint32_t g_GameFlags = kStartGameFlags;
int g_GameState = GS_MENUS;

HWND g_Hwnd = nullptr;

std::u16string g_GameFolder;
std::u16string g_UserFolder;

uint32_t g_Now = 0;
uint32_t g_LastTime = 0;
int g_Step = 0;
uint32_t g_StepRemainder = 0;
uint32_t g_TransitionDeadline = 0;

uint32_t g_TotalGT = 0;
uint32_t g_TotalFC = 0;
std::string g_CurrentObject = "None";
std::string g_CurrentMaterial = "None";
int g_TempNumber = 0;
int g_MaxLN = 0;
int g_LevelPT = 0;
int g_VideoMode = -1;
int g_LastGS = 0;
int g_LastGLe = 0;
int g_LastGLi = 0;

std::u16string g_HudTexts[HUD_TEXT_COUNT] = {u"Scores", u"Level", u"Pause", u"PressAnyKey",
                                             u"PressEscape"};
std::string g_HudFontName = "FontName";

uint32_t SampleFrameTimer(uint32_t now)
{
    g_Now = now;
    // Unsigned subtraction survives the timer's wrap: 0xFFFFFFF0 followed by 0x10 gives 32. The
    // first sample, with g_LastTime still 0, returns the whole timer value.
    const uint32_t delta = now - g_LastTime;
    g_LastTime = now;
    return delta;
}
