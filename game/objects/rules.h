// The game rules: the level list and the order of levels, starting, advancing and finishing a
// game, the per-step check (level cleared, thunderbolts and the end-level prize when few bricks
// are left, a lost ball, a lost bat, lives, game over), the prize drop with its pacing, the ball
// modes prizes switch on, pausing, and the two per-step input handlers of a game.
//
// The lives and the score are the score library's (kept masked there); the rules change them
// only through its operations. Times are on the game clock g_Now, compared across its wrap.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "platform/physx/physx.h"

struct CMouseState;

struct CLevelEntry {
    std::string fileName;  // under "Data\Levels\"
    std::string levelName = "None";
    std::string musicName = "None";  // a music pack
};

struct CPrizeRange {
    uint32_t start = 0;
    uint32_t end = 0;  // start + length; a drawn number strictly between the two picks the row
    uint32_t lastDrop = 0;  // game clock
    std::string path;  // "Data/Objects/Prizes/<file>"
};

enum BallMode : int {
    BM_POWERFUL = 1,
    BM_BIG = 2,
    BM_COMMON = 4,  // every mode off
    BM_SMALL = 8,
    BM_EXPLOSIVE = 16,
    BM_RUBBER_OFF = 32,
    BM_MAGNET_RELEASE = 64,
    BM_DRUNKEN = 128,
    BM_SPLIT = 256,  // every ball splits into three
};

// DropPrize kinds; any other value draws from the whole table.
constexpr uint32_t kPrizeGood = 0xF0000000u;
constexpr uint32_t kPrizeBad = 0x0F000000u;

extern std::vector<CLevelEntry> g_LevelList;
// Before a level loads, the index of the next one; while it is played, its 1-based number.
extern int g_Level;
extern std::vector<CPrizeRange> g_PrizeTable;
extern uint32_t g_LastPrizeTime;
extern uint32_t g_ThunderTime;
extern uint32_t g_EndLevelPrizeTime;
extern float g_BatSensitivity;  // bat travel per mouse count

// Reads the level list through the XML cache and builds the prize table.
void LoadLevelList(const char* path);
void StartGame(int level, int lives, int score);
// Loads the next entry of the list, or after the last one goes back to the menus.
void NextLevel();
void FinishGame(const char* screen);
// Ends the level after ms (nothing while a transition is already pending).
void FinishLevelAfter(uint32_t ms);
// Once per step while playing and not paused.
void UpdateGameRules();
// kind: kPrizeGood, kPrizeBad or any other value for the whole table. True when a prize was
// spawned (after delayMs) at (x, y, z).
bool DropPrize(uint32_t kind, float x, float y, float z, uint32_t delayMs);
void StrikeThunderbolt(int n);
// ms in real milliseconds: the balls get 2 x ms on their double-speed clock.
void SetBallMode(int mode, uint32_t ms);
void AddBallSpeed(float delta);
void SetPaused(bool on);
// Per-step input while playing: the bat from the mouse, and the camera and unpausing.
void UpdateBat(const CMouseState& mouse);
void UpdateInputCamera(const CMouseState& mouse);

// Forgets the process's rule clocks and icons (a fresh game process, or a test).
void ResetGameRules();
