#pragma once
#include <cstdint>

class CGraphicObject;
class CMenu;
class CMenuPanel;
struct CQueuedAction;

// Activation parameter of "Respawn": the player's current dash style.
constexpr uint32_t kRespawnCurrentStyle = 4;
// The choice before any was made.
constexpr uint32_t kRespawnNoChoice = 5;
constexpr uint32_t kRespawnPageMain = 1;    // "Respawn", "Change Aura"
constexpr uint32_t kRespawnPageStyles = 2;  // one item per dash style
constexpr int32_t kRespawnChoiceEvent = 1;  // action code of the items that choose

// The menu of a player whose unit is gone: respawn with the current dash
// style, or pick another one first. A choice is not applied here: it goes
// into the lockstep queue as an input, so every peer spawns the unit on the
// same frame; in multiplayer it is queued on two frames running, since a
// record only leaves on every other frame.
class CRespawnMenu {
public:
    CRespawnMenu() = default;
    ~CRespawnMenu() { Destroy(); }
    CRespawnMenu(const CRespawnMenu&) = delete;
    CRespawnMenu& operator=(const CRespawnMenu&) = delete;

    void Build();
    // Page 1 or 2, with the focus on the local player's current dash style.
    void OpenPage(uint32_t page);
    // 1 while a page is shown.
    uint32_t IsOpen() const;
    // Takes what is chosen now (the current dash style, or on the style page
    // the style under the cursor), sends it in this frame's update and closes.
    void Confirm();
    // Once a frame; fade (0..1) draws the highlight in.
    void Update(float fade);
    void Destroy();
    // The choice as the player's input: 4 stands for the current dash style.
    void QueueRespawnChoice(int32_t playerId, uint32_t value);

    CMenu* menu = nullptr;                  // owned
    CMenuPanel* stylePanel = nullptr;       // page 2's items; owned by the menu
    CMenuPanel* titlePanel = nullptr;       // "Select Dash Style"; owned by the menu
    CQueuedAction* pending = nullptr;       // owned; queued once more next frame; null none
    CGraphicObject* highlight = nullptr;    // owned; the bar over the title
    uint32_t sendFlag = 0;                  // 1: send the choice in this frame's update
    uint32_t choice = kRespawnNoChoice;     // the value to send
    CGraphicObject* background = nullptr;   // owned; hidden

private:
    void UpdateHighlight(float fade);
};

// The local player's current dash style; 0 without a player list.
uint32_t GetLocalDashStyle();
