/*
 * Carries a ball from its making until it is lost. Each update ends modes whose time is over,
 * moves the scale toward its target, then either pins the ball to the bat or sets a new velocity
 * from its direction, and last checks that it has not passed behind the bat. Contacts act between
 * updates, mostly by posting commands on the queue. Update reads the mode timers but Draw advances
 * their clock, so both must run for a mode to end. Modes, scale direction and the dying state
 * share one flag word, so the setters clear and raise bits in a fixed order.
 */
#include "game/objects/ball.h"

#include <algorithm>
#include <cmath>

#include "engine/core/random.h"
#include "engine/effects/particle_manager.h"
#include "engine/core/vector_math.h"
#include "game/objects/bat.h"
#include "game/objects/brick.h"
#include "game/presentation/direct3d.h"
#include "game/presentation/materials.h"
#include "game/presentation/skin_mesh.h"
#include "game/state/game_state.h"
#include "game/world/command_queue.h"
#include "game/world/object_types.h"
#include "game/world/physics_world.h"

namespace {

// Measured from x = 0 to either side; a ball exactly at 22 is still in play.
constexpr float kLostBeyondX = 22.0f;
constexpr float kBigScale = 1.5f;
constexpr float kSmallScale = 0.65f;
constexpr float kScalePerMs = 0.001f;
constexpr float kRollAbove = 0.05f;  // the ball's centre is its radius + this above the board
constexpr float kDrunkenTurn = 0.075f;
constexpr float kDrunkenPush = 1.5f;
// The share of the distance to the bat added to the velocity at each update: 20 units away adds
// 0.2.
constexpr float kRubberPull = 0.01f;
constexpr float kBlastRadius = 10.0f;
constexpr float kBlastStrength = 5.0f;

const char kCommonModel[] = "ball.x";
const char kPowerfulModel[] = "ball-powerfull.x";
const char kExplosiveModel[] = "ball-explosive.x";

IDirect3DDevice8* Device() { return g_pDirect3D ? g_pDirect3D->GetDevice() : nullptr; }

// v scaled to the length; a zero vector stays zero.
NxVec3 ScaledTo(NxVec3 v, float length)
{
    // normalize returns the length the vector had, so zero means there is no direction to scale.
    if (v.normalize() == 0.0f) return NxVec3(0.0f, 0.0f, 0.0f);
    return v * length;
}

// An offset from the bat of the given length. A ball right at the bat's centre has no direction
// of its own: it goes in front of the bat, where a served ball sits.
NxVec3 MagnetOffset(const NxVec3& offset, float length)
{
    if (offset.magnitudeSquared() == 0.0f) return NxVec3(0.0f, 0.0f, length);
    return ScaledTo(offset, length);
}

}  // namespace

CBall* BallOf(NxActor* actor)
{
    CGrObject* object = CGrObject::FromActor(actor);
    // The type is checked before the downcast, so an actor that carries a brick or a bat gives
    // null.
    return object && object->m_Type == OT_BALL ? static_cast<CBall*>(object) : nullptr;
}

// The starting phase is 0 to 9.9 radians, more than a full turn, so several drunken balls seldom
// sway in step.
CBall::CBall() : m_DrunkenPhase(float(zn::rand() % 100) * 0.1f)
{
    m_Type = OT_BALL;
    // Shrinking away takes effect only once the ball is dying: a live ball hands the base
    // update a zero step.
    m_Flags |= OF_SHRINKING;
    ++g_ObjectRegistry.liveBallCount;
}

// The count drops at destruction and not in Lose, so a ball still shrinking away is counted.
CBall::~CBall() { --g_ObjectRegistry.liveBallCount; }

void CBall::SetFrozen(bool frozen)
{
    CGrObject::SetFrozen(frozen);
    // Raised after the base call so that the lock holds whatever that call did. Contacts then
    // cannot lift the ball; Update sets the height itself.
    if (m_Actor) m_Actor->raiseBodyFlag(NX_BF_FROZEN_POS_Y);
}

// A speed of 28 raised by 5 stops at 30. The actor is not touched: a free ball without rubber
// takes the new speed in its next update.
void CBall::AddSpeed(float delta) { m_Speed = std::clamp(m_Speed + delta, kMinSpeed, kMaxSpeed); }

void CBall::StartScaleAnimation()
{
    // Both bits go first, so a new target can reverse a change under way: at 1.3 on the way to
    // 1.5, a target of 1.0 starts shrinking. When scale and target are equal neither bit is set.
    m_Flags &= ~(BF_GROWING | BF_SHRINKING);
    if (m_Scale < m_ScaleTarget)
        m_Flags |= BF_GROWING;
    else if (m_Scale > m_ScaleTarget)
        m_Flags |= BF_SHRINKING;
}

void CBall::SetModel(const char* name) { SetMesh(g_SkinMeshManager.Get(name, Device())); }

void CBall::SetSecondShapeTrigger(bool on)
{
    // An actor with a single shape has nothing to switch; the mode then shows in flags and model
    // alone.
    if (!m_Actor || m_Actor->getNbShapes() < 2) return;
    m_Actor->getShapes()[1]->setFlag(NX_TRIGGER_ENABLE, on);
}

// The other exclusive modes call this with off as their common reset: it drops the rival bits,
// aims the scale at 1, takes the trigger off the second shape and puts the common model back.
void CBall::SetPowerful(bool on, uint32_t ms)
{
    m_PowerfulEnd = m_AnimClock + ms;
    m_Flags &= ~(BF_EXPLOSIVE | BF_BIG | BF_SMALL);
    m_ScaleTarget = 1.0f;
    StartScaleAnimation();
    if (on)
        m_Flags |= BF_POWERFUL;
    else
        m_Flags &= ~BF_POWERFUL;
    // A powerful ball passes through what its second shape would hit; the trigger report kills
    // each brick it enters.
    SetSecondShapeTrigger(on);
    SetModel(on ? kPowerfulModel : kCommonModel);
}

void CBall::SetBig(bool on, uint32_t ms)
{
    m_BigEnd = m_AnimClock + ms;
    SetPowerful(false, 0);
    m_Flags &= ~(BF_EXPLOSIVE | BF_SMALL);
    if (on)
        m_Flags |= BF_BIG;
    else
        m_Flags &= ~BF_BIG;
    // Set after the reset, which aimed at 1. The scale does not jump: a small ball at 0.65 that
    // turns big grows through 1.0 to 1.5 in 850 ms of step time.
    m_ScaleTarget = on ? kBigScale : 1.0f;
    StartScaleAnimation();
}

// Takes the same steps as SetBig with a target below 1. Switched off at 0.65, the ball grows back
// to full size.
void CBall::SetSmall(bool on, uint32_t ms)
{
    m_SmallEnd = m_AnimClock + ms;
    SetPowerful(false, 0);
    m_Flags &= ~(BF_EXPLOSIVE | BF_BIG);
    if (on)
        m_Flags |= BF_SMALL;
    else
        m_Flags &= ~BF_SMALL;
    m_ScaleTarget = on ? kSmallScale : 1.0f;
    StartScaleAnimation();
}

void CBall::SetExplosive(bool on, uint32_t)
{
    // Must come before the bit and the model are set, because the reset clears the one and
    // replaces the other.
    SetPowerful(false, 0);
    m_Flags &= ~(BF_BIG | BF_SMALL);
    if (on)
        m_Flags |= BF_EXPLOSIVE;
    else
        m_Flags &= ~BF_EXPLOSIVE;
    m_ScaleTarget = 1.0f;
    StartScaleAnimation();
    SetModel(on ? kExplosiveModel : kCommonModel);
}

// Not one of the exclusive modes: scale, model and shapes stay as they are, so a big or powerful
// ball can be drunken too.
void CBall::SetDrunken(bool on, uint32_t ms)
{
    m_DrunkenEnd = m_AnimClock + ms;
    if (on)
        m_Flags |= BF_DRUNKEN;
    else
        m_Flags &= ~BF_DRUNKEN;
}

void CBall::ResetModes()
{
    m_PowerfulEnd = m_BigEnd = m_SmallEnd = m_DrunkenEnd = m_AnimClock;
    m_Flags &= ~(BF_POWERFUL | BF_BIG | BF_SMALL | BF_EXPLOSIVE | BF_DRUNKEN);
    // The powerful mode ends here too, so its shape must hit things again: left a trigger, the
    // ball would pass through every brick without harming one.
    SetSecondShapeTrigger(false);
    m_ScaleTarget = 1.0f;
    StartScaleAnimation();
    SetModel(kCommonModel);
}

// Values other than 0 and 1 change nothing. A repeated 1 keeps the beam already held but plays the
// sound again.
void CBall::SetRubber(int mode)
{
    if (mode == 1) {
        m_Flags |= BF_RUBBER;
        AttachRubberBeam();
        PlaySoundAt("ballrubbered");
    } else if (mode == 0) {
        m_Flags &= ~BF_RUBBER;
        // Stopped while the ball still holds it; once the handle is reset the ball could no longer
        // reach the beam.
        if (m_Particle) m_Particle->Stop();
        m_Particle.Reset();
    }
}

void CBall::AttachRubberBeam()
{
    // The beam stretches from the ball to the bat, fed by the rubber callback.
    if (m_Particle || !m_Actor) return;
    m_Particle = g_ParticleManager.CreateAttached("rubber", RubberBallCallback, m_Actor);
}

void CBall::ApplyCopiedModes()
{
    // CopyStateFrom sets the powerful bit but does not touch the actor, so the trigger has to be
    // brought in line with the bit here.
    SetSecondShapeTrigger((m_Flags & BF_POWERFUL) != 0);
    // The copied effect pointer is the first ball's beam: a rubber copy gets one of its own.
    m_Particle.Reset();
    // The handle must be empty by now, since AttachRubberBeam does nothing while one is held.
    if (m_Flags & BF_RUBBER) AttachRubberBeam();
}

void CBall::SetMagnetized(bool on)
{
    if (!on) {
        Release();
        return;
    }
    CBat* bat = CurrentBat();
    // Without a bat that has an actor there is nothing to hold the ball, so it stays free.
    if (!bat || !m_Actor || !bat->m_Actor) {
        m_Flags &= ~BF_MAGNETIZED;
        return;
    }
    // The direction from the bat is what counts here; PlaceOnMagnet later lengthens the offset by
    // the ball's radius.
    m_MagnetOffset = MagnetOffset(m_Actor->getGlobalPosition() - bat->m_Actor->getGlobalPosition(),
                                  bat->HalfWidth());
    m_Flags |= BF_MAGNETIZED;
    PlaySoundAt("ballmagnited");
}

void CBall::Release()
{
    // Cleared before the bounce, because BounceOffBat returns at once for a held ball.
    m_Flags &= ~BF_MAGNETIZED;
    BounceOffBat();
    // A magnetic bat catches the ball again in the bounce; released means released.
    m_Flags &= ~BF_MAGNETIZED;
}

void CBall::BounceOffBat()
{
    CBat* bat = CurrentBat();
    if (!bat || !bat->m_Active || !bat->m_Actor || !m_Actor || (m_Flags & BF_MAGNETIZED)) return;
    const NxVec3 ball = m_Actor->getGlobalPosition();
    const NxVec3 at = bat->m_Actor->getGlobalPosition();
    // A ball level with the bat or behind it gets no bounce, so a late touch cannot bring it back.
    if (!(ball.z > at.z)) return;
    // Height is left out, and the place of the hit alone sets the angle: 2 to the side and 2 in
    // front at speed 15 gives about 10.6 along both x and z.
    const NxVec3 d(ball.x - at.x, 0.0f, ball.z - at.z);
    float speed = m_Speed;
    // A rubber ball has no fixed speed, so it leaves with the one read at its latest free update,
    // kept within 7.5 to 45.
    if (m_Flags & BF_RUBBER)
        speed = std::clamp(m_Velocity.magnitude(), kRubberMinSpeed, kRubberMaxSpeed);
    g_CommandQueue.PostKind5(m_Actor, ScaledTo(d, speed), CF_NONE);
    if (bat->IsMagnetic())
        SetMagnetized(true);
    else
        bat->PlayBallHit();
}

void CBall::Lose()
{
    if (IsDying()) return;
    m_Flags |= OF_DYING;
    SetGroup(CG_OUT_OF_PLAY);
    if (m_Actor) {
        // Gravity acts again, and clearing NX_BF_FROZEN lifts the height lock too, without which
        // the ball could not drop.
        m_Actor->clearBodyFlag(NX_BF_DISABLE_GRAVITY);
        m_Actor->clearBodyFlag(NX_BF_FROZEN);
    }
    m_Flags |= OF_SHRINKING;
}

// The drunken phase is not copied, so balls split from a drunken one sway on their own. The actor
// is left alone; ApplyCopiedModes follows for that.
void CBall::CopyStateFrom(const CBall& other)
{
    m_PowerfulEnd = other.m_PowerfulEnd;
    m_BigEnd = other.m_BigEnd;
    m_SmallEnd = other.m_SmallEnd;
    m_DrunkenEnd = other.m_DrunkenEnd;
    m_Speed = other.m_Speed;
    m_ScaleTarget = other.m_ScaleTarget;
    m_MagnetOffset = other.m_MagnetOffset;
    m_Velocity = other.m_Velocity;
    m_Mesh = other.m_Mesh;
    m_FrameNode = other.m_FrameNode;
    m_Material = other.m_Material;
    m_Scale = other.m_Scale;
    // The clock has to travel with the end times above, which mean something only on the clock
    // they were taken from.
    m_AnimClock = other.m_AnimClock;
    m_Flags = other.m_Flags;
}

void CBall::PlaceOnMagnet(const CBat& bat)
{
    const float radius = m_Scale * kRadius;
    // Stretched anew at each update, so the ball stays at the rim while the bat or the ball
    // changes size. The bat must have an actor.
    m_MagnetOffset = MagnetOffset(m_MagnetOffset, bat.HalfWidth() + radius);
    const NxVec3 at = bat.m_Actor->getGlobalPosition();
    SetPosition(at.x + m_MagnetOffset.x, radius + kRollAbove, at.z + m_MagnetOffset.z);
}

void CBall::Update(int stepMs, float scaledStep)
{
    if (!m_Actor) return;
    // The bit is tested along with the time, so an old end left by a mode that another setter has
    // cleared does nothing.
    const uint32_t clock = m_AnimClock;
    // Mode ends, compared across the clock's wrap.
    if ((m_Flags & BF_BIG) && IsClockPast(clock, m_BigEnd)) SetBig(false, 0);
    if ((m_Flags & BF_DRUNKEN) && IsClockPast(clock, m_DrunkenEnd)) SetDrunken(false, 0);
    if ((m_Flags & BF_SMALL) && IsClockPast(clock, m_SmallEnd)) SetSmall(false, 0);
    if ((m_Flags & BF_POWERFUL) && IsClockPast(clock, m_PowerfulEnd)) SetPowerful(false, 0);

    // Contacts must not spin the ball, since Draw sets its orientation. Raised at every update, it
    // also holds for a dying ball, whose locks Lose has lifted.
    m_Actor->raiseBodyFlag(NX_BF_FROZEN_ROT);

    bool resized = false;
    if (m_Flags & BF_GROWING) {
        m_Scale += float(stepMs) * kScalePerMs;
        // Cuts off the overshoot: 1.495 plus a 16 ms step would be 1.511 and becomes 1.5.
        if (m_ScaleTarget < m_Scale) {
            m_Scale = m_ScaleTarget;
            m_Flags &= ~BF_GROWING;
        }
        resized = true;
    } else if (m_Flags & BF_SHRINKING) {
        m_Scale -= float(stepMs) * kScalePerMs;
        if (m_ScaleTarget > m_Scale) {
            m_Scale = m_ScaleTarget;
            m_Flags &= ~BF_SHRINKING;
        }
        resized = true;
    }
    if (resized) {
        SetShapesRadius(m_Scale * kRadius);
        const NxVec3 p = m_Actor->getGlobalPosition();
        // With its height frozen a growing ball cannot rise by itself, so its centre is moved to
        // 0.95 at scale 1.5 and 0.65 at scale 1.
        SetPosition(p.x, m_Scale * kRadius + kRollAbove, p.z);
    }

    CBat* bat = CurrentBat();
    // A bat without an actor counts as no bat, so the code below can use its actor untested.
    if (bat && !bat->m_Actor) bat = nullptr;
    if (m_Flags & BF_MAGNETIZED) {
        if (IsDying()) {
            // Clears the magnet bit, so that the next update takes the free branch and the ball
            // can fall.
            Release();
        } else if (!bat) {
            Release();
            Lose();
        } else {
            // The actor's velocity is left as it is: the bounce on release sets a new one.
            PlaceOnMagnet(*bat);
        }
    } else {
        // Not refreshed while the ball is held, so a released rubber ball leaves with the speed it
        // had when caught.
        m_Velocity = m_Actor->getLinearVelocity();
        if (IsDying()) {
            // A dying ball gets the real step, and its velocity is left to gravity.
            CGrObject::Update(stepMs, scaledStep);
        } else {
            const float x = m_Actor->getGlobalPosition().x;
            if (x < -kLostBeyondX || x > kLostBeyondX) Lose();
            // The fall below the board still counts; the shrinking waits for the dying.
            CGrObject::Update(0, 0.0f);
            NxVec3 v = m_Velocity;
            // The speed belongs to the flat motion alone; a vertical part would take its share in
            // the scaling below.
            v.y = 0.0f;
            if (m_Flags & BF_DRUNKEN) {
                m_DrunkenPhase += scaledStep * kDrunkenTurn;
                // A push of 1.5 whose direction turns with the phase. Straight across a ball
                // moving at 15, it bends the path by about 6 degrees in one update.
                v.x += kDrunkenPush * std::cos(m_DrunkenPhase);
                v.z += kDrunkenPush * std::sin(m_DrunkenPhase);
            }
            if ((m_Flags & BF_RUBBER) && bat) {
                // Scaling first takes out what the drunken push added, so the push bends the path
                // without feeding the rubber ball's speed.
                if (m_Flags & BF_DRUNKEN) v = ScaledTo(v, m_Speed);
                v += (bat->m_Actor->getGlobalPosition() - m_Actor->getGlobalPosition()) *
                     kRubberPull;
                v.y = 0.0f;
                const float length = v.magnitude();
                // Between 7.5 and 45 the length is left as the pull made it. A zero vector has no
                // direction to raise to the minimum.
                if (length != 0.0f && length < kRubberMinSpeed) v = ScaledTo(v, kRubberMinSpeed);
                if (length > kRubberMaxSpeed) v = ScaledTo(v, kRubberMaxSpeed);
            } else {
                // Renews the speed at every update, so whatever a collision took or added is gone;
                // a ball at rest stays at rest.
                v = ScaledTo(v, m_Speed);
            }
            m_Actor->setLinearVelocity(v);
        }
    }

    if (IsDying()) return;
    if (!bat) {
        Lose();
    } else if (m_Actor->getGlobalPosition().z < bat->m_Actor->getGlobalPosition().z) {
        Lose();
    }
}

void CBall::Draw(int stepMs, float scaledStep)
{
    if (IsDying() && !HasGameFlags(GF_MAIN_PASS)) return;
    if (m_Actor) {
        NxVec3 direction = m_Actor->getLinearVelocity();
        if (direction.normalize() == 0.0f) {
            // A zero step stops the animation of a ball at rest and also its mode timers, which
            // run on the same clock.
            stepMs = 0;
        } else if (m_Flags & BF_EXPLOSIVE) {
            m_Actor->setGlobalOrientation(NxMat33());
        } else {
            D3DXVECTOR3 rows[3];
            MatrixFromAxes(D3DXVECTOR3(direction.x, direction.y, direction.z),
                           D3DXVECTOR3(0.0f, 1.0f, 0.0f), rows, 5);
            NxMat33 turn;
            // The rows become columns, because D3DX multiplies row vectors and NxMat33 column
            // vectors.
            for (int r = 0; r < 3; ++r) turn.setColumn(r, NxVec3(rows[r].x, rows[r].y, rows[r].z));
            m_Actor->setGlobalOrientation(turn);
        }
    }
    // Drawn with the model's own materials, not the ball's object material.
    const uint32_t hadMaterial = m_Flags & OF_HAS_MATERIAL;
    m_Flags &= ~OF_HAS_MATERIAL;
    if (m_Flags & BF_MAGNETIZED) {
        // A held ball is drawn with its animation standing still, so the clock is moved on by hand
        // at the usual double rate to keep its modes running out.
        CGrObject::Draw(0, scaledStep);
        m_AnimClock += 2 * uint32_t(stepMs);
    } else {
        CGrObject::Draw(2 * stepMs, scaledStep);
    }
    // Puts back just the bit that was there, so a ball without a material does not gain one.
    m_Flags |= hadMaterial;
}

void CBall::OnContact(NxActor* other, uint32_t events)
{
    if (IsDying() || !m_Actor) return;
    CGrObject* o = CGrObject::FromActor(other);
    if (!o) return;
    const bool start = (events & NX_NOTIFY_ON_START_TOUCH) != 0;
    // Rubber balls skip the commands below that carry the fixed speed, which they do not keep.
    const bool rubber = (m_Flags & BF_RUBBER) != 0;
    const NxVec3 speed(m_Speed, m_Speed, m_Speed);
    if (o->m_Type == OT_BOARD && (events & NX_NOTIFY_ON_END_TOUCH)) {
        if (!rubber) g_CommandQueue.PostKind17(m_Actor, speed, CF_NONE);
        if (m_Material) PlaySoundAt(m_Material->m_HitSound);
    }
    if (o->m_Type == OT_METALL && start && !rubber)
        g_CommandQueue.PostKind33(m_Actor, speed, CF_NONE);
    if (o->m_Type == OT_WALL && start && !rubber)
        g_CommandQueue.PostKind33(m_Actor, speed, CF_NONE);
    if (o->m_Type == OT_BRICK && start && (m_Flags & BF_EXPLOSIVE)) {
        static_cast<CBrick*>(o)->Kill();
        const NxVec3 at = m_Actor->getCMassGlobalPosition();
        g_CommandQueue.PostKind26(at, kBlastRadius, kBlastStrength, CF_NONE);
        StartEffectAt("exploseball", at);
        PlaySoundAt("explosion_ball");
        // One blast for each explosive mode: with the bit cleared, the next brick touched is an
        // ordinary contact.
        SetExplosive(false, 0);
    }
    // The event bits are not tested here, so a contact that goes on sets the direction again from
    // the current positions.
    if (o->m_Type == OT_BAT) BounceOffBat();
}
