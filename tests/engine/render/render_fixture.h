#pragma once
#include <gtest/gtest.h>

#include <cstdint>
#include <cstring>
#include <fstream>
#include <sstream>
#include <stdexcept>
#include <string>
#include <vector>

#include "engine/core/engine.h"
#include "engine/core/folders.h"
#include "engine/core/log.h"
#include "engine/core/ptr_array.h"
#include "engine/core/resource_container.h"
#include "engine/core/settings.h"
#include "engine/render/graphic_object.h"
#include "engine/render/render_mesh.h"
#include "engine/render/renderer.h"
#include "platform/gfx/null/null_device.h"
#include "platform/os/clock.h"
#include "tests/support/file_bytes.h"
#include "tests/support/temp_dir.h"

// A targa file of true colour: type 2 or 10, 24 or 32 bits, rows from the
// top or the bottom. pixels are 0xAARRGGBB, rows from the top. The run-length
// form packs runs of equal pixels and literal stretches.
inline std::vector<uint8_t> MakeTga(uint32_t width, uint32_t height, const std::vector<uint32_t>& pixels,
                                    uint32_t bits = 32, bool runLength = false, bool topOrigin = true) {
    std::vector<uint8_t> out = {0, 0, uint8_t(runLength ? 10 : 2), 0, 0, 0, 0, 0, 0, 0, 0, 0,
                                uint8_t(width), uint8_t(width >> 8), uint8_t(height), uint8_t(height >> 8),
                                uint8_t(bits), uint8_t((topOrigin ? 0x20 : 0) | (bits == 32 ? 8 : 0))};
    std::vector<uint32_t> stored;
    for (uint32_t row = 0; row < height; row++) {
        const uint32_t source = topOrigin ? row : height - 1 - row;
        for (uint32_t x = 0; x < width; x++)
            stored.push_back(pixels[source * width + x]);
    }
    auto put = [&](uint32_t p) {
        out.push_back(uint8_t(p));
        out.push_back(uint8_t(p >> 8));
        out.push_back(uint8_t(p >> 16));
        if (bits == 32)
            out.push_back(uint8_t(p >> 24));
    };
    if (!runLength) {
        for (uint32_t p : stored)
            put(p);
        return out;
    }
    size_t i = 0;
    while (i < stored.size()) {
        size_t run = 1;
        while (i + run < stored.size() && run < 128 && stored[i + run] == stored[i])
            run++;
        if (run > 1) {
            out.push_back(uint8_t(0x80 | (run - 1)));
            put(stored[i]);
            i += run;
            continue;
        }
        size_t literal = 1;
        while (i + literal < stored.size() && literal < 128 &&
               (i + literal + 1 >= stored.size() || stored[i + literal] != stored[i + literal + 1]))
            literal++;
        out.push_back(uint8_t(literal - 1));
        for (size_t k = 0; k < literal; k++)
            put(stored[i + k]);
        i += literal;
    }
    return out;
}

inline std::vector<uint8_t> TextBytes(const std::string& text) { return std::vector<uint8_t>(text.begin(), text.end()); }

// An engine with its object list and a renderer on the null back-end, in
// folders of its own. Data files go into a resource container of the test.
// The null back-end is chosen here, not left to the environment the tests
// happen to run in, and a renderer on any other back-end fails the test.
class RenderTest : public ::testing::Test {
protected:
    void SetUp() override {
        GfxNullResetConfig();
        GfxNullConfig().keepRecords = true;  // the tests read what was drawn
        SetEngineFolders(temp.path(), temp.path());
        ClearLogFile();
        g_SettingsWereReset = 0;
        engine = new CEngine(clock);
        g_Engine = engine;
        engine->objectList = new NX_CPtrArray(5000);
    }

    void TearDown() override {
        DeleteObjects();
        StopRenderer();
        delete engine->objectList;
        engine->objectList = nullptr;
        delete engine;
        g_Engine = nullptr;
        SetResourceContainerName("");
        GfxNullResetConfig();
    }

    // Makes the renderer; the null adapter's configuration must be set before.
    CRenderer& StartRenderer() {
        renderer = new CRenderer(*engine);
        engine->renderer = renderer;
        device = dynamic_cast<GfxNullDevice*>(renderer->device);
        // A device made by another back-end would draw to a real display, and
        // every check of what was drawn would read the wrong records.
        if (renderer->device && !device)
            throw std::runtime_error("the renderer did not get the null graphics back-end");
        return *renderer;
    }

    void StopRenderer() {
        if (!renderer)
            return;
        delete renderer;
        renderer = nullptr;
        engine->renderer = nullptr;
        device = nullptr;
    }

    void DeleteObjects() {
        for (CGraphicObject* object : objects)
            delete object;
        objects.clear();
        for (CRenderMesh* mesh : ownedMeshes)
            delete mesh;
        ownedMeshes.clear();
    }

    // Adds data files and makes the container the resource container.
    void WriteContainer(const std::vector<std::pair<std::string, std::vector<uint8_t>>>& files) {
        CResourceContainerWriter writer;
        for (const auto& [name, bytes] : files)
            writer.AddEntry(name, bytes);
        const std::string path = temp / "data.rcf";
        ASSERT_TRUE(writer.Write(path));
        SetResourceContainerName(path);
    }

    std::string ReadLog() const { return ReadText(UserFilePath("log.txt")); }

    int CountInLog(const std::string& line) const {
        const std::string log = ReadLog();
        int count = 0;
        for (size_t at = log.find(line); at != std::string::npos; at = log.find(line, at + 1))
            count++;
        return count;
    }

    // A graphic object the test owns, with a mesh the test owns.
    CGraphicObject* AddObject(CRenderMesh* mesh, float x, float y, float z) {
        CGraphicObject* object = new CGraphicObject(mesh);
        object->position = {x, y, z};
        objects.push_back(object);
        return object;
    }

    CRenderMesh* OwnMesh(CRenderMesh* mesh) {
        ownedMeshes.push_back(mesh);
        return mesh;
    }

    ScopedEnv headless{"KELTO_HEADLESS", "1"};  // selects the null graphics back-end
    TempDir temp;
    OsManualClock clock;
    CEngine* engine = nullptr;
    CRenderer* renderer = nullptr;
    GfxNullDevice* device = nullptr;
    std::vector<CGraphicObject*> objects;
    std::vector<CRenderMesh*> ownedMeshes;
};
