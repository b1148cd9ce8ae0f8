/*
 * Turns the material records of an XML file into CMaterial objects and sets them on the Direct3D
 * device around a draw. The manager's Load takes the document from the XML cache, Parse walks it,
 * and each Material element is read by its own object. PhysX materials go into the scene last
 * given to SetPhysicsMaterialScene, so that call has to come before Load. Apply sets surface,
 * textures and states for a draw; Restore follows it to empty the texture stages and set the
 * states meant for afterwards. Textures are held as plain pointers into the texture cache, so
 * ReloadTextures has to run when they are replaced.
 */
#include "game/presentation/materials.h"

#include "engine/core/xml_util.h"

#include <tinyxml.h>

#include <algorithm>
#include <cctype>
#include <strings.h>

#include "engine/core/trace.h"
#include "game/state/game_state.h"
#include "game/state/named_constants.h"
#include "game/state/xml_cache.h"
#include "game/presentation/texture_manager.h"
#include "platform/physx/physx.h"

CMaterialManager g_MaterialManager;

namespace {
// The scene new physics materials go into: the physics world names it whenever it makes or
// drops a scene, since materials sit below the world and cannot look it up.
NxScene* g_MaterialScene = nullptr;
}  // namespace

void SetPhysicsMaterialScene(NxScene* scene) { g_MaterialScene = scene; }

namespace {

// Gives the key form of a name, so that "Brick01.TGA" and "brick01.tga" meet in one map entry;
// null text gives an empty string.
std::string Lower(const char* text)
{
    std::string s = text ? text : "";
    for (char& c : s)
        if (c >= 'A' && c <= 'Z') c = char(c - 'A' + 'a');
    return s;
}

// The texture of that name from the game texture cache (managed pool, full mip chain, the
// cache's reference only); null when it cannot be found.
IDirect3DTexture8* LoadMaterialTexture(const std::string& name)
{
    return LoadTexture(name.c_str(), true, 0, false);
}

// A PhysX material in the current scene; index 0 (the scene's default) without a scene.
uint16_t CreatePhysicsMaterial(float dynamicFriction, float staticFriction, float restitution,
                               int frictionCombine, int restitutionCombine)
{
    if (!g_MaterialScene) return 0;
    NxMaterialDesc desc;
    desc.dynamicFriction = dynamicFriction;
    desc.staticFriction = staticFriction;
    desc.restitution = restitution;
    desc.frictionCombineMode = NxCombineMode(frictionCombine);
    desc.restitutionCombineMode = NxCombineMode(restitutionCombine);
    NxMaterial* material = g_MaterialScene->createMaterial(desc);
    return material ? material->getMaterialIndex() : 0;
}

void ReadColour(const TiXmlElement* e, D3DCOLORVALUE& c)
{
    c.a = XmlFloatAttribute(e, "a", 0.0f);
    c.r = XmlFloatAttribute(e, "r", 0.0f);
    c.g = XmlFloatAttribute(e, "g", 0.0f);
    c.b = XmlFloatAttribute(e, "b", 0.0f);
}

// "a r g b" numbers into a colour: ParseQuat stores the first number last.
void ParseColour(const char* text, D3DCOLORVALUE& c)
{
    // The text "1 0.2 0.3 0.4" arrives as v = {0.2, 0.3, 0.4, 1}, so red is v[0] and alpha is
    // v[3].
    float v[4] = {0, 0, 0, 0};
    if (ParseQuat(text, v) == 0) {
        c.r = v[0];
        c.g = v[1];
        c.b = v[2];
        c.a = v[3];
    }
}

}  // namespace

CMaterial::CMaterial() = default;

// What the record leaves out keeps its present value: numbers pass the member as the default,
// strings are assigned only when found. The name is read before the children because
// ReadRenderState prints it.
void CMaterial::ReadXml(TiXmlElement* element)
{
    if (!element) return;
    m_PhysicsIndex = uint16_t(XmlIntAttribute(element, "index", m_PhysicsIndex));
    m_Animated = XmlIntAttribute(element, "animated", m_Animated);
    m_AnimTime = XmlIntAttribute(element, "animTime", m_AnimTime);
    if (m_AnimTime <= 0) {
        // Texture frames are counted by dividing the clock by this time.
        Trace("Material animTime %d is not above 0: 100 ms taken\n", m_AnimTime);
        m_AnimTime = 100;
    }
    m_Density = XmlFloatAttribute(element, "density", m_Density);
    if (const char* name = element->Attribute("name")) m_Name = Lower(name);
    if (const char* splinter = element->Attribute("splinter")) m_Splinter = splinter;
    if (const char* vs = element->Attribute("vertexshader")) m_VertexShader = vs;
    if (const char* ps = element->Attribute("pixelshader")) m_PixelShader = ps;

    // Textures and render states are appended to lists, so their order counts: the first texture
    // that loads goes to stage 0. A second D3DMaterial or D3DMaterial8 replaces the first as a
    // whole.
    for (TiXmlElement* child = element->FirstChildElement(); child;
         child = child->NextSiblingElement()) {
        if (XmlNameIs(child, "NxMaterial"))
            ReadNxMaterial(child);
        else if (XmlNameIs(child, "D3DMaterial"))
            ReadD3DMaterial(child);
        else if (XmlNameIs(child, "D3DMaterial8"))
            ReadD3DMaterial8(child);
        else if (XmlNameIs(child, "Extra"))
            ReadExtra(child);
        else if (XmlNameIs(child, "Sounds"))
            ReadSounds(child);
        else if (XmlNameIs(child, "RenderState"))
            ReadRenderState(child);
        else if (XmlNameIs(child, "Texture"))
            ReadTexture(child);
    }
}

void CMaterial::ReadNxMaterial(TiXmlElement* e)
{
    // Without a scene the index read from the attributes stays.
    if (!g_MaterialScene) return;
    m_PhysicsIndex = CreatePhysicsMaterial(
        XmlFloatAttribute(e, "dynamicFriction", 0.5f), XmlFloatAttribute(e, "staticFriction", 0.5f),
        XmlFloatAttribute(e, "restitution", 0.5f), XmlIntAttribute(e, "frictionCombineMode", 0),
        XmlIntAttribute(e, "restitutionCombineMode", 0));
}

void CMaterial::ReadD3DMaterial(TiXmlElement* e)
{
    // Starts from zero, so a colour that does not parse ends as black with alpha 0.
    m_D3DMaterial = D3DMATERIAL8{};
    ParseColour(e->Attribute("Diffuse"), m_D3DMaterial.Diffuse);
    ParseColour(e->Attribute("Ambient"), m_D3DMaterial.Ambient);
    ParseColour(e->Attribute("Specular"), m_D3DMaterial.Specular);
    ParseColour(e->Attribute("Emissive"), m_D3DMaterial.Emissive);
    m_D3DMaterial.Power = XmlFloatAttribute(e, "Power", 0.0f);
}

void CMaterial::ReadD3DMaterial8(TiXmlElement* e)
{
    m_D3DMaterial = D3DMATERIAL8{};
    for (TiXmlElement* c = e->FirstChildElement(); c; c = c->NextSiblingElement()) {
        if (XmlNameIs(c, "Diffuse"))
            ReadColour(c, m_D3DMaterial.Diffuse);
        else if (XmlNameIs(c, "Ambient"))
            ReadColour(c, m_D3DMaterial.Ambient);
        else if (XmlNameIs(c, "Specular"))
            ReadColour(c, m_D3DMaterial.Specular);
        else if (XmlNameIs(c, "Emissive"))
            ReadColour(c, m_D3DMaterial.Emissive);
        else if (XmlNameIs(c, "Power"))
            m_D3DMaterial.Power = XmlFloatAttribute(c, "power", m_D3DMaterial.Power);
    }
    // With an exponent near 0 the highlight would spread over the lit surface instead of forming a
    // spot, so the specular colour is cleared.
    if (m_D3DMaterial.Power < 0.001f) m_D3DMaterial.Specular = D3DCOLORVALUE{};
}

void CMaterial::ReadExtra(TiXmlElement* e)
{
    // Has to be read before exploseType, which takes it as its default: brickType 3 alone gives
    // m_ExploseType 3 as well.
    m_BrickType = XmlIntAttribute(e, "brickType", 0);
    m_BrickEnergy = XmlIntAttribute(e, "brickEnergy", m_BrickEnergy);
    m_BrickScore = XmlIntAttribute(e, "brickScore", m_BrickScore);
    // Without its own value the explosion follows the brick type.
    m_ExploseType = XmlIntAttribute(e, "exploseType", m_BrickType);
    m_ExploseDelay = XmlIntAttribute(e, "exploseDelay", m_ExploseDelay);
    m_ExplosePower = XmlFloatAttribute(e, "explosePower", 0.0f);
}

void CMaterial::ReadSounds(TiXmlElement* e)
{
    auto read = [e](const char* name, std::string& out) {
        if (const char* v = e->Attribute(name)) out = Lower(v);
    };
    read("hitSound", m_HitSound);
    read("deadSound", m_DeadSound);
    read("periodSound", m_PeriodSound);
    read("loopSound", m_LoopSound);
    read("dropSound", m_DropSound);
}

void CMaterial::ReadRenderState(TiXmlElement* e)
{
    const char* state = e->Attribute("state");
    const char* value = e->Attribute("value");
    if (!state || !value) return;
    int s = LookupNamedConstant(state);
    if (s == -1) {
        // No device state has that number; a value of -1 is kept, it is the all-ones mask.
        Trace("Material %s: unknown render state %s skipped\n", m_Name.c_str(), state);
        return;
    }
    // The mere presence of "after" picks the list; its value is not looked at. Apply sets the
    // first list, Restore the second.
    auto& list = e->Attribute("after") ? m_StatesAfter : m_StatesBefore;
    list.emplace_back(s, LookupNamedConstant(value));
}

void CMaterial::ReadTexture(TiXmlElement* e)
{
    const char* name = e->Attribute("texture");
    if (!name) return;
    // Stored even when the load fails, so that ReloadTextures can try the name again. m_Textures
    // may therefore be shorter than m_TextureNames, and one index need not mean the same texture
    // in both.
    m_TextureNames.emplace_back(name);
    if (IDirect3DTexture8* texture = LoadMaterialTexture(name)) m_Textures.push_back(texture);
}

void CMaterial::ReloadTextures()
{
    m_Textures.clear();
    for (const std::string& name : m_TextureNames)
        if (IDirect3DTexture8* texture = LoadMaterialTexture(name)) m_Textures.push_back(texture);
}

void CMaterial::Apply(IDirect3DDevice8* device, int frame)
{
    if (!device) return;
    device->SetMaterial(&m_D3DMaterial);
    const size_t count = m_Textures.size();
    // A negative frame lets the material choose: an animated one shows a single texture by the
    // clock, any other puts texture i on stage i. With 100 ms per texture and 4 textures, g_Now =
    // 1350 gives 13 % 4 = 1, the second texture.
    if (frame < 0) {
        if (m_Animated && count) {
            device->SetTexture(0, m_Textures[(g_Now / uint32_t(m_AnimTime)) % count]);
        } else {
            for (size_t i = 0; i < count; ++i) device->SetTexture(DWORD(i), m_Textures[i]);
        }
    } else if (count) {
        device->SetTexture(0, m_Textures[size_t(frame) % count]);
    }
    // Set before the specular switch below, so in the main pass a material with power above 0 ends
    // with specular on, whatever its list says.
    for (const auto& [state, value] : m_StatesBefore)
        device->SetRenderState(D3DRENDERSTATETYPE(state), DWORD(value));
    if (m_D3DMaterial.Power > 0 && HasGameFlags(GF_MAIN_PASS))
        device->SetRenderState(D3DRS_SPECULARENABLE, TRUE);
}

void CMaterial::Restore(IDirect3DDevice8* device)
{
    if (!device) return;
    device->SetMaterial(&m_D3DMaterial);
    // Empties the stages Apply may have filled, so the next object does not draw with them: stage
    // 0 for an animated material, one stage per texture otherwise.
    if (m_Animated && !m_Textures.empty()) {
        device->SetTexture(0, nullptr);
    } else {
        for (size_t i = 0; i < m_Textures.size(); ++i) device->SetTexture(DWORD(i), nullptr);
    }
    for (const auto& [state, value] : m_StatesAfter)
        device->SetRenderState(D3DRENDERSTATETYPE(state), DWORD(value));
    // Comes after the list and does not ask for the main pass, so specular is off after any
    // material with power above 0.
    if (m_D3DMaterial.Power > 0) device->SetRenderState(D3DRS_SPECULARENABLE, FALSE);
}

CMaterialManager::~CMaterialManager() { Clear(); }

HRESULT CMaterialManager::Load(const char* path)
{
    TiXmlDocument* document = g_XMLCache.Get(path);
    if (!document) return E_FAIL;
    for (TiXmlElement* e = document->FirstChildElement(); e; e = e->NextSiblingElement())
        if (XmlNameIs(e, "Materials")) {
            Parse(e);
            break;
        }
    // Materials made for mesh subsets are not in the file: give them their PhysX material
    // again in the scene that is current now, or their index would name another one.
    for (auto& [name, material] : m_Materials)
        if (material->m_FromMesh)
            material->m_PhysicsIndex = CreatePhysicsMaterial(0.5f, 0.5f, 0.5f, 0, 0);
    return 0;
}

void CMaterialManager::Parse(TiXmlElement* materials)
{
    if (!materials) return;
    for (TiXmlElement* e = materials->FirstChildElement(); e; e = e->NextSiblingElement()) {
        if (XmlNameIs(e, "TexturePreload")) {
            // The returned pointer is dropped: the call is there to fill the texture cache early.
            if (const char* name = e->Attribute("name")) LoadMaterialTexture(name);
        } else if (XmlNameIs(e, "Material")) {
            auto material = std::make_unique<CMaterial>();
            // Read before the name is compared, because the key comes from the record itself. A
            // duplicate has thus already made its PhysX material by the time it is dropped.
            material->ReadXml(e);
            // The first record of a name stays, with the physics index it was given first.
            m_Materials.try_emplace(material->m_Name, std::move(material));
        } else {
            Parse(e);
        }
    }
}

CMaterial* CMaterialManager::Find(const char* name)
{
    if (!name) return nullptr;
    auto found = m_Materials.find(Lower(name));
    return found == m_Materials.end() ? nullptr : found->second.get();
}

CMaterial* CMaterialManager::AddFromMesh(const char* textureName, IDirect3DTexture8* texture,
                                         const D3DMATERIAL8& d3dMaterial)
{
    if (!texture || !textureName) return nullptr;
    std::string key = Lower(textureName);
    auto found = m_Materials.find(key);
    if (found != m_Materials.end()) return found->second.get();
    auto material = std::make_unique<CMaterial>();
    material->m_Name = key;
    material->m_FromMesh = true;
    material->m_PhysicsIndex = CreatePhysicsMaterial(0.5f, 0.5f, 0.5f, 0, 0);
    // Kept as the mesh spells it, for reloading; only the key and m_Name are lower-cased.
    material->m_TextureNames.push_back(textureName);
    material->m_Textures.push_back(texture);
    material->m_D3DMaterial = d3dMaterial;
    // Taken before the move empties the unique_ptr. The address holds until Clear, even when the
    // map grows.
    CMaterial* result = material.get();
    m_Materials.emplace(key, std::move(material));
    return result;
}

void CMaterialManager::ReloadTextures()
{
    for (auto& [name, material] : m_Materials) material->ReloadTextures();
}

// Ends the pointers handed out by Find and AddFromMesh, including those the mesh nodes hold.
void CMaterialManager::Clear() { m_Materials.clear(); }
