#pragma once
#include <cstdint>

#include "engine/core/crc32.h"
#include "engine/core/ptr_array.h"

class CGraphicObject;
class CMenu;
class CMenuPanel;

constexpr float kScoreboardWidth = 750.0f;   // GUI units of the table
constexpr float kScoreboardLineHeight = 50.0f;
constexpr float kScoreboardFadeStep = 1.0f / 7.0f;

// The multiplayer scoreboard of play: the score table under a title, and
// under it the time left and the score limit of the lobby's settings. The
// table is drawn anew only when a player's id, score, team or bonus changed
// (a checksum over them tells) or while the board is pushed down from the
// screen's top; the time text only when a frame passed.
class CScoreboard {
public:
    CScoreboard() = default;
    ~CScoreboard() { Destroy(); }
    CScoreboard(const CScoreboard&) = delete;
    CScoreboard& operator=(const CScoreboard&) = delete;

    // At level set-up: the title and table, and in multiplayer the panels of
    // the lobby's time limit and score limit.
    void Build();
    void Show() { shown = 1; }
    void Hide() { shown = 0; }
    // Once a frame.
    void Update();
    void Destroy();

    CMenu* menu = nullptr;                  // owned
    CMenuPanel* tablePanel = nullptr;       // owned by the menu
    CMenuPanel* titlePanel = nullptr;       // "Scoreboard"; owned by the menu
    CMenuPanel* timePanel = nullptr;        // "Time Left: %s"; null without a time limit
    CMenuPanel* scoreLimitPanel = nullptr;  // "Score Limit: %s"; null without a score limit
    CGraphicObject* background = nullptr;   // owned; hidden
    NX_CPtrArray overlays{8};               // owned CGraphicObject, the team colour of each table row with a team
    CCrc32 checksum;                        // over the player records, formed anew every frame
    uint32_t lastChecksum = 0;
    uint32_t lastFrameWord = 0;             // the level state's frame word when the time text was made
    float lastOffset = -1000.0f;            // GUI units the board was pushed down; -1000 before the first layout
    uint32_t shown = 0;                     // 1 while the board is to be seen
    float fade = 0.0f;                      // 0..1
    int32_t lastRowCount = -1;              // table items at the last layout; -1 none yet
    uint32_t drawCount = 0;                 // times the table was drawn

    // The highest the board's top may stand, in GUI units (0 the screen's
    // centre, 500 its top edge): 50 above the top edge of the highest of the
    // other players' name labels on screen, projected through the camera, and
    // never above the screen. The screen's top without a play state or a
    // label on screen. Labels move with their units: the board follows them
    // frame by frame, down as soon as one reaches into it and back up as it
    // leaves, and stands still while it is centred.
    float TopLimit() const;
    // How far a board of the height, centred, moves down so that its top
    // keeps under the limit; it never leaves the screen at the bottom.
    static float OffsetBelow(float height, float limit);

private:
    uint32_t FormChecksum();
    // Title, table and the limits' line, in GUI units.
    float BoardHeight() const;
    void Redraw();
    void Stack(float offset);
    void PlaceOverlays();
    void UpdateTimeText(bool layoutChanged);
    void DeleteOverlays(int32_t from);
};
