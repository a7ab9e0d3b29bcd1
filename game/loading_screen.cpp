// The maker logo and the loading screen of the game object.
#include <cmath>

#include "engine/core/engine.h"
#include "engine/core/loading_thread.h"
#include "engine/core/ptr_array.h"
#include "engine/input/input.h"
#include "engine/maths/angle.h"
#include "engine/render/animation.h"
#include "engine/render/effect.h"
#include "engine/render/graphic_object.h"
#include "engine/render/render_mesh.h"
#include "engine/render/renderer.h"
#include "game/game.h"
#include "game/resource_manager.h"

namespace {

constexpr const char* kMakerLogoTexture = "textures\\GUI\\makerlogo.tga";
constexpr const char* kLoadingAnimationPath = "textures\\animations\\loading\\loading_#.tga";
constexpr const char* kBlackTexture = "textures\\black.tga";
constexpr const char* kAlphaEffect = "shader\\alpha.fx";
constexpr int32_t kLogoFrames = 120;       // frames of the logo's sine, held at its top
constexpr int32_t kLogoHoldFrames = 60;    // further frames at full brightness
constexpr int32_t kFadeInFrames = 60;
constexpr int32_t kFadeOutFrames = 30;
constexpr float kLoadingAnimationLayer = 10010.0f;
constexpr float kLoadingBlackLayer = 10000.0f;
constexpr int32_t kPadSkipButtons = 9;     // the first buttons of the first pad
constexpr int32_t kMouseSkipButtons = 3;

// Escape, Return or Space, one of the first nine buttons of the first pad, or
// one of the first three mouse buttons, held now.
bool SplashSkipPressed() {
    const CInput* input = GetInput();
    if (!input)
        return false;
    if (input->keys[1] || input->keys[28] || input->keys[57])
        return true;
    // The first pad's state is read only while at least one pad is open.
    if (input->openPadCount > 0)
        for (int32_t b = 0; b < kPadSkipButtons; b++)
            if (input->padStates[0].buttons[b] & kInputDown)
                return true;
    for (int32_t b = 0; b < kMouseSkipButtons; b++)
        if (input->mice[0].current.buttons[b] & kInputDown)
            return true;
    return false;
}

// While the main thread fades the loading animation, the animation runs at
// half its rate: every fourth frame takes back one of the two images the
// drawing moved it on.
void SlowLoadingAnimation(CGraphicObject& animation, int32_t frame) {
    if (frame % 4 != 3)
        return;
    // Stepping back from image 0 lands on the last image, so the index stays within the animation.
    if (--animation.frameIndex < 0)
        animation.frameIndex = kResourceAnimationImages[kAnimationLoading] - 1;
}

void ApplyAlphaEffect(CGraphicObject* object) {
    if (CRenderer* renderer = GetRenderer())
        renderer->ApplyEffect(object, kAlphaEffect, kEffectIdAlpha);
}

}  // namespace

// Runs its own frame loop and returns once the logo has ended or been skipped. g_FirstStart is
// read before each frame, so with any value but 1 no logo frame runs.
void CGame::ShowMakerLogo() {
    CRenderMesh* mesh = GetRenderer() ? new CRenderMesh(kMakerLogoTexture) : nullptr;
    auto* logo = new CGraphicObject(mesh);
    ApplyAlphaEffect(logo);
    logo->scale = {400.0f, 100.0f, 1.0f};
    // The colour is 45, 30, 190 on a scale of 255.
    logo->colorRed = 0.17647f;
    logo->colorGreen = 0.11765f;
    logo->colorBlue = 0.74510f;
    logo->overlay = 1;
    int32_t held = 0;
    for (int32_t i = 0; i < kLogoFrames && g_FirstStart == 1;) {
        // Alpha is 0 at i = 0, about 0.71 at 30, 1 at 60, and falls back almost to 0 by 119.
        logo->alpha = std::sin(kPi * float(i) / float(kLogoFrames));
        EngineFrame();
        if (SplashSkipPressed())
            break;
        // At i = 60 the sine is at its top, and i stands still for 60 more frames. An unskipped
        // logo therefore takes 120 + 60 = 180 frames.
        if (i == kLogoFrames / 2 && held < kLogoHoldFrames) {
            held++;
            continue;
        }
        i++;
    }
    // The logo goes before the mesh it points to, and one more frame then runs without it.
    delete logo;
    delete mesh;
    EngineFrame();
}

// Calls nest: the outermost one builds the screen and starts the thread, while an inner one just
// raises the count and its fadeIn has no effect. Each call needs its own EndLoadingScreen.
void CGame::BeginLoadingScreen(uint32_t fadeIn) {
    if (++loadingNesting != 1)
        return;
    if (resourceManager) {
        // The animation and mesh are borrowed from the resource manager here, so
        // loadingOwnsResources stays unset and the teardown leaves them alone.
        loadingAnimation = new CGraphicObject(resourceManager->animations[kAnimationLoading]);
        loadingBlackQuad = new CGraphicObject(resourceManager->meshes[kMeshBlack]);
    } else {
        // The first start shows it before the resource manager exists.
        loadingAnimation = new CGraphicObject(DecodeAnimationPath(kLoadingAnimationPath, 0,
                                                                  kResourceAnimationImages[kAnimationLoading], 30));
        ApplyAlphaEffect(loadingAnimation);
        loadingBlackQuad = new CGraphicObject(GetRenderer() ? new CRenderMesh(kBlackTexture) : nullptr);
        // Tells DeleteLoadingScreenObjects to free the mesh and animation made in this branch
        // along with the objects.
        loadingOwnsResources = 1;
    }
    const CRenderer* renderer = GetRenderer();
    const float aspect = renderer ? float(renderer->screenWidth) / float(renderer->screenHeight) : 4.0f / 3.0f;
    loadingAnimation->scale = {400.0f, 200.0f, 0.0f};
    loadingAnimation->overlay = 1;
    loadingAnimation->layer = kLoadingAnimationLayer;
    // The width follows the screen's shape: 1920 by 1080 gives about 2222 by 1250.
    loadingBlackQuad->scale = {1250.0f * aspect, 1250.0f, 0.0f};
    loadingBlackQuad->overlay = 1;
    loadingBlackQuad->layer = kLoadingBlackLayer;
    loadingDrawList = new NX_CPtrArray(2);
    loadingDrawList->Add(loadingAnimation);
    loadingDrawList->Add(loadingBlackQuad);

    if (fadeIn) {
        for (int32_t i = 0; i < kFadeInFrames; i++) {
            // A quarter sine, fast at first and slow near full: alpha is about 0.71 at frame 30. A
            // skip jumps straight to 1.
            loadingAnimation->alpha = std::sin(kPi / 2.0f * float(i) / float(kFadeInFrames));
            EngineFrame();
            if (SplashSkipPressed()) {
                loadingAnimation->alpha = 1.0f;
                break;
            }
            SlowLoadingAnimation(*loadingAnimation, i);
        }
    }
    // Started last, because the thread draws from this list, which must be complete by then and
    // must outlive the thread's use of it.
    StartLoadingThread(loadingDrawList, nullptr, 1);
}

// Takes back one BeginLoadingScreen; the call that brings the count to 0 tears the screen down.
// After two begins, the first end changes nothing but the count. An end without a begin is
// ignored.
void CGame::EndLoadingScreen(uint32_t keepThread) {
    if (loadingNesting == 0)
        return;
    if (--loadingNesting != 0)
        return;
    // A thread kept running must not draw the objects about to be deleted.
    const LoadingRecord* running = g_Engine ? g_Engine->loadingRecord : nullptr;
    if (keepThread == 0 || (running && running->objects == loadingDrawList))
        StopLoadingThread();
    DeleteLoadingScreenObjects();
}

// Expects that no thread still draws the list. The pointers are nulled, so a second call finds
// nothing to delete.
void CGame::DeleteLoadingScreenObjects() {
    if (loadingOwnsResources) {
        // The mesh and animation are reached through their objects, so they must be freed before
        // the objects are.
        if (loadingBlackQuad)
            delete loadingBlackQuad->mesh;
        if (loadingAnimation)
            delete loadingAnimation->animation;
        loadingOwnsResources = 0;
    }
    delete loadingDrawList;
    loadingDrawList = nullptr;
    delete loadingBlackQuad;
    loadingBlackQuad = nullptr;
    delete loadingAnimation;
    loadingAnimation = nullptr;
}

// Blocks for 31 frames and deletes nothing; the objects stay until the teardown.
void CGame::FadeOutLoadingAnimation() {
    if (!loadingAnimation)
        return;
    for (int32_t i = 0; i < kFadeOutFrames; i++) {
        loadingAnimation->alpha = std::cos(kPi / 2.0f * float(i) / float(kFadeOutFrames));
        EngineFrame();
        SlowLoadingAnimation(*loadingAnimation, i);
    }
    // The loop's last alpha is still about 0.05, so one more frame is drawn at exactly 0.
    loadingAnimation->alpha = 0.0f;
    EngineFrame();
}
