// Writes the sample game's HUD icons and the brick textures that no model names itself:
//
//   make_textures GAME_FOLDER
//
// - Data/Textures/icons: the HUD icons, a badge with a sign each, so that a bonus, a weapon
//   and a ball state can be told apart at a glance.
// - Data/Textures/bricks: the frames of the animated water brick and one texture for each step
//   of the game's texture search:
//   a path from the game folder, "fsdata/", "Textures.dat" by name and with each extension, and
//   the texture folder with each extension. "bricks/both.png" is in the archive and loose, and
//   the two differ, so a look at the brick tells which one the game took.
// - Textures.dat: the archive of stored entries the search reads.
#include <squish.h>
#include <stb_image_write.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <functional>
#include <string>
#include <utility>
#include <vector>

#include "tools/sounds/writers.h"

namespace fs = std::filesystem;

namespace {

constexpr float kPi = 3.14159265f;

struct Rgba {
    float r = 0, g = 0, b = 0, a = 0;
};

Rgba Lerp(Rgba x, Rgba y, float t)
{
    t = std::clamp(t, 0.0f, 1.0f);
    return {x.r + (y.r - x.r) * t, x.g + (y.g - x.g) * t, x.b + (y.b - x.b) * t,
            x.a + (y.a - x.a) * t};
}
Rgba Rgb(int r, int g, int b, float a = 1) { return {r / 255.0f, g / 255.0f, b / 255.0f, a}; }
float Smooth(float edge0, float edge1, float x)
{
    const float t = std::clamp((x - edge0) / (edge1 - edge0), 0.0f, 1.0f);
    return t * t * (3 - 2 * t);
}
// A cheap repeatable noise in 0..1 for stone, wood and smoke.
float Hash(int x, int y, int seed)
{
    uint32_t h = uint32_t(x) * 374761393u + uint32_t(y) * 668265263u + uint32_t(seed) * 2246822519u;
    h = (h ^ (h >> 13)) * 1274126177u;
    return float((h ^ (h >> 16)) & 0xFFFF) / 65535.0f;
}
float Noise(float u, float v, float scale, int seed)
{
    const float x = u * scale, y = v * scale;
    const int ix = int(std::floor(x)), iy = int(std::floor(y));
    const float fx = Smooth(0, 1, x - float(ix)), fy = Smooth(0, 1, y - float(iy));
    const float a = Hash(ix, iy, seed), b = Hash(ix + 1, iy, seed);
    const float c = Hash(ix, iy + 1, seed), d = Hash(ix + 1, iy + 1, seed);
    return a + (b - a) * fx + (c - a) * fy + (a - b - c + d) * fx * fy;
}
float Fractal(float u, float v, float scale, int seed)
{
    return 0.5f * Noise(u, v, scale, seed) + 0.3f * Noise(u, v, scale * 2, seed + 1) +
           0.2f * Noise(u, v, scale * 4, seed + 2);
}

class Picture {
public:
    Picture(int w, int h) : m_W(w), m_H(h), m_Pixels(size_t(w) * size_t(h)) {}
    int Width() const { return m_W; }
    int Height() const { return m_H; }

    // Lays the colour the function gives at each pixel centre (u, v in 0..1, v down) over what
    // is there, by its alpha.
    Picture& Paint(const std::function<Rgba(float u, float v)>& f)
    {
        for (int y = 0; y < m_H; ++y)
            for (int x = 0; x < m_W; ++x) {
                const Rgba top = f((float(x) + 0.5f) / float(m_W), (float(y) + 0.5f) / float(m_H));
                Rgba& p = m_Pixels[size_t(y) * size_t(m_W) + size_t(x)];
                const float a = top.a + p.a * (1 - top.a);
                if (a <= 0) continue;
                p = {(top.r * top.a + p.r * p.a * (1 - top.a)) / a,
                     (top.g * top.a + p.g * p.a * (1 - top.a)) / a,
                     (top.b * top.a + p.b * p.a * (1 - top.a)) / a, a};
            }
        return *this;
    }
    std::vector<uint8_t> Bytes() const  // RGBA
    {
        std::vector<uint8_t> bytes(m_Pixels.size() * 4);
        for (size_t i = 0; i < m_Pixels.size(); ++i) {
            const float c[4] = {m_Pixels[i].r, m_Pixels[i].g, m_Pixels[i].b, m_Pixels[i].a};
            for (int k = 0; k < 4; ++k)
                bytes[i * 4 + size_t(k)] = uint8_t(std::lround(std::clamp(c[k], 0.0f, 1.0f) * 255));
        }
        return bytes;
    }

private:
    int m_W, m_H;
    std::vector<Rgba> m_Pixels;
};

// ---- files -----------------------------------------------------------------------------------

void AppendBytes(std::string* out, const void* data, int size)
{
    out->append(static_cast<const char*>(data), size_t(size));
}

std::string Encoded(const Picture& p, const std::string& extension)
{
    const std::vector<uint8_t> rgba = p.Bytes();
    std::string out;
    auto sink = [](void* context, void* data, int size) {
        AppendBytes(static_cast<std::string*>(context), data, size);
    };
    const int w = p.Width(), h = p.Height();
    if (extension == ".png")
        stbi_write_png_to_func(sink, &out, w, h, 4, rgba.data(), w * 4);
    else if (extension == ".jpg")
        stbi_write_jpg_to_func(sink, &out, w, h, 4, rgba.data(), 90);
    else if (extension == ".bmp")
        stbi_write_bmp_to_func(sink, &out, w, h, 4, rgba.data());
    return out;
}

void Put32(std::string& s, size_t at, uint32_t v)
{
    for (int k = 0; k < 4; ++k) s[at + size_t(k)] = char((v >> (8 * k)) & 0xFF);
}

// A DDS of one level: DXT1 blocks, or 32-bit pixels with alpha (A8R8G8B8).
std::string Dds(const Picture& p, bool dxt1)
{
    const std::vector<uint8_t> rgba = p.Bytes();
    const uint32_t w = uint32_t(p.Width()), h = uint32_t(p.Height());
    std::string s(128, '\0');
    Put32(s, 0, 0x20534444);  // "DDS "
    Put32(s, 4, 124);
    // caps, height, width, pixel format; linear size for the blocks, pitch for the pixels
    Put32(s, 8, 0x1 | 0x2 | 0x4 | 0x1000 | (dxt1 ? 0x80000u : 0x8u));
    Put32(s, 12, h);
    Put32(s, 16, w);
    Put32(s, 76, 32);
    Put32(s, 108, 0x1000);  // texture
    if (dxt1) {
        const int bytes = squish::GetStorageRequirements(int(w), int(h), squish::kDxt1);
        Put32(s, 20, uint32_t(bytes));
        Put32(s, 80, 0x4);  // four-character code
        Put32(s, 84, 0x31545844);  // "DXT1"
        std::string blocks(size_t(bytes), '\0');
        squish::CompressImage(rgba.data(), int(w), int(h), blocks.data(), squish::kDxt1);
        return s + blocks;
    }
    Put32(s, 20, w * 4);
    Put32(s, 80, 0x1 | 0x40);  // alpha pixels, RGB
    Put32(s, 88, 32);
    Put32(s, 92, 0x00FF0000);
    Put32(s, 96, 0x0000FF00);
    Put32(s, 100, 0x000000FF);
    Put32(s, 104, 0xFF000000);
    std::string pixels(rgba.size(), '\0');
    for (size_t i = 0; i < rgba.size(); i += 4) {  // B, G, R, A in memory
        pixels[i] = char(rgba[i + 2]);
        pixels[i + 1] = char(rgba[i + 1]);
        pixels[i + 2] = char(rgba[i]);
        pixels[i + 3] = char(rgba[i + 3]);
    }
    return s + pixels;
}

std::string FileBytes(const Picture& p, const std::string& name)
{
    const std::string extension = fs::path(name).extension().string();
    if (extension == ".dds") return Dds(p, name.find("ice") != std::string::npos);
    return Encoded(p, extension);
}

// ---- HUD icons ---------------------------------------------------------------------------------

// A sign on a badge: inside(x, y) for x, y in -1..1 says what is drawn in the ink colour.
Picture Icon(Rgba badge, Rgba ink, const std::function<float(float, float)>& sign)
{
    Picture p(64, 64);
    p.Paint([=](float u, float v) {
        const float x = u * 2 - 1, y = v * 2 - 1, d = std::hypot(x, y);
        if (d > 0.97f) return Rgba{};
        const Rgba face = Lerp(Lerp(badge, Rgba{1, 1, 1, 1}, 0.25f), badge, (y + 1) / 2);
        const Rgba rim = Lerp(face, Rgb(20, 20, 30), Smooth(0.86f, 0.92f, d));
        return Lerp(rim, ink, sign(x, y));
    });
    return p;
}

float InBox(float x, float y, float x0, float y0, float x1, float y1)
{
    return (x >= x0 && x <= x1 && y >= y0 && y <= y1) ? 1.0f : 0.0f;
}
float InDisc(float x, float y, float cx, float cy, float r)
{
    return 1 - Smooth(r - 0.04f, r + 0.04f, std::hypot(x - cx, y - cy));
}

std::vector<std::pair<std::string, Picture>> Icons()
{
    std::vector<std::pair<std::string, Picture>> out;
    const Rgba ink = Rgb(250, 250, 245);
    out.emplace_back("heart.png", Icon(Rgb(200, 40, 60), ink, [](float x, float y) {
                         // The classic heart curve, point down.
                         const float hx = x * 1.25f, hy = -y * 1.25f + 0.15f;
                         const float q = hx * hx + hy * hy - 0.5f;
                         return q * q * q - hx * hx * hy * hy * hy <= 0 ? 1.0f : 0.0f;
                     }));
    out.emplace_back("powerful.png", Icon(Rgb(230, 110, 20), ink, [](float x, float y) {
                         const float d = std::hypot(x, y), a = std::atan2(y, x);
                         const float r = 0.45f + 0.2f * std::pow(std::abs(std::cos(4 * a)), 6.0f);
                         return d < r ? 1.0f : 0.0f;
                     }));
    out.emplace_back("big.png", Icon(Rgb(40, 120, 210), ink,
                                     [](float x, float y) { return InDisc(x, y, 0, 0, 0.62f); }));
    out.emplace_back("weak.png", Icon(Rgb(120, 120, 140), ink,
                                      [](float x, float y) { return InDisc(x, y, 0, 0, 0.25f); }));
    out.emplace_back("drunken.png", Icon(Rgb(110, 170, 40), ink, [](float x, float y) {
                         // A spiral: the ring whose radius grows with the angle.
                         const float d = std::hypot(x, y), a = std::atan2(y, x) + kPi;
                         const float t = std::fmod(d - a / (2 * kPi) * 0.2f + 1.0f, 0.2f);
                         return d < 0.7f && t < 0.07f ? 1.0f : 0.0f;
                     }));
    out.emplace_back("gun.png", Icon(Rgb(90, 90, 100), ink, [](float x, float y) {
                         return std::max(InBox(x, y, -0.35f, -0.6f, -0.12f, 0.6f),
                                         InBox(x, y, 0.12f, -0.6f, 0.35f, 0.6f));
                     }));
    out.emplace_back("cannon.png", Icon(Rgb(60, 70, 90), ink, [](float x, float y) {
                         return std::max(InDisc(x, y, 0, 0.25f, 0.35f),
                                         InBox(x, y, -0.15f, -0.65f, 0.15f, 0.2f));
                     }));
    out.emplace_back(
        "bazuka.png", Icon(Rgb(120, 80, 40), ink, [](float x, float y) {
            const float body = InBox(x, y, -0.14f, -0.45f, 0.14f, 0.55f);
            const float nose =
                (y < -0.45f && y > -0.7f && std::abs(x) < 0.14f * (y + 0.7f) / 0.25f) ? 1.0f : 0.0f;
            const float fins = (y > 0.35f && y < 0.65f && std::abs(x) < 0.4f &&
                                std::abs(x) > 0.14f && std::abs(x) - 0.14f < (y - 0.35f))
                                   ? 1.0f
                                   : 0.0f;
            return std::max({body, nose, fins});
        }));
    out.emplace_back("lazer.png", Icon(Rgb(170, 20, 30), Rgb(255, 240, 120), [](float x, float y) {
                         return std::max(std::exp(-std::pow(x / 0.09f, 2.0f)) *
                                             (std::abs(y) < 0.7f),
                                         InDisc(x, y, 0, -0.55f, 0.18f));
                     }));
    out.emplace_back("rubber.png", Icon(Rgb(200, 60, 160), ink, [](float x, float y) {
                         const float d = std::hypot(x, y);
                         return d > 0.32f && d < 0.55f ? 1.0f : 0.0f;
                     }));
    out.emplace_back("magnit.png", Icon(Rgb(60, 60, 70), Rgb(230, 40, 40), [](float x, float y) {
                         // A horseshoe: the lower half of a ring and two arms up.
                         const float d = std::hypot(x, y - 0.05f);
                         const float bow = (y > 0.05f && d > 0.22f && d < 0.52f) ? 1.0f : 0.0f;
                         const float arms = std::max(InBox(x, y, -0.52f, -0.55f, -0.22f, 0.05f),
                                                     InBox(x, y, 0.22f, -0.55f, 0.52f, 0.05f));
                         return std::max(bow, arms);
                     }));
    out.emplace_back("night.png", Icon(Rgb(20, 30, 80), Rgb(250, 240, 180), [](float x, float y) {
                         return InDisc(x, y, 0, 0, 0.55f) * (1 - InDisc(x, y, 0.25f, -0.15f, 0.5f));
                     }));
    out.emplace_back("wall.png", Icon(Rgb(150, 70, 40), ink, [](float x, float y) {
                         if (std::abs(x) > 0.62f || std::abs(y) > 0.5f) return 0.0f;
                         const float row = std::floor((y + 0.5f) / 0.25f);
                         const float shift = std::fmod(row, 2.0f) * 0.2f;
                         const bool mortarY = std::fmod(y + 0.5f, 0.25f) < 0.05f;
                         const bool mortarX = std::fmod(x + 1 + shift, 0.4f) < 0.06f;
                         return mortarX || mortarY ? 1.0f : 0.0f;
                     }));
    return out;
}

// ---- brick textures ------------------------------------------------------------------------------

Picture Surface(Rgba base, Rgba accent, int seed, float scale)
{
    Picture p(64, 64);
    p.Paint([=](float u, float v) {
        const float n = Fractal(u, v, scale, seed);
        const float edge = std::min({u, v, 1 - u, 1 - v});
        return Lerp(Lerp(base, accent, n), Rgb(20, 20, 20), 0.5f * (1 - Smooth(0, 0.06f, edge)));
    });
    return p;
}

std::vector<std::pair<std::string, Picture>> BrickTextures()
{
    std::vector<std::pair<std::string, Picture>> out;
    // Water: six frames of rings moving outwards, a loop.
    for (int k = 0; k < 6; ++k) {
        Picture p(64, 64);
        p.Paint([k](float u, float v) {
            const float d = std::hypot(u - 0.5f, v - 0.5f);
            const float wave = 0.5f + 0.5f * std::sin((d * 6 - float(k) / 6) * 2 * kPi);
            return Lerp(Rgb(30, 70, 160), Rgb(120, 190, 240), wave);
        });
        out.emplace_back("water_" + std::to_string(k) + ".png", std::move(p));
    }
    return out;
}

// The textures of the search steps, each in its own colours so a brick shows which one it got.
struct SearchTexture {
    std::string file;  // where it is written, from the game folder ("Textures.dat/" = archive)
    Picture picture;
};

std::vector<SearchTexture> SearchTextures()
{
    auto tile = [](Rgba a, Rgba b, int seed) { return Surface(a, b, seed, 5); };
    std::vector<SearchTexture> out;
    out.push_back({"Data/Textures/bricks/path.png", tile(Rgb(200, 60, 60), Rgb(140, 30, 30), 1)});
    out.push_back({"fsdata/bricks/moss.png", tile(Rgb(60, 140, 50), Rgb(30, 80, 30), 2)});
    out.push_back({"Textures.dat/bricks/both.png", tile(Rgb(60, 200, 200), Rgb(30, 120, 140), 3)});
    // The loose copy the archive hides: if this one shows, the search went wrong.
    out.push_back({"Data/Textures/bricks/both.png", tile(Rgb(255, 0, 255), Rgb(255, 0, 255), 3)});
    out.push_back({"Textures.dat/bricks/gold.png", tile(Rgb(240, 200, 60), Rgb(180, 130, 20), 4)});
    out.push_back({"Textures.dat/bricks/slate.jpg", tile(Rgb(70, 80, 100), Rgb(40, 45, 60), 5)});
    out.push_back({"Textures.dat/bricks/rust.dds", tile(Rgb(170, 80, 30), Rgb(110, 50, 20), 6)});
    out.push_back(
        {"Data/Textures/bricks/plain.png", tile(Rgb(220, 220, 210), Rgb(170, 170, 160), 7)});
    out.push_back(
        {"Data/Textures/bricks/ice.dds", tile(Rgb(200, 230, 255), Rgb(140, 190, 240), 8)});
    out.push_back({"Data/Textures/bricks/wood.jpg", tile(Rgb(160, 110, 60), Rgb(110, 70, 35), 9)});
    out.push_back({"Data/Textures/bricks/old.bmp", tile(Rgb(150, 120, 150), Rgb(90, 70, 90), 10)});
    return out;
}

bool Write(const fs::path& path, const std::string& bytes)
{
    std::error_code ec;
    fs::create_directories(path.parent_path(), ec);
    return !bytes.empty() && zn::sounds::WriteFile(path.string(), bytes);
}

}  // namespace

int main(int argc, char** argv)
{
    if (argc != 2) {
        std::fprintf(stderr, "usage: make_textures GAME_FOLDER\n");
        return 2;
    }
    const fs::path game = argv[1];
    const fs::path textures = game / "Data" / "Textures";
    bool ok = true;
    for (auto& [name, picture] : Icons())
        ok &= Write(textures / "icons" / name, FileBytes(picture, name));
    for (auto& [name, picture] : BrickTextures())
        ok &= Write(textures / "bricks" / name, FileBytes(picture, name));

    const std::string archivePrefix = "Textures.dat/";
    std::vector<std::pair<std::string, std::string>> archive;
    for (const SearchTexture& t : SearchTextures()) {
        const std::string bytes = FileBytes(t.picture, t.file);
        if (t.file.rfind(archivePrefix, 0) == 0)
            archive.emplace_back(t.file.substr(archivePrefix.size()), bytes);
        else
            ok &= Write(game / t.file, bytes);
    }
    ok &= Write(game / "Textures.dat", zn::sounds::StoredZip(archive));
    if (!ok) {
        std::fprintf(stderr, "make_textures: could not write the textures\n");
        return 1;
    }
    return 0;
}
