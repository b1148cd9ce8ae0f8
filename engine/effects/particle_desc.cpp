/*
 * Fills a particle description from one XML element in three passes over the same fields: the
 * defaults of its type, the attributes of that type, then the attributes common to all types. The
 * order matters, because a reader leaves its target alone when the attribute is missing, so what
 * an earlier pass stored is what remains. The slots of m_Params and m_Vectors change meaning with
 * the type, so the defaults and the attribute reads of one type must agree on each index.
 */
#include "engine/effects/particle_desc.h"

#include <tinyxml.h>

#include <algorithm>

#include "engine/core/parsing.h"
#include "engine/core/text.h"
#include "engine/core/vector_math.h"

namespace {

// Bit 0 holds "inverse_rotation" for the halo and "modulate_colour" for the trail, firework, laser
// and lightning. ParticleDrawStates tests the latter as a plain 1, so the value must not move.
constexpr uint32_t kBit0 = 1;
constexpr uint32_t kBit1 = 2;

struct TypeName {
    const char* name;
    znParticleType type;
};

// Searched from the top, ignoring case. Each row carries its own enum value, so the rows need not
// follow the enum's order, but a type without a row cannot be named in a file.
const TypeName kTypeNames[] = {
    {"leaffall", znParticleType::LeafFall}, {"smoke", znParticleType::Smoke},
    {"tornado", znParticleType::Tornado},   {"waterbubble", znParticleType::WaterBubble},
    {"oreol", znParticleType::Oreol},       {"trail", znParticleType::Trail},
    {"firework", znParticleType::Firework}, {"laser", znParticleType::Laser},
    {"flash", znParticleType::Flash},       {"lightning", znParticleType::Lightning},
    {"rain", znParticleType::Rain},         {"snowfall", znParticleType::Snowfall},
    {"leafblow", znParticleType::LeafBlow},
};

// Each reader leaves the target alone when the attribute is missing. A present attribute is
// parsed into a zeroed target: a malformed number gives 0, not the default.
bool ReadFloat(const TiXmlElement* e, const char* name, float& out)
{
    const char* text = e->Attribute(name);
    if (!text) return false;
    ParseFloats(text, &out, 1, nullptr);
    // True means only that the attribute was present, not that its text was a good number. The
    // leaf blow case uses this to tell a given offset from a missing one.
    return true;
}

bool ReadVector(const TiXmlElement* e, const char* name, D3DXVECTOR3& out, bool normalise)
{
    const char* text = e->Attribute(name);
    if (!text) return false;
    // The three components are replaced together, so a given vector never mixes with parts of the
    // default. The array starts uninitialised and depends on ParseFloats writing each entry.
    float v[3];
    ParseFloats(text, v, 3, nullptr);
    out = D3DXVECTOR3(v[0], v[1], v[2]);
    if (normalise) NormalizeInPlace(out);
    return true;
}

void ReadColour(const TiXmlElement* e, const char* name, uint32_t& out)
{
    if (const char* text = e->Attribute(name)) out = ParseColor(text);
}

// A word that is neither a yes nor a no word keeps the bit as it was.
void ReadSwitch(const TiXmlElement* e, const char* name, uint32_t& flags, uint32_t bit)
{
    const char* text = e->Attribute(name);
    if (!text) return;
    // A no word has to clear the bit, not just leave it unset, because a type may start with it
    // on, as the halo does with "inverse_rotation".
    if (ParseBoolTrue(text))
        flags |= bit;
    else if (ParseBoolFalse(text))
        flags &= ~bit;
}

}  // namespace

bool ParticleTypeFromName(const char* name, znParticleType* type)
{
    // An element without a "type" attribute arrives here as null and counts as an unknown type. On
    // false the output is left unwritten.
    if (!name) return false;
    for (const TypeName& t : kTypeNames) {
        if (EqualsNoCase(name, t.name)) {
            *type = t.type;
            return true;
        }
    }
    return false;
}

znParticleDesc::znParticleDesc(znParticleType type) : m_Type(type) {}

// The division rounds down so the records stay within the pool limit: 100000 / 11 gives 9090
// stars, which use 99990 records.
int znParticleDesc::MaxCount() const
{
    return m_Type == znParticleType::Firework ? kMaxParticleRecords / kFireworkRecordsPerStar
                                              : kMaxParticleRecords;
}

void znParticleDesc::Read(const TiXmlElement* element)
{
    ApplyDefaults();
    ReadOwnAttributes(element);
    ReadCommonAttributes(element);
}

// Writes only the slots its type uses and does not clear flags or the texture name. The rest rely
// on the zero member initialisers, so Read expects a newly made description.
void znParticleDesc::ApplyDefaults()
{
    // These three hold unless a case below replaces them: the halo, laser, flash and lightning
    // change the count, the laser and lightning the size, and the water bubble the speed.
    m_Num = 100;
    m_Size = 10;
    m_Speed = 5;
    float* p = m_Params;
    D3DXVECTOR3* v = m_Vectors;
    switch (m_Type) {
    case znParticleType::LeafFall:
        p[1] = 10;
        p[2] = 1;
        v[0] = D3DXVECTOR3(10, 10, 10);
        p[0] = 100;
        p[3] = 0.5f;
        break;
    case znParticleType::Smoke:
        p[1] = 10;
        p[0] = 100;
        p[2] = 1;
        // Defaults do not pass through ReadVector's normalising, so a default direction is written
        // at unit length here.
        v[0] = D3DXVECTOR3(0, 1, 0);
        // The fade time sits in slot 3 for smoke and tornado, in slot 4 for the halo and in slot 2
        // for the other types that read one.
        p[3] = 500;
        break;
    case znParticleType::Tornado:
        p[1] = 10;
        p[2] = 20;
        p[0] = 100;
        v[0] = D3DXVECTOR3(0, 1, 0);
        p[3] = 500;
        p[4] = 0.5f;
        break;
    case znParticleType::WaterBubble:
        v[0] = D3DXVECTOR3(0, 1, 0);
        p[2] = 500;
        p[1] = 10;
        v[1] = D3DXVECTOR3(0, 0, 0);
        m_Speed = 4.5f;
        break;
    case znParticleType::Oreol:
        p[1] = 0.5f;
        p[0] = 2;
        p[2] = 2;
        p[3] = 0;
        v[0] = D3DXVECTOR3(0, 1, 0);
        v[1] = D3DXVECTOR3(0, 0, 0);
        m_Flags |= kBit0;  // inverse_rotation
        p[4] = 0;
        m_Num = 2;
        break;
    case znParticleType::Trail:
        p[1] = 10;
        // The trail's default colours carry a zero alpha byte, unlike those of the firework and
        // the laser.
        m_Colour1 = 0x00FFFFFF;
        m_Colour2 = 0x00FF0000;
        p[2] = 500;
        break;
    case znParticleType::Firework:
        p[1] = 50;
        m_Colour1 = 0xFFFFFFFF;
        m_Colour2 = 0xFFFF0000;
        p[2] = 500;
        v[0] = D3DXVECTOR3(0, -1, 0);
        break;
    case znParticleType::Laser:
        m_Colour1 = 0xFFFFFF00;
        m_Colour2 = 0xFFFF0000;
        p[2] = 500;
        m_Num = 6;
        m_Size = 2;
        break;
    case znParticleType::Flash:
        p[2] = 500;
        v[0] = D3DXVECTOR3(0, 0, 0);
        m_Num = 2;
        break;
    case znParticleType::Lightning:
        m_Colour1 = 0xFFFFFF00;
        p[2] = 500;
        p[3] = 1;
        p[4] = 1.05f;
        m_Num = 10;
        m_Size = 2;
        break;
    case znParticleType::Rain:
    case znParticleType::Snowfall:
        // Full extents, not half: the instance halves them around its start position, so 10
        // reaches 5 units to each side.
        v[0] = D3DXVECTOR3(10, 10, 10);
        v[1] = D3DXVECTOR3(0, -1, 0);
        p[2] = 500;
        break;
    case znParticleType::LeafBlow:
        // Slot 1 and vectors 2 and 3 get no default here because ReadOwnAttributes derives them
        // from the radius and the direction.
        p[0] = 1;
        v[0] = D3DXVECTOR3(1, 1, 1);
        v[1] = D3DXVECTOR3(1, 0, 0);
        p[2] = 500;
        break;
    }
}

void znParticleDesc::ReadOwnAttributes(const TiXmlElement* e)
{
    float* p = m_Params;
    D3DXVECTOR3* v = m_Vectors;
    switch (m_Type) {
    case znParticleType::LeafFall:
        ReadFloat(e, "angle", p[1]);
        ReadFloat(e, "radius", p[2]);
        ReadVector(e, "dimension", v[0], false);
        ReadFloat(e, "height", p[0]);
        ReadFloat(e, "speed_angular", p[3]);
        break;
    case znParticleType::Smoke:
        ReadFloat(e, "angle", p[1]);
        ReadFloat(e, "height", p[0]);
        ReadFloat(e, "width", p[2]);
        ReadVector(e, "direction", v[0], true);
        ReadFloat(e, "fade_time_msec", p[3]);
        break;
    case znParticleType::Tornado:
        ReadFloat(e, "radius_small", p[1]);
        ReadFloat(e, "radius_big", p[2]);
        ReadFloat(e, "height", p[0]);
        ReadVector(e, "direction", v[0], true);
        ReadFloat(e, "fade_time_msec", p[3]);
        ReadFloat(e, "speed_angular", p[4]);
        break;
    case znParticleType::WaterBubble:
        ReadVector(e, "direction", v[0], true);
        ReadFloat(e, "fade_time_msec", p[2]);
        ReadFloat(e, "radius", p[1]);
        // The plane normal is kept as written; the effect works with a unit copy of it.
        if (ReadVector(e, "shadow_plane", v[0], false)) m_Flags |= kBit0;
        if (ReadVector(e, "shadow_position", v[1], false)) m_Flags |= kBit0;
        break;
    case znParticleType::Oreol:
        ReadFloat(e, "speed_angular", p[1]);
        ReadFloat(e, "speed", p[0]);
        ReadFloat(e, "radius_offset", p[2]);
        ReadFloat(e, "radius", p[3]);
        // Either shadow attribute alone sets the bit, and the missing one keeps its default, an
        // upward normal or the origin. Bit 1 is used because bit 0 already holds the rotation
        // switch.
        if (ReadVector(e, "shadow_plane", v[0], true)) m_Flags |= kBit1;
        if (ReadVector(e, "shadow_position", v[1], false)) m_Flags |= kBit1;
        ReadSwitch(e, "inverse_rotation", m_Flags, kBit0);
        ReadFloat(e, "fade_time_msec", p[4]);
        break;
    case znParticleType::Trail:
        ReadFloat(e, "radius", p[1]);
        ReadColour(e, "colour1", m_Colour1);
        ReadColour(e, "colour2", m_Colour2);
        ReadFloat(e, "fade_time_msec", p[2]);
        ReadSwitch(e, "modulate_colour", m_Flags, kBit0);
        break;
    case znParticleType::Firework:
        ReadFloat(e, "radius", p[1]);
        ReadColour(e, "colour1", m_Colour1);
        ReadColour(e, "colour2", m_Colour2);
        ReadFloat(e, "fade_time_msec", p[2]);
        ReadSwitch(e, "modulate_colour", m_Flags, kBit0);
        ReadVector(e, "direction", v[0], true);
        break;
    case znParticleType::Laser:
        ReadColour(e, "colour1", m_Colour1);
        ReadColour(e, "colour2", m_Colour2);
        ReadFloat(e, "fade_time_msec", p[2]);
        ReadSwitch(e, "modulate_colour", m_Flags, kBit0);
        break;
    case znParticleType::Flash:
        ReadFloat(e, "fade_time_msec", p[2]);
        ReadVector(e, "direction", v[0], true);
        break;
    case znParticleType::Lightning:
        // This type has a single colour, read from "colour" rather than "colour1"; m_Colour2 stays
        // zero.
        ReadColour(e, "colour", m_Colour1);
        ReadFloat(e, "fade_time_msec", p[2]);
        ReadFloat(e, "shift_coeff", p[3]);
        ReadFloat(e, "shake_coeff", p[4]);
        ReadSwitch(e, "modulate_colour", m_Flags, kBit0);
        break;
    case znParticleType::Rain:
    case znParticleType::Snowfall:
        ReadVector(e, "dimension", v[0], false);
        ReadVector(e, "direction", v[1], true);
        ReadFloat(e, "fade_time_msec", p[2]);
        break;
    case znParticleType::LeafBlow:
        ReadFloat(e, "radius", p[0]);
        // Must follow the radius read, since a missing offset copies its result: radius 4 without
        // an offset gives 4 for both, and neither attribute gives the default radius of 1 for
        // both.
        if (!ReadFloat(e, "radius_offset", p[1])) p[1] = p[0];
        ReadVector(e, "dimension", v[0], false);
        ReadVector(e, "direction", v[1], true);
        // The loop's frame follows the direction, read or not.
        v[3] = GetPerpendicularUnit(v[1]);
        // Crossing two perpendicular unit vectors completes a frame of three axes at right angles.
        // With direction (1, 0, 0) and a perpendicular of (0, 1, 0) this gives (0, 0, -1). It
        // needs v[3], so the two lines cannot be swapped.
        v[2] = GetNormalized(CrossProduct(v[3], v[1]));
        ReadFloat(e, "fade_time_msec", p[2]);
        break;
    }
}

void znParticleDesc::ReadCommonAttributes(const TiXmlElement* e)
{
    if (const char* texture = e->Attribute("texture")) m_Texture = texture;
    ReadFloat(e, "size", m_Size);
    if (const char* text = e->Attribute("num")) {
        int num = 0;
        ParseInts(text, &num, 1, nullptr);
        // Zero, a negative or an unreadable count keeps the type's default, and a large one is
        // cut: 200000 becomes 100000 for smoke but 9090 for a firework. The result stays in the
        // range CreateParticleInstance accepts.
        if (num >= 1) m_Num = std::min(num, MaxCount());
    }
    // The halo reads its "speed" twice: into its ring speed above and here, each with a draw
    // of its own when it is random.
    ReadFloat(e, "speed", m_Speed);
}
