/*
 * Loads small materials files written on the spot and compares the records that come out, then
 * follows those records into a PhysX scene and onto a Direct3D device. The path under test runs
 * from XML text through the manager to a material found by name, and from there to its physics
 * index, textures and render states. Order matters: physics and a scene must exist before a load
 * that makes physics materials, and the texture manager needs its device before a load that reads
 * images. The clock, the game flags, the working directory and the texture manager's device are
 * process-wide, so the tests that change them put them back or reset them.
 */
#include "game/presentation/materials.h"

#include "game/world/physics_world.h"
#include "game/presentation/texture_manager.h"
#include "game/state/game_state.h"
#include "tests/platform/d3d8/d3d_fixture.h"
#include "tests/support/test_support.h"

#include <tinyxml.h>

#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

using zn::test::TempDir;

namespace {

// One text holds the awkward cases together: a material two groups deep, element names in mixed
// case, colours given both as attribute strings and as child elements, a name repeated in another
// case, and a material with nothing but a name.
const char* const kMaterials = R"(<Materials>
  <TexturePreload name="missing.png"/>
  <Group><Deeper>
    <Material name="Brick_Red" animated="1" animTime="0" density="3" splinter="bits.x"
              index="2" vertexshader="vs" pixelshader="ps">
      <d3dmaterial Diffuse="0.5 1 0.25 0" Ambient="1 0.1 0.2 0.3" Power="20"/>
      <Extra brickType="4" brickEnergy="3"/>
      <SOUNDS hitSound="Brick_Hit" deadSound="BOOM" loopSound="Hum"/>
      <RenderState state="D3DRS_ALPHABLENDENABLE" value="TRUE"/>
      <RenderState state="D3DRS_SRCBLEND" value="D3DBLEND_SRCALPHA"/>
      <RenderState state="D3DRS_STENCILMASK" value="0xFF"/>
      <RenderState state="D3DRS_NOSUCHSTATE" value="TRUE"/>
      <RenderState state="D3DRS_ZENABLE"/>
      <RenderState state="D3DRS_ALPHABLENDENABLE" value="FALSE" after="no"/>
      <Texture texture="red_1.png"/>
      <Texture texture="red_2.png"/>
    </Material>
  </Deeper></Group>
  <Material name="glass">
    <D3DMaterial8>
      <Diffuse a="1" r="0.2" g="0.4" b="0.6"/>
      <Specular a="1" r="1" g="1" b="1"/>
      <Power power="0"/>
    </D3DMaterial8>
    <Extra exploseType="6" explosePower="2.5" exploseDelay="100"/>
  </Material>
  <Material name="BRICK_RED" density="99"/>
  <Material name="plain"/>
</Materials>)";

}  // namespace

TEST(Materials, LoadReadsEveryPartOfAMaterial)
{
    TempDir dir;
    const std::string path = dir.Write("materials.xml", kMaterials).string();
    CMaterialManager manager;
    ASSERT_EQ(manager.Load(path.c_str()), 0);

    // The lookup folds case just as the load did, so this spelling reaches the record stored as
    // "brick_red".
    CMaterial* red = manager.Find("bRiCk_ReD");
    ASSERT_NE(red, nullptr);
    EXPECT_EQ(red->m_Name, "brick_red");
    EXPECT_FLOAT_EQ(red->m_Density, 3);  // the first record of a name stays
    EXPECT_EQ(red->m_PhysicsIndex, 2);
    EXPECT_EQ(red->m_Animated, 1);
    EXPECT_EQ(red->m_AnimTime, 100);  // 0 would divide the clock by zero
    EXPECT_EQ(red->m_Splinter, "bits.x");
    EXPECT_EQ(red->m_VertexShader, "vs");
    // Colours are written alpha first.
    EXPECT_FLOAT_EQ(red->m_D3DMaterial.Diffuse.a, 0.5f);
    // Diffuse="0.5 1 0.25 0" gives a 0.5, r 1, g 0.25, b 0. Reading it red first would put 0.5
    // here.
    EXPECT_FLOAT_EQ(red->m_D3DMaterial.Diffuse.r, 1);
    EXPECT_FLOAT_EQ(red->m_D3DMaterial.Diffuse.b, 0);
    EXPECT_FLOAT_EQ(red->m_D3DMaterial.Ambient.b, 0.3f);
    EXPECT_FLOAT_EQ(red->m_D3DMaterial.Specular.r, 0);  // parts not given are 0
    EXPECT_FLOAT_EQ(red->m_D3DMaterial.Power, 20);
    EXPECT_EQ(red->m_BrickType, 4);
    EXPECT_EQ(red->m_BrickEnergy, 3);
    // The "Extra" element carries no score, so this is the default, as is the delay of 250 below.
    EXPECT_EQ(red->m_BrickScore, 10);
    EXPECT_EQ(red->m_ExploseType, 4);  // follows the brick type
    // An "Extra" without explosePower gives 0, while a material without the element gets 1, as
    // "plain" shows further down.
    EXPECT_FLOAT_EQ(red->m_ExplosePower, 0);
    EXPECT_EQ(red->m_ExploseDelay, 250);
    // Sound names are lowered on reading, so code that compares them must use lower case.
    EXPECT_EQ(red->m_HitSound, "brick_hit");
    EXPECT_EQ(red->m_DeadSound, "boom");
    EXPECT_EQ(red->m_LoopSound, "hum");
    EXPECT_EQ(red->m_DropSound, "");
    // An unknown state is skipped; a value the table lacks stays -1; a pair without a value
    // is no pair.
    const std::vector<std::pair<int, int>> before = {{27, 1}, {19, 5}, {58, -1}};
    // The line marked after="no" lands here, so the presence of the attribute decides and not its
    // value. Without that split the FALSE would sit in the first list and undo the TRUE before
    // drawing.
    const std::vector<std::pair<int, int>> after = {{27, 0}};
    EXPECT_EQ(red->m_StatesBefore, before);
    EXPECT_EQ(red->m_StatesAfter, after);
    // The names keep their file order, which an animation depends on. No image files are written
    // for this test, so the names do not wait for a successful load.
    EXPECT_EQ(red->m_TextureNames, (std::vector<std::string>{"red_1.png", "red_2.png"}));

    CMaterial* glass = manager.Find("GLASS");
    ASSERT_NE(glass, nullptr);
    EXPECT_FLOAT_EQ(glass->m_D3DMaterial.Diffuse.g, 0.4f);
    EXPECT_FLOAT_EQ(glass->m_D3DMaterial.Specular.r, 0);  // power below 0.001: no specular
    // The cut clears the whole specular colour: the file gives 1 for alpha too, yet it reads 0.
    EXPECT_FLOAT_EQ(glass->m_D3DMaterial.Specular.a, 0);
    EXPECT_EQ(glass->m_BrickType, 0);
    // A given exploseType wins over the brick type, which is 0 here.
    EXPECT_EQ(glass->m_ExploseType, 6);
    EXPECT_FLOAT_EQ(glass->m_ExplosePower, 2.5f);
    EXPECT_EQ(glass->m_ExploseDelay, 100);

    CMaterial* plain = manager.Find("plain");
    ASSERT_NE(plain, nullptr);
    EXPECT_FLOAT_EQ(plain->m_Density, 1);
    EXPECT_FLOAT_EQ(plain->m_ExplosePower, 1);  // no "Extra" at all
    // The default is the word "None", so a test for an empty string would not detect a missing
    // splinter.
    EXPECT_EQ(plain->m_Splinter, "None");

    EXPECT_EQ(manager.Find("nothing"), nullptr);
    EXPECT_EQ(manager.Find(nullptr), nullptr);
}

TEST(Materials, AMissingFileFails)
{
    CMaterialManager manager;
    EXPECT_EQ(manager.Load("/nonexistent/materials.xml"), E_FAIL);
}

// Loads the same file into two scenes with one manager. Indices handed out after the first load
// must still lead to the same materials after the second, or whatever stored them would point at
// the wrong surface.
TEST(Materials, PhysicsMaterialsAreMadeAgainInANewSceneAndTheFirstIndicesStay)
{
    ASSERT_EQ(CreatePhysics(), 0);
    TempDir dir;
    const std::string path = dir.Write("m.xml", R"(<Materials>
      <Material name="a"><NxMaterial restitution="0.9" dynamicFriction="0.1"/></Material>
      <Material name="b"><NxMaterial staticFriction="0.7" frictionCombineMode="3"/></Material>
    </Materials>)")
                                 .string();
    // PhysX materials belong to a scene, so it has to be there before the load.
    CreateScene(0, -9.8f, 0);
    CMaterialManager manager;
    ASSERT_EQ(manager.Load(path.c_str()), 0);
    const NxMaterialIndex a = manager.Find("a")->m_PhysicsIndex;
    const NxMaterialIndex b = manager.Find("b")->m_PhysicsIndex;
    // Index 0 is the default material PhysX puts in a scene, so a 0 would mean no material of its
    // own was made.
    EXPECT_NE(a, 0);
    EXPECT_NE(b, a);
    NxMaterial* made = g_Scene->getMaterialFromIndex(b);
    ASSERT_NE(made, nullptr);
    EXPECT_FLOAT_EQ(made->getStaticFriction(), 0.7f);
    // "b" gives no restitution, so it gets the default 0.5 and not the 0.9 of "a", read just
    // before it.
    EXPECT_FLOAT_EQ(made->getRestitution(), 0.5f);
    EXPECT_EQ(made->getFrictionCombineMode(), NX_CM_MAX);

    CreateScene(0, -9.8f, 0);
    ASSERT_EQ(manager.Load(path.c_str()), 0);
    EXPECT_EQ(manager.Find("a")->m_PhysicsIndex, a);
    ASSERT_NE(g_Scene->getMaterialFromIndex(a), nullptr);
    // Finding something at the index is not enough: 0.9 shows that the slot holds the values of
    // "a".
    EXPECT_FLOAT_EQ(g_Scene->getMaterialFromIndex(a)->getRestitution(), 0.9f);
}

TEST(Materials, ApplyAndRestoreSetTheDeviceAroundAnObject)
{
    zn::test::D3DWindow window;
    ASSERT_NE(window.device, nullptr);
    IDirect3DDevice8* device = window.device;

    TiXmlDocument document;
    document.Parse(R"(<Material name="m" animated="1" animTime="200">
      <D3DMaterial Diffuse="1 0.5 0.25 0.125" Power="8"/>
      <RenderState state="D3DRS_ALPHABLENDENABLE" value="TRUE"/>
      <RenderState state="D3DRS_DESTBLEND" value="D3DBLEND_INVSRCALPHA"/>
      <RenderState state="D3DRS_ALPHABLENDENABLE" value="FALSE" after="1"/>
    </Material>)");
    // Read straight from the element, without a manager, and given textures by hand, so no image
    // files are needed.
    CMaterial material;
    material.ReadXml(document.RootElement());
    IDirect3DTexture8* textures[3] = {};
    for (auto& t : textures) {
        ASSERT_EQ(device->CreateTexture(4, 4, 1, 0, D3DFMT_A8R8G8B8, D3DPOOL_MANAGED, &t), 0);
        material.m_Textures.push_back(t);
    }
    // GetTexture adds a reference, so it is dropped at once to keep the count even. The pointer
    // returned is for comparing; the array's own reference keeps the texture alive.
    auto stage0 = [device] {
        IDirect3DBaseTexture8* t = nullptr;
        device->GetTexture(0, &t);
        if (t) t->Release();
        return t;
    };
    // The odd starting value keeps a failed read from passing as an expected 0, 1 or 6.
    auto state = [device](D3DRENDERSTATETYPE s) {
        DWORD v = 0xDEAD;
        device->GetRenderState(s, &v);
        return v;
    };

    // Animated: one texture per 200 ms of the game clock, round the three.
    const struct {
        uint32_t now;
        int texture;
    } frames[] = {{0, 0}, {199, 0}, {200, 1}, {399, 1}, {400, 2}, {600, 0}, {1000, 2}};
    const uint32_t savedNow = g_Now;
    const uint32_t savedFlags = g_GameFlags;
    SetGameFlags(GF_MAIN_PASS);
    for (const auto& f : frames) {
        g_Now = f.now;
        // With -1 the clock picks the frame: at 1000 ms, 1000 / 200 = 5 and 5 mod 3 = 2; at 600 ms
        // the count is 3 and wraps to 0.
        material.Apply(device, -1);
        EXPECT_EQ(stage0(), textures[f.texture]) << f.now;
    }
    // The clock still stands at 1000, which would give texture 2, so getting texture 1 proves that
    // the argument takes over.
    material.Apply(device, 4);  // a frame of its own: 4 mod 3
    EXPECT_EQ(stage0(), textures[1]);
    // Still on at this point: the FALSE in the "after" list waits for Restore.
    EXPECT_EQ(state(D3DRS_ALPHABLENDENABLE), 1u);
    EXPECT_EQ(state(D3DRS_DESTBLEND), 6u);
    EXPECT_EQ(state(D3DRS_SPECULARENABLE), 1u);
    D3DMATERIAL8 set{};
    device->GetMaterial(&set);
    EXPECT_FLOAT_EQ(set.Diffuse.r, 0.5f);
    EXPECT_FLOAT_EQ(set.Diffuse.a, 1);

    // Restore unbinds the texture, turns specular off and sends the "after" list, which here
    // switches blending off.
    material.Restore(device);
    EXPECT_EQ(stage0(), nullptr);
    EXPECT_EQ(state(D3DRS_ALPHABLENDENABLE), 0u);
    EXPECT_EQ(state(D3DRS_SPECULARENABLE), 0u);

    g_Now = savedNow;
    g_GameFlags = savedFlags;
    for (auto* t : textures) t->Release();
}

TEST(Materials, TexturesComeFromTheGameTextureCacheAndAMissingOneKeepsItsName)
{
    zn::test::D3DWindow window;
    ASSERT_NE(window.device, nullptr);
    TempDir dir;
    // Textures are looked up under the relative path Data/Textures, so the test moves into its own
    // directory and must move back before that directory goes out of scope.
    const std::filesystem::path old = std::filesystem::current_path();
    std::filesystem::current_path(dir.path());
    dir.Write("Data/Textures/mattest_red.png",
              zn::test::EncodePng(4, 4, std::vector<uint32_t>(16, 0xFF0000FFu)));
    const std::string path = dir.Write("mattest.xml", R"(<Materials>
      <Material name="t"><Texture texture="MatTest_Red.png"/><Texture texture="mattest_gone.png"/></Material>
    </Materials>)")
                                 .string();
    g_GameTextureManager.SetDevice(window.device);

    CMaterialManager manager;
    ASSERT_EQ(manager.Load(path.c_str()), 0);
    CMaterial* t = manager.Find("t");
    ASSERT_NE(t, nullptr);
    // Two names but one texture: the missing image leaves no empty slot, so positions in the two
    // lists need not match.
    EXPECT_EQ(t->m_TextureNames.size(), 2u);
    ASSERT_EQ(t->m_Textures.size(), 1u);
    EXPECT_NE(t->m_Textures[0], nullptr);
    manager.ReloadTextures();  // after a device reset
    // A reload replaces the list. Appending would leave 2 here and add a false animation frame.
    EXPECT_EQ(t->m_Textures.size(), 1u);

    // Materials let go first, then the cache, then the device pointer, while the window that owns
    // the device is still alive.
    manager.Clear();
    g_GameTextureManager.ReleaseAll(true);
    g_GameTextureManager.SetDevice(nullptr);
    std::filesystem::current_path(old);
}

TEST(Materials, AMeshTextureMaterialGetsAPhysicsMaterialInEveryNewScene)
{
    zn::test::D3DWindow window;
    ASSERT_NE(window.device, nullptr);
    ASSERT_EQ(CreatePhysics(), 0);
    IDirect3DTexture8* texture = nullptr;
    ASSERT_EQ(window.device->CreateTexture(4, 4, 1, 0, D3DFMT_A8R8G8B8, D3DPOOL_MANAGED, &texture),
              0);
    TempDir dir;
    const std::string path = dir.Write("mesh_materials.xml", "<Materials/>").string();

    CreateScene(0, -9.8f, 0);
    CMaterialManager manager;
    D3DMATERIAL8 d3d{};
    d3d.Diffuse.g = 1;
    // Without a texture no material is made, and the same name stays free for the next call.
    EXPECT_EQ(manager.AddFromMesh("Skin.PNG", nullptr, d3d), nullptr);
    CMaterial* skin = manager.AddFromMesh("Skin.PNG", texture, d3d);
    ASSERT_NE(skin, nullptr);
    EXPECT_EQ(manager.Find("skin.png"), skin);
    EXPECT_EQ(skin->m_Textures.size(), 1u);
    EXPECT_FLOAT_EQ(skin->m_D3DMaterial.Diffuse.g, 1);
    ASSERT_NE(g_Scene->getMaterialFromIndex(skin->m_PhysicsIndex), nullptr);
    EXPECT_FLOAT_EQ(g_Scene->getMaterialFromIndex(skin->m_PhysicsIndex)->getRestitution(), 0.5f);

    // A level's new scene has only the materials of the file until the mesh ones are made again.
    CreateScene(0, -9.8f, 0);
    // The file is empty, yet this load must make the mesh material's physics again. The pointer
    // from before the load is used afterwards, so the record must survive it.
    ASSERT_EQ(manager.Load(path.c_str()), 0);
    ASSERT_NE(g_Scene->getMaterialFromIndex(skin->m_PhysicsIndex), nullptr);
    // Needed beside the check above, because index 0 would also find a material: the scene's
    // default one.
    EXPECT_NE(skin->m_PhysicsIndex, 0);
    manager.Clear();
    texture->Release();
}
