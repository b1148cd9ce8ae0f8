// A form scene for pixel and input tests: a real device on a window of the Win32 stand-in, the
// font manager (with "Tahoma.ttf", the default font, a copy of a DejaVu face), an engine texture
// cache over a scratch folder of images made here, and a form manager handed the device.
//
// Frame draws a root element the way the manager's form pass does, DrawFrame draws the
// manager's own form pass and cursor; Pump takes the window's messages from the queue and hands
// them to a root element as the manager's message table does, or to the manager itself after
// RouteToManager, recording every event the callback receives. Forms writes form and intro
// files into the manager's forms folder.
#pragma once

#include "engine/core/char_set.h"
#include "engine/core/language_manager.h"
#include "engine/core/texture_manager.h"
#include "engine/ui/font_manager.h"
#include "engine/ui/form.h"
#include "engine/ui/form_element.h"
#include "engine/ui/form_manager.h"
#include "platform/win32/sdl_bridge.h"
#include "tests/platform/d3d8/d3d_fixture.h"
#include "tests/support/test_support.h"

#include <filesystem>
#include <string>
#include <vector>

namespace zn::test {

struct FormEvent {
    znFormDXElement* root;
    znFormDXElement* element;
    int code;
    int lastValue, lastKey, visualState;  // as the element held them during the call
};

class FormScene {
public:
    static constexpr const char* kDejaVu = "/usr/share/fonts/truetype/dejavu/DejaVuSans.ttf";

    explicit FormScene(int width = 200, int height = 150)
        : window(width, height),
          fonts(&charSet),
          manager(nullptr)
    {
        std::filesystem::create_directories(dir / "fonts");
        std::filesystem::create_directories(dir / "textures");
        std::filesystem::create_directories(dir / "menu");
        manager.m_FormsFolder.SetRoot(Wide(dir / "menu"));
        if (std::filesystem::exists(kDejaVu))
            std::filesystem::copy_file(kDejaVu, dir / "fonts" / "Tahoma.ttf");
        fonts.m_FontsFolder.SetRoot(Wide(dir / "fonts"));
        textures.GetTextureFolder().SetRoot(Wide(dir / "textures"));
        if (!window.device) return;
        fonts.SetDevice(window.device);
        textures.SetDevice(window.device);
        manager.m_FontManager = &fonts;
        manager.m_TextureCache = &textures;
        manager.m_Callback = &FormScene::Record;
        manager.m_CallbackUser = this;
        manager.SetDevice(window.device);
        Pump();
    }
    ~FormScene()
    {
        manager.Clear(true);
        textures.Clear(true);
        fonts.ReleaseDevice();
    }
    FormScene(const FormScene&) = delete;
    FormScene& operator=(const FormScene&) = delete;

    bool Ready() const { return window.device && std::filesystem::exists(kDejaVu); }

    static std::u16string Wide(const std::filesystem::path& p)
    {
        const std::string s = p.string() + "/";
        return std::u16string(s.begin(), s.end());
    }

    // The menus of a game folder as the game reads them: its textures, fonts and forms, and
    // its texts through the language file. False when the language file does not load.
    bool ReadGameFolder(const std::filesystem::path& game, znLanguageManager& language)
    {
        textures.GetTextureFolder().SetRoot(Wide(game / "Data/Textures"));
        fonts.m_FontsFolder.SetRoot(Wide(game / "Data/Fonts"));
        manager.m_FormsFolder.SetRoot(Wide(game / "Data/Menu"));
        language.Folder().SetRoot(Wide(game));
        if (!language.Load("languages_utf8.xml")) return false;
        manager.m_Localisation = &language;
        return true;
    }

    // An image in the texture folder: cells of solid colours, columns of rows as a sprite
    // sheet lays out its frames (frame k at column k / rows, row k % rows).
    void Sheet(const std::string& name, int columns, int rows, int cell,
               const std::vector<uint32_t>& rgbaOfFrames)
    {
        const int w = columns * cell, h = rows * cell;
        std::vector<uint32_t> pixels(size_t(w * h));
        for (int y = 0; y < h; ++y)
            for (int x = 0; x < w; ++x) {
                const size_t k = size_t((x / cell) * rows + y / cell);
                pixels[size_t(y * w + x)] = k < rgbaOfFrames.size() ? rgbaOfFrames[k] : 0;
            }
        Image(name, w, h, pixels);
    }
    void Image(const std::string& name, int w, int h, const std::vector<uint32_t>& rgba)
    {
        const std::string png = EncodePng(w, h, rgba);
        dir.Write("textures/" + name, png);
    }

    // An element as the reader makes one: name, place, then the clean-up after reading.
    znFormDXElement* Make(int32_t kind, znFormDXElement* parent, const char* name, float x, float y,
                          float w, float h)
    {
        auto* e = kind == FDXK_FORM && !parent ? new znFormDX(&manager)
                                               : new znFormDXElement(kind, &manager);
        e->m_Name = name;
        e->m_Pos[0] = x;
        e->m_Pos[1] = y;
        e->m_Size[0] = w;
        e->m_Size[1] = h;
        if (parent) parent->AddChild(e);
        return e;
    }
    // Registers a root form with the manager, which owns it from then on.
    znFormDX* Form(const char* name)
    {
        auto* form = static_cast<znFormDX*>(Make(FDXK_FORM, nullptr, name, 0, 0, 1, 1));
        form->m_Color = 0x00000000;  // no sprite of its own
        manager.m_Forms[name] = form;
        return form;
    }
    static void Finish(znFormDXElement* e, int imageParams = 0)
    {
        for (znFormDXElement* child : e->m_Children) Finish(child, child->m_ImageParamsGiven);
        e->FinishLoad(imageParams ? imageParams : e->m_ImageParamsGiven);
    }
    // A font of its own, as "font_name", "font_size" and "font_color" give one.
    static void Font(znFormDXElement* e, int size, D3DCOLOR colour)
    {
        e->m_FontDesc.name = u"Tahoma.ttf";
        e->m_FontDesc.size = size;
        e->m_FontDesc.textColor = colour;
        e->m_FontDesc.given.Set(znFontDesc::kName, true);
        e->m_FontDesc.given.Set(znFontDesc::kSize, true);
        e->m_FontDesc.given.Set(znFontDesc::kTextColor, true);
    }
    void SetImage(znFormDXElement* e, const char* name, std::vector<int> params = {})
    {
        e->m_ImageName = name;
        for (size_t i = 0; i < params.size() && i < 6; ++i) e->m_ImageParams[i] = params[i];
        e->m_ImageParamsGiven = int(params.size());
    }

    // The form pass: the manager's states, the sprites of the tree, then its text.
    void Frame(znFormDXElement* root, D3DCOLOR clear = 0xFF000000)
    {
        IDirect3DDevice8* d = window.device;
        d->Clear(0, nullptr, D3DCLEAR_TARGET | D3DCLEAR_ZBUFFER, clear, 1.0f, 0);
        d->BeginScene();
        {
            znRenderStateSaver saver(d);
            manager.SetPassStates(saver);
            if (manager.m_SpriteBatch.Begin(false)) {
                root->Draw();
                manager.m_SpriteBatch.Flush(false);
            }
            root->DrawText();
            fonts.Flush();
        }
        d->SetRenderState(D3DRS_ZENABLE, D3DZB_TRUE);
        d->EndScene();
    }
    D3DCOLOR Pixel(int x, int y) const { return window.Pixel(UINT(x), UINT(y)) & 0xFFFFFF; }
    // The box of pixels that differ from the clear colour (black), or an empty box.
    struct Box {
        int x0 = 1 << 30, y0 = 1 << 30, x1 = -1, y1 = -1;
        bool empty() const { return x1 < 0; }
    };
    Box Ink(D3DCOLOR only = 0) const
    {
        UINT w = 0, h = 0;
        const auto pixels = d3d8::testing::ReadBackBuffer(window.device, &w, &h);
        Box box;
        for (UINT y = 0; y < h; ++y)
            for (UINT x = 0; x < w; ++x) {
                const D3DCOLOR p = pixels[y * w + x] & 0xFFFFFF;
                if (p == 0 || (only && p != only)) continue;
                box.x0 = std::min(box.x0, int(x));
                box.y0 = std::min(box.y0, int(y));
                box.x1 = std::max(box.x1, int(x));
                box.y1 = std::max(box.y1, int(y));
            }
        return box;
    }

    // A file of the forms folder.
    void Forms(const std::string& name, const std::string& xml) { dir.Write("menu/" + name, xml); }
    // A frame as the game draws one: the forms, the queued text, the cursor.
    void DrawFrame(D3DCOLOR clear = 0xFF000000)
    {
        IDirect3DDevice8* d = window.device;
        d->Clear(0, nullptr, D3DCLEAR_TARGET | D3DCLEAR_ZBUFFER, clear, 1.0f, 0);
        d->BeginScene();
        manager.DrawForms();
        fonts.Flush();
        manager.DrawCursor();
        d->EndScene();
    }

    // ---- Input as window messages
    void Route(znFormDXElement* root) { m_Root = root; }
    void RouteToManager()
    {
        m_Root = nullptr;
        m_ThroughManager = true;
    }
    Uint32 SdlId() const { return SDL_GetWindowID(win32::SdlWindowOf(window.hwnd)); }
    void MouseMove(int x, int y)
    {
        SDL_Event e{};
        e.type = SDL_MOUSEMOTION;
        e.motion.windowID = SdlId();
        e.motion.x = x;
        e.motion.y = y;
        SDL_PushEvent(&e);
        Pump();
    }
    void Button(bool down, int x, int y, Uint8 button = SDL_BUTTON_LEFT, Uint8 clicks = 1)
    {
        SDL_Event e{};
        e.type = down ? SDL_MOUSEBUTTONDOWN : SDL_MOUSEBUTTONUP;
        e.button.windowID = SdlId();
        e.button.button = button;
        e.button.state = down ? SDL_PRESSED : SDL_RELEASED;
        e.button.clicks = clicks;
        e.button.x = x;
        e.button.y = y;
        SDL_PushEvent(&e);
        Pump();
    }
    void Click(int x, int y)
    {
        Button(true, x, y);
        Button(false, x, y);
    }
    void Key(SDL_Scancode code, bool down, Uint16 mod = KMOD_NONE)
    {
        SDL_Event e{};
        e.type = down ? SDL_KEYDOWN : SDL_KEYUP;
        e.key.windowID = SdlId();
        e.key.state = down ? SDL_PRESSED : SDL_RELEASED;
        e.key.keysym.scancode = code;
        e.key.keysym.mod = mod;
        SDL_PushEvent(&e);
        Pump();
    }
    void Type(SDL_Scancode code, Uint16 mod = KMOD_NONE)
    {
        Key(code, true, mod);
        Key(code, false, mod);
    }
    // Every message of the queue, the mouse and key ones handed to the root first.
    void Pump()
    {
        MSG msg;
        while (PeekMessageA(&msg, nullptr, 0, 0, PM_REMOVE)) {
            seen.push_back(msg.message);
            Deliver(msg);
            TranslateMessage(&msg);
            DispatchMessageA(&msg);
        }
    }
    std::vector<FormEvent> Of(int code) const
    {
        std::vector<FormEvent> out;
        for (const FormEvent& e : events)
            if (e.code == code) out.push_back(e);
        return out;
    }

    D3DWindow window;
    TempDir dir;
    znCharSet charSet;
    znFontManager fonts;
    znTextureManager textures;
    znFormDXManager manager;
    std::vector<FormEvent> events;
    std::vector<UINT> seen;

private:
    static void Record(znFormDXElement* root, znFormDXElement* element, int code, void* user)
    {
        static_cast<FormScene*>(user)->events.push_back({root, element, code, element->m_LastValue,
                                                         element->m_LastKey,
                                                         element->m_VisualState});
    }
    void Deliver(const MSG& msg)
    {
        if (m_ThroughManager) {
            znFormDXManager::HandleMessage(&manager, msg.hwnd, msg.message, msg.wParam, msg.lParam);
            return;
        }
        if (!m_Root) return;
        const int x = LOWORD(msg.lParam), y = HIWORD(msg.lParam);
        const auto cb = manager.m_Callback;
        void* user = manager.m_CallbackUser;
        switch (msg.message) {
        case WM_MOUSEMOVE: {
            znFormDXElement* hover = nullptr;
            m_Root->OnMouseMove(x, y, cb, user, &hover);
            break;
        }
        case WM_LBUTTONDOWN:
        case WM_LBUTTONUP:
            m_Root->OnMouseButton(0, msg.message == WM_LBUTTONDOWN, x, y, cb, user);
            break;
        case WM_RBUTTONDOWN:
        case WM_RBUTTONUP:
            m_Root->OnMouseButton(2, msg.message == WM_RBUTTONDOWN, x, y, cb, user);
            break;
        case WM_LBUTTONDBLCLK:
            m_Root->OnDoubleClick(0, x, y, cb, user);
            break;
        case WM_KEYDOWN:
        case WM_KEYUP:
            m_Root->OnKey(UINT(msg.wParam), msg.lParam, msg.message == WM_KEYDOWN, cb, user);
            break;
        default:
            break;
        }
    }
    znFormDXElement* m_Root = nullptr;
    bool m_ThroughManager = false;
};

}  // namespace zn::test
