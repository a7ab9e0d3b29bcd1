/*
 * Keeps one in-memory snapshot of an engine's scripts and puts it back on demand. Saving first
 * frees the former snapshot, then copies the variables that are not persistent, the threads, the
 * logging switches and the thread counter. Loading resets the scripts and builds new live objects
 * out of the snapshot, which stays whole, so it can be loaded again until it is freed.
 */
#include "engine/core/log.h"
#include "tests/script/reference/script_engine.h"
#include "tests/script/reference/script_thread.h"
#include "tests/script/reference/script_var.h"

namespace reference {

void NX_CScriptEngine::SaveScriptState() {
    FreeScriptState();
    for (int32_t i = 0; i < objects.GetCount(); ++i) {
        NX_CScriptObject* object = objects.Get<NX_CScriptObject>(i);
        // Persistent variables stay out, so a load brings back no older value of theirs.
        if (object->scriptPersistent || object->scriptTag != "Var")
            continue;
        const NX_CScriptVar* variable = dynamic_cast<const NX_CScriptVar*>(object);
        if (!variable)
            continue;
        auto* record = new ScriptVarRecord{variable->scriptName, variable->GetValue(), variable->scriptScope};
        // A record that the list could not take is still owned here.
        if (!savedVariables.Add(record))
            delete record;
    }
    for (int32_t i = 0; i < threads.GetCount(); ++i) {
        // The copy's flag keeps its destruction from deleting live locals.
        auto* copy = new NX_CScriptThread(*threads.Get<NX_CScriptThread>(i));
        copy->snapshotCopy = 1;
        if (!savedThreads.Add(copy))
            delete copy;
    }
    savedLoggingPermission = loggingPermission;
    savedLoggingFlag = loggingFlag;
    savedNextThreadNumber = nextThreadNumber;
    snapshotPresent = 1;
    if (IsLogging())
        LogMessage("Script state saved");
}

void NX_CScriptEngine::LoadScriptState() {
    if (!snapshotPresent)
        return;
    // Restored first, so the closing message obeys the saved switches, not the current ones.
    loggingFlag = savedLoggingFlag;
    loggingPermission = savedLoggingPermission;
    ResetScripts(0);
    nextThreadNumber = savedNextThreadNumber;
    for (int32_t i = 0; i < savedVariables.GetCount(); ++i) {
        const ScriptVarRecord* record = savedVariables.Get<ScriptVarRecord>(i);
        // Nothing is stored here: constructing with this engine registers the variable through its
        // base class.
        NX_CScriptVar* variable = new NX_CScriptVar(this, record->name, record->value);
        // The constructor takes no scope; the saved thread number ties a local to its restored
        // thread again.
        variable->scriptScope = record->scopeId;
    }
    for (int32_t i = 0; i < savedThreads.GetCount(); ++i) {
        // The copy constructor clears the snapshot-copy flag: these are live.
        auto* thread = new NX_CScriptThread(*savedThreads.Get<NX_CScriptThread>(i));
        if (!threads.Add(thread))
            delete thread;
    }
    if (IsLogging())
        LogMessage("Script state loaded");
}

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

}  // namespace reference
