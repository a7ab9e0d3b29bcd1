/*
 * Checks the player list and its records on the fixture's play state, game and lobby. Most tests
 * write public fields straight into a record or the level header, make one call and read the
 * fields back. The player ids come from the level's player count in single-player games and from
 * the lobby's slots in online games, and the list has to be rebuilt before a change of either
 * shows. Scores also depend on the play state: its phase and campaign decide whether points count
 * and what they unlock.
 */
#include <climits>
#include <cstring>
#include <string>
#include <vector>

#include "engine/render/font.h"
#include "game/player_list.h"
#include "game/resource_manager.h"
#include "tests/game/level_fixture.h"

namespace {

// Flattens the other players into "id:name" texts in list order, so that one comparison checks
// ids, names, order and count together. The local record is not among them.
std::vector<std::string> OtherNames(const CPlayerList& list) {
    std::vector<std::string> names;
    for (int32_t i = 0; i < list.others.GetCount(); ++i) {
        const CPlayerRecord* record = list.others.Get<CPlayerRecord>(i);
        names.push_back(std::to_string(record->playerId) + ":" + record->name);
    }
    return names;
}

}  // namespace

TEST_F(LevelTest, ScoresStayWithinTheirRange) {
    TestPlaystate& play = MakePlaystate();
    CPlayerRecord& record = *players->localRecord;
    struct Case {
        int32_t start;
        int32_t delta;
        int32_t expected;
    };
    // 100 + INT_MAX does not fit into 32 bits: a sum that wrapped round would turn negative and
    // end at 0 instead of kMaxScore.
    const Case cases[] = {
        {5, 2000000000, kMaxScore}, {7, -10, 0},       {7, -7, 0},          {7, -6, 1},
        {999999998, 5, kMaxScore},  {0, INT_MIN, 0},   {100, INT_MAX, kMaxScore}, {42, 0, 42},
    };
    for (const Case& c : cases) {
        // The start value goes straight into the counter, so the case depends on AddScore alone.
        record.counters[kScoreCounter] = c.start;
        record.AddScore(c.delta);
        EXPECT_EQ(record.GetScore(), c.expected) << c.start << " + " << c.delta;
    }
    const int32_t setCases[][2] = {{-5, 0}, {2000000000, kMaxScore}, {1234, 1234}};
    for (const auto& c : setCases) {
        record.SetScore(c[0]);
        EXPECT_EQ(record.GetScore(), c[1]) << c[0];
    }

    // Once the level is over, and outside play, scores stand still.
    play.phase = kPhaseLevelOver;
    // The last SetScore left 1234, and both calls must leave it, first with the level over and
    // then without a play state.
    record.AddScore(10);
    record.SetScore(0);
    EXPECT_EQ(record.GetScore(), 1234);
    state.reset();
    record.AddScore(10);
    record.SetScore(0);
    EXPECT_EQ(record.GetScore(), 1234);
}

TEST_F(LevelTest, ScoreAchievementsOfTheCampaigns) {
    TestPlaystate& play = MakePlaystate();
    CPlayerRecord other;
    struct Case {
        const char* what;
        int32_t collection;
        int32_t levelA;
        int32_t start;
        int32_t delta;
        bool local;
        std::vector<int32_t> unlocked;
    };
    // Both sides of the limits: in the first campaign 5 + 5 = 10 points unlock 7 but 9 points do
    // not. One large step unlocks each mark it passes, so 0 + 600,000 gives 15 and 23. Taking
    // points away unlocks nothing, although 1,999,999 is still above every mark.
    const Case cases[] = {
        {"first campaign, level 1", kCampaignFirst, 1, 5, 5, true, {7}},
        {"first campaign, too few", kCampaignFirst, 1, 0, 9, true, {}},
        {"first campaign, level 2", kCampaignFirst, 2, 0, 50, true, {}},
        {"second campaign, 100,000", kCampaignSecond, 5, 99999, 1, true, {15}},
        {"second campaign, 600,000", kCampaignSecond, 5, 0, 600000, true, {15, 23}},
        {"second campaign, 1,000,000", kCampaignSecond, 5, 0, 1000000, true, {15, 23, 26}},
        {"another player", kCampaignSecond, 5, 0, 1000000, false, {}},
        {"points taken away", kCampaignSecond, 5, 2000000, -1, true, {}},
        {"no campaign", kCampaignNone, 1, 0, 1000000, true, {}},
    };
    for (const Case& c : cases) {
        play.builtInCollection = c.collection;
        play.campaignLevelA = c.levelA;
        CPlayerRecord& record = c.local ? *players->localRecord : other;
        record.counters[kScoreCounter] = c.start;
        // Empties the list of unlocked achievements, so that the next call reports those of this
        // case only.
        TakeAchievements();
        record.AddScore(c.delta);
        EXPECT_EQ(TakeAchievements(), c.unlocked) << c.what;
    }
}

TEST_F(LevelTest, DisplayNamesAreCutToTheHudWidth) {
    CResourceManager resources;  // its font measures the names
    ASSERT_NE(resources.font, nullptr);
    // Tracking alone (no glyphs: no font files here): 125 units at base size
    // 100 make 10 units per character at the name size 8.
    resources.font->tracking = 125;  // seven characters fit in 70
    struct Case {
        const char* name;
        const char* display;
    };
    // "Seven77" measures 7 x 10 = 70 and just fits. "EightABC" measures 80, so it keeps four
    // characters, which with the three dots make 70 again.
    const Case cases[] = {
        {"Seven77", "Seven77"},
        {"EightABC", "Eigh..."},
        {"", ""},
    };
    CPlayerRecord record;
    for (const Case& c : cases) {
        record.SetName(c.name);
        EXPECT_STREQ(record.name, c.name);
        EXPECT_STREQ(record.displayName, c.display) << c.name;
    }
    // 375 x 8 / 100 = 30 units per character, so the dots alone take 90 of the 70 units.
    resources.font->tracking = 375;  // not even "...": nothing is left before it
    record.SetName("Wide");
    EXPECT_STREQ(record.displayName, "...");
    record.SetName(nullptr);
    EXPECT_STREQ(record.name, "");

    // With no tracking the width plays no part; here the size of the name buffer cuts the text,
    // one character short of it for the terminating zero.
    const std::string longName(600, 'x');
    resources.font->tracking = 0;
    record.SetName(longName.c_str());
    EXPECT_EQ(std::strlen(record.name), kPlayerRecordNameSize - 1);
}

TEST_F(LevelTest, CountersResetAndReturnToTheCheckpoint) {
    CPlayerRecord& local = *players->localRecord;
    EXPECT_EQ(local.playWords[kPlayWordStartingAtSix], 6u);
    local.counters[kScoreCounter] = 300;
    local.counters[kDeathCounter] = 2;
    local.colorIndex = 9;
    players->SaveCheckpoint();
    local.counters[kScoreCounter] = 900;
    local.counters[kDeathCounter] = 5;
    players->RestoreCheckpoint();
    EXPECT_EQ(local.GetScore(), 300);
    EXPECT_EQ(local.counters[kDeathCounter], 2);
    players->ResetCounters();
    EXPECT_EQ(local.GetScore(), 0);
    EXPECT_EQ(local.colorIndex, 0u);
    EXPECT_EQ(local.playWords[kPlayWordStartingAtSix], 6u);
    // ResetCounters also overwrites what the checkpoint saved: restoring now gives 0 and not the
    // 300 from before.
    players->RestoreCheckpoint();
    EXPECT_EQ(local.GetScore(), 0);
}

TEST_F(LevelTest, SinglePlayerLevelsNameTheirFurtherPlayers) {
    TestPlaystate& play = MakePlaystate();
    play.levelHeader.maxPlayers = 4;
    // A leftover id from an earlier game: Rebuild must put the local player back to 0, or it would
    // clash with "Player 4", who gets 3.
    players->localRecord->playerId = 3;
    players->Rebuild();
    EXPECT_EQ(players->localRecord->playerId, 0u);
    EXPECT_EQ(OtherNames(*players), (std::vector<std::string>{"1:Player 2", "2:Player 3", "3:Player 4"}));

    // A level cannot claim more players than there are player ids.
    play.levelHeader.maxPlayers = 40;
    players->Rebuild();
    // Seven others and the local player make eight ids, 0 to 7.
    EXPECT_EQ(players->others.GetCount(), 7);
    play.levelHeader.maxPlayers = 1;
    players->Rebuild();
    EXPECT_EQ(players->others.GetCount(), 0);

    state.reset();
    players->Rebuild();
    EXPECT_EQ(players->others.GetCount(), 0);
}

TEST_F(LevelTest, LobbyGamesTakePlayersFromThePlayerSlots) {
    const std::vector<std::pair<uint64_t, const char*>> members = {{100, "Host"}, {200, "Me"}, {300, "Third"}};

    struct Case {
        const char* what;
        std::vector<uint64_t> slots;
        int32_t localMember;
        uint32_t localId;
        std::vector<std::string> others;
    };
    // The index of a slot is the player's id. Empty slots (0) and users who are no longer members
    // (999) yield no record, but the ids after them do not move up. A local user without a slot
    // gets the first free one, here 2; with all eight taken it gets 0 and displaces the player of
    // slot 0.
    const Case cases[] = {
        {"local user in slot 2", {100, 0, 200, 300}, 1, 2, {"0:Host", "3:Third"}},
        {"a slot of a user who left", {100, 999, 200}, 1, 2, {"0:Host"}},
        {"local user holds no slot", {100, 300}, 1, 2, {"0:Host", "1:Third"}},
        {"every slot taken by others", {100, 300, 100, 300, 100, 300, 100, 300}, 1, 0,
         {"1:Third", "2:Host", "3:Third", "4:Host", "5:Third", "6:Host", "7:Third"}},
        {"local member out of range", {100, 200}, 40, 2, {"0:Host", "1:Me"}},
    };
    for (const Case& c : cases) {
        LobbyInfo& lobby = RunLobbyGame(members, c.localMember);
        for (size_t s = 0; s < c.slots.size(); ++s)
            lobby.slots[s] = c.slots[s];
        players->Rebuild();
        EXPECT_EQ(players->localRecord->playerId, c.localId) << c.what;
        EXPECT_EQ(OtherNames(*players), c.others) << c.what;
    }
    LobbyInfo& lobby = RunLobbyGame(members, 1);
    lobby.slots[0] = 100;
    lobby.slots[5] = 200;
    lobby.slots[9] = 300;  // the lobby's slots past the eighth are no player's
    players->Rebuild();
    EXPECT_EQ(players->localRecord->onlineUserId, 200u);
    const CPlayerRecord* host = players->FindPlayer(0);
    ASSERT_NE(host, nullptr);
    EXPECT_EQ(host->onlineUserId, 100u);
    EXPECT_EQ(OtherNames(*players), std::vector<std::string>{"0:Host"});
}

TEST_F(LevelTest, PlayersWhoLeaveTheLobbyTurnInactive) {
    LobbyInfo& lobby = RunLobbyGame({{100, "Host"}, {200, "Me"}}, 1);
    lobby.slots[0] = 100;
    lobby.slots[1] = 200;
    players->Rebuild();
    CPlayerRecord* host = players->FindPlayer(0);
    ASSERT_NE(host, nullptr);

    // The host leaves: the remaining member moves to the front of the member array, while the
    // slots still name both users.
    lobby.memberCount = 1;
    lobby.members[0] = lobby.members[1];
    players->Update();  // no multiplayer flag, no change reported: nothing happens
    game->multiplayer = 1;
    players->Update();
    EXPECT_EQ(host->active, 1u);
    // The multiplayer flag alone did not make Update look at the members; it also needs the
    // reported change.
    NetInterfaceProbe::MemberChanged(Online()) = 1;
    players->Update();
    EXPECT_EQ(host->active, 0u);
    EXPECT_EQ(players->localRecord->active, 1u);
}

TEST_F(LevelTest, MakeLocalSwapsTheRecords) {
    CPlayerRecord* local = players->localRecord;
    local->SetName("me");
    CPlayerRecord* first = new CPlayerRecord();
    first->playerId = 1;
    CPlayerRecord* second = new CPlayerRecord();
    second->playerId = 2;
    second->SetName("two");
    players->others.Add(first);
    players->others.Add(second);

    // Neither call may change anything: 0 is the local player already, and nobody has the id 6.
    players->MakeLocal(0);
    players->MakeLocal(6);
    EXPECT_EQ(players->localRecord, local);
    players->MakeLocal(2);
    EXPECT_STREQ(players->localRecord->name, "two");
    EXPECT_EQ(players->localRecord->playerId, 2u);
    // The former local record takes the place in the list that the new one left, so the order of
    // the others stays.
    EXPECT_STREQ(players->others.Get<CPlayerRecord>(1)->name, "me");
    EXPECT_EQ(players->others.Get<CPlayerRecord>(1)->playerId, 0u);

    // The local record answers first, even when another carries its id.
    first->playerId = 2;
    // FindPlayer gives the position among the others, and -1 goes with the local record, which is
    // not in that list.
    int32_t index = -1;
    EXPECT_EQ(players->FindPlayer(2, &index), players->localRecord);
    EXPECT_EQ(index, -1);
    EXPECT_EQ(players->FindPlayer(0, &index), players->others.Get<CPlayerRecord>(1));
    EXPECT_EQ(index, 1);
    EXPECT_EQ(players->FindPlayer(5), nullptr);
}

TEST_F(LevelTest, PlayerListPublishesItself) {
    EXPECT_EQ(g_PlayerList, players);
    delete players;
    // Cleared so that the fixture is not left with a pointer to the deleted list.
    players = nullptr;
    EXPECT_EQ(g_PlayerList, nullptr);
}
