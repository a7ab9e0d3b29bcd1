/*
 * Checks how a numbered image pattern becomes a flipping animation. Splitting cuts the pattern
 * around its run of "#" and formatting puts a padded number back; decoding does this for a range
 * of numbers and collects the textures it finds as frames. A drawn object then takes its texture
 * from that list, moving on after framesPerImage rendered frames. The fixture must write its
 * container before the renderer starts, as the images are looked up there.
 */
#include "engine/render/animation.h"

#include <gtest/gtest.h>

#include <memory>
#include <string>

#include "engine/render/render_mesh.h"
#include "engine/render/texture.h"
#include "tests/engine/render/render_fixture.h"

namespace {

TEST(AnimationPathTest, PatternsSplitAndNameTheirImages) {
    const struct {
        const char* pattern;
        int32_t number;
        const char* name;  // null: refused
    } cases[] = {
        {"img_####.tga", 7, "img_0007.tga"},
        {"textures\\animations\\loading\\loading_#.tga", 3, "textures\\animations\\loading\\loading_3.tga"},
        {"core_#.tga", 12, "core_12.tga"},
        {"spark##x#.tga", 5, "spark05x#.tga"},  // a later "#" belongs to the suffix
        {"#.tga", 42, "42.tga"},
        {"frame###", 1, nullptr},               // no suffix
        {"frame.tga", 1, nullptr},              // no "#"
        {"", 1, nullptr},
        {nullptr, 1, nullptr},
    };
    for (const auto& c : cases) {
        AnimationPathParts parts;
        const bool split = SplitAnimationPath(c.pattern, parts);
        ASSERT_EQ(split, c.name != nullptr) << (c.pattern ? c.pattern : "null");
        if (!split)
            continue;
        char name[256];
        ASSERT_TRUE(FormatAnimationPath(parts, c.number, name, sizeof name));
        EXPECT_STREQ(name, c.name);
    }
    AnimationPathParts parts;
    ASSERT_TRUE(SplitAnimationPath("long_#####.tga", parts));
    // The name would be "long_00001.tga", 14 characters and a terminator, so formatting into 8
    // bytes has to fail instead of cutting it short.
    char tiny[8];
    EXPECT_FALSE(FormatAnimationPath(parts, 1, tiny, sizeof tiny));
}

class AnimationTest : public RenderTest {
protected:
    void SetUp() override {
        RenderTest::SetUp();
        const auto image = MakeTga(4, 4, std::vector<uint32_t>(16, 0xFFFFFFFF));
        // Images 0, 1, 2 and 4: image 3 is missing.
        WriteContainer({{"anim\\frame_00.tga", image},
                        {"anim\\frame_01.tga", image},
                        {"anim\\frame_02.tga", image},
                        {"anim\\frame_04.tga", image}});
        StartRenderer();
    }
};

TEST_F(AnimationTest, ImagesBecomeFramesAndMissingOnesAreLeftOut) {
    // The arguments are pattern, first number, image count and rate. Numbers 0 to 4 are tried and
    // 3 is skipped, so the list closes up and index 3 holds image 4.
    std::unique_ptr<CAnimation> animation(DecodeAnimationPath("anim\\frame_##.tga", 0, 5, 12));
    ASSERT_NE(animation->mesh, nullptr);
    EXPECT_EQ(animation->mesh->animatedTexture, 1u);
    ASSERT_EQ(animation->frames->GetCount(), 4);
    EXPECT_EQ(animation->frames->Get<CTexture>(0), animation->mesh->texture);
    EXPECT_STREQ(animation->frames->Get<CTexture>(3)->name, "anim\\frame_04.tga");
    EXPECT_EQ(animation->framesPerImage, 5);

    std::unique_ptr<CAnimation> later(DecodeAnimationPath("anim\\frame_##.tga", 2, 2, 30));
    EXPECT_EQ(later->frames->GetCount(), 1) << "image 3 is missing";
    EXPECT_EQ(later->frames->Get<CTexture>(0), renderer->GetTexture("anim\\frame_02.tga")) << "textures are shared";

    // The count is taken while both animations are alive, so resetting one must lower it by
    // exactly one mesh and leave the shared textures alone.
    const int32_t meshes = g_RenderMeshCount;
    animation.reset();
    EXPECT_EQ(g_RenderMeshCount, meshes - 1);
    EXPECT_NE(renderer->GetTexture("anim\\frame_00.tga"), nullptr) << "textures stay the renderer's";
}

TEST_F(AnimationTest, RatesGiveFramesPerImageWithinOneToSixty) {
    const struct {
        int32_t rate;
        // The value is 60 divided by the rate, rounded down and held within 1 to 60: 60 / 7 gives
        // 8, 60 / 61 gives 0 and is raised to 1, and rates of 0 or less take 60.
        int32_t framesPerImage;
    } cases[] = {{12, 5}, {7, 8}, {30, 2}, {60, 1}, {0, 60}, {-5, 60}, {61, 1}, {1000, 1}};
    for (const auto& c : cases) {
        std::unique_ptr<CAnimation> animation(DecodeAnimationPath("anim\\frame_##.tga", 0, 1, c.rate));
        EXPECT_EQ(animation->framesPerImage, c.framesPerImage) << c.rate;
    }
}

TEST_F(AnimationTest, ARefusedPatternLogsOnceAndStaysEmpty) {
    for (const char* pattern : {"anim\\frame.tga", "anim\\frame_##", ""}) {
        // Clearing the log for each pattern makes the count of 1 below belong to that pattern
        // alone.
        ClearLogFile();
        std::unique_ptr<CAnimation> animation(DecodeAnimationPath(pattern, 0, 5, 30));
        EXPECT_EQ(animation->mesh, nullptr) << pattern;
        EXPECT_EQ(animation->frames->GetCount(), 0) << pattern;
        EXPECT_EQ(CountInLog("Animation path failed to decode correctly"), 1) << pattern;
    }
    std::unique_ptr<CAnimation> none(DecodeAnimationPath("anim\\frame_##.tga", 0, 0, 30));
    EXPECT_EQ(none->mesh, nullptr) << "no images";
}

TEST_F(AnimationTest, AGraphicObjectFlipsThroughTheFrames) {
    std::unique_ptr<CAnimation> animation(DecodeAnimationPath("anim\\frame_##.tga", 0, 3, 30));
    auto* object = new CGraphicObject(animation.get());
    objects.push_back(object);
    renderer->RenderFrame();
    renderer->WaitPresentIdle();
    ASSERT_EQ(device->draws.size(), 1u);
    EXPECT_EQ(device->draws[0].texture, animation->frames->Get<CTexture>(0)->texture);
    // At rate 30 an image lasts two frames. The frame above was the first of image 0, so the
    // second of these two is the first to show image 1.
    for (int i = 0; i < 2; i++) {
        renderer->RenderFrame();
        renderer->WaitPresentIdle();
    }
    EXPECT_EQ(device->draws.back().texture, animation->frames->Get<CTexture>(1)->texture) << "two frames an image";
}

}  // namespace
