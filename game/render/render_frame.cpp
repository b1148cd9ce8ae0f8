/*
 * Draws one frame of the game or of the intro, from the clear to Present. RenderFrame draws the
 * world unless intro slides are queued, then the forms, the waiting text and the cursor over it.
 * Within the world the board's stencil comes first, then the objects and the board surface, then
 * either mirror images or shadows, and last particles, debris and texts. The passes share the
 * device's render states, so their order matters and each change that would disturb a later pass
 * has to be put back. RenderIntroFrame runs the forms alone and also handles a lost device.
 */
#include "game/render/render_frame.h"

#include "engine/core/trace.h"
#include "engine/effects/debris.h"
#include "engine/effects/particle_manager.h"
#include "engine/ui/font_manager.h"
#include "engine/ui/form_manager.h"
#include "engine/ui/text_messages.h"
#include "game/objects/board.h"
#include "game/objects/light.h"
#include "game/objects/shadow_caster.h"
#include "game/presentation/camera.h"
#include "game/presentation/direct3d.h"
#include "game/presentation/skin_mesh.h"
#include "game/presentation/materials.h"
#include "game/state/game_state.h"
#include "game/world/game_object.h"
#include "game/world/physics_world.h"
#include "platform/d3d8/d3dx8math.h"
#include "platform/win32/windows.h"

// Each hook is tested before its call, so one left null just skips its step.
CFrameHooks g_FrameHooks;

namespace {

constexpr D3DCOLOR kWorldClearColour = 0xFF7F7F7F;
constexpr D3DCOLOR kIntroClearColour = 0xFF000000;
constexpr DWORD kObjectFvf = D3DFVF_XYZ | D3DFVF_NORMAL | D3DFVF_TEX1;
// What the frame behind a shadow keeps of its brightness.
constexpr float kShadowAlpha = 0.5915f;

IDirect3DDevice8* Device() { return g_pDirect3D ? g_pDirect3D->GetDevice() : nullptr; }

DWORD ClearFlags()
{
    // Clear fails when asked for a stencil that the depth buffer does not have, so that bit
    // depends on GF_STENCIL.
    DWORD flags = D3DCLEAR_TARGET | D3DCLEAR_ZBUFFER;
    if (HasGameFlags(GF_STENCIL)) flags |= D3DCLEAR_STENCIL;
    return flags;
}

// While intro slides are queued the world is not drawn.
bool IntroSlidesQueued() { return g_FormManager.m_Flags.Test(FDXM_INTRO); }

// Every object of the scene once, in the scene's order, through its main actor: an object that
// several actors carry (a cloth) is drawn once.
template <class Visit> void ForEachMainObject(Visit visit)
{
    if (!g_Scene) return;
    for (NxU32 i = 0; i < g_Scene->getNbActors(); ++i) {
        NxActor* actor = g_Scene->getActors()[i];
        CGrObject* object = CGrObject::FromUserData(actor ? actor->userData : nullptr);
        if (object && object->m_Actor == actor) visit(*object);
    }
}

// Only where the board's stencil pass wrote 1; `pass` says what a drawn pixel leaves there.
void StencilToBoard(IDirect3DDevice8* device, DWORD pass)
{
    // Pixels that fail the stencil or depth test leave the stencil as it was; only drawn ones
    // apply `pass`. The caller must switch the stencil test off again, or later drawing stays
    // confined to the board.
    device->SetRenderState(D3DRS_STENCILENABLE, TRUE);
    device->SetRenderState(D3DRS_STENCILFUNC, D3DCMP_EQUAL);
    device->SetRenderState(D3DRS_STENCILREF, 1);
    device->SetRenderState(D3DRS_STENCILMASK, 0xFFFFFFFF);
    device->SetRenderState(D3DRS_STENCILWRITEMASK, 0xFFFFFFFF);
    device->SetRenderState(D3DRS_STENCILFAIL, D3DSTENCILOP_KEEP);
    device->SetRenderState(D3DRS_STENCILZFAIL, D3DSTENCILOP_KEEP);
    device->SetRenderState(D3DRS_STENCILPASS, pass);
}

// A level without a light of its own gets one made from "lightMaterial"; without that material
// the device's own light 0 stays.
void DrawLight(int stepMs)
{
    const float scaled = float(stepMs) * 0.1f;
    if (g_Light) {
        g_Light->Draw(stepMs, scaled);
        return;
    }
    // This path normally runs once per missing light: after Create has filled g_Light, later
    // frames take the branch above.
    CMaterial* material = g_MaterialManager.Find("lightMaterial");
    if (!material) return;
    CLight::Create(nullptr);
    if (!g_Light) return;
    g_Light->SetMaterial(material);
    g_Light->Draw(stepMs, scaled);
}

void DrawParticles(IDirect3DDevice8* device, int stepMs)
{
    // Particles take their colour from the vertices, while the rest of the world takes it from the
    // material, so the source is switched back afterwards. The five texture stage states in kept
    // are saved and restored; the filters are not, and end up at point sampling.
    device->SetRenderState(D3DRS_DIFFUSEMATERIALSOURCE, D3DMCS_COLOR1);
    const D3DTEXTURESTAGESTATETYPE kept[] = {D3DTSS_ALPHAARG1, D3DTSS_ALPHAARG2, D3DTSS_ALPHAOP,
                                             D3DTSS_COLORARG1, D3DTSS_COLOROP};
    DWORD saved[5] = {};
    for (int i = 0; i < 5; ++i) device->GetTextureStageState(0, kept[i], &saved[i]);
    device->SetRenderState(D3DRS_CLIPPLANEENABLE, 0);
    g_ParticleManager.UpdateAndRender(uint32_t(stepMs));
    device->SetTextureStageState(0, D3DTSS_MINFILTER, D3DTEXF_POINT);
    device->SetTextureStageState(0, D3DTSS_MAGFILTER, D3DTEXF_POINT);
    device->SetTextureStageState(0, D3DTSS_MIPFILTER, D3DTEXF_NONE);
    device->SetRenderState(D3DRS_DIFFUSEMATERIALSOURCE, D3DMCS_MATERIAL);
    for (int i = 0; i < 5; ++i) device->SetTextureStageState(0, kept[i], saved[i]);
    device->SetRenderState(D3DRS_CLIPPLANEENABLE, 0);
}

// The light, the camera and everything of the level, with the overlays that belong to it.
void DrawWorld(IDirect3DDevice8* device, int stepMs)
{
    // Light and board get the step times 0.1, objects get it times 0.01 in DrawObjects: 20 ms
    // becomes 2.0 and 0.2.
    const float scaled = float(stepMs) * 0.1f;
    DrawLight(stepMs);
    device->SetTextureStageState(0, D3DTSS_MINFILTER, D3DTEXF_POINT);
    device->SetTextureStageState(0, D3DTSS_MAGFILTER, D3DTEXF_POINT);
    device->SetTextureStageState(0, D3DTSS_MIPFILTER, D3DTEXF_NONE);
    device->SetTextureStageState(0, D3DTSS_ALPHAOP, D3DTOP_MODULATE);
    device->SetRenderState(D3DRS_LIGHTING, TRUE);
    device->SetRenderState(D3DRS_ALPHABLENDENABLE, FALSE);
    device->SetVertexShader(kObjectFvf);
    g_Camera.Update(device, uint32_t(stepMs));

    CBoard* board = g_ObjectRegistry.board;
    // This has to come before the mirror and shadow passes, which draw only where the stencil
    // holds 1.
    if (HasGameFlags(GF_STENCIL) && board) board->DrawStencil();
    DrawObjects(stepMs);
    if (board) board->DrawSurface(stepMs, scaled);
    // The flag is down during the mirror, mask and shadow passes, so code called from them can
    // tell them from the first drawing of the objects.
    ClearGameFlags(GF_MAIN_PASS);
    DrawMirrorPass();
    if (board) board->DrawStencilMask(stepMs, scaled);
    DrawShadowPass();
    SetGameFlags(GF_MAIN_PASS);

    // The board plane y = 0.1 facing up, in world space: the next frame's reflections keep only
    // what stands above it.
    D3DXMATRIX identity;
    D3DXMatrixIdentity(&identity);
    device->SetTransform(D3DTS_WORLD, &identity);
    // The order of the points sets the side that is kept. (b - a) x (c - a) is (0, 21, 0), which
    // gives the plane y - 0.1 = 0 with its normal up; swapping b and c would keep what lies below
    // the board.
    const D3DXVECTOR3 a(0.0f, 0.1f, 10.0f), b(1.5f, 0.1f, 3.0f), c(-1.5f, 0.1f, 3.0f);
    D3DXPLANE plane;
    D3DXPlaneFromPoints(&plane, &a, &b, &c);
    device->SetClipPlane(0, &plane.a);

    DrawParticles(device, stepMs);
    DrawDebris();
    g_TextMessageList.Draw();
    if (g_FrameHooks.drawHudTexts) g_FrameHooks.drawHudTexts();
}

// The forms and, on the high-score screen, the score table or the wait for an online reply.
void DrawOverlays(int stepMs)
{
    if (g_FormManager.VisibleFormCount() == 0) return;
    g_FormManager.DrawForms();
    if (!HasGameFlags(GF_SCORE_SCREEN)) return;
    if (HasGameFlags(GF_ONLINE_PENDING)) {
        if (g_FrameHooks.checkOnlineReply) g_FrameHooks.checkOnlineReply();
    } else if (g_FrameHooks.drawScoreTable) {
        g_FrameHooks.drawScoreTable(stepMs);
    }
}

}  // namespace

void DrawObjects(int stepMs)
{
    // The depth states are set even when GF_OBJECTS is off and no object is drawn, so the drawing
    // that follows can rely on them.
    IDirect3DDevice8* device = Device();
    if (device) {
        device->SetRenderState(D3DRS_ZWRITEENABLE, TRUE);
        device->SetRenderState(D3DRS_ZENABLE, D3DZB_TRUE);
    }
    if (!HasGameFlags(GF_OBJECTS)) return;
    const float scaled = float(stepMs) * 0.01f;
    ForEachMainObject([&](CGrObject& object) { object.Draw(stepMs, scaled); });
}

void DrawMirrorPass()
{
    IDirect3DDevice8* device = Device();
    if (!device || !g_ShadowCaster || g_ShadowCaster->m_ShadowType != ST_MIRRORS ||
        !HasGameFlags(GF_MIRROR))
        return;
    // KEEP leaves the 1 in place, so mirror images that overlap can all be drawn and the depth
    // test sorts them.
    if (HasGameFlags(GF_STENCIL)) StencilToBoard(device, D3DSTENCILOP_KEEP);
    D3DXMATRIX saved, reflection, view;
    device->GetTransform(D3DTS_VIEW, &saved);
    const D3DXPLANE board(0.0f, 1.0f, 0.0f, 0.0f);
    D3DXMatrixReflect(&reflection, &board);
    // With row vectors the left matrix acts first: a point (2, 3, 5) is mirrored to (2, -3, 5) and
    // then seen through the normal camera.
    D3DXMatrixMultiply(&view, &reflection, &saved);
    // Until a first frame has set the board plane, the device's zero plane clips nothing.
    device->SetRenderState(D3DRS_CLIPPLANEENABLE, D3DCLIPPLANE0);
    // The mirror turns every triangle's winding round.
    device->SetRenderState(D3DRS_CULLMODE, D3DCULL_CW);
    device->SetTransform(D3DTS_VIEW, &view);
    DrawObjects(0);  // step 0: mirror images do not move the objects' clocks on
    // The mask, particles and debris that follow need the normal view, winding and clipping back.
    device->SetTransform(D3DTS_VIEW, &saved);
    device->SetRenderState(D3DRS_CULLMODE, D3DCULL_CCW);
    device->SetRenderState(D3DRS_STENCILENABLE, FALSE);
    device->SetRenderState(D3DRS_CLIPPLANEENABLE, 0);
}

void DrawShadowPass()
{
    IDirect3DDevice8* device = Device();
    if (!device || !g_ShadowCaster || g_ShadowCaster->m_ShadowType == ST_MIRRORS ||
        !HasGameFlags(GF_SHADOW))
        return;
    // A pixel that took a shadow no longer passes, so overlapping shadows darken it once.
    if (HasGameFlags(GF_STENCIL)) StencilToBoard(device, D3DSTENCILOP_INCR);
    device->SetRenderState(D3DRS_ZWRITEENABLE, FALSE);
    device->SetRenderState(D3DRS_ALPHABLENDENABLE, TRUE);
    // This one factor weights the source by 1 - alpha and the frame by alpha, the reverse of the
    // usual blend. The shadow material is black, so a frame value of 200 becomes 200 * 0.5915,
    // about 118.
    device->SetRenderState(D3DRS_SRCBLEND, D3DBLEND_BOTHINVSRCALPHA);
    device->SetRenderState(D3DRS_DESTBLEND, D3DBLEND_BOTHINVSRCALPHA);
    device->SetTextureStageState(0, D3DTSS_ALPHAOP, D3DTOP_MODULATE);
    device->SetRenderState(D3DRS_SPECULARENABLE, FALSE);
    D3DMATERIAL8 shadow{};
    shadow.Diffuse.a = kShadowAlpha;
    shadow.Ambient.a = kShadowAlpha;
    device->SetMaterial(&shadow);
    for (DWORD stage = 0; stage < 3; ++stage) device->SetTexture(stage, nullptr);
    ForEachMainObject([](CGrObject& object) { object.DrawShadow(); });
    device->SetRenderState(D3DRS_ZWRITEENABLE, TRUE);
    device->SetRenderState(D3DRS_ZENABLE, D3DZB_TRUE);
    device->SetRenderState(D3DRS_ALPHABLENDENABLE, FALSE);
    device->SetRenderState(D3DRS_STENCILENABLE, FALSE);
    device->SetRenderState(D3DRS_SPECULARENABLE, TRUE);
}

bool DrawDebrisFragment(znDebrisFragment* fragment, void*)
{
    IDirect3DDevice8* device = Device();
    if (!fragment->mesh || !device) return true;
    // The fragment shrinks with its remaining life, about its own centre.
    D3DXMATRIX scale, world;
    D3DXMatrixScaling(&scale, fragment->fade, fragment->fade, fragment->fade);
    // Scale must be on the left, to act before the fragment is placed. The other way round, a fade
    // of 0.5 would also move a fragment from x = 10 to x = 5.
    D3DXMatrixMultiply(&world, &scale, &fragment->world);
    fragment->mesh->Draw(device, world);
    return true;
}

void DrawDebris() { g_DebrisManager.ForEach(DrawDebrisFragment, nullptr); }

HRESULT RenderFrame(int stepMs)
{
    IDirect3DDevice8* device = Device();
    if (IsBusy() || !device) return E_FAIL;
    if (FAILED(device->Clear(0, nullptr, ClearFlags(), kWorldClearColour, 1.0f, 0))) return E_FAIL;
    if (FAILED(device->BeginScene())) {
        Trace("Error Begin scene.\n");
        return E_FAIL;
    }
    if (!IntroSlidesQueued()) DrawWorld(device, stepMs);
    DrawOverlays(stepMs);
    // Flushed after the world and the forms, and before the cursor, which therefore lies on top of
    // everything.
    g_FontManager.Flush();
    g_FormManager.DrawCursor();
    if (FAILED(device->EndScene())) {
        Trace("Error End scene.\n");
        return E_FAIL;
    }
    // The result of Present is not passed on: S_OK means that the scene was completed, not that it
    // reached the screen.
    device->Present(nullptr, nullptr, nullptr, nullptr);
    return S_OK;
}

IDirect3DDevice8* ClearTarget()
{
    // Null stands for a missing device as well as a failed clear, so RenderIntroFrame may use its
    // device once this has succeeded.
    IDirect3DDevice8* device = Device();
    if (!device || FAILED(device->Clear(0, nullptr, ClearFlags(), 0, 1.0f, 0))) return nullptr;
    return device;
}

HRESULT RenderIntroFrame(int ms)
{
    IDirect3DDevice8* device = Device();
    if (device) {
        const HRESULT state = device->TestCooperativeLevel();
        if (state == D3DERR_DEVICELOST) {
            // While the device is lost nothing can be drawn. The wait keeps the loop from
            // spinning, the forms are not updated, and S_OK lets the intro go on.
            Sleep(500);
            return S_OK;
        }
        if (state == D3DERR_DEVICENOTRESET) ResetDevice();
    }
    g_FormManager.Update(uint32_t(ms));
    if (!ClearTarget()) {
        Trace("Error Begin scene.\n");
        return E_FAIL;
    }
    // ClearTarget has already cleared depth and, if in use, stencil; this paints only the colour,
    // in opaque black.
    if (FAILED(device->Clear(0, nullptr, D3DCLEAR_TARGET, kIntroClearColour, 1.0f, 0)))
        return E_FAIL;
    if (FAILED(device->BeginScene())) {
        // Unlike in RenderFrame, a scene that cannot begin only costs this one frame of the intro.
        device->Present(nullptr, nullptr, nullptr, nullptr);
        return S_OK;
    }
    g_FormManager.DrawForms();
    // E_FAIL here also means that no slide is queued any more, which is how the caller learns that
    // the intro is over. It is returned only after the last frame has been ended and presented.
    const HRESULT result = IntroSlidesQueued() ? S_OK : E_FAIL;
    if (FAILED(device->EndScene())) {
        Trace("Error End scene.\n");
        return E_FAIL;
    }
    device->Present(nullptr, nullptr, nullptr, nullptr);
    return result;
}
