// The screenshot sheet: the game started headless in the built sample game, every menu screen
// once the main menu is up, then one frame of each sample level once its bat has ridden in and
// served, each as a PNG for a person to look at.
//
//   screenshots [OUT_FOLDER [GAME_FOLDER]]
//
// The screens are shown as the menus' commands show them, and each level is started as a new
// game at that level, as the stage screens do.
#include <cstdio>
#include <filesystem>
#include <string>

#include "app/screens.h"
#include "game/objects/ball.h"
#include "game/objects/bat.h"
#include "game/objects/rules.h"
#include "game/world/game_object.h"
#include "game/world/physics_world.h"
#include "tests/e2e/game_driver.h"
#include "tests/support/test_support.h"

namespace fs = std::filesystem;
using namespace std::chrono_literals;
using zn::test::GameDriver;

namespace {

constexpr int kLevels = 12;
const char* const kScreens[] = {"options",   "highscores",   "selectstage",  "stagemeadow",
                                "stagefarm", "stagecowboys", "stageknights", "entername",
                                "gameover",  "endgame",      "extras"};

bool Served()
{
    const CBat* bat = CurrentBat();
    if (!bat || bat->m_State != BS_PLAYING || !g_Scene) return false;
    for (NxU32 i = 0; i < g_Scene->getNbActors(); ++i)
        if (CBall* ball = BallOf(g_Scene->getActors()[i]); ball && !ball->IsDying()) return true;
    return false;
}

}  // namespace

int main(int argc, char** argv)
{
    // The game runs in its own folder: the sheet's folder is taken from here first.
    const fs::path out =
        fs::absolute(argc > 1 ? fs::path(argv[1]) : fs::path(ZN_BINARY_DIR) / "screenshots");
    const fs::path game = fs::absolute(argc > 2 ? fs::path(argv[2]) : zn::test::SampleGameDir());
    std::error_code ec;
    fs::create_directories(out, ec);
    zn::test::TempDir scratch;
    fs::create_directories(scratch / "data");
    fs::create_directories(scratch / "run");
    fs::permissions(scratch / "run", fs::perms::owner_all);

    GameDriver d(out / "journal.txt", out);
    d.Until(
        "main menu", [] { return GameDriver::Screen("mainmenu") != nullptr; }, 3000);
    d.Frames(30);
    d.Capture("mainmenu");
    for (const char* screen : kScreens) {
        const std::string name = screen;
        d.Then("show " + name, [name] { ShowScreen(name.c_str()); });
        d.Frames(40);  // faded in
        d.Capture(name);
    }
    for (int level = 0; level < kLevels; ++level) {
        char name[16];
        std::snprintf(name, sizeof name, "level%02d", level + 1);
        d.Then(std::string("start ") + name, [level] { StartGame(level, 3, 0); });
        d.Until(
            std::string(name) + " served", [level] { return g_Level == level + 1 && Served(); },
            900);
        d.Frames(40);  // the effects under way
        d.Capture(name);
    }
    d.Then("quit", [] { PostQuitMessage(0); });
    d.Frames(60);
    const int code = d.Run(game,
                           {"SDL_VIDEODRIVER=offscreen", "SDL_AUDIODRIVER=dummy",
                            "XDG_DATA_HOME=" + (scratch / "data").string(),
                            "XDG_RUNTIME_DIR=" + (scratch / "run").string()},
                           600s);
    std::printf("%s\n", zn::test::ReadFile(out / "journal.txt").c_str());
    std::printf("screenshots in %s (exit %d)\n", out.string().c_str(), code);
    return code == 0 ? 0 : 1;
}
