// The cannon: a ball or bullet fires "Data/Objects/Interactive/Yadro.xml" from its pose, once
// per run of its firing animation.
#pragma once

#include <cstdint>

#include "game/world/game_object.h"

class CCannon : public CGrObject {
public:
    static constexpr uint32_t kFiring = 0x20;  // class bit: the firing animation runs

    CCannon();
    ~CCannon() override;

    void Draw(int stepMs, float scaledStep) override;
    void OnContact(NxActor* other, uint32_t events) override;

    // The draw of objects whose model animation plays once per shot (the cannon and the prize
    // generators): with the firing bit the animation runs with the step and, once 4 x the clock
    // passes the model's animation length, the clock returns to 0 and the bit is cleared;
    // without it the model stands at the start of its animation.
    static void DrawFiringOnce(CGrObject& object, int stepMs, float scaledStep, uint32_t firingBit);
};
