#pragma once
#include <cstddef>
#include <cstdint>

// Game states by number (GameStateId): what a state request asks the game
// object to build at the end of the frame.
constexpr int32_t kStateMainMenu = 0;          // the main menu on the page the GUI manager holds
constexpr int32_t kStatePlay = 1;              // a play state (single player; also the editor's test play)
constexpr int32_t kStatePlayMultiplayer = 2;   // a play state of a multiplayer game
constexpr int32_t kStateEditor = 3;            // the level editor
constexpr int32_t kStateMenuLevelEnd = 4;      // the main menu on the level-end page
constexpr int32_t kStateMenuNextLevel = 5;     // the level list, one level further on
constexpr int32_t kStateMenuLevelOptions = 6;  // the level options (after a failed user sequence)
constexpr int32_t kStateMenuLevelList = 7;     // the level list (after a failed built-in sequence)
constexpr int32_t kStateRestart = 8;           // the current state restarts in place
constexpr int32_t kStateMenuLeaveModding = 9;  // the main menu, out of the user's sequences
constexpr int32_t kStateNone = 10;             // no request

// Main-menu pages a state switch opens.
constexpr uint32_t kPageMain = 1;
constexpr uint32_t kPageLevelEnd = 33;
constexpr uint32_t kPageLevelList = 45;
constexpr uint32_t kPageLevelOptions = 48;

constexpr size_t kRequestNameSize = 32;  // bytes of the level and collection names, terminator included

// The pending state change. Anything that wants another state fills it and
// sets nextState; the game object carries it out at the end of the frame.
struct CStateRequest {
    int32_t nextState;                       // kState*; kStateNone = no request
    char levelName[kRequestNameSize];        // the level to play or edit
    char collectionName[kRequestNameSize];   // the sequence holding it; "" = none
    uint64_t workshopItemId;                 // the downloaded item holding the sequence; 0 = none (a name wins)
    uint32_t testPlay;                       // 1: the editor's test play; 0 empties the test-mode outputs
    uint32_t testPlayOption;                 // handed to the game object when a play state is built
    int32_t resultCode;                      // kResultSuccess, else the code whose message the next main menu shows
    uint32_t musicFlag;                      // 1: the switch fades the current song out
};
