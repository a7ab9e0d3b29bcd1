#pragma once
// The pages that follow online data keep their elements: a panel is given
// the rows it should show, and only what differs is rewritten.
#include <cstdint>
#include <initializer_list>
#include <string>
#include <utility>
#include <vector>

#include "engine/gui/menu_item.h"

class CMainMenu;
class CMenuPanel;

struct MenuRow {
    MenuRow() = default;
    MenuRow(std::string rowText, uint32_t rowKind = kItemTextLine, uint32_t rowTarget = 0, int32_t rowAction = 0,
            uint32_t rowParameter = 0, std::string rowName = {}, uint32_t rowRemember = 0)
        : text(std::move(rowText)), kind(rowKind), target(rowTarget), action(rowAction), parameter(rowParameter),
          name(std::move(rowName)), remember(rowRemember) {}

    std::string text;
    uint32_t kind = kItemTextLine;
    uint32_t target = 0;
    int32_t action = 0;
    uint32_t parameter = 0;
    std::string name;
    uint32_t remember = 0;
    uint32_t disabled = 0;
    uint32_t selected = 0;
    bool dimmed = false;              // the panel's colour darkened
    bool grey = false;                // the text of an open slot
    char* inputBuffer = nullptr;      // a text input's buffer
    uint32_t inputSize = 0;
};

// Makes the panel show the rows. Elements of the same kind and style are
// kept and re-texted (rebuilt only when their text or flags change, or
// always with full); otherwise the panel is filled anew.
void SyncPanelRows(CMainMenu& menu, CMenuPanel* panel, const std::vector<MenuRow>& rows, bool full);

// A list line of the menu trace for the page: the head, then every
// element's text of the panels in turn, blanks passed over.
void TracePanelTexts(int32_t page, const std::string& head, std::initializer_list<const CMenuPanel*> panels);

// Disables every pressable element of the page's panels.
void DisablePressable(CMenuPanel* panel);
