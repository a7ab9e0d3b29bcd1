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
//
// On the same level with a detector: a door made on two field corners takes
// the detector through "Set Input" and its "Select Input" dialog, H cuts one
// obstacle into the other, and the saved level holds the door's input and
// the hole's link.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <map>
#include <string>
#include <vector>

#include "editor/le_door.h"
#include "editor/le_entity.h"
#include "editor/le_gui.h"
#include "editor/le_hull.h"
#include "editor/le_page_ids.h"
#include "editor/level_editor.h"
#include "elements/element_types.h"
#include "elements/hull.h"
#include "elements/hull_node.h"
#include "elements/level_geometry.h"
#include "elements/preset.h"
#include "elements/property_kinds.h"
#include "engine/core/byte_writer.h"
#include "engine/core/folders.h"
#include "engine/gui/menu_item.h"
#include "engine/gui/menu_page.h"
#include "engine/gui/menu_panel.h"
#include "engine/maths/picking.h"
#include "engine/render/camera.h"
#include "files/level_collection.h"
#include "files/level_header.h"
#include "files/level_records.h"
#include "files/preset_record.h"
#include "files/sensor_record.h"
#include "game/game.h"
#include "platform/os/files.h"
#include "tests/game/editor_session_fixture.h"
#include "tests/support/door_level.h"
#include "tests/support/editor_panel_session.h"
#include "tests/support/editor_session.h"
#include "tests/support/file_bytes.h"
#include "tests/support/lines_in_order.h"
#include "tests/support/menu_run.h"
#include "tests/support/sim_process.h"
#include "tests/support/temp_dir.h"
#include "tests/support/unit_track.h"
#include "tests/support/walk_keys.h"
#include "tools/headless/headless_host.h"

namespace walls_run {

// The store profile the shared editor fixture runs as: the plays find its levels.
constexpr const char* kProfile = "editor";

constexpr const char* kObstaclesName = "Obstacles";
constexpr const char* kObstaclesPath = "Hulls/Obstacles";

// The field's corners (560, -300) and (560, 300) take the door; the first
// obstacle spans x 100..200 and the second 245..345, both y -100..0. With a
// detector, an "Or" named "pad" (sensor 1) stands at (-200, 100).
constexpr float kPadX = -200.0f, kPadY = 100.0f;
std::vector<uint8_t> ObstaclesLevel(bool withDetector = false) {
    ByteWriter file;
    door_level::WritePassedHeader(file, kObstaclesName);
    WriteSectionStart(file, kSectionSensors, withDetector ? 1 : 0);
    if (withDetector) {
        SensorRecord pad = NewSensorRecord(kSensorLogOr, 1, kPadX, kPadY);
        pad.name = "pad";
        WriteSensorRecord(file, pad, nullptr);
    }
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
    LevelIdCounters ids{1, 3, 12, withDetector ? 1u : 0u, 0};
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
    void PrepareObstacles(bool withDetector = false) {
        ASSERT_EQ(Edit("kelto-input 1\n", 300, kObstaclesPath), 0) << Everything();
        user = FindUserFolder(home);
        ASSERT_FALSE(user.empty());
        ASSERT_TRUE(SwitchHelpTextsOff(user, Data()));
        const std::vector<uint8_t> level = ObstaclesLevel(withDetector);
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

// The session, at the positions of a 16:9 screen's panel (the placement
// list's found on a real editor's): "Presets", the
// library's "Pillar" row under its "Walls" heading, "<<", "Close"; the "Walls" group of the placement
// list and its "Pillar" row (create mode); the five corners clicked at (200,
// -100), (300, -100), (340, 0), (300, 100), (200, 100); a right click ends the
// creation. A click selects (200, -100), Numpad + steps to its neighbour
// (200, 100), T enters the transform, a drag moves that corner 40 to the
// right, a right click leaves the transform; a click selects (300, -100),
// Delete deletes it, Ctrl+Z takes that back, Ctrl+S saves.
// Where the placement list puts the "Walls" heading and, once "<<" brought
// the library's "Pillar" into the level, its row: a real editor of this
// process on the level the program made, the preset added as "<<" adds it.
struct PillarRows {
    EditorPanelSpot walls{9999, 9999}, pillar{9999, 9999};
    int32_t pillarScroll = 0;  // wheel steps down to the row
    bool Found() const { return walls.x != 9999 && pillar.x != 9999 && pillarScroll <= 3; }
};

PillarRows FindPillarRows(const std::string& folder, const std::string& levelFile) {
    PillarRows rows;
    WithEditorOn(folder, levelFile, [&rows](CLevelEditor& editor) {
        auto* pillar = new CPreset(editor.NewPresetId(), kElementTypeWall, "Pillar", 0);
        if (!editor.AddPreset(pillar, 1)) {
            delete pillar;
            return;
        }
        PlacementListWalk walk(editor);
        rows.walls = walk.ClickHeading(kCategoryWalls);
        rows.pillar = walk.ClickRow("Pillar", &rows.pillarScroll);
    });
    return rows;
}

std::string WallsSession(const PillarRows& rows) {
    return R"(kelto-input 1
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
)" + PointerLine(360, rows.walls) + "362 button 0 down\n364 button 0 up\n" +
           SessionWheelDown(366, rows.pillarScroll) + PointerLine(370, rows.pillar) +
           R"(372 button 0 down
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
}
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
    const PillarRows rows = FindPillarRows(home / "rows", user + "/Modding/Walls/Pillar/Pillar.lvl");
    ASSERT_TRUE(rows.Found());
    ASSERT_EQ(Edit(WallsSession(rows), kWallsSessionFrames), 0) << Everything();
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

// Where the session clicks, from an editor of this process on the same 16:9
// screen, opened on the level the session edits: the level's points where
// its camera draws them, the wall rows a selected corner shows, the start's
// and the generator's rows and the rows of the lists they open.
struct PropertySpots {
    // The level's points the session clicks, by their world places.
    std::map<std::pair<float, float>, EditorPanelSpot> level;
    EditorPanelSpot insert, merge, door;  // the wall rows "Insert", "Merge Nodes", "Create Door"
    EditorPanelSpot setInput;             // a new door's "Set Input", which opens "Select Input"
    EditorPanelSpot team;       // the start's "Team: Any"
    EditorPanelSpot teamList;   // the team list, for the wheel
    EditorPanelSpot team2;      // its "Team 2", after team2Scroll wheel steps
    int32_t team2Scroll = 0;
    EditorPanelSpot runFree;    // the generator's "Run Without Input: False"
    EditorPanelSpot bonus;      // its "Bonus: Level Up"
    EditorPanelSpot bonusList;  // the bonus list, for the wheel
    EditorPanelSpot drones;     // its "Drones", after dronesScroll wheel steps
    int32_t dronesScroll = 0;
    bool found = false;
};

// The spot of a panel's first row whose text starts with `text`; with
// `scroll`, a row below the view counts too, as the wheel steps that bring it
// up to the last shown row. x 9999 without one.
EditorPanelSpot RowSpot(const CMenuPanel* panel, const std::string& text, int32_t* scroll = nullptr) {
    if (!panel)
        return {9999, 9999};
    for (int32_t i = 0; i < panel->items->GetCount(); ++i) {
        const CMenuItem& item = *panel->items->Get<CMenuItem>(i);
        if (std::string(item.desc.text).rfind(text, 0) != 0)
            continue;
        int32_t steps = 0;
        if (!panel->ShowsRow(item.row)) {
            if (!scroll || item.row < panel->scrollIndex)
                return {9999, 9999};
            steps = item.row - (panel->scrollIndex + panel->VisibleRows() - 1);
        }
        if (scroll)
            *scroll = steps;
        // The row comes up to where the row `steps` above it stands now.
        const CMenuItem& shown = *panel->items->Get<CMenuItem>(i - steps);
        return SpotAt(item.position.x, shown.position.y);
    }
    return {9999, 9999};
}

// The world points of the level plane the session clicks: the obstacles'
// corners, the field's door corners, the second start and the generator.
const std::vector<std::pair<float, float>> kClickedPoints = {
    {100, -100}, {200, -100}, {200, 0}, {245, -100}, {245, 0}, {560, -300}, {560, 300}, {0, 200}, {-100, -200},
    {kPadX, kPadY}};

// The wall corners at the places, selected as the session's clicks select
// them (the first alone, the others with Shift), and their menu built for
// that selection; false when a corner is missing.
bool SelectCorners(CLevelEditor& editor, CLeHull& walls, const Corners& corners) {
    walls.ClearSelection();
    for (const auto& [x, y] : corners) {
        const int32_t node = NodeAt(editor, x, y);
        if (node < 0)
            return false;
        walls.AddObject(node, 0, 1);
    }
    walls.PropertyMenu();
    return true;
}

// The level is the program's own file, opened as a level of the sequence
// "Mine". Each row's spot is read from the menu of the selection the session
// holds when it clicks the row: with `shaped` the wall session's (a corner
// inserted and four merged before the door), else the door's session's.
PropertySpots FindPropertySpots(const std::string& folder, const std::string& levelFile, bool shaped) {
    PropertySpots spots;
    WithEditorOn(folder, levelFile, [&spots, shaped](CLevelEditor& editor) {
        CLeEntity* tool = EntityToolOf(&editor);
        CLeHull* walls = GetHullTool(&editor);
        bool inView = true;
        for (const auto& [x, y] : kClickedPoints) {
            spots.level[{x, y}] = LevelSpot(editor, x, y);
            inView = inView && spots.level[{x, y}].x != 9999;
        }
        auto* doors = dynamic_cast<CLeDoor*>(editor.tools[kEditorToolDoor]);
        if (editor.panel && walls && doors) {
            if (shaped) {
                if (SelectCorners(editor, *walls, {{100, -100}}))
                    spots.insert = RowSpot(editor.panel->Panel(kSlotPropertyPanel), "Insert");
                walls->InsertNodes();
                if (SelectCorners(editor, *walls, {{200, -100}, {200, 0}, {245, -100}, {245, 0}}))
                    spots.merge = RowSpot(editor.panel->Panel(kSlotPropertyPanel), "Merge Nodes");
                walls->MergeHulls();
            }
            // The door the session makes on the field's corners, selected as it is made.
            if (SelectCorners(editor, *walls, {{560, -300}, {560, 300}})) {
                spots.door = RowSpot(editor.panel->Panel(kSlotPropertyPanel), "Create Door");
                doors->CreateDoors();
                doors->PropertyMenu();
                spots.setInput = RowSpot(editor.panel->Panel(kSlotPropertyPanel), "Set Input");
            }
            walls->ClearSelection();
        }
        if (editor.panel && tool && tool->SelectSpawnBySlot(1)) {
            CLeGui& gui = *editor.panel;
            tool->PropertyMenu();
            spots.team = RowSpot(gui.Panel(kSlotPropertyPanel), "Team: Any");
            gui.BuildChoicePage(162, 0, 0);
            const CMenuPanel* teams = gui.pages[kLePageChoice]->panels->Get<CMenuPanel>(0);
            spots.teamList = SpotAt(teams->desc.position.x, teams->desc.position.y);
            spots.team2 = RowSpot(teams, "Team 2", &spots.team2Scroll);
            if (tool->SelectElementById(1)) {
                tool->PropertyMenu();
                spots.runFree = RowSpot(gui.Panel(kSlotPropertyPanel), "Run Without Input: False");
                spots.bonus = RowSpot(gui.Panel(kSlotPropertyPanel), "Bonus: Level Up");
                gui.BuildPropertyChoicePage(kPropertyBonus, 0.0f, 0.0f, 0);
                const CMenuPanel* bonuses = gui.pages[kLePageParameterMenu]->panels->Get<CMenuPanel>(0);
                spots.bonusList = SpotAt(bonuses->desc.position.x, bonuses->desc.position.y);
                spots.drones = RowSpot(bonuses, "Drones", &spots.dronesScroll);
            }
            spots.found = inView && (!shaped || (spots.insert.x != 9999 && spots.merge.x != 9999)) &&
                          spots.door.x != 9999 &&
                          spots.team.x != 9999 && spots.team2.x != 9999 && spots.runFree.x != 9999 &&
                          spots.bonus.x != 9999 && spots.drones.x != 9999;
        }
    });
    return spots;
}

// The wheel turned down one step a frame from the frame on, the pointer on the list.
std::string WheelDown(int32_t frame, const EditorPanelSpot& list, int32_t steps) {
    std::string lines = steps > 0 ? PointerLine(frame - 2, list) : std::string();
    for (int32_t step = 0; step < steps; ++step)
        lines += std::to_string(frame + step) + " wheel -120\n";
    return lines;
}

// A press and release on the spot from the frame on.
std::string ClickAt(int32_t frame, const EditorPanelSpot& at) {
    return PointerLine(frame, at) + std::to_string(frame + 2) + " button 0 down\n" + std::to_string(frame + 4) +
           " button 0 up\n";
}
std::string Shift(int32_t frame, bool down) {
    return std::to_string(frame) + " key 42 " + (down ? "down\n" : "up\n");
}

// The session: a click on the first obstacle's corner (100, -100), "Insert";
// a click on (200, -100) and, with Shift held, on (200, 0), (245, -100) and
// (245, 0), "Merge Nodes"; a click on the field's (560, -300) and with Shift
// on (560, 300), "Create Door". Then the second start at (0, 200): its
// "Team: Any" opens the team list, whose "Team 2" it presses; the generator
// at (-100, -200): its "Run Without Input: False" turns it on, its "Bonus:
// Level Up" opens the bonus list, whose "Drones" it presses. Ctrl+S. Every
// spot is where the editor's camera and panel put it (FindPropertySpots).
std::string WallMenuSession(const PropertySpots& spots) {
    auto at = [&spots](float x, float y) { return spots.level.at({x, y}); };
    return "kelto-input 1\n300 pointer 0 0\n" + ClickAt(310, at(100, -100)) + ClickAt(330, spots.insert) +
           ClickAt(350, at(200, -100)) + Shift(358, true) + ClickAt(362, at(200, 0)) + ClickAt(372, at(245, -100)) +
           ClickAt(382, at(245, 0)) + Shift(390, false) + ClickAt(400, spots.merge) + ClickAt(420, at(560, -300)) +
           Shift(428, true) + ClickAt(432, at(560, 300)) + Shift(440, false) + ClickAt(450, spots.door) +
           ClickAt(470, at(0, 200)) + ClickAt(490, spots.team) + WheelDown(500, spots.teamList, spots.team2Scroll) +
           ClickAt(510, spots.team2) + ClickAt(530, at(-100, -200)) + ClickAt(550, spots.runFree) +
           ClickAt(570, spots.bonus) + WheelDown(580, spots.bonusList, spots.dronesScroll) +
           ClickAt(590, spots.drones) + R"(610 key 29 down
611 key 31 down
612 key 31 up
613 key 29 up
620 pointer 0 0
)";
}
constexpr int32_t kWallMenuSessionFrames = 650;

TEST_F(WallsRunTest, PanelRowsShapeWallsMakeADoorAndSetAStartAndAGeneratorThatTheSavedLevelKeeps) {
    PrepareObstacles();
    // The level as written makes no bonus: its generator waits for an input.
    const std::vector<std::string> before = PowerUpValues("before");
    ASSERT_FALSE(before.empty());
    EXPECT_EQ(std::count(before.begin(), before.end(), before.front()), std::ptrdiff_t(before.size()))
        << "nothing made before the session";
    const PropertySpots spots =
        FindPropertySpots(home / "panel", user + "/Modding/Hulls/Obstacles/Obstacles.lvl", true);
    ASSERT_TRUE(spots.found);
    ASSERT_EQ(Edit(WallMenuSession(spots), kWallMenuSessionFrames, kObstaclesPath), 0) << Everything();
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

// The linked hull ids of the saved level's hull record whose nodes stand at
// these places in any order; false when no record has them. After the
// nodes a record holds its link count and the linked ids.
bool HullLinks(const std::vector<uint8_t>& level, const Corners& corners, std::vector<uint32_t>& links) {
    Corners wanted = corners;
    std::sort(wanted.begin(), wanted.end());
    const size_t record = 4 + 12 * corners.size();
    for (size_t at = 0; at + record + 4 <= level.size(); ++at) {
        uint32_t count = 0;
        std::memcpy(&count, &level[at], 4);
        if (count != corners.size())
            continue;
        Corners found;
        for (size_t i = 0; i < corners.size(); ++i) {
            float place[2];
            std::memcpy(place, &level[at + 4 + 12 * i + 4], 8);
            found.push_back({place[0], place[1]});
        }
        std::sort(found.begin(), found.end());
        if (found != wanted)
            continue;
        uint32_t linkCount = 0;
        std::memcpy(&linkCount, &level[at + record], 4);
        if (linkCount > 8 || at + record + 4 + 4 * linkCount > level.size())
            return false;
        links.resize(linkCount);
        for (uint32_t i = 0; i < linkCount; ++i)
            std::memcpy(&links[i], &level[at + record + 4 + 4 * i], 4);
        return true;
    }
    return false;
}

// A door record on the two node ids, in either order, driven by the sensor.
bool HoldsDoorOf(const std::vector<uint8_t>& level, uint32_t sensor, uint32_t a, uint32_t b) {
    for (size_t at = 0; at + 16 <= level.size(); ++at) {
        uint32_t words[4];
        std::memcpy(words, &level[at], 16);
        if (words[0] != 0 && words[1] == sensor && ((words[2] == a && words[3] == b) || (words[2] == b && words[3] == a)))
            return true;
    }
    return false;
}

// The session on the level with the detector: a click on the field's (560,
// -300) and with Shift on (560, 300), "Create Door"; the new door's "Set
// Input", whose "Select Input" dialog a click on the detector links and closes; a
// click on the second obstacle's corner (245, -100), H ("Make Hole"), a click
// on the first obstacle's corner (100, -100), which cuts the second into it;
// Ctrl+S. Every spot is where the editor's camera and panel put it.
std::string DoorAndHoleSession(const PropertySpots& spots) {
    auto at = [&spots](float x, float y) { return spots.level.at({x, y}); };
    return "kelto-input 1\n300 pointer 0 0\n" + ClickAt(310, at(560, -300)) + Shift(318, true) +
           ClickAt(322, at(560, 300)) + Shift(330, false) + ClickAt(340, spots.door) +
           ClickAt(360, spots.setInput) + ClickAt(380, at(kPadX, kPadY)) + ClickAt(400, at(245, -100)) +
           "420 key 35 down\n421 key 35 up\n" + ClickAt(430, at(100, -100)) + R"(450 key 29 down
451 key 31 down
452 key 31 up
453 key 29 up
460 pointer 0 0
)";
}
constexpr int32_t kDoorAndHoleSessionFrames = 490;

TEST_F(WallsRunTest, ADoorTakesADetectorThroughSelectInputAndHCutsAWallIntoAnotherThatTheSavedLevelKeeps) {
    PrepareObstacles(true);
    const PropertySpots spots =
        FindPropertySpots(home / "panel", user + "/Modding/Hulls/Obstacles/Obstacles.lvl", false);
    ASSERT_TRUE(spots.found);
    ASSERT_NE(spots.setInput.x, 9999) << "a new door's menu offers \"Set Input\"";
    ASSERT_EQ(Edit(DoorAndHoleSession(spots), kDoorAndHoleSessionFrames, kObstaclesPath), 0) << Everything();
    const std::string trace = Trace();
    std::string missing;
    // The door made; "Set Input" puts the hint line in its selecting mode
    // (10) until the link closes it; "Make Hole" likewise until the click.
    EXPECT_TRUE(InOrder(TraceEvents(trace),
                        {"state Editor", "command 36 0 0 0 0", "command 23 0 3 0 0", "editor 0 0 10", "editor 0 0 2",
                         "command 33 0 0 0 0", "editor 0 0 10", "editor 0 0 2"},
                        &missing))
        << "missing " << missing << "\n" << Everything();
    const std::vector<uint8_t> level = ReadAll(user + "/Modding/Hulls/Obstacles/Obstacles.lvl");
    const auto field = FindHull(level, {{-300, -300}, {560, -300}, {560, 300}, {-300, 300}}, false);
    ASSERT_FALSE(field.empty()) << "the field wall";
    EXPECT_TRUE(HoldsDoorOf(level, 1, field.at({560, -300}), field.at({560, 300})))
        << "the door on the field's corners, driven by the detector";
    std::vector<uint32_t> links;
    ASSERT_TRUE(HullLinks(level, {{245, -100}, {345, -100}, {345, 0}, {245, 0}}, links)) << "the second obstacle";
    EXPECT_EQ(links, std::vector<uint32_t>{2}) << "cut into the first obstacle (hull 2) only";
    std::vector<uint32_t> firstLinks;
    ASSERT_TRUE(HullLinks(level, {{100, -100}, {200, -100}, {200, 0}, {100, 0}}, firstLinks));
    EXPECT_TRUE(firstLinks.empty()) << "the first obstacle is cut into nothing";
}

}  // namespace walls_run
