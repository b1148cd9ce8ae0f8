/*
 * Caches textures and hit masks by lower-cased file name and carries both across device changes. A
 * request that misses the cache goes through LoadTexture, which resolves the name in the texture
 * folder and calls the load callback; the result is stored with a reference for the cache.
 * ReleaseTextures empties the texture entries but keeps their names, and SetDevice uses those
 * names to load them again. Masks are built from a texture that is loaded for the purpose and
 * given back at once. Loading needs a device, so SetDevice comes before the first request.
 */
#include "engine/core/texture_manager.h"

#include <cstdio>
#include <cstring>

#include "engine/core/text.h"
#include "platform/d3d8/d3dx8.h"

znTextureManager g_TextureManager;

namespace {

// Direct3D 8 offers no call to read the count, so this takes a reference, notes the new count and
// gives it back. The texture must not be null.
ULONG RefCount(IDirect3DTexture8* texture)
{
    const ULONG count = texture->AddRef();
    texture->Release();
    return count - 1;
}

// References the two caches hold on a texture: this one's entry and the loader's.
constexpr ULONG kCacheReferences = 2;

}  // namespace

znTextureManager::znTextureManager()
    : m_Load(&znTextureManager::DefaultLoad),
      m_Release(&znTextureManager::DefaultRelease)
{
    m_Flags.Resize(3, false);
    m_Flags.Set(kManaged, true);
}

// Entries still cached go through the release callback here, so its user data must outlive the
// manager.
znTextureManager::~znTextureManager() { Clear(true); }

void znTextureManager::SetLoadCallback(znTextureLoadCallback callback, void* user)
{
    m_Load = callback;
    m_LoadUser = user;
}

void znTextureManager::SetReleaseCallback(znTextureReleaseCallback callback, void* user)
{
    m_Release = callback;
    m_ReleaseUser = user;
}

// Gives back the loader's reference. With a null callback the pointer is only cleared and no
// reference is released.
void znTextureManager::CallRelease(IDirect3DTexture8** texture)
{
    if (!texture) return;
    if (m_Release)
        m_Release(texture, m_ReleaseUser);
    else
        *texture = nullptr;
}

// The texture comes back with one reference, the one DefaultRelease later drops. A mipLevels of -1
// equals D3DX_DEFAULT and asks for the full mip chain.
IDirect3DTexture8* znTextureManager::DefaultLoad(const char* path, IDirect3DDevice8* device,
                                                 int mipLevels, bool managed, void*)
{
    if (!path || !device) return nullptr;
    IDirect3DTexture8* texture = nullptr;
    if (FAILED(D3DXCreateTextureFromFileExA(
            device, path, D3DX_DEFAULT, D3DX_DEFAULT, (UINT)mipLevels, 0, D3DFMT_UNKNOWN,
            managed ? D3DPOOL_MANAGED : D3DPOOL_DEFAULT, D3DX_DEFAULT, D3DX_DEFAULT, 0, nullptr,
            nullptr, &texture)))
        return nullptr;
    return texture;
}

void znTextureManager::DefaultRelease(IDirect3DTexture8** texture, void*)
{
    if (texture && *texture) {
        (*texture)->Release();
        *texture = nullptr;
    }
}

// For "ui/button.png" the folder steps into "ui", looks for "button.png" and returns to its root,
// which the next lookup starts from. A file the folder does not find is still passed to the
// callback under the name given, while a subfolder that cannot be entered ends the load with null.
IDirect3DTexture8* znTextureManager::LoadTexture(const char* fileName, bool managed)
{
    if (!m_Device || !fileName || !*fileName || !m_Load) return nullptr;
    const std::string name = fileName;
    std::string path = name;
    const size_t slash = name.find_last_of("/\\");
    const char* found = nullptr;
    if (slash != std::string::npos) {
        if (slash + 1 < name.size()) {
            if (!m_TextureFolder.ChangeDirA(name.substr(0, slash).c_str())) {
                m_TextureFolder.GoToRoot();
                return nullptr;
            }
            if (m_TextureFolder.FindFileA(&found, name.c_str() + slash + 1, true) && found)
                path = found;
            m_TextureFolder.GoToRoot();
        }
    } else if (m_TextureFolder.FindFileA(&found, name.c_str(), true) && found) {
        path = found;
    }
    return m_Load(path.c_str(), m_Device, m_MipLevels, managed, m_LoadUser);
}

IDirect3DTexture8* znTextureManager::GetTexture(const char* fileName)
{
    if (!fileName) return nullptr;
    const std::string key = ToLowerCopy(fileName);
    auto it = m_Textures.find(key);
    // An entry emptied by ReleaseTextures holds null and is loaded again below. A failed load is
    // not stored, so the next request tries once more.
    if (it != m_Textures.end() && it->second) return it->second;
    IDirect3DTexture8* texture = LoadTexture(fileName, m_Flags.Test(kManaged));
    if (!texture) return nullptr;
    texture->AddRef();  // the cache's own reference
    m_Textures[key] = texture;
    return texture;
}

// Looks the texture up by pointer. At 3 references the caller's is released and 2 remain; at 2
// nothing is released. The caller's pointer is cleared in both cases, but stays as it is when the
// texture is not in the cache.
void znTextureManager::ReleaseTexture(IDirect3DTexture8** texture)
{
    if (!texture || !*texture) return;
    for (auto& [key, cached] : m_Textures) {
        if (cached != *texture) continue;
        // Other callers draw cached textures without references of their own, so the caches
        // keep theirs: a caller gives back only the reference it took when it holds one.
        if (RefCount(cached) > kCacheReferences) cached->Release();
        *texture = nullptr;
        return;
    }
}

HRESULT znTextureManager::ReleaseTextures(bool force)
{
    if (!m_Device) return S_OK;
    if (!m_Flags.Test(kManaged) || force) {
        for (auto& [key, texture] : m_Textures) {
            if (!texture) continue;
            // The first Release drops the cache's own reference. Only if the texture survives it
            // is there a loader's reference to give back; at 0 the object is gone and must not
            // reach the callback.
            if (texture->Release() > 0) CallRelease(&texture);
            texture = nullptr;
        }
    }
    if (force) m_Device = nullptr;
    return S_OK;
}

bool znTextureManager::MaskFolderSet() const
{
    const WCHAR* root = m_MaskFolder.GetRootPath();
    return root && *root;
}

void znTextureManager::SetDevice(IDirect3DDevice8* device)
{
    const bool same = device == m_Device;
    // Must run before m_Device changes: without a device it returns at once, and when forced it
    // clears m_Device itself.
    ReleaseTextures(!same);
    m_Device = device;
    if (!device) return;
    // Managed textures on the same device are still held and stay valid. Otherwise the entries
    // were emptied above and are reloaded by key; names that no longer load are dropped.
    if (!(m_Flags.Test(kManaged) && same)) {
        for (auto it = m_Textures.begin(); it != m_Textures.end();) {
            IDirect3DTexture8* texture = LoadTexture(it->first.c_str(), m_Flags.Test(kManaged));
            if (!texture) {
                it = m_Textures.erase(it);
                continue;
            }
            texture->AddRef();
            it->second = texture;
            ++it;
        }
    }
    for (auto it = m_Masks.begin(); it != m_Masks.end();) {
        MaskEntry& entry = it->second;
        bool kept = false;
        if (MaskFolderSet()) {
            // A mask read from the folder is a new object that replaces the old one, whereas Build
            // below refills the existing object, so its pointer stays the same.
            auto* read = new znTextureDXMask(&m_MaskFolder, entry.fileName.c_str(),
                                             entry.hasGrid ? &entry.grid : nullptr);
            if (read->HasCells()) {
                read->AddRef();
                if (entry.mask) entry.mask->Release();
                entry.mask = read;
                kept = true;
            } else {
                // The new mask has no reference yet, so this single Release deletes it.
                read->Release();
            }
        }
        if (!kept) {
            // Loaded as managed whatever kManaged says, since ordinary default-pool textures
            // cannot be locked to read their pixels.
            IDirect3DTexture8* texture = LoadTexture(entry.fileName.c_str(), true);
            if (texture && entry.mask &&
                entry.mask->Build(texture, m_AlphaThreshold, m_Flags.Test(kExactMasks)))
                kept = true;
            if (texture) CallRelease(&texture);
        }
        if (!kept) {
            if (entry.mask) entry.mask->Release();
            it = m_Masks.erase(it);
            continue;
        }
        ++it;
    }
}

znTextureDXMask* znTextureManager::BuildMask(const std::string& key, const char* fileName,
                                             const znMaskUV* uv, const znMaskGrid* grid)
{
    IDirect3DTexture8* texture = LoadTexture(fileName, true);
    if (!texture) return nullptr;
    auto* mask = new znTextureDXMask(texture, fileName, uv, grid, m_AlphaThreshold,
                                     m_Flags.Test(kExactMasks));
    CallRelease(&texture);
    if (!mask->HasCells() || mask->GetCols() <= 0 || mask->GetRows() <= 0) {
        mask->Release();
        return nullptr;
    }
    mask->AddRef();  // the cache's reference
    MaskEntry& entry = m_Masks[key];
    // The grid is taken from the mask, so hasGrid records whether the caller gave one; SetDevice
    // then passes null again for a mask requested without a grid.
    entry = {mask, fileName, mask->GetUV(), {mask->GetCols(), mask->GetRows()}, grid != nullptr};
    if (m_Flags.Test(kMaskFiles) && MaskFolderSet()) mask->Save(&m_MaskFolder);
    return mask;
}

znTextureDXMask* znTextureManager::GetMask(const char* fileName, const znMaskUV* uv,
                                           const znMaskGrid* grid)
{
    if (!fileName || !*fileName) return nullptr;
    // The key names everything the mask is built from, so two parts of one sheet or two grids
    // of one file never share a mask.
    std::string key = ToLowerCopy(fileName);
    // "Icons.tga" with a 4 by 2 grid and the left half of the sheet gives
    // "icons.tga_4_2@0,0.5,0,1". Four %g numbers take at most 53 bytes with their separators and
    // the zero.
    char part[96];
    if (grid) {
        std::snprintf(part, sizeof part, "_%i_%i", grid->cols, grid->rows);
        key += part;
    }
    if (uv) {
        std::snprintf(part, sizeof part, "@%g,%g,%g,%g", uv->uLeft, uv->uRight, uv->vTop,
                      uv->vBottom);
        key += part;
    }
    auto it = m_Masks.find(key);
    if (it != m_Masks.end() && it->second.mask) return it->second.mask;
    if (it != m_Masks.end() && MaskFolderSet()) {
        auto* read = new znTextureDXMask(&m_MaskFolder, fileName, grid);
        if (read->HasCells()) {
            read->AddRef();
            it->second.mask = read;
            return read;
        }
        read->Release();
    }
    return BuildMask(key, fileName, uv, grid);
}

// Unlike ReleaseTextures, this works without a device, ignores kManaged and forgets the names and
// masks too, so a later SetDevice has nothing to reload.
void znTextureManager::Clear(bool force)
{
    for (auto& [key, texture] : m_Textures) {
        if (!texture) continue;
        if (texture->Release() > 0) CallRelease(&texture);
        texture = nullptr;
    }
    m_Textures.clear();
    for (auto& [key, entry] : m_Masks)
        if (entry.mask) entry.mask->Release();
    m_Masks.clear();
    if (force) m_Device = nullptr;
}
