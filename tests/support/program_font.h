#pragma once
// The font the real program measures the editor's texts with, for an editor
// of the test's own process that a session's spots are read from. The menus
// take the resource manager's font only beside a renderer (their labels are
// glyph meshes); without it a row's text measures nothing and never wraps,
// and a long row's spot misses the program's, whose rows are as tall as
// their lines. So: a renderer on the null graphics back-end while the engine
// has none, and a resource manager reading the data set while there is none,
// each ended with the object; build the editor after this and end it before.
#include <memory>
#include <string>

#include "engine/core/engine.h"
#include "engine/core/resource_container.h"
#include "engine/render/renderer.h"
#include "game/resource_manager.h"
#include "platform/gfx/null/null_device.h"

class ProgramFont {
public:
    ProgramFont() {
        if (g_Engine && !g_Engine->renderer) {
            GfxNullResetConfig();
            renderer = new CRenderer(*g_Engine);
            g_Engine->renderer = renderer;
        }
        if (!g_ResourceManager) {
            const std::string container = GetResourceContainerName();
            SetResourceContainerName(KELTO_DATA_SET);
            resources = std::make_unique<CResourceManager>();
            SetResourceContainerName(container);
        }
    }
    ~ProgramFont() {
        resources.reset();
        if (renderer && g_Engine && g_Engine->renderer == renderer) {
            g_Engine->renderer = nullptr;
            delete renderer;
            GfxNullResetConfig();
        }
    }
    ProgramFont(const ProgramFont&) = delete;
    ProgramFont& operator=(const ProgramFont&) = delete;

    // The font measures: its definition was read.
    bool Measures() const { return g_ResourceManager && g_ResourceManager->menuFont.MeasureText("W", 25.0f) > 0.0f; }

private:
    CRenderer* renderer = nullptr;
    std::unique_ptr<CResourceManager> resources;
};
