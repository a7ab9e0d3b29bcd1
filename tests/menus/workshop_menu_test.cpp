// Publishing a modding sequence and importing a subscribed one: the submit
// page, the package, the upload's clean-up and the import of hostile packages.
#include <gtest/gtest.h>

#include <algorithm>
#include <cerrno>
#include <filesystem>
#include <fstream>
#include <memory>
#include <set>
#include <string>
#include <vector>

#include "engine/core/byte_writer.h"
#include "engine/core/container.h"
#include "engine/core/resource_container.h"
#include "engine/gui/menu.h"
#include "engine/gui/menu_item.h"
#include "engine/gui/menu_page.h"
#include "engine/gui/menu_panel.h"
#include "files/folder_tree.h"
#include "files/level_collection.h"
#include "game/game.h"
#include "menus/gui_manager.h"
#include "menus/main_menu.h"
#include "menus/workshop_upload.h"
#include "online/net_interface.h"
#include "online/net_task.h"
#include "online/workshop_records.h"
#include "platform/os/clock.h"
#include "platform/os/files.h"
#include "platform/store/offline/offline_store.h"
#include "tests/menus/gui_fixture.h"

namespace {

namespace fs = std::filesystem;
using Files = std::vector<std::pair<std::string, std::string>>;

// The user the offline store is logged on as. The import compares a package owner's id with it.
constexpr uint64_t kOwner = 7;
// The same number appears as text in Local's default id file and in the folder name Install uses,
// so the three have to be changed together.
constexpr uint64_t kItem = 900001;

// Runs the menu in modding mode over an offline store and a clock that moves only when told. Local
// puts a sequence on disk and selects it, Post and Press send actions, Pending takes the result
// code, and WritePacked with Entry look into a package. The network layer is built but not
// started: a test that needs a task calls StartupNetwork first.
class WorkshopMenuTest : public GuiTest {
protected:
    // The network global is set before the menu is built and modding mode is entered afterwards.
    // The pending result is cleared last, so that nothing left by these steps is taken for the
    // result of a test's first action.
    void SetUp() override {
        GuiTest::SetUp();
        g_FirstStart = 0;
        reader = std::make_unique<CContainer>(GameRuntimeFolder(1));
        game->container = reader.get();
        g_NetInterface = &net;
        gui->helpTextsOff = 1;
        menu = std::make_unique<CMainMenu>("", kPageMain);
        game->currentState = menu.get();
        menu->SetModdingMode(1);
        menu->pendingResult = kResultSuccess;
    }
    // The menu goes first, while the global still points to a live network layer. The layer itself
    // is a member and outlives this function.
    void TearDown() override {
        menu.reset();
        g_NetInterface = nullptr;
        game->container = nullptr;
        reader.reset();
        g_FirstStart = 1;
        GuiTest::TearDown();
    }

    // Creates the parent folders, replaces an existing file and writes in binary mode, so that
    // line ends such as "\r\n" reach the disk unchanged.
    static void Write(const std::string& path, const std::string& bytes) {
        fs::create_directories(fs::path(path).parent_path());
        std::ofstream(path, std::ios::binary) << bytes;
    }
    // A file that does not exist reads as an empty string, so a test for absence has to ask the
    // file system instead.
    static std::string Read(const std::string& path) {
        std::ifstream file(path, std::ios::binary);
        return std::string(std::istreambuf_iterator<char>(file), std::istreambuf_iterator<char>());
    }

    // A modding sequence whose levels' folders hold the given files, selected.
    CLevelCollection* Local(const std::string& name, const std::vector<std::pair<std::string, Files>>& levels,
                            const char* idFile = "900001\n") {
        // As in the game, the menu reads the sequence from disk: the stack collection only writes
        // the file, and the returned pointer belongs to the menu's list.
        fs::create_directories(ModItemFolder(name));
        CLevelCollection sequence(name);
        for (const auto& [level, files] : levels) {
            sequence.AddLevel(level.c_str(), -1, 0);
            fs::create_directories(ModItemFilePath(name, level));
            for (const auto& [file, content] : files)
                Write(ModItemFilePath(name, level) + "/" + file, content);
        }
        EXPECT_EQ(sequence.WriteSequenceFile("", 0), kResultSuccess);
        // A null idFile leaves the sequence without a link, which makes "Submit" create an item.
        // The default links it to kItem.
        if (idFile)
            Write(WorkshopIdFilePath(name), idFile);
        menu->RebuildSequenceList();
        CLevelCollection* listed = menu->FindSequenceByFileName(name);
        menu->SelectSequence(listed, 0);
        // Taking the result here also clears it, so later checks see only what the test itself
        // caused.
        EXPECT_EQ(Pending(), kResultSuccess) << name;
        return listed;
    }
    void Post(int32_t code, uint32_t parameter = 0, uint32_t second = 0) {
        MenuEvent event;
        event.actionCode = code;
        event.parameter = parameter;
        event.words[kEventSecondWord] = second;
        menu->HandleMenuEvent(event);
    }
    // Updates the page tree alone. Network tasks and the menu's own state do not move on in these
    // frames.
    void Frames(int32_t n) {
        for (int32_t i = 0; i < n; ++i)
            UpdateMenu(*menu->rootMenu, 0);
    }
    uint32_t TopPage() const {
        const CMenuPage* top = menu->rootMenu->GetTopPage();
        return top ? top->desc.id : 0;
    }
    CMenuItem* Item(const char* name) { return menu->rootMenu->FindItemByName(name); }
    // Presses the element as the player does and lets the pages settle.
    void Press(const char* name) {
        CMenuItem* item = Item(name);
        ASSERT_NE(item, nullptr) << name;
        menu->rootMenu->MoveCursorToItem(item);
        UpdateMenu(*menu->rootMenu, 1);
        MenuEvent event;
        while (menu->rootMenu->PopEvent(event))
            menu->HandleMenuEvent(event);
        Frames(30);
    }
    std::string Focused() const {
        const CMenuItem* item = menu->rootMenu->ItemUnderCursor();
        return item ? item->desc.name : "<none>";
    }
    // The pending result, taken.
    int32_t Pending() {
        const int32_t code = menu->pendingResult;
        menu->pendingResult = kResultSuccess;
        return code;
    }
    // The game's container written out after a packing.
    std::string WritePacked() {
        const std::string path = temp() + "/packed.rcf";
        EXPECT_EQ(reader->WriteContainer(path), 1);
        return path;
    }
    std::string Entry(const std::string& container, const char* name) {
        if (!reader->HasEntry(container, name))
            return "<none>";
        const std::string text = Read(reader->ReadContainer(container, name));
        reader->DeleteParts();
        return text;
    }
    // The modding folder's path ends in a slash, so the first parent_path only drops the slash and
    // the second goes up: "/x/Mods/" gives "/x".
    std::string temp() const { return fs::path(ModdingFolder()).parent_path().parent_path().string(); }

    // The order of these members counts. The store refers to the world and the network layer to
    // store and clock, so they are built in this order and destroyed in the reverse.
    OfflineStoreWorld world;
    OfflineStore store{world, kOwner, "owner"};
    OsManualClock clock;
    CNetInterface net{&store, &clock, false};
    std::unique_ptr<CContainer> reader;
    std::unique_ptr<CMainMenu> menu;
};

}  // namespace

// --- the submit page

TEST_F(WorkshopMenuTest, PublishLeadsThroughTheNotesToASubmitPageThatEscapeLeaves) {
    // Local's default id file links the sequence to an item, which is why "Submit" carries 72 here
    // and not the 78 of an unlinked one.
    Local("Cave", {{"DM Cave", {{"DM Cave.lvl", "level"}}}});
    Post(71);
    menu->rootMenu->ShowPage(18);
    Frames(30);
    ASSERT_EQ(TopPage(), 18u);
    ASSERT_NE(Item("ES Cancel"), nullptr);
    ASSERT_NE(Item("ES Submit"), nullptr);
    EXPECT_EQ(Item("ES Submit")->desc.event.actionCode, 72) << "a linked item is looked up";
    // Takes the way the escape key takes, which must end on the level list and not on a page in
    // between.
    menu->rootMenu->SetPendingAction();
    Frames(30);
    EXPECT_EQ(TopPage(), kPageLevelList);
}

// The id is the first line, made of digits alone, above zero and within 64 bits. An empty file
// means no link and is accepted silently. Anything else gives id 0 and result 41, such as the
// twenty nines, which exceed 18446744073709551615.
TEST_F(WorkshopMenuTest, TheItemIdFileIsReadWithoutTrustingIt) {
    const struct {
        const char* text;
        uint64_t id;
        int32_t pending;
    } cases[] = {
        {"123\n", 123, kResultSuccess},
        {"123\r\n\r\nnote", 123, kResultSuccess},
        {"", 0, kResultSuccess},
        {"0", 0, 41},
        {"abc", 0, 41},
        {"99999999999999999999", 0, 41},
        {"12a", 0, 41},
        {"-5", 0, 41},
    };
    Local("Cave", {{"DM Cave", {{"DM Cave.lvl", "level"}}}});
    for (const auto& c : cases) {
        Write(WorkshopIdFilePath("Cave"), c.text);
        // A value that no row expects, so a refused file must really set the id to 0 and not leave
        // the one from before.
        menu->uploadItemId = 55;
        Post(71);
        EXPECT_EQ(menu->uploadItemId, c.id) << c.text;
        EXPECT_EQ(Pending(), c.pending) << c.text;
    }
}

// "Submit" carries 78 to create an item when there is no id file. A folder under the file's name
// counts as no file.
TEST_F(WorkshopMenuTest, SubmitCreatesAnItemUnlessTheIdFileIsAFile) {
    Local("Cave", {{"DM Cave", {{"DM Cave.lvl", "level"}}}}, nullptr);
    Post(71);
    EXPECT_EQ(Item("ES Submit")->desc.event.actionCode, 78) << "no file";
    fs::create_directories(WorkshopIdFilePath("Cave"));
    Post(71);
    EXPECT_EQ(Item("ES Submit")->desc.event.actionCode, 78) << "a folder of that name";
    menu->SelectSequence(nullptr, 0);
    // The buttons are built even without a sequence, so that "ES Cancel" still leads out of the
    // page while "Submit" is disabled.
    menu->BuildSubmitButtons();
    EXPECT_EQ(Item("ES Submit")->desc.disabled, 1u) << "no sequence";
    ASSERT_NE(Item("ES Cancel"), nullptr);
}

// --- the package

TEST_F(WorkshopMenuTest, APackageHoldsTheLevelItsScriptsAndTheirListOnly) {
    // Of these seven files the level file named after its folder and the two lower-case ".txt"
    // files go into the package. "X.TXT" fails on its case and "Other.lvl" on its name.
    Local("Cave", {{"DM Cave",
                    {{"DM Cave.lvl", "level"},
                     {"b.txt", "script b"},
                     {"a.txt", "script a"},
                     {"shot.png", "png"},
                     {"Other.lvl", "other"},
                     {"X.TXT", "upper"},
                     {"scripts.inf", "the user's own"}}}});
    ASSERT_EQ(menu->PackSequence(), 1u);
    EXPECT_EQ(Pending(), kResultSuccess);
    const std::string packed = WritePacked();
    EXPECT_EQ(Entry(packed, "DM Cave\\DM Cave.lvl"), "level");
    EXPECT_EQ(Entry(packed, "DM Cave\\a.txt"), "script a");
    EXPECT_EQ(Entry(packed, "DM Cave\\b.txt"), "script b");
    // The list is made during packing and sorted, although b.txt was given before a.txt. The
    // user's own scripts.inf is neither packed nor, as checked further down, overwritten on disk.
    EXPECT_EQ(Entry(packed, "DM Cave\\scripts.inf"), "a.txt\nb.txt\n");
    for (const char* left : {"DM Cave\\shot.png", "DM Cave\\Other.lvl", "DM Cave\\X.TXT"})
        EXPECT_EQ(Entry(packed, left), "<none>") << left;
    CLevelCollection sequence("Cave");
    // The packed sequence file carries the item number from the id file, which the local sequence
    // object was not given.
    const std::string part = reader->ReadContainer(packed, "Sequence.seq");
    ASSERT_TRUE(sequence.ReadSequenceFile(part, "Cave"));
    reader->DeleteParts();
    EXPECT_EQ(sequence.GetWorkshopItemId(), kItem);
    EXPECT_EQ(Read(ModItemFilePath("Cave", "DM Cave") + "/scripts.inf"), "the user's own");
    // No copy of the sequence file may be left behind in the runtime folder after the packing.
    EXPECT_FALSE(fs::exists(GameRuntimeFolder(0) + "Sequence.seq"));
}

// Both failures answer 0 and differ in the pending result: 26 for a sequence without an item id,
// 46 for no selected sequence.
TEST_F(WorkshopMenuTest, APackingWhoseSequenceFileCannotBeWrittenAnswersNothingPacked) {
    Local("Cave", {{"DM Cave", {{"DM Cave.lvl", "level"}}}}, nullptr);
    EXPECT_EQ(menu->PackSequence(), 0u);
    EXPECT_EQ(Pending(), 26) << "no item id to pack";
    menu->SelectSequence(nullptr, 0);
    EXPECT_EQ(menu->PackSequence(), 0u);
    EXPECT_EQ(Pending(), 46);
}

TEST_F(WorkshopMenuTest, AFailedUploadLeavesNoStagingFolderAndNothingForTheNext) {
    net.StartupNetwork(false);
    Local("Broken", {{"One", {{"One.lvl", "one"}, {"one.txt", "from the failed one"}}}, {"Two", {{"Two.lvl", "two"}}}});
    // The hook is asked about each folder to be listed and answers an error code, or 0 to let the
    // listing go on. It fails the second level only, so the files of the first are already
    // gathered when the upload gives up.
    OsSetListFault([](const std::string& folder, void*) { return folder.find("/Two") != std::string::npos ? EACCES : 0; });
    EXPECT_EQ(menu->UploadWorkshopItem(), 0u);
    // The hook is global, so it is removed before the next sequence is packed.
    OsSetListFault(nullptr);
    EXPECT_EQ(Pending(), 34) << "the second level's folder cannot be listed";
    EXPECT_FALSE(fs::exists(WseFolder(0)));

    Local("Good", {{"Lone", {{"Lone.lvl", "lone"}}}});
    ASSERT_EQ(menu->PackSequence(), 1u);
    const std::string packed = WritePacked();
    // What the failed upload had gathered must not turn up here. The container is the same object
    // for both packings, so it has to have been emptied in between.
    EXPECT_EQ(Entry(packed, "One\\one.txt"), "<none>");
    EXPECT_EQ(Entry(packed, "Lone\\Lone.lvl"), "lone");
}

// The order is the mode, the typed tags, "Teamplay", the player counts from low to high, and
// "Extractable" at the end. Empty tag slots are skipped, as slot 0 of the first settings shows.
TEST_F(WorkshopMenuTest, TheTagsOfAnUploadComeInTheStoresOrder) {
    UploadSettings multi;
    multi.singleplayer = 0;
    std::snprintf(multi.tags[1], sizeof multi.tags[1], "%s", "fun");
    multi.teamplay = 1;
    // The index is the number of players itself: players[2] becomes "2 Players".
    multi.players[2] = multi.players[4] = 1;
    // Left at its defaults apart from the fields below, and a default UploadSettings is a
    // single-player one.
    UploadSettings single;
    std::snprintf(single.tags[0], sizeof single.tags[0], "%s", "Puzzle");
    single.teamplay = 1;  // a single-player sequence sends no player tags
    single.extractable = 1;
    const struct {
        const UploadSettings* settings;
        std::vector<std::string> tags;
    } cases[] = {
        {&multi, {"Multiplayer", "fun", "Teamplay", "2 Players", "4 Players"}},
        {&single, {"Singleplayer", "Puzzle", "Extractable"}},
    };
    for (const auto& c : cases)
        EXPECT_EQ(WorkshopItemTags(*c.settings), c.tags);
}

// --- the import

namespace {

// A packed "Sequence.seq" as a package from anyone may hold it.
std::string HostileSequence(const std::string& displayName, const std::vector<std::string>& levels) {
    // Written field by field and not through CLevelCollection, so that names like ".." or "a/b"
    // get into the file as they are. After the version come three tagged blocks: the level count
    // with its names, the display name and the identity.
    ByteWriter writer;
    writer.WriteU32(uint32_t(kSequenceFileVersion));
    writer.WriteU32(kSequenceTagLevels);
    writer.WriteU32(uint32_t(levels.size()));
    for (const std::string& level : levels) {
        // A level name takes a zero-filled field of fixed size, and a longer one is cut to fit
        // with its closing zero.
        char field[kSequenceNameSize] = {};
        std::snprintf(field, sizeof field, "%s", level.c_str());
        writer.WriteFieldText(field);
    }
    writer.WriteU32(kSequenceTagDisplayName);
    writer.WriteCountedText(displayName);
    writer.WriteU32(kSequenceTagIdentity);
    writer.WriteCountedText("1" + std::to_string(kItem));
    return std::string(writer.GetBytes().begin(), writer.GetBytes().end());
}

}  // namespace

// Adds the other side of the exchange: packages built from given entries and installed as a
// subscribed item, which the menu then lists for import.
class WorkshopImportTest : public WorkshopMenuTest {
protected:
    // Installs item kItem holding the files ({entry, content}) and lists it on page 35.
    void Install(const Files& files) {
        // Both folders are wiped first, because a test may install several packages in a row and
        // nothing of the previous one may remain.
        const std::string source = temp() + "/source";
        const std::string folder = temp() + "/workshop/900001";
        fs::remove_all(source);
        fs::remove_all(folder);
        fs::create_directories(folder);
        CContainer writer(temp());
        for (const auto& [entry, content] : files) {
            // Entries are named with backslashes while the disk wants slashes. The file is written
            // under the converted path and added under its entry name.
            std::string disk = entry;
            std::replace(disk.begin(), disk.end(), '\\', '/');
            Write(source + "/" + disk, content);
            ASSERT_EQ(writer.AddFile(source + "/", entry.c_str()), 1) << entry;
        }
        ASSERT_EQ(writer.WriteContainer(folder + "/Cave.rcf"), 1);
        // The order matters: the store learns of the installed item, the network layer refreshes
        // its list from the store, and event 25 then fills the import page from that list.
        world.SetItemState(kOwner, kItem, kStoreItemSubscribed | kStoreItemInstalled, folder);
        // The network is started once per test, although Install may run in a loop.
        if (!online)
            net.StartupNetwork(false);
        online = true;
        net.RefreshSubscribedItems();
        Post(25);
    }
    // A null `extractable` leaves the mark out, while an empty string adds it as an empty entry.
    // Tests address these entries by position: scripts.inf is number 3 and has to stay there.
    Files Package(const std::string& name, const char* extractable) {
        Files files = {{"Sequence.seq", HostileSequence(name, {"DM Cave"})},
                       {"DM Cave\\DM Cave.lvl", "level"},
                       {"DM Cave\\a.txt", "script"},
                       {"DM Cave\\scripts.inf", "a.txt\n"}};
        if (extractable)
            files.push_back({"extractable.bin", extractable});
        return files;
    }
    bool online = false;
};

// A mark with content lets the import through for whatever owner is given, even for 0. Without
// one, or with an empty one, the owner must be the logged-on user, so 7 passes while 99 and 0 end
// in result 43.
TEST_F(WorkshopImportTest, AnItemIsImportedWhenMarkedExtractableOrOwnedByAKnownLocalUser) {
    const struct {
        const char* mark;  // null: no "extractable.bin"
        uint64_t owner;
        bool imported;
    } cases[] = {
        {"\x01", kOwner, true},  {"\x01", 99, true},   {"\x01", 0, true},
        {"", kOwner, true},           {"", 99, false},          {"", 0, false},
        {nullptr, kOwner, true},      {nullptr, 99, false},     {nullptr, 0, false},
    };
    for (const auto& c : cases) {
        const std::string label = std::string(c.mark ? (c.mark[0] ? "marked" : "empty mark") : "no mark") +
                                  " owner " + std::to_string(c.owner);
        // Removed in each pass, so that the folder found at the end can only come from this pass's
        // import.
        fs::remove_all(ModItemFolder("Cave"));
        Install(Package("Cave", c.mark));
        ASSERT_EQ(menu->importSequences.GetCount(), 1) << label;
        ASSERT_NE(Item("LI First"), nullptr) << label;
        EXPECT_STREQ(menu->importBack->desc.focusTargets[0], "LI First") << "one row: up leads to it";
        menu->importChoice = 0;
        menu->UnpackWorkshopSequence(c.owner);
        EXPECT_EQ(Pending(), c.imported ? kResultSuccess : 43) << label;
        EXPECT_EQ(fs::exists(ModItemFolder("Cave")), c.imported) << label;
    }
}

// Imports with a marked package under a foreign owner and checks what reaches the disk: the
// sequence, the level and the listed scripts of the expected kind, and nothing else.
TEST_F(WorkshopImportTest, AnImportedSequenceIsAnOrdinaryOneWithOnlyTheLayoutsFiles) {
    Files files = Package("Cave", "\x01");
    files.push_back({"DM Cave\\evil.sh", "not listed"});
    files.push_back({"notes.exe", "not of the layout"});
    // Being on the list is not enough. The first name is an ordinary script, the second leads out
    // of the level's folder, and "evil.sh" is both listed and packed but is no ".txt", so only
    // "a.txt" arrives.
    files[3].second = "a.txt\n../../escape.txt\nevil.sh\n";
    Install(files);
    menu->importChoice = 0;
    menu->UnpackWorkshopSequence(99);
    ASSERT_EQ(Pending(), kResultSuccess);
    const std::string folder = ModItemFolder("Cave");
    EXPECT_EQ(Read(folder + "DM Cave/DM Cave.lvl"), "level");
    EXPECT_EQ(Read(folder + "DM Cave/a.txt"), "script");
    for (const char* absent : {"DM Cave/evil.sh", "notes.exe", "DM Cave/scripts.inf", "extractable.bin"})
        EXPECT_FALSE(fs::exists(folder + absent)) << absent;
    EXPECT_FALSE(fs::exists(ModdingFolder() + "escape.txt"));
    EXPECT_FALSE(fs::exists(temp() + "/escape.txt"));
    CLevelCollection imported("Cave");
    ASSERT_TRUE(imported.ReadSequenceFile(SequenceFilePath("Cave"), "Cave"));
    // The item is not remembered in the sequence file, which is that of an ordinary sequence. The
    // link is kept in the id file next to it, which is read below.
    EXPECT_EQ(imported.GetIdBlobSize(), 0u);
    EXPECT_EQ(imported.GetLevelCount(), 1);
    char line[32] = {};
    // The call fills the buffer and answers the number of characters, so the string is made of the
    // id alone without the line's end.
    EXPECT_EQ(std::string(line, imported.ReadWorkshopIdFile(line, sizeof line)), "900001");
    Frames(30);
    EXPECT_EQ(TopPage(), 37u);
}

// Refused are names with path parts, the game's own names even in another case, as with "basics",
// and names with a byte outside ASCII. The result is 44, and no details task may have been started
// by then.
TEST_F(WorkshopImportTest, ANameThatLeavesTheModdingFolderOrTakesAGameNameIsRefused) {
    for (const char* name : {"..", "../Escape", "a/b", "a\\b", "MainMenu", "basics", "Caf\xe9",
                             }) {
        Install(Package(name, "\x01"));
        menu->importChoice = 0;
        Post(26, 0, 1);
        EXPECT_EQ(Pending(), 44) << name;
        EXPECT_EQ(menu->importTask, 0u) << name;
    }
    // A single bad level name refuses the whole import, although the other level is in order, and
    // it does so before a folder is made.
    Install(Files{{"Sequence.seq", HostileSequence("Cave", {"..", "DM Cave"})}, {"DM Cave\\DM Cave.lvl", "x"}});
    menu->importChoice = 0;
    menu->UnpackWorkshopSequence(kOwner);
    EXPECT_EQ(Pending(), 44) << "a level named \"..\"";
    EXPECT_FALSE(fs::exists(ModItemFolder("Cave")));
}

// The overwrite is asked first and then confirmed, once with a link in the place of the folder and
// once with a real folder. The link is refused with result 42 and its target keeps its file.
TEST_F(WorkshopImportTest, AnOverwriteDeletesOnlyARealFolderNeverThroughALink) {
    const std::string outside = temp() + "/outside";
    Write(outside + "/keep.txt", "mine");
    fs::create_directories(ModdingFolder());
    // The item folder's path ends in a slash, and parent_path drops it. This gives the path of the
    // link itself and not of what it leads to.
    fs::create_directory_symlink(outside, fs::path(ModItemFolder("Cave")).parent_path());
    Install(Package("Cave", "\x01"));
    menu->importChoice = 0;
    Post(26, 0, 0);
    EXPECT_EQ(Pending(), kResultSuccess);
    EXPECT_EQ(menu->importTask, 0u) << "the overwrite is asked first";
    // As a parameter -1 keeps the row chosen before, and the second word 1 is the yes to
    // overwriting. The event above carried 0 there and so only led to the question.
    Post(26, uint32_t(-1), 1);
    EXPECT_EQ(Pending(), 42);
    EXPECT_EQ(Read(outside + "/keep.txt"), "mine");
    EXPECT_TRUE(fs::is_symlink(fs::path(ModItemFolder("Cave")).parent_path()));

    // Removes the link alone, as fs::remove does not follow it, which clears the place for a real
    // folder.
    fs::remove(fs::path(ModItemFolder("Cave")).parent_path());
    Write(ModItemFolder("Cave") + "old.txt", "old");
    Install(Package("Cave", "\x01"));
    menu->importChoice = 0;
    Post(26, 0, 1);
    EXPECT_EQ(Pending(), kResultSuccess);
    EXPECT_FALSE(fs::exists(ModItemFolder("Cave") + "old.txt"));
    EXPECT_NE(menu->importTask, 0u) << "the details are asked";
}

// Goes through the pages by pressing their elements, since the focus to be checked depends on the
// way taken and not just on the last page.
TEST_F(WorkshopImportTest, BackFromAnImportTheBrowserFocusesImport) {
    Local("Mine", {{"DM Cave", {{"DM Cave.lvl", "level"}}}});
    // An empty folder with the package's name is enough to bring up the overwrite question.
    fs::create_directories(ModItemFolder("Cave"));
    Install(Package("Cave", "\x01"));
    menu->ShowSequenceBrowser(0);
    Frames(30);
    Press("Sequence Extract");
    ASSERT_EQ(TopPage(), 35u);
    Press("LI First");
    ASSERT_EQ(TopPage(), 36u) << "the overwrite is asked";
    Press("SEA No");
    ASSERT_EQ(TopPage(), kPageSequenceBrowser);
    EXPECT_EQ(Focused(), "Sequence Extract");
}

// --- the upload settings

TEST_F(WorkshopMenuTest, ATypedTagIsCleanedAndAnEmptiedSlotClosesUp) {
    using Tags = std::vector<std::string>;
    // The typed tag loses its outer blanks and gets a capital first letter, and a known game mode
    // its usual spelling. A repeat is dropped whatever its case, and "teamplay" is refused with
    // 38. Only the slot given is worked on: "fun" and "x" in other slots stay as they are. An
    // emptied slot 1 is closed up from the right, but an emptied slot 0 stays empty.
    const struct {
        Tags before;
        uint32_t slot;
        Tags after;
        int32_t pending;
    } cases[] = {
        {{" deathmatch ", "", "", ""}, 0, {"Deathmatch", "", "", ""}, kResultSuccess},
        {{"teamplay", "", "", ""}, 0, {"", "", "", ""}, 38},
        {{"A", "", "C", "D"}, 1, {"A", "C", "D", ""}, kResultSuccess},
        {{"fun", "FUN", "", ""}, 1, {"fun", "", "", ""}, kResultSuccess},
        {{"cAPTURE THE FLAG", "", "", ""}, 0, {"Capture the Flag", "", "", ""}, kResultSuccess},
        {{"big  ", "", "", ""}, 0, {"Big", "", "", ""}, kResultSuccess},
        {{"   ", "x", "", ""}, 0, {"", "x", "", ""}, kResultSuccess},
    };
    for (const auto& c : cases) {
        for (uint32_t k = 0; k < 4; ++k)
            std::snprintf(menu->uploadEdit.tags[k], sizeof menu->uploadEdit.tags[k], "%s", c.before[k].c_str());
        // The parameter is the slot that was edited. The four texts are put in directly, as the
        // inputs would leave them.
        Post(81, c.slot);
        Tags after;
        for (const auto& tag : menu->uploadEdit.tags)
            after.emplace_back(tag);
        EXPECT_EQ(after, c.after) << c.before[c.slot];
        EXPECT_EQ(menu->refocusItem, c.pending == 38 ? Item("STA Tag0") : nullptr) << "typed again after the message";
        menu->refocusItem = nullptr;
        EXPECT_EQ(Pending(), c.pending) << c.before[c.slot];
        // Without a first tag "Upload" warns first.
        EXPECT_EQ(Item("ESU Upload")->desc.event.actionCode, after[0].empty() ? 88 : 79);
    }
}

// Feeds the page one set of lookup details per row and checks the message, the panels' order and
// spacing, the focus and the ways between rows. Only the usable item offers "Update"; the others
// leave creating a new one.
TEST_F(WorkshopMenuTest, TheLinkedItemPageTellsEachKindOfDetailsApart) {
    Local("Cave", {{"DM Cave", {{"DM Cave.lvl", "level"}}}});
    menu->uploadItemId = 42;
    const struct {
        int32_t result;
        // With a successful lookup this tells the items apart: 0 and 2 can be updated, 5 cannot be
        // used. For the failed results 9 and 15 it stays 0.
        uint32_t fileType;
        const char* title;
        const char* owner;
        const char* text;
        std::vector<std::string> rows;  // top to bottom, the message as "text"
        const char* focus;
    } cases[] = {
        {kStoreOk, 0, "Cave", "Ann", "This sequence is already linked to the Workshop item\n\"Cave\" by \"Ann\".",
         {"ESO Cancel ESO Update ESO Create", "text", "ESO Show"}, "ESO Update"},
        {kStoreOk, 2, "Cave", nullptr, "This sequence is already linked to the Workshop item\n\"Cave\".",
         {"ESO Cancel ESO Update ESO Create", "text", "ESO Show"}, "ESO Update"},
        {kStoreOk, 0, "", nullptr, "This sequence is already linked to a Workshop item.",
         {"ESO Cancel ESO Update ESO Create", "text", "ESO Show"}, "ESO Update"},
        {9, 0, "", nullptr, "The Workshop item with id 42\ncould not be found and may have been deleted.",
         {"text", "ESO Cancel ESO Create"}, "ESO Create"},
        {15, 0, "", nullptr, "The Workshop item with id 42\ncould not be accessed.", {"text", "ESO Cancel ESO Create"},
         "ESO Create"},
        {kStoreOk, 5, "Other", nullptr, "The item with id 42 is not a Kelto Pardovel level and can not be used.",
         {"text", "ESO Show", "ESO Cancel ESO Create"}, "ESO Show"},
    };
    for (const auto& c : cases) {
        StoreItemDetails details{};
        details.result = c.result;
        details.fileType = c.fileType;
        details.visibility = kStoreVisibilityFriends;
        std::snprintf(details.title, sizeof details.title, "%s", c.title);
        menu->ShowLinkedItemChoice(details, c.owner);
        EXPECT_EQ(std::string(menu->linkedText->items->Get<CMenuItem>(0)->desc.text), c.text);
        // What the player sees: the page's filled panels from the top down, and
        // up and down leading from each row of choices to the others.
        std::vector<const CMenuPanel*> panels;
        const CMenuPage& page = *menu->rootMenu->FindPage(19);
        for (int32_t p = 0; p < page.panels->GetCount(); ++p)
            if (page.panels->Get<CMenuPanel>(p)->items->GetCount() > 0)
                panels.push_back(page.panels->Get<CMenuPanel>(p));
        // Heights grow upwards, so sorting by falling y puts the topmost panel first.
        std::sort(panels.begin(), panels.end(),
                  [](const CMenuPanel* a, const CMenuPanel* b) { return a->desc.position.y > b->desc.position.y; });
        std::vector<std::string> rows;
        std::set<std::string> exits;
        for (const CMenuPanel* panel : panels) {
            std::string row;
            for (int32_t i = 0; i < panel->items->GetCount(); ++i) {
                const CMenuItem* item = panel->items->Get<CMenuItem>(i);
                row += std::string(row.empty() ? "" : " ") + (item->desc.kind == kItemTextLine ? "text" : item->desc.name);
            }
            rows.push_back(row);
            if (panel != menu->linkedText)
                for (int32_t d : {0, 2})
                    exits.insert(panel->desc.focusTargets[d]);
        }
        EXPECT_EQ(rows, c.rows) << c.text;
        // A position is the panel's centre. The top edge of each panel has to lie below the bottom
        // edge of the one above it, or the two would cover each other.
        for (size_t i = 1; i < panels.size(); ++i)
            EXPECT_LT(panels[i]->desc.position.y + panels[i]->desc.size.y / 2.0f,
                      panels[i - 1]->desc.position.y - panels[i - 1]->desc.size.y / 2.0f) << c.text << ": overlap";
        const std::set<std::string> wired = c.rows.size() == 3 ? std::set<std::string>{"ESO Cancel", "ESO Show"}
                                                               : std::set<std::string>{"None"};
        EXPECT_EQ(exits, wired) << c.text;
        EXPECT_STREQ(menu->rootMenu->FindPage(19)->desc.firstFocusName, c.focus) << c.text;
        EXPECT_EQ(menu->uploadEdit.visibility, 1u) << "friends only either way round";
        // The own item's "Create New" asks first; after a failed lookup it creates at once.
        const CMenuItem* create = Item("ESO Create");
        // Action 0 means that pressing the button sends nothing to the menu yet, while 78 creates
        // the item directly.
        EXPECT_EQ(create->desc.event.actionCode, std::string(c.focus) == "ESO Update" ? 0 : 78) << c.text;
    }
}

TEST_F(WorkshopMenuTest, TheUploadPageFocusesTheTagsAfterTheNoTagsWarningAndUploadAfterAnUpload) {
    Local("Cave", {{"DM Cave", {{"DM Cave.lvl", "level"}}}});
    Post(73);
    Post(81, 0);  // no first tag: "Upload" warns first
    menu->rootMenu->ShowPage(20);
    Frames(30);
    // Without a first tag the press leads to the warning on page 26 and starts no upload. The
    // warning leads on to the tags page, and only from there back here.
    Press("ESU Upload");
    ASSERT_EQ(TopPage(), 26u);
    Press("NTW Back");
    ASSERT_EQ(TopPage(), 23u);
    Press("STA Back");
    ASSERT_EQ(TopPage(), 20u);
    EXPECT_EQ(Focused(), "ESU Tags") << "back from the warning the tags wait";

    // An upload forgets that: the page opens on "Upload" again.
    net.StartupNetwork(false);
    Post(79);
    menu->rootMenu->ShowPage(20);
    Frames(30);
    EXPECT_EQ(Focused(), "ESU Upload");
}

// The package can be written but no task can be started. The player must then read "Failed!" with
// a working way out, without a result that blames the package.
TEST_F(WorkshopMenuTest, AnUploadTheStoreRefusesToStartSaysItFailedNotThatThePackageWasNotWritten) {
    Local("Cave", {{"DM Cave", {{"DM Cave.lvl", "level"}}}});
    menu->uploadItemId = 5;
    std::snprintf(menu->uploadEdit.tags[0], sizeof menu->uploadEdit.tags[0], "%s", "Puzzle");
    menu->rootMenu->ShowPage(20);
    Frames(30);
    g_NetInterface = nullptr;  // no online layer: no task can start
    Press("ESU Upload");
    EXPECT_EQ(menu->uploadTask, 0u);
    EXPECT_EQ(Pending(), kResultSuccess) << "no package fault to report";
    EXPECT_EQ(TopPage(), 27u);
    EXPECT_EQ(std::string(menu->popupText->items->Get<CMenuItem>(0)->desc.text), "Failed!");
    ASSERT_NE(Item("WSP OK"), nullptr);
    EXPECT_EQ(Item("WSP OK")->desc.disabled, 0u);
    EXPECT_EQ(Item("WSP OK")->desc.targetPage, kPageLevelList);
    // The staging folder is cleared although no task ran that could have finished, and the user's
    // level file is left alone.
    EXPECT_FALSE(fs::exists(WseFolder(0)));
    EXPECT_TRUE(fs::exists(ModLevelFilePath("Cave", "DM Cave")));
}

// A tag that is among the examples has its row named "TAE Default", and the page opens there. A
// homemade or empty tag opens on the first row.
TEST_F(WorkshopMenuTest, TheTagChoicePagesOpenOnTheMarkedRowElseTheFirst) {
    Local("Cave", {{"DM Cave", {{"DM Cave.lvl", "level"}}}});
    const struct {
        const char* tag;  // of slot 1
        const char* press;
        uint32_t page;
        const char* focus;
    } cases[] = {
        {kWorkshopExampleTags[2], "STA TagE1", 24, "TAE Default"},
        {"homemade", "STA TagE1", 24, "TAE First"},
        {"", "STA Players", 25, "TAP First"},
    };
    for (const auto& c : cases) {
        std::snprintf(menu->uploadEdit.tags[0], sizeof menu->uploadEdit.tags[0], "%s", "First");
        std::snprintf(menu->uploadEdit.tags[1], sizeof menu->uploadEdit.tags[1], "%s", c.tag);
        // Set by hand, because the player row on the tags page needs a multiplayer sequence and a
        // highest player count.
        menu->uploadEdit.singleplayer = 0;
        menu->uploadEdit.highestCount = 4;
        menu->ShowTagsPage();
        menu->rootMenu->ShowPage(23);
        Frames(30);
        Press(c.press);
        ASSERT_EQ(TopPage(), c.page) << c.press;
        EXPECT_EQ(Focused(), c.focus) << c.tag;
        if (c.page == 24) {
            const bool marked = std::string(c.focus) == "TAE Default";
            EXPECT_EQ(std::string(Item(c.focus)->desc.text), marked ? c.tag : kWorkshopExampleTags[0]);
        }
    }
}

// Runs the lookup to its end and then counts polls. The wait begins when the query's result is
// taken, which is why the loop for it must not poll once more after the task is cleared.
TEST_F(WorkshopMenuTest, AnUpdatedItemTheUserIsNotSubscribedToIsSubscribed300FramesLater) {
    net.StartupNetwork(false);
    Local("Cave", {{"DM Cave", {{"DM Cave.lvl", "level"}}}});
    world.SetCatalogItem(77, "Cave", "");
    menu->uploadItemId = 77;
    menu->queryTask = net.StartNetTask(kNetTaskQueryItem, &menu->uploadItemId, sizeof menu->uploadItemId);
    for (int32_t i = 0; i < 3 && menu->queryTask != 0; ++i) {
        net.UpdateNetwork(false);
        menu->PollNetTasks();
    }
    ASSERT_EQ(menu->queryTask, 0u);
    for (int32_t frame = 1; frame <= 300; ++frame) {
        // Checked before each poll, so the item is still not subscribed after 299 of them. The
        // 300th asks for the subscription, and the network update after the loop brings it in.
        EXPECT_EQ(net.IsSubscribed(77), 0u) << frame;
        menu->PollNetTasks();
    }
    net.UpdateNetwork(false);
    EXPECT_EQ(net.IsSubscribed(77), 1u);
    Frames(30);
    EXPECT_EQ(TopPage(), 29u);
}

// Hits the limit to the byte by choosing the level file's size, then exceeds it by one.
TEST_F(WorkshopMenuTest, APackageOfTenMebibytesIsUploadedAndOneByteMoreIsRefused) {
    net.StartupNetwork(false);
    Local("Big", {{"Big", {{"Big.lvl", std::string(10000000, 'x')}}}});
    menu->uploadItemId = 5;
    // The package's size beyond its level file, taken from a first packing.
    ASSERT_EQ(menu->PackSequence(), 1u);
    // Everything in the package apart from the level's 10000000 bytes. With an overhead of 300,
    // for example, the limit of 10485760 is reached with a level file of 10485460 bytes.
    const int64_t overhead = int64_t(fs::file_size(WritePacked())) - 10000000;
    for (const int64_t size : {kWorkshopPackageLimit, kWorkshopPackageLimit + 1}) {
        Write(ModLevelFilePath("Big", "Big"), std::string(size_t(size - overhead), 'x'));
        // Clears the task the pass before may have left, so that each pass starts its own upload.
        menu->uploadTask = 0;
        const uint32_t started = menu->UploadWorkshopItem();
        EXPECT_EQ(started, size == kWorkshopPackageLimit ? 1u : 0u) << size;
        if (size != kWorkshopPackageLimit) {
            EXPECT_EQ(Pending(), 39);
            // One byte over the limit still rounds to 10.00 with two decimals, so the text is the
            // same as at the limit itself.
            EXPECT_STREQ(menu->messageText, "10.00 MB");
            EXPECT_FALSE(fs::exists(WseFolder(0)));
        } else {
            // The network has not been updated since the start, so the upload is not finished and
            // its staged package can still be measured.
            EXPECT_EQ(fs::file_size(WseFolder(0) + "Big.rcf"), uint64_t(size));
        }
    }
}

TEST_F(WorkshopMenuTest, AnItemWithoutItsOwnImageSendsTheDataSetsStandardImage) {
    // The standard image comes out of the data set, so its name is set for this test. It is a
    // global and is emptied again at the end.
    SetResourceContainerName(KELTO_DATA_SET);
    net.StartupNetwork(false);
    const std::string standard = GameRuntimeFolder(1) + "standardImage.png";
    const struct {
        const char* name;
        bool folder;  // "preview.png" is a folder
        bool own;     // "preview.png" is a file
    } cases[] = {{"Plain", false, false}, {"Foldered", true, false}, {"Own", false, true}};
    for (const auto& c : cases) {
        Local(c.name, {{"Lone", {{"Lone.lvl", "lone"}}}});
        if (c.folder)
            fs::create_directories(PreviewImagePath(c.name));
        if (c.own)
            Write(PreviewImagePath(c.name), "own image");
        // Removed before each upload, so its presence afterwards shows that this upload wrote it.
        // A folder named "preview.png" is no image and must lead to the standard one as well.
        fs::remove(standard);
        menu->uploadItemId = 5;
        menu->uploadTask = 0;
        ASSERT_EQ(menu->UploadWorkshopItem(), 1u) << c.name;
        EXPECT_EQ(fs::exists(standard), !c.own) << c.name;
        if (!c.own) {
            // The first eight bytes are the signature with which each PNG file begins, so the
            // image has arrived as binary data.
            EXPECT_EQ(Read(standard).substr(0, 8), "\x89PNG\r\n\x1a\n") << c.name;
        }
    }
    SetResourceContainerName("");
}

// --- from the sequence page to the item and back as another user's import

class WorkshopRoadTest : public WorkshopMenuTest {
protected:
    // The network comes first, so that a finished task is seen by the menu in the same frame.
    // World and clock advance last, which makes the store's progress visible from the next frame
    // on.
    void Run(int32_t frames) {
        for (int32_t i = 0; i < frames; ++i) {
            net.UpdateNetwork(false);
            input->Update();
            gui->Update();
            menu->UpdateState();
            world.Advance();
            clock.Advance(17 * 1000000);
        }
    }
    // Works on the element itself without the cursor, and insists that it is enabled. The thirty
    // frames after the event let the pages and short tasks settle.
    void Press(const char* name) {
        CMenuItem* item = Item(name);
        ASSERT_NE(item, nullptr) << name;
        ASSERT_EQ(item->desc.disabled, 0u) << name;
        item->Press();
        // Its event is read before the next update clears it.
        menu->HandleMenuEvents();
        Run(30);
    }
    // The built-in multiplayer sequence's first level, with its header, as "DM Cave".
    void CopySkirmishLevel(const std::string& to) {
        const std::string package = std::string(KELTO_WORKSHOP_FOLDER) + "/Skirmish.rcf";
        CLevelCollection skirmish("Skirmish");
        // The two parts are read while they exist and are deleted together at the end. The level's
        // entry is its name twice, as folder and as file, so it has to be put together from the
        // name in the sequence.
        ASSERT_TRUE(skirmish.ReadSequenceFile(reader->ReadContainer(package, "Sequence.seq"), "Skirmish"));
        char level[32] = {};
        ASSERT_TRUE(skirmish.GetLevelName(0, level, sizeof level));
        const std::string entry = std::string(level) + "\\" + level + ".lvl";
        Write(to, Read(reader->ReadContainer(package, entry.c_str())));
        reader->DeleteParts();
    }
    // Empty before a query has finished, so a comparison fails in place of a null being read.
    std::string Tags() const {
        const NetQueriedItem* item = net.GetQueriedItemDetails();
        return item ? item->details.tags : "";
    }
};

TEST_F(WorkshopRoadTest, APublishedSequenceIsUploadedWithItsTagsAndImportedAsAnOrdinaryOne) {
    net.StartupNetwork(false);
    // Only the scripts are written here and there is no id file. The level file follows from a
    // real multiplayer level, because the pages below depend on what its header says.
    Local("Cave", {{"DM Cave", {{"a.txt", "script a"}, {"b.txt", "script b"}}}}, nullptr);
    CopySkirmishLevel(ModLevelFilePath("Cave", "DM Cave"));
    Run(10);  // the menu sees the store logged on
    menu->OpenSequencePage(0, kPageSequenceBrowser, 0);
    Run(30);
    Press("Sequence Export");
    EXPECT_EQ(TopPage(), 17u);
    Press("EST Ok");
    EXPECT_EQ(TopPage(), 18u);
    Press("ES Submit");
    Run(30);
    ASSERT_EQ(TopPage(), 20u) << "the item is made and linked";
    const uint64_t item = menu->uploadItemId;
    ASSERT_NE(item, 0u);
    char line[32] = {};
    // The new item's number has to be in the id file as well as in the menu, or the next
    // publishing would create a second item.
    EXPECT_EQ(std::string(line, menu->selectedSequence->ReadWorkshopIdFile(line, sizeof line)), std::to_string(item));

    Press("ESU Tags");
    EXPECT_EQ(TopPage(), 23u);
    ASSERT_NE(Item("STA Players"), nullptr) << "a multiplayer sequence";
    ASSERT_EQ(menu->tagHint->items->GetCount(), 1) << "tag 1 names the lobby's game mode";
    std::snprintf(menu->uploadEdit.tags[0], 32, "%s", " deathmatch ");
    Post(81, 0);
    EXPECT_STREQ(menu->uploadEdit.tags[0], "Deathmatch");
    // Refused with message 38 and an emptied slot, and the message page comes up during the frames
    // that follow.
    std::snprintf(menu->uploadEdit.tags[1], 32, "%s", "teamplay");
    Post(81, 1);
    EXPECT_STREQ(menu->uploadEdit.tags[1], "");
    Run(30);
    EXPECT_EQ(TopPage(), kPageMessage) << "message 38";
    menu->rootMenu->ShowPage(20);
    Run(30);
    Press("ESU Extract");
    EXPECT_STREQ(Item("ESU Extract")->desc.text, "Extractable: Yes");

    // Pressed without running frames: the staging folder is deleted once the upload is through, so
    // the package has to be copied before the network is updated again.
    Item("ESU Upload")->Press();
    menu->HandleMenuEvents();
    // The package as it goes to the store, kept for the second user.
    const std::string staged = WseFolder(0) + "Cave.rcf";
    ASSERT_TRUE(fs::exists(staged));
    const std::string kept = temp() + "/kept.rcf";
    fs::copy_file(staged, kept);
    EXPECT_EQ(Entry(kept, "DM Cave\\a.txt"), "script a");
    EXPECT_EQ(Entry(kept, "DM Cave\\scripts.inf"), "a.txt\nb.txt\n");
    EXPECT_NE(Entry(kept, "DM Cave\\DM Cave.lvl"), "<none>");
    // The mark is four bytes, a one and three zeros. The length is given because the string would
    // otherwise end at the first zero.
    EXPECT_EQ(Entry(kept, "extractable.bin"), std::string("\x01\0\0\0", 4));
    CLevelCollection packed("Cave");
    ASSERT_TRUE(packed.ReadSequenceFile(reader->ReadContainer(kept, "Sequence.seq"), "Cave"));
    reader->DeleteParts();
    EXPECT_EQ(packed.identity, "1" + std::to_string(item));
    Run(60);
    EXPECT_EQ(TopPage(), 29u);
    const std::string tags = Tags();
    // rfind from position 0 finds the text only at the very start, so this tests a prefix. Below,
    // 12 is the length of ",Extractable" with its comma.
    EXPECT_EQ(tags.rfind("Multiplayer,Deathmatch,", 0), 0u) << tags;
    EXPECT_NE(tags.find("Players"), std::string::npos) << tags;
    EXPECT_EQ(tags.substr(tags.size() - 12), ",Extractable") << tags;
    EXPECT_FALSE(fs::exists(WseFolder(0))) << "the staging folder goes after the upload";

    // Another user's copy: the item installed, no local folder of that name.
    fs::remove_all(ModItemFolder("Cave"));
    const std::string install = temp() + "/installed";
    fs::create_directories(install);
    fs::copy_file(kept, install + "/Cave.rcf");
    world.SetItemState(kOwner, item, kStoreItemSubscribed | kStoreItemInstalled, install);
    net.RefreshSubscribedItems();
    menu->SelectSequence(nullptr, 0);
    menu->ShowSequenceBrowser(0);
    Run(30);
    Press("Sequence Extract");
    EXPECT_EQ(TopPage(), 35u);
    Press("LI First");
    Run(30);
    EXPECT_EQ(TopPage(), 37u);
    menu->RebuildSequenceList();
    const CLevelCollection* imported = menu->FindSequenceByFileName("Cave");
    ASSERT_NE(imported, nullptr);
    // The import must not come back as a Workshop sequence. Without the mark and the identity it
    // can be edited like one made here.
    EXPECT_EQ(imported->workshop, 0u);
    EXPECT_EQ(imported->GetIdBlobSize(), 0u);
    EXPECT_EQ(Read(ModItemFilePath("Cave", "DM Cave") + "/b.txt"), "script b");
}

// Reads the settings back from an item. Of the eight tags "Multiplayer" and "2 Players" are
// skipped as known, "Extractable" becomes the flag, and the remaining five compete for four slots
// in their order, so "five" is left out.
TEST_F(WorkshopMenuTest, TheItemsOwnTagsFillFourSlotsAndItsExtractableMarkIsKept) {
    net.StartupNetwork(false);
    Local("Cave", {{"DM Cave", {{"DM Cave.lvl", "level"}}}});
    world.SetCatalogItem(77, "Cave", "");
    {
        // A second user in the same world sets the tags, so they reach the menu through the store
        // and a query and not through its own settings.
        OfflineStore author{world, 9, "Cy"};
        const uint64_t update = author.StartItemUpdate(kStoreAppId, 77);
        const char* tags[] = {"Multiplayer", "one", "Extractable", "two", "2 Players", "three", "four", "five"};
        ASSERT_TRUE(author.SetItemTags(update, tags, 8));
        author.SubmitItemUpdate(update, "");
    }
    menu->uploadItemId = 77;
    uint32_t task = net.StartNetTask(kNetTaskQueryItem, &menu->uploadItemId, sizeof menu->uploadItemId);
    // Gives the task at most three network updates, so a query that does not finish fails the test
    // and does not hang it.
    for (int32_t i = 0; i < 3 && net.GetNetTaskState(task) == kNetTaskPending; ++i)
        net.UpdateNetwork(false);
    ASSERT_EQ(net.GetNetTaskState(task), kNetTaskDone);
    menu->ReadUploadSettings(1);
    std::vector<std::string> tags;
    for (const auto& tag : menu->uploadEdit.tags)
        tags.emplace_back(tag);
    EXPECT_EQ(tags, (std::vector<std::string>{"one", "two", "three", "four"})) << "the fifth has no slot";
    EXPECT_EQ(menu->uploadEdit.extractable, 1u);
    // The item says "Multiplayer", yet the result is single-player, because the mode is taken from
    // the sequence's levels and not from the old tag.
    EXPECT_EQ(menu->uploadEdit.singleplayer, 1u) << "the known tags come from the levels again";
}
