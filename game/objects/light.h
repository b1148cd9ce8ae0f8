// The scene's light: one directional light in device slot 0, shining from the actor's position
// toward the origin, with its colours from a material. The rules darken it for a night (toward
// grey and back) and fade it out to black at a level's end; both follow the light's animation
// clock, which runs only while frames are drawn.
#pragma once

#include <cstdint>

#include "game/world/game_object.h"

// Class bits of the light's flag word.
enum LightFlags : uint32_t {
    LF_FADING_OUT = 0x800,
    LF_NIGHT = 0x20000,
    LF_DARKENING = 0x4000000,
    LF_BRIGHTENING = 0x8000000,
};

class CLight : public CGrObject {
public:
    CLight();
    ~CLight() override;

    void Update(int stepMs, float scaledStep) override;  // nothing: the light changes as drawn
    // Advances the clock by the step and moves the darkening by the scaled step.
    void Draw(int stepMs, float scaledStep) override;
    void ReadXml(TiXmlElement* extra) override;  // "lightType" is read and has no effect
    // A new directional light with the material's colours; no physics material, no sound.
    void SetMaterial(CMaterial* material) override;
    // Kinematic while frozen (shared with the shadow caster).
    void SetFrozen(bool frozen) override;

    // Night for ms more; a night already running only moves its end.
    void StartNight(uint32_t ms);
    // As StartNight, and the light goes on to black instead of coming back.
    void StartFadeOut(uint32_t ms);
    // Back to full light at once (a level is loaded).
    void ResetNight(uint32_t ms);

    // The factory's maker, also called with no actor by the frame for a level without a light:
    // the light there is goes first, then the new one becomes g_Light.
    static CGrObject* Create(NxActor* actor);

    uint32_t m_NightEnd = 0;  // animation-clock time
};
