/*
 * Runs script text one statement at a time. ExecuteStatement enforces the nesting and work limits
 * and passes on to ExecuteStatementUnguarded, which queues any text behind the first statement,
 * solves the arguments by recursion, calls the object and runs the answer again if it is not a
 * literal. "if" and "while" never reach an object; they rewrite the statement queue of the current
 * thread instead. The work counters, the nesting depth and the scratch buffers are engine state
 * shared by all nested calls, so their order of use matters.
 */
#include <algorithm>
#include <cstdint>
#include <string>
#include <utility>

#include "engine/core/log.h"
#include "tests/script/reference/compiler.h"
#include "tests/script/reference/script_engine.h"
#include "tests/script/reference/script_object.h"
#include "tests/script/reference/script_thread.h"
#include "tests/script/reference/token.h"

namespace reference {

namespace {

// Copies the next argument of a solved argument text into out, trimmed, and
// moves position past it and its ','. Reuses out's storage. Answers false when
// the argument is empty (the list ends there).
bool NextArgument(const std::string& text, size_t& position, std::string& out) {
    // A comma ends the argument only outside quotes and at depth 0. For f(1,2),3 the first call
    // gives f(1,2) and position 7, the second gives 3 and position 9.
    bool inQuote = false;
    int64_t depth = 0;
    size_t i = position;
    for (; i < text.size(); ++i) {
        const char c = text[i];
        // A backslash before a quote keeps it from toggling, except at the first character, where
        // the character before it belongs to earlier text.
        if (c == '"' && (i == position || text[i - 1] != '\\')) {
            inQuote = !inQuote;
            continue;
        }
        if (inQuote)
            continue;
        if (c == '(')
            depth++;
        else if (c == ')')
            depth--;
        else if (c == ',' && depth == 0)
            break;
    }
    // After the last argument position is one past the end of the text. Without this clamp assign
    // would throw; with it the next call yields an empty argument and ends the list.
    const size_t start = std::min(position, text.size());
    out.assign(text, start, i - start);
    Trim(out);
    position = i + 1;
    return !out.empty();
}

}  // namespace

// The counters may drop below zero, because nothing stops here; the next ExecuteStatement sees the
// spent statement budget and refuses. The update budget is charged only while an update is
// running.
void NX_CScriptEngine::ChargeWork(int64_t work) const {
    statementWorkLeft -= work;
    if (updating)
        updateWorkLeft -= work;
}

std::string NX_CScriptEngine::ExecuteStatement(std::string statement) {
    if (statement.empty())
        return std::string();
    // Only the outermost call refills the budget, so all the calls nested in one statement share
    // it.
    if (executeDepth == 0)
        statementWorkLeft = workPerStatement;
    // Calls inside calls and answers that are calls again recurse; script text
    // decides how deep and how wide, so both are bounded here.
    if (executeDepth >= kMaxScriptNesting || statementWorkLeft <= 0) {
        if (IsLogging()) {
            std::string line = "  -> " + statement + " = error";
            line += executeDepth >= kMaxScriptNesting ? " (nesting limit reached)" : " (work limit reached)";
            LogMessage(line.c_str());
        }
        return "error";
    }
    // Charged before running and by length, since the text gets scanned and copied; the answer is
    // charged below for the same reason.
    ChargeWork(kScriptRunWork + int64_t(statement.size()));
    executeDepth++;
    std::string result = ExecuteStatementUnguarded(std::move(statement));
    executeDepth--;
    ChargeWork(int64_t(result.size()));
    return result;
}

std::string NX_CScriptEngine::ExecuteStatementUnguarded(std::string statement) {
    const bool logging = IsLogging() != 0;
    std::string logText;
    std::string note;
    if (logging)
        logText = "-> " + statement;

    // Every return goes through here so that each statement logs one line. It captures by
    // reference and therefore sees later changes to logText and note.
    auto finish = [&](std::string result) {
        if (logging) {
            std::string line = "  ";
            line += logText;
            line += " = ";
            line += result;
            line += note;
            LogMessage(line.c_str());
        }
        return result;
    };
    auto fail = [&](const char* why) {
        if (why)
            note = why;
        return finish("error");
    };

    size_t callEnd = 0;
    // Classified before the cut below, so callEnd refers to the uncut text.
    const int32_t kind = ClassifyToken(statement, &callEnd);

    // Text behind the first statement runs next in the same thread.
    size_t pieceEnd = 0;
    size_t restStart = 0;
    // For a.b(1);c.d(2) the statement shrinks to a.b(1) and c.d(2) is queued. The rest has to be
    // copied out before the resize discards it. Requiring pieceEnd above 0 keeps the statement
    // from being cut to nothing.
    if (FindStatementCut(statement, 0, pieceEnd, restStart) && pieceEnd > 0) {
        std::string rest = statement.substr(restStart);
        statement.resize(pieceEnd);
        if (QueueStatements(std::move(rest)) && logging)
            note = " (additional instruction(s) queued)";
    }

    if (kind == kTokenLiteral)
        return finish(statement);
    if (kind == kTokenOther) {
        Trim(statement);
        if (statement == "else")
            return fail(" (unmatched else)");
        if (statement == "end")
            return fail(" (unmatched end)");
        return fail(" (syntax not recognized)");
    }

    std::string method = MethodNameOf(statement);
    std::string objectName;
    // Keywords are methods of the object "se". "if" and "while" leave before the arguments are
    // solved, since EvaluateCondition does that for them and "while" needs the unsolved condition.
    if (kind == kTokenPlainCall) {
        if (method.empty())
            return fail(nullptr);
        if (IsKeyword(method))
            objectName = "se";
        else if (method == "if")
            return finish(ExecuteIf(statement));
        else if (method == "while")
            return finish(ExecuteWhile(statement));
        else
            return fail(" (unknown keyword)");
    } else {
        objectName = ObjectNameOf(statement);
        if (objectName.empty())
            return fail(" (no objectname identified)");
    }

    // Checked before solving, so that argument calls with side effects do not run for an object
    // that does not exist. The pointer is not kept, as those calls may delete the object.
    if (!FindForThread(objectName))
        return fail(" (object not found)");

    // Solve the arguments left to right; a call argument is run and its
    // answer takes its place, so an answer that holds calls runs them too.
    // The arguments are read by position rather than cut off the front, which
    // would make a long argument list cost the square of its length.
    std::string pending = CallArguments(statement);
    std::string solved;
    std::string argument;
    size_t at = 0;
    // With pending a.b(1),2 and an answer of 5, pending becomes 5,2 and reading restarts at 0.
    // Literals already moved to solved are not in the rebuilt text, so they are not added twice.
    while (NextArgument(pending, at, argument)) {
        const int32_t argumentKind = ClassifyToken(argument);
        if (argumentKind == kTokenOther)
            return fail(" (solving parameter failed)");
        if (argumentKind == kTokenLiteral) {
            if (!solved.empty())
                solved.push_back(',');
            solved += argument;
            continue;
        }
        std::string answer = ExecuteStatement(std::move(argument));
        if (at < pending.size()) {
            answer.push_back(',');
            answer.append(pending, at, std::string::npos);
        }
        // Each call argument copies all the text still pending, so long lists of calls have to pay
        // for it.
        ChargeWork(int64_t(answer.size()));
        pending.swap(answer);
        at = 0;
    }

    // Set only after solving, because the nested calls store their own statements here. The text
    // still has its calls unsolved, which lets "wait" queue it again and have them evaluated anew.
    if (currentThread)
        currentThread->currentStatement = statement;

    // ExecuteStatement has already raised the depth, so the outermost call uses level 0. Nested
    // calls run at deeper levels and cannot overwrite the argument texts of this one.
    const int32_t level = std::clamp(executeDepth - 1, 0, kMaxScriptNesting - 1);
    if (!callScratch[level])
        callScratch[level] = std::make_unique<CallScratch>();
    CallScratch& scratch = *callScratch[level];
    size_t used = 0;
    size_t position = 0;
    for (;;) {
        if (used == scratch.texts.size())
            scratch.texts.emplace_back();
        if (!NextArgument(solved, position, scratch.texts[used]))
            break;
        used++;
    }
    // Pointers are taken only now that texts has stopped growing, since growth may move the
    // strings. Only the first used entries count; the one after them is the empty text that ended
    // the list.
    scratch.list.RemoveAll();
    for (size_t i = 0; i < used; ++i)
        scratch.list.Add(&scratch.texts[i]);

    // The argument calls may have created or deleted objects.
    NX_CScriptObject* object = FindForThread(objectName);
    if (!object)
        return fail(" (object not found)");
    std::string result = object->Execute(method, scratch.list);

    if (logging) {
        logText = "-> ";
        logText += objectName;
        logText += '.';
        logText += method;
        logText += '(';
        for (size_t i = 0; i < used; ++i) {
            if (i)
                logText += ", ";
            logText += scratch.texts[i];
        }
        logText += ')';
    }

    // Text after the call is joined to its answer and run again.
    statement.erase(0, std::min(callEnd, statement.size()));
    Trim(statement);
    Trim(result);
    result += statement;
    if (ClassifyToken(result) != kTokenLiteral)
        result = ExecuteStatement(std::move(result));
    return finish(std::move(result));
}

// Runs the condition until it is no longer a call. This ends because it works inside a running
// statement whose budget is not refilled: once that is spent, the answer is "error". The caller
// can also get the unsolved text, which "while" needs for its next pass.
std::string NX_CScriptEngine::EvaluateCondition(const std::string& header, std::string* condition) {
    std::string value = Trimmed(CallArguments(header));
    if (condition)
        *condition = value;
    for (;;) {
        const int32_t kind = ClassifyToken(value);
        if (kind != kTokenObjectCall && kind != kTokenPlainCall)
            break;
        value = Trimmed(ExecuteStatement(value));
    }
    return value;
}

// Depth starts at 1 for the header, which has already left the queue. With x, if(c), y, end, end
// the inner "end" brings depth back to 1 and the answer is 4. Without a match the answer is the
// statement count.
int32_t NX_CScriptEngine::MatchingEnd(const NX_CScriptThread* thread) {
    int32_t depth = 1;
    std::string trimmed;
    const int32_t count = thread->GetStatementCount();
    for (int32_t i = 0; i < count; ++i) {
        const std::string& statement = thread->GetStatement(i);
        ChargeWork(kScriptWalkWork + int64_t(statement.size()));
        trimmed = Trimmed(statement);
        if (IsBlockWord(MethodNameOf(trimmed)))
            depth++;
        if (trimmed == "end" && --depth == 0)
            return i;
    }
    return count;
}

std::string NX_CScriptEngine::ExecuteIf(const std::string& header) {
    const std::string condition = EvaluateCondition(header);
    const bool taken = condition == "true";
    if (NX_CScriptThread* thread = currentThread) {
        // Keeps the taken branch; "else", the matching "end" and the other
        // branch with its nested blocks go.
        std::vector<uint8_t>& remove = blockScratch;
        // This buffer is shared by all "if" statements. The condition was evaluated before it is
        // cleared and the loop runs no script text, so no nested "if" can disturb it.
        remove.clear();
        bool branch = taken;
        int32_t depth = 1;
        std::string trimmed;
        const int32_t count = thread->GetStatementCount();
        for (int32_t i = 0; i < count && depth > 0; ++i) {
            const std::string& statement = thread->GetStatement(i);
            ChargeWork(kScriptWalkWork + int64_t(statement.size()));
            trimmed = Trimmed(statement);
            if (IsBlockWord(MethodNameOf(trimmed)))
                depth++;
            // With a false condition, the queue a, else, b, end gets the flags 1, 1, 0, 1 and only
            // b stays. A nested "else" or "end" shares the fate of the branch around it. The flags
            // stop at the matching "end", so statements after it get none.
            bool drop;
            if (trimmed == "end") {
                depth--;
                drop = depth == 0 || !branch;
            } else if (trimmed == "else" && depth == 1) {
                branch = !branch;
                drop = true;
            } else {
                drop = !branch;
            }
            remove.push_back(drop ? 1 : 0);
        }
        thread->RemoveFlagged(remove);
    }
    return taken ? "true" : "false";
}

std::string NX_CScriptEngine::ExecuteWhile(const std::string& header) {
    std::string condition;
    const std::string value = EvaluateCondition(header, &condition);
    const bool taken = value == "true";
    if (NX_CScriptThread* thread = currentThread) {
        const int32_t end = MatchingEnd(thread);
        if (taken) {
            // body, header, body copy, "end": the body runs, then the header
            // unrolls one more pass or removes the rest.
            if (thread->MakeRoom(end, end + 1)) {
                thread->SetOwned(end, new std::string("while(" + condition + ")"));
                for (int32_t k = 0; k < end; ++k) {
                    const std::string& body = thread->GetStatement(k);
                    ChargeWork(kScriptWalkWork + int64_t(body.size()));
                    thread->SetOwned(end + 1 + k, new std::string(body));
                }
            }
        } else {
            // Drops the body and its "end", so the thread goes on behind the loop.
            thread->RemoveFrontStatements(end + 1);
        }
    }
    return taken ? "true" : "false";
}

}  // namespace reference
