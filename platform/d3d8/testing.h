// Hooks for tests into the Direct3D 8 stand-in. Game code never includes this.
#pragma once

#include <cstddef>
#include <functional>
#include <vector>

#include "platform/d3d8/d3d8.h"

namespace zn::d3d8::testing {

// The back buffer as drawn so far (read before Present), ARGB, rows from the top.
std::vector<D3DCOLOR> ReadBackBuffer(IDirect3DDevice8* device, UINT* width, UINT* height);
// One pixel of it; x and y from the top-left.
D3DCOLOR ReadPixel(IDirect3DDevice8* device, UINT x, UINT y);
// Stencil values of the back buffer, rows from the top.
std::vector<unsigned char> ReadStencil(IDirect3DDevice8* device);

// Loses the device as a minimise or a mode change by another program would, where the video
// driver can do neither (the headless one): TestCooperativeLevel, Present and Reset answer
// D3DERR_DEVICELOST until RegainDevice, then D3DERR_DEVICENOTRESET until a Reset.
void LoseDevice(IDirect3DDevice8* device);
void RegainDevice(IDirect3DDevice8* device);

// What the whole process holds now, whichever device made it (a resource outliving its device
// counts until it is released): for shutdown checks.
struct LiveObjects {
    long direct3d, devices, textures, vertexBuffers, indexBuffers, glTextures;
};
LiveObjects Live();

// Resources of the device that are still alive, and the GL textures they hold.
size_t LiveResources(IDirect3DDevice8* device);
size_t LiveGlTextures(IDirect3DDevice8* device);

// Called on the presenting thread by every Present, before the frame leaves the back buffer,
// so a test can read what a whole program draws; an empty function calls nothing again.
void SetPresentHook(std::function<void(IDirect3DDevice8*)> hook);

}  // namespace zn::d3d8::testing
