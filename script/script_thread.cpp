#include "script/script_thread.h"

#include <algorithm>
#include <cstdio>
#include <utility>

#include "engine/core/log.h"
#include "script/script_engine.h"
#include "script/statement.h"
#include "script/token.h"

namespace {

const std::string kNoStatement;

// "Script #" and the thread's number: the start of every line a step logs.
std::string StepLinePrefix(const NX_CScriptThread& thread) {
    char number[100];
    std::snprintf(number, sizeof number, "%d", int(thread.number));
    return std::string("Script #") + number;
}

}  // namespace

NX_CScriptThread::NX_CScriptThread(NX_CScriptEngine* owner, std::string threadName)
    : engine(owner),
      name(std::move(threadName)),
      repeatFiltered(0),
      logging(0),
      waitCount(0),
      finished(0),
      number(owner ? owner->nextThreadNumber++ : 0),
      snapshotCopy(0),
      statements(64),
      currentStatement(nullptr) {}

NX_CScriptThread::NX_CScriptThread(const NX_CScriptThread& other)
    : engine(other.engine),
      name(other.name),
      lastLogged(other.lastLogged),
      repeatFiltered(other.repeatFiltered),
      logging(other.logging),
      waitCount(other.waitCount),
      finished(other.finished),
      number(other.number),
      snapshotCopy(0),
      statements(64),
      currentStatement(nullptr) {
    SetCurrentStatement(other.currentStatement);
    // Slot by slot: the copy keeps the same back-to-front order.
    for (int32_t slot = 0; slot < other.statements.GetCount(); ++slot) {
        ScriptStatement* statement = other.statements.Get<ScriptStatement>(slot);
        if (!statements.Add(statement))
            break;
        statement->Retain();
    }
}

NX_CScriptThread::~NX_CScriptThread() {
    ClearStatements();
    statements.FreeData();
    SetCurrentStatement(nullptr);
    // Scope 0 holds the globals; a thread never owns it.
    if (!snapshotCopy && engine && number != 0)
        engine->DeleteVariables(number, 0);
}

const std::string& NX_CScriptThread::GetStatement(int32_t index) const { return GetStatementAt(index)->Text(); }

const std::string& NX_CScriptThread::GetCurrentStatement() const {
    return currentStatement ? currentStatement->Text() : kNoStatement;
}

bool NX_CScriptThread::HasRoomFor(int32_t count) {
    if (count <= kMaxThreadStatements - statements.GetCount())
        return true;
    // Only runaway text gets here (a loop unrolling into itself, a huge
    // script): the thread is stopped rather than left to eat memory.
    if (!finished && engine && engine->IsLogging()) {
        std::string line = "Script #" + std::to_string(number) + ": too many statements, script stopped";
        LogMessage(line.c_str());
    }
    finished = 1;
    return false;
}

bool NX_CScriptThread::InsertStatement(int32_t index, const std::string& text) {
    ScriptStatement* statement = ScriptStatement::Make(text);
    const bool inserted = InsertStatement(index, statement);
    statement->Release();
    return inserted;
}

bool NX_CScriptThread::InsertStatement(int32_t index, ScriptStatement* statement) {
    if (!HasRoomFor(1))
        return false;
    if (!statements.InsertAt(statement, statements.GetCount() - index))
        return false;
    statement->Retain();
    return true;
}

bool NX_CScriptThread::AdoptStatements(std::vector<ScriptStatement*>& compiled) {
    const int32_t added = int32_t(std::min(compiled.size(), size_t(kMaxThreadStatements) + 1));
    const int32_t oldCount = statements.GetCount();
    bool adopted = false;
    // Below the current statements, in their order.
    if (HasRoomFor(added) && MakeRoom(oldCount, added)) {
        for (int32_t i = 0; i < added; ++i)
            SetStatement(oldCount + i, compiled[size_t(i)]);
        adopted = true;
    } else {
        for (ScriptStatement* statement : compiled)
            if (statement)
                statement->Release();
    }
    compiled.clear();
    return adopted;
}

bool NX_CScriptThread::QueueFront(const std::vector<ScriptStatement*>& queued) {
    const int32_t count = int32_t(std::min(queued.size(), size_t(kMaxThreadStatements) + 1));
    if (!MakeRoom(0, count))
        return false;
    for (int32_t i = 0; i < count; ++i) {
        queued[size_t(i)]->Retain();
        SetStatement(i, queued[size_t(i)]);
    }
    return true;
}

void NX_CScriptThread::RemoveStatement(int32_t index) {
    const int32_t slot = Slot(index);
    statements.Get<ScriptStatement>(slot)->Release();
    statements.RemoveAt(slot);
}

ScriptStatement* NX_CScriptThread::TakeFrontStatement() {
    const int32_t count = statements.GetCount();
    if (count == 0)
        return nullptr;
    ScriptStatement* front = statements.Get<ScriptStatement>(count - 1);
    statements.RemoveAt(count - 1);
    return front;
}

void NX_CScriptThread::RemoveFrontStatements(int32_t count) {
    for (int32_t i = 0; i < count && statements.GetCount() > 0; ++i)
        TakeFrontStatement()->Release();
}

void NX_CScriptThread::RemoveFlagged(const std::vector<uint8_t>& remove) {
    const int32_t count = statements.GetCount();
    const int32_t walked = std::min(int32_t(remove.size()), count);
    // Kept ones are packed from the top slot down, in their order...
    int32_t write = count - 1;
    for (int32_t index = 0; index < walked; ++index) {
        ScriptStatement* statement = statements.Get<ScriptStatement>(count - 1 - index);
        if (remove[size_t(index)])
            statement->Release();
        else
            statements.SetAt(write--, statement);
    }
    // ...and then moved down onto the slots of the removed ones.
    const int32_t kept = count - 1 - write;
    const int32_t removed = walked - kept;
    if (removed == 0)
        return;
    for (int32_t slot = count - kept; slot < count; ++slot)
        statements.SetAt(slot - removed, statements.GetAt(slot));
    for (int32_t i = 0; i < removed; ++i)
        statements.RemoveAt(statements.GetCount() - 1);
}

bool NX_CScriptThread::MakeRoom(int32_t index, int32_t count) {
    if (!HasRoomFor(count))
        return false;
    const int32_t oldCount = statements.GetCount();
    for (int32_t i = 0; i < count; ++i) {
        // Add answers the pointer it stored, so a null slot is judged by the count.
        statements.Add(nullptr);
        if (statements.GetCount() != oldCount + i + 1) {
            while (statements.GetCount() > oldCount)
                statements.RemoveAt(statements.GetCount() - 1);
            return false;
        }
    }
    // The statements before index sit in the top slots; they move up.
    for (int32_t slot = oldCount - 1; slot >= oldCount - index; --slot)
        statements.SetAt(slot + count, statements.GetAt(slot));
    return true;
}

void NX_CScriptThread::ClearStatements() {
    for (int32_t i = 0; i < statements.GetCount(); ++i)
        statements.Get<ScriptStatement>(i)->Release();
    statements.RemoveAll();
}

void NX_CScriptEngine::UpdateScripts() {
    // A module that ran the update from inside a step would step the current
    // thread twice over; the outer update goes on.
    if (updating)
        return;
    updating = true;
    updateWorkLeft = workPerUpdate;
    // An update cut short by the work budget left threads unstepped; this one
    // begins with the first of them, so busy threads early in the list cannot
    // starve later ones. From there to the end, then the front, then threads
    // started meanwhile: the count is read anew, so they run in this update.
    const int32_t first = resumeThread < threads.GetCount() ? resumeThread : 0;
    int32_t notRun = -1;  // index of the first thread the budget kept from running
    const auto visit = [&](int32_t index) {
        if (updateWorkLeft <= 0) {
            notRun = index;
            return false;
        }
        NX_CScriptThread* thread = threads.Get<NX_CScriptThread>(index);
        currentThread = thread;
        if (!thread->finished)
            StepThread(thread);
        return true;
    };
    [&] {
        for (int32_t i = first; i < threads.GetCount(); ++i)
            if (!visit(i))
                return;
        const int32_t startedFrom = threads.GetCount();
        for (int32_t i = 0; i < first; ++i)
            if (!visit(i))
                return;
        for (int32_t i = startedFrom; i < threads.GetCount(); ++i)
            if (!visit(i))
                return;
    }();
    currentThread = nullptr;
    updating = false;
    int32_t survivorsBeforeNotRun = 0;
    for (int32_t i = 0, old = 0; i < threads.GetCount(); ++old) {
        NX_CScriptThread* thread = threads.Get<NX_CScriptThread>(i);
        if (thread->GetStatementCount() == 0 || thread->finished) {
            threads.RemoveAt(i);
            delete thread;
        } else {
            survivorsBeforeNotRun += old < notRun ? 1 : 0;
            ++i;
        }
    }
    resumeThread = notRun >= 0 && survivorsBeforeNotRun < threads.GetCount() ? survivorsBeforeNotRun : 0;
}

void NX_CScriptEngine::StepThread(NX_CScriptThread* thread) {
    thread->waitCount--;
    if (thread->waitCount > 0)
        return;
    thread->waitCount = 0;
    std::string result;
    for (int32_t pass = 0; pass < kScriptStatementCap; ++pass) {
        if (thread->waitCount != 0 || thread->GetStatementCount() == 0 || thread->finished)
            return;
        loggingFlag = thread->logging;
        // The update's work is used up: the thread keeps its statements and
        // goes on in the next frame, as at the cap.
        if (updating && updateWorkLeft <= 0) {
            if (IsLogging())
                LogMessage((StepLinePrefix(*thread) + ": work limit of this frame reached, going on next frame").c_str());
            return;
        }
        ScriptStatementRef statement(thread->TakeFrontStatement());
        const std::string& text = statement->Text();
        if (text.empty())
            continue;
        if (IsLogging()) {
            std::string trimmed = Trimmed(text);
            std::string line = StepLinePrefix(*thread) + ": ";
            if (trimmed != thread->lastLogged || trimmed.compare(0, 5, "wait(") != 0) {
                line += trimmed;
                thread->lastLogged = std::move(trimmed);
                thread->repeatFiltered = 0;
                LogMessage(line.c_str());
            } else if (!thread->repeatFiltered) {
                line += "Identical instructions filtered";
                thread->repeatFiltered = 1;
                LogMessage(line.c_str());
            }
        }
        // A filtered repeat keeps its own lines out of the log as well.
        if (thread->repeatFiltered)
            loggingFlag = 0;
        // Nobody reads the answer's text unless the statement is observed.
        ScriptNumber number;
        ExecuteStatement(*statement, result, number);
        if (statementObserver) {
            WriteText(result, number);
            statementObserver(observerContext, *thread, text, result);
        }
    }
    if (IsLogging())
        LogMessage((StepLinePrefix(*thread) + " did not yield! Call wait() to allow the game to progress.").c_str());
}
