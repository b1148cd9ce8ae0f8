// Materials of "Data/Materials/materials.xml": how an object looks (Direct3D material, textures,
// render states), how it behaves (PhysX material and density), how it breaks as a brick, which
// model its splinters use and which sounds it plays. The manager keeps them by lower-case name
// from the first load to the end of the run.
#pragma once

#include <memory>
#include <string>
#include <unordered_map>
#include <utility>
#include <vector>

#include "platform/d3d8/d3d8.h"

class TiXmlElement;

class CMaterial {
public:
    CMaterial();

    // Attributes first, then the children in document order.
    void ReadXml(TiXmlElement* element);
    // Around the drawing of an object: frame < 0 takes the material's own texture timing.
    void Apply(IDirect3DDevice8* device, int frame);
    void Restore(IDirect3DDevice8* device);
    // Loads every texture again from the names (after a device reset).
    void ReloadTextures();

    std::string m_Name;  // lower case
    std::vector<std::string> m_TextureNames;
    std::vector<IDirect3DTexture8*> m_Textures;  // from the game texture cache, not owned
    std::vector<std::pair<int, int>> m_StatesBefore;  // (render state, value)
    std::vector<std::pair<int, int>> m_StatesAfter;
    uint16_t m_PhysicsIndex = 0;  // 0 is the scene's default material
    float m_Density = 1.0f;
    D3DMATERIAL8 m_D3DMaterial{};
    std::string m_VertexShader, m_PixelShader;  // stored, not used
    int m_Animated = 0;
    int m_AnimTime = 100;  // ms per texture; always above 0
    std::string m_Splinter = "None";  // model of the debris
    int m_BrickType = 0;
    int m_BrickEnergy = 1;
    int m_BrickScore = 10;
    int m_ExploseDelay = 250;  // ms
    float m_ExplosePower = 1.0f;
    int m_ExploseType = 0;  // ExploseType: how a dying brick leaves play
    // Sound names, lower case.
    std::string m_HitSound, m_DeadSound, m_PeriodSound, m_LoopSound, m_DropSound;
    // Made for a mesh subset (AddFromMesh), not read from the materials file.
    bool m_FromMesh = false;

private:
    void ReadNxMaterial(TiXmlElement* e);
    void ReadD3DMaterial(TiXmlElement* e);
    void ReadD3DMaterial8(TiXmlElement* e);
    void ReadExtra(TiXmlElement* e);
    void ReadSounds(TiXmlElement* e);
    void ReadRenderState(TiXmlElement* e);
    void ReadTexture(TiXmlElement* e);
};

class CMaterialManager {
public:
    CMaterialManager() = default;
    ~CMaterialManager();
    CMaterialManager(const CMaterialManager&) = delete;
    CMaterialManager& operator=(const CMaterialManager&) = delete;

    // The document through the XML cache, then Parse of its "Materials" element. E_FAIL when
    // there is no document.
    HRESULT Load(const char* path);
    // Walks the children: "TexturePreload", "Material", and any other element as a group.
    void Parse(TiXmlElement* materials);
    // The name is lower-cased first; null for a null or unknown name.
    CMaterial* Find(const char* name);
    // A material for a mesh subset whose texture no material names: null without a texture.
    CMaterial* AddFromMesh(const char* textureName, IDirect3DTexture8* texture,
                           const D3DMATERIAL8& d3dMaterial);
    void ReloadTextures();
    void Clear();

private:
    std::unordered_map<std::string, std::unique_ptr<CMaterial>> m_Materials;
};

extern CMaterialManager g_MaterialManager;

class NxScene;
// Physics materials are made in this scene (none: every material gets index 0). The physics
// world calls it each time it makes or releases the current scene.
void SetPhysicsMaterialScene(NxScene* scene);
