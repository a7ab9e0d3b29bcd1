/*
 * Drives the play state's HUD by hand and checks what it prints and how its overlays fade, slide
 * and hide. The HudTest cases write HUD fields directly, call a draw or update method once per
 * simulated frame, then read the printed records or the overlay objects. The score table test
 * works on table rows instead, building a new play state for each and telling from the table's
 * fade whether it was updated at all. Calls matter in pairs: the bar height changes in one method
 * and reaches the overlays in another, so a test has to call both.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <memory>
#include <string>
#include <vector>

#include "engine/input/input.h"
#include "engine/input/input_action.h"
#include "engine/maths/angle.h"
#include "engine/render/graphic_object.h"
#include "game/chat_box.h"
#include "game/input_actions.h"
#include "game/respawn_menu.h"
#include "game/scoreboard.h"
#include "menus/gui_manager.h"
#include "platform/input/scripted/scripted_input_device.h"
#include "tests/game/screen_fixture.h"

namespace {


class HudTest : public ScreenTest {
protected:
    // The base set-up runs first because MakePlay depends on the fixture. Every test then starts
    // with all five overlay slots filled, so it can dereference them without null checks.
    void SetUp() override {
        ScreenTest::SetUp();
        play = &MakePlay();
        GiveOverlays(*play);
    }
    void TearDown() override {
        // The fixture's own overlays go before the state could free them.
        for (CGraphicObject** overlay : Overlays(*play))
            for (const std::unique_ptr<CGraphicObject>& made : madeOverlays)
                if (*overlay == made.get())
                    *overlay = nullptr;
        // Freed only after the loop has nulled each slot that pointed here, and before the base
        // tear-down. In the other order the state could still hold pointers to freed objects.
        madeOverlays.clear();
        ScreenTest::TearDown();
    }

    // Returns the addresses of the pointers, not the pointers, so that one list serves both for
    // filling empty slots and for clearing them again.
    static std::vector<CGraphicObject**> Overlays(CPlaystate& state) {
        return {&state.flashOverlay, &state.sideOverlay, &state.barOverlays[0], &state.barOverlays[1],
                &state.fadeOverlay};
    }
    // The overlays the play state makes from the game's resources, which
    // this fixture has not: plain objects where the state has none.
    void GiveOverlays(CPlaystate& state) {
        // A slot the state has already filled is left alone and never enters madeOverlays, so
        // TearDown does not touch it either.
        for (CGraphicObject** overlay : Overlays(state))
            if (!*overlay) {
                // The vector owns the object and the slot only borrows it. Growth of the vector
                // moves the unique_ptrs but not the objects, so addresses stored earlier stay
                // valid.
                madeOverlays.push_back(std::make_unique<CGraphicObject>());
                *overlay = madeOverlays.back().get();
                (*overlay)->alpha = 0.0f;
            }
    }

    std::vector<std::unique_ptr<CGraphicObject>> madeOverlays;
    RecordingPlaystate* play = nullptr;
};

// Compares one printed text in full, except that only the y part of its size is checked. The trace
// names the expected text, so a failure in a test with several texts shows which one was wrong.
void ExpectText(const PrintRecord& record, const char* text, uint32_t alignment, uint32_t anchor, Vec3 position,
                float size, const float colour[4]) {
    SCOPED_TRACE(text);
    EXPECT_EQ(record.text, text);
    EXPECT_EQ(record.alignment, alignment);
    EXPECT_EQ(record.anchor, anchor);
    EXPECT_FLOAT_EQ(record.position.x, position.x);
    EXPECT_FLOAT_EQ(record.position.y, position.y);
    EXPECT_FLOAT_EQ(record.position.z, position.z);
    EXPECT_FLOAT_EQ(record.size.y, size);
    for (int32_t c = 0; c < 4; ++c)
        EXPECT_FLOAT_EQ(record.colour[c], colour[c]) << "channel " << c;
}

constexpr float kWhite[4] = {1.0f, 1.0f, 1.0f, 1.0f};

// Score groups are split by dots. The timer counts sixtieths of a second: 3725 is 62 seconds and 5
// frames, and 5/60 is 0.083, giving 01:02.083.
TEST_F(HudTest, ScoreMultiplierAndTimeTexts) {
    CPlayer& player = AddPlayer(0);
    player.multiplier = 12;
    // The multiplier is drawn only when the local player has a unit, so without this line there
    // would be two texts.
    AddUnit(0);
    players->localRecord->SetScore(1234567);
    play->levelTimer = 3725;

    play->DrawHud();
    const std::vector<PrintRecord> texts = Printed();
    // An assert, not an expect, because the lines below index the vector.
    ASSERT_EQ(texts.size(), 3u);
    ExpectText(texts[0], "1.234.567", kAlignCentre, kAnchorUpperMiddle, {0.0f, -37.5f, 0.0f}, 37.5f, kWhite);
    ExpectText(texts[1], "X12", kAlignRight, kAnchorUpperRight, {-18.75f, -37.5f, 0.0f}, 37.5f, kWhite);
    ExpectText(texts[2], "01:02.083", kAlignLeft, kAnchorUpperLeft, {18.75f, -37.5f, 0.0f}, 37.5f, kWhite);
}

// The rows share one play state and run in order. The first adds the unit, the next three reuse
// it, "no local unit" deletes it and "cinematic" adds it again. The multiplier needs both a
// nonzero decay and a local unit, but does not depend on the score or time switches.
TEST_F(HudTest, SwitchesAndMissingPiecesLeaveTextsOut) {
    AddPlayer(0);
    struct Case {
        const char* name;
        uint32_t score, time, decay;
        bool unit;
        std::vector<std::string> texts;
    };
    const Case cases[] = {
        {"all shown", 1, 1, 1, true, {"0", "X1", "00:00.000"}},
        {"score hidden", 0, 1, 1, true, {"X1", "00:00.000"}},
        {"time hidden", 1, 0, 1, true, {"0", "X1"}},
        {"no decay", 1, 1, 0, true, {"0", "00:00.000"}},
        {"no local unit", 1, 1, 1, false, {"0", "00:00.000"}},
        {"cinematic", 0, 0, 0, true, {}},
    };
    for (const Case& c : cases) {
        play->hud.scoreShown = c.score;
        play->hud.timeShown = c.time;
        play->hud.multiplierDecay = c.decay;
        if (c.unit && !play->GetLocalUnit())
            AddUnit(0);
        if (!c.unit)
            while (play->units.GetCount() > 0) {
                // The pointer has to be read and deleted while it is still in the list. Index 0 is
                // right on every pass, as the loop ends when the list is empty.
                delete play->units.Get<CKeltoUnit>(0);
                play->units.RemoveAt(0);
            }
        play->DrawHud();
        std::vector<std::string> texts;
        for (const PrintRecord& record : Printed())
            texts.push_back(record.text);
        // Comparing whole vectors checks the order of the texts and catches extra ones too.
        EXPECT_EQ(texts, c.texts) << c.name;
    }
}

TEST_F(HudTest, TheMultiplierPulsesInTheUnitsColourAndEndsWhite) {
    AddPlayer(0);
    CKeltoUnit& unit = AddUnit(0);
    unit.colour[0] = 0.2f, unit.colour[1] = 0.4f, unit.colour[2] = 0.6f;
    play->hud.multiplierDecay = 1;
    // Collected multipliers: the first leaves the shown X1, the second makes it X2.
    unit.ApplyMultiplier(0);
    EXPECT_EQ(play->FindPlayer(0)->multiplier, 1);
    EXPECT_EQ(play->multiplierPulse, 0) << "no pulse while the shown number stays";
    unit.ApplyMultiplier(0);
    // The rows below all expect "X2", so there is no point in going on with another number.
    ASSERT_EQ(play->FindPlayer(0)->multiplier, 2);
    EXPECT_EQ(play->multiplierPulse, 15);
    struct Case {
        int32_t pulse;
        float share;  // of the unit's colour
    };
    // The share is pulse / 15, held at 1 for anything above, as the row with 20 shows. At 0 the
    // text is back to white and normal size.
    const Case cases[] = {{15, 1.0f}, {20, 1.0f}, {7, 7.0f / 15.0f}, {1, 1.0f / 15.0f}, {0, 0.0f}};
    for (const Case& c : cases) {
        play->multiplierPulse = c.pulse;
        play->DrawHud();
        const std::vector<PrintRecord> texts = Printed();
        ASSERT_EQ(texts.size(), 3u);
        // The size swells by up to half along a quarter sine. For pulse 7 the share is 0.467 and
        // its sine 0.669, so the size is about 50.05, and red is 0.2 * 0.467 + 0.533 = 0.627. The
        // text's y follows the size, which keeps its offset at one text height.
        const float size = c.pulse > 0 ? 37.5f + 18.75f * std::sin(c.share * kHalfPi) : 37.5f;
        const float colour[4] = {0.2f * c.share + (1.0f - c.share), 0.4f * c.share + (1.0f - c.share),
                                 0.6f * c.share + (1.0f - c.share), 1.0f};
        SCOPED_TRACE(c.pulse);
        ExpectText(texts[1], "X2", kAlignRight, kAnchorUpperRight, {-18.75f, -size, 0.0f}, size, colour);
    }
}

TEST_F(HudTest, FadeOutReachesBlackInTwentyFrames) {
    play->FadeOut(0.05f);
    EXPECT_TRUE(play->IsFading());
    EXPECT_EQ(play->hud.fadeValue, 0.0f) << "a fade with a step starts from clear";
    // FadeOut with a step only arms the fade; the overlay stays hidden until the first UpdateFade.
    EXPECT_EQ(play->fadeOverlay->visible, 0u);
    // Counts from 1, so this makes 19 updates and leaves the twentieth for the check below.
    for (int32_t frame = 1; frame < 20; ++frame)
        play->UpdateFade();
    EXPECT_TRUE(play->IsFading()) << "not black after 19 frames";
    EXPECT_LT(play->fadeOverlay->alpha, 1.0f);
    EXPECT_EQ(play->fadeOverlay->visible, 1u);
    play->UpdateFade();
    EXPECT_FALSE(play->IsFading());
    // Compared exactly, so any remainder from adding 0.05 twenty times would show up here.
    EXPECT_EQ(play->hud.fadeValue, 1.0f);
    EXPECT_FLOAT_EQ(play->fadeOverlay->alpha, 1.0f);
    EXPECT_EQ(play->fadeOverlay->visible, 1u);
}

TEST_F(HudTest, FadesWithoutAStepEndAtOnce) {
    // A step of 0 jumps to the end and writes the overlay within the call itself, with no
    // UpdateFade needed.
    play->FadeOut(0.0f);
    EXPECT_FALSE(play->IsFading());
    EXPECT_EQ(play->hud.fadeValue, 1.0f);
    EXPECT_FLOAT_EQ(play->fadeOverlay->alpha, 1.0f);
    EXPECT_EQ(play->fadeOverlay->visible, 1u);

    play->FadeIn(0.0f);
    EXPECT_FALSE(play->IsFading());
    EXPECT_EQ(play->hud.fadeValue, 0.0f);
    EXPECT_EQ(play->fadeOverlay->alpha, 0.0f);
    EXPECT_EQ(play->fadeOverlay->visible, 0u);

    // Unlike a stepped fade out, this one must show the overlay at once, or a clear frame would
    // appear before the first update.
    play->FadeIn(0.25f);
    EXPECT_EQ(play->hud.fadeValue, 1.0f) << "a fade in with a step starts from black";
    EXPECT_EQ(play->fadeOverlay->visible, 1u);
    play->UpdateFade();
    // The overlay's alpha is the sine of the value, not the value: 0.75 gives about 0.924. The
    // three updates after it take the value through 0.5 and 0.25 to 0.
    EXPECT_FLOAT_EQ(play->fadeOverlay->alpha, std::sin(0.75f * kHalfPi));
    for (int32_t frame = 0; frame < 3; ++frame)
        play->UpdateFade();
    EXPECT_FALSE(play->IsFading());
    EXPECT_EQ(play->fadeOverlay->visible, 0u);
}

TEST_F(HudTest, FadesAndBarsHoldWhilePausedOrWaitingForTheLockstepQueue) {
    play->hud.barsOn = 1;
    play->FadeOut(0.5f);
    for (int32_t which = 0; which < 2; ++which) {
        SCOPED_TRACE(which == 0 ? "paused" : "waiting");
        if (which == 0)
            play->Pause();
        else
            play->Resume();
        // Each round leaves just one reason to hold. The paused round has its frame ready, and the
        // waiting round is resumed but has no frame.
        SetFrameReady(which == 0);
        play->fadeOverlay->alpha = 0.3f;  // the overlay still follows the value every frame
        play->UpdateFade();
        play->UpdateBarHeight();
        EXPECT_EQ(play->hud.fadeValue, 0.0f);
        EXPECT_TRUE(play->IsFading());
        EXPECT_EQ(play->fadeOverlay->alpha, 0.0f);
        EXPECT_EQ(play->hud.barHeight, 0.0f);
    }
    // With both reasons gone, one update moves each value by exactly one step, which shows that
    // the held frames were not saved up.
    SetFrameReady(true);
    play->UpdateFade();
    play->UpdateBarHeight();
    EXPECT_EQ(play->hud.fadeValue, 0.5f);
    EXPECT_EQ(play->hud.barHeight, 5.0f);
}

TEST_F(HudTest, BarsMoveInStepsOfFiveAndTurnBackFromWhereTheyAre) {
    play->hud.barsOn = 1;
    for (int32_t frame = 0; frame < 3; ++frame)
        play->UpdateBarHeight();
    EXPECT_EQ(play->hud.barHeight, 15.0f);
    play->hud.barsOn = 0;
    play->UpdateBarHeight();
    EXPECT_EQ(play->hud.barHeight, 10.0f);
    // UpdateBarHeight changes only the number; UpdateBars copies it to the two overlays.
    play->UpdateBars();
    for (CGraphicObject* bar : play->barOverlays) {
        EXPECT_EQ(bar->visible, 1u);
        EXPECT_EQ(bar->scale.y, 10.0f);
    }
    // A bar is scaled around its centre, which sits at 501 minus half the height: 501 - 5 = 496
    // here, and 501 - 62.5 = 438.5 at full height. The second bar mirrors the first.
    EXPECT_EQ(play->barOverlays[0]->position.y, 496.0f);
    EXPECT_EQ(play->barOverlays[1]->position.y, -496.0f);

    // Two updates bring the height from 10 to 0, and the other three check that it stays there.
    for (int32_t frame = 0; frame < 5; ++frame)
        play->UpdateBarHeight();
    EXPECT_EQ(play->hud.barHeight, 0.0f) << "never below 0";
    play->UpdateBars();
    EXPECT_EQ(play->barOverlays[0]->visible, 0u);
    EXPECT_EQ(play->barOverlays[1]->visible, 0u);

    play->hud.barsOn = 1;
    // The limit of 125 is reached after 25 updates; the rest would carry an unbounded height to
    // 200.
    for (int32_t frame = 0; frame < 40; ++frame)
        play->UpdateBarHeight();
    EXPECT_EQ(play->hud.barHeight, kBarHeightShown) << "never above 125";
    play->UpdateBars();
    EXPECT_EQ(play->barOverlays[0]->position.y, 438.5f);
    EXPECT_EQ(play->barOverlays[1]->position.y, -438.5f);
}

TEST_F(HudTest, TheFlashFadesOutAndTheSkipButtonRestartsItInFlashMode) {
    CGraphicObject& flash = *play->flashOverlay;
    flash.alpha = 1.0f;
    flash.visible = 1;
    // The flash loses 0.05 per update, so after these 19 it is still faintly visible.
    for (int32_t frame = 1; frame < 20; ++frame)
        play->UpdateOverlays();
    EXPECT_EQ(flash.visible, 1u);
    play->UpdateOverlays();
    EXPECT_EQ(flash.alpha, 0.0f);
    EXPECT_EQ(flash.visible, 0u);

    Button(0, kButtonSkip);
    play->UpdateOverlays();
    EXPECT_EQ(flash.visible, 0u) << "the skip button flashes only in flash mode";
    // The skip press is still current, as no NextFrame has run since, so only the mode differs
    // from the update before.
    play->hud.flashMode = 1;
    play->UpdateOverlays();
    EXPECT_EQ(flash.alpha, 1.0f);
    EXPECT_EQ(flash.visible, 1u);
    // Moves past the skip press. Otherwise it would restart the flash again and hide the step down
    // to 0.95.
    NextFrame();
    Button(0, kButtonShoot);
    play->UpdateOverlays();
    EXPECT_FLOAT_EQ(flash.alpha, 0.95f) << "other buttons do not flash";
}

TEST_F(HudTest, TheSideOverlayGrowsInFlashModeAndShrinksOutOfIt) {
    CGraphicObject& side = *play->sideOverlay;
    play->hud.flashMode = 1;
    play->UpdateOverlays();
    EXPECT_FLOAT_EQ(play->sideOverlayValue, 0.065f);
    // The sine is halved, so the side overlay never gets beyond half opacity, even at value 1.
    EXPECT_FLOAT_EQ(side.alpha, 0.5f * std::sin(0.065f * kHalfPi));
    EXPECT_EQ(side.visible, 1u);
    // Growth of 0.065 per update passes 1 at the sixteenth update, so these 20 more also test the
    // upper limit.
    for (int32_t frame = 0; frame < 20; ++frame)
        play->UpdateOverlays();
    EXPECT_EQ(play->sideOverlayValue, 1.0f) << "never above 1";
    EXPECT_FLOAT_EQ(side.alpha, 0.5f);

    play->hud.flashMode = 0;
    play->UpdateOverlays();
    // Shrinking goes by 0.125, faster than growing. Eighths are exact in binary, so plain equality
    // works and eight updates end on exactly 0.
    EXPECT_EQ(play->sideOverlayValue, 0.875f);
    for (int32_t frame = 0; frame < 7; ++frame)
        play->UpdateOverlays();
    EXPECT_EQ(play->sideOverlayValue, 0.0f);
    EXPECT_EQ(side.alpha, 0.0f);
    EXPECT_EQ(side.visible, 0u);
}

// When the score table shows: in multiplayer, or in modding mode with two
// players or more, while no GUI menu is open and either the HUD menu is open
// or "Show Score" is held with the chat line closed.
class PlayScoreTableTest : public PlayTest {
protected:
    void SetUp() override {
        PlayTest::SetUp();
        input = std::make_unique<CInput>(device);
        RegisterGameActions(*input, 20);
        engine->input = input.get();
    }
    // The play state goes first, while the input it may use still exists. The engine's pointer is
    // cleared before the input is freed, and the two game flags are reset because the rows change
    // them.
    void TearDown() override {
        state.reset();
        game->userSequence = 0;
        game->multiplayer = 0;
        engine->input = nullptr;
        input.reset();
        PlayTest::TearDown();
    }

    // Declared before the input that is built on it, so it is destroyed after it.
    ScriptedInputDevice device;
    std::unique_ptr<CInput> input;
    CGuiManager gui;
};

TEST_F(PlayScoreTableTest, ShownWhileAskedForAndOnlyWithSeveralPlayers) {
    // Three outcomes are needed because an ignored table and a shown one both keep shown at 1;
    // only the fade tells them apart.
    enum Outcome { kUntouched, kShown, kHidden };
    struct Case {
        const char* name;
        uint32_t multiplayer;
        bool modding;
        int32_t levelPlayers;
        bool table;
        bool guiMenu;
        bool hudMenu;
        uint32_t heldAction;  // 0: none
        bool chat;
        Outcome outcome;
    };
    const Case cases[] = {
        {"single player", 0, false, 2, true, false, true, 24, false, kUntouched},
        {"modding alone", 0, true, 1, true, false, true, 24, false, kUntouched},
        {"no table", 1, false, 2, false, false, true, 24, false, kUntouched},
        {"multiplayer, nothing asks", 1, false, 2, true, false, false, 0, false, kHidden},
        {"multiplayer, HUD menu open", 1, false, 2, true, false, true, 0, false, kShown},
        {"multiplayer, key held", 1, false, 2, true, false, false, 24, false, kShown},
        {"multiplayer, pad button held", 1, false, 2, true, false, false, 22, false, kShown},
        {"multiplayer, another action held", 1, false, 2, true, false, false, 25, false, kHidden},
        {"key held while chatting", 1, false, 2, true, false, false, 24, true, kHidden},
        {"HUD menu open while chatting", 1, false, 2, true, false, true, 0, true, kShown},
        {"GUI menu open", 1, false, 2, true, true, true, 24, false, kHidden},
        {"modding, two players", 0, true, 2, true, false, false, 24, false, kShown},
        {"modding, two players, nothing asks", 0, true, 2, true, false, false, 0, false, kHidden},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        RecordingPlaystate& play = MakePlay(c.levelPlayers);
        game->multiplayer = c.multiplayer;
        game->userSequence = c.modding ? 1 : 0;
        // The GUI outlives the rows, so a menu opened by one of them has to be closed for the
        // next.
        if (c.guiMenu)
            gui.menu->ShowPage(kGuiPagePause);
        else
            gui.CloseMenu(0, 1);
        CScoreboard* table = nullptr;
        if (c.table) {
            table = play.scoreTable = new CScoreboard();
            table->Build();
            table->shown = 1;
            // Half way leaves room for a step up or down, so either direction can be seen.
            table->fade = 0.5f;
        }
        play.hudMenu = new CRespawnMenu();
        play.hudMenu->Build();
        if (c.hudMenu)
            play.hudMenu->OpenPage(kRespawnPageMain);
        ASSERT_EQ(play.hudMenu->IsOpen(), c.hudMenu ? 1u : 0u);
        if (c.chat) {
            play.chatBox = new CChatBox();
            play.chatBox->Open(kChatModeAll);
            ASSERT_TRUE(play.IsChatOpen());
        }
        // Writes every action, not just the held one, which also releases whatever the previous
        // row held. The values are set directly and the input is never polled, so nothing
        // overwrites them.
        for (int32_t i = 0; i < input->GetActionCount(); ++i) {
            CInputAction* action = input->GetAction(i);
            action->value = action->id == c.heldAction ? 1.0f : 0.0f;
        }

        play.UpdateScoreTable();
        // The row without a table checks only that the update copes with a null pointer.
        if (!table)
            continue;
        switch (c.outcome) {
        case kUntouched:
            EXPECT_EQ(table->shown, 1u);
            EXPECT_EQ(table->fade, 0.5f) << "the table was updated";
            break;
        case kShown:
            EXPECT_EQ(table->shown, 1u);
            EXPECT_FLOAT_EQ(table->fade, 0.5f + kScoreboardFadeStep);
            break;
        case kHidden:
            EXPECT_EQ(table->shown, 0u);
            EXPECT_FLOAT_EQ(table->fade, 0.5f - kScoreboardFadeStep);
            break;
        }
    }
}

}  // namespace
