// The entity tool in the real program, headless: the editor on a new level
// (its field wall and start) imports an enemy preset of the player's preset
// library with "<<", places two starts, the enemy and a checkpoint from the
// placement list, drags the enemy in transform mode, turns it with a start by
// a snapped step, duplicates it, deletes the copy, takes the deletion back and
// does it again, and saves. The saved level read back holds what the session
// made where it put it, and a play of it starts the unit on its start and
// runs the enemy of the preset.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdlib>
#include <sstream>
#include <string>
#include <vector>

#include "editor/le_gui.h"
#include "engine/core/folders.h"
#include "editor/level_editor.h"
#include "elements/element_types.h"
#include "elements/enemy.h"
#include "elements/preset.h"
#include "engine/core/byte_writer.h"
#include "engine/gui/menu_item.h"
#include "engine/gui/menu_panel.h"
#include "files/level_collection.h"
#include "game/kelto_unit.h"
#include "platform/os/files.h"
#include "tests/game/editor_session_fixture.h"
#include "tests/game/level_fixture.h"
#include "tests/game/level_fixture_editor.h"
#include "tests/support/file_bytes.h"
#include "tests/support/lines_in_order.h"
#include "tests/support/menu_run.h"
#include "tests/support/sim_process.h"
#include "tests/support/temp_dir.h"
#include "tests/support/unit_track.h"
#include "tools/databuild/level_description.h"

namespace entities_run {

constexpr const char* kProfile = "editor";  // the session fixture's store profile
constexpr const char* kLevel = "Roam/Field";
constexpr const char* kEnemyName = "Roamer";
// World units per GUI unit at the editor's start height over a new level
// (the pointer lines take GUI units).
constexpr float kWorldPerGui = 0.829f;
constexpr float kPi8 = 0.3926991f;
constexpr float kGrid = 20.0f;  // the editor's grid step on a new level

const std::string kRoamerLevel = "preset: Roamer\n"
                                "  type: Enemy\n"
                                "  Body Color: 2\n"
                                "  Body Size: 9\n"
                                "  Part Style A Used: True\n"
                                "  Part Style A Size: 12\n"
                                "  Leg Set 1 Used: True\n"
                                "  Leg Set 1 Count: 3\n"
                                "  Leg Set 1 Part Sequence (Letters): AAA\n"
                                "  Duration: 0\n"
                                "  Turn Speed: 60\n"
                                "  Rule 1 Condition: Always\n"
                                "  Rule 1 Action: Target\n"
                                "  Rule 1 Target: Player\n"
                                "start: Player\n"
                                "  place: 0 0\n";

struct Spot {
    int32_t x = 0, y = 0;
};

Spot ToSpot(float x, float y) { return {int32_t(std::lround(x)), int32_t(std::lround(y))}; }
Spot WorldSpot(float x, float y) { return ToSpot(x / kWorldPerGui, y / kWorldPerGui); }

// The panel's places the session presses, found on a panel of this process
// on the same 16:9 screen, over the same level with the imported preset. The
// fitted column shows a few rows of the placement list: a row out of its view
// is wheeled in first, by the steps given (down positive), the list scrolled
// as the session leaves it.
struct Spots {
    Spot list;                        // on the placement list, for the wheel
    Spot gameplay, enemies;           // the placement list's group headings
    Spot spawnRow, checkpointRow;     // with "Gameplay" open
    Spot enemyRow;                    // with "Enemies" open too
    int32_t checkpointSteps = 0, enemiesSteps = 0, enemyRowSteps = 0;
    Spot duplicate, remove;           // "Duplicate" and "Delete"
};

class EntitiesRunTest : public LevelTest, public EditorSessionFixture {
protected:
    std::string LevelFile() const { return FindUserFolder(home) + "/Modding/Roam/Field/Field.lvl"; }

    int Edit(const std::string& input, int32_t frames) { return RunEditor(kLevel, frames, &input); }

    // A level file of the program's opened in an editor of this process.
    CLevelEditor& OpenHere(const std::string& path) {
        std::vector<uint8_t> bytes;
        EXPECT_TRUE(OsReadFile(path, bytes)) << path;
        return OpenBytesHere(bytes);
    }
    CLevelEditor& OpenBytesHere(const std::vector<uint8_t>& bytes) {
        // Switching the help texts off left the engine without folders.
        SetEngineFolders(temp.path(), temp.path());
        return OpenLevelBytesInEditor("Field", bytes);
    }
    void TearDown() override {
        state.reset();
        delete game->currentCollection;
        game->currentCollection = nullptr;
        LevelTest::TearDown();
    }

    // The level made from nothing, help texts off, the library holding the
    // enemy preset; answers where the session presses.
    Spots Prepare() {
        Spots spots;
        EXPECT_EQ(Edit("kelto-input 1\n", 300), 0) << Everything();
        user = FindUserFolder(home);
        EXPECT_FALSE(user.empty());
        EXPECT_TRUE(SwitchHelpTextsOff(user, Data()));
        // The enemy preset as a level description makes it: it turns to the
        // player and goes for it.
        CompiledLevel compiled;
        std::string error;
        EXPECT_TRUE(CompileLevelDescription("roamer", kRoamerLevel, "Roamer", compiled, error)) << error;
        CLevelEditor& made = OpenBytesHere(compiled.file);
        const CPreset* roamer = nullptr;
        for (int32_t i = 0; i < made.presets.GetCount(); ++i)
            if (std::string(made.presets.Get<CPreset>(i)->name) == kEnemyName)
                roamer = made.presets.Get<CPreset>(i);
        EXPECT_NE(roamer, nullptr);
        ByteWriter library;
        library.WriteU32(1);
        library.WriteU32(64);
        if (roamer)
            roamer->Write(library);
        state.reset();
        const std::vector<uint8_t> bytes = library.TakeBytes();
        EXPECT_TRUE(OsWriteFile(user + "/Modding/PresetLibrary.bin", bytes.data(), bytes.size()));

        CLevelEditor& editor = OpenHere(LevelFile());
        CLeGui& gui = *editor.panel;
        // Its row stands where the imported preset's will.
        EXPECT_EQ(editor.AddPreset(new CPreset(editor.NewPresetId(), kElementEnemy, kEnemyName, 0), 1), 1u);
        // A shown row's spot; a row out of view is wheeled in first, as the
        // list's own wheel does it, one row a step.
        const auto find = [&gui](int32_t slot, const std::string& text, Spot& out, int32_t* steps = nullptr) {
            CMenuPanel& panel = *gui.Panel(slot);
            for (int32_t i = 0; i < panel.items->GetCount(); ++i) {
                const CMenuItem& item = *panel.items->Get<CMenuItem>(i);
                if (text != item.desc.text)
                    continue;
                if (!panel.ShowsRow(item.row) && steps) {
                    const int32_t to = item.row < panel.scrollIndex ? item.row : item.row - panel.VisibleRows() + 1;
                    *steps = to - panel.scrollIndex;
                    panel.scrollIndex = to;
                    panel.UpdateScrollBar();
                    panel.UpdateVisibleRows();
                    panel.LayoutRows();
                }
                EXPECT_TRUE(panel.ShowsRow(item.row)) << text << " out of the list's view";
                out = ToSpot(item.position.x, item.position.y);
                return;
            }
            ADD_FAILURE() << "no row " << text;
        };
        // The list as the session leaves it: its choice is the last row pressed.
        const auto choose = [&editor](const std::string& text) {
            const CPreset* preset = nullptr;
            for (int32_t i = 0; i < editor.presets.GetCount() && !preset; ++i)
                if (text == editor.presets.Get<CPreset>(i)->name)
                    preset = editor.presets.Get<CPreset>(i);
            ASSERT_NE(preset, nullptr) << text;
            editor.placementCategory = 0;
            editor.placementPresetId = preset->id;
            editor.RefreshPlacementMenu(1, 7);
        };
        const int32_t list = kSlotTopPanel + 2;
        editor.RefreshPlacementMenu(1, 7);
        const CMenuPanel& listPanel = *gui.Panel(list);
        spots.list = ToSpot(listPanel.desc.position.x, listPanel.desc.position.y);
        find(list, "+ Gameplay", spots.gameplay);
        gui.placementCollapsed[3] = 0;
        editor.RefreshPlacementMenu(1, 7);
        find(list, "Player Spawn", spots.spawnRow);
        choose("Player Spawn");
        Spot again;
        find(list, "Player Spawn", again);
        EXPECT_EQ(again.y, spots.spawnRow.y) << "the session presses it again where it stood";
        find(list, "Checkpoint", spots.checkpointRow, &spots.checkpointSteps);
        choose("Checkpoint");
        find(list, "+ Enemies", spots.enemies, &spots.enemiesSteps);
        gui.placementCollapsed[0] = 0;
        editor.RefreshPlacementMenu(1, 7);
        find(list, kEnemyName, spots.enemyRow, &spots.enemyRowSteps);
        for (int32_t steps : {spots.checkpointSteps, spots.enemiesSteps, spots.enemyRowSteps})
            EXPECT_LE(std::abs(steps), 4) << "more wheel steps than the session leaves frames for";
        find(kSlotTopPanel + 3, "Duplicate", spots.duplicate);
        find(kSlotTopPanel + 3, "Delete", spots.remove);
        state.reset();
        return spots;
    }

    std::string user;
};

std::string Click(int32_t frame, Spot at) {
    std::ostringstream out;
    out << frame << " pointer " << at.x << " " << at.y << "\n"
        << frame + 2 << " button 0 down\n"
        << frame + 4 << " button 0 up\n";
    return out.str();
}
std::string Key(int32_t frame, int32_t key) {
    return std::to_string(frame) + " key " + std::to_string(key) + " down\n" + std::to_string(frame + 1) + " key " +
           std::to_string(key) + " up\n";
}
// The wheel turned a step a frame from the frame on (down for positive
// steps), the pointer on the list; at most four steps fit between presses.
std::string Wheel(int32_t frame, Spot list, int32_t steps) {
    if (steps == 0)
        return {};
    std::string lines = std::to_string(frame) + " pointer " + std::to_string(list.x) + " " +
                        std::to_string(list.y) + "\n";
    for (int32_t step = 0; step < std::abs(steps); ++step)
        lines += std::to_string(frame + 1 + step) + (steps > 0 ? " wheel -120\n" : " wheel 120\n");
    return lines;
}
std::string RightClick(int32_t frame) {
    return std::to_string(frame) + " button 1 down\n" + std::to_string(frame + 2) + " button 1 up\n";
}
// A drag of the left button from one spot by (dx, dy) in three steps.
std::string Drag(int32_t frame, Spot from, int32_t dx, int32_t dy) {
    std::ostringstream out;
    out << frame << " pointer " << from.x << " " << from.y << "\n" << frame + 2 << " button 0 down\n";
    for (int32_t step = 1; step <= 3; ++step)
        out << frame + 2 + 2 * step << " pointer " << from.x + dx * step / 3 << " " << from.y + dy * step / 3 << "\n";
    out << frame + 10 << " button 0 up\n";
    return out.str();
}

// Keys of the session.
// Keys of the session (the raw lines: 29 Ctrl, 56 Alt, 44 Z, 31 S).
constexpr int32_t kKeyT = 20, kKeyShift = 42;

// Where the session puts things, in world units, on the grid.
struct Plan {
    float startA[2] = {-200.0f, 100.0f};
    float startB[2] = {-200.0f, -100.0f};
    float checkpoint[2] = {0.0f, 200.0f};
    float enemy[2] = {200.0f, 0.0f};
    int32_t dragGui = 60;  // the enemy's drag to the right, in GUI units
};

// With untilUndo the session saves right after Ctrl+Z and goes no further.
std::string Session(const Spots& s, const Plan& p, const float moved[2], const float turned[2], bool untilUndo) {
    std::string walk = "kelto-input 1\n300 pointer 0 0\n";
    // "Presets", the library's row under its heading, "<<", "Close".
    walk += Click(310, {-764, 355}) + Click(330, {312, 314}) + Click(340, {410, -232}) + Click(350, {510, -232});
    // Two starts, then the checkpoint; a right click ends create mode.
    walk += Click(370, s.gameplay) + Click(380, s.spawnRow);
    walk += Click(390, WorldSpot(p.startA[0], p.startA[1])) + Click(400, WorldSpot(p.startB[0], p.startB[1]));
    walk += Click(410, s.spawnRow) + Wheel(415, s.list, s.checkpointSteps) + Click(420, s.checkpointRow);
    walk += Click(430, WorldSpot(p.checkpoint[0], p.checkpoint[1])) + RightClick(440);
    // The enemy: "Enemies" opened above "Gameplay", its row, a click.
    walk += Wheel(444, s.list, s.enemiesSteps) + Click(450, s.enemies) + Wheel(455, s.list, s.enemyRowSteps) +
            Click(460, s.enemyRow) + Click(470, WorldSpot(p.enemy[0], p.enemy[1]));
    walk += RightClick(480);
    // Selected alone, dragged in transform mode, which a right click leaves.
    walk += Click(490, WorldSpot(p.enemy[0], p.enemy[1])) + Key(500, kKeyT);
    walk += Drag(510, WorldSpot(p.enemy[0], p.enemy[1]), p.dragGui, 0) + RightClick(526);
    // With start A (Shift held) turned a snapped step: Alt and Ctrl held.
    walk += Click(540, WorldSpot(moved[0], moved[1]));
    walk += "550 key " + std::to_string(kKeyShift) + " down\n" + Click(552, WorldSpot(p.startA[0], p.startA[1])) +
            "560 key " + std::to_string(kKeyShift) + " up\n";
    walk += Key(566, kKeyT);
    walk += "570 key 56 down\n571 key 29 down\n572 pointer 0 -300\n574 button 0 down\n576 pointer 30 -300\n"
            "578 pointer 60 -300\n580 button 0 up\n581 pointer 0 -300\n582 key 29 up\n583 key 56 up\n";
    walk += RightClick(590);
    // The enemy alone, "Duplicate" (transform mode, left with a right click
    // on the level: one over the panel would be the panel's),
    // "Delete" on the copy, Ctrl+Z, Ctrl+Shift+Z, Ctrl+S.
    walk += Click(600, WorldSpot(turned[0], turned[1])) + Click(610, s.duplicate) + "618 pointer 0 -300\n" +
            RightClick(620);
    walk += Click(630, s.remove);
    walk += "640 key 29 down\n641 key 44 down\n642 key 44 up\n643 key 29 up\n";
    if (untilUndo)
        return walk + "646 key 29 down\n647 key 31 down\n648 key 31 up\n649 key 29 up\n660 pointer 0 0\n";
    walk += "650 key 29 down\n651 key 42 down\n652 key 44 down\n653 key 44 up\n654 key 42 up\n655 key 29 up\n";
    walk += "660 key 29 down\n661 key 31 down\n662 key 31 up\n663 key 29 up\n670 pointer 0 0\n";
    return walk;
}
constexpr int32_t kSessionFrames = 700;

// What a saved level holds, read back in an editor of this process.
struct Placed {
    std::vector<std::pair<float, float>> starts;
    struct Element {
        uint32_t id, type;
        std::string preset;
        float x, y, angle;
    };
    std::vector<Element> elements;
};

bool Near(float a, float b) { return std::fabs(a - b) < 0.01f; }

TEST_F(EntitiesRunTest, PlacedTurnedDuplicatedAndDeletedEntitiesAreSavedAndPlay) {
    const Spots spots = Prepare();
    ASSERT_FALSE(HasFailure()) << Everything();
    std::vector<uint8_t> fresh;
    ASSERT_TRUE(OsReadFile(LevelFile(), fresh));
    const Plan plan;
    // The drag moves by the pointer's world motion, the element landing on
    // the nearest grid point; the snapped turn is pi/8 about the centre of
    // the enemy and start A.
    const float moved[2] = {std::round((plan.enemy[0] + float(plan.dragGui) * kWorldPerGui) / kGrid) * kGrid,
                            plan.enemy[1]};
    const float cx = (moved[0] + plan.startA[0]) * 0.5f, cy = (moved[1] + plan.startA[1]) * 0.5f;
    const float c = std::cos(kPi8), sn = std::sin(kPi8);
    const auto turn = [&](const float at[2], float out[2]) {
        out[0] = cx + (at[0] - cx) * c - (at[1] - cy) * sn;
        out[1] = cy + (at[0] - cx) * sn + (at[1] - cy) * c;
    };
    float turned[2] = {}, startTurned[2] = {};
    turn(moved, turned);
    turn(plan.startA, startTurned);
    const auto readBack = [&]() {
        Placed placed;
        CLevelEditor& saved = OpenHere(LevelFile());
        for (int32_t i = 0; i < saved.units.GetCount(); ++i) {
            const CKeltoUnit& unit = *saved.units.Get<CKeltoUnit>(i);
            placed.starts.push_back({unit.body->position.x, unit.body->position.y});
        }
        for (int32_t i = 0; i < saved.elements.GetCount(); ++i) {
            const CEnemy& element = *saved.elements.Get<CEnemy>(i);
            const CPreset* preset = saved.FindPresetById(int32_t(element.presetId));
            placed.elements.push_back({element.elementId, element.elementType, preset ? preset->name : "",
                                       element.graphic->position.x, element.graphic->position.y, element.angle});
        }
        state.reset();
        return placed;
    };

    // Up to the undo of the deletion, saved there: the copy is back.
    ASSERT_EQ(Edit(Session(spots, plan, moved, turned, true), 690), 0) << Everything();
    const Placed undone = readBack();
    std::vector<Placed::Element> roamers;
    for (const Placed::Element& element : undone.elements)
        if (element.preset == kEnemyName)
            roamers.push_back(element);
    ASSERT_EQ(roamers.size(), 2u) << "the enemy and its copy, back after Ctrl+Z\n" << Everything();
    EXPECT_NE(roamers[0].id, roamers[1].id);
    EXPECT_TRUE(Near(roamers[0].x, turned[0]) && Near(roamers[0].y, turned[1])) << roamers[0].x << " " << roamers[0].y;
    EXPECT_LE(std::fabs(roamers[1].x - turned[0]), 2.0f * kGrid) << "the copy stands beside it";
    EXPECT_LE(std::fabs(roamers[1].y - turned[1]), 2.0f * kGrid);
    EXPECT_TRUE(Near(roamers[1].angle, roamers[0].angle)) << "and is turned as it is";

    // The whole session on the level as it was: the deletion done again.
    ASSERT_TRUE(OsWriteFile(LevelFile(), fresh.data(), fresh.size()));
    ASSERT_EQ(Edit(Session(spots, plan, moved, turned, false), kSessionFrames), 0) << Everything();
    std::string missing;
    EXPECT_TRUE(InOrder(TraceEvents(Trace()),
                        {"state Editor", "command 6 0 1 0 0", "command 90 0 0 0 0", "command 95 3 0 0 0",
                         "command 94 1 0 0 0", "editor 0 0 1", "command 94 1 0 0 0", "command 94 4294967275 0 0 0",
                         "command 95 0 0 0 0", "command 4 0 0 0 0", "editor 0 0 4", "editor 0 0 2",
                         "command 4 0 0 0 0", "editor 0 0 5", "editor 0 0 2", "command 2 0 0 0 0", "editor 0 0 4",
                         "editor 0 0 2", "command 1 0 0 0 0"},
                        &missing))
        << "missing " << missing << "\n" << Everything();
    const Placed placed = readBack();
    // The new level's own start, start A turned with the enemy, start B as placed.
    ASSERT_EQ(placed.starts.size(), 3u) << Everything();
    EXPECT_TRUE(Near(placed.starts[0].first, 0.0f) && Near(placed.starts[0].second, 0.0f));
    EXPECT_TRUE(Near(placed.starts[1].first, startTurned[0]) && Near(placed.starts[1].second, startTurned[1]))
        << placed.starts[1].first << " " << placed.starts[1].second;
    EXPECT_TRUE(Near(placed.starts[2].first, plan.startB[0]) && Near(placed.starts[2].second, plan.startB[1]));
    ASSERT_EQ(placed.elements.size(), 2u) << "the checkpoint and the enemy; the copy is gone again";
    const Placed::Element& checkpoint = placed.elements[0];
    const Placed::Element& enemy = placed.elements[1];
    EXPECT_EQ(checkpoint.type, uint32_t(kElementCheckpoint));
    EXPECT_TRUE(Near(checkpoint.x, plan.checkpoint[0]) && Near(checkpoint.y, plan.checkpoint[1]));
    EXPECT_EQ(enemy.preset, kEnemyName);
    EXPECT_TRUE(Near(enemy.x, turned[0]) && Near(enemy.y, turned[1])) << enemy.x << " " << enemy.y;
    EXPECT_TRUE(Near(enemy.angle, 1.5707964f + kPi8)) << "placed upright, turned a step: " << enemy.angle;

    // Played: the unit starts on the first start, and the enemy, the one
    // placed with its id and preset, turns to the unit and comes for it.
    const std::string track = home / "track.txt", enemies = home / "enemies.txt";
    ASSERT_EQ(PlayLevelInSim(home.path(), kLevel, "kelto-input 1 play", "", 300, kProfile,
                             {{"KELTO_SIM_UNIT_TRACK", track}, {"KELTO_SIM_ENEMY_TRACK", enemies}}),
              0)
        << Errors();
    const std::vector<TrackPoint> unit = ParseUnitTrack(ReadText(track));
    ASSERT_FALSE(unit.empty()) << Errors();
    EXPECT_LT(std::hypot(unit.front().x, unit.front().y), 1.0f) << unit.front().x << " " << unit.front().y;
    std::vector<std::pair<float, float>> path;
    std::istringstream lines(ReadText(enemies));
    std::string line;
    while (std::getline(lines, line)) {
        std::istringstream fields(line);
        uint32_t frame = 0, id = 0;
        std::string kind, flags, preset;
        int32_t invincible = 0;
        float x = 0.0f, y = 0.0f;
        if (!(fields >> frame >> kind) || kind != "enemy")
            continue;
        ASSERT_TRUE(fields >> id >> x >> y >> flags >> invincible >> preset) << line;
        EXPECT_EQ(id, enemy.id) << line;
        EXPECT_EQ(preset, kEnemyName) << line;
        path.push_back({x, y});
    }
    ASSERT_GT(path.size(), 100u) << Errors();
    EXPECT_LT(std::fabs(path.front().first - turned[0]), 0.01f) << "it starts where it was saved";
    EXPECT_LT(std::fabs(path.front().second - turned[1]), 0.01f);
    const float before = std::hypot(path.front().first - unit.front().x, path.front().second - unit.front().y);
    const float after = std::hypot(path.back().first - unit.back().x, path.back().second - unit.back().y);
    EXPECT_LT(after, before - 100.0f) << "it came for the unit";
}

}  // namespace entities_run
