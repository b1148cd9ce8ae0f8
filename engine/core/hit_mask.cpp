/*
 * Turns a texture's alpha into one bit mask per grid frame and tests points on a rotated or
 * flipped element against it. Masks come from Build, which reads a locked texture, or from Load,
 * which reads what Save wrote. Both constructors set the grid first, because Build cuts frames by
 * it and Load finds its file by it. While m_Cells is null, HitTest is false, GetCell gives null
 * and Save refuses.
 */
#include "engine/core/hit_mask.h"

#include <cmath>
#include <cstdio>

#include "engine/core/folder.h"
#include "engine/core/text.h"

namespace {

// Frames of a grid are bounded so a bad grid cannot ask for millions of masks.
constexpr int kMaxFrames = 4096;

// The strict comparisons refuse empty and reversed rects, and a NaN edge fails because comparisons
// with NaN are false.
bool ValidUV(const znMaskUV& uv)
{
    auto in01 = [](float f) { return f >= 0.f && f <= 1.f; };
    return in01(uv.uLeft) && in01(uv.uRight) && in01(uv.vTop) && in01(uv.vBottom) &&
           uv.uLeft < uv.uRight && uv.vTop < uv.vBottom;
}

// The product is taken in 64 bits because 65536 by 65536 would overflow an int. A 64 by 64 grid
// makes 4096 frames and still passes.
bool ValidGrid(int cols, int rows)
{
    return cols > 0 && rows > 0 && (long long)cols * rows <= kMaxFrames;
}

}  // namespace

znTextureDXMask::znTextureDXMask(IDirect3DTexture8* texture, const char* fileName,
                                 const znMaskUV* uv, const znMaskGrid* grid, BYTE threshold,
                                 bool exact)
    : m_FileName(fileName ? fileName : "")
{
    if (grid) {
        m_Cols = grid->cols > 0 ? grid->cols : 1;
        m_Rows = grid->rows > 0 ? grid->rows : 1;
    }
    if (uv) {
        // A rect outside the texture would read pixels that are not there: no mask for it.
        if (!ValidUV(*uv)) return;
        m_UV = *uv;
    }
    if (!Build(texture, threshold, exact)) FreeCells();
}

znTextureDXMask::znTextureDXMask(znFolder* folder, const char* fileName, const znMaskGrid* grid)
    : m_FileName(fileName ? fileName : "")
{
    if (grid) {
        m_Cols = grid->cols > 0 ? grid->cols : 1;
        m_Rows = grid->rows > 0 ? grid->rows : 1;
    }
    if (!Load(folder)) FreeCells();
}

znTextureDXMask::~znTextureDXMask() = default;

void znTextureDXMask::FreeCells() { m_Cells.reset(); }

const znBitMask2D* znTextureDXMask::GetCell(int frame) const
{
    if (!m_Cells || frame < 0 || frame >= m_Cols * m_Rows) return nullptr;
    return &m_Cells[frame];
}

bool znTextureDXMask::Build(IDirect3DTexture8* texture, BYTE threshold, bool exact)
{
    FreeCells();
    if (!texture || !ValidGrid(m_Cols, m_Rows) || FAILED(texture->GetLevelDesc(0, &m_Desc)))
        return false;
    // The alpha is read as the fourth byte of 32-bit pixels; other formats give no mask.
    if (m_Desc.Format != D3DFMT_A8R8G8B8 && m_Desc.Format != D3DFMT_X8R8G8B8) return false;
    D3DLOCKED_RECT locked;
    // Between here and UnlockRect the loops skip with continue; a return added there would leave
    // the texture locked.
    if (FAILED(texture->LockRect(0, &locked, nullptr, D3DLOCK_READONLY))) return false;
    const int texW = (int)m_Desc.Width, texH = (int)m_Desc.Height;
    // Sizes are cut to whole pixels, so a remainder belongs to no frame: 256 pixels with u from 0
    // to 0.5 and 3 columns give frames 42 wide and leave 2 pixels over.
    const int frameW = (int)((m_UV.uRight - m_UV.uLeft) * texW / m_Cols);
    const int frameH = (int)((m_UV.vBottom - m_UV.vTop) * texH / m_Rows);
    const int startX = (int)(texW * m_UV.uLeft), startY = (int)(texH * m_UV.vTop);
    const BYTE* bits = static_cast<const BYTE*>(locked.pBits);
    m_Cells.reset(new znBitMask2D[(size_t)m_Cols * m_Rows]);
    for (int k = 0; k < m_Cols * m_Rows; ++k) {
        znBitMask2D& cell = m_Cells[k];
        // A frame without a usable size is skipped but keeps its slot, so later frame numbers do
        // not shift.
        if (frameW <= 0 || frameH <= 0 || !cell.Resize(frameW, frameH, false)) continue;
        const int x0 = startX + (k / m_Rows) * frameW, y0 = startY + (k % m_Rows) * frameH;
        for (int y = 0; y < frameH; ++y) {
            const int ty = y0 + y;
            if (ty < 0 || ty >= texH) continue;
            const BYTE* row = bits + (size_t)ty * locked.Pitch;
            for (int x = 0; x < frameW; ++x) {
                const int tx = x0 + x;
                if (tx < 0 || tx >= texW || row[tx * 4 + 3] <= threshold) continue;
                if (exact) {
                    cell.Set(x, y, true);
                    continue;
                }
                // Without exact, an opaque pixel also marks its neighbours, growing the shape by
                // one pixel. Clipping to the frame keeps coordinates inside the cell: a lone pixel
                // at 0, 0 sets 4 bits, one well inside sets 9.
                for (int ny = y - 1; ny <= y + 1; ++ny)
                    for (int nx = x - 1; nx <= x + 1; ++nx)
                        if (nx >= 0 && ny >= 0 && nx < frameW && ny < frameH)
                            cell.Set(nx, ny, true);
            }
        }
    }
    texture->UnlockRect(0);
    return m_Cells != nullptr && m_Cols > 0 && m_Rows > 0;
}

bool znTextureDXMask::HitTest(float x, float y, const znMaskRect& rect, float cosAngle,
                              float sinAngle, int frame, bool flipX, bool flipY) const
{
    const float width = rect.right - rect.left, height = rect.bottom - rect.top;
    if (!m_Cells || m_Cols <= 0 || m_Rows <= 0 || !(width > 0) || !(height > 0) || frame < 0 ||
        frame >= m_Cols * m_Rows)
        return false;
    const float dx = x - (rect.left + rect.right) * 0.5f;
    const float dy = y - (rect.top + rect.bottom) * 0.5f;
    // Turns the offset from the centre back into the element's own axes, u to the right and v
    // upward. At cosine 1 and sine 0, u is dx and v is minus dy.
    const float u = cosAngle * dx + sinAngle * dy;
    const float v = sinAngle * dx - cosAngle * dy;
    if (std::fabs(u) > width * 0.5f || std::fabs(v) > height * 0.5f) return false;
    const znBitMask2D& cell = m_Cells[frame];
    // Scales to mask pixels: on a rect 100 wide with a cell 50 wide, a point 30 from the left has
    // u -20 and gives column 15, or 35 when flipped.
    int column = (int)std::lround((u + width * 0.5f) / width * cell.Width());
    if (flipX) column = cell.Width() - column;
    int row = (int)std::lround((v + height * 0.5f) / height * cell.Height());
    // Mask rows run downward while v points up, so the unflipped case is the one reversed.
    if (!flipY) row = cell.Height() - row;
    // Rounding or reversal can give the full width or height, one past the last pixel; such rim
    // points miss.
    if (column < 0 || row < 0 || column >= cell.Width() || row >= cell.Height()) return false;
    return cell.Test(column, row);
}

std::string znTextureDXMask::MaskFilePath(znFolder* folder) const
{
    std::string path;
    if (folder) ToNarrow(folder->GetCurrentPath(), path, CP_ACP);
    if (!path.empty() && path.back() != '\\' && path.back() != '/') path += '\\';
    const size_t slash = m_FileName.find_last_of("/\\");
    path += slash == std::string::npos ? m_FileName : m_FileName.substr(slash + 1);
    char suffix[32];
    std::snprintf(suffix, sizeof suffix, "_%i_%i.mask", m_Cols, m_Rows);
    return path + suffix;
}

bool znTextureDXMask::Save(znFolder* folder) const
{
    if (!folder || !m_Cells) return false;
    std::u16string wide;
    ToWide(MaskFilePath(folder), wide, CP_ACP);
    FILE* file = _wfopen(wide.c_str(), u"wb");
    if (!file) return false;
    // Load reads this same sequence of grid, UV edges and cells in frame order, so any change to
    // it must be made in both.
    const int32_t grid[2] = {m_Cols, m_Rows};
    const float uv[4] = {m_UV.uLeft, m_UV.uRight, m_UV.vTop, m_UV.vBottom};
    bool ok = fwrite(grid, sizeof grid, 1, file) == 1 && fwrite(uv, sizeof uv, 1, file) == 1;
    for (int k = 0; ok && k < m_Cols * m_Rows; ++k) ok = m_Cells[k].Write(file);
    fclose(file);
    return ok;
}

bool znTextureDXMask::Load(znFolder* folder)
{
    if (!folder) return false;
    std::u16string wide;
    ToWide(MaskFilePath(folder), wide, CP_ACP);
    FILE* file = _wfopen(wide.c_str(), u"rb");
    if (!file) return false;
    int32_t grid[2];
    float uv[4];
    bool ok = fread(grid, sizeof grid, 1, file) == 1 && fread(uv, sizeof uv, 1, file) == 1 &&
              ValidGrid(grid[0], grid[1]);
    if (ok) {
        const znMaskUV read{uv[0], uv[1], uv[2], uv[3]};
        ok = ValidUV(read);
        if (ok) {
            // Cells are read into a local array and taken over only after the last one succeeds,
            // so a failed Load leaves the object's masks, grid and UV unchanged.
            std::unique_ptr<znBitMask2D[]> cells(new znBitMask2D[(size_t)grid[0] * grid[1]]);
            for (int k = 0; ok && k < grid[0] * grid[1]; ++k) ok = cells[k].Read(file);
            if (ok) {
                m_Cells = std::move(cells);
                m_Cols = grid[0];
                m_Rows = grid[1];
                m_UV = read;
            }
        }
    }
    fclose(file);
    return ok;
}
