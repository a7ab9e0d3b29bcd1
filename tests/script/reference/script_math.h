#pragma once
#include <string>

#include "tests/script/reference/script_object.h"

namespace reference {

// Numeric functions for scripts, as the commands of the object "math" (tag
// "SMMATH"). Arguments are number texts read as f32; results are f32 printed
// with six significant digits, "rnd" as an integer. Created and owned by the
// script engine.
class NX_CScriptMath : public NX_CScriptObject {
public:
    explicit NX_CScriptMath(NX_CScriptEngine* engine);
    std::string Execute(const std::string& method, const NX_CPtrArray& arguments) override;
};

}  // namespace reference
