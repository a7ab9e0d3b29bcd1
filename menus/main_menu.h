#pragma once
#include <cstddef>
#include <cstdint>

#include "game/levelstate.h"
#include "game/state_request.h"

class CMainMenu;

// The live main menu; null outside it.
inline CMainMenu* g_MainMenu = nullptr;

// The main-menu game state: the front end over a background level.
//
// Stand-in: the state, its page and the result it was given to show; its
// pages, background level and scene, sequence lists, lobby and Workshop
// screens come with the main menu's own change.
class CMainMenu : public CLevelstate {
public:
    // Drops the cached level headers not taken from built-in sequences, asks
    // the GUI manager for the main page again, and ends the first start of
    // the process (no maker logo after an engine restart).
    CMainMenu(const char* backgroundLevel, uint32_t pageId);
    ~CMainMenu() override;

    void UpdateState() override {}
    void GetStateName(char* text, size_t size) override;
    void Pause() override {}
    void Resume() override {}
    // The pause menu never opens over the main menu.
    uint32_t CanOpenPauseMenu() override { return 0; }

    // A contact the physics reported for the background level.
    virtual void OnContact(int32_t typeIdA, uintptr_t userA, int32_t typeIdB, uintptr_t userB, float normalSpeedSum) {
        (void)typeIdA, (void)userA, (void)typeIdB, (void)userB, (void)normalSpeedSum;
    }

    char levelName[kRequestNameSize] = {};  // the background level; "" = none
    uint32_t page;                          // the page opened first
    int32_t pendingResult = kResultSuccess; // a result to show; kResultSuccess = none
};
