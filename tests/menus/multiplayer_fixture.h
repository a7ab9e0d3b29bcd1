#pragma once
// A main menu in multiplayer mode over the play fixture's online object, with
// multiplayer sequences whose level headers sit in the game's header cache.
#include <cstring>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "engine/gui/menu.h"
#include "engine/gui/menu_item.h"
#include "engine/gui/menu_page.h"
#include "engine/gui/menu_panel.h"
#include "files/level_collection.h"
#include "game/game.h"
#include "menus/main_menu.h"
#include "tests/menus/gui_fixture.h"
#include "tests/support/online_fakes.h"

class MultiplayerMenuTest : public GuiTest {
protected:
    void SetUp() override {
        GuiTest::SetUp();
        g_FirstStart = 0;
        g_NetInterface = &net;
        game->multiplayer = 1;
        if (!game->levelHeaderCache) {
            game->levelHeaderCache = new NX_CPtrArray(16);
            ownCache = true;
        }
    }
    void TearDown() override {
        menu.reset();
        game->multiplayer = 0;
        if (ownCache) {
            game->ClearLevelHeaders(1);
            delete game->levelHeaderCache;
            game->levelHeaderCache = nullptr;
        }
        g_NetInterface = nullptr;
        g_FirstStart = 1;
        GuiTest::TearDown();
    }

    // The test gives the menu the built-in sequences it wants: the menu is made
    // without the game's container reader, so it loads none itself.
    CMainMenu& Make(uint32_t page = kPageMain) {
        CContainer* reader = std::exchange(game->container, nullptr);
        menu = std::make_unique<CMainMenu>("", page);
        game->container = reader;
        game->currentState = menu.get();
        return *menu;
    }
    // A built-in multiplayer sequence of one level with this header; the menu owns it.
    CLevelCollection* Sequence(const char* name, int32_t maxPlayers, uint8_t teamModes,
                               std::vector<const char*> layouts = {}, uint32_t singleplayer = 0) {
        auto* sequence = new CLevelCollection(name);
        sequence->identity = std::string("2") + name;
        sequence->builtIn = 1;
        sequence->singleplayer = singleplayer;
        sequence->AddLevel(name, -1, 0);
        LevelHeader header{};
        header.maxPlayers = maxPlayers;
        header.teamModes = teamModes;
        for (size_t i = 0; i < layouts.size() && i < kTeamLayoutCount; ++i)
            std::snprintf(header.teamLayouts[i], kTeamLayoutSize, "%s", layouts[i]);
        game->AddLevelHeader(&header, name, 0, 1);
        menu->builtInList.Add(sequence);
        menu->sequenceList.Add(sequence);
        return sequence;
    }
    void Post(int32_t code, uint32_t parameter = 0, uint32_t second = 0) {
        MenuEvent event;
        event.actionCode = code;
        event.parameter = parameter;
        event.words[kEventSecondWord] = second;
        menu->HandleMenuEvent(event);
    }
    static std::vector<std::string> Texts(const CMenuPanel* panel) {
        std::vector<std::string> texts;
        for (int32_t i = 0; i < panel->items->GetCount(); ++i)
            texts.push_back(panel->items->Get<CMenuItem>(i)->desc.text);
        return texts;
    }
    CMenuItem* Item(const char* name) const { return menu->rootMenu->FindItemByName(name); }

    std::unique_ptr<CMainMenu> menu;
    bool ownCache = false;
};
