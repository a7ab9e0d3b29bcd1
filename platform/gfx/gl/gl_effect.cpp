/*
 * Keeps an effect's parameter values in system memory and steers the device through techniques and
 * passes. The techniques list is filled from outside; CollectParams then adds the uniforms of each
 * linked program to one shared parameter list, in which a handle is a plain index. The setters
 * write into that list and stamp the parameter with a new number from the device's counter,
 * without any GL call. Drawing runs Begin, BeginPass, EndPass, End, guarded by two flags, and a
 * call out of that order returns InvalidCall.
 */
#include "platform/gfx/gl/gl_effect.h"

#include <algorithm>
#include <cstring>

#include "platform/gfx/gl/gl_device.h"
#include "platform/gfx/gl/gl_shaders.h"

// CollectParams sizes a parameter's storage with this count. A type not listed gives 0 and its
// uniform is passed over, so samplers and non-square matrices do not become parameters.
uint32_t GlUniformComponents(GLenum type) {
    switch (type) {
    case GL_FLOAT:
    case GL_INT:
    case GL_BOOL: return 1;
    case GL_FLOAT_VEC2:
    case GL_INT_VEC2:
    case GL_BOOL_VEC2: return 2;
    case GL_FLOAT_VEC3:
    case GL_INT_VEC3:
    case GL_BOOL_VEC3: return 3;
    case GL_FLOAT_VEC4:
    case GL_INT_VEC4:
    case GL_BOOL_VEC4:
    case GL_FLOAT_MAT2: return 4;
    case GL_FLOAT_MAT3: return 9;
    case GL_FLOAT_MAT4: return 16;
    default: return 0;
    }
}

// Picks which of a parameter's two vectors holds its values. CollectParams fills only that one and
// leaves the other empty, so a setter must ask here before it indexes either.
bool GlUniformIsInt(GLenum type) {
    switch (type) {
    case GL_INT:
    case GL_INT_VEC2:
    case GL_INT_VEC3:
    case GL_INT_VEC4:
    case GL_BOOL:
    case GL_BOOL_VEC2:
    case GL_BOOL_VEC3:
    case GL_BOOL_VEC4: return true;
    default: return false;
    }
}

GfxGlEffect::GfxGlEffect(GfxGlDevice* d) : device(d) {}

GfxGlEffect::~GfxGlEffect() {
    // The program list is the drawing thread's; holding the context keeps a draw out.
    GlContextScope scope(device->Context());
    // BeginPass hands the device raw pointers to passes. They are still alive here, because the
    // members are destroyed only after this body ends.
    device->ForgetEffect(this);
    for (Technique& t : techniques)
        for (auto& pass : t.passes) {
            // 0 stands for a stage without a shader, so there is nothing to hand over.
            if (pass->vertexShader)
                device->DeleteLater(GL_SHADER, pass->vertexShader);
            if (pass->fragmentShader)
                device->DeleteLater(GL_SHADER, pass->fragmentShader);
        }
}

void GfxGlEffect::CollectParams(GLuint program) {
    GLint count = 0, longest = 0;
    glGetProgramiv(program, GL_ACTIVE_UNIFORMS, &count);
    glGetProgramiv(program, GL_ACTIVE_UNIFORM_MAX_LENGTH, &longest);
    // GL's longest length counts the closing NUL and is 0 for a program without active uniforms;
    // the max and the extra byte keep the buffer from being empty.
    std::vector<char> buffer(size_t(std::max(longest, 1)) + 1, '\0');
    for (GLint i = 0; i < count; i++) {
        GLint size = 0;
        GLenum type = 0;
        GLsizei length = 0;
        glGetActiveUniform(program, GLuint(i), GLsizei(buffer.size()), &length, &size, &type, buffer.data());
        std::string name(buffer.data(), size_t(length));
        // Uniforms of blocks and struct members are not effect parameters.
        if (name.find('.') != std::string::npos)
            continue;
        // GL reports an array as "weights[0]"; it is stored as "weights", the name callers look
        // up. The size test keeps the subtraction from wrapping and leaves at least one character.
        if (name.size() > 3 && name.compare(name.size() - 3, 3, "[0]") == 0)
            name.resize(name.size() - 3);
        const uint32_t components = GlUniformComponents(type);
        // The first program that declares a name settles its type, size and starting values. Later
        // programs of the effect add only names not yet in the list.
        if (components == 0 || GlIsDeviceUniform(name.c_str()) || FindParam(name.c_str()) >= 0)
            continue;
        GlEffectParam param;
        param.name = name;
        param.type = type;
        param.arraySize = std::max(size, 1);
        // A vec4 array of 8 elements takes 4 x 8 = 32 values.
        const size_t total = size_t(components) * size_t(param.arraySize);
        // The program's initial values, so that every program of the effect
        // starts from the file's values.
        if (GlUniformIsInt(type)) {
            param.ints.assign(total, 0);
            // A GL query answers for one element only, so each element is looked up by its own
            // name. Element 2 of an ivec3 array is written from index 2 x 3 = 6.
            for (int32_t e = 0; e < param.arraySize; e++) {
                const std::string element = param.arraySize > 1 ? name + "[" + std::to_string(e) + "]" : name;
                const GLint location = glGetUniformLocation(program, element.c_str());
                // An element without a location keeps the zeros assigned above.
                if (location >= 0)
                    glGetUniformiv(program, location, param.ints.data() + size_t(e) * components);
            }
        } else {
            param.floats.assign(total, 0.0f);
            for (int32_t e = 0; e < param.arraySize; e++) {
                const std::string element = param.arraySize > 1 ? name + "[" + std::to_string(e) + "]" : name;
                const GLint location = glGetUniformLocation(program, element.c_str());
                if (location < 0)
                    continue;
                float* out = param.floats.data() + size_t(e) * components;
                glGetUniformfv(program, location, out);
                // GL answers matrices by column; parameters keep the engine's rows.
                if (type == GL_FLOAT_MAT4 || type == GL_FLOAT_MAT3 || type == GL_FLOAT_MAT2) {
                    const uint32_t n = type == GL_FLOAT_MAT4 ? 4 : (type == GL_FLOAT_MAT3 ? 3 : 2);
                    // Transposes in place. Only pairs above the diagonal are visited, since
                    // visiting both halves would swap each pair back. For n = 3 the swaps are 1
                    // with 3, 2 with 6 and 5 with 7.
                    for (uint32_t r = 0; r < n; r++)
                        for (uint32_t c = r + 1; c < n; c++)
                            std::swap(out[r * n + c], out[c * n + r]);
                }
            }
        }
        params.push_back(std::move(param));
    }
}

// Exact, case-sensitive search from the front. A miss travels as index -1 through
// GetParameterByName, and Param later turns it into a null pointer, so setting an unknown
// parameter returns Failed.
int32_t GfxGlEffect::FindParam(const char* name) const {
    if (!name)
        return -1;
    for (size_t i = 0; i < params.size(); i++)
        if (params[i].name == name)
            return int32_t(i);
    return -1;
}

// The pointer goes into the params vector and is good only until CollectParams adds to it. The
// index in the handle stays valid, as entries are only appended here.
GlEffectParam* GfxGlEffect::Param(GfxParam param) {
    return param.index < 0 || size_t(param.index) >= params.size() ? nullptr : &params[size_t(param.index)];
}

int32_t GfxGlEffect::GetTechniqueByName(const char* name) {
    if (!name)
        return -1;
    for (size_t i = 0; i < techniques.size(); i++)
        if (techniques[i].name == name)
            return int32_t(i);
    return -1;
}

GfxResult GfxGlEffect::SetTechnique(int32_t t) {
    // The technique is fixed between Begin and End: the caller loops over the pass count Begin
    // gave, and BeginPass checks against the selected technique.
    if (t < 0 || size_t(t) >= techniques.size() || inEffect)
        return GfxResult::InvalidCall;
    technique = t;
    return GfxResult::Ok;
}

GfxResult GfxGlEffect::SetFloat(GfxParam handle, float value) {
    GlEffectParam* param = Param(handle);
    if (!param)
        return GfxResult::Failed;
    // Index 0 exists because CollectParams stores no parameter without components. For a vector or
    // array only this first component changes, and an int parameter drops the fraction: 2.7
    // becomes 2.
    if (GlUniformIsInt(param->type))
        param->ints[0] = int32_t(value);
    else
        param->floats[0] = value;
    // The stamp is renewed on every successful set, even when the value is the same as before.
    param->version = device->NextVersion();
    return GfxResult::Ok;
}

GfxResult GfxGlEffect::SetInt(GfxParam handle, int32_t value) {
    GlEffectParam* param = Param(handle);
    if (!param)
        return GfxResult::Failed;
    if (GlUniformIsInt(param->type))
        param->ints[0] = value;
    else
        param->floats[0] = float(value);
    param->version = device->NextVersion();
    return GfxResult::Ok;
}

GfxResult GfxGlEffect::SetFloatArray(GfxParam handle, const float* values, uint32_t count) {
    GlEffectParam* param = Param(handle);
    if (!param)
        return GfxResult::Failed;
    // Null is accepted with a count of 0; that copies nothing but still renews the stamp.
    if (!values && count > 0)
        return GfxResult::InvalidCall;
    if (GlUniformIsInt(param->type)) {
        // The count is in components, not elements. Surplus values are ignored and a short array
        // leaves the tail as it was: 6 values for an ivec4 write 4, and 2 values leave the last
        // two alone.
        const size_t n = std::min(size_t(count), param->ints.size());
        for (size_t i = 0; i < n; i++)
            param->ints[i] = int32_t(values[i]);
    } else {
        const size_t n = std::min(size_t(count), param->floats.size());
        std::copy(values, values + n, param->floats.begin());
    }
    param->version = device->NextVersion();
    return GfxResult::Ok;
}

GfxResult GfxGlEffect::SetMatrix(GfxParam handle, const float matrix[16]) {
    GlEffectParam* param = Param(handle);
    if (!param)
        return GfxResult::Failed;
    // This type test guarantees that the 16 floats copied below exist. For an array of matrices
    // only element 0 is written.
    if (param->type != GL_FLOAT_MAT4)
        return GfxResult::InvalidCall;
    std::copy(matrix, matrix + 16, param->floats.begin());
    param->version = device->NextVersion();
    return GfxResult::Ok;
}

GfxResult GfxGlEffect::Begin(uint32_t* passes, uint32_t) {
    if (inEffect)
        return GfxResult::InvalidCall;
    inEffect = true;
    if (passes)
        *passes = uint32_t(techniques[size_t(technique)].passes.size());
    return GfxResult::Ok;
}

GfxResult GfxGlEffect::BeginPass(uint32_t pass) {
    const Technique& t = techniques[size_t(technique)];
    if (!inEffect || inPass || pass >= t.passes.size())
        return GfxResult::InvalidCall;
    inPass = true;
    // The passes are held by unique_ptr, so this address stays the same even if the vector around
    // it grows.
    device->BeginEffectPass(t.passes[pass].get());
    return GfxResult::Ok;
}

GfxResult GfxGlEffect::EndPass() {
    if (!inPass)
        return GfxResult::InvalidCall;
    inPass = false;
    device->EndEffectPass(nullptr);
    return GfxResult::Ok;
}

GfxResult GfxGlEffect::End() {
    // An open pass must be closed first, so that the device gets its EndEffectPass call before the
    // effect ends.
    if (!inEffect || inPass)
        return GfxResult::InvalidCall;
    inEffect = false;
    return GfxResult::Ok;
}
