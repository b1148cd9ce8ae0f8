// Prizes on real scenes: the fall onto the board and the slide toward the player, collection by
// the bat with each material's effect, the floating text, the score, and the level record.
#include <cstdio>

#include "engine/ui/font_manager.h"
#include "engine/ui/text_messages.h"
#include "game/objects/app_hooks.h"
#include "game/objects/light.h"
#include "game/objects/prize.h"
#include "scores/score.h"
#include "tests/game/objects/objects_fixture.h"

using zn::test::ObjectsTest;

namespace {

std::string PrizeXml(const std::string& material, const std::string& extra = "")
{
    return "<Object type=\"prize\">" +
           (material.empty() ? std::string() : "<material name=\"" + material + "\"/>") +
           "<Shapes><sphere radius=\"0.5\"/></Shapes>" +
           (extra.empty() ? std::string() : "<Extra " + extra + "/>") + "</Object>";
}

class PrizeTest : public ObjectsTest {
protected:
    void SetUp() override
    {
        ObjectsTest::SetUp();
        g_TextMessageList.Clear();
        m_OldFontManager = g_TextMessageList.m_FontManager;
        g_TextMessageList.m_FontManager = &g_FontManager;
        g_PrizeMessage = nullptr;
        ScoreResetCounters(3, 0);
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
        NxActor* bat = Sphere(OT_BAT, NxVec3(0, 0, 0), 3.1f, false);
        auto* prize = LoadOne<CPrize>(xml, NxVec3(0, 4, 0));
        if (!prize) return nullptr;
        for (int i = 0; i < 60 && !RemovalPending(prize->m_Actor); ++i) Step();
        EXPECT_TRUE(RemovalPending(prize->m_Actor));
        (void)bat;
        return prize;
    }
};

}  // namespace

TEST_F(PrizeTest, FallsOntoTheBoardThenSlidesTowardThePlayer)
{
    NxActor* board = Board();
    auto* prize = LoadOne<CPrize>(PrizeXml(""), NxVec3(2, 3, 10));
    ASSERT_NE(prize, nullptr);
    EXPECT_EQ(prize->m_Actor->getGroup(), CG_PRIZE);
    EXPECT_TRUE(prize->m_Actor->readBodyFlag(NX_BF_FROZEN_ROT));
    for (int i = 0; i < 120 && !(prize->m_Flags & CPrize::kTouchedBoard); ++i) {
        Step();
        if (!(prize->m_Flags & CPrize::kTouchedBoard)) {
            EXPECT_EQ(prize->m_Actor->getLinearVelocity().z, 0.0f);  // no slide before the board
        }
        UpdateObjects(17);
    }
    ASSERT_TRUE(prize->m_Flags & CPrize::kTouchedBoard);
    UpdateObjects(17);
    EXPECT_FLOAT_EQ(prize->m_Actor->getLinearVelocity().z, -CPrize::kSlideSpeed);
    const float z = prize->m_Actor->getGlobalPosition().z;
    for (int i = 0; i < 30; ++i) {
        Step();
        UpdateObjects(17);
    }
    EXPECT_NEAR(prize->m_Actor->getGlobalPosition().z, z - 10.0f * 30 * 0.017f, 0.2f);
    EXPECT_NEAR(prize->m_Actor->getGlobalPosition().x, 2.0f, 0.05f);

    // Shrinking away it stops where it is.
    prize->m_Flags |= OF_SHRINKING;
    prize->Update(17, 1.7f);
    EXPECT_EQ(prize->m_Actor->getLinearVelocity().magnitude(), 0.0f);
    (void)board;
}

TEST_F(PrizeTest, BatCollectsItAndTheMaterialPicksTheEffect)
{
    Materials(R"(
        <Material name="powerfull"/><Material name="bigball"/><Material name="commonball"/>
        <Material name="smallball"/><Material name="explosiveball"/><Material name="drunken"/>
        <Material name="tripple"/><Material name="wind"/><Material name="meteor"/>
        <Material name="flash"/><Material name="quake"/><Material name="wall"/>)");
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
        g_CommandQueue.ClearAll();
        NxActor* board = Board();
        CPrize* prize = CollectOnBat(PrizeXml(c.name));
        ASSERT_NE(prize, nullptr);
        std::vector<CCommand*> effect = Pending(c.kind);
        ASSERT_EQ(effect.size(), 1u);
        if (c.kind == CK_BALL_MODE) {
            EXPECT_EQ(effect[0]->numberA, c.mode);
            EXPECT_EQ(effect[0]->numberB, c.ms);
        } else if (c.kind == CK_QUAKE) {
            EXPECT_EQ(effect[0]->target, board);
        } else if (c.kind == CK_SPAWN) {
            EXPECT_EQ(effect[0]->file, "Data/Objects/Bats/wall.xml");
            EXPECT_EQ(effect[0]->pose.t.magnitude(), 0.0f);
        }
        ClearLevel();
    }
}

TEST_F(PrizeTest, CollectingShowsTheTextCountsTheScoreOnceAndAddsALife)
{
    Materials(R"(<Material name="bonus"><Extra brickScore="25"/></Material>
                 <Material name="life"><Extra brickScore="5"/></Material>)");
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
    static int hearts = 0;
    hearts = 0;
    g_AppHooks.addLifeIcons = [](int n) { hearts += n; };
    CPrize* second = CollectOnBat(PrizeXml("life"));
    g_AppHooks.addLifeIcons = nullptr;
    ASSERT_NE(second, nullptr);
    EXPECT_EQ(ScoreGetLives(), 4);
    EXPECT_EQ(hearts, 1);
    EXPECT_EQ(ScoreGetScore(), 30);
    EXPECT_EQ(g_TextMessageList.Messages().size(), 2u);
    EXPECT_NE(g_PrizeMessage, text);
    EXPECT_EQ(g_PrizeMessage->m_Text, u"None");
}

TEST_F(PrizeTest, PrizeWithoutAMaterialIsOnlyRemovedWithItsText)
{
    CPrize* prize = CollectOnBat(PrizeXml(""));
    ASSERT_NE(prize, nullptr);
    EXPECT_EQ(g_CommandQueue.PendingCount(), 1);  // its removal, nothing else
    EXPECT_EQ(ScoreGetScore(), 0);
    ASSERT_NE(g_PrizeMessage, nullptr);
    EXPECT_EQ(g_PrizeMessage->m_Text, u"None");
}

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
        EXPECT_TRUE(stored & OF_HAS_MATERIAL);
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
    EXPECT_EQ(hud, (std::vector<std::string>{"-Night", "icons/night.png Night 10000"}));
    g_AppHooks.removeBarIconByName = nullptr;
    g_AppHooks.addBarIcon = nullptr;
}
