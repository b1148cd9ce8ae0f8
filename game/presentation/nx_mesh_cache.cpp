/*
 * Reads a binary mesh file, cooks its points into a PhysX convex mesh and keeps the result under
 * the lower-cased file name. ReadMeshFile does the reading for both kinds of mesh, and LoadConvex
 * passes the points through a memory stream to the SDK. The map stores void pointers, so the kind
 * is known only from the manager used. ReleaseAll must be given the SDK while it still exists.
 */
#include "game/presentation/nx_mesh_cache.h"

#include <cstdio>

#include "engine/core/text.h"

CNxMeshManager g_ConvexMeshManager(true);
CNxMeshManager g_TriangleMeshManager(false);

CNxMeshManager::CNxMeshManager(bool convex) : m_Convex(convex) {}

bool CNxMeshManager::ReadMeshFile(const std::string& path, std::vector<float>* vertices,
                                  std::vector<int32_t>* triangles)
{
    std::u16string wide;
    ToWide(path, wide, CP_ACP);
    FILE* file = _wfopen(wide.c_str(), u"rb");
    if (!file) return false;
    bool ok = fseek(file, 0, SEEK_END) == 0;
    long size = ok ? ftell(file) : -1;
    ok = ok && size >= 0 && fseek(file, 0, SEEK_SET) == 0;
    long left = size;
    // Each count is checked against the bytes that follow it before anything is allocated.
    auto readCount = [&](int32_t* count, long itemBytes) {
        if (left < 4 || fread(count, 4, 1, file) != 1) return false;
        left -= 4;
        // The product is 64-bit, since 400000000 items of 12 bytes would overflow a 32-bit long. A
        // file with 8 vertices and 12 triangles needs 4 + 96 + 4 + 144 = 248 bytes.
        return *count >= 0 && (long long)*count * itemBytes <= left;
    };
    int32_t n = 0, t = 0;
    if (ok && readCount(&n, 12)) {
        vertices->resize((size_t)n * 3);
        ok = n == 0 || fread(vertices->data(), 12, (size_t)n, file) == (size_t)n;
        left -= (long)n * 12;
    } else {
        ok = false;
    }
    if (ok && readCount(&t, 12)) {
        triangles->resize((size_t)t * 3);
        ok = t == 0 || fread(triangles->data(), 12, (size_t)t, file) == (size_t)t;
    } else {
        ok = false;
    }
    fclose(file);
    return ok;
}

NxConvexMesh* CNxMeshManager::FindOrLoadConvex(NxPhysicsSDK* sdk, const char* fileName)
{
    if (!fileName) return nullptr;
    auto it = m_Meshes.find(ToLowerCopy(fileName));
    if (it != m_Meshes.end()) return static_cast<NxConvexMesh*>(it->second);
    return LoadConvex(sdk, fileName);
}

NxConvexMesh* CNxMeshManager::LoadConvex(NxPhysicsSDK* sdk, const char* fileName)
{
    if (!fileName || !sdk) return nullptr;
    const std::string name = ToLowerCopy(fileName);
    std::vector<float> vertices;
    std::vector<int32_t> triangles;
    if (!ReadMeshFile(m_Folder + name, &vertices, &triangles)) return nullptr;
    NxConvexMeshDesc desc;
    desc.numVertices = (NxU32)(vertices.size() / 3);
    desc.pointStrideBytes = 12;
    desc.points = vertices.data();
    // The file's triangles are not passed on: the flag below makes the SDK build the hull from the
    // points alone.
    desc.numTriangles = 0;
    desc.flags = NX_CF_COMPUTE_CONVEX;
    NxInitCooking(nullptr, nullptr);
    NxMemoryDualStream stream;
    NxCookConvexMesh(desc, stream);  // its result is not needed: the SDK judges the stream
    NxConvexMesh* mesh = sdk->createConvexMesh(stream);
    // A mesh that fails is not cached, so the next request reads the file again.
    if (mesh) m_Meshes[name] = mesh;
    return mesh;
}

// Tells whether the file can be read; its numbers are dropped on return.
bool CNxMeshManager::LoadTriangleMesh(NxPhysicsSDK*, const char* fileName)
{
    if (!fileName) return false;
    std::vector<float> vertices;
    std::vector<int32_t> triangles;
    return ReadMeshFile(m_Folder + ToLowerCopy(fileName), &vertices, &triangles);
}

NxTriangleMesh* CNxMeshManager::FindOrLoadTriangleMesh(NxPhysicsSDK* sdk, const char* fileName)
{
    if (!fileName) return nullptr;
    auto it = m_Meshes.find(ToLowerCopy(fileName));
    if (it != m_Meshes.end()) return static_cast<NxTriangleMesh*>(it->second);
    LoadTriangleMesh(sdk, fileName);
    return nullptr;
}

const char* CNxMeshManager::GetName(const void* mesh) const
{
    if (!mesh) return "Error in parameters";
    // The returned text is the map's own key, so it ends with ReleaseAll.
    for (const auto& [name, cached] : m_Meshes)
        if (cached == mesh) return name.c_str();
    return "NxMesh not found";
}

void CNxMeshManager::ReleaseAll(NxPhysicsSDK* sdk)
{
    // With a null sdk the entries are forgotten without releasing the meshes.
    if (sdk) {
        for (auto& [name, mesh] : m_Meshes) {
            if (m_Convex)
                sdk->releaseConvexMesh(*static_cast<NxConvexMesh*>(mesh));
            else
                sdk->releaseTriangleMesh(*static_cast<NxTriangleMesh*>(mesh));
        }
    }
    m_Meshes.clear();
}
