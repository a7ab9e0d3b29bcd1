#pragma once
#include <string>

#include "script/script_object.h"

// The script object "cam" (tag "CSM"): scripts read the engine camera and set
// the camera targets of the current level state, whose per-frame camera
// update then moves the camera toward them. The game object makes the one
// instance beside the "game" module.
class CCameraScriptModule : public NX_CScriptObject {
public:
    explicit CCameraScriptModule(NX_CScriptEngine* engine);

    const ScriptMethodTable* Methods() const override;
    std::string ExecuteMethod(int32_t methodId, const std::string& method, const NX_CPtrArray& arguments) override;

private:
    std::string Move(const NX_CPtrArray& arguments, int32_t count, bool wait, bool atOnce);
    std::string Zoom(const NX_CPtrArray& arguments, int32_t count, bool wait, bool atOnce);
};
