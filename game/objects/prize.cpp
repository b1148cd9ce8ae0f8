// The prize and the prize generators.
#include "game/objects/prize.h"

#include <tinyxml.h>

#include "engine/core/random.h"
#include "engine/core/text.h"
#include "engine/ui/text_messages.h"
#include "game/objects/app_hooks.h"
#include "game/objects/bat.h"
#include "game/objects/light.h"
#include "game/objects/rules.h"
#include "game/objects/cannon.h"
#include "game/presentation/direct3d.h"
#include "game/presentation/materials.h"
#include "game/presentation/sound_manager.h"
#include "game/state/game_state.h"
#include "game/world/command_queue.h"
#include "game/world/level_file_io.h"
#include "game/world/object_factory.h"
#include "game/world/physics_world.h"
#include "game/world/object_types.h"
#include "scores/score.h"

// Turns touches into prizes and prizes into effects. A ball hitting a generator asks DropPrize for
// a prize; a prize that has touched the board slides along z, and one that touches a bat is
// collected. Collect removes it, shows its text and hands its material's name to ApplyEffect,
// which changes the bat, balls, light or score directly or posts a command for later. All prizes
// share the message pointer below, so a newly collected one fades out the text of the one before.
znTextMessage* g_PrizeMessage = nullptr;

namespace {

constexpr float kLostBelowY = 0.0f;  // mirror and shadow passes skip a prize under the board
constexpr int kLeavePan = -101;  // the sound keeps its pan

// How long the prizes switch the ball modes on, in real ms.
constexpr int kBallModeMs = 20000;
constexpr int kDrunkenMs = 10000;
constexpr int kRandomModeMs = 15000;
constexpr int kRandomExplosiveMs = 30000;

constexpr uint32_t kQuakeMs = 100;
constexpr uint32_t kNightMs = 10000;
constexpr uint32_t kEndLevelMs = 1000;
constexpr uint32_t kRubberMs = 30000;
constexpr float kSizeStep = 0.2f;
// Both speed values go to the same AddBallSpeed call, so the sign decides between faster and
// slower.
constexpr float kFaster = 1.75f;
constexpr float kSlower = -1.5f;

const char kWallFile[] = "Data/Objects/Bats/wall.xml";

CGrObject* ObjectOf(NxActor* actor)
{
    return actor ? CGrObject::FromUserData(actor->userData) : nullptr;
}

// The board's main actor: the one scene object of its type.
NxActor* BoardActor()
{
    if (!g_Scene) return nullptr;
    NxActor** actors = g_Scene->getActors();
    for (NxU32 i = 0, n = g_Scene->getNbActors(); i < n; ++i) {
        CGrObject* object = ObjectOf(actors[i]);
        // An object can be reached from an actor that is not its main one, so the actor must also
        // equal m_Actor before it is returned.
        if (object && object->m_Type == OT_BOARD && object->m_Actor == actors[i]) return actors[i];
    }
    return nullptr;
}

// Ball modes go through the deferred queue, so they change when the queue runs and not inside the
// contact report that led here.
void PostBallMode(int mode, int ms) { g_CommandQueue.PostKind31(mode, ms, 0); }

// The bat that touched the prize; its type was tested by the contact.
CBat* AsBat(CGrObject* bat)
{
    // The type test guards the static cast; callers test the result, so without a bat the effect
    // is simply skipped.
    return bat && bat->m_Type == OT_BAT ? static_cast<CBat*>(bat) : nullptr;
}

// The bat's weapons by the prize names and the random rows 8 to 11.
void GiveWeapon(CGrObject* bat, int kind)
{
    if (CBat* b = AsBat(bat)) b->SetWeapon(kind);
}

void ChangeBatSize(CGrObject* bat, float delta)
{
    if (CBat* b = AsBat(bat)) b->ChangeSize(delta);
}

// The random prize: one of twelve, drawn once.
void ApplyRandom(CGrObject* bat)
{
    // The remainder is 0 to 11, one value for each outcome; 6 has no case of its own and falls to
    // the default, so a random prize can turn out empty.
    switch (zn::rand() % 12) {
    case 0:
        ChangeBatSize(bat, kSizeStep);
        break;
    case 1:
        AddBallSpeed(kSlower);
        break;
    case 2:
        PostBallMode(BM_POWERFUL, kRandomModeMs);
        break;
    case 3:
        PostBallMode(BM_BIG, kRandomModeMs);
        break;
    case 4:
        PostBallMode(BM_EXPLOSIVE, kRandomExplosiveMs);
        break;
    case 5:
        PostBallMode(BM_SPLIT, 0);
        break;
    case 7:
        // Only the magnet bit, with no end time or icon: the bat's next update clears it again
        // unless a magnet bonus is running.
        if (CBat* b = AsBat(bat)) b->m_Flags |= BTF_MAGNET;
        break;
    case 8:
        GiveWeapon(bat, 1);
        break;
    case 9:
        GiveWeapon(bat, 2);
        break;
    case 10:
        GiveWeapon(bat, 4);
        break;
    case 11:
        GiveWeapon(bat, 8);
        break;
    default:  // 6: nothing
        break;
    }
}

}  // namespace

CPrize::CPrize() { m_Type = OT_PRIZE; }

CPrize::~CPrize() = default;

// Sets the velocity before the base update runs. Shrinking is tested first, so a prize that is
// going away stands still even after it has touched the board.
void CPrize::Update(int stepMs, float scaledStep)
{
    if (m_Actor) {
        if (m_Flags & OF_SHRINKING) {
            m_Actor->setLinearVelocity(NxVec3(0.0f, 0.0f, 0.0f));
        } else if (m_Flags & kTouchedBoard) {
            NxVec3 v = m_Actor->getLinearVelocity();
            // Only z is overwritten; x and y keep what the physics gave them, so gravity and
            // sideways drift still act while the prize slides.
            v.z = -kSlideSpeed;
            m_Actor->setLinearVelocity(v);
        }
    }
    CGrObject::Update(stepMs, scaledStep);
}

void CPrize::Draw(int stepMs, float scaledStep)
{
    if (!HasGameFlags(GF_MAIN_PASS) && m_Actor && m_Actor->getCMassGlobalPosition().y < kLostBelowY)
        return;
    // Each kind's look comes from its model.
    DrawWithModelMaterials(stepMs, scaledStep);
}

// Touching the board only sets a flag, which Update reads on later steps; touching a bat collects
// at once, whether or not the board was touched first.
void CPrize::OnContact(NxActor* other, uint32_t)
{
    CGrObject* object = ObjectOf(other);
    if (!object) return;
    if (object->m_Type == OT_BOARD)
        m_Flags |= kTouchedBoard;
    else if (object->m_Type == OT_BAT)
        Collect(object);
}

void CPrize::Collect(CGrObject* bat)
{
    Remove();

    // The old text must be faded before the pointer is overwritten below, or this code would lose
    // its only handle on it.
    g_TextMessageList.FadeOut(g_PrizeMessage);
    float width = 0.0f, height = 0.0f;
    if (g_pDirect3D) {
        width = float(g_pDirect3D->GetParams().BackBufferWidth);
        height = float(g_pDirect3D->GetParams().BackBufferHeight);
    }
    // An even draw gives effect 1, an odd one effect 0.
    const int effect = zn::rand() % 2 == 0 ? 1 : 0;
    // The text is placed at half the width and 97% of the height of the back buffer: 1024 x 768
    // gives x 512 and y about 745. With no Direct3D object both are 0.
    g_PrizeMessage = g_TextMessageList.Add(g_HudFontName.c_str(), 24, m_Description.c_str(), 2000,
                                           50.0f, effect, width * 0.5f, height * 0.97f, 0.0f, 1.0f,
                                           0xFF00FF00, 0xFF000000, 0.0f, 0.0f);

    // The material's name selects the effect, so a prize without a material is still removed and
    // shows its text, but has no effect, sound or score.
    if (!m_Material) return;
    ApplyEffect(m_Material->m_Name, bat);
    g_SoundManager.PlaySoundStr(m_Material->m_DeadSound, kLeavePan, false);
    CountScoreOnce();
}

// Matches the whole name, case included, and runs at most one branch. Branches that need a bat, a
// light or a board do nothing when it is absent.
void CPrize::ApplyEffect(const std::string& name, CGrObject* bat)
{
    if (name == "incbat") {
        ChangeBatSize(bat, kSizeStep);
    } else if (name == "decbat") {
        ChangeBatSize(bat, -kSizeStep);
    } else if (name == "speedup") {
        AddBallSpeed(kFaster);
    } else if (name == "slowdown") {
        AddBallSpeed(kSlower);
    } else if (name == "powerfull") {
        PostBallMode(BM_POWERFUL, kBallModeMs);
    } else if (name == "bigball") {
        PostBallMode(BM_BIG, kBallModeMs);
    } else if (name == "commonball") {
        PostBallMode(BM_COMMON, kBallModeMs);
    } else if (name == "smallball") {
        PostBallMode(BM_SMALL, kBallModeMs);
    } else if (name == "explosiveball") {
        PostBallMode(BM_EXPLOSIVE, kBallModeMs);
    } else if (name == "drunken") {
        PostBallMode(BM_DRUNKEN, kDrunkenMs);
    } else if (name == "tripple") {
        // Splitting is posted with a time of 0, unlike the timed modes above.
        PostBallMode(BM_SPLIT, 0);
    } else if (name == "life") {
        ScoreAddLives(1);
        g_AppHooks.AddLifeIcons(1);
    } else if (name == "scull") {
        if (CBat* b = AsBat(bat)) b->SetState(BS_DEAD);
    } else if (name == "magnit") {
        // Goes through SetMagnet, where the random prize sets just the flag bit.
        if (CBat* b = AsBat(bat)) b->SetMagnet(true);
    } else if (name == "gun") {
        GiveWeapon(bat, 1);
    } else if (name == "cannon") {
        GiveWeapon(bat, 2);
    } else if (name == "bazuka") {
        GiveWeapon(bat, 4);
    } else if (name == "lazer") {
        GiveWeapon(bat, 8);
    } else if (name == "pingpong") {
        if (CBat* b = AsBat(bat)) b->SetRubber(true, kRubberMs);
    } else if (name == "night") {
        if (g_Light) {
            // The old icon goes first, so a second night prize replaces it instead of adding
            // another. Icon and darkness get the same 10000 ms, and without a light neither is
            // started.
            g_AppHooks.RemoveBarIconByName("Night");
            g_AppHooks.AddBarIcon("icons/night.png", "Night", int(kNightMs));
            g_Light->StartNight(kNightMs);
        }
    } else if (name == "wind") {
        g_CommandQueue.PostKind27(0);
    } else if (name == "meteor") {
        g_CommandQueue.PostKind28(0);
    } else if (name == "flash") {
        g_CommandQueue.PostKind29(0);
    } else if (name == "quake") {
        // The quake command needs an actor to act on, so nothing is posted when the scene has no
        // board.
        if (NxActor* board = BoardActor()) g_CommandQueue.PostKind25(board, kQuakeMs, 0);
    } else if (name == "wall") {
        NxMat34 pose;  // identity, at the origin
        g_CommandQueue.PostKind30(kWallFile, pose, 0);
    } else if (name == "endlevel") {
        FinishLevelAfter(kEndLevelMs);
    } else if (name == "random") {
        ApplyRandom(bat);
    }
    // Any other name ("bonus") does nothing beyond the text, sound and score.
}

HRESULT CPrize::Save(FILE* file)
{
    // The record always names a material, so the layout does not depend on having one; without
    // one the name is empty and reads back as none.
    const uint32_t hadMaterial = m_Flags & OF_HAS_MATERIAL;
    // Set before the base save, which writes the record according to the flags.
    m_Flags |= OF_HAS_MATERIAL;
    const HRESULT result = CGrObject::Save(file);
    // Puts back only the material bit, and does so before the result is tested, so a failed save
    // also leaves the prize as it was.
    m_Flags = (m_Flags & ~OF_HAS_MATERIAL) | hadMaterial;
    if (FAILED(result)) return result;
    WriteString(m_HaloName.c_str(), file);
    return std::ferror(file) ? E_FAIL : S_OK;
}

HRESULT CPrize::Load(FILE* file)
{
    if (FAILED(CGrObject::Load(file))) return E_FAIL;
    // Starts zeroed, so the name is empty if the read fails before storing anything.
    char halo[kLevelStringBuffer] = {};
    const HRESULT result = ReadString(file, halo);
    m_HaloName = halo;
    // The halo effects are not attached again.
    m_Flags &= ~OF_HAS_MATERIAL;
    return result;
}

void CPrize::ReadXml(TiXmlElement* extra)
{
    if (!extra) return;
    if (const char* halo = extra->Attribute("oreol")) {
        m_HaloName = halo;
        // The halo name serves as a folder prefix for two effects, the shadow and the halo itself,
        // both attached to the prize's actor.
        AttachEffect((m_HaloName + "/oreolshadow").c_str(), m_Actor);
        AttachEffect((m_HaloName + "/oreol").c_str(), m_Actor);
    }
    if (const char* description = extra->Attribute("description"))
        ToWide(description, m_Description, CP_UTF8);
}

// The good and bad generators share all their behaviour; the type and the range of prizes passed
// here are the only differences.
CPrizeGenerator::CPrizeGenerator(int type, uint32_t range) : m_Range(range)
{
    m_Type = type;
    m_AnimClock = 0;
}

CPrizeGenerator::~CPrizeGenerator() = default;

void CPrizeGenerator::Draw(int stepMs, float scaledStep)
{
    // Shares the cannon's firing animation, driven by the kFiring bit that a successful drop sets.
    CCannon::DrawFiringOnce(*this, stepMs, scaledStep, kFiring);
}

void CPrizeGenerator::OnContact(NxActor* other, uint32_t)
{
    CGrObject* object = ObjectOf(other);
    if (!object || object->m_Type != OT_BALL || !m_Actor) return;
    const NxVec3 at = m_Actor->getGlobalPosition();
    // Only a drop animates, sounds and uses a charge: the rules' pacing may refuse it.
    if (!DropPrize(m_Range, at.x, at.y, at.z, kSpawnDelayMs)) return;
    m_Flags |= kFiring;
    if (m_Material) PlaySoundAt(m_Material->m_HitSound);
    // The count is lowered before the test, so a generator gives one prize more than its charges:
    // starting from 2 it goes 1, 0, -1 and begins to shrink on the third drop.
    if (--m_Charges < 0) m_Flags |= OF_SHRINKING;
}

CGeneratorGood::CGeneratorGood() : CPrizeGenerator(OT_GENERATORGOOD, kPrizeGood) {}

CGeneratorBad::CGeneratorBad() : CPrizeGenerator(OT_GENERATORBAD, kPrizeBad) {}

// The generators are registered through their derived classes, since MakeObject is given only a
// class and CPrizeGenerator's constructor needs a type and a range.
void RegisterPrizeObjects()
{
    RegisterObjectClass(OT_PRIZE, MakeObject<CPrize>);
    RegisterObjectClass(OT_GENERATORGOOD, MakeObject<CGeneratorGood>);
    RegisterObjectClass(OT_GENERATORBAD, MakeObject<CGeneratorBad>);
}
