// The sample game's own menus, read from the built game folder through the one form manager on a
// real device, driven by the game's form-event handler: every screen is reached from the main
// menu by its buttons, every menu command of the handler sits on some sample screen, and each one
// does what it says there (starting and resuming, levels, the options, volumes, video mode, bat
// skin, score pages, online tables, records, the logo and its link, the debug page's commands,
// the end of a text animation and the intro page's press).
#include <gtest/gtest.h>
#include <tinyxml.h>

#include <algorithm>
#include <chrono>
#include <filesystem>
#include <functional>
#include <fstream>
#include <regex>
#include <set>
#include <string>
#include <thread>

#include "app/hud.h"
#include "app/main_window.h"
#include "app/options_screens.h"
#include "app/score_screen.h"
#include "app/screens.h"
#include "engine/core/texture_manager.h"
#include "engine/ui/form.h"
#include "engine/ui/form_manager.h"
#include "game/objects/app_hooks.h"
#include "game/objects/rules.h"
#include "game/presentation/direct3d.h"
#include "game/presentation/sound_manager.h"
#include "game/state/game_state.h"
#include "game/world/command_queue.h"
#include "platform/bass/bass.h"
#include "platform/win32/testing.h"
#include "scores/score.h"
#include "scores/score_key.h"
#include "scores/score_table.h"
#include "scores/testing.h"
#include "tests/app/screens_fixture.h"
#include "tests/support/score_service.h"
#include "tests/support/test_support.h"

namespace fs = std::filesystem;

namespace {

std::u16string Wide(const fs::path& p)
{
    const std::string s = p.string() + "/";
    return std::u16string(s.begin(), s.end());
}

void Walk(znFormDXElement* e, const std::function<void(znFormDXElement*)>& visit)
{
    visit(e);
    for (znFormDXElement* c : e->m_Children) Walk(c, visit);
}

class SampleScreens : public ::testing::Test {
protected:
    void SetUp() override
    {
        m_Game = zn::test::SampleGameDir();
        if (!fs::exists(m_Game / "Data/Textures/menu/.written"))
            GTEST_SKIP() << "the sample game is not built";
        setenv("no_proxy", "127.0.0.1", 1);
        zn::scores::testing::ResetSettings();
        g_GameFolder = m_Game.u16string();
        g_UserFolder = m_Dir.path().u16string();
        zn::test::OpenGameWindowAndDevice();
        if (HasFatalFailure()) return;
        // The menus' images come from the game's textures, as the game sets its folders up.
        g_TextureManager.GetTextureFolder().SetRoot(Wide(m_Game / "Data/Textures"));
        g_TextureManager.SetDevice(g_pDirect3D->GetDevice());
        g_FormManager.m_TextureCache = &g_TextureManager;
        zn::test::StartScreens();
    }
    void TearDown() override
    {
        if (!g_pDirect3D) return;
        zn::win32::SetSpawnHook({});
        zn::test::CloseScreens();
    }

    static znFormDXElement* In(const char* form, const char* path)
    {
        znFormDX* f = g_FormManager.GetForm(form);
        return f ? f->FindElement(path) : nullptr;
    }
    static void Event(znFormDXElement* e, int code)
    {
        ASSERT_NE(e, nullptr);
        OnFormEvent(e->RootForm(), e, code, &g_FormManager);
    }
    static void Click(const char* form, const char* path)
    {
        SCOPED_TRACE(std::string(form) + "/" + path);
        Event(In(form, path), FDXE_CLICK);
    }
    // A press and its release at the element's centre, through the hit tests of its screen as
    // the form manager hands the mouse on.
    static void ClickAt(znFormDXElement* e)
    {
        ASSERT_NE(e, nullptr);
        znFormDX* form = e->OwnerForm();
        const int x = int(e->m_ScreenRect.CentreX()), y = int(e->m_ScreenRect.CentreY());
        form->OnMouseButton(FDX_BUTTON_LEFT, true, x, y, OnFormEvent, &g_FormManager);
        form->OnMouseButton(FDX_BUTTON_LEFT, false, x, y, OnFormEvent, &g_FormManager);
    }
    // The first element of the screen carrying that user data.
    static znFormDXElement* WithCommand(const char* form, const char* command)
    {
        znFormDXElement* found = nullptr;
        if (znFormDX* f = g_FormManager.GetForm(form))
            Walk(f, [&](znFormDXElement* e) {
                if (!found && e->m_UserData.String() == command) found = e;
            });
        return found;
    }
    // The form manager's passes for half a second: fades run to their ends.
    static void Settle()
    {
        for (int i = 0; i < 30; ++i) {
            g_FormManager.Update(17);
            g_FormManager.DrawForms();
        }
    }
    static bool Visible(const znFormDX* form)
    {
        const auto& visible = g_FormManager.m_Visible;
        return form && std::find(visible.begin(), visible.end(), form) != visible.end();
    }
    // The screen is the current one and stays up once the fades are over.
    static bool Shown(const char* form)
    {
        znFormDX* f = g_FormManager.GetForm(form);
        Settle();
        return f && g_CurrentScreen == f && Visible(f);
    }
    // The form files of the game's menus: the screens by their file names.
    std::vector<std::string> FormFiles() const
    {
        std::vector<std::string> files;
        for (const auto& entry : fs::directory_iterator(m_Game / "Data/Menu"))
            if (entry.path().extension() == ".xml") files.push_back(entry.path().stem().string());
        return files;
    }
    void StartSampleMusic()
    {
        if (!m_SoundStarted) {
            ASSERT_EQ(g_SoundManager.Init(g_Hwnd), S_OK);
        }
        m_SoundStarted = true;
        ASSERT_EQ(g_SoundManager.LoadXml((m_Game / "Data/xml/musics.xml").string().c_str()), S_OK);
        ASSERT_NE(g_SoundManager.PlayMusic("Menu"), 0u);
    }
    // The music's volume some time after a fade was asked for.
    static DWORD MusicVolumeAfter(int ms)
    {
        std::this_thread::sleep_for(std::chrono::milliseconds(ms));
        DWORD volume = 0;
        BASS_ChannelGetAttributes(g_SoundManager.GetCurrentChannel(), nullptr, &volume, nullptr);
        return volume;
    }

    fs::path m_Game;
    zn::test::TempDir m_Dir;
    static inline bool m_SoundStarted = false;
};

}  // namespace

TEST_F(SampleScreens, EveryScreenIsReachedFromTheMainMenuAndEveryCommandSitsOnOne)
{
    g_MaxLN = 63;
    std::set<std::string> reached = {"mainmenu"};
    std::vector<std::string> todo = {"mainmenu"};
    std::set<std::string> names, commands;
    while (!todo.empty()) {
        const std::string screen = todo.back();
        todo.pop_back();
        znFormDX* form = g_FormManager.GetForm(screen.c_str());
        ASSERT_NE(form, nullptr) << screen;
        std::vector<znFormDXElement*> buttons;
        Walk(form, [&](znFormDXElement* e) {
            names.insert(e->m_Name);
            if (!e->m_UserData.String().empty()) commands.insert(e->m_UserData.String());
            if (e->m_UserData.String() == "Navigate") buttons.push_back(e);
        });
        // Each button, clicked where it stands, shows the screen it is named after in place of
        // this one.
        for (znFormDXElement* button : buttons) {
            ShowScreen(screen.c_str());
            Settle();
            ClickAt(button);
            EXPECT_TRUE(Shown(button->m_Name.c_str())) << screen << " -> " << button->m_Name;
            EXPECT_TRUE(!Visible(form) || form == g_CurrentScreen) << screen << " stays";
            EXPECT_TRUE(Visible(g_FormManager.GetForm("BackGround")));
            if (reached.insert(button->m_Name).second) todo.push_back(button->m_Name);
        }
    }
    for (const char* screen :
         {"selectstage", "options", "highscores", "extras", "attributes", "credits", "debug",
          "stagemeadow", "stagefarm", "stagecowboys", "stageknights"})
        EXPECT_TRUE(reached.count(screen)) << screen;

    // The screens the game shows by itself, and the pages reached above, hold the rest.
    for (const std::string& file : FormFiles()) {
        znFormDX* form = g_FormManager.GetForm(file.c_str());
        if (!form) continue;
        Walk(form, [&](znFormDXElement* e) {
            names.insert(e->m_Name);
            if (!e->m_UserData.String().empty()) commands.insert(e->m_UserData.String());
        });
    }
    for (const char* name :
         {"quickstart", "exit", "prevpage", "nextpage", "localscores", "bg", "camera", "mirror",
          "shadow", "editor", "musicvolume", "soundvolume", "tessaquin", "tessaquinna"})
        EXPECT_TRUE(names.count(name)) << name;
    for (const char* command : {"SelectLevel", "Navigate", "FinishGame", "SelectBat", "OnlineScore",
                                "ApplyVideo", "ApplyRecord", "CloseAll", "Close"})
        EXPECT_TRUE(commands.count(command)) << command;
    EXPECT_EQ(g_FormManager.GetForm("personal")->m_Name, "personal\\bg");
    EXPECT_EQ(In("credits", "Names")->m_Kind, FDXK_TEXTBLOCK);
}

TEST_F(SampleScreens, TheGameStartsFromTheMainMenuTheStagesAndTheResumeData)
{
    struct Case {
        const char* form;
        const char* path;
        int maxLN, lastLevel, lastLives, lastScore;
        int level, lives, score;
    } cases[] = {
        {"mainmenu", "Panel/QuickStart", 2, 0, 0, 0, 2, 3, 0},
        {"mainmenu", "Panel/QuickStart", 2, 5, 2, 1200, 5, 2, 1200},  // resumed
        {"stagemeadow", "Panel/LevelsMap/3", 63, 0, 0, 0, 3, 3, 0},
        {"stageknights", "Panel/LevelsMap/63", 63, 5, 2, 1200, 63, 3, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.form) + "/" + c.path);
        g_GameState = GS_MENUS;
        g_MaxLN = c.maxLN;
        g_LastGLe = c.lastLevel;
        g_LastGLi = c.lastLives;
        g_LastGS = c.lastScore;
        ShowScreen(c.form);
        if (std::string(c.path) == "Panel/QuickStart") {
            EXPECT_EQ(In(c.form, c.path)->m_SourceText,
                      std::u16string(ScoreGetTextW(c.lastLevel ? "ResumeGame" : "QuickStart")));
        } else {
            EXPECT_FALSE(In(c.form, c.path)->m_Flags.Test(FDXF_DISABLED));
        }
        Click(c.form, c.path);
        EXPECT_EQ(g_GameState, GS_PLAYING);
        EXPECT_EQ(g_Level, c.level);
        EXPECT_EQ(ScoreGetLives(), c.lives);
        EXPECT_EQ(ScoreGetScore(), c.score);
    }
    // Levels beyond the progress stay shut.
    g_GameState = GS_MENUS;
    g_MaxLN = 2;
    ShowScreen("stagemeadow");
    EXPECT_TRUE(In("stagemeadow", "Panel/LevelsMap/3")->m_Flags.Test(FDXF_DISABLED));
    EXPECT_FALSE(In("stagemeadow", "Panel/LevelsMap/2")->m_Flags.Test(FDXF_DISABLED));
}

TEST_F(SampleScreens, TheOptionsSetTheGameAndTheVolumes)
{
    ShowScreen("Options");
    struct Option {
        const char* path;
        uint32_t bit;
    } options[] = {{"Opt/RightSmallPanel/Shadow", GF_SHADOW},
                   {"Opt/RightSmallPanel/Mirror", GF_MIRROR},
                   {"Opt/RightSmallPanel/Camera", GF_CAMERA_CENTRING},
                   {"Opt/RightSmallPanel/BG", GF_STILL_BACKGROUND}};
    for (const Option& o : options)
        for (bool on : {true, false, true}) {
            In("Options", o.path)->SetValue(znVariant(on));
            Click("Options", o.path);
            EXPECT_EQ(HasGameFlags(o.bit), on) << o.path;
        }

    BASS_SetConfig(BASS_CONFIG_GVOL_SAMPLE, 100);
    In("Options", "Opt/CenterSmallPanel/SoundVolume")->SetValue(znVariant(40));
    Event(In("Options", "Opt/CenterSmallPanel/SoundVolume"), FDXE_SLIDER_DRAG);
    EXPECT_EQ(BASS_GetConfig(BASS_CONFIG_GVOL_SAMPLE), 40u);
    // The slider's own "-" button steps it and the music follows.
    znFormDXElement* music = In("Options", "Opt/CenterSmallPanel/MusicVolume");
    ASSERT_NE(music, nullptr);
    music->SetValue(znVariant(30));
    znFormDXElement* minus = music->FindElement("-");
    ASSERT_NE(minus, nullptr);
    Event(minus, FDXE_CLICK);
    const DWORD stepped = DWORD(music->GetValue().GetInt());
    EXPECT_EQ(BASS_GetConfig(BASS_CONFIG_GVOL_STREAM), stepped);
    EXPECT_EQ(BASS_GetConfig(BASS_CONFIG_GVOL_MUSIC), stepped);

    // The bat picker marks the chosen skin.
    Click("Options", "Panel/Metall-Raketka-Blue.jpg");
    EXPECT_EQ(g_BatTexture, "metall-raketka-blue.jpg");
    EXPECT_TRUE(In("Options", "Panel/Metall-Raketka-Blue.jpg")->m_Flags.Test(FDXF_DISABLED));
    EXPECT_FALSE(In("Options", "Panel/Metall-Raketka-Red.jpg")->m_Flags.Test(FDXF_DISABLED));

    // Applying the mode shown keeps it and goes back to the main menu.
    const int before = g_VideoMode = g_pDirect3D->GetCurrentMode();
    znFormDXElement* apply = WithCommand("Options", "ApplyVideo");
    ASSERT_NE(apply, nullptr);
    Event(apply, FDXE_CLICK);
    EXPECT_EQ(g_VideoMode, before);
    EXPECT_TRUE(Shown("mainmenu"));
}

TEST_F(SampleScreens, TheScorePagesTheOnlineTablesAndARecord)
{
    zn::test::ScoreService service(kScoreDefaultKey);
    // The game's own score settings, pointed at the test's service.
    std::string settings = zn::test::ReadFile(m_Game / "info.xml");
    settings = std::regex_replace(settings, std::regex("HomeSite=\"[^\"]*\""),
                                  "HomeSite=\"" + service.host() + "\"");
    const auto path = m_Dir.Write("info.xml", settings);
    ASSERT_EQ(ScoreReadSettings(path.string().c_str()), S_OK);

    for (int i = 0; i < 10; ++i) StoreLocalRecord("P" + std::to_string(i), 100 * (i + 1));
    ShowScreen("highscores");
    EXPECT_TRUE(In("highscores", "Panel/PrevPage")->m_Flags.Test(FDXF_INVISIBLE));
    Click("highscores", "Panel/NextPage");
    EXPECT_EQ(g_ScorePage, 7);
    Click("highscores", "Panel/PrevPage");
    EXPECT_EQ(g_ScorePage, 0);

    // Each online button asks for the table of its time span and shows the wait.
    for (const char* span : {"86400", "2073600", "8294400"}) {
        const size_t before = service.queries().size();
        Click("highscores", (std::string("Panel/") + span).c_str());
        EXPECT_FALSE(In("highscores", "Panel/PleaseWait")->m_Flags.Test(FDXF_INVISIBLE));
        ASSERT_TRUE(zn::scores::testing::WaitForRequests(5000));
        ASSERT_EQ(service.queries().size(), before + 1);
        EXPECT_EQ(service.queries().back().fields.at("timeago"), span);
    }
    // The local button brings the local table back.
    g_ScoreTable.Truncate(0);
    Click("highscores", "Panel/LocalScores");
    EXPECT_EQ(g_ScoreTable.Count(), 10);
    EXPECT_EQ(g_ScoreTable.First(), 1000);

    // A record entered goes into the local table and the table shows.
    ScoreResetCounters(3, 5000);
    ShowScreen("entername");
    In("entername", "Panel/Name")->SetValue(znVariant(std::string("Ann")));
    znFormDXElement* ok = WithCommand("entername", "ApplyRecord");
    ASSERT_NE(ok, nullptr);
    Event(ok, FDXE_CLICK);
    EXPECT_TRUE(Shown("highscores"));
    EXPECT_EQ(g_ScoreTable.First(), 5000);

    // At the end of the game the record is asked for while the table has room or the score
    // beats its lowest; otherwise the button's own screen follows.
    g_GameState = GS_MENUS;
    ShowScreen("EndGame");
    znFormDXElement* finish = WithCommand("EndGame", "FinishGame");
    ASSERT_NE(finish, nullptr);
    ScoreResetCounters(3, 10);
    Event(finish, FDXE_CLICK);
    EXPECT_TRUE(Shown("entername"));
    g_ScoreTable.Truncate(0);
    for (int i = 0; i < 100; ++i) g_ScoreTable.Add(1000 + i);
    ShowScreen("EndGame");
    Event(finish, FDXE_CLICK);
    EXPECT_TRUE(Shown(finish->m_Name.c_str())) << finish->m_Name;
    ScoreResetCounters(3, 7000);
    ShowScreen("EndGame");
    Event(finish, FDXE_CLICK);
    EXPECT_TRUE(Shown("entername"));
}

TEST_F(SampleScreens, TheLogoSwapsUnderThePointerAndOpensTheGamesSite)
{
    std::vector<std::vector<std::string>> launched;
    zn::win32::SetSpawnHook([&](const std::vector<std::string>& argv, const std::string&) {
        launched.push_back(argv);
        return true;
    });
    ShowScreen("MainMenu");
    znFormDXElement* logo = In("mainmenu", "Tessaquin");
    znFormDXElement* lit = In("mainmenu", "TessaquinNA");
    ASSERT_TRUE(logo->m_Texture && lit->m_Texture);
    EXPECT_FALSE(logo->m_Flags.Test(FDXF_INVISIBLE));
    EXPECT_TRUE(lit->m_Flags.Test(FDXF_INVISIBLE));
    Event(logo, FDXE_MOUSE_ENTER);
    EXPECT_TRUE(logo->m_Flags.Test(FDXF_INVISIBLE));
    EXPECT_FALSE(lit->m_Flags.Test(FDXF_INVISIBLE));
    Event(lit, FDXE_CLICK);
    ASSERT_EQ(launched.size(), 1u);
    EXPECT_EQ(launched[0].back(), "https://example.org/");
    Event(lit, FDXE_MOUSE_LEAVE);
    EXPECT_FALSE(logo->m_Flags.Test(FDXF_INVISIBLE));
    EXPECT_TRUE(lit->m_Flags.Test(FDXF_INVISIBLE));
}

TEST_F(SampleScreens, ExitPostsTheQuit)
{
    MSG msg;
    while (PeekMessageA(&msg, nullptr, 0, 0, PM_REMOVE)) {}
    ShowScreen("MainMenu");
    Click("mainmenu", "Panel/Exit");
    bool quit = false;
    while (PeekMessageA(&msg, nullptr, 0, 0, PM_REMOVE)) quit |= msg.message == WM_QUIT;
    EXPECT_TRUE(quit);
}

TEST_F(SampleScreens, TheDebugPageCommandsLeaveNoFormShowing)
{
    IDirect3DDevice8* device = g_pDirect3D->GetDevice();
    for (const char* command : {"Panel/Editor", "Panel/Hide", "Panel/HideAll"}) {
        SCOPED_TRACE(command);
        device->SetTextureStageState(0, D3DTSS_MINFILTER, D3DTEXF_LINEAR);
        ShowScreen("debug");
        ASSERT_TRUE(Shown("debug"));
        Click("debug", command);
        EXPECT_EQ(g_CurrentScreen, nullptr);
        Settle();
        EXPECT_EQ(g_FormManager.VisibleFormCount(), 0u);
        DWORD filter = 0;
        device->GetTextureStageState(0, D3DTSS_MINFILTER, &filter);
        // Only the editor's command draws textures unfiltered.
        EXPECT_EQ(filter, std::string(command) == "Panel/Editor" ? DWORD(D3DTEXF_POINT)
                                                                 : DWORD(D3DTEXF_LINEAR));
    }
}

TEST_F(SampleScreens, TheEndOfATextAnimationAndThePressOnTheIntroPageFadeTheMusic)
{
    StartSampleMusic();
    ShowScreen("credits");
    Event(In("credits", "Names"), FDXE_ANIMATION_STEP);
    EXPECT_EQ(g_CurrentScreen, nullptr);
    EXPECT_LT(MusicVolumeAfter(400), 90u);

    ASSERT_NE(g_SoundManager.PlayMusic("Intro"), 0u);
    EXPECT_EQ(MusicVolumeAfter(50), 100u);
    znFormDX* intro = g_FormManager.GetForm("personal");
    ASSERT_TRUE(g_FormManager.ShowForm(intro, true));
    Event(intro->FindElement("Picture"), FDXE_PRESS);
    EXPECT_LT(MusicVolumeAfter(400), 90u);
    g_SoundManager.StopMusic();
}
