// The engine's one particle system: starts effects by name, at a point or following an owner,
// advances every running effect once per rendered frame and draws them all from one dynamic
// vertex buffer of world-space triangles.
//
// Buffer and passes: a frame of at most 10000 vertices is drawn by the batched pass, from a buffer
// of the frame's need plus 100 that is only replaced when too small: one lock, every effect
// filled in turn, one draw per effect. A larger frame is drawn by the per-instance pass from a
// buffer of at least the largest single need, flushed and refilled whenever the next effect does
// not fit.
//
// Main thread only. Game objects start and detach effects; the frame renderer calls
// UpdateAndRender once per frame, also while the game is paused.
#pragma once

#include <cstdint>
#include <string>
#include <unordered_map>
#include <vector>

#include "engine/core/bitset.h"
#include "engine/core/folder.h"
#include "engine/core/vector_math.h"
#include "engine/effects/particle_desc.h"
#include "engine/effects/particle_instance.h"
#include "platform/d3d8/d3d8.h"

class TiXmlElement;
class znTextureManager;

// The states an effect draws with, by its type and its "modulate_colour": the depth test, the
// cull mode, and texture stage 0's alpha operation with its second argument and colour operation.
struct znParticleDrawStates {
    DWORD zEnable, cullMode, alphaOp, alphaArg2, colourOp;
};
znParticleDrawStates ParticleDrawStates(const znParticleInstanceDX& instance);

class znParticleManagerDX {
public:
    enum class Pass { None, Batched, PerInstance };
    // Frames needing more vertices than this go through the per-instance pass.
    static constexpr int kBatchedVertexLimit = 10000;

    explicit znParticleManagerDX(znTextureManager* textures);
    ~znParticleManagerDX();
    znParticleManagerDX(const znParticleManagerDX&) = delete;
    znParticleManagerDX& operator=(const znParticleManagerDX&) = delete;

    // The shared description of an effect name ("file" for the file's first effect, kept under
    // "file/file"; "file/name" for the effect of that name), or null. No reference for the caller.
    znParticleDesc* GetDesc(const char* name);
    // The description kept under the lower-case key, built from the element when there is none.
    znParticleDesc* CreateDesc(const std::string& key, const TiXmlElement* element);

    // The effect runs at the position (the origin when null). No reference for the caller: one
    // that keeps the pointer takes its own (see particle_instance.h). Null when no file provides
    // the name.
    znParticleInstanceDX* CreateAt(const char* name, const D3DXVECTOR3* position);
    // The effect asks the callback for its owner's position at every update.
    znParticleInstanceDX* CreateAttached(const char* name, znParticlePositionCallback callback,
                                         void* user);
    // Every effect following that owner stops following and plays out where it is. Nothing for
    // a null owner (effects started at a point have none).
    void DetachOwner(void* user);

    void UpdateAndRender(uint32_t ms);
    void Update(uint32_t ms);
    // False when no pass was chosen, no device is set or the buffer could not be had.
    bool Render();

    // Forgets the old device's objects, keeps the new device and looks every running effect's
    // texture up again.
    void SetDevice(IDirect3DDevice8* device);
    void ReleaseDeviceObjects();
    // The inverse of the device's view transform, read again on every call while a device is set.
    const znMatrix& GetInverseView();

    znFolder& GetFolder() { return m_Folder; }
    IDirect3DDevice8* GetDevice() const { return m_Device; }
    const std::vector<znParticleInstanceDX*>& Instances() const { return m_Instances; }
    IDirect3DVertexBuffer8* GetVertexBuffer() const { return m_VertexBuffer; }
    int GetCapacity() const { return m_Capacity; }
    int GetVertexTotal() const { return m_VertexTotal; }
    Pass GetPass() const { return m_Pass; }
    size_t GetCachedDescCount() const { return m_Cache.size(); }

private:
    znParticleInstanceDX* Start(const char* name, const D3DXVECTOR3* position,
                                znParticlePositionCallback callback, void* user);
    void ResolveTexture(znParticleInstanceDX* instance);
    void CreateBuffer(int vertices);
    void ReleaseBuffer();
    bool RenderBatched();
    bool RenderEach();
    // Fills the instance at the write position; false when it did not fit.
    bool FillInstance(znParticleInstanceDX* instance, znParticleVertex** write, int* count,
                      int bound);
    // Draws the remembered instances from vertex 0 on, and forgets them.
    void DrawPending();
    void SetInstanceStates(const znParticleInstanceDX* instance);
    // Takes finished instances off the list and drops the list's reference.
    void RemoveFinished();

    IDirect3DDevice8* m_Device = nullptr;
    znFolder m_Folder;
    std::unordered_map<std::string, znParticleDesc*> m_Cache;  // one reference per entry
    std::vector<znParticleInstanceDX*> m_Instances;  // creation order; one reference each
    IDirect3DVertexBuffer8* m_VertexBuffer = nullptr;
    int32_t m_Capacity = 0;  // vertices
    int32_t m_VertexTotal = 0;
    Pass m_Pass = Pass::None;
    znMatrix m_InverseView;
    znBitSet m_ViewState;  // bit 0: the view must be read again
    znTextureManager* m_TextureManager;
    std::vector<znParticleInstanceDX*> m_Pending;  // filled, not drawn yet
};

// Made before the program's entry with the engine texture cache.
extern znParticleManagerDX g_ParticleManager;
