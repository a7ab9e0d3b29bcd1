#pragma once
#include <cstdint>
#include <string>
#include <vector>

#include "engine/core/ptr_array.h"

namespace reference {

class NX_CScriptEngine;

// One running script: its remaining statements and its step state. The engine
// steps every thread once per frame; a thread gives the frame back only by
// waiting, ending or reaching the statement cap.
class NX_CScriptThread {
public:
    // Takes the engine's next thread number.
    NX_CScriptThread(NX_CScriptEngine* engine, std::string name);
    // Deep copy (every statement text); the copy is no snapshot copy.
    NX_CScriptThread(const NX_CScriptThread& other);
    NX_CScriptThread& operator=(const NX_CScriptThread&) = delete;
    // Frees the statements; unless a snapshot copy, deletes the thread's local
    // variables.
    ~NX_CScriptThread();

    // The statement list; index 0 runs next. Every change goes through these,
    // which also hold the list to kMaxThreadStatements: a change that would
    // pass it stops the thread (finished flag set) and fails.
    int32_t GetStatementCount() const { return statements.GetCount(); }
    const std::string& GetStatement(int32_t index) const;
    // Inserts a copy of text before index (0 = runs next).
    bool InsertStatement(int32_t index, const std::string& text);
    bool AppendStatement(const std::string& text) { return InsertStatement(statements.GetCount(), text); }
    void RemoveStatement(int32_t index);
    // Appends a compiled list in its order, taking ownership of the texts;
    // false (every text deleted) when it would pass the bound.
    bool AdoptStatements(std::vector<std::string*>& texts);
    // Takes the front statement off the list into text; false when empty.
    bool TakeFrontStatement(std::string& text);
    // Deletes statements [0, count).
    void RemoveFrontStatements(int32_t count);
    // Deletes statements [0, remove.size()) whose flag is set, keeping order.
    void RemoveFlagged(const std::vector<uint8_t>& remove);
    // Opens count empty slots before index, to be filled with SetOwned.
    bool MakeRoom(int32_t index, int32_t count);
    // Stores an owned statement text in a slot opened by MakeRoom.
    void SetOwned(int32_t index, std::string* text);
    void ClearStatements();

    NX_CScriptEngine* engine;       // owning engine
    std::string name;               // name the thread was started under
    std::string currentStatement;   // statement whose object call runs; "wait(true)" re-queues it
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

    // Owned std::string statements; empty = done. Kept back to front, so that
    // taking the next statement and queueing in front of it cost no move of
    // the whole list.
    NX_CPtrArray statements;
};

}  // namespace reference
