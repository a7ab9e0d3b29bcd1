/*
 * Builds whole data sets from small source trees in a temporary folder and reads them back through
 * the engine's own resource lookup. The fixture points the engine at one container path, so a test
 * has to build to that path before it extracts anything. The write helpers lay out the sources,
 * the extract helper hands back the bytes of a packed file. Builds that must fail are judged by
 * their result, and mostly also by no container being left behind.
 */
#include "tools/databuild/data_set.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "engine/core/container.h"
#include "engine/core/folders.h"
#include "engine/core/resource_container.h"
#include "platform/os/files.h"
#include "tests/support/temp_dir.h"

namespace {

using Bytes = std::vector<uint8_t>;

// The path needs a slash, because everything before the last one is created as the parent folder.
// A failed ASSERT leaves this helper and not the test that called it.
void Write(const std::string& path, const std::string& text) {
    const size_t slash = path.rfind('/');
    OsCreateDirectories(path.substr(0, slash));
    ASSERT_TRUE(OsWriteFile(path, text.data(), text.size()));
}

class DataSetTest : public ::testing::Test {
protected:
    // The engine keeps these folders and the container name outside the fixture, so they are set
    // before each test and emptied again in TearDown.
    void SetUp() override {
        OsCreateDirectories(dir / "data");
        SetEngineFolders(dir.path(), dir / "data");
        SetResourceContainerName(dir / "kelto.rcf");
    }
    void TearDown() override {
        SetResourceContainerName("");
        SetEngineFolders("", "");
    }

    // Uses EXPECT because a function that returns a value cannot hold an ASSERT; after a failed
    // extraction the test goes on with whatever was read. The extracted copy is deleted before the
    // bytes are returned.
    Bytes Extract(const std::string& name) {
        std::string path;
        EXPECT_TRUE(ExtractResourceFile(name.c_str(), &path)) << name;
        Bytes bytes;
        OsReadFile(path, bytes);
        DeleteExtractedFile(&path);
        return bytes;
    }

    TempDir dir;
};

// A built-in sequence of one level, which every data set needs: the least
// the level check passes, a field wall around a start.
void WriteLevels(const std::string& source) {
    Write(source + "/levels/Trial/sequence.txt", "name: Trial\nlevel: One\n");
    Write(source + "/levels/Trial/One/level.txt",
          "preset: Field\n  type: Wall\n"
          "wall: Field\n  corner: -500 -300\n  corner: 500 -300\n  corner: 500 300\n  corner: -500 300\n"
          "start: Player\n  place: 0 0\nscript: Startup.txt\n");
    Write(source + "/levels/Trial/One/Startup.txt", "wait(1);\n");
}

// Reads four bytes, lowest first: 10 00 00 00 in hex gives 16. There is no bounds check, so the
// caller makes sure that at + 4 bytes exist.
uint32_t Word(const Bytes& bytes, size_t at) {
    return uint32_t(bytes[at]) | uint32_t(bytes[at + 1]) << 8 | uint32_t(bytes[at + 2]) << 16 |
           uint32_t(bytes[at + 3]) << 24;
}

}  // namespace

TEST_F(DataSetTest, PacksSourcesSequencesAndGeneratedFiles) {
    const std::string source = dir / "source";
    // A file at the top of the source folder, which must not reach the container; the files in
    // subfolders must.
    Write(source + "/README.md", "left out");
    Write(source + "/shader/colorize.fx", "effect text");
    Write(source + "/models/Deep/Nested/drone.txt", "model text");
    Write(source + "/LevelCollections/Tutorial/Sequence.seq", "sequence");
    Write(source + "/LevelCollections/Tutorial/Levels/One.lvl", "level one");
    WriteLevels(source);
    ASSERT_TRUE(BuildDataSet(source, dir / "kelto.rcf", dir / "work"));
    EXPECT_FALSE(ExtractResourceFile("levels\\Trial\\sequence.txt")) << "descriptions are compiled, not packed";
    // Without a path argument the extraction is undone by the call without one, even where the
    // lookup is expected to fail.
    DeleteExtractedFile();
    EXPECT_TRUE(ExtractResourceFile("LevelCollections\\Trial.rcf"));
    DeleteExtractedFile();

    EXPECT_EQ(Extract("shader\\colorize.fx"), Bytes({'e', 'f', 'f', 'e', 'c', 't', ' ', 't', 'e', 'x', 't'}));
    // "model text" has 10 characters, so the size shows that a file two folders down arrives
    // whole.
    EXPECT_EQ(Extract("models\\Deep\\Nested\\drone.txt").size(), 10u);
    EXPECT_FALSE(ExtractResourceFile("README.md"));
    DeleteExtractedFile();
    EXPECT_FALSE(ExtractResourceFile("LevelCollections\\Tutorial\\Sequence.seq")) << "only inside its container";
    DeleteExtractedFile();

    // The sequence travels as a container file inside the resource container.
    std::string sequence;
    ASSERT_TRUE(ExtractResourceFile("LevelCollections\\Tutorial.rcf", &sequence));
    // ReadContainer returns the path of a part, which is then read like a plain file. DeleteParts
    // clears the parts before the extracted container itself goes.
    CContainer container(dir / "work");
    Bytes bytes;
    OsReadFile(container.ReadContainer(sequence, "Sequence.seq"), bytes);
    EXPECT_EQ(std::string(bytes.begin(), bytes.end()), "sequence");
    OsReadFile(container.ReadContainer(sequence, "Levels\\One.lvl"), bytes);
    EXPECT_EQ(std::string(bytes.begin(), bytes.end()), "level one");
    container.DeleteParts();
    DeleteExtractedFile(&sequence);

    // Generated files come in the forms their readers take.
    const Bytes tga = Extract("textures\\GUI\\cursor.tga");
    // A TGA header takes 18 bytes; the ASSERT keeps the indices below inside the data.
    ASSERT_GE(tga.size(), 18u);
    EXPECT_EQ(tga[2], 2);
    EXPECT_EQ(tga[16], 32);
    // Width and height are stored low byte first, and a pixel takes 4 bytes. A 32 by 32 image
    // would have to be 18 + 4096 = 4114 bytes, with nothing after the pixels.
    EXPECT_EQ(tga.size(), 18u + size_t(tga[12] | tga[13] << 8) * size_t(tga[14] | tga[15] << 8) * 4);
    const Bytes wav = Extract("sounds\\menuclick.wav");
    ASSERT_GE(wav.size(), 44u);
    EXPECT_EQ(std::memcmp(wav.data(), "RIFF", 4), 0);
    EXPECT_EQ(std::memcmp(wav.data() + 8, "WAVEfmt ", 8), 0);
    // The format block of plain PCM is 16 bytes long, which puts the "data" tag at 36 and the
    // sound itself at 44.
    EXPECT_EQ(Word(wav, 16), 16u);
    EXPECT_EQ(std::memcmp(wav.data() + 36, "data", 4), 0);
    // Both sizes must agree with the file. With 100 bytes of sound the file has 144, the word at
    // 40 says 100 and the word at 4 says 136, as it leaves out the first 8 bytes.
    EXPECT_EQ(Word(wav, 40) + 44, wav.size());
    EXPECT_EQ(Word(wav, 4) + 8, wav.size());
}

TEST_F(DataSetTest, SameSourcesSameContainer) {
    const std::string source = dir / "source";
    Write(source + "/a/b.txt", "b");
    WriteLevels(source);
    ASSERT_TRUE(BuildDataSet(source, dir / "one.rcf", dir / "work"));
    // Both builds share the work folder, so whatever the first leaves there must not change the
    // second.
    ASSERT_TRUE(BuildDataSet(source, dir / "two.rcf", dir / "work"));
    Bytes one, two;
    OsReadFile(dir / "one.rcf", one);
    OsReadFile(dir / "two.rcf", two);
    EXPECT_EQ(one, two);
}

TEST_F(DataSetTest, ClashOrMissingSourceFails) {
    WriteLevels(dir / "source");
    // This build shows that the sources are good, so the failure below comes from the added file.
    // Its container is deleted so that the later existence checks mean something.
    ASSERT_TRUE(BuildDataSet(dir / "source", dir / "kelto.rcf", dir / "work"));
    OsDeleteFile(dir / "kelto.rcf");
    // The generated file is named menuclick.wav: names that differ just in case count as a clash.
    Write(dir / "source/sounds/MenuClick.wav", "a file that clashes with a generated one");
    EXPECT_FALSE(BuildDataSet(dir / "source", dir / "kelto.rcf", dir / "work"));
    EXPECT_FALSE(OsFileExists(dir / "kelto.rcf"));
    // The clash is removed first, or the next build would fail for the old reason.
    OsDeleteFile(dir / "source/sounds/MenuClick.wav");
    Write(dir / "source/levels/Trial/One/level.txt", "start: Player\n  place: 0\n");
    EXPECT_FALSE(BuildDataSet(dir / "source", dir / "kelto.rcf", dir / "work")) << "a faulty level description";
    EXPECT_FALSE(OsFileExists(dir / "kelto.rcf"));
    EXPECT_FALSE(BuildDataSet(dir / "nothing", dir / "kelto.rcf", dir / "work"));
}

// A data folder away from the source tree brings its own level templates:
// an installed or copied build finds what its data folder holds.
TEST_F(DataSetTest, TemplatesComeFromTheDataFolderBuilt) {
    const std::string source = dir / "elsewhere";
    WriteLevels(source);
    Write(source + "/templates/Mine/level.txt",
          "preset: Field\n  type: Wall\n"
          "wall: Field\n  corner: -500 -300\n  corner: 500 -300\n  corner: 500 300\n  corner: -500 300\n"
          "start: Player\n  place: 0 0\nscript: Startup.txt\n");
    Write(source + "/templates/Mine/Startup.txt", "wait(1);\n");
    // The folder name Mine names both the packed container, Mine.rcf, and the level inside it,
    // Mine.lvl.
    ASSERT_TRUE(BuildDataSet(source, dir / "kelto.rcf", dir / "work"));
    std::string packed;
    ASSERT_TRUE(ExtractResourceFile("LevelTemplates\\Mine.rcf", &packed));
    CContainer container(dir / "work");
    Bytes bytes;
    OsReadFile(container.ReadContainer(packed, "Mine.lvl"), bytes);
    EXPECT_FALSE(bytes.empty());
    container.DeleteParts();
    DeleteExtractedFile(&packed);
    EXPECT_FALSE(ExtractResourceFile("LevelTemplates\\No Template.rcf")) << "none of the source tree's templates";
    DeleteExtractedFile();
    EXPECT_FALSE(ExtractResourceFile("templates\\Mine\\level.txt")) << "descriptions are compiled, not packed";
    DeleteExtractedFile();

    // Removes the good container, so that the last check proves the faulty template wrote none.
    OsDeleteFile(dir / "kelto.rcf");
    Write(source + "/templates/Mine/level.txt", "start: Player\n  place: 0\n");
    EXPECT_FALSE(BuildDataSet(source, dir / "kelto.rcf", dir / "work")) << "a faulty template";
    EXPECT_FALSE(OsFileExists(dir / "kelto.rcf"));
}

TEST_F(DataSetTest, ProjectDataBuilds) {
    // KELTO_TEST_DATA_DIR is <project>/tests/data.
    std::string projectData = KELTO_TEST_DATA_DIR;
    // Cuts the suffix by its length, 11 characters: "/p/tests/data" becomes "/p". The macro must
    // end in exactly that text, without a closing slash.
    projectData.resize(projectData.size() - std::strlen("/tests/data"));
    projectData += "/data";
    ASSERT_TRUE(BuildDataSet(projectData, dir / "kelto.rcf", dir / "work"));
    const Bytes sprite = Extract("sprites\\cursor.txt");
    const std::string text(sprite.begin(), sprite.end());
    // The first line of a sprite file is the name of its texture, which has to be found in the
    // same container.
    EXPECT_EQ(text.substr(0, text.find('\n')), "textures\\GUI\\cursor.tga");
    EXPECT_FALSE(Extract("textures\\GUI\\cursor.tga").empty()) << "the sprite's texture is there";
}
