// The sample game's levels, written by the level writer through the object classes, read back
// with every object of its class.
#include <filesystem>
#include <map>
#include <set>

#include "engine/effects/track_manager.h"
#include "game/objects/brick.h"
#include "game/objects/command_kinds.h"
#include "game/objects/cloth.h"
#include "game/objects/light.h"
#include "game/objects/shadow_caster.h"
#include "engine/ui/font_manager.h"
#include "engine/ui/text_messages.h"
#include "game/objects/bat.h"
#include "game/objects/prize.h"
#include "game/objects/rules.h"
#include "game/presentation/materials.h"
#include "platform/win32/testing.h"
#include "scores/score.h"
#include "tests/game/objects/sample_fixture.h"

namespace {

// Each test loads levels with LoadLevel, which returns 0 on success, and then checks what stands
// in the shared g_Scene. Objects are found by walking the scene's actors and resolving their
// userData, either through the inherited Types() count or in a loop of the test's own. A load
// changes the scene and globals such as g_ShadowCaster and g_Light, so the actor array and the
// counts are taken afresh after it. Two tests go further and step clock, physics and command queue
// by hand in passes of 17 ms. The file names are relative, so they depend on the current folder
// set by the fixture.
class SampleLevels : public zn::test::SampleGameTest {};

}  // namespace

TEST_F(SampleLevels, EveryLevelOfTheListLoads)
{
    TiXmlDocument list;
    ASSERT_TRUE(list.LoadFile((m_Game / "Data/Levels/levels.xml").string().c_str()));
    int levels = 0;
    for (TiXmlElement* e = list.RootElement()->FirstChildElement("level"); e;
         e = e->NextSiblingElement("level")) {
        const char* name = e->Attribute("fileName");
        ASSERT_NE(name, nullptr);
        // A failed load is reported with its name and the loop goes on, so one run shows every
        // level that does not load. Only a missing fileName ends the test, as there is nothing to
        // load.
        EXPECT_EQ(LoadLevel(name), 0) << name;
        // The board and the bricks of the blueprint at least.
        EXPECT_GT(g_Scene->getNbActors(), 20u) << name;
        ++levels;
    }
    // A list without level elements would skip the loop and pass with nothing checked.
    EXPECT_GT(levels, 0);
}

TEST_F(SampleLevels, GadgetsAndFountainHoldEveryInteractiveObject)
{
    ASSERT_EQ(LoadLevel("level04.lvl"), 0);
    std::map<int, int> types = Types();
    // Indexing the map adds a zero for a type the level lacks, so an absent object fails the
    // comparison with its type code instead of throwing.
    for (int type : {OT_CANNON, OT_SPRING, OT_VOLCANO, OT_TELEPORTSRC, OT_TELEPORTDEST, OT_DYNAMITE,
                     OT_METALL})
        EXPECT_GE(types[type], 1) << type;
    EXPECT_EQ(types[OT_DYNAMITE], 2);

    ASSERT_EQ(LoadLevel("level05.lvl"), 0);
    types = Types();
    EXPECT_EQ(types[OT_GENERATORGOOD], 1);
    EXPECT_EQ(types[OT_GENERATORBAD], 1);
    // Stored kinematic, so the balls cannot push the fountains away.
    NxActor** actors = g_Scene->getActors();
    // Unlike Types(), this loop does not ask whether the actor is the object's main one, so any
    // further actor that resolves to a generator must be kinematic too.
    for (NxU32 i = 0; i < g_Scene->getNbActors(); ++i)
        if (CGrObject* o = CGrObject::FromUserData(actors[i]->userData)) {
            if (o->m_Type == OT_GENERATORGOOD || o->m_Type == OT_GENERATORBAD) {
                EXPECT_TRUE(actors[i]->readBodyFlag(NX_BF_KINEMATIC));
            }
        }
}

TEST_F(SampleLevels, GalleriesPlaceEveryPrizeKindOnce)
{
    // One set collects the names over all three levels, while the count adds up every prize. 27
    // prizes under 27 names means that no kind is placed twice: with one repeated in place of
    // another the count would stay 27 but the set would hold 26.
    std::set<std::string> prizes;
    int count = 0;
    for (const char* level : {"level10.lvl", "level11.lvl", "level12.lvl"}) {
        ASSERT_EQ(LoadLevel(level), 0) << level;
        count += Types(&prizes)[OT_PRIZE];
    }
    EXPECT_EQ(count, 27);
    EXPECT_EQ(prizes.size(), 27u);  // every row of the prize table; "endlevel" comes by itself
    EXPECT_TRUE(prizes.count("random"));
}

TEST_F(SampleLevels, EveryLevelSetsItsStageAndTheCastersShowEachKind)
{
    std::set<int32_t> casters;
    for (const char* level :
         {"level01.lvl", "level02.lvl", "level03.lvl", "level04.lvl", "level05.lvl", "level06.lvl",
          "level08.lvl", "level10.lvl", "level11.lvl", "level12.lvl"}) {
        ASSERT_EQ(LoadLevel(level), 0) << level;
        std::map<int, int> types = Types();
        for (int type : {OT_BOARD, OT_BACKGROUND, OT_LIGHT, OT_SHADOWCASTER})
            EXPECT_EQ(types[type], 1) << level << " type " << type;
        ASSERT_NE(g_ShadowCaster, nullptr) << level;
        casters.insert(g_ShadowCaster->m_ShadowType);
        // Every level's light comes with its colours and its record.
        ASSERT_NE(g_Light, nullptr) << level;
        EXPECT_NE(g_Light->m_Material, nullptr) << level;
    }
    // Comparing whole sets demands that each of the three kinds occurs in at least one level and
    // that no other value does. How many levels use a kind does not matter.
    EXPECT_EQ(casters, (std::set<int32_t>{ST_MIRRORS, ST_DIRECTIONAL, ST_POINT}));
}

TEST_F(SampleLevels, TheMirrorLakeMirrorsFallsFasterAndStandsStonesOfAHull)
{
    ASSERT_EQ(LoadLevel("level03.lvl"), 0);
    EXPECT_EQ(g_ShadowCaster->m_ShadowType, ST_MIRRORS);
    NxVec3 gravity;
    g_Scene->getGravity(gravity);
    // The components are compared exactly, which works because 0 and -14 have exact float values.
    EXPECT_EQ(gravity, NxVec3(0, -14, 0));
    int convex = 0, capsules = 0, sinking = 0;
    NxActor** actors = g_Scene->getActors();
    for (NxU32 i = 0; i < g_Scene->getNbActors(); ++i) {
        // Shapes are counted on every actor, with or without an object behind it, and an actor
        // with several shapes adds each of them. The brick count below goes by object instead: the
        // m_Actor comparison lets each brick count once, at its main actor.
        for (NxU32 s = 0; s < actors[i]->getNbShapes(); ++s) {
            const NxShapeType type = actors[i]->getShapes()[s]->getType();
            convex += type == NX_SHAPE_CONVEX;
            capsules += type == NX_SHAPE_CAPSULE;
        }
        CGrObject* object = CGrObject::FromUserData(actors[i]->userData);
        if (object && object->m_Actor == actors[i] && object->AsBrick() && object->m_Material &&
            object->m_Material->m_ExploseType == 3)
            ++sinking;
    }
    EXPECT_EQ(convex, 4);
    EXPECT_EQ(capsules, 3);
    EXPECT_EQ(sinking, 17 + 3);  // the water rows and the capsules
    // The board's water is a material of its own that blends over the reflections.
    CMaterial* lake = g_MaterialManager.Find("lake_water.png");
    ASSERT_NE(lake, nullptr);
    EXPECT_FALSE(lake->m_StatesBefore.empty());
}

TEST_F(SampleLevels, TheFirstLevelsAndTheGardenHoldTheBrickFamily)
{
    ASSERT_EQ(LoadLevel("level01.lvl"), 0);
    EXPECT_EQ(Types()[OT_METALL], 2);

    // Every material a brick reacts to, and two lit bricks with their lights in the record.
    ASSERT_EQ(LoadLevel("level02.lvl"), 0);
    std::set<std::string> materials;
    int lit = 0, standing = 0, noPrize = 0;
    NxActor** actors = g_Scene->getActors();
    for (NxU32 i = 0; i < g_Scene->getNbActors(); ++i) {
        CGrObject* object = CGrObject::FromUserData(actors[i]->userData);
        if (!object || object->m_Type != OT_BRICK || !object->m_Material) continue;
        materials.insert(object->m_Material->m_Name);
        // All three must hold for a brick to count as lit: the flag, the light object and an index
        // above zero. A brick whose index is 0 is not counted.
        lit += (object->m_Flags & OF_HAS_LIGHT) && object->m_Light && object->m_LightIndex > 0;
        // The comparison with zero turns the masked bit into 0 or 1. Adding the masked value
        // itself would raise the count by 64 for one brick.
        standing += (object->m_Flags & 0x40) != 0;
        noPrize += (object->m_Flags & 0x800000) != 0;
    }
    // Only presence is checked, so further materials in the level do no harm, and a failure names
    // the missing one.
    for (const char* m : {"brick_glass", "brick_water", "brick_odd", "brick_tick", "brick_alpha",
                          "brick_plain", "brick_stone"})
        EXPECT_TRUE(materials.count(m)) << m;
    EXPECT_EQ(lit, 2);
    EXPECT_EQ(standing, 1);
    EXPECT_EQ(noPrize, 2);

    ASSERT_EQ(LoadLevel("level06.lvl"), 0);
    std::map<int, int> types = Types();
    EXPECT_EQ(types[OT_TREE], 2);
    EXPECT_EQ(types[OT_FIREWORK], 2);
    EXPECT_EQ(types[OT_VIBRO], 4);
    EXPECT_EQ(types[OT_FLICKER], 1);
    // The flicker keeps its effects and its light through the level file.
    actors = g_Scene->getActors();
    for (NxU32 i = 0; i < g_Scene->getNbActors(); ++i) {
        CGrObject* object = CGrObject::FromUserData(actors[i]->userData);
        if (!object || object->m_Type != OT_FLICKER) continue;
        // The cast relies on the type check just above. The vectors compare in order, so the two
        // effects must come back as they were stored, smoke first. The count of one flicker
        // checked earlier keeps this loop from passing without having found any.
        EXPECT_EQ(static_cast<CBrick*>(object)->m_ParticleNames,
                  (std::vector<std::string>{"smoke", "tornado"}));
        EXPECT_TRUE(object->m_Flags & OF_HAS_LIGHT);
    }
}

// Plays the level with a scripted player: balls are shot at the generators, the bat is moved under
// the falling prize, and a collected prize is recognised by the text message it brings up. The
// good generator is served first, then the bad one.
TEST_F(SampleLevels, PlayingThePrizeFountainCollectsAGoodAndABadPrize)
{
    // Time comes from this clock and moves only when the test advances it, so the run does not
    // depend on the speed of the machine. g_Now has to be read after the clock is in place.
    zn::win32::VirtualClock clock(200000);
    g_Now = timeGetTime();
    g_GameState = GS_PLAYING;
    g_GameFlags = GF_ACTIVE | GF_OBJECTS;
    ResetGameRules();
    LoadLevelList("Data/Levels/levels.xml");
    ScoreResetCounters(3, 0);
    // The message list outlives the test, so its font manager is kept here and put back at the
    // end.
    znFontManager* oldFonts = g_TextMessageList.m_FontManager;
    g_TextMessageList.m_FontManager = &g_FontManager;
    g_TextMessageList.Clear();
    g_PrizeMessage = nullptr;
    ASSERT_EQ(LoadLevel("level05.lvl"), 0);

    // Slot 0 holds the good generator and slot 1 the bad one. The index is the distance from
    // OT_GENERATORGOOD, which needs OT_GENERATORBAD to be the next value. The same order holds for
    // ids, charges, places and collected.
    CGrObject* generators[2] = {};
    NxActor** actors = g_Scene->getActors();
    for (NxU32 i = 0; i < g_Scene->getNbActors(); ++i)
        if (CGrObject* o = CGrObject::FromUserData(actors[i]->userData))
            if (o->m_Type == OT_GENERATORGOOD || o->m_Type == OT_GENERATORBAD)
                generators[o->m_Type - OT_GENERATORGOOD] = o;
    ASSERT_TRUE(generators[0] && generators[1]);
    // Looked up by id on every pass: a generator may leave play (it shrinks or is blasted).
    const int ids[2] = {generators[0]->m_Id, generators[1]->m_Id};
    // Each entry keeps the last value read while its generator was still in play, so the final
    // check also works for one that has left.
    int charges[2] = {5, 5};
    // The positions are taken before play starts, so balls can still be aimed at the spot after a
    // generator is gone.
    NxVec3 places[2] = {generators[0]->m_Actor->getGlobalPosition(),
                        generators[1]->m_Actor->getGlobalPosition()};

    // The player: a bat on the bottom line that follows the prize coming down.
    const std::string batFile = m_Files.Write("bat.xml", R"(<Object type="bat">
    <Shapes disableGravity="1" rotfrozen="1"><sphere radius="3.1"/></Shapes></Object>)");
    const std::string ballFile = m_Files.Write("ball.xml", R"(<Object type="ball">
    <Shapes><sphere radius="0.6"/><sphere radius="0.6"/></Shapes></Object>)");
    std::vector<NxActor*> made;
    LoadSceneXml(batFile.c_str(), NxVec3(0, 0, -20), NxMat33(), made);
    CBat* bat = CurrentBat();
    ASSERT_NE(bat, nullptr);
    // A kinematic bat goes only where the loop puts it; balls that hit it cannot push it off the
    // line.
    bat->m_Actor->raiseBodyFlag(NX_BF_KINEMATIC);

    // The test does not choose which prize falls, so any text of the matching list counts. The
    // match is exact, so a changed message text must be changed here as well.
    const std::u16string good[] = {
        u"Longer bat",   u"Slower balls", u"Three balls",   u"Powerful ball",
        u"Extra life",   u"Magnet",       u"Gun",           u"Cannon",
        u"Bazooka",      u"Laser",        u"Big ball",      u"Explosive ball",
        u"Safety wall",  u"Rubber bat",   u"Meteor shower", u"Quake",
        u"Thunderbolts", u"Wind",         u"Bonus"};
    const std::u16string bad[] = {u"Shorter bat", u"Faster balls", u"Skull", u"Common ball",
                                  u"Small ball",  u"Drunken ball", u"Night"};
    bool collected[2] = {false, false};
    // Ends as soon as both kinds are collected, or after 3000 passes of 17 ms, which is 51 seconds
    // of game time.
    for (int pass = 0; pass < 3000 && !(collected[0] && collected[1]); ++pass) {
        // Every 1.7 s a ball at the generator whose prize is still to come (a prize may hold
        // the balls on a magnet or send them elsewhere).
        const int next = collected[0] ? 1 : 0;
        // The first ball goes out on pass 0 and the next ones every 100 passes, 100 * 17 = 1700 ms
        // apart.
        if (pass % 100 == 0) {
            const NxVec3 at = places[next];
            // The vector still holds the bat or the previous ball; emptying it makes front() the
            // ball loaded now.
            made.clear();
            LoadSceneXml(ballFile.c_str(), NxVec3(at.x, 0.65f, at.z - 6), NxMat33(), made);
            ASSERT_FALSE(made.empty());
            // The ball starts 6 units short of the generator in z, so at 15 units a second it
            // covers the distance in about 0.4 s, or 24 passes, if nothing is in its way.
            made.front()->setLinearVelocity(NxVec3(0, 0, 15));
        }
        // The clock moves first so that g_Now is current for the physics and the objects. The 17
        // ms here, the 0.017 s of the step and the 17 of the update are the same span and must be
        // changed together. The queue comes last, so commands left by the step or the update are
        // carried out before the prize is looked for.
        clock.Advance(17);
        g_Now = timeGetTime();
        StepPhysics(0.017f);
        UpdateObjects(17);
        g_CommandQueue.Process();
        for (NxU32 i = 0; i < g_Scene->getNbActors(); ++i) {
            CGrObject* o = CGrObject::FromUserData(g_Scene->getActors()[i]->userData);
            // The bat is asked for again on every pass instead of using the pointer from the
            // start, since play may take it away or replace it. It follows only the x of the first
            // prize found; z stays at -20, where the prize has to arrive.
            if (o && o->m_Type == OT_PRIZE && CurrentBat()) {
                const NxVec3 p = o->m_Actor->getGlobalPosition();
                CurrentBat()->m_Actor->setGlobalPosition(NxVec3(p.x, 0, -20));
                break;
            }
        }
        for (int g = 0; g < 2; ++g)
            if (NxActor* actor = FindActorByObjectId(ids[g]))
                charges[g] = static_cast<CPrizeGenerator*>(CGrObject::FromUserData(actor->userData))
                                 ->m_Charges;
        // The texts are looked at on every pass because a message may be gone by the end. The
        // results are or-ed in, so a prize once seen stays collected.
        for (znTextMessage* m : g_TextMessageList.Messages()) {
            for (const std::u16string& text : good) collected[0] |= m->m_Text == text;
            for (const std::u16string& text : bad) collected[1] |= m->m_Text == text;
        }
    }
    EXPECT_TRUE(collected[0]);
    EXPECT_TRUE(collected[1]);
    // A lower charge shows that the prize came out of the generator that was hit.
    EXPECT_LT(charges[0], 5);
    EXPECT_LT(charges[1], 5);
    g_TextMessageList.Clear();
    g_TextMessageList.m_FontManager = oldFonts;
    g_PrizeMessage = nullptr;
}

TEST_F(SampleLevels, TheRailwayRunsItsTrainShuttleLeadInAndBatOnTheirTracks)
{
    // Tracks left from an earlier test would otherwise be found among those of this level.
    g_TrackManager.Clear();
    ASSERT_EQ(LoadLevel("level09.lvl"), 0);
    std::map<int, int> types = Types();
    EXPECT_EQ(types[OT_TRAIN], 3);
    EXPECT_EQ(types[OT_BAT], 1);
    EXPECT_GE(g_Scene->getNbJoints(), 8u);  // every kind a level file keeps (the pulley may go)

    struct Ride {
        const char16_t* track;
        size_t items;
        int mode;
    } rides[] = {{u"rails/loop", 3, ZN_TARGET_LOOP},
                 {u"rails/shuttle", 1, ZN_TARGET_SHUTTLE},
                 {u"rails/drop", 1, ZN_TARGET_ONCE},
                 {u"track/track", 1, ZN_TARGET_ONCE}};
    std::vector<std::pair<NxActor*, NxVec3>> starts;
    for (const Ride& r : rides) {
        // Checked before at(), which would throw for a missing track instead of giving a plain
        // test failure.
        ASSERT_EQ(g_TrackManager.tracks.count(r.track), 1u);
        znTrack* track = g_TrackManager.tracks.at(r.track);
        EXPECT_TRUE(track->IsRunning());
        ASSERT_EQ(track->targets.size(), 1u);
        const znTrackTarget* target = track->targets[0].target;
        EXPECT_EQ(target->mode, r.mode);
        ASSERT_EQ(target->items.size(), r.items);
        for (const znTrackTargetItem& item : target->items) {
            // Every carried object was stored kinematic and is marked carried.
            ASSERT_NE(item.actor, nullptr);
            EXPECT_TRUE(item.actor->readBodyFlag(NX_BF_KINEMATIC));
            EXPECT_TRUE(CGrObject::FromUserData(item.actor->userData)->m_Flags & OF_CARRIED);
            // Start positions are noted before any step, six in all: three on the loop and one on
            // each other track.
            starts.emplace_back(item.actor, item.actor->getGlobalPosition());
        }
    }
    EXPECT_TRUE(g_TrackManager.tracks.at(u"rails/shuttle")->IsOpen());
    EXPECT_FALSE(g_TrackManager.tracks.at(u"rails/loop")->IsOpen());

    // A second of play: everything carried has moved, and the brick off its track rides the
    // lead-in that was built for it.
    RegisterCommandKinds();
    g_TrackManager.itemCallback = OnTrackItemMove;
    g_TrackManager.SetEnabled(true);
    // 60 passes of 17 ms make 1.02 seconds.
    for (int i = 0; i < 60; ++i) {
        StepPhysics(0.017f);
        g_TrackManager.Update(17);
        g_CommandQueue.Process();
    }
    // This is the straight distance from the start, not the way travelled: an object back at its
    // start after a full round would fail, so a longer run is not a stricter one.
    for (const auto& [actor, start] : starts)
        EXPECT_GT(actor->getGlobalPosition().distance(start), 1.0f);
    EXPECT_NE(g_TrackManager.tracks.at(u"rails/drop")->targets[0].leadIn, nullptr);
    g_TrackManager.SetEnabled(false);
    // The track items point at actors of the level, so the tracks are dropped before TearDown
    // clears it.
    g_TrackManager.Clear();
}

TEST_F(SampleLevels, TheWashingLineHangsTwoSheetsOnTheirPosts)
{
    ASSERT_EQ(LoadLevel("level08.lvl"), 0);
    std::vector<CCloth*> cloths;
    NxActor** actors = g_Scene->getActors();
    for (NxU32 i = 0; i < g_Scene->getNbActors(); ++i) {
        CGrObject* object = CGrObject::FromUserData(actors[i]->userData);
        // A cloth has many extra actors besides its main one. Taking only the main actor keeps the
        // same cloth from entering the list more than once.
        if (object && object->m_Actor == actors[i] && object->m_Type == OT_CLOTH)
            cloths.push_back(static_cast<CCloth*>(object));
    }
    ASSERT_EQ(cloths.size(), 2u);
    // Which cloth is first follows from the order of the actors in the scene, so the sheet with
    // wind has to come before the one without.
    EXPECT_TRUE(cloths[0]->m_Flags & CLF_WIND);
    EXPECT_FALSE(cloths[1]->m_Flags & CLF_WIND);
    for (CCloth* cloth : cloths) EXPECT_EQ(cloth->m_ExtraActors.size(), 60u);
    // Each hangs by its two top corners, from the joint section.
    int joints = 0;
    // The scene hands out joints through a cursor of its own, which must be set back before
    // walking them from the first.
    g_Scene->resetJointIterator();
    for (NxU32 i = 0; i < g_Scene->getNbJoints(); ++i) {
        NxActor* a[2] = {nullptr, nullptr};
        g_Scene->getNextJoint()->getActors(&a[0], &a[1]);
        // The post is expected as the second actor of the joint; with the two swapped in the level
        // this check would fail.
        const CGrObject* post = CGrObject::FromUserData(a[1]->userData);
        EXPECT_TRUE(post && post->m_Type == OT_METALL);
        ++joints;
    }
    // Two sheets with two corners each give four joints, and the level may hold no others.
    EXPECT_EQ(joints, 4);
    EXPECT_EQ(g_ShadowCaster->m_ShadowType, ST_POINT);
}
