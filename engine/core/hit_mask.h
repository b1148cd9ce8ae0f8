// Per-frame alpha hit masks of a texture laid out as a grid of frames: a bit per pixel telling
// whether it is opaque, so a click lands only on a button's visible shape.
#pragma once

#include <memory>
#include <string>

#include "engine/core/bitset.h"
#include "engine/core/ref_ptr.h"
#include "platform/d3d8/d3d8.h"

class znFolder;

// The part of the texture that holds the frames, in texture coordinates.
struct znMaskUV {
    float uLeft, uRight, vTop, vBottom;
};

struct znMaskGrid {
    int cols, rows;
};

// A screen rectangle in pixels, y down (height = bottom - top).
struct znMaskRect {
    float left, right, top, bottom;
};

class znTextureDXMask : public znRef {
public:
    // Builds from the texture's level 0; without cells when building fails or the rect is not
    // inside 0..1 (or empty). Grid sides not above 0 keep 1.
    znTextureDXMask(IDirect3DTexture8* texture, const char* fileName, const znMaskUV* uv,
                    const znMaskGrid* grid, BYTE threshold, bool exact);
    // Reads the mask file of that texture name and grid from the folder.
    znTextureDXMask(znFolder* folder, const char* fileName, const znMaskGrid* grid);
    ~znTextureDXMask() override;

    // Frame k lies at column k / rows and row k % rows. Only 32-bit levels (A8R8G8B8 and
    // X8R8G8B8, alpha in the fourth byte) make masks; other formats fail.
    bool Build(IDirect3DTexture8* texture, BYTE threshold, bool exact);
    // x, y in the rect's pixels; rotation as the cosine and sine of the element's angle.
    bool HitTest(float x, float y, const znMaskRect& rect, float cosAngle, float sinAngle,
                 int frame, bool flipX, bool flipY) const;
    bool Save(znFolder* folder) const;
    bool Load(znFolder* folder);
    void FreeCells();

    bool HasCells() const { return m_Cells != nullptr; }
    const znBitMask2D* GetCell(int frame) const;
    const std::string& GetFileName() const { return m_FileName; }
    int GetCols() const { return m_Cols; }
    int GetRows() const { return m_Rows; }
    const znMaskUV& GetUV() const { return m_UV; }
    const D3DSURFACE_DESC& GetDesc() const { return m_Desc; }
    // "<mask folder>\<file part of the texture name>_<cols>_<rows>.mask"
    std::string MaskFilePath(znFolder* folder) const;

private:
    std::string m_FileName;
    std::unique_ptr<znBitMask2D[]> m_Cells;
    D3DSURFACE_DESC m_Desc{};
    int m_Cols = 1, m_Rows = 1;
    znMaskUV m_UV{0.f, 1.f, 0.f, 1.f};
};
