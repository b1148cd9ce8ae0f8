// One frame of the game: the world (light, camera, the board's stencil, the objects, the board's
// surface, reflections or shadows), the particles, debris and texts over it, then the forms, the
// score table, the queued text and the cursor, presented. The main loop calls RenderFrame once
// per pass; the intro loop calls RenderIntroFrame before the main loop starts.
//
// The frame keeps no state of its own between calls, apart from what it leaves on the device:
// the first user clip plane (the board plane, which the next frame's reflections clip with), the main-pass
// marker GF_MAIN_PASS and the render states the passes put back at their ends.
#pragma once

#include "platform/d3d8/d3d8.h"

struct znDebrisFragment;

// What the frame draws for the application above it, which hands its functions over at
// start-up; a hook that is not set draws nothing.
struct CFrameHooks {
    void (*drawHudTexts)() = nullptr;  // over the world; the HUD shows only while playing
    void (*drawScoreTable)(int stepMs) = nullptr;  // over the forms of the high-score screen
    void (*checkOnlineReply)() = nullptr;  // instead, while an online request is pending
};
extern CFrameHooks g_FrameHooks;

// S_OK after a presented frame; E_FAIL while busy, without a device, or when the clear or the
// scene fails ("Error Begin scene.\n", "Error End scene.\n").
HRESULT RenderFrame(int stepMs);
// The object pass: every scene object once, through its main actor; with step 0 for reflections.
void DrawObjects(int stepMs);
void DrawMirrorPass();
void DrawShadowPass();
void DrawDebris();
// Draws the fragment's model scaled by its fade; always true (the fragment stays).
bool DrawDebrisFragment(znDebrisFragment* fragment, void* user);
// Clears target and depth (and the stencil when there is one) to 0, 1.0 and 0; the device, or
// null without one or when the clear fails.
IDirect3DDevice8* ClearTarget();
// S_OK while intro slides remain, E_FAIL once they are done or drawing failed.
HRESULT RenderIntroFrame(int ms);
