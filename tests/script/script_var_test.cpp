/*
 * Checks the script variable's methods as text in and text out: a table row gives a starting
 * value, a method with its arguments, the expected answer and the value left behind. RunTable
 * builds a new variable for every row, so rows do not depend on each other. The last two tests do
 * the opposite and keep one variable through a run of calls, looking for state that outlives a
 * write. All of them take the engine from the fixture, and two switch its formats flag on before
 * they ask for scores or times.
 */
#include "script/script_var.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "tests/script/script_fixture.h"

namespace {

// Calls one method of a fresh variable holding value.
struct VarCall {
    std::string value;
    std::string method;
    // Script text as the method receives it, so a string argument carries its own quotes: "\"1\""
    // is a string and "1" a number.
    std::vector<std::string> arguments;
    // What Execute returns. "error" marks a refused call, and such rows repeat value in after,
    // because a refusal must leave the variable as it was.
    std::string answer;
    std::string after;  // value afterwards
};

void RunTable(NX_CScriptEngine& engine, const std::vector<VarCall>& cases) {
    for (const VarCall& c : cases) {
        NX_CScriptVar variable(&engine, "v", c.value);
        // The list stores addresses of strings that are not const, hence the copy. It is complete
        // before the first address is taken and must not grow afterwards, since a reallocation
        // would leave the list pointing at freed strings.
        std::vector<std::string> texts = c.arguments;
        NX_CPtrArray list(8);
        for (std::string& text : texts)
            list.Add(&text);
        // Names the call in a failure, each argument closed by a semicolon: "[1, 2].get(1;)".
        std::string label = "[" + c.value + "]." + c.method + "(";
        for (const std::string& a : c.arguments)
            label += a + ";";
        label += ")";
        // Execute comes first because the next check reads the value it leaves behind.
        EXPECT_EQ(variable.Execute(c.method, list), c.answer) << label;
        EXPECT_EQ(variable.GetValue(), c.after) << label;
    }
}

}  // namespace

// Commas inside quotes do not separate elements, and an escaped quote does not end a string, so
// "x\",y", z has two elements. An index is cut to a whole number (2.9 reads element 2), while a
// quoted index or one past the end is refused. An empty element answers empty text, which is not
// the same as "error".
TEST_F(ScriptFixture, VarReadAndSet) {
    RunTable(engine, {
        {"", "get", {}, "error", ""},
        {"", "getSize", {}, "0", ""},
        {"", "set", {"1", "2", "\"a,b\""}, "1, 2, \"a,b\"", "1, 2, \"a,b\""},
        {"1, 2, \"a,b\"", "getSize", {}, "3", "1, 2, \"a,b\""},
        {"\"x\\\",y\", z", "getSize", {}, "2", "\"x\\\",y\", z"},
        {"1, 2, \"a,b\"", "get", {"1"}, "2", "1, 2, \"a,b\""},
        {"1, 2, \"a,b\"", "get", {"2.9"}, "\"a,b\"", "1, 2, \"a,b\""},
        {"1, 2, \"a,b\"", "get", {"5"}, "error", "1, 2, \"a,b\""},
        {"1, 2, \"a,b\"", "get", {"3"}, "error", "1, 2, \"a,b\""},
        {"1, 2", "get", {"\"1\""}, "error", "1, 2"},
        {"a, , c", "get", {"1"}, "", "a, , c"},
        {"7", "get", {}, "7", "7"},
        {"7", "set", {}, "", ""},
        {"7", "clear", {}, "ok", ""},
        {"7", "rename", {}, "error", "7"},
    });
}

// asCode takes the outer quotes and the escapes off and answers nothing for a value without
// quotes; asString adds quotes only where there are none. asScore and asTime refuse what is not a
// number. The digit after the slash in the time rows is 1 without an argument and 0 with true.
TEST_F(ScriptFixture, VarConversions) {
    engine.formats = true;
    RunTable(engine, {
        {"\"x.get()\"", "asCode", {}, "x.get()", "\"x.get()\""},
        {"\"say \\\"hi\\\"\"", "asCode", {}, "say \"hi\"", "\"say \\\"hi\\\"\""},
        {"5", "asCode", {}, "", "5"},
        {"5", "asString", {}, "\"5\"", "5"},
        {"\"a\"", "asString", {}, "\"a\"", "\"a\""},
        {"1234.5", "asScore", {}, "\"score 1234.5\"", "1234.5"},
        {"\"a\"", "asScore", {}, "error", "\"a\""},
        {"3725", "asTime", {}, "\"time 3725/1\"", "3725"},
        {"3725", "asTime", {"true"}, "\"time 3725/0\"", "3725"},
        {"x", "asTime", {}, "error", "x"},
    });
}

// With += an empty value or a bare word counts as 0 until a string joins in, from where the rest
// is appended as text: 2 and "x" give "2x". The other operators refuse words, and every operator
// refuses a list. *= uses all its arguments, but 5 -= 2, 100 gives 3, so -= stops at the first.
// Results are written with six significant digits, which is why 1000000 plus 1 reads 1e+06.
TEST_F(ScriptFixture, VarArithmetic) {
    RunTable(engine, {
        {"", "+=", {"5"}, "5", "5"},
        {"3", "+=", {"1", "2.5"}, "6.5", "6.5"},
        {"0.1", "+=", {"0.2"}, "0.3", "0.3"},
        {"word", "+=", {"1"}, "1", "1"},
        {"", "+=", {"\"a\""}, "\"a\"", "\"a\""},
        {"\"ab\"", "+=", {"1"}, "\"ab1\"", "\"ab1\""},
        {"\"a\"", "+=", {"\"b\"", "3"}, "\"ab3\"", "\"ab3\""},
        {"2", "+=", {"\"x\""}, "\"2x\"", "\"2x\""},
        {"1, 2", "+=", {"1"}, "error", "1, 2"},
        {"1", "+=", {}, "error", "1"},
        {"2", "*=", {"3", "4"}, "24", "24"},
        {"", "*=", {"3"}, "error", ""},
        {"2", "*=", {"\"a\""}, "error", "2"},
        {"5", "-=", {"2", "100"}, "3", "3"},
        {"10", "/=", {"4"}, "2.5", "2.5"},
        {"1", "/=", {"0"}, "error", "1"},
        {"1, 2", "-=", {"1"}, "error", "1, 2"},
        {"a", "-=", {"1"}, "error", "a"},
        {"1", "/=", {}, "error", "1"},
        {"1000000", "+=", {"1"}, "1e+06", "1e+06"},
    });
}

// Writing past the end fills the gap with empty elements: insert at 5 into "a, b" leaves 2, 3 and
// 4 empty. An index of 1e9 is refused instead of being filled up to. The new element is trimmed,
// and untouched elements keep their spacing, so "a,b,c" becomes "a,b, y".
TEST_F(ScriptFixture, VarListEdits) {
    RunTable(engine, {
        {"a, b, c", "setAt", {"1", " x "}, "x", "a, x, c"},
        {"a,b,c", "setAt", {"0", "y"}, "y", "y,b,c"},
        {"a,b,c", "setAt", {"2", "y"}, "y", "a,b, y"},
        {"a", "setAt", {"3", "z"}, "z", "a, , , z"},
        {"", "setAt", {"0", "z"}, "z", "z"},
        {"", "setAt", {"2", "z"}, "z", ", , z"},
        {"a", "setAt", {"1e9", "z"}, "error", "a"},
        {"a", "setAt", {"-1", "z"}, "error", "a"},
        {"a", "setAt", {"1"}, "error", "a"},
        {"a", "setAt", {"\"1\"", "z"}, "error", "a"},
        {"a, b", "insert", {"1", "x"}, "x", "a, x, b"},
        {"a, b", "insert", {"0", " x"}, "x", "x, a, b"},
        {"a, b", "insert", {"2", "x"}, "x", "a, b, x"},
        {"a, b", "insert", {"5", "x"}, "x", "a, b, , , , x"},
        {"", "insert", {"0", "x"}, "x", "x"},
        {"a", "insert", {"1e9", "x"}, "error", "a"},
        {"a", "insert", {"0"}, "error", "a"},
        {"a, b, c", "remove", {"1"}, "a, c", "a, c"},
        {"a, b, c", "remove", {"0"}, "b, c", "b, c"},
        {"a, b, c", "remove", {"2"}, "a, b", "a, b"},
        {"a", "remove", {"0"}, "", ""},
        {"\"x,y\", z", "remove", {"0"}, "z", "z"},
        {"", "remove", {"0"}, "error", ""},
        {"a, b", "remove", {"2"}, "error", "a, b"},
        {"a, b", "remove", {"-1"}, "error", "a, b"},
        {"a, b", "remove", {}, "error", "a, b"},
    });
}

TEST_F(ScriptFixture, VarValuesStayBounded) {
    NX_CScriptVar variable(&engine, "v", "");
    // Just over half the bound: one copy fits, while two come to at least one character more than
    // the bound, whether it is even or odd.
    std::string half(kMaxScriptValueLength / 2 + 1, 'x');
    std::string quoted = Quote(half);
    NX_CPtrArray one(1);
    one.Add(&quoted);
    EXPECT_NE(variable.Execute("+=", one), "error");
    EXPECT_EQ(variable.Execute("+=", one), "error") << "twice the half is past the bound";
    // One copy and its two quotes, so the refused second call appended nothing.
    EXPECT_EQ(variable.GetValue().size(), half.size() + 2);
}

// A variable keeps what arithmetic reads of its value between calls: after
// every write it must answer as a fresh variable holding the same text does.
TEST_F(ScriptFixture, VarAnswersAsItsTextAfterEveryWrite) {
    // The steps mix writes, reads and refused calls. Near the end, 0.1 plus 0.2 is stored as
    // "0.3", and taking 0.3 away must give 0; a kept, unrounded double sum would leave about
    // 5.55e-17 instead.
    const std::vector<std::pair<std::string, std::vector<std::string>>> steps = {
        {"+=", {"1"}},         {"set", {"1", "2"}},    {"+=", {"1"}},         {"remove", {"0"}},
        {"*=", {"3"}},         {"setAt", {"1", "4"}},  {"-=", {"1"}},         {"clear", {}},
        {"*=", {"2"}},         {"insert", {"0", "7"}}, {"/=", {"2"}},         {"+=", {"999996.5"}},
        {"-=", {"1"}},         {"asScore", {}},        {"*=", {"-0"}},        {"asTime", {}},
        {"+=", {"1e30"}},      {"/=", {"3"}},          {"*=", {"1e30"}},      {"-=", {"1"}},
        {"set", {"\"q\""}},    {"+=", {"1"}},          {"set", {"12abc"}},    {"+=", {"1"}},
        {"insert", {"1", "5"}}, {"+=", {"1"}},         {"remove", {"1"}},     {"*=", {"2"}},
        {"setAt", {"0", "0.1"}}, {"+=", {"0.2"}},      {"-=", {"0.3"}},       {"get", {}},
    };
    engine.formats = true;
    NX_CScriptVar variable(&engine, "v", "5");
    for (const auto& [method, arguments] : steps) {
        // Built from the text before the step runs, as a step changes the value. This read comes
        // ahead of each step, so arithmetic directly followed by another command is left to the
        // next test.
        NX_CScriptVar fresh(&engine, "w", variable.GetValue());
        std::vector<std::string> texts = arguments;
        NX_CPtrArray list(8);
        for (std::string& text : texts)
            list.Add(&text);
        const std::string label = "[" + variable.GetValue() + "]." + method;
        EXPECT_EQ(variable.Execute(method, list), fresh.Execute(method, list)) << label;
        EXPECT_EQ(variable.GetValue(), fresh.GetValue()) << label;
    }
}

// Arithmetic leaves a whole number's text unwritten in the variable, and
// answers hand it on unwritten: every command after it, a refused one too,
// must find the text it would have read.
TEST_F(ScriptFixture, VarWritesAnUnwrittenNumberWhenItsTextIsRead) {
    // Two of these in one list are longer than a value may be, which makes the set below fail
    // while v still holds an unwritten number.
    NX_CScriptVar big(&engine, "big", Quote(std::string(kMaxScriptValueLength / 2, 'x')));
    NX_CScriptVar variable(&engine, "v", "0");
    // The rows build on each other: each starts from the value the row before left. Operators
    // without an object, as in +(1, 1), hand their result to the outer call as an argument. The
    // "-0" rows check that the sign of zero gets into the text, since appending "a" must give
    // "-0a".
    const struct {
        const char* statement;
        const char* answer;
        const char* after;  // null: not read, so that the next step finds it unwritten
    } steps[] = {
        {"v.+=(1234567)", "1.23457e+06", nullptr},
        {"v.set(big.get(), big.get())", "error", "1.23457e+06"},
        {"v.+=(1)", "1.23457e+06", nullptr},
        {"v.getSize()", "1", "1.23457e+06"},
        {"v.setAt(1, +(1, 1))", "2", "1.23457e+06, 2"},
        {"v.set(*(7, 1))", "7", nullptr},
        {"v.*=(-1)", "-7", nullptr},
        {"v.asString()", "\"-7\"", "-7"},
        {"v.set(v.get(), -(0, 7))", "-7, -7", "-7, -7"},
        {"v.set(*(-1, 0))", "-0", "-0"},
        {"v.+=(\"a\")", "\"-0a\"", "\"-0a\""},
    };
    for (const auto& step : steps) {
        EXPECT_EQ(engine.ExecuteStatement(step.statement), step.answer) << step.statement;
        if (step.after) {
            EXPECT_EQ(variable.ValueText(), step.after) << step.statement;
        }
    }
}
