// One undo step of a level at the editor's limits (1,000 elements, 1,000
// hulls of five nodes, 1,000 sensors, 100 doors) with a full history (99
// steps): the step file written beside the run and the hundred files
// shifted down, as a ratio against one plain save of the same level through
// the one save path. Prints milliseconds per step, per save and the ratio.
#include <algorithm>
#include <chrono>
#include <cstdint>
#include <cstdio>
#include <string>
#include <vector>

#include "bench/thread_clock.h"
#include "bench/bench_size.h"
#include "bench/editor_scene.h"
#include "files/folder_tree.h"

namespace {

const int32_t kSteps = BenchSize(20, 2);
using StepClock = ThreadClock;

double Median(std::vector<double> values) {
    std::nth_element(values.begin(), values.begin() + long(values.size() / 2), values.end());
    return values[values.size() / 2];
}

}  // namespace

int main() {
    bench_editor::EditorScene scene;
    CLevelEditor& editor = *scene.editor;
    // A full history: step 0 and 99 steps after it.
    editor.ClearUndoHistory(0);
    editor.PushUndoStep(kUndoNoAction, 0, 0);
    while (editor.undoIndex[0] < kUndoHistorySteps - 1)
        if (!editor.PushUndoStep(18, 0, 0)) {
            std::printf("a step could not be written\n");
            return 1;
        }
    const std::string plain = EditorRuntimeFolder(1) + "plain.lvl";
    std::vector<double> steps, saves;
    for (int32_t i = 0; i < kSteps; ++i) {
        // The level changes a little each time, so each save writes.
        editor.levelHeader.defaultPlayerLevel = i + 2;
        auto start = StepClock::now();
        if (!editor.PushUndoStep(18, 0, 0))
            return 1;
        steps.push_back(std::chrono::duration<double, std::milli>(StepClock::now() - start).count());
        editor.levelHeader.defaultPlayerLevel = i + 1000;
        start = StepClock::now();
        if (!editor.SaveLevel(plain.c_str(), 1))
            return 1;
        saves.push_back(std::chrono::duration<double, std::milli>(StepClock::now() - start).count());
    }
    const double step = Median(steps), save = Median(saves);
    std::printf("undo step at the limits with a full history (%d steps, index %d):\n", kUndoHistorySteps,
                int(editor.undoIndex[0]));
    std::printf("  median %.2f ms per step, %.2f ms per plain save, ratio %.2f\n", step, save,
                save > 0.0 ? step / save : 0.0);
    return 0;
}
