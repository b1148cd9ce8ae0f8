// A running particle effect: one description brought to life at a point, with a fixed pool of
// particle records, two live lists that take turns (the survivors of an update are copied to the
// other list), and the pair of functions of its type: an update that advances the particles by
// the frame step and says how many vertices they need, and a fill that writes those vertices
// straight into the manager's locked vertex buffer.
//
// Lifetime: the manager's list holds one reference while the effect runs and drops it in the
// render pass after the effect has played out. Whoever keeps the pointer beyond the call that
// started the effect (a game object's effect, to stop it later) holds a reference of its own,
// so an effect that ends by itself is never stopped through a freed pointer.
#pragma once

#include <cstdint>
#include <vector>

#include "engine/core/bitset.h"
#include "engine/core/ref_ptr.h"
#include "engine/core/vector_math.h"
#include "engine/effects/particle_desc.h"
#include "platform/d3d8/d3d8.h"

class znParticleInstanceDX;

// Writes the owner's position (three floats; an owner that knows a second point writes six, the
// second filling the effect's target) and, when box is given, its world bounds as min x, y, z
// then max x, y, z.
typedef void (*znParticlePositionCallback)(float* position, float* box, void* user);

// One vertex of the particle pass: FVF 0x142 (position, diffuse colour, one texture set).
struct znParticleVertex {
    float x, y, z;
    D3DCOLOR colour;  // ARGB
    float u, v;
};
static_assert(sizeof(znParticleVertex) == 24);
constexpr DWORD kParticleFVF = D3DFVF_XYZ | D3DFVF_DIFFUSE | D3DFVF_TEX1;

struct znParticle {
    D3DXVECTOR3 position{0, 0, 0};
    D3DXVECTOR3 direction{0, 0, 0};
    D3DXVECTOR3 anchor{0, 0, 0};  // per type: emitter point, swing axis, loop centre
    float size = 0;
    float aspect = 1;  // width of the particle's triangle relative to its size
    float work[4] = {};
    float timer = 0;  // ms
    D3DCOLOR colour = 0;  // ARGB
    int32_t state = 0;
    int32_t sway = 0;
    znParticle* leader = nullptr;  // the star a firework spark follows
};

// Vertices needed after the update; the step is in milliseconds.
typedef int (*znParticleUpdateFunction)(znParticleInstanceDX* instance, float ms);
// Writes three vertices per live triangle at *write when bound - *count leaves room for them, and
// advances both; false (nothing written) without the room. The inverse view's rows 0, 1 and 2
// are the camera's right, up and forward vectors.
typedef bool (*znParticleFillFunction)(znParticleInstanceDX* instance, znParticleVertex** write,
                                       int* count, int bound, const D3DXMATRIX& inverseView);

class znParticleInstanceDX : public znRef {
public:
    enum Flag {
        kStopping = 0,  // no respawn: the effect plays out
        kKeepsCallback = 2,  // stopping keeps the position callback (lasers)
    };

    znParticleInstanceDX(znParticleDesc* desc, const D3DXVECTOR3* position,
                         znParticlePositionCallback callback, void* user);
    ~znParticleInstanceDX() override;
    znParticleInstanceDX(const znParticleInstanceDX&) = delete;
    znParticleInstanceDX& operator=(const znParticleInstanceDX&) = delete;

    // Asks the callback for the owner's position first when refresh is set and the type follows
    // its owner (types 3 and 4 also for its box).
    const D3DXVECTOR3& UpdatePosition(bool refresh);
    // Stops the respawning; the callback goes too unless the effect keeps it, so the effect
    // plays out where it is.
    void Stop();
    // What the manager's DetachOwner does: no callback, no owner, stopping.
    void Detach();
    // The type's update (0 vertices once the effect has played out) and fill.
    int Advance(float ms);
    bool Fill(znParticleVertex** write, int* count, int bound, const D3DXMATRIX& inverseView);

    // The second point of a beam (laser, lightning), set by the owner after the start.
    void SetTarget(const D3DXVECTOR3& target) { m_Target = target; }
    bool IsStopping() const { return m_Flags.Test(kStopping); }
    // Triangles drawn by the current list (three vertices each).
    int LiveCount() const { return m_LiveCount[m_Current]; }
    znParticleType Type() const { return m_Desc->m_Type; }

    // The current list and the one that takes the survivors of the next update.
    znParticle** CurrentList() { return m_Lists[m_Current].data(); }
    znParticle** OtherList() { return m_Lists[1 - m_Current].data(); }
    // Makes the other list current with that many entries and empties the old one.
    void SwapLists(int survivors);
    // Appends to the current list.
    void Append(znParticle* particle) { m_Lists[m_Current][m_LiveCount[m_Current]++] = particle; }
    void SetLiveCount(int count) { m_LiveCount[m_Current] = count; }

    znParticleDesc* const m_Desc;  // one reference for the instance's life
    znBitSet m_Flags;
    std::vector<znParticle> m_Particles;
    std::vector<znParticle*> m_Lists[2];
    int32_t m_LiveCount[2] = {0, 0};
    int32_t m_Current = 0;
    IDirect3DTexture8* m_Texture = nullptr;  // the engine texture cache's; not owned
    D3DXVECTOR3 m_Position{0, 0, 0};
    D3DXVECTOR3 m_Target{0, 0, 0};
    znBox m_Box{{0, 0, 0}, {0, 0, 0}};
    std::vector<D3DXVECTOR3> m_Spine;  // the tornado's five bend directions
    znParticlePositionCallback m_Callback;
    void* m_User;
    znParticleUpdateFunction m_Update = nullptr;
    znParticleFillFunction m_Fill = nullptr;
    // Set once a whole-effect type (or a stopped trail) has played out: its updates report no
    // vertices from then on, so an effect not yet taken off the list never starts again.
    bool m_Finished = false;
};

// A new effect with no references yet, or null for a null description or one without particles.
znParticleInstanceDX* CreateParticleInstance(znParticleDesc* desc, const D3DXVECTOR3* position,
                                             znParticlePositionCallback callback, void* user);
