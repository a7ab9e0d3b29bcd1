// Loading a level from a mod item folder, a built-in container or the
// Workshop copy into a level state, and saving it from the editor.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <filesystem>
#include <limits>
#include <string>
#include <vector>

#include "editor/level_editor.h"
#include "elements/detector_sensors.h"
#include "elements/enemy.h"
#include "elements/element_factory.h"
#include "elements/hull.h"
#include "elements/level_geometry.h"
#include "elements/preset.h"
#include "elements/presetable_element.h"
#include "engine/core/byte_writer.h"
#include "engine/core/container.h"
#include "engine/core/resource_container.h"
#include "files/folder_tree.h"
#include "files/level_collection.h"
#include "files/level_file.h"
#include "files/level_header.h"
#include "files/level_records.h"
#include "files/preset_record.h"
#include "files/sensor_record.h"
#include "elements/logic_gates.h"
#include "game/kelto_unit.h"
#include "game/level_snapshot.h"
#include "platform/os/files.h"
#include "script/game/script_text.h"
#include "tests/game/level_fixture.h"
#include "tests/support/engine_devices.h"
#include "tools/databuild/level_description.h"
#include "tools/databuild/level_files.h"

namespace fs = std::filesystem;

namespace {

// A level file: header fields set by the test, a sensor, a preset, a
// player start, an element, a hull of four corners and one of two.
std::vector<uint8_t> LevelBytes(const LevelHeader& header) {
    // The records lean on each other by id: element 7 names preset 2, so the preset section comes
    // before the element section. Other tests count on the highest ids used here, which are
    // element 7, hull 2, node 6, sensor 1 and door 1; raising one of them means raising the limits
    // in the test of fresh ids.
    ByteWriter file;
    WriteLevelHeader("", file, header, 0);
    SensorRecord sensor;
    sensor.type = kSensorArea;
    sensor.id = 1;
    sensor.name = "sensor1";
    // The count given with a section start has to match the number of records written after it,
    // because the two are separate calls and nothing here ties them together.
    WriteSectionStart(file, kSectionSensors, 1);
    WriteSensorRecord(file, sensor, nullptr);
    PresetRecord preset;
    preset.id = 2;
    std::snprintf(preset.name, sizeof preset.name, "Text");
    preset.elementType = 21;
    WriteSectionStart(file, kSectionPresets, 1);
    WritePresetRecord(file, preset);
    PlayerStartRecord start;
    start.x = 10.0f;
    WriteSectionStart(file, kSectionPlayerStarts, 1);
    WritePlayerStartRecord(file, start, nullptr);
    ElementRecord element;
    element.elementId = 7;
    element.presetId = 2;
    WriteSectionStart(file, kSectionElements, 1);
    WriteElementRecord(file, element, {}, nullptr);
    // These counters are handed to the hull writer as an argument; no id counter section is
    // written, so a level from this function leaves the loader without stored counters.
    LevelIdCounters ids;
    HullRecord square;
    square.id = 1;
    // The remainder gives x and the quotient gives y: i = 0, 1, 2, 3 become nodes 1 to 4 at (0,
    // 0), (100, 0), (0, 100) and (100, 100).
    for (uint32_t i = 0; i < 4; ++i)
        square.nodes.push_back(HullNodeRecord{i + 1, float(i % 2) * 100.0f, float(i / 2) * 100.0f});
    // Two corners enclose no area. The hull is written so that a test can see the loader leave it
    // out, and its nodes take ids 5 and 6 so that they don't clash with the square's.
    HullRecord line;
    line.id = 2;
    line.nodes = {HullNodeRecord{5, 0.0f, 0.0f}, HullNodeRecord{6, 1.0f, 1.0f}};
    WriteSectionStart(file, kSectionHulls, 2);
    WriteHullRecord(file, square, nullptr, ids);
    WriteHullRecord(file, line, nullptr, ids);
    // The door has to stay the last record of the file: the test of a level cut short removes
    // three bytes from the end and expects the doors section to be the one that is incomplete.
    WriteSectionStart(file, kSectionDoors, 1);
    WriteDoorRecord(file, DoorRecord{1, 1, 1, 2});
    return file.TakeBytes();
}

// Puts a container and an empty collection named "Seq" into the game around each test. Tests then
// choose where levels come from through the game's flags: userSequence = 1 reads the mod item
// folder, while MakeBuiltIn switches to a packed container.
class LevelLoadingTest : public LevelTest {
protected:
    void SetUp() override {
        // The base set-up runs first because the lines below already use the game, and TearDown
        // undoes these additions before it calls the base tear-down.
        LevelTest::SetUp();
        OsCreateDirectories(ModdingFolder());
        game->container = new CContainer(GameRuntimeFolder(1));
        collection = new CLevelCollection("Seq");
        game->currentCollection = collection;
    }
    void TearDown() override {
        // The game only borrows the collection, so its pointer is cleared before the collection is
        // deleted; otherwise the game would hold a freed object during the rest of the tear-down.
        game->currentCollection = nullptr;
        delete collection;
        delete game->container;
        game->container = nullptr;
        // The container name is set through a free function and is not a member of this fixture,
        // so it is emptied here to keep one test's container from reaching the next.
        SetResourceContainerName("");
        LevelTest::TearDown();
    }

    // Copies the characters without a terminating zero, so that a file or entry made from it is
    // exactly as long as the text. The script list cases depend on this, since they differ in
    // their last byte.
    static std::vector<uint8_t> Text(const std::string& text) { return {text.begin(), text.end()}; }

    // A built-in sequence "Seq" whose container holds the entries, packed into
    // a resource container of the test's own.
    void MakeBuiltIn(const ContainerEntries& entries) {
        // May be called several times in one test: it packs to the same path each time, and the
        // flags end in the same state. It must come before the load, which looks at those flags to
        // pick the source.
        PackBuiltInSequence(temp.path(), "Seq", entries, temp / "kelto.rcf");
        game->builtInSequence = 1;
        game->userSequence = 0;
    }

    // Loads by name or by path. By name the text is passed twice, as in LoadLevel("Lvl", "Lvl",
    // 0); by path the second argument is empty, as in LoadLevel("/x/original.lvl", "", 0). The
    // result code is returned as it is, and 61 is the code of a level that loaded.
    int32_t Load(CLevelstate& level, const std::string& name, uint32_t byPath = 0) {
        return level.LoadLevel(name.c_str(), byPath ? "" : name.c_str(), 0);
    }

    // Part files and extracted containers left behind.
    std::vector<std::string> Leftovers() {
        // Both folders are searched, and an empty result means that the load cleaned up after
        // itself. Tests call this after failed loads too, where an early return could skip the
        // clean-up.
        std::vector<std::string> left;
        for (const std::string& folder : {GameRuntimeFolder(0), DataFolder()})
            for (const OsFoundFile& found : OsFindFiles(ChildPath(folder, "*.tmp")))
                left.push_back(found.name);
        return left;
    }

    // Owned by the fixture: created in SetUp and deleted in TearDown. Tests change its entries and
    // its flags directly.
    CLevelCollection* collection = nullptr;
};

}  // namespace

TEST_F(LevelLoadingTest, ResultCodesOfAModItemLevel) {
    // Selects the mod item folder as the source, so that Load(level, "Lvl") reads the file at
    // ModLevelFilePath("Seq", "Lvl").
    game->userSequence = 1;
    TestPlaystate& level = MakePlaystate();
    // Each case changes one thing in a playable header and names the code expected for it. The
    // same failed check gives 51 in a single player game and 56 in a multiplayer one, so the code
    // depends on the game's mode as well as on the file.
    const struct {
        const char* name;
        void (*change)(LevelHeader&);
        uint32_t multiplayer;
        int32_t result;
    } cases[] = {
        {"playable", [](LevelHeader&) {}, 0, 61},
        {"version 65", [](LevelHeader& h) { h.version = 65; }, 0, 53},
        {"never checked", [](LevelHeader& h) { h.checkPassed = 0; }, 0, 51},
        {"never checked, multiplayer", [](LevelHeader& h) { h.checkPassed = 0; }, 1, 56},
        {"game mode 3", [](LevelHeader& h) { h.gameMode = 3; }, 0, 51},
        {"death handling 6", [](LevelHeader& h) { h.deathHandling = 6; }, 0, 51},
    };
    for (const auto& c : cases) {
        // The header is built anew for every case, so a change made by one case cannot add to the
        // next. The file is overwritten at the same path, and the one play state is loaded into
        // again and again.
        LevelHeader header = PlayableLevelHeader();
        c.change(header);
        WriteTestFile(ModLevelFilePath("Seq", "Lvl"), LevelBytes(header));
        game->multiplayer = c.multiplayer;
        EXPECT_EQ(Load(level, "Lvl"), c.result) << c.name;
    }
    // Back to single player, since the last two loads are about the name and the file. An empty
    // name is turned down with 52 before a missing file, 54, can be the answer.
    game->multiplayer = 0;
    EXPECT_EQ(Load(level, ""), 52) << "empty name";
    EXPECT_EQ(Load(level, "Missing"), 54) << "no file";
}

TEST_F(LevelLoadingTest, AModItemLevelLoadsItsSectionsAndEveryScriptOfItsFolder) {
    game->userSequence = 1;
    TestPlaystate& level = MakePlaystate();
    WriteTestFile(ModLevelFilePath("Seq", "Lvl"), LevelBytes(PlayableLevelHeader()));
    WriteTestFile(ModItemFilePath("Seq", "Lvl") + "Startup.txt", Text("wait(1);"));
    WriteTestFile(ModItemFilePath("Seq", "Lvl") + "x.txt", Text("x"));
    // A file with another extension in the same folder: the count of two below shows that it is
    // not taken for a script.
    WriteTestFile(ModItemFilePath("Seq", "Lvl") + "notes.md", Text("not a script"));
    ASSERT_EQ(Load(level, "Lvl"), 61);
    EXPECT_EQ(level.scriptTexts.GetCount(), 2);
    std::string text;
    EXPECT_EQ(level.FindScriptText("Startup.txt", text), 1u);
    EXPECT_EQ(text, "wait(1);");
    EXPECT_EQ(level.levelGeometry->hulls.GetCount(), 1) << "the hull of two corners is dropped";
    EXPECT_EQ(level.levelGeometry->doors.GetCount(), 1);
    // During play the element is still a record in the snapshot after loading, so the test counts
    // records and not made elements.
    EXPECT_EQ(level.levelSnapshot->records.GetCount(), 1);
    EXPECT_EQ(level.FindPresetById(2) != nullptr, true);
}

// Any other tag ends the reading; a level cut short says what it lost.
TEST_F(LevelLoadingTest, ALevelWhoseSectionsEndEarlyLogsWhatWasDropped) {
    game->userSequence = 1;
    TestPlaystate& level = MakePlaystate();
    const std::vector<uint8_t> whole = LevelBytes(PlayableLevelHeader());
    // Three bytes off the end reach into the door record, the last thing LevelBytes writes. Its
    // section start survives, which is why the message can still give the announced count of 1.
    std::vector<uint8_t> cut(whole.begin(), whole.end() - 3);
    std::vector<uint8_t> trailing = whole;
    // The first four bytes are the tag 77 in little-endian order and the other four stand for
    // content the reader cannot know. Together they are the 8 bytes that the message reports as
    // dropped.
    for (uint8_t b : {77, 0, 0, 0, 1, 2, 3, 4})
        trailing.push_back(b);
    const struct {
        const char* name;
        std::vector<uint8_t> bytes;
        const char* logged;  // "" for a level read whole
    } cases[] = {
        {"whole", whole, ""},
        {"the last door cut off",
         cut, "Level Lvl: the doors section ends early: 0 of its 1 records are whole; the rest of the file is dropped"},
        {"an unknown tag after the sections", trailing,
         "Level Lvl: an unknown section tag 77 at byte 0 ends the reading; 8 bytes are dropped"},
    };
    // All cases load into the same play state, so the whole level, the cut one and the trailing
    // one also show that the flag for an early end is set afresh by each load.
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        WriteTestFile(ModLevelFilePath("Seq", "Lvl"), c.bytes);
        // The log grows over the whole test, so its length before the load marks where this load's
        // own lines begin.
        const size_t linesBefore = ReadLogLines().size();
        ASSERT_EQ(Load(level, "Lvl"), 61) << "the reading ends, the level still loads";
        EXPECT_EQ(level.levelSnapshot->readEndedEarly, c.logged[0] != '\0' ? 1u : 0u);
        const std::vector<std::string> log = ReadLogLines();
        // The start is held to the size of the log: if the log were shorter than before, stepping
        // linesBefore from its beginning would go past the end.
        std::vector<std::string> added(log.begin() + long(std::min(linesBefore, log.size())), log.end());
        std::string expected = c.logged;
        // The table cannot know the file's size, so it carries "at byte 0" as a placeholder of 9
        // characters. The unknown tag starts right behind the last whole section, so the true
        // offset is whole.size().
        if (!expected.empty() && expected.find("at byte 0") != std::string::npos)
            expected.replace(expected.find("at byte 0"), 9, "at byte " + std::to_string(whole.size()));
        // A level read whole must add no line at all. For the others it is enough that the
        // expected line is among those added, since a load may log more than one.
        if (expected.empty())
            EXPECT_TRUE(added.empty()) << ::testing::PrintToString(added);
        else
            EXPECT_NE(std::find(added.begin(), added.end(), expected), added.end()) << ::testing::PrintToString(added);
    }
}

// A file may name any id or counter; what the level then hands out must
// still be fresh, never 0 ("none") after a wrap.
TEST_F(LevelLoadingTest, IdsAtTheTopOfTheRangeLeaveTheNextIdsFresh) {
    game->userSequence = 1;
    TestPlaystate& level = MakePlaystate();
    // The counters stand in the order element, hull, node, sensor, door. The first case has
    // counters that fit LevelBytes except for the element one, which is 1 although the file holds
    // ids 7 and 0xFFFFFFFF, so the loader cannot take the stored counter at its word.
    const struct {
        const char* name;
        uint32_t elementId;
        LevelIdCounters counters;
    } cases[] = {
        {"an element id of all ones", 0xFFFFFFFFu, {1, 2, 6, 1, 1}},
        {"counters of all ones", 7, {0xFFFFFFFFu, 0xFFFFFFFFu, 0xFFFFFFFFu, 0xFFFFFFFFu, 0xFFFFFFFFu}},
        {"counters just below", 7, {0xFFFFFFFEu, 0xFFFFFFFEu, 0xFFFFFFFEu, 0xFFFFFFFEu, 0xFFFFFFFEu}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        std::vector<uint8_t> bytes = LevelBytes(PlayableLevelHeader());
        // The extra sections are appended behind those of LevelBytes, giving the file a second
        // element section. In the last two cases its element repeats id 7, and the level is still
        // expected to load.
        ByteWriter tail;
        ElementRecord element;
        element.elementId = c.elementId;
        element.presetId = 2;
        WriteSectionStart(tail, kSectionElements, 1);
        WriteElementRecord(tail, element, {}, nullptr);
        WriteSectionStart(tail, kSectionIdCounters);
        WriteLevelIdCounters(tail, c.counters);
        bytes.insert(bytes.end(), tail.GetBytes().begin(), tail.GetBytes().end());
        WriteTestFile(ModLevelFilePath("Seq", "Lvl"), bytes);
        ASSERT_EQ(Load(level, "Lvl"), 61);
        EXPECT_EQ(level.levelSnapshot->readEndedEarly, 0u);
        // Three draws carry a counter across the wrap: from 0xFFFFFFFE a plain increment would
        // give 0xFFFFFFFF and then 0. Each id is compared with the highest one in LevelBytes,
        // which rules out 0 as well as ids already taken by the lower records.
        for (int32_t made = 0; made < 3; ++made) {
            EXPECT_GT(level.NextElementId(), 7u);
            EXPECT_GT(level.NextHullId(), 2u);
            EXPECT_GT(level.NextNodeId(), 6u);
            EXPECT_GT(level.NextSensorId(), 1u);
            EXPECT_GT(level.NextDoorId(), 1u);
        }
    }
}

// The level loader reads scripts up to the limit the script modules keep.
TEST_F(LevelLoadingTest, LevelScriptsAreReadUpToTheScriptModulesLimit) {
    game->userSequence = 1;
    TestPlaystate& level = MakePlaystate();
    WriteTestFile(ModLevelFilePath("Seq", "Lvl"), LevelBytes(PlayableLevelHeader()));
    // The limit is inclusive: a file of exactly kMaxScriptFileSize bytes comes back complete, and
    // one byte more is too many.
    WriteTestFile(ModItemFilePath("Seq", "Lvl") + "fits.txt", std::vector<uint8_t>(kMaxScriptFileSize, 'x'));
    WriteTestFile(ModItemFilePath("Seq", "Lvl") + "over.txt", std::vector<uint8_t>(kMaxScriptFileSize + 1, 'x'));
    ASSERT_EQ(Load(level, "Lvl"), 61);
    std::string text;
    EXPECT_EQ(level.FindScriptText("fits.txt", text), 1u);
    EXPECT_EQ(text.size(), kMaxScriptFileSize);
    // The string still holds the text of fits.txt at this point, so the size of 0 checked next
    // also shows that the lookup overwrites its output and does not leave old text in it.
    EXPECT_EQ(level.FindScriptText("over.txt", text), 1u) << "named, but kept empty";
    EXPECT_EQ(text.size(), 0u);
}

TEST_F(LevelLoadingTest, ABuiltInLevelNamesItsScriptsInItsList) {
    const std::vector<uint8_t> level = LevelBytes(PlayableLevelHeader());
    // A line of the list counts once a line feed ends it, so "a.txt\nb.txt" names one script and
    // not two. A carriage return before the line feed is not part of the name, or a.txt and b.txt
    // would not be found. A listed script that is absent gives 55, yet it is still among the two
    // counted.
    const struct {
        const char* name;
        std::string list;
        int32_t result;
        int32_t scripts;
    } cases[] = {
        {"two scripts", "a.txt\nb.txt\n", 61, 2},
        {"no final line feed", "a.txt\nb.txt", 61, 1},
        {"CR LF", "a.txt\r\nb.txt\r\n", 61, 2},
        {"a missing script", "a.txt\nmissing.txt\n", 55, 2},
    };
    for (const auto& c : cases) {
        // The container is packed before the play state is made and loaded, and once per case
        // because the list is an entry inside it. Entries use a backslash between the level's
        // folder and the file.
        MakeBuiltIn({{"Lvl\\Lvl.lvl", level}, {"Lvl\\scripts.inf", Text(c.list)}, {"Lvl\\a.txt", Text("a")},
                     {"Lvl\\b.txt", Text("b")}});
        // A fresh play state for each case, so the number of scripts counted comes from this load
        // alone.
        TestPlaystate& state = MakePlaystate();
        EXPECT_EQ(Load(state, "Lvl"), c.result) << c.name;
        EXPECT_EQ(state.scriptTexts.GetCount(), c.scripts) << c.name;
        // Reading from a container can leave temporary files, and the case that ends with 55 must
        // remove them just as a complete load does.
        EXPECT_TRUE(Leftovers().empty()) << c.name;
    }
}

TEST_F(LevelLoadingTest, ResultCodesOfABuiltInLevel) {
    LevelHeader unchecked = PlayableLevelHeader();
    unchecked.checkPassed = 0;
    // Each level differs from a loadable one in a single respect: Bad has failed the check, NoList
    // has no scripts.inf and Empty has one without any line.
    MakeBuiltIn({{"Lvl\\Lvl.lvl", LevelBytes(PlayableLevelHeader())},
                 {"Bad\\Bad.lvl", LevelBytes(unchecked)},
                 {"NoList\\NoList.lvl", LevelBytes(PlayableLevelHeader())},
                 {"Lvl\\scripts.inf", Text("a.txt\n")},
                 {"Lvl\\a.txt", Text("a")},
                 // An empty list names no script; a missing one is a fault.
                 {"Empty\\Empty.lvl", LevelBytes(PlayableLevelHeader())},
                 {"Empty\\scripts.inf", Text("")}});
    TestPlaystate& level = MakePlaystate();
    // The codes differ from those of a mod item level: an unchecked level gives 56 here and not
    // 51, and an absent one gives 52 and not 54. A name outside ASCII and the parent folder ".."
    // get the same 52 as an entry that does not exist.
    const struct {
        const char* name;
        int32_t result;
    } cases[] = {
        {"Lvl", 61}, {"Bad", 56}, {"NoList", 55}, {"Empty", 61}, {"Missing", 52}, {"Caf\xc3\xa9", 52}, {"..", 52},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(Load(level, c.name), c.result) << c.name;
        EXPECT_TRUE(Leftovers().empty()) << c.name;
    }
    EXPECT_EQ(Load(level, temp / "content/Lvl/Lvl.lvl", 1), 52) << "a path is no entry name";
}

TEST_F(LevelLoadingTest, TheEditorOpensAnUncheckedLevelAndSavesItBack) {
    game->userSequence = 1;
    // Puts the level into the collection at index 0, the index at which the renamed entry is
    // looked for after the save.
    collection->AddLevel("Old", -1, 0);
    LevelHeader unchecked = PlayableLevelHeader();
    unchecked.checkPassed = 0;
    WriteTestFile(ModLevelFilePath("Seq", "Old"), LevelBytes(unchecked));
    // The tests keep one level state at a time: the fixture's own is released before an editor is
    // built, and further down the editor is destroyed before a play state is made.
    state.reset();
    auto editor = std::make_unique<CLevelEditor>(CStateRequest{});
    CLevelEditor& level = *editor;
    // The editor accepts a header whose check has not passed, where a play state would return 51.
    // Without this an author could not open an unfinished level to complete it.
    ASSERT_EQ(Load(level, "Old"), 61);
    EXPECT_EQ(level.SaveLevel("New", 0), 1u);
    EXPECT_EQ(collection->FindLevel("New"), 0) << "the entry loaded from takes the new name";
    // A second collection reads the sequence file from disk, so the new name is seen to be stored
    // there and not just in the collection in memory.
    CLevelCollection back("Seq");
    ASSERT_EQ(back.ReadSequenceFile(SequenceFilePath("Seq"), "Seq"), 1u);
    EXPECT_EQ(back.FindLevel("New"), 0);

    // A failed read leaves the bytes empty, which the assertion after this block catches before
    // the contents are compared.
    const std::vector<uint8_t> saved = [&] {
        std::vector<uint8_t> bytes;
        OsReadFile(ModLevelFilePath("Seq", "New"), bytes);
        return bytes;
    }();
    ASSERT_FALSE(saved.empty());
    ASSERT_EQ(Load(level, "New"), 61);
    EXPECT_EQ(level.levelGeometry->hulls.GetCount(), 1);
    EXPECT_EQ(level.levelSnapshot->sensors.GetCount(), 1);
    // The editor needs something it can show and move, so the start is made into a unit at once; a
    // play state turns it into a spawn point instead.
    EXPECT_EQ(level.units.GetCount(), 1) << "in the editor a player start is a unit";
    std::vector<uint8_t> again;
    OsReadFile(ModLevelFilePath("Seq", "New"), again);
    // Saves under the name the level already has, after it was loaded from its own saved file. Any
    // value that changed on its way through the loader would show as a difference from the first
    // save.
    level.SaveLevel("New", 0);
    std::vector<uint8_t> third;
    OsReadFile(ModLevelFilePath("Seq", "New"), third);
    EXPECT_EQ(third, saved) << "a level saved, loaded and saved again is the same file";
    editor.reset();

    // Outside the editor the same level is refused: it never passed the check.
    TestPlaystate& play = MakePlaystate();
    // Saving from the editor does not mark a level as checked: checkPassed is still 0 in the new
    // file, so play answers with 51.
    EXPECT_EQ(Load(play, "New"), 51);
}

namespace {

// While it lives, the snake is a class the game does not have: its maker
// answers null, so its presets and elements are kept as records.
class SnakeClassMissing {
public:
    SnakeClassMissing() { ReplaceElementMaker(kSnakeType, MakeNothing); }
    // Passing null removes the replacement, so that tests running later in the same process can
    // make snakes again.
    ~SnakeClassMissing() { ReplaceElementMaker(kSnakeType, nullptr); }

private:
    // The same number is given as elementType to the two snake presets in CanonicalLevelBytes; the
    // two places have to agree, or those presets would be made into objects and not kept as
    // records.
    static constexpr uint32_t kSnakeType = 8;
    static CEnemy* MakeNothing(const ElementConstruction&) { return nullptr; }
};

// A level file as the editor writes one by path: a sensor of every kind,
// a wall preset with a value of its own, a snake preset
// with an extra record, and a mutation of it, a player start, a snake element,
// an element of an unknown preset with values of its own, a wall of that
// preset, a door and the id counters.
std::vector<uint8_t> CanonicalLevelBytes(float wallShift, int32_t version = kLevelFileVersion) {
    // The result is compared byte for byte with an editor's save, so sections, records and values
    // must stand in the order and form in which the editor writes them. A change to the writer's
    // order has to be repeated here. The version can be lowered to produce an older level with
    // otherwise the same content.
    LevelHeader header = PlayableLevelHeader();
    header.version = version;
    ByteWriter file;
    // The name is part of the header in a level saved by path. Since the tests load from files
    // with other names, an equal save shows that the name is taken from the header and not from
    // the path.
    WriteLevelHeader("Lvl", file, header, 1);
    // One sensor of every kind, ids 1 to 11 in kind order, wired to each other.
    std::vector<SensorRecord> sensors;
    // A sensor's index is its kind and its id is one higher, so kind 0 has id 1 at (0, 20) and
    // kind 10 has id 11 at (100, 20).
    for (uint32_t type = 0; type < kSensorTypeCount; ++type)
        sensors.push_back(NewSensorRecord(type, type + 1, 10.0f * float(type), 20.0f));
    sensors[kSensorArea].name = "door opener";
    sensors[kSensorTime].alwaysOn = 0;
    // Inputs are given as ids and not as indexes into the vector, so 1 means the sensor at index
    // 0. Every input set below lies between 1 and 10 and therefore names a sensor that exists in
    // the file.
    sensors[kSensorTime].inputIds[0] = 1;
    sensors[kSensorTime].loop = 1;
    sensors[kSensorSpawn].spawnerId = 8;
    sensors[kSensorLogAnd].inputIds[0] = 1;
    sensors[kSensorLogOr].inputIds[0] = 1;
    sensors[kSensorLogOr].inputIds[1] = 5;
    sensors[kSensorLogNot].inputIds[0] = 3;
    sensors[kSensorLogSwitch].initialState = 1;
    sensors[kSensorLogSwitch].inputIds[0] = 2;
    sensors[kSensorLogSwitch].inputIds[1] = 4;
    sensors[kSensorLogChangeDetector].mode = kFlankBoth;
    sensors[kSensorLogChangeDetector].inputIds[0] = 7;
    sensors[kSensorLogDelay].inputIds[0] = 6;
    sensors[kSensorLogDelay].duration = 90;
    sensors[kSensorLogDelay].initialState = 1;
    sensors[kSensorLogExtender].inputIds[0] = 10;
    sensors[kSensorLogExtender].duration = 30;
    sensors[kSensorLogExtender].name = "held open";
    WriteSectionStart(file, kSectionSensors, uint32_t(sensors.size()));
    for (const SensorRecord& sensor : sensors)
        WriteSensorRecord(file, sensor, nullptr);

    // The wall preset is built as the game's own class and written by its Write, because it
    // carries a real property value. The snake presets are written from plain records, as they
    // have no class while the replacement is in force.
    CPreset wall(2, 15, "Stone", 0);
    wall.SetHelperProperty(kHullPropertyVerticalShift, wallShift);
    PresetRecord text;
    text.id = 3;
    std::snprintf(text.name, sizeof text.name, "Sign");
    text.elementType = 8;  // the snake, made a class the game does not have (SnakeClassMissing)
    text.propertyBlock = {0, 0, 0, 0};
    // Copying the record gives the mutation the same element type and property block as its base.
    // It then gets an id and a name of its own, and baseName links it back to "Sign".
    PresetRecord mutation = text;
    mutation.id = 4;
    std::snprintf(mutation.name, sizeof mutation.name, "Sign M1");
    std::snprintf(mutation.baseName, sizeof mutation.baseName, "Sign");
    WriteSectionStart(file, kSectionPresets, 3);
    wall.Write(file);
    // An extra record of the snake's class (32 bytes), which no class reads yet.
    WritePresetRecordHead(file, text);
    // The extra record is written by hand behind the head: its size, then how many follow, then
    // eight words of four bytes, 8 * 4 = 32. The words run from 1 to 8, so a lost or swapped one
    // would show in the comparison.
    file.WriteU32(32);
    file.WriteU32(1);
    for (uint32_t word = 1; word <= 8; ++word)
        file.WriteU32(word);
    WritePresetRecord(file, mutation);

    PlayerStartRecord start;
    start.slot = 1;
    start.playerId = 2;
    start.x = 10.0f;
    start.y = -5.0f;
    start.colorIndex = 3;
    std::snprintf(start.name, sizeof start.name, "Player 1");
    WriteSectionStart(file, kSectionPlayerStarts, 1);
    WritePlayerStartRecord(file, start, nullptr);

    // The two elements cannot be made for different reasons: this one has a preset whose class is
    // missing, while the next names preset 99, which no section defines. Both must survive a save
    // unchanged.
    ElementRecord sign;
    sign.elementId = 7;
    sign.presetId = 3;
    sign.position = {50.0f, 60.0f, 0.0f};
    sign.angle = 1.0f;
    sign.inputId = 2;
    std::snprintf(sign.text, sizeof sign.text, "Welcome");
    ElementRecord lost;
    lost.elementId = 8;
    lost.presetId = 99;
    // The element of the unknown preset keeps values of its own.
    const std::vector<uint8_t> ownValues = {1, 0, 0, 0, 2, 0, 0, 0, 0, 0, 0, 0x40};  // id 2 = 2.0
    WriteSectionStart(file, kSectionElements, 2);
    // The snake element is written without values of its own and the other with twelve bytes of
    // them. The test of an older level relies on this: element 8 is the one it expects to block
    // the save.
    WriteElementRecord(file, sign, {}, nullptr);
    WriteElementRecord(file, lost, ownValues, nullptr);

    // The counters equal the highest ids in this file: element 8, hull 1, node 4, sensor 11 and
    // door 1. The loader then has no need to raise them, and a save writes the same numbers back.
    LevelIdCounters ids{8, 1, 4, 11, 1};
    HullRecord square;
    square.id = 1;
    square.presetId = 2;
    for (uint32_t i = 0; i < 4; ++i)
        square.nodes.push_back(HullNodeRecord{i + 1, float(i % 2) * 100.0f, float(i / 2) * 100.0f});
    WriteSectionStart(file, kSectionHulls, 1);
    WriteHullRecord(file, square, nullptr, ids);
    WriteSectionStart(file, kSectionDoors, 1);
    WriteDoorRecord(file, DoorRecord{1, 2, 1, 2});
    WriteSectionStart(file, kSectionIdCounters);
    WriteLevelIdCounters(file, ids);
    return file.TakeBytes();
}

// The hull's vertical shift as its property walk describes it.
float HullShift(CHull& hull) {
    // The call leaves its answer in a global descriptor, which is read at once because the next
    // property described would overwrite it.
    hull.DescribeProperty(kHullPropertyVerticalShift, 0, kPropertyTextSize);
    return g_PropertyDescriptor.value;
}

}  // namespace

TEST_F(LevelLoadingTest, AnEditorSaveWritesTheLoadedLevelBackByteForByte) {
    const SnakeClassMissing snakeToCome;
    game->userSequence = 1;
    const std::string original = temp / "original.lvl";
    // The shift of 42 is set on the wall preset and not on the hull, so finding it on the loaded
    // hull proves that the preset was applied.
    const std::vector<uint8_t> bytes = CanonicalLevelBytes(42.0f);
    WriteTestFile(original, bytes);
    state.reset();
    auto editor = std::make_unique<CLevelEditor>(CStateRequest{});
    ASSERT_EQ(Load(*editor, original, 1), 61);
    EXPECT_EQ(editor->levelSnapshot->sensors.GetCount(), 11) << "every kind has its class";
    EXPECT_EQ(editor->levelSnapshot->keptElements.size(), 2u) << "neither element can be made yet";
    ASSERT_EQ(editor->levelGeometry->hulls.GetCount(), 1);
    EXPECT_EQ(HullShift(*editor->levelGeometry->hulls.Get<CHull>(0)), 42.0f) << "the wall takes its preset";

    const std::string saved = temp / "saved.lvl";
    // The save goes to a second file, so the comparison cannot succeed by reading back the
    // untouched original.
    ASSERT_EQ(editor->SaveLevel(saved.c_str(), 1), 1u);
    std::vector<uint8_t> again;
    ASSERT_TRUE(OsReadFile(saved, again));
    EXPECT_EQ(again, bytes) << "load then save gives the same level";
}

// Every shipped level, compiled from its description, opened in the editor
// and saved, then opened and saved again gives the same bytes: the game's
// writer keeps each wall, door, preset, sensor and element (every enemy
// design of the missions included) as its reader takes it.
TEST_F(LevelLoadingTest, EveryShippedLevelSavesBackByteForByte) {
    game->userSequence = 1;
    int32_t levels = 0;
    // Opened in the editor from the path and saved at the same place; the bytes saved.
    const auto openAndSave = [&](const std::string& path, std::vector<uint8_t>& saved) {
        // Every call starts with a new editor, so nothing remembered from the first opening can
        // help the second one to give equal bytes.
        state.reset();
        auto editor = std::make_unique<CLevelEditor>(CStateRequest{});
        // A failed ASSERT leaves the lambda and not the test, which goes on with the next
        // comparison or level. Since ASSERT needs a void function, the bytes are handed back
        // through the reference.
        ASSERT_EQ(Load(*editor, path, 1), 61) << path;
        EXPECT_TRUE(editor->levelSnapshot->keptElements.empty()) << path << ": every element has its class";
        ASSERT_EQ(editor->SaveLevel(path.c_str(), 1), 1u) << path;
        ASSERT_TRUE(OsReadFile(path, saved));
    };
    for (const char* sequence : {"Basics", "Outer Reach", "Skirmish", "MainMenu"}) {
        // The levels are found by listing each sequence, so a newly added level is tested without
        // a change here.
        for (const std::string& levelName : BuiltInLevelNames(sequence)) {
            const std::string description = BuiltInLevelsFolder() + "/" + sequence + "/" + levelName + "/level.txt";
            std::vector<uint8_t> text;
            ASSERT_TRUE(OsReadFile(description, text)) << description;
            CompiledLevel compiled;
            std::string error;
            ASSERT_TRUE(CompileLevelDescription(description, std::string(text.begin(), text.end()), levelName,
                                                compiled, error))
                << error;
            const std::string path = temp / "level.lvl";
            WriteTestFile(path, compiled.file);
            std::vector<uint8_t> first, second;
            openAndSave(path, first);
            // A save by path names the level in its header (here without a
            // name); the compiled file, saved by name, has no such line.
            ByteWriter nameLine;
            nameLine.WriteU32(kHeaderTagLevelName);
            nameLine.WriteCountedText("");
            std::vector<uint8_t> compiledByPath = compiled.file;
            // Inserting at an offset of 8 needs at least that many bytes; on a shorter file the
            // iterator would be past the end.
            ASSERT_GT(compiledByPath.size(), 8u);
            compiledByPath.insert(compiledByPath.begin() + 8, nameLine.GetBytes().begin(), nameLine.GetBytes().end());
            // Given both ends, mismatch stops at the end of the shorter range. If one file is
            // merely longer, the reported offset is the length of the shorter one.
            const auto [from, unusedFrom] = std::mismatch(first.begin(), first.end(), compiledByPath.begin(),
                                                          compiledByPath.end());
            EXPECT_TRUE(first == compiledByPath) << sequence << "/" << levelName << ": the editor's save of the compiled "
                                                 << "level, " << first.size() << " bytes against "
                                                 << compiledByPath.size() << ", the first difference at byte "
                                                 << (from - first.begin());
            // The first save has replaced the compiled file at this path, so this opens the
            // editor's own output and checks that a further round changes nothing.
            openAndSave(path, second);
            const auto [at, unused] = std::mismatch(second.begin(), second.end(), first.begin(), first.end());
            EXPECT_TRUE(second == first) << sequence << "/" << levelName << ": " << second.size() << " bytes against "
                                         << first.size() << ", the first difference at byte "
                                         << (at - second.begin());
            levels++;
        }
    }
    // Without a lower bound the test would also pass if the listing returned no levels and the
    // loops never ran.
    EXPECT_GT(levels, 10);
}

// An older level's element that the editor cannot make keeps its values in
// the old layout: saving them under this version's header would change them.
TEST_F(LevelLoadingTest, AnOlderLevelsUnconvertedRecordsAreNotSavedUnderTheNewVersion) {
    const SnakeClassMissing snakeToCome;
    game->userSequence = 1;
    // Only the version in the header is lowered, so that the refusal below can be traced to it:
    // the same content under the current version is saved at the end of this test.
    const std::vector<uint8_t> bytes = CanonicalLevelBytes(42.0f, kLevelFileVersion - 1);
    const std::string original = temp / "older.lvl";
    WriteTestFile(original, bytes);
    state.reset();
    auto editor = std::make_unique<CLevelEditor>(CStateRequest{});
    ASSERT_EQ(Load(*editor, original, 1), 61);
    ASSERT_EQ(editor->levelSnapshot->keptElements.size(), 2u);
    const std::string saved = temp / "saved.lvl";
    EXPECT_EQ(editor->SaveLevel(saved.c_str(), 1), 0u) << "refused";
    // The refusal must come before anything is written, so not even an empty file may appear at
    // the target.
    EXPECT_FALSE(OsFileExists(saved));
    const std::vector<std::string> log = ReadLogLines();
    // The search is for a part of the line because the version number follows it. Element 7 is
    // also kept as a record but has no values of its own, so element 8 is the one named.
    EXPECT_TRUE(std::any_of(log.begin(), log.end(), [](const std::string& line) {
        return line.find("element 8 keeps values of level version") != std::string::npos;
    })) << ::testing::PrintToString(log);

    // The current version's level saves as before.
    WriteTestFile(original, CanonicalLevelBytes(42.0f));
    ASSERT_EQ(Load(*editor, original, 1), 61);
    EXPECT_EQ(editor->SaveLevel(saved.c_str(), 1), 1u);
}

// What a cut level's reading dropped is still in its file: a save over that
// file waits until the author accepts the loss; a save elsewhere keeps both.
TEST_F(LevelLoadingTest, AnEditorSaveOverALevelCutShortWaitsUntilTheLossIsAccepted) {
    const SnakeClassMissing snakeToCome;
    game->userSequence = 1;
    const std::vector<uint8_t> whole = CanonicalLevelBytes(42.0f);
    // The id counters are the last section, so five bytes off the end damage them and leave the
    // sections before them whole.
    const std::vector<uint8_t> cut(whole.begin(), whole.end() - 5);
    const std::string original = temp / "cut.lvl";
    WriteTestFile(original, cut);
    state.reset();
    auto editor = std::make_unique<CLevelEditor>(CStateRequest{});
    ASSERT_EQ(Load(*editor, original, 1), 61);
    ASSERT_EQ(editor->levelSnapshot->readEndedEarly, 1u);

    EXPECT_EQ(editor->SaveLevel(original.c_str(), 1), 0u) << "refused";
    std::vector<uint8_t> kept;
    ASSERT_TRUE(OsReadFile(original, kept));
    // The comparison is with the cut bytes: a refused save may not touch the file, not even to
    // write a shorter but well-formed level.
    EXPECT_EQ(kept, cut) << "the file keeps what the reading dropped";
    const std::vector<std::string> log = ReadLogLines();
    EXPECT_TRUE(std::any_of(log.begin(), log.end(), [&](const std::string& line) {
        return line == "Unable to save the level " + original +
                           ": its reading ended early, and saving over it would lose what was dropped; save it "
                           "under another name, or accept the loss first";
    })) << ::testing::PrintToString(log);

    const std::string elsewhere = temp / "elsewhere.lvl";
    // This save comes before the loss is accepted, to show that the refusal depends on the target
    // being the file the level was read from.
    EXPECT_EQ(editor->SaveLevel(elsewhere.c_str(), 1), 1u) << "another file loses nothing";
    // After this call the same save to the same path succeeds, so acceptance is an explicit step
    // and not a result of having saved elsewhere.
    editor->levelSnapshot->AcceptDroppedSections();
    EXPECT_EQ(editor->SaveLevel(original.c_str(), 1), 1u);

    // A level read whole saves over its own file at once.
    WriteTestFile(original, whole);
    ASSERT_EQ(Load(*editor, original, 1), 61);
    EXPECT_EQ(editor->SaveLevel(original.c_str(), 1), 1u);
}

TEST_F(LevelLoadingTest, PlayTurnsPresetsWallsAndPlayerStartsIntoTheirObjects) {
    const SnakeClassMissing snakeToCome;
    game->userSequence = 1;
    const std::string original = temp / "original.lvl";
    WriteTestFile(original, CanonicalLevelBytes(42.0f));
    TestPlaystate& play = MakePlaystate();
    ASSERT_EQ(Load(play, original, 1), 61);

    CPreset* wall = play.FindPresetById(2);
    // ASSERT and not EXPECT, since the following lines read through these pointers and a null
    // would end the whole test program.
    ASSERT_NE(wall, nullptr);
    ASSERT_NE(wall->holder, nullptr);
    EXPECT_EQ(HullShift(*static_cast<CHull*>(wall->holder)), 42.0f) << "the preset's values are in its holder";
    EXPECT_TRUE(wall->holder->GetApplicableList().has_value()) << "during play applying copies what applied when read";
    CPreset* mutation = play.FindPresetById(4);
    ASSERT_NE(mutation, nullptr);
    EXPECT_STREQ(mutation->baseName, "Sign");
    // These are presets 3 and 4, the base and its mutation. The wall preset is not among them,
    // because it has a class and was given a holder.
    EXPECT_EQ(play.levelSnapshot->presetRecords.size(), 2u) << "the snake presets keep their records";

    ASSERT_EQ(play.levelGeometry->hulls.GetCount(), 1);
    // The hull record itself states no shift: it names preset 2 and receives 42 from it.
    CHull& hull = *play.levelGeometry->hulls.Get<CHull>(0);
    EXPECT_EQ(hull.presetId, 2u);
    EXPECT_EQ(HullShift(hull), 42.0f);

    ASSERT_EQ(play.spawnPoints.GetCount(), 1);
    // Some values of the start record arrive under other names: colorIndex 3 becomes teamNumber
    // and the name becomes scriptName, while the position is taken over unchanged.
    const CPlayerSpawnPoint& point = *play.spawnPoints.Get<CPlayerSpawnPoint>(0);
    EXPECT_EQ(point.position.x, 10.0f);
    EXPECT_EQ(point.position.y, -5.0f);
    EXPECT_EQ(point.teamNumber, 3u);
    EXPECT_EQ(point.scriptName, "Player 1");
    EXPECT_EQ(play.levelSnapshot->records.GetCount(), 2) << "element records wait for their time";
    EXPECT_EQ(play.levelSnapshot->playerStarts.size(), 1u);
}

TEST_F(LevelLoadingTest, SavingByPathTouchesNoSequence) {
    game->userSequence = 1;
    collection->AddLevel("Old", -1, 0);
    WriteTestFile(ModLevelFilePath("Seq", "Old"), LevelBytes(PlayableLevelHeader()));
    state.reset();
    auto editor = std::make_unique<CLevelEditor>(CStateRequest{});
    // Loaded by name, so the editor knows the level as "Old" of this sequence. A save by path must
    // still leave that entry alone.
    ASSERT_EQ(Load(*editor, "Old"), 61);
    const std::string undo = temp / "undo.lvl";
    EXPECT_EQ(editor->SaveLevel(undo.c_str(), 1), 1u);
    EXPECT_TRUE(OsFileExists(undo));
    // AddLevel changed the collection in memory alone, so the sequence file does not exist yet; it
    // would appear here if the save by path had stored the sequence.
    EXPECT_FALSE(OsFileExists(SequenceFilePath("Seq")));
    EXPECT_EQ(collection->FindLevel("Old"), 0);

    // A save whose file cannot be written leaves the old file and the sequence alone.
    fs::create_directories(ModLevelFilePath("Seq", "Blocked"));
    EXPECT_EQ(editor->SaveLevel("Blocked", 0), 0u);
    EXPECT_EQ(collection->FindLevel("Old"), 0);
}

TEST_F(LevelLoadingTest, EveryBuiltInLevelLoads) {
    // Uses the packed data set named by the build in place of a container made by the test, so
    // what is loaded here is the real content.
    SetResourceContainerName(KELTO_DATA_SET);
    game->builtInSequence = 1;
    for (const char* name : {"Basics", "Outer Reach", "MainMenu"}) {
        // This collection lives for one pass of the loop, and the game holds a pointer to it
        // meanwhile.
        CLevelCollection sequence(name);
        game->currentCollection = &sequence;
        for (const std::string& levelName : BuiltInLevelNames(name)) {
            TestPlaystate& level = MakePlaystate();
            EXPECT_EQ(Load(level, levelName), 61) << name << ": " << levelName;
            std::string startup;
            EXPECT_EQ(level.FindScriptText("Startup.txt", startup), 1u) << levelName;
            EXPECT_EQ(level.levelSnapshot->readEndedEarly, 0u) << levelName << ": every section read whole";
            // Follows from the rule that a hull with fewer than three corners is dropped: whatever
            // is left after loading must have at least three.
            for (int32_t h = 0; h < level.levelGeometry->hulls.GetCount(); ++h)
                EXPECT_GE(level.levelGeometry->hulls.Get<CHull>(h)->nodes.GetCount(), 3) << levelName << " wall " << h;
            // The menu's level is exempt, as it need not have walls or a place for a player to
            // start.
            if (std::string(name) != "MainMenu") {
                EXPECT_GT(level.levelGeometry->hulls.GetCount(), 0) << levelName;
                EXPECT_GT(level.spawnPoints.GetCount(), 0) << levelName << ": a player start";
            }
        }
        // Puts the fixture's collection back before the local one is destroyed at the end of this
        // pass. The checks inside the loop are EXPECTs, so a failing one does not leave the test
        // before this line.
        game->currentCollection = collection;
    }
    EXPECT_TRUE(Leftovers().empty());
}

TEST_F(LevelLoadingTest, HeadersOfABuiltInSequenceAreReadOnceThenCached) {
    // The cache is made by this test and therefore also emptied and deleted by it at the end.
    game->levelHeaderCache = new NX_CPtrArray(16);
    LevelHeader arena = PlayableLevelHeader();
    // A value set on purpose, so that the header read back can be told from a default one, both
    // from the container and later from the cache.
    arena.maxPlayers = 4;
    MakeBuiltIn({{"Arena\\Arena.lvl", LevelBytes(arena)}});
    collection->builtIn = 1;
    LevelHeader header;
    ASSERT_EQ(ReadCollectionLevelHeader(collection, "Arena", 0, &header), 1u);
    EXPECT_EQ(header.maxPlayers, 4);
    EXPECT_EQ(ReadCollectionLevelHeader(collection, "Missing", 0, &header), 0u);
    EXPECT_TRUE(Leftovers().empty());

    // No file exists at this path, so from here on a header can no longer be read from a container
    // and a success must come from the cache.
    SetResourceContainerName(temp / "gone.rcf");
    LevelHeader again;
    EXPECT_EQ(ReadCollectionLevelHeader(collection, "Arena", 0, &again), 1u) << "from the cache";
    EXPECT_EQ(again.maxPlayers, 4);
    // With the third argument set, the lookup goes to the mod item folder. The cached header of
    // the built-in level with the same name must not answer for it.
    EXPECT_EQ(ReadCollectionLevelHeader(collection, "Arena", 1, &again), 0u) << "the mod item folder has none";
    EXPECT_EQ(ReadCollectionLevelHeader(nullptr, "Arena", 0, &again), 0u);

    collection->builtIn = 0;
    collection->workshop = 1;
    collection->identity = "1777";
    // Asks for a name that was never read, so the cache cannot supply it and the lookup depends on
    // the Workshop item.
    EXPECT_EQ(ReadCollectionLevelHeader(collection, "Other", 0, &again), 0u) << "a Workshop item not installed";
    // The headers are cleared while the array still exists, then the array is deleted and the
    // pointer set to null, so that the game is not left with a freed cache for the tear-down.
    game->ClearLevelHeaders(1);
    delete game->levelHeaderCache;
    game->levelHeaderCache = nullptr;
}

namespace {

// The records of a level whose places, sizes and angles a test sets.
struct PlacedRecords {
    PlayerStartRecord start;
    ElementRecord element;
    HullRecord hull;
    SensorRecord sensor;
    EditorCameraRecord camera{10.0f, 20.0f, -900.0f};
};

// Writes the values as they are, without checking them, because the point is to bring unusable
// numbers to the loader. The caller must have filled in the ids: the element has to name preset 2,
// the one preset written here.
std::vector<uint8_t> PlacedLevelBytes(const PlacedRecords& records) {
    ByteWriter file;
    WriteLevelHeader("", file, PlayableLevelHeader(), 0);
    WriteSectionStart(file, kSectionSensors, 1);
    WriteSensorRecord(file, records.sensor, nullptr);
    PresetRecord preset;
    preset.id = 2;
    std::snprintf(preset.name, sizeof preset.name, "Text");
    preset.elementType = 21;
    WriteSectionStart(file, kSectionPresets, 1);
    WritePresetRecord(file, preset);
    WriteSectionStart(file, kSectionPlayerStarts, 1);
    WritePlayerStartRecord(file, records.start, nullptr);
    WriteSectionStart(file, kSectionElements, 1);
    WriteElementRecord(file, records.element, {}, nullptr);
    LevelIdCounters ids;
    // The hull is written from a copy, so the caller's records stay as set whatever the writer
    // does with its argument.
    HullRecord hull = records.hull;
    WriteSectionStart(file, kSectionHulls, 1);
    WriteHullRecord(file, hull, nullptr, ids);
    WriteSectionStart(file, kSectionEditorCamera);
    WriteEditorCameraRecord(file, records.camera);
    return file.TakeBytes();
}

}  // namespace

TEST_F(LevelLoadingTest, NonFiniteAndHugePlacesSizesAndAnglesAreBoundedAsTheyEnter) {
    game->userSequence = 1;
    // Ties together where a value is put into the file, where it ends up in the editor and the
    // range it must lie in there. The getters take the first object of a list, which works because
    // the level has one of each.
    struct Field {
        const char* name;
        void (*set)(PlacedRecords&, float);
        float (*get)(CLevelEditor&);
        float low, high;
    };
    // The bounds follow the kind of value: places lie within 5120 of the origin, half sizes run
    // from 0 to 10240, and the camera height stays negative, from -2500 to -25. Falling back to 0
    // for a number that is not finite would therefore be wrong for the height.
    const Field fields[] = {
        {"player start x", [](PlacedRecords& r, float v) { r.start.x = v; },
         [](CLevelEditor& e) { return e.units.Get<CKeltoUnit>(0)->body->position.x; }, -5120.0f, 5120.0f},
        {"player start y", [](PlacedRecords& r, float v) { r.start.y = v; },
         [](CLevelEditor& e) { return e.units.Get<CKeltoUnit>(0)->body->position.y; }, -5120.0f, 5120.0f},
        {"element x", [](PlacedRecords& r, float v) { r.element.position.x = v; },
         [](CLevelEditor& e) { return e.elements.Get<CEnemy>(0)->graphic->position.x; }, -5120.0f, 5120.0f},
        {"element y", [](PlacedRecords& r, float v) { r.element.position.y = v; },
         [](CLevelEditor& e) { return e.elements.Get<CEnemy>(0)->graphic->position.y; }, -5120.0f, 5120.0f},
        {"element angle", [](PlacedRecords& r, float v) { r.element.angle = v; },
         [](CLevelEditor& e) { return e.elements.Get<CEnemy>(0)->angle; }, -1024.0f, 1024.0f},
        {"wall corner x", [](PlacedRecords& r, float v) { r.hull.nodes[2].x = v; },
         [](CLevelEditor& e) {
             return e.levelGeometry->hulls.Get<CHull>(0)->nodes.Get<CHullNode>(2)->marker->position.x;
         },
         -5120.0f, 5120.0f},
        {"wall corner y", [](PlacedRecords& r, float v) { r.hull.nodes[2].y = v; },
         [](CLevelEditor& e) {
             return e.levelGeometry->hulls.Get<CHull>(0)->nodes.Get<CHullNode>(2)->marker->position.y;
         },
         -5120.0f, 5120.0f},
        {"sensor x", [](PlacedRecords& r, float v) { r.sensor.x = v; },
         [](CLevelEditor& e) { return e.levelSnapshot->sensors.Get<CSensor>(0)->position.x; }, -5120.0f, 5120.0f},
        {"detector half width", [](PlacedRecords& r, float v) { r.sensor.halfWidth = v; },
         [](CLevelEditor& e) { return e.levelSnapshot->sensors.Get<CSeArea>(0)->halfWidth; }, 0.0f, 10240.0f},
        {"detector half height", [](PlacedRecords& r, float v) { r.sensor.halfHeight = v; },
         [](CLevelEditor& e) { return e.levelSnapshot->sensors.Get<CSeArea>(0)->halfHeight; }, 0.0f, 10240.0f},
        {"detector radius", [](PlacedRecords& r, float v) { r.sensor.radius = v; },
         [](CLevelEditor& e) { return e.levelSnapshot->sensors.Get<CSeArea>(0)->radius; }, 0.0f, 10240.0f},
        {"detector angle", [](PlacedRecords& r, float v) { r.sensor.angle = v; },
         [](CLevelEditor& e) { return e.levelSnapshot->sensors.Get<CSeArea>(0)->angle; }, -7.0f, 7.0f},
        {"camera x", [](PlacedRecords& r, float v) { r.camera.x = v; },
         [](CLevelEditor& e) { return e.cameraTarget.x; }, -5120.0f, 5120.0f},
        {"camera height", [](PlacedRecords& r, float v) { r.camera.heightTarget = v; },
         [](CLevelEditor& e) { return e.cameraTargetHeight; }, -2500.0f, -25.0f},
    };
    // The last two values are finite but close to the largest float, so a loader that merely
    // tested for finiteness would let them through.
    const float values[] = {std::numeric_limits<float>::quiet_NaN(), std::numeric_limits<float>::infinity(),
                            -std::numeric_limits<float>::infinity(), 3e38f, -3e38f};
    const std::string path = temp / "placed.lvl";
    const std::string saved = temp / "saved.lvl";
    for (const Field& field : fields) {
        for (const float value : values) {
            SCOPED_TRACE(std::string(field.name) + " = " + std::to_string(value));
            // Records are rebuilt for every value, so the field under test is the one thing out of
            // bounds and the count of bounded values can be put down to it.
            PlacedRecords records;
            records.start.x = 10.0f;
            records.element.elementId = 7;
            records.element.presetId = 2;
            records.hull.id = 1;
            for (uint32_t i = 0; i < 4; ++i)
                records.hull.nodes.push_back(HullNodeRecord{i + 1, float(i % 2) * 100.0f, float(i / 2) * 100.0f});
            records.sensor = NewSensorRecord(kSensorArea, 1, 0.0f, 0.0f);
            // Comes after the corners have been added and the sensor has been created: the corner
            // setters write to nodes[2], which does not exist before, and creating the sensor
            // later would overwrite a value already set.
            field.set(records, value);
            WriteTestFile(path, PlacedLevelBytes(records));
            state.reset();
            auto editor = std::make_unique<CLevelEditor>(CStateRequest{});
            ASSERT_EQ(Load(*editor, path, 1), 61);
            const float entered = field.get(*editor);
            // Tested apart from the range, so that a failure says whether the value was not a
            // number or infinite, or finite but too large.
            EXPECT_TRUE(std::isfinite(entered)) << entered;
            EXPECT_GE(entered, field.low);
            EXPECT_LE(entered, field.high);
            EXPECT_GE(editor->levelSnapshot->boundedValues, 1u) << "told in the load's log line";
            // What the editor saves reads back as it was, with nothing left to bound.
            ASSERT_EQ(editor->SaveLevel(saved.c_str(), 1), 1u);
            ASSERT_EQ(Load(*editor, saved, 1), 61);
            EXPECT_EQ(field.get(*editor), entered);
            EXPECT_EQ(editor->levelSnapshot->boundedValues, 0u);
        }
    }
}

TEST_F(LevelLoadingTest, ALevelFileTooLargeOrNoFileIsRefusedNotReportedMissing) {
    game->userSequence = 1;
    TestPlaystate& level = MakePlaystate();
    const std::string path = ModLevelFilePath("Seq", "Big");
    const struct {
        const char* what;
        void (*make)(const std::string&);
        int32_t result;
    } cases[] = {
        {"missing", [](const std::string&) {}, 54},
        {"100 MiB", [](const std::string& p) {
             WriteTestFile(p, LevelBytes(PlayableLevelHeader()));
             // The file begins with a complete level and is then extended to 100 * 1,048,576 =
             // 104,857,600 bytes. Its beginning would load, so the refusal comes from the size.
             fs::resize_file(p, uintmax_t(100) << 20);
         }, 56},
        {"a folder", [](const std::string& p) { fs::create_directories(p); }, 56},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        // The previous case may have left a file, a folder or nothing at this path, and remove_all
        // copes with all three. The parent folder is then made sure of, so that in the first case
        // just the level file itself is missing.
        fs::remove_all(path);
        fs::create_directories(fs::path(path).parent_path());
        c.make(path);
        EXPECT_EQ(Load(level, "Big"), c.result);
    }
    // The last case leaves a folder in the place of a level file, and it is removed here.
    fs::remove_all(path);
}
