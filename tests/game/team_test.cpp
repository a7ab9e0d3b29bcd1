/*
 * Exercises CTeam inside a running play: its score and bonus arithmetic, its membership, the
 * script commands it answers, and the lobby slots it reports. The fixture makes the play before
 * each test; tests add teams and players to it, then either call the team directly or send it a
 * command by name and compare the text that comes back. Scores and copied bonuses live in player
 * records that the team and its players share, so several checks read the record instead of the
 * team. Lobby tests also write the global session block, which is cleared after each test.
 */
#include "game/team.h"

#include <gtest/gtest.h>

#include <cstring>

#include "files/session_info.h"
#include "online/lobby_info.h"
#include "tests/game/play_fixture.h"

namespace {

class TeamTest : public PlayTest {
protected:
    void SetUp() override {
        PlayTest::SetUp();
        MakePlay(2);
    }
    // The session block outlives a test, so it is zeroed here; otherwise a lobby set by SetSession
    // would carry over into the next test.
    void TearDown() override {
        std::memset(GetSessionInfo()->bytes, 0, kLobbyBlockSize);
        PlayTest::TearDown();
    }

    // Fields not given here stay zero. The struct is copied as raw bytes over the start of the
    // session block, so LobbyInfo has to remain trivially copyable and fit in it.
    void SetSession(int32_t teamCustom, int32_t teamCount, int32_t players) {
        LobbyInfo session{};
        session.teamCustom = teamCustom;
        session.teamCount = teamCount;
        session.memberLimit = players;
        std::memcpy(GetSessionInfo()->bytes, &session, sizeof session);
    }
};

TEST_F(TeamTest, BonusSaturatesAtTheBounds) {
    struct Case {
        int32_t start;
        int32_t add;
        int32_t expected;
    };
    // The second row sums to -2999999997, below the int32_t range; a 32-bit sum would wrap to
    // 1294967299 and be held at the wrong bound. The row from 999999990 passes the bound without
    // overflowing.
    const Case cases[] = {
        {0, 5, 5},
        {-999999999, -1999999998, -999999999},
        {999999999, 1999999998, 999999999},
        {999999999, INT32_MAX, 999999999},
        {-999999999, INT32_MIN, -999999999},
        {999999990, 100, 999999999},
        {-5, -999999999, -999999999},
        {7, 0, 7},
    };
    CTeam& team = AddTeam(1);
    for (const Case& c : cases) {
        // Written straight to the field, so no row depends on the result of the one before.
        team.scoreBonus = c.start;
        team.AddScoreBonus(c.add);
        EXPECT_EQ(team.scoreBonus, c.expected) << c.start << " + " << c.add;
    }
    team.SetScoreBonus(INT32_MIN);
    EXPECT_EQ(team.scoreBonus, -999999999);
    team.SetScoreBonus(INT32_MAX);
    EXPECT_EQ(team.scoreBonus, 999999999);
}

TEST_F(TeamTest, ScoreIsThePlayersScoresPlusTheBonusHeldToItsRange) {
    CTeam& team = AddTeam(1);
    CPlayer* members[3] = {&AddPlayer(0), &AddPlayer(1), &AddPlayer(2)};
    for (CPlayer* player : members) {
        player->SetTeam(&team);
        players->FindPlayer(int32_t(player->playerId))->SetScore(999999999);
    }
    // Three such scores add up to 2999999997, more than an int32_t holds, so the sum has to be
    // wider than 32 bits before it is limited.
    EXPECT_EQ(team.GetScore(), 999999999);

    for (CPlayer* player : members)
        players->FindPlayer(int32_t(player->playerId))->SetScore(100);
    team.SetScoreBonus(-50);
    EXPECT_EQ(team.GetScore(), 250);
    // 300 - 999999999 is negative, and the team's score stops at zero even though the bonus itself
    // may be negative.
    team.SetScoreBonus(-999999999);
    EXPECT_EQ(team.GetScore(), 0);
    EXPECT_EQ(Call(team, "getScore"), "0");
}

TEST_F(TeamTest, MembersRecordsCarryTheBonusAndTheTeam) {
    CTeam& first = AddTeam(1);
    CTeam& second = AddTeam(2);
    CPlayer& player = AddPlayer(1);
    CPlayerRecord& record = *players->FindPlayer(1);
    first.SetScoreBonus(40);
    player.SetTeam(&first);
    EXPECT_EQ(record.scoreBonus, 40);
    EXPECT_EQ(record.teamNumber, 1u);
    // A change of bonus is passed on to the records of current members: 40 + 2 = 42.
    first.AddScoreBonus(2);
    EXPECT_EQ(record.scoreBonus, 42);

    player.SetTeam(&second);
    EXPECT_EQ(record.scoreBonus, 0) << "the new team has no bonus";
    EXPECT_EQ(record.teamNumber, 2u);
    EXPECT_EQ(first.GetPlayerCount(), 0);
    first.AddScoreBonus(1);
    EXPECT_EQ(record.scoreBonus, 0) << "a former team's bonus no longer reaches the record";
}

TEST_F(TeamTest, PlayersJoinOnceAndLeaveKeepingTheOrder) {
    CTeam& team = AddTeam(1);
    CPlayer& a = AddPlayer(0);
    CPlayer& b = AddPlayer(1);
    CPlayer& c = AddPlayer(2);
    EXPECT_EQ(team.AddPlayer(&a), 1u);
    EXPECT_EQ(team.AddPlayer(&a), 0u);
    EXPECT_EQ(team.AddPlayer(nullptr), 0u);
    EXPECT_EQ(team.AddPlayer(&b), 1u);
    EXPECT_EQ(team.AddPlayer(&c), 1u);
    EXPECT_EQ(team.GetPlayerCount(), 3);
    // Removal closes the gap: the second and third players move down to indices 0 and 1, and index
    // 2 becomes an error.
    EXPECT_EQ(team.RemovePlayer(&a), 1u);
    EXPECT_EQ(team.RemovePlayer(&a), 0u);
    EXPECT_EQ(Call(team, "getPlayer", {"0"}), "\"player2\"");
    EXPECT_EQ(Call(team, "getPlayer", {"1"}), "\"player3\"");
    EXPECT_EQ(Call(team, "getPlayer", {"2"}), "error");
    EXPECT_EQ(Call(team, "getPlayer", {"-1"}), "error");
    EXPECT_EQ(Call(team, "getPlayerCount"), "2");
}

TEST_F(TeamTest, CommandsAndTheirConditions) {
    CTeam& team = AddTeam(2);
    struct Case {
        const char* method;
        std::vector<std::string> arguments;
        const char* answer;
        int32_t bonus;  // afterwards
    };
    // The rows share one team and run in order, each starting from the bonus the last one left:
    // 25, then 2.9 cut to 2 gives 27. A refused command leaves the bonus as it was. Out-of-range
    // values are errors here, whereas SetScoreBonus called directly limits them.
    const Case cases[] = {
        {"addScoreBonus", {"25"}, "ok", 25},
        {"addScoreBonus", {"2.9"}, "ok", 27},
        {"setScoreBonus", {"-999999999"}, "ok", -999999999},
        {"setScoreBonus", {"999999999"}, "ok", 999999999},
        {"setScoreBonus", {"1000000000"}, "error", 999999999},
        {"setScoreBonus", {"-1000000000"}, "error", 999999999},
        {"setScoreBonus", {"\"12\""}, "error", 999999999},
        {"setScoreBonus", {}, "error", 999999999},
        {"setScoreBonus", {"\"wait\""}, "error", 999999999},
        {"setScoreBonus", {"3", "\"wait\""}, "ok", 3},
        {"getScoreBonus", {}, "3", 3},
        {"getName", {}, "\"Team 2\"", 3},
        {"noSuchCommand", {}, "error", 3},
    };
    for (const Case& c : cases) {
        NX_CPtrArray list(4);
        // The list holds pointers to these strings, so they need a modifiable copy that lives
        // until Execute returns and isn't resized meanwhile.
        std::vector<std::string> texts = c.arguments;
        for (std::string& text : texts)
            list.Add(&text);
        EXPECT_EQ(team.Execute(c.method, list), c.answer) << c.method;
        EXPECT_EQ(team.scoreBonus, c.bonus) << c.method;
    }

    Play().phase = kPhaseLevelOver;
    EXPECT_EQ(Call(team, "addScoreBonus", {"1"}), "error") << "scores are final once the level is over";
    EXPECT_EQ(Call(team, "setScoreBonus", {"1"}), "error");
    EXPECT_EQ(Call(team, "getScoreBonus"), "3");
}

TEST_F(TeamTest, BonusCommandsNeedATeamLevel) {
    Play().levelHeader.maxPlayers = 1;
    CTeam& team = AddTeam(1);
    EXPECT_EQ(Call(team, "addScoreBonus", {"5"}), "error");
    EXPECT_EQ(Call(team, "setScoreBonus", {"5"}), "error");
    EXPECT_EQ(Call(team, "getScoreBonus"), "error");
    EXPECT_EQ(team.scoreBonus, 0);
    EXPECT_EQ(Call(team, "getScore"), "0") << "the score is always there";
}

TEST_F(TeamTest, NamesAndColoursByNumber) {
    struct Case {
        uint32_t number;
        const char* name;
    };
    // Numbers 1 and 8 are the ends of the named teams; 9 lies past them and gets an empty name.
    const Case cases[] = {{0, "Any Team"}, {1, "Team 1"}, {8, "Team 8"}, {9, ""}};
    for (const Case& c : cases)
        EXPECT_EQ(CTeam(c.number, "t").displayName, c.name) << c.number;

    CTeam& team = AddTeam(3);
    const Rgba colour = GetPaletteColor(3);
    char expected[64];
    std::snprintf(expected, sizeof expected, "%.2f, %.2f, %.2f", double(colour.r), double(colour.g),
                  double(colour.b));
    EXPECT_EQ(Call(team, "getColor"), expected);
}

TEST_F(TeamTest, LobbySlotsFromTheLayoutOrTheTeamMode) {
    std::snprintf(Play().levelHeader.teamLayouts[1], kTeamLayoutSize, "%s", "3v1");
    CTeam& first = AddTeam(1);
    CTeam& second = AddTeam(2);

    // A nonzero teamCustom counts layouts from one, so 2 selects teamLayouts[1], and "3v1" gives
    // team 1 three slots and team 2 one.
    SetSession(2, 2, 4);  // the second layout of the level
    EXPECT_EQ(Call(first, "getLobbySlotCount"), "3");
    EXPECT_EQ(Call(second, "getLobbySlotCount"), "1");

    // With teamCustom zero the layout is ignored and the members are shared out: 6 / 2 = 3.
    SetSession(0, 2, 6);  // two teams of six players
    EXPECT_EQ(Call(first, "getLobbySlotCount"), "3");
    // Whole-number division of 6 by 8 would give 0, yet a team still reports one slot.
    SetSession(0, 8, 6);  // free for all
    EXPECT_EQ(Call(first, "getLobbySlotCount"), "1");
}

}  // namespace
