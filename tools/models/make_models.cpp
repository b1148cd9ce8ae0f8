// Writes the sample game's models as text .X files, with the textures they name, into a game
// folder: make_models GAME_FOLDER
//
// Shapes are simple (boxes, cylinders, spheres), but every model carries what the game reads of
// it: the frame names the objects draw by, normals and texture coordinates, one material list
// per mesh, and the animation sets the bat, cannons, fireworks and generators play.

#include "tools/sounds/writers.h"

#include <stb_image_write.h>

#include <cmath>
#include <cstdio>
#include <filesystem>
#include <functional>
#include <map>
#include <sstream>
#include <string>
#include <vector>

namespace {

constexpr float kPi = 3.14159265f;

// ConvexMeshFile copies this struct to disk as 12 raw bytes, so it must stay exactly three floats
// in x, y, z order with nothing added.
struct Vec {
    float x, y, z;
};
Vec operator+(Vec a, Vec b) { return {a.x + b.x, a.y + b.y, a.z + b.z}; }
Vec operator*(Vec a, float s) { return {a.x * s, a.y * s, a.z * s}; }

// Position, normal and texture coordinates share one index. A point that needs two normals or two
// texture positions, such as a box corner or the seam of a sphere, is therefore stored as several
// vertices.
struct Vertex {
    Vec p, n;
    float u, v;
};

// Faces hold indices into vertices and may have any number of corners: the shapes here make
// triangles and quads. Texture and colour apply to the whole mesh, which is why a part with a
// second texture has to be a mesh or frame of its own.
struct Mesh {
    std::vector<Vertex> vertices;
    std::vector<std::vector<int>> faces;
    std::string texture;  // empty: none
    float r = 1, g = 1, b = 1, a = 1;

    // Appends another mesh's geometry and keeps this mesh's own texture and colour; those of the
    // other are dropped. The argument must not be this same mesh, because the insert reads from it
    // while this vector grows.
    void Add(const Mesh& other)
    {
        // Taken before the insert, while it still equals the index that the first appended vertex
        // will get. With 24 vertices already here, face 0,3,2,1 of the other mesh becomes
        // 24,27,26,25.
        const int base = int(vertices.size());
        vertices.insert(vertices.end(), other.vertices.begin(), other.vertices.end());
        for (auto f : other.faces) {
            for (int& i : f) i += base;
            faces.push_back(f);
        }
    }
};

// A box from its centre and full sizes, each side with its own normal and texture corners.
Mesh Box(Vec c, Vec size)
{
    Mesh m;
    const Vec h = size * 0.5f;
    // In each row the cross product of u and v is the opposite of n. That is what lets one corner
    // order below serve all six sides; a row with u or v flipped would turn its side inside out.
    struct Side {
        Vec n, u, v;
    } sides[] = {
        {{0, 0, -1}, {1, 0, 0}, {0, 1, 0}}, {{0, 0, 1}, {-1, 0, 0}, {0, 1, 0}},
        {{1, 0, 0}, {0, 0, 1}, {0, 1, 0}},  {{-1, 0, 0}, {0, 0, -1}, {0, 1, 0}},
        {{0, 1, 0}, {1, 0, 0}, {0, 0, 1}},  {{0, -1, 0}, {1, 0, 0}, {0, 0, -1}},
    };
    for (const Side& s : sides) {
        const int base = int(m.vertices.size());
        const float su[4] = {-1, 1, 1, -1}, sv[4] = {-1, -1, 1, 1};
        for (int k = 0; k < 4; ++k) {
            // The axes are unit vectors along x, y or z, so multiplying them component by
            // component with the half sizes picks the right extent for each. For size 5,1,1.4 the
            // side facing +x lies 2.5 from the centre.
            Vec p = c + Vec{s.n.x * h.x, s.n.y * h.y, s.n.z * h.z} +
                    Vec{s.u.x * h.x * su[k], s.u.y * h.y * su[k], s.u.z * h.z * su[k]} +
                    Vec{s.v.x * h.x * sv[k], s.v.y * h.y * sv[k], s.v.z * h.z * sv[k]};
            // Texture v runs downward, so the corner with sv = 1 gets v = 0 and the top row of the
            // picture lands on the top edge of an upright side.
            m.vertices.push_back({p, s.n, (su[k] + 1) * 0.5f, (1 - sv[k]) * 0.5f});
        }
        // Left-handed, clockwise seen from outside.
        m.faces.push_back({base, base + 3, base + 2, base + 1});
    }
    return m;
}

// Builds a grid of rings from the top pole (phi 0) to the bottom one (phi pi). With inward set,
// both the normals and the corner order are turned round, so the surface is meant to be seen from
// inside, as the sky is.
Mesh Sphere(Vec c, float radius, int slices = 16, int stacks = 10, bool inward = false)
{
    Mesh m;
    for (int i = 0; i <= stacks; ++i) {
        const float phi = kPi * float(i) / float(stacks);
        // Runs to slices inclusive: the last column repeats the positions of the first but has u =
        // 1 instead of 0, so the texture doesn't run backwards across the last slice. The defaults
        // give 11 rings of 17 vertices, 187 in all.
        for (int j = 0; j <= slices; ++j) {
            const float theta = 2 * kPi * float(j) / float(slices);
            Vec n{std::sin(phi) * std::cos(theta), std::cos(phi), std::sin(phi) * std::sin(theta)};
            m.vertices.push_back({c + n * radius, inward ? n * -1.0f : n, float(j) / float(slices),
                                  float(i) / float(stacks)});
        }
    }
    for (int i = 0; i < stacks; ++i) {
        for (int j = 0; j < slices; ++j) {
            // Index a is a grid point and b the one a ring below it. A ring is slices + 1 vertices
            // long, because of the repeated column. In the first and last rings two corners of
            // each quad fall together at the pole.
            const int a = i * (slices + 1) + j, b = a + slices + 1;
            if (inward)
                m.faces.push_back({a, b, b + 1, a + 1});
            else
                m.faces.push_back({a, a + 1, b + 1, b});
        }
    }
    return m;
}

// A cylinder along y from its centre.
Mesh Cylinder(Vec c, float radius, float height, int segments = 16)
{
    Mesh m;
    const float h = height * 0.5f;
    // Each step adds a bottom vertex and then a top one, so even indices are the lower rim and odd
    // ones the upper. The last step repeats the first position with u = 1 to close the texture
    // seam.
    for (int j = 0; j <= segments; ++j) {
        const float t = 2 * kPi * float(j) / float(segments);
        Vec n{std::cos(t), 0, std::sin(t)};
        m.vertices.push_back(
            {c + Vec{n.x * radius, -h, n.z * radius}, n, float(j) / float(segments), 1});
        m.vertices.push_back(
            {c + Vec{n.x * radius, h, n.z * radius}, n, float(j) / float(segments), 0});
    }
    for (int j = 0; j < segments; ++j) {
        const int a = 2 * j;
        m.faces.push_back({a, a + 2, a + 3, a + 1});
    }
    // The caps get rim vertices of their own because their normals point along y while those of
    // the side point outward. The texture is laid on them as a disc around 0.5, 0.5.
    for (int cap = 0; cap < 2; ++cap) {
        const float y = cap ? h : -h;
        const Vec n{0, cap ? 1.0f : -1.0f, 0};
        const int centre = int(m.vertices.size());
        m.vertices.push_back({c + Vec{0, y, 0}, n, 0.5f, 0.5f});
        for (int j = 0; j <= segments; ++j) {
            const float t = 2 * kPi * float(j) / float(segments);
            m.vertices.push_back({c + Vec{std::cos(t) * radius, y, std::sin(t) * radius}, n,
                                  0.5f + 0.5f * std::cos(t), 0.5f + 0.5f * std::sin(t)});
        }
        for (int j = 0; j < segments; ++j) {
            // The two caps are seen from opposite directions, so the rim has to be walked in
            // opposite orders for both to look clockwise from outside. The rim starts at centre +
            // 1, and its repeated last point lets j + 1 be used without wrapping round.
            if (cap)
                m.faces.push_back({centre, centre + 2 + j, centre + 1 + j});
            else
                m.faces.push_back({centre, centre + 1 + j, centre + 2 + j});
        }
    }
    return m;
}

// A flat, horizontal rectangle at height y with its normal up and its corners clockwise seen from
// above. It needs x0 < x1 and z0 < z1; swapping one pair would reverse the winding. The top of the
// texture is at z1.
Mesh Quad(float x0, float x1, float z0, float z1, float y)
{
    Mesh m;
    m.vertices = {{{x0, y, z0}, {0, 1, 0}, 0, 1},
                  {{x0, y, z1}, {0, 1, 0}, 0, 0},
                  {{x1, y, z1}, {0, 1, 0}, 1, 0},
                  {{x1, y, z0}, {0, 1, 0}, 1, 1}};
    m.faces = {{0, 1, 2, 3}};
    return m;
}

Mesh Tetrahedron(float size)
{
    Mesh m;
    const Vec p[4] = {{0, size, 0}, {-size, -size, -size}, {size, -size, -size}, {0, -size, size}};
    const int f[4][3] = {{0, 2, 1}, {0, 3, 2}, {0, 1, 3}, {1, 2, 3}};
    // Each triangle gets three vertices of its own, 12 in all for the 4 points, so that every
    // facet has a single normal and shades flat instead of being smoothed into its neighbours.
    for (const auto& tri : f) {
        const Vec a = p[tri[0]], b = p[tri[1]], c = p[tri[2]];
        const Vec e1{b.x - a.x, b.y - a.y, b.z - a.z}, e2{c.x - a.x, c.y - a.y, c.z - a.z};
        Vec n{e1.y * e2.z - e1.z * e2.y, e1.z * e2.x - e1.x * e2.z, e1.x * e2.y - e1.y * e2.x};
        const float l = std::sqrt(n.x * n.x + n.y * n.y + n.z * n.z);
        n = n * (-1.0f / l);
        const int base = int(m.vertices.size());
        m.vertices.push_back({a, n, 0.5f, 0});
        m.vertices.push_back({b, n, 0, 1});
        m.vertices.push_back({c, n, 1, 1});
        m.faces.push_back({base, base + 1, base + 2});
    }
    return m;
}

// Takes the mesh by value and returns the changed copy, so one shape can be dressed in several
// ways. The colour goes out as the material's face colour, where a below 1 makes it translucent,
// as in the board's stencil.
Mesh Coloured(Mesh m, const std::string& texture, float r = 1, float g = 1, float b = 1,
              float a = 1)
{
    m.texture = texture;
    m.r = r;
    m.g = g;
    m.b = b;
    m.a = a;
    return m;
}

// Times must rise from key to key. The number of values follows the track's type: four for a
// rotation, three for a scale or a position. Nothing checks this; WriteAnimationSet writes
// whatever count it finds.
struct Key {
    unsigned time;
    std::vector<float> values;
};
// The frame name has to match a frame of the same model letter for letter, as the file links the
// two by name alone.
struct Track {
    std::string frame;
    int type;  // 0 rotation (w x y z), 1 scale, 2 position
    std::vector<Key> keys;
};
struct AnimationSet {
    std::string name;
    std::vector<Track> tracks;
};

// The offset is relative to the parent frame, and children move with it: in Bat, Shesterenka-Small
// at 0.7 inside Korpus at 0.6 ends up at height 1.3.
struct Frame {
    std::string name;
    Vec offset{0, 0, 0};
    std::vector<Mesh> meshes;
    std::vector<Frame> children;
};

// Fixed notation with six decimals, so no exponent ever reaches the file; steps finer than a
// millionth are lost. The buffer has room for about 24 digits before the point, far more than
// model sizes need.
std::string F(float v)
{
    char buf[32];
    std::snprintf(buf, sizeof buf, "%.6f", double(v));
    return buf;
}

// Writes one mesh with its normals, texture coordinates and material nested inside, since in the
// text format these blocks belong to the mesh whose braces enclose them.
void WriteMesh(std::ostringstream& o, const Mesh& m, const std::string& indent)
{
    o << indent << "Mesh {\n" << indent << " " << m.vertices.size() << ";\n";
    for (size_t i = 0; i < m.vertices.size(); ++i) {
        const Vec& p = m.vertices[i].p;
        // Each member ends with a semicolon, elements are parted by commas, and the list closes
        // with one more semicolon. So a vertex line ends in ";," and the last one in ";;". A
        // reader of the format rejects or misreads a file that has these wrong.
        o << indent << " " << F(p.x) << ";" << F(p.y) << ";" << F(p.z) << ";"
          << (i + 1 < m.vertices.size() ? "," : ";") << "\n";
    }
    auto faces = [&](bool normals) {
        o << indent << " " << m.faces.size() << ";\n";
        for (size_t i = 0; i < m.faces.size(); ++i) {
            o << indent << " " << m.faces[i].size() << ";";
            for (size_t k = 0; k < m.faces[i].size(); ++k)
                o << m.faces[i][k] << (k + 1 < m.faces[i].size() ? "," : ";");
            o << (i + 1 < m.faces.size() ? "," : ";") << "\n";
        }
        (void)normals;
    };
    faces(false);
    // Normals have their own face list in this format. Each vertex carries exactly one normal, so
    // the same indices serve for both lists and the faces are simply written again after the
    // normals.
    o << indent << " MeshNormals {\n" << indent << "  " << m.vertices.size() << ";\n";
    for (size_t i = 0; i < m.vertices.size(); ++i) {
        const Vec& n = m.vertices[i].n;
        o << indent << "  " << F(n.x) << ";" << F(n.y) << ";" << F(n.z) << ";"
          << (i + 1 < m.vertices.size() ? "," : ";") << "\n";
    }
    faces(true);
    o << indent << " }\n";
    o << indent << " MeshTextureCoords {\n" << indent << "  " << m.vertices.size() << ";\n";
    for (size_t i = 0; i < m.vertices.size(); ++i)
        o << indent << "  " << F(m.vertices[i].u) << ";" << F(m.vertices[i].v) << ";"
          << (i + 1 < m.vertices.size() ? "," : ";") << "\n";
    o << indent << " }\n";
    // The list gives the material count, the face count and then one material index per face. With
    // a single material every index is 0, but there still must be as many of them as faces.
    o << indent << " MeshMaterialList {\n"
      << indent << "  1;\n"
      << indent << "  " << m.faces.size() << ";\n"
      << indent << "  ";
    for (size_t i = 0; i < m.faces.size(); ++i) o << "0" << (i + 1 < m.faces.size() ? "," : ";");
    o << ";\n"
      << indent << "  Material {\n"
      << indent << "   " << F(m.r) << ";" << F(m.g) << ";" << F(m.b) << ";" << F(m.a) << ";;\n"
      << indent << "   16.000000;\n"
      << indent << "   0.300000;0.300000;0.300000;;\n"
      << indent << "   0.000000;0.000000;0.000000;;\n";
    // The whole block is left out when there is no texture. The name is written bare, without a
    // folder, so finding the picture is up to whoever loads the model.
    if (!m.texture.empty()) o << indent << "   TextureFilename { \"" << m.texture << "\"; }\n";
    o << indent << "  }\n" << indent << " }\n" << indent << "}\n";
}

void WriteFrame(std::ostringstream& o, const Frame& f, const std::string& indent)
{
    o << indent << "Frame " << f.name << " {\n";
    // An identity matrix with the offset in its last row, which is where this row-vector layout
    // keeps the translation. Frames carry no rotation or scale here; those come only from
    // animation tracks.
    o << indent << " FrameTransformMatrix { 1.000000,0.000000,0.000000,0.000000,"
      << "0.000000,1.000000,0.000000,0.000000,0.000000,0.000000,1.000000,0.000000," << F(f.offset.x)
      << "," << F(f.offset.y) << "," << F(f.offset.z) << ",1.000000;; }\n";
    for (const Mesh& m : f.meshes) WriteMesh(o, m, indent + " ");
    // Children are written inside the parent's braces, and it is this nesting that makes their
    // offsets relative to the parent.
    for (const Frame& c : f.children) WriteFrame(o, c, indent + " ");
    o << indent << "}\n";
}

void WriteAnimationSet(std::ostringstream& o, const AnimationSet& set)
{
    o << "AnimationSet " << set.name << " {\n";
    for (const Track& t : set.tracks) {
        o << " Animation {\n  { " << t.frame << " }\n  AnimationKey {\n   " << t.type << ";\n   "
          << t.keys.size() << ";\n";
        for (size_t i = 0; i < t.keys.size(); ++i) {
            // A key is its time, its value count and its values, such as
            // "800;3;0.000000,0.600000,2.100000;;,". The second semicolon closes the key's nested
            // value list, and the last key takes another semicolon in place of the comma.
            o << "   " << t.keys[i].time << ";" << t.keys[i].values.size() << ";";
            for (size_t k = 0; k < t.keys[i].values.size(); ++k)
                o << F(t.keys[i].values[k]) << (k + 1 < t.keys[i].values.size() ? "," : ";");
            o << ";" << (i + 1 < t.keys.size() ? "," : ";") << "\n";
        }
        o << "  }\n }\n";
    }
    o << "}\n";
}

// The header has to be the very first bytes: it marks a text file with 32-bit floats. Frames go
// before the animation sets so that the names the tracks refer to are already defined. No tick
// rate is written, so how long a tick lasts is the loader's affair.
std::string Model(const std::vector<Frame>& frames, const std::vector<AnimationSet>& sets = {})
{
    std::ostringstream o;
    o << "xof 0303txt 0032\n";
    for (const Frame& f : frames) WriteFrame(o, f, "");
    for (const AnimationSet& s : sets) WriteAnimationSet(o, s);
    return o.str();
}

// Rotation about an axis as the file keeps it: w, x, y, z.
std::vector<float> Turn(Vec axis, float angle)
{
    // A unit quaternion uses half the angle, and the axis must have length 1 for the result to be
    // one. Turn by kPi about y gives about 0,0,1,0, and by 2 * kPi about -1,0,0,0, which is the
    // same orientation as no turn at all.
    const float s = std::sin(angle * 0.5f);
    return {std::cos(angle * 0.5f), axis.x * s, axis.y * s, axis.z * s};
}
std::vector<float> At(Vec p) { return {p.x, p.y, p.z}; }

// ---- textures ------------------------------------------------------------------------------

struct Rgb {
    unsigned char r, g, b;
};

// Fills a square picture with one of three two-colour patterns and picks the format by the
// extension: ".jpg" or, for any other name, PNG. Size must be at least 8 for checks and stripes
// and 10 for rings, or the integer cell size becomes 0 and is divided by.
void WriteTexture(const std::filesystem::path& path, Rgb base, Rgb accent, int size, int pattern)
{
    std::vector<unsigned char> pixels(size_t(size) * size_t(size) * 4);
    for (int y = 0; y < size; ++y) {
        for (int x = 0; x < size; ++x) {
            bool mark = false;
            switch (pattern) {
            case 0:
                // A cell is an eighth of the picture, 8 pixels at size 64. Pixel 9,0 is in cell
                // 1,0, whose sum is odd, so it takes the base colour; pixel 9,9 is in cell 1,1 and
                // takes the accent.
                mark = ((x / (size / 8)) + (y / (size / 8))) % 2 == 0;
                break;  // checks
            case 1:
                mark = (y / (size / 8)) % 2 == 0;
                break;  // stripes
            default: {  // rings
                const int dx = x - size / 2, dy = y - size / 2;
                // The distance from the middle is cut into bands a tenth of the size wide, rounded
                // down: 6 pixels at size 64. Distances 0 to 5 get the accent, 6 to 11 the base,
                // and so on outward.
                mark = int(std::sqrt(float(dx * dx + dy * dy))) / (size / 10) % 2 == 0;
            }
            }
            // Darkens the top row to 0.85 and rises to nearly 1 at the bottom. The factor stays
            // below 1, so the products always fit a byte.
            const float shade = 0.85f + 0.15f * float(y) / float(size);
            unsigned char* p = &pixels[(size_t(y) * size_t(size) + size_t(x)) * 4];
            const Rgb c = mark ? accent : base;
            p[0] = (unsigned char)(float(c.r) * shade);
            p[1] = (unsigned char)(float(c.g) * shade);
            p[2] = (unsigned char)(float(c.b) * shade);
            p[3] = 255;
        }
    }
    std::filesystem::create_directories(path.parent_path());
    const std::string name = path.string();
    if (path.extension() == ".jpg")
        stbi_write_jpg(name.c_str(), size, size, 4, pixels.data(), 90);
    else
        stbi_write_png(name.c_str(), size, size, 4, pixels.data(), size * 4);
}

// ---- the models ----------------------------------------------------------------------------

Frame Part(const std::string& name, Vec offset, Mesh mesh, const std::string& texture)
{
    Frame f{name, offset, {Coloured(std::move(mesh), texture)}, {}};
    return f;
}

// Builds the bat from named frames and four animation sets. The frame names are used twice, in the
// frame list and in the tracks, so a renamed part has to be changed in both places.
std::string Bat()
{
    const std::string skin = "Metall-Raketka-Red.jpg";
    Frame korpus = Part("Korpus", {0, 0.6f, 0}, Box({0, 0, 0}, {5.0f, 1.0f, 1.4f}), skin);
    // These three hang under Korpus, so they tilt along with it in the Left and Right sets. The
    // other parts are top-level frames and stay where they are when it tilts.
    korpus.children.push_back(
        Part("Shesterenka-Small", {0, 0.7f, 0}, Cylinder({0, 0, 0}, 0.35f, 0.3f), skin));
    korpus.children.push_back(
        Part("Left-Wing", {-2.9f, 0, 0}, Box({0, 0, 0}, {0.8f, 0.3f, 1.0f}), skin));
    korpus.children.push_back(
        Part("Right-Wing", {2.9f, 0, 0}, Box({0, 0, 0}, {0.8f, 0.3f, 1.0f}), skin));
    std::vector<Frame> frames = {
        korpus,
        Part("Hand", {0, 0.6f, 0.9f}, Box({0, 0, 0}, {0.5f, 0.4f, 0.6f}), skin),
        Part("Shesterenka-Left", {-1.5f, 0.6f, 0.9f}, Cylinder({0, 0, 0}, 0.3f, 0.3f), skin),
        Part("Shesterenka-Right", {1.5f, 0.6f, 0.9f}, Cylinder({0, 0, 0}, 0.3f, 0.3f), skin),
        Part("Bita", {0, 0.6f, 1.3f}, Box({0, 0, 0}, {6.0f, 0.8f, 0.25f}), skin),
        Part("Magnit", {0, 0.6f, 1.3f}, Box({0, 0, 0}, {6.0f, 0.9f, 0.35f}), "magnit.png"),
        Part("Small-Hand", {0, 0.3f, 0.8f}, Box({0, 0, 0}, {0.3f, 0.3f, 0.5f}), skin),
        Part("Pulemet-Left", {-2.2f, 1.2f, 0}, Cylinder({0, 0, 0}, 0.12f, 1.2f), skin),
        Part("Pulemet-Right", {2.2f, 1.2f, 0}, Cylinder({0, 0, 0}, 0.12f, 1.2f), skin),
        Part("Pushka", {0, 1.4f, 0}, Cylinder({0, 0, 0}, 0.3f, 1.4f), skin),
        Part("Bazuka-Korpus", {-1.2f, 1.3f, 0}, Box({0, 0, 0}, {0.6f, 0.6f, 1.2f}), skin),
        Part("Bazuka-Stvol", {-1.2f, 1.3f, 0.8f}, Cylinder({0, 0, 0}, 0.2f, 1.0f), skin),
        Part("lazer-Korpus", {1.2f, 1.3f, 0}, Box({0, 0, 0}, {0.5f, 0.5f, 1.0f}), skin),
        Part("Lazer-Stvol", {1.2f, 1.3f, 0.7f}, Cylinder({0, 0, 0}, 0.1f, 1.0f), skin),
    };

    // Position keys hold a frame's whole offset, not a shift from where it rests, so the tracks
    // below are built from these resting places. Only top-level frames are entered, and looking up
    // a name that isn't there quietly gives 0,0,0.
    std::map<std::string, Vec> rest;
    for (const Frame& f : frames) rest[f.name] = f.offset;
    const Vec z{0, 0, 1};
    // Turns Korpus from level to the given angle by tick 4800 and holds it there until 4900. An
    // angle of 0.25 is about 14 degrees; the two sets differ only in its sign.
    auto tilt = [&](float angle) {
        return Track{
            "Korpus", 0, {{0, Turn(z, 0)}, {4800, Turn(z, angle)}, {4900, Turn(z, angle)}}};
    };
    AnimationSet left{"Left", {tilt(0.25f)}};
    AnimationSet right{"Right", {tilt(-0.25f)}};

    AnimationSet hit{"Hit", {}};
    for (const char* name :
         {"Bita", "Small-Hand", "Hand", "Shesterenka-Left", "Shesterenka-Right"}) {
        const Vec p = rest[name];
        // The parts push 0.8 toward the far end by tick 800 and come back more slowly by 2400,
        // with a short hold at rest. Bita goes from z = 1.3 to 2.1 and back.
        hit.tracks.push_back(
            {name, 2, {{0, At(p)}, {800, At(p + Vec{0, 0, 0.8f})}, {2400, At(p)}, {2500, At(p)}}});
    }

    AnimationSet common{"Common", {}};
    const Vec y{0, 1, 0};
    // The half-turn key in the middle is needed: the first and last keys are the same orientation,
    // so with those two alone there would be no movement to blend between.
    common.tracks.push_back({"Shesterenka-Small",
                             0,
                             {{0, Turn(y, 0)}, {2000, Turn(y, kPi)}, {4000, Turn(y, 2 * kPi)}}});
    common.tracks.push_back(
        {"Left-Wing", 0, {{0, Turn(z, 0)}, {2000, Turn(z, 0.3f)}, {4000, Turn(z, 0)}}});
    common.tracks.push_back(
        {"Right-Wing", 0, {{0, Turn(z, 0)}, {2000, Turn(z, -0.3f)}, {4000, Turn(z, 0)}}});
    // One key at angle 0 keeps Korpus level throughout this set, where Left and Right turn the
    // same frame.
    common.tracks.push_back({"Korpus", 0, {{0, Turn(z, 0)}}});
    for (const char* name : {"Pulemet-Left", "Pulemet-Right", "Pushka", "Bazuka-Korpus",
                             "Bazuka-Stvol", "lazer-Korpus", "Lazer-Stvol"}) {
        const Vec out = rest[name], in = out + Vec{0, -1.0f, 0};
        // The weapon rises from one unit below its place by tick 4000, stays out until 8000, then
        // recoils by 0.3 twice, at 8800 and 10400, and rests to 11400. Pushka, for one, goes from
        // y = 0.4 to 1.4. All seven share these times, so bodies and barrels move together.
        common.tracks.push_back({name,
                                 2,
                                 {{0, At(in)},
                                  {4000, At(out)},
                                  {8000, At(out)},
                                  {8800, At(out + Vec{0, 0, -0.3f})},
                                  {9600, At(out)},
                                  {10400, At(out + Vec{0, 0, -0.3f})},
                                  {11200, At(out)},
                                  {11400, At(out)}}});
    }
    return Model(frames, {left, right, hit, common});
}

// The walls where the board's object file has them: the inner faces at x = -21 and 21 and
// z = 31, from behind the bat line to the far end.
Mesh BoardWalls()
{
    // The centre is the inner face plus half the thickness: 21 + 0.75 = 21.75. Along z the walls
    // run from 3 - 30 = -27 to 33, the same span as the floor quad.
    Mesh walls = Box({-21.75f, 1, 3}, {1.5f, 2, 60});
    walls.Add(Box({21.75f, 1, 3}, {1.5f, 2, 60}));
    // 45 wide, so it reaches x = -22.5 and 22.5, the outer faces of the side walls, and leaves no
    // gap at the corners.
    walls.Add(Box({0, 1, 31.75f}, {45, 2, 1.5f}));
    return walls;
}

std::string Board()
{
    Frame stencil{"Stencil",
                  {0, 0, 0},
                  {Coloured(Quad(-21, 21, -25, 31, 0), "board_mirror.png", 1, 1, 1, 0.5f)},
                  {}};
    // Lies 0.02 below the stencil so that the two surfaces don't fight for the same depth, and
    // reaches 2 further on every side so that its edge isn't seen under the stencil's.
    Frame bottom{
        "Bottom", {0, 0, 0}, {Coloured(Quad(-23, 23, -27, 33, -0.02f), "board_floor.png")}, {}};
    Frame border{"Border", {0, 0, 0}, {Coloured(BoardWalls(), "board_border.png")}, {}};
    // The posts are placed by their vertices, so their frame stays at offset 0. A height of 2.4
    // centred at 1.2 stands them on the board's surface, a little taller than the walls, which end
    // at y = 2.
    Mesh corners = Cylinder({-21.75f, 1.2f, 31.75f}, 1.2f, 2.4f);
    corners.Add(Cylinder({21.75f, 1.2f, 31.75f}, 1.2f, 2.4f));
    border.children.push_back(Part("Corners", {0, 0, 0}, corners, "board_border.png"));
    return Model({stencil, bottom, border});
}

// The mirror lake's board: the stencil frame is a translucent water surface (its library
// material blends it over the reflections), the floor a dark lake bed.
// A rough stone for the convex brick: few facets, so the hull and the model agree.
Mesh Rock() { return Sphere({0, 0.9f, 0}, 0.9f, 7, 4); }

// Uses the same frame names, quads and walls as Board, so both boards share the same playing area;
// a change to the measures in one has to be made in the other too.
std::string LakeBoard()
{
    Frame stencil{"Stencil",
                  {0, 0, 0},
                  {Coloured(Quad(-21, 21, -25, 31, 0), "lake_water.png", 1, 1, 1, 0.45f)},
                  {}};
    Frame bottom{
        "Bottom", {0, 0, 0}, {Coloured(Quad(-23, 23, -27, 33, -0.02f), "lake_bed.png")}, {}};
    Frame border{"Border", {0, 0, 0}, {Coloured(BoardWalls(), "board_border.png")}, {}};
    return Model({stencil, bottom, border});
}

// The points of a convex hull as the physics mesh files keep them: int32 N, N points of three
// floats, int32 T and T index triples (none here: the hull is computed from the points).
std::string ConvexMeshFile(const Mesh& mesh)
{
    std::string out;
    auto put = [&](const void* p, size_t n) { out.append(static_cast<const char*>(p), n); };
    const int32_t count = int32_t(mesh.vertices.size()), triangles = 0;
    put(&count, 4);
    for (const Vertex& v : mesh.vertices) put(&v.p, 12);
    put(&triangles, 4);
    return out;
}

// Ends the whole program on the first file that can't be written, leaving the files made before it
// in place. The string may hold binary data, zero bytes included: Models.dat and the rock's hull
// also come through here.
void Write(const std::filesystem::path& path, const std::string& text)
{
    std::filesystem::create_directories(path.parent_path());
    if (!zn::sounds::WriteFile(path.string(), text)) {
        std::fprintf(stderr, "cannot write %s\n", path.string().c_str());
        std::exit(1);
    }
}

}  // namespace

int main(int argc, char** argv)
{
    // A wrong call returns 2, while a failed write ends with 1, so a build script can tell them
    // apart.
    if (argc != 2) {
        std::fprintf(stderr, "usage: make_models GAME_FOLDER\n");
        return 2;
    }
    const std::filesystem::path game = argv[1];
    const std::filesystem::path models = game / "Data" / "SkinMeshes";
    // Maps file name to model text. All models are built first and written in one loop further
    // down; giving two of them the same name would keep only the later one.
    std::map<std::string, std::string> loose;

    loose["bat.x"] = Bat();
    loose["board.x"] = Board();
    loose["board_lake.x"] = LakeBoard();
    loose["ball.x"] = Model({Part("Ball", {0, 0, 0}, Sphere({0, 0, 0}, 0.6f), "ball.png")});
    loose["ball-powerfull.x"] =
        Model({Part("Ball", {0, 0, 0}, Sphere({0, 0, 0}, 0.6f), "ball-powerfull.png")});
    loose["ball-explosive.x"] =
        Model({Part("Ball", {0, 0, 0}, Sphere({0, 0, 0}, 0.6f), "ball-explosive.png")});
    // Made with inward set, since the camera is within this sphere of radius 180 and looks at its
    // inner side.
    loose["background.x"] =
        Model({Part("Sky", {0, 0, 0}, Sphere({0, 0, 0}, 180, 24, 12, true), "background.png")});
    // Bricks stand on the board from their origin up, as their object files' boxes do, a
    // little larger than the box so that a ball seems to touch what it hits.
    loose["brick.x"] =
        Model({Part("Brick", {0, 0, 0}, Box({0, 0.5f, 0}, {2.6f, 1.0f, 1.3f}), "brick.png")});
    loose["brick_round.x"] =
        Model({Part("Brick", {0, 0, 0}, Cylinder({0, 1, 0}, 0.65f, 2.0f), "brick.png")});
    loose["bricks.x"] =
        Model({Part("Brick1", {0, 0, 0}, Box({0, 0.5f, 0}, {2.6f, 1.0f, 1.3f}), "brick.png"),
               Part("Brick2", {0, 0, 0}, Box({0, 0.5f, 0}, {1.3f, 1.0f, 1.3f}), "brick.png"),
               Part("Brick3", {0, 0, 0}, Box({0, 0.5f, 0}, {4.6f, 1.0f, 0.9f}), "brick.png")});
    loose["splinter.x"] = Model({Part("Splinter", {0, 0, 0}, Tetrahedron(0.3f), "brick.png")});
    // The safety wall stands where its object file has it: across the bat's line, its face
    // toward the bricks at z = -19.8, so a ball meets it before passing the bat and being lost.
    loose["wall.x"] =
        Model({Part("Wall", {0, 0, 0}, Box({0, 1.5f, -20.1f}, {42, 3, 0.6f}), "wall.png")});

    // Objects that play an animation once: the set moves their one frame.
    auto animated = [&](const std::string& name, Mesh mesh, const std::string& texture,
                        const std::string& set, Track track) {
        track.frame = "Body";
        loose[name] = Model({Part("Body", {0, 0, 0}, std::move(mesh), texture)}, {{set, {track}}});
    };
    // Each of these sets returns to its starting pose, so the object looks unchanged once it has
    // played. The way out is quicker than the way back: the cannon kicks back 0.4 in 200 ticks and
    // takes 1400 to return.
    animated("firework.x", Cylinder({0, 0.5f, 0}, 0.4f, 1.0f), "firework.png", "Launch",
             {"", 2, {{0, At({0, 0, 0})}, {400, At({0, 0.4f, 0})}, {1200, At({0, 0, 0})}}});
    animated("cannon.x", Cylinder({0, 0.6f, 0}, 0.5f, 1.2f), "cannon.png", "Fire",
             {"", 2, {{0, At({0, 0, 0})}, {200, At({0, 0, -0.4f})}, {1600, At({0, 0, 0})}}});
    animated("generator_good.x", Sphere({0, 0, 0}, 1.0f), "generator_good.png", "Pop",
             {"", 1, {{0, {1, 1, 1}}, {400, {1.3f, 1.3f, 1.3f}}, {1200, {1, 1, 1}}}});
    animated("generator_bad.x", Sphere({0, 0, 0}, 1.0f), "generator_bad.png", "Pop",
             {"", 1, {{0, {1, 1, 1}}, {400, {1.3f, 1.3f, 1.3f}}, {1200, {1, 1, 1}}}});

    // A model with one untextured shape in one Body frame. The name also decides the texture: both
    // this table's loops take the stem, so "metal.x" names and gets "metal.png".
    struct Simple {
        const char* name;
        std::function<Mesh()> shape;
    };
    const Simple simple[] = {
        {"metal.x",
         [] {
             return Box({0, 0.5f, 0}, {3.0f, 1.0f, 1.5f});
         }},
        {"spring.x",
         [] {
             return Cylinder({0, 0.4f, 0}, 0.8f, 0.8f);
         }},
        {"volcano.x",
         [] {
             return Cylinder({0, 0.5f, 0}, 1.5f, 1.0f, 10);
         }},
        {"teleport_in.x",
         [] {
             return Cylinder({0, 0.05f, 0}, 1.5f, 0.1f, 24);
         }},
        {"teleport_out.x",
         [] {
             return Cylinder({0, 0.05f, 0}, 1.5f, 0.1f, 24);
         }},
        {"dynamite.x",
         [] {
             return Cylinder({0, 0.5f, 0}, 0.35f, 1.0f);
         }},
        {"tree.x",
         [] {
             Mesh m = Cylinder({0, 1, 0}, 0.3f, 2);
             m.Add(Sphere({0, 2.5f, 0}, 1.2f));
             return m;
         }},
        {"flicker.x",
         [] {
             return Box({0, 0.5f, 0}, {3.0f, 1.0f, 1.5f});
         }},
        {"vibro.x",
         [] {
             return Box({0, 0.5f, 0}, {3.0f, 1.0f, 1.5f});
         }},
        {"train.x",
         [] {
             return Box({0, 0.6f, 0}, {3.5f, 1.2f, 2.0f});
         }},
        {"firerocket.x",
         [] {
             return Cylinder({0, 0, 0}, 0.15f, 0.8f);
         }},
        {"bullet.x",
         [] {
             return Sphere({0, 0, 0}, 0.25f, 8, 6);
         }},
        {"kernel.x",
         [] {
             return Sphere({0, 0, 0}, 0.4f, 10, 8);
         }},
        {"rocket.x",
         [] {
             return Cylinder({0, 0, 0}, 0.2f, 1.0f);
         }},
        {"lazer_bolt.x",
         [] {
             return Box({0, 0, 0}, {0.15f, 0.15f, 1.5f});
         }},
        {"yadro.x",
         [] {
             return Sphere({0, 0, 0}, 0.45f, 10, 8);
         }},
        {"thunderbolt.x",
         [] {
             return Cylinder({0, 0, 0}, 0.2f, 2.0f, 6);
         }},
        {"meteor.x",
         [] {
             return Sphere({0, 0, 0}, 0.8f, 10, 8);
         }},
        {"post.x",
         [] {
             return Cylinder({0, 2, 0}, 0.2f, 4);
         }},
        {"rock.x", [] { return Rock(); }},
        {"capsule.x",
         [] {
             // The cylinder spans y from 0.5 to 1.0, and a sphere of radius 0.5 is centred on each
             // of its ends, so the whole capsule stands from 0 to 1.5.
             Mesh m = Cylinder({0, 0.75f, 0}, 0.5f, 0.5f);
             m.Add(Sphere({0, 1.0f, 0}, 0.5f, 12, 6));
             m.Add(Sphere({0, 0.5f, 0}, 0.5f, 12, 6));
             return m;
         }},
        {"posts.x",
         [] {
             Mesh m = Cylinder({-8.5f, 2.5f, 0}, 0.3f, 5);
             m.Add(Cylinder({8.5f, 2.5f, 0}, 0.3f, 5));
             return m;
         }},
    };
    for (const Simple& s : simple) {
        const std::string stem = std::filesystem::path(s.name).stem().string();
        loose[s.name] = Model({Part("Body", {0, 0, 0}, s.shape(), stem + ".png")});
    }

    // The prize models live only in the archive, as the model loader reads it first.
    const char* prizes[] = {
        "incbat", "slowdown",   "tripple",   "powerfull", "life",          "magnit", "gun",
        "cannon", "bazuka",     "lazer",     "bigball",   "explosiveball", "wall",   "pingpong",
        "meteor", "quake",      "flash",     "wind",      "bonus",         "decbat", "speedup",
        "scull",  "commonball", "smallball", "drunken",   "night",         "random", "endlevel"};
    std::vector<std::pair<std::string, std::string>> archive;
    int hue = 0;
    for (const char* kind : prizes) {
        // A capsule around the origin, not standing on it: the cylinder ends at y = -0.8 and 0.8,
        // and the end spheres take it to -1.25 and 1.25.
        Mesh body = Cylinder({0, 0, 0}, 0.45f, 1.6f);
        body.Add(Sphere({0, 0.8f, 0}, 0.45f, 10, 6));
        body.Add(Sphere({0, -0.8f, 0}, 0.45f, 10, 6));
        const std::string texture = std::string("prize_") + kind + ".png";
        archive.push_back(
            {std::string("prize_") + kind + ".x", Model({Part("Body", {0, 0, 0}, body, texture)})});
        // Each channel stays between 80 and 255, so it is never very dark and always fits a byte.
        // The factors share no divisor with 176, so no value repeats within the 28 prizes in any
        // channel. For hue 1 the colour is 133,177,111.
        const unsigned char r = (unsigned char)(80 + (hue * 53) % 176),
                            g = (unsigned char)(80 + (hue * 97) % 176),
                            b = (unsigned char)(80 + (hue * 31) % 176);
        // Only the model goes into the archive; its texture is a loose file in the models folder.
        WriteTexture(models / texture, {r, g, b}, {255, 255, 255}, 64, 1);
        ++hue;
    }

    for (const auto& [name, text] : loose) Write(models / name, text);
    Write(models / "Models.dat", zn::sounds::StoredZip(archive));

    // Textures the models name, next to them so that a model load finds them.
    struct Tex {
        const char* name;
        Rgb base, accent;
        int pattern;
    } textures[] = {
        {"ball.png", {220, 220, 230}, {160, 170, 200}, 2},
        {"ball-powerfull.png", {240, 80, 40}, {255, 200, 60}, 2},
        {"ball-explosive.png", {40, 40, 40}, {230, 60, 30}, 2},
        {"background.png", {30, 50, 110}, {50, 80, 150}, 1},
        {"brick.png", {190, 90, 60}, {230, 150, 110}, 0},
        {"board_mirror.png", {90, 110, 140}, {110, 130, 160}, 0},
        {"board_floor.png", {60, 70, 80}, {80, 90, 100}, 0},
        {"board_border.png", {120, 120, 130}, {150, 150, 160}, 1},
        {"magnit.png", {200, 30, 30}, {230, 230, 230}, 1},
        {"wall.png", {60, 160, 220}, {200, 240, 255}, 1},
        {"firework.png", {200, 40, 160}, {250, 220, 60}, 1},
        {"cannon.png", {70, 70, 80}, {120, 120, 130}, 1},
        {"generator_good.png", {60, 200, 90}, {200, 255, 200}, 2},
        {"generator_bad.png", {200, 60, 60}, {255, 200, 200}, 2},
    };
    for (const Tex& t : textures) WriteTexture(models / t.name, t.base, t.accent, 64, t.pattern);
    // Goes over the same table as the model loop and forms the stem in the same way. The two have
    // to agree, or a model would name a picture that is never written.
    for (const Simple& s : simple) {
        const std::string stem = std::filesystem::path(s.name).stem().string();
        WriteTexture(models / (stem + ".png"), {150, 150, 160}, {200, 200, 210}, 64, 0);
    }
    // The bat skins, also under the texture folder so that the skin picker finds them later.
    const struct {
        const char* name;
        Rgb base;
    } skins[] = {{"Metall-Raketka-Red.jpg", {190, 40, 40}},
                 {"Metall-Raketka-Blue.jpg", {40, 70, 190}},
                 {"Metall-Raketka-Yellow.jpg", {210, 190, 40}}};
    // Bat names only the red skin; the others are made for swapping in. They are 256 pixels wide,
    // which makes the stripes 32 pixels instead of 8.
    for (const auto& skin : skins) {
        WriteTexture(models / skin.name, skin.base, {220, 220, 220}, 256, 1);
        WriteTexture(game / "Data" / "Textures" / skin.name, skin.base, {220, 220, 220}, 256, 1);
    }
    // The physics hull of the rock brick, from the model's own points.
    Write(game / "Data" / "NxMeshes" / "rock.nxm", ConvexMeshFile(Rock()));
    // Textures that materials name, looked up from the game folder.
    WriteTexture(models / "lake_bed.png", {20, 40, 60}, {30, 55, 75}, 64, 2);
    WriteTexture(game / "Data" / "Textures" / "lake_water.png", {60, 120, 170}, {90, 150, 200}, 64,
                 1);
    WriteTexture(game / "Data" / "Textures" / "cloth" / "flag.png", {220, 220, 200}, {200, 40, 40},
                 64, 1);
    // The board's floor and the frames of the stone brick (one per energy left, darker as it
    // cracks) and of the glass brick's shimmer, as "materials.xml" names them.
    const std::filesystem::path materialTextures = game / "Data" / "Textures";
    WriteTexture(materialTextures / "board.png", {70, 80, 95}, {90, 100, 115}, 64, 0);
    for (int i = 1; i <= 3; ++i) {
        // Gives 170, 135 and 100 for frames 1 to 3, with accents 50 lower at 120, 85 and 50. A
        // longer series has to keep v at 50 or more, or the accent would wrap round to a bright
        // value.
        const unsigned char v = (unsigned char)(170 - 35 * (i - 1));
        WriteTexture(materialTextures / ("stone_" + std::to_string(i) + ".png"), {v, v, v},
                     {(unsigned char)(v - 50), (unsigned char)(v - 50), (unsigned char)(v - 50)},
                     64, i == 1 ? 1 : 0);
    }
    // Only the accent's red changes, through 195, 210, 225 and 240, which gives the shimmer. The
    // formula reaches 255 at i = 5 and would overflow the byte beyond that.
    for (int i = 1; i <= 4; ++i)
        WriteTexture(materialTextures / ("glass_" + std::to_string(i) + ".png"), {150, 200, 240},
                     {(unsigned char)(180 + 15 * i), 235, 255}, 64, 2);
    // Comes last because Write ends the program on failure, so a run that stops there never gets
    // as far as writing this marker.
    Write(models / ".written", "models\n");
    return 0;
}
