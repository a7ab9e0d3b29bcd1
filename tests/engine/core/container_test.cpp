/*
 * Packs files into containers, reads entries back through part files and unpacks whole containers,
 * checking the bytes, the files left on disk and the log. A container is a run of index records
 * closed by an end record, then the scrambled data, then a checksum. Adding files collects them in
 * the work folder until WriteContainer puts them in one file. For bad indexes and names, the
 * fixture forges containers with a right checksum, so the refusal must come from the later checks.
 * Everything happens in a temporary folder that also receives the log.
 */
#include "engine/core/container.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <cerrno>
#include <chrono>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <tuple>
#include <vector>

#include "engine/core/crc32.h"
#include "engine/core/folders.h"
#include "platform/os/files.h"
#include "platform/os/user_file.h"
#include "tests/support/file_bytes.h"
#include "tests/support/temp_dir.h"

namespace {


void WriteAll(const std::string& path, const Bytes& bytes) {
    OsCreateDirectories(std::filesystem::path(path).parent_path().string());
    // A failed ASSERT leaves only this helper; the test itself is marked as failed but goes on.
    ASSERT_TRUE(OsWriteFile(path, bytes.data(), bytes.size()));
}

// Every regular file below a folder, by relative path with '/'.
std::vector<std::string> FilesBelow(const std::string& folder) {
    std::vector<std::string> found;
    std::error_code error;
    if (!std::filesystem::exists(folder, error))
        return found;
    for (const auto& entry : std::filesystem::recursive_directory_iterator(folder))
        if (entry.is_regular_file())
            found.push_back(std::filesystem::relative(entry.path(), folder).string());
    // Directory iteration has no fixed order, so the list is sorted to be comparable. A folder
    // that does not exist gives an empty list.
    std::sort(found.begin(), found.end());
    return found;
}

class ContainerTest : public ::testing::Test {
protected:
    void SetUp() override {
        // The engine folders are set outside the fixture object, so TearDown sets them again and
        // later tests do not keep pointing into this test's folder. The log is looked for in the
        // first of the two.
        SetEngineFolders(dir.path(), dir / "data");
        OsCreateDirectories(dir / "work");
        OsCreateDirectories(dir / "source");
    }
    void TearDown() override { SetEngineFolders("", ""); }

    std::string Log() { return ReadText(dir / "log.txt"); }

    // Adds source files (relative names with "\") and writes the container.
    void Pack(CContainer& container, const std::vector<std::pair<std::string, Bytes>>& files,
              const std::string& path) {
        for (const auto& [name, bytes] : files) {
            WriteAll(OsJoinPath(dir / "source", name), bytes);
            // The zero fill supplies the terminator, so a name must be shorter than
            // kContainerNameLength.
            char buffer[kContainerNameLength] = {};
            std::memcpy(buffer, name.data(), name.size());
            ASSERT_EQ(container.AddFile(dir / "source/", buffer), 1) << name;
        }
        // The files added above stay pending until this succeeds, so one container object can pack
        // several times.
        ASSERT_EQ(container.WriteContainer(path), 1);
    }

    Bytes Read(CContainer& container, const std::string& path, const std::string& entry) {
        // ReadContainer returns the path of a part file holding the entry. Its content is what the
        // tests compare, and the part stays in the work folder until it is deleted.
        return ReadAll(container.ReadContainer(path, entry.c_str()));
    }

    // Sums the key adds at positions 0..999, learnt from data that is known to
    // be zero, so tests can forge containers that the writer would refuse.
    std::array<uint8_t, 1000> LearnSums() {
        CContainer container(dir / "learn");
        OsCreateDirectories(dir / "learn");
        // Scrambling adds a sum to each byte, so a stored zero is the sum itself. The data starts
        // after two records, the one for the file and the end record.
        WriteAll(dir / "learn/zeros", Bytes(1000, 0));
        EXPECT_EQ(container.AddFile(dir / "learn/", "zeros"), 1);
        EXPECT_EQ(container.WriteContainer(dir / "learn.rcf"), 1);
        const Bytes stored = ReadAll(dir / "learn.rcf");
        std::array<uint8_t, 1000> sums{};
        for (size_t p = 0; p < 1000; ++p)
            sums[p] = stored[2 * kContainerRecordLength + p];
        return sums;
    }

    // A container file from plain index records (name, offset, size) and data,
    // scrambled and closed with a right checksum.
    Bytes Forge(const std::vector<std::tuple<std::string, uint32_t, uint32_t>>& records, const Bytes& data,
                bool endRecord = true) {
        const auto sums = LearnSums();
        Bytes file;
        // Each field starts again at key position 0 and the sums repeat after 1000 bytes. The data
        // passes through here as one field, so it has to fit in one scrambling block.
        auto field = [&](Bytes plain) {
            for (size_t p = 0; p < plain.size(); ++p)
                plain[p] = uint8_t(plain[p] + sums[p % 1000]);
            file.insert(file.end(), plain.begin(), plain.end());
        };
        auto name = [&](const std::string& text) {
            // The name is padded with zeros to its full length before scrambling, so the padding
            // is scrambled too.
            Bytes block(kContainerNameLength, 0);
            std::memcpy(block.data(), text.data(), std::min(text.size(), block.size()));
            field(block);
        };
        // Offset and size are separate fields, low byte first, so each of them uses the sums of
        // positions 0 to 3.
        auto word = [&](uint32_t v) { field({uint8_t(v), uint8_t(v >> 8), uint8_t(v >> 16), uint8_t(v >> 24)}); };
        for (const auto& [text, offset, size] : records) {
            name(text);
            word(offset);
            word(size);
        }
        // The end record has a scrambled name like any other, but its last eight bytes are plain
        // zeros. Leaving it out gives an index with no end.
        if (endRecord) {
            name("LASTENTRY");
            file.insert(file.end(), 8, 0);
        }
        field(data);
        // The checksum covers index and data as stored, after scrambling, and is itself appended
        // unscrambled, low byte first.
        const uint32_t crc = [&] {
            CCrc32 c;
            c.Update(file.data(), file.size());
            return c.GetValue();
        }();
        for (int i = 0; i < 4; ++i)
            file.push_back(uint8_t(crc >> (8 * i)));
        return file;
    }

    // Constructed before SetUp runs and destroyed after TearDown, so the folder exists for the
    // whole test.
    TempDir dir;
};

}  // namespace

TEST_F(ContainerTest, RoundTripOfNestedEntries) {
    std::vector<std::pair<std::string, Bytes>> files;
    const char* folders[] = {"", "Levels\\", "Levels\\Part One\\", "a\\b\\c\\d\\e\\", "Scripts\\"};
    // The sizes lie around the key's length of 1000 and include an empty file. Folders repeat
    // every 5 entries and sizes every 7, so the first 35 entries already pair each folder with
    // each size.
    const size_t sizes[] = {0, 1, 999, 1000, 1001, 5000, 70000};
    for (int i = 0; i < 45; ++i)
        files.push_back({std::string(folders[i % 5]) + "Entry" + std::to_string(i) + ".lvl",
                         Pattern(sizes[i % 7], uint32_t(i))});
    files.push_back({"Sequence.seq", Pattern(300, 99)});
    CContainer container(dir / "work");
    const std::string path = dir / "pack.rcf";
    Pack(container, files, path);
    EXPECT_FALSE(OsFileExists(dir / "work/temp.dat")) << "written containers leave no temporary files";
    EXPECT_FALSE(OsFileExists(dir / "work/temp.idx"));

    // Names are matched without regard to letter case, "\" kept as stored.
    for (const auto& [name, bytes] : files) {
        std::string upper = name;
        for (char& c : upper)
            c = char(std::toupper(static_cast<unsigned char>(c)));
        // Both spellings must find the same entry, and each call leaves one more part in the work
        // folder.
        EXPECT_EQ(Read(container, path, name), bytes) << name;
        EXPECT_EQ(Read(container, path, upper), bytes) << upper;
    }
    EXPECT_TRUE(OsFileExists(dir / "work/data0.tmp"));
    container.DeleteParts();
    // Deleting the parts must leave the work folder empty, since the temporary files went when the
    // container was written.
    EXPECT_EQ(FilesBelow(dir / "work"), std::vector<std::string>{});

    // Unpacking writes the folder tree with '/' on disk.
    ASSERT_EQ(container.UnpackToFolder(path, dir / "out/"), 1);
    std::vector<std::string> expected;
    for (const auto& [name, bytes] : files) {
        EXPECT_EQ(ReadAll(OsJoinPath(dir / "out", name)), bytes) << name;
        expected.push_back(OsDiskPath(name));
    }
    std::sort(expected.begin(), expected.end());
    // Comparing the whole list also catches files that should not have been written, which reading
    // the expected ones would miss.
    EXPECT_EQ(FilesBelow(dir / "out"), expected);
    EXPECT_EQ(FilesBelow(dir / "work"), std::vector<std::string>{}) << "parts are deleted";

    // Unpacking again replaces what is there.
    WriteAll(dir / "out/Sequence.seq", Bytes(5, 1));
    ASSERT_EQ(container.UnpackToFolder(path, dir / "out"), 1);
    EXPECT_EQ(ReadAll(dir / "out/Sequence.seq"), Pattern(300, 99));
}

TEST_F(ContainerTest, LayoutAndWritingRules) {
    CContainer container(dir / "work");
    EXPECT_EQ(container.WriteContainer(dir / "none.rcf"), 0) << "nothing added";
    EXPECT_FALSE(OsFileExists(dir / "none.rcf"));

    const std::string path = dir / "one.rcf";
    Pack(container, {{"Sequence.seq", Pattern(777, 1)}}, path);
    const Bytes stored = ReadAll(path);
    // One entry and the end record, 777 bytes of data and four of checksum: nothing is padded or
    // aligned.
    ASSERT_EQ(stored.size(), 2 * kContainerRecordLength + 777 + 4);
    // The end record's tail is plain zeros, the checksum plain CRC of the rest.
    for (size_t i = 2 * kContainerRecordLength - 8; i < 2 * kContainerRecordLength; ++i)
        EXPECT_EQ(stored[i], 0) << i;
    EXPECT_EQ(ReadLittleU32(stored.data() + stored.size() - 4), [&] {
        CCrc32 crc;
        crc.Update(stored.data(), stored.size() - 4);
        return crc.GetValue();
    }());

    // A failed AddFile between two good ones leaves the others intact.
    WriteAll(dir / "source/a.txt", Pattern(40, 2));
    WriteAll(dir / "source/c.txt", Pattern(50, 3));
    EXPECT_EQ(container.AddFile(dir / "source", "a.txt"), 1);
    // Three refusals follow: a missing file, a folder and name that come to 1030 characters
    // together, and a name that climbs out of the source folder. None of them may disturb the
    // index or data already collected.
    EXPECT_EQ(container.AddFile(dir / "source", "missing.txt"), 0);
    EXPECT_EQ(container.AddFile(dir / "source", std::string(1030 - (dir / "source").size(), 'x').c_str()), 0);
    EXPECT_EQ(container.AddFile(dir / "source", "..\\outside.txt"), 0);
    EXPECT_EQ(container.AddFile(dir / "source", "c.txt"), 1);
    // A write that fails keeps the added files for the next try.
    EXPECT_EQ(container.WriteContainer(dir / "no/such/folder.rcf"), 0);
    ASSERT_EQ(container.WriteContainer(dir / "two.rcf"), 1);
    EXPECT_EQ(Read(container, dir / "two.rcf", "a.txt"), Pattern(40, 2));
    EXPECT_EQ(Read(container, dir / "two.rcf", "c.txt"), Pattern(50, 3));
    EXPECT_EQ(Read(container, dir / "two.rcf", "missing.txt"), Bytes{}) << "missing entries give empty parts";
    // Parts are numbered from 0 in the order of the reads, so the third one is data2.tmp even
    // though its entry was missing.
    EXPECT_TRUE(OsFileExists(dir / "work/data2.tmp"));
}

// The disk fails in the middle of a save: the second write call of a save
// that makes several.
namespace {
int FailSecondWrite(OsSaveStep step, void* context) {
    int& writes = *static_cast<int*>(context);
    // The && keeps other save steps from being counted. The second write gives ENOSPC, and all
    // later ones succeed again. The counter belongs to the caller and must be 0 before each save
    // that should fail.
    return step == OsSaveStep::Write && ++writes == 2 ? ENOSPC : 0;
}
}  // namespace

TEST_F(ContainerTest, AWriteThatFailsMidwayLeavesTheOldFilesWhole) {
    CContainer container(dir / "work");
    const std::string path = dir / "kept.rcf";
    // The content has to be large enough for a save to make at least two write calls, or the fault
    // would never strike.
    Pack(container, {{"Sequence.seq", Pattern(300000, 1)}}, path);
    const Bytes old = ReadAll(path);
    WriteAll(dir / "source/Sequence.seq", Pattern(300000, 2));
    ASSERT_EQ(container.AddFile(dir / "source/", "Sequence.seq"), 1);
    int writes = 0;
    OsSetSaveFault(FailSecondWrite, &writes);
    EXPECT_EQ(container.WriteContainer(path), 0);
    // The fault stays set until it is removed, so it is taken away before the same write is tried
    // again.
    OsSetSaveFault(nullptr);
    EXPECT_EQ(ReadAll(path), old) << "the old container stays whole";
    EXPECT_NE(Log().find("Could not save"), std::string::npos);
    ASSERT_EQ(container.WriteContainer(path), 1) << "the added file is kept for another try";
    EXPECT_EQ(Read(container, path, "Sequence.seq"), Pattern(300000, 2));

    // Unpacking over a file of an earlier version of the package.
    OsCreateDirectories(dir / "out");
    WriteAll(dir / "out/Sequence.seq", Pattern(10, 3));
    // Without this the count would already be past 2 and the unpacking would succeed.
    writes = 0;
    OsSetSaveFault(FailSecondWrite, &writes);
    EXPECT_EQ(container.UnpackToFolder(path, dir / "out"), 0);
    OsSetSaveFault(nullptr);
    EXPECT_EQ(ReadAll(dir / "out/Sequence.seq"), Pattern(10, 3)) << "the old file stays whole";
    ASSERT_EQ(container.UnpackToFolder(path, dir / "out"), 1);
    EXPECT_EQ(ReadAll(dir / "out/Sequence.seq"), Pattern(300000, 2));
    EXPECT_EQ(FilesBelow(dir / "out"), std::vector<std::string>{"Sequence.seq"}) << "no temporary file is left";
}

TEST_F(ContainerTest, EntryAcrossTheScramblingBlock) {
    // Zeros show the added sums: the second block starts at key position 0.
    CContainer container(dir / "work");
    const std::string path = dir / "big.rcf";
    // One byte more than a block puts a single byte into the second block, and as a zero it shows
    // its sum directly.
    Pack(container, {{"zeros.bin", Bytes(kContainerBlockLength + 1, 0)}}, path);
    const Bytes stored = ReadAll(path);
    const size_t data = 2 * kContainerRecordLength;
    EXPECT_EQ(stored[data + kContainerBlockLength], stored[data]);
    // If the key ran on across blocks, the last byte would carry the sum of this position. The
    // assertion makes sure that sum differs from the one at position 0, as otherwise the
    // comparison above would prove nothing.
    const size_t samePlace = kContainerBlockLength % 1000;  // where one long block would be
    ASSERT_NE(stored[data + samePlace], stored[data]) << "choose a key whose sums differ here";
    EXPECT_EQ(Read(container, path, "zeros.bin"), Bytes(kContainerBlockLength + 1, 0));

    // Two full blocks and part of a third, with content that is not all zeros, test the same
    // restart when reading and unpacking.
    const Bytes content = Pattern(2 * kContainerBlockLength + 12345, 7);
    Pack(container, {{"levels\\big.lvl", content}}, path);
    EXPECT_EQ(Read(container, path, "LEVELS\\BIG.LVL"), content);
    ASSERT_EQ(container.UnpackToFolder(path, dir / "out"), 1);
    EXPECT_EQ(ReadAll(dir / "out/levels/big.lvl"), content);
}

TEST_F(ContainerTest, FlippedByteIsAHashMismatch) {
    CContainer container(dir / "work");
    const std::string good = dir / "good.rcf";
    Pack(container, {{"Sequence.seq", Pattern(3000, 1)}, {"l\\one.lvl", Pattern(2000, 2)}}, good);
    EXPECT_EQ(Read(container, good, "l\\ONE.lvl"), Pattern(2000, 2));
    const Bytes stored = ReadAll(good);
    // Index, end record, data and the checksum itself.
    for (size_t at : {size_t(5), size_t(1030), 2 * kContainerRecordLength + 3, stored.size() - 40,
                      stored.size() - 1}) {
        // With two entries, byte 5 lies in the first name and byte 1030 in the first record's
        // size. The third position is in the end record, the fourth in the second entry's data and
        // the last in the checksum.
        Bytes broken = stored;
        broken[at] ^= 0x10;
        const std::string path = dir / ("broken" + std::to_string(at) + ".rcf");
        WriteAll(path, broken);
        // The log is cleared in each round, so the message found below must come from this
        // container.
        OsDeleteFile(dir / "log.txt");
        const std::string part = container.ReadContainer(path, "Sequence.seq");
        // The caller still gets a part file after a mismatch, but an empty one.
        EXPECT_TRUE(OsFileExists(part));
        EXPECT_EQ(OsFileSize(part), 0) << at;
        EXPECT_NE(Log().find("Container hash mismatch"), std::string::npos) << at;
        EXPECT_EQ(container.UnpackToFolder(path, dir / "out"), 0) << at;
        EXPECT_FALSE(OsDirectoryExists(dir / "out")) << "nothing is written";
    }
    // A mismatch leaves the index loaded before in place.
    EXPECT_EQ(Read(container, good, "sequence.seq"), Pattern(3000, 1));
}

TEST_F(ContainerTest, RewrittenContainerIsCheckedAgain) {
    CContainer container(dir / "work");
    const std::string path = dir / "pack.rcf";
    Pack(container, {{"a.txt", Pattern(100, 1)}}, path);
    // This read loads the index and remembers it for the path. The rest of the test changes the
    // file under the same container object.
    EXPECT_EQ(Read(container, path, "a.txt"), Pattern(100, 1));

    // Same size, other content and time: no stale index.
    const auto firstTime = std::filesystem::last_write_time(path);
    Pack(container, {{"a.txt", Pattern(100, 2)}}, path);
    // Moving the time by five seconds makes it differ even where the file system's clock is
    // coarse.
    std::filesystem::last_write_time(path, firstTime + std::chrono::seconds(5));
    EXPECT_EQ(Read(container, path, "a.txt"), Pattern(100, 2));

    // Same size and time (a rewrite within the clock's step): still noticed.
    const auto secondTime = std::filesystem::last_write_time(path);
    Pack(container, {{"a.txt", Pattern(100, 3)}}, path);
    // With size and time as before, the stored checksum in the last four bytes is all that tells
    // the two files apart.
    std::filesystem::last_write_time(path, secondTime);
    EXPECT_EQ(Read(container, path, "a.txt"), Pattern(100, 3));

    // Other size, other layout.
    Pack(container, {{"b.txt", Pattern(10, 3)}, {"a.txt", Pattern(5000, 4)}}, path);
    // The entry now comes second and has another offset, so the old index would give the wrong
    // bytes.
    EXPECT_EQ(Read(container, path, "a.txt"), Pattern(5000, 4));

    // Unchanged file (size, time, stored checksum): the checksum is not
    // computed again, so damage in the data goes unseen.
    Bytes bytes = ReadAll(path);
    const auto time = std::filesystem::last_write_time(path);
    // Ten bytes from the end is before the four checksum bytes and inside a.txt, the last entry.
    // The b.txt read below therefore still gets its right content.
    bytes[bytes.size() - 10] ^= 1;
    WriteAll(path, bytes);
    // Writing the file changed its time, so the old one is put back to make the file look
    // unchanged.
    std::filesystem::last_write_time(path, time);
    OsDeleteFile(dir / "log.txt");
    EXPECT_EQ(Read(container, path, "b.txt"), Pattern(10, 3));
    EXPECT_EQ(Log().find("Container hash mismatch"), std::string::npos);
}

TEST_F(ContainerTest, HostileNamesAreRefused) {
    const struct {
        std::string name;
        const char* why;
    } cases[] = {
        {"\\etc\\evil", "absolute with backslash"},
        {"/tmp/evil", "absolute with slash"},
        {"..\\evil", "parent first"},
        {"levels\\..\\..\\evil", "parent in the middle"},
        {"levels/../../evil", "parent with slashes"},
        {"..", "only a parent"},
        {"levels\\", "a folder, not a file"},
        {std::string(200, 'f') + "\\" + std::string(200, 'g') + "\\" + std::string(200, 'h') + "\\" +
             std::string(200, 'i') + "\\" + std::string(200, 'j'),
         "path does not fit"},
    };
    // The destination does not exist yet, but its parent does. A name that climbs one level would
    // land in "deep" and one that climbs two in the test's folder, and both places are checked
    // below.
    const std::string target = dir / "deep/destination/";
    OsCreateDirectories(dir / "deep");
    for (const auto& c : cases) {
        const std::string path = dir / "hostile.rcf";
        // Both records share the same five bytes at 3 * 1032, right after two entries and the end
        // record. The good name comes first, so the test fails if anything is written before all
        // names have been checked.
        WriteAll(path, Forge({{"good.txt", 3 * 1032, 5}, {c.name, 3 * 1032, 5}}, Bytes(5, 'x')));
        CContainer container(dir / "work");
        EXPECT_EQ(container.UnpackToFolder(path, target), 0) << c.why;
        EXPECT_FALSE(OsDirectoryExists(target)) << c.why;
        EXPECT_EQ(FilesBelow(dir.path() + "/deep"), std::vector<std::string>{}) << c.why;
        EXPECT_FALSE(OsFileExists(dir / "evil")) << c.why;
        EXPECT_NE(Log().find("Container entry refused"), std::string::npos) << c.why;
    }
    // The same forging gives a container that unpacks when its names are fine.
    WriteAll(dir / "fine.rcf", Forge({{"good.txt", 3 * 1032, 5}, {"sub\\ok.txt", 3 * 1032, 5}}, Bytes(5, 'x')));
    CContainer container(dir / "work");
    EXPECT_EQ(container.UnpackToFolder(dir / "fine.rcf", target), 1);
    EXPECT_EQ(ReadAll(target + "sub/ok.txt"), Bytes(5, 'x'));
}

TEST_F(ContainerTest, DamagedIndexesFailCleanly) {
    const struct {
        std::vector<std::tuple<std::string, uint32_t, uint32_t>> records;
        bool endRecord;
        const char* why;
    } cases[] = {
        {{{"a.txt", 2 * 1032, 6}}, true, "data runs into the checksum"},
        {{{"a.txt", 0xFFFFFFF0u, 0x20}}, true, "offset plus size wraps"},
        {{{"a.txt", 1 * 1032, 5}}, false, "no end record"},
    };
    for (const auto& c : cases) {
        // The checksum is right, so the container passes the hash check and its index is what gets
        // refused.
        WriteAll(dir / "bad.rcf", Forge(c.records, Bytes(5, 'x'), c.endRecord));
        CContainer container(dir / "work");
        OsDeleteFile(dir / "log.txt");
        EXPECT_EQ(OsFileSize(container.ReadContainer(dir / "bad.rcf", "a.txt")), 0) << c.why;
        EXPECT_NE(Log().find("Container index damaged"), std::string::npos) << c.why;
        EXPECT_EQ(container.UnpackToFolder(dir / "bad.rcf", dir / "out"), 0) << c.why;
        EXPECT_FALSE(OsDirectoryExists(dir / "out")) << c.why;
    }

    // Cut off anywhere: a failure, never a crash.
    CContainer container(dir / "work");
    Pack(container, {{"a.txt", Pattern(3000, 1)}, {"b\\c.txt", Pattern(100, 2)}}, dir / "whole.rcf");
    const Bytes whole = ReadAll(dir / "whole.rcf");
    // Steps of 101 bytes put cuts in the records, in the end record and in the data. The first cut
    // leaves an empty file.
    for (size_t cut = 0; cut < whole.size(); cut += 101) {
        WriteAll(dir / "cut.rcf", Bytes(whole.begin(), whole.begin() + long(cut)));
        EXPECT_EQ(OsFileSize(container.ReadContainer(dir / "cut.rcf", "a.txt")), 0) << cut;
        EXPECT_EQ(container.UnpackToFolder(dir / "cut.rcf", dir / "out"), 0) << cut;
    }
    container.DeleteParts();
    // A container that does not exist gives no part at all, hence -1, while a damaged one gives an
    // empty part of size 0. The parts of the loop are deleted first so none of them can be
    // mistaken for this one.
    EXPECT_EQ(OsFileSize(container.ReadContainer(dir / "nothing.rcf", "a.txt")), -1) << "no part file";
}

TEST_F(ContainerTest, WorkFolderAndTemporaryFiles) {
    // A leftover of an earlier run is cleared at construction.
    WriteAll(dir / "work/temp.dat", Bytes(10, 1));
    WriteAll(dir / "work/temp.idx", Bytes(10, 1));
    {
        // The inner scope ends the container's life before the last check, which looks at what its
        // destructor leaves.
        CContainer container(dir / "work");
        EXPECT_FALSE(OsFileExists(dir / "work/temp.dat"));
        EXPECT_FALSE(OsFileExists(dir / "work/temp.idx"));
        WriteAll(dir / "source/a.txt", Pattern(10, 1));
        ASSERT_EQ(container.AddFile(dir / "source", "a.txt"), 1);
        // Adding a file writes to the work folder at once, before any container is written.
        EXPECT_TRUE(OsFileExists(dir / "work/temp.idx"));
        container.DeleteTempFiles();
        EXPECT_FALSE(OsFileExists(dir / "work/temp.idx"));
        // The temporary files are where added files are kept, so deleting them leaves nothing to
        // write.
        EXPECT_EQ(container.WriteContainer(dir / "x.rcf"), 0);

        ASSERT_EQ(container.AddFile(dir / "source", "a.txt"), 1);
        ASSERT_EQ(container.WriteContainer(dir / "x.rcf"), 1);
        // Leaves a part behind on purpose, so the destructor has something to remove.
        container.ReadContainer(dir / "x.rcf", "a.txt");
        EXPECT_TRUE(OsFileExists(dir / "work/data0.tmp"));
    }
    EXPECT_EQ(FilesBelow(dir / "work"), std::vector<std::string>{}) << "the destructor cleans up";
}
