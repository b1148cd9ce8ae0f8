// The render-state saver, the vertex batch and the atlas grid on the real device.
#include <gtest/gtest.h>

#include <utility>
#include <vector>

#include "engine/core/d3d_utils.h"
#include "tests/platform/d3d8/d3d_fixture.h"

namespace {

using zn::test::D3DWindow;
using zn::test::kScreenFvf;
using zn::test::ScreenVertex;

// The saver must remember a state only at its first change. Recording the second one as well could
// bring back SRCALPHA instead of the device default. The inner block ends before the checks
// because the destructor does the restoring.
TEST(RenderStateSaver, RestoresTheValueBeforeTheFirstChange)
{
    D3DWindow w;
    ASSERT_NE(w.device, nullptr);
    IDirect3DDevice8* d = w.device;
    {
        znRenderStateSaver saver(d);
        saver.SetRenderState(D3DRS_SRCBLEND, D3DBLEND_SRCALPHA);
        saver.SetRenderState(D3DRS_SRCBLEND, D3DBLEND_ZERO);
        saver.SetTextureStageState(0, D3DTSS_COLOROP, D3DTOP_SELECTARG2);
        saver.SetTextureStageState(0, D3DTSS_COLOROP, D3DTOP_ADD);
        DWORD v = 0;
        d->GetRenderState(D3DRS_SRCBLEND, &v);
        EXPECT_EQ(v, (DWORD)D3DBLEND_ZERO);
    }
    DWORD v = 0;
    d->GetRenderState(D3DRS_SRCBLEND, &v);
    // ONE and MODULATE are the Direct3D defaults for these two states on a fresh device.
    EXPECT_EQ(v, (DWORD)D3DBLEND_ONE);
    d->GetTextureStageState(0, D3DTSS_COLOROP, &v);
    EXPECT_EQ(v, (DWORD)D3DTOP_MODULATE);
    znRenderStateSaver none(nullptr);
    none.SetRenderState(D3DRS_ZENABLE, 0);  // no device: nothing to record or set
    none.Restore();
}

TEST(BatchEntry, PrimitiveCountOfEachType)
{
    // Lists divide: 6 / 2 = 3 lines, 6 / 3 = 2 triangles. Strips and fans subtract: 6 - 1 = 5
    // lines, 6 - 2 = 4 triangles. Too few vertices give 0, never a negative count, and point lists
    // count as 0.
    struct Case {
        D3DPRIMITIVETYPE type;
        int count, primitives;
    } cases[] = {{D3DPT_LINELIST, 6, 3},      {D3DPT_LINESTRIP, 6, 5},   {D3DPT_TRIANGLELIST, 6, 2},
                 {D3DPT_TRIANGLESTRIP, 6, 4}, {D3DPT_TRIANGLEFAN, 6, 4}, {D3DPT_POINTLIST, 6, 0},
                 {D3DPT_TRIANGLESTRIP, 1, 0}, {D3DPT_LINESTRIP, 0, 0}};
    for (const Case& c : cases) {
        znBatchEntry e{nullptr, 0, c.count, c.type, nullptr, nullptr};
        EXPECT_EQ(e.PrimitiveCount(), c.primitives) << c.type << " " << c.count;
    }
}

struct Trace {
    IDirect3DTexture8* swapTo = nullptr;  // bound after each draw, to see whether the next rebinds
    std::vector<std::pair<IDirect3DBaseTexture8*, int>> calls;
};

// Draw callback that the batch runs twice per drawn entry, with before 1 and then 0. It logs the
// texture bound at stage 0 each time.
void Record(IDirect3DDevice8* device, int before, void* user)
{
    auto* trace = static_cast<Trace*>(user);
    IDirect3DBaseTexture8* bound = nullptr;
    device->GetTexture(0, &bound);
    // GetTexture adds a reference. It is dropped at once because the logged pointer is only
    // compared, not used.
    if (bound) bound->Release();
    trace->calls.push_back({bound, before});
    // Changing the binding behind the batch's back shows whether the next entry sets its texture
    // again or relies on the previous one.
    if (!before && trace->swapTo) device->SetTexture(0, trace->swapTo);
}

class BatchTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        ASSERT_NE(w.device, nullptr);
        // The limit of 64 vertices is what the allocation test fills up and then exceeds.
        ASSERT_EQ(batch.Create(w.device, kScreenFvf, sizeof(ScreenVertex), 64), D3D_OK);
        w.device->SetRenderState(D3DRS_LIGHTING, FALSE);
        w.device->Clear(0, nullptr, D3DCLEAR_TARGET | D3DCLEAR_ZBUFFER, 0xFF000000, 1.f, 0);
    }
    // Writes two triangles, so at must have room for six vertices. Both run clockwise on screen,
    // which the default culling keeps.
    void Quad(void* at, float x0, float y0, float x1, float y1, D3DCOLOR c)
    {
        auto* v = static_cast<ScreenVertex*>(at);
        v[0] = {x0, y0, 0.5f, 1, c, 0, 0};
        v[1] = {x1, y0, 0.5f, 1, c, 1, 0};
        v[2] = {x0, y1, 0.5f, 1, c, 0, 1};
        v[3] = {x1, y0, 0.5f, 1, c, 1, 0};
        v[4] = {x1, y1, 0.5f, 1, c, 1, 1};
        v[5] = {x0, y1, 0.5f, 1, c, 0, 1};
    }
    // Declared before the batch so that it is destroyed after it: the batch's buffer goes while
    // the device is still alive.
    D3DWindow w;
    znVertexBatch batch;
};

TEST_F(BatchTest, DrawsEntriesInOrderAndSetsARepeatedTextureOnce)
{
    IDirect3DTexture8 *a = nullptr, *other = nullptr;
    w.device->CreateTexture(4, 4, 1, 0, D3DFMT_A8R8G8B8, D3DPOOL_MANAGED, &a);
    w.device->CreateTexture(4, 4, 1, 0, D3DFMT_A8R8G8B8, D3DPOOL_MANAGED, &other);
    Trace trace;
    trace.swapTo = other;
    ASSERT_TRUE(batch.Begin(false));
    Quad(batch.AllocateDraw(6, D3DPT_TRIANGLELIST, nullptr, Record, &trace), 0, 0, 8, 8,
         0xFFFF0000);
    // A point list still gets memory and an entry, but with 0 primitives Flush neither draws it
    // nor runs its callback.
    EXPECT_NE(batch.AllocateDraw(6, D3DPT_POINTLIST, a, Record, &trace), nullptr);
    Quad(batch.AllocateDraw(6, D3DPT_TRIANGLELIST, a, Record, &trace), 8, 0, 16, 8, 0xFF00FF00);
    Quad(batch.AllocateDraw(6, D3DPT_TRIANGLELIST, a, Record, &trace), 16, 0, 24, 8, 0xFF0000FF);
    EXPECT_EQ(batch.GetEntries().size(), 4u);
    batch.Flush(false);
    // The point list is skipped; the second entry with texture a finds the swapped texture bound.
    const std::vector<std::pair<IDirect3DBaseTexture8*, int>> want = {
        {nullptr, 1}, {nullptr, 0}, {a, 1}, {a, 0}, {other, 1}, {other, 0}};
    EXPECT_EQ(trace.calls, want);
    EXPECT_EQ(w.Pixel(4, 4), 0xFFFF0000u);
    a->Release();
    other->Release();
}

TEST_F(BatchTest, PutsTheCallersStreamBackWithExactReferences)
{
    IDirect3DVertexBuffer8* mine = nullptr;
    w.device->CreateVertexBuffer(32 * 10, 0, 0x112, D3DPOOL_MANAGED, &mine);
    w.device->SetStreamSource(0, mine, 32);
    w.device->SetVertexShader(0x112);
    ASSERT_TRUE(batch.Begin(false));
    Quad(batch.AllocateDraw(6, D3DPT_TRIANGLELIST, nullptr, nullptr, nullptr), 0, 0, 8, 8,
         0xFFFFFFFF);
    batch.Flush(false);
    IDirect3DVertexBuffer8* got = nullptr;
    UINT stride = 0;
    w.device->GetStreamSource(0, &got, &stride);
    EXPECT_EQ(got, mine);
    EXPECT_EQ(stride, 32u);
    DWORD shader = 0;
    w.device->GetVertexShader(&shader);
    EXPECT_EQ(shader, 0x112u);
    // GetStreamSource added a reference, which must go first for the final Release to reach 0. A
    // batch that saved the stream and did not release it would show up here.
    got->Release();
    EXPECT_EQ(mine->Release(), 0u);  // nothing kept a reference behind
}

TEST_F(BatchTest, AllocationLimitsTrimAndGrowth)
{
    ASSERT_TRUE(batch.Begin(false));
    // The first argument reserves vertices and the second is how many to draw. A refused request
    // returns null and adds no entry.
    EXPECT_EQ(batch.Allocate(0, 0, D3DPT_TRIANGLELIST, nullptr, nullptr, nullptr), nullptr);
    EXPECT_EQ(batch.Allocate(-3, 3, D3DPT_TRIANGLELIST, nullptr, nullptr, nullptr), nullptr);
    EXPECT_EQ(batch.Allocate(6, 0, D3DPT_TRIANGLELIST, nullptr, nullptr, nullptr), nullptr);
    // A draw of more vertices than reserved would read what the next caller writes.
    EXPECT_EQ(batch.Allocate(6, 9, D3DPT_TRIANGLELIST, nullptr, nullptr, nullptr), nullptr);
    EXPECT_TRUE(batch.GetEntries().empty());
    // A negative draw count is taken by its size, so -6 draws 6.
    ASSERT_NE(batch.Allocate(6, -6, D3DPT_TRIANGLELIST, nullptr, nullptr, nullptr), nullptr);
    EXPECT_EQ(batch.GetEntries().back().count, 6);
    EXPECT_EQ(batch.GetEntries().back().PrimitiveCount(), 2);
    batch.TrimLastEntry(3);
    EXPECT_EQ(batch.GetEntries().back().PrimitiveCount(), 1);
    // Trimming can only shorten: 5 is more than the 3 vertices left, so the entry stays as it is.
    batch.TrimLastEntry(5);
    EXPECT_EQ(batch.GetEntries().back().count, 3);

    // Filling the buffer flushes and starts again at its beginning.
    ASSERT_NE(batch.AllocateDraw(54, D3DPT_TRIANGLELIST, nullptr, nullptr, nullptr), nullptr);
    // 6 + 54: the trimmed vertices still count as written, since trimming does not hand their
    // space back.
    EXPECT_EQ(batch.GetWritten(), 60);
    // 60 + 6 would pass 64, so the earlier entries are drawn first and the count restarts at 6.
    ASSERT_NE(batch.AllocateDraw(6, D3DPT_TRIANGLELIST, nullptr, nullptr, nullptr), nullptr);
    EXPECT_EQ(batch.GetWritten(), 6);
    // More than the capacity grows the buffer to that number + 100.
    void* big = batch.AllocateDraw(300, D3DPT_TRIANGLELIST, nullptr, nullptr, nullptr);
    ASSERT_NE(big, nullptr);
    EXPECT_EQ(batch.GetCapacity(), 400u);
    EXPECT_EQ(batch.GetWritten(), 300);
    batch.Flush(false);

    // A vertex count whose byte size wraps past 32 bits is refused, not made a tiny buffer.
    const UINT wrapping = UINT32_MAX / sizeof(ScreenVertex) + 2;
    EXPECT_EQ(batch.Create(w.device, kScreenFvf, sizeof(ScreenVertex), wrapping),
              D3DERR_INVALIDCALL);
    // The failed Create also gives up the earlier buffer of 400, so no stale capacity or pointer
    // remains.
    EXPECT_EQ(batch.GetCapacity(), 0u);
    EXPECT_EQ(batch.GetBuffer(), nullptr);
}

TEST(AtlasGrid, SideRowsAndColumns)
{
    struct Case {
        // The side is the smallest power of two from 2 up whose grid holds count cells. At 10 x
        // 12, side 64 gives 6 columns by 5 rows, exactly 30; 40 cells need 128. A cell 33 wide
        // does not fit in 32, so one cell takes 64.
        int w, h, count, side, rows, cols;
    } cases[] = {{10, 12, 30, 64, 5, 6},
                 {10, 12, 40, 128, 10, 12},
                 {1, 1, 1, 2, 2, 2},
                 {33, 8, 1, 64, 8, 1}};
    for (const Case& c : cases) {
        int side = 0, rows = 0, cols = 0;
        ComputeAtlasGrid(c.w, c.h, c.count, &side, &rows, &cols);
        EXPECT_EQ(side, c.side);
        EXPECT_EQ(rows, c.rows);
        EXPECT_EQ(cols, c.cols);
    }
    int side = -1, rows = -1, cols = -1;
    ComputeAtlasGrid(0, 12, 5, &side, &rows, &cols);
    // A zero cell width returns before side is written, which also avoids dividing by it.
    EXPECT_EQ(side, -1);
}

}  // namespace
