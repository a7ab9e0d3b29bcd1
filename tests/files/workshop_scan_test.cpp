// Reading the sequence packed in an installed Workshop item back.
#include <string>

#include "files/collection_files.h"
#include "files/workshop_scan.h"
#include "game/game.h"
#include "tests/files/workshop_fixture.h"

namespace {

class WorkshopScanTest : public WorkshopTest {
protected:
    // The installed item's index in the online layer's list.
    int32_t IndexOf(uint64_t item) const {
        const NX_CPtrArray* installed = net.GetInstalledItems();
        for (int32_t i = 0; i < installed->GetCount(); ++i)
            if (installed->Get<SubscribedItem>(i)->itemId == item)
                return i;
        return -1;
    }
    // The scan hands over a sequence the caller must delete, so it is wrapped at once. An item the
    // online layer doesn't list gives index -1, for which the scan returns null.
    std::unique_ptr<CLevelCollection> Scan(uint64_t item, uint32_t filter) {
        return std::unique_ptr<CLevelCollection>(ScanWorkshopCollections(IndexOf(item), filter));
    }
};

}  // namespace

TEST_F(WorkshopScanTest, TheItemsOwnContainerGivesItsSequenceAndChecksum) {
    const std::string caves = Install(123, "Caves", {{"Sequence.seq", "1123"}, {"Intro.lvl", "level"}});
    GoOnline();
    const auto sequence = Scan(123, 1);
    ASSERT_NE(sequence, nullptr);
    EXPECT_EQ(sequence->fileName, "Caves");
    EXPECT_EQ(sequence->GetWorkshopItemId(), 123u);
    uint32_t word = 0;
    ASSERT_EQ(ReadFileLastWord(caves, word), 4u);
    EXPECT_EQ(sequence->contentChecksum, word);
    EXPECT_EQ(PartsLeft(), 0) << "the extracted parts are deleted";
    // One item is installed, so 0 is the only valid index; both calls return null and leave
    // nothing to free.
    EXPECT_EQ(ScanWorkshopCollections(-1, 1), nullptr);
    EXPECT_EQ(ScanWorkshopCollections(5, 1), nullptr);
}

TEST_F(WorkshopScanTest, ContainersThatAreNotTheItemsAreSkipped) {
    const std::string name35(35, 'a');
    Install(201, "Other", {{"Sequence.seq", "1999"}});              // names another item
    // The longest accepted file name is 35 characters, extension included: 32 + 4 = 36 is refused
    // here, while 31 + 4 = 35 in the next item is found.
    Install(202, std::string(36 - 4, 'b'), {{"Sequence.seq", "1202"}});  // a 36-character file name
    Install(203, name35.substr(0, 31), {{"Sequence.seq", "1203"}});   // 35 characters with ".rcf"
    Install(204, "Plain", {{"Intro.lvl", "level"}});                  // no sequence file
    Install(205, "Caf\xE9", {{"Sequence.seq", "1205"}});              // not ASCII
    GoOnline();
    struct Case {
        uint64_t item;
        bool found;
    } cases[] = {{201, false}, {202, false}, {203, true}, {204, false}, {205, false}};
    for (const Case& c : cases) {
        EXPECT_EQ(Scan(c.item, 1) != nullptr, c.found) << c.item;
        // Refused items must clean up too: item 201's sequence file has to be extracted before its
        // identity, 999, can be seen not to match.
        EXPECT_EQ(PartsLeft(), 0) << c.item;
    }
}

TEST_F(WorkshopScanTest, TheModeFilterDropsTheOtherKind) {
    Install(301, "Solo", {{"Sequence.seq", "1301"}});
    // The last argument packs a singleplayer value of 0; "Solo" carries no such entry and counts
    // as singleplayer.
    Install(302, "Arena", {{"Sequence.seq", "1302"}}, 0);
    GoOnline();
    // The filter acts only when it is nonzero and game.userSequence is 0; it then keeps the kind
    // that fits game.multiplayer. So {1, 0, 1} finds just "Arena", while {1, 0, 0} and {1, 1, 1}
    // find both.
    struct Case {
        uint32_t multiplayer, modding, filter;
        bool solo, arena;
    } cases[] = {
        {0, 0, 1, true, false}, {1, 0, 1, false, true}, {1, 0, 0, true, true},
        {0, 1, 1, true, true},  {1, 1, 1, true, true},
    };
    for (const Case& c : cases) {
        game.multiplayer = c.multiplayer;
        game.userSequence = c.modding;
        const auto solo = Scan(301, c.filter);
        const auto arena = Scan(302, c.filter);
        EXPECT_EQ(solo != nullptr, c.solo) << c.multiplayer << c.modding << c.filter;
        EXPECT_EQ(arena != nullptr, c.arena) << c.multiplayer << c.modding << c.filter;
        if (arena) {
            EXPECT_EQ(arena->singleplayer, 0u);
        }
    }
}
