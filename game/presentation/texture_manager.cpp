/*
 * Finds textures by name and keeps them in two maps, one per memory pool. FindOrLoad asks the
 * cache first and falls back to Load, which tries one place after another and stores the first
 * texture that opens. The map owns one reference per entry; Release gives one back and drops the
 * entry when the count reaches zero. Loading needs a device from SetDevice, and default-pool
 * textures must be gone before a device reset, so ReleaseDevice gives up the cache's references to
 * them.
 */
#include "game/presentation/texture_manager.h"

#include <cstdio>
#include <vector>

#include "engine/core/text.h"
#include "engine/core/zip_file.h"
#include "platform/d3d8/d3dx8.h"

CTextureManager g_GameTextureManager;

namespace {

// The engine cache may release into this one from its own static destructor, which can run
// after this cache is gone: then the callback only forgets the pointer.
bool g_GameTexturesAlive = false;

constexpr char kArchive[] = "Textures.dat";

D3DPOOL PoolOf(bool managed) { return managed ? D3DPOOL_MANAGED : D3DPOOL_DEFAULT; }

}  // namespace

CTextureManager::CTextureManager()
{
    // The flag's initial false is set before any constructor runs, so this true is not
    // overwritten, although the flag is defined below the manager.
    if (this == &g_GameTextureManager) g_GameTexturesAlive = true;
}

CTextureManager::~CTextureManager()
{
    ReleaseAll(true);
    if (this == &g_GameTextureManager) g_GameTexturesAlive = false;
}

// lowerName must already be lower case, because Load stores its keys that way. The pointer comes
// back without a new reference.
IDirect3DTexture8* CTextureManager::Cached(const char* lowerName, bool managed) const
{
    const auto& map = m_Maps[managed ? 1 : 0];
    auto it = map.find(lowerName);
    return it == map.end() ? nullptr : it->second;
}

IDirect3DTexture8* CTextureManager::FindOrLoad(const char* name, bool managed, int mipLevels,
                                               bool addRef)
{
    if (!name) return nullptr;
    IDirect3DTexture8* hit = Cached(ToLowerCopy(name).c_str(), managed);
    if (hit) {
        if (addRef) hit->AddRef();
        return hit;
    }
    return Load(name, managed, mipLevels);
}

IDirect3DTexture8* CTextureManager::LoadFromFile(const char* path, bool managed, int mipLevels)
{
    if (!m_Device || !path) return nullptr;
    IDirect3DTexture8* texture = nullptr;
    if (FAILED(D3DXCreateTextureFromFileExA(
            m_Device, path, D3DX_DEFAULT, D3DX_DEFAULT, (UINT)mipLevels, 0, D3DFMT_UNKNOWN,
            PoolOf(managed), D3DX_DEFAULT, D3DX_DEFAULT, 0, nullptr, nullptr, &texture)))
        return nullptr;
    return texture;
}

// The archive is opened for each request and closed again before the image is decoded from memory.
// The result enters the cache only through Load.
IDirect3DTexture8* CTextureManager::LoadFromArchive(const char* entry, bool managed, int mipLevels)
{
    if (!m_Device || !entry) return nullptr;
    std::vector<BYTE> bytes;
    {
        CZIPFile archive;
        if (FAILED(archive.Open(kArchive))) return nullptr;
        const bool read = SUCCEEDED(archive.Read(entry, bytes));
        archive.Close();
        if (!read || bytes.empty()) return nullptr;
    }
    IDirect3DTexture8* texture = nullptr;
    if (FAILED(D3DXCreateTextureFromFileInMemoryEx(m_Device, bytes.data(), (UINT)bytes.size(),
                                                   D3DX_DEFAULT, D3DX_DEFAULT, (UINT)mipLevels, 0,
                                                   D3DFMT_UNKNOWN, PoolOf(managed), D3DX_DEFAULT,
                                                   D3DX_DEFAULT, 0, nullptr, nullptr, &texture)))
        return nullptr;
    return texture;
}

IDirect3DTexture8* CTextureManager::Load(const char* name, bool managed, int mipLevels)
{
    if (!m_Device || !name) return nullptr;
    const std::string lower = ToLowerCopy(name);
    const char* n = lower.c_str();
    // Names hold at most 259 characters with their prefix and extension, as the game's buffers.
    // A place whose full name does not fit is skipped: cut short, it would name another file.
    char path[260];
    // snprintf returns the length the full text needs: 259 fits with its terminator, 260 does not.
    auto fits = [&](int written) { return written >= 0 && (size_t)written < sizeof path; };
    // For "Menu/Bg" the order is menu/bg, fsdata/menu/bg, then menu/bg, menu/bg.png and so on in
    // the archive, then Data/Textures/menu/bg.png. The first that opens wins, so a loose file
    // overrides the archive.
    IDirect3DTexture8* texture = LoadFromFile(n, managed, mipLevels);
    if (!texture && fits(std::snprintf(path, sizeof path, "fsdata/%s", n)))
        texture = LoadFromFile(path, managed, mipLevels);
    for (const char* extension : {"", ".png", ".jpg", ".dds"}) {
        if (texture) break;
        if (fits(std::snprintf(path, sizeof path, "%s%s", n, extension)))
            texture = LoadFromArchive(path, managed, mipLevels);
    }
    for (const char* extension : {".png", ".dds", ".jpg", ".bmp", ""}) {
        if (texture) break;
        if (fits(std::snprintf(path, sizeof path, "%s%s%s", m_Folder, n, extension)))
            texture = LoadFromFile(path, managed, mipLevels);
    }
    // A failed search leaves no entry, so the next request for the name tries every place again.
    if (!texture) return nullptr;
    IDirect3DTexture8*& slot = m_Maps[managed ? 1 : 0][lower];
    if (slot) slot->Release();  // cannot happen through FindOrLoad; keeps one reference per entry
    slot = texture;
    return texture;
}

// The entry is found by pointer, not by name. With one reference from the load and one from a
// later hit, the first call leaves entry and pointer as they are, and the second erases the entry
// and nulls the pointer. A texture in neither map is left untouched.
void CTextureManager::Release(IDirect3DTexture8** texture)
{
    if (!texture || !*texture) return;
    for (int pool : {1, 0}) {
        auto& map = m_Maps[pool];
        for (auto it = map.begin(); it != map.end(); ++it) {
            if (it->second != *texture) continue;
            if (it->second->Release() == 0) {
                map.erase(it);
                *texture = nullptr;
            }
            return;
        }
    }
}

// A texture that someone else still holds lives on, but can no longer be found by name. With both
// false only the default pool is emptied.
void CTextureManager::ReleaseAll(bool both)
{
    for (int pool = 0; pool < (both ? 2 : 1); ++pool) {
        for (auto& [name, texture] : m_Maps[pool])
            if (texture) texture->Release();
        m_Maps[pool].clear();
    }
}

void CTextureManager::ReleaseDevice()
{
    // The device is borrowed: no reference was taken, so none is released. Managed textures can
    // still be found, while new loads fail until SetDevice.
    if (!m_Device) return;
    ReleaseAll(false);
    m_Device = nullptr;
}

void CTextureManager::SetDevice(IDirect3DDevice8* device)
{
    if (m_Device) ReleaseAll(false);
    m_Device = device;
}

IDirect3DTexture8* LoadTexture(const char* name, bool managed, int mipLevels, bool addRef)
{
    return g_GameTextureManager.FindOrLoad(name, managed, mipLevels, addRef);
}

IDirect3DTexture8* LoadTextureFor(const std::string& name, bool managed, int mipLevels, bool addRef)
{
    return g_GameTextureManager.FindOrLoad(name.c_str(), managed, mipLevels, addRef);
}

void ReleaseTextureCallback(IDirect3DTexture8** texture, void*)
{
    if (!texture) return;
    if (!g_GameTexturesAlive) {
        *texture = nullptr;
        return;
    }
    g_GameTextureManager.Release(texture);
}

std::string EngineTextureName(const char* path)
{
    std::string lower = ToLowerCopy(path);
    std::string folder = ToLowerCopy("Data/Textures/");
    // The whole folder text, last occurrence, with either separator: a folder named like one of
    // its words higher up the game's own path cannot mislead it.
    std::string unified = lower;
    for (char& c : unified)
        if (c == '\\') c = '/';
    // unified is as long as lower, so an index into one holds in the other. In
    // c:\game\data\textures\menu\bg.png the folder starts at 8 and is 14 long, so position is 21
    // and the name starts at 22.
    const size_t whole = unified.rfind(folder);
    size_t position = std::string::npos;
    if (whole != std::string::npos) {
        position = whole + folder.size() - 1;  // at the separator that ends the folder
    } else {
        // Word by word, each word's first occurrence from the start.
        size_t start = 0;
        // A partial match counts too: in "data/sky.png" the word "data" ends at 4 and "textures"
        // is missing, so position stays 4 and the name is "sky.png".
        while (start < folder.size()) {
            size_t end = folder.find_first_of("/\\", start);
            if (end == std::string::npos) end = folder.size();
            if (end > start) {
                const size_t at = lower.find(folder.substr(start, end - start));
                if (at == std::string::npos) break;
                const size_t after = at + (end - start);
                if (position == std::string::npos || after > position) position = after;
            }
            start = end + 1;
        }
    }
    // At least one character must follow the separator. The bare folder has position 13 and length
    // 14, so it fails the test and the path comes back as given.
    if (position != std::string::npos && position + 2 <= lower.size()) {
        std::string name = lower.substr(position + 1);
        for (char& c : name)
            if (c == '\\') c = '/';
        return name;
    }
    return path;
}

IDirect3DTexture8* LoadEngineTexture(const char* path, IDirect3DDevice8* device, int mipLevels,
                                     bool managed, void*)
{
    (void)device;
    if (!path) return nullptr;
    const std::string name = EngineTextureName(path);
    return g_GameTextureManager.FindOrLoad(name.c_str(), managed, mipLevels, true);
}
