/*
 * Checks how the score library takes its settings from info.xml and which values it keeps when a
 * file or an attribute is unusable. Most tests build a small file, read it, and compare the
 * getters and the request settings with what the text should give; others cover the key, the
 * masked counters, the hardware identifier and start-up. All of this is state shared by the whole
 * process, and a later read changes what an earlier one left, so the tests reset it around
 * themselves.
 */
#include "scores/score.h"
#include "scores/score_key.h"
#include "scores/src/score_state.h"
#include "scores/testing.h"

#include "tests/support/test_support.h"

#include <gtest/gtest.h>

#include <sys/stat.h>
#include <unistd.h>

#include <climits>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <string>

namespace {

using zn::scores::CurrentRequestSettings;

class ScoreSettingsTest : public ::testing::Test {
protected:
    void SetUp() override { zn::scores::testing::ResetSettings(); }
    void TearDown() override { zn::scores::testing::ResetSettings(); }

    // The attributes go into the XML as they stand, so a caller has to write special characters as
    // references such as &#9;.
    HRESULT Read(const std::string& attributes)
    {
        auto path = dir.Write("info.xml", "<root><ScoreSettings " + attributes + "/></root>");
        return ScoreReadSettings(path.c_str());
    }
    zn::test::TempDir dir;
};

TEST_F(ScoreSettingsTest, DefaultsAndAFullFile)
{
    EXPECT_STREQ(ScoreGetBuild(), "Tulmex");
    EXPECT_STREQ(ScoreGetVersion(), "version 1.01");
    EXPECT_EQ(ScoreUseOnline(), 1);
    EXPECT_EQ(ScoreUseCheats(), 1);
    // Without a ScoreKey in any file, the configured key is the built-in one.
    EXPECT_STREQ(ScoreGetConfiguredKey(), kScoreDefaultKey);
    EXPECT_EQ(std::strlen(kScoreDefaultKey), 16u);
    EXPECT_EQ(CurrentRequestSettings().agent, "Morrowfen score lib");
    EXPECT_EQ(CurrentRequestSettings().tablePath, "");

    ASSERT_EQ(Read("Build=\"B7\" Agent=\"My agent\" HomeSite=\"127.0.0.1:8080\" "
                   "SendScoreUrl=\"/send.php\" "
                   "GetScoreUrl=\"/get?x=1\" UseOnlineScore=\"0\" UseCheats=\"0\" "
                   "ScoreKey=\"AbCdEfGh12345678\""),
              S_OK);
    EXPECT_STREQ(ScoreGetBuild(), "B7");
    EXPECT_EQ(ScoreUseOnline(), 0);
    EXPECT_EQ(ScoreUseCheats(), 0);
    // One ScoreKey attribute sets both the configured key and the key in use.
    EXPECT_STREQ(ScoreGetConfiguredKey(), "AbCdEfGh12345678");
    EXPECT_STREQ(zn::scores::CurrentKey(), "AbCdEfGh12345678");
    const auto r = CurrentRequestSettings();
    EXPECT_EQ(r.agent, "My agent");
    EXPECT_EQ(r.host, "127.0.0.1:8080");
    EXPECT_FALSE(r.secure);
    EXPECT_EQ(r.sendPath, "/send.php");
    EXPECT_EQ(r.tablePath, "/get?x=1");

    // The scheme is taken off the host and kept as the secure flag. UseCheats was 0 from the file
    // before, and "many" does not change it.
    ASSERT_EQ(Read("HomeSite=\"https://scores.example.org\" UseCheats=\"many\""), S_OK);
    EXPECT_EQ(CurrentRequestSettings().host, "scores.example.org");
    EXPECT_TRUE(CurrentRequestSettings().secure);
    EXPECT_EQ(ScoreUseCheats(), 0);  // an unreadable number keeps what was there
}

TEST_F(ScoreSettingsTest, MissingPiecesKeepEveryDefault)
{
    // Each text that has a Build carries "X", so a file applied in part would show in the check of
    // the build below.
    const std::pair<const char*, const char*> cases[] = {
        {"no file", nullptr},
        {"no root", "<other><ScoreSettings Build=\"X\"/></other>"},
        {"no settings", "<root><Settings Build=\"X\"/></root>"},
        {"not xml", "<root><ScoreSettings Build=\"X\""},
    };
    for (const auto& [what, text] : cases) {
        SCOPED_TRACE(what);
        const auto path = text != nullptr ? dir.Write("info.xml", text) : dir / "missing.xml";
        EXPECT_EQ(ScoreReadSettings(path.c_str()), E_FAIL);
        EXPECT_STREQ(ScoreGetBuild(), "Tulmex");
    }
}

// A folder in place of "info.xml" once threw std::bad_alloc out of TinyXML at start-up; a named
// pipe blocked the open, and a file nested past any sense ran the stack down.
TEST_F(ScoreSettingsTest, OnlyAPlainSensibleFileIsRead)
{
    const auto folder = dir / "folder";
    std::filesystem::create_directory(folder);
    EXPECT_EQ(ScoreReadSettings(folder.c_str()), E_FAIL);
    const auto pipe = dir / "pipe.xml";
    // Nobody opens the pipe for writing, so a plain blocking open for reading would wait forever.
    ASSERT_EQ(mkfifo(pipe.c_str(), 0600), 0);
    EXPECT_EQ(ScoreReadSettings(pipe.c_str()), E_FAIL);
    // The Build stands in the outermost levels, so the check at the end also shows that nothing
    // was taken before the nesting was refused.
    std::string deep = "<root><ScoreSettings Build=\"X\">";
    for (int i = 0; i < 60000; ++i) deep += "<a>";
    EXPECT_EQ(ScoreReadSettings(dir.Write("deep.xml", deep).c_str()), E_FAIL);
    EXPECT_STREQ(ScoreGetBuild(), "Tulmex");
}

TEST_F(ScoreSettingsTest, TextsAreCutTo511)
{
    // Overlong texts are shortened, not refused: the read still succeeds, and so does setting the
    // version directly.
    ASSERT_EQ(
        Read("Build=\"" + std::string(600, 'b') + "\" Agent=\"" + std::string(600, 'a') + "\""),
        S_OK);
    EXPECT_EQ(std::string(ScoreGetBuild()), std::string(511, 'b'));
    EXPECT_EQ(CurrentRequestSettings().agent, std::string(511, 'a'));
    EXPECT_EQ(ScoreSetVersion(std::string(700, 'v').c_str()), S_OK);
    EXPECT_EQ(std::string(ScoreGetVersion()), std::string(511, 'v'));
}

TEST_F(ScoreSettingsTest, SettingsThatWouldAlterARequestAreRefused)
{
    // Among these are a port above 65535, an empty port, a leading hyphen, a user name and a tab.
    const char* badHosts[] = {"evil.org/path", "a b", "host:99999", "host:", "-x", "user@host",
                              "ho\tst",        ""};
    for (const char* host : badHosts) {
        SCOPED_TRACE(host);
        // A fresh capture for each host, so that a message about an earlier one cannot satisfy the
        // check.
        zn::test::TraceCapture trace;
        // A refused attribute does not fail the read; the host simply stays at its default.
        ASSERT_EQ(Read(std::string("HomeSite=\"") + host + "\""), S_OK);
        EXPECT_EQ(CurrentRequestSettings().host, "localhost");
        EXPECT_TRUE(trace.Contains("HomeSite refused"));
    }
    // The XML parser turns the references into a real tab and line break before the path is
    // checked. The last path holds a character outside ASCII.
    const char* badPaths[] = {"table", "/a b", "/a&#9;b", "/a&#13;&#10;Host: x", "/\xc3\xa9"};
    for (const char* path : badPaths) {
        SCOPED_TRACE(path);
        ASSERT_EQ(Read(std::string("GetScoreUrl=\"") + path + "\" SendScoreUrl=\"" + path + "\""),
                  S_OK);
        EXPECT_EQ(CurrentRequestSettings().tablePath, "");
        EXPECT_EQ(CurrentRequestSettings().sendPath, "");
    }
    // A line break in the agent would start a header of its own.
    ASSERT_EQ(Read("Agent=\"agent&#13;&#10;X-Other: 1\""), S_OK);
    // Unlike hosts and paths, the agent is not refused: its control characters are dropped and the
    // rest stays on one line.
    EXPECT_EQ(CurrentRequestSettings().agent, "agentX-Other: 1");
}

TEST_F(ScoreSettingsTest, AgentNamesOneFolderOnly)
{
    // The agent also names a folder, so separators of either kind, dot names and an empty name
    // give way to the default.
    const std::pair<const char*, const char*> cases[] = {
        {"My agent", "My agent"},          {"../../x", "Morrowfen score lib"},
        {"/tmp/y", "Morrowfen score lib"}, {"a\\b", "Morrowfen score lib"},
        {"..", "Morrowfen score lib"},     {".", "Morrowfen score lib"},
        {"", "Morrowfen score lib"},
    };
    for (const auto& [agent, folder] : cases)
        EXPECT_EQ(zn::scores::AgentFolderForTest(agent), folder) << agent;
}

TEST_F(ScoreSettingsTest, KeyMustHave16Characters)
{
    EXPECT_EQ(ScoreSetKey("0123456789abcdef"), S_OK);
    EXPECT_STREQ(zn::scores::CurrentKey(), "0123456789abcdef");
    // 15, 17 and 0 characters; after each refusal the key set before is still in use.
    for (const char* bad : {"0123456789abcde", "0123456789abcdefg", ""}) {
        EXPECT_EQ(ScoreSetKey(bad), E_FAIL) << bad;
        EXPECT_STREQ(zn::scores::CurrentKey(), "0123456789abcdef");
    }
    EXPECT_EQ(ScoreSetKey(nullptr), E_FAIL);

    // A wrong key in the settings is reported without its text and changes nothing.
    zn::test::TraceCapture trace;
    ASSERT_EQ(Read("ScoreKey=\"SecretButTooLong1234\""), S_OK);
    // The two keys differ here: ScoreSetKey changed the one in use and left the configured one at
    // its default.
    EXPECT_STREQ(ScoreGetConfiguredKey(), kScoreDefaultKey);
    EXPECT_STREQ(zn::scores::CurrentKey(), "0123456789abcdef");
    EXPECT_TRUE(trace.Contains("ScoreKey"));
    for (const auto& line : trace.lines())
        EXPECT_EQ(line.find("Secret"), std::string::npos) << line;
}

TEST_F(ScoreSettingsTest, CountersAreMaskedButReadBackPlain)
{
    EXPECT_EQ(ScoreGetLives(), 3);
    EXPECT_EQ(ScoreGetScore(), 0);
    // Lives come first, then the score.
    ScoreResetCounters(3, 1000);
    ScoreAddScore(250);
    EXPECT_EQ(ScoreGetScore(), 1250);
    EXPECT_EQ(ScoreGetLives(), 3);
    ScoreAddLives(-4);
    EXPECT_EQ(ScoreGetLives(), -1);

    // Neither the value nor a fixed transform of it sits in memory.
    const uint32_t before = zn::scores::testing::StoredScore();
    EXPECT_NE(before, 1250u);
    // uint32_t(-1) is the plain form of the -1 lives set above.
    EXPECT_NE(zn::scores::testing::StoredLives(), uint32_t(-1));
    // Adding zero leaves the value alone but stores it under a new mask, so the stored word
    // changes.
    ScoreAddScore(0);
    EXPECT_NE(zn::scores::testing::StoredScore(), before);
    EXPECT_EQ(ScoreGetScore(), 1250);

    ScoreResetCounters(0, INT_MAX);
    ScoreAddScore(1);  // wraps like a 32-bit counter instead of overflowing
    EXPECT_EQ(ScoreGetScore(), INT_MIN);
}

TEST_F(ScoreSettingsTest, HardwareIdentifier)
{
    // The number before the "s" is the sum of the label's bytes, 65 + 66 = 131, and the serial
    // follows in hexadecimal.
    EXPECT_EQ(zn::scores::FormatVolumeId("AB", 0x1A2B), "131s1A2B");
    EXPECT_EQ(zn::scores::FormatVolumeId("", 0), "0s0");
    // The byte counts as 255, not -1, so characters are summed as unsigned.
    EXPECT_EQ(zn::scores::FormatVolumeId("\xff", 0xFFFFFFFFu), "255sFFFFFFFF");

    const std::string id = ScoreGetHardwareId();
    EXPECT_EQ(ScoreGetHardwareId(), id);
    // "<digits>s<hex>" from the volume, or "<8 hex digits>e<error>" without one.
    const size_t cut = id.find_first_of("se");
    ASSERT_NE(cut, std::string::npos) << id;
    // The hexadecimal digits are upper case, so a lower-case "e" can only be the separator.
    const bool volume = id[cut] == 's';
    // The first character outside the allowed digits has to be the separator itself.
    EXPECT_EQ(id.find_first_not_of(volume ? "0123456789" : "0123456789ABCDEF"), cut) << id;
    EXPECT_GT(id.size(), cut + 1) << id;
    EXPECT_EQ(id.find_first_not_of(volume ? "0123456789ABCDEF" : "-0123456789", cut + 1),
              std::string::npos)
        << id;
    EXPECT_EQ(id.find('/'), std::string::npos);
}

TEST_F(ScoreSettingsTest, StartUpReadsTheGameFolderAndMakesTheAgentFolder)
{
    const auto game = dir / "game";
    const auto data = dir / "data";
    // Used as a folder name, this agent would land beside "data", which the check for "escape"
    // below rules out.
    dir.Write("game/info.xml", "<root><ScoreSettings Agent=\"../escape\" Build=\"Start\"/></root>");
    dir.Write("game/languages_utf8.xml", "<root><language name=\"English\"><string name=\"QRN\" "
                                         "value=\"Q\" text=\"Quite\"/></language></root>");
    std::filesystem::create_directories(data);
    const auto previous = std::filesystem::current_path();
    const char* xdg = std::getenv("XDG_DATA_HOME");
    // Copied, because the pointer from getenv may no longer hold the old value once setenv has
    // run.
    const std::string oldXdg = xdg != nullptr ? xdg : "";
    setenv("XDG_DATA_HOME", data.c_str(), 1);
    std::filesystem::current_path(game);

    EXPECT_TRUE(ScoreLibMain(0, nullptr, nullptr));
    EXPECT_STREQ(ScoreGetBuild(), "Start");
    EXPECT_STREQ(ScoreGetText("QRN"), "Quite");
    // A name without a text comes back as itself.
    EXPECT_STREQ(ScoreGetText("Absent"), "Absent");
    EXPECT_TRUE(std::filesystem::is_directory(data / "Morrowfen score lib"));
    EXPECT_FALSE(std::filesystem::exists(dir / "escape"));
    EXPECT_TRUE(ScoreLibMain(1, nullptr, nullptr));
    // A reason other than start-up (0) and exit (1) is accepted too.
    EXPECT_TRUE(ScoreLibMain(7, nullptr, nullptr));

    // The folder and the variable belong to the whole process, and the temporary folder is about
    // to be removed, so both are put back.
    std::filesystem::current_path(previous);
    if (xdg != nullptr)
        setenv("XDG_DATA_HOME", oldXdg.c_str(), 1);
    else
        unsetenv("XDG_DATA_HOME");
}

}  // namespace

namespace {

TEST(ScoreSampleGame, SettingsPointAtTheLoopbackService)
{
    // This test has no fixture, so it resets the settings itself, before and after.
    zn::scores::testing::ResetSettings();
    ASSERT_EQ(ScoreReadSettings((zn::test::SourceDir() / "sample-game" / "info.xml").c_str()),
              S_OK);
    const auto r = zn::scores::CurrentRequestSettings();
    // rfind from position 0 tests for a prefix, so a port may follow the address.
    EXPECT_EQ(r.host.rfind("127.0.0.1", 0), 0u) << r.host;
    EXPECT_FALSE(r.tablePath.empty());
    EXPECT_FALSE(r.sendPath.empty());
    EXPECT_EQ(ScoreUseOnline(), 1);
    EXPECT_EQ(ScoreUseCheats(), 1);
    EXPECT_STREQ(ScoreGetConfiguredKey(), kScoreDefaultKey);
    zn::scores::testing::ResetSettings();
}

}  // namespace
