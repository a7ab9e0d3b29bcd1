#pragma once
#include <cstddef>
#include <cstdint>

class CMenuPanel;

// Every screen of the game is a game state: the main menu, the play state and
// the level editor. The game object owns exactly one, calls RunFrame once per
// game frame and replaces it when a state change is requested.
class IGamestate {
public:
    virtual ~IGamestate() = default;

    // Restarts the state without replacing it (state request 8).
    virtual void RestartInPlace() {}
    // The per-frame operation the game object calls.
    virtual void RunFrame() = 0;
    // Non-zero when leaving by the given code needs a confirmation. With a
    // text buffer the question is written there; lines (default 1) and width
    // (default 580.0) may be set for the confirmation panel; either may be null.
    virtual uint32_t GetLeaveWarning(int32_t code, char* text, size_t size, int32_t* lines, float* width) {
        (void)code, (void)text, (void)size, (void)lines, (void)width;
        return 0;
    }
    // Copies the state's name ("Game", "Editor", "Main Menu").
    virtual void GetStateName(char* text, size_t size) = 0;
    virtual void Pause() = 0;
    virtual void Resume() = 0;
    // Adds the state's own entries to the pause menu's panel.
    virtual void FillPauseMenu(CMenuPanel* panel) { (void)panel; }
    // 1 when the pause menu may open.
    virtual uint32_t CanOpenPauseMenu() { return 1; }
    // Called by the GUI manager when its menu closed by itself over the state.
    virtual void RestoreFocus() {}

    // 1 while the state is paused; the game frame skips the script block then.
    uint32_t IsPaused() const { return paused; }

    uint32_t cursorShown = 0;  // 1: the GUI manager shows the mouse cursor over the state
    uint32_t stickCursor = 0;  // 1: the pad's stick moves that cursor

protected:
    uint32_t paused = 0;  // the pause the user asked for; nesting is the level state's
};
