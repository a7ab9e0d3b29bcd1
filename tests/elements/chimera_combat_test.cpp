// Configurable enemies in combat: shoot sequences, spreads, spawns,
// shields, auras, morphs, explosions, events and the "Defeated" rules.
#include <gtest/gtest.h>

#include <array>
#include <cmath>
#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include "elements/chimera.h"
#include "elements/element_ability.h"
#include "elements/spawner.h"
#include "engine/core/memory_manager.h"
#include "engine/core/random.h"
#include "engine/maths/angle.h"
#include "game/projectile.h"
#include "game/sound_manager.h"
#include "game/sound_table.h"
#include "script/game/game_script_module.h"
#include "tests/elements/chimera_fixture.h"
#include "tests/elements/hull_fixture.h"
#include "tests/game/recording_sound_game.h"

namespace {

// About 0.0031 radians or 0.18 degrees, which is tiny beside the 22.5 degree step of the tightest
// fan tested, so a shot can't pass for its neighbour.
constexpr float kJitter = kTwoPi / 2000.0f;  // half the shot's random offset
// The recorder counts by slot, not by sound id, so the id is translated once here and every count
// of shot sounds uses the slot.
const int32_t kShotSlot = kSoundIdSlots[42];

// With baseDirection 1 a shot leaves along the enemy's heading plus angle, here 0, so the expected
// angles depend on heading and spread alone. Fields not set here keep the values of
// DefaultShootStyle.
CShootStyle ProjectileStyle(uint8_t count, float spread) {
    CShootStyle style = DefaultShootStyle();
    style.count = count;
    style.spread = spread;
    style.angle = 0.0f;
    style.baseDirection = 1;
    return style;
}

// Builds on the projectile style and so inherits its count of 1; tests that want more spawns raise
// it afterwards. The spawn's preset is given by name, so a name without a preset can be tested
// too.
CShootStyle SpawnStyle(const char* preset) {
    CShootStyle style = ProjectileStyle(1, 0.0f);
    style.kind = kShotKindSpawn;
    std::memset(style.preset, 0, sizeof style.preset);
    std::strncpy(style.preset, preset, sizeof style.preset);
    style.spawnSilently = 0;
    return style;
}

// Measured from the velocity, so it is the direction of flight with the random offset already in
// it. Compare it within kJitter, not for equality.
float ShotAngle(const CProjectile& shot) { return Angle2D(shot.velocity.x, shot.velocity.y); }

// Most tests here call one step of the enemy by hand, such as FireShootStyle, Execute or
// UpdateShield, instead of running whole game ticks. Results are then read from the state's lists
// and from the recorded sounds.
class ChimeraCombatTest : public ChimeraTest {
protected:
    // Shots get a random offset, so the random table is filled before a test can fire one. No
    // enemy is ever handed the sound manager: creating it is enough for soundGame to record the
    // shots.
    void SetUp() override {
        ChimeraTest::SetUp();
        FillRandomTable();
        sounds = std::make_unique<CSoundManager>(soundGame);
    }
    // Undoes SetUp in reverse order: the manager goes first, while the base fixture's objects
    // still exist.
    void TearDown() override {
        sounds.reset();
        ChimeraTest::TearDown();
    }

    // A placed, active enemy of a preset whose holder has the styles.
    CEnChimera& Armed(CPreset& preset, std::initializer_list<CShootStyle> styles, Vec3 at = {}) {
        // The styles go into the preset's holder before ApplyPreset runs, because applying the
        // preset is what gives them to the enemy. List position is the style index, so the first
        // style is fired with FireShootStyle(0, ...).
        CEnChimera& holder = HolderOf(preset);
        int32_t k = 0;
        for (const CShootStyle& style : styles)
            *holder.shootStyles[k++] = style;
        CEnChimera& enemy = Place(at);
        enemy.ApplyPreset(&preset);
        // An enemy with spawned at 0 doesn't fire, so without this line the shooting tests would
        // see no shots.
        enemy.spawned = 2;
        enemy.heading = 0.0f;
        return enemy;
    }
    // A rule set on the element directly (its preset's rules are copies).
    static CChimeraRule& Direct(CEnChimera& enemy, int32_t k, int32_t condition, int32_t action) {
        // The old rule is deleted before its slot is reused, and deleting an empty slot does no
        // harm. The returned reference dies when the slot is replaced, which a morph also does, so
        // tests call Direct again after one.
        delete enemy.rules[k];
        enemy.rules[k] = new CChimeraRule(&enemy);
        enemy.rules[k]->SetCondition(condition);
        enemy.rules[k]->SetAction(action);
        return *enemy.rules[k];
    }
    // Each triple is style index, delay and repeats, written from slot 0 upward. Later slots keep
    // what the new rule gave them. Ammunition 0 means unlimited, and reload 0 lets the rule fire
    // on its first run.
    static void SetSlots(CChimeraRule& rule, std::initializer_list<std::array<int32_t, 3>> slots, int32_t ammunition,
                         int32_t reload) {
        ChimeraShootAction& shoot = rule.actionData.shoot;
        int32_t s = 0;
        for (const auto& [style, delay, repeats] : slots) {
            shoot.styles[s] = style;
            shoot.delays[s] = delay;
            shoot.repeats[s] = repeats;
            ++s;
        }
        shoot.ammunition = ammunition;
        shoot.reloadDuration = reload;
    }
    // The list holds plain pointers, so the shots are deleted one by one and the list is emptied
    // afterwards to leave no dangling entries.
    void ClearShots() {
        for (int32_t i = 0; i < state->projectiles.GetCount(); ++i)
            delete state->projectiles.Get<CProjectile>(i);
        state->projectiles.RemoveAll();
    }
    int32_t Shots() const { return state->projectiles.GetCount(); }
    const CProjectile& Shot(int32_t i) const { return *state->projectiles.Get<CProjectile>(i); }

    // Declared before sounds so that it is destroyed after it: the manager is built on this object
    // and must not outlive it.
    RecordingSoundGame soundGame;
    std::unique_ptr<CSoundManager> sounds;
};

TEST_F(ChimeraCombatTest, TheShootSequenceKeepsItsTimeline) {
    // Style A fires one shot, style B two, so each run's new shots tell them apart.
    CEnChimera& enemy = Armed(AddPreset("Turret"), {ProjectileStyle(1, 0.0f), ProjectileStyle(2, 0.5f)});
    CChimeraRule& rule = Direct(enemy, 0, kConditionAlways, kActionShoot);
    // Slot 0 fires style A three times with delay 10, slot 1 fires style B once with delay 0. The
    // ammunition of 2 counts passes through the sequence, not shots: eight shots are fired before
    // the second reload.
    SetSlots(rule, {{0, 10, 3}, {1, 0, 1}}, 2, 100);
    std::string fired;
    // 270 runs cover the first reload, both passes and the shot after the second reload. The next
    // A would come at run 277, beyond the end.
    for (int32_t run = 1; run <= 270; ++run) {
        const int32_t before = Shots();
        const uint32_t answer = rule.Execute(0);
        const int32_t made = Shots() - before;
        if (made)
            fired += std::to_string(run) + (made == 1 ? "A " : made == 2 ? "B " : "? ");
        // Runs 1 to 100 are the initial reload, and runs 167 to 266 are the one after the last A
        // at 166. The rule answers 0 throughout both waits.
        if (run <= 100 || (run >= 167 && run <= 266)) {
            EXPECT_EQ(answer, 0u) << "run " << run << " waits for the reload";
        }
    }
    // A delay of 10 puts the first A ten runs after B (101 to 111), but repeats come eleven apart
    // (111, 122, 133). With delay 0, B follows on the very next run, 134. The last A at 166 plus
    // 100 waiting runs gives 267.
    EXPECT_EQ(fired, "101B 111A 122A 133A 134B 144A 155A 166A 267B ");
    ASSERT_NE(rule.shootState, nullptr);
    EXPECT_EQ(rule.shootState->ammunitionLeft, 2) << "refilled at run 267";

    // A condition that does not hold fires nothing but still answers 1.
    CChimeraRule& never = Direct(enemy, 1, kConditionNone, kActionShoot);
    SetSlots(never, {{0, 0, 1}}, 0, 0);
    const int32_t before = Shots();
    EXPECT_EQ(never.Execute(0), 1u);
    EXPECT_EQ(Shots(), before);
    // The shoot state exists even though nothing was fired, and ammunition 0 is stored in it as
    // -1.
    EXPECT_EQ(never.shootState->ammunitionLeft, -1) << "unlimited";
}

// A full circle is divided by the count, since its first and last shot would otherwise coincide:
// 360 / 5 = 72 degrees. A narrower fan is divided by count - 1 and centred on the base: 90 / 4 =
// 22.5 degrees, from +45 to -45. A single shot ignores the spread.
TEST_F(ChimeraCombatTest, SpreadsFanOutFromTheBaseAngle) {
    const struct {
        uint8_t count;
        float spread;
        float base;  // heading + style angle
        std::vector<float> degrees;
    } table[] = {
        {5, kTwoPi, 0.0f, {0.0f, -72.0f, -144.0f, -216.0f, -288.0f}},
        {5, kTwoPi / 4.0f, 0.0f, {45.0f, 22.5f, 0.0f, -22.5f, -45.0f}},
        {2, 1.0f, 1.0f, {1.0f * 57.29578f + 28.64789f, 1.0f * 57.29578f - 28.64789f}},
        {1, kTwoPi, 2.0f, {2.0f * 57.29578f}},
    };
    for (const auto& row : table) {
        // The enemies of earlier rows stay in the state, but their shots must go, or the count and
        // the indices below would include them.
        ClearShots();
        CEnChimera& enemy = Armed(AddPreset(("Fan" + std::to_string(row.count)).c_str()),
                                  {ProjectileStyle(row.count, row.spread)});
        enemy.heading = row.base;
        enemy.FireShootStyle(0, 1);
        ASSERT_EQ(Shots(), int32_t(row.degrees.size()));
        // AngleDifference compares directions across the wrap, so an expected -288 degrees matches
        // a shot measured at 72.
        for (int32_t i = 0; i < Shots(); ++i)
            EXPECT_NEAR(AngleDifference(ShotAngle(Shot(i)), row.degrees[size_t(i)] / 57.29578f), 0.0f, kJitter)
                << int(row.count) << " shots, shot " << i;
    }
}

TEST_F(ChimeraCombatTest, ShotsTakeTheirStyleAndAimAtTheNearestUnit) {
    CShootStyle style = ProjectileStyle(1, 0.0f);
    // With baseDirection 0 the shot aims at a unit and falls back on the heading when there is
    // none. The style's angle of 0.5 is added in both cases.
    style.baseDirection = 0;
    style.angle = 0.5f;
    style.seeksPlayer = 1;
    style.projectileKind = 1;
    CEnChimera& enemy = Armed(AddPreset("Seeker"), {style});
    enemy.FireShootStyle(0, 1);
    ASSERT_EQ(Shots(), 1) << "no unit: the heading";
    EXPECT_NEAR(ShotAngle(Shot(0)), 0.5f, kJitter);
    // The unit stands straight along +y from the enemy at the origin, so the aim is a quarter
    // turn, 1.5708, before the style's 0.5 is added.
    AddUnit({0.0f, 300.0f, 0.0f});
    enemy.FireShootStyle(0, 1);
    ASSERT_EQ(Shots(), 2);
    const CProjectile& shot = Shot(1);
    EXPECT_NEAR(ShotAngle(shot), 1.5707964f + 0.5f, kJitter);
    // The style's projectileKind and the projectile's kind are numbered differently: 1 in the
    // style becomes 4 on the shot.
    EXPECT_EQ(shot.kind, 4);
    EXPECT_EQ(shot.turnRate, style.turnSpeed) << "it seeks";
    EXPECT_EQ(shot.life, style.lifetime);
    EXPECT_EQ(shot.size, style.size);
    EXPECT_EQ(shot.value, enemy.presetId);
    EXPECT_NEAR(FastLength2D(shot.position.x, shot.position.y), enemy.graphic->scale.x, 0.01f) << "from its edge";
    EXPECT_EQ(soundGame.Count(kShotSlot), 2) << "once per firing";

    enemy.spawned = 0;
    enemy.FireShootStyle(0, 1);
    EXPECT_EQ(Shots(), 2) << "only while active";
}

TEST_F(ChimeraCombatTest, SpawnsAreMadeBesideTheEnemyOrOnTheUnit) {
    MakePlaystate();  // spawners are found through the play state
    CPreset& bug = AddPreset("Bug");
    CShootStyle beside = SpawnStyle("Bug");
    CShootStyle onPlayer = SpawnStyle("Bug");
    onPlayer.location = 1;
    onPlayer.count = 2;
    CShootStyle silent = SpawnStyle("Bug");
    silent.spawnSilently = 1;
    // Points alone are not enough: the spawn keeps them here because it is also fired with 0 as
    // second argument, as an explosion does. The calls with 1 are ordinary shots.
    silent.awardPoints = 1;
    CShootStyle missing = SpawnStyle("Nowhere");
    CEnChimera& enemy = Armed(AddPreset("Mother"), {beside, onPlayer, silent, missing}, {100.0f, 0.0f, 0.0f});
    auto* spawner = new CEnSpawner(nullptr, state->NextElementId(), {}, "");
    state->AddElement(spawner, 0);
    enemy.spawnerId = spawner->elementId;
    // Taken after the enemy and the spawner are in the list, so placed is also the index of the
    // first spawn.
    const int32_t placed = state->elements.GetCount();

    enemy.FireShootStyle(0, 1);
    ASSERT_EQ(state->elements.GetCount(), placed + 1);
    auto* made = state->elements.Get<CEnChimera>(placed);
    EXPECT_EQ(made->presetId, uint32_t(bug.id));
    // The enemy's x of 100, its own size 9 and the spawn's size 9 add up to 118, so the two touch
    // without overlapping. Heading 0 puts the spawn on the +x side.
    EXPECT_NEAR(made->graphic->position.x, 100.0f + 9.0f + 9.0f, 0.05f) << "beside it, ahead";
    EXPECT_EQ(made->pointValue, 0u) << "a shot carries no points";
    EXPECT_EQ(made->multiplierCount, 0u);
    // The spawn inherits its maker's spawner and is counted there as alive, so a spawner isn't
    // finished while such offspring live.
    EXPECT_EQ(made->spawnerId, spawner->elementId);
    EXPECT_TRUE(spawner->HasAlive());

    enemy.FireShootStyle(1, 1);
    EXPECT_EQ(state->elements.GetCount(), placed + 1) << "no living unit, nothing on it";
    AddUnit({-50.0f, 40.0f, 0.0f});
    enemy.FireShootStyle(1, 1);
    // The style's count of 2 makes two elements at once. The unit itself isn't in this list, so
    // the total rises from placed + 1 to placed + 3.
    ASSERT_EQ(state->elements.GetCount(), placed + 3);
    EXPECT_EQ(state->elements.Get<CEnemy>(placed + 2)->graphic->position.x, -50.0f);

    enemy.FireShootStyle(2, 0);
    ASSERT_EQ(state->elements.GetCount(), placed + 4);
    const CEnemy& grown = *state->elements.Get<CEnemy>(placed + 3);
    EXPECT_EQ(grown.pointValue, 10u) << "an explosion's spawn with points keeps them";
    // A silent spawn has no spawn animation: it starts at scale 0.01, grows towards its normal
    // size of 9 and has an invincibility timer of 20 meanwhile.
    EXPECT_EQ(grown.invincibilityTimer, 20);
    EXPECT_EQ(grown.graphic->scale.x, 0.01f);
    EXPECT_EQ(grown.targetSize, 9.0f);
    EXPECT_EQ(grown.spawnAnimation, nullptr);

    enemy.FireShootStyle(3, 1);
    EXPECT_EQ(state->elements.GetCount(), placed + 4) << "a missing preset makes nothing";
    EXPECT_EQ(soundGame.Count(kShotSlot), 0) << "spawns are silent";
}

TEST_F(ChimeraCombatTest, FullListsRefuseAndLeakNothing) {
    CEnChimera& enemy = Armed(AddPreset("Full"), {ProjectileStyle(3, 1.0f), SpawnStyle("Full")});
    // Filled only after Armed has placed the firing enemy, which needs a place in the list itself.
    while (state->elements.GetCount() < kMaxElements)
        Place();
    // Style 1 is the spawn. It is tried before the projectile list is filled, so each refusal is
    // caused by one full list alone.
    enemy.FireShootStyle(1, 1);
    EXPECT_EQ(state->elements.GetCount(), kMaxElements);
    for (int32_t i = 0; i < kMaxProjectiles; ++i) {
        const float white[4] = {1, 1, 1, 1};
        state->projectiles.Add(new CProjectile(nullptr, white, 3.0f, {}, {}, 0.0f, 0, "", 0));
    }
    enemy.FireShootStyle(0, 1);
    EXPECT_EQ(Shots(), kMaxProjectiles);
    EXPECT_EQ(soundGame.Count(kShotSlot), 0) << "nothing was fired";
}

// A spawn the full list refuses was counted by the spawner first: it must
// count down again, or "All Spawns Killed" never holds.
TEST_F(ChimeraCombatTest, ASpawnTheFullListRefusesIsReleasedFromItsSpawner) {
    MakePlaystate();
    CEnChimera& enemy = Armed(AddPreset("Mother"), {SpawnStyle("Mother")});
    auto* spawner = new CEnSpawner(nullptr, state->NextElementId(), {}, "");
    state->AddElement(spawner, 0);
    enemy.spawnerId = spawner->elementId;
    spawner->OnSpawnAssigned();  // the enemy itself is one of its spawns
    while (state->elements.GetCount() < kMaxElements)
        Place();

    enemy.FireShootStyle(0, 1);
    EXPECT_EQ(state->elements.GetCount(), kMaxElements) << "refused";
    // The count goes from 1 to 2 when the spawn is assigned and back to 1 when the list refuses
    // it. Left at 2, the spawner would still have one alive after the enemy's release below.
    EXPECT_EQ(spawner->alive, 1u) << "only the enemy is out";
    enemy.dead = 1;
    state->ReleaseFromSpawner(&enemy);
    EXPECT_FALSE(spawner->HasAlive());
    EXPECT_TRUE(spawner->IsAllKilled());
}

TEST_F(ChimeraCombatTest, ShieldsLastTheirDurationOrUntilDeath) {
    CEnChimera& enemy = Armed(AddPreset("Guard"), {});
    CChimeraRule& shield = Direct(enemy, 0, kConditionTicks, kActionShield);
    shield.conditionData.ticks = {1, 1, 1000};  // holds once
    // Five ticks, and the 1 also sets kEnemyFlagKillsDronesShielded for as long as the shield is
    // up.
    shield.actionData.shield = {5, 1};
    std::string invincible;
    for (int32_t tick = 1; tick <= 7; ++tick) {
        // Cleared by hand before each update, so a 1 in the string can only come from this tick's
        // UpdateShield.
        enemy.invincibleNow = 0;
        enemy.UpdateShield();
        invincible += enemy.invincibleNow ? "1" : "0";
        if (tick == 3) {
            EXPECT_NE(enemy.flags & kEnemyFlagKillsDronesShielded, 0u);
        }
    }
    EXPECT_EQ(invincible, "1111100");
    EXPECT_EQ(enemy.flags & kEnemyFlagKillsDronesShielded, 0u) << "cleared with the shield";

    shield.conditionData.ticks = {1, 1, 1000};
    // The same rule is used again, so its counter goes back to 0 to let the condition hold once
    // more.
    shield.counter = 0;
    // Duration 0 means a shield without end, kept as shieldTicks -1. The 0 in second place leaves
    // the drone flag out.
    shield.actionData.shield = {0, 0};
    for (int32_t tick = 1; tick <= 500; ++tick) {
        enemy.invincibleNow = 0;
        enemy.UpdateShield();
        ASSERT_EQ(enemy.invincibleNow, 1u) << "tick " << tick;
    }
    EXPECT_EQ(enemy.shieldTicks, -1);
    EXPECT_EQ(enemy.Hit(), 0u);
    EXPECT_EQ(enemy.dead, 0u);
}

TEST_F(ChimeraCombatTest, AnAuraShieldsItsCompanionsUntilItsTimeIsOut) {
    CEnChimera& escort = Armed(AddPreset("Escort"), {});
    CEnChimera& near = Place({50.0f, 0.0f, 0.0f});
    CEnChimera& far = Place({400.0f, 0.0f, 0.0f});
    CChimeraRule& aura = Direct(escort, 0, kConditionTicks, kActionAura);
    aura.conditionData.ticks = {1, 1, 1000};
    // Duration 3 and radius 100, so the companion at distance 50 is covered and the one at 400 is
    // not.
    aura.actionData.aura = {3, 100.0f};
    std::string protectedTicks;
    for (int32_t tick = 1; tick <= 5; ++tick) {
        // StepAura protects with an aura that already exists, and UpdateAura makes it. In this
        // order tick 1 protects nobody, ticks 2 to 4 do, and by tick 5 the three frames are used
        // up.
        escort.StepAura();
        protectedTicks += near.oneFrameInvincibility ? "1" : "0";
        EXPECT_EQ(far.oneFrameInvincibility, 0u);
        near.oneFrameInvincibility = 0;
        escort.UpdateAura();
    }
    EXPECT_EQ(protectedTicks, "0111" "0") << "made on the first update, stepped before the next ones";
    EXPECT_EQ(escort.aura, nullptr) << "deleted once its time is out";

    CChimeraRule& none = Direct(escort, 1, kConditionAlways, kActionAura);
    none.actionData.aura = {0, 0.0f};
    EXPECT_EQ(none.Execute(0), 1u);
    EXPECT_EQ(escort.aura, nullptr) << "radius 0 makes none";
    none.actionData.aura = {0, 80.0f};
    none.Execute(0);
    ASSERT_NE(escort.aura, nullptr);
    EXPECT_EQ(escort.aura->framesLeft, uint32_t(-1)) << "duration 0: unlimited";
}

TEST_F(ChimeraCombatTest, MorphsKeepHeadingAndEaseSizeAndColour) {
    CPreset& blue = AddPreset("Blue");
    CPreset& red = AddPreset("Red");
    CPreset& twin = AddPreset("Twin");
    HolderOf(blue).SetColourIndex(32);
    HolderOf(twin).SetColourIndex(32);
    HolderOf(red).SetColourIndex(0);
    // The other presets keep the default size of 9, so only the change to Red alters the size.
    Set(HolderOf(red), 7, 14.0f);  // size
    CEnChimera& enemy = Armed(blue, {});
    ASSERT_EQ(enemy.colour, HolderOf(blue).colour);
    enemy.heading = 1.0f;

    CChimeraRule& morph = Direct(enemy, 0, kConditionAlways, kActionMorph);
    std::strncpy(morph.actionData.morph.preset, "Twin", kRuleNameSize);
    // Execute only notes the target in pendingMorph. PostUpdate carries out the change, so the
    // rule isn't replaced while it is still running.
    EXPECT_EQ(morph.Execute(0), 1u);
    EXPECT_EQ(enemy.pendingMorph, &twin);
    enemy.PostUpdate();
    EXPECT_EQ(enemy.presetId, uint32_t(twin.id));
    EXPECT_EQ(enemy.targetSize, -1.0f) << "same size";
    EXPECT_EQ(enemy.fadingColour, 0u) << "same colour";
    EXPECT_EQ(enemy.heading, 1.0f);

    // The preset's rules replaced the element's.
    CChimeraRule& again = Direct(enemy, 0, kConditionAlways, kActionMorph);
    std::strncpy(again.actionData.morph.preset, "Gone", kRuleNameSize);
    again.Execute(0);
    EXPECT_EQ(enemy.pendingMorph, nullptr) << "a missing preset is no morph";

    // Both colours are copied before PostUpdate, since the fade changes enemy.colour and the
    // checks need its starting point.
    const Rgba from = enemy.colour;
    const Rgba to = HolderOf(red).colour;
    enemy.pendingMorph = &red;
    // Stands for a shield that lasts until death, to show that a morph ends even that one.
    enemy.shieldTicks = -1;
    enemy.PostUpdate();
    EXPECT_EQ(enemy.presetId, uint32_t(red.id));
    EXPECT_EQ(enemy.heading, 1.0f);
    EXPECT_EQ(enemy.graphic->scale.x, 9.0f) << "grows from the old size";
    EXPECT_EQ(enemy.targetSize, 14.0f);
    EXPECT_EQ(enemy.shieldTicks, 0);
    EXPECT_EQ(enemy.colour, from);
    int32_t ticks = 0;
    while (enemy.fadingColour && ticks < 1000) {
        enemy.FadeColour();
        if (++ticks == 1) {
            // Each tick keeps nine tenths of the colour and takes one tenth of the target: from
            // 1.0 towards 0.0 the first step gives 0.9. Such steps alone only approach the target,
            // yet the fade must end exactly on it.
            EXPECT_FLOAT_EQ(enemy.colour.r, (9.0f * from.r + to.r) / 10.0f);
        }
    }
    EXPECT_GT(ticks, 5) << "a fade over several ticks";
    EXPECT_EQ(enemy.colour, to);

    // A preset of another element type is dropped.
    auto* other = new CPreset(state->NewPresetId(), kElementSpawner, "Other", 0);
    state->AddPreset(other, 0);
    enemy.pendingMorph = other;
    enemy.PostUpdate();
    EXPECT_EQ(enemy.presetId, uint32_t(red.id));
}

TEST_F(ChimeraCombatTest, AnExplosionFiresEveryListedStyleAndKills) {
    CEnChimera& enemy = Armed(AddPreset("Bomb"), {ProjectileStyle(4, kTwoPi), ProjectileStyle(2, 1.0f)});
    CChimeraRule& explode = Direct(enemy, 0, kConditionNone, kActionExplode);
    // Only two entries are set. The total of 4 + 2 = 6 shots below also shows that the unset
    // entries fire nothing.
    explode.actionData.explode.styles[0] = 0;
    explode.actionData.explode.styles[1] = 1;
    // An explosion whose condition fails answers 0, unlike a shoot rule, which answers 1 in that
    // case.
    EXPECT_EQ(explode.Execute(0), 0u);
    EXPECT_EQ(enemy.dead, 0u);
    explode.SetCondition(kConditionAlways);
    EXPECT_EQ(explode.Execute(0), 1u);
    EXPECT_EQ(Shots(), 6);
    EXPECT_EQ(enemy.dead, 1u);
    EXPECT_EQ(enemy.classState, kLeaveKilled);
}

TEST_F(ChimeraCombatTest, EventsAndDefeatedRulesReachTheGameModule) {
    // Declared first because the events and the state's segments come from this pool, so both must
    // be gone before it is destroyed at the end of the test.
    CMemoryManager pool(64, size_t(1) << 20, PoolUse::Gameplay);  // the events
    game->gameModule = new CGameScriptModule(&scripts);
    CEnChimera& enemy = Armed(AddPreset("Guardian"), {ProjectileStyle(1, 0.0f)});
    CChimeraRule& event = Direct(enemy, 0, kConditionAlways, kActionEvent);
    std::strncpy(event.actionData.event.identifier, "alive", kRuleTextSize);
    CChimeraRule& first = Direct(enemy, 1, kConditionDefeated, kActionEvent);
    std::strncpy(first.actionData.event.identifier, "first", kRuleTextSize);
    CChimeraRule& shoot = Direct(enemy, 2, kConditionDefeated, kActionShoot);
    SetSlots(shoot, {{0, 0, 1}}, 0, 0);
    CChimeraRule& second = Direct(enemy, 3, kConditionDefeated, kActionEvent);
    std::strncpy(second.actionData.event.identifier, "second", kRuleTextSize);

    // The three rules with kConditionDefeated are skipped here although the enemy is active; only
    // the "alive" event is posted.
    EXPECT_EQ(enemy.RunEventRules(), 1u) << "the defeated rules wait";
    ASSERT_EQ(game->gameModule->GetEventCount(), 1);
    const CGameEvent& posted = *game->gameModule->GetEventAt(0);
    EXPECT_STREQ(posted.name, "\"enemyAction\"");
    EXPECT_STREQ(posted.values[0], "\"alive\"");
    EXPECT_STREQ(posted.keys[1], "\"enemyName\"");
    EXPECT_STREQ(posted.values[1], "\"\"") << "an unnamed enemy";
    EXPECT_STREQ(posted.values[2], "\"Guardian\"");
    EXPECT_STREQ(posted.values[3], "\"0.00, 0.00\"");

    enemy.dead = 1;
    enemy.LateUpdate();
    EXPECT_EQ(game->gameModule->GetEventCount(), 1) << "not killed by a hit: no defeated rule";
    EXPECT_EQ(Shots(), 0);
    // Death alone isn't enough: LateUpdate runs the defeated rules only when this flag says that a
    // hit killed the enemy.
    enemy.flags |= kEnemyFlagKilledByHit;
    enemy.LateUpdate();
    // One earlier event plus two new ones, in slot order. The "alive" rule isn't run again,
    // although its condition always holds.
    ASSERT_EQ(game->gameModule->GetEventCount(), 3);
    EXPECT_STREQ(game->gameModule->GetEventAt(1)->values[0], "\"first\"");
    EXPECT_STREQ(game->gameModule->GetEventAt(2)->values[0], "\"second\"");
    EXPECT_EQ(Shots(), 1) << "a shoot with reload 0 fires at once";
    // Cleanup order matters: events first, then the module, then the pointer, so that the
    // fixture's teardown finds no freed module.
    game->gameModule->ClearGameEvents();
    delete game->gameModule;
    game->gameModule = nullptr;
    state.reset();  // its segments come from the pool
}

class ChimeraCombatWallsTest : public HullTest {};

// Two firings with opposite headings share one setup, so the wall is the only reason for the first
// one's silence.
TEST_F(ChimeraCombatWallsTest, AShotAgainstAnAdjacentWallFiresNothing) {
    RecordingSoundGame soundGame;
    CSoundManager sounds(soundGame);
    CHull* wall = MakeHull(1, {{12, -100}, {60, -100}, {60, 100}, {12, 100}});
    // Collision is switched on before the geometry is built and the level rebuilt, so the wall is
    // solid by the time the enemy fires.
    Set(*wall, kHullPropertyCollision, 1.0f);
    wall->BuildGeometry();
    wall->Rebuild();
    auto* enemy = new CEnChimera(nullptr, 1, {0.0f, 0.0f, 0.0f}, "", nullptr, 1);
    level->AddElement(enemy, 0);
    // This enemy has no preset to copy from, so it needs its own holder data before shootStyles[0]
    // can be written.
    enemy->MakePresetHolder();
    *enemy->shootStyles[0] = ProjectileStyle(1, 0.0f);
    enemy->spawned = 2;
    enemy->heading = 0.0f;  // toward the wall 12 away: size 9 + 5 reaches it
    enemy->FireShootStyle(0, 1);
    EXPECT_EQ(level->projectiles.GetCount(), 0);
    EXPECT_EQ(soundGame.Count(kShotSlot), 0);
    // Half a turn away from the wall the same style fires normally, and both counts go from 0 to
    // 1.
    enemy->heading = 3.1415927f;
    enemy->FireShootStyle(0, 1);
    EXPECT_EQ(level->projectiles.GetCount(), 1);
    EXPECT_EQ(soundGame.Count(kShotSlot), 1);
}

}  // namespace
