#pragma once
#include <cstdint>

#include "engine/maths/vector.h"

class CGraphicObject;
class CMenuPanel;

constexpr int32_t kScoreRowCount = 16;     // 8 team headers and 8 players at most
constexpr float kScoreTableMinWidth = 750.0f;
constexpr float kScoreRowHeight = 50.0f;   // GUI units
constexpr float kColorOverlaySize = 150.0f;

// One row of the score table: a team header or a player.
struct ScoreRow {
    char rank[8];     // "1st".."8th"; "=" ties with the group before; "" for a player under a header
    uint32_t team;    // 1..8 on a header and on the row of a one-player team; 0 under a header
    char name[256];   // "Team %d" on a header, else the player's name
    int32_t score;    // a header's is the team score; a one-player team's includes the team bonus
    uint32_t local;   // 1 on the local player's row
    int32_t frags;    // a header's are the team's sums
    int32_t deaths;
    uint32_t active;  // the player's; a header's is 1 while any of its players is
};

// Words of a name cell's event: what a caller needs to mark the row.
constexpr int32_t kScoreWordTeam = 0;
constexpr int32_t kScoreWordActive = 1;

// Fills the one table (every build overwrites it) from the player records of
// slots 0..7, grouped by team, best team first, ranked within. With no record
// at all the table stays empty and count is left as it is.
const ScoreRow* BuildScoreRows(uint32_t* count);
// Replaces the panel's items with the table, width wide (at least 750, else
// nothing changes) and 50 per row: rank, name, score, and when detailed also
// frags, deaths and their ratio under a header row.
void DrawScoreTable(CMenuPanel* panel, float width, uint32_t detailed);
// A hidden colour quad for a table row or a marker; the caller owns it.
CGraphicObject* CreateColorOverlay();
// Moves, colours and shows the overlay; strong is full alpha, else half.
void SetColorOverlay(CGraphicObject* overlay, const float colour[3], const Vec3& position, uint32_t strong);
