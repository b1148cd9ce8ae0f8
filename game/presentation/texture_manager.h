// The game's texture cache: materials, meshes and (through the engine cache's callbacks) forms
// and particles take their textures from it. It searches loose files, "fsdata/", the archive
// "Textures.dat" and the texture folder with four extensions, and keeps default-pool and
// managed-pool textures apart so that a device reset drops only the former.
#pragma once

#include <string>
#include <unordered_map>

#include "platform/d3d8/d3d8.h"

class CTextureManager {
public:
    CTextureManager();
    ~CTextureManager();
    CTextureManager(const CTextureManager&) = delete;
    CTextureManager& operator=(const CTextureManager&) = delete;

    // A hit is returned with a reference added when addRef is true; a texture loaded on a miss
    // carries only the cache's reference.
    IDirect3DTexture8* FindOrLoad(const char* name, bool managed, int mipLevels, bool addRef);
    IDirect3DTexture8* Load(const char* name, bool managed, int mipLevels);
    IDirect3DTexture8* LoadFromFile(const char* path, bool managed, int mipLevels);
    IDirect3DTexture8* LoadFromArchive(const char* entry, bool managed, int mipLevels);
    // Gives back one reference; when none is left the entry goes and the pointer is nulled.
    void Release(IDirect3DTexture8** texture);
    void ReleaseAll(bool both);
    void ReleaseDevice();
    void SetDevice(IDirect3DDevice8* device);

    IDirect3DDevice8* GetDevice() const { return m_Device; }
    size_t GetCount(bool managed) const { return m_Maps[managed ? 1 : 0].size(); }
    IDirect3DTexture8* Cached(const char* lowerName, bool managed) const;

private:
    std::unordered_map<std::string, IDirect3DTexture8*> m_Maps[2];  // 0 default pool, 1 managed
    IDirect3DDevice8* m_Device = nullptr;
    const char* m_Folder = "Data/Textures/";
};

extern CTextureManager g_GameTextureManager;

IDirect3DTexture8* LoadTexture(const char* name, bool managed, int mipLevels, bool addRef);
IDirect3DTexture8* LoadTextureFor(const std::string& name, bool managed, int mipLevels,
                                  bool addRef);
// The engine texture cache's release callback.
void ReleaseTextureCallback(IDirect3DTexture8** texture, void* user);
// The engine texture cache's load callback: engine paths through the texture folder become names
// relative to it ("C:\Game\Data\Textures\Menu\Bg.PNG" -> "menu/bg.png"); always adds a reference.
IDirect3DTexture8* LoadEngineTexture(const char* path, IDirect3DDevice8* device, int mipLevels,
                                     bool managed, void* user);
// The name LoadEngineTexture looks up for an engine path.
std::string EngineTextureName(const char* path);
