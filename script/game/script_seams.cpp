#include "script/game/script_seams.h"

namespace {

ScriptModuleSeams g_BaseScriptSeams;
ScriptModuleSeams* g_InstalledScriptSeams = nullptr;

}  // namespace

ScriptModuleSeams& GetScriptModuleSeams() { return g_InstalledScriptSeams ? *g_InstalledScriptSeams : g_BaseScriptSeams; }

void SetScriptModuleSeams(ScriptModuleSeams* seams) { g_InstalledScriptSeams = seams; }
