// The stage's singletons (board, background, light, shadow caster) and the safety wall on a
// real physics scene: their factory makers, state machines and level records.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdio>
#include <string>
#include <vector>

#include "engine/core/xml_util.h"
#include "game/objects/app_hooks.h"
#include "game/objects/background.h"
#include "game/objects/board.h"
#include "game/objects/light.h"
#include "game/objects/scene_objects.h"
#include "game/objects/shadow_caster.h"
#include "game/objects/wall.h"
#include "game/presentation/materials.h"
#include "game/state/game_state.h"
#include "game/world/command_queue.h"
#include "game/world/level_file.h"
#include "game/world/level_file_writer.h"
#include "game/world/object_factory.h"
#include "game/world/physics_world.h"
#include "tests/support/test_support.h"

namespace {

// Each test gets a fresh physics scene with its collision groups, one named material, an empty
// command queue and the scene object makers registered. The singletons, the queue and the game
// flags are process-wide, so whatever a test changes there is carried into the next test unless
// TearDown undoes it.
class SceneObjectsTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        // CreateObject finds its maker by name, so the makers are registered before any test asks
        // for "light" or "wall".
        RegisterSceneObjects();
        ASSERT_EQ(CreatePhysics(), 0);
        ASSERT_EQ(SetupCollisionGroups(), 0);
        TiXmlDocument doc;
        doc.Parse(R"(<Materials>
            <Material name="sceneTestLight">
              <D3DMaterial Diffuse="1 0.8 0.6 0.4" Ambient="1 0.2 0.2 0.2" Specular="1 1 1 1"/>
            </Material></Materials>)");
        // The colour strings put alpha first: Diffuse="1 0.8 0.6 0.4" is read as a = 1, r = 0.8, g
        // = 0.6, which the light tests check.
        g_MaterialManager.Parse(doc.RootElement());
        g_CommandQueue.ClearAll();
        savedFlags = g_GameFlags;
        savedState = g_GameState;
    }
    void TearDown() override
    {
        // The level goes while the scene still exists, since its objects hold actors of that
        // scene. The queue is emptied last, dropping commands that a test left waiting and that
        // may name actors already released.
        ClearLevel();
        delete g_Light;  // a light without an actor outlives every level
        ReleasePhysics();
        g_CommandQueue.ClearAll();
        g_GameFlags = savedFlags;
        g_GameState = savedState;
    }

    // Makes a one-sphere actor straight in the scene, without any game object on it. With dynamic
    // false no body is given, so PhysX makes a static actor that no step can move.
    NxActor* Actor(const NxVec3& at, float radius = 0.5f, bool dynamic = true)
    {
        NxSphereShapeDesc sphere;
        sphere.radius = radius;
        NxActorDesc desc;
        NxBodyDesc body;
        desc.shapes.pushBack(&sphere);
        if (dynamic) desc.body = &body;
        desc.density = 1;
        desc.globalPose.t = at;
        return g_Scene->createActor(desc);
    }
    // The commands of a kind that wait for the actor (any actor for null).
    static std::vector<CCommand*> Pending(int kind, NxActor* target = nullptr)
    {
        std::vector<CCommand*> out;
        // Both rows are searched, so a test need not know into which of them a command was put.
        for (int row = 0; row < 2; ++row)
            for (int i = 0; i < g_CommandQueue.Count(row); ++i) {
                CCommand* c = g_CommandQueue.Slot(row, i);
                if (c->kind == kind && (!target || c->target == target)) out.push_back(c);
            }
        return out;
    }

    uint32_t savedFlags = 0;
    int savedState = 0;
};

// The frame draws the light with the step and a tenth of it, once per pass of 17 ms.
int FramesUntil(CLight& light, bool (*done)(const CLight&), int limit = 5000)
{
    // The predicate is asked after each draw, so the result counts the draws made, starting at 1.
    // If the limit runs out the answer is -1, which no expected count can equal.
    for (int frame = 1; frame <= limit; ++frame) {
        light.Draw(17, 1.7f);
        if (done(light)) return frame;
    }
    return -1;
}

// Counts draws rather than milliseconds, because the darkness grows by a fixed share of the
// tenth-step argument and the counts show both the rate and the rounding at the end.
TEST_F(SceneObjectsTest, FadeAndNightTakeTheirTimeAtTheFramesStep)
{
    CLight::Create(nullptr);
    ASSERT_NE(g_Light, nullptr);
    CLight& light = *g_Light;
    // A fade to black: 0.0119 a frame, black after 85 frames (1.4 s).
    light.StartFadeOut(1000);
    // With 1.7 * 0.007 = 0.0119 a frame, 84 frames reach 0.9996 and the 85th passes 1. The fading
    // flag is still set then: black lasts until something resets the light.
    EXPECT_EQ(FramesUntil(light, [](const CLight& l) { return l.m_Scale >= 1.0f; }), 85);
    EXPECT_TRUE(light.m_Flags & LF_FADING_OUT);
    light.ResetNight(0);
    EXPECT_EQ(light.m_Scale, 0.0f);
    EXPECT_EQ(light.m_Flags & (LF_FADING_OUT | LF_NIGHT | LF_DARKENING | LF_BRIGHTENING), 0u);

    // A night of 10 s: full grey after 59 frames (1 s), grey until the clock passes the night
    // end, then back in 59 frames more.
    light.StartNight(10000);
    // 58 frames are 986 ms and 59 are 1003 ms, so the 59th is the first to complete a second. The
    // scale is exactly 1 afterwards, so the overshoot is cut off.
    EXPECT_EQ(FramesUntil(light, [](const CLight& l) { return !(l.m_Flags & LF_DARKENING); }), 59);
    EXPECT_EQ(light.m_Scale, 1.0f);
    const int dark =
        FramesUntil(light, [](const CLight& l) { return (l.m_Flags & LF_BRIGHTENING) != 0; });
    // The night's length includes its darkening, hence the 59 added back. 588 frames make 9996 ms,
    // still inside the night; the 589th makes 10013 ms and starts the brightening.
    EXPECT_EQ(59 + dark, 10000 / 17 + 1);  // the first frame past the night's end
    EXPECT_EQ(FramesUntil(light, [](const CLight& l) { return !(l.m_Flags & LF_NIGHT); }), 59);
    EXPECT_EQ(light.m_Scale, 0.0f);
}

// A second StartNight must neither jump the darkness back to zero nor begin a new ramp; it
// replaces the end time and nothing else that is checked here.
TEST_F(SceneObjectsTest, ANightDuringANightOnlyMovesItsEnd)
{
    CLight::Create(nullptr);
    CLight& light = *g_Light;
    light.StartNight(10000);
    // 20 frames are 340 ms, about a third of the 59-frame darkening, so the second night arrives
    // in the middle of the ramp.
    for (int i = 0; i < 20; ++i) light.Draw(17, 1.7f);
    const float reached = light.m_Scale;
    const uint32_t clock = light.m_AnimClock;
    light.StartNight(5000);
    EXPECT_EQ(light.m_Scale, reached);
    EXPECT_TRUE(light.m_Flags & LF_DARKENING);
    // The new end counts from the present clock, not from the old end, so a shorter second night
    // can bring the morning forward.
    EXPECT_EQ(light.m_NightEnd, clock + 5000);
    // The level's end during a night still fades to black, from the darkness reached.
    light.StartFadeOut(1000);
    EXPECT_TRUE(light.m_Flags & LF_FADING_OUT);
    light.Draw(17, 1.7f);
    // One fade step of 0.0119 is added to the value reached. A fade that began at zero would make
    // the screen flash bright before going black.
    EXPECT_FLOAT_EQ(light.m_Scale, reached + 1.7f * 0.007f);
}

TEST_F(SceneObjectsTest, TheLightTakesItsColoursAndDirectionFromMaterialAndActor)
{
    CMaterial* material = g_MaterialManager.Find("sceneTestLight");
    ASSERT_NE(material, nullptr);
    NxActor* actor = Actor(NxVec3(0, 30, -40), 0.2f, false);
    CGrObject* object = CreateObject("light", actor);
    ASSERT_EQ(object, g_Light);
    object->SetMaterial(material);
    // This reference is read again after the draws below, so it relies on the light keeping the
    // same D3DLIGHT8 block for its whole life.
    const D3DLIGHT8& l = *g_Light->m_Light;
    EXPECT_EQ(l.Type, D3DLIGHT_DIRECTIONAL);
    EXPECT_FLOAT_EQ(l.Diffuse.r, 0.8f);
    EXPECT_FLOAT_EQ(l.Diffuse.a, 1.0f);
    EXPECT_FLOAT_EQ(l.Ambient.g, 0.2f);
    EXPECT_FLOAT_EQ(l.Range, 1000.0f);
    // The actor stands at (0, 30, -40), 50 units from the origin, which gives (0, 0.6, -0.8).
    // Until the first draw the direction still points away from the origin; Draw turns its sign.
    EXPECT_FLOAT_EQ(l.Direction.y, 0.6f);  // the position normalised
    EXPECT_FLOAT_EQ(l.Direction.z, -0.8f);
    EXPECT_EQ(g_Light->m_Flags & (OF_HAS_MATERIAL | OF_HAS_LIGHT), OF_HAS_MATERIAL | OF_HAS_LIGHT);
    // Drawn, it shines from its position toward the origin; in the menus the material's
    // colours come back at once.
    g_GameState = GS_MENUS;
    // 0.1 is a marker that differs from the material's 0.8, so the value after Draw tells whether
    // the colours were copied from the material again.
    g_Light->m_Light->Diffuse.r = 0.1f;
    g_Light->Draw(17, 1.7f);
    EXPECT_FLOAT_EQ(l.Direction.y, -0.6f);
    EXPECT_FLOAT_EQ(l.Direction.z, 0.8f);
    EXPECT_FLOAT_EQ(l.Diffuse.r, 0.8f);
    g_GameState = GS_PLAYING;
    // The same marker survives in play, where Draw leaves the colours as they are; restoring them
    // there would wipe out a changed light each frame.
    g_Light->m_Light->Diffuse.r = 0.1f;
    g_Light->Draw(17, 1.7f);
    EXPECT_FLOAT_EQ(l.Diffuse.r, 0.1f);
}

// g_ObjectLightCount must be the same before and after a light's whole life. A light that gave
// back a slot it never took would leave the count one too low for other objects.
TEST_F(SceneObjectsTest, LightsTakeNoObjectLightSlotAndGiveNoneBack)
{
    const int before = g_ObjectLightCount;
    CLight::Create(nullptr);
    g_Light->SetMaterial(g_MaterialManager.Find("sceneTestLight"));
    EXPECT_EQ(g_Light->m_LightIndex, 0);
    // Its record goes through a level file and comes back without taking a slot either.
    std::FILE* file = std::tmpfile();
    ASSERT_EQ(g_Light->Save(file), S_OK);
    std::rewind(file);
    int32_t code = 0;
    // Save writes the type code in front of the record and Load starts behind it. Reading the four
    // bytes here both checks the code and leaves the file where Load expects it.
    ASSERT_EQ(std::fread(&code, 4, 1, file), 1u);
    EXPECT_EQ(code, OT_LIGHT);
    CLight loaded;
    ASSERT_EQ(loaded.Load(file), S_OK);
    std::fclose(file);
    EXPECT_EQ(loaded.m_LightIndex, 0);
    EXPECT_FLOAT_EQ(loaded.m_Light->Diffuse.g, 0.6f);
    // Deleted here rather than in TearDown so that the destructor has run before the count is
    // compared. TearDown can delete g_Light again because the light clears that pointer when it
    // goes.
    delete g_Light;
    EXPECT_EQ(g_ObjectLightCount, before);
}

// Making a second object of a singleton kind must remove the first together with its actor,
// otherwise a dead board or light would stay in the scene with nothing pointing at it.
TEST_F(SceneObjectsTest, ANewSingletonReplacesTheOldOneAndItsActor)
{
    // The frame's light has no actor: a level's light deletes it instead of leaving it behind.
    CLight::Create(nullptr);
    CGrObject* frameLight = g_Light;
    CGrObject* levelLight = CreateObject("light", Actor(NxVec3(0, 40, 0), 0.2f, false));
    EXPECT_EQ(g_Light, levelLight);
    // Gone: its memory may already hold the new light, but nothing else.
    EXPECT_TRUE(levelLight == frameLight || !CGrObject::FromUserData(frameLight));

    struct Kind {
        const char* name;
        // A function rather than a stored pointer, because the global is read anew after each
        // creation and release.
        CGrObject* (*current)();
    };
    const Kind kinds[] = {
        {"board", [] { return static_cast<CGrObject*>(g_ObjectRegistry.board); }},
        {"background", [] { return static_cast<CGrObject*>(g_ObjectRegistry.background); }},
        {"light", [] { return static_cast<CGrObject*>(g_Light); }},
        {"shadowcaster", [] { return static_cast<CGrObject*>(g_ShadowCaster); }},
    };
    for (const Kind& kind : kinds) {
        NxActor* first = Actor(NxVec3(0, 1, 0));
        CGrObject* old = CreateObject(kind.name, first);
        ASSERT_EQ(kind.current(), old) << kind.name;
        // Counted with the first actor present. The second adds one and the replaced object's
        // actor takes one away, so an equal count proves that the old actor left the scene.
        const NxU32 actors = g_Scene->getNbActors();
        CGrObject* fresh = CreateObject(kind.name, Actor(NxVec3(0, 2, 0)));
        EXPECT_EQ(kind.current(), fresh) << kind.name;
        EXPECT_TRUE(fresh == old || !CGrObject::FromUserData(old)) << kind.name;
        EXPECT_EQ(g_Scene->getNbActors(), actors) << kind.name << ": the old actor is gone";
        // Releasing the actor also destroys its object, which must clear the global; a pointer
        // left behind would be used by the next frame.
        ReleaseObjectActor(fresh);
        EXPECT_EQ(kind.current(), nullptr) << kind.name;
    }
}

// A light darkened by the end of one level must be bright again in the next, even when that level
// has no light record and the same CLight stays on.
TEST_F(SceneObjectsTest, LoadingALevelBringsTheLightBack)
{
    zn::test::TempDir game;
    std::filesystem::create_directories(game / "Data/Levels");
    std::FILE* file = std::fopen((game / "Data/Levels/empty.lvl").c_str(), "wb");
    ASSERT_NE(file, nullptr);
    WriteLevelFile(file, LevelBlueprint{});
    std::fclose(file);
    const std::u16string savedFolder = g_GameFolder;
    // LoadLevel is given a bare file name, so the folder is pointed at the temporary tree that
    // holds Data/Levels. It is put back right after the load, before an assertion can leave the
    // test early.
    g_GameFolder = std::u16string(game.path().u16string());

    CLight::Create(nullptr);
    g_Light->StartFadeOut(1000);
    for (int i = 0; i < 30; ++i) g_Light->Draw(17, 1.7f);
    // 30 frames of 0.0119 give about 0.36. Without this check a scale of zero after the load would
    // prove nothing.
    ASSERT_GT(g_Light->m_Scale, 0.0f);
    EXPECT_EQ(LoadLevel("empty.lvl"), 0);
    g_GameFolder = savedFolder;
    ASSERT_NE(g_Light, nullptr);  // the frame's light stays over levels without their own
    EXPECT_EQ(g_Light->m_Scale, 0.0f);
    EXPECT_EQ(g_Light->m_Flags & LF_FADING_OUT, 0u);
}

// The caster derives its light vector from the actor's position and the shadow type, and Draw
// rebuilds the matrix from it. The expected matrices come from D3DXMatrixShadow with the vectors
// written out by hand.
TEST_F(SceneObjectsTest, TheShadowMatrixFollowsTheCasterAndItsType)
{
    NxActor* actor = Actor(NxVec3(10, 20, 0), 0.2f, false);
    CreateObject("shadowcaster", actor);
    ASSERT_NE(g_ShadowCaster, nullptr);
    EXPECT_EQ(g_ShadowCaster->m_ShadowType, ST_DIRECTIONAL);
    // The registry holds the address, not a copy, so a reader sees each rebuilt matrix without
    // being told.
    EXPECT_EQ(g_ObjectRegistry.shadowMatrix, &g_ShadowCaster->m_ShadowMatrix);
    struct Case {
        int32_t type;
        // w tells D3DX the kind of light: 0 for parallel rays, 1 for a point. The directional
        // vector is (10, 20, 0) divided by its length 22.36; the mirrors type keeps the position
        // undivided but with w = 0.
        D3DXVECTOR4 light;
    };
    const Case cases[] = {
        {ST_DIRECTIONAL, {0.4472136f, 0.8944272f, 0, 0}},
        {ST_POINT, {10, 20, 0, 1}},
        {ST_MIRRORS, {10, 20, 0, 0}},
    };
    const D3DXPLANE board(0, 1, 0, 0);
    for (const Case& c : cases) {
        g_ShadowCaster->m_ShadowType = c.type;
        // Changing the type alone has no effect on the matrix until the next Draw.
        g_ShadowCaster->Draw(17, 0.17f);
        D3DXMATRIX expected;
        D3DXMatrixShadow(&expected, &c.light, &board);
        for (int i = 0; i < 16; ++i)
            EXPECT_NEAR((&g_ShadowCaster->m_ShadowMatrix._11)[i], (&expected._11)[i], 1e-5f)
                << c.type << " element " << i;
    }
    // A point above the board lands on it, on the line from the point light.
    g_ShadowCaster->m_ShadowType = ST_POINT;
    g_ShadowCaster->Draw(17, 0.17f);
    // The ray from (10, 20, 0) through (0, 10, 0) falls 10 and moves 10 to the left, so it meets y
    // = 0 at x = -10. TransformCoord divides by w, which a point light's projection needs.
    const D3DXVECTOR3 p(0, 10, 0);
    D3DXVECTOR3 flat;
    D3DXVec3TransformCoord(&flat, &p, &g_ShadowCaster->m_ShadowMatrix);
    EXPECT_NEAR(flat.x, -10.0f, 1e-4f);
    EXPECT_NEAR(flat.y, 0.0f, 1e-4f);
}

TEST_F(SceneObjectsTest, TheShadowTypeComesFromItsWordAndTravelsInTheLevelFile)
{
    CreateObject("shadowcaster", Actor(NxVec3(0, 20, 0), 0.2f, false));
    CShadowCaster& caster = *g_ShadowCaster;
    // The words come in lower, upper and mixed case, so the comparison must ignore case. "fog"
    // names no type, and the caster holds ST_MIRRORS after it.
    const std::pair<const char*, int32_t> words[] = {{"dxpoint", ST_POINT},
                                                     {"MIRRORS", ST_MIRRORS},
                                                     {"fog", ST_MIRRORS},
                                                     {"DxDirectional", ST_DIRECTIONAL}};
    for (const auto& [word, type] : words) {
        TiXmlElement extra("Extra");
        extra.SetAttribute("shadowType", word);
        caster.ReadXml(&extra);
        EXPECT_EQ(caster.m_ShadowType, type) << word;
    }
    // A caster starts as ST_DIRECTIONAL, so a different type is saved; a Load that skipped the
    // field would then be noticed.
    caster.m_ShadowType = ST_POINT;
    std::FILE* file = std::tmpfile();
    ASSERT_EQ(caster.Save(file), S_OK);
    // The file began empty, so the position after Save is the length of the record including its
    // type code.
    const long size = std::ftell(file);
    CShadowCaster loaded;
    std::fseek(file, 4, SEEK_SET);  // past the type code, as the level reader leaves it
    ASSERT_EQ(loaded.Load(file), S_OK);
    EXPECT_EQ(loaded.m_ShadowType, ST_POINT);
    // Cut short before the type: a damaged record.
    std::FILE* cut = std::tmpfile();
    // One byte less is enough: the last field can no longer be read whole, and Load must answer
    // E_FAIL instead of keeping a half-read value.
    std::vector<char> bytes(size_t(size - 1));
    std::rewind(file);
    ASSERT_EQ(std::fread(bytes.data(), 1, bytes.size(), file), bytes.size());
    std::fwrite(bytes.data(), 1, bytes.size(), cut);
    std::fseek(cut, 4, SEEK_SET);
    CShadowCaster shortOne;
    EXPECT_EQ(shortOne.Load(cut), E_FAIL);
    std::fclose(cut);
    std::fclose(file);
}

// The angle moves by m_Speed for each Update call, whatever the step, and the actor's orientation
// is set from that angle.
TEST_F(SceneObjectsTest, TheBackgroundTurnsOncePerUpdateUnlessKeptStill)
{
    NxActor* actor = Actor(NxVec3(0, 30, 60), 0.2f);
    CGrObject* object = CreateObject("background", actor);
    ASSERT_EQ(object, g_ObjectRegistry.background);
    CBackGround& bg = *g_ObjectRegistry.background;
    TiXmlElement extra("Extra");
    extra.SetAttribute("speed", "0.5");
    extra.SetAttribute("translation", "1 2 3");
    bg.ReadXml(&extra);
    EXPECT_FLOAT_EQ(bg.m_Speed, 0.5f);
    EXPECT_EQ(actor->getGlobalPosition(), NxVec3(1, 2, 3));

    ClearGameFlags(GF_STILL_BACKGROUND);
    // Three calls with different steps give 3 * 0.5 = 1.5. A turn scaled by time would give
    // unequal shares and another sum.
    for (int step : {17, 34, 51}) bg.Update(step, step * 0.1f);
    EXPECT_FLOAT_EQ(bg.m_Angle, -1.5f);
    const NxMat33 turned = actor->getGlobalOrientation();
    EXPECT_NEAR(turned(0, 0), std::cos(-1.5f), 1e-5f);
    // For a turn about y the first row is (cos, 0, sin), so these two elements fix both the axis
    // and the sense of the turn.
    EXPECT_NEAR(turned(0, 2), std::sin(-1.5f), 1e-5f);
    // The flag pauses the turning without losing the angle: the next free update goes on from -1.5
    // to -2.
    SetGameFlags(GF_STILL_BACKGROUND);
    bg.Update(17, 1.7f);
    EXPECT_FLOAT_EQ(bg.m_Angle, -1.5f);
    ClearGameFlags(GF_STILL_BACKGROUND);
    bg.Update(17, 1.7f);
    EXPECT_FLOAT_EQ(bg.m_Angle, -2.0f);

    // The actor is pushed away first, so that its return shows SetFrozen(false) restoring the
    // translation read from the XML and an unturned orientation.
    actor->setGlobalPosition(NxVec3(9, 9, 9));
    bg.SetFrozen(false);
    EXPECT_EQ(actor->getGlobalPosition(), NxVec3(1, 2, 3));
    EXPECT_TRUE(actor->getGlobalOrientation().isIdentity());
    EXPECT_FALSE(bg.m_Flags & OF_FROZEN);
}

TEST_F(SceneObjectsTest, TheBoardSitsAtTheOriginWithItsBrickFloorInGroup11)
{
    NxBoxShapeDesc floor, walls;
    floor.dimensions = NxVec3(20, 0.5f, 20);
    walls.dimensions = NxVec3(1, 2, 20);
    NxActorDesc desc;
    NxBodyDesc body;
    // The order matters: the first shape of the actor is treated as the floor and gets a group of
    // its own, while the other stays in the board's group.
    desc.shapes.pushBack(&floor);
    desc.shapes.pushBack(&walls);
    desc.body = &body;
    desc.density = 1;
    desc.globalPose.t = NxVec3(3, 4, 5);
    NxActor* actor = g_Scene->createActor(desc);
    CGrObject* board = CreateObject("board", actor);
    ASSERT_EQ(board, g_ObjectRegistry.board);
    EXPECT_EQ(actor->getGroup(), CG_BOARD);
    EXPECT_EQ(actor->getShapes()[0]->getGroup(), CG_BOARD_FIRST_SHAPE);
    EXPECT_EQ(actor->getShapes()[1]->getGroup(), CG_BOARD);
    board->SetFrozen(true);
    // The actor was created at (3, 4, 5), so a board ends at the origin wherever its description
    // puts it.
    EXPECT_EQ(actor->getGlobalPosition(), NxVec3(0, 0, 0));
    EXPECT_TRUE(board->m_Flags & OF_FROZEN);
    // Without a model both of its passes draw nothing.
    g_ObjectRegistry.board->DrawSurface(17, 1.7f);
    g_ObjectRegistry.board->DrawStencilMask(17, 1.7f);
}

// The wall acts through queued commands: a contact asks for a new ball velocity and for the wall's
// own release. PhysX does not allow the scene to be changed inside a contact report, so nothing
// happens at once.
TEST_F(SceneObjectsTest, TheWallSendsOneBallBackAndGoes)
{
    NxActor* wallActor = Actor(NxVec3(0, 1.5f, -22.5f), 0.5f);
    CGrObject* wall = CreateObject("wall", wallActor);
    ASSERT_NE(wall, nullptr);
    EXPECT_TRUE(HasGameFlags(GF_WALL));
    wall->SetFrozen(false);
    EXPECT_TRUE(wallActor->readBodyFlag(NX_BF_KINEMATIC));  // it never moves

    // The wall knows a ball by m_Type alone, so a bare CGrObject with that type is enough here.
    struct Ball : CGrObject {
        Ball() { m_Type = OT_BALL; }
    } ball;
    NxActor* ballActor = Actor(NxVec3(0, 0.6f, -20));
    ball.AttachActor(ballActor);
    ballActor->setLinearVelocity(NxVec3(3, 1, -8));
    // Anything else passes.
    CGrObject other;
    NxActor* otherActor = Actor(NxVec3(5, 0.6f, -20));
    other.AttachActor(otherActor);
    wall->OnContact(otherActor, 2);
    EXPECT_TRUE(Pending(CK_RELEASE_ACTOR).empty());

    wall->OnContact(ballActor, 2);
    const auto sent = Pending(CK_LINEAR_VELOCITY, ballActor);
    ASSERT_EQ(sent.size(), 1u);
    // From (3, 1, -8) the sideways speed is kept, the upward speed is dropped so that the ball
    // stays on the board, and z is turned round.
    EXPECT_EQ(sent[0]->vector, NxVec3(3, 0, 8));
    EXPECT_EQ(Pending(CK_RELEASE_ACTOR, wallActor).size(), 1u);
    // Both objects live on this function's stack and are gone before TearDown clears the level.
    // Their actors stay in the scene until then and must not point at them.
    ball.m_Actor->userData = nullptr;
    other.m_Actor->userData = nullptr;
}

// The hook lambdas capture nothing, so they need a place outside the test to record their calls,
// in the order made.
std::vector<std::string> g_IconCalls;

// Two walls share one flag and one icon name. Both are dropped with the last wall, which
// g_LiveWallCount decides.
TEST_F(SceneObjectsTest, TheWallFlagStaysWhileAnyWallStands)
{
    g_IconCalls.clear();
    const CAppHooks savedHooks = g_AppHooks;
    g_AppHooks.addBarIcon = [](const char* image, const char* name, int ms) -> znFormDXElement* {
        g_IconCalls.push_back(std::string("add ") + image + " " + name + " " + std::to_string(ms));
        return nullptr;
    };
    g_AppHooks.removeBarIconByName = [](const char* name) {
        g_IconCalls.push_back(std::string("remove ") + name);
    };
    CGrObject* first = CreateObject("wall", Actor(NxVec3(0, 1, -22)));
    CGrObject* second = CreateObject("wall", Actor(NxVec3(0, 1, -23)));
    ASSERT_EQ(g_LiveWallCount, 2);
    ReleaseObjectActor(first);
    EXPECT_TRUE(HasGameFlags(GF_WALL));
    // 30 s of drawn frames end the other one.
    second->m_AnimClock = CWall::kLifeMs;
    second->Update(17, 1.7f);
    EXPECT_TRUE(Pending(CK_RELEASE_ACTOR).empty());
    second->m_AnimClock = CWall::kLifeMs + 1;
    second->Update(17, 1.7f);
    EXPECT_EQ(Pending(CK_RELEASE_ACTOR, second->m_Actor).size(), 1u);
    // Update queued the release and no one runs the queue here, so the test releases the wall
    // itself.
    ReleaseObjectActor(second);
    EXPECT_FALSE(HasGameFlags(GF_WALL));
    EXPECT_EQ(g_LiveWallCount, 0);
    g_AppHooks = savedHooks;
    // The icon goes with the last wall only.
    const std::vector<std::string> expected = {"add icons/wall.png Wall 30000",
                                               "add icons/wall.png Wall 30000", "remove Wall"};
    // Two adds but one remove: the first wall's end must leave the icon in place for the second.
    EXPECT_EQ(g_IconCalls, expected);
}

}  // namespace
