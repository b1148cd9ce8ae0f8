/*
 * Loads .x models into two trees, one of frames that hold meshes and one of animation nodes, then
 * poses and draws them. CSkinMesh::Load reads the file object by object and finally binds each
 * animation to its frame by name. Setting a time writes the local matrices of the bound frames;
 * the draw calls then multiply these down the tree and draw the meshes with the result. The
 * manager caches models by lower-case name and owns them, so users of one model share its pose and
 * have to set the time before they draw.
 */
#include "game/presentation/skin_mesh.h"

#include "engine/core/text.h"
#include "engine/core/zip_file.h"
#include "game/presentation/texture_manager.h"
#include "game/presentation/materials.h"
#include "platform/xfile/d3dx8mesh.h"
#include "platform/xfile/dxfile.h"

#include <cstring>

CSkinMeshManager g_SkinMeshManager;

namespace {

// The folder models and their textures are read from, relative to the game folder.
const char kModelFolder[] = "Data/SkinMeshes/";
const char kModelArchive[] = "Models.dat";

const GUID* TypeOf(IDirectXFileData* data)
{
    const GUID* type = nullptr;
    return SUCCEEDED(data->GetType(&type)) ? type : nullptr;
}

// Asks for the size first, then for the text. The size counts the closing null, so "Bip01" needs 6
// bytes and is cut back to 5; with the null left in, comparing names would fail.
std::string NameOf(IDirectXFileObject* object)
{
    DWORD size = 0;
    if (FAILED(object->GetName(nullptr, &size)) || size == 0) return {};
    std::string name(size, '\0');
    if (FAILED(object->GetName(name.data(), &size))) return {};
    name.resize(std::strlen(name.c_str()));
    return name;
}

// Visits the children in file order and stops at the first failure. Each child is released after
// its visit, so a visitor that needs it longer must hold its own reference. Running out of
// children is the normal end and gives S_OK.
template <typename Visit> HRESULT ForEachChild(IDirectXFileData* data, Visit visit)
{
    IDirectXFileObject* child = nullptr;
    while (SUCCEEDED(data->GetNextObject(&child))) {
        const HRESULT hr = visit(child);
        child->Release();
        if (FAILED(hr)) return hr;
    }
    return S_OK;
}

// A reference to another object is not data and gives null. The query adds a reference, so the
// caller releases the result.
IDirectXFileData* AsData(IDirectXFileObject* object)
{
    IDirectXFileData* data = nullptr;
    return SUCCEEDED(object->QueryInterface(IID_IDirectXFileData, reinterpret_cast<void**>(&data)))
               ? data
               : nullptr;
}

// Keys are {time, count, values}: the count must be the kind's own.
bool ReadKeys(const uint8_t* p, size_t left, uint32_t count, uint32_t values,
              const std::function<void(uint32_t, const float*)>& take)
{
    // Room for the largest kind, a matrix of 16 floats; a key's own count must equal values before
    // anything is copied here.
    float v[16];
    for (uint32_t k = 0; k < count; ++k) {
        uint32_t time, n;
        // Checked again for each key, since the count in the list's header says nothing about the
        // real length. A position key takes 8 + 12 = 20 bytes, a matrix key 8 + 64 = 72.
        if (left < 8) return false;
        std::memcpy(&time, p, 4);
        std::memcpy(&n, p + 4, 4);
        p += 8;
        left -= 8;
        if (n != values || left < 4 * size_t(n)) return false;
        std::memcpy(v, p, 4 * size_t(n));
        p += 4 * size_t(n);
        left -= 4 * size_t(n);
        take(time, v);
    }
    return true;
}

// The previous and next key of a kind at t (t reduced modulo the kind's last key time), and the
// fraction between them.
template <typename Key>
float Bracket(const std::vector<Key>& keys, uint32_t& t, size_t& previous, size_t& next)
{
    // The list must not be empty, and its times must ascend for the search below. With keys at 0,
    // 10 and 20, t = 45 becomes 5, which lies between keys 0 and 1 at fraction 0.5; t = 20 wraps
    // to 0. The caller's t is changed too.
    const uint32_t last = keys.back().time;
    if (last != 0) t %= last;
    next = 0;
    while (next < keys.size() && keys[next].time <= t) ++next;
    // Before the first key, or when the last key time is 0 and no later key exists, the first key
    // is taken as it is.
    if (next == keys.size() || next == 0) {
        previous = next = 0;
        return 0.0f;
    }
    previous = next - 1;
    const uint32_t span = keys[next].time - keys[previous].time;
    return span == 0 ? 0.0f : float(t - keys[previous].time) / float(span);
}

}  // namespace

// ---- tree nodes ----------------------------------------------------------------------------

CObject::~CObject()
{
    // Children go while this node's links still hold, because each of them unlinks itself from
    // here.
    DeleteChildren();
    Unlink();
}

// The parent becomes the owner: DeleteChildren will delete the child. A child that sits in another
// list is taken out of it first.
void CObject::AppendChild(CObject* child)
{
    child->Unlink();
    child->m_Parent = this;
    child->m_Prev = m_LastChild;
    if (m_LastChild)
        m_LastChild->m_Next = child;
    else
        m_FirstChild = child;
    m_LastChild = child;
}

// Closes the gap between the neighbours; at either end of the list the parent's first or last
// pointer moves instead. A node without a parent, such as the root of a tree, is left as it is.
void CObject::Unlink()
{
    if (!m_Parent) return;
    if (m_Prev)
        m_Prev->m_Next = m_Next;
    else
        m_Parent->m_FirstChild = m_Next;
    if (m_Next)
        m_Next->m_Prev = m_Prev;
    else
        m_Parent->m_LastChild = m_Prev;
    m_Parent = m_Prev = m_Next = nullptr;
}

void CObject::DeleteChildren()
{
    while (m_FirstChild) delete m_FirstChild;  // each child unlinks itself
}

// ---- meshes --------------------------------------------------------------------------------

CMeshNode::~CMeshNode()
{
    if (m_Mesh) m_Mesh->Release();
}

HRESULT CMeshNode::Load(IDirectXFileData* data, IDirect3DDevice8* device)
{
    m_Name = NameOf(data);
    ID3DXBuffer* materials = nullptr;
    DWORD count = 0;
    // The managed pool lets the mesh survive a device reset without being loaded again.
    if (FAILED(D3DXLoadMeshFromXof(data, D3DXMESH_MANAGED, device, nullptr, &materials, &count,
                                   &m_Mesh)))
        return E_FAIL;
    // Drawing goes by the number of materials, so a mesh without any is given up and the node
    // stays empty.
    if (count == 0 || !materials) {
        if (materials) materials->Release();
        m_Mesh->Release();
        m_Mesh = nullptr;
        return E_FAIL;
    }
    m_SubsetCount = count;
    const auto* list = static_cast<const D3DXMATERIAL*>(materials->GetBufferPointer());
    // Both lists get exactly one entry per subset, even when the material is null, because Draw
    // and SetTexture use the subset number as the index.
    for (DWORD i = 0; i < count; ++i) {
        if (list[i].pTextureFilename && list[i].pTextureFilename[0]) {
            const std::string texture = list[i].pTextureFilename;
            m_TextureNames.push_back(texture);
            // A record in the materials file takes over a subset by bearing the name of its
            // texture file.
            CMaterial* material = g_MaterialManager.Find(texture.c_str());
            if (!material) {
                D3DMATERIAL8 d3d = list[i].MatD3D;
                // The .x material carries no ambient colour; taking the diffuse one keeps the mesh
                // from going black under ambient light alone.
                d3d.Ambient = d3d.Diffuse;
                IDirect3DTexture8* tex = LoadTexture(texture.c_str(), true, D3DX_DEFAULT, false);
                material = g_MaterialManager.AddFromMesh(texture.c_str(), tex, d3d);
            }
            m_Materials.push_back(material);
        } else {
            m_TextureNames.push_back("Default");
            m_Materials.push_back(g_MaterialManager.Find("Default"));
        }
    }
    // Only now, since list points into this buffer.
    materials->Release();
    return S_OK;
}

void CMeshNode::Draw(IDirect3DDevice8* device)
{
    if (!m_Mesh) return;
    for (DWORD i = 0; i < m_SubsetCount; ++i) {
        // A null material means that neither a record nor a texture was found when it was looked
        // up. The subset is then drawn with the texture of its name, under the material and states
        // already set on the device.
        if (CMaterial* material = m_Materials[i]) {
            material->Apply(device, -1);
            m_Mesh->DrawSubset(i);
            material->Restore(device);
        } else {
            device->SetTexture(0,
                               LoadTexture(m_TextureNames[i].c_str(), true, D3DX_DEFAULT, false));
            m_Mesh->DrawSubset(i);
        }
    }
}

// Leaves textures and states to the caller, for passes that bring their own.
void CMeshNode::DrawGeometry()
{
    if (!m_Mesh) return;
    for (DWORD i = 0; i < m_SubsetCount; ++i) m_Mesh->DrawSubset(i);
}

// Gives every subset the same texture name. The material is only looked up, not made, so an
// unknown name leaves null and Draw loads the texture by its name.
void CMeshNode::SetTexture(const std::string& textureName)
{
    for (DWORD i = 0; i < m_SubsetCount; ++i) {
        m_TextureNames[i] = textureName;
        m_Materials[i] = g_MaterialManager.Find(textureName.c_str());
    }
}

// ---- frames --------------------------------------------------------------------------------

CFrameNode::CFrameNode()
{
    // A frame that has no matrix in the file thus sits exactly where its parent does.
    D3DXMatrixIdentity(&m_Local);
    m_Initial = m_Combined = m_Local;
}

// Called on the parent with one object from inside it: a mesh or a frame is added below this node,
// a matrix becomes this node's own, and animations go to the model.
HRESULT CFrameNode::LoadFrame(IDirectXFileData* data, IDirect3DDevice8* device, CSkinMesh* model)
{
    const GUID* type = TypeOf(data);
    if (!type) return E_FAIL;
    if (*type == TID_D3DRMMesh) {
        auto* mesh = new CMeshNode();
        m_Meshes.AppendChild(mesh);
        mesh->Load(data, device);  // a mesh that fails stays in the tree, empty
        return S_OK;
    }
    if (*type == TID_D3DRMFrameTransformMatrix) {
        DWORD size = 0;
        void* bytes = nullptr;
        // A matrix is 16 floats, 64 bytes; shorter data leaves the identity. The copy in m_Initial
        // keeps the file's position for animations that have no position keys.
        if (SUCCEEDED(data->GetData(nullptr, &size, &bytes)) && size >= 64) {
            std::memcpy(static_cast<float*>(m_Local), bytes, 64);
            m_Initial = m_Local;
        }
        return S_OK;
    }
    if (*type == TID_D3DRMAnimationSet || *type == TID_D3DRMAnimation)
        return model->LoadAnimationSet(data);
    if (*type == TID_D3DRMFrame) {
        auto* frame = new CFrameNode();
        // Added to the tree before its contents are read, so the parent owns it even when the
        // reading fails halfway.
        AppendChild(frame);
        frame->m_Name = NameOf(data);
        return ForEachChild(data, [&](IDirectXFileObject* child) -> HRESULT {
            IDirectXFileData* childData = AsData(child);
            if (!childData) return S_OK;  // references inside a frame are skipped
            const HRESULT hr = frame->LoadFrame(childData, device, model);
            childData->Release();
            return hr;
        });
    }
    // Other kinds of object are passed over as a success, since a failure would refuse the whole
    // model.
    return S_OK;
}

// Searches depth first and gives the first match in file order; upper and lower case count as
// different.
CFrameNode* CFrameNode::Find(const char* name)
{
    if (!name) return nullptr;
    if (m_Name == name) return this;
    // The casts here and below rely on the child list holding nothing but frames; meshes hang
    // under m_Meshes instead.
    for (CObject* c = m_FirstChild; c; c = c->m_Next)
        if (CFrameNode* found = static_cast<CFrameNode*>(c)->Find(name)) return found;
    return nullptr;
}

void CFrameNode::SetTexture(const char* textureName)
{
    if (!textureName) return;
    for (CObject* m = m_Meshes.m_FirstChild; m; m = m->m_Next)
        static_cast<CMeshNode*>(m)->SetTexture(textureName);
    for (CObject* c = m_FirstChild; c; c = c->m_Next)
        static_cast<CFrameNode*>(c)->SetTexture(textureName);
}

// Local comes first in the product, as vectors are rows: a frame moved by 2 under a parent moved
// by 10 ends at 12. The children need this node's finished matrix, so the walk goes from the top
// down.
void CFrameNode::UpdateMatrices(const D3DXMATRIX& parentCombined)
{
    D3DXMatrixMultiply(&m_Combined, &m_Local, &parentCombined);
    for (CObject* c = m_FirstChild; c; c = c->m_Next)
        static_cast<CFrameNode*>(c)->UpdateMatrices(m_Combined);
}

void CFrameNode::DrawMeshes(IDirect3DDevice8* device, bool withMaterials)
{
    // Spares the transform change for frames that serve only as joints. The matrix must be fresh
    // from UpdateMatrices.
    if (!m_Meshes.m_FirstChild) return;
    device->SetTransform(D3DTS_WORLD, &m_Combined);
    for (CObject* m = m_Meshes.m_FirstChild; m; m = m->m_Next) {
        auto* mesh = static_cast<CMeshNode*>(m);
        if (withMaterials)
            mesh->Draw(device);
        else
            mesh->DrawGeometry();
    }
}

HRESULT CFrameNode::Draw(IDirect3DDevice8* device)
{
    DrawMeshes(device, true);
    for (CObject* c = m_FirstChild; c; c = c->m_Next) static_cast<CFrameNode*>(c)->Draw(device);
    return S_OK;
}

HRESULT CFrameNode::DrawGeometry(IDirect3DDevice8* device)
{
    DrawMeshes(device, false);
    for (CObject* c = m_FirstChild; c; c = c->m_Next)
        static_cast<CFrameNode*>(c)->DrawGeometry(device);
    return S_OK;
}

// Draws a matching frame with everything below it. The search goes on among the other branches, so
// several frames of one name are all drawn, while a null name draws nothing.
HRESULT CFrameNode::DrawNamed(IDirect3DDevice8* device, const char* name)
{
    if (name && m_Name == name) return Draw(device);
    for (CObject* c = m_FirstChild; c; c = c->m_Next)
        static_cast<CFrameNode*>(c)->DrawNamed(device, name);
    return E_FAIL;
}

HRESULT CFrameNode::DrawNamedOnly(IDirect3DDevice8* device, const char* name)
{
    // Unlike DrawNamed, this takes the frame's own meshes without the frames below it.
    if (name && m_Name == name) {
        DrawMeshes(device, true);
        return S_OK;
    }
    for (CObject* c = m_FirstChild; c; c = c->m_Next)
        static_cast<CFrameNode*>(c)->DrawNamedOnly(device, name);
    return E_FAIL;
}

HRESULT CFrameNode::DrawGeometryNamed(IDirect3DDevice8* device, const char* name)
{
    if (name && m_Name == name) return DrawGeometry(device);
    for (CObject* c = m_FirstChild; c; c = c->m_Next)
        static_cast<CFrameNode*>(c)->DrawGeometryNamed(device, name);
    return E_FAIL;
}

// ---- animations ----------------------------------------------------------------------------

HRESULT CAnimationNode::LoadKeyObject(const std::string& frameReference)
{
    // One animation drives one frame; a second reference fails, and with it the loading of the
    // model.
    if (m_HasTargetReference) return E_FAIL;
    m_HasTargetReference = true;
    m_TargetName = frameReference;
    return S_OK;
}

HRESULT CAnimationNode::LoadKey(IDirectXFileData* data)
{
    const GUID* type = TypeOf(data);
    // Animation options and the like are skipped as a success.
    if (!type || *type != TID_D3DRMAnimationKey) return S_OK;
    DWORD size = 0;
    void* bytes = nullptr;
    if (FAILED(data->GetData(nullptr, &size, &bytes)) || size < 8) return E_FAIL;
    const auto* p = static_cast<const uint8_t*>(bytes);
    uint32_t keyType, count;
    std::memcpy(&keyType, p, 4);
    std::memcpy(&count, p + 4, 4);
    p += 8;
    const size_t left = size - 8;
    // Each key takes at least 8 bytes, so 100 bytes can hold at most 12 keys and a larger count is
    // refused before reading. Refusing 0 keeps the lists non-empty for the back() calls below.
    if (count == 0 || count > left / 8) return E_FAIL;
    bool ok = false;
    uint32_t lastTime = 0;
    // Type 0 is rotation, 1 scale, 2 position and 4 a whole matrix. Each kind may come once per
    // node; a second list of the same kind is an error.
    switch (keyType) {
    case 0:
        if (!m_RotationKeys.empty()) return E_FAIL;
        ok = ReadKeys(p, left, count, 4, [&](uint32_t t, const float* v) {
            m_RotationKeys.push_back({t, v[1], v[2], v[3], v[0]});  // the file has w first
        });
        if (ok) lastTime = m_RotationKeys.back().time;
        break;
    case 1:
    case 2: {
        auto& keys = keyType == 1 ? m_ScaleKeys : m_PositionKeys;
        if (!keys.empty()) return E_FAIL;
        ok = ReadKeys(p, left, count, 3, [&](uint32_t t, const float* v) {
            keys.push_back({t, v[0], v[1], v[2]});
        });
        if (ok) lastTime = keys.back().time;
        break;
    }
    case 4:
        if (!m_MatrixKeys.empty()) return E_FAIL;
        ok = ReadKeys(p, left, count, 16, [&](uint32_t t, const float* v) {
            CMatrixKey key{t, {}};
            std::memcpy(key.m, v, sizeof key.m);
            m_MatrixKeys.push_back(key);
        });
        if (ok) lastTime = m_MatrixKeys.back().time;
        break;
    default:
        return E_FAIL;
    }
    if (!ok) return E_FAIL;
    // The longest kind decides; ModelAnimationLength reads this value.
    if (lastTime > m_LastTime) m_LastTime = lastTime;
    return S_OK;
}

void CAnimationNode::BindFrames(CFrameNode* root)
{
    // Runs once the whole file is read, as an animation may stand before the frame it names. If no
    // frame has the name, the target is null and SetTime leaves this node out.
    if (!m_TargetName.empty()) m_Target = root->Find(m_TargetName.c_str());
    for (CObject* c = m_FirstChild; c; c = c->m_Next)
        static_cast<CAnimationNode*>(c)->BindFrames(root);
}

void CAnimationNode::SetTime(uint32_t t)
{
    if (m_Target) {
        size_t prev, next;
        // Matrix keys win over the other kinds and are not blended: the nearer key is copied, so a
        // fraction of 0.3 takes the previous one and 0.7 the next.
        if (!m_MatrixKeys.empty()) {
            const float f = Bracket(m_MatrixKeys, t, prev, next);
            std::memcpy(static_cast<float*>(m_Target->m_Local),
                        m_MatrixKeys[f > 0.5f ? next : prev].m, sizeof(float) * 16);
        } else {
            D3DXMATRIX m, part;
            D3DXMatrixIdentity(&m);
            bool applied = false;
            if (!m_ScaleKeys.empty()) {
                // Bracket reduces t itself, so the kinds after this one and the child nodes go on
                // with the reduced time.
                const float f = Bracket(m_ScaleKeys, t, prev, next);
                const CPositionKey &a = m_ScaleKeys[prev], &b = m_ScaleKeys[next];
                // Straight-line blend: from 1 to 3 at a fraction of 0.25 gives 1.5.
                D3DXMatrixScaling(&part, a.x + (b.x - a.x) * f, a.y + (b.y - a.y) * f,
                                  a.z + (b.z - a.z) * f);
                D3DXMatrixMultiply(&m, &m, &part);
                applied = true;
            }
            if (!m_RotationKeys.empty()) {
                const float f = Bracket(m_RotationKeys, t, prev, next);
                const CRotationKey &a = m_RotationKeys[prev], &b = m_RotationKeys[next];
                // Negating x, y and z turns each key into its conjugate, the opposite rotation,
                // before the two are blended and made into a matrix.
                D3DXQUATERNION qa(-a.x, -a.y, -a.z, a.w), qb(-b.x, -b.y, -b.z, b.w), q;
                D3DXQuaternionSlerp(&q, &qa, &qb, f);
                D3DXMatrixRotationQuaternion(&part, &q);
                D3DXMatrixMultiply(&m, &m, &part);
                applied = true;
            }
            if (!m_PositionKeys.empty()) {
                const float f = Bracket(m_PositionKeys, t, prev, next);
                const CPositionKey &a = m_PositionKeys[prev], &b = m_PositionKeys[next];
                D3DXMatrixTranslation(&part, a.x + (b.x - a.x) * f, a.y + (b.y - a.y) * f,
                                      a.z + (b.z - a.z) * f);
                // Translation is multiplied in last, after scale and rotation; earlier, it would
                // itself be scaled and turned.
                D3DXMatrixMultiply(&m, &m, &part);
                m_Target->m_Local = m;
            } else if (applied) {
                // Without position keys the offset from the file is put back, or the frame would
                // jump to its parent's origin. A node with no keys at all leaves the local matrix
                // alone.
                const D3DXMATRIX& initial = m_Target->m_Initial;
                D3DXMatrixTranslation(&part, initial._41, initial._42, initial._43);
                D3DXMatrixMultiply(&m, &m, &part);
                m_Target->m_Local = m;
            }
        }
    }
    for (CObject* c = m_FirstChild; c; c = c->m_Next) static_cast<CAnimationNode*>(c)->SetTime(t);
}

CAnimationNode* CAnimationNode::FindSet(const char* name)
{
    if (!name) return nullptr;
    // Started at the animation root, this visits the root and then goes along its sets in file
    // order.
    CAnimationNode* node = this;
    while (node) {
        if (node->m_Name == name) return node;
        node = static_cast<CAnimationNode*>(node->m_Next ? node->m_Next : node->m_FirstChild);
    }
    return nullptr;
}

void CAnimationNode::SetTimeNamed(uint32_t time, const char* setName)
{
    // An unknown set leaves the pose as it was.
    if (CAnimationNode* set = FindSet(setName)) set->SetTime(time);
}

void CAnimationNode::SetTimeNamedForFrame(uint32_t time, const char* setName, const char* frameName)
{
    if (CAnimationNode* set = FindSet(setName)) set->SetTimeForFrame(time, frameName);
}

void CAnimationNode::SetTimeForFrame(uint32_t time, const char* frameName)
{
    if (!frameName) return;
    // Compares the name of the frame that is driven, not the node's own name.
    if (m_TargetName == frameName) SetTime(time);
    for (CObject* c = m_FirstChild; c; c = c->m_Next)
        static_cast<CAnimationNode*>(c)->SetTimeForFrame(time, frameName);
}

// ---- models --------------------------------------------------------------------------------

CSkinMesh::CSkinMesh() = default;

CSkinMesh::~CSkinMesh() = default;

HRESULT CSkinMesh::Load(IDirect3DDevice8* device, const char* fileName)
{
    if (!fileName || !fileName[0]) return E_FAIL;
    IDirectXFile* file = nullptr;
    if (FAILED(DirectXFileCreate(&file))) return E_FAIL;
    // The templates describe the standard .x object types, so they must be registered before the
    // file is opened.
    if (FAILED(
            file->RegisterTemplates(const_cast<char*>(D3DRM_XTEMPLATES), D3DRM_XTEMPLATE_BYTES))) {
        file->Release();
        return E_FAIL;
    }
    m_FileName = fileName;

    // Stays in this scope because the enumerator below reads straight from this memory.
    std::vector<BYTE> packed;
    {
        CZIPFile archive;
        // The packed model is preferred. When the archive or the entry cannot be read, the empty
        // buffer sends the loading to the loose file.
        if (SUCCEEDED(archive.Open(kModelArchive)) && FAILED(archive.Read(fileName, packed)))
            packed.clear();
    }
    IDirectXFileEnumObject* objects = nullptr;
    HRESULT hr;
    if (!packed.empty()) {
        DXFILELOADMEMORY memory{packed.data(), DWORD(packed.size())};
        hr = file->CreateEnumObject(&memory, DXFILELOAD_FROMMEMORY, &objects);
    } else {
        hr = file->CreateEnumObject(const_cast<char*>(fileName), DXFILELOAD_FROMFILE, &objects);
    }
    if (FAILED(hr)) {
        file->Release();
        return E_FAIL;
    }

    // A top-level object that fails ends the reading; such a model is refused as a whole.
    IDirectXFileData* data = nullptr;
    while (SUCCEEDED(hr) && SUCCEEDED(objects->GetNextDataObject(&data))) {
        hr = m_Root.LoadFrame(data, device, this);
        data->Release();
    }
    objects->Release();
    file->Release();
    // What was read so far stays in the trees until the model is deleted, which the manager does
    // on failure.
    if (FAILED(hr)) return E_FAIL;
    Link();
    return S_OK;
}

void CSkinMesh::Link() { m_AnimationRoot.BindFrames(&m_Root); }

HRESULT CSkinMesh::LoadAnimationSet(IDirectXFileData* data)
{
    // Handed to the animation root before it is filled, so a failed load does not lose it.
    auto* set = new CAnimationNode();
    m_AnimationRoot.AppendChild(set);
    set->m_Name = NameOf(data);
    return ForEachChild(data, [&](IDirectXFileObject* child) -> HRESULT {
        IDirectXFileData* childData = AsData(child);
        if (!childData) return S_OK;
        const GUID* type = TypeOf(childData);
        HRESULT hr = S_OK;
        if (type && *type == TID_D3DRMAnimation) hr = LoadAnimation(childData, set);
        childData->Release();
        return hr;
    });
}

HRESULT CSkinMesh::LoadAnimation(IDirectXFileData* data, CAnimationNode* parent)
{
    auto* node = new CAnimationNode();
    (parent ? parent : &m_AnimationRoot)->AppendChild(node);
    // Data children are key lists. A child that is not data is taken as the reference whose name
    // tells which frame to drive.
    return ForEachChild(data, [&](IDirectXFileObject* child) -> HRESULT {
        if (IDirectXFileData* childData = AsData(child)) {
            const HRESULT hr = node->LoadKey(childData);
            childData->Release();
            return hr;
        }
        return node->LoadKeyObject(NameOf(child));  // the frame reference
    });
}

// Every draw call below comes through here first, so one cached model can be drawn at many places
// in a frame and a new time takes effect without a further call.
void CSkinMesh::PrepareMatrices(const D3DXMATRIX& world) { m_Root.UpdateMatrices(world); }

HRESULT CSkinMesh::Draw(IDirect3DDevice8* device, const D3DXMATRIX& world)
{
    PrepareMatrices(world);
    return m_Root.Draw(device);
}

HRESULT CSkinMesh::DrawNamed(IDirect3DDevice8* device, const D3DXMATRIX& world,
                             const char* frameName)
{
    PrepareMatrices(world);
    return m_Root.DrawNamed(device, frameName);
}

HRESULT CSkinMesh::DrawNamedOnly(IDirect3DDevice8* device, const D3DXMATRIX& world,
                                 const char* frameName)
{
    PrepareMatrices(world);
    return m_Root.DrawNamedOnly(device, frameName);
}

HRESULT CSkinMesh::DrawGeometry(IDirect3DDevice8* device, const D3DXMATRIX& world)
{
    PrepareMatrices(world);
    return m_Root.DrawGeometry(device);
}

HRESULT CSkinMesh::DrawGeometryNamed(IDirect3DDevice8* device, const D3DXMATRIX& world,
                                     const char* frameName)
{
    PrepareMatrices(world);
    return m_Root.DrawGeometryNamed(device, frameName);
}

// ---- the model cache -----------------------------------------------------------------------

CSkinMeshManager::~CSkinMeshManager() { Clear(); }

CSkinMesh* CSkinMeshManager::Get(const char* name, IDirect3DDevice8* device)
{
    if (!name) return nullptr;
    const std::string key = ToLowerCopy(name);
    auto it = m_Models.find(key);
    if (it != m_Models.end()) return it->second;
    // A model that fails is not remembered, so the next request tries it again.
    return Load(key.c_str(), device);
}

CSkinMesh* CSkinMeshManager::Load(const char* name, IDirect3DDevice8* device)
{
    if (!name) return nullptr;
    const std::string key = ToLowerCopy(name);
    // The model and the textures it names are found from the model folder; the folder is the
    // file layer's current folder, put back afterwards.
    // The game folder may lie deeper than MAX_PATH: ask again with the size it needs, and
    // leave the folder alone when it cannot be read back, so it is never lost.
    std::string previous(MAX_PATH, '\0');
    // On success the length excludes the closing null; when the buffer is too small it is the size
    // needed, null included. A folder of 300 characters gives 301, and the second call then gives
    // 300, which is below the new size.
    DWORD length = GetCurrentDirectoryA(DWORD(previous.size()), previous.data());
    if (length >= previous.size()) {
        previous.assign(length, '\0');
        length = GetCurrentDirectoryA(DWORD(previous.size()), previous.data());
    }
    const bool known = length > 0 && length < previous.size();
    previous.resize(known ? length : 0);
    // If the folder was not changed, the model is still tried by its bare name from the current
    // one.
    const bool moved = known && SetCurrentDirectoryA(kModelFolder);
    auto* model = new CSkinMesh();
    const HRESULT hr = model->Load(device, key.c_str());
    // Put back before the result is looked at, so a failed model leaves the folder as it was too.
    if (moved) SetCurrentDirectoryA(previous.c_str());
    if (FAILED(hr)) {
        delete model;
        return nullptr;
    }
    m_Models[key] = model;
    return model;
}

HRESULT CSkinMeshManager::PreloadAll(IDirect3DDevice8* device)
{
    std::vector<std::string> names;
    {
        CZIPFile archive;
        if (SUCCEEDED(archive.ForEachEntry(kModelArchive,
                                           [&](const std::string& n) { names.push_back(n); }))) {
            // Closed before the loading starts, because each model opens the archive for itself.
            archive.Close();
            // A model that cannot be loaded does not stop the others or change the result.
            for (const std::string& n : names) Get(n.c_str(), device);
            return S_OK;
        }
    }
    WIN32_FIND_DATAA found;
    HANDLE find = FindFirstFileA("Data/SkinMeshes/*.x", &found);
    if (find == INVALID_HANDLE_VALUE) return E_FAIL;
    do {
        // Only the bare file name is kept, since Load changes to the model folder itself.
        if (!(found.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY)) names.push_back(found.cFileName);
    } while (FindNextFileA(find, &found));
    FindClose(find);
    if (names.empty()) return E_FAIL;
    for (const std::string& n : names) Get(n.c_str(), device);
    return S_OK;
}

void CSkinMeshManager::Clear()
{
    // The cache owns the models, so pointers obtained from Get end here.
    for (auto& entry : m_Models) delete entry.second;
    m_Models.clear();
}

namespace {

uint32_t FirstLastTimeBelow(const CObject* node)
{
    // Looks at a child first and then below it, before going on to the next child; nodes whose
    // time is 0 are passed over.
    for (const CObject* child = node->m_FirstChild; child; child = child->m_Next) {
        if (const auto* animation = dynamic_cast<const CAnimationNode*>(child))
            if (animation->m_LastTime != 0) return animation->m_LastTime;
        if (uint32_t below = FirstLastTimeBelow(child)) return below;
    }
    return 0;
}

}  // namespace

uint32_t ModelAnimationLength(const CSkinMesh* mesh)
{
    // The first time found above 0 counts, not the longest: with animations ending at 4800 and
    // 9600, in that order, the answer is 4800. A model without keys, or no model, gives 0, so
    // callers must not divide by it unchecked.
    if (!mesh) return 0;
    if (mesh->m_AnimationRoot.m_LastTime != 0) return mesh->m_AnimationRoot.m_LastTime;
    return FirstLastTimeBelow(&mesh->m_AnimationRoot);
}
