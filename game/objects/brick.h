// The brick (type 4) and the brick family: fire rocket, firework, flicker, train, tree and vibro
// here, the cloth in its own file. Every member counts in the object registry's brick count
// while it lives; the rules end the level when the count reaches zero.
//
// A brick takes its energy, type, score, explosion and sounds from its material. Balls and
// bullets take energy by fixed rules; the hit that uses the energy up starts the death
// countdown, and when it runs out the brick drops a prize, counts its score and leaves play as
// its material's explosion type says.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "game/world/game_object.h"

// Bits of the brick family's flag word (beside the base's).
enum BrickFlags : uint32_t {
    BRF_LAUNCHING = 0x20,  // a firework playing its launch
    BRF_STAND_UP = 0x40,  // "standUp": the base keeps the centre of mass low
    BRF_NO_GRAVITY = 0x100,  // "disableGravity"
    BRF_TEXTURE_ANIMATION = 0x1000,  // the one-shot texture animation runs
    BRF_PRIZE_DONE = 0x800000,  // prize dropped, or none wanted ("disablePrize")
    BRF_SMALL_HIT = 0x2000000,  // a small ball hit once since the last counted hit
};

// The material's "brickType" values the brick reacts to.
enum BrickType : int {
    BT_ANIMATE_ON_HIT = 3,  // the texture animation runs once per hit
    BT_ENERGY_FRAMES = 4,  // the texture frame shows the energy left
};

class CBrick : public CGrObject {
public:
    // Lit objects made from XML get device light slots 1 to 7; slot 0 is the scene light.
    static constexpr int kMaxLightIndex = 7;

    CBrick();
    ~CBrick() override;
    void Update(int stepMs, float scaledStep) override;
    void Draw(int stepMs, float scaledStep) override;  // with the clip plane on
    void OnContact(NxActor* other, uint32_t events) override;
    HRESULT Save(FILE* file) override;
    HRESULT Load(FILE* file) override;
    void ReadXml(TiXmlElement* extra) override;
    // The prize, then the base's death.
    void Die() override;
    // Sets the position (not a kinematic move).
    void Translate(float dx, float dy, float dz) override;
    CBrick* AsBrick() override { return this; }
    void SetMaterial(CMaterial* material) override;
    void OnMaterialSet() override;
    void SetFrozen(bool frozen) override;
    // Energy and countdown 0: death in the next update.
    virtual void Kill();

    void AddParticles(const char* name);
    // Once: the rules' prize drop at the centre of mass.
    void DropPrize();
    // After a hit took energy: texture frame or animation, the hit sound, or the death
    // countdown when this hit used the energy up.
    void OnHit(bool powerful);

    // Fields after the base, in their order.
    int32_t m_Energy = 1;  // hits left; alive at 1 or more
    int32_t m_DeathCountdown = 0;  // ms until Die once the energy is used up
    int32_t m_PrizeKind = 0;  // kind passed to the prize drop: 0 any row of the table
    int32_t m_AnimationTime = 0;  // ms into the one-shot texture animation
    uint32_t m_NextPeriodSound;  // animation-clock time; 0xFFFFFFFF never
    std::vector<std::string> m_ParticleNames;

protected:
    // The light of "Extra": a point light in the lowest free slot of 1..7, none when all are
    // taken.
    void MakeLight(TiXmlElement* extra);
    void UpdateLight();
    // The light record at the centre of mass.
    void PlaceLight();
    // The brick rules of Update (sound, light, animation, death countdown), then the base's.
    void UpdateBrick(int stepMs, float scaledStep);

private:
    bool m_DeathArmed = false;  // the hit that used the energy up has started the countdown
};

class CFireRocket : public CBrick {
public:
    static constexpr uint32_t kBurstMs = 2001;
    CFireRocket();
    // Flies until its clock reaches 2001 ms, then bursts into a firework and goes. Hits do
    // not count.
    void Update(int stepMs, float scaledStep) override;
};

class CFirework : public CBrick {
public:
    CFirework();
    void Launch();
    void OnContact(NxActor* other, uint32_t events) override;
    // Plays the launch animation once, then spawns its rocket and shrinks away.
    void Draw(int stepMs, float scaledStep) override;
};

class CFlicker : public CBrick {
public:
    CFlicker();
    // The base's material only: the energy stays 1.
    void SetMaterial(CMaterial* material) override;
    void Update(int stepMs, float scaledStep) override;
    // The common record, then its particle names.
    HRESULT Save(FILE* file) override;
    HRESULT Load(FILE* file) override;

    float m_FlickerStep = 0.1f;
    float m_Intensity = 0.0f;
};

class CTrain : public CBrick {
public:
    CTrain();
    // A ball or bullet stops every track; a train takes no damage.
    void OnContact(NxActor* other, uint32_t events) override;
    void Kill() override;
};

class CTree : public CBrick {
public:
    CTree();
    // The brick's rules, then a shake and falling leaves for a ball or bullet.
    void OnContact(NxActor* other, uint32_t events) override;
};

class CVibro : public CBrick {
public:
    CVibro();
    // The base's material only (the energy stays 1), then kinematic with frozen rotation.
    void SetMaterial(CMaterial* material) override;
    void SetFrozen(bool frozen) override;
    // Bobs between -0.25 and 0.25, then the brick rules.
    void Update(int stepMs, float scaledStep) override;

    float m_Phase;
};
