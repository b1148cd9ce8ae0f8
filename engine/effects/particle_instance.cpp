/*
 * Builds a running effect from its description and forwards the frame's work to the functions of
 * its type. The constructor sizes the record pool and both live lists once and picks the update
 * and fill pair; Advance then steps the records, and Fill writes vertices for what the current
 * list holds. Stop and Detach both let the effect play out, and differ in how much of the link to
 * the owner they cut.
 */
#include "engine/effects/particle_instance.h"

#include <algorithm>

#include "engine/effects/src/particle_types.h"

namespace {

using namespace zn::particles;

// The two are chosen together because the fill draws what the update left in the current list.
struct TypeFunctions {
    znParticleUpdateFunction update;
    znParticleFillFunction fill;
};

TypeFunctions FunctionsOf(znParticleType type)
{
    switch (type) {
    case znParticleType::LeafFall:
        return {UpdateLeafFall, FillLeafFall};
    case znParticleType::Smoke:
        return {UpdateSmoke, FillBillboards};
    case znParticleType::Tornado:
        return {UpdateTornado, FillBillboards};
    case znParticleType::Oreol:
        return {UpdateOreol, FillOreol};
    case znParticleType::WaterBubble:
        return {UpdateWaterBubble, FillWaterBubble};
    case znParticleType::Trail:
        return {UpdateTrail, FillBillboards};
    case znParticleType::Firework:
        return {UpdateFirework, FillBillboards};
    case znParticleType::Laser:
        return {UpdateLaser, FillLaser};
    case znParticleType::Flash:
        return {UpdateFlash, FillFlash};
    case znParticleType::Lightning:
        return {UpdateLightning, FillLightning};
    case znParticleType::Rain:
        return {UpdateRain, FillRain};
    case znParticleType::LeafBlow:
        return {UpdateLeafBlow, FillLeafBlow};
    case znParticleType::Snowfall:
        return {UpdateSnowfall, FillSnowfall};
    }
    // Reached only by a value outside the enum. Advance then reports no vertices and Fill writes
    // none.
    return {nullptr, nullptr};
}

// What the callback refreshes: the position alone, the position and the box, or nothing.
enum class Follows { Nothing, Position, PositionAndBox };

// Firework, flash, lightning, rain and snowfall take the default, so UpdatePosition does not call
// the callback for them and their position stays as it was.
Follows FollowsOf(znParticleType type)
{
    switch (type) {
    case znParticleType::LeafFall:
    case znParticleType::Smoke:
    case znParticleType::Tornado:
    case znParticleType::Trail:
    case znParticleType::Laser:
    case znParticleType::LeafBlow:
        return Follows::Position;
    case znParticleType::Oreol:
    case znParticleType::WaterBubble:
        return Follows::PositionAndBox;
    default:
        return Follows::Nothing;
    }
}

// For these types the box is worked out once in the constructor from the "dimension" vector. The
// leaf blow also follows its owner, but UpdatePosition moves only its position, not this box.
bool HasFixedBox(znParticleType type)
{
    return type == znParticleType::Rain || type == znParticleType::LeafBlow ||
           type == znParticleType::Snowfall;
}

constexpr size_t kLaserRecords = 3;

}  // namespace

znParticleInstanceDX::znParticleInstanceDX(znParticleDesc* desc, const D3DXVECTOR3* position,
                                           znParticlePositionCallback callback, void* user)
    : m_Desc(desc),
      m_Callback(callback),
      m_User(user)
{
    // Returned in the destructor, so the description outlives the cache's own reference if the
    // effect does.
    m_Desc->AddRef();
    m_Flags.Resize(4, false);
    const znParticleType type = m_Desc->m_Type;
    // The description bounds its count; fireworks keep eleven records per star.
    size_t records = size_t(m_Desc->m_Num);
    // The description counts stars: 20 of them need 220 records.
    if (type == znParticleType::Firework) records *= kFireworkRecordsPerStar;
    // A laser is drawn from three records (start, beam head, impact glow) whatever its "num".
    if (type == znParticleType::Laser) records = std::max<size_t>(records, kLaserRecords);
    // The live lists hold pointers into this vector, so it must not be resized once they are in
    // use. Both lists get the same length as the pool because Append does not check for room.
    m_Particles.resize(records);
    m_Lists[0].resize(records);
    m_Lists[1].resize(records);
    const TypeFunctions functions = FunctionsOf(type);
    m_Update = functions.update;
    m_Fill = functions.fill;
    // Set here so that Stop leaves the callback in place and a stopping laser can still follow its
    // owner.
    if (type == znParticleType::Laser) m_Flags.Set(kKeepsCallback, true);
    if (position) m_Position = *position;
    if (HasFixedBox(type)) {
        // A dimension of (10, 10, 10) at position (0, 5, 0) gives a box from (-5, 0, -5) to (5,
        // 10, 5). The position has to be set before this.
        const D3DXVECTOR3 half = m_Desc->m_Vectors[0] * 0.5f;
        m_Box.minimum = m_Position - half;
        m_Box.maximum = m_Position + half;
    }
}

znParticleInstanceDX::~znParticleInstanceDX() { m_Desc->Release(); }

const D3DXVECTOR3& znParticleInstanceDX::UpdatePosition(bool refresh)
{
    if (!refresh || !m_Callback) return m_Position;
    const Follows follows = FollowsOf(m_Desc->m_Type);
    if (follows == Follows::Nothing) return m_Position;
    // The owner writes three floats, or six when it also knows the second point; the box is
    // min then max corner.
    float points[6] = {m_Position.x, m_Position.y, m_Position.z,
                       m_Target.x,   m_Target.y,   m_Target.z};
    if (follows == Follows::PositionAndBox) {
        float box[6] = {m_Box.minimum.x, m_Box.minimum.y, m_Box.minimum.z,
                        m_Box.maximum.x, m_Box.maximum.y, m_Box.maximum.z};
        m_Callback(points, box, m_User);
        m_Box.minimum = D3DXVECTOR3(box);
        m_Box.maximum = D3DXVECTOR3(box + 3);
    } else {
        // The null box tells the owner that its bounds are not wanted.
        m_Callback(points, nullptr, m_User);
    }
    m_Position = D3DXVECTOR3(points);
    // The array was filled with the old target beforehand, so an owner that writes only three
    // floats leaves the target as it was.
    m_Target = D3DXVECTOR3(points + 3);
    return m_Position;
}

void znParticleInstanceDX::Stop()
{
    m_Flags.Set(kStopping, true);
    // Without the callback the position stays at its last value. m_User is kept, so DetachOwner
    // can still find a stopped effect by its owner.
    if (!m_Flags.Test(kKeepsCallback)) m_Callback = nullptr;
}

void znParticleInstanceDX::Detach()
{
    // Dropped even for a laser, unlike in Stop, because the owner must not be called again.
    m_Callback = nullptr;
    m_User = nullptr;
    m_Flags.Set(kStopping, true);
}

int znParticleInstanceDX::Advance(float ms)
{
    if (m_Finished || !m_Update) return 0;
    return m_Update(this, ms);
}

bool znParticleInstanceDX::Fill(znParticleVertex** write, int* count, int bound,
                                const D3DXMATRIX& inverseView)
{
    // An effect that has just played out has nothing to draw, whatever its type keeps.
    if (!m_Fill || LiveCount() <= 0) return *count <= bound;
    // False means the vertices did not fit, which the render passes take as the sign to end the
    // walk or to flush the buffer.
    return m_Fill(this, write, count, bound, inverseView);
}

void znParticleInstanceDX::SwapLists(int survivors)
{
    // The old count is cleared before the switch, while m_Current still names the old list. With
    // list 0 current and 5 survivors, list 0 drops to 0 entries and list 1 becomes current with 5.
    m_LiveCount[m_Current] = 0;
    m_Current = 1 - m_Current;
    m_LiveCount[m_Current] = survivors;
}

znParticleInstanceDX* CreateParticleInstance(znParticleDesc* desc, const D3DXVECTOR3* position,
                                             znParticlePositionCallback callback, void* user)
{
    // A description that was never read has a count of 0 and is refused. The upper check keeps the
    // pool within the record limit whichever way the count was set.
    if (!desc || desc->m_Num < 1 || desc->m_Num > desc->MaxCount()) return nullptr;
    return new znParticleInstanceDX(desc, position, callback, user);
}
