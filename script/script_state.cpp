/*
 * Deletes a snapshot's variable records and threads, then clears snapshotPresent, so a repeated
 * call returns at once.
 */
#include "script/script_engine.h"
#include "script/script_thread.h"

void NX_CScriptEngine::FreeScriptState() {
    if (!snapshotPresent)
        return;
    for (int32_t i = 0; i < savedVariables.GetCount(); ++i)
        delete savedVariables.Get<ScriptVarRecord>(i);
    savedVariables.FreeData();
    for (int32_t i = 0; i < savedThreads.GetCount(); ++i)
        delete savedThreads.Get<NX_CScriptThread>(i);
    savedThreads.FreeData();
    snapshotPresent = 0;
}
