/*
 * Runs the bat through its states: parked, playing with a ball served onto it, and dead, when its
 * pieces fly apart. The player's moves count only while it plays. Update ends the timed effects
 * and changes the width, while Draw advances the clock those effects are timed on, together with
 * the tilt, hit and weapon animations. Effects on the balls go out through SetBallMode. The
 * registry holds the current bat, entered by the constructor and cleared by the destructor, so
 * other code should ask CurrentBat each time and not keep the pointer.
 */
#include "game/objects/bat.h"

#include <algorithm>
#include <cmath>
#include <cstdio>

#include "engine/core/random.h"
#include "engine/effects/particle_instance.h"
#include "game/objects/app_hooks.h"
#include "game/objects/ball.h"
#include "game/objects/rules.h"
#include "game/presentation/direct3d.h"
#include "game/presentation/skin_mesh.h"
#include "game/state/game_state.h"
#include "game/world/command_queue.h"
#include "game/world/object_types.h"
#include "game/world/physics_world.h"
#include "game/world/scene_xml.h"

// Shared and not kept in the bat, so a new bat goes on swaying from where the last one stopped.
float g_BatPhase1 = 0.0f;
float g_BatPhase2 = 0.0f;
// Icon handles outside the bat, so that a later bat can still remove an icon its predecessor left
// in the bar.
znFormDXElement* g_RubberIcon = nullptr;
znFormDXElement* g_MagnetIcon = nullptr;

namespace {

constexpr float kMinScale = 0.8f;
constexpr float kMaxScale = 1.4f;
// Growing from 1.0 to the full 1.4 takes 400 ms of step time.
constexpr float kScalePerMs = 0.001f;
constexpr uint32_t kMagnetMs = 30000;
constexpr uint32_t kDeadMs = 1500;
constexpr uint32_t kHitEnd = 2400;  // the "Hit" animation runs 600 ms
constexpr float kParkZ = -20.0f;
constexpr float kLaserReach = 40.0f;
// Shapes in other groups do not stop the beam.
constexpr NxU32 kLaserGroups = (1u << CG_BOARD) | (1u << CG_METAL);

const char kBallFile[] = "Data/Objects/Balls/ball.xml";

// The nine frames that fly apart when the bat dies, in the order their pieces are made.
const char* const kPieceFrames[] = {
    "Korpus", "Shesterenka-Small", "Left-Wing",        "Right-Wing", "Bita", "Small-Hand",
    "Hand",   "Shesterenka-Left",  "Shesterenka-Right"};
const char* const kHitFrames[] = {"Bita", "Small-Hand", "Hand", "Shesterenka-Left",
                                  "Shesterenka-Right"};

// One weapon: the shots it comes with, the least clock time between two of them, the scene file
// loaded for each shot, and up to two model frames drawn for it, null where there is no second.
struct WeaponRow {
    int kind;
    const char* item;
    const char* icon;
    int shots;
    int intervalMs;
    const char* bulletFile;
    const char* barrels[2];
};

const WeaponRow kWeapons[] = {
    {BW_GUN,
     "Gun",
     "icons/gun.png",
     12,
     250,
     "Data/Objects/Bullets/bullets.xml",
     {"Pulemet-Left", "Pulemet-Right"}},
    {BW_CANNON,
     "Cannon",
     "icons/cannon.png",
     6,
     500,
     "Data/Objects/Bullets/kernel.xml",
     {"Pushka", nullptr}},
    {BW_BAZUKA,
     "Bazuka",
     "icons/bazuka.png",
     7,
     500,
     "Data/Objects/Bullets/rocket.xml",
     {"Bazuka-Korpus", "Bazuka-Stvol"}},
    {BW_LAZER,
     "Lazer",
     "icons/lazer.png",
     5,
     500,
     "Data/Objects/Bullets/lazer.xml",
     {"lazer-Korpus", "Lazer-Stvol"}},
};

const WeaponRow* WeaponOf(int kind)
{
    for (const WeaponRow& row : kWeapons)
        if (row.kind == kind) return &row;
    // A kind outside the table has no row, and callers take null as no weapon data.
    return nullptr;
}

IDirect3DDevice8* Device() { return g_pDirect3D ? g_pDirect3D->GetDevice() : nullptr; }

}  // namespace

CGrObject* CreateBat(NxActor*)
{
    // One bat at a time: the old one goes with its actor first.
    if (CBat* old = CurrentBat()) {
        // The old bat has to be gone before the constructor below enters the new one in the
        // registry.
        if (old->m_Actor)
            ReleaseObjectActor(old);
        else
            delete old;
    }
    return new CBat();
}

CBat* CurrentBat() { return g_ObjectRegistry.bat; }

float LaserBeamEnd(const NxVec3& start)
{
    // The ray's direction has length 1, so the hit distance adds straight to z: from z = -10 a hit
    // at 25 gives 15, and no hit gives 30.
    NxRaycastHit hit;
    if (g_Scene && g_Scene->raycastClosestShape(NxRay(start, NxVec3(0.0f, 0.0f, 1.0f)),
                                                NX_ALL_SHAPES, hit, kLaserGroups))
        return start.z + hit.distance;
    return start.z + kLaserReach;
}

CBat::CBat()
{
    m_Type = OT_BAT;
    g_ObjectRegistry.bat = this;
}

CBat::~CBat()
{
    // The test keeps a bat that is destroyed after its successor was entered from wiping out the
    // successor's entry.
    if (g_ObjectRegistry.bat == this) g_ObjectRegistry.bat = nullptr;
    g_AppHooks.RemoveBarIcon(m_WeaponIcon);
    // The rubber and magnet icons are left to their own countdowns.
}

HRESULT CBat::Save(FILE* file) { return CGrObject::Save(file); }

HRESULT CBat::Load(FILE* file) { return CGrObject::Load(file); }

void CBat::Reset()
{
    CGrObject::Reset();
    SetState(BS_PARKED);
}

void CBat::SetFrozen(bool frozen)
{
    CGrObject::SetFrozen(frozen);
    // Raised whether freezing or unfreezing: the bat is moved by setting its position, and a ball
    // must not push it.
    if (m_Actor) m_Actor->raiseBodyFlag(NX_BF_KINEMATIC);
}

void CBat::DrawShadow() {}

void CBat::OnContact(NxActor* other, uint32_t)
{
    if (!IsRubber()) return;
    // Only the mode is passed on here; the ball's own contact handler does the bounce.
    if (CBall* ball = BallOf(other)) ball->SetRubber(1);
}

void CBat::Move(float dx)
{
    if (m_State != BS_PLAYING || !m_Actor) return;
    NxVec3 p = m_Actor->getGlobalPosition();
    p.x += dx;
    // Taken from the wanted move before the limits below, so pushing against the edge still tilts
    // the bat. A move of 0.3 adds 30 to the tilt left from before, and DrawAlive works it back to
    // zero.
    const float tilt = std::clamp(dx * 100.0f + float(m_Tilt), float(-kMaxTilt), float(kMaxTilt));
    m_Tilt = int32_t(tilt);
    const float w = HalfWidth();
    // Narrowed by the half-width, so the rim and not the centre stops at the end of the travel.
    p.x = std::clamp(p.x, -kTravel + w, kTravel - w);
    m_Actor->setGlobalPosition(p);
}

void CBat::ChangeSize(float d)
{
    // Counted from the present scale and not from the old target: two steps of 0.2, the second
    // taken when the bat has reached 1.1, lead to 1.3.
    m_ScaleTarget = std::clamp(m_Scale + d, kMinScale, kMaxScale);
    m_Flags &= ~(BTF_GROWING | BTF_SHRINKING);
    if (m_Scale < m_ScaleTarget)
        m_Flags |= BTF_GROWING;
    else if (m_Scale > m_ScaleTarget)
        m_Flags |= BTF_SHRINKING;
}

void CBat::PlayBallHit()
{
    // In a living bat this is both the position in the hit animation and the sign that it runs, so
    // one is enough to start it. A hit during the animation does not start it over.
    m_HitTime += 1;
    PlaySoundAt("ballhitbat");
}

void CBat::SetRubber(bool on, uint32_t ms)
{
    if (on)
        m_Flags |= BTF_RUBBER;
    else
        m_Flags &= ~BTF_RUBBER;
    // Means nothing while the bit is clear, since Update tests the bit first.
    m_RubberEnd = m_AnimClock + ms;
    if (on) {
        // The old icon goes first, so renewing the effect shows one icon with the new time.
        g_AppHooks.RemoveBarIcon(g_RubberIcon);
        g_RubberIcon = g_AppHooks.AddBarIcon("icons/rubber.png", "Rubber", int(ms));
    } else {
        // Ending the bat's rubber also ends it on the balls, which would otherwise keep their
        // pull.
        SetBallMode(BM_RUBBER_OFF, 0);
        g_AppHooks.RemoveBarIcon(g_RubberIcon);
    }
}

void CBat::SetMagnet(bool on)
{
    if (on)
        m_Flags |= BTF_MAGNET;
    else
        m_Flags &= ~BTF_MAGNET;
    // Removed in both cases, so a renewed magnet does not leave a second icon.
    g_AppHooks.RemoveBarIcon(g_MagnetIcon);
    if (on) {
        g_MagnetIcon = g_AppHooks.AddBarIcon("icons/magnit.png", "Magnit", int(kMagnetMs));
        m_MagnetEnd = m_AnimClock + kMagnetMs;
    } else {
        // Balls still held are let go with the magnet's end, also when it is switched off early.
        SetBallMode(BM_MAGNET_RELEASE, 0);
    }
}

void CBat::UpdateWeaponIconText()
{
    char text[16];
    // Sixteen characters hold a 32-bit number with its sign and the closing zero.
    std::snprintf(text, sizeof text, "%d", m_Shots);
    g_AppHooks.SetBarIconText(m_WeaponIcon, text);
}

void CBat::RemoveWeaponIcon() { g_AppHooks.RemoveBarIcon(m_WeaponIcon); }

void CBat::SetWeapon(int kind)
{
    m_Weapon = kind;
    // Zero stands for no weapon shown, so the count has to start at one for DrawAlive to take it
    // up.
    m_WeaponAnimation = 1;  // the drawing-out begins
    RemoveWeaponIcon();
    const WeaponRow* row = WeaponOf(kind);
    if (!row) return;
    // The stock is replaced and not added to: a gun taken with 3 shots left gives 12, not 15.
    m_Shots = row->shots;
    m_ShotInterval = row->intervalMs;
    m_BulletFile = row->bulletFile;
    m_WeaponIcon = g_AppHooks.AddBarIcon(row->icon, row->item, 0);
    if (m_WeaponIcon) UpdateWeaponIconText();
}

void CBat::Fire()
{
    // The steps below are separate: unparking or starting the shot animation, letting balls go,
    // and shooting. The animation starts only from the resting position, so pressing again during
    // a shot does not restart it.
    if (m_State == BS_DEAD) return;
    if (m_State == BS_INITIAL || m_State == BS_PARKED)
        Reset();  // parked at once; the rules serve the ball
    else if (m_WeaponAnimation == uint32_t(m_WeaponHoldMark))
        m_WeaponAnimation = uint32_t(m_FireMark);
    // The fire button launches every held ball.
    SetBallMode(BM_MAGNET_RELEASE, 0);
    // Balls have been released by now, so the button does that even with no weapon or between
    // shots. With the gun, two presses 100 ms apart give one shot.
    if (m_Shots <= 0 || !IsClockPast(m_AnimClock, m_NextShot) || !m_Actor) return;

    std::vector<NxActor*> shot;
    LoadSceneXml(m_BulletFile.c_str(), m_Actor->getGlobalPosition() + NxVec3(0.0f, 1.0f, 0.0f),
                 NxMat33(), shot);
    m_NextShot = m_AnimClock + uint32_t(m_ShotInterval);
    m_Shots -= 1;
    if (m_Shots > 0) {
        UpdateWeaponIconText();
    } else {
        // The text goes while the bar still holds the icon, then the icon itself.
        g_AppHooks.SetBarIconText(m_WeaponIcon, "");
        RemoveWeaponIcon();
    }
    // The laser alone needs the loaded actor, for the height of its beam; null stands for a scene
    // file that gave none.
    if (m_Weapon == BW_LAZER) FireLaser(shot.empty() ? nullptr : shot.front());
}

void CBat::FireLaser(NxActor* shot)
{
    NxVec3 start = m_Actor->getGlobalPosition() + NxVec3(0.0f, 1.0f, 4.0f);
    // Puts the beam just below the shot's centre; with no object on the shot it stays 1 above the
    // bat.
    if (CGrObject::FromActor(shot)) start.y = shot->getCMassGlobalPosition().y - 0.1f;
    const float endZ = LaserBeamEnd(start);
    if (znParticleInstanceDX* beam = StartEffectAt("laser", start))
        beam->SetTarget(D3DXVECTOR3(start.x, start.y, endZ));
}

void CBat::Update(int stepMs, float)
{
    // Does what SetMagnet with off does, once, because clearing the bit closes this branch.
    if ((m_Flags & BTF_MAGNET) && IsClockPast(m_AnimClock, m_MagnetEnd)) {
        m_Flags &= ~BTF_MAGNET;
        g_AppHooks.RemoveBarIcon(g_MagnetIcon);
        SetBallMode(BM_MAGNET_RELEASE, 0);
    }
    if ((m_Flags & BTF_RUBBER) && IsClockPast(m_AnimClock, m_RubberEnd)) {
        m_Flags &= ~BTF_RUBBER;
        m_RubberEnd = m_AnimClock;
        SetBallMode(BM_RUBBER_OFF, 0);
        g_AppHooks.RemoveBarIcon(g_RubberIcon);
    }
    bool resized = false;
    if (m_Flags & BTF_GROWING) {
        m_Scale += float(stepMs) * kScalePerMs;
        // Stops at the target when the step goes past it, and ends the change.
        if (m_ScaleTarget < m_Scale) {
            m_Scale = m_ScaleTarget;
            m_Flags &= ~BTF_GROWING;
        }
        resized = true;
    } else if (m_Flags & BTF_SHRINKING) {
        m_Scale -= float(stepMs) * kScalePerMs;
        if (m_ScaleTarget > m_Scale) {
            m_Scale = m_ScaleTarget;
            m_Flags &= ~BTF_SHRINKING;
        }
        resized = true;
    }
    // Done in the same update as the scale, so the collision shape keeps up with the width that is
    // drawn.
    if (resized) SetShapesRadius(HalfWidth());
    // No base update: the bat neither falls away nor shrinks out of play.
}

void CBat::SetState(int state)
{
    // Stored before the case runs, so whatever is called from there already sees the new state.
    m_State = state;
    switch (state) {
    case BS_PARKED:
        // Parked bats are kinematic, as a track leaves them: one that came without a track
        // would be pushed about by every ball.
        if (m_Actor) m_Actor->raiseBodyFlag(NX_BF_KINEMATIC);
        // Upright first: setting the orientation of a kinematic actor would drop a move to the
        // park asked before it.
        if (m_Actor) m_Actor->setGlobalOrientation(NxMat33());
        MovePosition(0.0f, 0.0f, kParkZ);
        break;
    case BS_PLAYING: {
        if (!m_Actor) break;
        std::vector<NxActor*> served;
        // The height of 0.65 is the ball's radius of 0.6 plus its gap of 0.05 above the board.
        // Being 0.5 to the side and 2.5 in front, the ball leaves about 11 degrees off straight.
        LoadSceneXml(kBallFile, m_Actor->getGlobalPosition() + NxVec3(-0.5f, 0.65f, 2.5f),
                     NxMat33(), served);
        // The served ball rides on the bat until the fire button or the magnet's end.
        if (CBall* ball = served.empty() ? nullptr : BallOf(served.front()))
            ball->SetMagnetized(true);
        break;
    }
    case BS_DEAD:
        BreakApart();
        break;
    default:
        break;
    }
}

void CBat::BreakApart()
{
    PlaySoundAt("bat_dead");
    // Pieces of an earlier break must not fly again with the new ones.
    m_Parts.clear();
    if (!m_Mesh) {
        // Nothing to fly apart: the bat goes at once, and only once.
        if (m_Actor) g_CommandQueue.PostKind4(m_Actor, CF_EXCLUSIVE);
        return;
    }
    m_Mesh->m_AnimationRoot.SetTimeNamed(m_WeaponAnimation * 4, "Common");
    // From here on the field is no longer an animation position but the clock time at which the
    // pieces are done; DrawDead reads it so.
    m_HitTime = m_AnimClock + kDeadMs;
    SetGroup(CG_OUT_OF_PLAY);
    for (const char* name : kPieceFrames) {
        CBatPart part;
        part.frameName = name;
        part.frame = m_Mesh->m_Root.Find(name);
        if (part.frame)
            part.world = part.frame->m_Combined;
        else
            D3DXMatrixIdentity(&part.world);
        // The draws in their fixed order.
        part.velocity.z = -(float(zn::rand() % 30) * 0.01f + 0.1f);
        // Speeds are per drawn frame: 0.10 to 0.39 toward lower z, up to 0.49 upward, and -0.25 to
        // 0.24 sideways. A piece whose frame was not found uses up its seven draws too, so the
        // pieces after it get the same numbers either way.
        part.velocity.y = float(zn::rand() % 50) * 0.01f;
        part.velocity.x = float(zn::rand() % 50) * 0.01f - 0.25f;
        part.axis.z = float(zn::rand() % 100) * 0.01f - 0.5f;
        part.axis.y = float(zn::rand() % 100) * 0.01f - 0.5f;
        part.axis.x = float(zn::rand() % 100) * 0.01f - 0.5f;
        // From -0.05 to 0.04 radians per drawn frame, so a piece may turn either way or not at
        // all.
        part.angle = float(zn::rand() % 10) * 0.01f - 0.05f;
        m_Parts.push_back(part);
    }
}

void CBat::Draw(int stepMs, float scaledStep)
{
    if (m_State == BS_DEAD)
        DrawDead(stepMs, scaledStep);
    else
        DrawAlive(stepMs, scaledStep);
}

// One counter tells the weapon's phase: below the ready mark it is being drawn out, at the hold
// mark it rests, and up to the fire-end mark a shot plays. Fire moves it from hold to the fire
// mark. The caller must not pass here with zero, or the drawing-out would begin by itself.
void CBat::AdvanceWeaponAnimation(int stepMs)
{
    uint32_t& w = m_WeaponAnimation;
    const uint32_t ready = uint32_t(m_WeaponReadyMark), hold = uint32_t(m_WeaponHoldMark);
    const uint32_t fireEnd = uint32_t(m_FireEndMark);
    if (w < ready) {
        w += uint32_t(stepMs);
        if (w > ready) w = hold;
    } else if (w == hold) {
        // a drawn weapon rests
    } else if (w < fireEnd) {
        w += uint32_t(stepMs);
        // After the last shot the counter drops to zero and the weapon is no longer drawn; with
        // shots left it goes back to rest.
        if (w > fireEnd) w = m_Shots > 0 ? hold : 0;
    } else {
        w = hold;
    }
}

void CBat::DrawAlive(int stepMs, float scaledStep)
{
    // Advanced before the test below, so timed effects run out even for a bat with no model.
    m_AnimClock += uint32_t(stepMs);
    if (!m_Mesh || !m_Actor) return;
    CAnimationNode& animation = m_Mesh->m_AnimationRoot;

    UpdateWorldMatrix();
    // A copy, so the sway, bob and lean below are seen but never reach the actor or its collision.
    D3DXMATRIX m = m_World;
    g_BatPhase1 += scaledStep * 0.25f;
    g_BatPhase2 += scaledStep * 0.125f;
    if (!(m_Flags & OF_CARRIED)) {
        // Off the track the bat sways a little about its length.
        D3DXMATRIX sway;
        D3DXMatrixRotationZ(&sway, 0.025f * std::sin(g_BatPhase2));
        // Replaces the turning part and leaves the position row, so the sway of at most 0.025
        // radians is the whole rotation here.
        for (int r = 0; r < 3; ++r)
            for (int c = 0; c < 3; ++c) m.m[r][c] = sway.m[r][c];
    }
    m._42 += 0.025f * std::sin(g_BatPhase1);
    m._41 += 0.05f * std::sin(g_BatPhase2);
    D3DXMATRIX lean;
    // Ten degrees, in radians. Multiplied in front of the bat's matrix, it turns the model about
    // its own origin and not about the world's.
    D3DXMatrixRotationX(&lean, -0.17453292f);
    D3DXMatrixMultiply(&m, &lean, &m);

    // Animation positions are in quarter milliseconds.
    const int32_t tiltStep = 4 * stepMs;
    // The tilt is itself a position in the animation and runs back to zero without crossing it:
    // -50 with 5 ms steps goes to -30, -10 and 0.
    if (m_Tilt < 0) {
        animation.SetTimeNamedForFrame(uint32_t(-m_Tilt), "Left", "Korpus");
        m_Tilt = std::min(0, m_Tilt + tiltStep);
    } else if (m_Tilt > 0) {
        animation.SetTimeNamedForFrame(uint32_t(m_Tilt), "Right", "Korpus");
        m_Tilt = std::max(0, m_Tilt - tiltStep);
    } else {
        animation.SetTimeNamedForFrame(0, "Common", "Korpus");
    }
    // These frames run on the clock all the time, whatever the tilt. Times are set before the
    // draw, which uses them.
    for (const char* frame : {"Shesterenka-Small", "Left-Wing", "Right-Wing"})
        animation.SetTimeNamedForFrame(4 * m_AnimClock, "Common", frame);
    DrawNamedFrameWithMatrix(stepMs, scaledStep, "Korpus", m);

    // At zero this sets the first position, which is the resting pose between hits.
    const uint32_t hitAt = m_HitTime;
    for (const char* frame : kHitFrames) animation.SetTimeNamedForFrame(hitAt, "Hit", frame);
    if (m_HitTime) {
        // In quarter milliseconds like the other positions, so 2400 is reached after 600 ms and
        // the bat comes to rest.
        m_HitTime += uint32_t(tiltStep);
        if (m_HitTime > kHitEnd) m_HitTime = 0;
    }

    for (const char* frame : {"Hand", "Shesterenka-Left", "Shesterenka-Right"})
        DrawNamedFrameWithMatrix(stepMs, scaledStep, frame, m);
    D3DXMATRIX scaling, s;
    // The width changes along x and z but not the height. Only the frames drawn with this matrix
    // grow; the body, hand and gears keep their size.
    D3DXMatrixScaling(&scaling, m_Scale, 1.0f, m_Scale);
    D3DXMatrixMultiply(&s, &scaling, &m);
    if (IsMagnetic()) {
        animation.SetTimeNamedForFrame(0, "Hit", "Magnit");
        // Overrides the time set in the loop above, so with the magnet this frame does not swing
        // when a ball hits.
        animation.SetTimeNamedForFrame(0, "Hit", "Small-Hand");
        DrawNamedFrameWithMatrix(stepMs, scaledStep, "Magnit", s);
    } else {
        DrawNamedFrameWithMatrix(stepMs, scaledStep, "Bita", s);
    }
    DrawNamedFrameWithMatrix(stepMs, scaledStep, "Small-Hand", s);

    if (m_WeaponAnimation == 0) return;
    AdvanceWeaponAnimation(stepMs);
    // Comes after the other frames have been drawn with times of their own.
    animation.SetTimeNamed(m_WeaponAnimation * 4, "Common");
    if (const WeaponRow* row = WeaponOf(m_Weapon))
        for (const char* barrel : row->barrels)
            if (barrel) DrawNamedFrameWithMatrix(stepMs, scaledStep, barrel, m);
}

void CBat::DrawDead(int stepMs, float scaledStep)
{
    // The pieces move in this method, so running it in a second pass of the same frame would make
    // them fly faster.
    if (!HasGameFlags(GF_MAIN_PASS)) return;
    // The clock runs in the drawing, so the pieces fly their 1500 ms also while paused.
    m_AnimClock += uint32_t(stepMs);
    IDirect3DDevice8* device = Device();
    for (CBatPart& part : m_Parts) {
        if (!part.frame) continue;
        // Worked out before the position is zeroed below, or the piece would jump to the origin.
        const D3DXVECTOR3 p(part.world._41 + part.velocity.x, part.world._42 + part.velocity.y,
                            part.world._43 + part.velocity.z);
        // Turned about the piece's own position.
        part.world._41 = part.world._42 = part.world._43 = 0.0f;
        const D3DXVECTOR3 axis(part.axis.x, part.axis.y, part.axis.z);
        // Each part of the axis may be drawn as exactly 0, and an axis of length zero gives no
        // direction to turn about.
        if (axis.x != 0.0f || axis.y != 0.0f || axis.z != 0.0f) {
            D3DXMATRIX turn;
            D3DXMatrixRotationAxis(&turn, &axis, part.angle);
            D3DXMatrixMultiply(&part.world, &part.world, &turn);
        }
        part.world._41 = p.x;
        part.world._42 = p.y;
        part.world._43 = p.z;
        // Lowered after the move, so it counts from the next frame. At a scaled step of 1, a piece
        // thrown up at 0.4 begins to fall after about four frames.
        part.velocity.y -= scaledStep * 0.1f;
        // With no device the pieces still move and the time still runs, so the bat's end does not
        // wait for drawing.
        if (device) {
            part.frame->UpdateMatrices(part.world);
            part.frame->DrawNamedOnly(device, part.frameName.c_str());
        }
    }
    // Posted in every such frame until the queue has done it; exclusive, so a repeat is
    // dropped rather than releasing the actor twice.
    if (IsClockPast(m_AnimClock, m_HitTime) && m_Actor)
        g_CommandQueue.PostKind4(m_Actor, CF_EXCLUSIVE);
}
