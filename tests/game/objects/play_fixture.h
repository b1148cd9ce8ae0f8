// A real scene for the play objects: the physics with the game's collision tables, every object
// class and command kind registered, a scratch game folder holding the data files a test
// writes, and the virtual clock. Without a device: models do not load, nothing is drawn.
#pragma once

#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

#include "game/objects/object_classes.h"
#include "game/objects/rules.h"
#include "game/presentation/materials.h"
#include "game/state/game_state.h"
#include "game/state/xml_cache.h"
#include "game/world/command_queue.h"
#include "game/world/game_object.h"
#include "game/world/level_file.h"
#include "game/world/object_factory.h"
#include "game/world/physics_world.h"
#include "game/world/scene_xml.h"
#include "platform/win32/testing.h"
#include "scores/score.h"
#include "tests/support/test_support.h"

namespace play_test {

// A ball as the game serves it: two spheres, the second one turns into the powerful trigger.
inline const char kBallXml[] = R"(<Object type="ball" name="ball">
  <Shapes><sphere radius="0.6"/><sphere radius="0.6"/></Shapes>
</Object>)";

inline const char kBatXml[] = R"(<Object type="bat" name="bat">
  <Shapes disableGravity="1" rotfrozen="1"><sphere radius="3.1"/></Shapes>
</Object>)";

inline const char kMaterialsXml[] = R"(<Materials>
  <Material name="BallMaterial" density="2"><Sounds hitSound="ball_wall"/></Material>
  <Material name="plain" density="1">
    <Extra brickType="0" brickEnergy="1" brickScore="10" exploseType="0"/>
  </Material>
  <Material name="stone" density="1">
    <Extra brickType="4" brickEnergy="3" brickScore="30" exploseType="0" exploseDelay="250"/>
    <Texture texture="a.png"/><Texture texture="b.png"/><Texture texture="c.png"/>
  </Material>
  <Material name="glass" density="1" animTime="60">
    <Extra brickType="3" brickEnergy="2" brickScore="20" exploseType="6"/>
    <Texture texture="a.png"/><Texture texture="b.png"/>
  </Material>
  <Material name="heavy" density="1"><Extra exploseType="0"/></Material>
  <Material name="airy" density="0"><Extra exploseType="6"/></Material>
</Materials>)";

}  // namespace play_test

class PlayTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        m_Old = std::filesystem::current_path();
        std::filesystem::current_path(m_Dir.path());
        // Levels are read and the settings written here, never in a real folder.
        g_GameFolder = g_UserFolder = m_Dir.path().u16string();
        g_XMLCache.Clear();
        g_CommandQueue.ClearAll();
        g_GameFlags = kStartGameFlags | GF_ACTIVE;
        g_GameState = GS_PLAYING;
        g_Now = 100000;
        g_Step = 17;
        ResetGameRules();
        ASSERT_EQ(CreatePhysics(), 0);
        SetupCollisionGroups();
        ASSERT_NE(g_Scene, nullptr);
        RegisterGameObjects();
        Write("Data/Objects/Balls/ball.xml", play_test::kBallXml);
        Write("Data/Objects/Bats/bat.xml", play_test::kBatXml);
        Write("Data/Materials/materials.xml", play_test::kMaterialsXml);
        g_MaterialManager.Clear();
        g_MaterialManager.Load("Data/Materials/materials.xml");
        ScoreResetCounters(3, 0);
    }
    void TearDown() override
    {
        ClearLevel();
        ReleasePhysics();
        g_MaterialManager.Clear();
        g_XMLCache.Clear();
        std::filesystem::current_path(m_Old);
    }

    void Write(const std::string& name, const std::string& text) { m_Dir.Write(name, text); }

    // The first actor a scene file makes at the position, or null.
    static NxActor* Spawn(const char* file, const NxVec3& at)
    {
        std::vector<NxActor*> made;
        LoadSceneXml(file, at, NxMat33(), made);
        return made.empty() ? nullptr : made.front();
    }
    // A box actor with the type's object made by the factory, its material given.
    static CGrObject* Make(const char* type, const NxVec3& at, const char* material = nullptr,
                           const NxVec3& half = NxVec3(1.2f, 0.5f, 0.6f), bool dynamic = true)
    {
        NxBoxShapeDesc box;
        box.dimensions = half;
        NxBodyDesc body;
        NxActorDesc desc;
        desc.shapes.pushBack(&box);
        desc.globalPose.t = at;
        if (dynamic) {
            desc.body = &body;
            desc.density = 1;
        }
        NxActor* actor = g_Scene->createActor(desc);
        if (!actor) return nullptr;
        CGrObject* object = CreateObject(type, actor);
        if (object && material) object->SetMaterial(g_MaterialManager.Find(material));
        return object;
    }
    static CGrObject* ObjectOf(NxActor* actor)
    {
        return actor ? CGrObject::FromUserData(actor->userData) : nullptr;
    }
    static bool Alive(NxActor* actor)
    {
        NxActor** actors = g_Scene->getActors();
        for (NxU32 i = 0; i < g_Scene->getNbActors(); ++i)
            if (actors[i] == actor) return true;
        return false;
    }
    // One pass of the queue with the game clock moved on by the step.
    void Pass(int stepMs = 17)
    {
        g_Step = stepMs;
        g_Now += uint32_t(stepMs);
        m_Clock.Advance(uint32_t(stepMs));
        g_CommandQueue.Process();
    }
    static void Steps(int n, float seconds = 0.017f)
    {
        for (int i = 0; i < n; ++i) StepPhysics(seconds);
    }

    zn::win32::VirtualClock m_Clock{100000};
    zn::test::TempDir m_Dir;
    std::filesystem::path m_Old;
};
