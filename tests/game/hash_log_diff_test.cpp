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
    // A line is a frame number and that frame's hash, and the number alone is reported. When one
    // log is shorter, the frame named is the first that only the longer log has: 2 in the third
    // case.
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
    // Under each frame line stand its objects, a name and a hash parted by a tab. In the second
    // case level agrees and is passed over, so unit 0 is named. In the third the frame hashes are
    // equal, yet the missing object is still found, and element 3 is not matched against the unit
    // 0 that stands in its place.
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

// Unrun passes are passed over; a pause that only one run has after the
// level's first frame ends the comparison, as the generator then parts by
// design; before that frame each run's generator is still its own.
TEST(LockstepDeterminismReport, ComparesOnlyTheFramesBothRunsRan) {
    struct Case {
        const char* name;
        const char* a;
        const char* b;
        const char* differs;  // the frame named, "" none
        // Counts the frames that both runs ran and that agree; the frame that differs is not
        // counted.
        size_t compared;
        const char* pausedApartAt;
    };
    // In "paused apart" frames 0 and 1 are compared, then the pause at 1 that only one run has
    // ends the work, so cc against cx at frame 2 is not reported. In "paused longer" the first
    // pause is matched and the second ends it. In the last case the stalled mark is skipped, which
    // leaves frame 1 in one run only.
    const Case cases[] = {
        {"stalls anywhere", "0 aa\n1 bb\n1 stalled\n1 stalled\n2 cc\n", "0 aa\n0 stalled\n1 bb\n2 cc\n", "", 3, ""},
        {"paused before the first frame", "0 paused\n0 paused\n0 aa\n1 bb\n", "0 aa\n1 bb\n", "", 2, ""},
        {"paused alike", "0 aa\n0 paused\n1 bb\n", "0 aa\n0 paused\n1 bb\n", "", 2, ""},
        {"paused apart", "0 aa\n1 bb\n1 paused\n2 cc\n", "0 aa\n1 bb\n2 cx\n", "", 2, "1"},
        {"paused longer", "0 aa\n0 paused\n0 paused\n1 cc\n", "0 aa\n0 paused\n1 cx\n", "", 1, "0"},
        {"a ran frame differs", "0 aa\n0 stalled\n1 bb\n", "0 aa\n1 bx\n", "1", 1, ""},
        {"one run ends early", "0 aa\n1 bb\n", "0 aa\n0 stalled\n", "1", 1, ""},
        {"a mark is not a frame", "0 aa\n1 stalled\n", "0 aa\n1 bb\n", "1", 1, ""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const RanFrameComparison comparison = CompareRanFrames(c.a, c.b);
        EXPECT_EQ(comparison.difference.found, *c.differs != 0);
        EXPECT_EQ(comparison.difference.frame, c.differs);
        EXPECT_EQ(comparison.comparedFrames, c.compared);
        EXPECT_EQ(comparison.pausedApartAt, c.pausedApartAt);
        // The description must agree with the comparison: runs that part only by a pause give no
        // text, as equal runs do.
        EXPECT_EQ(DescribeRunDifference(c.a, c.b, "", "").empty(), *c.differs == 0);
    }
}

}  // namespace
