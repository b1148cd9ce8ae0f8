// Live particles of all thirteen types, updated and drawn every frame at 1024 x 768 through the
// particle manager, against the very triangles they made drawn straight with OpenGL in the same
// run: their vertices, per effect, are captured for a number of frames and those frames are
// replayed with the states the manager sets (texture, blending, depth test, cull mode, texture
// combiner). Frames alternate in blocks, so both see the same machine load.
//
// The figure is the manager's time per frame over plain GL's at 20 000 particles over 1000
// frames; the same is run at 2000 and 100 000 to show how the cost grows.
//
//   particles [FRAMES]
#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <map>
#include <string>
#include <vector>

#include "engine/core/random.h"
#include "engine/core/texture_manager.h"
#include "engine/effects/particle_manager.h"
#include "platform/d3d8/d3d8.h"
#include "platform/d3d8/d3dx8.h"
#include "platform/d3d8/testing.h"
#include "platform/win32/windows.h"
#include "tests/platform/d3d8/d3d_fixture.h"

// Must stand before the GL headers: glext.h declares its functions as prototypes only when this is
// defined.
#define GL_GLEXT_PROTOTYPES 1
#include <GL/gl.h>
#include <GL/glext.h>

namespace {

// A block is as long as the captured sequence, so each plain block replays every captured frame
// exactly once.
constexpr int kWidth = 1024, kHeight = 768, kBlock = 20, kCaptured = 20, kTexture = 64;

double Seconds()
{
    return std::chrono::duration<double>(std::chrono::steady_clock::now().time_since_epoch())
        .count();
}

// ---- textures, written for the manager and uploaded for plain GL

struct Picture {
    // Also the key that ties the picture to its GL texture and to the texture an effect's
    // description names.
    std::string name;
    std::vector<uint32_t> rgba;  // bytes R, G, B, A
};

// Channels are clamped to 0..1, scaled and rounded, with red in the lowest byte so that
// little-endian memory holds R, G, B, A. Rgba(1, 0.8, 0.5, 1) gives 255, 204, 128, 255, that is
// 0xFF80CCFF.
uint32_t Rgba(float r, float g, float b, float a)
{
    auto byte = [](float x) { return uint32_t(std::lround(std::clamp(x, 0.0f, 1.0f) * 255)); };
    return byte(r) | byte(g) << 8 | byte(b) << 16 | byte(a) << 24;
}

std::vector<Picture> MakePictures()
{
    std::vector<Picture> pictures(3);
    pictures[0].name = "dot.png";  // triangles: round the inscribed circle of their uv triangle
    pictures[1].name = "round.png";  // quads: centred
    pictures[2].name = "beam.png";  // three thirds across u
    for (Picture& p : pictures) p.rgba.resize(kTexture * kTexture);
    for (int y = 0; y < kTexture; ++y) {
        for (int x = 0; x < kTexture; ++x) {
            // Sampled at texel centres: the first column has u = 0.5 / 64, not 0, which keeps the
            // pictures symmetric.
            const float u = (x + 0.5f) / kTexture, v = (y + 0.5f) / kTexture;
            // The circle at (0.707, 0.707) with radius 0.293 touches u = 1, v = 1 and the line u +
            // v = 1. Alpha falls from 1 at its centre to 0 at its rim, and max() keeps everything
            // outside at 0.
            const float dot = std::hypot(u - 0.707f, v - 0.707f) / 0.293f;
            pictures[0].rgba[size_t(y * kTexture + x)] =
                Rgba(0.9f, 0.9f, 1.0f, std::max(0.0f, 1 - dot));
            const float round = std::hypot(u - 0.5f, v - 0.5f) / 0.5f;
            pictures[1].rgba[size_t(y * kTexture + x)] =
                Rgba(1.0f, 0.8f, 0.5f, std::max(0.0f, 1 - round));
            // The distance from the middle line v = 0.5, scaled to reach 1 at the top and bottom
            // edges. Alpha depends on v alone, so the beam looks the same along u.
            const float across = std::fabs(v - 0.5f) * 2;
            pictures[2].rgba[size_t(y * kTexture + x)] = Rgba(1, 1, 1, std::max(0.0f, 1 - across));
        }
    }
    return pictures;
}

// ---- the effects

struct Kind {
    // Serves as the type attribute, as the entry's name in bench.xml and as the last part of the
    // name given to CreateAt.
    const char* type;
    const char* texture;
    // Pasted unchanged into the particle element, so it must be valid XML attributes and must not
    // repeat one the Scene constructor writes itself.
    const char* attributes;
    int share;  // parts of the total, in thousandths
    int perEffect;  // particles of one effect at the 20 000 scale; 0: a whole-effect type
};

// Shares sum to 1000; the whole-effect types (2 triangles a halo or flash, 6 a beam, 2 n + 2 a
// bolt) take their part as many small effects.
const Kind kKinds[] = {
    {"smoke", "dot.png", R"(speed="3" height="8" width="4" angle="20" size="1.2")", 120, 2400},
    {"tornado", "dot.png", R"(speed="4" height="10" radius_small="1" radius_big="4" size="0.8")",
     120, 2400},
    {"trail", "dot.png", R"(radius="2" colour1="0xFFFFE080" colour2="0xFFFF3000" size="0.6")", 100,
     2000},
    {"firework", "dot.png", R"(radius="10" speed="20" fade_time_msec="900" size="0.8")", 110, 2200},
    {"waterbubble", "dot.png", R"(radius="10" speed="1" size="0.8" fade_time_msec="600")", 100,
     2000},
    {"rain", "dot.png", R"(dimension="40 30 40" speed="30" size="2" fade_time_msec="150")", 120,
     2400},
    {"snowfall", "dot.png", R"(dimension="40 30 40" speed="6" size="0.5")", 120, 2400},
    {"leafblow", "dot.png",
     R"(dimension="40 10 40" speed="3" radius="1.5" radius_offset="3" size="0.8")", 100, 2000},
    {"leaffall", "dot.png", R"(speed="6" height="12" dimension="8 4 8" size="0.8")", 80, 1600},
    {"oreol", "round.png", R"(radius="2" speed="1.5")", 2, 0},
    {"flash", "round.png", R"(size="6" speed="40" fade_time_msec="300")", 2, 0},
    {"laser", "beam.png", R"(speed="60" size="0.7" fade_time_msec="400")", 6, 0},
    {"lightning", "beam.png", R"(num="20" size="1.2" fade_time_msec="500")", 18, 0},
};

// Triangles one effect of the kind draws.
int TrianglesOf(const Kind& kind)
{
    // Only kinds with perEffect 0 are asked about, and the result is a divisor there: a new
    // whole-effect kind needs its own line here, or the Scene constructor divides by zero. The 42
    // of a bolt is 2 x 20 + 2 and follows the num="20" in its attributes.
    const std::string type = kind.type;
    if (type == "oreol" || type == "flash") return 2;
    if (type == "laser") return 6;
    if (type == "lightning") return 42;
    return 0;
}

// A fixed place in the scene and the effect now playing there. The pointer is empty until Refill
// starts something, and again if CreateAt returns nothing.
struct Slot {
    std::string name;
    D3DXVECTOR3 at;
    znRefPtr<znParticleInstanceDX> effect;
};

class Scene {
public:
    // Writes the description file and lays out the slots, but starts nothing. The stream closes
    // when the constructor ends, so bench.xml is complete before the first Refill asks for an
    // effect by name.
    Scene(znParticleManagerDX& manager, const std::filesystem::path& folder, int total)
        : m_Manager(manager)
    {
        std::ofstream file(folder / "bench.xml");
        file << "<particles>\n";
        const float scale = float(total) / 20000.0f;
        for (const Kind& kind : kKinds) {
            const int particles = total * kind.share / 1000;
            int effects = 0, num = 0;
            if (kind.perEffect > 0) {
                // Below 20 000 particles each effect shrinks with the scale; above it the size
                // stays and the number of effects grows. Smoke is one effect of 2400 at 20 000,
                // and five of 2400 at 100 000.
                const int each = std::max(1, int(float(kind.perEffect) * std::min(scale, 1.0f)));
                // Rounded up, so a remainder gets an effect of its own; num then spreads the
                // particles evenly over all of them, rounding down.
                effects = std::max(1, (particles + each - 1) / each);
                num = std::max(1, particles / effects);
                // A firework is given an eleventh of its part as num: 2200 particles become num
                // 200.
                if (std::string(kind.type) == "firework") num = std::max(1, num / 11);
            } else {
                // Lightning at 20 000 has a part of 360, and 360 / 42 gives 8 bolts. At 2000 its
                // part is 36, less than one bolt, and max() still keeps one in the scene.
                effects = std::max(1, particles / TrianglesOf(kind));
            }
            const std::string name = std::string("bench/") + kind.type;
            file << "<particle name=\"" << kind.type << "\" type=\"" << kind.type << "\" texture=\""
                 << kind.texture << "\" " << kind.attributes;
            // Left out for whole-effect kinds; lightning already carries num in its attributes,
            // and an XML element may not have the same attribute twice.
            if (num > 0) file << " num=\"" << num << "\"";
            file << "/>\n";
            for (int i = 0; i < effects; ++i) {
                // Each slot turns about 2.4 radians on from the last while the radius cycles
                // through 3, 5.5 and so on up to 18, which spreads the effects around the point
                // (0, 2, 4).
                const float a = float(i) * 2.399963f, r = 3.0f + float(i % 7) * 2.5f;
                m_Slots.push_back({name, D3DXVECTOR3(r * std::cos(a), 2, r * std::sin(a) + 4), {}});
            }
        }
        file << "</particles>\n";
    }

    // Starts what is not running: the first time everything, later the effects that played out.
    void Refill()
    {
        for (Slot& slot : m_Slots) {
            // A running effect is left alone. An empty slot counts as not running, so a creation
            // that failed is tried again on the next frame.
            if (slot.effect && !slot.effect->m_Finished) continue;
            slot.effect = m_Manager.CreateAt(slot.name.c_str(), &slot.at);
            if (slot.effect) slot.effect->SetTarget(slot.at + D3DXVECTOR3(0, 20, 6));
        }
    }
    int LiveParticles() const
    {
        int live = 0;
        for (znParticleInstanceDX* e : m_Manager.Instances()) live += e->LiveCount();
        return live;
    }
    size_t Effects() const { return m_Slots.size(); }

private:
    // Held by reference, so the manager must outlive the scene; Run declares it first for that
    // reason.
    znParticleManagerDX& m_Manager;
    std::vector<Slot> m_Slots;
};

// ---- plain GL

struct Draw {
    // What one effect needs to be drawn again: its states, its GL texture, and its range of
    // vertices inside the CapturedFrame that holds this draw.
    znParticleDrawStates states;
    GLuint texture;
    GLint first;
    GLsizei count;
};
// All effects of a frame share one vertex array, and the draws cut it into consecutive ranges in
// the manager's own order. Blending depends on that order, so the replay must keep it.
struct CapturedFrame {
    std::vector<znParticleVertex> vertices;
    std::vector<Draw> draws;
};

// Sets one half of the texture combiner, colour or alpha. GL_REPLACE reads only the first source,
// so arg1 decides there and arg2 has no effect; GL_MODULATE multiplies the two.
void Combine(GLenum combine, GLenum op, GLenum arg1, GLenum arg2, bool alpha)
{
    glTexEnvi(GL_TEXTURE_ENV, combine, op);
    glTexEnvi(GL_TEXTURE_ENV, alpha ? GL_SRC0_ALPHA : GL_SRC0_RGB, arg1);
    glTexEnvi(GL_TEXTURE_ENV, alpha ? GL_SRC1_ALPHA : GL_SRC1_RGB, arg2);
    glTexEnvi(GL_TEXTURE_ENV, alpha ? GL_OPERAND0_ALPHA : GL_OPERAND0_RGB,
              alpha ? GL_SRC_ALPHA : GL_SRC_COLOR);
    glTexEnvi(GL_TEXTURE_ENV, alpha ? GL_OPERAND1_ALPHA : GL_OPERAND1_RGB,
              alpha ? GL_SRC_ALPHA : GL_SRC_COLOR);
}

// The states the manager sets for the effect, in GL terms.
void PlainStates(const Draw& d)
{
    if (d.states.zEnable)
        glEnable(GL_DEPTH_TEST);
    else
        glDisable(GL_DEPTH_TEST);
    // Clockwise culling drops the triangles that wind clockwise on the screen.
    if (d.states.cullMode == D3DCULL_CW)
        glEnable(GL_CULL_FACE);
    else
        glDisable(GL_CULL_FACE);
    // Texture 0, used when the lookup at capture found no match, unbinds whatever the previous
    // draw had bound.
    glBindTexture(GL_TEXTURE_2D, d.texture);
    switch (d.states.colourOp) {
    case D3DTOP_SELECTARG2:
        // The vertex colour is passed as the first source because that is the one GL_REPLACE
        // reads, although Direct3D calls it argument 2.
        Combine(GL_COMBINE_RGB, GL_REPLACE, GL_PRIMARY_COLOR, GL_PRIMARY_COLOR, false);
        break;
    case D3DTOP_MODULATE:
        Combine(GL_COMBINE_RGB, GL_MODULATE, GL_TEXTURE, GL_PRIMARY_COLOR, false);
        break;
    default:
        Combine(GL_COMBINE_RGB, GL_REPLACE, GL_TEXTURE, GL_PRIMARY_COLOR, false);
        break;
    }
    // Alpha has its own operation, apart from colour: texture times vertex alpha when modulating,
    // otherwise the texture's alpha alone.
    Combine(GL_COMBINE_ALPHA, d.states.alphaOp == D3DTOP_MODULATE ? GL_MODULATE : GL_REPLACE,
            GL_TEXTURE, GL_PRIMARY_COLOR, true);
}

// Sets every state it relies on, since it follows frames in which the device left GL in its own
// state. The caller must reset the device afterwards, because the device does not see these
// changes.
void PlainFrame(const CapturedFrame& frame, const D3DXMATRIX& view, const D3DXMATRIX& projection)
{
    // The scissor box and the write masks limit glClear as well as drawing, so they are opened
    // before the clear. Depth writes go off again further down, once the clear is done.
    glViewport(0, 0, kWidth, kHeight);
    glScissor(0, 0, kWidth, kHeight);
    glColorMask(GL_TRUE, GL_TRUE, GL_TRUE, GL_TRUE);
    glDepthMask(GL_TRUE);
    glClearColor(127 / 255.f, 127 / 255.f, 127 / 255.f, 1.f);  // as the device clears 0xFF7F7F7F
    glClearDepth(1.0);
    glClear(GL_COLOR_BUFFER_BIT | GL_DEPTH_BUFFER_BIT);
    // Direct3D clip depth runs from 0 to w, GL's from -w to w. With row vectors this matrix gives
    // z' = 2z - w: z = 0 becomes -w, and z = w stays w.
    static const float kDepth[16] = {1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 2, 0, 0, 0, -1, 1};
    const D3DXMATRIX clip = projection * *reinterpret_cast<const D3DXMATRIX*>(kDepth);
    glMatrixMode(GL_PROJECTION);
    // D3DX stores rows for row vectors and GL stores columns for column vectors. The sixteen
    // floats lie in the same order in both, so no transpose is needed.
    glLoadMatrixf(&clip._11);
    glMatrixMode(GL_MODELVIEW);
    glLoadMatrixf(&view._11);
    glDisable(GL_LIGHTING);
    glDisable(GL_STENCIL_TEST);
    glDisable(GL_ALPHA_TEST);
    glDepthMask(GL_FALSE);
    glDepthFunc(GL_LEQUAL);
    glEnable(GL_BLEND);
    glBlendFunc(GL_SRC_ALPHA, GL_ONE_MINUS_SRC_ALPHA);
    // Fixes which side culling removes; PlainStates then only switches culling on or off for each
    // draw.
    glFrontFace(GL_CCW);
    glCullFace(GL_BACK);
    glActiveTexture(GL_TEXTURE0);
    glEnable(GL_TEXTURE_2D);
    // The settings made by Combine count only while the texture environment is in GL_COMBINE mode.
    glTexEnvi(GL_TEXTURE_ENV, GL_TEXTURE_ENV_MODE, GL_COMBINE);
    glEnableClientState(GL_VERTEX_ARRAY);
    glEnableClientState(GL_COLOR_ARRAY);
    glEnableClientState(GL_TEXTURE_COORD_ARRAY);
    glDisableClientState(GL_NORMAL_ARRAY);
    // GL reads these client arrays during glDrawArrays, so the frame's vertices must stay alive
    // and in place until the loop below ends.
    const znParticleVertex* v = frame.vertices.data();
    glVertexPointer(3, GL_FLOAT, sizeof *v, &v->x);
    // A D3DCOLOR is 0xAARRGGBB, which little-endian memory holds as B, G, R, A; GL_BGRA reads it
    // in that order without a conversion.
    glColorPointer(GL_BGRA, GL_UNSIGNED_BYTE, sizeof *v, &v->colour);
    glTexCoordPointer(2, GL_FLOAT, sizeof *v, &v->u);
    for (const Draw& d : frame.draws) {
        PlainStates(d);
        glDrawArrays(GL_TRIANGLES, d.first, d.count);
    }
    glDepthMask(GL_TRUE);
    glDisable(GL_BLEND);
    glDisable(GL_CULL_FACE);
}

// ---- one scale

struct Figures {
    double msManager = 0, msPlain = 0;
    int live = 0;
    size_t effects = 0, differing = 0;
};

// Goes through four phases on one scene: 60 frames to get the effects running, 20 captured frames,
// a pixel comparison of the last of them, then timed blocks of manager and plain frames in turn.
Figures Run(IDirect3DDevice8* device, D3DPRESENT_PARAMETERS& pp,
            const std::filesystem::path& folder, znTextureManager& textures,
            const std::map<std::string, GLuint>& glTextures, int total, int frames)
{
    D3DXMATRIX identity, view, projection;
    D3DXMatrixIdentity(&identity);
    const D3DXVECTOR3 eye(0, 42.816f, -57.534f), at(0, 4.217f, -3.314f), up(0, 1, 0);
    D3DXMatrixLookAtLH(&view, &eye, &at, &up);
    D3DXMatrixPerspectiveFovLH(&projection, 2 * 0.29088822f, float(kWidth) / kHeight, 1, 1000);
    // Kept as a lambda because a device Reset puts the transforms back to their defaults; it has
    // to run again after each one.
    auto setTransforms = [&] {
        device->SetTransform(D3DTS_WORLD, &identity);
        device->SetTransform(D3DTS_VIEW, &view);
        device->SetTransform(D3DTS_PROJECTION, &projection);
    };
    setTransforms();

    // The same seed at every scale, so a run starts from the same random sequence each time.
    zn::srand(1);
    Figures figures;
    znParticleManagerDX manager(&textures);
    const std::string root = folder.string() + "/";
    manager.GetFolder().SetRoot(std::u16string(root.begin(), root.end()));
    manager.SetDevice(device);
    Scene scene(manager, folder, total);
    figures.effects = scene.Effects();
    auto managerFrame = [&] {
        // The order matters: effects that played out are replaced first, so the update and the
        // drawing that follow include the new ones.
        scene.Refill();
        device->Clear(0, nullptr, D3DCLEAR_TARGET | D3DCLEAR_ZBUFFER, 0xFF7F7F7F, 1.f, 0);
        device->BeginScene();
        manager.UpdateAndRender(17);
        device->EndScene();
    };
    // Into their running state, every kind started.
    for (int i = 0; i < 60; ++i) managerFrame();

    // Capture: after each update, the triangles every effect makes, as the manager will draw them.
    std::vector<CapturedFrame> captured(kCaptured);
    for (CapturedFrame& frame : captured) {
        scene.Refill();
        // Update and Render are called apart here, where managerFrame uses UpdateAndRender, so
        // that the vertices can be taken between the two.
        manager.Update(17);
        const D3DXMATRIX inverseView = manager.GetInverseView();
        int need = 0;
        // Room for three vertices per live particle, reserved before any Fill, because Fill writes
        // through a raw pointer that a later resize would leave dangling.
        for (znParticleInstanceDX* e : manager.Instances()) need += 3 * e->LiveCount();
        frame.vertices.resize(size_t(need));
        znParticleVertex* write = frame.vertices.data();
        int count = 0;
        for (znParticleInstanceDX* e : manager.Instances()) {
            if (e->LiveCount() <= 0) continue;
            const int first = count;
            // An effect that fills nothing gets no draw, so the replay issues no call for it.
            if (!e->Fill(&write, &count, need, inverseView)) continue;
            auto texture = glTextures.find(e->m_Desc->m_Texture);
            frame.draws.push_back({ParticleDrawStates(*e),
                                   texture != glTextures.end() ? texture->second : 0, first,
                                   count - first});
        }
        // Cut down to what was really written; need was only the upper bound.
        frame.vertices.resize(size_t(count));
        device->Clear(0, nullptr, D3DCLEAR_TARGET | D3DCLEAR_ZBUFFER, 0xFF7F7F7F, 1.f, 0);
        device->BeginScene();
        manager.Render();
        device->EndScene();
    }
    // How far the replay draws what the manager drew (the bolts shake anew in every fill).
    const std::vector<D3DCOLOR> drawn = zn::d3d8::testing::ReadBackBuffer(device, nullptr, nullptr);
    // The manager's picture was read back first because this draws over it. The last captured
    // frame is the one the manager has just rendered, so the two pictures can be compared pixel by
    // pixel.
    PlainFrame(captured.back(), view, projection);
    const std::vector<D3DCOLOR> replayed =
        zn::d3d8::testing::ReadBackBuffer(device, nullptr, nullptr);
    for (size_t i = 0; i < drawn.size() && i < replayed.size(); ++i)
        figures.differing += drawn[i] != replayed[i];
    // Reset takes its parameters through a non-const pointer, so it is handed a copy and the
    // caller's pp stays as it was.
    D3DPRESENT_PARAMETERS again = pp;
    device->Reset(&again);
    setTransforms();

    double managerTime = 0, plainTime = 0;
    long live = 0;
    int replay = 0;
    for (int f = 0; f < frames; f += kBlock) {
        const double t0 = Seconds();
        for (int i = 0; i < kBlock; ++i) {
            managerFrame();
            // Waits until GL has finished the frame, so that its drawing time falls inside the
            // block that caused it. The plain frames do the same.
            glFinish();
            device->Present(nullptr, nullptr, nullptr, nullptr);
        }
        const double t1 = Seconds();
        live += scene.LiveParticles();
        for (int i = 0; i < kBlock; ++i) {
            PlainFrame(captured[size_t(replay++ % kCaptured)], view, projection);
            glFinish();
            device->Present(nullptr, nullptr, nullptr, nullptr);
        }
        const double t2 = Seconds();
        // The plain frames changed GL state behind the device's back: make it apply all again.
        device->Reset(&again);
        setTransforms();
        // Both times were taken before the Reset, so its cost is charged to neither side.
        managerTime += t1 - t0;
        plainTime += t2 - t1;
    }
    // The loop runs whole blocks, so the divisor is rounded up in the same way: 410 frames asked
    // means 21 blocks and 420 frames on each side.
    const int blocks = (frames + kBlock - 1) / kBlock;
    figures.msManager = managerTime * 1000 / (blocks * kBlock);
    figures.msPlain = plainTime * 1000 / (blocks * kBlock);
    figures.live = int(live / blocks);
    manager.ReleaseDeviceObjects();
    return figures;
}

}  // namespace

int main(int argc, char** argv)
{
    // Text that is not a number reads as 0 and is raised to one block of 20 frames, so the
    // averages never divide by zero.
    const int frames = argc > 1 ? std::max(kBlock, std::atoi(argv[1])) : 1000;
    const std::filesystem::path folder =
        std::filesystem::temp_directory_path() / "qrn-particles-bench";
    std::filesystem::create_directories(folder);
    const std::vector<Picture> pictures = MakePictures();
    // Written before the texture manager is set up, which loads the same pictures by name that are
    // uploaded to GL below.
    for (const Picture& p : pictures)
        stbi_write_png((folder / p.name).string().c_str(), kTexture, kTexture, 4, p.rgba.data(),
                       kTexture * 4);

    zn::test::D3DWindow window(kWidth, kHeight);
    IDirect3DDevice8* device = window.device;
    if (!device) {
        std::fprintf(stderr, "no device\n");
        return 1;
    }
    D3DPRESENT_PARAMETERS pp = window.params;
    znTextureManager textures;
    const std::string root = folder.string() + "/";
    textures.GetTextureFolder().SetRoot(std::u16string(root.begin(), root.end()));
    // One mip level, to match the GL textures below, which have only level 0 and filter without
    // mipmaps.
    textures.SetMipLevels(1);
    textures.SetDevice(device);
    std::map<std::string, GLuint> glTextures;
    for (const Picture& p : pictures) {
        GLuint id = 0;
        glGenTextures(1, &id);
        glBindTexture(GL_TEXTURE_2D, id);
        glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, GL_LINEAR);
        glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAG_FILTER, GL_LINEAR);
        glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAX_LEVEL, 0);
        glTexImage2D(GL_TEXTURE_2D, 0, GL_RGBA8, kTexture, kTexture, 0, GL_RGBA, GL_UNSIGNED_BYTE,
                     p.rgba.data());
        glTextures[p.name] = id;
    }
    // The uploads above changed GL's texture binding without the device knowing; the Reset makes
    // it set its states afresh.
    D3DPRESENT_PARAMETERS again = pp;
    device->Reset(&again);

    // The two side scales run a fifth of the frames, 200 of 1000, but at least one block. The 20
    // 000 scale runs them all, and it alone supplies the ratio printed at the end.
    struct Scale {
        int particles, frames;
    } scales[] = {{2000, std::max(kBlock, frames / 5)},
                  {100000, std::max(kBlock, frames / 5)},
                  {20000, frames}};
    double ratio = 0;
    for (const Scale& s : scales) {
        const Figures f = Run(device, pp, folder, textures, glTextures, s.particles, s.frames);
        std::printf("%6d particles asked, %6d live in %4zu effects over %d frames: manager "
                    "%.2f ms, plain GL %.2f ms, %.2f x (replay differs in %zu pixels)\n",
                    s.particles, f.live, f.effects, s.frames, f.msManager, f.msPlain,
                    f.msManager / f.msPlain, f.differing);
        if (s.particles == 20000) ratio = f.msManager / f.msPlain;
    }
    for (auto& [name, id] : glTextures) glDeleteTextures(1, &id);
    textures.Clear(true);
    std::printf("particles: %.2f x plain GL (goal <= 1.3)\n", ratio);
    return 0;
}
