// Arbitrary bytes as an effect file (".fx"): the parser reads only the bytes,
// answers within its limits, and a refusal always says why.
#include <cstdint>
#include <string>

#include "platform/gfx/gl/gl_effect_file.h"

namespace {

bool IsName(const std::string& name) { return name.size() <= kGlEffectMaxNameLength; }

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    GlEffectSource source;
    std::string error;
    if (!ParseGlEffectFile(data, size, source, error)) {
        if (error.empty())
            __builtin_trap();
        return 0;
    }
    if (size > kGlEffectMaxFileSize || source.techniques.empty() || source.techniques.size() > kGlEffectMaxTechniques)
        __builtin_trap();
    size_t code = source.common.size();
    for (const GlEffectTechniqueSource& technique : source.techniques) {
        if (technique.name.empty() || !IsName(technique.name) || technique.passes.empty() ||
            technique.passes.size() > kGlEffectMaxPasses)
            __builtin_trap();
        for (const GlEffectPassSource& pass : technique.passes) {
            // A stage's first line lies in the file; code always has its line.
            if (!IsName(pass.name) || pass.fragmentLine > size + 1 || pass.vertexLine > size + 1 ||
                (!pass.vertex.empty() && pass.vertexLine == 0) || (!pass.fragment.empty() && pass.fragmentLine == 0))
                __builtin_trap();
            code += pass.vertex.size() + pass.fragment.size();
        }
    }
    // The stages hold the file's lines, each ended by one newline: never more.
    if (code > size + 1)
        __builtin_trap();
    return 0;
}
