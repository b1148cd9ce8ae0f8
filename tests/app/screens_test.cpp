// The screen switch and the menu commands on real forms read from form files of the test's own,
// through the one form manager on a real device: what each screen prepares as it is shown, and
// what each command does when the form system reports its event.
#include <gtest/gtest.h>

#include <filesystem>
#include <string>

#include "app/hud.h"
#include "app/main_window.h"
#include "app/options_screens.h"
#include "app/score_screen.h"
#include "app/screens.h"
#include "engine/core/text.h"
#include "engine/ui/form.h"
#include "engine/ui/form_bar.h"
#include "engine/ui/form_manager.h"
#include "game/objects/app_hooks.h"
#include "game/objects/rules.h"
#include "game/presentation/direct3d.h"
#include "game/presentation/skin_mesh.h"
#include "game/state/game_state.h"
#include "game/world/command_queue.h"
#include "platform/bass/bass.h"
#include "scores/score.h"
#include "scores/score_key.h"
#include "scores/score_table.h"
#include "scores/testing.h"
#include "tests/app/screens_fixture.h"
#include "tests/support/score_service.h"
#include "platform/win32/testing.h"
#include "tests/support/test_support.h"

namespace fs = std::filesystem;

namespace {

// An empty form is enough here, since the tests look only at whether the background is shown.
const char kForms[] = R"(<forms>
  <form name="BackGround" pos="0 0" size="1 1"/>
</forms>)";

// Both logos fill the same rectangle and the second starts invisible, so a swap between them shows
// in their flags alone. Paths in the tests follow the nesting: the start button is
// "Panel/QuickStart", while the logos hang directly under the form.
const char kMainMenu[] = R"(<forms>
  <form name="MainMenu" pos="0 0" size="1 1">
    <addelement name="Panel" pos="0 0" size="1 1">
      <button name="QuickStart" pos="0.4 0.5" size="0.2 0.1" text="QuickStart"/>
    </addelement>
    <button name="Tessaquin" pos="0.8 0.1" size="0.1 0.1"/>
    <button name="TessaquinNA" pos="0.8 0.1" size="0.1 0.1" invisible="yes"/>
    <button name="Exit" pos="0.4 0.2" size="0.2 0.1"/>
  </form>
</forms>)";

// Names and nesting must stay in step with the paths the tests use, such as "Panel/86400". The
// three OnlineScore buttons, the captions and LocalScores are what must vanish when the service is
// off.
const char kHighScores[] = R"(<forms>
  <form name="highscores" pos="0 0" size="1 1">
    <addelement name="Panel" pos="0 0" size="1 1">
      <label name="PleaseWait" pos="0.4 0.5" size="0.2 0.1"/>
      <label name="PleaseWaitA" pos="0.4 0.5" size="0.2 0.1"/>
      <button name="LocalScores" pos="0.1 0.8" size="0.1 0.05"/>
      <label name="LeftCaption" pos="0.1 0.7" size="0.1 0.05"/>
      <button name="86400" user_data="OnlineScore" pos="0.1 0.6" size="0.1 0.05"/>
      <button name="2073600" user_data="OnlineScore" pos="0.1 0.5" size="0.1 0.05"/>
      <button name="8294400" user_data="OnlineScore" pos="0.1 0.4" size="0.1 0.05"/>
      <button name="PrevPage" pos="0.3 0.1" size="0.1 0.05"/>
      <button name="NextPage" pos="0.6 0.1" size="0.1 0.05"/>
      <button name="MainMenu" user_data="Navigate" pos="0.8 0.1" size="0.1 0.05"/>
    </addelement>
  </form>
</forms>)";

// The "-" button is nested in the MusicVolume slider so that a click can be reported on a child
// instead of on the slider itself. Each SelectBat button has its texture's file name as its
// element name.
const char kOptions[] = R"(<forms>
  <form name="Options" pos="0 0" size="1 1">
    <addelement name="Opt" pos="0 0" size="1 1">
      <addelement name="LeftSmallPanel" pos="0 0" size="0.3 1">
        <list name="VideoMode" pos="0.05 0.5" size="0.2 0.05"/>
      </addelement>
      <addelement name="CenterSmallPanel" pos="0.3 0" size="0.3 1">
        <slider name="MusicVolume" pos="0.35 0.6" size="0.2 0.04" params="0 100 1">
          <button name="-" pos="0.31 0.6" size="0.03 0.04"/>
        </slider>
        <slider name="SoundVolume" pos="0.35 0.5" size="0.2 0.04" params="0 100 1"/>
      </addelement>
      <addelement name="RightSmallPanel" pos="0.6 0" size="0.4 1">
        <checkbox name="Shadow" pos="0.65 0.7" size="0.04 0.05"/>
        <checkbox name="Mirror" pos="0.65 0.6" size="0.04 0.05"/>
        <checkbox name="Camera" pos="0.65 0.5" size="0.04 0.05"/>
        <checkbox name="BG" pos="0.65 0.4" size="0.04 0.05"/>
      </addelement>
    </addelement>
    <addelement name="Panel" pos="0 0" size="1 1">
      <button name="Metall-Raketka-Red.jpg" user_data="SelectBat" pos="0.1 0.1" size="0.1 0.1"/>
      <button name="Metall-Raketka-Blue.jpg" user_data="SelectBat" pos="0.2 0.1" size="0.1 0.1"/>
      <button name="Metall-Raketka-Yellow.jpg" user_data="SelectBat" pos="0.3 0.1" size="0.1 0.1"/>
    </addelement>
    <button name="Apply" user_data="ApplyVideo" pos="0.8 0.1" size="0.1 0.05"/>
  </form>
</forms>)";

const char kEnterName[] = R"(<forms>
  <form name="entername" pos="0 0" size="1 1">
    <addelement name="Panel" pos="0 0" size="1 1">
      <textedit name="Name" pos="0.3 0.5" size="0.4 0.05"/>
      <label name="Score" pos="0.3 0.6" size="0.4 0.05"/>
      <button name="Ok" user_data="ApplyRecord" pos="0.4 0.3" size="0.2 0.05"/>
    </addelement>
  </form>
</forms>)";

// Level buttons are named by their number. "Back" stands among them with a name that is no number,
// to show that the locking of levels passes it by.
const char kSelectStage[] = R"(<forms>
  <form name="selectstage" pos="0 0" size="1 1">
    <addelement name="Panel" pos="0 0" size="1 1">
      <addelement name="MapSmall" pos="0 0" size="1 1">
        <button name="StageFarm" user_data="Navigate" pos="0.1 0.5" size="0.1 0.1"/>
        <button name="StageCowboys" user_data="Navigate" pos="0.3 0.5" size="0.1 0.1"/>
        <button name="StageKnights" user_data="Navigate" pos="0.5 0.5" size="0.1 0.1"/>
      </addelement>
      <addelement name="LevelsMap" pos="0 0" size="1 0.3">
        <button name="0" user_data="SelectLevel" pos="0.1 0.1" size="0.05 0.05"/>
        <button name="21" user_data="SelectLevel" pos="0.2 0.1" size="0.05 0.05"/>
        <button name="Back" user_data="Navigate" pos="0.3 0.1" size="0.05 0.05"/>
      </addelement>
    </addelement>
  </form>
</forms>)";

// The bar runs from 0 to 10, not from 0 to 1, so a test can tell a fraction scaled to the range
// from one stored as it came.
const char kLoading[] = R"(<forms>
  <form name="Loading" pos="0 0" size="1 1">
    <progress name="Progress" pos="0.2 0.1" size="0.6 0.05" params="0 10 0.05 0"/>
    <logo name="Logo" pos="0.5 0.5" size="0.3 0.1"/>
  </form>
</forms>)";

// Gives each test its own folder of form files, a window with a device, and the started screens.
// Tests then drive the code with ShowScreen and with Event or Click, and read the outcome from
// element flags and the game's globals.
class ScreensTest : public ::testing::Test {
protected:
    // The form files and both folder globals are in place before StartScreens runs.
    void SetUp() override
    {
        // Keeps requests to the local score service from going through a proxy named in the
        // environment.
        setenv("no_proxy", "127.0.0.1", 1);
        // Some tests load score settings of their own; the reset keeps those from reaching the
        // next test.
        zn::scores::testing::ResetSettings();
        // Only the first entry spells out std::pair: the list's element type is deduced from it.
        // The deduction also turns the arrays into const char*, so texts of different lengths fit
        // one type.
        for (auto [name, text] : {std::pair{"background.xml", kForms},
                                  {"mainmenu.xml", kMainMenu},
                                  {"highscores.xml", kHighScores},
                                  {"options.xml", kOptions},
                                  {"entername.xml", kEnterName},
                                  {"selectstage.xml", kSelectStage},
                                  {"loading.xml", kLoading}})
            m_Dir.Write(std::string("Data/Menu/") + name, text);
        // One folder serves as both, so the tests find the shortcut file and the stored scores
        // under m_Dir.
        g_GameFolder = g_UserFolder = m_Dir.path().u16string();
        zn::test::OpenGameWindowAndDevice();
        // An ASSERT that fails inside the helper returns only from the helper, so the failure has
        // to be asked for here before going on without a device.
        if (HasFatalFailure()) return;
        zn::test::StartScreens();
    }
    // Google Test calls this even when SetUp stopped early, so it can run without StartScreens
    // having run.
    void TearDown() override { zn::test::CloseScreens(); }

    // Null when either the form or the path is missing. The tests name the menu both as "MainMenu"
    // and as "mainmenu", so both spellings must reach the same form.
    static znFormDXElement* In(const char* form, const char* path)
    {
        znFormDX* f = g_FormManager.GetForm(form);
        return f ? f->FindElement(path) : nullptr;
    }
    // Reads the element's own flag, not its parents'. An element that isn't found counts as not
    // hidden, so only a true result also shows that the path exists.
    static bool Hidden(const char* form, const char* path)
    {
        znFormDXElement* e = In(form, path);
        return e && e->m_Flags.Test(FDXF_INVISIBLE);
    }
    // As with Hidden, a missing element gives false, which a test then sees as enabled.
    static bool Disabled(const char* form, const char* path)
    {
        znFormDXElement* e = In(form, path);
        return e && e->m_Flags.Test(FDXF_DISABLED);
    }
    // The form system's report of an event on the element.
    static void Event(const char* form, const char* path, int code)
    {
        // A failed ASSERT ends this helper only; the calling test carries on with its next line.
        znFormDXElement* e = In(form, path);
        ASSERT_NE(e, nullptr) << path;
        // Calls the handler directly, with no mouse input and no hit test. An event can therefore
        // be reported for a hidden or disabled element, or for a form that isn't on screen, and
        // several tests use this.
        OnFormEvent(e->RootForm(), e, code, &g_FormManager);
    }
    static void Click(const char* form, const char* path) { Event(form, path, FDXE_CLICK); }
    // Writes a settings file with UseOnlineScore set to the given number and loads it. Call it
    // before ShowScreen, which decides on the online buttons as the screen is shown.
    void Online(int use)
    {
        const auto path = m_Dir.Write("info.xml", "<root><ScoreSettings UseOnlineScore=\"" +
                                                      std::to_string(use) + "\"/></root>");
        ASSERT_EQ(ScoreReadSettings(path.string().c_str()), S_OK);
    }
    // Adds the scores 100, 200 and so on up to 100 * n, so each row is higher than the one added
    // before it.
    static void FillTable(int n)
    {
        for (int i = 0; i < n; ++i) g_ScoreTable.Add(100 * (i + 1));
    }

    // As a member it exists before SetUp and outlives TearDown, so the folder globals have a live
    // folder behind them while the screens are open.
    zn::test::TempDir m_Dir;
};

}  // namespace

TEST_F(ScreensTest, NoneHidesEveryFormAndEmptiesTheIconBar)
{
    // The score screen, an icon and the pending flag are set up first, so that "None" has
    // something of each kind to clear.
    ShowScreen("highscores");
    ASSERT_NE(AddBarIcon("icons/wall.png", "Wall", 0), nullptr);
    SetGameFlags(GF_ONLINE_PENDING);
    ShowScreen("None");
    EXPECT_EQ(g_CurrentScreen, nullptr);
    // Hidden forms leave the visible list as the next form pass finds them hidden.
    for (znFormDX* form : g_FormManager.m_Visible) EXPECT_FALSE(form->IsShown());
    // The negated "or" demands that both flags are clear.
    EXPECT_FALSE(HasGameFlags(GF_SCORE_SCREEN) || HasGameFlags(GF_ONLINE_PENDING));
    EXPECT_TRUE(g_HudBar->m_Items.empty());
}

TEST_F(ScreensTest, AScreenShowsOverTheBackgroundAndReplacesTheOneBefore)
{
    ShowScreen("MainMenu");
    // Kept because g_CurrentScreen moves on with the next ShowScreen; the form is hidden then, not
    // destroyed, and its flags can still be read.
    znFormDX* menu = g_CurrentScreen;
    ASSERT_NE(menu, nullptr);
    EXPECT_TRUE(menu->m_FormFlags.Test(znFormDX::kShown));
    EXPECT_TRUE(g_FormManager.GetForm("BackGround")->m_FormFlags.Test(znFormDX::kShown));
    ShowScreen("Options");
    EXPECT_FALSE(menu->m_FormFlags.Test(znFormDX::kShown));
    // A name that names no form: the background stays, nothing else.
    ShowScreen("nosuchscreen");
    EXPECT_EQ(g_CurrentScreen, nullptr);
    EXPECT_TRUE(g_FormManager.GetForm("BackGround")->m_FormFlags.Test(znFormDX::kShown));
    EXPECT_FALSE(g_FormManager.GetForm("Options")->m_FormFlags.Test(znFormDX::kShown));
}

TEST_F(ScreensTest, TheMainMenuLogosNeedTheirTexturesAndSwapUnderTheMouse)
{
    // Neither logo has an image here: both go.
    ShowScreen("MainMenu");
    // The two are switched off in different ways: the first is hidden, while the second, invisible
    // from its form file already, is disabled as well.
    EXPECT_TRUE(Hidden("mainmenu", "Tessaquin"));
    EXPECT_TRUE(Disabled("mainmenu", "TessaquinNA"));
    // With the mouse over it, the hot one shows; leaving it swaps back.
    In("mainmenu", "Tessaquin")->SetInvisible(false);
    Event("mainmenu", "Tessaquin", FDXE_MOUSE_ENTER);
    EXPECT_TRUE(Hidden("mainmenu", "Tessaquin"));
    EXPECT_FALSE(Hidden("mainmenu", "TessaquinNA"));
    EXPECT_FALSE(Disabled("mainmenu", "TessaquinNA"));
    // The leave is reported on the second logo, because after the swap that is the one under the
    // mouse.
    Event("mainmenu", "TessaquinNA", FDXE_MOUSE_LEAVE);
    EXPECT_FALSE(Hidden("mainmenu", "Tessaquin"));
    EXPECT_TRUE(Hidden("mainmenu", "TessaquinNA"));
}

TEST_F(ScreensTest, TheHighScoreScreenHidesTheOnlineButtonsWhenTheServiceIsOff)
{
    Online(0);
    ShowScreen("highscores");
    for (const char* path : {"Panel/86400", "Panel/2073600", "Panel/8294400", "Panel/LocalScores",
                             "Panel/LeftCaption", "Panel/PleaseWait", "Panel/PleaseWaitA"})
        EXPECT_TRUE(Hidden("highscores", path)) << path;
    EXPECT_TRUE(HasGameFlags(GF_SCORE_SCREEN));
    ShowScreen("MainMenu");
    EXPECT_FALSE(HasGameFlags(GF_SCORE_SCREEN));
}

TEST_F(ScreensTest, StagesAndLevelsOpenWithProgress)
{
    // The rows sit on both sides of a step. With g_MaxLN at 19 the farm is shut and at 20 it
    // opens; level 21 is shut at 20 and open at 21. The cowboys are shut at 21 and open at 46, the
    // knights shut at 46 and open at 63.
    struct Case {
        int maxLN;
        bool farm, cowboys, knights, level21;
    } cases[] = {{19, false, false, false, false},
                 {20, true, false, false, false},
                 {21, true, false, false, true},
                 {46, true, true, false, true},
                 {63, true, true, true, true}};
    for (const Case& c : cases) {
        // Set before the form is shown, since the locks are worked out at that moment. The same
        // form is shown again for each row, so buttons disabled by an earlier row must be enabled
        // again.
        g_MaxLN = c.maxLN;
        ShowScreen("selectstage");
        EXPECT_EQ(!Disabled("selectstage", "Panel/MapSmall/StageFarm"), c.farm) << c.maxLN;
        EXPECT_EQ(!Disabled("selectstage", "Panel/MapSmall/StageCowboys"), c.cowboys);
        EXPECT_EQ(!Disabled("selectstage", "Panel/MapSmall/StageKnights"), c.knights);
        EXPECT_EQ(!Disabled("selectstage", "Panel/LevelsMap/21"), c.level21);
        EXPECT_FALSE(Disabled("selectstage", "Panel/LevelsMap/0"));
        EXPECT_FALSE(Disabled("selectstage", "Panel/LevelsMap/Back"));  // not a level
    }
    // The last row left g_MaxLN at 63, so this level is open. The level comes from the button's
    // name, and the game starts afresh with 3 lives and no score.
    Click("selectstage", "Panel/LevelsMap/21");
    EXPECT_EQ(g_GameState, GS_PLAYING);
    EXPECT_EQ(g_Level, 21);
    EXPECT_EQ(ScoreGetLives(), 3);
    EXPECT_EQ(ScoreGetScore(), 0);
}

TEST_F(ScreensTest, QuickStartResumesWhenThereIsSomethingToResume)
{
    // A game to resume: level 5, 2 lives and 1200 points. The click must bring back all three.
    g_LastGLe = 5;
    g_LastGLi = 2;
    g_LastGS = 1200;
    ShowScreen("MainMenu");
    EXPECT_EQ(In("mainmenu", "Panel/QuickStart")->m_SourceText,
              std::u16string(ScoreGetTextW("ResumeGame")));
    Click("mainmenu", "Panel/QuickStart");
    EXPECT_EQ(g_Level, 5);
    EXPECT_EQ(ScoreGetLives(), 2);
    EXPECT_EQ(ScoreGetScore(), 1200);

    // The click above started a game, so the state goes back to the menus before the menu is shown
    // again.
    g_GameState = GS_MENUS;
    // Only the score is cleared; the stored level 5 and 2 lives stay. A score of zero alone must
    // turn the button back into a quick start, which then takes its level from g_MaxLN.
    g_LastGS = 0;
    g_MaxLN = 4;
    ShowScreen("MainMenu");
    EXPECT_EQ(In("mainmenu", "Panel/QuickStart")->m_SourceText,
              std::u16string(ScoreGetTextW("QuickStart")));
    Click("mainmenu", "Panel/QuickStart");
    EXPECT_EQ(g_Level, 4);
    EXPECT_EQ(ScoreGetLives(), 3);
    EXPECT_EQ(ScoreGetScore(), 0);
}

TEST_F(ScreensTest, ScorePagesMoveBySevenWithinTheTable)
{
    // Ten rows make two pages, starting at row 0 and row 7.
    FillTable(10);
    ShowScreen("highscores");
    EXPECT_TRUE(Hidden("highscores", "Panel/PrevPage"));
    EXPECT_FALSE(Hidden("highscores", "Panel/NextPage"));
    Click("highscores", "Panel/NextPage");
    // g_ScorePage holds the first row shown, not a page number.
    EXPECT_EQ(g_ScorePage, 7);
    EXPECT_FALSE(Hidden("highscores", "Panel/PrevPage"));
    EXPECT_TRUE(Hidden("highscores", "Panel/NextPage"));
    // The button is hidden by now, but its event is still handled: 7 + 7 = 14 lies past the ten
    // rows, so the page stays.
    Click("highscores", "Panel/NextPage");
    EXPECT_EQ(g_ScorePage, 7);
    // Six is less than a full page from the top: 6 - 7 would be -1, so the click changes nothing.
    // From 7 the step lands exactly on 0 and is taken.
    g_ScorePage = 6;
    Click("highscores", "Panel/PrevPage");
    EXPECT_EQ(g_ScorePage, 6);
    g_ScorePage = 7;
    Click("highscores", "Panel/PrevPage");
    EXPECT_EQ(g_ScorePage, 0);
    g_ScoreTable.Truncate(0);
    // Truncating the table by hand raises no event, so the buttons are brought up to date by a
    // direct call. An empty table has no page to go to either way.
    UpdateScorePages();
    EXPECT_TRUE(Hidden("highscores", "Panel/PrevPage"));
    EXPECT_TRUE(Hidden("highscores", "Panel/NextPage"));
}

TEST_F(ScreensTest, ARecordIsStoredLocallyAndSentOnlyAboveFiftyThousand)
{
    // Created before the settings are written, because its host goes into them as the home site.
    zn::test::ScoreService service(kScoreDefaultKey);
    const auto path = m_Dir.Write(
        "info.xml", "<root><ScoreSettings HomeSite=\"" + service.host() +
                        "\" SendScoreUrl=\"/scores/send\" GetScoreUrl=\"/scores/table\"/></root>");
    ASSERT_EQ(ScoreReadSettings(path.string().c_str()), S_OK);
    ShowScreen("entername");
    In("entername", "Panel/Name")->SetValue(znVariant(std::string("Ann")));

    // A score of zero still leads to the high scores, but no file is written for it.
    ScoreResetCounters(3, 0);
    Click("entername", "Panel/Ok");
    EXPECT_EQ(g_CurrentScreen, g_FormManager.GetForm("highscores"));
    EXPECT_FALSE(fs::exists(m_Dir / g_ScoresFileName));

    // Set away from zero so that the return to the first page can be seen. 50000 is the highest
    // score that is stored without being sent; 50001 is the first that is sent.
    g_ScorePage = 14;
    ScoreResetCounters(3, 50000);
    Click("entername", "Panel/Ok");
    EXPECT_EQ(g_ScorePage, 0);
    // Without the wait, an empty list of queries could merely mean that a request was still on its
    // way.
    ASSERT_TRUE(zn::scores::testing::WaitForRequests(5000));
    EXPECT_TRUE(service.queries().empty());

    ScoreResetCounters(3, 50001);
    Click("entername", "Panel/Ok");
    ASSERT_TRUE(zn::scores::testing::WaitForRequests(5000));
    ASSERT_EQ(service.queries().size(), 1u);
    EXPECT_EQ(service.queries()[0].fields.at("name"), "Ann");
    EXPECT_EQ(service.queries()[0].fields.at("bat"), "0");

    // Emptied first so that the rows can only come from the file: 50000 and 50001, with no row for
    // the zero score.
    g_ScoreTable.Truncate(0);
    ASSERT_TRUE(ReloadLocalScores());
    EXPECT_EQ(g_ScoreTable.Count(), 2);
    EXPECT_EQ(g_ScoreTable.First(), 50001);
}

TEST_F(ScreensTest, TheEnterNameScreenTakesTheFocusAndShowsTheScore)
{
    // The score is set before the screen is shown, as the label is filled in at that point.
    ScoreResetCounters(3, 4321);
    ShowScreen("entername");
    znFormDX* form = g_FormManager.GetForm("entername");
    EXPECT_EQ(form->GetFocusedElement(), In("entername", "Panel/Name"));
    EXPECT_EQ(In("entername", "Panel/Score")->m_SourceText, u"4321");
    // The name proposed while loading.
    EXPECT_EQ(In("entername", "Panel/Name")->GetValue().String(), ScoreGetText("Player"));
}

TEST_F(ScreensTest, TheOptionsFollowTheVolumesAndTheOptionBits)
{
    ShowScreen("Options");
    // Starts from another value, so the 40 read below has to come from the drag event.
    BASS_SetConfig(BASS_CONFIG_GVOL_SAMPLE, 100);
    In("Options", "Opt/CenterSmallPanel/SoundVolume")->SetValue(znVariant(40));
    Event("Options", "Opt/CenterSmallPanel/SoundVolume", FDXE_SLIDER_DRAG);
    EXPECT_EQ(BASS_GetConfig(BASS_CONFIG_GVOL_SAMPLE), 40u);
    In("Options", "Opt/CenterSmallPanel/MusicVolume")->SetValue(znVariant(30));
    // The event names the "-" button, so the handler has to find the slider above it and use that
    // slider's value. Music volume goes to streams and to music alike, hence the two checks.
    Click("Options", "Opt/CenterSmallPanel/MusicVolume/-");  // a child of the slider
    EXPECT_EQ(BASS_GetConfig(BASS_CONFIG_GVOL_STREAM), 30u);
    EXPECT_EQ(BASS_GetConfig(BASS_CONFIG_GVOL_MUSIC), 30u);

    for (bool on : {true, false}) {
        // Set anew in each pass, because changing an option by hand has to clear it whether the
        // box goes on or off.
        SetGameFlags(GF_AUTO_QUALITY);
        In("Options", "Opt/RightSmallPanel/Mirror")->SetValue(znVariant(on));
        Click("Options", "Opt/RightSmallPanel/Mirror");
        EXPECT_EQ(HasGameFlags(GF_MIRROR), on);
        EXPECT_FALSE(HasGameFlags(GF_AUTO_QUALITY));
    }
    In("Options", "Opt/RightSmallPanel/BG")->SetValue(znVariant(true));
    Click("Options", "Opt/RightSmallPanel/BG");
    EXPECT_TRUE(HasGameFlags(GF_STILL_BACKGROUND));
}

TEST_F(ScreensTest, TheModeListHoldsEachModeOnceWithTheCurrentOneSelected)
{
    // Options is never shown in this test, so the list must have been filled while the screens
    // were started.
    znFormDXElement* list = In("Options", "Opt/LeftSmallPanel/VideoMode");
    ASSERT_NE(list, nullptr);
    ASSERT_FALSE(list->m_Items.empty());
    const int current = g_pDirect3D->GetCurrentMode();
    std::string selected;
    // The list's integer value is the index of its selected item.
    ToNarrow(list->m_Items[size_t(list->m_IntValue)], selected, CP_ACP);
    char expected[48];
    const CDisplayMode& mode = g_pDirect3D->GetMode(current);
    // The expected form is width:height:bits, for example "1024:768:32". Three ints of at most 11
    // characters, two colons and the terminator take 36 bytes, so 48 are enough.
    std::snprintf(expected, sizeof expected, "%d:%d:%d", int(mode.Width), int(mode.Height),
                  CDirect3D::FormatBits(mode.Format));
    EXPECT_EQ(selected, expected);
}

TEST_F(ScreensTest, ApplyVideoChangesTheModeOnlyForAReadableOtherMode)
{
    znFormDXElement* list = In("Options", "Opt/LeftSmallPanel/VideoMode");
    // Gives g_VideoMode a known value, the mode in use, to compare with after each click.
    const int before = g_VideoMode = g_pDirect3D->GetCurrentMode();
    // The list's current item is the current mode: nothing to change.
    Click("Options", "Apply");
    EXPECT_EQ(g_VideoMode, before);
    EXPECT_EQ(g_CurrentScreen, g_FormManager.GetForm("mainmenu"));
    // No selection at all: nothing either.
    list->m_IntValue = -1;
    // An index of -1 points at no item, so there is no text to read a mode from and the mode must
    // stay.
    Click("Options", "Apply");
    EXPECT_EQ(g_VideoMode, before);
}

TEST_F(ScreensTest, TheBatPickerMarksTheChosenSkin)
{
    g_BatTexture = "Metall-Raketka-Blue.jpg";
    ShowScreen("Options");
    // The chosen skin is marked by disabling its button, and the others stay enabled.
    EXPECT_TRUE(Disabled("Options", "Panel/Metall-Raketka-Blue.jpg"));
    EXPECT_FALSE(Disabled("Options", "Panel/Metall-Raketka-Red.jpg"));
    EXPECT_FALSE(Disabled("Options", "Panel/Metall-Raketka-Yellow.jpg"));
    Click("Options", "Panel/Metall-Raketka-Yellow.jpg");
    // The name is stored in lower case while the button keeps its mixed case, yet that button must
    // still end up as the marked one.
    EXPECT_EQ(g_BatTexture, "metall-raketka-yellow.jpg");
    EXPECT_TRUE(Disabled("Options", "Panel/Metall-Raketka-Yellow.jpg"));
    EXPECT_FALSE(Disabled("Options", "Panel/Metall-Raketka-Blue.jpg"));
}

TEST_F(ScreensTest, TheLoadingScreenShowsItsProgressAndGoesAtTheEnd)
{
    ShowLoadingProgress(0.25f, "LoadSounds");
    ASSERT_NE(g_LoadingForm, nullptr);
    // A quarter of the bar's range of 0 to 10.
    EXPECT_FLOAT_EQ(In("Loading", "Progress")->m_FloatValue, 2.5f);
    EXPECT_EQ(In("Loading", "Logo")->m_SourceText,
              std::u16string(ScoreGetTextW("Loading")) + u" " + ScoreGetTextW("LoadSounds"));
    ShowLoadingProgress(1.0f, "LoadDone");
    // The form can still be found through the manager after the loading ends; only g_LoadingForm
    // is cleared.
    EXPECT_FLOAT_EQ(In("Loading", "Progress")->m_FloatValue, 10.0f);
    EXPECT_EQ(g_LoadingForm, nullptr);
}

TEST_F(ScreensTest, TheHeartsComeAndGoOneAtATime)
{
    // Zero hearts still create the bar and show it.
    AddLifeIcons(0);
    ASSERT_NE(g_LivesBar, nullptr);
    EXPECT_TRUE(g_LivesBar->m_FormFlags.Test(znFormDX::kShown));
    EXPECT_TRUE(g_LivesBar->m_Items.empty());
    // A negative count adds nothing: the three added next are all there are.
    AddLifeIcons(-1);
    AddLifeIcons(3);
    ASSERT_EQ(g_LivesBar->m_Items.size(), 3u);
    for (int i = 0; i < 3; ++i) RemoveLifeIcon();
    // A removed heart stays in the list in its leaving state, so the list's size alone doesn't
    // tell how many lives are shown.
    for (const auto& item : g_LivesBar->m_Items) EXPECT_EQ(item.state, znFormDXBar::kLeaving);
    RemoveLifeIcon();  // every heart leaves already
    // Unlike removal one by one, clearing empties the list at once.
    ClearLifeIcons();
    EXPECT_TRUE(g_LivesBar->m_Items.empty());
    // Lives from an edited settings file.
    AddLifeIcons(2000000000);
    // The limit of 100 holds for the whole bar and not per call: five more on a full bar change
    // nothing.
    EXPECT_EQ(g_LivesBar->m_Items.size(), 100u);
    AddLifeIcons(5);
    EXPECT_EQ(g_LivesBar->m_Items.size(), 100u);
}

TEST_F(ScreensTest, TheIconBarShowsAgainForANewIcon)
{
    znFormDXElement* wall = AddBarIcon("icons/wall.png", "Wall", 0);
    ASSERT_NE(wall, nullptr);
    EXPECT_EQ(wall->m_TextAlign, FDXA_RIGHT);
    EXPECT_TRUE(HasBarIcon(wall));
    // An unknown name must leave the icons that are there alone.
    RemoveBarIconByName("NoSuchIcon");
    EXPECT_EQ(g_HudBar->m_Items[0].state, g_HudBar->m_Items[0].state);
    EXPECT_NE(g_HudBar->m_Items.front().state, znFormDXBar::kLeaving);
    RemoveBarIconByName("Wall");
    EXPECT_EQ(g_HudBar->m_Items.front().state, znFormDXBar::kLeaving);
    g_HudBar->Show(false);
    EXPECT_TRUE(g_HudBar->m_BarFlags.Test(FDXB_HIDING));
    // The bar is on its way out at this point; a new icon has to bring it back.
    AddBarIcon("icons/night.png", "Night", 4500);
    EXPECT_TRUE(g_HudBar->m_FormFlags.Test(znFormDX::kShown));
}

TEST_F(ScreensTest, AMenuShowsNoHeartsOfAGameLeft)
{
    AddLifeIcons(3);
    g_GameState = GS_PLAYING;
    ShowScreen("None");  // a game starting keeps them
    EXPECT_EQ(g_LivesBar->m_Items.size(), 3u);
    g_GameState = GS_MENUS;
    // The fixture writes no form of this name, so the hearts must go even when the screen has no
    // form to show. The game state decides: menus clear them, a running game keeps them.
    ShowScreen("EndGame");
    EXPECT_TRUE(g_LivesBar->m_Items.empty());
}

TEST_F(ScreensTest, TheLogoLinkOpensOnlyAWebAddressFromTheGameFolder)
{
    std::vector<std::vector<std::string>> launched;
    // Records each launch instead of starting a program, and reports success to the caller.
    zn::win32::SetSpawnHook([&](const std::vector<std::string>& argv, const std::string&) {
        launched.push_back(argv);
        return true;
    });
    // Only the web address may be launched. The other two are well-formed shortcuts with other
    // schemes, and the null row stands for no shortcut file.
    struct Case {
        const char* shortcut;
        bool opened;
    } cases[] = {{"[InternetShortcut]\nURL=https://example.org/qrn\n", true},
                 {"[InternetShortcut]\nURL=file:///etc/passwd\n", false},
                 {"[InternetShortcut]\nURL=javascript:alert(1)\n", false},
                 {nullptr, false}};
    for (const Case& c : cases) {
        launched.clear();
        // Removes the file of the row before, so that the last row really runs without one.
        fs::remove(m_Dir / "website.url");
        if (c.shortcut) m_Dir.Write("website.url", c.shortcut);
        Click("mainmenu", "TessaquinNA");
        EXPECT_EQ(launched.size(), c.opened ? 1u : 0u) << (c.shortcut ? c.shortcut : "none");
        // The count was checked with EXPECT, which doesn't stop the test, so the list is tested
        // again before its first entry is read.
        if (c.opened && !launched.empty()) {
            EXPECT_EQ(launched[0].back(), "https://example.org/qrn");
        }
    }
    // The hook refers to a local of this test and has to go before that local does.
    zn::win32::SetSpawnHook({});
}

TEST_F(ScreensTest, LeavingTheHighScoresPutsTheLocalTableBack)
{
    StoreLocalRecord("Me", 700);
    ShowScreen("highscores");
    // Stands in for rows fetched from the service: they replace the table in memory but not the
    // stored file.
    ASSERT_EQ(g_ScoreTable.LoadFromText("<ScoreTable><Rec score=\"900000\" name=\"Net\"/>"
                                        "</ScoreTable>"),
              S_OK);
    ShowScreen("highscores");  // shown again: still the online rows
    EXPECT_EQ(g_ScoreTable.First(), 900000);
    ShowScreen("MainMenu");
    EXPECT_EQ(g_ScoreTable.Count(), 1);
    EXPECT_EQ(g_ScoreTable.First(), 700);
}

namespace {

// Walks the frames depth first, taking a frame's own meshes before its children. The casts rely on
// m_Meshes holding only mesh nodes and on the child list holding only frames. Repeated names are
// kept.
void CollectTextures(const CFrameNode& frame, std::vector<std::string>& out)
{
    for (const CObject* m = frame.m_Meshes.m_FirstChild; m; m = m->m_Next)
        for (const std::string& name : static_cast<const CMeshNode*>(m)->m_TextureNames)
            out.push_back(name);
    for (const CObject* c = frame.m_FirstChild; c; c = c->m_Next)
        CollectTextures(*static_cast<const CFrameNode*>(c), out);
}

}  // namespace

// The video-mode change empties the model cache; the chosen skin must not go with it.
TEST_F(ScreensTest, TheChosenBatSkinComesBackOnAReloadedModel)
{
    const fs::path old = fs::current_path();
    // The model comes from the sample game's folder, while the forms still come from the fixture's
    // own.
    fs::current_path(zn::test::SampleGameDir());
    IDirect3DDevice8* device = g_pDirect3D->GetDevice();
    // Asks the manager on each call, so a call after Clear loads the model again. Without a model
    // the list is empty.
    auto skins = [&] {
        std::vector<std::string> names;
        if (CSkinMesh* bat = g_SkinMeshManager.Get("bat.x", device))
            CollectTextures(bat->m_Root, names);
        return names;
    };
    // The loops below would pass on an empty list, and front() needs at least one name.
    ASSERT_FALSE(skins().empty());
    Click("Options", "Panel/Metall-Raketka-Yellow.jpg");
    for (const std::string& name : skins()) EXPECT_EQ(name, "metall-raketka-yellow.jpg");
    g_SkinMeshManager.Clear();
    EXPECT_NE(skins().front(), "metall-raketka-yellow.jpg");  // the file's own texture
    // Starting a game is what puts the chosen skin onto the freshly loaded model.
    Click("mainmenu", "Panel/QuickStart");
    for (const std::string& name : skins()) EXPECT_EQ(name, "metall-raketka-yellow.jpg");
    // Leaves no model from this folder in the shared cache for the next test.
    g_SkinMeshManager.Clear();
    fs::current_path(old);
}
