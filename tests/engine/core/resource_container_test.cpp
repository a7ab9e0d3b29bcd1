/*
 * Exercises the packed resource file from both ends: the writer that builds it and the extraction
 * that copies one entry into a temporary file. The fixture points the engine's global folder and
 * container names at a fresh directory; tests then write a container, extract by name, compare
 * bytes and delete the extracted file. Some containers are put together by hand, to check the
 * format without the writer or to damage the directory. Extraction without a path argument goes to
 * the shared file data.tmp and stays held until DeleteExtractedFile, even when it fails, so the
 * two calls must be paired.
 */
#include "engine/core/resource_container.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <cstring>
#include <fstream>
#include <set>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "engine/core/folders.h"
#include "platform/os/files.h"
#include "tests/support/file_bytes.h"
#include "tests/support/temp_dir.h"

namespace {


// The search goes on one character after each hit, so overlapping hits count too: "aa" is found
// twice in "aaa".
int CountOf(const std::string& text, const std::string& word) {
    int count = 0;
    for (size_t at = text.find(word); at != std::string::npos; at = text.find(word, at + 1))
        count++;
    return count;
}

// Reads four bytes, lowest first, and needs all four to exist: 10 02 00 00 gives 0x210, which is
// 528. The casts come before the shifts so that the top byte is not shifted into the sign of an
// int.
uint32_t Word(const Bytes& bytes, size_t at) {
    return uint32_t(bytes[at]) | uint32_t(bytes[at + 1]) << 8 | uint32_t(bytes[at + 2]) << 16 |
           uint32_t(bytes[at + 3]) << 24;
}

class ResourceContainerTest : public ::testing::Test {
protected:
    void SetUp() override {
        OsCreateDirectories(dir / "data");
        SetEngineFolders(dir.path(), dir / "data");
        container = dir / "kelto.rcf";
        SetResourceContainerName(container);
    }
    // The folders and the container name are process-wide, so they are cleared here or the next
    // test would inherit this one's paths.
    void TearDown() override {
        SetResourceContainerName("");
        SetEngineFolders("", "");
    }

    // The sums the key adds at positions 0..999, learnt from a container whose
    // plain content is known, so tests can forge damaged directories.
    std::array<uint8_t, 1000> LearnSums() {
        // Over a plain content of zeros the stored bytes are the sums themselves. The data start
        // after two directory records, the entry's own and the end record. The ".bin" name
        // matters, since ".tga" and ".wav" data are stored unscrambled, and 1000 bytes stay inside
        // one 2048-byte block, where the position does not start again.
        CResourceContainerWriter writer;
        EXPECT_TRUE(writer.AddEntry("zeros.bin", Bytes(1000, 0)));
        const std::string path = dir / "learn.rcf";
        EXPECT_TRUE(writer.Write(path));
        const Bytes stored = ReadAll(path);
        std::array<uint8_t, 1000> sums{};
        for (size_t p = 0; p < 1000; ++p)
            sums[p] = stored[2 * kResourceRecordLength + p];
        return sums;
    }

    // The bytes are copied out before the file is deleted. The extraction's own answer is dropped,
    // so callers notice a failure by comparing the contents.
    std::string Extract(const std::string& name) {
        std::string path;
        ExtractResourceFile(name.c_str(), &path);
        const Bytes bytes = ReadAll(path);
        DeleteExtractedFile(&path);
        return std::string(bytes.begin(), bytes.end());
    }

    TempDir dir;
    std::string container;
};

}  // namespace

TEST_F(ResourceContainerTest, RoundTripOfNestedEntries) {
    CResourceContainerWriter writer;
    std::vector<std::pair<std::string, Bytes>> files;
    const char* folders[] = {"textures\\GUI\\", "sounds\\", "shader\\", "LevelCollections\\", "a\\b\\c\\d\\"};
    const char* kinds[] = {".tga", ".wav", ".fx", ".rcf", ".txt"};
    // Dividing by 5 before choosing the kind keeps folder and kind from moving in step, and the
    // size runs on its own cycle of 7. File 7 is "shader\File7.wav" with size 0, for example. Over
    // 60 files every kind meets every size.
    for (int i = 0; i < 60; ++i) {
        // Sizes around the 2048-byte block: empty, short, exact, across.
        const size_t sizes[] = {0, 1, 2047, 2048, 2049, 4096 + 17, 10000};
        std::string name = std::string(folders[i % 5]) + "File" + std::to_string(i) + kinds[(i / 5) % 5];
        files.push_back({name, Pattern(sizes[i % 7], uint32_t(i))});
        ASSERT_TRUE(writer.AddEntry(name, files.back().second)) << name;
    }
    ASSERT_TRUE(writer.Write(container));

    const Bytes stored = ReadAll(container);
    for (const auto& [name, bytes] : files) {
        std::string path;
        EXPECT_EQ(ExtractResourceFile(name.c_str(), &path), true) << name;
        EXPECT_EQ(ReadAll(path), bytes) << name;
        DeleteExtractedFile(&path);
        EXPECT_FALSE(OsFileExists(path));
    }

    // Wave and targa data lie in the file as they are; the rest is scrambled.
    size_t offset = (files.size() + 1) * kResourceRecordLength;
    // The data follow the directory in the order of adding and without gaps. The directory has one
    // record per file and the end record, here 61 * 264 = 16104 bytes, which is where the first
    // entry starts.
    for (const auto& [name, bytes] : files) {
        const Bytes inFile(stored.begin() + long(offset), stored.begin() + long(offset + bytes.size()));
        const bool plain = name.ends_with(".tga") || name.ends_with(".wav");
        // Empty data compare equal whether scrambled or not, so the entries of 0 and 1 bytes are
        // left out of this check.
        if (bytes.size() > 16) {
            EXPECT_EQ(inFile == bytes, plain) << name;
        }
        offset += bytes.size();
    }
    EXPECT_EQ(offset, stored.size());
}

TEST_F(ResourceContainerTest, LookupIgnoresLetterCase) {
    CResourceContainerWriter writer;
    // Both entries end in a file called "Cursor", with different contents, so a lookup that
    // matched less than the whole path would return the wrong bytes.
    const Bytes texture = Pattern(3000, 1), sprite = Pattern(3000, 2);
    ASSERT_TRUE(writer.AddEntry("textures\\GUI\\Cursor.tga", texture));
    ASSERT_TRUE(writer.AddEntry("sprites\\Cursor.txt", sprite));
    ASSERT_TRUE(writer.Write(container));

    for (const char* name : {"textures\\GUI\\Cursor.tga", "TEXTURES\\gui\\cursor.tga", "Textures\\Gui\\CURSOR.TGA"})
        EXPECT_EQ(Extract(name), std::string(texture.begin(), texture.end())) << name;
    for (const char* name : {"sprites\\cursor.txt", "SPRITES\\CURSOR.TXT"})
        EXPECT_EQ(Extract(name), std::string(sprite.begin(), sprite.end())) << name;
}

TEST_F(ResourceContainerTest, MissingEntryGivesEmptyFileMissingContainerNone) {
    CResourceContainerWriter writer;
    ASSERT_TRUE(writer.AddEntry("sounds\\ping.wav", Pattern(100, 3)));
    ASSERT_TRUE(writer.Write(container));

    // A name that is not in the directory still leaves an empty data.tmp behind, and the hold on
    // it, so it has to be let go like a successful extraction.
    EXPECT_FALSE(ExtractResourceFile("sounds\\pong.wav"));
    EXPECT_TRUE(OsFileExists(ProcessRuntimeFilePath("data.tmp")));
    EXPECT_EQ(OsFileSize(ProcessRuntimeFilePath("data.tmp")), 0);
    DeleteExtractedFile();
    EXPECT_FALSE(OsFileExists(ProcessRuntimeFilePath("data.tmp")));

    SetResourceContainerName(dir / "missing.rcf");
    std::string path;
    EXPECT_FALSE(ExtractResourceFile("sounds\\ping.wav", &path));
    EXPECT_FALSE(ExtractResourceFile("sounds\\ping.wav"));
    DeleteExtractedFile();  // held whatever the extraction answered
    EXPECT_FALSE(OsFileExists(path));
    EXPECT_FALSE(OsFileExists(ProcessRuntimeFilePath("data.tmp")));
}

TEST_F(ResourceContainerTest, NumberedFilesCycleAndSkipOnesStillHeld) {
    CResourceContainerWriter writer;
    ASSERT_TRUE(writer.AddEntry("a.txt", Pattern(10, 4)));
    ASSERT_TRUE(writer.Write(container));

    std::vector<std::string> paths;
    // There are 301 numbers, 0 to 300, so 302 extractions show the wrap and the first name coming
    // back.
    for (int i = 0; i < 302; ++i) {
        std::string path;
        ExtractResourceFile("a.txt", &path);
        paths.push_back(path);
        DeleteExtractedFile(&path);
    }
    // The counter is process-wide: find where this test's run started.
    const std::string data = ProcessRuntimeFolder(false);
    ASSERT_EQ(paths[0].rfind(data, 0), 0u);
    // The 7 skips the letters of "extract", and stoi stops at the dot of ".tmp".
    int first = std::stoi(paths[0].substr(data.size() + 7));
    for (int i = 0; i < 302; ++i)
        EXPECT_EQ(paths[size_t(i)], data + "extract" + std::to_string((first + i) % 301) + ".tmp");

    // A file whose reader has not deleted it yet is passed over next round.
    std::string held;
    ExtractResourceFile("a.txt", &held);
    std::vector<std::string> round;
    // With one of 301 names held, 300 are free and the last extraction must reuse the first name.
    // If number 5 is held, the round runs 6 to 300, then 0 to 4, passes over 5 and ends on 6
    // again.
    for (int i = 0; i < 301; ++i) {
        std::string path;
        ExtractResourceFile("a.txt", &path);
        EXPECT_NE(path, held);
        round.push_back(path);
        DeleteExtractedFile(&path);
    }
    EXPECT_EQ(round[300], round[0]) << "the 300 free names cycle";
    EXPECT_EQ(std::set<std::string>(round.begin(), round.end()).size(), 300u);
    EXPECT_EQ(ReadAll(held), Pattern(10, 4));
    DeleteExtractedFile(&held);
}

TEST_F(ResourceContainerTest, TwoThreadsExtractTheirOwnFiles) {
    CResourceContainerWriter writer;
    ASSERT_TRUE(writer.AddEntry("music\\one.ogg", Pattern(50000, 5)));
    ASSERT_TRUE(writer.AddEntry("textures\\two.tga", Pattern(50000, 6)));
    ASSERT_TRUE(writer.Write(container));
    // Each thread counts into its own integer, which is read after the join, so no lock is needed.
    // One entry is scrambled and the other plain, and both span many blocks, so bytes mixed
    // between the threads would show.
    auto worker = [](const char* name, uint32_t seed, int* wrong) {
        for (int i = 0; i < 100; ++i) {
            std::string path;
            ExtractResourceFile(name, &path);
            if (ReadAll(path) != Pattern(50000, seed))
                (*wrong)++;
            DeleteExtractedFile(&path);
        }
    };
    int wrongA = 0, wrongB = 0;
    std::thread a(worker, "music\\one.ogg", 5u, &wrongA);
    std::thread b(worker, "textures\\two.tga", 6u, &wrongB);
    a.join();
    b.join();
    EXPECT_EQ(wrongA, 0);
    EXPECT_EQ(wrongB, 0);
}

TEST_F(ResourceContainerTest, AHandMadeContainerUnscramblesEachBlockFromItsStart) {
    // Made here byte by byte from the format, not by the engine's writer: the
    // game's key, each directory field scrambled on its own, entry data in
    // blocks of 2048 bytes whose position count starts again at 0.
    const uint8_t key[10] = {0x3B, 0xA7, 0x1E, 0x92, 0x5D, 0xC4, 0x08, 0x6F, 0xE1, 0x77};
    // The units, tens and hundreds digits of the position each choose a key byte: position 123
    // adds key[3], key[2] and key[1], modulo 256. The pattern therefore repeats after 1000
    // positions, the length LearnSums reads.
    auto scramble = [&key](Bytes& bytes, size_t from, size_t length) {
        for (size_t p = 0; p < length; ++p)
            bytes[from + p] = uint8_t(bytes[from + p] + key[p % 10] + key[(p / 10) % 10] + key[(p / 100) % 10]);
    };
    // The start is taken before the bytes are appended, so the position counts from 0 for each
    // call, whatever is already in the file.
    auto field = [&scramble](Bytes& out, Bytes plain) {
        const size_t at = out.size();
        out.insert(out.end(), plain.begin(), plain.end());
        scramble(out, at, plain.size());
    };
    auto name = [](const std::string& text) {
        Bytes bytes(256, 0);
        std::copy(text.begin(), text.end(), bytes.begin());
        return bytes;
    };
    auto word = [](uint32_t value) { return Bytes{uint8_t(value), uint8_t(value >> 8), uint8_t(value >> 16), uint8_t(value >> 24)}; };

    const Bytes level = Pattern(2048 * 2 + 700, 11);   // two whole blocks and a short one
    const Bytes picture = Pattern(3000, 12);           // a ".tga": stored plain
    // A record is 256 bytes of name and two 4-byte words, 264 in all. Two entries and the end
    // record put the first data at 792.
    const uint32_t levelAt = 3 * 264;
    const uint32_t pictureAt = levelAt + uint32_t(level.size());
    Bytes file;
    field(file, name("Levels\\One.bin"));
    field(file, word(levelAt));
    field(file, word(uint32_t(level.size())));
    field(file, name("textures\\Sky.tga"));
    field(file, word(pictureAt));
    field(file, word(uint32_t(picture.size())));
    field(file, name("LASTENTRY"));
    // The file holds 2 * 264 + 256 = 784 bytes at this point; eight filler bytes bring it to 792,
    // where levelAt says the data begin.
    file.resize(levelAt, 0xEE);  // the end record's words are never read
    // The pieces are 2048, 2048 and 700 bytes long. Since 2048 is not a multiple of 1000, a reader
    // that let the position run on would unscramble the second piece wrongly.
    for (size_t start = 0; start < level.size(); start += 2048) {
        const size_t length = std::min<size_t>(2048, level.size() - start);
        field(file, Bytes(level.begin() + start, level.begin() + start + length));
    }
    file.insert(file.end(), picture.begin(), picture.end());
    ASSERT_TRUE(OsWriteFile(container, file.data(), file.size()));

    EXPECT_EQ(Extract("levels\\ONE.bin"), std::string(level.begin(), level.end()));
    EXPECT_EQ(Extract("textures\\sky.tga"), std::string(picture.begin(), picture.end()));
}

TEST_F(ResourceContainerTest, WriterRefusesBadNames) {
    CResourceContainerWriter writer;
    EXPECT_TRUE(writer.AddEntry("Sounds\\Ping.wav", {}));
    const struct {
        std::string name;
        const char* why;
    } refused[] = {
        {"", "empty"},
        {"sounds\\ping.WAV", "same name in other case"},
        {"sounds/ping2.wav", "slash instead of backslash"},
        {"LASTENTRY", "the end record's name"},
        {std::string(256, 'n'), "does not fit the field"},
    };
    for (const auto& c : refused)
        EXPECT_FALSE(writer.AddEntry(c.name, {})) << c.why;
    // 255 characters still leave room for a closing zero in the 256-byte field; the 256 refused
    // above do not.
    EXPECT_TRUE(writer.AddEntry(std::string(255, 'n'), {}));

    CResourceContainerWriter full;
    for (int i = 0; i < kResourceMaxEntries; ++i)
        ASSERT_TRUE(full.AddEntry("e" + std::to_string(i), {uint8_t(i)}));
    EXPECT_FALSE(full.AddEntry("one.more", {}));
    ASSERT_TRUE(full.Write(container));
    // Each entry holds the low byte of its number, so entry 998 holds 998 & 255 = 230.
    EXPECT_EQ(Extract("e998"), std::string(1, char(998 & 255)));
    EXPECT_EQ(Extract("e0"), std::string(1, '\0'));
}

TEST_F(ResourceContainerTest, ReplacedContainerIsReadAfresh) {
    CResourceContainerWriter first;
    ASSERT_TRUE(first.AddEntry("a.txt", Pattern(100, 7)));
    ASSERT_TRUE(first.Write(container));
    const Bytes before = Pattern(100, 7);
    EXPECT_EQ(Extract("a.txt"), std::string(before.begin(), before.end()));

    CResourceContainerWriter second;
    ASSERT_TRUE(second.AddEntry("b.txt", Pattern(10, 8)));
    // "a.txt" now lies behind another entry. It was 100 bytes at 2 * 264 = 528 and is 300 bytes at
    // 3 * 264 + 10 = 802, so a directory remembered from the first container would give wrong
    // bytes.
    ASSERT_TRUE(second.AddEntry("a.txt", Pattern(300, 9)));
    ASSERT_TRUE(second.Write(container));
    const Bytes expected = Pattern(300, 9);
    EXPECT_EQ(Extract("a.txt"), std::string(expected.begin(), expected.end()));
}

TEST_F(ResourceContainerTest, DamagedDirectoriesNeverReadOutside) {
    const auto sums = LearnSums();
    // Scrambles by adding the learnt sums from position 0, so the plain bytes may number at most
    // 1000.
    auto field = [&sums](const Bytes& plain) {
        Bytes stored = plain;
        for (size_t p = 0; p < stored.size(); ++p)
            stored[p] = uint8_t(stored[p] + sums[p]);
        return stored;
    };
    auto name = [&field](const std::string& text) {
        Bytes plain(kResourceNameLength, 0);
        std::memcpy(plain.data(), text.data(), std::min(text.size(), plain.size()));
        return field(plain);
    };
    auto word = [&field](uint32_t value) {
        return field({uint8_t(value), uint8_t(value >> 8), uint8_t(value >> 16), uint8_t(value >> 24)});
    };
    auto record = [&](const std::string& text, uint32_t offset, uint32_t size) {
        Bytes out = name(text);
        for (const Bytes& w : {word(offset), word(size)})
            out.insert(out.end(), w.begin(), w.end());
        return out;
    };
    auto write = [this](const std::vector<Bytes>& parts) {
        Bytes file;
        for (const Bytes& part : parts)
            file.insert(file.end(), part.begin(), part.end());
        ASSERT_TRUE(OsWriteFile(container, file.data(), file.size()));
    };
    // Four records take 4 * 264 = 1056 bytes, so this body ends the file at 1096. "good.txt" fits
    // exactly and "far.txt" asks for one byte too many.
    const Bytes body = field(Bytes(40, 'x'));

    // Offset and size beyond the end, and a size that wraps a 32-bit sum.
    write({record("far.txt", 1056, 41), record("wrap.txt", 1056, 0xFFFFFFF0u), record("good.txt", 1056, 40),
           name("LASTENTRY"), word(0), word(0), body});
    // Each extraction is let go, as callers must: a hold left behind would
    // stop every other thread's extraction (the loading thread's) for good.
    EXPECT_FALSE(ExtractResourceFile("far.txt"));
    EXPECT_EQ(OsFileSize(ProcessRuntimeFilePath("data.tmp")), 0);
    DeleteExtractedFile();
    // 1056 + 0xFFFFFFF0 wraps to 1040 in 32 bits, which would seem to lie inside the 1096-byte
    // file.
    EXPECT_FALSE(ExtractResourceFile("wrap.txt"));
    DeleteExtractedFile();
    EXPECT_TRUE(ExtractResourceFile("good.txt"));
    EXPECT_EQ(ReadText(ProcessRuntimeFilePath("data.tmp")), std::string(40, 'x'));
    DeleteExtractedFile();

    // A name that fills its whole field is cut inside it.
    Bytes longName(kResourceNameLength, 'q');
    // All 256 bytes of the name are letters, with no closing zero, and the lookup below finds it
    // under 255 of them. The entry is empty and starts at 528, the very end of the file, which
    // still counts as found.
    write({field(longName), word(528), word(0), name("LASTENTRY"), word(0), word(0)});
    EXPECT_TRUE(ExtractResourceFile(std::string(255, 'q').c_str()));
    DeleteExtractedFile();

    // Without its end record the directory is used but read again each time.
    const std::string log = dir / "log.txt";
    OsDeleteFile(log);
    // The single record is followed straight by the data at 264, with no LASTENTRY. Two
    // extractions must log the message twice, which shows that an incomplete directory is not kept
    // for the next call.
    write({record("good.txt", 264, 40), body});
    for (int i = 0; i < 2; ++i) {
        EXPECT_TRUE(ExtractResourceFile("good.txt"));
        DeleteExtractedFile();
    }
    EXPECT_EQ(CountOf(ReadText(log), "Resource container directory incomplete"), 2);

    // Cut off anywhere: never a crash, never bytes from outside the file.
    CResourceContainerWriter writer;
    ASSERT_TRUE(writer.AddEntry("one.txt", Pattern(5000, 10)));
    ASSERT_TRUE(writer.AddEntry("two.wav", Pattern(3000, 11)));
    ASSERT_TRUE(writer.Write(dir / "whole.rcf"));
    const Bytes whole = ReadAll(dir / "whole.rcf");
    // The cuts start with an empty file and go on through the directory and the data. An entry is
    // either found with some content or refused with an empty data.tmp.
    for (size_t cut = 0; cut < whole.size(); cut += 97) {
        ASSERT_TRUE(OsWriteFile(container, whole.data(), cut));
        for (const char* entry : {"one.txt", "two.wav"}) {
            const bool found = ExtractResourceFile(entry);
            const int64_t size = OsFileSize(ProcessRuntimeFilePath("data.tmp"));
            EXPECT_TRUE(found ? size > 0 : size == 0) << cut;
            DeleteExtractedFile();
        }
    }
    OsDeleteFile(log);
}

TEST_F(ResourceContainerTest, DirectoryRecordsAreScrambledFieldByField) {
    CResourceContainerWriter writer;
    ASSERT_TRUE(writer.AddEntry("x.txt", Bytes(5, 0)));
    ASSERT_TRUE(writer.Write(container));
    const Bytes stored = ReadAll(container);
    ASSERT_EQ(stored.size(), 2 * kResourceRecordLength + 5);
    const auto sums = LearnSums();
    // Each field starts again at key position 0.
    Bytes offset(stored.begin() + 256, stored.begin() + 260), size(stored.begin() + 260, stored.begin() + 264);
    // Both words are unscrambled with the sums for positions 0 to 3, although they lie at bytes
    // 256 and 260 of the record.
    for (size_t p = 0; p < 4; ++p) {
        offset[p] = uint8_t(offset[p] - sums[p]);
        size[p] = uint8_t(size[p] - sums[p]);
    }
    EXPECT_EQ(Word(offset, 0), 2 * kResourceRecordLength);
    EXPECT_EQ(Word(size, 0), 5u);
}
