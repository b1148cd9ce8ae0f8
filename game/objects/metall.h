// The metal block: indestructible; it stops bullets and rings under balls.
#pragma once

#include "game/world/game_object.h"

class CMetall : public CGrObject {
public:
    CMetall();
    ~CMetall() override;

    void OnContact(NxActor* other, uint32_t events) override;
};
