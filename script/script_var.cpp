/*
 * Carries out the method calls on a script variable, whose one text may be read as a number, a
 * quoted text or a comma-separated list. Answer handles plain get, set and arithmetic and can pass
 * a number on without writing its text; ExecuteMethod handles list editing and formatting on the
 * written text, and each hands the other's methods over. Three pieces of state must agree: value,
 * pending, which stands in for value while unwritten, and view, the number reading that viewKnown
 * vouches for. Code that edits value therefore has the pending text written first and drops or
 * refills the view.
 */
#include "script/script_var.h"

#include <cmath>

#include "script/script_engine.h"
#include "script/token.h"

namespace {

// Calls back for every comma of the list outside quotes, with its position;
// a callback answering true stops the scan.
template <typename F>
void ForEachSeparator(const std::string& list, F onComma) {
    // A quote mark right after a backslash neither opens nor closes a quoted part, so the comma in
    // "a\",b" stays inside its element.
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
    // Moves start past one comma after another until index of them lie behind it. No comma closes
    // the last element, so end keeps the list's length: in the list a, b index 1 gives [2, 4),
    // blank included.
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

// ElementBounds when the list has element index (index >= 0), in one scan
// with the count; otherwise false, with size = ListSize(list).
bool FindElementBounds(const std::string& list, int32_t index, size_t& start, size_t& end, int32_t& size) {
    size = 0;
    if (list.empty())
        return false;
    int32_t element = 0;
    start = 0;
    end = list.size();
    bool found = false;
    ForEachSeparator(list, [&](size_t comma) {
        if (element == index) {
            end = comma;
            found = true;
            return true;
        }
        element++;
        start = comma + 1;
        return false;
    });
    // No comma closes the last element, so found stays false for it and the count decides. For a,
    // b index 1 finishes with element 1 and matches; index 5 does not, and size becomes 2. On
    // success size stays 0, so callers may use it only after a failed search.
    if (found || element == index)
        return true;
    size = element + 1;
    return false;
}

bool IsIndex(const NX_CPtrArray& arguments, int32_t& index) {
    const std::string& text = ScriptArgument(arguments, 0);
    if (!IsNumber(text))
        return false;
    // Negative numbers pass too, so callers that edit the list check the sign themselves.
    index = TruncateToInt(ToNumber(text));
    return true;
}

// Separators still missing before an element at index of a list of size.
int64_t MissingSeparators(int32_t size, int32_t index) {
    // An empty list already has room for element 0, hence the special case. Size 0 and index 2
    // need 2 separators; size 2 and index 4 need 4 - 1 = 3, which leaves elements 2 and 3 empty.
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

// An entry here also needs a case in ExecuteMethod or Answer; an id that neither handles answers
// "error".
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

// An empty element and a missing one look the same in the answer; a caller that must tell them
// apart compares index with ListSize.
std::string NX_CScriptVar::ListElement(const std::string& list, int32_t index) {
    size_t start = 0;
    size_t end = 0;
    int32_t size = 0;
    if (index < 0 || !FindElementBounds(list, index, start, end, size))
        return std::string();
    return Trimmed(list.substr(start, end - start));
}

const ScriptMethodTable* NX_CScriptVar::Methods() const { return &kVarMethods; }

ScriptNumber NX_CScriptVar::KnownNumber() const {
    if (pending.unwritten)
        return pending;  // its view is known and the same
    return viewKnown ? ScriptNumber{true, view.isNumber, view.number, view.printed} : ScriptNumber();
}

// The reading is kept until viewKnown is cleared, so whatever changes value must clear it or
// refill view. Methods that read the view field directly call View() first for the same reason.
const NX_CScriptVar::NumberView& NX_CScriptVar::View() const {
    if (!viewKnown) {
        // An unwritten value keeps its view, so value here is its text.
        view.single = ListSize(value) <= 1;
        view.isNumber = IsNumber(value);
        view.number = ToNumber(value);
        view.printed = false;
        viewKnown = true;
    }
    return view;
}

void NX_CScriptVar::SetNumber(float result) {
    pending = AnswerScriptNumber(result, value);
    // The text of a number is a single element, so the view can be filled without a scan. When it
    // is not known what number the text reads back as, the view is dropped and the next View()
    // reads value.
    viewKnown = pending.known;
    if (viewKnown)
        view = {true, pending.isNumber, pending.number, pending.printed};
}

std::string NX_CScriptVar::ExecuteMethod(int32_t methodId, const std::string& method, const NX_CPtrArray& arguments) {
    const int32_t n = arguments.GetCount();
    ValueText();  // the commands below read and edit the text
    // Commands that write the value other than by arithmetic or set.
    if (methodId == kSetAt || methodId == kClear || methodId == kRemove || methodId == kInsert)
        viewKnown = false;
    // Plain get, set and arithmetic go to Answer, and its number is turned into text here. Answer
    // sends the rest back, including get with an index, so both methods must split the ids alike;
    // an id that each passed on would recurse without end.
    switch (methodId) {
    case kGet:
        if (n > 0)
            break;
        [[fallthrough]];
    case kSet:
    case kAddTo:
    case kMultiplyBy:
    case kSubtractFrom:
    case kDivideBy: {
        std::string text;
        ScriptNumber number;
        Answer(methodId, method, ScriptArguments(arguments), text, number);
        WriteText(text, number);
        return text;
    }
    default:
        break;
    }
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
        // The flag is 0 only for the exact text "true"; no argument or any other text gives 1.
        const uint32_t flag = n >= 1 && ScriptArgument(arguments, 0) == "true" ? 0 : 1;
        return scriptEngine->FormatTime(view.number, flag);
    }
    case kGet: {
        int32_t index = 0;
        if (!IsIndex(arguments, index))
            return "error";
        std::string element = ListElement(value, index);
        // An empty element is a valid answer: in a,,b index 1 answers an empty text, while index 3
        // lies past the end and answers "error".
        if (element.empty() && index >= ListSize(value))
            return "error";
        return element;
    }
    case kSetAt: {
        int32_t index = 0;
        if (n < 2 || !IsIndex(arguments, index) || index < 0)
            return "error";
        const std::string element = Trimmed(ScriptArgument(arguments, 1));
        size_t start = 0;
        size_t end = 0;
        int32_t size = 0;
        if (FindElementBounds(value, index, start, end, size)) {
            // The replaced range starts right after the comma and includes the blank there, so the
            // blank is put back. Setting index 1 of a, b, c to x replaces [2, 4) with a blank and
            // x, giving a, x, c.
            std::string written = index == 0 ? element : " " + element;
            if (value.size() - (end - start) + written.size() > kMaxScriptValueLength)
                return "error";
            value.replace(start, end - start, written);
        } else {
            // An index from script text may be huge: the padding is checked first.
            const int64_t missing = MissingSeparators(size, index);
            if (uint64_t(value.size()) + uint64_t(missing) * 2 + element.size() > kMaxScriptValueLength)
                return "error";
            // Each separator is two characters, which the check above counted in 64 bits so that
            // an index near the int32 limit cannot wrap the sum.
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
        // One comma must go with the element. Removing index 1 of a, b, c erases [1, 4) and leaves
        // a, c; removing index 0 erases [0, 2), and Trim takes off the blank left in front. A lone
        // element has no comma and leaves an empty value.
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
        // At or past the end this pads as setAt does: index 2 of a, b needs one separator and
        // gives a, b, x.
        if (index >= size) {
            const int64_t missing = MissingSeparators(size, index);
            if (uint64_t(value.size()) + uint64_t(missing) * 2 + element.size() > kMaxScriptValueLength)
                return "error";
            for (int64_t i = 0; i < missing; ++i)
                value += ", ";
            value += element;
        } else {
            // Both branches below add the element plus two characters, a comma and a blank.
            if (value.size() + element.size() + 2 > kMaxScriptValueLength)
                return "error";
            if (index == 0) {
                value.insert(0, element + ", ");
            } else {
                size_t start = 0;
                size_t end = 0;
                // For a, b and index 1 start is 2, so a blank, x and a comma go in there and give
                // a, x, b.
                ElementBounds(value, index, start, end);
                // start is just after the index-th comma.
                value.insert(start, " " + element + ",");
            }
        }
        return element;
    }
    default:
        return "error";
    }
}

void NX_CScriptVar::Answer(int32_t methodId, const std::string& method, const ScriptArguments& arguments,
                           std::string& text, ScriptNumber& number) {
    // Stays unknown on every error path, so that the answer is then the text alone.
    number = ScriptNumber();
    const int32_t n = arguments.Count();
    const auto error = [&] { text = "error"; };
    // The value, and what is known of its number, as the answer; an
    // unwritten value's text is left for the reader to write.
    const auto answerValue = [&] {
        number = KnownNumber();
        if (!number.unwritten)
            text = value;
    };
    switch (methodId) {
    case kGet:
        if (n > 0)
            break;
        // While a number is unwritten, value is stale and may be empty, so emptiness counts only
        // for a written value.
        if (!pending.unwritten && value.empty())
            return error();
        return answerValue();
    case kSet: {
        viewKnown = false;
        // Only a lone argument can hand its number on; several become a list.
        const ScriptNumber handed = n == 1 ? arguments.KnownNumberAt(0) : ScriptNumber();
        if (handed.unwritten) {
            // A printed number: its text is one element, written when read.
            pending = handed;
            view = {true, handed.isNumber, handed.number, handed.printed};
            viewKnown = true;
            return answerValue();
        }
        ValueText();  // a refused value keeps the text it had
        if (n == 1) {
            // Copied into the value's own storage, which a loop setting it
            // again and again reuses.
            if (arguments.Text(0).size() > kMaxScriptValueLength)
                return error();
            value = arguments.Text(0);
        } else {
            // Built aside so that passing the limit halfway leaves the old value in place. The
            // arguments 1, 2 and 3 give the text 1, 2, 3; no arguments give an empty value.
            std::string joined;
            for (int32_t i = 0; i < n; ++i) {
                if (i)
                    joined += ", ";
                joined += arguments.Text(i);
                if (joined.size() > kMaxScriptValueLength)
                    return error();
            }
            value.swap(joined);
        }
        // A number handed on stays known; any other is read when asked.
        if (handed.known) {
            // Without a comma there is at most one element, which spares the quote-aware scan. A
            // comma may still sit inside quotes, so ListSize then decides.
            const bool single = value.find(',') == std::string::npos || ListSize(value) <= 1;
            view = {single, handed.isNumber, handed.number, handed.printed};
            viewKnown = true;
        }
        return answerValue();
    }
    case kAddTo: {
        if (!View().single || n == 0)
            return error();
        // Adds only when the value is unquoted and every argument is a number; otherwise the texts
        // are joined. The value itself need not pass IsNumber: an unquoted word enters the sum as
        // whatever ToNumber reads from it.
        bool numbers = !ValueQuoted();
        for (int32_t i = 0; i < n && numbers; ++i)
            numbers = arguments.IsNumberAt(i);
        if (numbers) {
            float sum = view.number;
            for (int32_t i = 0; i < n; ++i)
                sum += arguments.NumberAt(i);
            SetNumber(sum);
            return answerValue();
        }
        viewKnown = false;
        // Quotes come off each part and go back on once around the whole: "ab" += 5 gives "ab5".
        // The value changes only after the last length check, so a refused join leaves it as it
        // was.
        std::string joined = UnquoteText(ValueText());
        for (int32_t i = 0; i < n; ++i) {
            const std::string& argument = arguments.Text(i);
            joined += arguments.IsNumberAt(i) ? argument : UnquoteText(argument);
            if (joined.size() > kMaxScriptValueLength)
                return error();
        }
        value = Quote(joined);
        pending = ScriptNumber();
        return answerValue();
    }
    case kMultiplyBy: {
        if (!View().single || n == 0 || !view.isNumber)
            return error();
        // All arguments are checked before the product starts, so one that is no number leaves the
        // value unchanged.
        for (int32_t i = 0; i < n; ++i)
            if (!arguments.IsNumberAt(i))
                return error();
        float product = view.number;
        for (int32_t i = 0; i < n; ++i)
            product *= arguments.NumberAt(i);
        SetNumber(product);
        return answerValue();
    }
    case kSubtractFrom:
    case kDivideBy: {
        // Only the first argument is used; further ones are ignored. The tests run before
        // SetNumber, so an error, including a zero divisor, keeps the old value.
        if (n == 0 || !View().single || !view.isNumber || !arguments.IsNumberAt(0))
            return error();
        const float operand = arguments.NumberAt(0);
        if (methodId == kDivideBy && operand == 0.0f)
            return error();
        const float current = view.number;
        SetNumber(methodId == kSubtractFrom ? current - operand : current / operand);
        return answerValue();
    }
    default:
        break;
    }
    // List edits and formatting need the arguments as texts and answer text only, so number stays
    // unknown here.
    text = ExecuteMethod(methodId, method, arguments.Texts());
}
