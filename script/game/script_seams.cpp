#include "script/game/script_seams.h"

#include "game/playstate.h"

namespace {

ScriptModuleSeams g_BaseScriptSeams;
ScriptModuleSeams* g_InstalledScriptSeams = nullptr;

}  // namespace

ScriptModuleSeams& GetScriptModuleSeams() { return g_InstalledScriptSeams ? *g_InstalledScriptSeams : g_BaseScriptSeams; }

void SetScriptModuleSeams(ScriptModuleSeams* seams) { g_InstalledScriptSeams = seams; }

void ScriptModuleSeams::EndLevel(uint32_t outcome) {
    if (g_Playstate)
        g_Playstate->EndLevel(outcome, 0, nullptr);
}
