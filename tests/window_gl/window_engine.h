#pragma once
// An engine whose renderer opens a real window of the "window" display mode
// at a given size, in folders of its own; for window tests that draw through
// the whole renderer. The caller sets the resource container first.
#include <cstdint>
#include <cstdio>

#include "engine/core/engine.h"
#include "engine/core/folders.h"
#include "engine/core/log.h"
#include "engine/core/ptr_array.h"
#include "engine/core/settings.h"
#include "engine/render/renderer.h"
#include "platform/os/clock.h"
#include "platform/window/window.h"

class WindowEngine {
public:
    WindowEngine(const std::string& folder, uint32_t width, uint32_t height) {
        SetEngineFolders(folder, folder);
        ClearLogFile();
        LoadSettings(g_Settings);
        g_Settings.displayMode = 1;
        g_Settings.displayWidth = width;
        g_Settings.displayHeight = height;
        SaveSettings(g_Settings);
        g_SettingsWereReset = 0;
        engine = new CEngine(clock);
        g_Engine = engine;
        engine->objectList = new NX_CPtrArray(5000);
        OsWindowClass windowClass;
        windowClass.procedure = IgnoreMessages;
        std::snprintf(windowClass.className, sizeof windowClass.className, "%s", "NXWINDOW");
        OsRegisterWindowClass(windowClass);
        renderer = new CRenderer(*engine);
        engine->renderer = renderer;
    }

    // Every graphic object and device resource must be gone before.
    ~WindowEngine() {
        OsWindow* window = engine->window;
        engine->renderer = nullptr;
        delete renderer;
        if (window && window != OsGetDesktopWindow())
            OsDestroyWindow(window);
        OsUnregisterWindowClass("NXWINDOW", nullptr);
        delete engine->objectList;
        engine->objectList = nullptr;
        delete engine;
        g_Engine = nullptr;
    }
    WindowEngine(const WindowEngine&) = delete;
    WindowEngine& operator=(const WindowEngine&) = delete;

    OsManualClock clock;
    CEngine* engine = nullptr;
    CRenderer* renderer = nullptr;

private:
    static int64_t IgnoreMessages(OsWindow* window, uint32_t message, uint64_t wParam, int64_t lParam) {
        return OsDefWindowProc(window, message, wParam, lParam);
    }
};
