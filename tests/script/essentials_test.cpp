/*
 * Runs the script language's built-in operators and keywords against an engine and compares the
 * answer text and, for commands with side effects, the variables, threads and recorded calls left
 * behind. InThread supplies the current thread that locals, wait and the thread keywords depend
 * on; statements run outside it are there to show the refusal. Plain pairs of statement and answer
 * go through RunTable, while tests of scope and timing ask the engine or the thread directly.
 * Scripts call back into obj, whose call list shows what they did.
 */
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "script/script_var.h"
#include "tests/script/script_fixture.h"

using Lines = std::vector<std::string>;

namespace {

// One statement and its exact answer text. A string answer keeps its quotes, so "a1" with quotes
// and a1 without them do not match.
struct Case {
    std::string statement;
    std::string result;
};

std::string ValueOf(NX_CScriptEngine& engine, const std::string& name, uint32_t scope = 0) {
    auto* variable = dynamic_cast<NX_CScriptVar*>(engine.FindObject(name, scope));
    return variable ? variable->GetValue() : "<none>";
}

}  // namespace

class EssentialsTest : public ScriptFixture {
protected:
    // Runs each statement inside a thread step and compares its answer.
    void RunTable(const std::vector<Case>& cases) {
        // The rows share one engine with no reset in between, so whatever an earlier row leaves
        // behind is still there for the later ones.
        for (const Case& c : cases) {
            std::string result;
            InThread([&] { result = engine.ExecuteStatement(c.statement); });
            EXPECT_EQ(result, c.result) << c.statement;
        }
    }
    // Constructed after the fixture's engine and destroyed before it, so its engine pointer stays
    // valid for its whole life. It also occupies the name "obj", which the create tests use as a
    // taken name.
    ProbeObject obj{&engine, "obj"};
};

// The rows fix the less obvious rules. Equality compares text, so 1 and 1.0 differ, and + joins as
// text once an argument is no number. Numbers are written with six significant digits, so 1000000
// + 1 reads 1e+06. Minus and the order comparisons use two arguments: -(5, 2, 100) is 3, and >=(2,
// 2, 5) holds although 2 is below 5. Only the word true counts as true, so and(true, 1) is false.
// xor is no parity test, which would make three trues true.
TEST_F(EssentialsTest, Operators) {
    RunTable({
        {"+(1, 2)", "3"},
        {"+(0.1, 0.2)", "0.3"},
        {"+(1.5, -2)", "-0.5"},
        {"+(\"a\", 1)", "\"a1\""},
        {"+(\"a\", \"b\", 3)", "\"ab3\""},
        {"+(1, true)", "\"1true\""},
        {"+(1)", "error"},
        {"+(1000000, 1)", "1e+06"},
        {"*(2, 3, 4)", "24"},
        {"*(2, \"a\")", "error"},
        {"*(2)", "error"},
        {"*(1e30, 1e30)", "error"},  // "inf" is no literal: run as a statement, it fails
        {"-(5, 2, 100)", "3"},
        {"-(5)", "error"},
        {"-(\"a\", 1)", "error"},
        {"/(10, 4)", "2.5"},
        {"/(1, 3)", "0.333333"},
        {"/(1, 0)", "error"},
        {"==(1, 1)", "true"},
        {"==(1, 1.0)", "false"},
        {"==(\"a\", \"a\", \"a\")", "true"},
        {"==(\"a\", \"a\", \"b\")", "false"},
        {"==(1)", "error"},
        {"!=(1, 1, 2)", "true"},
        {"!=(1, 1)", "false"},
        {"<(1, 2)", "true"},
        {">(1, 2)", "false"},
        {">=(2, 2, 5)", "true"},
        {"<=(3, 2)", "false"},
        {"<(\"a\", 1)", "error"},
        {"<(1)", "error"},
        {"!(true)", "false"},
        {"not(false)", "true"},
        {"!(1)", "true"},
        {"!()", "error"},
        {"&&(true, true, true)", "true"},
        {"and(true, 1)", "false"},
        {"&&(true)", "error"},
        {"||(false, true)", "true"},
        {"or(false, false)", "false"},
        {"xor(true, false)", "true"},
        {"xor(true, true, true)", "false"},
        {"xor(true)", "error"},
        {"se.nothing()", "error"},
    });
}

// asCode runs a quoted text as a statement and answers with its result, while a bare number gives
// an empty answer. asString adds quotes to a number but does not quote a quoted text again. The
// score and time texts are those expected with engine.formats set.
TEST_F(EssentialsTest, Conversions) {
    engine.formats = true;
    RunTable({
        {"asCode(\"obj.echo(4)\")", "4"},
        {"asCode(5)", ""},
        {"asCode()", "error"},
        {"asString(5)", "\"5\""},
        {"asString(\"a\")", "\"a\""},
        {"asScore(1234)", "\"score 1234\""},
        {"asScore(\"a\")", "error"},
        {"asTime(60)", "\"time 60/1\""},
        {"asTime(60, true)", "\"time 60/0\""},
        {"asTime()", "error"},
    });
}

// A last argument of "local", "global" or "persistent" selects where the variable goes and is kept
// out of its value; another last word, such as "other", stays part of the value. Such a word
// standing alone where the name belongs is refused.
TEST_F(EssentialsTest, CreateScopeRules) {
    struct Create {
        std::string statement;
        std::string result;
        std::string name;
        uint32_t scope;       // where the variable is looked for afterwards (1 = thread)
        std::string value;    // its value then, or "<none>"
        // Expected scriptPersistent flag; it is 1 only for the row that creates p, since the other
        // row asking for it is refused.
        uint32_t persistent;
    };
    const std::vector<Create> cases = {
        {"create(\"Var\", \"g\", 1)", "ok", "g", 0, "1", 0},
        {"create(\"Var\", \"p\", 1, \"two\", \"persistent\")", "ok", "p", 0, "1, \"two\"", 1},
        {"create(\"Var\", \"q\", \"global\")", "ok", "q", 0, "", 0},
        {"create(\"Var\", \"r\", 1, \"other\")", "ok", "r", 0, "1, \"other\"", 0},
        {"create(\"Var\", \"l\", 5, \"local\")", "ok", "l", 1, "5", 0},
        {"create(\"Var\", \"e\", \"local\")", "ok", "e", 1, "", 0},
        {"create(\"Var\", \"local\")", "error", "local", 1, "<none>", 0},
        {"create(\"Var\", \"persistent\")", "error", "persistent", 0, "<none>", 0},
        {"create(\"Var\")", "error", "", 0, "<none>", 0},
        {"create(\"Var\", \"obj\", 1)", "error", "obj", 0, "<none>", 0},
        {"create(\"Var\", \"obj\", 2, \"persistent\")", "error", "obj", 0, "<none>", 0},
    };
    for (const Create& c : cases) {
        // Clears what the previous row created, so that a leftover name cannot turn this row's
        // answer into an error.
        engine.ResetScripts(1);
        std::string result;
        InThread([&] { result = engine.ExecuteStatement(c.statement); });
        // The thread that ran it was number 1; its locals went with it, so
        // locals are checked from inside the thread instead.
        std::string value = "<none>";
        uint32_t persistent = 0;
        // The second run needs a fresh start as well: its thread must be number 1 again, because
        // the rows for locals look in scope 1.
        engine.ResetScripts(1);
        InThread([&] {
            engine.ExecuteStatement(c.statement);
            NX_CScriptObject* found = engine.FindObject(c.name, c.scope);
            if (auto* variable = dynamic_cast<NX_CScriptVar*>(found)) {
                value = variable->GetValue();
                persistent = variable->scriptPersistent;
            }
        });
        EXPECT_EQ(result, c.result) << c.statement;
        EXPECT_EQ(value, c.value) << c.statement;
        EXPECT_EQ(persistent, c.persistent) << c.statement;
    }
}

// A name has to be free only within its own scope, and a lookup tries the running thread's locals
// before the globals. Here the global x holds 1 and the local x holds 3, so x.get() answers 3.
TEST_F(EssentialsTest, CreateChecksNamesPerScope) {
    InThread([&] {
        EXPECT_EQ(engine.ExecuteStatement("create(\"Var\", \"x\", 1)"), "ok");
        EXPECT_EQ(engine.ExecuteStatement("create(\"Var\", \"x\", 2)"), "error") << "global name taken";
        EXPECT_EQ(engine.ExecuteStatement("create(\"Var\", \"x\", 3, \"local\")"), "ok") << "a local beside it";
        EXPECT_EQ(engine.ExecuteStatement("create(\"Var\", \"x\", 4, \"local\")"), "error");
        EXPECT_EQ(engine.ExecuteStatement("x.get()"), "3") << "the local one answers";
    });
    // A new thread has no local x yet, so it reads the global 1 and can create a local of that
    // name without a clash.
    InThread([&] {
        EXPECT_EQ(engine.ExecuteStatement("x.get()"), "1") << "another thread sees the global one";
        EXPECT_EQ(engine.ExecuteStatement("create(\"Var\", \"x\", 5, \"local\")"), "ok");
    });
    EXPECT_EQ(engine.ExecuteStatement("create(\"Var\", \"y\", 1, \"local\")"), "error") << "no thread, no local";
}

// Both rows answer error, so the answers alone cannot tell which request got as far as the engine;
// the recorded list can.
TEST_F(EssentialsTest, CreateOtherClassesThroughTheEngine) {
    RunTable({
        {"create(\"Bot\", \"b\", 1, 2)", "error"},
        {"create(\"Bot\", \"obj\", 1)", "error"},
    });
    EXPECT_EQ(engine.createdClasses, (Lines{"Bot:b:2"})) << "a taken name never reaches the engine";
}

TEST_F(EssentialsTest, Delete) {
    ProbeObject locked(&engine, "locked");
    // The lock alone makes the delete of this object fail; obj, which has none set here, is
    // accepted below.
    locked.scriptLock = 1;
    InThread([&] {
        engine.ExecuteStatement("create(\"Var\", \"v\", 7)");
        engine.ExecuteStatement("create(\"Var\", \"v\", 8, \"local\")");
        EXPECT_EQ(engine.ExecuteStatement("delete(\"v\")"), "ok");
        EXPECT_EQ(engine.ExecuteStatement("v.get()"), "7") << "the local one went first";
        // The local 8 is already gone, so this second delete takes the global 7 and the third
        // finds nothing.
        EXPECT_EQ(engine.ExecuteStatement("delete(\"v\")"), "ok");
        EXPECT_EQ(engine.ExecuteStatement("exists(\"v\")"), "false");
        EXPECT_EQ(engine.ExecuteStatement("delete(\"v\")"), "error");
        EXPECT_EQ(engine.ExecuteStatement("delete(\"locked\")"), "error");
        EXPECT_EQ(engine.ExecuteStatement("delete(\"obj\")"), "ok");
        EXPECT_EQ(engine.ExecuteStatement("delete()"), "error");
    });
    EXPECT_EQ(engine.deleted, (Lines{"obj"})) << "objects that are no variables go to the engine";
}

// With several names, exists answers true as soon as one of them is found: "nobody" is missing,
// but "mine" is there.
TEST_F(EssentialsTest, ExistsSeesLocalsOnlyFromTheirThread) {
    InThread([&] {
        engine.ExecuteStatement("create(\"Var\", \"mine\", 1, \"local\")");
        EXPECT_EQ(engine.ExecuteStatement("exists(\"nobody\", \"mine\")"), "true");
        EXPECT_EQ(engine.ExecuteStatement("exists(\"obj\")"), "true");
        EXPECT_EQ(engine.ExecuteStatement("exists(\"nobody\")"), "false");
        EXPECT_EQ(engine.ExecuteStatement("exists()"), "error");
        // A second thread, started now and stepped in this update.
        engine.scripts["other"] = "obj.echo(exists(\"mine\"));";
        engine.ExecuteStatement("startThread(\"other\")");
    });
    // The argument is worked out in the second thread before obj is called, so the recorded call
    // holds the answer that thread got.
    EXPECT_EQ(obj.calls, (Lines{"echo(false)"}));
}

// Numbers lose their fraction and are held between 0 and INT32_MAX: 2.9 waits 2, -3 waits 0. A
// true condition waits one step and puts the statement back, so that the condition is worked out
// again next time; false lets the thread go on.
TEST_F(EssentialsTest, WaitTable) {
    const struct {
        std::string statement;
        std::string result;
        int32_t waitCount;
        int32_t requeued;  // statements put back in front
    } cases[] = {
        {"wait()", "ok", 1, 0},
        {"wait(0)", "ok", 0, 0},
        {"wait(-3)", "ok", 0, 0},
        {"wait(2.9)", "ok", 2, 0},
        {"wait(1e20)", "ok", INT32_MAX, 0},
        {"wait(false)", "ok", 0, 0},
        {"wait(true)", "ok", 1, 1},
        {"wait(\"x\")", "error", 0, 0},
    };
    for (const auto& c : cases) {
        std::string result;
        // No row expects -1, so a value that was never filled in shows up as a failure.
        int32_t waitCount = -1;
        int32_t requeued = -1;
        InThread([&] {
            NX_CScriptThread* thread = engine.GetCurrentThread();
            // The statement is executed directly and not taken from the thread's queue, so a
            // change in the count comes only from what wait puts back.
            const int32_t before = thread->GetStatementCount();
            result = engine.ExecuteStatement(c.statement);
            waitCount = thread->waitCount;
            requeued = thread->GetStatementCount() - before;
            // Ends the thread here, so that neither a long wait nor the requeued statement carries
            // over into the next row.
            thread->finished = 1;
        });
        EXPECT_EQ(result, c.result) << c.statement;
        EXPECT_EQ(waitCount, c.waitCount) << c.statement;
        EXPECT_EQ(requeued, c.requeued) << c.statement;
    }
    EXPECT_EQ(engine.ExecuteStatement("wait(1)"), "error") << "outside a thread";
}

// setLogging answers with the new state of the flag, and a value other than true, such as 1,
// switches it off. exit only marks the thread as finished, which is why the test can still read
// self afterwards.
TEST_F(EssentialsTest, ThreadKeywords) {
    engine.scripts["lib"] = "obj.lib(); wait(10); obj.never();";
    InThread([&] {
        NX_CScriptThread* self = engine.GetCurrentThread();
        EXPECT_EQ(engine.ExecuteStatement("setLogging()"), "error");
        EXPECT_EQ(self->logging, 0u);
        EXPECT_EQ(engine.ExecuteStatement("setLogging(true)"), "true");
        EXPECT_EQ(self->logging, 1u);
        EXPECT_EQ(engine.ExecuteStatement("setLogging(1)"), "false");
        EXPECT_EQ(self->logging, 0u);
        EXPECT_EQ(engine.ExecuteStatement("startThread(\"missing\")"), "error");
        EXPECT_EQ(engine.ExecuteStatement("startThread(\"lib\")"), "ok");
        EXPECT_EQ(engine.ExecuteStatement("endScript(\"nobody\")"), "error");
        EXPECT_EQ(engine.ExecuteStatement("exit()"), "ok");
        EXPECT_EQ(self->finished, 1u);
    });
    EXPECT_EQ(obj.calls, (Lines{"lib()"})) << "started thread ran in the same update";
    // Only lib is left, held by its wait(10); the thread that called exit is gone. The count has
    // to be right before index 0 is read, hence the assert.
    ASSERT_EQ(engine.GetThreadCount(), 1);
    EXPECT_EQ(engine.GetThreadAt(0)->name, "lib");
    InThread([&] { EXPECT_EQ(engine.ExecuteStatement("endScript(\"lib\")"), "ok"); });
    EXPECT_EQ(engine.GetThreadCount(), 0);
}

// The loop adds to i before adding i to total, so the passes contribute 1 + 2 + 3 + 4 + 5 = 15 and
// the if takes its first branch. A wrong sum would be echoed by the else branch and so appear in
// the failure. One update is enough for the whole script.
TEST_F(EssentialsTest, ScriptsUseKeywordsEndToEnd) {
    engine.StartScriptThread("sum",
                             "create(\"Var\", \"i\", 0, \"local\"); create(\"Var\", \"total\", 0);"
                             "while (<(i.get(), 5)) i.+=(1); total.set(+(total.get(), i.get())); end\n"
                             "if (==(total.get(), 15)) obj.echo(\"right\"); else obj.echo(total.get()); end");
    engine.UpdateScripts();
    EXPECT_EQ(obj.calls, (Lines{"echo(\"right\")"}));
    EXPECT_EQ(ValueOf(engine, "total"), "15");
    EXPECT_EQ(ValueOf(engine, "i", 1), "<none>") << "the local went with its thread";
}

// Fills the engine to its limit through the constructor. The same create statement is refused when
// full and accepted after the reset, so the count, not the name, caused the error.
TEST_F(EssentialsTest, VariableCountIsBounded) {
    for (int i = 0; i < kMaxScriptVariables; ++i)
        new NX_CScriptVar(&engine, "v" + std::to_string(i), "1");  // the engine owns and deletes them
    EXPECT_EQ(engine.CountVariables(), kMaxScriptVariables);
    InThread([&] { EXPECT_EQ(engine.ExecuteStatement("create(\"Var\", \"one-more\", 1)"), "error"); });
    engine.ResetScripts(1);
    InThread([&] { EXPECT_EQ(engine.ExecuteStatement("create(\"Var\", \"one-more\", 1)"), "ok"); });
}
