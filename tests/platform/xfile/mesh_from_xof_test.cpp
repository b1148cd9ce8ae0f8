/*
 * Loads short .x texts as Direct3D meshes and checks the geometry and materials that
 * D3DXLoadMeshFromXof makes of them. MeshText supplies a valid file whose face, normal and
 * material lists can be replaced one at a time; Build parses it and loads its first object, and
 * Built keeps the results and releases them. One test compares the mesh with values worked out by
 * hand, the other puts in one bad list at a time and expects a failure and no mesh.
 */
#include "platform/xfile/d3dx8mesh.h"
#include "platform/xfile/dxfile.h"

#include "tests/platform/d3d8/d3d_fixture.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

namespace {

// A quad and a pentagon sharing the positions 1 and 2 but not their normals; the quad uses
// material 1 (textured), the pentagon material 0.
struct MeshText {
    // The number of faces, then for each face its corner count and its indices into the 7
    // positions, 0 to 6.
    std::string faces = "2; 4;0,1,2,3;, 5;1,4,6,5,2;;";
    // Indexes the two normals, face by face, and must repeat the corner counts of faces.
    std::string normalFaces = "2; 4;0,0,0,0;, 5;1,1,1,1,1;;";
    // Two materials, two face entries, then one material index per face.
    std::string faceMaterials = "2; 2; 1, 0;;";

    std::string Text() const
    {
        return "xof 0303txt 0032\n"
               "Mesh Shape { 7; 0;0;0;, 1;0;0;, 1;1;0;, 0;1;0;, 2;0;0;, 2;1;0;, 3;0.5;0;;\n  " +
               faces + "\n  MeshNormals { 2; 0;0;-1;, 0;0;1;;\n    " + normalFaces +
               " }\n"
               "  MeshMaterialList { " +
               faceMaterials +
               "\n    Material { 1;0;0;1;; 5; 0.5;0.5;0.5;; 0;0;0;; }\n"
               "    Material { 0;1;0;1;; 1; 0;0;0;; 0;0;0;; TextureFilename { \"wood.png\"; } } }\n"
               "}\n";
    }
};

// Owns its two interface pointers. A copy would release them a second time, so it is passed by
// reference.
struct Built {
    HRESULT hr = E_FAIL;
    ID3DXMesh* mesh = nullptr;
    ID3DXBuffer* materials = nullptr;
    DWORD count = 0;
    ~Built()
    {
        // Either pointer can still be null when the load failed or was not reached.
        if (mesh) mesh->Release();
        if (materials) materials->Release();
    }
};

// Fills an argument instead of returning a value because the ASSERT macros need a void function.
// If one of them stops it early, out.hr keeps E_FAIL.
void Build(IDirect3DDevice8* device, const std::string& text, Built& out)
{
    IDirectXFile* file = nullptr;
    ASSERT_EQ(DirectXFileCreate(&file), DXFILE_OK);
    ASSERT_EQ(file->RegisterTemplates(const_cast<char*>(D3DRM_XTEMPLATES), D3DRM_XTEMPLATE_BYTES),
              DXFILE_OK);
    DXFILELOADMEMORY memory{const_cast<char*>(text.data()), DWORD(text.size())};
    IDirectXFileEnumObject* objects = nullptr;
    ASSERT_EQ(file->CreateEnumObject(&memory, DXFILELOAD_FROMMEMORY, &objects), DXFILE_OK);
    IDirectXFileData* mesh = nullptr;
    ASSERT_EQ(objects->GetNextDataObject(&mesh), DXFILE_OK);
    // The result is stored and not asserted, since one test expects failure. The null argument
    // declines the adjacency buffer.
    out.hr = D3DXLoadMeshFromXof(mesh, D3DXMESH_MANAGED, device, nullptr, &out.materials,
                                 &out.count, &out.mesh);
    mesh->Release();
    objects->Release();
    file->Release();
}

// Must match the vertex format checked below, position then normal, because the locked buffer is
// copied straight into it.
struct Vertex {
    float x, y, z, nx, ny, nz;
};

TEST(MeshFromXof, FansSplitsByNormalAndGroupsFacesByMaterial)
{
    zn::test::D3DWindow window;
    ASSERT_NE(window.device, nullptr);
    Built built;
    Build(window.device, MeshText().Text(), built);
    ASSERT_EQ(built.hr, S_OK);
    ID3DXMesh* mesh = built.mesh;

    EXPECT_EQ(mesh->GetFVF(), DWORD(D3DFVF_XYZ | D3DFVF_NORMAL));
    EXPECT_EQ(mesh->GetNumFaces(), 5u);  // a quad fans into 2 triangles, a pentagon into 3
    EXPECT_EQ(mesh->GetNumVertices(), 9u);  // positions 1 and 2 appear with two normals each

    DWORD ranges = 0;
    // Without a table the call only reports how many ranges there are.
    ASSERT_EQ(mesh->GetAttributeTable(nullptr, &ranges), S_OK);
    ASSERT_EQ(ranges, 2u);
    D3DXATTRIBUTERANGE table[2];
    mesh->GetAttributeTable(table, &ranges);
    // Ranges are ordered by material, so the pentagon's three triangles come first although the
    // quad is first in the file.
    EXPECT_EQ(table[0].AttribId, 0u);
    EXPECT_EQ(table[0].FaceStart, 0u);
    EXPECT_EQ(table[0].FaceCount, 3u);
    EXPECT_EQ(table[1].AttribId, 1u);
    EXPECT_EQ(table[1].FaceStart, 3u);
    EXPECT_EQ(table[1].FaceCount, 2u);

    // Each triangle of a fan starts at the polygon's first corner and keeps its winding.
    IDirect3DIndexBuffer8* ib = nullptr;
    IDirect3DVertexBuffer8* vb = nullptr;
    ASSERT_EQ(mesh->GetIndexBuffer(&ib), S_OK);
    ASSERT_EQ(mesh->GetVertexBuffer(&vb), S_OK);
    BYTE* ip = nullptr;
    BYTE* vp = nullptr;
    ASSERT_EQ(ib->Lock(0, 0, &ip, 0), S_OK);
    ASSERT_EQ(vb->Lock(0, 0, &vp, 0), S_OK);
    // Five triangles have 15 corners, and two bytes per index make the 30 bytes copied below.
    std::vector<uint16_t> indices(15);
    std::memcpy(indices.data(), ip, 30);
    std::vector<Vertex> vertices(9);
    std::memcpy(vertices.data(), vp, sizeof(Vertex) * 9);
    ib->Unlock();
    vb->Unlock();
    ib->Release();
    vb->Release();
    // Looks a corner up through the index buffer, so the test does not depend on the order of the
    // vertices. The normal's z is enough to tell the two normals apart.
    auto position = [&](int corner) {
        const Vertex& v = vertices[indices[size_t(corner)]];
        return std::vector<float>{v.x, v.y, v.z, v.nz};
    };
    // Pentagon 1,4,6,5,2 (normal +z): (1,4,6) (1,6,5) (1,5,2).
    const std::vector<std::vector<float>> pentagon = {
        {1, 0, 0, 1}, {2, 0, 0, 1}, {3, 0.5f, 0, 1}, {1, 0, 0, 1}, {3, 0.5f, 0, 1},
        {2, 1, 0, 1}, {1, 0, 0, 1}, {2, 1, 0, 1},    {1, 1, 0, 1}};
    // Quad 0,1,2,3 (normal -z): (0,1,2) (0,2,3).
    const std::vector<std::vector<float>> quad = {{0, 0, 0, -1}, {1, 0, 0, -1}, {1, 1, 0, -1},
                                                  {0, 0, 0, -1}, {1, 1, 0, -1}, {0, 1, 0, -1}};
    for (int k = 0; k < 9; ++k) EXPECT_EQ(position(k), pentagon[size_t(k)]) << k;
    // The quad's six corners follow the pentagon's nine.
    for (int k = 0; k < 6; ++k) EXPECT_EQ(position(9 + k), quad[size_t(k)]) << k;

    // The material buffer: one entry per material, ambient left at 0, texture names inside.
    ASSERT_EQ(built.count, 2u);
    ASSERT_NE(built.materials, nullptr);
    const auto* m = static_cast<const D3DXMATERIAL*>(built.materials->GetBufferPointer());
    EXPECT_EQ(m[0].MatD3D.Diffuse.r, 1.0f);
    EXPECT_EQ(m[0].MatD3D.Diffuse.g, 0.0f);
    EXPECT_EQ(m[0].MatD3D.Power, 5.0f);
    EXPECT_EQ(m[0].MatD3D.Specular.r, 0.5f);
    EXPECT_EQ(m[0].MatD3D.Ambient.r, 0.0f);
    EXPECT_EQ(m[0].pTextureFilename, nullptr);
    ASSERT_NE(m[1].pTextureFilename, nullptr);
    EXPECT_STREQ(m[1].pTextureFilename, "wood.png");
    EXPECT_EQ(m[1].MatD3D.Diffuse.g, 1.0f);
}

TEST(MeshFromXof, IndicesPastTheirArraysFailTheMesh)
{
    zn::test::D3DWindow window;
    ASSERT_NE(window.device, nullptr);
    struct Case {
        const char* what;
        MeshText text;
    };
    std::vector<Case> cases(4);
    cases[0] = {"face index past the vertices", {}};
    // Seven positions make 6 the last valid index, so 7 is the first one past the end.
    cases[0].text.faces = "2; 4;0,1,2,7;, 5;1,4,6,5,2;;";
    cases[1] = {"normal index past the normals", {}};
    // There are two normals, so index 2 is just past them.
    cases[1].text.normalFaces = "2; 4;0,0,0,2;, 5;1,1,1,1,1;;";
    cases[2] = {"material index past the materials", {}};
    // Likewise index 2 with two materials.
    cases[2].text.faceMaterials = "2; 2; 2, 0;;";
    cases[3] = {"normal face with other corners than its face", {}};
    // Three normals for a face of four corners; the indices themselves are valid.
    cases[3].text.normalFaces = "2; 3;0,0,0;, 5;1,1,1,1,1;;";
    for (const Case& c : cases) {
        Built built;
        Build(window.device, c.text.Text(), built);
        EXPECT_TRUE(FAILED(built.hr)) << c.what;
        EXPECT_EQ(built.mesh, nullptr) << c.what;
    }
}

}  // namespace
