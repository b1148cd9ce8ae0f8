// The shadow caster: chooses how the level shows objects on the board (planar shadows from a
// directional or a point light at the caster's position, or mirror images) and keeps the matrix
// that flattens every object onto the board for its shadow.
#pragma once

#include <cstdint>

#include "game/world/game_object.h"

enum ShadowType : int32_t {
    ST_MIRRORS = 16,  // the frame draws reflections instead of shadows
    ST_DIRECTIONAL = 32,
    ST_POINT = 64,
};

class CShadowCaster : public CGrObject {
public:
    CShadowCaster();
    ~CShadowCaster() override;

    // Draws nothing: rebuilds the shadow matrix from the caster's position.
    void Draw(int stepMs, float scaledStep) override;
    // The common record and then the shadow type as a 4-byte integer.
    HRESULT Save(FILE* file) override;
    HRESULT Load(FILE* file) override;
    // "shadowType": "dxdirectional", "dxpoint" or "mirrors", in any case.
    void ReadXml(TiXmlElement* extra) override;
    // Kinematic while frozen.
    void SetFrozen(bool frozen) override;

    int32_t m_ShadowType = ST_DIRECTIONAL;
    D3DXMATRIX m_ShadowMatrix;
};

CGrObject* CreateShadowCaster(NxActor* actor);

// The freezing of the light and the shadow caster: they only become kinematic while frozen.
void FreezeKinematic(CGrObject& object, bool frozen);
