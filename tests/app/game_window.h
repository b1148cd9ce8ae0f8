// The game's main window and its device holder with a windowed device, as the game makes them
// at start-up; the caller releases them.
#pragma once

#include <gtest/gtest.h>

#include "app/main_window.h"
#include "game/presentation/direct3d.h"

namespace zn::test {

inline void OpenGameWindowAndDevice()
{
    RegisterMainWindowClass(nullptr);
    ASSERT_TRUE(CreateMainWindow(nullptr, SW_SHOW));
    g_pDirect3D = new CDirect3D();
    ASSERT_EQ(g_pDirect3D->Create(true), S_OK);
    ASSERT_EQ(g_pDirect3D->EnumModes(0), S_OK);
    ASSERT_EQ(g_pDirect3D->CreateDevice(g_Hwnd, false, 0), S_OK);
}

}  // namespace zn::test
