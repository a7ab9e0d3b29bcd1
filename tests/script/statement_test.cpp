/*
 * Checks how a statement's text is taken apart and that statement objects are shared once scripts
 * run. The two table tests make a statement from text and compare what Parse and Role report,
 * without an engine. The last test runs scripts in the fixture's engine and compares addresses
 * instead of texts, because equal texts would not show that a loop or a loaded snapshot reuses the
 * same object.
 */
#include "script/statement.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "tests/script/script_fixture.h"

using Lines = std::vector<std::string>;

// A call without an object may go to "se", as wait does, while foo fails. An empty argument ends
// the list, so (1,,2) yields just 1. Text after the closing bracket becomes the tail, but what
// follows a semicolon, or the condition of an if, is queued as statements of its own.
TEST(ScriptStatementParse, Table) {
    const struct {
        std::string text;
        ScriptParse::Action action;
        std::string object;
        std::string method;
        Lines arguments;  // as written; calls in brackets
        std::string tail;
        Lines queued;
    } cases[] = {
        {"obj.m(1, f(2), \"a,b\" , x.y(3))", ScriptParse::kCall, "obj", "m", {"1", "[f(2)]", "\"a,b\"", "[x.y(3)]"}, "", {}},
        {" wait(1) ", ScriptParse::kCall, "se", "wait", {"1"}, "", {}},
        {"obj.m(1,,2)", ScriptParse::kCall, "obj", "m", {"1"}, "", {}},
        {"obj.m(1) rest.x()", ScriptParse::kCall, "obj", "m", {"1"}, "rest.x()", {}},
        {"obj.a(); obj.b(); c()", ScriptParse::kCall, "obj", "a", {}, "", {"obj.b()", " c()"}},
        {"\"text\"; obj.b()", ScriptParse::kAnswerText, "", "", {}, "", {"obj.b()"}},
        {"if (a.b(1)) x()", ScriptParse::kIf, "", "if", {}, "", {"x()"}},
        {"foo(1)", ScriptParse::kFail, "", "foo", {}, "", {}},
        {"x.\"a.b\"()", ScriptParse::kCall, "x", "", {}, "", {}},
    };
    for (const auto& c : cases) {
        ScriptStatementRef statement(ScriptStatement::Make(c.text));
        const ScriptParse& parse = statement->Parse();
        EXPECT_EQ(parse.action, c.action) << c.text;
        EXPECT_EQ(parse.objectName, c.object) << c.text;
        EXPECT_EQ(parse.method, c.method) << c.text;
        Lines arguments;
        // A nested call arrives as a statement and not as text; the brackets keep "[f(2)]" apart
        // from an argument that merely reads f(2).
        for (const ScriptArgumentPiece& piece : parse.arguments)
            arguments.push_back(piece.call ? "[" + piece.call->Text() + "]" : piece.text);
        EXPECT_EQ(arguments, c.arguments) << c.text;
        EXPECT_EQ(parse.tail, c.tail) << c.text;
        Lines queued;
        for (const ScriptStatement* piece : parse.queued)
            queued.push_back(piece->Text());
        EXPECT_EQ(queued, c.queued) << c.text;
    }
}

// The first word decides, with outer spaces ignored: "ends" is not "end", and a quoted "if" is
// plain. An object in front does not matter, so a.if(1) is still a header.
TEST(ScriptStatementParse, BlockRoles) {
    const struct {
        std::string text;
        ScriptStatement::BlockRole role;
    } cases[] = {
        {" if (x)", ScriptStatement::kBlockHeader}, {"while(a.b())", ScriptStatement::kBlockHeader},
        {" end ", ScriptStatement::kBlockEnd},      {"else", ScriptStatement::kBlockElse},
        {"ends", ScriptStatement::kPlain},          {"a.if(1)", ScriptStatement::kBlockHeader},
        {"\"if\"(1)", ScriptStatement::kPlain},
    };
    for (const auto& c : cases) {
        ScriptStatementRef statement(ScriptStatement::Make(c.text));
        EXPECT_EQ(statement->Role(), c.role) << c.text;
    }
}

TEST_F(ScriptFixture, UnrolledLoopsAndSnapshotsShareStatements) {
    ProbeObject obj(&engine, "obj");
    std::vector<const ScriptStatement*> list;
    // Runs inside obj.run(), when obj.a(), obj.b() and "end obj.after()" are still waiting, and
    // unrolls a loop over them.
    obj.hook = [&] {
        engine.ExecuteWhile("while(true)");
        NX_CScriptThread* thread = engine.GetCurrentThread();
        for (int32_t i = 0; i < thread->GetStatementCount(); ++i)
            list.push_back(thread->GetStatementAt(i));
        // Keeps the endless loop from running. The collected pointers are only compared from here
        // on, not followed.
        thread->ClearStatements();
        return "ok";
    };
    engine.StartScriptThread("w", "obj.run(); obj.a(); obj.b(); end obj.after();");
    engine.UpdateScripts();
    // body, header, body copy, "end", the rest: the copy is the body itself.
    ASSERT_EQ(list.size(), 7u);
    EXPECT_EQ(list[3], list[0]);
    EXPECT_EQ(list[4], list[1]);

    engine.StartScriptThread("s", "wait(5); obj.x(); obj.y();");
    engine.UpdateScripts();
    ASSERT_EQ(engine.GetThreadCount(), 1);
    // wait(5) has already run, so the front statement is obj.x(). The thread itself is looked up
    // again after loading.
    const ScriptStatement* waiting = engine.GetThreadAt(0)->GetStatementAt(0);
    engine.SaveScriptState();
    engine.LoadScriptState();
    ASSERT_EQ(engine.GetThreadCount(), 1);
    EXPECT_EQ(engine.GetThreadAt(0)->GetStatementAt(0), waiting) << "a loaded thread holds the same statements";
}
