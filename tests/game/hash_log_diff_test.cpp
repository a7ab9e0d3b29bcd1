// How the lockstep harness names where two runs' hash logs part.
#include <gtest/gtest.h>

#include "tests/support/hash_log_diff.h"

namespace {

// How the harness names where two runs part.
TEST(LockstepDeterminismReport, NamesTheFirstFrameAndObjectWhereTwoLogsPart) {
    struct Case {
        const char* name;
        const char* a;
        const char* b;
        bool found;
        const char* frame;
    };
    const Case lines[] = {
        {"equal", "1 aa\n2 bb\n", "1 aa\n2 bb\n", false, ""},
        {"second frame", "1 aa\n2 bb\n3 cc\n", "1 aa\n2 bx\n3 cc\n", true, "2"},
        {"one log ends early", "1 aa\n2 bb\n", "1 aa\n", true, "2"},
        {"both empty", "", "", false, ""},
    };
    for (const Case& c : lines) {
        SCOPED_TRACE(c.name);
        const HashLogDifference difference = FirstDifferentLine(c.a, c.b);
        EXPECT_EQ(difference.found, c.found);
        EXPECT_EQ(difference.frame, c.frame);
    }

    struct DetailCase {
        const char* name;
        const char* a;
        const char* b;
        const char* expected;
    };
    const DetailCase details[] = {
        {"equal", "frame 1 a\nunit 0\t11\n", "frame 1 a\nunit 0\t11\n", ""},
        {"an object's hash", "frame 1 a\nunit 0\t11\nframe 2 b\nlevel\t5\nunit 0\t12\n",
         "frame 1 a\nunit 0\t11\nframe 2 c\nlevel\t5\nunit 0\t13\n", "frame 2: unit 0 12 against 13"},
        {"an object missing", "frame 7 a\nlevel\t5\nelement 3\t1\nunit 0\t2\n", "frame 7 a\nlevel\t5\nunit 0\t2\n",
         "frame 7: element 3 only in one run"},
        {"a run ends", "frame 1 a\nlevel\t5\n", "frame 1 a\n", "frame 1: one run ends here"},
    };
    for (const DetailCase& c : details) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(FirstDifferingObject(c.a, c.b), c.expected);
    }
}

}  // namespace
