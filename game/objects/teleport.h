// The teleport entrance, a trigger volume: a ball entering it is moved by the teleport command
// to the x and z of the exit, which is only a marker.
#pragma once

#include "game/world/game_object.h"

class CTeleportIn : public CGrObject {
public:
    CTeleportIn();
    ~CTeleportIn() override;

    void Die() override;
    // The base operation, then the first shape is a trigger again, whatever the level asks.
    void SetFrozen(bool frozen) override;
};

class CTeleportOut : public CGrObject {
public:
    CTeleportOut();
    ~CTeleportOut() override;

    void Die() override;
};
