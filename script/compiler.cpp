#include "script/compiler.h"

#include <algorithm>
#include <cstdint>
#include <cstring>
#include <utility>
#include <vector>

#include "engine/core/log.h"
#include "script/script_engine.h"
#include "script/script_thread.h"
#include "script/statement.h"
#include "script/token.h"

namespace {

// Header states of the statement scan.
enum HeaderState { kHeaderNone = 0, kHeaderWord = 1, kHeaderCondition = 2 };

bool EndsWith(const std::string& text, size_t last, const char* word, size_t length) {
    return last + 1 >= length && text.compare(last + 1 - length, length, word) == 0;
}

// Import statement standing in for a script that cannot be imported.
std::string MissingImport(const std::string& name) {
    return "\"Import empty or missing: " + name + "\";";
}

}  // namespace

bool FindStatementCut(const std::string& text, size_t from, size_t& pieceEnd, size_t& restStart) {
    bool inQuote = false;
    int64_t depth = 0;
    int state = kHeaderNone;
    for (size_t i = from; i < text.size(); ++i) {
        const char c = text[i];
        // The scan starts afresh: what lies before `from` is already cut away.
        if (c == '"' && (i == from || text[i - 1] != '\\'))
            inQuote = !inQuote;
        if (inQuote)
            continue;
        if (c == ')')
            depth--;
        else if (c == '(')
            depth++;
        bool checks = false;
        if (state == kHeaderWord) {
            if (depth == 0 && c != ' ') {
                state = kHeaderNone;
                checks = true;
            } else if (depth > 0) {
                state = kHeaderCondition;
            }
        } else if (state == kHeaderCondition) {
            if (depth == 0) {
                pieceEnd = i + 1;
                restStart = i + 1;
                return true;
            }
        } else {
            checks = depth == 0;
        }
        if (!checks)
            continue;
        const size_t at = i - from;  // position within the scanned text
        // Block words end in a space, header words in 'f' or 'e': test the
        // character before comparing texts.
        if (c == ';' ||
            (c == ' ' && ((at >= 4 && EndsWith(text, i, " end ", 5)) ||
                          (at == 3 && text.compare(from, 4, "end ") == 0) ||
                          (at >= 5 && EndsWith(text, i, " else ", 6)) ||
                          (at == 4 && text.compare(from, 5, "else ") == 0)))) {
            pieceEnd = i;
            restStart = i + 1;
            return true;
        }
        if (state == kHeaderNone &&
            ((c == 'f' && ((at >= 2 && EndsWith(text, i, " if", 3)) || (at == 1 && text.compare(from, 2, "if") == 0))) ||
             (c == 'e' && ((at >= 5 && EndsWith(text, i, " while", 6)) ||
                           (at == 4 && text.compare(from, 5, "while") == 0)))))
            state = kHeaderWord;
    }
    return false;
}

bool ParseImport(const std::string& statement, std::string& name) {
    const size_t open = statement.find('(');
    if (open == std::string::npos)
        return false;
    const size_t first = statement.find('"', open + 1);
    if (first == std::string::npos)
        return false;
    const size_t second = statement.find('"', first + 1);
    if (second == std::string::npos)
        return false;
    if (statement.find(')', second + 1) == std::string::npos)
        return false;
    if (Trimmed(statement.substr(0, open)) != "import")
        return false;
    name = statement.substr(first + 1, second - first - 1);
    return true;
}

void NX_CScriptEngine::PreprocessText(std::string& text) {
    std::string out;
    out.reserve(text.size() + 8);
    int32_t level = 0;
    bool comment = false;
    const size_t length = text.size();
    for (size_t i = 0; i < length; ++i) {
        const char c = text[i];
        int marker = 0;  // 1 opening, 2 closing
        if (i + 1 < length) {
            const char next = text[i + 1];
            if (c == '/' && next == '/') {
                comment = true;
            } else if (c == '\\' && next == '[') {
                marker = 1;
                i++;
                // Bounded: each quote costs a backslash per level, so unbounded
                // markers would make the text grow with the square of its length.
                if (level < kMaxQuoteNesting)
                    level++;
            } else if (c == '\\' && next == ']') {
                marker = 2;
                i++;
                if (level > 0)
                    level--;
            }
        }
        if (comment) {
            if (c == '\n')
                comment = false;
            continue;
        }
        if (marker == 1) {
            out.append(size_t(level - 1), '\\');
            out.push_back('"');
        } else if (marker == 2) {
            out.append(size_t(level), '\\');
            out.push_back('"');
        } else if (c == '\n') {
            if (out.empty() || out.back() != ' ')
                out.push_back(' ');
        } else if (c == '\t' || c == '\r' || c == '\f') {
            // dropped
        } else if (c == '"') {
            out.append(size_t(level), '\\');
            out.push_back('"');
        } else {
            out.push_back(c);
        }
    }
    text.swap(out);
}

std::string NX_CScriptEngine::ExpandImport(const std::string& statement) {
    return ExpandImportChecked(statement, true);
}

std::string NX_CScriptEngine::ExpandImportChecked(const std::string& statement, bool allowed) {
    std::string name;
    if (!ParseImport(statement, name))
        return std::string();
    std::string text;
    if (allowed) {
        text = GetScriptText(name);
        PreprocessText(text);
    }
    return text.empty() ? MissingImport(name) : text;
}

bool NX_CScriptEngine::StartScriptThread(std::string name, std::string text) {
    if (threads.GetCount() >= kMaxScriptThreads) {
        if (IsLogging())
            LogMessagef("Script thread limit (%d) reached: %s not started", int(kMaxScriptThreads),
                        name.c_str());
        return false;
    }
    NX_CScriptThread* thread = new NX_CScriptThread(this, std::move(name));
    if (!threads.Add(thread)) {
        delete thread;
        return false;
    }
    if (const auto found = compiledTexts.find(text); found != compiledTexts.end()) {
        std::vector<ScriptStatement*> compiled = found->second.statements;
        for (ScriptStatement* statement : compiled)
            statement->Retain();
        thread->AdoptStatements(compiled);
        ChargeWork(int64_t(found->second.scanned) * kScriptCompileWork);
        return true;
    }

    std::string source;
    source.reserve(text.size() + 2);
    source.push_back(' ');
    source += text;
    source.push_back('\n');
    PreprocessText(source);

    // Imported text is read where the import stood; instead of splicing it
    // into the text, each import opens a source of its own on a stack, which
    // also gives the import depth.
    struct Source {
        std::string text;
        size_t position;
    };
    std::vector<Source> sources;
    sources.push_back(Source{std::move(source), 0});
    size_t imported = 0;
    size_t scanned = 0;
    std::vector<ScriptStatement*> compiled;
    bool importing = false;  // an import's text may change before the next start

    char window[6] = {0, 0, 0, 0, 0, 0};  // last six characters scanned, newest last
    bool inQuote = false;
    int64_t depth = 0;
    int state = kHeaderNone;
    std::string statement;
    for (;;) {
        while (!sources.empty() && sources.back().position >= sources.back().text.size())
            sources.pop_back();
        if (sources.empty())
            break;
        Source& current = sources.back();
        char c = current.text[current.position++];
        scanned++;
        const char previous = window[5];
        std::memmove(window, window + 1, 5);
        window[5] = c;

        if (c == '"' && previous != '\\')
            inQuote = !inQuote;
        bool ended = false;
        if (!inQuote) {
            if (c == ')')
                depth--;
            else if (c == '(')
                depth++;
            bool checks = false;
            if (state == kHeaderWord) {
                if (depth == 0 && c != ' ') {
                    state = kHeaderNone;
                    checks = true;
                } else if (depth > 0) {
                    state = kHeaderCondition;
                }
            } else if (state == kHeaderCondition) {
                if (depth == 0) {
                    ended = true;
                    checks = true;
                }
            } else {
                checks = depth == 0;
            }
            if (checks) {
                if (c == ';') {
                    c = ' ';
                    window[5] = ' ';
                    ended = true;
                }
                if (std::memcmp(window + 1, " end ", 5) == 0 || std::memcmp(window, " else ", 6) == 0)
                    ended = true;
                else if (state == kHeaderNone &&
                         (std::memcmp(window, " while", 6) == 0 || std::memcmp(window + 3, " if", 3) == 0))
                    state = kHeaderWord;
            }
        }
        statement.push_back(c);
        if (!ended)
            continue;

        const bool deepEnough = sources.size() - 1 >= size_t(kMaxImportDepth);
        std::string expansion = ExpandImportChecked(statement, !deepEnough);
        importing = importing || !expansion.empty();
        if (expansion.empty()) {
            if (compiled.size() >= size_t(kMaxThreadStatements)) {
                compiled.push_back(nullptr);  // one past the bound: the thread is stopped below
                break;
            }
            // A thread started again and again (a trigger held high) holds
            // the statements of the one before: each is parsed once.
            compiled.push_back(StatementFor(statement));
        } else {
            if (imported + expansion.size() > kMaxImportedText) {
                std::string importName;
                ParseImport(statement, importName);
                expansion = MissingImport(importName);
            }
            imported += expansion.size();
            sources.push_back(Source{std::move(expansion), 0});
        }
        statement.clear();
        state = kHeaderNone;
    }
    // Bounded like the parsed texts; a text cut at the statement limit is
    // not kept (its list ends in a null).
    constexpr size_t kMaxCompiledTexts = 256;
    constexpr size_t kMaxCompiledTextBytes = size_t(1) << 20;
    if (!importing && (compiled.empty() || compiled.back()) && text.size() <= kMaxCompiledTextBytes / 16) {
        if (compiledTexts.size() >= kMaxCompiledTexts || compiledTextBytes + text.size() > kMaxCompiledTextBytes)
            ForgetCompiledTexts();
        for (ScriptStatement* statement : compiled)
            statement->Retain();
        compiledTextBytes += text.size();
        compiledTexts.emplace(text, CompiledText{compiled, scanned});
    }
    thread->AdoptStatements(compiled);
    // Threads that start threads compile text on every start: charged as
    // compiled, whether it was or was kept from before.
    ChargeWork(int64_t(scanned) * kScriptCompileWork);
    return true;
}

uint32_t NX_CScriptEngine::QueueStatements(std::string text) {
    Trim(text);
    if (text.empty())
        return 0;
    if (!currentThread)
        return 0;
    // Cut first, then put all pieces in front at once: inserting them one by
    // one would move the front of the list once per piece.
    std::vector<ScriptStatement*> pieces;
    for (const std::string& piece : CutStatements(text))
        pieces.push_back(StatementFor(piece));
    // Too many statements stop the thread.
    currentThread->QueueFront(pieces);
    for (ScriptStatement* piece : pieces)
        piece->Release();
    return 1;
}
