#pragma once
#include <cstdint>
#include <string>

#include "platform/gfx/device.h"

// One shader effect of the renderer's effect list, made from an effect file
// of the resource container and known by the id its callers give with the
// name. The renderer keeps one per id (CRenderer::GetEffect), selects its
// technique "PostProcess" and sends the parameters of its id before each draw
// of an object that has it (CRenderer::SetupEffect).
//
// Effect ids and files of the game:
//   43 "shader\vertexcolor.fx"  fog layers
//   69 "shader\alpha.fx"        menus, panels, overlays: ColR, ColG, ColB, alpha, brightness, desaturate
//   82 "shader\botsphere.fx"    the bot's head (vertex-shader flag): ColR, ColG, ColB
//   119 "shader\lightning.fx"   lit level geometry (parameters sent by the render groups)
//   7353 "shader\colorize.fx"   units, drones, texts, menu items: "a", the adjusted colour
//   10000 "shader\pupil.fx", 10001 "shader\blur.fx", 10003 "shader\pupilglow.fx":
//        bot eyes, render-target passes with free-form parameters
constexpr int32_t kEffectIdVertexColour = 43;
constexpr int32_t kEffectIdAlpha = 69;
constexpr int32_t kEffectIdBotSphere = 82;
constexpr int32_t kEffectIdLightning = 119;
constexpr int32_t kEffectIdColorize = 7353;
constexpr int32_t kEffectIdPupil = 10000;
constexpr int32_t kEffectIdBlur = 10001;
constexpr int32_t kEffectIdPupilGlow = 10003;
// Ids from here on take their parameters from the object's parameter block.
constexpr int32_t kEffectIdFreeForm = 10000;

// The technique every effect is drawn with.
constexpr const char* kEffectTechnique = "PostProcess";

// The parameters the engine sets on every draw of an object or batch.
enum class EffectParam : int32_t {
    WorldViewProjection,
    ColR,
    ColG,
    ColB,
    Alpha,
    Brightness,
    Desaturate,
    Colour,  // colorize's "a"
    LightX,
    LightY,
    LightZ,
    DirLight,
    Ambient,
    Diffuse,
    Count
};

class CEffect {
public:
    // Copies the name (255 characters at most) and id and makes the effect
    // from the file; valid := 0 when the file is missing or does not compile
    // (then errors holds the compiler's messages, or is empty for a missing file).
    CEffect(const char* fileName, int32_t id, GfxDevice* device);
    ~CEffect();
    CEffect(const CEffect&) = delete;
    CEffect& operator=(const CEffect&) = delete;

    // Deletes the compile errors and the device effect.
    void Release();
    // True when the file was there but did not compile.
    bool FailedToCompile() const { return !errors.empty(); }

    uint32_t valid = 1;            // 0 when the file failed to compile or load
    GfxEffect* effect = nullptr;   // owned; null when loading failed (drawn with the fixed pipeline)
    std::string errors;            // compile errors; empty on success
    char name[256] = {};           // file name of the request
    int32_t id = 0;                // the callers' number for this effect
    uint32_t vertexShaderFlag = 0; // 1 when the effect needs the world-view-projection matrix
    int32_t technique = -1;        // "PostProcess", looked up at first use; -1 not yet

    // Found once when the effect is made: a frame sets them by the hundred.
    GfxParam Param(EffectParam which) const { return params[size_t(which)]; }

private:
    GfxParam params[size_t(EffectParam::Count)];
};

// The four floats of the colorize parameter "a" for an object's colour,
// brightness, desaturation and alpha: the colour itself when brightness and
// desaturation are both 0, otherwise the colour with its saturation lowered
// by desaturate and its value raised by brightness (each kept in 0..1).
void ColorizeColour(float red, float green, float blue, float brightness, float desaturate, float alpha,
                    float out[4]);
