// Prizes on real scenes: the fall onto the board and the slide toward the player, collection by
// the bat with each material's effect, the floating text, the score, and the level record.
#include <cstdio>
#include <functional>

#include "engine/ui/font_manager.h"
#include "engine/ui/text_messages.h"
#include "engine/core/random.h"
#include "game/objects/app_hooks.h"
#include "game/objects/ball.h"
#include "game/objects/bat.h"
#include "game/objects/rules.h"
#include "game/objects/light.h"
#include "game/objects/prize.h"
#include "scores/score.h"
#include "tests/game/objects/objects_fixture.h"

using zn::test::ObjectsTest;

namespace {

// Drops prizes made from short XML strings through a real physics scene and checks what they leave
// behind: queued commands, changed bat and ball fields, score, text messages and a saved record. A
// shared helper loads a bat if there is none, drops a prize above it and steps until the prize's
// removal is queued. The queue is mostly left unprocessed, so effect commands can still be read
// from it and the prize pointer can still be used. Tests that name materials parse them before
// loading the objects. The text list, counters, hooks and random generator are global, so they are
// reset around or inside the tests.
std::string PrizeXml(const std::string& material, const std::string& extra = "")
{
    return "<Object type=\"prize\">" +
           (material.empty() ? std::string() : "<material name=\"" + material + "\"/>") +
           "<Shapes><sphere radius=\"0.5\"/></Shapes>" +
           (extra.empty() ? std::string() : "<Extra " + extra + "/>") + "</Object>";
}

// A bat that stays where it is put: no gravity, held by nothing else in these scenes.
const char kBatXml[] = R"(<Object type="bat"><Shapes rotfrozen="1" disableGravity="1">
                            <sphere radius="3.1"/></Shapes></Object>)";
// The ball only has to exist for the ball effects to act on. Its test loads it at x 10, z 10,
// clear of the prize falling at x 0, z 0.
const char kBallXml[] = R"(<Object type="ball"><Shapes><sphere radius="0.6"/>
                             <sphere radius="0.6"/></Shapes></Object>)";

class PrizeTest : public ObjectsTest {
protected:
    void SetUp() override
    {
        ObjectsTest::SetUp();
        g_TextMessageList.Clear();
        // The old font manager is kept so that TearDown can put it back and the global list looks
        // the same to other tests in the process.
        m_OldFontManager = g_TextMessageList.m_FontManager;
        g_TextMessageList.m_FontManager = &g_FontManager;
        // This global outlives a test, so it is reset whenever the list is emptied. Otherwise it
        // could still name a text from an earlier test.
        g_PrizeMessage = nullptr;
        ScoreResetCounters(3, 0);
        ResetGameRules();
    }
    void TearDown() override
    {
        g_TextMessageList.Clear();
        g_TextMessageList.m_FontManager = m_OldFontManager;
        g_PrizeMessage = nullptr;
        ObjectsTest::TearDown();
    }
    znFontManager* m_OldFontManager = nullptr;
    // A prize dropped onto a bat standing below it, stepped until the bat has it.
    CPrize* CollectOnBat(const std::string& xml)
    {
        // A bat already in the scene is used again, so a caller who wants a fresh one clears the
        // level first.
        if (!CurrentBat()) Load(kBatXml, NxVec3(0, 0, 0));
        // The prize starts just above the bat: 4.5 less the bat's 3.1 and the prize's 0.5 leaves a
        // gap of 0.9 to fall.
        auto* prize = LoadOne<CPrize>(xml, NxVec3(0, 4.5f, 0));
        if (!prize || !CurrentBat()) return nullptr;
        // The queued removal is the sign of collection. Sixty steps of 0.017 s give the fall about
        // one second before the wait is given up.
        for (int i = 0; i < 60 && !RemovalPending(prize->m_Actor); ++i) Step();
        // EXPECT and not ASSERT, because an ASSERT can only return from a void function. After a
        // timeout the prize is still returned and the failure is recorded.
        EXPECT_TRUE(RemovalPending(prize->m_Actor));
        return prize;
    }
};

}  // namespace

// The slide must begin only with the board contact, so the test watches the velocity during the
// whole fall and measures the distance covered afterwards.
TEST_F(PrizeTest, FallsOntoTheBoardThenSlidesTowardThePlayer)
{
    NxActor* board = Board();
    auto* prize = LoadOne<CPrize>(PrizeXml(""), NxVec3(2, 3, 10));
    ASSERT_NE(prize, nullptr);
    EXPECT_EQ(prize->m_Actor->getGroup(), CG_PRIZE);
    EXPECT_TRUE(prize->m_Actor->readBodyFlag(NX_BF_FROZEN_ROT));
    // The prize has 2.5 units to fall, from y 3 to resting at 0.5. The limit of 120 steps, about
    // two seconds, keeps a missed contact from looping forever.
    for (int i = 0; i < 120 && !(prize->m_Flags & CPrize::kTouchedBoard); ++i) {
        Step();
        if (!(prize->m_Flags & CPrize::kTouchedBoard)) {
            EXPECT_EQ(prize->m_Actor->getLinearVelocity().z, 0.0f);  // no slide before the board
        }
        // Objects are updated after every step, also during the fall, so a slide started too early
        // by the update would show in the next pass.
        UpdateObjects(17);
    }
    ASSERT_TRUE(prize->m_Flags & CPrize::kTouchedBoard);
    // One more update after the contact, so that the slide velocity has been set before it is
    // read.
    UpdateObjects(17);
    EXPECT_FLOAT_EQ(prize->m_Actor->getLinearVelocity().z, -CPrize::kSlideSpeed);
    const float z = prize->m_Actor->getGlobalPosition().z;
    for (int i = 0; i < 30; ++i) {
        Step();
        UpdateObjects(17);
    }
    // Thirty steps of 0.017 s are 0.51 s, so at 10 units a second the prize moves 5.1 units toward
    // lower z. The tolerance covers the contact with the floor.
    EXPECT_NEAR(prize->m_Actor->getGlobalPosition().z, z - 10.0f * 30 * 0.017f, 0.2f);
    EXPECT_NEAR(prize->m_Actor->getGlobalPosition().x, 2.0f, 0.05f);

    // Shrinking away it stops where it is.
    prize->m_Flags |= OF_SHRINKING;
    // Called on the prize directly with no physics step after it, so the velocity read next is
    // exactly what the update left.
    prize->Update(17, 1.7f);
    EXPECT_EQ(prize->m_Actor->getLinearVelocity().magnitude(), 0.0f);
    (void)board;
}

// These effects are posted as commands and not carried out on contact. The test reads them from
// the queue before anything processes it.
TEST_F(PrizeTest, BatCollectsItAndTheMaterialPicksTheEffect)
{
    Materials(R"(
        <Material name="powerfull"/><Material name="bigball"/><Material name="commonball"/>
        <Material name="smallball"/><Material name="explosiveball"/><Material name="drunken"/>
        <Material name="tripple"/><Material name="wind"/><Material name="meteor"/>
        <Material name="flash"/><Material name="quake"/><Material name="wall"/>)");
    // The mode and the milliseconds are compared only for ball mode commands; the other rows hold
    // zeros there. The modes are written as numbers, so a changed enum value fails here.
    struct Case {
        const char* name;
        int kind;
        int mode, ms;  // ball modes
    } cases[] = {
        {"powerfull", CK_BALL_MODE, 1, 20000},
        {"bigball", CK_BALL_MODE, 2, 20000},
        {"commonball", CK_BALL_MODE, 4, 20000},
        {"smallball", CK_BALL_MODE, 8, 20000},
        {"explosiveball", CK_BALL_MODE, 16, 20000},
        {"drunken", CK_BALL_MODE, 128, 10000},
        {"tripple", CK_BALL_MODE, 256, 0},
        {"wind", CK_WIND, 0, 0},
        {"meteor", CK_METEORS, 0, 0},
        {"flash", CK_THUNDERBOLT, 0, 0},
        {"quake", CK_QUAKE, 0, 0},
        {"wall", CK_SPAWN, 0, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Commands of the previous material must not be counted as this one's effect.
        g_CommandQueue.ClearAll();
        // The board is made anew for each case because the level is cleared at the end of the
        // loop. The quake case needs its actor as the expected target.
        NxActor* board = Board();
        CPrize* prize = CollectOnBat(PrizeXml(c.name));
        ASSERT_NE(prize, nullptr);
        std::vector<CCommand*> effect = Pending(c.kind);
        // Exactly one command is expected, counted over both rows of the queue. The ASSERT also
        // protects the reads of the first element below.
        ASSERT_EQ(effect.size(), 1u);
        if (c.kind == CK_BALL_MODE) {
            EXPECT_EQ(effect[0]->numberA, c.mode);
            EXPECT_EQ(effect[0]->numberB, c.ms);
        } else if (c.kind == CK_QUAKE) {
            EXPECT_EQ(effect[0]->target, board);
        } else if (c.kind == CK_SPAWN) {
            // The wall is spawned from a fixed file at the origin, wherever the prize was
            // collected.
            EXPECT_EQ(effect[0]->file, "Data/Objects/Bats/wall.xml");
            EXPECT_EQ(effect[0]->pose.t.magnitude(), 0.0f);
        }
        // Takes the bat away too, so the next case collects with a new one.
        ClearLevel();
    }
}

// Unlike the queued effects, these can be read from the bat, the ball or the game flags as soon as
// the prize is collected, without processing the queue.
TEST_F(PrizeTest, BatAndBallEffectsActOnTheBatThatCollectsAndOnEveryBall)
{
    Materials(R"(<Material name="incbat"/><Material name="decbat"/><Material name="gun"/>
                 <Material name="cannon"/><Material name="bazuka"/><Material name="lazer"/>
                 <Material name="magnit"/><Material name="pingpong"/><Material name="scull"/>
                 <Material name="speedup"/><Material name="slowdown"/><Material name="endlevel"/>
                 <Material name="bonus"/>)");
    struct Case {
        const char* name;
        std::function<void(CBat&, CBall&)> check;
    } cases[] = {
        {"incbat", [](CBat& bat, CBall&) { EXPECT_FLOAT_EQ(bat.m_ScaleTarget, 1.2f); }},
        {"decbat", [](CBat& bat, CBall&) { EXPECT_FLOAT_EQ(bat.m_ScaleTarget, 0.8f); }},
        {"gun", [](CBat& bat, CBall&) { EXPECT_EQ(bat.m_Weapon, BW_GUN); }},
        {"cannon", [](CBat& bat, CBall&) { EXPECT_EQ(bat.m_Weapon, BW_CANNON); }},
        {"bazuka", [](CBat& bat, CBall&) { EXPECT_EQ(bat.m_Weapon, BW_BAZUKA); }},
        {"lazer", [](CBat& bat, CBall&) { EXPECT_EQ(bat.m_Weapon, BW_LAZER); }},
        {"magnit",
         [](CBat& bat, CBall&) {
             EXPECT_TRUE(bat.IsMagnetic());
             // The sum is exact because only physics is stepped after the collection, with no
             // object update to move the bat's clock on.
             EXPECT_EQ(bat.m_MagnetEnd, bat.m_AnimClock + 30000);
         }},
        {"pingpong",
         [](CBat& bat, CBall&) {
             EXPECT_TRUE(bat.IsRubber());
             EXPECT_EQ(bat.m_RubberEnd, bat.m_AnimClock + 30000);
         }},
        // The skull kills the bat even with a ball in play.
        {"scull", [](CBat& bat, CBall&) { EXPECT_EQ(bat.m_State, BS_DEAD); }},
        {"speedup", [](CBat&, CBall& ball) { EXPECT_FLOAT_EQ(ball.m_Speed, 16.75f); }},
        {"slowdown", [](CBat&, CBall& ball) { EXPECT_FLOAT_EQ(ball.m_Speed, 15.0f); }},
        {"endlevel",
         [](CBat&, CBall&) {
             EXPECT_TRUE(HasGameFlags(GF_TRANSITION));
             // The game clock stands still during the fall, so with the fixture's 100000 the
             // deadline is 101000.
             EXPECT_EQ(g_TransitionDeadline, g_Now + 1000);
         }},
        {"bonus",
         [](CBat& bat, CBall& ball) {
             // The control case: a bonus leaves bat and ball at their starting values. They give
             // the other rows their meaning: speedup goes from 15 to 16.75, while slowdown stays
             // at 15 and so does not go below the starting speed.
             EXPECT_EQ(bat.m_Weapon, BW_NONE);
             EXPECT_FLOAT_EQ(bat.m_ScaleTarget, 1.0f);
             EXPECT_FLOAT_EQ(ball.m_Speed, 15.0f);
         }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        ClearLevel();
        // The endlevel case sets the transition flag, which must not carry over into the next
        // case.
        g_GameFlags = 0;
        auto* ball = LoadOne<CBall>(kBallXml, NxVec3(10, 0.65f, 10));
        ASSERT_NE(ball, nullptr);
        CPrize* prize = CollectOnBat(PrizeXml(c.name));
        ASSERT_NE(prize, nullptr);
        c.check(*CurrentBat(), *ball);
    }
    ClearLevel();
}

// The test repeats the prize's own draws to learn in advance what a seed gives. The first number
// goes to the text's effect and the second, modulo 12, picks the row, so another draw added in
// between would break the prediction.
TEST_F(PrizeTest, RandomPrizeDrawsOneOfTwelveAfterTheTextEffect)
{
    Materials(R"(<Material name="random"/>)");
    // Seeds whose draw after the text's parity gives a weapon (8 to 11) and a size change (0).
    int weapon = -1, size = -1;
    // The search stops once both seeds are found. The ASSERTs after it catch the case where 200
    // seeds were not enough.
    for (unsigned seed = 1; seed < 200 && (weapon < 0 || size < 0); ++seed) {
        zn::srand(seed);
        zn::rand();
        const int row = zn::rand() % 12;
        if (row >= 8 && weapon < 0) weapon = int(seed);
        if (row == 0 && size < 0) size = int(seed);
    }
    ASSERT_GE(weapon, 0);
    ASSERT_GE(size, 0);
    zn::srand(unsigned(weapon));
    zn::rand();
    const int expected[] = {BW_GUN, BW_CANNON, BW_BAZUKA, BW_LAZER};
    // Rows 8 to 11 map to indices 0 to 3, so a draw of 9 means the cannon.
    const int kind = expected[zn::rand() % 12 - 8];
    // Objects draw their clocks when made, so the seed goes in once both stand.
    Load(kBatXml);
    for (int seed : {weapon, size}) {
        auto* prize = LoadOne<CPrize>(PrizeXml("random"), NxVec3(0, 4.5f, 0));
        ASSERT_NE(prize, nullptr);
        zn::srand(unsigned(seed));
        for (int i = 0; i < 60 && !RemovalPending(prize->m_Actor); ++i) Step();
        ASSERT_TRUE(RemovalPending(prize->m_Actor));
        // Carries out the removal, so the first prize is gone before the second one falls along
        // the same path.
        g_CommandQueue.Process();
    }
    // The weapon from the first prize must survive the second, which only changes the size. Row 0
    // gives the same 1.2 as the incbat prize.
    EXPECT_EQ(CurrentBat()->m_Weapon, kind);
    EXPECT_FLOAT_EQ(CurrentBat()->m_ScaleTarget, 1.2f);
}

// Contacts are reported to the generator by hand, so no physics step is needed and the clock moves
// only where the test moves it.
TEST_F(PrizeTest, GeneratorDropsSixPrizesOnlyWhenThePacingAllows)
{
    // Loading a level list also fills the prize table the generator draws from, even when the list
    // itself is empty.
    LoadLevelList(m_Files.Write("levels.xml", "<levels/>").string().c_str());
    ASSERT_EQ(g_PrizeTable.size(), 27u);
    Materials(R"(<Material name="pop"><Sounds hitSound="generator_pop"/></Material>)");
    auto* generator =
        LoadOne<CPrizeGenerator>(R"(<Object type="generatorgood"><material name="pop"/>
        <Shapes><sphere radius="1"/></Shapes></Object>)",
                                 NxVec3(4, 1, 10));
    ASSERT_NE(generator, nullptr);
    EXPECT_EQ(generator->m_Type, OT_GENERATORGOOD);
    EXPECT_EQ(generator->m_AnimClock, 0u);
    NxActor* ball = Sphere(OT_BALL, NxVec3(0, 0.65f, 0), 0.6f, false);
    NxActor* brick = Sphere(OT_BRICK, NxVec3(0, 0.65f, 5), 0.6f, false);
    generator->OnContact(brick, 2);  // only balls
    EXPECT_TRUE(Pending(CK_SPAWN_DELAYED).empty());
    for (int drop = 1; drop <= 6; ++drop) {
        SCOPED_TRACE(drop);
        g_Now += 5001;  // past both the 3 s pacing and any row's 5 s
        generator->m_Flags &= ~CPrizeGenerator::kFiring;
        // A number between the table's rows drops nothing; touches go on until one drops.
        for (int touch = 0; touch < 100 && int(Pending(CK_SPAWN_DELAYED).size()) < drop; ++touch) {
            // A touch that draws no prize must not start the animation either, so the flag is
            // still clear before each new try.
            EXPECT_FALSE(generator->m_Flags & CPrizeGenerator::kFiring);
            generator->OnContact(ball, 2);
        }
        ASSERT_EQ(int(Pending(CK_SPAWN_DELAYED).size()), drop);
        EXPECT_TRUE(generator->m_Flags & CPrizeGenerator::kFiring);
        // The charges run from 4 after the first drop to -1 after the sixth. Five charges
        // therefore give six prizes, and the generator starts shrinking with the last one.
        EXPECT_EQ(generator->m_Charges, 5 - drop);
        // Within the pacing a touch neither drops, animates nor uses a charge.
        generator->m_Flags &= ~CPrizeGenerator::kFiring;
        // Same clock value as the drop just made, so the pacing must refuse this touch.
        generator->OnContact(ball, 2);
        EXPECT_FALSE(generator->m_Flags & CPrizeGenerator::kFiring);
        EXPECT_EQ(generator->m_Charges, 5 - drop);
        EXPECT_EQ(bool(generator->m_Flags & OF_SHRINKING), drop == 6);
    }
    for (CCommand* spawn : Pending(CK_SPAWN_DELAYED)) {
        // Searching backwards from position 0 can only match at the start, so this tests for the
        // prefix.
        EXPECT_EQ(spawn->file.rfind("Data/Objects/Prizes/", 0), 0u) << spawn->file;
        EXPECT_NE(spawn->file, "Data/Objects/Prizes/random.xml");
        EXPECT_NEAR(spawn->vector.x, 4, 1e-3);
        bool good = false;
        // A good generator may only use rows 0 to 18 of the table. The row count asserted at the
        // top keeps these indices in range.
        for (int row = 0; row <= 18; ++row) good |= g_PrizeTable[size_t(row)].path == spawn->file;
        EXPECT_TRUE(good) << spawn->file;
    }
}

TEST_F(PrizeTest, CollectingShowsTheTextCountsTheScoreOnceAndAddsALife)
{
    Materials(R"(<Material name="bonus"><Extra brickScore="25"/></Material>
                 <Material name="life"><Extra brickScore="5"/></Material>)");
    // The two escaped bytes are the UTF-8 form of U+00E9, so the check on the text below also
    // covers the conversion to UTF-16.
    CPrize* first = CollectOnBat(PrizeXml("bonus", "description=\"Bonus \xc3\xa9\""));
    ASSERT_NE(first, nullptr);
    EXPECT_EQ(ScoreGetScore(), 25);
    ASSERT_EQ(g_TextMessageList.Messages().size(), 1u);
    znTextMessage* text = g_PrizeMessage;
    ASSERT_NE(text, nullptr);
    EXPECT_EQ(text->m_Text, u"Bonus \u00e9");
    EXPECT_EQ(text->m_PixelSize, 24);
    EXPECT_EQ(text->m_Colour, 0xFF00FF00u);
    EXPECT_EQ(text->m_State < 3, true);
    first->CountScoreOnce();
    EXPECT_EQ(ScoreGetScore(), 25);  // once only

    // The next prize fades the first text out at once and shows its own.
    ClearLevel();
    // Static, so that the lambda can reach it without a capture. It is set to zero separately
    // because a static keeps its value when the test is repeated.
    static int hearts = 0;
    hearts = 0;
    g_AppHooks.addLifeIcons = [](int n) { hearts += n; };
    CPrize* second = CollectOnBat(PrizeXml("life"));
    g_AppHooks.addLifeIcons = nullptr;
    ASSERT_NE(second, nullptr);
    EXPECT_EQ(ScoreGetLives(), 4);
    EXPECT_EQ(hearts, 1);
    // 25 from the first prize and 5 from this one: clearing the level does not reset the score.
    EXPECT_EQ(ScoreGetScore(), 30);
    // The first text is fading but still listed, so there are two messages while the global
    // already names the new one.
    EXPECT_EQ(g_TextMessageList.Messages().size(), 2u);
    EXPECT_NE(g_PrizeMessage, text);
    EXPECT_EQ(g_PrizeMessage->m_Text, u"None");
}

TEST_F(PrizeTest, PrizeWithoutAMaterialIsOnlyRemovedWithItsText)
{
    CPrize* prize = CollectOnBat(PrizeXml(""));
    ASSERT_NE(prize, nullptr);
    // Counts commands of every kind, so an unexpected effect would show up whatever it was.
    EXPECT_EQ(g_CommandQueue.PendingCount(), 1);  // its removal, nothing else
    EXPECT_EQ(ScoreGetScore(), 0);
    ASSERT_NE(g_PrizeMessage, nullptr);
    EXPECT_EQ(g_PrizeMessage->m_Text, u"None");
}

// The record is written to a temporary file and its first fields are read raw, then the same bytes
// go through Load. Both a named and a missing material are tried.
TEST_F(PrizeTest, LevelRecordAlwaysNamesAMaterialAndKeepsTheHalo)
{
    Materials(R"(<Material name="gun"/>)");
    for (const char* material : {"gun", ""}) {
        SCOPED_TRACE(material);
        auto* prize = LoadOne<CPrize>(PrizeXml(material, R"(oreol="halo/blue")"));
        ASSERT_NE(prize, nullptr);
        const uint32_t flags = prize->m_Flags;
        FILE* file = std::tmpfile();
        ASSERT_EQ(prize->Save(file), S_OK);
        EXPECT_EQ(prize->m_Flags, flags);  // the forced bit does not stay
        std::rewind(file);
        int32_t type = 0, id = 0;
        uint32_t stored = 0;
        ASSERT_EQ(std::fread(&type, 4, 1, file), 1u);
        ASSERT_EQ(std::fread(&id, 4, 1, file), 1u);
        ASSERT_EQ(std::fread(&stored, 4, 1, file), 1u);
        EXPECT_EQ(type, OT_PRIZE);
        // Set in the file even for the prize without a material, though the object's own flags are
        // unchanged after saving.
        EXPECT_TRUE(stored & OF_HAS_MATERIAL);
        // Load starts after the four bytes of the type, so the file is placed at the id.
        std::fseek(file, 4, SEEK_SET);
        CPrize copy;
        ASSERT_EQ(copy.Load(file), S_OK);
        EXPECT_EQ(copy.m_HaloName, "halo/blue");
        EXPECT_FALSE(copy.m_Flags & OF_HAS_MATERIAL);
        EXPECT_EQ(copy.m_Material, *material ? g_MaterialManager.Find(material) : nullptr);
        EXPECT_EQ(copy.m_Description, u"None");  // not stored
        std::fclose(file);
    }
}

TEST_F(PrizeTest, NightDarkensTheSceneLightAndShowsItsIconOnlyWithALight)
{
    Materials(R"(<Material name="night"/><Material name="lightMaterial">
                 <D3DMaterial Diffuse="1 1 1 1" Ambient="1 0.3 0.3 0.3"/></Material>)");
    static std::vector<std::string> hud;
    hud.clear();
    // Each hook call becomes one string in a shared list, which lets a single comparison check the
    // calls, their arguments and their order.
    g_AppHooks.removeBarIconByName = [](const char* item) {
        hud.push_back(std::string("-") + item);
    };
    g_AppHooks.addBarIcon = [](const char* image, const char* item, int ms) -> znFormDXElement* {
        hud.push_back(std::string(image) + " " + item + " " + std::to_string(ms));
        return nullptr;
    };
    ASSERT_EQ(g_Light, nullptr);
    CollectOnBat(PrizeXml("night"));
    EXPECT_TRUE(hud.empty());  // no light: nothing

    ClearLevel();
    auto* light = LoadOne<CLight>(R"(<Object type="light"><Shapes disableGravity="1">
        <sphere radius="0.2" trigger="1"/></Shapes><material name="lightMaterial"/></Object>)",
                                  NxVec3(0, 40, -10));
    ASSERT_NE(light, nullptr);
    ASSERT_EQ(g_Light, light);
    CollectOnBat(PrizeXml("night"));
    EXPECT_TRUE(light->m_Flags & LF_NIGHT);
    EXPECT_EQ(light->m_NightEnd, light->m_AnimClock + 10000);
    // The old icon is removed before the new one is added, so collecting a second night prize
    // would not leave two.
    EXPECT_EQ(hud, (std::vector<std::string>{"-Night", "icons/night.png Night 10000"}));
    // This fixture does not reset the hooks, so the test takes its recorders out itself.
    g_AppHooks.removeBarIconByName = nullptr;
    g_AppHooks.addBarIcon = nullptr;
}
