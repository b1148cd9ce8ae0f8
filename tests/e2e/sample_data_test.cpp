// No dangling data names in the built sample game: every attribute of every XML file of it that
// names a file by a data extension (textures, models, sounds and music, object, form, particle and
// track files, levels, fonts, physics meshes) must name one the game can find. The check reads
// the files generically, so data added later is checked as it comes.
//
// A name is found as written from the game folder or from the naming file's folder, or by its
// file name in any folder of the game or as an entry of any of its archives ("*.dat"): the game's
// own searches look in one of those places, without regard to case.
#include "engine/core/zip_file.h"
#include "tests/support/test_support.h"

#include <gtest/gtest.h>
#include <tinyxml.h>

#include <algorithm>
#include <filesystem>
#include <set>
#include <string>
#include <vector>

namespace fs = std::filesystem;

namespace {

std::string Lower(std::string text)
{
    for (char& c : text)
        if (c >= 'A' && c <= 'Z') c = char(c - 'A' + 'a');
    return text;
}

std::string Slashes(std::string path)
{
    std::replace(path.begin(), path.end(), '\\', '/');
    return path;
}

const std::set<std::string> kDataExtensions = {
    ".png", ".jpg", ".jpeg", ".dds", ".bmp", ".tga",  // textures
    ".x",  // models
    ".wav", ".ogg", ".mp3",  ".mod", ".xm",  ".it",  ".s3m",  // sounds and music
    ".xml", ".lvl", ".ttf",  ".nxm", ".dat"};

class SampleGame {
public:
    explicit SampleGame(const fs::path& root) : m_root(root)
    {
        for (const auto& entry : fs::recursive_directory_iterator(root)) {
            if (!entry.is_regular_file()) continue;
            const fs::path& p = entry.path();
            m_relative.insert(Lower(fs::relative(p, root).generic_string()));
            m_names.insert(Lower(p.filename().string()));
            if (Lower(p.extension().string()) == ".dat") {
                CZIPFile archive;
                archive.ForEachEntry(p.c_str(), [&](const std::string& name) {
                    m_names.insert(Lower(fs::path(Slashes(name)).filename().string()));
                });
                archive.Close();
            }
            if (Lower(p.extension().string()) == ".xml") m_xml.push_back(p);
        }
    }

    bool Finds(const std::string& name, const fs::path& namingFile) const
    {
        const std::string path = Lower(Slashes(name));
        const std::string besideTheFile =
            Lower((fs::relative(namingFile.parent_path(), m_root) / path)
                      .lexically_normal()
                      .generic_string());
        return m_relative.count(path) || m_relative.count(besideTheFile) ||
               m_names.count(fs::path(path).filename().string());
    }

    const std::vector<fs::path>& XmlFiles() const { return m_xml; }
    const fs::path& Root() const { return m_root; }

private:
    fs::path m_root;
    std::set<std::string> m_relative;  // lower case, "/" separated, from the root
    std::set<std::string> m_names;  // file names of files and archive entries, lower case
    std::vector<fs::path> m_xml;
};

void CollectDangling(const SampleGame& game, const fs::path& file, const TiXmlElement* element,
                     std::vector<std::string>& dangling)
{
    for (; element; element = element->NextSiblingElement()) {
        for (const TiXmlAttribute* a = element->FirstAttribute(); a; a = a->Next()) {
            const std::string value = a->Value();
            const std::string extension = Lower(fs::path(Slashes(value)).extension().string());
            if (value.empty() || !kDataExtensions.count(extension)) continue;
            if (!game.Finds(value, file))
                dangling.push_back(fs::relative(file, game.Root()).generic_string() + ": <" +
                                   element->Value() + " " + a->Name() + "=\"" + value + "\">");
        }
        CollectDangling(game, file, element->FirstChildElement(), dangling);
    }
}

}  // namespace

TEST(SampleGameData, EveryFileASampleFileNamesExists)
{
    const SampleGame game(zn::test::SampleGameDir());
    ASSERT_FALSE(game.XmlFiles().empty()) << "the sample game is not built";
    std::vector<std::string> dangling;
    for (const fs::path& file : game.XmlFiles()) {
        TiXmlDocument document;
        ASSERT_TRUE(document.LoadFile(file.string())) << file << ": " << document.ErrorDesc();
        CollectDangling(game, file, document.FirstChildElement(), dangling);
    }
    std::string list;
    for (const std::string& d : dangling) list += "\n  " + d;
    EXPECT_TRUE(dangling.empty()) << dangling.size() << " names of nothing:" << list;
}

// The fonts copied from the system's packages go with their licences: each face's family
// ("DejaVu", "Liberation") has its LICENSE file beside it, and the "Tahoma.ttf" fallback is a
// copy of a face of one of them.
TEST(SampleGameData, EveryFontGoesWithItsLicence)
{
    const fs::path fonts = zn::test::SampleGameDir() / "Data" / "Fonts";
    ASSERT_TRUE(fs::is_directory(fonts)) << "the sample game is not built";
    std::vector<fs::path> faces;
    for (const auto& entry : fs::directory_iterator(fonts))
        if (Lower(entry.path().extension().string()) == ".ttf") faces.push_back(entry.path());
    ASSERT_FALSE(faces.empty());
    for (const fs::path& face : faces) {
        fs::path licensed = face;
        if (face.filename() == "Tahoma.ttf") {
            const std::string bytes = zn::test::ReadFile(face);
            for (const fs::path& other : faces)
                if (other != face && zn::test::ReadFile(other) == bytes) licensed = other;
            ASSERT_NE(licensed, face) << "Tahoma.ttf is a copy of none of the faces";
        }
        const std::string name = licensed.filename().string();
        const std::string family = name.substr(0, name.find_first_of("-."));
        const std::string stem = family.rfind("DejaVu", 0) == 0       ? "DejaVu"
                                 : family.rfind("Liberation", 0) == 0 ? "Liberation"
                                                                      : family;
        EXPECT_TRUE(fs::is_regular_file(fonts / ("LICENSE-" + stem + ".txt"))) << name;
    }
}
