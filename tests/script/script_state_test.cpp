/*
 * Checks what saving, loading and freeing a script snapshot brings back and what it leaves alone.
 * The tests start threads, step frames with UpdateScripts, take a snapshot, let the scripts move
 * on and then load it. Describe puts the variables and threads into text lines, so that two
 * moments can be compared as a whole.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

#include "script/script_var.h"
#include "tests/script/script_fixture.h"

using Lines = std::vector<std::string>;

class ScriptStateTest : public ScriptFixture {
protected:
    // Every variable and thread as text, in list order.
    Lines Describe() {
        Lines out;
        for (int32_t i = 0; i < engine.GetObjectCount(); ++i) {
            // The cast drops modules and probes, which a snapshot does not hold.
            auto* variable = dynamic_cast<NX_CScriptVar*>(engine.GetObjectAt(i));
            if (variable)
                out.push_back("var " + variable->scriptName + "=" + variable->GetValue() + " scope " +
                              std::to_string(variable->scriptScope) + " persistent " +
                              std::to_string(variable->scriptPersistent));
        }
        for (int32_t i = 0; i < engine.GetThreadCount(); ++i) {
            NX_CScriptThread* thread = engine.GetThreadAt(i);
            std::string line = "thread #" + std::to_string(thread->number) + " " + thread->name + " wait " +
                               std::to_string(thread->waitCount) + ":";
            for (const std::string& statement : Statements(thread))
                line += "[" + statement + "]";
            out.push_back(line);
        }
        return out;
    }
    std::string Value(const std::string& name, uint32_t scope = 0) {
        auto* variable = dynamic_cast<NX_CScriptVar*>(engine.FindObject(name, scope));
        return variable ? variable->GetValue() : "<none>";
    }

    // Being a member of the derived class, it is destroyed before the fixture's engine and so
    // unregisters from a live one.
    ProbeObject obj{&engine, "obj"};
};

TEST_F(ScriptStateTest, LoadWithoutSaveChangesNothing) {
    engine.StartScriptThread("a", "create(\"Var\", \"g\", 1); wait(5); obj.x();");
    engine.UpdateScripts();
    const Lines before = Describe();
    engine.LoadScriptState();
    EXPECT_EQ(Describe(), before);
    EXPECT_EQ(engine.HasScriptState(), 0u);
}

TEST_F(ScriptStateTest, LoadTwiceGivesTheSameState) {
    engine.StartScriptThread("a",
                             "create(\"Var\", \"g\", 1); create(\"Var\", \"l\", 2, \"local\");"
                             "wait(3); g.set(10); obj.a(); wait(100);");
    engine.StartScriptThread("b", "wait(2); obj.b(); wait(100);");
    engine.UpdateScripts();
    engine.SaveScriptState();
    const Lines saved = Describe();
    // Five frames outlast both waits, so g has become 10 and both threads have moved on, which
    // gives the load something to undo.
    for (int i = 0; i < 5; ++i)
        engine.UpdateScripts();
    ASSERT_NE(Describe(), saved);
    engine.LoadScriptState();
    EXPECT_EQ(Describe(), saved);
    for (int i = 0; i < 5; ++i)
        engine.UpdateScripts();
    engine.LoadScriptState();
    EXPECT_EQ(Describe(), saved);
    EXPECT_EQ(Value("l", 1), "2") << "the local belongs to its restored thread";
}

TEST_F(ScriptStateTest, VariableScopesAfterLoad) {
    engine.StartScriptThread("setup",
                             "create(\"Var\", \"g\", \"saved\"); create(\"Var\", \"p\", \"saved\", \"persistent\");");
    engine.UpdateScripts();
    engine.SaveScriptState();
    // Runs after the save, so each change it makes is newer than the snapshot.
    engine.StartScriptThread("change", "g.set(\"new\"); p.set(\"new\"); create(\"Var\", \"late\", 1);");
    engine.UpdateScripts();
    engine.LoadScriptState();
    // Values are kept as literal texts, so a text value still carries its quotes.
    EXPECT_EQ(Value("g"), "\"saved\"") << "a global returns to its saved value";
    EXPECT_EQ(Value("p"), "\"new\"") << "a persistent one keeps its new value";
    EXPECT_EQ(Value("late"), "<none>") << "created after the save: gone";
    EXPECT_EQ(engine.FindObject("p", 0)->scriptPersistent, 1u);
}

TEST_F(ScriptStateTest, FinishedThreadRunsAgainFromItsSavedStatement) {
    engine.StartScriptThread("t", "obj.first(); wait(1); obj.second(); obj.third();");
    engine.UpdateScripts();
    engine.SaveScriptState();
    // The wait ends in this frame, and the thread runs out of statements and leaves the list. The
    // load must bring it back at second(), without repeating first().
    engine.UpdateScripts();
    EXPECT_EQ(obj.calls, (Lines{"first()", "second()", "third()"}));
    EXPECT_EQ(engine.GetThreadCount(), 0);
    engine.LoadScriptState();
    ASSERT_EQ(engine.GetThreadCount(), 1);
    EXPECT_EQ(engine.GetThreadAt(0)->number, 1u);
    engine.UpdateScripts();
    EXPECT_EQ(obj.calls, (Lines{"first()", "second()", "third()", "second()", "third()"}));
    // The restored thread has ended by now, so the new one stands at index 0. Number 1 was given
    // out before the save, hence 2.
    engine.StartScriptThread("next", "wait(1); obj.x();");
    EXPECT_EQ(engine.GetThreadAt(0)->number, 2u) << "thread numbers go on from the saved counter";
}

TEST_F(ScriptStateTest, SnapshotCopiesDeleteNoLiveLocals) {
    // A live thread deletes its locals when destroyed. The variable l would vanish if freeing a
    // snapshot's copy did the same, so it is read again after each of the two frees.
    engine.StartScriptThread("t", "create(\"Var\", \"l\", 1, \"local\"); wait(10); obj.x();");
    engine.UpdateScripts();
    engine.SaveScriptState();
    engine.SaveScriptState();  // frees the first snapshot's copies
    EXPECT_EQ(Value("l", 1), "1");
    engine.FreeScriptState();
    EXPECT_EQ(Value("l", 1), "1");
    EXPECT_EQ(engine.HasScriptState(), 0u);
    engine.LoadScriptState();
    EXPECT_EQ(engine.GetThreadCount(), 1) << "freed: a load does nothing";
}

TEST_F(ScriptStateTest, SaveAndLoadLogWithLoggingOn) {
    engine.SetLogging(1);
    engine.SaveScriptState();
    // Logging is off when the load begins; the second line appears only because the load puts the
    // saved switches back before it logs.
    engine.SetLogging(0);
    engine.LoadScriptState();  // restores the saved switches first
    EXPECT_EQ(LogLines(), (Lines{"Script state saved", "Script state loaded"}));
}
