/*
 * Follows a method name from script text to the code that answers it. A small adder module offers
 * three names for two ids and records which calls arrive and how often its table is fetched. The
 * tests use it for plain table lookups, calls by name and calls from statements. Loops then show
 * that a call site keeps the id it found, yet looks again when another object takes over the name.
 * The last test holds the keywords against the built-in command table.
 */
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "script/essentials.h"
#include "script/script_math.h"
#include "script/script_var.h"
#include "tests/script/script_fixture.h"

using Lines = std::vector<std::string>;

namespace {

// A module in the shape the engine's header describes.
class AdderModule : public NX_CScriptObject {
public:
    enum Method : int32_t { kPing, kAdd };
    explicit AdderModule(NX_CScriptEngine* engine) : NX_CScriptObject(engine, "ADD", "adder") {}

    const ScriptMethodTable* Methods() const override {
        tableAsked++;
        return &kMethods;
    }
    // Names missing from the table arrive here too, with the unknown id, so the default case is
    // needed. The call is recorded before the switch so that refused calls can be checked as well.
    std::string ExecuteMethod(int32_t methodId, const std::string& method, const NX_CPtrArray& arguments) override {
        calls.push_back(std::to_string(methodId) + " " + method);
        switch (methodId) {
        case kPing:
            return "pong";
        case kAdd:
            // The count is tested first, so the argument is read when there is exactly one. A
            // refused call leaves the sum as it was.
            if (arguments.GetCount() != 1 || !IsNumber(ScriptArgument(arguments, 0)))
                return "error";
            sum += ToNumber(ScriptArgument(arguments, 0));
            return FormatScriptNumber(sum);
        default:
            return "error";
        }
    }

    static const ScriptMethodTable kMethods;
    mutable int tableAsked = 0;
    float sum = 0.0f;
    Lines calls;
};

// add and plus share an id, so just the method text passed along tells them apart.
const ScriptMethodTable AdderModule::kMethods = {{"ping", kPing}, {"add", kAdd}, {"plus", kAdd}};

}  // namespace

TEST(ScriptMethodTable, NamesToIds) {
    const struct {
        const char* name;
        int32_t id;
    } cases[] = {
        {"ping", AdderModule::kPing}, {"add", AdderModule::kAdd}, {"plus", AdderModule::kAdd},
        {"Ping", ScriptMethodTable::kUnknownMethod}, {"", ScriptMethodTable::kUnknownMethod},
        {"pingx", ScriptMethodTable::kUnknownMethod},
    };
    for (const auto& c : cases)
        EXPECT_EQ(AdderModule::kMethods.Find(c.name), c.id) << c.name;
}

TEST_F(ScriptFixture, ModuleAnswersByIdAndByName) {
    AdderModule adder(&engine);
    std::string two = "2";
    // The list holds a pointer to the string, which must therefore outlive the calls.
    NX_CPtrArray arguments(1);
    arguments.Add(&two);
    EXPECT_EQ(adder.Execute("plus", arguments), "2") << "by name through the table";
    EXPECT_EQ(adder.Execute("minus", arguments), "error");
    // The sum carries over from the direct call: 2 + 3 = 5.
    EXPECT_EQ(engine.ExecuteStatement("adder.add(3)"), "5");
    EXPECT_EQ(engine.ExecuteStatement("adder.nothing()"), "error");
    EXPECT_EQ(adder.calls, (Lines{"1 plus", "-1 minus", "1 add", "-1 nothing"}));
}

TEST_F(ScriptFixture, CallsResolveTheirMethodOnce) {
    AdderModule adder(&engine);
    engine.StartScriptThread("loop",
                             "create(\"Var\", \"i\", 0, \"local\");"
                             "while (<(i.get(), 100)) i.+=(1); adder.add(1); adder.ping(); end");
    engine.UpdateScripts();
    // i is 0 to 99 when the condition holds, so 100 passes add 1 each, and add plus ping make 200
    // calls, all within one UpdateScripts.
    EXPECT_EQ(adder.sum, 100.0f);
    EXPECT_EQ(adder.calls.size(), 200u);
    EXPECT_LE(adder.tableAsked, 2) << "each call site asks once, not on every pass";
}

TEST_F(ScriptFixture, ACallSiteFollowsItsObjectToAnotherClass) {
    // The same statement reaches a module, then a variable of the same name:
    // each answers by its own table.
    auto* adder = new AdderModule(&engine);
    ProbeObject obj(&engine, "obj");
    // The hook runs once per frame. Resetting the pointer makes the delete in the second frame a
    // harmless delete of null.
    obj.hook = [&] {
        delete adder;
        adder = nullptr;
        engine.ExecuteStatement("create(\"Var\", \"adder\", 7)");
        return std::string("ok");
    };
    // wait(1) ends the first frame's pass. The second pass meets the variable, whose table has no
    // add, so echo receives error instead of 1.
    engine.StartScriptThread("t", "while (true) obj.echo(adder.add(1)); obj.run(); wait(1); end");
    engine.UpdateScripts();
    engine.UpdateScripts();
    EXPECT_EQ(obj.calls, (Lines{"echo(1)", "run()", "echo(error)", "run()"}));
    EXPECT_EQ(engine.ExecuteStatement("adder.get()"), "7");
}

TEST_F(ScriptFixture, EveryKeywordHasAnEssentialsCommand) {
    const ScriptMethodTable* essentials = engine.GetEssentials()->Methods();
    ASSERT_NE(essentials, nullptr);
    // Recognising a keyword and finding its command are separate lookups, so a word added to one
    // needs its entry in the other.
    for (const char* keyword : {"create", "startThread", "delete", "wait", "exists", "exit", "!", "not", "&&", "and",
                                "||", "or", "xor", "setLogging", "endScript", "asCode", "asString", "asScore",
                                "asTime", "+", "-", "*", "/", "<", ">", "<=", ">=", "==", "!="}) {
        EXPECT_TRUE(IsKeyword(keyword)) << keyword;
        EXPECT_NE(essentials->Find(keyword), ScriptMethodTable::kUnknownMethod) << keyword;
    }
    EXPECT_NE(engine.GetMath()->Methods()->Find("atan2"), ScriptMethodTable::kUnknownMethod);
}
