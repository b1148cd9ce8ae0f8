// Writes the sample game's particle textures into a game folder:
// make_particle_textures GAME_FOLDER
//
// Where each effect samples its texture decides the layout:
// - triangle sprites (smoke, sparks, rain, snow, bubbles, leaves) are drawn with the texture
//   coordinates (0, 1), (1, 0), (1, 1), so their picture sits in the lower right half, round the
//   triangle's inscribed circle;
// - quads (flash, halos) see the whole texture, centred;
// - beams (laser, lightning) read three thirds across u: the start glow, the beam running along u
//   and bright in the middle of v, the end glow.
// Effects that take their colour from the vertices (trails, fireworks, beams) get white pictures
// and only their alpha shapes them; the others are coloured here.

#include <stb_image_write.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <filesystem>
#include <functional>
#include <string>
#include <vector>

namespace {

constexpr int kSize = 64;

struct Rgba {
    float r, g, b, a;  // 0..1
};

// The picture as a function of the texture coordinates at the pixel centre.
using Shader = std::function<Rgba(float u, float v)>;

bool Write(const std::filesystem::path& path, const Shader& shader)
{
    std::vector<unsigned char> pixels(size_t(kSize) * kSize * 4);
    for (int y = 0; y < kSize; ++y) {
        for (int x = 0; x < kSize; ++x) {
            const Rgba c = shader((float(x) + 0.5f) / kSize, (float(y) + 0.5f) / kSize);
            unsigned char* p = &pixels[(size_t(y) * kSize + size_t(x)) * 4];
            const float channels[4] = {c.r, c.g, c.b, c.a};
            for (int i = 0; i < 4; ++i)
                p[i] = (unsigned char)std::lround(std::clamp(channels[i], 0.0f, 1.0f) * 255.0f);
        }
    }
    std::filesystem::create_directories(path.parent_path());
    return stbi_write_png(path.string().c_str(), kSize, kSize, 4, pixels.data(), kSize * 4) != 0;
}

float Smooth(float edge0, float edge1, float x)
{
    const float t = std::clamp((x - edge0) / (edge1 - edge0), 0.0f, 1.0f);
    return t * t * (3 - 2 * t);
}

// A cheap repeatable value noise for the texture of smoke and leaves.
float Noise(float u, float v)
{
    auto hash = [](int x, int y) {
        unsigned h = unsigned(x) * 374761393u + unsigned(y) * 668265263u;
        h = (h ^ (h >> 13)) * 1274126177u;
        return float(h & 0xFFFF) / 65535.0f;
    };
    const float x = u * 8, y = v * 8;
    const int ix = int(std::floor(x)), iy = int(std::floor(y));
    const float fx = x - float(ix), fy = y - float(iy);
    const float a = hash(ix, iy), b = hash(ix + 1, iy), c = hash(ix, iy + 1),
                d = hash(ix + 1, iy + 1);
    return (a * (1 - fx) + b * fx) * (1 - fy) + (c * (1 - fx) + d * fx) * fy;
}

// The centre and radius of the circle inscribed in the sprite triangle.
constexpr float kTriangleRadius = 0.2928932f;
constexpr float kTriangleCentre = 1.0f - kTriangleRadius;

float TriangleDistance(float u, float v)
{
    return std::hypot(u - kTriangleCentre, v - kTriangleCentre) / kTriangleRadius;
}

Rgba Dot(float u, float v, Rgba colour, float hardness)
{
    const float d = TriangleDistance(u, v);
    colour.a *= 1.0f - Smooth(hardness, 1.0f, d);
    return colour;
}

Rgba Glow(float du, float dv, float radius, Rgba colour)
{
    const float d = std::hypot(du, dv) / radius;
    colour.a *= std::pow(std::max(0.0f, 1.0f - d), 1.6f);
    return colour;
}

}  // namespace

int main(int argc, char** argv)
{
    if (argc != 2) {
        std::fprintf(stderr, "usage: make_particle_textures GAME_FOLDER\n");
        return 2;
    }
    const std::filesystem::path folder = std::filesystem::path(argv[1]) / "Data/Textures/particles";
    bool ok = true;
    auto write = [&](const char* name, const Shader& shader) {
        ok = Write(folder / name, shader) && ok;
    };

    write("spark.png", [](float u, float v) { return Dot(u, v, {1, 1, 1, 1}, 0.15f); });
    write("star.png", [](float u, float v) {
        // A bright core with four points.
        const float du = u - kTriangleCentre, dv = v - kTriangleCentre;
        const float cross = std::min(std::fabs(du), std::fabs(dv)) / kTriangleRadius;
        Rgba c = Dot(u, v, {1, 1, 1, 1}, 0.0f);
        c.a = std::max(c.a * c.a, (1 - Smooth(0.0f, 0.12f, cross)) * c.a);
        return c;
    });
    write("smoke.png", [](float u, float v) {
        const float n = Noise(u, v);
        Rgba c = Dot(u, v, {0.55f + 0.2f * n, 0.55f + 0.2f * n, 0.58f + 0.2f * n, 0.8f}, 0.2f);
        c.a *= 0.6f + 0.4f * n;
        return c;
    });
    write("drop.png", [](float u, float v) { return Dot(u, v, {0.75f, 0.85f, 1.0f, 0.7f}, 0.3f); });
    write("snow.png", [](float u, float v) { return Dot(u, v, {1, 1, 1, 1}, 0.55f); });
    write("bubble.png", [](float u, float v) {
        // A thin bright rim with a glint.
        const float d = TriangleDistance(u, v);
        const float rim = 1 - Smooth(0.0f, 0.18f, std::fabs(d - 0.8f));
        const float glint =
            1 - Smooth(0.0f, 0.25f,
                       std::hypot(u - kTriangleCentre + 0.08f, v - kTriangleCentre + 0.08f) /
                           kTriangleRadius);
        const float a = std::max(rim * 0.85f, glint) * (d < 1 ? 1.0f : 0.0f);
        return Rgba{0.8f, 0.9f, 1.0f, std::max(a, d < 1 ? 0.12f : 0.0f)};
    });
    write("leaf.png", [](float u, float v) {
        // A leaf along the diagonal from the stalk at (1, 1) to its tip near the middle.
        const float s = (2 - u - v) / 2;  // 0 at the stalk, 0.5 at the far corner line
        const float across = std::fabs(u - v) / std::sqrt(2.0f);
        const float half = 0.22f * std::sin(std::clamp(s / 0.5f, 0.0f, 1.0f) * 3.1415927f);
        const float inside = 1 - Smooth(half * 0.8f, half + 0.01f, across);
        const float vein = 1 - Smooth(0.0f, 0.015f, across);
        const float n = Noise(u * 2, v * 2);
        return Rgba{0.25f + 0.25f * n - 0.1f * vein, 0.55f + 0.25f * n, 0.12f, inside};
    });
    write("flash.png", [](float u, float v) {
        const float d = std::hypot(u - 0.5f, v - 0.5f) / 0.5f;
        const float core = 1 - Smooth(0.0f, 0.35f, d);
        const float a = std::pow(std::max(0.0f, 1 - d), 1.4f);
        return Rgba{1, 0.85f + 0.15f * core, 0.5f + 0.5f * core, a};
    });
    struct Halo {
        const char* name;
        Rgba colour;
    } halos[] = {{"halo_good.png", {0.5f, 1.0f, 0.4f, 1}},
                 {"halo_bad.png", {1.0f, 0.35f, 0.25f, 1}},
                 {"halo_bonus.png", {0.45f, 0.6f, 1.0f, 1}}};
    for (const Halo& h : halos) {
        write(h.name, [colour = h.colour](float u, float v) {
            const float d = std::hypot(u - 0.5f, v - 0.5f) / 0.5f;
            Rgba c = colour;
            c.a = (1 - Smooth(0.0f, 0.22f, std::fabs(d - 0.72f))) * 0.9f;
            return c;
        });
    }
    write("beam.png", [](float u, float v) {
        if (u < 1.0f / 3) return Glow((u - 1.0f / 6) * 3, (v - 0.5f) * 1, 0.5f, {1, 1, 1, 1});
        if (u > 2.0f / 3) return Glow((u - 5.0f / 6) * 3, (v - 0.5f) * 1, 0.5f, {1, 1, 1, 1});
        const float across = std::fabs(v - 0.5f) / 0.5f;
        return Rgba{1, 1, 1, std::pow(std::max(0.0f, 1 - across), 1.2f)};
    });

    if (!ok) return 1;
    // The build's stamp for the whole set.
    std::FILE* stamp = std::fopen((folder / ".written").string().c_str(), "w");
    if (!stamp) return 1;
    std::fclose(stamp);
    return 0;
}
