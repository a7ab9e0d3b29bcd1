/*
 * Lays out and refreshes the score table, its title and the line of limits below, and slides the
 * whole board down out of the way of name labels. Build makes the panels the lobby's settings call
 * for; a limit panel left null tells the other methods that there is no such limit. Each Update
 * compares a checksum of the player records and the label limit with the last ones, then redraws,
 * stacks and colours the table in that order, since each step reads sizes or positions set by the
 * one before. The time text is refreshed separately, and the fade scales the colour overlays,
 * which belong to the board and not to the menu.
 */
#include "game/scoreboard.h"

#include <cmath>
#include <cstdio>
#include <cstring>
#include <string>

#include "engine/gui/menu.h"
#include "engine/gui/menu_item.h"
#include "engine/gui/menu_page.h"
#include "engine/gui/menu_panel.h"
#include "engine/render/graphic_object.h"
#include "engine/render/render_mesh.h"
#include "files/game_colours.h"
#include "files/session_info.h"
#include "files/value_texts.h"
#include "engine/render/renderer.h"
#include "game/hud_menu_style.h"
#include "game/kelto_unit.h"
#include "game/player_list.h"
#include "game/playstate.h"
#include "menus/score_table.h"
#include "online/lobby_info.h"

namespace {

constexpr uint32_t kBoardPage = 1;
constexpr float kLimitPanelWideWidth = 750.0f;   // a limit panel alone under the table
constexpr float kLimitPanelNarrowWidth = 375.0f; // two limit panels side by side
// GUI units from the screen's centre to its top and bottom edges.
constexpr float kScreenHalfHeight = 500.0f;
constexpr float kLabelClearance = 50.0f;         // above the highest name label
constexpr float kOverlayInset = 120.0f;          // from the table's left edge
constexpr int32_t kTableColumns = 3;

// The lobby's settings as the session info keeps them.
LobbyInfo SessionLobby() {
    // The copy below reads as many bytes as LobbyInfo has, so the structure must match the stored
    // block exactly.
    static_assert(sizeof(LobbyInfo) == kLobbyBlockSize);
    LobbyInfo lobby;
    std::memcpy(&lobby, GetSessionInfo()->bytes, sizeof lobby);
    return lobby;
}

bool InMultiplayerGame() { return g_CurrentLevelstate && g_CurrentLevelstate->IsMultiplayer(); }

// No position is given; Stack places the panels, and UpdateTimeText places the time panel too.
CMenuPanel* AddPanel(CMenuPage* page, float width, float height) {
    MenuPanelDesc desc;
    desc.size = {width, height, 0.0f};
    CMenuPanel* panel = new CMenuPanel(desc, page);
    page->AddPanel(panel);
    return panel;
}

CMenuItem* AddTextLine(CMenuPanel* panel, const char* text) {
    MenuItemDesc desc;
    std::snprintf(desc.text, sizeof desc.text, "%s", text);
    desc.kind = kItemTextLine;
    CMenuItem* item = new CMenuItem(desc, panel);
    panel->AddItem(item);
    return item;
}

// The four values are gathered into one array so that only they enter the sum: other fields of the
// record can change without a redraw.
void AddRecord(CCrc32& checksum, const CPlayerRecord& record) {
    const int32_t words[4] = {int32_t(record.playerId), record.counters[kScoreCounter], int32_t(record.teamNumber),
                              record.scoreBonus};
    checksum.Update(words, sizeof words);
}

// Where the name label's top edge is drawn, in GUI units; false when the
// label is off the screen. The font centres a text on its position.
bool LabelTopOnScreen(const CRenderer& renderer, const Vec3& at, float size, float& top) {
    Vec3 centre, a, b;
    // Both ends of the label's height are projected, because which of them ends up higher on the
    // screen depends on the camera; the larger y is taken below.
    if (!renderer.WorldToScreen(centre, at) || !renderer.WorldToScreen(a, Vec3Add(at, {0.0f, size / 2.0f, 0.0f})) ||
        !renderer.WorldToScreen(b, Vec3Add(at, {0.0f, -size / 2.0f, 0.0f})))
        return false;
    // The height always spans 1000 GUI units, so the width follows the aspect ratio: 1920 x 1080
    // gives 1920 * 500 / 1080, about 889. The caller has ruled out a screen height of 0.
    const float halfWidth = float(renderer.screenWidth) * kScreenHalfHeight / float(renderer.screenHeight);
    // Only the centre is tested, so a label partly over the edge still counts.
    if (std::fabs(centre.x) > halfWidth || std::fabs(centre.y) > kScreenHalfHeight)
        return false;
    top = std::fmax(a.y, b.y);
    return true;
}

}  // namespace

float CScoreboard::TopLimit() const {
    const CRenderer* renderer = GetRenderer();
    if (!g_Playstate || !renderer || renderer->screenHeight == 0)
        return kScreenHalfHeight;
    // A flag is needed because y is 0 at the screen's centre: a highest label below it has a
    // negative top, which a start value of 0 would hide.
    bool any = false;
    float highest = 0.0f;
    for (int32_t i = 0; i < g_Playstate->units.GetCount(); ++i) {
        Vec3 at;
        float size, top;
        // The order of the tests matters: at, size and top are read only once the call that fills
        // them has succeeded.
        if (g_Playstate->units.Get<CKeltoUnit>(i)->GetNameLabel(at, size) &&
            LabelTopOnScreen(*renderer, at, size, top) && (!any || top > highest)) {
            highest = top;
            any = true;
        }
    }
    // A highest top of 200 gives the limit 250; one of 470 would give 520 and is held at 500.
    return any ? std::fmin(kScreenHalfHeight, highest + kLabelClearance) : kScreenHalfHeight;
}

float CScoreboard::OffsetBelow(float height, float limit) {
    // A board 600 high reaches up to 300 when centred. With limit 250 it moves down 50; with limit
    // -100 it would need 400 but stops at 200, where its bottom meets the screen's edge. A board
    // 1200 high with limit 500 moves 100, which puts its top at 500.
    const float down = std::fmax(0.0f, height / 2.0f - limit);
    // A limit low on the screen would push the board out at the bottom: it
    // stops there, unless it is taller than the screen and keeps its top in.
    const float mostDown = std::fmax(0.0f, std::fabs(kScreenHalfHeight - height / 2.0f));
    return std::fmin(down, mostDown);
}

void CScoreboard::Build() {
    Destroy();
    background = CreateHudObject(kMeshMenuBox);

    menu = CreateHudMenu();
    CMenuPage* page = AddHudPage(*menu, kBoardPage);

    tablePanel = AddPanel(page, kScoreboardWidth, kScoreboardLineHeight);
    titlePanel = AddPanel(page, kScoreboardWidth, kScoreboardLineHeight);
    AddTextLine(titlePanel, "Scoreboard");

    const LobbyInfo lobby = SessionLobby();
    const bool multiplayer = InMultiplayerGame();
    const bool timeLimit = multiplayer && lobby.timeLimit != 0;
    const bool scoreLimit = multiplayer && lobby.pointLimit != 0;
    // Two panels of 375 together fill the table's width of 750.
    const float limitWidth = timeLimit && scoreLimit ? kLimitPanelNarrowWidth : kLimitPanelWideWidth;
    if (timeLimit) {
        timePanel = AddPanel(page, limitWidth, kScoreboardLineHeight);
        AddTextLine(timePanel, "");
    }
    if (scoreLimit) {
        scoreLimitPanel = AddPanel(page, limitWidth, kScoreboardLineHeight);
        char text[64];
        std::snprintf(text, sizeof text, "Score Limit: %s", FormatGroupedNumber(uint32_t(lobby.pointLimit)).c_str());
        AddTextLine(scoreLimitPanel, text);
    }
    menu->UpdatePages();
    // Forced, so that the time line is placed and filled whatever frame number was noted last.
    UpdateTimeText(true);
}

uint32_t CScoreboard::FormChecksum() {
    // Begun afresh each time; otherwise the sum would run on from the last frame's and differ even
    // with unchanged records.
    checksum = CCrc32();
    if (g_PlayerList) {
        AddRecord(checksum, *g_PlayerList->localRecord);
        for (int32_t i = 0; i < g_PlayerList->others.GetCount(); ++i)
            AddRecord(checksum, *g_PlayerList->others.Get<CPlayerRecord>(i));
    }
    return checksum.GetValue();
}

void CScoreboard::Update() {
    if (!menu)
        return;
    bool layoutChanged = false;
    // A hidden board closes its page but does not return, so that the fade below can still run
    // down to 0.
    if (!shown) {
        if (menu->shown)
            menu->CloseAll(false);
    } else {
        const uint32_t sum = FormChecksum();
        const float limit = TopLimit();
        // A centred board must still notice a label that moved down into it.
        const bool limitMoved = lastOffset == 0.0f && OffsetBelow(BoardHeight(), limit) != 0.0f;
        // Before the first layout lastOffset is -1000, so a newly built board is drawn the first
        // time it is shown.
        if (sum != lastChecksum || lastOffset != 0.0f || limitMoved) {
            DrawScoreTable(tablePanel, kScoreboardWidth, 0);
            drawCount++;
            // Measured again, since drawing the table can change its height; the test above used
            // the height of the last drawing.
            const float height = BoardHeight();
            const float offset = OffsetBelow(height, limit);
            const int32_t rows = tablePanel->items->GetCount();
            if (rows != lastRowCount || offset != lastOffset) {
                // The new upper edge: a board 300 high pushed down by 20 has its top at 150 - 20 =
                // 130.
                Stack(height / 2.0f - offset);
                lastRowCount = rows;
                layoutChanged = true;
            }
            // After Stack, because the overlays are set from the table's position. It also runs
            // when nothing moved, as a player may have changed team.
            PlaceOverlays();
            lastChecksum = sum;
            lastOffset = offset;
        }
    }
    UpdateTimeText(layoutChanged);
    // The page is opened only after the layout, so the board does not appear in its old place
    // first.
    if (shown && !menu->shown)
        menu->ShowPage(kBoardPage);
    UpdateMenu(*menu, 0);

    // Sevenths do not add up to exactly 1 in floats: the last step lands on the end.
    fade += shown ? kScoreboardFadeStep : -kScoreboardFadeStep;
    // Half a step, about 0.07, is the tolerance: six steps (0.857) stay as they are, the seventh
    // becomes exactly 1. The two limits also keep the fade within 0..1, although it is stepped
    // every frame.
    if (fade > 1.0f - kScoreboardFadeStep / 2.0f)
        fade = 1.0f;
    if (fade < kScoreboardFadeStep / 2.0f)
        fade = 0.0f;
    const float size = fade * kColorOverlaySize;
    for (int32_t i = 0; i < overlays.GetCount(); ++i) {
        CGraphicObject* overlay = overlays.Get<CGraphicObject>(i);
        overlay->scale = {size, size, 1.0f};
        overlay->visible = size > 0.0f ? 1 : 0;
    }
}

float CScoreboard::BoardHeight() const {
    // The two limits stand side by side, so they add one line whether one or both exist.
    const bool limits = timePanel || scoreLimitPanel;
    return titlePanel->desc.size.y + tablePanel->desc.size.y + (limits ? kScoreboardLineHeight : 0.0f);
}

// Here top is the y of the title's upper edge. With top 150, a title of 50 and a table of 200, the
// centres are 125 for the title, 0 for the table and -125 for the limits' line.
void CScoreboard::Stack(float top) {
    const float x = tablePanel->desc.position.x;
    const float titleHeight = titlePanel->desc.size.y;
    const float tableHeight = tablePanel->desc.size.y;
    titlePanel->MoveTo({x, top - titleHeight / 2.0f, 0.0f});
    tablePanel->MoveTo({x, top - titleHeight - tableHeight / 2.0f, 0.0f});
    const float limitY = top - titleHeight - tableHeight - kScoreboardLineHeight / 2.0f;
    if (scoreLimitPanel) {
        // With both panels the shift is (750 - 375) / 2 = 187.5, score limit to the right and time
        // to the left; a panel on its own stays centred.
        const float shift = timePanel ? (kScoreboardWidth - scoreLimitPanel->desc.size.x) / 2.0f : 0.0f;
        scoreLimitPanel->MoveTo({x + shift, limitY, 0.0f});
    }
    if (timePanel) {
        const float shift = scoreLimitPanel ? (kScoreboardWidth - timePanel->desc.size.x) / 2.0f : 0.0f;
        timePanel->MoveTo({x - shift, limitY, 0.0f});
    }
}

void CScoreboard::PlaceOverlays() {
    const float left = tablePanel->desc.position.x - tablePanel->desc.size.x / 2.0f;
    const float top = tablePanel->desc.position.y + tablePanel->desc.size.y / 2.0f;
    // Counts the overlays in use. Existing ones are taken again from the front, new ones are added
    // when they run out, and the surplus is deleted at the end.
    int32_t used = 0;
    for (int32_t i = 0; i < tablePanel->items->GetCount(); ++i) {
        const MenuEvent& event = tablePanel->items->Get<CMenuItem>(i)->desc.event;
        const uint32_t team = event.words[kScoreWordTeam];
        if (team == 0)
            continue;
        if (used == overlays.GetCount())
            overlays.Add(CreateColorOverlay());
        const Rgba colour = GetPaletteColor(int32_t(team));
        const float rgb[3] = {colour.r, colour.g, colour.b};
        const Vec3 at = {left + kOverlayInset,
                         top - float(i / kTableColumns) * kScoreboardLineHeight - kScoreboardLineHeight / 2.0f, 0.0f};
        SetColorOverlay(overlays.Get<CGraphicObject>(used), rgb, at, event.words[kScoreWordActive]);
        ++used;
    }
    DeleteOverlays(used);
}

void CScoreboard::UpdateTimeText(bool layoutChanged) {
    if (!timePanel)
        return;
    const uint32_t frameWord = g_CurrentLevelstate ? g_CurrentLevelstate->frameNumber : 0;
    // While the level's frame number stands still, the text cannot have changed, so only a new
    // layout brings the work about.
    if (!layoutChanged && frameWord == lastFrameWord)
        return;
    lastFrameWord = frameWord;
    const LobbyInfo lobby = SessionLobby();
    const bool counting = lobby.timeLimit != 0 && g_Playstate;
    char text[64] = {};
    if (counting) {
        // A limit of 300 makes 18000; at a level timer of 17000 there are 1000 left, and past
        // 18000 the result is held at 0.
        int32_t left = int32_t(int64_t(lobby.timeLimit) * 60 - g_Playstate->levelTimer);
        if (left < 0)
            left = 0;
        std::snprintf(text, sizeof text, "Time Left: %s", FormatFrameTime(left, 0, 1, 0).c_str());
    }
    // The text changes once a second; the item is made anew only then.
    const CMenuItem* current = timePanel->items->GetCount() == 1 ? timePanel->items->Get<CMenuItem>(0) : nullptr;
    const bool same = current && std::strcmp(current->desc.text, text) == 0;
    const float shift = scoreLimitPanel ? (kScoreboardWidth - timePanel->desc.size.x) / 2.0f : 0.0f;
    // The same place Stack works out, taken from the table's lower edge. The panel is moved even
    // if its text stays, because the table may have grown or shifted.
    const float y = tablePanel->desc.position.y - tablePanel->desc.size.y / 2.0f - kScoreboardLineHeight / 2.0f;
    timePanel->MoveTo({tablePanel->desc.position.x - shift, y, 0.0f});
    if (same)
        return;
    // This deletes the item current points to, so current must not be used from here on.
    timePanel->DeleteItems();
    CMenuItem* item = AddTextLine(timePanel, text);
    if (const CRenderMesh* icon = GetHudMesh(kMeshIconTimer); icon && !counting) {
        item->desc.style = timePanel->desc.style;
        item->desc.style.ownStyle = 1;
        item->desc.style.backgroundTexture = icon->texture;
    }
    timePanel->Update();
}

void CScoreboard::DeleteOverlays(int32_t from) {
    // From the back, so that removing an entry does not shift those still to be visited. If from
    // is not below the count, nothing happens.
    for (int32_t i = overlays.GetCount() - 1; i >= from; --i) {
        delete overlays.Get<CGraphicObject>(i);
        overlays.RemoveAt(i);
    }
}

void CScoreboard::Destroy() {
    delete menu;
    menu = nullptr;
    tablePanel = titlePanel = timePanel = scoreLimitPanel = nullptr;
    delete background;
    background = nullptr;
    DeleteOverlays(0);
    // These values match no real layout, so the next Build starts with a full drawing and
    // stacking. The shown flag and the fade are kept: a board that was showing comes back after a
    // rebuild.
    lastChecksum = 0;
    lastOffset = -1000.0f;
    lastRowCount = -1;
}
