// A statement whose answer runs again as a statement recurses until the
// nesting limit stops it; the log names that limit, not the work limit.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "tests/script/script_fixture.h"

namespace {

bool EndsWith(const std::string& text, const std::string& tail) {
    return text.size() >= tail.size() && text.compare(text.size() - tail.size(), tail.size(), tail) == 0;
}

class NestingLimitTest : public ScriptFixture {};

TEST_F(NestingLimitTest, ADeepRecursionStopsWithTheNestingLimitsNote) {
    engine.SetLogging(1);
    ProbeObject obj(&engine, "obj");
    obj.answers["self"] = "obj.self()";
    ClearLog();
    EXPECT_EQ(engine.ExecuteStatement("obj.self()"), "error");
    const std::vector<std::string> lines = LogLines();
    int nesting = 0;
    int work = 0;
    for (const std::string& line : lines) {
        nesting += EndsWith(line, " (nesting limit reached)") ? 1 : 0;
        work += EndsWith(line, " (work limit reached)") ? 1 : 0;
    }
    EXPECT_EQ(nesting, 1) << "one statement met the limit";
    EXPECT_EQ(work, 0) << "a recursion this narrow stays within its work";
}

}  // namespace
