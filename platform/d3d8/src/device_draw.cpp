// Drawing: the stored Direct3D state is turned into GL state for the groups marked dirty, then the
// vertices are drawn as client arrays straight from the buffers' memory.
//
// Mapping notes:
// - D3D matrices are row-vector matrices; their 16 floats read as a column-major GL matrix are the
//   same transform, so they load unchanged. Eye space gets its z flipped to GL's (undone before
//   the projection), and the projection is followed by a matrix that takes Direct3D's clip
//   depth 0..w to GL's -w..w.
// - Front faces wind clockwise on screen in Direct3D; GL is told so (glFrontFace(GL_CW)), and the
//   D3D cull mode names the winding to drop: CCW drops GL's back faces, CW its front faces.
// - Pre-transformed (XYZRHW) vertices are in back-buffer pixels from the top-left with pixel
//   centres on whole numbers; an orthographic projection shifted by half a pixel maps them onto
//   GL's centres. They ignore the viewport (which only clips them), lights, fog and clip planes,
//   and are not clipped by depth.
// - A stage whose texture is missing samples a 1x1 opaque white texture.
#include <algorithm>
#include <cmath>
#include <cstring>

#include "platform/d3d8/d3dx8math.h"
#include "platform/d3d8/src/device.h"

namespace zn::d3d8 {

namespace {

// Turns a Direct3D draw call into one GL draw. The four public draw methods check their arguments
// and, where sizes are known, that the vertices and indices lie inside their memory; they then
// meet in Draw. Draw decodes the vertex format, lets ApplyStates translate the groups flagged in
// m_dirty, and points the client arrays at the vertices. That order matters, since BindArrays
// relies on m_unitsOn, which ApplyStages computes. Cached bindings and array pointers spare
// repeated GL calls and must be invalidated when their inputs change. AsFloat copies bits because
// Direct3D passes float states inside a DWORD.
float AsFloat(DWORD d)
{
    float f;
    std::memcpy(&f, &d, 4);
    return f;
}

void ColorOf(D3DCOLOR c, float out[4])
{
    // A D3DCOLOR is 0xAARRGGBB and GL wants red first: 0x80FF4000 gives 1, 0.251, 0 and an alpha
    // of 0.502.
    out[0] = ((c >> 16) & 0xff) / 255.f;
    out[1] = ((c >> 8) & 0xff) / 255.f;
    out[2] = (c & 0xff) / 255.f;
    out[3] = ((c >> 24) & 0xff) / 255.f;
}

GLenum CompareFunc(DWORD f)
{
    switch (f) {
    case D3DCMP_NEVER:
        return GL_NEVER;
    case D3DCMP_LESS:
        return GL_LESS;
    case D3DCMP_EQUAL:
        return GL_EQUAL;
    case D3DCMP_LESSEQUAL:
        return GL_LEQUAL;
    case D3DCMP_GREATER:
        return GL_GREATER;
    case D3DCMP_NOTEQUAL:
        return GL_NOTEQUAL;
    case D3DCMP_GREATEREQUAL:
        return GL_GEQUAL;
    // An unknown value also passes everything, so it acts as if the test were absent.
    default:
        return GL_ALWAYS;
    }
}

GLenum BlendFactor(DWORD b)
{
    switch (b) {
    case D3DBLEND_ZERO:
        return GL_ZERO;
    case D3DBLEND_ONE:
        return GL_ONE;
    case D3DBLEND_SRCCOLOR:
        return GL_SRC_COLOR;
    case D3DBLEND_INVSRCCOLOR:
        return GL_ONE_MINUS_SRC_COLOR;
    case D3DBLEND_SRCALPHA:
        return GL_SRC_ALPHA;
    case D3DBLEND_INVSRCALPHA:
        return GL_ONE_MINUS_SRC_ALPHA;
    case D3DBLEND_DESTALPHA:
        return GL_DST_ALPHA;
    case D3DBLEND_INVDESTALPHA:
        return GL_ONE_MINUS_DST_ALPHA;
    case D3DBLEND_DESTCOLOR:
        return GL_DST_COLOR;
    case D3DBLEND_INVDESTCOLOR:
        return GL_ONE_MINUS_DST_COLOR;
    case D3DBLEND_SRCALPHASAT:
        return GL_SRC_ALPHA_SATURATE;
    // The two "both" source factors land here as well; ApplyRaster replaces the result for them.
    default:
        return GL_ONE;
    }
}

GLenum StencilOp(DWORD op)
{
    switch (op) {
    case D3DSTENCILOP_ZERO:
        return GL_ZERO;
    case D3DSTENCILOP_REPLACE:
        return GL_REPLACE;
    // The SAT forms stop at the ends of the range, while the plain forms below wrap: 255 plus 1
    // stays 255 here and becomes 0 with GL_INCR_WRAP.
    case D3DSTENCILOP_INCRSAT:
        return GL_INCR;
    case D3DSTENCILOP_DECRSAT:
        return GL_DECR;
    case D3DSTENCILOP_INVERT:
        return GL_INVERT;
    case D3DSTENCILOP_INCR:
        return GL_INCR_WRAP;
    case D3DSTENCILOP_DECR:
        return GL_DECR_WRAP;
    default:
        return GL_KEEP;
    }
}

GLenum Primitive(D3DPRIMITIVETYPE type)
{
    switch (type) {
    case D3DPT_POINTLIST:
        return GL_POINTS;
    case D3DPT_LINELIST:
        return GL_LINES;
    case D3DPT_LINESTRIP:
        return GL_LINE_STRIP;
    case D3DPT_TRIANGLELIST:
        return GL_TRIANGLES;
    case D3DPT_TRIANGLESTRIP:
        return GL_TRIANGLE_STRIP;
    case D3DPT_TRIANGLEFAN:
        return GL_TRIANGLE_FAN;
    }
    // The draw methods do not get this far with an unknown type, because VertexCount gives 0 for
    // it and they refuse the call.
    return GL_POINTS;
}

// Vertices used by primitiveCount primitives; 0 for an unknown type.
UINT VertexCount(D3DPRIMITIVETYPE type, UINT n)
{
    // Without this, zero primitives of a strip or fan would count as 2 vertices. Otherwise 4
    // triangles need 12 vertices as a list and 6 as a strip.
    if (n == 0) return 0;
    switch (type) {
    case D3DPT_POINTLIST:
        return n;
    case D3DPT_LINELIST:
        return n * 2;
    case D3DPT_LINESTRIP:
        return n + 1;
    case D3DPT_TRIANGLELIST:
        return n * 3;
    case D3DPT_TRIANGLESTRIP:
    case D3DPT_TRIANGLEFAN:
        return n + 2;
    }
    return 0;
}

// One combiner input: where the value comes from, and whether its colour or alpha is used, plain
// or inverted.
struct Arg {
    GLenum source, operand;
};

// Translates one stage argument, including its modifier bits, for the colour or the alpha
// equation.
Arg ArgOf(DWORD a, bool alpha, int stage)
{
    Arg r{GL_PRIMARY_COLOR, alpha ? (GLenum)GL_SRC_ALPHA : (GLenum)GL_SRC_COLOR};
    switch (a & D3DTA_SELECTMASK) {
    case D3DTA_DIFFUSE:
        r.source = GL_PRIMARY_COLOR;
        break;
    case D3DTA_CURRENT:
        // Nothing precedes stage 0, so its current colour is the lit or vertex colour.
        r.source = stage == 0 ? GL_PRIMARY_COLOR : GL_PREVIOUS;
        break;
    case D3DTA_TEXTURE:
        r.source = GL_TEXTURE;
        break;
    case D3DTA_TFACTOR:
        r.source = GL_CONSTANT;
        break;
    // A selector without a case of its own is read as the current colour.
    default:
        r.source = stage == 0 ? GL_PRIMARY_COLOR : GL_PREVIOUS;
        break;
    }
    bool complement = a & D3DTA_COMPLEMENT;
    // GL's alpha equation accepts alpha operands alone. In the colour equation, ALPHAREPLICATE
    // spreads the alpha over all three channels. With the complement bit, 0.25 is read as 0.75.
    if (alpha || (a & D3DTA_ALPHAREPLICATE))
        r.operand = complement ? GL_ONE_MINUS_SRC_ALPHA : GL_SRC_ALPHA;
    else
        r.operand = complement ? GL_ONE_MINUS_SRC_COLOR : GL_SRC_COLOR;
    return r;
}

// One texture-combiner equation (RGB or alpha) of a stage.
void Combine(int stage, bool alpha, DWORD op, DWORD arg1, DWORD arg2)
{
    // Acts on the active texture unit, so the caller selects the unit first. It is called twice
    // per stage, for colour and for alpha, and the two equations have separate GL names.
    const GLenum combine = alpha ? GL_COMBINE_ALPHA : GL_COMBINE_RGB;
    const GLenum scale = alpha ? GL_ALPHA_SCALE : GL_RGB_SCALE;
    const GLenum src[3] = {alpha ? (GLenum)GL_SRC0_ALPHA : (GLenum)GL_SRC0_RGB,
                           alpha ? (GLenum)GL_SRC1_ALPHA : (GLenum)GL_SRC1_RGB,
                           alpha ? (GLenum)GL_SRC2_ALPHA : (GLenum)GL_SRC2_RGB};
    const GLenum opnd[3] = {alpha ? (GLenum)GL_OPERAND0_ALPHA : (GLenum)GL_OPERAND0_RGB,
                            alpha ? (GLenum)GL_OPERAND1_ALPHA : (GLenum)GL_OPERAND1_RGB,
                            alpha ? (GLenum)GL_OPERAND2_ALPHA : (GLenum)GL_OPERAND2_RGB};
    Arg a = ArgOf(arg1, alpha, stage), b = ArgOf(arg2, alpha, stage);
    GLenum mode = GL_MODULATE;
    float factor = 1.f;
    // The third input matters just to GL_INTERPOLATE; the other modes ignore this valid default.
    Arg c{GL_PRIMARY_COLOR, GL_SRC_ALPHA};
    switch (op) {
    case D3DTOP_DISABLE:  // alpha disabled beside an enabled colour passes the current alpha
        mode = GL_REPLACE;
        a = ArgOf(D3DTA_CURRENT, alpha, stage);
        break;
    case D3DTOP_SELECTARG1:
        mode = GL_REPLACE;
        break;
    case D3DTOP_SELECTARG2:
        mode = GL_REPLACE;
        // GL_REPLACE reads input 0 alone, so the second argument is moved there.
        a = b;
        break;
    case D3DTOP_MODULATE:
        break;
    case D3DTOP_MODULATE2X:
        // The scale applies after the product: 0.5 x 0.5 x 2 gives 0.5. GL accepts 1, 2 and 4
        // here.
        factor = 2.f;
        break;
    case D3DTOP_MODULATE4X:
        factor = 4.f;
        break;
    case D3DTOP_ADD:
        mode = GL_ADD;
        break;
    case D3DTOP_ADDSIGNED:
        // Adds and then takes off a half: 0.75 + 0.5 - 0.5 gives 0.75.
        mode = GL_ADD_SIGNED;
        break;
    case D3DTOP_ADDSIGNED2X:
        mode = GL_ADD_SIGNED;
        factor = 2.f;
        break;
    case D3DTOP_SUBTRACT:
        mode = GL_SUBTRACT;
        break;
    // The blend operations compute arg1 x c + arg2 x (1 - c), and differ just in whose alpha is c.
    // With c at 0.25, the result is a quarter of arg1 and three quarters of arg2.
    case D3DTOP_BLENDDIFFUSEALPHA:
        mode = GL_INTERPOLATE;
        c = {GL_PRIMARY_COLOR, GL_SRC_ALPHA};
        break;
    case D3DTOP_BLENDTEXTUREALPHA:
        mode = GL_INTERPOLATE;
        c = {GL_TEXTURE, GL_SRC_ALPHA};
        break;
    case D3DTOP_BLENDFACTORALPHA:
        mode = GL_INTERPOLATE;
        c = {GL_CONSTANT, GL_SRC_ALPHA};
        break;
    case D3DTOP_BLENDCURRENTALPHA:
        mode = GL_INTERPOLATE;
        c = {stage == 0 ? (GLenum)GL_PRIMARY_COLOR : (GLenum)GL_PREVIOUS, GL_SRC_ALPHA};
        break;
    case D3DTOP_DOTPRODUCT3:
        // GL has no dot product for the alpha equation alone, so alpha keeps the modulate.
        if (!alpha) mode = GL_DOT3_RGB;
        break;
    default:
        break;  // the rest draw as a plain modulate
    }
    glTexEnvi(GL_TEXTURE_ENV, combine, (GLint)mode);
    glTexEnvi(GL_TEXTURE_ENV, src[0], (GLint)a.source);
    glTexEnvi(GL_TEXTURE_ENV, opnd[0], (GLint)a.operand);
    glTexEnvi(GL_TEXTURE_ENV, src[1], (GLint)b.source);
    glTexEnvi(GL_TEXTURE_ENV, opnd[1], (GLint)b.operand);
    glTexEnvi(GL_TEXTURE_ENV, src[2], (GLint)c.source);
    glTexEnvi(GL_TEXTURE_ENV, opnd[2], (GLint)c.operand);
    // Written even when it is 1, or a doubling left by an earlier stage set-up would persist.
    glTexEnvf(GL_TEXTURE_ENV, scale, factor);
}

// Computes a x b for row vectors, so a is applied first. The output must not overlap an input,
// since results are stored while both are still being read.
void Multiply(const float* a, const float* b, float* out)
{
    for (int i = 0; i < 4; ++i)
        for (int j = 0; j < 4; ++j) {
            float s = 0;
            for (int k = 0; k < 4; ++k) s += a[i * 4 + k] * b[k * 4 + j];
            out[i * 4 + j] = s;
        }
}

// m x diag(1, 1, -1, 1): the z column negated.
void FlipZColumn(const float* m, float* out)
{
    // Touches elements 2, 6, 10 and 14, which produce z when a row vector is multiplied.
    for (int i = 0; i < 16; ++i) out[i] = (i % 4 == 2) ? -m[i] : m[i];
}

// diag(1, 1, -1, 1) x m: the z row negated.
void FlipZRows(const float* m, float* out)
{
    // Touches elements 8 to 11, the row that the incoming z is multiplied with.
    for (int i = 0; i < 16; ++i) out[i] = (i / 4 == 2) ? -m[i] : m[i];
}

}  // namespace

void Device::ApplyViewport(bool rhw)
{
    const GLint bbh = (GLint)m_params.BackBufferHeight;
    // The bottom edge counted from below: with a back buffer of 480 rows, Y 20 and height 100 give
    // 360.
    const GLint vy = bbh - (GLint)(m_viewport.Y + m_viewport.Height);
    if (rhw) {
        // Pre-transformed positions count from the back buffer's corner, so GL's viewport covers
        // all of it and the scissor box below does the clipping to the game's viewport. Their z is
        // already the final depth, hence the full range.
        glViewport(0, 0, (GLsizei)m_params.BackBufferWidth, bbh);
        glDepthRange(0.0, 1.0);
    } else {
        glViewport((GLint)m_viewport.X, vy, (GLsizei)m_viewport.Width, (GLsizei)m_viewport.Height);
        glDepthRange(m_viewport.MinZ, m_viewport.MaxZ);
    }
    glScissor((GLint)m_viewport.X, vy, (GLsizei)m_viewport.Width, (GLsizei)m_viewport.Height);
}

// Loads the projection and then uses the modelview matrix in turn for lights, clip planes and
// vertices. The order matters, because GL transforms a light or plane by the modelview loaded at
// the moment it is given.
void Device::ApplyTransforms(bool rhw)
{
    if (rhw) {
        glMatrixMode(GL_PROJECTION);
        glLoadIdentity();
        const double w = m_params.BackBufferWidth, h = m_params.BackBufferHeight;
        // Edges through pixel centres: Direct3D fills a centre on a top edge and GL, counting
        // rows from the bottom, fills the one on the other edge; a 1/64 pixel nudge up makes
        // GL pick the same rows.
        const double nudge = 1.0 / 64;
        // With a width of 640, x = 0 lies half a pixel from the left edge at -0.5, on the first
        // pixel's centre. Near 0 and far -1 send z 0 to -1 and z 1 to 1, so stored depth equals
        // the vertex z.
        glOrtho(-0.5, w - 0.5, h - 0.5 + nudge, -0.5 + nudge, 0.0, -1.0);
        glMatrixMode(GL_MODELVIEW);
        glLoadIdentity();
        // The planes come back with the next untransformed draw, because ApplyStates marks
        // everything dirty on that change.
        for (int i = 0; i < D3DMAXUSERCLIPPLANES; ++i) glDisable(GL_CLIP_PLANE0 + i);
        return;
    }
    // GL's eye space looks down -z (fog distances and the non-local viewer rely on it), so the
    // view is followed by a flip of z that the projection undoes first. Then Direct3D's clip
    // depth 0..w becomes GL's -w..w: z' = 2z - w.
    static const float kDepth[16] = {1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 2, 0, 0, 0, -1, 1};
    float flipped[16], projection[16], view[16];
    FlipZRows(&m_projection._11, flipped);
    // The depth matrix goes last, since it works on the projection's output: with w = 10, a z of 0
    // becomes -10 and a z of 10 stays 10.
    Multiply(flipped, kDepth, projection);
    glMatrixMode(GL_PROJECTION);
    glLoadMatrixf(projection);
    glMatrixMode(GL_MODELVIEW);
    // Lights and clip planes are given in world space: GL takes them through the view alone.
    FlipZColumn(&m_view._11, view);
    glLoadMatrixf(view);
    if (m_dirty & kLights) {
        for (int i = 0; i < D3DMAXLIGHTS_; ++i) {
            const GLenum id = GL_LIGHT0 + i;
            // A disabled light keeps its old GL settings, which is harmless because all of them
            // are given again when it is enabled.
            if (!m_lightEnabled[i]) {
                glDisable(id);
                continue;
            }
            const D3DLIGHT8& l = m_lights[i];
            glEnable(id);
            glLightfv(id, GL_AMBIENT, &l.Ambient.r);
            glLightfv(id, GL_DIFFUSE, &l.Diffuse.r);
            glLightfv(id, GL_SPECULAR, &l.Specular.r);
            if (l.Type == D3DLIGHT_DIRECTIONAL) {
                // Direct3D stores the way the light travels and GL wants the way towards it, so
                // (0, -1, 0) becomes (0, 1, 0). The final 0 marks a direction rather than a place.
                const float to[4] = {-l.Direction.x, -l.Direction.y, -l.Direction.z, 0.f};
                glLightfv(id, GL_POSITION, to);
                // The same GL light may have been a spot or point light before, so cone and
                // attenuation are put back to neutral.
                glLightf(id, GL_SPOT_CUTOFF, 180.f);
                glLightf(id, GL_CONSTANT_ATTENUATION, 1.f);
                glLightf(id, GL_LINEAR_ATTENUATION, 0.f);
                glLightf(id, GL_QUADRATIC_ATTENUATION, 0.f);
            } else {
                const float at[4] = {l.Position.x, l.Position.y, l.Position.z, 1.f};
                glLightfv(id, GL_POSITION, at);
                float a0 = l.Attenuation0, a1 = l.Attenuation1, a2 = l.Attenuation2;
                // GL divides by the attenuation sum, so three zeros would divide by zero; a
                // constant of 1 means no fall-off.
                if (a0 <= 0 && a1 <= 0 && a2 <= 0) a0 = 1.f;
                // GL rejects negative factors and would keep the previous light's value.
                glLightf(id, GL_CONSTANT_ATTENUATION, std::max(a0, 0.f));
                glLightf(id, GL_LINEAR_ATTENUATION, std::max(a1, 0.f));
                glLightf(id, GL_QUADRATIC_ATTENUATION, std::max(a2, 0.f));
                if (l.Type == D3DLIGHT_SPOT) {
                    const float dir[3] = {l.Direction.x, l.Direction.y, l.Direction.z};
                    glLightfv(id, GL_SPOT_DIRECTION, dir);
                    // Phi is the whole cone in radians and GL takes the half angle in degrees:
                    // 1.5708 gives 45. Apart from the special 180, GL accepts 0 to 90.
                    float cutoff = std::clamp(l.Phi * 0.5f * 57.29578f, 0.f, 90.f);
                    glLightf(id, GL_SPOT_CUTOFF, cutoff);
                    // GL rejects exponents outside 0 to 128.
                    glLightf(id, GL_SPOT_EXPONENT, std::clamp(l.Falloff, 0.f, 128.f));
                } else {
                    glLightf(id, GL_SPOT_CUTOFF, 180.f);
                }
            }
        }
    }
    const DWORD planes = m_rs[D3DRS_CLIPPLANEENABLE];
    if (planes) {
        // The planes go in already in eye space, through an inverse of the view taken here.
        // Given in world space with the view loaded, Mesa's software rasteriser was seen to
        // take them through an earlier modelview once a lit draw with a singular one (a
        // planar shadow's) had come before: the bricks after a ball's point shadow lost all
        // but their feet.
        D3DXMATRIX flippedView, inverse;
        std::memcpy(&flippedView, view, sizeof view);
        // A view without an inverse falls back to identity, so the planes still get defined
        // values.
        if (!D3DXMatrixInverse(&inverse, nullptr, &flippedView)) D3DXMatrixIdentity(&inverse);
        // With identity loaded, GL's own plane transform changes nothing and the equations below
        // arrive as computed.
        glLoadIdentity();
        for (int i = 0; i < D3DMAXUSERCLIPPLANES; ++i) {
            if (!(planes & (1u << i))) continue;
            double eq[4];
            for (int r = 0; r < 4; ++r) {
                eq[r] = 0;
                // A point p in world space is p x view in eye space, so the same plane there is
                // the inverse view times the plane taken as a column. The inverse includes the z
                // flip, which matches the eye space the vertices reach.
                for (int c = 0; c < 4; ++c) eq[r] += double(inverse.m[r][c]) * m_clipPlanes[i][c];
            }
            glClipPlane(GL_CLIP_PLANE0 + i, eq);
        }
    }
    // Covers the cleared bits too, so planes the game has switched off stop clipping.
    for (int i = 0; i < D3DMAXUSERCLIPPLANES; ++i) {
        if (planes & (1u << i))
            glEnable(GL_CLIP_PLANE0 + i);
        else
            glDisable(GL_CLIP_PLANE0 + i);
    }
    // The modelview holds the view or identity by now, and vertices need world and view together.
    LoadWorldView();
}

// Also serves alone when just the world matrix changed, which avoids giving lights and planes
// again. It counts on the modelview mode that ApplyTransforms leaves selected.
void Device::LoadWorldView()
{
    float worldView[16], flipped[16];
    Multiply(&m_world._11, &m_view._11, worldView);
    // The flip follows both matrices, so it acts on eye-space z and not on the model's own z.
    FlipZColumn(worldView, flipped);
    glLoadMatrixf(flipped);
}

// Sets up lighting for the vertex format at hand, then leaves the colour sources to the vertex
// program if there is one, or to GL's colour material if not.
void Device::ApplyLighting(const VertexLayout& layout, bool rhw)
{
    const bool lit = !rhw && m_rs[D3DRS_LIGHTING];
    if (!lit) {
        // A program left by an earlier lit draw would otherwise process these vertices too.
        glUseProgram(0);
        glDisable(GL_LIGHTING);
        glDisable(GL_COLOR_MATERIAL);
        glDisable(GL_NORMALIZE);
        return;
    }
    glEnable(GL_LIGHTING);
    float ambient[4];
    ColorOf(m_rs[D3DRS_AMBIENT], ambient);
    glLightModelfv(GL_LIGHT_MODEL_AMBIENT, ambient);
    glLightModeli(GL_LIGHT_MODEL_LOCAL_VIEWER, m_rs[D3DRS_LOCALVIEWER] ? GL_TRUE : GL_FALSE);
    if (m_rs[D3DRS_NORMALIZENORMALS])
        glEnable(GL_NORMALIZE);
    else
        glDisable(GL_NORMALIZE);

    // Which material colours follow the vertex colour (GL follows one colour at a time).
    auto fromVertex = [&](D3DRENDERSTATETYPE source) {
        if (!m_rs[D3DRS_COLORVERTEX]) return false;
        DWORD s = m_rs[source];
        // COLOR1 is the vertex's diffuse colour and COLOR2 its specular one. If the vertex format
        // lacks the colour asked for, the material's own is used.
        return (s == D3DMCS_COLOR1 && layout.diffuse >= 0) ||
               (s == D3DMCS_COLOR2 && layout.specular >= 0);
    };
    const bool diffuse = fromVertex(D3DRS_DIFFUSEMATERIALSOURCE);
    const bool ambientV = fromVertex(D3DRS_AMBIENTMATERIALSOURCE);
    const bool emissive = fromVertex(D3DRS_EMISSIVEMATERIALSOURCE);
    auto source = [&](D3DRENDERSTATETYPE state) {
        // With COLOR2 chosen and a specular colour in the vertex this gives 2; without that colour
        // it gives 0, the material.
        return fromVertex(state) ? int(m_rs[state] == D3DMCS_COLOR1 ? 1 : 2) : 0;
    };
    // This choice is the fallback for when the program is not used. Diffuse and ambient can share
    // one GL setting; emissive gets its turn when neither of them follows the vertex.
    GLenum follow = 0;
    if (diffuse && ambientV)
        follow = GL_AMBIENT_AND_DIFFUSE;
    else if (diffuse)
        follow = GL_DIFFUSE;
    else if (ambientV)
        follow = GL_AMBIENT;
    else if (emissive)
        follow = GL_EMISSION;
    // Colour material must be off while the material itself is given, or GL overwrites it.
    glDisable(GL_COLOR_MATERIAL);
    const D3DMATERIAL8& m = m_material;
    glMaterialfv(GL_FRONT_AND_BACK, GL_DIFFUSE, &m.Diffuse.r);
    glMaterialfv(GL_FRONT_AND_BACK, GL_AMBIENT, &m.Ambient.r);
    glMaterialfv(GL_FRONT_AND_BACK, GL_EMISSION, &m.Emissive.r);
    static const float kBlack[4] = {0, 0, 0, 0};
    // Black stands in for the material when specular is off, so the separate specular sum adds
    // nothing from the lights.
    glMaterialfv(GL_FRONT_AND_BACK, GL_SPECULAR,
                 m_rs[D3DRS_SPECULARENABLE] ? &m.Specular.r : kBlack);
    // GL rejects an exponent outside 0 to 128 and would keep the previous material's.
    glMaterialf(GL_FRONT_AND_BACK, GL_SHININESS, std::clamp(m.Power, 0.f, 128.f));
    // Called after the material is set. On true the program picks the colour sources itself, so
    // colour material stays off.
    if (UseLightingProgram(source(D3DRS_DIFFUSEMATERIALSOURCE), source(D3DRS_AMBIENTMATERIALSOURCE),
                           source(D3DRS_SPECULARMATERIALSOURCE),
                           source(D3DRS_EMISSIVEMATERIALSOURCE)))
        return;
    if (follow) {
        glColorMaterial(GL_FRONT_AND_BACK, follow);
        glEnable(GL_COLOR_MATERIAL);
    }
}

void Device::ApplyRaster(bool rhw)
{
    const DWORD* rs = m_rs;
    // Without a depth buffer the test stays off whatever the game's state says.
    const bool depth = m_params.EnableAutoDepthStencil && rs[D3DRS_ZENABLE] != D3DZB_FALSE;
    if (depth)
        glEnable(GL_DEPTH_TEST);
    else
        glDisable(GL_DEPTH_TEST);
    glDepthFunc(CompareFunc(rs[D3DRS_ZFUNC]));
    glDepthMask(rs[D3DRS_ZWRITEENABLE] ? GL_TRUE : GL_FALSE);
    // With clamping, a pre-transformed vertex at z 1.2 still draws, at depth 1, instead of being
    // cut at the far plane.
    if (rhw)
        glEnable(GL_DEPTH_CLAMP);
    else
        glDisable(GL_DEPTH_CLAMP);

    if (rs[D3DRS_ALPHATESTENABLE])
        glEnable(GL_ALPHA_TEST);
    else
        glDisable(GL_ALPHA_TEST);
    // The reference is an 8-bit value while GL compares from 0 to 1: 128 becomes 0.502.
    glAlphaFunc(CompareFunc(rs[D3DRS_ALPHAFUNC]), (rs[D3DRS_ALPHAREF] & 0xff) / 255.f);

    if (rs[D3DRS_ALPHABLENDENABLE])
        glEnable(GL_BLEND);
    else
        glDisable(GL_BLEND);
    GLenum src = BlendFactor(rs[D3DRS_SRCBLEND]), dst = BlendFactor(rs[D3DRS_DESTBLEND]);
    // The "both" factors set the destination from the source and ignore DESTBLEND.
    if (rs[D3DRS_SRCBLEND] == D3DBLEND_BOTHSRCALPHA) {
        src = GL_SRC_ALPHA;
        dst = GL_ONE_MINUS_SRC_ALPHA;
    } else if (rs[D3DRS_SRCBLEND] == D3DBLEND_BOTHINVSRCALPHA) {
        src = GL_ONE_MINUS_SRC_ALPHA;
        dst = GL_SRC_ALPHA;
    }
    glBlendFunc(src, dst);
    switch (rs[D3DRS_BLENDOP]) {
    case D3DBLENDOP_SUBTRACT:
        glBlendEquation(GL_FUNC_SUBTRACT);
        break;
    case D3DBLENDOP_REVSUBTRACT:
        glBlendEquation(GL_FUNC_REVERSE_SUBTRACT);
        break;
    case D3DBLENDOP_MIN:
        glBlendEquation(GL_MIN);
        break;
    case D3DBLENDOP_MAX:
        glBlendEquation(GL_MAX);
        break;
    default:
        glBlendEquation(GL_FUNC_ADD);
        break;
    }

    // Set with the cull mode rather than once, so that GL code run beside the device (a
    // benchmark's plain frames) cannot leave the device culling the faces it should keep.
    glFrontFace(GL_CW);
    switch (rs[D3DRS_CULLMODE]) {
    case D3DCULL_CW:
        glEnable(GL_CULL_FACE);
        glCullFace(GL_FRONT);
        break;
    case D3DCULL_CCW:
        glEnable(GL_CULL_FACE);
        glCullFace(GL_BACK);
        break;
    default:
        glDisable(GL_CULL_FACE);
        break;
    }

    if (rs[D3DRS_STENCILENABLE] && m_params.EnableAutoDepthStencil) {
        glEnable(GL_STENCIL_TEST);
        // Just the low eight bits of the reference are used, the width of the stencil value.
        glStencilFunc(CompareFunc(rs[D3DRS_STENCILFUNC]), (GLint)(rs[D3DRS_STENCILREF] & 0xff),
                      rs[D3DRS_STENCILMASK]);
        glStencilOp(StencilOp(rs[D3DRS_STENCILFAIL]), StencilOp(rs[D3DRS_STENCILZFAIL]),
                    StencilOp(rs[D3DRS_STENCILPASS]));
        glStencilMask(rs[D3DRS_STENCILWRITEMASK]);
    } else {
        glDisable(GL_STENCIL_TEST);
    }

    // Table fog takes precedence over vertex fog, and both are drawn with GL's fog. If both modes
    // are NONE, FOGENABLE alone draws no fog.
    DWORD fogMode =
        rs[D3DRS_FOGTABLEMODE] != D3DFOG_NONE ? rs[D3DRS_FOGTABLEMODE] : rs[D3DRS_FOGVERTEXMODE];
    if (rs[D3DRS_FOGENABLE] && !rhw && fogMode != D3DFOG_NONE) {
        glEnable(GL_FOG);
        glFogi(GL_FOG_MODE, fogMode == D3DFOG_EXP    ? GL_EXP
                            : fogMode == D3DFOG_EXP2 ? GL_EXP2
                                                     : GL_LINEAR);
        float color[4];
        ColorOf(rs[D3DRS_FOGCOLOR], color);
        glFogfv(GL_FOG_COLOR, color);
        // The state holds a float's bit pattern, so 0x42C80000 means a distance of 100; a numeric
        // conversion would give a huge number.
        glFogf(GL_FOG_START, AsFloat(rs[D3DRS_FOGSTART]));
        glFogf(GL_FOG_END, AsFloat(rs[D3DRS_FOGEND]));
        glFogf(GL_FOG_DENSITY, AsFloat(rs[D3DRS_FOGDENSITY]));
    } else {
        glDisable(GL_FOG);
    }

    switch (rs[D3DRS_FILLMODE]) {
    case D3DFILL_POINT:
        glPolygonMode(GL_FRONT_AND_BACK, GL_POINT);
        break;
    case D3DFILL_WIREFRAME:
        glPolygonMode(GL_FRONT_AND_BACK, GL_LINE);
        break;
    default:
        glPolygonMode(GL_FRONT_AND_BACK, GL_FILL);
        break;
    }
    glShadeModel(rs[D3DRS_SHADEMODE] == D3DSHADE_FLAT ? GL_FLAT : GL_SMOOTH);
    const DWORD mask = rs[D3DRS_COLORWRITEENABLE];
    // Bits 1, 2, 4 and 8 are red, green, blue and alpha, so a mask of 7 writes colour and keeps
    // the stored alpha.
    glColorMask(mask & 1 ? GL_TRUE : GL_FALSE, mask & 2 ? GL_TRUE : GL_FALSE,
                mask & 4 ? GL_TRUE : GL_FALSE, mask & 8 ? GL_TRUE : GL_FALSE);
    // GL rejects sizes of 0 or less, which the lower bound rules out.
    glPointSize(std::clamp(AsFloat(rs[D3DRS_POINTSIZE]), 1.f, 64.f));
    if (rs[D3DRS_ZBIAS]) {
        glEnable(GL_POLYGON_OFFSET_FILL);
        // A larger bias must win the depth test, so it becomes a negative offset that pulls the
        // surface nearer: 4 gives -4 depth units, with no part depending on slope.
        glPolygonOffset(0.f, -(float)rs[D3DRS_ZBIAS]);
    } else {
        glDisable(GL_POLYGON_OFFSET_FILL);
    }
    // Without lighting the specular colour is added only when asked for; lit, the lighting
    // program's specular colour is always added (GL's fixed function would do so itself).
    if (!rhw && (rs[D3DRS_LIGHTING] || rs[D3DRS_SPECULARENABLE]))
        glEnable(GL_COLOR_SUM);
    else
        glDisable(GL_COLOR_SUM);
}

// Programs the combiners of the active stages, switches off units no longer needed, and then binds
// the textures.
void Device::ApplyStages(const VertexLayout&)
{
    float factor[4];
    ColorOf(m_rs[D3DRS_TEXTUREFACTOR], factor);
    // The chain ends at the first disabled stage: with modulate, disable, add, one unit is on and
    // the third stage is ignored.
    int on = 0;
    while (on < m_units && m_tss[on][D3DTSS_COLOROP] != D3DTOP_DISABLE) ++on;
    // Going from three units to one has to visit units 1 and 2 to turn them off. While the earlier
    // count is unknown (-1), all units are visited.
    const int touch = m_unitsOn < 0 ? m_units : std::max(on, m_unitsOn);
    for (int s = 0; s < touch; ++s) {
        glActiveTexture(GL_TEXTURE0 + s);
        if (s >= on) {
            glDisable(GL_TEXTURE_2D);
            continue;
        }
        const DWORD* t = m_tss[s];
        glEnable(GL_TEXTURE_2D);
        // Forces BindTextures to bind and apply the sampler again for this unit.
        m_boundKnown[s] = false;
        glTexEnvi(GL_TEXTURE_ENV, GL_TEXTURE_ENV_MODE, GL_COMBINE);
        glTexEnvfv(GL_TEXTURE_ENV, GL_TEXTURE_ENV_COLOR, factor);
        Combine(s, false, t[D3DTSS_COLOROP], t[D3DTSS_COLORARG1], t[D3DTSS_COLORARG2]);
        Combine(s, true, t[D3DTSS_ALPHAOP], t[D3DTSS_ALPHAARG1], t[D3DTSS_ALPHAARG2]);
    }
    // With stage 0 disabled the diffuse colour passes on unchanged: GL does that with no unit on.
    m_unitsOn = on;
    // Runs after m_unitsOn is updated, since that is the number of units it walks.
    BindTextures();
}

// Brings each enabled unit's texture and sampler in line with its stage, skipping units known to
// be right.
void Device::BindTextures()
{
    int active = -1;
    for (int s = 0; s < m_unitsOn; ++s) {
        Texture* texture = m_textures[s];
        // A texture changed since its last upload must go through Bind again, even if it is still
        // bound to this unit.
        const bool upload = texture && texture->dirty();
        // No texture is set and the white one is already bound, so there is no sampler to update
        // either.
        if (m_boundKnown[s] && m_boundTextures[s] == texture && !upload && !texture) continue;
        const DWORD* t = m_tss[s];
        if (m_boundKnown[s] && m_boundTextures[s] == texture && !upload) {
            // Same texture: only the sampler may have changed with the stage's states.
            glActiveTexture(GL_TEXTURE0 + s);
            active = s;
            texture->ApplySampler(t[D3DTSS_MINFILTER], t[D3DTSS_MAGFILTER], t[D3DTSS_MIPFILTER],
                                  t[D3DTSS_ADDRESSU], t[D3DTSS_ADDRESSV], t[D3DTSS_BORDERCOLOR]);
            continue;
        }
        glActiveTexture(GL_TEXTURE0 + s);
        active = s;
        if (texture) {
            texture->Bind();
            texture->ApplySampler(t[D3DTSS_MINFILTER], t[D3DTSS_MAGFILTER], t[D3DTSS_MIPFILTER],
                                  t[D3DTSS_ADDRESSU], t[D3DTSS_ADDRESSV], t[D3DTSS_BORDERCOLOR]);
        } else {
            // White leaves the other factor of a modulate unchanged, so an untextured stage passes
            // its colour through.
            glBindTexture(GL_TEXTURE_2D, whiteTexture());
        }
        m_boundTextures[s] = texture;
        m_boundKnown[s] = true;
    }
    // Selects unit 0 again if the loop ended on another one.
    if (active != 0 && active != -1) glActiveTexture(GL_TEXTURE0);
}

void Device::BindArrays(const VertexLayout& layout, const uint8_t* base, UINT stride)
{
    // The key holds addresses and layout, not contents: client arrays are read at draw time, so
    // rewritten vertices at the same address need no new set-up. The unit count belongs to it
    // because it decides which texture arrays are on.
    const ArrayKey key{base, stride, m_vertexShader, m_unitsOn};
    if (m_arraysValid && key == m_arrays) return;
    m_arrays = key;
    m_arraysValid = true;
    glEnableClientState(GL_VERTEX_ARRAY);
    // Three floats are given even for pre-transformed vertices, so GL takes w as 1 and does no
    // perspective division on them.
    glVertexPointer(3, GL_FLOAT, (GLsizei)stride, base + layout.position);
    if (layout.normal >= 0 && !layout.rhw) {
        glEnableClientState(GL_NORMAL_ARRAY);
        glNormalPointer(GL_FLOAT, (GLsizei)stride, base + layout.normal);
    } else {
        glDisableClientState(GL_NORMAL_ARRAY);
        // A zero normal makes the diffuse term zero, so lit vertices without normals get ambient
        // and emissive light.
        glNormal3f(0.f, 0.f, 0.f);
    }
    if (layout.diffuse >= 0) {
        glEnableClientState(GL_COLOR_ARRAY);
        // A D3DCOLOR lies in memory as blue, green, red, alpha, which GL_BGRA reads directly
        // without a conversion pass.
        glColorPointer(GL_BGRA, GL_UNSIGNED_BYTE, (GLsizei)stride, base + layout.diffuse);
    } else {
        glDisableClientState(GL_COLOR_ARRAY);
        // A vertex without a diffuse colour counts as white. It is set again here because a draw
        // with a colour array leaves GL's current colour undefined.
        glColor4f(1.f, 1.f, 1.f, 1.f);
    }
    if (layout.specular >= 0) {
        glEnableClientState(GL_SECONDARY_COLOR_ARRAY);
        glSecondaryColorPointer(GL_BGRA, GL_UNSIGNED_BYTE, (GLsizei)stride, base + layout.specular);
    } else {
        glDisableClientState(GL_SECONDARY_COLOR_ARRAY);
        glSecondaryColor3f(0.f, 0.f, 0.f);
    }
    // Includes units the previous set-up may have left enabled: after three units and now one,
    // units 1 and 2 are visited so that their arrays go off.
    const int units = std::max(m_unitsOn, m_arrayUnits);
    for (int s = 0; s < units && s < m_units; ++s) {
        glClientActiveTexture(GL_TEXTURE0 + s);
        if (layout.texCount == 0 || s >= m_unitsOn) {
            glDisableClientState(GL_TEXTURE_COORD_ARRAY);
            glMultiTexCoord4f(GL_TEXTURE0 + s, 0.f, 0.f, 0.f, 1.f);
            continue;
        }
        // The low 16 bits choose the coordinate set. A stage asking for set 2 when the vertex has
        // one set uses set 0, which keeps the offset inside the vertex.
        const int set =
            std::min((int)(m_tss[s][D3DTSS_TEXCOORDINDEX] & 0xffff), layout.texCount - 1);
        glEnableClientState(GL_TEXTURE_COORD_ARRAY);
        glTexCoordPointer(layout.texSize[set], GL_FLOAT, (GLsizei)stride,
                          base + layout.texOffset[set]);
    }
    // At least 1, so that the next set-up always visits unit 0.
    m_arrayUnits = std::max(m_unitsOn, 1);
    glClientActiveTexture(GL_TEXTURE0);
}

// Translates the dirty groups in an order where later steps can use the earlier ones' results,
// then clears all flags.
void Device::ApplyStates(const VertexLayout& layout)
{
    const int rhw = layout.rhw ? 1 : 0;
    // Pre-transformed drawing changes the viewport, matrices, lighting, fog and depth clamping
    // together, so everything is applied again. The initial -1 makes the first draw take this
    // path.
    if (rhw != m_lastRhw) {
        m_dirty |= kAll;
        m_lastRhw = rhw;
    }
    // The vertex format decides which material colours can follow the vertex, so a new one needs
    // the lighting set up again even if no state was set.
    if (m_vertexShader != m_lastFvf) {
        m_dirty |= kLights | kMaterial | kStages;
        m_lastFvf = m_vertexShader;
    }
    if (m_dirty & kViewport) ApplyViewport(rhw);
    // Lights and clip planes go through ApplyTransforms because they need the view matrix loaded.
    // It ends with the world matrix, hence the else for kWorld.
    if (m_dirty & (kTransforms | kLights | kClip)) {
        ApplyTransforms(rhw);
    } else if ((m_dirty & kWorld) && !rhw) {
        LoadWorldView();
    }
    if (m_dirty & (kLights | kMaterial)) ApplyLighting(layout, rhw);
    if (m_dirty & kRaster) ApplyRaster(rhw);
    if (m_dirty & kStages) {
        ApplyStages(layout);
        // The stages choose the coordinate sets, which the array key does not record, so the
        // arrays must be pointed again.
        m_arraysValid = false;
    } else if (m_dirty & kTextures) {
        BindTextures();
    }
    m_dirty = 0;
}

// Expects arguments already checked by its callers. For indexed draws first is not used, as the
// index pointer already includes the starting offset.
HRESULT Device::Draw(D3DPRIMITIVETYPE type, const uint8_t* vertices, UINT stride,
                     const void* indices, D3DFORMAT indexFormat, UINT first, UINT count)
{
    VertexLayout layout = DecodeFvf(m_vertexShader);
    MakeCurrent();
    ApplyStates(layout);
    BindArrays(layout, vertices, stride);
    const GLenum mode = Primitive(type);
    if (indices) {
        glDrawElements(mode, (GLsizei)count,
                       indexFormat == D3DFMT_INDEX32 ? GL_UNSIGNED_INT : GL_UNSIGNED_SHORT,
                       indices);
    } else {
        glDrawArrays(mode, (GLint)first, (GLsizei)count);
    }
    return D3D_OK;
}

namespace {

// The largest index among count indices, to check them against the vertices there are.
UINT MaxIndex(const void* indices, D3DFORMAT format, UINT count)
{
    // Reads all count indices, so the caller must first make sure that many are there.
    UINT top = 0;
    if (format == D3DFMT_INDEX32) {
        const uint32_t* p = static_cast<const uint32_t*>(indices);
        for (UINT i = 0; i < count; ++i) top = std::max<UINT>(top, p[i]);
    } else {
        const uint16_t* p = static_cast<const uint16_t*>(indices);
        for (UINT i = 0; i < count; ++i) top = std::max<UINT>(top, p[i]);
    }
    return top;
}

}  // namespace

HRESULT Device::DrawPrimitive(D3DPRIMITIVETYPE type, UINT startVertex, UINT primitiveCount)
{
    const UINT count = VertexCount(type, primitiveCount);
    // A vertex shader handle of 0 means no vertex format has been set, so the vertices could not
    // be decoded.
    if (count == 0 || !m_stream || m_streamStride == 0 || m_vertexShader == 0)
        return D3DERR_INVALIDCALL;
    const VertexLayout layout = DecodeFvf(m_vertexShader);
    // The vertex format may be smaller than the spacing between vertices but not larger, or a
    // vertex would run into the next. A locked buffer may still be being written.
    if (layout.stride > m_streamStride || m_stream->locked()) return D3DERR_INVALIDCALL;
    // The last vertex needs its own bytes and not a full stride: start 2, count 3, stride 32 and a
    // 24-byte format end at 4 x 32 + 24 = 152. The 64-bit sum cannot wrap past the check.
    const uint64_t end =
        (uint64_t)(startVertex + (uint64_t)count - 1) * m_streamStride + layout.stride;
    if (end > m_stream->size()) return D3DERR_INVALIDCALL;
    return Draw(type, m_stream->data(), m_streamStride, nullptr, D3DFMT_UNKNOWN, startVertex,
                count);
}

HRESULT Device::DrawIndexedPrimitive(D3DPRIMITIVETYPE type, UINT, UINT, UINT startIndex,
                                     UINT primitiveCount)
{
    const UINT count = VertexCount(type, primitiveCount);
    if (count == 0 || !m_stream || !m_indices || m_streamStride == 0 || m_vertexShader == 0)
        return D3DERR_INVALIDCALL;
    const VertexLayout layout = DecodeFvf(m_vertexShader);
    if (layout.stride > m_streamStride || m_stream->locked() || m_indices->locked())
        return D3DERR_INVALIDCALL;
    const UINT indexSize = m_indices->format() == D3DFMT_INDEX32 ? 4 : 2;
    // Checked before the scan below, which reads these indices: start 6 and count 6 with 16-bit
    // indices need 24 bytes.
    if ((uint64_t)(startIndex + (uint64_t)count) * indexSize > m_indices->size())
        return D3DERR_INVALIDCALL;
    const uint8_t* indices = m_indices->data() + (size_t)startIndex * indexSize;
    // The bound comes from the indices themselves; the range passed by the caller is left unnamed
    // and not relied on.
    const UINT top = MaxIndex(indices, m_indices->format(), count);
    // With base vertex 100, top index 23, stride 32 and a 24-byte format, the buffer must hold 123
    // x 32 + 24 = 3960 bytes.
    const uint64_t end = ((uint64_t)m_baseVertex + top) * m_streamStride + layout.stride;
    if (end > m_stream->size()) return D3DERR_INVALIDCALL;
    // The base vertex is folded into the pointer because glDrawElements adds no base to the
    // indices.
    return Draw(type, m_stream->data() + (size_t)m_baseVertex * m_streamStride, m_streamStride,
                indices, m_indices->format(), 0, count);
}

HRESULT Device::DrawPrimitiveUP(D3DPRIMITIVETYPE type, UINT primitiveCount, const void* vertexData,
                                UINT vertexStride)
{
    // The size of the caller's memory is unknown here, so the caller must supply count vertices at
    // the given stride.
    const UINT count = VertexCount(type, primitiveCount);
    if (count == 0 || !vertexData || vertexStride == 0 || m_vertexShader == 0)
        return D3DERR_INVALIDCALL;
    if (DecodeFvf(m_vertexShader).stride > vertexStride) return D3DERR_INVALIDCALL;
    HRESULT hr = Draw(type, static_cast<const uint8_t*>(vertexData), vertexStride, nullptr,
                      D3DFMT_UNKNOWN, 0, count);
    // As in Direct3D, drawing from user memory leaves stream 0 unset.
    m_stream = nullptr;
    m_streamStride = 0;
    return hr;
}

HRESULT Device::DrawIndexedPrimitiveUP(D3DPRIMITIVETYPE type, UINT, UINT numVertexIndices,
                                       UINT primitiveCount, const void* indexData,
                                       D3DFORMAT indexFormat, const void* vertexData,
                                       UINT vertexStride)
{
    const UINT count = VertexCount(type, primitiveCount);
    // The format is checked because MaxIndex and Draw treat anything other than INDEX32 as 16-bit.
    if (count == 0 || !indexData || !vertexData || vertexStride == 0 || m_vertexShader == 0 ||
        (indexFormat != D3DFMT_INDEX16 && indexFormat != D3DFMT_INDEX32))
        return D3DERR_INVALIDCALL;
    if (DecodeFvf(m_vertexShader).stride > vertexStride) return D3DERR_INVALIDCALL;
    // Indices count from the start of vertexData: with 4 vertices, index 3 passes and index 4 is
    // refused.
    if (MaxIndex(indexData, indexFormat, count) >= numVertexIndices) return D3DERR_INVALIDCALL;
    HRESULT hr = Draw(type, static_cast<const uint8_t*>(vertexData), vertexStride, indexData,
                      indexFormat, 0, count);
    // Both stream 0 and the indices are unset, so a later buffer draw fails until the game sets
    // them again. The refusals above leave them alone.
    m_stream = nullptr;
    m_streamStride = 0;
    m_indices = nullptr;
    return hr;
}

}  // namespace zn::d3d8
