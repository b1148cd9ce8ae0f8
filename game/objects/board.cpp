#include "game/objects/board.h"

#include "game/objects/scene_singletons.h"
#include "game/presentation/direct3d.h"
#include "game/presentation/skin_mesh.h"
#include "game/world/object_factory.h"
#include "game/world/object_types.h"

namespace {

IDirect3DDevice8* Device() { return g_pDirect3D ? g_pDirect3D->GetDevice() : nullptr; }

}  // namespace

CBoard::CBoard() { m_Type = OT_BOARD; }

CBoard::~CBoard()
{
    if (g_ObjectRegistry.board == this) g_ObjectRegistry.board = nullptr;
}

void CBoard::Update(int, float) {}

void CBoard::Draw(int, float) {}

void CBoard::DrawShadow() {}

void CBoard::SetGroup(int group)
{
    CGrObject::SetGroup(group);
    // The first shape is the floor the bricks stand on: it keeps them up but lets balls,
    // prizes and bullets through to the shapes that carry those.
    if (m_Actor && m_Actor->getNbShapes() > 0)
        m_Actor->getShapes()[0]->setGroup(static_cast<NxCollisionGroup>(CG_BOARD_FIRST_SHAPE));
}

void CBoard::SetFrozen(bool frozen)
{
    if (m_Actor) m_Actor->setGlobalPose(NxMat34());
    if (frozen)
        m_Flags |= OF_FROZEN;
    else
        m_Flags &= ~OF_FROZEN;
}

void CBoard::DrawStencilMask(int, float)
{
    IDirect3DDevice8* device = Device();
    if (!device) return;
    device->SetRenderState(D3DRS_ZWRITEENABLE, FALSE);
    if (m_Mesh) {
        UpdateWorldMatrix();
        m_Mesh->DrawNamed(device, m_World, "Stencil");
    }
    device->SetRenderState(D3DRS_ZWRITEENABLE, TRUE);
}

void CBoard::DrawSurface(int, float)
{
    IDirect3DDevice8* device = Device();
    if (!m_Mesh || !device) return;
    UpdateWorldMatrix();
    // The floor writes no depth, so the reflections drawn after it still show through it.
    device->SetRenderState(D3DRS_ZWRITEENABLE, FALSE);
    m_Mesh->DrawNamedOnly(device, m_World, "Bottom");
    device->SetRenderState(D3DRS_ZWRITEENABLE, TRUE);
    m_Mesh->DrawNamed(device, m_World, "Border");
}

CGrObject* CreateBoard(NxActor*)
{
    ReleaseSingleton(g_ObjectRegistry.board);
    auto* board = new CBoard;
    g_ObjectRegistry.board = board;
    return board;
}
