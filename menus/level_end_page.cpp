// The level-end page: the results of the level just played, in sentences
// (single player) or as the score table with the players' colours, and the
// buttons back to the menu, to the board, to another try or to the next level.
#include "menus/level_end_page.h"

#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "engine/core/ptr_array.h"
#include "engine/gui/menu.h"
#include "engine/gui/menu_build.h"
#include "engine/gui/menu_item.h"
#include "engine/gui/menu_page.h"
#include "engine/gui/menu_panel.h"
#include "engine/render/graphic_object.h"
#include "files/collection_files.h"
#include "files/game_colours.h"
#include "files/level_collection.h"
#include "files/value_texts.h"
#include "game/game.h"
#include "game/player_list.h"
#include "game/playstate.h"
#include "menus/gui_manager.h"
#include "menus/main_menu.h"
#include "menus/menu_trace.h"
#include "menus/score_table.h"
#include "online/net_interface.h"

namespace {

constexpr float kWonColour[4] = {1.0f, 0.823f, 0.337f, 1.0f};
// Caps the height of the results panel, not the number of lines: all lines are added, but at most
// ten rows of 50 are visible at once.
constexpr int32_t kMostLines = 10;
constexpr float kLineHeight = 50.0f;
constexpr float kEndTitleHeight = 80.0f;
constexpr float kPanelGap = 50.0f;
constexpr float kEndButtonHeight = 80.0f;
constexpr float kTableWidth = 1050.0f;
constexpr float kOverlayInset = 120.0f;
constexpr int32_t kOverlaysPerColumn = 6;
constexpr float kOverlayStep = 50.0f;

// The form must hold exactly one %s. Text beyond the buffer is cut off, not overrun.
std::string Format(const char* form, const std::string& a) {
    char text[600];
    std::snprintf(text, sizeof text, form, a.c_str());
    return text;
}
std::string Format(const char* form, int32_t n) {
    char text[128];
    std::snprintf(text, sizeof text, form, int(n));
    return text;
}

// The place is counted from 1 and written only when the user is found. A caller that starts it at
// 0 can therefore read 0 as "not on the list".
const LeaderboardEntry* FindUser(const NX_CPtrArray* list, uint64_t user, int32_t* place = nullptr) {
    for (int32_t i = 0; list && i < list->GetCount(); ++i) {
        const LeaderboardEntry* entry = list->Get<LeaderboardEntry>(i);
        if (entry->userId == user) {
            if (place)
                *place = i + 1;
            return entry;
        }
    }
    return nullptr;
}
int32_t Count(const NX_CPtrArray* list) { return list ? list->GetCount() : 0; }

}  // namespace

// Turns the facts of one finished level into sentences, in the order a to g, without touching the
// game's state. The user's entries before and after the upload decide between "personal best" and
// "new personal best", and the better of them is the base for the hints on what to beat.
// continueAvailable is always written, and is 1 only when a sentence about Continue was added.
std::vector<LevelEndLine> BuildLevelEndLines(const LevelEndFacts& facts, uint32_t* continueAvailable) {
    std::vector<LevelEndLine> lines;
    auto add = [&lines](const std::string& text) { lines.push_back({text, 0}); };
    const bool timed = facts.scoreType == kBoardTime;
    // Better: more points, or for a finished timed level less time.
    auto better = [&](int32_t a, int32_t b) { return timed && facts.finished ? a < b : a > b; };
    auto shown = [timed](int32_t value) {
        return timed ? FormatTime(value, 1, 1, 0) : FormatGroupedNumber(value);
    };
    auto gain = [&](int32_t from, int32_t to) { return std::abs(to - from); };
    *continueAvailable = 0;

    // a.
    if (!facts.hasScore || facts.scoreType == kBoardNone) {
        add(facts.won ? "Victory!" : "Defeat!");
    } else if (!facts.multiplayer) {
        if (facts.scoreType == kBoardPoints)
            add(Format("You scored %s points!", FormatGroupedNumber(facts.score)));
        else if (timed)
            add(Format(facts.finished ? "You finished in %s!" : "You lasted for %s!", facts.timeText));
    }
    // A multiplayer result with a score adds no line in step a, so the list can still be empty
    // here and back() would not be valid.
    if (facts.won && !lines.empty())
        lines.back().highlighted = 1;
    // b.
    if (!facts.completed && !facts.modding && facts.missingPoints > 0 &&
        (facts.hasNextLevel || facts.builtInIndex <= 0))
        add(Format(facts.hasNextLevel ? "Improve your score by %s to unlock the next level!"
                                      : "Improve your score by %s to unlock the next sequence!",
                   FormatGroupedNumber(facts.missingPoints)));
    // c.
    const LeaderboardEntry* old = FindUser(facts.before[0], facts.userId);
    if (!old)
        old = FindUser(facts.before[1], facts.userId);
    const LeaderboardEntry* now = FindUser(facts.globalRelative, facts.userId);
    int32_t place = 0;
    FindUser(facts.friendsTop, facts.userId, &place);
    const int32_t friends = Count(facts.friendsTop);
    // Place counts from 1 and the list from 0, so the friend above sits at place - 2 and the one
    // below at place. In third place of five, these are indexes 1 and 3.
    const LeaderboardEntry* above = place >= 2 ? facts.friendsTop->Get<LeaderboardEntry>(place - 2) : nullptr;
    const LeaderboardEntry* below = place >= 1 && place < friends ? facts.friendsTop->Get<LeaderboardEntry>(place) : nullptr;
    const LeaderboardEntry* top = Count(facts.globalTop) > 0 ? facts.globalTop->Get<LeaderboardEntry>(0) : nullptr;
    // A first entry counts as a new best. An equal score does not, so repeating a result gives the
    // "personal best is" lines instead.
    const bool newBest = now && (!old || (now->score != old->score && better(now->score, old->score)));
    // Null when the user has neither entry; the hints in step f then stay away.
    const LeaderboardEntry* reference = newBest ? now : old;
    // d.
    if (!newBest && old) {
        add(Format("Your personal best is %s!", shown(old->score)));
        // A global rank of 0 is treated as no rank and gets no line.
        if (old->globalRank != 0)
            add(Format("Your current rank is #%d!", old->globalRank));
        if (place != 0 && friends >= 2)
            add(Format("You are #%d among your friends!", place));
    }
    // e.
    if (newBest) {
        add("New personal best!");
        if (old)
            add(timed ? Format("You improved your time by %s!", FormatTime(gain(old->score, now->score), 1, 1, 0))
                      : Format("You improved your score by %s!", FormatGroupedNumber(now->score - old->score)));
        // A lower number is a better rank. Going from 12 to 9 gives "Your new rank is #9!" and
        // "You climbed 3 ranks!", while a climb of one rank leaves out the second line.
        if (!old || now->globalRank < old->globalRank) {
            add(Format("Your new rank is #%d!", now->globalRank));
            if (old && old->globalRank - now->globalRank > 1)
                add(Format("You climbed %d ranks!", old->globalRank - now->globalRank));
        } else {
            add(Format("Your current rank is #%d!", now->globalRank));
        }
        if (friends >= 2) {
            // The friend just below counts as beaten only if this result made the difference: with
            // 500 before, the friend at 700 and 900 now, both comparisons hold. Had the old score
            // been 800 already, the line would be left out. Without an old score, any friend below
            // counts.
            const bool beaten = below && (!old || (better(below->score, old->score) &&
                                                   better(now->score, below->score)));
            if (beaten)
                add(Format("You have beaten %s!", std::string(below->name)));
            if (place != 0) {
                char text[128];
                std::snprintf(text, sizeof text, "You are%s #%d among your friends!", beaten ? " now" : "",
                              int(place));
                add(text);
            }
        }
    }
    // f. One better than the one to pass.
    auto toPass = [&](int32_t target) { return gain(reference->score, target) + 1; };
    if (reference && top && top->userId != facts.userId)
        add(timed ? Format("Improve your time by %s to become #1!", FormatTime(toPass(top->score), 1, 1, 0))
                  : Format("Improve your score by %s to become #1!", FormatGroupedNumber(top->score - reference->score + 1)));
    // Only the friend directly above is named, since that is the next one to pass. In first place
    // above is null and the line is left out.
    if (reference && above && friends >= 2) {
        char text[700];
        if (timed)
            std::snprintf(text, sizeof text, "Improve your time by %s to beat %s!",
                          FormatTime(toPass(above->score), 1, 1, 0).c_str(), above->name);
        else
            std::snprintf(text, sizeof text, "Improve your score by %s to beat %s!",
                          FormatGroupedNumber(above->score - reference->score + 1).c_str(), above->name);
        add(text);
    }
    // g.
    if (facts.hasSequence && !facts.modding && !facts.multiplayer && facts.completed) {
        // The two cases match the branches of ContinueAfterLevel: a next level in the sequence, or
        // the step from the first built-in sequence to the second. Changing one without the other
        // would make the button do something else than the sentence says.
        if (facts.hasNextLevel) {
            add(Format("Press Continue to play \"%s\"!", facts.nextLevelName));
            *continueAvailable = 1;
        } else if (facts.builtInIndex == 0) {
            add(Format("Press Continue to proceed to \"%s\"!", facts.nextSequenceName));
            *continueAvailable = 1;
        }
    }
    return lines;
}

// The countdown is in frames and shown in steps of 60, rounded up by adding 1: 599 gives 10 and 59
// gives 01. A countdown still at kPlayAgainFrames shows the plain text, as it has not started to
// run. While waiting, a countdown of 0 drops the number.
std::string PlayAgainText(int32_t countdown, uint32_t waiting) {
    char text[64];
    if (waiting && countdown > 0)
        std::snprintf(text, sizeof text, "Waiting for other players... (%02d)", int(countdown / 60 + 1));
    else if (waiting)
        std::snprintf(text, sizeof text, "%s", "Waiting for other players...");
    else if (countdown == kPlayAgainFrames)
        std::snprintf(text, sizeof text, "%s", "Play Again");
    else
        std::snprintf(text, sizeof text, "Play Again (%02d)", int(countdown / 60 + 1));
    return text;
}

// The list owns its overlays, so they are deleted before the pointers are dropped. Fade and flag
// go back to zero with them, so the next set starts from nothing.
void CMainMenu::DeleteResultGraphics() {
    for (int32_t i = 0; i < resultGraphics.GetCount(); ++i)
        delete resultGraphics.Get<CGraphicObject>(i);
    resultGraphics.RemoveAll();
    resultFade = 0.0f;
    resultsShown = 0;
}

// Only raises the flag; the overlays themselves are not touched here.
void CMainMenu::ShowResultGraphics() { resultsShown = 1; }

void CMainMenu::HideResultGraphics() { resultsShown = 0; }

// Builds the level-end page from the last results and can run again while the page is open, for
// instance to refresh the countdown in the button text. Panels and buttons are kept and refilled,
// so the cursor's item survives a rebuild. Results come first, since they decide whether there is
// a Continue button, and the layout comes after both because it needs the height of the results. A
// nonzero reset also puts the first button back to state 0.
void CMainMenu::BuildLevelEndPage(uint32_t reset) {
    CMenuPage* page = rootMenu ? rootMenu->FindPage(kPageLevelEnd) : nullptr;
    if (!page || !levelEndRows || !levelEndButtons)
        return;
    CGame* game = g_Game;
    const CPlayerRecord* record = g_PlayerList ? g_PlayerList->localRecord : nullptr;
    const bool modding = game && game->userSequence;
    const bool multiplayer = game && game->multiplayer;
    const int32_t players = game ? int32_t(game->lastLevelResults[0]) : 1;
    const int32_t levelIndex = game ? game->levelIndex : 0;
    const uint32_t endState = record ? record->playWords[kPlayWordOutcome] : 0;
    CLevelCollection* sequence = selectedSequence;

    // 1.
    LevelEndFacts facts;
    facts.completed = sequence ? sequence->IsLevelUnlocked(levelIndex) : 0;
    // The value 2 matches neither test in BuildLevelEndLines, so other sequences get no sentence
    // about a next sequence. Only the branch below can replace it.
    facts.builtInIndex = 2;
    if (sequence && IsBuiltIn(sequence) && game && game->builtInSequence && !modding)
        facts.builtInIndex = FindBuiltInCollection(sequence->GetDisplayName());
    // 2.
    if (levelEndTitle) {
        levelEndTitle->DeleteItems();
        const std::string title = players >= 2 && sequence && !modding ? sequence->GetDisplayName()
                                                                      : std::string(game ? game->lastLevelName : "");
        CMenuItem* line = AddMenuItem(levelEndTitle, title.c_str(), kItemTextLine, 0, 0, 0, "");
        line->desc.style = levelEndTitle->desc.style;
        levelEndTitle->desc.size.y = kEndTitleHeight;
    }
    // 3.
    levelEndRows->DeleteItems();
    uint32_t continueAvailable = 0;
    int32_t rows = 1;
    // The number of players in the last results decides here, not the multiplayer flag: a
    // multiplayer game with one player still gets sentences, and the flag only changes which ones.
    if (players < 2) {
        facts.won = record ? record->won : 0;
        facts.hasScore = record ? record->scoreCounts : 0;
        facts.score = record ? record->GetScore() : 0;
        facts.scoreType = game ? int32_t(game->lastLevelResults[1]) : kBoardNone;
        facts.finished = game && game->lastLevelResults[2] == 1 ? 1 : 0;
        facts.timeText = game ? game->lastLevelTime : "";
        facts.multiplayer = multiplayer;
        facts.modding = modding;
        facts.missingPoints = record ? record->missingPoints : 0;
        facts.hasSequence = sequence ? 1 : 0;
        // The index counts from 0: in a sequence of five levels, index 4 fails 4 < 4 and has no
        // next level.
        facts.hasNextLevel = sequence && levelIndex < sequence->GetLevelCount() - 1 ? 1 : 0;
        if (facts.hasNextLevel) {
            char name[kRequestNameSize] = {};
            sequence->GetLevelName(levelIndex + 1, name, sizeof name);
            facts.nextLevelName = name;
        }
        facts.nextSequenceName = kBuiltInCollectionNames[1];
        facts.userId = g_NetInterface ? g_NetInterface->GetLocalUserId() : 0;
        // The first index tells the lists before the upload (0) from those after it (1). The
        // second is the view in the order of kLeaderboardViewNames, so 1 is the friends' top, 2
        // the global relative and 3 the global top list.
        if (game) {
            facts.before[0] = game->recordLists[0][2];
            facts.before[1] = game->recordLists[0][1];
            facts.friendsTop = game->recordLists[1][1];
            facts.globalRelative = game->recordLists[1][2];
            facts.globalTop = game->recordLists[1][3];
        }
        const std::vector<LevelEndLine> lines = BuildLevelEndLines(facts, &continueAvailable);
        for (const LevelEndLine& text : lines) {
            CMenuItem* line = AddMenuItem(levelEndRows, text.text.c_str(), kItemTextLine, 0, 0, 0, "");
            line->desc.style = levelEndRows->desc.style;
            line->desc.style.ownStyle = 1;
            if (text.highlighted)
                std::memcpy(line->desc.style.textColour, kWonColour, sizeof kWonColour);
        }
        rows = int32_t(lines.size()) < kMostLines ? int32_t(lines.size()) : kMostLines;
        levelEndRows->desc.columns = 1;
        // Without any line the panel still counts as one row, so it never gets a height of zero.
        levelEndRows->desc.visibleRows = uint32_t(rows > 0 ? rows : 1);
        levelEndRows->desc.size = {levelEndRows->desc.size.x, kLineHeight * float(rows > 0 ? rows : 1), 0.0f};
    } else if (endState == kOutcomeConnectionLost || endState == kOutcomeOutOfSync) {
        const bool removed = g_NetInterface && g_NetInterface->WasRemovedFromLobby();
        levelEndSaysRemoved = removed && endState == kOutcomeConnectionLost ? 1 : 0;
        AddMenuItem(levelEndRows,
                    endState == kOutcomeConnectionLost ? (removed ? "Removed from the lobby!" : "Connection lost!")
                                                       : "You were dropped!",
                    kItemTextLine, 0, 0, 0, "");
        levelEndRows->desc.columns = 1;
        levelEndRows->desc.visibleRows = 1;
        levelEndRows->desc.size = {levelEndRows->desc.size.x, kLineHeight, 0.0f};
    } else {
        DrawScoreTable(levelEndRows, kTableWidth, 1);
    }

    // 4. The first button.
    const bool online = g_NetInterface && g_NetInterface->GetOnlineState() == kOnlineLoggedOn;
    const bool inLobby = online && g_NetInterface->GetLobbyState() != kLobbyNone;
    CMenuItem* mainButton = levelEndButtons->items->GetCount() > 0 ? levelEndButtons->items->Get<CMenuItem>(0)
                                                                   : AddMenuItem(levelEndButtons, "", kItemPageLink, 0, 0, 0,
                                                                                 "LE Main Menu");
    // The default focus, replaced further down only when there is a Continue button and the level
    // was won.
    std::snprintf(page->desc.firstFocusName, sizeof page->desc.firstFocusName, "%s", "LE Play Again");
    MenuItemDesc& main = mainButton->desc;
    // The button is reused between rebuilds, so parameters from an earlier case have to go before
    // the new ones are set.
    main.event = MenuEvent{};
    const char* mainText = "Main Menu";
    // The order of the cases matters: a test play returns to the editor even if the user's own
    // sequence or multiplayer is also set, and the user's sequence comes before multiplayer.
    if (game && game->testPlay) {
        mainText = "Editor";
        main.kind = kItemButton;
        main.event.actionCode = 16;
        main.event.parameter = 1;
    } else if (modding) {
        main.kind = kItemPageLink;
        main.event.actionCode = 6;
        main.event.parameter = uint32_t(levelIndex);
        main.targetPage = kPageLevelOptions;
    } else if (multiplayer) {
        main.kind = kItemPageLink;
        if (online) {
            main.targetPage = kPageMultiplayer;
            main.event.actionCode = 27;
            main.event.words[kEventSecondWord] = 1;
        } else {
            main.targetPage = kPageMain;
            main.event.actionCode = 47;
        }
    } else {
        main.kind = kItemPageLink;
        main.event.actionCode = 5;
        main.event.parameter = uint32_t(IndexOfSequence(sequence));
        main.targetPage = kPageLevelList;
        returnToLevelPage = 1;
    }
    SetItemText(mainButton, mainText, 1);
    if (reset)
        mainButton->SetState(0);

    // 5. The others, reused in their order.
    int32_t used = 1;
    // Fills the next place in the button row, reusing the item that is there. Kind, event, target
    // and name are all written again because the same place can hold different buttons: the second
    // one is "LE Info" when there is a board and "LE Play Again" when there is not.
    auto next = [&](const char* text, uint32_t kind, int32_t action, uint32_t parameter, uint32_t target,
                    const char* name) {
        CMenuItem* item = used < levelEndButtons->items->GetCount()
                              ? levelEndButtons->items->Get<CMenuItem>(used)
                              : AddMenuItem(levelEndButtons, "", kind, 0, 0, 0, name);
        ++used;
        item->desc.kind = kind;
        item->desc.event = MenuEvent{};
        item->desc.event.actionCode = action;
        item->desc.event.parameter = parameter;
        item->desc.targetPage = target;
        item->desc.disabled = 0;
        std::snprintf(item->desc.name, sizeof item->desc.name, "%s", name);
        SetItemText(item, text, 1);
        return item;
    };
    const int32_t scoreType = game ? int32_t(game->lastLevelResults[1]) : kBoardNone;
    // The list from the upload must have arrived with entries, or the button would lead to an
    // empty page.
    const bool boardShown = !multiplayer && scoreType != kBoardNone && game && Count(game->recordLists[1][3]) > 0;
    if (boardShown)
        next("Leaderboard", kItemPageLink, 104, 1, kPageLeaderboard, "LE Info")->desc.remember = 1;
    bool playAgainShown = false;
    if (!multiplayer) {
        next("Play again", kItemButton, 99, game ? game->testPlay : 0, 0, "LE Play Again");
        playAgainShown = true;
    } else if (inLobby && (playAgainCountdown > 0 || waitingForOthers)) {
        const std::string text = PlayAgainText(playAgainCountdown, waitingForOthers);
        // While waiting for the others it is a plain text line with no action, so the request
        // cannot be sent a second time.
        if (waitingForOthers)
            next(text.c_str(), kItemTextLine, 0, 0, 0, "LE Play Again");
        else
            next(text.c_str(), kItemButton, 31, 0, 0, "LE Play Again");
        playAgainShown = true;
    }
    if (continueAvailable) {
        next("Continue", kItemButton, 100, 0, 0, "LE Continue");
        if (record && record->won)
            std::snprintf(page->desc.firstFocusName, sizeof page->desc.firstFocusName, "%s", "LE Continue");
    }
    // Buttons left from an earlier, longer row are deleted from the end, which keeps the indexes
    // of the others. After four buttons and now two, the last two go.
    while (levelEndButtons->items->GetCount() > used) {
        const int32_t last = levelEndButtons->items->GetCount() - 1;
        delete levelEndButtons->items->Get<CMenuItem>(last);
        levelEndButtons->items->RemoveAt(last);
    }
    // One row of as many cells as buttons: a fourth button must not fall to a row nobody sees.
    levelEndButtons->desc.columns = uint32_t(used);
    // 6.
    const char* left = continueAvailable ? "LE Continue" : playAgainShown ? "LE Play Again" : boardShown ? "LE Info"
                                                                                                          : "None";
    std::snprintf(levelEndButtons->desc.focusTargets[kMenuLeft], kMenuNameLength, "%s", left);

    // 7. Title, results and buttons stacked about the centre.
    const float resultsHeight = levelEndRows->desc.size.y;
    const float total = kEndTitleHeight + kPanelGap + resultsHeight + kPanelGap + kEndButtonHeight;
    float top = total / 2.0f;
    if (levelEndTitle) {
        levelEndTitle->desc.position.y = top - kEndTitleHeight / 2.0f;
        levelEndTitle->Update();
    }
    top -= kEndTitleHeight + kPanelGap;
    levelEndRows->desc.position.y = top - resultsHeight / 2.0f;
    levelEndRows->Update();
    top -= resultsHeight + kPanelGap;
    levelEndButtons->desc.size.y = kEndButtonHeight;
    levelEndButtons->desc.position.y = top - kEndButtonHeight / 2.0f;
    levelEndButtons->Update();
    // New lines and buttons do not know how far the page has faded, so the page's value is given
    // to all its panels.
    for (int32_t p = 0; p < page->panels->GetCount(); ++p)
        page->panels->Get<CMenuPanel>(p)->SetFade(page->fade);

    if (CMenuTrace* trace = GetMenuTrace()) {
        std::string text = levelEndTitle && levelEndTitle->items->GetCount() > 0
                               ? levelEndTitle->items->Get<CMenuItem>(0)->desc.text
                               : "";
        // In multiplayer the rows are the score table's cells, row by row,
        // and the buttons follow: their texts count down the way back.
        for (int32_t i = 0; i < levelEndRows->items->GetCount(); ++i)
            text += std::string(" | ") + levelEndRows->items->Get<CMenuItem>(i)->desc.text;
        for (int32_t i = 0; multiplayer && i < levelEndButtons->items->GetCount(); ++i)
            text += std::string(" | ") + levelEndButtons->items->Get<CMenuItem>(i)->desc.text;
        trace->ListLine(kPageLevelEnd, text);
    }

    // 8. The players' colours beside their rows.
    if (players >= 2) {
        // The page can be rebuilt while it is shown, so the old overlays must go first or they
        // would pile up.
        DeleteResultGraphics();
        uint32_t count = 0;
        const ScoreRow* table = BuildScoreRows(&count);
        const float left = levelEndRows->desc.position.x - levelEndRows->desc.size.x / 2.0f + kOverlayInset;
        // One and a half lines below the upper edge is the middle of the second line, so the
        // table's first line gets no colour.
        const float firstRow = levelEndRows->desc.position.y + levelEndRows->desc.size.y / 2.0f - kLineHeight * 1.5f;
        int32_t placed = 0;
        for (uint32_t r = 0; r < count; ++r) {
            const CPlayerRecord* player = nullptr;
            // Score rows carry a name but no slot, so the player is found by comparing names over
            // the eight slots. A row whose player is no longer in the list gets no colour.
            for (int32_t slot = 0; slot < 8 && !player && g_PlayerList; ++slot) {
                const CPlayerRecord* candidate = g_PlayerList->FindPlayer(slot);
                if (candidate && std::strcmp(candidate->name, table[r].name) == 0)
                    player = candidate;
            }
            if (!player)
                continue;
            const Rgba colour = GetPaletteColor(int32_t(player->colorIndex));
            const float rgb[3] = {colour.r, colour.g, colour.b};
            CGraphicObject* overlay = CreateColorOverlay();
            // Past six rows the colours start a column further out.
            const float x = left - kOverlayStep * float(placed / kOverlaysPerColumn);
            // The height follows r, the row in the table, while the column follows placed, the
            // number of colours set. A skipped row therefore leaves a gap and the later colours
            // stay beside their own rows.
            SetColorOverlay(overlay, rgb, {x, firstRow - kLineHeight * float(r), 0.0f}, 1);
            overlay->visible = 0;
            resultGraphics.Add(overlay);
            ++placed;
        }
        ShowResultGraphics();
    }
}

// Starts the level just played once more, by the name the game kept and not by the menu's
// selection, which may differ. If the sequence no longer passes its check, the browser opens
// instead of a start that could not work.
void CMainMenu::PlayLevelAgain(uint32_t startFlag) {
    if (!selectedSequence || !g_Game)
        return;
    if (!CheckSelectedSequence()) {
        ShowSequenceBrowser(1);
        return;
    }
    RequestLevelStart(selectedSequence, g_Game->lastLevelName, 0, startFlag);
}

// Starts the next level of the sequence, or after the last one opens the sequence browser. Nothing
// happens without a selected sequence or a game.
void CMainMenu::ContinueAfterLevel() {
    CLevelCollection* sequence = selectedSequence;
    if (!sequence || !g_Game)
        return;
    const int32_t index = g_Game->levelIndex;
    if (index < sequence->GetLevelCount() - 1) {
        // Checked before the name is read and the selection changed, so a failed check leaves the
        // selected level as it was.
        if (!CheckSelectedSequence()) {
            ShowSequenceBrowser(1);
            return;
        }
        char name[kRequestNameSize] = {};
        sequence->GetLevelName(index + 1, name, sizeof name);
        // The selection moves along with the start, so the menu's later requests by level name,
        // such as the board's, refer to the new level.
        std::snprintf(selectedLevelName, sizeof selectedLevelName, "%s", name);
        RequestLevelStart(sequence, selectedLevelName, 0, 0);
        return;
    }
    // The last level of the first built-in sequence leads on to the second.
    if (IsBuiltIn(sequence) && g_Game->builtInSequence) {
        const int32_t place = FindBuiltInCollection(sequence->GetDisplayName());
        if (place == 0)
            for (int32_t i = 0; i < builtInList.GetCount(); ++i) {
                CLevelCollection* next = builtInList.Get<CLevelCollection>(i);
                // The second sequence is found by its display name, not by its place in the list,
                // so the order of the list does not matter. If it is missing, the selection stays
                // and the browser opens all the same.
                if (next->GetDisplayName() == kBuiltInCollectionNames[1])
                    SelectSequence(next, 0);
            }
    }
    ShowSequenceBrowser(1);
}
