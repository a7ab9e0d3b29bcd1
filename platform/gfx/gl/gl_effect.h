#pragma once
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include <epoxy/gl.h>

#include "platform/gfx/device.h"

// An effect of the OpenGL back-end: the compiled stages of every pass of an
// effect file (gl_effect_file.h) and its parameters, the uniforms its code
// declares. Parameter values are kept here and sent to a program when a draw
// uses it, so they may be set at any time and on any thread.

class GfxGlDevice;
class GfxGlEffect;

struct GlEffectPass {
    GfxGlEffect* effect = nullptr;
    GLuint vertexShader = 0;    // 0 = the pass runs the fixed-function vertex stage
    GLuint fragmentShader = 0;
};

// One parameter: a uniform of a float, int or bool scalar, vector or matrix
// type, or an array of them. Values are stored by component.
struct GlEffectParam {
    std::string name;            // without "[0]"
    GLenum type = GL_FLOAT;
    int32_t arraySize = 1;
    std::vector<float> floats;   // float types: components x array size
    std::vector<int32_t> ints;   // int and bool types
    uint64_t version = 0;        // 0 = never set; then the device's counter at the last set
};

class GfxGlEffect final : public GfxEffect {
public:
    GfxGlEffect(GfxGlDevice* device);
    ~GfxGlEffect() override;
    int32_t GetTechniqueByName(const char* name) override;
    GfxResult SetTechnique(int32_t technique) override;
    GfxParam GetParameterByName(const char* name) override { return {FindParam(name)}; }
    GfxResult SetFloat(GfxParam param, float value) override;
    GfxResult SetInt(GfxParam param, int32_t value) override;
    GfxResult SetFloatArray(GfxParam param, const float* values, uint32_t count) override;
    GfxResult SetMatrix(GfxParam param, const float matrix[16]) override;
    using GfxEffect::SetFloat;
    using GfxEffect::SetInt;
    using GfxEffect::SetFloatArray;
    using GfxEffect::SetMatrix;
    GfxResult Begin(uint32_t* passes, uint32_t flags) override;
    GfxResult BeginPass(uint32_t pass) override;
    GfxResult EndPass() override;
    GfxResult End() override;
    // GL keeps programs across what Direct3D calls a device loss.
    void OnLostDevice() override {}
    void OnResetDevice() override {}

    // Filled by the device when it makes the effect.
    struct Technique {
        std::string name;
        std::vector<std::unique_ptr<GlEffectPass>> passes;
    };
    std::vector<Technique> techniques;
    std::vector<GlEffectParam> params;

    // Adds the active uniforms of a linked program to the parameters (with
    // the program's initial values); names seen before are kept as they are.
    void CollectParams(GLuint program);
    // Index of the parameter of that name; -1 when there is none.
    int32_t FindParam(const char* name) const;

private:
    GlEffectParam* Param(GfxParam param);

    GfxGlDevice* device;
    int32_t technique = 0;     // selected technique
    bool inEffect = false;     // between Begin and End
    bool inPass = false;       // between BeginPass and EndPass
};

// Components of one element of a uniform type (16 for a 4 x 4 matrix); 0 for
// types an effect parameter cannot have (samplers and the like).
uint32_t GlUniformComponents(GLenum type);
// Whether a uniform type stores ints (int and bool types).
bool GlUniformIsInt(GLenum type);
