// The cloth: a soft sheet hung in the level that balls tear down like a brick. It is a grid of
// small sphere actors joined to their neighbours by spring-and-damper links, optionally hung on
// named objects by its corners and blown by gusts of wind, and drawn as one textured sheet
// through the shared dynamic buffers.
//
// Every particle actor carries the cloth (its user data), so contacts reach the cloth through
// any of them and the object walker updates it once per particle; particle 0 is the main actor,
// through which it is drawn once. Particle i answers to the id + i.
#pragma once

#include <cstdint>
#include <vector>

#include "game/objects/brick.h"

// Class bit of the cloth's flag word.
enum ClothFlags : uint32_t {
    CLF_WIND = 0x800,  // gusts blow
};

class CCloth : public CBrick {
public:
    // The shared 32-byte vertex buffer and the index buffer hold 20000 entries each: a grid
    // needing more of either is refused.
    static constexpr int64_t kMaxVertices = 20000;
    static constexpr int64_t kMaxIndices = 20000;

    CCloth();
    ~CCloth() override;

    // Gusts, the brick's death rules, then the base; once per particle actor and step.
    void Update(int stepMs, float scaledStep) override;
    void Draw(int stepMs, float scaledStep) override;
    void OnContact(NxActor* other, uint32_t events) override;
    // The common record, the grid's size, the particles but the first, and the wind.
    HRESULT Save(FILE* file) override;
    HRESULT Load(FILE* file) override;
    // The grid from a "Cloth" element (the scene reader has released the actor the object was
    // made on); any other element is ignored. With no grid built the cloth has no actor left.
    void ReadXml(TiXmlElement* element) override;
    void Remove() override;
    void BreakJoints() override;
    void Translate(float dx, float dy, float dz) override;
    // Turns the wind, keeping its strength.
    void Rotate(const NxMat33& rotation) override;
    void SetGroup(int group) override;
    int GetId(NxActor* actor) override;
    void SetMaterial(CMaterial* material) override;
    void SetFrozen(bool frozen) override;

    // One particle per grid point, narrowing from the bottom width toward the top; false (and
    // nothing left made) when the grid is too small or too large or the scene refuses one.
    bool CreateParticles(const NxVec3& translation);
    // The spring-and-damper links between neighbours and across each cell.
    void LinkNeighbours();
    // Hangs the particle on the other actor with a breakable spherical joint.
    void AnchorCorner(NxActor* other, NxActor* particle);
    NxActor* Particle(int row, int column) const;

    // Fields after the brick's, in their order.
    int32_t m_Width = 10;  // particles per row
    int32_t m_Height = 8;  // rows
    float m_CellWidth = 1.5f;
    float m_CellHeight = 1.5f;
    float m_TopWidth = 10.0f;
    float m_BottomWidth = 12.0f;
    float m_FullHeight = 10.0f;
    int32_t m_WindInterval = 10;  // ms between gusts
    uint32_t m_NextGust = 0;  // animation-clock time
    NxVec3 m_Wind{0.0f, 0.0f, 0.0f};
    std::vector<NxVec3> m_Normals;  // one per particle, rebuilt by every draw
};

// A scene actor with one sphere at the position (the actor frame stays at the origin); dynamic
// with the density, static with density 0. Null when the scene refuses it.
NxActor* CreateSphereActor(const NxVec3& position, float radius, float density);

CGrObject* CreateCloth(NxActor* actor);
