// The menus on the game's own window, device and form manager, set up as the game sets them up
// before its first screen shows, and taken down so the next test starts clean. A fixture first
// points the game and user folders at its forms, opens the device, sets what its forms read
// (texture folders), then starts the menus.
#pragma once

#include <gtest/gtest.h>

#include "app/hud.h"
#include "app/options_screens.h"
#include "app/score_screen.h"
#include "app/screens.h"
#include "engine/core/texture_manager.h"
#include "engine/ui/form_bar.h"
#include "engine/ui/form_manager.h"
#include "game/objects/app_hooks.h"
#include "game/presentation/direct3d.h"
#include "game/state/game_state.h"
#include "game/world/command_queue.h"
#include "scores/score_table.h"
#include "scores/testing.h"
#include "tests/app/game_window.h"

namespace zn::test {

inline void StartScreens()
{
    g_FormManager.SetDevice(g_pDirect3D->GetDevice());
    g_FormManager.m_Callback = OnFormEvent;
    g_FormManager.m_CallbackUser = &g_FormManager;
    BuildOptionsForm();
    InstallAppHooks();
    g_GameFlags = kStartGameFlags | GF_ACTIVE;
    g_GameState = GS_MENUS;
    g_MaxLN = 0;
    g_LastGLe = g_LastGLi = g_LastGS = 0;
    g_ScorePage = 0;
    g_BatTexture = "Metall-Raketka-Red.jpg";
    g_ScoreTable.Truncate(0);
}

inline void CloseScreens()
{
    EXPECT_TRUE(zn::scores::testing::WaitForRequests(10000));
    ShowScreen("None");
    g_CommandQueue.ClearAll();
    g_FormManager.Clear(true);
    g_FormManager.m_TextureCache = nullptr;
    g_TextureManager.Clear(true);
    g_HudBar = g_LivesBar = nullptr;
    g_AppHooks = CAppHooks{};
    if (g_pDirect3D) g_pDirect3D->Release();
    delete g_pDirect3D;
    g_pDirect3D = nullptr;
    DestroyWindow(g_Hwnd);
    g_Hwnd = nullptr;
    g_GameState = GS_MENUS;
    g_ScoreTable.Truncate(0);
    zn::scores::testing::ResetSettings();
}

}  // namespace zn::test
