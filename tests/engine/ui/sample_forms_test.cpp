// The sample game's forms read by the form manager from the built game folder: every file loads
// whole with its images, holds the elements the game's screens look up, the intro plays to its
// end by itself and at clicks, and the main menu shows, follows the pointer and reports a click.
#include "tests/engine/ui/form_fixture.h"

#include <gtest/gtest.h>
#include <tinyxml.h>

#include <filesystem>
#include <functional>
#include <set>

#include "engine/core/language_manager.h"
#include "engine/core/text.h"
#include "engine/ui/form_kinds.h"

namespace {

using zn::test::FormScene;
namespace fs = std::filesystem;

// The elements of a form file's entry the reader keeps: named, of a known tag, with every
// ancestor kept.
int KeptElements(const TiXmlElement* xml)
{
    // Returning 0 here drops the whole branch: a named button inside an unnamed panel is never
    // reached, so it is not counted either. This matches the reader, which leaves such a branch
    // out of the loaded tree.
    if (!xml->Attribute("name") || znFormDXManager::TagToKind(xml->Value()) < 0) return 0;
    int n = 1;
    for (const TiXmlElement* c = xml->FirstChildElement(); c; c = c->NextSiblingElement())
        n += KeptElements(c);
    return n;
}

// Counts the element itself and everything below it, so that a loaded tree can be set against
// KeptElements of its file entry. The two numbers agree only if the reader kept exactly the
// entries that function expects.
int CountTree(const znFormDXElement* e)
{
    int n = 1;
    for (const znFormDXElement* c : e->m_Children) n += CountTree(c);
    return n;
}

// Visits the parent before its children, in the order of m_Children. The root is visited too, so
// checks made through this also cover the form itself.
void Walk(znFormDXElement* e, const std::function<void(znFormDXElement*)>& visit)
{
    visit(e);
    for (znFormDXElement* c : e->m_Children) Walk(c, visit);
}

// Gives each test its own scene with the sample game folder already read. The tests then ask the
// form manager for forms by name and move time on with Frames.
class SampleForms : public ::testing::Test {
protected:
    SampleForms() : scene(800, 600), language(&scene.charSet) {}
    void SetUp() override
    {
        game = zn::test::SampleGameDir();
        // The marker file tells whether the game folder was built. Without it, or without a device
        // or font, the test is skipped rather than failed, and its body does not run.
        if (!fs::exists(game / "Data/Textures/menu/.written"))
            GTEST_SKIP() << "the sample game is not built";
        if (!scene.Ready()) GTEST_SKIP() << "no device or no DejaVu font";
        // Past the skips above, a folder that cannot be read is a real failure, and a fatal one in
        // SetUp keeps the test body from running.
        ASSERT_TRUE(scene.ReadGameFolder(game, language));
        for (DWORD& filter : scene.manager.m_SpriteFilters) filter = D3DTEXF_LINEAR;
    }
    // Fonts take in the characters the texts brought.
    void RebuildFonts()
    {
        // Frames does not do this here, so a test calls it once after its forms are loaded and
        // before it draws their text.
        if (scene.charSet.TestAndClearChanged(true)) scene.fonts.SetDevice(scene.window.device);
    }
    // Each step moves the manager on by a fixed 17 ms, whatever the real clock says, so 30 frames
    // are 510 ms of form time.
    void Frames(int n)
    {
        for (int i = 0; i < n; ++i) {
            scene.manager.Update(17);
            scene.DrawFrame();
        }
    }
    // Both times are in milliseconds. The fade is the length of one fade, and a slide has two of
    // them, in and out.
    struct Slide {
        int show, fade;
    };
    // The slides of the sample intro file.
    std::vector<Slide> IntroSlides() const
    {
        std::vector<Slide> slides;
        TiXmlDocument doc;
        // A file that does not load gives an empty list, so the caller has to check for that
        // before working out times from it.
        if (!doc.LoadFile((game / "Data/Menu/intro.xml").string().c_str())) return slides;
        for (const TiXmlElement* e = doc.RootElement()->FirstChildElement("slide"); e;
             e = e->NextSiblingElement("slide")) {
            // The zeros matter: the queries below leave the value alone when the attribute is
            // missing.
            Slide slide{0, 0};
            e->QueryIntAttribute("show_time_msec", &slide.show);
            e->QueryIntAttribute("fade_time_msec", &slide.fade);
            slides.push_back(slide);
        }
        return slides;
    }
    // Frames until the intro is over (at most limit); how many it took.
    int PlayToEnd(int limit, int clickEvery)
    {
        int frames = 0;
        // The limit keeps an intro that never ends from hanging the test, so callers check
        // FDXM_INTRO afterwards to tell a finished intro from a spent limit.
        while (scene.manager.m_Flags.Test(FDXM_INTRO) && frames < limit) {
            Frames(1);
            ++frames;
            // Clicks fall on a fixed beat counted from the start of this call, not from the start
            // of a slide: with 40 they come after frames 40, 80, 120. Zero means no clicks. The
            // point is the middle of the 800 by 600 window.
            if (clickEvery > 0 && frames % clickEvery == 0) scene.Click(400, 300);
        }
        return frames;
    }

    fs::path game;
    FormScene scene;
    znLanguageManager language;
};

TEST_F(SampleForms, EveryFormFileLoadsWholeWithItsImages)
{
    int forms = 0, cursors = 0, intros = 0;
    for (const auto& entry : fs::directory_iterator(game / "Data/Menu")) {
        if (entry.path().extension() != ".xml") continue;
        const std::string file = entry.path().stem().string();
        TiXmlDocument doc;
        ASSERT_TRUE(doc.LoadFile(entry.path().string().c_str())) << file;
        const TiXmlElement* root = doc.RootElement();
        // The intro has no forms to fetch by name; it is only counted here and is played after the
        // loop.
        if (std::string(root->Value()) == "intro") {
            ++intros;
            continue;
        }
        ASSERT_STREQ(root->Value(), "forms") << file;
        for (const TiXmlElement* e = root->FirstChildElement(); e; e = e->NextSiblingElement()) {
            // A form's full name is its file's stem, a backslash and its own name, as in
            // Cursors\Default.
            const std::string path = file + "\\" + e->Attribute("name");
            znFormDXElement* loaded = nullptr;
            if (std::string(e->Value()) == "cursor") {
                loaded = scene.manager.SetCursor(path.c_str());
                ++cursors;
            } else {
                loaded = scene.manager.GetForm(path.c_str());
                ++forms;
            }
            ASSERT_NE(loaded, nullptr) << path;
            // Compares the loaded tree with a count taken straight from the XML, so an element the
            // reader dropped shows up even if no other test looks for it.
            EXPECT_EQ(CountTree(loaded), KeptElements(e)) << path << ": elements left out";
            EXPECT_TRUE(loaded->IsReady()) << path << ": an image is missing";
            Walk(loaded, [&](znFormDXElement* x) {
                if (!x->m_ImageName.empty()) {
                    EXPECT_NE(x->m_Texture, nullptr) << path << " " << x->m_ImageName;
                }
            });
        }
    }
    // Only a lower bound, so new pages can be added without touching the test, while the cursor
    // and the intro must each be there exactly once.
    EXPECT_GE(forms, 15);
    EXPECT_EQ(cursors, 1);
    EXPECT_EQ(intros, 1);
    EXPECT_TRUE(scene.manager.PlayIntro("intro"));
    EXPECT_EQ(scene.manager.m_Slides.size(), IntroSlides().size());
}

TEST_F(SampleForms, TheScreensHoldWhatTheGameLooksUp)
{
    // The paths each screen must answer to. An empty list asks only that the form itself loads.
    // Lookups ignore case: Panel/QuickStart finds the element whose m_Name is quickstart.
    const struct {
        const char* form;
        std::vector<const char*> paths;
    } screens[] = {
        {"MainMenu", {"Panel/QuickStart", "Tessaquin", "TessaquinNA", "Panel/Exit"}},
        {"Options",
         {"Opt/LeftSmallPanel/VideoMode", "Opt/CenterSmallPanel/MusicVolume",
          "Opt/CenterSmallPanel/SoundVolume", "Opt/RightSmallPanel/Shadow",
          "Opt/RightSmallPanel/Mirror", "Opt/RightSmallPanel/Camera", "Opt/RightSmallPanel/BG",
          "Panel/Metall-Raketka-Red.jpg", "Panel/Metall-Raketka-Blue.jpg",
          "Panel/Metall-Raketka-Yellow.jpg"}},
        {"highscores",
         {"Panel/PleaseWait", "Panel/PleaseWaitA", "Panel/LocalScores", "Panel/LeftCaption",
          "Panel/86400", "Panel/2073600", "Panel/8294400", "Panel/PrevPage", "Panel/NextPage"}},
        {"entername", {"Panel/Name", "panel/score"}},
        {"gameover", {"Panel/Name", "panel/score"}},
        {"selectstage",
         {"Panel/MapSmall/StageFarm", "Panel/MapSmall/StageCowboys",
          "Panel/MapSmall/StageKnights"}},
        {"Loading", {"Progress", "Logo"}},
        {"BackGround", {}},
        {"EndGame", {}},
    };
    // Gathers the user data strings over all the screens in the table. Being a set, it counts a
    // command as 0 or 1 however many buttons carry it, so the check below asks only that it occurs
    // somewhere.
    std::set<std::string> commands;
    for (const auto& screen : screens) {
        znFormDX* form = scene.manager.GetForm(screen.form);
        ASSERT_NE(form, nullptr) << screen.form;
        for (const char* path : screen.paths)
            EXPECT_NE(form->FindElement(path), nullptr) << screen.form << "/" << path;
        Walk(form, [&](znFormDXElement* e) {
            const std::string data = e->m_UserData.GetString();
            if (data.empty()) return;
            commands.insert(data);
            // A screen button shows the screen its name names: that screen's file exists.
            if (data == "Navigate" || data == "FinishGame") {
                EXPECT_NE(scene.manager.GetForm(e->m_Name.c_str()), nullptr) << e->m_Name;
            }
        });
        // Sound names are looked up as written; the sound list's are lower case.
        Walk(form, [&](znFormDXElement* e) {
            for (const std::string& sound : e->m_Sounds)
                EXPECT_EQ(sound, ToLowerCopy(sound)) << e->m_Name;
        });
    }
    for (const char* command :
         {"Navigate", "ApplyVideo", "ApplyRecord", "FinishGame", "SelectBat", "OnlineScore"})
        EXPECT_EQ(commands.count(command), 1u) << command;
    EXPECT_EQ(scene.manager.GetForm("mainmenu")->FindElement("Panel/QuickStart")->m_Kind,
              FDXK_BUTTON);
    EXPECT_EQ(scene.manager.GetForm("Options")->FindElement("Opt/LeftSmallPanel/VideoMode")->m_Kind,
              FDXK_LIST);
    EXPECT_EQ(scene.manager.GetForm("Loading")->FindElement("Progress")->m_Kind, FDXK_PROGRESS);
    EXPECT_EQ(scene.manager.GetForm("Loading")->m_FadeTime, 0.0f);
    // The file's name alone is enough to get its form, and the form's m_Name is still the full
    // one, here with a form called bg.
    EXPECT_EQ(scene.manager.GetForm("personal")->m_Name, "personal\\bg");

    // Every level has its button on the stage that holds it, by its index.
    int levels = 0;
    // The level number runs on from stage to stage, so the order of this list matters: if the
    // first stage held buttons 0 to 5, the first button of the next would have to be named 6.
    for (const char* stage : {"StageMeadow", "StageFarm", "StageCowboys", "StageKnights"}) {
        znFormDX* form = scene.manager.GetForm(stage);
        ASSERT_NE(form, nullptr) << stage;
        znFormDXElement* map = form->FindElement("Panel/LevelsMap");
        ASSERT_NE(map, nullptr) << stage;
        for (znFormDXElement* button : map->m_Children) {
            EXPECT_EQ(button->m_UserData.GetString(), std::string("SelectLevel"));
            EXPECT_EQ(button->m_Name, std::to_string(levels++));
        }
    }
    TiXmlDocument list;
    ASSERT_TRUE(list.LoadFile((game / "Data/Levels/levels.xml").string().c_str()));
    int listed = 0;
    for (const TiXmlElement* e = list.RootElement()->FirstChildElement("level"); e;
         e = e->NextSiblingElement("level"))
        ++listed;
    // The buttons were numbered from 0 without gaps, so equal totals mean that no listed level
    // lacks its button and no button points past the list.
    EXPECT_EQ(levels, listed);
}

TEST_F(SampleForms, TheIntroEndsByItselfAndSoonerAtClicks)
{
    const std::vector<Slide> slides = IntroSlides();
    ASSERT_FALSE(slides.empty());
    int total = 0, fades = 0;
    for (const Slide& slide : slides) {
        // A slide with 1000 ms of show and 500 ms of fade takes 2000 ms in all. The fades are also
        // summed once per slide, for the clicked run below, where only the fade out is allowed
        // for.
        total += slide.show + 2 * slide.fade;
        fades += slide.fade;
    }
    ASSERT_TRUE(scene.manager.PlayIntro("intro"));
    RebuildFonts();
    Frames(30);
    zn::test::SaveBackBuffer(scene.window.device,
                             (fs::path(ZN_BINARY_DIR) / "forms-intro.png").string());
    EXPECT_FALSE(scene.Ink().empty());
    // Each slide stays for its show time between its fades, a few frames between slides.
    const int alone = 30 + PlayToEnd(5000, 0);
    EXPECT_GE(alone * 17, total);
    // The slack is five frames, 85 ms, for each slide, since fades and show times end on whole
    // frames.
    EXPECT_LE(alone * 17, total + 17 * 5 * int(slides.size()));
    EXPECT_FALSE(scene.manager.m_Flags.Test(FDXM_INTRO));
    scene.DrawFrame();
    EXPECT_TRUE(scene.manager.m_Visible.empty());

    // A click every 40 frames ends each slide: its fade out follows at once.
    scene.RouteToManager();
    ASSERT_TRUE(scene.manager.PlayIntro("intro"));
    const int clicked = PlayToEnd(5000, 40);
    EXPECT_LT(clicked, alone);
    // Each slide may wait up to 40 frames for the next click, then fade out, with three frames to
    // spare. Three slides with 500 ms fades would give 2040 + 1500 + 153 = 3693 ms.
    EXPECT_LE(clicked * 17, int(slides.size()) * 40 * 17 + fades + 17 * 3 * int(slides.size()));
    EXPECT_FALSE(scene.manager.m_Flags.Test(FDXM_INTRO));
}

// What the game's handler heard.
struct Heard {
    static void Record(znFormDXElement* root, znFormDXElement* e, int code, void* user)
    {
        // The manager's callback is a plain function, so the object comes in through the user
        // pointer. An event without a root is kept with an empty root name.
        static_cast<Heard*>(user)->events.push_back({root ? root->m_Name : "", e->m_Name, code});
    }
    struct Event {
        std::string root, element;
        int code;
    };
    std::vector<Event> events;
    // Looks at the element's name and the code only; the root has to be checked separately.
    bool Has(const std::string& element, int code) const
    {
        for (const Event& e : events)
            if (e.element == element && e.code == code) return true;
        return false;
    }
};

TEST_F(SampleForms, TheMainMenuShowsFollowsThePointerAndReportsClicks)
{
    Heard heard;
    // Set before any form is shown, so that no event is missed.
    scene.manager.m_Callback = &Heard::Record;
    scene.manager.m_CallbackUser = &heard;
    scene.manager.m_Flags.Set(FDXM_KEEP_SYSTEM_CURSOR, true);
    ASSERT_NE(scene.manager.SetCursor("Cursors\\Default"), nullptr);
    ASSERT_TRUE(scene.manager.ShowFormByName("BackGround", true));
    ASSERT_TRUE(scene.manager.ShowFormByName("MainMenu", true));
    RebuildFonts();
    znFormDX* menu = scene.manager.GetForm("MainMenu");
    znFormDXElement* start = menu->FindElement("Panel/QuickStart");
    // While the form fades in its colours are still mixed with what lies behind, and the pixel
    // checks below need the final ones.
    Frames(30);  // past the fade

    // The button shows its normal face over the panel, left of its text.
    const znRect r = start->m_ScreenRect;
    const int faceX = int(r.x0) + 10, faceY = int(r.CentreY());
    scene.RouteToManager();
    // Moves the pointer well away from the button first, so that the pixel read next is the normal
    // face.
    scene.MouseMove(20, 20);
    Frames(1);
    const D3DCOLOR normal = scene.Pixel(faceX, faceY);
    // The lowest byte of the colour is blue and bits 16 to 23 are red.
    EXPECT_GT(normal & 0xFF, (normal >> 16) & 0xFF);  // blue
    // The pointer stands ten pixels to the right of the sampled pixel. The cursor's rectangle
    // starts at the pointer, so it does not cover the pixel being compared.
    const int x = int(r.x0) + 20, y = int(r.y0) + 20;
    scene.MouseMove(x, y);
    Frames(1);
    EXPECT_TRUE(start->m_Flags.Test(FDXF_HOVER));
    EXPECT_TRUE(heard.Has("quickstart", FDXE_MOUSE_ENTER));
    const D3DCOLOR hover = scene.Pixel(faceX, faceY);
    EXPECT_GT(hover & 0xFF, normal & 0xFF);  // the lighter hover frame
    // The pointer's tip is where the mouse is.
    EXPECT_FLOAT_EQ(scene.manager.m_ActiveCursor->m_ScreenRect.x0, float(x));
    EXPECT_FLOAT_EQ(scene.manager.m_ActiveCursor->m_ScreenRect.y0, float(y));
    zn::test::SaveBackBuffer(scene.window.device,
                             (fs::path(ZN_BINARY_DIR) / "forms-mainmenu.png").string());

    scene.Click(x, y);
    EXPECT_TRUE(heard.Has("quickstart", FDXE_PRESS));
    // Fatal, because the loop below would pass without checking anything if no click had been
    // heard.
    ASSERT_TRUE(heard.Has("quickstart", FDXE_CLICK));
    for (const Heard::Event& e : heard.events)
        if (e.element == "quickstart" && e.code == FDXE_CLICK) {
            // The root is the form's full name in lower case, file and form, not the panel the
            // button stands on.
            EXPECT_EQ(e.root, "mainmenu\\mainmenu");
        }
    // The other buttons say what they do by their names and user data.
    const znRect exit = menu->FindElement("Panel/Exit")->m_ScreenRect;
    scene.Click(int(exit.CentreX()), int(exit.CentreY()));
    EXPECT_TRUE(heard.Has("exit", FDXE_CLICK));
}

TEST_F(SampleForms, TheExtrasScreenHoldsEveryKind)
{
    znFormDX* form = scene.manager.GetForm("extras");
    ASSERT_NE(form, nullptr);
    std::set<int> kinds;
    Walk(form, [&](znFormDXElement* e) { kinds.insert(e->m_Kind); });
    // A set holds each kind once, so its size reaches FDXK_COUNT only when no kind is missing from
    // the page. A new kind therefore needs an element on this form.
    EXPECT_EQ(kinds.size(), size_t(FDXK_COUNT));
    EXPECT_EQ(form->FindElement("Panel/Volume/Value")->m_Text, u"0");
    EXPECT_TRUE(form->FindElement("Panel/Scores")->m_Flags.Test(FDXF_LIST_SLIDER));
    EXPECT_TRUE(form->FindElement("Panel/Locked")->m_Flags.Test(FDXF_DISABLED));
    EXPECT_EQ(form->FindElement("Panel/Counter")->m_IntValue, 1203);
    scene.manager.ShowForm(form, true);
    Frames(30);
    EXPECT_FALSE(scene.Ink().empty());
}

}  // namespace
