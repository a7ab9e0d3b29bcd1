#pragma once
#include <cstdint>
#include <deque>
#include <string>

class CGuiManager;

// The game's GUI manager; null while none exists.
inline CGuiManager* g_GuiManager = nullptr;

// The in-game GUI manager that every game state shares: hot keys, the pause
// menu with its confirmations, help texts and the message log.
//
// Stand-in: the words the game object and the states read, and the message
// log; its menus and its per-frame work come with the GUI manager's own change.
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

    // The message log: what bots said, for the pause menu's "Show Bot Log".
    // Appends "name:text"; the oldest line goes beyond kMessageLogLines.
    void AddLogMessage(const char* name, const char* text) {
        messageLog.push_back(std::string(name ? name : "") + ":" + (text ? text : ""));
        while (messageLog.size() > kMessageLogLines)
            messageLog.pop_front();
    }
    void ClearMessageLog() { messageLog.clear(); }
    int32_t GetMessageLogCount() const { return int32_t(messageLog.size()); }

    static constexpr size_t kMessageLogLines = 50;

    uint32_t pageToOpen = 0;     // main-menu page the next main menu opens; 0 = not chosen yet
    uint32_t menuOpen = 0;       // 1 while its pause menu is open
    float screenMargin = 0.0f;   // horizontal margin of the screen, GUI units
    std::deque<std::string> messageLog;  // oldest first
};
