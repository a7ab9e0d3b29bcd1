#pragma once
#include <string>

#include "script/script_object.h"

// A script variable: a script object (tag "Var") holding one text value. The
// value is a number text, a quoted text, a literal word, or a list of elements
// separated by commas outside quotes. Scope lives in the base: global (scope 0),
// persistent (scope 0, persistent flag) or local (scope = the thread's number).
// The engine owns variables and deletes them.
class NX_CScriptVar : public NX_CScriptObject {
public:
    // Registers under name (a generated one when empty); scope and persistent
    // flag are set by the creator.
    NX_CScriptVar(NX_CScriptEngine* engine, const std::string& name, const std::string& value);

    std::string GetValue() const { return ValueText(); }
    // The value without a copy (state hashes read it every frame).
    const std::string& ValueText() const {
        WriteText(value, pending);
        return value;
    }
    const ScriptMethodTable* Methods() const override;
    std::string ExecuteMethod(int32_t methodId, const std::string& method, const NX_CPtrArray& arguments) override;
    // Reading, setting and arithmetic take and give numbers beside the text;
    // the rest as ExecuteMethod.
    void Answer(int32_t methodId, const std::string& method, const ScriptArguments& arguments, std::string& text,
                ScriptNumber& number) override;

    // List size: 0 for an empty value, else 1 + the commas outside quotes.
    static int32_t ListSize(const std::string& list);
    // Element index of a list, trimmed; empty when there is none.
    static std::string ListElement(const std::string& list, int32_t index);

private:
    // What arithmetic reads of the value, worked out once per value rather
    // than at every step of a counting loop.
    struct NumberView {
        bool single;    // ListSize(value) <= 1
        bool isNumber;  // IsNumber(value)
        float number;   // ToNumber(value)
        bool printed;   // value is a whole number as FormatScriptNumber prints it
    };
    const NumberView& View() const;
    // value becomes the text of an arithmetic result; the view is kept when
    // the number that text reads back as is known without reading it.
    void SetNumber(float result);
    // What the view tells of the value's number; unknown until worked out.
    ScriptNumber KnownNumber() const;
    // The value's text is quoted; an unwritten one is a number.
    bool ValueQuoted() const { return !pending.unwritten && IsQuoted(value); }

    // Whole value as stored (quotes and escapes kept); unwritten while
    // arithmetic alone reads it, and then written when its text is read.
    mutable std::string value;
    // While pending.unwritten, value is stale: its text is that of pending.source.
    mutable ScriptNumber pending;
    mutable NumberView view{};
    mutable bool viewKnown = false;  // view matches value
};
