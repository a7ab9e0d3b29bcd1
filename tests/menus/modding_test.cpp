// The modding pages' operations on real folders: new, renamed and deleted
// sequences, levels from templates, duplicated, moved and deleted levels,
// the world designs of page 40 and the codes of the level options.
#include <gtest/gtest.h>

#include <cerrno>
#include <filesystem>
#include <fstream>
#include <memory>
#include <string>
#include <vector>

#include "engine/core/container.h"
#include "engine/core/resource_container.h"
#include "engine/gui/menu.h"
#include "engine/gui/menu_item.h"
#include "engine/gui/menu_page.h"
#include "engine/gui/menu_panel.h"
#include "files/folder_tree.h"
#include "files/level_collection.h"
#include "game/edit_level_request.h"
#include "game/game.h"
#include "menus/gui_manager.h"
#include "menus/main_menu.h"
#include "platform/os/user_file.h"
#include "tests/files/workshop_fixture.h"
#include "tests/menus/gui_fixture.h"

namespace {

namespace fs = std::filesystem;
using Names = std::vector<std::string>;

// Fixture for tests that drive a real CMainMenu in modding mode and then look at what it left on
// disk. Local() lays out a sequence and opens its page, Post() sends one action to the menu, and
// Saved() and Read() fetch the outcome from the files, so a change made only in memory does not
// pass for a saved one.
class ModdingTest : public GuiTest {
protected:
    void SetUp() override {
        GuiTest::SetUp();
        g_FirstStart = 0;
        reader = std::make_unique<CContainer>(GameRuntimeFolder(1));
        game->container = reader.get();
        gui->helpTextsOff = 1;
        menu = std::make_unique<CMainMenu>("", kPageMain);
        game->currentState = menu.get();
        menu->SetModdingMode(1);
    }
    // Undoes SetUp() in reverse: the menu goes first, while the container reader it was made with
    // still exists, and the game's pointer to the reader is cleared before the reader itself is
    // destroyed. The base fixture comes last because the steps above still use its game object.
    void TearDown() override {
        menu.reset();
        game->userSequence = 0;
        SetResourceContainerName("");
        game->container = nullptr;
        reader.reset();
        g_FirstStart = 1;
        GuiTest::TearDown();
    }

    // A sequence folder with its levels' folders and files, made current on its page.
    CLevelCollection* Local(const std::string& name, const Names& levels) {
        fs::create_directories(ModItemFolder(name));
        // This collection only serves to write the file. The pointer returned below is the menu's
        // own object, found after the list was rebuilt from disk, so tests must not delete it.
        CLevelCollection sequence(name);
        for (const std::string& level : levels) {
            // Index -1 appends, so the saved order is the order of the names passed in.
            sequence.AddLevel(level.c_str(), -1, 0);
            fs::create_directories(ModItemFilePath(name, level));
            // Each level file holds its own level's name. After a rename or a copy the text still
            // tells which level the file came from: "Cave 2" made from "Cave" reads "Cave".
            std::ofstream(ModLevelFilePath(name, level)) << level;
        }
        EXPECT_EQ(sequence.WriteSequenceFile("", 0), kResultSuccess);
        menu->RebuildSequenceList();
        CLevelCollection* listed = menu->FindSequenceByFileName(name);
        menu->SelectSequence(listed, 0);
        // A sequence without levels has no levels[0] to read, so the chosen name then stays as it
        // was.
        if (listed && !levels.empty())
            std::snprintf(menu->selectedLevelName, sizeof menu->selectedLevelName, "%s", levels[0].c_str());
        menu->OpenSequencePage(-1, kPageSequenceBrowser, 0);
        return listed;
    }
    // Rebuilding the page is needed for its items to follow the new name. It also brings the level
    // list in line with the folders, so a call can change "Sequence.seq" when the two differ.
    void Choose(const char* level) {
        std::snprintf(menu->selectedLevelName, sizeof menu->selectedLevelName, "%s", level);
        menu->BuildSequencePage(0, 0);
    }
    // Hands the event straight to the menu's handler without queueing it, so a test can check the
    // outcome on the next line. For action 62 the parameter is the mode and the second word the
    // index of the world design.
    void Post(int32_t code, uint32_t parameter = 0, uint32_t second = 0) {
        MenuEvent event;
        event.actionCode = code;
        event.parameter = parameter;
        event.words[kEventSecondWord] = second;
        menu->HandleMenuEvent(event);
    }
    // The levels "Sequence.seq" of the folder lists.
    static Names Saved(const std::string& sequence) {
        // Reads through a fresh collection, so the result is what the file says and not what the
        // menu remembers. A file that cannot be read fails the test here but does not stop it.
        CLevelCollection read(sequence);
        EXPECT_TRUE(read.ReadSequenceFile(SequenceFilePath(sequence), sequence));
        Names names;
        for (int32_t i = 0; i < read.GetLevelCount(); ++i) {
            char name[kSequenceNameSize];
            read.GetLevelName(i, name, sizeof name);
            names.push_back(name);
        }
        return names;
    }
    static std::string Read(const std::string& path) {
        // A file that does not exist gives an empty string, just as an empty file does. Tests that
        // expect "" rely on this to say that no level file is there.
        std::ifstream file(path, std::ios::binary);
        return std::string(std::istreambuf_iterator<char>(file), std::istreambuf_iterator<char>());
    }
    CMenuItem* Item(const char* name) { return menu->rootMenu->FindItemByName(name); }
    // "-" stands for no item under the cursor, so that a failed comparison prints text and no null
    // pointer is followed.
    std::string Focus() const {
        const CMenuItem* item = menu->rootMenu->ItemUnderCursor();
        return item ? item->desc.name : "-";
    }
    // Runs thirty menu updates first, so that a page change begun by an event has time to finish
    // before the top page is read. Without any page the result is 0.
    uint32_t TopPage() const {
        for (int32_t i = 0; i < 30; ++i)
            UpdateMenu(*menu->rootMenu, 0);
        const CMenuPage* top = menu->rootMenu->GetTopPage();
        return top ? top->desc.id : 0;
    }
    // "kelto.rcf" of the test with template containers: each holds its
    // level file, named like the template, and a script.
    void Templates(const Names& names) {
        // Builds two layers: the level file and script are packed into a container per template,
        // and those containers are then packed into "kelto.rcf" under "LevelTemplates\". The
        // resource container's name is set only once the outer file is complete. A failing ASSERT
        // leaves this helper but not the test that called it.
        const std::string work = temp.path() + "/templates";
        CResourceContainerWriter writer;
        for (const std::string& name : names) {
            const std::string folder = work + "/" + name;
            fs::create_directories(folder);
            std::ofstream(folder + "/" + name + ".lvl") << "template " << name;
            std::ofstream(folder + "/Startup.txt") << "script";
            CContainer packer(work + "/");
            ASSERT_EQ(packer.AddFile(folder, (name + ".lvl").c_str()), 1);
            ASSERT_EQ(packer.AddFile(folder, "Startup.txt"), 1);
            ASSERT_EQ(packer.WriteContainer(work + "/" + name + ".rcf"), 1);
            ASSERT_TRUE(writer.AddFile("LevelTemplates\\" + name + ".rcf", work + "/" + name + ".rcf"));
        }
        ASSERT_TRUE(writer.Write(temp.path() + "/kelto.rcf"));
        SetResourceContainerName(temp.path() + "/kelto.rcf");
    }

    std::unique_ptr<CContainer> reader;
    std::unique_ptr<CMainMenu> menu;
};

}  // namespace

TEST_F(ModdingTest, NewTakesTheFirstFreeNameAndOpensItsPage) {
    // Bare folders without a "Sequence.seq" are enough to take a name. Numbering goes on from 2,
    // so with the plain name and "2" gone the first free one is "New Level Sequence 3".
    fs::create_directories(ModItemFolder("New Level Sequence"));
    fs::create_directories(ModItemFolder("New Level Sequence 2"));
    Post(57);
    ASSERT_NE(menu->selectedSequence, nullptr);
    EXPECT_EQ(menu->selectedSequence->fileName, "New Level Sequence 3");
    EXPECT_TRUE(fs::exists(SequenceFilePath("New Level Sequence 3")));
    EXPECT_EQ(menu->FindSequenceByFileName("New Level Sequence 3"), menu->selectedSequence) << "listed";
    EXPECT_STREQ(menu->renameBuffer, "New Level Sequence 3");
}

TEST_F(ModdingTest, RenamingASequence) {
    // "Other" exists only to be in the way of a rename. "Mine" has to come second, because Local()
    // leaves the sequence it made selected and the renames act on the selected one.
    Local("Other", {});
    Local("Mine", {"Cave"});
    const struct {
        const char* what;
        const char* name;
        int32_t result;
        const char* fileName;
    } cases[] = {
        {"empty restores the input", "", kResultSuccess, "Mine"},
        {"built-in name", "basics", 13, "Mine"},
        {"the menu's own", "MainMenu", 13, "Mine"},
        {"taken", "Other", 12, "Mine"},
        {"unsafe", "..", 14, "Mine"},
        {"a separator", "a/b", 14, "Mine"},
        {"only letter case, through Temp0", "MINE", kResultSuccess, "MINE"},
        {"a new name", "Renamed", kResultSuccess, "Renamed"},
    };
    // The cases build on each other: each refused name leaves "Mine" for the next one, the
    // letter-case rename turns it into "MINE", and the last case starts from there.
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        // Cleared before each rename, so that a refusal from the case before, such as 13, cannot
        // be taken for this one's result.
        menu->pendingResult = kResultSuccess;
        std::snprintf(menu->renameBuffer, sizeof menu->renameBuffer, "%s", c.name);
        Post(58);
        EXPECT_EQ(menu->pendingResult, c.result);
        ASSERT_NE(menu->selectedSequence, nullptr);
        EXPECT_EQ(menu->selectedSequence->fileName, c.fileName);
        // The input goes back to the sequence's real name after a refusal, so the player does not
        // keep looking at a name that was not taken.
        EXPECT_STREQ(menu->renameBuffer, c.fileName);
        EXPECT_EQ(Saved(c.fileName), Names{"Cave"});
        EXPECT_EQ(Read(ModLevelFilePath(c.fileName, "Cave")), "Cave");
        // Temp0 is the stop between two names that differ only in case, which a file system that
        // ignores case treats as one folder. It must be gone once the rename is done.
        EXPECT_FALSE(fs::exists(ModItemFolder("Temp0")));
    }
    EXPECT_FALSE(fs::exists(ModItemFolder("MINE"))) << "the last rename moved it on";
}

// "Sequence.seq" that cannot be written: the sequence stays whole under its
// old name and the player is told; a new one leaves no folder behind.
TEST_F(ModdingTest, ASequenceWhoseFileCannotBeWrittenIsLeftAsItWas) {
    const auto failWrites = [] {
        // Only the write step of a save fails, as on a full disk; the other steps report 0 and go
        // ahead. The fault is set right before a Post() and removed right after it, so that the
        // test's own files are not hit.
        OsSetSaveFault([](OsSaveStep step, void*) { return step == OsSaveStep::Write ? ENOSPC : 0; });
    };
    Local("Mine", {"Cave"});
    {
        // A block the game reads past and never writes, so that the rename's
        // rewrite differs from the file (an unchanged file is not written).
        std::ofstream file(SequenceFilePath("Mine"), std::ios::binary | std::ios::app);
        // The length is given because the text contains zero bytes, at which a string length would
        // stop: 4 bytes and then 8 characters make 12.
        file.write("\x06\0\0\0legacy..", 12);
    }
    // Taken after the block was appended, so the comparison below also shows that the block is
    // still there after a failed rename.
    const std::string before = Read(SequenceFilePath("Mine"));
    // The two names take different routes, straight to a new folder and through Temp0, and each
    // has to be rolled back completely: old folder, file, selection and input.
    for (const char* name : {"Renamed", "MINE"}) {
        SCOPED_TRACE(name);
        menu->pendingResult = kResultSuccess;
        std::snprintf(menu->renameBuffer, sizeof menu->renameBuffer, "%s", name);
        failWrites();
        Post(58);
        OsSetSaveFault(nullptr);
        EXPECT_EQ(menu->pendingResult, 26) << "Unable to create sequence file.";
        ASSERT_NE(menu->selectedSequence, nullptr);
        EXPECT_EQ(menu->selectedSequence->fileName, "Mine");
        EXPECT_STREQ(menu->renameBuffer, "Mine");
        EXPECT_EQ(Read(SequenceFilePath("Mine")), before);
        EXPECT_EQ(Read(ModLevelFilePath("Mine", "Cave")), "Cave");
        EXPECT_FALSE(fs::exists(ModItemFolder(name)));
        EXPECT_FALSE(fs::exists(ModItemFolder("Temp0")));
        EXPECT_NE(menu->FindSequenceByFileName("Mine"), nullptr) << "still in the browser";
    }

    // A new sequence needs its folder before its file. When the file fails the folder has to go
    // again, or the name would count as taken the next time.
    menu->pendingResult = kResultSuccess;
    failWrites();
    Post(57);
    OsSetSaveFault(nullptr);
    EXPECT_EQ(menu->pendingResult, 15) << "Unable to create sequence folder.";
    EXPECT_FALSE(fs::exists(ModItemFolder("New Level Sequence")));
    EXPECT_EQ(menu->FindSequenceByFileName("New Level Sequence"), nullptr);
}

TEST_F(ModdingTest, DeletingSequencesChoosesTheNextThenThePreviousThenNone) {
    // Read as A, B, C: deleting B chooses C, which follows it. C is then the last, so deleting it
    // falls back to A before it, and deleting A leaves nothing to choose.
    Local("A", {});
    Local("C", {});
    Local("B", {});
    const struct {
        const char* deleted;
        const char* next;  // "" none
    } cases[] = {{"B", "C"}, {"C", "A"}, {"A", ""}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.deleted);
        menu->SelectSequence(menu->FindSequenceByFileName(c.deleted), 0);
        Post(17);
        EXPECT_FALSE(fs::exists(ModItemFolder(c.deleted)));
        // With nothing selected the pointer is null, which is turned into "" to match the table's
        // last row.
        EXPECT_EQ(menu->selectedSequence ? menu->selectedSequence->fileName : "", c.next);
    }
    EXPECT_EQ(menu->activeList->GetCount(), 0);
}

TEST_F(ModdingTest, DuplicateCopiesTheChosenLevelBeforeItAndDeleteChoosesWhatFollows) {
    Local("Mine", {"Cave", "Hill"});
    // ModItemFilePath() ends in a separator, so a file name can be added directly. The extra
    // script shows that a duplicate takes the whole folder and not the level file alone.
    std::ofstream(ModItemFilePath("Mine", "Cave") + "Startup.txt") << "script";
    ASSERT_EQ(TopPage(), kPageLevelList);
    Choose("Cave");
    Post(60);
    // The copy is placed before its original and becomes the chosen level. Its name is the
    // original's with the first free number, here 2.
    EXPECT_EQ(Saved("Mine"), (Names{"Cave 2", "Cave", "Hill"}));
    EXPECT_STREQ(menu->selectedLevelName, "Cave 2");
    EXPECT_EQ(Read(ModLevelFilePath("Mine", "Cave 2")), "Cave");
    EXPECT_EQ(Read(ModItemFilePath("Mine", "Cave 2") + "Startup.txt"), "script");
    EXPECT_EQ(Focus(), "Level List");

    // Starts from "Cave 2", "Cave", "Hill". Index 2 removes "Hill", the last, so the choice falls
    // back to "Cave"; index 0 removes "Cave 2" and "Cave" moves up into its place; index 0 again
    // empties the list and the chosen name.
    const struct {
        int32_t index;
        Names left;
        const char* chosen;
    } deletions[] = {{2, {"Cave 2", "Cave"}, "Cave"}, {0, {"Cave"}, "Cave"}, {0, {}, ""}};
    for (const auto& d : deletions) {
        SCOPED_TRACE(d.index);
        // Deleting takes two events: 68 stores the level's index in the "yes" item of the
        // question, and 67 carries the deletion out with that index. The test passes on what the
        // item holds, as a click would.
        Post(68, uint32_t(d.index));
        EXPECT_EQ(menu->deleteLevelYes->desc.event.parameter, uint32_t(d.index));
        Post(67, menu->deleteLevelYes->desc.event.parameter);
        EXPECT_EQ(Saved("Mine"), d.left);
        EXPECT_STREQ(menu->selectedLevelName, d.chosen);
    }
    EXPECT_FALSE(fs::exists(ModItemFilePath("Mine", "Hill")));
    EXPECT_FALSE(fs::exists(ModItemFilePath("Mine", "Cave")));
    EXPECT_EQ(TopPage(), kPageLevelList);
}

TEST_F(ModdingTest, MovingTheSecondLevelToTheStartLeavesTheFocusOnMoveRight) {
    Local("Mine", {"A", "B", "C"});
    ASSERT_EQ(TopPage(), kPageLevelList);
    Choose("B");
    Post(65, 1);
    // B now stands first and cannot go further left, so the focus passes to the button that still
    // works. A, moved to the end below, is the mirror case.
    EXPECT_EQ(Saved("Mine"), (Names{"B", "A", "C"}));
    EXPECT_EQ(Focus(), "Level Move Right");
    Choose("A");
    Post(66, 1);
    EXPECT_EQ(Saved("Mine"), (Names{"B", "C", "A"}));
    EXPECT_EQ(Focus(), "Level Move Left");
}

TEST_F(ModdingTest, TemplatesMakeLevelsAndAFailingOneLeavesNothing) {
    Templates({"Path Cave", "No Template"});
    Local("Mine", {"Hill"});
    // Mode 0 with design 0 stands for "Path Cave". The level takes the template's name while that
    // is free, and its level file and script are unpacked into the new folder.
    Post(62, 0, 0);
    EXPECT_EQ(Saved("Mine"), (Names{"Hill", "Path Cave"}));
    EXPECT_EQ(Read(ModLevelFilePath("Mine", "Path Cave")), "template Path Cave");
    EXPECT_EQ(Read(ModItemFilePath("Mine", "Path Cave") + "Startup.txt"), "script");
    EXPECT_STREQ(menu->selectedLevelName, "Path Cave");
    EXPECT_STREQ(menu->rootMenu->FindPage(kPageLevelOptions)->desc.firstFocusName, "LO Edit");

    Post(62, 0, 2);
    EXPECT_EQ(Saved("Mine").back(), "Path Cave 2") << "variant 2: the first design; the name counts on";
    // The level file is named after the level, not after the template it came from, so it is found
    // under "Path Cave 2" with the text of "Path Cave".
    EXPECT_EQ(Read(ModLevelFilePath("Mine", "Path Cave 2")), "template Path Cave");

    Post(62, 2, 2);  // "LT No"
    EXPECT_EQ(Saved("Mine").back(), "No Template");
    EXPECT_EQ(Read(ModLevelFilePath("Mine", "No Template")), "template No Template");

    // Moves the choice away from the level made last, so that the check below can tell that the
    // failed attempt left the earlier choice alone.
    Choose("Hill");
    Post(62, 1, 1);  // "DM Platforms" is not in this data set
    EXPECT_EQ(Saved("Mine"), (Names{"Hill", "Path Cave", "Path Cave 2", "No Template"}));
    EXPECT_FALSE(fs::exists(ModItemFilePath("Mine", "DM Platforms")));
    EXPECT_STREQ(menu->selectedLevelName, "Hill");
    EXPECT_EQ(TopPage(), kPageLevelList);

    Post(62, 3, 0);  // cancel
    EXPECT_EQ(Saved("Mine").size(), 4u);
}

TEST_F(ModdingTest, AHundredLevelsRefuseDuplicateAndNewLevel) {
    Names levels;
    for (int32_t i = 0; i < kSequenceMaxLevels; ++i)
        levels.push_back("L" + std::to_string(i));
    Local("Full", levels);
    // Disabled items alone would not stop an event, so the two events are also posted directly
    // below; the handler has to keep to the limit by itself.
    EXPECT_EQ(Item("Level Duplicate")->desc.disabled, 1u);
    EXPECT_EQ(Item("Level New")->desc.disabled, 1u);
    Choose("L3");
    Post(60);
    Post(62, 2, 2);
    EXPECT_EQ(Saved("Full").size(), size_t(kSequenceMaxLevels));
    EXPECT_STREQ(menu->selectedLevelName, "L99") << "the page opens on the last level";
}

TEST_F(ModdingTest, WorldDesignsListTheModesTemplates) {
    // Modes 0 and 1 offer two designs each. Mode 2 has none, yet the page is still built with its
    // three panels: title, an empty list and the way back.
    const struct {
        uint32_t mode;
        Names designs;
    } cases[] = {{0, {"Cave", "Platforms"}}, {1, {"Cave", "Platforms"}}, {2, {}}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.mode);
        Post(61, c.mode);
        const CMenuPage* page = menu->rootMenu->FindPage(40);
        ASSERT_EQ(page->panels->GetCount(), 3);
        const CMenuPanel* title = page->panels->Get<CMenuPanel>(0);
        EXPECT_STREQ(title->items->Get<CMenuItem>(0)->desc.text, "Select World Design");
        EXPECT_FLOAT_EQ(title->desc.size.x, 640.0f);
        const CMenuPanel* list = page->panels->Get<CMenuPanel>(1);
        ASSERT_EQ(list->items->GetCount(), int32_t(c.designs.size()));
        for (int32_t i = 0; i < list->items->GetCount(); ++i) {
            const MenuItemDesc& desc = list->items->Get<CMenuItem>(i)->desc;
            EXPECT_EQ(desc.text, c.designs[size_t(i)]);
            EXPECT_EQ(desc.event.actionCode, 62);
            EXPECT_EQ(desc.event.parameter, c.mode);
            // The row's index and the mode are what action 62 needs to find the template: row 1 of
            // mode 1 sends (1, 1), which the template test above uses for "DM Platforms".
            EXPECT_EQ(desc.event.words[kEventSecondWord], uint32_t(i));
            EXPECT_EQ(desc.targetPage, kPageLevelOptions);
            // The first row is called "LTWD First" only if another follows; a single row would be
            // "LTWD Last". With two designs row 0 is First and row 1 is Last.
            EXPECT_STREQ(desc.name, i == 0 && list->items->GetCount() > 1 ? "LTWD First" : "LTWD Last");
        }
        const CMenuItem* back = page->panels->Get<CMenuPanel>(2)->items->Get<CMenuItem>(0);
        EXPECT_STREQ(back->desc.name, "LTWD Back");
        EXPECT_EQ(back->desc.targetPage, 39u);
    }
}

TEST_F(ModdingTest, TheLevelOptionsRenameTheLevelAndNoFocusesDelete) {
    Local("Mine", {"Cave", "Hill"});
    Choose("Cave");
    menu->ShowLevelOptions("");
    // 17 is the answer to a name another level has, 11 to one that would leave the sequence's
    // folder. The result is not cleared between cases, so the good name has to replace the 11 left
    // before it.
    const struct {
        const char* name;
        int32_t result;
        const char* chosen;
    } cases[] = {{"Hill", 17, "Cave"}, {"../x", 11, "Cave"}, {"Grotto", kResultSuccess, "Grotto"}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        std::snprintf(menu->levelNameInput, sizeof menu->levelNameInput, "%s", c.name);
        Post(70);
        EXPECT_EQ(menu->pendingResult, c.result);
        EXPECT_STREQ(menu->selectedLevelName, c.chosen);
        EXPECT_STREQ(menu->levelNameInput, c.chosen) << "the page was rebuilt";
    }
    EXPECT_EQ(Saved("Mine"), (Names{"Grotto", "Hill"}));
    // The file moved along with the rename and kept its content, the name the level was created
    // under.
    EXPECT_EQ(Read(ModLevelFilePath("Mine", "Grotto")), "Cave");

    Post(69);
    EXPECT_STREQ(menu->rootMenu->FindPage(kPageLevelOptions)->desc.firstFocusName, "Level Delete");
}

TEST_F(ModdingTest, TheSequencePageBringsTheListInLineWithTheFolders) {
    CLevelCollection* mine = Local("Mine", {"Cave", "Gone"});
    // One listed level loses its folder and one unlisted folder with a level file appears.
    // Building the page drops the first, appends the second and saves the list.
    fs::remove_all(ModItemFilePath("Mine", "Gone"));
    fs::create_directories(ModItemFilePath("Mine", "Made Outside"));
    std::ofstream(ModLevelFilePath("Mine", "Made Outside")) << "x";
    menu->BuildSequencePage(0, 0);
    EXPECT_EQ(Saved("Mine"), (Names{"Cave", "Made Outside"}));
    // The menu's object is updated in place, so the pointer obtained before the rebuild still
    // shows the new list.
    EXPECT_EQ(mine->GetLevelCount(), 2);
}

// KELTO_EDIT_LEVEL makes what it names as the pages above do, and never
// builds over a folder of the user's that is no sequence or no level.
TEST_F(ModdingTest, AnEditedLevelThatIsMissingIsMadeFromNoTemplate) {
    Templates({"No Template"});
    Local("Mine", {"Hill"});
    // Three folders the user might have: "Loose" is a complete level that is not listed yet,
    // "Empty" has no level file, and "Plain" has no "Sequence.seq". Only the first may be taken
    // up.
    fs::create_directories(ModItemFilePath("Mine", "Loose"));
    std::ofstream(ModLevelFilePath("Mine", "Loose")) << "Loose";
    fs::create_directories(ModItemFilePath("Mine", "Empty"));
    std::ofstream(ModItemFilePath("Mine", "Empty") + "notes.txt") << "mine";
    fs::create_directories(ModItemFolder("Plain"));
    std::ofstream(ModItemFolder("Plain") + "notes.txt") << "mine";
    struct Case {
        const char* sequence;
        const char* level;
        // True means the level is ready for editing, not that it was created: "Hill" and "Loose"
        // exist already and keep their own content.
        bool made;
        Names listed;           // what "Sequence.seq" lists afterwards; {} none
        const char* content;    // the level file's; "" none
    };
    // The order matters, since the cases share the folders. Preparing "Cave" first takes up
    // "Loose", which is why "Loose" stands before "Cave" in the list from then on.
    const Case cases[] = {
        {"New", "Intro", true, {"Intro"}, "template No Template"},
        {"Mine", "Cave", true, {"Hill", "Loose", "Cave"}, "template No Template"},
        {"Mine", "Hill", true, {"Hill", "Loose", "Cave"}, "Hill"},
        {"Mine", "Loose", true, {"Hill", "Loose", "Cave"}, "Loose"},
        {"Mine", "Empty", false, {"Hill", "Loose", "Cave"}, ""},
        {"Plain", "Intro", false, {}, ""},
    };
    for (const Case& c : cases) {
        PlayLevelRequest wanted;
        std::string error;
        ASSERT_TRUE(ParseEditLevel(std::string(c.sequence) + "/" + c.level, wanted, error)) << error;
        EXPECT_EQ(PrepareEditLevel(wanted, error), c.made) << c.sequence << "/" << c.level << ": " << error;
        EXPECT_EQ(error.empty(), c.made) << c.sequence << "/" << c.level;
        // Saved() would fail the test for "Plain", which must not have a sequence file, so that
        // case is checked after the loop.
        if (!c.listed.empty()) {
            EXPECT_EQ(Saved(c.sequence), c.listed) << c.sequence << "/" << c.level;
        }
        EXPECT_EQ(Read(ModLevelFilePath(c.sequence, c.level)), c.content) << c.sequence << "/" << c.level;
    }
    EXPECT_EQ(Read(ModItemFilePath("Mine", "Empty") + "notes.txt"), "mine");
    EXPECT_FALSE(fs::exists(SequenceFilePath("Plain"))) << "a folder of the user's is not turned into a sequence";
    EXPECT_EQ(Read(ModItemFolder("Plain") + "notes.txt"), "mine");
}

TEST_F(ModdingTest, AnEditedLevelWhoseTemplateIsMissingLeavesNothing) {
    // The edited level is made from "No Template", which this container lacks, so the failure
    // comes after the sequence and the level entry were already created.
    Templates({"Path Cave"});
    fs::create_directories(ModdingFolder());  // as the game makes it at start
    PlayLevelRequest wanted;
    std::string error;
    ASSERT_TRUE(ParseEditLevel("Mine/Cave", wanted, error));
    EXPECT_FALSE(PrepareEditLevel(wanted, error));
    EXPECT_NE(error.find("could not be made"), std::string::npos) << error;
    EXPECT_EQ(Saved("Mine"), Names{}) << "the sequence is made; the level is taken off it again";
    EXPECT_FALSE(fs::exists(ModItemFilePath("Mine", "Cave")));
}
