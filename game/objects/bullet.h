// Bullets: the bat's shots (gun, cannon, bazooka, laser), the cannon object's ball, thunderbolts
// and meteors. A bullet flies with the velocity its file gives it, turned by its spawn pose, and
// acts on its first contact by its type; a bullet of two shapes also kills through its second,
// a trigger, in the scene's trigger report.
#pragma once

#include <cstdint>

#include "game/world/game_object.h"

enum BulletType : int32_t {
    BLT_PLAIN = 1,  // removed at its first contact
    BLT_PIERCING = 2,  // any type but 1, 3 and 4: passes through what it touches
    BLT_LIGHTNING = 3,  // blast of radius 12 with the "lightning" effect
    BLT_CANNONBALL = 4,  // blast of radius 10 with the "exploseyadro" effect
};

class CBullet : public CGrObject {
public:
    CBullet();
    ~CBullet() override;

    // The period sound once; removed below y -5. The base update does not run.
    void Update(int stepMs, float scaledStep) override;
    void OnContact(NxActor* other, uint32_t events) override;
    // "particles1", "bulletType", "shootSound", "disableGravity", "velocity".
    void ReadXml(TiXmlElement* extra) override;

    int32_t m_BulletType = BLT_PLAIN;
    uint32_t m_NextPeriodSound = 0;  // on the animation clock, which starts at 1
};
