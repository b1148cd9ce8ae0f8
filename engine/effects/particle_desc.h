// Particle effect descriptions: one record per named effect, read once from a particle file
// ("<particle folder>/<file>.xml", root "particles", one "particle" element per effect) and
// shared by every running effect of that name through the particle manager's cache.
//
// Units: times in milliseconds, speeds in world units per second, "speed_angular" in radians per
// second, "angle" in degrees, colours ARGB.
#pragma once

#include <cstdint>
#include <string>

#include "engine/core/ref_ptr.h"
#include "platform/d3d8/d3dx8math.h"

class TiXmlElement;

enum class znParticleType : int32_t {
    LeafFall = 0,
    Smoke = 1,
    Tornado = 2,
    Oreol = 3,
    WaterBubble = 4,
    Trail = 5,
    Firework = 6,
    Laser = 7,
    Flash = 8,
    Lightning = 9,
    Rain = 10,
    LeafBlow = 11,
    Snowfall = 12,
};

// The most particle records one effect may have. A count beyond it in a file is cut to it, so the
// records, the vertex counts (three per record) and the buffer bytes (24 per vertex) all stay
// far inside 32 bits. Fireworks keep eleven records per "num".
constexpr int kMaxParticleRecords = 100000;
constexpr int kFireworkRecordsPerStar = 11;

// The type of an XML "type" value (any case); false for an unknown one.
bool ParticleTypeFromName(const char* name, znParticleType* type);

class znParticleDesc : public znRef {
public:
    explicit znParticleDesc(znParticleType type);

    // The type's defaults, then the type's own attributes of the element in their fixed order,
    // then the common "texture", "size", "num" and "speed". "rnd" values are drawn here, once.
    void Read(const TiXmlElement* element);

    // The highest "num" this type allows (records per effect over records per count).
    int MaxCount() const;

    const znParticleType m_Type;
    std::string m_Texture;  // engine texture name; empty when the element names none
    int32_t m_Num = 0;  // particles (stars for fireworks, nodes for lightning), 1 or more once read
    uint32_t m_Flags = 0;  // bit 0 and bit 1, meaning per type
    float m_Size = 0;
    float m_Speed = 0;
    float m_Params[5] = {};
    D3DXVECTOR3 m_Vectors[4] = {};
    uint32_t m_Colour1 = 0;
    uint32_t m_Colour2 = 0;

private:
    void ApplyDefaults();
    void ReadOwnAttributes(const TiXmlElement* element);
    void ReadCommonAttributes(const TiXmlElement* element);
};
