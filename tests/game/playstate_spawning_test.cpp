/*
 * Exercises how a play state brings units into a level: choosing a spawn point, spawning at once,
 * queuing a pending spawn, counting it down and answering a dash style choice. A test builds a
 * level with MakePlay, adds players, teams and spawn points, calls the play state directly and
 * then reads its unit list, its pending records and the counters. Respawn time moves only through
 * the UpdateRespawns or UpdateState calls a test makes, and NextFrame comes before Choose so that
 * the choice lands on a frame of its own. The gameplay generator is shared state, so tests whose
 * outcome hangs on a draw seed it just before the call. SpawnDeterminismTest at the end runs the
 * whole loop of loss, delay and respawn twice and compares the logs.
 */
#include <set>

#include "elements/labels.h"
#include "engine/core/random.h"
#include "engine/gui/menu.h"
#include "engine/gui/menu_page.h"
#include "game/respawn_menu.h"
#include "tests/game/play_rules_fixture.h"

namespace {

// Adds nothing to PlayRulesTest; it gives the tests here a suite name of their own and a base from
// which SpawnDeterminismTest can derive.
class SpawningTest : public PlayRulesTest {};

// Compares in the plane only, so a difference in z goes unnoticed. The bound is strict: with a
// reach of 0.5, a distance of exactly 0.5 is not near.
bool Near(const Vec3& a, const Vec3& b, float reach) {
    return FastLength2D(a.x - b.x, a.y - b.y) < reach;
}

// Counts list entries, so a unit flagged dead still counts until something takes it off the list.
int32_t CountUnits(const CPlaystate& play) { return play.units.GetCount(); }

// One seed could pick the free point by luck. Forty seeds in a row make that practically
// impossible if both points were candidates.
TEST_F(SpawningTest, OfTwoSpawnPointsOneOccupiedTheFreeOneIsAlwaysChosen) {
    MakePlay(2);
    CPlayerSpawnPoint& taken = AddSpawnPoint({0.0f, 0.0f, 0.0f}, 1);
    CPlayerSpawnPoint& free = AddSpawnPoint({200.0f, 0.0f, 0.0f}, 1);
    // The unit stands about 7 units from the first point (5 and 5 along the axes) and about 195
    // from the second, so it can occupy the first one only.
    AddUnit(1, {5.0f, 5.0f, 0.0f});
    for (uint32_t seed = 1; seed <= 40; ++seed) {
        // Seeding inside the loop makes each draw independent of the passes before it, so the seed
        // printed on a failure is enough to repeat it.
        SeedRand(seed);
        EXPECT_EQ(Play().ChooseSpawnPoint(1, 0), &free) << seed;
    }
    // Once the unit is dead it occupies nothing, and both may be chosen.
    Play().units.Get<CKeltoUnit>(0)->dead = 1;
    // Gathers the distinct answers. The comparison with both addresses fails if one point is never
    // drawn, and also if a null answer slips in as a further element.
    std::set<CPlayerSpawnPoint*> chosen;
    for (uint32_t seed = 1; seed <= 40; ++seed) {
        SeedRand(seed);
        chosen.insert(Play().ChooseSpawnPoint(1, 0));
    }
    EXPECT_EQ(chosen, (std::set<CPlayerSpawnPoint*>{&taken, &free}));
}

// Each row builds a level of its own from a list of points, draws with thirty seeds and compares
// the set of points chosen with the set allowed, so both a forbidden choice and a point that is
// never reached fail.
TEST_F(SpawningTest, SpawnPointCandidatesByTeamStateOccupancyAndUse) {
    struct Point {
        float x;
        uint32_t team;
        // Copied to the point's state: 1 is switched on and 0 switched off, as the second row has
        // it.
        uint32_t on;
        uint32_t used;
        bool occupied;
    };
    struct Case {
        const char* name;
        std::vector<Point> points;
        // The team asking for a point. Points of team 0 are open to it as well, so the third row
        // allows indices 0 and 1 but not the point of team 2 at index 2.
        uint32_t team;
        uint32_t preferFresh;
        std::set<int32_t> allowed;  // indices that may be chosen; empty: none
    };
    // A point reads x, team, on, used, occupied: {100, 1, 0, 0, false} is a free, unused point of
    // team 1 at x = 100 that is switched off. The points lie 100 apart and an occupant stands 3
    // from its own, so it occupies no other.
    const std::vector<Case> cases = {
        {"no points", {}, 1, 0, {}},
        {"other team and switched off", {{0, 2, 1, 0, false}, {100, 1, 0, 0, false}}, 1, 0, {}},
        {"any team and own team", {{0, 0, 1, 0, false}, {100, 1, 1, 0, false}, {200, 2, 1, 0, false}}, 1, 0, {0, 1}},
        {"all occupied: any", {{0, 1, 1, 0, true}, {100, 1, 1, 0, true}}, 1, 0, {0, 1}},
        {"fresh preferred", {{0, 1, 1, 1, false}, {100, 1, 1, 0, false}}, 1, 1, {1}},
        {"fresh not asked for", {{0, 1, 1, 1, false}, {100, 1, 1, 0, false}}, 1, 0, {0, 1}},
        {"all used: any", {{0, 1, 1, 1, false}, {100, 1, 1, 1, false}}, 1, 1, {0, 1}},
        {"free before fresh", {{0, 1, 1, 0, true}, {100, 1, 1, 1, false}}, 1, 1, {1}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        MakePlay(2);
        std::vector<CPlayerSpawnPoint*> made;
        for (const Point& p : c.points) {
            CPlayerSpawnPoint& point = AddSpawnPoint({p.x, 0.0f, 0.0f}, p.team);
            point.state = p.on;
            point.used = p.used;
            // made.size() is still the index of the current point here, because push_back comes
            // after it. Each occupant thus gets a player id of its own: 0 for the first point, 1
            // for the second.
            if (p.occupied)
                AddUnit(int32_t(made.size()), {p.x, 3.0f, 0.0f});
            made.push_back(&point);
        }
        std::set<int32_t> seen;
        for (uint32_t seed = 1; seed <= 30; ++seed) {
            SeedRand(seed);
            const CPlayerSpawnPoint* chosen = Play().ChooseSpawnPoint(c.team, c.preferFresh);
            // A row with nothing allowed must answer null for every seed. Skipping the rest keeps
            // the index search for rows that have an answer to look up.
            if (c.allowed.empty()) {
                EXPECT_EQ(chosen, nullptr);
                continue;
            }
            // Stays -1 when the answer is null or an address not in made. As -1 is in no allowed
            // set, both cases fail the check below.
            int32_t index = -1;
            for (size_t i = 0; i < made.size(); ++i)
                if (made[i] == chosen)
                    index = int32_t(i);
            EXPECT_TRUE(c.allowed.count(index)) << index;
            seen.insert(index);
        }
        if (!c.allowed.empty()) {
            // Equality is stricter than the check inside the loop: a chooser that stuck to index 0
            // in the row "all used: any" would pass every single draw and still fail here.
            EXPECT_EQ(seen, c.allowed) << "every allowed point is chosen for some seed";
        }
        EXPECT_EQ(Play().spawnCandidates.GetCount(), 0) << "the candidates are not kept";
    }
}

// Two spawns side by side: the first at a spawn point, where the level decides position and spawn
// value, the second at a given position, where the arguments do.
TEST_F(SpawningTest, SpawnUnitAtASpawnPointTakesTheLevelsSpawnValueAndTheSmallestFreeSlot) {
    MakePlay();
    // The number 3 ties the pieces together: the player belongs to this team, the spawn point
    // admits it, and the player's colour index must come out as 3.
    CTeam& team = AddTeam(3);
    AddPlayer(0, kDeathRespawn, &team);
    AddSpawnPoint({100.0f, 50.0f, 0.0f}, 3);
    // The arguments are player id, whether to use a spawn point, dash style, whether the camera
    // follows, position and spawn value. The 9 is unlike the expected level value 2, so a spawn
    // that took the argument would show.
    CKeltoUnit* unit = Play().SpawnUnit(0, 1, kDashStyleBlink, 0, nullptr, 9);
    ASSERT_NE(unit, nullptr);
    EXPECT_EQ(Play().units.GetAt(0), unit);
    EXPECT_EQ(unit->slot, 0);
    EXPECT_EQ(unit->dashStyle, kDashStyleBlink);
    EXPECT_EQ(unit->shellLevel, 2) << "the level's spawn value, not the argument";
    EXPECT_TRUE(Near(unit->body->position, {100.0f, 50.0f, 0.0f}, 0.5f));
    EXPECT_EQ(unit->state, kUnitSpawning);
    EXPECT_EQ(players->localRecord->colorIndex, 3u) << "the team's colour";

    // Without a spawn point: at the position, with the given value.
    AddPlayer(1);
    const Vec3 at{-300.0f, 20.0f, 0.0f};
    CKeltoUnit* second = Play().SpawnUnit(1, 0, kDashStyleCharge, 0, &at, 4);
    ASSERT_NE(second, nullptr);
    // Slot 0 is held by the first unit, so 1 is the smallest that is free.
    EXPECT_EQ(second->slot, 1);
    EXPECT_EQ(second->shellLevel, 4);
    EXPECT_TRUE(Near(second->body->position, at, 0.5f));
}

// Each refusal is set up so that one thing alone is wrong, and the count afterwards shows that no
// half-made unit stayed in the list.
TEST_F(SpawningTest, SpawnUnitRefusals) {
    MakePlay();
    AddPlayer(0);
    // Must run before the spawn point is added, since its absence is what is being refused.
    EXPECT_EQ(Play().SpawnUnit(0, 1, 0, 0, nullptr, 1), nullptr) << "no spawn point";
    AddSpawnPoint({});
    EXPECT_EQ(Play().SpawnUnit(5, 1, 0, 0, nullptr, 1), nullptr) << "no such player";
    // Without a spawn point (second argument 0) the position has to come from the caller. Null
    // leaves the unit nowhere to go, although the level does have a point by now.
    EXPECT_EQ(Play().SpawnUnit(0, 0, 0, 0, nullptr, 1), nullptr) << "no position";
    EXPECT_EQ(CountUnits(Play()), 0);
    // A full unit list refuses the unit, which is deleted (the sanitizers watch).
    for (int32_t i = 0; i < kMaxUnits; ++i)
        AddUnit(i, {float(i) * 100.0f, 500.0f, 0.0f});
    // The crowd stands along y = 500 and this position at y = -500, so the refusal can come only
    // from the full list and not from an overlap.
    const Vec3 at{0.0f, -500.0f, 0.0f};
    EXPECT_EQ(Play().SpawnUnit(0, 0, 0, 0, &at, 1), nullptr);
    EXPECT_EQ(CountUnits(Play()), kMaxUnits);
}

// The overlap rule draws which of the two dies. The test asks for three things: exactly one death,
// both outcomes among the seeds, and the same outcome when a seed is repeated.
TEST_F(SpawningTest, AUnitSpawnedOnAnotherKillsExactlyOneOfThemChosenByTheGenerator) {
    std::set<bool> newcomerDied;
    for (uint32_t seed = 1; seed <= 20; ++seed) {
        MakePlay(2);
        AddPlayer(0);
        AddPlayer(1);
        CKeltoUnit& old = AddUnit(1, {});
        // Seeded after the set-up, so anything the set-up draws cannot shift the result. The
        // second half does the same, which lets both spawns start from one generator state.
        SeedRand(seed * 7919u);
        const Vec3 at{3.0f, 0.0f, 0.0f};
        CKeltoUnit* fresh = Play().SpawnUnit(0, 0, 0, 0, &at, 1);
        ASSERT_NE(fresh, nullptr);
        // Unequal flags mean that one unit died and the other lived; two deaths or none would make
        // them equal.
        EXPECT_NE(old.dead, fresh->dead) << seed;
        // Copied to locals because the MakePlay below builds another level, and these two units
        // belong to the one it replaces.
        const uint8_t freshDied = fresh->dead;
        const uint8_t oldDied = old.dead;
        newcomerDied.insert(freshDied != 0);
        // The same draws give the same outcome.
        MakePlay(2);
        AddPlayer(0);
        AddPlayer(1);
        CKeltoUnit& again = AddUnit(1, {});
        SeedRand(seed * 7919u);
        CKeltoUnit* freshAgain = Play().SpawnUnit(0, 0, 0, 0, &at, 1);
        EXPECT_EQ(freshAgain->dead, freshDied);
        EXPECT_EQ(again.dead, oldDied);
    }
    // Twenty seeds must yield both a dead newcomer and a surviving one, which a rule that favoured
    // one side could not do.
    EXPECT_EQ(newcomerDied, (std::set<bool>{false, true}));
}

// The same close spawn as in the test before, except that one of the two is the bot's unit. Twenty
// seeds are tried because the rule, if it applied, would pick its victim by a draw.
TEST_F(SpawningTest, TheBotsUnitNeverTakesPartInTheOverlapRule) {
    for (uint32_t seed = 1; seed <= 20; ++seed) {
        MakePlay(1);
        AddPlayer(0);
        // Set before the unit is added: the id 7 shared with the bot's player is what should make
        // the unit count as hidden.
        Play().botPlayer = new CPlayer(7, "botPlayerGuide");
        CKeltoUnit& bot = AddUnit(7, {});
        // Guards the premise. With an ordinary unit here, the checks below would say nothing about
        // the bot.
        ASSERT_TRUE(bot.IsHiddenBot());
        SeedRand(seed);
        const Vec3 at{2.0f, 0.0f, 0.0f};
        CKeltoUnit* unit = Play().SpawnUnit(0, 0, 0, 0, &at, 1);
        ASSERT_NE(unit, nullptr);
        EXPECT_FALSE(unit->dead) << seed;
        EXPECT_FALSE(bot.dead) << seed;
        // Nor when the bot's unit is the newcomer.
        CKeltoUnit* second = Play().SpawnUnit(7, 0, 0, 0, &at, 1);
        ASSERT_NE(second, nullptr);
        EXPECT_FALSE(unit->dead) << seed;
    }
}

TEST_F(SpawningTest, ACameraThatFollowsTheNewUnitJumpsToIt) {
    MakePlay();
    AddPlayer(0);
    // Both heights differ from the -200 expected below, and the mode differs from following, so
    // the assertions can pass only if the spawn wrote the values.
    Play().cameraTargetHeight = -800.0f;
    Play().cameraHeight = -650.0f;
    Play().cameraMode = kCameraStill;
    // A camera in full flight: the jump must not carry its motion on.
    CCamera* moving = GetLevelCamera();
    ASSERT_NE(moving, nullptr);
    // The earlier eye far away and a speed of 9 would show up after the spawn if the jump moved
    // only the eye. Afterwards the previous eye must equal the new one and the speed must be 0.
    moving->previousEye = {900.0f, 900.0f, -650.0f};
    moving->speed = 9.0f;
    const Vec3 at{120.0f, -40.0f, 0.0f};
    // The 1 as fourth argument asks the camera to follow this unit.
    CKeltoUnit* unit = Play().SpawnUnit(0, 0, 0, 1, &at, 1);
    ASSERT_NE(unit, nullptr);
    EXPECT_EQ(Play().cameraHeight, -200.0f);
    EXPECT_EQ(Play().cameraMode, kCameraFollowObject);
    // Script names count players from one, so the player with id 0 is "player1".
    EXPECT_EQ(Play().cameraTargetName, "player1");
    EXPECT_EQ(Play().cameraTarget.x, unit->body->position.x);
    const CCamera* camera = GetLevelCamera();
    ASSERT_NE(camera, nullptr);
    EXPECT_EQ(camera->eye.x, unit->body->position.x);
    EXPECT_EQ(camera->eye.y, unit->body->position.y);
    EXPECT_EQ(camera->eye.z, -200.0f);
    EXPECT_EQ(camera->previousEye.x, camera->eye.x);
    EXPECT_EQ(camera->previousEye.y, camera->eye.y);
    EXPECT_EQ(camera->previousEye.z, camera->eye.z);
    EXPECT_EQ(camera->speed, 0.0f);
}

// Separates requests that give a unit at once from those that leave a pending record, and checks
// what the record keeps for later.
TEST_F(SpawningTest, RequestUnitSpawnByStyleRuleAndDelay) {
    struct Case {
        const char* name;
        int32_t dashRule;
        int32_t style;
        uint32_t delayed;
        bool spawnsNow;
        int32_t unitStyle;      // of the unit spawned at once
        int32_t pendingStyle;   // of the pending record, when one is made
        // A countdown of 1 is due at the next UpdateRespawns, one of 90 at the ninetieth.
        int32_t countdown;
    };
    const std::vector<Case> cases = {
        {"charge at once", kDashRuleBoth, kDashStyleCharge, 0, true, kDashStyleCharge, 0, 0},
        {"blink at once", kDashRuleBoth, kDashStyleBlink, 0, true, kDashStyleBlink, 0, 0},
        {"selection under charge only", kDashRuleChargeOnly, kDashStyleSelection, 0, true, kDashStyleCharge, 0, 0},
        {"selection under blink only", kDashRuleBlinkOnly, kDashStyleSelection, 0, true, kDashStyleBlink, 0, 0},
        {"selection waits for the choice", kDashRuleBoth, kDashStyleSelection, 0, false, 0, kDashStyleSelection, 1},
        {"delayed waits 90 frames", kDashRuleChargeOnly, kDashStyleCharge, 1, false, 0, kDashStyleCharge, 90},
        {"the stored style", kDashRuleBoth, kDashStyleStored, 0, true, kDashStyleBlink, 0, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        MakePlay(1, c.dashRule);
        AddPlayer(0);
        AddSpawnPoint({});
        // The stored style is blink, unlike the charge of the first row, so the last row shows
        // that the style was read from the player's record.
        players->localRecord->dashStyle = kDashStyleBlink;
        // The arguments are those of SpawnUnit plus a last one that asks for the delay. Null is
        // returned both for a refusal and for a spawn that waits; the pending record tells the two
        // apart.
        CKeltoUnit* unit = Play().RequestUnitSpawn(0, 1, c.style, 0, nullptr, 3, c.delayed);
        // Pending records are indexed by player id, one for each player.
        const PendingSpawn& record = Play().pendingSpawns[0];
        if (c.spawnsNow) {
            ASSERT_NE(unit, nullptr);
            EXPECT_EQ(unit->dashStyle, c.unitStyle);
            // A unit spawned at once must leave no record behind, or a later countdown would try
            // to spawn the player again.
            EXPECT_EQ(record.pending, 0);
            continue;
        }
        EXPECT_EQ(unit, nullptr);
        EXPECT_EQ(CountUnits(Play()), 0);
        EXPECT_EQ(record.pending, 1);
        EXPECT_EQ(record.useSpawnPoint, 1);
        EXPECT_EQ(record.dashStyle, c.pendingStyle);
        EXPECT_EQ(record.countdown, c.countdown);
        EXPECT_EQ(record.delayed, int32_t(c.delayed));
        // The spawn value of the request has to survive the wait, as the unit is made only later.
        EXPECT_EQ(record.spawnValue, 3u);
        EXPECT_EQ(Play().GetPendingSpawnFlag(0), 1);
    }
}

TEST_F(SpawningTest, RequestUnitSpawnAnswersAnExistingUnitAndRefusesBadIds) {
    MakePlay();
    AddPlayer(0);
    CKeltoUnit& unit = AddUnit(0);
    // The answer is the player's existing unit, even though the level has no spawn point: the
    // request neither makes a second unit nor queues one.
    EXPECT_EQ(Play().RequestUnitSpawn(0, 1, kDashStyleCharge, 0, nullptr, 1, 0), &unit);
    EXPECT_EQ(CountUnits(Play()), 1);
    EXPECT_EQ(Play().pendingSpawns[0].pending, 0);
    // These calls ask for a delayed selection, which for a valid id would write a pending record
    // indexed by that id.
    for (int32_t id : {-1, 8, 1000})
        EXPECT_EQ(Play().RequestUnitSpawn(id, 1, kDashStyleSelection, 0, nullptr, 1, 1), nullptr) << id;
}

// Follows one respawn from the loss to the new unit. The record is held by reference, so the
// checks at the end read what became of the same record.
TEST_F(SpawningTest, ADelayedRespawnComesAfter90FramesAtASpawnPoint) {
    MakePlay(2, kDashRuleChargeOnly);
    AddPlayer(0);
    AddPlayer(1);
    AddSpawnPoint({400.0f, 0.0f, 0.0f});
    Play().OnUnitLost(1);
    const PendingSpawn& record = Play().pendingSpawns[1];
    ASSERT_EQ(record.pending, 1);
    EXPECT_EQ(record.delayed, 1);
    EXPECT_EQ(record.useSpawnPoint, 1);
    EXPECT_EQ(record.dashStyle, kDashStyleCharge);
    EXPECT_EQ(record.countdown, 90);
    // Runs 89 updates, each of which must leave the player without a unit. The ninetieth, after
    // the loop, takes the countdown from 1 to 0 and spawns.
    for (int32_t frame = 1; frame < 90; ++frame) {
        Play().UpdateRespawns();
        ASSERT_EQ(Play().FindUnitByPlayer(1), nullptr) << frame;
    }
    EXPECT_EQ(Play().ruleCounts.respawns, 0u);
    Play().UpdateRespawns();
    const CKeltoUnit* unit = Play().FindUnitByPlayer(1);
    ASSERT_NE(unit, nullptr);
    EXPECT_EQ(Play().ruleCounts.respawns, 1u) << "the multiplayer log counts the unit that came back";
    EXPECT_TRUE(Near(unit->body->position, {400.0f, 0.0f, 0.0f}, 0.5f));
    EXPECT_EQ(record.pending, 0);
    EXPECT_EQ(record.countdown, 0);
}

// The death rule is looked at while the countdown runs, not only when the unit is lost, so a
// change of rule in between ends the wait.
TEST_F(SpawningTest, ADelayedRespawnIsCancelledWhenTheDeathRuleLeavesRespawn) {
    MakePlay(2, kDashRuleChargeOnly);
    AddPlayer(0);
    CPlayer& player = AddPlayer(1);
    AddSpawnPoint({});
    Play().OnUnitLost(1);
    // Forty of the ninety frames pass, so the cancellation hits a record with 50 still to go.
    for (int32_t frame = 0; frame < 40; ++frame)
        Play().UpdateRespawns();
    player.rules.deathHandling = kDeathLoadCheckpoint;
    Play().UpdateRespawns();
    EXPECT_EQ(Play().pendingSpawns[1].pending, 0);
    EXPECT_EQ(Play().pendingSpawns[1].countdown, 0);
    player.rules.deathHandling = kDeathRespawn;
    // More than twice the full delay: a record that had merely been held while the rule was
    // different would have spawned by now.
    for (int32_t frame = 0; frame < 200; ++frame)
        Play().UpdateRespawns();
    EXPECT_EQ(Play().FindUnitByPlayer(1), nullptr) << "a cancelled respawn stays cancelled";
    EXPECT_EQ(Play().ruleCounts.respawns, 0u);
}

// Under this rule a wait that runs out spawns nothing. It opens the choice, whose bar gets its
// total either way but counts down only in multiplayer.
TEST_F(SpawningTest, UnderDashRuleBothTheLocalPlayerChoosesWithABarOnlyInMultiplayer) {
    struct Case {
        const char* name;
        uint32_t delayed;
        bool multiplayer;
        int32_t total;
        int32_t countdown;
    };
    const std::vector<Case> cases = {
        {"start, single player", 0, false, 600, 0},
        {"respawn, single player", 1, false, 450, 0},
        {"start, multiplayer", 0, true, 600, 600},
        {"respawn, multiplayer", 1, true, 450, 450},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Set before the level is built and put back at the end of the row, because the game
        // object outlives the level and the next row or test would inherit the flag.
        game->multiplayer = c.multiplayer ? 1 : 0;
        MakePlay(2, kDashRuleBoth);
        AddPlayer(0);
        AddSpawnPoint({});
        Play().RequestUnitSpawn(0, 1, kDashStyleSelection, 0, nullptr, 1, c.delayed);
        // The number of updates the record waits: 90 for a respawn, 1 for a start. The last of
        // them starts the bar.
        const int32_t frames = c.delayed ? 90 : 1;
        for (int32_t frame = 0; frame < frames; ++frame)
            Play().UpdateRespawns();
        EXPECT_EQ(Play().hudBarTotal, c.total);
        EXPECT_EQ(Play().hudBarCountdown, c.countdown);
        EXPECT_EQ(Play().FindUnitByPlayer(0), nullptr) << "the unit waits for the choice";
        EXPECT_EQ(Play().pendingSpawns[0].pending, 1);
        // Longer than the longest bar of 600, so the countdown has to stop at 0 and not run below
        // it.
        for (int32_t frame = 0; frame < 700; ++frame)
            Play().UpdateRespawns();
        EXPECT_EQ(Play().hudBarCountdown, 0);
        game->multiplayer = 0;
    }
}

// The basic path of a choice: the record runs out, the choice is queued on a later frame, and the
// next update spawns the unit in the chosen style and counts that style only.
TEST_F(SpawningTest, ARespawnChoiceSpawnsThePendingUnitInTheChosenStyle) {
    MakePlay(1, kDashRuleBoth);
    AddPlayer(0);
    AddSpawnPoint({});
    Play().RequestUnitSpawn(0, 1, kDashStyleSelection, 0, nullptr, 1, 0);
    // Takes the countdown from 1 to 0. Only then does the record wait for a choice.
    Play().UpdateRespawns();
    ASSERT_EQ(Play().FindUnitByPlayer(0), nullptr);
    NextFrame();
    Choose(0, kDashStyleBlink);
    Play().UpdateRespawns();
    const CKeltoUnit* unit = Play().FindUnitByPlayer(0);
    ASSERT_NE(unit, nullptr);
    EXPECT_EQ(unit->dashStyle, kDashStyleBlink);
    EXPECT_EQ(Play().pendingSpawns[0].pending, 0);
    EXPECT_EQ(players->localRecord->counters[kBlinkSpawnCounter], 1);
    EXPECT_EQ(players->localRecord->counters[kChargeSpawnCounter], 0);
}

// The HUD menu takes one step on each frame of play and none on a frame that
// does not run, so its fade, its bar and the repeat of a multiplayer choice
// keep the frame's pace.
TEST_F(SpawningTest, TheHudMenuTakesOneStepPerFrameOfPlay) {
    MakePlay(1, kDashRuleBoth);
    AddPlayer(0);
    CPlaystate& play = Play();
    play.hudMenu = new CRespawnMenu();
    play.hudMenu->Build();
    play.hudMenu->OpenPage(kRespawnPageMain);
    // A second menu stepped by hand, one Update for each frame that ran. Comparing the two fades
    // shows a missed or doubled step without naming a fade speed.
    CRespawnMenu reference;
    reference.Build();
    reference.OpenPage(kRespawnPageMain);
    const auto fadeOf = [](const CRespawnMenu& menu) { return menu.menu->FindPage(kRespawnPageMain)->fade; };
    for (int32_t frame = 0; frame < 4; ++frame) {
        SCOPED_TRACE(frame);
        // The third of the four frames is held back, so both menus must end with three steps.
        const bool runs = frame != 2;
        NextFrame();
        SetFrameReady(runs);
        // Naming the class in the call bypasses virtual dispatch, so CPlaystate's own version runs
        // even if the object is of a derived type.
        play.CPlaystate::UpdateState();
        if (runs)
            reference.Update(0.0f);
        EXPECT_EQ(fadeOf(*play.hudMenu), fadeOf(reference));
    }
    // Both bounds matter: at 0 or at 1 a surplus step could vanish in the limit and the comparison
    // above would prove little.
    EXPECT_GT(fadeOf(reference), 0.0f);
    EXPECT_LT(fadeOf(reference), 1.0f) << "the fade is still under way, so every step shows";
}

TEST_F(SpawningTest, ARespawnChoiceThatArrivesTwiceIsAppliedOnce) {
    // Multiplayer queues every choice on two frames; the copy must neither
    // spawn a second unit nor cut a later respawn's delay short.
    MakePlay(2, kDashRuleBoth);
    AddPlayer(0);
    AddPlayer(1);
    AddSpawnPoint({});
    AddSpawnPoint({300.0f, 0.0f, 0.0f});
    // Player 1 is not the local player, so this also covers choices that come from elsewhere.
    Play().RequestUnitSpawn(1, 1, kDashStyleSelection, 0, nullptr, 1, 0);
    Play().UpdateRespawns();
    NextFrame();
    Choose(1, kDashStyleCharge);
    Choose(1, kDashStyleCharge);  // the same frame
    Play().UpdateRespawns();
    ASSERT_EQ(CountUnits(Play()), 1);
    CKeltoUnit* unit = Play().FindUnitByPlayer(1);
    ASSERT_NE(unit, nullptr);
    EXPECT_EQ(Play().ruleCounts.respawnChoices, 1u);
    EXPECT_EQ(Play().ruleCounts.respawns, 0u) << "the unit's first coming is no respawn";

    // The unit is lost at once; its delayed respawn starts.
    unit->dead = 1;
    // The unit must be off the list before OnUnitLost, which ignores a player who still has one.
    // The test then deletes it, as it is no longer in the list.
    Play().units.RemoveAll();
    delete unit;
    Play().OnUnitLost(1);
    ASSERT_EQ(Play().pendingSpawns[1].countdown, 90);

    // The copy of the frame after: nothing.
    NextFrame();
    Choose(1, kDashStyleCharge);
    Play().UpdateRespawns();
    EXPECT_EQ(CountUnits(Play()), 0);
    EXPECT_EQ(Play().pendingSpawns[1].pending, 1);
    // The late copy counts as an ordinary frame of the delay: 90 becomes 89, and the choice itself
    // has no effect.
    EXPECT_EQ(Play().pendingSpawns[1].countdown, 89);
    EXPECT_EQ(players->FindPlayer(1)->counters[kChargeSpawnCounter], 1) << "counted once";
    EXPECT_EQ(Play().ruleCounts.respawnChoices, 1u);

    // Its own choice after the delay brings it back.
    for (int32_t frame = 0; frame < 89; ++frame)
        Play().UpdateRespawns();
    NextFrame();
    Choose(1, kDashStyleBlink);
    Play().UpdateRespawns();
    ASSERT_NE(Play().FindUnitByPlayer(1), nullptr);
    EXPECT_EQ(Play().ruleCounts.respawnChoices, 2u);
    EXPECT_EQ(Play().ruleCounts.respawns, 1u);
}

// Sends choices that must not apply, one after the other, and checks that the record survives them
// and still accepts the right one.
TEST_F(SpawningTest, AChoiceIsTheChoosingPlayersOwnAndNeedsAWaitingRecord) {
    MakePlay(2, kDashRuleBoth);
    AddPlayer(0);
    AddPlayer(1);
    AddSpawnPoint({});
    AddSpawnPoint({300.0f, 0.0f, 0.0f});
    NextFrame();
    Choose(0, kDashStyleCharge);  // no record waits
    Play().UpdateRespawns();
    EXPECT_EQ(CountUnits(Play()), 0);

    // The earlier choice must not have been saved up: this new record has to wait for one of its
    // own.
    Play().RequestUnitSpawn(0, 1, kDashStyleSelection, 0, nullptr, 1, 0);
    Play().UpdateRespawns();
    NextFrame();
    Choose(1, kDashStyleCharge);  // another player's choice
    Play().UpdateRespawns();
    EXPECT_EQ(CountUnits(Play()), 0);
    NextFrame();
    Choose(0, 7);  // no style of its own: the choice is ignored
    Play().UpdateRespawns();
    EXPECT_EQ(CountUnits(Play()), 0);
    EXPECT_EQ(Play().pendingSpawns[0].pending, 1);
    NextFrame();
    // The style is written to the record after the choice was queued and must still decide the
    // unit, which means the stored style is looked up when the choice is applied.
    Choose(0, kDashStyleStored);  // "Respawn": the player's current style
    players->localRecord->dashStyle = kDashStyleBlink;
    Play().UpdateRespawns();
    ASSERT_NE(Play().FindUnitByPlayer(0), nullptr);
    EXPECT_EQ(Play().FindUnitByPlayer(0)->dashStyle, kDashStyleBlink);
}

TEST_F(SpawningTest, RespawnSendsTheCurrentDashStyle) {
    MakePlay(1, kDashRuleBoth);
    AddPlayer(0);
    AddSpawnPoint({});
    players->localRecord->dashStyle = kDashStyleBlink;
    Play().RequestUnitSpawn(0, 1, kDashStyleSelection, 0, nullptr, 1, 0);
    Play().UpdateRespawns();
    NextFrame();
    CRespawnMenu menu;
    // The menu is neither built nor opened: queuing a choice needs only the player id and the
    // style.
    menu.QueueRespawnChoice(0, kDashStyleStored);  // the "Respawn" item
    Play().UpdateRespawns();
    const CKeltoUnit* unit = Play().FindUnitByPlayer(0);
    ASSERT_NE(unit, nullptr);
    EXPECT_EQ(unit->dashStyle, kDashStyleBlink);
}

// With a single player a loss makes no pending record. The level goes to its dead phase, which
// deals with the rule later; only the rule "off" lets play run on.
TEST_F(SpawningTest, InSinglePlayerTheLostUnitEndsInTheDeadPhaseUnlessTheRuleIsNone) {
    struct Case {
        uint32_t deathRule;
        int32_t phase;
    };
    for (const Case& c : {Case{kDeathRespawn, kPhaseDead}, Case{kDeathLoadCheckpoint, kPhaseDead},
                          Case{kDeathEndLevel, kPhaseDead}, Case{kDeathOff, kPhaseRunning}}) {
        SCOPED_TRACE(c.deathRule);
        MakePlay(1);
        AddPlayer(0, c.deathRule);
        // A marker: entering a phase sets the count to 0, so 12 surviving shows that the phase was
        // not entered at all.
        Play().phaseFrames = 12;
        Play().OnUnitLost(0);
        EXPECT_EQ(Play().phase, c.phase);
        EXPECT_EQ(Play().pendingSpawns[0].pending, 0);
        EXPECT_EQ(Play().phaseFrames, c.phase == kPhaseDead ? 0 : 12);
    }
}

// Five losses that must queue nothing, each for one reason of its own. The phase goes back to
// running after the first, or it would hide the others.
TEST_F(SpawningTest, ALostUnitIsIgnoredOutsideTheRunningPhaseOrWhileItsPlayerStillWaitsOrHasAUnit) {
    MakePlay(2);
    AddPlayer(0);
    AddPlayer(1);
    Play().phase = kPhaseDead;
    Play().OnUnitLost(1);
    EXPECT_EQ(Play().pendingSpawns[1].pending, 0);
    Play().phase = kPhaseRunning;
    AddUnit(1);
    Play().OnUnitLost(1);
    EXPECT_EQ(Play().pendingSpawns[1].pending, 0);
    Play().OnUnitLost(5);  // no such player
    EXPECT_EQ(Play().pendingSpawns[5].pending, 0);
    // A rule that would lead to the dead phase with one player. With several it neither queues a
    // respawn nor stops the level for the rest.
    Play().players.Get<CPlayer>(0)->rules.deathHandling = kDeathLoadCheckpoint;
    Play().OnUnitLost(0);  // several players: only "Respawn" respawns
    EXPECT_EQ(Play().pendingSpawns[0].pending, 0);
    EXPECT_EQ(Play().phase, kPhaseRunning);
}

TEST_F(SpawningTest, AFragCountsScoresAndSaysWhoFraggedWhom) {
    MakePlay(2);
    AddPlayer(0);
    AddPlayer(1);
    // The quotes inside the name must reach the chat line unchanged.
    NamePlayer(0, "Ann \"the\" Bold");
    NamePlayer(1, "Bo");
    // With this switch on, a frag adds a point besides the count. The second half turns it off,
    // and the count rises while the score stays at 0.
    Play().hud.fragsScore = 1;
    Play().OnFrag(0, 1);
    EXPECT_EQ(players->localRecord->counters[kFragCounter], 1);
    EXPECT_EQ(players->localRecord->GetScore(), 1);
    EXPECT_EQ(ChatTexts(), (std::vector<std::string>{"Ann \"the\" Bold fragged Bo"}));
    EXPECT_EQ(net.GetChatLines()->Get<ChatLine>(0)->kind, kChatGameNotice);

    Play().hud.fragsScore = 0;
    Play().OnFrag(1, 0);
    EXPECT_EQ(players->FindPlayer(1)->counters[kFragCounter], 1);
    EXPECT_EQ(players->FindPlayer(1)->GetScore(), 0);
    Play().OnFrag(1, 6);  // no victim record: no line
    EXPECT_EQ(ChatTexts().size(), 2u);

    // Set directly to try the rule by itself: once the level is over, a frag changes neither the
    // counter nor the chat.
    Play().phase = kPhaseLevelOver;
    Play().OnFrag(0, 1);
    EXPECT_EQ(players->localRecord->counters[kFragCounter], 1) << "the level is over";
    EXPECT_EQ(ChatTexts().size(), 2u);
}

TEST_F(SpawningTest, PlayersAtTheStartTakeFreshSpawnPointsAndWaitForTheirChoiceUnderRuleBoth) {
    MakePlay(2, kDashRuleBoth);
    AddPlayer(0);
    AddPlayer(1);
    CPlayerSpawnPoint& a = AddSpawnPoint({-200.0f, 0.0f, 0.0f});
    CPlayerSpawnPoint& b = AddSpawnPoint({200.0f, 0.0f, 0.0f});
    Play().cameraMode = kCameraFollowLocal;
    Play().SpawnInitialUnits();
    // The points are marked used although no unit exists yet, so that the second player cannot be
    // given the point already set aside for the first.
    EXPECT_EQ(a.used, 1u);
    EXPECT_EQ(b.used, 1u) << "two players, two fresh points";
    EXPECT_EQ(CountUnits(Play()), 0);
    for (int32_t id : {0, 1}) {
        const PendingSpawn& record = Play().pendingSpawns[id];
        EXPECT_EQ(record.pending, 1);
        EXPECT_EQ(record.countdown, 1);
        // The position is already stored in the record, so the later spawn must not choose a point
        // again.
        EXPECT_EQ(record.useSpawnPoint, 0);
        EXPECT_EQ(record.dashStyle, kDashStyleSelection);
        EXPECT_EQ(record.spawnValue, 2u);
    }
    EXPECT_NE(Play().pendingSpawns[0].position.x, Play().pendingSpawns[1].position.x);
}

TEST_F(SpawningTest, PlayersAtTheStartSpawnAtOnceUnderAFixedRule) {
    MakePlay(1, kDashRuleBlinkOnly);
    AddPlayer(0);
    // Calling without a spawn point must do no harm and must not spoil the second call, which
    // finds one.
    Play().SpawnInitialUnits();
    EXPECT_EQ(CountUnits(Play()), 0) << "no spawn point";
    AddSpawnPoint({50.0f, 60.0f, 0.0f});
    Play().SpawnInitialUnits();
    const CKeltoUnit* unit = Play().FindUnitByPlayer(0);
    ASSERT_NE(unit, nullptr);
    EXPECT_EQ(unit->dashStyle, kDashStyleBlink);
    EXPECT_EQ(unit->shellLevel, 2);
    EXPECT_TRUE(Near(unit->body->position, {50.0f, 60.0f, 0.0f}, 0.5f));
    Play().SpawnInitialUnits();  // a player with a unit is skipped
    EXPECT_EQ(CountUnits(Play()), 1);
}

// Four players respawning onto two spawn points: every respawn lands on or
// beside another unit, and the overlap rule kills one of them. The log holds
// the frame and victim of every kill, one line per frame.
class SpawnDeterminismTest : public SpawningTest {
public:
    // Runs one crowded level for 600 frames and returns a line for each. "89: 2" would mean that
    // the unit of player 2 was removed on frame 89; a line without a kill ends at the colon.
    std::vector<std::string> RunCrowdedRespawns(uint32_t seed) {
        MakePlay(4, kDashRuleChargeOnly);
        for (uint32_t id = 0; id < 4; ++id)
            AddPlayer(id);
        AddSpawnPoint({0.0f, 0.0f, 0.0f});
        AddSpawnPoint({10.0f, 0.0f, 0.0f});
        // Seeded once, after the set-up: from here on every draw of the run follows from the seed
        // and the order of events.
        SeedRand(seed);
        // All four are lost together, so their delays of 90 frames run out on the same update and
        // they come back in a crowd.
        for (int32_t id = 0; id < 4; ++id)
            Play().OnUnitLost(id);
        std::vector<std::string> log;
        for (int32_t frame = 0; frame < 600; ++frame) {
            Play().UpdateRespawns();
            std::string line = std::to_string(frame) + ":";
            // As the end of a running frame removes them: one dead unit a frame.
            for (int32_t i = Play().units.GetCount() - 1; i >= 0; --i) {
                CKeltoUnit* unit = Play().units.Get<CKeltoUnit>(i);
                if (!unit->dead)
                    continue;
                // Read before the unit is deleted, as the log and OnUnitLost both need it
                // afterwards.
                const int32_t id = unit->playerId;
                line += " " + std::to_string(id);
                Play().units.RemoveAtUnordered(i);
                delete unit;
                // Called only once the unit is gone from the list, since a player who still has a
                // unit is ignored. It starts the next delay and so keeps the cycle going.
                Play().OnUnitLost(id);
                break;
            }
            log.push_back(line);
        }
        return log;
    }
};

TEST_F(SpawnDeterminismTest, OverlapKillsHappenOnTheSameFrameInTwoSimulations) {
    const std::vector<std::string> first = RunCrowdedRespawns(77);
    const std::vector<std::string> second = RunCrowdedRespawns(77);
    ASSERT_EQ(first.size(), second.size());
    int32_t kills = 0;
    for (size_t frame = 0; frame < first.size(); ++frame) {
        ASSERT_EQ(first[frame], second[frame]) << "first difference at frame " << frame;
        // A line has a space only after a removal, and a frame removes at most one unit, so
        // counting such lines counts the kills.
        kills += first[frame].find(' ') != std::string::npos ? 1 : 0;
    }
    EXPECT_GE(kills, 4) << "the crowd keeps killing";
    // Guards against a log that ignores the generator, which would make the comparison of the two
    // equal runs worthless.
    EXPECT_NE(RunCrowdedRespawns(78), first) << "another seed, another history";
}

}  // namespace
