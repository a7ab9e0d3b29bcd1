/*
 * Owns the script threads, the two built-in modules and the stores of parsed and compiled
 * statements, and answers name lookups over objects it does not own. A lookup charges work by the
 * number of registered objects, not by the steps really taken, so a faster path costs a script the
 * same. Statements are shared by reference count, with one reference for each holder.
 */
#include "script/script_engine.h"

#include <cstdio>

#include "script/essentials.h"
#include "script/script_math.h"
#include "script/script_object.h"
#include "script/script_thread.h"
#include "script/statement.h"

NX_CScriptEngine::NX_CScriptEngine()
    : currentThread(nullptr),
      essentials(nullptr),
      math(nullptr),
      loggingPermission(1),
      loggingFlag(0),
      threads(4),
      snapshotPresent(0),
      savedLoggingFlag(0),
      savedLoggingPermission(0),
      savedNextThreadNumber(1),
      savedVariables(256),
      savedThreads(16),
      nextObjectNumber(1),
      nextThreadNumber(1) {
    // Both modules receive an engine still under construction, so they are made in the body, once
    // the object table and the other members exist.
    essentials = new NX_CScriptModuleEssentials(this);
    math = new NX_CScriptMath(this);
}

NX_CScriptEngine::~NX_CScriptEngine() {
    delete essentials;
    essentials = nullptr;
    delete math;
    math = nullptr;
    for (int32_t i = 0; i < threads.GetCount(); ++i)
        delete threads.Get<NX_CScriptThread>(i);
    threads.FreeData();
    // Must run before the table is cleared, since variables are found through it; the 1 takes the
    // persistent ones too.
    DeleteVariables(kAllScopes, 1);
    FreeScriptState();
    ForgetCompiledTexts();
    ForgetParsedTexts();
    // Game objects still registered outlive the engine; they must not reach it.
    for (int32_t i = 0; i < objects.GetCount(); ++i)
        objects.GetAt(i)->scriptEngine = nullptr;
    objects.Clear();
}

std::string NX_CScriptEngine::FormatScore(float) { return "error"; }

std::string NX_CScriptEngine::FormatTime(float, uint32_t) { return "error"; }

void NX_CScriptEngine::RegisterObject(NX_CScriptObject* object) { objects.Add(object); }

void NX_CScriptEngine::UnregisterObject(NX_CScriptObject* object) { objects.Remove(object); }

// The charge rounds down: 100 objects cost 6 units, fewer than 16 cost nothing.
NX_CScriptObject* NX_CScriptEngine::FindObject(const std::string& name, uint32_t scopeId) const {
    // Charged as a walk over every object, which lookups once were: work
    // counts stay what they were.
    ChargeWork(objects.GetCount() / kScriptObjectsPerWork);
    return objects.Find(name, scopeId);
}

// The number moves on even when a name is taken: with seObject1 in use and seObject2 free, the
// answer is seObject2 and the next call starts at 3. Each try is a charged lookup.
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
    return objects.CountVariables();
}

int32_t NX_CScriptEngine::StopThreadsByName(const std::string& name) {
    ChargeWork(threads.GetCount() * kScriptWalkWork);
    int32_t stopped = 0;
    for (int32_t i = 0; i < threads.GetCount(); ++i) {
        NX_CScriptThread* thread = threads.Get<NX_CScriptThread>(i);
        if (thread->name == name) {
            // Only marked, not deleted, so the thread list keeps its length and indexes. A thread
            // that was already finished is counted again.
            thread->finished = 1;
            stopped++;
        }
    }
    return stopped;
}

void NX_CScriptEngine::DeleteVariables(uint32_t scopeId, uint32_t includePersistent) {
    // From the back: each deletion unregisters the object and closes its slot.
    for (int32_t i = objects.GetCount() - 1; i >= 0; --i) {
        // One deletion may take more than one object out of the table. If 10 objects shrink to 6,
        // the indexes 8, 7 and 6 are skipped and the walk goes on at 5.
        if (i >= objects.GetCount())
            continue;
        NX_CScriptObject* object = objects.GetAt(i);
        if (scopeId != kAllScopes && object->scriptScope != scopeId)
            continue;
        if (object->scriptPersistent && !includePersistent)
            continue;
        if (object->scriptTag != "Var")
            continue;
        delete object;
    }
}

void NX_CScriptEngine::ResetScripts(uint32_t includePersistent) {
    for (int32_t i = 0; i < threads.GetCount(); ++i)
        delete threads.Get<NX_CScriptThread>(i);
    threads.RemoveAll();
    DeleteVariables(kAllScopes, includePersistent);
    nextThreadNumber = 1;
    // This is an index into the thread list, which is now empty.
    resumeThread = 0;
}

NX_CScriptObject* NX_CScriptEngine::FindForThread(const std::string& name) const {
    // The thread's own locals first, then everything global.
    if (currentThread) {
        // Thread numbers start at 1, which leaves scope 0 to the globals.
        if (NX_CScriptObject* local = FindObject(name, currentThread->number))
            return local;
    }
    return FindObject(name, 0);
}

NX_CScriptObject* NX_CScriptEngine::LookUpForThread(ScriptParse& parse) const {
    const uint64_t version = objects.Version();
    const int64_t charge = objects.GetCount() / kScriptObjectsPerWork;
    const bool inThread = currentThread != nullptr;
    const uint32_t threadNumber = inThread ? currentThread->number : 0;
    // A null slot is kept as well, so an unknown name is not searched again until an object is
    // added or removed.
    if (parse.slotVersion != version) {
        parse.slot = objects.Slot(parse.objectName);
        parse.slotVersion = version;
    }
    // The same answer, and charges, as the two lookups by name; one walk over
    // the name's objects finds both.
    ChargeWork(charge);
    NX_CScriptObject* object = nullptr;
    uint8_t charges = 1;
    if (!inThread) {
        object = ScriptObjectTable::FindIn(parse.slot, 0);
    } else {
        NX_CScriptObject* global = nullptr;
        if (parse.slot) {
            for (NX_CScriptObject* candidate : parse.slot->objects) {
                if (candidate->scriptScope == threadNumber) {
                    object = candidate;
                    break;
                }
                // Only the first global is noted, and the walk goes on because a local further
                // back still wins.
                if (!global && candidate->scriptScope == 0)
                    global = candidate;
            }
        }
        // A local hit costs one lookup, a global hit or a miss costs two: with 320 objects, 20
        // units against 40.
        if (!object) {
            ChargeWork(charge);
            charges = 2;
            object = global;
        }
    }
    parse.found = object;
    parse.foundVersion = version;
    parse.foundThread = ThreadKey();
    parse.foundCharge = charge * charges;
    // An object's scope can change without moving the table's version, so the scope seen is kept
    // beside it.
    parse.foundScope = object ? object->scriptScope : 0;
    return object;
}

ScriptStatement* NX_CScriptEngine::StatementFor(const std::string& text) {
    const auto found = parsedTexts.find(std::string_view(text));
    if (found != parsedTexts.end()) {
        // This reference is the caller's; the store keeps its own.
        found->second->Retain();
        return found->second;
    }
    ScriptStatement* statement = ScriptStatement::Make(text);
    // Bounded, so texts that scripts make up on the fly cannot pile up.
    constexpr size_t kMaxParsedTexts = 4096;
    constexpr size_t kMaxParsedTextBytes = size_t(1) << 20;
    // Texts above 65536 characters are handed out but not stored, so one text cannot take more
    // than a sixteenth of the space.
    if (text.size() > kMaxParsedTextBytes / 16)
        return statement;
    // The store is emptied as a whole; statements held elsewhere live on through their other
    // references.
    if (parsedTexts.size() >= kMaxParsedTexts || parsedTextBytes + text.size() > kMaxParsedTextBytes)
        ForgetParsedTexts();
    statement->Retain();
    // The key is a view, so it must point at the statement's own text, which lasts as long as the
    // entry, and not at the caller's string.
    parsedTexts.emplace(std::string_view(statement->Text()), statement);
    parsedTextOrder.push_back(statement);
    parsedTextBytes += text.size();
    return statement;
}

void NX_CScriptEngine::ForgetCompiledTexts() {
    for (auto& [text, compiled] : compiledTexts)
        for (ScriptStatement* statement : compiled.statements)
            statement->Release();
    compiledTexts.clear();
    compiledTextBytes = 0;
}

void NX_CScriptEngine::ForgetParsedTexts() {
    // The map goes first because its keys view text inside the statements, which the releases
    // below may free.
    parsedTexts.clear();
    for (ScriptStatement* statement : parsedTextOrder)
        statement->Release();
    parsedTextOrder.clear();
    parsedTextBytes = 0;
}
