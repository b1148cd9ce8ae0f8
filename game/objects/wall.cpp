#include "game/objects/wall.h"

#include <cmath>

#include "game/objects/app_hooks.h"
#include "game/state/game_state.h"
#include "game/world/command_queue.h"
#include "game/world/object_types.h"

int g_LiveWallCount = 0;

CWall::CWall()
{
    m_Type = OT_WALL;
    // The wall's life is counted on its own clock from 0.
    m_AnimClock = 0;
    ++g_LiveWallCount;
    SetGameFlags(GF_WALL);
    g_AppHooks.AddBarIcon("icons/wall.png", "Wall", int(kLifeMs));
}

CWall::~CWall()
{
    // Two wall prizes collected close together make two walls: the flag and the icon stay
    // while either stands.
    if (--g_LiveWallCount > 0) return;
    g_LiveWallCount = 0;
    ClearGameFlags(GF_WALL);
    g_AppHooks.RemoveBarIconByName("Wall");
}

void CWall::Update(int, float)
{
    if (m_AnimClock > kLifeMs) Remove();
}

void CWall::Draw(int stepMs, float scaledStep)
{
    if (HasGameFlags(GF_MAIN_PASS)) CGrObject::Draw(stepMs, scaledStep);
}

void CWall::DrawShadow() {}

void CWall::OnContact(NxActor* other, uint32_t)
{
    if (!other) return;
    const CGrObject* ball = CGrObject::FromUserData(other->userData);
    if (!ball || ball->m_Type != OT_BALL) return;
    // Sent back toward the bricks, level with the board.
    NxVec3 v = other->getLinearVelocity();
    v.y = 0.0f;
    v.z = std::fabs(v.z);
    g_CommandQueue.PostKind5(other, v, CF_NONE);
    Remove();
}

void CWall::SetFrozen(bool frozen)
{
    if (frozen)
        m_Flags |= OF_FROZEN;
    else
        m_Flags &= ~OF_FROZEN;
    if (!m_Actor) return;
    m_Actor->raiseBodyFlag(NX_BF_DISABLE_GRAVITY);
    m_Actor->raiseBodyFlag(NX_BF_FROZEN);
    m_Actor->raiseBodyFlag(NX_BF_KINEMATIC);
}

CGrObject* CreateWall(NxActor*) { return new CWall; }
