/*
 * Reads solved script arguments and writes answers as text for the script modules, which share the
 * rules for a trailing wait word and for booleans here.
 */
#include "script/game/script_arguments.h"

#include <charconv>

#include "script/script_engine.h"
#include "script/script_object.h"
#include "script/script_thread.h"

bool StringContentEquals(const std::string& text, std::string_view word) {
    if (text.empty() || text[0] != '"')
        return false;
    size_t matched = 0;
    for (size_t i = 0; i < text.size(); ++i) {
        char c = text[i];
        if (c == '\\' && i + 1 < text.size() && text[i + 1] == '"') {
            ++i;
        } else if (c == '"') {
            continue;
        }
        // The length test comes first, so word is not read past its end when the content is
        // longer.
        if (matched == word.size() || word[matched] != c)
            return false;
        ++matched;
    }
    // Content that is only a beginning of word, such as "wai" against wait, ends with 3 matched of
    // 4 and fails here.
    return matched == word.size();
}

int32_t CountWithoutWait(const NX_CPtrArray& arguments, bool* hasWait) {
    int32_t count = arguments.GetCount();
    const bool wait = count > 0 && StringContentEquals(ScriptArgument(arguments, count - 1), "wait");
    if (hasWait)
        *hasWait = wait;
    return wait ? count - 1 : count;
}

int32_t ReadBoolean(const std::string& text) {
    if (text == "true")
        return 1;
    if (text == "false")
        return 0;
    return -1;
}

std::string IntegerText(int32_t value) {
    // The digits of "%d", without the format parser on every answer.
    char text[16];
    // to_chars writes no terminating zero, so the string is built from the end pointer. The
    // longest value, -2147483648, needs 11 of the 16 characters.
    return std::string(text, std::to_chars(text, text + sizeof text, value).ptr);
}

void InsertWaitStatement(NX_CScriptEngine* engine, const char* statement) {
    if (NX_CScriptThread* thread = engine ? engine->GetCurrentThread() : nullptr)
        thread->InsertStatement(0, statement);
}
