// The file interface's objects over the parsed tree. Every object handed out keeps the parsed
// file and the template set alive, so data pointers stay valid after the enumerator and the
// file object are released, in whatever order the caller releases them.

#include "platform/xfile/dxfile.h"
#include "platform/xfile/src/xfile_parser.h"
#include "platform/win32/paths.h"

#include <atomic>
#include <cstdio>
#include <cstring>
#include <vector>

// Serves .X data to callers as reference-counted objects over a parsed tree. Templates registered
// on the file object are handed to the parser when an enumerator is made, and the source is parsed
// at that point. The enumerator then walks the top-level objects, each of those walks its own
// children, and a child is either data or a reference that resolves to data. Walks run forward
// through a cursor held in the wrapper, so two wrappers over one tree node advance independently.
// The GUID constants and the template text must agree, since callers recognise objects by template
// GUID.
const GUID IID_IDirectXFileData = {
    0x3D82AB44, 0x62DA, 0x11CF, {0xAB, 0x39, 0x00, 0x20, 0xAF, 0x71, 0xE4, 0x01}};
const GUID IID_IDirectXFileDataReference = {
    0x3D82AB45, 0x62DA, 0x11CF, {0xAB, 0x39, 0x00, 0x20, 0xAF, 0x71, 0xE4, 0x01}};
const GUID IID_IDirectXFileBinary = {
    0x3D82AB46, 0x62DA, 0x11CF, {0xAB, 0x39, 0x00, 0x20, 0xAF, 0x71, 0xE4, 0x01}};

// The template GUIDs fall into two families with a fixed tail, so only the first two fields vary.
// The tail here ends in 0x33 where the interface ids above end in 0x01; TID_D3DRMMesh and
// IID_IDirectXFileData differ in nothing but that byte.
#define ZN_RM_GUID(name, a, b)                                                                     \
    const GUID name = {a, b, 0x11CF, {0xAB, 0x39, 0x00, 0x20, 0xAF, 0x71, 0xE4, 0x33}}
#define ZN_RM2_GUID(name, a, b)                                                                    \
    const GUID name = {a, b, 0x11CF, {0x8F, 0x52, 0x00, 0x40, 0x33, 0x35, 0x94, 0xA3}}
ZN_RM_GUID(TID_D3DRMHeader, 0x3D82AB43, 0x62DA);
ZN_RM_GUID(TID_D3DRMMesh, 0x3D82AB44, 0x62DA);
ZN_RM_GUID(TID_D3DRMFrame, 0x3D82AB46, 0x62DA);
ZN_RM_GUID(TID_D3DRMMaterial, 0x3D82AB4D, 0x62DA);
ZN_RM_GUID(TID_D3DRMAnimation, 0x3D82AB4F, 0x62DA);
ZN_RM_GUID(TID_D3DRMAnimationSet, 0x3D82AB50, 0x62DA);
ZN_RM_GUID(TID_D3DRMVector, 0x3D82AB5E, 0x62DA);
ZN_RM_GUID(TID_D3DRMMeshFace, 0x3D82AB5F, 0x62DA);
ZN_RM2_GUID(TID_D3DRMMeshTextureCoords, 0xF6F23F40, 0x7686);
ZN_RM2_GUID(TID_D3DRMFrameTransformMatrix, 0xF6F23F41, 0x7686);
ZN_RM2_GUID(TID_D3DRMMeshMaterialList, 0xF6F23F42, 0x7686);
ZN_RM2_GUID(TID_D3DRMMeshNormals, 0xF6F23F43, 0x7686);
ZN_RM2_GUID(TID_D3DRMCoords2d, 0xF6F23F44, 0x7686);
ZN_RM2_GUID(TID_D3DRMMatrix4x4, 0xF6F23F45, 0x7686);
ZN_RM2_GUID(TID_D3DRMColorRGBA, 0x35FF44E0, 0x6C7C);
ZN_RM2_GUID(TID_D3DRMColorRGB, 0xD3E16E81, 0x7835);
ZN_RM2_GUID(TID_D3DRMIndexedColor, 0x1630B820, 0x7842);
ZN_RM2_GUID(TID_D3DRMMeshVertexColors, 0x1630B821, 0x7842);
ZN_RM2_GUID(TID_D3DRMTextureFilename, 0xA42790E1, 0x7810);
ZN_RM2_GUID(TID_D3DRMBoolean, 0x4885AE61, 0x78E8);
ZN_RM2_GUID(TID_D3DRMBoolean2d, 0x4885AE63, 0x78E8);
ZN_RM2_GUID(TID_D3DRMMeshFaceWraps, 0x4885AE62, 0x78E8);
ZN_RM2_GUID(TID_D3DRMAnimationKey, 0x10DD46A8, 0x775B);
ZN_RM2_GUID(TID_D3DRMFloatKeys, 0x10DD46A9, 0x775B);
ZN_RM2_GUID(TID_D3DRMTimedFloatKeys, 0xF406B180, 0x7B3B);
ZN_RM2_GUID(TID_D3DRMAnimationOptions, 0xE2BF56C0, 0x840F);

// GetType returns the GUID of an object's template, so a GUID changed here must change in the
// matching TID constant too. Each template stands after the ones its members name, such as
// ColorRGBA before IndexedColor; keep that order when adding one.
const char D3DRM_XTEMPLATES[] =
    "xof 0302txt 0032\n"
    "template Header { <3D82AB43-62DA-11cf-AB39-0020AF71E433> WORD major; WORD minor; DWORD flags; "
    "}\n"
    "template Vector { <3D82AB5E-62DA-11cf-AB39-0020AF71E433> FLOAT x; FLOAT y; FLOAT z; }\n"
    "template Coords2d { <F6F23F44-7686-11cf-8F52-0040333594A3> FLOAT u; FLOAT v; }\n"
    "template Matrix4x4 { <F6F23F45-7686-11cf-8F52-0040333594A3> array FLOAT matrix[16]; }\n"
    "template ColorRGBA { <35FF44E0-6C7C-11cf-8F52-0040333594A3> FLOAT red; FLOAT green; FLOAT "
    "blue; FLOAT alpha; }\n"
    "template ColorRGB { <D3E16E81-7835-11cf-8F52-0040333594A3> FLOAT red; FLOAT green; FLOAT "
    "blue; }\n"
    "template IndexedColor { <1630B820-7842-11cf-8F52-0040333594A3> DWORD index; ColorRGBA "
    "indexColor; }\n"
    "template Boolean { <4885AE61-78E8-11cf-8F52-0040333594A3> WORD truefalse; }\n"
    "template Boolean2d { <4885AE63-78E8-11cf-8F52-0040333594A3> Boolean u; Boolean v; }\n"
    "template MaterialWrap { <4885AE60-78E8-11cf-8F52-0040333594A3> Boolean u; Boolean v; }\n"
    "template TextureFilename { <A42790E1-7810-11cf-8F52-0040333594A3> STRING filename; }\n"
    "template Material { <3D82AB4D-62DA-11cf-AB39-0020AF71E433> ColorRGBA faceColor; FLOAT power;"
    " ColorRGB specularColor; ColorRGB emissiveColor; [...] }\n"
    "template MeshFace { <3D82AB5F-62DA-11cf-AB39-0020AF71E433> DWORD nFaceVertexIndices;"
    " array DWORD faceVertexIndices[nFaceVertexIndices]; }\n"
    "template MeshFaceWraps { <4885AE62-78E8-11cf-8F52-0040333594A3> DWORD nFaceWrapValues;"
    " array Boolean2d faceWrapValues[nFaceWrapValues]; }\n"
    "template MeshTextureCoords { <F6F23F40-7686-11cf-8F52-0040333594A3> DWORD nTextureCoords;"
    " array Coords2d textureCoords[nTextureCoords]; }\n"
    "template MeshMaterialList { <F6F23F42-7686-11cf-8F52-0040333594A3> DWORD nMaterials;"
    " DWORD nFaceIndexes; array DWORD faceIndexes[nFaceIndexes]; [Material "
    "<3D82AB4D-62DA-11cf-AB39-0020AF71E433>] }\n"
    "template MeshNormals { <F6F23F43-7686-11cf-8F52-0040333594A3> DWORD nNormals;"
    " array Vector normals[nNormals]; DWORD nFaceNormals; array MeshFace "
    "faceNormals[nFaceNormals]; }\n"
    "template MeshVertexColors { <1630B821-7842-11cf-8F52-0040333594A3> DWORD nVertexColors;"
    " array IndexedColor vertexColors[nVertexColors]; }\n"
    "template Mesh { <3D82AB44-62DA-11cf-AB39-0020AF71E433> DWORD nVertices;"
    " array Vector vertices[nVertices]; DWORD nFaces; array MeshFace faces[nFaces]; [...] }\n"
    "template FrameTransformMatrix { <F6F23F41-7686-11cf-8F52-0040333594A3> Matrix4x4 frameMatrix; "
    "}\n"
    "template Frame { <3D82AB46-62DA-11cf-AB39-0020AF71E433> [...] }\n"
    "template FloatKeys { <10DD46A9-775B-11cf-8F52-0040333594A3> DWORD nValues; array FLOAT "
    "values[nValues]; }\n"
    "template TimedFloatKeys { <F406B180-7B3B-11cf-8F52-0040333594A3> DWORD time; FloatKeys "
    "tfkeys; }\n"
    "template AnimationKey { <10DD46A8-775B-11cf-8F52-0040333594A3> DWORD keyType; DWORD nKeys;"
    " array TimedFloatKeys keys[nKeys]; }\n"
    "template AnimationOptions { <E2BF56C0-840F-11cf-8F52-0040333594A3> DWORD openclosed;"
    " DWORD positionquality; }\n"
    "template Animation { <3D82AB4F-62DA-11cf-AB39-0020AF71E433> [...] }\n"
    "template AnimationSet { <3D82AB50-62DA-11cf-AB39-0020AF71E433> [Animation "
    "<3D82AB4F-62DA-11cf-AB39-0020AF71E433>] }\n";
// Leaves out the terminating zero of the literal. RegisterTemplates also compares against this
// size to recognise the standard text.
const DWORD D3DRM_XTEMPLATE_BYTES = sizeof(D3DRM_XTEMPLATES) - 1;

namespace zn::xfile {
namespace {

// Passed by value into each wrapper, which costs two reference count increments. The file pointer
// matters to references as well: they hold their target weakly, and the parsed file is what keeps
// it there to be resolved.
struct Shared {
    std::shared_ptr<TemplateSet> templates;
    std::shared_ptr<ParsedFile> file;
};

// The count starts at 1, and that first reference belongs to whoever receives the new object.
// Objects must therefore come from new, as the last Release deletes them.
template <typename Interface> class RefCounted : public Interface {
public:
    ULONG AddRef() override { return ULONG(++m_refs); }
    ULONG Release() override
    {
        // The new count is kept in a local because m_refs may not be read once the object has been
        // deleted.
        const ULONG left = ULONG(--m_refs);
        if (left == 0) delete this;
        return left;
    }

private:
    std::atomic<long> m_refs{1};
};

// Call with a null name to learn the size, then again with a buffer. The name "Box" reports 4, its
// three letters and the terminator. An unnamed object reports 0 rather than 1, yet still writes a
// terminator when the buffer has room.
HRESULT CopyName(const std::string& text, LPSTR name, DWORD* size)
{
    if (!size) return DXFILEERR_BADVALUE;
    if (text.empty()) {
        if (name && *size > 0) name[0] = '\0';
        *size = 0;
        return DXFILE_OK;
    }
    const DWORD needed = DWORD(text.size() + 1);
    if (!name) {
        *size = needed;
        return DXFILE_OK;
    }
    // A buffer that is too small gets nothing, not a shortened name, and *size keeps the caller's
    // value.
    if (*size < needed) return DXFILEERR_BADVALUE;
    std::memcpy(name, text.c_str(), needed);
    *size = needed;
    return DXFILE_OK;
}

class FileData final : public RefCounted<IDirectXFileData> {
public:
    FileData(Shared shared, std::shared_ptr<DataObject> object)
        : m_shared(std::move(shared)),
          m_object(std::move(object))
    {
    }

    HRESULT QueryInterface(const GUID& iid, void** object) override
    {
        if (!object) return E_POINTER;
        // Only the exact interface id is answered. Callers rely on this to tell a data child from
        // a reference, by asking for one and then the other.
        if (iid == IID_IDirectXFileData) {
            AddRef();
            *object = static_cast<IDirectXFileData*>(this);
            return S_OK;
        }
        *object = nullptr;
        return E_NOINTERFACE;
    }
    HRESULT GetName(LPSTR name, DWORD* size) override
    {
        return CopyName(m_object->name, name, size);
    }
    HRESULT GetId(GUID* id) override
    {
        if (!id) return DXFILEERR_BADVALUE;
        *id = m_object->id;
        return DXFILE_OK;
    }
    HRESULT GetData(LPCSTR member, DWORD* size, void** data) override
    {
        if (!size || !data) return DXFILEERR_BADVALUE;
        // The pointers handed out lead straight into the tree and are not copies, so every wrapper
        // of this object sees the same bytes.
        auto& bytes = m_object->bytes;
        if (!member) {
            *size = DWORD(bytes.size());
            *data = bytes.empty() ? nullptr : bytes.data();
            return DXFILE_OK;
        }
        // A span gives a member's place within the object's bytes: offset 4 and size 24 yield
        // bytes.data() + 4 and 24. A member that exists but is empty succeeds with size 0 and
        // null, while an unknown name fails, so the two can be told apart.
        for (const auto& span : m_object->members) {
            if (span.name == member) {
                *size = DWORD(span.size);
                *data = span.size ? bytes.data() + span.offset : nullptr;
                return DXFILE_OK;
            }
        }
        return DXFILEERR_BADDATAREFERENCE;
    }
    HRESULT GetType(const GUID** type) override
    {
        // Hands out an address inside the object's type, so the caller must not free it or use it
        // after releasing this object.
        if (!type) return DXFILEERR_BADVALUE;
        *type = &m_object->type->guid;
        return DXFILE_OK;
    }
    HRESULT GetNextObject(IDirectXFileObject** child) override;

private:
    Shared m_shared;
    std::shared_ptr<DataObject> m_object;
    // Index of the next child to hand out. Nothing sets it back, so a second walk needs a new
    // wrapper.
    size_t m_next = 0;
};

class FileReference final : public RefCounted<IDirectXFileDataReference> {
public:
    FileReference(Shared shared, const Child& child) : m_shared(std::move(shared)), m_child(child)
    {
    }

    HRESULT QueryInterface(const GUID& iid, void** object) override
    {
        if (!object) return E_POINTER;
        if (iid == IID_IDirectXFileDataReference) {
            AddRef();
            *object = static_cast<IDirectXFileDataReference*>(this);
            return S_OK;
        }
        *object = nullptr;
        return E_NOINTERFACE;
    }
    HRESULT GetName(LPSTR name, DWORD* size) override
    {
        return CopyName(m_child.referenceName, name, size);
    }
    HRESULT GetId(GUID* id) override
    {
        if (!id) return DXFILEERR_BADVALUE;
        *id = m_child.referenceGuid;
        return DXFILE_OK;
    }
    HRESULT Resolve(IDirectXFileData** data) override
    {
        if (!data) return DXFILEERR_BADVALUE;
        // The target is held weakly, so it is locked before use. Each call wraps it in a new
        // FileData with its own reference and a cursor at 0, which lets a node referenced twice be
        // walked twice.
        auto target = m_child.target.lock();
        if (!target) {
            *data = nullptr;
            return DXFILEERR_BADDATAREFERENCE;
        }
        *data = new FileData(m_shared, std::move(target));
        return DXFILE_OK;
    }

private:
    Shared m_shared;
    Child m_child;
};

// Defined after FileReference because the two classes create each other. The caller owns the
// returned child and must release it; at the end of the list *child is null.
HRESULT FileData::GetNextObject(IDirectXFileObject** child)
{
    if (!child) return DXFILEERR_BADVALUE;
    *child = nullptr;
    if (m_next >= m_object->children.size()) return DXFILEERR_NOMOREOBJECTS;
    const Child& c = m_object->children[m_next++];
    if (c.isReference)
        *child = new FileReference(m_shared, c);
    else
        *child = new FileData(m_shared, c.data);
    return DXFILE_OK;
}

// Hands out top-level objects only; nested ones are reached through GetNextObject on their parent.
class EnumObject final : public RefCounted<IDirectXFileEnumObject> {
public:
    explicit EnumObject(Shared shared) : m_shared(std::move(shared)) {}
    HRESULT GetNextDataObject(IDirectXFileData** data) override
    {
        if (!data) return DXFILEERR_BADVALUE;
        *data = nullptr;
        if (m_next >= m_shared.file->objects.size()) return DXFILEERR_NOMOREOBJECTS;
        *data = new FileData(m_shared, m_shared.file->objects[m_next++]);
        return DXFILE_OK;
    }

private:
    Shared m_shared;
    size_t m_next = 0;
};

bool ReadWholeFile(const char* name, std::vector<uint8_t>& bytes)
{
    FILE* f = zn::win32::OpenPlainFile(zn::win32::ResolvePathA(name), "rb");
    if (!f) return false;
    bool ok = std::fseek(f, 0, SEEK_END) == 0;
    long length = ok ? std::ftell(f) : -1;
    // A length of -1 from ftell marks an error. The upper bound is 256 << 20, or 268435456 bytes,
    // and a file of exactly that size still passes.
    ok = ok && length >= 0 && size_t(length) <= (256u << 20) && std::fseek(f, 0, SEEK_SET) == 0;
    if (ok) {
        bytes.resize(size_t(length));
        // An empty file counts as read, without calling fread on a vector that may have no
        // storage.
        ok = bytes.empty() || std::fread(bytes.data(), 1, bytes.size(), f) == bytes.size();
    }
    std::fclose(f);
    return ok;
}

const std::shared_ptr<const TemplateSet>& StandardTemplates()
{
    // The static is initialised once, even when several threads arrive together. A failed parse is
    // remembered as null and is not tried again.
    static const std::shared_ptr<const TemplateSet> standard = [] {
        auto set = std::make_shared<TemplateSet>();
        const auto* text = reinterpret_cast<const uint8_t*>(D3DRM_XTEMPLATES);
        return SUCCEEDED(ParseTemplates(text, D3DRM_XTEMPLATE_BYTES, *set))
                   ? std::shared_ptr<const TemplateSet>(std::move(set))
                   : nullptr;
    }();
    return standard;
}

class DirectXFile final : public RefCounted<IDirectXFile> {
public:
    HRESULT CreateEnumObject(LPVOID source, DXFILELOADOPTIONS options,
                             IDirectXFileEnumObject** enumObject) override
    {
        if (!enumObject || !source) return DXFILEERR_BADVALUE;
        *enumObject = nullptr;
        // These bytes are freed when the call returns, so nothing in the parsed tree may point
        // into them.
        std::vector<uint8_t> owned;
        const uint8_t* data = nullptr;
        size_t size = 0;
        if (options == DXFILELOAD_FROMFILE) {
            // Every read failure ends up as this one code, be it a missing file, a short read or a
            // file over the size limit.
            if (!ReadWholeFile(static_cast<const char*>(source), owned)) return DXFILEERR_NOTFOUND;
            data = owned.data();
            size = owned.size();
        } else if (options == DXFILELOAD_FROMMEMORY) {
            const auto* memory = static_cast<const DXFILELOADMEMORY*>(source);
            // A null block is accepted only with size 0, and the parser then decides what to make
            // of empty input.
            if (!memory->lpMemory && memory->dSize) return DXFILEERR_BADVALUE;
            data = static_cast<const uint8_t*>(memory->lpMemory);
            size = memory->dSize;
        } else {
            return DXFILEERR_BADVALUE;
        }
        auto file = std::make_shared<ParsedFile>();
        // The enumerator is created only after a successful parse, so on failure *enumObject stays
        // null. It shares this object's template set rather than a copy, and later registrations
        // go into the same set.
        HRESULT hr = ParseXFile(data, size, *m_templates, *file);
        if (FAILED(hr)) return hr;
        *enumObject = new EnumObject({m_templates, file});
        return DXFILE_OK;
    }

    HRESULT RegisterTemplates(LPVOID data, DWORD size) override
    {
        if (!data) return DXFILEERR_BADVALUE;
        // Every model load registers the standard declarations first: they are parsed once for
        // the process and shared, as a level loads dozens of models.
        if (data == D3DRM_XTEMPLATES && size == D3DRM_XTEMPLATE_BYTES) {
            // The match is by address and size, so a caller's own copy of the same text takes the
            // ordinary parsing path below.
            const std::shared_ptr<const TemplateSet>& standard = StandardTemplates();
            if (!standard) return DXFILEERR_BADFILE;
            // The standard set is const and shared across file objects. Further templates go into
            // this object's own set and must never be written to the shared one.
            m_templates->Inherit(standard);
            return DXFILE_OK;
        }
        return ParseTemplates(static_cast<const uint8_t*>(data), size, *m_templates);
    }

private:
    std::shared_ptr<TemplateSet> m_templates = std::make_shared<TemplateSet>();
};

}  // namespace
}  // namespace zn::xfile

HRESULT DirectXFileCreate(LPDIRECTXFILE* file)
{
    // The new object carries one reference, which the caller must release.
    if (!file) return DXFILEERR_BADVALUE;
    *file = new zn::xfile::DirectXFile();
    return DXFILE_OK;
}
