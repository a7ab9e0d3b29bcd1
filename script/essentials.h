#pragma once
#include <string>

#include "script/script_object.h"

// The language's own keywords and operators, as the commands of the object
// "se" (tag "SMESS"): variables and objects, waiting and ending, threads,
// conversions, arithmetic, comparison and logic. The interpreter sends every
// keyword here. Created and owned by the script engine.
class NX_CScriptModuleEssentials : public NX_CScriptObject {
public:
    explicit NX_CScriptModuleEssentials(NX_CScriptEngine* engine);
    const ScriptMethodTable* Methods() const override;
    std::string ExecuteMethod(int32_t methodId, const std::string& method, const NX_CPtrArray& arguments) override;
    // Arithmetic and comparisons read and give numbers; the rest as ExecuteMethod.
    void Answer(int32_t methodId, const std::string& method, const ScriptArguments& arguments, std::string& text,
                ScriptNumber& number) override;

private:
    std::string Create(const NX_CPtrArray& arguments);
    std::string Delete(const NX_CPtrArray& arguments);
    std::string Wait(const ScriptArguments& arguments);
    // Arithmetic and comparisons.
    void Calculate(int32_t methodId, const ScriptArguments& arguments, std::string& text, ScriptNumber& number);
    // Local scope of the running thread first, then scope 0.
    NX_CScriptObject* FindForThread(const std::string& name) const;
};
