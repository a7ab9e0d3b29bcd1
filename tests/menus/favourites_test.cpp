// "favorites.bin": what a file of any length gives, what a write leaves, and
// that a damaged file is kept aside before it is replaced.
#include <gtest/gtest.h>

#include <sys/stat.h>
#include <cerrno>

#include <cstring>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "engine/core/user_files.h"
#include "menus/favourites.h"
#include "platform/os/user_file.h"
#include "tests/support/temp_dir.h"

namespace {

// Runs CFavourites against a real file in a temporary folder. Bytes builds a file image: a
// four-byte version, eight bytes for each id in the machine's own byte order, then optional
// filler. The tests put such bytes on disk, call Read, Add or Remove with the path, and compare
// the ids in memory through List or the bytes on disk through File. Memory and disk are checked
// apart because a save can fail or be withheld after the list has already changed.
std::string Bytes(uint32_t version, std::initializer_list<uint64_t> ids, size_t extra = 0) {
    std::string bytes(4, '\0');
    std::memcpy(bytes.data(), &version, 4);
    for (uint64_t id : ids)
        bytes.append(reinterpret_cast<const char*>(&id), 8);
    bytes.append(extra, '\x5A');
    return bytes;
}

class FavouritesTest : public ::testing::Test {
protected:
    void Put(const std::string& bytes) { std::ofstream(path, std::ios::binary) << bytes; }
    std::string File(const std::string& name) const {
        std::ifstream in(name, std::ios::binary);
        return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
    }
    std::vector<uint64_t> List() const {
        std::vector<uint64_t> ids;
        for (int32_t i = 0; i < favourites.Count(); ++i)
            ids.push_back(favourites.At(i));
        return ids;
    }
    std::filesystem::file_time_type Stamp() const { return std::filesystem::last_write_time(path); }

    // Must stay above path, whose initializer uses it: members are initialised in the order they
    // are declared.
    TempDir temp;
    std::string path = temp / "favorites.bin";
    CFavourites favourites;
};

}  // namespace

TEST_F(FavouritesTest, FilesOfEveryLengthGiveTheirWholeRecords) {
    struct Case {
        const char* what;
        std::string bytes;
        std::vector<uint64_t> ids;
        bool damaged;
    };
    const std::string one = Bytes(1, {0x1122334455667788ull});
    // Whole files are 4 + 8n bytes long. Eleven bytes hold the version and seven bytes of an id,
    // so nothing is taken and the file is damaged; thirteen hold one id and a stray byte, so the
    // id is kept and the damage still reported. Another version also counts as damage but gives
    // its ids, while a repeated id is dropped without being damage.
    const Case cases[] = {
        {"0 bytes", "", {}, true},
        {"3 bytes", one.substr(0, 3), {}, true},
        {"4 bytes", one.substr(0, 4), {}, false},
        {"11 bytes", one.substr(0, 11), {}, true},
        {"12 bytes", one, {0x1122334455667788ull}, false},
        {"13 bytes", one + "x", {0x1122334455667788ull}, true},
        {"version 2", Bytes(2, {5, 6}), {5, 6}, true},
        {"version 0", Bytes(0, {5}), {5}, true},
        {"a repeated id", Bytes(1, {5, 6, 5}), {5, 6}, false},
    };
    for (const Case& c : cases) {
        Put(c.bytes);
        // One object reads all the cases in turn, so Read has to replace both the ids and the
        // damaged flag of the file before.
        favourites.Read(path);
        EXPECT_EQ(List(), c.ids) << c.what;
        EXPECT_EQ(favourites.Damaged(), c.damaged) << c.what;
    }
}

TEST_F(FavouritesTest, OnlyARegularFileBelowTheCapIsRead) {
    favourites.Read(temp / "missing.bin");
    EXPECT_EQ(favourites.Count(), 0);
    EXPECT_FALSE(favourites.Damaged());
    std::filesystem::create_directories(path);
    favourites.Read(path);
    EXPECT_EQ(favourites.Count(), 0) << "a folder";
    std::filesystem::remove(path);
    ASSERT_EQ(mkfifo(path.c_str(), 0600), 0);
    favourites.Read(path);  // a FIFO would block a reader that opened it
    EXPECT_EQ(favourites.Count(), 0);
    std::filesystem::remove(path);

    std::string full = Bytes(1, {});
    for (uint64_t id = 1; id <= uint64_t(kMaxFavourites); ++id)
        full.append(reinterpret_cast<const char*>(&id), 8);
    Put(full);
    favourites.Read(path);
    EXPECT_EQ(favourites.Count(), kMaxFavourites);
    EXPECT_FALSE(favourites.Damaged()) << "at the cap";
    favourites.Add(1u << 30, path);
    EXPECT_EQ(favourites.Count(), kMaxFavourites) << "a full list takes no more";

    // The second image loses its four-byte version, which leaves three ids, 24 bytes, behind the
    // full list.
    const std::string over = full + Bytes(1, {5, 6, 7}).substr(4);
    Put(over);
    favourites.Read(path);
    EXPECT_EQ(favourites.Count(), 0) << "over the cap no id is taken";
    EXPECT_TRUE(favourites.Damaged());
    favourites.Add(42, path);
    EXPECT_EQ(File(path + ".bad"), over) << "kept aside whole";
    EXPECT_EQ(File(path), Bytes(1, {42}));
}

TEST_F(FavouritesTest, AddAndRemoveWriteOnlyWhenTheListChanged) {
    favourites.Read(path);
    EXPECT_EQ(favourites.Count(), 0);
    EXPECT_FALSE(std::filesystem::exists(path));
    favourites.Add(77, path);
    EXPECT_EQ(File(path), Bytes(1, {77})) << "the first add writes version 1";
    // An id that needs more than 32 bits, so a write that kept half of it would show.
    favourites.Add(0xFFFFFFFF00000001ull, path);
    EXPECT_EQ(File(path), Bytes(1, {77, 0xFFFFFFFF00000001ull}));

    // A changed file tells whether a write happened.
    Put("marker");
    favourites.Add(77, path);
    EXPECT_EQ(File(path), "marker") << "an existing id is not added again";
    EXPECT_EQ(favourites.Count(), 2);
    favourites.Remove(5, path);
    EXPECT_EQ(File(path), "marker") << "removing an absent id writes nothing";

    // The list in memory is still 77 and the large id, so this write replaces the marker with real
    // contents and the removal then leaves the last two.
    favourites.Add(9, path);
    favourites.Remove(77, path);
    EXPECT_EQ(File(path), Bytes(1, {0xFFFFFFFF00000001ull, 9})) << "the others keep their order";
    favourites.Read(path);
    EXPECT_EQ(List(), (std::vector<uint64_t>{0xFFFFFFFF00000001ull, 9}));
}

TEST_F(FavouritesTest, ADamagedFileIsKeptAsideBeforeTheNextWriteReplacesIt) {
    const std::string newer = Bytes(2, {4, 5});
    Put(newer);
    favourites.Read(path);
    EXPECT_EQ(File(path), newer) << "reading changes nothing";
    favourites.Add(6, path);
    EXPECT_EQ(File(path + ".bad"), newer);
    // The ids read from the version 2 file are carried over, and the file is written back as
    // version 1.
    EXPECT_EQ(File(path), Bytes(1, {4, 5, 6}));
    favourites.Remove(4, path);
    EXPECT_EQ(File(path), Bytes(1, {5, 6}));
    EXPECT_FALSE(std::filesystem::exists(path + ".bad.2")) << "kept aside once";

    // When it cannot be kept aside (every name taken), it is not written over.
    Put(newer);
    favourites.Read(path);
    // The plain ".bad" name is still taken by the first half of the test; this loop fills the
    // numbered ones.
    for (int32_t n = 2; n <= kMaxFilesKeptAside; ++n)
        std::ofstream(path + ".bad." + std::to_string(n)) << "older";
    favourites.Add(8, path);
    EXPECT_EQ(File(path), newer);
    EXPECT_TRUE(favourites.Contains(8)) << "the list in memory stays as changed";
}

TEST_F(FavouritesTest, AFailingSaveLeavesTheOldFile) {
    favourites.Add(1, path);
    // The hook's nonzero result makes that step of the save fail, and 0 lets it go on. Failing at
    // the rename is the latest point at which the old file can still be expected whole.
    OsSetSaveFault([](OsSaveStep step, void*) { return step == OsSaveStep::Rename ? EIO : 0; });
    favourites.Add(2, path);
    // Taken back straight after the one save, because the hook is not part of the fixture and
    // would reach into later tests.
    OsSetSaveFault(nullptr);
    EXPECT_EQ(File(path), Bytes(1, {1}));
    EXPECT_EQ(favourites.Count(), 2);
}
