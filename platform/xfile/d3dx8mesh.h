// D3DX meshes built from .X Mesh data objects, drawn subset by subset on the device.
#pragma once

#include "platform/d3d8/d3d8.h"
#include "platform/xfile/dxfile.h"

#define D3DXMESH_32BIT 0x001
#define D3DXMESH_VB_MANAGED 0x020
#define D3DXMESH_IB_MANAGED 0x200
#define D3DXMESH_MANAGED 0x220

struct ID3DXBuffer {
    virtual ULONG AddRef() = 0;
    virtual ULONG Release() = 0;
    virtual void* GetBufferPointer() = 0;
    virtual DWORD GetBufferSize() = 0;

protected:
    virtual ~ID3DXBuffer() = default;
};

struct D3DXMATERIAL {
    D3DMATERIAL8 MatD3D;
    LPSTR pTextureFilename;  // null when the material names no texture
};

struct D3DXATTRIBUTERANGE {
    DWORD AttribId;
    DWORD FaceStart;
    DWORD FaceCount;
    DWORD VertexStart;
    DWORD VertexCount;
};

struct ID3DXMesh {
    virtual ULONG AddRef() = 0;
    virtual ULONG Release() = 0;
    // Draws the triangles of one attribute id with the device's current states.
    virtual HRESULT DrawSubset(DWORD attribId) = 0;
    virtual DWORD GetNumFaces() = 0;
    virtual DWORD GetNumVertices() = 0;
    virtual DWORD GetFVF() = 0;
    virtual DWORD GetOptions() = 0;
    virtual HRESULT GetDevice(IDirect3DDevice8** device) = 0;
    virtual HRESULT GetVertexBuffer(IDirect3DVertexBuffer8** buffer) = 0;
    virtual HRESULT GetIndexBuffer(IDirect3DIndexBuffer8** buffer) = 0;
    virtual HRESULT GetAttributeTable(D3DXATTRIBUTERANGE* table, DWORD* size) = 0;
    // One attribute id per face, in face order.
    virtual HRESULT LockAttributeBuffer(DWORD flags, DWORD** data) = 0;
    virtual HRESULT UnlockAttributeBuffer() = 0;

protected:
    virtual ~ID3DXMesh() = default;
};

typedef ID3DXBuffer* LPD3DXBUFFER;
typedef ID3DXMesh* LPD3DXMESH;

// Builds an indexed triangle list from a Mesh data object: n-gons become fans, vertices are split
// where a corner's normal differs, faces are sorted into subsets by their material. The vertex
// format is position, plus a normal with MeshNormals, plus one texture coordinate with
// MeshTextureCoords. materials receives an array of D3DXMATERIAL (ambient 0) with the texture
// names stored in the same buffer; adjacency is not computed (null is written when asked).
HRESULT D3DXLoadMeshFromXof(IDirectXFileData* meshData, DWORD options, IDirect3DDevice8* device,
                            LPD3DXBUFFER* adjacency, LPD3DXBUFFER* materials, DWORD* numMaterials,
                            LPD3DXMESH* mesh);
