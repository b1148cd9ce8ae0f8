// PhysX meshes read from "Data/NxMeshes/" and cooked through an in-memory stream, cached by
// lower-case file name for the level and scene readers. The meshes belong to the SDK.
#pragma once

#include <string>
#include <unordered_map>
#include <vector>

#include "platform/physx/physx.h"

class CNxMeshManager {
public:
    explicit CNxMeshManager(bool convex);
    ~CNxMeshManager() = default;
    CNxMeshManager(const CNxMeshManager&) = delete;
    CNxMeshManager& operator=(const CNxMeshManager&) = delete;

    NxConvexMesh* FindOrLoadConvex(NxPhysicsSDK* sdk, const char* fileName);
    NxConvexMesh* LoadConvex(NxPhysicsSDK* sdk, const char* fileName);
    // Always null: the file is read, but no triangle mesh is made, so such shapes get none.
    NxTriangleMesh* FindOrLoadTriangleMesh(NxPhysicsSDK* sdk, const char* fileName);
    bool LoadTriangleMesh(NxPhysicsSDK* sdk, const char* fileName);
    // The cached name of a mesh; "NxMesh not found" or "Error in parameters" (null mesh).
    const char* GetName(const void* mesh) const;
    void ReleaseAll(NxPhysicsSDK* sdk);

    size_t GetCount() const { return m_Meshes.size(); }

    // A mesh file: vertex count, x y z per vertex, triangle count, three indices per triangle.
    // False for counts that do not match the bytes there are.
    static bool ReadMeshFile(const std::string& path, std::vector<float>* vertices,
                             std::vector<int32_t>* triangles);

private:
    bool m_Convex;
    const char* m_Folder = "Data/NxMeshes/";
    std::unordered_map<std::string, void*> m_Meshes;
};

extern CNxMeshManager g_ConvexMeshManager;
extern CNxMeshManager g_TriangleMeshManager;
