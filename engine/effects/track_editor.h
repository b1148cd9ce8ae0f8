// The in-game editor of one spline track: with the mouse a control point or one of its handles is
// picked by a ray from the camera and dragged on a plane through the point; a click on the curve
// inserts a point there and a click beside it appends one; Shift switches the drag plane upright
// and Delete removes the selected point. After every change the line geometry that shows the
// samples, the points, their handles and the targets' lead-ins is rebuilt.
//
// The game hands the editor its device and passes it window messages while its active bit is set;
// nothing in the game sets that bit or hands it a track, so in play it stays idle. Main thread.
#pragma once

#include <cstdint>
#include <utility>
#include <vector>

#include "engine/core/bitset.h"
#include "engine/core/vector_math.h"
#include "platform/d3d8/d3d8.h"
#include "platform/win32/windows.h"

class znFontDX;
class znFontManager;
class znTrack;

// Bits of znTrackEditor::flags.
enum znTrackEditorFlag : int {
    ZN_EDITOR_ACTIVE = 0,
    ZN_EDITOR_DRAGGING = 1,  // left button held
    ZN_EDITOR_VERTICAL_PLANE = 3,  // Shift held
    ZN_EDITOR_UP_HANDLE = 4,  // dragging an up handle
};

class znTrackEditor {
public:
    // Position and diffuse colour: the 16-byte vertex of both buffers.
    struct Vertex {
        float x, y, z;
        D3DCOLOR colour;
    };
    static constexpr DWORD kVertexFormat = D3DFVF_XYZ | D3DFVF_DIFFUSE;
    // Vertices of the two grids in the handle buffer.
    static constexpr int32_t kLargeGrid = 203, kSmallGrid = 43;

    explicit znTrackEditor(znFontManager* fontManager);
    ~znTrackEditor();
    znTrackEditor(const znTrackEditor&) = delete;
    znTrackEditor& operator=(const znTrackEditor&) = delete;

    void SetDevice(IDirect3DDevice8* device);
    void ReleaseDevice();
    // Edits the track (which may be null); the track learns its editor.
    void SetTrack(znTrack* edited);
    void SetActive(bool on) { flags.Set(ZN_EDITOR_ACTIVE, on); }
    bool IsActive() const { return flags.Test(ZN_EDITOR_ACTIVE); }

    // Every window message while active; always 0.
    static LRESULT HandleMessage(znTrackEditor* editor, HWND window, UINT message, WPARAM wParam,
                                 LPARAM lParam);
    void OnKey(UINT virtualKey, bool down);
    void OnMouseMove(int x, int y);
    void OnLButtonDown(int x, int y);

    void SetHandleSize(float size, bool rebuild);
    void RebuildGeometry();
    void BuildHandleGeometry();
    // The picking ray through a screen point; with hit, where it meets the plane (its normal row 1
    // of planes[plane], through point or else row 3). False without a device, or for a ray
    // parallel to the plane, which then has no hit.
    bool ScreenToRay(float x, float y, D3DXVECTOR3& origin, D3DXVECTOR3& direction,
                     const D3DXVECTOR3* point, D3DXVECTOR3* hit, int plane);
    // Draws the geometry as line strips with the device's current transforms (debug drawing;
    // no frame pass of the game calls it).
    void Draw();

    // Vertices of the track geometry as last written.
    int32_t LineVertexCount() const { return m_LineCount; }

    IDirect3DDevice8* device = nullptr;
    IDirect3DVertexBuffer8* lineBuffer = nullptr;
    int32_t lineCapacity = 0;
    IDirect3DVertexBuffer8* gridBuffer = nullptr;
    int32_t gridCounts[2] = {0, 0};
    znTrack* track = nullptr;
    znBitSet flags;  // znTrackEditorFlag; bit 2 set at construction
    int32_t viewWidth = 0, viewHeight = 0;
    std::vector<D3DXVECTOR3> circlePoints;
    std::vector<D3DXVECTOR3> tangentPoints, upHandlePoints;
    std::vector<D3DXVECTOR3> boxPoints;
    int32_t selected = -1;
    // What is dragged: 0 the incoming tangent handle, 1 the outgoing one, 2 the up handle, any
    // other value the point itself.
    int32_t editMode = -1;
    D3DXVECTOR3 lastRayDir{0, 0, 1};
    D3DXVECTOR3 defaultPos{0, 0, 0};
    znMatrix planes[2];  // row 1 the normal, row 3 a point on the plane
    float handleSize = 1;
    znFontDX* font = nullptr;
    znFontManager* fontManager = nullptr;
    D3DVIEWPORT8 viewport{};

private:
    void MovePlane(int plane, const D3DXVECTOR3& to);
    bool HasSelection() const;

    // Line strips of each buffer: first vertex and vertex count.
    std::vector<std::pair<int32_t, int32_t>> m_LineStrips;
    std::vector<std::pair<int32_t, int32_t>> m_GridStrips;
    int32_t m_LineCount = 0;
    int32_t m_GridCapacity = 0;
};

extern znTrackEditor g_TrackEditor;
