// The text pass: 2000 glyphs of three fonts queued and flushed per frame at 1024x768, against the
// same glyph quads (the pass's own layout, its atlases, its blending) drawn with plain GL, one
// draw a line, in the same run. Frames alternate in blocks, so both see the same machine load.
// The figure is the text pass's time per frame over plain GL's: on a software rasteriser an
// absolute time measures the rasteriser, not our code.

#include "bench/support/plain_gl.h"
#include "engine/core/char_set.h"
#include "engine/ui/font_manager.h"

#include <cstdlib>
#include <cstdio>
#include <map>
#include <string>
#include <vector>

int main(int argc, char** argv)
{
    using namespace zn::bench;
    constexpr int kWidth = 1024, kHeight = 768;
    BenchDevice bench("TextBench", kWidth, kHeight);
    IDirect3DDevice8* device = bench.device;
    if (!device) {
        std::fprintf(stderr, "no device\n");
        return 1;
    }
    znCharSet charSet;
    znFontManager manager(&charSet);
    manager.m_FontsFolder.SetRoot(u"/usr/share/fonts/truetype/dejavu/");
    manager.SetDevice(device);
    znFontDX* fonts[3] = {manager.GetFont(u"DejaVuSans.ttf", 14, 0),
                          manager.GetFont(u"DejaVuSans-Bold.ttf", 20, 0),
                          manager.GetFont(u"DejaVuSerif.ttf", 11, 0)};
    for (znFontDX* f : fonts)
        if (!f) {
            std::fprintf(stderr, "no font\n");
            return 1;
        }
    // 40 lines of 50 characters: 2000 glyphs.
    std::vector<std::u16string> lines;
    for (int i = 0; i < 40; ++i) {
        std::u16string line;
        for (int k = 0; k < 50; ++k) line += char16_t(u'A' + (i * 7 + k) % 58);
        lines.push_back(line);
    }
    const int frames = argc > 1 ? std::atoi(argv[1]) : 600;
    auto lineY = [](size_t i) { return float(10 + 18 * i); };

    // The same glyphs by hand, laid out once.
    std::vector<std::vector<ScreenVertex>> quads(lines.size());
    for (size_t i = 0; i < lines.size(); ++i)
        AppendGlyphQuads(*fonts[i % 3], lines[i], 10, lineY(i), 0xFFFFFFFF, quads[i]);
    std::map<const znFontDX*, GLuint> atlases;
    for (znFontDX* f : fonts) atlases[f] = UploadTexture(f->AtlasTexture());

    auto drawPass = [&] {
        device->Clear(0, nullptr, D3DCLEAR_TARGET, 0xFF000000, 1, 0);
        device->BeginScene();
        for (size_t i = 0; i < lines.size(); ++i)
            fonts[i % 3]->DrawText(lines[i].c_str(), 10, lineY(i), 0.5f, 1, 0xFFFFFFFF, 0, nullptr,
                                   nullptr, nullptr, nullptr);
        manager.Flush();
        device->EndScene();
    };
    auto drawPlain = [&] {
        BeginPlain2D(kWidth, kHeight);
        glClearColor(0, 0, 0, 1);
        glClear(GL_COLOR_BUFFER_BIT);
        for (size_t i = 0; i < lines.size(); ++i) {
            glBindTexture(GL_TEXTURE_2D, atlases[fonts[i % 3]]);
            PointAt(quads[i].data());
            glDrawArrays(GL_TRIANGLES, 0, GLsizei(quads[i].size()));
        }
    };
    std::printf("pixels that differ between the two: %.2f %%\n",
                DifferingPixels(bench, drawPass, drawPlain));

    double pass = 0, plain = 0;
    const int block = 20;
    for (int f = 0; f < frames; f += block) {
        const double t0 = Seconds();
        for (int n = 0; n < block; ++n) {
            drawPass();
            glFinish();
            device->Present(nullptr, nullptr, nullptr, nullptr);
        }
        const double t1 = Seconds();
        for (int n = 0; n < block; ++n) {
            drawPlain();
            glFinish();
            device->Present(nullptr, nullptr, nullptr, nullptr);
        }
        bench.Forget();
        pass += t1 - t0;
        plain += Seconds() - t1;
    }
    for (auto& [font, name] : atlases) glDeleteTextures(1, &name);
    manager.ReleaseDevice();
    const double msPass = pass * 1000 / frames, msPlain = plain * 1000 / frames;
    std::printf("text pass, queued and flushed: %.3f ms per frame\n", msPass);
    std::printf("the same glyph quads in plain GL: %.3f ms per frame\n", msPlain);
    std::printf("text: %.2f x plain GL (goal 1.3)\n", msPass / msPlain);
    return 0;
}
