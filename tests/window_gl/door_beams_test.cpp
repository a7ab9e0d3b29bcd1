// The game in a real window through the OpenGL back-end, in a level of the
// user's own with a closed door beside the unit: once the door's light beams
// have grown, the frame is read back and saved as "door_beams.png" in the
// build folder, then drawn again without the beams, so that the pixels they
// account for are known.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdlib>
#include <memory>
#include <string>
#include <vector>

#include "elements/door.h"
#include "elements/level_geometry.h"
#include "engine/core/engine.h"
#include "engine/render/graphic_object.h"
#include "engine/render/renderer.h"
#include "game/game.h"
#include "game/playstate.h"
#include "tests/support/door_level.h"
#include "tests/support/temp_dir.h"
#include "tests/window_gl/game_window.h"
#include "tools/databuild/png_file.h"

namespace {

constexpr uint32_t kWidth = 480;
constexpr uint32_t kHeight = 360;
constexpr int32_t kPasses = 200;
constexpr float kStartX = 300.0f;  // the unit starts 160 units before the door

bool Brighter(uint32_t with, uint32_t without) {
    int gained = 0;
    for (int shift = 0; shift < 24; shift += 8)
        gained += int((with >> shift) & 0xFF) - int((without >> shift) & 0xFF);
    return gained > 12;
}

}  // namespace

TEST(DoorBeams, AClosedDoorShowsItsLightBeams) {
    GameWindow window(kWidth, kHeight);
    ASSERT_TRUE(door_level::WritePadDoorSequence(window.home / "Documents/Halvorigen/Kelto Pardovel/7",
                                                 window.home / "data", kStartX));
    ASSERT_TRUE(window.Open());
    window.StartGame("Doors/Pad Door");
    std::vector<uint32_t> withBeams, without;
    int32_t beams = 0;
    uint32_t closed = 0;
    int top = 0, bottom = 0, column = 0, unused = 0;
    if (g_Playstate && g_Playstate->levelGeometry && g_Playstate->levelGeometry->doors.GetCount() == 1) {
        window.Run(kPasses);
        CDoor* door = g_Playstate->levelGeometry->doors.Get<CDoor>(0);
        closed = door->closed;
        beams = door->beams.GetCount();
        withBeams = window.Read();
        window.ToPixel(door->anchorA->GetPosition(), column, bottom);
        window.ToPixel(door->anchorB->GetPosition(), unused, top);
        door->beamDrawing.object->visible = 0;
        without = window.Read();
    }
    window.Close();

    ASSERT_EQ(closed, 1u) << "the level is played and its door stands closed";
    ASSERT_GT(beams, 0);
    ASSERT_EQ(withBeams.size(), size_t(kWidth) * kHeight);
    ASSERT_EQ(without.size(), size_t(kWidth) * kHeight);
    EXPECT_TRUE(window.Save("door_beams.png", withBeams));

    // The beams light a band about the door's line, between its anchors.
    int32_t lit = 0, litAway = 0;
    for (int y = 0; y < int(kHeight); ++y)
        for (int x = 0; x < int(kWidth); ++x) {
            const size_t at = size_t(y) * kWidth + size_t(x);
            if (!Brighter(withBeams[at], without[at]))
                continue;
            const bool near = std::abs(x - column) < 60 && y >= top - 30 && y <= bottom + 30;
            (near ? lit : litAway)++;
        }
    EXPECT_GT(lit, 40) << "the door stands at column " << column << ", rows " << top << " to " << bottom;
    EXPECT_LT(litAway, lit / 4) << "beams stay by their door";
}
