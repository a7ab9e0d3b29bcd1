#pragma once
#include <cstdint>

#include "engine/core/devices.h"

// Devices that stand in until the engine's own renderer and sound device are
// plugged into their makers (devices.cpp). They report no error and do nothing, except that the renderer opens the game window (unless
// headless), so the program can be seen and closed.

class CStandInRenderer final : public NX_IRenderer {
public:
    // Opens the window of class "NXWINDOW" titled with the engine's product
    // name and stores it in the engine's window field (not when headless).
    // Without the window (a display exists but it could not be opened) the
    // error code is 6, as when no device could be created.
    explicit CStandInRenderer(CEngine& engine);
    uint32_t GetErrorCode() const override { return errorCode; }
    void AfterStartup() override {}
    void RenderFrame() override { framesDrawn++; }
    void SkipFrame(uint8_t) override { framesSkipped++; }
    void RenderObjects(CCamera*, NX_CPtrArray*, uint32_t) override { loadingFramesDrawn++; }

    uint32_t errorCode = 0;          // 0 ready, 6 the window could not be opened
    uint32_t framesDrawn = 0;        // RenderFrame calls
    uint32_t framesSkipped = 0;      // SkipFrame calls
    uint32_t loadingFramesDrawn = 0; // RenderObjects calls
};
