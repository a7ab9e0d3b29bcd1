#pragma once
#include <cstdint>

class CMenu;
class CMenuItem;
class CMenuPage;
class CMenuPanel;

// How the panel builds its pages; shared by its source files only.

constexpr float kEditorPanelMargin = 35.0f;       // a panel's height beyond its rows
constexpr float kEditorTextSize = 25.0f;          // GUI units of every row's and title's text
constexpr float kEditorDefaultHalfWidth = 888.8889f;  // 16:9 without a GUI manager

struct EditorItem {
    const char* text;
    uint32_t kind;
    int32_t id;          // element id; 0 queues nothing
    int32_t p1, p2, p3;
    uint32_t key;        // hot key; 0 none
    uint32_t target;     // page a sub-page item opens
    uint32_t disabled;
    uint32_t closes;     // closes its page when pressed
};

CMenuItem* AddEditorItem(CMenuPanel* panel, const EditorItem& item);
// The caption is kept in the descriptor too: rebuilds and readers take it there.
void SetEditorItemText(CMenuItem* item, const char* text);
// rows x rowHeight plus the margin high; rows 0 counts as 1.
CMenuPanel* AddEditorPanel(CMenuPage* page, const char* header, float x, float y, float width, float rowHeight,
                           uint32_t rows, uint32_t columns);
CMenuPage* AddMenuPageOf(CMenu& menu, uint32_t id);
// Takes the panel out of its page and deletes it; null does nothing.
void DeleteEditorPanel(CMenuPanel* panel);
// Lays the panel out and redraws it at its page's fade.
void RefillEditorPanel(CMenuPanel* panel);
// Half the screen's width in GUI units.
float EditorHalfWidth();
