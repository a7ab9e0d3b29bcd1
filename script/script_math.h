#pragma once
#include <string>

#include "script/script_object.h"

// Numeric functions for scripts, as the commands of the object "math" (tag
// "SMMATH"). Arguments are number texts read as f32; results are f32 printed
// with six significant digits, "rnd" as an integer. Created and owned by the
// script engine.
class NX_CScriptMath : public NX_CScriptObject {
public:
    explicit NX_CScriptMath(NX_CScriptEngine* engine);
    const ScriptMethodTable* Methods() const override;
    std::string ExecuteMethod(int32_t methodId, const std::string& method, const NX_CPtrArray& arguments) override;
    void Answer(int32_t methodId, const std::string& method, const ScriptArguments& arguments, std::string& text,
                ScriptNumber& number) override;
};
