// The screens' plain values: the two online query texts and their field encoding, the HUD's
// number formats from the language file, the lives bar's cap, the mode list texts and the mode a
// chosen text names, and the rows of a score page.
#include <gtest/gtest.h>

#include <climits>
#include <string>

#include "app/hud.h"
#include "app/options_values.h"
#include "app/score_queries.h"
#include "app/score_screen.h"
#include "game/presentation/direct3d.h"
#include "tests/support/score_service.h"

namespace {

// One fixed set of statistics behind the query tests. The derived fields follow from it: fps is
// 2400 * 1000 / 61200, cut to 39, and mlt is 5000 / 4 = 1250.
ScoreQueryStats Stats()
{
    ScoreQueryStats s;
    s.totalGT = 61200;
    s.totalFC = 2400;
    s.levelPT = 5000;
    s.maxLN = 4;
    s.width = 1024;
    s.height = 768;
    // The three parts join to 0x50000F7, which the opt field carries in decimal as 83886327.
    s.flags = 0xF7 | 0x1000000 | 0x4000000;
    s.build = "Tulmex";
    s.version = "ver 3.31";
    s.hardwareId = "131s1A2B";
    return s;
}

}  // namespace

// Comparing the whole text catches a missing, extra or moved field. The space in the version goes
// out as it is, since a space is not encoded.
TEST(ScoreQueries, TableQueryCarriesEveryFieldInOrder)
{
    EXPECT_EQ(BuildTableQuery(86400, Stats()),
              "timeago=86400&tgt=61200&tfc=2400&fps=39&lpt=5000&mln=4&mlt=1250&vm=1024x768"
              "&opt=83886327&build=Tulmex&version=ver 3.31&hID=131s1A2B&e=e");
}

// The four record fields replace timeago at the front; from tgt on, the text is the same as in the
// table query.
TEST(ScoreQueries, RecordQueryCarriesTheNameScoreLevelAndBat)
{
    EXPECT_EQ(BuildRecordQuery("Ann Lee", 61000, 7, 1, Stats()),
              "name=Ann Lee&score=61000&level=7&bat=1&tgt=61200&tfc=2400&fps=39&lpt=5000&mln=4"
              "&mlt=1250&vm=1024x768&opt=83886327&build=Tulmex&version=ver 3.31&hID=131s1A2B&e=e");
}

TEST(ScoreQueries, NoValueCanEndItsFieldOrAddOne)
{
    struct Case {
        std::string value, sent;
    } cases[] = {
        {"Ann-Lee_2 C:\\x/y.z", "Ann-Lee_2 C:\\x/y.z"},  // all the name edit admits
        {"a&score=999999", "a%26score%3D999999"},
        {"50%+#", "50%25%2B%23"},
        {"line\nbreak\x7F", "line%0Abreak%7F"},
        {"\xC3\xA9t\xC3\xA9", "%C3%A9t%C3%A9"},
        {"", ""},
    };
    // Each value is checked both ways: the exact encoded text, then decoding back to the original.
    // The percent sign itself must be encoded, or a typed "%25" would come back as "%".
    for (const Case& c : cases) {
        EXPECT_EQ(EncodeQueryValue(c.value), c.sent) << c.value;
        // The service reads back exactly what was typed.
        EXPECT_EQ(zn::test::ScoreService::DecodeValue(c.sent), c.value);
    }
    // Every text field now holds separators. If one went out raw, the parser would cut the value
    // short, and a forged score or hID could take the place of the real one.
    ScoreQueryStats s = Stats();
    s.build = "b&hID=forged";
    s.hardwareId = "x=1&e=e";
    const auto fields =
        zn::test::ScoreService::ParseFields(BuildRecordQuery("n&score=1", 60000, 1, 0, s));
    EXPECT_EQ(fields.at("name"), "n&score=1");
    EXPECT_EQ(fields.at("score"), "60000");
    EXPECT_EQ(fields.at("build"), "b&hID=forged");
    EXPECT_EQ(fields.at("hID"), "x=1&e=e");
    // Four record fields and twelve shared ones; a higher count would mean that a value had opened
    // a field of its own.
    EXPECT_EQ(fields.size(), 16u);
}

TEST(ScoreQueries, CountersGoOutAsTheirBitPatternsAndRatesStayInRange)
{
    // Frames times 1000 over the time, cut to a whole number: 1800000 / 61200 gives 29. A time of
    // zero gives 0 instead of a division by zero.
    EXPECT_EQ(QueryFps(61200, 1800), 29);
    EXPECT_EQ(QueryFps(0, 1800), 0);
    // Statistics edited in the settings file: the rate is held at the int range.
    EXPECT_EQ(QueryFps(1, 4000000000u), INT_MAX);
    EXPECT_EQ(QueryMlt(5000, 0), 0);
    // The total is divided as unsigned, so -1 counts as 4294967295 and half of it is 2147483647; a
    // signed division would give 0.
    EXPECT_EQ(QueryMlt(-1, 2), int(0xFFFFFFFFu / 2));
    ScoreQueryStats s = Stats();
    // Above the int range, so it is sent as the signed number with the same bits: 3000000000 -
    // 4294967296 = -1294967296.
    s.totalGT = 3000000000u;
    s.flags = 0x80000000u;
    const auto fields = zn::test::ScoreService::ParseFields(BuildTableQuery(0, s));
    EXPECT_EQ(fields.at("tgt"), "-1294967296");
    EXPECT_EQ(fields.at("opt"), "-2147483648");
}

TEST(ScoreQueries, BatSkinIndexIgnoresCase)
{
    EXPECT_EQ(BatTextureIndex("Metall-Raketka-Red.jpg"), 0);
    EXPECT_EQ(BatTextureIndex("metall-raketka-yellow.jpg"), 2);
    EXPECT_EQ(BatTextureIndex("METALL-RAKETKA-GREEN.JPG"), 3);
    // A file name outside the known skins gives -1, not a default index.
    EXPECT_EQ(BatTextureIndex("Metall-Raketka-Pink.jpg"), -1);
}

// Only the first usable integer format is filled in. Other conversions, a precision, a too large
// width and a second number stay as plain text, so no argument is read that was not passed.
TEST(HudTexts, LanguageFormatsTakeOneIntegerAndNothingElse)
{
    struct Case {
        const char16_t* format;
        int value;
        const char16_t* shown;
    } cases[] = {
        {u"Score: %d", 1250, u"Score: 1250"},
        {u"Level %i", 3, u"Level 3"},
        {u"[%05d]", 42, u"[00042]"},
        {u"%-4d|", 7, u"7   |"},
        {u"%u", -1, u"4294967295"},
        {u"100%% %d", 5, u"100% 5"},
        {u"%s %d", 5, u"%s 5"},
        {u"%d and %d", 5, u"5 and %d"},
        {u"%n%p%x%S %d", 9, u"%n%p%x%S 9"},
        {u"%.3d", 9, u"%.3d"},
        {u"%999d", 9, u"%999d"},
        {u"no number", 9, u"no number"},
        {u"end %", 9, u"end %"},
    };
    for (const Case& c : cases) EXPECT_EQ(FormatHudNumber(c.format, c.value), c.shown);
    const std::u16string longText(400, u'x');
    // The result is cut at 260 characters, here before the number is reached. A width of exactly
    // 260 is still accepted, while 999 above is left as text.
    EXPECT_EQ(FormatHudNumber(longText + u"%d", 1).size(), 260u);
    EXPECT_EQ(FormatHudNumber(u"%260d", 1).size(), 260u);
}

TEST(HudTexts, DrawNothingInTheMenus)
{
    // The game state starts in the menus.
    EXPECT_EQ(DrawHudTexts(), E_FAIL);
}

// The number added is what was asked for, limited to the room left below 100: with 95 held, 10
// becomes 5. Negative requests and bars already past the cap give 0, never a negative count.
TEST(LivesBar, HoldsAtMostAHundredHearts)
{
    struct Case {
        int n, held, added;
    } cases[] = {{3, 0, 3},   {0, 5, 0},   {-1, 0, 0}, {2000000000, 0, 100},
                 {10, 95, 5}, {1, 100, 0}, {1, 120, 0}};
    for (const Case& c : cases)
        EXPECT_EQ(LifeIconsToAdd(c.n, c.held), c.added) << c.n << " " << c.held;
}

TEST(OptionsValues, ModeTextsAndTheModeATextNames)
{
    CDirect3D d3d;
    const CDisplayMode modes[] = {
        {640, 480, D3DFMT_R5G6B5, 0, D3DFMT_D16},      {800, 600, D3DFMT_X1R5G5B5, 0, D3DFMT_D16},
        {800, 600, D3DFMT_R5G6B5, 0, D3DFMT_D16},      {800, 600, D3DFMT_X8R8G8B8, 0, D3DFMT_D24S8},
        {1024, 768, D3DFMT_X8R8G8B8, 0, D3DFMT_D24S8}, {1024, 768, D3DFMT_UNKNOWN, 0, D3DFMT_D16}};
    d3d.m_ModeCount = 0;
    for (const CDisplayMode& m : modes) d3d.m_Modes[d3d.m_ModeCount++] = m;
    EXPECT_EQ(ModeListText(modes[1]), "800:600:16");
    EXPECT_EQ(ModeListText(modes[2]), "800:600:16");  // one list item for both
    EXPECT_EQ(ModeListText(modes[4]), "1024:768:32");
    EXPECT_EQ(ModeListText(modes[5]), "1024:768:0");

    // With equal size and depth the first mode wins, so "800:600:16" gives 1, not 2. A missing or
    // unmatched depth still finds a mode of that size, as "640:480:32" gives 0. An unknown size or
    // malformed text gives -1.
    struct Case {
        const char* text;
        int mode;
    } cases[] = {{"800:600:32", 3},  {"800:600:16", 1}, {"800:600", 3},     {"1024:768:0", 4},
                 {"1024:768:24", 4}, {"640:480:32", 0}, {"0:600:32", -1},   {"800", -1},
                 {"", -1},           {"big:small", -1}, {"-800:600:32", -1}};
    for (const Case& c : cases) EXPECT_EQ(ModeFromListText(c.text, d3d), c.mode) << c.text;
}

// The page value is the index of its first row, not a page number: 100 rows from index 98 leave 2.
// A start at or past the end, or a negative one, shows no rows.
TEST(ScorePages, APageShowsSevenRowsOrWhatIsLeft)
{
    struct Case {
        int count, page, rows;
    } cases[] = {{10, 0, 7}, {10, 7, 3}, {7, 7, 0}, {0, 0, 0}, {100, 98, 2}, {5, -7, 0}};
    for (const Case& c : cases) EXPECT_EQ(ScoreRowsOnPage(c.count, c.page), c.rows);
}
