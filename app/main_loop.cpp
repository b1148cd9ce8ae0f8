#include "app/main_loop.h"

#include "engine/effects/debris.h"
#include "engine/effects/track_manager.h"
#include "engine/ui/form_manager.h"
#include "engine/ui/text_messages.h"
#include "game/objects/rules.h"
#include "game/presentation/camera.h"
#include "game/presentation/direct3d.h"
#include "game/presentation/sound_manager.h"
#include "game/render/render_frame.h"
#include "game/world/command_queue.h"
#include "game/world/game_object.h"
#include "game/state/game_state.h"
#include "game/world/physics_world.h"
#include "platform/win32/windows.h"

bool AccumulateStep(uint32_t deltaMs)
{
    const uint32_t accumulated = g_StepRemainder + deltaMs;
    if (accumulated <= kStepMs) {
        g_StepRemainder = accumulated;
        return false;
    }
    g_StepRemainder = accumulated % kStepMs;
    g_Step = int(accumulated - g_StepRemainder);
    return true;
}

void UpdateFrameStats(int stepMs)
{
    if (!IsPlaying() || IsPaused()) return;
    g_TotalFC += 1;
    g_TotalGT += uint32_t(stepMs);
    if (HasGameFlags(GF_AUTO_QUALITY) && g_TotalGT > 60000 &&
        double(g_TotalFC) / (double(g_TotalGT) * 0.001) < 30.0)
        ClearGameFlags(GF_MIRROR | GF_SHADOW | GF_AUTO_QUALITY);
}

bool CheckDevice()
{
    IDirect3DDevice8* device = g_pDirect3D ? g_pDirect3D->GetDevice() : nullptr;
    if (!device) return true;
    switch (device->TestCooperativeLevel()) {
    case D3DERR_DEVICELOST:
        Sleep(500);
        return false;
    case D3DERR_DEVICENOTRESET:
        ResetDevice();
        return true;
    default:
        return true;
    }
}

void RunPass(int stepMs)
{
    UpdateFrameStats(stepMs);
    if (!IsBusy()) {
        RenderFrame(stepMs);  // a frame that fails is simply followed by the next pass
        const CMouseState mouse = g_Input.ReadMouse();
        if (IsPlaying() && !IsPaused()) {
            StepPhysics(float(stepMs) * 0.001f);
            UpdateObjects(stepMs);
            UpdateGameRules();
            UpdateBat(mouse);
            g_DebrisManager.Update(uint32_t(stepMs));
            g_TrackManager.Update(uint32_t(stepMs));
        }
        UpdateInputCamera(mouse);
    }
    // From here on also while busy.
    // A step of 0 freezes the forms while a game is paused.
    g_FormManager.Update(IsPlaying() && IsPaused() ? 0u : uint32_t(stepMs));
    g_TextMessageList.Update(uint32_t(stepMs));
    g_CommandQueue.Process();  // also while paused
    // Music that ended moves on to the next, a radio that connected starts playing.
    g_SoundManager.Update();
    if (HasGameFlags(GF_TRANSITION) && IsClockPast(g_Now, g_TransitionDeadline)) {
        NextLevel();
        ClearGameFlags(GF_TRANSITION | GF_BUSY);
    }
}

int RunMainLoop()
{
    MSG msg;
    for (;;) {
        if (PeekMessageA(&msg, nullptr, 0, 0, PM_REMOVE)) {
            if (msg.message == WM_QUIT) return int(msg.wParam);
            TranslateMessage(&msg);
            DispatchMessageA(&msg);
            continue;
        }
        if (!HasGameFlags(GF_ACTIVE)) {
            WaitMessage();
            continue;
        }
        if (!CheckDevice()) {
            Sleep(0);
            continue;
        }
        if (!AccumulateStep(GetFrameDelta())) {
            // Nothing to run yet: give the processor away rather than spin on the queue. The
            // step arithmetic stays the same.
            Sleep(1);
            continue;
        }
        RunPass(g_Step);
    }
}
