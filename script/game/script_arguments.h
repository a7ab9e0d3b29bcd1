#pragma once
#include <cstdint>
#include <string>
#include <string_view>

#include "engine/core/ptr_array.h"

class NX_CScriptEngine;

// The argument forms of the game's script modules. Arguments arrive solved:
// a number begins with a digit or a sign and a digit, a string with a double
// quote (its content is the text between the quotes), a boolean is exactly
// true or false without quotes.

// Whether a string's content (its text without unescaped quotes, each \"
// read as ") equals word; false for a text that is no string. Builds nothing.
bool StringContentEquals(const std::string& text, std::string_view word);

// The number of arguments, not counting a last one whose string content is
// exactly wait; hasWait tells whether there was one.
int32_t CountWithoutWait(const NX_CPtrArray& arguments, bool* hasWait = nullptr);

// 1 for true, 0 for false, -1 for any other text.
int32_t ReadBoolean(const std::string& text);

// An answer of "%d".
std::string IntegerText(int32_t value);
inline const char* TruthText(bool value) { return value ? "true" : "false"; }

// Puts a wait statement in front of the statements of the thread running the
// command, so that thread waits on it before its next statement. Nothing
// outside a script step.
void InsertWaitStatement(NX_CScriptEngine* engine, const char* statement);
