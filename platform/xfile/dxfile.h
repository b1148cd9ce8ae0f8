// The DirectX file interface as the model loader uses it: .X files in text, binary and
// compressed form, enumerated as trees of data objects typed by template GUIDs.
#pragma once

#include "platform/win32/guiddef.h"
#include "platform/win32/windows.h"

typedef DWORD DXFILELOADOPTIONS;
#define DXFILELOAD_FROMFILE 0x00
#define DXFILELOAD_FROMRESOURCE 0x01
#define DXFILELOAD_FROMMEMORY 0x02

struct DXFILELOADMEMORY {
    LPVOID lpMemory;
    DWORD dSize;
};

#define DXFILE_OK 0
#define DXFILEERR_BADOBJECT ((HRESULT)0x88760352)
#define DXFILEERR_BADVALUE ((HRESULT)0x88760353)
#define DXFILEERR_BADTYPE ((HRESULT)0x88760354)
#define DXFILEERR_NOTFOUND ((HRESULT)0x88760356)
#define DXFILEERR_BADFILETYPE ((HRESULT)0x8876035C)
#define DXFILEERR_BADFILEVERSION ((HRESULT)0x8876035D)
#define DXFILEERR_BADFILEFLOATSIZE ((HRESULT)0x8876035E)
#define DXFILEERR_BADFILE ((HRESULT)0x88760360)
#define DXFILEERR_PARSEERROR ((HRESULT)0x88760361)
#define DXFILEERR_BADARRAYSIZE ((HRESULT)0x88760363)
#define DXFILEERR_BADDATAREFERENCE ((HRESULT)0x88760364)
#define DXFILEERR_NOMOREOBJECTS ((HRESULT)0x88760365)
#define DXFILEERR_NOMOREDATA ((HRESULT)0x88760367)
#define DXFILEERR_BADCACHEFILE ((HRESULT)0x88760368)
#define DXFILEERR_BADINTRINSICS ((HRESULT)0x8876036B)
#define DXFILEERR_NOTEMPLATE ((HRESULT)0x8876036D)

// Interface ids for QueryInterface on the objects GetNextObject hands out.
extern const GUID IID_IDirectXFileData;
extern const GUID IID_IDirectXFileDataReference;
extern const GUID IID_IDirectXFileBinary;

// The standard templates.
extern const GUID TID_D3DRMHeader;
extern const GUID TID_D3DRMVector;
extern const GUID TID_D3DRMCoords2d;
extern const GUID TID_D3DRMMatrix4x4;
extern const GUID TID_D3DRMColorRGBA;
extern const GUID TID_D3DRMColorRGB;
extern const GUID TID_D3DRMIndexedColor;
extern const GUID TID_D3DRMBoolean;
extern const GUID TID_D3DRMBoolean2d;
extern const GUID TID_D3DRMMaterial;
extern const GUID TID_D3DRMTextureFilename;
extern const GUID TID_D3DRMMeshFace;
extern const GUID TID_D3DRMMeshFaceWraps;
extern const GUID TID_D3DRMMeshTextureCoords;
extern const GUID TID_D3DRMMeshNormals;
extern const GUID TID_D3DRMMeshVertexColors;
extern const GUID TID_D3DRMMeshMaterialList;
extern const GUID TID_D3DRMMesh;
extern const GUID TID_D3DRMFrameTransformMatrix;
extern const GUID TID_D3DRMFrame;
extern const GUID TID_D3DRMFloatKeys;
extern const GUID TID_D3DRMTimedFloatKeys;
extern const GUID TID_D3DRMAnimationKey;
extern const GUID TID_D3DRMAnimationOptions;
extern const GUID TID_D3DRMAnimation;
extern const GUID TID_D3DRMAnimationSet;

// The standard template declarations, in the text form, for RegisterTemplates.
extern const char D3DRM_XTEMPLATES[];
extern const DWORD D3DRM_XTEMPLATE_BYTES;

struct IDirectXFileObject {
    virtual ULONG AddRef() = 0;
    virtual ULONG Release() = 0;
    virtual HRESULT QueryInterface(const GUID& iid, void** object) = 0;
    // Copies the name with its terminator; *size is the buffer size in, the needed size out.
    virtual HRESULT GetName(LPSTR name, DWORD* size) = 0;
    virtual HRESULT GetId(GUID* id) = 0;

protected:
    virtual ~IDirectXFileObject() = default;
};

struct IDirectXFileData : IDirectXFileObject {
    // The whole object's data (member null) or one top-level member's. Strings are held as
    // pointers to text the object owns; the bytes stay valid while the object lives.
    virtual HRESULT GetData(LPCSTR member, DWORD* size, void** data) = 0;
    virtual HRESULT GetType(const GUID** type) = 0;
    // The next child: a data object or a reference; DXFILEERR_NOMOREOBJECTS at the end.
    virtual HRESULT GetNextObject(IDirectXFileObject** child) = 0;
};

struct IDirectXFileDataReference : IDirectXFileObject {
    virtual HRESULT Resolve(IDirectXFileData** data) = 0;
};

struct IDirectXFileBinary : IDirectXFileObject {
    virtual HRESULT GetSize(DWORD* size) = 0;
};

struct IDirectXFileEnumObject {
    virtual ULONG AddRef() = 0;
    virtual ULONG Release() = 0;
    virtual HRESULT GetNextDataObject(IDirectXFileData** data) = 0;

protected:
    virtual ~IDirectXFileEnumObject() = default;
};

struct IDirectXFile {
    virtual ULONG AddRef() = 0;
    virtual ULONG Release() = 0;
    // source: a file name for DXFILELOAD_FROMFILE, a DXFILELOADMEMORY* for FROMMEMORY.
    virtual HRESULT CreateEnumObject(LPVOID source, DXFILELOADOPTIONS options,
                                     IDirectXFileEnumObject** enumObject) = 0;
    virtual HRESULT RegisterTemplates(LPVOID data, DWORD size) = 0;

protected:
    virtual ~IDirectXFile() = default;
};

typedef IDirectXFile* LPDIRECTXFILE;
typedef IDirectXFileEnumObject* LPDIRECTXFILEENUMOBJECT;
typedef IDirectXFileObject* LPDIRECTXFILEOBJECT;
typedef IDirectXFileData* LPDIRECTXFILEDATA;
typedef IDirectXFileDataReference* LPDIRECTXFILEDATAREFERENCE;

HRESULT DirectXFileCreate(LPDIRECTXFILE* file);
