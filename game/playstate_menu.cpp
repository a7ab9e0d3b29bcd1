#include "game/playstate.h"

// provisional until built
uint32_t CPlaystate::GetLeaveWarning(int32_t code, char* text, size_t size, int32_t* lines, float* width) {
    (void)code, (void)text, (void)size, (void)lines, (void)width;
    return 0;
}

// provisional until built
void CPlaystate::Pause() {
    if (!hud.noPause)
        CLevelstate::Pause();
}

// provisional until built
void CPlaystate::FillPauseMenu(CMenuPanel* panel) { (void)panel; }

// provisional until built
uint32_t CPlaystate::IsHudMenuClosed() { return 1; }

// provisional until built
void CPlaystate::SwitchPlayer() {}

// provisional until built
void CPlaystate::HandleChatKeys() {}

// provisional until built
void CPlaystate::LeaveLevel() {}
