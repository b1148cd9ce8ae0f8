// The background: a large model around the board that turns slowly about the vertical axis.
// It is seen only in the main pass, never in reflections or as a shadow.
#pragma once

#include "game/world/game_object.h"

class CBackGround : public CGrObject {
public:
    CBackGround();
    ~CBackGround() override;

    // Turns by the speed once per update, whatever the step.
    void Update(int stepMs, float scaledStep) override;
    void Draw(int stepMs, float scaledStep) override;
    void DrawShadow() override;  // casts none
    // "speed" (radians per update) and "translation" ("%f %f %f", also the actor's position).
    void ReadXml(TiXmlElement* extra) override;
    void SetFrozen(bool frozen) override;

    float m_Angle = 0.0f;  // radians
    float m_Speed = 0.0003f;  // radians per update
    NxVec3 m_Translation{0.0f, 0.0f, 0.0f};
};

CGrObject* CreateBackGround(NxActor* actor);
