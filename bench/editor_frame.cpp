// One frame of the level editor, headless (null back-end), on a level at the
// editor's limits: 1,000 elements (texts, whose editor outline is four
// shapes each), 1,000 hulls of five nodes (5,000 nodes), 1,000 sensors and
// 100 doors, with the grid at its finest step (5 units) and the camera as
// low as that step is drawn. Prints microseconds per frame, the shapes a
// frame queues and drops, and the heap allocations of the timed frames,
// which must be 0.
#include <algorithm>
#include <chrono>
#include <cstdint>
#include <cstdio>
#include <vector>

#include "bench/thread_clock.h"
#include "bench/allocation_count.h"
#include "bench/bench_size.h"
#include "bench/editor_scene.h"
#include "game/shape_batch.h"

namespace {

const int32_t kFrames = BenchSize(200, 3);
const int32_t kWarmUpFrames = BenchSize(20, 2);
using bench_editor::EditorScene;
using Clock = ThreadClock;

}  // namespace

int main() {
    EditorScene scene;
    CLevelEditor& editor = *scene.editor;
    CShapeBatch& shapes = *scene.swarm->shapes;
    EditorFrameInput input;
    input.halfWidth = 666.0f;
    std::vector<double> us;
    long allocations = 0;
    int32_t queued = 0, dropped = 0;
    for (int32_t frame = -kWarmUpFrames; frame < kFrames; ++frame) {
        shapes.Reset();
        const long before = Allocations();
        const auto start = Clock::now();
        editor.RunEditorFrame(input);
        shapes.Flush();
        const double elapsed = std::chrono::duration<double, std::micro>(Clock::now() - start).count();
        if (frame < 0)
            continue;
        allocations += Allocations() - before;
        us.push_back(elapsed);
        queued = shapes.GetCount();
        dropped = shapes.dropped;
    }
    std::nth_element(us.begin(), us.begin() + long(us.size() / 2), us.end());
    std::printf("editor frame at the limits (%d elements, %d hulls of %d nodes, %d sensors, %d doors), grid step %.0f:\n",
                editor.elements.GetCount(), editor.levelGeometry->hulls.GetCount(), bench_editor::kNodesPerHull,
                editor.levelSnapshot->sensors.GetCount(), editor.levelGeometry->doors.GetCount(),
                double(editor.GetGridStep(-1)));
    std::printf("  median %.1f us per frame (update, draw and shape flush)\n", us[us.size() / 2]);
    std::printf("  shapes queued per frame: %d, dropped: %d\n", queued, dropped);
    std::printf("  heap allocations in %d frames: %ld\n", kFrames, allocations);
    return dropped == 0 ? 0 : 1;
}
