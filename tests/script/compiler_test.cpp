/*
 * Pins down how script text becomes the statements of a thread: preprocessing flattens line ends,
 * comments and quote markers, imports are expanded, and the result is cut at semicolons, block
 * words and condition headers. The plain tests call the preprocessing and cutting functions
 * directly, while those on ScriptFixture go through a whole engine, with engine.scripts as the
 * source of imports. Blanks in the expected statements are compared exactly, so moving one is a
 * change of behaviour.
 */
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "script/compiler.h"
#include "script/script_thread.h"
#include "tests/script/script_fixture.h"

using Lines = std::vector<std::string>;

// The markers \[ and \] both become quotes, and a quote met while a pair is open is escaped. A
// closing marker with nothing open is a plain quote and leaves the level at 0. Comments are cut
// without regard to quotes: x("a // b"); loses everything from the slashes on, which leaves its
// quote open.
TEST(ScriptPreprocess, Table) {
    const struct {
        const char* name;
        std::string text;
        std::string expected;
    } cases[] = {
        {"line ends become one space", "a\nb\n\nc", "a b c"},
        {"no space doubled at a line end", "a \nb", "a b"},
        {"tab, CR and form feed dropped", "a\t\r\fb\r\n", "ab "},
        {"comment up to the line end", "x(); // note\ny();", "x(); y();"},
        {"comment inside quotes still cuts", "x(\"a // b\");\ny();", "x(\"a y();"},
        {"comment at the end", "x(); // no line end", "x(); "},
        {"one marker pair is a plain quote pair", "\\[abc\\]", "\"abc\""},
        {"nested pair escapes its quotes", "\\[a \\[b\\] c\\]", "\"a \\\"b\\\" c\""},
        {"a quote inside a pair is escaped", "\\[say \"hi\"\\]", "\"say \\\"hi\\\"\""},
        {"closing marker never below level 0", "\\]\\]\"", "\"\"\""},
        {"last character starts no pair", "a\\", "a\\"},
        {"lone slash is kept", "a/b", "a/b"},
    };
    for (const auto& c : cases) {
        std::string text = c.text;
        NX_CScriptEngine::PreprocessText(text);
        EXPECT_EQ(text, c.expected) << c.name;
    }
}

TEST(ScriptPreprocess, DeepMarkersStayBounded) {
    // Each quote costs one backslash per open level; without a bound the text
    // grows with the square of its length.
    std::string text;
    for (int i = 0; i < 20000; ++i)
        text += "\\[";
    for (int i = 0; i < 20000; ++i)
        text += '"';
    NX_CScriptEngine::PreprocessText(text);
    // The output has 40000 quotes, one for each marker and each plain quote, and each may have at
    // most kMaxQuoteNesting backslashes before it.
    EXPECT_LE(text.size(), size_t(20000) * (kMaxQuoteNesting + 1) * 2);
}

TEST_F(ScriptFixture, CompileGoldenTable) {
    const struct {
        const char* name;
        std::string text;
        Lines expected;
    } cases[] = {
        {"if/else/end with a space before the condition",
         "if (a.ok()) b.c(); else d.e(); end",
         {" if (a.ok())", " b.c() ", " else ", "d.e() ", " end "}},
        {"lines and a while block",
         "while(x.less(3))\n  x.add(1);\nend\ny.done();",
         {" while(x.less(3))", "   x.add(1) ", " end ", "y.done() "}},
        {"condition holding calls and a quoted parenthesis",
         "if (a.is(b.get(\")\"))) c.d(); end",
         {" if (a.is(b.get(\")\")))", " c.d() ", " end "}},
        {"second call without ';' is dropped",
         "a.b(); c.d()",
         {" a.b() "}},
        {"';' inside quotes does not cut",
         "a.say(\"x; y\");",
         {" a.say(\"x; y\") "}},
        {"';' inside parentheses does not cut",
         "a.b(c.d(); e);",
         {" a.b(c.d(); e) "}},
        {"only comments",
         "// nothing\n// at all",
         {}},
        {"nested quote markers",
         "t.set(\\[a \\[b\\] c\\]);",
         {" t.set(\"a \\\"b\\\" c\") "}},
        {"'//' inside quotes drops the rest of the line",
         "a.say(\"http://x\");\nb.c();",
         {}},
        {"block word at the very end",
         "if(x.y()) a.b(); end",
         {" if(x.y())", " a.b() ", " end "}},
        {"empty statement between two ';'",
         "a.b();;",
         {" a.b() ", " "}},
        {"word ending in 'if' is no header",
         "gif.show(); elif.x();",
         {" gif.show() ", " elif.x() "}},
        {"nested blocks",
         "if (a()) while (b()) c(); end end",
         {" if (a())", " while (b())", " c() ", " end ", "end "}},
    };
    for (const auto& c : cases)
        EXPECT_EQ(Compile(c.text), c.expected) << c.name;
}

// Imported statements stand where the import stood. A missing and an empty text are treated alike:
// a quoted message takes the place of the import, and the statements after it still follow.
TEST_F(ScriptFixture, CompileExpandsImports) {
    engine.scripts["lib"] = "a.b();\n// comment\nc.d();";
    engine.scripts["empty"] = "";
    EXPECT_EQ(Compile("x.y(); import(\"lib\"); z.w();"),
              (Lines{" x.y() ", "a.b() ", " c.d() ", " z.w() "}));
    EXPECT_EQ(Compile("import(\"missing\"); z.w();"),
              (Lines{"\"Import empty or missing: missing\" ", " z.w() "}));
    EXPECT_EQ(Compile("import(\"empty\");"), (Lines{"\"Import empty or missing: empty\" "}));
    EXPECT_EQ(Compile("imports(\"lib\");"), (Lines{" imports(\"lib\") "})) << "only the word import";
}

// A text started again (a trigger held high starts its script every frame)
// gives the statements of its first compile, charged as a compile; a text
// with an import is compiled again, so a changed import is read.
TEST_F(ScriptFixture, ATextStartedAgainHoldsTheSameStatementsAndCostsTheSameWork) {
    const struct {
        const char* name;
        std::string text;
        bool kept;
    } cases[] = {
        {"plain", "while (a.ok()) b.c(); end d.e(\"x; y\");", true},
        {"with an import", "x.y(); import(\"lib\"); z.w();", false},
        {"empty", "", true},
    };
    for (const auto& c : cases) {
        engine.scripts["lib"] = "a.b();";
        // Both costs come from this one reading: the second is the total drop less the first.
        const int64_t before = engine.GetStatementWorkLeft();
        const Lines first = Compile(c.text);
        const NX_CScriptThread* firstThread = engine.GetThreadAt(engine.GetThreadCount() - 1);
        const int64_t firstCost = before - engine.GetStatementWorkLeft();
        // Changed between the two compiles, so that statements kept from the first would show the
        // old import.
        engine.scripts["lib"] = "a.changed();";
        const Lines second = Compile(c.text);
        const NX_CScriptThread* secondThread = engine.GetThreadAt(engine.GetThreadCount() - 1);
        const int64_t secondCost = before - engine.GetStatementWorkLeft() - firstCost;
        // Without this, two costs of 0 would pass as equal.
        EXPECT_GT(firstCost, 0) << c.name;
        if (c.kept) {
            EXPECT_EQ(secondCost, firstCost) << c.name;
            EXPECT_EQ(second, first) << c.name;
            ASSERT_EQ(secondThread->GetStatementCount(), firstThread->GetStatementCount()) << c.name;
            for (int32_t k = 0; k < firstThread->GetStatementCount(); ++k)
                EXPECT_EQ(secondThread->GetStatementAt(k), firstThread->GetStatementAt(k)) << c.name << " " << k;
        } else {
            EXPECT_EQ(first, (Lines{" x.y() ", "a.b() ", " z.w() "})) << c.name;
            EXPECT_EQ(second, (Lines{" x.y() ", "a.changed() ", " z.w() "})) << c.name;
            // The imported text grew from 6 characters to 12.
            EXPECT_GT(secondCost, firstCost) << c.name << ": the longer import scanned";
        }
    }
}

TEST_F(ScriptFixture, ImportCyclesStop) {
    engine.scripts["self"] = "s.one(); import(\"self\"); s.two();";
    engine.scripts["a"] = "a.x(); import(\"b\");";
    engine.scripts["b"] = "b.x(); import(\"a\");";
    // Four imports of itself at each level would be 4^16 texts without a budget.
    engine.scripts["wide"] = "w(); import(\"wide\"); import(\"wide\"); import(\"wide\"); import(\"wide\");";

    const Lines self = Compile("import(\"self\");");
    // Each level gives s.one() before its import and s.two() after it, and the innermost import
    // gives one literal, hence twice the depth plus one. The literal follows all the s.one()
    // calls, which puts it at index kMaxImportDepth.
    ASSERT_EQ(self.size(), size_t(kMaxImportDepth) * 2 + 1);
    EXPECT_EQ(self[size_t(kMaxImportDepth)], "\"Import empty or missing: self\" ")
        << "the import past the depth limit becomes the missing-import literal";

    const Lines cycle = Compile("import(\"a\");");
    // Here each level gives one statement and the literal comes last. With an even depth limit the
    // last text read is b, whose import names a.
    EXPECT_EQ(cycle.size(), size_t(kMaxImportDepth) + 1);
    EXPECT_EQ(cycle.back(), "\"Import empty or missing: a\" ");

    const Lines wide = Compile("import(\"wide\");");
    // The budget must stop the growth without cutting wide imports off early, so there is a lower
    // bound too.
    EXPECT_GT(wide.size(), 1000u);
    EXPECT_LE(wide.size(), kMaxImportedText / 8);
}

// The piece is [0, pieceEnd) and the rest begins at restStart. A ';', or the blank after a block
// word, belongs to neither: in a(); b() the piece ends at 3 and the rest starts at 4. A condition
// header skips nothing, so both are 9 for if (a(b)) c(). A word that merely begins like a keyword,
// such as iffy, does not cut.
TEST(ScriptStatementCut, Table) {
    const struct {
        std::string text;
        bool cut;
        size_t pieceEnd;
        size_t restStart;
    } cases[] = {
        {"a(); b()", true, 3, 4},
        {"a(\";\"); b()", true, 6, 7},
        {"a(b;c)", false, 0, 0},
        {"end x()", true, 3, 4},
        {"a() end b()", true, 7, 8},
        {"else x()", true, 4, 5},
        {"if (a(b)) c()", true, 9, 9},
        {"while(a) c()", true, 8, 8},
        {"iffy.x()", false, 0, 0},
        {"a.b()", false, 0, 0},
        {";x", true, 0, 1},
    };
    for (const auto& c : cases) {
        size_t pieceEnd = 0;
        size_t restStart = 0;
        EXPECT_EQ(FindStatementCut(c.text, 0, pieceEnd, restStart), c.cut) << c.text;
        if (c.cut) {
            EXPECT_EQ(pieceEnd, c.pieceEnd) << c.text;
            EXPECT_EQ(restStart, c.restStart) << c.text;
        }
    }
}

// The hook runs while probe.run() executes, when the thread still holds rest.x(), and the pieces
// must land ahead of that. A piece that was cut off has no leading blank, as with b(), but the
// uncut remainder keeps its own, as with " c()". Blank text queues nothing and answers 0.
TEST_F(ScriptFixture, QueueStatementsPutsPiecesAtTheFront) {
    ProbeObject probe(&engine, "probe");
    const struct {
        std::string text;
        uint32_t answer;
        Lines queued;
    } cases[] = {
        {"   ", 0, {}},
        {"a(); b(); c()", 1, {"a()", "b()", " c()"}},
        {"if (x()) y(); end z()", 1, {"if (x())", "y()", "end", "z()"}},
        {"a();", 1, {"a()", ""}},
        {"else b();", 1, {"else", "b()", ""}},
        {"just words", 1, {"just words"}},
    };
    for (const auto& c : cases) {
        // 99 is no expected answer, so a hook that never ran fails the comparison.
        uint32_t answer = 99;
        Lines after;
        probe.hook = [&] {
            answer = engine.QueueStatements(c.text);
            after = Statements(engine.GetCurrentThread());
            // Emptied so that neither the queued pieces nor rest.x() run once the hook returns.
            engine.GetCurrentThread()->ClearStatements();
            return "ok";
        };
        engine.StartScriptThread("queue", "probe.run(); rest.x();");
        engine.UpdateScripts();
        EXPECT_EQ(answer, c.answer) << c.text;
        Lines expected = c.queued;
        expected.push_back(" rest.x() ");
        EXPECT_EQ(after, expected) << c.text;
    }
}
