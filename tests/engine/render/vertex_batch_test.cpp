#include <gtest/gtest.h>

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
    batch.Append(data.data(), 1048576 / 16);
    EXPECT_EQ(batch.capacity, 1048576u) << "exactly full";
    batch.Append(data.data(), 1);
    EXPECT_EQ(batch.capacity, 1572864u);
    EXPECT_EQ(batch.usedSize, 1048576u + 16u);

    CVertexBatch second(kGfxFvfPosDiffuse, nullptr, 2, 0);
    second.Append(data.data(), 2000000 / 16);
    EXPECT_EQ(second.capacity, 2359296u) << "grown twice";
    EXPECT_EQ(second.usedSize, 2000000u);

    CVertexBatch fixed(kGfxFvfPosDiffuse, nullptr, 2, 0);
    fixed.growthAllowed = 0;
    fixed.Append(data.data(), 1048576 / 16 + 1);
    EXPECT_EQ(fixed.usedSize, 0u) << "dropped";
    fixed.growthAllowed = 1;
}

TEST_F(VertexBatchTest, UploadsTheCommittedVerticesOncePerFrame) {
    CVertexBatch batch(kGfxFvfPosDiffuseTex, nullptr, 3, 0);
    EXPECT_EQ(renderer->vertexBatches->GetCount(), 1);
    std::vector<uint8_t> data(24 * 6, 9);
    batch.Append(data.data(), 6);
    batch.Commit();
    batch.Upload();
    CRenderMesh* mesh = batch.GetMesh();
    EXPECT_EQ(mesh->triangleCount, 2u);
    ASSERT_NE(mesh->vertexBuffer, nullptr);
    auto* buffer = static_cast<GfxNullVertexBuffer*>(mesh->vertexBuffer);
    EXPECT_EQ(buffer->bytes[24 * 6 - 1], 9);
    const uint32_t locks = buffer->lockCount;
    batch.Upload();
    EXPECT_EQ(buffer->lockCount, locks) << "not dirty: nothing uploaded";

    batch.Reset();
    batch.Commit();
    EXPECT_EQ(mesh->triangleCount, 0u) << "an empty commit draws nothing";
    batch.Upload();
    EXPECT_EQ(mesh->triangleCount, 0u);
}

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
