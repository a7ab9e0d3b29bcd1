#include "menus/main_menu.h"

#include <cstdio>

#include "game/game.h"
#include "menus/gui_manager.h"

CMainMenu::CMainMenu(const char* backgroundLevel, uint32_t pageId) : CLevelstate(backgroundLevel), page(pageId) {
    g_MainMenu = this;
    inGame = 0;
    std::snprintf(levelName, sizeof levelName, "%s", backgroundLevel ? backgroundLevel : "");
    if (g_Game)
        g_Game->ClearLevelHeaders(0);
    if (g_GuiManager)
        g_GuiManager->pageToOpen = kPageMain;
    g_FirstStart = 0;
}

CMainMenu::~CMainMenu() {
    if (g_Game)
        g_Game->ClearLevelHeaders(0);
    if (g_MainMenu == this)
        g_MainMenu = nullptr;
}

void CMainMenu::GetStateName(char* text, size_t size) { std::snprintf(text, size, "%s", "Main Menu"); }
