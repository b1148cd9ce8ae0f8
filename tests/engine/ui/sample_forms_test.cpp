// The sample game's form files: every element kind appears, every element reads, every image
// they name is in the built game folder, and the screen lays out and draws on a device.
#include "tests/engine/ui/form_fixture.h"

#include <gtest/gtest.h>
#include <tinyxml.h>

#include <filesystem>
#include <functional>
#include <set>

namespace {

using zn::test::FormScene;

// Reads an element tree as the form reader does (the kinds' own attributes aside).
znFormDXElement* ReadTree(const TiXmlElement* xml, znFormDXManager* manager, bool root,
                          std::set<int>& kinds, std::vector<std::string>& images)
{
    const int kind = znFormDXManager::TagToKind(xml->Value());
    const char* name = xml->Attribute("name");
    if (kind < 0 || !name) return nullptr;
    kinds.insert(kind);
    znFormDXElement* e = root ? new znFormDX(manager) : new znFormDXElement(kind, manager);
    e->m_Name = name;
    const int params = e->ReadCommonAttributes(xml, 1, nullptr);
    e->ReadXML(xml, 1, nullptr);
    if (!e->m_ImageName.empty()) images.push_back(e->m_ImageName);
    for (const TiXmlElement* c = xml->FirstChildElement(); c; c = c->NextSiblingElement())
        if (znFormDXElement* child = ReadTree(c, manager, false, kinds, images)) {
            e->AddChild(child);
            child->m_FontDesc.InheritFrom(e->m_FontDesc);
        }
    e->FinishLoad(params);
    return e;
}

TEST(SampleForms, TheExtrasScreenHoldsEveryKindAndItsImages)
{
    const std::filesystem::path game = zn::test::SampleGameDir();
    if (!std::filesystem::exists(game / "Data/Textures/menu/.written"))
        GTEST_SKIP() << "the sample game is not built";
    TiXmlDocument doc;
    ASSERT_TRUE(doc.LoadFile((game / "Data/Menu/extras.xml").string().c_str()));
    const TiXmlElement* entry = doc.RootElement()->FirstChildElement("form");
    ASSERT_NE(entry, nullptr);

    FormScene scene(400, 300);
    if (!scene.Ready()) GTEST_SKIP();
    scene.textures.GetTextureFolder().SetRoot(FormScene::Wide(game / "Data/Textures"));
    scene.fonts.m_FontsFolder.SetRoot(FormScene::Wide(game / "Data/Fonts"));
    std::set<int> kinds;
    std::vector<std::string> images;
    auto* form = static_cast<znFormDX*>(ReadTree(entry, &scene.manager, true, kinds, images));
    ASSERT_NE(form, nullptr);
    scene.manager.m_Forms["extras"] = form;
    EXPECT_EQ(kinds.size(), size_t(FDXK_COUNT));
    for (const std::string& image : images)
        EXPECT_TRUE(std::filesystem::exists(game / "Data/Textures" / image)) << image;

    // The value text of the volume slider goes to its first label child.
    znFormDXElement* volume = form->FindElement("Panel/Volume");
    ASSERT_NE(volume, nullptr);
    EXPECT_EQ(volume->FindElement("Value")->m_Text, u"0");
    EXPECT_TRUE(form->FindElement("Panel/Scores")->m_Flags.Test(FDXF_LIST_SLIDER));
    EXPECT_TRUE(form->FindElement("Panel/Locked")->m_Flags.Test(FDXF_DISABLED));

    form->Layout();
    EXPECT_TRUE(form->IsReady());
    scene.Frame(form);
    EXPECT_FALSE(scene.Ink().empty());
}

TEST(SampleForms, TheCursorFileHoldsTheDefaultCursor)
{
    const std::filesystem::path game = zn::test::SampleGameDir();
    if (!std::filesystem::exists(game / "Data/Textures/menu/.written"))
        GTEST_SKIP() << "the sample game is not built";
    TiXmlDocument doc;
    ASSERT_TRUE(doc.LoadFile((game / "Data/Menu/Cursors.xml").string().c_str()));
    const TiXmlElement* cursor = doc.RootElement()->FirstChildElement("cursor");
    ASSERT_NE(cursor, nullptr);
    EXPECT_STREQ(cursor->Attribute("name"), "Default");
    EXPECT_TRUE(std::filesystem::exists(game / "Data/Textures" / cursor->Attribute("img_name")));
}

}  // namespace
