#pragma once
#include <cstddef>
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

// "%.2f" of value, as the C library prints it (ties to even, "-0.00" for a
// negative value that rounds to nothing), without its formatting machinery:
// scripts ask for positions as such texts every frame. Writes at most size
// characters and a terminating zero; answers the characters written.
size_t FormatHundredths(float value, char* out, size_t size);
// "x, y", both as FormatHundredths writes them.
std::string FormatHundredthsPair(float x, float y);
