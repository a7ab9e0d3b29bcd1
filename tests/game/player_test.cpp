/*
 * Checks the script commands of players and spawn points. Most tests pass literal argument texts
 * through Call to Execute, compare the answer, which is "ok", "error" or a value as text, and then
 * read what the command changed in the player's rules, its unit or the play state. Input takes the
 * path of the lockstep queue, and scores live in the player-list record rather than in the player.
 * A play state has to exist before players, teams or units are added, because they go into its
 * lists.
 */
#include "game/player.h"

#include <gtest/gtest.h>

#include "game/player_spawn_point.h"
#include "script/script_thread.h"
#include "tests/game/play_fixture.h"

namespace {

class PlayerTest : public PlayTest {
protected:
    void SetUp() override {
        PlayTest::SetUp();
        // AddPlayer and AddUnit need a play state; a test that wants another player count changes
        // the header or calls MakePlay again, which drops this one.
        MakePlay(1);
    }
};

TEST_F(PlayerTest, StartsWithItsRulesAndControl) {
    CPlayer& player = AddPlayer(0);
    EXPECT_EQ(player.scriptTag, "Player");
    // The script name counts from 1 while the id counts from 0.
    EXPECT_EQ(scripts.FindObject("player1", 0), &player);
    EXPECT_EQ(player.rules.scripted, 0u);
    // -1 means no limit, the same value that setDroneLimit(false) stores; 0 would allow no drones.
    EXPECT_EQ(player.rules.droneLimit, -1);
    EXPECT_EQ(player.rules.invincibility, 0);
    EXPECT_EQ(player.rules.droneInactivityAllowed, 1u);
    EXPECT_EQ(player.rules.deathHandling, kDeathOff);
    EXPECT_EQ(player.team, nullptr);
    EXPECT_EQ(player.multiplier, 1);
    EXPECT_EQ(player.factor, 1.0f);
}

TEST_F(PlayerTest, InputSlotsOfTheLockstepRecords) {
    struct Case {
        uint32_t kind;
        uint32_t subKind;
        int32_t slot;
    };
    // Kind and sub-kind decide together: the code of the shoot button in a parameter record is no
    // input, nor is an axis beyond the four directions.
    const Case cases[] = {
        {kActionButton, kButtonShoot, kInputSlotShoot},    {kActionButton, kButtonDash, kInputSlotDash},
        {kActionAxis, kAxisVerticalAbove, kInputSlotUp},   {kActionAxis, kAxisHorizontalAbove, kInputSlotRight},
        {kActionAxis, kAxisVerticalBelow, kInputSlotDown}, {kActionAxis, kAxisHorizontalBelow, kInputSlotLeft},
        {kActionButton, kButtonSkip, kInputSlotNone},      {kActionAxis, 4, kInputSlotNone},
        {kActionParameter, kButtonShoot, kInputSlotNone},  {kActionPresence, 0, kInputSlotNone},
    };
    for (const Case& c : cases)
        EXPECT_EQ(GetInputSlot(c.kind, c.subKind), c.slot) << c.kind << "/" << c.subKind;
}

// Each frame: the script reads its input against the last frame's flags,
// then the play state takes the frame's input.
TEST_F(PlayerTest, GetInputPressAndReleaseAnswerOnTheirFirstFrameOnly) {
    CPlayer& player = AddPlayer(0);
    AddPlayer(1);
    struct Frame {
        bool shoot;          // the shoot button is held this frame
        int32_t down;        // the stick's down axis, thousandths
        const char* digital;
        const char* press;
        const char* release;
        const char* analogDown;
    };
    // Press and release compare the frame's records with the flags UpdateInput stored last. Shoot
    // goes down in the second frame (press), stays down for two more, and is missing in the fifth
    // (release). The analog value is the axis in thousandths without its sign, so -400 reads
    // "0.40".
    const Frame frames[] = {
        {false, 0, "false", "false", "false", "0.00"},
        {true, -400, "true", "true", "false", "0.40"},
        {true, -1000, "true", "false", "false", "1.00"},
        {true, 0, "true", "false", "false", "0.00"},
        {false, 0, "false", "false", "true", "0.00"},
        {false, 0, "false", "false", "false", "0.00"},
        {true, 0, "true", "true", "false", "0.00"},
    };
    int32_t index = 0;
    for (const Frame& f : frames) {
        NextFrame();
        // NextFrame drops the queued input, so a held button has to be queued again in each frame.
        if (f.shoot)
            Button(0, kButtonShoot);
        Button(1, kButtonShoot);  // another player's input is not this player's
        Axis(0, kAxisVerticalBelow, f.down);
        EXPECT_EQ(Call(player, "getInput", {"\"shoot\"", "\"digital\""}), f.digital) << index;
        EXPECT_EQ(Call(player, "getInput", {"\"shoot\"", "\"press\""}), f.press) << index;
        EXPECT_EQ(Call(player, "getInput", {"\"shoot\"", "\"release\""}), f.release) << index;
        EXPECT_EQ(Call(player, "getInput", {"\"down\"", "\"analog\""}), f.analogDown) << index;
        EXPECT_EQ(Call(player, "getInput", {"\"shoot\"", "\"analog\""}), f.shoot ? "1.00" : "0.00") << index;
        // Has to come after the queries: it stores this frame's flags, and if it ran first, the
        // button would already count as held and "press" would answer "false".
        player.UpdateInput();
        EXPECT_EQ(player.input[kInputSlotShoot], f.shoot ? 1 : 0) << index;
        index++;
    }
}

TEST_F(PlayerTest, AnAxisAtRestIsNoInput) {
    // Multiplayer records carry both axes every frame, at rest with the value 0.
    CPlayer& player = AddPlayer(0);
    // One frame with the stick to the left sets the flag that the frames at rest must clear.
    NextFrame();
    Axis(0, kAxisHorizontalBelow, -600);
    player.UpdateInput();
    EXPECT_EQ(player.input[kInputSlotLeft], 1);
    for (int32_t frame = 0; frame < 3; ++frame) {
        NextFrame();
        Axis(0, kAxisHorizontalBelow, 0);
        Axis(0, kAxisVerticalBelow, 0);
        // Left was held in the frame before the first one at rest, so its release shows there and
        // not again. Down was never held and has no release, although its records arrive too.
        const char* expected = frame == 0 ? "true" : "false";
        EXPECT_EQ(Call(player, "getInput", {"\"left\"", "\"release\""}), expected) << frame;
        EXPECT_EQ(Call(player, "getInput", {"\"down\"", "\"release\""}), "false") << frame;
        player.UpdateInput();
        EXPECT_EQ(player.input[kInputSlotLeft], 0);
        EXPECT_EQ(player.input[kInputSlotDown], 0);
    }
}

TEST_F(PlayerTest, GetInputRefusesUnknownInputsAndModes) {
    CPlayer& player = AddPlayer(0);
    // Unknown names, a missing mode and names without quotes all answer "error", which a script
    // can tell from the "false" of an input at rest.
    EXPECT_EQ(Call(player, "getInput", {"\"jump\"", "\"digital\""}), "error");
    EXPECT_EQ(Call(player, "getInput", {"\"shoot\"", "\"twice\""}), "error");
    EXPECT_EQ(Call(player, "getInput", {"\"shoot\""}), "error");
    EXPECT_EQ(Call(player, "getInput", {"shoot", "digital"}), "error") << "the names are strings";
    // A trailing "wait" is accepted and does not count as a mode.
    EXPECT_EQ(Call(player, "getInput", {"\"up\"", "\"digital\"", "\"wait\""}), "false");
}

TEST_F(PlayerTest, ScoreCommandsKeepTheScoreInItsRange) {
    CPlayer& player = AddPlayer(0);
    CPlayerRecord& record = *players->localRecord;
    struct Case {
        const char* method;
        const char* argument;
        const char* answer;
        int32_t score;  // afterwards
    };
    // The cases build on one another, each starting from the score the last one left. setScore
    // refuses values outside 0 to 999,999,999, while addScore limits the result: 12 + 30 = 42,
    // then 42 - 100 gives 0. Fractions are cut off, so 12.7 stores 12, and a number in quotes is
    // refused.
    const Case cases[] = {
        {"setScore", "-1", "error", 0},
        {"setScore", "1000000000", "error", 0},
        {"setScore", "1e9", "error", 0},
        {"setScore", "999999999", "ok", 999999999},
        {"setScore", "12.7", "ok", 12},
        {"setScore", "\"5\"", "error", 12},
        {"addScore", "30", "ok", 42},
        {"addScore", "-100", "ok", 0},
        {"addScore", "5000000000000", "ok", 999999999},
        {"addScore", "abc", "error", 999999999},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(Call(player, c.method, {c.argument}), c.answer) << c.method << " " << c.argument;
        EXPECT_EQ(record.GetScore(), c.score) << c.method << " " << c.argument;
    }
    EXPECT_EQ(Call(player, "getScore"), "999999999");
    EXPECT_EQ(Call(player, "getMultiplier"), "1");

    // The record would ignore the points without a word; the commands report it to the script as
    // an error.
    Play().phase = kPhaseLevelOver;
    EXPECT_EQ(Call(player, "addScore", {"1"}), "error");
    EXPECT_EQ(Call(player, "setScore", {"1"}), "error");

    // Built without AddPlayer, so no record has the id 5. The score then reads as 0, while the
    // multiplier and the name are errors.
    CPlayer stranger(5, "stranger");  // no player-list record
    EXPECT_EQ(Call(stranger, "getScore"), "0");
    EXPECT_EQ(Call(stranger, "getMultiplier"), "error");
    EXPECT_EQ(Call(stranger, "getSteamName"), "error");
}

TEST_F(PlayerTest, RuleCommands) {
    CPlayer& player = AddPlayer(0);
    struct Case {
        const char* method;
        std::vector<std::string> arguments;
        const char* answer;
    };
    // This table checks the answers only; the stored values follow below. For the drone limit,
    // true is refused although false is valid and lifts the limit.
    const Case cases[] = {
        {"setDroneLimit", {"500"}, "ok"},     {"setDroneLimit", {"-4"}, "ok"},
        {"setDroneLimit", {"\"x\""}, "error"}, {"setDroneLimit", {"true"}, "error"},
        {"setInvincibility", {"-30"}, "ok"},  {"setInvincibility", {"true"}, "ok"},
        {"setSmoothStop", {"1"}, "error"},    {"setPlayerControl", {"maybe"}, "error"},
    };
    for (const Case& c : cases) {
        NX_CPtrArray list(4);
        // The list holds pointers to these texts, so the copy has to live until Execute returns.
        std::vector<std::string> texts = c.arguments;
        for (std::string& text : texts)
            list.Add(&text);
        EXPECT_EQ(player.Execute(c.method, list), c.answer) << c.method << " " << c.arguments[0];
    }

    // Numbers are limited to 0 to 200 rather than refused: 500 becomes 200 and -4 becomes 0. That
    // leaves -1 free for "no limit".
    EXPECT_EQ(Call(player, "setDroneLimit", {"500"}), "ok");
    EXPECT_EQ(player.rules.droneLimit, 200);
    EXPECT_EQ(Call(player, "setDroneLimit", {"-4"}), "ok");
    EXPECT_EQ(player.rules.droneLimit, 0);
    EXPECT_EQ(Call(player, "setDroneLimit", {"false"}), "ok");
    EXPECT_EQ(player.rules.droneLimit, -1);

    // The same pattern: negative numbers become 0, so the -1 stored for true cannot be reached
    // with a number.
    EXPECT_EQ(Call(player, "setInvincibility", {"-30"}), "ok");
    EXPECT_EQ(player.rules.invincibility, 0);
    EXPECT_EQ(Call(player, "setInvincibility", {"90"}), "ok");
    EXPECT_EQ(player.rules.invincibility, 90);
    EXPECT_EQ(Call(player, "setInvincibility", {"true"}), "ok");
    EXPECT_EQ(player.rules.invincibility, -1);
    EXPECT_EQ(Call(player, "setInvincibility", {"false"}), "ok");
    EXPECT_EQ(player.rules.invincibility, 0);

    EXPECT_EQ(Call(player, "setSmoothStop", {"true"}), "ok");
    EXPECT_EQ(player.rules.smoothStop, 1u);
    // The rule is stored the other way round: taking control from the player sets scripted to 1.
    // For the local player the play state keeps a copy, which must follow in both directions.
    EXPECT_EQ(Call(player, "setPlayerControl", {"false"}), "ok");
    EXPECT_EQ(player.rules.scripted, 1u);
    EXPECT_EQ(Play().localPlayerScripted, 1u);
    EXPECT_EQ(Call(player, "setPlayerControl", {"true"}), "ok");
    EXPECT_EQ(player.rules.scripted, 0u);
    EXPECT_EQ(Play().localPlayerScripted, 0u);
}

TEST_F(PlayerTest, DeathHandlingOfLevelsForOneAndForMorePlayers) {
    struct Case {
        int32_t levelPlayers;
        uint32_t multiplayer;
        const char* handling;
        const char* answer;
        uint32_t stored;
    };
    // "endLevel" and "loadCheckpoint" are accepted only with one player in the level and no
    // multiplayer game; either condition alone refuses them. "respawn" passes in a level for two
    // and "off" in a multiplayer game. A refused call leaves the rule a new player starts with,
    // kDeathOff.
    const Case cases[] = {
        {1, 0, "\"loadCheckpoint\"", "ok", kDeathLoadCheckpoint},
        {1, 0, "\"endLevel\"", "ok", kDeathEndLevel},
        {1, 0, "\"respawn\"", "ok", kDeathRespawn},
        {1, 0, "\"off\"", "ok", kDeathOff},
        {1, 0, "\"never\"", "error", kDeathOff},
        {1, 0, "endLevel", "error", kDeathOff},
        {2, 0, "\"endLevel\"", "error", kDeathOff},
        {2, 0, "\"loadCheckpoint\"", "error", kDeathOff},
        {2, 0, "\"respawn\"", "ok", kDeathRespawn},
        {1, 1, "\"endLevel\"", "error", kDeathOff},
        {1, 1, "\"off\"", "ok", kDeathOff},
    };
    for (const Case& c : cases) {
        // A new play state for each case, so that the player starts with fresh rules and nothing
        // stored by the case before can pass for this one's result.
        MakePlay(c.levelPlayers);
        game->multiplayer = c.multiplayer;
        CPlayer& player = AddPlayer(0);
        EXPECT_EQ(Call(player, "setDeathHandling", {c.handling}), c.answer) << c.levelPlayers << " " << c.handling;
        EXPECT_EQ(player.rules.deathHandling, c.stored) << c.levelPlayers << " " << c.handling;
    }
    game->multiplayer = 0;
    state.reset();
    CPlayer outside(0, "p");
    EXPECT_EQ(Call(outside, "setDeathHandling", {"\"respawn\""}), "error") << "needs a play state";
}

TEST_F(PlayerTest, CommandsThatNeedTheUnit) {
    // No unit is added in this test: commands that act on one or read a value from it answer
    // "error".
    CPlayer& player = AddPlayer(0);
    const char* needing[] = {"kill", "damage", "getPos", "getLevel", "getAverageDronePos", "removeAllMarkers"};
    for (const char* method : needing)
        EXPECT_EQ(Call(player, method), "error") << method;
    EXPECT_EQ(Call(player, "setLevel", {"2"}), "error");
    EXPECT_EQ(Call(player, "moveTo", {"10", "10"}), "error");
    EXPECT_EQ(player.rules.scripted, 0u) << "no unit, no control taken";
    EXPECT_EQ(Call(player, "addMarker", {"1", "0", "0"}), "error");
    // Questions about a condition are different: without a unit the answer is "false", so scripts
    // can ask at any time.
    const char* queries[] = {"isAlive", "isDashing", "isShooting", "isMoving", "isShielded", "isSwinging",
                             "isTeleporting"};
    for (const char* method : queries)
        EXPECT_EQ(Call(player, method), "false") << method;
    EXPECT_EQ(Call(player, "unknownCommand"), "error");
}

TEST_F(PlayerTest, PositionsAndLevels) {
    CPlayer& player = AddPlayer(0);
    CKeltoUnit& unit = AddUnit(0, {12.5f, -3.0f, 0.0f});
    EXPECT_EQ(Call(player, "getPos"), "12.50, -3.00");
    // The arguments are added to the position: 12.5 + 1 and -3 + 2.
    EXPECT_EQ(Call(player, "getPos", {"1", "2"}), "13.50, -1.00");
    EXPECT_EQ(Call(player, "getPos", {"\"wait\""}), "12.50, -3.00") << "a trailing wait is no offset";
    EXPECT_EQ(Call(player, "getPos", {"x", "2"}), "error");
    // Leaves the group empty, so that the average below comes from the two placed drones alone.
    // The drones are deleted before the list is emptied, while it still has their pointers.
    for (int32_t i = 0; i < unit.droneGroup->drones.GetCount(); ++i)
        delete unit.droneGroup->drones.Get<CDrone>(i);
    unit.droneGroup->drones.RemoveAll();
    EXPECT_EQ(Call(player, "getAverageDronePos"), "error") << "no drones";
    unit.droneGroup->AddDrones(2, 0, 1);
    unit.droneGroup->drones.Get<CDrone>(0)->renderObject->position = {10, 0, 0};
    unit.droneGroup->drones.Get<CDrone>(1)->renderObject->position = {20, 4, 0};
    // The mean of the two drones is (15, 2), and the offset of -2 brings y to 0.
    EXPECT_EQ(Call(player, "getAverageDronePos", {"0", "-2"}), "15.00, 0.00");

    EXPECT_EQ(Call(player, "getLevel"), "1");
    // Levels outside the range are refused and not limited, unlike positions; 4 is still valid and
    // 5 is not.
    EXPECT_EQ(Call(player, "setLevel", {"5"}), "error");
    EXPECT_EQ(Call(player, "setLevel", {"-1"}), "error");
    EXPECT_EQ(Call(player, "setLevel", {"4"}), "ok");
    EXPECT_EQ(Call(player, "getLevel"), "4");

    // Both axes are limited separately to 5120 units either way.
    EXPECT_EQ(Call(player, "setPos", {"9000", "-7000"}), "ok");
    EXPECT_EQ(unit.body->position.x, 5120.0f) << "clamped to the world";
    EXPECT_EQ(unit.body->position.y, -5120.0f);
    EXPECT_EQ(Call(player, "teleportTo", {"40", "50"}), "ok");
    EXPECT_EQ(Call(player, "isTeleporting"), "true");
    EXPECT_EQ(unit.warpTarget.x, 40.0f);

    // The pointer is cleared together with the object, so the play state does not keep a deleted
    // geometry.
    delete state->levelGeometry;
    state->levelGeometry = nullptr;
    EXPECT_EQ(Call(player, "setPos", {"0", "0"}), "error") << "no level to be inside";
}

TEST_F(PlayerTest, DamageAndKill) {
    CPlayer& player = AddPlayer(0);
    CKeltoUnit& unit = AddUnit(0);
    unit.shellLevel = 3;
    // Without an argument the damage is one level: 3 becomes 2.
    EXPECT_EQ(Call(player, "damage"), "ok");
    EXPECT_EQ(unit.shellLevel, 2);
    // A later frame, the shell back.
    unit.protectedThisFrame = 0;
    unit.shellReady = 1;
    // 2 - 2 = 0, and a unit at shell level 0 is still alive, as isAlive confirms below; kill is
    // what ends it here.
    EXPECT_EQ(Call(player, "damage", {"2"}), "ok");
    EXPECT_EQ(unit.shellLevel, 0);
    // Zero, negative and quoted amounts are refused before they reach the unit, so the level stays
    // as it is.
    EXPECT_EQ(Call(player, "damage", {"0"}), "error");
    EXPECT_EQ(Call(player, "damage", {"-3"}), "error") << "no damage heals";
    EXPECT_EQ(Call(player, "damage", {"\"3\""}), "error");
    EXPECT_EQ(unit.shellLevel, 0);
    EXPECT_EQ(Call(player, "isAlive"), "true");
    EXPECT_EQ(Call(player, "kill"), "ok");
    EXPECT_EQ(Call(player, "isAlive"), "false");
}

TEST_F(PlayerTest, MarkersOfRunningBoostsStay) {
    // The game's player colours 1 and 3 are the speed and the dash boost's.
    ASSERT_NE(g_Game, nullptr);
    CPlayer& player = AddPlayer(0);
    CKeltoUnit& unit = AddUnit(0);
    // A marker is named by its red, green and blue parts, so the same colour cannot be added
    // twice.
    EXPECT_EQ(Call(player, "addMarker", {"0.5", "0.25", "1"}), "ok");
    EXPECT_EQ(Call(player, "addMarker", {"0.5", "0.25", "1"}), "error") << "no duplicates";
    EXPECT_EQ(Call(player, "hasMarker", {"0.5", "0.25", "1"}), "true");
    EXPECT_EQ(Call(player, "hasMarker", {"0.5", "x", "1"}), "error");
    EXPECT_EQ(Call(player, "hasMarker", {"1", "1", "1"}), "false");
    EXPECT_EQ(Call(player, "addMarker", {"0.2", "0.25", "1"}), "ok");  // the speed boost's colour
    EXPECT_EQ(Call(player, "addMarker", {"1", "0.75", "0.33"}), "ok");  // the dash boost's colour
    EXPECT_EQ(Call(player, "addMarker", {"1", "0", "0"}), "error") << "three at most";

    // A running timer protects the marker of its colour. removeAllMarkers still answers "ok"
    // because it removes the other two, the dash boost's among them since that boost is not
    // running. With only the protected marker left, the next call has nothing to remove and
    // answers "error".
    unit.speedBoostTimer = 100;
    EXPECT_EQ(Call(player, "removeMarker", {"0.2", "0.25", "1"}), "error") << "the speed boost still runs";
    EXPECT_EQ(Call(player, "removeAllMarkers"), "ok");
    ASSERT_EQ(unit.boostColorCount, 1);
    EXPECT_EQ(unit.boostColors[0], (Rgba{0.2f, 0.25f, 1, 1}));
    EXPECT_EQ(Call(player, "removeAllMarkers"), "error") << "nothing it may remove";
    // Once the boost has ended its marker is an ordinary one: it can be removed once, and a second
    // try finds nothing.
    unit.speedBoostTimer = 0;
    EXPECT_EQ(Call(player, "removeMarker", {"0.2", "0.25", "1"}), "ok");
    EXPECT_EQ(Call(player, "removeMarker", {"0.2", "0.25", "1"}), "error");
}

TEST_F(PlayerTest, AbilityRequestsAndLocks) {
    CPlayer& player = AddPlayer(0);
    CKeltoUnit& unit = AddUnit(0);
    // The command leaves a request in the rules instead of firing at once.
    EXPECT_EQ(Call(player, "shoot"), "ok");
    EXPECT_EQ(player.rules.requested[kAbilityShoot], 1u);
    EXPECT_EQ(Call(player, "dash"), "ok");
    EXPECT_EQ(player.rules.requested[kAbilityDash], 1u);
    // During a dash both requests are refused, the shot as well as a second dash.
    unit.dashing = 1;
    EXPECT_EQ(Call(player, "dash"), "error");
    EXPECT_EQ(Call(player, "shoot"), "error");
    EXPECT_EQ(Call(player, "isDashing"), "true");
    unit.dashing = 0;

    // Blocking empties the charge and unblocking gives a full one back, so the charge needs a
    // value other than 0 for the loss to show.
    unit.dashAbility->charges[0] = 1.0f;
    EXPECT_EQ(Call(player, "setDash", {"false"}), "ok");
    EXPECT_EQ(player.rules.blocked[kAbilityDash], 1u);
    EXPECT_EQ(unit.dashAbility->charges[0], 0.0f) << "a blocked dash has no charge";
    EXPECT_EQ(Call(player, "setDash", {"true"}), "ok");
    EXPECT_EQ(player.rules.blocked[kAbilityDash], 0u);
    EXPECT_EQ(unit.dashAbility->charges[0], 1.0f);
    EXPECT_EQ(Call(player, "setShoot", {"false"}), "ok");
    EXPECT_EQ(player.rules.blocked[kAbilityShoot], 1u);
    EXPECT_EQ(Call(player, "setShoot", {"no"}), "error");
}

TEST_F(PlayerTest, DroneInactivity) {
    CPlayer& player = AddPlayer(0);
    CKeltoUnit& unit = AddUnit(0);
    unit.droneGroup->AddDrones(2, 0, 1);
    // One drone idle and one stray: forbidding inactivity wakes the idle one at once, but must not
    // call back the stray one. Allowing it changes neither.
    unit.droneGroup->drones.Get<CDrone>(0)->state = kDroneIdle;
    unit.droneGroup->drones.Get<CDrone>(1)->state = kDroneStray;
    EXPECT_EQ(Call(player, "allowDroneInactivity", {"true"}), "ok");
    EXPECT_EQ(unit.droneGroup->drones.Get<CDrone>(0)->state, kDroneIdle);
    EXPECT_EQ(Call(player, "allowDroneInactivity", {"false"}), "ok");
    EXPECT_EQ(player.rules.droneInactivityAllowed, 0u);
    EXPECT_EQ(unit.droneGroup->drones.Get<CDrone>(0)->state, kDroneActive);
    EXPECT_EQ(unit.droneGroup->drones.Get<CDrone>(1)->state, kDroneStray);
    EXPECT_EQ(Call(player, "allowDroneInactivity", {"\"false\""}), "error");
}

TEST_F(PlayerTest, MoveToTakesControlAndWaitsUntilArrived) {
    CPlayer& player = AddPlayer(0);
    CKeltoUnit& unit = AddUnit(0);
    // The second command serves as the signal: smoothStop turns 1 only when the script thread has
    // got past the waiting moveTo.
    ASSERT_TRUE(scripts.StartScriptThread("walk", "player1.moveTo(100, 0, \"wait\"); player1.setSmoothStop(true);"));
    scripts.UpdateScripts();
    EXPECT_EQ(player.rules.scripted, 1u);
    EXPECT_EQ(Play().localPlayerScripted, 1u);
    ASSERT_TRUE(unit.moveTarget);
    EXPECT_EQ(unit.moveTarget->x, 100.0f);
    EXPECT_EQ(player.rules.smoothStop, 0u) << "the thread waits while the unit moves";
    scripts.UpdateScripts();
    EXPECT_EQ(player.rules.smoothStop, 0u);

    // One unit short of the target at 100: arrival does not need the exact point.
    unit.body->position = {99.0f, 0.0f, 0.0f};  // within reach of the target
    // Two updates, so the test does not depend on which of them lets the thread go on.
    scripts.UpdateScripts();
    scripts.UpdateScripts();
    EXPECT_EQ(player.rules.smoothStop, 1u);

    Call(player, "setPlayerControl", {"true"});
    EXPECT_FALSE(unit.moveTarget) << "giving control back drops the target";
}

TEST_F(PlayerTest, SpawnKeltoAsksThePlayStateOnce) {
    CPlayer& player = AddPlayer(0);
    // The recording play state answers without making a unit, so the player can ask again right
    // away. The three accepted calls are recorded in order, and the two with bad arguments must
    // not reach the play state.
    EXPECT_EQ(Call(player, "spawnKelto"), "ok");
    EXPECT_EQ(Call(player, "spawnKelto", {"12"}), "ok");
    EXPECT_EQ(Call(player, "spawnKelto", {"12", "30", "-40"}), "ok");
    EXPECT_EQ(Call(player, "spawnKelto", {"12", "30", "y"}), "error");
    EXPECT_EQ(Call(player, "spawnKelto", {"many"}), "error");
    ASSERT_EQ(Play().spawns.size(), 3u);
    // Without coordinates a spawn point is used; with them the position is passed on and the spawn
    // point is not.
    EXPECT_EQ(Play().spawns[0].useSpawnPoint, 1u);
    EXPECT_FALSE(Play().spawns[0].hasPosition);
    EXPECT_EQ(Play().spawns[1].spawnValue, 12u);
    EXPECT_EQ(Play().spawns[2].useSpawnPoint, 0u);
    EXPECT_EQ(Play().spawns[2].position.x, 30.0f);
    EXPECT_EQ(Play().spawns[2].position.y, -40.0f);
    EXPECT_EQ(Play().spawns[2].cameraFollows, 0u);

    // The camera follows the new unit only in this mode, as the calls before recorded 0.
    Play().cameraMode = kCameraFollowLocal;
    EXPECT_EQ(Call(player, "spawnKelto"), "ok");
    EXPECT_EQ(Play().spawns.back().cameraFollows, 1u);

    // The entry belongs to the player with id 0. It is cleared again so that the last refusal can
    // only come from the unit.
    Play().pendingSpawns[0].pending = 1;
    EXPECT_EQ(Call(player, "spawnKelto"), "error") << "a spawn is already on its way";
    Play().pendingSpawns[0].pending = 0;
    AddUnit(0);
    EXPECT_EQ(Call(player, "spawnKelto"), "error") << "the player has a unit";
}

TEST_F(PlayerTest, HiddenCommandScattersTheDronesInTheSpecialMode) {
    CPlayer& player = AddPlayer(0);
    CKeltoUnit& unit = AddUnit(0);
    unit.droneGroup->AddDrones(3, 0, 1);
    CDrone& drone = *unit.droneGroup->drones.Get<CDrone>(1);
    // Values other than 0, so that the reset at the end can be seen.
    drone.outOfRange = 12;
    drone.strayTimer = 40;
    // Outside the special mode the command answers like an unknown one and leaves the drones
    // alone.
    EXPECT_EQ(Call(player, "r4Xw7Bn2Qz5ju"), "error");
    EXPECT_EQ(drone.state, kDroneActive);
    Play().networkModes[1] = kNetworkModeSpecial;
    EXPECT_EQ(Call(player, "r4Xw7Bn2Qz5ju"), "ok");
    for (int32_t i = 0; i < 3; ++i)
        EXPECT_EQ(unit.droneGroup->drones.Get<CDrone>(i)->state, kDroneStray);
    EXPECT_EQ(drone.outOfRange, 0);
    EXPECT_EQ(drone.strayTimer, 0);
}

TEST_F(PlayerTest, TeamsByScriptName) {
    Play().levelHeader.maxPlayers = 2;
    CPlayer& player = AddPlayer(1);
    CTeam& first = AddTeam(1);
    CTeam& second = AddTeam(2);
    CKeltoUnit& unit = AddUnit(1);
    EXPECT_EQ(Call(player, "getTeam"), "error");
    EXPECT_EQ(Call(player, "setTeam", {"\"team2\""}), "ok");
    EXPECT_EQ(player.team, &second);
    EXPECT_EQ(unit.colorIndex, 2) << "the unit takes the team's colour";
    // The answer carries its quotes, so it has the form setTeam accepts as an argument.
    EXPECT_EQ(Call(player, "getTeam"), "\"team2\"");
    EXPECT_EQ(Call(player, "setTeam", {"\"team9\""}), "error");
    EXPECT_EQ(Call(player, "setTeam", {"team1"}), "error") << "a name is a string";
    EXPECT_EQ(player.team, &second);
    player.SetTeam(nullptr);
    EXPECT_EQ(player.team, &second) << "null is ignored";
    // Changing teams also takes the player out of the old team's count: the second falls to 0 and
    // the first rises to 1.
    player.SetTeam(&first);
    EXPECT_EQ(second.GetPlayerCount(), 0);
    EXPECT_EQ(first.GetPlayerCount(), 1);
}

TEST_F(PlayerTest, CheckpointKeepsRulesTeamAndLevel) {
    Play().levelHeader.maxPlayers = 2;
    CPlayer& player = AddPlayer(1);
    CTeam& first = AddTeam(1);
    CTeam& second = AddTeam(2);
    player.SetTeam(&first);
    player.rules.droneLimit = 50;
    player.rules.blocked[kAbilityDash] = 1;
    player.SaveCheckpoint();
    // Without a unit there is no level to read, and 3 is saved in its place.
    EXPECT_EQ(player.savedLevel, 3u) << "no unit";
    EXPECT_EQ(player.savedLevelWord, 0u);
    EXPECT_EQ(player.savedTeamNumber, 1u);

    CKeltoUnit& unit = AddUnit(1);
    // With a unit the saved level is its shell level, and the word beside it is the level
    // progress.
    unit.shellLevel = 2;
    unit.levelProgress = 7;
    player.SaveCheckpoint();
    EXPECT_EQ(player.savedLevel, 2u);
    EXPECT_EQ(player.savedLevelWord, 7u);

    // Rules and team are changed after saving, so that only RestoreCheckpoint can bring the old
    // ones back.
    player.rules = PlayerRules{};
    player.SetTeam(&second);
    player.RestoreCheckpoint();
    EXPECT_EQ(player.rules.droneLimit, 50);
    EXPECT_EQ(player.rules.blocked[kAbilityDash], 1u);
    EXPECT_EQ(player.team, &first);
    EXPECT_EQ(first.GetPlayerCount(), 1);
    EXPECT_EQ(second.GetPlayerCount(), 0) << "the team left since the checkpoint no longer counts the player";
    // The player-list record has its own copy of the team number, which has to follow the restored
    // team.
    EXPECT_EQ(players->FindPlayer(1)->teamNumber, 1u);

    // The checkpoint keeps the team's number and not a pointer, so the team is looked up on
    // restoring. Without a match the player ends with no team and also leaves the count of its
    // present one.
    player.savedTeamNumber = 7;
    player.RestoreCheckpoint();
    EXPECT_EQ(player.team, nullptr) << "no team has the saved number";
    EXPECT_EQ(first.GetPlayerCount(), 0);
}

// Makes no play state of its own, because the tests need different player counts.
class SpawnPointTest : public PlayTest {};

TEST_F(SpawnPointTest, OccupiedByAUnitNearerThanItsReach) {
    MakePlay(2);
    CPlayerSpawnPoint point({100.0f, 100.0f, 0.0f}, 0, "playerSpawn1");
    EXPECT_EQ(point.scriptTag, "PlayerSpawn");
    EXPECT_EQ(point.state, 1u);
    EXPECT_EQ(point.IsOccupied(), 0u);
    struct Case {
        Vec3 at;
        uint32_t occupied;
    };
    // The distance is measured in x and y only, and the point is free from 22 units on: 21 and
    // 21.5 occupy it and 22 does not. On the diagonal, 15 and 15 make about 21.2 (occupied), 16
    // and 16 about 22.6 (free).
    const Case cases[] = {
        {{121.0f, 100.0f, 0.0f}, 1},
        {{122.0f, 100.0f, 0.0f}, 0},
        {{100.0f, 78.5f, 0.0f}, 1},
        {{115.0f, 115.0f, 500.0f}, 1},  // height does not count
        {{116.0f, 116.0f, 0.0f}, 0},
    };
    for (const Case& c : cases) {
        // Removes the unit of the case before, which could otherwise still occupy the point.
        state->ClearLevel(1);
        AddUnit(0, c.at);
        EXPECT_EQ(point.IsOccupied(), c.occupied) << c.at.x << ", " << c.at.y;
    }
    state.reset();
    EXPECT_EQ(point.IsOccupied(), 0u) << "no level";
}

// A free point is taken before one the hidden guide stands on; the guide
// itself never takes part in the overlap rule.
TEST_F(SpawnPointTest, TheHiddenGuideOccupiesItsPlaceLikeAnyLivingUnit) {
    MakePlay(1);
    CPlayerSpawnPoint point({0.0f, 0.0f, 0.0f}, 0, "playerSpawn1");
    // The id 7 lies beyond the single player of this level, and the next line makes sure that the
    // unit really counts as the hidden one.
    CKeltoUnit& guide = AddUnit(7, {5.0f, 0.0f, 0.0f});
    ASSERT_EQ(guide.IsHiddenBot(), 1u);
    EXPECT_EQ(point.IsOccupied(), 1u);
    // The unit stays in the level's list, so IsOccupied has to look at the flag and not just at
    // the distance.
    guide.dead = 1;
    EXPECT_EQ(point.IsOccupied(), 0u) << "a dead unit leaves at the end of the frame";
}

TEST_F(SpawnPointTest, StateAndTeamCommands) {
    MakePlay(2);
    CPlayerSpawnPoint point({0.0f, 0.0f, 0.0f}, 2, "playerSpawn1");
    AddTeam(1);
    // A team really called "any" with the number 2: if the name were looked up among the teams
    // first, the point would get 2 instead of 0.
    Play().teams.Add(new CTeam(2, "any"));
    EXPECT_EQ(Call(point, "setState", {"false"}), "ok");
    EXPECT_EQ(point.state, 0u);
    EXPECT_EQ(Call(point, "setState"), "error");
    // Only true and false are accepted; a refused or missing argument keeps the state.
    EXPECT_EQ(Call(point, "setState", {"off"}), "error");
    EXPECT_EQ(point.state, 0u);
    EXPECT_EQ(Call(point, "setTeam", {"\"team1\""}), "ok");
    EXPECT_EQ(point.teamNumber, 1u);
    EXPECT_EQ(Call(point, "setTeam", {"\"any\""}), "ok");
    EXPECT_EQ(point.teamNumber, 0u) << "\"any\" is every team, even beside a team of that name";
    EXPECT_EQ(Call(point, "setTeam", {"\"team5\""}), "error");
    EXPECT_EQ(Call(point, "setTeam"), "error");
    // Even "any", which needs no team to be found, is refused once the play state is gone.
    state.reset();
    EXPECT_EQ(Call(point, "setTeam", {"\"any\""}), "error") << "needs a play state";
}

}  // namespace
