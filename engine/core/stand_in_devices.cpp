/*
 * Reads the settings, describes the game window from them and opens it, storing it in the engine
 * unless the run is headless.
 */
#include "engine/core/stand_in_devices.h"

#include "engine/core/engine.h"
#include "engine/core/settings.h"
#include "platform/os/system.h"

CStandInRenderer::CStandInRenderer(CEngine& engine) {
    LoadSettings(g_Settings);
    OsWindowDesc desc;
    desc.className = "NXWINDOW";
    desc.title = engine.productName;
    desc.x = 100;
    desc.y = 100;
    // The settings' size when it is one the display options could offer.
    if (g_Settings.displayWidth >= 640 && g_Settings.displayHeight >= 480 && g_Settings.displayWidth <= 8192 &&
        g_Settings.displayHeight <= 8192) {
        desc.width = int32_t(g_Settings.displayWidth);
        desc.height = int32_t(g_Settings.displayHeight);
    }
    // A size outside 640x480 to 8192x8192, such as 0 for "choose", leaves the descriptor's own
    // width and height standing.
    desc.style = OsWindowStyle::Caption;
    if (OsIsHeadless())
        return;
    OsWindow* window = OsCreateWindow(desc);
    if (!window) {
        errorCode = 6;
        return;
    }
    OsShowWindow(window);
    engine.window = window;
}
