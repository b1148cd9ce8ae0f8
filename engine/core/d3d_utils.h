// Small Direct3D tools of the engine for the form, font and particle drawing: a render-state
// saver, a write-only dynamic vertex buffer, a batch of textured draws on it, and the atlas grid.
#pragma once

#include <vector>

#include "platform/d3d8/d3d8.h"

// Sets render and texture-stage states while remembering the values they had, and puts them
// back (in reverse order, so a state changed twice ends at its first value) on Restore or at
// scope end.
class znRenderStateSaver {
public:
    explicit znRenderStateSaver(IDirect3DDevice8* device);
    ~znRenderStateSaver();
    znRenderStateSaver(const znRenderStateSaver&) = delete;
    znRenderStateSaver& operator=(const znRenderStateSaver&) = delete;

    void SetTextureStageState(DWORD stage, D3DTEXTURESTAGESTATETYPE type, DWORD value);
    void SetRenderState(D3DRENDERSTATETYPE state, DWORD value);
    void RecordTextureStageState(DWORD stage, D3DTEXTURESTAGESTATETYPE type);
    void RecordRenderState(D3DRENDERSTATETYPE state);
    void Restore();

private:
    struct StageRecord {
        DWORD stage;
        D3DTEXTURESTAGESTATETYPE type;
        DWORD value;
    };
    struct RenderRecord {
        D3DRENDERSTATETYPE state;
        DWORD value;
    };
    IDirect3DDevice8* m_Device;
    std::vector<StageRecord> m_Stages;
    std::vector<RenderRecord> m_Renders;
};

// One write-only dynamic vertex buffer in the default pool. The owner releases it before a
// device reset and creates it again afterwards.
class znVertexBuffer {
public:
    znVertexBuffer() = default;
    virtual ~znVertexBuffer();
    znVertexBuffer(const znVertexBuffer&) = delete;
    znVertexBuffer& operator=(const znVertexBuffer&) = delete;

    HRESULT Create(IDirect3DDevice8* device, DWORD fvf, UINT stride, UINT count);
    void Release(bool forgetDevice);
    // Replaces the buffer by one of count + 100 vertices when it holds fewer than count.
    bool Grow(UINT count);
    // Reads the device's vertex shader and stream 0 (the stream buffer comes with a reference).
    void SaveStream(DWORD* shader, IDirect3DVertexBuffer8** buffer, UINT* stride);
    // Sets the shader unless 0 and the stream when buffer and stride are given, then drops the
    // reference SaveStream took.
    void RestoreStream(DWORD shader, IDirect3DVertexBuffer8* buffer, UINT stride);

    IDirect3DDevice8* GetDevice() const { return m_Device; }
    IDirect3DVertexBuffer8* GetBuffer() const { return m_Buffer; }
    UINT GetCapacity() const { return m_Capacity; }
    DWORD GetFVF() const { return m_FVF; }
    UINT GetStride() const { return m_Stride; }
    bool IsLocked() const { return m_Locked != nullptr; }

protected:
    IDirect3DDevice8* m_Device = nullptr;
    IDirect3DVertexBuffer8* m_Buffer = nullptr;
    UINT m_Capacity = 0;
    DWORD m_FVF = 0;
    UINT m_Stride = 0;
    BYTE* m_Locked = nullptr;  // write pointer while locked
};

// before is 1 just before the entry is drawn and 0 just after.
typedef void (*znBatchDrawCallback)(IDirect3DDevice8* device, int before, void* user);

struct znBatchEntry {
    IDirect3DTexture8* texture;
    int first;
    int count;  // vertices drawn
    D3DPRIMITIVETYPE type;
    znBatchDrawCallback callback;
    void* user;

    int PrimitiveCount() const;
};

// Textured draws collected during a frame into one buffer and drawn in order, setting the
// stage-0 texture only when it changes. A frame runs Begin, Allocate calls (which may flush and
// start again on their own) and Flush.
class znVertexBatch : public znVertexBuffer {
public:
    znVertexBatch();
    ~znVertexBatch() override;

    bool Begin(bool nested);
    void Flush(bool nested);
    void FlushAndBegin();
    // A write pointer for n vertices drawn as drawCount vertices of that type (a negative count
    // counts as its magnitude), or null.
    void* Allocate(int vertices, int drawCount, D3DPRIMITIVETYPE type, IDirect3DTexture8* texture,
                   znBatchDrawCallback callback, void* user);
    void* AllocateDraw(int vertices, D3DPRIMITIVETYPE type, IDirect3DTexture8* texture,
                       znBatchDrawCallback callback, void* user);
    void TrimLastEntry(int count);

    int GetWritten() const { return m_Written; }
    const std::vector<znBatchEntry>& GetEntries() const { return m_Entries; }

private:
    struct SavedStream {
        bool saved = false;
        DWORD shader = 0;
        IDirect3DVertexBuffer8* buffer = nullptr;
        UINT stride = 0;
    };
    void Save(SavedStream& slot);
    void Put(SavedStream& slot);
    void Bind();

    int m_Written = 0;
    std::vector<znBatchEntry> m_Entries;
    IDirect3DTexture8* m_LastTexture = nullptr;
    bool m_LastTextureSet = false;  // false stands for "none set by the batch yet"
    SavedStream m_Outer;  // saved by a Begin that is not nested
    SavedStream m_Inner;  // saved by a nested Flush
};

// Side of a square atlas and its rows and columns of cells: the smallest power of two of at
// least 2 and the larger cell side, doubled until rows x columns holds count cells. Nothing
// for a cell size of 0 or below.
void ComputeAtlasGrid(int cellWidth, int cellHeight, int count, int* side, int* rows, int* columns);
