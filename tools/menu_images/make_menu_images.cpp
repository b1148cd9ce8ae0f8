// Writes the sample game's menu and cursor images into a game folder:
// make_menu_images GAME_FOLDER
//
// Sprite sheets run down a column first (frame k at column k / rows, row k % rows), as the form
// elements read them; the form files name each sheet's columns, rows and frames in "img_params".
// Images that are hit-tested by their shape ("use_mask") and the cursor carry alpha.

#include <stb_image_write.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <vector>

namespace {

struct Colour {
    uint8_t r, g, b, a;
};

Colour Mix(Colour x, Colour y, float t)
{
    auto m = [t](uint8_t p, uint8_t q) {
        return uint8_t(std::lround(float(p) + (float(q) - float(p)) * std::clamp(t, 0.0f, 1.0f)));
    };
    return {m(x.r, y.r), m(x.g, y.g), m(x.b, y.b), m(x.a, y.a)};
}

class Image {
public:
    Image(int w, int h, Colour fill = {0, 0, 0, 0}) : m_W(w), m_H(h), m_Pixels(size_t(w * h), fill)
    {
    }
    int Width() const { return m_W; }
    int Height() const { return m_H; }
    void Set(int x, int y, Colour c)
    {
        if (x >= 0 && y >= 0 && x < m_W && y < m_H) m_Pixels[size_t(y * m_W + x)] = c;
    }
    void Fill(int x0, int y0, int x1, int y1, Colour c)
    {
        for (int y = y0; y < y1; ++y)
            for (int x = x0; x < x1; ++x) Set(x, y, c);
    }
    // A box with rounded corners, a border of its own colour and a vertical gradient.
    void Panel(int x0, int y0, int x1, int y1, int radius, Colour top, Colour bottom, Colour border)
    {
        for (int y = y0; y < y1; ++y)
            for (int x = x0; x < x1; ++x) {
                const int dx = std::max({x0 + radius - x, x - (x1 - 1 - radius), 0});
                const int dy = std::max({y0 + radius - y, y - (y1 - 1 - radius), 0});
                const float d = std::sqrt(float(dx * dx + dy * dy));
                if (d > float(radius)) continue;
                const bool edge =
                    d > float(radius) - 2 || x < x0 + 2 || x >= x1 - 2 || y < y0 + 2 || y >= y1 - 2;
                const float t = float(y - y0) / float(std::max(1, y1 - y0 - 1));
                Set(x, y, edge ? border : Mix(top, bottom, t));
            }
    }
    void Disc(float cx, float cy, float radius, Colour inside, Colour rim)
    {
        for (int y = 0; y < m_H; ++y)
            for (int x = 0; x < m_W; ++x) {
                const float d = std::hypot(float(x) + 0.5f - cx, float(y) + 0.5f - cy);
                if (d <= radius) Set(x, y, d > radius - 2 ? rim : inside);
            }
    }
    // A glyph of the 3 x 5 digit font, each cell scale pixels.
    void Digit(int digit, int x, int y, int scale, Colour c)
    {
        static const char* const kGlyphs[11] = {
            "111101101101111", "010110010010111", "111001111100111", "111001111001111",
            "101101111001001", "111100111001111", "111100111101111", "111001010010010",
            "111101111101111", "111101111001111", "000010000010000"};  // 10: a separator
        if (digit < 0 || digit > 10) return;
        for (int row = 0; row < 5; ++row)
            for (int col = 0; col < 3; ++col)
                if (kGlyphs[digit][row * 3 + col] == '1')
                    Fill(x + col * scale, y + row * scale, x + (col + 1) * scale,
                         y + (row + 1) * scale, c);
    }
    bool WritePng(const std::filesystem::path& path) const
    {
        std::filesystem::create_directories(path.parent_path());
        return stbi_write_png(path.string().c_str(), m_W, m_H, 4, m_Pixels.data(), m_W * 4) != 0;
    }
    bool WriteJpg(const std::filesystem::path& path) const
    {
        std::filesystem::create_directories(path.parent_path());
        return stbi_write_jpg(path.string().c_str(), m_W, m_H, 4, m_Pixels.data(), 90) != 0;
    }

private:
    int m_W, m_H;
    std::vector<Colour> m_Pixels;
};

constexpr Colour kInk{20, 24, 40, 255};
constexpr Colour kWhite{255, 255, 255, 255};
constexpr Colour kGrey{128, 128, 128, 255};

// A column of frames, each w x h, the frames drawn by the callback.
template <class Draw> Image Column(int w, int h, int frames, Draw draw)
{
    Image image(w, h * frames);
    for (int k = 0; k < frames; ++k) draw(image, k, k * h);
    return image;
}

}  // namespace

int main(int argc, char** argv)
{
    if (argc < 2) {
        std::fprintf(stderr, "usage: make_menu_images GAME_FOLDER\n");
        return 2;
    }
    const std::filesystem::path textures = std::filesystem::path(argv[1]) / "Data" / "Textures";
    const std::filesystem::path menu = textures / "menu";
    bool ok = true;

    // The page behind every screen: a night-blue gradient with a faint grid.
    Image background(512, 512);
    for (int y = 0; y < 512; ++y)
        for (int x = 0; x < 512; ++x) {
            Colour c = Mix({18, 30, 70, 255}, {70, 20, 60, 255}, float(y) / 511);
            if (x % 64 == 0 || y % 64 == 0) c = Mix(c, kWhite, 0.08f);
            background.Set(x, y, c);
        }
    ok &= background.WriteJpg(menu / "background.jpg");

    Image panel(256, 256);
    panel.Panel(0, 0, 256, 256, 24, {40, 60, 120, 200}, {20, 30, 70, 220}, {180, 200, 255, 255});
    ok &= panel.WritePng(menu / "panel.png");
    // A pale sheet for the high-score table, whose rows are drawn in dark greys.
    Image sheet(256, 256);
    sheet.Panel(0, 0, 256, 256, 24, {236, 232, 218, 245}, {210, 204, 188, 245},
                {90, 100, 140, 255});
    ok &= sheet.WritePng(menu / "sheet.png");

    // Buttons: normal, hovered, pressed, disabled ("img_params" 1 4 0 1 2 3).
    const Colour faces[4][2] = {{{70, 110, 200, 255}, {40, 70, 150, 255}},
                                {{110, 160, 250, 255}, {60, 100, 200, 255}},
                                {{30, 60, 140, 255}, {60, 100, 190, 255}},
                                {{110, 110, 110, 255}, {80, 80, 80, 255}}};
    ok &= Column(128, 32, 4, [&](Image& im, int k, int y) {
              im.Panel(0, y, 128, y + 32, 8, faces[k][0], faces[k][1], k == 3 ? kGrey : kWhite);
          }).WritePng(menu / "button.png");

    // A round button hit-tested by its shape: normal and hovered ("img_params" 1 2 0 1).
    ok &= Column(64, 64, 2, [&](Image& im, int k, int y) {
              for (int yy = 0; yy < 64; ++yy)
                  for (int xx = 0; xx < 64; ++xx) {
                      const float d = std::hypot(float(xx) - 31.5f, float(yy) - 31.5f);
                      if (d <= 30) im.Set(xx, y + yy, d > 27 ? kWhite : faces[k][0]);
                  }
          }).WritePng(menu / "round_button.png");

    // Check boxes: unchecked, checked, and both disabled ("img_params" 1 4 0 1 2 3).
    ok &= Column(32, 32, 4, [&](Image& im, int k, int y) {
              const bool disabled = k >= 2, checked = k % 2 == 1;
              im.Panel(2, y + 2, 30, y + 30, 4, disabled ? kGrey : Colour{230, 235, 245, 255},
                       disabled ? kGrey : Colour{200, 210, 230, 255},
                       disabled ? Colour{90, 90, 90, 255} : kInk);
              if (checked)
                  for (int i = 0; i < 14; ++i) {
                      im.Fill(8 + i, y + 8 + i, 11 + i, y + 11 + i, kInk);
                      im.Fill(22 - i, y + 8 + i, 25 - i, y + 11 + i, kInk);
                  }
          }).WritePng(menu / "checkbox.png");

    Image track(256, 16);
    track.Panel(0, 4, 256, 12, 4, {30, 40, 70, 255}, {60, 80, 130, 255}, {150, 170, 220, 255});
    ok &= track.WritePng(menu / "slider_track.png");
    // Thumb: normal and disabled ("img_params" 1 2 0 1).
    ok &= Column(32, 32, 2, [&](Image& im, int k, int y) {
              im.Panel(4, y, 28, y + 32, 6, k ? kGrey : Colour{250, 200, 80, 255},
                       k ? kGrey : Colour{200, 140, 40, 255}, kWhite);
          }).WritePng(menu / "slider_thumb.png");

    // One step of a progress bar; "tiled" repeats it per step.
    Image progress(32, 32);
    progress.Panel(1, 1, 31, 31, 6, {120, 230, 120, 255}, {40, 150, 60, 255}, {220, 255, 220, 255});
    ok &= progress.WritePng(menu / "progress.png");

    Image list(256, 256);
    list.Panel(0, 0, 256, 256, 10, {235, 240, 250, 230}, {210, 220, 240, 230}, kInk);
    ok &= list.WritePng(menu / "list.png");
    Image edit(256, 32);
    edit.Panel(0, 0, 256, 32, 6, {250, 250, 250, 255}, {230, 232, 240, 255}, kInk);
    ok &= edit.WritePng(menu / "textedit.png");

    // Digits for the clock, the counter and the digit entry: 4 x 4 cells of 32 px, frame k at
    // column k / 4 and row k % 4; 0 to 9, 10 the separator, 12 a blank cell.
    Image digits(128, 128);
    for (int k = 0; k < 16; ++k) {
        const int x = (k / 4) * 32, y = (k % 4) * 32;
        if (k <= 10) digits.Digit(k, x + 7, y + 3, 5, kWhite);
    }
    ok &= digits.WritePng(menu / "digits.png");

    // Four pictures the merge element cross-fades (2 x 2, "ani_params" 2 2 0 4).
    Image merge(256, 256);
    const Colour tints[4] = {
        {200, 60, 60, 255}, {60, 160, 80, 255}, {60, 90, 200, 255}, {200, 170, 50, 255}};
    for (int k = 0; k < 4; ++k) {
        const int x = (k / 2) * 128, y = (k % 2) * 128;
        merge.Fill(x, y, x + 128, y + 128, tints[k]);
        for (int yy = 0; yy < 128; ++yy)
            for (int xx = 0; xx < 128; ++xx) {
                const float d = std::hypot(float(xx) - 64, float(yy) - 64);
                if (d < 20.0f + 10.0f * float(k))
                    merge.Set(x + xx, y + yy, Mix(tints[k], kWhite, 0.6f));
            }
    }
    ok &= merge.WritePng(menu / "merge.png");

    // Eight frames of a spinning bar ("ani_params" 8 1 0 7).
    Image anim(512, 64);
    for (int k = 0; k < 8; ++k) {
        const float a = float(k) * 3.14159265f / 8;
        for (int t = -26; t <= 26; ++t)
            for (int w = -3; w <= 3; ++w) {
                const float x = 32 + float(t) * std::cos(a) - float(w) * std::sin(a);
                const float y = 32 + float(t) * std::sin(a) + float(w) * std::cos(a);
                anim.Set(k * 64 + int(x), int(y),
                         Mix({250, 220, 90, 255}, {240, 90, 40, 255}, float(t + 26) / 52));
            }
    }
    ok &= anim.WritePng(menu / "anim.png");

    // Diagonal stripes that scroll with "img_translation".
    Image scroll(64, 64);
    for (int y = 0; y < 64; ++y)
        for (int x = 0; x < 64; ++x)
            scroll.Set(x, y,
                       ((x + y) / 8) % 2 ? Colour{90, 60, 160, 255} : Colour{140, 110, 220, 255});
    ok &= scroll.WritePng(menu / "scroll.png");

    Image logo(256, 128);
    logo.Panel(0, 0, 256, 128, 30, {250, 210, 80, 255}, {220, 120, 30, 255}, {120, 50, 10, 255});
    for (int d = 0; d < 3; ++d) logo.Digit(d == 1 ? 10 : 3, 60 + d * 50, 29, 14, kInk);
    ok &= logo.WritePng(menu / "logo.png");

    // The pointer: an arrow with its tip at the top-left corner and a dark rim.
    Image arrow(32, 32);
    for (int y = 0; y < 26; ++y)
        for (int x = 0; x <= y / 2 + y / 4 && x < 20; ++x) {
            const bool rim = x == 0 || x == y / 2 + y / 4 || y == 25;
            arrow.Set(x, y, rim ? kInk : kWhite);
        }
    ok &= arrow.WritePng(textures / "cursors" / "arrow.png");

    // A stamp for the tool's output, so the build knows it ran.
    std::FILE* stamp = std::fopen((menu / ".written").string().c_str(), "w");
    if (stamp) std::fclose(stamp);
    if (!ok || !stamp) {
        std::fprintf(stderr, "make_menu_images: could not write the images\n");
        return 1;
    }
    return 0;
}
