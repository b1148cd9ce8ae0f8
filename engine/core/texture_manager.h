// The engine's texture cache: the form and particle systems take their textures from it by file
// name, and forms ask it for hit masks. It finds files in its texture folder and hands loading
// and releasing to two callbacks; the game installs its own, so engine textures end up in the
// game's texture cache too.
//
// References: each cache entry holds one reference of its own on its texture, besides the one
// the loader's cache keeps. Callers that draw a texture take a reference of their own while they
// hold it, so ReleaseTexture (which acts only below 3 references) never pulls a texture from
// under another holder.
#pragma once

#include <string>
#include <unordered_map>

#include "engine/core/bitset.h"
#include "engine/core/folder.h"
#include "engine/core/hit_mask.h"
#include "platform/d3d8/d3d8.h"

typedef IDirect3DTexture8* (*znTextureLoadCallback)(const char* path, IDirect3DDevice8* device,
                                                    int mipLevels, bool managed, void* user);
typedef void (*znTextureReleaseCallback)(IDirect3DTexture8** texture, void* user);

class znTextureManager {
public:
    enum Flag { kExactMasks = 0, kManaged = 1, kMaskFiles = 2 };

    znTextureManager();
    ~znTextureManager();
    znTextureManager(const znTextureManager&) = delete;
    znTextureManager& operator=(const znTextureManager&) = delete;

    IDirect3DTexture8* LoadTexture(const char* fileName, bool managed);
    // The cached texture of that name (any case), loaded on first use; no reference for the
    // caller.
    IDirect3DTexture8* GetTexture(const char* fileName);
    void ReleaseTexture(IDirect3DTexture8** texture);
    HRESULT ReleaseTextures(bool force);
    void SetDevice(IDirect3DDevice8* device);
    // uv: the frames' part of the texture, or null for all of it; grid: columns and rows, or
    // null for one frame. No reference for the caller.
    znTextureDXMask* GetMask(const char* fileName, const znMaskUV* uv, const znMaskGrid* grid);
    void Clear(bool force);

    void SetLoadCallback(znTextureLoadCallback callback, void* user);
    void SetReleaseCallback(znTextureReleaseCallback callback, void* user);
    void CallRelease(IDirect3DTexture8** texture);

    static IDirect3DTexture8* DefaultLoad(const char* path, IDirect3DDevice8* device, int mipLevels,
                                          bool managed, void* user);
    static void DefaultRelease(IDirect3DTexture8** texture, void* user);

    znFolder& GetTextureFolder() { return m_TextureFolder; }
    znFolder& GetMaskFolder() { return m_MaskFolder; }
    znBitSet& GetFlags() { return m_Flags; }
    IDirect3DDevice8* GetDevice() const { return m_Device; }
    void SetMipLevels(int mipLevels) { m_MipLevels = mipLevels; }
    int GetMipLevels() const { return m_MipLevels; }
    void SetAlphaThreshold(BYTE threshold) { m_AlphaThreshold = threshold; }
    size_t GetTextureCount() const { return m_Textures.size(); }
    size_t GetMaskCount() const { return m_Masks.size(); }

private:
    bool MaskFolderSet() const;
    znTextureDXMask* BuildMask(const std::string& key, const char* fileName, const znMaskUV* uv,
                               const znMaskGrid* grid);

    znFolder m_TextureFolder;
    znFolder m_MaskFolder;
    std::unordered_map<std::string, IDirect3DTexture8*> m_Textures;
    struct MaskEntry {
        znTextureDXMask* mask;
        std::string fileName;
        znMaskUV uv;
        znMaskGrid grid;
        bool hasGrid;
    };
    std::unordered_map<std::string, MaskEntry> m_Masks;
    IDirect3DDevice8* m_Device = nullptr;
    BYTE m_AlphaThreshold = 0;
    int m_MipLevels = -1;
    znBitSet m_Flags;
    znTextureLoadCallback m_Load;
    void* m_LoadUser = nullptr;
    znTextureReleaseCallback m_Release;
    void* m_ReleaseUser = nullptr;
};

extern znTextureManager g_TextureManager;
