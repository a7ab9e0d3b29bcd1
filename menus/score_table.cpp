#include "menus/score_table.h"

#include <cstdio>
#include <cstring>

#include "engine/gui/menu_item.h"
#include "engine/gui/menu_panel.h"
#include "engine/render/effect.h"
#include "engine/render/graphic_object.h"
#include "engine/render/render_mesh.h"
#include "engine/render/renderer.h"
#include "files/value_texts.h"
#include "game/player_list.h"
#include "game/resource_manager.h"

namespace {

constexpr int32_t kTeams = 8;
constexpr int32_t kSlots = 8;
constexpr int32_t kMaxListed = 8;         // players the table ranks
constexpr float kRankShare = 93.75f;      // GUI units of the rank column
constexpr float kScoreShare = 187.5f;
constexpr float kDetailShare = 0.7f * 187.5f;
constexpr float kTableTextSize = 22.4f;
constexpr float kNameMargin = 100.0f;     // room for the colour overlay beside the name
constexpr float kOverlayLayer = 200.0f;
constexpr float kRowColours[2][4] = {{0.3f, 0.5f, 1.0f, 1.0f}, {0.3f, 0.725f, 0.905f, 1.0f}};
constexpr const char* kOrdinals[kMaxListed] = {"1st", "2nd", "3rd", "4th", "5th", "6th", "7th", "8th"};
constexpr const char* kDetailHeaders[6] = {"Rank", "Name", "Score", "Frags", "Deaths", "Ratio"};

ScoreRow g_ScoreRows[kScoreRowCount];

struct TeamSums {
    int32_t score = 0;
    int32_t frags = 0;
    int32_t deaths = 0;
    int32_t players = 0;
    int32_t activePlayers = 0;
    int32_t bonus = 0;
    int32_t teamScore = 0;
    bool done = false;
};

// Higher score first, then more frags, then fewer deaths.
bool RanksBefore(const CPlayerRecord& a, const CPlayerRecord& b) {
    if (a.counters[kScoreCounter] != b.counters[kScoreCounter])
        return a.counters[kScoreCounter] > b.counters[kScoreCounter];
    if (a.counters[kFragCounter] != b.counters[kFragCounter])
        return a.counters[kFragCounter] > b.counters[kFragCounter];
    return a.counters[kDeathCounter] < b.counters[kDeathCounter];
}

void CopyText(char* out, size_t size, const char* text) { std::snprintf(out, size, "%s", text); }

CMenuItem* AddCell(CMenuPanel* panel, const char* text, uint32_t kind, const float colour[4], uint32_t disabled,
                   uint32_t plain) {
    MenuItemDesc desc;
    CopyText(desc.text, sizeof desc.text, text);
    desc.kind = kind;
    desc.style = panel->desc.style;
    std::memcpy(desc.style.colour, colour, 3 * sizeof(float));
    desc.disabled = disabled;
    desc.plain = plain;
    CMenuItem* item = new CMenuItem(desc, panel);
    panel->AddItem(item);
    return item;
}

}  // namespace

const ScoreRow* BuildScoreRows(uint32_t* count) {
    std::memset(g_ScoreRows, 0, sizeof g_ScoreRows);
    const CPlayerList* players = g_PlayerList;
    if (!players || (!players->localRecord && players->others.GetCount() == 0))
        return g_ScoreRows;

    // Ranked players, at most eight; an equal record goes after the ones listed.
    const CPlayerRecord* listed[kMaxListed] = {};
    int32_t listedCount = 0;
    TeamSums teams[kTeams + 1];
    for (int32_t team = 1; team <= kTeams; ++team) {
        TeamSums& sums = teams[team];
        for (int32_t slot = 0; slot < kSlots; ++slot) {
            const CPlayerRecord* record = players->FindPlayer(slot);
            if (!record || record->teamNumber != uint32_t(team))
                continue;
            int32_t at = listedCount;
            while (at > 0 && RanksBefore(*record, *listed[at - 1]))
                --at;
            if (at < kMaxListed) {
                const int32_t last = listedCount < kMaxListed ? listedCount : kMaxListed - 1;
                for (int32_t i = last; i > at; --i)
                    listed[i] = listed[i - 1];
                listed[at] = record;
                if (listedCount < kMaxListed)
                    ++listedCount;
            }
            sums.score += record->counters[kScoreCounter];
            sums.frags += record->counters[kFragCounter];
            sums.deaths += record->counters[kDeathCounter];
            sums.players++;
            if (record->active)
                sums.activePlayers++;
            sums.bonus = record->scoreBonus;
        }
        sums.teamScore = sums.score + sums.bonus;
    }

    uint32_t rows = 0;
    int32_t groups = 0;
    int32_t previousScore = 0;
    for (;;) {
        // The best team still listed; on a tie the team of the first such player.
        int32_t chosen = 0;
        for (int32_t i = 0; i < listedCount; ++i) {
            const int32_t team = int32_t(listed[i]->teamNumber);
            if (!teams[team].done && (chosen == 0 || teams[team].teamScore > teams[chosen].teamScore))
                chosen = team;
        }
        if (chosen == 0)
            break;
        const TeamSums& sums = teams[chosen];
        const char* rank = groups > 0 && sums.teamScore == previousScore ? "=" : kOrdinals[groups];
        const bool header = sums.players > 1;
        if (header) {
            ScoreRow& row = g_ScoreRows[rows++];
            CopyText(row.rank, sizeof row.rank, rank);
            row.team = uint32_t(chosen);
            std::snprintf(row.name, sizeof row.name, "Team %d", chosen);
            row.score = sums.teamScore;
            row.frags = sums.frags;
            row.deaths = sums.deaths;
            row.active = sums.activePlayers > 0 ? 1 : 0;
        }
        for (int32_t i = 0; i < listedCount; ++i) {
            const CPlayerRecord& record = *listed[i];
            if (int32_t(record.teamNumber) != chosen)
                continue;
            ScoreRow& row = g_ScoreRows[rows++];
            if (!header) {
                CopyText(row.rank, sizeof row.rank, rank);
                row.team = uint32_t(chosen);
            }
            CopyText(row.name, sizeof row.name, record.name);
            row.score = record.counters[kScoreCounter] + (header ? 0 : sums.bonus);
            row.local = &record == players->localRecord ? 1 : 0;
            row.frags = record.counters[kFragCounter];
            row.deaths = record.counters[kDeathCounter];
            row.active = record.active;
        }
        teams[chosen].done = true;
        previousScore = sums.teamScore;
        ++groups;
    }
    if (count)
        *count = rows;
    return g_ScoreRows;
}

void DrawScoreTable(CMenuPanel* panel, float width, uint32_t detailed) {
    if (!panel || width < kScoreTableMinWidth)
        return;
    uint32_t rowCount = 0;
    const ScoreRow* rows = BuildScoreRows(&rowCount);

    panel->DeleteItems();
    MenuPanelDesc& desc = panel->desc;
    desc.columns = detailed ? 6 : 3;
    std::memset(desc.columnWidths, 0, sizeof desc.columnWidths);
    desc.columnWidths[0] = kRankShare / width;
    desc.columnWidths[2] = kScoreShare / width;
    if (detailed)
        desc.columnWidths[3] = desc.columnWidths[4] = desc.columnWidths[5] = kDetailShare / width;
    const uint32_t lines = rowCount + (detailed ? 1 : 0);
    desc.visibleRows = lines;
    desc.size = {width, kScoreRowHeight * float(lines), 0.0f};
    desc.style = panel->page->desc.style;
    desc.style.ownStyle = 1;
    desc.style.textSize = kTableTextSize;
    desc.style.headerHeight = 0.0f;

    if (detailed)
        for (const char* title : kDetailHeaders)
            AddCell(panel, title, kItemTextLine, kRowColours[0], 0, 0);

    CTexture* rankImage = nullptr;
    if (g_ResourceManager && g_ResourceManager->meshes[kMeshWhite])
        rankImage = g_ResourceManager->meshes[kMeshWhite]->texture;
    int32_t colour = 1;  // the first row with a team switches to the first colour
    char text[64];
    for (uint32_t r = 0; r < rowCount; ++r) {
        const ScoreRow& row = rows[r];
        if (row.team != 0)
            colour ^= 1;
        const float* rgba = kRowColours[colour];
        const uint32_t disabled = row.active ? 0 : 1;
        const uint32_t selected = row.local;
        CMenuItem* rank = AddCell(panel, row.rank, kItemButton, rgba, disabled, selected);
        if (row.rank[0] == 0)
            rank->desc.style.backgroundTexture = rankImage;
        CMenuItem* name = AddCell(panel, row.name, kItemButton, rgba, disabled, selected);
        name->desc.event.words[kScoreWordTeam] = row.team;
        name->desc.event.words[kScoreWordActive] = row.active;
        name->desc.style.horizontalMargin = kNameMargin;
        AddCell(panel, FormatGroupedNumber(row.score).c_str(), kItemButton, rgba, disabled, selected);
        if (!detailed)
            continue;
        std::snprintf(text, sizeof text, "%d", row.frags);
        AddCell(panel, text, kItemButton, rgba, disabled, selected);
        std::snprintf(text, sizeof text, "%d", row.deaths);
        AddCell(panel, text, kItemButton, rgba, disabled, selected);
        if (row.deaths == 0)
            CopyText(text, sizeof text, "N/A");
        else
            std::snprintf(text, sizeof text, "%.2f", double(row.frags) / double(row.deaths));
        AddCell(panel, text, kItemButton, rgba, disabled, selected);
    }
    panel->Update();
}

CGraphicObject* CreateColorOverlay() {
    CRenderMesh* mesh = g_ResourceManager ? g_ResourceManager->meshes[kMeshAura0] : nullptr;
    CGraphicObject* overlay = new CGraphicObject(mesh);
    overlay->position = {0.0f, 0.0f, 0.0f};
    overlay->scale = {kColorOverlaySize, kColorOverlaySize, 1.0f};
    overlay->overlay = 1;
    overlay->distanceCull = 0;
    overlay->layer = kOverlayLayer;
    if (CRenderer* renderer = GetRenderer())
        renderer->ApplyEffect(overlay, "shader\\colorize.fx", kEffectIdColorize);
    overlay->alpha = 1.0f;
    overlay->visible = 0;
    return overlay;
}

void SetColorOverlay(CGraphicObject* overlay, const float colour[3], const Vec3& position, uint32_t strong) {
    if (!overlay)
        return;
    overlay->position = position;
    overlay->colorRed = colour[0];
    overlay->colorGreen = colour[1];
    overlay->colorBlue = colour[2];
    overlay->alpha = strong ? 1.0f : 0.5f;
    overlay->visible = 1;
}
