// Walls in the real program, headless: the editor on a new level (its field
// wall and start) draws a pillar from a wall preset of the player's preset
// library through a recorded session, corner by corner, steps along it,
// drags a corner, deletes one and takes that back, saves and leaves. The
// saved level read back holds the pillar where the session put it, and a
// play of it steers the unit into the pillar: the track never enters it and
// never leaves the field.
//
// The panel's property rows, on a level written with the game's level
// writer (a field wall, two obstacles side by side whose facing corners lie
// 45 units apart, two starts, a bonus generator): a session presses "Insert"
// on a corner of the first obstacle, "Merge Nodes" on the four facing
// corners and "Create Door" on two corners of the field wall, puts a start on
// team 2, lets the generator run without an input with another bonus, and
// saves; the saved level holds the inserted corner, one obstacle where there
// were two, the door on its corners and the start's team, and in its play
// the generator makes its bonus.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <map>
#include <string>
#include <vector>

#include "elements/element_types.h"
#include "elements/hull.h"
#include "elements/preset.h"
#include "engine/core/byte_writer.h"
#include "engine/core/folders.h"
#include "files/level_header.h"
#include "files/level_records.h"
#include "files/preset_record.h"
#include "platform/os/files.h"
#include "tests/game/editor_session_fixture.h"
#include "tests/support/door_level.h"
#include "tests/support/file_bytes.h"
#include "tests/support/lines_in_order.h"
#include "tests/support/menu_run.h"
#include "tests/support/sim_process.h"
#include "tests/support/temp_dir.h"
#include "tests/support/unit_track.h"
#include "tests/support/walk_keys.h"

namespace walls_run {

// The store profile the shared editor fixture runs as: the plays find its levels.
constexpr const char* kProfile = "editor";

constexpr const char* kObstaclesName = "Obstacles";
constexpr const char* kObstaclesPath = "Hulls/Obstacles";

// The field's corners (560, -300) and (560, 300) take the door; the first
// obstacle spans x 100..200 and the second 245..345, both y -100..0.
std::vector<uint8_t> ObstaclesLevel() {
    ByteWriter file;
    door_level::WritePassedHeader(file, kObstaclesName);
    WriteSectionStart(file, kSectionSensors, 0);
    PresetRecord generator;
    generator.id = 4;
    std::snprintf(generator.name, sizeof generator.name, "%s", "Generator");
    generator.elementType = kElementBonusGenerator;
    WriteSectionStart(file, kSectionPresets, 3);
    WritePresetRecord(file, door_level::WallPreset(2, "Floor", 0.0f, 25.0f));
    WritePresetRecord(file, door_level::WallPreset(3, "Block", 1.0f));
    WritePresetRecord(file, generator);
    PlayerStartRecord first, second;
    second.slot = 1;
    second.y = 200.0f;
    std::snprintf(first.name, sizeof first.name, "Player");
    std::snprintf(second.name, sizeof second.name, "Player");
    WriteSectionStart(file, kSectionPlayerStarts, 2);
    WritePlayerStartRecord(file, first, nullptr);
    WritePlayerStartRecord(file, second, nullptr);
    ElementRecord bonus;
    bonus.elementId = 1;
    bonus.presetId = 4;
    bonus.position = {-100.0f, -200.0f, 0.0f};
    WriteSectionStart(file, kSectionElements, 1);
    // Its own values, as the element's property writer makes them: "Level
    // Up" (value 0 of the bonus kind 31), not without an input (value 2, a
    // check box of kind 3), no loops (value 4, a number of kind 2).
    ByteWriter values;
    values.WriteU32(3);
    for (const auto& [index, kind] : {std::pair<uint32_t, uint32_t>{0, 31}, {2, 3}, {4, 2}}) {
        values.WriteU32(index);
        values.WriteU32(kind);
        values.WriteF32(0.0f);
    }
    const std::vector<uint8_t> own = values.TakeBytes();
    WriteElementRecord(file, bonus, own, nullptr);
    LevelIdCounters ids{1, 3, 12, 0, 0};
    std::vector<HullRecord> hulls = {
        door_level::Box(1, 1, 2, -300.0f, -300.0f, 560.0f, 300.0f),
        door_level::Box(2, 5, 3, 100.0f, -100.0f, 200.0f, 0.0f),
        door_level::Box(3, 9, 3, 245.0f, -100.0f, 345.0f, 0.0f),
    };
    WriteSectionStart(file, kSectionHulls, uint32_t(hulls.size()));
    for (HullRecord& hull : hulls)
        WriteHullRecord(file, hull, nullptr, ids);
    WriteSectionStart(file, kSectionDoors, 0);
    WriteSectionStart(file, kSectionIdCounters);
    WriteLevelIdCounters(file, ids);
    return file.TakeBytes();
}

class WallsRunTest : public ::testing::Test, protected EditorSessionFixture {
protected:
    int Edit(const std::string& input, int32_t frames, const char* level = "Walls/Pillar") {
        return RunEditor(level, frames, &input);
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

    // The editor makes the level "Hulls/Obstacles" and the user once; the
    // level writer's level then takes its place, and help texts are off.
    void PrepareObstacles() {
        ASSERT_EQ(Edit("kelto-input 1\n", 300, kObstaclesPath), 0) << Everything();
        user = FindUserFolder(home);
        ASSERT_FALSE(user.empty());
        ASSERT_TRUE(SwitchHelpTextsOff(user, Data()));
        const std::vector<uint8_t> level = ObstaclesLevel();
        ASSERT_TRUE(OsWriteFile(user + "/Modding/Hulls/Obstacles/Obstacles.lvl", level.data(), level.size()));
    }

    // Plays the obstacles level for 240 frames with the hash detail log in
    // home/<name>.txt; the power-ups' entry of each frame.
    std::vector<std::string> PowerUpValues(const std::string& name) {
        const std::string path = home / (name + ".txt");
        EXPECT_EQ(PlayLevelInSim(home.path(), kObstaclesPath, "kelto-input 1 play", "", 240, kProfile,
                                 {{"KELTO_HASH_LOG", home / "hash.txt"}, {"KELTO_HASH_DETAIL_LOG", path}}),
                  0)
            << Errors();
        const std::string detail = ReadText(path);
        std::vector<std::string> values;
        for (size_t at = detail.find("\npower-ups\t"); at != std::string::npos; at = detail.find("\npower-ups\t", at + 1))
            values.push_back(detail.substr(at + 11, 16));
        return values;
    }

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

using Corners = std::vector<std::pair<float, float>>;

// A hull record of the saved level whose nodes stand at these places (in
// this order when ordered, else in any): the node ids by place; empty when
// there is none. A record is its node count, then id, x and y per node.
std::map<std::pair<float, float>, uint32_t> FindHull(const std::vector<uint8_t>& level, const Corners& corners,
                                                     bool ordered) {
    Corners wanted = corners;
    if (!ordered)
        std::sort(wanted.begin(), wanted.end());
    const size_t record = 4 + 12 * corners.size();
    for (size_t at = 0; at + record <= level.size(); ++at) {
        uint32_t count = 0;
        std::memcpy(&count, &level[at], 4);
        if (count != corners.size())
            continue;
        std::map<std::pair<float, float>, uint32_t> ids;
        Corners found;
        for (size_t i = 0; i < corners.size(); ++i) {
            uint32_t id = 0;
            float x = 0.0f, y = 0.0f;
            std::memcpy(&id, &level[at + 4 + 12 * i], 4);
            std::memcpy(&x, &level[at + 4 + 12 * i + 4], 4);
            std::memcpy(&y, &level[at + 4 + 12 * i + 8], 4);
            found.push_back({x, y});
            ids[{x, y}] = id;
        }
        if (!ordered)
            std::sort(found.begin(), found.end());
        if (found == wanted)
            return ids;
    }
    return {};
}

bool HoldsHull(const std::vector<uint8_t>& level, const Corners& corners) {
    return !FindHull(level, corners, true).empty();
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

// A player start record (slot, player id, x, y, team) at the place with the team.
bool HoldsStart(const std::vector<uint8_t>& level, float x, float y, uint32_t team) {
    for (size_t at = 0; at + 20 <= level.size(); ++at) {
        float place[2];
        uint32_t colour = 0;
        std::memcpy(place, &level[at + 8], 8);
        std::memcpy(&colour, &level[at + 16], 4);
        if (place[0] == x && place[1] == y && colour == team)
            return true;
    }
    return false;
}

struct StoredValue {
    uint32_t id, kind;
    float value;
};
// These values of an element's property block, one after the other: id,
// kind and value each.
bool HoldsValues(const std::vector<uint8_t>& level, const std::vector<StoredValue>& values) {
    ByteWriter run;
    for (const StoredValue& v : values) {
        run.WriteU32(v.id);
        run.WriteU32(v.kind);
        run.WriteF32(v.value);
    }
    const std::vector<uint8_t> bytes = run.TakeBytes();
    return std::search(level.begin(), level.end(), bytes.begin(), bytes.end()) != level.end();
}

// A door record (id, sensor, anchor A, anchor B) on the two node ids, in
// either order, without a sensor.
bool HoldsDoor(const std::vector<uint8_t>& level, uint32_t a, uint32_t b) {
    for (size_t at = 0; at + 16 <= level.size(); at += 1) {
        uint32_t words[4];
        std::memcpy(words, &level[at], 16);
        if (words[0] != 0 && words[1] == 0 && ((words[2] == a && words[3] == b) || (words[2] == b && words[3] == a)))
            return true;
    }
    return false;
}

// World units are 1.21 GUI units at the editor's first height. The property
// panel's column is at x -514, its rows 46.5 apart from 445 down; the wall
// rows below the preset row, "Mutate Preset" and "Mutation Commands":
// "Select Entire Wall" (305), "Insert" (259), "Create Door" (212), "Merge
// Nodes" (166).
// The session: a click on the first obstacle's corner (100, -100), "Insert";
// a click on (200, -100) and, with Shift held, on (200, 0), (245, -100) and
// (245, 0), "Merge Nodes"; a click on the field's (560, -300) and with Shift
// on (560, 300), "Create Door". Then the second start at (0, 200): its
// "Team: Any" (445) opens the team list, whose "Team 2" is at (0, 180); the
// generator at (-100, -200): its "Run Without Input: False" (445) turns it
// on, its "Bonus: Level Up" (350) opens the bonus list, whose "Drones" is at
// (0, 63). Ctrl+S.
const std::string kWallMenuSession = R"(kelto-input 1
300 pointer 0 0
310 pointer 121 -121
312 button 0 down
314 button 0 up
330 pointer -514 259
332 button 0 down
334 button 0 up
350 pointer 242 -121
352 button 0 down
354 button 0 up
360 key 42 down
362 pointer 242 0
364 button 0 down
366 button 0 up
372 pointer 296 -121
374 button 0 down
376 button 0 up
382 pointer 296 0
384 button 0 down
386 button 0 up
390 key 42 up
400 pointer -514 166
402 button 0 down
404 button 0 up
420 pointer 678 -363
422 button 0 down
424 button 0 up
430 key 42 down
432 pointer 678 363
434 button 0 down
436 button 0 up
440 key 42 up
450 pointer -514 212
452 button 0 down
454 button 0 up
470 pointer 0 242
472 button 0 down
474 button 0 up
490 pointer -514 445
492 button 0 down
494 button 0 up
510 pointer 0 180
512 button 0 down
514 button 0 up
530 pointer -121 -242
532 button 0 down
534 button 0 up
550 pointer -514 445
552 button 0 down
554 button 0 up
570 pointer -514 350
572 button 0 down
574 button 0 up
590 pointer 0 63
592 button 0 down
594 button 0 up
610 key 29 down
611 key 31 down
612 key 31 up
613 key 29 up
620 pointer 0 0
)";
constexpr int32_t kWallMenuSessionFrames = 650;

TEST_F(WallsRunTest, PanelRowsShapeWallsMakeADoorAndSetAStartAndAGeneratorThatTheSavedLevelKeeps) {
    PrepareObstacles();
    // The level as written makes no bonus: its generator waits for an input.
    const std::vector<std::string> before = PowerUpValues("before");
    ASSERT_FALSE(before.empty());
    EXPECT_EQ(std::count(before.begin(), before.end(), before.front()), std::ptrdiff_t(before.size()))
        << "nothing made before the session";
    ASSERT_EQ(Edit(kWallMenuSession, kWallMenuSessionFrames, kObstaclesPath), 0) << Everything();
    std::string missing;
    EXPECT_TRUE(InOrder(TraceEvents(Trace()), {"state Editor", "command 31 0 0 0 0", "command 30 0 0 0 0",
                                               "command 36 0 0 0 0"},
                        &missing))
        << "missing " << missing << "\n" << Everything();
    const std::vector<uint8_t> level = ReadAll(user + "/Modding/Hulls/Obstacles/Obstacles.lvl");
    // One obstacle: the first's corners, the inserted one halfway along the
    // edge that ends at (100, -100) (the block's style winds the other way
    // round), and the second's far corners.
    const Corners merged = {{100, -100}, {100, -50}, {200, -100}, {345, -100}, {345, 0}, {200, 0}, {100, 0}};
    EXPECT_FALSE(FindHull(level, merged, false).empty()) << "the merged obstacle";
    EXPECT_TRUE(FindHull(level, {{245, -100}, {345, -100}, {345, 0}, {245, 0}}, false).empty()) << "the second is gone";
    const auto field = FindHull(level, {{-300, -300}, {560, -300}, {560, 300}, {-300, 300}}, false);
    ASSERT_FALSE(field.empty()) << "the field wall";
    EXPECT_TRUE(HoldsDoor(level, field.at({560, -300}), field.at({560, 300}))) << "the door on its two corners";

    EXPECT_TRUE(HoldsStart(level, 0.0f, 200.0f, 2)) << "the second start on team 2";

    // The generator's own values: "Drones" (2) and without an input.
    EXPECT_TRUE(HoldsValues(level, {{0, 31, 2.0f}, {2, 3, 1.0f}})) << "the generator's bonus and Run Without Input";

    // The door, without an input, stands open; the generator makes its
    // Drones without an input: the power-ups' entry leaves the value it kept
    // throughout the play before the session.
    const std::vector<std::string> after = PowerUpValues("after");
    ASSERT_FALSE(after.empty());
    EXPECT_EQ(after.front(), before.front());
    EXPECT_LT(std::count(after.begin(), after.end(), before.front()), std::ptrdiff_t(after.size()))
        << "the generator made its bonus";
    EXPECT_NE(ReadText(home / "after.txt").find("\ndoor "), std::string::npos) << "the played level holds the door";
}

}  // namespace walls_run
