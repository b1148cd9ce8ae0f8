// Textures, vertex buffers and index buffers. All of them keep their bytes in CPU memory; a
// texture uploads its levels to GL the next time it is bound after a write lock.
#include <algorithm>
#include <cstring>

#include "platform/d3d8/src/device.h"

namespace zn::d3d8 {

// Stores textures and buffers as byte arrays and hands out pointers into them through locks. For
// textures, the pitch and row helpers fix the layout, a write lock sets m_dirty, and the next Bind
// uploads every level to GL. ApplySampler then acts on whatever texture is bound, so it has to
// follow Bind. Each resource registers with its device on construction and unregisters on
// destruction, unless Detach has cut the link; after that it still holds its bytes but has no
// device.
bool IsCompressed(D3DFORMAT f)
{
    return f == D3DFMT_DXT1 || f == D3DFMT_DXT2 || f == D3DFMT_DXT3 || f == D3DFMT_DXT4 ||
           f == D3DFMT_DXT5;
}

// Zero means the format has no whole-pixel size here. That covers the DXT formats as well as
// unsupported ones, and IsTextureFormat relies on it.
UINT BytesPerPixel(D3DFORMAT f)
{
    switch (f) {
    case D3DFMT_A8R8G8B8:
    case D3DFMT_X8R8G8B8:
        return 4;
    case D3DFMT_R8G8B8:
        return 3;
    case D3DFMT_R5G6B5:
    case D3DFMT_X1R5G5B5:
    case D3DFMT_A1R5G5B5:
    case D3DFMT_A4R4G4B4:
    case D3DFMT_X4R4G4B4:
    case D3DFMT_A8L8:
        return 2;
    case D3DFMT_A8:
    case D3DFMT_L8:
        return 1;
    default:
        return 0;
    }
}

bool IsTextureFormat(D3DFORMAT f) { return BytesPerPixel(f) != 0 || IsCompressed(f); }

// DXT formats are stored as 4x4 blocks, so the pitch counts blocks: DXT1 at width 10 gives 3
// blocks of 8 bytes, 24 in all. Other rows are packed without padding, so R8G8B8 at width 5 takes
// 15 bytes, and GL has to unpack such rows with an alignment of 1.
UINT RowPitch(D3DFORMAT f, UINT width)
{
    if (IsCompressed(f)) return std::max(1u, (width + 3) / 4) * (f == D3DFMT_DXT1 ? 8 : 16);
    return width * BytesPerPixel(f);
}

// Counts rows of blocks for DXT formats, so height 10 gives 3. Multiplied by RowPitch it gives the
// byte size of a level.
UINT LevelRows(D3DFORMAT f, UINT height)
{
    return IsCompressed(f) ? std::max(1u, (height + 3) / 4) : height;
}

// Walks the vertex in the fixed order that FVF prescribes, with at as the running byte offset. XYZ
// with a normal and one 2D coordinate set puts the normal at 12, the coordinates at 24 and the
// stride at 32. The order of the steps is the memory layout, so they can't be rearranged.
VertexLayout DecodeFvf(DWORD fvf)
{
    VertexLayout l;
    UINT at = 0;
    switch (fvf & D3DFVF_POSITION_MASK) {
    case D3DFVF_XYZ:
        l.position = 0;
        at = 12;
        break;
    case D3DFVF_XYZRHW:
        l.position = 0;
        l.rhw = true;
        at = 16;
        break;
    case 0:
        break;
    default:
        l.position = 0;
        at = 12 + 4 * (((fvf & D3DFVF_POSITION_MASK) - D3DFVF_XYZ) / 2);
        break;
    }
    if (fvf & D3DFVF_NORMAL) {
        l.normal = (int)at;
        at += 12;
    }
    // The point size takes up room but gets no offset of its own; skipping it keeps the later
    // fields in place.
    if (fvf & D3DFVF_PSIZE) at += 4;
    if (fvf & D3DFVF_DIFFUSE) {
        l.diffuse = (int)at;
        at += 4;
    }
    if (fvf & D3DFVF_SPECULAR) {
        l.specular = (int)at;
        at += 4;
    }
    // The count field can hold up to 15, so it is capped at the eight sets Direct3D 8 allows.
    l.texCount = std::min<int>((int)((fvf & D3DFVF_TEXCOUNT_MASK) >> D3DFVF_TEXCOUNT_SHIFT), 8);
    for (int i = 0; i < l.texCount; ++i) {
        static const int kSizes[4] = {2, 3, 4, 1};
        // Two bits per set, starting at bit 16, select the number of floats. The zero code means
        // two floats, so plain 2D coordinates need no extra flags, and code 3 means one.
        l.texSize[i] = kSizes[(fvf >> (16 + 2 * i)) & 3];
        l.texOffset[i] = (int)at;
        at += 4 * (UINT)l.texSize[i];
    }
    if (l.position < 0) l.position = 0;
    l.stride = at;
    return l;
}

// ---- ResourceBase

LiveCounts& Live()
{
    // A local static is built on first use, so any constructor can count itself whatever the order
    // of static initialisation.
    static LiveCounts counts;
    return counts;
}

ResourceBase::ResourceBase(Device* device, D3DPOOL pool) : m_device(device), m_pool(pool)
{
    // The device must be valid here, and it knows the resource from this point until destruction
    // or Detach.
    m_device->Register(this);
}

ResourceBase::~ResourceBase()
{
    // After Detach the pointer is null and there is no device left to unregister from.
    if (m_device) m_device->Unregister(this);
}

void ResourceBase::Detach() { m_device = nullptr; }

ULONG ResourceBase::ReleaseImpl()
{
    ULONG left = --m_refs;
    if (left == 0) delete this;
    return left;
}

namespace {

template <typename T> HRESULT DeviceOf(Device* device, IDirect3DDevice8** out)
{
    if (!out) return D3DERR_INVALIDCALL;
    *out = device;
    // A detached resource reports failure, and the caller's pointer has already been set to null.
    if (!device) return D3DERR_INVALIDCALL;
    device->AddRef();
    return D3D_OK;
}

// Compressed formats use only the internal field; Upload does not read the other two for them.
struct GlFormat {
    GLint internal;
    GLenum format, type;
};

GlFormat GlFormatOf(D3DFORMAT f)
{
    switch (f) {
    case D3DFMT_A8R8G8B8:
        return {GL_RGBA8, GL_BGRA, GL_UNSIGNED_BYTE};
    case D3DFMT_X8R8G8B8:
        // The source has four bytes per pixel, but the internal format has no alpha, so the X byte
        // is dropped and alpha samples as 1.
        return {GL_RGB8, GL_BGRA, GL_UNSIGNED_BYTE};
    case D3DFMT_R8G8B8:
        return {GL_RGB8, GL_BGR, GL_UNSIGNED_BYTE};
    case D3DFMT_R5G6B5:
        return {GL_RGB, GL_RGB, GL_UNSIGNED_SHORT_5_6_5};
    case D3DFMT_X1R5G5B5:
        // The reversed packed type with BGRA order puts blue in the low bits and the alpha or
        // unused bit at the top, as Direct3D lays out these 16-bit pixels.
        return {GL_RGB5, GL_BGRA, GL_UNSIGNED_SHORT_1_5_5_5_REV};
    case D3DFMT_A1R5G5B5:
        return {GL_RGB5_A1, GL_BGRA, GL_UNSIGNED_SHORT_1_5_5_5_REV};
    case D3DFMT_A4R4G4B4:
        return {GL_RGBA4, GL_BGRA, GL_UNSIGNED_SHORT_4_4_4_4_REV};
    case D3DFMT_X4R4G4B4:
        return {GL_RGB4, GL_BGRA, GL_UNSIGNED_SHORT_4_4_4_4_REV};
    case D3DFMT_A8:
        return {GL_ALPHA8, GL_ALPHA, GL_UNSIGNED_BYTE};
    case D3DFMT_L8:
        return {GL_LUMINANCE8, GL_LUMINANCE, GL_UNSIGNED_BYTE};
    case D3DFMT_A8L8:
        return {GL_LUMINANCE8_ALPHA8, GL_LUMINANCE_ALPHA, GL_UNSIGNED_BYTE};
    case D3DFMT_DXT1:
        return {GL_COMPRESSED_RGBA_S3TC_DXT1_EXT, 0, 0};
    // Both formats encode their blocks the same way; DXT2 only means that the colours are
    // premultiplied by alpha.
    case D3DFMT_DXT2:
    case D3DFMT_DXT3:
        return {GL_COMPRESSED_RGBA_S3TC_DXT3_EXT, 0, 0};
    // Besides DXT4 and DXT5, any format not listed above ends up here, so a new one needs its own
    // case.
    default:
        return {GL_COMPRESSED_RGBA_S3TC_DXT5_EXT, 0, 0};
    }
}

}  // namespace

// ---- Texture

Texture::Texture(Device* device, UINT width, UINT height, UINT levels, DWORD usage,
                 D3DFORMAT format, D3DPOOL pool)
    : ResourceBase(device, pool),
      m_format(format),
      m_usage(usage)
{
    ++Live().textures;
    // Counts the levels of a full chain down to 1x1 by halving both sides. For 256x64 the longer
    // side takes 8 halvings, which gives 9 levels.
    UINT most = 1;
    for (UINT w = width, h = height; w > 1 || h > 1;
         w = std::max(1u, w / 2), h = std::max(1u, h / 2))
        ++most;
    // Zero asks for the full chain, and a request for more levels than exist is cut to it.
    UINT count = levels == 0 || levels > most ? most : levels;
    for (UINT i = 0; i < count; ++i) {
        Level level;
        // The shorter side reaches 1 first and has to stay there: level 7 of 256x64 shifts to 2x0
        // and is stored as 2x1.
        level.width = std::max(1u, width >> i);
        level.height = std::max(1u, height >> i);
        level.bits.assign((size_t)RowPitch(format, level.width) * LevelRows(format, level.height),
                          0);
        m_levels.push_back(std::move(level));
    }
}

Texture::~Texture()
{
    --Live().textures;
    // After Detach the GL texture is already gone. Otherwise the device's context has to be
    // current, because glDeleteTextures acts on the current one.
    if (m_device && m_gl) {
        m_device->MakeCurrent();
        glDeleteTextures(1, &m_gl);
        m_device->CountGlTexture(-1);
    }
}

// Unlike the destructor, this does not make the context current, so the caller has to. The GL
// texture goes first because the base Detach clears m_device, which the count still needs. Zeroing
// m_gl records that no GL texture is left.
void Texture::Detach()
{
    if (m_gl) {
        glDeleteTextures(1, &m_gl);
        m_device->CountGlTexture(-1);
        m_gl = 0;
    }
    ResourceBase::Detach();
}

// Returns null for a null pointer and for any object that is not a Texture.
Texture* Texture::From(IDirect3DBaseTexture8* texture) { return dynamic_cast<Texture*>(texture); }

HRESULT Texture::GetDevice(IDirect3DDevice8** device)
{
    return DeviceOf<Texture>(m_device, device);
}

HRESULT Texture::GetLevelDesc(UINT level, D3DSURFACE_DESC* desc)
{
    if (level >= m_levels.size() || !desc) return D3DERR_INVALIDCALL;
    const Level& l = m_levels[level];
    *desc = {m_format, D3DRTYPE_SURFACE, m_usage, m_pool, (UINT)l.bits.size(), D3DMULTISAMPLE_NONE,
             l.width,  l.height};
    return D3D_OK;
}

// Each level can be locked once at a time. All checks come before the first change, so a refused
// call leaves the level unlocked and m_dirty as it was. The pitch is that of the whole level even
// when only a rectangle is locked.
HRESULT Texture::LockRect(UINT level, D3DLOCKED_RECT* locked, const RECT* rect, DWORD flags)
{
    if (level >= m_levels.size() || !locked) return D3DERR_INVALIDCALL;
    Level& l = m_levels[level];
    if (l.locked) return D3DERR_INVALIDCALL;
    size_t offset = 0;
    const UINT pitch = RowPitch(m_format, l.width);
    if (rect) {
        if (rect->left < 0 || rect->top < 0 || rect->right > (LONG)l.width ||
            rect->bottom > (LONG)l.height || rect->left >= rect->right || rect->top >= rect->bottom)
            return D3DERR_INVALIDCALL;
        if (IsCompressed(m_format)) {
            // A lock can only start on a block boundary, since a block can't be addressed in part.
            // For DXT1 at width 64, left 8 and top 4 give 1 * 128 + 2 * 8 = 144 bytes.
            if ((rect->left & 3) || (rect->top & 3)) return D3DERR_INVALIDCALL;
            offset = (size_t)(rect->top / 4) * pitch +
                     (size_t)(rect->left / 4) * (m_format == D3DFMT_DXT1 ? 8 : 16);
        } else {
            offset = (size_t)rect->top * pitch + (size_t)rect->left * BytesPerPixel(m_format);
        }
    }
    l.locked = true;
    locked->Pitch = (INT)pitch;
    locked->pBits = l.bits.data() + offset;
    // One flag covers all levels, so writing a single level makes the next Bind upload the whole
    // chain.
    if (!(flags & D3DLOCK_READONLY)) m_dirty = true;
    return D3D_OK;
}

HRESULT Texture::UnlockRect(UINT level)
{
    if (level >= m_levels.size() || !m_levels[level].locked) return D3DERR_INVALIDCALL;
    m_levels[level].locked = false;
    // The texture may already be bound, and setting it again would mark nothing, so the device is
    // told from here that something changed.
    if (m_dirty && m_device) m_device->TouchStages();
    return D3D_OK;
}

// Needs the device's context to be current. An existing GL texture must already be bound, which
// Bind sees to; a new one is created and bound here.
void Texture::Upload()
{
    if (!m_gl) {
        glGenTextures(1, &m_gl);
        m_device->CountGlTexture(1);
        glBindTexture(GL_TEXTURE_2D, m_gl);
        // GL's default maximum level is 1000, so a chain that stops before 1x1 would count as
        // incomplete and not be sampled with mipmaps.
        glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAX_LEVEL, (GLint)m_levels.size() - 1);
    }
    const GlFormat gl = GlFormatOf(m_format);
    for (size_t i = 0; i < m_levels.size(); ++i) {
        const Level& l = m_levels[i];
        if (IsCompressed(m_format)) {
            glCompressedTexImage2D(GL_TEXTURE_2D, (GLint)i, (GLenum)gl.internal, (GLsizei)l.width,
                                   (GLsizei)l.height, 0, (GLsizei)l.bits.size(), l.bits.data());
        } else {
            glTexImage2D(GL_TEXTURE_2D, (GLint)i, gl.internal, (GLsizei)l.width, (GLsizei)l.height,
                         0, gl.format, gl.type, l.bits.data());
        }
    }
    m_dirty = false;
}

void Texture::Bind()
{
    if (!m_device) return;
    if (m_gl) glBindTexture(GL_TEXTURE_2D, m_gl);
    // A texture that was never locked is not necessarily dirty but has no GL object yet, so it is
    // uploaded too.
    if (m_dirty || !m_gl) Upload();
}

// GL keeps these settings in the texture object, so the last set is cached per texture and an
// identical request makes no GL calls.
void Texture::ApplySampler(DWORD minFilter, DWORD magFilter, DWORD mipFilter, DWORD addressU,
                           DWORD addressV, D3DCOLOR border)
{
    const DWORD want[6] = {minFilter, magFilter, mipFilter, addressU, addressV, border};
    if (std::memcmp(want, m_sampler, sizeof want) == 0) return;
    std::memcpy(m_sampler, want, sizeof want);
    // Filters above linear, such as anisotropic, are treated as linear.
    const bool linear = minFilter >= D3DTEXF_LINEAR;
    GLint min = linear ? GL_LINEAR : GL_NEAREST;
    // Mipmapping needs more than one level. With a single level or no mip filter, the plain filter
    // set above stays and GL samples only level 0.
    if (m_levels.size() > 1 && mipFilter == D3DTEXF_POINT)
        min = linear ? GL_LINEAR_MIPMAP_NEAREST : GL_NEAREST_MIPMAP_NEAREST;
    else if (m_levels.size() > 1 && mipFilter >= D3DTEXF_LINEAR)
        min = linear ? GL_LINEAR_MIPMAP_LINEAR : GL_NEAREST_MIPMAP_LINEAR;
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, min);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAG_FILTER,
                    magFilter >= D3DTEXF_LINEAR ? GL_LINEAR : GL_NEAREST);
    auto wrap = [](DWORD a) -> GLint {
        switch (a) {
        case D3DTADDRESS_MIRROR:
            return GL_MIRRORED_REPEAT;
        case D3DTADDRESS_CLAMP:
        // Mirror-once is approximated by clamping to the edge.
        case D3DTADDRESS_MIRRORONCE:
            return GL_CLAMP_TO_EDGE;
        case D3DTADDRESS_BORDER:
            return GL_CLAMP_TO_BORDER;
        default:
            return GL_REPEAT;
        }
    };
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_S, wrap(addressU));
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_T, wrap(addressV));
    // Reorders the packed ARGB colour into GL's RGBA floats: 0x80FF0000 becomes 1, 0, 0 and about
    // 0.5.
    const float c[4] = {((border >> 16) & 0xff) / 255.f, ((border >> 8) & 0xff) / 255.f,
                        (border & 0xff) / 255.f, ((border >> 24) & 0xff) / 255.f};
    glTexParameterfv(GL_TEXTURE_2D, GL_TEXTURE_BORDER_COLOR, c);
}

// ---- vertex and index buffers

VertexBuffer::VertexBuffer(Device* device, UINT length, DWORD usage, DWORD fvf, D3DPOOL pool)
    : ResourceBase(device, pool),
      m_bytes(length, 0),
      m_usage(usage),
      m_fvf(fvf)
{
    ++Live().vertexBuffers;
}

VertexBuffer::~VertexBuffer() { --Live().vertexBuffers; }

HRESULT VertexBuffer::GetDevice(IDirect3DDevice8** device)
{
    return DeviceOf<VertexBuffer>(m_device, device);
}

// A size of 0 is accepted for any offset up to the end and gives a pointer from there on. The
// flags are ignored, and a failed call leaves *data null.
HRESULT VertexBuffer::Lock(UINT offset, UINT size, BYTE** data, DWORD)
{
    if (!data) return D3DERR_INVALIDCALL;
    *data = nullptr;
    // The offset is checked first so that the subtraction can't wrap. With 100 bytes and offset
    // 90, a size of 20 exceeds the remaining 10 and is refused.
    if (m_locked || offset > m_bytes.size() || (size && size > m_bytes.size() - offset))
        return D3DERR_INVALIDCALL;
    m_locked = true;
    *data = m_bytes.data() + offset;
    return D3D_OK;
}

// Only ends the lock. No upload is marked, as the buffer has no GL copy.
HRESULT VertexBuffer::Unlock()
{
    if (!m_locked) return D3DERR_INVALIDCALL;
    m_locked = false;
    return D3D_OK;
}

HRESULT VertexBuffer::GetDesc(D3DVERTEXBUFFER_DESC* desc)
{
    if (!desc) return D3DERR_INVALIDCALL;
    *desc = {
        D3DFMT_VERTEXDATA, D3DRTYPE_VERTEXBUFFER, m_usage, m_pool, (UINT)m_bytes.size(), m_fvf};
    return D3D_OK;
}

IndexBuffer::IndexBuffer(Device* device, UINT length, DWORD usage, D3DFORMAT format, D3DPOOL pool)
    : ResourceBase(device, pool),
      m_bytes(length, 0),
      m_usage(usage),
      m_format(format)
{
    ++Live().indexBuffers;
}

IndexBuffer::~IndexBuffer() { --Live().indexBuffers; }

HRESULT IndexBuffer::GetDevice(IDirect3DDevice8** device)
{
    return DeviceOf<IndexBuffer>(m_device, device);
}

// Follows the same rules as VertexBuffer::Lock: one lock at a time, bounds checked without
// wrapping, and a null pointer on failure. Offsets and sizes are in bytes, not indices.
HRESULT IndexBuffer::Lock(UINT offset, UINT size, BYTE** data, DWORD)
{
    if (!data) return D3DERR_INVALIDCALL;
    *data = nullptr;
    if (m_locked || offset > m_bytes.size() || (size && size > m_bytes.size() - offset))
        return D3DERR_INVALIDCALL;
    m_locked = true;
    *data = m_bytes.data() + offset;
    return D3D_OK;
}

HRESULT IndexBuffer::Unlock()
{
    if (!m_locked) return D3DERR_INVALIDCALL;
    m_locked = false;
    return D3D_OK;
}

HRESULT IndexBuffer::GetDesc(D3DINDEXBUFFER_DESC* desc)
{
    if (!desc) return D3DERR_INVALIDCALL;
    *desc = {m_format, D3DRTYPE_INDEXBUFFER, m_usage, m_pool, (UINT)m_bytes.size()};
    return D3D_OK;
}

}  // namespace zn::d3d8
