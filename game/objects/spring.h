// The spring and the volcano: each ball contact changes the ball (drunken from a spring,
// explosive from a volcano) and uses one of ten goes; at the tenth the object shrinks away.
// Neither can be killed.
#pragma once

#include <cstdint>

#include "game/world/game_object.h"

class CSpring : public CGrObject {
public:
    static constexpr uint32_t kDrunkenMs = 5000;  // on the ball's double-speed clock

    CSpring();
    ~CSpring() override;

    void Draw(int stepMs, float scaledStep) override;  // with the model's own materials
    void OnContact(NxActor* other, uint32_t events) override;
    void Die() override;

    int32_t m_Uses = 9;
};

class CVolcano : public CGrObject {
public:
    static constexpr uint32_t kExplosiveMs = 10000;  // passed on; the mode has no end time

    CVolcano();
    ~CVolcano() override;

    void OnContact(NxActor* other, uint32_t events) override;
    void Die() override;

    int32_t m_Uses = 9;
};

// Takes one use; below none the object shrinks away.
void UseOnce(CGrObject& object, int32_t& uses);
