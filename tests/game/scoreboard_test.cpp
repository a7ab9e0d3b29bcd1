// The scoreboard of multiplayer play: redrawn only when the players' scores,
// teams or bonuses change, the lobby's limits under the table, the fade and
// the team colours beside the rows.
#include "game/scoreboard.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <string>

#include "engine/gui/menu.h"
#include "engine/gui/menu_item.h"
#include "engine/gui/menu_panel.h"
#include "engine/render/camera.h"
#include "engine/render/graphic_object.h"
#include "engine/render/renderer.h"
#include "files/game_colours.h"
#include "files/session_info.h"
#include "online/lobby_info.h"
#include "tests/game/play_fixture.h"

namespace {

// Drives a CScoreboard through Build, Show, Update and Hide and checks what it leaves in its
// panels, overlays and counters. SetUp gives the players one local record on team 1 and one other
// on team 2; each test then alters records, lobby limits, timers or unit positions. Build is where
// the limit panels come into being, so limits are set before it, while redraws, time text, fade
// and placement are checked after an Update. Sizes and positions are in GUI units with y pointing
// up, and a panel's position is its centre.
class ScoreboardTest : public PlayTest {
protected:
    void SetUp() override {
        PlayTest::SetUp();
        // The session block is reached through a global function and not held by the fixture, so
        // it is zeroed here and again in TearDown; limits set by one test would otherwise show up
        // in the next.
        std::memset(GetSessionInfo()->bytes, 0, kLobbyBlockSize);
        MakePlay(2);
        players->localRecord->teamNumber = 1;
        CPlayerRecord* other = new CPlayerRecord();
        other->playerId = 1;
        other->teamNumber = 2;
        players->others.Add(other);
    }
    void TearDown() override {
        // The board is a member and would outlive the base's TearDown, so it lets go of its menu
        // and overlays while the play they belong to still exists.
        board.Destroy();
        std::memset(GetSessionInfo()->bytes, 0, kLobbyBlockSize);
        PlayTest::TearDown();
    }
    // Must run before Build. The block's start is overwritten with a fresh LobbyInfo, so every
    // call replaces both limits, and 0 stands for no limit.
    void SetLimits(int32_t seconds, int32_t points) {
        LobbyInfo lobby{};
        lobby.timeLimit = seconds;
        lobby.pointLimit = points;
        std::memcpy(GetSessionInfo()->bytes, &lobby, sizeof lobby);
    }
    CPlayerRecord& Other() { return *players->others.Get<CPlayerRecord>(0); }
    static std::string TextOf(const CMenuPanel* panel) {
        return panel && panel->items->GetCount() == 1 ? panel->items->Get<CMenuItem>(0)->desc.text : "<none>";
    }

    CScoreboard board;
};

TEST_F(ScoreboardTest, TheTableIsDrawnAgainOnlyWhenTheChecksumChanges) {
    board.Build();
    board.Show();
    board.Update();
    EXPECT_EQ(board.drawCount, 1u);
    for (int32_t i = 0; i < 3; ++i)
        board.Update();
    EXPECT_EQ(board.drawCount, 1u) << "an unchanged board is drawn again";

    struct Case {
        const char* change;
        void (*apply)(CPlayerRecord& local, CPlayerRecord& other);
    };
    // The changes are not undone between rows: each one is measured against the state the rows
    // before it left behind.
    const Case cases[] = {
        {"local score", [](CPlayerRecord& local, CPlayerRecord&) { local.counters[kScoreCounter] += 10; }},
        {"other score", [](CPlayerRecord&, CPlayerRecord& other) { other.counters[kScoreCounter] += 1; }},
        {"team", [](CPlayerRecord&, CPlayerRecord& other) { other.teamNumber = 1; }},
        {"bonus", [](CPlayerRecord& local, CPlayerRecord&) { local.scoreBonus = 7; }},
        {"player id", [](CPlayerRecord&, CPlayerRecord& other) { other.playerId = 3; }},
    };
    uint32_t draws = board.drawCount;
    for (const Case& c : cases) {
        c.apply(*players->localRecord, Other());
        board.Update();
        // One change must cost exactly one draw: the count goes from 1 to 2 with the first row and
        // reaches 6 after the fifth. The second Update below shows that the new state has been
        // remembered.
        EXPECT_EQ(board.drawCount, ++draws) << c.change;
        board.Update();
        EXPECT_EQ(board.drawCount, draws) << c.change;
    }
    // Counters the table does not rank by do not redraw it.
    players->localRecord->counters[kDashCounter] += 5;
    board.Update();
    EXPECT_EQ(board.drawCount, draws);
}

TEST_F(ScoreboardTest, AHiddenBoardIsNotDrawnAndClosesItsMenu) {
    board.Build();
    board.Show();
    for (int32_t i = 0; i < 3; ++i)
        board.Update();
    EXPECT_EQ(board.menu->shown, 1u);
    board.Hide();
    players->localRecord->counters[kScoreCounter] = 50;
    board.Update();
    // The first Update after Hide already closes the menu, although the overlays take seven to
    // fade out.
    EXPECT_EQ(board.menu->shown, 0u);
    const uint32_t draws = board.drawCount;
    board.Update();
    EXPECT_EQ(board.drawCount, draws);
    board.Show();
    board.Update();
    // The score went to 50 while the board was hidden, and the hidden Updates must not use that
    // change up; the single extra draw here brings it on screen.
    EXPECT_EQ(board.drawCount, draws + 1) << "the change made while hidden shows";
}

TEST_F(ScoreboardTest, ALevelWithoutLimitsShowsNeitherPanel) {
    // Multiplayer is switched on so that the missing panels can only come from the zero limits in
    // the session block.
    game->multiplayer = 1;
    board.Build();
    EXPECT_EQ(board.timePanel, nullptr);
    EXPECT_EQ(board.scoreLimitPanel, nullptr);
}

TEST_F(ScoreboardTest, LimitsShowOnlyInMultiplayer) {
    SetLimits(60, 1500);
    // The reverse of the test above: both limits are set, but multiplayer is left as the fixture
    // has it.
    board.Build();
    EXPECT_EQ(board.timePanel, nullptr);
    EXPECT_EQ(board.scoreLimitPanel, nullptr);
}

TEST_F(ScoreboardTest, TheLimitPanelsShareTheTablesWidth) {
    struct Case {
        int32_t seconds, points;
        bool time, score;
        float width;
    };
    // A single panel takes the table's full 750; two of them split it, 750 / 2 = 375 each.
    const Case cases[] = {{60, 0, true, false, 750.0f}, {0, 1500, false, true, 750.0f}, {60, 1500, true, true, 375.0f}};
    game->multiplayer = 1;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.seconds + c.points);
        SetLimits(c.seconds, c.points);
        // The same board is built again for each row, so Build has to drop the panels of the row
        // before: the second row expects no time panel although the first one made it.
        board.Build();
        ASSERT_EQ(board.timePanel != nullptr, c.time);
        ASSERT_EQ(board.scoreLimitPanel != nullptr, c.score);
        if (c.time) {
            EXPECT_EQ(board.timePanel->desc.size.x, c.width);
        }
        if (c.score) {
            EXPECT_EQ(board.scoreLimitPanel->desc.size.x, c.width);
            EXPECT_EQ(TextOf(board.scoreLimitPanel), "Score Limit: 1.500");
        }
        board.Show();
        board.Update();
        // Half the table's height below its centre is its lower edge; the panels' centres lie 25
        // below that.
        const float underTable =
            board.tablePanel->desc.position.y - board.tablePanel->desc.size.y / 2.0f - 25.0f;
        if (c.time) {
            EXPECT_FLOAT_EQ(board.timePanel->desc.position.y, underTable);
        }
        if (c.score) {
            EXPECT_FLOAT_EQ(board.scoreLimitPanel->desc.position.y, underTable);
        }
        // Centres 375 apart with widths of 375 mean the panels touch without a gap, time on the
        // left and score limit on the right.
        if (c.time && c.score) {
            EXPECT_FLOAT_EQ(board.scoreLimitPanel->desc.position.x - board.timePanel->desc.position.x, 375.0f);
        }
    }
}

TEST_F(ScoreboardTest, TimeLeftCountsDownTheLobbysLimit) {
    game->multiplayer = 1;
    SetLimits(60, 0);
    board.Build();
    struct Case {
        int32_t elapsed;
        const char* text;
    };
    // The level timer counts 60 to a second and the rest is cut to whole seconds: at 3599 one tick
    // of the 3600 is left, which shows as 00:00. Past the limit, as at 5000, the text stays at
    // zero and does not go negative.
    const Case cases[] = {{0, "Time Left: 01:00"}, {60, "Time Left: 00:59"}, {3599, "Time Left: 00:00"},
                          {3600, "Time Left: 00:00"}, {5000, "Time Left: 00:00"}};
    for (const Case& c : cases) {
        Play().levelTimer = c.elapsed;
        // The time text is refreshed only when the frame number has changed, so without this step
        // the later rows would still read the first row's text.
        state->frameNumber++;
        board.Update();
        EXPECT_EQ(TextOf(board.timePanel), c.text) << c.elapsed;
    }
}

TEST_F(ScoreboardTest, TheTimeTextWaitsForTheNextFrame) {
    game->multiplayer = 1;
    SetLimits(60, 0);
    board.Build();
    board.Update();
    // 600 ticks are 10 seconds, so 00:50 is due, but the text may not show it until the frame
    // number moves on.
    Play().levelTimer = 600;
    board.Update();
    EXPECT_EQ(TextOf(board.timePanel), "Time Left: 01:00") << "same frame word";
    state->frameNumber++;
    board.Update();
    EXPECT_EQ(TextOf(board.timePanel), "Time Left: 00:50");
}

TEST_F(ScoreboardTest, OverlaysFadeInAndOutOverSevenFrames) {
    board.Build();
    board.Show();
    board.Update();
    ASSERT_EQ(board.overlays.GetCount(), 2) << "one a team row";
    // The Update above was the first step of the fade; these six make it seven.
    for (int32_t i = 1; i < 7; ++i)
        board.Update();
    EXPECT_FLOAT_EQ(board.fade, 1.0f);
    const CGraphicObject& overlay = *board.overlays.Get<CGraphicObject>(0);
    EXPECT_FLOAT_EQ(overlay.scale.x, 150.0f);
    EXPECT_EQ(overlay.visible, 1u);
    board.Hide();
    for (int32_t i = 0; i < 6; ++i)
        board.Update();
    EXPECT_GT(board.fade, 0.0f);
    EXPECT_EQ(overlay.visible, 1u);
    board.Update();
    // Compared exactly: the fade has to end on zero itself, not on a small remainder, and the
    // overlays go invisible with it.
    EXPECT_EQ(board.fade, 0.0f);
    EXPECT_EQ(overlay.visible, 0u);
}

TEST_F(ScoreboardTest, OverlaysCarryTheTeamColourBesideTheirRows) {
    // Puts team 1 ahead of team 2, which fixes the order of the rows and so the overlay expected
    // at each index.
    players->localRecord->counters[kScoreCounter] = 10;
    board.Build();
    board.Show();
    board.Update();
    ASSERT_EQ(board.overlays.GetCount(), 2);
    // The table is 750 wide, so its left edge is 375 from its centre.
    const float left = board.tablePanel->desc.position.x - 375.0f;
    const float top = board.tablePanel->desc.position.y + board.tablePanel->desc.size.y / 2.0f;
    const uint32_t teams[2] = {1, 2};  // the local team scored more
    for (int32_t row = 0; row < 2; ++row) {
        const CGraphicObject& overlay = *board.overlays.Get<CGraphicObject>(row);
        const Rgba colour = GetPaletteColor(int32_t(teams[row]));
        EXPECT_FLOAT_EQ(overlay.colorRed, colour.r) << row;
        EXPECT_FLOAT_EQ(overlay.colorGreen, colour.g) << row;
        EXPECT_FLOAT_EQ(overlay.position.x, left + 120.0f) << row;
        // Rows are 50 high and an overlay sits at its row's middle: 25 below the table's top for
        // row 0, 75 for row 1.
        EXPECT_FLOAT_EQ(overlay.position.y, top - float(row) * 50.0f - 25.0f) << row;
    }
    // One team left: the second overlay goes.
    Other().teamNumber = 1;
    board.Update();
    EXPECT_EQ(board.overlays.GetCount(), 1);
}

TEST_F(ScoreboardTest, TheBoardIsCentredWhileItFitsTheScreen) {
    board.Build();
    board.Show();
    board.Update();
    EXPECT_EQ(board.lastOffset, 0.0f);
    const float top = board.titlePanel->desc.position.y + board.titlePanel->desc.size.y / 2.0f;
    const float height = board.titlePanel->desc.size.y + board.tablePanel->desc.size.y;
    EXPECT_FLOAT_EQ(top, height / 2.0f) << "the board is centred while it fits";
}

// The board hangs from the other players' names: its top stays 50 above the
// highest name label on screen, as the camera draws it, inside the screen.
TEST_F(ScoreboardTest, TheBoardsTopKeepsUnderTheHighestNameOnScreen) {
    CCamera& camera = StartRenderer();
    const float height = 800.0f;  // the camera above the level's plane
    camera.eye = {0.0f, 0.0f, -height};
    camera.lookAt = {0.0f, 0.0f, 0.0f};
    camera.up = {0.0f, 1.0f, 0.0f};
    // The GUI's height is 1000 units, from -500 to 500, and its half width follows the screen's
    // shape: 1600 by 900 pixels would give 888.9.
    const float halfScreen = float(renderer->screenWidth) * 500.0f / float(renderer->screenHeight);
    // A pinhole camera: GUI units per world unit at the names' depth (z -2).
    const float scale = 500.0f / ((height - 2.0f) * std::tan(camera.fieldOfView / 2.0f));
    const float labelHalf = 4.0f;  // half the names' text size
    const float nameBelow = 39.0f;  // the name stands under its unit

    AddPlayer(0);
    AddPlayer(1);
    AddPlayer(2);
    // SetUp made records for players 0 and 1 only; the third unit needs one with its own player
    // id.
    CPlayerRecord* third = new CPlayerRecord();
    third->playerId = 2;
    players->others.Add(third);
    CKeltoUnit& local = AddUnit(0, {0.0f, 0.0f, 0.0f});
    CKeltoUnit& first = AddUnit(1, {0.0f, 0.0f, 0.0f});
    CKeltoUnit& second = AddUnit(2, {0.0f, 0.0f, 0.0f});
    for (CKeltoUnit* unit : {&local, &first, &second})
        unit->body->visible = 1;

    board.Build();
    board.Show();
    board.Update();
    // Read after the first Update, which draws the table. The scores stay the same from here on,
    // so the height holds for all the rows below.
    const float boardHeight = board.titlePanel->desc.size.y + board.tablePanel->desc.size.y;
    auto top = [&] { return board.titlePanel->desc.position.y + board.titlePanel->desc.size.y / 2.0f; };
    // The label's top edge in GUI units. A unit at y 20 has it at (20 - 39 + 4) * scale = -15 *
    // scale, and the board's top belongs 50 above that.
    auto labelTop = [&](float unitY) { return (unitY - nameBelow + labelHalf) * scale; };

    struct Case {
        const char* name;
        float local, first, second;  // the units' y in the world
        bool firstShown;             // the first unit's body visible
        float expectedTop;           // GUI units; NAN: 50 above the label of `first`
    };
    const float centred = boardHeight / 2.0f;
    const float worldAtScreenTop = 500.0f / scale + nameBelow;  // a unit whose name stands at the top edge
    // In the row with low names the first label's centre is at 55 - 500 = -445, so a board hung 50
    // above the label would run out at the bottom; its top stops at -500 plus its height. The
    // second name of that row is below the screen and does not count. Factors of 1.5 and 2.0 on
    // worldAtScreenTop put a name beyond the top edge.
    const Case cases[] = {
        {"names high up: centred", 0.0f, worldAtScreenTop * 0.9f, 0.0f, true, centred},
        {"the highest name pulls the board down", -200.0f, 20.0f, -100.0f, true, NAN},
        {"the local unit carries no name", 300.0f, 20.0f, -100.0f, true, NAN},
        {"a hidden unit shows no name", 0.0f, 20.0f, -100.0f, false, labelTop(-100.0f) + 50.0f},
        {"the board moves with the name", 0.0f, 10.0f, -300.0f, true, NAN},
        {"a name above the screen is not on it", 0.0f, worldAtScreenTop * 1.5f, -100.0f, true,
         labelTop(-100.0f) + 50.0f},
        {"low names: the board stops at the screen's bottom", 0.0f, 1.1f * 50.0f / scale - 500.0f / scale + nameBelow,
         -500.0f / scale, true, -500.0f + boardHeight},
        {"no names on screen: centred", 0.0f, worldAtScreenTop * 2.0f, -worldAtScreenTop * 2.0f, true, centred},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Each row sets all three heights and the first body's visibility, so no row depends on
        // the one before.
        local.body->position.y = c.local;
        first.body->position.y = c.first;
        second.body->position.y = c.second;
        first.body->visible = c.firstShown ? 1 : 0;
        board.Update();
        const float expected = std::isnan(c.expectedTop) ? labelTop(c.first) + 50.0f : c.expectedTop;
        // Names can only pull the board down: a label higher than the centred top leaves it
        // centred, hence the minimum.
        EXPECT_NEAR(top(), std::fmin(expected, centred), 0.05f);
        // The table stays under its title wherever the board stands.
        EXPECT_FLOAT_EQ(board.tablePanel->desc.position.y + board.tablePanel->desc.size.y / 2.0f,
                        top() - board.titlePanel->desc.size.y);
    }
    // With a half width of zero the first unit below would stand in the middle of the screen and
    // the sideways check would test nothing.
    EXPECT_GT(halfScreen, 0.0f);

    // Sideways off the screen does not count either.
    first.body->position = {halfScreen / scale * 1.2f, 0.0f, 0.0f};
    // The second name goes above the screen, so only the first could still move the board; if it
    // counted, its label's top at -35 * scale would pull the board down.
    second.body->position = {0.0f, worldAtScreenTop * 2.0f, 0.0f};
    board.Update();
    EXPECT_NEAR(top(), centred, 0.05f);
}

TEST_F(ScoreboardTest, ABoardTallerThanTheScreenKeepsItsTopIn) {
    struct Case {
        float height, limit, offset;
    };
    // The offset is how far the top moves down from its centred place at half the height. With 400
    // that place is 200: a limit of 100 gives 100, and a limit of -400 is held at -500 + 400 =
    // -100, which gives 300. With 1200 the centred top would be 600, so it comes down 100 to the
    // edge at 500 whatever the limit, and the lower end is cut off.
    const Case cases[] = {
        {400.0f, 500.0f, 0.0f},     // fits under the screen's top
        {400.0f, 100.0f, 100.0f},   // pushed down by a name
        {400.0f, -400.0f, 300.0f},  // down to the bottom, no further
        {1200.0f, 500.0f, 100.0f},  // taller than the screen: its top at the edge
        {1200.0f, -300.0f, 100.0f},
    };
    for (const Case& c : cases)
        EXPECT_FLOAT_EQ(CScoreboard::OffsetBelow(c.height, c.limit), c.offset) << c.height << " " << c.limit;
}

}  // namespace
