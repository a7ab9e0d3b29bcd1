#include <gtest/gtest.h>

#include <string>

#include "engine/core/random.h"
#include "tests/script/script_fixture.h"

TEST_F(ScriptFixture, MathTable) {
    const struct {
        std::string statement;
        std::string result;
    } cases[] = {
        {"math.rnd(1)", "0"},
        {"math.rnd(0)", "0"},
        {"math.rnd()", "error"},
        {"math.rnd(1, 2, 3)", "error"},
        {"math.rnd(\"a\")", "error"},
        {"math.trunc(-2.7)", "-2"},
        {"math.floor(-2.7)", "-3"},
        {"math.ceil(2.1)", "3"},
        {"math.abs(-3)", "3"},
        {"math.length(3, 4)", "5"},
        {"math.length(1, 2, 2)", "3"},
        {"math.length(1)", "error"},
        {"math.length(1, 2, 3, 4)", "error"},
        {"math.pi()", "3.14159"},
        {"math.pi(\"ignored\", 1)", "3.14159"},
        {"math.toDeg(math.pi())", "180"},
        {"math.toRad(180)", "3.14159"},
        {"math.atan2(1, 0)", "1.5708"},
        {"math.atan(1)", "0.785398"},
        {"math.pow(2, 10)", "1024"},
        {"math.sqrt(2)", "1.41421"},
        {"math.mod(7, 3)", "1"},
        {"math.mod(-7, 3)", "-1"},
        {"math.sin(0)", "0"},
        {"math.cos(0)", "1"},
        {"math.tan(0)", "0"},
        {"math.sqrt(\"a\")", "error"},
        {"math.sin(1, 2)", "error"},
        {"math.atan2(1)", "error"},
        {"math.log(1)", "error"},
    };
    for (const auto& c : cases)
        EXPECT_EQ(engine.ExecuteStatement(c.statement), c.result) << c.statement;
}

TEST_F(ScriptFixture, MathRndDrawsFromTheGameGenerator) {
    SeedRand(77);
    const int32_t first = RandomInt(10);
    const int32_t second = 3 + RandomInt(4);
    SeedRand(77);
    EXPECT_EQ(engine.ExecuteStatement("math.rnd(10)"), std::to_string(first));
    EXPECT_EQ(engine.ExecuteStatement("math.rnd(3, 7)"), std::to_string(second));
    for (int i = 0; i < 200; ++i) {
        const int value = std::stoi(engine.ExecuteStatement("math.rnd(-2, 3.9)"));
        EXPECT_GE(value, -2);
        EXPECT_LT(value, 3) << "3.9 - -2 truncates to 5";
    }
    EXPECT_EQ(engine.ExecuteStatement("math.rnd(1e30, 2e30)").find("error"), std::string::npos)
        << "huge bounds are held in range, not undefined";
}
