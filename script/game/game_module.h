#pragma once
#include <string>

#include "script/script_object.h"

class NX_CScriptEngine;

// The "game" module ("GSM"): how scripts reach the running game, and the
// queue of game events posted during a frame.
//
// Stand-in: the object scripts address and the per-frame clearing of its
// events; its commands and events come with the module's own change, so
// every command answers "error" until then.
class CGameScriptModule : public NX_CScriptObject {
public:
    explicit CGameScriptModule(NX_CScriptEngine* engine);

    std::string Execute(const std::string& method, const NX_CPtrArray& arguments) override;

    // Right after the script threads step: the events of this frame go.
    void ClearGameEvents();
};
