// The track editor on a real device: window messages pick, insert, append and drag points; the
// line geometry is counted exactly and drawn.
#include "tests/platform/d3d8/d3d_fixture.h"

#include <gtest/gtest.h>

#include <cmath>

#include "engine/effects/track.h"
#include "engine/effects/track_editor.h"
#include "tests/engine/effects/track_fixtures.h"

using zn::test::MakeTrack;
using zn::test::V;

namespace {

constexpr int kWidth = 320, kHeight = 240;

class TrackEditor : public testing::Test {
protected:
    TrackEditor() : window(kWidth, kHeight), editor(nullptr) {}

    void SetUp() override
    {
        ASSERT_NE(window.device, nullptr);
        // Looking straight down on the x-z plane from 100 above, x to the right, z up the screen.
        D3DXMATRIX world, view, projection;
        D3DXMatrixIdentity(&world);
        const D3DXVECTOR3 eye(0, 100, 0), at(0, 0, 0), up(0, 0, 1);
        D3DXMatrixLookAtLH(&view, &eye, &at, &up);
        D3DXMatrixPerspectiveFovLH(&projection, 1.0f, float(kWidth) / kHeight, 1, 1000);
        window.device->SetTransform(D3DTS_WORLD, &world);
        window.device->SetTransform(D3DTS_VIEW, &view);
        window.device->SetTransform(D3DTS_PROJECTION, &projection);
        m_Camera = world * view * projection;

        track = MakeTrack({V(-40, 0, 0), V(40, 0, 0)}, true, ZN_TRACK_HERMITE);
        track->points[0].tng = track->points[1].tng = V(80, 0, 0);  // a straight line
        track->points[0].speed_ratio = 1;
        track->points[1].speed_ratio = 3;
        track->Rebuild();
        editor.SetDevice(window.device);
        editor.SetTrack(track.Get());
        editor.SetActive(true);
    }
    void TearDown() override
    {
        editor.SetTrack(nullptr);
        editor.ReleaseDevice();
    }

    // The pixel a world point shows at, as the low and high words of a mouse message.
    LPARAM At(const D3DXVECTOR3& p) const
    {
        D3DXVECTOR3 s;
        D3DXVec3TransformCoord(&s, &p, &m_Camera);
        const int x = int(std::lround((s.x + 1) * 0.5f * kWidth));
        const int y = int(std::lround((1 - s.y) * 0.5f * kHeight));
        return MAKELPARAM(x, y);
    }
    void Send(UINT message, WPARAM wParam = 0, LPARAM lParam = 0)
    {
        znTrackEditor::HandleMessage(&editor, window.hwnd, message, wParam, lParam);
    }

    zn::test::D3DWindow window;
    znTrackEditor editor;
    znRefPtr<znTrack> track;
    D3DXMATRIX m_Camera;
};

void ExpectNear(const D3DXVECTOR3& a, const D3DXVECTOR3& b, float eps)
{
    EXPECT_NEAR(a.x, b.x, eps);
    EXPECT_NEAR(a.y, b.y, eps);
    EXPECT_NEAR(a.z, b.z, eps);
}

}  // namespace

TEST_F(TrackEditor, AClickOnTheCurveInsertsAPointThatADragMoves)
{
    Send(WM_LBUTTONDOWN, MK_LBUTTON, At(V(0, 0, 0)));
    ASSERT_EQ(track->points.size(), 3u);
    EXPECT_EQ(editor.selected, 1);
    const znTrackPoint& inserted = track->points[1];
    ExpectNear(inserted.pos, V(0, 0, 0), 0.5f);
    EXPECT_FLOAT_EQ(inserted.speed_ratio, 2);  // the mean of its neighbours
    ExpectNear(inserted.tng, V(20, 0, 0), 1e-3f);  // 0.3 along the piece, grown to 20
    EXPECT_TRUE(editor.flags.Test(ZN_EDITOR_DRAGGING));

    Send(WM_MOUSEMOVE, MK_LBUTTON, At(V(10, 0, 20)));
    ExpectNear(track->points[1].pos, V(10, 0, 20), 0.5f);
    EXPECT_GT(track->samples.size(), 2u);  // the curve now bends through it

    Send(WM_LBUTTONUP, 0, At(V(10, 0, 20)));
    Send(WM_MOUSEMOVE, 0, At(V(-10, 0, -20)));
    ExpectNear(track->points[1].pos, V(10, 0, 20), 0.5f);  // no longer dragging
}

TEST_F(TrackEditor, AClickBesideTheCurveAppendsAPointWithTangentsTowardsIt)
{
    Send(WM_LBUTTONDOWN, MK_LBUTTON, At(V(40, 0, 40)));
    ASSERT_EQ(track->points.size(), 3u);
    EXPECT_EQ(editor.selected, 2);
    ExpectNear(track->points[2].pos, V(40, 0, 40), 0.5f);
    // From the old last point to the click: 0.3 of 40 is 12, grown to 20.
    ExpectNear(track->points[1].tng, V(0, 0, 20), 0.1f);
    ExpectNear(track->points[2].tng, V(0, 0, 20), 0.1f);

    // A click on a point selects it; dragging its outgoing handle sets its tangent.
    Send(WM_LBUTTONUP);
    Send(WM_LBUTTONDOWN, MK_LBUTTON, At(V(-40, 0, 0)));
    EXPECT_EQ(track->points.size(), 3u);
    EXPECT_EQ(editor.selected, 0);
    Send(WM_LBUTTONUP);
    Send(WM_LBUTTONDOWN, MK_LBUTTON, At(V(40, 0, 0)));  // its handle at pos + tng
    EXPECT_EQ(editor.selected, 0);
    EXPECT_EQ(editor.editMode, 1);
    Send(WM_MOUSEMOVE, MK_LBUTTON, At(V(-40, 0, 30)));
    ExpectNear(track->points[0].tng, V(0, 0, 30), 0.5f);
}

TEST_F(TrackEditor, ShiftStandsTheDragPlaneUpAndDeleteRemovesTheSelection)
{
    Send(WM_KEYDOWN, VK_DELETE);  // nothing selected: nothing happens
    EXPECT_EQ(track->points.size(), 2u);

    Send(WM_LBUTTONDOWN, MK_LBUTTON, At(V(40, 0, 0)));
    ASSERT_EQ(editor.selected, 1);
    Send(WM_KEYDOWN, VK_SHIFT);
    EXPECT_TRUE(editor.flags.Test(ZN_EDITOR_VERTICAL_PLANE));
    ExpectNear(editor.planes[0].GetRow(1), V(0, 0, 1), 1e-6f);
    ExpectNear(editor.planes[0].GetTranslation(), V(40, 0, 0), 1e-6f);
    // Pressed again without a release: nothing changes.
    editor.planes[0].SetTranslation(V(1, 2, 3));
    Send(WM_KEYDOWN, VK_SHIFT);
    ExpectNear(editor.planes[0].GetTranslation(), V(1, 2, 3), 1e-6f);
    editor.planes[0].SetTranslation(V(40, 0, 0));

    // Straight down the view the ray runs along the upright plane: it meets it nowhere, and the
    // point stays where it is.
    Send(WM_MOUSEMOVE, MK_LBUTTON, MAKELPARAM(kWidth / 2, kHeight / 2));
    ExpectNear(track->points[1].pos, V(40, 0, 0), 1e-4f);
    EXPECT_TRUE(std::isfinite(track->points[1].pos.x));

    Send(WM_KEYUP, VK_SHIFT);
    EXPECT_FALSE(editor.flags.Test(ZN_EDITOR_VERTICAL_PLANE));
    ExpectNear(editor.planes[0].GetRow(1), V(0, 1, 0), 1e-6f);

    Send(WM_KEYDOWN, VK_DELETE);
    EXPECT_EQ(track->points.size(), 1u);
    EXPECT_EQ(editor.selected, -1);
}

TEST_F(TrackEditor, NothingHappensWhileInactiveOrRunning)
{
    editor.SetActive(false);
    Send(WM_LBUTTONDOWN, MK_LBUTTON, At(V(0, 0, 0)));
    EXPECT_EQ(track->points.size(), 2u);
    editor.SetActive(true);
    track->flags.Set(ZN_TRACK_RUNNING, true);
    Send(WM_LBUTTONDOWN, MK_LBUTTON, At(V(0, 0, 0)));
    EXPECT_EQ(track->points.size(), 2u);
    EXPECT_FALSE(editor.flags.Test(ZN_EDITOR_DRAGGING));
}

TEST_F(TrackEditor, TheGeometryHoldsExactlyWhatIsDrawnAndGrowsForMore)
{
    // Samples and the end of the last piece; per point a marker and an up handle.
    const auto expected = [this]() {
        size_t n = track->samples.size() + 1;
        n += track->points.size() * (editor.circlePoints.size() + 20);
        if (editor.selected >= 0) n += 20;  // the tangent handles of the selected point
        return int32_t(n);
    };
    EXPECT_EQ(editor.circlePoints.size(), 15u);
    EXPECT_EQ(editor.LineVertexCount(), expected());
    EXPECT_EQ(editor.gridCounts[0], 203);
    EXPECT_EQ(editor.gridCounts[1], 43);
    // The track in green, drawn through the device.
    window.device->Clear(0, nullptr, D3DCLEAR_TARGET | D3DCLEAR_ZBUFFER, 0xFF000000, 1, 0);
    window.device->BeginScene();
    editor.Draw();
    window.device->EndScene();
    const LPARAM spot = At(V(-20, 0, 0));
    bool green = false;
    for (int dy = -1; dy <= 1; ++dy)
        for (int dx = -1; dx <= 1; ++dx) {
            const D3DCOLOR c = window.Pixel(UINT(LOWORD(spot) + dx), UINT(HIWORD(spot) + dy));
            green |= ((c >> 8) & 0xFF) > 200 && ((c >> 16) & 0xFF) < 80;
        }
    EXPECT_TRUE(green);

    const int32_t first = editor.lineCapacity;
    for (int i = 0; i < 12; ++i) {
        Send(WM_LBUTTONDOWN, MK_LBUTTON, At(V(-60 + 10 * float(i), 0, 40 - 10 * float(i % 2))));
        Send(WM_LBUTTONUP);
        ASSERT_EQ(editor.LineVertexCount(), expected()) << i;
        ASSERT_LE(editor.LineVertexCount(), editor.lineCapacity) << i;
    }
    EXPECT_GT(editor.lineCapacity, first);
    EXPECT_GE(track->points.size(), 12u);

    // Device loss takes the buffers; the device coming back rebuilds both.
    editor.ReleaseDevice();
    EXPECT_EQ(editor.lineBuffer, nullptr);
    EXPECT_EQ(editor.gridBuffer, nullptr);
    editor.SetDevice(window.device);
    EXPECT_NE(editor.lineBuffer, nullptr);
    EXPECT_EQ(editor.LineVertexCount(), expected());
}
