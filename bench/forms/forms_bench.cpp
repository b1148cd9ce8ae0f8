// A menu screen of 200 elements (sprites, some animated or scrolling, buttons with text, text
// labels, a list of 50 rows with its slider, sliders with their tracks and value texts, check
// boxes) updated and drawn through the form elements for 2000 frames at 1024x768, against the
// same quads and glyphs drawn with plain GL in the same run: the sprite strips the elements
// wrote into the batch, one draw each as the batch draws them, and the glyph quads of the same
// texts, one draw a text. Frames alternate in blocks, so both see the same machine load. The
// figure is the forms' time per frame over plain GL's.

#include "bench/support/plain_gl.h"
#include "engine/core/char_set.h"
#include "engine/core/d3d_utils.h"
#include "engine/core/texture_manager.h"
#include "engine/ui/font_manager.h"
#include "engine/ui/form.h"
#include "engine/ui/form_manager.h"

#include <stb_image_write.h>
#include <unistd.h>

#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <map>
#include <string>
#include <vector>

namespace {

using zn::bench::ScreenVertex;

constexpr int kWidth = 1024, kHeight = 768;

// Solid cells with a light rim, columns of rows as a sprite sheet lays them out.
void WriteSheet(const std::filesystem::path& path, int columns, int rows, int cell, uint32_t seed)
{
    const int w = columns * cell, h = rows * cell;
    std::vector<uint32_t> pixels(size_t(w * h));
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x) {
            const uint32_t k = uint32_t((x / cell) * rows + y / cell) + seed;
            const bool rim = x % cell < 2 || y % cell < 2;
            const uint32_t rgb = rim ? 0xE0E0E0 : (k * 2654435761u) & 0xFFFFFF;
            pixels[size_t(y * w + x)] = 0xFF000000u | rgb;
        }
    stbi_write_png(path.string().c_str(), w, h, 4, pixels.data(), w * 4);
}

znFormDXElement* Add(znFormDXManager* m, znFormDXElement* parent, int32_t kind, const char* name,
                     float x, float y, float w, float h)
{
    auto* e = new znFormDXElement(kind, m);
    e->m_Name = name;
    e->m_Pos[0] = x;
    e->m_Pos[1] = y;
    e->m_Size[0] = w;
    e->m_Size[1] = h;
    parent->AddChild(e);
    return e;
}

void Finish(znFormDXElement* e)
{
    for (znFormDXElement* child : e->m_Children) Finish(child);
    e->FinishLoad(e->m_ImageParamsGiven);
}

int Count(const znFormDXElement* e)
{
    int n = 1;
    for (const znFormDXElement* child : e->m_Children) n += Count(child);
    return n;
}

znFormDX* BuildScreen(znFormDXManager* m)
{
    auto* form = new znFormDX(m);
    form->m_Name = "bench";
    form->m_Size[0] = form->m_Size[1] = 1;
    form->m_Color = 0x00FFFFFF;
    form->m_FontDesc.name = u"DejaVuSans.ttf";
    form->m_FontDesc.size = 14;
    form->m_FontDesc.textColor = 0xFFFFFFFF;
    znFormDXElement* back = Add(m, form, FDXK_LABEL, "back", 0, 0, 1, 1);
    back->m_ImageName = "back.png";
    char name[32];
    // 80 sprites, a quarter of them animated and an eighth scrolling.
    for (int i = 0; i < 80; ++i) {
        std::snprintf(name, sizeof name, "sprite%d", i);
        znFormDXElement* e = Add(m, form, FDXK_LABEL, name, 0.02f + 0.06f * float(i % 10),
                                 0.55f + 0.05f * float(i / 10), 0.05f, 0.045f);
        e->m_ImageName = i % 2 ? "tiles.png" : "sheet.png";
        e->m_ImageParams[0] = 2;
        e->m_ImageParams[1] = 2;
        e->m_ImageParams[2] = i % 4;
        e->m_ImageParamsGiven = 3;
        if (i % 4 == 0) {
            e->m_AniColumns = e->m_AniRows = 2;
            e->m_LastFrame = 3;
            e->m_AniSpeed = 6;
        }
        if (i % 8 == 1) e->m_ImageTranslation[0] = 40;
        if (i % 16 == 3) e->m_ShadowOffset[0] = e->m_ShadowOffset[1] = 3;
    }
    // 50 buttons with their captions.
    for (int i = 0; i < 50; ++i) {
        std::snprintf(name, sizeof name, "button%d", i);
        znFormDXElement* b = Add(m, form, FDXK_BUTTON, name, 0.62f + 0.19f * float(i % 2),
                                 0.05f + 0.036f * float(i / 2), 0.17f, 0.032f);
        b->m_ImageName = "button.png";
        b->m_ImageParams[0] = 1;
        b->m_ImageParams[1] = 4;
        b->m_ImageParamsGiven = 2;
        b->m_Flags.Set(FDXF_HOVER, i % 7 == 0);
        std::snprintf(name, sizeof name, "Button %d", i);
        b->SetText(std::u16string(name, name + std::strlen(name)));
    }
    // 30 texts without a sprite.
    for (int i = 0; i < 30; ++i) {
        std::snprintf(name, sizeof name, "text%d", i);
        znFormDXElement* t = Add(m, form, FDXK_LABEL, name, 0.02f + 0.2f * float(i % 3),
                                 0.05f + 0.045f * float(i / 3), 0.19f, 0.04f);
        t->m_Color = 0x00FFFFFF;
        t->m_TextAlign = FDXA_CENTER_LEFT;
        std::snprintf(name, sizeof name, "Setting number %d", i);
        t->SetText(std::u16string(name, name + std::strlen(name)));
    }
    // A list of 50 rows scrolled by its slider.
    znFormDXElement* list = Add(m, form, FDXK_LIST, "scores", 0.62f, 0.55f, 0.33f, 0.43f);
    list->m_ImageName = "back.png";
    list->m_FontDesc.selectedColor = 0xC04060FF;
    znFormDXElement* bar = Add(m, list, FDXK_SLIDER, "bar", 0.955f, 0.55f, 0.02f, 0.43f);
    bar->m_ImageName = "button.png";
    // 10 sliders, each with its value text and track.
    for (int i = 0; i < 10; ++i) {
        std::snprintf(name, sizeof name, "slider%d", i);
        znFormDXElement* s = Add(m, form, FDXK_SLIDER, name, 0.02f + 0.3f * float(i % 2),
                                 0.32f + 0.04f * float(i / 2), 0.2f, 0.02f);
        s->m_ImageName = "button.png";
        s->m_Params = {0, 100, 1};
        s->m_Text = u"%.0f";
        Add(m, s, FDXK_LABEL, "value", 0.23f + 0.3f * float(i % 2), 0.32f + 0.04f * float(i / 2),
            0.05f, 0.03f)
            ->m_Color = 0x00FFFFFF;
        Add(m, s, FDXK_LABEL, "track", 0.02f + 0.3f * float(i % 2), 0.32f + 0.04f * float(i / 2),
            0.21f, 0.02f)
            ->m_ImageName = "tiles.png";
    }
    // Check boxes fill up the 200.
    for (int i = 0; Count(form) < 200; ++i) {
        std::snprintf(name, sizeof name, "check%d", i);
        znFormDXElement* c =
            Add(m, form, FDXK_CHECKBOX, name, 0.02f + 0.04f * float(i), 0.27f, 0.03f, 0.04f);
        c->m_ImageName = "button.png";
        c->m_ImageParams[0] = 1;
        c->m_ImageParams[1] = 4;
        c->m_ImageParamsGiven = 2;
        c->m_Flags.Set(FDXF_PRESSED, i % 2 == 0);
    }
    Finish(form);
    form->Layout();
    for (int i = 0; i < 50; ++i) {
        std::snprintf(name, sizeof name, "Row %d: 1000%d points", i, i);
        list->SetValue(znVariant(std::string(name)));
    }
    list->SetValue(znVariant(7));
    for (int i = 0; i < 10; ++i) {
        std::snprintf(name, sizeof name, "slider%d", i);
        form->FindElement(name)->SetValue(znVariant(float(i * 10)));
    }
    float smallest = 1;
    form->AssignDepth(1.0f, &smallest);
    return form;
}

// The sprites of one form pass, with the entries the batch drew them by (the manager's own pass
// flushes them out of sight).
void CaptureSprites(znFormDXManager& m, znFormDX* form, std::vector<znBatchEntry>& entries)
{
    znRenderStateSaver saver(m.m_Device);
    m.SetPassStates(saver);
    if (!m.m_SpriteBatch.Begin(false)) return;
    form->Draw();
    entries = m.m_SpriteBatch.GetEntries();
    m.m_SpriteBatch.Flush(false);
}

// The glyph quads of every text the screen draws, as the elements place them.
void CollectText(znFormDXElement* e,
                 std::vector<std::pair<znFontDX*, std::vector<ScreenVertex>>>& out)
{
    znFontDX* font = e->GetFont();
    if (font && !e->m_Flags.Test(FDXF_NO_TEXT) && !e->m_Text.empty()) {
        std::vector<ScreenVertex> quads;
        const D3DCOLOR colour = e->FontColorWithAlpha(0);
        if (!e->m_TextRows.empty()) {
            const znRect r = e->m_ScreenRect;
            for (const znTextRow& row : e->m_TextRows)
                zn::bench::AppendGlyphQuads(*font, row.text, r.CentreX() + row.x,
                                            r.CentreY() + row.y, colour, quads);
        } else {
            zn::bench::AppendGlyphQuads(*font, e->m_Text, e->m_TextX, e->m_TextY, colour, quads);
        }
        if (!quads.empty()) out.push_back({font, quads});
    }
    for (znFormDXElement* child : e->m_Children) CollectText(child, out);
}

}  // namespace

int main(int argc, char** argv)
{
    using namespace zn::bench;
    const int frames = argc > 1 ? std::atoi(argv[1]) : 2000;
    BenchDevice bench("FormsBench", kWidth, kHeight);
    IDirect3DDevice8* device = bench.device;
    if (!device) {
        std::fprintf(stderr, "no device\n");
        return 1;
    }
    const std::filesystem::path images =
        std::filesystem::temp_directory_path() / ("forms_bench_" + std::to_string(getpid()));
    std::filesystem::create_directories(images);
    WriteSheet(images / "sheet.png", 2, 2, 32, 1);
    WriteSheet(images / "tiles.png", 2, 2, 16, 7);
    WriteSheet(images / "button.png", 1, 4, 32, 3);
    WriteSheet(images / "back.png", 1, 1, 64, 11);
    const std::string folder = images.string() + "/";

    znCharSet charSet;
    znFontManager fonts(&charSet);
    fonts.m_FontsFolder.SetRoot(u"/usr/share/fonts/truetype/dejavu/");
    fonts.SetDevice(device);
    znTextureManager textures;
    textures.GetTextureFolder().SetRoot(std::u16string(folder.begin(), folder.end()).c_str());
    textures.SetDevice(device);
    znFormDXManager manager(nullptr);
    manager.m_FontManager = &fonts;
    manager.m_TextureCache = &textures;
    // Level 0 only, as the plain side samples its textures.
    manager.m_SpriteFilters[0] = manager.m_SpriteFilters[2] = D3DTEXF_POINT;
    manager.m_SpriteFilters[1] = D3DTEXF_NONE;
    manager.SetDevice(device);
    znFormDX* form = BuildScreen(&manager);
    manager.m_Forms["bench"] = form;
    manager.ShowForm(form, true);
    for (znFormDXElement* e : form->m_Children)
        if (!e->m_Font) {
            std::fprintf(stderr, "no font\n");
            return 1;
        }

    // One frame through the forms, kept for the plain side: the entries the batch drew and the
    // vertices behind them.
    std::vector<znBatchEntry> entries;
    device->BeginScene();
    manager.Update(17);
    CaptureSprites(manager, form, entries);
    device->EndScene();
    std::vector<ScreenVertex> sprites;
    {
        int used = 0;
        for (const znBatchEntry& e : entries) used = std::max(used, e.first + e.count);
        BYTE* p = nullptr;
        IDirect3DVertexBuffer8* buffer = manager.m_SpriteBatch.GetBuffer();
        if (buffer && SUCCEEDED(buffer->Lock(0, 0, &p, D3DLOCK_READONLY))) {
            sprites.assign(reinterpret_cast<ScreenVertex*>(p),
                           reinterpret_cast<ScreenVertex*>(p) + used);
            buffer->Unlock();
        }
    }
    std::map<IDirect3DTexture8*, GLuint> glTextures;
    for (const znBatchEntry& e : entries)
        if (!glTextures.count(e.texture)) glTextures[e.texture] = UploadTexture(e.texture);
    std::vector<std::pair<znFontDX*, std::vector<ScreenVertex>>> texts;
    CollectText(form, texts);
    std::map<znFontDX*, GLuint> atlases;
    for (auto& [font, quads] : texts)
        if (!atlases.count(font)) atlases[font] = UploadTexture(font->AtlasTexture());
    auto DrawPlain = [&] {
        BeginPlain2D(kWidth, kHeight);
        glClearColor(0.5f, 0.5f, 0.5f, 1);
        glClear(GL_COLOR_BUFFER_BIT);
        PointAt(sprites.data());
        for (const znBatchEntry& e : entries) {
            glBindTexture(GL_TEXTURE_2D, glTextures[e.texture]);
            glDrawArrays(e.type == D3DPT_TRIANGLESTRIP ? GL_TRIANGLE_STRIP : GL_TRIANGLES, e.first,
                         e.count);
        }
        for (auto& [font, quads] : texts) {
            glBindTexture(GL_TEXTURE_2D, atlases[font]);
            PointAt(quads.data());
            glDrawArrays(GL_TRIANGLES, 0, GLsizei(quads.size()));
        }
    };
    size_t glyphs = 0;
    for (auto& [font, quads] : texts) glyphs += quads.size() / 6;
    std::printf("%d elements, %zu sprite draws of %zu vertices, %zu texts of %zu glyphs\n",
                Count(form), entries.size(), sprites.size(), texts.size(), glyphs);

    // Both sides draw the same pixels but for the sprite states the plain side leaves out
    // (shadow colours, filtering of turned sprites, wrapping of scrolling ones).
    const double differing = DifferingPixels(
        bench,
        [&] {
            device->Clear(0, nullptr, D3DCLEAR_TARGET, 0xFF7F7F7F, 1, 0);
            device->BeginScene();
            manager.DrawForms();
            device->EndScene();
        },
        DrawPlain);
    std::printf("pixels that differ between the two: %.2f %%\n", differing);

    double formsTime = 0, plainTime = 0;
    const int block = 20;
    for (int f = 0; f < frames; f += block) {
        const double t0 = Seconds();
        for (int n = 0; n < block; ++n) {
            device->Clear(0, nullptr, D3DCLEAR_TARGET, 0xFF7F7F7F, 1, 0);
            device->BeginScene();
            manager.Update(17);
            manager.DrawForms();
            device->EndScene();
            glFinish();
            device->Present(nullptr, nullptr, nullptr, nullptr);
        }
        const double t1 = Seconds();
        for (int n = 0; n < block; ++n) {
            DrawPlain();
            glFinish();
            device->Present(nullptr, nullptr, nullptr, nullptr);
        }
        bench.Forget();
        formsTime += t1 - t0;
        plainTime += Seconds() - t1;
    }
    for (auto& [texture, name] : glTextures) glDeleteTextures(1, &name);
    for (auto& [font, name] : atlases) glDeleteTextures(1, &name);
    manager.Clear(true);
    textures.Clear(true);
    fonts.ReleaseDevice();
    std::filesystem::remove_all(images);
    const double msForms = formsTime * 1000 / frames, msPlain = plainTime * 1000 / frames;
    std::printf("forms, updated and drawn: %.3f ms per frame\n", msForms);
    std::printf("the same quads and glyphs in plain GL: %.3f ms per frame\n", msPlain);
    std::printf("forms: %.2f x plain GL (goal 1.3)\n", msForms / msPlain);
    return 0;
}
