// The playing board: the floor every ball rolls on, its walls, and the model whose frames the
// frame rendering draws in its own passes ("Stencil" marks where reflections and shadows may
// show, "Bottom" is the floor, "Border" the walls). The board never draws in the object pass.
#pragma once

#include "game/world/game_object.h"

class CBoard : public CGrObject {
public:
    CBoard();
    ~CBoard() override;

    void Update(int stepMs, float scaledStep) override;  // the board never moves nor falls
    void Draw(int stepMs, float scaledStep) override;  // drawn by the frame instead
    void DrawShadow() override;  // casts none
    // The base operation, then the floor for bricks (the first shape) goes to group 11.
    void SetGroup(int group) override;
    // The board sits at the origin, frozen or not.
    void SetFrozen(bool frozen) override;

    // The frame "Stencil" with z-writes off; the caller sets the stencil states around it.
    virtual void DrawStencilMask(int stepMs, float scaledStep);
    // The meshes of "Bottom" with z-writes off, then the subtree of "Border".
    virtual void DrawSurface(int stepMs, float scaledStep);
};

// The factory's maker: releases the board there is, then makes one for the actor.
CGrObject* CreateBoard(NxActor* actor);
