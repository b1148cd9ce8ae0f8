// CBall, the ball the player keeps in play (type 3). It keeps a speed of its own, bounces off
// the bat in the direction of where it meets it, and carries the modes the prizes, springs,
// volcanoes and the bat switch on: powerful, big, small and explosive (each excludes the
// others), drunken, rubber and magnetised. A ball that leaves the board sideways or passes
// behind the bat is lost: it falls out of play and shrinks away.
//
// Clock: the mode end times are on the object's animation clock, which the ball's Draw
// advances by twice the frame step. A caller that wants d real milliseconds passes 2 x d
// (SetBallMode does). The clock runs in every drawn frame, also while the game is paused.
#pragma once

#include <cstdint>

#include "game/world/game_object.h"

// Bits of the ball's flag word (beside the base's 0x2, 0x10000 and 0x20000).
enum BallFlags : uint32_t {
    BF_DRUNKEN = 0x20,
    BF_RUBBER = 0x800,
    BF_MAGNETIZED = 0x2000,  // held on the bat
    BF_EXPLOSIVE = 0x4000,
    BF_POWERFUL = 0x8000,
    BF_BIG = 0x40000,
    BF_SMALL = 0x2000000,
    BF_GROWING = 0x4000000,  // the scale moves up toward the target
    BF_SHRINKING = 0x8000000,  // the scale moves down toward the target
};

class CBall : public CGrObject {
public:
    static constexpr float kMinSpeed = 15.0f;
    static constexpr float kMaxSpeed = 30.0f;
    static constexpr float kRadius = 0.6f;  // at scale 1
    static constexpr float kRubberMinSpeed = 7.5f;
    static constexpr float kRubberMaxSpeed = 45.0f;

    CBall();
    ~CBall() override;
    void Update(int stepMs, float scaledStep) override;
    void Draw(int stepMs, float scaledStep) override;
    void OnContact(NxActor* other, uint32_t events) override;
    // The base operation, then the height stays frozen also after unfreezing.
    void SetFrozen(bool frozen) override;

    // speed += delta, kept within 15..30.
    void AddSpeed(float delta);
    // The mode setters; ms is on the ball's (double-speed) clock.
    void SetPowerful(bool on, uint32_t ms);
    void SetBig(bool on, uint32_t ms);
    void SetSmall(bool on, uint32_t ms);
    // No end time: lasts until the next explosion on a brick or another mode setter.
    void SetExplosive(bool on, uint32_t ms);
    void SetDrunken(bool on, uint32_t ms);
    // Ends powerful, big, small, explosive and drunken at once; rubber and magnet stay.
    void ResetModes();
    // 1: rubber, with the beam to the bat; 0: not.
    void SetRubber(int mode);
    void SetMagnetized(bool on);
    void BounceOffBat();
    // Out of play: falls freely and shrinks away. Nothing on a dying ball.
    void Lose();
    // Modes, speed, size, magnet offset and velocity, and the base's model, frame, material,
    // scale, clock and flag word, from the ball this one was split from.
    void CopyStateFrom(const CBall& other);
    // After a copy: what the flag word says made real on this ball's actor (the powerful
    // ball's passing shape, the rubber ball's beam).
    void ApplyCopiedModes();

    bool IsDying() const { return (m_Flags & OF_DYING) != 0; }

    // Fields after the base, in their order.
    uint32_t m_PowerfulEnd = 0;  // animation-clock times
    uint32_t m_BigEnd = 0;
    uint32_t m_SmallEnd = 0;
    uint32_t m_DrunkenEnd = 0;
    float m_Speed = kMinSpeed;  // units per second
    float m_ScaleTarget = 1.0f;  // 1.0, 1.5 big, 0.65 small
    NxVec3 m_MagnetOffset{0.0f, 0.0f, 0.0f};  // from the bat's centre while magnetised
    NxVec3 m_Velocity{0.0f, 0.0f, 0.0f};  // read from the actor at the latest update
    float m_DrunkenPhase;  // radians

private:
    void StartScaleAnimation();
    void SetModel(const char* name);
    void SetSecondShapeTrigger(bool on);
    void Release();  // off the magnet: the bit cleared, the bounce, the bit cleared again
    void AttachRubberBeam();
    void PlaceOnMagnet(const class CBat& bat);
};

// The ball an actor carries, or null.
CBall* BallOf(NxActor* actor);
