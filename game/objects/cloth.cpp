/*
 * Builds a sheet of small spheres tied by springs, and runs its wind, damage, drawing and storage.
 * ReadXml makes the particles, links them, moves the grid into place and then hangs its corners,
 * in that order; Load takes the particles from the file and makes the links anew. Both leave the
 * grid row by row from the bottom in m_ExtraActors, which the other methods walk, with the main
 * actor first. Contacts lower the energy, Update acts on it once it is below 1, and Draw turns the
 * particle centres into triangle strips.
 */
#include "game/objects/cloth.h"

#include <cmath>
#include <cstdio>

#include "engine/core/random.h"
#include "engine/core/trace.h"
#include "engine/core/xml_util.h"
#include "game/objects/ball.h"
#include "game/objects/bullet.h"
#include "game/presentation/direct3d.h"
#include "game/presentation/materials.h"
#include "game/state/game_state.h"
#include "game/state/named_constants.h"
#include "game/world/command_queue.h"
#include "game/world/level_file.h"
#include "game/world/level_file_io.h"
#include "game/world/object_factory.h"
#include "game/world/object_types.h"
#include "game/world/physics_world.h"
#include "game/world/scene_xml.h"

namespace {

constexpr float kParticleRadius = 0.5f;
constexpr float kParticleDensity = 0.01f;
constexpr float kCornerBreakForce = 100.0f;
// Put into the countdown once the death rules have run, so that they do not run again on the next
// update.
constexpr int32_t kCountdownAfterDeath = 100000;
constexpr int32_t kStoppedWindInterval = 100000;
constexpr DWORD kClothFvf = D3DFVF_XYZ | D3DFVF_NORMAL | D3DFVF_TEX1;
constexpr NxU32 kTouchStart = NX_NOTIFY_ON_START_TOUCH;

// The order is the one kClothFvf describes to Direct3D: position, normal, one texture pair. Change
// both together.
struct ClothVertex {
    float x, y, z;
    float nx, ny, nz;
    float u, v;
};
static_assert(sizeof(ClothVertex) == 32, "the cloth fills the shared 32-byte buffer");

IDirect3DDevice8* Device() { return g_pDirect3D ? g_pDirect3D->GetDevice() : nullptr; }

// A grid the game can build, link and draw: two particles at least each way, and no more
// vertices or strip indices than the shared buffers hold.
bool GridFits(int32_t width, int32_t height)
{
    // Draw divides by width - 1 and height - 1, so a single row or column would divide by zero.
    if (width < 2 || height < 2) return false;
    // The products are 64-bit because the sizes come from files and could overflow 32 bits. The
    // index limit is reached first on a square grid: 100 x 100 needs 10000 vertices and 19800
    // indices and fits, while 101 x 101 needs 20200 indices and is refused.
    const int64_t vertices = int64_t(width) * height;
    const int64_t indices = int64_t(height - 1) * width * 2;
    return vertices <= CCloth::kMaxVertices && indices <= CCloth::kMaxIndices;
}

void Link(NxActor* a, NxActor* b)
{
    NxSpringAndDamperEffectorDesc desc;
    desc.body1 = a;
    desc.body2 = b;
    desc.pos1 = a->getCMassGlobalPosition();
    desc.pos2 = b->getCMassGlobalPosition();
    // The present distance becomes the rest length, so a new link pulls on nothing. For particles
    // 1.2 apart the push is greatest at 0.12 and the pull at 2.4. Both actors must therefore stand
    // in their places before they are linked.
    const float d = desc.pos1.distance(desc.pos2);
    desc.springDistCompressSaturate = 0.1f * d;
    desc.springDistRelaxed = d;
    desc.springDistStretchSaturate = 2.0f * d;
    desc.springMaxCompressForce = 1.0f;
    desc.springMaxStretchForce = 4.0f;
    desc.damperVelCompressSaturate = -0.5f;
    desc.damperVelStretchSaturate = 0.5f;
    desc.damperMaxCompressForce = 0.25f;
    desc.damperMaxStretchForce = 0.25f;
    g_Scene->createSpringAndDamperEffector(desc);
    // Linked particles never fall asleep.
    a->wakeUp(1e10f);
    b->wakeUp(1e10f);
}

}  // namespace

NxActor* CreateSphereActor(const NxVec3& position, float radius, float density)
{
    if (!g_Scene) return nullptr;
    NxSphereShapeDesc sphere;
    sphere.radius = radius;
    // The offset sits in the shape, not in the actor, so getGlobalPosition does not tell where the
    // sphere is. Code that needs the place of a particle reads its centre of mass instead.
    sphere.localPose.t = position;
    sphere.shapeFlags = NX_SF_VISUALIZATION;
    NxActorDesc desc;
    desc.shapes.pushBack(&sphere);
    NxBodyDesc body;
    // Without a body description the actor is static, and the density is not used.
    if (density != 0.0f) {
        body.linearDamping = 0.5f;
        body.angularDamping = 0.05f;
        body.wakeUpCounter = 0.4f;
        body.flags = NX_BF_VISUALIZATION | NX_BF_FROZEN_ROT;
        // Negative values leave the physics library's own defaults in force.
        body.maxAngularVelocity = -1.0f;
        body.sleepLinearVelocity = -1.0f;
        body.sleepAngularVelocity = -1.0f;
        body.solverIterationCount = 4;
        desc.body = &body;
        desc.density = density;
    }
    return g_Scene->createActor(desc);
}

CCloth::CCloth() { m_Type = OT_CLOTH; }

CCloth::~CCloth() = default;

NxActor* CCloth::Particle(int row, int column) const
{
    // The bound is on the whole index, not on the column: with a width of 10, row 0 and column 10
    // give particle 10, the first of row 1. Callers check the column themselves.
    const size_t index = size_t(row) * size_t(m_Width) + size_t(column);
    return index < m_ExtraActors.size() ? m_ExtraActors[index] : nullptr;
}

bool CCloth::CreateParticles(const NxVec3& translation)
{
    if (!GridFits(m_Width, m_Height)) {
        Trace("Cloth: a grid of %d x %d is not built\n", m_Width, m_Height);
        return false;
    }
    // The particles are gathered apart and handed over only when all exist, so a refusal leaves
    // m_ExtraActors as it was.
    std::vector<NxActor*> made;
    made.reserve(size_t(m_Width) * size_t(m_Height));
    for (int i = 0; i < m_Height; ++i) {
        // Narrows from the bottom width toward the top width.
        const float rowWidth =
            float(m_Height - i) / float(m_Height) * (m_BottomWidth - m_TopWidth) + m_TopWidth;
        // With the default sizes row 0 is 12 wide with cells of 1.2, and row 7 is 1/8 x 2 + 10 =
        // 10.25 wide with cells of 1.025; the top width itself is not quite reached. The field is
        // overwritten by each row and ends with the top row's value.
        m_CellWidth = rowWidth / float(m_Width);
        for (int j = 0; j < m_Width; ++j) {
            // The grid is centred on the translation: ten columns of 1.2 run from -5.4 to 5.4, and
            // eight rows of 1.25 from -4.375 to 4.375.
            const NxVec3 at =
                translation + NxVec3((float(j) - float(m_Width - 1) / 2) * m_CellWidth,
                                     (float(i) - float(m_Height - 1) / 2) * m_CellHeight, 0.0f);
            NxActor* particle = CreateSphereActor(at, kParticleRadius, kParticleDensity);
            if (!particle) {
                // A grid with holes would break every link, corner and strip: none at all.
                Trace("Cloth: the physics refused particle %d of %d\n", int(made.size()),
                      m_Width * m_Height);
                for (NxActor* p : made) ReleaseActor(p);
                return false;
            }
            particle->userData = this;
            made.push_back(particle);
        }
    }
    m_ExtraActors = std::move(made);
    // The brick group is also the one the blast overlap searches, so a blast finds the cloth
    // through its particles.
    for (NxActor* p : m_ExtraActors) SetActorGroup(p, CG_BRICK);
    AttachActor(m_ExtraActors.front());
    // The particles answer to the ids after the cloth's own.
    g_LastObjectId += m_Width * m_Height - 1;
    return true;
}

void CCloth::LinkNeighbours()
{
    // Particle() gives null outside the list and Link does not check for it, so a grid that is not
    // complete gets no links at all.
    if (!g_Scene || m_Height < 1 ||
        int64_t(m_ExtraActors.size()) < int64_t(m_Width) * int64_t(m_Height))
        return;
    for (int i = 0; i < m_Height; ++i)
        for (int j = 0; j < m_Width; ++j) {
            // Each particle looks only right and up, so no pair is linked twice. The two diagonals
            // of each cell keep it from shearing flat. A 10 x 8 grid gets 72 links along the rows,
            // 70 up the columns and 126 across, 268 in all.
            NxActor* here = Particle(i, j);
            NxActor* right = j + 1 < m_Width ? Particle(i, j + 1) : nullptr;
            NxActor* up = i + 1 < m_Height ? Particle(i + 1, j) : nullptr;
            NxActor* across = right && up ? Particle(i + 1, j + 1) : nullptr;
            if (right) Link(here, right);
            if (up) Link(here, up);
            if (right && up) Link(right, up);
            if (across) Link(across, here);
        }
}

void CCloth::AnchorCorner(NxActor* other, NxActor* particle)
{
    if (!other || !particle) return;
    // The joint turns about the particle's centre as it is now, so the particle must be in its
    // final place before this call.
    const NxVec3 centre = particle->getCMassGlobalPosition();
    const float anchor[3] = {centre.x, centre.y, centre.z};
    const float axis[3] = {1.0f, 0.0f, 0.0f};
    NxJoint* joint = CreateJointByName("NX_JOINT_SPHERICAL", particle, other, anchor, axis, 0, 0,
                                       0.0, 0.0, 0, nullptr);
    if (!joint) return;
    joint->setBreakable(kCornerBreakForce, kCornerBreakForce);
    // The physics library keeps the pointer given to setName and not the text, so the name lives
    // in a global list and must stay there as long as the joint does.
    std::array<char, 260>& name = g_ActorNames.emplace_back();
    name.fill('\0');
    std::snprintf(name.data(), name.size(), "%s%d", "NX_JOINT_FIXED", NextJointNumber());
    joint->setName(name.data());
}

void CCloth::ReadXml(TiXmlElement* element)
{
    // The grid comes from the "Cloth" element alone: the reader releases the actor the cloth
    // was made on only for that one.
    if (!element || !XmlNameIs(element, "Cloth")) return;
    if (XmlIntAttribute(element, "cloth", 0) == 0) return;
    m_Width = XmlIntAttribute(element, "width", m_Width);
    m_Height = XmlIntAttribute(element, "height", m_Height);
    m_TopWidth = XmlFloatAttribute(element, "fWidth", m_TopWidth);
    m_BottomWidth = XmlFloatAttribute(element, "fWidth2", m_BottomWidth);
    m_FullHeight = XmlFloatAttribute(element, "fHeight", m_FullHeight);
    float t[3] = {0.0f, 0.0f, 0.0f};
    ParseVec3(element->Attribute("translation"), t);
    float w[3] = {0.0f, 0.0f, 0.0f};
    // Wind blows only when the attribute parses; otherwise the flag stays as it was and Update
    // posts no gusts.
    if (SUCCEEDED(ParseVec3(element->Attribute("wind"), w))) {
        m_Wind.set(w[0], w[1], w[2]);
        m_Flags |= CLF_WIND;
    }
    const NxVec3 translation(t[0], t[1], t[2]);
    if (!translation.isFinite() || !m_Wind.isFinite() || !std::isfinite(m_TopWidth) ||
        !std::isfinite(m_BottomWidth) || !std::isfinite(m_FullHeight)) {
        Trace("Cloth: a number that is not finite\n");
        return;
    }
    // The guards only avoid a division by zero; CreateParticles refuses such sizes afterwards.
    if (m_Width > 0) m_CellWidth = m_BottomWidth / float(m_Width);
    if (m_Height > 0) m_CellHeight = m_FullHeight / float(m_Height);
    if (!CreateParticles(translation)) return;
    // The links come before the move and the corner nudges, so their rest lengths are those of the
    // even grid. The move shifts all particles alike and strains nothing, while a nudged corner
    // starts with its links slightly strained.
    LinkNeighbours();
    // The object's place in the scene file moves the whole grid.
    Translate(m_World._41, m_World._42, m_World._43);

    struct Corner {
        const char* attribute;
        int index;
        NxVec3 nudge;
    };
    // Row 0 is the bottom row. In a 10 x 8 grid the upper corners are particles 70 and 79, and the
    // lower ones 0 and 9.
    const Corner corners[] = {
        {"lu", (m_Height - 1) * m_Width, NxVec3(0, 0, 0)},
        {"ru", m_Width * m_Height - 1, NxVec3(0, 0, 0)},
        {"ld", 0, NxVec3(-0.15f, 0.25f, 0)},
        {"rd", m_Width - 1, NxVec3(0.15f, 0.25f, 0)},
    };
    for (const Corner& c : corners) {
        const char* name = element->Attribute(c.attribute);
        if (!name) continue;
        // The name must already be registered when the cloth is read. An unknown name, or one
        // without an actor, leaves that corner loose.
        const auto found = g_ObjectsByName.find(name);
        if (found == g_ObjectsByName.end() || !found->second) continue;
        NxActor* particle = m_ExtraActors[size_t(c.index)];
        if (!c.nudge.isZero()) particle->setGlobalPosition(particle->getGlobalPosition() + c.nudge);
        AnchorCorner(found->second, particle);
    }
}

void CCloth::Update(int stepMs, float scaledStep)
{
    if (m_Flags & CLF_WIND) {
        // This runs once for each particle's update, so the clock is faster than the step: 80
        // particles and a step of 10 add 800 per pass. The death countdown below is shortened in
        // the same way.
        m_AnimClock += uint32_t(stepMs);
        if (IsClockPast(m_AnimClock, m_NextGust) && !m_ExtraActors.empty()) {
            m_NextGust = m_AnimClock + uint32_t(m_WindInterval);
            // Each gust pushes one particle picked at random. The force command multiplies the
            // wind by the particle's mass, so the wind acts as an acceleration and does not depend
            // on the material's density.
            const size_t gusted = size_t(zn::rand()) % m_ExtraActors.size();
            g_CommandQueue.PostKind1(m_ExtraActors[gusted], m_Wind, NX_FORCE, CF_NONE);
        }
    }
    if (m_Energy < 1) {
        // Remove only posts commands, so the particles still exist for the rest of this update.
        if (m_Flags & OF_SHATTERED) Remove();
        m_DeathCountdown -= stepMs;
        if (m_DeathCountdown < 0) {
            BreakJoints();
            CountScoreOnce();
            DropPrize();
            if (m_Actor && m_Actor->readBodyFlag(NX_BF_KINEMATIC))
                m_Actor->clearBodyFlag(NX_BF_KINEMATIC);
            // Without a material nothing of the explosion type happens; a sinking cloth
            // bubbles whatever the board shows.
            LeaveByExploseType(true);
            m_DeathCountdown = kCountdownAfterDeath;
        }
    }
    // The common update is called directly, passing over the brick's own, because the death rules
    // are handled above.
    CGrObject::Update(stepMs, scaledStep);
}

void CCloth::OnContact(NxActor* other, uint32_t events)
{
    CGrObject* object = CGrObject::FromUserData(other ? other->userData : nullptr);
    if (!object) return;
    const bool start = (events & kTouchStart) != 0;
    if (object->AsBrick()) {
        if (!start) return;
        // Whichever of the two a track carried stops where it is.
        if (m_Flags & OF_CARRIED) {
            m_Flags &= ~OF_CARRIED;
            if (object->m_Actor) {
                g_CommandQueue.PostKind6(object->m_Actor, NxVec3(0, 0, 0), CF_NONE);
                g_CommandQueue.PostKind5(object->m_Actor, NxVec3(0, 0, 0), CF_NONE);
            }
        }
        if (object->m_Flags & OF_CARRIED) {
            object->m_Flags &= ~OF_CARRIED;
            if (m_Actor) {
                g_CommandQueue.PostKind6(m_Actor, NxVec3(0, 0, 0), CF_NONE);
                g_CommandQueue.PostKind5(m_Actor, NxVec3(0, 0, 0), CF_NONE);
            }
        }
        return;
    }
    if (!start) return;
    switch (object->m_Type) {
    case OT_BOARD:
        // A cloth that touches the board no longer blows about.
        m_Flags &= ~CLF_WIND;
        // Clearing the flag already stops the gusts in Update; the interval and the vector are
        // reset with it, so no old wind remains for Rotate to turn.
        m_WindInterval = kStoppedWindInterval;
        m_Wind.zero();
        break;
    case OT_BALL: {
        const bool powerful = (object->m_Flags & BF_POWERFUL) != 0;
        if (powerful) {
            m_Energy = 0;
        } else if (object->m_Flags & BF_SMALL) {
            // A small ball does half damage: the first hit only sets the bit, the second clears it
            // and takes one energy. With an energy of 2 the cloth stands three such hits and gives
            // way at the fourth.
            if (m_Flags & BRF_SMALL_HIT) {
                m_Flags &= ~BRF_SMALL_HIT;
                --m_Energy;
            } else {
                m_Flags |= BRF_SMALL_HIT;
            }
        } else {
            --m_Energy;
        }
        OnHit(powerful);
        break;
    }
    case OT_BULLET:
        // A plain bullet takes one energy, piercing and lightning bullets take all of it. A
        // cannonball, or a type not listed, reports the hit but takes none here.
        switch (static_cast<CBullet*>(object)->m_BulletType) {
        case 1:
            --m_Energy;
            OnHit(false);
            break;
        case 2:
        case 3:
            m_Energy = 0;
            OnHit(true);
            break;
        default:
            OnHit(false);
            break;
        }
        break;
    default:
        break;
    }
}

void CCloth::Draw(int, float)
{
    IDirect3DDevice8* device = Device();
    const int64_t count = int64_t(m_Width) * m_Height;
    if (!device || !g_pDynamicVB32 || !g_pDynamicIB || !GridFits(m_Width, m_Height) ||
        int64_t(m_ExtraActors.size()) < count)
        return;

    // Smoothed normals: each cell's two triangles add their face normal to their corners.
    m_Normals.assign(size_t(count), NxVec3(0, 0, 0));
    std::vector<NxVec3> at(static_cast<size_t>(count));
    for (size_t k = 0; k < at.size(); ++k) at[k] = m_ExtraActors[k]->getCMassGlobalPosition();
    // Must number the particles as Particle() does, since the positions are copied straight from
    // m_ExtraActors.
    auto index = [&](int row, int column) {
        return size_t(row) * size_t(m_Width) + size_t(column);
    };
    auto addFace = [&](size_t a, size_t b, size_t c) {
        NxVec3 n = (at[b] - at[a]).cross(at[c] - at[a]);
        n.normalize();
        m_Normals[a] += n;
        m_Normals[b] += n;
        m_Normals[c] += n;
    };
    for (int i = 0; i + 1 < m_Height; ++i)
        for (int j = 0; j + 1 < m_Width; ++j) {
            // Both triangles are wound the same way, so on a flat grid their normals both point to
            // +z and add up instead of cancelling. An inner particle gathers six of them.
            addFace(index(i, j), index(i, j + 1), index(i + 1, j));
            addFace(index(i + 1, j + 1), index(i + 1, j), index(i, j + 1));
        }
    for (NxVec3& n : m_Normals)
        if (!n.isZero()) n.normalize();

    UINT first = 0;
    auto* vertices = static_cast<ClothVertex*>(g_pDynamicVB32->Lock32(int(count), &first));
    if (!vertices) return;  // no room this frame: the cloth is skipped
    for (int i = 0; i < m_Height; ++i)
        for (int j = 0; j < m_Width; ++j) {
            const size_t k = index(i, j);
            // The normals are negated, so a flat sheet is lit as facing -z. The texture spans the
            // whole sheet: u runs from 0 to 1 along a row, and v from 1 at the bottom row to 0 at
            // the top one.
            vertices[k] = {at[k].x,
                           at[k].y,
                           at[k].z,
                           -m_Normals[k].x,
                           -m_Normals[k].y,
                           -m_Normals[k].z,
                           float(j) / float(m_Width - 1),
                           1.0f - float(i) / float(m_Height - 1)};
        }
    g_pDynamicVB32->Unlock();
    const int indexCount = (m_Height - 1) * m_Width * 2;
    UINT firstIndex = 0;
    WORD* indices = g_pDynamicIB->Lock(indexCount, &firstIndex);
    if (!indices) return;
    // Each pair of neighbouring rows is a strip of its own, zigzagging between them: ten columns
    // give 20 indices and 18 triangles. The indices include the first vertex of the locked range,
    // and the limit of 20000 vertices keeps them within 16 bits.
    for (int r = 0; r + 1 < m_Height; ++r)
        for (int j = 0; j < m_Width; ++j) {
            *indices++ = WORD(first + UINT(r * m_Width + j));
            *indices++ = WORD(first + UINT((r + 1) * m_Width + j));
        }
    g_pDynamicIB->Unlock();

    // The device is shared, so both states are read here and put back after the last strip.
    DWORD clipPlanes = 0, cull = D3DCULL_CCW;
    device->GetRenderState(D3DRS_CLIPPLANEENABLE, &clipPlanes);
    device->GetRenderState(D3DRS_CULLMODE, &cull);
    device->SetRenderState(D3DRS_CLIPPLANEENABLE, 1);
    D3DXMATRIX identity;
    D3DXMatrixIdentity(&identity);
    // The vertices hold world positions already; any other world matrix would move the sheet a
    // second time.
    device->SetTransform(D3DTS_WORLD, &identity);
    if (m_Material) m_Material->Apply(device, 0);
    device->SetStreamSource(0, g_pDynamicVB32->GetBuffer(), sizeof(ClothVertex));
    device->SetIndices(g_pDynamicIB->GetBuffer(), 0);
    device->SetVertexShader(kClothFvf);
    // The sheet is seen from both sides. This is set after the material is applied, so it holds
    // whatever cull mode that leaves.
    device->SetRenderState(D3DRS_CULLMODE, D3DCULL_NONE);
    for (int r = 0; r + 1 < m_Height; ++r)
        device->DrawIndexedPrimitive(D3DPT_TRIANGLESTRIP, first, UINT(count),
                                     firstIndex + UINT(r * m_Width * 2), UINT(m_Width * 2 - 2));
    if (m_Material) m_Material->Restore(device);
    device->SetRenderState(D3DRS_CULLMODE, cull);
    device->SetRenderState(D3DRS_CLIPPLANEENABLE, clipPlanes);
}

HRESULT CCloth::Save(FILE* file)
{
    if (FAILED(CGrObject::Save(file))) return E_FAIL;
    levelio::WriteI32(file, m_Width);
    levelio::WriteI32(file, m_Height);
    levelio::WriteF32(file, m_TopWidth);
    levelio::WriteF32(file, m_BottomWidth);
    levelio::WriteF32(file, m_FullHeight);
    // Starts at 1 because the main actor is particle 0 and belongs to the common record. The order
    // of the writes must match the reads in Load.
    for (size_t i = 1; i < m_ExtraActors.size(); ++i) WriteActor(file, m_ExtraActors[i]);
    if (m_Flags & CLF_WIND) {
        levelio::WriteI32(file, m_WindInterval);
        levelio::WriteF32(file, m_Wind.x);
        levelio::WriteF32(file, m_Wind.y);
        levelio::WriteF32(file, m_Wind.z);
    }
    // The writes are not checked one by one; the stream's error mark tells here whether any of
    // them failed.
    return std::ferror(file) ? E_FAIL : S_OK;
}

HRESULT CCloth::Load(FILE* file)
{
    if (FAILED(CGrObject::Load(file))) return E_FAIL;
    int32_t width = 0, height = 0;
    // The size is read into locals, so a refused grid does not replace the one the cloth has.
    if (!levelio::ReadI32(file, width) || !levelio::ReadI32(file, height) ||
        !levelio::ReadF32(file, m_TopWidth) || !levelio::ReadF32(file, m_BottomWidth) ||
        !levelio::ReadF32(file, m_FullHeight))
        return E_FAIL;
    if (!GridFits(width, height)) {
        // The particle records that follow cannot be found without a sensible count.
        Trace("Cloth: a stored grid of %d x %d\n", width, height);
        levelio::Poison(file);
        return E_FAIL;
    }
    m_Width = width;
    m_Height = height;
    m_CellHeight = m_FullHeight / float(m_Height);
    // The base load has already read the main actor, which takes its place as particle 0 before
    // the others follow in their stored order.
    m_ExtraActors.assign(1, m_Actor);
    for (int32_t i = 1; i < width * height; ++i) {
        NxActor* particle = ReadActor(file);
        if (!particle) return E_FAIL;
        // A particle record carries no object; one that did came from a damaged file.
        if (particle->userData) {
            levelio::Poison(file);
            return E_FAIL;
        }
        particle->userData = this;
        m_ExtraActors.push_back(particle);
    }
    // The links are not stored but made again from the loaded positions, so a sheet saved while
    // stretched takes that shape as its rest shape.
    LinkNeighbours();
    if (m_Actor) SetGroup(m_Actor->getGroup());
    if (m_Flags & CLF_WIND) {
        float w[3];
        if (!levelio::ReadI32(file, m_WindInterval) || !levelio::ReadF32(file, w[0]) ||
            !levelio::ReadF32(file, w[1]) || !levelio::ReadF32(file, w[2]))
            return E_FAIL;
        m_Wind.set(w[0], w[1], w[2]);
        // The next gust counts from the loaded clock, not from a time left over from before the
        // load.
        m_NextGust = m_AnimClock;
    }
    return S_OK;
}

void CCloth::Remove()
{
    // Each release is posted to the queue, so the list can be walked here and callers can go on
    // using the actors until the queue runs.
    for (NxActor* particle : m_ExtraActors) g_CommandQueue.PostKind4(particle, CF_EXCLUSIVE);
}

void CCloth::BreakJoints()
{
    // The flag makes repeated calls harmless, which matters because the death rules can come round
    // again.
    if (m_Flags & OF_JOINTS_BROKEN) return;
    for (NxActor* particle : m_ExtraActors) ReleaseActorJoints(particle);
    m_Flags |= OF_JOINTS_BROKEN;
}

void CCloth::Translate(float dx, float dy, float dz)
{
    const NxVec3 offset(dx, dy, dz);
    for (NxActor* particle : m_ExtraActors)
        particle->setGlobalPosition(particle->getGlobalPosition() + offset);
}

void CCloth::Rotate(const NxMat33& rotation)
{
    // Only the wind turns; the particles stay where they are. The old length is restored in case
    // the matrix also scales: a wind of strength 5 that comes out 10 long is halved. No wind
    // returns early, before the division.
    const float strength = m_Wind.magnitude();
    NxVec3 turned = rotation * m_Wind;
    const float length = turned.magnitude();
    if (length == 0.0f) return;
    turned *= strength / length;
    m_Wind = turned;
}

void CCloth::SetGroup(int group)
{
    for (NxActor* particle : m_ExtraActors) SetActorGroup(particle, group);
}

int CCloth::GetId(NxActor* actor)
{
    // With the id 100 particle 5 answers to 105, within the range CreateParticles set aside. An
    // actor that is not in the grid gets the cloth's own id.
    for (size_t i = 0; i < m_ExtraActors.size(); ++i)
        if (m_ExtraActors[i] == actor) return m_Id + int(i);
    return m_Id;
}

void CCloth::SetMaterial(CMaterial* material)
{
    const auto [density, index] = KeepMaterial(material);
    for (NxActor* particle : m_ExtraActors) {
        // The mass follows from the material's density, replacing the one the particle was created
        // with; the 0 means that no total mass is given.
        particle->updateMassFromShapes(density, 0.0f);
        NxShape* const* shapes = particle->getShapes();
        for (NxU32 i = particle->getNbShapes(); i-- > 0;) shapes[i]->setMaterial(index);
    }
    OnMaterialSet();
}

void CCloth::SetFrozen(bool frozen)
{
    for (NxActor* particle : m_ExtraActors) {
        if (frozen) {
            particle->raiseBodyFlag(NX_BF_DISABLE_GRAVITY);
            particle->raiseBodyFlag(NX_BF_FROZEN);
            particle->raiseBodyFlag(NX_BF_KINEMATIC);
            continue;
        }
        // The flags go first because a kinematic body does not take a velocity. The particle then
        // starts from rest, with a damping of 0 and not the 0.5 it was created with.
        particle->clearBodyFlag(NX_BF_DISABLE_GRAVITY);
        particle->clearBodyFlag(NX_BF_FROZEN);
        particle->clearBodyFlag(NX_BF_KINEMATIC);
        particle->setLinearDamping(0.0f);
        particle->setLinearVelocity(NxVec3(0, 0, 0));
        particle->setMassSpaceInertiaTensor(NxVec3(0, 0, 0));
    }
}

// The actor passed in is not used: ReadXml or Load gives the cloth its particles.
CGrObject* CreateCloth(NxActor*) { return new CCloth; }
