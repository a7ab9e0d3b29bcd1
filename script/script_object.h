#pragma once
#include <cstdint>
#include <initializer_list>
#include <string>
#include <string_view>
#include <vector>

#include "engine/core/ptr_array.h"
#include "script/token.h"

class NX_CScriptEngine;

// The command names of a scriptable class with the ids its dispatch switches
// on; one static table per class. The interpreter turns a call's method name
// into an id the first time the call runs and keeps it, so a module never
// compares names while scripts run.
class ScriptMethodTable {
public:
    struct Entry {
        std::string_view name;  // command name as scripts write it (case matters)
        int32_t id;             // the class's own number for it; two names may share one
    };
    static constexpr int32_t kUnknownMethod = -1;

    ScriptMethodTable(std::initializer_list<Entry> entries) : entries(entries) {}
    // The id of a method name; kUnknownMethod when the class has no such command.
    int32_t Find(std::string_view name) const;

private:
    std::vector<Entry> entries;
};

// A command's arguments: the texts (std::string pointers, as Execute takes
// them) and, beside each, what the interpreter already knows of its number.
// IsNumberAt and NumberAt give exactly IsNumber and ToNumber of the text. An
// argument whose text the answer before left unwritten is written when its
// text is first read, so a command that reads only numbers prints nothing.
class ScriptArguments {
public:
    // numbers: one per text, or null when nothing is known. Only an unwritten
    // one is ever changed (to written), and only the interpreter's own hold any.
    explicit ScriptArguments(const NX_CPtrArray& texts, const ScriptNumber* numbers = nullptr)
        : texts(texts), numbers(const_cast<ScriptNumber*>(numbers)) {}
    int32_t Count() const { return texts.GetCount(); }
    const std::string& Text(int32_t index) const {
        std::string& text = *texts.Get<std::string>(index);
        if (numbers)
            WriteText(text, numbers[index]);
        return text;
    }
    // Every text, written.
    const NX_CPtrArray& Texts() const {
        for (int32_t i = 0; numbers && i < texts.GetCount(); ++i)
            WriteText(*texts.Get<std::string>(i), numbers[i]);
        return texts;
    }
    // Whether the number of an argument is at hand without reading its text.
    bool KnownAt(int32_t index) const { return numbers && numbers[index].known; }
    // With what is known of its text: unwritten or not, and its length.
    ScriptNumber KnownNumberAt(int32_t index) const { return numbers ? numbers[index] : ScriptNumber(); }
    bool IsNumberAt(int32_t index) const {
        return numbers && numbers[index].known ? numbers[index].isNumber : IsNumber(Text(index));
    }
    float NumberAt(int32_t index) const {
        return numbers && numbers[index].known ? numbers[index].number : ToNumber(Text(index));
    }

private:
    const NX_CPtrArray& texts;
    ScriptNumber* numbers;
};

// What a script object given an empty name becomes.
enum class ScriptEmptyName : uint8_t {
    kGenerate,  // a generated "seObject%d" name, registered with the engine
    kUnnamed,   // no name and unregistered: no script can name it
};

// Everything a script can address: a named object that answers commands given
// by method name with a list of argument texts. Registered with an engine it is
// reachable by name; without one it is invisible to scripts.
class NX_CScriptObject {
public:
    // With an engine the object is registered; an empty name is first made up
    // or, for kUnnamed, the object stays unnamed and unregistered.
    NX_CScriptObject(NX_CScriptEngine* engine, std::string typeTag, std::string name,
                     ScriptEmptyName emptyName = ScriptEmptyName::kGenerate);
    virtual ~NX_CScriptObject();
    NX_CScriptObject(const NX_CScriptObject&) = delete;
    NX_CScriptObject& operator=(const NX_CScriptObject&) = delete;

    // Answers "ok", "error", "true", "false" or a value text. The arguments are
    // std::string pointers, already solved to literal texts (quoted texts keep
    // their quotes); they are the interpreter's, to be read and never changed. A class answers in one of two forms: it overrides Execute
    // and compares names itself, or it has a method table (Methods) and
    // overrides ExecuteMethod, and this Execute looks the name up for it.
    virtual std::string Execute(const std::string& method, const NX_CPtrArray& arguments);
    // Its method table; null for classes that override Execute instead.
    virtual const ScriptMethodTable* Methods() const { return nullptr; }
    // A command by its id in Methods() (kUnknownMethod for a name the table
    // lacks); method is its name as written.
    virtual std::string ExecuteMethod(int32_t methodId, const std::string& method, const NX_CPtrArray& arguments);
    // How the interpreter calls a class with a method table: ExecuteMethod's
    // answer written into text, and what is known of its number into number.
    // Commands that take or give numbers override it so that a number handed
    // on is neither printed for nothing nor read back; the text is the same,
    // though a printed number's may be left unwritten (number.unwritten).
    virtual void Answer(int32_t methodId, const std::string& method, const ScriptArguments& arguments,
                        std::string& text, ScriptNumber& number);

    // The editor's rename: the object leaves its engine and joins engine
    // under the new name; an empty name leaves it unnamed and unregistered.
    void Rename(NX_CScriptEngine* engine, std::string name);

    NX_CScriptEngine* scriptEngine;  // engine it is registered with; null = unregistered
    const std::string scriptTag;     // kind: "Var", "SMESS", "SMMATH", "GSM", "CSM", class name
    std::string scriptName;          // script-visible name; need not be unique; the engine files objects by it
    uint32_t scriptLock;             // not 0 = a script may not delete it
    uint32_t scriptScope;            // 0, or the owning thread's number for local variables
    uint32_t scriptPersistent;       // 1 = persistent variable: survives checkpoint reloads
};

// Argument index of an Execute call as text; no bounds test.
inline const std::string& ScriptArgument(const NX_CPtrArray& arguments, int32_t index) {
    return *arguments.Get<std::string>(index);
}

// The argument count of a command, a trailing string "wait" (quoted) not
// counted; wait, when given, tells whether there was one.
int32_t CountCommandArguments(const NX_CPtrArray& arguments, bool* wait = nullptr);
// The whole part of a number argument (IsNumber), truncated toward zero and
// held inside the int32 range. Read in double precision, so every whole
// number of that range keeps its digits (as f32, 999999999 would read as
// 10^9). False, and value untouched, for a text that is no number.
bool ReadWholeNumber(const std::string& text, int32_t& value);
