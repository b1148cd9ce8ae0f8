/*
 * Moves values between the game's state and the forms, which are looked up by name in the form
 * manager and filled through element paths. BuildOptionsForm has to run before other form lookups
 * that rely on the menu folder, since it sets the folder's root. The high-score functions share
 * g_ScoreTable and g_ScorePage: a reply refills the table, then the page buttons are worked out
 * again. ShowLoadingProgress keeps its form in g_LoadingForm between calls and draws its own
 * frame.
 */
#include "app/options_screens.h"

#include <string>

#include "app/options_values.h"
#include "app/score_screen.h"
#include "app/screens.h"
#include "engine/ui/form.h"
#include "engine/ui/form_manager.h"
#include "game/presentation/direct3d.h"
#include "game/render/render_frame.h"
#include "game/state/game_state.h"
#include "platform/bass/bass.h"
#include "scores/score.h"
#include "scores/score_table.h"

znFormDX* g_LoadingForm = nullptr;

namespace {

const char kModeList[] = "Opt/LeftSmallPanel/VideoMode";

void FillModeList(znFormDX* options)
{
    if (!g_pDirect3D) return;
    for (int i = 0; i < g_pDirect3D->GetModeCount(); ++i)
        options->SetValueByPath(kModeList, znVariant(ModeListText(g_pDirect3D->GetMode(i))));
    // Modes of one size and depth share one item, so an index into the mode list is no index
    // into the items: the current mode is selected by its own text.
    const int current = g_pDirect3D->GetCurrentMode();
    // The current mode can lie outside the list, and then no item is selected.
    if (current >= 0 && current < g_pDirect3D->GetModeCount())
        options->SetValueByPath(kModeList, znVariant(ModeListText(g_pDirect3D->GetMode(current))));
}

}  // namespace

int BuildOptionsForm()
{
    // The order matters: the root goes to the game folder first so that "Data/Menu" is found from
    // there, and then Data/Menu itself becomes the root, before the first GetForm below.
    znFolder& folder = g_FormManager.m_FormsFolder;
    folder.SetRoot(g_GameFolder);
    folder.ChangeDirA("Data/Menu");
    folder.SetRootToCurrent();
    if (znFormDX* options = g_FormManager.GetForm("Options")) {
        FillModeList(options);
        // The sliders get BASS's own global volume numbers without scaling, so their range has to
        // match that of BASS.
        options->SetValueByPath("Opt/CenterSmallPanel/MusicVolume",
                                znVariant(int(BASS_GetConfig(BASS_CONFIG_GVOL_STREAM))));
        options->SetValueByPath("Opt/CenterSmallPanel/SoundVolume",
                                znVariant(int(BASS_GetConfig(BASS_CONFIG_GVOL_SAMPLE))));
        options->SetValueByPath("Opt/RightSmallPanel/Shadow", znVariant(HasGameFlags(GF_SHADOW)));
        options->SetValueByPath("Opt/RightSmallPanel/Mirror", znVariant(HasGameFlags(GF_MIRROR)));
        options->SetValueByPath("Opt/RightSmallPanel/Camera",
                                znVariant(HasGameFlags(GF_CAMERA_CENTRING)));
        options->SetValueByPath("Opt/RightSmallPanel/BG",
                                znVariant(HasGameFlags(GF_STILL_BACKGROUND)));
    }
    if (znFormDX* record = g_FormManager.GetForm("entername"))
        record->SetValueByPath("Panel/Name", znVariant(ScoreGetText("Player")));
    return 0;
}

void UpdateBatPicker(znFormDXElement* form)
{
    if (!form) return;
    for (const char* skin :
         {"Metall-Raketka-Red.jpg", "Metall-Raketka-Blue.jpg", "Metall-Raketka-Yellow.jpg"}) {
        const std::string path = std::string("Panel/") + skin;
        // Both outcomes are set, so a second call enables the skin chosen before as well as
        // disabling the new one. An element the form does not have is passed over.
        if (znFormDXElement* e = form->FindElement(path.c_str()))
            e->SetDisabled(e->IsNamed(g_BatTexture.c_str()));
    }
}

void UpdateScorePages()
{
    znFormDX* scores = g_FormManager.GetForm("highscores");
    if (!scores) return;
    znFormDXElement* prev = scores->FindElement("Panel/PrevPage");
    znFormDXElement* next = scores->FindElement("Panel/NextPage");
    const int count = g_ScoreTable.Count();
    auto show = [](znFormDXElement* e, bool visible) { visible ? ShowElement(e) : HideElement(e); };
    if (count == 0) {
        show(prev, false);
        show(next, false);
        return;
    }
    show(prev, g_ScorePage != 0);
    // g_ScorePage is the index of the first row shown, not a page number. If a page held 10 rows,
    // offset 10 in a table of 20 would give 20 < 20, so the next button goes.
    show(next, g_ScorePage + kScoreRowsPerPage < count);
}

void PollOnlineScores()
{
    // Read before the table changes: the waiting sign goes only with the reply.
    if (!ScoreGetTableReply()) return;
    if (znFormDX* scores = g_FormManager.GetForm("highscores"))
        HideElement(scores->FindElement("Panel/PleaseWait"));
    TakeOnlineScoreReply();
    // Has to follow the refill, because the buttons depend on the new row count.
    UpdateScorePages();
}

void ShowLoadingProgress(float fraction, const char* stageKey)
{
    // Only the first call of a loading run looks up and shows the form; later calls reuse the
    // pointer until the end clears it.
    if (!g_LoadingForm) {
        g_LoadingForm = g_FormManager.GetForm("Loading");
        g_FormManager.ShowFormByName("Loading", true);
    }
    if (g_LoadingForm) {
        // The bar runs from 0 to 10: 0.35 becomes 3.5, and anything from 1 up is held at 10.
        g_LoadingForm->SetValueByPath("Progress", znVariant(fraction < 1 ? fraction * 10 : 10.0f));
        znFormDXElement* logo = g_LoadingForm->FindElement("Logo");
        // Without a stage key the text of the previous stage stays.
        if (stageKey && *stageKey && logo)
            logo->SetText(std::u16string(ScoreGetTextW("Loading")) + u" " +
                          ScoreGetTextW(stageKey));
        // Drawn at once: the loading sequence holds the main loop, so no form update runs.
        if (IDirect3DDevice8* device = ClearTarget()) {
            if (SUCCEEDED(device->BeginScene())) {
                g_FormManager.DrawForms();
                device->EndScene();
            }
            // Present runs even when BeginScene failed, so the cleared target is still shown.
            device->Present(nullptr, nullptr, nullptr, nullptr);
        }
    }
    // Comes after the drawing, so the full bar is seen for one frame. Clearing the pointer lets a
    // later loading run start afresh.
    if (fraction >= 1) {
        g_FormManager.ShowFormByName("Loading", false);
        g_LoadingForm = nullptr;
    }
}
