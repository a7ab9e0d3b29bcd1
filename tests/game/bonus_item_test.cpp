// Bonus items and the bonus generator: appearing, the pull and the pick-up,
// what the vanishing item shows, and the generator's loops, delays, input
// and checkpoint restart.
#include <gtest/gtest.h>

#include <cstring>
#include <memory>
#include <string>

#include "elements/bonus_generator.h"
#include "elements/element_factory.h"
#include "elements/element_types.h"
#include "elements/popup_text.h"
#include "engine/core/memory_manager.h"
#include "engine/core/state_hasher.h"
#include "game/kelto_item.h"
#include "game/level_snapshot.h"
#include "game/multiplier.h"
#include "game/state_hash.h"
#include "menus/gui_manager.h"
#include "tests/game/play_fixture.h"

namespace {

// One id serves every generator here, because a test that needs a second generator removes the
// first before it makes the next.
constexpr uint32_t kGeneratorId = 40;

// Nothing runs on its own here: a test calls Update on the item or the generator itself, one call
// for one frame, which is why frame counts can be checked exactly.
class BonusTest : public PlayTest {
protected:
    void SetUp() override {
        PlayTest::SetUp();
        pool = std::make_unique<CMemoryManager>(64, size_t(1) << 20);
        gui = std::make_unique<CGuiManager>();
        RecordingPlaystate& play = MakePlay();
        EXPECT_EQ(LoadEmptyLevel(play), kResultSuccess);
        play.phase = kPhaseRunning;
        AddPlayer(0);
        AddPlayer(1);
    }
    // Popup texts are deleted one by one while the play state that lists them still exists, and
    // the list is emptied so that it keeps no freed pointers. The memory pool made in SetUp goes
    // last, after everything that was built on top of it.
    void TearDown() override {
        for (int32_t i = 0; i < Play().popupTexts.GetCount(); ++i)
            delete Play().popupTexts.Get<CPopupText>(i);
        Play().popupTexts.RemoveAll();
        state.reset();
        gui.reset();
        PlayTest::TearDown();
        particles.Clear();
        pool.reset();
    }

    // An item at the origin in the play state's list, as a generator places it.
    CKeltoItem& MakeItem(uint32_t kind, CEnPowerUpSpawner* owner = nullptr) {
        const Vec3 origin{};
        auto* item = new CKeltoItem(owner, kind, &origin);
        Play().powerUps.Add(item);
        return *item;
    }
    // A generator of the level, its properties set as the editor sets them.
    CEnPowerUpSpawner& MakeGenerator(float kind, float runWithoutInput, float loops) {
        // The properties go in by index as floats: 0 the kind, 1 whether it runs without input, 2
        // the loops, where 0 means endless. They are set between BeginChange and EndChange, before
        // the element joins the level.
        CEnemy* made = CreateElement(kElementBonusGenerator, kGeneratorId, Vec3{200.0f, 0.0f, 0.0f}, nullptr, "", 0, 0);
        auto* generator = dynamic_cast<CEnPowerUpSpawner*>(made);
        EXPECT_NE(generator, nullptr);
        const float values[3] = {kind, runWithoutInput, loops};
        generator->BeginChange(0);
        for (int32_t index = 0; index < 3; ++index)
            generator->SetProperty(index, &values[index], 0);
        generator->EndChange();
        EXPECT_TRUE(Play().AddElement(made, 1));
        return *generator;
    }
    // The element leaves the list before it is deleted, so the play state is not left with a
    // pointer to freed memory.
    void RemoveElement(CEnemy& element) {
        for (int32_t i = 0; i < Play().elements.GetCount(); ++i)
            if (Play().elements.GetAt(i) == &element)
                Play().elements.RemoveAt(i);
        delete &element;
    }
    // This frame's signal of a sensor: forced high or low.
    static void Signal(CSensor& sensor, bool high) {
        sensor.ResetSignal();
        sensor.override = high ? kOutputForcedHigh : kOutputForcedLow;
    }
    // Picks the power-up entry out of the whole state hash, so a change elsewhere in the play
    // state can't make a comparison pass. Without such an entry it answers 0.
    uint64_t PowerUpHash() {
        CStateHash hash;
        hash.Collect(Play());
        for (const StateHashEntry& entry : hash.GetEntries())
            if (entry.kind == kHashPowerUps)
                return entry.hash;
        return 0;
    }
    int32_t Items() { return Play().powerUps.GetCount(); }
    CKeltoItem& Item(int32_t i = 0) { return *Play().powerUps.Get<CKeltoItem>(i); }
    // Every item is taken and gone, as the play state deletes finished power-ups.
    void TakeAll() {
        // No unit gains anything from this, since the items are deleted without their own Update.
        // The generator notices the loss only at its next Update.
        for (int32_t i = 0; i < Play().powerUps.GetCount(); ++i)
            delete Play().powerUps.Get<CPowerUp>(i);
        Play().powerUps.RemoveAll();
    }
    // Frames the generator runs until it places an item; -1 when none within the limit.
    int32_t FramesToItem(CEnPowerUpSpawner& generator, int32_t limit) {
        // The count starts at 1, so an item placed by the very first Update gives 1. An item still
        // in the list would also give 1, so call TakeAll before measuring the next delay.
        for (int32_t frame = 1; frame <= limit; ++frame) {
            generator.Update();
            if (Items() > 0)
                return frame;
        }
        return -1;
    }
    // Two popups at once also read as "(none)", so a text shown twice fails the comparison.
    std::string PopupText() {
        return Play().popupTexts.GetCount() == 1 ? Play().popupTexts.Get<CPopupText>(0)->text : "(none)";
    }

    std::unique_ptr<CMemoryManager> pool;
    std::unique_ptr<CGuiManager> gui;
};

// The unit stands on the item from the start, so only the appear counter can hold the pick-up
// back: kItemAppearFrames updates leave it untaken, and the next one takes it.
TEST_F(BonusTest, AnItemIsNeverTakenWhileItAppears) {
    CKeltoUnit& unit = AddUnit(0, Vec3{});
    CKeltoItem& item = MakeItem(kBonusSpeedBoost);
    for (int32_t frame = 0; frame < kItemAppearFrames; ++frame)
        item.Update();
    EXPECT_EQ(item.taken, 0u);
    EXPECT_FLOAT_EQ(item.graphic->alpha, 1.0f) << "fully faded in";
    item.Update();
    EXPECT_EQ(item.taken, 1u);
    EXPECT_TRUE(unit.IsBoostActive(kBonusSpeedBoost));
}

// The unit of player 1 is added first and stands 4 away, while that of player 0 stands right on
// the item. List order therefore decides, not distance or player number.
TEST_F(BonusTest, TheEarlierUnitOfTheListTakesIt) {
    CKeltoUnit& first = AddUnit(1, Vec3{4.0f, 0.0f, 0.0f});
    CKeltoUnit& second = AddUnit(0, Vec3{0.0f, 0.0f, 0.0f});
    CKeltoItem& item = MakeItem(kBonusLevelUp);
    const int32_t secondLevel = second.shellLevel;
    for (int32_t frame = 0; frame <= kItemAppearFrames; ++frame)
        item.Update();
    ASSERT_EQ(item.taken, 1u);
    EXPECT_EQ(first.shellLevel, item.shownValue) << "the first in the list, though farther";
    EXPECT_EQ(second.shellLevel, secondLevel);
}

// At the highest shell level a Level Up has nothing to give. At distance 40 an able unit would
// pull at (1 - 40/60) * 25, about 8.3, so a velocity of 0 shows that the pull was refused and not
// merely out of range.
TEST_F(BonusTest, AUnitThatCannotUseTheKindNeitherTakesNorPullsIt) {
    CKeltoUnit& unit = AddUnit(0, Vec3{40.0f, 0.0f, 0.0f});
    unit.SetLevel(kMaxShellLevel, 0);
    CKeltoItem& item = MakeItem(kBonusLevelUp);
    for (int32_t frame = 0; frame <= kItemAppearFrames; ++frame)
        item.Update();
    EXPECT_EQ(item.graphic->velocity.x, 0.0f) << "no pull";
    unit.body->position = Vec3{};
    item.Update();
    EXPECT_EQ(item.taken, 0u);
}

// The pull weakens with distance and ends at 60: at 30 it is half of 25, so 12.5 towards the unit.
TEST_F(BonusTest, AnAbleUnitPullsItAndItDriftsBackHome) {
    AddUnit(0, Vec3{30.0f, 0.0f, 0.0f});
    CKeltoItem& item = MakeItem(kBonusDashBoost);
    for (int32_t frame = 0; frame < kItemAppearFrames; ++frame)
        item.Update();
    item.Update();
    EXPECT_NEAR(item.graphic->velocity.x, (1.0f - 30.0f / 60.0f) * 25.0f, 1e-3f);
    EXPECT_EQ(item.graphic->velocity.y, 0.0f);

    // With the unit far out of range, the item heads for its origin at 0.085 of the offset per
    // axis: from (10, -4) that gives -0.85 and 0.34. Clearing the velocity removes what the pull
    // left.
    Play().units.Get<CKeltoUnit>(0)->body->position = Vec3{5000.0f, 0.0f, 0.0f};
    item.graphic->position = Vec3{10.0f, -4.0f, 0.0f};
    item.graphic->velocity = Vec3{};
    item.Update();
    EXPECT_FLOAT_EQ(item.graphic->velocity.x, -10.0f * 0.085f);
    EXPECT_FLOAT_EQ(item.graphic->velocity.y, 4.0f * 0.085f);
}

// The wall at x = 3 lies between the item and both places of the unit. Without it, the unit at 30
// would pull at 12.5, as in the test before.
TEST_F(BonusTest, NoItemIsPulledOrTakenThroughAWall) {
    AddWall(Vec3{3.0f, -100.0f, 0.0f}, Vec3{3.0f, 100.0f, 0.0f});
    CKeltoUnit& unit = AddUnit(0, Vec3{30.0f, 0.0f, 0.0f});
    CKeltoItem& item = MakeItem(kBonusDashBoost);
    for (int32_t frame = 0; frame <= kItemAppearFrames; ++frame)
        item.Update();
    EXPECT_EQ(item.graphic->velocity.x, 0.0f);
    unit.body->position = Vec3{6.0f, 0.0f, 0.0f};
    item.Update();
    EXPECT_EQ(item.taken, 0u);
}

// The item is put straight into its taken state, fully appeared, so no unit is needed. A Drones
// item that gave 0 shows no text, while a Speed Boost shows its name even with the value 0.
TEST_F(BonusTest, TheVanishingItemShowsWhatItGave) {
    struct Case {
        uint32_t kind;
        int32_t shown;
        const char* text;
    };
    for (const Case& c : {Case{kBonusDrones, 12, "+12 Drones"}, Case{kBonusDrones, 0, "(none)"},
                          Case{kBonusLevelUp, 3, "Level Up"}, Case{kBonusSpeedBoost, 0, "Speed Boost"}}) {
        SCOPED_TRACE(c.text);
        CKeltoItem item(nullptr, c.kind);
        item.appearCounter = kItemAppearFrames;
        item.taken = 1;
        item.shownValue = c.shown;
        item.savedScale = 30.0f;
        item.savedOpacity = 1.0f;
        item.Update();
        EXPECT_EQ(PopupText(), c.text);
        // The Update above was the first vanishing frame, so this loop brings the total to
        // kItemVanishFrames. By then the scale is below 6, a fifth of the saved 30, yet the item
        // finishes only in the updates after that.
        for (int32_t frame = 1; frame < kItemVanishFrames; ++frame)
            item.Update();
        EXPECT_EQ(item.finished, 0u);
        EXPECT_LT(item.graphic->scale.x, 30.0f * 0.2f);
        item.Update();
        item.Update();
        EXPECT_EQ(item.finished, 1u);
        // The popup must go before the next case, because PopupText accepts exactly one.
        for (int32_t i = 0; i < Play().popupTexts.GetCount(); ++i)
            delete Play().popupTexts.Get<CPopupText>(i);
        Play().popupTexts.RemoveAll();
    }
}

// The loop ends when 2000 frames bring no item, so that limit has to stay longer than the delay of
// this kind, or the count would stop early.
TEST_F(BonusTest, LoopsCountTheItemsInAll) {
    struct Case {
        float loops;
        int32_t items;
    };
    for (const Case& c : {Case{1.0f, 1}, Case{3.0f, 3}}) {
        SCOPED_TRACE(c.loops);
        CEnPowerUpSpawner& generator = MakeGenerator(kBonusDashBoost, 1.0f, c.loops);
        int32_t placed = 0;
        while (FramesToItem(generator, 2000) != -1) {
            ++placed;
            EXPECT_EQ(Item().owner, &generator);
            TakeAll();
        }
        EXPECT_EQ(placed, c.items);
        RemoveElement(generator);
    }
}

TEST_F(BonusTest, EndlessDronesComeBackSixHundredFramesAfterTheLastHasGone) {
    CEnPowerUpSpawner& generator = MakeGenerator(kBonusDrones, 1.0f, 0.0f);
    ASSERT_EQ(FramesToItem(generator, 1), 1) << "the first on the first running frame";
    generator.Update();
    EXPECT_EQ(Items(), 1) << "one at a time";
    for (int32_t round = 0; round < 3; ++round) {
        TakeAll();
        EXPECT_EQ(FramesToItem(generator, 2000), 602) << "one frame to see it gone, 600 down, one to place";
    }
}

// Property 1 is 0 in both generators, so they depend on a sensor: the first has none and stays
// idle, the second listens to sensor 7.
TEST_F(BonusTest, TheInputGatesTheGeneratorAndALowSensorPausesTheCountdown) {
    CEnPowerUpSpawner& unwired = MakeGenerator(kBonusLevelUp, 0.0f, 0.0f);
    EXPECT_EQ(FramesToItem(unwired, 100), -1) << "without input and no sensor, never";
    RemoveElement(unwired);

    auto* sensor = new TestSensor(7);
    Play().levelSnapshot->AddSensor(sensor);
    CEnPowerUpSpawner& generator = MakeGenerator(kBonusLevelUp, 0.0f, 0.0f);
    generator.SetInputId(7);
    const auto run = [&](bool high, int32_t frames) {
        for (int32_t frame = 0; frame < frames; ++frame) {
            Signal(*sensor, high);
            generator.Update();
        }
    };
    run(false, 50);
    EXPECT_EQ(Items(), 0) << "a low sensor holds the first item";
    run(true, 1);
    ASSERT_EQ(Items(), 1);
    TakeAll();
    // The first of the 101 frames sees the item gone and sets the countdown to 900; the other 100
    // bring it to 800. After the pause, 800 high frames reach 0 and one more places the item.
    run(true, 101);
    EXPECT_EQ(generator.countdown, 900 - 100);
    run(false, 100);
    EXPECT_EQ(generator.countdown, 800) << "held while low";
    run(true, 800);
    EXPECT_EQ(Items(), 0);
    run(true, 1);
    EXPECT_EQ(Items(), 1);
}

// This skips MakeGenerator on purpose, since BeginChange and EndChange must not run. The untouched
// defaults need no input and act like loops of 1.
TEST_F(BonusTest, AGeneratorWhoseSettingsWereNeverAppliedPlacesOneItem) {
    CEnemy* made = CreateElement(kElementBonusGenerator, kGeneratorId, Vec3{}, nullptr, "", 0, 0);
    ASSERT_TRUE(Play().AddElement(made, 1));
    auto& generator = static_cast<CEnPowerUpSpawner&>(*made);
    EXPECT_EQ(FramesToItem(generator, 1), 1);
    TakeAll();
    EXPECT_EQ(FramesToItem(generator, 5000), -1);
}

// The kind 7 is kept as given, neither clamped nor replaced, and the generator stays idle even
// though it is endless and needs no input.
TEST_F(BonusTest, AKindOutsideTheTablePlacesNothing) {
    CEnPowerUpSpawner& generator = MakeGenerator(7.0f, 1.0f, 0.0f);
    EXPECT_EQ(generator.bonusKind, 7u);
    EXPECT_EQ(FramesToItem(generator, 5000), -1);
}

// The item outlives its generator here, so the owner pointer has to be cleared when the generator
// is deleted, or it would dangle.
TEST_F(BonusTest, AGoneGeneratorsItemsForgetIt) {
    CEnPowerUpSpawner& generator = MakeGenerator(kBonusDrones, 1.0f, 0.0f);
    ASSERT_EQ(FramesToItem(generator, 1), 1);
    RemoveElement(generator);
    EXPECT_EQ(Item().owner, nullptr);
}

TEST_F(BonusTest, TheHashSeesTheItemsAndTheGeneratorsCount) {
    CEnPowerUpSpawner& generator = MakeGenerator(kBonusDrones, 1.0f, 2.0f);
    ASSERT_EQ(FramesToItem(generator, 1), 1);
    const uint64_t before = PowerUpHash();
    Item().Update();
    EXPECT_NE(PowerUpHash(), before) << "the appear counter";

    // The first hash is taken while the item is out. The Update after TakeAll sees it gone, which
    // uses up one of the two loops and starts the delay, so the second hash must differ.
    StateHasher a, b;
    generator.HashOwnState(a);
    TakeAll();
    generator.Update();
    generator.HashOwnState(b);
    EXPECT_NE(a.Value(), b.Value()) << "loops remaining and the countdown";
}

// The restart deletes every power-up; a generator whose item was out at the
// checkpoint places it again at once, its loops untouched.
TEST_F(BonusTest, ARestartFindsTheItemOfTheCheckpointAgain) {
    // The unit stands 500 away, too far to pull or take the item.
    AddUnit(0, Vec3{-500.0f, 0.0f, 0.0f});
    CEnPowerUpSpawner& generator = MakeGenerator(kBonusDashBoost, 1.0f, 1.0f);
    ASSERT_EQ(FramesToItem(generator, 1), 1);
    // Three more power-ups make the list four long, so a restart that skipped entries while
    // deleting would leave some behind.
    for (uint32_t kind = 0; kind < 3; ++kind)
        Play().powerUps.Add(new CMultiplier(0, Vec3{}, 0, nullptr, nullptr));
    ASSERT_EQ(Play().SaveCheckpoint(Vec3{-500.0f, 0.0f, 0.0f}), 0);
    // Taking the item after the checkpoint drops the loops from 1 to 0. The restart has to bring
    // back the 1, or the generator would have nothing left to place.
    TakeAll();
    generator.Update();
    EXPECT_EQ(generator.loopsRemaining, 0) << "loops 1: nothing more to come";

    Play().RestartLevel(0);
    EXPECT_EQ(Items(), 0) << "every power-up went, none skipped";
    EXPECT_EQ(FramesToItem(generator, 1), 1) << "placed again at once";
    EXPECT_EQ(generator.loopsRemaining, 1);
    TakeAll();
    EXPECT_EQ(FramesToItem(generator, 5000), -1) << "and it was the only one";
}

}  // namespace
