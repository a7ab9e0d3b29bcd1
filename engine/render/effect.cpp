/*
 * Makes shader effects from resource files, keeps them in the renderer's list by id, and feeds
 * them an object's values before it is drawn. GetEffect finds or makes a record, ApplyEffect
 * attaches it to an object with neutral colour settings, and SetupEffect later selects it through
 * SelectEffect and sends its parameters. currentEffectId and currentEffectVertexShader remember
 * what is bound, so repeated selections cost nothing; -1 stands for the fixed pipeline. An object
 * whose effect has no device effect is drawn with that pipeline.
 */
#include "engine/render/effect.h"

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <iterator>
#include <vector>

#include "engine/core/log.h"
#include "engine/core/ptr_array.h"
#include "engine/maths/colour.h"
#include "engine/render/graphic_object.h"
#include "engine/render/renderer.h"
#include "engine/render/resource_file.h"

namespace {

// Entries of a parameter block; a larger count comes from a damaged block.
constexpr int32_t kParamBlockPairs = 16;

// The shaders' names of the parameters, in EffectParam's order.
constexpr const char* kEffectParamNames[] = {
    "WorldViewProjection", "ColR", "ColG", "ColB", "alpha", "brightness", "desaturate",
    "a", "lightx", "lighty", "lightz", "dirlight", "ambient", "diffuse"};
// This checks the number of names, not their order: two swapped entries would still compile and
// send values to the wrong parameters.
static_assert(std::size(kEffectParamNames) == size_t(EffectParam::Count));

}  // namespace

// A file that cannot be read leaves errors empty, so FailedToCompile answers false and GetEffect
// still hands the record out; its null effect then sends SetupEffect to the fixed pipeline.
CEffect::CEffect(const char* fileName, int32_t effectId, GfxDevice* device) : id(effectId) {
    std::snprintf(name, sizeof name, "%s", fileName ? fileName : "");
    std::vector<uint8_t> bytes;
    if (!device || !fileName || !ReadResourceFile(fileName, bytes) || bytes.empty()) {
        valid = 0;
        return;
    }
    if (device->CreateEffect(bytes.data(), bytes.size(), &effect, &errors) != GfxResult::Ok) {
        delete effect;
        effect = nullptr;
        valid = 0;
        return;
    }
    for (size_t i = 0; i < std::size(kEffectParamNames); i++)
        params[i] = effect->GetParameterByName(kEffectParamNames[i]);
}

CEffect::~CEffect() { Release(); }

// Nulling the pointer lets the destructor run this again after an explicit call without a double
// delete.
void CEffect::Release() {
    errors.clear();
    delete effect;
    effect = nullptr;
}

void ColorizeColour(float red, float green, float blue, float brightness, float desaturate, float alpha,
                    float out[4]) {
    // With nothing to adjust, the colour skips the HSV round trip and the clamping, so components
    // above 1 pass through unchanged.
    if (desaturate == 0.0f && brightness == 0.0f) {
        out[0] = red;
        out[1] = green;
        out[2] = blue;
    } else {
        float h = 0.0f, s = 0.0f, v = 0.0f;
        RgbToHsv(red, green, blue, h, s, v);
        // Pure red (1, 0, 0) with desaturate 0.5 and brightness 0 has its saturation lowered from
        // 1 to 0.5 and comes out as (1, 0.5, 0.5).
        s = std::clamp(s - desaturate, 0.0f, 1.0f);
        v = std::clamp(v + brightness, 0.0f, 1.0f);
        HsvToRgb(h, s, v, out[0], out[1], out[2]);
    }
    out[3] = alpha;
}

// The id alone decides a match; fileName matters just for the first request of an id, and a later
// request with another name gets the effect already listed.
CEffect* CRenderer::GetEffect(const char* fileName, int32_t id) {
    for (int32_t i = 0; i < effects->GetCount(); i++) {
        CEffect* effect = effects->Get<CEffect>(i);
        if (effect->id == id)
            return effect->FailedToCompile() ? nullptr : effect;
    }
    // An effect that does not compile stays listed as failed, so that later
    // requests answer null at once instead of compiling it again (and the
    // record is freed with the others at shutdown).
    auto* effect = new CEffect(fileName, id, device);
    effects->Add(effect);
    if (effect->FailedToCompile()) {
        // The search for the line's end starts past leading newlines, so a text that begins with
        // one still logs its first message. Without a later newline, lineEnd is npos and the whole
        // text is logged.
        const size_t lineEnd = effect->errors.find('\n', effect->errors.find_first_not_of('\n'));
        LogMessagef("Effect %s (%d) does not compile: %s", effect->name, int(id),
                    effect->errors.substr(0, lineEnd).c_str());
        return nullptr;
    }
    return effect;
}

CEffect* CRenderer::ApplyEffect(CGraphicObject* object, const char* fileName, int32_t id) {
    object->effect = GetEffect(fileName, id);
    // These values are reset even when the effect is null. They are neutral: ColorizeColour turns
    // them into (1, 1, 1, 1). Callers that want a tint must set it after this call.
    object->effectMode = 1;
    object->brightness = 0.0f;
    object->desaturate = 0.0f;
    object->alpha = 1.0f;
    object->colorRed = object->colorGreen = object->colorBlue = 1.0f;
    return object->effect;
}

void CRenderer::UnbindEffect() {
    if (currentEffectId == -1)
        return;
    device->UnbindPixelShader();
    if (currentEffectVertexShader)
        device->UnbindVertexShader();
    currentEffectId = -1;
    currentEffectVertexShader = 0;
}

void CRenderer::SelectEffect(CEffect& effect) {
    if (effect.id == currentEffectId || !effect.effect)
        return;
    // An effect without a vertex shader would otherwise be drawn with the previous effect's one
    // still bound.
    if (currentEffectVertexShader && !effect.vertexShaderFlag)
        device->UnbindVertexShader();
    if (effect.technique == -1)
        effect.technique = effect.effect->GetTechniqueByName(kEffectTechnique);
    effect.effect->SetTechnique(effect.technique);
    currentEffectId = effect.id;
    currentEffectVertexShader = effect.vertexShaderFlag;
}

bool CRenderer::SetupEffect(CGraphicObject* object) {
    CEffect* effect = object->effect;
    // No effect, or one whose file was missing: the fixed pipeline, without
    // the shaders an earlier effect left bound.
    if (!effect || !effect->effect) {
        UnbindEffect();
        return false;
    }
    GfxEffect& shader = *effect->effect;
    SelectEffect(*effect);

    // Sent on every call, even when SelectEffect returned early, because the world matrix can
    // differ between two objects sharing an effect.
    if (currentEffectVertexShader) {
        const Matrix4 worldViewProjection = Matrix4Multiply(projection, Matrix4Multiply(view, world));
        shader.SetMatrix(effect->Param(EffectParam::WorldViewProjection), worldViewProjection.m);
    }

    const float r = object->colorRed, g = object->colorGreen, b = object->colorBlue;
    // Ids without a case get nothing here: the lightning effect receives its values in
    // CGeometryBatch::Draw, and ids from kEffectIdFreeForm on take theirs from the block below.
    switch (effect->id) {
    case kEffectIdAlpha:
        shader.SetFloat(effect->Param(EffectParam::ColR), r);
        shader.SetFloat(effect->Param(EffectParam::ColG), g);
        shader.SetFloat(effect->Param(EffectParam::ColB), b);
        shader.SetFloat(effect->Param(EffectParam::Alpha), object->alpha);
        shader.SetFloat(effect->Param(EffectParam::Brightness), object->brightness);
        shader.SetFloat(effect->Param(EffectParam::Desaturate), object->desaturate);
        break;
    case kEffectIdBotSphere:
        shader.SetFloat(effect->Param(EffectParam::ColR), r);
        shader.SetFloat(effect->Param(EffectParam::ColG), g);
        shader.SetFloat(effect->Param(EffectParam::ColB), b);
        break;
    case kEffectIdColorize:
        // Brightness and desaturation are worked out here, so this shader gets four finished
        // floats, while the alpha effect is sent both raw.
        ColorizeColour(r, g, b, object->brightness, object->desaturate, object->alpha, effectColour);
        shader.SetFloatArray(effect->Param(EffectParam::Colour), effectColour, 4);
        break;
    default: break;
    }

    const EffectParamBlock* block = object->paramBlock;
    // A count outside 1..16 drops the whole block; 17 sends nothing rather than the first 16.
    if (effect->id >= kEffectIdFreeForm && block && block->count > 0 && block->count <= kParamBlockPairs) {
        for (int32_t i = 0; i < block->count; i++) {
            // A name that fills its field has no terminator of its own.
            char name[sizeof block->names[0] + 1];
            std::memcpy(name, block->names[i], sizeof block->names[i]);
            name[sizeof block->names[i]] = '\0';
            shader.SetFloat(name, block->values[i]);
        }
    }
    return true;
}
