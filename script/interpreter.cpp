#include <algorithm>
#include <cstdint>
#include <cstring>
#include <string>
#include <utility>
#include <vector>

#include "engine/core/log.h"
#include "script/compiler.h"
#include "script/script_engine.h"
#include "script/script_object.h"
#include "script/script_thread.h"
#include "script/statement.h"
#include "script/token.h"

namespace {

bool IsCall(int32_t kind) { return kind == kTokenObjectCall || kind == kTokenPlainCall; }

bool IsTrueText(const std::string& text) { return text.size() == 4 && std::memcmp(text.data(), "true", 4) == 0; }

bool IsLiteral(const std::string& text) { return IsNumber(text) || IsQuoted(text) || IsLiteralWord(text); }

// The texts of a list joined by separator.
void JoinList(const NX_CPtrArray& list, const char* separator, std::string& out) {
    for (int32_t i = 0; i < list.GetCount(); ++i) {
        if (i)
            out += separator;
        out += ScriptArgument(list, i);
    }
}

// The number goes in the slot of the text's index first: a list that cannot
// grow drops the text, and the next one's number then takes that slot, so
// each number stays beside its own text.
inline void AddArgument(NX_CPtrArray& list, std::vector<ScriptNumber>& numbers, std::string* text,
                        ScriptNumber number) {
    const size_t index = size_t(list.GetCount());
    if (index >= numbers.size())
        numbers.resize(index + 8);
    numbers[index] = number;
    list.Add(text);
}

}  // namespace

// Nearly every call finds what it found before, so that look stays inline.
inline NX_CScriptObject* NX_CScriptEngine::FindForThread(ScriptParse& parse) const {
    // Nothing came or went since the last lookup from this thread: the same
    // object answers, charged as it was.
    if (parse.found && parse.foundVersion == objects.Version() && parse.foundThread == ThreadKey() &&
        parse.found->scriptScope == parse.foundScope) {
        ChargeWork(parse.foundCharge);
        return parse.found;
    }
    return LookUpForThread(parse);
}

std::string NX_CScriptEngine::ExecuteStatement(std::string statement) {
    if (statement.empty())
        return std::string();
    ScriptStatementRef held(StatementFor(statement));
    std::string result;
    ExecuteStatement(*held, result);
    return result;
}

void NX_CScriptEngine::ExecuteStatement(ScriptStatement& statement, std::string& result) {
    ScriptNumber number;
    ExecuteStatement(statement, result, number);
    WriteText(result, number);
}

void NX_CScriptEngine::ExecuteStatement(ScriptStatement& statement, std::string& result, ScriptNumber& number) {
    number = ScriptNumber();
    const std::string& text = statement.Text();
    if (text.empty()) {
        result.clear();
        return;
    }
    if (executeDepth == 0)
        statementWorkLeft = workPerStatement;
    // Calls inside calls and answers that are calls again recurse; script text
    // decides how deep and how wide, so both are bounded here.
    if (executeDepth >= kMaxScriptNesting || statementWorkLeft <= 0) {
        if (IsLogging()) {
            std::string line = "  -> " + text + " = error";
            line += executeDepth >= kMaxScriptNesting ? " (nesting limit reached)" : " (work limit reached)";
            LogMessage(line.c_str());
        }
        result = "error";
        return;
    }
    ChargeWork(kScriptRunWork + int64_t(text.size()));
    executeDepth++;
    ExecuteUnguarded(statement, result, number);
    executeDepth--;
    ChargeWork(int64_t(TextLength(result, number)));
}

void NX_CScriptEngine::ExecuteUnguarded(ScriptStatement& statement, std::string& result, ScriptNumber& number) {
    ScriptParse& parse = statement.ParseForLookups();
    const bool logging = IsLogging() != 0;
    std::string logText;
    const char* note = "";
    if (logging)
        logText = "-> " + statement.Text();

    const auto finish = [&] {
        if (logging) {
            std::string line = "  ";
            line += logText;
            line += " = ";
            line += result;
            line += note;
            LogMessage(line.c_str());
        }
    };
    const auto fail = [&](const char* why) {
        if (why)
            note = why;
        result = "error";
        finish();
    };

    // Text behind the first statement runs next in the same thread.
    if (parse.queuesRest && currentThread) {
        currentThread->QueueFront(parse.queued);
        if (logging)
            note = " (additional instruction(s) queued)";
    }

    switch (parse.action) {
    case ScriptParse::kAnswerText:
        result = parse.cut ? parse.cutText : statement.Text();
        return finish();
    case ScriptParse::kFail:
        return fail(parse.failNote);
    case ScriptParse::kIf:
        result = RunIf(parse.condition, parse.conditionCall) ? "true" : "false";
        return finish();
    case ScriptParse::kWhile:
        result = RunWhile(parse.condition, parse.conditionCall, parse.loopHeader ? parse.loopHeader : &statement)
                     ? "true"
                     : "false";
        return finish();
    case ScriptParse::kCall:
        break;
    }

    NX_CScriptObject* found = FindForThread(parse);
    if (!found)
        return fail(" (object not found)");

    // A call whose arguments are all values hands over the list its parse
    // keeps; any other solves its arguments into the list of its level.
    const NX_CPtrArray* arguments = parse.valueArguments.get();
    const ScriptNumber* numbers = parse.valueNumbers.data();
    bool ranCalls = false;  // an argument ran: objects may have come or gone
    if (!arguments) {
        const int32_t level = std::clamp(executeDepth - 1, 0, kMaxScriptNesting - 1);
        if (!callScratch[level])
            callScratch[level] = std::make_unique<CallScratch>();
        CallScratch& scratch = *callScratch[level];
        if (!SolveArguments(parse, scratch, ranCalls))
            return fail(" (solving parameter failed)");
        arguments = &scratch.list;
        numbers = scratch.numbers.data();
    }

    if (currentThread)
        currentThread->SetCurrentStatement(parse.cut ? parse.cutStatement : &statement);

    // The argument calls may have created or deleted objects.
    NX_CScriptObject* object = found;
    if (ranCalls)
        object = FindForThread(parse);
    else
        ChargeLookupAgain(found);
    if (!object)
        return fail(" (object not found)");
    // An object keeps its class while it is registered, and the table's
    // version moves whenever one leaves, so the table found for it holds.
    if (object != parse.methodsOwner || parse.methodsVersion != objects.Version()) {
        const ScriptMethodTable* methods = object->Methods();
        if (methods && methods != parse.methods)
            parse.methodId = methods->Find(parse.method);
        parse.methods = methods;
        parse.methodsOwner = object;
        parse.methodsVersion = objects.Version();
    }
    const ScriptArguments handed(*arguments, numbers);
    if (parse.methods)
        object->Answer(parse.methodId, parse.method, handed, result, number);
    else
        result = object->Execute(parse.method, handed.Texts());

    if (logging) {
        handed.Texts();
        logText = "-> ";
        logText += parse.objectName;
        logText += '.';
        logText += parse.method;
        logText += '(';
        JoinList(*arguments, ", ", logText);
        logText += ')';
    }

    // A number whose text is left unwritten is a printed literal: nothing
    // runs again, and only a tail or the log reads its text.
    if (number.unwritten) {
        if (!logging && parse.tail.empty())
            return finish();
        WriteText(result, number);
    }
    // Text after the call is joined to its answer and run again.
    const size_t answered = result.size();
    Trim(result);
    result += parse.tail;
    if (result.size() != answered)
        number = ScriptNumber();
    if (!result.empty() && !number.printed && !IsLiteral(result)) {
        ScriptStatementRef again(StatementFor(result));
        ExecuteStatement(*again, result, number);
    }
    finish();
}

bool NX_CScriptEngine::SolveArguments(const ScriptParse& parse, CallScratch& scratch, bool& ranCalls) {
    // Solve the arguments left to right; a call argument is run and its answer
    // takes its place, so an answer that holds calls runs them too. An answer
    // that a list cuts off whole stands in the list as it is; any other one is
    // spliced into the text of the arguments left, which is cut again.
    NX_CPtrArray& list = scratch.list;
    std::vector<ScriptNumber>& numbers = scratch.numbers;
    list.RemoveAll();
    size_t answersUsed = 0;
    bool wholeList = true;
    const std::string* pending = nullptr;  // the text left to solve, once an answer was spliced in
    std::string spliced;
    size_t at = 0;
    for (const ScriptArgumentPiece& piece : parse.arguments) {
        if (piece.kind == kTokenOther)
            return false;
        if (!piece.call) {
            AddArgument(list, numbers, const_cast<std::string*>(&piece.text), piece.number);
            wholeList = wholeList && piece.whole;
            continue;
        }
        ranCalls = true;
        if (answersUsed == scratch.answers.size())
            scratch.answers.push_back(std::make_unique<std::string>());
        std::string& answer = *scratch.answers[answersUsed];
        ScriptNumber number;
        ExecuteStatement(*piece.call, answer, number);
        // What an answer is charged with: the argument text it is spliced
        // into, the text left behind it and its ',' (none when nothing is left).
        const size_t length = parse.argumentText.size();
        const int64_t restCharge = piece.restStart < length ? int64_t(length - piece.restStart) + 1 : 0;
        bool ended = false;
        for (;;) {
            ChargeWork(int64_t(TextLength(answer, number)) + restCharge);
            // A printed number is a literal that stands whole as it is.
            if (!number.printed) {
                if (!IsWholeArgument(answer)) {
                    spliced = answer;
                    if (restCharge > 0) {
                        spliced.push_back(',');
                        spliced.append(parse.argumentText, piece.restStart, std::string::npos);
                    }
                    pending = &spliced;
                    break;
                }
                const size_t answered = answer.size();
                Trim(answer);
                if (answer.size() != answered)
                    number = ScriptNumber();
                if (answer.empty()) {
                    ended = true;  // an empty argument ends the list
                    break;
                }
                const int32_t kind = ClassifyToken(answer);
                if (kind == kTokenOther)
                    return false;
                if (kind != kTokenLiteral) {
                    ScriptStatementRef again(StatementFor(answer));
                    ExecuteStatement(*again, answer, number);
                    continue;
                }
            }
            AddArgument(list, numbers, &answer, number);
            answersUsed++;
            break;
        }
        if (ended || pending)
            break;
    }

    if (pending || !wholeList) {
        // The arguments solved so far, as one text, then the text left solved
        // the same way, piece by piece; the whole is cut into the list anew.
        std::string solved;
        ScriptArguments(list, numbers.data()).Texts();
        JoinList(list, ",", solved);
        std::string argument;
        while (pending && NextArgument(*pending, at, argument)) {
            const int32_t kind = ClassifyToken(argument);
            if (kind == kTokenOther)
                return false;
            if (kind == kTokenLiteral) {
                if (!solved.empty())
                    solved.push_back(',');
                solved += argument;
                continue;
            }
            std::string answer;
            ScriptStatementRef call(StatementFor(argument));
            ExecuteStatement(*call, answer);
            if (at < pending->size()) {
                answer.push_back(',');
                answer.append(*pending, at, std::string::npos);
            }
            ChargeWork(int64_t(answer.size()));
            spliced.swap(answer);
            pending = &spliced;
            at = 0;
        }
        list.RemoveAll();
        size_t used = 0;
        size_t position = 0;
        for (;;) {
            if (used == scratch.texts.size())
                scratch.texts.push_back(std::make_unique<std::string>());
            if (!NextArgument(solved, position, *scratch.texts[used]))
                break;
            AddArgument(list, numbers, scratch.texts[used++].get(), ScriptNumber());
        }
    }
    return true;
}

void NX_CScriptEngine::SolveCondition(const std::string& condition, ScriptStatement* conditionCall,
                                      std::string& value) {
    if (!conditionCall) {
        value = condition;
        return;
    }
    ScriptStatementRef held;
    for (ScriptStatement* next = conditionCall; next;) {
        ExecuteStatement(*next, value);
        Trim(value);
        if (!IsCall(ClassifyToken(value)))
            return;
        held.Reset(StatementFor(value));
        next = held.Get();
    }
}

std::string NX_CScriptEngine::EvaluateCondition(const std::string& header, std::string* condition) {
    const std::string text = Trimmed(CallArguments(header));
    if (condition)
        *condition = text;
    ScriptStatementRef call(IsCall(ClassifyToken(text)) ? StatementFor(text) : nullptr);
    std::string value;
    SolveCondition(text, call.Get(), value);
    return value;
}

int32_t NX_CScriptEngine::MatchingEnd(const NX_CScriptThread* thread) {
    int32_t depth = 1;
    const int32_t count = thread->GetStatementCount();
    for (int32_t i = 0; i < count; ++i) {
        ScriptStatement* statement = thread->GetStatementAt(i);
        ChargeWork(kScriptWalkWork + int64_t(statement->Text().size()));
        const ScriptStatement::BlockRole role = statement->Role();
        if (role == ScriptStatement::kBlockHeader)
            depth++;
        if (role == ScriptStatement::kBlockEnd && --depth == 0)
            return i;
    }
    return count;
}

bool NX_CScriptEngine::RunIf(const std::string& condition, ScriptStatement* conditionCall) {
    std::string value;
    SolveCondition(condition, conditionCall, value);
    const bool taken = IsTrueText(value);
    if (NX_CScriptThread* thread = currentThread) {
        // Keeps the taken branch; "else", the matching "end" and the other
        // branch with its nested blocks go.
        std::vector<uint8_t>& remove = blockScratch;
        remove.clear();
        bool branch = taken;
        int32_t depth = 1;
        const int32_t count = thread->GetStatementCount();
        for (int32_t i = 0; i < count && depth > 0; ++i) {
            ScriptStatement* statement = thread->GetStatementAt(i);
            ChargeWork(kScriptWalkWork + int64_t(statement->Text().size()));
            const ScriptStatement::BlockRole role = statement->Role();
            if (role == ScriptStatement::kBlockHeader)
                depth++;
            bool drop;
            if (role == ScriptStatement::kBlockEnd) {
                depth--;
                drop = depth == 0 || !branch;
            } else if (role == ScriptStatement::kBlockElse && depth == 1) {
                branch = !branch;
                drop = true;
            } else {
                drop = !branch;
            }
            remove.push_back(drop ? 1 : 0);
        }
        thread->RemoveFlagged(remove);
    }
    return taken;
}

bool NX_CScriptEngine::RunWhile(const std::string& condition, ScriptStatement* conditionCall,
                                ScriptStatement* header) {
    std::string value;
    SolveCondition(condition, conditionCall, value);
    const bool taken = IsTrueText(value);
    if (NX_CScriptThread* thread = currentThread) {
        const int32_t end = MatchingEnd(thread);
        if (taken) {
            // body, header, body copy, "end": the body runs, then the header
            // unrolls one more pass or removes the rest. The copies share the
            // body's statements.
            if (thread->MakeRoom(end, end + 1)) {
                header->Retain();
                thread->SetStatement(end, header);
                for (int32_t k = 0; k < end; ++k) {
                    ScriptStatement* body = thread->GetStatementAt(k);
                    ChargeWork(kScriptWalkWork + int64_t(body->Text().size()));
                    body->Retain();
                    thread->SetStatement(end + 1 + k, body);
                }
            }
        } else {
            thread->RemoveFrontStatements(end + 1);
        }
    }
    return taken;
}

std::string NX_CScriptEngine::ExecuteIf(const std::string& header) {
    const std::string condition = Trimmed(CallArguments(header));
    ScriptStatementRef call(IsCall(ClassifyToken(condition)) ? StatementFor(condition) : nullptr);
    return RunIf(condition, call.Get()) ? "true" : "false";
}

std::string NX_CScriptEngine::ExecuteWhile(const std::string& header) {
    const std::string condition = Trimmed(CallArguments(header));
    ScriptStatementRef call(IsCall(ClassifyToken(condition)) ? StatementFor(condition) : nullptr);
    ScriptStatementRef loopHeader(ScriptStatement::Make("while(" + condition + ")"));
    return RunWhile(condition, call.Get(), loopHeader.Get()) ? "true" : "false";
}
