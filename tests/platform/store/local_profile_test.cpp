/*
 * Loads local profiles from a temporary data folder and checks what ends up on disk and in the
 * returned profile. XDG_DATA_HOME leads to a new folder for each test, so the first load of a name
 * makes a profile and a second load shows what the first one left behind. Damage to a profile or
 * to its secret key does not stop the load: it returns true and tells the story in the profile's
 * notice. In these tests an unusable name is what makes it return false, with the reason in error.
 * The key tests build on this by breaking files between two loads and comparing ids, keys, modes
 * and bytes.
 */
#include "platform/store/local_profile.h"

#include <cstdio>
#include <cstring>
#include <gtest/gtest.h>

#include <functional>
#include <sys/stat.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>

#include "platform/os/files.h"
#include "tests/support/file_bytes.h"
#include "tests/support/temp_dir.h"

namespace {

class LocalProfileTest : public ::testing::Test {
protected:
    // Must stay above data, whose initializer takes this folder's path. Members are built from top
    // to bottom and destroyed in reverse, so the folder outlives the variable that points to it.
    TempDir home;
    ScopedEnv data{"XDG_DATA_HOME", home.path()};
};

TEST_F(LocalProfileTest, FirstUseMakesAProfileThatLaterRunsRead) {
    ScopedEnv user("USER", "ada");
    StoreLocalProfile first, again;
    std::string error;
    ASSERT_TRUE(StoreLoadLocalProfileNamed("default", first, error)) << error;
    EXPECT_NE(first.userId, 0u);
    // The default profile takes its player name from USER. A profile chosen by another name is
    // called after itself, as the next test shows with "second".
    EXPECT_EQ(first.name, "ada");
    EXPECT_EQ(first.path, home / "kelto-store/profiles/default");
    ASSERT_TRUE(StoreLoadLocalProfileNamed("default", again, error)) << error;
    EXPECT_EQ(again.userId, first.userId);
    EXPECT_EQ(again.name, "ada");
}

TEST_F(LocalProfileTest, TheEnvironmentChoosesTheProfileAndEachIsADifferentUser) {
    StoreLocalProfile standard, second;
    std::string error;
    // Counts on the surrounding environment not naming another profile. Without
    // KELTO_STORE_PROFILE the load falls back to "default".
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
    // An empty name, a way out of the folder, a separator, a leading dot, a control character and
    // 65 characters. The folder of profiles also holds .keys, so a leading dot would let a profile
    // name meet the store's own entries.
    for (const std::string& name : std::vector<std::string>{"", "../escape", "a/b", ".hidden", "tab\tname", std::string(65, 'x')}) {
        StoreLocalProfile profile;
        std::string error;
        EXPECT_FALSE(StoreLoadLocalProfileNamed(name, profile, error)) << name;
        EXPECT_NE(error.find("not usable"), std::string::npos) << name;
    }
    EXPECT_FALSE(OsDirectoryExists(home / "escape"));
}

TEST_F(LocalProfileTest, ADamagedProfileIsKeptAsideNamedAndMadeAnew) {
    // An id of zero, no id, no name, a letter after the digits, an id too large and an empty file.
    // The long id has 20 nines, while the largest 64-bit value is 18446744073709551615, so it must
    // count as damage and not wrap round to some other user.
    const char* damaged[] = {
        "id 0\nname x\n", "name x\n", "id 12\n", "id 12a\nname x\n", "id 99999999999999999999\nname x\n", "",
    };
    // The damaged file is written before any load has run, so the folder has to be made here.
    OsCreateDirectories(StoreProfileFolder());
    const std::string path = StoreProfileFolder() + "/bad";
    for (const char* text : damaged) {
        SCOPED_TRACE(text);
        // Takes away the copy kept in the round before, so that the .bad file read below can only
        // come from this round.
        std::filesystem::remove(path + ".bad");
        OsWriteFile(path, text, std::strlen(text));
        StoreLocalProfile profile;
        std::string error;
        ASSERT_TRUE(StoreLoadLocalProfileNamed("bad", profile, error)) << error << ": the start goes on";
        EXPECT_NE(profile.userId, 0u);
        EXPECT_EQ(profile.name, "bad");
        EXPECT_NE(profile.notice.find(path + " was damaged; it was kept as " + path + ".bad"), std::string::npos)
            << profile.notice;
        EXPECT_EQ(ReadText(path + ".bad"), text) << "kept whole";
        // The first load has written a good file in place of the damaged one. The second finds the
        // same id and has nothing to report, so a player is told of the damage once.
        StoreLocalProfile again;
        ASSERT_TRUE(StoreLoadLocalProfileNamed("bad", again, error)) << error;
        EXPECT_EQ(again.userId, profile.userId) << "the new profile stays";
        EXPECT_TRUE(again.notice.empty());
    }
    // A folder or a dangling link in its place is no profile either.
    for (const bool folder : {true, false}) {
        // The round with the folder leaves a folder under the .bad name, and the rounds before
        // leave a profile at the path itself. remove_all clears either kind and does not mind a
        // missing one.
        std::filesystem::remove_all(path + ".bad");
        std::filesystem::remove_all(path);
        if (folder)
            std::filesystem::create_directories(path);
        else
            std::filesystem::create_symlink(path + ".gone", path);
        StoreLocalProfile profile;
        std::string error;
        ASSERT_TRUE(StoreLoadLocalProfileNamed("bad", profile, error)) << error;
        // The link moved aside still points to nothing. The check holds because the path kind
        // tells of the link itself and not of its absent target.
        EXPECT_NE(OsGetPathKind(path + ".bad"), OsPathKind::Missing) << "kept aside";
        EXPECT_NE(profile.notice.find("was damaged"), std::string::npos);
    }
}

TEST_F(LocalProfileTest, NamesAreCutToTheStoreLengthAndCarriageReturnsIgnored) {
    OsCreateDirectories(StoreProfileFolder());
    // The id is 2^64 - 1, the largest that still fits. Of the 40 letters 31 remain, and the
    // carriage return at the end of each line may reach neither the number nor the name.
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
    // A profile written by hand, without a key beside it. The stream is a temporary, closed at the
    // end of the statement, so the whole text is on disk before the load reads it.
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
    // st_mode holds the file type as well, so the mask 0777 leaves just the permission bits. The
    // key may be read and written by its owner alone (0600), and its folder entered by him alone
    // (0700).
    struct stat info;
    ASSERT_EQ(stat(old.keyPath.c_str(), &info), 0);
    EXPECT_EQ(info.st_mode & 0777, 0600u);
    ASSERT_EQ(stat((folder + "/.keys").c_str(), &info), 0);
    EXPECT_EQ(info.st_mode & 0777, 0700u);
    // A round trip: the public key derived from the stored secret must accept what that secret
    // signed over the same nonce and numbers.
    LobbyNonce nonce{};
    nonce[5] = 9;
    EXPECT_TRUE(VerifyLobbyLogOn(LobbyPublicKeyOf(old.secretKey), nonce, 77, 3,
                                 SignLobbyLogOn(old.secretKey, nonce, 77, 3)))
        << "a working key pair";
}

// A key others may read, or one reached through a link, is refused with what
// to do, and nothing is changed: neither its mode nor a link's target. The
// game starts all the same, without the lobby service.
TEST_F(LocalProfileTest, ALooseOrLinkedKeyIsRefusedAndLeftAsItIs) {
    StoreLocalProfile made;
    std::string error;
    ASSERT_TRUE(StoreLoadLocalProfileNamed("p", made, error)) << error;
    const std::string keys = home / "kelto-store/profiles/.keys";
    const std::string elsewhere = home / "elsewhere";
    // The link's target is a true copy of the key, so the linked case cannot be refused for its
    // content. Its mode 0644 would show a load that tightened permissions through the link.
    std::ofstream(elsewhere, std::ios::binary) << ReadText(made.keyPath);
    chmod(elsewhere.c_str(), 0644);
    // Each case breaks the key's place and then mends it, so the next one starts from a good
    // state. The text in said must appear in the notice.
    const struct {
        const char* name;
        std::function<void()> damage, mend;
        const char* said;
    } cases[] = {
        {"a loose file", [&] { chmod(made.keyPath.c_str(), 0640); }, [&] { chmod(made.keyPath.c_str(), 0600); },
         "chmod 600"},
        {"a loose folder", [&] { chmod(keys.c_str(), 0755); }, [&] { chmod(keys.c_str(), 0700); }, "chmod 700"},
        {"a linked file",
         [&] {
             // The real key steps aside first, because symlink fails when the name is taken.
             // Mending renames it back over the link, which replaces the link and leaves its
             // target alone.
             std::rename(made.keyPath.c_str(), (made.keyPath + ".kept").c_str());
             ASSERT_EQ(symlink(elsewhere.c_str(), made.keyPath.c_str()), 0);
         },
         [&] { std::rename((made.keyPath + ".kept").c_str(), made.keyPath.c_str()); }, "a link?"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        c.damage();
        StoreLocalProfile profile;
        error.clear();
        ASSERT_TRUE(StoreLoadLocalProfileNamed("p", profile, error)) << error << ": the start goes on";
        EXPECT_TRUE(profile.keyUnusable);
        EXPECT_NE(profile.notice.find(c.said), std::string::npos) << profile.notice;
        struct stat info {};
        ASSERT_EQ(stat(elsewhere.c_str(), &info), 0);
        EXPECT_EQ(info.st_mode & 0777, 0644u) << "a link's target is never changed";
        c.mend();
        // Getting the very first key back shows that the refusal neither rewrote nor replaced it.
        StoreLocalProfile mended;
        ASSERT_TRUE(StoreLoadLocalProfileNamed("p", mended, error)) << error;
        EXPECT_FALSE(mended.keyUnusable);
        EXPECT_EQ(mended.secretKey, made.secretKey);
    }
}

TEST_F(LocalProfileTest, ADamagedKeyIsNamedLeftAsItIsAndNeverReplaced) {
    StoreLocalProfile profile;
    std::string error;
    ASSERT_TRUE(StoreLoadLocalProfileNamed("p", profile, error)) << error;
    const std::string text = ReadText(profile.keyPath);
    // Each case spoils one property of the good text. "zz" takes the place of bytes 20 and 21, so
    // the length stays the same. The mismatch case changes a single digit near the end, '0' to '1'
    // or anything else to '0', so the form stays right and only the comparison of the halves can
    // find it.
    const struct {
        const char* name;
        std::string bytes;
    } cases[] = {
        {"cut short", text.substr(0, text.size() - 3)},
        {"not hex", text.substr(0, 20) + "zz" + text.substr(22)},
        {"halves that do not match", text.substr(0, text.size() - 3) + (text[text.size() - 3] == '0' ? "1" : "0") +
                                         text.substr(text.size() - 2)},
        {"no head", text.substr(12)},
        {"empty", ""},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // Truncating an existing file keeps its mode, so the key is refused here for its content
        // and not for loose permissions.
        std::ofstream(profile.keyPath, std::ios::binary | std::ios::trunc) << c.bytes;
        StoreLocalProfile damaged;
        ASSERT_TRUE(StoreLoadLocalProfileNamed("p", damaged, error)) << error << ": the start goes on";
        // The id comes from the profile file, which is untouched; a broken key does not turn the
        // player into somebody else.
        EXPECT_EQ(damaged.userId, profile.userId) << "the same player";
        EXPECT_TRUE(damaged.keyUnusable);
        EXPECT_NE(damaged.notice.find("The store key " + profile.keyPath + " cannot be used"), std::string::npos)
            << damaged.notice;
        EXPECT_NE(damaged.notice.find("would refuse a new key"), std::string::npos) << damaged.notice;
        EXPECT_EQ(ReadText(profile.keyPath), c.bytes) << "left for its owner to mend";
    }
}

TEST_F(LocalProfileTest, AServiceLineNamesTheLobbyServiceOfTheNetwork) {
    const std::string folder = home / "kelto-store/profiles";
    ASSERT_TRUE(OsCreateDirectories(folder));
    // The service line ends in a carriage return and a newline, and neither may become part of the
    // address. A profile the store makes by itself has no such line and gives an empty service.
    std::ofstream(folder + "/net", std::ios::binary) << "id 5\nname Net\nservice 192.0.2.1:47610\r\n";
    StoreLocalProfile profile, plain;
    std::string error;
    ASSERT_TRUE(StoreLoadLocalProfileNamed("net", profile, error)) << error;
    EXPECT_EQ(profile.service, "192.0.2.1:47610");
    ASSERT_TRUE(StoreLoadLocalProfileNamed("plain", plain, error)) << error;
    EXPECT_EQ(plain.service, "");
}

}  // namespace
