#include "game/flash.h"

#include "engine/core/random.h"
#include "engine/maths/angle.h"
#include "engine/render/effect.h"
#include "engine/render/graphic_object.h"
#include "game/batch_object.h"
#include "game/resource_manager.h"

namespace {

constexpr float kFinishedValue = 0.01f;

}  // namespace

CFlash::CFlash(uint32_t flashKind, const Vec3& position)
    : renderObject(new CGraphicObject(GetResourceAnimation(kAnimationFlash))), kind(flashKind) {
    ApplyObjectEffect(renderObject, "shader\\colorize.fx", kEffectIdColorize);
    renderObject->position = position;
    renderObject->SetTransform(0.0f, 0.0f, RandomFloat(kTwoPi));
    renderObject->EnablePhysics();
    renderObject->velocity = {RandomFloatCentered(0.2f), RandomFloatCentered(0.2f), 0.0f};
    renderObject->linearDamping = 0.0f;
    if (kind == kFlashMenu) {
        startValue = 0.3f;
        decay = 0.925f;
        renderObject->colorRed = 0.0f;
        renderObject->colorGreen = 1.0f;
        renderObject->colorBlue = 0.8f;
    } else {
        startValue = 0.28f;
        decay = 0.05f;
        renderObject->visible = 0;
    }
    value = startValue;
    UpdateLook();
}

CFlash::~CFlash() { delete renderObject; }

void CFlash::Step() {
    value *= decay;
    if (value < kFinishedValue)
        finished = 1;
    UpdateLook();
}

void CFlash::UpdateLook() {
    renderObject->alpha = value / startValue * 0.7f;
    const float side = (value * 20.0f + 30.0f) * (1.0f + RandomFloatCentered(0.4f));
    renderObject->scale = {side, side, 1.0f};
}

CFlashList::~CFlashList() {
    for (int32_t i = 0; i < flashes.GetCount(); ++i)
        delete flashes.Get<CFlash>(i);
}

void CFlashList::Add(CFlash* flash) {
    if (flash && !flashes.Add(flash))
        delete flash;
}

void CFlashList::Update() {
    for (int32_t i = flashes.GetCount() - 1; i >= 0; --i) {
        CFlash* flash = flashes.Get<CFlash>(i);
        flash->Step();
        if (flash->finished) {
            delete flash;
            flashes.RemoveAt(i);
        }
    }
}
