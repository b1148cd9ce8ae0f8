// Models: trees of named frames with meshes hung on them and animation sets whose keys move the
// frames, loaded once from .X files (the archive "Models.dat" or loose files under
// "Data/SkinMeshes/") and shared by lower-case name.
#pragma once

#include "platform/d3d8/d3dx8.h"

#include <string>
#include <unordered_map>
#include <vector>

struct ID3DXMesh;
struct IDirectXFileData;
class CMaterial;
class CSkinMesh;

// A tree node. A node owns its children; destroying one unlinks it from its parent.
class CObject {
public:
    CObject() = default;
    virtual ~CObject();
    CObject(const CObject&) = delete;
    CObject& operator=(const CObject&) = delete;

    void AppendChild(CObject* child);
    void Unlink();
    void DeleteChildren();

    CObject* m_Parent = nullptr;
    CObject* m_Prev = nullptr;
    CObject* m_Next = nullptr;
    CObject* m_FirstChild = nullptr;
    CObject* m_LastChild = nullptr;
};

class CMeshNode : public CObject {
public:
    ~CMeshNode() override;
    HRESULT Load(IDirectXFileData* data, IDirect3DDevice8* device);
    void Draw(IDirect3DDevice8* device);
    void DrawGeometry();
    void SetTexture(const std::string& textureName);

    std::string m_Name;
    ID3DXMesh* m_Mesh = nullptr;
    DWORD m_SubsetCount = 0;
    std::vector<std::string> m_TextureNames;  // "Default" for a subset without a texture file
    std::vector<CMaterial*> m_Materials;
};

class CFrameNode : public CObject {
public:
    CFrameNode();
    HRESULT LoadFrame(IDirectXFileData* data, IDirect3DDevice8* device, CSkinMesh* model);
    CFrameNode* Find(const char* name);
    void SetTexture(const char* textureName);

    void UpdateMatrices(const D3DXMATRIX& parentCombined);
    HRESULT Draw(IDirect3DDevice8* device);
    HRESULT DrawGeometry(IDirect3DDevice8* device);
    HRESULT DrawNamed(IDirect3DDevice8* device, const char* name);
    HRESULT DrawNamedOnly(IDirect3DDevice8* device, const char* name);
    HRESULT DrawGeometryNamed(IDirect3DDevice8* device, const char* name);

    CObject m_Meshes;  // children: this frame's CMeshNodes in file order
    std::string m_Name;
    D3DXMATRIX m_Local;
    D3DXMATRIX m_Initial;
    D3DXMATRIX m_Combined;

private:
    void DrawMeshes(IDirect3DDevice8* device, bool withMaterials);
};

struct CPositionKey {
    uint32_t time;
    float x, y, z;
};
struct CRotationKey {
    uint32_t time;
    float x, y, z, w;
};
struct CMatrixKey {
    uint32_t time;
    float m[16];
};

class CAnimationNode : public CObject {
public:
    HRESULT LoadKey(IDirectXFileData* data);
    HRESULT LoadKeyObject(const std::string& frameReference);
    void BindFrames(CFrameNode* root);

    void SetTime(uint32_t time);
    void SetTimeNamed(uint32_t time, const char* setName);
    void SetTimeNamedForFrame(uint32_t time, const char* setName, const char* frameName);
    void SetTimeForFrame(uint32_t time, const char* frameName);

    std::string m_Name;
    std::string m_TargetName = "none";
    CFrameNode* m_Target = nullptr;
    std::vector<CPositionKey> m_PositionKeys;
    std::vector<CPositionKey> m_ScaleKeys;  // x, y, z scale
    std::vector<CRotationKey> m_RotationKeys;
    std::vector<CMatrixKey> m_MatrixKeys;
    uint32_t m_LastTime = 0;

private:
    CAnimationNode* FindSet(const char* name);
    bool m_HasTargetReference = false;
};

class CSkinMesh {
public:
    CSkinMesh();
    virtual ~CSkinMesh();
    CSkinMesh(const CSkinMesh&) = delete;
    CSkinMesh& operator=(const CSkinMesh&) = delete;

    // Reads the model from "Models.dat" of the current folder, or else the file of that name.
    HRESULT Load(IDirect3DDevice8* device, const char* fileName);
    void Link();
    HRESULT LoadAnimationSet(IDirectXFileData* data);
    HRESULT LoadAnimation(IDirectXFileData* data, CAnimationNode* parent);

    HRESULT Draw(IDirect3DDevice8* device, const D3DXMATRIX& world);
    HRESULT DrawNamed(IDirect3DDevice8* device, const D3DXMATRIX& world, const char* frameName);
    HRESULT DrawNamedOnly(IDirect3DDevice8* device, const D3DXMATRIX& world, const char* frameName);
    HRESULT DrawGeometry(IDirect3DDevice8* device, const D3DXMATRIX& world);
    HRESULT DrawGeometryNamed(IDirect3DDevice8* device, const D3DXMATRIX& world,
                              const char* frameName);

    CFrameNode m_Root;
    CAnimationNode m_AnimationRoot;
    std::string m_FileName;

private:
    void PrepareMatrices(const D3DXMATRIX& world);
};

class CSkinMeshManager {
public:
    CSkinMeshManager() = default;
    ~CSkinMeshManager();
    CSkinMeshManager(const CSkinMeshManager&) = delete;
    CSkinMeshManager& operator=(const CSkinMeshManager&) = delete;

    CSkinMesh* Get(const char* name, IDirect3DDevice8* device);
    CSkinMesh* Load(const char* name, IDirect3DDevice8* device);
    HRESULT PreloadAll(IDirect3DDevice8* device);
    void Clear();

private:
    std::unordered_map<std::string, CSkinMesh*> m_Models;
};

extern CSkinMeshManager g_SkinMeshManager;

// How long the model's animation runs, in animation time (quarter milliseconds): the last time
// of the animation root when it has one, else the first non-zero last time met depth-first below
// it (a node before its children); 0 for no model or no animation. Objects whose animation plays
// once per event (fireworks, cannons, prize generators) stop it there.
uint32_t ModelAnimationLength(const CSkinMesh* mesh);
