// D3DX 8: textures from image files and memory, saving textures, and the math (d3dx8math.h).
//
// Images are read with stb_image (PNG, JPG, BMP, TGA) and our own DDS reader (DXT1/3/5 blocks,
// 32-, 16- and 8-bit pixels), up to 4096 pixels a side. As D3DX does, a default size rounds each side up to a power of two
// and stretches the image to it, and D3DFMT_UNKNOWN keeps the file's own kind: images with alpha
// become A8R8G8B8, without alpha X8R8G8B8, DDS files keep their format.
#pragma once

#include "platform/d3d8/d3d8.h"
#include "platform/d3d8/d3dx8math.h"

#define D3DX_DEFAULT ((UINT)-1)

#define D3DX_FILTER_NONE (1 << 0)
#define D3DX_FILTER_POINT (2 << 0)
#define D3DX_FILTER_LINEAR (3 << 0)
#define D3DX_FILTER_TRIANGLE (4 << 0)
#define D3DX_FILTER_BOX (5 << 0)
#define D3DX_FILTER_MIRROR_U (1 << 16)
#define D3DX_FILTER_MIRROR_V (2 << 16)
#define D3DX_FILTER_MIRROR (7 << 16)
#define D3DX_FILTER_DITHER (1 << 19)

#define D3DXERR_INVALIDDATA MAKE_D3DHRESULT(2905)

enum D3DXIMAGE_FILEFORMAT {
    D3DXIFF_BMP = 0,
    D3DXIFF_JPG = 1,
    D3DXIFF_TGA = 2,
    D3DXIFF_PNG = 3,
    D3DXIFF_DDS = 4,
    D3DXIFF_PPM = 5,
    D3DXIFF_DIB = 6,
};

struct D3DXIMAGE_INFO {
    UINT Width;
    UINT Height;
    UINT Depth;
    UINT MipLevels;
    D3DFORMAT Format;
    D3DRESOURCETYPE ResourceType;
    D3DXIMAGE_FILEFORMAT ImageFileFormat;
};

// width, height, mipLevels: D3DX_DEFAULT (or 0) for the file's size rounded up to powers of two
// and a full mip chain. colorKey 0 keeps every pixel; otherwise pixels of that ARGB colour become
// transparent black. palette is not used (no palettised formats).
HRESULT D3DXCreateTextureFromFileExA(IDirect3DDevice8* device, LPCSTR srcFile, UINT width,
                                     UINT height, UINT mipLevels, DWORD usage, D3DFORMAT format,
                                     D3DPOOL pool, DWORD filter, DWORD mipFilter, D3DCOLOR colorKey,
                                     D3DXIMAGE_INFO* srcInfo, void* palette,
                                     IDirect3DTexture8** texture);
HRESULT D3DXCreateTextureFromFileExW(IDirect3DDevice8* device, LPCWSTR srcFile, UINT width,
                                     UINT height, UINT mipLevels, DWORD usage, D3DFORMAT format,
                                     D3DPOOL pool, DWORD filter, DWORD mipFilter, D3DCOLOR colorKey,
                                     D3DXIMAGE_INFO* srcInfo, void* palette,
                                     IDirect3DTexture8** texture);
HRESULT D3DXCreateTextureFromFileInMemoryEx(IDirect3DDevice8* device, const void* srcData,
                                            UINT srcDataSize, UINT width, UINT height,
                                            UINT mipLevels, DWORD usage, D3DFORMAT format,
                                            D3DPOOL pool, DWORD filter, DWORD mipFilter,
                                            D3DCOLOR colorKey, D3DXIMAGE_INFO* srcInfo,
                                            void* palette, IDirect3DTexture8** texture);
HRESULT D3DXCreateTextureFromFileA(IDirect3DDevice8* device, LPCSTR srcFile,
                                   IDirect3DTexture8** texture);
HRESULT D3DXCreateTextureFromFileInMemory(IDirect3DDevice8* device, const void* srcData,
                                          UINT srcDataSize, IDirect3DTexture8** texture);
HRESULT D3DXCreateTexture(IDirect3DDevice8* device, UINT width, UINT height, UINT mipLevels,
                          DWORD usage, D3DFORMAT format, D3DPOOL pool, IDirect3DTexture8** texture);
// Reads the whole image (every level), so a file that passes here also loads.
HRESULT D3DXGetImageInfoFromFileA(LPCSTR srcFile, D3DXIMAGE_INFO* srcInfo);
HRESULT D3DXGetImageInfoFromFileInMemory(const void* srcData, UINT srcDataSize,
                                         D3DXIMAGE_INFO* srcInfo);

// Only D3DXIFF_DDS is written (every level, in the texture's own format).
HRESULT D3DXSaveTextureToFileA(LPCSTR destFile, D3DXIMAGE_FILEFORMAT format,
                               IDirect3DBaseTexture8* texture, const void* palette);
HRESULT D3DXSaveTextureToFileW(LPCWSTR destFile, D3DXIMAGE_FILEFORMAT format,
                               IDirect3DBaseTexture8* texture, const void* palette);
