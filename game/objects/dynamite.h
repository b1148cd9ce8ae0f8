// Dynamite, which sets off everything in its blast radius (other dynamite included, so blasts
// chain), and the explosion sphere, which grows to radius 10 and stays.
#pragma once

#include <string>

#include "game/world/game_object.h"

class CDynamite : public CGrObject {
public:
    static constexpr float kDefaultRadius = 5.0f;

    CDynamite();
    ~CDynamite() override;

    void OnContact(NxActor* other, uint32_t events) override;
    // The common record, then the explosion effect name and the radius.
    HRESULT Save(FILE* file) override;
    HRESULT Load(FILE* file) override;
    // "radius" (5.0) and "explose" (the effect shown at the blast).
    void ReadXml(TiXmlElement* extra) override;
    // The blast, then the base death.
    void Die() override;

    // Everything of groups 2 and 12 within the radius dies; the effect shows at the centre.
    void Blast();

    float m_Radius = kDefaultRadius;
    std::string m_ExploseParticle;
};

class CExplose : public CGrObject {
public:
    static constexpr float kMaxRadius = 10.0f;

    CExplose();
    ~CExplose() override;

    // Every sphere shape, last first, grows by (step x 0.1) x 0.05 while below radius 10.
    void Update(int stepMs, float scaledStep) override;
    void Draw(int stepMs, float scaledStep) override;  // never drawn

    float m_Radius = 0.2f;  // the radius of the last sphere grown
};
