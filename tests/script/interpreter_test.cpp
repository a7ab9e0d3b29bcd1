/*
 * Tests script handling from single tokens up to whole threads. Table-driven cases check the free
 * token functions first; the rest run statements on the fixture's engine. There a probe object
 * stands in the middle: scripts call it, it records the calls in order, and its answers map or
 * hook decides what the script sees next. Single statements go straight to ExecuteStatement, while
 * branches, loops and queues need a thread and UpdateScripts. Results are read from the returned
 * text, the recorded calls and the log, so loops over cases clear the record they compare before
 * running again.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <cstdlib>
#include <string>
#include <vector>

#include "engine/core/ptr_array.h"
#include "tests/script/script_fixture.h"

using Lines = std::vector<std::string>;

// For a call, end is the index just past the bracket that closes it, with leading blanks counted.
// In a.m(")") x the bracket inside the quotes is skipped and the one at index 7 closes the call,
// giving 8. A second dot or a missing closing bracket makes the text no call at all.
TEST(ScriptTokens, ClassifyTable) {
    const struct {
        std::string text;
        int32_t kind;
        size_t end;  // checked for calls only
    } cases[] = {
        {"5", kTokenLiteral, 0},
        {"-5", kTokenLiteral, 0},
        {"+0.5", kTokenLiteral, 0},
        {"-x", kTokenOther, 0},
        {"\"a.b()\"", kTokenLiteral, 0},
        {"true", kTokenLiteral, 0},
        {"ok", kTokenLiteral, 0},
        {"truex", kTokenOther, 0},
        {"word", kTokenOther, 0},
        {"a.b()", kTokenObjectCall, 5},
        {"a.b(1) rest", kTokenObjectCall, 6},
        {"a.m(\")\") x", kTokenObjectCall, 8},
        {"x.\"a.b\"()", kTokenObjectCall, 9},
        {" \"o\".m()", kTokenObjectCall, 8},
        {"b(c(1))", kTokenPlainCall, 7},
        {"if (x)", kTokenPlainCall, 6},
        {"a.b.c()", kTokenOther, 0},
        {"a.b(", kTokenOther, 0},
        {"", kTokenOther, 0},
    };
    for (const auto& c : cases) {
        size_t end = 0;
        EXPECT_EQ(ClassifyToken(c.text, &end), c.kind) << c.text;
        if (c.kind == kTokenObjectCall || c.kind == kTokenPlainCall) {
            EXPECT_EQ(end, c.end) << c.text;
        }
    }
}

// The three readers work independently and also take text that is no valid call. The object name
// stops at the first dot and the method name starts after the last dot before the bracket, so
// a.b.c(1) gives a and c. In a(.b) the bracket comes first, so there is no object. An unclosed
// a.b( still has both names but no arguments.
TEST(ScriptTokens, NamesAndArguments) {
    const struct {
        std::string text;
        std::string object;
        std::string method;
        std::string arguments;
    } cases[] = {
        {"a.b(1)", "a", "b", "1"},
        {" a . b (1, c(2))", "a", "b", "1, c(2)"},
        {"a.b.c(1)", "a", "c", "1"},
        {"w(1)", "", "w", "1"},
        {"a\\.b()", "", "", ""},
        {" \"a\".b()", "", "", ""},
        {"a.b", "a", "", ""},
        {"a(.b)", "", "a", ".b"},
        {"a.b(\"x.y(\")", "a", "b", "\"x.y(\""},
        {"a.b(\")\")", "a", "b", "\")\""},
        {"a.b(", "a", "b", ""},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(ObjectNameOf(c.text), c.object) << c.text;
        EXPECT_EQ(MethodNameOf(c.text), c.method) << c.text;
        EXPECT_EQ(CallArguments(c.text), c.arguments) << c.text;
    }

    // TakeArgument cuts the first argument off the string it is given, so these calls depend on
    // their order. Commas inside brackets or quotes do not separate, and two commas in a row yield
    // an empty argument rather than being merged.
    std::string arguments = " 1 , f(2, 3), \"a,b\" ,, x";
    EXPECT_EQ(TakeArgument(arguments), "1");
    EXPECT_EQ(TakeArgument(arguments), "f(2, 3)");
    EXPECT_EQ(TakeArgument(arguments), "\"a,b\"");
    EXPECT_EQ(TakeArgument(arguments), "");
    EXPECT_EQ(TakeArgument(arguments), "x");
    EXPECT_EQ(arguments, "");

    EXPECT_EQ(Quote("say \"hi\""), "\"say \\\"hi\\\"\"");
    EXPECT_EQ(Unquote(Quote("say \"hi\"")), "say \"hi\"");
    // Unquote gives empty text for input without quotes, whereas UnquoteText works on quotes
    // anywhere: it drops the bare one and turns the escaped one into a plain quote.
    EXPECT_EQ(Unquote("abc"), "");
    EXPECT_EQ(UnquoteText("a\"b\\\"c"), "ab\"c");
    EXPECT_EQ(Trimmed("  a b  "), "a b");
    EXPECT_EQ(Trimmed("\ta "), "\ta") << "only spaces are blanks";
}

TEST(ScriptTokens, NumbersFromTextStayInRange) {
    EXPECT_FLOAT_EQ(ToNumber("2.5"), 2.5f);
    EXPECT_EQ(ToNumber("abc"), 0.0f);
    EXPECT_EQ(ToNumber("1e999"), HUGE_VALF);
    EXPECT_EQ(ToNumber("-1e300"), -HUGE_VALF);
    // 1e30 still fits a float but not an int32_t, where a plain cast would be undefined behaviour.
    // The conversion therefore clamps to the nearest end of the range, and NaN, which has no
    // nearest end, becomes 0.
    EXPECT_EQ(TruncateToInt(ToNumber("1e30")), INT32_MAX);
    EXPECT_EQ(TruncateToInt(ToNumber("-1e30")), INT32_MIN);
    EXPECT_EQ(TruncateToInt(-2.7f), -2);
    EXPECT_EQ(TruncateToInt(NAN), 0);
    // Six significant digits are kept, which hides the float error of the sum; the seven digits of
    // 1234567 are rounded and move to exponent form.
    EXPECT_EQ(FormatScriptNumber(0.1f + 0.2f), "0.3");
    EXPECT_EQ(FormatScriptNumber(1234567.0f), "1.23457e+06");
}

class InterpreterTest : public ScriptFixture {
protected:
    void SetUp() override {
        ScriptFixture::SetUp();
        engine.SetLogging(1);
    }
    // Runs a script in a thread with logging on, for as many frames as given.
    void RunScript(const std::string& text, int frames = 1) {
        // The new thread is fetched from the end of the list right after starting, so its own
        // logging flag is set before the first frame runs.
        engine.StartScriptThread("test", text);
        engine.GetThreadAt(engine.GetThreadCount() - 1)->logging = 1;
        for (int i = 0; i < frames; ++i)
            engine.UpdateScripts();
    }

    // As a member of the derived class it is destroyed before the base fixture's members.
    ProbeObject obj{&engine, "obj"};
};

// Calls that succeed are logged with their solved arguments, so the outer echo of echo(7) shows 7,
// while failed ones show the statement as written. Text after a complete call is not run but
// appended to the answer, as in "a"obj.x(). An empty argument ends the list: 1,,2 reaches echo as
// 1 alone.
TEST_F(InterpreterTest, StatementResultsAndNotes) {
    const struct {
        std::string statement;
        std::string result;
        std::string logLine;
    } cases[] = {
        {"5", "5", "  -> 5 = 5"},
        {"\"abc\"", "\"abc\"", "  -> \"abc\" = \"abc\""},
        {"hello", "error", "  -> hello = error (syntax not recognized)"},
        {"obj.a.b()", "error", "  -> obj.a.b() = error (syntax not recognized)"},
        {" \"obj\".m()", "error", "  ->  \"obj\".m() = error (no objectname identified)"},
        {"obj.m(bare)", "error", "  -> obj.m(bare) = error (solving parameter failed)"},
        {" else ", "error", "  ->  else  = error (unmatched else)"},
        {"end", "error", "  -> end = error (unmatched end)"},
        {"nobody.m()", "error", "  -> nobody.m() = error (object not found)"},
        {"foo(1)", "error", "  -> foo(1) = error (unknown keyword)"},
        {"()", "error", "  -> () = error"},
        {"obj.echo(1 , \"a\")", "1", "  -> obj.echo(1, \"a\") = 1"},
        {"obj.echo(obj.echo(7))", "7", "  -> obj.echo(7) = 7"},
        {"obj.code(\"obj.echo(3)\")", "3", "  -> obj.code(\"obj.echo(3)\") = 3"},
        {"obj.echo(\"a\") obj.x()", "\"a\"obj.x()", "  -> obj.echo(\"a\") = \"a\"obj.x()"},
        {"obj.code(\"\")", "", "  -> obj.code(\"\") = "},
        {"obj.echo(1,,2)", "1", "  -> obj.echo(1) = 1"},
    };
    for (const auto& c : cases) {
        ClearLog();
        EXPECT_EQ(engine.ExecuteStatement(c.statement), c.result) << c.statement;
        const Lines lines = LogLines();
        // Stops the test here on an empty log, because back() on an empty vector is undefined.
        ASSERT_FALSE(lines.empty()) << c.statement;
        EXPECT_EQ(lines.back(), c.logLine) << c.statement;
    }
}

// An argument is solved completely, inner calls included, before the next one starts. So b runs
// before a, a before c, and echo comes last with both answers in hand.
TEST_F(InterpreterTest, NestedCallsLogFirstAndSolveLeftToRight) {
    ClearLog();
    EXPECT_EQ(engine.ExecuteStatement("obj.echo(obj.a(obj.b()), obj.c())"), "ok");
    EXPECT_EQ(obj.calls, (Lines{"b()", "a(ok)", "c()", "echo(ok|ok)"}));
    EXPECT_EQ(LogLines(), (Lines{"  -> obj.b() = ok", "  -> obj.a(ok) = ok", "  -> obj.c() = ok",
                                 "  -> obj.echo(ok, ok) = ok"}));
}

// EnableLogging(0) outranks the SetLogging(1) made in SetUp, for a statement that works as well as
// for one that fails.
TEST_F(InterpreterTest, NothingIsLoggedWithoutPermission) {
    engine.EnableLogging(0);
    ClearLog();
    engine.ExecuteStatement("obj.m()");
    engine.ExecuteStatement("hello");
    EXPECT_TRUE(LogLines().empty());
}

TEST_F(InterpreterTest, RecursiveResultsStopWithError) {
    engine.SetLogging(0);
    // An answer that calls itself again, one that fans out, and one whose
    // argument list grows a call each time it is solved.
    obj.answers["self"] = "obj.self()";
    // Each answer holds three more calls, so the calls could triple with every level: ten levels
    // would already mean 3^10 = 59049. A limit on depth alone would come too late here.
    obj.answers["fan"] = "obj.fan(obj.fan(), obj.fan())";
    obj.answers["list"] = "1, obj.list()";
    obj.answers["wrapped"] = "\"obj.wrapped()\"";
    for (const char* statement : {"obj.self()", "obj.fan()", "obj.echo(obj.list())"}) {
        obj.calls.clear();
        const std::string result = engine.ExecuteStatement(statement);
        // A number is accepted too, because echo answers with its first argument, and the growing
        // list begins with a 1 that is solved before the budget runs out.
        EXPECT_TRUE(result == "error" || IsNumber(result)) << statement << " answered " << result;
        // The budget of a statement divided by the cost of one run bounds how often the probe can
        // be reached.
        EXPECT_LE(obj.calls.size(), size_t(kScriptWorkPerStatement / kScriptRunWork)) << statement;
    }
    EXPECT_EQ(engine.ExecuteStatement("obj.wrapped()"), "\"obj.wrapped()\"") << "a quoted answer is a value";
    EXPECT_EQ(engine.ExecuteStatement("obj.echo(5)"), "5") << "the next statement has its full budget";
}

// The condition's answer is compared as text, so 1 and error both lead to no(). after() runs in
// all four cases, which shows that the end closes the block whichever branch was taken.
TEST_F(InterpreterTest, IfTakesTheElseBranchUnlessExactlyTrue) {
    const struct {
        std::string condition;
        Lines calls;
    } cases[] = {
        {"true", {"cond()", "yes()", "after()"}},
        {"1", {"cond()", "no()", "after()"}},
        {"error", {"cond()", "no()", "after()"}},
        {"false", {"cond()", "no()", "after()"}},
    };
    for (const auto& c : cases) {
        obj.calls.clear();
        obj.answers["cond"] = c.condition;
        RunScript("if (obj.cond()) obj.yes(); else obj.no(); end obj.after();");
        EXPECT_EQ(obj.calls, c.calls) << c.condition;
    }
}

TEST_F(InterpreterTest, UntakenBranchLosesNestedBlocksWhole) {
    const std::string script =
        "if (obj.outer()) if (obj.inner()) obj.a(); else obj.b(); end obj.c();"
        " else while (obj.inner()) obj.d(); end obj.e(); end obj.f();";
    // With outer false, the inner if takes its own else and end along, so the search stops at the
    // outer else. With outer true, the whole while block vanishes together with the outer else.
    // The combination false and true is left out because the while condition would then stay true
    // forever.
    const struct {
        std::string outer;
        std::string inner;
        Lines calls;
    } cases[] = {
        {"true", "true", {"outer()", "inner()", "a()", "c()", "f()"}},
        {"true", "false", {"outer()", "inner()", "b()", "c()", "f()"}},
        {"false", "false", {"outer()", "inner()", "e()", "f()"}},
    };
    for (const auto& c : cases) {
        obj.calls.clear();
        obj.answers["outer"] = c.outer;
        obj.answers["inner"] = c.inner;
        RunScript(script);
        EXPECT_EQ(obj.calls, c.calls) << c.outer << c.inner;
    }
}

TEST_F(InterpreterTest, WhileUnrollsOnePassPerHeader) {
    int passes = 3;
    // The counter is compared before it is lowered, so 3, 2 and 1 answer true and 0 answers false:
    // four run() calls for three body() calls.
    obj.hook = [&] { return passes-- > 0 ? "true" : "false"; };
    RunScript("while (obj.run()) obj.body(); end obj.after();");
    EXPECT_EQ(obj.calls, (Lines{"run()", "body()", "run()", "body()", "run()", "body()", "run()", "after()"}));
    EXPECT_EQ(engine.GetThreadCount(), 0);
}

TEST_F(InterpreterTest, WhileRewritesTheListAsBodyHeaderCopyEnd) {
    // On true the list holds one pass of the body, the header again, and then the original body
    // with its end, so the next pass is decided afresh. On false the body and its end are gone and
    // the rest of the script remains.
    const struct {
        std::string header;
        std::string answer;
        Lines list;
    } cases[] = {
        {"while( true )", "true", {" obj.peek() ", "while(true)", " obj.peek() ", " end ", "obj.after() "}},
        {"while(obj.echo(false))", "false", {"obj.after() "}},
    };
    for (const auto& c : cases) {
        Lines seen;
        std::string answer;
        // ExecuteWhile edits the statements of the current thread, so it is called from within a
        // running statement, after obj.run() has been taken off the list.
        obj.hook = [&] {
            answer = engine.ExecuteWhile(c.header);
            seen = Statements(engine.GetCurrentThread());
            // Without this the rewritten list would run, and while(true) would never finish.
            engine.GetCurrentThread()->ClearStatements();
            return "ok";
        };
        engine.StartScriptThread("w", "obj.run(); obj.peek(); end obj.after();");
        engine.UpdateScripts();
        EXPECT_EQ(answer, c.answer) << c.header;
        EXPECT_EQ(seen, c.list) << c.header;
    }
}

TEST_F(InterpreterTest, CallsSeparatedBySemicolonRunAsTwoStatements) {
    ClearLog();
    RunScript("obj.code(\"obj.a();obj.b()\");");
    EXPECT_EQ(obj.calls, (Lines{"code(\"obj.a();obj.b()\")", "a()", "b()"}));
    const Lines lines = LogLines();
    // The second call runs after the note is written, so the whole log is searched instead of its
    // last line.
    bool queuedNote = false;
    for (const std::string& line : lines)
        queuedNote |= line == "  -> obj.a() = ok (additional instruction(s) queued)";
    EXPECT_TRUE(queuedNote);
}

TEST_F(InterpreterTest, LocalObjectIsFoundBeforeGlobal) {
    // The global is registered first, so finding the local one proves that the thread's scope goes
    // before registration order.
    ProbeObject global(&engine, "v");
    ProbeObject local(&engine, "v");
    local.scriptScope = 1;  // the first thread's number
    RunScript("v.echo(1);");
    EXPECT_EQ(local.calls, (Lines{"echo(1)"}));
    EXPECT_TRUE(global.calls.empty());
    RunScript("v.echo(2);");  // thread 2 sees only the global one
    EXPECT_EQ(global.calls, (Lines{"echo(2)"}));
    EXPECT_EQ(engine.FindObject("v", 0), &global);
}

// The target is looked up after its arguments are solved. A pointer taken earlier would dangle
// here, since solving obj.run() deletes the object.
TEST_F(InterpreterTest, ObjectDeletedWhileArgumentsSolveIsNotFound) {
    auto* doomed = new ProbeObject(&engine, "doomed");
    obj.hook = [&] {
        delete doomed;
        return "1";
    };
    ClearLog();
    EXPECT_EQ(engine.ExecuteStatement("doomed.echo(obj.run())"), "error");
    EXPECT_EQ(LogLines().back(), "  -> doomed.echo(obj.run()) = error (object not found)");
}

TEST_F(InterpreterTest, LongArgumentListsAndQueuesCostTheirLength) {
    // Quadratic handling of either would take minutes here.
    engine.SetLogging(0);
    std::string call = "obj.count(";
    for (int i = 0; i < 30000; ++i)
        call += "1,";
    call += "1)";
    EXPECT_EQ(engine.ExecuteStatement(call), "30001");

    std::string text;
    for (int i = 0; i < 30000; ++i)
        text += "a();";
    int32_t queued = 0;
    // Queueing needs a current thread, hence the hook. The list is counted and then emptied so
    // that the 30000 calls are not executed.
    obj.hook = [&] {
        engine.QueueStatements(text);
        queued = engine.GetCurrentThread()->GetStatementCount();
        engine.GetCurrentThread()->ClearStatements();
        return "ok";
    };
    engine.StartScriptThread("q", "obj.run();");
    engine.UpdateScripts();
    EXPECT_EQ(queued, 30001) << "30000 pieces and the empty rest";
}

// A call's argument list that cannot grow drops the argument it was adding
// (and logs it); the arguments after it must still be read as themselves,
// their numbers beside their own texts.
TEST_F(InterpreterTest, AnArgumentDroppedByAListThatCannotGrowTakesItsNumberAlong) {
    // Sixteen arguments fill the list's first block; the seventeenth needs
    // the one growth that fails, the eighteenth grows it.
    static bool s_failed = false;
    // The lambda can use a static without capturing it, but a static keeps its value when the test
    // is repeated, so it is reset.
    s_failed = false;
    SetPtrArrayRealloc([](void* block, size_t bytes) -> void* {
        if (bytes > 16 * sizeof(void*) && !s_failed) {
            s_failed = true;
            return nullptr;
        }
        return std::realloc(block, bytes);
    });
    std::string statement = "+(";
    for (int i = 1; i <= 16; ++i)
        statement += std::to_string(i) + ", ";
    statement += "-(5, 1), *(3, 3))";
    const std::string answer = engine.ExecuteStatement(statement);
    // The replacement applies to later pointer arrays as well, so it is taken out before the
    // checks.
    SetPtrArrayRealloc(nullptr);
    EXPECT_TRUE(s_failed);
    // 1 + ... + 16, then 9: the dropped 4 counts neither by text nor by number.
    EXPECT_EQ(answer, "145");
}
