/*
 * Loads textures by name through the renderer from a small container and inspects the records and
 * device resources that result. GetTexture returns the existing record for a name it already holds
 * and otherwise tries to load one, giving null if that fails. The null device keeps its surfaces,
 * pixels and state calls readable, so the tests can check mip contents and count what Apply sends.
 */
#include <gtest/gtest.h>

#include "engine/render/texture.h"
#include "tests/engine/render/render_fixture.h"

namespace {

class TextureTest : public RenderTest {
protected:
    void SetUp() override {
        RenderTest::SetUp();
        // One white pixel in an otherwise even picture makes the first pixel of the next level
        // differ from its neighbours, so the filter can be checked by hand.
        std::vector<uint32_t> pixels(32 * 8, 0xFF204080);
        pixels[0] = 0xFFFFFFFF;
        WriteContainer({{"textures\\a.tga", MakeTga(32, 8, pixels, 32)},
                        {"textures\\b.tga", MakeTga(2, 2, {1, 2, 3, 4}, 24, true, false)},
                        {"textures\\broken.tga", TextBytes("not an image")}});
        StartRenderer();
    }
};

TEST_F(TextureTest, TwoLoadsTakeIdsTwoApart) {
    CTexture* a = renderer->GetTexture("textures\\a.tga");
    CTexture* b = renderer->GetTexture("textures\\b.tga");
    ASSERT_NE(a, nullptr);
    ASSERT_NE(b, nullptr);
    // Each load moves the id on by two, so code that relies on consecutive ids would be wrong.
    EXPECT_EQ(b->id - a->id, 2u);
    EXPECT_STREQ(a->name, "textures\\a.tga");
    EXPECT_EQ(renderer->textures->GetCount(), 2);
}

TEST_F(TextureTest, NamesCompareExactly) {
    CTexture* a = renderer->GetTexture("textures\\a.tga");
    EXPECT_EQ(renderer->GetTexture("textures\\a.tga"), a);
    // The container finds names in any case, so the other spelling loads a second record.
    CTexture* other = renderer->GetTexture("TEXTURES\\A.TGA");
    ASSERT_NE(other, nullptr);
    EXPECT_NE(other, a);
    EXPECT_EQ(renderer->textures->GetCount(), 2);
}

TEST_F(TextureTest, AFailedLoadLeavesNoRecord) {
    const uint32_t before = renderer->textureCount;
    EXPECT_EQ(renderer->GetTexture("textures\\missing.tga"), nullptr);
    EXPECT_EQ(renderer->GetTexture("textures\\broken.tga"), nullptr);
    EXPECT_EQ(renderer->textures->GetCount(), 0);
    // The counter rises for a missing file and for an undecodable one and is not taken back,
    // although neither record stays in the list.
    EXPECT_EQ(renderer->textureCount, before + 2) << "each try made a record";
    EXPECT_EQ(device->liveResources, 0);
}

TEST_F(TextureTest, LoadsFiveBoxFilteredLevelsOrAsManyAsTheImageHas) {
    CTexture* a = renderer->GetTexture("textures\\a.tga");
    ASSERT_NE(a, nullptr);
    auto* texture = static_cast<GfxNullTexture*>(a->texture);
    // 32 x 8 could go down through 16 x 4, 8 x 2, 4 x 1 and 2 x 1 to 1 x 1, six levels in all;
    // loading stops at five. Level 4 is therefore 2 x 1, its height held at 1.
    ASSERT_EQ(texture->GetLevelCount(), 5u);
    EXPECT_EQ(a->description.width, 32u);
    EXPECT_EQ(a->description.height, 8u);
    EXPECT_EQ(a->description.format, GfxFormat::A8R8G8B8);
    EXPECT_EQ(a->description.pool, GfxPool::Managed);
    EXPECT_EQ(texture->surfaces[4].desc.width, 2u);
    EXPECT_EQ(texture->surfaces[4].desc.height, 1u);
    uint32_t first = 0;
    std::memcpy(&first, texture->pixels[1].data(), 4);
    // Per channel (0xFF + 3 x c) / 4, rounded: red (255 + 96) / 4 = 88.
    EXPECT_EQ(first, 0xFF5870A0u);

    CTexture* b = renderer->GetTexture("textures\\b.tga");
    ASSERT_NE(b, nullptr);
    // A 2 x 2 picture has just 2 x 2 and 1 x 1 to offer. Its 24-bit source carries no alpha, hence
    // the X format below.
    EXPECT_EQ(b->texture->GetLevelCount(), 2u);
    EXPECT_EQ(b->description.format, GfxFormat::X8R8G8B8);
}

TEST_F(TextureTest, ApplySendsATextureOnlyWhenItChanges) {
    CTexture* a = renderer->GetTexture("textures\\a.tga");
    CTexture* b = renderer->GetTexture("textures\\b.tga");
    // Clearing the records keeps calls made while loading out of the count.
    device->ClearRecords();
    a->Apply();
    a->Apply();
    b->Apply();
    int sent = 0;
    for (const GfxNullStateCall& call : device->stateCalls)
        sent += call.kind == GfxNullStateCall::Texture;
    // Of three Apply calls the second repeats the bound texture and is dropped, leaving two.
    EXPECT_EQ(sent, 2);
    EXPECT_EQ(device->textures[0], b->texture);
}

}  // namespace
