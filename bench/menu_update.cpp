// Menu update cost: UpdateMenu of a root menu of 8 pages, each with two
// panels of 32 items (one scrolling), one page open with the cursor moving
// over it, in microseconds per frame and as a share of the 16.666 ms frame;
// and the heap allocations the update makes per frame, which must be 0 (the
// menu update runs every frame in every state). Text is laid out by a
// stand-in font that measures without drawing.
//
// Then the real main menu of the data set, in the real program (headless,
// manual clock): one frame with its background level, flock and every page
// built, page 1 open, in microseconds (the state's own frame and the whole
// game frame around it); and a switch to the main menu, the old one destroyed
// and the new one built, in milliseconds (it runs on every return from a level).
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <vector>

#include "bench/thread_clock.h"
#include "bench/bench_home.h"
#include "bench/bench_size.h"
#include "bench/allocation_count.h"
#include "engine/core/engine.h"
#include "engine/core/folders.h"
#include "engine/gui/menu.h"
#include "engine/gui/menu_item.h"
#include "engine/gui/menu_media.h"
#include "engine/gui/menu_page.h"
#include "engine/gui/menu_panel.h"
#include "engine/input/input.h"
#include "engine/render/graphic_object.h"
#include "game/drone_group.h"
#include "game/game.h"
#include "game/program.h"
#include "game/state_request.h"
#include "menus/main_menu.h"
#include "platform/os/clock.h"
#include "platform/os/system.h"
#include "platform/input/scripted/scripted_input_device.h"
#include "platform/os/files.h"

namespace {

class MeasuringLabel final : public IMenuLabel {
public:
    void SetText(const char*, float, const float*, uint32_t, int32_t) override {}
    CGraphicObject* GetObject() override { return &object; }
    CGraphicObject object;
};

class MeasuringFont final : public IMenuFont {
public:
    float MeasureText(const char* text, float size) override { return float(std::strlen(text)) * size * 0.5f; }
    IMenuLabel* CreateLabel() override { return new MeasuringLabel; }
};

constexpr int32_t kPages = 8;
constexpr int32_t kItemsPerPanel = 32;
const int32_t kFrames = BenchSize(20000, 20);
constexpr double kFrameBudgetUs = 16666.0;

using Clock = ThreadClock;

const int32_t kMenuFrames = BenchSize(2000, 20);
const int32_t kMenuSwitches = BenchSize(20, 2);
constexpr int32_t kStartScreenFrames = 30;  // before page 1 is opened
constexpr int32_t kSettleFrames = 60;       // page 1 open, its panels in place

struct MainMenuFigures {
    bool measured = false;
    int32_t pageOneFrames = 0;
    int32_t drones = 0;
    int32_t pages = 0;
    double stateFrameUs = 0.0;
    double gameFrameUs = 0.0;
    long allocations = 0;  // in the state's frames
    double switchMs = 0.0;
};
MainMenuFigures g_mainMenu;

const CMenuPage* TopPage() {
    CMenu* root = g_MainMenu ? g_MainMenu->rootMenu : nullptr;
    return root && root->shown ? root->GetTopPage() : nullptr;
}

// After each pass of the main loop: the start screen is left for page 1,
// which settles, and then everything is measured and the program quits.
void MeasureMainMenu(uint32_t, uint32_t pass) {
    if (g_mainMenu.measured || !g_MainMenu || !g_Game)
        return;
    const CMenuPage* top = TopPage();
    if (!top) {
        if (pass > uint32_t(kStartScreenFrames))
            g_MainMenu->rootMenu->OpenPageFrom(kPageMain, nullptr);
        return;
    }
    if (top->desc.id != kPageMain || ++g_mainMenu.pageOneFrames < kSettleFrames)
        return;
    g_mainMenu.measured = true;
    g_mainMenu.drones = g_MainMenu->backgroundDrones ? g_MainMenu->backgroundDrones->drones.GetCount() : 0;
    g_mainMenu.pages = g_MainMenu->rootMenu->pages->GetCount();

    const long before = Allocations();
    auto start = Clock::now();
    for (int32_t i = 0; i < kMenuFrames; ++i)
        g_Game->currentState->RunFrame();
    g_mainMenu.stateFrameUs = std::chrono::duration<double, std::micro>(Clock::now() - start).count() / kMenuFrames;
    g_mainMenu.allocations = Allocations() - before;
    start = Clock::now();
    for (int32_t i = 0; i < kMenuFrames; ++i)
        g_Game->Update();
    g_mainMenu.gameFrameUs = std::chrono::duration<double, std::micro>(Clock::now() - start).count() / kMenuFrames;

    start = Clock::now();
    for (int32_t i = 0; i < kMenuSwitches; ++i)
        g_Game->ChangeState(kStateMainMenu);
    g_mainMenu.switchMs = std::chrono::duration<double, std::milli>(Clock::now() - start).count() / kMenuSwitches;
    g_Engine->quit = 1;
}

// The real program in a temporary home.
bool RunMainMenu() {
    BenchHome home;
    ScopedEnv profile("KELTO_STORE_PROFILE", "bench");
    ScopedEnv lobby("KELTO_LOBBY_START", "0");
    ScopedEnv quitAfter("KELTO_QUIT_AFTER_FRAMES", "5000");  // should the menu never open
    return RunBenchProgram(MeasureMainMenu) == 0 && g_mainMenu.measured;
}

}  // namespace

int main() {
    // The input object saves its bindings into the user folder at the end.
    const std::string folder = (std::filesystem::temp_directory_path() / "kelto-bench-menu").string();
    OsCreateDirectories(folder);
    SetEngineFolders(folder, folder);
    CEngine engine;
    g_Engine = &engine;
    ScriptedInputDevice device;
    CInput* input = new CInput(device);
    engine.input = input;
    MeasuringFont font;
    MenuCursor cursor;
    MenuDesc desc;
    desc.cursor = &cursor;
    desc.style.ownStyle = 1;
    desc.style.fadeFrames = 10;
    desc.style.textSize = 20.0f;
    desc.style.font = &font;
    CMenu* menu = new CMenu(desc);
    for (int32_t p = 1; p <= kPages; ++p) {
        MenuPageDesc pageDesc;
        pageDesc.id = uint32_t(p);
        CMenuPage* page = new CMenuPage(pageDesc, menu);
        menu->AddPage(page);
        for (int32_t q = 0; q < 2; ++q) {
            MenuPanelDesc panelDesc;
            panelDesc.position = {q == 0 ? -300.0f : 300.0f, 0.0f, 0.0f};
            panelDesc.size = {500.0f, 800.0f, 0.0f};
            panelDesc.columns = q == 0 ? 1 : 2;
            panelDesc.visibleRows = q == 0 ? 32 : 8;
            CMenuPanel* panel = new CMenuPanel(panelDesc, page);
            page->AddPanel(panel);
            for (int32_t i = 0; i < kItemsPerPanel; ++i) {
                MenuItemDesc itemDesc;
                std::snprintf(itemDesc.text, sizeof itemDesc.text, "Item %d of panel %d", int(i), int(q));
                itemDesc.kind = i % 4 == 0 ? kItemTextLine : kItemButton;
                itemDesc.event.actionCode = i + 1;
                panel->AddItem(new CMenuItem(itemDesc, panel));
            }
        }
    }
    menu->UpdatePages();
    menu->ShowPage(1);
    for (int32_t i = 0; i < 20; ++i)
        UpdateMenu(*menu, 0);

    std::vector<double> times;
    times.reserve(kFrames);
    long allocations = 0;
    for (int32_t frame = 0; frame < kFrames; ++frame) {
        // The cursor sweeps the page; the wheel turns now and then.
        cursor.x = -550.0f + float(frame % 1100);
        cursor.y = 390.0f - float((frame * 7) % 780);
        if (frame % 50 == 0)
            device.TurnWheel(frame % 100 == 0 ? -120 : 120);
        input->Update();
        const long before = Allocations();
        const auto start = ThreadClock::now();
        UpdateMenu(*menu, 0);
        times.push_back(std::chrono::duration<double, std::micro>(ThreadClock::now() - start).count());
        allocations += Allocations() - before;
    }
    double total = 0.0;
    for (double t : times)
        total += t;
    const double mean = total / double(times.size());
    std::printf("menu update, %d items on the open page (%d in the menu): %.2f us per frame, %.3f %% of the frame\n",
                2 * kItemsPerPanel, 2 * kItemsPerPanel * kPages, mean, 100.0 * mean / kFrameBudgetUs);
    std::printf("heap allocations per frame: %.3f (%ld in %d frames)\n", double(allocations) / kFrames, allocations,
                kFrames);
    delete menu;
    engine.input = nullptr;
    delete input;
    g_Engine = nullptr;
    SetEngineFolders("", "");

    if (RunMainMenu()) {
        const MainMenuFigures& f = g_mainMenu;
        std::printf("main menu frame, page 1 open over the background level (%d drones, %d pages built): %.1f us, "
                    "%.2f %% of the frame; heap allocations %.2f per frame\n",
                    f.drones, f.pages, f.stateFrameUs, 100.0 * f.stateFrameUs / kFrameBudgetUs,
                    double(f.allocations) / kMenuFrames);
        std::printf("  whole game frame around it: %.1f us\n", f.gameFrameUs);
        std::printf("main menu built anew (the old one destroyed), as on a return from a level: %.2f ms\n",
                    f.switchMs);
    } else {
        std::printf("main menu: the program did not reach page 1 (is kelto.rcf built?)\n");
    }
    return allocations == 0 ? 0 : 1;
}
