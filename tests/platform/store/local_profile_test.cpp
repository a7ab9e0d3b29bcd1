#include "platform/store/local_profile.h"

#include <cstdio>
#include <cstring>
#include <gtest/gtest.h>

#include "platform/os/files.h"
#include "tests/support/temp_dir.h"

namespace {

class LocalProfileTest : public ::testing::Test {
protected:
    TempDir home;
    ScopedEnv data{"XDG_DATA_HOME", home.path()};
};

TEST_F(LocalProfileTest, FirstUseMakesAProfileThatLaterRunsRead) {
    ScopedEnv user("USER", "ada");
    StoreLocalProfile first, again;
    std::string error;
    ASSERT_TRUE(StoreLoadLocalProfileNamed("default", first, error)) << error;
    EXPECT_NE(first.userId, 0u);
    EXPECT_EQ(first.name, "ada");
    EXPECT_EQ(first.path, home / "kelto-store/profiles/default");
    ASSERT_TRUE(StoreLoadLocalProfileNamed("default", again, error)) << error;
    EXPECT_EQ(again.userId, first.userId);
    EXPECT_EQ(again.name, "ada");
}

TEST_F(LocalProfileTest, TheEnvironmentChoosesTheProfileAndEachIsADifferentUser) {
    StoreLocalProfile standard, second;
    std::string error;
    ASSERT_TRUE(StoreLoadLocalProfile(standard, error)) << error;
    {
        ScopedEnv chosen("KELTO_STORE_PROFILE", "second");
        ASSERT_TRUE(StoreLoadLocalProfile(second, error)) << error;
    }
    EXPECT_EQ(standard.profileName, "default");
    EXPECT_EQ(second.profileName, "second");
    EXPECT_EQ(second.name, "second");
    EXPECT_NE(second.userId, standard.userId);
}

TEST_F(LocalProfileTest, UnusableProfileNamesAreRefused) {
    for (const std::string& name : std::vector<std::string>{"", "../escape", "a/b", ".hidden", "tab\tname", std::string(65, 'x')}) {
        StoreLocalProfile profile;
        std::string error;
        EXPECT_FALSE(StoreLoadLocalProfileNamed(name, profile, error)) << name;
        EXPECT_NE(error.find("not usable"), std::string::npos) << name;
    }
    EXPECT_FALSE(OsDirectoryExists(home / "escape"));
}

TEST_F(LocalProfileTest, ADamagedProfileIsReportedAndKept) {
    const char* damaged[] = {
        "id 0\nname x\n", "name x\n", "id 12\n", "id 12a\nname x\n", "id 99999999999999999999\nname x\n",
    };
    OsCreateDirectories(StoreProfileFolder());
    for (const char* text : damaged) {
        const std::string path = StoreProfileFolder() + "/bad";
        OsWriteFile(path, text, std::strlen(text));
        StoreLocalProfile profile;
        std::string error;
        EXPECT_FALSE(StoreLoadLocalProfileNamed("bad", profile, error)) << text;
        EXPECT_NE(error.find("damaged"), std::string::npos) << text;
        std::vector<uint8_t> bytes;
        ASSERT_TRUE(OsReadFile(path, bytes));
        EXPECT_EQ(std::string(bytes.begin(), bytes.end()), text) << "never replaced";
    }
}

TEST_F(LocalProfileTest, NamesAreCutToTheStoreLengthAndCarriageReturnsIgnored) {
    OsCreateDirectories(StoreProfileFolder());
    const std::string text = "id 18446744073709551615\r\nname " + std::string(40, 'n') + "\r\n";
    OsWriteFile(StoreProfileFolder() + "/long", text.data(), text.size());
    StoreLocalProfile profile;
    std::string error;
    ASSERT_TRUE(StoreLoadLocalProfileNamed("long", profile, error)) << error;
    EXPECT_EQ(profile.userId, UINT64_MAX);
    EXPECT_EQ(profile.name, std::string(31, 'n'));
}

}  // namespace
