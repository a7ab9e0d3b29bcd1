// The front end's page catalogue: every page, panel and fixed element of the
// main menu, built once; page builders later fill the rows that hold data.
#include <cmath>
#include <cstdio>
#include <cstring>
#include <string>

#include "elements/labels.h"
#include "engine/core/ptr_array.h"
#include "engine/core/settings.h"
#include "engine/gui/menu.h"
#include "engine/gui/menu_build.h"
#include "engine/gui/menu_item.h"
#include "engine/gui/menu_page.h"
#include "engine/gui/menu_panel.h"
#include "files/game_colours.h"
#include "files/value_texts.h"
#include "game/game.h"
#include "game/player_list.h"
#include "game/playstate.h"
#include "menus/gui_manager.h"
#include "menus/main_menu.h"
#include "menus/options_pages.h"

namespace {

constexpr float kPageTextSize = 25.0f;
constexpr float kTitleTextSize = 75.0f;
constexpr float kTileTextSize = 40.0f;
constexpr float kWide = 1300.0f;
constexpr float kTitleHeight = 150.0f;
constexpr float kTitleY = 350.0f;
constexpr float kButtonHeight = 80.0f;
constexpr float kDialogWidth = 750.0f;
// Distance between the centres of two digit columns. The panels are 60 wide, which leaves 5
// between neighbours and, with kDigitGroupGap added, 17.5 between groups.
constexpr float kDigitStep = 65.0f;
constexpr float kDigitGroupGap = 12.5f;
constexpr float kTrackRowHeight = 60.0f;
constexpr float kValueShift = -0.215f;
constexpr float kLevelRowY = 150.0f;
constexpr float kListRowMargin = 10.0f;
constexpr float kScreenEdge = 480.0f;  // GUI units from the middle that a page's panels stay within

// The credits are the project's own.
constexpr const char* kCreditsText =
    "A game by the Kelto Pardovel team\n\n"
    "Engine, game and tools: the engine team\n"
    "Levels and scripts: the level team\n"
    "Music: the soundtrack's composers\n\n"
    "Thank you for playing!";

// A game mode offered for new levels. Its row number travels as the parameter of actions 61 and
// 62, and empty strings mark a missing mode or template.
struct GameMode {
    char name[32];
    char templates[2][32];
};
// The order counts, because elements hand on the row number. Page 39 leaves out a row whose name
// is empty.
constexpr GameMode kGameModes[3] = {
    {"Singleplayer Standard", {"Path Cave", "Path Platforms"}},
    {"Multiplayer Deathmatch", {"DM Cave", "DM Platforms"}},
    {"", {"", ""}},
};
constexpr const auto& kVisibilityNames = kWorkshopVisibilityNames;
constexpr const auto& kExampleTags = kWorkshopExampleTags;

// Centre for a panel of the given height that hangs a gap below another one, in the same column.
// Under the sequence grid (centre 0, height 540) a row of 80 with a gap of 25 lands at 0 - 270 -
// 25 - 40 = -335. It is worked out once: resizing the upper panel later does not move the lower
// one.
Vec3 Below(const CMenuPanel* above, float height, float gap) {
    return {above->desc.position.x, above->desc.position.y - above->desc.size.y / 2.0f - gap - height / 2.0f, 0.0f};
}

// Copies the style as it stands now and marks the copy as the element's own. Changes made to the
// parent afterwards do not reach the copy, so a panel's style has to be finished before its lines
// take theirs.
MenuStyleBlock OwnStyle(const MenuStyleBlock& parent) {
    MenuStyleBlock style = parent;
    style.ownStyle = 1;
    return style;
}

CMenuItem* Line(CMenuPanel* panel, const char* text) {
    return AddMenuItem(panel, text, kItemTextLine, 0, 0, 0, "");
}

// A big title line in a wide panel at the top of the page.
CMenuItem* Title(CMenuPage* page, const char* text, CMenuPanel** panelOut = nullptr, const char* up = "") {
    CMenuPanel* panel = AddMenuPanel(page, {0.0f, kTitleY, 0.0f}, {kWide, kTitleHeight, 0.0f}, 1, 1, up);
    panel->desc.style = OwnStyle(page->desc.style);
    panel->desc.style.textSize = kTitleTextSize;
    CMenuItem* line = Line(panel, text);
    // Copied after the panel's text size was raised, so the line gets the title size too.
    line->desc.style = OwnStyle(panel->desc.style);
    if (panelOut)
        *panelOut = panel;
    return line;
}

// A message line takes its panel's frame colour for its text.
CMenuItem* MessageLine(CMenuPanel* panel, const char* text, float valueShift = 0.0f) {
    CMenuItem* line = Line(panel, text);
    line->desc.style = OwnStyle(panel->desc.style);
    // Mode 2 is what HoldsWrappedText looks for, so a message line makes its panel one that
    // FitPageTexts measures.
    line->desc.style.textMode = 2;
    const float* c = panel->desc.style.colour;
    // Without a shift the colour is taken over directly and not sent through the conversion.
    const Rgba shifted = valueShift != 0.0f ? ShiftColorValue(c[0], c[1], c[2], c[3], valueShift)
                                            : Rgba{c[0], c[1], c[2], c[3]};
    line->desc.style.textColour[0] = shifted.r;
    line->desc.style.textColour[1] = shifted.g;
    line->desc.style.textColour[2] = shifted.b;
    // The text is fully opaque whatever the alpha of the frame colour it borrows.
    line->desc.style.textColour[3] = 1.0f;
    return line;
}

// A question or note above a row of buttons.
struct Dialog {
    CMenuPanel* text;
    CMenuPanel* buttons;
};
// Stacks the two panels: a text 120 high is centred at 60, and its buttons follow at 60 - 60 - 25
// - 40 = -65. The four exits belong to the button row, not to the text. A null text leaves the
// upper panel empty for the caller's own lines; a second line needs visibleRows raised to 2.
Dialog AddDialog(CMenuPage* page, const char* text, float width, float textHeight, uint32_t buttonColumns,
                 const char* up = "", const char* right = "", const char* down = "", const char* left = "") {
    Dialog dialog{};
    dialog.text = AddMenuPanel(page, {0.0f, 60.0f, 0.0f}, {width, textHeight, 0.0f}, 1, 1);
    dialog.text->desc.style = OwnStyle(page->desc.style);
    if (text)
        MessageLine(dialog.text, text);
    dialog.buttons = AddMenuPanel(page, Below(dialog.text, kButtonHeight, 25.0f), {width, kButtonHeight, 0.0f},
                                  buttonColumns, 1, up, right, down, left);
    return dialog;
}

// A panel whose texts wrap, as the dialogs' questions and notes.
bool HoldsWrappedText(const CMenuPanel* panel) {
    bool wraps = false;
    for (int32_t i = 0; i < panel->items->GetCount(); ++i) {
        const CMenuItem* item = panel->items->Get<CMenuItem>(i);
        // One element that is not a text line rules the whole panel out, so lists and button rows
        // keep their fixed size.
        if (item->desc.kind != kItemTextLine)
            return false;
        // Empty lines do not count. A dialog whose question comes at run time is therefore passed
        // over while the pages are built and is fitted when SetItemText gives it words.
        wraps = wraps || (item->desc.style.textMode >= 2 && item->desc.text[0] != 0);
    }
    return wraps;
}

}  // namespace

// Each wrapping text panel of the page holds its lines at their own size; one
// that grows pushes the panels under it down, and the page moves up again
// where that would take it past the screen's bottom.
bool FitPageTexts(CMenuPage* page) {
    bool fitted = false;
    for (int32_t p = 0; p < page->panels->GetCount(); ++p) {
        CMenuPanel* text = page->panels->Get<CMenuPanel>(p);
        if (!HoldsWrappedText(text))
            continue;
        // Noted before the fit, which changes the height; the top edge is what stays in place.
        const float top = text->desc.position.y + text->desc.size.y / 2.0f;
        // The most a text may take is the full height between the screen edges, 2 * 480 = 960.
        const float growth = FitPanelToText(text, 2.0f * kScreenEdge);
        // Counts as fitted even without growth. SetItemText relies on this to choose between
        // updating the whole page and rebuilding a single element.
        fitted = true;
        if (growth <= 0.0f)
            continue;
        // A text 120 high centred at 60 has its top at 120. Grown by 60 it is centred at 120 - 90
        // = 30, and its bottom goes from 0 to -60.
        text->desc.position.y = top - text->desc.size.y / 2.0f;
        float bottom = top - text->desc.size.y;
        // Just panels added after the text are looked at, and of those the ones whose centre lies
        // lower. A page has to add its text panel before the panels that should move with it.
        for (int32_t q = p + 1; q < page->panels->GetCount(); ++q) {
            CMenuPanel* under = page->panels->Get<CMenuPanel>(q);
            if (under->desc.position.y >= text->desc.position.y)
                continue;
            under->desc.position.y -= growth;
            bottom = std::fmin(bottom, under->desc.position.y - under->desc.size.y / 2.0f);
        }
        if (bottom < -kScreenEdge) {
            // Lifts by the overshoot, but not so far that the text's top passes the upper edge:
            // with the bottom at -530 and the top at 120 it is min(50, 360) = 50. With no room
            // above, the lift is not positive and the loop does not run.
            const float lift = std::fmin(-kScreenEdge - bottom, kScreenEdge - top);
            for (int32_t q = p; q < page->panels->GetCount() && lift > 0.0f; ++q) {
                CMenuPanel* moved = page->panels->Get<CMenuPanel>(q);
                if (q == p || moved->desc.position.y < text->desc.position.y)
                    moved->desc.position.y += lift;
            }
        }
    }
    return fitted;
}

namespace {

CMenuItem* Button(CMenuPanel* panel, const char* text, int32_t action, uint32_t parameter, const char* name) {
    return AddMenuItem(panel, text, kItemButton, 0, action, parameter, name);
}
// Unlike Button it also names a page to go to. Action 0 is used where the change of page is all
// that is wanted.
CMenuItem* Link(CMenuPanel* panel, const char* text, uint32_t target, int32_t action, uint32_t parameter,
                const char* name, uint32_t remember = 0) {
    return AddMenuItem(panel, text, kItemPageLink, target, action, parameter, name, remember);
}

// The digit editor of a limit: per column a "+", the digit and a "-", index 0
// at the right; the panels' exits walk the columns and wrap at both ends.
void BuildDigitEditor(CMenuPage* page, const char* prefix, int32_t columns, int32_t groupSize, int32_t action,
                      CMenuPanel** digitPanels) {
    char back[kMenuNameLength], clear[kMenuNameLength];
    std::snprintf(back, sizeof back, "%s Back", prefix);
    std::snprintf(clear, sizeof clear, "%s Clear", prefix);
    // Builds the element names that the exits refer to: prefix "LSL", sign 'P' and column 3 give
    // "LSL P3". Both ends of an exit use it, so the names match.
    auto name = [prefix](char sign, int32_t column, char (&out)[kMenuNameLength]) {
        std::snprintf(out, sizeof out, "%s %c%d", prefix, sign, int(column));
    };
    const float centre = float(columns - 1) / 2.0f;
    // Rounded up, so a group that is not full still counts: nine digits in threes make 3 groups,
    // four digits in pairs make 2.
    const int32_t groups = (columns + groupSize - 1) / groupSize;
    for (int32_t i = 0; i < columns; ++i) {
        const int32_t group = i / groupSize;
        // Spreads the columns evenly around the middle, with column 0 furthest right. For nine
        // digits in threes column 0 stands at 4 * 65 + 12.5 = 272.5 and column 8 at -272.5.
        const float x = (centre - float(i)) * kDigitStep + (float(groups - 1) / 2.0f - float(group)) * kDigitGroupGap;
        // The panels lie in reverse order of their index, so the right neighbour is the index
        // below; column 0 wraps to the highest one and the highest back to 0.
        const int32_t rightColumn = i == 0 ? columns - 1 : i - 1;
        const int32_t leftColumn = i == columns - 1 ? 0 : i + 1;
        char plus[kMenuNameLength], minus[kMenuNameLength], plusRight[kMenuNameLength], plusLeft[kMenuNameLength],
            minusRight[kMenuNameLength], minusLeft[kMenuNameLength];
        name('P', i, plus);
        name('M', i, minus);
        name('P', rightColumn, plusRight);
        name('P', leftColumn, plusLeft);
        name('M', rightColumn, minusRight);
        name('M', leftColumn, minusLeft);
        CMenuPanel* plusPanel =
            AddMenuPanel(page, {x, 120.0f, 0.0f}, {60.0f, 60.0f, 0.0f}, 1, 1, back, plusRight, minus, plusLeft);
        CMenuItem* up = Button(plusPanel, "+", action, 1, plus);
        // The event counts digits from the left, against the column index: in the nine-digit
        // editor column 0, the rightmost, sends 8. The "+" and the "-" send the same number and
        // differ in the parameter, 1 or 0.
        up->desc.event.words[kEventSecondWord] = uint32_t(columns - 1 - i);
        // The digit starts empty, and its panel is handed out so that the value can be written
        // later. The caller's array needs at least as many places as there are columns, with the
        // rightmost digit at 0.
        digitPanels[i] = AddMenuPanel(page, {x, 40.0f, 0.0f}, {60.0f, 90.0f, 0.0f}, 1, 1);
        Line(digitPanels[i], "");
        CMenuPanel* minusPanel =
            AddMenuPanel(page, {x, -40.0f, 0.0f}, {60.0f, 60.0f, 0.0f}, 1, 1, plus, minusRight, clear, minusLeft);
        CMenuItem* down = Button(minusPanel, "-", action, 0, minus);
        down->desc.event.words[kEventSecondWord] = uint32_t(columns - 1 - i);
    }
    char middleMinus[kMenuNameLength], middlePlus[kMenuNameLength];
    name('M', columns / 2, middleMinus);
    name('P', columns / 2, middlePlus);
    // Closes the vertical circle: up leads to the middle column's "-", down to its "+". Sideways
    // the two buttons wrap into each other, since Clear stands left and OK, named "Back", right.
    CMenuPanel* row = AddMenuPanel(page, {0.0f, -150.0f, 0.0f}, {525.0f, kButtonHeight, 0.0f}, 2, 1, middleMinus,
                                   clear, middlePlus, back);
    // Clear has the editor's action plus 2: 50 for the score limit (48) and 51 for the time limit
    // (49). The two actions passed in must therefore keep these codes free.
    Button(row, "Clear", action + 2, 0, clear);
    Link(row, "OK", kPageHostSettings, 0, 0, back);
}

}  // namespace

// Creates rootMenu and then one page per block. Elements that change later are kept in members for
// the functions that fill them; fixed ones are reached by name or number. Exits are strings and
// may name an element that a later block or a run-time function adds, so renaming one means
// changing each exit that mentions it. The action numbers are the cases of HandleMenuEvent and its
// helpers. pageId and editorState matter to the level-end pages and to the display message.
void CMainMenu::BuildMenus(uint32_t pageId, uint32_t editorState) {
    MenuDesc desc;
    desc.cursor = g_GuiManager ? &g_GuiManager->menuCursor : nullptr;
    desc.style = MakeMenuRootStyle();
    desc.baseDrawOrder = 150;
    rootMenu = new CMenu(desc);
    CMenu& menu = *rootMenu;
    // Most pages take the smaller page text size through this helper. Pages that call AddMenuPage
    // directly keep the root's size.
    auto page = [&menu](uint32_t id, const char* first, const char* back) {
        return AddMenuPage(menu, id, first, back, kPageTextSize);
    };

    // 1: the main page, in the root's own style.
    {
        CMenuPage* main = AddMenuPage(menu, kPageMain, "MM Singleplayer", "");
        CMenuPanel* panel = AddMenuPanel(main, {0.0f, 0.0f, 0.0f}, {525.0f, 600.0f, 0.0f}, 1, 5, "MM Exit", "",
                                         "MM Singleplayer", "");
        // Singleplayer and Modding share the sequence browser and action 3; the parameter, 0 or 1,
        // says whether modding mode is switched on.
        CMenuItem* single = Link(panel, "Singleplayer", kPageSequenceBrowser, 3, 0, "MM Singleplayer", 1);
        // Row 2 of kMenuScriptNames. Modding stores 4 in the same way, so each entry changes the
        // menu script as it opens its page.
        single->desc.event.words[kEventScriptWord] = 2;
        multiplayerItem = Link(panel, "Multiplayer", kPageMultiplayer, 27, 0, "MM Multiplayer", 1);
        CMenuItem* modding = Link(panel, "Modding", kPageSequenceBrowser, 3, 1, "MM Modding", 1);
        modding->desc.event.words[kEventScriptWord] = 4;
        Link(panel, "Options", kPageOptions, 92, 0, "MM Options", 1);
        Button(panel, "Exit", 2, 0, "MM Exit");
    }
    // 41: sequence browser.
    {
        CMenuPage* p = page(kPageSequenceBrowser, "Sequence Selection", "Sequence Back");
        sequenceTitle = Title(p, "", nullptr, "Sequence Back");
        // The arrows stand clear of the grid: that is 1300 - 160 = 1140 wide and ends at 570,
        // while an arrow 60 wide at 610 begins at 580.
        CMenuPanel* left = AddMenuPanel(p, {-610.0f, 0.0f, 0.0f}, {60.0f, 120.0f, 0.0f}, 1, 1);
        sequenceLeft = Button(left, "<", 12, 0, "Sequence Left");
        CMenuPanel* right = AddMenuPanel(p, {610.0f, 0.0f, 0.0f}, {60.0f, 120.0f, 0.0f}, 1, 1);
        sequenceRight = Button(right, ">", 13, 0, "Sequence Right");
        sequenceGrid = AddMenuPanel(p, {0.0f, 0.0f, 0.0f}, {kWide - 160.0f, 540.0f, 0.0f}, uint32_t(gridColumns),
                                    uint32_t(gridRows));
        sequenceGrid->desc.style = OwnStyle(p->desc.style);
        sequenceGrid->desc.style.textSize = kTileTextSize;
        // The browser fills its bottom row each time it is built.
        sequenceButtons = AddMenuPanel(p, Below(sequenceGrid, kButtonHeight, 25.0f), {kWide - 160.0f, kButtonHeight, 0.0f},
                                       4, 1);
    }
    // 45: levels of a sequence: the title, the chosen level between its
    // neighbours and the arrows, and the bottom panel the page builder fills.
    {
        CMenuPage* p = page(kPageLevelList, "Level List", "Level Back");
        levelTitle = AddMenuPanel(p, {0.0f, kTitleY, 0.0f}, {kWide, kTitleHeight, 0.0f}, 1, 1, "None", "None", "",
                                  "None");
        levelTitle->desc.style = OwnStyle(p->desc.style);
        levelTitle->desc.style.textSize = kTitleTextSize;
        CMenuPanel* left = AddMenuPanel(p, {-610.0f, kLevelRowY, 0.0f}, {60.0f, 120.0f, 0.0f}, 1, 1, "", "", "", "None");
        // Left sends 14 and right 15; HandleMenuEvent passes them to StepLevel as 0 and 1.
        levelLeft = Button(left, "<", 14, 0, "Level Left");
        CMenuPanel* right =
            AddMenuPanel(p, {610.0f, kLevelRowY, 0.0f}, {60.0f, 120.0f, 0.0f}, 1, 1, "", "None", "", "");
        levelRight = Button(right, ">", 15, 0, "Level Right");
        levelGridLeft = AddMenuPanel(p, {-400.0f, kLevelRowY, 0.0f}, {300.0f, 100.0f, 0.0f}, 1, 1);
        levelGrid = AddMenuPanel(p, {0.0f, kLevelRowY, 0.0f}, {460.0f, 120.0f, 0.0f}, 1, 1);
        levelGridRight = AddMenuPanel(p, {400.0f, kLevelRowY, 0.0f}, {300.0f, 100.0f, 0.0f}, 1, 1);
        for (CMenuPanel* side : {levelGridLeft, levelGridRight}) {
            side->desc.style = OwnStyle(p->desc.style);
            // The neighbours are drawn at 30 against 40 for the chosen level between them, in
            // panels that are also smaller.
            side->desc.style.textSize = kTileTextSize * 0.75f;
        }
        levelGrid->desc.style = OwnStyle(p->desc.style);
        levelGrid->desc.style.textSize = kTileTextSize;
        levelButtons = AddMenuPanel(p, Below(levelGrid, kButtonHeight, 25.0f), {kWide - 160.0f, kButtonHeight, 0.0f},
                                    4, 1);
    }
    // 43: about a sequence.
    {
        CMenuPage* p = page(43, "About Back", "About Back");
        aboutTitle = Title(p, "");
        aboutPanel = AddMenuPanel(p, {0.0f, 50.0f, 0.0f}, {kWide, 300.0f, 0.0f}, 1, 1);
        aboutPanel->desc.style = OwnStyle(p->desc.style);
        aboutPanel->desc.style.textMode = 2;
        aboutText = Line(aboutPanel, "");
        aboutButtons = AddMenuPanel(p, Below(aboutPanel, kButtonHeight, 50.0f), {525.0f, kButtonHeight, 0.0f}, 1, 1);
    }
    // 44: leaderboard.
    {
        CMenuPage* p = page(44, "", "LB Back");
        Title(p, "", &leaderboardTitle);
        leaderboardList = AddMenuPanel(p, {0.0f, 0.0f, 0.0f}, {kWide, 550.0f, 0.0f}, 1, 11);
        leaderboardList->desc.style = OwnStyle(p->desc.style);
        leaderboardList->desc.style.textMode = 2;
        CMenuPanel* buttons = AddMenuPanel(p, Below(leaderboardList, kButtonHeight, 25.0f),
                                           {525.0f, kButtonHeight, 0.0f}, 2, 1, "", "LB Back", "", "");
        leaderboardBack = Link(buttons, "Back", kPageLevelList, 106, 0, "LB Back");
        leaderboardView = Button(buttons, "View", 105, 0, "LB View");
    }
    // 47: level choice.
    {
        CMenuPage* p = page(47, "", "LI Back");
        CMenuPanel* title = nullptr;
        Title(p, "Select Level", &title, "LI Back");
        CMenuPanel* list = AddMenuPanel(p, {0.0f, 20.0f, 0.0f}, {900.0f, 480.0f, 0.0f}, 1, 8);
        CMenuPanel* back =
            AddMenuPanel(p, Below(list, kButtonHeight, 25.0f), {525.0f, kButtonHeight, 0.0f}, 1, 1, "", "None", "",
                         "None");
        Link(back, "Back", kPageLevelList, 0, 0, "LI Back");
    }
    // 38: template question.
    {
        CMenuPage* p = page(38, "LT Yes", "");
        Dialog d = AddDialog(p, "Do you want to use a level template?", kDialogWidth, 120.0f, 2, "", "LT No", "",
                             "LT Yes");
        CMenuItem* no = Link(d.buttons, "No", kPageLevelOptions, 62, 2, "LT No");
        // Parameter 2 is the empty row of kGameModes, and this second word lies past the template
        // indices 0 and 1. A mode without both templates sends the same word below.
        no->desc.event.words[kEventSecondWord] = 2;
        Link(d.buttons, "Yes", 39, 0, 0, "LT Yes");
    }
    // 39: game modes.
    {
        CMenuPage* p = page(39, "LTGM First", "LTGM Back");
        Title(p, "Select Game Mode");
        CMenuPanel* list = AddMenuPanel(p, {0.0f, 60.0f, 0.0f}, {750.0f, 240.0f, 0.0f}, 1, 2, "LTGM Back");
        list->desc.style = OwnStyle(p->desc.style);
        list->desc.style.textMode = 1;
        CMenuItem* last = nullptr;
        for (uint32_t mode = 0; mode < 3; ++mode) {
            const GameMode& m = kGameModes[mode];
            if (m.name[0] == 0)
                continue;
            // With two templates the link leads on to the choice of world design; otherwise it
            // goes straight to the level options.
            const bool both = m.templates[0][0] != 0 && m.templates[1][0] != 0;
            // "last" is still null for the first row shown, which therefore gets the name the page
            // starts on, even if rows before it were left out.
            last = both ? Link(list, m.name, 40, 61, mode, last ? "" : "LTGM First")
                        : Link(list, m.name, kPageLevelOptions, 62, mode, last ? "" : "LTGM First");
            if (!both)
                last->desc.event.words[kEventSecondWord] = 2;
        }
        // The last row is renamed so that Back can lead up to it. If a single row is shown it
        // keeps "LTGM First", because the page's first focus depends on that name.
        if (last && std::strcmp(last->desc.name, "LTGM First") != 0)
            std::snprintf(last->desc.name, sizeof last->desc.name, "%s", "LTGM Last");
        CMenuPanel* back = AddMenuPanel(p, Below(list, kButtonHeight, 25.0f), {750.0f, kButtonHeight, 0.0f}, 1, 1,
                                        "LTGM Last", "", "LTGM First", "");
        Link(back, "Back", kPageLevelList, 0, 0, "LTGM Back");
    }
    // 40: world designs of the chosen mode, filled at run time.
    {
        CMenuPage* p = page(40, "LTWD First", "LTWD Back");
        Title(p, "");
        AddMenuPanel(p, {0.0f, 40.0f, 0.0f}, {750.0f, 360.0f, 0.0f}, 1, 3);
    }
    // 48: level options.
    {
        CMenuPage* p = page(kPageLevelOptions, "LO Play", "LO Back");
        CMenuPanel* name = AddMenuPanel(p, {0.0f, kTitleY, 0.0f}, {kWide, kTitleHeight, 0.0f}, 1, 1, "LO Play", "None",
                                        "LO Play", "None");
        levelNameItem = AddMenuItem(name, "", kItemTextInput, 0, 70, 0, "LO Name");
        // The typed name goes straight into this member, whose size limits the input. The item
        // keeps a pointer to it, so the buffer has to live as long as the menu.
        levelNameItem->desc.inputBuffer = levelNameInput;
        levelNameItem->desc.inputSize = sizeof levelNameInput;
        levelNameItem->desc.inputClass = 4;
        levelNameItem->desc.style = OwnStyle(p->desc.style);
        levelNameItem->desc.style.textSize = kTitleTextSize;
        levelOptionsButtons = AddMenuPanel(p, {0.0f, 0.0f, 0.0f}, {525.0f, 480.0f, 0.0f}, 1, 1, "LO Name", "LO Back",
                                           "LO Name", "LO Play");
    }
    // 2: lobby browser.
    {
        CMenuPage* p = page(kPageMultiplayer, "MO Host", "MO Back");
        Title(p, "Multiplayer");
        lobbyList = AddMenuPanel(p, {0.0f, 20.0f, 0.0f}, {kWide, 480.0f, 0.0f}, 5, 11, "MO Host", "MO Host", "MO Host",
                                 "MO Back");
        lobbyList->desc.style = OwnStyle(p->desc.style);
        // Rows of the page's body size: a narrow margin leaves it room in the list's short rows.
        lobbyList->desc.style.textMode = 0;
        lobbyList->desc.style.verticalMargin = kListRowMargin;
        // The list's backdrop; its cells darken from it.
        const float backdrop[4] = {0.255f, 0.255f, 0.255f, 0.14f};
        std::memcpy(lobbyList->desc.style.colour, backdrop, sizeof backdrop);
        lobbyButtons = AddMenuPanel(p, Below(lobbyList, kButtonHeight, 25.0f), {900.0f, kButtonHeight, 0.0f}, 3, 1, "",
                                    "MO Back", "", "MO Host");
    }
    // 3: host settings.
    {
        CMenuPage* p = page(kPageHostSettings, "MH Host", "MH Back");
        hostTitle = Title(p, "");
        hostRows = AddMenuPanel(p, {0.0f, 20.0f, 0.0f}, {750.0f, 480.0f, 0.0f}, 1, 7);
        hostActions = AddMenuPanel(p, Below(hostRows, kButtonHeight, 25.0f), {kWide, kButtonHeight, 0.0f}, 4, 1);
    }
    // 4: lobby.
    {
        CMenuPage* p = page(4, "ML Start", "ML Back");
        lobbyTitle = Title(p, "");
        playerList = AddMenuPanel(p, {-325.0f, 40.0f, 0.0f}, {600.0f, 440.0f, 0.0f}, 1, 9, "ML Last Player", "",
                                  "ML First Player", "");
        lobbySettings = AddMenuPanel(p, Below(playerList, 160.0f, 15.0f), {600.0f, 160.0f, 0.0f}, 1, 5);
        lobbySettings->desc.style = OwnStyle(p->desc.style);
        lobbySettings->desc.style.textSize = 20.0f;
        // Five lines in 160: the page's margins would leave no room for their text.
        lobbySettings->desc.style.verticalMargin = 8.0f;
        lobbyActions = AddMenuPanel(p, {325.0f, -300.0f, 0.0f}, {600.0f, kButtonHeight, 0.0f}, 3, 1);
        lobbyAbout = AddMenuPanel(p, Below(lobbyActions, 60.0f, 15.0f), {600.0f, 60.0f, 0.0f}, 1, 1);
        lobbyAbout->desc.style = OwnStyle(p->desc.style);
        lobbyAbout->desc.style.textSize = 20.0f;
        // The right column from top to bottom: the heading from 260 to 200, the lines down to
        // -150, the input from -160 to -210 and the action buttons from -260 to -340. The
        // positions are fixed numbers, so a taller panel means moving those under it.
        CMenuPanel* chatTitle = AddMenuPanel(p, {325.0f, 230.0f, 0.0f}, {600.0f, 60.0f, 0.0f}, 1, 1);
        Line(chatTitle, "Chat");
        CMenuPanel* chat = AddMenuPanel(p, {325.0f, 25.0f, 0.0f}, {600.0f, 350.0f, 0.0f}, 1, 1);
        chat->desc.style = OwnStyle(p->desc.style);
        chat->desc.style.textSize = 17.5f;
        chat->desc.style.lineSpacing = 8.0f;
        chat->desc.style.textMode = 1;
        // The lines break where the chat's line breaks stand; a single label would run them together.
        lobbySecondLine = Line(chat, "");
        lobbySecondLine->desc.style = OwnStyle(chat->desc.style);
        lobbySecondLine->desc.style.textMode = 2;
        lobbySecondLine->desc.style.lineSpacing = 1.3f;
        // The input under the lines, always in view.
        CMenuPanel* input = AddMenuPanel(p, {325.0f, -185.0f, 0.0f}, {600.0f, 50.0f, 0.0f}, 1, 1);
        input->desc.style = OwnStyle(chat->desc.style);
        input->desc.style.verticalMargin = 8.0f;
        chatItem = AddMenuItem(input, "Lobby: ", kItemTextInput, 0, 35, 1, "ML Chat");
        chatItem->desc.inputBuffer = chatInput;
        chatItem->desc.inputSize = sizeof chatInput;
        chatItem->desc.labelPrefix = 1;
        chatItem->desc.style = OwnStyle(input->desc.style);
        // Cleared in the item's own copy of the style, so the chat's panels keep their click
        // sound.
        chatItem->desc.style.clickSound = nullptr;
    }
    // 5: team setting.
    {
        CMenuPage* p = page(5, "MTS Default", "MTS Back");
        Title(p, "Team Setting");
        teamRows = AddMenuPanel(p, {0.0f, 40.0f, 0.0f}, {750.0f, 360.0f, 0.0f}, 1, 1, "MTS Back", "MTS Back",
                                "MTS Back", "MTS Back");
        CMenuPanel* back = AddMenuPanel(p, Below(teamRows, kButtonHeight, 25.0f), {750.0f, kButtonHeight, 0.0f}, 1, 1,
                                        "MTS Last", "", "MTS First", "");
        Link(back, "Back", kPageHostSettings, 0, 0, "MTS Back");
    }
    // 7 and 8: the limits' digit editors.
    {
        CMenuPage* p = page(7, "LSL Back", "LSL Back");
        Title(p, "Score Limit");
        // Nine digits in groups of three, sent with action 48; the time limit below has four in
        // pairs with 49. scoreDigits and timeDigits must hold that many panels.
        BuildDigitEditor(p, "LSL", 9, 3, 48, scoreDigits);
        CMenuPage* t = page(8, "LTL Back", "LTL Back");
        Title(t, "Time Limit", &timeLimitTitle);
        BuildDigitEditor(t, "LTL", 4, 2, 49, timeDigits);
    }
    // 6: player count.
    {
        CMenuPage* p = page(6, "MPS Default", "MPS Back");
        Title(p, "Players");
        // Made with no visible rows. The number of rows is not known here, and the names "MPS
        // First" and "MPS Last" that Back leads to belong to elements added later.
        playerRows = AddMenuPanel(p, {0.0f, 40.0f, 0.0f}, {750.0f, 360.0f, 0.0f}, 1, 0, "MPS Back", "MPS Back",
                                  "MPS Back", "MPS Back");
        CMenuPanel* back = AddMenuPanel(p, Below(playerRows, kButtonHeight, 25.0f), {750.0f, kButtonHeight, 0.0f}, 1,
                                        1, "MPS Last", "", "MPS First", "");
        Link(back, "Back", kPageHostSettings, 0, 0, "MPS Back");
    }
    // 9: no multiplayer item subscribed.
    {
        CMenuPage* p = page(9, "MNS Explore", "MNS Back");
        Dialog d = AddDialog(p, "You are not subscribed to any multiplayer Workshop item.", 900.0f, 120.0f, 2, "",
                             "MNS Back", "", "MNS Explore");
        // Sends 27 as the main page's Multiplayer link does, so cancelling enters the lobby
        // browser in the same way.
        Link(d.buttons, "Cancel", kPageMultiplayer, 27, 0, "MNS Back");
        Link(d.buttons, "Explore Workshop", kPageSequenceBrowser, 52, 0, "MNS Explore");
    }
    // 62: credits.
    {
        CMenuPage* p = page(kPageCredits, "Credits Back", "Credits Back");
        Title(p, "Kelto Pardovel");
        CMenuPanel* text = AddMenuPanel(p, {0.0f, 30.0f, 0.0f}, {1050.0f, 420.0f, 0.0f}, 1, 1);
        MessageLine(text, kCreditsText);
        CMenuPanel* back = AddMenuPanel(p, Below(text, kButtonHeight, 25.0f), {525.0f, kButtonHeight, 0.0f}, 1, 1);
        Link(back, "Back", kPageOptions, 111, 0, "Credits Back");
    }

    // The options pages, in the same look as the GUI manager's.
    OptionsPageIds ids{};
    ids.backPage = kPageMain;
    ids.optionsPage = kPageOptions;
    ids.backAction = 93;
    ids.videoPage = 50;
    ids.videoShown = 1;
    ids.qualityAction = 95;
    ids.soundPage = 13;
    ids.firstVolumeAction = 96;
    ids.helpPage = 57;
    ids.markUnreadAction = 107;
    ids.helpToggleAction = 108;
    ids.controlsPage = 52;
    ids.controlsAction = 94;
    ids.creditsAction = 110;
    ids.creditsPage = kPageCredits;
    BuildOptionsPages(menu, ids);
    // The struct is local, so the returned pointers are copied to members before it goes away; the
    // audio, quality and help functions work on those.
    for (int32_t k = 0; k < kVolumeRows; ++k)
        volumeItems[k] = ids.volumeItems[k];
    qualityItem = ids.qualityItem;
    markUnreadItem = ids.markUnreadItem;
    helpToggleItem = ids.helpToggleItem;
    // Needs qualityItem and the page it leads to, so it comes after the options pages are built.
    // It also saves the settings once.
    ShowQuality();

    // 33 and 34: level end and its statistics, only when the menu opens there.
    constexpr uint32_t kLevelEndMostButtons = 4;
    // The level-end members are set in this branch alone. A menu opened on another page has
    // neither of these two pages.
    if (pageId == kPageLevelEnd) {
        CMenuPage* end = page(kPageLevelEnd, "", "LE Main Menu");
        Title(end, "", &levelEndTitle);
        levelEndRows = AddMenuPanel(end, {0.0f, 40.0f, 0.0f}, {kWide, 420.0f, 0.0f}, 1, 6);
        levelEndButtons = AddMenuPanel(end, Below(levelEndRows, kButtonHeight, 25.0f), {1050.0f, kButtonHeight, 0.0f},
                                       kLevelEndMostButtons, 1, "None", "LE Main Menu", "None", "");

        CMenuPage* stats = page(kPageStatistics, "LES Cancel", "LES Cancel");
        CMenuPanel* title = AddMenuPanel(stats, {0.0f, 300.0f, 0.0f}, {1050.0f, 100.0f, 0.0f}, 1, 1);
        title->desc.style = OwnStyle(stats->desc.style);
        title->desc.style.textSize = 0.75f * title->desc.size.y;
        title->desc.style.lineSpacing = 0.25f * title->desc.size.y;
        CMenuItem* heading = Line(title, "Statistics");
        heading->desc.style = OwnStyle(title->desc.style);
        heading->desc.style.textSize = 0.8f * title->desc.size.y;
        statisticsRows = AddMenuPanel(stats, {0.0f, 20.0f, 0.0f}, {1050.0f, 420.0f, 0.0f}, 2, 7);
        statisticsRows->desc.style = OwnStyle(stats->desc.style);
        const Rgba lowered = ShiftColorValue(stats->desc.style.textColour[0], stats->desc.style.textColour[1],
                                             stats->desc.style.textColour[2], stats->desc.style.textColour[3],
                                             kValueShift);
        statisticsRows->desc.style.textColour[0] = lowered.r;
        statisticsRows->desc.style.textColour[1] = lowered.g;
        statisticsRows->desc.style.textColour[2] = lowered.b;
        int32_t rows = 0;
        // Adds a label and a value, which fill one row of the two-column panel, and counts the row
        // for the visible height set below.
        auto row = [this, &rows](const std::string& label, const std::string& value) {
            AddTextLinePair(statisticsRows, label.c_str(), value.c_str(), 0, 0, nullptr, nullptr);
            ++rows;
        };
        auto number = [](int32_t value) { return std::to_string(value); };
        const CPlayerRecord* record = g_PlayerList ? g_PlayerList->localRecord : nullptr;
        row("Time Played:", g_Game ? g_Game->lastLevelTime : "");
        // Without a local player record the page shows just the time played.
        if (record) {
            const int32_t charge = record->counters[kChargeSpawnCounter];
            const int32_t blink = record->counters[kBlinkSpawnCounter];
            // Equal counts, which includes two zeros, show no preference and leave the row out.
            if (charge != blink)
                row("Preferred Dash Style:", GetDashStyleName(charge > blink ? 0 : 1));
            // Zero frags and kills are left out, while hits and deaths are shown even at zero.
            if (record->counters[kFragCounter] != 0)
                row("Players Fragged:", number(record->counters[kFragCounter]));
            if (record->counters[kKillCounter] != 0)
                row("Enemies Killed:", number(record->counters[kKillCounter]));
            row("Times Hit:", number(record->counters[kHitCounter]));
            row("Deaths:", number(record->counters[kDeathCounter]));
            if (record->playWords[kBestDronesWord] != 0)
                row("Highest Drone Count:", number(int32_t(record->playWords[kBestDronesWord])));
            // A multiplier of zero drops the count of decayed ones with it.
            if (record->playWords[kBestMultiplierWord] != 0) {
                row("Highest Multiplier:", "X" + number(int32_t(record->playWords[kBestMultiplierWord])));
                row("Multipliers Decayed:", number(record->counters[kMultiplierLostCounter]));
            }
            // The four bonus counts stand next to each other from kBonusTakenWord on, in the order
            // that GetBonusName numbers them.
            for (int32_t bonus = 0; bonus < 4; ++bonus)
                if (record->playWords[kBonusTakenWord + bonus] != 0)
                    row(GetBonusName(bonus) + " collected:", number(int32_t(record->playWords[kBonusTakenWord + bonus])));
        }
        // Short lists shrink to their rows and longer ones stay at seven. With every condition met
        // there are thirteen: time, dash style, frags, kills, hits, deaths, drones, two for the
        // multiplier and four bonuses.
        statisticsRows->desc.visibleRows = uint32_t(rows < 7 ? rows : 7);
        statisticsRows->Update();
        CMenuPanel* back = AddMenuPanel(stats, Below(statisticsRows, kButtonHeight, 25.0f),
                                        {525.0f, kButtonHeight, 0.0f}, 1, 1);
        // Action 8 shows the result graphics again as the level-end page returns.
        statisticsBack = Link(back, "Back", kPageLevelEnd, 8, 0, "LES Cancel");
    }

    // 60: unsaved editor data.
    {
        CMenuPage* p = AddMenuPage(menu, kPageEditorData, "CD Yes", "", menu.desc.style.textSize);
        Dialog d = AddDialog(p, "The Editor has found unsaved data.", kDialogWidth, 120.0f, 2, "None", "CD No", "",
                             "CD Yes");
        // AddDialog gives exits to the button row alone, so the text panel gets its two sideways
        // exits by hand.
        std::snprintf(d.text->desc.focusTargets[kMenuRight], kMenuNameLength, "%s", "CD No");
        std::snprintf(d.text->desc.focusTargets[kMenuLeft], kMenuNameLength, "%s", "CD Yes");
        // Action 20 deletes the editor's runtime folder. The script word then starts Main.txt,
        // because this link leads on to the main page.
        CMenuItem* discard = Link(d.buttons, "Discard", kPageMain, 20, 0, "CD No");
        discard->desc.event.words[kEventScriptWord] = 1;
        Button(d.buttons, "Load", 21, 0, "CD Yes");
    }
    // 61: the display settings were reset.
    {
        CMenuPage* p = AddMenuPage(menu, kPageResolutionChanged, "RC Ok", "", menu.desc.style.textSize);
        Dialog d = AddDialog(p, "Resolution Changed", 900.0f, 240.0f, 1);
        MessageLine(d.text,
                    "Kelto Pardovel failed to launch using the current configuration. Automatic defaults have been "
                    "restored.",
                    kValueShift);
        d.text->desc.visibleRows = 2;
        // With unsaved editor data the question about it comes next, otherwise the main page.
        // Main.txt is attached just to the direct way; on the other one Discard starts it.
        CMenuItem* ok = Link(d.buttons, "OK", editorState != 0 ? kPageEditorData : kPageMain, 109, 0, "RC Ok");
        if (editorState == 0)
            ok->desc.event.words[kEventScriptWord] = 1;
    }
    // 42: delete a sequence.
    {
        CMenuPage* p = page(42, "SD No", "SD No");
        Dialog d = AddDialog(p, nullptr, kDialogWidth, 180.0f, 2, "", "SD No", "", "SD Yes");
        // Starts empty and is kept, so that the question can be worded for the chosen sequence.
        deleteSequenceText = MessageLine(d.text, "");
        Link(d.buttons, "No", kPageLevelList, 18, 0, "SD No");
        deleteSequenceYes = Link(d.buttons, "Yes", kPageSequenceBrowser, 17, 0, "SD Yes");
        deleteSequenceYes->desc.closesPage = 1;
    }
    // 63: an invitation to another lobby.
    {
        CMenuPage* p = page(kPageInvitation, "INV No", "INV No");
        Dialog d = AddDialog(p, nullptr, kDialogWidth, 180.0f, 2, "", "INV No", "", "INV Yes");
        d.text->desc.visibleRows = 2;
        invitationText = MessageLine(d.text, "");
        Button(d.buttons, "No", kActionInvitationNo, 0, "INV No");
        Button(d.buttons, "Yes", kActionInvitationYes, 0, "INV Yes");
    }
    // 46: delete a level.
    {
        CMenuPage* p = page(46, "LD No", "LD No");
        Dialog d = AddDialog(p, "This will delete the level's folder.\nAre you sure?", kDialogWidth, 180.0f, 2, "",
                             "LD No", "", "LD Yes");
        Link(d.buttons, "No", kPageLevelOptions, 69, 0, "LD No");
        deleteLevelYes = Link(d.buttons, "Yes", kPageLevelList, 67, 0, "LD Yes");
        deleteLevelYes->desc.closesPage = 1;
    }
    // 17: names before publishing.
    {
        CMenuPage* p = page(17, "EST Ok", "EST Cancel");
        Dialog d = AddDialog(p, "PLEASE REVIEW YOUR SEQUENCE AND LEVEL NAMES BEFORE PUBLISHING!", 1050.0f, 480.0f, 2,
                             "", "EST Cancel", "", "EST Ok");
        MessageLine(d.text,
                    "- Workshop item names are bound to sequence names. It is in your interest not to rename your "
                    "sequences after publishing them so other users can easily find them again.\n\n- Leaderboards are "
                    "bound to level names. You can not rename levels without losing their leaderboards.\n\n- "
                    "Leaderboards are bound to Workshop items. You can not move levels to other items without losing "
                    "their leaderboards.");
        d.text->desc.visibleRows = 2;
        Link(d.buttons, "Cancel", kPageLevelList, 0, 0, "EST Cancel");
        Link(d.buttons, "OK", 18, 0, 0, "EST Ok");
    }
    // 18: the Workshop agreement.
    {
        CMenuPage* p = page(18, "ES Submit", "ES Cancel");
        Dialog d = AddDialog(p, "By submitting this item, you agree to the\nSteam Workshop Terms of Service (linked below).",
                             900.0f, 150.0f, 1, "ES Submit", "ES Submit", "ES Submit", "ES Cancel");
        Button(d.buttons, "Steam Workshop Terms of Service", 77, 0, "ES Link");
        submitButtons = AddMenuPanel(p, Below(d.buttons, kButtonHeight, 25.0f), {900.0f, kButtonHeight, 0.0f}, 2, 1,
                                     "ES Link", "ES Cancel", "ES Link", "ES Submit");
        // Fills the panel made just above, so submitButtons has to be set before the call.
        BuildSubmitButtons();
    }
    // 19: Workshop item options, filled at run time.
    {
        CMenuPage* p = page(19, "ESO Cancel", "ESO Cancel");
        linkedText = AddMenuPanel(p, {0.0f, 60.0f, 0.0f}, {820.0f, 120.0f, 0.0f}, 1, 1);
        linkedText->desc.style = OwnStyle(p->desc.style);
        linkedButtons = AddMenuPanel(p, Below(linkedText, kButtonHeight, 25.0f), {900.0f, kButtonHeight, 0.0f}, 1, 1);
        linkedShow = AddMenuPanel(p, Below(linkedButtons, kButtonHeight, 25.0f), {900.0f, kButtonHeight, 0.0f}, 1, 1);
        // Until a lookup fills the page, its way out is there already.
        Link(linkedButtons, "Cancel", kPageLevelList, 0, 0, "ESO Cancel");
    }
    // 20: upload.
    {
        CMenuPage* p = page(20, "ESU Upload", "ESU Cancel");
        uploadRows = AddMenuPanel(p, {0.0f, 60.0f, 0.0f}, {750.0f, 360.0f, 0.0f}, 1, 3, "ESU Upload", "ESU Upload",
                                  "ESU Upload", "ESU Cancel");
        CMenuPanel* buttons = AddMenuPanel(p, Below(uploadRows, kButtonHeight, 25.0f), {750.0f, kButtonHeight, 0.0f},
                                           2, 1, "ESU Extract", "ESU Cancel", "ESU Visibility", "ESU Upload");
        Link(buttons, "Cancel", kPageLevelList, 0, 0, "ESU Cancel");
        uploadItem = Link(buttons, "Upload", 27, 79, 0, "ESU Upload", 1);
        // Called once uploadRows and uploadItem exist, so that the page has its rows from the
        // start.
        ShowUploadSettings();
    }
    // 21: visibility.
    {
        CMenuPage* p = page(21, "ESV Default", "ESV Back");
        CMenuItem* title = Title(p, "Visibility");
        title->desc.style.textMode = 0;
        visibilityRows = AddMenuPanel(p, {0.0f, 0.0f, 0.0f}, {525.0f, 5 * 60.0f, 0.0f}, 1, 5, "ESV Back", "",
                                      "ESV First", "");
        // The number is both the index of the name and the parameter of action 80, so the rows
        // have to follow the order of kVisibilityNames.
        for (uint32_t v = 0; v < 3; ++v)
            Link(visibilityRows, kVisibilityNames[v], 20, 80, v, v == 0 ? "ESV First" : "");
        CMenuItem* back = Link(visibilityRows, "Back", 20, 0, 0, "ESV Back");
        back->desc.style = OwnStyle(visibilityRows->desc.style);
        back->desc.style.textMode = 0;
        MarkVisibilityRows();
    }
    // 22: the preview image.
    {
        CMenuPage* p = page(22, "ESI Back", "ESI Back");
        char text[512];
        std::snprintf(text, sizeof text,
                      "Put a PNG image called \"%s\" with a maximum size of 1MB into this sequence's modding folder to "
                      "use it for your Workshop item instead of the standard image.",
                      "preview.png");
        Dialog d = AddDialog(p, text, 900.0f, 180.0f, 1, "ESI Back", "", "ESI Show", "");
        d.buttons->desc.visibleRows = 2;
        d.buttons->desc.size.y = 2 * kButtonHeight;
        Button(d.buttons, "Show Folder", 87, 0, "ESI Show");
        Link(d.buttons, "Back", 20, 0, 0, "ESI Back");
    }
    // 23: tags, filled at run time.
    {
        CMenuPage* p = page(23, "STA Back", "STA Back");
        Title(p, "Tags")->desc.style.textMode = 0;
        // Between the title and the tag rows.
        tagHint = AddMenuPanel(p, {0.0f, 245.0f, 0.0f}, {900.0f, 50.0f, 0.0f}, 1, 1);
        tagHint->desc.style = OwnStyle(p->desc.style);
        tagRows = AddMenuPanel(p, {0.0f, 40.0f, 0.0f}, {900.0f, 360.0f, 0.0f}, 2, 4, "STA Back");
        tagPlayers = AddMenuPanel(p, Below(tagRows, 3 * 50.0f, 25.0f), {750.0f, 3 * 50.0f, 0.0f}, 1, 3, "STA Tag3",
                                  "", "STA Back", "");
        CMenuPanel* back = AddMenuPanel(p, Below(tagPlayers, kButtonHeight, 25.0f), {525.0f, kButtonHeight, 0.0f},
                                        1, 1, "STA Tag3", "", "STA Tag0", "");
        CMenuItem* item = Link(back, "Back", 20, 0, 0, "STA Back");
        item->desc.style = OwnStyle(back->desc.style);
        item->desc.style.textMode = 0;
        ShowTagsPage();
    }
    // 24: example tags.
    {
        CMenuPage* p = page(24, "TAE Default", "TAE Back");
        Title(p, "Example Tags")->desc.style.textMode = 0;
        exampleTags = AddMenuPanel(p, {0.0f, 40.0f, 0.0f}, {1050.0f, 5 * 60.0f, 0.0f}, 3, 5, "TAE Back", "",
                                   "TAE Back", "");
        // Fifteen tags fill the grid of 3 by 5. A choice returns to the tags page with action 82
        // and the tag's index in kExampleTags.
        for (uint32_t t = 0; t < 15; ++t)
            Link(exampleTags, kExampleTags[t], 23, 82, t, "");
        CMenuPanel* back = AddMenuPanel(p, Below(exampleTags, kButtonHeight, 25.0f), {525.0f, kButtonHeight, 0.0f},
                                        1, 1);
        CMenuItem* item = Link(back, "Back", 23, 0, 0, "TAE Back");
        item->desc.style = OwnStyle(back->desc.style);
        item->desc.style.textMode = 0;
    }
    // 25: tag choice, filled at run time.
    {
        CMenuPage* p = page(25, "TAP Default", "TAP Back");
        playerTagRows = AddMenuPanel(p, {0.0f, 0.0f, 0.0f}, {750.0f, kButtonHeight, 0.0f}, 1, 1, "TAP Back", "",
                                     "TAP Back", "");
        ShowPlayerTagsPage();
    }
    // 26: no tags.
    {
        CMenuPage* p = page(26, "NTW Back", "NTW Back");
        Dialog d = AddDialog(p,
                             "You have not entered any tags. It is strongly recommended to use tags so it is easier "
                             "for other users to find your item.\n\nDo you want to go back to the tag settings or to "
                             "upload your item anyways?",
                             900.0f, 300.0f, 2, "", "NTW Back", "", "NTW Upload");
        Link(d.buttons, "Back", 23, 0, 0, "NTW Back");
        Link(d.buttons, "Upload", 27, 79, 0, "NTW Upload");
    }
    // 27: working.
    {
        CMenuPage* p = page(27, "WSP OK", "WSP OK");
        Dialog d = AddDialog(p, "Working...", kDialogWidth, 120.0f, 1);
        popupText = d.text;
        popupButtons = d.buttons;
        workingOk = Link(d.buttons, "OK", kPageLevelList, 0, 0, "WSP OK");
        // OK starts disabled, so the page cannot be left with it while the work goes on; whatever
        // ends the work has to enable it through workingOk.
        workingOk->desc.disabled = 1;
    }
    // 28: replace the link?
    {
        CMenuPage* p = page(28, "WSRL No", "WSRL No");
        Dialog d = AddDialog(p, "Are you sure?", kDialogWidth, 120.0f, 2, "", "WSRL No", "", "WSRL Yes");
        Link(d.buttons, "No", 19, 0, 0, "WSRL No");
        Link(d.buttons, "Yes", 27, 78, 1, "WSRL Yes");
    }
    // 29: updated.
    {
        CMenuPage* p = page(29, "WSUS Ok", "WSUS Ok");
        Dialog d = AddDialog(p, "Your item has been updated.", 1050.0f, 420.0f, 1);
        MessageLine(d.text,
                    "Please note:\n\n- You are automatically subscribed to your item.\n\n- The name and description "
                    "of the item will always be overwritten by the name and description of your sequence.\n\n- Your "
                    "item will be shown as soon as you press \"OK\".");
        d.text->desc.visibleRows = 2;
        Link(d.buttons, "OK", kPageLevelList, 91, 0, "WSUS Ok");
    }
    // 35: subscribed items to import.
    {
        CMenuPage* p = page(35, "", "EXS Back");
        Title(p, "Subscribed Workshop items");
        importList = AddMenuPanel(p, {0.0f, 20.0f, 0.0f}, {900.0f, 480.0f, 0.0f}, 1, 1, "EXS Back");
        importBack = AddMenuPanel(p, Below(importList, kButtonHeight, 25.0f), {525.0f, kButtonHeight, 0.0f}, 1, 1,
                                  "None", "None", "None", "None");
        // Action 3 with parameter 1 builds the modding browser afresh on the way back, which reads
        // the folder again and finds a sequence extracted meanwhile.
        Link(importBack, "Back", kPageSequenceBrowser, 3, 1, "EXS Back");
    }
    // 36: overwrite on extracting?
    {
        CMenuPage* p = page(36, "SEA No", "SEA No");
        Dialog d = AddDialog(p, "There is already a sequence with that name in the modding folder.\n\nOverwrite?",
                             900.0f, 180.0f, 2, "", "SEA No", "", "SEA Yes");
        Link(d.buttons, "No", kPageSequenceBrowser, 0, 0, "SEA No");
        CMenuItem* yes = Link(d.buttons, "Yes", kPageSequenceBrowser, 26, uint32_t(-1), "SEA Yes");
        yes->desc.event.words[kEventSecondWord] = 1;
    }
    // 37: extracted.
    {
        CMenuPage* p = page(37, "SEAD Ok", "SEAD Ok");
        Dialog d = AddDialog(p, "The sequence has been extracted and can be found in the modding section.", 900.0f,
                             150.0f, 1);
        Link(d.buttons, "OK", kPageSequenceBrowser, 0, 0, "SEAD Ok");
    }
    // 30: the soundtrack.
    {
        CMenuPage* p = page(kPageSoundtrack, "STM First", "STM Back");
        // Height and visible rows start at 0 and are set once the tracks have been added.
        soundtrackList = AddMenuPanel(p, {0.0f, 30.0f, 0.0f}, {960.0f, 0.0f, 0.0f}, 1, 0, "STM Back", "", "STM Back");
        CMenuItem* last = nullptr;
        for (int32_t track = 1; track <= 10; ++track) {
            char text[96], name[kMenuNameLength];
            // Numbers are padded to two digits, so track 1 starts with "01 - " and lines up with
            // track 10.
            std::snprintf(text, sizeof text, "%02d - %s", int(track), GetMusicTrackName(track).c_str());
            // "STM First" has no placeholder; the number handed over with it is simply not used.
            std::snprintf(name, sizeof name, track == 1 ? "STM First" : "STM %d", int(track));
            last = Link(soundtrackList, text, kPageTrackDetails, 101, uint32_t(track), name, 1);
            last->desc.style = OwnStyle(p->desc.style);
            last->desc.style.textMode = 1;
        }
        // Replaces the name "STM 10", so that up from Back reaches the end of the list. No element
        // answers to the old name afterwards.
        if (last)
            std::snprintf(last->desc.name, sizeof last->desc.name, "%s", "STM Last");
        const int32_t count = soundtrackList->items->GetCount();
        const int32_t rows = count < 10 ? count : 10;
        soundtrackList->desc.visibleRows = uint32_t(rows);
        // Ten rows of 60 and a margin of 35 make 635.
        soundtrackList->desc.size = {960.0f, float(rows) * kTrackRowHeight + 35.0f, 0.0f};
        soundtrackList->Update();
        // Has to come after the list got its size, since Below reads it: 30 - 317.5 - 25 - 40 =
        // -352.5. With the height still 0 the button would lie across the tracks.
        CMenuPanel* back = AddMenuPanel(p, Below(soundtrackList, kButtonHeight, 25.0f), {525.0f, kButtonHeight, 0.0f},
                                        1, 1, "STM Last", "", "STM First", "");
        CMenuItem* item = Link(back, "Back", kPageMain, 103, 0, "STM Back");
        item->desc.event.words[kEventScriptWord] = 1;
    }
    // 31: one track.
    {
        CMenuPage* p = page(kPageTrackDetails, "STD Back", "STD Back");
        Dialog d = AddDialog(p, nullptr, 900.0f, 240.0f, 1);
        trackDetails = MessageLine(d.text, "");
        // The track text uses the panel's text colour, shifted, in place of the frame colour that
        // MessageLine gave it. The alpha stays at 1.
        const float* c = d.text->desc.style.textColour;
        const Rgba lowered = ShiftColorValue(c[0], c[1], c[2], c[3], kValueShift);
        trackDetails->desc.style.textColour[0] = lowered.r;
        trackDetails->desc.style.textColour[1] = lowered.g;
        trackDetails->desc.style.textColour[2] = lowered.b;
        // Action 102 puts the cursor on the element the track list starts with.
        Link(d.buttons, "Back", kPageSoundtrack, 102, 0, "STD Back");
    }
    // 10, 11, 12: joining a lobby that needs a Workshop item.
    {
        CMenuPage* p = page(10, "WINR Back", "WINR Back");
        Dialog d = AddDialog(p, "Downloading Workshop item...", kDialogWidth, 120.0f, 1);
        downloadBack = Link(d.buttons, "Cancel", kPageMultiplayer, 53, 0, "WINR Back");

        CMenuPage* s = page(11, "WINS Yes", "WINS No");
        Dialog q = AddDialog(s, "You are not subscribed to this Workshop item.\nDo you want to subscribe?", 900.0f,
                             150.0f, 1, "WINS Yes", "WINS Yes", "WINS Yes", "WINS No");
        Button(q.buttons, "Show Item", 90, 3, "WINS Show");
        CMenuPanel* answers = AddMenuPanel(s, Below(q.buttons, kButtonHeight, 25.0f), {900.0f, kButtonHeight, 0.0f}, 2,
                                           1, "WINS Show", "WINS No", "WINS Show", "WINS Yes");
        Link(answers, "No", kPageMultiplayer, 55, 0, "WINS No");
        // Yes subscribes through action 54 and moves to page 10, where the download is shown; No
        // sends 55 and returns to the lobby browser.
        CMenuItem* yes = Link(answers, "Yes", 10, 54, 0, "WINS Yes");
        yes->desc.closesPage = 1;

        CMenuPage* f = page(12, "WIFS Back", "WIFS Back");
        Dialog u = AddDialog(f, "Unable to subscribe.", kDialogWidth, 120.0f, 1);
        Link(u.buttons, "OK", kPageMultiplayer, 56, 0, "WIFS Back");
    }
    // 32: leave the program?
    {
        // The prefix EXS is also used on page 35. The full names differ, and new elements on
        // either page must keep it so, because elements are looked up by name.
        CMenuPage* p = page(32, "EXS No", "EXS No");
        Dialog d = AddDialog(p, "Exit Kelto Pardovel?", kDialogWidth, 120.0f, 2);
        Link(d.buttons, "No", kPageMain, 0, 0, "EXS No");
        Button(d.buttons, "Yes", 2, 0, "EXS Yes");
    }
    // 58 and 59: error and information messages; the text comes with each message.
    {
        CMenuPage* error = AddMenuPage(menu, kPageMessage, "ER Ok", "ER Ok", menu.desc.style.textSize);
        Dialog e = AddDialog(error, nullptr, 500.0f, 120.0f, 1);
        messagePanel = e.text;
        messageButtons = e.buttons;
        // A close button without a target page: it uncovers what lies under the message. Its
        // action 22, like 23 on the information page, then restores the cursor.
        AddMenuItem(e.buttons, "OK", kItemCloseButton, 0, 22, 0, "ER Ok");
        CMenuPage* info = page(kPageInformation, "IN Ok", "IN Ok");
        Dialog i = AddDialog(info, nullptr, 500.0f, 120.0f, 1);
        informationPanel = i.text;
        informationButtons = i.buttons;
        AddMenuItem(i.buttons, "OK", kItemCloseButton, 0, 23, 0, "IN Ok");
    }
    // Runs last, when each page has its panels and fixed texts. Texts that are still empty are
    // passed over and fitted when SetItemText or ShowErrorMessage fills them.
    for (int32_t p = 0; p < menu.pages->GetCount(); ++p)
        FitPageTexts(menu.pages->Get<CMenuPage>(p));
}

// Adds two lines one after the other, which makes one row in a panel of two columns. Each takes a
// copy of the panel's style as it is now, with its own text mode.
void AddTextLinePair(CMenuPanel* panel, const char* first, const char* second, uint32_t firstMode, uint32_t secondMode,
                     const float* firstColour, const float* secondColour) {
    auto add = [panel](const char* text, uint32_t mode, const float* colour) {
        CMenuItem* line = AddMenuItem(panel, text, kItemTextLine, 0, 0, 0, "");
        line->desc.style = panel->desc.style;
        line->desc.style.ownStyle = 1;
        line->desc.style.textMode = mode;
        // A null colour keeps the panel's; otherwise the array must hold four values, alpha
        // included.
        if (colour)
            for (int32_t k = 0; k < 4; ++k)
                line->desc.style.textColour[k] = colour[k];
    };
    add(first, firstMode, firstColour);
    add(second, secondMode, secondColour);
}

// Brings the label, the marked row of the choice page and the saved settings in line with the
// current quality. The running game's option comes first, and the saved level counts just when
// there is no game.
void CMainMenu::ShowQuality() {
    const uint32_t quality = g_Game ? g_Game->gameOption : g_Settings.qualityLevel;
    if (qualityItem) {
        char text[64];
        std::snprintf(text, sizeof text, "Quality: %s", GetQualityName(int32_t(quality)).c_str());
        SetItemText(qualityItem, text, 1);
        // The choice page is found through the target of the quality link, so nothing else has to
        // know its number.
        if (CMenuPage* picks = rootMenu->FindPage(qualityItem->desc.targetPage))
            for (int32_t p = 0; p < picks->panels->GetCount(); ++p) {
                CMenuPanel* panel = picks->panels->Get<CMenuPanel>(p);
                for (int32_t i = 0; i < panel->items->GetCount(); ++i) {
                    CMenuItem* row = panel->items->Get<CMenuItem>(i);
                    // Passes over elements such as a Back link. The 95 must match the
                    // qualityAction that BuildMenus sets.
                    if (row->desc.event.actionCode != 95)
                        continue;
                    // A row stands for a quality by its index in its panel. The choices have to
                    // come first there and in the order of the levels, or the wrong one is marked.
                    row->desc.selected = uint32_t(i) == quality ? 1 : 0;
                    // The page then opens with the cursor on the current choice.
                    if (row->desc.selected)
                        std::snprintf(picks->desc.firstFocusName, sizeof picks->desc.firstFocusName, "%s",
                                      row->desc.name);
                }
            }
    }
    // The settings are read again before one field is changed, so that saving does not write back
    // older values of the others. The quality was taken beforehand, as loading replaces what
    // g_Settings held.
    LoadSettings(g_Settings);
    g_Settings.qualityLevel = quality;
    SaveSettings(g_Settings);
}

// The range is that of the track links, 1 to 10; another number leaves the text as it is.
void CMainMenu::ShowTrackDetails(int32_t track) {
    if (!trackDetails || track < 1 || track > 10)
        return;
    char text[1024];
    std::snprintf(text, sizeof text, "\"%s\" - %s\n\n%s", GetMusicTrackName(track).c_str(),
                  GetMusicAuthorName(track).c_str(), GetMusicShopAddress().c_str());
    // Mode 2 rebuilds the line even when the same track is opened again.
    SetItemText(trackDetails, text, 2);
}

// Stores a text and decides how much is redrawn. Mode 0 just stores it, 1 rebuilds when the text
// changed, and 2 rebuilds in any case. A wrapped text line goes through FitPageTexts, because its
// new length may move the panels under it.
void CMainMenu::SetItemText(CMenuItem* item, const char* text, uint32_t mode) {
    if (!item)
        return;
    if (std::strncmp(item->desc.text, text, sizeof item->desc.text) != 0) {
        std::snprintf(item->desc.text, sizeof item->desc.text, "%s", text);
        // A new question or note may need more lines than the last.
        if (mode != 0 && item->desc.kind == kItemTextLine && item->desc.style.textMode >= 2 && item->panel->page &&
            FitPageTexts(item->panel->page))
            item->panel->page->Update();
        else if (mode != 0)
            item->Rebuild();
    } else if (mode == 2) {
        item->Rebuild();
    }
}

// Moves a list by one row: direction 0 is up, 2 is down, and other values do nothing. The last
// position is the number of rows less the visible ones: 26 items in 2 columns with 7 rows in view
// can scroll to 13 - 7 = 6. A list that fits entirely does not move.
void CMainMenu::ScrollPanel(CMenuPanel* panel, uint32_t direction) {
    if (!panel)
        return;
    if (direction == 0 && panel->scrollIndex > 0) {
        panel->scrollIndex--;
        panel->Update();
    } else if (direction == 2 &&
               panel->scrollIndex < panel->items->GetCount() / panel->Columns() - panel->VisibleRows()) {
        panel->scrollIndex++;
        panel->Update();
    }
}

void CMainMenu::DisableAllItems(CMenuPage* target) {
    if (!target)
        return;
    for (int32_t p = 0; p < target->panels->GetCount(); ++p) {
        CMenuPanel* panel = target->panels->Get<CMenuPanel>(p);
        for (int32_t i = 0; i < panel->items->GetCount(); ++i) {
            CMenuItem* item = panel->items->Get<CMenuItem>(i);
            if (item->desc.kind != kItemTextLine)
                item->desc.disabled++;
        }
    }
}

// Works on the elements BuildMenus stored, so the menu has to be built first.
void CMainMenu::RefreshAudioTexts() { BuildAudioOptionTexts(volumeItems); }

void CMainMenu::UpdateHelpTextItems(uint32_t off, uint32_t count) {
    if (helpToggleItem) {
        SetHelpTextsLabel(helpToggleItem, off);
        // Holds what the next press should set, not the present state: with the texts off it is 0,
        // which action 108 passes to SetHelpTextsOff to switch them on again.
        helpToggleItem->desc.event.parameter = off ? 0 : 1;
    }
    if (markUnreadItem)
        markUnreadItem->desc.disabled = count > 0 ? 0 : 1;
}
