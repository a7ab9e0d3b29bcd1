// Render targets: their textures and display parts, Begin and End around
// drawing, full-target passes with and without an effect, device loss, and
// textures that cannot be made.
#include <gtest/gtest.h>

#include <cstring>

#include "engine/maths/projection.h"
#include "engine/render/effect.h"
#include "engine/render/render_mesh.h"
#include "engine/render/render_target.h"
#include "engine/render/texture.h"
#include "tests/engine/render/render_fixture.h"

namespace {

// Tests compare what the null device recorded with what the renderer and the target hold. SetUp
// leaves a started renderer with its projection and view already computed, so a test can tell the
// target's own matrices from the camera's and check that End brings the camera's back.
class RenderTargetTest : public RenderTest {
protected:
    void SetUp() override {
        RenderTest::SetUp();
        // The shader files are in the container before the renderer starts; the test of passes
        // with a block asks for both by these names.
        WriteContainer({{"shader\\blur.fx", TextBytes("blur")}, {"shader\\pupil.fx", TextBytes("pupil")}});
        StartRenderer();
        // The camera's matrices, as the frame render leaves them.
        renderer->SetProjection(*renderer->camera);
        renderer->UpdateViewMatrix(*renderer->camera);
    }

    // Points into the device's own table rather than to a copy, so a pointer read after Begin or
    // End shows the matrix set last.
    static const float* Transform(GfxNullDevice* d, GfxTransform t) { return d->transforms[uint32_t(t)]; }
    // Compares bytes, with no tolerance: even 0.0 and -0.0 differ. An expected matrix must
    // therefore come from the same arithmetic as the one sent to the device.
    static bool SameMatrix(const float* a, const float* b) { return std::memcmp(a, b, 16 * sizeof(float)) == 0; }

    // A pass record naming values, cleared first as callers do.
    static RenderPassBlock Block(CEffect* effect, std::initializer_list<std::pair<const char*, float>> values) {
        RenderPassBlock block;
        std::memset(&block, 0, sizeof block);
        block.effect = effect;
        for (const auto& [name, value] : values) {
            // A name longer than its field is cut off but still terminated.
            std::snprintf(block.names[block.count], sizeof block.names[0], "%s", name);
            // The count moves on only after name and value have gone into the same slot, so it
            // ends as the number of pairs. The longest list passed here has eight.
            block.values[block.count++] = value;
        }
        return block;
    }
};

TEST_F(RenderTargetTest, ConstructionMakesTheTexturesAndTheHiddenDisplayObject) {
    // Read with the renderer already running, so the differences below belong to the target alone.
    // The inner scope then runs the destructor before the final checks.
    const int32_t liveBefore = device->liveDefaultResources;
    {
        CRenderTarget target(512, 256);
        ASSERT_EQ(renderer->renderTargets->GetCount(), 1);
        EXPECT_EQ(renderer->renderTargets->Get<CRenderTarget>(0), &target);
        for (GfxTexture* texture : {target.front, target.back}) {
            ASSERT_NE(texture, nullptr);
            GfxSurfaceDesc desc;
            texture->GetLevelDesc(0, desc);
            EXPECT_EQ(texture->GetLevelCount(), 1u);
            EXPECT_EQ(desc.width, 512u);
            EXPECT_EQ(desc.height, 256u);
            EXPECT_EQ(desc.usage, kGfxUsageRenderTarget);
            EXPECT_EQ(desc.format, GfxFormat::A8R8G8B8);
            EXPECT_EQ(desc.pool, GfxPool::Default);
        }
        // Just the front and back textures: the quad's mesh adds nothing to the resources that a
        // device loss would take.
        EXPECT_EQ(device->liveDefaultResources, liveBefore + 2);
        EXPECT_EQ(target.displayTexture->texture, target.front);
        EXPECT_EQ(target.displayMesh->texture, target.displayTexture);
        EXPECT_EQ(target.displayMesh->GetKind(), MeshKind::Static);
        EXPECT_EQ(target.displayMesh->triangleCount, 2u);
        EXPECT_EQ(target.displayMesh->stride, 20u);
        EXPECT_EQ(target.displayMesh->vertexFormat, 258u);
        EXPECT_EQ(target.displayMesh->depthWrite, 1u);
        ASSERT_NE(target.displayObject, nullptr);
        EXPECT_EQ(target.displayObject->mesh, target.displayMesh);
        // The object sits in the engine's list like any other, so this flag is what keeps ordinary
        // frames from drawing it.
        EXPECT_EQ(target.displayObject->visible, 0u);
        EXPECT_EQ(engine->objectList->GetCount(), 1) << "the display object is a listed graphic object";
    }
    // The destructor takes the target out of the renderer's list, lets both textures go and
    // removes the display object.
    EXPECT_EQ(renderer->renderTargets->GetCount(), 0);
    EXPECT_EQ(device->liveDefaultResources, liveBefore);
    EXPECT_EQ(engine->objectList->GetCount(), 0);
}

TEST_F(RenderTargetTest, BeginDrawsIntoTheBackTextureAndEndSwaps) {
    CRenderTarget target(64, 32);
    // Remembered now because End exchanges the two pointers; afterwards target.front and
    // target.back no longer tell which texture was drawn into.
    GfxTexture* firstFront = target.front;
    GfxTexture* firstBack = target.back;
    GfxSurface* backBuffer = device->GetRenderTarget(0);
    const uint32_t clears = device->clears;

    target.Begin(0, 200.0f, 100.0f);
    EXPECT_EQ(device->GetRenderTarget(0), firstBack->GetSurfaceLevel(0));
    EXPECT_EQ(target.savedTarget, backBuffer);
    EXPECT_EQ(device->clears, clears + 1);
    EXPECT_TRUE(device->inScene);
    // The box comes from the sizes given to Begin, halved around zero: 200 by 100 gives -100 to
    // 100 and -50 to 50, whatever the 64 by 32 texels of the texture.
    const Matrix4 box = MatrixOrthoOffCenterLH(-100.0f, 100.0f, -50.0f, 50.0f, -100.0f, 100.0f);
    EXPECT_TRUE(SameMatrix(Transform(device, GfxTransform::Projection), box.m));
    EXPECT_TRUE(SameMatrix(Transform(device, GfxTransform::View), MatrixIdentity().m));
    EXPECT_EQ(target.restoreMatrices, 1u);
    target.End();

    EXPECT_FALSE(device->inScene);
    EXPECT_EQ(device->GetRenderTarget(0), backBuffer);
    EXPECT_EQ(target.front, firstBack) << "what was drawn is in front";
    EXPECT_EQ(target.back, firstFront);
    EXPECT_EQ(target.displayTexture->texture, firstBack);
    // End puts back the renderer's stored matrices, so drawing that follows sees the camera again.
    EXPECT_TRUE(SameMatrix(Transform(device, GfxTransform::Projection), renderer->projection.m));
    EXPECT_TRUE(SameMatrix(Transform(device, GfxTransform::View), renderer->view.m));

    // Keeping the matrices leaves them alone, in Begin and in End.
    const float custom[16] = {2, 0, 0, 0, 0, 2, 0, 0, 0, 0, 2, 0, 0, 0, 0, 1};
    // Doubled axes match neither the identity that Begin would set nor the camera's view that End
    // would restore, so a write by either one would show.
    device->SetTransform(GfxTransform::View, custom);
    target.Begin(1, 200.0f, 100.0f);
    EXPECT_EQ(target.restoreMatrices, 0u);
    EXPECT_TRUE(SameMatrix(Transform(device, GfxTransform::View), custom));
    target.End();
    EXPECT_TRUE(SameMatrix(Transform(device, GfxTransform::View), custom));
}

TEST_F(RenderTargetTest, APassWithoutBlockCopiesFrontIntoBackAndSwaps) {
    CRenderTarget target(64, 32);
    // The pass reads the front texture and draws into the back one, then swaps them, so both are
    // noted beforehand.
    GfxTexture* source = target.front;
    GfxTexture* destination = target.back;
    device->ClearRecords();
    target.ApplyPass(nullptr);

    ASSERT_EQ(device->draws.size(), 1u);
    const GfxNullDrawRecord& draw = device->draws[0];
    EXPECT_EQ(draw.target, destination->GetSurfaceLevel(0));
    EXPECT_EQ(draw.texture, source);
    EXPECT_EQ(draw.effectPass, nullptr);
    EXPECT_EQ(draw.primitiveCount, 2u);
    // Unit quad over the 1 x 1 box, shifted by half a texel.
    EXPECT_FLOAT_EQ(draw.world[0], 1.0f);
    EXPECT_FLOAT_EQ(draw.world[5], 1.0f);
    // The shift is half a texel left and half a texel up: -0.5 / 64 = -0.0078125 and 0.5 / 32 =
    // 0.015625. It depends on the target's size, so a fixed offset would fail for other targets.
    EXPECT_FLOAT_EQ(draw.world[12], -0.5f / 64.0f);
    EXPECT_FLOAT_EQ(draw.world[13], 0.5f / 32.0f);
    // A box of 1 by 1 fits the unit quad exactly, so the pass covers the whole target.
    const Matrix4 box = MatrixOrthoOffCenterLH(-0.5f, 0.5f, -0.5f, 0.5f, -100.0f, 100.0f);
    EXPECT_TRUE(SameMatrix(draw.projection, box.m));

    EXPECT_EQ(target.front, destination);
    EXPECT_EQ(target.back, source);
    EXPECT_EQ(target.displayTexture->texture, destination);
    EXPECT_EQ(target.displayObject->visible, 0u);
    // The quad was drawn at scale 1, as the world matrix above shows; the pass leaves the object
    // hidden and with this other scale.
    EXPECT_EQ(target.displayObject->scale.x, 400.0f);
    EXPECT_EQ(target.displayObject->scale.y, 400.0f);
    EXPECT_EQ(target.displayObject->scale.z, 0.0f);
    EXPECT_EQ(target.displayObject->effect, nullptr);
}

TEST_F(RenderTargetTest, APassWithABlockDrawsThroughItsEffectWithItsValues) {
    CRenderTarget target(256, 128);
    CEffect* pupil = renderer->GetEffect("shader\\pupil.fx", kEffectIdPupil);
    CEffect* blur = renderer->GetEffect("shader\\blur.fx", kEffectIdBlur);
    ASSERT_NE(pupil, nullptr);
    ASSERT_NE(blur, nullptr);
    const RenderPassBlock eyes = Block(pupil, {{"dia_out", 0.22f}, {"dia_in", 0.07f}, {"lid_upper", 0.3f},
                                               {"lid_lower", 0.65f}, {"speaker", 1.0f}, {"cRed", 0.9f},
                                               {"cGreen", 0.5f}, {"cBlue", 0.1f}});
    device->ClearRecords();
    target.ApplyPass(&eyes);
    ASSERT_EQ(device->draws.size(), 1u);
    EXPECT_EQ(device->draws[0].effectPass, pupil->effect);
    // The null effect keeps the floats it was given by name, which shows what reached the shader
    // and not just what the block held.
    const auto& floats = static_cast<GfxNullEffect*>(pupil->effect)->Floats();
    for (int32_t i = 0; i < eyes.count; i++) {
        auto found = floats.find(eyes.names[i]);
        // Must stop the test here, since the next line reads through the iterator.
        ASSERT_NE(found, floats.end()) << eyes.names[i];
        EXPECT_EQ(found->second, std::vector<float>{eyes.values[i]}) << eyes.names[i];
    }
    // The first six values are also the object's own effect fields.
    const CGraphicObject& object = *target.displayObject;
    // Fields are filled by position, not by name: dia_out is the first pair and lands in colorRed,
    // while cRed is the sixth and lands in desaturate.
    EXPECT_EQ(object.colorRed, 0.22f);
    EXPECT_EQ(object.colorGreen, 0.07f);
    EXPECT_EQ(object.colorBlue, 0.3f);
    EXPECT_EQ(object.alpha, 0.65f);
    EXPECT_EQ(object.brightness, 1.0f);
    EXPECT_EQ(object.desaturate, 0.9f);
    ASSERT_NE(object.paramBlock, nullptr);
    EXPECT_EQ(object.paramBlock->count, 8);
    EXPECT_STREQ(object.paramBlock->names[7], "cBlue");

    // A second pass with a shorter block leaves no pair of the first behind.
    const RenderPassBlock soften = Block(blur, {{"blurx", 0.001f}, {"blury", 0.002f}});
    target.ApplyPass(&soften);
    EXPECT_EQ(object.paramBlock->count, 2);
    // This slot held lid_upper after the first pass, so an empty name proves that the whole block
    // was replaced and not just its first two pairs.
    EXPECT_EQ(object.paramBlock->names[2][0], '\0');
    EXPECT_EQ(static_cast<GfxNullEffect*>(blur->effect)->Floats().size(), 2u);
    EXPECT_EQ(device->draws.back().effectPass, blur->effect);
    // The blur read what the pupil pass drew, and the textures swapped back.
    EXPECT_EQ(device->draws[0].target, target.back->GetSurfaceLevel(0));
    // Call the textures A in front and B behind. The first pass draws A into B and swaps, the
    // second draws B into A and swaps again, so B is behind once more: the target of the first
    // draw and the source of the second.
    EXPECT_EQ(device->draws.back().texture, target.back);

    // A count beyond 16 pairs is refused: no pass at all.
    RenderPassBlock damaged = soften;
    // Effect, names and values stay valid, so the count alone causes the refusal. The textures
    // must not swap either, or an undrawn one would come to the front.
    damaged.count = 17;
    const size_t draws = device->draws.size();
    GfxTexture* front = target.front;
    target.ApplyPass(&damaged);
    EXPECT_EQ(device->draws.size(), draws);
    EXPECT_EQ(target.front, front);
}

TEST_F(RenderTargetTest, DeviceLossReleasesAndRemakesTheTextures) {
    CRenderTarget target(64, 32);
    const int32_t live = device->liveDefaultResources;
    // With true the device accepts a reset at once, so a single CheckDevice can do the release,
    // the reset and the remaking.
    device->Lose(true);
    EXPECT_EQ(renderer->CheckDevice(), 1u) << "the reset succeeds only when the targets let their textures go";
    EXPECT_EQ(device->resets, 1u);
    // An equal count means that the old textures went and two new ones came, with none left over.
    EXPECT_EQ(device->liveDefaultResources, live);
    ASSERT_NE(target.front, nullptr);
    ASSERT_NE(target.back, nullptr);
    EXPECT_EQ(target.displayTexture->texture, target.front);

    // Called without a loss, to look at the state between release and restore: null pointers, and
    // a display texture that no longer refers to the old front.
    target.ReleaseDevice();
    EXPECT_EQ(target.front, nullptr);
    EXPECT_EQ(target.displayTexture->texture, nullptr);
    EXPECT_EQ(device->liveDefaultResources, live - 2);
    device->ClearRecords();
    target.ApplyPass(nullptr);
    EXPECT_TRUE(device->draws.empty());
    target.RestoreDevice();
    target.RestoreDevice();  // twice: still two textures
    EXPECT_EQ(device->liveDefaultResources, live);
}

TEST_F(RenderTargetTest, ATargetWithoutTexturesDrawsIntoNothing) {
    // One failure for each of the two textures. It is set after the renderer has started, so the
    // target's constructor meets both.
    GfxNullConfig().textureFailures = 2;
    CRenderTarget target(64, 32);
    EXPECT_EQ(target.front, nullptr);
    EXPECT_EQ(target.back, nullptr);
    GfxSurface* backBuffer = device->GetRenderTarget(0);
    device->ClearRecords();
    const uint32_t clears = device->clears;
    // With no back texture, Begin has to leave the device's target alone. Clearing anyway would
    // wipe the back buffer, which is still bound.
    target.Begin(0, 1.0f, 1.0f);
    target.End();
    target.ApplyPass(nullptr);
    EXPECT_TRUE(device->draws.empty());
    EXPECT_EQ(device->clears, clears) << "the back buffer is not cleared in its place";
    EXPECT_EQ(device->GetRenderTarget(0), backBuffer);
}

}  // namespace
