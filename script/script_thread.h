#pragma once
#include <cstdint>
#include <string>
#include <vector>

#include "engine/core/ptr_array.h"
#include "script/statement.h"

class NX_CScriptEngine;

// One running script: its remaining statements and its step state. The engine
// steps every thread once per frame; a thread gives the frame back only by
// waiting, ending or reaching the statement cap.
class NX_CScriptThread {
public:
    // Takes the engine's next thread number.
    NX_CScriptThread(NX_CScriptEngine* engine, std::string name);
    // A copy holding the same statements (they are shared, never changed);
    // the copy is no snapshot copy.
    NX_CScriptThread(const NX_CScriptThread& other);
    NX_CScriptThread& operator=(const NX_CScriptThread&) = delete;
    // Lets go of the statements; unless a snapshot copy, deletes the thread's
    // local variables.
    ~NX_CScriptThread();

    // The statement list; index 0 runs next. Every change goes through these,
    // which also hold the list to kMaxThreadStatements: a change that would
    // pass it stops the thread (finished flag set) and fails.
    int32_t GetStatementCount() const { return statements.GetCount(); }
    const std::string& GetStatement(int32_t index) const;
    ScriptStatement* GetStatementAt(int32_t index) const { return statements.Get<ScriptStatement>(Slot(index)); }
    // Inserts text as a new statement before index (0 = runs next).
    bool InsertStatement(int32_t index, const std::string& text);
    // Inserts a statement shared with its other holders.
    bool InsertStatement(int32_t index, ScriptStatement* statement);
    bool AppendStatement(const std::string& text) { return InsertStatement(statements.GetCount(), text); }
    void RemoveStatement(int32_t index);
    // Appends a compiled list in its order, taking over one reference of
    // each; false (every reference let go) when it would pass the bound.
    bool AdoptStatements(std::vector<ScriptStatement*>& compiled);
    // Puts statements in front of the list in their order, sharing them;
    // false (nothing queued) when the list would pass its bound.
    bool QueueFront(const std::vector<ScriptStatement*>& queued);
    // Takes the front statement off the list; the caller owns the reference.
    // Null when the list is empty.
    ScriptStatement* TakeFrontStatement();
    // Deletes statements [0, count).
    void RemoveFrontStatements(int32_t count);
    // Deletes statements [0, remove.size()) whose flag is set, keeping order.
    void RemoveFlagged(const std::vector<uint8_t>& remove);
    // Opens count empty slots before index, to be filled with SetStatement.
    bool MakeRoom(int32_t index, int32_t count);
    // Stores a statement in a slot opened by MakeRoom, taking over one
    // reference the caller owns.
    void SetStatement(int32_t index, ScriptStatement* statement) { statements.SetAt(Slot(index), statement); }
    void ClearStatements();

    // The statement whose object call runs; "wait(true)" queues it again.
    const std::string& GetCurrentStatement() const;
    ScriptStatement* GetCurrentStatementAt() const { return currentStatement; }
    void SetCurrentStatement(ScriptStatement* statement) {
        if (statement == currentStatement)
            return;
        if (statement)
            statement->Retain();
        if (currentStatement)
            currentStatement->Release();
        currentStatement = statement;
    }

    NX_CScriptEngine* engine;       // owning engine
    std::string name;               // name the thread was started under
    std::string lastLogged;         // last statement written to the log
    uint32_t repeatFiltered;        // 1 once "Identical instructions filtered" was logged
    uint32_t logging;               // the thread's own log switch ("setLogging")
    int32_t waitCount;              // frames still to wait; 0 = running
    uint32_t finished;              // set by "exit", "endScript", StopThreadsByName
    uint32_t number;                // "Script #" number and scope id of its locals
    uint32_t snapshotCopy;          // 1 for the copies a snapshot holds

private:
    int32_t Slot(int32_t index) const { return statements.GetCount() - 1 - index; }
    bool HasRoomFor(int32_t count);

    // Statements (one reference held each); empty = done. Kept back to front,
    // so that taking the next statement and queueing in front of it cost no
    // move of the whole list.
    NX_CPtrArray statements;
    ScriptStatement* currentStatement;  // one reference held; null = none yet
};
