#pragma once
#include <cstddef>
#include <string>

namespace reference {

// The run-time cut rules shared by NX_CScriptEngine::QueueStatements and the
// interpreter: scanning text from `from` with fresh quote, depth and header
// state, finds where its first statement ends. Answers false when the text
// ends first. On a cut, pieceEnd is the end of the statement (exclusive) and
// restStart where the remaining text begins (after a dropped ';' or the space
// after "end"/"else"; right after the closing parenthesis of a header).
bool FindStatementCut(const std::string& text, size_t from, size_t& pieceEnd, size_t& restStart);

// Name of an import statement ("import" "(" ... '"' name '"' ... ")"); false
// for any other statement.
bool ParseImport(const std::string& statement, std::string& name);

}  // namespace reference
