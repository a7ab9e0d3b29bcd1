/*
 * Draws into an off-screen texture and offers the result as a textured quad. Two textures of equal
 * size alternate: Begin directs drawing to the back one, and End swaps them and points the display
 * texture at the finished picture. Because the front one stays readable meanwhile, ApplyPass can
 * draw the last result through an effect into the other texture, and passes can be chained. Begin
 * and End must be paired and cannot nest.
 */
#include "engine/render/render_target.h"

#include <cstring>

#include "engine/core/ptr_array.h"
#include "engine/maths/projection.h"
#include "engine/render/graphic_object.h"
#include "engine/render/render_mesh.h"
#include "engine/render/renderer.h"
#include "engine/render/texture.h"

namespace {

// Largest pair count ApplyPass accepts; a block with more, or with a negative count, is ignored as
// a whole.
constexpr int32_t kPassBlockPairs = 16;

}  // namespace

// Without a renderer nothing is made, and the other methods return early. The display texture has
// to exist before CreateTextures, which hands it the front texture. The null name gives the mesh a
// unit quad.
CRenderTarget::CRenderTarget(uint32_t targetWidth, uint32_t targetHeight)
    : width(targetWidth), height(targetHeight), renderer(GetRenderer()) {
    if (!renderer)
        return;
    renderer->renderTargets->Add(this);
    displayMesh = new CRenderMesh(static_cast<const char*>(nullptr));
    displayMesh->depthWrite = 1;
    displayTexture = new CTexture(*renderer);
    CreateTextures();
    displayMesh->texture = displayTexture;
    displayObject = new CGraphicObject(displayMesh);
    displayObject->visible = 0;
}

CRenderTarget::~CRenderTarget() {
    if (!renderer)
        return;
    NX_CPtrArray& list = *renderer->renderTargets;
    for (int32_t i = 0; i < list.GetCount(); i++)
        if (list.Get<CRenderTarget>(i) == this) {
            list.RemoveAt(i);
            break;
        }
    // Users go before what they use: the object, then its mesh, then the texture. The display
    // texture lets go of front first, because DeleteTextures frees it.
    delete displayObject;
    displayObject = nullptr;
    displayTexture->Set(nullptr);
    displayMesh->texture = nullptr;
    delete displayMesh;
    displayMesh = nullptr;
    delete displayTexture;
    displayTexture = nullptr;
    DeleteTextures();
}

// Both textures need the same size and format because they trade places after every draw. They
// live in the default pool, so they must be deleted before a device reset.
void CRenderTarget::CreateTextures() {
    GfxDevice* device = renderer->GetDevice();
    if (!device)
        return;
    // A texture that cannot be made leaves the target drawing into nothing.
    if (device->CreateTexture(width, height, 1, kGfxUsageRenderTarget, GfxFormat::A8R8G8B8, GfxPool::Default, &front) !=
        GfxResult::Ok)
        front = nullptr;
    if (device->CreateTexture(width, height, 1, kGfxUsageRenderTarget, GfxFormat::A8R8G8B8, GfxPool::Default, &back) !=
        GfxResult::Ok)
        back = nullptr;
    displayTexture->Set(front);
}

void CRenderTarget::DeleteTextures() {
    // The renderer's stage-0 cache must not keep a texture that is gone.
    for (GfxTexture* texture : {front, back})
        if (texture && renderer->currentTexture == texture) {
            renderer->GetDevice()->SetTexture(0, nullptr);
            renderer->currentTexture = nullptr;
        }
    delete front;
    delete back;
    // Cleared so that a repeated call, as in a release followed by a restore, deletes nothing
    // twice.
    front = back = nullptr;
}

// With keepMatrices 0 the view becomes identity and the projection a box centred on the origin: a
// boxWidth of 1 spans -0.5 to 0.5, exactly the unit quad. Any other value draws with the matrices
// already set. If either texture is missing, nothing starts and drawing stays false.
void CRenderTarget::Begin(uint32_t keepMatrices, float boxWidth, float boxHeight) {
    restoreMatrices = 0;
    if (!renderer || !front || !back)
        return;
    GfxDevice& device = *renderer->GetDevice();
    if (keepMatrices == 0) {
        const Matrix4 identity = MatrixIdentity();
        const Matrix4 box = MatrixOrthoOffCenterLH(-boxWidth / 2.0f, boxWidth / 2.0f, -boxHeight / 2.0f,
                                                   boxHeight / 2.0f, -100.0f, 100.0f);
        device.SetTransform(GfxTransform::View, identity.m);
        device.SetTransform(GfxTransform::Projection, box.m);
        restoreMatrices = 1;
    }
    targetSurface = back->GetSurfaceLevel(0);
    savedTarget = device.GetRenderTarget(0);
    device.SetRenderTarget(0, targetSurface);
    renderer->WaitPresentIdle();
    // Starts from transparent black. Only the colour target was switched, so the depth clear
    // affects the depth buffer already bound.
    device.Clear(kGfxClearTarget | kGfxClearZBuffer, 0x00000000, 1.0f);
    device.BeginScene();
    drawing = true;
}

// Does nothing unless Begin got through, so it can be called after a Begin that returned early.
void CRenderTarget::End() {
    if (!drawing)
        return;
    drawing = false;
    GfxDevice& device = *renderer->GetDevice();
    device.EndScene();
    device.SetRenderTarget(0, savedTarget);
    savedTarget = nullptr;
    targetSurface = nullptr;
    if (restoreMatrices == 1) {
        // Restores the renderer's own matrices, not whatever the device held before Begin.
        device.SetTransform(GfxTransform::View, renderer->view.m);
        device.SetTransform(GfxTransform::Projection, renderer->projection.m);
    }
    // If A was front and B back, the picture went into B; now B is front for reading and A
    // receives the next one.
    GfxTexture* drawn = back;
    back = front;
    front = drawn;
    displayTexture->Set(front);
}

void CRenderTarget::ApplyPass(const RenderPassBlock* block) {
    if (!renderer || !front || !back)
        return;
    if (block && (block->count < 0 || block->count > kPassBlockPairs))
        return;
    CGraphicObject& object = *displayObject;
    if (block) {
        object.effect = block->effect;
        // The leading values also set the object's colour fields in this order. A count of 3 sets
        // red, green and blue, and the other fields keep what an earlier pass left.
        float* const fields[6] = {&object.colorRed, &object.colorGreen, &object.colorBlue,
                                  &object.alpha,    &object.brightness, &object.desaturate};
        for (int32_t i = 0; i < block->count && i < 6; i++)
            *fields[i] = block->values[i];
        object.EnsureParamBlock();
        if (object.paramBlock) {
            // The arrays are copied whole; count tells how many pairs are meant.
            std::memcpy(object.paramBlock->values, block->values, sizeof block->values);
            std::memcpy(object.paramBlock->names, block->names, sizeof block->names);
            object.paramBlock->count = block->count;
        }
    } else {
        // Without an effect the pass redraws the front picture into the other texture.
        object.effect = nullptr;
    }
    // Half a texel up and left, so that every texel lands on its own pixel.
    const float textureWidth = float(displayTexture->description.width ? displayTexture->description.width : width);
    const float textureHeight = float(displayTexture->description.height ? displayTexture->description.height : height);
    object.scale = {1.0f, 1.0f, 0.0f};
    // The box is one unit wide, so at a width of 512 one pixel is 1/512 and the shift is -0.5/512,
    // about -0.00098.
    object.position = {-0.5f / textureWidth, 0.5f / textureHeight, 0.0f};
    object.visible = 1;
    Begin(0, 1.0f, 1.0f);
    if (drawing)
        object.Draw();
    End();
    // The object leaves hidden and at scale 400, so code that wants to show the result must make
    // it visible itself.
    object.scale = {400.0f, 400.0f, 0.0f};
    object.visible = 0;
}

// The display texture lets go of front before it is deleted.
void CRenderTarget::ReleaseDevice() {
    if (!renderer)
        return;
    displayTexture->Set(nullptr);
    DeleteTextures();
}

// Deletes first, so a restore without a preceding release does not leak the old pair. The new
// textures hold no earlier picture and must be drawn again.
void CRenderTarget::RestoreDevice() {
    if (!renderer)
        return;
    DeleteTextures();
    CreateTextures();
}
