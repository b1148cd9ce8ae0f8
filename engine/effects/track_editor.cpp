// The track editor: messages, picking rays and drag planes, the track side of picking, and the
// two line buffers.
#include "engine/effects/track_editor.h"

#include <algorithm>
#include <cmath>
#include <cstring>

#include "engine/core/d3d_utils.h"
#include "engine/effects/track.h"
#include "engine/ui/font.h"
#include "engine/ui/font_manager.h"

namespace {

// Turns window messages into edits of one spline track and turns the result into line strips for
// drawing. A press becomes a ray through ScreenToRay, PickHandle on the track decides which point
// or handle it means or adds a point, and later mouse moves drag that choice on one of two planes.
// Selection and edit mode are the state that the press, the drag and the key handling share. An
// accepted edit ends in RebuildGeometry, which lays the lines out in memory and copies them to a
// device buffer that Draw reads. A device has to be set before rays or buffers work, and messages
// are ignored while the track runs.
constexpr D3DCOLOR kSampleColour = 0xff00ff00;
constexpr D3DCOLOR kSelectedColour = 0xffff0000;
constexpr D3DCOLOR kPointColour = 0xffffff00;
constexpr D3DCOLOR kTangentColour = 0xffff00ff;
constexpr D3DCOLOR kLeadInColour = 0xff0000ff;
// The top byte is alpha: 0x3f is about a quarter opaque and 0x4f about a third, so the grids show
// through only because Draw turns alpha blending on.
constexpr D3DCOLOR kLargeGridColour = 0x3fffffff;
constexpr D3DCOLOR kSmallGridColour = 0x4fa6caf0;
constexpr D3DCOLOR kBoxColour = 0xff0000ff;

float Dot(const D3DXVECTOR3& a, const D3DXVECTOR3& b) { return a.x * b.x + a.y * b.y + a.z * b.z; }

float LengthSq(const D3DXVECTOR3& v) { return Dot(v, v); }

// Keeps a tangent handle long enough to grab. With handleSize 1 the minimum is 20, so a vector of
// length 6 is stretched to 20 in its own direction while one of length 30 is returned as it came.
D3DXVECTOR3 AtLeastHandleLength(D3DXVECTOR3 v, float handleSize)
{
    const float minimum = 20.0f * handleSize;
    if (LengthSq(v) < minimum * minimum) v = GetNormalized(v) * minimum;
    return v;
}

using Vertices = std::vector<znTrackEditor::Vertex>;
using Strips = std::vector<std::pair<int32_t, int32_t>>;

void Append(Vertices& out, Strips& strips, const std::vector<D3DXVECTOR3>& points, D3DCOLOR colour)
{
    if (points.empty()) return;
    // The start index is taken before the points go in, so a strip refers to its place in the
    // shared vertex list. An empty list adds no strip.
    strips.emplace_back(int32_t(out.size()), int32_t(points.size()));
    for (const D3DXVECTOR3& p : points) out.push_back({p.x, p.y, p.z, colour});
}

// The samples as one strip, closed by the end of the last piece.
void AppendSamples(Vertices& out, Strips& strips, const znTrack& track, D3DCOLOR colour)
{
    if (track.samples.empty()) return;
    std::vector<D3DXVECTOR3> points;
    points.reserve(track.samples.size() + 1);
    for (const znTrackSample& s : track.samples) points.push_back(s.pos);
    const znTrackSample& last = track.samples.back();
    // A sample stores its start, so the last piece needs one more vertex: its far end on an open
    // track, or the first sample again to close the loop. Three samples give four vertices.
    points.push_back(track.IsOpen() ? last.pos + last.dir * last.length
                                    : track.samples.front().pos);
    Append(out, strips, points, colour);
}

// A grid of n x n cells of the given size, centred on the origin in the x-z plane, as one
// zig-zag strip: the lines along z, then from the corner where they end the lines along x.
void AppendGrid(Vertices& out, Strips& strips, int n, float cell, D3DCOLOR colour)
{
    // n has to be even: the last line along z then ends at +half, where the second loop starts.
    // The first loop adds 2(n + 1) points and the second 2n + 1, as it shares its first corner.
    // For n = 10 that is 22 + 21 = 43, and for n = 50 it is 102 + 101 = 203, the counts the header
    // names.
    const float half = float(n) * cell * 0.5f;
    std::vector<D3DXVECTOR3> points;
    for (int i = 0; i <= n; ++i) {
        const float x = -half + float(i) * cell;
        const float from = i % 2 ? half : -half;
        points.emplace_back(x, 0.0f, from);
        points.emplace_back(x, 0.0f, -from);
    }
    D3DXVECTOR3 corner = points.back();
    for (int j = n; j >= 0; --j) {
        const float z = -half + float(j) * cell;
        const float to = corner.x > 0 ? -half : half;
        if (j != n) points.emplace_back(corner.x, 0.0f, z);
        points.emplace_back(to, 0.0f, z);
        corner = points.back();
    }
    Append(out, strips, points, colour);
}

// Makes the buffer hold at least count vertices (count + 100 when it must grow) and writes the
// vertices into it. False (buffer and geometry as they were) when the device refuses.
bool Fill(IDirect3DDevice8* device, IDirect3DVertexBuffer8*& buffer, int32_t& capacity,
          const Vertices& vertices)
{
    const int32_t count = int32_t(vertices.size());
    if (count > capacity || !buffer) {
        IDirect3DVertexBuffer8* made = nullptr;
        // The spare 100 vertices keep a few added points from making a new buffer on each rebuild.
        // The old buffer is released only once the new one exists, and its contents are not
        // carried over because the caller passes the full vertex list.
        const int32_t room = std::max(count, capacity) + 100;
        if (FAILED(device->CreateVertexBuffer(UINT(room) * sizeof(znTrackEditor::Vertex),
                                              D3DUSAGE_WRITEONLY, znTrackEditor::kVertexFormat,
                                              D3DPOOL_DEFAULT, &made)) ||
            !made)
            return false;
        if (buffer) buffer->Release();
        buffer = made;
        capacity = room;
    }
    if (count == 0) return true;
    BYTE* data = nullptr;
    const UINT bytes = UINT(count) * sizeof(znTrackEditor::Vertex);
    if (FAILED(buffer->Lock(0, bytes, &data, 0)) || !data) return false;
    std::memcpy(data, vertices.data(), bytes);
    buffer->Unlock();
    return true;
}

}  // namespace

// The outlines are built here without touching a device, since rebuild is false. The drag plane's
// initial position is kept as the place it returns to when nothing is picked.
znTrackEditor::znTrackEditor(znFontManager* manager) : fontManager(manager)
{
    flags.Resize(6, false);
    flags.Set(2, true);
    defaultPos = planes[0].GetTranslation();
    SetHandleSize(1, false);
}

znTrackEditor::~znTrackEditor()
{
    if (font) font->Release();
    font = nullptr;
    // The track may have been handed to another editor since, so the back pointer is cleared only
    // if it still names this one.
    if (track && track->editor == this) track->editor = nullptr;
}

void znTrackEditor::SetDevice(IDirect3DDevice8* d)
{
    // Everything made on the previous device goes first, so passing null simply detaches the
    // editor. The new device is held without a reference, so its owner must call ReleaseDevice
    // before letting it go.
    ReleaseDevice();
    if (!d) return;
    device = d;
    device->GetViewport(&viewport);
    viewWidth = int32_t(viewport.Width);
    viewHeight = int32_t(viewport.Height);
    if (track) RebuildGeometry();
    BuildHandleGeometry();
    if (!font && fontManager) {
        font = fontManager->GetFontA("Tahoma.ttf", 10, 0);
        if (font) font->AddRef();
    }
}

// Default-pool buffers must be gone before a Direct3D 8 device can be reset. Zeroing the
// capacities and strips along with them makes the next build start afresh and leaves Draw nothing
// to index; the track and selection stay, so SetDevice can restore the lines.
void znTrackEditor::ReleaseDevice()
{
    if (lineBuffer) lineBuffer->Release();
    if (gridBuffer) gridBuffer->Release();
    lineBuffer = gridBuffer = nullptr;
    lineCapacity = 0;
    m_GridCapacity = 0;
    gridCounts[0] = gridCounts[1] = 0;
    m_LineStrips.clear();
    m_GridStrips.clear();
    m_LineCount = 0;
    if (font) font->Release();
    font = nullptr;
    device = nullptr;
}

void znTrackEditor::SetTrack(znTrack* edited)
{
    // The old track lets go before the new one is linked, and the selection is dropped because its
    // index belongs to the old point list. PickHandle reads the handle size through this link.
    if (track && track->editor == this) track->editor = nullptr;
    track = edited;
    selected = -1;
    if (track) track->editor = this;
    RebuildGeometry();
}

bool znTrackEditor::HasSelection() const
{
    // The upper bound matters because the track's points can shrink without the editor being told,
    // which would leave a stale index in selected.
    return track && selected >= 0 && selected < int32_t(track->points.size());
}

void znTrackEditor::MovePlane(int plane, const D3DXVECTOR3& to)
{
    planes[plane].SetTranslation(to);
}

LRESULT znTrackEditor::HandleMessage(znTrackEditor* editor, HWND, UINT message, WPARAM wParam,
                                     LPARAM lParam)
{
    if (!editor || !editor->IsActive() || !editor->track || editor->track->IsRunning()) return 0;
    switch (message) {
    case WM_KEYDOWN:
    case WM_KEYUP:
        editor->OnKey(UINT(wParam), message == WM_KEYDOWN);
        break;
    case WM_MOUSEMOVE:
        editor->OnMouseMove(LOWORD(lParam), HIWORD(lParam));
        break;
    case WM_LBUTTONDOWN:
        editor->OnLButtonDown(LOWORD(lParam), HIWORD(lParam));
        break;
    case WM_LBUTTONUP:
        // Ending the drag leaves the selection and editMode alone, so the point stays highlighted
        // and Delete still applies to it.
        editor->flags.Set(ZN_EDITOR_DRAGGING, false);
        editor->flags.Set(ZN_EDITOR_UP_HANDLE, false);
        break;
    case WM_RBUTTONDOWN:
    case WM_RBUTTONUP:
    case WM_MBUTTONDOWN:
    case WM_MBUTTONUP:
        editor->flags.Set(ZN_EDITOR_UP_HANDLE, false);
        break;
    default:
        break;
    }
    return 0;
}

void znTrackEditor::OnKey(UINT key, bool down)
{
    if (!track) return;
    // Only the key press deletes, not its release. If the track refuses, the selection and the
    // lines stay as they are.
    if (key == VK_DELETE && down && selected >= 0) {
        if (track->RemovePoint(selected)) {
            selected = -1;
            RebuildGeometry();
        }
        return;
    }
    // A held key repeats its down message; comparing with the stored bit lets only a real change
    // of Shift rebuild the plane.
    if (key != VK_SHIFT || flags.Test(ZN_EDITOR_VERTICAL_PLANE) == down) return;
    flags.Set(ZN_EDITOR_VERTICAL_PLANE, down);
    // The direction becomes the plane's normal: z gives an upright plane, y a level one. The plane
    // is moved after its frame is built, so its position holds whatever the frame call leaves in
    // the matrix.
    BuildFrameFromDirection(down ? D3DXVECTOR3(0, 0, 1) : D3DXVECTOR3(0, 1, 0), &planes[0]);
    MovePlane(0, HasSelection() ? track->points[size_t(selected)].pos : defaultPos);
}

bool znTrackEditor::ScreenToRay(float x, float y, D3DXVECTOR3& origin, D3DXVECTOR3& direction,
                                const D3DXVECTOR3* point, D3DXVECTOR3* hit, int plane)
{
    if (!device) return false;
    D3DXMATRIX world, view, projection;
    device->GetTransform(D3DTS_WORLD, &world);
    device->GetTransform(D3DTS_VIEW, &view);
    device->GetTransform(D3DTS_PROJECTION, &projection);
    // Depth 0 and 1 are the near and far ends of the view volume. Unprojecting both through the
    // world matrix too puts the ray in the space the world transform starts from, so the track's
    // coordinates can be compared with it directly.
    const D3DXVECTOR3 nearScreen(x, y, 0), farScreen(x, y, 1);
    D3DXVECTOR3 farPoint;
    D3DXVec3Unproject(&origin, &nearScreen, &viewport, &projection, &view, &world);
    D3DXVec3Unproject(&farPoint, &farScreen, &viewport, &projection, &view, &world);
    direction = GetNormalized(farPoint - origin);
    // Kept even when the plane is missed, because RebuildGeometry turns the point circles and the
    // tangent cylinder by it.
    lastRayDir = direction;
    if (!hit) return true;
    const D3DXVECTOR3 normal = planes[plane].GetRow(1);
    const D3DXVECTOR3 on = point ? *point : planes[plane].GetTranslation();
    const float facing = Dot(normal, direction);
    // A ray along the plane never meets it: the move is ignored.
    if (std::fabs(facing) < 1e-6f) return false;
    // Solves for the distance at which the ray's offset from the plane is zero. With normal (0, 1,
    // 0), a plane at height 0, an origin at height 10 and a direction falling 0.5 per unit, t =
    // -10 / -0.5 = 20, and 10 - 20 * 0.5 = 0.
    const float t = -Dot(origin - on, normal) / facing;
    *hit = origin + direction * t;
    return true;
}

void znTrackEditor::OnLButtonDown(int x, int y)
{
    flags.Set(ZN_EDITOR_DRAGGING, true);
    flags.Set(ZN_EDITOR_UP_HANDLE, false);
    D3DXVECTOR3 origin, direction, hit;
    if (!track || !ScreenToRay(float(x), float(y), origin, direction, nullptr, &hit, 0)) return;
    // The hit on the plane's current position is where a new point would go if the ray meets
    // neither a handle nor the curve. An appended or inserted point comes back selected with mode
    // -1, so the same press goes on to drag it.
    if (!track->PickHandle(selected, editMode, origin, direction, hit)) {
        MovePlane(0, defaultPos);
        return;
    }
    if (HasSelection()) {
        const znTrackPoint& p = track->points[size_t(selected)];
        MovePlane(0, p.pos);
        if (editMode == 2) {
            flags.Set(ZN_EDITOR_UP_HANDLE, true);
            // The second plane stands across the track's direction at the point, so dragging the
            // up handle swings it around that direction.
            BuildFrameFromDirection(p.dir, &planes[1]);
            MovePlane(1, p.pos);
        }
    }
    RebuildGeometry();
}

void znTrackEditor::OnMouseMove(int x, int y)
{
    // The point is copied below, so the values used for the plane are those from before this move
    // changes the track.
    if (!flags.Test(ZN_EDITOR_DRAGGING) || !HasSelection()) return;
    const znTrackPoint p = track->points[size_t(selected)];
    D3DXVECTOR3 origin, direction, hit, through;
    // The plane keeps its orientation but is taken through the tip being dragged, not through the
    // control point. A tangent tip 30 units above the point would otherwise be projected at the
    // wrong height and jump on the first move.
    const int plane = editMode == 2 ? 1 : 0;
    switch (editMode) {
    case 0:
        through = p.pos - p.tng;
        break;
    case 1:
        through = p.pos + p.tng;
        break;
    case 2:
        through = p.pos + p.up * 10.0f;
        break;
    default:
        through = p.pos;
        break;
    }
    if (!ScreenToRay(float(x), float(y), origin, direction, &through, &hit, plane)) return;
    if (editMode == 0 || editMode == 1)
        track->SetPointTangent(selected, editMode, hit);
    else if (editMode == 2)
        track->SetPointUp(selected, hit);
    else
        track->SetPointPosition(selected, hit);
    RebuildGeometry();
}

void znTrackEditor::SetHandleSize(float size, bool rebuild)
{
    // Written as a negated comparison so that a size that is not a number is refused along with
    // zero and negative ones.
    if (!(size > 0)) return;
    handleSize = size;
    const D3DXVECTOR3 origin(0, 0, 0), z(0, 0, 1);
    OutlineCircle(2 * size, origin, circlePoints, size, z);
    OutlineCylinder(2 * size, origin, D3DXVECTOR3(10, 0, 0), tangentPoints, size, z);
    upHandlePoints = tangentPoints;
    boxPoints.clear();
    OutlineBox(D3DXVECTOR3(12 * size, 6 * size, 3 * size), boxPoints);
    if (rebuild) {
        RebuildGeometry();
        BuildHandleGeometry();
    }
}

void znTrackEditor::BuildHandleGeometry()
{
    if (!device) return;
    Vertices vertices;
    Strips strips;
    // The order fixes the strip indices read below: 0 the large grid, 1 the small one, 2 the box.
    // At handle size 1 they span 500 and 20 units.
    AppendGrid(vertices, strips, 50, 10 * handleSize, kLargeGridColour);
    AppendGrid(vertices, strips, 10, 2 * handleSize, kSmallGridColour);
    Append(vertices, strips, boxPoints, kBoxColour);
    // The buffer is made once, for the grids and the box.
    if (!gridBuffer) {
        IDirect3DVertexBuffer8* made = nullptr;
        if (FAILED(device->CreateVertexBuffer(UINT(vertices.size()) * sizeof(Vertex),
                                              D3DUSAGE_WRITEONLY, kVertexFormat, D3DPOOL_DEFAULT,
                                              &made)) ||
            !made)
            return;
        // The capacity equals the vertex count, so Fill finds enough room and only copies. Later
        // calls with another handle size change the positions but not the grids' vertex counts.
        gridBuffer = made;
        m_GridCapacity = int32_t(vertices.size());
    }
    if (!Fill(device, gridBuffer, m_GridCapacity, vertices)) return;
    gridCounts[0] = strips[0].second;
    gridCounts[1] = strips[1].second;
    m_GridStrips = strips;
}

void znTrackEditor::RebuildGeometry()
{
    if (!track || track->points.empty() || !device) return;
    // The circle is made once around the origin and then shifted to the points as copies, facing
    // along the last picking ray.
    OutlineCircle(2 * handleSize, D3DXVECTOR3(0, 0, 0), circlePoints, handleSize, lastRayDir);

    // Everything is laid out first and the buffer filled with exactly that, so what is written
    // always fits what was counted.
    Vertices vertices;
    Strips strips;
    AppendSamples(vertices, strips, *track, kSampleColour);
    for (int32_t i = 0; i < int32_t(track->points.size()); ++i) {
        const znTrackPoint& p = track->points[size_t(i)];
        const D3DCOLOR colour = i == selected ? kSelectedColour : kPointColour;
        std::vector<D3DXVECTOR3> marker = circlePoints;
        for (D3DXVECTOR3& v : marker) v += p.pos;
        Append(vertices, strips, marker, colour);
        OutlineCylinder(2 * handleSize, p.pos, p.up * (10 * handleSize), upHandlePoints, handleSize,
                        p.dir);
        Append(vertices, strips, upHandlePoints, colour);
    }
    if (track->type == ZN_TRACK_HERMITE && HasSelection()) {
        const znTrackPoint& p = track->points[size_t(selected)];
        // One cylinder covers both handles: with the point at x = 5 and a tangent of 3 it runs
        // from 2 to 8, the two tips PickHandle tests.
        OutlineCylinder(2 * handleSize, p.pos - p.tng, p.tng * 2.0f, tangentPoints, handleSize,
                        lastRayDir);
        Append(vertices, strips, tangentPoints, kTangentColour);
    }
    for (const znTrack::TargetEntry& entry : track->targets)
        if (entry.leadIn) AppendSamples(vertices, strips, *entry.leadIn, kLeadInColour);

    if (!Fill(device, lineBuffer, lineCapacity, vertices)) return;
    // The strips are taken over only after the fill has succeeded, since they index the vertices
    // just written.
    m_LineStrips = strips;
    m_LineCount = int32_t(vertices.size());
}

void znTrackEditor::Draw()
{
    if (!device) return;
    znRenderStateSaver states(device);
    states.SetRenderState(D3DRS_LIGHTING, FALSE);
    states.SetRenderState(D3DRS_ALPHABLENDENABLE, TRUE);
    states.SetRenderState(D3DRS_SRCBLEND, D3DBLEND_SRCALPHA);
    states.SetRenderState(D3DRS_DESTBLEND, D3DBLEND_INVSRCALPHA);
    // Texture, vertex format and stream are set on the device directly, not through the saver, so
    // code that draws afterwards must set its own.
    device->SetTexture(0, nullptr);
    device->SetVertexShader(kVertexFormat);
    auto drawStrips = [this](IDirect3DVertexBuffer8* buffer, const Strips& strips) {
        if (!buffer) return;
        device->SetStreamSource(0, buffer, sizeof(Vertex));
        // A line strip of 203 vertices makes 202 lines, and a strip of one vertex has none to
        // draw.
        for (const auto& [first, count] : strips)
            if (count >= 2) device->DrawPrimitive(D3DPT_LINESTRIP, UINT(first), UINT(count - 1));
    };
    drawStrips(gridBuffer, m_GridStrips);
    drawStrips(lineBuffer, m_LineStrips);
    // A bound stream holds a reference to its buffer; unbinding lets a later Release free it.
    device->SetStreamSource(0, nullptr, 0);
}

bool znTrack::PickHandle(int32_t& selected, int32_t& mode, const D3DXVECTOR3& origin,
                         const D3DXVECTOR3& direction, const D3DXVECTOR3& planeHit)
{
    const float s = editor ? editor->handleSize : 1.0f;
    // With a unit direction, the length of the cross product is the distance from the ray, so this
    // accepts points within 2 units whatever the handle size. An offset of (1, 1, 10) from the
    // origin along z gives 1 + 1 = 2 and is near; (3, 1, 10) gives 10 and is not.
    auto nearRay = [&](const D3DXVECTOR3& p) {
        return LengthSq(CrossProduct(p - origin, direction)) < 4.0f;
    };
    const int32_t n = int32_t(points.size());

    // The handles of the selected point come first.
    mode = -1;
    if (type == ZN_TRACK_HERMITE && ValidPoint(selected)) {
        const znTrackPoint& p = points[size_t(selected)];
        if (nearRay(p.pos + p.tng)) {
            mode = 1;
            return true;
        }
        if (nearRay(p.pos - p.tng)) {
            mode = 0;
            return true;
        }
    }
    // Running from the end lets the later point win where several lie under the ray. A hit on the
    // point itself leaves mode at -1, which drags the position.
    for (int32_t i = n - 1; i >= 0; --i) {
        const znTrackPoint& p = points[size_t(i)];
        if (nearRay(p.pos)) {
            selected = i;
            return true;
        }
        if (nearRay(p.pos + p.up * (10 * s))) {
            selected = i;
            mode = 2;
            return true;
        }
    }

    // A piece of the curve: a new point goes in where the ray passes nearest to it.
    for (int32_t j = 0; j < int32_t(samples.size()); ++j) {
        const znTrackSample& piece = samples[size_t(j)];
        const D3DXVECTOR3 a = piece.pos;
        const D3DXVECTOR3 b = j + 1 < int32_t(samples.size()) ? samples[size_t(j + 1)].pos
                              : IsOpen()                      ? a + piece.dir * piece.length
                                                              : samples.front().pos;
        const D3DXVECTOR3 along = GetNormalized(b - a);
        const D3DXVECTOR3 across = CrossProduct(along, direction);
        if (LengthSq(across) < 1e-8f) continue;
        // The plane holding the ray and the perpendicular common to ray and piece.
        const D3DXVECTOR3 normal = CrossProduct(direction, across);
        // The signs tell on which side of that plane the piece's ends lie; only a piece that
        // crosses it has its closest approach inside. With sa = 3 and sb = -1 the crossing is at 3
        // / 4 of the way from a to b.
        const float sa = Dot(a - origin, normal), sb = Dot(b - origin, normal);
        const bool sides = (sa > 1e-6f && sb < -1e-6f) || (sa < -1e-6f && sb > 1e-6f);
        if (!sides) continue;
        const D3DXVECTOR3 at = a + (b - a) * (sa / (sa - sb));
        if (!nearRay(at)) continue;
        int32_t i, next;
        // The sample index is turned into the control point that starts its span, as the new point
        // must go between two control points and not between samples.
        FindSpan(j, i, next);
        if (i < 0) continue;
        znTrackPoint inserted(at, D3DXVECTOR3(0, 0, 0));
        // The direction has unit length, so 0.3 of it falls below the minimum at ordinary handle
        // sizes and the tangent comes out 20 * s long.
        if (type == ZN_TRACK_HERMITE) inserted.tng = AtLeastHandleLength(along * 0.3f, s);
        // The new ratio is the mean of its neighbours, 1 and 2 giving 1.5. After the last point a
        // closed track wraps to the first, while an open one uses the same point twice. The
        // neighbours are read before the insert shifts them.
        const float after = i + 1 < n   ? points[size_t(i + 1)].speed_ratio
                            : !IsOpen() ? points[0].speed_ratio
                                        : points[size_t(i)].speed_ratio;
        inserted.speed_ratio = (points[size_t(i)].speed_ratio + after) * 0.5f;
        points.insert(points.begin() + i + 1, inserted);
        selected = i + 1;
        Rebuild();
        return true;
    }

    // Beside the curve: a new point at the plane hit.
    if (type == ZN_TRACK_HERMITE) {
        if (n > 0) {
            // The old last point and the new one share this tangent, replacing the one the old
            // point had. At s = 1, a hit 100 units away gives length 30; one 10 units away gives
            // 3, which is raised to 20.
            const D3DXVECTOR3 t = AtLeastHandleLength((planeHit - points.back().pos) * 0.3f, s);
            points.back().tng = t;
            points.emplace_back(planeHit, t);
            selected = n;
            Rebuild();
        } else {
            points.emplace_back(planeHit, D3DXVECTOR3(0, 0, 0));
            selected = 0;
        }
        return true;
    }
    if (type == ZN_TRACK_CATMULL_ROM) {
        points.emplace_back(planeHit, D3DXVECTOR3(0, 0, 0));
        selected = n;
        // A single point makes no curve, so sampling waits for the second.
        if (points.size() >= 2) Rebuild();
        return true;
    }
    return false;
}
