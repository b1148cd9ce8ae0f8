// The safety wall behind the bat: put up by the "wall" prize, it sends back the first ball that
// reaches it and then goes, or goes by itself after 30 s of drawn frames.
#pragma once

#include <cstdint>

#include "game/world/game_object.h"

class CWall : public CGrObject {
public:
    static constexpr uint32_t kLifeMs = 30000;

    CWall();
    ~CWall() override;

    void Update(int stepMs, float scaledStep) override;
    void Draw(int stepMs, float scaledStep) override;  // main pass only
    void DrawShadow() override;  // casts none
    // A ball, at any contact: sent back toward the bricks, and the wall goes.
    void OnContact(NxActor* other, uint32_t events) override;
    // Never moves, frozen or not.
    void SetFrozen(bool frozen) override;
};

// Walls standing now; GF_WALL is set while there is one.
extern int g_LiveWallCount;

CGrObject* CreateWall(NxActor* actor);
