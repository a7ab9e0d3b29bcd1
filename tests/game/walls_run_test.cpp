// Walls in the real program, headless: the editor on a new level (its field
// wall and start) draws a pillar from a wall preset of the player's preset
// library through a recorded session, corner by corner, steps along it,
// drags a corner, deletes one and takes that back, saves and leaves. The
// saved level read back holds the pillar where the session put it, and a
// play of it steers the unit into the pillar: the track never enters it and
// never leaves the field.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <map>
#include <string>
#include <vector>

#include "elements/hull.h"
#include "elements/preset.h"
#include "engine/core/byte_writer.h"
#include "engine/core/folders.h"
#include "platform/os/files.h"
#include "tests/support/file_bytes.h"
#include "tests/support/lines_in_order.h"
#include "tests/support/menu_run.h"
#include "tests/support/sim_process.h"
#include "tests/support/temp_dir.h"
#include "tests/support/unit_track.h"
#include "tests/support/walk_keys.h"

namespace walls_run {

constexpr const char* kProfile = "walls";

class WallsRunTest : public ::testing::Test {
protected:
    std::string Data() const { return home / "data/Halvorigen/Kelto Pardovel"; }
    std::string Trace() const { return ReadText(home / "trace.txt"); }
    std::string Errors() const { return ReadText(home / "errors.txt"); }
    std::string Log() const { return ReadText(FindUserFolder(home) + "/log.txt"); }
    std::string Everything() const { return "log:\n" + Log() + "\nerrors:\n" + Errors() + "\ntrace:\n" + Trace(); }

    int Edit(const std::string& input, int32_t frames) {
        return RunMenuProgram(home, input, std::to_string(frames).c_str(), kProfile, nullptr,
                              {{"KELTO_EDIT_LEVEL", "Walls/Pillar"}});
    }

    // The level made from nothing, help texts off, and the library holding
    // the "Pillar" wall preset of the pillar geometry.
    void Prepare() {
        ASSERT_EQ(Edit("kelto-input 1\n", 300), 0) << Everything();
        user = FindUserFolder(home);
        ASSERT_FALSE(user.empty());
        ASSERT_TRUE(SwitchHelpTextsOff(user, Data()));
        CPreset pillar(100, kElementTypeWall, "Pillar", 0);
        pillar.SetHelperProperty(kHullPropertyStyle, 1.0f);
        ByteWriter library;
        library.WriteU32(1);
        library.WriteU32(64);
        pillar.Write(library);
        const std::vector<uint8_t> bytes = library.TakeBytes();
        ASSERT_TRUE(OsWriteFile(user + "/Modding/PresetLibrary.bin", bytes.data(), bytes.size()));
    }

    TempDir home;
    std::string user;
};

// The session, at the positions of a 16:9 screen's panel: "Presets", the
// library's "Pillar" row under its "Walls" heading, "<<", "Close"; the "Walls" group of the placement
// list and its "Pillar" row (create mode); the five corners clicked at (200,
// -100), (300, -100), (340, 0), (300, 100), (200, 100); a right click ends the
// creation. A click selects (200, -100), Numpad + steps to its neighbour
// (200, 100), T enters the transform, a drag moves that corner 40 to the
// right, a right click leaves the transform; a click selects (300, -100),
// Delete deletes it, Ctrl+Z takes that back, Ctrl+S saves.
const std::string kWallsSession = R"(kelto-input 1
300 pointer 0 0
310 pointer -764 355
312 button 0 down
314 button 0 up
330 pointer 312 314
332 button 0 down
334 button 0 up
340 pointer 410 -232
342 button 0 down
344 button 0 up
350 pointer 510 -232
352 button 0 down
354 button 0 up
360 pointer -764 100
362 button 0 down
364 button 0 up
370 pointer -764 -20
372 button 0 down
374 button 0 up
376 pointer 241 -121
382 button 0 down
384 button 0 up
390 pointer 362 -121
392 button 0 down
394 button 0 up
400 pointer 410 0
402 button 0 down
404 button 0 up
410 pointer 362 121
412 button 0 down
414 button 0 up
420 pointer 241 121
422 button 0 down
424 button 0 up
430 button 1 down
432 button 1 up
440 pointer 241 -121
442 button 0 down
444 button 0 up
450 key 78 down
451 key 78 up
460 key 20 down
461 key 20 up
470 pointer 300 -30
472 button 0 down
474 pointer 310 -30
476 pointer 320 -30
478 pointer 330 -30
480 button 0 up
490 button 1 down
492 button 1 up
500 pointer 362 -121
502 button 0 down
504 button 0 up
510 key 211 down
511 key 211 up
520 key 29 down
521 key 44 down
522 key 44 up
523 key 29 up
530 key 29 down
531 key 31 down
532 key 31 up
533 key 29 up
540 pointer 0 0
)";
constexpr int32_t kWallsSessionFrames = 570;

// The corners of the pillar after the session.
const std::vector<std::pair<float, float>> kPillar = {{200, -100}, {300, -100}, {340, 0}, {300, 100}, {240, 100}};

// A hull record of the saved level whose nodes stand at exactly these places,
// in this order: its node count, then id, x and y per node.
bool HoldsHull(const std::vector<uint8_t>& level, const std::vector<std::pair<float, float>>& corners) {
    const size_t record = 4 + 12 * corners.size();
    for (size_t at = 0; at + record <= level.size(); ++at) {
        uint32_t count = 0;
        std::memcpy(&count, &level[at], 4);
        if (count != corners.size())
            continue;
        bool same = true;
        for (size_t i = 0; i < corners.size() && same; ++i) {
            float x = 0.0f, y = 0.0f;
            std::memcpy(&x, &level[at + 4 + 12 * i + 4], 4);
            std::memcpy(&y, &level[at + 4 + 12 * i + 8], 4);
            same = x == corners[i].first && y == corners[i].second;
        }
        if (same)
            return true;
    }
    return false;
}

// Odd crossings of a ray to the right with the polygon's edges.
bool InsidePolygon(float x, float y, const std::vector<std::pair<float, float>>& polygon) {
    bool inside = false;
    for (size_t i = 0, j = polygon.size() - 1; i < polygon.size(); j = i++) {
        const auto [xi, yi] = polygon[i];
        const auto [xj, yj] = polygon[j];
        if ((yi > y) != (yj > y) && x < (xj - xi) * (y - yi) / (yj - yi) + xi)
            inside = !inside;
    }
    return inside;
}

TEST_F(WallsRunTest, APillarDrawnInTheEditorIsSavedAndHoldsTheUnitInPlay) {
    Prepare();
    ASSERT_EQ(Edit(kWallsSession, kWallsSessionFrames), 0) << Everything();
    std::string missing;
    EXPECT_TRUE(InOrder(TraceEvents(Trace()),
                        {"state Editor", "command 90 0 0 0 0", "command 95 1 0 0 0", "editor 0 0 1", "editor 0 0 2",
                         "command 4 0 0 0 0", "editor 0 0 4", "editor 0 0 2"},
                        &missing))
        << "missing " << missing << "\n" << Everything();
    const std::vector<uint8_t> level = ReadAll(user + "/Modding/Walls/Pillar/Pillar.lvl");
    EXPECT_TRUE(HoldsHull(level, kPillar)) << "the pillar, its dragged corner moved and its deleted one back";
    // The field wall as the template made it (its corners turned to its style's winding).
    EXPECT_TRUE(HoldsHull(level, {{-500, 300}, {500, 300}, {500, -300}, {-500, -300}})) << "the field wall";

    // Straight right from the start at (0, 0), into the pillar, for 600 frames.
    const std::string track = home / "track.txt";
    ASSERT_EQ(PlayLevelInSim(home.path(), "Walls/Pillar", "kelto-input 1 play", InputKeyLine(0, kKeyRight, true), 600,
                             kProfile, {{"KELTO_SIM_UNIT_TRACK", track}}),
              0)
        << ReadText(home / "errors.txt");
    const std::vector<TrackPoint> points = ParseUnitTrack(ReadText(track));
    ASSERT_GE(points.size(), 500u) << ReadText(home / "errors.txt") << Log();
    float farthest = -1000.0f;
    for (const TrackPoint& p : points) {
        EXPECT_FALSE(InsidePolygon(p.x, p.y, kPillar)) << "frame " << p.frame << " at " << p.x << " " << p.y;
        EXPECT_TRUE(p.x > -500.0f && p.x < 500.0f && p.y > -300.0f && p.y < 300.0f)
            << "frame " << p.frame << " left the field at " << p.x << " " << p.y;
        farthest = std::max(farthest, p.x);
    }
    EXPECT_GT(farthest, 150.0f) << "the unit reached the pillar";
}

}  // namespace walls_run
