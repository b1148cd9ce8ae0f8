// A small fixed world for frame tests: the game's device on a small window, a physics scene, a
// board model with its three frames, box models for bricks, the light material, and the scene
// objects' makers. Also the projection of world points to back-buffer pixels.
#pragma once

#include <gtest/gtest.h>

#include <filesystem>
#include <sstream>
#include <string>
#include <vector>

#include "engine/core/xml_util.h"
#include "game/objects/light.h"
#include "game/objects/object_classes.h"
#include "game/objects/shadow_caster.h"
#include "engine/core/texture_manager.h"
#include "engine/effects/particle_manager.h"
#include "engine/ui/font_manager.h"
#include "engine/ui/text_messages.h"
#include "game/presentation/camera.h"
#include "game/presentation/texture_manager.h"
#include "game/presentation/direct3d.h"
#include "game/presentation/materials.h"
#include "game/presentation/skin_mesh.h"
#include "game/state/game_state.h"
#include "game/world/command_queue.h"
#include "game/world/game_object.h"
#include "game/world/level_file.h"
#include "game/world/object_factory.h"
#include "game/world/physics_world.h"
#include "platform/d3d8/testing.h"
#include "tests/game/presentation/game_device.h"
#include "tests/platform/d3d8/d3d_fixture.h"
#include "tests/support/test_support.h"

namespace zn::test {

// .X text of axis-aligned boxes and upward quads, each subset named after a library material.
class XModel {
public:
    // A quad facing up at height y.
    XModel& Quad(float x0, float x1, float z0, float z1, float y, const std::string& material)
    {
        // Corners go round so that (p1 - p0) x (p2 - p0) points up as long as x0 < x1 and z0 < z1.
        // With swapped bounds on one axis the winding turns downward while the written normal
        // still says up.
        Face({x0, y, z0}, {x0, y, z1}, {x1, y, z1}, {x1, y, z0}, {0, 1, 0}, material);
        return *this;
    }
    XModel& Box(const D3DXVECTOR3& c, const D3DXVECTOR3& half, const std::string& material)
    {
        // Each face wound clockwise seen from outside: (p1 - p0) x (p2 - p0) is its normal.
        const D3DXVECTOR3 x(half.x, 0, 0), y(0, half.y, 0), z(0, 0, half.z);
        // n runs from the box centre to the face centre, so its length is a half extent and it
        // must be normalized before it serves as a normal. e1 and e2 span the face; the corners
        // give a winding normal of 4 * (e1 x e2), so every call below must pick them with e1 x e2
        // pointing along n, such as y x z = x.
        auto face = [&](const D3DXVECTOR3& n, const D3DXVECTOR3& e1, const D3DXVECTOR3& e2) {
            const D3DXVECTOR3 m = c + n;
            D3DXVECTOR3 unit;
            D3DXVec3Normalize(&unit, &n);
            Face(m - e1 - e2, m + e1 - e2, m + e1 + e2, m - e1 + e2, unit, material);
        };
        face(x, y, z);
        face(-x, z, y);
        face(y, z, x);
        face(-y, x, z);
        face(z, x, y);
        face(-z, y, x);
        return *this;
    }
    // The meshes so far as one frame; later meshes start the next frame.
    XModel& Frame(const std::string& name)
    {
        // Mesh() has to turn the collected faces into text before the lists are cleared. Clearing
        // them makes the next frame's vertex indices start at 0 again. Give a frame at least one
        // face, because the last element of each list writes that list's closing mark.
        m_Frames.push_back({name, Mesh()});
        m_Vertices.clear();
        m_Normals.clear();
        m_Materials.clear();
        return *this;
    }
    // Only finished frames are written: faces added after the last Frame() call do not appear. The
    // identity transforms leave every frame's coordinates in model space.
    std::string Text() const
    {
        std::ostringstream out;
        out << "xof 0303txt 0032\n";
        for (const auto& [name, mesh] : m_Frames)
            out << "Frame " << name << " {\n"
                << "FrameTransformMatrix { 1,0,0,0, 0,1,0,0, 0,0,1,0, 0,0,0,1;; }\n"
                << mesh << "}\n";
        return out.str();
    }

private:
    void Face(const D3DXVECTOR3& a, const D3DXVECTOR3& b, const D3DXVECTOR3& c,
              const D3DXVECTOR3& d, const D3DXVECTOR3& n, const std::string& material)
    {
        // Corners are not shared between faces, so each face keeps its own flat normal and its own
        // material.
        for (const D3DXVECTOR3& v : {a, b, c, d}) {
            m_Vertices.push_back(v);
            m_Normals.push_back(n);
        }
        m_Materials.push_back(material);
    }
    std::string Mesh() const
    {
        std::ostringstream out;
        // Face() adds four vertices at a time, so the division leaves no remainder, and face f
        // owns vertices 4f to 4f + 3.
        const size_t faces = m_Vertices.size() / 4;
        // In the text format each vector closes its last member with a semicolon, then a comma
        // separates it from the next, or a second semicolon ends the list. Two points come out as
        // "2;", "0;0;0;,", "1;0;0;;".
        auto list = [&](const std::vector<D3DXVECTOR3>& vs) {
            out << vs.size() << ";\n";
            for (size_t i = 0; i < vs.size(); ++i)
                out << vs[i].x << ";" << vs[i].y << ";" << vs[i].z << ";"
                    << (i + 1 < vs.size() ? ",\n" : ";\n");
        };
        // Written twice, for positions and for normals: both lists have one entry per corner in
        // the same order, so the same indices fit. Face 1 becomes "4;4,5,6,7;".
        auto indices = [&] {
            out << faces << ";\n";
            for (size_t f = 0; f < faces; ++f)
                out << "4;" << 4 * f << "," << 4 * f + 1 << "," << 4 * f + 2 << "," << 4 * f + 3
                    << ";" << (f + 1 < faces ? ",\n" : ";\n");
        };
        out << "Mesh {\n";
        list(m_Vertices);
        indices();
        out << "MeshNormals {\n";
        list(m_Normals);
        indices();
        out << "}\nMeshMaterialList { " << m_Materials.size() << "; " << faces << ";\n";
        // Face f uses material f, because Face() stores one material per face. A name used on
        // several faces is therefore repeated, not merged: a box lists its material six times.
        for (size_t f = 0; f < faces; ++f) out << f << (f + 1 < faces ? "," : ";;\n");
        // The material's name travels as the texture file name, and the colours here are plain
        // white. The name goes between quotes unescaped, so it must not contain a quote itself.
        for (const std::string& m : m_Materials)
            out << "Material { 1;1;1;1;; 0; 0;0;0;; 0;0;0;; TextureFilename { \"" << m
                << "\"; } }\n";
        out << "}\n}\n";
        return out.str();
    }

    // Pairs of frame name and finished mesh text; the three lists below hold only the frame still
    // being built.
    std::vector<std::pair<std::string, std::string>> m_Frames;
    std::vector<D3DXVECTOR3> m_Vertices, m_Normals;
    std::vector<std::string> m_Materials;
};

// Colours of the fixed world, by library material.
inline const char kFrameMaterials[] = R"(<Materials>
  <Material name="lightMaterial">
    <D3DMaterial Diffuse="1 1 1 1" Ambient="1 0.35 0.35 0.35" Specular="1 1 1 1"/>
  </Material>
  <Material name="Default"><D3DMaterial Diffuse="1 1 1 1" Ambient="1 1 1 1"/></Material>
  <Material name="floor"><D3DMaterial Diffuse="1 0.2 0.3 0.9" Ambient="1 0.2 0.3 0.9"/></Material>
  <Material name="water">
    <D3DMaterial Diffuse="0.5 0.2 0.7 0.3" Ambient="0.5 0.2 0.7 0.3"/>
    <RenderState state="D3DRS_ALPHABLENDENABLE" value="TRUE"/>
    <RenderState state="D3DRS_SRCBLEND" value="D3DBLEND_SRCALPHA"/>
    <RenderState state="D3DRS_DESTBLEND" value="D3DBLEND_INVSRCALPHA"/>
    <RenderState state="D3DRS_ALPHABLENDENABLE" value="FALSE" after="1"/>
  </Material>
  <Material name="wall"><D3DMaterial Diffuse="1 0.6 0.6 0.6" Ambient="1 0.6 0.6 0.6"/></Material>
  <Material name="red"><D3DMaterial Diffuse="1 1 0.1 0.1" Ambient="1 1 0.1 0.1"/></Material>
  <Material name="cloth" density="1">
    <D3DMaterial Diffuse="1 1 1 1" Ambient="1 1 1 1"/>
    <Texture texture="stripes.png"/>
  </Material>
</Materials>)";

// A brick of the test: a plain object with a model.
struct FrameBrick : CGrObject {
    // Bricks are made with new instead of through CreateObject, so the type is set here.
    FrameBrick() { m_Type = OT_BRICK; }
};

// Each test gets its own temporary game folder, window, device, physics scene and material
// library. Much of this lives in globals, so tests built on this fixture cannot run at the same
// time in one process, and whatever SetUp replaces must be put back or emptied in TearDown.
class FrameTest : public ::testing::Test {
protected:
    explicit FrameTest(int width = 160, int height = 120) : m_Width(width), m_Height(height) {}

    void SetUp() override
    {
        // Taken before the folder changes, so that TearDown can return to it. The game's relative
        // paths then resolve inside the temporary folder.
        m_Saved = std::filesystem::current_path();
        WriteModels();
        std::filesystem::current_path(m_Game.path());
        WNDCLASSEXA wc{};
        wc.cbSize = sizeof wc;
        wc.lpfnWndProc = DefWindowProcA;
        wc.lpszClassName = "ZnFrameTest";
        // The class is not unregistered in TearDown, so in later tests of the same process this
        // call finds the name taken. The result is ignored because the first registration still
        // serves CreateWindowExA.
        RegisterClassExA(&wc);
        m_Hwnd = CreateWindowExA(0, "ZnFrameTest", "frame", WS_POPUP, 0, 0, m_Width, m_Height,
                                 nullptr, nullptr, nullptr, nullptr);
        ShowWindow(m_Hwnd, SW_SHOW);
        g_pDirect3D = new CDirect3D();
        ASSERT_EQ(g_pDirect3D->Create(true), S_OK);
        ASSERT_EQ(g_pDirect3D->EnumModes(0), S_OK);
        ASSERT_EQ(g_pDirect3D->CreateDevice(m_Hwnd, false, 0), S_OK);
        CreateSharedBuffers();
        SetupGraphics();
        // The flags are global and outlive the test, hence the copy that TearDown puts back.
        m_SavedFlags = g_GameFlags;
        g_GameFlags = GF_ACTIVE | GF_STENCIL | GF_OBJECTS | GF_SHADOW | GF_MIRROR | GF_MAIN_PASS;
        g_GameState = GS_PLAYING;
        // A fresh camera keeps the view of an earlier test from moving the pixels this one
        // measures.
        g_Camera = CCamera();
        RegisterGameObjects();
        ASSERT_EQ(CreatePhysics(), 0);
        ASSERT_EQ(SetupCollisionGroups(), 0);
        g_MaterialManager.Clear();
        TiXmlDocument doc;
        doc.Parse(kFrameMaterials);
        g_MaterialManager.Parse(doc.RootElement());
        g_CommandQueue.ClearAll();
    }
    void TearDown() override
    {
        // The order matters: the level is cleared while physics, models and materials still exist,
        // the managers are emptied before the device goes, and the window outlives the device that
        // draws to it.
        ClearLevel();
        delete g_Light;
        ReleasePhysics();
        g_CommandQueue.ClearAll();
        g_SkinMeshManager.Clear();
        g_MaterialManager.Clear();
        // Nothing cached on this device may be handed to the next test's.
        g_ParticleManager.ReleaseDeviceObjects();
        zn::test::ReleaseGameDevice();
        DestroyWindow(m_Hwnd);
        g_GameFlags = m_SavedFlags;
        // m_Game is destroyed only after TearDown, so by then the process no longer stands in that
        // folder.
        std::filesystem::current_path(m_Saved);
    }

    IDirect3DDevice8* device() const { return g_pDirect3D->GetDevice(); }

    NxActor* Box(const NxVec3& at, const NxVec3& half, bool dynamic)
    {
        // PhysX box dimensions are half extents. Without a body the actor is static; with one, the
        // density gives its mass: half extents of 1 make a volume of 8 and so a mass of 8.
        NxBoxShapeDesc box;
        box.dimensions = half;
        NxActorDesc desc;
        NxBodyDesc body;
        desc.shapes.pushBack(&box);
        if (dynamic) desc.body = &body;
        desc.density = 1;
        desc.globalPose.t = at;
        return g_Scene->createActor(desc);
    }
    NxActor* Marker(const NxVec3& at)
    {
        NxSphereShapeDesc sphere;
        sphere.radius = 0.2f;
        NxActorDesc desc;
        desc.shapes.pushBack(&sphere);
        desc.globalPose.t = at;
        return g_Scene->createActor(desc);
    }
    CGrObject* AddBoard()
    {
        // The box is centred at y = -0.5 with half height 0.5, so its top lies at y = 0.
        CGrObject* board =
            CreateObject("board", Box(NxVec3(0, -0.5f, 0), NxVec3(20, 0.5f, 15), false));
        board->SetMesh(g_SkinMeshManager.Get("frameboard.x", device()));
        return board;
    }
    FrameBrick* AddBrick(const NxVec3& at)
    {
        auto* brick = new FrameBrick;
        NxActor* actor = Box(at, NxVec3(1, 1, 1), true);
        // Kinematic actors ignore gravity and contacts, so the brick stays where the test put it
        // even if the scene is stepped. The flag needs a dynamic actor, hence the true above.
        actor->raiseBodyFlag(NX_BF_KINEMATIC);
        brick->AttachActor(actor);
        brick->SetMesh(g_SkinMeshManager.Get("framebrick.x", device()));
        return brick;
    }
    CShadowCaster* AddCaster(const NxVec3& at, int32_t type)
    {
        // The returned object is not used: the caster is reached through g_ShadowCaster, which
        // must point at it once CreateObject returns.
        CreateObject("shadowcaster", Marker(at));
        g_ShadowCaster->m_ShadowType = type;
        return g_ShadowCaster;
    }

    // The back-buffer pixel a world point lands on, by the device's view and projection.
    POINT Project(const D3DXVECTOR3& p) const
    {
        // The transforms are read from the device, so the answer holds for the view and projection
        // last set there. Vectors are rows in D3DX, which puts the view on the left of the
        // product.
        D3DXMATRIX view, projection, both;
        device()->GetTransform(D3DTS_VIEW, &view);
        device()->GetTransform(D3DTS_PROJECTION, &projection);
        D3DXMatrixMultiply(&both, &view, &projection);
        D3DXVECTOR3 clip;
        // This call also divides by w, so x and y run from -1 to 1 across the screen.
        D3DXVec3TransformCoord(&clip, &p, &both);
        // The y axis flips because pixel rows count downward. At 160 x 120, (0.5, 0.5) gives x =
        // 1.5 * 0.5 * 160 = 120 and y = 0.5 * 0.5 * 120 = 30. Nothing is clamped: a point off the
        // screen gives a pixel outside the buffer.
        return {LONG((clip.x + 1) * 0.5f * float(m_Width)),
                LONG((1 - clip.y) * 0.5f * float(m_Height))};
    }
    D3DCOLOR At(const D3DXVECTOR3& p) const
    {
        // The point must be on screen, since a negative coordinate would turn into a huge unsigned
        // one. The colour is that of whatever was drawn there, which may be something in front of
        // the point.
        const POINT s = Project(p);
        return zn::d3d8::testing::ReadPixel(device(), UINT(s.x), UINT(s.y));
    }
    // The back buffer as a PNG file, for a person to look at.
    void SavePng(const std::filesystem::path& path) const
    {
        UINT w = 0, h = 0;
        const auto pixels = zn::d3d8::testing::ReadBackBuffer(device(), &w, &h);
        std::vector<uint32_t> rgba(pixels.size());
        for (size_t i = 0; i < pixels.size(); ++i)
            rgba[i] =
                Rgba(uint8_t(Red(pixels[i])), uint8_t(Green(pixels[i])), uint8_t(Blue(pixels[i])));
        const std::string png = EncodePng(int(w), int(h), rgba);
        std::FILE* f = std::fopen(path.c_str(), "wb");
        // A file that cannot be opened is skipped silently; the picture is an aid and does not
        // decide a test.
        if (!f) return;
        std::fwrite(png.data(), 1, png.size(), f);
        std::fclose(f);
    }
    // D3DCOLOR is 0xAARRGGBB. The parts come back as signed ints, so tests can subtract them
    // without wrapping: 0xFF336699 gives 51, 102 and 153, with a Sum of 306.
    static int Red(D3DCOLOR c) { return int((c >> 16) & 0xFF); }
    static int Green(D3DCOLOR c) { return int((c >> 8) & 0xFF); }
    static int Blue(D3DCOLOR c) { return int(c & 0xFF); }
    static int Sum(D3DCOLOR c) { return Red(c) + Green(c) + Blue(c); }

    const int m_Width, m_Height;
    TempDir m_Game;

private:
    void WriteModels()
    {
        // The mirror and shadow area covers the middle of the floor only.
        XModel board;
        board.Quad(-12, 12, -10, 10, 0, "water").Frame("Stencil");
        // Lowered by 0.02 so that it does not fight for depth with the quad at height 0 above it.
        board.Quad(-20, 20, -14, 14, -0.02f, "floor").Frame("Bottom");
        // Spans z from 14 to 15 and y from 0 to 2, beginning where the floor quad ends.
        board.Box({0, 1, 14.5f}, {20, 1, 0.5f}, "wall").Frame("Border");
        m_Game.Write("Data/SkinMeshes/frameboard.x", board.Text());
        XModel brick;
        brick.Box({0, 0, 0}, {1, 1, 1}, "red").Frame("Brick");
        m_Game.Write("Data/SkinMeshes/framebrick.x", brick.Text());
        // Stripes across the cloth, red and pale, four texels each.
        std::vector<uint32_t> stripes(16 * 16);
        // Whole rows share a colour: rows 0 to 3 are red, and row 5 gives 5 / 4 = 1, which is odd
        // and so pale.
        for (int y = 0; y < 16; ++y)
            for (int x = 0; x < 16; ++x)
                stripes[size_t(y * 16 + x)] = (y / 4) % 2 ? Rgba(230, 230, 230) : Rgba(200, 30, 30);
        // The "cloth" material names this file without a folder; Data/Textures is among the places
        // the texture cache searches.
        m_Game.Write("Data/Textures/stripes.png", EncodePng(16, 16, stripes));
    }

    std::filesystem::path m_Saved;
    HWND m_Hwnd = nullptr;
    uint32_t m_SavedFlags = 0;
};

}  // namespace zn::test
