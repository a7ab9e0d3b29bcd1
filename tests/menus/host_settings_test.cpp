// The host settings' rules: a level's header decides team modes, layouts and
// player counts; the limits change digit by digit; the default lobby name
// and the slot swap.
#include <gtest/gtest.h>

#include "tests/menus/multiplayer_fixture.h"

namespace {

class HostSettingsTest : public MultiplayerMenuTest {
protected:
    void SetUp() override {
        MultiplayerMenuTest::SetUp();
        Make();
    }
    LobbyInfo& Block() { return menu->host.block; }
    // ApplyHostLevel takes the level from selectedSequence, so the sequence is set first; 0 is its
    // first level.
    void Choose(CLevelCollection* sequence) {
        menu->selectedSequence = sequence;
        menu->ApplyHostLevel(0);
    }
};

// A limit before, one digit stepped (up or down at a position), the limit after.
struct DigitStep {
    int32_t from;
    // position counts from the left, 0 being the highest digit; up is 1 for up and 0 for down.
    uint32_t up, position;
    int32_t to;
};

struct HostLevelCase {
    const char* what;
    // the settings before
    int32_t players, teams, custom;
    const char* layoutName;
    uint32_t useDefaults;
    // the level
    int32_t maxPlayers;
    // Bit 1 is free for all (teamCount 8), 4 two teams, 8 three and 16 four. 32 is no team mode,
    // so wantTeamChoices counts the other bits plus the layouts: 1 with "1v1" and "2v1" gives 3.
    uint8_t modes;
    // wantCustom is the layout's one-based slot, 0 for none. wantPlayerChoices counts the numbers
    // from 2 to the maximum that split evenly: two teams on a level of 6 can have 2, 4 or 6, so 3.
    // A layout fixes the number and leaves 1.
    std::vector<const char*> layouts;
    // the settings after
    int32_t wantPlayers, wantTeams, wantCustom, wantTeamChoices, wantPlayerChoices;
};

TEST_F(HostSettingsTest, ApplyHostLevelFitsTheSettingsToTheLevelsHeader) {
    const HostLevelCase cases[] = {
        {"defaults: free for all with the level's maximum", 8, 8, 0, "", 1, 6, 1 | 4, {}, 6, 8, 0, 2, 5},
        {"players clamped to the level's maximum, mode kept", 8, 2, 0, "", 0, 6, 1 | 4, {}, 6, 2, 0, 2, 3},
        {"kept count that splits evenly stays", 4, 2, 0, "", 0, 8, 4, {}, 4, 2, 0, 1, 4},
        {"uneven kept count: largest even count", 5, 2, 0, "", 0, 8, 4, {}, 8, 2, 0, 1, 4},
        {"mode the level lacks: first allowed bit", 6, 3, 0, "", 0, 6, 4 | 16, {}, 6, 2, 0, 2, 3},
        {"only custom layouts: the first layout", 8, 8, 0, "", 1, 4, 32, {"2v1", "1v1"}, 3, 2, 1, 2, 1},
        {"remembered layout found by name", 3, 2, 1, "2v1", 0, 8, 1, {"1v1", "2v1"}, 3, 2, 2, 3, 1},
        {"layout the level lacks: off, teams = players, then fitted", 3, 2, 1, "2v1", 0, 8, 1 | 8, {"1v1v1v1"}, 3, 3,
         0, 3, 2},
        {"layout slot empty in the new level: off", 4, 2, 2, "2v2", 0, 4, 4, {"1v1"}, 4, 2, 0, 2, 2},
        {"no mode and no layout: free for all", 8, 2, 0, "", 1, 5, 0, {}, 5, 8, 0, 0, 4},
        {"a single player level: free for all of one", 8, 8, 0, "", 1, 1, 1, {}, 1, 8, 0, 1, 0},
    };
    int n = 0;
    for (const HostLevelCase& c : cases) {
        SCOPED_TRACE(c.what);
        // A different name per row, so the levelName check can't pass on the level of the row
        // before.
        const std::string name = "Level" + std::to_string(n++);
        CLevelCollection* sequence = Sequence(name.c_str(), c.maxPlayers, c.modes, c.layouts);
        // The old settings must be in place before Choose, since ApplyHostLevel fits what it
        // finds. They are set anew in each row because the menu still holds the last row's
        // results.
        Block().memberLimit = c.players;
        Block().teamCount = c.teams;
        Block().teamCustom = c.custom;
        std::snprintf(menu->host.layoutName, sizeof menu->host.layoutName, "%s", c.layoutName);
        menu->host.useDefaults = c.useDefaults;
        Choose(sequence);
        EXPECT_STREQ(menu->host.levelName, name.c_str());
        EXPECT_EQ(Block().memberLimit, c.wantPlayers);
        EXPECT_EQ(Block().teamCount, c.wantTeams);
        EXPECT_EQ(Block().teamCustom, c.wantCustom);
        EXPECT_EQ(menu->host.teamChoices, c.wantTeamChoices);
        EXPECT_EQ(menu->host.playerChoices, c.wantPlayerChoices);
    }
}

TEST_F(HostSettingsTest, NoLevelOrAnUnreadableHeaderChoosesNoLevel) {
    Choose(nullptr);
    EXPECT_STREQ(menu->host.levelName, "");
    auto* unread = new CLevelCollection("Unread");
    unread->builtIn = 1;
    unread->AddLevel("Unread", -1, 0);
    menu->builtInList.Add(unread);
    Choose(unread);
    EXPECT_STREQ(menu->host.levelName, "");
    menu->selectedSequence = Sequence("Arena", 8, 1);
    menu->ApplyHostLevel(1);
    EXPECT_STREQ(menu->host.levelName, "") << "past the last level";
}

// The steps share one menu and build on each other: a mode change starts from the member limit the
// last step left, so their order matters.
TEST_F(HostSettingsTest, TeamModesAndPlayerCounts) {
    Choose(Sequence("Arena", 8, 1 | 4 | 8 | 16, {"2v1"}));
    menu->SetTeamMode(1);
    EXPECT_EQ(menu->CountPlayerChoices(), 7) << "free for all on a level of 8: 2..8";
    menu->SetTeamMode(8);
    EXPECT_EQ(Block().teamCount, 3);
    EXPECT_EQ(Block().memberLimit, 6) << "8 does not split into three: the largest that does";
    EXPECT_EQ(menu->host.playerChoices, 2);
    // Counting down from 2 wraps to the level's maximum, so 8 is tried before 4.
    menu->SetTeamMode(16);
    EXPECT_EQ(Block().memberLimit, 8) << "6 does not split into four: from 2 downwards";
    // From 8 the step wraps to 2, then passes over 2 and 3, which four teams can't share evenly.
    menu->StepPlayerCount(16, 1);
    EXPECT_EQ(Block().memberLimit, 4) << "upwards past the maximum continues at 2";
    menu->StepPlayerCount(16, 0);
    EXPECT_EQ(Block().memberLimit, 8) << "downwards below 2 continues at the maximum";
    // The argument is a zero-based slot, while teamCustom is one-based. 2v1 means three players in
    // two teams, so a single player count is left to choose.
    menu->SelectTeamLayout(0);
    EXPECT_EQ(Block().teamCustom, 1);
    EXPECT_STREQ(menu->host.layoutName, "2v1");
    EXPECT_EQ(Block().memberLimit, 3);
    EXPECT_EQ(Block().teamCount, 2);
    EXPECT_EQ(menu->CountPlayerChoices(), 1);
    menu->SelectTeamLayout(3);
    EXPECT_EQ(Block().teamCustom, 1) << "an empty layout takes the first non-empty one";
    menu->SetTeamMode(32);
    EXPECT_EQ(Block().teamCustom, 0) << "not a team mode: the first allowed one";
    EXPECT_EQ(Block().teamCount, 8);
}

// A missing mode can fall back to a layout and a missing layout to a mode. "Bare" has neither, so
// both calls have to end in free for all with its six players.
TEST_F(HostSettingsTest, CrossedFallBacksEndInFreeForAllAndAnUnevenModeLeavesTheCount) {
    Choose(Sequence("Bare", 6, 0));
    menu->SetTeamMode(4);
    EXPECT_EQ(Block().teamCount, 8);
    EXPECT_EQ(Block().teamCustom, 0);
    EXPECT_EQ(Block().memberLimit, 6);
    menu->SelectTeamLayout(0);
    EXPECT_EQ(Block().teamCount, 8);
    EXPECT_EQ(Block().memberLimit, 6);

    Choose(Sequence("Tiny", 3, 16));
    Block().memberLimit = 3;
    menu->StepPlayerCount(16, 1);
    EXPECT_EQ(Block().memberLimit, 3) << "four teams never split three players: one pass, count left";
}

TEST_F(HostSettingsTest, ScoreLimitDigitsWrapWithoutCarry) {
    // Each digit steps alone: 19 up at position 8 gives 10, not 20. Position 9 is past the last of
    // the nine digits and leaves 25 as it is.
    const DigitStep steps[] = {
        {0, 0, 0, 900000000}, {9, 1, 8, 0},   {19, 1, 8, 10},         {10, 1, 7, 20},
        {10, 0, 7, 0},        {0, 0, 8, 9},   {999999999, 1, 0, 99999999}, {25, 0, 9, 25},
    };
    for (const DigitStep& s : steps) {
        Block().pointLimit = s.from;
        menu->StepScoreLimitDigit(s.up, s.position);
        EXPECT_EQ(Block().pointLimit, s.to) << s.from << " position " << s.position << (s.up ? " up" : " down");
    }
    // Nine different digits, so an element showing the wrong position is caught.
    Block().pointLimit = 123456789;
    menu->ShowScoreLimitDigits();
    for (int32_t k = 0; k < 9; ++k)
        EXPECT_STREQ(menu->scoreDigits[k]->items->Get<CMenuItem>(0)->desc.text, std::to_string(9 - k).c_str())
            << "element " << k << " shows position " << 8 - k;
}

TEST_F(HostSettingsTest, TimeLimitDigitsWrapTensOfSecondsAtFive) {
    // The limit is in seconds, its digits are two of minutes and two of seconds. 5999 is 99:59,
    // and up at position 0 gives 09:59, or 599. Tens of minutes wrap at nine: 0 down gives 90:00,
    // or 5400.
    const DigitStep steps[] = {
        {50, 1, 2, 0},      {0, 0, 2, 50},   {9, 1, 3, 0},        {0, 0, 3, 9},
        {0, 1, 1, 60},      {0, 0, 0, 5400}, {5999, 1, 0, 599},   {300, 0, 1, 240},
    };
    for (const DigitStep& s : steps) {
        Block().timeLimit = s.from;
        menu->StepTimeLimitDigit(s.up, s.position);
        EXPECT_EQ(Block().timeLimit, s.to) << s.from << " position " << s.position << (s.up ? " up" : " down");
    }
    Block().timeLimit = 23 * 60 + 45;
    menu->ShowTimeLimitDigits();
    const char* want[4] = {"5", "4", "3", "2"};
    for (int32_t k = 0; k < 4; ++k)
        EXPECT_STREQ(menu->timeDigits[k]->items->Get<CMenuItem>(0)->desc.text, want[k]);
}

TEST_F(HostSettingsTest, DefaultLobbyNameIsCutToTheBuffer) {
    struct Case {
        const char* persona;
        size_t size;
        const char* want;
    };
    // 32 bytes hold 31 characters. A name of 20 plus the 8 of "'s Lobby" fits; at 27 + 8 = 35 the
    // name stands alone; a name of 37 is cut to 28 characters plus "...".
    const Case cases[] = {
        {"Ann", 32, "Ann's Lobby"},
        {"Bartholomew Longname", 32, "Bartholomew Longname's Lobby"},
        {"Bartholomew Longname Junior", 32, "Bartholomew Longname Junior"},
        {"Bartholomew Longname Junior The Third", 32, "Bartholomew Longname Junior ..."},
        {"%s%n", 32, "%s%n's Lobby"},
    };
    for (const Case& c : cases) {
        std::snprintf(NetInterfaceProbe::PersonaName(net), 256, "%s", c.persona);
        // As large as the size used in the table; a larger size there needs a larger buffer here.
        char buffer[32];
        menu->MakeDefaultLobbyName(buffer, c.size);
        EXPECT_STREQ(buffer, c.want);
        EXPECT_LT(std::strlen(buffer), c.size);
    }
}

// -1 means no slot is waiting. A first choice is remembered, and a second clears it whether it
// cancels or asks for a swap, so swapSlot alone doesn't tell the two apart.
TEST_F(HostSettingsTest, TheSameSlotTwiceCancelsTheSwap) {
    EXPECT_EQ(menu->host.swapSlot, -1);
    menu->SelectSwapSlot(2);
    EXPECT_EQ(menu->host.swapSlot, 2);
    menu->SelectSwapSlot(2);
    EXPECT_EQ(menu->host.swapSlot, -1);
    menu->SelectSwapSlot(1);
    menu->SelectSwapSlot(3);
    EXPECT_EQ(menu->host.swapSlot, -1) << "a swap asked for forgets the first slot";
}

}  // namespace
