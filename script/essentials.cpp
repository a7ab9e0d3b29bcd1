/*
 * Answers the script language's built-in functions and operators: logic, arithmetic, comparison,
 * conversion, variables, waiting and thread control. A table turns each method name into an id,
 * which comes in either through ExecuteMethod, working on argument texts, or through Answer,
 * working on arguments whose numbers may already be known. Both lead to Calculate for arithmetic
 * and ordering and to Wait for pauses, so the two ways share one set of rules. Failures are
 * reported as the plain text "error". Variables and pauses depend on the engine's current thread,
 * which may be null.
 */
#include "script/essentials.h"

#include "script/script_engine.h"
#include "script/script_thread.h"
#include "script/script_var.h"
#include "script/statement.h"
#include "script/token.h"

namespace {

const std::string& Arg(const NX_CPtrArray& arguments, int32_t index) { return ScriptArgument(arguments, index); }

// Only the exact text "true" counts; a quoted "true", a number or "error" counts as not true, so
// the logic operators treat them as false.
int32_t CountTrue(const NX_CPtrArray& arguments) {
    int32_t count = 0;
    for (int32_t i = 0; i < arguments.GetCount(); ++i)
        count += Arg(arguments, i) == "true" ? 1 : 0;
    return count;
}

const char* TruthText(bool value) { return value ? "true" : "false"; }

}  // namespace

NX_CScriptModuleEssentials::NX_CScriptModuleEssentials(NX_CScriptEngine* engine)
    : NX_CScriptObject(engine, "SMESS", "se") {}

// Looks in the current thread's own scope first, then in scope 0, so a local variable hides a
// global one of the same name.
NX_CScriptObject* NX_CScriptModuleEssentials::FindForThread(const std::string& name) const {
    if (!scriptEngine)
        return nullptr;
    if (const NX_CScriptThread* thread = scriptEngine->GetCurrentThread()) {
        if (NX_CScriptObject* local = scriptEngine->FindObject(name, thread->number))
            return local;
    }
    return scriptEngine->FindObject(name, 0);
}

namespace {

// The order matters: Answer sends the range from kAdd to kLessOrEqual, except the two equality
// ids, to Calculate. An id added inside that range without a case there would answer "error".
enum EssentialsMethod : int32_t {
    kCreate,
    kDelete,
    kWait,
    kNot,
    kAnd,
    kOr,
    kXor,
    kExists,
    kExit,
    kSetLogging,
    kStartThread,
    kEndScript,
    kAsCode,
    kAsString,
    kAsScore,
    kAsTime,
    kAdd,
    kMultiply,
    kSubtract,
    kDivide,
    kEqual,
    kNotEqual,
    kGreater,
    kLess,
    kGreaterOrEqual,
    kLessOrEqual,
};

// Several spellings may share one id, as "!" and "not" do.
const ScriptMethodTable kEssentialsMethods = {
    {"create", kCreate},
    {"delete", kDelete},
    {"wait", kWait},
    {"!", kNot},
    {"not", kNot},
    {"&&", kAnd},
    {"and", kAnd},
    {"||", kOr},
    {"or", kOr},
    {"xor", kXor},
    {"exists", kExists},
    {"exit", kExit},
    {"setLogging", kSetLogging},
    {"startThread", kStartThread},
    {"endScript", kEndScript},
    {"asCode", kAsCode},
    {"asString", kAsString},
    {"asScore", kAsScore},
    {"asTime", kAsTime},
    {"+", kAdd},
    {"*", kMultiply},
    {"-", kSubtract},
    {"/", kDivide},
    {"==", kEqual},
    {"!=", kNotEqual},
    {">", kGreater},
    {"<", kLess},
    {">=", kGreaterOrEqual},
    {"<=", kLessOrEqual},
};

}  // namespace

const ScriptMethodTable* NX_CScriptModuleEssentials::Methods() const { return &kEssentialsMethods; }

std::string NX_CScriptModuleEssentials::ExecuteMethod(int32_t methodId, const std::string&,
                                                      const NX_CPtrArray& arguments) {
    if (!scriptEngine)
        return "error";
    const int32_t n = arguments.GetCount();
    NX_CScriptThread* thread = scriptEngine->GetCurrentThread();

    switch (methodId) {
    case kCreate:
        return Create(arguments);
    case kDelete:
        return Delete(arguments);
    case kWait:
        return Wait(ScriptArguments(arguments));
    case kNot:
        // Anything but "true" is negated to "true", even a number or "error".
        return n < 1 ? "error" : TruthText(Arg(arguments, 0) != "true");
    case kAnd:
        return n < 2 ? "error" : TruthText(CountTrue(arguments) == n);
    case kOr:
        return n < 2 ? "error" : TruthText(CountTrue(arguments) > 0);
    case kXor:
        // True for exactly one true argument, not for an odd number: three true arguments give
        // "false".
        return n < 2 ? "error" : TruthText(CountTrue(arguments) == 1);
    case kExists:
        if (n < 1)
            return "error";
        // One object found is enough; the names after it are not looked up.
        for (int32_t i = 0; i < n; ++i)
            if (FindForThread(Unquote(Arg(arguments, i))))
                return "true";
        return "false";
    case kExit:
        // Outside a thread there is nothing to end.
        if (!thread)
            return "error";
        // This only marks the thread; the call itself still returns normally.
        thread->finished = 1;
        return "ok";
    case kSetLogging:
        if (n != 1 || !thread)
            return "error";
        thread->logging = Arg(arguments, 0) == "true" ? 1 : 0;
        // Answers the new setting, not "ok"; any argument other than "true" switches logging off.
        return TruthText(thread->logging != 0);
    case kStartThread: {
        if (n < 1)
            return "error";
        const std::string name = Unquote(Arg(arguments, 0));
        std::string text = scriptEngine->GetScriptText(name);
        // A script with empty text counts as missing, so no thread is made for it.
        if (text.empty())
            return "error";
        // Refused when the engine's thread bound is reached.
        return scriptEngine->StartScriptThread(name, std::move(text)) ? "ok" : "error";
    }
    case kEndScript:
        if (n < 1)
            return "error";
        return scriptEngine->StopThreadsByName(Unquote(Arg(arguments, 0))) > 0 ? "ok" : "error";
    case kAsCode:
        return n < 1 ? "error" : Unquote(Arg(arguments, 0));
    case kAsString:
        if (n < 1)
            return "error";
        // Text already in quotes passes unchanged, so applying asString twice does not quote
        // twice.
        return IsQuoted(Arg(arguments, 0)) ? Arg(arguments, 0) : Quote(Arg(arguments, 0));
    case kAsScore:
        if (n < 1 || !IsNumber(Arg(arguments, 0)))
            return "error";
        return scriptEngine->FormatScore(ToNumber(Arg(arguments, 0)));
    case kAsTime: {
        if (n < 1 || !IsNumber(Arg(arguments, 0)))
            return "error";
        const uint32_t flag = n >= 2 && Arg(arguments, 1) == "true" ? 0 : 1;
        return scriptEngine->FormatTime(ToNumber(Arg(arguments, 0)), flag);
    }
    case kAdd:
    case kMultiply:
    case kSubtract:
    case kDivide:
    case kGreater:
    case kLess:
    case kGreaterOrEqual:
    case kLessOrEqual: {
        std::string text;
        ScriptNumber number;
        // Calculate answers in two parts, text and number; this path returns text only, so
        // WriteText gets both before the return.
        Calculate(methodId, ScriptArguments(arguments), text, number);
        WriteText(text, number);
        return text;
    }
    case kEqual:
    case kNotEqual: {
        if (n < 2)
            return "error";
        // Equality compares texts, not values: 1 and 1.0 differ. Every argument is held against
        // the first, so != on 1, 1, 2 is "true" because one of them differs.
        bool allEqual = true;
        for (int32_t i = 1; i < n; ++i)
            allEqual = allEqual && Arg(arguments, i) == Arg(arguments, 0);
        return TruthText(methodId == kEqual ? allEqual : !allEqual);
    }
    default:
        return "error";
    }
}

void NX_CScriptModuleEssentials::Answer(int32_t methodId, const std::string& method, const ScriptArguments& arguments,
                                        std::string& text, ScriptNumber& number) {
    // Cleared first, so that an answer given as text alone does not carry a number left by an
    // earlier call.
    number = ScriptNumber();
    if (methodId >= kAdd && methodId <= kLessOrEqual && methodId != kEqual && methodId != kNotEqual)
        return Calculate(methodId, arguments, text, number);
    // Wait uses the engine without checking it; with no engine the call goes to ExecuteMethod
    // instead, which answers "error".
    if (methodId == kWait && scriptEngine)
        text = Wait(arguments);
    else
        text = ExecuteMethod(methodId, method, arguments.Texts());
}

// The error branches set only the text, so callers must pass in a fresh number, as both do.
void NX_CScriptModuleEssentials::Calculate(int32_t methodId, const ScriptArguments& arguments, std::string& text,
                                           ScriptNumber& number) {
    const int32_t n = arguments.Count();
    // Checks just the first count arguments; the n < 2 test in each case runs before it, so those
    // indexes exist.
    const auto allNumbers = [&](int32_t count) {
        for (int32_t i = 0; i < count; ++i)
            if (!arguments.IsNumberAt(i))
                return false;
        return true;
    };
    const auto truth = [&](bool value) {
        text = TruthText(value);
        number = {true, false, 0.0f};
    };
    switch (methodId) {
    case kAdd: {
        if (n < 2 || !scriptEngine) {
            text = "error";
            return;
        }
        // One argument that is not a number turns the whole sum into joining: 1, 2 and "a" give
        // "12a", not "3a".
        if (allNumbers(n)) {
            float sum = 0.0f;
            for (int32_t i = 0; i < n; ++i)
                sum += arguments.NumberAt(i);
            number = AnswerScriptNumber(sum, text);
            return;
        }
        std::string joined;
        for (int32_t i = 0; i < n; ++i) {
            const std::string& argument = arguments.Text(i);
            joined += arguments.IsNumberAt(i) ? argument : UnquoteText(argument);
            // Tested after each piece, so the text stops growing at the first argument that passes
            // the limit.
            if (joined.size() > kMaxScriptValueLength) {
                text = "error";
                return;
            }
        }
        text = Quote(joined);
        return;
    }
    case kMultiply: {
        if (n < 2 || !scriptEngine || !allNumbers(n)) {
            text = "error";
            return;
        }
        // Takes all arguments, unlike subtraction and division: 2, 3, 4 give 24.
        float product = 1.0f;
        for (int32_t i = 0; i < n; ++i)
            product *= arguments.NumberAt(i);
        number = AnswerScriptNumber(product, text);
        return;
    }
    case kSubtract:
    case kDivide: {
        // Only the first two arguments are checked and used: 10 - 3 with a further 2 gives 7.
        if (n < 2 || !scriptEngine || !allNumbers(2)) {
            text = "error";
            return;
        }
        const float a = arguments.NumberAt(0);
        const float b = arguments.NumberAt(1);
        // Float division by zero would yield infinity or NaN; the script gets "error" instead.
        if (methodId == kDivide && b == 0.0f) {
            text = "error";
            return;
        }
        number = AnswerScriptNumber(methodId == kSubtract ? a - b : a / b, text);
        return;
    }
    case kGreater:
    case kLess:
    case kGreaterOrEqual:
    case kLessOrEqual: {
        // Ordering needs numbers: comparing other text answers "error", not "false".
        if (n < 2 || !scriptEngine || !allNumbers(2)) {
            text = "error";
            return;
        }
        const float a = arguments.NumberAt(0);
        const float b = arguments.NumberAt(1);
        if (methodId == kGreater)
            return truth(a > b);
        if (methodId == kLess)
            return truth(a < b);
        if (methodId == kGreaterOrEqual)
            return truth(a >= b);
        return truth(a <= b);
    }
    default:
        text = "error";
        return;
    }
}

// Arguments are class, name, values and, for a Var, an optional scope word at the end. For the
// values 1, 2 and the scope "local", n is 5, valueEnd becomes 4 and the variable holds "1, 2". The
// engine must exist, which ExecuteMethod has checked.
std::string NX_CScriptModuleEssentials::Create(const NX_CPtrArray& arguments) {
    const int32_t n = arguments.GetCount();
    if (n < 2)
        return "error";
    const std::string className = Unquote(Arg(arguments, 0));
    const std::string name = Unquote(Arg(arguments, 1));
    const std::string scope = Unquote(Arg(arguments, n - 1));
    NX_CScriptThread* thread = scriptEngine->GetCurrentThread();

    // Other classes have no scope word: everything after the name goes to the new object, and the
    // name must be free in scope 0.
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
    int32_t valueEnd = n;  // the values are arguments [2, valueEnd)
    // With two arguments, scope is really the variable's name; the n < 3 tests here and for
    // "persistent" keep it from being taken for a scope word.
    if (scope == "local") {
        // A local variable belongs to a thread; outside one there is none.
        if (!thread || n < 3 || scriptEngine->FindObject(name, thread->number))
            return "error";
        valueEnd = n - 1;
    } else if (scope == "persistent") {
        // Persistent variables share scope 0 with global ones, so their names may not clash.
        if (n < 3 || scriptEngine->FindObject(name, 0))
            return "error";
        valueEnd = n - 1;
    } else {
        if (scriptEngine->FindObject(name, 0))
            return "error";
        // The word "global" may be left out; the last argument is then a value and stays part of
        // the text.
        if (scope == "global")
            valueEnd = n - 1;
    }
    std::string value;
    // Runs before the variable is made, so a value that is too long leaves nothing behind. With no
    // values the text is empty.
    for (int32_t i = 2; i < valueEnd; ++i) {
        if (i > 2)
            value += ", ";
        value += Arg(arguments, i);
        if (value.size() > kMaxScriptValueLength)
            return "error";
    }
    NX_CScriptVar* variable = new NX_CScriptVar(scriptEngine, name, value);
    // thread needs no test here: the local branch above has already refused a null one.
    if (scope == "local")
        variable->scriptScope = thread->number;
    else if (scope == "persistent")
        variable->scriptPersistent = 1;
    return "ok";
}

std::string NX_CScriptModuleEssentials::Delete(const NX_CPtrArray& arguments) {
    if (arguments.GetCount() < 1)
        return "error";
    // A local variable is found before a global one of the same name, so deleting twice can remove
    // first the one and then the other.
    NX_CScriptObject* object = FindForThread(Unquote(Arg(arguments, 0)));
    // A locked object is refused just like an unknown name.
    if (!object || object->scriptLock != 0)
        return "error";
    if (object->scriptTag == "Var")
        delete object;
    else
        scriptEngine->DeleteObject(object);
    return "ok";
}

// Does not block: it sets the thread's waitCount and returns at once.
std::string NX_CScriptModuleEssentials::Wait(const ScriptArguments& arguments) {
    NX_CScriptThread* thread = scriptEngine->GetCurrentThread();
    if (!thread)
        return "error";
    if (arguments.Count() == 0) {
        thread->waitCount = 1;
        return "ok";
    }
    // A number known as such is neither "true" nor "false".
    if (!arguments.KnownAt(0) || !arguments.IsNumberAt(0)) {
        const std::string& value = arguments.Text(0);
        if (value == "true") {
            thread->waitCount = 1;
            // Putting the current statement back at the front lets its condition be worked out
            // again after the wait, so the thread stays at this statement until the condition is
            // no longer "true".
            if (ScriptStatement* current = thread->GetCurrentStatementAt())
                thread->InsertStatement(0, current);
            else
                thread->InsertStatement(0, std::string());
            return "ok";
        }
        // The condition no longer holds: the thread goes on without a pause.
        if (value == "false")
            return "ok";
        if (!arguments.IsNumberAt(0))
            return "error";
    }
    // Fractions are cut off: 2.9 waits 2 frames. Results of 0 or less, as from 0.5, leave
    // waitCount as it was, whereas a wait without arguments sets it to 1.
    const int32_t frames = TruncateToInt(arguments.NumberAt(0));
    if (frames > 0)
        thread->waitCount = frames;
    return "ok";
}
