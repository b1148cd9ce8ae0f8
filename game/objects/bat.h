// CBat, the player's bat (type 2, one at a time: the object registry keeps it). It moves
// sideways along the bottom of the board with the mouse, bounces balls, serves a new ball on its
// magnet, fires the weapon a prize gave it, carries the rubber and magnet bonuses with their
// HUD icons, grows and shrinks, and breaks apart when the last ball is lost. Its model is drawn
// frame by frame with animations of its own.
//
// Clock: the object's animation clock, advanced by the bat's Draw by the plain step (also while
// paused). Magnet, rubber, shot pacing and the dead bat's removal run on it.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "game/world/game_object.h"

class znFormDXElement;

enum BatState : int {
    BS_INITIAL = 1,  // riding in on its track
    BS_PARKED = 2,  // at (0, 0, -20), waiting for the rules to serve a ball
    BS_PLAYING = 3,
    BS_DEAD = 4,
};

enum BatWeapon : int {
    BW_NONE = 0,
    BW_GUN = 1,
    BW_CANNON = 2,
    BW_BAZUKA = 4,
    BW_LAZER = 8,
};

// Bits of the bat's flag word.
enum BatFlags : uint32_t {
    BTF_RUBBER = 0x800,
    BTF_MAGNET = 0x2000,
    BTF_GROWING = 0x4000000,
    BTF_SHRINKING = 0x8000000,
};

// A piece of the dead bat flying away.
struct CBatPart {
    std::string frameName;
    CFrameNode* frame = nullptr;
    D3DXMATRIX world;  // its translation row is the piece's position
    NxVec3 velocity;  // units per drawn frame
    NxVec3 axis;
    float angle = 0.0f;  // radians per drawn frame
};

class CBat : public CGrObject {
public:
    static constexpr float kHalfWidth = 3.1f;  // at scale 1
    static constexpr float kTravel = 20.0f;  // the bat's edges stay within -20..20
    static constexpr int kMaxTilt = 4800;

    CBat();
    ~CBat() override;
    void Update(int stepMs, float scaledStep) override;
    void Draw(int stepMs, float scaledStep) override;
    void DrawShadow() override;  // the bat casts no planar shadow
    void OnContact(NxActor* other, uint32_t events) override;
    HRESULT Save(FILE* file) override;
    HRESULT Load(FILE* file) override;
    // The base reset, then parked.
    void Reset() override;
    // The base operation, then kinematic.
    void SetFrozen(bool frozen) override;

    // Only while playing: sideways by dx, within the board, with the tilt animation.
    void Move(float dx);
    // scale target = scale + d, within 0.8..1.4.
    void ChangeSize(float d);
    void PlayBallHit();
    void SetRubber(bool on, uint32_t ms);
    void SetMagnet(bool on);
    void SetWeapon(int kind);
    // Every step while the fire button is held.
    void Fire();
    void SetState(int state);

    bool IsMagnetic() const { return (m_Flags & BTF_MAGNET) != 0; }
    bool IsRubber() const { return (m_Flags & BTF_RUBBER) != 0; }
    float HalfWidth() const { return m_Scale * kHalfWidth; }

    // Fields after the base, in their order. Times are on the bat's clock.
    int32_t m_Active = 1;  // always 1; a ball bounces only off an active bat
    float m_ScaleTarget = 1.0f;
    int32_t m_State = BS_INITIAL;
    int32_t m_Weapon = BW_NONE;
    uint32_t m_MagnetEnd = 0;
    int32_t m_Tilt = 0;  // -4800..4800
    // Alive: position of the "Hit" animation (0 = not running). Dead: when the bat goes.
    uint32_t m_HitTime = 0;
    uint32_t m_WeaponAnimation = 0;  // 0 = weapon put away
    int32_t m_Shots = 0;
    std::string m_BulletFile = "None";
    znFormDXElement* m_WeaponIcon = nullptr;  // used only while the HUD bar still holds it
    int32_t m_ShotInterval = 100;  // ms
    uint32_t m_NextShot = 0;
    int32_t m_WeaponReadyMark = 1000;
    int32_t m_WeaponHoldMark = 1000;
    int32_t m_FireMark = 2000;
    int32_t m_FireEndMark = 2800;
    uint32_t m_RubberEnd = 0;
    std::vector<CBatPart> m_Parts;

private:
    void DrawAlive(int stepMs, float scaledStep);
    void DrawDead(int stepMs, float scaledStep);
    void AdvanceWeaponAnimation(int stepMs);
    void FireLaser(NxActor* shot);
    void BreakApart();  // the dead state: pieces fly, the bat goes after 1500 ms
    void RemoveWeaponIcon();
    void UpdateWeaponIconText();
};

// Shared by whatever bat exists: the two bobbing phases and the bonus icons of the HUD bar
// (used only while the bar still holds them).
extern float g_BatPhase1;
extern float g_BatPhase2;
extern znFormDXElement* g_RubberIcon;
extern znFormDXElement* g_MagnetIcon;

// The current bat (the object registry's), or null.
CBat* CurrentBat();
// The factory's maker: the bat there is goes with its actor first.
CGrObject* CreateBat(NxActor* actor);
// Where a laser beam starting there along +z ends: on the first board or metal block in its
// way, or 40 further.
float LaserBeamEnd(const NxVec3& start);
