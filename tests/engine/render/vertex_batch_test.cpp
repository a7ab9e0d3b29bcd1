/*
 * Fills vertex batches and checks what reaches the mesh and the device's vertex buffer. Vertices
 * either go through Append into the batch's own memory, to be copied by Upload, or are written
 * straight into the locked device buffer that ReserveInDevice hands out. On both paths Commit
 * fixes the vertices to be drawn and Reset starts the next fill. The null device's bytes, lock
 * count and lock state show which path was taken.
 */
#include <gtest/gtest.h>

#include <cstring>
#include <vector>

#include "engine/render/render_mesh.h"
#include "engine/render/vertex_batch.h"
#include "tests/engine/render/render_fixture.h"

namespace {

class VertexBatchTest : public RenderTest {
protected:
    void SetUp() override {
        RenderTest::SetUp();
        StartRenderer();
    }
};

TEST_F(VertexBatchTest, GrowsByHalfUntilTheDataFits) {
    CVertexBatch batch(kGfxFvfPosDiffuse, nullptr, 2, 0);
    EXPECT_EQ(batch.stride, 16u);
    EXPECT_EQ(batch.capacity, 1048576u);
    std::vector<uint8_t> data(2000000, 1);
    // 1048576 / 16 = 65536 vertices of 16 bytes fill the capacity to the last byte, which must not
    // make it grow.
    batch.Append(data.data(), 1048576 / 16);
    EXPECT_EQ(batch.capacity, 1048576u) << "exactly full";
    batch.Append(data.data(), 1);
    EXPECT_EQ(batch.capacity, 1572864u);
    EXPECT_EQ(batch.usedSize, 1048576u + 16u);

    CVertexBatch second(kGfxFvfPosDiffuse, nullptr, 2, 0);
    second.Append(data.data(), 2000000 / 16);
    // 2000000 bytes exceed 1572864, the first step of half as much again, so a second step leads
    // to 2359296.
    EXPECT_EQ(second.capacity, 2359296u) << "grown twice";
    EXPECT_EQ(second.usedSize, 2000000u);

    CVertexBatch fixed(kGfxFvfPosDiffuse, nullptr, 2, 0);
    fixed.growthAllowed = 0;
    fixed.Append(data.data(), 1048576 / 16 + 1);
    // 65537 vertices are one too many. The whole append is refused, not just the vertex that does
    // not fit.
    EXPECT_EQ(fixed.usedSize, 0u) << "dropped";
    fixed.growthAllowed = 1;
}

TEST_F(VertexBatchTest, UploadsTheCommittedVerticesOncePerFrame) {
    CVertexBatch batch(kGfxFvfPosDiffuseTex, nullptr, 3, 0);
    // Constructing a batch enters it in the renderer's list.
    EXPECT_EQ(renderer->vertexBatches->GetCount(), 1);
    std::vector<uint8_t> data(24 * 6, 9);
    batch.Append(data.data(), 6);
    batch.Commit();
    batch.Upload();
    CRenderMesh* mesh = batch.GetMesh();
    EXPECT_EQ(mesh->triangleCount, 2u);
    ASSERT_NE(mesh->vertexBuffer, nullptr);
    auto* buffer = static_cast<GfxNullVertexBuffer*>(mesh->vertexBuffer);
    // Six vertices of 24 bytes end at byte 143, so this checks the last byte copied.
    EXPECT_EQ(buffer->bytes[24 * 6 - 1], 9);
    const uint32_t locks = buffer->lockCount;
    batch.Upload();
    EXPECT_EQ(buffer->lockCount, locks) << "not dirty: nothing uploaded";

    batch.Reset();
    batch.Commit();
    // Committing after a reset has to clear the mesh's count, or the two triangles of the previous
    // fill would still be drawn.
    EXPECT_EQ(mesh->triangleCount, 0u) << "an empty commit draws nothing";
    batch.Upload();
    EXPECT_EQ(mesh->triangleCount, 0u);
}

// Vertices built in the device's buffer are drawn from there: one lock, no
// copy at the upload, and the batch's own buffer keeps nothing of them.
TEST_F(VertexBatchTest, VerticesBuiltInTheDevicesBufferAreNotCopiedAgain) {
    CVertexBatch batch(kGfxFvfPosDiffuse, nullptr, 2, 0);
    CRenderMesh* mesh = batch.GetMesh();
    // ASSERT_NE needs a function returning void, and on failure it leaves just this lambda; the
    // test itself goes on.
    auto fill = [](void* at, uint32_t vertices, uint8_t value) {
        ASSERT_NE(at, nullptr);
        std::memset(at, value, size_t(vertices) * 16);
    };
    fill(batch.ReserveInDevice(6), 6, 7);
    // Reserving already counts the vertices: 6 * 16 = 96 bytes, before anything is committed.
    EXPECT_EQ(batch.usedSize, 96u);
    batch.Commit();
    EXPECT_EQ(batch.committedInDevice, 1u);
    EXPECT_EQ(mesh->triangleCount, 2u) << "drawable before the upload";
    ASSERT_NE(mesh->vertexBuffer, nullptr);
    auto* buffer = static_cast<GfxNullVertexBuffer*>(mesh->vertexBuffer);
    EXPECT_EQ(buffer->bytes[0], 7);
    EXPECT_EQ(buffer->bytes[95], 7);
    EXPECT_EQ(buffer->locked, false) << "the commit unlocks";
    const uint32_t locks = buffer->lockCount;
    // Marking the batch dirty forces the question: an upload that ignored committedInDevice would
    // copy the batch's own buffer, which does not hold these vertices, over them.
    batch.MarkDirty();
    batch.Upload();
    EXPECT_EQ(buffer->lockCount, locks) << "nothing copied over what is there";
    EXPECT_EQ(buffer->bytes[0], 7);

    // Not right after a reset, or a batch that may not grow: its own buffer.
    batch.Reset();
    batch.Append(std::vector<uint8_t>(48, 3).data(), 3);
    // Three vertices are already in the batch's own memory, so the reserved ones must join them at
    // byte 48. A single fill cannot be divided between the two buffers.
    fill(batch.ReserveInDevice(3), 3, 4);
    EXPECT_EQ(batch.buffer[0], 3);
    EXPECT_EQ(batch.buffer[48], 4);
    batch.Commit();
    EXPECT_EQ(batch.committedInDevice, 0u);
    batch.Upload();
    EXPECT_EQ(buffer->bytes[0], 3) << "uploaded as an appended batch";
    EXPECT_EQ(buffer->bytes[95], 4);
    EXPECT_EQ(mesh->triangleCount, 2u);
    batch.growthAllowed = 0;
    batch.Reset();
    fill(batch.ReserveInDevice(3), 3, 5);
    EXPECT_EQ(batch.buffer[0], 5);
    batch.growthAllowed = 1;
    batch.Reset();

    // More than the device's buffer holds: a larger one is made for them.
    fill(batch.ReserveInDevice(30000), 30000, 8);
    batch.Commit();
    // The pointer is read from the mesh again because a larger buffer has taken the place of the
    // earlier one, so the old variable must not be used from here on.
    ASSERT_NE(mesh->vertexBuffer, nullptr);
    // 30000 vertices of 16 bytes need 480000 bytes and form 10000 triangles.
    EXPECT_GE(mesh->vertexBuffer->GetDesc().length, 480000u);
    EXPECT_EQ(static_cast<GfxNullVertexBuffer*>(mesh->vertexBuffer)->bytes[479999], 8);
    EXPECT_EQ(mesh->triangleCount, 10000u);

    // A reset before the commit lets the buffer go: the next fill locks it
    // again, and until that commits nothing is drawn from half-written bytes.
    batch.Reset();
    fill(batch.ReserveInDevice(3), 3, 9);
    EXPECT_EQ(batch.lockedInDevice, 1u);
    // Resetting in the middle of a fill must unlock the device buffer and take back the reserved
    // size, although no commit took place.
    batch.Reset();
    EXPECT_EQ(static_cast<GfxNullVertexBuffer*>(mesh->vertexBuffer)->locked, false);
    EXPECT_EQ(mesh->triangleCount, 0u);
    EXPECT_EQ(batch.usedSize, 0u);
    fill(batch.ReserveInDevice(6), 6, 10);
    batch.Commit();
    EXPECT_EQ(batch.committedInDevice, 1u);
    EXPECT_EQ(mesh->triangleCount, 2u);
    EXPECT_EQ(static_cast<GfxNullVertexBuffer*>(mesh->vertexBuffer)->bytes[95], 10);

    // An empty commit draws nothing.
    batch.Reset();
    // A request for no vertices gives null, so callers must check the pointer before writing.
    EXPECT_EQ(batch.ReserveInDevice(0), nullptr);
    batch.Commit();
    EXPECT_EQ(mesh->triangleCount, 0u);
}

// A format the batch does not know gives a stride of 0, so no vertex has a size. Append, Commit
// and Upload must all pass through quietly and leave nothing to draw.
TEST_F(VertexBatchTest, AnUnknownFormatTakesNothing) {
    CVertexBatch batch(12345, nullptr, 0, 0);
    EXPECT_EQ(batch.stride, 0u);
    const uint8_t data[64] = {};
    batch.Append(data, 2);
    batch.Commit();
    batch.Upload();
    EXPECT_EQ(batch.usedSize, 0u);
    EXPECT_EQ(batch.GetMesh()->triangleCount, 0u);
}

}  // namespace
