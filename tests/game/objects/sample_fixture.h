// The sample game's own folder as the current folder and the game folder, with every object
// class registered: levels load from its level list, objects from its object files, effects
// from its particle files, materials from its material list.
#pragma once

#include <filesystem>
#include <map>
#include <set>
#include <string>

#include "engine/effects/particle_manager.h"
#include "tests/game/objects/objects_fixture.h"

namespace zn::test {

inline std::u16string WideAscii(const std::string& s) { return std::u16string(s.begin(), s.end()); }

class SampleGameTest : public ObjectsTest {
protected:
    void SetUp() override
    {
        ObjectsTest::SetUp();
        m_Old = std::filesystem::current_path();
        m_OldFolder = g_GameFolder;
        std::filesystem::current_path(m_Game);
        g_GameFolder = WideAscii(m_Game.string());
        g_XMLCache.Clear();
    }
    void TearDown() override
    {
        ClearLevel();
        std::filesystem::current_path(m_Old);
        g_GameFolder = m_OldFolder;
        g_XMLCache.Clear();
        ObjectsTest::TearDown();
    }
    // Object counts by type code, and the material names of the prizes.
    static std::map<int, int> Types(std::set<std::string>* prizes = nullptr)
    {
        std::map<int, int> types;
        NxActor** actors = g_Scene->getActors();
        for (NxU32 i = 0; i < g_Scene->getNbActors(); ++i) {
            CGrObject* object = CGrObject::FromUserData(actors[i]->userData);
            if (!object || object->m_Actor != actors[i]) continue;
            ++types[object->m_Type];
            if (prizes && object->m_Type == OT_PRIZE && object->m_Material)
                prizes->insert(object->m_Material->m_Name);
        }
        return types;
    }

    const std::filesystem::path m_Game = SampleGameDir();
    std::filesystem::path m_Old;
    std::u16string m_OldFolder;
};

}  // namespace zn::test
