// The falling prize and the two prize generators. A prize is spawned from its file under
// "Data/Objects/Prizes/" by the rules' prize drop, falls onto the board, then slides toward the
// player; the bat collects it, and the prize's material name picks what it does to the bat, the
// balls or the level. The generators drop a prize from the good or the bad range each time a
// ball touches them, six times in all, then shrink away.
#pragma once

#include <cstdint>
#include <string>

#include "game/world/game_object.h"

class znTextMessage;

class CPrize : public CGrObject {
public:
    // Class bit: the prize has touched the board and slides toward the player from now on.
    static constexpr uint32_t kTouchedBoard = 0x1000000;
    static constexpr float kSlideSpeed = 10.0f;  // units per second, toward -z

    CPrize();
    ~CPrize() override;

    void Update(int stepMs, float scaledStep) override;
    void Draw(int stepMs, float scaledStep) override;
    void OnContact(NxActor* other, uint32_t events) override;
    // The common record always carries a material name (empty without a material), then the
    // halo name.
    HRESULT Save(FILE* file) override;
    HRESULT Load(FILE* file) override;
    // "oreol": halo name, its "/oreolshadow" and "/oreol" effects follow the actor;
    // "description": UTF-8 text shown when the prize is collected.
    void ReadXml(TiXmlElement* extra) override;

    // Collecting: the prize goes, its text shows, and with a material its effect, "deadSound"
    // and score follow. `bat` is the bat object that touched it.
    void Collect(CGrObject* bat);
    // What the material name does; the effects on the bat act on `bat` (none without one).
    static void ApplyEffect(const std::string& materialName, CGrObject* bat);

    std::string m_HaloName;
    std::u16string m_Description = u"None";
};

// The floating text of the latest prize collected; the next prize fades it out.
extern znTextMessage* g_PrizeMessage;

// Drops a prize of its range at each ball touch while it has charges.
class CPrizeGenerator : public CGrObject {
public:
    static constexpr uint32_t kFiring = 0x20;  // class bit: the drop animation runs
    static constexpr uint32_t kSpawnDelayMs = 500;

    CPrizeGenerator(int type, uint32_t range);
    ~CPrizeGenerator() override;

    // The cannon's draw: the animation runs once per drop, else stands at its start.
    void Draw(int stepMs, float scaledStep) override;
    void OnContact(NxActor* other, uint32_t events) override;

    uint32_t m_Range;
    int32_t m_Charges = 5;  // below 0 the generator shrinks away: six drops in all
};

class CGeneratorGood : public CPrizeGenerator {
public:
    CGeneratorGood();
};

class CGeneratorBad : public CPrizeGenerator {
public:
    CGeneratorBad();
};

// The prize and both generators with the object factory.
void RegisterPrizeObjects();
