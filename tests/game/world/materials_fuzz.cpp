// Any text as the materials file: the walk must end without a crash or a hang, every material
// it keeps is found again by its lower-case name, and its texture timing stays above zero.
#include <cstdint>
#include <string>

#include <tinyxml.h>

#include "engine/core/xml_util.h"
#include "game/presentation/materials.h"
#include "game/world/physics_world.h"

namespace {

void CheckMaterials(TiXmlElement* element)
{
    for (TiXmlElement* e = element->FirstChildElement(); e; e = e->NextSiblingElement()) {
        if (XmlNameIs(e, "Material")) {
            const char* name = e->Attribute("name");
            CMaterial* material = g_MaterialManager.Find(name ? name : "");
            if (name && !material) __builtin_trap();
            if (material && material->m_AnimTime <= 0) __builtin_trap();
        } else if (!XmlNameIs(e, "TexturePreload")) {
            CheckMaterials(e);
        }
    }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    if (size > 4096) return 0;  // the XML reader recurses once per nesting level
    static const bool ready = CreatePhysics() == 0;
    if (!ready) return 0;
    // Each material makes its PhysX material in the current scene: a fresh scene per run.
    CreateScene(0, -9.8f, 0);
    const std::string text(reinterpret_cast<const char*>(data), size);
    TiXmlDocument document;
    ParseXmlText(document, text.c_str());
    for (TiXmlElement* e = document.FirstChildElement(); e; e = e->NextSiblingElement())
        if (XmlNameIs(e, "Materials")) {
            g_MaterialManager.Parse(e);
            CheckMaterials(e);
            break;
        }
    g_MaterialManager.Clear();
    g_PhysicsSDK->releaseScene(*g_Scene);
    g_Scene = nullptr;
    return 0;
}
