/*
 * Wraps Direct3D 8 device state and vertex buffers so that drawing code can borrow the device and
 * then put back what it changed. The state saver keeps a log of old values and replays it
 * backwards. The vertex batch builds on the plain buffer: Begin locks it, Allocate hands out parts
 * of the locked memory and notes a draw entry for each, and Flush unlocks it and issues the draws.
 * When space runs out in mid-frame, Allocate does a nested flush and begin, while the stream saved
 * by the outer Begin waits for the outer Flush.
 */
#include "engine/core/d3d_utils.h"

#include <cstdint>
#include <cstdlib>

// ---- znRenderStateSaver

znRenderStateSaver::znRenderStateSaver(IDirect3DDevice8* device) : m_Device(device) {}

// The device is held without a reference of its own, so it must outlive the saver.
znRenderStateSaver::~znRenderStateSaver() { Restore(); }

void znRenderStateSaver::RecordTextureStageState(DWORD stage, D3DTEXTURESTAGESTATETYPE type)
{
    DWORD value = 0;
    // A value that cannot be read is not recorded, so Restore leaves that state alone.
    if (m_Device && SUCCEEDED(m_Device->GetTextureStageState(stage, type, &value)))
        m_Stages.push_back({stage, type, value});
}

void znRenderStateSaver::RecordRenderState(D3DRENDERSTATETYPE state)
{
    DWORD value = 0;
    if (m_Device && SUCCEEDED(m_Device->GetRenderState(state, &value)))
        m_Renders.push_back({state, value});
}

void znRenderStateSaver::SetTextureStageState(DWORD stage, D3DTEXTURESTAGESTATETYPE type,
                                              DWORD value)
{
    RecordTextureStageState(stage, type);
    if (m_Device) m_Device->SetTextureStageState(stage, type, value);
}

void znRenderStateSaver::SetRenderState(D3DRENDERSTATETYPE state, DWORD value)
{
    RecordRenderState(state);
    if (m_Device) m_Device->SetRenderState(state, value);
}

void znRenderStateSaver::Restore()
{
    if (!m_Device) return;
    for (auto it = m_Stages.rbegin(); it != m_Stages.rend(); ++it)
        m_Device->SetTextureStageState(it->stage, it->type, it->value);
    for (auto it = m_Renders.rbegin(); it != m_Renders.rend(); ++it)
        m_Device->SetRenderState(it->state, it->value);
    // Emptied so that the destructor does not replay the values after an explicit Restore.
    m_Stages.clear();
    m_Renders.clear();
}

// ---- znVertexBuffer

znVertexBuffer::~znVertexBuffer() { Release(true); }

HRESULT znVertexBuffer::Create(IDirect3DDevice8* device, DWORD fvf, UINT stride, UINT count)
{
    Release(false);
    m_Device = device;
    // Nothing to create counts as success, so S_OK alone does not mean that m_Buffer exists.
    if (!fvf || !stride || !count) return S_OK;
    if (!device) return E_FAIL;
    // The byte size must fit the buffer's 32-bit length, or a wrapped size would leave a small
    // buffer behind a capacity of millions of vertices.
    if ((uint64_t)stride * count > UINT32_MAX) return D3DERR_INVALIDCALL;
    m_FVF = fvf;
    m_Stride = stride;
    HRESULT hr = device->CreateVertexBuffer(stride * count, D3DUSAGE_WRITEONLY | D3DUSAGE_DYNAMIC,
                                            fvf, D3DPOOL_DEFAULT, &m_Buffer);
    if (SUCCEEDED(hr))
        m_Capacity = count;
    else
        m_Buffer = nullptr;
    return hr;
}

void znVertexBuffer::Release(bool forgetDevice)
{
    if (m_Buffer) {
        if (m_Locked) m_Buffer->Unlock();
        m_Buffer->Release();
        m_Buffer = nullptr;
    }
    m_Locked = nullptr;
    m_Capacity = 0;
    m_FVF = 0;
    m_Stride = 0;
    if (forgetDevice) m_Device = nullptr;
}

bool znVertexBuffer::Grow(UINT count)
{
    if (m_Capacity >= count) return true;
    if (!m_Device || !m_FVF || !m_Stride) return false;
    const DWORD fvf = m_FVF;
    const UINT stride = m_Stride;
    // Create releases the old buffer first, so its vertices are lost, and a failure leaves no
    // buffer at all. Asking for 600 vertices from a buffer of 500 makes one of 700.
    return SUCCEEDED(Create(m_Device, fvf, stride, count + 100)) && m_Buffer;
}

void znVertexBuffer::SaveStream(DWORD* shader, IDirect3DVertexBuffer8** buffer, UINT* stride)
{
    *shader = 0;
    *buffer = nullptr;
    *stride = 0;
    if (!m_Device) return;
    m_Device->GetVertexShader(shader);
    m_Device->GetStreamSource(0, buffer, stride);
}

void znVertexBuffer::RestoreStream(DWORD shader, IDirect3DVertexBuffer8* buffer, UINT stride)
{
    if (m_Device) {
        if (shader) m_Device->SetVertexShader(shader);
        if (buffer && stride) m_Device->SetStreamSource(0, buffer, stride);
    }
    if (buffer) buffer->Release();
}

// ---- znBatchEntry

int znBatchEntry::PrimitiveCount() const
{
    // 7 vertices make 2 triangles in a list, 5 in a strip and 6 segments in a line strip. A
    // triangle strip of 1 vertex gives -1, which the return turns into 0.
    int n = 0;
    switch (type) {
    case D3DPT_LINELIST:
        n = count / 2;
        break;
    case D3DPT_LINESTRIP:
        n = count - 1;
        break;
    case D3DPT_TRIANGLELIST:
        n = count / 3;
        break;
    case D3DPT_TRIANGLESTRIP:
    case D3DPT_TRIANGLEFAN:
        n = count - 2;
        break;
    default:
        n = 0;
        break;
    }
    return n < 0 ? 0 : n;
}

// ---- znVertexBatch

znVertexBatch::znVertexBatch() { m_Entries.reserve(100); }

znVertexBatch::~znVertexBatch()
{
    // Saved stream references are the device's; give them back if a frame never flushed.
    if (m_Outer.buffer) m_Outer.buffer->Release();
    if (m_Inner.buffer) m_Inner.buffer->Release();
    m_Outer = {};
    m_Inner = {};
    Release(true);
}

void znVertexBatch::Save(SavedStream& slot)
{
    if (slot.saved && slot.buffer) slot.buffer->Release();  // an unmatched save: drop the old one
    SaveStream(&slot.shader, &slot.buffer, &slot.stride);
    slot.saved = true;
}

void znVertexBatch::Put(SavedStream& slot)
{
    if (!slot.saved) return;
    RestoreStream(slot.shader, slot.buffer, slot.stride);
    // Emptied so that the reference just released is not released again.
    slot = {};
}

void znVertexBatch::Bind()
{
    m_Device->SetVertexShader(m_FVF);
    m_Device->SetPixelShader(0);
    m_Device->SetStreamSource(0, m_Buffer, m_Stride);
}

bool znVertexBatch::Begin(bool nested)
{
    m_Written = 0;
    m_Entries.clear();
    if (!m_Device || !m_Buffer || m_Locked) return false;
    if (!nested) {
        Save(m_Outer);
        Bind();
        // Other code may have set the stage 0 texture since the last frame, so the first draw must
        // set its own.
        m_LastTextureSet = false;
    }
    BYTE* data = nullptr;
    // Offset and size 0 lock the whole buffer. Discard gives fresh memory, so draws already issued
    // can go on reading the old contents.
    if (FAILED(m_Buffer->Lock(0, 0, &data, D3DLOCK_DISCARD)) || !data) return false;
    m_Locked = data;
    return true;
}

void znVertexBatch::Flush(bool nested)
{
    if (m_Locked) {
        m_Buffer->Unlock();
        m_Locked = nullptr;
    }
    if (m_Written > 0 && m_Device) {
        // A nested flush comes in the middle of other drawing, so it puts back the stream it
        // found; an outer one puts back what Begin saved.
        if (nested) Save(m_Inner);
        Bind();
        for (const znBatchEntry& e : m_Entries) {
            const int primitives = e.PrimitiveCount();
            if (primitives <= 0) continue;
            if (!m_LastTextureSet || e.texture != m_LastTexture) {
                m_Device->SetTexture(0, e.texture);
                m_LastTexture = e.texture;
                m_LastTextureSet = true;
            }
            if (e.callback) e.callback(m_Device, 1, e.user);
            m_Device->DrawPrimitive(e.type, (UINT)e.first, (UINT)primitives);
            if (e.callback) e.callback(m_Device, 0, e.user);
        }
        m_Entries.clear();
        Put(nested ? m_Inner : m_Outer);
    } else {
        m_Entries.clear();
        // A nested flush with nothing to draw has not touched the stream, so only the outer save
        // is put back.
        if (!nested) Put(m_Outer);
    }
    m_Written = 0;
}

void znVertexBatch::FlushAndBegin()
{
    Flush(true);
    Begin(true);
}

void* znVertexBatch::Allocate(int n, int drawCount, D3DPRIMITIVETYPE type,
                              IDirect3DTexture8* texture, znBatchDrawCallback callback, void* user)
{
    if (n == 0) return nullptr;
    if (n > 0 && m_Capacity < (UINT)n) {
        Flush(true);
        if (!Grow((UINT)n)) return nullptr;
        Begin(true);
    }
    if (!m_Buffer || !m_Device || n <= 0 || (UINT)n >= m_Capacity || !m_Locked) return nullptr;
    // With a capacity of 1000 and 900 written, a request for 150 draws what is there and starts
    // again at vertex 0. Pointers handed out earlier are no longer valid then.
    if (m_Capacity - (UINT)m_Written < (UINT)n) FlushAndBegin();
    if (!m_Locked) return nullptr;
    if (drawCount < 0) drawCount = -drawCount;
    // A draw of more vertices than were reserved would read what the next caller writes.
    if (drawCount == 0 || drawCount > n) return nullptr;
    const int first = m_Written;
    m_Entries.push_back({texture, first, drawCount, type, callback, user});
    // Advances by the reserved n, not by drawCount, so entries do not share vertices.
    m_Written += n;
    return m_Locked + (size_t)m_Stride * (size_t)first;
}

void* znVertexBatch::AllocateDraw(int n, D3DPRIMITIVETYPE type, IDirect3DTexture8* texture,
                                  znBatchDrawCallback callback, void* user)
{
    return Allocate(n, n, type, texture, callback, user);
}

void znVertexBatch::TrimLastEntry(int count)
{
    // Only lowers the count; the vertices cut off stay reserved.
    if (!m_Entries.empty() && count < m_Entries.back().count) m_Entries.back().count = count;
}

// ---- atlas grid

void ComputeAtlasGrid(int cellWidth, int cellHeight, int count, int* side, int* rows, int* columns)
{
    if (cellWidth <= 0 || cellHeight <= 0) return;
    const int larger = cellWidth > cellHeight ? cellWidth : cellHeight;
    int s = 2;
    while (s < larger) s <<= 1;
    // For 100 cells of 10 x 20 the side starts at 32 (1 x 3 cells), then goes to 64 (3 x 6) and
    // 128 (6 x 12), and ends at 256 (12 x 25).
    int r = s / cellHeight, c = s / cellWidth;
    // Sides stop doubling at 1 << 30, far past any atlas a device takes.
    while ((long long)r * c < count && s < (1 << 30)) {
        s <<= 1;
        r = s / cellHeight;
        c = s / cellWidth;
    }
    *side = s;
    *rows = r;
    *columns = c;
}
