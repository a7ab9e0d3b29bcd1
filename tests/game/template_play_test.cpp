// Every level template of the modding pages, made into a level of the
// player's own sequence with the pages' own code and played headless by the
// whole game: once the unit is whole, it, its drones, the enemies and the
// doors are drawn where the camera sees them, with no opaque level surface
// between them and the camera; and the level offers the presets it uses and
// a wall to start from.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <filesystem>
#include <limits>
#include <cmath>
#include <string>
#include <vector>

#include "editor/level_editor.h"
#include "elements/door.h"
#include "elements/element_types.h"
#include "elements/enemy.h"
#include "elements/hull.h"
#include "elements/level_geometry.h"
#include "elements/preset.h"
#include "engine/core/engine.h"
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
#include "platform/os/files.h"
#include "tests/game/game_fixture.h"
#include "tests/support/editor_session.h"
#include "tests/support/temp_dir.h"
#include "tools/databuild/level_description.h"
#include "tools/databuild/level_files.h"

namespace {

namespace fs = std::filesystem;

// The unit spawns at frame 20 and is whole, with its drones, at 66.
constexpr int32_t kCheckedFrame = 90;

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
        // The level's presets: each one its objects use, and a wall to start from.
        bool wall = false;
        for (int32_t i = 0; i < g_Playstate->presets.GetCount(); ++i)
            wall = wall || g_Playstate->presets.Get<CPreset>(i)->elementType == kElementTypeWall;
        EXPECT_TRUE(wall) << "a wall preset";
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

}  // namespace
