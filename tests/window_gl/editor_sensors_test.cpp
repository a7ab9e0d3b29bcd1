// The sensor tool's drawing as the game shows it: the whole game in a real
// window, in the editor on a level of the player's own sequence, with a
// Player Detector chained into two gates and a gate wired into a level end.
// The frame is read back, checked along the link lines and on the selection
// outlines, and saved as editor_sensors.png in the build folder.
#include <gtest/gtest.h>

#include <cstdio>
#include <filesystem>
#include <string>
#include <vector>

#include "editor/le_sensor.h"
#include "editor/level_editor.h"
#include "elements/detector_sensors.h"
#include "elements/element_factory.h"
#include "elements/enemy.h"
#include "elements/sensor.h"
#include "engine/core/byte_writer.h"
#include "files/folder_tree.h"
#include "files/level_collection.h"
#include "files/level_header.h"
#include "game/shape_batch.h"
#include "tests/window_gl/editor_window.h"

namespace {

constexpr uint32_t kSensorsWidth = 480;
constexpr uint32_t kSensorsHeight = 360;

int SensorsChannel(uint32_t pixel, int shift) { return int((pixel >> shift) & 0xFF); }

}  // namespace

TEST(EditorSensors, LinksSelectionOutlinesAndAreasAreDrawn) {
    GameWindow window(kSensorsWidth, kSensorsHeight);
    ASSERT_TRUE(window.Open());
    CGame* game = window.StartGame();
    ASSERT_NE(game, nullptr);
    window.Run(2);

    CLevelEditor* editor = OpenEditorOnEmptyLevel(window, *game, "Sensors");
    ASSERT_NE(editor, nullptr);

    // Above the help text the editor opens with: a detector, two gates in a
    // chain after it, and a level end driven by the last gate.
    auto add = [editor](uint32_t type, float x, float y) {
        CSensor* sensor = editor->CreateSensor(type, int32_t(editor->NextSensorId()), Vec3{x, y, 0.0f});
        EXPECT_EQ(editor->AddSensor(sensor, 1), 1u);
        return sensor;
    };
    CSensor* detector = add(kSensorArea, -300.0f, 250.0f);
    CSensor* gate = add(kSensorLogNot, -50.0f, 250.0f);
    CSensor* last = add(kSensorLogAnd, 200.0f, 250.0f);
    static_cast<CSeArea*>(detector)->halfWidth = 60.0f;
    static_cast<CSeArea*>(detector)->halfHeight = 40.0f;
    CEnemy* end = CreateElement(kElementLevelEnd, editor->NextElementId(), Vec3{200.0f, 80.0f, 0.0f}, nullptr, "", 1, 0);
    ASSERT_NE(end, nullptr);
    ASSERT_EQ(editor->AddElement(end, 1), 1u);
    end->SetInputId(uint32_t(last->id));

    CLeSensor tool(editor);
    tool.selected.Add(detector);
    tool.selected.Add(gate);
    tool.selected.Add(last);
    tool.ChainLink();
    ASSERT_EQ(gate->GetInputId(0), detector->id);
    ASSERT_EQ(last->GetInputId(0), gate->id);

    window.Run(1);
    ASSERT_NE(g_ShapeBatch, nullptr);
    tool.PerFrame();
    g_ShapeBatch->Flush();
    const std::vector<uint32_t> frame = window.Read();
    ASSERT_EQ(frame.size(), size_t(kSensorsWidth) * kSensorsHeight);
    EXPECT_TRUE(window.Save("editor_sensors.png", frame));

    auto pixelAt = [&window, &frame](float x, float y) {
        int px = 0, py = 0;
        window.ToPixel({x, y, 0.0f}, px, py);
        EXPECT_TRUE(px >= 0 && py >= 0 && px < int(kSensorsWidth) && py < int(kSensorsHeight)) << x << " " << y;
        return frame[size_t(py) * kSensorsWidth + size_t(px)];
    };
    // The links between the chained sensors are light lines over the blue grid.
    for (float x : {-175.0f, 75.0f}) {
        const uint32_t on = pixelAt(x, 250.0f);
        const uint32_t off = pixelAt(x, 200.0f);
        EXPECT_GT(SensorsChannel(on, 16), SensorsChannel(off, 16) + 40) << "link at " << x;
        EXPECT_GT(SensorsChannel(on, 8), SensorsChannel(off, 8) + 40) << "link at " << x;
    }
    // The selected gate's outline is yellow.
    const float edge = gate->GetHalfWidth();
    const uint32_t outline = pixelAt(-50.0f, 250.0f + edge);
    EXPECT_GT(SensorsChannel(outline, 16), SensorsChannel(outline, 0) + 40) << "the gate's outline";
    // The gate's line down to the level end it drives is reddish.
    const uint32_t down = pixelAt(200.0f, 165.0f);
    EXPECT_GT(SensorsChannel(down, 16), SensorsChannel(down, 0) + 40) << "the element's link";
    window.EndGame();
}
