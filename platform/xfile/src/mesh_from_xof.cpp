// Mesh data objects to device buffers. The data bytes come from a file: every count and index
// is checked against what the object holds before it is used.

#include "platform/xfile/d3dx8mesh.h"

#include <algorithm>
#include <atomic>
#include <cstring>
#include <map>
#include <string>
#include <vector>

namespace zn::xfile {
namespace {

// Turns a Mesh data object into Direct3D vertex and index buffers that can be drawn one material
// at a time. The loader reads positions and faces, then the child blocks for normals, texture
// coordinates and materials, through a bounds-checked reader. It merges equal corners into
// vertices, cuts faces into triangles, sorts those by material and records one range per material.
// A mesh object is constructed first and filled afterwards, and it reaches the caller only when
// filling succeeded. Material records travel separately, in one memory block that also holds their
// texture names.
class Buffer final : public ID3DXBuffer {
public:
    explicit Buffer(size_t size) : m_bytes(size) {}
    ULONG AddRef() override { return ULONG(++m_refs); }
    ULONG Release() override
    {
        const ULONG left = ULONG(--m_refs);
        if (left == 0) delete this;
        return left;
    }
    void* GetBufferPointer() override { return m_bytes.data(); }
    DWORD GetBufferSize() override { return DWORD(m_bytes.size()); }

private:
    std::vector<uint8_t> m_bytes;
    std::atomic<long> m_refs{1};
};

// Construction only stores the settings; Fill must succeed before the other methods are used,
// because the buffer getters and DrawSubset use m_vb and m_ib without a null check.
class Mesh final : public ID3DXMesh {
public:
    Mesh(IDirect3DDevice8* device, DWORD options, DWORD fvf, UINT stride)
        : m_device(device),
          m_options(options),
          m_fvf(fvf),
          m_stride(stride)
    {
        // Holds the device for as long as the mesh lives; the destructor gives this reference back
        // last, after the buffers.
        m_device->AddRef();
    }
    ~Mesh() override
    {
        // Either buffer can still be null here when Fill stopped early.
        if (m_ib) m_ib->Release();
        if (m_vb) m_vb->Release();
        m_device->Release();
    }
    ULONG AddRef() override { return ULONG(++m_refs); }
    ULONG Release() override
    {
        const ULONG left = ULONG(--m_refs);
        if (left == 0) delete this;
        return left;
    }
    // The loader makes at most one range per attribute id, so the first match is the whole subset.
    // An id without faces draws nothing and still returns S_OK.
    HRESULT DrawSubset(DWORD attribId) override
    {
        for (const D3DXATTRIBUTERANGE& r : m_ranges) {
            if (r.AttribId != attribId || r.FaceCount == 0) continue;
            m_device->SetVertexShader(m_fvf);
            m_device->SetStreamSource(0, m_vb, m_stride);
            m_device->SetIndices(m_ib, 0);
            // Ranges count faces while the device wants a start index, hence the factor 3:
            // FaceStart 4 begins at index 12.
            return m_device->DrawIndexedPrimitive(D3DPT_TRIANGLELIST, r.VertexStart, r.VertexCount,
                                                  r.FaceStart * 3, r.FaceCount);
        }
        return S_OK;
    }
    DWORD GetNumFaces() override { return DWORD(m_attributes.size()); }
    DWORD GetNumVertices() override { return m_vertexCount; }
    DWORD GetFVF() override { return m_fvf; }
    DWORD GetOptions() override { return m_options; }
    HRESULT GetDevice(IDirect3DDevice8** device) override
    {
        if (!device) return E_POINTER;
        m_device->AddRef();
        *device = m_device;
        return S_OK;
    }
    HRESULT GetVertexBuffer(IDirect3DVertexBuffer8** buffer) override
    {
        if (!buffer) return E_POINTER;
        m_vb->AddRef();
        *buffer = m_vb;
        return S_OK;
    }
    HRESULT GetIndexBuffer(IDirect3DIndexBuffer8** buffer) override
    {
        if (!buffer) return E_POINTER;
        m_ib->AddRef();
        *buffer = m_ib;
        return S_OK;
    }
    HRESULT GetAttributeTable(D3DXATTRIBUTERANGE* table, DWORD* size) override
    {
        if (!size) return E_POINTER;
        // Copies no more entries than the caller has room for, then reports the full count. A null
        // table just asks for that count.
        if (table)
            std::copy(m_ranges.begin(), m_ranges.begin() + std::min<size_t>(*size, m_ranges.size()),
                      table);
        *size = DWORD(m_ranges.size());
        return S_OK;
    }
    HRESULT LockAttributeBuffer(DWORD, DWORD** data) override
    {
        // Gives out the live array itself, so UnlockAttributeBuffer has nothing to copy back.
        if (!data) return E_POINTER;
        *data = m_attributes.data();
        return S_OK;
    }
    HRESULT UnlockAttributeBuffer() override { return S_OK; }

    // Meant to run once on a new mesh. On failure it leaves whatever was created in the members,
    // and the caller's Release cleans up through the destructor.
    HRESULT Fill(const std::vector<uint8_t>& vertices, UINT vertexCount,
                 const std::vector<uint32_t>& indices, std::vector<DWORD> attributes,
                 std::vector<D3DXATTRIBUTERANGE> ranges)
    {
        m_vertexCount = vertexCount;
        m_attributes = std::move(attributes);
        m_ranges = std::move(ranges);
        const bool wide = (m_options & D3DXMESH_32BIT) != 0;
        const D3DPOOL pool = (m_options & D3DXMESH_VB_MANAGED) ? D3DPOOL_MANAGED : D3DPOOL_DEFAULT;
        if (FAILED(m_device->CreateVertexBuffer(UINT(vertices.size()), D3DUSAGE_WRITEONLY, m_fvf,
                                                pool, &m_vb)))
            return E_FAIL;
        BYTE* p = nullptr;
        // In Direct3D 8, offset 0 with size 0 locks the whole buffer.
        if (FAILED(m_vb->Lock(0, 0, &p, 0))) return E_FAIL;
        std::memcpy(p, vertices.data(), vertices.size());
        m_vb->Unlock();
        const size_t indexSize = wide ? 4 : 2;
        if (FAILED(m_device->CreateIndexBuffer(UINT(indices.size() * indexSize), D3DUSAGE_WRITEONLY,
                                               wide ? D3DFMT_INDEX32 : D3DFMT_INDEX16, pool,
                                               &m_ib)))
            return E_FAIL;
        if (FAILED(m_ib->Lock(0, 0, &p, 0))) return E_FAIL;
        for (size_t i = 0; i < indices.size(); ++i) {
            if (wide) {
                std::memcpy(p + 4 * i, &indices[i], 4);
            } else {
                // The narrowing loses nothing, because the loader sets D3DXMESH_32BIT once there
                // are more than 65535 vertices. The highest index stored here is therefore 65534.
                const uint16_t v = uint16_t(indices[i]);
                std::memcpy(p + 2 * i, &v, 2);
            }
        }
        m_ib->Unlock();
        return S_OK;
    }

private:
    std::atomic<long> m_refs{1};
    IDirect3DDevice8* m_device;
    DWORD m_options;
    DWORD m_fvf;
    UINT m_stride;
    UINT m_vertexCount = 0;
    IDirect3DVertexBuffer8* m_vb = nullptr;
    IDirect3DIndexBuffer8* m_ib = nullptr;
    std::vector<DWORD> m_attributes;
    std::vector<D3DXATTRIBUTERANGE> m_ranges;
};

// Reads little pieces of an object's data bytes, failing once past the end.
class Reader {
public:
    // Null data counts as zero bytes whatever size says, so the first read of any value fails
    // instead of touching the pointer.
    Reader(const void* data, DWORD size)
        : m_p(static_cast<const uint8_t*>(data)),
          m_left(data ? size : 0)
    {
    }
    bool Dword(uint32_t& v) { return Copy(&v, 4); }
    bool Float(float& v) { return Copy(&v, 4); }
    bool Floats(float* v, size_t n) { return Copy(v, 4 * n); }
    bool Pointer(const char*& v) { return Copy(&v, sizeof v); }
    size_t Left() const { return m_left; }

private:
    // Reads all n bytes or none; a failed read leaves the position where it was. memcpy is used
    // because values in the data need not be aligned.
    bool Copy(void* out, size_t n)
    {
        if (n > m_left) return false;
        std::memcpy(out, m_p, n);
        m_p += n;
        m_left -= n;
        return true;
    }
    const uint8_t* m_p;
    size_t m_left;
};

struct Face {
    std::vector<uint32_t> corners;
};

// Each face is a corner count followed by that many indices. Index values are not checked here;
// the loader compares them with the vertex and normal counts later. After a false return, faces
// may be partly filled.
bool ReadFaces(Reader& r, uint32_t count, std::vector<Face>& faces)
{
    // A face takes at least the 4 bytes of its count, so this bounds the allocation by the data
    // present: with 36 bytes left, 9 faces may pass but 10 cannot.
    if (count > r.Left() / 4) return false;
    faces.resize(count);
    for (Face& f : faces) {
        uint32_t n;
        if (!r.Dword(n) || n > r.Left() / 4) return false;
        f.corners.resize(n);
        for (uint32_t& c : f.corners)
            if (!r.Dword(c)) return false;
    }
    return true;
}

struct MaterialRecord {
    D3DMATERIAL8 material{};
    std::string texture;
    bool hasTexture = false;
};

// Returns a reference the caller must release, whether the child was data itself or a reference
// that was resolved. The passed object keeps its own reference count. Children of other kinds, and
// references that do not resolve, give null.
IDirectXFileData* AsData(IDirectXFileObject* object)
{
    IDirectXFileData* data = nullptr;
    if (SUCCEEDED(object->QueryInterface(IID_IDirectXFileData, reinterpret_cast<void**>(&data))))
        return data;
    IDirectXFileDataReference* ref = nullptr;
    if (SUCCEEDED(object->QueryInterface(IID_IDirectXFileDataReference,
                                         reinterpret_cast<void**>(&ref)))) {
        if (FAILED(ref->Resolve(&data))) data = nullptr;
        ref->Release();
    }
    return data;
}

// The result may point into the object, so use it before releasing data. The fallback is static so
// that a reference to it can be returned.
const GUID& TypeOf(IDirectXFileData* data)
{
    static const GUID kNone{};
    const GUID* type = nullptr;
    return SUCCEEDED(data->GetType(&type)) && type ? *type : kNone;
}

// Needs 11 floats, 44 bytes, in the order of the Material template: face colour, power, specular,
// emissive. The template has no alpha for the last two, so 1 is filled in.
bool ReadMaterial(IDirectXFileData* data, MaterialRecord& out)
{
    DWORD size = 0;
    void* bytes = nullptr;
    if (FAILED(data->GetData(nullptr, &size, &bytes))) return false;
    Reader r(bytes, size);
    float face[4], specular[3], emis[3], power;
    if (!r.Floats(face, 4) || !r.Float(power) || !r.Floats(specular, 3) || !r.Floats(emis, 3))
        return false;
    out.material.Diffuse = {face[0], face[1], face[2], face[3]};
    out.material.Ambient = {0, 0, 0, 0};
    out.material.Specular = {specular[0], specular[1], specular[2], 1};
    out.material.Emissive = {emis[0], emis[1], emis[2], 1};
    out.material.Power = power;
    IDirectXFileObject* child = nullptr;
    while (SUCCEEDED(data->GetNextObject(&child))) {
        IDirectXFileData* sub = AsData(child);
        child->Release();
        if (!sub) continue;
        // The first readable file name wins. One that cannot be read does not fail the material,
        // which then has no texture unless a later child supplies it.
        if (TypeOf(sub) == TID_D3DRMTextureFilename && !out.hasTexture) {
            DWORD n = 0;
            void* p = nullptr;
            const char* name = nullptr;
            // The object's bytes hold a pointer to the text, not the text itself. It is copied
            // into a string because the record outlives the reference to sub.
            if (SUCCEEDED(sub->GetData(nullptr, &n, &p)) && Reader(p, n).Pointer(name) && name) {
                out.texture = name;
                out.hasTexture = true;
            }
        }
        sub->Release();
    }
    return true;
}

}  // namespace
}  // namespace zn::xfile

HRESULT D3DXLoadMeshFromXof(IDirectXFileData* meshData, DWORD options, IDirect3DDevice8* device,
                            LPD3DXBUFFER* adjacency, LPD3DXBUFFER* materials, DWORD* numMaterials,
                            LPD3DXMESH* mesh)
{
    using namespace zn::xfile;
    if (!meshData || !device || !mesh) return E_POINTER;
    *mesh = nullptr;
    // The outputs are cleared before any work, so a caller sees null and 0 after a later failure.
    if (adjacency) *adjacency = nullptr;
    if (materials) *materials = nullptr;
    if (numMaterials) *numMaterials = 0;
    if (TypeOf(meshData) != TID_D3DRMMesh) return E_FAIL;

    DWORD size = 0;
    void* bytes = nullptr;
    if (FAILED(meshData->GetData(nullptr, &size, &bytes))) return E_FAIL;
    Reader r(bytes, size);
    uint32_t nVertices, nFaces;
    // A position is three floats, 12 bytes. Dividing what is left, rather than multiplying the
    // count, avoids overflow: 1200 bytes allow at most 100 vertices.
    if (!r.Dword(nVertices) || nVertices > r.Left() / 12) return E_FAIL;
    std::vector<float> positions(size_t(nVertices) * 3);
    if (!r.Floats(positions.data(), positions.size()) || !r.Dword(nFaces)) return E_FAIL;
    std::vector<Face> faces;
    if (!ReadFaces(r, nFaces, faces)) return E_FAIL;

    std::vector<float> normals, uvs;
    std::vector<Face> normalFaces;
    std::vector<uint32_t> faceMaterial;
    std::vector<MaterialRecord> records;
    bool hasNormals = false, hasUvs = false;

    IDirectXFileObject* child = nullptr;
    // This moves the child cursor of meshData to its end, so pass an object whose children have
    // not been walked yet.
    while (SUCCEEDED(meshData->GetNextObject(&child))) {
        IDirectXFileData* sub = AsData(child);
        child->Release();
        if (!sub) continue;
        const GUID& type = TypeOf(sub);
        DWORD n = 0;
        void* p = nullptr;
        // The result needs no check: n and p start as 0 and null, the reader treats that as empty,
        // and a recognised block then fails on its first count.
        sub->GetData(nullptr, &n, &p);
        Reader c(p, n);
        bool ok = true;
        // Only the first good normals block is used, and a malformed one fails the whole load. Its
        // faces run parallel to the mesh faces, but index into the normals.
        if (type == TID_D3DRMMeshNormals && !hasNormals) {
            uint32_t count = 0, faceCount = 0;
            ok = c.Dword(count) && count <= c.Left() / 12;
            if (ok) {
                normals.resize(size_t(count) * 3);
                ok = c.Floats(normals.data(), normals.size()) && c.Dword(faceCount) &&
                     ReadFaces(c, faceCount, normalFaces);
            }
            hasNormals = ok;
        } else if (type == TID_D3DRMMeshTextureCoords && !hasUvs) {
            uint32_t count;
            ok = c.Dword(count) && count <= c.Left() / 8;
            if (ok) {
                uvs.resize(size_t(count) * 2);
                ok = c.Floats(uvs.data(), uvs.size());
            }
            hasUvs = ok;
        } else if (type == TID_D3DRMMeshMaterialList && records.empty()) {
            uint32_t count = 0, indexCount = 0;
            ok = c.Dword(count) && c.Dword(indexCount) && indexCount <= c.Left() / 4;
            if (ok) {
                faceMaterial.resize(indexCount);
                for (uint32_t& m : faceMaterial) ok = ok && c.Dword(m);
            }
            IDirectXFileObject* m = nullptr;
            while (ok && SUCCEEDED(sub->GetNextObject(&m))) {
                IDirectXFileData* md = AsData(m);
                m->Release();
                if (!md) continue;
                // A material's place in this list is the attribute id that faces refer to, so the
                // order of records must be kept.
                if (TypeOf(md) == TID_D3DRMMaterial) {
                    MaterialRecord rec;
                    ok = ReadMaterial(md, rec);
                    records.push_back(rec);
                }
                md->Release();
            }
            // The list names how many materials it uses; those it does not define stay white.
            if (ok && count > records.size()) {
                // The count is not backed by bytes in the data, so it is capped before memory is
                // reserved. A count of 3 with one material defined adds two white ones.
                if (count > 65536)
                    ok = false;
                else
                    records.resize(count, MaterialRecord{{{1, 1, 1, 1}, {}, {}, {}, 0}, {}, false});
            }
            if (ok && count < records.size()) records.resize(count);
        }
        // Released before ok is tested, so that the failing return does not leak the child.
        sub->Release();
        if (!ok) return E_FAIL;
    }
    // Texture coordinates are looked up by position index, so there must be one for each position;
    // extra ones are ignored.
    if (hasUvs && uvs.size() / 2 < nVertices) return E_FAIL;
    // Normals whose face count differs from the mesh are dropped and the mesh loads without them.
    // A differing corner count within one face is an error further down.
    if (hasNormals && normalFaces.size() != faces.size()) hasNormals = false;

    // Corners to vertices: one vertex per (position, normal) pair in use.
    const DWORD fvf = D3DFVF_XYZ | (hasNormals ? D3DFVF_NORMAL : 0) | (hasUvs ? D3DFVF_TEX1 : 0);
    // With everything present a vertex is 32 bytes: position at 0, normal at 12, texture
    // coordinate at 24, or at 12 without normals. Direct3D fixes this order for the format flags.
    const UINT stride = 12 + (hasNormals ? 12 : 0) + (hasUvs ? 8 : 0);
    std::map<std::pair<uint32_t, uint32_t>, uint32_t> vertexOf;
    std::vector<uint8_t> vertices;
    // Returns the index for a pair, adding a vertex on first use. Position 5 with normals 2 and 7
    // becomes two vertices, while a second (5, 2) gets the first one back. Indices follow the
    // order of the bytes, so vertex i starts at i * stride. Both arguments must be in range
    // already.
    auto vertex = [&](uint32_t position, uint32_t normal) -> uint32_t {
        auto key = std::make_pair(position, hasNormals ? normal : 0u);
        auto it = vertexOf.find(key);
        if (it != vertexOf.end()) return it->second;
        const uint32_t index = uint32_t(vertexOf.size());
        vertexOf.emplace(key, index);
        const size_t at = vertices.size();
        vertices.resize(at + stride);
        std::memcpy(&vertices[at], &positions[size_t(position) * 3], 12);
        size_t off = 12;
        if (hasNormals) {
            std::memcpy(&vertices[at + off], &normals[size_t(normal) * 3], 12);
            off += 12;
        }
        if (hasUvs) std::memcpy(&vertices[at + off], &uvs[size_t(position) * 2], 8);
        return index;
    };

    struct Triangle {
        uint32_t attribute;
        uint32_t v[3];
    };
    std::vector<Triangle> triangles;
    const uint32_t materialCount = uint32_t(records.size());
    for (size_t f = 0; f < faces.size(); ++f) {
        const auto& corners = faces[f].corners;
        if (hasNormals && normalFaces[f].corners.size() != corners.size()) return E_FAIL;
        uint32_t attribute = 0;
        // A list shorter than the faces repeats its last entry, so a single entry covers the whole
        // mesh. Without a list every face gets id 0.
        if (!faceMaterial.empty()) attribute = faceMaterial[std::min(f, faceMaterial.size() - 1)];
        if (materialCount && attribute >= materialCount) return E_FAIL;
        std::vector<uint32_t> ids(corners.size());
        for (size_t k = 0; k < corners.size(); ++k) {
            const uint32_t normal = hasNormals ? normalFaces[f].corners[k] : 0;
            if (corners[k] >= nVertices || (hasNormals && normal >= normals.size() / 3))
                return E_FAIL;
            ids[k] = vertex(corners[k], normal);
        }
        // Fans out from corner 0 and keeps the winding: five corners give (0,1,2), (0,2,3) and
        // (0,3,4). A face with fewer than three corners gives no triangle.
        for (size_t k = 2; k < ids.size(); ++k)
            triangles.push_back({attribute, {ids[0], ids[k - 1], ids[k]}});
    }
    if (triangles.empty()) return E_FAIL;

    // Sorting puts each id in one consecutive run, which is what allows a single range per id.
    // Being stable, it keeps the file's order within a subset.
    std::stable_sort(triangles.begin(), triangles.end(), [](const Triangle& a, const Triangle& b) {
        return a.attribute < b.attribute;
    });
    std::vector<uint32_t> indices;
    std::vector<DWORD> attributes;
    std::vector<D3DXATTRIBUTERANGE> ranges;
    for (size_t t = 0; t < triangles.size(); ++t) {
        const Triangle& tri = triangles[t];
        // The start begins at the largest value so that the first index replaces it. Until the
        // loop ends, VertexCount holds the highest index plus one.
        if (ranges.empty() || ranges.back().AttribId != tri.attribute)
            ranges.push_back({tri.attribute, DWORD(t), 0, 0xFFFFFFFFu, 0});
        D3DXATTRIBUTERANGE& range = ranges.back();
        ++range.FaceCount;
        for (uint32_t v : tri.v) {
            indices.push_back(v);
            range.VertexStart = std::min<DWORD>(range.VertexStart, v);
            range.VertexCount = std::max<DWORD>(range.VertexCount, v + 1);
        }
        attributes.push_back(tri.attribute);
    }
    // Turns that end into a count: a subset using vertices 4 to 9 has start 4 and end 10, so the
    // count is 6.
    for (auto& range : ranges) range.VertexCount -= range.VertexStart;

    const UINT vertexCount = UINT(vertexOf.size());
    if (vertexCount > 0xFFFF) options |= D3DXMESH_32BIT;
    auto* built = new Mesh(device, options, fvf, stride);
    if (FAILED(built->Fill(vertices, vertexCount, indices, std::move(attributes),
                           std::move(ranges)))) {
        // Drops the only reference, which also frees any buffer Fill had already made.
        built->Release();
        return E_FAIL;
    }

    if (materials) {
        size_t textBytes = 0;
        for (const auto& rec : records) textBytes += rec.hasTexture ? rec.texture.size() + 1 : 0;
        // One block holds the record table followed by all texture names, each with its
        // terminator; "a.tga" adds 6 bytes.
        auto* buffer = new Buffer(records.size() * sizeof(D3DXMATERIAL) + textBytes);
        auto* table = static_cast<D3DXMATERIAL*>(buffer->GetBufferPointer());
        char* text = reinterpret_cast<char*>(table + records.size());
        for (size_t i = 0; i < records.size(); ++i) {
            table[i].MatD3D = records[i].material;
            table[i].pTextureFilename = nullptr;
            if (records[i].hasTexture) {
                std::memcpy(text, records[i].texture.c_str(), records[i].texture.size() + 1);
                // Points into the same block, so the names last only as long as the buffer, and a
                // byte copy of the table still depends on it.
                table[i].pTextureFilename = text;
                text += records[i].texture.size() + 1;
            }
        }
        *materials = buffer;
    }
    // Written even when the caller did not ask for the materials themselves.
    if (numMaterials) *numMaterials = materialCount;
    *mesh = built;
    return S_OK;
}
