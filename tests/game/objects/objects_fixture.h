// Real scenes for the object classes: the SDK with the game's collision tables, every class
// registered with the factory, objects made from XML through the game's scene loader, and a look
// at what the objects left in the command queue.
#pragma once

#include <gtest/gtest.h>
#include <tinyxml.h>

#include <string>
#include <vector>

#include "game/objects/object_classes.h"
#include "game/presentation/materials.h"
#include "game/state/game_state.h"
#include "game/state/xml_cache.h"
#include "game/world/command_queue.h"
#include "game/world/game_object.h"
#include "game/world/level_file.h"
#include "game/world/object_factory.h"
#include "game/world/object_types.h"
#include "game/world/physics_world.h"
#include "game/world/scene_xml.h"
#include "tests/support/test_support.h"

namespace zn::test {

// A plain object of a given type, for the classes another part of the game brings (the board,
// bat and ball here are only their type codes).
class StandIn : public CGrObject {
public:
    explicit StandIn(int type) { m_Type = type; }
};

class ObjectsTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        g_CommandQueue.ClearAll();
        ASSERT_EQ(CreatePhysics(), 0);
        SetupCollisionGroups();
        ASSERT_NE(g_Scene, nullptr);
        RegisterGameObjects();
        // Materials are kept by their first definition: each test starts and leaves without any.
        g_MaterialManager.Clear();
        g_Now = 100000;
        g_GameFlags = 0;
    }
    void TearDown() override
    {
        g_CommandQueue.ClearAll();
        ReleasePhysics();
        g_MaterialManager.Clear();
    }

    // Materials given as the children of a "Materials" element.
    static void Materials(const std::string& xml)
    {
        TiXmlDocument document;
        document.Parse(("<Materials>" + xml + "</Materials>").c_str());
        ASSERT_FALSE(document.Error());
        g_MaterialManager.Parse(document.RootElement());
    }

    // The objects of an object file written to a scratch folder, loaded at the pose.
    std::vector<NxActor*> Load(const std::string& xml, const NxVec3& at = NxVec3(0, 0, 0),
                               const NxMat33& orientation = NxMat33())
    {
        const std::string path = m_Files.Write("object" + std::to_string(m_Count++) + ".xml", xml);
        std::vector<NxActor*> actors;
        LoadSceneXml(path.c_str(), at, orientation, actors);
        return actors;
    }
    template <class T> T* Object(NxActor* actor)
    {
        return actor ? static_cast<T*>(CGrObject::FromUserData(actor->userData)) : nullptr;
    }
    // One object of the type in `xml`, of the class T.
    template <class T>
    T* LoadOne(const std::string& xml, const NxVec3& at = NxVec3(0, 0, 0),
               const NxMat33& orientation = NxMat33())
    {
        std::vector<NxActor*> actors = Load(xml, at, orientation);
        return actors.empty() ? nullptr : Object<T>(actors.front());
    }

    // A stand-in object of the type on a new actor in the type's collision group.
    NxActor* StandInActor(int type, const NxShapeDesc& shape, const NxVec3& at, bool dynamic)
    {
        NxActorDesc desc;
        NxBodyDesc body;
        desc.shapes.pushBack(const_cast<NxShapeDesc*>(&shape));
        desc.globalPose.t = at;
        if (dynamic) {
            desc.body = &body;
            desc.density = 1;
        }
        NxActor* actor = g_Scene->createActor(desc);
        if (!actor) return nullptr;
        auto* object = new StandIn(type);
        object->AttachActor(actor);
        object->SetGroup(ObjectTypeGroup(type));
        return actor;
    }
    // The board's floor: a wide static box with its top at y 0.
    NxActor* Board()
    {
        NxBoxShapeDesc floor;
        floor.dimensions.set(30, 1, 30);
        return StandInActor(OT_BOARD, floor, NxVec3(0, -1, 0), false);
    }
    NxActor* Sphere(int type, const NxVec3& at, float radius, bool dynamic)
    {
        NxSphereShapeDesc sphere;
        sphere.radius = radius;
        return StandInActor(type, sphere, at, dynamic);
    }

    static void Step(int passes = 1)
    {
        for (int i = 0; i < passes; ++i) StepPhysics(0.017f);
    }

    // The pending commands of a kind, both rows.
    static std::vector<CCommand*> Pending(int kind)
    {
        std::vector<CCommand*> found;
        for (int row = 0; row < 2; ++row)
            for (int slot = 0; slot < g_CommandQueue.Count(row); ++slot)
                if (g_CommandQueue.Slot(row, slot)->kind == kind)
                    found.push_back(g_CommandQueue.Slot(row, slot));
        return found;
    }
    static bool RemovalPending(NxActor* actor)
    {
        for (CCommand* c : Pending(CK_RELEASE_ACTOR))
            if (c->target == actor) return true;
        return false;
    }

    TempDir m_Files;
    int m_Count = 0;
};

}  // namespace zn::test
