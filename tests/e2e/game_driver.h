// The whole game run in a child process of the test, as the built program runs it (WinMain in
// a copy of the sample game, a fresh per-user folder), and played by a script: mouse and keys go
// in as SDL events, the way the window and mouse layers receive them, and every presented frame
// can be written out as a PNG for a person to look at.
//
// The script runs on the game's own thread, from an observer of the SDL events the message loop
// takes, one step per presented frame, so every injected press is seen by at least one pass.
// The game runs on the virtual clock: the main loop's idle Sleep moves it on, and while the intro
// plays every frame moves it by one step, so a run takes as long as its frames take to draw.
#pragma once

#include <SDL.h>
#include <gtest/gtest.h>

#include <sys/wait.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>
#include <string>
#include <thread>
#include <vector>

#include "app/winmain.h"
#include "engine/ui/form.h"
#include "engine/ui/form_manager.h"
#include "game/state/game_state.h"
#include "platform/d3d8/testing.h"
#include "platform/win32/sdl_bridge.h"
#include "platform/win32/testing.h"
#include "tests/platform/d3d8/d3d_fixture.h"
#include "tests/support/test_support.h"

namespace zn::test {

// One step: when ready() holds, act() runs and the next step starts; a step not ready within
// its frames fails the run.
struct Step {
    std::string name;
    std::function<bool()> ready;
    std::function<void()> act;
    int limitFrames = 600;
};

class GameDriver {
public:
    GameDriver(std::filesystem::path journal, std::filesystem::path screens)
        : m_Journal(journal),
          m_Screens(std::move(screens))
    {
    }

    void Add(Step step) { m_Steps.push_back(std::move(step)); }
    // Wait for a condition, then do nothing.
    void Until(const std::string& name, std::function<bool()> ready, int limitFrames = 600)
    {
        Add({name, std::move(ready), nullptr, limitFrames});
    }
    void Then(const std::string& name, std::function<void()> act)
    {
        Add({name, [] { return true; }, std::move(act), 10});
    }
    void Frames(int n)
    {
        auto left = std::make_shared<int>(n);
        Add({"wait", [left] { return (*left)-- <= 0; }, nullptr, n + 10});
    }
    // The next presented frame as "<name>.png".
    void Capture(const std::string& name)
    {
        Then("capture " + name, [this, name] { m_CaptureName = name; });
        Frames(1);
    }

    // Called in the game's process at every present, before the frame is shown: the time
    // between two calls is one whole pass of the main loop.
    void WatchPresents(std::function<void()> watch) { m_PresentWatch = std::move(watch); }

    // Pixels of a frame (0xAARRGGBB) as a PNG file.
    static void SavePng(const std::filesystem::path& path, const std::vector<D3DCOLOR>& pixels,
                        UINT w, UINT h)
    {
        std::vector<uint32_t> rgba(pixels.size());
        for (size_t i = 0; i < pixels.size(); ++i)
            rgba[i] = Rgba(uint8_t(pixels[i] >> 16), uint8_t(pixels[i] >> 8), uint8_t(pixels[i]));
        std::filesystem::create_directories(path.parent_path());
        std::ofstream(path, std::ios::binary) << EncodePng(int(w), int(h), rgba);
    }

    // The next presented frame, as the player sees it, handed to look: 0xAARRGGBB pixels row by
    // row from the top.
    using Look = std::function<void(const std::vector<D3DCOLOR>& pixels, UINT w, UINT h)>;
    void LookAt(Look look) { m_Look = std::move(look); }

    // A journal line, after the real time in ms in brackets.
    void Note(const std::string& line)
    {
        const auto now = std::chrono::steady_clock::now().time_since_epoch();
        m_Journal << "[" << std::chrono::duration_cast<std::chrono::milliseconds>(now).count()
                  << "] " << line << "\n";
        m_Journal.flush();
    }

    // ---- Input, as SDL events for the next pump
    static void PushMouse(int x, int y)
    {
        SDL_Event e{};
        e.type = SDL_MOUSEMOTION;
        e.motion.windowID = WindowId();
        e.motion.x = x;
        e.motion.y = y;
        SDL_PushEvent(&e);
    }
    static void PushRelative(int dx, int dy = 0)
    {
        SDL_Event e{};
        e.type = SDL_MOUSEMOTION;
        e.motion.windowID = WindowId();
        e.motion.xrel = dx;
        e.motion.yrel = dy;
        SDL_PushEvent(&e);
    }
    static void PushButton(bool down, int x, int y, Uint8 button = SDL_BUTTON_LEFT)
    {
        SDL_Event e{};
        e.type = down ? SDL_MOUSEBUTTONDOWN : SDL_MOUSEBUTTONUP;
        e.button.windowID = WindowId();
        e.button.button = button;
        e.button.state = down ? SDL_PRESSED : SDL_RELEASED;
        e.button.clicks = 1;
        e.button.x = x;
        e.button.y = y;
        SDL_PushEvent(&e);
    }
    static void PushWheel(int y)
    {
        SDL_Event e{};
        e.type = SDL_MOUSEWHEEL;
        e.wheel.windowID = WindowId();
        e.wheel.y = y;
        e.wheel.direction = SDL_MOUSEWHEEL_NORMAL;
        SDL_PushEvent(&e);
    }
    static void PushKey(SDL_Scancode code, bool down)
    {
        SDL_Event e{};
        e.type = down ? SDL_KEYDOWN : SDL_KEYUP;
        e.key.windowID = WindowId();
        e.key.state = down ? SDL_PRESSED : SDL_RELEASED;
        e.key.keysym.scancode = code;
        e.key.keysym.sym = SDL_GetKeyFromScancode(code);
        SDL_PushEvent(&e);
    }
    // Whether the element takes a click now, and where its centre is.
    static bool Clickable(znFormDXElement* e, int* x, int* y)
    {
        if (!e || e->m_Flags.Test(FDXF_DISABLED)) return false;
        // A form takes no input while it fades.
        for (znFormDXElement* a = e; a; a = a->m_Parent)
            if (a->m_Flags.Test(FDXF_INVISIBLE) || a->m_Flags.Test(FDXF_FADING)) return false;
        *x = int(e->m_ScreenRect.CentreX());
        *y = int(e->m_ScreenRect.CentreY());
        return true;
    }
    // The mouse over the element's centre, then a press there, and its release a frame later.
    void Click(const std::string& name, std::function<znFormDXElement*()> find)
    {
        auto at = std::make_shared<std::pair<int, int>>();
        Add({"press " + name, [find, at] { return Clickable(find(), &at->first, &at->second); },
             [at] {
                 PushMouse(at->first, at->second);
                 PushButton(true, at->first, at->second);
             }});
        Frames(1);
        Then("release " + name, [at] { PushButton(false, at->first, at->second); });
        Frames(2);
    }
    void Type(SDL_Scancode code)
    {
        Then("key down", [code] { PushKey(code, true); });
        Frames(1);
        Then("key up", [code] { PushKey(code, false); });
        Frames(1);
    }

    // Runs the game in a child process and waits for it at most limit; the child's exit code,
    // or -1 when it had to be killed.
    int Run(const std::filesystem::path& game, const std::vector<std::string>& env,
            std::chrono::seconds limit, std::function<void()> beforeStart = nullptr)
    {
        std::fflush(nullptr);
        const pid_t pid = fork();
        if (pid == 0) {
            if (chdir(game.c_str()) != 0) _exit(90);
            for (const std::string& var : env) {
                const size_t eq = var.find('=');
                setenv(var.substr(0, eq).c_str(), var.substr(eq + 1).c_str(), 1);
            }
            if (beforeStart) beforeStart();
            // Through exit, as the game's own main ends: the static managers go as they do there.
            std::exit(RunHere());
        }
        const auto until = std::chrono::steady_clock::now() + limit;
        int status = 0;
        while (waitpid(pid, &status, WNOHANG) == 0) {
            if (std::chrono::steady_clock::now() > until) {
                kill(pid, SIGKILL);
                waitpid(pid, &status, 0);
                return -1;
            }
            std::this_thread::sleep_for(std::chrono::milliseconds(20));
        }
        return WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
    }

    // The screen shown now, or null.
    static znFormDXElement* Screen(const char* name)
    {
        znFormDX* form = g_FormManager.GetForm(name);
        for (znFormDX* shown : g_FormManager.m_Visible)
            if (shown == form) return form;
        return nullptr;
    }
    // The first element of the tree whose user data is command (and, when given, whose name).
    static znFormDXElement* WithCommand(znFormDXElement* root, const std::string& command,
                                        const char* name = nullptr)
    {
        if (!root) return nullptr;
        if (root->m_UserData.String() == command && (!name || root->IsNamed(name))) return root;
        for (znFormDXElement* child : root->m_Children)
            if (znFormDXElement* found = WithCommand(child, command, name)) return found;
        return nullptr;
    }
    static znFormDXElement* Named(znFormDXElement* root, const char* name)
    {
        if (!root) return nullptr;
        if (root->IsNamed(name)) return root;
        for (znFormDXElement* child : root->m_Children)
            if (znFormDXElement* found = Named(child, name)) return found;
        return nullptr;
    }

private:
    static Uint32 WindowId()
    {
        SDL_Window* window = zn::win32::SdlWindowOf(g_Hwnd);
        return window ? SDL_GetWindowID(window) : 0;
    }

    // In the child: the game on this thread, the script beside it.
    int RunHere()
    {
        zn::win32::VirtualClock clock(100000);
        m_Clock = &clock;
        std::atomic<bool> stop{false};
        const Uint32 tick = SDL_RegisterEvents(1);
        const int observer = zn::win32::AddSdlEventObserver([this, tick](const SDL_Event& e) {
            if (e.type == tick) RunStep();
        });
        zn::d3d8::testing::SetPresentHook([this](IDirect3DDevice8* device) { OnPresent(device); });
        std::thread ticker([&stop, tick] {
            while (!stop) {
                SDL_Event e{};
                e.type = tick;
                SDL_PushEvent(&e);
                std::this_thread::sleep_for(std::chrono::milliseconds(2));
            }
        });
        const int code = WinMain(nullptr, nullptr, nullptr, SW_SHOW);
        stop = true;
        ticker.join();
        zn::d3d8::testing::SetPresentHook(nullptr);
        zn::win32::RemoveSdlEventObserver(observer);
        Note("exit " + std::to_string(code) + (m_Failed ? " failed" : ""));
        return m_Failed ? 3 : code;
    }

    void OnPresent(IDirect3DDevice8* device)
    {
        ++m_FramesPresented;
        if (m_PresentWatch) m_PresentWatch();
        // The intro's loop has no idle wait to move the clock: each of its frames is a step.
        if (g_FormManager.m_Flags.Test(FDXM_INTRO)) m_Clock->Advance(17);
        if (m_Look) {
            UINT w = 0, h = 0;
            const auto pixels = zn::d3d8::testing::ReadBackBuffer(device, &w, &h);
            Look look = std::move(m_Look);
            m_Look = nullptr;
            look(pixels, w, h);
        }
        if (m_CaptureName.empty()) return;
        UINT w = 0, h = 0;
        const auto pixels = zn::d3d8::testing::ReadBackBuffer(device, &w, &h);
        SavePng(m_Screens / (m_CaptureName + ".png"), pixels, w, h);
        Note("captured " + m_CaptureName);
        m_CaptureName.clear();
        if (m_QuitAfterCapture) PostQuitMessage(0);
    }

    // One step of the script per presented frame.
    void RunStep()
    {
        if (m_Done || m_FramesPresented == m_LastFrame) return;
        m_LastFrame = m_FramesPresented;
        if (m_Next >= m_Steps.size()) {
            m_Done = true;
            return;
        }
        zn::test::Step& step = m_Steps[m_Next];
        if (step.ready()) {
            if (step.name != "wait") Note("ok " + step.name);
            if (step.act) step.act();
            ++m_Next;
            m_Waited = 0;
        } else if (++m_Waited > step.limitFrames) {
            // The screen as it stood is kept for a person to look at; the run ends after it.
            Note("timeout " + step.name);
            m_Failed = m_Done = true;
            m_CaptureName = "timeout";
            m_QuitAfterCapture = true;
        }
    }

    std::ofstream m_Journal;
    std::filesystem::path m_Screens;
    std::vector<zn::test::Step> m_Steps;
    size_t m_Next = 0;
    int m_Waited = 0;
    bool m_Done = false, m_Failed = false, m_QuitAfterCapture = false;
    uint64_t m_FramesPresented = 0, m_LastFrame = ~0ull;
    std::string m_CaptureName;
    std::function<void()> m_PresentWatch;
    Look m_Look;
    zn::win32::VirtualClock* m_Clock = nullptr;
};

// A fixture for runs of the whole game: a copy of the built sample game, fresh per-user and
// runtime folders, and the settings of a first start in a window of its own size (smaller
// frames draw faster than the whole desktop).
class SampleGameRun : public ::testing::Test {
protected:
    void SetUp() override
    {
        std::filesystem::copy(SampleGameDir(), m_Game, std::filesystem::copy_options::recursive);
        std::filesystem::create_directories(m_Data / "Pelloravine3");
        std::filesystem::create_directories(m_Runtime);
        std::filesystem::permissions(m_Runtime, std::filesystem::perms::owner_all);
        std::ofstream(SettingsPath()) << "<Settings Fullscreen=\"0\" flags=\"246\" />\n";
    }
    std::filesystem::path SettingsPath() const
    {
        return m_Data / "Pelloravine3" / "qrnsettings.xml";
    }
    // The game's environment: headless, its per-user and runtime folders.
    std::vector<std::string> Env() const
    {
        return {"SDL_VIDEODRIVER=offscreen", "SDL_AUDIODRIVER=dummy",
                "XDG_DATA_HOME=" + m_Data.string(), "XDG_RUNTIME_DIR=" + m_Runtime.string()};
    }

    TempDir m_Dir;
    std::filesystem::path m_Game = m_Dir / "game";
    std::filesystem::path m_Data = m_Dir / "data";
    std::filesystem::path m_Runtime = m_Dir / "run";
};

}  // namespace zn::test
