// Every page of the front end in the real game at 1280x720 and 1920x1080, and
// a help topic over the sequence page: each page is drawn twice, with and
// without its texts, and the pixels that differ are the texts' ink. Each line
// of ink (a run of rows within an item) must stand at least a share of the
// page's body text size high, and no ink may fall outside the items or inside
// an item it does not belong to. The pictures are saved as
// "page_texts_<height>_<page>.png" and "page_texts_<height>_help.png".
#include <gtest/gtest.h>

#include <algorithm>
#include <cctype>
#include <cmath>
#include <cstring>
#include <cstdio>
#include <string>
#include <vector>

#include "engine/core/ptr_array.h"
#include "engine/gui/menu.h"
#include "engine/gui/menu_item.h"
#include "engine/gui/menu_media.h"
#include "engine/gui/menu_page.h"
#include "engine/gui/menu_panel.h"
#include "engine/render/graphic_object.h"
#include "game/game.h"
#include "menus/gui_manager.h"
#include "menus/main_menu.h"
#include "online/net_interface.h"
#include "tests/window_gl/game_window.h"

namespace {

constexpr int32_t kPasses = 120;     // the fade-in is over
constexpr int32_t kFadePasses = 10;  // a page's fade is over
constexpr float kHalfScreen = 500.0f;  // GUI units from the middle to the top edge
// A line's ink from its lowest descender to its highest ascender or capital
// spans about 0.7 to 1.0 of the text size; a line below this share of the
// body size is a sliver.
constexpr float kLeastInkShare = 0.45f;
constexpr int32_t kStrayInkAllowed = 12;  // anti-aliased edge pixels
constexpr int kInkTolerance = 40;          // a channel's change that is a text's ink
constexpr float kFrameBorder = 10.0f;      // GUI units of an item frame's border

struct PixelRect {
    int x0 = 0, y0 = 0, x1 = 0, y1 = 0;  // [x0, x1) x [y0, y1)
    bool Holds(int x, int y) const { return x >= x0 && x < x1 && y >= y0 && y < y1; }
};

struct Screen {
    uint32_t width, height;
    PixelRect Of(const Vec3& centre, const Vec3& size) const {
        const float scale = float(height) / (2.0f * kHalfScreen);
        const float cx = float(width) / 2.0f + centre.x * scale;
        const float cy = float(height) / 2.0f - centre.y * scale;
        PixelRect r;
        r.x0 = int(std::floor(cx - size.x * scale / 2.0f));
        r.x1 = int(std::ceil(cx + size.x * scale / 2.0f));
        r.y0 = int(std::floor(cy - size.y * scale / 2.0f));
        r.y1 = int(std::ceil(cy + size.y * scale / 2.0f));
        return r;
    }
    float Pixels(float units) const { return units * float(height) / (2.0f * kHalfScreen); }
};

// Every item of an open page that shows a text, with its rectangle.
struct TextItem {
    const CMenuItem* item;
    PixelRect rect;
};

std::vector<CMenuItem*> ItemsOf(const CMenuPage& page) {
    std::vector<CMenuItem*> items;
    for (int32_t p = 0; p < page.panels->GetCount(); ++p) {
        const CMenuPanel* panel = page.panels->Get<CMenuPanel>(p);
        for (int32_t i = 0; i < panel->items->GetCount(); ++i)
            items.push_back(panel->items->Get<CMenuItem>(i));
        if (panel->headerItem)
            items.push_back(panel->headerItem);
    }
    return items;
}

void ShowLabels(const CMenu& menu, bool shown) {
    for (int32_t p = 0; p < menu.pages->GetCount(); ++p)
        for (CMenuItem* item : ItemsOf(*menu.pages->Get<CMenuPage>(p)))
            for (int32_t l = 0; l < item->LabelCount(); ++l)
                if (IMenuLabel* label = item->Label(l))
                    label->GetObject()->visible = shown ? 1 : 0;
}

std::vector<TextItem> ShownTextItems(const CMenuPage& page, const Screen& screen) {
    std::vector<TextItem> shown;
    for (const CMenuItem* item : ItemsOf(page))
        if (item->built && item->alpha > 0.0f && item->LabelCount() > 0)
            shown.push_back({item, screen.Of(item->position, item->size)});
    return shown;
}

// Whether the item's text holds a letter or digit: a line of signs alone
// ("-", "+") is rightly low, and an empty one (filled at run time) leaves no ink.
bool HasWords(const CMenuItem& item) {
    const char* t = item.desc.text;
    return std::any_of(t, t + std::strlen(t), [](char c) { return std::isalnum((unsigned char)c); });
}

// The faults of one drawn page: no ink where its items show words, slivers
// of text, and ink outside its items. ink: per pixel, whether the texts
// changed it.
void CheckInk(const std::vector<TextItem>& items, const std::vector<uint8_t>& ink, const Screen& screen,
              float bodySize, const std::string& where, std::vector<std::string>& faults) {
    const int least = int(std::floor(kLeastInkShare * screen.Pixels(bodySize)));
    int32_t stray = 0, inked = 0;
    bool anyWords = false;
    std::vector<uint8_t> owned(ink.size(), 0);
    for (const TextItem& text : items) {
        const PixelRect& r = text.rect;
        // Only words and digits are measured.
        const bool words = HasWords(*text.item);
        anyWords = anyWords || words;
        int run = 0;
        auto endRun = [&](int lastRow) {
            if (words && run > 0 && run < least) {
                char line[256];
                std::snprintf(line, sizeof line, "%s: a line of \"%.40s\" is %d pixels high near row %d (least %d)",
                              where.c_str(), text.item->desc.text, run, lastRow, least);
                faults.push_back(line);
            }
            run = 0;
        };
        const int x0 = std::max(r.x0, 0), x1 = std::min(r.x1, int(screen.width));
        for (int y = std::max(r.y0, 0); y < std::min(r.y1, int(screen.height)); ++y) {
            bool any = false;
            const uint8_t* inkRow = ink.data() + size_t(y) * screen.width;
            uint8_t* ownedRow = owned.data() + size_t(y) * screen.width;
            for (int x = x0; x < x1; ++x)
                if (inkRow[x]) {
                    any = true;
                    ownedRow[x]++;
                }
            if (any)
                run++;
            else
                endRun(y);
        }
        endRun(r.y1);
    }
    const uint8_t* inkAt = ink.data();
    const uint8_t* ownedAt = owned.data();
    for (size_t at = 0; at < ink.size(); ++at) {
        inked += inkAt[at];
        stray += inkAt[at] && ownedAt[at] != 1 ? 1 : 0;
    }
    // Without it every check above would pass.
    if (anyWords && inked == 0)
        faults.push_back(where + ": its texts left no ink");
    if (stray > kStrayInkAllowed)
        faults.push_back(where + ": " + std::to_string(stray) +
                         " pixels of text outside their items or where two items overlap");
}

void Post(int32_t code, uint32_t parameter) {
    MenuEvent event;
    event.actionCode = code;
    event.parameter = parameter;
    g_MainMenu->HandleMenuEvent(event);
}

class PageTextsWindow : public ::testing::TestWithParam<Screen> {};

}  // namespace

TEST_P(PageTextsWindow, EveryPageShowsItsTextsWholeAndLegible) {
    const Screen screen = GetParam();
    GameWindow window(screen.width, screen.height);
    ASSERT_TRUE(window.Open());
    window.StartGame();
    ASSERT_NE(g_MainMenu, nullptr);
    ASSERT_NE(g_GuiManager, nullptr);
    g_GuiManager->helpTextsOff = 1;
    window.Settle(kPasses);
    CMenu& menu = *g_MainMenu->rootMenu;
    std::vector<std::string> faults;
    int32_t pagesWithText = 0;
    for (int32_t p = 0; p < menu.pages->GetCount(); ++p) {
        const CMenuPage& page = *menu.pages->Get<CMenuPage>(p);
        const uint32_t id = page.desc.id;
        // The lobby browser's rows: the header row and, where the game has an
        // online object, lobbies of other players, else the empty list's line.
        NX_CPtrArray* lobbies = g_NetInterface ? g_NetInterface->GetLobbyList() : nullptr;
        if (id == kPageMultiplayer && lobbies) {
            for (const char* name : {"Ann's game", "Crossing for four"}) {
                auto* lobby = new LobbyInfo{};
                std::snprintf(lobby->lobbyName, sizeof lobby->lobbyName, "%s", name);
                std::snprintf(lobby->levelName, sizeof lobby->levelName, "Crossing");
                std::snprintf(lobby->tag, sizeof lobby->tag, "Deathmatch");
                lobby->memberCount = 1;
                lobby->memberLimit = 4;
                lobbies->Add(lobby);
            }
        }
        if (id == kPageMultiplayer) {
            g_MainMenu->lobbyRefreshCountdown = -1;
            g_MainMenu->RefreshLobbyBrowser();
        }
        menu.ShowPage(id);
        window.Settle(kFadePasses);
        const std::vector<uint32_t> with = window.Read();
        ShowLabels(menu, false);
        const std::vector<uint32_t> without = window.Read();
        ShowLabels(menu, true);
        ASSERT_EQ(with.size(), size_t(screen.width) * screen.height);
        const std::string name = "page_texts_" + std::to_string(screen.height) + "_" + std::to_string(id) + ".png";
        EXPECT_TRUE(window.Save(name.c_str(), with));
        const std::vector<TextItem> items = ShownTextItems(page, screen);
        pagesWithText += items.empty() ? 0 : 1;
        CheckInk(items, InkBetween(with, without, kInkTolerance), screen, page.desc.style.textSize,
                 "page " + std::to_string(id), faults);
        if (id == kPageMultiplayer) {
            EXPECT_GE(items.size(), 9u) << "the header row, a second row and the buttons";
        }
        if (id == kPageMultiplayer && lobbies) {
            EXPECT_GE(items.size(), 18u) << "the header row, two lobbies' rows and the buttons";
            for (int32_t i = 0; i < lobbies->GetCount(); ++i)
                delete lobbies->Get<LobbyInfo>(i);
            lobbies->RemoveAll();
        }
    }
    EXPECT_GT(pagesWithText, 40) << "the pages were walked";
    window.Close();

    for (const std::string& fault : faults)
        ADD_FAILURE() << fault;
}

TEST_P(PageTextsWindow, AHelpTopicStandsWholeOverThePageUnderIt) {
    const Screen screen = GetParam();
    GameWindow window(screen.width, screen.height);
    ASSERT_TRUE(window.Open());
    window.StartGame();
    ASSERT_NE(g_MainMenu, nullptr);
    ASSERT_NE(g_GuiManager, nullptr);
    window.Settle(kPasses);
    CMenu& menu = *g_MainMenu->rootMenu;
    std::vector<std::string> faults;

    // A help topic over the sequence page of a new sequence, as "Modding" and "New" open it.
    g_GuiManager->helpTextsOff = 0;
    menu.ShowPage(kPageSequenceBrowser);
    Post(3, 1);
    menu.ShowPage(kPageLevelList);
    Post(57, 0);
    window.Settle(kFadePasses + int32_t(kHelpButtonDelay));
    const CMenuPage* help = g_GuiManager->menu->GetTopPage();
    ASSERT_NE(help, nullptr);
    ASSERT_EQ(help->desc.id, kGuiPageHelp);
    const std::vector<uint32_t> with = window.Read();
    ShowLabels(*g_GuiManager->menu, false);
    const std::vector<uint32_t> without = window.Read();
    ShowLabels(*g_GuiManager->menu, true);
    ShowLabels(menu, false);
    const std::vector<uint32_t> pageHidden = window.Read();
    ShowLabels(menu, true);
    EXPECT_TRUE(window.Save(("page_texts_" + std::to_string(screen.height) + "_help.png").c_str(), with));
    const std::vector<TextItem> items = ShownTextItems(*help, screen);
    EXPECT_GE(items.size(), 4u) << "title, text and two buttons";
    CheckInk(items, InkBetween(with, without, kInkTolerance), screen, help->desc.style.textSize, "help", faults);
    // The page's texts under the dialog are hidden by it: inside each of its
    // items' frames (their rounded borders let the backdrop through).
    const std::vector<uint8_t> under = InkBetween(with, pageHidden, kInkTolerance);
    const int border = int(std::ceil(screen.Pixels(kFrameBorder)));
    int32_t through = 0;
    for (const TextItem& text : items) {
        const PixelRect& r = text.rect;
        for (int y = std::max(r.y0 + border, 0); y < std::min(r.y1 - border, int(screen.height)); ++y)
            for (int x = std::max(r.x0 + border, 0); x < std::min(r.x1 - border, int(screen.width)); ++x)
                through += under[size_t(y) * screen.width + size_t(x)];
    }
    EXPECT_LE(through, kStrayInkAllowed) << "the sequence page's texts show through the help dialog";
    window.Close();

    for (const std::string& fault : faults)
        ADD_FAILURE() << fault;
}

INSTANTIATE_TEST_SUITE_P(Sizes, PageTextsWindow, ::testing::Values(Screen{1280, 720}, Screen{1920, 1080}),
                         [](const ::testing::TestParamInfo<Screen>& info) {
                             return std::to_string(info.param.width) + "x" + std::to_string(info.param.height);
                         });
