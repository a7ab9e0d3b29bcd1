/*
 * Exercises a per-user achievement file through a fixture that opens a store on a folder in a
 * temporary directory. The tests call Set and then Store, and compare the whole file text, so
 * order and header count too. Trouble is expected to come back as a false result, as a note from
 * TakeNote, or as both.
 */
#include "platform/store/local/local_achievements.h"

#include <gtest/gtest.h>

#include <string>

#include "platform/os/file_aside.h"
#include "platform/os/files.h"
#include "platform/os/user_file.h"
#include "tests/support/file_bytes.h"
#include "tests/support/save_count.h"
#include "tests/support/temp_dir.h"

namespace {

class LocalAchievementsTest : public ::testing::Test {
protected:
    // Must stay above folder, whose initializer uses it: members are initialized in the order they
    // are declared.
    TempDir home;
    std::string folder = home / "achievements";
    LocalAchievements store;
    void SetUp() override { store.Open(folder, 0x1234); }
    std::string FileText() { return ReadText(store.FilePath()); }
};

TEST_F(LocalAchievementsTest, TheThirtyNamesNeedNoRequestAndOtherNamesAreRefused) {
    struct Case {
        const char* name;
        int32_t index;
    };
    const Case cases[] = {{"Achv00", 0},  {"Achv29", 29}, {"Achv07", 7},   {"Achv30", -1}, {"Achv7", -1},
                          {"achv01", -1}, {"Achv1x", -1}, {"Achv010", -1}, {"", -1},       {nullptr, -1}};
    for (const Case& c : cases) {
        EXPECT_EQ(LocalAchievementIndex(c.name), c.index) << (c.name ? c.name : "null");
        EXPECT_EQ(store.Set(c.name), c.index >= 0) << (c.name ? c.name : "null");
    }
    EXPECT_TRUE(store.Store());
    // Set took 00, 29, 07 in that order, yet the file lists them by index, and the seven refused
    // names left no line.
    EXPECT_EQ(FileText(), "kelto-achievements 1\nAchv00\nAchv07\nAchv29\n");
}

TEST_F(LocalAchievementsTest, OneSetTwiceIsStoredOnceAndAFailedWriteIsWrittenByTheNextStore) {
    SaveCount watch;
    EXPECT_TRUE(store.Set("Achv05"));
    EXPECT_TRUE(store.Store());
    EXPECT_EQ(watch.begun, 1);
    EXPECT_TRUE(store.Set("Achv05")) << "already set: true";
    EXPECT_TRUE(store.Store());
    EXPECT_EQ(watch.begun, 1) << "nothing changed, nothing written";

    watch.fail = true;
    EXPECT_TRUE(store.Set("Achv06"));
    EXPECT_FALSE(store.Store());
    std::string note;
    EXPECT_TRUE(store.TakeNote(note));
    EXPECT_NE(note.find("could not be saved"), std::string::npos) << note;
    watch.fail = false;
    // No Set comes between the failed Store and this one, so Achv06 has to have stayed pending.
    EXPECT_TRUE(store.Store());
    EXPECT_EQ(FileText(), "kelto-achievements 1\nAchv05\nAchv06\n");

    LocalAchievements later;  // the next run reads what was stored
    later.Open(folder, 0x1234);
    EXPECT_TRUE(later.Set("Achv01"));
    EXPECT_TRUE(later.IsSet(5));
    EXPECT_TRUE(later.IsSet(6));
}

TEST_F(LocalAchievementsTest, TwoProcessesOfOneUserMergeTheirAchievements) {
    // Both stores are open before either writes, so the second Store must take in Achv01 from the
    // file instead of writing over it.
    LocalAchievements other;
    other.Open(folder, 0x1234);
    EXPECT_TRUE(store.Set("Achv01"));
    EXPECT_TRUE(other.Set("Achv02"));
    EXPECT_TRUE(store.Store());
    EXPECT_TRUE(other.Store());
    EXPECT_EQ(FileText(), "kelto-achievements 1\nAchv01\nAchv02\n");
}

TEST_F(LocalAchievementsTest, ADamagedFileIsKeptAsideNeverReplaced) {
    ASSERT_TRUE(OsCreateDirectories(folder));
    // Achv99 lies past the last index, 29, and spoils the whole file: the valid Achv01 beside it
    // is not carried over either.
    const std::string damaged = "kelto-achievements 1\nAchv01\nAchv99\n";
    ASSERT_EQ(OsSaveFile(store.FilePath(), damaged.data(), damaged.size()), OsSaveResult::Written);
    EXPECT_TRUE(store.Set("Achv03"));
    EXPECT_TRUE(store.Store());
    EXPECT_EQ(ReadText(store.FilePath() + ".bad"), damaged);
    EXPECT_EQ(FileText(), "kelto-achievements 1\nAchv03\n");
    std::string note;
    EXPECT_TRUE(store.TakeNote(note));
    EXPECT_NE(note.find("kept as"), std::string::npos) << note;

    // A damaged file that cannot be moved (every aside name taken) blocks the user's achievements.
    LocalAchievements blocked;
    blocked.Open(folder, 0x99);
    ASSERT_EQ(OsSaveFile(blocked.FilePath(), "junk", 4), OsSaveResult::Written);
    // Directories take up the aside names: n = 1 gives ".bad", n = 2 gives ".bad.2", up to the
    // limit.
    for (int32_t n = 1; n <= kOsMaxFilesKeptAside; ++n)
        ASSERT_TRUE(OsCreateDirectories(blocked.FilePath() + (n == 1 ? ".bad" : ".bad." + std::to_string(n))));
    EXPECT_FALSE(blocked.Set("Achv03"));
    EXPECT_FALSE(blocked.Store());
    EXPECT_EQ(ReadText(blocked.FilePath()), "junk") << "never replaced";
}

}  // namespace
