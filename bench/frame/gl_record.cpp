/*
 * Keeps one frame's GL calls as a list of closures that can be run again. Each wrapper hands
 * Record a closure that calls the real entry point, then makes the call itself. Client array
 * settings are followed in g_Client at all times, recording or not, and a draw turns them into
 * owned copies of the vertex data that its closure points GL at. Recording is on exactly while
 * g_Recording holds an object, from StartGlRecording to StopGlRecording. ReplayGl then runs the
 * closures in order, starting from whatever state GL is in at that moment.
 */
#include "bench/frame/gl_record.h"

#include <algorithm>
#include <array>
#include <cstdint>
#include <cstring>

// Must stand before the GL headers: glext.h declares its functions only if this is set when it is
// read, and gl.h may pull glext.h in itself.
#define GL_GLEXT_PROTOTYPES 1
#include <GL/gl.h>
#include <GL/glext.h>

namespace zn::bench {

namespace {

// Doubles as the on/off switch: null means not recording, and the wrappers then only pass their
// calls on.
std::unique_ptr<GlRecording> g_Recording;

// Appends in call order, which the replay depends on. The closure is run much later, so it must
// hold values or shared copies, with no references to the caller's locals.
void Record(std::function<void()> call)
{
    if (g_Recording) g_Recording->calls.push_back(std::move(call));
}

// The client arrays as the stand-in last set them, with the unit each texture array is on.
struct ClientArray {
    bool enabled = false;
    GLint size = 0;  // as given to GL (GL_BGRA for the stand-in's colours)
    // The number of values to copy per element. It differs from size for GL_BGRA, which is an enum
    // value and no count: such a colour array has size GL_BGRA and components 4.
    int components = 0;
    GLenum type = GL_FLOAT;
    // Bytes from one element to the next; 0 means tightly packed, as in GL. It is kept as given,
    // since a captured copy has the same layout as the source.
    GLsizei stride = 0;
    // In g_Client this is the caller's memory, not owned and read only at a draw; in a Captured it
    // points into that capture's own bytes.
    const uint8_t* pointer = nullptr;
};
constexpr int kUnits = 8;
struct ClientState {
    ClientArray vertex, normal, colour, secondary;
    std::array<ClientArray, kUnits> texture;
    // An index into texture, 0 to kUnits - 1, not a GL_TEXTUREn value.
    int activeUnit = 0;
} g_Client;

// Bytes of one component. The default takes in GL_FLOAT and the 32-bit integers.
size_t TypeSize(GLenum type)
{
    switch (type) {
    case GL_UNSIGNED_BYTE:
    case GL_BYTE:
        return 1;
    case GL_SHORT:
    case GL_UNSIGNED_SHORT:
        return 2;
    case GL_DOUBLE:
        return 8;
    default:
        return 4;
    }
}

// Finds the followed state for a client array name, or null for an array that is not followed. The
// texture coordinate answer depends on the client unit active at the time of the call.
ClientArray* ArrayOf(GLenum array)
{
    switch (array) {
    case GL_VERTEX_ARRAY:
        return &g_Client.vertex;
    case GL_NORMAL_ARRAY:
        return &g_Client.normal;
    case GL_COLOR_ARRAY:
        return &g_Client.colour;
    case GL_SECONDARY_COLOR_ARRAY:
        return &g_Client.secondary;
    case GL_TEXTURE_COORD_ARRAY:
        return &g_Client.texture[size_t(g_Client.activeUnit)];
    default:
        return nullptr;
    }
}

// The bytes of elements 0..last of an array, kept for the replay.
struct Captured {
    // The settings with pointer redirected into bytes. Copies of a Captured share the same buffer,
    // so that pointer stays valid for as long as one of them lives.
    ClientArray array;
    std::shared_ptr<std::vector<uint8_t>> bytes;
};

// Copies from element 0, not from the first one drawn, so that the draw's own first value or
// indices work unchanged on the copy. The pointer must be a readable client memory address with
// last + 1 elements behind it.
Captured Capture(const ClientArray& a, size_t last)
{
    const size_t element = size_t(a.components) * TypeSize(a.type);
    const size_t stride = a.stride ? size_t(a.stride) : element;
    // The last element counts without its padding, so the copy does not read past the end of the
    // caller's buffer. Three floats at a stride of 32 with last = 3 give 3 * 32 + 12 = 108 bytes,
    // not 128.
    auto bytes = std::make_shared<std::vector<uint8_t>>(last * stride + element);
    std::memcpy(bytes->data(), a.pointer, bytes->size());
    Captured c{a, bytes};
    c.array.pointer = bytes->data();
    return c;
}

// Points the client arrays at the captured copies, as they stood at the draw.
struct CapturedArrays {
    std::vector<std::pair<int, Captured>> arrays;  // -4..-1 fixed arrays, 0.. texture units
    int activeUnit = 0;
};

// Takes the arrays that are enabled and have a pointer, each up to and including element last.
// Arrays interleaved in one buffer are each copied separately.
CapturedArrays CaptureEnabled(size_t last)
{
    CapturedArrays out;
    out.activeUnit = g_Client.activeUnit;
    // The order fixes the slot numbers that PointArrays switches on: vertex -4, normal -3, colour
    // -2, secondary -1. Change both together.
    const ClientArray* fixed[] = {&g_Client.vertex, &g_Client.normal, &g_Client.colour,
                                  &g_Client.secondary};
    for (int i = 0; i < 4; ++i)
        if (fixed[i]->enabled && fixed[i]->pointer)
            out.arrays.push_back({i - 4, Capture(*fixed[i], last)});
    for (int u = 0; u < kUnits; ++u)
        if (g_Client.texture[size_t(u)].enabled && g_Client.texture[size_t(u)].pointer)
            out.arrays.push_back({u, Capture(g_Client.texture[size_t(u)], last)});
    return out;
}

}  // namespace

}  // namespace zn::bench

using zn::bench::Record;

extern "C" {

// ---- calls without pointers, recorded as they are

#define ZN_WRAP(name, params, args)                                                                \
    void __real_##name params;                                                                     \
    void __wrap_##name params                                                                      \
    {                                                                                              \
        Record([=] { __real_##name args; });                                                       \
        __real_##name args;                                                                        \
    }

// The arguments are captured by value, and the closure calls the real function, so a replay never
// adds to a recording. Texture names are kept as plain numbers: a texture bound here must still
// exist when the frame is replayed.
ZN_WRAP(glActiveTexture, (GLenum a), (a))
ZN_WRAP(glAlphaFunc, (GLenum a, GLclampf b), (a, b))
ZN_WRAP(glBindTexture, (GLenum a, GLuint b), (a, b))
ZN_WRAP(glBlendEquation, (GLenum a), (a))
ZN_WRAP(glBlendFunc, (GLenum a, GLenum b), (a, b))
ZN_WRAP(glClear, (GLbitfield a), (a))
ZN_WRAP(glClearColor, (GLclampf a, GLclampf b, GLclampf c, GLclampf d), (a, b, c, d))
ZN_WRAP(glClearDepth, (GLclampd a), (a))
ZN_WRAP(glClearStencil, (GLint a), (a))
ZN_WRAP(glColor4f, (GLfloat a, GLfloat b, GLfloat c, GLfloat d), (a, b, c, d))
ZN_WRAP(glColorMask, (GLboolean a, GLboolean b, GLboolean c, GLboolean d), (a, b, c, d))
ZN_WRAP(glColorMaterial, (GLenum a, GLenum b), (a, b))
ZN_WRAP(glCullFace, (GLenum a), (a))
ZN_WRAP(glDepthFunc, (GLenum a), (a))
ZN_WRAP(glDepthMask, (GLboolean a), (a))
ZN_WRAP(glDepthRange, (GLclampd a, GLclampd b), (a, b))
ZN_WRAP(glDisable, (GLenum a), (a))
ZN_WRAP(glEnable, (GLenum a), (a))
ZN_WRAP(glFogf, (GLenum a, GLfloat b), (a, b))
ZN_WRAP(glFogi, (GLenum a, GLint b), (a, b))
ZN_WRAP(glFrontFace, (GLenum a), (a))
ZN_WRAP(glHint, (GLenum a, GLenum b), (a, b))
ZN_WRAP(glLightModeli, (GLenum a, GLint b), (a, b))
ZN_WRAP(glLightf, (GLenum a, GLenum b, GLfloat c), (a, b, c))
ZN_WRAP(glLoadIdentity, (), ())
ZN_WRAP(glMaterialf, (GLenum a, GLenum b, GLfloat c), (a, b, c))
ZN_WRAP(glMatrixMode, (GLenum a), (a))
ZN_WRAP(glMultiTexCoord4f, (GLenum a, GLfloat b, GLfloat c, GLfloat d, GLfloat e), (a, b, c, d, e))
ZN_WRAP(glNormal3f, (GLfloat a, GLfloat b, GLfloat c), (a, b, c))
ZN_WRAP(glOrtho, (GLdouble a, GLdouble b, GLdouble c, GLdouble d, GLdouble e, GLdouble f),
        (a, b, c, d, e, f))
ZN_WRAP(glPixelStorei, (GLenum a, GLint b), (a, b))
ZN_WRAP(glPointSize, (GLfloat a), (a))
ZN_WRAP(glPolygonMode, (GLenum a, GLenum b), (a, b))
ZN_WRAP(glPolygonOffset, (GLfloat a, GLfloat b), (a, b))
ZN_WRAP(glScissor, (GLint a, GLint b, GLsizei c, GLsizei d), (a, b, c, d))
ZN_WRAP(glSecondaryColor3f, (GLfloat a, GLfloat b, GLfloat c), (a, b, c))
ZN_WRAP(glShadeModel, (GLenum a), (a))
ZN_WRAP(glStencilFunc, (GLenum a, GLint b, GLuint c), (a, b, c))
ZN_WRAP(glStencilMask, (GLuint a), (a))
ZN_WRAP(glStencilOp, (GLenum a, GLenum b, GLenum c), (a, b, c))
ZN_WRAP(glTexEnvf, (GLenum a, GLenum b, GLfloat c), (a, b, c))
ZN_WRAP(glTexEnvi, (GLenum a, GLenum b, GLint c), (a, b, c))
ZN_WRAP(glTexParameteri, (GLenum a, GLenum b, GLint c), (a, b, c))
ZN_WRAP(glViewport, (GLint a, GLint b, GLsizei c, GLsizei d), (a, b, c, d))

// ---- calls with a small array, recorded with a copy of it

// Every one names its array v; the replay gets the copy c.
#define ZN_WRAP_VALUES(name, count, T, params, replayArgs, args)                                   \
    void __real_##name params;                                                                     \
    void __wrap_##name params                                                                      \
    {                                                                                              \
        if (zn::bench::g_Recording) {                                                              \
            std::array<T, 16> c{};                                                                 \
            std::copy_n(v, size_t(count), c.begin());                                              \
            Record([=] { __real_##name replayArgs; });                                             \
        }                                                                                          \
        __real_##name args;                                                                        \
    }

namespace {

// How many floats a light or material vector holds.
int LightValues(GLenum pname)
{
    switch (pname) {
    case GL_SPOT_DIRECTION:
        return 3;
    case GL_AMBIENT:
    case GL_DIFFUSE:
    case GL_SPECULAR:
    case GL_POSITION:
    case GL_EMISSION:
    case GL_AMBIENT_AND_DIFFUSE:
        return 4;
    default:
        return 1;
    }
}

}  // namespace

// The count expression is evaluated inside the wrapper, so LightValues(b) sees that call's
// parameter name. Values beyond the count stay zero in the 16-element copy. Where the count is a
// fixed 4, four values are read whatever the parameter name, so v must hold that many.
ZN_WRAP_VALUES(glClipPlane, 4, GLdouble, (GLenum a, const GLdouble* v), (a, c.data()), (a, v))
ZN_WRAP_VALUES(glLoadMatrixf, 16, GLfloat, (const GLfloat* v), (c.data()), (v))
ZN_WRAP_VALUES(glLightfv, LightValues(b), GLfloat, (GLenum a, GLenum b, const GLfloat* v),
               (a, b, c.data()), (a, b, v))
ZN_WRAP_VALUES(glMaterialfv, LightValues(b), GLfloat, (GLenum a, GLenum b, const GLfloat* v),
               (a, b, c.data()), (a, b, v))
ZN_WRAP_VALUES(glLightModelfv, 4, GLfloat, (GLenum a, const GLfloat* v), (a, c.data()), (a, v))
ZN_WRAP_VALUES(glFogfv, 4, GLfloat, (GLenum a, const GLfloat* v), (a, c.data()), (a, v))
ZN_WRAP_VALUES(glTexEnvfv, 4, GLfloat, (GLenum a, GLenum b, const GLfloat* v), (a, b, c.data()),
               (a, b, v))
ZN_WRAP_VALUES(glTexParameterfv, 4, GLfloat, (GLenum a, GLenum b, const GLfloat* v),
               (a, b, c.data()), (a, b, v))

// ---- client arrays: followed here, replayed with the data captured at each draw

void __real_glEnableClientState(GLenum a);
void __wrap_glEnableClientState(GLenum a)
{
    // Followed even when nothing is being recorded, so that the first recorded draw knows of
    // arrays enabled before the recording began.
    if (zn::bench::ClientArray* array = zn::bench::ArrayOf(a)) array->enabled = true;
    // Recorded as well as followed, because PointArrays sets only pointers and leaves enabling to
    // these calls.
    Record([=] { __real_glEnableClientState(a); });
    __real_glEnableClientState(a);
}

void __real_glDisableClientState(GLenum a);
void __wrap_glDisableClientState(GLenum a)
{
    // Only the flag changes; format and pointer stay, so enabling the array again brings back the
    // last pointer set.
    if (zn::bench::ClientArray* array = zn::bench::ArrayOf(a)) array->enabled = false;
    Record([=] { __real_glDisableClientState(a); });
    __real_glDisableClientState(a);
}

void __real_glClientActiveTexture(GLenum a);
void __wrap_glClientActiveTexture(GLenum a)
{
    // GL_TEXTURE3 gives 3. The clamp keeps values outside the followed range from indexing beyond
    // texture; GL itself still gets the value as passed.
    zn::bench::g_Client.activeUnit = std::clamp(int(a - GL_TEXTURE0), 0, zn::bench::kUnits - 1);
    Record([=] { __real_glClientActiveTexture(a); });
    __real_glClientActiveTexture(a);
}

void __real_glVertexPointer(GLint size, GLenum type, GLsizei stride, const void* p);
void __wrap_glVertexPointer(GLint size, GLenum type, GLsizei stride, const void* p)
{
    // Setting a pointer does not enable an array, so the flag is carried over. The call is not
    // recorded: p is the caller's memory, which may have changed by the replay, and PointArrays
    // sets the pointer to a copy instead.
    zn::bench::g_Client.vertex = {zn::bench::g_Client.vertex.enabled, size, size, type, stride,
                                  static_cast<const uint8_t*>(p)};
    __real_glVertexPointer(size, type, stride, p);
}

void __real_glNormalPointer(GLenum type, GLsizei stride, const void* p);
void __wrap_glNormalPointer(GLenum type, GLsizei stride, const void* p)
{
    // glNormalPointer has no size parameter, as a normal is always three components.
    zn::bench::g_Client.normal = {zn::bench::g_Client.normal.enabled, 3, 3, type, stride,
                                  static_cast<const uint8_t*>(p)};
    __real_glNormalPointer(type, stride, p);
}

void __real_glColorPointer(GLint size, GLenum type, GLsizei stride, const void* p);
void __wrap_glColorPointer(GLint size, GLenum type, GLsizei stride, const void* p)
{
    // GL_BGRA as the size: four components.
    zn::bench::g_Client.colour = {
        zn::bench::g_Client.colour.enabled, size, size == GL_BGRA ? 4 : size, type, stride,
        static_cast<const uint8_t*>(p)};
    __real_glColorPointer(size, type, stride, p);
}

void __real_glSecondaryColorPointer(GLint size, GLenum type, GLsizei stride, const void* p);
void __wrap_glSecondaryColorPointer(GLint size, GLenum type, GLsizei stride, const void* p)
{
    zn::bench::g_Client.secondary = {
        zn::bench::g_Client.secondary.enabled, size, size == GL_BGRA ? 4 : size, type, stride,
        static_cast<const uint8_t*>(p)};
    __real_glSecondaryColorPointer(size, type, stride, p);
}

void __real_glTexCoordPointer(GLint size, GLenum type, GLsizei stride, const void* p);
void __wrap_glTexCoordPointer(GLint size, GLenum type, GLsizei stride, const void* p)
{
    // The pointer belongs to the unit last chosen with glClientActiveTexture, which is why that
    // call has to be followed too.
    zn::bench::ClientArray& a = zn::bench::g_Client.texture[size_t(zn::bench::g_Client.activeUnit)];
    a = {a.enabled, size, size, type, stride, static_cast<const uint8_t*>(p)};
    __real_glTexCoordPointer(size, type, stride, p);
}

}  // extern "C"

namespace zn::bench {

namespace {

// Runs in the replay just before each draw and gives GL the captured pointers. It enables nothing:
// the arrays must be enabled already, by the recorded calls or by GL's state when the replay
// starts.
void PointArrays(const CapturedArrays& captured)
{
    for (const auto& [slot, c] : captured.arrays) {
        const ClientArray& a = c.array;
        switch (slot) {
        case -4:
            __real_glVertexPointer(a.size, a.type, a.stride, a.pointer);
            break;
        case -3:
            __real_glNormalPointer(a.type, a.stride, a.pointer);
            break;
        case -2:
            __real_glColorPointer(a.size, a.type, a.stride, a.pointer);
            break;
        case -1:
            __real_glSecondaryColorPointer(a.size, a.type, a.stride, a.pointer);
            break;
        default:
            // glTexCoordPointer acts on the active client unit, so the unit is chosen first: slot
            // 2 selects GL_TEXTURE2.
            __real_glClientActiveTexture(GLenum(GL_TEXTURE0 + slot));
            __real_glTexCoordPointer(a.size, a.type, a.stride, a.pointer);
            break;
        }
    }
    // The loop may have left another unit active; recorded client state calls that follow expect
    // the one active at the draw.
    __real_glClientActiveTexture(GLenum(GL_TEXTURE0 + captured.activeUnit));
}

}  // namespace

}  // namespace zn::bench

extern "C" {

void __real_glDrawArrays(GLenum mode, GLint first, GLsizei count);
void __wrap_glDrawArrays(GLenum mode, GLint first, GLsizei count)
{
    // The check on count also guards the subtraction below: with first and count both 0 it would
    // wrap round to a huge element number. Such a draw is still passed to GL, but neither counted
    // nor recorded.
    if (zn::bench::g_Recording && count > 0) {
        ++zn::bench::g_Recording->draws;
        // With first = 4 and count = 6 the last element is 9, so elements 0 to 9 are copied. The
        // shared pointer lets the closure be copied without copying the vertex data.
        auto arrays = std::make_shared<zn::bench::CapturedArrays>(
            zn::bench::CaptureEnabled(size_t(first) + size_t(count) - 1));
        Record([=] {
            zn::bench::PointArrays(*arrays);
            __real_glDrawArrays(mode, first, count);
        });
    }
    __real_glDrawArrays(mode, first, count);
}

void __real_glDrawElements(GLenum mode, GLsizei count, GLenum type, const void* indices);
void __wrap_glDrawElements(GLenum mode, GLsizei count, GLenum type, const void* indices)
{
    if (zn::bench::g_Recording && count > 0) {
        ++zn::bench::g_Recording->draws;
        const size_t size = type == GL_UNSIGNED_INT ? 4 : 2;
        // The indices are copied too, since the caller may reuse their memory before the replay.
        // They must be a client memory address.
        auto copy = std::make_shared<std::vector<uint8_t>>(size_t(count) * size);
        std::memcpy(copy->data(), indices, copy->size());
        // glDrawElements does not say how far into the arrays it reaches, so the highest index is
        // looked up: indices 0, 2, 5, 5 give last = 5 and six elements to copy.
        size_t last = 0;
        for (GLsizei i = 0; i < count; ++i) {
            // Cleared for each index, because a 2-byte index fills only half of it.
            uint32_t index = 0;
            std::memcpy(&index, copy->data() + size_t(i) * size, size);
            last = std::max<size_t>(last, index);
        }
        auto arrays = std::make_shared<zn::bench::CapturedArrays>(zn::bench::CaptureEnabled(last));
        Record([=] {
            zn::bench::PointArrays(*arrays);
            __real_glDrawElements(mode, count, type, copy->data());
        });
    }
    __real_glDrawElements(mode, count, type, indices);
}

// ---- texture work: passed on, only counted (a steady frame has none)

void __real_glGenTextures(GLsizei n, GLuint* out);
void __wrap_glGenTextures(GLsizei n, GLuint* out)
{
    // Counts calls, not textures: one call that makes eight names adds 1. As the call is not
    // recorded, a count other than 0 tells that the replay leaves out work the frame did.
    if (zn::bench::g_Recording) ++zn::bench::g_Recording->textureWork;
    __real_glGenTextures(n, out);
}

void __real_glDeleteTextures(GLsizei n, const GLuint* names);
void __wrap_glDeleteTextures(GLsizei n, const GLuint* names)
{
    if (zn::bench::g_Recording) ++zn::bench::g_Recording->textureWork;
    __real_glDeleteTextures(n, names);
}

void __real_glTexImage2D(GLenum a, GLint b, GLint c, GLsizei d, GLsizei e, GLint f, GLenum g,
                         GLenum h, const void* p);
void __wrap_glTexImage2D(GLenum a, GLint b, GLint c, GLsizei d, GLsizei e, GLint f, GLenum g,
                         GLenum h, const void* p)
{
    // The pixels are not kept, so a replay draws with whatever the texture holds by then.
    if (zn::bench::g_Recording) ++zn::bench::g_Recording->textureWork;
    __real_glTexImage2D(a, b, c, d, e, f, g, h, p);
}

void __real_glCompressedTexImage2D(GLenum a, GLint b, GLenum c, GLsizei d, GLsizei e, GLint f,
                                   GLsizei g, const void* p);
void __wrap_glCompressedTexImage2D(GLenum a, GLint b, GLenum c, GLsizei d, GLsizei e, GLint f,
                                   GLsizei g, const void* p)
{
    if (zn::bench::g_Recording) ++zn::bench::g_Recording->textureWork;
    __real_glCompressedTexImage2D(a, b, c, d, e, f, g, p);
}

}  // extern "C"

namespace zn::bench {

// Starts with an empty list; a recording still in progress is discarded.
void StartGlRecording() { g_Recording = std::make_unique<GlRecording>(); }

// Moving the pointer out leaves g_Recording null, which ends the recording. The result is null if
// none was started.
std::unique_ptr<GlRecording> StopGlRecording() { return std::move(g_Recording); }

// Runs the real entry points, so g_Client does not follow what happens here. Afterwards GL's array
// pointers still lead into the recording's buffers, so set them anew before drawing once the
// recording is destroyed.
void ReplayGl(const GlRecording& recording)
{
    for (const auto& call : recording.calls) call();
}

// Returns only when GL has completed all the work given to it, so a time taken after it includes
// the drawing and not just the issuing of calls.
void FinishGl() { glFinish(); }

}  // namespace zn::bench
