#pragma once
#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "engine/core/ptr_array.h"
#include "script/object_table.h"
#include "script/token.h"

class NX_CScriptObject;
class ScriptMethodTable;
class ScriptStatement;

// One argument of a call as written.
struct ScriptArgumentPiece {
    std::string text;         // the argument, trimmed; empty for a call (its statement holds the text)
    int32_t kind;             // ScriptTokenClass of the argument
    bool whole;               // IsWholeArgument: a list that holds it cuts it off again unchanged
    size_t restStart;         // where the arguments behind it begin in the argument text; past its end when last
    ScriptStatement* call;    // a call's statement, one reference held; null for other arguments
    ScriptNumber number;      // of text, read once; unknown for a call
};

// What the interpreter works out from a statement's text alone, once: its
// kind, where it is cut, what it queues, names, arguments and condition.
struct ScriptParse {
    enum Action : uint8_t {
        kAnswerText,  // a literal: answers its own (cut) text
        kFail,        // answers "error" with failNote
        kIf,          // a block header
        kWhile,
        kCall,        // a method of objectName (keywords: of "se")
    };

    ScriptParse() = default;
    ~ScriptParse();
    ScriptParse(const ScriptParse&) = delete;
    ScriptParse& operator=(const ScriptParse&) = delete;

    Action action = kFail;
    const char* failNote = nullptr;  // kFail: the note of the log line; null leaves it as it is
    // The text runs only up to its first instruction boundary; what follows is
    // queued in front of the thread's next statement.
    bool cut = false;
    std::string cutText;                   // the text that runs, when cut
    ScriptStatement* cutStatement = nullptr;  // a statement of cutText (the thread's current statement); one reference
    bool queuesRest = false;               // the text after the boundary holds more than blanks
    std::vector<ScriptStatement*> queued;  // its pieces in order, one reference each
    // kCall.
    std::string objectName;
    std::string method;
    std::vector<ScriptArgumentPiece> arguments;  // up to the first empty one, where a list ends
    std::unique_ptr<NX_CPtrArray> valueArguments;  // when every argument is a whole value: the list of them
    std::vector<ScriptNumber> valueNumbers;  // beside valueArguments, their numbers
    std::string argumentText;              // the text between the call's parentheses
    std::string tail;                      // trimmed text after the call, joined to its answer
    // kIf, kWhile.
    std::string condition;                 // trimmed content of the first parenthesised group
    ScriptStatement* conditionCall = nullptr;  // when the condition is a call; one reference
    ScriptStatement* loopHeader = nullptr;     // kWhile: "while(" condition ")", null when that is the text itself

    // Lookups that hold while the engine's object table keeps its version:
    // the object name's slot, and the method table of the object last called
    // with the method's id in it (null: the object compares names itself).
    uint64_t slotVersion = 0;
    const ScriptObjectTable::NameSlot* slot = nullptr;
    // The object the name last led to, for the thread of that number (or for
    // none), with the lookups it was charged (1 or 2); null: look again.
    uint64_t foundVersion = 0;
    uint64_t foundThread = 0;  // ThreadKey of the lookup's thread
    int64_t foundCharge = 0;    // the work its lookups were charged
    uint32_t foundScope = 0;
    NX_CScriptObject* found = nullptr;
    uint64_t methodsVersion = 0;
    const void* methodsOwner = nullptr;
    const ScriptMethodTable* methods = nullptr;
    int32_t methodId = 0;
};

// A statement text, shared by every list that holds it: thread lists, their
// snapshot copies and the bodies a loop unrolls, so copying a statement copies
// no text. Parsed the first time it runs. Reference counted; a statement
// belongs to one engine, whose main thread alone touches it.
class ScriptStatement {
public:
    // Role of a statement in the block walks of "if" and "while".
    enum BlockRole : uint8_t { kPlain, kBlockHeader, kBlockEnd, kBlockElse };

    // A new statement holding one reference, which the caller owns.
    static ScriptStatement* Make(std::string text) { return new ScriptStatement(std::move(text)); }
    void Retain() { references++; }
    void Release() {
        if (--references == 0)
            delete this;
    }

    const std::string& Text() const { return text; }
    const ScriptParse& Parse() {
        if (!parse)
            MakeParse();
        return *parse;
    }
    // Its parse with the lookups that may be updated.
    ScriptParse& ParseForLookups() {
        Parse();
        return *parse;
    }
    // Trimmed: a header ("if" or "while" call), exactly "end", exactly "else", or other.
    BlockRole Role() {
        if (role == kUnknownRole)
            role = FindRole();
        return BlockRole(role);
    }

private:
    static constexpr uint8_t kUnknownRole = 0xFF;

    explicit ScriptStatement(std::string statementText) : text(std::move(statementText)) {}
    ~ScriptStatement() = default;
    ScriptStatement(const ScriptStatement&) = delete;
    ScriptStatement& operator=(const ScriptStatement&) = delete;

    void MakeParse();
    uint8_t FindRole() const;

    const std::string text;
    int32_t references = 1;
    uint8_t role = kUnknownRole;
    std::unique_ptr<ScriptParse> parse;  // null until first run
};

// Holds one reference to a statement for a scope.
class ScriptStatementRef {
public:
    ScriptStatementRef() = default;
    // Takes over a reference the caller owns.
    explicit ScriptStatementRef(ScriptStatement* owned) : statement(owned) {}
    ~ScriptStatementRef() { Reset(); }
    ScriptStatementRef(const ScriptStatementRef&) = delete;
    ScriptStatementRef& operator=(const ScriptStatementRef&) = delete;

    void Reset(ScriptStatement* owned = nullptr) {
        if (statement)
            statement->Release();
        statement = owned;
    }
    ScriptStatement* Get() const { return statement; }
    ScriptStatement& operator*() const { return *statement; }
    ScriptStatement* operator->() const { return statement; }

private:
    ScriptStatement* statement = nullptr;
};

// The pieces QueueStatements cuts a text into, in order: each cut piece
// trimmed, the rest as it stands. Answers nothing for a text of blanks.
std::vector<std::string> CutStatements(const std::string& text);
