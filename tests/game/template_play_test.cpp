// Every level template of the modding pages, made into a level of the
// player's own sequence with the pages' own code and played headless by the
// whole game: once the unit is whole, it, its drones, the enemies and the
// doors are drawn where the camera sees them, with no opaque level surface
// between them and the camera; and the level offers the presets it uses, a
// plain wall and an enemy to start from, which an author places from the
// editor's panel, saves and plays.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <filesystem>
#include <limits>
#include <cmath>
#include <string>
#include <vector>

#include "editor/le_gui.h"
#include "editor/le_tool.h"
#include "editor/level_editor.h"
#include "elements/door.h"
#include "elements/element_types.h"
#include "elements/enemy.h"
#include "elements/hull.h"
#include "elements/hull_node.h"
#include "elements/hull_style.h"
#include "elements/level_geometry.h"
#include "elements/preset.h"
#include "elements/presetable_element.h"
#include "engine/core/engine.h"
#include "engine/gui/menu_item.h"
#include "engine/gui/menu_panel.h"
#include "engine/render/camera.h"
#include "engine/render/geometry_batch.h"
#include "engine/render/graphic_object.h"
#include "engine/render/render_groups.h"
#include "engine/render/renderer.h"
#include "files/folder_tree.h"
#include "files/level_collection.h"
#include "game/batch_object.h"
#include "game/drone_group.h"
#include "game/game.h"
#include "game/kelto_unit.h"
#include "game/playstate.h"
#include "menus/help_texts.h"
#include "platform/os/files.h"
#include "tests/game/game_fixture.h"
#include "tests/support/editor_panel_session.h"
#include "tests/support/editor_session.h"
#include "tests/support/temp_dir.h"
#include "tools/databuild/level_description.h"
#include "tools/databuild/level_files.h"

namespace {

namespace fs = std::filesystem;

// The unit spawns at frame 20 and is whole, with its drones, at 66.
constexpr int32_t kCheckedFrame = 90;
// A placed enemy has come into the level and landed by then.
constexpr int32_t kActiveFrame = 200;

std::vector<std::string> TemplateNames() {
    std::vector<std::string> names;
    for (const auto& entry : fs::directory_iterator(LevelTemplatesFolder()))
        if (entry.is_directory() && fs::exists(entry.path() / "level.txt"))
            names.push_back(entry.path().filename().string());
    std::sort(names.begin(), names.end());
    return names;
}

// The nearest z of the opaque level surface drawn over (x, y), or +inf when none covers it;
// the camera looks from negative z.
float NearestSurfaceOver(const CRenderer& renderer, float x, float y) {
    float nearest = std::numeric_limits<float>::infinity();
    const NX_CPtrArray& batches = *renderer.renderGroups->visibleOpaque;
    for (int32_t b = 0; b < batches.GetCount(); ++b) {
        const GeometryRecordList& shown = batches.Get<CGeometryBatch>(b)->shown;
        for (int32_t t = 0; t < shown.count; ++t) {
            const GeometryVertex* v = shown.records[t].vertices;
            const float ax = v[0].position[0], ay = v[0].position[1];
            const float bx = v[1].position[0] - ax, by = v[1].position[1] - ay;
            const float cx = v[2].position[0] - ax, cy = v[2].position[1] - ay;
            const float det = bx * cy - by * cx;
            if (std::fabs(det) < 1e-6f)
                continue;
            const float px = x - ax, py = y - ay;
            const float s = (px * cy - py * cx) / det, u = (bx * py - by * px) / det;
            if (s < 0.0f || u < 0.0f || s + u > 1.0f)
                continue;
            const float z = v[0].position[2] + s * (v[1].position[2] - v[0].position[2]) +
                            u * (v[2].position[2] - v[0].position[2]);
            nearest = std::min(nearest, z);
        }
    }
    return nearest;
}

// The value of a preset's property, as its holder describes it; NaN without one.
float PresetValue(const CPreset& preset, int32_t index) {
    if (!preset.holder)
        return std::numeric_limits<float>::quiet_NaN();
    preset.holder->DescribeProperty(index, 0, 0);
    return g_PropertyDescriptor.value;
}

// A plain wall in the plane the units move in (the field lies behind it,
// shifted): the pillar geometry, unshifted.
bool IsPlainWall(const CPreset& preset) {
    const float style = PresetValue(preset, kHullPropertyStyle);
    return preset.elementType == kElementTypeWall && !std::isnan(style) &&
           std::string(GetHullStyleName(int32_t(style))) == "Pillar" &&
           PresetValue(preset, kHullPropertyVerticalShift) == 0.0f;
}

// Where the author's session clicks, found on the running editor; the level
// points in world units.
constexpr float kWallCorners[4][2] = {{200, -240}, {280, -240}, {280, -160}, {200, -160}};
// Within the default spawn proximity (500) of a start of every template:
// hostile elements come into the level once a unit is that near.
constexpr float kEnemyAt[2] = {-300, 100};
struct AuthorSpots {
    EditorPanelSpot presets{9999, 9999};                       // "Presets", which opens and closes the window
    EditorPanelSpot walls{9999, 9999}, wall{9999, 9999};       // the "Walls" heading, its "Wall" row
    EditorPanelSpot enemies{9999, 9999}, enemy{9999, 9999};    // the "Enemies" heading, its "Enemy" row
    int32_t wallScroll = 0, enemyScroll = 0;                   // wheel steps down to the rows
    EditorPanelSpot corners[4], enemyAt;
    bool Found() const {
        for (const EditorPanelSpot* spot : {&presets, &walls, &wall, &enemies, &enemy, &corners[0],
                                            &corners[1], &corners[2], &corners[3], &enemyAt})
            if (spot->x == 9999)
                return false;
        return wallScroll <= 4 && enemyScroll <= 4;
    }
};

// The GUI spot the editor's camera draws a point of the level plane at.
EditorPanelSpot LevelPoint(float x, float y) {
    Vec3 spot;
    const CRenderer* renderer = GetRenderer();
    if (!renderer || !renderer->WorldToScreen(spot, Vec3{x, y, 0.0f}))
        return {9999, 9999};
    return SpotAt(spot.x, spot.y);
}

AuthorSpots FindAuthorSpots(CLevelEditor& editor) {
    AuthorSpots spots;
    if (!editor.panel)
        return spots;
    spots.presets = FindEditorPanelSpots(*editor.panel).presets;
    PlacementListWalk walk(editor);
    spots.walls = walk.ClickHeading(kCategoryWalls);
    spots.wall = walk.ClickRow("Wall", &spots.wallScroll);
    spots.enemies = walk.ClickHeading(kCategoryEnemies);
    spots.enemy = walk.ClickRow("Enemy", &spots.enemyScroll);
    for (int32_t i = 0; i < 4; ++i)
        spots.corners[i] = LevelPoint(kWallCorners[i][0], kWallCorners[i][1]);
    spots.enemyAt = LevelPoint(kEnemyAt[0], kEnemyAt[1]);
    return spots;
}

// Polls of the author's session from its first line.
constexpr int32_t kPresetWindowShown = 30;
constexpr int32_t kAuthorSessionEnd = 200;

// "Presets" opens the preset window and closes it again; the
// "Walls" group opened, its "Wall" row picked and four corners clicked, a
// right click ends the wall; the "Enemies" group opened, its "Enemy" row
// picked and one placed, a right click ends placing; Ctrl+S saves.
std::string AuthorSession(const AuthorSpots& s, int32_t base) {
    const auto at = [base](int32_t poll) { return base + poll; };
    const auto rightClick = [&](int32_t poll) {
        return std::to_string(at(poll)) + " button 1 down\n" + std::to_string(at(poll + 2)) + " button 1 up\n";
    };
    std::string walk = "kelto-input 1\n" + std::to_string(at(0)) + " pointer 0 0\n" + SessionClick(at(12), s.presets) +
                       SessionClick(at(42), s.presets) + SessionClick(at(62), s.walls) +
                       SessionWheelDown(at(65), s.wallScroll) + SessionClick(at(72), s.wall);
    // On the level a press is held two polls, as the tools' gestures are.
    const auto levelClick = [&](int32_t poll, const EditorPanelSpot& spot) {
        return PointerLine(at(poll - 2), spot) + std::to_string(at(poll)) + " button 0 down\n" +
               std::to_string(at(poll + 2)) + " button 0 up\n";
    };
    for (int32_t i = 0; i < 4; ++i)
        walk += levelClick(82 + 10 * i, s.corners[i]);
    walk += rightClick(122) + SessionClick(at(142), s.enemies) + SessionWheelDown(at(145), s.enemyScroll) +
            SessionClick(at(152), s.enemy) + levelClick(162, s.enemyAt) + rightClick(172);
    int32_t poll = 182;
    for (const char* line : {" key 29 down\n", " key 31 down\n", " key 31 up\n", " key 29 up\n"})
        walk += std::to_string(at(poll++)) + line;
    return walk + std::to_string(at(190)) + " pointer 0 0\n";
}

class TemplatePlayTest : public GameTest {
protected:
    void SetUp() override {
        GameTest::SetUp();
        devices = DefaultEngineDevices();
        StartEngine(true);
        engine->SetContainerName(KELTO_DATA_SET);
    }

    // Frames of play counted from the level's start.
    void PlayUntil(int32_t frame) {
        for (int32_t pass = 0; pass < 2000 && (!g_Playstate || int32_t(g_Playstate->frameNumber) < frame); ++pass) {
            game->Update();
            EngineFrame();
        }
    }

    // What keeps the object from the picture; empty when it is drawn.
    std::string Hidden(const CGraphicObject* object) const {
        const CRenderer* renderer = GetRenderer();
        if (!object || !renderer)
            return "no object";
        if (!object->visible || !object->mesh)
            return "not shown";
        bool listed = false;
        for (int32_t i = 0; i < renderer->GetOpaqueCount(); ++i)
            listed = listed || renderer->GetOpaqueList()[i] == object;
        for (int32_t i = 0; i < renderer->GetSortedCount(); ++i)
            listed = listed || renderer->GetSortedList()[i] == object;
        if (!listed)
            return "not in the frame's draw lists";
        return {};
    }
    // Whether the camera sees the place: in its view, and the level's surfaces over it lie
    // behind the plane the units move in.
    std::string Covered(const Vec3& at, float radius) const {
        const CRenderer* renderer = GetRenderer();
        if (renderer->SphereOutOfView(*renderer->GetCamera(), at, radius))
            return "out of the camera's view";
        const float surface = NearestSurfaceOver(*renderer, at.x, at.y);
        if (surface < at.z - 0.5f) {
            char text[96];
            std::snprintf(text, sizeof text, "under a level surface at z %.1f (it is at z %.1f)", surface, at.z);
            return text;
        }
        return {};
    }

    ScopedEnv headless{"KELTO_HEADLESS", "1"};
};

TEST_F(TemplatePlayTest, EveryTemplatePlaysWithItsUnitDronesEnemiesAndDoorsInSight) {
    const std::vector<std::string> names = TemplateNames();
    ASSERT_GE(names.size(), 5u);
    for (const std::string& name : names) {
        SCOPED_TRACE(name);
        ASSERT_TRUE(MakeTemplateLevel("Mine", name.c_str(), name.c_str()));
        ScopedEnv play("KELTO_PLAY_LEVEL", "Mine/" + name);
        StartGame(false);
        PlayUntil(kCheckedFrame);
        ASSERT_NE(g_Playstate, nullptr);
        ASSERT_GT(g_Playstate->units.GetCount(), 0);
        CKeltoUnit* unit = g_Playstate->units.Get<CKeltoUnit>(0);
        EXPECT_EQ(Hidden(unit->body), "") << "the unit";
        EXPECT_EQ(Covered(unit->body->position, 10.0f), "") << "the unit";
        ASSERT_NE(unit->droneGroup, nullptr);
        EXPECT_GT(unit->droneGroup->drones.GetCount(), 0);
        EXPECT_EQ(Hidden(unit->droneGroup->drawing.object), "") << "the drones";
        for (int32_t i = 0; i < g_Playstate->elements.GetCount(); ++i) {
            const CEnemy* element = g_Playstate->elements.Get<CEnemy>(i);
            if (!IsHostileType(element->elementType))
                continue;
            EXPECT_EQ(Covered(element->graphic->position, 5.0f), "") << "enemy " << i;
        }
        // The level's presets: each one its objects use, and a plain wall and
        // an enemy to start from.
        bool wall = false, enemy = false;
        for (int32_t i = 0; i < g_Playstate->presets.GetCount(); ++i) {
            const CPreset& preset = *g_Playstate->presets.Get<CPreset>(i);
            wall = wall || IsPlainWall(preset);
            enemy = enemy || (preset.elementType == kElementEnemy && preset.holder);
        }
        EXPECT_TRUE(wall) << "a plain wall preset";
        EXPECT_TRUE(enemy) << "an enemy preset";
        for (int32_t i = 0; i < g_Playstate->elements.GetCount(); ++i) {
            const CEnemy* element = g_Playstate->elements.Get<CEnemy>(i);
            if (element->presetId != 0) {
                EXPECT_NE(g_Playstate->FindPresetById(int32_t(element->presetId)), nullptr) << "element " << i;
            }
        }
        for (int32_t i = 0; i < g_Playstate->levelGeometry->hulls.GetCount(); ++i) {
            const CHull* hull = g_Playstate->levelGeometry->hulls.Get<CHull>(i);
            EXPECT_NE(g_Playstate->FindPresetById(int32_t(hull->presetId)), nullptr) << "wall " << i;
        }
        for (int32_t i = 0; i < g_Playstate->levelGeometry->doors.GetCount(); ++i) {
            const CDoor* door = g_Playstate->levelGeometry->doors.Get<CDoor>(i);
            EXPECT_EQ(Covered(door->GetPosition(), 5.0f), "") << "door " << i;
        }
        StopGame();
    }
}

// A new level of each template in the editor: the preset window lists its
// wall and enemy presets, and the author's clicks on the placement list put
// one wall and one enemy of them on the level and save it; played, the enemy
// has come into the level and is active near its place, and the wall stands
// in the units' plane where it was drawn.
TEST_F(TemplatePlayTest, EveryTemplatesWallAndEnemyArePlacedFromThePanelSavedAndPlayed) {
    HelpTextFlags off;
    off.off = 1;
    bool damaged = false;
    ASSERT_TRUE(WriteHelpTextFlags(HelpTextsFilePath(), off, damaged)) << "the welcome would hold the clicks";
    for (const std::string& name : TemplateNames()) {
        SCOPED_TRACE(name);
        ASSERT_TRUE(MakeTemplateLevel("Mine", name.c_str(), name.c_str()));
        std::vector<std::string> listed;
        {
            ScopedEnv edit("KELTO_EDIT_LEVEL", "Mine/" + name);
            StartGame(false);
            // Frames until the editor is open, then a few more for its panel.
            const auto runPolls = [&](int32_t polls) {
                for (int32_t pass = 0; pass < polls; ++pass) {
                    game->Update();
                    EngineFrame();
                }
            };
            for (int32_t pass = 0; pass < 2000 && !(g_LevelEditor && g_LevelEditor->panel); ++pass)
                runPolls(1);
            ASSERT_NE(g_LevelEditor, nullptr);
            runPolls(30);
            const AuthorSpots spots = FindAuthorSpots(*g_LevelEditor);
            ASSERT_TRUE(spots.Found());
            const int32_t base = input.Frame() + 5;
            std::string error;
            ASSERT_TRUE(input.LoadScript(AuthorSession(spots, base), error)) << error;
            const auto runTo = [&](int32_t poll) {
                for (int32_t pass = 0; pass < 1000 && g_LevelEditor && input.Frame() < base + poll; ++pass)
                    runPolls(1);
                return g_LevelEditor != nullptr;
            };
            ASSERT_TRUE(runTo(kPresetWindowShown));
            const CMenuPanel* list = g_LevelEditor->panel->Panel(kSlotLevelList);
            ASSERT_NE(list, nullptr);
            for (int32_t i = 0; i < list->items->GetCount(); ++i)
                if (list->ShowsRow(list->items->Get<CMenuItem>(i)->row))
                    listed.push_back(list->items->Get<CMenuItem>(i)->desc.text);
            ASSERT_TRUE(runTo(kAuthorSessionEnd) && input.ScriptFinished());
            EXPECT_EQ(g_LevelEditor->tools[kEditorToolAll]->subMode, kToolSubModeNormal) << "placing ended";
            StopGame();
        }
        EXPECT_NE(std::find(listed.begin(), listed.end(), "Wall"), listed.end()) << "the preset window lists it";
        EXPECT_NE(std::find(listed.begin(), listed.end(), "Enemy"), listed.end()) << "the preset window lists it";

        ScopedEnv play("KELTO_PLAY_LEVEL", "Mine/" + name);
        StartGame(false);
        PlayUntil(kActiveFrame);
        ASSERT_NE(g_Playstate, nullptr) << "the saved level plays";
        const CPreset* wallPreset = g_Playstate->FindPresetByName("Wall");
        const CPreset* enemyPreset = g_Playstate->FindPresetByName("Enemy");
        ASSERT_TRUE(wallPreset && enemyPreset);
        std::vector<const CEnemy*> enemies;
        for (int32_t i = 0; i < g_Playstate->elements.GetCount(); ++i) {
            const CEnemy* element = g_Playstate->elements.Get<CEnemy>(i);
            if (int32_t(element->presetId) == enemyPreset->id)
                enemies.push_back(element);
        }
        ASSERT_EQ(enemies.size(), 1u) << "the placed enemy";
        const CEnemy& enemy = *enemies[0];
        EXPECT_FALSE(enemy.dead);
        EXPECT_TRUE(enemy.activity[0] || enemy.activity[1]) << "active";
        // Placed where the click was: it keeps within its rule's 60 units of
        // there while no unit comes near.
        EXPECT_NEAR(enemy.graphic->position.x, kEnemyAt[0], 90.0f);
        EXPECT_NEAR(enemy.graphic->position.y, kEnemyAt[1], 90.0f);
        // The drawn wall: of the wall preset, its corners where the clicks were.
        std::vector<const CHull*> walls;
        for (int32_t i = 0; i < g_Playstate->levelGeometry->hulls.GetCount(); ++i) {
            const CHull* hull = g_Playstate->levelGeometry->hulls.Get<CHull>(i);
            bool drawn = int32_t(hull->presetId) == wallPreset->id && hull->nodes.GetCount() == 4;
            for (const auto& [x, y] : kWallCorners) {
                bool near = false;
                for (int32_t k = 0; drawn && k < 4; ++k) {
                    const Vec3 corner = hull->nodes.Get<CHullNode>(k)->GetPosition();
                    near = near || (std::fabs(corner.x - x) <= 20.0f && std::fabs(corner.y - y) <= 20.0f);
                }
                drawn = drawn && near;
            }
            if (drawn)
                walls.push_back(hull);
        }
        ASSERT_EQ(walls.size(), 1u) << "the drawn wall";
        EXPECT_STREQ(GetHullStyleName(walls[0]->GetStyleIndex()), "Pillar");
        EXPECT_EQ(walls[0]->verticalShift, 0.0f);
        StopGame();
    }
}

}  // namespace
