#include <cstring>
#include <string>
#include <vector>

#include "files/editor_runtime_files.h"
#include "files/folder_tree.h"
#include "platform/os/files.h"
#include "tests/files/folder_fixture.h"
#include "tests/files/record_bytes.h"

using EditorRuntimeFilesTest = FolderTest;

TEST_F(EditorRuntimeFilesTest, FindFreeEditorStateIndexFindsTheNewestOfTheRun) {
    struct Case {
        const char* what;
        std::vector<int32_t> states;
        uint32_t answer;
        int32_t last;  // -1: the out path is left alone
    };
    const Case cases[] = {
        {"steps 0 to 4", {0, 1, 2, 3, 4}, 1, 4},
        {"a gap ends the run", {0, 1, 3}, 1, 1},
        {"only step 0", {0}, 1, 0},
        {"no step 0", {1, 2}, 0, -1},
        {"no step at all", {}, 0, -1},
        {"all hundred", [] {
             std::vector<int32_t> all;
             for (int32_t n = 0; n < 100; ++n)
                 all.push_back(n);
             return all;
         }(), 1, 99},
    };
    for (const Case& c : cases) {
        std::filesystem::remove_all(dataFolder() + "/EditorRuntime");
        std::filesystem::create_directories(dataFolder() + "/EditorRuntime");
        for (const int32_t n : c.states)
            Write(EditorStateFilePath(n, 0, 0));
        Write(EditorStateFilePath(static_cast<int32_t>(c.states.size()) + 7, 1, 0));  // transform steps do not count
        std::string last = "untouched";
        EXPECT_EQ(FindFreeEditorStateIndex(&last), c.answer) << c.what;
        EXPECT_EQ(last, c.last < 0 ? "untouched" : EditorStateFilePath(c.last, 0, 0)) << c.what;
        EXPECT_EQ(FindFreeEditorStateIndex(nullptr), c.answer) << c.what;
    }
    std::filesystem::remove_all(dataFolder() + "/EditorRuntime");
    EXPECT_EQ(FindFreeEditorStateIndex(nullptr), 0u);
    EXPECT_TRUE(OsDirectoryExists(dataFolder() + "/EditorRuntime")) << "the search makes the folder";
}

TEST_F(EditorRuntimeFilesTest, DeleteEditorRuntimeFolderTakesEverything) {
    Write(EditorStateFilePath(0, 0, 1));
    Write(EditorSettingsPath(0));
    Write(dataFolder() + "/EditorRuntime/inner/more");
    Write(dataFolder() + "/ppc.bin");
    DeleteEditorRuntimeFolder();
    EXPECT_FALSE(Exists(dataFolder() + "/EditorRuntime"));
    EXPECT_TRUE(Exists(dataFolder() + "/ppc.bin"));
    DeleteEditorRuntimeFolder();
}

TEST_F(EditorRuntimeFilesTest, ReadEditorSettingsTable) {
    const std::string name40(40, 'c');
    const std::string name32(32, 'l');
    struct Case {
        const char* what;
        Bytes bytes;
        uint32_t answer;
        std::string collection;
        std::string level;
    };
    const Case cases[] = {
        {"as the editor writes it", RecordBytes().U(1).Text("MySeq").Text("Intro").bytes(), 1, "MySeq", "Intro"},
        {"no level open", RecordBytes().U(1).Text("MySeq").Text("").bytes(), 1, "MySeq", ""},
        {"another version word", RecordBytes().U(7).Text("A").Text("B").bytes(), 1, "A", "B"},
        {"a collection name longer than its field", RecordBytes().U(1).Text(name40).Text("Intro").bytes(), 1,
         std::string(31, 'c'), "Intro"},
        {"a level name filling its field", RecordBytes().U(1).Text("MySeq").Text(name32).bytes(), 1, "MySeq",
         std::string(31, 'l')},
        {"a name count past the file", RecordBytes().U(1).U(0x7FFFFFFF).bytes(), 0, "", ""},
        {"no level name count", RecordBytes().U(1).Text("MySeq").bytes(), 0, "", ""},
        {"a level name cut short", RecordBytes().U(1).Text("MySeq").U(5).B('I').bytes(), 0, "", ""},
        {"empty", Bytes{}, 0, "", ""},
    };
    for (const Case& c : cases) {
        Write(EditorSettingsPath(1), std::string(c.bytes.begin(), c.bytes.end()));
        EditorSettingsRecord record;
        std::memset(&record, 'z', sizeof record);
        EXPECT_EQ(ReadEditorSettings(record), c.answer) << c.what;
        EXPECT_EQ(record.collectionName[kEditorSettingsNameSize - 1], 0) << c.what;
        EXPECT_EQ(record.levelName[kEditorSettingsNameSize - 1], 0) << c.what;
        EXPECT_EQ(std::string(record.collectionName), c.collection) << c.what;
        EXPECT_EQ(std::string(record.levelName), c.level) << c.what;
    }
}

TEST_F(EditorRuntimeFilesTest, ReadEditorSettingsWithoutAUsableFile) {
    EditorSettingsRecord record;
    EXPECT_EQ(ReadEditorSettings(record), 0u) << "no file";
    Write(EditorSettingsPath(1), std::string(kMaxEditorSettingsBytes + 1, 'x'));
    EXPECT_EQ(ReadEditorSettings(record), 0u) << "too large";
    std::filesystem::remove(EditorSettingsPath(0));
    std::filesystem::create_directories(EditorSettingsPath(0));
    EXPECT_EQ(ReadEditorSettings(record), 0u) << "a folder";
    EXPECT_EQ(record.collectionName[0], 0);
}
