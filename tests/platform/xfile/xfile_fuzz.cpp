/*
 * Loads arbitrary bytes as an .x file and, when they parse, walks the object tree, so the fuzzer
 * also reaches the code that hands out data, names and children. No results are compared: what
 * counts is that nothing crashes or hangs.
 */
#include "platform/xfile/dxfile.h"

#include <cstddef>
#include <cstdint>

namespace {

void Walk(IDirectXFileData* data, int depth)
{
    DWORD size = 0;
    void* bytes = nullptr;
    data->GetData(nullptr, &size, &bytes);
    char name[64];
    DWORD nameSize = sizeof name;
    data->GetName(name, &nameSize);
    IDirectXFileObject* child = nullptr;
    // Bounds the recursion: at depth 100 no more children are fetched.
    while (depth < 100 && SUCCEEDED(data->GetNextObject(&child))) {
        IDirectXFileData* sub = nullptr;
        // A reference fails this query and is released without being followed.
        if (SUCCEEDED(
                child->QueryInterface(IID_IDirectXFileData, reinterpret_cast<void**>(&sub)))) {
            Walk(sub, depth + 1);
            sub->Release();
        }
        child->Release();
    }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    IDirectXFile* file = nullptr;
    DirectXFileCreate(&file);
    file->RegisterTemplates(const_cast<char*>(D3DRM_XTEMPLATES), D3DRM_XTEMPLATE_BYTES);
    DXFILELOADMEMORY memory{const_cast<uint8_t*>(data), DWORD(size)};
    IDirectXFileEnumObject* objects = nullptr;
    if (SUCCEEDED(file->CreateEnumObject(&memory, DXFILELOAD_FROMMEMORY, &objects))) {
        IDirectXFileData* top = nullptr;
        while (SUCCEEDED(objects->GetNextDataObject(&top))) {
            Walk(top, 0);
            top->Release();
        }
        objects->Release();
    }
    file->Release();
    return 0;
}
