/*
 * Fades short-lived flashes and recycles their records. CFlashList::Update steps each flash, and a
 * finished one is retired: its render object is destroyed but the storage stays, and the record
 * moves to the spare list. AddFlash takes a spare and has Remake construct a fresh render object
 * in that storage, allocating only when no spare is left. Construction and remaking share SetUp,
 * so both make the same random draws in the same order.
 */
#include "game/flash.h"

#include <new>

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
    SetUp(position);
}

void CFlash::Retire() {
    // A second call must not run the destructor again on storage whose object has ended.
    if (retired)
        return;
    renderObject->~CGraphicObject();
    retired = true;
}

void CFlash::Remake(uint32_t flashKind, const Vec3& position) {
    Retire();
    renderObject = new (static_cast<void*>(renderObject)) CGraphicObject(GetResourceAnimation(kAnimationFlash));
    retired = false;
    kind = flashKind;
    finished = 0;
    SetUp(position);
}

void CFlash::SetUp(const Vec3& position) {
    ApplyObjectEffect(renderObject, "shader\\colorize.fx", kEffectIdColorize);
    renderObject->position = position;
    renderObject->SetTransform(0.0f, 0.0f, RandomFloat(kTwoPi));
    renderObject->EnablePhysics();
    // The braces fix the order of the draws, x before y.
    renderObject->velocity = {RandomFloatCentered(0.2f), RandomFloatCentered(0.2f), 0.0f};
    renderObject->linearDamping = 0.0f;
    if (kind == kFlashMenu) {
        startValue = 0.3f;
        // From 0.3 the value drops below 0.01 at the 44th step.
        decay = 0.925f;
        renderObject->colorRed = 0.0f;
        renderObject->colorGreen = 1.0f;
        renderObject->colorBlue = 0.8f;
    } else {
        startValue = 0.28f;
        // Two steps end this one: 0.28 becomes 0.014, then 0.0007.
        decay = 0.05f;
        renderObject->visible = 0;
    }
    value = startValue;
    UpdateLook();
}

CFlash::~CFlash() {
    if (retired)
        CGraphicObject::operator delete(renderObject);  // its destructor ran at retiring; give back its record only
    else
        delete renderObject;
}

void CFlash::Step() {
    value *= decay;
    if (value < kFinishedValue)
        finished = 1;
    UpdateLook();
}

void CFlash::UpdateLook() {
    renderObject->alpha = value / startValue * 0.7f;
    // Drawn anew at every call, for hidden flashes too, so skipping it for them would shift all
    // later draws. A new menu flash has 0.3 * 20 + 30 = 36 before the random factor.
    const float side = (value * 20.0f + 30.0f) * (1.0f + RandomFloatCentered(0.4f));
    renderObject->scale = {side, side, 1.0f};
}

CFlashList::~CFlashList() {
    for (int32_t i = 0; i < flashes.GetCount(); ++i)
        delete flashes.Get<CFlash>(i);
    for (int32_t i = 0; i < spareFlashes.GetCount(); ++i)
        delete spareFlashes.Get<CFlash>(i);
}

void CFlashList::Add(CFlash* flash) {
    if (flash && !flashes.Add(flash))
        delete flash;
}

void CFlashList::AddFlash(uint32_t kind, const Vec3& position) {
    const int32_t spares = spareFlashes.GetCount();
    if (spares == 0) {
        Add(new CFlash(kind, position));
        return;
    }
    CFlash* flash = spareFlashes.Get<CFlash>(spares - 1);
    spareFlashes.RemoveAt(spares - 1);
    flash->Remake(kind, position);
    Add(flash);
}

void CFlashList::Update() {
    // Backwards, so that RemoveAt shifts only entries already stepped.
    for (int32_t i = flashes.GetCount() - 1; i >= 0; --i) {
        CFlash* flash = flashes.Get<CFlash>(i);
        flash->Step();
        if (flash->finished) {
            flash->Retire();
            if (spareFlashes.GetCount() >= kMaxSpareFlashes || !spareFlashes.Add(flash))
                delete flash;
            flashes.RemoveAt(i);
        }
    }
}
