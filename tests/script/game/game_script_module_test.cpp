/*
 * Runs script statements against the game module and checks both the answer text and the C++ state
 * behind it. A test first builds the state a command depends on, mostly with MakePlay, then passes
 * statements to Run one at a time. Events enter through Post, are consumed by getEvent and leave
 * with ClearGameEvents. Many tables depend on their order, because a refused row is expected to
 * keep what the last accepted row set. Stack objects attached to the play state are detached
 * before they end, and settings that outlast a statement, such as the save fault, are put back.
 */
#include <cerrno>
#include <cstring>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "elements/end_logo.h"
#include "elements/ping.h"
#include "engine/gui/menu.h"
#include "engine/gui/menu_page.h"
#include "engine/render/graphic_object.h"
#include "files/progress_settings.h"
#include "files/session_info.h"
#include "game/kelto_unit.h"
#include "game/sound_manager.h"
#include "game/team.h"
#include "menus/main_menu.h"
#include "online/lobby_info.h"
#include "platform/os/user_file.h"
#include "tests/game/progress_fixture.h"
#include "tests/game/sound_manager_fixture.h"
#include "tests/script/game/module_fixture.h"

namespace {

// The answer is "ok" for a command that yields no value and "error" for a refusal. Otherwise it is
// the value in script form, so a returned string is written here with its escaped quotes.
struct ModuleCase {
    const char* statement;
    const char* answer;
};

// The same table can run under several states, so the setting is added to the failure text to tell
// which run went wrong.
void ExpectAnswers(const std::vector<ModuleCase>& cases, const std::function<std::string(const std::string&)>& run,
                   const char* setting) {
    for (const ModuleCase& c : cases)
        EXPECT_EQ(run(c.statement), c.answer) << c.statement << " (" << setting << ")";
}

class GameModuleTest : public ModuleTest {
protected:
    // Posts an event of the name with the pairs; keys and values in script form.
    void Post(const char* name, std::vector<std::pair<std::string, std::string>> pairs = {}) {
        // A failed ASSERT leaves just this helper, not the calling test, which then goes on
        // without the event.
        CGameEvent* event = NewGameEvent();
        ASSERT_NE(event, nullptr);
        SetGameEventName(*event, name);
        for (const auto& pair : pairs)
            AddGameEventPair(*event, pair.first, pair.second);
        // The module takes the record over: nothing here frees it, and it stays in the module's
        // queue until the events are cleared.
        gameModule->PostGameEvent(event);
    }
    // Wraps the fixture's Run, so that the free function ExpectAnswers can call it without knowing
    // the fixture.
    std::function<std::string(const std::string&)> runner = [this](const std::string& s) { return Run(s); };
};

TEST_F(GameModuleTest, OutsidePlayOnlyTheCommandsWithoutAPlayStateAnswer) {
    const std::vector<ModuleCase> refused = {
        {"game.blockPause(true)", "error"},
        {"game.end()", "error"},
        {"game.ended()", "error"},
        {"game.fadeIn(10)", "error"},
        {"game.fadeOut()", "error"},
        {"game.getCompletedBefore()", "error"},
        {"game.getLocalPlayer()", "error"},
        {"game.getMinimumScore()", "error"},
        {"game.getPlayer(0)", "error"},
        {"game.getPlayerCount()", "error"},
        {"game.getScoreLimit()", "error"},
        {"game.getSkip()", "error"},
        {"game.getTeam(0)", "error"},
        {"game.getTeamCount()", "error"},
        {"game.getTime()", "error"},
        {"game.getTimeLimit()", "error"},
        {"game.isFading()", "error"},
        {"game.isFFA()", "error"},
        {"game.killAllEnemies()", "error"},
        {"game.killEnemiesOfSpawner(\"s\")", "error"},
        {"game.lose()", "error"},
        {"game.win()", "error"},
        {"game.pauseTime()", "error"},
        {"game.resumeTime()", "error"},
        {"game.ping(1, 2)", "error"},
        {"game.scheduleCheckpointLoad()", "error"},
        {"game.scheduleCheckpointSave(1, 2)", "error"},
        {"game.setBars(true)", "error"},
        {"game.setCompletedBeforeForTesting(true)", "error"},
        {"game.setEvECollisionEvents(true)", "error"},
        {"game.setSkipable(true)", "error"},
        {"game.setTeamCount(2)", "error"},
        {"game.setTime(5)", "error"},
        {"game.showScore(true)", "error"},
        {"game.showTime(true)", "error"},
        {"game.usePvEScore(true)", "error"},
        {"game.usePvPScore(true)", "error"},
        {"game.hTq3vLzeNoma()", "error"},
        {"game.xRb7mKwoeLuZpsQe(\"device\")", "error"},
        {"game.fuZe81pQrwoNcY4tvM3a(1)", "error"},
        {"game.gW4nYe9kcTsu(1)", "error"},
        {"game.bX63rJq0vN2eLd()", "error"},
        {"game.wy41Hs7pDe2()", "error"},
        {"game.Lm5rtK08qW3zaV()", "error"},
        {"game.cV3oPi27Ty9xQe()", "error"},
        {"game.Nj5sKe8UyaLb2()", "error"},
        {"game.noSuchCommand()", "error"},
        {"game.GetTime()", "error"},
        // These need no play state.
        {"game.resetEvents()", "ok"},
        {"game.unlockAchievement(1, 2)", "ok"},
        {"game.message(\"hello\")", "ok"},
        {"game.getEvent(\"collision\")", "false"},
    };
    // One table serves both runs: having a level state is not enough for the refused commands,
    // which need a play state. The last four rows answer the same way in either case.
    ExpectAnswers(refused, runner, "no level state");
    MakeLevel();
    ExpectAnswers(refused, runner, "a level state that is no play state");
}

TEST_F(GameModuleTest, ConditionsOfLevelKindOnlineGameAndModdingMode) {
    TestPlaystate& play = MakePlay(1);
    play.levelHeader.gameMode = 0;
    play.levelHeader.winCondition = kWinConditionScoreReached;
    play.levelHeader.minimumScore = 1500;
    // The rows cover both sides of the single player condition: pausing and checkpoints are open,
    // while team and score limit commands are closed. The number 1 is refused where a boolean is
    // expected, and the flag set by the row before it stays set.
    ExpectAnswers({{"game.blockPause(true)", "ok"},
                   {"game.blockPause(1)", "error"},
                   {"game.getMinimumScore()", "1500"},
                   {"game.usePvPScore(true)", "error"},
                   {"game.setTeamCount(2)", "error"},
                   {"game.getScoreLimit()", "error"},
                   {"game.setCompletedBeforeForTesting(true)", "error"},
                   {"game.scheduleCheckpointLoad()", "ok"}},
                  runner, "single player");
    EXPECT_EQ(play.hud.noPause, 1u);
    EXPECT_EQ(play.restartRequested, 1u);

    play.levelHeader.winCondition = 1;
    EXPECT_EQ(Run("game.getMinimumScore()"), "error") << "only with the win condition \"Score Reached\"";

    // From here the level is a multiplayer one but the game is still offline. That is why
    // usePvPScore now works while getScoreLimit, which needs an online game, is still refused.
    play.levelHeader.maxPlayers = 4;
    ExpectAnswers({{"game.blockPause(true)", "error"},
                   {"game.win()", "error"},
                   {"game.lose()", "error"},
                   {"game.end()", "ok"},
                   {"game.ended()", "true"},
                   {"game.usePvPScore(true)", "ok"},
                   {"game.getScoreLimit()", "error"},
                   {"game.scheduleCheckpointLoad()", "error"},
                   {"game.scheduleCheckpointSave(1, 1)", "error"}},
                  runner, "multiplayer level");
    EXPECT_EQ(play.hud.fragsScore, 1u);

    LobbyInfo lobby{};
    lobby.timeLimit = 180;
    lobby.pointLimit = 25;
    // The session info is raw bytes with the lobby data at its start. The lobby was
    // zero-initialized, so the two limits are the only fields with a value. The time limit is
    // answered multiplied by 60: 180 becomes 10800.
    std::memcpy(GetSessionInfo()->bytes, &lobby, sizeof lobby);
    game->multiplayer = 1;
    ExpectAnswers({{"game.getScoreLimit()", "25"}, {"game.getTimeLimit()", "10800"}}, runner, "online");
    // The session info is not owned by this test, so the limits are wiped before later checks can
    // read them.
    std::memset(GetSessionInfo()->bytes, 0, sizeof lobby);

    // Level kind and online game are separate conditions: a single player level does not bring the
    // checkpoint command back while the game is online.
    play.levelHeader.maxPlayers = 1;
    ExpectAnswers({{"game.getCompletedBefore()", "error"},
                   {"game.scheduleCheckpointLoad()", "error"},
                   {"game.setCompletedBeforeForTesting(true)", "error"}},
                  runner, "single player level in an online game");
    game->multiplayer = 0;

    EXPECT_EQ(Run("game.getCompletedBefore()"), "error") << "no current sequence";
    {
        // The sequence is current just inside this block; the same question asked after the block
        // is refused again, as it was before.
        CachedSequence sequence(*game, "Basics", {{"Lesson 1", 1}, {"Lesson 2", 1}});
        game->userSequence = 1;
        play.completedBeforeForTesting = 0;
        EXPECT_EQ(Run("game.setCompletedBeforeForTesting(true)"), "ok");
        EXPECT_EQ(Run("game.getCompletedBefore()"), "true") << "modding mode answers the testing flag";
        // With userSequence back at 0 the testing flag, still true, no longer counts. The answer
        // now comes from looking up the level's name in the sequence, so it starts out false.
        game->userSequence = 0;
        std::strcpy(play.levelName, "Lesson 2");
        EXPECT_EQ(Run("game.getCompletedBefore()"), "false");
        // The index counts from 0, so 1 completes "Lesson 2", the name the play state was just
        // given.
        ASSERT_EQ(sequence.collection.OnLevelCompleted(1, nullptr), 1u);
        EXPECT_EQ(Run("game.getCompletedBefore()"), "true") << "the sequence's own completed list";
        std::strcpy(play.levelName, "Lesson 9");
        EXPECT_EQ(Run("game.getCompletedBefore()"), "false") << "a level not in the sequence";
    }
    EXPECT_EQ(Run("game.getCompletedBefore()"), "error");

    // The play state's own ending decides the outcome; an ended level stays ended.
    for (const auto& [command, won] : {std::pair{"game.win()", 1u}, {"game.lose()", 0u}}) {
        // The phase has to be set back for each command, because the level was already ended by
        // game.end() above and by the previous pass. After lose, the later win still answers "ok"
        // but leaves the record at 0.
        play.phase = kPhaseRunning;
        EXPECT_EQ(Run(command), "ok") << command;
        EXPECT_EQ(play.phase, kPhaseLevelOver) << command;
        EXPECT_EQ(players->localRecord->won, won) << command;
        EXPECT_EQ(Run("game.win()"), "ok") << command;
        EXPECT_EQ(players->localRecord->won, won) << command << ": the first ending holds";
    }
}

TEST_F(GameModuleTest, FlagCommandsSetTheirFlagFromABoolean) {
    // usePvPScore is refused in a single player level, so the play state is made for two here.
    TestPlaystate& play = MakePlay(2);
    // Command names and fields do not always match: usePvEScore sets multiplierDecay and
    // usePvPScore sets fragsScore. Each pointer leads straight into the play state, so it is valid
    // just as long as play is.
    const struct {
        const char* command;
        uint32_t* flag;
    } flags[] = {
        {"setEvECollisionEvents", &play.hud.elementCollisionEvents},
        {"setSkipable", &play.hud.skipAllowed},
        {"showScore", &play.hud.scoreShown},
        {"showTime", &play.hud.timeShown},
        {"usePvEScore", &play.hud.multiplierDecay},
        {"usePvPScore", &play.hud.fragsScore},
    };
    for (const auto& f : flags) {
        const std::string command = std::string("game.") + f.command;
        EXPECT_EQ(Run(command + "(true)"), "ok") << f.command;
        EXPECT_EQ(*f.flag, 1u) << f.command;
        // A trailing "wait" is taken off before the arguments are checked, so false is still the
        // single argument. The refusals that follow run with the flag at 0, and the last check
        // shows that none of them raised it.
        EXPECT_EQ(Run(command + "(false, \"wait\")"), "ok") << f.command;
        EXPECT_EQ(*f.flag, 0u) << f.command;
        EXPECT_EQ(Run(command + "(\"true\")"), "error") << f.command << ": a quoted word is no boolean";
        EXPECT_EQ(Run(command + "()"), "error") << f.command;
        EXPECT_EQ(Run(command + "(\"wait\")"), "error") << f.command << ": the trailing wait does not count";
        EXPECT_EQ(*f.flag, 0u) << f.command;
    }
    EXPECT_EQ(Run("game.pauseTime()"), "ok");
    EXPECT_EQ(play.hud.timerStopped, 1u);
    EXPECT_EQ(Run("game.resumeTime()"), "ok");
    EXPECT_EQ(play.hud.timerStopped, 0u);
    play.skipRequested = 1;
    play.freeForAll = 1;
    play.phase = kPhaseLevelOver;
    EXPECT_EQ(Run("game.getSkip()"), "true");
    EXPECT_EQ(Run("game.isFFA()"), "true");
    EXPECT_EQ(Run("game.ended()"), "true");
}

TEST_F(GameModuleTest, SetTimeIsBoundedAndRefusedOnceTheLevelEnded) {
    TestPlaystate& play = MakePlay();
    // Both ends of the range are covered: 359940 is the largest time accepted and one more is
    // refused. A quoted number is a string, not a number. The four refusals come after the
    // accepted value, so the timer must still hold it afterwards.
    ExpectAnswers({{"game.setTime(359940)", "ok"},
                   {"game.setTime(359941)", "error"},
                   {"game.setTime(-1)", "error"},
                   {"game.setTime(\"5\")", "error"},
                   {"game.setTime()", "error"}},
                  runner, "running");
    EXPECT_EQ(play.levelTimer, 359940);
    // Fractions are cut off, not rounded: 12.9 is stored as 12.
    EXPECT_EQ(Run("game.setTime(12.9)"), "ok");
    EXPECT_EQ(Run("game.getTime()"), "12");
    // Zero is a valid time, so this refusal can come only from the phase.
    play.phase = kPhaseLevelOver;
    EXPECT_EQ(Run("game.setTime(0)"), "error");
    EXPECT_EQ(play.levelTimer, 12);
}

TEST_F(GameModuleTest, SetTeamCountAddsTeamsAndRemovesOnlyEmptyOnes) {
    TestPlaystate& play = MakePlay(4);
    // Zero teams and nine teams are out of range, and a quoted number is no number. None of these
    // refusals may leave a team behind, or the count after the last row would not be 3.
    ExpectAnswers({{"game.setTeamCount(0)", "error"},
                   {"game.setTeamCount(9)", "error"},
                   {"game.setTeamCount(\"2\")", "error"},
                   {"game.setTeamCount(3)", "ok"}},
                  runner, "from none");
    ASSERT_EQ(play.teams.GetCount(), 3);
    EXPECT_EQ(Run("game.getTeamCount()"), "3");
    // The index counts from 0 but the names count from 1, so index 2 is "team3" and index 3 is
    // past the end.
    EXPECT_EQ(Run("game.getTeam(2)"), "\"team3\"");
    EXPECT_EQ(Run("game.getTeam(3)"), "error");
    EXPECT_EQ(Run("game.getTeam(-1)"), "error");

    EXPECT_EQ(Run("game.setTeamCount(5)"), "ok");
    auto* player = new CPlayer(0, "player1");
    play.players.Add(player);
    // Teams are removed from the end, so shrinking to one would take this second team away.
    // Shrinking to two is possible, because the three teams behind it are empty.
    player->SetTeam(play.teams.Get<CTeam>(1));
    EXPECT_EQ(Run("game.setTeamCount(1)"), "error") << "the second team holds players";
    EXPECT_EQ(play.teams.GetCount(), 5) << "a refused change keeps every team";
    // Keeping the pointer shows that the team object itself survives the change, and not merely
    // that some team stands at index 1.
    const CTeam* second = play.teams.Get<CTeam>(1);
    EXPECT_EQ(Run("game.setTeamCount(2)"), "ok");
    ASSERT_EQ(play.teams.GetCount(), 2);
    EXPECT_EQ(play.teams.Get<CTeam>(1), second) << "the last teams go, the first stay";
    EXPECT_EQ(Run("game.setTeamCount(2)"), "ok");
    EXPECT_EQ(play.teams.GetCount(), 2);
}

TEST_F(GameModuleTest, PlayersAndTheLocalPlayer) {
    TestPlaystate& play = MakePlay(2);
    play.players.Add(new CPlayer(0, "player1"));
    // Id 3 differs from index 1, so the checks can tell getPlayer, which goes by index, from
    // getLocalPlayer, which goes by id. The quotes in the name come back escaped, as a script
    // string needs them.
    play.players.Add(new CPlayer(3, "player \"two\""));
    EXPECT_EQ(Run("game.getPlayerCount()"), "2");
    EXPECT_EQ(Run("game.getPlayer(1)"), "\"player \\\"two\\\"\"");
    // A fractional index is cut off, so 1.7 means player 1.
    EXPECT_EQ(Run("game.getPlayer(1.7)"), "\"player \\\"two\\\"\"");
    EXPECT_EQ(Run("game.getPlayer(2)"), "error");
    EXPECT_EQ(Run("game.getPlayer(\"wait\")"), "error") << "a lone trailing wait leaves no index";
    players->localRecord->playerId = 3;
    EXPECT_EQ(Run("game.getLocalPlayer()"), "\"player \\\"two\\\"\"");
    // No player has this id, so there is no local player to name and the command is refused.
    players->localRecord->playerId = 5;
    EXPECT_EQ(Run("game.getLocalPlayer()"), "error");
}

TEST_F(GameModuleTest, EventMatchingByNameAndPairs) {
    MakePlay();
    // The posts take positions 0 to 3 in the queue, and the checks below refer to them with
    // GetEventAt. Keys and values carry their quotes, because matching compares the text in script
    // form.
    Post("\"collision\"", {{"\"objectAType\"", "\"drone\""}, {"\"objectBType\"", "\"enemy\""}});
    Post("\"collision\"", {{"\"objectAType\"", "\"enemy\""}, {"\"objectBType\"", "\"drone\""}});
    Post("\"enemyAction\"", {{"\"identifier\"", "\"open\""}});
    Post("\"collision\"", {{"\"objectAType\"", "\"player\""}, {"\"objectBType\"", "\"enemy\""}});

    // A pair picks the event whose key holds that value, skipping others.
    EXPECT_EQ(Run("game.getEvent(\"collision\", \"objectAType\", \"player\")"), "true");
    // A hit does two things: it makes the event the current one, which getEventValue reads, and it
    // marks it consumed. Event 3 is therefore skipped by the later searches by name, which find 0,
    // then 1, then nothing.
    EXPECT_EQ(gameModule->GetCurrentEvent(), gameModule->GetEventAt(3));
    EXPECT_EQ(Run("game.getEventValue(\"objectBType\")"), "\"enemy\"");
    EXPECT_EQ(Run("game.getEventValue(\"objectCType\")"), "error");
    EXPECT_EQ(Run("game.getEventValue(objectBType)"), "error");

    // By name only: the first unconsumed, then the next.
    EXPECT_EQ(Run("game.getEvent(\"collision\")"), "true");
    EXPECT_EQ(gameModule->GetCurrentEvent(), gameModule->GetEventAt(0));
    EXPECT_EQ(Run("game.getEvent(\"collision\")"), "true");
    EXPECT_EQ(gameModule->GetCurrentEvent(), gameModule->GetEventAt(1));
    EXPECT_EQ(Run("game.getEvent(\"collision\")"), "false") << "every collision was taken";
    EXPECT_EQ(Run("game.getEventValue(\"objectAType\")"), "error") << "no current event after a miss";

    // An unpaired last key is ignored.
    EXPECT_EQ(Run("game.getEvent(\"enemyAction\", \"identifier\", \"open\", \"enemyName\")"), "true");

    // Resetting drops the current event and the consumed marks but keeps the queue, so event 1 can
    // be found once more below.
    EXPECT_EQ(Run("game.resetEvents()"), "ok");
    EXPECT_EQ(gameModule->GetCurrentEvent(), nullptr);
    EXPECT_EQ(Run("game.getEvent(\"collision\", \"objectBType\", \"drone\")"), "true");
    EXPECT_EQ(gameModule->GetCurrentEvent(), gameModule->GetEventAt(1));
    EXPECT_EQ(Run("game.getEvent(\"collision\", \"objectBType\", \"drone\", \"objectAType\", \"drone\")"), "false")
        << "every pair must hold";
}

TEST_F(GameModuleTest, GetEventRefusesQueriesThatDoNotFitTheRecord) {
    // No play state is made here: posting and asking for events work without one.
    Post("\"collision\"");
    EXPECT_EQ(Run("game.getEvent(\"collision\")"), "true");
    CGameEvent* current = gameModule->GetCurrentEvent();
    // The two quotes count toward the length, so these are 63 and 64 characters long. The longer
    // one leaves no room for the terminating zero in a 64-byte field and is refused; the shorter
    // one fits and simply finds no event.
    const std::string long63 = "\"" + std::string(61, 'x') + "\"";
    const std::string long64 = "\"" + std::string(62, 'x') + "\"";
    std::string seventeenPairs = "game.getEvent(\"collision\"";
    // Builds one pair more than the 16 a record can hold, so no event could ever match the query.
    for (int i = 0; i < 17; ++i)
        seventeenPairs += ", \"k" + std::to_string(i) + "\", 1";
    seventeenPairs += ")";
    // Unquoted words and numbers are no valid name or key. The lone "wait" is taken off as the
    // trailing word, which leaves the query without a name.
    ExpectAnswers({{"game.getEvent(collision)", "error"},
                   {"game.getEvent()", "error"},
                   {"game.getEvent(\"wait\")", "error"},
                   {"game.getEvent(\"collision\", objectAType, 1)", "error"},
                   {"game.getEvent(\"collision\", 5, 1)", "error"},
                   {seventeenPairs.c_str(), "error"}},
                  runner, "malformed queries");
    EXPECT_EQ(Run("game.getEvent(" + long64 + ")"), "error");
    EXPECT_EQ(Run("game.getEvent(\"collision\", " + long64 + ", 1)"), "error");
    EXPECT_EQ(Run("game.getEvent(\"collision\", \"k\", " + long64 + ")"), "error");
    // A refusal and a miss differ: a malformed query changes nothing, while a valid query that
    // finds no event clears the current one, as the last two checks show.
    EXPECT_EQ(gameModule->GetCurrentEvent(), current) << "a refused query leaves the current event";
    EXPECT_EQ(Run("game.getEvent(" + long63 + ")"), "false");
    EXPECT_EQ(gameModule->GetCurrentEvent(), nullptr);
}

TEST_F(GameModuleTest, SixteenPairsStillMatch) {
    std::vector<std::pair<std::string, std::string>> pairs;
    std::string query = "game.getEvent(\"full\"";
    // Fills the record to its last slot and asks for every pair, so the query has to reach key 15.
    // The values are bare numbers and match by their text.
    for (int i = 0; i < 16; ++i) {
        pairs.push_back({"\"k" + std::to_string(i) + "\"", std::to_string(i)});
        query += ", \"k" + std::to_string(i) + "\", " + std::to_string(i);
    }
    Post("\"full\"", pairs);
    EXPECT_EQ(Run(query + ")"), "true");
}

TEST_F(GameModuleTest, CollisionEventsArePostedInMirroredPairs) {
    CollisionEventBody unit;
    unit.typeId = 101;
    unit.name = "Bea";
    CollisionEventBody shot;
    shot.typeId = 503;
    shot.preset = "Dart";
    shot.damaged = true;
    // The result is the number of events posted. Each collision is posted twice with the bodies
    // swapped, so a script can look for either body under objectA without trying both orders.
    EXPECT_EQ(gameModule->PostCollisionEvents(unit, shot), 2);
    ASSERT_EQ(gameModule->GetEventCount(), 2);
    EXPECT_EQ(Run("game.getEvent(\"collision\", \"objectAType\", \"shot\")"), "true");
    // The event was found with the shot as object A, so the unit's name must stand under object B;
    // the next search finds the mirrored event with the roles exchanged.
    EXPECT_EQ(Run("game.getEventValue(\"objectBName\")"), "\"Bea\"");
    EXPECT_EQ(Run("game.getEventValue(\"objectADamaged\")"), "true");
    EXPECT_EQ(Run("game.getEvent(\"collision\", \"objectAName\", \"Bea\")"), "true");
    EXPECT_EQ(Run("game.getEventValue(\"objectBPreset\")"), "\"Dart\"");

    CollisionEventBody wall;
    wall.typeId = 501;
    // Type 501 has no word, so neither of the mirrored events is posted and the count stays at 2
    // until the enemy action is added.
    EXPECT_EQ(gameModule->PostCollisionEvents(unit, wall), 0);
    // A null preset is accepted here. The position is posted as a quoted string, which is why the
    // query below has to quote it.
    EXPECT_TRUE(gameModule->PostEnemyActionEvent("blink", "eye", nullptr, Vec3{1.0f, 2.0f, 0.0f}));
    EXPECT_EQ(gameModule->GetEventCount(), 3);
    EXPECT_EQ(Run("game.getEvent(\"enemyAction\", \"enemyPos\", \"1.00, 2.00\")"), "true");
}

// The game frame's part in an event's life: on frames that run the scripts
// step and the queue is cleared right after; on paused or stalled frames
// neither happens. Events are posted after the script step.
TEST_F(GameModuleTest, AnEventLivesUntilTheScriptStepOfTheNextFrameThatRuns) {
    MakePlay();
    // The thread looks for one event per step and counts its hits in a script variable, so "seen"
    // tells how many script steps found the event.
    scripts.StartScriptThread("poll",
                              "create(\"Var\", \"seen\", 0);"
                              "while (true) if (game.getEvent(\"ping\")) seen.+=(1); end wait(1); end");
    // Copies the order of a game frame: scripts first, then the clearing, then new events. If
    // posting came before the clearing, the event would be freed before a script step could see
    // it.
    const auto frame = [&](bool runs, bool post) {
        if (runs) {
            scripts.UpdateScripts();
            gameModule->ClearGameEvents();
        }
        if (post)
            Post("\"ping\"");
    };
    const auto seen = [&] { return Run("seen.get()"); };
    // Lets the thread create its counter and reach its first wait before any event exists.
    frame(true, false);
    frame(true, true);
    EXPECT_EQ(seen(), "0") << "posted after this frame's script step";
    frame(false, false);
    frame(false, false);
    EXPECT_EQ(gameModule->GetEventCount(), 1) << "paused frames keep the event";
    frame(true, false);
    EXPECT_EQ(seen(), "1");
    EXPECT_EQ(gameModule->GetEventCount(), 0) << "freed after the step that saw it";
    // One more running frame shows that the event is not counted a second time.
    frame(true, false);
    EXPECT_EQ(seen(), "1");
}

TEST_F(GameModuleTest, FadesStartWithTheirStepAndMayMakeTheThreadWait) {
    TestPlaystate& play = MakePlay();
    // The step is 1 / frames, negative for a fade in: 20 frames give 0.05 and 4 give -0.25. A fade
    // out starts at value 0 and a fade in at 1. A count that comes to zero or less ends at once
    // with step 0 and the final value, so 0.5, cut to 0, lands on 1. The refused row keeps the
    // values of the row before it, so the order matters.
    const struct {
        const char* statement;
        const char* answer;
        float step;   // of the play state afterwards
        float value;
    } cases[] = {
        {"game.fadeIn()", "ok", 0.0f, 0.0f},
        {"game.fadeOut(20)", "ok", 0.05f, 0.0f},
        {"game.fadeIn(-5)", "ok", 0.0f, 0.0f},
        {"game.fadeOut(0.5)", "ok", 0.0f, 1.0f},
        {"game.fadeIn(4)", "ok", -0.25f, 1.0f},
        {"game.fadeIn(\"slow\")", "error", -0.25f, 1.0f},
        {"game.fadeIn(\"wait\")", "ok", 0.0f, 0.0f},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(Run(c.statement), c.answer) << c.statement;
        EXPECT_EQ(play.hud.fadeStep, c.step) << c.statement;
        EXPECT_EQ(play.hud.fadeValue, c.value) << c.statement;
    }

    scripts.StartScriptThread("fader", "game.fadeOut(4, \"wait\"); create(\"Var\", \"done\", 1);");
    // This first step starts the fade and leaves the thread waiting. In the loop the fade moves
    // before the scripts run, so the fourth update reaches 1 and the thread goes on in that same
    // pass.
    scripts.UpdateScripts();
    int32_t frames = 0;
    // The limit of 20 frames ends the loop even if the thread never wakes, so the test fails on
    // the count and does not hang.
    while (!scripts.FindObject("done", 0) && frames < 20) {
        play.UpdateFade();
        scripts.UpdateScripts();
        ++frames;
    }
    EXPECT_EQ(frames, 4) << "the thread went on once the fade was over";
    EXPECT_EQ(play.hud.fadeValue, 1.0f);

    // A fade of no frames is over at once: the waiting thread never hangs.
    scripts.StartScriptThread("instant", "game.fadeIn(0, \"wait\"); create(\"Var\", \"instant\", 1);");
    scripts.UpdateScripts();
    EXPECT_NE(scripts.FindObject("instant", 0), nullptr);
}

TEST_F(GameModuleTest, PlayMusicByNumberOrTitleWithTransitionAndTicks) {
    MakePlay();
    EXPECT_EQ(Run("game.playMusic(3)"), "error") << "no sound manager";
    TestSoundGame soundGame;
    // The command finds the sound manager once it has been constructed; the same statement was
    // refused just before.
    CSoundManager sound(soundGame);
    // Without further arguments the change is hard with 0 ticks, and a crossfade without a number
    // takes 60. Given ticks are cut to whole numbers and kept within 0 to 6000: 10000 becomes
    // 6000, -20 becomes 0 and 15.8 becomes 15. Titles match by case, so "drift" is refused where
    // "Drift" is song 4. The refused rows at the end expect the state of the last accepted row, so
    // they have to stay behind it.
    const struct {
        const char* statement;
        const char* answer;
        int32_t song;  // requested afterwards
        int32_t transition;
        int32_t ticks;
    } cases[] = {
        {"game.playMusic(3)", "ok", 3, kMusicHard, 0},
        {"game.playMusic(\"Drift\", \"crossfade\")", "ok", 4, kMusicCrossfade, 60},
        {"game.playMusic(5, \"fadeOutIn\", 10000)", "ok", 5, kMusicFadeOutFadeIn, 6000},
        {"game.playMusic(6, \"crossfade\", -20)", "ok", 6, kMusicCrossfade, 0},
        {"game.playMusic(7, \"fadeOutHardIn\", 30)", "ok", 7, kMusicFadeOutHardIn, 30},
        {"game.playMusic(\"None\", \"crossfade\", 15.8)", "ok", 0, kMusicCrossfade, 15},
        {"game.playMusic(11)", "error", 0, kMusicCrossfade, 15},
        {"game.playMusic(-1)", "error", 0, kMusicCrossfade, 15},
        {"game.playMusic(\"drift\")", "error", 0, kMusicCrossfade, 15},
        {"game.playMusic(2, \"smooth\")", "error", 0, kMusicCrossfade, 15},
        {"game.playMusic(2, crossfade)", "error", 0, kMusicCrossfade, 15},
        {"game.playMusic(2, \"hard\", \"60\")", "error", 0, kMusicCrossfade, 15},
        {"game.playMusic()", "error", 0, kMusicCrossfade, 15},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(Run(c.statement), c.answer) << c.statement;
        EXPECT_EQ(sound.requestedSong, c.song) << c.statement;
        EXPECT_EQ(sound.music.transition, c.transition) << c.statement;
        EXPECT_EQ(sound.music.ticks, c.ticks) << c.statement;
    }
    // Lets the song loaders finish while the sound manager and its game still exist; both end with
    // this test.
    WaitForSongLoaders(sound);
}

TEST_F(GameModuleTest, BarsAreSetBeforeTheirSecondArgumentIsChecked) {
    TestPlaystate& play = MakePlay();
    CGraphicObject bar;
    // The play state just points at this stack object, so the pointer is cleared at the end of the
    // test, before the bar goes away.
    play.barOverlays[0] = &bar;
    EXPECT_EQ(Run("game.setBars(true, true)"), "ok");
    EXPECT_EQ(play.hud.barsOn, 1u);
    EXPECT_EQ(play.hud.barHeight, kBarHeightShown);
    EXPECT_EQ(bar.visible, 1u) << "placed at once";
    EXPECT_EQ(bar.scale.y, kBarHeightShown);
    EXPECT_EQ(Run("game.setBars(false)"), "ok");
    EXPECT_EQ(play.hud.barHeight, kBarHeightShown) << "without instant the height eases";
    // Hides the bar by hand, so that an update made by the refused call below would show up as
    // visible again.
    bar.visible = 0;
    EXPECT_EQ(Run("game.setBars(true, 1)"), "error");
    EXPECT_EQ(play.hud.barsOn, 1u) << "the flag was set before the refusal";
    EXPECT_EQ(bar.visible, 0u) << "the refused call does not update the bars";
    // With the instant argument the height drops to 0 at once, where the plain call above left it
    // as it was.
    EXPECT_EQ(Run("game.setBars(false, true)"), "ok");
    EXPECT_EQ(play.hud.barHeight, 0.0f);
    EXPECT_EQ(bar.visible, 0u);
    EXPECT_EQ(Run("game.setBars(maybe)"), "error");
    play.barOverlays[0] = nullptr;
}

// A spawner scripts can name.
class NamedSpawner : public CEnSpawner {
public:
    // The engine and the name are what make the spawner findable from a script; the id is what its
    // enemies refer to.
    NamedSpawner(NX_CScriptEngine* engine, uint32_t id, std::string name)
        : CEnSpawner(engine, id, Vec3{}, std::move(name)) {}
    // The property functions are bare stubs, as the test needs just the name lookup and the id.
    uint32_t DescribeProperty(int32_t, uint32_t, int32_t) override { return 0; }
    uint32_t SetProperty(int32_t, const void*, int32_t) override { return 1; }
};

TEST_F(GameModuleTest, KillingEnemiesTakesOnlyKillableOnesAndEndsShots) {
    TestPlaystate& play = MakePlay();
    play.AddElement(new NamedSpawner(&scripts, 9, "nest"), 0);
    play.AddElement(new TestSpawner(7), 0);
    // The three enemies differ in one trait at a time: the first has the flag and spawner 9, the
    // second lacks the flag, and the third has the flag but belongs to spawner 7. A wrong
    // condition in either command therefore shows on a particular one.
    auto* killable = new TestElement(1, 33);
    killable->flags = kEnemyFlagScriptKillable;
    killable->spawnerId = 9;
    auto* sturdy = new TestElement(2, 33);
    sturdy->spawnerId = 9;
    auto* other = new TestElement(3, 38);
    other->flags = kEnemyFlagScriptKillable;
    other->spawnerId = 7;
    for (CEnemy* element : {static_cast<CEnemy*>(killable), static_cast<CEnemy*>(sturdy), static_cast<CEnemy*>(other)})
        play.AddElement(element, 0);
    auto* shot = new TestProjectile();
    play.AddProjectile(shot, 0);

    EXPECT_EQ(Run("game.killEnemiesOfSpawner(\"nest\")"), "ok");
    EXPECT_EQ(killable->dead, 1u);
    EXPECT_EQ(killable->classState, kLeaveKilled);
    EXPECT_EQ(sturdy->dead, 0u) << "not killable by scripts";
    EXPECT_EQ(other->dead, 0u) << "of another spawner";
    EXPECT_EQ(Run("game.killEnemiesOfSpawner(\"nobody\")"), "error");
    // The name does lead to an object, the module itself, so the type of the object found has to
    // be checked as well as its existence.
    EXPECT_EQ(Run("game.killEnemiesOfSpawner(\"game\")"), "error") << "not an element";
    EXPECT_EQ(Run("game.killEnemiesOfSpawner()"), "error");
    // The constructor registers the element under its name, but it is never added to the play
    // state, so the test deletes it by hand.
    new TestElement(4, 33, &scripts, "plain");
    EXPECT_EQ(Run("game.killEnemiesOfSpawner(\"plain\")"), "error") << "an element that is no spawner";
    delete scripts.FindObject("plain", 0);

    // Brings the enemy back to life, so that the next command has to kill it again.
    killable->dead = 0;
    EXPECT_EQ(Run("game.killAllEnemies()"), "ok");
    EXPECT_EQ(killable->dead, 1u);
    EXPECT_EQ(other->dead, 1u);
    EXPECT_EQ(sturdy->dead, 0u);
    EXPECT_EQ(shot->life, 0) << "shots end with the enemies";
}

TEST_F(GameModuleTest, PingAndEndLogoStayWithinTheElementLimit) {
    TestPlaystate& play = MakePlay();
    // Just x lies outside the world: 9000 is brought back to 5120, while -20 is kept.
    EXPECT_EQ(Run("game.ping(9000, -20)"), "ok");
    ASSERT_EQ(play.elements.GetCount(), 1);
    const auto* ring = dynamic_cast<const CEnPing*>(play.elements.Get<CEnemy>(0));
    ASSERT_NE(ring, nullptr) << "the factory's ring";
    EXPECT_EQ(ring->centre.x, 5120.0f) << "clamped to the world";
    EXPECT_EQ(ring->centre.y, -20.0f);
    EXPECT_EQ(Run("game.ping(1)"), "error");
    EXPECT_EQ(Run("game.ping(1, \"2\")"), "error");

    EXPECT_EQ(Run("game.Lm5rtK08qW3zaV()"), "error") << "only in the second campaign's last level";
    // This value alone opens the command, as the same statement was refused one line earlier.
    play.campaignLevelB = 4;
    EXPECT_EQ(Run("game.Lm5rtK08qW3zaV()"), "ok");
    ASSERT_EQ(play.elements.GetCount(), 2);
    EXPECT_NE(dynamic_cast<const CEnEndLogo*>(play.elements.Get<CEnemy>(1)), nullptr) << "the factory's logo";
    EXPECT_EQ(scripts.FindObject("logo", 0), play.elements.Get<CEnemy>(1));

    // Fills the list to its limit, so both commands now fail for lack of room and not because of
    // their arguments or the level.
    while (play.elements.GetCount() < kMaxElements)
        play.AddElement(new TestElement(0, 33), 0);
    // Taken before the refused calls, so an element that was made, registered and then forgotten
    // would raise the count.
    const int32_t objects = scripts.GetObjectCount();
    EXPECT_EQ(Run("game.ping(0, 0)"), "error");
    EXPECT_EQ(Run("game.Lm5rtK08qW3zaV()"), "error");
    EXPECT_EQ(play.elements.GetCount(), kMaxElements);
    EXPECT_EQ(scripts.GetObjectCount(), objects) << "the refused elements were deleted";
    // Swaps in a maker that yields null, to reach the case where there is room but no element
    // comes back. The old maker is kept so it can be restored.
    const ElementClassMaker before = ReplaceElementMaker(kElementPingRing, [](const ElementConstruction&) -> CEnemy* {
        return nullptr;
    });
    // Frees one slot first, or the element limit would be the cause of the error. The element is
    // deleted separately, because RemoveAt takes it off the list without being relied on to delete
    // it.
    delete play.elements.Get<CEnemy>(0);
    play.elements.RemoveAt(0);
    EXPECT_EQ(Run("game.ping(0, 0)"), "error") << "nothing made";
    // The maker is not part of the play state, so without this later pings would go on getting
    // null.
    ReplaceElementMaker(kElementPingRing, before);
}

TEST_F(GameModuleTest, CheckpointSaveAtAPointOrAtTheLocalUnit) {
    TestPlaystate& play = MakePlay();
    MakeSquareLevel(1000.0f);
    EXPECT_EQ(Run("game.scheduleCheckpointSave(100, -200)"), "ok");
    EXPECT_EQ(play.checkpointRequested, 1u);
    EXPECT_EQ(play.checkpointPosition.x, 100.0f);
    EXPECT_EQ(play.checkpointPosition.y, -200.0f);
    // Clears the request of the first save, so the check after the refusals can tell whether one
    // of them raised it again.
    play.checkpointRequested = 0;
    EXPECT_EQ(Run("game.scheduleCheckpointSave(2000, 0)"), "error") << "outside the level";
    EXPECT_EQ(Run("game.scheduleCheckpointSave(1, \"0\")"), "error");
    EXPECT_EQ(Run("game.scheduleCheckpointSave()"), "error") << "no unit";
    EXPECT_EQ(play.checkpointRequested, 0u);
    // The level check comes before the clamping. In this larger level the point (-8000, 8000) is
    // inside and accepted, and is then moved to the world's edge at (-5120, 5120).
    MakeSquareLevel(10000.0f);
    EXPECT_EQ(Run("game.scheduleCheckpointSave(-8000, 8000)"), "ok");
    EXPECT_EQ(play.checkpointPosition.x, -5120.0f) << "clamped to the world";
    EXPECT_EQ(play.checkpointPosition.y, 5120.0f);

    // The local record's id has to match the one the unit is made with, or the command would find
    // no unit of the local player.
    players->localRecord->playerId = 2;
    auto* unit = new CKeltoUnit(0, Vec3{30.0f, 40.0f, 0.0f}, 2, 0, 1, "u", 1);
    play.AddUnit(unit, 0);
    // With the trailing "wait" taken off no coordinates are left, so the unit's own position is
    // used. The same call without a unit was refused above.
    EXPECT_EQ(Run("game.scheduleCheckpointSave(\"wait\")"), "ok");
    EXPECT_EQ(play.checkpointPosition.x, 30.0f);
    EXPECT_EQ(play.checkpointPosition.y, 40.0f);
}

TEST_F(GameModuleTest, ProgressFlagsOfTheBuiltInSequences) {
    TestPlaystate& play = MakePlay();
    EXPECT_EQ(Run("game.fuZe81pQrwoNcY4tvM3a(3)"), "error") << "not a built-in sequence";
    // The flag commands open with a built-in collection. The first one below reads a flag and the
    // second one sets it.
    play.builtInCollection = kCampaignSecond;
    EXPECT_EQ(Run("game.fuZe81pQrwoNcY4tvM3a(3)"), "false");
    EXPECT_EQ(Run("game.gW4nYe9kcTsu(3)"), "ok") << "a flag set and saved is reported as such";
    EXPECT_EQ(Run("game.fuZe81pQrwoNcY4tvM3a(3)"), "true");
    // Flag 3 is set at this point but flag 0 is not, so the answer false shows which flag was
    // read.
    EXPECT_EQ(Run("game.fuZe81pQrwoNcY4tvM3a(\"x\")"), "false") << "a text that is no number reads as 0";
    // The valid indexes end at 48. The setting command refuses 49 as well, so nothing is written
    // past the last flag.
    ExpectAnswers({{"game.fuZe81pQrwoNcY4tvM3a(48)", "false"},
                   {"game.fuZe81pQrwoNcY4tvM3a(49)", "error"},
                   {"game.fuZe81pQrwoNcY4tvM3a(-1)", "error"},
                   {"game.gW4nYe9kcTsu(49)", "error"},
                   {"game.gW4nYe9kcTsu()", "error"}},
                  runner, "indexes");
    // Loads the settings afresh, since the reading command alone could not show whether the flag
    // went further than memory. Flag 4 shows that just the requested one was changed.
    ProgressSettings saved;
    uint32_t reset = 0;
    ASSERT_EQ(LoadProgressSettings(&saved, &reset), 1u);
    EXPECT_EQ(saved.scriptFlags[3], 1u) << "the flag reached \"progress.bin\"";
    EXPECT_EQ(saved.scriptFlags[4], 0u);
    // Makes the write step of a save fail as on a full disk and lets the other steps succeed, so
    // the error has to travel from the file layer back to the script.
    OsSetSaveFault([](OsSaveStep step, void*) { return step == OsSaveStep::Write ? ENOSPC : 0; });
    EXPECT_EQ(Run("game.gW4nYe9kcTsu(4)"), "error") << "a failed write is no success";
    // The fault stays in force until it is removed, and would make later saves fail too.
    OsSetSaveFault(nullptr);
    // The built-in collection is still set, so it is the user's sequence that closes the command
    // here.
    game->userSequence = 1;
    EXPECT_EQ(Run("game.fuZe81pQrwoNcY4tvM3a(3)"), "error");
    game->userSequence = 0;
}

TEST_F(GameModuleTest, HiddenCommandsOfTheCampaignsAndTheMainMenu) {
    EXPECT_EQ(Run("game.bX63rJq0vN2eLd()"), "error");
    auto menu = std::make_unique<CMainMenu>("", kPageMain);
    // Starts from another page, because finding the main page on top later would otherwise prove
    // nothing.
    menu->rootMenu->ShowPage(kPageMultiplayer);
    EXPECT_EQ(Run("game.bX63rJq0vN2eLd()"), "ok");
    // The page change is not checked at once: the menu gets 30 updates to complete it.
    for (int frame = 0; frame < 30; ++frame)
        UpdateMenu(*menu->rootMenu, 0);
    ASSERT_NE(menu->rootMenu->GetTopPage(), nullptr);
    EXPECT_EQ(menu->rootMenu->GetTopPage()->desc.id, kPageMain) << "the script opened the main page";
    EXPECT_EQ(Run("game.xRb7mKwoeLuZpsQe(\"device\")"), "\"keyboard\"") << "the main menu without a play state";
    // The second argument chooses the form: true gives the bare key, and without it the answer is
    // a phrase for a sentence.
    EXPECT_EQ(Run("game.xRb7mKwoeLuZpsQe(\"menuOk\", true)"), "\"ENTER\"");
    EXPECT_EQ(Run("game.xRb7mKwoeLuZpsQe(\"menuOk\")"), "\"ENTER on your keyboard\"");
    EXPECT_EQ(Run("game.xRb7mKwoeLuZpsQe(\"shoot\")"), "\"Shoot\"") << "no input object: nothing bound";
    EXPECT_EQ(Run("game.xRb7mKwoeLuZpsQe(\"Press shoot\")"), "error") << "no control word: an empty hint";
    EXPECT_EQ(Run("game.xRb7mKwoeLuZpsQe()"), "error");
    // Removes the main menu, so the answers from here on depend on the play state alone.
    menu.reset();

    TestPlaystate& play = MakePlay();
    EXPECT_EQ(Run("game.xRb7mKwoeLuZpsQe(\"device\")"), "error") << "only in the first campaign";
    EXPECT_EQ(Run("game.Nj5sKe8UyaLb2()"), "error");
    // The same two statements were refused just above, so the collection is what opens them. One
    // command stays closed to the second campaign's condition, which is set separately below.
    play.builtInCollection = kCampaignFirst;
    EXPECT_EQ(Run("game.xRb7mKwoeLuZpsQe(\"device\")"), "\"keyboard\"");
    EXPECT_EQ(Run("game.Nj5sKe8UyaLb2()"), "false");

    EXPECT_EQ(Run("game.wy41Hs7pDe2()"), "error");
    EXPECT_EQ(Run("game.cV3oPi27Ty9xQe()"), "error");
    play.campaignLevelB = 4;
    EXPECT_EQ(Run("game.wy41Hs7pDe2()"), "ok") << "no flash overlay to show";
    CGraphicObject flash;
    // Starts fully transparent, so an alpha of 1 can come only from the command.
    flash.alpha = 0.0f;
    play.flashOverlay = &flash;
    EXPECT_EQ(Run("game.wy41Hs7pDe2()"), "ok");
    EXPECT_EQ(flash.alpha, 1.0f);
    EXPECT_EQ(flash.visible, 1u);
    // The overlay lives on this test's stack, so the play state must let go of it before the test
    // ends.
    play.flashOverlay = nullptr;
    EXPECT_EQ(Run("game.cV3oPi27Ty9xQe()"), "ok");

    // The guide plays only in the first built-in sequence; the command toggles it.
    EXPECT_EQ(Run("game.hTq3vLzeNoma()"), "error") << "no current sequence";
    {
        CachedSequence sequence(*game, "Basics", {{"Lesson 1", 1}});
        // The sequence's name alone is not enough: the flag marks it as built-in, and clearing it
        // at the end of the block closes the command although the name is the same.
        game->builtInSequence = 1;
        EXPECT_EQ(Run("game.hTq3vLzeNoma()"), "ok");
        // The first call creates the bot player and the second removes it, leaving null, so the
        // pointer itself shows whether the guide is on.
        ASSERT_NE(play.botPlayer, nullptr);
        EXPECT_EQ(play.botPlayer->botFlag, 1u);
        EXPECT_EQ(Run("game.hTq3vLzeNoma()"), "ok");
        EXPECT_EQ(play.botPlayer, nullptr);
        game->builtInSequence = 0;
        EXPECT_EQ(Run("game.hTq3vLzeNoma()"), "error") << "a user's sequence of the same name";
    }
}

TEST_F(GameModuleTest, MessageNeedsAStringWithContent) {
    // An empty string is refused, as are a bare word and a number. In the last row the trailing
    // "wait" does not count as an argument, so the message is still the only one.
    ExpectAnswers({{"game.message(\"\")", "error"},
                   {"game.message(hello)", "error"},
                   {"game.message(5)", "error"},
                   {"game.message()", "error"},
                   {"game.message(\"hi\", \"wait\")", "ok"}},
                  runner, "message");
}

}  // namespace
