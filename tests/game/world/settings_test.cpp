/*
 * Checks how the game's settings pass between its globals, the audio library's volumes and an XML
 * file in the user folder. Each test gets its own temporary folder, and the globals are put back
 * to known starting values before it runs. Read tests write a small file by hand, call
 * ReadSettings and look at the globals. Write tests set the globals, call WriteSettings and
 * compare the file's exact text or read it back. Globals and volumes outlive a test, so the reset
 * in SetUp is what keeps the tests independent of their order.
 */
#include "game/world/settings.h"

#include "game/state/game_state.h"
#include "platform/bass/bass.h"
#include "tests/support/test_support.h"

#include <gtest/gtest.h>

#include <sys/stat.h>

#include <filesystem>
#include <string>

using zn::test::ReadFile;
using zn::test::TempDir;
using zn::test::TraceCapture;

namespace {

// Widens byte by byte, which is right only for ASCII: one UTF-8 letter of several bytes would
// become several wrong characters.
std::u16string ToU16(const std::string& ascii)
{
    return std::u16string(ascii.begin(), ascii.end());
}

class SettingsTest : public testing::Test {
protected:
    void SetUp() override
    {
        g_UserFolder = ToU16(m_dir.path().string());
        g_GameFlags = kStartGameFlags;
        g_CurrentObject = "None";
        g_CurrentMaterial = "None";
        g_TempNumber = g_MaxLN = g_LevelPT = g_LastGS = g_LastGLe = g_LastGLi = 0;
        g_TotalGT = g_TotalFC = 0;
        // Starting at -1 and not 0 lets a test tell an untouched video mode from mode 0.
        g_VideoMode = -1;
        BASS_SetConfig(BASS_CONFIG_GVOL_STREAM, 100);
        BASS_SetConfig(BASS_CONFIG_GVOL_MUSIC, 100);
        BASS_SetConfig(BASS_CONFIG_GVOL_SAMPLE, 100);
    }
    void WriteFile(const std::string& text) { m_dir.Write(g_SettingsFileName, text); }
    std::filesystem::path Path() const { return m_dir / g_SettingsFileName; }

    TempDir m_dir;
};

}  // namespace

TEST_F(SettingsTest, FailsAndChangesNothingWithoutAUsableFile)
{
    // The temporary folder is still empty here, so this is the case of no file at all.
    EXPECT_EQ(ReadSettings(g_SettingsFileName), E_FAIL);
    // Well-formed XML, but with another root element: the root's name alone must make the read
    // fail.
    WriteFile("<Other flags=\"0\"/>");
    EXPECT_EQ(ReadSettings(g_SettingsFileName), E_FAIL);
    {
        TraceCapture trace;
        // Cut off in the middle of an attribute, so the parser itself fails, and that failure must
        // also leave a trace line.
        WriteFile("<Settings flags=");
        EXPECT_EQ(ReadSettings(g_SettingsFileName), E_FAIL);
        EXPECT_TRUE(trace.Contains("No settings XML qrnsettings.xml\n"));
    }
    EXPECT_EQ(g_GameFlags, kStartGameFlags);
    EXPECT_EQ(g_VideoMode, -1);
}

// Only a plain file of a sensible size reaches the XML reader: a folder in its place once made
// the reader ask for a buffer as long as the largest file offset.
TEST_F(SettingsTest, AFolderOrAnOversizedFileInItsPlaceIsRefused)
{
    std::filesystem::create_directory(Path());
    EXPECT_EQ(ReadSettings(g_SettingsFileName), E_FAIL);
    std::filesystem::remove(Path());

    // The element in front is valid and 2 << 20 adds 2,097,152 spaces after it, so only the size
    // can be the reason to refuse. If g_MaxLN became 42, the file was parsed after all.
    WriteFile("<Settings maxLN=\"42\" />" + std::string(2 << 20, ' '));
    EXPECT_EQ(ReadSettings(g_SettingsFileName), E_FAIL);
    EXPECT_EQ(g_MaxLN, 0);
    EXPECT_EQ(g_GameFlags, kStartGameFlags);
}

// A damaged file nested past any sense ran the XML reader's recursion off the stack, and a named
// pipe in the file's place blocked the open: both now fail like any unreadable file.
TEST_F(SettingsTest, ADeeplyNestedFileOrANamedPipeIsRefused)
{
    std::string deep = "<Settings maxLN=\"42\">";
    // The tags are never closed and add 180,000 bytes, far fewer than the oversized file of the
    // test before, so it is the nesting that is tried here.
    for (int i = 0; i < 60000; ++i) deep += "<a>";
    WriteFile(deep);
    EXPECT_EQ(ReadSettings(g_SettingsFileName), E_FAIL);
    std::filesystem::remove(Path());
    // Opening a pipe for reading normally waits for a writer, and none ever comes here, so a plain
    // open would hang the test.
    ASSERT_EQ(mkfifo(Path().c_str(), 0600), 0);
    EXPECT_EQ(ReadSettings(g_SettingsFileName), E_FAIL);
    EXPECT_EQ(g_MaxLN, 0);
}

TEST_F(SettingsTest, ReadingRules)
{
    // The flags column is the whole of g_GameFlags after the read. For example 246 is 0xF6: bit
    // 0x1 is switched on in any case and bit 0x2 follows Fullscreen, which gives 0xF5 for "0" and
    // 0xF7 for "1" or a missing attribute.
    struct Case {
        const char* attributes;
        uint32_t flags;
        int maxLN, lastGLe;
    };
    const Case cases[] = {
        {"flags=\"246\" Fullscreen=\"0\"", 0xF5, 0, 0},  // a window
        {"flags=\"246\"", 0xF7, 0, 0},  // full screen when missing
        {"Fullscreen=\"1\"", 0x7, 0, 0},  // no flags: only 0x1 and 0x4
        {"flags=\"abc\" Fullscreen=\"0\"", 0x5, 0, 0},  // not a number counts as missing
        {"flags=\"-1\" Fullscreen=\"1\"", 0xFFFF, 0, 0},  // run-time bits never come from the file
        {"maxLN=\"100\" lastGLe=\"100\"", 0x7, 100, 100},
        {"maxLN=\"101\" lastGLe=\"5\"", 0x7, 0, 0},  // above 100, and then above maxLN
        {"maxLN=\"-1\"", 0x7, 0, 0},
        {"maxLN=\"20\" lastGLe=\"21\"", 0x7, 20, 0},
        {"maxLN=\"20\" lastGLe=\"-1\"", 0x7, 20, 0},  // compared unsigned
        {"maxLN=\"20\" lastGLe=\"20\"", 0x7, 20, 20},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.attributes);
        // Cleared so that a number accepted in one row cannot pass for the result of the next. The
        // flags are left alone: the row after 0xFFFF expects 0x7, so a read must replace them and
        // not add to them.
        g_MaxLN = g_LastGLe = 0;
        WriteFile(std::string("<Settings ") + c.attributes + "/>");
        ASSERT_EQ(ReadSettings(g_SettingsFileName), S_OK);
        EXPECT_EQ(g_GameFlags, c.flags);
        EXPECT_EQ(g_MaxLN, c.maxLN);
        EXPECT_EQ(g_LastGLe, c.lastGLe);
    }
}

TEST_F(SettingsTest, MissingValuesKeepTheirGlobalsAndVolumesGoToTheAudioLibrary)
{
    // Values that differ from the reset ones, so that keeping them can be told from setting them
    // back.
    g_TempNumber = 9;
    g_VideoMode = 3;
    WriteFile(
        "<Settings MusicVolume=\"40\" SoundVolume=\"70\" currentObject=\"Ball\" totalGT=\"-2\"/>");
    ASSERT_EQ(ReadSettings(g_SettingsFileName), S_OK);
    EXPECT_EQ(g_TempNumber, 9);
    EXPECT_EQ(g_VideoMode, 3);
    EXPECT_EQ(g_CurrentObject, "Ball");
    EXPECT_EQ(g_CurrentMaterial, "None");
    // The file holds a signed number and the global is unsigned: -2 becomes 2^32 - 2.
    EXPECT_EQ(g_TotalGT, 0xFFFFFFFEu);
    // The one MusicVolume attribute sets two volumes, for streams and for modules.
    EXPECT_EQ(BASS_GetConfig(BASS_CONFIG_GVOL_STREAM), 40u);
    EXPECT_EQ(BASS_GetConfig(BASS_CONFIG_GVOL_MUSIC), 40u);
    EXPECT_EQ(BASS_GetConfig(BASS_CONFIG_GVOL_SAMPLE), 70u);

    // Unlike the globals above, missing volumes do not keep their last values of 40 and 70 but go
    // back to 100.
    WriteFile("<Settings/>");
    ASSERT_EQ(ReadSettings(g_SettingsFileName), S_OK);
    EXPECT_EQ(BASS_GetConfig(BASS_CONFIG_GVOL_STREAM), 100u);
    EXPECT_EQ(BASS_GetConfig(BASS_CONFIG_GVOL_SAMPLE), 100u);
}

TEST_F(SettingsTest, VolumesAreClampedToTheirRange)
{
    struct Case {
        const char* attributes;
        DWORD music, sound;
    };
    const Case cases[] = {
        {"MusicVolume=\"-3\" SoundVolume=\"-3\"", 0, 0},
        {"MusicVolume=\"250\" SoundVolume=\"101\"", 100, 100},
        {"MusicVolume=\"0\" SoundVolume=\"100\"", 0, 100},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.attributes);
        // No row expects 50, so a read that left these volumes alone would fail. The module volume
        // needs no reset, as its expected value changes with every row.
        BASS_SetConfig(BASS_CONFIG_GVOL_STREAM, 50);
        BASS_SetConfig(BASS_CONFIG_GVOL_SAMPLE, 50);
        WriteFile(std::string("<Settings ") + c.attributes + "/>");
        ASSERT_EQ(ReadSettings(g_SettingsFileName), S_OK);
        EXPECT_EQ(BASS_GetConfig(BASS_CONFIG_GVOL_STREAM), c.music);
        EXPECT_EQ(BASS_GetConfig(BASS_CONFIG_GVOL_MUSIC), c.music);
        EXPECT_EQ(BASS_GetConfig(BASS_CONFIG_GVOL_SAMPLE), c.sound);
    }
}

TEST_F(SettingsTest, WritesTheFifteenAttributesInOrder)
{
    g_GameFlags = kStartGameFlags | GF_ACTIVE | GF_PAUSED | GF_BUSY;
    g_VideoMode = 0;
    g_TotalGT = 0x80000001u;  // more than 2^31 ms: written as a negative number
    ASSERT_EQ(WriteSettings(g_SettingsFileName), S_OK);
    // The total is 2147483649 unsigned, and 2147483649 - 4294967296 gives the -2147483647 in the
    // text. The comparison covers order, spacing and the final newline too.
    EXPECT_EQ(ReadFile(Path()),
              "<Settings Fullscreen=\"1\" MusicVolume=\"100\" SoundVolume=\"100\" "
              "currentObject=\"None\" currentMaterial=\"None\" flags=\"247\" tempNumber=\"0\" "
              "maxLN=\"0\" totalGT=\"-2147483647\" totalFC=\"0\" levelPT=\"0\" videoMode=\"0\" "
              "lastGS=\"0\" lastGLe=\"0\" lastGLi=\"0\" />\n");
    // Writing goes by way of a temporary file beside the real one, and a successful write must not
    // leave it behind.
    EXPECT_FALSE(std::filesystem::exists(m_dir / "qrnsettings.xml.tmp"));

    g_TotalGT = 0;
    ASSERT_EQ(ReadSettings(g_SettingsFileName), S_OK);
    EXPECT_EQ(g_TotalGT, 0x80000001u);
    EXPECT_EQ(g_GameFlags, 0xF7u);
}

TEST_F(SettingsTest, RoundTripKeepsEveryValue)
{
    // GF_ACTIVE has to be in the set, because reading switches it on whatever the file says and
    // the comparison below is exact.
    g_GameFlags = GF_ACTIVE | GF_STENCIL | GF_OBJECTS | GF_STILL_BACKGROUND;
    g_CurrentObject = "Brick";
    g_CurrentMaterial = "metal";
    g_TempNumber = -4;
    g_MaxLN = 30;
    g_TotalFC = 1234;
    g_LevelPT = 99999;
    g_VideoMode = 2;
    g_LastGS = 1200;
    // Must not exceed g_MaxLN, or the read would refuse it and the round trip would fail.
    g_LastGLe = 5;
    g_LastGLi = 2;
    // Only the stream volume is set, and the module volume stays at 100. That both come back as 30
    // shows that MusicVolume is written from the stream volume.
    BASS_SetConfig(BASS_CONFIG_GVOL_STREAM, 30);
    BASS_SetConfig(BASS_CONFIG_GVOL_SAMPLE, 60);
    WriteSettings(g_SettingsFileName);
    // Called by hand to wipe the globals and volumes. The folder and the file just written stay,
    // so what is checked below can only come from the file.
    SetUp();
    ASSERT_EQ(ReadSettings(g_SettingsFileName), S_OK);
    EXPECT_EQ(g_GameFlags, uint32_t(GF_ACTIVE | GF_STENCIL | GF_OBJECTS | GF_STILL_BACKGROUND));
    EXPECT_EQ(g_CurrentObject, "Brick");
    EXPECT_EQ(g_CurrentMaterial, "metal");
    EXPECT_EQ(g_TempNumber, -4);
    EXPECT_EQ(g_MaxLN, 30);
    EXPECT_EQ(g_TotalFC, 1234u);
    EXPECT_EQ(g_LevelPT, 99999);
    EXPECT_EQ(g_VideoMode, 2);
    EXPECT_EQ(g_LastGS, 1200);
    EXPECT_EQ(g_LastGLe, 5);
    EXPECT_EQ(g_LastGLi, 2);
    EXPECT_EQ(BASS_GetConfig(BASS_CONFIG_GVOL_MUSIC), 30u);
    EXPECT_EQ(BASS_GetConfig(BASS_CONFIG_GVOL_SAMPLE), 60u);
}

TEST_F(SettingsTest, AFailedWriteKeepsTheOldFile)
{
    WriteFile("<Settings maxLN=\"42\" />\n");
    // The temporary file cannot be made: a folder stands in its place.
    std::filesystem::create_directory(m_dir / "qrnsettings.xml.tmp");
    // The result is S_OK although nothing was saved, so only the file's content can show what
    // happened.
    EXPECT_EQ(WriteSettings(g_SettingsFileName), S_OK);
    EXPECT_EQ(ReadFile(Path()), "<Settings maxLN=\"42\" />\n");

    // A user folder that is gone is skipped silently.
    g_UserFolder = ToU16((m_dir / "gone").string());
    EXPECT_EQ(WriteSettings(g_SettingsFileName), S_OK);
    EXPECT_FALSE(std::filesystem::exists(m_dir / "gone"));
}
