#pragma once
#include <cstdint>
#include <memory>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

#include "engine/core/ptr_array.h"
#include "script/object_table.h"
#include "script/script_object.h"
#include "script/script_thread.h"
#include "script/token.h"

class NX_CScriptObject;
class ScriptStatement;
struct ScriptParse;
class NX_CScriptThread;
class NX_CScriptModuleEssentials;
class NX_CScriptMath;

// Statements one thread may run in one frame before it is cut off.
constexpr int32_t kScriptStatementCap = 1000;
// Script text drives recursion (call arguments, chained results, imports) and
// growth (threads starting threads, nested quote markers, long values). These
// bounds keep any text from overflowing the stack or holding up a frame without
// end; they lie far beyond what a level's scripts need. Work is counted in
// characters handled (each statement run costs kScriptRunWork plus the length
// of its text and of its answer), never in time, so every peer of a lockstep
// game cuts off at the same statement.
constexpr int32_t kMaxScriptNesting = 64;              // nested statement runs
constexpr int64_t kScriptRunWork = 64;                 // work of one statement run beside its text
constexpr int64_t kScriptWalkWork = 8;                 // work of one statement walked by a block
constexpr int64_t kScriptCompileWork = 4;              // work of one character compiled
constexpr int64_t kScriptObjectsPerWork = 16;          // registered objects per unit of work of a lookup
constexpr int64_t kScriptWorkPerStatement = 1 << 20;   // work inside one statement
constexpr int64_t kScriptWorkPerUpdate = 8 << 20;      // work of all threads in one update
constexpr int32_t kMaxImportDepth = 16;                // imports inside imports
constexpr size_t kMaxImportedText = size_t(256) << 10; // imported characters per compile
constexpr int32_t kMaxQuoteNesting = 32;               // levels of nested quote markers
constexpr int32_t kMaxScriptThreads = 512;             // live threads
constexpr int32_t kMaxThreadStatements = 65536;        // statements held by one thread
constexpr size_t kMaxScriptValueLength = 65536;        // characters of a text a script builds
constexpr int32_t kMaxScriptVariables = 16384;         // variables scripts may create
constexpr uint32_t kAllScopes = 0xFFFFFFFFu;           // DeleteVariables: every scope

// A script variable as the checkpoint snapshot keeps it.
struct ScriptVarRecord {
    std::string name;   // variable name
    std::string value;  // value text as stored
    uint32_t scopeId;   // 0, or the owning thread's number
};

// The script engine: every script object by name, the running threads, the
// two built-in modules, the logging switches and the checkpoint snapshot. The
// game derives its own engine to supply what only the game knows.
//
// How a module registers its commands ("se", "math" and variables do; the
// game's modules do the same): an enum of command ids, one static table of
// their names (two names may share an id), the table answered by Methods(),
// and ExecuteMethod switching over the id. It does not override Execute: by
// name, the base looks the id up in the same table. The interpreter looks a
// call's method up once and keeps the id, so no names are compared per call.
//   enum Method : int32_t { kGetTime, kSetTime };
//   const ScriptMethodTable kMethods = {{"getTime", kGetTime}, {"setTime", kSetTime}};
//   const ScriptMethodTable* Methods() const override { return &kMethods; }
//   std::string ExecuteMethod(int32_t id, const std::string&, const NX_CPtrArray& args) override {
//       switch (id) { case kGetTime: ...; default: return "error"; }  // default: unknown names too
//   }
//
// Statements are parsed the first time they run and shared, not copied, by
// every list that holds them; what a statement answers, logs and charges as
// work is exactly what its text alone would give.
class NX_CScriptEngine {
public:
    NX_CScriptEngine();
    virtual ~NX_CScriptEngine();
    NX_CScriptEngine(const NX_CScriptEngine&) = delete;
    NX_CScriptEngine& operator=(const NX_CScriptEngine&) = delete;

    // Left to the game.
    // A new object of a class ("create" of the essentials module), or null.
    virtual NX_CScriptObject* CreateObject(const std::string& className, const std::string& objectName,
                                           const NX_CPtrArray& arguments) = 0;
    // A script deleted an object that is no variable: remove it from the game.
    virtual void DeleteObject(NX_CScriptObject* object) = 0;
    // The text of a named script; empty when there is none.
    virtual std::string GetScriptText(const std::string& name) = 0;
    // Score text of a value ("asScore").
    virtual std::string FormatScore(float value);
    // Time text of a value in frames ("asTime"); flag 1 adds milliseconds.
    virtual std::string FormatTime(float frames, uint32_t flag);

    // Objects.
    void RegisterObject(NX_CScriptObject* object);
    void UnregisterObject(NX_CScriptObject* object);
    // First object with exactly this name and scope id; null when none.
    NX_CScriptObject* FindObject(const std::string& name, uint32_t scopeId) const;
    // "seObject%d" with the next free number among scope-0 objects.
    std::string MakeObjectName();
    int32_t GetObjectCount() const { return objects.GetCount(); }
    NX_CScriptObject* GetObjectAt(int32_t index) const { return objects.GetAt(index); }
    // Registered objects of tag "Var".
    int32_t CountVariables() const;
    NX_CScriptModuleEssentials* GetEssentials() const { return essentials; }
    NX_CScriptMath* GetMath() const { return math; }

    // Threads.
    // Compiles a text into a new thread. Answers false (and starts nothing)
    // when kMaxScriptThreads threads already run.
    bool StartScriptThread(std::string name, std::string text);
    // Marks every thread of that name finished; answers how many.
    int32_t StopThreadsByName(const std::string& name);
    // Deletes the variables of one scope (kAllScopes: every scope); persistent
    // ones only with includePersistent.
    void DeleteVariables(uint32_t scopeId, uint32_t includePersistent);
    // Destroys every thread and the variables, restarts thread numbers at 1.
    // Not to be called from inside a script step.
    void ResetScripts(uint32_t includePersistent);
    // One frame of every thread; threads started meanwhile run in it too. When
    // the work budget runs out, the update ends and the next one begins with
    // the first thread that did not run.
    void UpdateScripts();
    // One frame of one thread.
    void StepThread(NX_CScriptThread* thread);
    // The thread being stepped; null outside UpdateScripts.
    NX_CScriptThread* GetCurrentThread() const { return currentThread; }
    int32_t GetThreadCount() const { return threads.GetCount(); }
    NX_CScriptThread* GetThreadAt(int32_t index) const { return threads.Get<NX_CScriptThread>(index); }

    // Compiler.
    // Drops comments, turns line ends into spaces, writes nested quote markers.
    static void PreprocessText(std::string& text);
    // The text replacing an import statement; empty for any other statement.
    std::string ExpandImport(const std::string& statement);
    // Puts the statements of a text at the front of the current thread's list;
    // answers 1 when the trimmed text was not empty.
    uint32_t QueueStatements(std::string text);

    // Interpreter.
    std::string ExecuteStatement(std::string statement);
    // The same for a statement held by a list; its answer goes to result.
    void ExecuteStatement(ScriptStatement& statement, std::string& result);
    // A statement of this text (one reference, the caller's): the one parsed
    // before when it is still at hand, else a new one.
    ScriptStatement* StatementFor(const std::string& text);
    // The value of a header's condition; condition (when given) receives its text.
    std::string EvaluateCondition(const std::string& header, std::string* condition = nullptr);
    std::string ExecuteIf(const std::string& header);
    std::string ExecuteWhile(const std::string& header);

    // Work limits (defaults kScriptWorkPerStatement and kScriptWorkPerUpdate);
    // tools that run many scripts, such as the fuzz target, lower them.
    void SetWorkLimits(int64_t perStatement, int64_t perUpdate) {
        workPerStatement = perStatement;
        workPerUpdate = perUpdate;
    }

    // Work left to the statement running (or the last one) and to this update.
    int64_t GetStatementWorkLeft() const { return statementWorkLeft; }
    int64_t GetUpdateWorkLeft() const { return updateWorkLeft; }
    // Called after each statement a thread step runs, with its answer; lets
    // tests follow a run statement by statement. Null (the default): none.
    using StatementObserver = void (*)(void* context, const NX_CScriptThread& thread, const std::string& statement,
                                       const std::string& result);
    void SetStatementObserver(StatementObserver observer, void* context) {
        statementObserver = observer;
        observerContext = context;
    }

    // Logging: active when the permission and the flag are both set.
    void EnableLogging(uint32_t permission) { loggingPermission = permission; }
    uint32_t IsLogging() const { return loggingPermission && loggingFlag ? 1u : 0u; }
    void SetLogging(uint32_t flag) { loggingFlag = flag; }

    // Checkpoint snapshot: variables (persistent ones left out) and copies of
    // every thread, kept in memory until the next save or a free.
    void SaveScriptState();
    // Rebuilds threads and variables from the snapshot; nothing without one.
    // Persistent variables keep their current values.
    void LoadScriptState();
    void FreeScriptState();
    uint32_t HasScriptState() const { return snapshotPresent; }

private:
    // ExecuteStatement, with what is known of the answer's number.
    void ExecuteStatement(ScriptStatement& statement, std::string& result, ScriptNumber& number);
    void ExecuteUnguarded(ScriptStatement& statement, std::string& result, ScriptNumber& number);
    // The value of a condition as EvaluateCondition finds it.
    void SolveCondition(const std::string& condition, ScriptStatement* conditionCall, std::string& value);
    bool RunIf(const std::string& condition, ScriptStatement* conditionCall);
    bool RunWhile(const std::string& condition, ScriptStatement* conditionCall, ScriptStatement* header);
    std::string ExpandImportChecked(const std::string& statement, bool allowed);
    NX_CScriptObject* FindForThread(const std::string& name) const;
    // FindForThread through the name's slot, which the parse keeps; the
    // interpreter's own inline first look, then the lookup.
    NX_CScriptObject* FindForThread(ScriptParse& parse) const;
    NX_CScriptObject* LookUpForThread(ScriptParse& parse) const;

    NX_CScriptThread* currentThread;           // thread being stepped; null outside an update
    NX_CScriptModuleEssentials* essentials;    // "se", owned
    NX_CScriptMath* math;                      // "math", owned
    uint32_t loggingPermission;                // set by the game at every state change
    uint32_t loggingFlag;                      // copied from the stepping thread
    ScriptObjectTable objects;                 // registered objects, in registration order; not owned
    NX_CPtrArray threads;                      // owned NX_CScriptThread
    uint32_t snapshotPresent;                  // 1 after SaveScriptState
    uint32_t savedLoggingFlag;
    uint32_t savedLoggingPermission;
    uint32_t savedNextThreadNumber;
    NX_CPtrArray savedVariables;               // owned ScriptVarRecord
    NX_CPtrArray savedThreads;                 // owned NX_CScriptThread copies
    uint32_t nextObjectNumber;                 // for generated names; starts at 1
    uint32_t nextThreadNumber;                 // next thread's number; starts at 1

    friend class NX_CScriptThread;

    // Lookups are const but cost work too.
    void ChargeWork(int64_t work) const {
        statementWorkLeft -= work;
        if (updating)
            updateWorkLeft -= work;
    }
    // The charges of FindForThread for an object it found before, when nothing
    // can have changed since.
    void ChargeLookupAgain(const NX_CScriptObject* found) const {
        const int64_t charge = objects.GetCount() / kScriptObjectsPerWork;
        ChargeWork(currentThread && found->scriptScope != currentThread->number ? charge * 2 : charge);
    }
    // Which thread a lookup was made for: 0 outside any, else its number and a mark.
    uint64_t ThreadKey() const { return currentThread ? (uint64_t(1) << 32) | currentThread->number : 0; }
    // Index of the "end" closing the block whose body starts at the front of
    // the thread's list; the list count when there is none.
    int32_t MatchingEnd(const NX_CScriptThread* thread);

    // Guards against text-driven recursion and overload (see the limits above).
    int32_t executeDepth = 0;                  // nested statement runs now open
    int64_t workPerStatement = kScriptWorkPerStatement;
    int64_t workPerUpdate = kScriptWorkPerUpdate;
    mutable int64_t statementWorkLeft = 0;     // work left to the outermost statement
    mutable int64_t updateWorkLeft = 0;        // work left to this update
    bool updating = false;                     // inside UpdateScripts
    int32_t resumeThread = 0;                  // thread the next update begins with
    StatementObserver statementObserver = nullptr;
    void* observerContext = nullptr;
    // Argument lists of object calls, one per nesting level, reused so that a
    // call allocates nothing once the texts have grown to size.
    struct CallScratch {
        // Texts of their own, since the list points at them while more are added.
        std::vector<std::unique_ptr<std::string>> answers;  // answers of call arguments
        std::vector<std::unique_ptr<std::string>> texts;    // arguments re-cut from a solved text
        NX_CPtrArray list{16};                 // the arguments handed to Execute
        std::vector<ScriptNumber> numbers;     // beside list, what is known of their numbers
    };
    std::unique_ptr<CallScratch> callScratch[kMaxScriptNesting];
    // Solves a call's arguments into scratch.list, left to right; ranCalls
    // tells whether any argument ran. False when an argument is neither a
    // value nor a call ("solving parameter failed").
    bool SolveArguments(const ScriptParse& parse, CallScratch& scratch, bool& ranCalls);
    std::vector<uint8_t> blockScratch;         // ExecuteIf: which statements go
    // Statements kept by text (answers that are code, conditions that answer
    // calls, threads' compiled and queued statements), so a loop or a thread
    // started again that makes the same text parses it once. One reference
    // each; emptied when full.
    struct TextHash {
        using is_transparent = void;
        size_t operator()(std::string_view text) const { return std::hash<std::string_view>()(text); }
    };
    std::unordered_map<std::string_view, ScriptStatement*, TextHash, std::equal_to<>> parsedTexts;
    std::vector<ScriptStatement*> parsedTextOrder;  // the same statements, in the order they came
    size_t parsedTextBytes = 0;                // characters held by parsedTexts
    void ForgetParsedTexts();
    // A thread's text without imports compiles to the same statements every
    // time (they come from parsedTexts): kept by text with the characters
    // its compile scanned, so a script a trigger starts every frame is
    // compiled once. One reference to each statement; emptied when full.
    struct CompiledText {
        std::vector<ScriptStatement*> statements;
        size_t scanned = 0;
    };
    std::unordered_map<std::string, CompiledText> compiledTexts;
    size_t compiledTextBytes = 0;  // characters of compiledTexts' keys
    void ForgetCompiledTexts();
};
