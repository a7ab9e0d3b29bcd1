/*
 * Keeps the engine's list of script objects and its threads, from construction through script
 * resets to teardown. Objects are found by name and scope, where scope 0 is global and other
 * scopes are thread numbers. Variables, modules and game objects share one list, so the code that
 * frees variables picks them out by their tag "Var". Searches charge work, so scripts pay for long
 * lists.
 */
#include "tests/script/reference/script_engine.h"

#include <cstdio>

#include "tests/script/reference/essentials.h"
#include "tests/script/reference/script_math.h"
#include "tests/script/reference/script_object.h"
#include "tests/script/reference/script_thread.h"

namespace reference {

NX_CScriptEngine::NX_CScriptEngine()
    : currentThread(nullptr),
      essentials(nullptr),
      math(nullptr),
      loggingPermission(1),
      loggingFlag(0),
      objects(64),
      threads(4),
      snapshotPresent(0),
      savedLoggingFlag(0),
      savedLoggingPermission(0),
      savedNextThreadNumber(1),
      savedVariables(256),
      savedThreads(16),
      nextObjectNumber(1),
      nextThreadNumber(1) {
    // The modules receive this engine while it is still being built, so they are created in the
    // body, once all the members above are initialized.
    essentials = new NX_CScriptModuleEssentials(this);
    math = new NX_CScriptMath(this);
}

// The order matters: modules, threads and variables are deleted while the object list still works,
// because deleting a variable unregisters it there. Only then are the remaining objects detached
// and the list freed.
NX_CScriptEngine::~NX_CScriptEngine() {
    delete essentials;
    essentials = nullptr;
    delete math;
    math = nullptr;
    for (int32_t i = 0; i < threads.GetCount(); ++i)
        delete threads.Get<NX_CScriptThread>(i);
    threads.FreeData();
    DeleteVariables(kAllScopes, 1);
    FreeScriptState();
    // Game objects still registered outlive the engine; they must not reach it.
    for (int32_t i = 0; i < objects.GetCount(); ++i)
        objects.Get<NX_CScriptObject>(i)->scriptEngine = nullptr;
    objects.FreeData();
}

std::string NX_CScriptEngine::FormatScore(float) { return "error"; }

std::string NX_CScriptEngine::FormatTime(float, uint32_t) { return "error"; }

void NX_CScriptEngine::RegisterObject(NX_CScriptObject* object) { objects.Add(object); }

void NX_CScriptEngine::UnregisterObject(NX_CScriptObject* object) {
    // An object is registered once, so the entry found from the back is its
    // first one; variables are deleted from the back, which makes this quick.
    for (int32_t i = objects.GetCount() - 1; i >= 0; --i) {
        if (objects.GetAt(i) == object) {
            objects.RemoveAt(i);
            return;
        }
    }
}

// The scope must match exactly, so a search in scope 0 does not find locals. If several objects
// match, the one registered first wins. The charge is an integer division, so a list shorter than
// kScriptObjectsPerWork costs nothing.
NX_CScriptObject* NX_CScriptEngine::FindObject(const std::string& name, uint32_t scopeId) const {
    ChargeWork(objects.GetCount() / kScriptObjectsPerWork);
    for (int32_t i = 0; i < objects.GetCount(); ++i) {
        NX_CScriptObject* object = objects.Get<NX_CScriptObject>(i);
        if (object->scriptScope == scopeId && object->scriptName == name)
            return object;
    }
    return nullptr;
}

// Skips names already taken in scope 0. With the counter at 1 and seObject1 in use, it answers
// seObject2 and leaves the counter at 3.
std::string NX_CScriptEngine::MakeObjectName() {
    char name[64];
    do {
        std::snprintf(name, sizeof name, "seObject%d", int(nextObjectNumber));
        nextObjectNumber++;
    } while (FindObject(name, 0));
    return name;
}

int32_t NX_CScriptEngine::CountVariables() const {
    ChargeWork(objects.GetCount() / kScriptObjectsPerWork);
    int32_t count = 0;
    for (int32_t i = 0; i < objects.GetCount(); ++i)
        count += objects.Get<NX_CScriptObject>(i)->scriptTag == "Var" ? 1 : 0;
    return count;
}

// Threads are only flagged and stay in the list, since a script may stop the very thread it is
// running in.
int32_t NX_CScriptEngine::StopThreadsByName(const std::string& name) {
    ChargeWork(threads.GetCount() * kScriptWalkWork);
    int32_t stopped = 0;
    for (int32_t i = 0; i < threads.GetCount(); ++i) {
        NX_CScriptThread* thread = threads.Get<NX_CScriptThread>(i);
        if (thread->name == name) {
            thread->finished = 1;
            stopped++;
        }
    }
    return stopped;
}

void NX_CScriptEngine::DeleteVariables(uint32_t scopeId, uint32_t includePersistent) {
    // From the back: each deletion unregisters the object and closes its slot.
    for (int32_t i = objects.GetCount() - 1; i >= 0; --i) {
        // One deletion may remove more than one entry, which can leave i past the new end.
        if (i >= objects.GetCount())
            continue;
        NX_CScriptObject* object = objects.Get<NX_CScriptObject>(i);
        if (scopeId != kAllScopes && object->scriptScope != scopeId)
            continue;
        if (object->scriptPersistent && !includePersistent)
            continue;
        if (object->scriptTag != "Var")
            continue;
        delete object;
    }
}

// Thread numbers double as the scopes of locals, so all locals have to go before numbering
// restarts; otherwise a new thread could see variables of an old one. It restarts at 1 because 0
// means global.
void NX_CScriptEngine::ResetScripts(uint32_t includePersistent) {
    for (int32_t i = 0; i < threads.GetCount(); ++i)
        delete threads.Get<NX_CScriptThread>(i);
    threads.RemoveAll();
    DeleteVariables(kAllScopes, includePersistent);
    nextThreadNumber = 1;
    resumeThread = 0;
}

NX_CScriptObject* NX_CScriptEngine::FindForThread(const std::string& name) const {
    // The thread's own locals first, then everything global.
    if (currentThread) {
        if (NX_CScriptObject* local = FindObject(name, currentThread->number))
            return local;
    }
    return FindObject(name, 0);
}

}  // namespace reference
