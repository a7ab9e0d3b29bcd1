/*
 * Checks how a render mesh gets and fills its vertex storage, and the sprites and spheres built on
 * top of it. Space is reserved with EnsureCapacity before Upload writes to it; a KeepCopy mesh
 * holds the data in system memory until SyncCopy makes the device buffer, while Dynamic and Static
 * meshes get theirs at once. Sprites take their quad from a texture or from a text description,
 * and spheres are generated. The tests read vertices back as raw bytes, so they depend on the
 * exact vertex layouts.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <cstring>

#include "engine/render/render_mesh.h"
#include "engine/render/texture.h"
#include "tests/engine/render/render_fixture.h"

namespace {

class RenderMeshTest : public RenderTest {
protected:
    void SetUp() override {
        RenderTest::SetUp();
        // Makes a first line of 1100 characters for long.txt, which the loader must refuse.
        std::string longName(1100, 'x');
        // A description has four lines: texture name, rectangle as left, top, right, bottom, pivot
        // in the same pixels, and a blend keyword. One of them uses CR LF line ends and the others
        // LF, so both must parse.
        WriteContainer({
            {"textures\\wide.tga", MakeTga(64, 32, std::vector<uint32_t>(64 * 32, 0xFFFFFFFF))},
            {"textures\\square.tga", MakeTga(128, 128, std::vector<uint32_t>(128 * 128, 0xFFFFFFFF))},
            {"sprites\\half.txt", TextBytes("textures\\square.tga\r\n0, 0, 64, 32\r\n32, 16\r\nblend_alphachannel\r\n")},
            {"sprites\\corner.txt", TextBytes("textures\\square.tga\n0, 0, 64, 64\n0, 0\nblend_solid\n")},
            {"sprites\\oddword.txt", TextBytes("textures\\square.tga\n0, 0, 64, 64\n32, 32\nblend_sparkle\n")},
            {"sprites\\empty.txt", TextBytes("textures\\square.tga\n10, 0, 10, 64\n10, 32\nblend_add\n")},
            {"sprites\\long.txt", TextBytes(longName + "\n0, 0, 64, 64\n32, 32\nblend_add\n")},
            {"sprites\\short.txt", TextBytes("textures\\square.tga\n0, 0, 64\n")},
        });
        StartRenderer();
    }

    // The six quad vertices (x, y, z, u, v) of a mesh with a system copy or a null buffer.
    std::vector<float> QuadOf(CRenderMesh* mesh) {
        // Six vertices of five floats make 30 values, or 120 bytes.
        std::vector<float> values(30);
        // The system copy is preferred because a mesh that has one may not have a device buffer
        // yet.
        if (mesh->systemCopy)
            std::memcpy(values.data(), mesh->systemCopy, 120);
        else
            std::memcpy(values.data(), static_cast<GfxNullVertexBuffer*>(mesh->vertexBuffer)->bytes.data(), 120);
        return values;
    }
};

// Dynamic and KeepCopy meshes reserve a fifth more than asked, rounded down, so that small growth
// needs no new buffer: 100 gives 120, and 121 gives 145 (from 145.2). Static meshes take exactly
// what is asked.
TEST_F(RenderMeshTest, CapacityOfEachKind) {
    CRenderMesh* dynamic = OwnMesh(new CRenderMesh(MeshKind::Dynamic));
    EXPECT_EQ(dynamic->EnsureCapacity(0, 258), 1u);
    EXPECT_EQ(dynamic->vertexBuffer, nullptr) << "size 0 makes nothing";
    EXPECT_EQ(dynamic->EnsureCapacity(100, 258), 1u);
    EXPECT_EQ(dynamic->capacity, 120u);
    GfxVertexBuffer* first = dynamic->vertexBuffer;
    ASSERT_NE(first, nullptr);
    EXPECT_EQ(first->GetDesc().pool, GfxPool::Default);
    EXPECT_EQ(first->GetDesc().usage, kGfxUsageDynamic | kGfxUsageWriteOnly);
    // More than the 100 first asked for, but exactly the capacity, so the limit itself still fits.
    EXPECT_EQ(dynamic->EnsureCapacity(120, 258), 1u);
    EXPECT_EQ(dynamic->vertexBuffer, first) << "fits: kept";
    EXPECT_EQ(dynamic->EnsureCapacity(121, 258), 1u);
    EXPECT_EQ(dynamic->capacity, 145u);
    EXPECT_EQ(dynamic->vertexBuffer->GetDesc().length, 145u);

    CRenderMesh* fixed = OwnMesh(new CRenderMesh(MeshKind::Static));
    EXPECT_EQ(fixed->EnsureCapacity(100, 274), 1u);
    EXPECT_EQ(fixed->capacity, 100u);
    EXPECT_EQ(fixed->vertexBuffer->GetDesc().pool, GfxPool::Managed);

    CRenderMesh* copy = OwnMesh(new CRenderMesh(MeshKind::KeepCopy));
    EXPECT_EQ(copy->EnsureCapacity(100, 258), 1u);
    EXPECT_EQ(copy->capacity, 120u);
    EXPECT_NE(copy->systemCopy, nullptr);
    EXPECT_EQ(copy->vertexBuffer, nullptr) << "made at draw time";
}

TEST_F(RenderMeshTest, AFailedBufferIsTriedAgain) {
    CRenderMesh* dynamic = OwnMesh(new CRenderMesh(MeshKind::Dynamic));
    GfxNullConfig().vertexBufferFailures = 1;
    EXPECT_EQ(dynamic->EnsureCapacity(100, 258), 0u);
    EXPECT_EQ(dynamic->vertexBuffer, nullptr);
    // Asks for the same size again. The failed attempt must not have left a capacity that makes
    // this call believe the buffer exists.
    EXPECT_EQ(dynamic->EnsureCapacity(100, 258), 1u);
    EXPECT_NE(dynamic->vertexBuffer, nullptr);
}

// Sizes are checked against the capacity before anything is written, and a refused upload leaves
// both the used size and the dirty flag as they were.
TEST_F(RenderMeshTest, UploadTakesOnlySizesThatFit) {
    CRenderMesh* copy = OwnMesh(new CRenderMesh(MeshKind::KeepCopy));
    ASSERT_EQ(copy->EnsureCapacity(100, 258), 1u);
    std::vector<uint8_t> data(1000, 7);
    copy->Upload(data.data(), 100, 1);
    EXPECT_EQ(copy->usedSize, 100u);
    copy->SyncCopy();
    ASSERT_NE(copy->vertexBuffer, nullptr);
    EXPECT_EQ(copy->copyDirty, 0u);
    // The device buffer is made with the full capacity of 120, not the 100 bytes in use, so later
    // uploads up to that size fit in it.
    EXPECT_EQ(copy->bufferSize, 120u);

    copy->Upload(data.data(), 1000, 1);
    EXPECT_EQ(copy->usedSize, 100u) << "a size above the capacity is not taken";
    EXPECT_EQ(copy->copyDirty, 0u);

    // Set to a value other than 0 first, so the reset can be seen: an upload of size 0 means there
    // is nothing to draw.
    copy->triangleCount = 5;
    copy->Upload(data.data(), 0, 1);
    EXPECT_EQ(copy->triangleCount, 0u);

    CRenderMesh* dynamic = OwnMesh(new CRenderMesh(MeshKind::Dynamic));
    ASSERT_EQ(dynamic->EnsureCapacity(60, 258), 1u);
    dynamic->Upload(data.data(), 60, 1);
    auto* buffer = static_cast<GfxNullVertexBuffer*>(dynamic->vertexBuffer);
    // A dynamic buffer is written directly, with one discarding lock, so the old contents need not
    // be kept.
    EXPECT_EQ(buffer->discardCount, 1u);
    EXPECT_EQ(buffer->bytes[59], 7);
}

TEST_F(RenderMeshTest, CopiesKeepTheSourcesVertices) {
    CRenderMesh* source = OwnMesh(new CRenderMesh(MeshKind::KeepCopy));
    // The format is set before the sprite is loaded. Two triangles of three 20-byte vertices come
    // to the 120 bytes that QuadOf reads.
    source->triangleCount = 2;
    source->stride = 20;
    source->vertexFormat = 258;
    source->blendMode = 3;
    // Without a name a quad is made but no texture is loaded, and the blend mode set above stays.
    ASSERT_TRUE(source->LoadSprite(nullptr, 1.0f, 1.0f));
    source->SyncCopy();
    source->material = new GfxMaterial();
    source->material->power = 5.0f;
    // The copy may be of another kind than its source: here system memory ends up in a static
    // device buffer. A last argument of 0 takes the vertices along, and 1 leaves them out.
    CRenderMesh* copy = OwnMesh(new CRenderMesh(*source, MeshKind::Static, 0));
    EXPECT_EQ(copy->blendMode, 3u);
    EXPECT_EQ(copy->triangleCount, 2u);
    ASSERT_NE(copy->vertexBuffer, nullptr);
    EXPECT_EQ(QuadOf(copy), QuadOf(source));
    ASSERT_NE(copy->material, nullptr);
    EXPECT_EQ(copy->material->power, 5.0f);
    CRenderMesh* bare = OwnMesh(new CRenderMesh(*source, MeshKind::Static, 1));
    EXPECT_EQ(bare->vertexBuffer, nullptr);
}

// A texture name given directly uses the whole image and additive blending without depth writes.
// The quad is square although the image is 64 x 32, so the aspect is not taken from the texture.
TEST_F(RenderMeshTest, SpriteFromATargaName) {
    CRenderMesh* mesh = OwnMesh(new CRenderMesh("textures\\wide.tga"));
    ASSERT_NE(mesh->texture, nullptr);
    EXPECT_EQ(mesh->blendMode, kBlendAdd);
    EXPECT_EQ(mesh->depthWrite, 0u);
    EXPECT_EQ(mesh->triangleCount, 2u);
    // A vertex takes five floats, so its values start at five times its index: 0 for the first, 10
    // for the third.
    const std::vector<float> q = QuadOf(mesh);
    // (left, bottom, uL, vB) first; pivot at the centre, so the quad is 1 x 1 around 0.
    EXPECT_FLOAT_EQ(q[0], -0.5f);
    EXPECT_FLOAT_EQ(q[1], -0.5f);
    EXPECT_FLOAT_EQ(q[3], 0.0f);
    EXPECT_FLOAT_EQ(q[4], 1.0f);
    EXPECT_FLOAT_EQ(q[10], 0.5f);  // right of the third vertex
    EXPECT_FLOAT_EQ(q[11], 0.5f);  // top

    // A mesh that already has a texture keeps its quad.
    EXPECT_EQ(mesh->LoadSprite("textures\\square.tga", 3.0f, 3.0f), 0u);
    // The refused call asked for 3 x 3, so a changed quad would show up here.
    EXPECT_EQ(QuadOf(mesh), q);
}

TEST_F(RenderMeshTest, SpriteFromADescriptionKeepsTheRectanglesAspect) {
    CRenderMesh* mesh = OwnMesh(new CRenderMesh(MeshKind::Static));
    // A height of 0 asks for one that keeps the rectangle's aspect: 4 x 32 / 64 = 2.
    ASSERT_EQ(mesh->LoadSprite("sprites\\half.txt", 4.0f, 0.0f), 1u);
    EXPECT_EQ(mesh->blendMode, kBlendAlphaChannel);
    const std::vector<float> q = QuadOf(mesh);
    // The pivot (32, 16) is the middle of the rectangle, so the quad reaches 2 to each side and 1
    // up and down. Texture coordinates divide pixels by the texture's size: 64 / 128 = 0.5 and 32
    // / 128 = 0.25.
    const float left = q[0], bottom = q[1], uL = q[3], vB = q[4];
    const float right = q[10], top = q[11], uR = q[13], vT = q[14];
    EXPECT_FLOAT_EQ(right - left, 4.0f);
    EXPECT_FLOAT_EQ(top - bottom, 2.0f) << "64 x 32 pixels of a 128 x 128 texture";
    EXPECT_FLOAT_EQ(left, -2.0f);
    EXPECT_FLOAT_EQ(top, 1.0f);
    EXPECT_FLOAT_EQ(uL, 0.0f);
    EXPECT_FLOAT_EQ(uR, 0.5f);
    EXPECT_FLOAT_EQ(vT, 0.0f);
    EXPECT_FLOAT_EQ(vB, 0.25f);

    // With the pivot at pixel (0, 0) the quad extends right and down from the origin, since pixel
    // rows go down while y goes up.
    CRenderMesh* corner = OwnMesh(new CRenderMesh("sprites\\corner.txt"));
    EXPECT_EQ(corner->blendMode, kBlendSolid);
    EXPECT_EQ(corner->depthWrite, 1u) << "a solid sprite writes depth";
    const std::vector<float> c = QuadOf(corner);
    EXPECT_FLOAT_EQ(c[0], 0.0f);   // pivot at the top-left corner
    EXPECT_FLOAT_EQ(c[1], -1.0f);

    CRenderMesh* odd = OwnMesh(new CRenderMesh(MeshKind::Static));
    // Set beforehand so that a kept mode can be told from one chosen by the loader.
    odd->blendMode = 3;
    ASSERT_EQ(odd->LoadSprite("sprites\\oddword.txt", 1.0f, 1.0f), 1u);
    EXPECT_EQ(odd->blendMode, 3u) << "an unknown keyword keeps the blend mode";
}

TEST_F(RenderMeshTest, BadSpriteDescriptionsAreRefused) {
    // In order: a rectangle of no width, a name line that is too long, a rectangle with three
    // numbers, and a file that does not exist.
    for (const char* name : {"sprites\\empty.txt", "sprites\\long.txt", "sprites\\short.txt", "sprites\\none.txt"}) {
        // A new mesh for each name, because one that already has a texture would be refused for
        // that reason alone.
        CRenderMesh* mesh = OwnMesh(new CRenderMesh(MeshKind::Static));
        EXPECT_EQ(mesh->LoadSprite(name, 1.0f, 1.0f), 0u) << name;
        // A refused description must leave the mesh empty, not half filled.
        EXPECT_EQ(mesh->texture, nullptr) << name;
        EXPECT_EQ(mesh->vertexBuffer, nullptr) << name;
    }
}

// The count starts at 8 and each subdivision splits a triangle into four: 2 gives 8 x 16 = 128.
// The level is held between 0 and 7, so -3 gives the same as 0, and 9 the same 131072 as 7.
TEST_F(RenderMeshTest, SphereTriangleCounts) {
    const struct {
        int32_t subdivisions;
        uint32_t triangles;
    } cases[] = {{-3, 8}, {0, 8}, {1, 32}, {2, 128}, {4, 2048}, {5, 8192}, {7, 131072}, {9, 131072}};
    for (const auto& c : cases) {
        CRenderMesh* sphere = OwnMesh(CRenderMesh::BuildSphere(0.5f, c.subdivisions, nullptr, MeshKind::Static));
        EXPECT_EQ(sphere->triangleCount, c.triangles) << c.subdivisions << " subdivisions";
        // Triangles share no vertices, so each takes three of 36 bytes; the smallest sphere needs
        // 8 x 3 x 36 = 864.
        EXPECT_EQ(sphere->capacity, c.triangles * 3 * 36) << c.subdivisions << " subdivisions";
    }
}

TEST_F(RenderMeshTest, SphereVerticesLieOnItAndNoTriangleCrossesTheSeam) {
    CRenderMesh* sphere = OwnMesh(CRenderMesh::BuildSphere(2.0f, 3, "textures\\square.tga", MeshKind::KeepCopy));
    EXPECT_EQ(sphere->lighting, 1u);
    EXPECT_EQ(sphere->depthWrite, 1u);
    EXPECT_EQ(sphere->vertexFormat, 338u);
    ASSERT_NE(sphere->texture, nullptr);
    ASSERT_NE(sphere->material, nullptr);
    EXPECT_EQ(sphere->material->diffuse.r, 1.0f);
    // Mirrors the sphere's vertex layout: eight floats and a 32-bit colour, 36 bytes. It must
    // change together with the builder, since the data is read through a cast.
    struct Vertex {
        float p[3], n[3];
        uint32_t colour;
        float u, v;
    };
    // Readable here because the sphere was built as KeepCopy; the other kinds have no system copy
    // to look at.
    const auto* vertices = reinterpret_cast<const Vertex*>(sphere->systemCopy);
    for (uint32_t t = 0; t < sphere->triangleCount; t++) {
        const Vertex* tri = vertices + t * 3;
        // Start values outside the range of u, so the first vertex replaces both.
        float lowest = 10.0f, highest = -10.0f;
        for (int k = 0; k < 3; k++) {
            const Vertex& v = tri[k];
            EXPECT_NEAR(std::sqrt(v.p[0] * v.p[0] + v.p[1] * v.p[1] + v.p[2] * v.p[2]), 2.0f, 1e-5f);
            // The sphere is centred on the origin, so a unit normal times the radius of 2 gives
            // the position again.
            EXPECT_NEAR(v.n[0] * 2.0f, v.p[0], 1e-5f);
            EXPECT_EQ(v.colour, 0xFFFFFFFFu);
            EXPECT_GE(v.v, 0.0f);
            EXPECT_LE(v.v, 1.0f);
            lowest = std::min(lowest, v.u);
            highest = std::max(highest, v.u);
        }
        // Where u wraps, a triangle with corners near 0 and near 1 would squeeze almost the whole
        // texture into itself. Its spread would be close to 1, while a proper triangle stays well
        // under a half.
        ASSERT_LT(highest - lowest, 0.5f) << "triangle " << t << " spans the seam";
        // Front faces are clockwise seen from outside: the edge cross product points out.
        const float e1[3] = {tri[1].p[0] - tri[0].p[0], tri[1].p[1] - tri[0].p[1], tri[1].p[2] - tri[0].p[2]};
        const float e2[3] = {tri[2].p[0] - tri[0].p[0], tri[2].p[1] - tri[0].p[1], tri[2].p[2] - tri[0].p[2]};
        const float cross[3] = {e1[1] * e2[2] - e1[2] * e2[1], e1[2] * e2[0] - e1[0] * e2[2],
                                e1[0] * e2[1] - e1[1] * e2[0]};
        // The position of a corner serves as the outward direction, so a positive dot product
        // means the winding is right.
        EXPECT_GT(cross[0] * tri[0].p[0] + cross[1] * tri[0].p[1] + cross[2] * tri[0].p[2], 0.0f) << t;
    }
}

}  // namespace
