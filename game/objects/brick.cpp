/*
 * Turns hits into damage, death and prizes for bricks, and gives the special bricks their own
 * behaviour. A contact lowers m_Energy and then calls OnHit, which picks the sound and arms the
 * death countdown; UpdateBrick runs that countdown down on later steps and calls Die. The energy
 * comes from SetMaterial, so a plain brick has its real strength only after that call. Flicker and
 * vibro replace Update but still pass through UpdateBrick, while the fire rocket bypasses it and
 * lives by its clock alone. Firework and train replace the contact rules, and the tree adds to
 * them.
 */
#include "game/objects/brick.h"

#include <tinyxml.h>

#include <algorithm>
#include <cmath>
#include <cstdio>

#include "engine/core/random.h"
#include "engine/effects/track_manager.h"
#include "engine/core/xml_util.h"
#include "game/objects/ball.h"
#include "game/objects/bullet.h"
#include "game/objects/rules.h"
#include "game/presentation/direct3d.h"
#include "game/presentation/materials.h"
#include "game/presentation/skin_mesh.h"
#include "game/state/game_state.h"
#include "game/world/command_queue.h"
#include "game/world/level_file_io.h"
#include "game/world/object_types.h"
#include "game/world/physics_world.h"
#include "game/world/scene_xml.h"

namespace {

constexpr uint32_t kNever = 0xFFFFFFFFu;
// Milliseconds put on the countdown after Die, so that the steps during which the brick is still
// leaving play do not call Die again.
constexpr int32_t kNoSecondDeath = 100000;
constexpr float kLandingSpeed = -5.0f;  // a brick falling faster than this lands audibly
constexpr uint32_t kTreeShakeMs = 500;
constexpr float kVibroHeight = 0.25f;
constexpr float kVibroRate = 0.025f;
constexpr float kAngularDamping = 0.8f;

const char kFireRocketFile[] = "Data/Objects/Interactive/fire-rocket.xml";

IDirect3DDevice8* Device() { return g_pDirect3D ? g_pDirect3D->GetDevice() : nullptr; }

bool IsBallOrBullet(const CGrObject* o) { return o->m_Type == OT_BALL || o->m_Type == OT_BULLET; }

// Four floats r g b a, 0 where missing.
D3DCOLORVALUE ColourAttribute(const TiXmlElement* e, const char* name)
{
    float v[4] = {0, 0, 0, 0};
    // Parsing stops at the first bad number and the rest keep their 0: "1 0.5" gives 1, 0.5, 0, 0.
    if (const char* text = e->Attribute(name))
        std::sscanf(text, "%f %f %f %f", &v[0], &v[1], &v[2], &v[3]);
    return D3DCOLORVALUE{v[0], v[1], v[2], v[3]};
}

}  // namespace

// ---- CBrick --------------------------------------------------------------------------------

CBrick::CBrick() : m_NextPeriodSound(uint32_t(zn::rand() % 3000))
{
    m_Type = OT_BRICK;
    // Derived constructors run this one too, so each member of the family is counted once here and
    // uncounted once in the destructor.
    ++g_ObjectRegistry.brickCount;
}

CBrick::~CBrick() { --g_ObjectRegistry.brickCount; }

void CBrick::Update(int stepMs, float scaledStep) { UpdateBrick(stepMs, scaledStep); }

// Kept apart from the virtual Update so that flicker and vibro can run these rules from their own
// Update. The base update comes last, after a possible Die, and so sees the state this step left.
void CBrick::UpdateBrick(int stepMs, float scaledStep)
{
    // The first sound falls due at 0 to 2999 ms on the animation clock, later ones 5000 to 7999 ms
    // after the last. A brick that has no material or no period sound when the time comes is set
    // to kNever and is not asked again.
    if (m_NextPeriodSound != kNever && IsClockPast(m_AnimClock, m_NextPeriodSound)) {
        if (m_Material && !m_Material->m_PeriodSound.empty()) {
            PlaySoundAt(m_Material->m_PeriodSound);
            m_NextPeriodSound = m_AnimClock + 5000 + uint32_t(zn::rand() % 3000);
        } else {
            m_NextPeriodSound = kNever;
        }
    }
    UpdateLight();
    if ((m_Flags & BRF_TEXTURE_ANIMATION) && m_Material) {
        m_AnimationTime += stepMs;
        // The materials file keeps the frame time above 0; a material made otherwise must not
        // divide by 0 either.
        const uint32_t frameMs = uint32_t(std::max(1, m_Material->m_AnimTime));
        // With 40 ms a frame, 100 ms into the animation gives frame 2. Once the time has run past
        // the textures the flag is cleared and the brick shows frame 0 again.
        const uint32_t frame = uint32_t(m_AnimationTime) / frameMs;
        if (frame > m_Material->m_Textures.size()) {
            m_Flags &= ~BRF_TEXTURE_ANIMATION;
            m_TextureFrame = 0;
        } else {
            m_TextureFrame = int32_t(frame);
        }
    }
    if (m_Energy < 1) {
        if (m_Flags & OF_SHATTERED) Remove();
        // Death needs a countdown below 0, not at 0: a delay of 100 with 16 ms steps reaches -12
        // and dies in the seventh update. A countdown of 0 dies in the next update whose step is
        // above 0.
        m_DeathCountdown -= stepMs;
        if (m_DeathCountdown < 0) {
            Die();
            m_DeathCountdown = kNoSecondDeath;
        }
    }
    CGrObject::Update(stepMs, scaledStep);
}

// Callers must have checked m_Light and m_Actor; neither is tested here.
void CBrick::PlaceLight()
{
    const NxVec3 at = m_Actor->getCMassGlobalPosition();
    m_Light->Position = D3DVECTOR{at.x, at.y, at.z};
    m_Light->Falloff = 0.0f;
}

void CBrick::UpdateLight()
{
    if (!(m_Flags & OF_HAS_LIGHT) || !m_Light || !m_Actor) return;
    PlaceLight();
    // The dimming works on a copy. Scaling the stored record would compound from step to step: at
    // scale 0.5, two steps would leave a quarter of the colour instead of half.
    D3DLIGHT8 light = *m_Light;
    if (m_Flags & OF_SHRINKING) {
        for (D3DCOLORVALUE* c : {&light.Diffuse, &light.Specular, &light.Ambient}) {
            c->r *= m_Scale;
            c->g *= m_Scale;
            c->b *= m_Scale;
            c->a *= m_Scale;
        }
    }
    IDirect3DDevice8* device = Device();
    // A light that got no slot lights nothing: slot 0 is the scene light.
    if (!device || m_LightIndex < 1) return;
    device->SetLight(DWORD(m_LightIndex), &light);
    device->LightEnable(DWORD(m_LightIndex), TRUE);
}

void CBrick::Draw(int stepMs, float scaledStep)
{
    IDirect3DDevice8* device = Device();
    // The value is a bit mask, so 1 turns on user clip plane 0. It is switched off again after the
    // draw so that objects drawn later are not cut.
    if (device) device->SetRenderState(D3DRS_CLIPPLANEENABLE, 1);
    CGrObject::Draw(stepMs, scaledStep);
    if (device) device->SetRenderState(D3DRS_CLIPPLANEENABLE, 0);
}

void CBrick::OnContact(NxActor* other, uint32_t events)
{
    CGrObject* o = CGrObject::FromActor(other);
    // Only the start of a touch counts; a ball resting against the brick takes no further energy.
    if (!o || !(events & NX_NOTIFY_ON_START_TOUCH)) return;
    // Derived bricks answer AsBrick as well, so no member of the family damages another by falling
    // on it.
    if (o->AsBrick()) return;
    if (o->m_Type == OT_BOARD) {
        // The speed is negative downwards: landing at -6 is heard, at -5 or slower it is silent.
        if (m_Actor && m_Material && m_Actor->getLinearVelocity().y < kLandingSpeed)
            PlaySoundAt(m_Material->m_DropSound);
        return;
    }
    if (o->m_Type == OT_BALL) {
        const uint32_t ball = o->m_Flags;
        // Tested before the small ball, so a ball with both kinds of flag destroys the brick. Of
        // these three only the powerful one also skips the material's delay, through the argument
        // of OnHit below.
        if (ball & (BF_POWERFUL | BF_EXPLOSIVE | BF_BIG)) {
            m_Energy = 0;
        } else if (ball & BF_SMALL) {
            // A small ball takes a point every second hit.
            if (m_Flags & BRF_SMALL_HIT) {
                // The flag alternates, so a brick with energy 2 lasts four small hits. The hit
                // that takes nothing still goes through OnHit and is heard. Hits by other balls
                // leave the flag as it is.
                m_Flags &= ~BRF_SMALL_HIT;
                m_Energy -= 1;
            } else {
                m_Flags |= BRF_SMALL_HIT;
            }
        } else {
            m_Energy -= 1;
        }
        // Must follow the energy change, because OnHit decides between hit and death from the new
        // m_Energy.
        OnHit((ball & BF_POWERFUL) != 0);
        return;
    }
    if (o->m_Type == OT_BULLET) {
        switch (static_cast<CBullet*>(o)->m_BulletType) {
        case 1:
            m_Energy -= 1;
            OnHit(false);
            break;
        case 2:
        // Types 2 to 4 destroy at once and pass true, so the brick dies without its material's
        // delay. Type 1 costs one point and keeps the delay; other types take no energy.
        case 3:
        case 4:
            m_Energy = 0;
            OnHit(true);
            break;
        default:
            OnHit(false);
            break;
        }
    }
}

void CBrick::OnHit(bool powerful)
{
    // Without a material nothing is armed, but the countdown still has its initial 0, so a brick
    // out of energy dies in the next update anyway.
    if (!m_Material) return;
    if (m_Material->m_BrickType == BT_ENERGY_FRAMES)
        m_TextureFrame = m_Energy < 0 ? 0 : m_Energy - 1;
    if (m_Material->m_BrickType == BT_ANIMATE_ON_HIT) {
        m_Flags |= BRF_TEXTURE_ANIMATION;
        // A hit during a running animation starts it over from the first frame.
        m_AnimationTime = 0;
    }
    if (m_Energy >= 1) {
        PlaySoundAt(m_Material->m_HitSound);
        return;
    }
    // Only the hit that used the energy up starts the countdown: later hits (the brick's own
    // report after an explosive ball killed it, say) must not put the death off again.
    if (m_DeathArmed) return;
    m_DeathArmed = true;
    m_DeathCountdown = powerful ? 0 : m_Material->m_ExploseDelay;
    PlaySoundAt(m_Material->m_DeadSound);
}

void CBrick::Kill()
{
    // Sets the death state directly instead of going through OnHit. Arming it here matters: a hit
    // arriving before the next update would otherwise replace the 0 with the material's delay.
    m_Energy = 0;
    m_DeathCountdown = 0;
    m_DeathArmed = true;
    if (m_Material) PlaySoundAt(m_Material->m_DeadSound);
}

HRESULT CBrick::Save(FILE* file) { return CGrObject::Save(file); }

HRESULT CBrick::Load(FILE* file) { return CGrObject::Load(file); }

void CBrick::ReadXml(TiXmlElement* extra)
{
    if (!extra) return;
    if (const char* name = extra->Attribute("particles1")) AddParticles(name);
    if (const char* name = extra->Attribute("particles2")) AddParticles(name);
    // A missing or non-integer attribute leaves the flag alone; a written 0 clears it and any
    // other number sets it.
    auto bit = [&](const char* attribute, uint32_t flag) {
        int value = 0;
        if (extra->QueryIntAttribute(attribute, &value) != TIXML_SUCCESS) return;
        if (value)
            m_Flags |= flag;
        else
            m_Flags &= ~flag;
    };
    bit("standUp", BRF_STAND_UP);
    // Shares the bit that marks a prize as already dropped, so DropPrize needs just one test.
    bit("disablePrize", BRF_PRIZE_DONE);
    bit("disableGravity", BRF_NO_GRAVITY);
    if ((m_Flags & BRF_NO_GRAVITY) && m_Actor) m_Actor->raiseBodyFlag(NX_BF_DISABLE_GRAVITY);
    if (const char* text = extra->Attribute("velocity")) {
        float v[3] = {0, 0, 0};
        // All three numbers must parse; with fewer the body keeps the velocity it has.
        if (std::sscanf(text, "%f %f %f", &v[0], &v[1], &v[2]) == 3 && m_Actor)
            m_Actor->setLinearVelocity(NxVec3(v[0], v[1], v[2]));
    }
    if (XmlIntAttribute(extra, "light", 0) != 0) MakeLight(extra);
}

void CBrick::MakeLight(TiXmlElement* extra)
{
    // A second call keeps the first light and takes no further slot.
    if (m_Light) return;
    // The lowest slot no live light holds; lights made from XML stay within the device's 8.
    const int index = AcquireObjectLightIndex();
    if (index < 1 || index > kMaxLightIndex) {
        ReleaseObjectLightIndex(index);
        return;
    }
    D3DLIGHT8 light{};
    light.Type = D3DLIGHT_POINT;
    light.Diffuse = ColourAttribute(extra, "Diffuse");
    light.Specular = ColourAttribute(extra, "Specular");
    light.Range = XmlFloatAttribute(extra, "Range", 0.0f);
    // Direct3D divides brightness by A0 + A1*d + A2*d*d. With these defaults, at distance 10 that
    // is 0.3 + 0.3 + 1.0 = 1.6, which leaves about 0.63 of the colour.
    light.Attenuation0 = XmlFloatAttribute(extra, "A0", 0.3f);
    light.Attenuation1 = XmlFloatAttribute(extra, "A1", 0.03f);
    light.Attenuation2 = XmlFloatAttribute(extra, "A2", 0.01f);
    m_Light = new D3DLIGHT8(light);
    m_LightIndex = index;
    // UpdateLight and the flicker's Update do nothing until this flag is set.
    m_Flags |= OF_HAS_LIGHT;
}

void CBrick::AddParticles(const char* name)
{
    if (!name) return;
    // The name is kept besides starting the effect, because the flicker's Save writes this list
    // and its Load feeds each name back through here.
    m_ParticleNames.emplace_back(name);
    // Not kept: releasing the actor leaves the effect to play out where it is.
    AttachEffect(name, m_Actor);
}

void CBrick::DropPrize()
{
    // The flag makes repeated calls harmless, including a second Die. A brick without an actor
    // drops its prize at the origin.
    if (m_Flags & BRF_PRIZE_DONE) return;
    const NxVec3 at = m_Actor ? m_Actor->getCMassGlobalPosition() : NxVec3(0, 0, 0);
    ::DropPrize(uint32_t(m_PrizeKind), at.x, at.y, at.z, 0);
    m_Flags |= BRF_PRIZE_DONE;
}

void CBrick::Die()
{
    // The prize goes first, while the actor still gives the place where the brick stood.
    DropPrize();
    CGrObject::Die();
}

void CBrick::Translate(float dx, float dy, float dz)
{
    if (m_Actor) m_Actor->setGlobalPosition(m_Actor->getGlobalPosition() + NxVec3(dx, dy, dz));
}

void CBrick::SetMaterial(CMaterial* material)
{
    // The base must come first: OnMaterialSet reads the energy from m_Material.
    CGrObject::SetMaterial(material);
    OnMaterialSet();
}

void CBrick::OnMaterialSet()
{
    if (!m_Material) return;
    m_Energy = m_Material->m_BrickEnergy;
    // A new material with energy revives the brick, so the next hit that uses it up may start a
    // countdown again.
    if (m_Energy >= 1) m_DeathArmed = false;
    // Frames count from 0, so energy 3 starts on frame 2 and energy 1 shows frame 0.
    if (m_Material->m_BrickType == BT_ENERGY_FRAMES) m_TextureFrame = m_Energy - 1;
}

void CBrick::SetFrozen(bool frozen) { CGrObject::SetFrozen(frozen); }

// ---- CFireRocket ---------------------------------------------------------------------------

CFireRocket::CFireRocket()
{
    m_Type = OT_FIREROCKET;
    m_AnimClock = 0;
}

void CFireRocket::Update(int stepMs, float)
{
    // UpdateBrick and the base update are not called, so energy, countdown and period sound have
    // no effect on a rocket.
    m_AnimClock += uint32_t(stepMs);
    if (m_AnimClock < kBurstMs) return;
    static const char* const kBursts[] = {"fireworks/red", "fireworks/yellow", "fireworks/blue",
                                          "fireworks/green", "fireworks/magenta"};
    // The 5 must match the number of names in kBursts.
    const char* burst = kBursts[zn::rand() % 5];
    if (m_Actor) StartEffectAt(burst, m_Actor->getGlobalPosition());
    if (m_Material) PlaySoundAt(m_Material->m_DeadSound);
    Remove();
}

// ---- CFirework -----------------------------------------------------------------------------

CFirework::CFirework()
{
    m_Type = OT_FIREWORK;
    m_AnimClock = 0;
}

void CFirework::Launch() { m_Flags |= BRF_LAUNCHING; }

void CFirework::OnContact(NxActor* other, uint32_t)
{
    CGrObject* o = CGrObject::FromActor(other);
    // Replaces the brick's rules altogether: a hit takes no energy, and every reported contact
    // event counts, not just the first touch.
    if (!o || !IsBallOrBullet(o)) return;
    Launch();
    if (m_Material) PlaySoundAt(m_Material->m_DeadSound);
}

void CFirework::Draw(int stepMs, float scaledStep)
{
    if (!(m_Flags & BRF_LAUNCHING)) {
        CBrick::Draw(0, scaledStep);  // the animation stands at its start
        return;
    }
    CBrick::Draw(stepMs, scaledStep);
    // The model's time runs at four times the clock: an animation of length 4000 is over once the
    // clock passes 1000.
    if (!(4 * m_AnimClock > ModelAnimationLength(m_Mesh))) return;
    m_AnimClock = 0;
    // Shrinking starts and launching ends before the actor is tested, so a firework without an
    // actor finishes too and merely spawns no rocket.
    m_Flags |= OF_SHRINKING;
    m_Flags &= ~BRF_LAUNCHING;
    if (!m_Actor) return;
    m_Actor->raiseBodyFlag(NX_BF_FROZEN);
    SetGroup(CG_OUT_OF_PLAY);
    std::vector<NxActor*> rocket;
    LoadSceneXml(kFireRocketFile, m_Actor->getGlobalPosition() + NxVec3(0.0f, 1.0f, 0.0f),
                 NxMat33(), rocket);
}

// ---- CFlicker ------------------------------------------------------------------------------

CFlicker::CFlicker() { m_Type = OT_FLICKER; }

void CFlicker::SetMaterial(CMaterial* material)
{
    CGrObject::SetMaterial(material);
    if (!m_Actor) return;
    // Doubles the height of the centre of mass in the actor's frame, 1.5 becoming 3. It starts
    // from the present value, so every further call doubles it again.
    NxVec3 offset = m_Actor->getCMassLocalPosition();
    offset.y *= 2.0f;
    m_Actor->setCMassOffsetLocalPosition(offset);
    m_Actor->setAngularDamping(kAngularDamping);
}

void CFlicker::Update(int stepMs, float scaledStep)
{
    // Has to run first: it sends the steady light to the same device slot, and the flickering
    // colour below must overwrite it.
    UpdateBrick(stepMs, scaledStep);
    if (!(m_Flags & OF_HAS_LIGHT) || !m_Light || !m_Actor) return;
    PlaceLight();
    // With a scaled step of 1 the intensity takes about ten steps from 0 to 1 and as many back.
    // Clamping at the ends before turning keeps a long step from leaving the range.
    m_Intensity += m_FlickerStep * scaledStep;
    if (m_Intensity >= 1.0f) {
        m_Intensity = 1.0f;
        m_FlickerStep = -0.1f;
    } else if (m_Intensity <= 0.0f) {
        m_Intensity = 0.0f;
        m_FlickerStep = 0.1f;
    }
    const float i = m_Intensity;
    D3DLIGHT8 light = *m_Light;
    // Blends between (1, 0.5, 0, 0) at intensity 0 and the light's own diffuse colour at 1. A
    // green of 0.9 at intensity 0.5 becomes 0.4 * 0.5 + 0.5 = 0.7. The stored record stays
    // unchanged.
    light.Diffuse.r = (light.Diffuse.r - 1.0f) * i + 1.0f;
    light.Diffuse.g = (light.Diffuse.g - 0.5f) * i + 0.5f;
    light.Diffuse.b = light.Diffuse.b * i;
    light.Diffuse.a = light.Diffuse.a * i;
    IDirect3DDevice8* device = Device();
    if (!device || m_LightIndex < 1) return;
    device->SetLight(DWORD(m_LightIndex), &light);
    device->LightEnable(DWORD(m_LightIndex), TRUE);
}

HRESULT CFlicker::Save(FILE* file)
{
    if (FAILED(CGrObject::Save(file))) return E_FAIL;
    // Load reads in this same order: common record, count, then that many names.
    levelio::WriteI32(file, int32_t(m_ParticleNames.size()));
    for (const std::string& name : m_ParticleNames) WriteString(name.c_str(), file);
    // The stream's error flag stays set once raised, so one test at the end covers the count and
    // all names.
    return std::ferror(file) ? E_FAIL : S_OK;
}

HRESULT CFlicker::Load(FILE* file)
{
    if (FAILED(CGrObject::Load(file))) return E_FAIL;
    int32_t count = 0;
    if (!levelio::ReadI32(file, count)) return E_FAIL;
    // The count comes from the file: a negative one names nothing, and a huge one ends at the
    // first name the file does not hold (the reader poisons the stream there).
    for (int32_t i = 0; i < count; ++i) {
        char name[kLevelStringBuffer];
        if (FAILED(ReadString(file, name))) return E_FAIL;
        AddParticles(name);
    }
    return S_OK;
}

// ---- CTrain --------------------------------------------------------------------------------

CTrain::CTrain() { m_Type = OT_TRAIN; }

void CTrain::OnContact(NxActor* other, uint32_t)
{
    CGrObject* o = CGrObject::FromActor(other);
    // Calls the train's own Kill, which leaves the energy alone: the train stays in play and in
    // the brick count.
    if (o && IsBallOrBullet(o)) Kill();
}

void CTrain::Kill()
{
    // Every train stands still: all tracks stop.
    g_TrackManager.SetRunning(false);
    g_TrackManager.SetEnabled(false);
}

// ---- CTree ---------------------------------------------------------------------------------

CTree::CTree() { m_Type = OT_TREE; }

void CTree::OnContact(NxActor* other, uint32_t events)
{
    // The brick's rules filter for the start of a touch, but the shake and leaves below answer any
    // event reported for a ball or bullet.
    CBrick::OnContact(other, events);
    CGrObject* o = CGrObject::FromActor(other);
    if (!o || !IsBallOrBullet(o) || !m_Actor) return;
    g_CommandQueue.PostKind13(m_Actor, kTreeShakeMs, CF_NONE);
    StartEffectAt("LeafFall", m_Actor->getGlobalPosition() + NxVec3(0.0f, 7.0f, 0.0f));
}

// ---- CVibro --------------------------------------------------------------------------------

CVibro::CVibro() : m_Phase(float(zn::rand() % 100) * 0.1f) { m_Type = OT_VIBRO; }

void CVibro::SetMaterial(CMaterial* material)
{
    CGrObject::SetMaterial(material);
    if (!m_Actor) return;
    // A kinematic body is not pushed by gravity or hits, so the height set in Update holds.
    m_Actor->raiseBodyFlag(NX_BF_KINEMATIC);
    m_Actor->raiseBodyFlag(NX_BF_FROZEN_ROT);
}

void CVibro::SetFrozen(bool frozen)
{
    CGrObject::SetFrozen(frozen);
    if (frozen || !m_Actor) return;
    // Raised again on every thaw, after the base has dealt with the body's flags, so the vibro
    // does not come back as a falling body.
    m_Actor->raiseBodyFlag(NX_BF_KINEMATIC);
    m_Actor->raiseBodyFlag(NX_BF_FROZEN_ROT);
}

void CVibro::Update(int stepMs, float scaledStep)
{
    if (!(m_Flags & OF_DYING) && m_Actor) {
        m_Phase += scaledStep;
        const NxVec3 p = m_Actor->getGlobalPosition();
        // The height is absolute, around 0, whatever height the brick was placed at; x and z are
        // kept. The top comes at a phase near 63, since 63 * 0.025 is about a quarter turn, and a
        // full bob takes about 251. The random start of 0 to 9.9 shifts vibros slightly against
        // each other.
        m_Actor->setGlobalPosition(NxVec3(p.x, kVibroHeight * std::sin(m_Phase * kVibroRate), p.z));
    }
    UpdateBrick(stepMs, scaledStep);
}
