// The level-end page: the sentences of a single-player result from the
// score and the lists of the score upload, and the page the main menu
// builds on page 33 with its buttons by mode.
#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include "engine/gui/menu.h"
#include "engine/gui/menu_item.h"
#include "engine/gui/menu_page.h"
#include "engine/gui/menu_panel.h"
#include "engine/render/graphic_object.h"
#include "files/level_collection.h"
#include "files/level_header.h"
#include "game/game.h"
#include "game/player_list.h"
#include "game/playstate.h"
#include "menus/level_end_page.h"
#include "menus/main_menu.h"
#include "online/net_interface.h"
#include "tests/menus/gui_fixture.h"
#include "tests/menus/board_fixture.h"

namespace {

using Lines = std::vector<std::string>;
// An entry with this user id counts as the player's own. The other entries in these tests use 11,
// 12, 13 and 99.
constexpr uint64_t kLocalUser = 7;

// The score is in points, or in milliseconds on a time board: 60000 there reads as 01:00.000.
struct Entry {
    uint64_t user;
    const char* name;
    int32_t rank;
    int32_t score;
};

// Lists of leaderboard entries that a test owns.
class Lists {
public:
    // The returned list is borrowed and lives as long as this object. Growing the vectors moves
    // only the unique_ptrs, so the arrays and entries keep their addresses. The reference to the
    // new list stays valid in the loop because only records grows there.
    const NX_CPtrArray* Make(std::initializer_list<Entry> entries) {
        auto& list = lists.emplace_back(std::make_unique<NX_CPtrArray>(10));
        for (const Entry& e : entries) {
            auto& made = records.emplace_back(std::make_unique<LeaderboardEntry>());
            made->userId = e.user;
            // Copied through "%s", so that a name such as "%s bob" arrives unchanged.
            std::snprintf(made->name, sizeof made->name, "%s", e.name);
            made->globalRank = e.rank;
            made->score = e.score;
            list->Add(made.get());
        }
        return list.get();
    }

private:
    std::vector<std::unique_ptr<NX_CPtrArray>> lists;
    std::vector<std::unique_ptr<LeaderboardEntry>> records;
};

// Drops the highlight flag, which the test checks separately on the first line.
Lines Texts(const std::vector<LevelEndLine>& lines) {
    Lines texts;
    for (const LevelEndLine& line : lines)
        texts.push_back(line.text);
    return texts;
}

// A won, completed level with 250 points and no lists. The score type keeps its default, which
// gives the sentences about points; the cases change only what they are about.
LevelEndFacts ScoredWin() {
    LevelEndFacts facts;
    facts.won = 1;
    facts.hasScore = 1;
    facts.score = 250;
    facts.userId = kLocalUser;
    facts.completed = 1;
    return facts;
}

// Each push_back copies the facts, so a block can go on changing f for its next case without
// touching the earlier ones. The copies still point to the same lists, which is why lists is
// declared before the cases and outlives them.
TEST(LevelEndLines, TheResultLineAndTheBoardSentences) {
    Lists lists;
    struct Case {
        const char* what;
        LevelEndFacts facts;
        Lines expected;
    };
    std::vector<Case> cases;
    {
        LevelEndFacts f = ScoredWin();
        f.hasScore = 0;
        cases.push_back({"no score: the outcome", f, {"Victory!"}});
        f.won = 0;
        cases.push_back({"no score, lost", f, {"Defeat!"}});
    }
    {
        LevelEndFacts f = ScoredWin();
        // Thousands are set off with dots: 1234567 becomes 1.234.567.
        f.score = 1234567;
        f.scoreType = kBoardNone;
        cases.push_back({"a level without a board", f, {"Victory!"}});
        f.scoreType = kBoardPoints;
        cases.push_back({"points, no lists: only what needs none", f, {"You scored 1.234.567 points!"}});
    }
    {
        LevelEndFacts f = ScoredWin();
        // With no earlier entry there is no difference to report, so neither an improvement nor a
        // climb is mentioned.
        f.globalRelative = lists.Make({{kLocalUser, "self", 12, 250}});
        cases.push_back({"a first score", f,
                         {"You scored 250 points!", "New personal best!", "Your new rank is #12!"}});
    }
    {
        LevelEndFacts f = ScoredWin();
        // From 100 to 250 points is an improvement by 150, and from rank 10 to 7 a climb of 3.
        f.before[0] = lists.Make({{kLocalUser, "self", 10, 100}});
        f.globalRelative = lists.Make({{kLocalUser, "self", 7, 250}});
        cases.push_back({"several places up", f,
                         {"You scored 250 points!", "New personal best!", "You improved your score by 150!",
                          "Your new rank is #7!", "You climbed 3 ranks!"}});
        // A single place, 8 to 7, still makes the rank "new", but the sentence about climbing
        // needs at least two.
        f.before[0] = lists.Make({{kLocalUser, "self", 8, 100}});
        cases.push_back({"exactly one place up", f,
                         {"You scored 250 points!", "New personal best!", "You improved your score by 150!",
                          "Your new rank is #7!"}});
        // A better score at an unchanged rank turns "new rank" into "current rank".
        f.before[0] = lists.Make({{kLocalUser, "self", 7, 100}});
        cases.push_back({"better, same rank", f,
                         {"You scored 250 points!", "New personal best!", "You improved your score by 150!",
                          "Your current rank is #7!"}});
        // The upload keeps the better score, so the lists still say 300 after a result of 250, and
        // the best is named instead of an improvement.
        f.before[0] = lists.Make({{kLocalUser, "self", 4, 300}});
        f.globalRelative = lists.Make({{kLocalUser, "self", 4, 300}});
        cases.push_back({"not better", f,
                         {"You scored 250 points!", "Your personal best is 300!", "Your current rank is #4!"}});
    }
    {
        // Times: finished, a lower one is better; lasted, a higher one.
        LevelEndFacts f = ScoredWin();
        f.scoreType = kBoardTime;
        f.finished = 1;
        f.timeText = "00:55.000";
        // The gain comes from the two entries, 60000 - 55000 = 5000 ms, and not from the score of
        // 250 left in the facts. To become first takes one more millisecond than the gap: 55000 -
        // 41000 + 1 = 14001.
        f.before[0] = lists.Make({{kLocalUser, "self", 5, 60000}});
        f.globalRelative = lists.Make({{kLocalUser, "self", 3, 55000}});
        f.globalTop = lists.Make({{99, "fast", 1, 41000}});
        cases.push_back({"finished faster", f,
                         {"You finished in 00:55.000!", "New personal best!", "You improved your time by 00:05.000!",
                          "Your new rank is #3!", "You climbed 2 ranks!", "Improve your time by 00:14.001 to become #1!"}});
        // With finished at 0 the higher time wins, so 55000 falls short of 60000. Best time and
        // rank then come from the earlier entry, hence #5 and not #3, and the goal counts from the
        // best: 90000 - 60000 + 1 = 30001.
        f.finished = 0;
        f.timeText = "00:55.000";
        f.globalTop = lists.Make({{99, "long", 1, 90000}});
        cases.push_back({"lasted less", f,
                         {"You lasted for 00:55.000!", "Your personal best is 01:00.000!", "Your current rank is #5!",
                          "Improve your time by 00:30.001 to become #1!"}});
    }
    {
        // Friends: one just below is beaten, the one above is the next goal.
        LevelEndFacts f = ScoredWin();
        f.before[0] = lists.Make({{kLocalUser, "self", 30, 150}});
        f.globalRelative = lists.Make({{kLocalUser, "self", 20, 250}});
        // Bob's 200 lies between the old 150 and the new 250, so he has just been beaten. The
        // place among friends is the position in this list, here second, not the global rank of
        // 20. The goals are one point more than the gaps: 1000 - 250 + 1 = 751 and 300 - 250 + 1 =
        // 51.
        f.friendsTop = lists.Make({{11, "ann", 9, 300}, {kLocalUser, "self", 20, 250}, {12, "%s bob", 25, 200}});
        f.globalTop = lists.Make({{13, "top", 1, 1000}});
        cases.push_back({"a friend beaten", f,
                         {"You scored 250 points!", "New personal best!", "You improved your score by 100!",
                          "Your new rank is #20!", "You climbed 10 ranks!", "You have beaten %s bob!",
                          "You are now #2 among your friends!", "Improve your score by 751 to become #1!",
                          "Improve your score by 51 to beat ann!"}});
        // The old score of 210 was already above bob's 200, so nobody is newly beaten. The scores
        // decide this: by rank, the old 26 would have been behind his 25.
        f.before[0] = lists.Make({{kLocalUser, "self", 26, 210}});
        f.before[1] = nullptr;
        cases.push_back({"the friend below was already behind", f,
                         {"You scored 250 points!", "New personal best!", "You improved your score by 40!",
                          "Your new rank is #20!", "You climbed 6 ranks!", "You are #2 among your friends!",
                          "Improve your score by 751 to become #1!", "Improve your score by 51 to beat ann!"}});
        // An empty first list counts as having no entry, and the search goes on to the second. The
        // expected lines are copied into the new case before the vector grows, so reading them
        // from cases.back() is sound.
        f.before[0] = lists.Make({});
        f.before[1] = lists.Make({{kLocalUser, "self", 26, 210}});
        cases.push_back({"the old entry from the second list", f, cases.back().expected});
        // When the user leads both top lists, there is nobody left to overtake and the sentences
        // about friends and first place disappear. The rank still comes from globalRelative, hence
        // #20.
        f.globalTop = lists.Make({{kLocalUser, "self", 1, 250}});
        f.friendsTop = lists.Make({{kLocalUser, "self", 1, 250}});
        cases.push_back({"already first", f,
                         {"You scored 250 points!", "New personal best!", "You improved your score by 40!",
                          "Your new rank is #20!", "You climbed 6 ranks!"}});
    }
    for (const Case& c : cases) {
        // Starts at 9 so that the check below proves the function wrote a 0 rather than left the
        // variable alone.
        uint32_t continueAvailable = 9;
        LevelEndFacts facts = c.facts;
        facts.hasSequence = 0;  // no continue hint here
        // Without a sequence there is nothing to continue to or unlock, which leaves just the
        // sentences about the result.
        const std::vector<LevelEndLine> lines = BuildLevelEndLines(facts, &continueAvailable);
        EXPECT_EQ(Texts(lines), c.expected) << c.what;
        EXPECT_EQ(continueAvailable, 0u) << c.what;
        ASSERT_FALSE(lines.empty());
        EXPECT_EQ(lines[0].highlighted, facts.won) << c.what;
    }
}

// Here hasScore keeps its default, so the first line is the bare outcome and what follows it is
// the hint alone. Index 0 is the first built-in sequence and 1 the second; 2 stands for a sequence
// that is neither.
TEST(LevelEndLines, UnlockingAndContinueHints) {
    struct Case {
        const char* what;
        uint32_t completed;
        uint32_t hasNext;
        int32_t builtIn;
        uint32_t modding;
        int32_t missing;
        Lines expected;
        uint32_t continueAvailable;
    };
    // A hint about the next sequence appears only at the end of the first built-in one. Missing
    // points replace the Continue hint by an unlock hint and keep continueAvailable at 0. Modding
    // suppresses the hint even where a next level exists.
    const Case cases[] = {
        {"next level", 1, 1, 2, 0, 0, {"Victory!", "Press Continue to play \"Lesson 2\"!"}, 1},
        {"last of the first built-in", 1, 0, 0, 0, 0, {"Victory!", "Press Continue to proceed to \"Outer Reach\"!"}, 1},
        {"last of the second built-in", 1, 0, 1, 0, 0, {"Victory!"}, 0},
        {"last of another sequence", 1, 0, 2, 0, 0, {"Victory!"}, 0},
        {"modding", 1, 1, 2, 1, 0, {"Victory!"}, 0},
        {"points short, a next level", 0, 1, 2, 0, 1500,
         {"Victory!", "Improve your score by 1.500 to unlock the next level!"}, 0},
        {"points short at the end of the first", 0, 0, 0, 0, 5,
         {"Victory!", "Improve your score by 5 to unlock the next sequence!"}, 0},
        {"points short at the end of another", 0, 0, 2, 0, 5, {"Victory!"}, 0},
    };
    for (const Case& c : cases) {
        LevelEndFacts facts;
        facts.won = 1;
        facts.completed = c.completed;
        facts.hasSequence = 1;
        facts.hasNextLevel = c.hasNext;
        facts.builtInIndex = c.builtIn;
        facts.modding = c.modding;
        facts.missingPoints = c.missing;
        facts.nextLevelName = "Lesson 2";
        facts.nextSequenceName = "Outer Reach";
        uint32_t continueAvailable = 9;
        EXPECT_EQ(Texts(BuildLevelEndLines(facts, &continueAvailable)), c.expected) << c.what;
        EXPECT_EQ(continueAvailable, c.continueAvailable) << c.what;
    }
}

// Sixty counts make a second, rounded up: 899 gives 15 and 59 gives 01. At the full 900 and at 0
// the text carries no number.
TEST(LevelEndLines, TheMultiplayerPlayAgainTextCountsDownTheSeconds) {
    struct Case {
        int32_t countdown;
        uint32_t waiting;
        const char* text;
    };
    const Case cases[] = {
        {900, 0, "Play Again"},
        {899, 0, "Play Again (15)"},
        {59, 0, "Play Again (01)"},
        {899, 1, "Waiting for other players... (15)"},
        {0, 1, "Waiting for other players..."},
    };
    for (const Case& c : cases)
        EXPECT_EQ(PlayAgainText(c.countdown, c.waiting), c.text) << c.countdown;
}

// Builds the page in a real main menu over a sequence of two lessons, with "Lesson 1" just won.
// The tests change the game's fields, call BuildLevelEndPage and read the panels back through
// Buttons and Results.
class LevelEndPageTest : public GuiTest {
protected:
    void SetUp() override {
        GuiTest::SetUp();
        g_FirstStart = 0;
        g_NetInterface = &net;
        scoreLists.Install(*game);
        // A header cache is made only when the game has none. A filled headerCache later tells
        // TearDown that the array is the fixture's to take away.
        if (!game->levelHeaderCache)
            game->levelHeaderCache = headerCache.emplace_back(std::make_unique<NX_CPtrArray>(16)).get();
        menu = std::make_unique<CMainMenu>("", kPageLevelEnd);
        game->currentState = menu.get();
        sequence = MakeBuiltInSequence("Basics", {"Lesson 1", "Lesson 2"});
        LevelHeader header{};
        // Winning alone does not bring up "Continue" in these tests; the level must also be marked
        // through Complete.
        header.requiresPlaythrough = 1;
        for (const char* name : {"Lesson 1", "Lesson 2"})
            game->AddLevelHeader(&header, name, 0, 1);
        // The same object goes into both lists, so a change made through sequence shows in either.
        menu->builtInList.Add(sequence);
        menu->sequenceList.Add(sequence);
        menu->selectedSequence = sequence;
        game->builtInSequence = 1;
        std::snprintf(game->lastLevelName, sizeof game->lastLevelName, "Lesson 1");
        game->lastLevelResults[0] = 1;
        game->lastLevelResults[1] = kBoardPoints;
        players->localRecord->won = 1;
        players->localRecord->playWords[kPlayWordOutcome] = kOutcomeNone;
    }
    void TearDown() override {
        menu.reset();
        scoreLists.Release(*game);
        // The headers are cleared while the game can still reach the array, and the game's pointer
        // is reset before the array is freed.
        if (!headerCache.empty()) {
            game->ClearLevelHeaders(1);
            game->levelHeaderCache = nullptr;
            headerCache.clear();
        }
        // The tests set these on the game and do not undo them, so they are cleared here for
        // whichever test runs next.
        game->testPlay = game->multiplayer = game->userSequence = game->builtInSequence = 0;
        game->levelIndex = 0;
        g_NetInterface = nullptr;
        g_FirstStart = 1;
        GuiTest::TearDown();
    }
    // The buttons' names, texts and actions.
    Lines Buttons() {
        Lines shown;
        for (int32_t i = 0; i < menu->levelEndButtons->items->GetCount(); ++i) {
            const CMenuItem* item = menu->levelEndButtons->items->Get<CMenuItem>(i);
            shown.push_back(std::string(item->desc.name) + "|" + item->desc.text + "|" +
                            std::to_string(item->desc.event.actionCode));
        }
        return shown;
    }
    Lines Results() {
        Lines shown;
        for (int32_t i = 0; i < menu->levelEndRows->items->GetCount(); ++i)
            shown.push_back(menu->levelEndRows->items->Get<CMenuItem>(i)->desc.text);
        return shown;
    }
    // Takes the level's index in the sequence: 0 is "Lesson 1", 1 is "Lesson 2".
    void Complete(int32_t level) { sequence->MarkLevelCompleted(level); }

    std::unique_ptr<CMainMenu> menu;
    CLevelCollection* sequence = nullptr;  // the menu's
    ShellScoreLists scoreLists;
    // Holds one array at most, and stays empty when the game already had a cache.
    std::vector<std::unique_ptr<NX_CPtrArray>> headerCache;  // the shell game's, when it has none
    // The record lists keep a bare pointer to it. As a member it lives until after TearDown has
    // released the lists, and nobody may delete it through them.
    LeaderboardEntry top{};
};

// One menu is rebuilt three times under changing flags, so the later stages also show that buttons
// and focus of an earlier build do not linger.
TEST_F(LevelEndPageTest, TheButtonsFollowTheMode) {
    ASSERT_TRUE(menu->levelEndButtons);
    CMenuPage* page = menu->rootMenu->FindPage(kPageLevelEnd);

    // Single player, won, the next level unlocked: "Continue" has the focus.
    Complete(0);
    menu->BuildLevelEndPage(0);
    EXPECT_EQ(Buttons(), (Lines{"LE Main Menu|Main Menu|5", "LE Play Again|Play again|99", "LE Continue|Continue|100"}));
    EXPECT_EQ(Results(), (Lines{"Victory!", "Press Continue to play \"Lesson 2\"!"}));
    EXPECT_STREQ(page->desc.firstFocusName, "LE Continue");
    // The panel's own focus target has to follow the page's first focus.
    EXPECT_STREQ(menu->levelEndButtons->desc.focusTargets[3], "LE Continue");
    EXPECT_EQ(menu->levelEndButtons->items->Get<CMenuItem>(0)->desc.targetPage, kPageLevelList);
    EXPECT_EQ(menu->returnToLevelPage, 1u);
    EXPECT_EQ(menu->levelEndRows->desc.size.y, 100.0f);

    // A board of the last upload adds "Leaderboard"; a test from the editor leads back there.
    top.userId = 99;
    // One entry in a list of the last upload is enough for the "Leaderboard" button. It goes
    // between the way back and "Play Again".
    game->recordLists[1][3]->Add(&top);
    game->testPlay = 1;
    players->localRecord->won = 0;
    // With the mark gone and the level lost there is no "Continue", so the focus falls to "Play
    // Again".
    sequence->ClearCompleted();
    menu->BuildLevelEndPage(0);
    EXPECT_EQ(Buttons(), (Lines{"LE Main Menu|Editor|16", "LE Info|Leaderboard|104", "LE Play Again|Play again|99"}));
    // The parameter travels with action 99 when the button is used, so that a replay started from
    // a test is again a test.
    EXPECT_EQ(menu->levelEndButtons->items->Get<CMenuItem>(2)->desc.event.parameter, 1u) << "the test flag";
    EXPECT_STREQ(page->desc.firstFocusName, "LE Play Again");
    EXPECT_STREQ(menu->levelEndButtons->desc.focusTargets[3], "LE Play Again");

    // Modding: the level's options.
    game->testPlay = 0;
    game->userSequence = 1;
    game->levelIndex = 1;
    menu->BuildLevelEndPage(0);
    const CMenuItem* main = menu->levelEndButtons->items->Get<CMenuItem>(0);
    EXPECT_EQ(main->desc.event.actionCode, 6);
    // The parameter is the level's index, set to 1 above, so the options open for the level just
    // played.
    EXPECT_EQ(main->desc.event.parameter, 1u);
    EXPECT_EQ(main->desc.targetPage, kPageLevelOptions);
}

// However many buttons apply, each stands in the panel's one visible row,
// side by side within its width: none falls to a row nobody sees.
TEST_F(LevelEndPageTest, EveryButtonStandsInTheVisibleRow) {
    top.userId = 99;
    struct Case {
        bool board, completed;
        size_t buttons;
    };
    // The two buttons always present here are "Main Menu" and "Play Again"; a board entry and a
    // completed level add one each, up to four.
    for (const Case& c : {Case{false, false, 2}, Case{true, false, 3}, Case{false, true, 3}, Case{true, true, 4}}) {
        // The list would otherwise collect the same pointer again in each round with a board.
        game->recordLists[1][3]->RemoveAll();
        if (c.board)
            game->recordLists[1][3]->Add(&top);
        sequence->ClearCompleted();
        if (c.completed)
            Complete(0);
        menu->BuildLevelEndPage(0);
        const CMenuPanel* panel = menu->levelEndButtons;
        ASSERT_EQ(size_t(panel->items->GetCount()), c.buttons) << ::testing::PrintToString(Buttons());
        EXPECT_FALSE(panel->Scrolls());
        // Far to the left of any position, so that the first button passes the comparison.
        float lastX = -1e9f;
        for (int32_t i = 0; i < panel->items->GetCount(); ++i) {
            const CMenuItem* item = panel->items->Get<CMenuItem>(i);
            EXPECT_TRUE(panel->ShowsRow(item->row)) << item->desc.name << " of " << c.buttons;
            EXPECT_GT(item->position.x, lastX) << item->desc.name;
            // Positions are centres, so a button's distance from the panel's centre plus half its
            // width may not exceed half the panel's width. The half unit allows for rounding.
            EXPECT_LE(std::abs(item->position.x - panel->desc.position.x) + item->size.x / 2.0f,
                      panel->desc.size.x / 2.0f + 0.5f)
                << item->desc.name;
            EXPECT_NEAR(item->position.y, panel->desc.position.y, 0.5f) << item->desc.name;
            lastX = item->position.x;
        }
    }
    game->recordLists[1][3]->RemoveAll();
}

// Index 1 is the last lesson, so "Continue" can only mean the next sequence.
TEST_F(LevelEndPageTest, ContinueLeadsOnOnlyFromTheFirstBuiltInSequence) {
    game->levelIndex = 1;
    Complete(1);
    menu->BuildLevelEndPage(0);
    EXPECT_EQ(Results(), (Lines{"Victory!", "Press Continue to proceed to \"Outer Reach\"!"}));
    EXPECT_EQ(Buttons().back(), "LE Continue|Continue|100");

    // The name decides which built-in sequence this is. Renamed, it counts as the second one,
    // which leads nowhere, so a page that had three buttons must drop one.
    sequence->displayName = "Outer Reach";
    menu->BuildLevelEndPage(0);
    EXPECT_EQ(Results(), Lines{"Victory!"});
    EXPECT_EQ(Buttons().back(), "LE Play Again|Play again|99") << "the surplus button is gone";

    // A Workshop sequence does not lead on.
    sequence->displayName = "Basics";
    // The name is "Basics" again, but with an identity of its own and the built-in flags cleared
    // that is not enough to lead on.
    sequence->identity = "142";
    sequence->builtIn = 0;
    game->builtInSequence = 0;
    menu->BuildLevelEndPage(0);
    EXPECT_EQ(Results(), Lines{"Victory!"});
}

TEST_F(LevelEndPageTest, MultiplayerShowsTheTableOrWhatEndedIt) {
    game->multiplayer = 1;
    game->lastLevelResults[0] = 2;
    struct Case {
        uint32_t outcome;
        const char* line;
    };
    // A match that broke off gives one sentence instead of the table and leaves the way back as
    // the only button, so there is nothing to name as focus target.
    for (const Case c : {Case{kOutcomeConnectionLost, "Connection lost!"}, Case{kOutcomeOutOfSync, "You were dropped!"}}) {
        players->localRecord->playWords[kPlayWordOutcome] = c.outcome;
        menu->BuildLevelEndPage(0);
        EXPECT_EQ(Results(), Lines{c.line});
        EXPECT_EQ(Buttons(), Lines{"LE Main Menu|Main Menu|47"}) << "offline: out of the lobby screens";
        EXPECT_STREQ(menu->levelEndButtons->desc.focusTargets[3], "None");
    }
    // The table with a colour beside each player's row, faded in.
    players->localRecord->playWords[kPlayWordOutcome] = kOutcomePointsLimit;
    players->localRecord->teamNumber = 1;
    std::snprintf(players->localRecord->name, sizeof players->localRecord->name, "self");
    auto* other = new CPlayerRecord();
    other->playerId = 1;
    other->teamNumber = 2;
    other->colorIndex = 3;
    std::snprintf(other->name, sizeof other->name, "other");
    // The record is handed to the player list and not deleted here.
    players->others.Add(other);
    menu->BuildLevelEndPage(0);
    EXPECT_EQ(menu->levelEndRows->items->GetCount(), 6 * 3) << "a header and two rows of six cells";
    // One graphic per player; the header row has none.
    ASSERT_EQ(menu->resultGraphics.GetCount(), 2);
    const CGraphicObject* first = menu->resultGraphics.Get<CGraphicObject>(0);
    const CGraphicObject* second = menu->resultGraphics.Get<CGraphicObject>(1);
    // The graphics must keep the spacing of the table's rows, 50 units, to stand beside the right
    // names.
    EXPECT_FLOAT_EQ(first->position.y - second->position.y, 50.0f);
    // The panel's position is its centre, so subtracting half the width gives the left edge, and
    // the colour stands 120 units in from there.
    EXPECT_FLOAT_EQ(first->position.x,
                    menu->levelEndRows->desc.position.x - menu->levelEndRows->desc.size.x / 2.0f + 120.0f);
    EXPECT_EQ(menu->resultsShown, 1u);
    // Codes 7 and 8 fade them out and in.
    menu->HandleMenuEvent(MenuEvent{7, 0, {}});
    EXPECT_EQ(menu->resultsShown, 0u);
    menu->HandleMenuEvent(MenuEvent{8, 0, {}});
    EXPECT_EQ(menu->resultsShown, 1u);
}

}  // namespace

namespace {

// The poller sees the connection go: the way back leads out of the lobby
// screens from then on, and only the change rebuilds the page.
TEST_F(LevelEndPageTest, InMultiplayerALostConnectionTurnsTheWayBackToPageOne) {
    game->multiplayer = 1;
    game->lastLevelResults[0] = 2;
    players->localRecord->playWords[kPlayWordOutcome] = kOutcomePointsLimit;
    // The interface and the menu's remembered state start out equal, so the change further down is
    // the first one the poll can notice.
    NetInterfaceProbe::OnlineState(net) = kOnlineLoggedOn;
    menu->onlineState = kOnlineLoggedOn;
    menu->levelEndShown = 1;
    menu->BuildLevelEndPage(0);
    ASSERT_EQ(Buttons().front(), "LE Main Menu|Main Menu|27");
    // The interface now differs from what the menu remembers. The poll must rebuild the page,
    // which turns action 27 into 47.
    NetInterfaceProbe::OnlineState(net) = kOnlineStarted;
    menu->PollNetTasks();
    EXPECT_EQ(Buttons().front(), "LE Main Menu|Main Menu|47");
    // Seen once, the same state again leaves the page alone.
    menu->onlineState = kOnlineStarted;
    // An action code of 0 marks the button: a rebuild would write 47 over it.
    menu->levelEndButtons->items->Get<CMenuItem>(0)->desc.event.actionCode = 0;
    menu->PollNetTasks();
    EXPECT_EQ(Buttons().front(), "LE Main Menu|Main Menu|0");
    // Only in multiplayer, after a level.
    for (const bool multiplayer : {false, true}) {
        game->multiplayer = multiplayer ? 1 : 0;
        menu->levelEndShown = multiplayer ? 0 : 1;
        menu->onlineState = kOnlineLoggedOn;
        menu->PollNetTasks();
        EXPECT_EQ(Buttons().front(), "LE Main Menu|Main Menu|0") << multiplayer;
    }
}

// Follows actions 99 and 100 from the event to the state request. Starting a level fills in the
// request; moving on to the next sequence only changes the selection and requests no state.
TEST_F(LevelEndPageTest, PlayAgainAndContinueStartTheLevelsOrLeadToTheNextSequence) {
    CLevelCollection* outer = MakeBuiltInSequence("Outer Reach", {"Mission 1"});
    menu->builtInList.Add(outer);
    menu->sequenceList.Add(outer);
    // Both are open, so the browser lists them.
    game->progressSettings.openSequences[0] = game->progressSettings.openSequences[1] = 1;
    CStateRequest& request = game->stateRequest;
    struct Case {
        const char* what;
        int32_t code;
        uint32_t parameter;
        int32_t levelIndex;
        const char* level;      // requested; "" none
        uint32_t testPlay;
        const char* selection;  // afterwards
    };
    // The order matters, because each case starts from the selection the one before it left. The
    // fourth moves to "Outer Reach", and the fifth continues from its only level, where nothing
    // follows and the selection stays.
    const Case cases[] = {
        {"play again", 99, 0, 0, "Lesson 1", 0, "Basics"},
        {"play again after a test", 99, 1, 0, "Lesson 1", 1, "Basics"},
        {"continue to the next level", 100, 0, 0, "Lesson 2", 0, "Basics"},
        {"continue after the last level", 100, 0, 1, "", 0, "Outer Reach"},
        {"continue after the second sequence", 100, 0, 0, "", 0, "Outer Reach"},
    };
    for (const Case& c : cases) {
        // Cleared for each case, so that a level requested by the one before cannot pass for this
        // one's.
        request.nextState = kStateNone;
        request.levelName[0] = 0;
        // Starting a level moves the index: after "continue to the next level" it is 1. Each case
        // therefore sets its own.
        game->levelIndex = c.levelIndex;
        menu->HandleMenuEvent(MenuEvent{c.code, c.parameter, {}});
        EXPECT_STREQ(request.levelName, c.level) << c.what;
        if (c.level[0] != 0) {
            EXPECT_EQ(request.nextState, kStatePlay) << c.what;
            EXPECT_STREQ(request.collectionName, "Basics") << c.what;
            EXPECT_EQ(request.testPlay, c.testPlay) << c.what;
            // The index has to follow the requested level, since a later "Continue" counts on from
            // it.
            EXPECT_EQ(game->levelIndex, sequence->FindLevel(c.level)) << c.what;
        } else {
            EXPECT_EQ(request.nextState, kStateNone) << c.what;
        }
        ASSERT_TRUE(menu->selectedSequence) << c.what;
        EXPECT_EQ(menu->selectedSequence->GetDisplayName(), c.selection) << c.what;
    }
    // Without a selection nothing is asked.
    menu->selectedSequence = nullptr;
    request.nextState = kStateNone;
    menu->HandleMenuEvent(MenuEvent{99, 0, {}});
    menu->HandleMenuEvent(MenuEvent{100, 0, {}});
    EXPECT_EQ(request.nextState, kStateNone);
}

}  // namespace
