/*
 * Plays scripts frame by frame and checks the scheduling: what runs in which update, where a
 * thread is cut off, when it is removed and how its statement list changes. Start queues a script,
 * UpdateScripts plays one frame, and the probe object's recorded calls and the log show what ran.
 * A thread that uses up the statement cap or a frame's work goes on in the next update, whereas
 * one whose list grows too long is stopped for good.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

#include "script/script_var.h"
#include "script/statement.h"
#include "tests/script/script_fixture.h"

using Lines = std::vector<std::string>;

namespace {

// The pointer is not kept: tests find the variable again through the engine, which destroys it
// with its thread or in a reset. Scope 0 is global, any other scope is the number of the owning
// thread.
void NewVar(TestScriptEngine* engine, const std::string& name, uint32_t scope, uint32_t persistent) {
    NX_CScriptVar* variable = new NX_CScriptVar(engine, name, "1");
    variable->scriptScope = scope;
    variable->scriptPersistent = persistent;
}

int Count(const Lines& lines, const std::string& line) {
    return int(std::count(lines.begin(), lines.end(), line));
}

}  // namespace

class ThreadTest : public ScriptFixture {
protected:
    // A new thread goes to the end of the list and runs nothing before the next update, so logging
    // can still be set here. The start has to succeed, otherwise the last thread is an older one.
    // The pointer is good until an update or a reset removes the thread.
    NX_CScriptThread* Start(const std::string& text, uint32_t logging = 1) {
        engine.StartScriptThread("test", text);
        NX_CScriptThread* thread = engine.GetThreadAt(engine.GetThreadCount() - 1);
        thread->logging = logging;
        return thread;
    }

    // Belongs to the derived class and is therefore destroyed before the engine in the base
    // fixture.
    ProbeObject obj{&engine, "obj"};
};

TEST_F(ThreadTest, WhileWithoutWaitHitsTheCapAndGoesOnNextFrame) {
    Start("while (true) obj.tick(); end");
    engine.UpdateScripts();
    EXPECT_EQ(obj.calls.size(), size_t(kScriptStatementCap / 2)) << "header and body alternate";
    EXPECT_EQ(Count(LogLines(), "Script #1 did not yield! Call wait() to allow the game to progress."), 1);
    ASSERT_EQ(engine.GetThreadCount(), 1) << "cut off, not stopped";
    // The cap counts anew in each update: the second one adds another half cap of calls.
    engine.UpdateScripts();
    EXPECT_EQ(obj.calls.size(), size_t(kScriptStatementCap));
}

// The message depends on the number of passes and not on what is left to do: a script of exactly
// kScriptStatementCap statements finishes and still logs it, one statement fewer does not.
TEST_F(ThreadTest, CapMessageOnlyWhenAllPassesRan) {
    const struct {
        int statements;
        int messages;
    } cases[] = {{kScriptStatementCap - 1, 0}, {kScriptStatementCap, 1}};
    for (const auto& c : cases) {
        ClearLog();
        std::string text;
        for (int i = 0; i < c.statements; ++i)
            text += "obj.t();";
        Start(text);
        engine.UpdateScripts();
        const Lines lines = LogLines();
        const std::string message = "did not yield! Call wait() to allow the game to progress.";
        // Looks for part of the line, because the script number in front of it can differ between
        // the two cases.
        const int found = int(std::count_if(lines.begin(), lines.end(), [&](const std::string& line) {
            return line.find(message) != std::string::npos;
        }));
        EXPECT_EQ(found, c.messages) << c.statements;
        EXPECT_EQ(engine.GetThreadCount(), 0) << "list empty: removed in the same update";
    }
}

// The child joins the list while the update is walking it and gets its turn after the parent has
// reached wait(). One thread is left because the parent still has obj.later() to run.
TEST_F(ThreadTest, ThreadStartedDuringUpdateRunsInIt) {
    obj.hook = [&] {
        engine.StartScriptThread("child", "obj.child();");
        return "ok";
    };
    Start("obj.run(); wait(); obj.later();");
    engine.UpdateScripts();
    EXPECT_EQ(obj.calls, (Lines{"run()", "child()"}));
    EXPECT_EQ(engine.GetThreadCount(), 1) << "the child is done and removed";
}

// Repeated waits collapse into the first one with a single log line for both dropped copies, and
// the thread does not pause for them. Repeated calls to an object are kept, since each may have an
// effect.
TEST_F(ThreadTest, IdenticalWaitsAreFiltered) {
    Start("wait(0); wait(0); wait(0); obj.x(); obj.x();");
    engine.UpdateScripts();
    EXPECT_EQ(LogLines(), (Lines{
                              "Script #1: wait(0)",
                              "  -> se.wait(0) = ok",
                              "Script #1: Identical instructions filtered",
                              "Script #1: obj.x()",
                              "  -> obj.x() = ok",
                              "Script #1: obj.x()",
                              "  -> obj.x() = ok",
                          }));
}

// The loop header runs between two waits, so they are not neighbours in the list and each holds
// the thread for a frame: three waits have two headers between them.
TEST_F(ThreadTest, WhileAroundOneWaitIsNotFiltered) {
    Start("while (true) wait(1); end");
    for (int i = 0; i < 3; ++i)
        engine.UpdateScripts();
    const Lines lines = LogLines();
    EXPECT_EQ(Count(lines, "Script #1: Identical instructions filtered"), 0);
    EXPECT_EQ(Count(lines, "Script #1: wait(1)"), 3);
    EXPECT_EQ(Count(lines, "Script #1: while(true)"), 2);
}

TEST_F(ThreadTest, ThreadLoggingOffWritesNothing) {
    Start("obj.x(); hello;", 0);
    engine.UpdateScripts();
    EXPECT_TRUE(LogLines().empty());
}

// A script with nothing to run still becomes a thread; it is the update that drops it.
TEST_F(ThreadTest, ThreadWithoutStatementsIsRemovedWithoutRunning) {
    Start("// only a comment");
    EXPECT_EQ(engine.GetThreadCount(), 1);
    engine.UpdateScripts();
    EXPECT_EQ(engine.GetThreadCount(), 0);
    EXPECT_TRUE(LogLines().empty());
}

TEST_F(ThreadTest, WaitResumesThatManyFramesLater) {
    Start("obj.a(); wait(3); obj.b();");
    int frame = 0;
    // The limit of ten frames makes a thread that never resumes fail the test instead of hanging
    // it.
    while (engine.GetThreadCount() > 0 && frame < 10) {
        engine.UpdateScripts();
        frame++;
        if (obj.calls.size() == 2)
            break;
    }
    EXPECT_EQ(frame, 4) << "run in frame 1, resumed in frame 4";
}

// While its argument is true, wait goes back to the front of the list and is evaluated again in
// the next update, nested call included: three updates make three busy() calls. Once the answer is
// false, the same update carries on to done().
TEST_F(ThreadTest, WaitTrueRerunsTheStatement) {
    obj.answers["busy"] = "true";
    Start("wait(obj.busy()); obj.done();");
    for (int i = 0; i < 3; ++i)
        engine.UpdateScripts();
    EXPECT_EQ(obj.calls, (Lines{"busy()", "busy()", "busy()"}));
    obj.answers["busy"] = "false";
    engine.UpdateScripts();
    EXPECT_EQ(obj.calls.back(), "done()");
}

TEST_F(ThreadTest, FinishedThreadIsNotSteppedAndRemoved) {
    Start("obj.a();");
    Start("obj.b();");
    // Both threads were started as "test", so one is renamed to be stopped alone.
    engine.GetThreadAt(0)->name = "stop";
    // The answer is the number of threads stopped. Stopping only marks a thread; the next update
    // removes it without running its statements.
    EXPECT_EQ(engine.StopThreadsByName("stop"), 1);
    EXPECT_EQ(engine.StopThreadsByName("nobody"), 0);
    engine.UpdateScripts();
    EXPECT_EQ(obj.calls, (Lines{"b()"}));
    EXPECT_EQ(engine.GetThreadCount(), 0);
}

TEST_F(ThreadTest, ThreadCountIsBounded) {
    for (int i = 0; i < kMaxScriptThreads; ++i)
        ASSERT_TRUE(engine.StartScriptThread("t", "wait(5);"));
    EXPECT_FALSE(engine.StartScriptThread("t", "wait(5);"));
    EXPECT_EQ(engine.GetThreadCount(), kMaxScriptThreads);
}

TEST_F(ThreadTest, ThreadsStartingThreadsStopAtTheBound) {
    // Every thread starts two more in the same update; unbounded, one update
    // would never end.
    obj.hook = [&] {
        engine.StartScriptThread("t", "obj.run(); obj.run();");
        return "ok";
    };
    Start("obj.run(); obj.run();", 0);
    engine.UpdateScripts();
    EXPECT_LE(obj.calls.size(), size_t(kMaxScriptThreads) * 2);
}

TEST_F(ThreadTest, ThreadNumbersAndLocalVariables) {
    NX_CScriptThread* first = Start("wait(5); obj.x();");
    NX_CScriptThread* second = Start("wait(5); obj.x();");
    EXPECT_EQ(first->number, 1u);
    EXPECT_EQ(second->number, 2u);
    NewVar(&engine, "mine", 1, 0);
    NewVar(&engine, "other", 2, 0);
    NewVar(&engine, "global", 0, 0);
    // Ends thread 1 by its flag although it has statements left. Thread 2 is still waiting, so its
    // variable must survive the update that removes the first.
    first->finished = 1;
    engine.UpdateScripts();
    EXPECT_EQ(engine.FindObject("mine", 1), nullptr) << "destroyed with its thread";
    EXPECT_NE(engine.FindObject("other", 2), nullptr);
    EXPECT_NE(engine.FindObject("global", 0), nullptr);
}

TEST_F(ThreadTest, ResetScriptsTable) {
    const struct {
        uint32_t includePersistent;
        bool persistentKept;
    } cases[] = {{0, true}, {1, false}};
    for (const auto& c : cases) {
        Start("wait(5);");
        NewVar(&engine, "global", 0, 0);
        NewVar(&engine, "kept", 0, 1);
        NewVar(&engine, "local", 1, 0);
        engine.ResetScripts(c.includePersistent);
        EXPECT_EQ(engine.GetThreadCount(), 0);
        EXPECT_EQ(engine.FindObject("global", 0), nullptr);
        EXPECT_EQ(engine.FindObject("local", 1), nullptr);
        EXPECT_EQ(engine.FindObject("kept", 0) != nullptr, c.persistentKept);
        EXPECT_EQ(engine.FindObject("obj", 0), &obj) << "objects that are no variables stay";
        EXPECT_EQ(Start("wait(1);")->number, 1u) << "thread numbers start again";
        // Clears the thread just started and, in the first case, the persistent variable that was
        // kept, so that the next case begins empty.
        engine.ResetScripts(1);
    }
}

TEST_F(ThreadTest, CopyIsDeepAndKeepsLocals) {
    NX_CScriptThread* thread = Start("obj.a(); obj.b();");
    NewVar(&engine, "local", thread->number, 0);
    {
        // The inner block destroys the copy before the last check, which looks for what its
        // destructor might have taken along.
        NX_CScriptThread copy(*thread);
        // The copy has the number of the original and thus the same locals. Without this mark, its
        // end would count as the end of the thread and delete them.
        copy.snapshotCopy = 1;
        EXPECT_EQ(Statements(&copy), Statements(thread));
        EXPECT_EQ(copy.number, thread->number);
        copy.ClearStatements();
        EXPECT_EQ(thread->GetStatementCount(), 2) << "statements are copied, not shared";
    }
    EXPECT_NE(engine.FindObject("local", thread->number), nullptr) << "a snapshot copy deletes no locals";
}

TEST_F(ThreadTest, LongTextsUseUpTheFrameAndGoOnLater) {
    // Each pass handles a 64 KiB answer: a frame's work runs out long before
    // the statement cap, and the thread behind it waits for the next frame.
    obj.answers["big"] = Quote(std::string(65536, 'x'));
    Start("while (true) obj.big(); end", 0);
    obj.hook = [] { return std::string("ok"); };
    Start("obj.run();", 0);
    engine.UpdateScripts();
    const size_t firstFrame = obj.calls.size();
    // The lower bound matters too: a limit that cut the thread off after a few calls would satisfy
    // the next check just as well.
    EXPECT_GT(firstFrame, 10u);
    EXPECT_LT(firstFrame, size_t(kScriptStatementCap / 2));
    // The second thread has a single statement and would be gone had it run, so its presence shows
    // that the first one used up the whole frame.
    EXPECT_EQ(engine.GetThreadCount(), 2) << "both keep their statements";
    engine.UpdateScripts();
    EXPECT_GT(obj.calls.size(), firstFrame) << "the loop goes on";
}

TEST_F(ThreadTest, BusyThreadsDoNotStarveALateOne) {
    // Three loops that each use up a frame's work, then a thread that needs a
    // single statement: every update begins with the first thread the last
    // one cut off, so the late thread runs in the fourth update.
    obj.answers["big"] = Quote(std::string(65536, 'x'));
    for (int i = 0; i < 3; ++i)
        Start("while (true) obj.big(); end", 0);
    Start("obj.late();", 0);
    int updates = 0;
    // The bound of ten ends the loop if the late thread never gets its turn.
    while (std::find(obj.calls.begin(), obj.calls.end(), "late()") == obj.calls.end() && updates < 10) {
        engine.UpdateScripts();
        updates++;
    }
    EXPECT_EQ(updates, 4);
    EXPECT_EQ(engine.GetThreadCount(), 3) << "the late thread is done, the loops go on";
}

TEST_F(ThreadTest, WorkLimitLineNamesOnlyTheThreadCutOff) {
    obj.answers["big"] = Quote(std::string(65536, 'x'));
    Start("while (true) obj.big(); end");
    Start("wait(1); obj.x();");
    engine.UpdateScripts();
    const Lines lines = LogLines();
    EXPECT_EQ(Count(lines, "Script #1: work limit of this frame reached, going on next frame"), 1);
    EXPECT_EQ(Count(lines, "Script #2: wait(1)"), 0) << "the update ended before the second thread";
    // Emptied so that the first line found below is the first one the second update writes.
    ClearLog();
    engine.UpdateScripts();
    EXPECT_EQ(LogLines().front(), "Script #2: wait(1)") << "the next update begins with it";
}

TEST_F(ThreadTest, RunawayListStopsTheThread) {
    // Nested loops without "end": each inner header copies the whole rest of
    // the list, so the list doubles with every pass.
    engine.SetLogging(1);
    Start("while (true) while (true) while (true) obj.x();");
    // Stops as soon as the thread is gone; thirty updates only limit a failing run.
    for (int i = 0; i < 30 && engine.GetThreadCount() > 0; ++i)
        engine.UpdateScripts();
    EXPECT_EQ(engine.GetThreadCount(), 0);
    EXPECT_EQ(Count(LogLines(), "Script #1: too many statements, script stopped"), 1);
}

TEST_F(ThreadTest, OversizedScriptDoesNotStart) {
    std::string text;
    // The <= makes one statement more than a thread may hold. The thread is still created, but
    // already finished and with an empty list, and the next update removes it.
    for (int i = 0; i <= kMaxThreadStatements; ++i)
        text += "a();";
    NX_CScriptThread* thread = Start(text, 0);
    EXPECT_EQ(thread->finished, 1u);
    EXPECT_EQ(thread->GetStatementCount(), 0);
    engine.UpdateScripts();
    EXPECT_EQ(engine.GetThreadCount(), 0);
    // Eight characters are two statements of "a();", which leaves one fewer than the maximum, and
    // that script is accepted whole.
    text.resize(text.size() - 8);
    EXPECT_EQ(Start(text, 0)->GetStatementCount(), kMaxThreadStatements - 1);
}

TEST_F(ThreadTest, StatementListEditsKeepOrder) {
    NX_CScriptThread* thread = Start("a(); b(); c(); d(); e();", 0);
    thread->InsertStatement(0, "front");
    // Index 3 counts the "front" just added, so "middle" lands between b() and c().
    thread->InsertStatement(3, "middle");
    thread->AppendStatement("back");
    EXPECT_EQ(Statements(thread), (Lines{"front", " a() ", " b() ", "middle", " c() ", " d() ", " e() ", "back"}));
    // One flag for each statement from the front: "front", b() and "middle" go, a() and c() stay.
    // Statements beyond the last flag are kept, here d(), e() and "back".
    thread->RemoveFlagged({1, 0, 1, 1, 0});
    EXPECT_EQ(Statements(thread), (Lines{" a() ", " c() ", " d() ", " e() ", "back"}));
    // Opens two places at index 2, between c() and d(), and may refuse. Both must be filled before
    // the list is read again.
    ASSERT_TRUE(thread->MakeRoom(2, 2));
    thread->SetStatement(2, ScriptStatement::Make("x"));
    thread->SetStatement(3, ScriptStatement::Make("y"));
    thread->RemoveStatement(0);
    EXPECT_EQ(Statements(thread), (Lines{" c() ", "x", "y", " d() ", " e() ", "back"}));
    thread->RemoveFrontStatements(4);
    // Takes e() out of the list and holds it, so its text can still be read after the list has let
    // go of it.
    ScriptStatementRef front(thread->TakeFrontStatement());
    ASSERT_NE(front.Get(), nullptr);
    EXPECT_EQ(front->Text(), " e() ");
    EXPECT_EQ(Statements(thread), (Lines{"back"}));
}
