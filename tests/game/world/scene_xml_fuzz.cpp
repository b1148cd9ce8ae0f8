// Feeds arbitrary text to the scene walk as a scene document, in a folder where "self.xml"
// includes itself and "other.xml" includes it back, so "File" chains are part of what runs.
#include "tests/game/world/brick_stand_in.h"
#include <cstdint>
#include <filesystem>
#include <fstream>
#include <string>

#include <tinyxml.h>

#include "engine/core/xml_util.h"
#include "game/world/level_file.h"
#include "game/world/game_object.h"
#include "game/world/object_factory.h"
#include "game/world/physics_world.h"
#include "game/world/scene_xml.h"
#include "tests/fuzz/fuzz_support.h"

namespace {

void SetUp()
{
    static bool done = [] {
        const std::filesystem::path& root = zn::fuzz::ScratchDir();
        std::ofstream(root / "self.xml")
            << "<Scene><Object type=\"brick\" name=\"a\"><Shapes><box/></Shapes></Object>"
               "<File name=\"other.xml\"/><File name=\"self.xml\"/></Scene>";
        std::ofstream(root / "other.xml") << "<Scene><File name=\"self.xml\"/></Scene>";
        std::filesystem::current_path(root);
        CreatePhysics();
        EnsureBrickClass();
        CreateScene(0, -9.8f, 0);
        return true;
    }();
    (void)done;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    if (size > 4096)  // the XML parser itself recurses once per nesting level
        return 0;
    SetUp();
    std::string text(reinterpret_cast<const char*>(data), size);
    TiXmlDocument document;
    ParseXmlText(document, text.c_str());
    if (TiXmlNode* first = document.FirstChild())
        if (TiXmlElement* root = first->ToElement()) {
            g_LoadedObjects.clear();
            LoadSceneNode(root, NxVec3(0, 0, 0), NxMat33(), g_LoadedObjects);
        }
    ClearLevel();
    return 0;
}
