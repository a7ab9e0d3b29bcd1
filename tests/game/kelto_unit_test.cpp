/*
 * Puts units through spawning, steering, hits, kills, bonuses, drone upkeep and warps, and checks
 * fields, player counters, sounds and random state against worked numbers. Some tests call a
 * single part of the update directly, with the fields it reads set by hand; others go through Step
 * or a full loop, where the frame counters advance before Update. Tests that make a unit per case
 * or run empty state->units before deleting the unit, so the list keeps no dangling pointer. The
 * repeatability tests seed the gameplay generator, run the same scene twice and compare hashes of
 * body and drone positions.
 */
#include "game/kelto_unit.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>

#include "elements/popup_text.h"
#include "engine/core/random.h"
#include "engine/physics/kelto_physics.h"
#include "files/game_values.h"
#include "game/kelto_item.h"
#include "game/multiplier.h"
#include "tests/game/play_fixture.h"
#include "tests/game/swarm_hash.h"

namespace {

class KeltoUnitTest : public PlayTest {
protected:
    void SetUp() override {
        PlayTest::SetUp();
        MakePlay(2);
        AddPlayer(0);
        AddPlayer(1);
        // A known seed before each test makes the random draws repeatable; tests that compare
        // draws or runs seed again themselves.
        SeedRand(7);
    }

    // A unit that spawns, as a play state makes it.
    CKeltoUnit& Spawning(int32_t playerId, Vec3 at = {}) {
        CKeltoUnit* unit = new CKeltoUnit(state->NewUnitSlot(), at, playerId, kDashStyleCharge, 0, "", 0);
        // From here the play state's list refers to the unit, so a test that deletes it has to
        // take it off that list first.
        state->AddUnit(unit, 0);
        return *unit;
    }
    // A unit alive at once, its protection over.
    CKeltoUnit& Alive(int32_t playerId, Vec3 at = {}) {
        CKeltoUnit& unit = AddUnit(playerId, at);
        // A unit made alive starts with 150 frames of protection. Cleared here, so that hits land
        // and the protected frames a test counts come from its own hit.
        unit.spawnProtection = 0;
        return unit;
    }
    // One running frame: the lockstep frame and the play state's counter advance.
    void Step(CKeltoUnit& unit) {
        // Both counters move before Update, so the unit works on the new frame. Tests that queue
        // input spell these steps out, because the input has to go in after NextFrame and before
        // Update.
        NextFrame();
        Play().frameNumber++;
        unit.Update();
    }
    static int32_t Count(const CKeltoUnit& unit, uint32_t droneState) {
        int32_t count = 0;
        // Dead drones stay in the list until they are purged, so they can be counted here as well.
        for (int32_t i = 0; i < unit.droneGroup->drones.GetCount(); ++i)
            count += unit.droneGroup->drones.Get<CDrone>(i)->state == droneState ? 1 : 0;
        return count;
    }
    static CDrone& Drone(CKeltoUnit& unit, int32_t index) { return *unit.droneGroup->drones.Get<CDrone>(index); }
    CPlayerRecord& Record(int32_t playerId) { return *players->FindPlayer(playerId); }

    // The unit's position and its drones' positions and speeds.
    static uint64_t HashPositions(const CKeltoUnit& unit) {
        FloatHash hash;
        hash.Add(unit.body->position.x);
        hash.Add(unit.body->position.y);
        hash.AddDrones(*unit.droneGroup);
        return hash.hash;
    }
};

}  // namespace

// --- Construction and spawning -------------------------------------------

TEST_F(KeltoUnitTest, ASpawningUnitShowsNothingUntilTick20ThenAnimates45FramesBeforeItsDrones) {
    CKeltoUnit& unit = Spawning(0);
    EXPECT_EQ(unit.state, kUnitSpawning);
    EXPECT_EQ(unit.body->visible, 0u);
    int32_t animated = 0;
    int32_t frames = 0;
    // The limit of 200 ends the loop if the unit never comes alive; the frame count below then
    // fails instead of the test hanging.
    while (unit.state == kUnitSpawning && frames < 200) {
        EXPECT_EQ(unit.droneGroup->drones.GetCount(), 0) << "frame " << frames;
        // At the loop's head, frames is the number of updates already done. The body is thus still
        // hidden after 20 updates, and the 21st is the first that may show it.
        if (frames <= 20) {
            EXPECT_EQ(unit.body->visible, 0u) << "frame " << frames;
        }
        Step(unit);
        frames++;
        animated += unit.spawnFrame != kNoAnimation ? 1 : 0;
    }
    EXPECT_EQ(frames, 21 + 45) << "the animation starts on the 21st update and runs 45 frames";
    EXPECT_EQ(animated, 45) << "frames after which it ran: started on the 21st update, ended on the 66th";
    EXPECT_EQ(unit.state, kUnitAlive);
    EXPECT_EQ(unit.droneGroup->drones.GetCount(), 70);
    EXPECT_EQ(unit.body->visible, 1u);
    EXPECT_EQ(unit.body->collisionMode, 1u);
    EXPECT_EQ(unit.body->scale.x, kUnitBodyScale);
    EXPECT_EQ(unit.body->alpha, 1.0f);
}

TEST_F(KeltoUnitTest, AUnitAliveAtOnceHasItsSwarmAndPlayerAndTakesItsTeamsColour) {
    CTeam& team = AddTeam(2);
    // The team is set before the unit is made, since its colour is checked without any update in
    // between.
    Play().FindPlayer(1)->SetTeam(&team);
    CKeltoUnit& unit = AddUnit(1, {3.0f, 4.0f, 0.0f});
    EXPECT_EQ(unit.player, Play().FindPlayer(1));
    EXPECT_EQ(unit.state, kUnitAlive);
    EXPECT_EQ(unit.droneGroup->drones.GetCount(), 70);
    EXPECT_EQ(unit.colorIndex, 2);
    EXPECT_EQ(Drone(unit, 0).renderObject->group, 2) << "the colour index is the drones' contact group";
    EXPECT_EQ(unit.body->typeId, 101);
    EXPECT_EQ(unit.body->radius, kUnitBodyRadius);
    EXPECT_EQ(unit.body->linearDamping, kUnitBodyDamping);
    EXPECT_EQ(unit.body->physicsEnabled, 1u);
    EXPECT_EQ(unit.energy, 100.0f);
    EXPECT_EQ(unit.spawnProtection, 150);
    // -1 stands for no hit so far; an absorbed hit sets this to 0.
    EXPECT_EQ(unit.framesSinceHit, -1);
    ASSERT_NE(unit.glow, nullptr);
    ASSERT_NE(unit.halo, nullptr);
}

TEST_F(KeltoUnitTest, APlayersFixedDroneCountReplacesTheTarget) {
    // Set before the unit is made, so the first swarm already has 12 drones. The limit also
    // overrides growth: 45 simulated steps still answer 12.
    Play().FindPlayer(0)->rules.droneLimit = 12;
    CKeltoUnit& unit = AddUnit(0);
    EXPECT_EQ(unit.droneGroup->drones.GetCount(), 12);
    EXPECT_EQ(unit.GetDroneTarget(45), 12);
}

// --- Steering ---------------------------------------------------------------

TEST_F(KeltoUnitTest, OnlyThisPlayersAxisRecordsSteerTheUnit) {
    struct Case {
        const char* name;
        uint32_t kind, subKind;
        int32_t value;
        uint32_t player;
        float x, y;
    };
    // Stick values are thousandths and carry their own sign, so 500 steers by 0.5 and -250 by
    // -0.25, whichever half of the axis they name. The last three rows differ in player or kind
    // and must leave the steering at zero.
    const Case cases[] = {
        {"up", kActionAxis, kAxisVerticalAbove, 500, 0, 0.0f, 0.5f},
        {"left", kActionAxis, kAxisHorizontalBelow, -250, 0, -0.25f, 0.0f},
        {"down", kActionAxis, kAxisVerticalBelow, -1000, 0, 0.0f, -1.0f},
        {"right", kActionAxis, kAxisHorizontalAbove, 1000, 0, 1.0f, 0.0f},
        {"another player's", kActionAxis, kAxisHorizontalAbove, 1000, 1, 0.0f, 0.0f},
        {"a button", kActionButton, kButtonDash, 1000, 0, 0.0f, 0.0f},
        {"a parameter", kActionParameter, 3, 1000, 0, 0.0f, 0.0f},
    };
    for (const Case& c : cases) {
        CKeltoUnit& unit = Alive(0);
        NextFrame();
        // Queued after NextFrame, so the record belongs to the frame that ReadInput reads.
        sync->QueueAction(CQueuedAction{c.kind, c.subKind, c.value, c.player, 0, 0});
        unit.ReadInput();
        EXPECT_FLOAT_EQ(unit.steering.x, c.x) << c.name;
        EXPECT_FLOAT_EQ(unit.steering.y, c.y) << c.name;
        // RemoveAll empties the list without deleting, so the unit is deleted by hand. A new unit
        // for each case keeps one row's steering out of the next.
        state->units.RemoveAll();
        delete &unit;
    }
}

TEST_F(KeltoUnitTest, SteeringMovesTheBodyByTheSpeedAndAScriptedUnitIgnoresTheStick) {
    CKeltoUnit& unit = Alive(0);
    NextFrame();
    Axis(0, kAxisHorizontalAbove, 1000);
    Play().frameNumber++;
    unit.Update();
    // A full stick of 1.0 gives the plain speed of 1.22.
    EXPECT_FLOAT_EQ(unit.body->velocity.x, 1.22f);

    // Cleared so that the velocity measured next comes from the move target and not from the
    // earlier stick input.
    unit.body->velocity = {};
    CPlayer& player = *Play().FindPlayer(0);
    player.TakeControl();
    unit.SetMoveTarget({100.0f, 0.0f, 0.0f});
    NextFrame();
    Axis(0, kAxisVerticalAbove, 1000);
    Play().frameNumber++;
    unit.Update();
    EXPECT_FLOAT_EQ(unit.body->velocity.y, 0.0f) << "the stick is ignored in move-to mode";
    EXPECT_NEAR(unit.body->velocity.x, 1.22f, 1e-3f) << "the target pulls at most at the speed";
    EXPECT_EQ(unit.IsMoving(), 1u);

    // The distance to the target at (100, 0) is about 1.41, within the reach of 3.2 * 1.22 =
    // 3.904. Arriving also zeroes the velocity, so the body does not drift past.
    unit.body->position = {99.0f, 1.0f, 0.0f};
    unit.UpdateMovement();
    EXPECT_EQ(unit.moveTarget, nullptr) << "within 3.2 x speed the target is reached and dropped";
    EXPECT_EQ(unit.body->velocity.x, 0.0f);
}

// --- Energy, shell recharge, protection -----------------------------------

TEST_F(KeltoUnitTest, EnergyRegeneratesByTheActivityLevelAndStopsAt100) {
    struct Case {
        float level, start, after;
    };
    // Activity slows the gain from 0.4 at level 0 to 0.3 at level 1. 99.9 + 0.4 is cut to 100, and
    // -3 is first raised to 0, so it ends at 0.4 rather than -2.6.
    const Case cases[] = {{0.0f, 50.0f, 50.4f}, {1.0f, 50.0f, 50.3f}, {0.0f, 99.9f, 100.0f}, {0.0f, -3.0f, 0.4f}};
    CKeltoUnit& unit = Alive(0);
    for (const Case& c : cases) {
        unit.activityLevel = c.level;
        unit.energy = c.start;
        unit.UpdateEnergy();
        EXPECT_FLOAT_EQ(unit.energy, c.after) << c.level << " from " << c.start;
    }
    unit.warpState = kWarpLeaving;
    unit.energy = 50.0f;
    unit.UpdateEnergy();
    EXPECT_EQ(unit.energy, 50.0f) << "no regeneration while warping";
}

TEST_F(KeltoUnitTest, AHitAtShellLevelAtLeastItsStrengthIsAbsorbedElseTheUnitDies) {
    struct Case {
        int32_t level, strength;
        bool dies;
        int32_t levelAfter;
    };
    // An absorbed hit costs as many levels as its strength: level 4 hit by 3 leaves 1. A hit
    // stronger than the level kills and leaves the level as it was, so 2 hit by 3 stays 2.
    const Case cases[] = {{0, 1, true, 0}, {1, 1, false, 0}, {4, 3, false, 1}, {2, 3, true, 2}};
    for (const Case& c : cases) {
        CKeltoUnit& unit = Alive(0);
        unit.shellLevel = c.level;
        unit.bonus = 40.0f;
        // The counter belongs to the player's record and outlives the units of earlier cases, so
        // the difference is checked and not the total.
        const int32_t deaths = Record(0).counters[kDeathCounter];
        EXPECT_EQ(unit.Hit(c.strength), 1u);
        EXPECT_EQ(unit.dead != 0, c.dies) << c.level << "/" << c.strength;
        EXPECT_EQ(unit.shellLevel, c.levelAfter);
        EXPECT_EQ(Record(0).counters[kDeathCounter] - deaths, c.dies ? 1 : 0);
        if (!c.dies) {
            EXPECT_EQ(unit.hitProtection, 70);
            EXPECT_EQ(unit.shellRecharge, 190);
            EXPECT_EQ(unit.shellReady, 0u);
            EXPECT_EQ(unit.bonus, 20.0f) << "an absorbed hit halves the bonus";
            EXPECT_EQ(unit.framesSinceHit, 0);
        } else {
            EXPECT_EQ(Count(unit, kDroneDead), unit.droneGroup->drones.GetCount()) << "its drones die with it";
        }
        state->units.RemoveAll();
        delete &unit;
    }
}

TEST_F(KeltoUnitTest, After70FramesOfImmunityTheUnitCanBeHitAgainAndTheShellReturnsAfter190) {
    SoundProbe sounds;
    CKeltoUnit& unit = Alive(0);
    unit.shellLevel = 3;
    ASSERT_EQ(unit.Hit(1), 1u);
    // Drops the sounds of the hit itself, so that sound 16 below can only come from the frames
    // that follow.
    sounds.Clear();
    int32_t immune = 0;
    // The hit takes the shell from level 3 to 2. The protection of 70 counts down before it is
    // tested, which leaves 69 protected updates; the shell is still missing after 189 updates and
    // back after 190.
    for (int32_t frame = 1; frame <= 200; ++frame) {
        Step(unit);
        immune += unit.IsProtected() ? 1 : 0;
        if (frame == 189) {
            EXPECT_EQ(unit.shellReady, 0u);
        }
    }
    EXPECT_EQ(immune, 69) << "70 frames, the first of them the hit's own";
    EXPECT_EQ(unit.shellReady, 1u);
    EXPECT_TRUE(sounds.Started(16)) << "the shell's return sounds at level 2";
    // A strength of 0 passed to TakeHit still costs one level, from 2 to 1, and starts the
    // protection that turns the next call away.
    EXPECT_EQ(unit.TakeHit(nullptr, 0), 1u);
    EXPECT_EQ(unit.shellLevel, 1);
    EXPECT_EQ(unit.TakeHit(nullptr, 0), 0u) << "protected again";
}

TEST_F(KeltoUnitTest, ADeadUnitTakesNoFurtherHitAndDiesOnce) {
    CKeltoUnit& unit = Alive(0);
    unit.shellLevel = 0;
    EXPECT_EQ(unit.Hit(1), 1u);
    // The answer tells whether the hit counted: 1 for the one that killed, 0 for those that
    // follow. That keeps the death counter at 1.
    EXPECT_EQ(unit.Hit(1), 0u);
    EXPECT_EQ(unit.TakeHit(nullptr, 1), 0u);
    EXPECT_EQ(Record(0).counters[kDeathCounter], 1);
    EXPECT_EQ(unit.IsAlive(), 0u) << "a dead unit is not alive while it waits for removal";
}

TEST_F(KeltoUnitTest, ScriptedInvincibilityProtectsAndCountsDown) {
    CKeltoUnit& unit = Alive(0);
    CPlayer& player = *Play().FindPlayer(0);
    // The count drops before it is tested: 2 becomes 1 and protects, then 1 becomes 0 and does
    // not. A value of n above zero therefore covers n - 1 updates.
    player.rules.invincibility = 2;
    unit.UpdateProtection();
    EXPECT_EQ(unit.protectedThisFrame, 1u);
    // Cleared by hand, because a flag left from the first call would hide that the second one
    // gives no protection.
    unit.protectedThisFrame = 0;
    unit.UpdateProtection();
    EXPECT_EQ(unit.protectedThisFrame, 0u);
    player.rules.invincibility = -1;
    for (int32_t i = 0; i < 3; ++i)
        unit.UpdateProtection();
    EXPECT_EQ(player.rules.invincibility, -1) << "-1 protects for ever";
    EXPECT_EQ(unit.protectedThisFrame, 1u);
}

// --- Kills, levels and bonuses --------------------------------------------

TEST_F(KeltoUnitTest, AKillScoresByTheMultiplierDropsMultipliersAndCountsForTheRecord) {
    CKeltoUnit& unit = Alive(0);
    Play().FindPlayer(0)->multiplier = 3;
    TestElement victim(1, 2);
    // The flag marks a victim killed by a contact; without it CreditKill counts nothing, as the
    // second victim shows.
    victim.flags |= kEnemyFlagKilledByHit;
    victim.pointValue = 1500;
    victim.multiplierCount = 2;
    unit.CreditKill(&victim);
    EXPECT_EQ(Record(0).counters[kKillCounter], 1);
    // 1500 points times the multiplier of 3 give 4500, which the popup shows with a dot between
    // the thousands.
    EXPECT_EQ(Record(0).GetScore(), 4500);
    ASSERT_EQ(Play().popupTexts.GetCount(), 1);
    EXPECT_STREQ(Play().popupTexts.Get<CPopupText>(0)->text, "4.500");
    // The popup is deleted before the list is emptied, since RemoveAll does not free what the list
    // points to.
    delete Play().popupTexts.Get<CPopupText>(0);
    Play().popupTexts.RemoveAll();

    TestElement notByHit(2, 2);
    unit.CreditKill(&notByHit);
    EXPECT_EQ(Record(0).counters[kKillCounter], 1) << "only elements killed by a contact count";
    // The same flagged victim is used again, so the phase alone can be what keeps the count at 1.
    Play().phase = kPhaseLevelOver;
    unit.CreditKill(&victim);
    EXPECT_EQ(Record(0).counters[kKillCounter], 1) << "nothing counts once the level is over";
}

// Abilities that count the kills they are told of.
template <class Ability>
class KillCounting : public Ability {
public:
    using Ability::Ability;
    // Does not call the base method, so the ability's own reaction to a kill is replaced by this
    // record of who was reported, in order.
    void OnKill(CEnemy* victim) override { victims.push_back(victim); }
    std::vector<CEnemy*> victims;
};

TEST_F(KeltoUnitTest, BothAbilitiesAreToldOfEachCreditedKill) {
    CKeltoUnit& unit = Alive(0);
    // The abilities the unit was made with are freed before their pointers are overwritten, or
    // they would leak.
    delete unit.shootAbility;
    delete unit.dashAbility;
    auto* shoot = new KillCounting<CAbShoot>(&unit);
    auto* dash = new KillCounting<CAbDash>(&unit);
    unit.shootAbility = shoot;
    unit.dashAbility = dash;
    TestElement victim(1, 2);
    victim.flags |= kEnemyFlagKilledByHit;
    unit.CreditKill(&victim);
    TestElement notByHit(2, 2);
    unit.CreditKill(&notByHit);
    EXPECT_EQ(shoot->victims, std::vector<CEnemy*>{&victim}) << "a kill that is not credited is not told";
    EXPECT_EQ(dash->victims, std::vector<CEnemy*>{&victim});
}

TEST_F(KeltoUnitTest, AKillDropsItsMultipliersIntoThePlayStatesPowerUpsFlyingOffFromTheGameplayGenerator) {
    CTeam& team = AddTeam(3);
    Play().FindPlayer(1)->SetTeam(&team);
    CKeltoUnit& unit = Alive(1);
    Play().hud.multiplierDecay = 0;  // a level without the score multiplier still drops them
    TestElement victim(1, 2);
    victim.flags |= kEnemyFlagKilledByHit;
    victim.multiplierCount = 3;
    victim.graphic->position = {40.0f, -25.0f, 0.0f};

    // The flight of each drop as the gameplay generator gives it: the
    // direction, then the speed, drop by drop.
    constexpr float kTwoPi = 2.0f * 3.14159265f;
    // The expected flights are drawn first, then the same seed is set again so that CreditKill
    // meets the same sequence. The order of draws matters: taking speed before angle would give
    // other velocities from the same seed.
    SeedRand(21);
    Vec3 expected[3];
    for (Vec3& velocity : expected) {
        const float angle = RandomFloatCentered(kTwoPi);
        const float speed = 1.0f + RandomFloat(3.0f);
        // Sine goes to x and cosine to y, so an angle of 0 flies straight up. The speed lies
        // between 1 and 4, and the checks below allow 0.001 for rounding.
        velocity = {speed * std::sin(angle), speed * std::cos(angle), 0.0f};
    }
    // The state after six draws, two for each of the three drops. An extra or a missing draw in
    // CreditKill would leave another state and shift the later gameplay draws.
    const uint32_t after = GetRandState();
    SeedRand(21);
    const uint32_t tableIndex = g_RandomTableIndex;
    unit.CreditKill(&victim);
    EXPECT_EQ(GetRandState(), after) << "two draws a drop, nothing else";
    EXPECT_EQ(g_RandomTableIndex, tableIndex) << "the flight is gameplay state: nothing from the table";

    ASSERT_EQ(Play().powerUps.GetCount(), 3);
    for (int32_t i = 0; i < 3; ++i) {
        const auto* drop = dynamic_cast<const CMultiplier*>(Play().powerUps.Get<CPowerUp>(i));
        ASSERT_NE(drop, nullptr) << i;
        EXPECT_EQ(drop->kind, 0u);
        // The unit belongs to player 1, so the drop carries 1 rather than the local player's 0.
        EXPECT_EQ(drop->target, 1u) << "it belongs to the killer's player";
        EXPECT_EQ(drop->position.x, 40.0f) << "it bursts out where the victim stood";
        EXPECT_EQ(drop->position.y, -25.0f);
        for (int32_t c = 0; c < 3; ++c)
            EXPECT_EQ(drop->baseColour[c], unit.colour[c]) << "in the unit's colour";
        // Compared for equality without tolerance, because the same draws through the same
        // arithmetic must give the same bits.
        EXPECT_EQ(drop->velocity.x, expected[i].x) << i;
        EXPECT_EQ(drop->velocity.y, expected[i].y) << i;
        const float speed = std::hypot(drop->velocity.x, drop->velocity.y);
        EXPECT_GE(speed, 0.999f);
        EXPECT_LE(speed, 4.001f);
    }
    EXPECT_NE(expected[0].x, expected[1].x) << "each drop flies its own way";

    TestElement noDrops(2, 2);
    noDrops.flags |= kEnemyFlagKilledByHit;
    unit.CreditKill(&noDrops);
    EXPECT_EQ(Play().powerUps.GetCount(), 3) << "a victim without multipliers drops none";
}

TEST_F(KeltoUnitTest, TheEleventhKillWithin60FramesUnlocksItsAchievementInTheSecondCampaignOnly) {
    for (int32_t collection : {kCampaignFirst, kCampaignSecond}) {
        // Takes away whatever was unlocked earlier, so the checks below see only this round's
        // kills.
        TakeAchievements();
        Play().builtInCollection = collection;
        CKeltoUnit& unit = Alive(0);
        TestElement victim(1, 2);
        victim.flags |= kEnemyFlagKilledByHit;
        for (int32_t kill = 0; kill < 10; ++kill) {
            unit.CreditKill(&victim);
            // No update runs here to count the timers down, so they are set by hand: 60 for the
            // first slot down to 51 for the tenth. All ten are still running when the eleventh
            // kill comes.
            unit.killTimers[kill] = uint8_t(60 - kill);  // the kills came a frame apart
        }
        EXPECT_TRUE(TakeAchievements().empty());
        unit.CreditKill(&victim);
        const std::vector<int32_t> unlocked20 = {20};
        const bool unlocked = TakeAchievements() == unlocked20;
        EXPECT_EQ(unlocked, collection == kCampaignSecond) << collection;
        if (collection == kCampaignSecond) {
            // Slot 9 held 51, the least of the ten, so the eleventh kill takes it and sets it back
            // to 60.
            EXPECT_EQ(unit.killTimers[9], 60) << "the timer with the least time left is reused";
        }
        state->units.RemoveAll();
        delete &unit;
    }
}

TEST_F(KeltoUnitTest, LevelThresholdsDoubleFrom15) {
    // The table starts at level -1, hence the index level + 1. From level 0 the threshold is 15 *
    // 2^level, so level 4 needs 240; a level below 0 gets the same 15 as level 0.
    const int32_t expected[] = {15, 15, 30, 60, 120, 240};
    for (int32_t level = -1; level <= 4; ++level)
        EXPECT_EQ(GetLevelThreshold(level), expected[level + 1]) << level;
}

TEST_F(KeltoUnitTest, CollectedMultipliersRaiseTheLevelAtEachThresholdAndFillOnlyUpToTheTop) {
    SoundProbe sounds;
    CKeltoUnit& unit = Alive(0);
    unit.shellLevel = 0;
    // Fourteen stop one short of the threshold of 15 for level 0. The next one raises the level
    // and starts the progress again at 0.
    for (int32_t i = 0; i < 14; ++i)
        unit.ApplyMultiplier(0);
    EXPECT_EQ(unit.shellLevel, 0);
    unit.ApplyMultiplier(0);
    EXPECT_EQ(unit.shellLevel, 1);
    EXPECT_EQ(unit.levelProgress, 0);
    EXPECT_TRUE(sounds.Started(22));
    unit.shellLevel = 4;
    // More than the 240 that level 4 asks for. At the top there is no further level to reach, so
    // the progress stops at the threshold instead of starting over.
    for (int32_t i = 0; i < 300; ++i)
        unit.ApplyMultiplier(0);
    EXPECT_EQ(unit.levelProgress, 240);
    EXPECT_EQ(unit.shellLevel, 4);

    CPlayer& player = *Play().FindPlayer(0);
    EXPECT_GT(player.factor, 1.0f);
    // The bound is about 117.6; a gain that did not shrink could pass it. The multiplier used for
    // scoring is the factor with its fraction cut off.
    EXPECT_LT(player.factor, 1.0f / 0.0085f) << "the gain shrinks as the multiplier grows";
    EXPECT_EQ(player.multiplier, int32_t(player.factor));
    unit.ApplyMultiplier(7);  // no such kind: nothing
}

TEST_F(KeltoUnitTest, BonusItemsAreTakenOnlyWhenTheyHelp) {
    CKeltoUnit& unit = Alive(0);
    CKeltoItem level(nullptr, kBonusLevelUp), speed(nullptr, kBonusSpeedBoost), speed2(nullptr, kBonusSpeedBoost),
        drones(nullptr, kBonusDrones), dash(nullptr, kBonusDashBoost);
    unit.shellLevel = 3;
    EXPECT_EQ(unit.ApplyPowerUp(&level), 1u);
    // The item shows the level reached, 3 + 1 = 4, and not the amount added.
    EXPECT_EQ(level.shownValue, 4);
    EXPECT_EQ(unit.CanTakePowerUp(kBonusLevelUp), 0u) << "at level 4";

    EXPECT_EQ(unit.ApplyPowerUp(&speed), 1u);
    // A refused item changes nothing: the colour count stays at 1, and the taken counter checked
    // at the end shows a single speed boost.
    EXPECT_EQ(unit.ApplyPowerUp(&speed2), 0u) << "a second speed boost waits for the first";
    EXPECT_EQ(unit.boostColorCount, 1);
    EXPECT_EQ(unit.ApplyPowerUp(&dash), 1u);
    EXPECT_EQ(unit.boostColorCount, 2);
    EXPECT_EQ(unit.ApplyPowerUp(nullptr), 0u);
    EXPECT_EQ(unit.CanTakePowerUp(4), 0u);

    // With no bonus the target is 70, so the shown value is what the item added to the target.
    unit.bonus = 0.0f;
    EXPECT_EQ(unit.ApplyPowerUp(&drones), 1u);
    EXPECT_EQ(drones.shownValue, unit.GetDroneTarget(0) - 70);
    EXPECT_GE(drones.shownValue, 3);
    // 1 / 0.0145 is about 68.97, so the bonus stands near 66.97, two points short of its limit.
    // What is left to gain is too little to make the item worth taking.
    unit.bonus = 1.0f / 0.0145f - 2.0f;  // near the ceiling of 118
    EXPECT_EQ(unit.CanTakePowerUp(kBonusDrones), 0u) << "45 steps add fewer than 3 drones";
    EXPECT_EQ(Record(0).playWords[kBonusTakenWord + kBonusSpeedBoost], 1u);
}

TEST_F(KeltoUnitTest, BoostsRunOutAfter1200FramesAndTakeTheirColourAlong) {
    CKeltoUnit& unit = Alive(0);
    CKeltoItem speed(nullptr, kBonusSpeedBoost);
    ASSERT_EQ(unit.ApplyPowerUp(&speed), 1u);
    unit.UpdateSpeedBoost();
    unit.UpdateSpeedBoost();
    EXPECT_FLOAT_EQ(unit.speedFactor, 1.3f);
    // With the two calls above this makes 1200. The boost ends on the last of them and gives its
    // colour back, but the speed factor begins to fall on the call after that, by 0.025 to 1.275.
    for (int32_t i = 0; i < 1198; ++i)
        unit.UpdateSpeedBoost();
    EXPECT_EQ(unit.IsBoostActive(kBonusSpeedBoost), 0u);
    EXPECT_EQ(unit.boostColorCount, 0);
    unit.UpdateSpeedBoost();
    EXPECT_FLOAT_EQ(unit.speedFactor, 1.275f);
}

TEST_F(KeltoUnitTest, AtMostThreeBoostColoursNoTwoAlikeAndARemovalKeepsTheOthersInOrder) {
    CKeltoUnit& unit = Alive(0);
    const Rgba red{1.0f, 0.0f, 0.0f, 1.0f}, green{0.0f, 1.0f, 0.0f, 1.0f}, blue{0.0f, 0.0f, 1.0f, 1.0f},
        white{1.0f, 1.0f, 1.0f, 1.0f};
    struct Step {
        const char* name;
        bool add;  // else remove
        Rgba colour;
        uint32_t answer;
        int32_t count;
    };
    // The rows build on one another. Red, green and blue fill the three places; taking green out
    // leaves red and blue, and white joins behind them, which gives the order checked after the
    // loop.
    const Step steps[] = {
        {"red", true, red, 1, 1},          {"red again", true, red, 0, 1},  {"green", true, green, 1, 2},
        {"blue", true, blue, 1, 3},        {"a fourth", true, white, 0, 3}, {"green goes", false, green, 1, 2},
        {"green is gone", false, green, 0, 2}, {"white fits now", true, white, 1, 3},
    };
    for (const Step& step : steps) {
        const uint32_t answer = step.add ? unit.AddBoostColor(step.colour) : unit.RemoveBoostColor(step.colour);
        EXPECT_EQ(answer, step.answer) << step.name;
        EXPECT_EQ(unit.boostColorCount, step.count) << step.name;
    }
    EXPECT_TRUE(unit.boostColors[0] == red);
    EXPECT_TRUE(unit.boostColors[1] == blue) << "the later records moved up";
    EXPECT_TRUE(unit.boostColors[2] == white);
    EXPECT_EQ(unit.HasBoostColor(green), 0u);
    // No speed boost is running here, so it is the full set of colours alone that blocks the item.
    EXPECT_EQ(unit.CanTakePowerUp(kBonusSpeedBoost), 0u) << "three colours are held";
}

TEST_F(KeltoUnitTest, AShellThatComesBackAtLevel0ComesBackSilently) {
    SoundProbe sounds;
    CKeltoUnit& unit = Alive(0);
    unit.shellLevel = 1;
    // A strength of 1 against level 1 is absorbed and leaves level 0, so what recharges is an
    // empty shell.
    ASSERT_EQ(unit.Hit(1), 1u);
    ASSERT_EQ(unit.shellLevel, 0);
    sounds.Clear();
    for (int32_t frame = 0; frame < 190; ++frame)
        Step(unit);
    EXPECT_EQ(unit.shellReady, 1u);
    EXPECT_FALSE(sounds.Started(16));
    EXPECT_EQ(unit.Hit(1), 1u);
    EXPECT_EQ(unit.dead, 1u) << "a ready shell of level 0 absorbs nothing of strength 1";
}

// --- Drone count and leash ------------------------------------------------

TEST_F(KeltoUnitTest, BonusZeroHolds70DronesTakingTheExcessFromReturnedRecordsFirst) {
    CKeltoUnit& unit = Alive(0);
    EXPECT_EQ(unit.GetDroneTarget(0), 70);
    // 73 drones and two returned records make 75 held places against a target of 70. The excess of
    // 5 takes both records and then the last three drones, 70 to 72, which turn stray but stay in
    // the list.
    unit.droneGroup->AddDrones(3, 0, 1);
    for (uint32_t expiry : {500u, 600u})
        unit.returnedDrones.Add(new uint32_t(expiry));
    unit.AdjustDroneCount();
    EXPECT_EQ(unit.returnedDrones.GetCount(), 0) << "both records go first";
    EXPECT_EQ(Count(unit, kDroneStray), 3) << "then drones from the end are lost";
    for (int32_t i = 70; i < 73; ++i)
        EXPECT_EQ(Drone(unit, i).state, kDroneStray) << i;

    // Too few: new drones, but the places of returned drones are held.
    CKeltoUnit& other = Alive(1);
    for (int32_t i = 0; i < 5; ++i)
        Drone(other, i).state = kDroneDead;
    // The purge brings the list down to 65. One returned record holds a place, so only 70 - 65 - 1
    // = 4 drones are added, which gives 69.
    other.droneGroup->PurgeDeadDrones();
    other.returnedDrones.Add(new uint32_t(1000));
    other.AdjustDroneCount();
    EXPECT_EQ(other.droneGroup->drones.GetCount(), 69);
    // The player's best count is 70, not the 73 that were in the list before the adjustment.
    EXPECT_EQ(Record(0).playWords[kBestDronesWord], 70u);
}

TEST_F(KeltoUnitTest, TheDroneTargetGrowsWithTheBonusTowards118) {
    CKeltoUnit& unit = Alive(0);
    unit.bonus = 0.0f;
    // The fraction is cut off, so 70.7 still gives 70. After very many steps the bonus settles at
    // its limit and the target with it at 118.
    EXPECT_EQ(unit.GetDroneTarget(1), 70);  // one step: bonus 1 gives 70.7
    EXPECT_EQ(unit.GetDroneTarget(10), 76);
    EXPECT_EQ(unit.GetDroneTarget(100000), 118);
    EXPECT_FLOAT_EQ(unit.SimulateBonusGrowth(0), 0.0f);
}

TEST_F(KeltoUnitTest, ALostDroneThatReachesTheBodyHoldsItsPlaceFor120FramesPlusItsBonus) {
    CKeltoUnit& unit = Alive(0);
    Play().frameNumber = 1000;
    CDrone& drone = Drone(unit, 0);
    drone.state = kDroneStray;
    // The drone's own bonus is added to the 120 frames, so the record runs out at 1000 + 120 + 30
    // = 1150. It is then cleared on the drone.
    drone.recovery = 30;
    drone.renderObject->position = Vec3Add(unit.body->position, {2.0f, 0.0f, 0.0f});
    unit.UpdateDroneLeash();
    EXPECT_EQ(drone.state, kDroneDead);
    EXPECT_EQ(drone.recovery, 0);
    ASSERT_EQ(unit.returnedDrones.GetCount(), 1);
    EXPECT_EQ(*unit.returnedDrones.Get<uint32_t>(0), 1150u);
    const uint32_t* record = unit.returnedDrones.Get<uint32_t>(0);
    // A record holds its place while the frame is below its value: it is kept at 1149 and let go
    // at 1150.
    Play().frameNumber = 1149;
    unit.PurgeReturnedDrones();
    EXPECT_EQ(unit.returnedDrones.GetCount(), 1);
    Play().frameNumber = 1150;
    unit.PurgeReturnedDrones();
    EXPECT_EQ(unit.returnedDrones.GetCount(), 0);

    // The next drone back takes the record let go of, with its own frame.
    CDrone& next = Drone(unit, 1);
    next.state = kDroneStray;
    next.renderObject->position = Vec3Add(unit.body->position, {0.0f, 2.0f, 0.0f});
    unit.UpdateDroneLeash();
    ASSERT_EQ(unit.returnedDrones.GetCount(), 1);
    // The same address shows that the record was kept for reuse rather than allocated again. Its
    // value must be written anew: 1150 + 120 + 0 = 1270, as this drone has no bonus.
    EXPECT_EQ(unit.returnedDrones.Get<uint32_t>(0), record);
    EXPECT_EQ(*unit.returnedDrones.Get<uint32_t>(0), 1270u);
}

TEST_F(KeltoUnitTest, DronesCountFramesBeyondTheRadiusAndStartAgainWithin) {
    struct Case {
        uint32_t state;
        float distance;
        int32_t before, after;
    };
    // The radius is set to 250. Active, idle and stray drones count up at 300 and drop to 0
    // inside; a parked drone is set to 0 even when it is outside.
    const Case cases[] = {
        {kDroneActive, 300.0f, 4, 5}, {kDroneActive, 100.0f, 4, 0}, {kDroneIdle, 300.0f, 0, 1},
        {kDroneStray, 300.0f, 7, 8},  {kDroneStray, 200.0f, 7, 0},  {kDroneParked, 300.0f, 9, 0},
    };
    CKeltoUnit& unit = Alive(0);
    unit.attractionRadius = 250.0f;
    for (const Case& c : cases) {
        // The same drone serves all rows, so state, counter and place are set afresh for each.
        CDrone& drone = Drone(unit, 0);
        drone.state = c.state;
        drone.outOfRange = c.before;
        drone.renderObject->position = Vec3Add(unit.body->position, {c.distance, 0.0f, 0.0f});
        unit.UpdateDroneLeash();
        EXPECT_EQ(drone.outOfRange, c.after) << c.state << " at " << c.distance;
    }
}

TEST_F(KeltoUnitTest, LostDronesComeHomeAlongCurvesTheSameWayEveryRunWithoutTheTable) {
    auto run = [this]() {
        // Seeded before the unit is made, so that draws taken while building it are repeated as
        // well.
        SeedRand(11);
        CKeltoUnit& unit = Alive(0);
        for (int32_t i = 0; i < 10; ++i) {
            CDrone& drone = Drone(unit, i);
            drone.state = kDroneStray;
            drone.renderObject->DisablePhysics();
            drone.renderObject->position = {150.0f + 5.0f * float(i), -80.0f, 0.0f};
            drone.renderObject->velocity = {2.0f, 1.0f, 0.0f};  // flying away at first
        }
        const uint32_t tableIndex = g_RandomTableIndex;
        int32_t home = 0;
        // The play state's frame number stands still in this loop, so no returned record can run
        // out and their number can go into the hash.
        for (int32_t frame = 0; frame < 400; ++frame) {
            unit.UpdateDroneLeash();
            home = Count(unit, kDroneDead);
        }
        EXPECT_EQ(g_RandomTableIndex, tableIndex) << "the steering draws nothing from the table";
        EXPECT_EQ(home, 10) << "every lost drone reached the body";
        const uint64_t hash = HashPositions(unit) ^ unit.returnedDrones.GetCount();
        state->units.RemoveAll();
        delete &unit;
        return hash;
    };
    EXPECT_EQ(run(), run());
}

TEST_F(KeltoUnitTest, PlaceAtScattersTheDronesFromTheGameplayGeneratorInListOrder) {
    auto place = [this](uint32_t seed) {
        CKeltoUnit& unit = Alive(0);
        // Seeded after the unit is made, so the draws of PlaceAt start from a known state whatever
        // building the unit used up.
        SeedRand(seed);
        const uint32_t tableIndex = g_RandomTableIndex;
        unit.PlaceAt({9000.0f, 40.0f, 0.0f});
        EXPECT_EQ(g_RandomTableIndex, tableIndex);
        EXPECT_EQ(unit.body->position.x, kWorldLimit) << "clamped to the world";
        for (int32_t i = 0; i < unit.droneGroup->drones.GetCount(); ++i) {
            const CGraphicObject& drone = *Drone(unit, i).renderObject;
            // The scatter is measured from the clamped place and not from the requested x of 9000;
            // drones placed around the latter would be far from their body.
            EXPECT_LE(std::fabs(drone.position.x - kWorldLimit), 2.5f);
            EXPECT_LE(std::fabs(drone.position.y - 40.0f), 2.5f);
            EXPECT_LE(std::fabs(drone.velocity.x), 0.05f);
        }
        const uint64_t hash = HashPositions(unit);
        state->units.RemoveAll();
        delete &unit;
        return hash;
    };
    const uint64_t first = place(5);
    EXPECT_EQ(place(5), first);
    // Another seed has to give another layout, or the equality above would also hold for a scatter
    // that ignores the generator.
    EXPECT_NE(place(6), first);
}

// --- Idle drift and activity ----------------------------------------------

TEST_F(KeltoUnitTest, AnIdleUnitLetsItsDronesDriftFrom121FramesAndMovingWakesThem) {
    CKeltoUnit& unit = Alive(0);
    for (int32_t i = 0; i < 120; ++i)
        unit.UpdateIdle();
    EXPECT_EQ(Count(unit, kDroneIdle), 0);
    // These are idle frames 121 to 180. At most one drone drifts off per frame, so 60 is the upper
    // limit, and four in five would give about 48.
    for (int32_t i = 0; i < 60; ++i)
        unit.UpdateIdle();
    EXPECT_GT(Count(unit, kDroneIdle), 30) << "four in five frames";
    EXPECT_LT(Count(unit, kDroneIdle), 61);

    unit.body->velocity = {2.0f, 0.0f, 0.0f};
    unit.steering = {0.5f, 0.0f, 0.0f};
    // UpdateIdle is called without the rest of the update, so the movement it looks for is
    // supplied by hand: the last position, the new one, a velocity and the stick.
    for (int32_t i = 0; i < 3; ++i) {
        unit.previousPosition = unit.body->position;
        unit.body->position.x += 1.0f;
        unit.UpdateIdle();
    }
    EXPECT_EQ(Count(unit, kDroneIdle), 0);
    EXPECT_EQ(unit.idleFrames, 0);

    Play().FindPlayer(0)->rules.droneInactivityAllowed = 0;
    unit.steering = {};
    for (int32_t i = 0; i < 200; ++i)
        unit.UpdateIdle();
    EXPECT_EQ(Count(unit, kDroneIdle), 0) << "not while the player's idle tracking is off";
}

TEST_F(KeltoUnitTest, MoreThanFourPressesIn300FramesMakeActivityHighAndItClimbsFor1000Frames) {
    CKeltoUnit& unit = Alive(0);
    // A press counts on the change from 0 to 1, so a frame with false is needed between two
    // presses.
    auto frame = [&unit](bool pressed) {
        unit.abilityActivity[kAbilityShoot] = pressed ? 1 : 0;
        unit.UpdateActivity();
    };
    for (int32_t press = 0; press < 4; ++press) {
        frame(true);
        frame(false);
    }
    EXPECT_EQ(unit.activityHigh, 0) << "four presses average 0.8";
    // The average is the number of presses divided by 5: four give 0.8 and the fifth gives 1.0,
    // which switches activity to high.
    frame(true);
    EXPECT_EQ(unit.activityHigh, 1);
    frame(true);  // held: no new edge
    EXPECT_FLOAT_EQ(unit.pressAverage, 1.0f);

    unit.activityValue = 0.0f;
    int32_t climbing = 0;
    // The value climbs by about 0.001 a frame, so it needs some 1000 frames. The cap of 2000 ends
    // the loop if it stops climbing, and the tolerance of 2 takes up the rounding.
    for (int32_t i = 0; i < 2000 && unit.activityValue < 1.0f; ++i) {
        // Presses every 50 frames keep six edges within the history.
        frame(i % 50 == 0);
        climbing++;
    }
    EXPECT_NEAR(climbing, 1000, 2);
    EXPECT_FLOAT_EQ(unit.activityLevel, 1.0f);

    // 300 frames without a press push out the whole history, so the average no longer supports
    // high activity.
    for (int32_t i = 0; i < 300; ++i)
        frame(false);
    EXPECT_EQ(unit.activityHigh, 0) << "the presses left the history";
}

TEST_F(KeltoUnitTest, ManyWallContactsClearThePressHistory) {
    CKeltoUnit& unit = Alive(0);
    for (int32_t i = 0; i < 6; ++i) {
        unit.abilityActivity[kAbilityDash] = 1;
        unit.UpdateActivity();
        unit.abilityActivity[kAbilityDash] = 0;
        unit.UpdateActivity();
    }
    ASSERT_EQ(unit.activityHigh, 1);
    // 70 drones allow an average of 30: 16 frames of 10 contacts make 32.
    for (int32_t i = 0; i < 16; ++i) {
        // The count is set again for each frame and cut to 10. Fifteen such frames give 150 / 5 =
        // 30, which is just allowed; the sixteenth gives 32 and wipes the press history.
        unit.contactCount = 25;  // counted as 10
        unit.UpdateActivity();
    }
    EXPECT_EQ(unit.contactHistory[0], 10);
    EXPECT_EQ(unit.activityHigh, 0);
    EXPECT_EQ(unit.pressAverage, 0.0f);
}

// --- Dying and warp -------------------------------------------------------

TEST_F(KeltoUnitTest, AWarpLeavesOver45FramesAndArrivesOver30WithTheSameSwarm) {
    CKeltoUnit& unit = Alive(0);
    Step(unit);
    const int32_t drones = unit.droneGroup->drones.GetCount();
    unit.WarpTo({400.0f, -200.0f, 0.0f});
    // A warp shares the dying state with a withdrawal, so the unit does not count as alive on the
    // way although it is not dead.
    EXPECT_EQ(unit.state, kUnitDying);
    EXPECT_EQ(unit.IsAlive(), 0u);
    int32_t leaving = 0, arriving = 0;
    for (int32_t i = 0; i < 200 && unit.IsWarping(); ++i) {
        // The phase is read after the update, so the 45th step counts as arriving. The step that
        // ends the warp is counted there too, which makes 44 + 31 = 75 steps, the sum of 45 and
        // 30.
        Step(unit);
        (unit.warpState == kWarpLeaving ? leaving : arriving)++;
        EXPECT_EQ(unit.body->velocity.x, 0.0f);
    }
    EXPECT_EQ(leaving, 44) << "the 45th frame already arrives";
    EXPECT_EQ(arriving, 31) << "30 frames of arrival; the warp ends on the next";
    // One more update brings the unit from the end of the warp back to the alive state.
    Step(unit);
    EXPECT_EQ(unit.state, kUnitAlive);
    EXPECT_EQ(unit.body->position.x, 400.0f);
    EXPECT_EQ(unit.droneGroup->drones.GetCount(), drones) << "the arrival adds no second swarm";
    EXPECT_EQ(Count(unit, kDroneParked), 0);
}

TEST_F(KeltoUnitTest, WithdrawDiesOutAndTheUnitIsGone) {
    CKeltoUnit& unit = Alive(0);
    unit.Withdraw();
    for (int32_t i = 0; i < 45; ++i)
        Step(unit);
    EXPECT_EQ(unit.state, kUnitGone);
    EXPECT_EQ(unit.body->visible, 0u);
    // The drones are parked and not killed, and the unit is gone without being dead, which sets a
    // withdrawal apart from a death.
    EXPECT_EQ(Count(unit, kDroneParked), unit.droneGroup->drones.GetCount());
    EXPECT_EQ(unit.dead, 0u);
}

// --- Whole frames ---------------------------------------------------------

TEST_F(KeltoUnitTest, TwoRunsWithTheSameInputMoveUnitAndSwarmAlike) {
    auto run = [this]() {
        SeedRand(3);
        // Each run on a fresh geometry, as a level load makes one: its flash list starts empty.
        delete state->levelGeometry;
        state->levelGeometry = new CLevelGeometry(1);
        CKeltoUnit& unit = Spawning(0, {10.0f, 20.0f, 0.0f});
        NX_CKeltoPhysics physicsStep(engine->objectList, state.get());
        for (int32_t frame = 0; frame < 400; ++frame) {
            NextFrame();
            // The input repeats every 200 frames: 100 frames right at 0.8, then 100 frames down at
            // 0.6, with a dash press every 37 frames. Input, movement, dashes and physics thus all
            // feed the hash.
            Axis(0, frame % 200 < 100 ? kAxisHorizontalAbove : kAxisVerticalBelow, frame % 200 < 100 ? 800 : -600);
            if (frame % 37 == 0)
                Button(0, kButtonDash);
            // The order is the same in both runs: new frame, input, play counter, unit update,
            // then physics. The physics step comes last so that it moves the body with the
            // velocity just set.
            Play().frameNumber++;
            unit.Update();
            physicsStep.Step();
        }
        EXPECT_EQ(unit.state, kUnitAlive);
        // Confirms that the unit left its start of x 10, since two runs that stood still would
        // match as well.
        EXPECT_GT(unit.body->position.x, 10.0f);
        const uint64_t hash = HashPositions(unit);
        state->units.RemoveAll();
        delete &unit;
        return hash;
    };
    EXPECT_EQ(run(), run());
}
