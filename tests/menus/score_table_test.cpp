// The multiplayer score table: rows grouped by team, ranks and ties, and
// the cells a panel gets.
#include "menus/score_table.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <memory>
#include <string>
#include <vector>

#include "engine/gui/menu.h"
#include "engine/gui/menu_item.h"
#include "engine/gui/menu_page.h"
#include "engine/gui/menu_panel.h"
#include "engine/render/graphic_object.h"
#include "game/player_list.h"

namespace {

// Values for one player record, given in the order id, team, score, frags, deaths. The last two
// may be left out. {3, 3, 5, 0, 0, 1, 4} is an active player of team 3 whose score of 5 is listed
// as 9 with the bonus of 4.
struct Player {
    uint32_t id, team;
    int32_t score, frags, deaths;
    uint32_t active = 1;
    int32_t bonus = 0;
};

class ScoreTableTest : public ::testing::Test {
protected:
    // Builds menu, page and panel from the outside in, as each constructor needs the one before
    // it. The fixture itself frees just the menu; page and panel are plain pointers handed on to
    // their parents. The panel starts 750 wide and 50 high, and the drawing tests compare against
    // these sizes.
    void SetUp() override {
        MenuDesc desc;
        menu = std::make_unique<CMenu>(desc);
        MenuPageDesc pageDesc;
        pageDesc.id = 1;
        page = new CMenuPage(pageDesc, menu.get());
        menu->AddPage(page);
        MenuPanelDesc panelDesc;
        panelDesc.size = {750.0f, 50.0f, 0.0f};
        panel = new CMenuPanel(panelDesc, page);
        page->AddPanel(panel);
    }
    // The local player is the first one.
    void SetPlayers(const std::vector<Player>& list) {
        // Records of an earlier call go first, so a test that sets its players twice doesn't mix
        // both lists.
        list_.RemoveOthers();
        for (size_t i = 0; i < list.size(); ++i) {
            // The first entry overwrites the record the list already has for the local player. The
            // others are new records, handed to the list below and not freed here.
            CPlayerRecord* record = i == 0 ? list_.localRecord : new CPlayerRecord();
            const Player& p = list[i];
            record->playerId = p.id;
            snprintf(record->name, sizeof record->name, "P%u", p.id);
            record->teamNumber = p.team;
            record->counters[kScoreCounter] = p.score;
            record->counters[kFragCounter] = p.frags;
            record->counters[kDeathCounter] = p.deaths;
            record->active = p.active;
            record->scoreBonus = p.bonus;
            if (i != 0)
                list_.others.Add(record);
        }
    }
    // One string a row, as rank|team|name|score. A member below a team header has an empty rank
    // and team 0, so its string begins with "|0|".
    std::vector<std::string> Rows() {
        uint32_t count = 0;
        const ScoreRow* rows = BuildScoreRows(&count);
        std::vector<std::string> out;
        for (uint32_t i = 0; i < count; ++i)
            out.push_back(std::string(rows[i].rank) + "|" + std::to_string(rows[i].team) + "|" + rows[i].name + "|" +
                          std::to_string(rows[i].score));
        return out;
    }
    // Texts in the order the panel holds them, row by row from left to right. With three columns,
    // index 4 is therefore the name in the second row.
    std::vector<std::string> Cells() {
        std::vector<std::string> out;
        for (int32_t i = 0; i < panel->items->GetCount(); ++i)
            out.push_back(panel->items->Get<CMenuItem>(i)->desc.text);
        return out;
    }

    CPlayerList list_;
    std::unique_ptr<CMenu> menu;
    CMenuPage* page = nullptr;
    CMenuPanel* panel = nullptr;
};

// Team 1 has 10 + 25 = 35 and leads team 2 with 30, though P1 is the best single player. A team of
// one gets no header: its player's row carries the rank and the team number. P3 shows 5 + 4 = 9
// with the bonus.
TEST_F(ScoreTableTest, TeamsAreGroupedBestFirstWithHeadersForTeamsOfSeveral) {
    SetPlayers({{0, 1, 10, 0, 0}, {1, 2, 30, 0, 0}, {2, 1, 25, 0, 0}, {3, 3, 5, 0, 0, 1, 4}});
    EXPECT_EQ(Rows(), (std::vector<std::string>{"1st|1|Team 1|35", "|0|P2|25", "|0|P0|10", "2nd|2|P1|30",
                                                "3rd|3|P3|9"}));
}

// The second team of a tie shows "=" for its rank. The next rank counts the teams above it, so 5
// points come 3rd and not 2nd.
TEST_F(ScoreTableTest, EqualTeamScoresShareTheRank) {
    SetPlayers({{0, 1, 20, 0, 0}, {1, 2, 20, 0, 0}, {2, 3, 5, 0, 0}});
    EXPECT_EQ(Rows(), (std::vector<std::string>{"1st|1|P0|20", "=|2|P1|20", "3rd|3|P2|5"}));
}

// P3 leads with 11 points despite the most deaths. The other three have 10: P2 and P1 have two
// frags each and P2 has fewer deaths, while P0 comes last with one frag, its zero deaths not
// counting before frags.
TEST_F(ScoreTableTest, PlayersRankByScoreThenFragsThenFewerDeaths) {
    SetPlayers({{0, 1, 10, 1, 0}, {1, 1, 10, 2, 5}, {2, 1, 10, 2, 1}, {3, 1, 11, 0, 9}});
    EXPECT_EQ(Rows(), (std::vector<std::string>{"1st|1|Team 1|41", "|0|P3|11", "|0|P2|10", "|0|P1|10", "|0|P0|10"}));
}

// Team 0 means no team. The rule holds for the local player too, and the players left out take no
// rank: P1 is 1st with 3 points against 10.
TEST_F(ScoreTableTest, PlayersWithoutATeamAreNotListed) {
    SetPlayers({{0, 0, 10, 0, 0}, {1, 2, 3, 0, 0}});
    EXPECT_EQ(Rows(), (std::vector<std::string>{"1st|2|P1|3"}));
}

TEST_F(ScoreTableTest, DrawingFillsThreeCellsARowWithTheTeamInTheNameCell) {
    SetPlayers({{0, 1, 1234, 0, 0}, {1, 2, 5, 0, 0, 0}});
    // The last argument chooses the table: 0 gives rank, name and score without a heading row, 1
    // the detailed one.
    DrawScoreTable(panel, 750.0f, 0);
    EXPECT_EQ(Cells(), (std::vector<std::string>{"1st", "P0", "1.234", "2nd", "P1", "5"}));
    EXPECT_EQ(panel->desc.columns, 3u);
    EXPECT_FLOAT_EQ(panel->desc.size.y, 100.0f);
    // Second row, second column: 1 * 3 + 1 = 4. The name cell carries the player's team and active
    // flag in its event words, while its action code of 0 keeps it from posting.
    const CMenuItem& name = *panel->items->Get<CMenuItem>(4);
    EXPECT_EQ(name.desc.event.words[kScoreWordTeam], 2u);
    EXPECT_EQ(name.desc.event.words[kScoreWordActive], 0u);
    EXPECT_EQ(name.desc.disabled, 1u) << "an inactive player is dimmed";
    EXPECT_EQ(panel->items->Get<CMenuItem>(1)->desc.plain, 1u) << "the local row stands out";
    EXPECT_EQ(name.desc.event.actionCode, 0) << "cells post nothing";
}

// The ratio is frags by deaths with two decimals, 5 / 2 = "2.50". With no deaths there is nothing
// to divide by and the cell reads "N/A". The panel also takes the width passed in, 800 instead of
// its own 750.
TEST_F(ScoreTableTest, TheDetailedTableAddsFragsDeathsAndTheirRatio) {
    SetPlayers({{0, 1, 10, 5, 2}, {1, 2, 5, 5, 0}});
    DrawScoreTable(panel, 800.0f, 1);
    EXPECT_EQ(Cells(), (std::vector<std::string>{"Rank", "Name", "Score", "Frags", "Deaths", "Ratio", "1st", "P0",
                                                 "10", "5", "2", "2.50", "2nd", "P1", "5", "5", "0", "N/A"}));
    EXPECT_EQ(panel->desc.columns, 6u);
    EXPECT_FLOAT_EQ(panel->desc.size.x, 800.0f);
}

// 750 is the least width that draws, so 749 leaves the panel without cells. The call with a null
// panel has nothing to compare; it only has to return.
TEST_F(ScoreTableTest, ANarrowPanelIsLeftAsItIs) {
    SetPlayers({{0, 1, 10, 0, 0}});
    DrawScoreTable(panel, 749.0f, 0);
    EXPECT_TRUE(Cells().empty());
    DrawScoreTable(nullptr, 750.0f, 0);
}

TEST_F(ScoreTableTest, ColourOverlaysAreHiddenUntilSet) {
    std::unique_ptr<CGraphicObject> overlay(CreateColorOverlay());
    EXPECT_EQ(overlay->visible, 0u);
    EXPECT_FLOAT_EQ(overlay->scale.x, 150.0f);
    const float colour[3] = {0.1f, 0.2f, 0.3f};
    // Setting an overlay also makes it visible. The last argument picks the alpha: 0 gives 0.5 and
    // 1 gives 1.0.
    SetColorOverlay(overlay.get(), colour, {5.0f, 6.0f, 0.0f}, 0);
    EXPECT_EQ(overlay->visible, 1u);
    EXPECT_FLOAT_EQ(overlay->alpha, 0.5f);
    EXPECT_FLOAT_EQ(overlay->colorBlue, 0.3f);
    EXPECT_FLOAT_EQ(overlay->position.y, 6.0f);
    SetColorOverlay(overlay.get(), colour, {}, 1);
    EXPECT_FLOAT_EQ(overlay->alpha, 1.0f);
}

}  // namespace
