#include "script/script_var.h"

#include <cmath>

#include "script/script_engine.h"
#include "script/token.h"

namespace {

// Calls back for every comma of the list outside quotes, with its position;
// a callback answering true stops the scan.
template <typename F>
void ForEachSeparator(const std::string& list, F onComma) {
    bool inQuote = false;
    for (size_t i = 0; i < list.size(); ++i) {
        const char c = list[i];
        if (c == '"' && (i == 0 || list[i - 1] != '\\'))
            inQuote = !inQuote;
        else if (c == ',' && !inQuote && onComma(i))
            return;
    }
}

// Character range [start, end) of element index (0 <= index < size).
void ElementBounds(const std::string& list, int32_t index, size_t& start, size_t& end) {
    int32_t element = 0;
    start = 0;
    end = list.size();
    ForEachSeparator(list, [&](size_t comma) {
        if (element == index) {
            end = comma;
            return true;
        }
        element++;
        start = comma + 1;
        return false;
    });
}

bool IsIndex(const NX_CPtrArray& arguments, int32_t& index) {
    const std::string& text = ScriptArgument(arguments, 0);
    if (!IsNumber(text))
        return false;
    index = TruncateToInt(ToNumber(text));
    return true;
}

// Separators still missing before an element at index of a list of size.
int64_t MissingSeparators(int32_t size, int32_t index) {
    return int64_t(index) - (size > 0 ? int64_t(size) - 1 : 0);
}

enum VarMethod : int32_t {
    kAsCode,
    kAsString,
    kAsScore,
    kAsTime,
    kGet,
    kSet,
    kSetAt,
    kGetSize,
    kClear,
    kRemove,
    kInsert,
    kAddTo,
    kMultiplyBy,
    kSubtractFrom,
    kDivideBy,
};

const ScriptMethodTable kVarMethods = {
    {"asCode", kAsCode}, {"asString", kAsString}, {"asScore", kAsScore}, {"asTime", kAsTime},
    {"get", kGet},       {"set", kSet},           {"setAt", kSetAt},     {"getSize", kGetSize},
    {"clear", kClear},   {"remove", kRemove},     {"insert", kInsert},   {"+=", kAddTo},
    {"*=", kMultiplyBy}, {"-=", kSubtractFrom},   {"/=", kDivideBy},
};

}  // namespace

NX_CScriptVar::NX_CScriptVar(NX_CScriptEngine* engine, const std::string& name, const std::string& text)
    : NX_CScriptObject(engine, "Var", name), value(text) {}

int32_t NX_CScriptVar::ListSize(const std::string& list) {
    if (list.empty())
        return 0;
    int32_t size = 1;
    ForEachSeparator(list, [&](size_t) {
        size++;
        return false;
    });
    return size;
}

std::string NX_CScriptVar::ListElement(const std::string& list, int32_t index) {
    if (index < 0 || index >= ListSize(list))
        return std::string();
    size_t start = 0;
    size_t end = 0;
    ElementBounds(list, index, start, end);
    return Trimmed(list.substr(start, end - start));
}

const ScriptMethodTable* NX_CScriptVar::Methods() const { return &kVarMethods; }

const NX_CScriptVar::NumberView& NX_CScriptVar::View() const {
    if (!viewKnown) {
        view.single = ListSize(value) <= 1;
        view.isNumber = IsNumber(value);
        view.number = ToNumber(value);
        viewKnown = true;
    }
    return view;
}

void NX_CScriptVar::SetNumber(float result) {
    char buffer[kScriptNumberBuffer];
    value.assign(buffer, FormatScriptNumber(result, buffer));
    // Whole numbers below a million print as all their digits, so their text
    // reads back as the same bits (-0 included); any other is read when asked.
    viewKnown = std::fabs(result) < 1e6f && result == std::trunc(result);
    if (viewKnown)
        view = {true, true, result};
}

std::string NX_CScriptVar::ExecuteMethod(int32_t methodId, const std::string&, const NX_CPtrArray& arguments) {
    const int32_t n = arguments.GetCount();
    // Commands that write the value other than by arithmetic.
    if (methodId == kSet || methodId == kSetAt || methodId == kClear || methodId == kRemove || methodId == kInsert)
        viewKnown = false;
    switch (methodId) {

    case kAsCode:
        return Unquote(value);
    case kAsString:
        return IsQuoted(value) ? value : Quote(value);
    case kAsScore: {
        if (!View().isNumber || !scriptEngine)
            return "error";
        return scriptEngine->FormatScore(view.number);
    }
    case kAsTime: {
        if (!View().isNumber || !scriptEngine)
            return "error";
        const uint32_t flag = n >= 1 && ScriptArgument(arguments, 0) == "true" ? 0 : 1;
        return scriptEngine->FormatTime(view.number, flag);
    }
    case kGet: {
        if (n == 0)
            return value.empty() ? "error" : value;
        int32_t index = 0;
        if (!IsIndex(arguments, index))
            return "error";
        std::string element = ListElement(value, index);
        if (element.empty() && index >= ListSize(value))
            return "error";
        return element;
    }
    case kSet: {
        std::string joined;
        for (int32_t i = 0; i < n; ++i) {
            if (i)
                joined += ", ";
            joined += ScriptArgument(arguments, i);
            if (joined.size() > kMaxScriptValueLength)
                return "error";
        }
        value.swap(joined);
        return value;
    }
    case kSetAt: {
        int32_t index = 0;
        if (n < 2 || !IsIndex(arguments, index) || index < 0)
            return "error";
        const std::string element = Trimmed(ScriptArgument(arguments, 1));
        const int32_t size = ListSize(value);
        if (index < size) {
            size_t start = 0;
            size_t end = 0;
            ElementBounds(value, index, start, end);
            std::string written = index == 0 ? element : " " + element;
            if (value.size() - (end - start) + written.size() > kMaxScriptValueLength)
                return "error";
            value.replace(start, end - start, written);
        } else {
            // An index from script text may be huge: the padding is checked first.
            const int64_t missing = MissingSeparators(size, index);
            if (uint64_t(value.size()) + uint64_t(missing) * 2 + element.size() > kMaxScriptValueLength)
                return "error";
            for (int64_t i = 0; i < missing; ++i)
                value += ", ";
            value += element;
        }
        return element;
    }
    case kGetSize:
        return std::to_string(ListSize(value));
    case kClear: {
        value.clear();
        return "ok";
    }
    case kRemove: {
        int32_t index = 0;
        if (n < 1 || !IsIndex(arguments, index))
            return "error";
        const int32_t size = ListSize(value);
        if (value.empty() || index < 0 || index >= size)
            return "error";
        size_t start = 0;
        size_t end = 0;
        ElementBounds(value, index, start, end);
        if (index > 0)
            start--;  // the comma before it
        else if (end < value.size())
            end++;  // element 0: the comma after it
        value.erase(start, end - start);
        Trim(value);
        return value;
    }
    case kInsert: {
        int32_t index = 0;
        if (n < 2 || !IsIndex(arguments, index) || index < 0)
            return "error";
        const std::string element = Trimmed(ScriptArgument(arguments, 1));
        const int32_t size = ListSize(value);
        if (index >= size) {
            const int64_t missing = MissingSeparators(size, index);
            if (uint64_t(value.size()) + uint64_t(missing) * 2 + element.size() > kMaxScriptValueLength)
                return "error";
            for (int64_t i = 0; i < missing; ++i)
                value += ", ";
            value += element;
        } else {
            if (value.size() + element.size() + 2 > kMaxScriptValueLength)
                return "error";
            if (index == 0) {
                value.insert(0, element + ", ");
            } else {
                size_t start = 0;
                size_t end = 0;
                ElementBounds(value, index, start, end);
                // start is just after the index-th comma.
                value.insert(start, " " + element + ",");
            }
        }
        return element;
    }
    case kAddTo: {
        if (!View().single || n == 0)
            return "error";
        bool numbers = !IsQuoted(value);
        for (int32_t i = 0; i < n && numbers; ++i)
            numbers = IsNumber(ScriptArgument(arguments, i));
        if (numbers) {
            float sum = view.number;
            for (int32_t i = 0; i < n; ++i)
                sum += ToNumber(ScriptArgument(arguments, i));
            SetNumber(sum);
            return value;
        }
        viewKnown = false;
        std::string text = UnquoteText(value);
        for (int32_t i = 0; i < n; ++i) {
            const std::string& argument = ScriptArgument(arguments, i);
            text += IsNumber(argument) ? argument : UnquoteText(argument);
            if (text.size() > kMaxScriptValueLength)
                return "error";
        }
        value = Quote(text);
        return value;
    }
    case kMultiplyBy: {
        if (!View().single || n == 0 || !view.isNumber)
            return "error";
        for (int32_t i = 0; i < n; ++i)
            if (!IsNumber(ScriptArgument(arguments, i)))
                return "error";
        float product = view.number;
        for (int32_t i = 0; i < n; ++i)
            product *= ToNumber(ScriptArgument(arguments, i));
        SetNumber(product);
        return value;
    }
    case kSubtractFrom:
    case kDivideBy: {
        if (n == 0 || !View().single || !view.isNumber || !IsNumber(ScriptArgument(arguments, 0)))
            return "error";
        const float operand = ToNumber(ScriptArgument(arguments, 0));
        if (methodId == kDivideBy && operand == 0.0f)
            return "error";
        const float current = view.number;
        SetNumber(methodId == kSubtractFrom ? current - operand : current / operand);
        return value;
    }
    default:
        return "error";
    }
}
