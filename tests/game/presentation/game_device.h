// For tests that run on the game's own device holder (g_pDirect3D): what a test leaves cached
// on its device is released with it, so the next test's device starts clean.
#pragma once

#include "engine/core/texture_manager.h"
#include "engine/ui/font_manager.h"
#include "engine/ui/text_messages.h"
#include "game/presentation/direct3d.h"
#include "game/presentation/texture_manager.h"

namespace zn::test {

// The font, text, engine and game texture caches let go of the device, the shared buffers go,
// and the holder with its device is released.
inline void ReleaseGameDevice()
{
    g_FontManager.ReleaseDevice();
    g_TextMessageList.SetDevice(nullptr);
    g_TextureManager.Clear(true);
    g_GameTextureManager.ReleaseAll(true);
    g_GameTextureManager.ReleaseDevice();
    ReleaseSharedBuffers();
    if (g_pDirect3D) g_pDirect3D->Release();
    delete g_pDirect3D;
    g_pDirect3D = nullptr;
}

}  // namespace zn::test
