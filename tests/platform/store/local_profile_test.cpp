#include "platform/store/local_profile.h"

#include <cstdio>
#include <cstring>
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <fstream>

#include "platform/os/files.h"
#include "tests/support/file_bytes.h"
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

// The key: made at first use from the random source, in a folder only its
// owner enters, read back the same; a profile from before keys gets one.
TEST_F(LocalProfileTest, EachProfileHasItsOwnPrivateKeyAndAnOldProfileGetsOneAtItsNextStart) {
    const std::string folder = home / "kelto-store/profiles";
    ASSERT_TRUE(OsCreateDirectories(folder));
    std::ofstream(folder + "/old", std::ios::binary) << "id 77\nname Old\n";
    StoreLocalProfile old, fresh, again;
    std::string error;
    ASSERT_TRUE(StoreLoadLocalProfileNamed("old", old, error)) << error;
    EXPECT_EQ(old.userId, 77u) << "the old profile keeps its id";
    EXPECT_EQ(old.keyPath, folder + "/.keys/old");
    ASSERT_TRUE(StoreLoadLocalProfileNamed("fresh", fresh, error)) << error;
    ASSERT_TRUE(StoreLoadLocalProfileNamed("old", again, error)) << error;
    EXPECT_EQ(again.secretKey, old.secretKey) << "read back, not made anew";
    EXPECT_NE(fresh.secretKey, old.secretKey);
    EXPECT_NE(old.secretKey, LobbySecretKey{});
    struct stat info;
    ASSERT_EQ(stat(old.keyPath.c_str(), &info), 0);
    EXPECT_EQ(info.st_mode & 0777, 0600u);
    ASSERT_EQ(stat((folder + "/.keys").c_str(), &info), 0);
    EXPECT_EQ(info.st_mode & 0777, 0700u);
    LobbyNonce nonce{};
    nonce[5] = 9;
    EXPECT_TRUE(VerifyLobbyLogOn(LobbyPublicKeyOf(old.secretKey), nonce, 77, 3,
                                 SignLobbyLogOn(old.secretKey, nonce, 77, 3)))
        << "a working key pair";
}

TEST_F(LocalProfileTest, ADamagedKeyIsReportedAndLeftAsItIs) {
    StoreLocalProfile profile;
    std::string error;
    ASSERT_TRUE(StoreLoadLocalProfileNamed("p", profile, error)) << error;
    const std::string text = ReadText(profile.keyPath);
    const struct {
        const char* name;
        std::string bytes;
    } cases[] = {
        {"cut short", text.substr(0, text.size() - 3)},
        {"not hex", text.substr(0, 20) + "zz" + text.substr(22)},
        {"halves that do not match", text.substr(0, text.size() - 3) + (text[text.size() - 3] == '0' ? "1" : "0") +
                                         text.substr(text.size() - 2)},
        {"no head", text.substr(12)},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        std::ofstream(profile.keyPath, std::ios::binary | std::ios::trunc) << c.bytes;
        StoreLocalProfile damaged;
        EXPECT_FALSE(StoreLoadLocalProfileNamed("p", damaged, error));
        EXPECT_NE(error.find("is damaged"), std::string::npos) << error;
        EXPECT_EQ(ReadText(profile.keyPath), c.bytes) << "left for its owner to mend";
    }
}

TEST_F(LocalProfileTest, AServiceLineNamesTheLobbyServiceOfTheNetwork) {
    const std::string folder = home / "kelto-store/profiles";
    ASSERT_TRUE(OsCreateDirectories(folder));
    std::ofstream(folder + "/net", std::ios::binary) << "id 5\nname Net\nservice 192.0.2.1:47610\r\n";
    StoreLocalProfile profile, plain;
    std::string error;
    ASSERT_TRUE(StoreLoadLocalProfileNamed("net", profile, error)) << error;
    EXPECT_EQ(profile.service, "192.0.2.1:47610");
    ASSERT_TRUE(StoreLoadLocalProfileNamed("plain", plain, error)) << error;
    EXPECT_EQ(plain.service, "");
}

}  // namespace
