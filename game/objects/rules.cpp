/*
 * Carries a game from its start through the levels to game over, mostly by polling:
 * UpdateGameRules looks at the brick, ball and life counts each step and picks what follows.
 * StartGame only prepares state and requests a transition; NextLevel then loads a level, and until
 * it has run the polling stays off. LoadLevelList has to come first, since the level order and the
 * prize draw both read the tables it fills. Prizes and ball splits go through g_CommandQueue,
 * while the bat and the thunderbolts are loaded into the scene directly. g_LoadedObjects is a
 * shared scratch list, so it is emptied around its uses.
 */
#include "game/objects/rules.h"

#include <tinyxml.h>

#include <algorithm>

#include "engine/core/random.h"
#include "engine/effects/track.h"
#include "engine/effects/track_manager.h"
#include "engine/core/xml_util.h"
#include "engine/ui/form_manager.h"
#include "engine/ui/text_messages.h"
#include "game/objects/app_hooks.h"
#include "game/objects/ball.h"
#include "game/objects/bat.h"
#include "game/objects/brick.h"
#include "game/objects/light.h"
#include "game/presentation/camera.h"
#include "game/presentation/direct3d.h"
#include "game/presentation/sound_manager.h"
#include "game/state/game_state.h"
#include "game/state/xml_cache.h"
#include "game/world/command_queue.h"
#include "game/world/game_object.h"
#include "game/world/level_file.h"
#include "game/world/object_types.h"
#include "game/world/physics_world.h"
#include "game/world/scene_xml.h"
#include "game/world/settings.h"
#include "platform/bass/bass.h"
#include "scores/score.h"
#include "scores/score_table.h"

std::vector<CLevelEntry> g_LevelList;
int g_Level = 0;
std::vector<CPrizeRange> g_PrizeTable;
uint32_t g_LastPrizeTime = 0;
uint32_t g_ThunderTime = 0;
uint32_t g_EndLevelPrizeTime = 0;
float g_BatSensitivity = 0.1f;

namespace {

constexpr uint32_t kPrizeGapMs = 3000;  // between two drops
constexpr uint32_t kRowGapMs = 5000;  // between two drops of one row
constexpr uint32_t kLevelEndMs = 1000;
constexpr uint32_t kEndLevelPrizeMs = 10000;
constexpr int kFewBricks = 6;  // thunderbolts fall from here down
constexpr int kVeryFewBricks = 4;  // the end-level prize comes below this
constexpr float kCameraRate = 0.005f;
// Highest counts at which the prize still drops: tripple.xml comes with 2 live balls but not with
// 3, life.xml with 5 lives but not with 6.
constexpr int kMaxBallsForTripple = 2;
constexpr int kMaxLivesForLife = 5;

const char kPrizeFolder[] = "Data/Objects/Prizes/";
const char kEndLevelPrize[] = "Data/Objects/Prizes/endlevel.xml";
const char kThunderboltFile[] = "Data/Objects/Interactive/thunderbolt.xml";
const char kBatFile[] = "Data/Objects/Bats/bat.xml";

struct PrizeRow {
    uint32_t start, length;
    const char* file;
};

// Both bounds are exclusive in DropPrize, so {400, 10} wins on 401 to 409, and a number such as
// 100 or 2750 hits no row and drops nothing. A good draw stays below 2000 and a bad one ends at
// 2799, so random.xml can only come from a draw over the whole table.
const PrizeRow kPrizeRows[] = {
    {0, 100, "incbat.xml"},     {100, 90, "slowdown.xml"},    {200, 70, "tripple.xml"},
    {300, 80, "powerfull.xml"}, {400, 10, "life.xml"},        {500, 90, "magnit.xml"},
    {600, 90, "gun.xml"},       {700, 90, "cannon.xml"},      {800, 70, "bazuka.xml"},
    {900, 50, "lazer.xml"},     {1000, 90, "bigball.xml"},    {1100, 100, "explosiveball.xml"},
    {1200, 50, "wall.xml"},     {1300, 70, "pingpong.xml"},   {1400, 90, "meteor.xml"},
    {1500, 30, "quake.xml"},    {1600, 90, "flash.xml"},      {1700, 30, "wind.xml"},
    {1800, 200, "bonus.xml"},   {2000, 100, "decbat.xml"},    {2100, 100, "speedup.xml"},
    {2200, 30, "scull.xml"},    {2300, 90, "commonball.xml"}, {2400, 80, "smallball.xml"},
    {2500, 70, "drunken.xml"},  {2600, 80, "night.xml"},      {2800, 70, "random.xml"},
};

bool g_EndLevelPrizeArmed = false;  // the end-level prize clock is set once per process
// From StartGame to the first NextLevel the scene is still the menus' empty one: the rules would
// find no bat there and take a life for a bat no one saw.
bool g_FirstLevelPending = false;
znFormDXElement* g_BallStateIcon = nullptr;
znFormDXElement* g_DrunkIcon = nullptr;

// Every ball of the scene, in scene order, as a snapshot: a mode may spawn or release.
std::vector<CBall*> Balls()
{
    std::vector<CBall*> balls;
    if (!g_Scene) return balls;
    NxActor** actors = g_Scene->getActors();
    // A ball is taken only at its own m_Actor, so another actor that leads to the same ball does
    // not list it twice.
    for (NxU32 i = 0, n = g_Scene->getNbActors(); i < n; ++i)
        if (CBall* ball = BallOf(actors[i]))
            if (ball->m_Actor == actors[i]) balls.push_back(ball);
    return balls;
}

// Falls back to 800 x 600 while there is no device, so callers can place text without checking for
// one.
void BackBufferSize(float& width, float& height)
{
    width = 800.0f;
    height = 600.0f;
    if (g_pDirect3D && g_pDirect3D->GetDevice()) {
        width = float(g_pDirect3D->GetParams().BackBufferWidth);
        height = float(g_pDirect3D->GetParams().BackBufferHeight);
    }
}

// Direct3D puts stage states back to their defaults when a device is reset, so this setting lasts
// only until then.
void SetPointFiltering()
{
    IDirect3DDevice8* device = g_pDirect3D ? g_pDirect3D->GetDevice() : nullptr;
    if (!device) return;
    device->SetTextureStageState(0, D3DTSS_MINFILTER, D3DTEXF_POINT);
    device->SetTextureStageState(0, D3DTSS_MAGFILTER, D3DTEXF_POINT);
    device->SetTextureStageState(0, D3DTSS_MIPFILTER, D3DTEXF_NONE);
    device->SetTextureStageState(0, D3DTSS_ADDRESSU, D3DTADDRESS_WRAP);
    device->SetTextureStageState(0, D3DTSS_ADDRESSV, D3DTADDRESS_WRAP);
}

// Back to the menus: the queue emptied, a fresh default scene, the menu music.
void ReturnToMenus()
{
    g_GameState = GS_MENUS;
    // Queued commands can hold actors of the old scene (PostSplitBall takes one), so they go
    // before CreateScene replaces it.
    g_CommandQueue.ClearAll();
    CreateScene(0.0f, -9.8f, 0.0f);
    g_SoundManager.PlayMusic("Menu");
    g_FormManager.SetCursor("Cursors\\Default");
    g_TrackManager.SetRunning(false);
    g_TrackManager.SetEnabled(false);
}

// The icon is passed by reference so that the global pointer follows the new one; modes that share
// a pointer therefore replace each other's icon.
void ReplaceIcon(znFormDXElement*& icon, const char* image, const char* name, uint32_t ms)
{
    g_AppHooks.RemoveBarIcon(icon);
    icon = g_AppHooks.AddBarIcon(image, name, int(ms));
}

// Costs one life, and the icon row loses one icon to stay in step with the count. UpdateGameRules
// calls this only when no bat is found and a life is left.
void BringNewBat()
{
    ScoreAddLives(-1);
    g_AppHooks.RemoveLifeIcon();
    g_AppHooks.ClearBarIcons();
    // The bat rides in on "Track/Track" from its first point; without the track it comes at
    // the origin.
    znTrack* track = g_TrackManager.GetTrack(u"Track/Track", false);
    NxVec3 at(0.0f, 0.0f, 0.0f);
    if (track && !track->points.empty()) {
        const D3DXVECTOR3& first = track->points.front().pos;
        at = NxVec3(first.x, first.y, first.z);
    }
    // Only the new bat may be found in the list: what an earlier walk left there may be gone.
    g_LoadedObjects.clear();
    LoadSceneXml(kBatFile, at, NxMat33(), g_LoadedObjects);
    if (track) {
        // The track stands still while its target gets a new actor, then runs again. An existing
        // first target is reused, and the first actor loaded from the bat file is the one that
        // rides.
        track->flags.Set(ZN_TRACK_RUNNING, false);
        znTrackTarget* target =
            track->targets.empty() ? track->CreateTarget(ZN_TARGET_ONCE) : track->targets[0].target;
        if (target && !g_LoadedObjects.empty()) AttachActorToTrack(target, g_LoadedObjects.front());
        track->flags.Set(ZN_TRACK_RUNNING, true);
    }
    g_LoadedObjects.clear();
}

}  // namespace

// The level list and the prize rows stay loaded; only the rows' drop clocks go back to 0. The icon
// pointers are just forgotten, and nothing is taken off the bar here.
void ResetGameRules()
{
    g_Level = 0;
    g_LastPrizeTime = 0;
    g_ThunderTime = 0;
    g_EndLevelPrizeTime = 0;
    g_EndLevelPrizeArmed = false;
    g_FirstLevelPending = false;
    for (CPrizeRange& row : g_PrizeTable) row.lastDrop = 0;
    g_BallStateIcon = nullptr;
    g_DrunkIcon = nullptr;
    g_RubberIcon = nullptr;
    g_MagnetIcon = nullptr;
}

void LoadLevelList(const char* path)
{
    // Emptied before the document is looked up, so both stay empty when it cannot be had:
    // NextLevel then goes straight to the menus and DropPrize finds no row.
    g_LevelList.clear();
    g_PrizeTable.clear();
    TiXmlDocument* document = path ? g_XMLCache.Get(path) : nullptr;
    if (!document) return;
    // The list starts at the first node, which must be its root element.
    TiXmlNode* first = document->FirstChild();
    if (TiXmlElement* root = first ? first->ToElement() : nullptr) {
        for (TiXmlElement* e = root->FirstChildElement(); e; e = e->NextSiblingElement()) {
            if (std::string(e->Value() ? e->Value() : "") != "level") continue;
            const char* fileName = e->Attribute("fileName");
            // An entry without a file gets no slot, so level indices count only the entries kept
            // here.
            if (!fileName) continue;
            CLevelEntry entry;
            entry.fileName = fileName;
            if (const char* name = e->Attribute("levelName")) entry.levelName = name;
            if (const char* music = e->Attribute("musicName")) entry.musicName = music;
            g_LevelList.push_back(std::move(entry));
        }
    }
    for (const PrizeRow& row : kPrizeRows)
        g_PrizeTable.push_back(
            {row.start, row.start + row.length, 0, std::string(kPrizeFolder) + row.file});
}

void StartGame(int level, int lives, int score)
{
    g_AppHooks.ShowScreen("None");
    ClearLevel();
    ScoreResetCounters(lives, score);
    g_AppHooks.ClearLifeIcons();
    g_AppHooks.AddLifeIcons(ScoreGetLives());
    g_Level = level;
    g_GameState = GS_PLAYING;
    g_TrackManager.SetRunning(true);
    g_TrackManager.SetEnabled(true);
    SetPointFiltering();
    GetFrameDelta();  // the time in the menus never becomes a step
    g_FormManager.ClearCursor();
    // A deadline of now asks for the level change without delay; a transition already pending
    // keeps its own deadline.
    if (!HasGameFlags(GF_TRANSITION)) {
        SetGameFlags(GF_TRANSITION);
        g_TransitionDeadline = g_Now;
    }
    g_FirstLevelPending = true;
}

void NextLevel()
{
    g_FirstLevelPending = false;
    if (!g_LevelList.empty() && g_Level >= 0 && g_Level < int(g_LevelList.size())) {
        const CLevelEntry& entry = g_LevelList[size_t(g_Level)];
        g_SoundManager.StopMusic();
        // Time is added only when the index passes the highest one so far, so replaying an earlier
        // level changes neither value.
        if (g_Level > g_MaxLN) {
            g_MaxLN = g_Level;
            g_LevelPT += int(g_Now - g_LevelStartTime);
        }
        WriteSettings(g_SettingsFileName);
        // A file that does not open leaves the scene as it is; the rules then find no bricks
        // and end the level after a second.
        LoadLevel(entry.fileName.c_str());
        g_SoundManager.PlayMusicStr(entry.musicName);
        // Makes up for the life BringNewBat takes when the new scene has no bat: 3 lives become 4
        // here and 3 again once the bat comes.
        ScoreAddLives(1);
        g_AppHooks.AddLifeIcons(1);
        // Recorded before g_Level moves on, so g_LastGLe is the index of the level just loaded,
        // while g_LastGLi includes the life just added. With a score of 0 the earlier values stay.
        if (ScoreGetScore() != 0) {
            g_LastGLe = g_Level;
            g_LastGLi = ScoreGetLives();
            g_LastGS = ScoreGetScore();
        }
        g_Level += 1;
    } else {
        ReturnToMenus();
        g_AppHooks.ShowScreen("EndGame");
    }
    g_AppHooks.ClearBarIcons();
    // Commands posted before or during the load are dropped, so none of them acts on the new
    // scene.
    g_CommandQueue.ClearAll();
}

void FinishGame(const char* screen)
{
    ReturnToMenus();
    g_LastGLe = g_LastGLi = g_LastGS = 0;
    WriteSettings(g_SettingsFileName);
    // The given screen shows only when the score earns no place. With 100 entries and a lowest
    // score of 500, a 500 leads to that screen and a 501 to the name entry.
    if (g_ScoreTable.Count() < 100 || ScoreGetScore() > g_ScoreTable.LowestScore())
        g_AppHooks.ShowScreen("entername");
    else
        g_AppHooks.ShowScreen(screen);
}

void FinishLevelAfter(uint32_t ms)
{
    if (HasGameFlags(GF_TRANSITION)) return;
    if (ms != 0) {
        if (g_Light) g_Light->StartFadeOut(ms);
        // For BASS, -1 and -101 leave frequency and pan as they are, and a volume of -2 slides to
        // silence and then stops the channel.
        if (DWORD music = g_SoundManager.GetCurrentChannel())
            BASS_ChannelSlideAttributes(music, -1, -2, -101, ms);
    }
    SetGameFlags(GF_TRANSITION);
    g_TransitionDeadline = g_Now + ms;
}

void UpdateGameRules()
{
    if (g_FirstLevelPending) return;
    const int bricks = g_ObjectRegistry.brickCount;
    if (bricks < 1 && !HasGameFlags(GF_TRANSITION)) FinishLevelAfter(kLevelEndMs);
    if (bricks >= 1 && bricks <= kFewBricks) {
        if (IsClockPast(g_Now, g_ThunderTime)) {
            StrikeThunderbolt(1);
            // The wait in seconds equals the bricks left, so strikes come faster toward the end: 6
            // s at six bricks, 1 s at the last. The count is read again after the strike, and max
            // keeps a negative one from turning into a huge unsigned wait.
            g_ThunderTime = g_Now + 1000u * uint32_t(std::max(0, g_ObjectRegistry.brickCount));
        }
        if (bricks < kVeryFewBricks) {
            // The first time fewer than 4 bricks are left, the prize is 10 s away. Later levels
            // keep the old deadline, so if it has passed, the prize comes on their first step
            // below 4 bricks.
            if (!g_EndLevelPrizeArmed) {
                g_EndLevelPrizeArmed = true;
                g_EndLevelPrizeTime = g_Now + kEndLevelPrizeMs;
            }
            if (IsClockPast(g_Now, g_EndLevelPrizeTime)) {
                g_EndLevelPrizeTime = g_Now + kEndLevelPrizeMs;
                // Posted directly, so the pacing in DropPrize neither delays this prize nor is
                // restarted by it.
                g_CommandQueue.PostKind20(NxVec3(0.0f, 0.0f, 0.0f), kEndLevelPrize, 0, CF_NONE);
            }
        }
    }
    if (g_ObjectRegistry.liveBallCount >= 1) return;

    // Without a live ball, a parked bat starts playing, and one already playing dies. A bat just
    // started therefore needs a live ball by the next step. In any other state it is left alone,
    // and no new bat comes while it is still found.
    if (CBat* bat = CurrentBat()) {
        if (bat->m_State == BS_PARKED) {
            bat->SetState(BS_PLAYING);
            g_LoadedObjects.clear();
        } else if (bat->m_State == BS_PLAYING) {
            bat->SetState(BS_DEAD);
        }
        return;
    }
    // The last life is still played: with 1 left, BringNewBat takes it to 0, and only the loss of
    // that bat ends the game.
    if (ScoreGetLives() <= 0) {
        FinishGame("gameover");
        return;
    }
    BringNewBat();
}

bool DropPrize(uint32_t kind, float x, float y, float z, uint32_t delayMs)
{
    // At most one drop every 3000 ms, measured across the clock's wrap.
    if (g_Now - g_LastPrizeTime < kPrizeGapMs) return false;
    y = std::max(y, 0.5f);
    uint32_t number = uint32_t(zn::rand() % 3000);
    if (kind == kPrizeGood)
        number = uint32_t(zn::rand() % 2000);
    else if (kind == kPrizeBad)
        number = 2000u + uint32_t(zn::rand() % 800);
    for (CPrizeRange& row : g_PrizeTable) {
        if (!(row.start < number && number < row.end)) continue;
        // A refusal ends the call without a second draw and leaves both clocks alone, so the next
        // call may try again at once. At exactly 5000 ms the row is still refused; at 5001 it
        // passes.
        if (g_Now - row.lastDrop <= kRowGapMs) return false;
        const std::string file = row.path.substr(row.path.rfind('/') + 1);
        if (file == "tripple.xml" && g_ObjectRegistry.liveBallCount > kMaxBallsForTripple)
            return false;
        if (file == "wall.xml" && HasGameFlags(GF_WALL)) return false;
        if (file == "life.xml" && ScoreGetLives() > kMaxLivesForLife) return false;
        // Both clocks start when the drop is accepted, not when delayMs has run out and the prize
        // appears.
        row.lastDrop = g_Now;
        g_CommandQueue.PostKind20(NxVec3(x, y, z), row.path.c_str(), delayMs, CF_NONE);
        g_LastPrizeTime = g_Now;
        return true;
    }
    return false;
}

void StrikeThunderbolt(int n)
{
    if (HasGameFlags(GF_TRANSITION) || !g_Scene) return;
    n = std::min(n, g_ObjectRegistry.brickCount);
    TiXmlDocument* document = g_XMLCache.Get(kThunderboltFile);
    TiXmlNode* first = document ? document->FirstChild() : nullptr;
    TiXmlElement* root = first ? first->ToElement() : nullptr;
    // Each strike searches below the brick the one before hit, so every strike takes another.
    NxU32 below = g_Scene->getNbActors();
    bool random = false;
    // Each further bolt starts 20 units higher: 30, 50 and 70 above the target for three strikes.
    float height = 30.0f;
    for (int strike = 0; strike < n; ++strike, height += 20.0f) {
        NxVec3 target;
        bool found = false;
        if (!random) {
            // Fetched again for each strike, because loading a bolt adds to the scene and may
            // change the actor array.
            NxActor** actors = g_Scene->getActors();
            while (below > 0) {
                NxActor* actor = actors[--below];
                CGrObject* object = CGrObject::FromActor(actor);
                CBrick* brick = object ? object->AsBrick() : nullptr;
                if (brick && brick->m_Actor == actor && !(brick->m_Flags & BRF_PRIZE_DONE)) {
                    target = actor->getCMassGlobalPosition();
                    found = true;
                    break;
                }
            }
            random = !found;
        }
        // Once the walk runs out of bricks, the remaining strikes fall at random points, x from
        // -20 to 19 and z from -10 to 19.
        if (!found) {
            const int x = zn::rand() % 40 - 20;
            const int z = zn::rand() % 30 - 10;
            target = NxVec3(float(x), 0.0f, float(z));
        }
        // Without a usable thunderbolt file the strikes are still counted off, but nothing is
        // loaded.
        if (!root) continue;
        std::vector<NxActor*> bolt;
        LoadSceneNode(root, target + NxVec3(0.0f, height, 0.0f), NxMat33(), bolt);
    }
}

// Takes one mode per call: the values look like flags, but a sum such as BM_BIG + BM_DRUNKEN (130)
// matches no case and changes no ball. Powerful, big and small share one icon, drunken has its
// own, and the common mode removes both.
void SetBallMode(int mode, uint32_t ms)
{
    switch (mode) {
    case BM_POWERFUL:
        ReplaceIcon(g_BallStateIcon, "icons/powerful.png", "BallState", ms);
        break;
    case BM_BIG:
        ReplaceIcon(g_BallStateIcon, "icons/big.png", "BallState", ms);
        break;
    case BM_SMALL:
        ReplaceIcon(g_BallStateIcon, "icons/weak.png", "BallState", ms);
        break;
    case BM_EXPLOSIVE:
        g_AppHooks.RemoveBarIcon(g_BallStateIcon);
        break;
    case BM_DRUNKEN:
        ReplaceIcon(g_DrunkIcon, "icons/drunken.png", "Drunken", ms);
        break;
    case BM_COMMON:
        g_AppHooks.RemoveBarIcon(g_BallStateIcon);
        g_AppHooks.RemoveBarIcon(g_DrunkIcon);
        break;
    default:
        break;
    }
    g_LoadedObjects.clear();
    // The balls' clock runs at twice the frame step.
    const uint32_t t = 2 * ms;
    // The snapshot keeps this loop valid even when a mode changes the actors of the scene. A split
    // is only queued here, and a dying ball is left out of it.
    for (CBall* ball : Balls()) {
        switch (mode) {
        case BM_POWERFUL:
            ball->SetPowerful(true, t);
            break;
        case BM_BIG:
            ball->SetBig(true, t);
            break;
        case BM_COMMON:
            ball->ResetModes();
            break;
        case BM_SMALL:
            ball->SetSmall(true, t);
            break;
        case BM_EXPLOSIVE:
            ball->SetExplosive(true, t);
            break;
        case BM_RUBBER_OFF:
            ball->SetRubber(0);
            break;
        case BM_MAGNET_RELEASE:
            if (ball->m_Flags & BF_MAGNETIZED) ball->SetMagnetized(false);
            break;
        case BM_DRUNKEN:
            ball->SetDrunken(true, t);
            break;
        case BM_SPLIT:
            if (!ball->IsDying())
                g_CommandQueue.PostSplitBall(ball->m_Actor, NxVec3(0.0f, 0.0f, 0.0f), CF_NONE);
            break;
        default:
            break;
        }
    }
}

// Reaches the balls present at the moment of the call; one that joins the scene later does not get
// the change.
void AddBallSpeed(float delta)
{
    g_LoadedObjects.clear();
    for (CBall* ball : Balls()) ball->AddSpeed(delta);
}

void SetPaused(bool on)
{
    // Pausing twice adds no second set of lines, since only the step from running to paused
    // reaches the else branch. Resuming fades out every message in the list, not just the pause
    // lines.
    if (IsPaused() || !on) {
        if (!on) g_TextMessageList.FadeOutAll();
    } else {
        // Line heights are fractions of the back buffer, so at 600 pixels the texts sit at 240,
        // 300 and 348.
        float width, height;
        BackBufferSize(width, height);
        const struct {
            HudText text;
            float y;
        } lines[] = {{HUD_PAUSE, 0.4f}, {HUD_PRESS_ANY_KEY, 0.5f}, {HUD_PRESS_ESCAPE, 0.58f}};
        for (const auto& line : lines)
            g_TextMessageList.Add(g_HudFontName.c_str(), 18, g_HudTexts[line.text].c_str(),
                                  0xFFFFFFFFu, 50.0f, znTextMessage::Bounce, width * 0.5f,
                                  height * line.y, 0.0f, 1.0f, 0xFFFFFFFFu, 0x80000000u, 2.0f,
                                  2.0f);
    }
    SetGameFlags(GF_PAUSED, on);
}

// With the default sensitivity of 0.1, 50 mouse counts ask for a move of 5 units. Bit 0x80 marks a
// button held down, so Fire is called on each step while it is held.
void UpdateBat(const CMouseState& mouse)
{
    CBat* bat = CurrentBat();
    if (!bat) return;
    bat->Move(float(mouse.dx) * g_BatSensitivity);
    if (mouse.buttons[0] & 0x80) bat->Fire();
}

// The right button or M drives the camera, with a different command in the menus than in play; the
// left button only ends a pause. The pause ends before the play command is sent, so a right click
// does both in one step.
void UpdateInputCamera(const CMouseState& mouse)
{
    const bool left = (mouse.buttons[0] & 0x80) != 0;
    const bool right = (mouse.buttons[1] & 0x80) != 0;
    const bool keyM = (GetAsyncKeyState('M') & 0x8000) != 0;
    const D3DXVECTOR3 motion(float(mouse.dx) * kCameraRate, float(mouse.dy) * kCameraRate,
                             float(mouse.wheel) * kCameraRate);
    if (g_GameState == GS_MENUS && (right || keyM)) g_Camera.Command(49, motion);
    if ((left || right) && IsPaused()) SetPaused(false);
    if (g_GameState == GS_PLAYING && (right || keyM)) g_Camera.Command(4096, motion);
}
