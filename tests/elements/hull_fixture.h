#pragma once
// A level state with a level geometry, the hull resources, the game's block
// pool and a renderer on the null graphics back-end, whose batches show what
// the hulls built; the game's shape batch and print list, which show what
// the hulls draw.

#include <gtest/gtest.h>

#include <cmath>
#include <functional>
#include <initializer_list>
#include <memory>
#include <string>
#include <vector>

#include "elements/hull.h"
#include "elements/hull_resources.h"
#include "elements/level_geometry.h"
#include "engine/core/memory_manager.h"
#include "engine/render/geometry_batch.h"
#include "engine/render/font.h"
#include "engine/render/render_groups.h"
#include "game/shape_batch.h"
#include "script/game/script_renderer.h"
#include "tests/game/level_fixture.h"

// One shape the hulls queued, by kind: "line", "box", "circle", "frame", "text".
struct RecordedShape {
    std::string kind;
    Vec3 p1;
    Vec3 p2;
    float size = 0.0f;  // width, radius or text size
    float colour[4] = {};
};

// The shapes the hulls queued in the game's shape batch, then the texts
// they put on the game's print list ("text " and the text).
class QueuedShapes {
public:
    explicit QueuedShapes(NX_CScriptEngine* engine) : screen(engine, "screen", &font, 100.0f) {}

    std::vector<RecordedShape> Read() const {
        std::vector<RecordedShape> out;
        for (int32_t i = 0; i < batch.GetCount(); ++i) {
            const ShapeRecord& r = batch.GetRecord(i);
            const char* kind = r.kind == kShapeBand          ? "line"
                               : r.kind == kShapeOrderedBand ? "box"
                               : r.kind == kShapeCircle      ? "circle"
                               : r.kind == kShapeRectangle   ? "frame"
                                                             : "ring";
            out.push_back(Shape(kind, r.point1, r.point2, r.size, r.colour1));
        }
        for (int32_t i = 0; i < screen.GetRecordCount(); ++i) {
            const PrintRecord& r = *screen.GetRecordAt(i);
            out.push_back(Shape("text " + r.text, r.position, r.position, r.size.y, r.colour));
        }
        return out;
    }
    void Clear() {
        batch.Reset();
        screen.ClearShown();
    }

    CShapeBatch batch{0};
    CFont font;
    NX_CScriptRenderer screen;

private:
    static RecordedShape Shape(std::string kind, const Vec3& p1, const Vec3& p2, float size, const float colour[4]) {
        RecordedShape s{std::move(kind), p1, p2, size, {}};
        for (int i = 0; i < 4; ++i)
            s.colour[i] = colour[i];
        return s;
    }
};

// A triangle found in the renderer's batches, with its material.
struct BatchedTriangle {
    GeometryRecord record;
    GeometryMaterial material;
    uint32_t tag;
    bool hidden;
};

class HullTest : public LevelTest {
protected:
    void SetUp() override {
        LevelTest::SetUp();
        StartRenderer();
        queued = std::make_unique<QueuedShapes>(&scripts);
        game->scriptRenderer = &queued->screen;
        pool = new CMemoryManager(64, 16u << 20);
        resources = new CHullResources();
        level = &MakeState();
        level->levelGeometry = new CLevelGeometry(1);
    }

    void TearDown() override {
        state.reset();
        delete resources;
        delete pool;
        game->scriptRenderer = nullptr;
        queued.reset();
        LevelTest::TearDown();
    }

    // A hull of the style with the corners, in the level's geometry.
    CHull* MakeHull(int32_t style, std::initializer_list<std::pair<float, float>> corners, uint32_t hullId = 0) {
        CHull* hull = new CHull(hullId ? hullId : level->NextHullId());
        const float value = float(style);
        hull->SetProperty(kHullPropertyStyle, &value, 64);
        for (const auto& [x, y] : corners)
            hull->AddNode(x, y)->id = level->NextNodeId();
        level->levelGeometry->AddHull(hull);
        return hull;
    }

    static void Set(CHull& hull, int32_t index, float value) { hull.SetProperty(index, &value, 64); }

    // Every triangle in the renderer's batches (shown and hidden), in cell and batch order.
    std::vector<BatchedTriangle> Batched(std::function<bool(uint32_t tag)> wanted = nullptr) const {
        std::vector<BatchedTriangle> out;
        const NX_CPtrArray& cells = *renderer->renderGroups->cells;
        for (int32_t c = 0; c < cells.GetCount(); ++c) {
            const NX_CPtrArray& batches = *cells.Get<CRenderGroup>(c)->batches;
            for (int32_t b = 0; b < batches.GetCount(); ++b) {
                const CGeometryBatch& batch = *batches.Get<CGeometryBatch>(b);
                for (int hiddenList = 0; hiddenList < 2; ++hiddenList) {
                    const GeometryRecordList& list = hiddenList ? batch.hidden : batch.shown;
                    for (int32_t r = 0; r < list.count; ++r)
                        if (!wanted || wanted(list.tags[r]))
                            out.push_back({list.records[r], batch.material, list.tags[r], hiddenList == 1});
                }
            }
        }
        return out;
    }
    std::vector<BatchedTriangle> BatchedWithTag(uint32_t tag) const {
        return Batched([tag](uint32_t t) { return t == tag; });
    }

    // What the hulls queued since the last Clear.
    std::vector<RecordedShape> Shapes() const { return queued->Read(); }

    std::unique_ptr<QueuedShapes> queued;
    CMemoryManager* pool = nullptr;
    CHullResources* resources = nullptr;
    TestLevelstate* level = nullptr;
};

// Twice the signed area of a triangle in x and y, positive when it turns
// clockwise (the way the renderer shows a face to the camera above).
inline float ClockwiseArea2(const GeometryRecord& r) {
    const float* a = r.vertices[0].position;
    const float* b = r.vertices[1].position;
    const float* c = r.vertices[2].position;
    return -((b[0] - a[0]) * (c[1] - a[1]) - (b[1] - a[1]) * (c[0] - a[0]));
}

inline bool NearVec(const Vec3& a, const Vec3& b, float tolerance = 1e-3f) {
    return std::fabs(a.x - b.x) <= tolerance && std::fabs(a.y - b.y) <= tolerance && std::fabs(a.z - b.z) <= tolerance;
}

inline std::string VecText(const Vec3& v) {
    char text[96];
    std::snprintf(text, sizeof text, "(%g, %g, %g)", double(v.x), double(v.y), double(v.z));
    return text;
}
