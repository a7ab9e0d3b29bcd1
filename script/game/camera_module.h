#pragma once
#include <string>

#include "script/script_object.h"

class NX_CScriptEngine;

// The "cam" module ("CSM"): how scripts move and zoom the camera.
//
// Stand-in: the object scripts address; its commands come with the module's
// own change, so every command answers "error" until then.
class CCameraScriptModule : public NX_CScriptObject {
public:
    explicit CCameraScriptModule(NX_CScriptEngine* engine);

    std::string Execute(const std::string& method, const NX_CPtrArray& arguments) override;
};
