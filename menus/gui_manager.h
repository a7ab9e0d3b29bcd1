#pragma once
#include <cstdint>

class CGuiManager;

// The game's GUI manager; null while none exists.
inline CGuiManager* g_GuiManager = nullptr;

// The in-game GUI manager that every game state shares: hot keys, the pause
// menu with its confirmations, help texts and the message log.
//
// Stand-in: the words the game object and the states read; its menus and its
// per-frame work come with the GUI manager's own change.
class CGuiManager {
public:
    CGuiManager() { g_GuiManager = this; }
    ~CGuiManager() {
        if (g_GuiManager == this)
            g_GuiManager = nullptr;
    }
    CGuiManager(const CGuiManager&) = delete;
    CGuiManager& operator=(const CGuiManager&) = delete;

    // Once per game frame: hot keys and the pause menu.
    void Update() {}

    uint32_t pageToOpen = 0;     // main-menu page the next main menu opens; 0 = not chosen yet
    uint32_t menuOpen = 0;       // 1 while its pause menu is open
    float screenMargin = 0.0f;   // horizontal margin of the screen, GUI units
};
