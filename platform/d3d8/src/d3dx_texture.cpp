// D3DX textures from files and memory, and DDS saving.
//
// Every image is first decoded into levels of its own format: DDS files keep their blocks or
// pixels, other images become 32-bit BGRA bytes (A8R8G8B8 in memory). When the texture wants the
// same format, size and no more levels than the file has, the levels are copied as they are;
// otherwise they are expanded to 32 bits (libsquish for DXT blocks), stretched to the
// power-of-two size, mipmapped and packed into the wanted format.
#include <stb_image.h>
#include <stb_image_resize.h>
#include <squish.h>

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <fstream>
#include <string>
#include <vector>

#include "platform/d3d8/d3dx8.h"
#include "platform/d3d8/src/device.h"
#include "platform/win32/paths.h"

namespace zn::d3d8 {

namespace {

// Images larger than any texture of the game are refused before their pixels are allocated.
constexpr UINT kMaxSide = 4096;
// 256 MiB. ReadWholeFile applies this limit before it sizes its buffer; data handed over in memory
// does not pass through it.
constexpr size_t kMaxFile = 256u << 20;

// What ReadDds and ReadStb fill and CreateFromImage consumes. After a successful decode there is
// at least one level: levels[0] has the full size, and each further one halves both sides, never
// below 1. A level holds pixels in the order that format names, so red-first sources are already
// swapped.
struct Image {
    UINT width = 0, height = 0;
    D3DFORMAT format = D3DFMT_UNKNOWN;
    D3DXIMAGE_FILEFORMAT fileFormat = D3DXIFF_BMP;
    std::vector<std::vector<uint8_t>> levels;  // tightly packed rows (blocks for DXT)
};

// Little-endian and byte by byte, so p needs no alignment. The top byte is widened to unsigned
// before the shift, because a value of 128 or more would not fit in a signed int.
uint32_t Read32(const uint8_t* p)
{
    return p[0] | (p[1] << 8) | (p[2] << 16) | ((uint32_t)p[3] << 24);
}

// Appends the lowest byte first, the order Read32 expects.
void Write32(std::string& out, uint32_t v)
{
    for (int i = 0; i < 4; ++i) out.push_back((char)((v >> (8 * i)) & 0xff));
}

// 300 becomes 512, 256 stays 256 and 0 gives 1. The result stops at kMaxSide, which loses nothing
// for decoded images since the readers refuse longer sides.
UINT NextPow2(UINT v)
{
    UINT p = 1;
    while (p < v && p < kMaxSide) p <<= 1;
    return p;
}

// Counts the levels down to 1x1. The shorter side waits at 1 while the longer one goes on halving:
// 256x64 passes 128x32, 64x16, 32x8, 16x4, 8x2, 4x1 and 2x1 to reach 1x1, which makes 9.
UINT FullChain(UINT w, UINT h)
{
    UINT n = 1;
    while (w > 1 || h > 1) {
        w = std::max(1u, w / 2);
        h = std::max(1u, h / 2);
        ++n;
    }
    return n;
}

// ReadDds, FromBgra, the upload in CreateFromImage and SaveDds all measure a level with this, so
// their sizes agree. The product is taken in size_t.
size_t LevelBytes(D3DFORMAT f, UINT w, UINT h) { return (size_t)RowPitch(f, w) * LevelRows(f, h); }

// Only meaningful after IsCompressed has said yes, since everything that is not DXT1, DXT2 or DXT3
// comes out as DXT5. DXT2 shares its block layout with DXT3, and DXT4 with DXT5; premultiplied
// colour is the only difference and the block codec does not see it.
int SquishFlags(D3DFORMAT f)
{
    if (f == D3DFMT_DXT1) return squish::kDxt1;
    if (f == D3DFMT_DXT2 || f == D3DFMT_DXT3) return squish::kDxt3;
    return squish::kDxt5;
}

// ---- DDS

constexpr uint32_t kDdsMagic = 0x20534444;  // "DDS "
// Bits of the flags field in the pixel description, read by DdsFormat and written by
// DdsPixelFormat.
constexpr uint32_t kPfAlphaPixels = 0x1, kPfAlpha = 0x2, kPfFourCC = 0x4, kPfRgb = 0x40,
                   kPfLuminance = 0x20000;
constexpr uint32_t kFlagMipCount = 0x20000;
// Either bit in the second caps field marks a cube map or a volume, whose data is more than one
// chain of 2D levels; ReadDds refuses both.
constexpr uint32_t kCaps2CubeOrVolume = 0x200 | 0x200000;

// The format of a DDS pixel description, and whether its 32-bit pixels store red lowest (then
// they are swapped into A8R8G8B8 order).
D3DFORMAT DdsFormat(const uint8_t* pf, bool* swapRB)
{
    // Offsets count from the start of the pixel description, whose first four bytes are its own
    // size.
    const uint32_t flags = Read32(pf + 4), fourCC = Read32(pf + 8), bits = Read32(pf + 12);
    const uint32_t r = Read32(pf + 16), g = Read32(pf + 20), b = Read32(pf + 24),
                   a = Read32(pf + 28);
    *swapRB = false;
    // A fourCC settles the format alone and the masks are not looked at. The D3DFMT_DXT values are
    // the fourCC codes themselves, hence the plain cast.
    if (flags & kPfFourCC) {
        switch (fourCC) {
        case D3DFMT_DXT1:
        case D3DFMT_DXT2:
        case D3DFMT_DXT3:
        case D3DFMT_DXT4:
        case D3DFMT_DXT5:
            return (D3DFORMAT)fourCC;
        default:
            return D3DFMT_UNKNOWN;
        }
    }
    // Both the flag and a mask are needed. Without them an X format is chosen, and ToBgra then
    // treats the pixels as opaque whatever their spare bits hold.
    const bool alpha = (flags & kPfAlphaPixels) && a != 0;
    if (flags & kPfRgb) {
        // Green sits in the same place in both byte orders, so it is tested once and red and blue
        // decide between them.
        if (bits == 32 && g == 0xff00) {
            if (r == 0xff0000 && b == 0xff) return alpha ? D3DFMT_A8R8G8B8 : D3DFMT_X8R8G8B8;
            if (r == 0xff && b == 0xff0000) {
                *swapRB = true;
                return alpha ? D3DFMT_A8R8G8B8 : D3DFMT_X8R8G8B8;
            }
        }
        // Only the order with blue in the lowest byte is taken here; there is no swap for 24-bit
        // pixels.
        if (bits == 24 && r == 0xff0000 && g == 0xff00 && b == 0xff) return D3DFMT_R8G8B8;
        if (bits == 16) {
            if (r == 0xf800 && g == 0x7e0 && b == 0x1f) return D3DFMT_R5G6B5;
            if (r == 0x7c00 && g == 0x3e0 && b == 0x1f)
                return alpha ? D3DFMT_A1R5G5B5 : D3DFMT_X1R5G5B5;
            if (r == 0xf00 && g == 0xf0 && b == 0xf)
                return alpha ? D3DFMT_A4R4G4B4 : D3DFMT_X4R4G4B4;
        }
        // RGB masks that match nothing above end here and do not go on to the alpha and luminance
        // tests.
        return D3DFMT_UNKNOWN;
    }
    if ((flags & kPfAlpha) && bits == 8 && a == 0xff) return D3DFMT_A8;
    if (flags & kPfLuminance) {
        if (bits == 8) return D3DFMT_L8;
        if (bits == 16 && alpha) return D3DFMT_A8L8;
    }
    return D3DFMT_UNKNOWN;
}

// Fills the image from a DDS file, checking the header before any level is copied. On failure the
// image may be partly filled, so callers use it only after true.
bool ReadDds(const uint8_t* data, size_t size, Image* out)
{
    // 128 bytes are the magic and the 124-byte header, so every fixed offset read below lies
    // inside the data.
    if (size < 128 || Read32(data) != kDdsMagic || Read32(data + 4) != 124) return false;
    const uint32_t flags = Read32(data + 8), height = Read32(data + 12), width = Read32(data + 16);
    // The count field is read only when its flag is set; otherwise the file has one level.
    uint32_t mips = (flags & kFlagMipCount) ? Read32(data + 28) : 1;
    if (Read32(data + 112) & kCaps2CubeOrVolume) return false;
    if (width == 0 || height == 0 || width > kMaxSide || height > kMaxSide) return false;
    bool swap = false;
    const D3DFORMAT format = DdsFormat(data + 76, &swap);
    if (format == D3DFMT_UNKNOWN) return false;
    // A count of 0 becomes 1 and an excessive one is cut to the full chain. With sides up to 4096
    // that is at most 13 levels, so the shifts by i below stay at 12 or less.
    mips = std::clamp<uint32_t>(mips, 1, FullChain(width, height));
    size_t at = 128;
    out->width = width;
    out->height = height;
    out->format = format;
    out->fileFormat = D3DXIFF_DDS;
    out->levels.clear();
    for (uint32_t i = 0; i < mips; ++i) {
        // For 256x64, level 7 is 2 wide and 64 >> 7 is 0, which is raised to 1.
        const UINT w = std::max(1u, width >> i), h = std::max(1u, height >> i);
        const size_t bytes = LevelBytes(format, w, h);
        // The position never passes size: it starts at 128, which was checked, and grows only by
        // amounts that passed this test. The subtraction therefore cannot wrap, and no sum is
        // formed that could overflow.
        if (bytes > size - at) {
            // A file cut short keeps the levels it holds in full; without level 0 it is refused.
            if (i == 0) return false;
            break;
        }
        std::vector<uint8_t> level(data + at, data + at + bytes);
        // DdsFormat asks for the swap only with 32-bit pixels, so a step of four bytes is right.
        if (swap)
            for (size_t p = 0; p + 3 < level.size(); p += 4) std::swap(level[p], level[p + 2]);
        out->levels.push_back(std::move(level));
        at += bytes;
    }
    return true;
}

// stb_image grows its buffer for a PNG's compressed data to the length a chunk header claims
// before it reads the chunk, so a file of a hundred bytes can ask for gigabytes. A PNG whose
// chunks do not fit in the file is damaged anyway: it is refused here, before stb sees it.
bool PngChunksFit(const uint8_t* data, size_t size)
{
    static const uint8_t kSignature[8] = {0x89, 'P', 'N', 'G', '\r', '\n', 0x1a, '\n'};
    if (size < 8 || std::memcmp(data, kSignature, 8) != 0) return true;  // not a PNG
    size_t at = 8;
    // The position stays at or below size, because each step was first found to fit.
    while (size - at >= 8) {  // a chunk's length and type: stb sizes by them before reading on
        const uint32_t length = (uint32_t)data[at] << 24 | (uint32_t)data[at + 1] << 16 |
                                (uint32_t)data[at + 2] << 8 | data[at + 3];
        // 12 bytes are the length, type and CRC around the data. Testing for them first keeps the
        // second subtraction from wrapping. With 20 bytes left, a chunk may claim at most 8 bytes
        // of data.
        if (size - at < 12 || length > size - at - 12) return false;  // data and CRC cut off
        // Bytes after the end chunk are not examined.
        if (std::memcmp(data + at + 4, "IEND", 4) == 0) return true;
        at += 12 + (size_t)length;
    }
    return true;  // cut short before a chunk's header: stb refuses it without sizing anything
}

bool ReadStb(const uint8_t* data, size_t size, Image* out)
{
    // stb takes the length as an int, so the limit must be checked before the casts below.
    if (size > (size_t)INT32_MAX || !PngChunksFit(data, size)) return false;
    int w = 0, h = 0, comp = 0;
    // Reads only the dimensions, so that kMaxSide is applied before stb allocates the pixels.
    if (!stbi_info_from_memory(data, (int)size, &w, &h, &comp)) return false;
    if (w <= 0 || h <= 0 || (UINT)w > kMaxSide || (UINT)h > kMaxSide) return false;
    // The 4 asks for RGBA whatever the file holds, while comp still reports the file's own channel
    // count.
    stbi_uc* pixels = stbi_load_from_memory(data, (int)size, &w, &h, &comp, 4);
    if (!pixels) return false;
    out->width = (UINT)w;
    out->height = (UINT)h;
    // Two channels are grey with alpha and four are RGBA. For one or three, stb has filled alpha
    // with 255, and the X format records that the file had none.
    out->format = (comp == 2 || comp == 4) ? D3DFMT_A8R8G8B8 : D3DFMT_X8R8G8B8;
    std::vector<uint8_t> level(pixels, pixels + (size_t)w * h * 4);
    stbi_image_free(pixels);
    for (size_t p = 0; p < level.size(); p += 4) std::swap(level[p], level[p + 2]);  // RGBA -> BGRA
    out->levels.clear();
    out->levels.push_back(std::move(level));
    // Only the first bytes are compared. TGA has no signature at its start, so it is the answer
    // for whatever else stb managed to decode.
    if (size >= 8 && data[0] == 0x89 && data[1] == 'P')
        out->fileFormat = D3DXIFF_PNG;
    else if (size >= 2 && data[0] == 0xff && data[1] == 0xd8)
        out->fileFormat = D3DXIFF_JPG;
    else if (size >= 2 && data[0] == 'B' && data[1] == 'M')
        out->fileFormat = D3DXIFF_BMP;
    else
        out->fileFormat = D3DXIFF_TGA;
    return true;
}

bool Decode(const void* data, size_t size, Image* out)
{
    if (!data || size == 0) return false;
    const uint8_t* bytes = static_cast<const uint8_t*>(data);
    // A file with the DDS magic is left to ReadDds alone; if that refuses it, stb is not tried.
    if (size >= 4 && Read32(bytes) == kDdsMagic) return ReadDds(bytes, size, out);
    return ReadStb(bytes, size, out);
}

// ---- pixel conversion through 32-bit BGRA

uint32_t Expand(unsigned v, int bits)
{
    // Scales a channel to 0..255 with rounding, by adding half the divisor. The 5-bit value 16
    // gives (4080 + 15) / 31 = 132, and 31 gives 255. Zero bits mean an absent channel, which
    // reads as 255 and avoids a division by zero.
    return bits == 0 ? 255 : (v * 255 + ((1u << bits) - 1) / 2) / ((1u << bits) - 1);
}

// Turns one tightly packed level into w * h pixels of four bytes, the common form for resizing,
// keying and repacking. src must hold the whole level; its length is not checked here.
std::vector<uint8_t> ToBgra(D3DFORMAT f, const std::vector<uint8_t>& src, UINT w, UINT h)
{
    // Filled with 255, so formats without alpha come out opaque by leaving the fourth byte alone.
    std::vector<uint8_t> out((size_t)w * h * 4, 255);
    if (IsCompressed(f)) {
        // Room for whole 4x4 blocks even when the level is smaller. squish writes rows of w pixels
        // without gaps, so only the first w * h pixels are read back: a 2x1 level has 64 bytes
        // here and uses 8.
        std::vector<uint8_t> rgba((size_t)std::max(4u, (w + 3) & ~3u) *
                                  std::max(4u, (h + 3) & ~3u) * 4);
        squish::DecompressImage(rgba.data(), (int)w, (int)h, src.data(), SquishFlags(f));
        for (size_t p = 0; p < (size_t)w * h; ++p) {
            out[p * 4 + 0] = rgba[p * 4 + 2];
            out[p * 4 + 1] = rgba[p * 4 + 1];
            out[p * 4 + 2] = rgba[p * 4 + 0];
            out[p * 4 + 3] = rgba[p * 4 + 3];
        }
        return out;
    }
    for (size_t p = 0; p < (size_t)w * h; ++p) {
        uint8_t* o = &out[p * 4];
        const uint8_t* s = &src[p * BytesPerPixel(f)];
        // The second byte is read only when the pixel has one; for the last pixel of an 8-bit
        // level it would lie past the end.
        const unsigned v16 = s[0] | (BytesPerPixel(f) > 1 ? s[1] << 8 : 0);
        switch (f) {
        case D3DFMT_A8R8G8B8:
            std::memcpy(o, s, 4);
            break;
        case D3DFMT_X8R8G8B8:
            // The fourth source byte is undefined in this format, so it is skipped and alpha stays
            // 255.
            std::memcpy(o, s, 3);
            break;
        case D3DFMT_R8G8B8:
            std::memcpy(o, s, 3);
            break;
        case D3DFMT_R5G6B5:
            o[0] = Expand(v16 & 31, 5);
            o[1] = Expand((v16 >> 5) & 63, 6);
            o[2] = Expand(v16 >> 11, 5);
            break;
        case D3DFMT_A1R5G5B5:
        case D3DFMT_X1R5G5B5:
            o[0] = Expand(v16 & 31, 5);
            o[1] = Expand((v16 >> 5) & 31, 5);
            o[2] = Expand((v16 >> 10) & 31, 5);
            // The X variant shares this case but keeps the opaque fill.
            if (f == D3DFMT_A1R5G5B5) o[3] = (v16 & 0x8000) ? 255 : 0;
            break;
        case D3DFMT_A4R4G4B4:
        case D3DFMT_X4R4G4B4:
            o[0] = Expand(v16 & 15, 4);
            o[1] = Expand((v16 >> 4) & 15, 4);
            o[2] = Expand((v16 >> 8) & 15, 4);
            if (f == D3DFMT_A4R4G4B4) o[3] = Expand(v16 >> 12, 4);
            break;
        case D3DFMT_A8:
            // An alpha-only pixel has black colour, not the white of the initial fill.
            o[0] = o[1] = o[2] = 0;
            o[3] = s[0];
            break;
        case D3DFMT_L8:
            o[0] = o[1] = o[2] = s[0];
            break;
        case D3DFMT_A8L8:
            // The low byte is the luminance and the high byte the alpha.
            o[0] = o[1] = o[2] = s[0];
            o[3] = s[1];
            break;
        default:
            break;
        }
    }
    return out;
}

// The reverse of ToBgra: packs w * h BGRA pixels into a level of exactly LevelBytes.
std::vector<uint8_t> FromBgra(D3DFORMAT f, const std::vector<uint8_t>& bgra, UINT w, UINT h)
{
    std::vector<uint8_t> out(LevelBytes(f, w, h), 0);
    if (IsCompressed(f)) {
        // squish takes red first, so the colour bytes are swapped into a copy and the caller's
        // pixels stay as they are.
        std::vector<uint8_t> rgba(bgra.size());
        for (size_t p = 0; p < (size_t)w * h; ++p) {
            rgba[p * 4 + 0] = bgra[p * 4 + 2];
            rgba[p * 4 + 1] = bgra[p * 4 + 1];
            rgba[p * 4 + 2] = bgra[p * 4 + 0];
            rgba[p * 4 + 3] = bgra[p * 4 + 3];
        }
        squish::CompressImage(rgba.data(), (int)w, (int)h, out.data(), SquishFlags(f));
        return out;
    }
    const UINT bpp = BytesPerPixel(f);
    for (size_t p = 0; p < (size_t)w * h; ++p) {
        const uint8_t* s = &bgra[p * 4];
        uint8_t* o = &out[p * bpp];
        const unsigned b = s[0], g = s[1], r = s[2], a = s[3];
        unsigned v = 0;
        switch (f) {
        case D3DFMT_A8R8G8B8:
            std::memcpy(o, s, 4);
            continue;
        case D3DFMT_X8R8G8B8:
            std::memcpy(o, s, 3);
            // The unused byte is written as 255; the X formats with 16 bits likewise set their
            // spare bits.
            o[3] = 255;
            continue;
        case D3DFMT_R8G8B8:
            std::memcpy(o, s, 3);
            continue;
        case D3DFMT_R5G6B5:
            // Channels are cut to their top bits, not rounded, so a trip through 16 bits can
            // change a value: 200 >> 3 is 25, which Expand turns into 206.
            v = ((r >> 3) << 11) | ((g >> 2) << 5) | (b >> 3);
            break;
        case D3DFMT_A1R5G5B5:
            // One bit of alpha: 128 and above is opaque, 127 and below is transparent.
            v = (a >= 128 ? 0x8000 : 0) | ((r >> 3) << 10) | ((g >> 3) << 5) | (b >> 3);
            break;
        case D3DFMT_X1R5G5B5:
            v = 0x8000 | ((r >> 3) << 10) | ((g >> 3) << 5) | (b >> 3);
            break;
        case D3DFMT_A4R4G4B4:
            v = ((a >> 4) << 12) | ((r >> 4) << 8) | ((g >> 4) << 4) | (b >> 4);
            break;
        case D3DFMT_X4R4G4B4:
            v = 0xf000 | ((r >> 4) << 8) | ((g >> 4) << 4) | (b >> 4);
            break;
        case D3DFMT_A8:
            o[0] = (uint8_t)a;
            continue;
        case D3DFMT_L8:
            // The weights add up to 256, so the shift by 8 keeps white at 255 and black at 0.
            o[0] = (uint8_t)((r * 77 + g * 150 + b * 29) >> 8);
            continue;
        case D3DFMT_A8L8:
            o[0] = (uint8_t)((r * 77 + g * 150 + b * 29) >> 8);
            o[1] = (uint8_t)a;
            continue;
        default:
            continue;
        }
        // Only the 16-bit formats get here; the others leave through continue, since a second byte
        // written for an 8-bit pixel would fall into its neighbour or past the end.
        o[0] = (uint8_t)(v & 0xff);
        o[1] = (uint8_t)(v >> 8);
    }
    return out;
}

std::vector<uint8_t> Resize(const std::vector<uint8_t>& bgra, UINT w, UINT h, UINT tw, UINT th)
{
    if (w == tw && h == th) return bgra;
    std::vector<uint8_t> out((size_t)tw * th * 4);
    // The zero strides mean rows without gaps. All four channels are filtered alike, alpha
    // included.
    stbir_resize_uint8(bgra.data(), (int)w, (int)h, 0, out.data(), (int)tw, (int)th, 0, 4);
    return out;
}

// Makes the texture and fills its levels from a decoded image. It needs at least one level in the
// image and valid device and texture pointers, which D3DXCreateTextureFromFileInMemoryEx has
// checked.
HRESULT CreateFromImage(IDirect3DDevice8* device, Image& image, UINT width, UINT height,
                        UINT mipLevels, DWORD usage, D3DFORMAT format, D3DPOOL pool,
                        D3DCOLOR colorKey, D3DXIMAGE_INFO* info, IDirect3DTexture8** texture)
{
    // Describes the file, not the texture: a 300x200 image is reported as such although the
    // default texture is 512x256. It is filled before anything can fail, so it is set even when
    // the creation is refused.
    if (info) {
        *info = {image.width,      image.height,    1, (UINT)image.levels.size(), image.format,
                 D3DRTYPE_TEXTURE, image.fileFormat};
    }
    // Only the sizes taken from the file are rounded up to powers of two: the device has no such
    // requirement, so an explicit size is made as asked.
    const UINT tw = width == 0 || width == D3DX_DEFAULT ? NextPow2(image.width) : width;
    const UINT th = height == 0 || height == D3DX_DEFAULT ? NextPow2(image.height) : height;
    const D3DFORMAT tf = format == D3DFMT_UNKNOWN ? image.format : format;
    if (!IsTextureFormat(tf)) return D3DERR_INVALIDCALL;
    // Asking for more levels than the chain has is cut to the chain: for 256x64, 20 becomes 9,
    // while 1 stays 1.
    const UINT chain = FullChain(tw, th);
    const UINT levels =
        mipLevels == 0 || mipLevels == D3DX_DEFAULT ? chain : std::min(mipLevels, chain);

    // Kept in a local until every level is filled, so a caller never receives a half-made texture.
    IDirect3DTexture8* made = nullptr;
    HRESULT hr = device->CreateTexture(tw, th, levels, usage, tf, pool, &made);
    if (FAILED(hr)) return hr;

    // Levels the file stores at the texture's size are used as they are: copied when the format
    // is the same (DXT blocks are never decoded and compressed again), else converted one by
    // one. Only the levels the file lacks are made, each filtered down from the one above.
    const bool sameSize = tw == image.width && th == image.height;
    // When the size differs this is 0 and the file's smaller levels go unused; everything is made
    // from its level 0.
    const UINT stored = sameSize ? std::min<UINT>(levels, (UINT)image.levels.size()) : 0;
    // Turns pixels equal to the key into transparent black; a key of 0 turns this off. BGRA bytes
    // read by Read32 give 0xAARRGGBB, the layout of D3DCOLOR, so alpha must match too: opaque
    // black is 0xff000000, and pixels of formats without alpha compare with 255.
    auto keyed = [&](std::vector<uint8_t> bgra) {
        if (colorKey != 0) {
            for (size_t p = 0; p < bgra.size(); p += 4) {
                if (Read32(&bgra[p]) == colorKey) std::memset(&bgra[p], 0, 4);
            }
        }
        return bgra;
    };
    std::vector<uint8_t> base;  // BGRA of the level above the one being made
    for (UINT i = 0; i < levels; ++i) {
        const UINT w = std::max(1u, tw >> i), h = std::max(1u, th >> i);
        std::vector<uint8_t> bits;
        // A key rules this path out, because it can only be applied to expanded pixels.
        if (i < stored && tf == image.format && colorKey == 0) {
            bits = image.levels[i];
            // Only the last stored level is expanded, and only if more must follow. With 3 levels
            // in a 256x256 file and 9 in the texture, level 2 at 64x64 becomes the source of level
            // 3.
            if (i + 1 == stored && stored < levels)
                base = ToBgra(image.format, image.levels[i], w, h);
        } else if (i < stored) {
            base = keyed(ToBgra(image.format, image.levels[i], w, h));
            bits = FromBgra(tf, base, w, h);
        } else if (i == 0) {
            // Reached only when no stored level fits the size. The key is compared after the
            // stretch, with the filtered pixels.
            base = keyed(Resize(ToBgra(image.format, image.levels[0], image.width, image.height),
                                image.width, image.height, tw, th));
            bits = FromBgra(tf, base, w, h);
        } else {
            // base still holds the level above, whose size is worked out again here. Filtering the
            // unpacked pixels keeps the losses of the packed format from adding up down the chain.
            // They need no new keying, as base was keyed when it was made.
            const UINT pw = std::max(1u, tw >> (i - 1)), ph = std::max(1u, th >> (i - 1));
            base = Resize(base, pw, ph, w, h);
            bits = FromBgra(tf, base, w, h);
        }
        D3DLOCKED_RECT locked;
        // A failed lock must drop the texture here, as nobody else holds it yet.
        if (FAILED(made->LockRect(i, &locked, nullptr, 0))) {
            made->Release();
            return D3DERR_INVALIDCALL;
        }
        // One copy for the whole level, which relies on the locked rows being as tightly packed as
        // RowPitch says.
        std::memcpy(locked.pBits, bits.data(), std::min(bits.size(), LevelBytes(tf, w, h)));
        made->UnlockRect(i);
    }
    *texture = made;
    return D3D_OK;
}

// Reads a whole file into out. An empty file, one above kMaxFile and a short read all count as
// failure, and out may then hold partial data.
bool ReadWholeFile(const std::string& path, std::vector<uint8_t>* out)
{
    FILE* file = zn::win32::OpenPlainFile(path, "rb");
    if (!file) return false;
    bool ok = std::fseek(file, 0, SEEK_END) == 0;
    const long size = ok ? std::ftell(file) : -1;
    // A failed ftell gives -1 and is caught by the sign test, which must come before the cast to
    // size_t.
    ok = ok && size > 0 && (size_t)size <= kMaxFile && std::fseek(file, 0, SEEK_SET) == 0;
    if (ok) {
        out->resize((size_t)size);
        ok = std::fread(out->data(), 1, out->size(), file) == out->size();
    }
    std::fclose(file);
    return ok;
}

HRESULT FromPath(IDirect3DDevice8* device, const std::string& path, UINT width, UINT height,
                 UINT mipLevels, DWORD usage, D3DFORMAT format, D3DPOOL pool, D3DCOLOR colorKey,
                 D3DXIMAGE_INFO* info, IDirect3DTexture8** texture)
{
    // The pointer is cleared before the other checks, so failures after this line leave null in
    // it.
    if (!texture) return D3DERR_INVALIDCALL;
    *texture = nullptr;
    if (!device) return D3DERR_INVALIDCALL;
    std::vector<uint8_t> bytes;
    // Any failure to read is reported as not found, including an empty or oversized file; data
    // that cannot be decoded gets D3DXERR_INVALIDDATA from the call below.
    if (!ReadWholeFile(path, &bytes)) return D3DERR_NOTFOUND;
    return D3DXCreateTextureFromFileInMemoryEx(device, bytes.data(), (UINT)bytes.size(), width,
                                               height, mipLevels, usage, format, pool, 0, 0,
                                               colorKey, info, nullptr, texture);
}

// The DDS pixel description of a texture format; false for formats DDS cannot hold here.
bool DdsPixelFormat(D3DFORMAT f, uint32_t pf[8])
{
    // Eight fields in file order: size, flags, fourCC, bit count, then the red, green, blue and
    // alpha masks. Those a format does not use stay 0.
    std::memset(pf, 0, 8 * sizeof(uint32_t));
    pf[0] = 32;
    auto rgb = [&](uint32_t flags, uint32_t bits, uint32_t r, uint32_t g, uint32_t b, uint32_t a) {
        pf[1] = flags;
        pf[3] = bits;
        pf[4] = r;
        pf[5] = g;
        pf[6] = b;
        pf[7] = a;
    };
    switch (f) {
    case D3DFMT_DXT1:
    case D3DFMT_DXT2:
    case D3DFMT_DXT3:
    case D3DFMT_DXT4:
    case D3DFMT_DXT5:
        pf[1] = kPfFourCC;
        pf[2] = f;
        return true;
    // These masks must stay in step with the ones DdsFormat compares, or saved files could no
    // longer be read back.
    case D3DFMT_A8R8G8B8:
        rgb(kPfRgb | kPfAlphaPixels, 32, 0xff0000, 0xff00, 0xff, 0xff000000);
        return true;
    case D3DFMT_X8R8G8B8:
        rgb(kPfRgb, 32, 0xff0000, 0xff00, 0xff, 0);
        return true;
    case D3DFMT_R8G8B8:
        rgb(kPfRgb, 24, 0xff0000, 0xff00, 0xff, 0);
        return true;
    case D3DFMT_R5G6B5:
        rgb(kPfRgb, 16, 0xf800, 0x7e0, 0x1f, 0);
        return true;
    case D3DFMT_A1R5G5B5:
        rgb(kPfRgb | kPfAlphaPixels, 16, 0x7c00, 0x3e0, 0x1f, 0x8000);
        return true;
    case D3DFMT_X1R5G5B5:
        rgb(kPfRgb, 16, 0x7c00, 0x3e0, 0x1f, 0);
        return true;
    case D3DFMT_A4R4G4B4:
        rgb(kPfRgb | kPfAlphaPixels, 16, 0xf00, 0xf0, 0xf, 0xf000);
        return true;
    case D3DFMT_X4R4G4B4:
        rgb(kPfRgb, 16, 0xf00, 0xf0, 0xf, 0);
        return true;
    case D3DFMT_A8:
        rgb(kPfAlpha, 8, 0, 0, 0, 0xff);
        return true;
    case D3DFMT_L8:
        // Luminance is described through the red mask.
        rgb(kPfLuminance, 8, 0xff, 0, 0, 0);
        return true;
    case D3DFMT_A8L8:
        rgb(kPfLuminance | kPfAlphaPixels, 16, 0xff, 0, 0, 0xff00);
        return true;
    default:
        return false;
    }
}

// Builds the whole file in memory and opens the destination last, so a texture that cannot be
// described or locked leaves an existing file untouched.
HRESULT SaveDds(const std::string& path, IDirect3DBaseTexture8* base)
{
    // Only a 2D texture passes; other kinds give null.
    auto* texture = dynamic_cast<IDirect3DTexture8*>(base);
    if (!texture) return D3DERR_INVALIDCALL;
    D3DSURFACE_DESC desc;
    if (FAILED(texture->GetLevelDesc(0, &desc))) return D3DERR_INVALIDCALL;
    uint32_t pf[8];
    if (!DdsPixelFormat(desc.Format, pf)) return D3DERR_INVALIDCALL;
    const DWORD levels = texture->GetLevelCount();
    std::string out;
    Write32(out, kDdsMagic);
    Write32(out, 124);
    const bool compressed = IsCompressed(desc.Format);
    // The flags declare caps, height, width and pixel format, then the mip count if there is one,
    // and whether the size field below is that of the whole level (0x80000) or of one row (0x8).
    Write32(out, 0x1 | 0x2 | 0x4 | 0x1000 | (levels > 1 ? kFlagMipCount : 0) |
                     (compressed ? 0x80000 : 0x8));
    Write32(out, desc.Height);
    Write32(out, desc.Width);
    Write32(out, compressed ? (uint32_t)LevelBytes(desc.Format, desc.Width, desc.Height)
                            : RowPitch(desc.Format, desc.Width));
    Write32(out, 0);
    Write32(out, levels);
    // The eight values so far take 32 bytes and these 44 more, which puts the pixel description at
    // 76, where ReadDds looks for it.
    for (int i = 0; i < 11; ++i) Write32(out, 0);
    for (uint32_t v : pf) Write32(out, v);
    // The basic caps bit marks a texture; a chain of levels adds the complex and mipmap bits.
    Write32(out, 0x1000 | (levels > 1 ? 0x8 | 0x400000 : 0));
    // Brings the header to 128 bytes. The first of these is the second caps field at 112, where 0
    // says neither cube nor volume.
    for (int i = 0; i < 4; ++i) Write32(out, 0);
    for (DWORD i = 0; i < levels; ++i) {
        D3DSURFACE_DESC ld;
        D3DLOCKED_RECT locked;
        texture->GetLevelDesc(i, &ld);
        if (FAILED(texture->LockRect(i, &locked, nullptr, D3DLOCK_READONLY)))
            return D3DERR_INVALIDCALL;
        // Levels follow each other without padding, largest first, as ReadDds walks them. Like the
        // upload, this takes the locked rows to be tightly packed.
        out.append(static_cast<const char*>(locked.pBits),
                   LevelBytes(ld.Format, ld.Width, ld.Height));
        texture->UnlockRect(i);
    }
    std::ofstream file(path, std::ios::binary | std::ios::trunc);
    if (!file || !file.write(out.data(), (std::streamsize)out.size())) return D3DERR_INVALIDCALL;
    return D3D_OK;
}

}  // namespace

}  // namespace zn::d3d8

using namespace zn::d3d8;

// The other loading functions end up here. The unnamed parameters, the two filters and the
// palette, have no effect. The source data is only needed during the call, since decoding copies
// it.
HRESULT D3DXCreateTextureFromFileInMemoryEx(IDirect3DDevice8* device, const void* srcData,
                                            UINT srcDataSize, UINT width, UINT height,
                                            UINT mipLevels, DWORD usage, D3DFORMAT format,
                                            D3DPOOL pool, DWORD, DWORD, D3DCOLOR colorKey,
                                            D3DXIMAGE_INFO* srcInfo, void*,
                                            IDirect3DTexture8** texture)
{
    if (!texture) return D3DERR_INVALIDCALL;
    *texture = nullptr;
    if (!device || !srcData || srcDataSize == 0) return D3DERR_INVALIDCALL;
    Image image;
    if (!Decode(srcData, srcDataSize, &image)) return D3DXERR_INVALIDDATA;
    return CreateFromImage(device, image, width, height, mipLevels, usage, format, pool, colorKey,
                           srcInfo, texture);
}

HRESULT D3DXCreateTextureFromFileExA(IDirect3DDevice8* device, LPCSTR srcFile, UINT width,
                                     UINT height, UINT mipLevels, DWORD usage, D3DFORMAT format,
                                     D3DPOOL pool, DWORD, DWORD, D3DCOLOR colorKey,
                                     D3DXIMAGE_INFO* srcInfo, void*, IDirect3DTexture8** texture)
{
    // FromPath clears the result only once it has a path, so this early exit does it itself.
    if (!srcFile) {
        if (texture) *texture = nullptr;
        return D3DERR_INVALIDCALL;
    }
    return FromPath(device, zn::win32::ResolvePathA(srcFile), width, height, mipLevels, usage,
                    format, pool, colorKey, srcInfo, texture);
}

HRESULT D3DXCreateTextureFromFileExW(IDirect3DDevice8* device, LPCWSTR srcFile, UINT width,
                                     UINT height, UINT mipLevels, DWORD usage, D3DFORMAT format,
                                     D3DPOOL pool, DWORD, DWORD, D3DCOLOR colorKey,
                                     D3DXIMAGE_INFO* srcInfo, void*, IDirect3DTexture8** texture)
{
    if (!srcFile) {
        if (texture) *texture = nullptr;
        return D3DERR_INVALIDCALL;
    }
    return FromPath(device, zn::win32::ResolvePath(srcFile), width, height, mipLevels, usage,
                    format, pool, colorKey, srcInfo, texture);
}

// The defaults take the format from the file, round the sides up to powers of two and ask for a
// full chain: a 300x200 file gives 512x256 with 10 levels.
HRESULT D3DXCreateTextureFromFileA(IDirect3DDevice8* device, LPCSTR srcFile,
                                   IDirect3DTexture8** texture)
{
    return D3DXCreateTextureFromFileExA(device, srcFile, D3DX_DEFAULT, D3DX_DEFAULT, D3DX_DEFAULT,
                                        0, D3DFMT_UNKNOWN, D3DPOOL_MANAGED, D3DX_DEFAULT,
                                        D3DX_DEFAULT, 0, nullptr, nullptr, texture);
}

HRESULT D3DXCreateTextureFromFileInMemory(IDirect3DDevice8* device, const void* srcData,
                                          UINT srcDataSize, IDirect3DTexture8** texture)
{
    return D3DXCreateTextureFromFileInMemoryEx(
        device, srcData, srcDataSize, D3DX_DEFAULT, D3DX_DEFAULT, D3DX_DEFAULT, 0, D3DFMT_UNKNOWN,
        D3DPOOL_MANAGED, D3DX_DEFAULT, D3DX_DEFAULT, 0, nullptr, nullptr, texture);
}

// Creates an empty texture. Missing sides become 256 and given ones are passed on without
// rounding.
HRESULT D3DXCreateTexture(IDirect3DDevice8* device, UINT width, UINT height, UINT mipLevels,
                          DWORD usage, D3DFORMAT format, D3DPOOL pool, IDirect3DTexture8** texture)
{
    if (!texture) return D3DERR_INVALIDCALL;
    *texture = nullptr;
    if (!device) return D3DERR_INVALIDCALL;
    const UINT w = width == 0 || width == D3DX_DEFAULT ? 256 : width;
    const UINT h = height == 0 || height == D3DX_DEFAULT ? 256 : height;
    const D3DFORMAT f = format == D3DFMT_UNKNOWN ? D3DFMT_A8R8G8B8 : format;
    // Direct3D takes 0 as a request for the full chain.
    const UINT levels = mipLevels == D3DX_DEFAULT ? 0 : mipLevels;
    return device->CreateTexture(w, h, levels, usage, f, pool, texture);
}

// The image is decoded in full just to describe it, so damaged pixel data can fail here too. The
// level count is the number of levels actually read, which may be below what a DDS header claims.
HRESULT D3DXGetImageInfoFromFileA(LPCSTR srcFile, D3DXIMAGE_INFO* srcInfo)
{
    if (!srcFile || !srcInfo) return D3DERR_INVALIDCALL;
    std::vector<uint8_t> bytes;
    if (!ReadWholeFile(zn::win32::ResolvePathA(srcFile), &bytes)) return D3DERR_NOTFOUND;
    Image image;
    if (!Decode(bytes.data(), bytes.size(), &image)) return D3DXERR_INVALIDDATA;
    *srcInfo = {image.width,      image.height,    1, (UINT)image.levels.size(), image.format,
                D3DRTYPE_TEXTURE, image.fileFormat};
    return D3D_OK;
}

HRESULT D3DXGetImageInfoFromFileInMemory(const void* srcData, UINT srcDataSize,
                                         D3DXIMAGE_INFO* srcInfo)
{
    // A size of 0 is not caught here but by Decode, so it returns D3DXERR_INVALIDDATA.
    if (!srcData || !srcInfo) return D3DERR_INVALIDCALL;
    Image image;
    if (!Decode(srcData, srcDataSize, &image)) return D3DXERR_INVALIDDATA;
    *srcInfo = {image.width,      image.height,    1, (UINT)image.levels.size(), image.format,
                D3DRTYPE_TEXTURE, image.fileFormat};
    return D3D_OK;
}

// DDS is the only format written; any other is refused before the path is resolved. The unnamed
// palette is ignored.
HRESULT D3DXSaveTextureToFileA(LPCSTR destFile, D3DXIMAGE_FILEFORMAT format,
                               IDirect3DBaseTexture8* texture, const void*)
{
    if (!destFile || !texture || format != D3DXIFF_DDS) return D3DERR_INVALIDCALL;
    return SaveDds(zn::win32::ResolvePathA(destFile), texture);
}

HRESULT D3DXSaveTextureToFileW(LPCWSTR destFile, D3DXIMAGE_FILEFORMAT format,
                               IDirect3DBaseTexture8* texture, const void*)
{
    if (!destFile || !texture || format != D3DXIFF_DDS) return D3DERR_INVALIDCALL;
    return SaveDds(zn::win32::ResolvePath(destFile), texture);
}
