/*
 * Works out from a statement's text, once, what the interpreter needs to run it: the action, the
 * names, the arguments and what is queued behind it. Nested calls, conditions and the pieces after
 * a cut become statements of their own, so a parse is the root of a tree in which it holds one
 * reference to each child. Make only stores text, so a child is parsed when its own Parse is first
 * called. Block roles are found separately from the text, without needing a parse.
 */
#include "script/statement.h"

#include <algorithm>
#include <utility>

#include "script/compiler.h"
#include "script/token.h"

// Gives back the references taken over from Make; a child that loses its last one is deleted along
// with its own parse. The lookup pointers slot, found and methods hold no reference and are left
// alone.
ScriptParse::~ScriptParse() {
    for (ScriptStatement* piece : queued)
        piece->Release();
    for (ScriptArgumentPiece& argument : arguments)
        if (argument.call)
            argument.call->Release();
    if (cutStatement)
        cutStatement->Release();
    if (conditionCall)
        conditionCall->Release();
    if (loopHeader)
        loopHeader->Release();
}

std::vector<std::string> CutStatements(const std::string& text) {
    std::vector<std::string> pieces;
    const std::string trimmed = Trimmed(text);
    if (trimmed.empty())
        return pieces;
    size_t from = 0;
    for (;;) {
        size_t pieceEnd = 0;
        size_t restStart = 0;
        // An empty piece ends the cutting just as a missing boundary does, and everything from
        // there on becomes the last piece. The two-argument emplace_back builds the substring from
        // position from to the end.
        if (!FindStatementCut(trimmed, from, pieceEnd, restStart) || pieceEnd == from) {
            pieces.emplace_back(trimmed, from);
            return pieces;
        }
        pieces.push_back(Trimmed(trimmed.substr(from, pieceEnd - from)));
        from = restStart;
    }
}

void ScriptStatement::MakeParse() {
    auto made = std::make_unique<ScriptParse>();
    ScriptParse& p = *made;
    // The kind and the call's end come from the whole text, the rest from the
    // text up to its first instruction boundary.
    size_t callEnd = 0;
    const int32_t kind = ClassifyToken(text, &callEnd);
    size_t pieceEnd = 0;
    size_t restStart = 0;
    // A header cut right after its condition runs whole and queues nothing.
    if (FindStatementCut(text, 0, pieceEnd, restStart) && pieceEnd > 0 && pieceEnd < text.size()) {
        p.cut = true;
        // The cut text and the pieces behind it are made once here, so repeated runs share these
        // statements instead of cutting the text again.
        p.cutText = text.substr(0, pieceEnd);
        p.cutStatement = Make(p.cutText);
        for (std::string& piece : CutStatements(text.substr(restStart)))
            p.queued.push_back(Make(std::move(piece)));
        // Only blanks behind the boundary give no pieces: the statement still counts as cut but
        // queues nothing.
        p.queuesRest = !p.queued.empty();
    }
    const std::string& runs = p.cut ? p.cutText : text;

    if (kind == kTokenLiteral) {
        p.action = ScriptParse::kAnswerText;
    } else if (kind == kTokenOther) {
        const std::string trimmed = Trimmed(runs);
        p.action = ScriptParse::kFail;
        if (trimmed == "else")
            p.failNote = " (unmatched else)";
        else if (trimmed == "end")
            p.failNote = " (unmatched end)";
        else
            p.failNote = " (syntax not recognized)";
    } else {
        // A plain call is a keyword, run as a method of "se", or an "if" or "while" header; other
        // names fail. An object call must name its object.
        p.method = MethodNameOf(runs);
        p.action = ScriptParse::kCall;
        if (kind == kTokenPlainCall) {
            if (p.method.empty()) {
                p.action = ScriptParse::kFail;
            } else if (IsKeyword(p.method)) {
                p.objectName = "se";
            } else if (p.method == "if") {
                p.action = ScriptParse::kIf;
            } else if (p.method == "while") {
                p.action = ScriptParse::kWhile;
            } else {
                p.action = ScriptParse::kFail;
                p.failNote = " (unknown keyword)";
            }
        } else {
            p.objectName = ObjectNameOf(runs);
            if (p.objectName.empty()) {
                p.action = ScriptParse::kFail;
                p.failNote = " (no objectname identified)";
            }
        }
    }

    if (p.action == ScriptParse::kCall) {
        p.argumentText = CallArguments(runs);
        size_t position = 0;
        std::string piece;
        while (NextArgument(p.argumentText, position, piece)) {
            ScriptArgumentPiece argument;
            argument.kind = ClassifyToken(piece);
            // Read before the piece is moved from below; NextArgument fills piece anew on the next
            // round.
            argument.whole = IsWholeArgument(piece);
            argument.restStart = position;
            argument.call = nullptr;
            if (argument.kind == kTokenObjectCall || argument.kind == kTokenPlainCall)
                argument.call = Make(std::move(piece));
            else
                argument.text = std::move(piece);
            if (!argument.call)
                argument.number = ReadScriptNumber(argument.text);
            p.arguments.push_back(std::move(argument));
        }
        // callEnd was measured in the whole text and may lie behind the cut. Clamping it gives an
        // empty tail there, where substr would otherwise throw.
        p.tail = Trimmed(runs.substr(std::min(callEnd, runs.size())));
        // A call without arguments passes this test too and gets an empty list.
        const bool values = std::all_of(p.arguments.begin(), p.arguments.end(), [](const ScriptArgumentPiece& piece) {
            return piece.kind == kTokenLiteral && piece.whole;
        });
        if (values) {
            p.valueArguments = std::make_unique<NX_CPtrArray>(int32_t(std::max<size_t>(p.arguments.size(), 1)));
            for (ScriptArgumentPiece& piece : p.arguments) {
                // The list points at the texts inside p.arguments, so that vector must not grow or
                // be reassigned from here on. Numbers are added only with their text, which keeps
                // both lists in step.
                if (p.valueArguments->Add(&piece.text))
                    p.valueNumbers.push_back(piece.number);
            }
        }
    } else if (p.action == ScriptParse::kIf || p.action == ScriptParse::kWhile) {
        p.condition = Trimmed(CallArguments(runs));
        const int32_t conditionKind = ClassifyToken(p.condition);
        if (conditionKind == kTokenObjectCall || conditionKind == kTokenPlainCall)
            p.conditionCall = Make(p.condition);
        if (p.action == ScriptParse::kWhile) {
            // Rebuilt with the condition trimmed, so "while( x )" gets a header statement
            // "while(x)".
            std::string header = "while(" + p.condition + ")";
            if (header != text)
                p.loopHeader = Make(std::move(header));
        }
    }
    parse = std::move(made);
}

// Reads only the text, so a block walk need not parse statements that may never run. "end" and
// "else" must stand alone to count.
uint8_t ScriptStatement::FindRole() const {
    const std::string trimmed = Trimmed(text);
    if (trimmed == "end")
        return kBlockEnd;
    if (trimmed == "else")
        return kBlockElse;
    return IsBlockWord(MethodNameOf(trimmed)) ? kBlockHeader : kPlain;
}
