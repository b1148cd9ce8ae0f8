// The device's state tables: Direct3D 8's defaults, and the setters and getters. Setters only
// store the value and mark the group of GL state it feeds; device_draw.cpp does the GL work.
#include <cstring>

#include "platform/d3d8/src/device.h"

namespace zn::d3d8 {

namespace {

// Keeps the device's render states, stage states, transforms, lights and bindings in plain tables,
// with range-checked setters and matching getters. SetDefaults fills every table by direct writes
// and then marks everything, so it has to run after m_params is known and before drawing relies on
// the tables. After that, a setter rejects bad input before touching anything, stores the value,
// and in most cases ORs a group bit into m_dirty. Getters read the tables and never ask GL.
// Float-valued states travel as raw DWORD bits, which the small helper here produces.
DWORD F(float f)
{
    DWORD d;
    // The bits are copied, not converted: 1.f becomes 0x3F800000, where a cast would give 1.
    // memcpy does this without breaking C++ aliasing rules.
    std::memcpy(&d, &f, 4);
    return d;
}

D3DMATRIX Identity()
{
    D3DMATRIX m{};
    m._11 = m._22 = m._33 = m._44 = 1.f;
    return m;
}

D3DMATRIX Multiply(const D3DMATRIX& a, const D3DMATRIX& b)
{
    // The zero start matters because the loop below adds into each cell.
    D3DMATRIX r{};
    // Each cell is row i of a times column j of b. Direct3D multiplies row vectors from the left,
    // so in the product a takes effect first and b second.
    for (int i = 0; i < 4; ++i)
        for (int j = 0; j < 4; ++j)
            for (int k = 0; k < 4; ++k) r.m[i][j] += a.m[i][k] * b.m[k][j];
    return r;
}

}  // namespace

// Depends on m_params for the depth default and the viewport size, so those have to be settled
// first. It overwrites every table without looking at the old contents.
void Device::SetDefaults()
{
    // Has to come first: states not named below keep this zero, which is FALSE or 0.0 for them.
    std::memset(m_rs, 0, sizeof m_rs);
    // Depth testing starts on only when the device was asked to create its own depth buffer.
    m_rs[D3DRS_ZENABLE] = m_params.EnableAutoDepthStencil ? D3DZB_TRUE : D3DZB_FALSE;
    m_rs[D3DRS_FILLMODE] = D3DFILL_SOLID;
    m_rs[D3DRS_SHADEMODE] = D3DSHADE_GOURAUD;
    m_rs[D3DRS_ZWRITEENABLE] = TRUE;
    m_rs[D3DRS_LASTPIXEL] = TRUE;
    m_rs[D3DRS_SRCBLEND] = D3DBLEND_ONE;
    m_rs[D3DRS_DESTBLEND] = D3DBLEND_ZERO;
    m_rs[D3DRS_CULLMODE] = D3DCULL_CCW;
    m_rs[D3DRS_ZFUNC] = D3DCMP_LESSEQUAL;
    m_rs[D3DRS_ALPHAFUNC] = D3DCMP_ALWAYS;
    // Float states go through F so that they hold the same bit pattern a caller would pass to
    // SetRenderState.
    m_rs[D3DRS_FOGSTART] = F(0.f);
    m_rs[D3DRS_FOGEND] = F(1.f);
    m_rs[D3DRS_FOGDENSITY] = F(1.f);
    m_rs[D3DRS_STENCILFAIL] = D3DSTENCILOP_KEEP;
    m_rs[D3DRS_STENCILZFAIL] = D3DSTENCILOP_KEEP;
    m_rs[D3DRS_STENCILPASS] = D3DSTENCILOP_KEEP;
    m_rs[D3DRS_STENCILFUNC] = D3DCMP_ALWAYS;
    m_rs[D3DRS_STENCILMASK] = 0xFFFFFFFF;
    m_rs[D3DRS_STENCILWRITEMASK] = 0xFFFFFFFF;
    m_rs[D3DRS_TEXTUREFACTOR] = 0xFFFFFFFF;
    m_rs[D3DRS_CLIPPING] = TRUE;
    m_rs[D3DRS_LIGHTING] = TRUE;
    m_rs[D3DRS_COLORVERTEX] = TRUE;
    m_rs[D3DRS_LOCALVIEWER] = TRUE;
    m_rs[D3DRS_DIFFUSEMATERIALSOURCE] = D3DMCS_COLOR1;
    m_rs[D3DRS_SPECULARMATERIALSOURCE] = D3DMCS_COLOR2;
    m_rs[D3DRS_AMBIENTMATERIALSOURCE] = D3DMCS_MATERIAL;
    m_rs[D3DRS_EMISSIVEMATERIALSOURCE] = D3DMCS_MATERIAL;
    m_rs[D3DRS_POINTSIZE] = F(1.f);
    m_rs[D3DRS_POINTSIZE_MIN] = F(0.f);
    m_rs[D3DRS_POINTSCALE_A] = F(1.f);
    m_rs[D3DRS_POINTSCALE_B] = F(0.f);
    m_rs[D3DRS_POINTSCALE_C] = F(0.f);
    m_rs[D3DRS_MULTISAMPLEANTIALIAS] = TRUE;
    m_rs[D3DRS_MULTISAMPLEMASK] = 0xFFFFFFFF;
    m_rs[D3DRS_PATCHSEGMENTS] = F(1.f);
    m_rs[D3DRS_POINTSIZE_MAX] = F(64.f);
    m_rs[D3DRS_COLORWRITEENABLE] = 0xF;
    m_rs[D3DRS_TWEENFACTOR] = F(0.f);
    m_rs[D3DRS_BLENDOP] = D3DBLENDOP_ADD;
    m_rs[D3DRS_POSITIONORDER] = 3;  // cubic
    m_rs[D3DRS_NORMALORDER] = 1;  // linear

    for (DWORD s = 0; s < D3DMAXTEXTURESTAGES_; ++s) {
        DWORD* t = m_tss[s];
        // The size is taken from m_tss[s], not from t, because t is a pointer and its sizeof would
        // cover only the first few bytes.
        std::memset(t, 0, sizeof m_tss[s]);
        // Only stage 0 starts active, multiplying its texture with the current colour. A disabled
        // colour operation ends the stage chain, so stage 1 stops it by default.
        t[D3DTSS_COLOROP] = s == 0 ? D3DTOP_MODULATE : D3DTOP_DISABLE;
        t[D3DTSS_COLORARG1] = D3DTA_TEXTURE;
        t[D3DTSS_COLORARG2] = D3DTA_CURRENT;
        t[D3DTSS_ALPHAOP] = s == 0 ? D3DTOP_SELECTARG1 : D3DTOP_DISABLE;
        t[D3DTSS_ALPHAARG1] = D3DTA_TEXTURE;
        t[D3DTSS_ALPHAARG2] = D3DTA_CURRENT;
        // Each stage starts out reading the texture coordinate set of its own number, so stage 2
        // reads set 2.
        t[D3DTSS_TEXCOORDINDEX] = s;
        t[D3DTSS_ADDRESSU] = D3DTADDRESS_WRAP;
        t[D3DTSS_ADDRESSV] = D3DTADDRESS_WRAP;
        t[D3DTSS_ADDRESSW] = D3DTADDRESS_WRAP;
        t[D3DTSS_MAGFILTER] = D3DTEXF_POINT;
        t[D3DTSS_MINFILTER] = D3DTEXF_POINT;
        t[D3DTSS_MIPFILTER] = D3DTEXF_NONE;
        t[D3DTSS_MAXANISOTROPY] = 1;
        t[D3DTSS_COLORARG0] = D3DTA_CURRENT;
        t[D3DTSS_ALPHAARG0] = D3DTA_CURRENT;
        t[D3DTSS_RESULTARG] = D3DTA_CURRENT;
        m_textures[s] = nullptr;
        m_textureMatrix[s] = Identity();
    }
    m_world = m_view = m_projection = Identity();
    // Covers the whole back buffer with the full 0 to 1 depth range.
    m_viewport = {0, 0, m_params.BackBufferWidth, m_params.BackBufferHeight, 0.f, 1.f};
    m_material = D3DMATERIAL8{};
    for (int i = 0; i < D3DMAXLIGHTS_; ++i) {
        // Enabling a light that was never set gives a white directional light along +z.
        m_lights[i] = D3DLIGHT8{};
        m_lights[i].Type = D3DLIGHT_DIRECTIONAL;
        m_lights[i].Diffuse = {1.f, 1.f, 1.f, 0.f};
        m_lights[i].Direction = {0.f, 0.f, 1.f};
        m_lightEnabled[i] = FALSE;
    }
    std::memset(m_clipPlanes, 0, sizeof m_clipPlanes);
    m_vertexShader = 0;
    m_pixelShader = 0;
    m_stream = nullptr;
    m_streamStride = 0;
    m_indices = nullptr;
    m_baseVertex = 0;
    // The tables above were written directly, not through the setters, so no group has been marked
    // for them yet. Without this, GL state left from before the reset could stay in force.
    m_dirty = kAll;
    m_arraysValid = false;
    m_unitsOn = -1;
    for (bool& known : m_boundKnown) known = false;
    m_lastRhw = -1;
    m_lastFvf = ~0u;
}

// An unchanged value returns early without marking anything, so repeated sets cause no GL work. A
// changed value marks the groups that the state feeds, which the switch decides.
HRESULT Device::SetRenderState(D3DRENDERSTATETYPE state, DWORD value)
{
    // The unsigned cast lets one comparison reject both negative values and those past the end of
    // the table.
    if ((unsigned)state >= D3DRS_COUNT_) return D3DERR_INVALIDCALL;
    if (m_rs[state] == value) return D3D_OK;
    m_rs[state] = value;
    switch (state) {
    // Lighting feeds three groups, so leaving one out would keep part of the old GL state after a
    // switch between lit and unlit drawing.
    case D3DRS_LIGHTING:
        m_dirty |= kLights | kMaterial | kRaster;
        break;
    case D3DRS_AMBIENT:
    case D3DRS_COLORVERTEX:
    case D3DRS_LOCALVIEWER:
    case D3DRS_NORMALIZENORMALS:
    case D3DRS_DIFFUSEMATERIALSOURCE:
    case D3DRS_SPECULARMATERIALSOURCE:
    case D3DRS_AMBIENTMATERIALSOURCE:
    case D3DRS_EMISSIVEMATERIALSOURCE:
        m_dirty |= kLights | kMaterial;
        break;
    case D3DRS_SPECULARENABLE:
        m_dirty |= kMaterial | kRaster;
        break;
    case D3DRS_CLIPPLANEENABLE:
        m_dirty |= kClip;
        break;
    case D3DRS_TEXTUREFACTOR:
        m_dirty |= kStages;
        break;
    // Every state not named above lands in the raster group. A state that feeds another group
    // needs its own case, or its change marks the wrong one.
    default:
        m_dirty |= kRaster;
        break;
    }
    return D3D_OK;
}

HRESULT Device::GetRenderState(D3DRENDERSTATETYPE state, DWORD* value)
{
    if ((unsigned)state >= D3DRS_COUNT_ || !value) return D3DERR_INVALIDCALL;
    *value = m_rs[state];
    return D3D_OK;
}

// All stages share the single kStages bit, so one changed value in one stage marks the group as a
// whole. Setting the value already held marks nothing.
HRESULT Device::SetTextureStageState(DWORD stage, D3DTEXTURESTAGESTATETYPE type, DWORD value)
{
    if (stage >= D3DMAXTEXTURESTAGES_ || (unsigned)type >= D3DTSS_COUNT_) return D3DERR_INVALIDCALL;
    if (m_tss[stage][type] != value) {
        m_tss[stage][type] = value;
        m_dirty |= kStages;
    }
    return D3D_OK;
}

HRESULT Device::GetTextureStageState(DWORD stage, D3DTEXTURESTAGESTATETYPE type, DWORD* value)
{
    if (stage >= D3DMAXTEXTURESTAGES_ || (unsigned)type >= D3DTSS_COUNT_ || !value)
        return D3DERR_INVALIDCALL;
    *value = m_tss[stage][type];
    return D3D_OK;
}

// A null texture is valid and clears the stage. Binding the texture that is already there marks
// nothing, which is why Texture::UnlockRect tells the device about new contents itself.
HRESULT Device::SetTexture(DWORD stage, IDirect3DBaseTexture8* texture)
{
    if (stage >= D3DMAXTEXTURESTAGES_) return D3DERR_INVALIDCALL;
    Texture* t = Texture::From(texture);
    // Texture::From gives null both for a null input and for an object that is not a Texture.
    // Testing the input as well separates the legal unbind from the unsupported type.
    if (texture && !t) return D3DERR_INVALIDCALL;
    if (m_textures[stage] != t) {
        m_textures[stage] = t;
        m_dirty |= kTextures;
    }
    return D3D_OK;
}

HRESULT Device::GetTexture(DWORD stage, IDirect3DBaseTexture8** texture)
{
    if (stage >= D3DMAXTEXTURESTAGES_ || !texture) return D3DERR_INVALIDCALL;
    *texture = m_textures[stage];
    // The caller receives its own reference and has to release it. An empty stage returns D3D_OK
    // with a null pointer and no reference.
    if (*texture) (*texture)->AddRef();
    return D3D_OK;
}

// Marks by dependency, not just by matrix: each case lists the groups whose GL state is built from
// that matrix. An unknown state changes nothing and fails.
HRESULT Device::SetTransform(D3DTRANSFORMSTATETYPE state, const D3DMATRIX* matrix)
{
    if (!matrix) return D3DERR_INVALIDCALL;
    switch (state) {
    case D3DTS_WORLD:
        m_world = *matrix;
        m_dirty |= kWorld;
        break;
    case D3DTS_VIEW:
        m_view = *matrix;
        // GL transforms light positions and clip planes by the modelview matrix at the moment they
        // are specified. A new view therefore makes the ones already sent stale, and both groups
        // have to be sent again.
        m_dirty |= kTransforms | kLights | kClip;
        break;
    case D3DTS_PROJECTION:
        m_projection = *matrix;
        m_dirty |= kTransforms;
        break;
    default:
        // The eight texture transforms have consecutive values starting at 16, so the subtraction
        // yields an index from 0 to 7: D3DTS_TEXTURE2 is 18 and selects entry 2.
        if (state >= D3DTS_TEXTURE0 && state <= D3DTS_TEXTURE7) {
            m_textureMatrix[state - D3DTS_TEXTURE0] = *matrix;
            m_dirty |= kStages;
            break;
        }
        return D3DERR_INVALIDCALL;
    }
    return D3D_OK;
}

// Accepts exactly the states that SetTransform accepts, and MultiplyTransform relies on that to
// validate its state argument.
HRESULT Device::GetTransform(D3DTRANSFORMSTATETYPE state, D3DMATRIX* matrix)
{
    if (!matrix) return D3DERR_INVALIDCALL;
    switch (state) {
    case D3DTS_WORLD:
        *matrix = m_world;
        break;
    case D3DTS_VIEW:
        *matrix = m_view;
        break;
    case D3DTS_PROJECTION:
        *matrix = m_projection;
        break;
    default:
        if (state >= D3DTS_TEXTURE0 && state <= D3DTS_TEXTURE7) {
            *matrix = m_textureMatrix[state - D3DTS_TEXTURE0];
            break;
        }
        return D3DERR_INVALIDCALL;
    }
    return D3D_OK;
}

// Puts the new matrix in front of the stored one, so it applies to vertices first. With a stored
// scale of 2 and a new translation of 5 along x, the product's _41 is 5 * 2 = 10; the other order
// would leave it at 5.
HRESULT Device::MultiplyTransform(D3DTRANSFORMSTATETYPE state, const D3DMATRIX* matrix)
{
    D3DMATRIX current;
    // GetTransform copies the matrix into a local and also rejects unknown states, so nothing is
    // stored when either argument is bad.
    if (!matrix || FAILED(GetTransform(state, &current))) return D3DERR_INVALIDCALL;
    D3DMATRIX product = Multiply(*matrix, current);
    // Going through SetTransform marks the same groups as a direct set would.
    return SetTransform(state, &product);
}

// The rectangle must be non-empty and lie within the back buffer. With a width of 640, X = 320 and
// Width = 320 just fits, while X = 321 is refused. The depth range is stored as given, and the
// group is marked even if nothing changed.
HRESULT Device::SetViewport(const D3DVIEWPORT8* viewport)
{
    if (!viewport || viewport->Width == 0 || viewport->Height == 0 ||
        viewport->X + viewport->Width > m_params.BackBufferWidth ||
        viewport->Y + viewport->Height > m_params.BackBufferHeight)
        return D3DERR_INVALIDCALL;
    m_viewport = *viewport;
    m_dirty |= kViewport;
    return D3D_OK;
}

HRESULT Device::GetViewport(D3DVIEWPORT8* viewport)
{
    if (!viewport) return D3DERR_INVALIDCALL;
    *viewport = m_viewport;
    return D3D_OK;
}

HRESULT Device::SetMaterial(const D3DMATERIAL8* material)
{
    if (!material) return D3DERR_INVALIDCALL;
    m_material = *material;
    m_dirty |= kMaterial;
    return D3D_OK;
}

HRESULT Device::GetMaterial(D3DMATERIAL8* material)
{
    if (!material) return D3DERR_INVALIDCALL;
    *material = m_material;
    return D3D_OK;
}

// Replaces the whole light but does not switch it on; that is LightEnable's job. The type must lie
// between point (1) and directional (3), so a zero-filled structure is refused.
HRESULT Device::SetLight(DWORD index, const D3DLIGHT8* light)
{
    if (index >= D3DMAXLIGHTS_ || !light || light->Type < D3DLIGHT_POINT ||
        light->Type > D3DLIGHT_DIRECTIONAL)
        return D3DERR_INVALIDCALL;
    m_lights[index] = *light;
    m_dirty |= kLights;
    return D3D_OK;
}

HRESULT Device::GetLight(DWORD index, D3DLIGHT8* light)
{
    if (index >= D3DMAXLIGHTS_ || !light) return D3DERR_INVALIDCALL;
    *light = m_lights[index];
    return D3D_OK;
}

// Works for a light that was never set, because SetDefaults gave every slot a usable one.
HRESULT Device::LightEnable(DWORD index, BOOL enable)
{
    if (index >= D3DMAXLIGHTS_) return D3DERR_INVALIDCALL;
    // Any nonzero value is stored as TRUE, so passing 5 reads back from GetLightEnable as 1.
    m_lightEnabled[index] = enable ? TRUE : FALSE;
    m_dirty |= kLights;
    return D3D_OK;
}

HRESULT Device::GetLightEnable(DWORD index, BOOL* enable)
{
    if (index >= D3DMAXLIGHTS_ || !enable) return D3DERR_INVALIDCALL;
    *enable = m_lightEnabled[index];
    return D3D_OK;
}

// The caller's array must hold as many floats as one row of m_clipPlanes, since that many bytes
// are copied. Setting a plane does not enable it; D3DRS_CLIPPLANEENABLE does, and it marks the
// same group.
HRESULT Device::SetClipPlane(DWORD index, const float* plane)
{
    if (index >= D3DMAXUSERCLIPPLANES || !plane) return D3DERR_INVALIDCALL;
    std::memcpy(m_clipPlanes[index], plane, sizeof m_clipPlanes[index]);
    m_dirty |= kClip;
    return D3D_OK;
}

HRESULT Device::GetClipPlane(DWORD index, float* plane)
{
    if (index >= D3DMAXUSERCLIPPLANES || !plane) return D3DERR_INVALIDCALL;
    std::memcpy(plane, m_clipPlanes[index], sizeof m_clipPlanes[index]);
    return D3D_OK;
}

// Any handle is accepted and stored as it is, and no group is marked.
HRESULT Device::SetVertexShader(DWORD handle)
{
    m_vertexShader = handle;
    return D3D_OK;
}

HRESULT Device::GetVertexShader(DWORD* handle)
{
    if (!handle) return D3DERR_INVALIDCALL;
    *handle = m_vertexShader;
    return D3D_OK;
}

HRESULT Device::SetPixelShader(DWORD handle)
{
    // Only the fixed-function pipeline exists: 0 is the one pixel "shader" there is.
    if (handle != 0) return D3DERR_INVALIDCALL;
    m_pixelShader = 0;
    return D3D_OK;
}

HRESULT Device::GetPixelShader(DWORD* handle)
{
    if (!handle) return D3DERR_INVALIDCALL;
    *handle = m_pixelShader;
    return D3D_OK;
}

// Only stream 0 exists, matching the MaxStreams of 1 that FillCaps reports.
HRESULT Device::SetStreamSource(UINT stream, IDirect3DVertexBuffer8* buffer, UINT stride)
{
    if (stream != 0) return D3DERR_INVALIDCALL;
    // The cast is unchecked, so the buffer must be one of this library's own VertexBuffer objects.
    // Null stays null and clears the stream.
    m_stream = static_cast<VertexBuffer*>(buffer);
    m_streamStride = stride;
    return D3D_OK;
}

HRESULT Device::GetStreamSource(UINT stream, IDirect3DVertexBuffer8** buffer, UINT* stride)
{
    if (stream != 0 || !buffer || !stride) return D3DERR_INVALIDCALL;
    *buffer = m_stream;
    *stride = m_streamStride;
    // The reference belongs to the caller. With no buffer set, the call still succeeds and returns
    // null with the stored stride.
    if (m_stream) m_stream->AddRef();
    return D3D_OK;
}

// The base vertex is kept beside the buffer and replaced with it on each call. As with the vertex
// stream, the cast needs this library's own type and lets null through.
HRESULT Device::SetIndices(IDirect3DIndexBuffer8* indices, UINT baseVertexIndex)
{
    m_indices = static_cast<IndexBuffer*>(indices);
    m_baseVertex = baseVertexIndex;
    return D3D_OK;
}

HRESULT Device::GetIndices(IDirect3DIndexBuffer8** indices, UINT* baseVertexIndex)
{
    if (!indices || !baseVertexIndex) return D3DERR_INVALIDCALL;
    *indices = m_indices;
    *baseVertexIndex = m_baseVertex;
    // As in GetStreamSource, the caller owns this reference and null is a valid answer.
    if (m_indices) m_indices->AddRef();
    return D3D_OK;
}

}  // namespace zn::d3d8
