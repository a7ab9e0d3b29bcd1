/*
 * Carries out the commands scripts call on the object "se", which the interpreter also picks for
 * plain keyword calls. Execute compares the method name with each command in turn and works on
 * argument texts that are already solved; answers are texts too, and a refused or unknown command
 * gives "error". Logic, comparison and arithmetic depend only on the arguments, while create,
 * delete, wait and the thread commands change the engine's objects or the current thread. Locals
 * are looked up by the number of the current thread and everything global by scope 0.
 */
#include "tests/script/reference/essentials.h"

#include "tests/script/reference/script_engine.h"
#include "tests/script/reference/script_thread.h"
#include "tests/script/reference/script_var.h"
#include "tests/script/reference/token.h"

namespace reference {

namespace {

const std::string& Arg(const NX_CPtrArray& arguments, int32_t index) { return ScriptArgument(arguments, index); }

// Counts arguments that are exactly the text true. A number such as 1 does not count, so "and",
// "or" and "xor" treat it as false.
int32_t CountTrue(const NX_CPtrArray& arguments) {
    int32_t count = 0;
    for (int32_t i = 0; i < arguments.GetCount(); ++i)
        count += Arg(arguments, i) == "true" ? 1 : 0;
    return count;
}

// Looks at the first count arguments only, so callers test n before calling to keep the index in
// range.
bool AllNumbers(const NX_CPtrArray& arguments, int32_t count) {
    for (int32_t i = 0; i < count; ++i)
        if (!IsNumber(Arg(arguments, i)))
            return false;
    return true;
}

const char* TruthText(bool value) { return value ? "true" : "false"; }

}  // namespace

NX_CScriptModuleEssentials::NX_CScriptModuleEssentials(NX_CScriptEngine* engine)
    : NX_CScriptObject(engine, "SMESS", "se") {}

// Searches the running thread's locals before scope 0, so a local hides a global of the same name.
// Outside a thread only scope 0 is searched.
NX_CScriptObject* NX_CScriptModuleEssentials::FindForThread(const std::string& name) const {
    if (!scriptEngine)
        return nullptr;
    if (const NX_CScriptThread* thread = scriptEngine->GetCurrentThread()) {
        if (NX_CScriptObject* local = scriptEngine->FindObject(name, thread->number))
            return local;
    }
    return scriptEngine->FindObject(name, 0);
}

// The interpreter has run every argument call before this is reached, so "&&" and "||" do not
// short-circuit: side effects of later arguments happen even when the first one decides.
std::string NX_CScriptModuleEssentials::Execute(const std::string& method, const NX_CPtrArray& arguments) {
    if (!scriptEngine)
        return "error";
    const int32_t n = arguments.GetCount();
    NX_CScriptThread* thread = scriptEngine->GetCurrentThread();

    if (method == "create")
        return Create(arguments);
    if (method == "delete")
        return Delete(arguments);
    if (method == "wait")
        return Wait(arguments);
    if (method == "!" || method == "not")
        return n < 1 ? "error" : TruthText(Arg(arguments, 0) != "true");
    if (method == "&&" || method == "and")
        return n < 2 ? "error" : TruthText(CountTrue(arguments) == n);
    if (method == "||" || method == "or")
        return n < 2 ? "error" : TruthText(CountTrue(arguments) > 0);
    // True only when exactly one argument is true: three true arguments count 3 and give false,
    // unlike a chain of two-way xors.
    if (method == "xor")
        return n < 2 ? "error" : TruthText(CountTrue(arguments) == 1);
    if (method == "exists") {
        if (n < 1)
            return "error";
        // One name that is found is enough; this does not test that all of them exist.
        for (int32_t i = 0; i < n; ++i)
            if (FindForThread(Unquote(Arg(arguments, i))))
                return "true";
        return "false";
    }
    if (method == "exit") {
        // Outside a thread there is nothing to end.
        if (!thread)
            return "error";
        // Only sets a flag. The statement being run still belongs to this thread, so the thread
        // must not be deleted here.
        thread->finished = 1;
        return "ok";
    }
    if (method == "setLogging") {
        if (n != 1 || !thread)
            return "error";
        thread->logging = Arg(arguments, 0) == "true" ? 1 : 0;
        return TruthText(thread->logging != 0);
    }
    if (method == "startThread") {
        if (n < 1)
            return "error";
        const std::string name = Unquote(Arg(arguments, 0));
        std::string text = scriptEngine->GetScriptText(name);
        if (text.empty())
            return "error";
        // Refused when the engine's thread bound is reached.
        return scriptEngine->StartScriptThread(name, std::move(text)) ? "ok" : "error";
    }
    if (method == "endScript") {
        if (n < 1)
            return "error";
        // Flags every thread with this name, which includes the calling thread if it has it.
        return scriptEngine->StopThreadsByName(Unquote(Arg(arguments, 0))) > 0 ? "ok" : "error";
    }
    if (method == "asCode")
        return n < 1 ? "error" : Unquote(Arg(arguments, 0));
    if (method == "asString") {
        if (n < 1)
            return "error";
        // Text that is already quoted passes unchanged, so applying asString twice does not nest
        // the quotes.
        return IsQuoted(Arg(arguments, 0)) ? Arg(arguments, 0) : Quote(Arg(arguments, 0));
    }
    if (method == "asScore") {
        if (n < 1 || !IsNumber(Arg(arguments, 0)))
            return "error";
        return scriptEngine->FormatScore(ToNumber(Arg(arguments, 0)));
    }
    if (method == "asTime") {
        if (n < 1 || !IsNumber(Arg(arguments, 0)))
            return "error";
        // The flag is inverted: a second argument of true passes 0, while a missing one or any
        // other text passes 1.
        const uint32_t flag = n >= 2 && Arg(arguments, 1) == "true" ? 0 : 1;
        return scriptEngine->FormatTime(ToNumber(Arg(arguments, 0)), flag);
    }
    if (method == "+") {
        if (n < 2)
            return "error";
        // Adds only when all arguments are numbers. One other argument turns the whole call into
        // joining text: 1, "a" and 2 give "1a2".
        if (AllNumbers(arguments, n)) {
            float sum = 0.0f;
            for (int32_t i = 0; i < n; ++i)
                sum += ToNumber(Arg(arguments, i));
            return FormatScriptNumber(sum);
        }
        std::string text;
        for (int32_t i = 0; i < n; ++i) {
            const std::string& argument = Arg(arguments, i);
            text += IsNumber(argument) ? argument : UnquoteText(argument);
            // Tested after each piece, so the text outgrows the bound by at most one argument
            // before the call is refused.
            if (text.size() > kMaxScriptValueLength)
                return "error";
        }
        return Quote(text);
    }
    if (method == "*") {
        if (n < 2 || !AllNumbers(arguments, n))
            return "error";
        float product = 1.0f;
        for (int32_t i = 0; i < n; ++i)
            product *= ToNumber(Arg(arguments, i));
        return FormatScriptNumber(product);
    }
    if (method == "-" || method == "/") {
        // Only the first two arguments are checked and used: -(9, 2, 1) gives 7.
        if (n < 2 || !AllNumbers(arguments, 2))
            return "error";
        const float a = ToNumber(Arg(arguments, 0));
        const float b = ToNumber(Arg(arguments, 1));
        if (method == "-")
            return FormatScriptNumber(a - b);
        // Negative zero compares equal to 0.0f and is refused here as well.
        if (b == 0.0f)
            return "error";
        return FormatScriptNumber(a / b);
    }
    if (method == "==" || method == "!=") {
        if (n < 2)
            return "error";
        // Compares texts, not values, so 1 and 1.0 differ. Everything is held against the first
        // argument, so != is true as soon as one differs from it: 1, 1, 2 gives true.
        bool allEqual = true;
        for (int32_t i = 1; i < n; ++i)
            allEqual = allEqual && Arg(arguments, i) == Arg(arguments, 0);
        return TruthText(method == "==" ? allEqual : !allEqual);
    }
    if (method == ">" || method == "<" || method == ">=" || method == "<=") {
        if (n < 2 || !AllNumbers(arguments, 2))
            return "error";
        const float a = ToNumber(Arg(arguments, 0));
        const float b = ToNumber(Arg(arguments, 1));
        if (method == ">")
            return TruthText(a > b);
        if (method == "<")
            return TruthText(a < b);
        if (method == ">=")
            return TruthText(a >= b);
        return TruthText(a <= b);
    }
    return "error";
}

// Expects class, name, values and, for variables, an optional scope word at the end. Other classes
// have no scope word: all their arguments after the name go to CreateObject.
std::string NX_CScriptModuleEssentials::Create(const NX_CPtrArray& arguments) {
    const int32_t n = arguments.GetCount();
    if (n < 2)
        return "error";
    const std::string className = Unquote(Arg(arguments, 0));
    const std::string name = Unquote(Arg(arguments, 1));
    const std::string scope = Unquote(Arg(arguments, n - 1));
    NX_CScriptThread* thread = scriptEngine->GetCurrentThread();

    if (className != "Var") {
        if (scriptEngine->FindObject(name, 0))
            return "error";
        NX_CPtrArray rest(8);
        for (int32_t i = 2; i < n; ++i)
            rest.Add(arguments.GetAt(i));
        return scriptEngine->CreateObject(className, name, rest) ? "ok" : "error";
    }

    // Scripts from strangers could otherwise fill memory with variables.
    if (scriptEngine->CountVariables() >= kMaxScriptVariables)
        return "error";
    // The scope word must not become part of the value. With "Var", "v", 1, 2, "global", n is 5
    // and valueEnd 4, so the value is "1, 2"; without a scope word valueEnd stays n.
    int32_t valueEnd = n;  // the values are arguments [2, valueEnd)
    // Only this thread's own locals are checked for a clash, so a local may share its name with a
    // global and then hides it from FindForThread.
    if (scope == "local") {
        // A local variable belongs to a thread; outside one there is none.
        if (!thread || n < 3 || scriptEngine->FindObject(name, thread->number))
            return "error";
        valueEnd = n - 1;
    } else if (scope == "persistent") {
        if (n < 3 || scriptEngine->FindObject(name, 0))
            return "error";
        valueEnd = n - 1;
    } else {
        if (scriptEngine->FindObject(name, 0))
            return "error";
        if (scope == "global")
            valueEnd = n - 1;
    }
    std::string value;
    for (int32_t i = 2; i < valueEnd; ++i) {
        if (i > 2)
            value += ", ";
        value += Arg(arguments, i);
        if (value.size() > kMaxScriptValueLength)
            return "error";
    }
    // The pointer is not kept here. The variable lives on until Delete or the engine's
    // DeleteVariables frees it.
    NX_CScriptVar* variable = new NX_CScriptVar(scriptEngine, name, value);
    if (scope == "local")
        variable->scriptScope = thread->number;
    else if (scope == "persistent")
        variable->scriptPersistent = 1;
    return "ok";
}

// Uses the same lookup as exists, so a local goes before a global of the same name. Objects with a
// nonzero scriptLock are refused. Variables are deleted directly; other classes go back through
// the engine's DeleteObject.
std::string NX_CScriptModuleEssentials::Delete(const NX_CPtrArray& arguments) {
    if (arguments.GetCount() < 1)
        return "error";
    NX_CScriptObject* object = FindForThread(Unquote(Arg(arguments, 0)));
    if (!object || object->scriptLock != 0)
        return "error";
    if (object->scriptTag == "Var")
        delete object;
    else
        scriptEngine->DeleteObject(object);
    return "ok";
}

std::string NX_CScriptModuleEssentials::Wait(const NX_CPtrArray& arguments) {
    NX_CScriptThread* thread = scriptEngine->GetCurrentThread();
    if (!thread)
        return "error";
    if (arguments.GetCount() == 0) {
        thread->waitCount = 1;
        return "ok";
    }
    const std::string& value = Arg(arguments, 0);
    // The condition still holds, so the statement goes back to the front of the queue and is tried
    // again after the wait. currentStatement holds it with its argument calls unsolved, so the
    // condition is worked out afresh each time.
    if (value == "true") {
        thread->waitCount = 1;
        thread->InsertStatement(0, thread->currentStatement);
        return "ok";
    }
    if (value == "false")
        return "ok";
    if (!IsNumber(value))
        return "error";
    // Fractions are cut off: 2.9 sets a count of 2, while 0.5 gives 0 and, like a negative number,
    // does not wait but still answers "ok".
    const int32_t frames = TruncateToInt(ToNumber(value));
    if (frames > 0)
        thread->waitCount = frames;
    return "ok";
}

}  // namespace reference
