// A form event may take several of OnFormEvent's steps: each step tests its own condition, in a
// fixed order, and every command of the click table is still tested after one matched.
#include "app/screens.h"

#include <cstdio>
#include <cstring>

#include "app/hud.h"
#include "app/options_screens.h"
#include "app/options_values.h"
#include "app/score_queries.h"
#include "app/score_screen.h"
#include "engine/core/text.h"
#include "engine/ui/form.h"
#include "engine/ui/form_manager.h"
#include "game/objects/rules.h"
#include "game/presentation/direct3d.h"
#include "game/presentation/skin_mesh.h"
#include "game/presentation/sound_manager.h"
#include "game/state/game_state.h"
#include "game/world/command_queue.h"
#include "platform/bass/bass.h"
#include "scores/score.h"
#include "scores/score_table.h"

// ShowScreen sets this pointer, and on the next switch it reads m_Name through it to hide the old
// screen. The form must therefore still exist by then.
znFormDX* g_CurrentScreen = nullptr;
// A skin's element name doubles as its texture file name, so SelectBat copies the name straight
// in. ApplyRecord reports this value even when no skin was picked, and the default counts then.
std::string g_BatTexture = "Metall-Raketka-Red.jpg";

namespace {

// Passes a null form on as a null element. Together with the null checks in HideElement,
// ShowElement and IsNamed, this lets callers name a form or element that may be absent without
// testing first.
znFormDXElement* Find(znFormDXElement* form, const char* path)
{
    return form ? form->FindElement(path) : nullptr;
}

void HideIn(znFormDXElement* form, const char* path) { HideElement(Find(form, path)); }

bool IsNamed(const znFormDXElement* e, const char* name) { return e && e->IsNamed(name); }

// A user-data command: the whole text, compared exactly.
bool IsCommand(const znFormDXElement* e, const char* command)
{
    return e && e->m_UserData.String() == command;
}

void FadeOutMusic()
{
    // Frequency (-1) and pan (-101) stay as they are; volume -2 slides to silence over 1000 ms and
    // then stops the channel. Without a current channel nothing happens.
    if (DWORD music = g_SoundManager.GetCurrentChannel())
        BASS_ChannelSlideAttributes(music, -1, -2, -101, 1000);
}

void EnableByProgress(znFormDXElement* element, int neededLevel)
{
    // The needed level itself is enough: with neededLevel 20, a g_MaxLN of 19 disables the element
    // and 20 enables it.
    if (element) element->SetDisabled(unsigned(g_MaxLN) < unsigned(neededLevel));
}

// Both logo images need a texture; a logo without one would leave an invisible hot spot.
void CheckMainMenuLogos()
{
    znFormDX* menu = g_FormManager.GetForm("mainmenu");
    znFormDXElement* logo = Find(menu, "Tessaquin");
    znFormDXElement* other = Find(menu, "TessaquinNA");
    if (!logo || !other || (logo->m_Texture && other->m_Texture)) return;
    // Both go, even if only one lacks its texture, because OnFormEvent swaps one for the other and
    // would bring the empty one into view.
    for (znFormDXElement* e : {logo, other}) {
        HideElement(e);
        e->SetDisabled(true);
    }
}

void PrepareScoreScreen()
{
    // The table is not reloaded here. The screen pages through whatever g_ScoreTable holds, which
    // after ApplyRecord is the local table with the new record in it.
    UpdateScorePages();
    znFormDX* scores = g_FormManager.GetForm("highscores");
    HideIn(scores, "Panel/PleaseWait");
    HideIn(scores, "Panel/PleaseWaitA");
    if (ScoreUseOnline() == 0)
        for (const char* path : {"Panel/LocalScores", "Panel/LeftCaption", "Panel/86400",
                                 "Panel/2073600", "Panel/8294400"})
            HideIn(scores, path);
}

void PrepareLevelButtons(znFormDX* screen)
{
    // Only direct children of the map are looked at. A button named "12" is open once g_MaxLN is
    // 12 or more; a name without a number reads as 0 and stays open, while a negative one turns
    // into a huge unsigned value and is disabled.
    if (znFormDXElement* map = Find(screen, "Panel/LevelsMap"))
        for (znFormDXElement* child : map->m_Children)
            if (IsCommand(child, "SelectLevel"))
                child->SetDisabled(unsigned(NameNumber(child->m_Name)) > unsigned(g_MaxLN));
}

int SliderVolume(const char* path)
{
    znFormDX* options = g_FormManager.GetForm("Options");
    // -1 stands for a missing options form. Callers must test for it before the cast to DWORD,
    // which would turn it into an enormous volume.
    return options ? options->GetValueByPath(path).GetInt() : -1;
}

void OpenWebsite()
{
    // At full length: a path cut to fit a buffer could name another file.
    const std::u16string path = g_GameFolder + u"\\website.url";
    // Without website.url in the game folder the click does nothing.
    if (GetFileAttributesW(path.c_str()) == INVALID_FILE_ATTRIBUTES) return;
    ShellExecuteW(nullptr, nullptr, path.c_str(), nullptr, nullptr, SW_SHOWNORMAL);
}

void ApplyVideo()
{
    znFormDX* options = g_FormManager.GetForm("Options");
    if (options && g_pDirect3D) {
        // Only a text value can be matched against the mode list; any other type leaves the mode
        // alone, and the main menu is shown all the same.
        const znVariant& value = options->GetValueByPath("Opt/LeftSmallPanel/VideoMode");
        if (value.GetType() == znVariant::kString || value.GetType() == znVariant::kWString) {
            const int mode = ModeFromListText(value.String(), *g_pDirect3D);
            if (mode >= 0) {
                // The choice is stored even when it equals the running mode, since g_VideoMode may
                // differ from it after a device was created in the fallback mode. The change
                // itself is only posted to the command queue, and only for a different mode.
                g_VideoMode = mode;
                if (mode != g_pDirect3D->GetCurrentMode())
                    g_CommandQueue.PostChangeVideoMode(mode, HasGameFlags(GF_FULLSCREEN), 0);
            }
        }
    }
    ShowScreen("MainMenu");
}

void ApplyRecord()
{
    znFormDX* form = g_FormManager.GetForm("entername");
    const int score = ScoreGetScore();
    // A score of 0 is neither stored nor sent, but the high-score screen still opens.
    if (form && score != 0) {
        std::string name;
        // Without the edit field the name stays empty, and StoreLocalRecord keeps the record as
        // "Unnamed".
        if (znFormDXElement* edit = form->FindElement("Panel/Name"))
            name = edit->GetValue().String();
        StoreLocalRecord(name, score);
        // The page may lie past the end of the local table after a long online one.
        g_ScorePage = 0;
        // The limit is exclusive: 50000 stays local, 50001 is sent. The local record is already
        // written by now, so it does not depend on the service.
        if (score > 50000 && ScoreUseOnline() != 0)
            ScoreSend(BuildRecordQuery(name, score, g_Level, BatTextureIndex(g_BatTexture),
                                       CurrentQueryStats())
                          .c_str());
    }
    ShowScreen("highscores");
}

void RequestOnlineScores(const znFormDXElement* element)
{
    if (ScoreUseOnline() == 0) return;
    // The button's name is the time span of the request: the one named "86400" passes 86400 as
    // timeAgo.
    const std::string query = BuildTableQuery(NameNumber(element->m_Name), CurrentQueryStats());
    g_ScorePage = 0;
    ScoreRequestTable(query.c_str());
    // The reply is not waited for here. The flag marks the request as open until
    // TakeOnlineScoreReply refills the table and clears it, or until ShowScreen switches screens.
    SetGameFlags(GF_ONLINE_PENDING);
    if (znFormDX* scores = g_FormManager.GetForm("highscores"))
        ShowElement(scores->FindElement("Panel/PleaseWait"));
}

// While false, the model keeps its own texture, although g_BatTexture already holds a default
// name.
bool g_BatSkinChosen = false;

// The chosen skin on the bat's model. Put on again as a game starts: a change of the video mode
// empties the model cache, and the model comes back with the texture its file names.
void ApplyBatSkin()
{
    if (!g_BatSkinChosen) return;
    IDirect3DDevice8* device = g_pDirect3D ? g_pDirect3D->GetDevice() : nullptr;
    if (CSkinMesh* bat = g_SkinMeshManager.Get("bat.x", device))
        bat->m_Root.SetTexture(g_BatTexture.c_str());
}

void SelectBat(znFormDXElement* root, const znFormDXElement* element)
{
    // Both globals must be set before ApplyBatSkin, which returns early without the flag and reads
    // the texture name from g_BatTexture.
    g_BatTexture = element->m_Name;
    g_BatSkinChosen = true;
    ApplyBatSkin();
    UpdateBatPicker(root);
}

void SetOption(uint32_t bit, const znFormDXElement* element)
{
    // The element's value holder is refilled by GetValue; the element itself is not changed.
    SetGameFlags(bit, const_cast<znFormDXElement*>(element)->GetValue().GetBool());
}

// Commands are recognised either by the element's name or by its user data. Since the tests go on
// after a match, no command may destroy e: the later ones still read it. The caller guarantees
// that e is not null.
void RunClickCommands(znFormDXElement* root, znFormDXElement* e)
{
    if (IsNamed(e, "QuickStart")) {
        ApplyBatSkin();
        // Resuming needs all three values; if one is 0, a new game starts at g_MaxLN. ShowScreen
        // picks the button's text by the same condition, so the two must change together.
        if (g_LastGLe != 0 && g_LastGLi != 0 && g_LastGS != 0)
            StartGame(g_LastGLe, g_LastGLi, g_LastGS);
        else
            StartGame(g_MaxLN, 3, 0);
    }
    if (IsCommand(e, "SelectLevel")) {
        ApplyBatSkin();
        StartGame(NameNumber(e->m_Name), 3, 0);
    }
    if (IsNamed(e, "Editor")) {
        ShowScreen("None");
        if (IDirect3DDevice8* device = g_pDirect3D ? g_pDirect3D->GetDevice() : nullptr) {
            device->SetTextureStageState(0, D3DTSS_MINFILTER, D3DTEXF_POINT);
            device->SetTextureStageState(0, D3DTSS_MAGFILTER, D3DTEXF_POINT);
            device->SetTextureStageState(0, D3DTSS_MIPFILTER, D3DTEXF_NONE);
        }
    }
    if (IsNamed(e, "Exit")) PostQuitMessage(0);
    if (IsNamed(e, "PrevPage")) {
        // Pages move in whole steps of seven rows, so from 7 it goes back to 0, and at 0 it stays,
        // never below.
        if (g_ScorePage > kScoreRowsPerPage - 1) g_ScorePage -= kScoreRowsPerPage;
        UpdateScorePages();
    }
    if (IsNamed(e, "NextPage")) {
        // Moves on only if the next page has at least one row: 15 rows allow starts at 0, 7 and
        // 14, while 14 rows stop at 7.
        if (g_ScorePage + kScoreRowsPerPage < g_ScoreTable.Count())
            g_ScorePage += kScoreRowsPerPage;
        UpdateScorePages();
    }
    if (IsNamed(e, "LocalScores")) {
        // The table is refilled before UpdateScorePages, since the online rows may have been more
        // or fewer than the local ones.
        ReloadLocalScores();
        g_ScorePage = 0;
        if (znFormDX* scores = g_FormManager.GetForm("highscores"))
            HideElement(scores->FindElement("Panel/PleaseWait"));
        UpdateScorePages();
    }
    if (IsCommand(e, "Navigate")) ShowScreen(e->m_Name.c_str());
    if (IsCommand(e, "FinishGame")) FinishGame(e->m_Name.c_str());
    if (IsCommand(e, "CloseAll") || IsCommand(e, "Close")) ShowScreen("None");
    if (IsCommand(e, "SelectBat")) SelectBat(root, e);
    if (IsCommand(e, "OnlineScore")) RequestOnlineScores(e);
    if (IsCommand(e, "ApplyVideo")) ApplyVideo();
    if (IsCommand(e, "ApplyRecord")) ApplyRecord();
    if (IsNamed(e, "BG")) SetOption(GF_STILL_BACKGROUND, e);
    if (IsNamed(e, "Camera")) SetOption(GF_CAMERA_CENTRING, e);
    if (IsNamed(e, "Mirror")) {
        SetOption(GF_MIRROR, e);
        // Choosing the mirror by hand, on or off, also ends GF_AUTO_QUALITY; the shadow option
        // below does the same.
        ClearGameFlags(GF_AUTO_QUALITY);
    }
    if (IsNamed(e, "Shadow")) {
        SetOption(GF_SHADOW, e);
        ClearGameFlags(GF_AUTO_QUALITY);
    }
}

bool NamedOrParentNamed(const znFormDXElement* e, const char* name)
{
    // Covers events that arrive from a direct child of the slider rather than from the slider
    // itself. The parent may be null, e may not.
    return IsNamed(e, name) || IsNamed(e->m_Parent, name);
}

}  // namespace

void HideElement(znFormDXElement* element)
{
    if (element) element->SetInvisible(true);
}

void ShowElement(znFormDXElement* element)
{
    if (element) element->SetInvisible(false);
}

int NameNumber(const std::string& name)
{
    int number = 0;
    // Reads leading digits and ignores what follows: "12b" gives 12, "Level3" gives 0.
    return std::sscanf(name.c_str(), "%d", &number) == 1 ? number : 0;
}

void ShowScreen(const char* name)
{
    const std::string screen = name ? name : "";
    if (g_HudBar) ClearBarIcons();
    // A menu never shows the hearts of a game that was left (by Escape or after the last
    // level); a new game sets them up again.
    if (screen != "None" && !IsPlaying() && g_LivesBar) ClearLifeIcons();
    if (screen == "mainmenu" || screen == "MainMenu") CheckMainMenuLogos();
    // The online rows stay on the high-score screen: whatever comes after it (the record check
    // at the end of a game above all) reads the local table.
    if (HasGameFlags(GF_SCORE_SCREEN) && screen != "highscores") ReloadLocalScores();
    // The flags change only after the test above, which needs GF_SCORE_SCREEN as the screen being
    // left set it. Both branches drop GF_ONLINE_PENDING, so no switch carries an open request
    // over.
    if (screen == "highscores") {
        PrepareScoreScreen();
        SetGameFlags(GF_SCORE_SCREEN);
        ClearGameFlags(GF_ONLINE_PENDING);
    } else {
        ClearGameFlags(GF_SCORE_SCREEN | GF_ONLINE_PENDING);
    }
    if (screen == "None") {
        g_FormManager.HideAll();
        g_CurrentScreen = nullptr;
        return;
    }
    g_FormManager.ShowFormByName("BackGround", true);
    // The old screen is hidden before the new one is shown. In the other order, showing the
    // current screen again would end with it hidden.
    if (g_CurrentScreen) g_FormManager.ShowFormByName(g_CurrentScreen->m_Name.c_str(), false);
    g_CurrentScreen = g_FormManager.GetForm(screen.c_str());
    g_FormManager.ShowFormByName(screen.c_str(), true);
    // A name without a form leaves no current screen: the old one is hidden, the background stays,
    // and the next switch has nothing to hide.
    if (!g_CurrentScreen) return;

    if (znFormDXElement* quick = g_CurrentScreen->FindElement("Panel/QuickStart")) {
        const bool resume = g_LastGLe != 0 && g_LastGLi != 0 && g_LastGS != 0;
        quick->SetText(ScoreGetTextW(resume ? "ResumeGame" : "QuickStart"));
    }
    if (screen == "entername" || screen == "gameover") {
        // The focus goes to the name field so that the player can type without clicking it first.
        if (znFormDXElement* edit = g_CurrentScreen->FindElement("Panel/Name"))
            g_CurrentScreen->SetFocus(edit);
        if (znFormDXElement* score = g_CurrentScreen->FindElement("panel/score")) {
            std::u16string text;
            ToWide(std::to_string(ScoreGetScore()), text, CP_ACP);
            score->SetText(text);
        }
    }
    UpdateBatPicker(g_CurrentScreen);
    if (screen == "selectstage") {
        EnableByProgress(g_CurrentScreen->FindElement("Panel/MapSmall/StageFarm"), 20);
        EnableByProgress(g_CurrentScreen->FindElement("Panel/MapSmall/StageCowboys"), 46);
        EnableByProgress(g_CurrentScreen->FindElement("Panel/MapSmall/StageKnights"), 63);
    }
    PrepareLevelButtons(g_CurrentScreen);
}

// Handles one event of element e inside the form root. A null root only disables the steps that
// look something up in it. Click commands run last, after the sounds and volume steps, because
// they may switch the screen.
void OnFormEvent(znFormDXElement* root, znFormDXElement* e, int event, void*)
{
    if (!e) return;
    // The logo swap: the hot logo shows while the mouse is over it.
    znFormDXElement* logo = Find(root, "Tessaquin");
    znFormDXElement* other = Find(root, "TessaquinNA");
    // The swap needs both logos. The one hidden is also disabled and the other enabled, so the
    // matching leave event then comes from TessaquinNA and swaps them back.
    if (event == FDXE_MOUSE_ENTER && IsNamed(e, "Tessaquin") && logo && other) {
        HideElement(logo);
        logo->SetDisabled(true);
        ShowElement(other);
        other->SetDisabled(false);
    }
    if (event == FDXE_MOUSE_LEAVE && IsNamed(e, "TessaquinNA") && logo && other) {
        ShowElement(logo);
        logo->SetDisabled(false);
        HideElement(other);
        other->SetDisabled(true);
    }
    if (event == FDXE_CLICK && IsNamed(e, "TessaquinNA")) OpenWebsite();
    // The end of a text animation ends the screen it plays on (the intro's story).
    if (event == FDXE_ANIMATION_STEP && e->IsKind(FDXK_TEXTBLOCK)) {
        ShowScreen("None");
        FadeOutMusic();
    }
    if (event == FDXE_PRESS && root && root->m_Name == "personal\\bg") FadeOutMusic();
    // m_VisualState indexes m_Sounds, so it is held to 0 to 4 before the lookup; a state with an
    // empty sound name is silent.
    if ((event == FDXE_PRESS || event == FDXE_MOUSE_ENTER) && e->m_VisualState >= 0 &&
        e->m_VisualState < 5 && !e->m_Sounds[e->m_VisualState].empty())
        g_SoundManager.PlaySoundStr(e->m_Sounds[e->m_VisualState], -101, false);
    const bool sliderEvent = event == FDXE_CLICK || event == FDXE_SLIDER_DRAG;
    if (sliderEvent && NamedOrParentNamed(e, "MusicVolume")) {
        const int v = SliderVolume("Opt/CenterSmallPanel/MusicVolume");
        if (v >= 0) {
            BASS_SetConfig(BASS_CONFIG_GVOL_STREAM, DWORD(v));
            BASS_SetConfig(BASS_CONFIG_GVOL_MUSIC, DWORD(v));
        }
    }
    if (sliderEvent && NamedOrParentNamed(e, "SoundVolume")) {
        const int v = SliderVolume("Opt/CenterSmallPanel/SoundVolume");
        if (v >= 0) BASS_SetConfig(BASS_CONFIG_GVOL_SAMPLE, DWORD(v));
        // The sample plays on a click only; while the slider is dragged the volume follows
        // silently instead of starting a sound at each drag event.
        if (event == FDXE_CLICK) g_SoundManager.PlaySound("test", -101, false);
    }
    if (event == FDXE_CLICK) RunClickCommands(root, e);
}
